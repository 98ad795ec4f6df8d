/*
 * Numbers the field unknowns of one sub-grid and assembles its curl and material matrices on those
 * numbers. Subgrid_BuildOperators checks the record, then has Subgrid_NumberUnknowns classify the
 * nodes, from them the edges and from those the faces, and turn the classes into block sizes and
 * numbers. The fine lattice enters the matrices through fineEMap and fineHMap, the shell
 * afterwards by mesh number. A mesh edge of the inner box carries the number of its lattice edge,
 * which joins the two parts. The shell mesh and its grid-unit face centres must be in place before
 * either function runs.
 */
#include "Subgrid_Operators.h"

#include <cmath>
#include <cstdio>

#include "Box_Lattice.h"
#include "Subgrid_Constants.h"
#include "Subgrid_EdgeMaterial.h"
#include "Subgrid_ElementMatrices.h"
#include "Subgrid_FaceReluctivity.h"
#include "Subgrid_MeshDual.h"
#include "Subgrid_Records.h"
#include "Subgrid_ShellMesh.h"

DenseMatrix<int> Subgrid_ShellEdgesX, Subgrid_ShellEdgesY, Subgrid_ShellEdgesZ;
DenseMatrix<int> Subgrid_BoundaryFacesX, Subgrid_BoundaryFacesY, Subgrid_BoundaryFacesZ;
DenseMatrix<int> Subgrid_ShellFacesX, Subgrid_ShellFacesY, Subgrid_ShellFacesZ;
SparseBuilder<float> Subgrid_CurlMatrix;
SparseBuilder<float> Subgrid_PermittivityMatrix;
SparseBuilder<float> Subgrid_ConductivityMatrix;
SparseBuilder<float> Subgrid_ReluctivityMatrix;
DenseVector<int> Subgrid_EBlockSizes;
DenseVector<int> Subgrid_HBlockSizes;

namespace {

// Maps +-1, +-2, +-3 to the array index 0, 1, 2, so -2 gives 1. A direction of 0 would give -1,
// which is no valid index; the direction code below does not produce it.
int axisOf(int direction) { return (direction < 0 ? -direction : direction) - 1; }

bool tableShape(const Subgrid_FloatTable3D& t, int d1, int d2, int d3, const char* name) {
  // The extents must match exactly and the data must fill them, whereas widthCount accepts an
  // array that is longer than needed.
  if (t.n1 == d1 && t.n2 == d2 && t.n3 == d3 && t.data.size() == std::size_t(d1) * d2 * d3) return true;
  std::printf("Sub-grid operators: the table %s has %d x %d x %d entries where %d x %d x %d are needed.\n", name, t.n1,
              t.n2, t.n3, d1, d2, d3);
  std::fflush(stdout);
  return false;
}

bool widthCount(const std::vector<float>& w, int n, const char* name) {
  if (w.size() >= std::size_t(n)) return true;
  std::printf("Sub-grid operators: the array %s has %zu entries where %d are needed.\n", name, w.size(), n);
  std::fflush(stdout);
  return false;
}

// The record's coarse and fine tables and widths match its counts.
bool tablesMatch(const Subgrid_Record& r) {
  // The fine tables hold two entries more per axis than there are fine cells, the coarse ones one
  // more than there are coarse cells. The chain of && stops at the first mismatch, so one message
  // is printed per call.
  const int a = r.fineCellsX + 2, b = r.fineCellsY + 2, c = r.fineCellsZ + 2;
  const int A = r.cellsX + 1, B = r.cellsY + 1, C = r.cellsZ + 1;
  return widthCount(r.fineWidthX, r.fineCellsX, "fineWidthX") && widthCount(r.fineWidthY, r.fineCellsY, "fineWidthY") &&
         widthCount(r.fineWidthZ, r.fineCellsZ, "fineWidthZ") && widthCount(r.cellWidthX, A, "cellWidthX") &&
         widthCount(r.cellWidthY, B, "cellWidthY") && widthCount(r.cellWidthZ, C, "cellWidthZ") &&
         tableShape(r.fineEpsX, a, b, c, "fineEpsX") && tableShape(r.fineEpsY, a, b, c, "fineEpsY") &&
         tableShape(r.fineEpsZ, a, b, c, "fineEpsZ") && tableShape(r.fineMuX, a, b, c, "fineMuX") &&
         tableShape(r.fineMuY, a, b, c, "fineMuY") && tableShape(r.fineMuZ, a, b, c, "fineMuZ") &&
         tableShape(r.fineSigmaX, a, b, c, "fineSigmaX") && tableShape(r.fineSigmaY, a, b, c, "fineSigmaY") &&
         tableShape(r.fineSigmaZ, a, b, c, "fineSigmaZ") && tableShape(r.epsX, A, B, C, "epsX") &&
         tableShape(r.epsY, A, B, C, "epsY") && tableShape(r.epsZ, A, B, C, "epsZ") &&
         tableShape(r.sigmaX, A, B, C, "sigmaX") && tableShape(r.sigmaY, A, B, C, "sigmaY") &&
         tableShape(r.sigmaZ, A, B, C, "sigmaZ") && tableShape(r.muX, A, B, C, "muX") &&
         tableShape(r.muY, A, B, C, "muY") && tableShape(r.muZ, A, B, C, "muZ");
}

// Returns false in every case, so that a caller can report and leave in one statement.
bool brokenMesh(const char* what, uint32_t n) {
  std::printf("Sub-grid operators: %s %u of the mesh lies outside the fine lattice of the refined box.\n", what, n);
  std::fflush(stdout);
  return false;
}

}  // namespace

