// The fine material of a sub-grid: the metal-node marking passes, the
// metal edges between marked nodes, the vacuum fill and the averaging of one
// fine edge from its segments.
#include <gtest/gtest.h>

#include "subgrid/Subgrid_FineMaterial.h"
#include "subgrid/Subgrid_Records.h"

namespace {

// A record of n fine cells per axis (1 mm fine widths) with fresh work tables.
Subgrid_Record fineRecord(int n) {
  Subgrid_Record r;
  r.ratioX = r.ratioY = r.ratioZ = 1;
  r.fineCellsX = r.fineCellsY = r.fineCellsZ = n;
  r.fineWidthX.assign(std::size_t(n) + 2, 1.0f);
  r.fineWidthY = r.fineWidthZ = r.fineWidthX;
  Subgrid_InnerCellsX = Subgrid_InnerCellsY = Subgrid_InnerCellsZ = n;
  Subgrid_CreateWorkTables(n, n, n, 1, 1, 1);
  return r;
}

EdgeSegment segment(float at, float eps, float sigma = 0.0f, int pec = 0) {
  EdgeSegment s{};
  s.position = at;
  s.eps = eps;
  s.sigma = sigma;
  s.isPec = pec;
  return s;
}

}  // namespace

TEST(SubgridFineMaterial, BodyDiagonalGetsAThirdNode) {
  Subgrid_Record r = fineRecord(2);
  Subgrid_PECNodeMap(0, 0, 0) = Subgrid_PECNodeMap(1, 1, 1) = 1;
  EXPECT_GE(Subgrid_PropagatePECNodes(r), 1);
  EXPECT_EQ(Subgrid_PECNodeMap(1, 0, 0), 1);
}

TEST(SubgridFineMaterial, SixMarkedCornersGetTheSeventh) {
  struct Row {
    int a[3], b[3];  // the two unmarked corners
    int marked[3];
  };
  const Row rows[] = {{{1, 0, 0}, {0, 1, 1}, {1, 0, 0}}, {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}};
  for (const Row& row : rows) {
    Subgrid_Record r = fineRecord(1);
    for (int t = 0; t < 8; ++t) Subgrid_PECNodeMap(t & 1, (t >> 1) & 1, (t >> 2) & 1) = 1;
    Subgrid_PECNodeMap(row.a[0], row.a[1], row.a[2]) = 0;
    Subgrid_PECNodeMap(row.b[0], row.b[1], row.b[2]) = 0;
    Subgrid_PropagatePECNodes(r);
    EXPECT_EQ(Subgrid_PECNodeMap(row.marked[0], row.marked[1], row.marked[2]), 1);
  }
}

TEST(SubgridFineMaterial, FaceDiagonalJoinsOnTheCentroidSideOrBothOnATie) {
  // [100] and [010] marked on the face z = 0: with no crossing the centroid
  // is 0 (u = 0), so [000] is marked; with every crossing at the middle u is
  // 0.5 and the neighbour counts (none) are equal: both.
  {
    Subgrid_Record r = fineRecord(2);
    Subgrid_PECNodeMap(1, 0, 0) = Subgrid_PECNodeMap(0, 1, 0) = 1;
    EXPECT_DOUBLE_EQ(Subgrid_CrossingCentroid(0, 0, 0, 0, r), 0.0);
    Subgrid_PropagatePECNodes(r);
    EXPECT_EQ(Subgrid_PECNodeMap(0, 0, 0), 1);
    EXPECT_EQ(Subgrid_PECNodeMap(1, 1, 0), 0);
  }
  {
    Subgrid_Record r = fineRecord(2);
    for (auto* f : {&Subgrid_EdgeFillX, &Subgrid_EdgeFillY, &Subgrid_EdgeFillZ})
      std::fill(f->data.begin(), f->data.end(), 0.5f);
    Subgrid_PECNodeMap(1, 0, 0) = Subgrid_PECNodeMap(0, 1, 0) = 1;
    // x edges add 0.5 each, the y and z edges 0 (low face) or 1 (high face).
    EXPECT_DOUBLE_EQ(Subgrid_CrossingCentroid(0, 0, 0, 0, r), 0.5);
    Subgrid_PropagatePECNodes(r);
    EXPECT_EQ(Subgrid_PECNodeMap(0, 0, 0), 1);
    EXPECT_EQ(Subgrid_PECNodeMap(1, 1, 0), 1);
  }
}

