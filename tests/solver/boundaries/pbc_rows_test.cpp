// Periodic field steps: the plane wave's injection and the z faces'
// convolutional-PML corrections done in the P and Q update rows give P, Q,
// their older levels and every psi value of the separate passes bit for bit.
#include <gtest/gtest.h>
#include <omp.h>

#include <QBuffer>
#include <QByteArray>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "boundaries/CPML_Setup.h"
#include "boundaries/PBC_Fields.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "sources/Case_PlaneWave.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"

namespace {

struct RowsCase {
  const char* name;
  bool lossy, magnetic;
  int pmlLow, pmlHigh;  // z layers (a count not a multiple of four leaves a row end)
  int planeE;           // node plane of the injection (-1: none)
  int interiorZ = 13;   // z cells besides the layers (fewer than none: the layers overlap)
};

// A periodic worker grid (x and y periodic, CPML on z) with random fields,
// random material records and random P and Q.
class PbcRowsTest : public ::testing::Test {
 protected:
  void Build(const RowsCase& c) {
    Grid_GhostCells = 1;
    const int cells[3] = {40, 30, c.interiorZ};
    int* counts[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    float** widths[3] = {&Local_CellWidthX, &Local_CellWidthY, &Local_CellWidthZ};
    float** invWidths[3] = {&Local_InvCellWidthX, &Local_InvCellWidthY, &Local_InvCellWidthZ};
    float** invDuals[3] = {&Local_InvDualWidthX, &Local_InvDualWidthY, &Local_InvDualWidthZ};
    float** invKappaE[3] = {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E};
    float** invKappaH[3] = {&Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H};
    float** kappa[6] = {&Pml_ProfileX_E[0], &Pml_ProfileY_E[0], &Pml_ProfileZ_E[0],
                        &Pml_ProfileX_H[0], &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0]};
    for (int a = 0; a < 3; ++a) {
      const int n = cells[a] + (a == 2 ? c.pmlLow + c.pmlHigh : 0) + 2;
      *counts[a] = n;
      for (int s = 0; s < 2; ++s) {
        Face_Kind[2 * a + s] = a == 2 ? CaseRecord::kFaceCpml : CaseRecord::kFacePeriodic;
        Face_PmlCells[2 * a + s] = a == 2 ? (s == 0 ? c.pmlLow : c.pmlHigh) : 0;
      }
      Grid_AxisExtendFlags[a] = 0;
      Grid_AxisOffsets[a] = 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = n - 2;
      for (float** p : {widths[a], invWidths[a], invDuals[a], invKappaE[a], invKappaH[a]})
        ASSERT_EQ(AlignedArray_Allocate1D(p, std::size_t(n) + 3, 64), 1);
      for (int m = 0; m < n + 3; ++m) {
        (*widths[a])[m] = 0.002f;
        (*invWidths[a])[m] = 500.0f;
        (*invDuals[a])[m] = 500.0f;
        (*invKappaE[a])[m] = (*invKappaH[a])[m] = 1.0f;
      }
      float** coefs[2] = {&Update_CoefE[a], &Update_CoefHMagnetic[a]};
      for (float** q : coefs) {
        ASSERT_EQ(AlignedArray_Allocate1D(q, AlignedArray_RowLength(std::size_t(n) + 4), 64), 1);
        for (std::size_t m = 0; m < AlignedArray_RowLength(std::size_t(n) + 4); ++m)
          (*q)[m] = 0.05f + 0.01f * float(m % 7);
      }
    }
    for (int p = 0; p < 6; ++p) {
      ASSERT_EQ(AlignedArray_Allocate1D(kappa[p], AlignedArray_RowLength(std::size_t(*counts[p % 3]) + 1), 64), 1);
      for (int i = 0; i <= *counts[p % 3]; ++i) (*kappa[p])[i] = 1.0f;
    }
    Pml_Variant = 1;
    Pml_KappaMax = 3.0f;
    Pml_AlphaScale = 1.0f;
    Source_FreqLow = 1e9f;
    Case_PBCMode = 1;
    Case_TimeStepUpdate = 3e-12f;
    Case_TimeStep = 3e-12f;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int f = 0; f < 6; ++f) {
      ASSERT_EQ(AlignedArray_Allocate3D(fields[f], std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                                        std::size_t(Local_Nz) + 1, 64),
                1);
      Field_KernelTable[f] = *fields[f];
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const std::size_t fieldSize =
        std::size_t(Local_Nx + 1) * (Local_Ny + 1) * AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
    for (float*** a : Field_KernelTable)
      for (std::size_t n = 0; n < fieldSize; ++n) a[0][0][n] = u(rng);
    // A few records shared by runs of cells of 1 to 6 along k (the rows'
    // blocks of four see both one record and several), a perfect conductor
    // among them.
    eRecords_.assign(5, E_Material_Record{});
    mRecords_.assign(5, M_Material_Record{});
    for (std::size_t r = 0; r < eRecords_.size(); ++r)
      for (int k = 0; k < 3; ++k) {
        E_Material_Record& e = eRecords_[r];
        e.eps_r[k] = 1.0f + 3.0f * std::abs(u(rng));
        e.sigma[k] = r == 4 ? 1e10f : c.lossy ? 0.5f * std::abs(u(rng)) : 0.0f;
        e.ca[k] = 0.9f + 0.1f * u(rng);
        e.cb[k] = 1e11f * u(rng);
        M_Material_Record& m = mRecords_[r];
        m.invMu_r[k] = 0.5f + 0.5f * std::abs(u(rng));
        m.da[k] = 0.9f + 0.1f * u(rng);
        m.db[k] = 1e6f * u(rng);
        m.sigmaStep[k] = 1e-3f * u(rng);
      }
    // Permittivities along z that are powers of two (vacuum among them),
    // whose inverse the Ez recovery multiplies by.
    eRecords_[0].eps_r[2] = 1.0f;
    eRecords_[2].eps_r[2] = 4.0f;
    Case_MagneticFlag = c.magnetic ? 1 : 0;
    Material_AllocateMaps();
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Material_MapRowLength(); ++k)
          Material_CellMap[i][j][k] = &eRecords_[std::size_t((i * 3 + j + k / (1 + (i + j) % 6)) % 5)];
    if (c.magnetic)
      for (int i = 0; i < Local_Nx + 4; ++i)
        for (int j = 0; j < Local_Ny + 4; ++j)
          for (int k = 0; k < Material_MapRowLengthH(); ++k)
            Material_CellMapH[i][j][k] = &mRecords_[std::size_t((i + j * 2 + k / (1 + (i + 2 * j) % 5)) % 4)];
    ASSERT_EQ(CPML_Init(Case_TimeStepUpdate), 1);
    // Oblique incidence from 35 degrees; the injection planes as given.
    Case_PbcAngle = 35.0f;
    Case_PbcPhi = 20.0f;
    PBC_AngleTrig[0] = 0.8191520f;
    PBC_AngleTrig[1] = 0.5735764f;
    PBC_AngleTrig[2] = 0.9396926f;
    PBC_AngleTrig[3] = 0.3420201f;
    ASSERT_TRUE(PBC_Init());
    PBC_SourcePlaneE = PBC_SourcePlaneH = c.planeE >= 0 ? 1 : 0;
    PBC_PlaneWaveLocalBox[4] = PBC_PlaneWaveLocalBox[5] = c.planeE;
    PBC_H0[0] = 0.3f, PBC_H0[1] = -0.7f, PBC_E0[0] = 110.0f, PBC_E0[1] = -40.0f;
    Source_Analytic = 1;
    Source_WaveType = 4;
    const float params[4] = {1e-9f, 0.5f, 0.1f, 0.2f};
    std::memcpy(Source_WaveParams, params, sizeof params);
    for (int n = 0; n < 12; ++n) {
      float*** a = n < 3 ? PBC_AuxE[n] : n < 6 ? PBC_AuxH[n - 3] : n < 9 ? PBC_PrevE[n - 6] : PBC_PrevH[n - 9];
      for (std::size_t v = 0; v < LevelSize(); ++v) a[0][0][v] = u(rng);
    }
  }

