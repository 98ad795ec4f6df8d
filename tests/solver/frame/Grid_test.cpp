#include "frame/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "base/Memory_Alloc.h"
#include "frame/Parallel.h"

namespace {

// Saves and restores the globals the grid maps read.
class GridGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = Case_SubdomainTable;
    for (int f = 0; f < 6; ++f) pml_[f] = Face_PmlCells[f];
    for (int a = 0; a < 3; ++a) cells_[a] = Case_CellCount[a];
    worker_ = Mpi_WorkerIndex;
    Mpi_WorkerIndex = 0;
  }
  void TearDown() override {
    Case_SubdomainTable = table_;
    for (int f = 0; f < 6; ++f) Face_PmlCells[f] = pml_[f];
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = cells_[a];
    Mpi_WorkerIndex = worker_;
    Grid_NodeX = savedNodeX_;
    Local_CellWidthX = savedLocalWidthX_;
  }
  void setNodesX(const std::vector<float>& nodes) {
    savedNodeX_ = Grid_NodeX;
    nodes_ = nodes;
    Grid_NodeX = nodes_.data();
  }
  void setLocalWidthX(float w0) {
    savedLocalWidthX_ = Local_CellWidthX;
    localWidth_.assign(4, w0);
    Local_CellWidthX = localWidth_.data();
  }

 private:
  std::vector<SubdomainRow> table_;
  int pml_[6] = {};
  int cells_[3] = {};
  int worker_ = 0;
  std::vector<float> nodes_, localWidth_;
  float* savedNodeX_ = Grid_NodeX;
  float* savedLocalWidthX_ = Local_CellWidthX;
};

}  // namespace

TEST(GridAxis, GlobalArraysOfThreeCells) {
  const float w[3] = {1.0f, 2.0f, 3.0f};
  std::vector<float> width(4, 0.0f), inv(4), node(4), centre(4), dual(4), invDual(4);
  Grid_BuildGlobalAxis(w, 3, width.data(), inv.data(), node.data(), centre.data(), dual.data(),
                       invDual.data());
  EXPECT_EQ(node, (std::vector<float>{0, 1, 3, 6}));
  // centre[3] = node[3], the width behind the last cell being 0.
  EXPECT_EQ(centre, (std::vector<float>{0.5f, 2.0f, 4.5f, 6.0f}));
  EXPECT_EQ(dual[0], 1.0f);
  EXPECT_EQ(dual[1], 1.5f);
  EXPECT_EQ(dual[2], 2.5f);
  EXPECT_EQ(inv[1], 0.5f);
  EXPECT_FLOAT_EQ(invDual[2], 0.4f);
}

// The centre is formed in double precision before it is stored.
TEST(GridAxis, CentresAreFormedInDoublePrecision) {
  const float w[2] = {16777216.0f, 1.0f};  // 2^24: node[1] + 0.5 rounds in single precision
  std::vector<float> width(3, 0.0f), node(3), centre(3), dual(3);
  Grid_BuildGlobalAxis(w, 2, width.data(), nullptr, node.data(), centre.data(), dual.data(),
                       nullptr);
  EXPECT_EQ(centre[1], float(double(16777216.0f) + 0.5));
  EXPECT_EQ(centre[0], 8388608.0f);
}

