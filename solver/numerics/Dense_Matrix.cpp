/*
 * Implements storage, copying, transposition and products of a dense matrix kept in one
 * column-by-column array. The array and the two dimensions change together, and a null array is
 * carried through copies and transposes as null. The matrix product goes through transpose so that
 * both factors of each sum are read contiguously, while the vector product walks the columns
 * directly. Incompatible operands end the process before any element is read.
 */
#include "Dense_Matrix.h"

#include "Numerics_Message.h"

#include <algorithm>
#include <cstddef>

void DenseMatrix_IndexError() { Numerics_Fatal("Indici fuori dimensioni"); }

namespace {
// Widened before multiplying: 70000 x 70000 is 4.9e9, beyond 32 bits.
std::size_t elementCount(uint32_t rows, uint32_t cols) { return std::size_t(rows) * cols; }
}  // namespace

template <typename T>
DenseMatrix<T>::DenseMatrix(uint32_t r, uint32_t c, T fill)
    : rows(r), cols(c), data(new T[elementCount(r, c)]) {
  std::fill_n(data.get(), elementCount(r, c), fill);
}

template <typename T>
DenseMatrix<T>::DenseMatrix(const DenseMatrix& source) : rows(source.rows), cols(source.cols) {
  if (source.data) {
    data.reset(new T[elementCount(rows, cols)]);
    std::copy_n(source.data.get(), elementCount(rows, cols), data.get());
  }
}

template <typename T>
DenseMatrix<T>::DenseMatrix(DenseMatrix&& source) noexcept
    : rows(source.rows), cols(source.cols), data(std::move(source.data)) {
  // Moving the pointer empties only data; the dimensions must be zeroed by hand to match it.
  source.rows = source.cols = 0;
}

template <typename T>
DenseMatrix<T>& DenseMatrix<T>::operator=(const DenseMatrix& source) {
  // Without this test the reset below would destroy the very array to be copied.
  if (this == &source) return *this;
  data.reset();
  rows = source.rows;
  cols = source.cols;
  if (source.data) {
    data.reset(new T[elementCount(rows, cols)]);
    std::copy_n(source.data.get(), elementCount(rows, cols), data.get());
  }
  return *this;
}

template <typename T>
DenseMatrix<T>& DenseMatrix<T>::operator=(DenseMatrix&& source) noexcept {
  if (this == &source) return *this;
  rows = source.rows;
  cols = source.cols;
  data = std::move(source.data);
  source.rows = source.cols = 0;
  return *this;
}

// fill arrives by value, so it may be taken from the array that is released first.
template <typename T>
void DenseMatrix<T>::resize(uint32_t r, uint32_t c, T fill) {
  data.reset();
  rows = r;
  cols = c;
  data.reset(new T[elementCount(r, c)]);
  std::fill_n(data.get(), elementCount(r, c), fill);
}

template <typename T>
void DenseMatrix<T>::clear() {
  data.reset();
  rows = cols = 0;
}

template <typename T>
DenseMatrix<T> DenseMatrix<T>::transpose() const {
  DenseMatrix r;
  r.rows = cols;
  r.cols = rows;
  if (!data) return r;
  r.data.reset(new T[elementCount(rows, cols)]);
  const T* a = data.get();
  T* t = r.data.get();
  for (uint32_t j = 0; j < cols; ++j)
    for (uint32_t i = 0; i < rows; ++i) t[j + std::size_t(cols) * i] = a[i + std::size_t(rows) * j];
  return r;
}

template <typename T>
DenseMatrix<T> DenseMatrix<T>::operator*(const DenseMatrix& B) const {
  if (B.rows != cols) Numerics_Fatal("Le matrici non sono compatibili");
  const uint32_t m = rows, n = cols, p = B.cols;
  DenseMatrix P(m, p, T(0));
  if (m == 0 || p == 0) return P;
  // Row i of this matrix, copied once, runs contiguously beside column j of
  // B; the sum over k keeps its increasing order.
  const DenseMatrix At = transpose();
  const T* at = At.data.get();
  const T* b = B.data.get();
  T* c = P.data.get();
  for (uint32_t j = 0; j < p; ++j) {
    const T* bj = b + std::size_t(n) * j;
    for (uint32_t i = 0; i < m; ++i) {
      const T* ai = at + std::size_t(n) * i;
      T s = T(0);
      // With n = 0 this loop does not run and the element is zero.
      for (uint32_t k = 0; k < n; ++k) s = s + ai[k] * bj[k];
      c[i + std::size_t(m) * j] = s;
    }
  }
  return P;
}

template <typename T>
DenseVector<T> DenseMatrix<T>::operator*(DenseVector<T> v) const {
  if (v.size != cols || v.orientation != 1) Numerics_Fatal("Il vettore e la matrice sono incompatibili");
  DenseVector<T> y(rows, T(0));
  const T* a = data.get();
  const T* x = v.data.get();
  T* out = y.data.get();
  // Adds x[j] times column j to the whole result, so the array is read in storage order; out must
  // start at zero, as y's fill ensures.
  for (uint32_t j = 0; j < cols; ++j) {
    const T xj = x[j];
    const T* aj = a + std::size_t(rows) * j;
    for (uint32_t i = 0; i < rows; ++i) out[i] = aj[i] * xj + out[i];
  }
  return y;
}

// The member templates are defined in this source, so other units can link only against the
// element types instantiated here.
template class DenseMatrix<int>;
template class DenseMatrix<float>;
template class DenseMatrix<double>;