  void TearDown() override {
    PBC_FreeMem();
    PBC_SourcePlaneE = PBC_SourcePlaneH = 0;
    PBC_CorrectionsInRows = true;
    PBC_RecoverAhead = true;
    PBC_StreamingStores = -1;
    PBC_DeferLevelEnds = true;
    Source_Analytic = 0;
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
                        &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0], &Update_CoefE[0], &Update_CoefE[1],
                        &Update_CoefE[2], &Update_CoefHMagnetic[0], &Update_CoefHMagnetic[1],
                        &Update_CoefHMagnetic[2]};
    for (float** p : arrays) {
      if (*p) AlignedArray_Free1D(*p);
      *p = nullptr;
    }
    Case_MagneticFlag = 0;
    Case_PBCMode = 0;
  }

  static std::size_t LevelSize() { return std::size_t(Local_Nx + 1) * (Local_Ny + 1) * (Local_Nz + 1); }

  // P, Q and their older levels, then every psi value of both sets.
  static std::vector<float> State() {
    std::vector<float> out;
    for (float*** const* set : {PBC_AuxE, PBC_AuxH, PBC_PrevE, PBC_PrevH})
      for (int c = 0; c < 3; ++c) out.insert(out.end(), set[c][0][0], set[c][0][0] + LevelSize());
    for (int f = 4; f < 6; ++f)
      for (int set = 0; set < 2; ++set)
        for (int slot = 0; slot < 4; ++slot) {
          int dims[3] = {Local_Nx + 1, Local_Ny + 1, Face_PmlCells[f] + 2};
          if (f == 5) dims[2] += Cpml_ZPlusPad(slot % 2);
          float*** a = Cpml_FacePsi[f].psi[set][slot];
          if (!a) continue;
          for (int i = 0; i < dims[0]; ++i)
            for (int j = 0; j < dims[1]; ++j) out.insert(out.end(), a[i][j], a[i][j] + dims[2]);
        }
    return out;
  }

  std::vector<E_Material_Record> eRecords_;
  std::vector<M_Material_Record> mRecords_;
};

