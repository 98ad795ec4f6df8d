// The scattered-field plane wave on one worker's grid: its source terms,
// the incident copy of the dispersive list with its checkpoint block, and
// the incident field and spectrum that the outputs add.
#include <gtest/gtest.h>
#include <omp.h>
#include <random>

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "circuit/Output_Port.h"
#include "frame/Run_Values.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "power/CurrentOnSurface.h"
#include "power/SurfaceJ.h"
#include "power/poynting.h"
#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Dispersive.h"
#include "materials/Material.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Waveform.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

namespace {

constexpr float kWidth = 1e-3f;
constexpr int S = PlaneWave_Subdivisions;

// One worker holding a grid of cells[] per axis with layers[] absorbing
// cells per face, uniform cells, a closed plane-wave box inside it, and
// every cell vacuum unless a test changes its material.
class ScatteredGrid : public ::testing::Test {
 protected:
  void SetUpGrid(const int cells[3], const int layers[6], float dt, int samples, float width) {
    Options_ResetDefaults();
    Mpi_WorkerIndex = 0;
    Grid_GhostCells = 1;
    Case_Is2D = 0;
    Case_FlatAxis = 3;
    Case_MagneticFlag = 1;
    Case_PlaneWave = 1;
    Case_PlaneWaveWindow = 0;
    Case_DispersiveE = 0;
    Case_TimeStep = Case_TimeStepUpdate = dt;
    Case_TimeStepUpdateInv = 1.0f / dt;
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = cells[a];
    Case_SubdomainTable = {{0, cells[0], 0, cells[1], 0, cells[2]}};
    for (int f = 0; f < 6; ++f) Face_PmlCellsGlobal[f] = Face_PmlCells[f] = layers[f];
    int* local[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    for (int a = 0; a < 3; ++a) {
      *local[a] = cells[a] + layers[2 * a] + layers[2 * a + 1] + 2;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = *local[a] - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = *local[a] - 2;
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
    width_ = width;
    wave_.assign(std::size_t(samples), 0.0f);
    for (std::size_t n = 0; n < wave_.size(); ++n) wave_[n] = Pulse(double(n));
    Source_Analytic = 0;
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
    // Fields and maps over every local index, rows padded as the solver's.
    for (int f = 0; f < 6; ++f) {
      float*** p = nullptr;
      ASSERT_TRUE(AlignedArray_Allocate3D(&p, std::size_t(Local_Nx) + 3, std::size_t(Local_Ny) + 3,
                                          std::size_t(Local_Nz) + 3, 64));
      fields_[f] = p;
    }
    Field_Ex = fields_[0], Field_Ey = fields_[1], Field_Ez = fields_[2];
    Field_Hx = fields_[3], Field_Hy = fields_[4], Field_Hz = fields_[5];
    for (int c = 0; c < 3; ++c) {
      vacuumE_.eps_r[c] = 1.0f;
      vacuumE_.cb[c] = 1.12932879232e11f;
      vacuumH_.mu_r[c] = 1.0f;
      vacuumH_.db[c] = 795774.7442f;
    }
    const std::size_t n = std::size_t(Local_Nx + 3) * (Local_Ny + 3) * (Local_Nz + 3);
    eCells_.assign(n, &vacuumE_);
    hCells_.assign(n, &vacuumH_);
    eRows_.clear();
    hRows_.clear();
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j) {
        eRows_.push_back(&eCells_[(std::size_t(i) * (Local_Ny + 3) + j) * (Local_Nz + 3)]);
        hRows_.push_back(&hCells_[(std::size_t(i) * (Local_Ny + 3) + j) * (Local_Nz + 3)]);
      }
    ePlanes_.clear();
    hPlanes_.clear();
    for (int i = 0; i < Local_Nx + 3; ++i) {
      ePlanes_.push_back(&eRows_[std::size_t(i) * (Local_Ny + 3)]);
      hPlanes_.push_back(&hRows_[std::size_t(i) * (Local_Ny + 3)]);
    }
    Material_CellMap = ePlanes_.data();
    Material_CellMapH = hPlanes_.data();
  }

  float Pulse(double n) const { return float(std::exp(-std::pow((n - 4.0 * width_) / width_, 2.0))); }

  // A closed box one cell inside the non-PML region, from (theta, phi) with
  // the unit amplitude along theta and phi.
  void SetWave(float theta, float phi) {
    const int box[6] = {1, Case_CellCount[0] - 1, 1, Case_CellCount[1] - 1, 1, Case_CellCount[2] - 1};
    std::copy(box, box + 6, PlaneWave_Box);
    PlaneWave_ThetaList = {theta};
    PlaneWave_PhiList = {phi};
    PlaneWave_AngleCount = 1;
    PlaneWave_Polarisation[0] = 0.6f;
    PlaneWave_Polarisation[1] = 0.8f;
    PlaneWave_Delay = 0.0f;
    PlaneWave_AddIncident = 1;
    const SubdomainRow& r = Case_SubdomainTable[0];
    const int row[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
    int lo[3], hi[3];
    PlaneWave_ClipFaces(PlaneWave_Box, row, Case_CellCount, lo, hi, PlaneWave_FaceActive);
    PlaneWave_InitGroup(0);
  }

  void TearDown() override {
    for (float***& p : fields_) {
      if (p) AlignedArray_Free3D(p);
      p = nullptr;
    }
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Material_CellMap = nullptr;
    Material_CellMapH = nullptr;
    PlaneWave_DM_FreeMem();
    PlaneWave_FreeMem();
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
    Grid_FreeMem();
    Case_PlaneWave = 0;
    Case_ScatteredOnly = 0;
    Case_MagneticFlag = 0;
    Case_DispersiveE = 0;
  }

  void SetE(int i, int j, int k, E_Material_Record* r) {
    eCells_[(std::size_t(i) * (Local_Ny + 3) + j) * (Local_Nz + 3) + k] = r;
  }
  void SetH(int i, int j, int k, M_Material_Record* r) {
    hCells_[(std::size_t(i) * (Local_Ny + 3) + j) * (Local_Nz + 3) + k] = r;
  }

  std::vector<float> Snapshot() const {
    std::vector<float> v;
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < Local_Nx + 3; ++i)
        for (int j = 0; j < Local_Ny + 3; ++j)
          for (int k = 0; k < Local_Nz + 3; ++k) v.push_back(fields_[f][i][j][k]);
    return v;
  }

  void RunSteps(int threads) {
    omp_set_num_threads(threads);
    for (int n = 0; n < PlaneWave_Steps + 2; ++n) {
      PlaneWave_UpdateH(n, true);
      PlaneWave_UpdateE(n, true);
    }
    omp_set_num_threads(omp_get_num_procs());
  }

  std::vector<float> wave_;
  float width_ = 5.0f;
  float*** fields_[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  E_Material_Record vacuumE_{};
  M_Material_Record vacuumH_{};
  std::vector<E_Material_Record*> eCells_;
  std::vector<M_Material_Record*> hCells_;
  std::vector<E_Material_Record**> eRows_;
  std::vector<M_Material_Record**> hRows_;
  std::vector<E_Material_Record***> ePlanes_;
  std::vector<M_Material_Record***> hPlanes_;
};

const int kCells[3] = {7, 6, 13};
const int kLayers[6] = {2, 1, 0, 3, 2, 2};
constexpr float kDt = 1.6e-12f;

TEST_F(ScatteredGrid, AClosedBoxSelectsTheScatteredFieldFormulation) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  EXPECT_EQ(Case_ScatteredOnly, 1);
  EXPECT_GT(PlaneWave_Steps, Case_WaveformCount);
}

// In vacuum every source term is exactly zero: no field value changes,
// at rest or carrying a pattern, E in both loops and H in the magnetic
// one, on one thread and on seven.
TEST_F(ScatteredGrid, VacuumChangesNoFieldValue) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  for (int threads : {1, 7}) {
    SCOPED_TRACE(threads);
    for (float*** f : fields_)
      for (int i = 0; i < Local_Nx + 3; ++i)
        for (int j = 0; j < Local_Ny + 3; ++j)
          std::fill(f[i][j], f[i][j] + Local_Nz + 3, 0.0f);
    RunSteps(threads);
    for (float v : Snapshot()) ASSERT_EQ(v, 0.0f);
    int m = 0;
    for (float*** f : fields_)
      for (int i = 0; i < Local_Nx + 3; ++i)
        for (int j = 0; j < Local_Ny + 3; ++j)
          for (int k = 0; k < Local_Nz + 3; ++k) f[i][j][k] = 0.25f * float(++m % 17) - 2.0f;
    const std::vector<float> before = Snapshot();
    RunSteps(threads);
    EXPECT_TRUE(Snapshot() == before);
  }
}

// Dielectric, lossy and magnetic cells take the closed-form source term of
// their own position; the PML cells and the vacuum cells take nothing; the
// result is the same for any thread count, also with more threads than x
// indices.
TEST_F(ScatteredGrid, MaterialCellsTakeTheirSourceTermOnAnyThreadCount) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  E_Material_Record glass{};
  M_Material_Record ferrite{};
  for (int c = 0; c < 3; ++c) {
    glass.eps_r[c] = 4.0f;
    glass.sigma[c] = 0.05f;
    glass.cb[c] = float(1.0 / (4.0 * 8.854187817e-12 + 0.05 * 0.5 * kDt));
    ferrite.mu_r[c] = 2.0f;
    ferrite.sigma_m[c] = 3.0f;
    ferrite.db[c] = float(1.0 / (2.0 * 1.2566370614e-6 + 3.0 * 0.5 * kDt));
  }
  // Every cell of two x planes inside and of one plane in the x- layers.
  for (int i : {1, 4, 6})
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        SetE(i, j, k, &glass);
        SetH(i, j, k, &ferrite);
      }
  SetWave(30.0f, 20.0f);
  ASSERT_EQ(Case_ScatteredOnly, 1);
  const int step = 24;
  std::vector<float> first;
  for (int threads : {1, 3, 7, 16}) {
    SCOPED_TRACE(threads);
    for (float*** f : fields_)
      for (int i = 0; i < Local_Nx + 3; ++i)
        for (int j = 0; j < Local_Ny + 3; ++j)
          std::fill(f[i][j], f[i][j] + Local_Nz + 3, 0.0f);
    omp_set_num_threads(threads);
    PlaneWave_UpdateH(step, true);
    PlaneWave_UpdateE(step, true);
    omp_set_num_threads(omp_get_num_procs());
    const std::vector<float> now = Snapshot();
    if (first.empty()) first = now;
    EXPECT_TRUE(now == first);
  }
  // The expected value of every component at every index.
  auto coordinate = [](int c, int a, int l) {
    const bool centre = c < 3 ? a == c % 3 : a != c % 3;
    return centre ? (float(l) + 0.5f) * kWidth : float(l) * kWidth;
  };
  int changed = 0;
  for (int c = 0; c < 6; ++c) {
    const bool e = c < 3;
    const int a = c % 3;
    const int* R = e ? Update_RangeE : Update_RangeH;
    int lo[3], hi[3];
    for (int b = 0; b < 3; ++b) {
      lo[b] = R[2 * b] + Face_PmlCells[2 * b];
      hi[b] = R[2 * b + 1] - Face_PmlCells[2 * b + 1] + (b == a ? (e ? -1 : 1) : 0);
    }
    const float amp = e ? PlaneWave_E0[c] : PlaneWave_H0[c - 3];
    ASSERT_GT(std::fabs(amp), 1e-4f) << c;
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k) {
          const bool inside = i >= lo[0] && i <= hi[0] && j >= lo[1] && j <= hi[1] && k >= lo[2] && k <= hi[2];
          const bool material = i == 1 || i == 4 || i == 6;
          float want = 0.0f;
          if (inside && material) {
            const float* o = PlaneWave_Origin;
            const float* d = PlaneWave_Direction;
            const float x = coordinate(c, 0, i), y = coordinate(c, 1, j), z = coordinate(c, 2, k);
            const float sum = (d[2] * (z - o[2]) + d[0] * (x - o[0])) + d[1] * (y - o[1]);
            const float s = float(e ? step : step - 0.5f) - (sum * 3.335605e-9f + PlaneWave_Delay) * Case_TimeStepUpdateInv;
            if (s >= 0.5f && s <= float(Case_WaveformCount)) {
              const int m = int(s * float(S));
              const float* t = PlaneWave_IncidentTable;
              const float gm = t[m - S / 2], g0 = t[m], gp = t[m + S / 2];
              want = e ? -glass.cb[a] * amp * (glass.sigma[a] * kDt * g0 + 3.0f * 8.854817e-12f * (gp - gm))
                       : -ferrite.db[a] * amp * (ferrite.sigma_m[a] * kDt * g0 + 1.0f * 1.256637e-6f * (gp - gm));
            }
          }
          const float got = fields_[c][i][j][k];
          if (got != 0.0f) ++changed;
          ASSERT_NEAR(got, want, 1e-6f * std::fabs(want) + 1e-30f) << c << " " << i << " " << j << " " << k;
          if (!inside || !material) {
            ASSERT_EQ(got, 0.0f);
          }
        }
  }
  EXPECT_GT(changed, 100);
}

