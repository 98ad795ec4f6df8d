// Construction of the material maps: perfect-conductor nodes, vacuum fill,
// boundary layers and the conformal edge and face lists.
#include <algorithm>
#include <initializer_list>
#include <tuple>

#include "materials/Case_Material.h"
#include "sources/Case_PlaneWave.h"
#include "support/material_test_support.h"

namespace {

using Node = std::array<int, 3>;

class MaterialMapTest : public MaterialGridTest {
 protected:
  void Rebuild(const MaterialGridSpec& spec) {
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Build(spec);
  }
  void SetUp() override { Build(MaterialGridSpec{}); }

  static signed char& Mark(const Node& n) { return Material_PECNodeMap[n[0]][n[1]][n[2]]; }
  static bool IsPEC(int i, int j, int k, int axis) {
    const E_Material_Record* r = Material_CellMap[i][j][k];
    return r && r != &Material_PaddingRecordE && (Material_CellFlags[i][j][k] & (1 << axis)) &&
           r->sigma[axis] > Material_PECThreshold;
  }
  static const E_Material_Record* At(int i, int j, int k) { return Material_CellMap[i][j][k]; }

  static Conformal_Cell* FindFace(int normal, int i, int j, int k) {
    for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next)
      if (c->normal == normal && c->i == i && c->j == j && c->k == k) return c;
    return nullptr;
  }
  static int FaceCount() {
    int n = 0;
    for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) ++n;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Perfect-conductor nodes: one pass of the propagation.

struct PropagationRow {
  const char* what;
  std::vector<std::pair<Node, signed char>> marks;
  std::vector<std::tuple<Node, int, float, float>> edges;  // node, axis, eps, sigma
  std::vector<std::pair<Node, signed char>> expectMarked;
  std::vector<Node> expectUnmarked;
};

TEST_F(MaterialMapTest, PropagationPassTable) {
  const float pec = Material_PECSigma;
  const std::vector<PropagationRow> rows = {
      {"body diagonal, no materials: free x edge of the lower end",
       {{{0, 0, 0}, 1}, {{1, 1, 1}, 1}},
       {},
       {{{1, 0, 0}, 1}, {{1, 1, 0}, 1}, {{1, 0, 1}, 1}},
       {{0, 1, 0}, {0, 0, 1}}},
      {"body diagonal: a PEC y edge of the lower end wins over the free x edge",
       {{{1, 1, 1}, 1}, {{2, 2, 2}, 1}},
       {{{1, 1, 1}, 1, 1.0f, pec}},
       {{{1, 2, 1}, 1}},
       {{2, 1, 1}}},
      {"body diagonal, negative marks give a negative mark",
       {{{1, 1, 1}, -1}, {{2, 2, 2}, -1}},
       {},
       {{{2, 1, 1}, -1}},
       {}},
      {"body diagonal, one positive end gives a positive mark",
       {{{1, 1, 1}, -1}, {{2, 2, 2}, 1}},
       {},
       {{{2, 1, 1}, 1}},
       {}},
      {"face diagonal: the path without material takes the mark",
       {{{1, 1, 1}, 1}, {{2, 2, 1}, 1}},
       {{{1, 1, 1}, 0, 4.0f, 0.0f}},
       {{{1, 2, 1}, 1}},
       {{2, 1, 1}}},
      {"face diagonal: material on the other path",
       {{{1, 1, 1}, 1}, {{2, 2, 1}, 1}},
       {{{1, 1, 1}, 1, 4.0f, 0.0f}},
       {{{2, 1, 1}, 1}},
       {{1, 2, 1}}},
      {"face diagonal of the other pair",
       {{{2, 1, 1}, -1}, {{1, 2, 1}, -1}},
       {{{1, 1, 1}, 0, 4.0f, 0.0f}},
       {{{2, 2, 1}, -1}},
       {{1, 1, 1}}},
      {"six marked nodes, no dielectric at the lower end: the lower end",
       {{{2, 1, 1}, 1}, {{1, 2, 1}, 1}, {{1, 1, 2}, 1}, {{2, 2, 1}, 1}, {{2, 1, 2}, 1},
        {{1, 2, 2}, 1}},
       {},
       {{{1, 1, 1}, 1}},
       {{2, 2, 2}}},
      {"six marked nodes with a lossless dielectric edge at the lower end: the upper end",
       {{{2, 1, 1}, -1}, {{1, 2, 1}, -1}, {{1, 1, 2}, -1}, {{2, 2, 1}, -1}, {{2, 1, 2}, -1},
        {{1, 2, 2}, -1}},
       {{{1, 1, 1}, 2, 3.0f, 0.0f}},
       {{{2, 2, 2}, -1}},
       {{1, 1, 1}}},
  };
  for (const PropagationRow& row : rows) {
    Rebuild(MaterialGridSpec{});
    for (const auto& [node, axis, eps, sigma] : row.edges)
      Set(node[0], node[1], node[2], axis, eps, sigma);
    for (const auto& [node, m] : row.marks) Mark(node) = m;
    EXPECT_GT(E_Material_PropagatePECNodes(), 0) << row.what;
    for (const auto& [node, m] : row.expectMarked)
      EXPECT_EQ(int(Mark(node)), int(m))
          << row.what << ": node " << node[0] << node[1] << node[2];
    for (const Node& node : row.expectUnmarked)
      EXPECT_EQ(int(Mark(node)), 0) << row.what << ": node " << node[0] << node[1] << node[2];
  }
}

TEST_F(MaterialMapTest, NodesJoinedByAnEdgeNeedNoPropagation) {
  Mark({1, 1, 1}) = 1;
  Mark({2, 1, 1}) = 1;
  EXPECT_EQ(E_Material_PropagatePECNodes(), 0);
}

TEST_F(MaterialMapTest, ApplyPECNodesClosesTheDiagonalGap) {
  Mark({0, 0, 0}) = 1;
  Mark({1, 1, 1}) = 1;
  E_Material_ApplyPECNodes();
  // The marks now form a path of PEC edges from (0,0,0) to (1,1,1).
  EXPECT_TRUE(IsPEC(0, 0, 0, 0));
  const E_Material_Record* r = At(0, 0, 0);
  EXPECT_EQ(r->eps_r[0], 1.0f);
  EXPECT_EQ(r->sigma[0], Material_PECSigma);
  EXPECT_TRUE(IsPEC(1, 0, 0, 1));
  EXPECT_TRUE(IsPEC(1, 0, 0, 2));
  EXPECT_TRUE(IsPEC(1, 1, 0, 2));
  EXPECT_TRUE(IsPEC(1, 0, 1, 1));
  EXPECT_FALSE(IsPEC(0, 0, 0, 1));
  EXPECT_FALSE(IsPEC(0, 0, 0, 2));
  EXPECT_EQ(E_Material_PropagatePECNodes(), 0);
}

// Edges between two marked nodes: one conductor's own edges close, an edge
// that only joins two separate conductors one cell apart through free space
// stays open.  The marks come from the edge averaging as the case's lines
// deliver them: a crossing of the line along an axis at a node plus an
// offset along that axis (in cells, -0.5 .. 0.5).  Every row is built in
// the frame where the edge in question runs along z from (2, 2, 1) to
// (2, 2, 2), and again with the axes turned so that it runs along x and
// along y.
struct Crossing {
  Node node;
  int axis;
  float offset;
};
struct JoinRow {
  const char* what;
  std::vector<Crossing> crossings;
  std::vector<Node> propagated;  // marks the averaging did not make
  bool edgeMetal;                // a metal piece on the edge in question
  bool expectMetal;              // the edge in question
};

std::vector<Crossing> Square(int axis, int level, float offset, int from, int to) {
  // Crossings of the lines along 'axis' with a sheet across it, over the
  // nodes from .. to of the two other axes.
  std::vector<Crossing> out;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  for (int a = from; a <= to; ++a)
    for (int b = from; b <= to; ++b) {
      Node n{};
      n[axis] = level;
      n[u] = a;
      n[v] = b;
      out.push_back({n, axis, offset});
    }
  return out;
}

std::vector<Crossing> AlongY(int axis, int x, int z, float offset, int from, int to) {
  // Crossings of the lines along 'axis' at the nodes (x, from .. to, z).
  std::vector<Crossing> out;
  for (int y = from; y <= to; ++y) out.push_back({{x, y, z}, axis, offset});
  return out;
}

std::vector<Crossing> Join(std::initializer_list<std::vector<Crossing>> parts) {
  std::vector<Crossing> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(MaterialMapTest, EdgesBetweenMarkedNodesTable) {
  const Node g{2, 2, 1}, w{2, 2, 2};
  const std::vector<Crossing> ground = Square(2, 1, 0.0f, 1, 3);
  // A wire along y at z = 2 over x = 2, y = 1 .. 3: the lines along z and
  // x cross it at its nodes, the line along y at its two ends.
  const std::vector<Crossing> wireY = Join(
      {AlongY(2, 2, 2, 0.0f, 1, 3), AlongY(0, 2, 2, 0.0f, 1, 3), {{{2, 1, 2}, 1, 0.0f}, {{2, 3, 2}, 1, 0.0f}}});
  // A wire along z leaving w upwards: crossed at its end along x, y and z.
  const std::vector<Crossing> wireUp = {{w, 0, 0.0f}, {w, 1, 0.0f}, {w, 2, 0.0f}};
  // A strip across x at x = 2, y = 1 .. 3, whose ends along z lie at the
  // offsets given from z = 1 and z = 2.
  auto stripX = [](float lower, float upper, bool crossedAtUpper) {
    return Join({AlongY(2, 2, 1, lower, 1, 3), AlongY(2, 2, 2, upper, 1, 3),
                 crossedAtUpper ? AlongY(0, 2, 2, 0.0f, 1, 3) : std::vector<Crossing>{}});
  };
  const std::vector<JoinRow> rows = {
      {"a wire along y one cell above a ground sheet", Join({ground, wireY}), {}, false, false},
      {"the wire 0.3 cells above its plane (the lines across z miss it)",
       Join({ground, AlongY(2, 2, 2, 0.3f, 1, 3)}), {}, false, false},
      {"the ground 0.4 cells above its plane", Join({Square(2, 1, 0.4f, 1, 3), wireY}), {}, false, false},
      {"a wire's end above a sheet whose edge 0.2 cells beyond the node moved onto it",
       Join({Square(2, 1, 0.0f, 0, 2), AlongY(0, 2, 1, 0.2f, 0, 2), wireUp}), {}, false, false},
      {"two sheets across z one cell apart", Join({ground, Square(2, 2, 0.0f, 1, 3)}), {}, false,
       false},
      {"a wire along z one cell long",
       Join({wireUp, {{g, 0, 0.0f}, {g, 1, 0.0f}, {g, 2, 0.0f}}}), {}, false, true},
      {"a wire along z one cell long standing on a ground sheet",
       Join({ground, wireUp, {{g, 0, 0.0f}, {g, 1, 0.0f}}}), {}, false, true},
      {"a sheet across x one cell high standing on a ground sheet",
       Join({ground, stripX(0.0f, 0.0f, true), AlongY(0, 2, 1, 0.0f, 1, 3)}), {}, false, true},
      {"a strip across x, its ends along z 0.3 above the lower node and 0.2 above the upper",
       stripX(0.3f, 0.2f, true), {}, false, true},
      {"a strip across x narrower than the cell, its ends moved to both nodes",
       stripX(0.3f, -0.2f, false), {}, false, true},
      {"the upper node marked by the propagation", ground, {w}, false, true},
      {"the edge meets metal", Join({ground, wireY}), {}, true, true},
      {"a sheet's edge exactly below a wire's end (lines across z crossed alike at both)",
       Join({Square(2, 1, 0.0f, 0, 2), AlongY(0, 2, 1, 0.0f, 0, 2), wireUp}), {}, false, true},
  };
  for (int turn = 0; turn < 3; ++turn) {
    // The frame turned: axis a becomes (a + turn) % 3.
    auto turned = [turn](const Node& n) {
      Node t{};
      for (int a = 0; a < 3; ++a) t[(a + turn) % 3] = n[a];
      return t;
    };
    const int axis = (2 + turn) % 3;
    const Node tg = turned(g);
    for (const JoinRow& row : rows) {
      Rebuild(MaterialGridSpec{});
      auto average = [&](const Crossing& c) {
        const int a = (c.axis + turn) % 3;
        Node start = turned(c.node);
        float at = c.offset;
        if (at < 0.0f) {
          start[a] -= 1;
          at += 1.0f;
        }
        const bool metal = row.edgeMetal && c.axis == 2 && c.node == g;
        EdgeSegmentNode nodes[2];
        for (EdgeSegmentNode& e : nodes) {
          e.value = {};
          e.value.axis = a;
          e.value.eps = 1.0f;
        }
        nodes[0].value.isPec = metal ? 1 : 0;
        nodes[1].value.position = 0.3f;
        nodes[0].next = &nodes[1];
        nodes[1].next = nullptr;
        E_Material_Edge_Average(a, nodes, 1, at, 0, 0.0f, start[0], start[1], start[2]);
      };
      for (const Crossing& c : row.crossings) average(c);
      for (const Node& n : row.propagated) Mark(turned(n)) = 1;
      E_Material_ApplyPECNodes();
      EXPECT_EQ(IsPEC(tg[0], tg[1], tg[2], axis), row.expectMetal)
          << row.what << " (edge along axis " << axis << ")";
    }
  }
}

// Whether only the node rule made the edge g-w along z perfect conductor
// (no metal covers it), as a lumped port written over it later asks: two
// wire ends one cell apart are, and so is a wire end one cell from a wire
// drawn off the line (marked by the lines across it only), or a wire that
// ends at one node and runs on through the other (the same marks); a wire
// running on over both nodes, or an edge that meets metal, is not; nor is
// an edge the rule left open.
TEST_F(MaterialMapTest, EdgeClosedByTheNodesOnly) {
  const Node g{2, 2, 1}, w{2, 2, 2};
  auto ends = [](const Node& n) { return std::vector<Crossing>{{n, 0, 0.0f}, {n, 1, 0.0f}, {n, 2, 0.0f}}; };
  auto through = [](const Node& n) { return std::vector<Crossing>{{n, 0, 0.0f}, {n, 1, 0.0f}}; };
  struct Row {
    const char* what;
    std::vector<Crossing> crossings;
    bool edgeMetal, expectMetal, expectNodesOnly;
  };
  const std::vector<Row> rows = {
      {"two wire ends one cell apart along z", Join({ends(g), ends(w)}), false, true, true},
      {"a wire along z running on through both nodes", Join({through(g), through(w)}), false, true, false},
      {"a wire ending at the upper node, running on through the lower", Join({through(g), ends(w)}), false, true,
       true},
      {"a wire end one cell below a wire drawn off the line", Join({ends(g), {{w, 0, 0.25f}}}), false, true, true},
      {"the edge meets metal", Join({ends(g), ends(w)}), true, true, false},
      {"one node marked", ends(g), false, false, false},
  };
  for (const Row& row : rows) {
    Rebuild(MaterialGridSpec{});
    for (const Crossing& c : row.crossings) {
      EdgeSegmentNode nodes[2];
      for (EdgeSegmentNode& e : nodes) {
        e.value = {};
        e.value.axis = c.axis;
        e.value.eps = 1.0f;
      }
      nodes[0].value.isPec = row.edgeMetal && c.axis == 2 && c.node == g ? 1 : 0;
      nodes[1].value.position = 0.3f;
      nodes[0].next = &nodes[1];
      nodes[1].next = nullptr;
      E_Material_Edge_Average(c.axis, nodes, 1, c.offset, 0, 0.0f, c.node[0], c.node[1], c.node[2]);
    }
    E_Material_ApplyPECNodes();
    EXPECT_EQ(IsPEC(g[0], g[1], g[2], 2), row.expectMetal) << row.what;
    EXPECT_EQ(E_Material_ClosedByNodesOnly(g[0], g[1], g[2], 2), row.expectNodesOnly) << row.what;
  }
  Free_Temp_Material_Memory();
  EXPECT_FALSE(E_Material_ClosedByNodesOnly(g[0], g[1], g[2], 2)) << "without the node maps";
}

TEST_F(MaterialMapTest, EdgeMarksAndSigns) {
  Mark({1, 1, 1}) = 1;
  Mark({2, 1, 1}) = -1;
  Mark({4, 4, 3}) = -1;
  Mark({4, 4, 4}) = -1;
  E_Material_ApplyPECNodes();
  EXPECT_TRUE(IsPEC(1, 1, 1, 0));
  EXPECT_FALSE(IsPEC(4, 4, 3, 2));
  EXPECT_EQ(At(4, 4, 3), nullptr);
}

TEST_F(MaterialMapTest, CellFillFraction) {
  // No edge with a fill value: 0.
  EXPECT_EQ(E_Material_CellFillFraction(0, 2, 2, 2), 0.0);
  // One x edge filled 0.25 of its width, one y edge counted with the x width.
  Material_EdgeFillX[2][2][2] = 0.25f;
  Material_EdgeFillY[2][2][2] = 0.9f;
  EXPECT_DOUBLE_EQ(E_Material_CellFillFraction(0, 2, 2, 2), (0.25 + 1.0) / 1.0 / 2);
  // The far x edge of the cell counts too.
  Material_EdgeFillX[2][3][3] = 0.75f;
  EXPECT_DOUBLE_EQ(E_Material_CellFillFraction(0, 2, 2, 2), (0.25 + 1.0 + 0.75) / 3);
  // Along y the x edges contribute the y width.
  EXPECT_NEAR(E_Material_CellFillFraction(1, 2, 2, 2), (1.0 + 0.9 + 1.0) / 3, 1e-7);
}

// ---------------------------------------------------------------------------
// Vacuum fill and boundary layers.

TEST_F(MaterialMapTest, EmptyMapBecomesCompleteVacuum) {
  E_Material_FillVacuum();
  E_Material_ExtendToLayers();
  ExpectCompleteMap();
  ASSERT_EQ(E_Material_RecordCount, 1);
  const E_Material_Record* r = E_Material_List.head;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r->eps_r[c], 1.0f);
    EXPECT_EQ(r->sigma[c], 0.0f);
  }
}

