/*
 * Moves slices of monitor results from the workers to rank 0 over MPI and assembles them there
 * into records for a stream. Each send routine pairs with a gather routine: a header goes first,
 * one integer per tag, then the values if there are any, and rank 0 serves the workers in rank
 * order. Tags repeat from slice to slice, so both sides must handle the slices in the same order.
 * Plane and aperture transfers end in a barrier that both sides enter; line transfers have none.
 */
#include "Monitor_Slice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Data_Stream.h"
#include "base/FloatComplex.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"

namespace {

// Values of a part of rows x columns, refused when it does not fit one
// MPI count.
int partCount(int64_t rows, int64_t columns, const char* what) {
  const int64_t n = rows * columns;
  // The signs are tested one by one because two negative sizes would give a positive product.
  // 50000 x 50000 = 2.5e9 exceeds INT_MAX and is refused; an empty range gives 0 and passes.
  if (rows < 0 || columns < 0 || n > INT_MAX)
    Solver_Fatal("A %s slice of %lld x %lld values is too large to send.\n", what,
                 (long long)rows, (long long)columns);
  return int(n);
}

void sendHeader(const int* values, int count) {
  // Room for the longest header, the five integers of a plane; a larger count would overrun the
  // array.
  MPI_Request req[5];
  for (int t = 0; t < count; ++t) Comm_Isend(&values[t], 1, MPI_INT, 0, t, Mpi_ActiveComm, &req[t]);
  for (int t = 0; t < count; ++t) Comm_Wait(&req[t]);
}

void recvHeader(int source, int* values, int count) {
  MPI_Request req[5];
  // The tag is the place in the header, so each integer lands in its own slot whichever receive
  // completes first.
  for (int t = 0; t < count; ++t) Comm_Irecv(&values[t], 1, MPI_INT, source, t, Mpi_ActiveComm, &req[t]);
  for (int t = 0; t < count; ++t) Comm_Wait(&req[t]);
}

}  // namespace

int Output_Send_Line(const float* values, int start, int end, int hasData) {
  const int count = hasData ? end - start : 0;
  const int header[3] = {start, end, hasData};
  sendHeader(header, 3);
  // An empty segment sends its header alone. Output_Gather_Line skips on the same condition, so
  // neither side waits for a message that the other does not post.
  if (hasData && count > 0) {
    MPI_Request req;
    Comm_Isend(values, count, MPI_FLOAT, 0, 3, Mpi_ActiveComm, &req);
    Comm_Wait(&req);
  }
  return 1;
}

