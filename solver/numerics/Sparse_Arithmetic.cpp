// The products, sums and matrix-vector products of SparseMatrix.
#include "Sparse_Matrix.h"

#include "Numerics_Message.h"

#include <algorithm>
#include <vector>

namespace {

// Read-only view of a compressed matrix's lines; a matrix without storage
// reads as one without entries.
template <typename T>
struct Lines {
  const uint32_t* start;
  const uint32_t* index;
  const T* value;
  bool present;
  // The view borrows the matrix's arrays and owns nothing. setOrientation replaces those arrays,
  // so the operators below call it before they build a view.
  explicit Lines(const SparseMatrix<T>& m)
      : start(m.start.get()), index(m.index.get()), value(m.value.get()), present(m.hasStorage()) {}
  uint32_t begin(uint32_t k) const { return present ? start[k] : 0; }
  // Without storage begin and end are both 0, so a loop over a line runs zero times and the
  // pointers are not read.
  uint32_t end(uint32_t k) const { return present ? start[k + 1] : 0; }
};

[[noreturn]] void vectorMismatch() { Numerics_Fatal("Il vettore e la matrice sono incompatibili"); }

// y[i] = sum over line i of value * x[index], for lines 0 .. n-1.
template <typename T>
void gatherLines(const Lines<T>& a, uint32_t n, T* y, const T* x) {
  // Each y[i] is written while later lines still read x, so x and y must not share an array.
  for (uint32_t i = 0; i < n; ++i) {
    T s = T(0);
    for (uint32_t p = a.begin(i), e = a.end(i); p < e; ++p) s = s + a.value[p] * x[a.index[p]];
    y[i] = s;
  }
}

// y[index] += value * x[i] over lines 0 .. n-1, into y's m elements.
template <typename T>
void scatterLines(const Lines<T>& a, uint32_t n, uint32_t m, T* y, const T* x) {
  // Several lines may add to the same element, so y has to start at zero; an element that no line
  // names stays zero.
  std::fill_n(y, m, T(0));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = a.begin(i), e = a.end(i);
    if (b == e) continue;
    const T xi = x[i];
    for (uint32_t p = b; p < e; ++p) y[a.index[p]] = a.value[p] * xi + y[a.index[p]];
  }
}

// y = A x along the compressed lines of A, into y's array of A.rows
// elements (x has A.cols elements).
template <typename T>
void multiply(const SparseMatrix<T>& A, T* y, const T* x) {
  const Lines<T> a(A);
  // Example: rows (1, 2) and (0, 3) with x = (4, 5) give y = (14, 15). By rows, y[0] is summed at
  // once as 1*4 + 2*5; by columns, column 0 adds 4 to y[0], then column 1 adds 10 to y[0] and 15
  // to y[1].
  if (A.orientation == 0)
    gatherLines(a, A.rows, y, x);
  else
    scatterLines(a, A.cols, A.rows, y, x);
}

// y = transpose(A) x, into y's array of A.cols elements (x has A.rows).
template <typename T>
void multiplyTransposed(const SparseMatrix<T>& A, T* y, const T* x) {
  const Lines<T> a(A);
  // A stored column is a row of the transpose, so the two kernels swap roles and nothing is
  // regrouped. The matrix and x of the example in multiply give y = (4, 23) here.
  if (A.orientation != 0)
    gatherLines(a, A.cols, y, x);
  else
    scatterLines(a, A.rows, A.cols, y, x);
}

// Makes y a column vector of n elements, keeping its array when it has
// that size already.
template <typename T>
void prepare(DenseVector<T>& y, uint32_t n) {
  // The array is not cleared, whether new or kept: both kernels set every element of y themselves.
  if (y.size != n || !y.data) {
    y.data.reset(new T[n]);
    y.size = n;
  }
  y.orientation = 1;
}