TEST_F(MaterialMapTest, UpperPlaneRepeatsTheLastInteriorEdge) {
  // Interior lo = 1, hi = 5 on every axis.
  const int hi = Material_InteriorHiE(0);
  ASSERT_EQ(hi, 5);
  Set(hi - 1, 2, 2, 0, 4.0f, 0.0f);
  Set(2, 2, hi - 1, 2, 6.0f, 0.0f);
  E_Material_FillVacuum();
  EXPECT_EQ(At(hi, 2, 2)->eps_r[0], 4.0f);
  EXPECT_EQ(At(hi, 2, 2)->eps_r[1], 1.0f);
  EXPECT_EQ(At(2, 2, hi)->eps_r[2], 6.0f);
  EXPECT_EQ(At(2, 2, hi)->eps_r[0], 1.0f);
  E_Material_ExtendToLayers();
  ExpectCompleteMap();
}

TEST_F(MaterialMapTest, FlatAxisKeepsItsUpperPlaneAsInterior) {
  MaterialGridSpec spec;
  spec.flatAxis = 2;
  Rebuild(spec);
  const int hi = Material_InteriorHiE(2);
  const int hiY = Material_InteriorHiE(1);
  Set(2, 2, hi - 1, 2, 6.0f, 0.0f);
  Set(2, hiY, hi - 1, 2, 6.0f, 0.0f);
  Set(2, hiY - 1, hi, 1, 3.0f, 0.0f);
  E_Material_FillVacuum();
  // No copy along the flat axis: the plane hi is interior and gets vacuum,
  // also on the upper edge line of y ...
  EXPECT_EQ(At(2, 2, hi)->eps_r[2], 1.0f);
  EXPECT_EQ(At(2, hiY, hi)->eps_r[2], 1.0f);
  // ... where y still repeats the last interior y edge.
  EXPECT_EQ(At(2, hiY, hi)->eps_r[1], 3.0f);
  E_Material_ExtendToLayers();
  ExpectCompleteMap();
}

