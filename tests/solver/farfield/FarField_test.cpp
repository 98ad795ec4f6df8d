// The Huygens-box state of a worker and the per-step accumulation of the
// surface currents, on workers set up in memory one after the other.
#include "farfield/FarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_File.h"
#include "farfield/FarField_Current.h"
#include "frame/Memory_Report.h"
#include "frame/Run_Values.h"
#include "support/worker_probe_support.h"
#include "update/Field_Arrays.h"

namespace {

// Worker w of the division 'boxes' of a uniform grid.
void setWorker(const probe::GridSpec& g, const std::vector<SubdomainRow>& boxes, int w) {
  Grid_FreeMem();
  Mpi_WorkerIndex = w;
  Mpi_WorkerCount = int(boxes.size());
  probe::SetUpGrid(g, boxes);
  Case_Is2D = 0;
  Grid_BuildLocalToGlobalTables();
}

void setRequest(const int box[6], int freqCount, const int symmetry[6] = nullptr) {
  FarField_Request = FarField_RequestRecord{};
  FarField_Request.enabled = 1;
  for (int i = 0; i < 6; ++i) {
    FarField_Request.box[i] = box[i];
    FarField_Request.faceFlags[i] = 1;
    FarField_Request.symmetry[i] = symmetry ? symmetry[i] : 0;
  }
  FarField_Request.freqCount = freqCount;
  for (int f = 0; f < freqCount; ++f) FarField_Request.freqList.push_back(1e10f * float(f + 1));
}

void freshState() {
  FarField_Request.enabled = 1;
  FarField_Free();
  FarField_Init_Done = 0;
}

int rowStart(const SubdomainRow& r, int a) { return a == 0 ? r.x0 : a == 1 ? r.y0 : r.z0; }
int rowEnd(const SubdomainRow& r, int a) { return a == 0 ? r.x1 : a == 1 ? r.y1 : r.z1; }

struct Division {
  const char* name;
  int cells[3];
  std::vector<int> cx, cy, cz;
};

}  // namespace