// From step PlaneWave_Steps on nothing changes; at normal incidence along
// z the z components take nothing.
TEST_F(ScatteredGrid, NoSourceAfterTheWaveHasLeftNorAlongTheDirection) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  E_Material_Record glass{};
  for (int c = 0; c < 3; ++c) {
    glass.eps_r[c] = 4.0f;
    glass.cb[c] = float(1.0 / (4.0 * 8.854187817e-12));
  }
  for (E_Material_Record*& r : eCells_) r = &glass;
  SetWave(0.0f, 0.0f);
  const std::vector<float> before = Snapshot();
  PlaneWave_UpdateE(PlaneWave_Steps, true);
  EXPECT_TRUE(Snapshot() == before);
  bool any = false;
  for (int n = 0; n < PlaneWave_Steps; ++n) PlaneWave_UpdateE(n, true);
  for (int i = 0; i < Local_Nx + 3; ++i)
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        any = any || Field_Ex[i][j][k] != 0.0f;
        ASSERT_EQ(Field_Ez[i][j][k], 0.0f);
      }
  EXPECT_TRUE(any);
}

// The point evaluators against the closed form of the pulse: E at n + 1/2,
// H at n, each at its own Yee position, H = E / eta0 across k.
TEST_F(ScatteredGrid, PointEvaluatorsFollowTheClosedForm) {
  SetUpGrid(kCells, kLayers, kDt, 80, 8.0f);
  SetWave(30.0f, 20.0f);
  const double c0 = 1.0 / 3.335605e-9;
  double worst = 0.0, peak = 0.0;
  for (int n = 0; n < PlaneWave_Steps + 3; n += 3)
    for (int i = 2; i < Local_Nx; i += 2)
      for (int k = 2; k < Local_Nz; k += 3)
        for (int type = 0; type < 3; ++type) {
          const double pos[2][3] = {
              {type == 0 ? (i + 0.5) * kWidth : i * kWidth, type == 1 ? (3 + 0.5) * kWidth : 3 * kWidth,
               type == 2 ? (k + 0.5) * kWidth : k * kWidth},
              {type == 0 ? i * kWidth : (i + 0.5) * kWidth, type == 1 ? 3 * kWidth : (3 + 0.5) * kWidth,
               type == 2 ? k * kWidth : (k + 0.5) * kWidth}};
          for (int h = 0; h < 2; ++h) {
            double dot = 0.0;
            for (int a = 0; a < 3; ++a) dot += PlaneWave_Direction[a] * (pos[h][a] - PlaneWave_Origin[a]);
            const double t = (h ? n : n + 0.5) - dot / c0 / double(kDt);
            const double amp = h ? PlaneWave_H0[type] : PlaneWave_E0[type];
            const double want = (t >= 0.5 && t <= Case_WaveformCount) ? amp * Pulse(t) : 0.0;
            const double got = h ? PlaneWave_IncField_H(type, i, 3, k, n) : PlaneWave_IncField_E(type, i, 3, k, n);
            const double scale = h ? 1.0 / 376.73 : 1.0;
            worst = std::max(worst, std::fabs(got - want) / scale);
            peak = std::max(peak, std::fabs(got) / scale);
          }
        }
  // One twentieth of a step of the pulse's steepest slope, and the linear
  // interpolation between whole steps.
  EXPECT_LT(worst, 0.02);
  EXPECT_GT(peak, 0.5);
  EXPECT_EQ(PlaneWave_IncField_E(0, 3, 3, 3, PlaneWave_Steps), 0.0f);
  EXPECT_EQ(PlaneWave_IncField_H(3, 3, 3, 3, 20), 0.0f);
}

