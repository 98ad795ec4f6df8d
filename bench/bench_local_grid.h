// A worker-sized local grid for the benchmarks of the main grid's kernels:
// fields, coefficients and an E/H material map whose cells refer to a
// handful of shared records, as in a real case.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/Memory_Alloc.h"
#include "bench_material_map.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "update/Field_Update.h"

// A cube of n local cells per axis, ghosts included, with no extended axis:
// the sizes and the kernels' update ranges.
inline void BenchGrid_SetCube(int n) {
  Local_Nx = Local_Ny = Local_Nz = n;
  for (int a = 0; a < 3; ++a) {
    Grid_AxisExtendFlags[a] = 0;
    Grid_AxisOffsets[a] = 0;
    Update_RangeE[2 * a] = 1;
    Update_RangeE[2 * a + 1] = n - 1;
    Update_RangeH[2 * a] = 1;
    Update_RangeH[2 * a + 1] = n - 2;
  }
}

class LocalGrid {
 public:
  explicit LocalGrid(int cells) : n_(cells + 2) {
    BenchGrid_SetCube(n_);
    const std::size_t m = std::size_t(n_) + 1;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int c = 0; c < 6; ++c) {
      if (!AlignedArray_Allocate3D(&f_[c], m, m, m, 64)) std::abort();
      float* d = f_[c][0][0];
      const std::size_t count = m * m * AlignedArray_RowLength(m);
      for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * u(rng);
    }
    for (int a = 0; a < 3; ++a) {
      for (float** set : {Update_CoefE, Update_CoefH, Update_CoefHMagnetic}) {
        if (!AlignedArray_Allocate1D(&set[a], m, 64)) std::abort();
        for (std::size_t q = 0; q < m; ++q) set[a][q] = 0.25f;
      }
    }
    eRec_.resize(4);
    hRec_.resize(4);
    for (std::size_t r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) {
        eRec_[r].ca[c] = 1.0f - 0.01f * float(r);
        eRec_[r].cb[c] = 0.5f;
        hRec_[r].da[c] = 1.0f;
        hRec_[r].db[c] = 0.4f + 0.01f * float(r);
      }
    const std::size_t planes = m + 2, rows = m + 2, row = AlignedArray_RowLength(m + 2);
    mapE_.build(planes, rows, row, nullptr);
    mapH_.build(planes, rows, row, nullptr);
    std::vector<E_Material_Record*>& eSlots = mapE_.cellRecords();
    std::vector<M_Material_Record*>& hSlots = mapH_.cellRecords();
    for (std::size_t q = 0; q < eSlots.size(); ++q) {
      eSlots[q] = &eRec_[(q / 97) % 4];
      hSlots[q] = &hRec_[(q / 89) % 4];
    }
  }
  ~LocalGrid() {
    for (float*** a : f_) AlignedArray_Free3D(a);
    for (int a = 0; a < 3; ++a)
      for (float** set : {Update_CoefE, Update_CoefH, Update_CoefHMagnetic}) {
        AlignedArray_Free1D(set[a]);
        set[a] = nullptr;
      }
  }
  LocalGrid(const LocalGrid&) = delete;
  LocalGrid& operator=(const LocalGrid&) = delete;

  float*** const* Table() const { return f_; }
  E_Material_Record**** EMap() { return mapE_.table(); }
  M_Material_Record**** HMap() { return mapH_.table(); }
  // Cells touched by one kernel call.
  double Cells() const { return double(n_ - 1) * double(n_ - 1) * double(n_ - 1); }

 private:
  int n_;
  float*** f_[6] = {};
  std::vector<E_Material_Record> eRec_;
  std::vector<M_Material_Record> hRec_;
  Bench_MaterialMap<E_Material_Record> mapE_;
  Bench_MaterialMap<M_Material_Record> mapH_;
};
