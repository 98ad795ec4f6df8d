// Neighbour lookup and the index tables of the per-step H exchange (no
// message is sent while the tables are built).
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "base/Memory_Alloc.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "support/material_test_support.h"

namespace {

std::vector<SubdomainRow> Grid2x2(int nx, int ny, int nz, int cut) {
  return {{0, cut, 0, cut, 0, nz}, {cut, nx, 0, cut, 0, nz},
          {0, cut, cut, ny, 0, nz}, {cut, nx, cut, ny, 0, nz}};
}

struct NeighbourCase {
  const char* name;
  std::vector<SubdomainRow> table;
  int cells[3];
  int worker;
  int kinds[6];
  int expect[6];
};

class NeighbourTest : public ::testing::TestWithParam<NeighbourCase> {
 protected:
  void TearDown() override {
    Case_SubdomainTable.clear();
    for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 1;
  }
};

TEST_P(NeighbourTest, FindsTheBoxAcrossEachFace) {
  const NeighbourCase& c = GetParam();
  Case_SubdomainTable = c.table;
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = c.cells[a];
  for (int f = 0; f < 6; ++f) Face_Kind[f] = c.kinds[f];
  Mpi_WorkerIndex = c.worker;
  Mpi_WorkerCount = int(c.table.size());
  Parallel_FindNeighbours();
  for (int f = 0; f < 6; ++f) EXPECT_EQ(Neighbour_Worker[f], c.expect[f]) << "face " << f;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NeighbourTest,
    ::testing::Values(
        NeighbourCase{"corner_of_2x2", Grid2x2(8, 8, 4, 4), {8, 8, 4}, 0,
                      {0, 7, 0, 7, 0, 0}, {-1, 1, -1, 2, -1, -1}},
        NeighbourCase{"opposite_corner", Grid2x2(8, 8, 4, 4), {8, 8, 4}, 3,
                      {7, 0, 7, 0, 0, 0}, {2, -1, 1, -1, -1, -1}},
        // Alone along a periodic axis: both faces pair with the box itself.
        NeighbourCase{"alone_periodic", {{0, 6, 0, 5, 0, 4}}, {6, 5, 4}, 0,
                      {6, 6, 0, 0, 0, 0}, {0, 0, -1, -1, -1, -1}},
        // Two boxes along a periodic axis: both faces pair with the other.
        NeighbourCase{"two_periodic", {{0, 3, 0, 5, 0, 4}, {3, 6, 0, 5, 0, 4}}, {6, 5, 4}, 1,
                      {7, 6, 0, 0, 0, 0}, {0, 0, -1, -1, -1, -1}},
        // Three boxes along z, periodic: the first wraps to the last.
        NeighbourCase{"three_periodic_z", {{0, 4, 0, 4, 0, 2}, {0, 4, 0, 4, 2, 5}, {0, 4, 0, 4, 5, 9}},
                      {4, 4, 9}, 0, {0, 0, 0, 0, 6, 7}, {-1, -1, -1, -1, 2, 1}}),
    [](const ::testing::TestParamInfo<NeighbourCase>& info) { return info.param.name; });

// Frees the exchange tables and puts the worker back alone in an unbounded
// grid, as the tests after a fixture expect.
void ResetExchangeWorld() {
  Parallel_Exchange_FreeBuffers();
  Case_SubdomainTable.clear();
  for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
  Mpi_WorkerIndex = 0;
  Mpi_WorkerCount = 1;
}

// A worker of 4 x 3 x 5 cells whose x+ face is shared with worker 1.
class ExchangeTableTest : public MaterialGridTest {
 protected:
  void SetUp() override {
    MaterialGridSpec spec;
    spec.cells = {4, 3, 5};
    Build(spec);
    Case_SubdomainTable = {{0, 4, 0, 3, 0, 5}, {4, 8, 0, 3, 0, 5}};
    Case_CellCount[0] = 8;
    Case_CellCount[1] = 3;
    Case_CellCount[2] = 5;
    for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
    Face_Kind[1] = 7;
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 2;
    E_Material_FillVacuum();
  }
  void TearDown() override {
    ResetExchangeWorld();
    Exchange_AllCells = 0;
    Exchange_WholePlanesAsked = 0;
    MaterialGridTest::TearDown();
  }
  // The shared plane: the last E index along x.
  int Plane() const { return Update_RangeE[1]; }
  static std::set<std::pair<int, int>> Entries(int** table, int count) {
    std::set<std::pair<int, int>> s;
    for (int n = 0; n < count; ++n) s.insert({table[n][0], table[n][1]});
    return s;
  }
  void SetPec(int j, int k, int component) {
    Set(Plane(), j, k, component, 1.0f, Material_PECSigma, 1);
  }
};

TEST_F(ExchangeTableTest, VacuumPlaneSelectsEveryEdgeBelowTheLastIndex) {
  Parallel_Exchange_Index();
  EXPECT_EQ(Neighbour_Worker[1], 1);
  const FaceExchange& f = Exchange_Faces[1];
  // p = y over 1 .. 4 (last E 4), q = z over 1 .. 6.
  const int np = Update_RangeE[3] - Update_RangeE[2] + 1;
  const int nq = Update_RangeE[5] - Update_RangeE[4] + 1;
  EXPECT_EQ(f.countB, (np - 1) * nq) << "Hz follows the y edges";
  EXPECT_EQ(f.countA, np * (nq - 1)) << "Hy follows the z edges";
  EXPECT_EQ(f.total, f.countA + f.countB);
  // Walk order: p outer, q inner.
  EXPECT_EQ(f.tableB[0][0], Update_RangeE[2]);
  EXPECT_EQ(f.tableB[0][1], Update_RangeE[4]);
  EXPECT_EQ(f.tableB[1][1], Update_RangeE[4] + 1);
  for (int n = 0; n < f.countB; ++n) EXPECT_LT(f.tableB[n][0], Update_RangeE[3]);
  for (int n = 0; n < f.countA; ++n) EXPECT_LT(f.tableA[n][1], Update_RangeE[5]);
  // Faces that are not shared keep empty tables.
  for (int face : {0, 2, 3, 4, 5}) {
    EXPECT_EQ(Exchange_Faces[face].total, 0) << face;
    EXPECT_EQ(Exchange_Faces[face].tableA, nullptr) << face;
  }
}

TEST_F(ExchangeTableTest, ConductingEdgesAreLeftOut) {
  SetPec(2, 3, 1);  // a y edge: Hz at (2, 3) stays home
  SetPec(1, 1, 2);  // a z edge: Hy at (1, 1) stays home
  Parallel_Exchange_Index();
  const FaceExchange& f = Exchange_Faces[1];
  const auto b = Entries(f.tableB, f.countB);
  const auto a = Entries(f.tableA, f.countA);
  EXPECT_EQ(b.count({2, 3}), 0u);
  EXPECT_EQ(a.count({2, 3}), 1u) << "the z edge at (2, 3) is open";
  EXPECT_EQ(a.count({1, 1}), 0u);
  EXPECT_EQ(b.count({1, 1}), 1u);
  const int np = Update_RangeE[3] - Update_RangeE[2] + 1;
  const int nq = Update_RangeE[5] - Update_RangeE[4] + 1;
  EXPECT_EQ(f.countB, (np - 1) * nq - 1);
  EXPECT_EQ(f.countA, np * (nq - 1) - 1);
}

TEST_F(ExchangeTableTest, AllConductingPlaneHasNoEntries) {
  for (int j = Update_RangeE[2]; j <= Update_RangeE[3]; ++j)
    for (int k = Update_RangeE[4]; k <= Update_RangeE[5]; ++k) {
      SetPec(j, k, 1);
      SetPec(j, k, 2);
    }
  Parallel_Exchange_Index();
  const FaceExchange& f = Exchange_Faces[1];
  EXPECT_EQ(f.total, 0);
  EXPECT_EQ(f.tableA, nullptr);
  EXPECT_EQ(f.sendB, nullptr);
}

TEST_F(ExchangeTableTest, CurrentOnSurfaceOutputsSendWholePlanes) {
  Exchange_WholePlanesAsked = 1;
  SetPec(2, 3, 1);
  Parallel_Exchange_Index();
  EXPECT_EQ(Exchange_AllCells, 1);
  const FaceExchange& f = Exchange_Faces[1];
  const int np = Update_RangeE[3] - Update_RangeE[2] + 1;
  const int nq = Update_RangeE[5] - Update_RangeE[4] + 1;
  EXPECT_EQ(f.countA, np * nq);
  EXPECT_EQ(f.countB, np * nq);
  const auto b = Entries(f.tableB, f.countB);
  EXPECT_EQ(b.count({Update_RangeE[3], Update_RangeE[5]}), 1u) << "last indices included";
  // The flag is never cleared by a rebuild.
  Exchange_WholePlanesAsked = 0;
  Parallel_Exchange_Index();
  EXPECT_EQ(Exchange_AllCells, 1);
}

TEST_F(ExchangeTableTest, RebuildAndReleaseKeepCounts) {
  Parallel_Exchange_Index();
  const int a = Exchange_Faces[1].countA, b = Exchange_Faces[1].countB;
  SetPec(1, 1, 1);
  Parallel_Exchange_Index();  // leftover tables are released first
  EXPECT_EQ(Exchange_Faces[1].countA, a);
  EXPECT_EQ(Exchange_Faces[1].countB, b - 1);
  Parallel_Exchange_FreeBuffers();
  for (const FaceExchange& f : Exchange_Faces) {
    EXPECT_EQ(f.tableA, nullptr);
    EXPECT_EQ(f.tableB, nullptr);
    EXPECT_EQ(f.sendA, nullptr);
    EXPECT_EQ(f.receiveB, nullptr);
  }
  EXPECT_EQ(Exchange_Faces[1].countB, b - 1) << "the counts survive the release";
}

// A worker alone along a periodic x axis: each x face's layer of Hz goes
// into the ghost layer beyond the opposite face (a copy, no message).
// Table entries of consecutive z cells are copied together as one run; the
// runs follow the tables, also when the tables are rebuilt with a
// conducting edge elsewhere on the face (the same count of entries, the
// tables possibly at the same addresses).
class PeriodicSelfExchangeTest : public MaterialGridTest {
 protected:
  void SetUp() override {
    MaterialGridSpec spec;
    spec.cells = {4, 3, 5};
    Build(spec);
    Case_SubdomainTable = {{0, 4, 0, 3, 0, 5}};
    Case_CellCount[0] = 4;
    Case_CellCount[1] = 3;
    Case_CellCount[2] = 5;
    for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
    Face_Kind[0] = Face_Kind[1] = 6;
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 1;
    E_Material_FillVacuum();
    hz = reinterpret_cast<float***>(Array_Allocate3D(std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                                                     std::size_t(Local_Nz) + 1, Array_Float));
  }
  void TearDown() override {
    Array_Free3D(reinterpret_cast<void***>(hz), std::size_t(Local_Nx) + 1);
    ResetExchangeWorld();
    MaterialGridTest::TearDown();
  }
  // Conducting y edge (j, k) on both x face planes, or none with j < 0;
  // the edge set before is open again.
  void ConductingEdge(int j, int k) {
    for (int plane : {Update_RangeE[0], Update_RangeE[1]}) {
      if (pec[0] >= 0) Set(plane, pec[0], pec[1], 1, 1.0f, 0.0f, 1);
      if (j >= 0) Set(plane, j, k, 1, 1.0f, Material_PECSigma, 1);
    }
    pec[0] = j;
    pec[1] = k;
  }
  int pec[2] = {-1, 0};
  // Fills hz with distinct values (step r), exchanges it across x and
  // compares every cell with the exchange done entry by entry from the
  // tables.
  void ExpectExchange(int r) {
    const int nx = Local_Nx, ny = Local_Ny, nz = Local_Nz;
    std::vector<float> before;
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        for (int k = 0; k <= nz; ++k) hz[i][j][k] = float(r * 100000 + i * 1000 + j * 100 + k);
    const auto at = [ny, nz](int i, int j, int k) { return (std::size_t(i) * std::size_t(ny + 1) + std::size_t(j)) * std::size_t(nz + 1) + std::size_t(k); };
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        for (int k = 0; k <= nz; ++k) before.push_back(hz[i][j][k]);
    std::vector<float> expect = before;
    const int first = Update_RangeH[0], last = Update_RangeH[1];
    const FaceExchange& lower = Exchange_Faces[0];
    const FaceExchange& upper = Exchange_Faces[1];
    ASSERT_EQ(lower.countB, upper.countB);
    for (int n = 0; n < upper.countB; ++n)
      expect[at(first - 1, upper.tableB[n][0], upper.tableB[n][1])] = before[at(last, upper.tableB[n][0], upper.tableB[n][1])];
    for (int n = 0; n < lower.countB; ++n)
      expect[at(last + 1, lower.tableB[n][0], lower.tableB[n][1])] = before[at(first, lower.tableB[n][0], lower.tableB[n][1])];
    Parallel_Exchange_Hz_X(hz);
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        for (int k = 0; k <= nz; ++k) ASSERT_EQ(hz[i][j][k], expect[at(i, j, k)]) << i << "," << j << "," << k;
  }
  float*** hz = nullptr;
};

TEST_F(PeriodicSelfExchangeTest, LayersFollowTheTablesThroughRebuilds) {
  struct Edge {
    int j, k;
  };
  // No conducting edge, then one inside a z row (splitting its run), then
  // one elsewhere (the same count), then none again.
  const Edge edges[] = {{-1, 0}, {2, 3}, {1, 2}, {-1, 0}};
  int r = 1;
  for (const Edge& e : edges) {
    ConductingEdge(e.j, e.k);
    Parallel_Exchange_Index();
    ASSERT_EQ(Neighbour_Worker[0], 0);
    ASSERT_EQ(Neighbour_Worker[1], 0);
    const int open = (Update_RangeE[3] - Update_RangeE[2]) * (Update_RangeE[5] - Update_RangeE[4] + 1);
    EXPECT_EQ(Exchange_Faces[1].countB, open - (e.j >= 0 ? 1 : 0));
    // Twice with the same tables: the second copy reuses what the first found.
    ExpectExchange(r++);
    ExpectExchange(r++);
    if (e.j >= 0) {
      // The conducting edge's ghost cells keep their values.
      const float v = float((r - 1) * 100000 + (Update_RangeH[0] - 1) * 1000 + e.j * 100 + e.k);
      EXPECT_EQ(hz[Update_RangeH[0] - 1][e.j][e.k], v);
    }
  }
}

// A two-dimensional worker (z collapsed, 4 x 3 x 0 cells) sharing one face
// of x or y with worker 1: the one z edge of each (p, q) sits at the last E
// index along z, so the H component along the other in-plane axis (Hy
// across x, Hx across y) follows it on every in-plane index, less the
// conducting edges.
struct FlatCase {
  const char* name;
  int face;                  // the shared face, 1 (x+) or 3 (y+)
  std::vector<SubdomainRow> rows;
  std::array<int, 3> global;
};

class FlatExchangeTableTest : public MaterialGridTest, public ::testing::WithParamInterface<FlatCase> {
 protected:
  void SetUp() override {
    MaterialGridSpec spec;
    spec.cells = {4, 3, 0};
    spec.flatAxis = 2;
    Build(spec);
    const FlatCase& c = GetParam();
    Case_SubdomainTable = c.rows;
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = c.global[std::size_t(a)];
    for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
    Face_Kind[4] = Face_Kind[5] = 9;
    Face_Kind[c.face] = 7;
    Mpi_WorkerIndex = 0;
    Mpi_WorkerCount = 2;
    E_Material_FillVacuum();
  }
  void TearDown() override {
    ResetExchangeWorld();
    MaterialGridTest::TearDown();
  }
};

TEST_P(FlatExchangeTableTest, CollapsedAxisEdgeIsExchanged) {
  const FlatCase& c = GetParam();
  const int a = c.face / 2, pa = a == 0 ? 1 : 0;
  const int plane = Update_RangeE[2 * a + 1];
  const int zEdge = Update_RangeE[5];
  ASSERT_EQ(Update_RangeE[4], zEdge) << "one E index along the collapsed axis";
  // The z edge at the second in-plane index conducts: its H stays home.
  int pec[3] = {plane, plane, zEdge};
  pec[pa] = Update_RangeE[2 * pa] + 1;
  Set(pec[0], pec[1], pec[2], 2, 1.0f, Material_PECSigma, 1);
  Parallel_Exchange_Index();
  EXPECT_EQ(Neighbour_Worker[c.face], 1);
  const FaceExchange& f = Exchange_Faces[c.face];
  const int np = Update_RangeE[2 * pa + 1] - Update_RangeE[2 * pa] + 1;
  EXPECT_EQ(f.countB, np - 1) << "the in-plane edges, all below the last index";
  ASSERT_EQ(f.countA, np - 1) << "every z edge but the conducting one";
  for (int n = 0, p = Update_RangeE[2 * pa]; n < f.countA; ++n, ++p) {
    if (p == pec[pa]) ++p;
    EXPECT_EQ(f.tableA[n][0], p) << n;
    EXPECT_EQ(f.tableA[n][1], zEdge) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Split, FlatExchangeTableTest,
    ::testing::Values(FlatCase{"along_x", 1, {{0, 4, 0, 3, 0, 0}, {4, 8, 0, 3, 0, 0}}, {8, 3, 0}},
                      FlatCase{"along_y", 3, {{0, 4, 0, 3, 0, 0}, {0, 4, 3, 6, 0, 0}}, {4, 6, 0}}),
    [](const ::testing::TestParamInfo<FlatCase>& info) { return info.param.name; });

TEST(CellPlane, RowsOverOneZeroedBlock) {
  float** plane = CellPlane_Allocate(3, 4, 9);
  ASSERT_NE(plane, nullptr);
  for (int n = 0; n < 3 * 4 * 9; ++n) EXPECT_EQ(plane[0][n], 0.0f);
  EXPECT_EQ(plane[1], plane[0] + 4 * 9);
  EXPECT_EQ(plane[2], plane[0] + 8 * 9);
  CellPlane_Free(plane);
  EXPECT_EQ(plane, nullptr);
  CellPlane_Free(plane);  // a second release does nothing
}

}  // namespace
