// The shell mesh of a sub-grid and its dual: counts in closed form, the
// Euler characteristic, closed face loops and edge rings, positions in
// metres, metal edges, refusals and a broken mesh.
#include "subgrid/Subgrid_ShellMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "subgrid/Box_Lattice.h"
#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid_fixture.h"

namespace {

const std::vector<BoxCase> kBoxes = tableOfBoxes();

int latticeNodes(int a, int b, int c) { return (a + 1) * (b + 1) * (c + 1); }
int latticeEdges(int a, int b, int c) { return a * (b + 1) * (c + 1) + (a + 1) * b * (c + 1) + (a + 1) * (b + 1) * c; }
int latticeFaces(int a, int b, int c) { return (a + 1) * b * c + a * (b + 1) * c + a * b * (c + 1); }

// Low face of coarse cell t along axis a, metres.
double lowFace(int a, int t) {
  double s = 0;
  for (int q = 0; q < t; ++q) s += double(testCellWidth(a, q));
  return s;
}

class ShellMeshTable : public testing::TestWithParam<BoxCase> {};

TEST_P(ShellMeshTable, CountsTopologyAndPositions) {
  const BoxCase c = GetParam();
  const Subgrid_Record r = makeRecord(c);
  Subgrid_CoarseMetalEdges.clear();
  ASSERT_TRUE(Subgrid_BuildMesh(r));
  ASSERT_EQ(Subgrid_MeshPositions(r), 1);
  const int Ox = r.cellsX, Oy = r.cellsY, Oz = r.cellsZ;
  const int Nx = c.inner[0], Ny = c.inner[1], Nz = c.inner[2];
  const int nx = r.fineCellsX, ny = r.fineCellsY, nz = r.fineCellsZ;

  // Closed forms: the fine surface plus the coarse entities of the outer
  // lattice that are not in the closed inner box; the shell's cells.
  const int SN = 2 * (nx + 1) * (ny + 1) + 2 * (nx + ny) * (nz - 1);
  const int SE = 4 * (nx * ny + ny * nz + nz * nx), SF = 2 * (nx * ny + ny * nz + nz * nx);
  const int V = SN + latticeNodes(Ox, Oy, Oz) - latticeNodes(Nx, Ny, Nz);
  const int E = SE + latticeEdges(Ox, Oy, Oz) - latticeEdges(Nx, Ny, Nz);
  const int F = SF + latticeFaces(Ox, Oy, Oz) - latticeFaces(Nx, Ny, Nz);
  const int C = Ox * Oy * Oz - Nx * Ny * Nz;
  EXPECT_EQ(int(SubgridMesh_Nodes.count), V);
  EXPECT_EQ(int(SubgridMesh_Edges.count), E);
  EXPECT_EQ(int(SubgridMesh_FaceEdges.count), F);
  EXPECT_EQ(int(SubgridMesh_CellFaces.count), C);
  // The outer box less the open inner box: a sphere's Euler characteristic.
  EXPECT_EQ(int(SubgridMesh_Nodes.count) - int(SubgridMesh_Edges.count) + int(SubgridMesh_FaceEdges.count) -
                int(SubgridMesh_CellFaces.count),
            2);

  // Face loops closed; node lists follow the loops.
  for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f) {
    const uint32_t L = SubgridMesh_FaceEdges.length(f);
    ASSERT_GE(L, 4u);
    ASSERT_EQ(SubgridMesh_FaceNodes.length(f), L);
    for (uint32_t p = 1; p <= L; ++p) {
      const int32_t s = SubgridMesh_FaceEdges.value(f, p), t = SubgridMesh_FaceEdges.value(f, p % L + 1);
      const int32_t head = s > 0 ? SubgridMesh_Edges.value(uint32_t(s), 2) : SubgridMesh_Edges.value(uint32_t(-s), 1);
      const int32_t tail = t > 0 ? SubgridMesh_Edges.value(uint32_t(t), 1) : SubgridMesh_Edges.value(uint32_t(-t), 2);
      ASSERT_NE(head, 0);
      ASSERT_EQ(head, tail) << "face " << f << " position " << p;
      const int32_t start = s > 0 ? SubgridMesh_Edges.value(uint32_t(s), 1) : SubgridMesh_Edges.value(uint32_t(-s), 2);
      ASSERT_EQ(SubgridMesh_FaceNodes.value(f, p), start);
    }
  }
  // Every cell's faces form a closed surface: each of its edges stands in
  // exactly two of its faces, once in each direction.
  for (uint32_t cell = 1; cell <= SubgridMesh_CellFaces.count; ++cell) {
    std::map<int32_t, int> net, uses;
    for (uint32_t p = 1; p <= SubgridMesh_CellFaces.length(cell); ++p) {
      const int32_t sf = SubgridMesh_CellFaces.value(cell, p);
      const uint32_t f = uint32_t(std::abs(sf));
      for (uint32_t q = 1; q <= SubgridMesh_FaceEdges.length(f); ++q) {
        const int32_t se = SubgridMesh_FaceEdges.value(f, q) * (sf > 0 ? 1 : -1);
        net[std::abs(se)] += se > 0 ? 1 : -1;
        uses[std::abs(se)] += 1;
      }
    }
    for (const auto& u : net) {
      EXPECT_EQ(u.second, 0) << "cell " << cell << " edge " << u.first;
      EXPECT_EQ(uses[u.first], 2) << "cell " << cell << " edge " << u.first;
    }
  }

