// Box monitors: the four-wide running DFT against its scalar reference,
// the sampling rule, the SAR, mass and cube-search rules on synthetic
// accumulators, the peak position, the result-file layout and the index
// section.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "materials/Material.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_in_Box_SAR.h"
#include "monitors/Field_in_Box_SSE.h"
#include "monitors/Monitor_Sampling.h"
#include "support/scratch_path.h"
#include "update/Field_Arrays.h"

namespace {

// ---- the kernel ------------------------------------------------------------

struct Blocks {
  int nx, ny, nz, nzPadded;
  float*** s[3] = {nullptr, nullptr, nullptr};
  float*** a[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Blocks(int x, int y, int z) : nx(x), ny(y), nz(z), nzPadded((z + 3) / 4 * 4) {
    for (auto& p : s) NumaArray_Allocate3D_Float(&p, std::size_t(nx), std::size_t(ny), std::size_t(nz), -1);
    for (auto& p : a) NumaArray_Allocate3D_Float(&p, std::size_t(nx), std::size_t(ny), std::size_t(nz), -1);
    for (auto& p : s) NumaArray_Zero3D_Float(&p);
    for (auto& p : a) NumaArray_Zero3D_Float(&p);
  }
  ~Blocks() {
    for (auto& p : s) NumaArray_Free3D_Float(&p);
    for (auto& p : a) NumaArray_Free3D_Float(&p);
  }
  BoxDftBlock view() const {
    BoxDftBlock b;
    b.nx = nx;
    b.ny = ny;
    b.nzPadded = nzPadded;
    for (int c = 0; c < 3; ++c) b.snapshot[c] = s[c][0][0];
    for (int c = 0; c < 6; ++c) b.acc[c] = a[c][0][0];
    return b;
  }
  std::size_t floats() const { return std::size_t(nx) * std::size_t(ny) * std::size_t(nzPadded); }
};

TEST(BoxKernel, ThreadPlanesTakeEveryPlaneOnce) {
  for (int T = 1; T <= 64; ++T)
    for (int nx = 1; nx <= 200; ++nx) {
      int next = 0;
      for (int t = 0; t < T; ++t) {
        int b = 0, e = 0;
        Field_in_Box_ThreadPlanes(nx, T, t, b, e);
        ASSERT_EQ(b, next) << "T " << T << " nx " << nx;
        ASSERT_LE(b, e);
        next = e;
      }
      ASSERT_EQ(next, nx) << "T " << T << " nx " << nx;
    }
}

TEST(BoxKernel, FourWideEqualsScalarReferenceBitForBit) {
  // nx = 31 is cut unevenly by 3, 7 and 14 threads; nz = 5 pads every row
  // by three floats.
  for (int T : {1, 3, 7, 14}) {
    Blocks sse(31, 6, 5), ref(31, 6, 5);
    EXPECT_EQ(sse.s[0][0][1] - sse.s[0][0][0], 8) << "rows of nzPadded floats";
    EXPECT_EQ(sse.s[0][1][0] - sse.s[0][0][0], 6 * 8) << "planes of ny rows";
    std::mt19937 rng(11u + unsigned(T));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float maxSse = 0.0f, maxRef = 0.0f;
    for (int step = 0; step < 5; ++step) {
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 31; ++i)
          for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 5; ++k) sse.s[c][i][j][k] = ref.s[c][i][j][k] = u(rng);
      const float theta = 0.37f * float(step + 1);
      const float cw = std::cos(theta) * 3.0f * 0.9f, sw = std::sin(theta) * 3.0f * 0.9f;
      maxSse = maxRef = 0.0f;
      Field_in_Box_SSE_Accumulate(sse.view(), cw, sw, &maxSse, T);
      Field_in_Box_Scalar_Accumulate(ref.view(), cw, sw, &maxRef);
    }
    for (int c = 0; c < 6; ++c)
      ASSERT_EQ(std::memcmp(sse.a[c][0][0], ref.a[c][0][0], sse.floats() * sizeof(float)), 0)
          << "T " << T << " accumulator " << c;
    EXPECT_EQ(maxSse, maxRef) << "T " << T;
    // Every plane was accumulated, the last one too, and no padding lane
    // changed.
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 6; ++j) {
          EXPECT_NE(sse.a[c][i][j][0], 0.0f) << "T " << T << " plane " << i;
          for (int k = 5; k < 8; ++k) ASSERT_EQ(sse.a[c][i][j][k], 0.0f) << "padding lane";
        }
  }
}

