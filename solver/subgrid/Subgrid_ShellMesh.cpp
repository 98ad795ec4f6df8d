/*
 * Turns an outer coarse lattice and the fine surface of an inner box into one shell mesh, held in
 * the global tables defined below. Nodes are classed first as outside, on or inside the box; the
 * classes of edges and then faces follow from sums over their parts, and entities on the box are
 * swapped for their fine counterparts. Subgrid_CheckShellBox tests the box but is not called by
 * the builders, so it has to run before them. Subgrid_BuildShellMesh runs the merge and then
 * derives node and edge lists from the merged loops. Subgrid_BuildEdgeFaces is a separate step,
 * since it needs a table of the two cells beside each face, which the caller supplies.
 */
#include "Subgrid_ShellMesh.h"

#include <cstdio>
#include <vector>

#include "Box_Lattice.h"
#include "Subgrid_Records.h"
#include "numerics/Dense_Vector.h"

// Rows are numbered from 1 in all of these tables. A signed entry needs that, as 0 could not carry
// an orientation.
MeshPointTable SubgridMesh_Nodes;
MeshPairTable SubgridMesh_Edges;
MeshRaggedTable SubgridMesh_FaceEdges;
MeshRaggedTable SubgridMesh_FaceNodes;
MeshRaggedTable SubgridMesh_CellFaces;
MeshRaggedTable SubgridMesh_CellNodes;
MeshRaggedTable SubgridMesh_CellEdges;
MeshTaggedList SubgridMesh_FixedEdges;
MeshRaggedTable SubgridMesh_EdgeFaces;

// Checks the axes in turn and stops at the first bad value, so at most one message is printed. For
// example, 10 outer cells with margins 2 and 2 leave 6 inner cells, and at ratio 3 the fine count
// must be 18.
bool Subgrid_CheckShellBox(const int cells[3], const int fineCells[3], const int margins[6], const int ratios[3]) {
  static const char axis[3] = {'x', 'y', 'z'};
  for (int a = 0; a < 3; ++a) {
    // The first half of the test is needed for negative odd numbers: -3 % 2 is -1 in C++, not 0,
    // so the second half would let it through. A ratio of 1 passes.
    if (ratios[a] < 1 || ratios[a] % 2 == 0) {
      std::printf("Sub-grid refused: the refinement ratio along %c is %d; it must be an odd number of at least 1.\n",
                  axis[a], ratios[a]);
      std::fflush(stdout);
      return false;
    }
    if (margins[2 * a] < 0 || margins[2 * a + 1] < 0) {
      std::printf("Sub-grid refused: the margins along %c are %d and %d; they must not be negative.\n", axis[a],
                  margins[2 * a], margins[2 * a + 1]);
      std::fflush(stdout);
      return false;
    }
    // Margins of 0 are allowed, and the inner box then shares that side with the outer one.
    // Margins that add up to more than the cells make this negative, which the next test catches
    // as well.
    const int inner = cells[a] - margins[2 * a] - margins[2 * a + 1];
    if (inner < 2) {
      std::printf(
          "Sub-grid refused: the refined box is %d coarse cells thick along %c (outer box %d cells, margins %d and "
          "%d); at least 2 coarse cells are needed.\n",
          inner, axis[a], cells[a], margins[2 * a], margins[2 * a + 1]);
      std::fflush(stdout);
      return false;
    }
    if (fineCells[a] != inner * ratios[a]) {
      std::printf("Sub-grid refused: %d fine cells along %c do not make %d coarse cells at ratio %d.\n", fineCells[a],
                  axis[a], inner, ratios[a]);
      std::fflush(stdout);
      return false;
    }
  }
  return true;
}