TEST_F(PbcRowsTest, InjectionAndLayerCorrectionsInTheRowsMatchTheSeparatePasses) {
  // Plane 12 lies between the layers; plane 3 inside the lower E layer (the
  // corrections then stay a pass of their own, the injection in the rows).
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, 12},   {"lossy", true, false, 6, 5, -1},
                            {"magnetic", false, true, 7, 8, 12},    {"lossy magnetic", true, true, 8, 6, 12},
                            {"plane in a layer", true, true, 8, 8, 3}};
  const int saved = omp_get_max_threads();
  for (const RowsCase& c : cases)
    for (const int threads : {1, 3, 8}) {
      std::vector<float> states[2];
      for (const bool inRows : {false, true}) {
        TearDown();
        Build(c);
        omp_set_num_threads(threads);
        PBC_CorrectionsInRows = inRows;
        // Four steps: both psi sets of the two time levels.
        for (int n = 1; n <= 4; ++n) {
          PBC_Update_Fields(n);
          PBC_Boundary_E(n);
          PBC_Correct_H(n);
        }
        states[inRows] = State();
      }
      ASSERT_EQ(states[0].size(), states[1].size());
      std::size_t differ = 0, first = 0;
      for (std::size_t v = 0; v < states[0].size(); ++v)
        if (std::memcmp(&states[0][v], &states[1][v], sizeof(float)) != 0 && differ++ == 0) first = v;
      EXPECT_EQ(differ, 0u) << c.name << ", " << threads << " threads: first at value " << first;
    }
  omp_set_num_threads(saved);
}

