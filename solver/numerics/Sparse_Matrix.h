// SparseMatrix: a finished sparse matrix, compressed by rows (orientation
// 0) or by columns (any other orientation).
//
// The entries of line k (a row or a column) are at positions start[k] ..
// start[k + 1] - 1 of index and value; index holds the 0-based position
// along the line.  The arrays inside are 0-based; the public positions of
// subMatrix and the vector elements are 1-based.  The three arrays are
// present or absent together; a matrix without entries may still have them
// (of zero elements).  The empty state is 0 x 0 with no arrays.
//
// fromBuilder, setOrientation and transpose leave every line in ascending
// position order; subMatrix, scaled and copies keep the source order; the
// product and the sums list each line's positions in order of first
// appearance.  Stored zeros are ordinary entries; only dropSmallEntries
// removes entries.
//
// Shape and size errors are programming errors of the caller: they end the
// process with their message.  Instantiated for float and double.
#pragma once

#include "Dense_Vector.h"
#include "Sparse_Builder.h"

#include <cstdint>
#include <memory>

template <typename T>
class SparseMatrix {
 public:
  uint32_t rows = 0;
  uint32_t cols = 0;
  uint32_t nnz = 0;
  int32_t orientation = 0;
  std::unique_ptr<uint32_t[]> start;  // lines + 1 offsets
  std::unique_ptr<uint32_t[]> index;  // nnz positions along the lines
  std::unique_ptr<T[]> value;         // nnz values

  SparseMatrix() = default;
  SparseMatrix(const SparseMatrix& source);
  // A moved-from matrix is left in the empty state.
  SparseMatrix(SparseMatrix&& source) noexcept;
  // Deep copy; a source without storage leaves this matrix with the
  // source's counts and no arrays.
  SparseMatrix& operator=(const SparseMatrix& source);
  SparseMatrix& operator=(SparseMatrix&& source) noexcept;
  ~SparseMatrix() = default;

  // Number of lines: cols when compressed by columns, else rows.
  uint32_t lines() const { return orientation != 0 ? cols : rows; }
  bool hasStorage() const { return bool(value); }

  // --- storage and conversions ---

  // Replaces the whole contents with the builder's entries (shape,
  // orientation, and every line in ascending key order).  The builder is
  // not changed.
  void fromBuilder(const SparseBuilder<T>& builder);
  // Re-compresses along the other dimension when the flag differs from the
  // current orientation (compared as numbers); the lines come out in
  // ascending position order.  A matrix without storage only takes the
  // flag.
  void setOrientation(int32_t flag);
  // The transpose: rows and cols swapped, the same orientation flag, lines
  // in ascending position order.
  SparseMatrix transpose() const;
  // s times every value; the structure (stored zeros included) is kept.
  SparseMatrix scaled(const T& s) const;
  // The block of nR x nC entries whose first row is r0 and first column c0
  // (1-based), with this matrix's orientation.  A first row or column of 0,
  // or a block that does not fit, ends the process with "Non si può
  // estrarre la sottomatrice".
  SparseMatrix subMatrix(uint32_t r0, uint32_t c0, uint32_t nR, uint32_t nC) const;

  // --- arithmetic ---
  // The product and the sums first convert this matrix, in place, to B's
  // orientation; the result has B's orientation.

  // This x B; B's rows must equal cols ("Le matrici non sono compatibili").
  SparseMatrix operator*(const SparseMatrix& B);
  // This + B and this - B for equal shapes ("Le matrici non hanno le stesse
  // dimensioni").
  SparseMatrix operator+(const SparseMatrix& B);
  SparseMatrix operator-(const SparseMatrix& B);
  // y = this x; x must be a column vector of cols elements ("Il vettore e la
  // matrice sono incompatibili").  y keeps its array when it already has
  // rows elements; it becomes a column vector.  y and x must differ.
  void times(DenseVector<T>& y, const DenseVector<T>& x) const;
  // y = transpose(this) x; x must be a column vector of rows elements; y is
  // prepared as in times with cols elements.
  void transposeTimes(DenseVector<T>& y, const DenseVector<T>& x) const;
  // This x as a new column vector of rows elements; x as for times.
  DenseVector<T> timesColumn(DenseVector<T> x) const;
  DenseVector<T> times(DenseVector<T> x) const { return timesColumn(std::move(x)); }

  // --- diagonal and dropping ---

  // d becomes the diagonal (a column vector of rows elements).  Each line is
  // searched up to its first position beyond the diagonal; a diagonal not
  // found there counts as 0.  A matrix that is not square writes "Matrix
  // has to be square." and leaves d as it was.
  void diagonal(DenseVector<T>& d) const;
  // Removes, in place, the entries that are below level times their
  // reference magnitude: mode 1 the diagonal entries of the entry's line and
  // position (square matrices only), mode 2 the largest magnitude of the
  // line, mode 3 the largest magnitude at the entry's position, mode 4 the
  // largest magnitude of the matrix.  Where a reference is 0 only zeros go
  // (mode 4 then does nothing).  level must lie in [0, 1); 0 changes
  // nothing.  verbose prints the share removed.  A level out of range or a
  // non-square matrix in mode 1 is reported and changes nothing; a mode
  // other than 1 to 4 ends the process.
  void dropSmallEntries(double level, int mode, bool verbose);

  // --- direct solve (double) ---

  // x with this x = b for a square matrix and b of rows elements, as a new
  // column vector.  A symmetric matrix is solved by a Cholesky factorisation
  // and any other one by an LU factorisation with partial pivoting; when
  // the factorisation finds the matrix singular or too ill-conditioned
  // (reciprocal condition below rows times the machine epsilon), x is the
  // minimum-norm least-squares solution through the pseudo-inverse.  A
  // matrix that is not square or b of another length is reported with "Il
  // vettore e la matrice sono incompatibili" and gives the zero vector of
  // rows elements.
  DenseVector<T> solve(DenseVector<T> b) const;
};

// Divides every line i of the matrix (row i when compressed by rows, column
// i when compressed by columns) by d(i).  A diagonal of another length than
// the matrix's lines ("Matrices are incompatible! No preconditioner is
// applied.") or with a zero component ("Diagonal has zero entry. No
// preconditioner is applied.") is reported and changes nothing.
template <typename T>
void Precond_JacobiRows(SparseMatrix<T>& matrix, DenseVector<T> d);

// Divides v(i) by d(i).  Vectors of different lengths ("Vectors are
// incompatible! No preconditioner is applied.") or a zero component of d are
// reported and change nothing.
template <typename T>
void Precond_JacobiVector(DenseVector<T>& v, DenseVector<T> d);