namespace {

// Lattice position and axis (0, 1, 2) of a coarse lattice edge or face
// number.
struct LatticePos {
  int axis, i, j, k;
};

// Inverts the edge numbering: all x edges, then all y edges, then all z edges, each block starting
// where the previous count ends. With nx = 4, ny = 3, nz = 2, edge 26 gives t = 25, so i = 25 % 4
// = 1, and 25 / 4 = 6 splits into j = 6 % 4 = 2 and k = 6 / 4 = 1. The numbering must agree with
// that of BoxLattice_EdgeX, _EdgeY and _EdgeZ.
LatticePos decodeEdge(int e, int nx, int ny, int nz) {
  const int NXE = BoxLattice_EdgeCountX(nx, ny, nz), NYE = BoxLattice_EdgeCountY(nx, ny, nz);
  int t = e - 1;
  if (t < NXE) return {0, t % nx, (t / nx) % (ny + 1), t / nx / (ny + 1)};
  t -= NXE;
  // The index along the edge runs fastest in each block, and the other two follow in cyclic order:
  // j, k, i for y edges and k, i, j for z edges. The divisors therefore differ from block to block
  // and cannot be shared.
  if (t < NYE) return {1, t / ny / (nz + 1), t % ny, (t / ny) % (nz + 1)};
  t -= NYE;
  return {2, (t / nz) % (nx + 1), t / nz / (nx + 1), t % nz};
}

// Faces are also numbered in three blocks, by their normal. Within a block the position along the
// normal runs slowest, so whole layers follow each other: for x faces j runs fastest, then k, then
// i. There is one more layer than there are cells along the normal, so that index needs no modulo.
LatticePos decodeFace(int f, int nx, int ny, int nz) {
  const int NXF = BoxLattice_FaceCountX(nx, ny, nz), NYF = BoxLattice_FaceCountY(nx, ny, nz);
  int t = f - 1;
  if (t < NXF) return {0, t / ny / nz, t % ny, (t / ny) % nz};
  t -= NXF;
  if (t < NYF) return {1, (t / nz) % nx, t / nz / nx, t % nz};
  t -= NYF;
  return {2, t % nx, (t / nx) % ny, t / nx / ny};
}

// The merge's view of one box: the outer lattice counts, the inner box's
// range in outer lattice coordinates and the fine counts.
struct Shell {
  int Nx, Ny, Nz;    // outer cells
  int nx, ny, nz;    // fine cells
  int rx, ry, rz;    // ratios
  int lo[3], hi[3];  // inner box lattice range
  // Looks at one coordinate alone. A node far off to the side can also satisfy it, so callers must
  // already know that the entity lies within the box's range along the other axes.
  bool onBoxPlane(int a, int v) const { return v == lo[a] || v == hi[a]; }
  // Fine position of an outer lattice node on the box.
  int fi(int i) const { return rx * (i - lo[0]); }
  // With ry = 3 and lo[1] = 2, outer row 4 is fine row 3 * (4 - 2) = 6. The result is a valid
  // surface index only for rows from lo to hi.
  int fj(int j) const { return ry * (j - lo[1]); }
  int fk(int k) const { return rz * (k - lo[2]); }
  // The fine surface edges replacing a box edge, from its low node along its
  // axis, in increasing order.
  void edgeReplacement(const LatticePos& p, std::vector<int32_t>& out) const {
    // The vector is emptied first so that the callers can reuse one for many edges. An x edge
    // whose low node falls on fine index 6 at ratio 3 yields the fine edges starting at 6, 7 and
    // 8.
    out.clear();
    const int I = fi(p.i), J = fj(p.j), K = fk(p.k);
    if (p.axis == 0)
      for (int q = 0; q < rx; ++q) out.push_back(BoxSurface_EdgeX(I + q, J, K, nx, ny, nz));
    else if (p.axis == 1)
      for (int q = 0; q < ry; ++q) out.push_back(BoxSurface_EdgeY(I, J + q, K, nx, ny, nz));
    else
      for (int q = 0; q < rz; ++q) out.push_back(BoxSurface_EdgeZ(I, J, K + q, nx, ny, nz));
  }
  // The fine surface faces tiling a box face, from the low node of its first
  // loop edge (its own low corner).
  void faceReplacement(const LatticePos& p, std::vector<int32_t>& out) const {
    // Gives as many faces as the product of the two ratios across the normal, for example 3 * 5 =
    // 15. No signs are applied here; the cell loop of the merge multiplies each entry by the sign
    // of the coarse face.
    out.clear();
    const int I = fi(p.i), J = fj(p.j), K = fk(p.k);
    if (p.axis == 0) {
      for (int q = 0; q < rz; ++q)
        for (int c = 0; c < ry; ++c) out.push_back(BoxSurface_FaceX(I, J + c, K + q, nx, ny, nz));
    } else if (p.axis == 1) {
      for (int q = 0; q < rz; ++q)
        for (int c = 0; c < rx; ++c) out.push_back(BoxSurface_FaceY(I + c, J, K + q, nx, ny, nz));
    } else {
      for (int q = 0; q < ry; ++q)
        for (int c = 0; c < rx; ++c) out.push_back(BoxSurface_FaceZ(I + c, J + q, K, nx, ny, nz));
    }
  }
  // Whether a box edge (both nodes on the box) lies in the box's surface;
  // one that does not runs through the inside of a box one coarse cell
  // thick.
  bool edgeOnSurface(const LatticePos& p) const {
    // An edge lies in the surface when a coordinate across its own direction is on a box plane.
    // The coordinate along the edge is left out, because an edge that merely ends on a plane would
    // pass otherwise.
    const int c[3] = {p.i, p.j, p.k};
    for (int a = 0; a < 3; ++a)
      if (a != p.axis && onBoxPlane(a, c[a])) return true;
    return false;
  }
  bool faceOnSurface(const LatticePos& p) const {
    const int c[3] = {p.i, p.j, p.k};
    return onBoxPlane(p.axis, c[p.axis]);
  }
};

// The values matter, not just their order: the merge adds up the classes of a face's four edges
// and reads the case from the total. Node classes use the same 1, 2, 3 for outside, on and
// strictly inside the box.
enum : uint8_t { kKept = 1, kBox = 2, kDropped = 3 };

}  // namespace