// The z layers' corrections in the rows against their cell formulas: each
// step of the rows must give P, Q and both psi sets as the same update
// without corrections followed by, on every row of the update and every
// cell of a layer, in single precision psi = psi b + difference coef from
// the set of the step's parity, then Ex -= cb psi, Ey += cb psi (product
// and sum in double), Hx += psi, Hy -= psi (times db in double with the
// magnetic map); the z- face's correction before the z+ face's where the
// layers overlap (from psi of random values, so that the two differ).  Layer depths not a multiple of four leave cells past
// the rows' blocks of four; the z+ rows start at several alignments.
TEST_F(PbcRowsTest, LayerCorrectionsInTheRowsAreTheirCellFormulas) {
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, -1},
                            {"lossy, 7 and 5 layers", true, false, 7, 5, -1},
                            {"magnetic, 3 and 6 layers", false, true, 3, 6, -1},
                            {"lossy magnetic, layers overlapping", true, true, 8, 8, -1, -4},
                            {"E layers overlapping by one cell, 5 and 6 layers", false, true, 5, 6, -1, -2},
                            {"two thin layers", false, false, 2, 1, -1, 0}};
  const int saved = omp_get_max_threads();
  constexpr int kSteps = 5;
  // The cells a layer of face s of family f corrects: k from first to last,
  // psi index k - shift.
  struct Layer {
    int first, last, shift;
  };
  const auto layerOf = [](int family, int s) {
    const int* R = family == 0 ? Update_RangeE : Update_RangeH;
    const int P = Face_PmlCells[4 + s];
    return s == 0 ? Layer{R[4], R[4] + P - 1, 0} : Layer{R[5] - P + 1, R[5], R[5] - P};
  };
  for (const RowsCase& c : cases)
    for (const int threads : {1, 4}) {
      std::vector<float> states[2][kSteps];
      for (const bool inRows : {true, false}) {
        TearDown();
        Build(c);
        // Psi of random values (as after a resume), about the size the
        // recursion gives (terms near the fields' size): the two faces' psi
        // then differ where the layers overlap, and so would the orders.
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int f = 4; f < 6; ++f)
          for (int set = 0; set < 2; ++set)
            for (int slot = 0; slot < 4; ++slot) {
              float*** a = Cpml_FacePsi[f].psi[set][slot];
              ASSERT_NE(a, nullptr);
              const int depth = Face_PmlCells[f] + 2 + (f == 5 ? Cpml_ZPlusPad(slot % 2) : 0);
              for (int i = 0; i <= Local_Nx; ++i)
                for (int j = 0; j <= Local_Ny; ++j)
                  for (int k = 0; k < depth; ++k) a[i][j][k] = (slot % 2 == 0 ? 1e-11f : 1e-3f) * u(rng);
            }
        omp_set_num_threads(threads);
        PBC_CorrectionsInRows = inRows;
        for (int n = 1; n <= kSteps; ++n) {
          PBC_Update_Fields(n);
          if (!inRows) {
            // The rows the update did: RangeE and RangeH of the fixture (E
            // 1 .. n - 1 per axis, its own axis one less; H 1 .. n - 2, its
            // own axis one more).
            for (int family = 0; family < 2; ++family)
              for (int comp = 0; comp < 2; ++comp) {
                const int ilast = family == 0 ? Local_Nx - 1 - (comp == 0) : Local_Nx - 2 + (comp == 0);
                const int jlast = family == 0 ? Local_Ny - 1 - (comp == 1) : Local_Ny - 2 + (comp == 1);
                float*** level = family == 0 ? PBC_AuxE[comp] : PBC_AuxH[comp];
                float*** drive = family == 0 ? (comp == 0 ? Field_Hy : Field_Hx) : (comp == 0 ? Field_Ey : Field_Ex);
                const float* b = (family == 0 ? Pml_ProfileZ_E : Pml_ProfileZ_H)[1];
                const float* coef = family == 0 ? Pml_PsiCoefZ_E : c.magnetic ? Pml_PsiCoefMagZ_H : Pml_PsiCoefZ_H;
                for (int s = 0; s < 2; ++s) {
                  float*** psi = Cpml_Psi(4 + s, family, comp, n % 2);
                  ASSERT_NE(psi, nullptr);
                  const Layer l = layerOf(family, s);
                  for (int i = 1; i <= ilast; ++i)
                    for (int j = 1; j <= jlast; ++j)
                      for (int k = l.first; k <= l.last; ++k) {
                        const float* g = drive[i][j];
                        const float diff = family == 0 ? g[k] - g[k - 1] : g[k + 1] - g[k];
                        float& v = psi[i][j][k - l.shift];
                        v = v * b[k] + diff * coef[k];
                        float& f = level[i][j][k];
                        if (family == 0) {
                          const double term = double(Material_CellMap[i][j][k]->cb[comp]) * double(v);
                          f = float(comp == 0 ? double(f) - term : double(f) + term);
                        } else if (c.magnetic) {
                          const double term = double(Material_CellMapH[i][j][k]->db[comp]) * double(v);
                          f = float(comp == 0 ? double(f) + term : double(f) - term);
                        } else {
                          f = comp == 0 ? f + v : f - v;
                        }
                      }
                }
              }
          }
          states[inRows][n - 1] = State();
        }
      }
      for (int n = 0; n < kSteps; ++n) {
        ASSERT_EQ(states[0][n].size(), states[1][n].size());
        std::size_t differ = 0, first = 0;
        for (std::size_t v = 0; v < states[0][n].size(); ++v)
          if (std::memcmp(&states[0][n][v], &states[1][n][v], sizeof(float)) != 0 && differ++ == 0) first = v;
        EXPECT_EQ(differ, 0u) << c.name << ", " << threads << " threads, step " << n + 1 << ": first at value "
                              << first;
      }
    }
  omp_set_num_threads(saved);
}