// The spectrum adders and the point H spectrum against a direct DFT of the
// incident samples at the same points, each time-stamped as the monitors
// stamp their samples (E of step n at (n + 1/2) dt, H at n dt), and the
// phase reference against its closed form.
TEST_F(ScatteredGrid, SpectraMatchADirectTransformOfTheSamples) {
  SetUpGrid(kCells, kLayers, kDt, 1600, 200.0f);
  SetWave(30.0f, 20.0f);
  const float f = 6.0e8f;
  const double w = 2.0 * M_PI * double(f);
  // The incident E of component c at (i, j, k) and step n, in closed form.
  auto closedE = [&](int c, int i, int j, int k, int n) {
    const double pos[3] = {c == 0 ? (i + 0.5) * kWidth : i * kWidth, c == 1 ? (j + 0.5) * kWidth : j * kWidth,
                           c == 2 ? (k + 0.5) * kWidth : k * kWidth};
    double dot = 0.0;
    for (int a = 0; a < 3; ++a) dot += PlaneWave_Direction[a] * (pos[a] - PlaneWave_Origin[a]);
    const double s = n + 0.5 - dot * 3.335605e-9 / double(kDt);
    return (s >= 0.5 && s <= Case_WaveformCount) ? PlaneWave_E0[c] * Pulse(s) : 0.0;
  };
  const int i0 = 2, j0 = 2, k0 = 3, i1 = 5, j1 = 2, k1 = 3;  // a line along x
  std::vector<float> re(8, 0.0f), im(8, 0.0f);
  PlaneWave_IncSpectrum_Ex_Line(0, i0, j0, k0, i1, j1, k1, re.data(), im.data(), f);
  for (int i = i0; i < i1; ++i) {
    std::complex<double> direct = 0.0;
    for (int n = 0; n < PlaneWave_Steps; ++n)
      direct += closedE(0, i, j0, k0, n) * std::exp(std::complex<double>(0.0, -w * (n + 0.5) * kDt));
    const std::complex<double> got(re[std::size_t(i - i0)], im[std::size_t(i - i0)]);
    EXPECT_LT(std::abs(got - direct) / std::abs(direct), 1e-4) << i;
  }
  EXPECT_EQ(re[std::size_t(i1 - i0)], 0.0f);  // exclusive along x
  // A plane of Ez normal to y: [k - k0][i - i0].
  std::vector<float> pr(4 * 4, 0.0f), pi(4 * 4, 0.0f);
  std::vector<float*> prRows, piRows;
  for (int u = 0; u < 4; ++u) {
    prRows.push_back(&pr[std::size_t(u) * 4]);
    piRows.push_back(&pi[std::size_t(u) * 4]);
  }
  PlaneWave_IncSpectrum_Ez_Plane(1, 2, 3, 2, 4, 3, 5, prRows.data(), piRows.data(), f);
  for (int k = 2; k < 5; ++k)
    for (int i = 2; i <= 4; ++i) {
      std::complex<double> direct = 0.0;
      for (int n = 0; n < PlaneWave_Steps; ++n)
        direct += closedE(2, i, 3, k, n) * std::exp(std::complex<double>(0.0, -w * (n + 0.5) * kDt));
      const std::complex<double> got(prRows[std::size_t(k - 2)][i - 2], piRows[std::size_t(k - 2)][i - 2]);
      EXPECT_LT(std::abs(got - direct) / std::abs(direct), 1e-4) << i << " " << k;
    }
  // H at the Yee position of the E component of the same axis.
  for (int type = 0; type < 3; ++type) {
    std::complex<double> direct = 0.0;
    const double pos[3] = {type == 0 ? 3.5 * kWidth : 3.0 * kWidth, type == 1 ? 4.5 * kWidth : 4.0 * kWidth,
                           type == 2 ? 5.5 * kWidth : 5.0 * kWidth};
    double dot = 0.0;
    for (int a = 0; a < 3; ++a) dot += PlaneWave_Direction[a] * (pos[a] - PlaneWave_Origin[a]);
    for (int n = 0; n < PlaneWave_Steps; ++n) {
      const double s = n - dot * 3.335605e-9 / double(kDt);
      const double v = (s >= 0.5 && s <= Case_WaveformCount) ? Pulse(s) : 0.0;
      direct += PlaneWave_H0[type] * v * std::exp(std::complex<double>(0.0, -w * n * kDt));
    }
    const FloatComplex h = PlaneWave_IncSpectrum_H(type, 3, 4, 5, f);
    EXPECT_LT(std::abs(std::complex<double>(h.re, h.im) - direct) / std::abs(direct), 1e-4) << type;
  }
  // The phase reference, at frequencies where arg G falls in every quadrant.
  for (float fq : {1.0e8f, 3.1e8f, 6.0e8f, 9.3e8f, 1.4e9f}) {
    std::complex<double> g = 0.0;
    for (int e = 0; e <= Case_WaveformCount; ++e)
      g += double(PlaneWave_IncidentTable[e * S]) * std::exp(std::complex<double>(0.0, -2.0 * M_PI * fq * e * kDt));
    const double want = -2.0 * M_PI * fq * PlaneWave_CornerDelay - std::arg(g);
    EXPECT_NEAR(PlaneWave_IncPhase(fq), want, 1e-5) << fq;
  }
  Case_ScatteredOnly = 0;
  EXPECT_EQ(PlaneWave_IncPhase(f), 0.0f);
  Case_ScatteredOnly = 1;
}

