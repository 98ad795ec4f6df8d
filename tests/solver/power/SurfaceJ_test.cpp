#include "power/SurfaceJ.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/XmlWriter.h"
#include "materials/Material.h"
#include "support/scratch_path.h"
#include "update/Field_Arrays.h"

namespace {

constexpr int kN = 12;  // local slots per axis; update ranges 1 .. 10

// A worker's fields, material map and grid on kN^3 local slots, local
// index = global index + 1, cells of 1 mm.  Every cell has its own material
// record, so each edge's conductivity can be set alone.
struct World {
  std::vector<float> data[6];
  std::vector<float**> rows[6];
  std::vector<float*> cols[6];
  std::vector<E_Material_Record> cells;
  std::vector<E_Material_Record*> map;
  std::vector<E_Material_Record**> mapRows;
  std::vector<E_Material_Record***> mapPlanes;
  std::vector<float> node, width;
  std::vector<int> toGlobal;

  World() {
    const int n = kN;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      data[c].assign(std::size_t(n * n * n), 0.0f);
      cols[c].resize(std::size_t(n * n));
      rows[c].resize(std::size_t(n));
      for (int i = 0; i < n * n; ++i) cols[c][std::size_t(i)] = data[c].data() + i * n;
      for (int i = 0; i < n; ++i) rows[c][std::size_t(i)] = cols[c].data() + i * n;
      *fields[c] = rows[c].data();
    }
    cells.assign(std::size_t(n * n * n), E_Material_Record{});
    map.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) map[i] = &cells[i];
    mapRows.resize(std::size_t(n * n));
    mapPlanes.resize(std::size_t(n));
    for (int i = 0; i < n * n; ++i) mapRows[std::size_t(i)] = map.data() + i * n;
    for (int i = 0; i < n; ++i) mapPlanes[std::size_t(i)] = mapRows.data() + i * n;
    Material_CellMap = mapPlanes.data();
    for (int a = 0; a < 3; ++a) {
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n - 2;
    }
    node.resize(std::size_t(n + 3));
    width.assign(std::size_t(n + 3), 1e-3f);
    for (std::size_t i = 0; i < node.size(); ++i) node[i] = float(i) * 1e-3f;
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = node.data();
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = width.data();
    toGlobal.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) toGlobal[std::size_t(i)] = i - 1;
    Local_ToGlobalX = Local_ToGlobalY = Local_ToGlobalZ = toGlobal.data();
    Grid_OriginX = Grid_OriginY = Grid_OriginZ = 0.0f;
    Case_UnitScale = 1e-3f;
    Case_TimeStep = 1e-12f;
    Mpi_Rank = 1;
  }
  ~World() {
    Material_CellMap = nullptr;
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = nullptr;
    Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = nullptr;
    Local_ToGlobalX = Local_ToGlobalY = Local_ToGlobalZ = nullptr;
    Mpi_Rank = 0;
  }
  // Conductivity of the edge of axis a that starts at local node (i, j, k).
  void sigma(int a, int i, int j, int k, float s) { cells[std::size_t((i * kN + j) * kN + k)].sigma[a] = s; }
  float& H(int c, int i, int j, int k) { return rows[3 + c][std::size_t(i)][j][k]; }
};

SurfaceJRecord Record(int x0, int x1, int y0, int y1, int z0, int z1, int F = 1) {
  SurfaceJRecord r;
  SurfaceJRecord_Init(r);
  const int32_t b[6] = {x0, x1, y0, y1, z0, z1};
  std::copy(b, b + 6, r.box);
  r.freqCount = F;
  r.freqs.assign(std::size_t(F), 0.0f);
  r.sigmaThreshold = 1000.0f;
  r.name = "J";
  return r;
}

struct E {
  int i, j, k, kind;
  bool operator==(const E& o) const { return i == o.i && j == o.j && k == o.k && kind == o.kind; }
};
std::vector<E> elements(const std::vector<SurfaceJEdge>& list) {
  std::vector<E> v;
  for (const SurfaceJEdge& e : list) v.push_back({e.i, e.j, e.k, e.kind});
  return v;
}

// ---- edge scan -----------------------------------------------------------------