bool Subgrid_NumberUnknowns(const Subgrid_Record& r, Subgrid_Numbering& u) {
  const int rx = r.ratioX, ry = r.ratioY, rz = r.ratioZ;
  const int mxlo = r.marginXLo, mxhi = r.marginXHi, mylo = r.marginYLo, myhi = r.marginYHi, mzlo = r.marginZLo,
            mzhi = r.marginZHi;
  // The inner box in coarse cells: 8 cells with margins 2 and 2 leave 4. Node coordinates start at
  // its low corner, so the outer box reaches from -margin to N + margin.
  const int Nx = r.cellsX - mxlo - mxhi, Ny = r.cellsY - mylo - myhi, Nz = r.cellsZ - mzlo - mzhi;
  const int nx = r.fineCellsX, ny = r.fineCellsY, nz = r.fineCellsZ;
  const uint32_t NN = SubgridMesh_Nodes.count, NE = SubgridMesh_Edges.count, NF = SubgridMesh_FaceEdges.count;
  if (NN == 0 || NE == 0 || NF == 0 || SubgridMesh_FaceCentresGrid.count != NF || SubgridMesh_FaceNodes.count != NF) {
    std::printf("Sub-grid operators: the shell mesh of the sub-grid has not been built.\n");
    std::fflush(stdout);
    return false;
  }

  // 1. Counts.
  const int Ex = BoxLattice_EdgeCountX(nx, ny, nz), Ey = BoxLattice_EdgeCountY(nx, ny, nz),
            Ez = BoxLattice_EdgeCountZ(nx, ny, nz);
  const int Hx = BoxLattice_FaceCountX(nx, ny, nz), Hy = BoxLattice_FaceCountY(nx, ny, nz),
            Hz = BoxLattice_FaceCountZ(nx, ny, nz);
  const int fineE = Ex + Ey + Ez, fineH = Hx + Hy + Hz;

  // 2. Node classes.
  u.nodeClass.assign(NN + 1u, 0);
  for (uint32_t n = 1; n <= NN; ++n) {
    const double x = SubgridMesh_Nodes.value(n, 1), y = SubgridMesh_Nodes.value(n, 2),
                 z = SubgridMesh_Nodes.value(n, 3);
    // Half a coarse cell of slack keeps rounding in the coordinates from changing a class. With 4
    // inner cells and margins of 2, x from -0.5 to 4.5 passes as inner on this axis, below -1.5 or
    // above 5.5 is outer, and -1 or 5 is shell. The inner test needs all three axes, the outer one
    // a single axis.
    if (-0.5 < x && x < Nx + 0.5 && -0.5 < y && y < Ny + 0.5 && -0.5 < z && z < Nz + 0.5)
      u.nodeClass[n] = 2;
    else if (x < -mxlo + 0.5 || x > Nx + mxhi - 0.5 || y < -mylo + 0.5 || y > Ny + myhi - 0.5 || z < -mzlo + 0.5 ||
             z > Nz + mzhi - 0.5)
      u.nodeClass[n] = 0;
    else
      u.nodeClass[n] = 1;
  }

  // 3. Edge classes and directions.
  int EB[7] = {0, 0, 0, 0, Ex, Ey, Ez};
  u.edgeClass.assign(NE + 1u, 0);
  u.edgeDirection.assign(NE + 1u, 0);
  u.nE = fineE;
  for (uint32_t e = 1; e <= NE; ++e) {
    const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1)), b = uint32_t(SubgridMesh_Edges.value(e, 2));
    const int c1 = u.nodeClass[a <= NN ? a : 0], c2 = u.nodeClass[b <= NN ? b : 0];
    int cls;
    // The sum of the node classes settles most cases: 0 is an edge on the outer boundary, 1 a
    // boundary edge, 3 a shell edge ending on the inner box and 4 a fine edge. A sum of 2 is
    // ambiguous: 1 + 1 is a shell edge, 0 + 2 runs from the outer boundary straight to the inner
    // box and counts as boundary.
    switch (c1 + c2) {
      case 0:
        cls = 0;
        break;
      case 1:
        cls = 1;
        break;
      case 2:
        cls = (c1 == 1 && c2 == 1) ? 2 : 1;
        break;
      case 3:
        cls = 2;
        break;
      default:
        cls = 3;
        break;
    }
    u.edgeClass[e] = cls;
    const double x1 = SubgridMesh_Nodes.value(a, 1), y1 = SubgridMesh_Nodes.value(a, 2),
                 z1 = SubgridMesh_Nodes.value(a, 3);
    const double x2 = SubgridMesh_Nodes.value(b, 1), y2 = SubgridMesh_Nodes.value(b, 2),
                 z2 = SubgridMesh_Nodes.value(b, 3);
    int dir;
    if (x1 != x2)
      dir = x1 < x2 ? 1 : -1;
    else if (y1 != y2)
      dir = y1 < y2 ? 2 : -2;
    else
      dir = z1 < z2 ? 3 : -3;
    u.edgeDirection[e] = dir;
    // Fine edges are left out because nE started from the whole lattice, which already holds them.
    // Classes 0 and 1 share the single boundary block EB[0].
    if (cls <= 2) ++u.nE;
    if (cls <= 1) ++EB[0];
    if (cls == 2) ++EB[1 + axisOf(dir)];
  }

  // 4. E block starts.
  int boundary = 0;
  // Each counter holds the last number before its block and is raised before use. With 10 boundary
  // edges, shell counts 4, 5, 6 and fine counts 20, 21, 22, shell x takes 11 to 14, fine x 15 to
  // 34, shell y 35 to 39, fine y 40 to 60, shell z 61 to 66 and fine z 67 to 88.
  int shellCounter[3] = {EB[0], EB[0] + EB[1] + EB[4], EB[0] + EB[1] + EB[4] + EB[2] + EB[5]};
  const int fineBase[3] = {EB[0] + EB[1], EB[0] + EB[1] + EB[4] + EB[2], EB[0] + EB[1] + EB[4] + EB[2] + EB[5] + EB[3]};
  DenseMatrix<int>* shellEdges[3] = {&Subgrid_ShellEdgesX, &Subgrid_ShellEdgesY, &Subgrid_ShellEdgesZ};
  for (int a = 0; a < 3; ++a) shellEdges[a]->resize(uint32_t(EB[1 + a]), 4, 0);
  uint32_t shellRow[3] = {0, 0, 0};

  // 5. E numbers.
  u.eNumber.assign(NE + 1u, 0);
  for (uint32_t e = 1; e <= NE; ++e) {
    const int cls = u.edgeClass[e], dir = u.edgeDirection[e], ax = axisOf(dir);
    const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1)), b = uint32_t(SubgridMesh_Edges.value(e, 2));
    const double x1 = SubgridMesh_Nodes.value(a, 1), y1 = SubgridMesh_Nodes.value(a, 2),
                 z1 = SubgridMesh_Nodes.value(a, 3);
    const double x2 = SubgridMesh_Nodes.value(b, 1), y2 = SubgridMesh_Nodes.value(b, 2),
                 z2 = SubgridMesh_Nodes.value(b, 3);
    if (cls <= 1) {
      u.eNumber[e] = ++boundary;
    } else if (cls == 2) {
      const int number = ++shellCounter[ax];
      u.eNumber[e] = number;
      const uint32_t row = ++shellRow[ax];
      DenseMatrix<int>& t = *shellEdges[ax];
      // Along its own axis the edge is placed by its lower end, whichever way it runs; across it
      // both ends agree. An x edge from -1 to -2 with a low margin of 2 gets i = 0.
      t.at(row, 1) = Mesh_Round(ax == 0 ? Mesh_Min(x1, x2) : x1) + mxlo;
      t.at(row, 2) = Mesh_Round(ax == 1 ? Mesh_Min(y1, y2) : y1) + mylo;
      t.at(row, 3) = Mesh_Round(ax == 2 ? Mesh_Min(z1, z2) : z1) + mzlo;
      // Stored relative to the end of the boundary block, so the first shell x edge holds 1.
      t.at(row, 4) = number - EB[0];
    } else {
      // A fine edge is found in the lattice by its low node, which is the second one when the edge
      // runs against its axis.
      const bool lowIsSecond = dir < 0;
      const double x = lowIsSecond ? x2 : x1, y = lowIsSecond ? y2 : y1, z = lowIsSecond ? z2 : z1;
      const int i = Mesh_Round(x * rx), j = Mesh_Round(y * ry), k = Mesh_Round(z * rz);
      // An x edge has nx places along x but ny + 1 and nz + 1 lines across, hence the limit of one
      // less on its own axis only. An index outside would give a number belonging to another edge
      // or block.
      const int lim[3] = {ax == 0 ? nx - 1 : nx, ax == 1 ? ny - 1 : ny, ax == 2 ? nz - 1 : nz};
      if (i < 0 || j < 0 || k < 0 || i > lim[0] || j > lim[1] || k > lim[2]) return brokenMesh("edge", e);
      // The own axis runs fastest and the other two follow in cyclic order. For nx = 4 and ny = 3
      // the x edge (1, 2, 0) is number 1 + 1 + 4 * 2 = 10 of its block.
      if (ax == 0)
        u.eNumber[e] = fineBase[0] + i + 1 + nx * (j + (ny + 1) * k);
      else if (ax == 1)
        u.eNumber[e] = fineBase[1] + j + 1 + ny * (k + (nz + 1) * i);
      else
        u.eNumber[e] = fineBase[2] + k + 1 + nz * (i + (nx + 1) * j);
    }
  }

  // 6. Fine E map.
  u.fineEMap.resize(uint32_t(fineE), 0, 1);
  // The lattice index runs through all x edges, then y, then z without a gap, while the system
  // numbers have shell blocks in between; the map bridges the two.
  for (int t = 1; t <= Ex; ++t) u.fineEMap.at(uint32_t(t)) = fineBase[0] + t;
  for (int t = 1; t <= Ey; ++t) u.fineEMap.at(uint32_t(Ex + t)) = fineBase[1] + t;
  for (int t = 1; t <= Ez; ++t) u.fineEMap.at(uint32_t(Ex + Ey + t)) = fineBase[2] + t;

  // 7. Face classes and directions.
  int HB[10] = {0, 0, 0, 0, 0, 0, 0, Hx, Hy, Hz};
  u.faceClass.assign(NF + 1u, 0);
  u.faceDirection.assign(NF + 1u, 0);
  u.nH = fineH;
  for (uint32_t f = 1; f <= NF; ++f) {
    int D = 0, I = 0;
    const uint32_t L = SubgridMesh_FaceEdges.length(f);
    for (uint32_t p = 1; p <= L; ++p) {
      const int32_t s = SubgridMesh_FaceEdges.value(f, p);
      const uint32_t e = uint32_t(s < 0 ? -s : s);
      const int c = e <= NE ? u.edgeClass[e] : -1;
      if (c == 0) ++D;
      if (c == 3) ++I;
    }
    // Counts of outer edges (D) and fine edges (I) decide. A face lying in the outer boundary has
    // all its edges there; one that stands in a corner of the box, on two walls, has D = 2 and is
    // classed 0 as well. A face is fine only if every edge is, so a face touching the inner box
    // with some of its edges stays shell.
    const int cls = D >= 2 ? 0 : (D == 1 ? 1 : (uint32_t(I) == L ? 3 : 2));
    u.faceClass[f] = cls;
    const double* G = SubgridMesh_FaceCentresGrid.row(f);
    const double* P0 = SubgridMesh_Nodes.row(uint32_t(SubgridMesh_FaceNodes.value(f, 1)));
    const double* P1 = SubgridMesh_Nodes.row(uint32_t(SubgridMesh_FaceNodes.value(f, 2)));
    static const double zero[3] = {0, 0, 0};
    double A[3];
    // The triangle of the face centre and the first two nodes lies in the face, so its area vector
    // is normal to it. The largest component names the axis; the numbering below uses that axis
    // alone, and the sign is kept in faceDirection.
    Geom_TriangleAreaVector(A, G, P0 ? P0 : zero, P1 ? P1 : zero);
    const double ax = std::fabs(A[0]), ay = std::fabs(A[1]), az = std::fabs(A[2]);
    int dir;
    if (ax > Mesh_Max(ay, az))
      dir = A[0] > 0 ? 1 : -1;
    else if (ay > Mesh_Max(ax, az))
      dir = A[1] > 0 ? 2 : -2;
    else
      dir = A[2] > 0 ? 3 : -3;
    u.faceDirection[f] = dir;
    if (cls <= 2) ++u.nH;
    if (cls == 0) ++HB[0];
    if (cls == 1) ++HB[1 + axisOf(dir)];
    if (cls == 2) ++HB[4 + axisOf(dir)];
  }

  // 8. H block starts.
  int outer = 0;
  // The layout differs from E: the three boundary blocks follow each other, and only after S do
  // shell and fine blocks alternate. With S = 14, shell counts 3, 4, 5 and fine counts 10, 11, 12,
  // shell x takes 15 to 17, fine x 18 to 27 and shell y starts at 28.
  int boundaryCounter[3] = {HB[0], HB[0] + HB[1], HB[0] + HB[1] + HB[2]};
  const int S = HB[0] + HB[1] + HB[2] + HB[3];
  int shellFaceCounter[3] = {S, S + HB[4] + HB[7], S + HB[4] + HB[7] + HB[5] + HB[8]};
  const int fineFaceBase[3] = {S + HB[4], S + HB[4] + HB[7] + HB[5], S + HB[4] + HB[7] + HB[5] + HB[8] + HB[6]};
  DenseMatrix<int>* boundaryFaces[3] = {&Subgrid_BoundaryFacesX, &Subgrid_BoundaryFacesY, &Subgrid_BoundaryFacesZ};
  DenseMatrix<int>* shellFaces[3] = {&Subgrid_ShellFacesX, &Subgrid_ShellFacesY, &Subgrid_ShellFacesZ};
  for (int a = 0; a < 3; ++a) {
    boundaryFaces[a]->resize(uint32_t(HB[1 + a]), 3, 0);
    shellFaces[a]->resize(uint32_t(HB[4 + a]), 4, 0);
  }
  uint32_t boundaryRow[3] = {0, 0, 0}, shellFaceRow[3] = {0, 0, 0};

  // 9. H numbers.
  u.hNumber.assign(NF + 1u, 0);
  for (uint32_t f = 1; f <= NF; ++f) {
    const int cls = u.faceClass[f], ax = axisOf(u.faceDirection[f]);
    const double cx = SubgridMesh_FaceCentresGrid.value(f, 1), cy = SubgridMesh_FaceCentresGrid.value(f, 2),
                 cz = SubgridMesh_FaceCentresGrid.value(f, 3);
    // Along the normal the centre lies on a lattice plane and is rounded; across it the centre
    // lies inside a cell and is floored. A z face centred at (0.5, -0.5, 2) with low margins of 2
    // gives (2, 1, 4). The floor must come before the conversion to int, which would turn -0.5
    // into 0 and yield 2 for j.
    const int ci = (ax == 0 ? Mesh_Round(cx) : int(std::floor(cx))) + mxlo;
    const int cj = (ax == 1 ? Mesh_Round(cy) : int(std::floor(cy))) + mylo;
    const int ck = (ax == 2 ? Mesh_Round(cz) : int(std::floor(cz))) + mzlo;
    if (cls == 0) {
      u.hNumber[f] = ++outer;
    } else if (cls == 1) {
      u.hNumber[f] = ++boundaryCounter[ax];
      const uint32_t row = ++boundaryRow[ax];
      DenseMatrix<int>& t = *boundaryFaces[ax];
      t.at(row, 1) = ci;
      t.at(row, 2) = cj;
      t.at(row, 3) = ck;
    } else if (cls == 2) {
      const int number = ++shellFaceCounter[ax];
      u.hNumber[f] = number;
      const uint32_t row = ++shellFaceRow[ax];
      DenseMatrix<int>& t = *shellFaces[ax];
      t.at(row, 1) = ci;
      t.at(row, 2) = cj;
      t.at(row, 3) = ck;
      t.at(row, 4) = number - S;
    } else {
      // The same rule on the fine lattice: with ratio 3 a centre at 0.5 across the normal scales
      // to 1.5 and falls in fine cell 1.
      const int i = ax == 0 ? Mesh_Round(cx * rx) : int(std::floor(cx * rx));
      const int j = ax == 1 ? Mesh_Round(cy * ry) : int(std::floor(cy * ry));
      const int k = ax == 2 ? Mesh_Round(cz * rz) : int(std::floor(cz * rz));
      // The limits are the reverse of those for edges: an x face has nx + 1 planes along its
      // normal but only ny by nz cells within each plane.
      const int lim[3] = {ax == 0 ? nx : nx - 1, ax == 1 ? ny : ny - 1, ax == 2 ? nz : nz - 1};
      if (i < 0 || j < 0 || k < 0 || i > lim[0] || j > lim[1] || k > lim[2]) return brokenMesh("face", f);
      // The normal axis runs slowest here. For ny = 3 and nz = 2 the x face i = 1, j = 0, k = 1 is
      // number 0 + 1 + 3 * (1 + 2 * 1) = 10 of its block.
      if (ax == 0)
        u.hNumber[f] = fineFaceBase[0] + j + 1 + ny * (k + nz * i);
      else if (ax == 1)
        u.hNumber[f] = fineFaceBase[1] + k + 1 + nz * (i + nx * j);
      else
        u.hNumber[f] = fineFaceBase[2] + i + 1 + nx * (j + ny * k);
    }
  }

  // 10. Fine H map.
  u.fineHMap.resize(uint32_t(fineH), 0, 1);
  for (int t = 1; t <= Hx; ++t) u.fineHMap.at(uint32_t(t)) = fineFaceBase[0] + t;
  for (int t = 1; t <= Hy; ++t) u.fineHMap.at(uint32_t(Hx + t)) = fineFaceBase[1] + t;
  for (int t = 1; t <= Hz; ++t) u.fineHMap.at(uint32_t(Hx + Hy + t)) = fineFaceBase[2] + t;

  // The block sizes are copied last, so they are not written when a fine edge or face was rejected
  // above.
  for (int b = 0; b < 7; ++b) u.eBlocks[b] = EB[b];
  for (int b = 0; b < 10; ++b) u.hBlocks[b] = HB[b];
  return true;
}