void Subgrid_MergeShellMesh(const double origin[3], const double spacing[3], const int cells[3], const int fineCells[3],
                            const int margins[6], const int ratios[3]) {
  Shell sh{};
  sh.Nx = cells[0];
  sh.Ny = cells[1];
  sh.Nz = cells[2];
  sh.nx = fineCells[0];
  sh.ny = fineCells[1];
  sh.nz = fineCells[2];
  sh.rx = ratios[0];
  sh.ry = ratios[1];
  sh.rz = ratios[2];
  // The range is in node positions, both ends on the box surface. With 10 cells and margins 2 and
  // 3 it is 2 to 7, which encloses the cells 2 to 6.
  for (int a = 0; a < 3; ++a) {
    sh.lo[a] = margins[2 * a];
    sh.hi[a] = cells[a] - margins[2 * a + 1];
  }
  const int Nx = sh.Nx, Ny = sh.Ny, Nz = sh.Nz, nx = sh.nx, ny = sh.ny, nz = sh.nz;

  // 1. Outer lattice.
  MeshPointTable coarseNodes;
  MeshPairTable coarseEdges;
  MeshRaggedTable coarseFaces, coarseCells;
  {
    // The origin passed in belongs to the inner box, while the lattice starts at the outer one, so
    // the low margins are stepped back. With origin 0, spacing 1 and a low margin of 2 the lattice
    // begins at -2.
    const double o[3] = {origin[0] - margins[0] * spacing[0], origin[1] - margins[2] * spacing[1],
                         origin[2] - margins[4] * spacing[2]};
    BoxLattice_BuildMesh(o, spacing, cells, coarseNodes, coarseEdges, coarseFaces, coarseCells);
  }
  // 2. Inner surface.  The fine coordinates are formed as I d / r, so that a
  // fine node at a coarse position has exactly the coarse coordinate.
  MeshPointTable surfNodes;
  MeshPairTable surfEdges;
  MeshRaggedTable surfFaces;
  {
    const double fine[3] = {spacing[0] / ratios[0], spacing[1] / ratios[1], spacing[2] / ratios[2]};
    BoxSurface_BuildMesh(origin, fine, fineCells, surfNodes, surfEdges, surfFaces);
    for (uint32_t n = 1; n <= surfNodes.count; ++n) {
      double* p = surfNodes.row(n);
      for (int a = 0; a < 3; ++a) {
        // Rounding recovers the whole fine index from a coordinate that may carry rounding error.
        // The coordinate is then formed again by multiplying before dividing: at spacing 1 and
        // ratio 3, index 6 gives 6 / 3 = 2 exactly, without going through a rounded third.
        const double I = double(Mesh_Round((p[a] - origin[a]) / fine[a]));
        p[a] = origin[a] + I * spacing[a] / ratios[a];
      }
    }
  }
  const uint32_t SN = surfNodes.count, SE = surfEdges.count, SF = surfFaces.count;

  // 3. Metal marks on the coarse edges.
  std::vector<uint8_t> metal(coarseEdges.count + 1u, 0);
  for (int a = 0; a < 3; ++a)
    for (const auto& r : Subgrid_CoarseMetalEdges.rows[a]) {
      const int i = r[0], j = r[1], k = r[2];
      if (i < 0 || j < 0 || k < 0 || i > Nx || j > Ny || k > Nz) continue;
      // There is one edge fewer than nodes along an edge's own axis, so a row starting at the last
      // node would name an edge leaving the lattice. Its number would belong to some other edge,
      // which would then be marked as metal by mistake.
      if ((a == 0 && i >= Nx) || (a == 1 && j >= Ny) || (a == 2 && k >= Nz)) continue;
      const int e = a == 0 ? BoxLattice_EdgeX(i, j, k, Nx, Ny, Nz)
                           : (a == 1 ? BoxLattice_EdgeY(i, j, k, Nx, Ny, Nz) : BoxLattice_EdgeZ(i, j, k, Nx, Ny, Nz));
      metal[std::size_t(e)] = 1;
    }

  // 4. Node classes and new node numbers.
  std::vector<uint8_t> nodeClass(coarseNodes.count + 1u, 1);
  // Nodes strictly inside the box keep 0 here. That value does not reach the edge table, because
  // an edge with such a node has a class sum of at least 4 and is not kept.
  std::vector<int32_t> newNode(coarseNodes.count + 1u, 0);
  uint32_t outside = 0;
  for (int k = 0; k <= Nz; ++k)
    for (int j = 0; j <= Ny; ++j)
      for (int i = 0; i <= Nx; ++i) {
        const int n = BoxLattice_Node(i, j, k, Nx, Ny, Nz);
        const bool onOrIn =
            i >= sh.lo[0] && i <= sh.hi[0] && j >= sh.lo[1] && j <= sh.hi[1] && k >= sh.lo[2] && k <= sh.hi[2];
        const bool strictly =
            i > sh.lo[0] && i < sh.hi[0] && j > sh.lo[1] && j < sh.hi[1] && k > sh.lo[2] && k < sh.hi[2];
        // The strict test has to come first, since a node strictly inside also satisfies the wider
        // one. A box node takes the number of the fine surface node at its position, and so gets
        // no second row; an outside node is numbered after the SN surface nodes in loop order.
        if (strictly) {
          nodeClass[std::size_t(n)] = 3;
        } else if (onOrIn) {
          nodeClass[std::size_t(n)] = 2;
          newNode[std::size_t(n)] = BoxSurface_Node(sh.fi(i), sh.fj(j), sh.fk(k), nx, ny, nz);
        } else {
          newNode[std::size_t(n)] = int32_t(SN + ++outside);
        }
      }
  SubgridMesh_Nodes.resize(SN + outside, 3);
  for (uint32_t n = 1; n <= SN; ++n) SubgridMesh_Nodes.setRow(n, surfNodes.row(n));
  for (uint32_t n = 1; n <= coarseNodes.count; ++n)
    if (nodeClass[n] == 1) SubgridMesh_Nodes.setRow(uint32_t(newNode[n]), coarseNodes.row(n));

  // 5. Edge classes: kept, box (replaced by fine surface edges) or dropped.
  std::vector<uint8_t> edgeClass(coarseEdges.count + 1u, kDropped);
  std::vector<int32_t> newEdge(coarseEdges.count + 1u, 0);
  uint32_t kept = 0;
  for (uint32_t e = 1; e <= coarseEdges.count; ++e) {
    // The sums separate the cases: 1 + 1 and 1 + 2 are edges outside the box, the second ending on
    // its surface; 2 + 2 has both ends on the surface; 2 + 3 and 3 + 3 run inside and stay
    // dropped. The sum 4 still needs the surface test, as both ends alone do not show where the
    // edge runs.
    const int sum = nodeClass[std::size_t(coarseEdges.value(e, 1))] + nodeClass[std::size_t(coarseEdges.value(e, 2))];
    if (sum <= 3) {
      edgeClass[e] = kKept;
      newEdge[e] = int32_t(SE + ++kept);
    } else if (sum == 4 && sh.edgeOnSurface(decodeEdge(int(e), Nx, Ny, Nz))) {
      edgeClass[e] = kBox;
    }
  }
  SubgridMesh_Edges.resize(SE + kept);
  for (uint32_t e = 1; e <= SE; ++e) SubgridMesh_Edges.setRow(e, surfEdges.value(e, 1), surfEdges.value(e, 2));
  for (uint32_t e = 1; e <= coarseEdges.count; ++e)
    if (edgeClass[e] == kKept)
      SubgridMesh_Edges.setRow(uint32_t(newEdge[e]), newNode[std::size_t(coarseEdges.value(e, 1))],
                               newNode[std::size_t(coarseEdges.value(e, 2))]);

  // 6. Held edges.
  std::vector<int32_t> replacement;
  {
    std::vector<int32_t> held;
    for (uint32_t e = 1; e <= coarseEdges.count; ++e) {
      // A marked box edge passes its mark to the whole chain replacing it, three held edges at
      // ratio 3, while a marked edge inside the box adds nothing. Marks are kept per edge, so a
      // repeated metal row does not list an edge twice.
      if (!metal[e]) continue;
      if (edgeClass[e] == kKept) {
        held.push_back(newEdge[e]);
      } else if (edgeClass[e] == kBox) {
        sh.edgeReplacement(decodeEdge(int(e), Nx, Ny, Nz), replacement);
        held.insert(held.end(), replacement.begin(), replacement.end());
      }
    }
    SubgridMesh_FixedEdges.resize(uint32_t(held.size()));
    for (std::size_t r = 0; r < held.size(); ++r) SubgridMesh_FixedEdges.setRow(uint32_t(r + 1), held[r], 0, nullptr);
  }

  // 7. Face classes: kept (all edges kept, or one box edge), box (four box
  // edges, in the box's surface) or dropped.
  std::vector<uint8_t> faceClass(coarseFaces.count + 1u, kDropped);
  std::vector<int32_t> newFace(coarseFaces.count + 1u, 0);
  uint32_t keptFaces = 0;
  for (uint32_t f = 1; f <= coarseFaces.count; ++f) {
    // Four kept edges give 4, and three kept with one box edge give 5; both faces lie outside the
    // box, the second touching it along one side. Four box edges give 8. A face outside a convex
    // box cannot share two of its sides with it, so no case is needed for 6.
    int sum = 0;
    for (uint32_t p = 1; p <= 4; ++p) {
      const int32_t s = coarseFaces.value(f, p);
      sum += edgeClass[std::size_t(s < 0 ? -s : s)];
    }
    if (sum == 4 || sum == 5) {
      faceClass[f] = kKept;
      newFace[f] = int32_t(SF + ++keptFaces);
    } else if (sum == 8 && sh.faceOnSurface(decodeFace(int(f), Nx, Ny, Nz))) {
      faceClass[f] = kBox;
    }
  }

  // 8. Face loops.
  SubgridMesh_FaceEdges.resize(SF + keptFaces);
  for (uint32_t f = 1; f <= SF; ++f) SubgridMesh_FaceEdges.setRow(f, surfFaces.length(f), surfFaces.row(f));
  std::vector<int32_t> row;
  for (uint32_t f = 1; f <= coarseFaces.count; ++f) {
    if (faceClass[f] != kKept) continue;
    row.clear();
    for (uint32_t p = 1; p <= 4; ++p) {
      // The sign comes from the position in the loop: the first two edges run forward and the last
      // two backward. The stored sign is stripped from the number below, so the order of edges in
      // the lattice's face rows is a precondition.
      const int32_t s = p <= 2 ? 1 : -1;
      const int32_t v = coarseFaces.value(f, p);
      const uint32_t e = uint32_t(v < 0 ? -v : v);
      if (edgeClass[e] == kKept) {
        row.push_back(s * newEdge[e]);
      } else {
        sh.edgeReplacement(decodeEdge(int(e), Nx, Ny, Nz), replacement);
        // A side walked backward needs both its order and its signs reversed. The chain 7, 8, 9
        // becomes -9, -8, -7, so that each edge still starts where the previous one ended. The
        // face node lists built later depend on this.
        if (s > 0)
          for (std::size_t q = 0; q < replacement.size(); ++q) row.push_back(replacement[q]);
        else
          for (std::size_t q = replacement.size(); q-- > 0;) row.push_back(-replacement[q]);
      }
    }
    SubgridMesh_FaceEdges.setRow(uint32_t(newFace[f]), uint32_t(row.size()), row.data());
  }

  // 9. Cells of the shell.
  uint32_t shellCells = 0;
  std::vector<int32_t> keptCell(coarseCells.count + 1u, 0);
  for (int k = 0; k < Nz; ++k)
    for (int j = 0; j < Ny; ++j)
      for (int i = 0; i < Nx; ++i) {
        // Cells use half-open ranges where nodes used closed ones: the cell numbered hi starts at
        // the high plane and is already outside. The numbers are handed out in this loop's order.
        const bool inside =
            i >= sh.lo[0] && i < sh.hi[0] && j >= sh.lo[1] && j < sh.hi[1] && k >= sh.lo[2] && k < sh.hi[2];
        if (!inside) keptCell[std::size_t(BoxLattice_Cell(i, j, k, Nx, Ny, Nz))] = int32_t(++shellCells);
      }
  SubgridMesh_CellFaces.resize(shellCells);
  for (uint32_t c = 1; c <= coarseCells.count; ++c) {
    if (keptCell[c] == 0) continue;
    row.clear();
    for (uint32_t p = 1; p <= 6; ++p) {
      const int32_t s = p <= 3 ? 1 : -1;
      const int32_t v = coarseCells.value(c, p);
      const uint32_t f = uint32_t(v < 0 ? -v : v);
      if (faceClass[f] == kKept) {
        row.push_back(s * newFace[f]);
      } else if (faceClass[f] == kBox) {
        // One coarse face becomes several entries with the same sign. At ratio 3 a shell cell
        // beside the box has its five other faces and 3 * 3 = 9 fine ones, 14 in all, so later
        // loops must ask for the row length.
        sh.faceReplacement(decodeFace(int(f), Nx, Ny, Nz), replacement);
        for (int32_t r : replacement) row.push_back(s * r);
      }
    }
    SubgridMesh_CellFaces.setRow(uint32_t(keptCell[c]), uint32_t(row.size()), row.data());
  }
  // 10. The work tables go with this scope.
}