// Every face sample of the box is held by exactly one worker, for boxes
// whose faces lie on a shared node plane, only touch a subdomain or lie
// on a mirror face, and for divisions into one to four workers.  A face on
// a mirror plane is held by no worker; a low face on the grid's first node
// is held by the first worker along its axis.
TEST(FarFieldFaces, EverySampleIsHeldOnceAndMirrorFacesNever) {
  const Division divisions[] = {
      {"one", {8, 6, 5}, {}, {}, {}},
      {"x halves", {8, 6, 5}, {4}, {}, {}},
      {"y thirds", {8, 6, 5}, {}, {2, 4}, {}},
      {"x and z halves", {8, 6, 5}, {4}, {}, {3}},
      {"x quarters", {8, 6, 5}, {2, 4, 6}, {}, {}},
  };
  struct Box {
    const char* name;
    int box[6];
    int symmetry[6];
  };
  const Box boxes[] = {
      {"inside", {1, 1, 1, 7, 5, 4}, {0, 0, 0, 0, 0, 0}},
      {"low x on a shared plane", {4, 1, 1, 7, 5, 4}, {0, 0, 0, 0, 0, 0}},
      {"high x on a shared plane", {1, 2, 3, 4, 4, 5}, {0, 0, 0, 0, 0, 0}},
      {"faces on the domain's first and last nodes", {0, 0, 0, 8, 6, 5}, {0, 0, 0, 0, 0, 0}},
      {"mirror x- and z+", {0, 1, 1, 6, 4, 5}, {1, 0, 0, 0, 0, -1}},
      {"touches y planes 2 and 4 only", {2, 2, 1, 6, 4, 4}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Division& d : divisions)
    for (const Box& b : boxes) {
      probe::GridSpec g;
      for (int a = 0; a < 3; ++a) g.cells[a] = d.cells[a];
      const std::vector<SubdomainRow> rows = probe::Division(d.cells, d.cx, d.cy, d.cz);
      // Coverage count per face and global (u, v) cell.
      std::vector<std::vector<int>> hits(6, std::vector<int>(64 * 64, 0));
      for (int w = 0; w < int(rows.size()); ++w) {
        setWorker(g, rows, w);
        setRequest(b.box, 2, b.symmetry);
        FarField_Memory();
        for (int face = 0; face < 6; ++face) {
          if (!FarField_Face_Flag[face]) continue;
          const int a = face / 2, u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
          const int p = face % 2 == 0 ? b.box[a] : b.box[a + 3];
          // The plane belongs to the worker with a0 < p <= a1, the grid's
          // first node to the worker that starts there.
          const int a0 = rowStart(rows[std::size_t(w)], a);
          EXPECT_TRUE((a0 < p || (p == 0 && a0 == 0)) && p <= rowEnd(rows[std::size_t(w)], a))
              << d.name << " / " << b.name << ": worker " << w << " holds face " << face;
          const int* T[3] = {Local_ToGlobalX, Local_ToGlobalY, Local_ToGlobalZ};
          for (int r = FarField_Box_LocalLow[u]; r < FarField_Box_LocalHigh[u]; ++r)
            for (int c = FarField_Box_LocalLow[v]; c < FarField_Box_LocalHigh[v]; ++c)
              ++hits[std::size_t(face)][std::size_t(T[u][r] * 64 + T[v][c])];
        }
      }
      for (int face = 0; face < 6; ++face) {
        const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
        const int want = b.symmetry[face] != 0 ? 0 : 1;
        for (int gu = 0; gu < 64; ++gu)
          for (int gv = 0; gv < 64; ++gv) {
            const bool inFace = gu >= b.box[u] && gu < b.box[u + 3] && gv >= b.box[v] && gv < b.box[v + 3];
            EXPECT_EQ(hits[std::size_t(face)][std::size_t(gu * 64 + gv)], inFace ? want : 0)
                << d.name << " / " << b.name << ": face " << face << " cell (" << gu << ", " << gv << ")";
          }
      }
    }
  Grid_FreeMem();
}

TEST(FarFieldCurrent, ThreadBlocksCoverEveryRowOnce) {
  const int want[7][2] = {{0, 4}, {4, 8}, {8, 13}, {13, 17}, {17, 22}, {22, 26}, {26, 31}};
  for (int t = 0; t < 7; ++t) {
    int b = 0, e = 0;
    FarField_ThreadRows(31, 7, t, b, e);
    EXPECT_EQ(b, want[t][0]) << t;
    EXPECT_EQ(e, want[t][1]) << t;
  }
  for (int G : {0, 1, 3, 31, 100})
    for (int T : {1, 2, 7, 8}) {
      std::vector<int> seen(std::size_t(G), 0);
      for (int t = 0; t < T; ++t) {
        int b = 0, e = 0;
        FarField_ThreadRows(G, T, t, b, e);
        for (int r = b; r < e; ++r) ++seen[std::size_t(r)];
      }
      for (int r = 0; r < G; ++r) EXPECT_EQ(seen[std::size_t(r)], 1) << G << " rows, " << T << " threads";
    }
}

namespace {

// One synthetic face of 31 rows with aligned sample and accumulator rows.
struct SyntheticFace {
  FarField_FaceBlock b;
  explicit SyntheticFace(int face, int cols, int F, unsigned seed) {
    b.face = face;
    b.rows = 31;
    b.cols = cols;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int c = 0; c < 4; ++c) {
      NumaArray_Allocate2D_Float(&b.sample[c], 31, std::size_t((cols + 3) / 4 * 4), -1);
      NumaArray_Allocate3D_Complex(&b.acc[c], std::size_t(F), 31, std::size_t(cols) + 1, -1);
      for (int r = 0; r < 31; ++r)
        for (int v = 0; v < cols; ++v) b.sample[c][r][v] = d(rng);
    }
  }
  ~SyntheticFace() {
    for (int c = 0; c < 4; ++c) {
      NumaArray_Free2D(&b.sample[c]);
      NumaArray_Free3D_Complex(&b.acc[c]);
    }
  }
};

}  // namespace