  // Every face lies between its two cells (or at the mesh boundary with one
  // or none); every edge's ring is closed through the cells.
  auto entry = [](int32_t t) {
    return t > 0 ? SubgridMesh_DualEdges.value(uint32_t(t), 1) : SubgridMesh_DualEdges.value(uint32_t(-t), 2);
  };
  auto exitCell = [](int32_t t) {
    return t > 0 ? SubgridMesh_DualEdges.value(uint32_t(t), 2) : SubgridMesh_DualEdges.value(uint32_t(-t), 1);
  };
  std::vector<int> occurrences(SubgridMesh_Edges.count + 1u, 0);
  for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f)
    for (uint32_t p = 1; p <= SubgridMesh_FaceEdges.length(f); ++p)
      ++occurrences[std::size_t(std::abs(SubgridMesh_FaceEdges.value(f, p)))];
  for (uint32_t e = 1; e <= SubgridMesh_EdgeFaces.count; ++e) {
    const uint32_t n = SubgridMesh_EdgeFaces.length(e);
    ASSERT_EQ(int(n), occurrences[e]) << "edge " << e;
    ASSERT_GE(n, 2u) << "edge " << e;
    for (uint32_t p = 1; p < n; ++p)
      ASSERT_EQ(exitCell(SubgridMesh_EdgeFaces.value(e, p)), entry(SubgridMesh_EdgeFaces.value(e, p + 1)))
          << "edge " << e << " position " << p;
    const int32_t first = SubgridMesh_EdgeFaces.value(e, 1), last = SubgridMesh_EdgeFaces.value(e, n);
    if (entry(first) == 0)
      EXPECT_EQ(exitCell(last), 0) << "edge " << e;
    else
      EXPECT_EQ(exitCell(last), entry(first)) << "edge " << e;
    ASSERT_EQ(SubgridMesh_EdgeCells.length(e), n);
    for (uint32_t p = 1; p <= n; ++p)
      EXPECT_EQ(SubgridMesh_EdgeCells.value(e, p), entry(SubgridMesh_EdgeFaces.value(e, p)));
  }

  // Positions: a cell's centre is the middle of its coarse cell in metres;
  // a face's centre lies in its plane, between its cells along its normal.
  for (uint32_t cell = 1; cell <= SubgridMesh_CellNodes.count; ++cell) {
    const int m[3] = {r.marginXLo, r.marginYLo, r.marginZLo};
    for (int a = 0; a < 3; ++a) {
      double lo = 1e9;
      for (uint32_t p = 1; p <= SubgridMesh_CellNodes.length(cell); ++p)
        lo = std::min(lo, SubgridMesh_Nodes.value(uint32_t(SubgridMesh_CellNodes.value(cell, p)), uint32_t(a + 1)));
      const int t = int(std::lround(lo)) + m[a];
      const double mid = lowFace(a, t) + 0.5 * double(testCellWidth(a, t));
      EXPECT_NEAR(SubgridMesh_CellCentres.value(cell, uint32_t(a + 1)), mid, 1e-12) << "cell " << cell;
    }
  }
  for (uint32_t f = 1; f <= SubgridMesh_FaceNodes.count; ++f) {
    const uint32_t L = SubgridMesh_FaceNodes.length(f);
    double n[3] = {0, 0, 0};
    const double* G = SubgridMesh_FaceCentres.row(f);
    for (uint32_t p = 1; p <= L; ++p) {
      const double* A = SubgridMesh_NodePositions.row(uint32_t(SubgridMesh_FaceNodes.value(f, p)));
      const double* B = SubgridMesh_NodePositions.row(uint32_t(SubgridMesh_FaceNodes.value(f, p % L + 1)));
      n[0] += (A[1] - G[1]) * (B[2] - G[2]) - (A[2] - G[2]) * (B[1] - G[1]);
      n[1] += (A[2] - G[2]) * (B[0] - G[0]) - (A[0] - G[0]) * (B[2] - G[2]);
      n[2] += (A[0] - G[0]) * (B[1] - G[1]) - (A[1] - G[1]) * (B[0] - G[0]);
    }
    const int c1 = SubgridMesh_DualEdges.value(f, 1), c2 = SubgridMesh_DualEdges.value(f, 2);
    EXPECT_TRUE(c1 != 0 || c2 != 0 || f <= uint32_t(SF)) << "face " << f << " has no cell";
    auto side = [&](int cell) {
      double d = 0;
      for (int a = 0; a < 3; ++a) d += n[a] * (SubgridMesh_CellCentres.value(uint32_t(cell), uint32_t(a + 1)) - G[a]);
      return d;
    };
    if (c1 != 0) {
      EXPECT_LT(side(c1), 0.0) << "face " << f;
    }
    if (c2 != 0) {
      EXPECT_GT(side(c2), 0.0) << "face " << f;
    }
  }
  // Coarse nodes sit on the coarse grid lines.
  for (uint32_t v = 1; v <= SubgridMesh_Nodes.count; ++v) {
    const int m[3] = {r.marginXLo, r.marginYLo, r.marginZLo};
    for (int a = 0; a < 3; ++a) {
      const double g = SubgridMesh_Nodes.value(v, uint32_t(a + 1));
      if (g == std::floor(g)) {
        EXPECT_NEAR(SubgridMesh_NodePositions.value(v, uint32_t(a + 1)), lowFace(a, int(g) + m[a]), 1e-12);
      }
    }
  }
  for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e)
    for (uint32_t a = 1; a <= 3; ++a)
      EXPECT_DOUBLE_EQ(SubgridMesh_EdgeMidpoints.value(e, a),
                       (SubgridMesh_NodePositions.value(uint32_t(SubgridMesh_Edges.value(e, 1)), a) +
                        SubgridMesh_NodePositions.value(uint32_t(SubgridMesh_Edges.value(e, 2)), a)) /
                           2);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ShellMeshTable, testing::ValuesIn(kBoxes));

