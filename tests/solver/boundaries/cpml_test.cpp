// Convolutional PML: profiles and psi memory, the four-wide kernels against
// the scalar kernels, lane masks at the ends of the z rows, the thread
// split, and the parity rule of the scalar kernels.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "boundaries/Boundary_Dispatch.h"
#include "boundaries/CPML_Setup.h"
#include "boundaries/PEC.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "boundaries/PML_Update.h"
#include "boundaries/PML_Update_SSE.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"

namespace {

constexpr double kInvEps0 = 112932879232.0;

struct CpmlSpec {
  std::array<int, 3> cells{6, 7, 9};       // interior cells
  std::array<int, 6> pml{3, 4, 2, 3, 5, 4};
  std::array<int, 6> kinds{4, 4, 4, 4, 4, 4};
  float width = 0.002f;
  float kappaMax = 3.0f;
  float alphaScale = 1.0f;
  float freqLow = 1e9f;
  int pbc = 0;
  // A two-dimensional run collapsed along z: one slab cell, faces of kind
  // 9 on z (cells, pml and kinds of z are then not used).
  bool collapsedZ = false;
  // The same collapsed along y.
  bool collapsedY = false;
};

// A worker grid with every array the PML reads, filled with random fields
// and random material coefficients.
class CpmlTest : public ::testing::Test {
 protected:
  void Build(const CpmlSpec& spec) {
    spec_ = spec;
    Grid_GhostCells = 1;
    int* counts[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    float** widths[3] = {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ};
    float** invWidths[3] = {&Local_InvCellWidthX, &Local_InvCellWidthY, &Local_InvCellWidthZ};
    float** invDuals[3] = {&Local_InvDualWidthX, &Local_InvDualWidthY, &Local_InvDualWidthZ};
    float** invKappaE[3] = {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E};
    float** invKappaH[3] = {&Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H};
    float** kappa[6] = {&Pml_ProfileX_E[0], &Pml_ProfileY_E[0], &Pml_ProfileZ_E[0],
                        &Pml_ProfileX_H[0], &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0]};
    for (int a = 0; a < 3; ++a) {
      const bool flat = (spec.collapsedZ && a == 2) || (spec.collapsedY && a == 1);
      const int n = flat ? 2 : spec.cells[a] + spec.pml[2 * a] + spec.pml[2 * a + 1] + 2;
      *counts[a] = n;
      for (int s = 0; s < 2; ++s) {
        Face_Kind[2 * a + s] = flat ? 9 : spec.kinds[2 * a + s];
        Face_PmlCells[2 * a + s] = !flat && spec.kinds[2 * a + s] == 4 ? spec.pml[2 * a + s] : 0;
      }
      Grid_AxisExtendFlags[a] = flat ? 1 : 0;
      Grid_AxisOffsets[a] = flat ? -1 : 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = flat ? n - 1 : n - 2;
      for (float** p : {widths[a], invWidths[a], invDuals[a], invKappaE[a], invKappaH[a]})
        ASSERT_EQ(AlignedArray_Allocate1D(p, std::size_t(n) + 3, 64), 1);
      for (int m = 0; m < n + 3; ++m) {
        (*widths[a])[m] = spec.width;
        (*invWidths[a])[m] = 1.0f / spec.width;
        (*invDuals[a])[m] = 1.0f / spec.width;
      }
    }
    for (int p = 0; p < 6; ++p) {
      ASSERT_EQ(AlignedArray_Allocate1D(kappa[p], AlignedArray_RowLength(std::size_t(*counts[p % 3]) + 1), 64), 1);
      const int* range = p < 3 ? Update_RangeE : Update_RangeH;
      const int a = p % 3;
      for (int i = range[2 * a]; i <= range[2 * a + 1]; ++i) {
        (*kappa[p])[i] = 1.0f;
        (p < 3 ? *invKappaE[a] : *invKappaH[a])[i] = 1.0f;
      }
    }
    Pml_Variant = 1;
    Pml_KappaMax = spec.kappaMax;
    Pml_AlphaScale = spec.alphaScale;
    Source_FreqLow = spec.freqLow;
    Case_PBCMode = spec.pbc;
    Case_TimeStepUpdate = 3e-12f;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int f = 0; f < 6; ++f) {
      ASSERT_EQ(AlignedArray_Allocate3D(fields[f], std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                                        std::size_t(Local_Nz) + 1, 64),
                1);
      Field_KernelTable[f] = *fields[f];
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float*** a : Field_KernelTable)
      for (std::size_t n = 0; n < Size(); ++n) a[0][0][n] = u(rng);
    // Random material coefficients, one record per cell.
    eRecords_.assign(std::size_t(Local_Nx + 4) * (Local_Ny + 4) * (Local_Nz + 8), E_Material_Record{});
    mRecords_.assign(eRecords_.size(), M_Material_Record{});
    // Of the order of 1/eps0 and 1/mu0, so that the corrections show.
    for (auto& r : eRecords_)
      for (int c = 0; c < 3; ++c) r.cb[c] = 1e11f * u(rng);
    for (auto& r : mRecords_)
      for (int c = 0; c < 3; ++c) r.db[c] = 1e6f * u(rng);
    Case_MagneticFlag = 1;
    Material_AllocateMaps();
    std::size_t next = 0;
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Material_MapRowLength(); ++k) Material_CellMap[i][j][k] = &eRecords_[next++];
    next = 0;
    for (int i = 0; i < Local_Nx + 4; ++i)
      for (int j = 0; j < Local_Ny + 4; ++j)
        for (int k = 0; k < Material_MapRowLengthH(); ++k) Material_CellMapH[i][j][k] = &mRecords_[next++];
    ASSERT_EQ(CPML_Init(Case_TimeStepUpdate), 1);
  }

  void TearDown() override {
    // The maps refer to records of this fixture: empty them first.
    if (Material_CellMap) {
      E_Material_List = {nullptr, nullptr};
      M_Material_List = {nullptr, nullptr};
      Material_FreeMem();
    }
    CPML_FreeMem();
    for (float***& a : Field_KernelTable) {
      if (a) AlignedArray_Free3D(a);
      a = nullptr;
    }
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    float** arrays[] = {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ, &Local_InvCellWidthX,
                        &Local_InvCellWidthY, &Local_InvCellWidthZ, &Local_InvDualWidthX,
                        &Local_InvDualWidthY, &Local_InvDualWidthZ, &Pml_InvKappaX_E, &Pml_InvKappaY_E,
                        &Pml_InvKappaZ_E, &Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H,
                        &Pml_ProfileX_E[0], &Pml_ProfileY_E[0], &Pml_ProfileZ_E[0], &Pml_ProfileX_H[0],
                        &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0]};
    for (float** p : arrays) {
      if (*p) AlignedArray_Free1D(*p);
      *p = nullptr;
    }
    Case_MagneticFlag = 0;
    Case_PBCMode = 0;
  }

  static std::size_t Size() {
    return std::size_t(Local_Nx + 1) * (Local_Ny + 1) * AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
  }
  using Snapshot = std::vector<std::vector<float>>;
  static Snapshot Save() {
    Snapshot s;
    for (float*** a : Field_KernelTable) s.emplace_back(a[0][0], a[0][0] + Size());
    return s;
  }
  static void Restore(const Snapshot& s) {
    for (int f = 0; f < 6; ++f) std::memcpy(Field_KernelTable[f][0][0], s[std::size_t(f)].data(), Size() * 4);
  }

  CpmlSpec spec_;
  std::vector<E_Material_Record> eRecords_;
  std::vector<M_Material_Record> mRecords_;
};

