// A small worker grid for the material tests: sets the local sizes, widths,
// update ranges and face settings directly, allocates the material maps and
// the construction arrays, and releases everything afterwards.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Solver_Options.h"

struct MaterialGridSpec {
  std::array<int, 3> cells{4, 4, 4};      // interior cells per axis
  std::array<int, 6> pml{0, 0, 0, 0, 0, 0};
  int flatAxis = 3;                        // 3: three-dimensional
  bool magnetic = false;
  float width = 1.0f;                      // uniform cell width
};

class MaterialGridTest : public ::testing::Test {
 protected:
  void Build(const MaterialGridSpec& spec) {
    Options_ResetDefaults();
    spec_ = spec;
    Grid_GhostCells = 1;
    int* counts[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    for (int a = 0; a < 3; ++a) {
      const int n = spec.cells[a] + spec.pml[2 * a] + spec.pml[2 * a + 1] + 2;
      *counts[a] = n;
      Face_PmlCells[2 * a] = spec.pml[2 * a];
      Face_PmlCells[2 * a + 1] = spec.pml[2 * a + 1];
      Grid_AxisExtendFlags[a] = a == spec.flatAxis ? 1 : 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = a == spec.flatAxis ? n - 1 : n - 2;
      width_[a].assign(std::size_t(n) + 4, spec.width);
      dual_[a].assign(std::size_t(n) + 4, spec.width);
    }
    Local_CellWidthX = width_[0].data();
    Local_CellWidthY = width_[1].data();
    Local_CellWidthZ = width_[2].data();
    Local_DualWidthX = dual_[0].data();
    Local_DualWidthY = dual_[1].data();
    Local_DualWidthZ = dual_[2].data();
    Case_FlatAxis = spec.flatAxis;
    Case_MagneticFlag = spec.magnetic ? 1 : 0;
    Case_PBCMode = 0;
    Case_PlaneWave = 0;
    Case_TimeStepUpdate = 1e-12f;
    Material_AllocateMaps();
    Allocate_Temp_Material_Memory();
  }

  void TearDown() override {
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = nullptr;
    Local_DualWidthX = Local_DualWidthY = Local_DualWidthZ = nullptr;
    Options_ResetDefaults();
  }

  // Locates and stores, as every caller does.
  E_Material_Record* Set(int i, int j, int k, int c, float eps, float sigma, unsigned char exact = 0,
                         float density = -1.0f, float weight = 0.0f,
                         Dispersive_Model* model = nullptr) {
    E_Material_Record* r =
        E_Material_Common_Locate(i, j, k, c, eps, sigma, exact, density, weight, model);
    Material_CellMap[i][j][k] = r;
    return r;
  }
  M_Material_Record* SetH(int i, int j, int k, int c, float mu, float sigma) {
    M_Material_Record* r = M_Material_Common_Locate(i, j, k, c, mu, sigma);
    Material_CellMapH[i][j][k] = r;
    return r;
  }

  static int ListLength() {
    int n = 0;
    for (E_Material_Record* r = E_Material_List.head; r; r = r->next) ++n;
    return n;
  }

  // Every slot of the local grid refers to a record of the list with all
  // three components; padding slots to the padding record; every record's
  // use count equals the number of slots that refer to it.
  static void ExpectCompleteMap() {
    std::set<const E_Material_Record*> listed;
    for (E_Material_Record* r = E_Material_List.head; r; r = r->next) listed.insert(r);
    ASSERT_EQ(int(listed.size()), E_Material_RecordCount);
    std::map<const E_Material_Record*, int> refs;
    const int row = Material_MapRowLength();
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < row; ++k) {
          const E_Material_Record* r = Material_CellMap[i][j][k];
          if (k >= Local_Nz + 3) {
            ASSERT_EQ(r, &Material_PaddingRecordE) << i << "," << j << "," << k;
            continue;
          }
          ASSERT_NE(r, nullptr) << "empty slot " << i << "," << j << "," << k;
          ASSERT_TRUE(listed.count(r)) << "slot refers to a released record " << i << "," << j
                                       << "," << k;
          ASSERT_EQ(r->valid, 7) << i << "," << j << "," << k;
          ++refs[r];
        }
    for (E_Material_Record* r = E_Material_List.head; r; r = r->next)
      EXPECT_EQ(r->useCount, refs[r]) << "use count of record eps " << r->eps_r[0];
  }

  MaterialGridSpec spec_;
  std::array<std::vector<float>, 3> width_, dual_;
};