// The merge on its own, on the examples of a box one coarse cell thick
// (which the set-up refuses, but the merge builds soundly).
struct Merged {
  Merged(std::array<int, 3> cells, std::array<int, 3> ratios, std::array<int, 6> margins) {
    const double o[3] = {0, 0, 0}, d[3] = {1, 1, 1};
    int fine[3];
    for (int a = 0; a < 3; ++a)
      fine[a] = (cells[size_t(a)] - margins[size_t(2 * a)] - margins[size_t(2 * a + 1)]) * ratios[size_t(a)];
    Subgrid_BuildShellMesh(o, d, cells.data(), fine, margins.data(), ratios.data());
  }
};

TEST(ShellMesh, ThreeCubedBoxWithOneCellInside) {
  Subgrid_CoarseMetalEdges.clear();
  Merged({3, 3, 3}, {3, 3, 3}, {1, 1, 1, 1, 1, 1});
  EXPECT_EQ(SubgridMesh_Nodes.count, 112u);
  EXPECT_EQ(SubgridMesh_Edges.count, 240u);
  EXPECT_EQ(SubgridMesh_FaceEdges.count, 156u);
  ASSERT_EQ(SubgridMesh_CellFaces.count, 26u);
  int fourteen = 0, six = 0;
  for (uint32_t c = 1; c <= 26; ++c) {
    if (SubgridMesh_CellFaces.length(c) == 14) ++fourteen;
    if (SubgridMesh_CellFaces.length(c) == 6) ++six;
  }
  EXPECT_EQ(fourteen, 6);
  EXPECT_EQ(six, 20);
  int sixEdges = 0;
  for (uint32_t f = 55; f <= 156; ++f)
    if (SubgridMesh_FaceEdges.length(f) == 6) ++sixEdges;
  EXPECT_EQ(sixEdges, 24);  // four per box face
  // Lattice cell (1, 1, 0) is shell cell 5; (1, 1, 2) is shell cell 22.
  const uint32_t below = 5, above = 22;
  ASSERT_EQ(SubgridMesh_CellFaces.length(below), 14u);
  std::vector<int32_t> bottom, top;
  for (int q = 0; q < 3; ++q)
    for (int c = 0; c < 3; ++c) {
      bottom.push_back(BoxSurface_FaceZ(c, q, 0, 3, 3, 3));
      top.push_back(BoxSurface_FaceZ(c, q, 3, 3, 3, 3));
    }
  for (uint32_t p = 0; p < 9; ++p) {
    EXPECT_EQ(SubgridMesh_CellFaces.value(below, 6 + p), -bottom[p]);  // its high z face
    EXPECT_EQ(SubgridMesh_CellFaces.value(above, 3 + p), top[p]);      // its low z face
  }
}