// The four-wide kernel equals the element-wise reference bit for bit, on
// odd and even rows, with one and with seven threads; the padding element
// of an odd row stays 0.
TEST(FarFieldCurrent, FourWideKernelEqualsTheScalarReference) {
  for (int cols : {6, 7})
    for (int threads : {1, 7}) {
      const int F = 2;
      SyntheticFace a(0, cols, F, 11), b(3, cols, F, 12), ra(0, cols, F, 11), rb(3, cols, F, 12);
      const FarField_FaceBlock kernel[2] = {a.b, b.b}, reference[2] = {ra.b, rb.b};
      float cA[2] = {0, 0}, cB[2] = {0, 0}, rA[2] = {0, 0}, rB[2] = {0, 0};
      for (int n = 0; n < 5; ++n)
        for (int fi = 0; fi < F; ++fi) {
          FloatComplex pE, pH;
          FarField_PhaseFactors(1e10f * float(fi + 1), n, 1e-12f, 3, 0.8f, pE, pH);
          FarField_AccumulateSSE(kernel, 2, fi, pE, pH, cA, cB, threads);
          FarField_AccumulateScalar(reference, 2, fi, pE, pH, rA, rB);
        }
      for (int fi = 0; fi < F; ++fi) {
        EXPECT_EQ(cA[fi], rA[fi]);
        EXPECT_EQ(cB[fi], rB[fi]);
        EXPECT_GT(cA[fi], 0.0f);
      }
      for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 4; ++c)
          for (int fi = 0; fi < F; ++fi)
            for (int r = 0; r < 31; ++r) {
              for (int v = 0; v < FarField_RowLength(cols); ++v) {
                ASSERT_EQ(kernel[k].acc[c][fi][r][v].re, reference[k].acc[c][fi][r][v].re);
                ASSERT_EQ(kernel[k].acc[c][fi][r][v].im, reference[k].acc[c][fi][r][v].im);
              }
              if (cols % 2 == 1) {
                EXPECT_EQ(kernel[k].acc[c][fi][r][cols].re, 0.0f);
                EXPECT_EQ(kernel[k].acc[c][fi][r][cols].im, 0.0f);
              }
            }
    }
}

namespace {

// Closed-form signals of the six field components (a uniform field), at
// the far-field frequency so that the sums grow.
double signal(int component, double t) {
  const double f = 1e10, phase = 0.7 * component + 0.2;
  return (1.0 + 0.1 * component) * std::cos(2.0 * M_PI * f * t + phase);
}

struct FieldSet {
  float*** arrays[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  FieldSet() {
    for (auto& a : arrays) {
      NumaArray_Allocate3D_Float(&a, std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                                 std::size_t(Local_Nz) + 1, -1);
    }
    Field_Ex = arrays[0];
    Field_Ey = arrays[1];
    Field_Ez = arrays[2];
    Field_Hx = arrays[3];
    Field_Hy = arrays[4];
    Field_Hz = arrays[5];
  }
  void fill(int n, float dt) {
    for (int c = 0; c < 6; ++c) {
      const double t = c < 3 ? (n + 0.5) * dt : double(n) * dt;
      const float x = float(signal(c, t));
      for (int i = 0; i <= Local_Nx; ++i)
        for (int j = 0; j <= Local_Ny; ++j)
          for (int k = 0; k <= Local_Nz; ++k) arrays[c][i][j][k] = x;
    }
  }
  ~FieldSet() {
    for (auto& a : arrays) NumaArray_Free3D_Float(&a);
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
  }
};

// Reference accumulators of one face: sigma (+1 minus, -1 plus face)
// times the sums of the sampled component with its factor.
void expectReference(int steps, int M, float W, float dt, const int factor[6][4], const char* what) {
  const double f = FarField_Request.freqList[0];
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face]) continue;
    const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
    const double sigma = face % 2 == 0 ? 1.0 : -1.0;
    // Components of A0..A3: +H_v, -H_u, -E_v, +E_u.
    const int comp[4] = {3 + v, 3 + u, v, u};
    const double sign[4] = {1.0, -1.0, -1.0, 1.0};
    const int sampleOf[4] = {3, 2, 1, 0};
    for (int c = 0; c < 4; ++c) {
      std::complex<double> ref = 0.0;
      for (int n = 0; n < steps; n += M) {
        const double t = comp[c] < 3 ? (n + 0.5) * dt : double(n) * dt;
        ref += double(M) * double(W) * signal(comp[c], t) * std::exp(std::complex<double>(0.0, -2.0 * M_PI * f * t));
      }
      ref *= sigma * sign[c] * factor[face][sampleOf[c]];
      const int rows = std::max(FarField_Face_Extent[u], 1), cols = std::max(FarField_Face_Extent[v], 1);
      for (int r = 0; r < rows; ++r)
        for (int q = 0; q < cols; ++q) {
          const FloatComplex got = FarField_Face_Current[face][c][0][r][q];
          ASSERT_LE(std::abs(std::complex<double>(got.re, got.im) - ref), 1e-5 * std::abs(ref))
              << what << ": face " << face << " component " << c << " (" << r << ", " << q << ")";
        }
    }
  }
}

}  // namespace

