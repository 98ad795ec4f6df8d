// Currents on object surfaces: the workers' sample search, back flags and
// running transform on a small grid; process 0's mesh and result files, the
// normaliser and the index section.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "materials/Material.h"
#include "power/Case_CurrentOnSurface.h"
#include "power/CurrentOnSurface.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"
#include "support/scratch_path.h"
#include "update/Field_Arrays.h"

namespace {

// ---- a worker's small grid -------------------------------------------------

constexpr int kN = 12;  // local entries per axis; cells of 1 mm, node i at i mm

struct World {
  std::vector<float> node, centre;
  std::vector<float> data[3];
  std::vector<float**> rows[3];
  std::vector<float*> cols[3];
  std::vector<E_Material_Record*> map;
  std::vector<E_Material_Record**> mapRows;
  std::vector<E_Material_Record***> mapPlanes;
  E_Material_Record vacuum{};
  std::deque<E_Material_Record> metal;

  World() {
    for (int i = 0; i < kN; ++i) {
      node.push_back(float(i) * 1e-3f);
      centre.push_back((float(i) + 0.5f) * 1e-3f);
    }
    Local_NodeX = Local_NodeY = Local_NodeZ = node.data();
    Local_CellCentreX = Local_CellCentreY = Local_CellCentreZ = centre.data();
    for (int a = 0; a < 3; ++a) {
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = 9;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = 8;
    }
    float**** fields[3] = {&Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 3; ++c) {
      data[c].assign(std::size_t(kN * kN * kN), 0.0f);
      cols[c].resize(std::size_t(kN * kN));
      rows[c].resize(std::size_t(kN));
      for (int i = 0; i < kN * kN; ++i) cols[c][std::size_t(i)] = data[c].data() + i * kN;
      for (int i = 0; i < kN; ++i) rows[c][std::size_t(i)] = cols[c].data() + i * kN;
      *fields[c] = rows[c].data();
    }
    map.assign(std::size_t(kN * kN * kN), &vacuum);
    mapRows.resize(std::size_t(kN * kN));
    mapPlanes.resize(std::size_t(kN));
    for (int i = 0; i < kN * kN; ++i) mapRows[std::size_t(i)] = map.data() + i * kN;
    for (int i = 0; i < kN; ++i) mapPlanes[std::size_t(i)] = mapRows.data() + i * kN;
    Material_CellMap = mapPlanes.data();
  }
  ~World() {
    Material_CellMap = nullptr;
    Field_Hx = Field_Hy = Field_Hz = nullptr;
    Local_NodeX = Local_NodeY = Local_NodeZ = nullptr;
    Local_CellCentreX = Local_CellCentreY = Local_CellCentreZ = nullptr;
  }
  // The edges of the given components of cell (i, j, k) become metal.
  void metalEdges(int i, int j, int k, std::initializer_list<int> components, float sigma = 1e30f) {
    E_Material_Record r = *mapPlanes[std::size_t(i)][j][k];
    for (int e : components) r.sigma[e] = sigma;
    metal.push_back(r);
    mapPlanes[std::size_t(i)][j][k] = &metal.back();
  }
  float& h(int c, const std::array<int32_t, 3>& t) { return rows[c][std::size_t(t[0])][t[1]][t[2]]; }
};

// A surface asks the neighbour exchanges for whole planes (its samples read
// the fields on every cell of a shared plane) until the outputs are released.
TEST(CurrentOnSurfaceExchange, ASurfaceAsksForWholePlanesUntilTheRelease) {
  Exchange_WholePlanesAsked = 0;
  std::unique_ptr<CurrentOnSurface> s = CurrentOnSurface_Create(1, "surface");
  CurrentOnSurface_Setup(*s, 0, nullptr, 0, nullptr, nullptr, {});
  EXPECT_EQ(Exchange_WholePlanesAsked, 1);
  CurrentOnSurface_Free();
  EXPECT_EQ(Exchange_WholePlanesAsked, 0);
}

TEST(CurrentOnSurfaceLocate, AxisSearchOnEachSide) {
  const float c[6] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  struct Case {
    int lo, hi, s;
    float x;
    int want;
  };
  const Case cases[] = {
      {0, 5, 0, 2.2f, 2},  {0, 5, 0, 2.5f, 3},   // nearest; a tie moves up
      {0, 5, 0, -7.0f, 0}, {0, 5, 0, 9.0f, 5},   {1, 3, 0, 4.6f, 3},
      {0, 5, 1, 2.2f, 3},  {0, 5, 1, 2.0f, 2},   // the lowest not below x
      {0, 5, 1, -1.0f, 0}, {0, 5, 1, 7.0f, 5},   {0, 5, 1, 2.0000005f, 2},
      {0, 5, -1, 2.2f, 2}, {0, 5, -1, 2.0f, 2},  // the highest not above x
      {0, 5, -1, 1.9995f, 2}, {0, 5, -1, 1.998f, 1}, {0, 5, -1, 7.0f, 5}, {0, 5, -1, -1.0f, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CurrentOnSurface_Locate_Axis(c, k.lo, k.hi, k.s, k.x), k.want)
        << "side " << k.s << " at " << k.x << " in " << k.lo << ".." << k.hi;
}

TEST(CurrentOnSurfaceLocate, SamplesOnBothSidesOfAPointOnANodePlane) {
  // A point at (3.6, 3.4, 4) mm with the normal along +z: the tangential
  // components sit one centre above and one below; on the other axes front
  // and back coincide (the nearest coordinate); Hz lies in the node plane.
  World w;
  const float pos[3] = {3.6e-3f, 3.4e-3f, 4e-3f};
  const float up[3] = {0.0f, 0.005f, 1.0f}, down[3] = {0.0f, -0.005f, -1.0f};
  using T = std::array<int32_t, 3>;
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(0, pos, up), (T{4, 3, 4}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(0, pos, down), (T{4, 3, 3}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(1, pos, up), (T{3, 3, 4}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(1, pos, down), (T{3, 3, 3}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(2, pos, up), (T{3, 3, 4}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(2, pos, down), (T{3, 3, 4}));
  // A slanted normal separates the samples on both its axes.
  const float slant[3] = {0.7f, 0.0f, 0.7f}, back[3] = {-0.7f, 0.0f, -0.7f};
  const float p2[3] = {3.7e-3f, 3.4e-3f, 4.2e-3f};
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(1, p2, slant), (T{4, 3, 4}));
  EXPECT_EQ(CurrentOnSurface_Locate_Cell(1, p2, back), (T{3, 3, 3}));
}

TEST(CurrentOnSurfaceBackFlag, MetalBetweenTheSamplesDecides) {
  // The samples of the test above: Hx front (4, 3, 4), back (4, 3, 3); Hz
  // (3, 3, 4) on both sides; the slanted pair of Hy (4, 3, 4) and (3, 3, 3).
  using T = std::array<int32_t, 3>;
  struct Case {
    const char* what;
    void (*build)(World&);
    int c;
    T front, back;
    int want;
  };
  const Case cases[] = {
      {"free space", [](World&) {}, 0, {4, 3, 4}, {4, 3, 3}, 0},
      {"a dielectric", [](World& w) { w.metalEdges(4, 3, 3, {0, 1, 2}, 999.0f); }, 0, {4, 3, 4}, {4, 3, 3}, 0},
      {"a sheet in the node plane z = 4",
       [](World& w) {
         for (int i = 0; i < kN; ++i)
           for (int j = 0; j < kN; ++j) w.metalEdges(i, j, 4, {0, 1});
       },
       0, {4, 3, 4}, {4, 3, 3}, 1},
      {"a sheet at exactly the threshold",
       [](World& w) {
         for (int i = 0; i < kN; ++i)
           for (int j = 0; j < kN; ++j) w.metalEdges(i, j, 4, {0, 1}, 1000.0f);
       },
       0, {4, 3, 4}, {4, 3, 3}, 1},
      {"a sheet just below the threshold",
       [](World& w) {
         for (int i = 0; i < kN; ++i)
           for (int j = 0; j < kN; ++j) w.metalEdges(i, j, 4, {0, 1}, 999.9f);
       },
       0, {4, 3, 4}, {4, 3, 3}, 0},
      {"the top of a closed metal block",
       [](World& w) {
         for (int i = 0; i < kN; ++i)
           for (int j = 0; j < kN; ++j) {
             for (int k = 0; k < 4; ++k) w.metalEdges(i, j, k, {0, 1, 2});
             w.metalEdges(i, j, 4, {0, 1});
           }
       },
       0, {4, 3, 4}, {4, 3, 3}, 1},
      {"front and back equal, open face", [](World&) {}, 2, {3, 3, 4}, {3, 3, 4}, 0},
      {"front and back equal, metal face", [](World& w) { w.metalEdges(3, 3, 4, {0, 1}); w.metalEdges(3, 4, 4, {0});
         w.metalEdges(4, 3, 4, {1}); }, 2, {3, 3, 4}, {3, 3, 4}, 1},
      {"a face beside the E update range", [](World&) {}, 0, {10, 3, 4}, {10, 3, 3}, 1},
      {"a slanted pair joined round a corner", [](World&) {}, 1, {4, 3, 4}, {3, 3, 3}, 0},
      {"a slanted pair behind a sheet",
       [](World& w) {
         for (int i = 0; i < kN; ++i)
           for (int j = 0; j < kN; ++j) w.metalEdges(i, j, 4, {0, 1});
       },
       1, {4, 3, 4}, {3, 3, 3}, 1},
  };
  for (const Case& k : cases) {
    World w;
    k.build(w);
    CurrentOnSurface s;
    EXPECT_EQ(CurrentOnSurface_BackFlag(s, k.c, k.front, k.back), k.want) << k.what;
  }
}

TEST(CurrentOnSurfaceTransform, NormalCrossTheSampleDifferenceAtEachFrequency) {
  World w;
  const int oldSub = Dft_Subsample;
  const float oldDt = Case_TimeStep, oldDtU = Case_TimeStepUpdate, oldHigh = Source_FreqHigh;
  Case_TimeStep = Case_TimeStepUpdate = 1e-12f;
  Source_FreqHigh = 0.8e11f;  // 0.2 / 0.8e11 / 1e-12 = 2.5: every second step, no weight
  Dft_Subsample = 1;
  CurrentOnSurface s;
  s.F = 2;
  s.freqs = {1e9f, 3e9f};
  s.P = 2;
  s.points = {5, 7};
  s.normals = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f}};
  for (int c = 0; c < 3; ++c) {
    s.front[std::size_t(c)] = {{4, 3, 4}, {2, 2, 2}};
    s.back[std::size_t(c)] = {{4, 3, 3}, {2, 2, 1}};
    s.backFlag[std::size_t(c)] = {1, 0};
  }
  for (auto& a : s.acc) a.assign(4, FloatComplex());
  s.results.assign(4, 0.0f);
  w.h(0, {4, 3, 4}) = 2.0f;
  w.h(0, {4, 3, 3}) = 0.5f;  // hx = 1.5 at point 0
  w.h(1, {4, 3, 4}) = -1.0f;  // hy = -1 (nothing behind)
  w.h(2, {2, 2, 2}) = 4.0f;  // point 1: hz = 4, the back sample is not subtracted
  w.h(2, {2, 2, 1}) = 100.0f;
  for (int n = 0; n < 4; ++n) CurrentOnSurface_DFT(s, n);  // steps 0 and 2 count
  for (int f = 0; f < 2; ++f) {
    const float omega = float(double(s.freqs[std::size_t(f)]) * 6.283185308);
    float re = 0.0f, im = 0.0f;
    for (int n : {0, 2}) {
      const float phase = omega * float(n) * 1e-12f;
      re += std::cos(phase);
      im += -std::sin(phase);
    }
    // Point 0, n = z: J = (-hy, hx, 0) = (1, 1.5, 0).
    const FloatComplex& jx = s.acc[0][std::size_t(f * 2)];
    const FloatComplex& jy = s.acc[1][std::size_t(f * 2)];
    EXPECT_FLOAT_EQ(jx.re, 1.0f * re) << "frequency " << f;
    EXPECT_FLOAT_EQ(jx.im, 1.0f * im);
    EXPECT_FLOAT_EQ(jy.re, 1.5f * re);
    EXPECT_EQ(s.acc[2][std::size_t(f * 2)].re, 0.0f);
    // Point 1, n = (0.6, 0.8, 0), h = (0, 0, 4): J = (3.2, -2.4, 0).
    EXPECT_FLOAT_EQ(s.acc[0][std::size_t(f * 2 + 1)].re, 0.8f * 4.0f * re);
    EXPECT_FLOAT_EQ(s.acc[1][std::size_t(f * 2 + 1)].im, -0.6f * 4.0f * im);
  }
  // Disabled: nothing accumulates; the reset zeroes everything.
  const std::vector<FloatComplex> before = s.acc[0];
  Dft_Subsample = 0;
  CurrentOnSurface_DFT(s, 6);
  EXPECT_EQ(std::memcmp(before.data(), s.acc[0].data(), before.size() * sizeof(FloatComplex)), 0);
  Dft_Subsample = oldSub;
  Case_TimeStep = oldDt;
  Case_TimeStepUpdate = oldDtU;
  Source_FreqHigh = oldHigh;
}

TEST(CurrentOnSurfaceSelect, SubdomainWidenedByAThousandthOfItsEndCells) {
  // Nodes every 1 mm (every 2 mm along z), origin 1 mm along x; case unit mm.
  std::vector<float> nx, nz;
  for (int i = 0; i <= 10; ++i) {
    nx.push_back(float(i) * 1e-3f);
    nz.push_back(float(i) * 2e-3f);
  }
  float* old[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const float oldOrigin = Grid_OriginX, oldUnit = Case_UnitScale;
  Grid_NodeX = Grid_NodeY = nx.data();
  Grid_NodeZ = nz.data();
  Grid_OriginX = 1e-3f;
  Case_UnitScale = 1e-3f;
  // x: global cells 0..5 are 1..6 mm absolute; y 0..10; z cells 2..4 are
  // 4..8 mm (cells of 2 mm: margin 0.002 mm).
  const SubdomainRow lower{0, 5, 0, 10, 2, 4}, upper{5, 10, 0, 10, 2, 4};
  struct Case {
    float x, y, z;
    bool inLower, inUpper;
  };
  const Case cases[] = {
      {3.0f, 5.0f, 6.0f, true, false},
      {6.0f, 5.0f, 6.0f, true, true},        // on the shared face: both
      {6.0009f, 5.0f, 6.0f, true, true},     // inside the lower one's margin of 0.001 mm
      {6.0012f, 5.0f, 6.0f, false, true},    // past it
      {0.9995f, 5.0f, 6.0f, true, false},    // below the first node, inside the margin
      {0.998f, 5.0f, 6.0f, false, false},
      {3.0f, 5.0f, 3.9985f, true, false},    // the z margin is 0.002 mm
      {3.0f, 5.0f, 3.997f, false, false},
      {3.0f, 5.0f, 8.0019f, true, false},
      {3.0f, 10.0009f, 6.0f, true, false},  // y 0..10 mm, margin 0.001 mm
      {3.0f, 10.0011f, 6.0f, false, false},
      {3.0f, 10.0025f, 6.0f, false, false},
  };
  std::vector<float> points;
  for (const Case& c : cases)
    for (float v : {c.x, c.y, c.z}) points.push_back(v);
  const std::vector<int32_t> a = CurrentOnSurface_SelectPoints(points.data(), int(std::size(cases)), lower);
  const std::vector<int32_t> b = CurrentOnSurface_SelectPoints(points.data(), int(std::size(cases)), upper);
  std::vector<int32_t> wantA, wantB;
  for (int32_t p = 0; p < int32_t(std::size(cases)); ++p) {
    if (cases[p].inLower) wantA.push_back(p);
    if (cases[p].inUpper) wantB.push_back(p);
  }
  EXPECT_EQ(a, wantA);
  EXPECT_EQ(b, wantB);
  EXPECT_TRUE(CurrentOnSurface_SelectPoints(points.data(), 0, lower).empty());
  Grid_NodeX = old[0];
  Grid_NodeY = old[1];
  Grid_NodeZ = old[2];
  Grid_OriginX = oldOrigin;
  Case_UnitScale = oldUnit;
}

// ---- process 0 ----------------------------------------------------------

std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t I32(const std::vector<unsigned char>& b, std::size_t at) {
  return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]));
}

float F32(const std::vector<unsigned char>& b, std::size_t at) {
  const uint32_t u = uint32_t(I32(b, at));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

struct Folder {
  std::string old = Output_FolderPath;
  int configs = Opt_ConfigCount, groups = Group_Count, workers = Mpi_WorkerCount;
  std::string path = probe::ScratchPath("cof_output");
  Folder() {
    QDir(QString::fromStdString(path)).removeRecursively();
    Output_FolderPath = path;
    Mpi_WorkerCount = 0;  // no worker sends anything
  }
  ~Folder() {
    QDir(QString::fromStdString(path)).removeRecursively();
    Output_FolderPath = old;
    Opt_ConfigCount = configs;
    Group_Count = groups;
    Mpi_WorkerCount = workers;
  }
};

// A square of two triangles, and a triangle of a second configuration.
const float kPoints[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const float kNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const int32_t kTriangles[8] = {9, 0, 1, 2, 9, 0, 2, 3};

// The planes beyond a shared face whose edges a worker holds: one where a
// single box lies across (one cell thick or more); none at the grid's ends
// or where two boxes share the face.
TEST(CurrentOnSurfaceOwner, EdgeReachAcrossASingleNeighbour) {
  const std::vector<SubdomainRow> saved = Case_SubdomainTable;
  Case_SubdomainTable = {{0, 12, 0, 24, 0, 40}, {12, 13, 0, 24, 0, 40}, {13, 24, 0, 12, 0, 40},
                         {13, 24, 12, 24, 0, 40}};
  const struct {
    int row, axis, side, reach;
  } cases[] = {
      {0, 0, 0, 0},  // the grid's end
      {0, 0, 1, 1},  // a one-cell neighbour
      {1, 0, 0, 1},  {1, 0, 1, 0},  // two boxes across
      {2, 0, 0, 0},  // across lies a box of another y extent
      {2, 1, 1, 1},  {3, 1, 0, 1}, {2, 2, 1, 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(CurrentOnSurface_EdgeReach(Case_SubdomainTable[std::size_t(k.row)], k.axis, k.side), k.reach)
        << "row " << k.row << " axis " << k.axis << " side " << k.side;
  Case_SubdomainTable = saved;
}

// A worker holds a tangential H sample in a ghost cell beyond one shared
// face, not beyond two at once (no exchange brings those), and the edges
// of the back-flag search only as far as a neighbour sends them.
TEST(CurrentOnSurfaceOwner, CoversNoCornerGhostAndOnlyTheEdgesANeighbourSends) {
  const std::vector<SubdomainRow> saved = Case_SubdomainTable;
  const int oldCells[3] = {Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]};
  Case_CellCount[0] = 24, Case_CellCount[1] = 24, Case_CellCount[2] = 40;
  // Two by one by two, cut at x = 12 and z = 20.
  Case_SubdomainTable = {{0, 12, 0, 24, 0, 20}, {12, 24, 0, 24, 0, 20}, {0, 12, 0, 24, 20, 40},
                         {12, 24, 0, 24, 20, 40}};
  const auto& T = Case_SubdomainTable;
  // Hy samples at x cells 11 and 12, z cells 20 and 19.
  const std::array<int32_t, 3> front{11, 8, 20}, back{12, 9, 19};
  EXPECT_FALSE(CurrentOnSurface_Covers(T[1], 1, front, back));  // front: x ghost and z ghost
  EXPECT_FALSE(CurrentOnSurface_Covers(T[2], 1, front, back));  // back: x ghost and z ghost
  EXPECT_TRUE(CurrentOnSurface_Covers(T[3], 1, front, back));   // each one ghost
  EXPECT_TRUE(CurrentOnSurface_Covers(T[0], 1, front, back));
  // Hz with its front in the first cell past x = 12 and its back in the
  // ghost cell: the search reads the edges of the plane x = 11 ...
  const std::array<int32_t, 3> inner{12, 8, 30}, ghost{11, 8, 30};
  EXPECT_TRUE(CurrentOnSurface_Covers(T[3], 2, inner, ghost));
  // ... which no single worker sends when two boxes lie across that face.
  Case_SubdomainTable = {{0, 12, 0, 12, 0, 40}, {0, 12, 12, 24, 0, 40}, {12, 24, 0, 24, 0, 40}};
  EXPECT_FALSE(CurrentOnSurface_Covers(T[2], 2, inner, ghost));
  Case_SubdomainTable = saved;
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = oldCells[a];
}

TEST(CurrentOnSurfaceFiles, CaseMeshInEveryFileThenResultsBehindTheSelectedMesh) {
  Folder folder;
  Opt_ConfigCount = 2;
  Group_Count = 0;  // counts as 1
  CCurrentOnSurface_Output o(0, "plate");
  const float freqs[3] = {1e9f, 2e9f, 3e9f};
  o.setFrequencyCount(3);
  o.setFrequencies(3, freqs);
  o.writeMesh(-1, -1, 4, 2, kPoints, kNormals, kTriangles);
  EXPECT_FALSE(QDir(QString::fromStdString(folder.path + "/CurrentOnSurface")).exists());
  o.writeMeshFiles();
  for (int c = 0; c < 2; ++c) {
    const std::vector<unsigned char> b = Bytes(o.resultPath(c, 0));
    ASSERT_EQ(b.size(), 8u + 24 * 4 + 12 * 2) << "configuration " << c;
    EXPECT_EQ(I32(b, 0), 4);
    EXPECT_EQ(I32(b, 4), 2);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(F32(b, 8 + 4 * std::size_t(i)), kPoints[i]);
      EXPECT_EQ(F32(b, 56 + 4 * std::size_t(i)), kNormals[i]);
    }
    const int32_t corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(I32(b, 104 + 4 * std::size_t(i)), corners[i]);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(o.resultPath(0, 1))));
  EXPECT_EQ(o.resultPath(1, 0), folder.path + "/CurrentOnSurface/plate_1_0.dat");
  // Configuration 1 brings a mesh of its own: one triangle of 3 nodes.
  const int32_t one[4] = {0, 2, 1, 0};
  o.writeMesh(1, -1, 3, 1, kPoints, kNormals, one);
  EXPECT_EQ(Bytes(o.resultPath(1, 0)).size(), 8u + 24 * 3 + 12);
  // Each selection takes the counts of its configuration's own mesh; the
  // results (no worker: all 0, and no source power: written as 0) land
  // right behind it, three frequencies of N values, twice in place.
  for (int c : {1, 0, 1}) {
    o.writeMesh(c, 0, -1, -1, nullptr, nullptr, nullptr);
    EXPECT_EQ(o.nodeCount, c == 1 ? 3 : 4);
    EXPECT_EQ(o.triangleCount, c == 1 ? 1 : 2);
    o.writeResults();
    o.writeResults();
    const std::size_t mesh = c == 1 ? 8 + 24 * 3 + 12 : 8 + 24 * 4 + 24;
    const std::vector<unsigned char> b = Bytes(o.resultPath(c, 0));
    ASSERT_EQ(b.size(), mesh + 4 * 3 * std::size_t(o.nodeCount)) << "configuration " << c;
    for (std::size_t at = mesh; at < b.size(); at += 4) EXPECT_EQ(F32(b, at), 0.0f);
  }
  EXPECT_TRUE(o.warnedNormaliser);
}

TEST(CurrentOnSurfaceFiles, MeshesWrittenAtTheFirstSetUpForTheGroupsItKnows) {
  // The case is read while the group count is still 1 and configuration 1
  // brings its own mesh before the set-up; the run has three groups: the
  // set-up writes every (configuration, group) file with its mesh, the
  // selections write nothing, and a later set-up keeps the results.
  Folder folder;
  Opt_ConfigCount = 2;
  Group_Count = 1;
  CCurrentOnSurface_Output o(0, "plate");
  const float freqs[1] = {1e9f};
  o.setFrequencies(1, freqs);
  o.writeMesh(-1, -1, 4, 2, kPoints, kNormals, kTriangles);
  const int32_t one[4] = {0, 2, 1, 0};
  o.writeMesh(1, -1, 3, 1, kPoints, kNormals, one);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(o.resultPath(0, 0))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(o.resultPath(1, 0))));
  Group_Count = 3;
  o.writeMeshFiles();
  const struct {
    int c;
    std::size_t N, T;
  } rows[] = {{0, 4, 2}, {1, 3, 1}};
  for (const auto& r : rows) {
    const std::size_t mesh = 8 + 24 * r.N + 12 * r.T;
    const std::vector<unsigned char> first = Bytes(o.resultPath(r.c, 0));
    ASSERT_EQ(first.size(), mesh) << "configuration " << r.c;
    EXPECT_EQ(std::size_t(I32(first, 0)), r.N);
    EXPECT_EQ(std::size_t(I32(first, 4)), r.T);
    for (int g : {0, 1, 2}) {
      o.writeMesh(r.c, g, -1, -1, nullptr, nullptr, nullptr);
      ASSERT_EQ(Bytes(o.resultPath(r.c, g)), first) << "configuration " << r.c << " group " << g;
      o.writeResults();
      const std::vector<unsigned char> b = Bytes(o.resultPath(r.c, g));
      ASSERT_EQ(b.size(), mesh + 4 * r.N) << "configuration " << r.c << " group " << g;
      EXPECT_TRUE(std::equal(first.begin(), first.end(), b.begin())) << "group " << g;
    }
  }
  // The second configuration's set-up and a selection keep the files.
  o.writeMeshFiles();
  o.writeMesh(0, 1, -1, -1, nullptr, nullptr, nullptr);
  EXPECT_EQ(Bytes(o.resultPath(0, 1)).size(), 8u + 24 * 4 + 12 * 2 + 4 * 4);
}

