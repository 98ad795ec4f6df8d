// The unknown numbering, the coarse index tables, the curl of the sub-grid
// system and the fine-lattice element matrices.
#include "subgrid/Subgrid_Operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "subgrid/Box_Lattice.h"
#include "subgrid/Subgrid_Constants.h"
#include "subgrid/Subgrid_ElementMatrices.h"
#include "subgrid_fixture.h"

namespace {

// The namespace-scope initialiser registers the environment before main runs the tests. GoogleTest
// takes ownership of the pointer, so nothing here may delete it.
testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

using Entries = std::map<std::pair<uint32_t, uint32_t>, double>;

// The builder hands out zero-based indices, while the numbering and the mesh tables count from 1,
// hence the added one. Stored zeros stay in the map, so its size counts stored entries rather than
// nonzero ones. A pair that came twice would overwrite and not add up.
template <typename T>
Entries entriesOf(const SparseBuilder<T>& b) {
  std::vector<uint32_t> rows, cols;
  std::vector<T> values;
  b.toArrays(rows, cols, values);
  Entries m;
  for (std::size_t t = 0; t < values.size(); ++t) m[{rows[t] + 1u, cols[t] + 1u}] = double(values[t]);
  return m;
}

// Everything a test needs to see of one built sub-grid.
struct Built {
  // Just the record and the numbering are held here. The mesh tables and the system matrices are
  // globals, so an instance matches them only until the next build.
  Subgrid_Record r;
  Subgrid_Numbering u;
  // Fine cells per axis of the refined box, then the width of the low-side margins in coarse
  // cells. Adding a margin turns an index counted from the refined box into one counted from the
  // outer box.
  int nx, ny, nz, mx, my, mz;
  std::vector<uint32_t> edgeOfE, faceOfH;  // mesh entity of an E / H number (0: fine-only)
  // Fatal assertions cannot be used in a constructor because they return, so a failed build is
  // recorded and the constructor carries on.
  Built(const BoxCase& c) : r(makeRecord(c)) {
    EXPECT_TRUE(buildAll(r));
    EXPECT_TRUE(Subgrid_NumberUnknowns(r, u));
    nx = r.fineCellsX;
    ny = r.fineCellsY;
    nz = r.fineCellsZ;
    mx = r.marginXLo;
    my = r.marginYLo;
    mz = r.marginZLo;
    // Slot 0 stays unused because the numbers start at 1.
    edgeOfE.assign(std::size_t(u.nE) + 1, 0);
    faceOfH.assign(std::size_t(u.nH) + 1, 0);
    // Edges of class above 2 are left out: they lie on the refined surface and share their number
    // with a fine-lattice edge. Those numbers keep the 0 that marks them as fine-only.
    for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e)
      if (u.edgeClass[e] <= 2) edgeOfE[std::size_t(u.eNumber[e])] = e;
    for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f)
      if (u.faceClass[f] <= 2) faceOfH[std::size_t(u.hNumber[f])] = f;
  }
  // Coordinates are in coarse cells from the low corner of the refined box, so nodes in the low
  // margins are negative. Axis a runs from 0 to 2, the table column from 1 to 3.
  double node(uint32_t n, int a) const { return SubgridMesh_Nodes.value(n, uint32_t(a + 1)); }
};