// The time-domain adders add the evaluator's values at the layouts of
// their kind, leave the excluded bound alone and do nothing after the
// wave has left.
TEST_F(ScatteredGrid, TimeDomainAddersAddTheEvaluatorValues) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  const int n = 34;
  std::vector<float> line(8, 0.0f);
  PlaneWave_IncField_Ey_Line(1, 3, 2, 4, 3, 6, 4, line.data(), n);
  for (int j = 2; j < 6; ++j) EXPECT_EQ(line[std::size_t(j - 2)], PlaneWave_IncField_E(1, 3, j, 4, n)) << j;
  EXPECT_EQ(line[4], 0.0f);
  std::vector<float> plane(5 * 5, 0.0f);
  std::vector<float*> rows;
  for (int u = 0; u < 5; ++u) rows.push_back(&plane[std::size_t(u) * 5]);
  // Hx normal to z: [i - i0][j - j0], exclusive along y and z.
  PlaneWave_IncField_Hx_Plane(2, 2, 2, 5, 4, 4, 6, rows.data(), n);
  for (int i = 2; i <= 4; ++i)
    for (int j = 2; j < 4; ++j) EXPECT_EQ(rows[std::size_t(i - 2)][j - 2], PlaneWave_IncField_H(0, i, j, 5, n));
  EXPECT_EQ(rows[0][2], 0.0f);
  float cell = 0.0f;
  float* cellRow = &cell;
  float** cellPlane = &cellRow;
  PlaneWave_IncField_Box(1, 3, 3, 3, 3, 3, 3, &cellPlane, n);
  EXPECT_EQ(cell, PlaneWave_IncField_E(1, 3, 3, 3, n));
  EXPECT_NE(cell, 0.0f);
  std::fill(line.begin(), line.end(), 0.0f);
  PlaneWave_IncField_Ey_Line(1, 3, 2, 4, 3, 6, 4, line.data(), PlaneWave_Steps);
  for (float v : line) EXPECT_EQ(v, 0.0f);
}

// The samplers report the total field: a point monitor's E is the field
// plus the incident E of the step, its H the mean of the four cells plus
// their incident H; a voltage path adds the incident E of every edge; with
// scattered-field outputs asked for, nothing is added.
TEST_F(ScatteredGrid, SamplersAddTheIncidentField) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  Source_WindowFactor = 1.0f;
  const int n = 30;
  Field_at_Point_Node p;
  p.onWorker = 1;
  p.components = 15;
  p.i = 5, p.j = 4, p.k = 6;
  for (int32_t* e : {p.ex, p.ey, p.ez}) e[0] = 5, e[1] = 4, e[2] = 6;
  for (int32_t* w : {p.wHx, p.wHy, p.wHz}) std::fill(w, w + 4, 1);
  Field_Ex[5][4][6] = 0.5f;
  float v[6];
  Field_at_Point_Sample(p, n, v);
  EXPECT_FLOAT_EQ(v[0], 0.5f + PlaneWave_IncField_E(0, 5, 4, 6, n));
  EXPECT_FLOAT_EQ(v[2], PlaneWave_IncField_E(2, 5, 4, 6, n));
  const float hx = 0.25f * (PlaneWave_IncField_H(0, 5, 3, 5, n) + PlaneWave_IncField_H(0, 5, 4, 5, n) +
                            PlaneWave_IncField_H(0, 5, 4, 6, n) + PlaneWave_IncField_H(0, 5, 3, 6, n));
  EXPECT_FLOAT_EQ(v[3], hx);
  EXPECT_NE(v[2], 0.0f);
  OutputVoltageRecord r;
  PathSegment seg;
  seg.i0 = 3, seg.j0 = 2, seg.k0 = 2, seg.i1 = 3, seg.j1 = 2, seg.k1 = 3;  // global: one z edge
  r.segments = {seg};
  int a, b, c;
  Grid_GlobalToLocal(3, 2, 2, a, b, c);
  EXPECT_FLOAT_EQ(OutputVoltage_PathValue(r, n), PlaneWave_IncField_E(2, a, b, c, n) * Local_CellWidthZ[c]);
  PlaneWave_AddIncident = 0;
  Field_at_Point_Sample(p, n, v);
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(OutputVoltage_PathValue(r, n), 0.0f);
  PlaneWave_AddIncident = 1;
}

// A frequency-domain box monitor transforms the total field: with the
// scattered field 0 everywhere its accumulators are the running transform of
// the incident E of every node (all bounds inclusive, each component at its
// own edge and amplitude); with scattered-field outputs they stay 0.
TEST_F(ScatteredGrid, BoxMonitorTransformsTheIncidentField) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  Source_WindowFactor = 1.0f;
  Field_in_Box_Freq_Node box;
  box.on_worker = 1;
  box.flags = 1;
  box.freq_count = 2;
  box.freqs = {9e9f, 2.5e10f};
  box.max_e.assign(2, 0.0f);
  box.x_lo = 3, box.y_lo = 2, box.z_lo = 4, box.x_hi = 6, box.y_hi = 4, box.z_hi = 9;
  Field_in_Box_Freq_Allocate(box);
  const int nx = 4, ny = 3, nz = 6;
  std::vector<double> re(std::size_t(2 * 3 * nx * ny * nz), 0.0), im(re.size(), 0.0);
  for (int n = 0; n < PlaneWave_Steps + 5; ++n) {
    Field_in_Box_Freq_AccumulateNode(box, n, 1, 3);
    for (int f = 0; f < 2; ++f) {
      const float theta = float(double(box.freqs[std::size_t(f)]) * 6.283185308 * (n + 0.5) * double(kDt));
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < nx; ++i)
          for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
              const float e = PlaneWave_IncField_E(c, box.x_lo + i, box.y_lo + j, box.z_lo + k, n);
              const std::size_t q = std::size_t((((f * 3 + c) * nx + i) * ny + j) * nz + k);
              re[q] += double(e) * std::cos(theta);
              im[q] -= double(e) * std::sin(theta);
            }
    }
  }
  double peak = 0.0, worst = 0.0;
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
          for (int k = 0; k < nz; ++k) {
            const std::size_t q = std::size_t((((f * 3 + c) * nx + i) * ny + j) * nz + k);
            const float gotRe = box.acc[2 * c][std::size_t(f)][i][j][k];
            const float gotIm = box.acc[2 * c + 1][std::size_t(f)][i][j][k];
            peak = std::max(peak, std::hypot(re[q], im[q]));
            worst = std::max(worst, std::hypot(gotRe - re[q], gotIm - im[q]));
          }
  // Every component is lit at oblique incidence.
  EXPECT_GT(peak, 1.0);
  EXPECT_LT(worst, 1e-5 * peak) << "peak " << peak;
  Field_in_Box_Freq_Release(box);

  PlaneWave_AddIncident = 0;
  Field_in_Box_Freq_Allocate(box);
  for (int n = 0; n < PlaneWave_Steps; ++n) Field_in_Box_Freq_AccumulateNode(box, n, 1, 2);
  for (int c = 0; c < 6; ++c)
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
          for (int k = 0; k < nz; ++k) ASSERT_EQ(box.acc[c][std::size_t(f)][i][j][k], 0.0f);
  Field_in_Box_Freq_Release(box);
  PlaneWave_AddIncident = 1;
}

