// Layer-cell updates per second of the convolutional PML: the four-wide
// H (with and without magnetic materials) and E corrections over every
// kind-4 face, on a worker-sized cube with layers of 8 and 16 cells on all
// six faces.  The 100^3 cases use the OpenMP team of the process (set
// OMP_NUM_THREADS to change it); the 200^3 cases sweep the team over 1, 2, 4
// and 8 threads (the third argument), so that a loss of scaling shows.
// BM_Step_H and BM_Step_E time a whole half step of an open box, the main
// kernel and the layer corrections, as a separate pass after the kernel
// (in_kernels 0) or inside the kernel's row loop (1); their figure is
// million cell updates per second of the whole grid.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <omp.h>
#include <random>
#include <vector>

#include "boundaries/CPML_Setup.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "boundaries/PML_Update_SSE.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "bench_local_grid.h"
#include "bench_material_map.h"

namespace {

float* Filled(std::size_t n, float value) {
  float* a = nullptr;
  if (!AlignedArray_Allocate1D(&a, n, 64)) std::abort();
  for (std::size_t q = 0; q < n; ++q) a[q] = value;
  return a;
}

class CpmlGrid {
 public:
  // closed: the same grid with no layer faces (the kernels alone).
  CpmlGrid(int cells, int layers, bool closed = false) {
    n_ = cells + 2 * layers + 2;
    for (int f = 0; f < 6; ++f) {
      Face_Kind[f] = closed ? 0 : 4;
      Face_PmlCells[f] = layers;
    }
    BenchGrid_SetCube(n_);
    Case_TimeStepUpdate = 1e-12f;
    Case_PBCMode = 0;
    Pml_KappaMax = 2.0f;
    Pml_AlphaScale = 1.0f;
    Source_FreqLow = 1e9f;
    const std::size_t m = std::size_t(n_) + 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      if (!AlignedArray_Allocate3D(fields[c], m, m, m, 64)) std::abort();
      Field_KernelTable[c] = *fields[c];
      float* d = (*fields[c])[0][0];
      const std::size_t count = m * m * AlignedArray_RowLength(m);
      for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * u(rng);
    }
    const std::size_t len = AlignedArray_RowLength(m + 2);
    float** arrays[] = {&Local_CellWidthX,    &Local_CellWidthY,    &Local_CellWidthZ,
                        &Local_InvCellWidthX, &Local_InvCellWidthY, &Local_InvCellWidthZ,
                        &Local_InvDualWidthX, &Local_InvDualWidthY, &Local_InvDualWidthZ,
                        &Pml_InvKappaX_E,     &Pml_InvKappaY_E,     &Pml_InvKappaZ_E,
                        &Pml_InvKappaX_H,     &Pml_InvKappaY_H,     &Pml_InvKappaZ_H,
                        &Pml_ProfileX_E[0],   &Pml_ProfileY_E[0],   &Pml_ProfileZ_E[0],
                        &Pml_ProfileX_H[0],   &Pml_ProfileY_H[0],   &Pml_ProfileZ_H[0]};
    int k = 0;
    for (float** a : arrays) {
      *a = Filled(len, k < 3 ? 1e-3f : k < 9 ? 1e3f : 1.0f);
      owned_.push_back(a);
      ++k;
    }
    for (int c = 0; c < 3; ++c) {
      vacuumE_.cb[c] = 1.1e11f;
      vacuumH_.db[c] = 7.9e5f;
    }
    const std::size_t planes = m + 3, rows = m + 3, row = AlignedArray_RowLength(m + 3);
    mapE_.build(planes, rows, row, &vacuumE_);
    mapH_.build(planes, rows, row, &vacuumH_);
    // The main kernels' coefficients (a stable step: c dt / h of 0.3).
    for (int a = 0; a < 3; ++a)
      for (float** set : {Update_CoefE, Update_CoefH, Update_CoefHMagnetic}) {
        set[a] = Filled(len, 0.3f);
        owned_.push_back(&set[a]);
      }
    for (int c = 0; c < 3; ++c) vacuumH_.da[c] = 1.0f;
    CPML_Init(double(Case_TimeStepUpdate));
  }
  ~CpmlGrid() {
    CPML_FreeMem();
    for (float***& f : Field_KernelTable) {
      AlignedArray_Free3D(f);
      f = nullptr;
    }
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    for (float** a : owned_) {
      AlignedArray_Free1D(*a);
      *a = nullptr;
    }
  }
  E_Material_Record**** MapE() { return mapE_.table(); }
  M_Material_Record**** MapH() { return mapH_.table(); }
  // Layer samples of one component (all six faces).
  double LayerSamples() const {
    const double all = double(n_ - 2) * (n_ - 2) * (n_ - 2);
    const double inner = double(n_ - 2 - 2 * Face_PmlCells[0]);
    return all - inner * inner * inner;
  }

