/*
 * Holds a compressed matrix as three arrays: line starts, positions along the line, and values. It
 * is filled from a builder line by line, and regroup then serves both to change the storage
 * direction and to transpose. The orientation flag decides whether lines are rows or columns, so
 * it must be set before lines() is asked for a result's size. Copies, transposes, scaled matrices
 * and blocks get arrays of their own, while moves hand the arrays over.
 */
#include "Sparse_Matrix.h"

#include "Numerics_Message.h"

#include <algorithm>
#include <cstdint>

namespace {

// Groups the entries of a compressed matrix by their position: entry x of
// old line i becomes an entry of new line x with position i.  A counting
// sort, so the new lines are in ascending position order and no two
// entries are compared.
template <typename T>
void regroup(uint32_t oldLines, uint32_t newLines, uint32_t nnz, const uint32_t* start, const uint32_t* index,
             const T* value, std::unique_ptr<uint32_t[]>& newStart, std::unique_ptr<uint32_t[]>& newIndex,
             std::unique_ptr<T[]>& newValue) {
  newStart.reset(new uint32_t[std::size_t(newLines) + 1]);
  newIndex.reset(new uint32_t[nnz]);
  newValue.reset(new T[nnz]);
  uint32_t* s = newStart.get();
  std::fill_n(s, std::size_t(newLines) + 1, 0u);
  // Counts go one slot to the right so that the running sums give starts. Rows {0, 2} and {2}
  // regrouped into 3 lines count as 0, 1, 0, 2 and sum to the starts 0, 1, 1, 3.
  for (uint32_t p = 0; p < nnz; ++p) ++s[index[p] + 1];
  for (uint32_t k = 0; k < newLines; ++k) s[k + 1] += s[k];
  // s[x] is now the next free slot of new line x; afterwards it is the end
  // of line x, which the shift below turns back into its start.
  for (uint32_t i = 0; i < oldLines; ++i) {
    for (uint32_t p = start[i]; p < start[i + 1]; ++p) {
      const uint32_t slot = s[index[p]]++;
      newIndex[slot] = i;
      newValue[slot] = value[p];
    }
  }
  // In the example the slots now read 1, 1, 3, 3, and the shift restores 0, 1, 1, 3. It must run
  // downwards, or s[0] would be copied into every slot.
  for (uint32_t k = newLines; k > 0; --k) s[k] = s[k - 1];
  s[0] = 0;
}

}  // namespace

template <typename T>
SparseMatrix<T>::SparseMatrix(const SparseMatrix& source) {
  *this = source;
}

template <typename T>
SparseMatrix<T>::SparseMatrix(SparseMatrix&& source) noexcept
    : rows(source.rows),
      cols(source.cols),
      nnz(source.nnz),
      orientation(source.orientation),
      start(std::move(source.start)),
      index(std::move(source.index)),
      value(std::move(source.value)) {
  // The arrays have left the source, so its sizes are zeroed to match and it reads as an empty
  // matrix.
  source.rows = source.cols = source.nnz = 0;
  source.orientation = 0;
}

template <typename T>
SparseMatrix<T>& SparseMatrix<T>::operator=(const SparseMatrix& source) {
  if (this == &source) return *this;
  start.reset();
  index.reset();
  value.reset();
  rows = source.rows;
  cols = source.cols;
  nnz = source.nnz;
  orientation = source.orientation;
  if (!source.hasStorage()) return *this;
  // lines() depends on the sizes and orientation assigned above, so it can only be asked from here
  // on.
  const std::size_t n = std::size_t(lines()) + 1;
  start.reset(new uint32_t[n]);
  index.reset(new uint32_t[nnz]);
  value.reset(new T[nnz]);
  std::copy_n(source.start.get(), n, start.get());
  std::copy_n(source.index.get(), nnz, index.get());
  std::copy_n(source.value.get(), nnz, value.get());
  return *this;
}

template <typename T>
SparseMatrix<T>& SparseMatrix<T>::operator=(SparseMatrix&& source) noexcept {
  if (this == &source) return *this;
  rows = source.rows;
  cols = source.cols;
  nnz = source.nnz;
  orientation = source.orientation;
  start = std::move(source.start);
  index = std::move(source.index);
  value = std::move(source.value);
  source.rows = source.cols = source.nnz = 0;
  source.orientation = 0;
  return *this;
}

template <typename T>
void SparseMatrix<T>::fromBuilder(const SparseBuilder<T>& builder) {
  rows = builder.rows();
  cols = builder.cols();
  orientation = builder.orientation();
  nnz = builder.count();
  const uint32_t n = builder.lineCount();
  start.reset(new uint32_t[std::size_t(n) + 1]);
  index.reset(new uint32_t[nnz]);
  value.reset(new T[nnz]);
  start[0] = 0;
  uint32_t position = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // collectLine returns the slot after the last one written, which is both the end of line k and
    // the start of the next. The builder's ascending keys make each line ascending here too.
    position = builder.collectLine(k, index.get(), value.get(), position);
    start[k + 1] = position;
  }
}