TEST(SurfaceJScan, OneEdgeAgainstItsNeighbours) {
  // The x edge from node (5, 5, 5) alone; its four parallel neighbours at
  // the given conductivity.  Threshold 1000: 1000 itself is neither metal
  // nor free.
  struct Row {
    float centre, neighbours;
    std::size_t elements;
  } const rows[] = {
      {1e30f, 0.0f, 4},     // a metal edge in free space: one element per side
      {1e30f, 1e30f, 0},    // enclosed by metal
      {1000.0f, 0.0f, 0},   // at the threshold: not metal
      {1e30f, 1000.0f, 0},  // neighbours at the threshold: not free
      {1001.0f, 999.0f, 4},
  };
  for (const Row& row : rows) {
    World w;
    w.sigma(0, 5, 5, 5, row.centre);
    w.sigma(0, 5, 5, 6, row.neighbours);
    w.sigma(0, 5, 5, 4, row.neighbours);
    w.sigma(0, 5, 6, 5, row.neighbours);
    w.sigma(0, 5, 4, 5, row.neighbours);
    SurfaceJRecord r = Record(5, 6, 5, 5, 5, 5);  // only node (5, 5, 5) and its x edge
    SurfaceJ_ScanEdges(r);
    EXPECT_EQ(r.edgesX.size(), row.elements) << "centre " << row.centre << ", neighbours " << row.neighbours;
    EXPECT_TRUE(r.edgesY.empty());
    EXPECT_TRUE(r.edgesZ.empty());
    if (row.elements == 4) {
      const std::vector<E> want = {{5, 5, 5, 0}, {5, 5, 4, 1}, {5, 5, 5, 4}, {5, 4, 5, 5}};
      EXPECT_EQ(elements(r.edgesX), want);
      for (const SurfaceJEdge& e : r.edgesX) EXPECT_EQ(e.re.size(), 1u);
    }
  }
}

TEST(SurfaceJScan, EachDirectionHasItsOwnFourSides) {
  struct Row {
    int axis;
    std::vector<E> want;
  } const rows[] = {
      {1, {{5, 5, 5, 0}, {5, 5, 4, 1}, {5, 5, 5, 2}, {4, 5, 5, 3}}},
      {2, {{5, 5, 5, 2}, {4, 5, 5, 3}, {5, 5, 5, 4}, {5, 4, 5, 5}}},
  };
  for (const Row& row : rows) {
    World w;
    w.sigma(row.axis, 5, 5, 5, 1e30f);
    SurfaceJRecord r = Record(4, 6, 4, 6, 4, 6);
    SurfaceJ_ScanEdges(r);
    const auto& list = row.axis == 1 ? r.edgesY : r.edgesZ;
    EXPECT_EQ(elements(list), row.want) << "axis " << row.axis;
    EXPECT_TRUE(r.edgesX.empty());
  }
  // A box flat across x has no x edges, but its other edges are tested.
  World w;
  w.sigma(0, 5, 5, 5, 1e30f);
  w.sigma(1, 5, 5, 5, 1e30f);
  SurfaceJRecord r = Record(5, 5, 4, 6, 4, 6);
  SurfaceJ_ScanEdges(r);
  EXPECT_TRUE(r.edgesX.empty());
  EXPECT_EQ(r.edgesY.size(), 4u);
}

// ---- the running transform ---------------------------------------------------

