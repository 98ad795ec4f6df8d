// The plain conjugate-gradient loop (no preconditioner, no null space) on a
// compact copy of a package matrix, on the calling process's OpenMP team.
//
// A system solved at every time step from the same matrix reads that
// matrix many times per step: the copy, built once, holds each block of
// kRowBlock rows longest first, in slices of kSliceRows, entry k of the
// slice's rows side by side (each slice as long as its longest row, padded
// with zeros), with 32-bit column slots and the values as floats when every value is a float exactly (the sub-grids'
// case; doubles otherwise).  The loop is the package loop's: the same
// start, stopping test (Iter_CheckResidual, whose records it leaves),
// breakdown rules and multipliers of one, and every product row summed in
// the package's entry order.  Only the dot products and norms are summed
// differently: per block of kRowBlock rows, four interleaved partial sums,
// then the blocks in order.  The result therefore does not depend on the
// number of threads, and differs from the package loop's only by the
// rounding of those sums.
#pragma once

#include "Solver_Package.h"

#include <cstdint>
#include <vector>

struct ConjGrad_CompactMatrix {
  static constexpr uint32_t kSliceRows = 8;
  static constexpr uint32_t kRowBlock = 256;  // a multiple of kSliceRows
  uint32_t dim = 0;               // 0 while no copy is held
  uint64_t entries = 0;           // the matrix's entries, padding not counted
  std::vector<uint32_t> start;    // per slice of kSliceRows rows, its first slot
                                  // in column and value; one more at the end
  std::vector<uint32_t> row;      // per slice row, the matrix row it holds (n
                                  // for the padding rows past the last)
  std::vector<uint32_t> column;   // 1-based, the package vectors' slots
  std::vector<float> value;       // when every value is a float
  std::vector<double> wideValue;  // otherwise
  bool built() const { return dim != 0; }
  void clear();
  std::size_t bytes() const;
};

// Builds c from A when A is a matrix stored by rows, not symmetric, with
// unit multipliers, no null space and at most 2^32 - 1 entries, its lines
// sorted first (Q_SortEl); answers whether it did (otherwise c is left
// empty).  A pending package error builds nothing.
bool ConjGrad_BuildCompact(SparseQMatrix* A, ConjGrad_CompactMatrix& c);

// out = A v on slots 1 .. dim (the loop's product, on the calling thread).
void ConjGrad_CompactProduct(const ConjGrad_CompactMatrix& A, const double* v, double* out);

// Solves A x = b from the starting x, at most maxIter iterations, as
// ConjGrad_Iterate does without a preconditioner.  threads 0 runs it on
// the process's OpenMP team (omp_get_max_threads(); small systems take
// fewer), any other count on that many (at most one per row block).  x and
// b are package vectors of A's dimension with multiplier one (others set
// the package error "the dimensions differ").  Returns x.
SolverVector* ConjGrad_IterateCompact(const ConjGrad_CompactMatrix& A, SolverVector* x, SolverVector* b, int maxIter,
                                      int threads = 0);