TEST(BoxKernel, SnapshotCopiesRowsAndLeavesPadding) {
  // A 6 x 6 x 7 local field; the box part starts at local (1, 2, 1).
  std::vector<float> data[3];
  std::vector<float*> rows[3];
  std::vector<float**> planes[3];
  for (int c = 0; c < 3; ++c) {
    data[c].resize(6 * 6 * 7);
    for (std::size_t q = 0; q < data[c].size(); ++q) data[c][q] = float(q) + 1000.0f * float(c);
    rows[c].resize(36);
    planes[c].resize(6);
    for (int r = 0; r < 36; ++r) rows[c][std::size_t(r)] = data[c].data() + r * 7;
    for (int p = 0; p < 6; ++p) planes[c][std::size_t(p)] = rows[c].data() + p * 6;
  }
  Blocks b(3, 2, 5);
  for (int T : {1, 3}) {
    Field_in_Box_SSE_Snapshot(planes[0].data(), planes[1].data(), planes[2].data(), 1, 2, 1, 3, 2, 5, 8,
                              b.s[0][0][0], b.s[1][0][0], b.s[2][0][0], T);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
          for (int k = 0; k < 5; ++k) ASSERT_EQ(b.s[c][i][j][k], planes[c][std::size_t(1 + i)][2 + j][1 + k]);
          for (int k = 5; k < 8; ++k) ASSERT_EQ(b.s[c][i][j][k], 0.0f);
        }
  }
}

