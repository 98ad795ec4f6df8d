// The edge permittivity and conductivity operators of the sub-grid shell,
// and the consistent local matrix that they share with the face operator.
//
// A plain box cell of the shell gives each of its edges a diagonal part:
// the material times the part of the edge's dual face inside the cell over
// the edge's length.  A cell next to the refined box (a general polyhedron)
// gives a dense symmetric local matrix Q that maps the edge voltages of any
// constant field E inside the cell to the fluxes of m E through the cell's
// parts of the dual faces; it is used only when positive semidefinite, and
// replaced by its diagonal reference otherwise.
#pragma once

#include "numerics/Dense_Matrix.h"
#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// How the consistency system of a local matrix is solved: through the
// pseudo-inverse of the whole system, or by dropping three rows (1, 3 and
// 3n - 2, or 2, 3 and 3n - 1) and taking the minimum-norm solution of the
// rest through the normal equations.
enum Subgrid_LocalSolve : int {
  Subgrid_LocalPseudoInverse = 0,
  Subgrid_LocalDropRows13 = 1,
  Subgrid_LocalDropRows23 = 2,
};

// The local matrix Q (n x n) of one cell from V and W (3 x n each: for
// edges V = the edge vectors M and W = the dual-face parts N; for faces
// V = the face area vectors and W = the dual-edge parts) and the material
// m per axis: Q V^T = W^T diag(m) in the least-squares sense, Q symmetric,
// Q = X + diag(e) with e_k = m(a_k) |W_k|^2 / (W_k . V_k), a_k the dominant
// axis of V_k (axisOfW false) or of W_k (axisOfW true).  Returns true when Q
// is finite and its smallest eigenvalue is not negative; otherwise (also
// when some W_k . V_k is zero or not finite) Q is diag(e), with e_k = 0
// where the product is zero, and the result is false.
bool Subgrid_LocalMatrix(const DenseMatrix<double>& V, const DenseMatrix<double>& W, const double m[3], bool axisOfW,
                         Subgrid_LocalSolve solve, DenseMatrix<double>& Q);

// The dominant axis (0, 1, 2) of a vector: x when |x| exceeds both others,
// else y when |y| exceeds both others, else z.
int Subgrid_DominantAxis(double x, double y, double z);

// The side of the first interface face (class 3) of a cell: 2 * axis, plus 1
// when the cell lies above the face along its dominant axis; -1 when the cell
// has none.
int Subgrid_InterfaceFaceSide(uint32_t cell, const DenseVector<int>& faceClasses);

// The category of a shell cell for the edge operators: 1 a plain cell, 2 a
// cell touching the refined box along an edge only, 3 .. 8 a cell with a
// face of the refined box whose normal lies along x (3, 4), y (5, 6) or z
// (7, 8), 3 / 5 / 7 when the cell lies below that face.
int Subgrid_EdgeCellCategory(uint32_t cell, const DenseVector<int>& edgeClasses, const DenseVector<int>& faceClasses);

// The edge vectors M and the dual-face parts N (3 x n, metres) of a cell's
// n edges, in the order of its SubgridMesh_CellEdges row.
void Subgrid_EdgeCellGeometry(uint32_t cell, DenseMatrix<double>& M, DenseMatrix<double>& N);

// Fills the two builders, over mesh edge numbers, with the relative
// permittivity operator (the caller multiplies it by eps0) and the
// conductivity operator of the shell cells.  The class vectors are copies
// that the call owns.  Cells are taken category by category from the
// actual classification (not from closed-form counts).
void Subgrid_CouplingOperatorA(SparseBuilder<double>& permittivity, SparseBuilder<double>& conductivity,
                               const Subgrid_Record& record, DenseVector<int> edgeClasses,
                               DenseVector<int> faceClasses);
