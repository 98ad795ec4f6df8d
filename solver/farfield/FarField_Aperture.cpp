/*
 * Writes the fields on the Huygens faces to one raw file per requested face, through paired
 * routines on the workers and on process 0. An ordering step comes first:
 * FarField_SendFaceCoordinates talks to FarField_Order_Face_Owners, which merges the sample
 * coordinates of selected workers into one numbering per axis and returns index ranges.
 * Far_Aperture_Out then sends its samples under those ranges, while Far_Aperture_Out_Connector
 * writes the coordinate headers and gathers the maps frequency by frequency. Both sides of a pair
 * must make the same communication calls in the same order, so a change to one needs its match in
 * the other.
 */
#include "FarField_Aperture.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "FarField.h"
#include "FarField_Eval.h"
#include "FarField_Results.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "monitors/Monitor_Slice.h"

// Worker indices per axis. The lists are padded with zeros to the worker count, so only the first
// FarField_Face_OwnerCount (worker) or FarField_Owner_Counts (process 0) entries are meaningful.
std::vector<int> FarField_Face_Owners[3];
int FarField_Face_OwnerCount[3] = {0, 0, 0};
int FarField_Face_GlobalCount[3] = {0, 0, 0};
// First and last global sample index of this worker per axis, both inclusive.
int FarField_Face_GlobalFirst[3] = {0, 0, 0};
int FarField_Face_GlobalLast[3] = {0, 0, 0};

FarField_CoordMap FarField_Coord_Maps[3];
float FarField_Coord_Tolerance[3] = {0.0f, 0.0f, 0.0f};
int FarField_Owner_Counts[3] = {1, 1, 1};
int FarField_Sample_Totals[3] = {0, 0, 0};
// Pairs per axis of start index and number of samples, not start and end.
int FarField_Sample_Ranges[6] = {0, 0, 0, 0, 0, 0};

namespace {

// Faces in face order x-, x+, y-, y+, z-, z+: their bit in the face mask
// and their file.
constexpr int kFaceBit[6] = {0, 3, 1, 4, 2, 5};
const char* const kFaceFiles[6] = {"farfield_ApertureField_xmin.dat", "farfield_ApertureField_xmax.dat",
                                   "farfield_ApertureField_ymin.dat", "farfield_ApertureField_ymax.dat",
                                   "farfield_ApertureField_zmin.dat", "farfield_ApertureField_zmax.dat"};
const char* const kFaceNames[6] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
// Aperture slot of each message array: the messages carry the components
// in the face's (u, v) order, the slots of the y faces hold x before z.
constexpr int kMessageSlots[3][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {2, 3, 0, 1, 6, 7, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7}};

// Example: face 1 (x+) tests bit 3, so a mask of 8 requests that face alone.
bool faceRequested(int faceBits, int face) { return ((faceBits >> kFaceBit[face]) & 1) != 0; }

// Bounds of a subdomain row along axis a. Neighbours meet where the upper bound of one equals the
// lower bound of the next, which the owner search relies on.
void range(const SubdomainRow& r, int a, int& a0, int& a1) {
  const IndexBox box = IndexBox_OfRow(r);
  a0 = box.lo[a];
  a1 = box.hi[a];
}

void waitBoth(MPI_Request req[2]) {
  Comm_Wait(&req[0]);
  Comm_Wait(&req[1]);
}

// A phase in degrees in [0, 360).
float wrapDegrees(float p) {
  // At most one turn is added, so -90 becomes 270. A tiny negative phase such as -1e-6 rounds to
  // exactly 360 in float when the turn is added, which is why the upper test comes second.
  if (p < 0.0f) p += 360.0f;
  if (p >= 360.0f) p = 0.0f;
  return p + 0.0f;  // no negative zero
}

}  // namespace

// ---- workers ------------------------------------------------------------------