// With M = 4 only the steps 0, 4, 8 are sampled, each with weight 4 w.
TEST(BoxKernel, SubsampledStepsCarryTheIntervalAsWeight) {
  const float savedHigh = Source_FreqHigh, savedDt = Case_TimeStep, savedW = Source_WindowFactor;
  Source_FreqHigh = 1e9f;
  Case_TimeStep = 0.2f / 1e9f / 4.5f;  // 0.2 / f_high / dt = 4.5, M = 4
  ASSERT_EQ(Monitor_DftInterval(1), 4);
  Source_WindowFactor = 0.5f;
  // One node box with the field Ex = 1 at local node (1, 1, 1).
  std::vector<float> data[3];
  std::vector<float*> rows[3];
  std::vector<float**> planes[3];
  float*** fields[3];
  for (int c = 0; c < 3; ++c) {
    data[c].assign(3 * 3 * 3, 0.0f);
    rows[c].resize(9);
    planes[c].resize(3);
    for (int r = 0; r < 9; ++r) rows[c][std::size_t(r)] = data[c].data() + r * 3;
    for (int p = 0; p < 3; ++p) planes[c][std::size_t(p)] = rows[c].data() + p * 3;
    fields[c] = planes[c].data();
  }
  data[0][13] = 1.0f;
  Field_Ex = fields[0];
  Field_Ey = fields[1];
  Field_Ez = fields[2];
  Field_in_Box_Freq_Node n;
  n.on_worker = 1;
  n.flags = kBoxSar;
  n.freq_count = 1;
  n.freqs = {0.0f};
  n.x_lo = n.y_lo = n.z_lo = n.x_hi = n.y_hi = n.z_hi = 1;
  n.max_e.assign(1, 0.0f);
  Field_in_Box_Freq_Allocate(n);
  std::vector<int> sampled;
  for (int step = 0; step < 11; ++step)
    if (Monitor_DftSampleStep(step, 1)) {
      sampled.push_back(step);
      Field_in_Box_Freq_AccumulateNode(n, step, Monitor_DftInterval(1), 2);
    }
  EXPECT_EQ(sampled, (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(n.acc[0][0][0][0][0], 3 * 4 * 0.5f);
  EXPECT_EQ(n.max_e[0], 3 * 4 * 0.5f);
  EXPECT_EQ(Monitor_DftSampleStep(4, 0), false) << "a disabled DFT samples nothing";
  Field_in_Box_Freq_Release(n);
  Field_Ex = Field_Ey = Field_Ez = nullptr;
  Source_FreqHigh = savedHigh;
  Case_TimeStep = savedDt;
  Source_WindowFactor = savedW;
}

// ---- SAR rules on a small grid ---------------------------------------------

constexpr int kCells = 40;       // per axis; local index = global + 1
constexpr double kCell = 1e-3;   // metres

struct SarWorld {
  std::vector<float> globalNodes, globalWidths, localNodes, localWidths, localDuals;
  std::vector<E_Material_Record*> map;
  std::vector<E_Material_Record**> mapRows;
  std::vector<E_Material_Record***> mapPlanes;
  // One record per combination of tissue edges (bit a: the edge along a is
  // tissue), and a conductor.
  E_Material_Record records[8];
  E_Material_Record pec{};
  const int n = kCells + 5;

  explicit SarWorld(bool (*tissue)(int axis, const int g[3])) {
    globalNodes.resize(std::size_t(n));
    globalWidths.assign(std::size_t(n), float(kCell));
    localNodes.resize(std::size_t(n));
    localWidths.assign(std::size_t(n), float(kCell));
    localDuals.assign(std::size_t(n), float(kCell));
    for (int i = 0; i < n; ++i) {
      globalNodes[std::size_t(i)] = float(i * kCell);
      localNodes[std::size_t(i)] = float(i * kCell);
    }
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = globalNodes.data();
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = globalWidths.data();
    Local_NodeX = Local_NodeY = Local_NodeZ = localNodes.data();
    Local_CellWidthX = Local_CellWidthY = Local_CellWidthZ = localWidths.data();
    Local_DualWidthX = Local_DualWidthY = Local_DualWidthZ = localDuals.data();
    Grid_OriginX = Grid_OriginY = Grid_OriginZ = 0.0f;
    for (int& c : Case_CellCount) c = kCells;
    Case_SubdomainTable = {SubdomainRow{0, kCells, 0, kCells, 0, kCells}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    Case_UnitScale = 0.001f;
    for (int m = 0; m < 8; ++m)
      for (int a = 0; a < 3; ++a) {
        records[m].sigma[a] = 0.5f;
        records[m].density[a] = (m >> a) & 1 ? 1000.0f : 0.0f;
      }
    map.assign(std::size_t(n) * std::size_t(n) * std::size_t(n), nullptr);
    mapRows.resize(std::size_t(n) * std::size_t(n));
    mapPlanes.resize(std::size_t(n));
    for (int r = 0; r < n * n; ++r) mapRows[std::size_t(r)] = map.data() + std::size_t(r) * std::size_t(n);
    for (int p = 0; p < n; ++p) mapPlanes[std::size_t(p)] = mapRows.data() + std::size_t(p) * std::size_t(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          const int g[3] = {i - 1, j - 1, k - 1};
          int m = 0;
          for (int a = 0; a < 3; ++a)
            if (tissue(a, g)) m |= 1 << a;
          mapPlanes[std::size_t(i)][j][k] = &records[m];
        }
    Material_CellMap = mapPlanes.data();
  }
  ~SarWorld() { Material_CellMap = nullptr; }
};

// A node over the global cells [lo, hi) on every axis with Ex = 1 (real)
// at every node: |E| = 1 in every cell.
struct UniformBox {
  Field_in_Box_Freq_Node n;
  UniformBox(int lo, int hi) {
    n.on_worker = 1;
    n.flags = kBoxSar | kBoxHeat;
    n.freq_count = 1;
    n.freqs = {1e9f};
    n.gx0 = n.gy0 = n.gz0 = lo;
    n.gx1 = n.gy1 = n.gz1 = hi;
    n.x_lo = n.y_lo = n.z_lo = lo + 1;
    n.x_hi = n.y_hi = n.z_hi = hi + 1;
    n.max_e.assign(1, 0.0f);
    Field_in_Box_Freq_Allocate(n);
    for (int i = 0; i < n.nx; ++i)
      for (int j = 0; j < n.ny; ++j)
        for (int k = 0; k <= n.z_hi - n.z_lo; ++k) n.acc[0][0][i][j][k] = 1.0f;
  }
  ~UniformBox() { Field_in_Box_Freq_Release(n); }
};

// The workers' answers computed in place, with one worker holding the
// whole grid.
class DirectExchange final : public BoxCubeExchange {
 public:
  explicit DirectExchange(const Field_in_Box_Freq_Node& n) : n_(n) {}
  int calls = 0;
  void tissueExtent(const BoxCells& X, int low[3], int high[3]) override {
    ++calls;
    Field_in_Box_TissueExtentLocal(X, low, high);
  }
  void wholeMasses(const BoxCells& I, const BoxCells& O, double& mI, double& mO) override {
    ++calls;
    BoxCells a, b;
    mI = Field_in_Box_LocalPart(I, a) ? Field_in_Box_Cube_Mass(n_, a) : 0.0;
    mO = Field_in_Box_LocalPart(O, b) ? Field_in_Box_Cube_Mass(n_, b) : 0.0;
  }
  double cubeMass(const BoxCells& I, const BoxCells& O, const double cube[6]) override {
    ++calls;
    double local[6];
    Field_in_Box_LocalFaces(cube, local);
    BoxCells a, b;
    Field_in_Box_LocalPart(I, a);
    return Field_in_Box_LocalPart(O, b) ? Field_in_Box_Cube_Mass_Fractional(n_, a, b, local) : 0.0;
  }
  void flag(int) override {}
  void barrier() override {}

 private:
  const Field_in_Box_Freq_Node& n_;
};

bool everywhere(int, const int[3]) { return true; }

// Tissue edges inside the closed block of nodes [lo, hi] on every axis.
template <int lo, int hi>
bool block(int axis, const int g[3]) {
  for (int a = 0; a < 3; ++a) {
    const int top = a == axis ? hi - 1 : hi;
    if (g[a] < lo || g[a] > top) return false;
  }
  return true;
}

// A slab of tissue 8 cells thick along z (nodes 10 .. 18), everywhere else.
bool slab(int axis, const int g[3]) { return g[2] >= 10 && g[2] <= (axis == 2 ? 17 : 18); }

struct CubeAnswer {
  BoxCubeResult cube;
  double sar = 0.0;  // power in the cube over the target mass
};

CubeAnswer Search(const Field_in_Box_Freq_Node& n, double mt) {
  const BoxCells box{{n.gx0, n.gx1, n.gy0, n.gy1, n.gz0, n.gz1}};
  const BoxCells local{{n.x_lo, n.x_hi, n.y_lo, n.y_hi, n.z_lo, n.z_hi}};
  const double M = Field_in_Box_Cube_Mass(n, local);
  // The peak and its tied neighbours as the workers report them.
  double best = -1.0;
  int at[3] = {0, 0, 0};
  for (int i = n.x_lo; i < n.x_hi; ++i)
    for (int j = n.y_lo; j < n.y_hi; ++j)
      for (int k = n.z_lo; k < n.z_hi; ++k) {
        const double s = Field_in_Box_Cell_SAR(n, i, j, k, 0);
        if (s > best) {
          best = s;
          at[0] = i - 1;
          at[1] = j - 1;
          at[2] = k - 1;
        }
      }
  std::vector<int> tied;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        const int g[3] = {at[0] + dx, at[1] + dy, at[2] + dz};
        bool inside = true;
        for (int a = 0; a < 3; ++a) inside = inside && g[a] >= box.lo(a) && g[a] < box.hi(a);
        if (!inside) continue;
        const double s = Field_in_Box_Cell_SAR(n, g[0] + 1, g[1] + 1, g[2] + 1, 0);
        if (std::fabs(s - best) / (best + s) < 1e-4) tied.insert(tied.end(), g, g + 3);
      }
  double centre[3];
  Field_in_Box_PeakCentre(at, tied, centre);
  DirectExchange x(n);
  CubeAnswer a;
  a.cube = Field_in_Box_SAR_Connector(box, centre, M, 1000.0, mt, x);
  a.sar = Field_in_Box_SAR_Cube_Power(n, a.cube.inner, a.cube.outer, a.cube.cube, 0) / mt;
  return a;
}

double Edge(const BoxCubeResult& r, int a) { return r.cube[2 * a + 1] - r.cube[2 * a]; }

TEST(BoxSar, UniformTissueCellSarAndBothCubes) {
  SarWorld w(everywhere);
  UniformBox b(5, 35);  // 30 mm of tissue
  const double expected = 0.5 * 1.0 / (2.0 * 1000.0);
  for (int c : {6, 20, 35})
    EXPECT_NEAR(Field_in_Box_Cell_SAR(b.n, c, c, c, 0), expected, 1e-6 * expected);
  EXPECT_NEAR(Field_in_Box_Cell_Mass(20, 20, 20), 1000.0 * kCell * kCell * kCell, 1e-12);
  const struct {
    double mass, edge;
  } targets[] = {{kBoxTargetMass1g, 10.000e-3}, {kBoxTargetMass10g, 21.544e-3}};
  for (const auto& t : targets) {
    const CubeAnswer a = Search(b.n, t.mass);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(Edge(a.cube, axis), t.edge, 1e-3 * t.edge) << t.mass;
    EXPECT_NEAR(a.sar, expected, 5e-3 * expected) << t.mass;
  }
}

TEST(BoxSar, CornerPeakShiftsTheCubeInsideTheTissue) {
  // Tissue in the cells 10 .. 29, the box over 5 .. 34: the peak lies at a
  // tissue corner.
  SarWorld w(block<10, 30>);
  UniformBox b(5, 35);
  const CubeAnswer a = Search(b.n, kBoxTargetMass1g);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_GE(a.cube.cube[2 * axis], 10 * kCell - 1e-9);
    EXPECT_LE(a.cube.cube[2 * axis + 1], 30 * kCell + 1e-9);
    EXPECT_GT(Edge(a.cube, axis), 5 * kCell);  // a cube, not cut at the corner
  }
  EXPECT_NEAR(Edge(a.cube, 0), Edge(a.cube, 1), 1e-9);
  EXPECT_NEAR(Edge(a.cube, 1), Edge(a.cube, 2), 1e-9);
}

TEST(BoxSar, LayerThinnerThanTheEdgeGivesABox) {
  SarWorld w(slab);
  UniformBox b(2, 38);
  const CubeAnswer a = Search(b.n, kBoxTargetMass10g);
  EXPECT_NEAR(Edge(a.cube, 2), 8 * kCell, 1e-9);
  EXPECT_GT(Edge(a.cube, 0), 22 * kCell);
  EXPECT_LT(Edge(a.cube, 0), 36 * kCell);
  EXPECT_NEAR(Edge(a.cube, 0), Edge(a.cube, 1), 1e-9);
  // The cube holds the target mass.
  DirectExchange x(b.n);
  const double m = x.cubeMass(a.cube.inner, a.cube.outer, a.cube.cube);
  EXPECT_NEAR(m, kBoxTargetMass10g, 2e-3 * kBoxTargetMass10g);
}

TEST(BoxSar, CellRules) {
  SarWorld w(block<10, 30>);
  UniformBox b(5, 35);
  const double V = kCell * kCell * kCell;
  // Inside: rho V.  On the tissue's high x face the y and z edges at x = 30
  // have no tissue beyond them and count twice: (4 + 2 x 4) / 12 ... of
  // the twelve quarter terms, 4 x-edges once, 4 y- and 4 z-edges of which
  // the two at x = 30 count twice: (4 + 6 + 6) / 12 = 4/3.
  EXPECT_NEAR(Field_in_Box_Cell_Mass(21, 21, 21), 1000.0 * V, 1e-12);
  EXPECT_NEAR(Field_in_Box_Cell_Mass(30, 21, 21), 1000.0 * V * 4.0 / 3.0, 1e-12);
  // A cell with an edge outside the tissue has no mass and no SAR.
  EXPECT_EQ(Field_in_Box_Cell_Mass(31, 21, 21), 0.0);
  EXPECT_EQ(Field_in_Box_Cell_SAR(b.n, 31, 21, 21, 0), 0.0);
  EXPECT_GT(Field_in_Box_Cell_Power(b.n, 31, 21, 21, 0), 0.0);
  // A perfect conductor on two of the twelve edges (an x- and a z-edge):
  // they lose nothing, the other three x-edges of the field keep theirs.
  const double uniform = 0.5 * 1.0 * V / 2.0;
  EXPECT_NEAR(Field_in_Box_Cell_Power(b.n, 21, 21, 21, 0), uniform, 1e-6 * uniform);
  w.mapPlanes[21][22][21] = &w.pec;
  w.pec.sigma[0] = w.pec.sigma[1] = w.pec.sigma[2] = 1e30f;
  EXPECT_NEAR(Field_in_Box_Cell_Power(b.n, 21, 21, 21, 0), 0.75 * uniform, 1e-6 * uniform);
  // A cell of perfect conductors only: no power, whatever the field holds.
  for (auto& r : w.records) r.sigma[0] = r.sigma[1] = r.sigma[2] = 1e30f;
  EXPECT_EQ(Field_in_Box_Cell_Power(b.n, 26, 26, 26, 0), 0.0);
  for (auto& r : w.records) r.sigma[0] = r.sigma[1] = r.sigma[2] = 0.5f;
  // The fractional mass of a cube whose faces lie on nodes equals the
  // whole-cell mass.
  const BoxCells I{{15, 20, 15, 20, 15, 20}}, O{{14, 21, 14, 21, 14, 21}};
  const double faces[6] = {15 * kCell, 20 * kCell, 15 * kCell, 20 * kCell, 15 * kCell, 20 * kCell};
  EXPECT_NEAR(Field_in_Box_Cube_Mass_Fractional(b.n, I, O, faces), Field_in_Box_Cube_Mass(b.n, I),
              1e-6 * Field_in_Box_Cube_Mass(b.n, I));
  // Half a cell beyond every face: the shell counts half, its edges a
  // quarter, its corners an eighth: (5 + 1)^3 cells.
  const double half[6] = {14.5 * kCell, 20.5 * kCell, 14.5 * kCell, 20.5 * kCell, 14.5 * kCell, 20.5 * kCell};
  EXPECT_NEAR(Field_in_Box_Cube_Mass_Fractional(b.n, I, O, half), 216.0 * 1000.0 * V, 1e-6 * 216.0 * 1000.0 * V);
}

// Tissue (0.5 S/m) on the edges of the node block 10 .. 30, lossless air
// around it.
struct LossyBlockWorld : SarWorld {
  LossyBlockWorld() : SarWorld(block<10, 30>) {
    for (int m = 0; m < 8; ++m)
      for (int a = 0; a < 3; ++a) records[m].sigma[a] = (m >> a) & 1 ? 0.5f : 0.0f;
  }
};

TEST(BoxSar, ACellAtTheTissueSurfaceTakesOnlyItsTissueEdgesLosses) {
  LossyBlockWorld w;
  UniformBox b(5, 35);
  // The normal field in the air beyond the high x face is four times the
  // tissue's; Ey is 1 everywhere.
  for (int i = 0; i < b.n.nx; ++i)
    for (int j = 0; j < b.n.ny; ++j)
      for (int k = 0; k <= b.n.z_hi - b.n.z_lo; ++k) {
        const int gx = i + b.n.x_lo - 1;
        b.n.acc[0][0][i][j][k] = gx >= 10 && gx < 30 ? 1.0f : 4.0f;
        b.n.acc[2][0][i][j][k] = 1.0f;
      }
  const double V = kCell * kCell * kCell;
  // Cell 30 has air x-edges (Ex = 4) and its y- and z-edges at x = 30 in
  // tissue: only the two y-edges there lose, a quarter each to this cell.
  // Taking the largest conductivity of the twelve with the cell's mean
  // field would give 0.5 (16 + 0.25 + 0) V / 2 = 4.06 V.
  const double shell = 2 * 0.25 * 0.5 * 1.0 * V / 2.0;
  EXPECT_NEAR(Field_in_Box_Cell_Power(b.n, 31, 21, 21, 0), shell, 1e-6 * shell);
  EXPECT_EQ(Field_in_Box_Cell_SAR(b.n, 31, 21, 21, 0), 0.0);
  // Inside, the SAR stays sigma |E|^2 / (2 rho) of the cell's own edges.
  EXPECT_NEAR(Field_in_Box_Cell_SAR(b.n, 21, 21, 21, 0), 0.5 * 2.0 / 2000.0, 1e-9);
  // The box holds exactly the tissue edges' losses: 20 x 21 x 21 x- and
  // as many y-edges with |E| = 1.
  const BoxCells local{{b.n.x_lo, b.n.x_hi, b.n.y_lo, b.n.y_hi, b.n.z_lo, b.n.z_hi}};
  const double edges = 2.0 * 20 * 21 * 21 * 0.5 * V / 2.0;
  EXPECT_NEAR(Field_in_Box_Cube_Power(b.n, local, 0), edges, 1e-6 * edges);
}

TEST(BoxSar, BoxPowerIsTheSumOfTheEdgeLossesOverTheirDualVolumes) {
  LossyBlockWorld w;
  // A graded grid: the dual widths differ from the cell widths.
  for (int i = 0; i < w.n; ++i) {
    w.localWidths[std::size_t(i)] = float(kCell * (1.0 + 0.05 * (i % 7)));
    w.localDuals[std::size_t(i)] = float(kCell * (1.0 + 0.03 * (i % 5)));
  }
  UniformBox b(5, 35);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (auto& set : b.n.acc)
    for (int i = 0; i < b.n.nx; ++i)
      for (int j = 0; j < b.n.ny; ++j)
        for (int k = 0; k <= b.n.z_hi - b.n.z_lo; ++k) set[0][i][j][k] = value(rng);
  // Every tissue edge by itself: sigma |E|^2 (length x dual widths) / 2.
  double expected = 0.0;
  for (int axis = 0; axis < 3; ++axis)
    for (int gi = 10; gi <= 30; ++gi)
      for (int gj = 10; gj <= 30; ++gj)
        for (int gk = 10; gk <= 30; ++gk) {
          const int g[3] = {gi, gj, gk};
          if (!block<10, 30>(axis, g)) continue;
          const int l[3] = {gi + 1, gj + 1, gk + 1};
          double V = 1.0;
          for (int a = 0; a < 3; ++a)
            V *= a == axis ? w.localWidths[std::size_t(l[a])] : w.localDuals[std::size_t(l[a])];
          const int a = l[0] - b.n.x_lo, bb = l[1] - b.n.y_lo, c = l[2] - b.n.z_lo;
          const double re = b.n.acc[2 * axis][0][a][bb][c], im = b.n.acc[2 * axis + 1][0][a][bb][c];
          expected += 0.5 * (re * re + im * im) * V / 2.0;
        }
  const BoxCells local{{b.n.x_lo, b.n.x_hi, b.n.y_lo, b.n.y_hi, b.n.z_lo, b.n.z_hi}};
  EXPECT_NEAR(Field_in_Box_Cube_Power(b.n, local, 0), expected, 1e-6 * expected);
}

// A scripted exchange: the tissue extent is the asked box itself, whole
// masses and cube masses are fixed values.
class ScriptedExchange final : public BoxCubeExchange {
 public:
  double whole = 0.0, cube = 0.0;
  int extents = 0, masses = 0, cubes = 0, flags = 0;
  void tissueExtent(const BoxCells& X, int low[3], int high[3]) override {
    ++extents;
    for (int a = 0; a < 3; ++a) {
      low[a] = X.lo(a);
      high[a] = X.hi(a);
    }
  }
  void wholeMasses(const BoxCells&, const BoxCells&, double& mI, double& mO) override {
    ++masses;
    mI = mO = whole;
  }
  double cubeMass(const BoxCells&, const BoxCells&, const double[6]) override {
    ++cubes;
    return cube;
  }
  void flag(int) override { ++flags; }
  void barrier() override {}
};

TEST(BoxSar, SearchesEndWithoutHanging) {
  SarWorld w(everywhere);
  const BoxCells box{{10, 14, 10, 14, 10, 14}};
  const double c[3] = {12 * kCell, 12 * kCell, 12 * kCell};
  {
    // The cube fills the whole tissue extent with faces on its nodes, so
    // the inner and the outer box coincide (W = 0): the fine search stops
    // after its first step although the mass is far from the target.
    ScriptedExchange x;
    x.whole = 0.5e-3;
    x.cube = 0.5e-3;
    const BoxCubeResult r = Field_in_Box_SAR_Connector(box, c, 1.0, 1e-3, 1e-3, x);
    EXPECT_EQ(x.cubes, 1);
    EXPECT_TRUE(r.inner == r.outer);
  }
  {
    // Masses that never reach the target: the growth ends at its limit.
    ScriptedExchange x;
    const BoxCubeResult r = Field_in_Box_SAR_Connector(box, c, 1.0, 1000.0, 1e-3, x);
    EXPECT_LE(r.iterations, 3 * kBoxSearchLimit);
    EXPECT_GE(x.masses, kBoxSearchLimit);
  }
  {
    // No tissue mass above the target (an air box): the whole box, and
    // not a single message.
    ScriptedExchange x;
    const BoxCubeResult r = Field_in_Box_SAR_Connector(box, c, 0.0, 0.0, 1e-3, x);
    EXPECT_EQ(x.extents + x.masses + x.cubes + x.flags, 0);
    EXPECT_TRUE(r.inner == box);
    EXPECT_NEAR(r.cube[1], 14 * kCell, 1e-9);
  }
  // The workers skip the search by the same test, before any collective.
  UniformBox b(10, 14);
  Field_in_Box_Mass_Average_SAR(b.n, 0.0, kBoxTargetMass1g);
  Field_in_Box_Mass_Average_SAR(b.n, 0.005, kBoxTargetMass10g);
}

// ---- process 0 -------------------------------------------------------------

TEST(BoxResults, PeakPositionIsTheCentreOfThePeakAndItsTiedNeighbours) {
  SarWorld w(everywhere);
  const int peak[3] = {10, 20, 30};
  double c[3];
  Field_in_Box_PeakCentre(peak, {}, c);
  const double node = double(Grid_NodeX[11]) * 0.5 + double(Grid_NodeX[10]) * 0.5;
  EXPECT_DOUBLE_EQ(c[0], node);
  // Tied cells at x - 1 and z + 1 (and one too far away, and a -1 entry).
  std::vector<int> tied = {9, 20, 30, 10, 20, 31, 13, 20, 30, -1, -1, -1};
  Field_in_Box_PeakCentre(peak, tied, c);
  EXPECT_DOUBLE_EQ(c[0], 0.5 * (double(Grid_NodeX[11]) + double(Grid_NodeX[9])));
  EXPECT_DOUBLE_EQ(c[1], 0.5 * (double(Grid_NodeY[21]) + double(Grid_NodeY[20])));
  EXPECT_DOUBLE_EQ(c[2], 0.5 * (double(Grid_NodeZ[32]) + double(Grid_NodeZ[30])));
}

TEST(BoxResults, FileLayout) {
  // One configuration, two groups, three frequencies: the second group's
  // SAR block at byte 132, its heat block at byte 12.
  EXPECT_EQ(Field_in_Box_SarOffset(3, 0 * 2 + 1), 132);
  EXPECT_EQ(Field_in_Box_HeatOffset(3, 1), 12);
  EXPECT_EQ(Field_in_Box_DistOffset(3, 4, 5, 6, 0), 4 * (4 + 5 + 6));
  EXPECT_EQ(Field_in_Box_DistOffset(3, 4, 5, 6, 2), 4 * (4 + 5 + 6) + 2 * 4 * 3 * 4 * 5 * 6);
  // A SAR record: 11 big-endian floats.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  {
    Data_Stream s(&buffer);
    Field_in_Box_SAR_Record r;
    r.peakSar = 1.0f;
    r.pAbs = -2.0f;
    Field_in_Box_WriteSarRecord(s, r);
  }
  const QByteArray bytes = buffer.data();
  ASSERT_EQ(bytes.size(), 44);
  EXPECT_EQ(uint8_t(bytes[0]), 0x3F);
  EXPECT_EQ(uint8_t(bytes[1]), 0x80);
  EXPECT_EQ(uint8_t(bytes[40]), 0xC0);
}