TEST_F(MaterialMapTest, LayersCopyTheNearestInteriorCell) {
  MaterialGridSpec spec;
  spec.pml = {2, 1, 0, 2, 1, 2};
  Rebuild(spec);
  const int loX = Material_InteriorLoE(0), hiZ = Material_InteriorHiE(2);
  const int loY = Material_InteriorLoE(1), hiY = Material_InteriorHiE(1);
  ASSERT_EQ(loX, 3);
  Set(loX, 2, hiZ, 0, 9.0f, 0.5f);
  Set(loX, loY, Material_InteriorLoE(2), 1, 5.0f, 0.0f);
  Set(Material_InteriorHiE(0), hiY, hiZ, 2, 7.0f, 0.0f);
  E_Material_FillVacuum();
  E_Material_ExtendToLayers();
  ExpectCompleteMap();
  // Every slot refers to the record of the cell with its indices clamped
  // into the interior.
  for (int i = 0; i < Local_Nx + 3; ++i)
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        const int ci = std::clamp(i, loX, Material_InteriorHiE(0));
        const int cj = std::clamp(j, loY, hiY);
        const int ck = std::clamp(k, Material_InteriorLoE(2), hiZ);
        ASSERT_EQ(At(i, j, k), At(ci, cj, ck)) << i << "," << j << "," << k;
      }
  // A corner cell below lo on x and above hi on z.
  EXPECT_EQ(At(0, 2, Local_Nz + 2)->eps_r[0], 9.0f);
  EXPECT_EQ(At(0, 2, Local_Nz + 2)->sigma[0], 0.5f);
}