// The normal recovery step does the tangential values whose inputs it has
// written (Ex and Hx plane by plane, Ey and Hy where one thread did both
// planes they read): with the Hz ghost layers rewritten between the two
// steps, as the exchange does, all six physical fields must come out bit
// for bit as from the two steps done one after the other, on any team.
TEST_F(PbcRowsTest, TangentialValuesRecoveredAheadMatchTheTwoSteps) {
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, 12}, {"magnetic", false, true, 7, 8, 12}};
  const int saved = omp_get_max_threads();
  for (const RowsCase& c : cases)
    for (const int threads : {1, 2, 3, 8, 13}) {
      std::vector<float> fields[2];
      for (const bool ahead : {false, true}) {
        TearDown();
        Build(c);
        omp_set_num_threads(threads);
        PBC_RecoverAhead = ahead;
        const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
        for (int n = 1; n <= 3; ++n) {
          PBC_Update_Fields(n);
          PBC_Boundary_E(n);
          PBC_Correct_H(n);
          PBC_Recover_Normal_Fields();
          // The ghost layers of Hz across x and y take new values.
          std::mt19937 rng(unsigned(100 + n));
          std::uniform_real_distribution<float> u(-1.0f, 1.0f);
          const int gx[2] = {Update_RangeH[0] - 1, Update_RangeH[1] + 1};
          const int gy[2] = {Update_RangeH[2] - 1, Update_RangeH[3] + 1};
          for (int i = 0; i <= Local_Nx; ++i)
            for (int j = 0; j <= Local_Ny; ++j)
              if (i == gx[0] || i == gx[1] || j == gy[0] || j == gy[1])
                for (int k = 0; k <= Local_Nz; ++k) Field_Hz[i][j][k] = u(rng);
          PBC_Recover_Tangential_Fields();
        }
        const std::size_t size = std::size_t(Local_Nx + 1) * (Local_Ny + 1) * row;
        for (float*** a : {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz})
          fields[ahead].insert(fields[ahead].end(), a[0][0], a[0][0] + size);
      }
      ASSERT_EQ(fields[0].size(), fields[1].size());
      std::size_t differ = 0, first = 0;
      for (std::size_t v = 0; v < fields[0].size(); ++v)
        if (std::memcmp(&fields[0][v], &fields[1][v], sizeof(float)) != 0 && differ++ == 0) first = v;
      EXPECT_EQ(differ, 0u) << c.name << ", " << threads << " threads: first at value " << first;
    }
  omp_set_num_threads(saved);
}