// Hits are counted from two sources, the fine-lattice maps and the mesh entities of class 2 or
// less. The fine surface entities occur in both, so they are not counted a second time but
// compared with the number of their lattice twin.
void everyUnknownNumberedOnce(const Built& b) {
  const Subgrid_Numbering& u = b.u;
  const int nx = b.nx, ny = b.ny, nz = b.nz;
  const int fineE =
      BoxLattice_EdgeCountX(nx, ny, nz) + BoxLattice_EdgeCountY(nx, ny, nz) + BoxLattice_EdgeCountZ(nx, ny, nz);
  const int fineH =
      BoxLattice_FaceCountX(nx, ny, nz) + BoxLattice_FaceCountY(nx, ny, nz) + BoxLattice_FaceCountZ(nx, ny, nz);
  // The surface of the refined box is a closed sheet of rectangles with two edges per face. A 2 x
  // 2 x 2 lattice has SF = 24 faces and SE = 48 edges there, and these are subtracted since both
  // the lattice and the mesh contain them.
  const int SE = 4 * (nx * ny + ny * nz + nz * nx), SF = 2 * (nx * ny + ny * nz + nz * nx);
  EXPECT_EQ(u.nE, fineE + int(SubgridMesh_Edges.count) - SE);
  EXPECT_EQ(u.nH, fineH + int(SubgridMesh_FaceEdges.count) - SF);

  std::vector<int> hitsE(std::size_t(u.nE) + 1, 0), hitsH(std::size_t(u.nH) + 1, 0);
  for (uint32_t t = 1; t <= u.fineEMap.size; ++t) ++hitsE[std::size_t(u.fineEMap.at(t))];
  for (uint32_t t = 1; t <= u.fineHMap.size; ++t) ++hitsH[std::size_t(u.fineHMap.at(t))];
  for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e) {
    if (u.edgeClass[e] <= 2) {
      ++hitsE[std::size_t(u.eNumber[e])];
      continue;
    }
    // A fine surface edge takes the number of the lattice edge in its place.
    const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1));
    // Directions are stored as plus or minus 1 to 3, so the magnitude less one is the axis.
    const int ax = std::abs(u.edgeDirection[e]) - 1;
    ASSERT_GT(u.edgeDirection[e], 0);
    // With a positive direction the first node is the low end, and its scaled coordinates are the
    // indices of the lattice edge. Rounding is needed because thirds and fifths are inexact: at
    // ratio 3 a node at 5/3 must give 5, where truncation could give 4.
    const int i = int(std::lround(b.node(a, 0) * b.r.ratioX)), j = int(std::lround(b.node(a, 1) * b.r.ratioY)),
              k = int(std::lround(b.node(a, 2) * b.r.ratioZ));
    const int t = ax == 0 ? BoxLattice_EdgeX(i, j, k, nx, ny, nz)
                          : (ax == 1 ? BoxLattice_EdgeY(i, j, k, nx, ny, nz) : BoxLattice_EdgeZ(i, j, k, nx, ny, nz));
    EXPECT_EQ(u.eNumber[e], u.fineEMap.at(uint32_t(t))) << "edge " << e;
  }
  for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f) {
    if (u.faceClass[f] <= 2) {
      ++hitsH[std::size_t(u.hNumber[f])];
      continue;
    }
    // The fine surface faces have to come first in the mesh, as numbers 1 to SF.
    EXPECT_LE(f, uint32_t(SF));
    const double* G = SubgridMesh_FaceCentresGrid.row(f);
    const int ax = std::abs(u.faceDirection[f]) - 1;
    const int rr[3] = {b.r.ratioX, b.r.ratioY, b.r.ratioZ};
    int p[3];
    // Along its normal a face centre lies on a lattice plane, so it is rounded; across the normal
    // it lies mid-cell, so it is floored. At ratio 3 a coordinate of 2/3 along the normal gives
    // plane 2, and 5/6 across it gives 2.5 and so cell 2.
    for (int a = 0; a < 3; ++a) p[a] = int(a == ax ? std::lround(G[a] * rr[a]) : std::floor(G[a] * rr[a]));
    const int t = ax == 0 ? BoxLattice_FaceX(p[0], p[1], p[2], nx, ny, nz)
                          : (ax == 1 ? BoxLattice_FaceY(p[0], p[1], p[2], nx, ny, nz)
                                     : BoxLattice_FaceZ(p[0], p[1], p[2], nx, ny, nz));
    EXPECT_EQ(u.hNumber[f], u.fineHMap.at(uint32_t(t))) << "face " << f;
  }
  // A count of 0 would be a gap in the numbering and a count of 2 a number given to two unknowns.
  for (int n = 1; n <= u.nE; ++n) ASSERT_EQ(hitsE[std::size_t(n)], 1) << "E " << n;
  for (int n = 1; n <= u.nH; ++n) ASSERT_EQ(hitsH[std::size_t(n)], 1) << "H " << n;

  // Block sizes and the layouts.
  int sumE = 0, sumH = 0;
  for (uint32_t t = 1; t <= 7; ++t) sumE += Subgrid_EBlockSizes.at(t);
  for (uint32_t t = 1; t <= 10; ++t) sumH += Subgrid_HBlockSizes.at(t);
  EXPECT_EQ(sumE, u.nE);
  EXPECT_EQ(sumH, u.nH);
  const int* EB = u.eBlocks;
  // Start of each E block in the layout EB1 | EB2 | EB5 | EB3 | EB6 | EB4 | EB7.
  const int shellStart[3] = {EB[0], EB[0] + EB[1] + EB[4], EB[0] + EB[1] + EB[4] + EB[2] + EB[5]};
  for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e) {
    const int n = u.eNumber[e], ax = std::abs(u.edgeDirection[e]) - 1;
    // Edges of class 0 and 1 fill the first block. Those of class 2 must fall into the block of
    // their own axis, and since numbers start at 1 the block's start is excluded and its end
    // included.
    if (u.edgeClass[e] <= 1) {
      EXPECT_LE(n, EB[0]);
    }
    if (u.edgeClass[e] == 2) {
      EXPECT_GT(n, shellStart[ax]);
      EXPECT_LE(n, shellStart[ax] + EB[1 + ax]);
    }
  }
}