void Subgrid_BuildShellMesh(const double origin[3], const double spacing[3], const int cells[3], const int fineCells[3],
                            const int margins[6], const int ratios[3]) {
  // The order below follows the data: face nodes come from the merged face loops and edges, and
  // the cell lists then read both the face nodes and the face loops.
  Subgrid_MergeShellMesh(origin, spacing, cells, fineCells, margins, ratios);

  const uint32_t F = SubgridMesh_FaceEdges.count;
  SubgridMesh_FaceNodes.resize(F);
  std::vector<int32_t> row;
  for (uint32_t f = 1; f <= F; ++f) {
    row.clear();
    for (uint32_t p = 1; p <= SubgridMesh_FaceEdges.length(f); ++p) {
      // One node is taken per loop edge, its second node when the edge is walked backward. Because
      // the loop is closed head to tail, this lists each corner once and keeps the row as long as
      // the edge row.
      const int32_t e = SubgridMesh_FaceEdges.value(f, p);
      row.push_back(e > 0 ? SubgridMesh_Edges.value(uint32_t(e), 1) : SubgridMesh_Edges.value(uint32_t(-e), 2));
    }
    SubgridMesh_FaceNodes.setRow(f, uint32_t(row.size()), row.data());
  }

  const uint32_t C = SubgridMesh_CellFaces.count;
  SubgridMesh_CellNodes.resize(C);
  SubgridMesh_CellEdges.resize(C);
  auto sortedOnce = [&row]() {
    // The compaction below starts from one value already kept, so an empty row would be resized to
    // one invented entry without this return.
    if (row.empty()) return;
    Subgrid_SortInts(row.data(), 0, long(row.size()) - 1);
    // Once sorted, equal values are neighbours and comparing with the last kept one is enough: 5,
    // 3, 5, 8 sorts to 3, 5, 5, 8 and ends as 3, 5, 8. A plain cell collects 24 node entries from
    // its six faces and keeps 8.
    std::size_t w = 1;
    for (std::size_t r = 1; r < row.size(); ++r)
      if (row[r] != row[w - 1]) row[w++] = row[r];
    row.resize(w);
  };
  for (uint32_t c = 1; c <= C; ++c) {
    row.clear();
    for (uint32_t p = 1; p <= SubgridMesh_CellFaces.length(c); ++p) {
      const int32_t v = SubgridMesh_CellFaces.value(c, p);
      const uint32_t f = uint32_t(v < 0 ? -v : v);
      for (uint32_t q = 1; q <= SubgridMesh_FaceNodes.length(f); ++q) row.push_back(SubgridMesh_FaceNodes.value(f, q));
    }
    sortedOnce();
    SubgridMesh_CellNodes.setRow(c, uint32_t(row.size()), row.data());
    row.clear();
    for (uint32_t p = 1; p <= SubgridMesh_CellFaces.length(c); ++p) {
      const int32_t v = SubgridMesh_CellFaces.value(c, p);
      const uint32_t f = uint32_t(v < 0 ? -v : v);
      for (uint32_t q = 1; q <= SubgridMesh_FaceEdges.length(f); ++q) {
        const int32_t e = SubgridMesh_FaceEdges.value(f, q);
        row.push_back(e < 0 ? -e : e);
      }
    }
    sortedOnce();
    SubgridMesh_CellEdges.setRow(c, uint32_t(row.size()), row.data());
  }
}

