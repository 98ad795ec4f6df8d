// The plane wave's incidence, its incident table and the tables of the
// total-field/scattered-field sheet on one worker's grid, and the per-step
// correction of a flat sheet.
#include "sources/Planewave_Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Waveform.h"
#include "update/Field_Arrays.h"

namespace {

constexpr float kWidth = 1e-3f;
constexpr float kDt = 1.9e-12f;
constexpr int S = PlaneWave_Subdivisions;

// One worker holding the whole grid of n cells per axis, uniform cells,
// with the given absorbing-layer depths per face.
class PlaneWaveGrid : public ::testing::Test {
 protected:
  void SetUpGrid(const int cells[3], const int layers[6]) {
    Options_ResetDefaults();
    Mpi_WorkerIndex = 0;
    Grid_GhostCells = 1;
    Case_Is2D = 0;
    Case_FlatAxis = 3;
    Case_MagneticFlag = 0;
    Case_PlaneWave = 1;
    Case_PlaneWaveWindow = 0;
    Case_TimeStep = Case_TimeStepUpdate = kDt;
    Case_TimeStepUpdateInv = 1.0f / kDt;
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = cells[a];
    Case_SubdomainTable = {{0, cells[0], 0, cells[1], 0, cells[2]}};
    for (int f = 0; f < 6; ++f) Face_PmlCellsGlobal[f] = Face_PmlCells[f] = layers[f];
    int* local[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    for (int a = 0; a < 3; ++a) {
      *local[a] = cells[a] + layers[2 * a] + layers[2 * a + 1] + 2;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = *local[a] - 1;
      Grid_AxisExtendFlags[a] = 0;
    }
    Grid_AllocateMem();
    for (int a = 0; a < 3; ++a) {
      Grid_AxisArrays g = Grid_GlobalAxis(a);
      std::vector<float> w(std::size_t(cells[a]), kWidth);
      Grid_BuildGlobalAxis(w.data(), cells[a], *g.width, *g.invWidth, *g.node, *g.centre, *g.dual,
                           *g.invDual);
      Grid_AxisArrays l = Grid_LocalAxis(a);
      for (int i = 0; i < *local[a] + 3; ++i) {
        (*l.width)[i] = (*l.dual)[i] = kWidth;
        (*l.invWidth)[i] = (*l.invDual)[i] = 1.0f / kWidth;
        (*l.node)[i] = float(i) * kWidth;
        (*l.centre)[i] = (float(i) + 0.5f) * kWidth;
      }
    }
    Grid_BuildLocalToGlobalTables();
    // A sampled pulse.
    wave_.assign(40, 0.0f);
    for (std::size_t n = 0; n < wave_.size(); ++n)
      wave_[n] = std::exp(-std::pow((float(n) - 15.0f) / 5.0f, 2.0f));
    Source_Analytic = 0;
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
  }

  // A plane wave on the box (x0, x1, y0, y1, z0, z1) with every face the
  // receiver would apply, arriving from (theta, phi).
  void SetWave(const int box[6], std::vector<float> thetas, float phi = 0.0f) {
    std::copy(box, box + 6, PlaneWave_Box);
    PlaneWave_ThetaList = thetas;
    PlaneWave_PhiList.assign(thetas.size(), phi);
    PlaneWave_AngleCount = int(thetas.size());
    PlaneWave_Polarisation[0] = 0.0f;
    PlaneWave_Polarisation[1] = 1.0f;
    PlaneWave_Delay = 0.0f;
    const SubdomainRow& r = Case_SubdomainTable[0];
    const int row[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
    int lo[3], hi[3];
    PlaneWave_ClipFaces(PlaneWave_Box, row, Case_CellCount, lo, hi, PlaneWave_FaceActive);
  }

  void TearDown() override {
    PlaneWave_FreeMem();
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
    Grid_FreeMem();
    Case_PlaneWave = 0;
  }

  std::vector<float> wave_;
};

TEST(PlaneWaveIncidence, FieldVectorsOfTheWorkedAngles) {
  struct Row {
    float phi, theta, ePhi, eTheta;
    float e0[3], h0[3];
  };
  const Row rows[] = {
      {0.0f, 0.0f, 0.0f, 1.0f, {1.0f, 0.0f, 0.0f}, {0.0f, -0.002654397f, 0.0f}},
      {0.0f, 90.0f, 1.0f, 0.0f, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -0.002654397f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "theta " << r.theta);
    PlaneWave_PhiList = {7.0f, r.phi};
    PlaneWave_ThetaList = {7.0f, r.theta};
    PlaneWave_AngleCount = 2;
    PlaneWave_Polarisation[0] = r.ePhi;
    PlaneWave_Polarisation[1] = r.eTheta;
    PlaneWave_SetIncidence(1);
    EXPECT_EQ(PlaneWave_Angles[0], r.phi);
    EXPECT_EQ(PlaneWave_Angles[1], r.theta);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(PlaneWave_E0[a], r.e0[a], 1e-7) << a;
      EXPECT_NEAR(PlaneWave_H0[a], r.h0[a], 1e-9) << a;
    }
  }
}

TEST(PlaneWaveIncidence, PointLineDistance) {
  EXPECT_FLOAT_EQ(PointLineDistance(3.0f, 4.0f, 7.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f), 5.0f);
  EXPECT_FLOAT_EQ(PointLineDistance(1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.6f, 0.8f, 0.0f),
                  std::sqrt(1.0f + 0.04f));
  EXPECT_EQ(PointLineDistance(2.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f), std::sqrt(2.0f));
}

TEST_F(PlaneWaveGrid, IncidentTableEntries) {
  const int cells[3] = {4, 4, 4}, layers[6] = {0, 0, 0, 0, 0, 0};
  SetUpGrid(cells, layers);
  PlaneWave_BuildIncidentTable();
  const float* first = PlaneWave_IncidentTable;
  ASSERT_NE(first, nullptr);
  const int T = Case_WaveformCount;
  const int count = (T + 2) * S;
  EXPECT_EQ(first[0], wave_[0]);
  for (int i = 1; i < S; ++i) EXPECT_EQ(first[i], 0.0f) << i;
  for (int i = count - 3 * S; i < count; ++i) EXPECT_EQ(first[i], 0.0f) << i;
  // Between: the linear interpolation of the samples at i / S.
  for (int i : {S, S + 1, 7 * S + 13, (T - 2) * S + S - 1}) {
    const int n = i / S;
    const float x = float(i % S) / float(S);
    EXPECT_NEAR(first[i], (1.0f - x) * wave_[std::size_t(n)] + x * wave_[std::size_t(n + 1)], 2e-6f)
        << i;
  }
  // A rebuild frees the table and yields the same entries.
  const std::vector<float> before(first, first + count);
  PlaneWave_BuildIncidentTable();
  EXPECT_EQ(std::vector<float>(PlaneWave_IncidentTable, PlaneWave_IncidentTable + count), before);
}

// Normal incidence along -z on a z-flat sheet: only face z+ injects, every
// entry of a table has one delay, and the electric entries come half an
// update step plus half a cell's travel after the magnetic ones.
TEST_F(PlaneWaveGrid, FlatSheetAtNormalIncidence) {
  const int cells[3] = {6, 5, 12}, layers[6] = {0, 0, 0, 0, 8, 8};
  SetUpGrid(cells, layers);
  const int box[6] = {0, 6, 0, 5, 7, 7};
  SetWave(box, {0.0f});
  PlaneWave_SetIncidence(0);
  tf_sf_init_planewave_TEL();
  EXPECT_EQ(Case_ScatteredOnly, 0);
  const unsigned char on[6] = {0, 0, 0, 0, 0, 1};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(PlaneWave_FaceOn[f], on[f]) << f;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(PlaneWave_SurfaceDelays[f][s] != nullptr, on[f] == 1) << f;
  }
  const int* b = PlaneWave_LocalBox;
  const float ex = PlaneWave_SurfaceDelays[5][0][b[0]][b[2]];
  const float hx = PlaneWave_SurfaceDelays[5][2][b[0]][b[2]];
  for (int i = b[0]; i < b[1]; ++i)
    for (int j = b[2]; j <= b[3]; ++j) {
      EXPECT_EQ(PlaneWave_SurfaceDelays[5][0][i][j], ex);  // Ex
      EXPECT_EQ(PlaneWave_SurfaceDelays[5][3][i][j], hx);  // Hy
    }
  for (int i = b[0]; i <= b[1]; ++i)
    for (int j = b[2]; j < b[3]; ++j) {
      EXPECT_EQ(PlaneWave_SurfaceDelays[5][1][i][j], ex);  // Ey
      EXPECT_EQ(PlaneWave_SurfaceDelays[5][2][i][j], hx);  // Hx
    }
  EXPECT_NEAR(double(ex) - double(hx), 0.5 * kDt + 0.5 * kWidth * 3.335605e-9, 1e-17);
  // The reference lies one cell above the sheet: H half a cell above the
  // sheet is reached half a cell's travel after it.
  EXPECT_NEAR(hx, 0.5 * kWidth * 3.335605e-9, 1e-17);
  EXPECT_EQ(PlaneWave_Direction[2], -1.0f);
  // The wave reaches the whole domain (12 cells and the pulse) in
  // PlaneWave_Steps.
  const double length = std::sqrt(6.0 * 6 + 5 * 5 + 12 * 12) * kWidth;
  EXPECT_EQ(PlaneWave_Steps, Case_WaveformCount + 3 + int(std::ceil(length * 3.335605e-9 / kDt)));
  // Twice with the same inputs: the same tables.
  const float again = PlaneWave_SurfaceDelays[5][0][b[0]][b[2]];
  tf_sf_init_planewave_TEL();
  EXPECT_EQ(PlaneWave_SurfaceDelays[5][0][PlaneWave_LocalBox[0]][PlaneWave_LocalBox[2]], again);
}

// Two incidences from opposite sides: each group injects on the face its
// wave meets first, whatever the group before it cleared.
TEST_F(PlaneWaveGrid, EveryGroupKeepsItsInjectionFace) {
  const int cells[3] = {4, 4, 10}, layers[6] = {0, 0, 0, 0, 0, 0};
  SetUpGrid(cells, layers);
  const int box[6] = {0, 4, 0, 4, 5, 5};
  SetWave(box, {0.0f, 180.0f, 0.0f});
  const int injecting[3] = {5, 4, 5};
  for (int g = 0; g < 3; ++g) {
    PlaneWave_InitGroup(g);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(PlaneWave_FaceOn[f], f == injecting[g] ? 1 : 0) << g << " " << f;
  }
  EXPECT_EQ(std::count(PlaneWave_FaceActive, PlaneWave_FaceActive + 6, 1), 2);
}

// A sheet that runs into the absorbing layers of x: the box reaches into
// the layers, and the reference point lies the layers' depth further out
// on the side the wave comes from.
TEST_F(PlaneWaveGrid, SheetIntoTheAbsorbingLayers) {
  const int cells[3] = {10, 4, 10}, layers[6] = {6, 6, 0, 0, 0, 0};
  SetUpGrid(cells, layers);
  const int box[6] = {0, 10, 0, 4, 5, 5};
  SetWave(box, {30.0f});
  PlaneWave_SetIncidence(0);
  tf_sf_init_planewave_TEL();
  // Local index = global + 6 + 1: the box starts at local 1 and ends at 23.
  EXPECT_EQ(PlaneWave_LocalBox[0], 1);
  EXPECT_EQ(PlaneWave_LocalBox[1], 23);
  ASSERT_TRUE(PlaneWave_FaceOn[5]);
  // k_x < 0: the wave comes from +x; the reference point sits at node
  // 11 + 6 (one cell and the layers above the box).  Ex at cell i (centre)
  // and node z: its delay grows by sin(30) dx / c per cell towards -x.
  const float st = std::sin(30.0f * 0.017453292f);
  float** ex = PlaneWave_SurfaceDelays[5][0];
  for (int i = PlaneWave_LocalBox[0]; i + 1 < PlaneWave_LocalBox[1]; ++i)
    EXPECT_NEAR(ex[i][2] - ex[i + 1][2], st * kWidth * 3.335605e-9, 1e-17) << i;
  const double xr = (11 + 6) * double(kWidth), zr = 6 * double(kWidth);
  const double x = 0.5 * kWidth, z = 5 * double(kWidth);  // global cell 0, node 5
  const double ct = std::cos(30.0 * 0.017453292);
  const double want = (-(x - xr) * st - (z - zr) * ct) * 3.335605e-9 + 0.5 * kDt;
  EXPECT_NEAR(ex[7][2], want, 1e-16);
}

// The beam taper: on the axis the plain amplitude, at the beam radius 1/e.
TEST_F(PlaneWaveGrid, WindowAmplitudes) {
  const int cells[3] = {20, 4, 10}, layers[6] = {0, 0, 0, 0, 0, 0};
  SetUpGrid(cells, layers);
  const int box[6] = {0, 20, 0, 4, 5, 5};
  SetWave(box, {0.0f});
  Case_PlaneWaveWindow = 1;
  PlaneWave_WindowCentre[0] = 10.5f * kWidth;  // the centre of Ex's cell 10
  PlaneWave_WindowCentre[1] = 2.0f * kWidth;
  PlaneWave_WindowCentre[2] = 0.0f;
  PlaneWave_WindowWidth = 4.0f * kWidth;
  PlaneWave_SetIncidence(0);
  tf_sf_init_planewave_TEL();
  float** ex = PlaneWave_WindowAmplitudes[5][0];
  ASSERT_NE(ex, nullptr);
  const int i = 10 + 1, j = 2 + 1;  // local indices of global 10, 2
  EXPECT_FLOAT_EQ(ex[i][j], PlaneWave_E0[0]);
  EXPECT_NEAR(ex[i + 4][j], PlaneWave_E0[0] / std::exp(1.0f), 1e-6);
  EXPECT_NEAR(ex[i - 4][j], PlaneWave_E0[0] / std::exp(1.0f), 1e-6);
  // Hy sits at the same x and y positions as Ex.
  EXPECT_NEAR(PlaneWave_WindowAmplitudes[5][3][i + 4][j], PlaneWave_H0[1] / std::exp(1.0f), 1e-9);
  Case_PlaneWaveWindow = 0;
}

// One step of the corrections on face z+ of a flat sheet in vacuum: Ex on
// the sheet takes -c H0y w, Hy in the cell above takes -c' E0x w, nothing
// else changes.
TEST_F(PlaneWaveGrid, CorrectionsOfTheFlatSheet) {
  const int cells[3] = {3, 3, 8}, layers[6] = {0, 0, 0, 0, 0, 0};
  SetUpGrid(cells, layers);
  const int box[6] = {0, 3, 0, 3, 4, 4};
  SetWave(box, {0.0f});
  PlaneWave_SetIncidence(0);
  tf_sf_init_planewave_TEL();
  const int N[3] = {Local_Nx + 3, Local_Ny + 3, Local_Nz + 3};
  std::vector<float> ex(std::size_t(N[0] * N[1] * N[2]), 0.0f), hy(ex.size(), 0.0f), zero(ex.size(), 0.0f);
  std::vector<float*> exRows, hyRows, zRows;
  std::vector<float**> exPlanes, hyPlanes, zPlanes;
  for (int i = 0; i < N[0]; ++i)
    for (int j = 0; j < N[1]; ++j) {
      const std::size_t at = (std::size_t(i) * N[1] + j) * N[2];
      exRows.push_back(&ex[at]);
      hyRows.push_back(&hy[at]);
      zRows.push_back(&zero[at]);
    }
  for (int i = 0; i < N[0]; ++i) {
    exPlanes.push_back(&exRows[std::size_t(i) * N[1]]);
    hyPlanes.push_back(&hyRows[std::size_t(i) * N[1]]);
    zPlanes.push_back(&zRows[std::size_t(i) * N[1]]);
  }
  E_Material_Record vacuum{};
  for (float& c : vacuum.cb) c = 1.12932879232e11f;
  std::vector<E_Material_Record*> cellRow(std::size_t(N[2]), &vacuum);
  std::vector<E_Material_Record**> cellRows(std::size_t(N[1]), cellRow.data());
  std::vector<E_Material_Record***> cellPlanes(std::size_t(N[0]), cellRows.data());
  Material_CellMap = cellPlanes.data();
  Field_Ex = exPlanes.data();
  Field_Hy = hyPlanes.data();
  Field_Ey = Field_Ez = Field_Hx = Field_Hz = zPlanes.data();
  const int step = 20;
  PlaneWave_UpdateH(step, false);
  PlaneWave_UpdateE(step, false);
  const int* b = PlaneWave_LocalBox;
  for (int i = 0; i < N[0]; ++i)
    for (int j = 0; j < N[1]; ++j)
      for (int k = 0; k < N[2]; ++k) {
        const bool onEx = i >= b[0] && i < b[1] && j >= b[2] && j <= b[3] && k == b[5];
        const bool onHy = i >= b[0] && i < b[1] && j >= b[2] && j <= b[3] && k == b[5];
        const float wE = Excitation_WaveformArrival(step, PlaneWave_SurfaceDelays[5][3][i < N[0] - 3 ? i : 0][j < N[1] - 3 ? j : 0]);
        const float wH = Excitation_WaveformArrival(step, PlaneWave_SurfaceDelays[5][0][i < N[0] - 3 ? i : 0][j < N[1] - 3 ? j : 0]);
        const double cE = double(kDt * vacuum.cb[0] * (1.0f / kWidth));
        const double cH = double(kDt) * 795774.7442 * double(1.0f / kWidth);
        const float wantEx = onEx ? float(-cE * PlaneWave_H0[1] * wE) : 0.0f;
        const float wantHy = onHy ? float(-cH * PlaneWave_E0[0] * wH) : 0.0f;
        ASSERT_FLOAT_EQ(Field_Ex[i][j][k], wantEx) << i << " " << j << " " << k;
        ASSERT_FLOAT_EQ(Field_Hy[i][j][k], wantHy) << i << " " << j << " " << k;
        ASSERT_EQ(zero[(std::size_t(i) * N[1] + j) * N[2] + k], 0.0f);
      }
  EXPECT_NE(Field_Ex[b[0]][b[2]][b[5]], 0.0f);
  Material_CellMap = nullptr;
  Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
}

}  // namespace