TEST(SurfaceJTransform, EachListAndKindTakesItsComponentAndSign) {
  // Hx = 1, Hy = 2, Hz = 4 everywhere; at frequency 0, step 0, weight 3 x
  // 0.5 each element adds 1.5 x its value to re and nothing to im.
  struct Row {
    int list, kind;
    float value;
  } const rows[] = {
      {0, 0, -2.0f}, {0, 1, -2.0f}, {0, 4, -4.0f}, {0, 5, -4.0f},
      {1, 0, 1.0f},  {1, 1, 1.0f},  {1, 2, -4.0f}, {1, 3, -4.0f},
      {2, 2, 2.0f},  {2, 3, 2.0f},  {2, 4, -1.0f}, {2, 5, -1.0f},
  };
  World w;
  for (float& v : w.data[3]) v = 1.0f;
  for (float& v : w.data[4]) v = 2.0f;
  for (float& v : w.data[5]) v = 4.0f;
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0);
  for (const Row& row : rows) {
    SurfaceJEdge e;
    e.i = e.j = e.k = 3;
    e.kind = row.kind;
    e.re.assign(1, 0.0f);
    e.im.assign(1, 0.0f);
    (row.list == 0 ? r.edgesX : row.list == 1 ? r.edgesY : r.edgesZ).push_back(e);
  }
  float peak = 0.0f;
  SurfaceJ_Accumulate(r, 0, 3, 0.5f, &peak);
  std::size_t at[3] = {0, 0, 0};
  for (const Row& row : rows) {
    const auto& list = row.list == 0 ? r.edgesX : row.list == 1 ? r.edgesY : r.edgesZ;
    const SurfaceJEdge& e = list[at[row.list]++];
    EXPECT_FLOAT_EQ(e.re[0], 1.5f * row.value) << "list " << row.list << " kind " << row.kind;
    EXPECT_FLOAT_EQ(e.im[0], 0.0f);
  }
  EXPECT_FLOAT_EQ(peak, 6.0f);
  // A quarter period later the sample goes to the imaginary part.
  r.freqs[0] = 2.5e11f;  // a period of 4 steps of 1 ps
  SurfaceJ_ResetRecord(r);
  peak = 0.0f;
  SurfaceJ_Accumulate(r, 1, 1, 1.0f, &peak);
  EXPECT_NEAR(r.edgesX[0].re[0], 0.0f, 1e-6f);
  EXPECT_NEAR(r.edgesX[0].im[0], 2.0f, 1e-6f);  // -(-2) sin(pi / 2)
}

// ---- patches -----------------------------------------------------------------

TEST(SurfaceJPatches, ThinSheetHasPatchesOnBothSidesWithEverySlotFilled) {
  World w;
  // A 3 x 3-cell sheet in the plane k = 5 on the nodes 3 .. 6 of x and y.
  for (int i = 3; i <= 6; ++i)
    for (int j = 3; j <= 6; ++j) {
      if (i < 6) w.sigma(0, i, j, 5, 1e30f);
      if (j < 6) w.sigma(1, i, j, 5, 1e30f);
    }
  SurfaceJRecord r = Record(2, 7, 2, 7, 2, 7);
  SurfaceJ_ScanEdges(r);
  SurfaceJ_BuildPatches(r);
  ASSERT_EQ(r.patches.size(), 18u);
  std::set<std::vector<int>> cells;
  for (const SurfaceJPatch& p : r.patches) {
    cells.insert({p.i, p.j, p.k, p.kind});
    EXPECT_TRUE(p.kind == 0 || p.kind == 1);
    EXPECT_EQ(p.k, p.kind == 0 ? 5 : 4);
    EXPECT_GE(p.edgeX1, 0);
    EXPECT_GE(p.edgeX2, 0);
    EXPECT_GE(p.edgeY1, 0);
    EXPECT_GE(p.edgeY2, 0);
    EXPECT_EQ(p.edgeZ1, -1);
    EXPECT_EQ(p.edgeZ2, -1);
    // The slots name sampled edges of the patch's own kind on its sides.
    const SurfaceJEdge& x1 = r.edgesX[std::size_t(p.edgeX1)];
    const SurfaceJEdge& x2 = r.edgesX[std::size_t(p.edgeX2)];
    EXPECT_EQ(x1.kind, p.kind);
    EXPECT_EQ(x1.j, p.j);
    EXPECT_EQ(x2.j, p.j + 1);
    EXPECT_EQ(SurfaceJ_FindPatch(r, p.i, p.j, p.k, p.kind), int32_t(&p - r.patches.data()));
  }
  EXPECT_EQ(cells.size(), 18u);
  EXPECT_EQ(SurfaceJ_FindPatch(r, 3, 3, 5, 1), -1);

  // A second build finds every patch again and changes nothing.
  const std::vector<SurfaceJPatch> before = r.patches;
  SurfaceJ_BuildPatches(r);
  ASSERT_EQ(r.patches.size(), before.size());
  EXPECT_EQ(std::memcmp(r.patches.data(), before.data(), before.size() * sizeof(SurfaceJPatch)), 0);
}

