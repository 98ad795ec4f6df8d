// The edge averages of the material receivers: one material per edge from
// the segments that cross it, perfect-conductor marks and edge fills.
#include <vector>

#include "materials/Case_Material.h"
#include "materials/MaterialNode.h"
#include "support/material_test_support.h"

namespace {

struct Piece {
  float position;
  float eps = 1.0f;
  float sigma = 0.0f;
  int isPec = 0;
  float density = 0.0f;
  int model = -1;
  float weight = 0.0f;
};

class MaterialAverageTest : public MaterialGridTest {
 protected:
  void SetUp() override {
    MaterialGridSpec spec;
    spec.width = 2.0f;  // l = 2: D = l/40 = 0.05, C = l/20 = 0.1
    Build(spec);
  }

  // Averages the x edge of cell (2, 2, 2) over the given pieces.
  const E_Material_Record* Average(const std::vector<Piece>& pieces, bool hasPoint = false,
                                   float point = 0.0f, bool hasSecond = false, float second = 0.0f,
                                   int axis = 0) {
    std::vector<EdgeSegmentNode> nodes(pieces.size());
    for (std::size_t n = 0; n < pieces.size(); ++n) {
      EdgeSegment& s = nodes[n].value;
      s = {};
      s.axis = axis;
      s.position = pieces[n].position;
      s.eps = pieces[n].eps;
      s.sigma = pieces[n].sigma;
      s.isPec = pieces[n].isPec;
      s.density = pieces[n].density;
      s.dispersiveIndex = pieces[n].model;
      s.dispersiveWeight = pieces[n].weight;
      nodes[n].next = n + 1 < pieces.size() ? &nodes[n + 1] : nullptr;
    }
    E_Material_Edge_Average(axis, nodes.data(), hasPoint, point, hasSecond, second, 2, 2, 2);
    return Material_CellMap[2][2][2];
  }
  static int EdgeCount() {
    int n = 0;
    for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next) ++n;
    return n;
  }
};

TEST_F(MaterialAverageTest, HeadOnlyTakesItsMaterialOverTheWholeEdge) {
  const E_Material_Record* r = Average({{0.0f, 4.0f, 0.2f, 0, 1.5f}});
  EXPECT_FLOAT_EQ(r->eps_r[0], 4.0f);
  EXPECT_FLOAT_EQ(r->sigma[0], 0.2f);
  EXPECT_FLOAT_EQ(r->density[0], 1.5f);
  EXPECT_EQ(EdgeCount(), 0);
}

TEST_F(MaterialAverageTest, AveragesTable) {
  struct Row {
    const char* what;
    std::vector<Piece> pieces;
    float eps, sigma, density;
    int conformalEdges;
    float openLength;
  };
  const float pec = Material_PECSigma;
  const std::vector<Row> rows = {
      {"two dielectrics in series: length over the sum of length / eps",
       {{0.0f, 2.0f}, {0.5f, 4.0f}}, 2.0f / (0.5f / 2.0f + 1.5f / 4.0f), 0.0f, 0.0f, 0, 0},
      {"a face at the middle of the edge: 2 eps1 eps2 / (eps1 + eps2), not the arithmetic 2.5",
       {{0.0f, 1.0f}, {1.0f, 4.0f}}, 1.6f, 0.0f, 0.0f, 0, 0},
      {"a piece shorter than l/40 is left out", {{0.0f, 3.0f, 0, 0, 2.0f}, {1.96f, 9.0f, 0, 1, 8.0f}},
       3.0f, 0.0f, 2.0f, 0, 0},
      {"part conductor: the open part's average and a conformal edge",
       {{0.0f, 5.0f, 0.1f}, {1.2f, 1.0f, 0.0f, 1}}, 5.0f, 0.1f, 0.0f, 1, 1.2f},
      {"less than l/20 open: a perfect conductor without conformal edge",
       {{0.0f, 5.0f}, {0.08f, 1.0f, 0.0f, 1}}, 1.0f, pec, 0.0f, 0, 0},
      {"density only when the counted pieces cover more than half",
       {{0.0f, 2.0f, 0, 0, 6.0f}}, 2.0f, 0.0f, 6.0f, 0, 0},
  };
  for (const Row& row : rows) {
    Material_FreeMem();
    Free_Temp_Material_Memory();
    MaterialGridSpec spec;
    spec.width = 2.0f;
    Build(spec);
    Cli_Conformal = 1;  // keep the open fraction as it is
    const E_Material_Record* r = Average(row.pieces);
    EXPECT_NEAR(r->eps_r[0], row.eps, 1e-5) << row.what;
    EXPECT_FLOAT_EQ(r->sigma[0], row.sigma) << row.what;
    EXPECT_FLOAT_EQ(r->density[0], row.density) << row.what;
    EXPECT_EQ(EdgeCount(), row.conformalEdges) << row.what;
    if (row.conformalEdges) {
      EXPECT_NEAR(Conformal_EdgeList.head->openFraction, row.openLength / 2.0f, 1e-6) << row.what;
    }
  }
}