// ---------------------------------------------------------------------------
// Profiles.

TEST_F(CpmlTest, ProfilesFollowTheGradingTable) {
  Build(CpmlSpec{});
  const double dt = Case_TimeStepUpdate;
  const double sigmaMax = 3.75 / (471.2388981 * spec_.width);
  const double alphaMax = 1.0 * 8.854817187e-12 * (1e9 * 3.141592654);
  // x axis, E, low face: first = 1, N = 3; rho = (first + N - i) / N.
  const int N = spec_.pml[0];
  for (int i = 1; i <= N; ++i) {
    const double rho = double(1 + N - i) / N;
    const double w = rho * rho * rho * rho, sigma = w * sigmaMax;
    const float kappa = float(1.0 + 2.0 * w);
    const float b = float(std::exp(-(sigma / kappa + alphaMax * (1 - rho)) * dt * kInvEps0));
    const float c = float(sigma * (double(b) - 1) / (kappa * (sigma + kappa * alphaMax * (1 - rho))));
    EXPECT_FLOAT_EQ(Pml_ProfileX_E[0][i], kappa) << i;
    EXPECT_FLOAT_EQ(Pml_InvKappaX_E[i], 1.0f / kappa) << i;
    EXPECT_FLOAT_EQ(Pml_ProfileX_E[1][i], b) << i;
    EXPECT_FLOAT_EQ(Pml_ProfileX_E[2][i], c) << i;
    EXPECT_FLOAT_EQ(Pml_PsiCoefX_E[i], float(dt / spec_.width * c)) << i;
  }
  // The interface node and the interior are neutral.
  for (int i = N + 1; i <= Update_RangeE[1] - spec_.pml[1]; ++i) {
    EXPECT_EQ(Pml_ProfileX_E[0][i], 1.0f);
    EXPECT_EQ(Pml_ProfileX_E[1][i], 0.0f);
    EXPECT_EQ(Pml_ProfileX_E[2][i], 0.0f);
  }
  // H half-cells of the z+ face: rho = (i + 0.5 - last + N - 1) / N.
  const int last = Update_RangeH[5], Nz = spec_.pml[5];
  for (int i = last - Nz + 1; i <= last; ++i) {
    const double rho = (i + 0.5 - last + Nz - 1) / Nz;
    EXPECT_FLOAT_EQ(Pml_ProfileZ_H[0][i], float(1.0 + 2.0 * rho * rho * rho * rho)) << i;
    EXPECT_FLOAT_EQ(Pml_PsiCoefZ_H[i],
                    float(double(Local_InvCellWidthZ[i]) * 795774.7442 * dt * Pml_ProfileZ_H[2][i]));
    EXPECT_FLOAT_EQ(Pml_PsiCoefMagZ_H[i], float(double(Local_InvCellWidthZ[i]) * dt * Pml_ProfileZ_H[2][i]));
  }
}

