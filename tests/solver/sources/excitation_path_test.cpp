// Voltage-source paths (staircases of unit grid edges, their shares on
// subdomain bounds) and the current-loop length and split of process 0.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "case/Case_Division.h"
#include "sources/Case_Excitation.h"
#include "case/Case_File.h"
#include "sources/Excitation_Source.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"

namespace {

using Edge = std::tuple<int, int, int, int, int, int>;  // i0, i1, j0, j1, k0, k1

std::vector<PathSegment> Path(std::array<int, 6> nodes, const SubdomainRow& box,
                              const int kinds[6]) {
  ExcitationVoltageRecord r;
  r.i0 = nodes[0], r.j0 = nodes[1], r.k0 = nodes[2];
  r.i1 = nodes[3], r.j1 = nodes[4], r.k1 = nodes[5];
  ExcitationVoltage_BuildPath(r, box, kinds);
  return r.segments;
}

const int kNoNeighbours[6] = {0, 0, 0, 0, 0, 0};
const SubdomainRow kWhole{0, 2000, 0, 2000, 0, 2000};

Edge key(const PathSegment& s) { return Edge{s.i0, s.i1, s.j0, s.j1, s.k0, s.k1}; }

TEST(ExcitationPath, StaircaseTable) {
  struct Row {
    std::array<int, 6> nodes;
    std::vector<Edge> edges;
  };
  const Row rows[] = {
      // Along one axis, either way.
      {{1, 2, 3, 4, 2, 3}, {{1, 2, 2, 2, 3, 3}, {2, 3, 2, 2, 3, 3}, {3, 4, 2, 2, 3, 3}}},
      {{3, 0, 0, 0, 0, 0}, {{3, 2, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}},
      {{0, 0, 2, 0, 0, 0}, {{0, 0, 0, 0, 2, 1}, {0, 0, 0, 0, 1, 0}}},
      // Three steps along x, the y step taken at the end.
      {{0, 0, 0, 3, 1, 0}, {{0, 1, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0}, {2, 3, 0, 0, 0, 0}, {3, 3, 0, 1, 0, 0}}},
      // A space diagonal: x, then y, then z in every step.
      {{0, 0, 0, 2, 2, 2},
       {{0, 1, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0}, {1, 1, 1, 1, 0, 1},
        {1, 2, 1, 1, 1, 1}, {2, 2, 1, 2, 1, 1}, {2, 2, 2, 2, 1, 2}}},
      // Falling along y while rising along x.
      {{0, 2, 0, 2, 0, 0}, {{0, 1, 2, 2, 0, 0}, {1, 1, 2, 1, 0, 0}, {1, 2, 1, 1, 0, 0}, {2, 2, 1, 0, 0, 0}}},
      // Start equals end: no edge.
      {{4, 4, 4, 4, 4, 4}, {}},
  };
  for (const Row& row : rows) {
    const std::vector<PathSegment> path = Path(row.nodes, kWhole, kNoNeighbours);
    std::vector<Edge> got;
    for (const PathSegment& s : path) {
      got.push_back(key(s));
      EXPECT_EQ(s.weight, 1.0f);
    }
    EXPECT_EQ(got, row.edges) << "path " << row.nodes[0] << "," << row.nodes[1] << ","
                              << row.nodes[2] << " -> " << row.nodes[3] << "," << row.nodes[4]
                              << "," << row.nodes[5];
  }
}

// Long diagonals: the walk ends on the end node after |dx| + |dy| + |dz|
// unit edges, each starting where the last one ended.
TEST(ExcitationPath, LongDiagonalsReachTheirEnd) {
  const std::array<int, 6> paths[] = {{0, 0, 0, 1000, 999, 7},    {0, 0, 0, 1999, 1998, 1997},
                                      {1999, 3, 0, 0, 1000, 1999}, {7, 1993, 5, 1900, 2, 1000},
                                      {0, 0, 0, 1001, 333, 667},   {10, 10, 10, 1777, 1333, 1111}};
  for (const auto& n : paths) {
    const std::vector<PathSegment> path = Path(n, kWhole, kNoNeighbours);
    ASSERT_EQ(int(path.size()),
              std::abs(n[3] - n[0]) + std::abs(n[4] - n[1]) + std::abs(n[5] - n[2]))
        << n[3] << "," << n[4] << "," << n[5];
    int at[3] = {n[0], n[1], n[2]};
    for (const PathSegment& s : path) {
      ASSERT_EQ(s.i0, at[0]);
      ASSERT_EQ(s.j0, at[1]);
      ASSERT_EQ(s.k0, at[2]);
      ASSERT_EQ(std::abs(s.i1 - s.i0) + std::abs(s.j1 - s.j0) + std::abs(s.k1 - s.k0), 1);
      at[0] = s.i1, at[1] = s.j1, at[2] = s.k1;
    }
    EXPECT_EQ(at[0], n[3]);
    EXPECT_EQ(at[1], n[4]);
    EXPECT_EQ(at[2], n[5]);
  }
}

// Every edge of the whole path is held once in total by the subdomains of
// a division: shares of 0.5 on a plane between two, 0.25 on a line
// between four, and no edge that the whole path lacks.
TEST(ExcitationPath, SharesAcrossSubdomainsAddUpToOne) {
  const int cells[3] = {8, 8, 8};
  const std::vector<std::vector<SubdomainRow>> divisions = {
      {{0, 3, 0, 8, 0, 8}, {3, 5, 0, 8, 0, 8}, {5, 8, 0, 8, 0, 8}},
      {{0, 4, 0, 4, 0, 8}, {4, 8, 0, 4, 0, 8}, {0, 4, 4, 8, 0, 8}, {4, 8, 4, 8, 0, 8}},
      {{0, 8, 0, 8, 0, 2}, {0, 8, 0, 8, 2, 6}, {0, 8, 0, 8, 6, 8}},
  };
  const std::array<int, 6> paths[] = {
      {1, 1, 1, 7, 1, 1}, {3, 1, 1, 3, 7, 1}, {4, 4, 0, 4, 4, 8}, {1, 1, 1, 7, 6, 5},
      {7, 7, 7, 0, 1, 3}, {2, 6, 1, 6, 2, 7}, {0, 0, 0, 8, 8, 8}, {3, 0, 2, 5, 8, 6}};
  for (std::size_t d = 0; d < divisions.size(); ++d) {
    for (const auto& n : paths) {
      std::map<Edge, float> whole;
      for (const PathSegment& s : Path(n, SubdomainRow{0, 8, 0, 8, 0, 8}, kNoNeighbours))
        whole[key(s)] += s.weight;
      std::map<Edge, float> shared;
      for (const SubdomainRow& box : divisions[d]) {
        int kinds[6];
        const int lo[3] = {box.x0, box.y0, box.z0}, hi[3] = {box.x1, box.y1, box.z1};
        for (int a = 0; a < 3; ++a) {
          kinds[2 * a] = lo[a] > 0 ? 7 : 0;
          kinds[2 * a + 1] = hi[a] < cells[a] ? 7 : 0;
        }
        for (const PathSegment& s : Path(n, box, kinds)) shared[key(s)] += s.weight;
      }
      EXPECT_EQ(shared, whole) << "division " << d << ", path to " << n[3] << "," << n[4] << ","
                               << n[5];
    }
  }
}

TEST(ExcitationPath, CopyWithoutEdgesKeepsOnlyNameKeyAndPowerFlag) {
  const std::size_t before = ExcitationVoltage_List.size();
  ExcitationVoltageRecord src;
  src.name = "far";
  src.key = 3;
  src.powerEnabled = 1;
  src.ampA = 5.0f;
  src.delayC = 1e-9f;
  InertExcitationVolgate(src);
  ASSERT_EQ(ExcitationVoltage_List.size(), before + 1);
  const ExcitationVoltageRecord& r = ExcitationVoltage_List.back();
  EXPECT_EQ(r.onWorker, 0);
  EXPECT_EQ(r.name, "far");
  EXPECT_EQ(r.key, 3);
  EXPECT_EQ(r.powerEnabled, 1);
  EXPECT_EQ(r.ampA, 0.0f);
  EXPECT_EQ(r.delayC, 0.0f);
  ExcitationVoltage_List.pop_back();
}

// A grid of 6 x 5 x 4 cells of width 2 (file units, unit 0.5 m).
class LoopGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int a = 0; a < 3; ++a) savedCells_[a] = Case_CellCount[a];
    saved_ = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    savedUnit_ = Case_UnitScale;
    Case_CellCount[0] = 6, Case_CellCount[1] = 5, Case_CellCount[2] = 4;
    for (auto& w : widths_) w.assign(8, 2.0f);
    widths_[0][0] = 1.0f;  // x: 1, 2, 2, ...
    Grid_CellWidthX = widths_[0].data();
    Grid_CellWidthY = widths_[1].data();
    Grid_CellWidthZ = widths_[2].data();
    Case_UnitScale = 0.5f;
  }
  void TearDown() override {
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = savedCells_[a];
    Grid_CellWidthX = saved_[0], Grid_CellWidthY = saved_[1], Grid_CellWidthZ = saved_[2];
    Case_UnitScale = savedUnit_;
  }

 private:
  int savedCells_[3] = {};
  std::array<float*, 3> saved_{};
  float savedUnit_ = 1.0f;
  std::array<std::vector<float>, 3> widths_;
};