TEST_F(MaterialAverageTest, DensityNeedsMoreThanHalfTheEdge) {
  // Only 0.9 of 2.0 is counted material (the rest are pieces below l/40):
  // the density is 0.
  std::vector<Piece> pieces = {{0.0f, 2.0f, 0, 0, 6.0f}};
  for (int n = 0; n < 25; ++n) pieces.push_back({0.9f + 0.045f * float(n), 2.0f, 0, 0, 6.0f});
  const E_Material_Record* r = Average(pieces);
  EXPECT_EQ(r->density[0], 0.0f);
  EXPECT_FLOAT_EQ(r->eps_r[0], 2.0f);
}

TEST_F(MaterialAverageTest, FirstMarkerSplitsAndMarksTheShortSide) {
  // Conductor up to the marker at 0.5, dielectric beyond: the short side is
  // side 0, its start node is marked, the fill records the marker, and the
  // material comes from side 1.
  const E_Material_Record* r =
      Average({{0.0f, 1.0f, 0.0f, 1}, {0.5f, 3.0f}}, true, 0.5f);
  EXPECT_EQ(Material_PECNodeMap[2][2][2], 1);
  EXPECT_EQ(Material_PECNodeMap[3][2][2], 0);
  EXPECT_FLOAT_EQ(Material_EdgeFillX[2][2][2], 0.5f);
  EXPECT_FLOAT_EQ(r->eps_r[0], 3.0f);
  EXPECT_EQ(EdgeCount(), 0);
}

TEST_F(MaterialAverageTest, MarkerNearANodeSnapsToIt) {
  // Marker 0.04 before the end (l/40 = 0.05): side 1 is shorter, the end
  // node (3, 2, 2) is marked, the edge starting there gets fill 0 and this
  // edge (ending there) its full width.
  Average({{0.0f, 3.0f}}, true, 1.96f);
  EXPECT_EQ(Material_PECNodeMap[3][2][2], 1);
  EXPECT_EQ(Material_EdgeFillX[3][2][2], 0.0f);
  EXPECT_FLOAT_EQ(Material_EdgeFillX[2][2][2], 2.0f);
}

TEST_F(MaterialAverageTest, SecondMarkerNeverOverridesAMark) {
  Material_PECNodeMap[2][2][2] = 1;
  Average({{0.0f, 3.0f}}, false, 0.0f, true, 0.5f);
  EXPECT_EQ(Material_PECNodeMap[2][2][2], 1);
  EXPECT_EQ(Material_EdgeFillX[2][2][2], -1.0f);
  // On an unmarked node it sets -1 and the fill.
  Material_PECNodeMap[2][2][2] = 0;
  Average({{0.0f, 3.0f}}, false, 0.0f, true, 0.5f);
  EXPECT_EQ(Material_PECNodeMap[2][2][2], -1);
  EXPECT_FLOAT_EQ(Material_EdgeFillX[2][2][2], 0.5f);
  // A first-kind marker always sets 1.
  Average({{0.0f, 3.0f}}, true, 0.5f);
  EXPECT_EQ(Material_PECNodeMap[2][2][2], 1);
}

TEST_F(MaterialAverageTest, DispersiveModelAndWeight) {
  Dispersive_Model* m0 = new Dispersive_Model();
  Dispersive_Model* m1 = new Dispersive_Model();
  DM_ModelList_Append(m0);
  DM_ModelList_Append(m1);
  const E_Material_Record* r =
      Average({{0.0f, 2.0f, 0, 0, 0, 1, 0.8f}, {1.0f, 2.0f, 0, 0, 0, 0, 0.6f}});
  // The first model of the edge wins; the other one adds no weight.
  EXPECT_EQ(r->dispersiveModel, m1);
  EXPECT_NEAR(r->dispersiveWeight[0], 0.8 * 1.0 / 2.0, 1e-6);
  Material_FreeMem();
  DM_ModelList_Free();
  EXPECT_EQ(DM_ModelList, nullptr);
}