// A current-on-surface output forms its surface current from total H: with
// the scattered field 0 each H sample is the incident H of its own position
// (the back sample, where it is subtracted, with its own incident H).
TEST_F(ScatteredGrid, SurfaceCurrentOfTheIncidentH) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  const int oldSub = Dft_Subsample;
  const float oldHigh = Source_FreqHigh;
  Dft_Subsample = 1;
  Source_FreqHigh = 1e15f;  // every step
  CurrentOnSurface s;
  s.F = 1;
  s.freqs = {1.2e10f};
  s.P = 2;
  s.points = {0, 1};
  s.normals = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}};
  for (int c = 0; c < 3; ++c) {
    s.front[std::size_t(c)] = {{4, 3, 6}, {3, 4, 5}};
    s.back[std::size_t(c)] = {{4, 3, 5}, {3, 4, 4}};
    s.backFlag[std::size_t(c)] = {1, 0};
  }
  for (auto& a : s.acc) a.assign(2, FloatComplex());
  s.results.assign(2, 0.0f);
  float re[2][3] = {}, im[2][3] = {};
  for (int n = 0; n < PlaneWave_Steps; ++n) {
    CurrentOnSurface_DFT(s, n);
    const float omega = float(double(s.freqs[0]) * 6.283185308);
    const float phase = omega * float(n) * Case_TimeStepUpdate;
    const float wr = std::cos(phase), wi = -std::sin(phase);
    for (int p = 0; p < 2; ++p) {
      float h[3];
      for (int c = 0; c < 3; ++c) {
        const auto& a = s.front[std::size_t(c)][std::size_t(p)];
        const auto& b = s.back[std::size_t(c)][std::size_t(p)];
        h[c] = PlaneWave_IncField_H(c, a[0], a[1], a[2], n);
        if (p == 0) h[c] -= PlaneWave_IncField_H(c, b[0], b[1], b[2], n);
      }
      const auto& v = s.normals[std::size_t(p)];
      const float j[3] = {v[1] * h[2] - v[2] * h[1], v[2] * h[0] - v[0] * h[2], v[0] * h[1] - v[1] * h[0]};
      for (int c = 0; c < 3; ++c) {
        re[p][c] += j[c] * wr;
        im[p][c] += j[c] * wi;
      }
    }
  }
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(s.acc[std::size_t(c)][std::size_t(p)].re, re[p][c]) << p << " " << c;
      EXPECT_FLOAT_EQ(s.acc[std::size_t(c)][std::size_t(p)].im, im[p][c]) << p << " " << c;
    }
  EXPECT_GT(std::fabs(re[1][1]) + std::fabs(im[1][1]), 1e-4f);
  EXPECT_GT(std::fabs(re[0][0]) + std::fabs(im[0][0]), 1e-6f);
  // Scattered-field outputs: nothing is added.
  PlaneWave_AddIncident = 0;
  for (auto& a : s.acc) a.assign(2, FloatComplex());
  for (int n = 0; n < PlaneWave_Steps; ++n) CurrentOnSurface_DFT(s, n);
  for (auto& a : s.acc)
    for (const FloatComplex& z : a) EXPECT_TRUE(z.re == 0.0f && z.im == 0.0f);
  PlaneWave_AddIncident = 1;
  Dft_Subsample = oldSub;
  Source_FreqHigh = oldHigh;
}

// A surface-current output's patch values take the incident H spectrum at
// each slot's edge cell, the component per patch kind (x and y edges of a
// z-normal patch: Hy and Hx; y and z edges: Hz and Hy; x and z: Hz and Hx);
// the edges' running transforms stay as they are.
TEST_F(ScatteredGrid, SurfaceCurrentPatchesOfTheIncidentSpectrum) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  SurfaceJRecord r;
  r.freqCount = 1;
  r.freqs = {1.1e10f};
  auto edge = [](int i, int j, int k) {
    SurfaceJEdge e;
    e.i = i, e.j = j, e.k = k;
    e.re = {0.0f};
    e.im = {0.0f};
    return e;
  };
  r.edgesX = {edge(3, 3, 4), edge(3, 4, 4)};
  r.edgesY = {edge(4, 2, 5), edge(5, 2, 5)};
  r.edgesZ = {edge(2, 5, 3), edge(2, 5, 4)};
  auto patch = [](int kind, int x1, int x2, int y1, int y2, int z1, int z2) {
    SurfaceJPatch p;
    p.kind = kind;
    p.edgeX1 = x1, p.edgeX2 = x2, p.edgeY1 = y1, p.edgeY2 = y2, p.edgeZ1 = z1, p.edgeZ2 = z2;
    return p;
  };
  r.patches = {patch(0, 0, 1, 0, 1, -1, -1), patch(3, -1, -1, 0, -1, 0, 1), patch(4, 0, 1, -1, -1, 1, -1)};
  const float f = r.freqs[0];
  auto inc = [&](int h, const SurfaceJEdge& e) { return PlaneWave_IncSpectrum_H(h, e.i, e.j, e.k, f); };
  auto half = [&](int h, const std::vector<SurfaceJEdge>& list, int a, int b) {
    std::complex<float> z(0.0f, 0.0f);
    for (int s : {a, b})
      if (s >= 0) {
        const FloatComplex v = inc(h, list[std::size_t(s)]);
        z += 0.5f * std::complex<float>(v.re, v.im);
      }
    return z;
  };
  const std::complex<float> want[3][2] = {{half(1, r.edgesX, 0, 1), half(0, r.edgesY, 0, 1)},
                                          {half(2, r.edgesY, 0, -1), half(1, r.edgesZ, 0, 1)},
                                          {half(2, r.edgesX, 0, 1), half(0, r.edgesZ, 1, -1)}};
  std::vector<float> v(3, 0.0f);
  SurfaceJ_PatchValues(r, 0, v.data(), 2.0f);
  for (int p = 0; p < 3; ++p) {
    const float expect = std::sqrt(std::norm(want[p][0]) + std::norm(want[p][1])) / 2.0f;
    EXPECT_GT(expect, 0.0f) << p;
    EXPECT_NEAR(v[std::size_t(p)], expect, 1e-5f * expect) << p;
  }
  EXPECT_EQ(r.edgesX[0].re[0], 0.0f);
  PlaneWave_AddIncident = 0;
  SurfaceJ_PatchValues(r, 0, v.data(), 2.0f);
  for (float x : v) EXPECT_EQ(x, 0.0f);
  PlaneWave_AddIncident = 1;
}

