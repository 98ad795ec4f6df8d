// DenseMatrix: a dense matrix with 1-based (row, column) access, stored by
// columns: element (i, j) at data[(i - 1) + rows (j - 1)].
//
// The matrix owns its array; copies are deep.  A default-constructed matrix
// is 0 x 0 without array.  Instantiated for int, float and double.
#pragma once

#include "Dense_Vector.h"

#include <cstdint>
#include <memory>

// Ends the process with "Indici fuori dimensioni" (an index pair outside a
// matrix).
[[noreturn]] void DenseMatrix_IndexError();

template <typename T>
class DenseMatrix {
 public:
  uint32_t rows = 0;
  uint32_t cols = 0;
  std::unique_ptr<T[]> data;

  DenseMatrix() = default;
  // rows x cols elements, all equal to fill.
  DenseMatrix(uint32_t rows, uint32_t cols, T fill);
  DenseMatrix(const DenseMatrix& source);
  // A moved-from matrix is left 0 x 0 without array.
  DenseMatrix(DenseMatrix&& source) noexcept;
  // A new array on every assignment; a source without array leaves none.
  DenseMatrix& operator=(const DenseMatrix& source);
  DenseMatrix& operator=(DenseMatrix&& source) noexcept;
  ~DenseMatrix() = default;

  // Element (i, j), 1 <= i <= rows, 1 <= j <= cols; any other pair ends the
  // process.
  T& at(uint32_t i, uint32_t j) {
    if (i - 1u >= rows || j - 1u >= cols) DenseMatrix_IndexError();
    return data[(i - 1u) + rows * (j - 1u)];
  }
  const T& at(uint32_t i, uint32_t j) const {
    if (i - 1u >= rows || j - 1u >= cols) DenseMatrix_IndexError();
    return data[(i - 1u) + rows * (j - 1u)];
  }

  // A new rows x cols array, every element equal to fill.
  void resize(uint32_t rows, uint32_t cols, T fill);
  // 0 x 0, no array.
  void clear();

  // The transpose, cols x rows.
  DenseMatrix transpose() const;
  // This x B; B's rows must equal cols, otherwise the process ends with
  // "Le matrici non sono compatibili".  Each element sums its terms in
  // increasing k.
  DenseMatrix operator*(const DenseMatrix& B) const;
  // This x v for a column vector v of cols elements, as a new column
  // vector; any other v ends the process with "Il vettore e la matrice sono
  // incompatibili".  Each element sums its terms in increasing column.
  DenseVector<T> operator*(DenseVector<T> v) const;

  // The Moore-Penrose pseudo-inverse (cols x rows) through a singular value
  // decomposition: a singular value s enters as 1 / s when s / s1 > 1e-6
  // (s1 the largest), as 0 otherwise.  An empty matrix, or a failure
  // reported by LAPACK, ends the process.  float and double.
  DenseMatrix pseudoInverse() const;
  // The eigenvalues of a symmetric matrix, ascending, as a column vector;
  // only the upper triangle is read.  A matrix that is not square ends the
  // process with "Matrice non quadrata"; an empty one, or a failure
  // reported by LAPACK, ends it too.  float and double.
  DenseVector<T> symmetricEigen() const;
};