TEST_F(MaterialAverageTest, MagneticAverageCountsOnlyLongPieces) {
  Material_FreeMem();
  Free_Temp_Material_Memory();
  MaterialGridSpec spec;
  spec.magnetic = true;
  spec.width = 2.0f;  // dual width a = 2: a/80 = 0.025, a/40 = 0.05
  Build(spec);
  auto average = [](const std::vector<std::array<float, 3>>& pieces) {
    std::vector<CellSegmentNode> nodes(pieces.size());
    for (std::size_t n = 0; n < pieces.size(); ++n) {
      nodes[n].value = {};
      nodes[n].value.position = pieces[n][0];
      nodes[n].value.mu = pieces[n][1];
      nodes[n].value.sigmaM = pieces[n][2];
      nodes[n].next = n + 1 < pieces.size() ? &nodes[n + 1] : nullptr;
    }
    M_Material_Edge_Average(1, nodes.data(), 2, 2, 2);
    return Material_CellMapH[2][2][2];
  };
  // A 0.02 piece of mu 50 is left out of sums and length.
  const M_Material_Record* r = average({{0.0f, 2.0f, 0.0f}, {1.0f, 4.0f, 1.0f}, {1.98f, 50.0f, 0.0f}});
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->mu_r[1], (2.0 * 1.0 + 4.0 * 0.98) / 1.98, 1e-5);
  EXPECT_NEAR(r->sigma_m[1], 0.98 / 1.98, 1e-6);
  // Nothing counted (every piece below a/80): the entry stays as it was.
  std::vector<std::array<float, 3>> small;
  for (int n = 0; n < 100; ++n) small.push_back({0.02f * float(n), 7.0f, 0.0f});
  M_Material_Record* before = SetH(2, 2, 2, 1, 1.5f, 0.0f);
  EXPECT_EQ(average(small), before);
  EXPECT_FLOAT_EQ(before->mu_r[1], 1.5f);
  // One piece of 0.03 alone is counted but stays below a/40.
  small[1][0] = 0.03f;
  small[2][0] = 0.05f;
  EXPECT_EQ(average(small), before);
}

// ---------------------------------------------------------------------------
// Lumped-element material nodes.

class MaterialNodeTest : public MaterialGridTest {
 protected:
  void SetUp() override { Build(MaterialGridSpec{}); }
  void TearDown() override {
    MaterialNode_FreeList();
    MaterialGridTest::TearDown();
  }
  void Place(const char* name, float sigma) {
    Set(2, 2, 2, 2, 1.0f, sigma);
    MaterialNode_Insert(2, 2, 2, 5, name);
  }
};

TEST_F(MaterialNodeTest, RestorePutsBackTheLastElementNotSentAgain) {
  Place("R1", 10.0f);
  Place("C1", 20.0f);
  struct Row {
    std::vector<std::string> active;
    float before;  // what the configuration's receivers left on the edge
    float after;
  };
  const Row rows[] = {
      {{}, 0.0f, 20.0f},             // neither sent again: C1's material
      {{"C1"}, 20.0f, 10.0f},        // C1 sent again, R1 not: R1 is restored
      {{"R1", "C1"}, 20.0f, 20.0f},  // both sent: what the receivers set
  };
  for (const Row& row : rows) {
    Set(2, 2, 2, 2, 1.0f, row.before);
    MaterialNode_Restore(2, 2, 2, row.active);
    EXPECT_FLOAT_EQ(Material_CellMap[2][2][2]->sigma[2], row.after) << row.active.size();
  }
  // A cell without nodes is left alone.
  E_Material_Record* other = Set(3, 3, 3, 0, 7.0f, 0.0f);
  MaterialNode_Restore(3, 3, 3, {});
  EXPECT_EQ(Material_CellMap[3][3][3], other);
}

TEST_F(MaterialNodeTest, EmptySlotLeavesNoNode) {
  MaterialNode_Insert(1, 1, 1, 1, "L1");
  EXPECT_EQ(MaterialNode_List.head, nullptr);
  Set(1, 1, 1, 0, 1.0f, 5.0f);
  MaterialNode_Insert(1, 1, 1, 1, "L1");
  ASSERT_NE(MaterialNode_List.head, nullptr);
  EXPECT_EQ(MaterialNode_List.head->name, "L1");
  EXPECT_FLOAT_EQ(MaterialNode_List.head->sigma, 5.0f);
  MaterialNode_FreeList();
  EXPECT_EQ(MaterialNode_List.head, nullptr);
  EXPECT_EQ(MaterialNode_List.tail, nullptr);
}

}  // namespace