TEST_F(CpmlTest, MirrorFacesWithoutStretchOrShift) {
  CpmlSpec spec;
  spec.pml = {4, 4, 3, 3, 2, 2};
  spec.kappaMax = 1.0f;
  spec.alphaScale = 0.0f;
  Build(spec);
  for (int family = 0; family < 2; ++family) {
    float* const* prof[3] = {family ? Pml_ProfileX_H : Pml_ProfileX_E, family ? Pml_ProfileY_H : Pml_ProfileY_E,
                             family ? Pml_ProfileZ_H : Pml_ProfileZ_E};
    const int* range = family ? Update_RangeH : Update_RangeE;
    for (int a = 0; a < 3; ++a) {
      const int first = range[2 * a], last = range[2 * a + 1];
      for (int m = 0; m < spec.pml[2 * a]; ++m) {
        EXPECT_EQ(prof[a][0][first + m], 1.0f);
        EXPECT_EQ(prof[a][1][first + m], prof[a][1][last - m]) << family << a << m;
        EXPECT_EQ(prof[a][2][first + m], prof[a][2][last - m]) << family << a << m;
        // Without alpha: c = (b - 1) / kappa.
        EXPECT_NEAR(prof[a][2][first + m], prof[a][1][first + m] - 1.0f, 1e-6);
      }
    }
  }
}

TEST_F(CpmlTest, PsiArraysShapesAndTwins) {
  CpmlSpec spec;
  spec.pml = {3, 0, 2, 3, 5, 6};
  spec.pbc = 1;
  Build(spec);
  // A kind-4 face with N = 0 has two planes; its profile stays neutral.
  for (int s = 0; s < 2; ++s)
    for (int slot = 0; slot < 4; ++slot) ASSERT_NE(Cpml_FacePsi[1].psi[s][slot], nullptr);
  EXPECT_EQ(Cpml_Psi(0, 0, 0), nullptr);  // the normal component has none
  EXPECT_EQ(Cpml_Psi(0, 0, 2), Cpml_FacePsi[0].psi[0][0]);  // Ez first on x faces
  EXPECT_EQ(Cpml_Psi(0, 1, 1), Cpml_FacePsi[0].psi[0][3]);  // Hy last
  EXPECT_EQ(Cpml_Psi(4, 0, 0, 1), Cpml_FacePsi[4].psi[1][2]);
  EXPECT_EQ(Pml_ProfileX_E[1][Update_RangeE[1]], 0.0f);
  // The checkpoint order: per face its primaries, then its twins.
  const std::vector<float***> order = Cpml_ResumeArrays();
  ASSERT_EQ(order.size(), 6u * 8u);
  EXPECT_EQ(order[0], Cpml_Psi(0, 0, 2, 0));   // x-: Ez, Hz, Ey, Hy
  EXPECT_EQ(order[3], Cpml_Psi(0, 1, 1, 0));
  EXPECT_EQ(order[4], Cpml_Psi(0, 0, 2, 1));   // then the twins of x-
  EXPECT_EQ(order[8], Cpml_Psi(1, 0, 2, 0));   // then x+
  EXPECT_EQ(order[47], Cpml_Psi(5, 1, 0, 1));  // z+ twin Hx last
  // z+ pad: first layer index mod 4.
  EXPECT_EQ(Cpml_ZPlusPad(0), (Update_RangeE[5] - 6 + 1) % 4);
  EXPECT_EQ(Cpml_ZPlusPad(1), (Update_RangeH[5] - 6 + 1) % 4);
}