TEST_F(LoopGrid, LoopLengthTable) {
  struct Row {
    int kind;
    std::vector<int32_t> points;
    float expected;  // metres
  };
  const Row rows[] = {
      // x-y loop (kind 5): x from 1 to 3 at y = 1 and back at y = 3, y
      // from 1 to 3 at x = 3 and back at x = 1.  Dual lengths along x of
      // nodes 1, 2: 1.5, 2; along y of nodes 1, 2: 2, 2.  Sum 15 units.
      {5, {1, 1, 3, 1, 3, 3, 1, 3}, 7.5f},
      {6, {1, 1, 3, 1, 3, 3, 1, 3}, 7.5f},
      // The same loop touching x = 0: that edge lies on the domain's face.
      {5, {0, 1, 3, 1, 3, 3, 0, 3}, 0.5f * (2 * (0.5f + 1.5f + 2.0f) + 4.0f)},
      // A loop wholly on the boundary measures 0.
      {5, {0, 0, 6, 0, 6, 5, 0, 5}, 0.0f},
      // y-z loop (kind 1): y from 1 to 2 at z = 1, z from 1 to 2 at y = 2 ...
      {1, {1, 1, 2, 1, 2, 2, 1, 2}, 0.5f * 8.0f},
      {7, {1, 1, 2, 1, 2, 2, 1, 2}, 0.0f},
      {5, {}, 0.0f},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(ExcitationCurrent_LoopLength(r.kind, r.points), r.expected, 1e-5)
        << "kind " << r.kind << ", " << r.points.size() / 2 << " points";
}

// Process 0 hands the workers a loop in unit steps: a worker drives one H
// cell per edge, so the corners of a 2 x 2 loop alone drove a third of it.
TEST(LoopUnitSteps, EdgesAlongGridLinesAreWalkedCellByCell) {
  struct Row {
    std::vector<int32_t> points, expected;
  };
  const Row rows[] = {
      {{1, 1, 3, 1, 3, 3, 1, 3}, {1, 1, 2, 1, 3, 1, 3, 2, 3, 3, 2, 3, 1, 3, 1, 2}},  // corners only
      {{0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1}},                          // unit steps stay
      {{2, 0, 0, 0, 0, 1}, {2, 0, 1, 0, 0, 0, 0, 1}},  // downward; the diagonal edge back is kept
      {{}, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(ExcitationCurrent_UnitSteps(r.points), r.expected);
  // The walked loop keeps its length.
  const std::vector<int32_t> corners = rows[0].points;
  EXPECT_EQ(ExcitationCurrent_UnitSteps(corners).size(), 16u);
}

TEST_F(LoopGrid, LoopSplitWidensUpperBounds) {
  const std::vector<int32_t> loop = {1, 1, 3, 1, 3, 3, 1, 3};  // kind 5, x-y
  const SubdomainRow left{0, 2, 0, 5, 0, 4}, right{2, 6, 0, 5, 0, 4};
  // Left (x 0 .. 2, widened to 3): every edge; right (x 2 .. 6): only the
  // edge along y at x = 3.
  EXPECT_EQ(ExcitationCurrent_SplitForWorker(5, 2, loop, left),
            (std::vector<int32_t>{1, 3, 1, 1, 3, 3, 1, 3, 3, 1, 3, 3, 1, 1, 3, 1}));
  EXPECT_EQ(ExcitationCurrent_SplitForWorker(5, 2, loop, right), (std::vector<int32_t>{3, 3, 1, 3}));
  // The plane outside the worker's range: nothing.
  EXPECT_TRUE(ExcitationCurrent_SplitForWorker(5, 2, loop, SubdomainRow{0, 6, 0, 5, 3, 4}).empty());
  EXPECT_TRUE(ExcitationCurrent_SplitForWorker(9, 2, loop, left).empty());
}

}  // namespace

namespace {

// One worker holding the whole grid, no absorbing cells: local = global + 1.
class OneWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable_ = Case_SubdomainTable;
    savedIndex_ = Mpi_WorkerIndex;
    savedFlat_ = Case_Is2D;
    for (int f = 0; f < 6; ++f) savedPml_[f] = Face_PmlCells[f];
    Case_SubdomainTable = {SubdomainRow{0, 8, 0, 8, 0, 8}};
    Mpi_WorkerIndex = 0;
    Case_Is2D = 0;
    for (int& p : Face_PmlCells) p = 0;
  }
  void TearDown() override {
    Case_SubdomainTable = savedTable_;
    Mpi_WorkerIndex = savedIndex_;
    Case_Is2D = savedFlat_;
    for (int f = 0; f < 6; ++f) Face_PmlCells[f] = savedPml_[f];
  }

 private:
  std::vector<SubdomainRow> savedTable_;
  int savedIndex_ = 0, savedFlat_ = 0;
  int savedPml_[6] = {};
};

// Types 5 and 6 (plane normal to z) with the same entries drive opposite
// signs on planes one node apart; a reversed entry flips the sign.
TEST_F(OneWorker, CurrentEdgeTypesAndDirections) {
  struct Row {
    int type;
    std::array<int32_t, 4> entry;
    int component, sign;
    std::array<int, 3> h;
  };
  const Row rows[] = {
      {5, {2, 3, 4, 4}, 3, +1, {3, 4, 5}},   // along x at y = 4, plane 5 - 1
      {6, {2, 3, 4, 4}, 3, -1, {3, 4, 6}},   // the same entry on plane 5
      {5, {3, 2, 4, 4}, 3, -1, {3, 4, 5}},   // reversed
      {5, {4, 4, 2, 3}, 4, +1, {4, 3, 5}},   // along y at x = 4
      {1, {2, 3, 6, 6}, 4, +1, {5, 3, 6}},   // normal x: entries (y, z); along y
      {4, {6, 6, 3, 2}, 3, +1, {3, 6, 6}},   // normal y: entries (z, x); along x, reversed, even
  };
  for (const Row& r : rows) {
    ExcitationCurrentRecord rec;
    rec.type = r.type;
    rec.plane = 5;
    rec.entries.assign(r.entry.begin(), r.entry.end());
    const CurrentEdge e = ExcitationCurrent_Edge(rec, 0);
    EXPECT_EQ(e.component, r.component) << "type " << r.type;
    EXPECT_EQ(e.sign, r.sign) << "type " << r.type;
    EXPECT_EQ((std::array<int, 3>{e.h[0], e.h[1], e.h[2]}), r.h) << "type " << r.type;
  }
}

}  // namespace