TEST(GridAxis, LocalWidthsAtTheDomainFacesAndAtNeighbours) {
  const std::vector<float> global = {1, 2, 3, 4, 5, 6, 0};
  struct Row {
    const char* what;
    int s0, s1, plo, phi, R;
    std::vector<float> widths;  // M = N + R entries
  };
  const Row rows[] = {
      // lower domain face with 2 PML cells: the first width over ghost and
      // PML cells; upper neighbour: g + 1 = 2 widths of the neighbour.
      {"lower domain face", 0, 3, 2, 0, 0, {1, 1, 1, 1, 2, 3, 4}},
      // lower neighbour: its last width; upper domain face with 2 PML
      // cells: the last width over g + Phi + 1 entries.
      {"upper domain face", 3, 6, 0, 2, 0, {3, 4, 5, 6, 6, 6, 6}},
      {"interior", 2, 4, 0, 0, 0, {2, 3, 4, 5}},
      {"whole axis", 0, 6, 1, 1, 0, {1, 1, 1, 2, 3, 4, 5, 6, 6, 6}},
  };
  for (const Row& r : rows) {
    const int N = (r.s1 - r.s0) + r.plo + r.phi + 2;
    const int M = N + r.R;
    std::vector<float> width(std::size_t(M) + 3, -1.0f), inv(width.size()), node(width.size()),
        centre(width.size()), dual(width.size()), invDual(width.size());
    Grid_BuildLocalAxis(global.data(), 6, r.s0, r.s1, r.plo, r.phi, 1, r.R, width.data(),
                        inv.data(), node.data(), centre.data(), dual.data(), invDual.data());
    ASSERT_EQ(int(r.widths.size()), M) << r.what;
    for (int i = 0; i < M; ++i) EXPECT_EQ(width[std::size_t(i)], r.widths[std::size_t(i)]) << r.what << " " << i;
    float sum = 0.0f;
    for (int i = 0; i < M; ++i) {
      EXPECT_EQ(node[std::size_t(i)], sum) << r.what << " node " << i;
      sum += width[std::size_t(i)];
      EXPECT_EQ(inv[std::size_t(i)], 1.0f / width[std::size_t(i)]);
      EXPECT_EQ(centre[std::size_t(i)], node[std::size_t(i)] + 0.5f * width[std::size_t(i)]);
    }
    EXPECT_EQ(node[std::size_t(M)], sum) << r.what;
    EXPECT_EQ(dual[0], width[0]);
    for (int i = 1; i < M; ++i)
      EXPECT_EQ(dual[std::size_t(i)], 0.5f * (width[std::size_t(i)] + width[std::size_t(i) - 1]))
          << r.what << " dual " << i;
  }
}

