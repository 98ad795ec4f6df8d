/*
 * Builds the relative reluctivity operator cell by cell over the faces of the shell mesh. Each
 * cell first gets a permeability per axis from the coarse tables and a category that tells whether
 * it touches the refined box. Its half dual edges and face area vectors are then computed and
 * turned into either diagonal parts or a full local matrix. Both kinds accumulate in the same
 * builder, so a face between two cells collects a part from each.
 */
#include "Subgrid_FaceReluctivity.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Mesh_Tables.h"
#include "Subgrid_EdgeMaterial.h"
#include "Subgrid_MeshDual.h"
#include "Subgrid_Records.h"
#include "Subgrid_ShellMesh.h"
#include "numerics/Geom_Quad.h"

void Geom_TriangleAreaVector(double out[3], const double A[3], const double B[3], const double C[3]) {
  const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double v[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  out[0] = 0.5 * (u[1] * v[2] - u[2] * v[1]);
  out[1] = 0.5 * (u[2] * v[0] - u[0] * v[2]);
  out[2] = 0.5 * (u[0] * v[1] - u[1] * v[0]);
}

int Subgrid_FaceCellCategory(uint32_t cell, const DenseVector<int>& faceClasses) {
  const int side = Subgrid_InterfaceFaceSide(cell, faceClasses);
  // Sides 0 .. 5 map to categories 2 .. 7, and a negative side means the cell touches no interface
  // face. The operator's bucket array relies on this range.
  return side >= 0 ? 2 + side : 1;
}

void Subgrid_FaceCellGeometry(uint32_t cell, DenseMatrix<double>& O, DenseMatrix<double>& P) {
  const uint32_t nf = SubgridMesh_CellFaces.length(cell);
  O.resize(3, nf, 0.0);
  P.resize(3, nf, 0.0);
  for (uint32_t j = 1; j <= nf; ++j) {
    const int32_t sf = SubgridMesh_CellFaces.value(cell, j);
    const uint32_t f = uint32_t(sf < 0 ? -sf : sf);
    const bool first = uint32_t(SubgridMesh_DualEdges.value(f, 1)) == cell;
    for (uint32_t l = 1; l <= 3; ++l) {
      const double d = SubgridMesh_FaceCentres.value(f, l) - SubgridMesh_CellCentres.value(cell, l);
      // The sign turns both halves the same way: centre to face in the first cell, face to centre
      // in the second. Added up, they run from the first cell's centre to the second's.
      O.at(l, j) = first ? d : -d;
    }
    const double* G = SubgridMesh_FaceCentres.row(f);
    const uint32_t q = SubgridMesh_FaceNodes.length(f);
    if (G == nullptr || q == 0) continue;
    double area[3] = {0, 0, 0};
    // The face is fanned into triangles about its centre, the last one closing back to node 1, so
    // a face that is not flat still gets a proper vector area. A unit square gives four triangles
    // of 0.25, in total 1. The direction follows the node order and is therefore the same from
    // both cells.
    for (uint32_t i = 1; i <= q; ++i) {
      const double* A = SubgridMesh_NodePositions.row(uint32_t(SubgridMesh_FaceNodes.value(f, i)));
      const double* B = SubgridMesh_NodePositions.row(uint32_t(SubgridMesh_FaceNodes.value(f, i == q ? 1 : i + 1)));
      if (A == nullptr || B == nullptr) continue;
      double t[3];
      Geom_TriangleAreaVector(t, A, B, G);
      for (int a = 0; a < 3; ++a) area[a] += t[a];
    }
    for (uint32_t l = 1; l <= 3; ++l) P.at(l, j) = area[l - 1];
  }
}

void Subgrid_CouplingOperatorB(SparseBuilder<double>& reluctivity, const Subgrid_Record& r,
                               DenseVector<int> faceClasses) {
  const uint32_t C = SubgridMesh_CellFaces.count, F = SubgridMesh_FaceEdges.count;
  const int mx = r.fineOffsetX, my = r.fineOffsetY, mz = r.fineOffsetZ;

  // 1. Cell permeabilities from the coarse tables at the cell's lowest corner.
  std::vector<double> muCell(std::size_t(C + 1) * 3, 0.0);
  for (uint32_t c = 1; c <= C; ++c) {
    double lo[3] = {0, 0, 0};
    // The minimum is taken per axis, so the order of the cell's nodes does not matter. It is
    // rounded to a lattice index below, which needs SubgridMesh_Nodes to hold lattice coordinates,
    // not metres.
    for (uint32_t p = 1; p <= SubgridMesh_CellNodes.length(c); ++p)
      for (uint32_t a = 0; a < 3; ++a) {
        const double v = SubgridMesh_Nodes.value(uint32_t(SubgridMesh_CellNodes.value(c, p)), a + 1);
        if (p == 1 || v < lo[a]) lo[a] = v;
      }
    const int i = Mesh_Round(lo[0]) + mx, j = Mesh_Round(lo[1]) + my, k = Mesh_Round(lo[2]) + mz;
    // Each component averages the table values on the cell's two faces normal to that axis.
    muCell[3 * c + 0] = double(0.5f * (r.muX(i, j, k) + r.muX(i + 1, j, k)));
    muCell[3 * c + 1] = double(0.5f * (r.muY(i, j, k) + r.muY(i, j + 1, k)));
    muCell[3 * c + 2] = double(0.5f * (r.muZ(i, j, k) + r.muZ(i, j, k + 1)));
  }

  // 2. Empty builder over the mesh faces.
  reluctivity.resize(F, F, 0);

  // 3, 4. Categories, and the cells bucket by bucket in ascending order.
  std::vector<std::vector<uint32_t>> bucket(8);
  // Filling in ascending cell order fixes the sequence of additions, and with it the rounding of
  // the sums. Bucket 0 stays empty, as categories start at 1.
  for (uint32_t c = 1; c <= C; ++c) bucket[std::size_t(Subgrid_FaceCellCategory(c, faceClasses))].push_back(c);

  DenseMatrix<double> O, P, Q;
  for (int category = 1; category <= 7; ++category)
    for (uint32_t c : bucket[std::size_t(category)]) {
      Subgrid_FaceCellGeometry(c, O, P);
      const uint32_t nf = O.cols;
      const double* mu = &muCell[3 * c];
      if (category == 1) {
        // 6. Diagonal parts.
        for (uint32_t j = 1; j <= nf; ++j) {
          const int32_t sf = SubgridMesh_CellFaces.value(c, j);
          const uint32_t h = uint32_t(sf < 0 ? -sf : sf);
          const int a = Subgrid_DominantAxis(O.at(1, j), O.at(2, j), O.at(3, j));
          const double o = std::sqrt(O.at(1, j) * O.at(1, j) + O.at(2, j) * O.at(2, j) + O.at(3, j) * O.at(3, j));
          const double p = std::sqrt(P.at(1, j) * P.at(1, j) + P.at(2, j) * P.at(2, j) + P.at(3, j) * P.at(3, j));
          // Half dual lengths over one area add like resistances in series. With halves of 0.5, an
          // area of 1 and mu of 1 and 2 in the two cells, the face gets 0.5 + 0.25 = 0.75.
          reluctivity.add(h, h, o / (mu[a] * p));
        }
        continue;
      }
      // 7. Consistent local matrix.
      const double m[3] = {1.0 / mu[0], 1.0 / mu[1], 1.0 / mu[2]};
      Subgrid_LocalMatrix(P, O, m, true, Subgrid_LocalDropRows23, Q);
      for (uint32_t u = 1; u <= nf; ++u) {
        // Only the face number is used: O and P already follow the face's own orientation, so
        // applying the row's sign as well would flip the off-diagonal couplings.
        const int32_t su = SubgridMesh_CellFaces.value(c, u);
        for (uint32_t v = 1; v <= nf; ++v) {
          const int32_t sv = SubgridMesh_CellFaces.value(c, v);
          reluctivity.add(uint32_t(su < 0 ? -su : su), uint32_t(sv < 0 ? -sv : sv), Q.at(u, v));
        }
      }
    }
  std::printf("\n");
  std::fflush(stdout);
}
