/*
 * Assembles two sparse matrices over the shell's edges from small per-cell matrices.
 * Subgrid_CouplingOperatorA averages the coarse materials per cell, sorts the cells by how they
 * touch the refined box, and adds each cell's share: a diagonal one for plain cells, a dense one
 * from Subgrid_EdgeCellGeometry and Subgrid_LocalMatrix for the others. The geometry comes from
 * the shared SubgridMesh tables, which must be filled before a call that takes a cell number. Mesh
 * numbers and matrix indices count from 1, and a face number may be negative, so it is used by
 * magnitude.
 */
#include "Subgrid_EdgeMaterial.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Mesh_Tables.h"
#include "Subgrid_MeshDual.h"
#include "Subgrid_Records.h"
#include "Subgrid_ShellMesh.h"
#include "numerics/Geom_Quad.h"
#include "numerics/Sparse_Matrix.h"

// The comparisons are strict, so a tie between x and y falls through to z: (1, 1, 0) gives 2, even
// though its z part is zero. (3, -5, 1) gives 1.
int Subgrid_DominantAxis(double x, double y, double z) {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax > ay && ax > az) return 0;
  if (ay > ax && ay > az) return 1;
  return 2;
}

bool Subgrid_LocalMatrix(const DenseMatrix<double>& V, const DenseMatrix<double>& W, const double m[3], bool axisOfW,
                         Subgrid_LocalSolve solve, DenseMatrix<double>& Q) {
  const uint32_t n = V.cols;
  // The unknown X is symmetric, so its upper triangle is enough: 78 values for the 12 edges of a
  // box cell, against 36 equations.
  const uint32_t pairs = n * (n + 1) / 2;
  DenseVector<double> e(n, 0.0);
  bool guarded = true;
  for (uint32_t k = 1; k <= n; ++k) {
    const int a = axisOfW ? Subgrid_DominantAxis(W.at(1, k), W.at(2, k), W.at(3, k))
                          : Subgrid_DominantAxis(V.at(1, k), V.at(2, k), V.at(3, k));
    double w2 = 0, wv = 0;
    for (uint32_t l = 1; l <= 3; ++l) {
      w2 += W.at(l, k) * W.at(l, k);
      wv += W.at(l, k) * V.at(l, k);
    }
    // For parallel V and W this is m |W| / |V|: V = (2, 0, 0), W = (0.5, 0, 0) and m = 3 give 3 *
    // 0.25 / 1 = 0.75. A zero product divides to infinity or NaN, which the next test catches; the
    // loop still goes on, as the diagonal reference needs the other e.
    const double ek = m[a] * w2 / wv;
    if (wv == 0.0 || !std::isfinite(ek)) {
      guarded = false;
      e.at(k) = 0.0;
    } else {
      e.at(k) = ek;
    }
  }
  Q.resize(n, n, 0.0);
  // Clears what Q holds so far and returns false, so each failing path ends in one return
  // statement and still leaves a filled Q.
  auto diagonalReference = [&]() {
    Q.resize(n, n, 0.0);
    for (uint32_t k = 1; k <= n; ++k) Q.at(k, k) = e.at(k);
    return false;
  };
  if (!guarded || n == 0) return diagonalReference();

  // Right-hand side R (3n) in the row layout of the consistency matrix.
  DenseVector<double> R(3 * n, 0.0);
  // Row 3 (k - 1) + l is component l of the equation for column k. The part that diag(e) already
  // explains is subtracted, so the solve finds just the correction X, which is zero where the
  // diagonal alone is exact.
  for (uint32_t k = 1; k <= n; ++k)
    for (uint32_t l = 1; l <= 3; ++l) R.at(3 * (k - 1) + l) = W.at(l, k) * m[l - 1] - V.at(l, k) * e.at(k);

  DenseVector<double> x;
  if (solve == Subgrid_LocalPseudoInverse) {
    DenseMatrix<double> P(3 * n, pairs, 0.0);
    uint32_t col = 0;
    // The unknown X(u, v) enters the equations of u with V of v, and those of v with V of u; on
    // the diagonal the two coincide and are entered once. For n = 3 the columns run (1,1), (1,2),
    // (1,3), (2,2), (2,3), (3,3).
    for (uint32_t u = 1; u <= n; ++u)
      for (uint32_t v = u; v <= n; ++v) {
        ++col;
        for (uint32_t l = 1; l <= 3; ++l) {
          P.at(3 * (u - 1) + l, col) = V.at(l, v);
          if (u != v) P.at(3 * (v - 1) + l, col) = V.at(l, u);
        }
      }
    x = P.pseudoInverse() * R;
  } else {
    // Rows kept, renumbered 1 .. 3n - 3.
    const uint32_t drop[3] = {solve == Subgrid_LocalDropRows13 ? 1u : 2u, 3u,
                              solve == Subgrid_LocalDropRows13 ? 3 * n - 2 : 3 * n - 1};
    std::vector<uint32_t> keptRow(3 * n + 1, 0);
    uint32_t kept = 0;
    for (uint32_t row = 1; row <= 3 * n; ++row)
      if (row != drop[0] && row != drop[1] && row != drop[2]) keptRow[row] = ++kept;
    SparseBuilder<double> Pb;
    Pb.resize(kept, pairs, 0);
    uint32_t col = 0;
    auto put = [&](uint32_t row, uint32_t c, double v) {
      if (keptRow[row] != 0 && v != 0.0) Pb.set(keptRow[row], c, v);
    };
    for (uint32_t u = 1; u <= n; ++u)
      for (uint32_t v = u; v <= n; ++v) {
        ++col;
        for (uint32_t l = 1; l <= 3; ++l) {
          put(3 * (u - 1) + l, col, V.at(l, v));
          if (u != v) put(3 * (v - 1) + l, col, V.at(l, u));
        }
      }
    DenseVector<double> Rr(kept, 0.0);
    for (uint32_t row = 1; row <= 3 * n; ++row)
      if (keptRow[row] != 0) Rr.at(keptRow[row]) = R.at(row);
    SparseMatrix<double> Pr;
    Pr.fromBuilder(Pb);
    SparseMatrix<double> PrT = Pr.transpose();
    // Minimum-norm solution x = P^T (P P^T)^-1 R: G has order 3n - 3, so 33 for 12 edges, much
    // less than the 78 unknowns.
    SparseMatrix<double> G = Pr * PrT;
    const DenseVector<double> y = G.solve(Rr);
    x = PrT.times(y);
  }
  // Must walk the pairs in the same order as the columns were numbered above, or the values land
  // in the wrong places of Q.
  uint32_t col = 0;
  for (uint32_t u = 1; u <= n; ++u)
    for (uint32_t v = u; v <= n; ++v) {
      ++col;
      Q.at(u, v) = x.at(col);
      Q.at(v, u) = x.at(col);
    }
  // x is the correction alone; the diagonal part taken out of R goes back in here.
  for (uint32_t k = 1; k <= n; ++k) Q.at(k, k) += e.at(k);
  // A failed solve can show up as infinities or NaN, which have to be caught before the
  // eigenvalues are computed.
  for (uint32_t t = 0; t < n * n; ++t)
    if (!std::isfinite(Q.data[t])) return diagonalReference();
  const DenseVector<double> lambda = Q.symmetricEigen();
  // Written as a negated >= so that NaN fails too. A negative eigenvalue would allow edge voltages
  // with negative energy.
  if (!(lambda.at(1) >= 0.0)) return diagonalReference();
  return true;
}