// Poynting boxes form their samples from total fields: with the scattered
// field 0 and the incident wave added, every face gives what it gives when
// the field arrays hold the incident wave itself (time-domain slices and
// frequency-domain accumulators alike).
TEST_F(ScatteredGrid, PoyntingBoxesOfTheIncidentWave) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  Source_WindowFactor = 1.0f;
  const int32_t g[6] = {2, 2, 3, 5, 4, 9};
  PoyntingTimeBox t;
  std::copy(g, g + 6, t.globalBox);
  Poynting::facesFromWord(63, t.faceRequested);
  PoyntingOut_Time_SetUpBox(t);
  PoyntingFreqBox fr[2];
  for (PoyntingFreqBox& b : fr) {
    std::copy(g, g + 6, b.globalBox);
    Poynting::facesFromWord(63, b.faceRequested);
    b.freqCount = 1;
    b.freqs = {1.3e10f, 0.0f};
    b.maxJ.assign(1, 0.0f);
    b.maxM.assign(1, 0.0f);
    PoyntingOut_Freq_SetUpBox(b);
  }
  float*** f[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  auto fill = [&](int n, bool incident) {
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k)
          for (int c = 0; c < 3; ++c) {
            f[c][i][j][k] = incident ? PlaneWave_IncField_E(c, i, j, k, n) : 0.0f;
            f[3 + c][i][j][k] = incident ? PlaneWave_IncField_H(c, i, j, k, n) : 0.0f;
          }
  };
  float largest = 0.0f;
  // Every fifth step: the wave crosses the box in a few tens of steps.
  for (int n = 0; n < PlaneWave_Steps; n += 5) {
    fill(n, true);
    PlaneWave_AddIncident = 0;
    std::vector<float> want[6];
    for (int face = 0; face < 6; ++face) want[face] = PoyntingOut_Time_FaceSlice(t, face, n);
    PoyntingOut_Freq_AccumulateBox(fr[0], n, 1);
    fill(n, false);
    PlaneWave_AddIncident = 1;
    for (int face = 0; face < 6; ++face) {
      const std::vector<float> got = PoyntingOut_Time_FaceSlice(t, face, n);
      ASSERT_EQ(got, want[face]) << "step " << n << " face " << face;
      for (float v : got) largest = std::max(largest, std::fabs(v));
    }
    PoyntingOut_Freq_AccumulateBox(fr[1], n, 1);
  }
  EXPECT_GT(largest, 1e-4f);
  for (int face = 0; face < 6; ++face)
    for (int q = 0; q < 4; ++q) {
      const auto& a = fr[0].faceAcc[face][q];
      const auto& b = fr[1].faceAcc[face][q];
      ASSERT_EQ(a.size(), b.size());
      ASSERT_FALSE(a.empty());
      for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_TRUE(a[k].re == b[k].re && a[k].im == b[k].im) << face << " " << q << " " << k;
    }
  // Scattered-field outputs: the faces see the zero field only.
  PlaneWave_AddIncident = 0;
  for (float v : PoyntingOut_Time_FaceSlice(t, 5, 60)) EXPECT_EQ(v, 0.0f);
  PlaneWave_AddIncident = 1;
}

// Output ports measure the total field: with the scattered field 0 and the
// incident wave added, the modal sums of an x- and a z-normal port (every E
// and H sample of both passes), the path voltage and the loop current equal
// what they are when the field arrays hold the incident wave itself.
TEST_F(ScatteredGrid, OutputPortsMeasureTheIncidentWave) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  float*** f[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  auto fill = [&](int n, bool incident) {
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k)
          for (int c = 0; c < 3; ++c) {
            f[c][i][j][k] = incident ? PlaneWave_IncField_E(c, i, j, k, n) : 0.0f;
            f[3 + c][i][j][k] = incident ? PlaneWave_IncField_H(c, i, j, k, n) : 0.0f;
          }
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int normal : {0, 2}) {
    OutputPortRecord r;
    r.onThisRank = 1;
    r.normalAxis = normal;
    r.positive = 1;
    r.modeCount = 1;
    r.normalisation = {1.0f};
    // Local indices inside the non-PML region.
    int box[6] = {4, 3, 4, 7, 6, 9};
    box[normal] = box[3 + normal] = normal == 0 ? 5 : 7;
    std::copy(box, box + 6, r.box);
    const int ua = (normal + 1) % 3, va = (normal + 2) % 3;
    const int d1 = box[3 + ua] - box[ua], d2 = box[3 + va] - box[va];
    for (auto* t : {&r.profileEu, &r.profileEv, &r.profileHu, &r.profileHv}) {
      float** a = Port_AllocateProfile(d1, d2, "ScatteredOutputPort");
      for (int i = 0; i < d1 + 2; ++i)
        for (int j = 0; j < d2 + 2; ++j) a[i][j] = u(rng);
      t->assign(1, a);
    }
    r.profileEn.assign(1, nullptr);
    r.profileHn.assign(1, nullptr);
    // A path across the port (global nodes) and a loop on its plane.
    int g0[3], g1[3];
    Grid_LocalToGlobal(box[0], box[1], box[2], g0[0], g0[1], g0[2]);
    Grid_LocalToGlobal(box[3], box[4], box[5], g1[0], g1[1], g1[2]);
    PathSegment seg;
    seg.i0 = seg.i1 = g0[0];
    seg.j0 = seg.j1 = g0[1];
    seg.k0 = seg.k1 = g0[2];
    int* end[3] = {&seg.i1, &seg.j1, &seg.k1};
    *end[ua] += 1;
    r.path.segments = {seg};
    r.loop.plane = g0[normal];
    r.loop.count = 1;
    r.loop.code = 2 * normal + 1;
    r.loop.segments = {LoopSegment{g0[ua], g0[ua] + 1, g0[va], g0[va], 1.0f}};
    double largest = 0.0;
    float largestV = 0.0f, largestI = 0.0f;
    for (int n = 0; n < PlaneWave_Steps; n += 3) {
      fill(n, true);
      PlaneWave_AddIncident = 0;
      double want[4] = {0, 0, 0, 0};
      OutputPort_ModalOverlap(r, n, &want[0], &want[1], &want[2], &want[3]);
      const float wantV = OutputPort_PathVoltage(r, n), wantI = OutputPort_LoopSum(r, n);
      fill(n, false);
      PlaneWave_AddIncident = 1;
      double got[4] = {0, 0, 0, 0};
      OutputPort_ModalOverlap(r, n, &got[0], &got[1], &got[2], &got[3]);
      for (int q = 0; q < 4; ++q) {
        ASSERT_EQ(got[q], want[q]) << "normal " << normal << " step " << n << " sum " << q;
        largest = std::max(largest, std::fabs(want[q]));
      }
      ASSERT_EQ(OutputPort_PathVoltage(r, n), wantV) << n;
      ASSERT_EQ(OutputPort_LoopSum(r, n), wantI) << n;
      largestV = std::max(largestV, std::fabs(wantV));
      largestI = std::max(largestI, std::fabs(wantI));
    }
    EXPECT_GT(largest, 1e-9) << normal;
    EXPECT_GT(largestV, 1e-6f) << normal;
    EXPECT_GT(largestI, 1e-9f) << normal;
    // Scattered-field outputs: the zero field only.
    PlaneWave_AddIncident = 0;
    double zero[4] = {0, 0, 0, 0};
    OutputPort_ModalOverlap(r, 40, &zero[0], &zero[1], &zero[2], &zero[3]);
    for (double z : zero) EXPECT_EQ(z, 0.0);
    PlaneWave_AddIncident = 1;
    for (auto* t : {&r.profileEu, &r.profileEv, &r.profileHu, &r.profileHv})
      for (float** a : *t) Array_Free2D(reinterpret_cast<void**>(a));
  }
}

