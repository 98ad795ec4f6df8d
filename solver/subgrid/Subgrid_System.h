// The implicit system of one sub-grid, assembled once at set-up from the
// operator matrices, and the solver state that the per-step update works
// on.
//
// The scheme, with e the edge unknowns, h the face unknowns and dt the
// coarse time step:
//   (P + dt/2 S + dt^2/4 K) e(n+1) = (P - dt/2 S - dt^2/2 K) e(n)
//       - dt^2/4 K e(n-1) + dt Cr^T h(n) + dt Cb^T hb + sources,
//   h(n+1) = h(n) - dt R Cr (e(n-1) + 2 e(n) + e(n+1)) / 4,
// P, S, R the permittivity, conductivity and reluctivity blocks, Cr the curl
// rows of the system faces, Cb those of the boundary faces whose H values
// hb come from the coarse grid, K = (Cr^T R Cr + (Cr^T R Cr)^T) / 2.  The
// system leaves the boundary edges and the outer and boundary faces out:
// e = [shell x | fine x | shell y | fine y | shell z | fine z], h likewise
// over the shell and fine faces.  Every block that feeds the new e is
// divided row by row by the system matrix's diagonal, so the system has a
// unit diagonal.
//
// The step solves for the increment d = e(n+1) - e(n) of the same scheme:
//   (P + dt/2 S + dt^2/4 K) d = dt Cr^T w - dt S e(n) + dt Cb^T hb + sources,
//   w = h(n) - dt R Cr y,  y = e(n) + (e(n-1) - e(n)) / 4,
//   h(n+1) = w - dt R Cr d / 4,
// with K applied as Cr^T R Cr through its factors.  A field whose curl is
// zero (the static field a feed's charge leaves) then gives a zero
// right-hand side and stays as it is: the assembled float blocks of e(n)
// and e(n-1) only cancel on it to their rounding, which the full solve
// turned into a drift of the field of some 1e-7 of itself per step.
#pragma once

#include <vector>

#include "numerics/ConjGrad_Solve.h"
#include "numerics/Dense_Vector.h"
#include "numerics/Solver_Package.h"
#include "numerics/Sparse_Matrix.h"

struct Subgrid_Record;
struct Subgrid_ExchangeRecord;

// A source term w(n, firstDelay) first - w(n, secondDelay) second.
struct Subgrid_SourceNode {
  DenseVector<float> first;
  float firstDelay = 0.0f;
  DenseVector<float> second;
  float secondDelay = 0.0f;
};

// A float matrix compressed by rows, copied in slices of four rows (entry
// k of the four rows side by side, each slice as long as its longest row)
// for the products of every step: the four rows' chains of additions
// overlap, and each row is still summed in entry order.
struct Subgrid_RowSlices {
  uint32_t rows = 0, cols = 0, nnz = 0;  // the source's
  std::vector<uint32_t> start;           // per slice its first slot; one more at the end
  std::vector<uint32_t> length;          // per row (the padding after it is skipped)
  std::vector<uint32_t> column;
  std::vector<float> value;
  // The copy of m when it is compressed by rows; empty otherwise.
  void build(const SparseMatrix<float>& m);
  // Whether this is a copy of m's shape (what the step checks before use).
  bool copies(const SparseMatrix<float>& m) const {
    return rows != 0 && m.orientation == 0 && rows == m.rows && cols == m.cols && nnz == m.nnz;
  }
};

struct Subgrid_SolverState {
  Subgrid_SolverState() = default;
  Subgrid_SolverState(const Subgrid_SolverState&) = delete;
  Subgrid_SolverState& operator=(const Subgrid_SolverState&) = delete;
  ~Subgrid_SolverState();

  DenseVector<float> h, e, ePrev;
  DenseVector<float> hBoundaryX, hBoundaryY, hBoundaryZ;
  SparseMatrix<float> hBoundaryXToRhs, hBoundaryYToRhs, hBoundaryZToRhs;  // dt Cb^T, rows scaled
  SparseMatrix<float> hToRhs;                                             // dt Cr^T, rows scaled
  SparseMatrix<float> systemMatrix;                                       // unit diagonal
  SparseMatrix<float> eToRhs, ePrevToRhs;                                 // rows scaled
  SparseMatrix<float> eMeanToH;                                           // -dt R Cr
  // The increment step's factors: Cr (entries +-1), -dt R, and -dt S with
  // its rows scaled (no rows when the sub-grid has no conductivity).
  SparseMatrix<float> curl, hFromCurl, eLossToRhs;
  Subgrid_RowSlices curlSlices, hFromCurlSlices, eLossSlices;
  // Sliced copies of hBoundaryXToRhs, hBoundaryYToRhs, hBoundaryZToRhs,
  // hToRhs, ePrevToRhs, eToRhs (in that order) and eMeanToH, made by the
  // assembly; the step uses a copy only while it matches its matrix.
  Subgrid_RowSlices rhsSlices[6], eMeanToHSlices;
  // The system matrix in the sparse package ("A", double) with its work
  // vectors "x" and "b"; size 0 while none is built.
  ImplicitSystem package;
  int eOffsetX = 0, eOffsetY = 0, eOffsetZ = 0;
  int hOffsetX = 0, hOffsetY = 0, hOffsetZ = 0;
  std::vector<Subgrid_SourceNode> eSources;       // voltage sources, E space
  std::vector<Subgrid_SourceNode> hSources;       // current sources, H space
  std::vector<Subgrid_SourceNode> hSourceImages;  // dt Cr^T of each hSources node, E space

  // Frees the package objects (when built).
  void releasePackage();
};

// One element per sub-grid, indexed like Subgrid_Records.
extern std::vector<Subgrid_SolverState> Subgrid_SolverStates;

// Creates Case_SubgridCount empty solver states.
void Subgrid_AllocSolverState();
void Subgrid_AllocSolverState(int count);

// Builds the blocks, the source vectors and the package matrix of the
// sub-grid `index` from the operator globals of its build, copies the
// nine index tables into the exchange record and frees the operators.  A
// system matrix that is not square ends the set-up with a message.
void Subgrid_AssembleSystem(const Subgrid_Record& record, Subgrid_ExchangeRecord& exchange, Subgrid_SolverState& state,
                            int index);

// 1-based positions in e and h of the fine lattice unknowns (i, j, k) of
// component 0, 1, 2 (x, y, z) of the sub-grid `index`.
int Subgrid_E_UnknownIndex(int index, int i, int j, int k, int component);
int Subgrid_H_UnknownIndex(int index, int i, int j, int k, int component);
// The same from a record and a state.
int Subgrid_E_Position(const Subgrid_Record& record, const Subgrid_SolverState& state, int i, int j, int k,
                       int component);
int Subgrid_H_Position(const Subgrid_Record& record, const Subgrid_SolverState& state, int i, int j, int k,
                       int component);