TEST(CurrentOnSurfaceFiles, ANameWithSeparatorsStaysInsideTheFolder) {
  Folder folder;
  Opt_ConfigCount = 1;
  Group_Count = 2;
  CCurrentOnSurface_Output o(0, "../a/b");
  o.writeMesh(-1, -1, 4, 2, kPoints, kNormals, kTriangles);
  o.writeMeshFiles();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder.path + "/CurrentOnSurface/___a_b_0_1.dat")));
  EXPECT_EQ(o.name, "../a/b");
}

TEST(CurrentOnSurfaceNormaliser, TermsMirrorsAndPlaneWave) {
  using T = SourceSpectrumTable;
  int faces[6];
  std::memcpy(faces, Face_KindGlobal, sizeof faces);
  const int pbc = Case_PBCMode;
  Case_PBCMode = 0;
  struct Case {
    const char* what;
    std::array<int, 6> faces;
    bool wave;
    float want0, want1;
  };
  // Frequency 0: a current term of -2 (kept negative) and a voltage term of
  // -6 (its size, 6); halves: -1 + 3 = 2.  Frequency 1: port E 4 and H 2,
  // planar E -16 (its size): halves 2 + 1 + 8 = 11.  With the plane wave its quadruple (1, 2, 2, 0) = 9 comes
  // first (and the voltage term becomes 1 + 1 - 1 at frequency 0: 9 in
  // all; 9 + 1 + 11 = 21 at frequency 1), and 3^2 + 4^2 divides.
  const Case cases[] = {
      {"no mirror", {0, 0, 0, 0, 0, 0}, false, 2.0f, 11.0f},
      {"PEC mirror on x", {1, 0, 0, 0, 0, 0}, false, 4.0f, 22.0f},
      {"both faces of x", {1, 1, 0, 0, 0, 0}, false, 4.0f, 22.0f},
      {"PMC on y, PEC on z", {0, 0, 0, 3, 1, 0}, false, 8.0f, 44.0f},
      {"plane wave, mirrors ignored", {1, 0, 3, 0, 0, 0}, true, 9.0f / 25.0f, 21.0f / 25.0f},
  };
  PlaneWave_ConnectorRecord wave{};
  wave.enabled = 1;
  wave.ePhi = 3.0f;
  wave.eTheta = 4.0f;
  PlaneWave_ConnectorRecord* oldWave = PlaneWave_Excitation_Connector;
  for (const Case& k : cases) {
    std::memcpy(Face_KindGlobal, k.faces.data(), sizeof faces);
    PlaneWave_Excitation_Connector = k.wave ? &wave : nullptr;
    T t;
    t.allocate(2, 1, 1, 1, 1);
    t.at(T::kCurrentM, 0, 0) = 1.0f;  // S_re M_re + M_im S_im = 1 (-2) + 0
    t.at(T::kCurrentS, 0, 0) = -2.0f;
    t.at(T::kVoltageM, 0, 0) = 3.0f;  // 3 (-2) = -6
    t.at(T::kVoltageS, 0, 0) = -2.0f;
    t.at(T::kPortEM, 1, 0) = 2.0f;
    t.at(T::kPortES, 1, 0) = 2.0f;
    t.at(T::kPortHM + 1, 1, 0) = 1.0f;  // imaginary parts: 1 x 2
    t.at(T::kPortHS + 1, 1, 0) = 2.0f;
    t.at(T::kPlanarEM, 1, 0) = -4.0f;
    t.at(T::kPlanarES, 1, 0) = 4.0f;
    if (k.wave)
      for (int f = 0; f < 2; ++f) {
        // The incident pair in column 0 of the voltage positions (beside
        // the voltage source, which then gives 0.5 |2 x 1 + 2 x 0| = 1):
        // quadruple 1 + 4 + 4 + 0 = 9.
        t.at(0, f, 0) = 1.0f;
        t.at(1, f, 0) = 2.0f;
        t.at(2, f, 0) = 2.0f;
        t.at(3, f, 0) = 0.0f;
      }
    const std::vector<float> s = CurrentOnSurface_Normaliser(t, 3);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_FLOAT_EQ(s[0], k.want0) << k.what;
    EXPECT_FLOAT_EQ(s[1], k.want1) << k.what;
    EXPECT_EQ(s[2], 0.0f) << "a frequency beyond the table";
  }
  PlaneWave_Excitation_Connector = oldWave;
  std::memcpy(Face_KindGlobal, faces, sizeof faces);
  Case_PBCMode = pbc;
}