TEST(SurfaceJPatches, RimSlotsAndValues) {
  World w;
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 2);
  auto edge = [](float re0, float im0, float re1, float im1) {
    SurfaceJEdge e;
    e.re = {re0, re1};
    e.im = {im0, im1};
    return e;
  };
  r.edgesX = {edge(2, 0, 1, 1), edge(4, 2, 0, 0)};
  r.edgesY = {edge(0, 6, 3, 0)};
  r.edgesZ = {edge(8, 0, 0, 2)};
  auto patch = [](int kind, int x1, int x2, int y1, int y2, int z1, int z2) {
    SurfaceJPatch p;
    p.kind = kind;
    p.edgeX1 = x1, p.edgeX2 = x2, p.edgeY1 = y1, p.edgeY2 = y2, p.edgeZ1 = z1, p.edgeZ2 = z2;
    return p;
  };
  r.patches = {
      patch(0, 0, 1, -1, -1, -1, -1),  // two x slots: |(2 + 4) / 2 + i (0 + 2) / 2| = sqrt(10)
      patch(1, 0, -1, 0, -1, -1, -1),  // a rim: half of each present edge: |1| and |3i|
      patch(2, -1, -1, 0, -1, 0, -1),  // y and z: |3i| and |4|
      patch(4, -1, 1, -1, -1, -1, 0),  // x and z: |2 + i| and |4|
      patch(5, -1, -1, -1, -1, -1, -1),
  };
  std::vector<float> v(r.patches.size());
  SurfaceJ_PatchValues(r, 0, v.data(), 2.0f);
  EXPECT_FLOAT_EQ(v[0], std::sqrt(10.0f) / 2.0f);
  EXPECT_FLOAT_EQ(v[1], std::sqrt(1.0f + 9.0f) / 2.0f);
  EXPECT_FLOAT_EQ(v[2], std::sqrt(9.0f + 16.0f) / 2.0f);
  EXPECT_FLOAT_EQ(v[3], std::sqrt(5.0f + 16.0f) / 2.0f);
  EXPECT_FLOAT_EQ(v[4], 0.0f);
  SurfaceJ_PatchValues(r, 1, v.data(), 1.0f);
  EXPECT_FLOAT_EQ(v[0], std::sqrt(0.25f + 0.25f));
  EXPECT_FLOAT_EQ(r.edgesX[0].re[0], 2.0f);  // the accumulators stay
}

TEST(SurfaceJPatches, FlatSheetSharesItsVertices) {
  World w;
  // A sheet of 2 x 2 cells at k = 5; only its upper side is kept.
  for (int i = 3; i <= 5; ++i)
    for (int j = 3; j <= 5; ++j) {
      if (i < 5) w.sigma(0, i, j, 5, 1e30f);
      if (j < 5) w.sigma(1, i, j, 5, 1e30f);
    }
  SurfaceJRecord r = Record(2, 6, 2, 6, 2, 7);
  SurfaceJ_ScanEdges(r);
  SurfaceJ_BuildPatches(r);
  ASSERT_EQ(r.patches.size(), 8u);
  std::vector<SurfaceJPatch> upper;
  for (const SurfaceJPatch& p : r.patches)
    if (p.kind == 0) upper.push_back(p);
  r.patches = upper;
  ASSERT_EQ(r.patches.size(), 4u);
  const SurfaceJMesh mesh = SurfaceJ_BuildMesh(r);
  ASSERT_EQ(mesh.vertices.size(), 27u);
  ASSERT_EQ(mesh.rows.size(), 20u);
  // The vertices ascend in x, then y; z is the centre of cell 4 (global),
  // 4.5 mm, in millimetres.
  for (int v = 0; v < 9; ++v) {
    EXPECT_FLOAT_EQ(mesh.vertices[std::size_t(3 * v)], float(2 + v / 3));
    EXPECT_FLOAT_EQ(mesh.vertices[std::size_t(3 * v + 1)], float(2 + v % 3));
    EXPECT_FLOAT_EQ(mesh.vertices[std::size_t(3 * v + 2)], 4.5f);
  }
  // Every row is 4 and four corners going round the cell.
  std::set<int> used;
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(mesh.rows[std::size_t(5 * p)], 4);
    const int* c = &mesh.rows[std::size_t(5 * p + 1)];
    EXPECT_EQ(c[1], c[0] + 3);  // (X[I+1], Y[J])
    EXPECT_EQ(c[2], c[0] + 4);  // (X[I+1], Y[J+1])
    EXPECT_EQ(c[3], c[0] + 1);  // (X[I], Y[J+1])
    used.insert(c, c + 4);
  }
  EXPECT_EQ(used.size(), 9u);
}

