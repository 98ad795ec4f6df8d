// aperture_probe <fine|coarse|baddescriptor>: the owner exchange of the
// Huygens faces and the aperture output of the workers with process 0.
//
// A 12 x 6 x 6-cell grid of 1 mm cells is divided among 1 to 5 workers,
// into slabs along x (and, with 4 workers, two rows along y); the box
// spans nodes 2 to 8 along x and 1 to 5 along y and z.  Among the
// divisions are a worker whose subdomain ends on the box's low x node (it
// holds the x- face and faces spanning x with no sample along x: an owner
// without samples) and a slab that the box misses (no owner).
//   fine: one sample per cell.  coarse: space down-sampling with 1.5 mm
//     intervals along x (two of them straddle slab boundaries) and 2 mm
//     along y and z (one touching the y division of 4 workers).
// The exchange runs twice (the second must give the same numbering).
// Every worker's global first and last index must cover exactly its
// samples, and the coordinates process 0 numbered there must be the
// worker's own; a straddling interval must get one index in both slabs.
// The aperture output then sends constant maps (magnitude 1, four phases
// one of them negative); the zmin file must hold the header in project
// units and maps whose magnitude counts the workers holding each sample.
//   baddescriptor: worker 0 announces a block outside the face; process 0
//     must stop the job with a message naming the worker and the face.
// The runner compares the collective traces of all processes.
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Aperture.h"
#include "farfield/FarField_Eval.h"
#include "farfield/FarField_Results.h"
#include "frame/Grid.h"
#include "monitors/Monitor_Slice.h"
#include "support/worker_probe_support.h"