TEST(ShellMesh, FlatBoxExample) {
  Subgrid_CoarseMetalEdges.clear();
  Merged({4, 4, 3}, {3, 1, 3}, {1, 1, 1, 1, 1, 1});
  EXPECT_EQ(SubgridMesh_Nodes.count, 156u);
  EXPECT_EQ(SubgridMesh_Edges.count, 346u);
  EXPECT_EQ(SubgridMesh_FaceEdges.count, 236u);
  EXPECT_EQ(SubgridMesh_CellFaces.count, 44u);
}

TEST(ShellMesh, MetalEdges) {
  // Outer 4 x 4 x 4, margins 1, ratio 3: the inner box spans lattice 1..3.
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_CoarseMetalEdges.rows[0] = {{1, 1, 1}, {0, 0, 0}, {2, 2, 2}};  // on the box, kept, inside
  Subgrid_CoarseMetalEdges.count[0] = 3;
  Merged({4, 4, 4}, {3, 3, 3}, {1, 1, 1, 1, 1, 1});
  ASSERT_EQ(SubgridMesh_FixedEdges.count, 4u);
  // The outer lattice walks x-edges first: (0, 0, 0) comes first, then the
  // box edge's three fine edges in order; the inside edge adds nothing.
  const int32_t kept = SubgridMesh_FixedEdges.tag(1);
  EXPECT_GT(kept, 4 * (6 * 6 + 6 * 6 + 6 * 6));
  for (int q = 0; q < 3; ++q)
    EXPECT_EQ(SubgridMesh_FixedEdges.tag(uint32_t(2 + q)), BoxSurface_EdgeX(q, 0, 0, 6, 6, 6));
  const int32_t a = SubgridMesh_Edges.value(uint32_t(kept), 1), b = SubgridMesh_Edges.value(uint32_t(kept), 2);
  EXPECT_EQ(SubgridMesh_Nodes.value(uint32_t(a), 1), -1.0);
  EXPECT_EQ(SubgridMesh_Nodes.value(uint32_t(b), 1), 0.0);
  EXPECT_EQ(SubgridMesh_Nodes.value(uint32_t(b), 2), -1.0);
  Subgrid_CoarseMetalEdges.clear();
}