// Columns 1 to 3 of a row hold the coarse indices in the outer box, column 4 the unknown's
// position in the system. The check goes backwards, from the position to the unknown's number, on
// to the mesh entity, and from its geometry to the indices expected in the row.
void indexTablesNameTheCoarseEdgesAndFaces(const Built& b) {
  const Subgrid_Numbering& u = b.u;
  const int* EB = u.eBlocks;
  const int* HB = u.hBlocks;
  const int m[3] = {b.mx, b.my, b.mz};
  const int O[3] = {b.r.cellsX, b.r.cellsY, b.r.cellsZ};
  const DenseMatrix<int>* shellEdges[3] = {&Subgrid_ShellEdgesX, &Subgrid_ShellEdgesY, &Subgrid_ShellEdgesZ};
  // Positions count from behind the first E block, so these starts leave out EB[0]. It is added
  // back when the position is turned into an E number.
  const int posStart[3] = {0, EB[1] + EB[4], EB[1] + EB[4] + EB[2] + EB[5]};
  for (int ax = 0; ax < 3; ++ax) {
    const DenseMatrix<int>& t = *shellEdges[ax];
    ASSERT_EQ(int(t.rows), EB[1 + ax]);
    std::set<std::tuple<int, int, int>> seen;
    for (uint32_t row = 1; row <= t.rows; ++row) {
      const int pos = t.at(row, 4);
      ASSERT_EQ(pos, posStart[ax] + int(row));
      const uint32_t e = b.edgeOfE[std::size_t(pos + EB[0])];
      // A zero would mean that the position belongs to a fine-only unknown, which has no coarse
      // edge to name.
      ASSERT_NE(e, 0u);
      ASSERT_EQ(u.edgeClass[e], 2);
      ASSERT_EQ(std::abs(u.edgeDirection[e]) - 1, ax);
      const uint32_t n1 = uint32_t(SubgridMesh_Edges.value(e, 1)), n2 = uint32_t(SubgridMesh_Edges.value(e, 2));
      EXPECT_EQ(std::fabs(b.node(n2, ax) - b.node(n1, ax)), 1.0);  // a whole coarse edge
      for (int a = 0; a < 3; ++a) {
        const double lo = std::min(b.node(n1, a), b.node(n2, a));
        EXPECT_EQ(double(t.at(row, uint32_t(a + 1))), lo + m[a]) << "row " << row;
        // Inside the outer box and off its boundary faces across the axis.
        if (a != ax) {
          EXPECT_GT(t.at(row, uint32_t(a + 1)), 0);
          EXPECT_LT(t.at(row, uint32_t(a + 1)), O[a]);
        }
      }
      // The insertion reports false if the same coarse edge was already named by an earlier row of
      // this axis.
      EXPECT_TRUE(seen.insert({t.at(row, 1), t.at(row, 2), t.at(row, 3)}).second);
    }
  }
  const DenseMatrix<int>* boundary[3] = {&Subgrid_BoundaryFacesX, &Subgrid_BoundaryFacesY, &Subgrid_BoundaryFacesZ};
  const DenseMatrix<int>* shell[3] = {&Subgrid_ShellFacesX, &Subgrid_ShellFacesY, &Subgrid_ShellFacesZ};
  // Shell face positions count from behind the outer faces and the three boundary blocks. From
  // there the shell block of each axis is followed by one further block of the same axis, which
  // the starts below step over.
  const int S = HB[0] + HB[1] + HB[2] + HB[3];
  const int shellPos[3] = {0, HB[4] + HB[7], HB[4] + HB[7] + HB[5] + HB[8]};
  // A face centre sits half a cell above the low corner across the normal: with a margin of 1 a
  // centre at -0.5 gives index 0. Along the normal the index may equal the cell count, since there
  // is one more plane than cells. A fatal assertion leaves just this lambda, and the loop over the
  // rows goes on.
  auto checkFace = [&](uint32_t f, int ax, const DenseMatrix<int>& t, uint32_t row) {
    ASSERT_NE(f, 0u);
    ASSERT_EQ(std::abs(u.faceDirection[f]) - 1, ax);
    const double* G = SubgridMesh_FaceCentresGrid.row(f);
    for (int a = 0; a < 3; ++a) {
      const int v = t.at(row, uint32_t(a + 1));
      if (a == ax) {
        EXPECT_EQ(double(v), G[a] + m[a]);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, O[a]);
      } else {
        EXPECT_EQ(double(v), G[a] + m[a] - 0.5);  // a whole coarse face
        EXPECT_GE(v, 0);
        EXPECT_LT(v, O[a]);
      }
    }
  };
  // Boundary faces are numbered without gaps behind the outer ones, first x, then y, then z. The
  // counter therefore runs on through the axes and is not reset.
  int boundaryNumber = HB[0];
  for (int ax = 0; ax < 3; ++ax) {
    ASSERT_EQ(int(boundary[ax]->rows), HB[1 + ax]);
    for (uint32_t row = 1; row <= boundary[ax]->rows; ++row) {
      const uint32_t f = b.faceOfH[std::size_t(++boundaryNumber)];
      ASSERT_EQ(u.faceClass[f], 1);
      checkFace(f, ax, *boundary[ax], row);
    }
    ASSERT_EQ(int(shell[ax]->rows), HB[4 + ax]);
    for (uint32_t row = 1; row <= shell[ax]->rows; ++row) {
      const int pos = shell[ax]->at(row, 4);
      ASSERT_EQ(pos, shellPos[ax] + int(row));
      const uint32_t f = b.faceOfH[std::size_t(pos + S)];
      ASSERT_EQ(u.faceClass[f], 2);
      checkFace(f, ax, *shell[ax], row);
    }
  }
}