namespace {

const int kBox[6] = {2, 1, 1, 8, 5, 5};
const float kPhase[4] = {30.0f, -90.0f, 0.0f, 180.0f};

void setRequest(bool coarse) {
  FarField_RequestRecord& q = FarField_Request;
  q = FarField_RequestRecord{};
  q.enabled = 1;
  q.aperture = 1;
  for (int i = 0; i < 6; ++i) {
    q.box[i] = kBox[i];
    q.faceFlags[i] = 1;
  }
  q.faceBits = 63;
  q.freqCount = 2;
  q.freqList = {1e10f, 2e10f};
  if (coarse) {
    q.downSampling = 1;
    for (unsigned char& b : q.downSamplingFlags) b = 1;
    // 0.1 and 0.13 of 15 mm: intervals of 1.5 mm along x, 2 mm along y and z.
    q.downSamplingRates[0] = 0.1f;
    q.downSamplingRates[1] = q.downSamplingRates[2] = 0.13f;
  }
  FarField_Settings = q;
}

std::vector<SubdomainRow> division(const int cells[3], int W) {
  switch (W) {
    case 1: return probe::Division(cells, {}, {}, {});
    case 2: return probe::Division(cells, {5}, {}, {});
    case 3: return probe::Division(cells, {2, 6}, {}, {});
    case 4: return probe::Division(cells, {2}, {3}, {});
    default: return probe::Division(cells, {2, 4, 6, 9}, {}, {});
  }
}

// Per worker and axis: first, last, samples, and whether it holds a face
// spanning the axis (worker slots of 4 ints per axis, summed on process 0).
constexpr int kSlot = 12;

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  const std::string mode = argc > 1 ? argv[1] : "fine";
  const bool coarse = mode == "coarse";
  probe::GridSpec spec;
  spec.cells[0] = 12;
  spec.cells[1] = 6;
  spec.cells[2] = 6;
  const int W = Mpi_WorkerCount;
  const std::vector<SubdomainRow> boxes = division(spec.cells, W);
  int failures = 0;
  Case_UnitScale = 1e-3f;
  probe::SetUpGrid(spec, boxes);
  Case_Is2D = 0;
  probe::BuildGridAxes();
  Grid_BuildLocalToGlobalTables();
  setRequest(coarse);
  const std::string dir = "aperture_" + mode + "_" + std::to_string(W);
  if (mode == "baddescriptor") {
    if (Mpi_Rank != 0) {
      std::vector<float> block(4, 1.0f);
      std::vector<float*> rows = {block.data(), block.data() + 2};
      float* const* arrays[8];
      for (auto& a : arrays) a = rows.data();
      // Rows 2 to 3 of a face of rows 0 to 2.
      if (Mpi_WorkerIndex == 0)
        Output_Send_Aperture(arrays, 2, 3, 0, 1, 1);
      else
        Output_Send_Aperture(arrays, 0, 0, 0, 0, 0);
    } else {
      Output_Gather_Aperture(0, 2, 0, 2, nullptr, "zmin");
      std::printf("aperture_probe: the block outside the face was accepted\n");
    }
    Parallel_FreeCommunicators();
    Parallel_Finalize();
    return 1;
  }
  int totals[2][3] = {};
  std::vector<int> table(std::size_t(kSlot * W), 0), all(std::size_t(kSlot * W), 0);
  std::vector<float> keys[3];
  if (Mpi_Rank != 0) {
    FarField_Init(0);
    for (int pass = 0; pass < 2; ++pass) {
      FarField_SendFaceCoordinates();
      for (int a = 0; a < 3; ++a) totals[pass][a] = FarField_Face_GlobalCount[a];
    }
    for (int a = 0; a < 3; ++a) {
      bool spans = false;
      for (int f = 0; f < 6; ++f)
        if (f / 2 != a && FarField_Face_Flag[f] == 1) spans = true;
      int* s = &table[std::size_t(kSlot * Mpi_WorkerIndex + 4 * a)];
      s[0] = FarField_Face_GlobalFirst[a];
      s[1] = FarField_Face_GlobalLast[a];
      s[2] = FarField_Face_Samples[a];
      s[3] = spans ? 1 : 0;
    }
  } else {
    for (int pass = 0; pass < 2; ++pass) {
      FarField_Order_Face_Owners();
      for (int a = 0; a < 3; ++a) totals[pass][a] = FarField_Sample_Totals[a];
    }
    for (int a = 0; a < 3; ++a)
      for (const auto& k : FarField_Coord_Maps[a].keys()) keys[a].push_back(k.first);
  }
  for (int a = 0; a < 3; ++a)
    if (totals[0][a] != totals[1][a]) {
      std::printf("aperture_probe: rank %d: the second exchange counts %d samples along %c, the first %d\n", Mpi_Rank,
                  totals[1][a], "xyz"[a], totals[0][a]);
      ++failures;
    }
  // Process 0's numbered coordinates to every process.
  for (int a = 0; a < 3; ++a) {
    int n = int(keys[a].size());
    Comm_Bcast(&n, 1, MPI_INT, 0, Mpi_ActiveComm);
    keys[a].resize(std::size_t(n));
    Comm_Bcast(keys[a].data(), n, MPI_FLOAT, 0, Mpi_ActiveComm);
  }
  if (Mpi_Rank != 0)
    for (int a = 0; a < 3; ++a) {
      const int* s = &table[std::size_t(kSlot * Mpi_WorkerIndex + 4 * a)];
      if (!s[3] || s[2] == 0) continue;
      if (s[1] - s[0] + 1 != s[2] || s[0] < 0 || s[1] >= int(keys[a].size())) {
        std::printf("aperture_probe: worker %d: indices %d to %d along %c for %d samples of %zu\n", Mpi_WorkerIndex,
                    s[0], s[1], "xyz"[a], s[2], keys[a].size());
        ++failures;
        continue;
      }
      for (int m = 0; m < s[2]; ++m)
        if (std::fabs(keys[a][std::size_t(s[0] + m)] - FarField_Face_Centre[a][m]) > 1e-9f) {
          std::printf("aperture_probe: worker %d: sample %d along %c at %g, numbered at %g\n", Mpi_WorkerIndex, m,
                      "xyz"[a], double(FarField_Face_Centre[a][m]), double(keys[a][std::size_t(s[0] + m)]));
          ++failures;
        }
    }
  Comm_Reduce(table.data(), all.data(), kSlot * W, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  // The aperture output of constant maps.
  if (Mpi_Rank != 0) {
    for (int face = 0; face < 6; ++face) {
      if (FarField_Face_Flag[face] != 1) continue;
      const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
      for (int fi = 0; fi < FarField_Freq_Count; ++fi)
        for (int j = 0; j < FarField_Face_Samples[u]; ++j)
          for (int k = 0; k < FarField_Face_Samples[v]; ++k)
            for (int m = 0; m < 8; ++m)
              FarField_Face_Aperture[face][m][fi][j][k] = m % 2 == 0 ? 1.0f : kPhase[m / 2];
    }
    Far_Aperture_Out();
    FarField_Free();
  } else {
    QDir().mkpath(QString::fromStdString(dir));
    FarField_Dir = dir;
    Far_Aperture_Out_Connector(0);
    // Straddling coarse intervals: one index in both slabs.
    if (coarse) {
      int shared = 0;
      for (int w = 0; w + 1 < W; ++w) {
        const int* lo = &all[std::size_t(kSlot * w)];
        const int* hi = &all[std::size_t(kSlot * (w + 1))];
        if (boxes[std::size_t(w)].x1 != boxes[std::size_t(w + 1)].x0 || !lo[3] || !hi[3] || !lo[2] || !hi[2]) continue;
        const float boundary = Grid_NodeX[boxes[std::size_t(w)].x1];
        const float lastHigh = keys[0][std::size_t(lo[1])] + 0.75e-3f;
        if (lastHigh > boundary + 1e-6f) {
          ++shared;
          if (lo[1] != hi[0]) {
            std::printf("aperture_probe: the interval across x = %g has indices %d and %d\n", double(boundary), lo[1],
                        hi[0]);
            ++failures;
          }
        }
      }
      std::printf("aperture_probe: %d straddling intervals along x\n", shared);
    }
    // The zmin file: header, then per frequency eight maps x by y.
    const int Na = int(keys[0].size()), Nb = int(keys[1].size());
    Data_Stream s;
    std::vector<float> v;
    if (s.openRead(QString::fromStdString(dir + "/farfield_ApertureField_zmin.dat")))
      while (s.remaining() >= 4) {
        float x = 0.0f;
        s.readRawBlock(&x, 4);
        v.push_back(x);
      }
    const std::size_t want = std::size_t(Na + Nb + 2 * 8 * Na * Nb);
    if (v.size() != want) {
      std::printf("aperture_probe: zmin holds %zu floats, %zu expected\n", v.size(), want);
      ++failures;
    } else {
      for (int i = 0; i < Na; ++i)
        if (std::fabs(v[std::size_t(i)] - keys[0][std::size_t(i)] / 1e-3f) > 1e-5f) ++failures;
      for (int j = 0; j < Nb; ++j)
        if (std::fabs(v[std::size_t(Na + j)] - keys[1][std::size_t(j)] / 1e-3f) > 1e-5f) ++failures;
      double worst = 0.0;
      for (int fi = 0; fi < 2; ++fi)
        for (int m = 0; m < 8; ++m)
          for (int i = 0; i < Na; ++i)
            for (int j = 0; j < Nb; ++j) {
              int count = 0;
              for (int w = 0; w < W; ++w) {
                const int* x = &all[std::size_t(kSlot * w)];
                const int* y = &all[std::size_t(kSlot * w + 4)];
                const SubdomainRow& r = boxes[std::size_t(w)];
                // Workers holding the zmin face: the box's low z node inside (z0, z1].
                if (!(r.z0 < kBox[2] && kBox[2] <= r.z1) || !x[2] || !y[2]) continue;
                if (i >= x[0] && i <= x[1] && j >= y[0] && j <= y[1]) ++count;
              }
              const float got = v[std::size_t(Na + Nb + ((fi * 8 + m) * Na + i) * Nb + j)];
              float expect = m % 2 == 0 ? float(count) : (count ? kPhase[m / 2] : 0.0f);
              if (m % 2 == 1 && expect < 0.0f) expect += 360.0f;
              double err = std::fabs(double(got) - double(expect));
              if (m % 2 == 1) err = std::min(err, std::fabs(err - 360.0));
              worst = std::max(worst, err);
              if (err > 1e-3 || (m % 2 == 1 && (got < 0.0f || got >= 360.0f))) {
                if (failures < 10)
                  std::printf("aperture_probe: zmin f %d map %d at (%d, %d): %g, %g expected\n", fi, m, i, j,
                              double(got), double(expect));
                ++failures;
              }
            }
      std::printf("aperture_probe: zmin %d x %d samples, largest difference %.3g\n", Na, Nb, worst);
    }
  }
  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0) {
    if (total == 0)
      std::printf("aperture_probe %s with %d workers: as predicted\n", mode.c_str(), W);
    else
      std::printf("aperture_probe %s: %d failures\n", mode.c_str(), total);
  }
  std::fflush(stdout);
  Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total ? 1 : 0;
}
