// farfield_probe <dft|nodft>: the Huygens-box accumulation of the workers
// and process 0's convergence twin in lockstep.
//
// The workers divide a 16 x 6 x 6-cell grid into slabs along x (one per
// worker); the box spans x 2 .. 9, so that with four workers one worker
// holds no face, and its low x face lies on a node plane shared by two
// workers with two.  Every field value is a function of its global node
// and the step, so the accumulators of a face sample do not depend on the
// division.  The workers run FarField_EM_Current_SSE at every step, process
// 0 FarField_Converge_Connector; process 0 keeps the reduced maxima of
// every sampled step and afterwards computes, as a single worker of the
// whole grid, the maxima that one worker finds: both must agree within
// 1e-6 relative, at exactly the sampled steps.  With "nodft" the running
// DFTs are off and no reduction is made at all.  The runner compares the
// collective traces of all processes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Current.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"
#include "support/worker_probe_support.h"
#include "update/Field_Arrays.h"

namespace {

constexpr int kSteps = 40;
const int kBox[6] = {2, 1, 1, 9, 5, 4};

float fieldValue(int c, int gi, int gj, int gk, int n) {
  return float(std::sin(0.31 * gi + 0.53 * gj + 0.71 * gk + 1.3 * c) * std::cos(0.05 * (c + 1) * n + 0.1 * c));
}

struct Fields {
  float*** a[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Fields() {
    for (auto& f : a) {
      NumaArray_Allocate3D_Float(&f, std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1, std::size_t(Local_Nz) + 1,
                                 -1);
      if (!f) Memory_AllocationError("farfield_probe");
    }
    Field_Ex = a[0];
    Field_Ey = a[1];
    Field_Ez = a[2];
    Field_Hx = a[3];
    Field_Hy = a[4];
    Field_Hz = a[5];
  }
  void fill(int n) {
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j)
          for (int k = 0; k <= Local_Nz; ++k)
            a[c][i][j][k] = fieldValue(c, probe::GlobalOf(0, i), probe::GlobalOf(1, j), probe::GlobalOf(2, k), n);
  }
  ~Fields() {
    for (auto& f : a) NumaArray_Free3D_Float(&f);
  }
};

void setRequest() {
  FarField_Request = FarField_RequestRecord{};
  FarField_Request.enabled = 1;
  for (int i = 0; i < 6; ++i) {
    FarField_Request.box[i] = kBox[i];
    FarField_Request.faceFlags[i] = 1;
  }
  FarField_Request.freqCount = 3;
  FarField_Request.freqList = {1e10f, 2e10f, 3.5e10f};
  FarField_Settings = FarField_Request;
  FarField_Settings.threeD = 1;
}

// Sampling: 0.2 / f_high / dt = 0.2 / 5e10 / 1e-12 = 4 steps.
void setTiming(int dft) {
  Source_FreqHigh = 5e10f;
  Case_TimeStep = 1e-12f;
  Dft_Enabled = dft;
  Dft_Subsample = dft;
  Group_AllExcitedId = 1;
  Source_Periodic = 0;
  Source_WindowFactor = 1.0f;
  Conv_WindowSteps = 12;
  Conv_StartStep = 10;
  Conv_MinPeriods = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (Parallel_Init(argc, argv) != 1) return 1;
  Parallel_CreateWorkerComm();
  const std::string mode = argc > 1 ? argv[1] : "dft";
  const int dft = mode == "dft" ? 1 : 0;
  probe::GridSpec spec;
  spec.cells[0] = 16;
  spec.cells[1] = 6;
  spec.cells[2] = 6;
  std::vector<int> cuts;
  for (int w = 1; w < Mpi_WorkerCount; ++w) cuts.push_back(w * 16 / Mpi_WorkerCount);
  const std::vector<SubdomainRow> boxes = probe::Division(spec.cells, cuts, {}, {});
  int failures = 0;
  std::vector<std::vector<float>> reduced;  // process 0: A then B per sampled step
  std::vector<int> sampledSteps;
  if (Mpi_Rank != 0) {
    probe::SetUpGrid(spec, boxes);
    Case_Is2D = 0;
    Grid_BuildLocalToGlobalTables();
    setRequest();
    setTiming(dft);
    FarField_Init(0);
    Fields fields;
    FarField_Reset();
    for (int n = 0; n < kSteps; ++n) {
      fields.fill(n);
      FarField_EM_Current_SSE(n);
    }
    FarField_Free();
  } else {
    setRequest();
    setTiming(dft);
    FarField_Reset_Connector();
    Conv_Value = 1.0f;
    float lastWindowValue = -1.0f;
    for (int n = 0; n < kSteps; ++n) {
      FarField_Converge_Connector(n, 0, 0, Group_AllExcitedId);
      if (Monitor_DftSampleStep(n, Dft_Enabled)) {
        sampledSteps.push_back(n);
        reduced.push_back(FarField_Conv_A);
        reduced.push_back(FarField_Conv_B);
      }
      if (n == 23) lastWindowValue = Conv_Value;
    }
    // The first window end (step 23: windows of 12 steps, one window
    // first) compares with zeros: 2 |a| / |a| = 2.
    if (dft && !(lastWindowValue == 2.0f)) {
      std::printf("farfield_probe: Conv_Value after the first window is %g, not 2\n", double(lastWindowValue));
      ++failures;
    }
    const std::size_t want = dft ? std::size_t((kSteps + 3) / 4) : 0;
    if (sampledSteps.size() != want) {
      std::printf("farfield_probe: %zu sampled steps, %zu expected\n", sampledSteps.size(), want);
      ++failures;
    }
    // One worker's maxima: process 0 as the single worker of the grid.
    if (dft) {
      Mpi_WorkerIndex = 0;
      const int keepCount = Mpi_WorkerCount;
      const std::vector<SubdomainRow> whole = probe::Division(spec.cells, {}, {}, {});
      probe::SetUpGrid(spec, whole);
      Case_Is2D = 0;
      Grid_BuildLocalToGlobalTables();
      setRequest();
      setTiming(dft);
      FarField_Init(0);
      Fields fields;
      std::size_t s = 0;
      for (int n = 0; n < kSteps; ++n) {
        fields.fill(n);
        if (!Monitor_DftSampleStep(n, Dft_Subsample)) continue;
        FarField_AccumulateStep3D(n, Monitor_DftInterval(Dft_Subsample), 1);
        for (int m = 0; m < 2; ++m) {
          const std::vector<float>& one = m == 0 ? FarField_Conv_A : FarField_Conv_B;
          const std::vector<float>& got = reduced[2 * s + std::size_t(m)];
          for (std::size_t f = 0; f < one.size(); ++f)
            if (!(std::fabs(got[f] - one[f]) <= 1e-6f * std::fabs(one[f])) || one[f] <= 0.0f) {
              std::printf("farfield_probe: step %d measure %d frequency %zu: reduced %.9g, one worker %.9g\n", n, m,
                          f, double(got[f]), double(one[f]));
              ++failures;
            }
        }
        ++s;
      }
      Mpi_WorkerCount = keepCount;
    }
  }
  int total = 0;
  Comm_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0) {
    if (total == 0)
      std::printf("farfield_probe %s with %d workers: as predicted\n", mode.c_str(), Mpi_WorkerCount);
    else
      std::printf("farfield_probe %s: %d failures\n", mode.c_str(), total);
  }
  std::fflush(stdout);
  Comm_BcastInt(&total, 1, 0, Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return total ? 1 : 0;
}