TEST_F(MaterialMapTest, MagneticFillAndLayersCompleteTheMap) {
  MaterialGridSpec spec;
  spec.magnetic = true;
  spec.pml = {1, 2, 0, 0, 2, 1};
  Rebuild(spec);
  const int loH = Material_InteriorLoH(0);
  SetH(loH, 3, 4, 0, 3.0f, 10.0f);
  M_Material_FillVacuum();
  // The lower boundary plane of x repeats the first interior x component.
  EXPECT_EQ(Material_CellMapH[loH - 1][3][4]->mu_r[0], 3.0f);
  EXPECT_EQ(Material_CellMapH[loH - 1][3][4]->mu_r[1], 1.0f);
  M_Material_ExtendToLayers();
  std::map<const M_Material_Record*, int> refs;
  const int row = Material_MapRowLengthH();
  for (int i = 0; i < Local_Nx + 4; ++i)
    for (int j = 0; j < Local_Ny + 4; ++j)
      for (int k = 0; k < row; ++k) {
        const M_Material_Record* r = Material_CellMapH[i][j][k];
        if (k >= Local_Nz + 4) {
          ASSERT_EQ(r, &Material_PaddingRecordH);
          continue;
        }
        ASSERT_NE(r, nullptr) << i << "," << j << "," << k;
        ASSERT_EQ(r->valid, 7) << i << "," << j << "," << k;
        ++refs[r];
      }
  int listed = 0;
  for (M_Material_Record* r = M_Material_List.head; r; r = r->next, ++listed)
    EXPECT_EQ(r->useCount, refs[r]);
  EXPECT_EQ(listed, int(refs.size()));
  EXPECT_EQ(Material_CellMapH[0][3][4]->mu_r[0], 3.0f);
}