int Subgrid_InterfaceFaceSide(uint32_t cell, const DenseVector<int>& faceClasses) {
  for (uint32_t p = 1; p <= SubgridMesh_CellFaces.length(cell); ++p) {
    const int32_t sf = SubgridMesh_CellFaces.value(cell, p);
    const uint32_t f = uint32_t(sf < 0 ? -sf : sf);
    if (f < 1 || f > faceClasses.size || faceClasses.at(f) != 3) continue;
    double P[4][3];
    for (uint32_t q = 0; q < 4; ++q)
      for (uint32_t a = 0; a < 3; ++a)
        P[q][a] = SubgridMesh_NodePositions.value(uint32_t(SubgridMesh_FaceNodes.value(f, q + 1)), a + 1);
    double A[3];
    Geom_QuadAreaVector(A, P[0], P[1], P[2], P[3]);
    const int axis = Subgrid_DominantAxis(A[0], A[1], A[2]);
    const bool below =
        SubgridMesh_CellCentres.value(cell, uint32_t(axis + 1)) < SubgridMesh_FaceCentres.value(f, uint32_t(axis + 1));
    // A face normal to y with the cell above it gives 2 * 1 + 1 = 3, which
    // Subgrid_EdgeCellCategory turns into category 6.
    return 2 * axis + (below ? 0 : 1);
  }
  return -1;
}

