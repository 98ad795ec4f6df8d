// Layer-cell updates per second of the uniaxial PML (save and correction of
// one half step over every kind-8 face) and face-position updates per
// second of the Mur and PEC faces.
//
// The grid is a worker-sized cube with layers of 8 and 16 cells on all six
// faces; the uniaxial PML runs on the calling thread, as in the time loops.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "boundaries/Mur_BC.h"
#include "boundaries/Uniaxial_PML.h"
#include "bench_local_grid.h"

namespace {

class LayerGrid {
 public:
  LayerGrid(int cells, int layers, int kind) {
    for (int f = 0; f < 6; ++f) {
      Face_Kind[f] = kind;
      Face_PmlCells[f] = kind == 8 ? layers : 0;
    }
    n_ = cells + 2 * Face_PmlCells[0] + 2;
    BenchGrid_SetCube(n_);
    Case_TimeStepUpdate = 1e-12f;
    Pml_KappaMax = 2.0f;
    const std::size_t m = std::size_t(n_) + 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      if (!AlignedArray_Allocate3D(fields[c], m, m, m, 64)) std::abort();
      float* d = (*fields[c])[0][0];
      const std::size_t count = m * m * AlignedArray_RowLength(m);
      for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * u(rng);
    }
    float** widths[3] = {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ};
    for (float** w : widths) {
      if (!AlignedArray_Allocate1D(w, m + 2, 64)) std::abort();
      for (std::size_t q = 0; q < m + 2; ++q) (*w)[q] = 1e-3f;
    }
    vacuum_.eps_r[0] = vacuum_.eps_r[1] = vacuum_.eps_r[2] = 1.0f;
    const std::size_t planes = m + 2, rows = m + 2, row = AlignedArray_RowLength(m + 2);
    slots_.assign(planes * rows * row, &vacuum_);
    rows_.resize(planes * rows);
    planes_.resize(planes);
    for (std::size_t p = 0; p < planes; ++p) {
      for (std::size_t r = 0; r < rows; ++r) rows_[p * rows + r] = &slots_[(p * rows + r) * row];
      planes_[p] = &rows_[p * rows];
    }
    Material_CellMap = planes_.data();
    Case_MagneticFlag = 0;
    if (kind == 8) UPML_Init(double(Case_TimeStepUpdate));
    if (kind == 5) Boundary_InitMur();
  }
  ~LayerGrid() {
    UPML_FreeMem();
    MUR_FreeMem();
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (float**** f : fields) {
      AlignedArray_Free3D(*f);
      *f = nullptr;
    }
    for (float** w : {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ}) {
      AlignedArray_Free1D(*w);
      *w = nullptr;
    }
    Material_CellMap = nullptr;
  }
  // Samples of the layer region of one component (all six faces).
  double LayerSamples() const {
    const double all = double(n_ - 2) * (n_ - 2) * (n_ - 2);
    const double inner = double(n_ - 2 - 2 * Face_PmlCells[0]);
    return all - inner * inner * inner;
  }
  int n() const { return n_; }

 private:
  int n_ = 0;
  E_Material_Record vacuum_{};
  std::vector<E_Material_Record*> slots_;
  std::vector<E_Material_Record**> rows_;
  std::vector<E_Material_Record***> planes_;
};

void BM_UPML_HalfStepE(benchmark::State& state) {
  LayerGrid g(int(state.range(0)), int(state.range(1)), 8);
  int n = 0;
  for (auto _ : state) {
    UPML_Save_E(n);
    UPML_Update_E(n);
    ++n;
    benchmark::ClobberMemory();
  }
  state.counters["Mcells/s"] = benchmark::Counter(3.0 * g.LayerSamples() * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_UPML_HalfStepH(benchmark::State& state) {
  LayerGrid g(int(state.range(0)), int(state.range(1)), 8);
  int n = 0;
  for (auto _ : state) {
    UPML_Save_H(n);
    UPML_Update_H_NonMagnetic(n);
    ++n;
    benchmark::ClobberMemory();
  }
  state.counters["Mcells/s"] = benchmark::Counter(3.0 * g.LayerSamples() * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_Mur_AllFaces(benchmark::State& state) {
  LayerGrid g(int(state.range(0)), 0, 5);
  int n = 0;
  for (auto _ : state) {
    Boundary_ApplyMur_Ex(n, Field_Ex, nullptr, 1.0, 1.0, 1.0);
    Boundary_ApplyMur_Ey(n, Field_Ey, nullptr, 1.0, 1.0, 1.0);
    Boundary_ApplyMur_Ez(n, Field_Ez, nullptr, 1.0, 1.0, 1.0);
    ++n;
    benchmark::ClobberMemory();
  }
  const double face = double(g.n() - 1) * (g.n() - 1);
  state.counters["Mpos/s"] = benchmark::Counter(12.0 * face * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_PEC_AllFaces(benchmark::State& state) {
  LayerGrid g(int(state.range(0)), 0, 0);
  int n = 0;
  for (auto _ : state) {
    Boundary_ApplyPEC_Ex(n, Field_Ex);
    Boundary_ApplyPEC_Ey(n, Field_Ey);
    Boundary_ApplyPEC_Ez(n, Field_Ez);
    ++n;
    benchmark::ClobberMemory();
  }
  const double face = double(g.n() - 1) * (g.n() - 1);
  state.counters["Mpos/s"] = benchmark::Counter(12.0 * face * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_UPML_HalfStepE)->Args({100, 8})->Args({100, 16})->Args({200, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UPML_HalfStepH)->Args({100, 8})->Args({100, 16})->Args({200, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mur_AllFaces)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PEC_AllFaces)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