// The flat axis of a two-dimensional case: three global widths, a local
// axis of two cells plus the extra interior one.
TEST(GridAxis, FlatAxisOfATwoDimensionalCase) {
  const std::vector<float> global = {1000.0f, 1000.0f, 1000.0f, 0.0f};
  std::vector<float> width(6, -1.0f), inv(6), node(6), centre(6), dual(6), invDual(6);
  Grid_BuildLocalAxis(global.data(), 0, 0, 0, 0, 0, 1, 1, width.data(), inv.data(), node.data(),
                      centre.data(), dual.data(), invDual.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(width[std::size_t(i)], 1000.0f) << i;
  EXPECT_EQ(node[3], 3000.0f);
}

TEST_F(GridGlobals, IndexMapsAtADomainFace) {
  Case_SubdomainTable = {{0, 20, 0, 5, 0, 5}};
  for (int& p : Face_PmlCells) p = 0;
  Face_PmlCells[0] = 10;
  int li, lj, lk, i, j, k;
  Grid_GlobalToLocal(0, 0, 0, li, lj, lk);
  EXPECT_EQ(li, 11);
  EXPECT_EQ(lj, 1);
  EXPECT_EQ(lk, 1);
  Grid_LocalToGlobal(0, 0, 0, i, j, k);
  EXPECT_EQ(i, -11);
  EXPECT_EQ(j, -1);
  // Local node 0 lies Pl + 1 cells of the width of local cell 0 below
  // global node 0.
  setNodesX({0, 2, 4, 6});
  setLocalWidthX(2.0f);
  EXPECT_EQ(Grid_LocalToGlobalCoordX(0.0f), -22.0f);
  EXPECT_EQ(Grid_GlobalToLocalCoordX(-22.0f), 0.0f);
  EXPECT_EQ(Grid_GlobalToLocalCoordX(4.0f), 26.0f);
}

TEST_F(GridGlobals, IndexMapsAtAnInteriorFace) {
  Case_SubdomainTable = {{20, 40, 3, 9, 0, 4}};
  for (int& p : Face_PmlCells) p = 0;
  Face_PmlCells[4] = 2;
  int li, lj, lk, i, j, k;
  Grid_GlobalToLocal(20, 3, 0, li, lj, lk);
  EXPECT_EQ(li, 1);
  EXPECT_EQ(lj, 1);
  EXPECT_EQ(lk, 3);
  Grid_LocalToGlobal(0, 0, 0, i, j, k);
  EXPECT_EQ(i, 19);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(k, -3);
  for (int n = -5; n < 50; n += 7) {
    Grid_GlobalToLocal(n, n, n, li, lj, lk);
    Grid_LocalToGlobal(li, lj, lk, i, j, k);
    EXPECT_EQ(i, n);
    EXPECT_EQ(j, n);
    EXPECT_EQ(k, n);
  }
  // Local node 0 is global node s - 1 on an interior face.
  std::vector<float> nodes(41);
  for (int n = 0; n <= 40; ++n) nodes[std::size_t(n)] = 0.5f * float(n);
  setNodesX(nodes);
  setLocalWidthX(0.5f);
  EXPECT_EQ(Grid_LocalToGlobalCoordX(0.0f), nodes[19]);
}

TEST_F(GridGlobals, FindCellWithItsTolerances) {
  Case_CellCount[0] = 5;
  setNodesX({0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  struct Row {
    float x;
    int cell;
    int onNode;
  };
  const Row rows[] = {
      {3.0f, 3, 1},          {3.0f + 0.000005f, 3, 1}, {3.0f - 0.0005f, 2, 0},
      {0.0f - 0.0005f, 0, 0}, {2.5f, 2, 0},            {5.0f, -7, 1},
      {6.0f, -7, 1},          {-0.01f, -7, 1},
  };
  for (const Row& r : rows) {
    int cell = -7, onNode = -7;
    Grid_FindCell(0, r.x, cell, onNode);
    EXPECT_EQ(cell, r.cell) << r.x;
    EXPECT_EQ(onNode, r.onNode) << r.x;
  }
  int cell = -7, onNode = 0;
  Grid_FindCell(3, 1.0f, cell, onNode);
  EXPECT_EQ(cell, -7);
  EXPECT_EQ(onNode, 1);
  Case_CellCount[0] = 0;
  Grid_FindCell(0, 1.0f, cell, onNode);
  EXPECT_EQ(cell, -7);
}

namespace {

// The part of a global box in worker 1's subdomain (cells 20..40 x 3..9 x
// 0..4, two PML cells below z): each box is clipped bound by bound, then
// moved to local indices (local = global - subdomain low + PML + 1).
TEST_F(GridGlobals, IndexBoxesClipToTheWorkersSubdomain) {
  Case_SubdomainTable = {{0, 20, 0, 9, 0, 4}, {20, 40, 3, 9, 0, 4}};
  for (int& p : Face_PmlCells) p = 0;
  Face_PmlCells[4] = 2;
  Mpi_WorkerIndex = 1;
  struct Case {
    const char* what;
    IndexBox global, clipped, local;
  };
  const Case cases[] = {
      {"inside", {{22, 4, 1}, {30, 8, 3}}, {{22, 4, 1}, {30, 8, 3}}, {{3, 2, 4}, {11, 6, 6}}},
      {"across every bound", {{-5, 0, -1}, {60, 20, 9}}, {{20, 3, 0}, {40, 9, 4}}, {{1, 1, 3}, {21, 7, 7}}},
      {"below the subdomain (empty: lo > hi)", {{2, 4, 1}, {10, 8, 3}}, {{20, 4, 1}, {10, 8, 3}},
       {{1, 2, 4}, {-9, 6, 6}}},
      {"on its low node plane", {{0, 4, 1}, {20, 8, 3}}, {{20, 4, 1}, {20, 8, 3}}, {{1, 2, 4}, {1, 6, 6}}},
  };
  for (const Case& c : cases) {
    const IndexBox clipped = IndexBox_Clip(c.global, Grid_OwnSubdomainBox());
    const IndexBox local = Grid_LocalPart(c.global);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(clipped.lo[a], c.clipped.lo[a]) << c.what << ", axis " << a;
      EXPECT_EQ(clipped.hi[a], c.clipped.hi[a]) << c.what << ", axis " << a;
      EXPECT_EQ(local.lo[a], c.local.lo[a]) << c.what << ", axis " << a;
      EXPECT_EQ(local.hi[a], c.local.hi[a]) << c.what << ", axis " << a;
    }
  }
  const IndexBox first = Grid_SubdomainBox(0);
  EXPECT_EQ(first.lo[1], 0);
  EXPECT_EQ(first.hi[0], 20);
  const IndexBox whole = Grid_BoxToLocal(Grid_OwnSubdomainBox());
  EXPECT_EQ(whole.lo[0], 1);
  EXPECT_EQ(whole.hi[2], 7);
}

}  // namespace