int Subgrid_EdgeCellCategory(uint32_t cell, const DenseVector<int>& edgeClasses, const DenseVector<int>& faceClasses) {
  // Faces are tested first, since a cell with an interface face can have class 3 edges as well and
  // must not end up in category 2.
  const int side = Subgrid_InterfaceFaceSide(cell, faceClasses);
  if (side >= 0) return 3 + side;
  for (uint32_t p = 1; p <= SubgridMesh_CellEdges.length(cell); ++p) {
    const uint32_t e = uint32_t(SubgridMesh_CellEdges.value(cell, p));
    if (e >= 1 && e <= edgeClasses.size && edgeClasses.at(e) == 3) return 2;
  }
  return 1;
}

void Subgrid_EdgeCellGeometry(uint32_t cell, DenseMatrix<double>& M, DenseMatrix<double>& N) {
  const uint32_t n = SubgridMesh_CellEdges.length(cell);
  M.resize(3, n, 0.0);
  N.resize(3, n, 0.0);
  const double* centre = SubgridMesh_CellCentres.row(cell);
  for (uint32_t k = 1; k <= n; ++k) {
    const uint32_t ed = uint32_t(SubgridMesh_CellEdges.value(cell, k));
    const uint32_t a = uint32_t(SubgridMesh_Edges.value(ed, 1)), b = uint32_t(SubgridMesh_Edges.value(ed, 2));
    for (uint32_t l = 1; l <= 3; ++l)
      M.at(l, k) = SubgridMesh_NodePositions.value(b, l) - SubgridMesh_NodePositions.value(a, l);
    const uint32_t L = SubgridMesh_EdgeCells.length(ed);
    uint32_t p = 0;
    for (uint32_t q = 1; q <= L; ++q)
      if (uint32_t(SubgridMesh_EdgeCells.value(ed, q)) == cell) {
        p = q;
        break;
      }
    // The column of N stays zero when the cell is not in the edge's row or a centre is absent;
    // Subgrid_LocalMatrix then falls back to its diagonal, with 0 for this edge.
    if (p == 0 || centre == nullptr) continue;
    // The cell's part of the dual face lies between the faces at places p and p - 1 of the edge's
    // row, wrapping round at the start: with 4 cells, p = 1 takes places 1 and 4, and p = 3 takes
    // 3 and 2.
    const int32_t fa = SubgridMesh_EdgeFaces.value(ed, p), fb = SubgridMesh_EdgeFaces.value(ed, p == 1 ? L : p - 1);
    const double* Fa = SubgridMesh_FaceCentres.row(uint32_t(fa < 0 ? -fa : fa));
    const double* Fb = SubgridMesh_FaceCentres.row(uint32_t(fb < 0 ? -fb : fb));
    const double* mid = SubgridMesh_EdgeMidpoints.row(ed);
    if (Fa == nullptr || Fb == nullptr || mid == nullptr) continue;
    double area[3];
    // The corners go round the quadrilateral in order; swapping neighbours would make it cross
    // itself and give a wrong area.
    Geom_QuadAreaVector(area, centre, Fa, mid, Fb);
    for (uint32_t l = 1; l <= 3; ++l) N.at(l, k) = area[l - 1];
  }
}