// curl grad = 0 on the whole system (shell and fine lattice), div curl = 0
// over the shell cells and the fine cells.
void curlOfGradientAndDivergenceOfCurlVanish(const Built& b) {
  const Subgrid_Numbering& u = b.u;
  const int nx = b.nx, ny = b.ny, nz = b.nz;
  // A curved potential that couples the axes, so a wrong edge or a wrong sign in a loop will
  // generally leave a residue.
  auto phi = [](double x, double y, double z) {
    return std::sin(1.7 * x + 0.3) + 0.5 * std::cos(0.9 * y - 1.1 * z) + 0.2 * x * z;
  };
  std::vector<double> e(std::size_t(u.nE) + 1, 0.0);
  // Fine surface edges are skipped because the lattice loop below sets them under the number they
  // share.
  for (uint32_t m = 1; m <= SubgridMesh_Edges.count; ++m) {
    if (u.edgeClass[m] > 2) continue;
    const uint32_t p = uint32_t(SubgridMesh_Edges.value(m, 1)), q = uint32_t(SubgridMesh_Edges.value(m, 2));
    e[std::size_t(u.eNumber[m])] =
        phi(b.node(q, 0), b.node(q, 1), b.node(q, 2)) - phi(b.node(p, 0), b.node(p, 1), b.node(p, 2));
  }
  const double rx = b.r.ratioX, ry = b.r.ratioY, rz = b.r.ratioZ;
  // Dividing by the ratio gives the same coarse units as the node coordinates. Shell and lattice
  // then see one potential on the common surface, which the loops that cross it need to close.
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k) {
        const double here = phi(i / rx, j / ry, k / rz);
        if (i < nx)
          e[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeX(i, j, k, nx, ny, nz))))] =
              phi((i + 1) / rx, j / ry, k / rz) - here;
        if (j < ny)
          e[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeY(i, j, k, nx, ny, nz))))] =
              phi(i / rx, (j + 1) / ry, k / rz) - here;
        if (k < nz)
          e[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeZ(i, j, k, nx, ny, nz))))] =
              phi(i / rx, j / ry, (k + 1) / rz) - here;
      }
  const Entries curl = entriesOf(Subgrid_CurlMatrix);
  ASSERT_EQ(int(Subgrid_CurlMatrix.rows()), u.nH);
  ASSERT_EQ(int(Subgrid_CurlMatrix.cols()), u.nE);
  std::vector<double> ce(std::size_t(u.nH) + 1, 0.0);
  std::vector<int> rowLength(std::size_t(u.nH) + 1, 0);
  std::vector<std::vector<std::pair<uint32_t, double>>> rows(std::size_t(u.nH) + 1);
  for (const auto& c : curl) {
    // The curl is a pure incidence matrix; cell sizes and materials belong to the other matrices.
    ASSERT_TRUE(c.second == 1.0 || c.second == -1.0);
    ce[c.first.first] += c.second * e[c.first.second];
    ++rowLength[c.first.first];
    rows[c.first.first].push_back({c.first.second, c.second});
  }
  for (int h = 1; h <= u.nH; ++h) {
    // Four is a lower bound. A coarse face with one side on the refined surface has that side
    // split into fine edges, so at ratio 3 its loop has 3 + 3 = 6.
    ASSERT_GE(rowLength[std::size_t(h)], 4) << "H " << h;
    EXPECT_LT(std::fabs(ce[std::size_t(h)]), 1e-12) << "H " << h;
  }
  // Divergence rows: the shell cells by their signed faces, the fine cells
  // by their six lattice faces.
  auto divergenceVanishes = [&](const std::vector<std::pair<int, int>>& faces) {
    // Two faces of a closed cell meet at each edge and must cancel there. The sums are small whole
    // numbers, so the comparison with zero can be exact.
    std::map<uint32_t, double> sum;
    for (const auto& f : faces)
      for (const auto& entry : rows[std::size_t(f.first)]) sum[entry.first] += f.second * entry.second;
    for (const auto& s : sum)
      if (s.second != 0.0) return false;
    return true;
  };
  for (uint32_t c = 1; c <= SubgridMesh_CellFaces.count; ++c) {
    std::vector<std::pair<int, int>> faces;
    for (uint32_t p = 1; p <= SubgridMesh_CellFaces.length(c); ++p) {
      const int32_t f = SubgridMesh_CellFaces.value(c, p);
      // The sign of the entry tells how the face is oriented with respect to the cell and becomes
      // its weight in the sum.
      faces.push_back({u.hNumber[std::size_t(std::abs(f))], f > 0 ? 1 : -1});
    }
    EXPECT_TRUE(divergenceVanishes(faces)) << "shell cell " << c;
  }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        // Low faces count plus and high faces minus. Turning all six signs round would not matter,
        // as the sum has to be zero.
        auto H = [&](int f) { return u.fineHMap.at(uint32_t(f)); };
        const std::vector<std::pair<int, int>> faces = {
            {H(BoxLattice_FaceX(i, j, k, nx, ny, nz)), 1},      {H(BoxLattice_FaceY(i, j, k, nx, ny, nz)), 1},
            {H(BoxLattice_FaceZ(i, j, k, nx, ny, nz)), 1},      {H(BoxLattice_FaceX(i + 1, j, k, nx, ny, nz)), -1},
            {H(BoxLattice_FaceY(i, j + 1, k, nx, ny, nz)), -1}, {H(BoxLattice_FaceZ(i, j, k + 1, nx, ny, nz)), -1}};
        ASSERT_TRUE(divergenceVanishes(faces)) << "fine cell " << i << " " << j << " " << k;
      }
}