TEST(SurfaceJPatches, CornersWithinTheToleranceAreOneVertex) {
  // The patches of both sides of one cell meet in its centre plane: the
  // lower one is placed from the cell's upper node.
  World w;
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0);
  SurfaceJPatch up, down;
  up.i = down.i = up.j = down.j = up.k = down.k = 5;
  up.kind = 0;
  down.kind = 1;
  r.patches = {up, down};
  EXPECT_EQ(SurfaceJ_BuildMesh(r).vertices.size(), 12u);
  w.node[5] += 0.5e-7f;  // the upper node of global cell 4
  EXPECT_EQ(SurfaceJ_BuildMesh(r).vertices.size(), 12u);
  w.node[5] += 1.5e-7f;
  const SurfaceJMesh apart = SurfaceJ_BuildMesh(r);
  EXPECT_EQ(apart.vertices.size(), 24u);
  EXPECT_EQ(apart.rows[1], 0);  // the upper patch's plane is the lower one now
  EXPECT_EQ(apart.rows[6], 1);
}

TEST(SurfaceJPatches, NeighboursCellsAreLeftToTheirOwner) {
  World w;
  for (int i = 3; i <= 6; ++i)
    for (int j = 3; j <= 6; ++j) {
      if (i < 6) w.sigma(0, i, j, 5, 1e30f);
      if (j < 6) w.sigma(1, i, j, 5, 1e30f);
    }
  SurfaceJRecord r = Record(2, 5, 2, 7, 2, 7);  // this worker's part ends at node 5 of x
  r.ownHi[0] = 5;
  SurfaceJ_ScanEdges(r);
  SurfaceJ_BuildPatches(r);
  EXPECT_EQ(r.patches.size(), 12u);  // the cells 3 and 4 of x on both sides
  for (const SurfaceJPatch& p : r.patches) EXPECT_LT(p.i, 5);
}

// ---- checkpoint blocks -----------------------------------------------------------

template <class Fill>
QByteArray written(Fill fill) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Data_Stream out(&buffer);
  fill(out);
  return bytes;
}

TEST(SurfaceJResume, WorkerBlocksRoundTripBitForBit) {
  World w;
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 3);
  float x = 0.1f;
  auto add = [&](std::vector<SurfaceJEdge>& list, int n) {
    for (int e = 0; e < n; ++e) {
      SurfaceJEdge s;
      s.re = {x, x * 2, -x};
      s.im = {x * 3, std::nanf(""), 1e-38f};
      x += 0.37f;
      list.push_back(s);
    }
  };
  add(r.edgesX, 10);
  add(r.edgesZ, 3);
  const QByteArray bytes = written([&](Data_Stream& out) { SurfaceJ_WriteResumeRecord(r, out); });
  EXPECT_EQ(bytes.size(), 240 + 72);  // edgesY is empty and adds nothing
  SurfaceJRecord copy = r;
  SurfaceJ_ResetRecord(copy);
  QByteArray in = bytes;
  QBuffer buffer(&in);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream stream(&buffer);
  ASSERT_TRUE(SurfaceJ_ReadResumeRecord(copy, stream));
  for (std::size_t e = 0; e < r.edgesX.size(); ++e) {
    EXPECT_EQ(std::memcmp(copy.edgesX[e].re.data(), r.edgesX[e].re.data(), 12), 0);
    EXPECT_EQ(std::memcmp(copy.edgesX[e].im.data(), r.edgesX[e].im.data(), 12), 0);
  }
  EXPECT_EQ(std::memcmp(copy.edgesZ[2].im.data(), r.edgesZ[2].im.data(), 12), 0);
  // The first block is frequency-major: re, im of every element at f = 0.
  float first[4];
  std::memcpy(first, bytes.constData(), sizeof first);
  EXPECT_EQ(first[0], r.edgesX[0].re[0]);
  EXPECT_EQ(first[2], r.edgesX[1].re[0]);
  // A block cut short is refused.
  QByteArray cut = bytes.left(bytes.size() - 4);
  QBuffer cb(&cut);
  cb.open(QIODevice::ReadOnly);
  Data_Stream cs(&cb);
  EXPECT_FALSE(SurfaceJ_ReadResumeRecord(copy, cs));
}

