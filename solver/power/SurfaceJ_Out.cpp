// Surface-current result files: process 0 forms the normalising power P(f)
// of each record and broadcasts it; every worker sends, per frequency, the
// mesh of its patches and their values in blocks of 10000; process 0 writes
// one ".sur" file per record, frequency and worker:
//   vertexCount i32, vertexCount x (x, y, z f32),
//   patchCount i32, patchCount x (4, four vertex indices i32, value f32),
// all big-endian, 8 + 12 n + 24 m bytes.
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"
#include "SurfaceJ.h"

namespace {

// Both ends cut by this size and the receive buffers hold one block of it, so sender and receiver
// have to change together.
constexpr int kBlock = 10000;

void printBoth(const std::string& text) { Run_Report(text.c_str()); }

// A count on the wire: quotient and remainder by 10000, posted together.
void sendCount(int64_t n) {
  // 25003 travels as 2 under tag 0 and 5003 under tag 1, and the receiver rebuilds 2 * 10000 +
  // 5003. The array has to outlive both nonblocking sends, hence the wait before returning.
  int parts[2] = {int(n / kBlock), int(n % kBlock)};
  MPI_Request req[2];
  Comm_Isend(&parts[0], 1, MPI_INT, 0, 0, Mpi_ActiveComm, &req[0]);
  Comm_Isend(&parts[1], 1, MPI_INT, 0, 1, Mpi_ActiveComm, &req[1]);
  Comm_Waitall(2, req);
}

void receiveCount(int w, int& quotient, int& remainder) {
  MPI_Request req[2];
  Comm_Irecv(&quotient, 1, MPI_INT, w, 0, Mpi_ActiveComm, &req[0]);
  Comm_Irecv(&remainder, 1, MPI_INT, w, 1, Mpi_ActiveComm, &req[1]);
  Comm_Waitall(2, req);
}

}  // namespace

// Frequencies beyond the rows of the spectrum table keep power 0, which SurfaceJ_WriteRecord then
// reports as having nothing to normalise with.
std::vector<float> SurfaceJ_SourcePower(const SurfaceJRecord& r) {
  const SourceSpectrumTable& t = r.spectra;
  const int F = std::max(r.freqCount, 0);
  std::vector<float> P(std::size_t(F), 0.0f);
  const bool planeWave = PlaneWave_Enabled();
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) {
    float p = 0.0f;
    if (Case_PBCMode || planeWave) p = SourceSpectrum_IncidentSquare(t, f);
    p = SourceSpectrum_AddSourceTerms(t, f, p, false);
    // An axis doubles the power once, even if both of its faces are of kind 1 or 3. Two such axes
    // give a factor of 4, three give 8.
    for (int axis = 0; axis < 3; ++axis) {
      const int lo = Face_KindGlobal[2 * axis], hi = Face_KindGlobal[2 * axis + 1];
      if (lo == 1 || lo == 3 || hi == 1 || hi == 3) p = 2.0f * p;
    }
    P[std::size_t(f)] = p;
  }
  // Without either connector the divisor stays 1. A plane wave replaces the periodic value instead
  // of multiplying it. A zero sum of squares makes the quotient infinite or NaN, and the caller
  // turns that into 0.
  float g = 1.0f;
  if (Case_PBCMode && PBC_PlaneWave_Connector)
    g = PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
        PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta;
  if (planeWave)
    g = PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi +
        PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta;
  for (float& p : P) p = p / g;
  return P;
}

// The order is vertex count, vertex blocks, patch count, patch blocks, and SurfaceJ_ReceiveFile
// has to take it in the same order. Tags restart in the second half; this works because MPI keeps
// messages of equal tag between two processes in sequence.
void SurfaceJ_SendMesh(const SurfaceJMesh& mesh, const std::vector<float>& values) {
  const int64_t n = int64_t(mesh.vertices.size() / 3);
  sendCount(n);
  const int64_t vq = n / kBlock, vr = n % kBlock;
  for (int64_t b = 0; b < vq; ++b) {
    MPI_Request req;
    Comm_Isend(mesh.vertices.data() + b * 3 * kBlock, 3 * kBlock, MPI_FLOAT, 0, int(b), Mpi_ActiveComm, &req);
    Comm_Wait(&req);
  }
  if (vr > 0) {
    MPI_Request req;
    Comm_Isend(mesh.vertices.data() + vq * 3 * kBlock, int(3 * vr), MPI_FLOAT, 0, int(vq), Mpi_ActiveComm, &req);
    Comm_Wait(&req);
  }
  const int64_t m = int64_t(mesh.rows.size() / 5);
  sendCount(m);
  const int64_t pq = m / kBlock, pr = m % kBlock;
  // The inclusive bound covers the remainder block. With m = 20000, pq is 2 and pr is 0, so the
  // third pass stops without a message, and the receiver stops by the same test.
  for (int64_t b = 0; b <= pq; ++b) {
    const int64_t count = b < pq ? kBlock : pr;
    if (count == 0) break;
    MPI_Request req[2];
    Comm_Isend(mesh.rows.data() + b * 5 * kBlock, int(5 * count), MPI_INT, 0, int(2 * b), Mpi_ActiveComm, &req[0]);
    Comm_Isend(values.data() + b * kBlock, int(count), MPI_FLOAT, 0, int(2 * b + 1), Mpi_ActiveComm, &req[1]);
    Comm_Waitall(2, req);
  }
}

