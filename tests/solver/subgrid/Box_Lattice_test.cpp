// The mesh tables, the numeric helpers, and the numbering and generators of
// a box lattice and of its surface.
#include "subgrid/Box_Lattice.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "subgrid/Mesh_Tables.h"

namespace {

// Rows and columns of the mesh tables count from 1, so index 0 is as far outside as an index past
// the end. Both read as zero instead of failing, and the loop check further down relies on that
// zero to spot a missing edge or node.
TEST(MeshTables, LookupsOutsideATableAnswerZero) {
  MeshRaggedTable t;
  t.resize(2);
  const int32_t row[3] = {4, -5, 6};
  t.setRow(2, 3, row);
  t.setRow(3, 3, row);  // beyond count: nothing
  EXPECT_EQ(t.length(0), 0u);
  EXPECT_EQ(t.length(3), 0u);
  EXPECT_EQ(t.value(0, 1), 0);
  EXPECT_EQ(t.value(2, 0), 0);
  EXPECT_EQ(t.value(2, 4), 0);
  EXPECT_EQ(t.value(2, 2), -5);
  EXPECT_EQ(t.length(1), 0u);
  // Setting a row again replaces it whole: after the shorter row the length is 1, and position 2
  // reads 0 rather than the earlier -5.
  const int32_t shorter[1] = {9};
  t.setRow(2, 1, shorter);
  EXPECT_EQ(t.length(2), 1u);
  EXPECT_EQ(t.value(2, 1), 9);
  EXPECT_EQ(t.value(2, 2), 0);

  MeshPointTable p;
  p.resize(2, 3);
  const double v[3] = {1, 2, 3};
  p.setRow(1, v);
  EXPECT_EQ(p.value(1, 3), 3.0);
  EXPECT_EQ(p.value(1, 4), 0.0);
  EXPECT_EQ(p.value(3, 1), 0.0);
  EXPECT_EQ(p.row(0), nullptr);
  EXPECT_EQ(p.row(3), nullptr);
  p.resize(1, 3);
  EXPECT_EQ(p.value(1, 1), 0.0);  // old rows dropped

  MeshPairTable q;
  q.resize(1);
  q.setRow(1, 7, -8);
  EXPECT_EQ(q.value(1, 2), -8);
  EXPECT_EQ(q.value(1, 3), 0);
  EXPECT_EQ(q.value(2, 1), 0);

  MeshTaggedList l;
  l.resize(1);
  const int32_t pairs[4] = {1, 2, 3, 4};
  // The third argument counts pairs, not integers, so 2 takes all four values.
  l.setRow(1, 42, 2, pairs);
  EXPECT_EQ(l.tag(1), 42);
  EXPECT_EQ(l.pairCount(1), 2u);
  EXPECT_EQ(l.tag(2), 0);
}

TEST(MeshHelpers, RoundingRules) {
  // Halves round towards plus infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2.
  EXPECT_EQ(Mesh_Round(2.5), 3);
  EXPECT_EQ(Mesh_Round(-2.5), -2);
  EXPECT_EQ(Mesh_Round(2.4), 2);
  EXPECT_EQ(Mesh_Round(-2.6), -3);
  // A value just below an integer is taken up to it: 2.95 gives 3 and -0.05 gives 0, while 2.9
  // still gives 2. The case -1.5 to -2 tells a floor from a truncation.
  const std::vector<std::pair<double, int>> cases = {{2.95, 3}, {2.9, 2}, {2.5, 2}, {-0.05, 0}, {3.0, 3}, {-1.5, -2}};
  for (const auto& c : cases) EXPECT_EQ(Subgrid_FloorTolerant(c.first), c.second) << c.first;
  EXPECT_EQ(Mesh_Sign(-0.1), -1);
  EXPECT_EQ(Mesh_Sign(0.0), 0);
  int32_t a[2] = {1, 2};
  Mesh_SwapInts(a, 0, 1);
  EXPECT_EQ(a[0], 2);
  auto f = Mesh_FilledArray(3, 1.5);
  EXPECT_EQ(f[2], 1.5);
}

TEST(BoxLattice, OneCellBox) {
  const double o[3] = {0, 0, 0}, d[3] = {1, 1, 1};
  const int n[3] = {1, 1, 1};
  MeshPointTable nodes;
  MeshPairTable edges;
  MeshRaggedTable faces, cells;
  BoxLattice_BuildMesh(o, d, n, nodes, edges, faces, cells);
  EXPECT_EQ(nodes.count, 8u);
  EXPECT_EQ(edges.count, 12u);
  EXPECT_EQ(faces.count, 6u);
  ASSERT_EQ(cells.count, 1u);
  // Faces are numbered x first, then y, then z, two of each here. The low face of each axis enters
  // with a plus sign and the high face with a minus sign.
  const std::vector<int32_t> cell = {1, 3, 5, -2, -4, -6};
  for (uint32_t p = 1; p <= 6; ++p) EXPECT_EQ(cells.value(1, p), cell[p - 1]);
  // A negative entry walks its edge backwards. Edge 5 goes 1 to 3, edge 11 goes 3 to 7, edge 6
  // reversed goes 7 to 5 and edge 9 reversed returns from 5 to 1.
  const std::vector<int32_t> xface = {5, 11, -6, -9};
  for (uint32_t p = 1; p <= 4; ++p) EXPECT_EQ(faces.value(1, p), xface[p - 1]);
  EXPECT_EQ(edges.value(5, 1), 1);  // y-edge 1-3
  EXPECT_EQ(edges.value(5, 2), 3);
  EXPECT_EQ(edges.value(11, 1), 3);  // z-edge 3-7
  EXPECT_EQ(edges.value(11, 2), 7);
}

// For a table of boxes: counts, every number given once, edges joining
// neighbouring nodes along their axis, face loops closed, and the surface
// generator agreeing with the lattice.
TEST(BoxLattice, TableOfBoxes) {
  const std::vector<std::tuple<int, int, int>> boxes = {{1, 1, 1}, {2, 3, 2}, {3, 1, 4}, {1, 5, 1}, {4, 2, 3}};
  for (const auto& b : boxes) {
    const int nx = std::get<0>(b), ny = std::get<1>(b), nz = std::get<2>(b);
    SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz);
    // Origins and steps are exact in binary, so the coordinate comparisons below can use plain
    // equality. The steps differ per axis, so a mix-up of axes shows up.
    const double o[3] = {0.5, -1, 2}, d[3] = {0.5, 2, 1};
    const int n[3] = {nx, ny, nz};
    MeshPointTable nodes, sn;
    MeshPairTable edges, se;
    MeshRaggedTable faces, cells, sf;
    BoxLattice_BuildMesh(o, d, n, nodes, edges, faces, cells);
    ASSERT_EQ(int(nodes.count), (nx + 1) * (ny + 1) * (nz + 1));
    ASSERT_EQ(int(edges.count), nx * (ny + 1) * (nz + 1) + (nx + 1) * ny * (nz + 1) + (nx + 1) * (ny + 1) * nz);
    ASSERT_EQ(int(faces.count), (nx + 1) * ny * nz + nx * (ny + 1) * nz + nx * ny * (nz + 1));
    ASSERT_EQ(int(cells.count), nx * ny * nz);
    for (uint32_t e = 1; e <= edges.count; ++e) {
      const uint32_t a = uint32_t(edges.value(e, 1)), c = uint32_t(edges.value(e, 2));
      int moved = 0;
      for (uint32_t k = 1; k <= 3; ++k)
        if (nodes.value(a, k) != nodes.value(c, k)) {
          ++moved;
          EXPECT_DOUBLE_EQ(nodes.value(c, k) - nodes.value(a, k), d[k - 1]);
        }
      EXPECT_EQ(moved, 1);
    }
    auto closed = [](const MeshPairTable& E, const MeshRaggedTable& F) {
      for (uint32_t f = 1; f <= F.count; ++f) {
        const uint32_t L = F.length(f);
        for (uint32_t p = 1; p <= L; ++p) {
          // The remainder wraps the last edge to the first: with L = 4, p = 4 gives position 1.
          const int32_t s = F.value(f, p), t = F.value(f, p % L + 1);
          // A forward edge is left at its second node and a reversed one at its first; the tail of
          // the next edge mirrors this.
          const int32_t head = s > 0 ? E.value(uint32_t(s), 2) : E.value(uint32_t(-s), 1);
          const int32_t tail = t > 0 ? E.value(uint32_t(t), 1) : E.value(uint32_t(-t), 2);
          // Without the zero test, two edges missing from the table would both read 0 and pass as
          // joined.
          if (head == 0 || head != tail) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(closed(edges, faces));

    BoxSurface_BuildMesh(o, d, n, sn, se, sf);
    // Two full layers, plus a ring of 2 (nx + ny) nodes for each of the nz - 1 layers between
    // them. For 2x3x2 this is 24 + 10 = 34.
    ASSERT_EQ(int(sn.count), 2 * (nx + 1) * (ny + 1) + 2 * (nx + ny) * (nz - 1));
    // Each square face has four edges and each edge is shared by two faces, so there are twice as
    // many edges as faces.
    ASSERT_EQ(int(se.count), 4 * (nx * ny + ny * nz + nz * nx));
    ASSERT_EQ(int(sf.count), 2 * (nx * ny + ny * nz + nz * nx));
    // Every surface node lies on the surface and no two coincide.
    std::set<std::tuple<double, double, double>> seen;
    for (uint32_t p = 1; p <= sn.count; ++p) {
      const double x = (sn.value(p, 1) - o[0]) / d[0], y = (sn.value(p, 2) - o[1]) / d[1],
                   z = (sn.value(p, 3) - o[2]) / d[2];
      EXPECT_TRUE(x == 0 || x == nx || y == 0 || y == ny || z == 0 || z == nz) << p;
      EXPECT_TRUE(seen.insert({x, y, z}).second) << p;
    }
    EXPECT_TRUE(closed(se, sf));
    // Every surface edge is a lattice edge of the same direction.
    for (uint32_t e = 1; e <= se.count; ++e) {
      ASSERT_NE(se.value(e, 1), 0) << e;
      int moved = 0;
      for (uint32_t k = 1; k <= 3; ++k)
        if (sn.value(uint32_t(se.value(e, 1)), k) != sn.value(uint32_t(se.value(e, 2)), k)) {
          ++moved;
          EXPECT_DOUBLE_EQ(sn.value(uint32_t(se.value(e, 2)), k) - sn.value(uint32_t(se.value(e, 1)), k), d[k - 1]);
        }
      EXPECT_EQ(moved, 1);
    }
  }
}

TEST(BoxSurface, NumbersOfTheTwoByThreeByTwoBox) {
  // The bottom layer takes 3 * 4 = 12 numbers and the row j = 0 of the next layer takes 13 to 15.
  // Row j = 1 has just its two end nodes on the surface, so x = 0 is 16 and x = 2 is 17; the inner
  // node gets no number.
  EXPECT_EQ(BoxSurface_Node(0, 1, 1, 2, 3, 2), 16);
  EXPECT_EQ(BoxSurface_Node(2, 1, 1, 2, 3, 2), 17);
  EXPECT_EQ(BoxSurface_EdgeX(0, 3, 1, 2, 3, 2), 10);
  // With nz = 1 the top layer follows the bottom one.
  EXPECT_EQ(BoxSurface_NodeCount(3, 2, 1), 2 * 4 * 3);
  EXPECT_EQ(BoxSurface_Node(0, 0, 1, 3, 2, 1), 13);
  EXPECT_EQ(BoxSurface_FaceX(0, 0, 0, 2, 3, 2), 1);
  // The side x = 0 holds 3 * 2 = 6 faces, so the opposite side starts at 7.
  EXPECT_EQ(BoxSurface_FaceX(2, 0, 0, 2, 3, 2), 7);
  // The terms are 12 x-faces, 8 y-faces, the place 1 + 2 * 2 + 1 = 6 within a layer, and the 6
  // faces of the bottom layer. The sum, 32, is the box's total face count, so this is the last
  // face.
  EXPECT_EQ(BoxSurface_FaceZ(1, 2, 2, 2, 3, 2), 2 * 6 + 2 * 4 + 1 + 2 * 2 + 1 + 6);
}

}  // namespace