TEST(SurfaceJResume, ProcessZeroSpectraRoundTripInSlotOrder) {
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 3);
  Mpi_Rank = 0;
  r.spectra.allocate(3, 2, 1, 1, 0);
  for (int p = 0; p < 24; ++p)
    for (std::size_t k = 0; k < r.spectra.arrays[std::size_t(p)].size(); ++k)
      r.spectra.arrays[std::size_t(p)][k] = float(p) + 0.01f * float(k);
  const QByteArray bytes = written([&](Data_Stream& out) { SurfaceJ_WriteResumeRecord(r, out); });
  // Four voltage and four current slots of 4 x 3 and 4 x 2 values, eight
  // port slots of 4 x 2 and eight planar ones of 4 x 1.
  EXPECT_EQ(bytes.size(), 4 * (4 * 12 + 4 * 8 + 8 * 8 + 8 * 4));
  float v;
  std::memcpy(&v, bytes.constData() + 4 * (4 * 12 + 4 * 8 + 2 * 8), sizeof v);
  EXPECT_EQ(v, 12.0f);  // the port set A takes slots 8, 9, then 12
  SurfaceJRecord copy = r;
  for (auto& a : copy.spectra.arrays) std::fill(a.begin(), a.end(), 0.0f);
  QByteArray in = bytes;
  QBuffer buffer(&in);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream stream(&buffer);
  ASSERT_TRUE(SurfaceJ_ReadResumeRecord(copy, stream));
  for (int p = 0; p < 24; ++p) EXPECT_EQ(copy.spectra.arrays[std::size_t(p)], r.spectra.arrays[std::size_t(p)]);
}

// ---- folders, files and the index ---------------------------------------------

std::string fresh(const char* name) {
  const std::string dir = probe::ScratchPath(name);
  QDir(QString::fromStdString(dir)).removeRecursively();
  QDir().mkpath(QString::fromStdString(dir + "/SurfaceCurrent"));
  return dir;
}

TEST(SurfaceJFolders, GroupsAndFrequenciesInTheirOrder) {
  const std::string out = fresh("surfacej_folders");
  Output_FolderPath = out;
  Group_Map = {3, -100};
  Group_AllExcitedId = -100;
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 2);
  r.freqs = {1e9f, 2.5e9f};
  r.name = "plate";
  const std::vector<std::string> made = SurfaceJ_MakeFolders(r);
  const std::string d = out + "/SurfaceCurrent/plate";
  const std::vector<std::string> want = {d,
                                         d + "/All_Excxited",
                                         d + "/All_Excxited/Freq1.000GHz",
                                         d + "/All_Excxited/Freq2.500GHz",
                                         d + "/groupId_3",
                                         d + "/groupId_3/Freq1.000GHz",
                                         d + "/groupId_3/Freq2.500GHz"};
  EXPECT_EQ(made, want);
  for (const std::string& f : want) EXPECT_TRUE(QDir(QString::fromStdString(f)).exists()) << f;
  EXPECT_EQ(SurfaceJ_FilePath(r, -100, 1, 2), d + "/All_Excxited/Freq2.500GHz/SurfaceJ_2.sur");
  EXPECT_EQ(SurfaceJ_FilePath(r, 3, 0, 0), d + "/groupId_3/Freq1.000GHz/SurfaceJ_0.sur");

  Group_Map = {0};
  Group_AllExcitedId = 0;
  r.freqs = {1.5e9f, 2.5e9f};
  const std::vector<std::string> one = SurfaceJ_MakeFolders(r);
  EXPECT_EQ(one, (std::vector<std::string>{d, d + "/Freq1.500GHz", d + "/Freq2.500GHz"}));
  EXPECT_EQ(SurfaceJ_FilePath(r, 0, 0, 0), d + "/Freq1.500GHz/SurfaceJ_0.sur");
  QDir(QString::fromStdString(out)).removeRecursively();
}