// Every recovered value is its cell's formula of the per-cell form (with
// the factor arrays of PBC_Init), whichever of the rows' block forms did it
// (a block of one record or of several, an exact inverse of the
// permittivity, the Ez factor taken from the record, stores past the caches
// from the row's first 16-byte boundary on), and values the recovery keeps
// (perfect conductors, magnetic positions above the bound, cells outside the
// ranges) are unchanged; the z range is cut to rows of a few cells and
// various starts as well.
TEST_F(PbcRowsTest, RecoveredFieldsAreTheirCellFormulas) {
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, 12}, {"magnetic", false, true, 7, 8, 12}};
  const int zRanges[][2] = {{0, 0}, {2, 3}, {3, 3}, {4, 9}, {5, 11}, {1, 2}, {6, 20}};  // {0, 0}: the whole row
  const int saved = omp_get_max_threads();
  for (const RowsCase& c : cases)
    for (const auto& z : zRanges)
      for (const int stream : {0, 1})
        for (const int threads : {1, 3}) {
          TearDown();
          Build(c);
          if (z[1] > 0) {
            Update_RangeE[4] = Update_RangeH[4] = z[0];
            Update_RangeE[5] = z[1];
            Update_RangeH[5] = z[1] - 1;
          }
          omp_set_num_threads(threads);
          PBC_StreamingStores = stream;
          // Positions of one magnetic record keep their Hx and Hy.
          mRecords_[3].sigma_m[0] = mRecords_[3].sigma_m[1] = 1e10f;
          const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
          const std::size_t size = std::size_t(Local_Nx + 1) * (Local_Ny + 1) * row;
          float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
          std::vector<float> old[6];
          for (int f = 0; f < 6; ++f) old[f].assign(fields[f][0][0], fields[f][0][0] + size);
          PBC_Recover_Normal_Fields();
          PBC_Recover_Tangential_Fields();
          const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
          const bool magnetic = Material_CellMapH != nullptr;
          float*** const P[3] = {PBC_AuxE[0], PBC_AuxE[1], PBC_AuxE[2]};
          float*** const Q[3] = {PBC_AuxH[0], PBC_AuxH[1], PBC_AuxH[2]};
          // The value of field f at (i, j, k) inside its range, or false
          // where the recovery keeps it.
          const auto formula = [&](int f, int i, int j, int k, float* out) {
            if (f < 2) {
              const E_Material_Record& r = *Material_CellMap[i][j][k];
              if (!(r.sigma[f] < PBC_PECThreshold)) return false;
              const double s = (f == 0 ? double(sy) : double(sx)) * Solver_InvEps0;
              const float fac = float(s / double(r.eps_r[f]));
              const float t = (Field_Hz[i][j][k] + (f == 0 ? Field_Hz[i][j - 1][k] : Field_Hz[i - 1][j][k])) * fac;
              *out = f == 0 ? P[0][i][j][k] - t : P[1][i][j][k] + t;
            } else if (f == 2) {
              const double eps = Material_CellMap[i][j][k]->eps_r[2];
              const float sumY = Q[1][i][j][k] + Q[1][i - 1][j][k];
              const float sumX = Q[0][i][j][k] + Q[0][i][j - 1][k];
              const double v = double(P[2][i][j][k]) + Solver_InvEps0 * (-double(sumY) * double(sx) / eps +
                                                                          double(sumX) * double(sy) / eps);
              *out = float(double(PBC_NormalCoefE[i][j][k]) * v);
            } else if (f < 5) {
              const int a = f - 3;
              float b = Solver_InvMu0F;
              if (magnetic) {
                const M_Material_Record& r = *Material_CellMapH[i][j][k];
                if (r.sigma_m[a] > PBC_MagneticThreshold) return false;
                b = float(double(r.invMu_r[a]) * Solver_InvMu0);
              }
              const float sum = Field_Ez[i][j][k] + (a == 0 ? Field_Ez[i][j + 1][k] : Field_Ez[i + 1][j][k]);
              const float t = b * (a == 0 ? sy : sx) * sum;
              *out = a == 0 ? t + Q[0][i][j][k] : Q[1][i][j][k] - t;
            } else {
              const float b = magnetic ? float(double(Material_CellMapH[i][j][k]->invMu_r[2]) * Solver_InvMu0) : Solver_InvMu0F;
              *out = (((P[1][i][j][k] + P[1][i + 1][j][k]) * sx - (P[0][i][j][k] + P[0][i][j + 1][k]) * sy) * b +
                      Q[2][i][j][k]) *
                     PBC_NormalCoefH[i][j][k];
            }
            return true;
          };
          std::size_t wrong = 0;
          std::string first;
          for (int f = 0; f < 6; ++f) {
            const int comp = f % 3;
            const int* range = f < 3 ? Update_RangeE : Update_RangeH;
            int lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
              lo[a] = range[2 * a];
              hi[a] = range[2 * a + 1] + (a == comp ? (f < 3 ? -1 : 1) : 0);
            }
            for (int i = 0; i <= Local_Nx; ++i)
              for (int j = 0; j <= Local_Ny; ++j)
                for (int k = 0; k <= Local_Nz; ++k) {
                  const std::size_t v = (std::size_t(i) * (Local_Ny + 1) + j) * row + k;
                  float want = old[f][v];
                  if (i >= lo[0] && i <= hi[0] && j >= lo[1] && j <= hi[1] && k >= lo[2] && k <= hi[2])
                    formula(f, i, j, k, &want);
                  if (std::memcmp(&fields[f][i][j][k], &want, sizeof(float)) != 0 && wrong++ == 0)
                    first = std::string("ExEyEzHxHyHz").substr(std::size_t(2 * f), 2) + " at " + std::to_string(i) +
                            "," + std::to_string(j) + "," + std::to_string(k);
                }
          }
          EXPECT_EQ(wrong, 0u) << c.name << ", z " << z[0] << ".." << z[1] << ", streaming " << stream << ", "
                               << threads << " threads: first " << first;
        }
  omp_set_num_threads(saved);
}