void FarField_SendFaceCoordinates() {
  // Worker w is rank w + 1 on Mpi_ActiveComm but rank w on Mpi_WorkerComm. Messages with process 0
  // use tag w, and w + 1 for the second of a pair.
  const int me = Mpi_WorkerIndex;
  // Sized for the largest possible owner list, because the broadcast below writes straight into
  // it.
  for (std::vector<int>& owners : FarField_Face_Owners) owners.assign(std::size_t(std::max(Mpi_WorkerCount, 1)), 0);
  MPI_Request req[2];
  Comm_Isend(FarField_Face_Flag, 6, MPI_INT, 0, me, Mpi_ActiveComm, &req[0]);
  Comm_Wait(&req[0]);
  for (int a = 0; a < 3; ++a) Comm_Bcast(&FarField_Face_OwnerCount[a], 1, MPI_INT, 0, Mpi_ActiveComm);
  for (int a = 0; a < 3; ++a) {
    const int n = FarField_Face_OwnerCount[a];
    // Must precede the list broadcast: a larger count would write past the end of the owner array.
    if (n < 0 || n > Mpi_WorkerCount)
      Solver_Fatal("Worker %d received %d owners along %c for %d workers.\n", me, n, "xyz"[a], Mpi_WorkerCount);
    Comm_Bcast(FarField_Face_Owners[a].data(), n, MPI_INT, 0, Mpi_ActiveComm);
  }
  auto mine = [&](int a, int i) { return FarField_Face_Owners[a][std::size_t(i)] == me; };
  // The tags do not tell the axes apart, so a worker that owns several axes relies on sending in
  // axis order, the order in which process 0 receives.
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < FarField_Face_OwnerCount[a]; ++i)
      if (mine(a, i)) {
        Comm_Isend(&FarField_Face_Samples[a], 1, MPI_INT, 0, me, Mpi_ActiveComm, &req[0]);
        Comm_Wait(&req[0]);
      }
  // Gives the send a valid address when this worker has no coordinate array along the axis.
  float none = 0.0f;
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < FarField_Face_OwnerCount[a]; ++i)
      if (mine(a, i)) {
        const float* centres = FarField_Face_Centre[a] ? FarField_Face_Centre[a] : &none;
        Comm_Isend(&FarField_Face_Samples[a], 1, MPI_INT, 0, me, Mpi_ActiveComm, &req[0]);
        Comm_Isend(centres, FarField_Face_Samples[a], MPI_FLOAT, 0, me + 1, Mpi_ActiveComm, &req[1]);
        waitBoth(req);
      }
  Comm_Bcast(FarField_Face_GlobalCount, 3, MPI_INT, 0, Mpi_ActiveComm);
  const SubdomainRow& own = Case_SubdomainTable[std::size_t(me)];
  // Each owner learns its index range from process 0 and passes it on to the workers that share
  // its slab. The three worker broadcasts stand outside the owner test because all workers must
  // join them for each owner.
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < FarField_Face_OwnerCount[a]; ++i) {
      const int o = FarField_Face_Owners[a][std::size_t(i)];
      int first = 0, last = 0;
      if (o == me) {
        // An owner with no sample along the axis sends (0, 0) and takes
        // process 0's answer.
        const int S = FarField_Face_Samples[a];
        float ends[2] = {0.0f, 0.0f};
        if (S > 0 && FarField_Face_Centre[a]) {
          ends[0] = FarField_Face_Centre[a][0];
          ends[1] = FarField_Face_Centre[a][S - 1];
        }
        Comm_Isend(&ends[0], 1, MPI_FLOAT, 0, me, Mpi_ActiveComm, &req[0]);
        Comm_Isend(&ends[1], 1, MPI_FLOAT, 0, me + 1, Mpi_ActiveComm, &req[1]);
        waitBoth(req);
        Comm_Irecv(&first, 1, MPI_INT, 0, me, Mpi_ActiveComm, &req[0]);
        Comm_Irecv(&last, 1, MPI_INT, 0, me + 1, Mpi_ActiveComm, &req[1]);
        waitBoth(req);
        FarField_Face_GlobalFirst[a] = first;
        FarField_Face_GlobalLast[a] = last;
      }
      // On the owner this is the slab to announce; on the other workers the broadcast overwrites
      // it.
      int slab[2];
      range(own, a, slab[0], slab[1]);
      Comm_Bcast(slab, 2, MPI_INT, o, Mpi_WorkerComm);
      Comm_Bcast(&first, 1, MPI_INT, o, Mpi_WorkerComm);
      Comm_Bcast(&last, 1, MPI_INT, o, Mpi_WorkerComm);
      int a0 = 0, a1 = 0;
      range(own, a, a0, a1);
      // Workers side by side share their samples along this axis. If the owner covers cells 0 to
      // 40 in x, another worker covering 0 to 40 in x takes the same x index range, whatever its y
      // and z.
      if (a0 == slab[0] && a1 == slab[1]) {
        FarField_Face_GlobalFirst[a] = first;
        FarField_Face_GlobalLast[a] = last;
      }
    }
  Comm_Barrier(Mpi_ActiveComm);
}