class OperatorTable : public testing::TestWithParam<BoxCase> {};

// One build per box for the three checks.
TEST_P(OperatorTable, NumberingIndexTablesAndIdentities) {
  // The three checks just read the built globals, so they can share one build.
  Built b(GetParam());
  {
    SCOPED_TRACE("every unknown numbered once");
    everyUnknownNumberedOnce(b);
  }
  {
    SCOPED_TRACE("index tables");
    indexTablesNameTheCoarseEdgesAndFaces(b);
  }
  {
    SCOPED_TRACE("curl grad and div curl");
    curlOfGradientAndDivergenceOfCurlVanish(b);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, OperatorTable, testing::ValuesIn(tableOfBoxes()));

// With ratio 1 the sub-grid's unknowns are the coarse grid's own edges and
// faces of the outer box, each once, and its curl is the coarse curl.
TEST(Operators, RatioOneGivesTheCoarseGrid) {
  // The last box has no margins at all, so the refined box fills the outer one.
  const std::vector<BoxCase> cases = {{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {1, 1, 1}},
                                      {{4, 3, 2}, {2, 0, 1, 2, 0, 1}, {1, 1, 1}},
                                      {{3, 2, 2}, {0, 0, 0, 0, 0, 0}, {1, 1, 1}}};
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    Built b(c);
    const Subgrid_Numbering& u = b.u;
    const int Ox = b.r.cellsX, Oy = b.r.cellsY, Oz = b.r.cellsZ;
    const int nx = b.nx, ny = b.ny, nz = b.nz;
    const int m[3] = {b.mx, b.my, b.mz};
    auto latticeEdge = [&](int ax, int i, int j, int k) {
      return ax == 0 ? BoxLattice_EdgeX(i, j, k, Ox, Oy, Oz)
                     : (ax == 1 ? BoxLattice_EdgeY(i, j, k, Ox, Oy, Oz) : BoxLattice_EdgeZ(i, j, k, Ox, Oy, Oz));
    };
    auto latticeFace = [&](int ax, int i, int j, int k) {
      return ax == 0 ? BoxLattice_FaceX(i, j, k, Ox, Oy, Oz)
                     : (ax == 1 ? BoxLattice_FaceY(i, j, k, Ox, Oy, Oz) : BoxLattice_FaceZ(i, j, k, Ox, Oy, Oz));
    };
    // These translate an E or H number into the number of the coarse lattice edge or face. An
    // entry that nobody fills stays 0, which is no valid lattice number.
    std::vector<int> ofE(std::size_t(u.nE) + 1, 0), ofH(std::size_t(u.nH) + 1, 0);
    for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e) {
      if (u.edgeClass[e] > 2) continue;
      ASSERT_GT(u.edgeDirection[e], 0);
      const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1));
      ofE[std::size_t(u.eNumber[e])] = latticeEdge(u.edgeDirection[e] - 1, int(b.node(a, 0)) + m[0],
                                                   int(b.node(a, 1)) + m[1], int(b.node(a, 2)) + m[2]);
    }
    // At ratio 1 a fine cell is a coarse cell, so a fine index plus the margin is the coarse
    // index. The conditions keep each edge and face inside the lattice along the directions it
    // extends in.
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        for (int k = 0; k <= nz; ++k) {
          if (i < nx)
            ofE[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeX(i, j, k, nx, ny, nz))))] =
                latticeEdge(0, i + m[0], j + m[1], k + m[2]);
          if (j < ny)
            ofE[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeY(i, j, k, nx, ny, nz))))] =
                latticeEdge(1, i + m[0], j + m[1], k + m[2]);
          if (k < nz)
            ofE[std::size_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeZ(i, j, k, nx, ny, nz))))] =
                latticeEdge(2, i + m[0], j + m[1], k + m[2]);
          if (j < ny && k < nz)
            ofH[std::size_t(u.fineHMap.at(uint32_t(BoxLattice_FaceX(i, j, k, nx, ny, nz))))] =
                latticeFace(0, i + m[0], j + m[1], k + m[2]);
          if (i < nx && k < nz)
            ofH[std::size_t(u.fineHMap.at(uint32_t(BoxLattice_FaceY(i, j, k, nx, ny, nz))))] =
                latticeFace(1, i + m[0], j + m[1], k + m[2]);
          if (i < nx && j < ny)
            ofH[std::size_t(u.fineHMap.at(uint32_t(BoxLattice_FaceZ(i, j, k, nx, ny, nz))))] =
                latticeFace(2, i + m[0], j + m[1], k + m[2]);
        }
    for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f) {
      if (u.faceClass[f] > 2) continue;
      ASSERT_GT(u.faceDirection[f], 0);
      const int ax = u.faceDirection[f] - 1;
      const double* G = SubgridMesh_FaceCentresGrid.row(f);
      int p[3];
      // The floor is needed because the low margins have negative centres. With a margin of 1 a
      // centre at -0.5 gives -1 + 1 = 0, while plain truncation would give 1.
      for (int a = 0; a < 3; ++a) p[a] = int(a == ax ? std::lround(G[a]) : std::floor(G[a])) + m[a];
      ofH[std::size_t(u.hNumber[f])] = latticeFace(ax, p[0], p[1], p[2]);
    }
    const int NE =
        BoxLattice_EdgeCountX(Ox, Oy, Oz) + BoxLattice_EdgeCountY(Ox, Oy, Oz) + BoxLattice_EdgeCountZ(Ox, Oy, Oz);
    const int NF =
        BoxLattice_FaceCountX(Ox, Oy, Oz) + BoxLattice_FaceCountY(Ox, Oy, Oz) + BoxLattice_FaceCountZ(Ox, Oy, Oz);
    ASSERT_EQ(u.nE, NE);
    ASSERT_EQ(u.nH, NF);
    // Slot 0 is skipped because no unknown has that number. As many distinct values as there are
    // unknowns excludes repeats, and a smallest value of 1 excludes entries that were left at 0.
    std::set<int> edgesSeen(ofE.begin() + 1, ofE.end()), facesSeen(ofH.begin() + 1, ofH.end());
    EXPECT_EQ(int(edgesSeen.size()), NE);
    EXPECT_EQ(*edgesSeen.begin(), 1);
    EXPECT_EQ(int(facesSeen.size()), NF);
    EXPECT_EQ(*facesSeen.begin(), 1);
    // The curl row of every face is its coarse loop.
    MeshPointTable ln;
    MeshPairTable le;
    MeshRaggedTable lf, lc;
    // Just the signed edges of each face are used from this mesh, so origin and spacing can be
    // plain unit values.
    const double o[3] = {0, 0, 0}, d[3] = {1, 1, 1};
    const int cells[3] = {Ox, Oy, Oz};
    BoxLattice_BuildMesh(o, d, cells, ln, le, lf, lc);
    std::vector<std::set<std::pair<int, int>>> rowsOf(std::size_t(u.nH) + 1);
    // Columns are translated into coarse edge numbers, after which a row can be compared with the
    // loop as a set of edge and sign, whatever the order of the entries.
    for (const auto& entry : entriesOf(Subgrid_CurlMatrix))
      rowsOf[entry.first.first].insert({ofE[entry.first.second], int(entry.second)});
    for (int h = 1; h <= u.nH; ++h) {
      std::set<std::pair<int, int>> loop;
      for (uint32_t p = 1; p <= 4; ++p) {
        const int32_t s = lf.value(uint32_t(ofH[std::size_t(h)]), p);
        loop.insert({std::abs(s), s > 0 ? 1 : -1});
      }
      EXPECT_EQ(rowsOf[std::size_t(h)], loop) << "H " << h;
    }
  }
}