// A + B (sign 1) or A - B (sign -1), both in the same orientation.
template <typename T>
SparseMatrix<T> addOrSubtract(const SparseMatrix<T>& A, const SparseMatrix<T>& B, bool subtract) {
  SparseMatrix<T> C;
  C.rows = A.rows;
  C.cols = A.cols;
  C.orientation = B.orientation;
  const uint32_t lines = C.lines();
  const uint32_t width = C.orientation != 0 ? C.rows : C.cols;
  const Lines<T> a(A), b(B);
  std::vector<uint32_t> mark(width, 0u);
  std::vector<uint32_t> positions;
  positions.reserve(std::size_t(a.present ? A.nnz : 0) + (b.present ? B.nnz : 0));
  C.start.reset(new uint32_t[std::size_t(lines) + 1]);
  C.start[0] = 0;
  for (uint32_t k = 0; k < lines; ++k) {
    for (uint32_t p = a.begin(k), e = a.end(k); p < e; ++p) {
      mark[a.index[p]] = k + 1;
      positions.push_back(a.index[p]);
    }
    // B's positions are appended without a mark, which relies on a line of B naming a position at
    // most once. Lines {1, 4} of A and {0, 4} of B give 1, 4, 0, so the result's lines need not be
    // in ascending order.
    for (uint32_t p = b.begin(k), e = b.end(k); p < e; ++p)
      if (mark[b.index[p]] != k + 1) positions.push_back(b.index[p]);
    C.start[k + 1] = uint32_t(positions.size());
  }
  C.nnz = uint32_t(positions.size());
  C.index.reset(new uint32_t[C.nnz]);
  C.value.reset(new T[C.nnz]);
  std::copy(positions.begin(), positions.end(), C.index.get());
  std::vector<T> acc(width);
  for (uint32_t k = 0; k < lines; ++k) {
    const uint32_t first = C.start[k], last = C.start[k + 1];
    // Clearing only this line's positions keeps the cost tied to the entries, not to lines times
    // width. A position that B alone holds starts from zero, and an entry that cancels to zero
    // stays stored.
    for (uint32_t p = first; p < last; ++p) acc[C.index[p]] = T(0);
    for (uint32_t p = a.begin(k), e = a.end(k); p < e; ++p) acc[a.index[p]] = a.value[p];
    if (subtract) {
      for (uint32_t p = b.begin(k), e = b.end(k); p < e; ++p) acc[b.index[p]] = acc[b.index[p]] - b.value[p];
    } else {
      for (uint32_t p = b.begin(k), e = b.end(k); p < e; ++p) acc[b.index[p]] = b.value[p] + acc[b.index[p]];
    }
    for (uint32_t p = first; p < last; ++p) C.value[p] = acc[C.index[p]];
  }
  return C;
}

}  // namespace

// Three passes: count the positions of each line of C, list them, then sum the values. If the
// orientations differ, the left operand itself is regrouped and stays so after the call, with the
// same entries.
template <typename T>
SparseMatrix<T> SparseMatrix<T>::operator*(const SparseMatrix& B) {
  if (B.rows != cols) Numerics_Fatal("Le matrici non sono compatibili");
  if (orientation != B.orientation) setOrientation(B.orientation);
  SparseMatrix C;
  C.rows = rows;
  C.cols = B.cols;
  C.orientation = B.orientation;
  // The outer operand's lines are C's lines; each of its entries names a
  // line of the inner operand, whose entries give C's positions.
  const bool byColumns = B.orientation != 0;
  // By rows, row k of C is the sum of u * (row l of B) over the entries (l, u) of the left
  // operand's row k. If that row holds 2 at 0 and 3 at 1, and rows 0 and 1 of B hold 5 and 7 at
  // position 1, C gets one entry there, 2*5 + 3*7 = 31.
  const Lines<T> outer(byColumns ? B : *this), inner(byColumns ? *this : B);
  const uint32_t lines = C.lines();
  const uint32_t width = byColumns ? rows : B.cols;
  std::vector<uint32_t> mark(width, 0u);
  C.start.reset(new uint32_t[std::size_t(lines) + 1]);
  C.start[0] = 0;
  uint32_t total = 0;
  for (uint32_t k = 0; k < lines; ++k) {
    for (uint32_t p = outer.begin(k), e = outer.end(k); p < e; ++p) {
      const uint32_t l = outer.index[p];
      for (uint32_t q = inner.begin(l), f = inner.end(l); q < f; ++q) {
        if (mark[inner.index[q]] != k + 1) {
          mark[inner.index[q]] = k + 1;
          ++total;
        }
      }
    }
    C.start[k + 1] = total;
  }
  C.nnz = total;
  C.index.reset(new uint32_t[total]);
  C.value.reset(new T[total]);
  std::fill(mark.begin(), mark.end(), 0u);
  uint32_t position = 0;
  for (uint32_t k = 0; k < lines; ++k) {
    for (uint32_t p = outer.begin(k), e = outer.end(k); p < e; ++p) {
      const uint32_t l = outer.index[p];
      for (uint32_t q = inner.begin(l), f = inner.end(l); q < f; ++q) {
        if (mark[inner.index[q]] != k + 1) {
          mark[inner.index[q]] = k + 1;
          C.index[position++] = inner.index[q];
        }
      }
    }
  }
  std::vector<T> acc(width);
  for (uint32_t k = 0; k < lines; ++k) {
    const uint32_t first = C.start[k], last = C.start[k + 1];
    for (uint32_t p = first; p < last; ++p) acc[C.index[p]] = T(0);
    for (uint32_t p = outer.begin(k), e = outer.end(k); p < e; ++p) {
      const uint32_t l = outer.index[p];
      const T u = outer.value[p];
      for (uint32_t q = inner.begin(l), f = inner.end(l); q < f; ++q)
        acc[inner.index[q]] = acc[inner.index[q]] + u * inner.value[q];
    }
    for (uint32_t p = first; p < last; ++p) C.value[p] = acc[C.index[p]];
  }
  return C;
}