// ---------------------------------------------------------------------------
// Four-wide kernels against the scalar kernels.

enum class Half { HNonMagnetic, HMagnetic, E };

void RunSSE(Half h, int steps) {
  for (int n = 0; n < steps; ++n) {
    if (h == Half::HNonMagnetic) H_Field_NonMagnetic_Update_PML_SSE(n, Field_KernelTable, Update_RangeH);
    if (h == Half::HMagnetic)
      H_Field_Magnetic_Update_PML_SSE(n, Field_KernelTable, Update_RangeH, Material_CellMapH);
    if (h == Half::E) E_Field_Update_PML_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
  }
}

void RunPlain(Half h, int steps) {
  for (int n = 0; n < steps; ++n) {
    if (h == Half::E) {
      Boundary_ApplyPML_Ex(n, Field_Ex, nullptr);
      Boundary_ApplyPML_Ey(n, Field_Ey, nullptr);
      Boundary_ApplyPML_Ez(n, Field_Ez, nullptr);
    } else {
      Case_MagneticFlag = h == Half::HMagnetic ? 1 : 0;
      Boundary_ApplyPML_Hx(n, Field_Hx, nullptr);
      Boundary_ApplyPML_Hy(n, Field_Hy, nullptr);
      Boundary_ApplyPML_Hz(n, Field_Hz, nullptr);
      Case_MagneticFlag = 1;
    }
  }
}

// Units in the last place between two floats.
int Ulps(float a, float b) {
  int32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  if ((x < 0) != (y < 0)) return a == b ? 0 : 1 << 30;
  return std::abs(x - y);
}

class CpmlAgreementTest : public CpmlTest, public ::testing::WithParamInterface<Half> {};