// After N steps every accumulator element equals the double-precision sum
// of M W x(t) exp(-j 2 pi f t) with E at (n + 1/2) dt and H at n dt, for
// M = 1 and 5, a window factor of 0.7, odd and even rows (the padding
// element stays 0), and one and seven threads.
TEST(FarFieldCurrent, ThreeDimensionalSumsMatchTheClosedForm) {
  probe::GridSpec g;
  g.cells[0] = 9;
  g.cells[1] = 8;
  g.cells[2] = 9;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  const int box[6] = {1, 2, 1, 7, 7, 7};  // extents 6, 5, 6: odd and even rows
  const int ones[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  for (int M : {1, 5})
    for (int threads : {1, 7}) {
      setWorker(g, rows, 0);
      setRequest(box, 1);
      freshState();
      FarField_Init(0);
      for (int face = 0; face < 6; ++face) ASSERT_EQ(FarField_Face_Flag[face], 1) << face;
      FieldSet fields;
      Source_WindowFactor = 0.7f;
      const int steps = 100;
      for (int n = 0; n < steps; ++n) {
        fields.fill(n, Case_TimeStep);
        if (n % M == 0) FarField_AccumulateStep3D(n, M, threads);
      }
      const std::string what = "M " + std::to_string(M) + ", " + std::to_string(threads) + " threads";
      expectReference(steps, M, 0.7f, Case_TimeStep, ones, what.c_str());
      // Odd rows (the y extent 5 is the inner axis of the z faces): the
      // element past the last sample is 0.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < FarField_Face_Extent[0]; ++r) {
          EXPECT_EQ(FarField_Face_Current[4][c][0][r][5].re, 0.0f);
          EXPECT_EQ(FarField_Face_Current[4][c][0][r][5].im, 0.0f);
        }
      EXPECT_GT(FarField_Conv_A[0], 0.0f);
      EXPECT_GT(FarField_Conv_B[0], 0.0f);
      Source_WindowFactor = 1.0f;
      freshState();
    }
  Grid_FreeMem();
}

// The two-dimensional twin (z collapsed): along the collapsed axis the E
// neighbours are summed (alpha 1) and the H combination doubled (beta 2).
TEST(FarFieldCurrent, TwoDimensionalSumsMatchTheClosedForm) {
  probe::GridSpec g;
  g.cells[0] = 8;
  g.cells[1] = 7;
  g.cells[2] = 0;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  const int box[6] = {1, 2, 0, 6, 5, 0};
  for (int M : {1, 5}) {
    setWorker(g, rows, 0);
    Case_Is2D = 1;
    Case_FlatAxis = 2;
    Grid_AxisExtendFlags[2] = 1;
    setRequest(box, 1);
    FarField_Request.faceFlags[4] = FarField_Request.faceFlags[5] = 0;
    freshState();
    FarField_Init(0);
    EXPECT_EQ(FarField_Face_Weight[4][0], 1.0f);
    for (int face = 0; face < 6; ++face) ASSERT_EQ(FarField_Face_Flag[face], face < 4 ? 1 : 0) << face;
    FieldSet fields;
    Source_WindowFactor = 0.7f;
    const int steps = 60;
    for (int n = 0; n < steps; ++n) {
      fields.fill(n, Case_TimeStep);
      if (n % M == 0) FarField_AccumulateStep2D(n, M);
    }
    // Samples E_u, E_v, H_u, H_v: x faces (u y, v z): E_u = Ey summed
    // along z, H_v = Hz doubled; y faces (u z, v x): E_v = Ex summed
    // along z, H_u = Hz doubled.
    const int factor[6][4] = {{2, 1, 1, 2}, {2, 1, 1, 2}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    expectReference(steps, M, 0.7f, Case_TimeStep, factor, M == 1 ? "2-D, M 1" : "2-D, M 5");
    // The row padding is never written.
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(FarField_Face_Current[0][c][0][0][1].re, 0.0f);
      EXPECT_EQ(FarField_Face_Current[2][c][0][0][FarField_Face_Extent[0]].re, 0.0f);
    }
    Source_WindowFactor = 1.0f;
    freshState();
    Case_Is2D = 0;
    Case_FlatAxis = 3;
    Grid_AxisExtendFlags[2] = 0;
  }
  Grid_FreeMem();
}