void Far_Aperture_Out() {
  const FarField_RequestRecord& q = FarField_Request;
  // The received paths are not used here, but each receive answers one path broadcast of process 0
  // and cannot be dropped.
  for (int face = 0; face < 6; ++face)
    if (faceRequested(q.faceBits, face)) Comm_RecvPath(Mpi_ActiveComm);
  // Declared outside the loops so that the storage is reused from face to face and from frequency
  // to frequency.
  std::vector<float> data[8];
  std::vector<float*> rowPointers[8];
  for (int fi = 0; fi < FarField_Freq_Count; ++fi) {
    int code = 0;
    Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
    // Process 0 leaves its loop at the same word, so neither side reaches the barrier of this
    // frequency.
    if (code == 2) return;
    float normalisation = 0.0f;  // not applied
    Comm_Bcast(&normalisation, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    for (int face = 0; face < 6; ++face) {
      if (!faceRequested(q.faceBits, face)) continue;
      const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
      const int rows = FarField_Face_Samples[u], cols = FarField_Face_Samples[v];
      // A face that touches this subdomain in one line only has nothing
      // to show; it is announced like an absent face.
      int present = FarField_Face_Flag[face] == 1 && rows > 0 && cols > 0 ? 1 : 0;
      const int r0 = FarField_Face_GlobalFirst[u], r1 = FarField_Face_GlobalLast[u];
      const int c0 = FarField_Face_GlobalFirst[v], c1 = FarField_Face_GlobalLast[v];
      // The ranges are inclusive: 10 to 19 stands for 10 samples. A mismatch would place the
      // samples at wrong positions in the gathered map, so the run stops.
      if (present && (r1 - r0 + 1 != rows || c1 - c0 + 1 != cols))
        Solver_Fatal("Worker %d holds %d x %d aperture samples of the %s face, but its global index range is "
                     "[%d, %d] x [%d, %d].\n",
                     Mpi_WorkerIndex, rows, cols, kFaceNames[face], r0, r1, c0, c1);
      float* const* arrays[8] = {};
      if (present) {
        // On a y face u is z and v is x, so message arrays 0 and 1 come from slots 2 and 3, and
        // arrays 2 and 3 from slots 0 and 1.
        const int* from = kMessageSlots[face / 2];
        try {
          for (int i = 0; i < 8; ++i) {
            data[i].assign(std::size_t(rows) * std::size_t(cols), 0.0f);
            rowPointers[i].resize(std::size_t(rows));
          }
        } catch (const std::bad_alloc&) {
          Memory_AllocationError("Far_Aperture_Out");
        }
        // Odd arrays hold phases and are wrapped; even ones are copied as they are. The slot table
        // keeps odd on odd, so testing the message index is enough.
        for (int i = 0; i < 8; ++i) {
          float*** source = FarField_Face_Aperture[face][from[i]];
          for (int j = 0; j < rows; ++j) {
            float* row = &data[i][std::size_t(j) * std::size_t(cols)];
            rowPointers[i][std::size_t(j)] = row;
            for (int k = 0; k < cols; ++k) row[k] = i % 2 == 1 ? wrapDegrees(source[fi][j][k]) : source[fi][j][k];
          }
          arrays[i] = rowPointers[i].data();
        }
      }
      // Called for an absent face too, with null arrays and present 0, so that each worker answers
      // the gather of process 0.
      Output_Send_Aperture(arrays, r0, r1, c0, c1, present);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---- process 0 ----------------------------------------------------------------

void FarField_CoordMap::reset(float tolerance, bool inclusive) {
  tol_ = tolerance;
  inclusive_ = inclusive;
  keys_.clear();
}

bool FarField_CoordMap::less(float a, float b) const {
  const float d = std::fabs(a - b);
  return a <= b && (inclusive_ ? d > tol_ : d >= tol_);
}

// Binary search for the first key not below x by more than the tolerance; returns the number of
// keys when there is none.
std::size_t FarField_CoordMap::lowerBound(float x) const {
  std::size_t lo = 0, hi = keys_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (less(keys_[mid].first, x))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int FarField_CoordMap::find(float x) const {
  // Keys before this position lie below x by more than the tolerance, so only the key found here
  // can match.
  const std::size_t at = lowerBound(x);
  if (at < keys_.size() && !less(x, keys_[at].first)) return keys_[at].second;
  return -1;
}

// A coordinate that matches a stored key is refused, and the first coordinate and its index stay.
// The index is the caller's number, independent of the position in the sorted keys.
bool FarField_CoordMap::insert(float x, int index) {
  const std::size_t at = lowerBound(x);
  if (at < keys_.size() && !less(x, keys_[at].first)) return false;
  keys_.insert(keys_.begin() + std::ptrdiff_t(at), {x, index});
  return true;
}

// Picks, per axis, one worker for each slab of the decomposition to report the sample coordinates.
// The slabs are found by walking from worker 0 along the axis through subdomains with its
// cross-section; a slab in which no worker holds a suitable face gets no owner.
void FarField_OwnerLists(const std::vector<SubdomainRow>& table, const std::vector<std::array<int, 6>>& flags,
                         std::vector<int> owners[3]) {
  const int W = int(std::min(table.size(), flags.size()));
  for (int a = 0; a < 3; ++a) {
    owners[a].clear();
    if (W == 0) continue;
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    auto same = [&](const SubdomainRow& r, int axis) {
      int p0, p1, q0, q1;
      range(r, axis, p0, p1);
      range(table[0], axis, q0, q1);
      return p0 == q0 && p1 == q1;
    };
    // One ascending pass builds the chain, so it relies on subdomains along an axis appearing in
    // the table in rising order. With x split into 0 to 40 and 40 to 100, the second row joins
    // because it starts at the end of the first.
    std::vector<int> chain{0};
    int low = 0, end = 0;
    range(table[0], a, low, end);
    for (int j = 1; j < W; ++j) {
      int j0, j1;
      range(table[std::size_t(j)], a, j0, j1);
      if (j0 == end && same(table[std::size_t(j)], b) && same(table[std::size_t(j)], c)) {
        chain.push_back(j);
        end = j1;
      }
    }
    for (int k : chain) {
      int k0, k1;
      range(table[std::size_t(k)], a, k0, k1);
      for (int w = 0; w < W; ++w) {
        int w0, w1;
        range(table[std::size_t(w)], a, w0, w1);
        const std::array<int, 6>& f = flags[std::size_t(w)];
        // Only faces normal to the other two axes have samples spread along a: for x these are
        // flags 2 to 5. The lowest-numbered match wins, so the coordinates of a slab are sent
        // once.
        if (w1 == k1 && (f[2 * b] || f[2 * b + 1] || f[2 * c] || f[2 * c + 1])) {
          owners[a].push_back(w);
          break;
        }
      }
    }
  }
}

// Process 0's half of the ordering step; each receive and broadcast here answers a call in
// FarField_SendFaceCoordinates.
void FarField_Order_Face_Owners() {
  const int W = Mpi_WorkerCount;
  std::vector<std::array<int, 6>> flags(std::size_t(std::max(W, 0)));
  MPI_Request req[2];
  for (int w = 0; w < W; ++w) {
    Comm_Irecv(flags[std::size_t(w)].data(), 6, MPI_INT, w + 1, w, Mpi_ActiveComm, &req[0]);
    Comm_Wait(&req[0]);
  }
  for (int& n : FarField_Owner_Counts) n = 1;
  FarField_OwnerLists(Case_SubdomainTable, flags, FarField_Face_Owners);
  for (int a = 0; a < 3; ++a) {
    // The count is taken before the padding, after which the list size no longer tells the number
    // of owners.
    FarField_Owner_Counts[a] = int(FarField_Face_Owners[a].size());
    FarField_Face_Owners[a].resize(std::size_t(std::max(W, 1)), 0);
  }
  for (int a = 0; a < 3; ++a) Comm_Bcast(&FarField_Owner_Counts[a], 1, MPI_INT, 0, Mpi_ActiveComm);
  for (int a = 0; a < 3; ++a)
    Comm_Bcast(FarField_Face_Owners[a].data(), FarField_Owner_Counts[a], MPI_INT, 0, Mpi_ActiveComm);
  // Step-4 counts: they size the receive buffers, and every owner's later
  // count must equal its announcement.
  std::vector<int> announced[3];
  for (int a = 0; a < 3; ++a) {
    FarField_Sample_Totals[a] = 0;
    for (int i = 0; i < FarField_Owner_Counts[a]; ++i) {
      const int o = FarField_Face_Owners[a][std::size_t(i)];
      int n = 0;
      Comm_Irecv(&n, 1, MPI_INT, o + 1, o, Mpi_ActiveComm, &req[0]);
      Comm_Wait(&req[0]);
      // Rejects an implausible count before it enters the buffer size.
      if (n < 0 || n > Case_CellCount[a] + 1)
        Solver_Fatal("Worker %d announced %d face samples along %c for %d cells.\n", o, n, "xyz"[a],
                     Case_CellCount[a]);
      announced[a].push_back(n);
      FarField_Sample_Totals[a] += n;
    }
  }
  const float* firstWidth[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  for (int a = 0; a < 3; ++a) {
    // Half a thousandth of the first cell width: a width of 2 gives 0.001. Only the x map treats a
    // distance of exactly this as the same coordinate.
    FarField_Coord_Tolerance[a] = float(double(firstWidth[a][0]) * 0.001) * 0.5f;
    // Built anew at every call: the same keys while the geometry stays.
    FarField_Coord_Maps[a].reset(FarField_Coord_Tolerance[a], a == 0);
  }
  std::vector<float> buffer;
  for (int a = 0; a < 3; ++a) {
    // Sized for the sum over all owners, hence enough for any one of them, since each receive
    // starts again at the front. The extra entry keeps the buffer from being empty.
    buffer.assign(std::size_t(FarField_Sample_Totals[a]) + 1, 0.0f);
    // Numbers distinct coordinates in order of arrival. If one owner sends 1, 2, 3 and the next 3,
    // 4, the second 3 is refused and keeps index 2, 4 gets index 3, and the total is 4.
    int next = 0;
    for (int i = 0; i < FarField_Owner_Counts[a]; ++i) {
      const int o = FarField_Face_Owners[a][std::size_t(i)];
      int n = 0;
      Comm_Irecv(&n, 1, MPI_INT, o + 1, o, Mpi_ActiveComm, &req[0]);
      Comm_Wait(&req[0]);
      if (n != announced[a][std::size_t(i)])
        Solver_Fatal("Worker %d announced %d face samples along %c and then sent %d.\n", o,
                     announced[a][std::size_t(i)], "xyz"[a], n);
      Comm_Irecv(buffer.data(), n, MPI_FLOAT, o + 1, o + 1, Mpi_ActiveComm, &req[0]);
      Comm_Wait(&req[0]);
      for (int m = 0; m < n; ++m)
        if (FarField_Coord_Maps[a].insert(buffer[std::size_t(m)], next)) ++next;
    }
    // Replaces the sum of the announced counts, which counted shared coordinates twice, by the
    // number of distinct ones.
    FarField_Sample_Totals[a] = int(FarField_Coord_Maps[a].size());
  }
  Comm_Bcast(FarField_Sample_Totals, 3, MPI_INT, 0, Mpi_ActiveComm);
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < FarField_Owner_Counts[a]; ++i) {
      const int o = FarField_Face_Owners[a][std::size_t(i)];
      float ends[2] = {0.0f, 0.0f};
      Comm_Irecv(&ends[0], 1, MPI_FLOAT, o + 1, o, Mpi_ActiveComm, &req[0]);
      Comm_Irecv(&ends[1], 1, MPI_FLOAT, o + 1, o + 1, Mpi_ActiveComm, &req[1]);
      waitBoth(req);
      int index[2];
      // A coordinate without a key gives -1, which is raised to 0 so that the owner receives a
      // valid index.
      for (int e = 0; e < 2; ++e) index[e] = std::max(FarField_Coord_Maps[a].find(ends[e]), 0);
      Comm_Isend(&index[0], 1, MPI_INT, o + 1, o, Mpi_ActiveComm, &req[0]);
      Comm_Isend(&index[1], 1, MPI_INT, o + 1, o + 1, Mpi_ActiveComm, &req[1]);
      waitBoth(req);
    }
  for (int a = 0; a < 3; ++a) {
    FarField_Sample_Ranges[2 * a] = 0;
    FarField_Sample_Ranges[2 * a + 1] = FarField_Sample_Totals[a];
  }
  Comm_Barrier(Mpi_ActiveComm);
}

void Far_Aperture_Out_Connector(int) {
  const FarField_RequestRecord& s = FarField_Settings;
  // The header coordinates in project units, ascending.
  std::vector<float> coords[3];
  // The keys are relative to the grid origin, so the origin is added and both are divided by the
  // unit scale.
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  for (int a = 0; a < 3; ++a)
    for (const auto& key : FarField_Coord_Maps[a].keys())
      coords[a].push_back(origin[a] / Case_UnitScale + key.first / Case_UnitScale);
  std::unique_ptr<QFile> files[6];
  std::unique_ptr<Data_Stream> streams[6];
  for (int face = 0; face < 6; ++face) {
    if (!faceRequested(s.faceBits, face)) continue;
    const std::string path = FarField_Dir + "/" + kFaceFiles[face];
    // Sent before the file is opened, so the workers' path receives stay matched even when opening
    // fails.
    Comm_BcastPath(path, "aperture file", Mpi_ActiveComm);
    files[face] = std::make_unique<QFile>(QString::fromStdString(path));
    if (!files[face]->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      std::printf("Error: the aperture file %s cannot be written; its maps are lost.\n", path.c_str());
      std::fflush(stdout);
      // The stream stays null, yet the gather for this face still runs below, because the workers
      // send their samples regardless.
      continue;
    }
    streams[face] = std::make_unique<Data_Stream>(files[face].get());
    const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
    // The header is the u coordinates followed by the v coordinates, without their counts.
    streams[face]->writeRawBlock(coords[u].data(), coords[u].size() * sizeof(float));
    streams[face]->writeRawBlock(coords[v].data(), coords[v].size() * sizeof(float));
  }
  for (int k = 0; k < std::max(s.freqCount, 0); ++k) {
    int code = FarField_ControlWord(s.freqList[std::size_t(k)], -1);
    Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
    if (code == 2) break;
    float incidentSquare = 0.0f;
    float P = std::fabs(FarField_SourcePower(k, &incidentSquare));
    // Doubled once per axis with a symmetry face, even if both ends have one; symmetry on two axes
    // gives a factor of 4.
    for (int a = 0; a < 3; ++a)
      if (s.symmetry[2 * a] != 0 || s.symmetry[2 * a + 1] != 0) P *= 2.0f;
    Comm_Bcast(&P, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    for (int face = 0; face < 6; ++face) {
      if (!faceRequested(s.faceBits, face)) continue;
      const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
      // Start and count become inclusive bounds: start 0 with 12 samples asks for 0 to 11.
      Output_Gather_Aperture(FarField_Sample_Ranges[2 * u], FarField_Sample_Ranges[2 * u] + FarField_Sample_Ranges[2 * u + 1] - 1,
                             FarField_Sample_Ranges[2 * v], FarField_Sample_Ranges[2 * v] + FarField_Sample_Ranges[2 * v + 1] - 1,
                             streams[face].get(), kFaceNames[face]);
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
  // Each stream is released before its file is closed, since it works on that file.
  for (int face : {0, 2, 4, 1, 3, 5}) {
    streams[face].reset();
    if (files[face]) files[face]->close();
  }
}