bool Subgrid_BuildOperators(const Subgrid_Record& r) {
  const int cells[3] = {r.cellsX, r.cellsY, r.cellsZ};
  const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  const int margins[6] = {r.marginXLo, r.marginXHi, r.marginYLo, r.marginYHi, r.marginZLo, r.marginZHi};
  const int ratios[3] = {r.ratioX, r.ratioY, r.ratioZ};
  if (!Subgrid_CheckShellBox(cells, fine, margins, ratios) || !tablesMatch(r)) return false;
  Subgrid_Numbering u;
  // The matrix dimensions come from this numbering, and a refusal up to here returns before the
  // matrices and block sizes are changed.
  if (!Subgrid_NumberUnknowns(r, u)) return false;
  const uint32_t nE = uint32_t(u.nE), nH = uint32_t(u.nH);

  // 11. The matrices, emptied and sized.
  Subgrid_CurlMatrix.resize(nH, nE, 0);
  Subgrid_PermittivityMatrix.resize(nE, nE, 0);
  Subgrid_ReluctivityMatrix.resize(nH, nH, 0);
  Subgrid_ConductivityMatrix.resize(nE, nE, 0);

  // 12. The fine lattice.
  Subgrid_ElementMatrices(Subgrid_CurlMatrix, Subgrid_PermittivityMatrix, Subgrid_ReluctivityMatrix,
                          Subgrid_ConductivityMatrix, u.fineEMap, u.fineHMap, r);

  // 13. Held edges.
  const uint32_t NE = SubgridMesh_Edges.count, NF = SubgridMesh_FaceEdges.count;
  // One flag per mesh edge makes the tests below a plain lookup; tags outside 1 to NE are ignored.
  std::vector<uint8_t> fixed(NE + 1u, 0);
  for (uint32_t t = 1; t <= SubgridMesh_FixedEdges.count; ++t) {
    const int32_t e = SubgridMesh_FixedEdges.tag(t);
    if (e >= 1 && uint32_t(e) <= NE) fixed[std::size_t(e)] = 1;
  }

  // 14. Curl of the shell.
  for (uint32_t f = 1; f <= NF; ++f) {
    // Fine faces are skipped because their rows belong to the lattice entered in step 12. A shell
    // face may still have fine edges, and their eNumber puts the entry in the lattice's own
    // column, coupling shell H to fine E.
    if (u.faceClass[f] > 2) continue;
    for (uint32_t p = 1; p <= SubgridMesh_FaceEdges.length(f); ++p) {
      const int32_t s = SubgridMesh_FaceEdges.value(f, p);
      const uint32_t e = uint32_t(s < 0 ? -s : s);
      if (fixed[e]) continue;
      Subgrid_CurlMatrix.set(uint32_t(u.hNumber[f]), uint32_t(u.eNumber[e]), s > 0 ? 1.0f : -1.0f);
    }
  }

  // 15. Edge materials of the shell.
  DenseVector<int> edgeClasses(NE, 0), faceClasses(NF, 0);
  for (uint32_t e = 1; e <= NE; ++e) edgeClasses.at(e) = u.edgeClass[e];
  for (uint32_t f = 1; f <= NF; ++f) faceClasses.at(f) = u.faceClass[f];
  {
    SparseBuilder<double> epsPart, sigmaPart;
    Subgrid_CouplingOperatorA(epsPart, sigmaPart, r, edgeClasses, faceClasses);
    std::vector<uint32_t> rows, cols;
    std::vector<double> values;
    epsPart.toArrays(rows, cols, values);
    for (std::size_t t = 0; t < values.size(); ++t) {
      // The arrays hold indices from 0, the mesh numbers start at 1.
      const uint32_t a = rows[t] + 1u, b = cols[t] + 1u;
      if (a > NE || b > NE) continue;
      // Couplings to a held edge are dropped, but a diagonal entry of one is replaced by plain
      // eps0, so that its row does not become empty. Entries between free edges are added, not
      // set, since an edge on the inner box may already hold a share from the lattice.
      if (!fixed[a] && !fixed[b])
        Subgrid_PermittivityMatrix.add(uint32_t(u.eNumber[a]), uint32_t(u.eNumber[b]), float(Subgrid_Eps0 * values[t]));
      else if (a == b)
        Subgrid_PermittivityMatrix.add(uint32_t(u.eNumber[a]), uint32_t(u.eNumber[a]), float(Subgrid_Eps0));
    }
    sigmaPart.toArrays(rows, cols, values);
    for (std::size_t t = 0; t < values.size(); ++t) {
      const uint32_t a = rows[t] + 1u, b = cols[t] + 1u;
      // Conductivity has no such replacement: an entry that touches a held edge is left out, on
      // the diagonal too.
      if (a > NE || b > NE || fixed[a] || fixed[b]) continue;
      Subgrid_ConductivityMatrix.add(uint32_t(u.eNumber[a]), uint32_t(u.eNumber[b]), float(values[t]));
    }
  }

  // 16. Face reluctivity of the shell.
  {
    SparseBuilder<double> nuPart;
    Subgrid_CouplingOperatorB(nuPart, r, faceClasses);
    std::vector<uint32_t> rows, cols;
    std::vector<double> values;
    nuPart.toArrays(rows, cols, values);
    for (std::size_t t = 0; t < values.size(); ++t) {
      // Held edges play no part here, as rows and columns are faces; the division by mu0 gives the
      // entries the scale that the permittivity gets from eps0.
      const uint32_t a = rows[t] + 1u, b = cols[t] + 1u;
      if (a > NF || b > NF) continue;
      Subgrid_ReluctivityMatrix.add(uint32_t(u.hNumber[a]), uint32_t(u.hNumber[b]),
                                    float(values[t] / Subgrid_Mu0Operators));
    }
  }

  // 17. Block sizes.
  Subgrid_EBlockSizes.resize(7, 0, 1);
  // These are the sizes of the blocks, not their starts, listed by kind; the order of the blocks
  // in the unknowns alternates shell and fine.
  for (uint32_t b = 1; b <= 7; ++b) Subgrid_EBlockSizes.at(b) = u.eBlocks[b - 1];
  Subgrid_HBlockSizes.resize(10, 0, 1);
  for (uint32_t b = 1; b <= 10; ++b) Subgrid_HBlockSizes.at(b) = u.hBlocks[b - 1];
  return true;
}

std::size_t Subgrid_OperatorBytes() {
  std::size_t b = 0;
  const DenseMatrix<int>* tables[9] = {&Subgrid_ShellEdgesX,    &Subgrid_ShellEdgesY,    &Subgrid_ShellEdgesZ,
                                       &Subgrid_BoundaryFacesX, &Subgrid_BoundaryFacesY, &Subgrid_BoundaryFacesZ,
                                       &Subgrid_ShellFacesX,    &Subgrid_ShellFacesY,    &Subgrid_ShellFacesZ};
  for (const DenseMatrix<int>* t : tables) b += std::size_t(t->rows) * t->cols * sizeof(int);
  b += (Subgrid_EBlockSizes.size + Subgrid_HBlockSizes.size) * sizeof(int);
  // The first operand is widened to size_t so that the sum of the four counts is formed in that
  // type. The Subgrid_Numbering is local to the build and is not counted.
  const std::size_t entries = std::size_t(Subgrid_CurlMatrix.count()) + Subgrid_PermittivityMatrix.count() +
                              Subgrid_ConductivityMatrix.count() + Subgrid_ReluctivityMatrix.count();
  return b + entries * 48u;
}