// ---------------------------------------------------------------------------
// Conformal edges and faces.

TEST_F(MaterialMapTest, ConformalFractionRounding) {
  struct Row {
    int conformal;
    float open;
    float fraction;
  };
  const Row rows[] = {{1, 0.5f, 0.5f}, {1, 0.51f, 0.51f}, {0, 0.5f, 0.0f}, {0, 0.51f, 1.0f},
                      {0, 0.2f, 0.0f}, {1, 1.0f, 1.0f}};
  for (const Row& row : rows) {
    Cli_Conformal = row.conformal;
    EXPECT_FLOAT_EQ(Conformal_AddEdge(2, 2, 2, 0, row.open)->openFraction, row.fraction)
        << row.conformal << " " << row.open;
  }
  EXPECT_EQ(Conformal_EdgeList.tail->openFraction, 1.0f);
}

struct FaceSlotRow {
  int axis;
  std::array<std::array<int, 5>, 4> faces;  // normal, i, j, k, slot
};

class MaterialFaceTest : public MaterialMapTest, public ::testing::WithParamInterface<int> {};

TEST_P(MaterialFaceTest, EdgeWritesItsFourFaces) {
  MaterialGridSpec spec;
  const FaceSlotRow rows[] = {
      {0, {{{2, 2, 2, 2, 0}, {1, 2, 2, 2, 3}, {2, 2, 1, 2, 2}, {1, 2, 2, 1, 1}}}},
      {1, {{{0, 2, 2, 2, 0}, {2, 2, 2, 2, 3}, {0, 2, 2, 1, 2}, {2, 1, 2, 2, 1}}}},
      {2, {{{1, 2, 2, 2, 0}, {0, 2, 2, 2, 3}, {1, 1, 2, 2, 2}, {0, 2, 1, 2, 1}}}},
  };
  for (const FaceSlotRow& row : rows) {
    Material_FreeMem();
    Free_Temp_Material_Memory();
    Build(spec);
    // Build resets the options: reallocate the temporary arrays with -pso.
    Cli_Pso = GetParam();
    Free_Temp_Material_Memory();
    Allocate_Temp_Material_Memory();
    ASSERT_EQ(Material_ConformalFaceMaps[0] != nullptr, GetParam() != 0);
    SetEMatPECArea(2, 2, 2, row.axis, 0.25f);
    EXPECT_EQ(FaceCount(), 4) << row.axis;
    for (const auto& f : row.faces) {
      Conformal_Cell* c = FindFace(f[0], f[1], f[2], f[3]);
      ASSERT_NE(c, nullptr) << "axis " << row.axis << " normal " << f[0];
      for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(c->openLength[s], s == f[4] ? 0.25f : 1.0f);
    }
    // The same edge again finds its faces instead of adding new ones.
    SetEMatPECArea(2, 2, 2, row.axis, 0.5f);
    EXPECT_EQ(FaceCount(), 4);
    const auto& f = row.faces[0];
    EXPECT_FLOAT_EQ(FindFace(f[0], f[1], f[2], f[3])->openLength[f[4]], 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(ListAndFaceMaps, MaterialFaceTest, ::testing::Values(0, 1));

TEST_F(MaterialMapTest, FacesOutsideTheHInteriorAreDropped) {
  // An x edge at j = 0 and k = 0: the faces at index -1 count as done, the
  // faces at (i, 0, 0) lie below the H interior (loH = 1).
  SetEMatPECArea(2, 0, 0, 0, 0.5f);
  EXPECT_EQ(FaceCount(), 0);
  // Faces at the upper end: the normal axis may reach hiH + 1.
  const int hiH = Material_InteriorHiH(2);
  SetEMatPECArea(2, 2, hiH + 1, 0, 0.5f);
  EXPECT_NE(FindFace(1, 2, 2, hiH), nullptr);      // normal y, (i, j, k - 1)
  EXPECT_NE(FindFace(2, 2, 2, hiH + 1), nullptr);  // normal z may reach hiH + 1
  EXPECT_EQ(FindFace(1, 2, 2, hiH + 1), nullptr);  // normal y may not
}

TEST_F(MaterialMapTest, ConformalAreasTable) {
  struct Row {
    const char* what;
    float wx;                  // width of the x cell (faces normal z: w1 = x, w2 = y = 1)
    std::array<float, 4> open;  // open lengths of the four slots
    int pbc;
    float area;
    float threshold = 1.0f;  // --cthreshold
  };
  const float F2 = 2.0f;
  const Row rows[] = {
      {"square, all closed: the smallest area", 1.0f, {0, 0, 0, 0}, 0, 0.55f},
      {"square, a corner cut off: the open area", 1.0f, {0.8f, 1, 1, 0.5f}, 0, 1.0f - 0.05f},
      {"square, cut across: the open trapezoid", 1.0f, {1, 0.7f, 0, 0.9f}, 0, 0.8f},
      {"square, all open: full", 1.0f, {1, 1, 1, 1}, 0, 1.0f},
      {"aspect 1.5 takes the blocked area", 1.5f, {0, 0, 0, 0}, 0, 0.55f * 1.5f},
      {"aspect 1.5 below --cthreshold 1.8 keeps the full area", 1.5f, {0, 0, 0, 0}, 0, 1.5f, 1.8f},
      {"aspect 1.5 in periodic mode uses the blocked area", 1.5f, {0, 0, 0, 0}, 1, 0.55f * 1.5f,
       1.8f},
      {"aspect 2, all closed: the smallest area", 2.0f, {0, 0, 0, 0}, 0, 0.55f * F2},
      {"aspect 2, all open: full", 2.0f, {2, 1, 2, 1}, 0, F2},
      {"aspect 2, one edge closed: full", 2.0f, {1, 1, 2, 1}, 0, F2},
      {"aspect 2, two closed corners", 2.0f, {1, 0.5f, 2, 1}, 0, 2.0f - 0.25f},
  };
  for (const Row& row : rows) {
    Rebuild(MaterialGridSpec{});
    Local_CellWidthX[2] = row.wx;
    Case_PBCMode = row.pbc;
    Cli_ConformalThreshold = row.threshold;
    // A face normal to z at (2, 2, 2): slots x, y(i+1), x(j+1), y.
    SetEMatPECArea(2, 2, 2, 0, row.open[0]);
    SetEMatPECArea(3, 2, 2, 1, row.open[1]);
    SetEMatPECArea(2, 3, 2, 0, row.open[2]);
    SetEMatPECArea(2, 2, 2, 1, row.open[3]);
    Conformal_ApplyPECEdges();
    Conformal_Cell* c = FindFace(2, 2, 2, 2);
    ASSERT_NE(c, nullptr) << row.what;
    EXPECT_NEAR(c->area, row.area, 1e-6) << row.what;
    EXPECT_NEAR(c->invArea, 1.0f / row.area, 1e-5) << row.what;
    EXPECT_EQ(c->ready, 1);
    Case_PBCMode = 0;
  }
}

// A face normal to z at (2, 2, 2) with the given open lengths of its slots
// (x at j = 2, y at i = 3, x at j = 3, y at i = 2; 1 is open, 0 closed).
struct LoneRow {
  const char* what;
  std::array<float, 4> open;
  std::vector<int> closedSlots;  // slots whose edges must become perfect conductor
};

TEST_F(MaterialMapTest, LoneOpenEdgeOfAFaceIsClosed) {
  const std::array<std::array<int, 4>, 4> slotEdges = {{{2, 2, 2, 0}, {3, 2, 2, 1}, {2, 3, 2, 0}, {2, 2, 2, 1}}};
  const LoneRow rows[] = {
      {"one open edge: closed", {1, 0, 0, 0}, {0}},
      {"one open edge in slot 2: closed", {0, 0, 1, 0}, {2}},
      {"one partly open edge: closed", {0, 0.3f, 0, 0}, {1}},
      {"two adjacent open edges: half the face open, kept", {1, 1, 0, 0}, {}},
      {"two opposite open edges: kept", {1, 0, 1, 0}, {}},
      {"every edge closed: nothing to close", {0, 0, 0, 0}, {}},
  };
  for (const LoneRow& row : rows) {
    Rebuild(MaterialGridSpec{});
    for (int s = 0; s < 4; ++s) {
      const auto& e = slotEdges[std::size_t(s)];
      if (row.open[std::size_t(s)] < 1.0f) SetEMatPECArea(e[0], e[1], e[2], e[3], row.open[std::size_t(s)]);
    }
    Conformal_ApplyPECEdges();
    for (int s = 0; s < 4; ++s) {
      const auto& e = slotEdges[std::size_t(s)];
      const bool want = std::find(row.closedSlots.begin(), row.closedSlots.end(), s) != row.closedSlots.end();
      EXPECT_EQ(IsPEC(e[0], e[1], e[2], e[3]), want) << row.what << ", slot " << s;
    }
    Conformal_Cell* c = FindFace(2, 2, 2, 2);
    ASSERT_NE(c, nullptr) << row.what;
    for (int s : row.closedSlots) EXPECT_EQ(c->openLength[s], 0.0f) << row.what;
    // A face left with no open edge takes the smallest area.
    if (!row.closedSlots.empty()) {
      EXPECT_NEAR(c->area, 0.55f, 1e-6) << row.what;
    }
  }
}

TEST_F(MaterialMapTest, LoneEdgesStayOpenOnlyInAScatteredFieldRun) {
  // The face (2, 2, 2) normal z with its x edge at j = 2 as its only open
  // edge.  A plane wave whose box is flat along an axis is a total-field
  // run (the conformal faces are corrected): the edge closes.  A closed box
  // is a scattered-field run (no correction): the records stay as they are.
  struct Row {
    int box[6];
    bool closes;
  };
  const Row rows[] = {{{1, 5, 1, 5, 3, 3}, true}, {{1, 5, 1, 5, 1, 5}, false}};
  for (const Row& row : rows) {
    Rebuild(MaterialGridSpec{});
    Case_PlaneWave = 1;
    std::copy(row.box, row.box + 6, PlaneWave_Box);
    SetEMatPECArea(3, 2, 2, 1, 0.0f);
    SetEMatPECArea(2, 3, 2, 0, 0.0f);
    SetEMatPECArea(2, 2, 2, 1, 0.0f);
    Conformal_ApplyPECEdges();
    EXPECT_EQ(IsPEC(2, 2, 2, 0), row.closes) << row.box[5];
    Case_PlaneWave = 0;
    std::fill(PlaneWave_Box, PlaneWave_Box + 6, 0);
  }
}

TEST_F(MaterialMapTest, LoneEdgesAreJudgedBeforeAnyIsClosed) {
  // Face (2, 2, 2) normal z has one open edge, the x edge at j = 2; the
  // face below it, (2, 1, 2), has two: that edge and the y edge at i = 2.
  // Closing the first face's edge leaves the second face with one, which
  // stays open: the result must not depend on the order of the face list.
  SetEMatPECArea(3, 2, 2, 1, 0.0f);
  SetEMatPECArea(2, 3, 2, 0, 0.0f);
  SetEMatPECArea(2, 2, 2, 1, 0.0f);
  SetEMatPECArea(2, 1, 2, 0, 0.0f);  // x edge at j = 1
  SetEMatPECArea(3, 1, 2, 1, 0.0f);  // y edge at i = 3, j = 1
  EXPECT_EQ(Conformal_CloseLoneEdges(), 1);
  EXPECT_TRUE(IsPEC(2, 2, 2, 0));
  EXPECT_FALSE(IsPEC(2, 1, 2, 1));
  // The face below is a conformal face too and sees the closed edge once
  // the areas are set; the next look finds it with one open edge.
  Conformal_ApplyPECEdges();
  EXPECT_EQ(FindFace(2, 2, 1, 2)->openLength[2], 0.0f);
  EXPECT_TRUE(IsPEC(2, 1, 2, 1));
}

TEST_F(MaterialMapTest, PECEdgeClosesItsConformalEdgeAndFaces) {
  Cli_Conformal = 1;
  Conformal_Edge* e = Conformal_AddEdge(2, 2, 2, 0, 0.6f);
  Conformal_Edge* open = Conformal_AddEdge(2, 3, 3, 0, 0.6f);
  Set(2, 2, 2, 0, 1.0f, Material_PECSigma);
  Set(2, 3, 3, 0, 3.0f, 0.0f);
  Conformal_ApplyPECEdges();
  EXPECT_EQ(e->openFraction, 0.0f);
  EXPECT_FLOAT_EQ(open->openFraction, 0.6f);
  EXPECT_EQ(FindFace(2, 2, 2, 2)->openLength[0], 0.0f);
  EXPECT_EQ(FindFace(1, 2, 2, 2)->openLength[3], 0.0f);
  EXPECT_FLOAT_EQ(FindFace(2, 2, 2, 3)->openLength[2], 0.6f);
}

}  // namespace