// A frequency-domain line writes its phases referenced to the incident wave,
// as the planes do, in a scattered-field run, and unreferenced otherwise.
TEST_F(ScatteredGrid, FrequencyLinePhasesAreReferencedToTheIncidentWave) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  const float F = 1.4e10f;
  const float offset = PlaneWave_IncPhase(F) * 57.29578f;
  ASSERT_GT(std::fabs(offset), 1.0f);
  const float points[][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, -0.5f}, {0.3f, -2.0f}, {-4.0f, 0.1f}};
  for (const auto& z : points) {
    const float plain = std::atan2(z[1], z[0]) * 57.29578f;
    EXPECT_NEAR(Line_FreqPhase(z[0], z[1], Line_PhaseOffset(F)), std::fmod(plain + offset, 360.0f), 1e-3f) << z[0] << " " << z[1];
    Case_ScatteredOnly = 0;
    EXPECT_EQ(Line_FreqPhase(z[0], z[1], Line_PhaseOffset(F)), std::fmod(plain, 360.0f)) << z[0] << " " << z[1];
    Case_ScatteredOnly = 1;
  }
}

// A frequency-domain plane's E and M slices of a scattered-field run with
// nothing scattered are the incident spectrum: each E component its own,
// each magnetic surface current the E component along the other in-plane
// axis, every phase referenced to the incident wave; with scattered-field
// outputs the magnitudes are 0.
TEST_F(ScatteredGrid, FrequencyPlaneSlicesOfTheIncidentSpectrum) {
  SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
  SetWave(30.0f, 20.0f);
  using namespace PlaneFreq;
  for (int o = 0; o < 3; ++o) {
    const int nn = normalAxis(o), ua = uAxis(o), va = vAxis(o);
    const uint32_t mask = 0x1u | (o == 1 ? 0xC0C0u : 0xC0u);
    Field_on_Plane_Freq_Node node;
    node.onWorker = 1;
    node.mask = mask;
    node.orientation = o;
    node.freqCount = 1;
    node.freqs = {1.4e10f};
    for (int a = 0; a < 3; ++a) {
      node.localLo[a] = a == nn ? 6 : 4;
      node.localHi[a] = a == nn ? 6 : 7;
    }
    Grid_LocalToGlobal(node.localLo[0], node.localLo[1], node.localLo[2], node.globalLo[0], node.globalLo[1],
                       node.globalLo[2]);
    Grid_LocalToGlobal(node.localHi[0], node.localHi[1], node.localHi[2], node.globalHi[0], node.globalHi[1],
                       node.globalHi[2]);
    for (int g : {kE, kM})
      for (int c : groupComponents(g, o)) {
        extent(c, o, node.mu(), node.mv(), node.rows[c], node.cols[c]);
        for (auto& part : node.acc[c]) part.assign(std::size_t(node.rows[c] * node.cols[c]), 0.0f);
      }
    const float F = node.freqs[0];
    const float offset = PlaneWave_IncPhase(F) * 57.29578f;
    EXPECT_NE(offset, 0.0f);
    // The incident spectrum of E component e at plane position (x, y).
    auto incident = [&](int e, int x, int y) {
      using Adder = void (*)(int, int, int, int, int, int, int, float**, float**, float);
      static const Adder adders[3] = {PlaneWave_IncSpectrum_Ex_Plane, PlaneWave_IncSpectrum_Ey_Plane,
                                      PlaneWave_IncSpectrum_Ez_Plane};
      int at[3];
      at[nn] = node.localLo[nn];
      at[ua] = node.localLo[ua] + x;
      at[va] = node.localLo[va] + y;
      int hi[3] = {at[0], at[1], at[2]};
      hi[e] += 1;  // the exclusive axis of a single point
      float re = 0.0f, im = 0.0f;
      float* pr = &re;
      float* pi = &im;
      adders[e](nn, at[0], at[1], at[2], hi[0], hi[1], hi[2], &pr, &pi, F);
      return std::complex<float>(re, im);
    };
    const std::vector<PlaneSlice> s = Field_on_Plane_Freq_Slices(node, 0, 1.0f);
    // E: Ex, Ey, Ez, Et; M: the two in-plane components, Mt; each magnitude
    // then phase.
    ASSERT_EQ(s.size(), 14u) << o;
    // (slice pair, accumulated component, incident E component)
    std::vector<std::array<int, 3>> checks = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    int slot = 4;  // after Et
    for (int c : groupComponents(kM, o)) checks.push_back({slot++, c, c - 9 == ua ? va : ua});
    double largest = 0.0;
    for (const auto& [pair, comp, e] : checks) {
      const PlaneSlice& mag = s[std::size_t(2 * pair)];
      const PlaneSlice& phase = s[std::size_t(2 * pair + 1)];
      const int rows = node.rows[comp], cols = node.cols[comp];
      ASSERT_EQ(mag.values.size(), std::size_t(rows * cols)) << o << " " << pair;
      for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y) {
          const std::complex<float> z = incident(e, x, y);
          const float m = mag.values[std::size_t(x * cols + y)];
          const float ph = phase.values[std::size_t(x * cols + y)];
          EXPECT_NEAR(m, std::abs(z), 1e-5f * std::abs(z) + 1e-12f) << o << " " << pair << " " << x << " " << y;
          const float want = std::fmod(std::atan2(z.imag(), z.real()) * 57.29578f + offset, 360.0f);
          EXPECT_NEAR(ph, want, 1e-3f) << o << " " << pair;
          largest = std::max(largest, double(m));
        }
    }
    EXPECT_GT(largest, 1.0) << o;
    PlaneWave_AddIncident = 0;
    const std::vector<PlaneSlice> z = Field_on_Plane_Freq_Slices(node, 0, 1.0f);
    for (std::size_t q = 0; q < z.size(); q += 2)
      for (float v : z[q].values) EXPECT_EQ(v, 0.0f) << o << " slice " << q;
    PlaneWave_AddIncident = 1;
  }
}