template <typename T>
SparseMatrix<T> SparseMatrix<T>::operator+(const SparseMatrix& B) {
  if (rows != B.rows || cols != B.cols) Numerics_Fatal("Le matrici non hanno le stesse dimensioni");
  // addOrSubtract walks line k of both operands together, so their lines must run the same way
  // first.
  if (orientation != B.orientation) setOrientation(B.orientation);
  return addOrSubtract(*this, B, false);
}

template <typename T>
SparseMatrix<T> SparseMatrix<T>::operator-(const SparseMatrix& B) {
  if (rows != B.rows || cols != B.cols) Numerics_Fatal("Le matrici non hanno le stesse dimensioni");
  if (orientation != B.orientation) setOrientation(B.orientation);
  return addOrSubtract(*this, B, true);
}

template <typename T>
void SparseMatrix<T>::times(DenseVector<T>& y, const DenseVector<T>& x) const {
  if (x.size != cols || x.orientation != 1) vectorMismatch();
  prepare(y, rows);
  multiply(*this, y.data.get(), x.data.get());
}

template <typename T>
void SparseMatrix<T>::transposeTimes(DenseVector<T>& y, const DenseVector<T>& x) const {
  if (x.size != rows || x.orientation != 1) vectorMismatch();
  prepare(y, cols);
  multiplyTransposed(*this, y.data.get(), x.data.get());
}

template <typename T>
DenseVector<T> SparseMatrix<T>::timesColumn(DenseVector<T> x) const {
  if (x.size != cols || x.orientation != 1) vectorMismatch();
  DenseVector<T> y(rows, T(0));
  multiply(*this, y.data.get(), x.data.get());
  return y;
}

#define NUMERICS_ARITHMETIC(T)                                                                   \
  template SparseMatrix<T> SparseMatrix<T>::operator*(const SparseMatrix<T>&);                  \
  template SparseMatrix<T> SparseMatrix<T>::operator+(const SparseMatrix<T>&);                  \
  template SparseMatrix<T> SparseMatrix<T>::operator-(const SparseMatrix<T>&);                  \
  template void SparseMatrix<T>::times(DenseVector<T>&, const DenseVector<T>&) const;           \
  template void SparseMatrix<T>::transposeTimes(DenseVector<T>&, const DenseVector<T>&) const;  \
  template DenseVector<T> SparseMatrix<T>::timesColumn(DenseVector<T>) const;
NUMERICS_ARITHMETIC(float)
NUMERICS_ARITHMETIC(double)
#undef NUMERICS_ARITHMETIC