void Subgrid_CouplingOperatorA(SparseBuilder<double>& permittivity, SparseBuilder<double>& conductivity,
                               const Subgrid_Record& r, DenseVector<int> edgeClasses, DenseVector<int> faceClasses) {
  const uint32_t C = SubgridMesh_CellFaces.count, E = SubgridMesh_Edges.count;
  const int mx = r.fineOffsetX, my = r.fineOffsetY, mz = r.fineOffsetZ;

  // 1. Cell materials from the coarse tables at the cell's lowest corner.
  std::vector<double> epsCell(std::size_t(C + 1) * 3, 0.0), sigmaCell(std::size_t(C + 1) * 3, 0.0);
  for (uint32_t c = 1; c <= C; ++c) {
    double lo[3] = {0, 0, 0};
    for (uint32_t p = 1; p <= SubgridMesh_CellNodes.length(c); ++p)
      for (uint32_t a = 0; a < 3; ++a) {
        const double v = SubgridMesh_Nodes.value(uint32_t(SubgridMesh_CellNodes.value(c, p)), a + 1);
        if (p == 1 || v < lo[a]) lo[a] = v;
      }
    // The lowest corner is rounded to whole node numbers and shifted by the record's offset, which
    // turns mesh numbers into indices of its tables.
    const int i = Mesh_Round(lo[0]) + mx, j = Mesh_Round(lo[1]) + my, k = Mesh_Round(lo[2]) + mz;
    // A component along an axis is averaged over the cell's four edges parallel to it, so the
    // steps of one are taken on the two other axes. Values 1, 1, 3 and 3 give 0.25 * 8 = 2.
    auto average = [&](const Subgrid_FloatTable3D& t, int axis) {
      float s;
      if (axis == 0)
        s = t(i, j, k) + t(i, j + 1, k) + t(i, j, k + 1) + t(i, j + 1, k + 1);
      else if (axis == 1)
        s = t(i, j, k) + t(i + 1, j, k) + t(i, j, k + 1) + t(i + 1, j, k + 1);
      else
        s = t(i, j, k) + t(i + 1, j, k) + t(i, j + 1, k) + t(i + 1, j + 1, k);
      return double(0.25f * s);
    };
    const Subgrid_FloatTable3D* eps[3] = {&r.epsX, &r.epsY, &r.epsZ};
    const Subgrid_FloatTable3D* sig[3] = {&r.sigmaX, &r.sigmaY, &r.sigmaZ};
    for (int a = 0; a < 3; ++a) {
      epsCell[3 * c + std::size_t(a)] = average(*eps[a], a);
      sigmaCell[3 * c + std::size_t(a)] = average(*sig[a], a);
    }
  }

  // 2. Empty builders over the mesh edges.
  permittivity.resize(E, E, 0);
  conductivity.resize(E, E, 0);

  // 3, 4. Categories, and the cells bucket by bucket in ascending order.
  std::vector<std::vector<uint32_t>> bucket(9);
  for (uint32_t c = 1; c <= C; ++c)
    bucket[std::size_t(Subgrid_EdgeCellCategory(c, edgeClasses, faceClasses))].push_back(c);

  DenseMatrix<double> M, N, Q;
  const Subgrid_FloatTable3D* eps[3] = {&r.epsX, &r.epsY, &r.epsZ};
  const Subgrid_FloatTable3D* sig[3] = {&r.sigmaX, &r.sigmaY, &r.sigmaZ};
  for (int category = 1; category <= 8; ++category)
    for (uint32_t c : bucket[std::size_t(category)]) {
      Subgrid_EdgeCellGeometry(c, M, N);
      const uint32_t n = M.cols;
      if (category == 1) {
        // 6. Diagonal parts from the raw coarse tables at the edge's first node.
        for (uint32_t k = 1; k <= n; ++k) {
          const uint32_t w = uint32_t(SubgridMesh_CellEdges.value(c, k));
          const int a = Subgrid_DominantAxis(M.at(1, k), M.at(2, k), M.at(3, k));
          const uint32_t first = uint32_t(SubgridMesh_Edges.value(w, 1));
          const int i = Mesh_Round(SubgridMesh_Nodes.value(first, 1)) + mx;
          const int j = Mesh_Round(SubgridMesh_Nodes.value(first, 2)) + my;
          const int kk = Mesh_Round(SubgridMesh_Nodes.value(first, 3)) + mz;
          // The material is the edge's own value, not the cell average, so the plain cells around
          // an edge all use the same one: with unit cells, four cells add 0.25 / 1 each, and the
          // edge ends up with the material times 1.
          const double ratio = std::fabs(N.at(uint32_t(a + 1), k)) / std::fabs(M.at(uint32_t(a + 1), k));
          permittivity.add(w, w, double((*eps[a])(i, j, kk)) * ratio);
          conductivity.add(w, w, double((*sig[a])(i, j, kk)) * ratio);
        }
        continue;
      }
      // 7. Consistent local matrices, permittivity then conductivity.
      const Subgrid_LocalSolve solve = category == 2
                                           ? Subgrid_LocalPseudoInverse
                                           : (category <= 4 ? Subgrid_LocalDropRows13 : Subgrid_LocalDropRows23);
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<double>& mat = pass == 0 ? epsCell : sigmaCell;
        const double m[3] = {mat[3 * c], mat[3 * c + 1], mat[3 * c + 2]};
        // The result is not tested, because Q is filled in both cases. Without conductivity m is
        // zero, and so are e, R and Q.
        Subgrid_LocalMatrix(M, N, m, false, solve, Q);
        SparseBuilder<double>& target = pass == 0 ? permittivity : conductivity;
        for (uint32_t u = 1; u <= n; ++u)
          for (uint32_t v = 1; v <= n; ++v)
            target.add(uint32_t(SubgridMesh_CellEdges.value(c, u)), uint32_t(SubgridMesh_CellEdges.value(c, v)),
                       Q.at(u, v));
      }
    }
  std::printf("\n");
  std::fflush(stdout);
}