// A Debye-like real pole in every cell of one x plane.
struct OnePole {
  Dispersive_Model m{};
  std::vector<std::vector<float>> store;
  OnePole(float now, float old, float factor, float nowIm, float oldIm, float factorIm) {
    for (int c = 0; c < 3; ++c) {
      m.poleCount[c] = 1;
      float** slot[6] = {&m.newRe[c], &m.newIm[c], &m.oldRe[c], &m.oldIm[c], &m.factorRe[c], &m.factorIm[c]};
      const float values[6] = {now, nowIm, old, oldIm, factor, factorIm};
      for (int s = 0; s < 6; ++s) {
        store.push_back({values[s]});
        *slot[s] = store.back().data();
      }
    }
  }
};

// The incident pole update against its recursion written out, the
// checkpoint block written and read back bit for bit with the next block
// read from the right place, a short block refused, and the states at rest
// after a group start.
TEST_F(ScatteredGrid, IncidentPolesAndTheirCheckpointBlock) {
  for (unsigned char realOnly : {1, 0}) {
    SCOPED_TRACE(int(realOnly));
    SetUpGrid(kCells, kLayers, kDt, 40, 5.0f);
    OnePole pole(0.3f, -0.1f, 0.8f, 0.05f, 0.02f, 0.1f);
    E_Material_Record drude = vacuumE_;
    drude.dispersiveModel = &pole.m;
    for (int c = 0; c < 3; ++c) drude.dispersiveScale[c] = 0.7f;
    DM_RealPolesOnly = realOnly;
    // Three edges of each component.
    const int cellsOf[3][3] = {{4, 3, 5}, {4, 4, 6}, {5, 3, 7}};
    DM_CountE[0] = DM_CountE[1] = DM_CountE[2] = 3;
    DM_MaxPolesE = 1;
    DM_CellsE = DM_AllocateCellRecords(9, 1);
    ASSERT_NE(DM_CellsE, nullptr);
    for (int e = 0; e < 9; ++e) {
      const int* at = cellsOf[e % 3];
      DM_CellsE[e].i = at[0];
      DM_CellsE[e].j = at[1];
      DM_CellsE[e].k = at[2];
      DM_CellsE[e].poleCount = 1;
      SetE(at[0], at[1], at[2], &drude);
    }
    Case_DispersiveE = 1;
    SetWave(30.0f, 20.0f);
    PlaneWave_InitConfig();
    ASSERT_NE(PlaneWave_DMCellsE, nullptr);
    EXPECT_EQ(PlaneWave_DMCountE, 9);
    // The recursion of one Ez edge, written out.
    const DM_Cell_Record& ez = PlaneWave_DMCellsE[7];
    float re = 0.0f, im = 0.0f, prev = 0.0f, field = 0.0f;
    const int N = 40;
    for (int n = 0; n < N; ++n) {
      Ezupdate_planewave_dsonly(n);
      Exupdate_planewave_dsonly(n);
      Eyupdate_planewave_dsonly(n);
      const float x = (ez.i + 0.0f) * kWidth, y = ez.j * kWidth, z = (ez.k + 0.5f) * kWidth;
      const float* o = PlaneWave_Origin;
      const float* d = PlaneWave_Direction;
      const float dot = d[0] * (x - o[0]) + d[1] * (y - o[1]) + d[2] * (z - o[2]);
      const float s = float(double(n) - double(dot) * 3.335605e-9 / double(kDt));
      const float inc = (s >= 0.5f && s <= 40.0f) ? PlaneWave_E0[2] * PlaneWave_IncidentTable[int(s * 20.0f) + 10] : 0.0f;
      const float sum = re;
      const float r0 = re, i0 = im;
      re = 0.3f * inc + -0.1f * prev + 0.8f * r0 - (realOnly ? 0.0f : 0.1f * i0);
      if (!realOnly) im = 0.05f * inc + 0.02f * prev + 0.8f * i0 + 0.1f * r0;
      prev = inc;
      field += sum * 0.7f;
      ASSERT_FLOAT_EQ(Field_Ez[ez.i][ez.j][ez.k], field) << n;
      ASSERT_FLOAT_EQ(ez.realState[0], re) << n;
    }
    EXPECT_NE(field, 0.0f);
    // The spare record stays zero.
    EXPECT_EQ(PlaneWave_DMCellsE[9].realState[0], 0.0f);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
      Data_Stream out(&buffer);
      ASSERT_TRUE(PlaneWave_WriteResume(out));
      out.writeI32(0x5eed);
    }
    EXPECT_EQ(buffer.size(), PlaneWave_ResumeBytes() + 4);
    EXPECT_EQ(PlaneWave_ResumeBytes(), 10 * 4 * (1 + (realOnly ? 1 : 2)));
    std::vector<float> saved;
    for (int e = 0; e <= 9; ++e) {
      saved.push_back(PlaneWave_DMCellsE[e].storedField);
      saved.push_back(PlaneWave_DMCellsE[e].realState[0]);
      if (!realOnly) saved.push_back(PlaneWave_DMCellsE[e].imagState[0]);
    }
    // A group start puts the states at rest.
    PlaneWave_ResetGroup();
    for (int e = 0; e <= 9; ++e) {
      EXPECT_EQ(PlaneWave_DMCellsE[e].storedField, 0.0f);
      EXPECT_EQ(PlaneWave_DMCellsE[e].realState[0], 0.0f);
    }
    buffer.seek(0);
    {
      Data_Stream in(&buffer);
      std::string why;
      ASSERT_TRUE(PlaneWave_ReadResume(in, &why)) << why;
      EXPECT_EQ(in.readI32(), 0x5eed);
    }
    std::vector<float> back;
    for (int e = 0; e <= 9; ++e) {
      back.push_back(PlaneWave_DMCellsE[e].storedField);
      back.push_back(PlaneWave_DMCellsE[e].realState[0]);
      if (!realOnly) back.push_back(PlaneWave_DMCellsE[e].imagState[0]);
    }
    EXPECT_TRUE(back == saved);
    // Short blocks are refused and change nothing.
    const QByteArray whole = buffer.data().left(int(PlaneWave_ResumeBytes()));
    for (int cut : {0, 3, int(whole.size()) - 1}) {
      QByteArray part = whole.left(cut);
      QBuffer shortBuffer(&part);
      shortBuffer.open(QIODevice::ReadOnly);
      PlaneWave_DMCellsE[0].realState[0] = 42.0f;
      Data_Stream in(&shortBuffer);
      std::string why;
      EXPECT_FALSE(PlaneWave_ReadResume(in, &why)) << cut;
      EXPECT_NE(why.find("incident dispersive block"), std::string::npos) << why;
      EXPECT_EQ(PlaneWave_DMCellsE[0].realState[0], 42.0f);
    }
    PlaneWave_FreeConfig();
    EXPECT_EQ(PlaneWave_DMCellsE, nullptr);
    DM_FreeCellRecords(DM_CellsE, 9);
    DM_CellsE = nullptr;
    DM_CountE[0] = DM_CountE[1] = DM_CountE[2] = 0;
    DM_MaxPolesE = 0;
    TearDown();
  }
}

}  // namespace