// All six faces at once for the kernel without material factor (bit for
// bit, five steps, overlapping slabs included); one pair of opposite faces
// at a time for the others, where the scalar kernel rounds one double
// correction and the four-wide kernel a product and a sum.
TEST_P(CpmlAgreementTest, FourWideAndScalarKernelsAgree) {
  const Half h = GetParam();
  const int family = h == Half::E ? 0 : 3;
  const int steps = h == Half::HNonMagnetic ? 5 : 1;
  const std::vector<std::array<int, 6>> layouts =
      h == Half::HNonMagnetic
          ? std::vector<std::array<int, 6>>{{4, 4, 4, 4, 4, 4}}
          : std::vector<std::array<int, 6>>{{4, 4, 7, 7, 7, 7}, {7, 7, 4, 4, 7, 7}, {7, 7, 7, 7, 4, 4}};
  for (const auto& kinds : layouts) {
    TearDown();
    CpmlSpec spec;
    spec.kinds = kinds;
    Build(spec);
    const Snapshot start = Save();
    RunSSE(h, steps);
    const Snapshot sse = Save();
    CPML_ResetMem();
    Restore(start);
    RunPlain(h, steps);
    const Snapshot plain = Save();
    int changed = 0;
    const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
    for (int c = 0; c < 3; ++c) {
      const auto& a = sse[std::size_t(family + c)];
      const auto& b = plain[std::size_t(family + c)];
      const auto& s = start[std::size_t(family + c)];
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j)
          // z = 0 and the row ends past the ranges differ by design.
          for (int k = 1; k <= Local_Nz - 2; ++k) {
            const std::size_t n = (std::size_t(i) * (Local_Ny + 1) + j) * row + k;
            if (b[n] != s[n]) ++changed;
            if (h == Half::HNonMagnetic) {
              ASSERT_EQ(a[n], b[n]) << "component " << c << " at " << i << "," << j << "," << k;
              continue;
            }
            const float scale = std::max({std::fabs(a[n]), std::fabs(s[n]), std::fabs(a[n] - s[n])});
            ASSERT_LE(std::fabs(a[n] - b[n]), 2 * 1.2e-7f * scale)
                << "component " << c << " at " << i << "," << j << "," << k << ": " << a[n] << " vs "
                << b[n] << " (" << Ulps(a[n], b[n]) << " ulps)";
          }
    }
    EXPECT_GT(changed, 200);
    // The other family is only read.
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(sse[std::size_t(3 - family + c)], start[std::size_t(3 - family + c)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CpmlAgreementTest,
                         ::testing::Values(Half::HNonMagnetic, Half::HMagnetic, Half::E));

// A two-dimensional run collapsed along z: the slab's cell (k = 1) carries
// every component, and the four-wide kernels correct it on the x and y
// faces as the scalar kernels do (Hx and Hy included, which the E-along-z
// wave needs).
TEST_F(CpmlTest, CollapsedZFourWideAndScalarKernelsAgree) {
  for (const Half h : {Half::HNonMagnetic, Half::E}) {
    TearDown();
    CpmlSpec spec;
    spec.collapsedZ = true;
    Build(spec);
    const int family = h == Half::E ? 0 : 3;
    const Snapshot start = Save();
    // One E step: the two kernels round a corner cell's two corrections
    // differently (part of the layer lies in an x and a y slab).
    const int steps = h == Half::E ? 1 : 3;
    RunSSE(h, steps);
    const Snapshot sse = Save();
    CPML_ResetMem();
    Restore(start);
    RunPlain(h, steps);
    const Snapshot plain = Save();
    const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
    for (int c = 0; c < 3; ++c) {
      const auto& a = sse[std::size_t(family + c)];
      const auto& b = plain[std::size_t(family + c)];
      const auto& s0 = start[std::size_t(family + c)];
      int changed = 0;
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j) {
          const std::size_t n = (std::size_t(i) * (Local_Ny + 1) + j) * row + 1;
          if (b[n] != s0[n]) ++changed;
          const float scale = std::max({std::fabs(a[n]), std::fabs(s0[n]), std::fabs(a[n] - s0[n])});
          ASSERT_LE(std::fabs(a[n] - b[n]), 4 * 1.2e-7f * scale)
              << (h == Half::E ? "E" : "H") << " component " << c << " at " << i << "," << j << ",1";
        }
      EXPECT_GT(changed, 50) << (h == Half::E ? "E" : "H") << " component " << c << " is corrected at k = 1";
    }
  }
}

// The time loops' entry runs the correction of its loop; the two
// corrections differ on this grid, so a swapped choice shows.
TEST_F(CpmlTest, LoopEntryRunsTheHCorrectionOfItsLoop) {
  Build(CpmlSpec{});
  const Snapshot start = Save();
  Snapshot direct[2];
  for (bool magnetic : {false, true}) {
    CPML_ResetMem();
    Restore(start);
    RunSSE(magnetic ? Half::HMagnetic : Half::HNonMagnetic, 2);
    direct[magnetic] = Save();
    CPML_ResetMem();
    Restore(start);
    for (int n = 0; n < 2; ++n)
      H_Field_Update_PML_SSE(n, magnetic, Field_KernelTable, Update_RangeH, Material_CellMapH);
    EXPECT_EQ(Save(), direct[magnetic]) << (magnetic ? "magnetic" : "non-magnetic");
  }
  EXPECT_NE(direct[0], direct[1]);
}

TEST_F(CpmlTest, EveryThreadCountGivesTheSameLayer) {
  CpmlSpec spec;
  spec.pml = {2, 5, 3, 1, 4, 2};  // N below the thread count on some faces
  Build(spec);
  const Snapshot start = Save();
  const int saved = omp_get_max_threads();
  Snapshot reference;
  for (int threads : {1, 2, 3, 7, 16}) {
    omp_set_num_threads(threads);
    CPML_ResetMem();
    Restore(start);
    RunSSE(Half::HMagnetic, 3);
    RunSSE(Half::E, 3);
    RunSSE(Half::HNonMagnetic, 2);
    const Snapshot s = Save();
    if (reference.empty())
      reference = s;
    else
      for (int f = 0; f < 6; ++f) ASSERT_EQ(s[std::size_t(f)], reference[std::size_t(f)]) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

// The corrections run inside the main kernels' row loops give the fields
// and psi of the separate pass bit for bit: every layout of faces (kind 7
// neighbours between them), several thread counts, both H kernels and the E
// kernel, rows of one material (the E kernel's record of the row) and rows
// of many.  Also a thin z layout (the two z slabs end and start in one
// group of four cells of a row) and two-dimensional runs collapsed along z.
// The same for the z faces of a perfect conductor (kinds 0 and 1), zeroed
// in the E kernel's rows, beside neighbours and PEC faces on x and y; beside
// layers that follow the kernel the faces' pass zeroes them.
TEST_F(CpmlTest, CorrectionsInTheKernelRowsMatchTheSeparatePass) {
  const std::vector<std::array<int, 6>> layouts = {
      {4, 4, 4, 4, 4, 4}, {4, 7, 7, 7, 7, 7}, {7, 7, 7, 4, 7, 7}, {7, 7, 7, 7, 4, 4}, {4, 4, 7, 7, 4, 7},
      {7, 4, 4, 7, 7, 4}, {4, 4, 4, 4, 0, 1}, {0, 1, 0, 0, 1, 0}, {7, 0, 4, 7, 0, 7}, {7, 7, 7, 7, 7, 1}};
  std::vector<CpmlSpec> specs;
  for (const auto& kinds : layouts) {
    specs.emplace_back();
    specs.back().kinds = kinds;
  }
  CpmlSpec thin;
  thin.cells = {6, 7, 1};
  thin.pml = {3, 4, 2, 3, 5, 4};
  specs.push_back(thin);
  thin.kinds = {0, 0, 4, 4, 0, 0};
  specs.push_back(thin);
  for (const std::array<int, 6>& kinds : {std::array<int, 6>{4, 4, 4, 4, 4, 4}, std::array<int, 6>{7, 4, 4, 7, 4, 4}}) {
    CpmlSpec flat;
    flat.collapsedZ = true;
    flat.kinds = kinds;
    specs.push_back(flat);
  }
  // PEC z faces of a run collapsed along y: the kernel's extra row of Ex.
  CpmlSpec flatY;
  flatY.collapsedY = true;
  flatY.kinds = {0, 7, 9, 9, 0, 1};
  specs.push_back(flatY);
  const int saved = omp_get_max_threads();
  for (const CpmlSpec& spec : specs) {
    TearDown();
    Build(spec);
    const std::string what = std::string(spec.collapsedZ ? "collapsed z, " : spec.collapsedY ? "collapsed y, " : "") + "z cells " +
                             std::to_string(Local_Nz) + ", kinds " + std::to_string(spec.kinds[0]) +
                             std::to_string(spec.kinds[1]) + std::to_string(spec.kinds[2]) +
                             std::to_string(spec.kinds[3]) + std::to_string(spec.kinds[4]) +
                             std::to_string(spec.kinds[5]) + ": ";
    // Main-kernel coefficients; the magnetic records keep H (da = 1).
    for (int a = 0; a < 3; ++a) {
      float** coefSlots[3] = {&Update_CoefE[a], &Update_CoefH[a], &Update_CoefHMagnetic[a]};
      const int n = a == 0 ? Local_Nx : a == 1 ? Local_Ny : Local_Nz;
      for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(AlignedArray_Allocate1D(coefSlots[s], AlignedArray_RowLength(std::size_t(n) + 4), 64), 1);
        for (std::size_t m = 0; m < AlignedArray_RowLength(std::size_t(n) + 4); ++m)
          (*coefSlots[s])[m] = 0.05f + 0.01f * float(m % 7);
      }
    }
    for (auto& r : mRecords_)
      for (int c = 0; c < 3; ++c) r.da[c] = 1.0f;
    // Every other row of the E map: one record for the whole row.
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        if ((i + j) % 2 == 0)
          for (int k = 0; k < Material_MapRowLength(); ++k) Material_CellMap[i][j][k] = &eRecords_[std::size_t(i)];
    E_Field_CacheMaterialRuns(Material_CellMap, Update_RangeE);
    const Snapshot start = Save();
    // Every psi value of the primary sets (shapes as allocated).
    auto psiOf = [&]() {
      std::vector<float> out;
      for (int f = 0; f < 6; ++f) {
        if (Face_Kind[f] != 4) continue;
        for (int slot = 0; slot < 4; ++slot) {
          int dims[3] = {Local_Nx + 1, Local_Ny + 1, Local_Nz + 1};
          dims[f / 2] = Face_PmlCells[f] + 2;
          if (f == 5) dims[2] += Cpml_ZPlusPad(slot % 2);
          float*** a = Cpml_FacePsi[f].psi[0][slot];
          for (int i = 0; i < dims[0]; ++i)
            for (int j = 0; j < dims[1]; ++j) out.insert(out.end(), a[i][j], a[i][j] + dims[2]);
        }
      }
      return out;
    };
    for (const bool magnetic : {false, true})
      for (const int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        Snapshot fields[2], firstH[2], firstE[2];
        std::vector<float> psis[2];
        bool pec[6];
        for (int f = 0; f < 6; ++f) pec[f] = Face_Kind[f] == 0 || Face_Kind[f] == 1;
        for (const bool inKernels : {false, true}) {
          CPML_ResetMem();
          Restore(start);
          if (inKernels) {
            Cpml_FollowKernels(true, true, magnetic);
            PEC_FollowKernel(pec, Field_KernelTable, Update_RangeE);
          }
          for (int n = 0; n < 3; ++n) {
            // The kernel alone already leaves the corrected values.
            H_Field_Update_SSE(n, magnetic, Field_KernelTable, Update_RangeH, Material_CellMapH);
            if (n == 0 && inKernels) firstH[1] = Save();
            H_Field_Update_PML_SSE(n, magnetic, Field_KernelTable, Update_RangeH, Material_CellMapH);
            if (n == 0 && !inKernels) firstH[0] = Save();
            E_Field_Update_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
            if (n == 0 && inKernels) firstE[1] = Save();
            E_Field_Update_PML_SSE(n, Field_KernelTable, Update_RangeE, Material_CellMap);
            Boundary_ApplyPEC_E(n, Field_Ex, Field_Ey, Field_Ez);
            if (n == 0 && !inKernels) firstE[0] = Save();
          }
          if (inKernels) {
            Cpml_StopFollowingKernels();
            PEC_StopFollowingKernel();
          }
          fields[inKernels] = Save();
          psis[inKernels] = psiOf();
        }
        EXPECT_EQ(firstH[1], firstH[0]) << what << threads << " threads, magnetic " << magnetic;
        // (PEC faces on x and y, and on z beside layers, are zeroed after
        // the kernel, by the faces' pass.)
        bool pecXY = false, pecZ = false, layers = false;
        for (int f = 0; f < 6; ++f) {
          (f < 4 ? pecXY : pecZ) |= pec[f];
          layers = layers || Face_Kind[f] == 4;
        }
        if (!pecXY && !(pecZ && layers)) {
          EXPECT_EQ(firstE[1], firstE[0]) << what << threads << " threads, magnetic " << magnetic;
        }
        for (int f = 0; f < 6; ++f)
          for (std::size_t q = 0; q < Size(); ++q)
            ASSERT_EQ(fields[1][std::size_t(f)][q], fields[0][std::size_t(f)][q])
                << "at " << q / AlignedArray_RowLength(std::size_t(Local_Nz) + 1) / (Local_Ny + 1) << ","
                << q / AlignedArray_RowLength(std::size_t(Local_Nz) + 1) % (Local_Ny + 1) << ","
                << q % AlignedArray_RowLength(std::size_t(Local_Nz) + 1) << ", "
              << "array " << f << ", " << what << threads << " threads, magnetic " << magnetic;
        ASSERT_EQ(psis[1], psis[0]) << what << threads << " threads, magnetic " << magnetic;
      }
    E_Field_DropMaterialRuns();
    for (int a = 0; a < 3; ++a) {
      float** coefSlots[3] = {&Update_CoefE[a], &Update_CoefH[a], &Update_CoefHMagnetic[a]};
      for (float** q : coefSlots) {
        AlignedArray_Free1D(*q);
        *q = nullptr;
      }
    }
  }
  omp_set_num_threads(saved);
}

// The cells the corrections write: the slabs of the faces of the
// component, with whole rows on the x and y faces.
TEST_F(CpmlTest, CorrectedCellsAreTheSlabs) {
  CpmlSpec spec;
  spec.kinds = {4, 7, 7, 7, 7, 4};
  Build(spec);
  const std::vector<Cpml_CellBox> hz = Cpml_CorrectedCells(5);  // tangential to x only
  ASSERT_EQ(hz.size(), 1u);
  EXPECT_EQ(hz[0].lo[0], Update_RangeH[0]);
  EXPECT_EQ(hz[0].hi[0], Update_RangeH[0] + spec.pml[0] - 1);
  const std::vector<Cpml_CellBox> ex = Cpml_CorrectedCells(0);  // z+ only
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_LE(ex[0].lo[2], Update_RangeE[5] - spec.pml[5] + 1);
  EXPECT_GE(ex[0].hi[2], Update_RangeE[5]);
  EXPECT_GT(ex[0].lo[2], Update_RangeE[5] - spec.pml[5] - 3);
  EXPECT_EQ(Cpml_CorrectedCells(2).size(), 1u);  // Ez: x- only
}

TEST_F(CpmlTest, ZFaceLaneMasks) {
  CpmlSpec spec;
  spec.kinds = {7, 7, 7, 7, 4, 4};
  spec.pml = {0, 0, 0, 0, 6, 5};
  Build(spec);
  const int L = Update_RangeH[4] + 6 - 1;           // last layer index of z-
  const int firstHigh = Update_RangeH[5] - 5 + 1;   // first layer index of z+
  const int last = Update_RangeH[5];
  const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
  // Hx starts at 0 up to the last index and at 1 past it, so that every
  // correction and every cleared lane shows.
  for (int i = 0; i <= Local_Nx; ++i)
    for (int j = 0; j <= Local_Ny; ++j)
      for (int k = 0; k < int(row); ++k) Field_Hx[i][j][k] = k <= last ? 0.0f : 1.0f;
  const Snapshot start = Save();
  RunSSE(Half::HMagnetic, 1);
  auto at = [&](const Snapshot& s, int f, int i, int j, int k) {
    return s[std::size_t(f)][(std::size_t(i) * (Local_Ny + 1) + j) * row + std::size_t(k)];
  };
  for (int i = 1; i < Local_Nx - 1; ++i)
    for (int j = 1; j < Local_Ny - 1; ++j) {
      EXPECT_NE(Field_Hx[i][j][L], at(start, 3, i, j, L));        // L is corrected
      EXPECT_EQ(Field_Hx[i][j][L + 1], at(start, 3, i, j, L + 1));  // the interior is not
      EXPECT_EQ(Field_Hx[i][j][0], at(start, 3, i, j, 0));          // b = c = 0 at z = 0
      EXPECT_EQ(Field_Hx[i][j][firstHigh - 1], at(start, 3, i, j, firstHigh - 1));
      EXPECT_NE(Field_Hx[i][j][firstHigh], at(start, 3, i, j, firstHigh));
      for (int k = last + 1; k < int(row); ++k) EXPECT_EQ(Field_Hx[i][j][k], 0.0f) << k;
    }
}

TEST_F(CpmlTest, NoAbsorbingFaceChangesNothing) {
  CpmlSpec spec;
  spec.kinds = {7, 7, 7, 7, 7, 7};
  Build(spec);
  const Snapshot start = Save();
  RunSSE(Half::HMagnetic, 2);
  RunSSE(Half::HNonMagnetic, 2);
  RunSSE(Half::E, 2);
  RunPlain(Half::E, 2);
  EXPECT_EQ(Save(), start);
}

TEST_F(CpmlTest, ScalarKernelParityAndFaces) {
  CpmlSpec spec;
  spec.pbc = 1;
  Build(spec);
  // Hz's faces are x-, x+, y-, y+: its psi arrays of both sets.
  float*** aux[8];
  for (int n = 0; n < 4; ++n) {
    aux[n] = Cpml_Psi(n, 1, 2, 0);
    aux[4 + n] = Cpml_Psi(n, 1, 2, 1);
  }
  auto total = [](float*** a, int planes) {
    double s = 0;
    for (int p = 0; p < planes; ++p)
      for (int j = 0; j <= Local_Ny; ++j)
        for (int k = 0; k <= Local_Nz; ++k) s += std::fabs(a[p][j][k]);
    return s;
  };
  const int planes = spec.pml[0] + 2;
  Hz_Field_Update_PML_Magnetic(0, 0, Field_Hz, aux);  // even: first set
  EXPECT_GT(total(aux[0], planes), 0.0);
  EXPECT_EQ(total(aux[4], planes), 0.0);
  Hz_Field_Update_PML_Magnetic(1, 0, Field_Hz, aux);  // odd: second set
  EXPECT_GT(total(aux[4], planes), 0.0);
  // Faces that are not Hz's, and face numbers past 5, change nothing.
  const Snapshot before = Save();
  for (int face : {4, 5, 6, 9}) Hz_Field_Update_PML_Magnetic(0, face, Field_Hz, aux);
  EXPECT_EQ(Save(), before);
  // A null psi selects the first set also on odd steps.
  CPML_ResetMem();
  float*** none[8] = {nullptr, nullptr, nullptr, nullptr, aux[4], aux[5], aux[6], aux[7]};
  Hz_Field_Update_PML_Magnetic(1, 0, Field_Hz, none);
  EXPECT_GT(total(aux[0], planes), 0.0);
  EXPECT_EQ(total(aux[4], planes), 0.0);
  // Plane 0 and planes past P + 1 are never written.
  for (int j = 0; j <= Local_Ny; ++j)
    for (int k = 0; k <= Local_Nz; ++k) EXPECT_EQ(aux[0][0][j][k], 0.0f);
}

}  // namespace
