// Dispersive edge updates per second: the store before the E update and
// the pole update after it (DM_EField_Store + DM_EField_Update) over a
// worker-sized cube whose every edge is dispersive, for the four kernel
// variants (real or complex poles, one pole or a loop over three).  The
// counter "Mcells/s" counts cells (three edges each) per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/Memory_Alloc.h"
#include "frame/Grid.h"
#include "materials/Dispersive.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"

namespace {

// Builds one shared material record with a pole model, points every cell of the global material
// map at it, and lets the dispersive module set itself up from that state. The timed loop then
// runs only the store and update pair, which keeps its state from one iteration to the next. The
// record, model, pole values and map all live inside the grid object while globals and raw
// pointers refer to them, so the object must stay in place until its destructor has released the
// module.
class DispersiveGrid {
 public:
  DispersiveGrid(int cells, int poles, bool complexPoles) {
    n_ = cells + 2;
    Local_Nx = Local_Ny = Local_Nz = n_;
    for (int a = 0; a < 3; ++a) {
      Grid_AxisExtendFlags[a] = 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n_ - 1;
    }
    // For 64 cells n_ is 66, the E range runs from 1 to 65 and the field arrays have 67 entries
    // per axis.
    const std::size_t m = std::size_t(n_) + 1;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float**** fields[3] = {&Field_Ex, &Field_Ey, &Field_Ez};
    for (float**** f : fields) {
      if (!AlignedArray_Allocate3D(f, m, m, m, 64)) std::abort();
      float* d = (*f)[0][0];
      // The count uses the padded row length, so the padding floats are initialised as well.
      const std::size_t count = m * m * AlignedArray_RowLength(m);
      for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * u(rng);
    }
    for (int c = 0; c < 3; ++c) {
      model_.poleCount[c] = poles;
      float** dst[6] = {&model_.newRe[c], &model_.newIm[c], &model_.oldRe[c],
                        &model_.oldIm[c], &model_.factorRe[c], &model_.factorIm[c]};
      for (int v = 0; v < 6; ++v) {
        // Growing store_ moves the inner vectors but not their heap buffers, so pointers already
        // placed in the model stay valid. The four state arrays get 0.01 to 0.04 and the factors
        // 0.9 and 0.05, alike for real and complex runs; only DM_RealPolesOnly tells them apart.
        store_.emplace_back(std::size_t(poles));
        for (int p = 0; p < poles; ++p)
          store_.back()[std::size_t(p)] = v >= 4 ? (v == 4 ? 0.9f : 0.05f) : 0.01f * float(v + 1);
        *dst[v] = store_.back().data();
      }
    }
    for (int c = 0; c < 3; ++c) {
      record_.eps_r[c] = 3.0f;
      record_.cb[c] = 1e10f;
      record_.dispersiveWeight[c] = 1.0f;
    }
    record_.valid = 7;
    record_.dispersiveModel = &model_;
    const std::size_t planes = m + 2, rows = m + 2, row = AlignedArray_RowLength(m + 2);
    slots_.assign(planes * rows * row, &record_);
    // Both tables get their final size before any address is taken, since a later resize could
    // leave the map pointing at freed memory.
    rows_.resize(planes * rows);
    planes_.resize(planes);
    for (std::size_t p = 0; p < planes; ++p) {
      for (std::size_t r = 0; r < rows; ++r) rows_[p * rows + r] = &slots_[(p * rows + r) * row];
      planes_[p] = &rows_[p * rows];
    }
    Material_CellMap = planes_.data();
    DM_RealPolesOnly = complexPoles ? 0 : 1;
    Case_DispersiveE = 1;
    Dispersive_Init();
  }
  ~DispersiveGrid() {
    // The module is released while the model and map still exist; the member vectors are destroyed
    // only after this body ends.
    DM_FreeMem();
    Case_DispersiveE = 0;
    Material_CellMap = nullptr;
    float**** fields[3] = {&Field_Ex, &Field_Ey, &Field_Ez};
    for (float**** f : fields) {
      AlignedArray_Free3D(*f);
      *f = nullptr;
    }
  }
  // Takes the count of one component, so that a cell with three edges is counted once.
  double Cells() const { return double(DM_CountE[0]); }

 private:
  int n_ = 0;
  Dispersive_Model model_{};
  std::vector<std::vector<float>> store_;
  E_Material_Record record_{};
  std::vector<E_Material_Record*> slots_;
  std::vector<E_Material_Record**> rows_;
  std::vector<E_Material_Record***> planes_;
};

void BM_DispersiveStep(benchmark::State& state) {
  const int cells = int(state.range(0)), poles = int(state.range(1));
  const bool complexPoles = state.range(2) != 0;
  DispersiveGrid grid(cells, poles, complexPoles);
  for (auto _ : state) {
    DM_EField_Store();
    DM_EField_Update();
    benchmark::ClobberMemory();
  }
  state.counters["Mcells/s"] =
      benchmark::Counter(grid.Cells() * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(complexPoles ? "complex" : "real") + (poles == 1 ? " single" : " loop"));
}

BENCHMARK(BM_DispersiveStep)
    ->Args({64, 1, 0})
    ->Args({64, 3, 0})
    ->Args({64, 1, 1})
    ->Args({64, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