// A null stream still drains the messages. Otherwise the worker's sends would stay unmatched and
// the next file would read the leftovers of this one.
void SurfaceJ_ReceiveFile(int w, Data_Stream* out) {
  int q = 0, r = 0;
  receiveCount(w, q, r);
  if (out) out->writeI32(int32_t(int64_t(q) * kBlock + r));
  std::vector<float> vertices(3 * static_cast<std::size_t>(kBlock));
  for (int b = 0; b <= q; ++b) {
    const int count = b < q ? kBlock : r;
    if (count == 0) break;
    Comm_Recv(vertices.data(), 3 * count, MPI_FLOAT, w, b, Mpi_ActiveComm);
    if (out)
      for (int v = 0; v < 3 * count; ++v) out->writeF32(vertices[std::size_t(v)]);
  }
  receiveCount(w, q, r);
  if (out) out->writeI32(int32_t(int64_t(q) * kBlock + r));
  std::vector<int32_t> rows(5 * static_cast<std::size_t>(kBlock));
  std::vector<float> values(static_cast<std::size_t>(kBlock));
  for (int b = 0; b <= q; ++b) {
    const int count = b < q ? kBlock : r;
    if (count == 0) break;
    MPI_Request req[2];
    Comm_Irecv(rows.data(), 5 * count, MPI_INT, w, 2 * b, Mpi_ActiveComm, &req[0]);
    Comm_Irecv(values.data(), count, MPI_FLOAT, w, 2 * b + 1, Mpi_ActiveComm, &req[1]);
    Comm_Waitall(2, req);
    if (out)
      for (int p = 0; p < count; ++p) {
        for (int c = 0; c < 5; ++c) out->writeI32(rows[std::size_t(5 * p + c)]);
        out->writeF32(values[std::size_t(p)]);
      }
  }
}

// Process 0 and the workers must enter this for the same records in the same order with equal
// freqCount, since the broadcast and the sends pair up by sequence.
void SurfaceJ_WriteRecord(SurfaceJRecord& r, int groupId, int) {
  const int F = std::max(r.freqCount, 0);
  // The spare element keeps the buffer non-empty when the record has no frequencies.
  std::vector<float> P(std::size_t(F) + 1, 0.0f);
  if (Mpi_Rank == 0) {
    std::vector<float> power = SurfaceJ_SourcePower(r);
    std::string bad;
    for (int f = 0; f < F; ++f) {
      float& p = power[std::size_t(f)];
      // A zero, infinite or NaN power is set to 0 before the broadcast, so the workers fill zeros
      // for that frequency instead of dividing by it. The names are gathered to give one warning
      // per record.
      if (p != 0.0f && std::isfinite(p)) continue;
      char text[48];
      std::snprintf(text, sizeof text, "%s%g Hz", bad.empty() ? "" : ", ", double(r.freqs[std::size_t(f)]));
      bad += text;
      p = 0.0f;
    }
    if (!bad.empty())
      printBoth("Warning: the surface current output \"" + r.name +
                "\" has no input power to normalise with at " + bad + "; its values there are written as 0.\n");
    std::copy(power.begin(), power.end(), P.begin());
  }
  Comm_BcastFloat(P.data(), F, 0, Mpi_ActiveComm);

  if (Mpi_Rank != 0) {
    SurfaceJ_BuildPatches(r);
    SurfaceJMesh mesh;
    std::vector<float> values(r.patches.size(), 0.0f);
    for (int f = 0; f < F; ++f) {
      // The patch values are field magnitudes while P is a power, so the divisor is the root: P =
      // 4 gives G = 2.
      const float G = std::sqrt(std::fabs(P[std::size_t(f)]));
      // The geometry does not depend on frequency, so it is built once, but it is sent again for
      // each frequency because each file carries its own mesh.
      if (f == 0) mesh = SurfaceJ_BuildMesh(r);
      if (G > 0.0f && std::isfinite(G))
        SurfaceJ_PatchValues(r, f, values.data(), G);
      else
        std::fill(values.begin(), values.end(), 0.0f);
      SurfaceJ_SendMesh(mesh, values);
    }
    return;
  }

  for (int f = 0; f < F; ++f)
    for (int w = 1; w <= Mpi_WorkerCount; ++w) {
      // Workers are ranks 1 and up, while the file path takes a zero-based worker number.
      const std::string path = SurfaceJ_FilePath(r, groupId, f, w - 1);
      QFile file(QString::fromStdString(path));
      std::unique_ptr<Data_Stream> out;
      if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out = std::make_unique<Data_Stream>(&file);
      else
        printBoth("Error: the surface current file " + path + " cannot be created; its results are lost.\n");
      // Runs even when the file could not be created, to keep the exchange with worker w in step.
      SurfaceJ_ReceiveFile(w, out.get());
      out.reset();  // a failed write names the file through the stream layer
      file.close();
    }
}

void SurfaceJ_Out(int groupId, int steps) {
  try {
    for (SurfaceJRecord* r = SurfaceJ_List; r; r = r->next) SurfaceJ_WriteRecord(*r, groupId, steps);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("SurfaceJ_WriteRecord");
  }
}