// A metal coarse edge of the shell keeps an empty curl column.
TEST(Operators, HeldShellEdgeHasNoCurlEntries) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}};
  const Subgrid_Record r = makeRecord(c);
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_CoarseMetalEdges.rows[2] = {{0, 0, 0}, {1, 2, 0}};  // a z edge on the outer boundary, one in the shell
  // The count is kept apart from the rows and has to be set with them.
  Subgrid_CoarseMetalEdges.count[2] = 2;
  Subgrid_FineMetalEdges.clear();
  ASSERT_TRUE(Subgrid_BuildMesh(r));
  Subgrid_MeshPositions(r);
  ASSERT_TRUE(Subgrid_BuildOperators(r));
  Subgrid_Numbering u;
  ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
  // Both metal edges must arrive in the mesh as fixed edges; the tags are mesh edge numbers, which
  // the numbering turns into curl columns.
  ASSERT_EQ(SubgridMesh_FixedEdges.count, 2u);
  std::set<uint32_t> heldColumns;
  for (uint32_t t = 1; t <= 2; ++t) heldColumns.insert(uint32_t(u.eNumber[std::size_t(SubgridMesh_FixedEdges.tag(t))]));
  // Counting the entries keeps an empty matrix from passing the test.
  int entries = 0;
  for (const auto& e : entriesOf(Subgrid_CurlMatrix)) {
    EXPECT_EQ(heldColumns.count(e.first.second), 0u);
    ++entries;
  }
  EXPECT_GT(entries, 0);
  // The metal tables are global and would carry over into later tests.
  Subgrid_CoarseMetalEdges.clear();
}

