// Cells per second of the scattered-field source terms: one E half step
// (Ex, Ey, Ez) on a closed box of N x N x N cells, every cell a lossy
// dielectric, at oblique incidence while the wave crosses the box, for
// N = 32 and 96; the third argument of the 96 cases sweeps the team over
// 1, 2, 4 and 8 threads (0: the process's team, set OMP_NUM_THREADS).
#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

namespace {

constexpr float kWidth = 1e-3f;

class BoxGrid {
 public:
  explicit BoxGrid(int n) {
    Mpi_WorkerIndex = 0;
    Grid_GhostCells = 1;
    Case_Is2D = 0;
    Case_MagneticFlag = 0;
    Case_PlaneWave = 1;
    Case_PlaneWaveWindow = 0;
    Case_DispersiveE = 0;
    Case_TimeStep = Case_TimeStepUpdate = 1.9e-12f;
    Case_TimeStepUpdateInv = 1.0f / Case_TimeStep;
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = n;
    Case_SubdomainTable = {{0, n, 0, n, 0, n}};
    for (int f = 0; f < 6; ++f) Face_PmlCellsGlobal[f] = Face_PmlCells[f] = 0;
    int* local[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    for (int a = 0; a < 3; ++a) {
      *local[a] = n + 2;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = *local[a] - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = *local[a] - 2;
      Grid_AxisExtendFlags[a] = 0;
      N_[a] = *local[a] + 3;
    }
    Grid_AllocateMem();
    for (int a = 0; a < 3; ++a) {
      Grid_AxisArrays g = Grid_GlobalAxis(a);
      std::vector<float> w(std::size_t(n), kWidth);
      Grid_BuildGlobalAxis(w.data(), n, *g.width, *g.invWidth, *g.node, *g.centre, *g.dual, *g.invDual);
      Grid_AxisArrays l = Grid_LocalAxis(a);
      for (int i = 0; i < N_[a]; ++i) {
        (*l.width)[i] = (*l.dual)[i] = kWidth;
        (*l.invWidth)[i] = (*l.invDual)[i] = 1.0f / kWidth;
        (*l.node)[i] = float(i) * kWidth;
        (*l.centre)[i] = (float(i) + 0.5f) * kWidth;
      }
    }
    Grid_BuildLocalToGlobalTables();
    // A pulse wide enough that the whole box stays in its window.
    wave_.assign(4000, 0.0f);
    for (std::size_t m = 0; m < wave_.size(); ++m)
      wave_[m] = std::exp(-std::pow((float(m) - 2000.0f) / 800.0f, 2.0f));
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
    const int box[6] = {1, n - 1, 1, n - 1, 1, n - 1};
    std::copy(box, box + 6, PlaneWave_Box);
    PlaneWave_ThetaList = {30.0f};
    PlaneWave_PhiList = {20.0f};
    PlaneWave_AngleCount = 1;
    PlaneWave_Polarisation[0] = 0.3f;
    PlaneWave_Polarisation[1] = 1.0f;
    const int row[6] = {0, n, 0, n, 0, n};
    int lo[3], hi[3];
    PlaneWave_ClipFaces(PlaneWave_Box, row, Case_CellCount, lo, hi, PlaneWave_FaceActive);
    PlaneWave_InitGroup(0);
    for (float***& f : fields_)
      if (!AlignedArray_Allocate3D(&f, std::size_t(N_[0]), std::size_t(N_[1]), std::size_t(N_[2]), 64))
        std::abort();
    Field_Ex = fields_[0], Field_Ey = fields_[1], Field_Ez = fields_[2];
    Field_Hx = fields_[3], Field_Hy = fields_[4], Field_Hz = fields_[5];
    for (int c = 0; c < 3; ++c) {
      glass_.eps_r[c] = 4.0f;
      glass_.sigma[c] = 0.01f;
      glass_.cb[c] = 2.8e10f;
    }
    row_.assign(std::size_t(N_[2]), &glass_);
    rows_.assign(std::size_t(N_[1]), row_.data());
    planes_.assign(std::size_t(N_[0]), rows_.data());
    Material_CellMap = planes_.data();
  }
  ~BoxGrid() {
    for (float*** f : fields_) AlignedArray_Free3D(f);
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Material_CellMap = nullptr;
    PlaneWave_FreeMem();
    Case_WaveformTable = nullptr;
    Grid_FreeMem();
    Case_ScatteredOnly = 0;
  }
  BoxGrid(const BoxGrid&) = delete;
  BoxGrid& operator=(const BoxGrid&) = delete;

 private:
  int N_[3] = {0, 0, 0};
  std::vector<float> wave_;
  float*** fields_[6] = {};
  E_Material_Record glass_{};
  std::vector<E_Material_Record*> row_;
  std::vector<E_Material_Record**> rows_;
  std::vector<E_Material_Record***> planes_;
};

void BM_ScatteredSourceE(benchmark::State& state) {
  const int n = int(state.range(0));
  const int threads = int(state.range(1));
  if (threads > 0) omp_set_num_threads(threads);
  BoxGrid grid(n);
  if (!Case_ScatteredOnly) state.SkipWithError("the closed box did not select the scattered-field formulation");
  int step = 1900;
  for (auto _ : state) {
    E_update_planewave_sonly(step);
    benchmark::ClobberMemory();
    step = step < 2100 ? step + 1 : 1900;
  }
  // Three components of about n^3 cells per step.
  state.counters["cells/s"] = benchmark::Counter(3.0 * double(n) * double(n) * double(n) *
                                                     double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ScatteredSourceE)->Args({32, 0})->Args({96, 0})->UseRealTime();
BENCHMARK(BM_ScatteredSourceE)->Args({96, 1})->Args({96, 2})->Args({96, 4})->Args({96, 8})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