TEST(FarFieldCurrent, PeriodicRestartSteps) {
  FarField_Request.enabled = 1;
  Source_Periodic = 1;
  Conv_WindowSteps = 100;
  Conv_MinPeriods = 1;
  Conv_StartStep = 300;
  for (int n = 0; n <= 700; ++n)
    EXPECT_EQ(FarField_PeriodicRestart3D(n), n == 400 || n == 500 || n == 600 || n == 700) << n;
  Conv_StartStep = 150;
  for (int n = 0; n <= 400; ++n)
    EXPECT_EQ(FarField_PeriodicRestart2D(n), n == 199 || n == 299 || n == 399) << n;
  Source_Periodic = 0;
  EXPECT_FALSE(FarField_PeriodicRestart3D(400));
  EXPECT_FALSE(FarField_PeriodicRestart2D(199));
  Conv_StartStep = 100;
  Conv_WindowSteps = 200;
}

// One worker holding all six faces of a 10 x 10 x 10-cell box with three
// frequencies: 6 x 32 x 3 x 11 x 11 bytes of accumulators and as many of
// aperture arrays; a worker holding no part of the box adds nothing.
TEST(FarFieldMemory, EstimateOfTheHeldFaces) {
  probe::GridSpec g;
  g.cells[0] = 24;
  g.cells[1] = 12;
  g.cells[2] = 12;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {12}, {}, {});
  const int box[6] = {1, 1, 1, 11, 11, 11};
  const double want[2] = {139392.0, 0.0};
  for (int w = 0; w < 2; ++w) {
    setWorker(g, rows, w);
    setRequest(box, 3);
    Memory_FarFieldBytes = 0.0;
    FarField_Memory();
    EXPECT_EQ(Memory_FarFieldBytes, want[w]) << "worker " << w;
  }
  // Without frequencies the faces are still located, and nothing is counted.
  setWorker(g, rows, 0);
  setRequest(box, 0);
  Memory_FarFieldBytes = 0.0;
  FarField_Memory();
  EXPECT_EQ(Memory_FarFieldBytes, 0.0);
  EXPECT_EQ(FarField_Face_Flag[0], 1);
  Grid_FreeMem();
}

// The weights of the two H planes around a face: each plane by the width
// of its own cell; a plane on the grid's first node takes the first cell.
TEST(FarFieldFaces, PlaneWeights) {
  probe::GridSpec g;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  setWorker(g, rows, 0);
  Grid_CellWidthX[1] = 1e-3f;
  Grid_CellWidthX[2] = 3e-3f;
  const int box[6] = {2, 0, 1, 6, 5, 5};
  setRequest(box, 1);
  freshState();
  FarField_Init(0);
  EXPECT_FLOAT_EQ(FarField_Face_Weight[0][0], 0.125f);
  EXPECT_FLOAT_EQ(FarField_Face_Weight[0][1], 0.375f);
  EXPECT_FLOAT_EQ(FarField_Face_Weight[2][0], 0.25f);  // y- on node 0
  EXPECT_FLOAT_EQ(FarField_Face_Weight[2][1], 0.25f);
  freshState();
  Grid_FreeMem();
}

// The reset clears the sums and measures; without frequencies or when
// disabled it leaves them alone.
TEST(FarFieldCurrent, ResetClearsTheSums) {
  probe::GridSpec g;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  setWorker(g, rows, 0);
  const int box[6] = {1, 1, 1, 6, 6, 6};
  setRequest(box, 2);
  freshState();
  FarField_Init(0);
  FarField_Face_Current[1][2][1][3][4] = FloatComplex(1.0f, 2.0f);
  FarField_Face_Aperture[1][7][1][3][4] = 5.0f;
  FarField_Conv_A[1] = 3.0f;
  FarField_Box_Power[0] = 4.0;
  FarField_Request.enabled = 0;
  FarField_Reset();
  EXPECT_EQ(FarField_Face_Current[1][2][1][3][4].re, 1.0f);
  FarField_Request.enabled = 1;
  FarField_Reset();
  EXPECT_EQ(FarField_Face_Current[1][2][1][3][4].re, 0.0f);
  EXPECT_EQ(FarField_Face_Current[1][2][1][3][4].im, 0.0f);
  EXPECT_EQ(FarField_Face_Aperture[1][7][1][3][4], 0.0f);
  EXPECT_EQ(FarField_Conv_A[1], 0.0f);
  EXPECT_EQ(FarField_Box_Power[0], 0.0);
  freshState();
  EXPECT_EQ(FarField_Face_Current[1][2], nullptr);
  EXPECT_TRUE(FarField_Conv_A.empty());
  Grid_FreeMem();
}