TEST(SurfaceJFolders, NamesWithSeparatorsStayInsideTheResultFolder) {
  const std::string out = fresh("surfacej_names");
  Output_FolderPath = out;
  Group_Map = {0};
  Group_AllExcitedId = 0;
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {{"../../escape", "___.._escape"}, {"a/b", "a_b"}, {"..", "__"}, {"plain name", "plain name"}};
  for (const auto& row : rows) {
    SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 1);
    r.freqs = {1e9f};
    r.name = row.name;
    SurfaceJ_MakeFolders(r);
    EXPECT_EQ(r.outputDir, out + "/SurfaceCurrent/" + row.folder);
    EXPECT_TRUE(QDir(QString::fromStdString(r.outputDir + "/Freq1.000GHz")).exists()) << row.name;
  }
  // Nothing was made beside the result folder.
  EXPECT_FALSE(QDir(QString::fromStdString(out + "/../escape")).exists());
  EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"SurfaceCurrent"});
  QDir(QString::fromStdString(out)).removeRecursively();
}

TEST(SurfaceJIndex, GoldenSection) {
  const std::string path = probe::ScratchPath("surfacej_index.xml");
  SurfaceJRecord a = Record(2, 9, 0, 4, 1, 1, 3);
  a.name = "a/../b";
  SurfaceJRecord b = Record(-1, 3, 5, 6, 7, 8, 1);
  b.name = "plate";
  a.next = &b;
  SurfaceJ_List = &a;
  {
    XmlWriter writer(path, "1.0", "ISO-8859-1");
    OutputIndex_SurfaceCurrents(writer);
    writer.endAllElements();
    writer.flush();
  }
  SurfaceJ_List = nullptr;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>"
      "\n<SurfaceCurrents directory=\"Output/SurfaceCurrent\" domain=\"1\">"
      "\n\t<SurfaceCurrent subDirectory=\"a_.._b\" objectname=\"a/../b\">"
      "\n\t\t<Position startX=\"2\" startY=\"0\" startZ=\"1\" endX=\"9\" endY=\"4\" endZ=\"1\" />\t\t"
      "\n\t\t<J frequencyIndex=\"0\" subDirectory=\"Freq0\" />\t\t"
      "\n\t\t<J frequencyIndex=\"1\" subDirectory=\"Freq1\" />\t\t"
      "\n\t\t<J frequencyIndex=\"2\" subDirectory=\"Freq2\" />\t\t"
      "\n\t</SurfaceCurrent>"
      "\n\t<SurfaceCurrent subDirectory=\"plate\" objectname=\"plate\">"
      "\n\t\t<Position startX=\"-1\" startY=\"5\" startZ=\"7\" endX=\"3\" endY=\"6\" endZ=\"8\" />\t\t"
      "\n\t\t<J frequencyIndex=\"0\" subDirectory=\"Freq0\" />\t\t"
      "\n\t</SurfaceCurrent>"
      "\n</SurfaceCurrents>";
  EXPECT_EQ(text.str().substr(0, want.size()), want);
  QFile::remove(QString::fromStdString(path));
}

// ---- the normalising power -----------------------------------------------------

TEST(SurfaceJPower, SourceTermsMirrorsAndPlaneWave) {
  SurfaceJRecord r = Record(0, 0, 0, 0, 0, 0, 1);
  r.spectra.allocate(1, 1, 1, 0, 0);
  auto& t = r.spectra;
  t.at(0, 0, 0) = 2.0f;  // voltage: M = 2 + 1i, S = 3 - 2i -> 0.5 (6 - 2) = 2
  t.at(1, 0, 0) = 1.0f;
  t.at(2, 0, 0) = 3.0f;
  t.at(3, 0, 0) = -2.0f;
  t.at(4, 0, 0) = 1.0f;  // current: M = 1, S = 4 -> 2; no absolute value is taken
  t.at(6, 0, 0) = -8.0f;
  for (int& k : Face_KindGlobal) k = 0;
  Case_PBCMode = 0;
  EXPECT_FLOAT_EQ(SurfaceJ_SourcePower(r)[0], 2.0f - 4.0f);
  Face_KindGlobal[1] = 1;  // a PEC mirror on x
  Face_KindGlobal[4] = 3;  // a PMC mirror on z
  EXPECT_FLOAT_EQ(SurfaceJ_SourcePower(r)[0], 4.0f * (2.0f - 4.0f));
  for (int& k : Face_KindGlobal) k = 0;
}

}  // namespace