TEST(BoxResults, InputPowerAndAcceptedPower) {
  Field_in_Box_Freq_Connector_Node r;
  r.freqCount = 2;
  r.spectra.allocate(2, 1, 0, 0, 0);
  // Voltage quadruple (a, b, c, d) of source 0: 0.5 |c a + b d|.
  const int v = SourceSpectrumTable::kVoltageM;
  r.spectra.at(v, 0, 0) = 2.0f;
  r.spectra.at(v + 2, 0, 0) = 3.0f;
  r.spectra.at(v, 1, 0) = 1.0f;
  r.spectra.at(v + 2, 1, 0) = 1.0f;
  r.pathPower = {1.0f, 2.0f, 0.0f};
  for (int& k : Face_KindGlobal) k = 0;
  std::vector<float> pIn, pAcc;
  Field_in_Box_InputPower(r, pIn, pAcc);
  EXPECT_EQ(pIn, (std::vector<float>{3.0f, 0.5f}));
  EXPECT_EQ(pAcc, (std::vector<float>{2.0f, 1.5f}));
  // A PEC mirror on x- doubles P_in.
  Face_KindGlobal[0] = 1;
  Field_in_Box_InputPower(r, pIn, pAcc);
  EXPECT_EQ(pIn[0], 6.0f);
  Face_KindGlobal[0] = 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BoxIndex, ThreeBoxExample) {
  const struct {
    const char* name;
    int b[6];
    uint32_t flags;
  } boxes[] = {{"B0", {10, 10, 5, 30, 40, 25}, 0}, {"B1", {0, 0, 0, 8, 8, 8}, 3}, {"B2", {2, 4, 6, 12, 14, 16}, 5}};
  int k = 0;
  Field_in_Box_Freq_Connector_Node* tail = nullptr;
  for (const auto& x : boxes) {
    auto* r = new Field_in_Box_Freq_Connector_Node;
    r->name = x.name;
    r->x0 = x.b[0];
    r->y0 = x.b[1];
    r->z0 = x.b[2];
    r->x1 = x.b[3];
    r->y1 = x.b[4];
    r->z1 = x.b[5];
    r->flags = x.flags;
    for (int kind = 0; kind < 4; ++kind) r->paths[kind] = Field_in_Box_Freq_FileName(kind, k);
    ++k;
    (tail ? tail->next : Field_in_Box_Freq_Connector_List) = r;
    tail = r;
  }
  const std::string path = probe::ScratchPath("box_index.xml");
  {
    XmlWriter w(path, "1.0", "ISO-8859-1");
    OutputIndex_Field_in_Box_Freq(w);
    w.endAllElements();
    w.flush();
  }
  const std::string text = ReadAll(path);
  QFile::remove(QString::fromStdString(path));
  while (Field_in_Box_Freq_Connector_List) {
    auto* next = Field_in_Box_Freq_Connector_List->next;
    delete Field_in_Box_Freq_Connector_List;
    Field_in_Box_Freq_Connector_List = next;
  }
  const std::size_t body = text.find("\n<Field_in_Boxs");
  ASSERT_NE(body, std::string::npos) << text;
  EXPECT_EQ(text.substr(body),
            "\n<Field_in_Boxs directory=\"Output/Field_in_Box_Freq\" domain=\"1\">"
            "\n\t<Field_in_Box objectname=\"B0\">"
            "\n\t\t<Position direction=\"2\" endZ=\"25\" endY=\"40\" endX=\"30\" startZ=\"5\" startY=\"10\" startX=\"10\" />\t\t"
            "\n\t\t<Distribution>"
            "\n\t\t</Distribution>"
            "\n\t</Field_in_Box>"
            "\n\t<Field_in_Box objectname=\"B1\">"
            "\n\t\t<Position direction=\"2\" endZ=\"8\" endY=\"8\" endX=\"8\" startZ=\"0\" startY=\"0\" startX=\"0\" />\t\t"
            "\n\t\t<SAR Enabled=\"true\" fileName=\"Field_in_Box_Freq_SAR1.dat\" />\t\t"
            "\n\t\t<Heat Enabled=\"true\" fileName=\"Field_in_Box_Freq_Heat1.dat\" />\t\t"
            "\n\t\t<Distribution>"
            "\n\t\t\t<SAR enabled=\"true\" sarDistributionFile=\"Field_in_Box_Freq_DistSar1.dat\" />\t\t\t"
            "\n\t\t\t<Heat enabled=\"true\" heatDistributionFile=\"Field_in_Box_Freq_DistHeat1.dat\" />\t\t\t"
            "\n\t\t</Distribution>"
            "\n\t</Field_in_Box>"
            "\n\t<Field_in_Box objectname=\"B2\">"
            "\n\t\t<Position direction=\"2\" endZ=\"16\" endY=\"14\" endX=\"12\" startZ=\"6\" startY=\"4\" startX=\"2\" />\t\t"
            "\n\t\t<SAR Enabled=\"true\" fileName=\"Field_in_Box_Freq_SAR2.dat\" />\t\t"
            "\n\t\t<Distribution>"
            "\n\t\t</Distribution>"
            "\n\t</Field_in_Box>"
            "\n</Field_in_Boxs>");
}

}  // namespace