// A space down-sampling request lays the same coarse samples in the
// estimate and in the set-up: on a grid of 1 mm cells with 0.1 of the
// 15 mm wavelength at 20 GHz, the 6, 5 and 4 mm of the box are cut into
// 4, 3 and 2 equal intervals, whose mid-points are the sample positions.
// The accumulators keep one element per cell; the aperture arrays follow
// the coarse counts.
TEST(FarFieldFaces, DownSamplingLaysTheSameCoarseSamplesInEstimateAndSetUp) {
  probe::GridSpec g;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  setWorker(g, rows, 0);
  probe::BuildGridAxes();
  const int box[6] = {1, 1, 1, 7, 6, 5};
  const int coarse[3] = {4, 3, 2};
  const double step[3] = {1.5e-3, 5e-3 / 3, 2e-3};
  for (int pass = 0; pass < 2; ++pass) {
    setRequest(box, 2);
    FarField_Request.downSampling = 1;
    for (unsigned char& b : FarField_Request.downSamplingFlags) b = 1;
    for (float& r : FarField_Request.downSamplingRates) r = 0.1f;
    if (pass == 0) {
      Memory_FarFieldBytes = 0.0;
      FarField_Memory();
      // Accumulators: extents 6, 5, 4; apertures: samples 4, 3, 2.
      EXPECT_EQ(Memory_FarFieldBytes, 2.0 * 32.0 * 2.0 * (6 * 5 + 5 * 7 + 7 * 6) +
                                          2.0 * 32.0 * 2.0 * (4 * 3 + 3 * 5 + 5 * 4));
      for (int a = 0; a < 3; ++a) EXPECT_EQ(FarField_Face_Centre[a], nullptr) << "scratch arrays released";
    } else {
      freshState();
      FarField_Init(0);
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(FarField_Sample_Step[a], step[a], 1e-9) << a;
        for (int m = 0; m < coarse[a]; ++m)
          EXPECT_NEAR(FarField_Face_Centre[a][m], 1e-3 + (m + 0.5) * step[a], 1e-8) << a << " " << m;
      }
    }
    EXPECT_EQ(FarField_Request.downSampling, 1);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(FarField_Request.downSamplingFlags[a], 1);
      EXPECT_EQ(FarField_Face_Samples[a], coarse[a]) << a;
      EXPECT_EQ(FarField_Face_Extent[a], box[a + 3] - box[a]) << a;
    }
  }
  freshState();
  Grid_FreeMem();
}

// Axes that keep one sample per cell: a box shorter than the coarse
// spacing (no coarse interval), a one-cell box, and an axis on which the
// spacing gives as many intervals as cells; with all three fine, the
// request's switch is off and the plain preparation runs.
TEST(FarFieldFaces, DownSamplingFallsBackToFineSamples) {
  probe::GridSpec g;
  const std::vector<SubdomainRow> rows = probe::Division(g.cells, {}, {}, {});
  setWorker(g, rows, 0);
  probe::BuildGridAxes();
  struct Case {
    const char* name;
    int box[6];
    float rate[3];
    int flags[3];
    int samples[3];
  };
  const Case cases[] = {
      // 0.5 of 15 mm = 7.5 mm against a 4 mm box along z: n = 0.
      {"short z", {1, 1, 1, 7, 7, 5}, {0.1f, 0.1f, 0.5f}, {1, 1, 0}, {4, 4, 4}},
      // A one-cell box along y: one interval of the cell width for one cell.
      {"one cell y", {1, 3, 1, 7, 4, 7}, {0.1f, 0.01f, 0.1f}, {1, 0, 1}, {4, 1, 4}},
      // A rate below the cell width: the spacing is the widest cell.
      {"spacing of the cells", {1, 1, 1, 7, 7, 7}, {0.01f, 0.01f, 0.01f}, {0, 0, 0}, {6, 6, 6}},
  };
  for (const Case& c : cases) {
    freshState();
    setRequest(c.box, 2);
    FarField_Request.downSampling = 1;
    for (unsigned char& b : FarField_Request.downSamplingFlags) b = 1;
    for (int a = 0; a < 3; ++a) FarField_Request.downSamplingRates[a] = c.rate[a];
    FarField_Init(0);
    bool any = false;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(FarField_Request.downSamplingFlags[a], c.flags[a]) << c.name << " axis " << a;
      EXPECT_EQ(FarField_Face_Samples[a], c.samples[a]) << c.name << " axis " << a;
      any = any || c.flags[a];
    }
    EXPECT_EQ(FarField_Request.downSampling, any ? 1 : 0) << c.name;
  }
  freshState();
  Grid_FreeMem();
}
