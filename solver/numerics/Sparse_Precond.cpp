// Diagonal extraction, Jacobi scaling and the dropping of small entries.
// Their refusals are reported on the console and leave the target as it
// was; the callers go on with it.
#include "Sparse_Matrix.h"

#include "Numerics_Message.h"

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The value of line k's entry at position k, searched in storage order up
// to the first larger position; 0 when it is not found there.
template <typename T>
T lineDiagonal(const SparseMatrix<T>& m, uint32_t k) {
  for (uint32_t p = m.start[k]; p < m.start[k + 1]; ++p) {
    if (m.index[p] == k) return m.value[p];
    if (m.index[p] > k) break;
  }
  return T(0);
}

template <typename T>
bool hasZero(const DenseVector<T>& d) {
  for (uint32_t i = 0; i < d.size; ++i)
    if (d.data[i] == T(0)) return true;
  return false;
}

}  // namespace

template <typename T>
void SparseMatrix<T>::diagonal(DenseVector<T>& d) const {
  if (rows != cols) {
    Numerics_ReportLine("Matrix has to be square.");
    return;
  }
  d.resize(rows, T(0), 1);
  if (!hasStorage()) return;
  for (uint32_t k = 0; k < rows; ++k) d.data[k] = lineDiagonal(*this, k);
}

template <typename T>
void SparseMatrix<T>::dropSmallEntries(double level, int mode, bool verbose) {
  if (mode < 1 || mode > 4) {
    const std::string text = "Mode must be between 1 and 4 (mode " + std::to_string(mode) + ")!";
    Numerics_Fatal(text.c_str());
  }
  if (level < 0 || level >= 1) {
    Numerics_ReportLine("Level must be between 0 and 1!");
    return;
  }
  if (level == 0) return;
  if (mode == 1 && rows != cols) {
    Numerics_ReportLine(
        "This operation is only performed on square matrix when diagonal entries are used for reference!");
    return;
  }
  if (!hasStorage()) return;
  // Lines are rows or columns by the orientation; positions run along the
  // other dimension.
  const uint32_t n = lines();
  const uint32_t width = orientation != 0 ? rows : cols;
  std::vector<T> reference(mode == 3 ? width : mode == 4 ? 1 : n, T(0));
  if (mode == 1) {
    for (uint32_t k = 0; k < n; ++k) reference[k] = std::fabs(lineDiagonal(*this, k));
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      for (uint32_t p = start[k]; p < start[k + 1]; ++p) {
        const T a = std::fabs(value[p]);
        T& r = reference[mode == 2 ? k : mode == 3 ? index[p] : 0];
        if (a > r) r = a;
      }
    }
    if (mode == 4 && reference[0] == T(0)) return;
  }
  const uint32_t oldCount = nnz;
  uint32_t write = 0;
  uint32_t first = start[0];
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t last = start[k + 1];  // read before the compaction moves it
    for (uint32_t p = first; p < last; ++p) {
      const T a = value[p];
      const double m = std::fabs(double(a));
      bool keep;
      if (mode == 1) {
        const double ri = double(reference[k]), rj = double(reference[index[p]]);
        keep = ri != 0 && rj != 0 ? (m >= level * ri || m >= level * rj) : a != T(0);
      } else if (mode == 4) {
        keep = m >= level * double(reference[0]);
      } else {
        const double r = double(reference[mode == 2 ? k : index[p]]);
        keep = r > 0 ? m >= level * r : a != T(0);
      }
      if (keep) {
        index[write] = index[p];
        value[write] = a;
        ++write;
      }
    }
    start[k + 1] = write;
    first = last;
  }
  nnz = write;
  if (verbose) {
    const double share = oldCount == 0 ? 0.0 : double(oldCount - write) / double(oldCount) * 100;
    std::cout << share << " % of non-zero entries are removed " << std::endl;
  }
}

template <typename T>
void Precond_JacobiRows(SparseMatrix<T>& matrix, DenseVector<T> d) {
  const uint32_t n = matrix.lines();
  if (d.size != n) {
    Numerics_ReportLine("Matrices are incompatible! No preconditioner is applied.");
    return;
  }
  if (hasZero(d)) {
    Numerics_ReportLine("Diagonal has zero entry. No preconditioner is applied.");
    return;
  }
  if (!matrix.hasStorage()) return;
  for (uint32_t k = 0; k < n; ++k) {
    const T dk = d.data[k];
    for (uint32_t p = matrix.start[k]; p < matrix.start[k + 1]; ++p) matrix.value[p] = matrix.value[p] / dk;
  }
}

template <typename T>
void Precond_JacobiVector(DenseVector<T>& v, DenseVector<T> d) {
  if (d.size != v.size) {
    Numerics_ReportLine("Vectors are incompatible! No preconditioner is applied.");
    return;
  }
  if (hasZero(d)) {
    Numerics_ReportLine("Diagonal has zero entry. No preconditioner is applied.");
    return;
  }
  T* x = v.data.get();
  const T* y = d.data.get();
  for (uint32_t i = 0; i < v.size; ++i) x[i] = x[i] / y[i];
}

#define NUMERICS_PRECOND(T)                                                    \
  template void SparseMatrix<T>::diagonal(DenseVector<T>&) const;              \
  template void SparseMatrix<T>::dropSmallEntries(double, int, bool);          \
  template void Precond_JacobiRows<T>(SparseMatrix<T>&, DenseVector<T>);       \
  template void Precond_JacobiVector<T>(DenseVector<T>&, DenseVector<T>);
NUMERICS_PRECOND(float)
NUMERICS_PRECOND(double)
#undef NUMERICS_PRECOND