// The update writes one array per component (the two levels trade arrays
// at its start): the older level must still come out as the newest level's
// value before the step wherever the step updates a cell, and both levels
// unchanged wherever it does not (a cell outside the component's update
// range; the older level of an edge of a perfect conductor in the lossless
// P update), as if the newest level had been copied into the older one;
// with the row ends left traded, once they are settled.
TEST_F(PbcRowsTest, OlderLevelsHoldTheLevelBeforeTheStep) {
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, 12}, {"lossy magnetic", true, true, 8, 6, 12}};
  const int saved = omp_get_max_threads();
  for (const RowsCase& c : cases)
    for (const int threads : {1, 3})
      for (const bool defer : {false, true}) {
      TearDown();
      Build(c);
      omp_set_num_threads(threads);
      PBC_DeferLevelEnds = defer;
      std::vector<float> before[12];
      float*** const* sets[4] = {PBC_AuxE, PBC_AuxH, PBC_PrevE, PBC_PrevH};
      for (int n = 0; n < 12; ++n) before[n].assign(sets[n / 3][n % 3][0][0], sets[n / 3][n % 3][0][0] + LevelSize());
      PBC_Update_Fields(1);
      PBC_SettleLevels();
      const int nx = Local_Nx, ny = Local_Ny, nz = Local_Nz;
      std::size_t wrong = 0;
      std::string first;
      for (int family = 0; family < 2; ++family)
        for (int comp = 0; comp < 3; ++comp) {
          const float* newest = (family == 0 ? PBC_AuxE : PBC_AuxH)[comp][0][0];
          const float* older = (family == 0 ? PBC_PrevE : PBC_PrevH)[comp][0][0];
          const std::vector<float>& oldNewest = before[family * 3 + comp];
          const std::vector<float>& oldOlder = before[6 + family * 3 + comp];
          // The fixture's ranges: E 1 .. n - 1 per axis, its own axis one
          // less; H 1 .. n - 2, its own axis one more.
          int lo[3], hi[3];
          const int counts[3] = {nx, ny, nz};
          for (int a = 0; a < 3; ++a) {
            lo[a] = 1;
            hi[a] = family == 0 ? counts[a] - 1 - (a == comp ? 1 : 0) : counts[a] - 2 + (a == comp ? 1 : 0);
          }
          for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j)
              for (int k = 0; k <= nz; ++k) {
                const std::size_t v = (std::size_t(i) * (ny + 1) + j) * (nz + 1) + k;
                const bool inRange = i >= lo[0] && i <= hi[0] && j >= lo[1] && j <= hi[1] && k >= lo[2] && k <= hi[2];
                const bool frozen = family == 0 && !c.lossy && inRange &&
                                    !(Material_CellMap[i][j][k]->sigma[comp] < PBC_PECThreshold);
                const bool updated = inRange && !frozen;
                const float wantOlder = updated ? oldNewest[v] : oldOlder[v];
                bool bad = std::memcmp(&older[v], &wantOlder, sizeof(float)) != 0;
                // (The injection and the layer corrections may still add to a
                // frozen edge's newest level, as they did before.)
                if (!inRange) bad = bad || std::memcmp(&newest[v], &oldNewest[v], sizeof(float)) != 0;
                if (bad && wrong++ == 0)
                  first = std::string(family == 0 ? "P" : "Q") + char('x' + comp) + " at " + std::to_string(i) +
                          "," + std::to_string(j) + "," + std::to_string(k);
              }
        }
      EXPECT_EQ(wrong, 0u) << c.name << ", " << threads << " threads, ends left traded " << defer << ": first "
                           << first;
    }
  omp_set_num_threads(saved);
}