 private:
  int n_ = 0;
  std::vector<float**> owned_;
  E_Material_Record vacuumE_{};
  M_Material_Record vacuumH_{};
  Bench_MaterialMap<E_Material_Record> mapE_;
  Bench_MaterialMap<M_Material_Record> mapH_;
};

// Each layer cell carries two corrected components per face it belongs to.
void Report(benchmark::State& state, const CpmlGrid& g) {
  state.counters["Mcells/s"] = benchmark::Counter(2.0 * g.LayerSamples() * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["threads"] = omp_get_max_threads();
}

// The team of a case (third argument; 0 keeps the process's), restored at
// the end of the case.
class Team {
 public:
  explicit Team(const benchmark::State& state) : saved_(omp_get_max_threads()) {
    if (state.range(2) > 0) omp_set_num_threads(int(state.range(2)));
  }
  ~Team() { omp_set_num_threads(saved_); }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

 private:
  int saved_;
};

// {cells, layers, threads}: the 100^3 cube with the process's team, and the
// 200^3 cube with 8 and 16 layers on 1, 2, 4 and 8 threads.
void Cases(benchmark::internal::Benchmark* b) {
  b->Args({100, 8, 0})->Args({100, 16, 0});
  for (int layers : {8, 16})
    for (int threads : {1, 2, 4, 8}) b->Args({200, layers, threads});
  b->ArgNames({"cells", "layers", "threads"})->Unit(benchmark::kMillisecond);
}

void BM_CPML_H_NonMagnetic(benchmark::State& state) {
  const Team team(state);
  CpmlGrid g(int(state.range(0)), int(state.range(1)));
  int n = 0;
  for (auto _ : state) {
    H_Field_NonMagnetic_Update_PML_SSE(n++, Field_KernelTable, Update_RangeH);
    benchmark::ClobberMemory();
  }
  Report(state, g);
}

void BM_CPML_H_Magnetic(benchmark::State& state) {
  const Team team(state);
  CpmlGrid g(int(state.range(0)), int(state.range(1)));
  int n = 0;
  for (auto _ : state) {
    H_Field_Magnetic_Update_PML_SSE(n++, Field_KernelTable, Update_RangeH, g.MapH());
    benchmark::ClobberMemory();
  }
  Report(state, g);
}

void BM_CPML_E(benchmark::State& state) {
  const Team team(state);
  CpmlGrid g(int(state.range(0)), int(state.range(1)));
  int n = 0;
  for (auto _ : state) {
    E_Field_Update_PML_SSE(n++, Field_KernelTable, Update_RangeE, g.MapE());
    benchmark::ClobberMemory();
  }
  Report(state, g);
}

// {cells, layers, threads, in kernels}.
void StepCases(benchmark::internal::Benchmark* b) {
  for (int cells : {100, 200})
    for (int in : {0, 1, 2}) b->Args({cells, 8, 0, in});
  b->ArgNames({"cells", "layers", "threads", "in_kernels"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ReportStep(benchmark::State& state) {
  const double n = double(state.range(0) + 2 * state.range(1) + 2);
  state.counters["MCUPS"] =
      benchmark::Counter(n * n * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["threads"] = omp_get_max_threads();
}

void BM_Step_H(benchmark::State& state) {
  const Team team(state);
  CpmlGrid g(int(state.range(0)), int(state.range(1)), state.range(3) == 2);
  if (state.range(3) == 1) Cpml_FollowKernels(true, false, false);
  int n = 0;
  for (auto _ : state) {
    H_Field_Update_SSE(n, false, Field_KernelTable, Update_RangeH, nullptr);
    H_Field_Update_PML_SSE(n++, false, Field_KernelTable, Update_RangeH, nullptr);
    benchmark::ClobberMemory();
  }
  Cpml_StopFollowingKernels();
  ReportStep(state);
}

void BM_Step_E(benchmark::State& state) {
  const Team team(state);
  CpmlGrid g(int(state.range(0)), int(state.range(1)), state.range(3) == 2);
  Material_CellMap = g.MapE();
  E_Field_CacheMaterialRuns(Material_CellMap, Update_RangeE);
  if (state.range(3) == 1) Cpml_FollowKernels(false, true, false);
  int n = 0;
  for (auto _ : state) {
    E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
    E_Field_Update_PML_SSE(n++, Field_KernelTable, Update_RangeE, Material_CellMap);
    benchmark::ClobberMemory();
  }
  Cpml_StopFollowingKernels();
  E_Field_DropMaterialRuns();
  Material_CellMap = nullptr;
  ReportStep(state);
}

}  // namespace

BENCHMARK(BM_Step_H)->Apply(StepCases);
BENCHMARK(BM_Step_E)->Apply(StepCases);
BENCHMARK(BM_CPML_H_NonMagnetic)->Apply(Cases);
BENCHMARK(BM_CPML_H_Magnetic)->Apply(Cases);
BENCHMARK(BM_CPML_E)->Apply(Cases);

BENCHMARK_MAIN();