// A record whose tables do not match its counts is refused before any
// table is read.
TEST(Operators, RecordTablesMustMatchTheCounts) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}};
  Subgrid_Record r = makeRecord(c);
  Subgrid_CoarseMetalEdges.clear();
  ASSERT_TRUE(Subgrid_BuildMesh(r));
  Subgrid_MeshPositions(r);
  // The outer box has 1 + 2 + 1 = 4 cells per axis, so the coarse tables need 5 entries per axis.
  r.sigmaY.assign(2, 2, 2, 0.0f);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Subgrid_BuildOperators(r));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("the table sigmaY has 2 x 2 x 2 entries where 5 x 5 x 5"),
            std::string::npos);
  // A fresh record removes the first mismatch, so the second refusal must come from the width
  // table, which needs 2 x 3 = 6 entries.
  r = makeRecord(c);
  r.fineWidthZ.resize(3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Subgrid_BuildOperators(r));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("fineWidthZ has 3 entries where 6"), std::string::npos);
}

// One cell has 12 edges and 6 faces, few enough to work out each entry by hand. The three
// different widths make a mix-up of axes visible.
TEST(ElementMatrices, OneFineCellInVacuum) {
  BoxCase c{{1, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 1, 1}};
  Subgrid_Record r = makeRecord(c);
  const double a = 1e-3, bw = 2e-3, cw = 3e-3;
  r.fineWidthX = {float(a), float(a), float(a)};
  r.fineWidthY = {float(bw), float(bw), float(bw)};
  r.fineWidthZ = {float(cw), float(cw), float(cw)};
  // The record stores floats, so the expected values must start from the rounded widths for the
  // exact comparisons to hold.
  const double A = double(float(a)), B = double(float(bw)), C = double(float(cw));
  Subgrid_FineMetalEdges.clear();
  SparseBuilder<float> curl, eps, nu, sigma;
  curl.resize(6, 12, 0);
  eps.resize(12, 12, 0);
  nu.resize(6, 6, 0);
  sigma.resize(12, 12, 0);
  DenseVector<int> emap(12, 0), hmap(6, 0);
  // Identity maps make row and column numbers equal to the lattice numbers: edges 1 to 4 along x,
  // 5 to 8 along y, 9 to 12 along z, and faces in pairs in the same order.
  for (uint32_t t = 1; t <= 12; ++t) emap.at(t) = int(t);
  for (uint32_t t = 1; t <= 6; ++t) hmap.at(t) = int(t);
  Subgrid_ElementMatrices(curl, eps, nu, sigma, emap, hmap, r);
  const Entries E = entriesOf(eps), S = entriesOf(sigma), N = entriesOf(nu), K = entriesOf(curl);
  EXPECT_EQ(E.size(), 12u);
  EXPECT_EQ(S.size(), 12u);  // explicit zeros
  for (const auto& s : S) EXPECT_EQ(s.second, 0.0);
  for (uint32_t t = 1; t <= 12; ++t) {
    // A lone cell gives each of its edges a quarter of the cross-section, divided by the edge
    // length. For an x edge that is 1 mm x 1.5 mm / 1 mm, so 1.5 mm times eps0.
    const double expect = t <= 4
                              ? Subgrid_Eps0 * (B / 2) * (C / 2) / A
                              : (t <= 8 ? Subgrid_Eps0 * (C / 2) * (A / 2) / B : Subgrid_Eps0 * (A / 2) * (B / 2) / C);
    EXPECT_EQ(E.at({t, t}), double(float(expect))) << t;
  }
  for (uint32_t t = 1; t <= 6; ++t) {
    // Half the cell width along the normal over mu0 times the face area; the other half would come
    // from a neighbour, which a lone cell lacks. For an x face this is 0.5 mm over mu0 times 6
    // mm².
    const double expect =
        t <= 2 ? (A / 2) / (Subgrid_Mu0Operators * B * C)
               : (t <= 4 ? (B / 2) / (Subgrid_Mu0Operators * A * C) : (C / 2) / (Subgrid_Mu0Operators * A * B));
    EXPECT_EQ(N.at({t, t}), double(float(expect))) << t;
  }
  EXPECT_EQ(K.size(), 24u);
  // x-face 1: +y(0,0,0) = 5, +z(0,1,0) = 11, -y(0,0,1) = 6, -z(0,0,0) = 9.
  EXPECT_EQ(K.at({1, 5}), 1.0);
  EXPECT_EQ(K.at({1, 11}), 1.0);
  EXPECT_EQ(K.at({1, 6}), -1.0);
  EXPECT_EQ(K.at({1, 9}), -1.0);

  // A held x edge: no curl entries, eps0 alone, no conductivity.
  Subgrid_FineMetalEdges.rows[0] = {{0, 0, 0}};
  Subgrid_FineMetalEdges.count[0] = 1;
  // Resizing drops the entries of the first assembly, so the counts below describe the second one
  // alone.
  curl.resize(6, 12, 0);
  eps.resize(12, 12, 0);
  nu.resize(6, 6, 0);
  sigma.resize(12, 12, 0);
  Subgrid_ElementMatrices(curl, eps, nu, sigma, emap, hmap, r);
  for (const auto& k : entriesOf(curl)) EXPECT_NE(k.first.second, 1u);
  // The held edge borders two of the six faces, so two of the 24 entries go.
  EXPECT_EQ(entriesOf(curl).size(), 22u);
  // The diagonal entry stays nonzero, so the held unknown does not make the permittivity matrix
  // singular.
  EXPECT_EQ(entriesOf(eps).at({1, 1}), double(float(Subgrid_Eps0)));
  EXPECT_EQ(entriesOf(sigma).count({1, 1}), 0u);
  EXPECT_EQ(entriesOf(sigma).size(), 11u);
  Subgrid_FineMetalEdges.clear();
}