// The row ends left traded between steps against swapped back every step:
// the checkpoint's bytes after an odd count of steps, P, Q, psi and the six
// recovered fields bit for bit the same, also through a checkpoint read back
// mid-run and a step that swaps its ends back (the set of cells left
// traded changing while they are traded).
TEST_F(PbcRowsTest, RowEndsLeftTradedGiveTheValuesAndCheckpointOfTheSwaps) {
  const RowsCase cases[] = {{"lossless", false, false, 8, 8, 12},
                            {"lossy magnetic", true, true, 8, 6, 12},
                            {"plane in a layer", true, false, 7, 8, 3}};
  const int saved = omp_get_max_threads();
  const auto checkpoint = []() {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
      Data_Stream out(&buffer);
      EXPECT_TRUE(PBC_WriteResume(out));
    }
    return buffer.data();
  };
  for (const RowsCase& c : cases)
    for (const int threads : {1, 3}) {
      QByteArray middle[2], end[2];
      std::vector<float> state[2], fields[2];
      for (const bool defer : {false, true}) {
        TearDown();
        Build(c);
        omp_set_num_threads(threads);
        const std::size_t row = AlignedArray_RowLength(std::size_t(Local_Nz) + 1);
        for (int n = 1; n <= 6; ++n) {
          // Step 5 swaps every row end back (the deferred run's set changes).
          PBC_DeferLevelEnds = defer && n != 5;
          PBC_Update_Fields(n);
          PBC_Boundary_E(n);
          PBC_Correct_H(n);
          PBC_Recover_Normal_Fields();
          PBC_Recover_Tangential_Fields();
          if (n == 3) {
            // Written, the arrays scrambled, read back.
            QByteArray bytes = checkpoint();
            middle[defer] = bytes;
            for (float*** const* set : {PBC_AuxE, PBC_AuxH, PBC_PrevE, PBC_PrevH})
              for (int comp = 0; comp < 3; ++comp) std::fill(set[comp][0][0], set[comp][0][0] + LevelSize(), 7.0f);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            Data_Stream in(&buffer);
            ASSERT_TRUE(PBC_ReadResume(in));
          }
        }
        // Left traded after step 6 (or swapped back): the checkpoint settles them.
        const std::vector<float> raw = State();
        end[defer] = checkpoint();
        state[defer] = State();
        const bool changed = std::memcmp(raw.data(), state[defer].data(), raw.size() * sizeof(float)) != 0;
        EXPECT_EQ(changed, defer) << c.name << ": arrays changed by the checkpoint";
        const std::size_t size = std::size_t(Local_Nx + 1) * (Local_Ny + 1) * row;
        for (float*** a : {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz})
          fields[defer].insert(fields[defer].end(), a[0][0], a[0][0] + size);
      }
      const std::string what = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      EXPECT_TRUE(middle[0] == middle[1]) << what << ": checkpoint after step 3";
      EXPECT_TRUE(end[0] == end[1]) << what << ": checkpoint after step 6";
      ASSERT_EQ(state[0].size(), state[1].size());
      EXPECT_EQ(std::memcmp(state[0].data(), state[1].data(), state[0].size() * sizeof(float)), 0) << what;
      ASSERT_EQ(fields[0].size(), fields[1].size());
      EXPECT_EQ(std::memcmp(fields[0].data(), fields[1].data(), fields[0].size() * sizeof(float)), 0) << what;
    }
  omp_set_num_threads(saved);
}

}  // namespace