TEST(ShellMesh, ThinBoxesAreRefused) {
  const std::vector<BoxCase> thin = {{{1, 1, 1}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}},
                                     {{2, 2, 1}, {1, 1, 1, 1, 1, 1}, {3, 1, 3}}};
  for (const BoxCase& c : thin) {
    const Subgrid_Record r = makeRecord(c);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Subgrid_BuildMesh(r));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("coarse cells thick along"), std::string::npos) << out;
    EXPECT_EQ(SubgridMesh_Nodes.count, 0u);
    EXPECT_EQ(SubgridMesh_EdgeFaces.count, 0u);
  }
  const int cells[3] = {4, 4, 4}, fine[3] = {6, 6, 6}, margins[6] = {1, 1, 1, 1, 1, 1}, even[3] = {3, 2, 3};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Subgrid_CheckShellBox(cells, fine, margins, even));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ratio along y is 2"), std::string::npos);
  const int wrongFine[3] = {6, 5, 6}, odd[3] = {3, 3, 3};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Subgrid_CheckShellBox(cells, wrongFine, margins, odd));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("5 fine cells along y"), std::string::npos);
}

// A face ring that cannot be chained is reported; the search stays inside
// the edge's list.
TEST(EdgeFaces, BrokenRingIsReported) {
  MeshRaggedTable faceEdges, rings;
  faceEdges.resize(3);
  const int32_t f1[1] = {1}, f2[1] = {1}, f3[1] = {-1};
  faceEdges.setRow(1, 1, f1);
  faceEdges.setRow(2, 1, f2);
  faceEdges.setRow(3, 1, f3);
  MeshPairTable dual;
  dual.resize(3);
  dual.setRow(1, 0, 7);  // starts the ring
  dual.setRow(2, 8, 9);  // nothing enters from cell 7
  dual.setRow(3, 5, 6);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Subgrid_BuildEdgeFaces(1, faceEdges, dual, rings));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Broken sub-grid mesh"), std::string::npos);
  ASSERT_EQ(rings.length(1), 3u);
  EXPECT_EQ(rings.value(1, 1), 1);
  // A consistent ring is ordered through its cells.
  dual.setRow(2, 9, 0);
  dual.setRow(3, 9, 7);  // -3 enters from 7, leaves to 9
  EXPECT_TRUE(Subgrid_BuildEdgeFaces(1, faceEdges, dual, rings));
  EXPECT_EQ(rings.value(1, 1), 1);
  EXPECT_EQ(rings.value(1, 2), -3);
  EXPECT_EQ(rings.value(1, 3), 2);
}

TEST(SortInts, SortsAnyRange) {
  std::vector<int32_t> v = {5, -1, 3, 3, 9, 0, -7, 2, 2, 8, 1};
  std::vector<int32_t> w = v;
  std::sort(w.begin() + 2, w.begin() + 9);
  Subgrid_SortInts(v.data(), 2, 8);
  EXPECT_EQ(v, w);
}

TEST(MeshPositions, NodesAgainstCoarseLines) {
  // Margin 2 along x, ratio 3; nodes at the outer corner, at the inner
  // corner, a fine node and one just below a coarse node.
  const BoxCase c{{2, 2, 2}, {2, 1, 1, 1, 1, 1}, {3, 3, 3}};
  const Subgrid_Record r = makeRecord(c);
  SubgridMesh_Nodes.resize(4, 3);
  const double p1[3] = {-2, -1, -1}, p2[3] = {0, 0, 0}, p3[3] = {1.0 / 3, 0, 0}, p4[3] = {0.95, 0, 0};
  SubgridMesh_Nodes.setRow(1, p1);
  SubgridMesh_Nodes.setRow(2, p2);
  SubgridMesh_Nodes.setRow(3, p3);
  SubgridMesh_Nodes.setRow(4, p4);
  SubgridMesh_CellNodes.resize(0);
  SubgridMesh_FaceNodes.resize(0);
  SubgridMesh_Edges.resize(0);
  EXPECT_EQ(Subgrid_MeshPositions(r), 1);
  EXPECT_EQ(SubgridMesh_NodePositions.value(1, 1), 0.0);
  const double inner = double(testCellWidth(0, 0)) + double(testCellWidth(0, 1));
  EXPECT_DOUBLE_EQ(SubgridMesh_NodePositions.value(2, 1), inner);
  EXPECT_DOUBLE_EQ(SubgridMesh_NodePositions.value(3, 1), inner + double(testCellWidth(0, 2) / 3.0f));
  // 0.95 counts as coarse node 3 (of the outer box): k = round(3 * -0.05) = 0.
  EXPECT_DOUBLE_EQ(SubgridMesh_NodePositions.value(4, 1), inner + double(testCellWidth(0, 2)));
}

}  // namespace