bool Subgrid_BuildEdgeFaces(uint32_t edgeCount, const MeshRaggedTable& faceEdges, const MeshPairTable& dualEdges,
                            MeshRaggedTable& edgeFaces) {
  // 1. Collect, per edge, the signed faces in the order of the faces and of
  // their loops.
  DenseVector<int> fill(edgeCount, 0);
  // The first pass counts the entries per edge, which fixes where each list starts before anything
  // is written. It also range-checks the edge numbers through at(), so it must stay ahead of the
  // second pass, which indexes directly.
  for (uint32_t f = 1; f <= faceEdges.count; ++f)
    for (uint32_t p = 1; p <= faceEdges.length(f); ++p) {
      const int32_t e = faceEdges.value(f, p);
      ++fill.at(uint32_t(e < 0 ? -e : e));
    }
  // Running totals: counts 2, 3, 1 give starts 0, 2, 5, 6, so edge 2 owns the positions 2 to 4.
  // The extra last entry is the total and closes the final list.
  std::vector<uint32_t> start(std::size_t(edgeCount) + 1u, 0u);
  for (uint32_t e = 1; e <= edgeCount; ++e) start[e] = start[e - 1] + uint32_t(fill.at(e));
  std::vector<int32_t> list(start[edgeCount]);
  // A working copy of the starts that moves on as entries are placed. The starts themselves must
  // stay unchanged, since the ring ordering below takes each list's bounds from them.
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (uint32_t f = 1; f <= faceEdges.count; ++f)
    for (uint32_t p = 1; p <= faceEdges.length(f); ++p) {
      const int32_t e = faceEdges.value(f, p);
      const uint32_t a = uint32_t(e < 0 ? -e : e);
      list[next[a - 1]++] = e < 0 ? -int32_t(f) : int32_t(f);
    }

  auto entryCell = [&dualEdges](int32_t t) {
    return t > 0 ? dualEdges.value(uint32_t(t), 1) : dualEdges.value(uint32_t(-t), 2);
  };
  auto exitCell = [&dualEdges](int32_t t) {
    return t > 0 ? dualEdges.value(uint32_t(t), 2) : dualEdges.value(uint32_t(-t), 1);
  };

  // 2. Order each list into a ring.
  bool whole = true;
  edgeFaces.resize(edgeCount);
  for (uint32_t e = 1; e <= edgeCount; ++e) {
    int32_t* L = list.data() + start[e - 1];
    const uint32_t n = start[e] - start[e - 1];
    // An edge on the mesh boundary has an open fan of faces, and a chain begun in its middle would
    // run out with faces still unplaced. Around an interior edge no face lacks an entry cell, and
    // the first collected face serves as the start.
    for (uint32_t q = 0; q < n; ++q)
      if (entryCell(L[q]) == 0) {
        Mesh_SwapInts(L, 0, q);
        break;
      }
    // Grows the chain by swapping the matching face into the next place. Take 4 (cell 2 to 3), 7
    // (none to 1) and -9 (1 to 2): 7 was moved to the front, its exit 1 finds -9, and exit 2 finds
    // 4. The bound is written p + 1 < n because n is unsigned and n - 1 would wrap for an edge
    // without faces.
    for (uint32_t p = 0; p + 1 < n; ++p) {
      const int32_t x = exitCell(L[p]);
      uint32_t q = p + 1;
      while (q < n && entryCell(L[q]) != x) ++q;
      // Ends this edge's chain but not the loop over edges, so further broken edges are reported
      // too. The row is still stored, and the caller has to look at the result.
      if (q == n) {
        std::printf("Broken sub-grid mesh: no face continues the ring of faces around edge %u after face %d.\n", e,
                    L[p]);
        std::fflush(stdout);
        whole = false;
        break;
      }
      Mesh_SwapInts(L, p + 1, q);
    }
    edgeFaces.setRow(e, n, L);
  }
  return whole;
}