std::string IndexOf(const std::vector<CCurrentOnSurface_Output*>& outputs) {
  CurrentOnSurface_Connector_Vector = outputs;
  const std::string path = probe::ScratchPath("cof_index_test.xml");
  {
    XmlWriter w(path, "1.0", "ISO-8859-1");
    OutputIndex_CurrentOnSurfaceOutputs(w);
    w.flush();
  }
  CurrentOnSurface_Connector_Vector.clear();
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path.c_str());
  return s.str();
}

TEST(CurrentOnSurfaceIndex, OutputsWithAMeshAsWrittenInTheCase) {
  CCurrentOnSurface_Output a(0, "rod/1"), empty(1, "nothing"), b(2, "plate");
  a.nodeCount = 4;
  a.triangleCount = 2;
  b.nodeCount = 3;
  b.triangleCount = 1;
  empty.nodeCount = 5;  // no triangles
  EXPECT_EQ(IndexOf({}).find("CurrentOnSurface"), std::string::npos);
  const std::string xml = IndexOf({&a, &empty, &b});
  const char* golden =
      "\n<CurrentOnSurfaceOutputs directory=\"Output/CurrentOnSurface\" domain=\"1\">"
      "\n\t<CurrentOnSurfaceOutput objectname=\"rod/1\">"
      "\n\t</CurrentOnSurfaceOutput>"
      "\n\t<CurrentOnSurfaceOutput objectname=\"plate\">"
      "\n\t</CurrentOnSurfaceOutput>"
      "\n</CurrentOnSurfaceOutputs>";
  EXPECT_NE(xml.find(golden), std::string::npos) << xml;
  const std::string none = IndexOf({&empty});
  EXPECT_NE(none.find("domain=\"1\">\n</CurrentOnSurfaceOutputs>"), std::string::npos) << none;
}

}  // namespace