int Output_Send_Plane(float* const* values, int a, int b, int c, int d, int hasData) {
  // Cleared before the header is built, so that process 0 does not wait for a block that will not
  // come.
  if (!values) hasData = 0;
  const int count = hasData ? partCount(int64_t(b) - a + 1, int64_t(d) - c + 1, "plane") : 0;
  const int header[5] = {a, b, c, d, hasData};
  sendHeader(header, 5);
  if (hasData) {
    MPI_Request req;
    // Sends count floats starting at the first row's address, so the rows must lie back to back in
    // one allocation; the other row pointers are not used.
    Comm_Isend(values[0], count, MPI_FLOAT, 0, 5, Mpi_ActiveComm, &req);
    Comm_Wait(&req);
  }
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

int Output_Send_Aperture(float* const* const arrays[8], int a, int b, int c, int d, int hasData) {
  const int count = hasData ? partCount(int64_t(b) - a + 1, int64_t(d) - c + 1, "aperture") : 0;
  const int header[5] = {a, b, c, d, hasData};
  sendHeader(header, 5);
  if (hasData)
    for (int pair = 0; pair < 4; ++pair) {
      // Pair 0 travels on tags 5 and 6, pair 3 on 11 and 12, the numbers Output_Gather_Aperture
      // forms as 3 + 2q and 4 + 2q for q = 1 to 4.
      MPI_Request req[2];
      for (int q = 0; q < 2; ++q)
        Comm_Isend(arrays[2 * pair + q][0], count, MPI_FLOAT, 0, 5 + 2 * pair + q, Mpi_ActiveComm,
                   &req[q]);
      Comm_Wait(&req[0]);
      Comm_Wait(&req[1]);
    }
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

int Output_Gather_Line(int start, int end, Data_Stream& stream) {
  const int64_t n = int64_t(end) - start;
  const int64_t base = stream.pos();
  if (n > 0) {
    // The whole record is laid down first, so places that no worker covers read as 0 and the later
    // seeks stay inside written data.
    const std::vector<float> zeros(std::size_t(n), 0.0f);
    stream.writeRawBlock(zeros.data(), zeros.size() * sizeof(float));
  }
  std::vector<float> segment;
  for (int w = 1; w <= Mpi_WorkerCount; ++w) {
    int h[3];
    recvHeader(w, h, 3);
    const int s = h[0], e = h[1];
    if (h[2] == 0 || e - s <= 0) continue;
    segment.resize(std::size_t(e - s));
    MPI_Request req;
    Comm_Irecv(segment.data(), e - s, MPI_FLOAT, w, 3, Mpi_ActiveComm, &req);
    Comm_Wait(&req);
    if (s < start || e > end)
      Solver_Fatal("Worker %d sent the line segment [%d, %d) outside the line [%d, %d).\n", w, s, e,
                   start, end);
    // Four bytes per float: in the line [10, 20), a segment [14, 17) starts 16 bytes after base.
    // Where segments overlap, the higher rank's values remain.
    stream.seek(base + 4 * (int64_t(s) - start));
    stream.writeRawFloats(segment.data(), segment.size());
  }
  // The last segment may end anywhere in the record, so the position is moved to its end for
  // whatever is written next.
  if (n > 0) stream.seek(base + 4 * n);
  return 1;
}

int Output_Gather_Plane(int a0, int a1, int b0, int b1, Data_Stream& stream) {
  const int64_t rows = int64_t(a1) - a0 + 1, columns = int64_t(b1) - b0 + 1;
  std::vector<float> plane;
  try {
    plane.assign(std::size_t(partCount(rows, columns, "plane")), 0.0f);
  } catch (const std::bad_alloc&) {
    Solver_Fatal("Can't create buffer for aperture fields output.\n");
  }
  std::vector<float> block;
  for (int w = 1; w <= Mpi_WorkerCount; ++w) {
    int h[5];
    recvHeader(w, h, 5);
    if (h[4] == 0) continue;
    const int i0 = h[0], i1 = h[1], j0 = h[2], j1 = h[3];
    const int n = partCount(int64_t(i1) - i0 + 1, int64_t(j1) - j0 + 1, "plane");
    block.resize(std::size_t(n));
    MPI_Request req;
    Comm_Irecv(block.data(), n, MPI_FLOAT, w, 5, Mpi_ActiveComm, &req);
    Comm_Wait(&req);
    // Must come before the copy, whose target index is computed from these corners without a
    // further check.
    if (i0 < a0 || i1 > a1 || j0 < b0 || j1 > b1)
      Solver_Fatal("Worker %d sent the block [%d, %d] x [%d, %d] outside the plane [%d, %d] x [%d, %d].\n",
                   w, i0, i1, j0, j1, a0, a1, b0, b1);
    const std::size_t width = std::size_t(j1 - j0 + 1);
    // Copies row by row, since the block is usually narrower than the plane. In a plane with
    // columns 5 to 14 and rows from 0, a block starting at row 2, column 7 begins at index 2 x 10
    // + 2 = 22.
    for (int r = 0; r <= i1 - i0; ++r)
      std::memcpy(&plane[std::size_t(i0 - a0 + r) * std::size_t(columns) + std::size_t(j0 - b0)],
                  &block[std::size_t(r) * width], width * sizeof(float));
  }
  stream.writeRawFloats(plane.data(), plane.size());
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

int Output_Gather_Aperture(int a0, int a1, int b0, int b1, Data_Stream* stream, const char* face) {
  // A reversed range counts as empty: the maps then have no values, but the headers are still
  // received and the barrier is still entered.
  const int64_t rows = std::max<int64_t>(int64_t(a1) - a0 + 1, 0), columns = std::max<int64_t>(int64_t(b1) - b0 + 1, 0);
  std::vector<float> maps[8];
  try {
    const std::size_t n = std::size_t(partCount(rows, columns, "aperture"));
    for (std::vector<float>& m : maps) m.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    Solver_Fatal("Allocate memory failed at Huygens' surface output.");
  }
  std::vector<float> magnitude, phase;
  for (int w = 1; w <= Mpi_WorkerCount; ++w) {
    int h[5];
    recvHeader(w, h, 5);
    if (h[4] == 0) continue;
    const int i0 = h[0], i1 = h[1], j0 = h[2], j1 = h[3];
    // Checked before anything is sized or copied.
    if (i1 < i0 || j1 < j0 || i0 < a0 || i1 > a1 || j0 < b0 || j1 > b1)
      Solver_Fatal("Worker %d sent the aperture block [%d, %d] x [%d, %d] outside the %s face [%d, %d] x [%d, %d].\n",
                   w - 1, i0, i1, j0, j1, face, a0, a1, b0, b1);
    const int R = i1 - i0 + 1, C = j1 - j0 + 1;
    const int n = partCount(R, C, "aperture");
    try {
      magnitude.assign(std::size_t(n), 0.0f);
      phase.assign(std::size_t(n), 0.0f);
    } catch (const std::bad_alloc&) {
      Solver_Fatal("Allocate memory failed at Huygens' surface output.");
    }
    for (int q = 1; q <= 4; ++q) {
      MPI_Request req[2];
      Comm_Irecv(magnitude.data(), n, MPI_FLOAT, w, 3 + 2 * q, Mpi_ActiveComm, &req[0]);
      Comm_Irecv(phase.data(), n, MPI_FLOAT, w, 4 + 2 * q, Mpi_ActiveComm, &req[1]);
      Comm_Wait(&req[0]);
      Comm_Wait(&req[1]);
      std::vector<float>& mapM = maps[2 * (q - 1)];
      std::vector<float>& mapP = maps[2 * (q - 1) + 1];
      for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
          const std::size_t from = std::size_t(r) * std::size_t(C) + std::size_t(c);
          const std::size_t to = std::size_t(i0 - a0 + r) * std::size_t(columns) + std::size_t(j0 - b0 + c);
          if (r == 0 || c == 0 || r == R - 1 || c == C - 1) {
            // A shared boundary: the complex sum of both workers' values.
            const float pm = mapP[to] * Solver_DegToRadF, pb = phase[from] * Solver_DegToRadF;
            // Magnitudes and phases cannot be added directly, so both go through real and
            // imaginary parts: 1 at 0 degrees plus 1 at 90 degrees gives 1.414 at 45. On an edge
            // where no other block has written, the map holds 0 and the sum is the sent value.
            const FloatComplex held(mapM[to] * std::cos(pm), mapM[to] * std::sin(pm));
            const FloatComplex sent(magnitude[from] * std::cos(pb), magnitude[from] * std::sin(pb));
            const FloatComplex sum = held.plus(sent);
            float p = sum.phase() * Solver_RadToDegF;
            if (p < 0.0f) p += 360.0f;
            // Adding 360 to a tiny negative phase can round to exactly 360 in single precision;
            // this keeps the range at 0 up to but not including 360.
            if (p >= 360.0f) p = 0.0f;
            mapM[to] = sum.magnitude();
            // Adding 0 turns a negative zero into a plain zero.
            mapP[to] = p + 0.0f;
          } else {
            // Overwrites what the map holds, so blocks may overlap along their borders but not in
            // their interiors.
            mapM[to] = magnitude[from];
            mapP[to] = phase[from];
          }
        }
    }
  }
  // Without a stream, the blocks are still received and merged, which keeps the workers' sends
  // matched. Maps go out as magnitude, phase, magnitude, phase and so on.
  if (stream)
    for (const std::vector<float>& m : maps) stream->writeRawFloats(m.data(), m.size());
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

// ---- time-domain box monitors ------------------------------------------

Field_in_Box_Time_Node* Field_in_Box_Time_List = nullptr;
void Field_in_Box_Time_Free() {}

Field_in_Box_Time_Connector_Node* Field_in_Box_Time_Connector_List = nullptr;

void Field_in_Box_Time_Free_Connector() {
}