// The fine lattice inside a larger box: an edge inside the refined box gets
// its whole dual area.
TEST(ElementMatrices, DualAreasInsideAndOnTheSurface) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}};
  // The values 2.5 and 0.5 are exact in float, so the double literals used below match what the
  // record holds.
  const Subgrid_Record r = makeRecord(c, 2.5f, 0.5f);
  ASSERT_TRUE(buildAll(r));
  Subgrid_Numbering u;
  ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
  const int nx = r.fineCellsX, ny = r.fineCellsY, nz = r.fineCellsZ;
  const Entries E = entriesOf(Subgrid_PermittivityMatrix), S = entriesOf(Subgrid_ConductivityMatrix);
  // A width index outside the refined box counts as zero, so the area takes in fine cells only.
  auto h = [](const std::vector<float>& w, int t, int n) { return t < 0 || t >= n ? 0.0 : double(w[std::size_t(t)]); };
  // Across the x axis these edges have indices between 1 and 5 on a lattice of 6 cells, so each is
  // surrounded by four fine cells.
  for (const auto& p : std::vector<std::array<int, 3>>{{2, 3, 3}, {0, 1, 5}, {5, 5, 1}}) {
    const int i = p[0], j = p[1], k = p[2];
    const uint32_t n = uint32_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeX(i, j, k, nx, ny, nz))));
    // Half of each neighbouring width on both sides, along y and along z; the two halves are
    // gathered into the division by 4.
    const double area = (h(r.fineWidthY, j - 1, ny) + h(r.fineWidthY, j, ny)) *
                        (h(r.fineWidthZ, k - 1, nz) + h(r.fineWidthZ, k, nz)) / 4;
    const double L = double(r.fineWidthX[std::size_t(i)]);
    EXPECT_EQ(E.at({n, n}), double(float(Subgrid_Eps0 * 2.5 * area / L)));
    EXPECT_EQ(S.at({n, n}), double(float(0.5 * area / L)));
  }
}

}  // namespace