// A quicksort with the middle value as pivot, which splits an already sorted list evenly. The left
// part is sorted by recursion and the right part by the loop. An empty or one-value range ends at
// once, so the call with last = m - 1 needs no check.
void Subgrid_SortInts(int32_t* values, long first, long last) {
  while (first < last) {
    Mesh_SwapInts(values, std::size_t(first), std::size_t((first + last) / 2));
    long m = first;
    for (long i = first + 1; i <= last; ++i)
      if (values[i] < values[first]) {
        ++m;
        Mesh_SwapInts(values, std::size_t(m), std::size_t(i));
      }
    // At this point the values up to m, the pivot's own place aside, are smaller than the pivot.
    // The swap puts the pivot at its final position m, which both remaining ranges leave out.
    // Equal values go to the right part.
    Mesh_SwapInts(values, std::size_t(first), std::size_t(m));
    Subgrid_SortInts(values, first, m - 1);
    first = m + 1;
  }
}

std::size_t Subgrid_ShellMeshBytes() {
  return SubgridMesh_Nodes.bytes() + SubgridMesh_Edges.bytes() + SubgridMesh_FaceEdges.bytes() +
         SubgridMesh_FaceNodes.bytes() + SubgridMesh_CellFaces.bytes() + SubgridMesh_CellNodes.bytes() +
         SubgridMesh_CellEdges.bytes() + SubgridMesh_FixedEdges.bytes() + SubgridMesh_EdgeFaces.bytes();
}