namespace {

// ---- resume blocks -----------------------------------------------------------

QByteArray WriteBlocks() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  Data_Stream out(&buffer);
  EXPECT_TRUE(Field_in_Box_Freq_WriteResume(out));
  return buffer.data();
}

bool ReadBlocks(const QByteArray& bytes, std::string* why) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream in(&buffer);
  return Field_in_Box_Freq_ReadResume(in, why);
}

TEST(BoxResume, WriteThenReadRestoresBitForBitAndRefusesAShortBlock) {
  SarWorld w(everywhere);
  // Two boxes on this worker (two frequencies, then one) and one that
  // misses it, which writes nothing.
  auto* a = new UniformBox(5, 9);
  auto* b = new UniformBox(3, 6);
  Field_in_Box_Freq_Node missing;
  missing.freq_count = 1;
  missing.max_e.assign(1, 0.5f);
  a->n.next = &b->n;
  b->n.next = &missing;
  Field_in_Box_Freq_List = &a->n;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> saved;
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    for (float& m : n->max_e) saved.push_back(m = u(rng));
    for (auto& set : n->acc)
      for (float*** blk : set)
        for (std::size_t q = 0; q < n->blockFloats(); ++q) saved.push_back(blk[0][0][q] = u(rng));
  }
  const QByteArray bytes = WriteBlocks();
  // max_e of both boxes, then per frequency six blocks of nx ny nz_padded.
  const int64_t blockA = 5 * 5 * 8, blockB = 4 * 4 * 4;
  EXPECT_EQ(bytes.size(), 4 * (1 + 6 * blockA + 1 + 6 * blockB));
  Field_in_Box_Freq_Reset();
  std::string why;
  ASSERT_TRUE(ReadBlocks(bytes, &why)) << why;
  std::vector<float> restored;
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    for (float m : n->max_e) restored.push_back(m);
    for (auto& set : n->acc)
      for (float*** blk : set)
        for (std::size_t q = 0; q < n->blockFloats(); ++q) restored.push_back(blk[0][0][q]);
  }
  EXPECT_EQ(std::memcmp(saved.data(), restored.data(), saved.size() * sizeof(float)), 0);
  EXPECT_FALSE(ReadBlocks(bytes.left(bytes.size() - 4), &why));
  EXPECT_NE(why.find("box monitor"), std::string::npos) << why;
  Field_in_Box_Freq_List = nullptr;
  delete b;
  delete a;
}

}  // namespace