TEST(SubgridFineMaterial, MetalRowMakesMetalEdgesAndTheRestVacuum) {
  Subgrid_Record r = fineRecord(3);
  for (int i = 0; i < 3; ++i) Subgrid_PECNodeMap(i, 1, 1) = 1;
  Subgrid_SetCellMaterial(2, 2, 2, 1, 4.0f, 0.5f);
  Subgrid_ApplyMetalCells(r);
  Subgrid_FillDefaultMaterial(r);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Subgrid_NodeMaterials(i, 1, 1).epsX, 1.0f);
    EXPECT_EQ(Subgrid_NodeMaterials(i, 1, 1).sigmaX, 1e30f);
  }
  EXPECT_EQ(Subgrid_NodeMaterials(2, 1, 1).sigmaX, 0.0f);
  EXPECT_EQ(Subgrid_NodeMaterials(0, 0, 0).epsY, 1.0f);
  EXPECT_EQ(Subgrid_NodeMaterials(0, 0, 0).sigmaZ, 0.0f);
  // A node on the high y face repeats the y value of the node below it.
  EXPECT_EQ(Subgrid_NodeMaterials(2, 3, 2).epsY, 4.0f);
  EXPECT_EQ(Subgrid_NodeMaterials(2, 3, 2).sigmaY, 0.5f);
  Subgrid_SetCellMaterial(1, 2, 1, 1, 3.0f, 0.0f);
  Subgrid_FillDefaultMaterial(r);
  EXPECT_EQ(Subgrid_NodeMaterials(1, 3, 1).epsY, 3.0f);
  EXPECT_EQ(Subgrid_NodeMaterials(2, 2, 2).epsY, 4.0f);
}

TEST(SubgridFineMaterial, EdgeAverage) {
  struct Case {
    const char* what;
    std::vector<EdgeSegment> list;
    bool sheet;
    float sheetAt;
    float eps, sigma;
    bool metalNode;
  };
  const float ell = 1.0f;
  const Case cases[] = {
      // In series: 1 / (0.5 / 1 + 0.5 / 3); the conductivity over the length.
      {"two halves average in series", {segment(0, 1, 2.0f), segment(0.5f, 3)}, false, 0, 1.5f, 1.0f, false},
      {"a quarter of 4 in 1", {segment(0, 1), segment(0.75f, 4)}, false, 0, 1.0f / (0.75f + 0.25f / 4), 0.0f, false},
      {"pieces below l/80 or conductor only: metal", {segment(0, 2, 0, 1), segment(0.99f, 5)}, false, 0, 1.0f, 1e30f,
       false},
      {"a sheet takes the longer side", {segment(0, 2), segment(0.3f, 6)}, true, 0.3f, 6.0f, 0.0f, true},
      {"a sheet on a tie takes the side below", {segment(0, 2), segment(0.5f, 6)}, true, 0.5f, 2.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    Subgrid_Record r = fineRecord(2);
    Subgrid_AverageEdge(0, c.list, c.sheet, c.sheetAt, 0, 1, 1, ell, r);
    EXPECT_FLOAT_EQ(Subgrid_NodeMaterials(0, 1, 1).epsX, c.eps) << c.what;
    EXPECT_FLOAT_EQ(Subgrid_NodeMaterials(0, 1, 1).sigmaX, c.sigma) << c.what;
    EXPECT_EQ(Subgrid_PECNodeMap(0, 1, 1) + Subgrid_PECNodeMap(1, 1, 1) == 1, c.metalNode) << c.what;
  }
}