template <typename T>
void SparseMatrix<T>::setOrientation(int32_t flag) {
  if (flag == orientation) return;
  if (hasStorage()) {
    // The old line count has to be taken while orientation still has its old value; the flag
    // changes only after the arrays have been replaced.
    const uint32_t oldLines = lines();
    const uint32_t newLines = flag != 0 ? cols : rows;
    std::unique_ptr<uint32_t[]> s, x;
    std::unique_ptr<T[]> v;
    regroup(oldLines, newLines, nnz, start.get(), index.get(), value.get(), s, x, v);
    start = std::move(s);
    index = std::move(x);
    value = std::move(v);
  }
  orientation = flag;
}

template <typename T>
SparseMatrix<T> SparseMatrix<T>::transpose() const {
  SparseMatrix r;
  r.rows = cols;
  r.cols = rows;
  r.nnz = nnz;
  r.orientation = orientation;
  // The flag stays the same while rows and cols swap, so the regrouped lines are the transpose's
  // own: an entry at position x of row i lands at position i of row x.
  if (hasStorage()) regroup(lines(), r.lines(), nnz, start.get(), index.get(), value.get(), r.start, r.index, r.value);
  return r;
}

template <typename T>
SparseMatrix<T> SparseMatrix<T>::scaled(const T& s) const {
  SparseMatrix r;
  r.rows = rows;
  r.cols = cols;
  r.nnz = nnz;
  r.orientation = orientation;
  if (!hasStorage()) return r;
  const std::size_t n = std::size_t(lines()) + 1;
  r.start.reset(new uint32_t[n]);
  r.index.reset(new uint32_t[nnz]);
  r.value.reset(new T[nnz]);
  std::copy_n(start.get(), n, r.start.get());
  std::copy_n(index.get(), nnz, r.index.get());
  const T f = s;
  const T* a = value.get();
  T* b = r.value.get();
  // The pattern is kept whatever the factor, so entries that become zero stay stored.
  for (uint32_t p = 0; p < nnz; ++p) b[p] = f * a[p];
  return r;
}

template <typename T>
SparseMatrix<T> SparseMatrix<T>::subMatrix(uint32_t r0, uint32_t c0, uint32_t nR, uint32_t nC) const {
  // The block must start inside the matrix and end inside it; the sums are
  // formed without wrapping.
  if (r0 == 0 || c0 == 0 || uint64_t(r0) + nR > uint64_t(rows) + 1 || uint64_t(c0) + nC > uint64_t(cols) + 1)
    Numerics_Fatal("Non si può estrarre la sottomatrice");
  SparseMatrix r;
  r.rows = nR;
  r.cols = nC;
  r.orientation = orientation;
  // Lines of the block and the window of positions taken from them.
  const bool byColumns = orientation != 0;
  const uint32_t firstLine = byColumns ? c0 - 1 : r0 - 1;
  const uint32_t lineCount = byColumns ? nC : nR;
  const uint32_t low = byColumns ? r0 - 1 : c0 - 1;
  const uint32_t width = byColumns ? nR : nC;
  r.start.reset(new uint32_t[std::size_t(lineCount) + 1]);
  r.start[0] = 0;
  // Without storage x is null and both passes skip the entries, yet the block still gets a full
  // array of starts, all 0.
  const uint32_t* x = hasStorage() ? index.get() : nullptr;
  uint32_t total = 0;
  for (uint32_t k = 0; k < lineCount; ++k) {
    if (x) {
      const uint32_t l = firstLine + k;
      // One unsigned comparison tests both ends of the window, as a position below low wraps to a
      // huge number. With low = 2 and width = 3, position 1 becomes 4294967295 and is dropped, 4
      // becomes 2 and is kept, and 5 becomes 3 and is dropped.
      for (uint32_t p = start[l]; p < start[l + 1]; ++p) total += (x[p] - low < width);
    }
    r.start[k + 1] = total;
  }
  r.nnz = total;
  r.index.reset(new uint32_t[total]);
  r.value.reset(new T[total]);
  uint32_t q = 0;
  if (x) {
    for (uint32_t k = 0; k < lineCount; ++k) {
      const uint32_t l = firstLine + k;
      for (uint32_t p = start[l]; p < start[l + 1]; ++p) {
        // The test must match the counting pass exactly, since the arrays were sized from its
        // total. Entries keep their order, so an ascending line gives an ascending line of the
        // block.
        if (x[p] - low < width) {
          r.index[q] = x[p] - low;
          r.value[q] = value[p];
          ++q;
        }
      }
    }
  }
  return r;
}

// The member definitions are visible only here, so a further element type needs its own
// instantiation.
template class SparseMatrix<float>;
template class SparseMatrix<double>;
