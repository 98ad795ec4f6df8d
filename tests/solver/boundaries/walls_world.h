// A worker's local world for the wall and absorber tests: a uniform grid of
// vacuum cells with the face kinds and layer depths given, its field arrays,
// widths, material maps and update coefficients set as the run set-up would,
// and one time step in the order of the standard non-magnetic loop.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "boundaries/Mur_BC.h"
#include "boundaries/Uniaxial_PML.h"

namespace walls {

constexpr double kEps0 = 8.854817187e-12;
constexpr double kInvMu0 = 795774.7442;
// Speed of light of the update coefficients: 1 / sqrt(mu0 eps0).
inline double KernelLightSpeed() { return std::sqrt(kInvMu0 / kEps0); }

struct World {
  int N[3] = {0, 0, 0};  // Local_Nx, Local_Ny, Local_Nz
  double d = 1e-3;       // cell width (m)
  double dt = 0.0;
  E_Material_Record vacuumE{};
  M_Material_Record vacuumH{};
  std::vector<E_Material_Record*> eSlots;
  std::vector<E_Material_Record**> eRows;
  std::vector<E_Material_Record***> ePlanes;
  std::vector<M_Material_Record*> mSlots;
  std::vector<M_Material_Record**> mRows;
  std::vector<M_Material_Record***> mPlanes;
  std::vector<float*> aligned;  // widths and coefficients
  bool upml = false;

  // cells: interior cells per axis; kinds and layers per face (x-, x+, ...);
  // courant: c dt / d.
  World(const int cells[3], const int kinds[6], const int layers[6], double courant = 0.5,
        double width = 1e-3)
      : d(width) {
    for (int f = 0; f < 6; ++f) {
      Face_Kind[f] = kinds[f];
      Face_PmlCells[f] = kinds[f] == CaseRecord::kFaceUpml ? layers[f] : 0;
    }
    Face_HasSecondPml = 0;
    for (int f = 0; f < 6; ++f)
      if (kinds[f] == CaseRecord::kFaceUpml) Face_HasSecondPml = 1;
    for (int a = 0; a < 3; ++a) {
      N[a] = cells[a] + Face_PmlCells[2 * a] + Face_PmlCells[2 * a + 1] + 2;
      Grid_AxisExtendFlags[a] = 0;
      Grid_AxisOffsets[a] = 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = N[a] - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = N[a] - 2;
    }
    Grid_GhostCells = 1;
    Local_Nx = N[0];
    Local_Ny = N[1];
    Local_Nz = N[2];
    dt = courant * d / KernelLightSpeed();
    Case_TimeStepUpdate = float(dt);
    Case_MagneticFlag = 0;
    Pml_KappaMax = 1.0f;

    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(AlignedArray_Allocate3D(fields[c], std::size_t(N[0]) + 1, std::size_t(N[1]) + 1,
                                        std::size_t(N[2]) + 1, 64),
                1);
      Field_KernelTable[c] = *fields[c];
    }
    float** widths[3] = {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ};
    for (int a = 0; a < 3; ++a) {
      *widths[a] = Aligned(std::size_t(N[a]) + 3, float(d));
      Update_CoefE[a] = Aligned(std::size_t(N[a]) + 1, float(dt / d));
      Update_CoefH[a] = Aligned(std::size_t(N[a]) + 1, float(dt * kInvMu0 / d));
    }
    vacuumE.eps_r[0] = vacuumE.eps_r[1] = vacuumE.eps_r[2] = 1.0f;
    for (int c = 0; c < 3; ++c) {
      vacuumE.cb[c] = float(1.0 / kEps0);
      vacuumE.ca[c] = 1.0f;
      vacuumH.mu_r[c] = 1.0f;
    }
    BuildMaps();
  }

  ~World() {
    if (upml) UPML_FreeMem();
    MUR_FreeMem();
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      AlignedArray_Free3D(*fields[c]);
      *fields[c] = nullptr;
      Field_KernelTable[c] = nullptr;
    }
    for (float* a : aligned) AlignedArray_Free1D(a);
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = nullptr;
    for (int a = 0; a < 3; ++a) Update_CoefE[a] = Update_CoefH[a] = nullptr;
    Material_CellMap = nullptr;
    Material_CellMapH = nullptr;
    Case_MagneticFlag = 0;
    for (int f = 0; f < 6; ++f) Face_Kind[f] = Face_PmlCells[f] = 0;
    Face_HasSecondPml = 0;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  float* Aligned(std::size_t n, float value) {
    float* a = nullptr;
    EXPECT_EQ(AlignedArray_Allocate1D(&a, n, 64), 1);
    for (std::size_t i = 0; i < n; ++i) a[i] = value;
    aligned.push_back(a);
    return a;
  }

  // Cell maps as the receiver makes them: [N + 3][N + 3][rows padded to 4].
  void BuildMaps() {
    const std::size_t P = std::size_t(N[0]) + 3, R = std::size_t(N[1]) + 3;
    const std::size_t L = AlignedArray_RowLength(std::size_t(N[2]) + 3);
    eSlots.assign(P * R * L, &vacuumE);
    mSlots.assign(P * R * L, &vacuumH);
    eRows.resize(P * R);
    mRows.resize(P * R);
    ePlanes.resize(P);
    mPlanes.resize(P);
    for (std::size_t p = 0; p < P; ++p) {
      for (std::size_t r = 0; r < R; ++r) {
        eRows[p * R + r] = &eSlots[(p * R + r) * L];
        mRows[p * R + r] = &mSlots[(p * R + r) * L];
      }
      ePlanes[p] = &eRows[p * R];
      mPlanes[p] = &mRows[p * R];
    }
    Material_CellMap = ePlanes.data();
  }
  void EnableMagneticMap() {
    Material_CellMapH = mPlanes.data();
    Case_MagneticFlag = 1;
  }

  void InitBoundaries() {
    Boundary_InitMur();
    upml = true;
    UPML_Init(double(Case_TimeStepUpdate));
  }

  // One step of the non-magnetic loop's boundary and kernel order, through
  // the loop's entries.
  void Step(int n) {
    UPML_StoreH(n);
    H_Field_Update_SSE(n, false, Field_KernelTable, Update_RangeH, Material_CellMapH);
    UPML_CorrectH(n, false);
    Boundary_ApplyPMC_H(n, Field_Hx, Field_Hy, Field_Hz);
    UPML_StoreE(n);
    E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
    UPML_CorrectE(n);
    Boundary_ApplyMur_E(n, Field_Ex, Field_Ey, Field_Ez);
    Boundary_ApplyPEC_E(n, Field_Ex, Field_Ey, Field_Ez);
  }

  static float*** Field(int c) { return Field_KernelTable[c]; }
};

// Element [i][j][k] of a field, with (i, j, k) given as an index triple.
inline float& At(float*** f, const int* x) { return f[x[0]][x[1]][x[2]]; }

}  // namespace walls
