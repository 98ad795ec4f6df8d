/*
 * Storage behind the mesh tables: flat vectors addressed by 1-based rows, plus small rounding
 * helpers. A table must be resized before its rows are set, and resizing discards the old
 * contents.
 */
#include "Mesh_Tables.h"

#include <cmath>

void MeshPointTable::resize(uint32_t n, uint32_t w) {
  data_.clear();
  data_.shrink_to_fit();
  data_.assign(std::size_t(n) * w, 0.0);
  count = n;
  width = w;
}

void MeshPointTable::setRow(uint32_t i, const double* values) {
  // Row 0 wraps to the largest unsigned value, so this one test rejects both 0 and rows above
  // count.
  if (i - 1u >= count) return;
  double* r = &data_[std::size_t(i - 1u) * width];
  for (uint32_t j = 0; j < width; ++j) r[j] = values[j];
}

void MeshPointTable::clear() {
  data_.clear();
  data_.shrink_to_fit();
  count = 0;
}

void MeshPairTable::resize(uint32_t n) {
  data_.clear();
  data_.shrink_to_fit();
  data_.assign(std::size_t(n) * 2u, 0);
  count = n;
}

void MeshPairTable::setRow(uint32_t i, int32_t a, int32_t b) {
  if (i - 1u >= count) return;
  data_[std::size_t(i - 1u) * 2u] = a;
  data_[std::size_t(i - 1u) * 2u + 1u] = b;
}

void MeshPairTable::clear() {
  data_.clear();
  data_.shrink_to_fit();
  count = 0;
}

void MeshRaggedTable::resize(uint32_t n) {
  clear();
  offset_.assign(n, 0u);
  length_.assign(n, 0u);
  count = n;
}

void MeshRaggedTable::setRow(uint32_t i, uint32_t n, const int32_t* values) {
  if (i - 1u >= count) return;
  // The room is judged by the current length, not the largest one held: a row set to 4, then 2,
  // then 4 values moves to the end of the block the last time.
  if (n <= length_[i - 1u]) {  // fits in the row's own room
    for (uint32_t j = 0; j < n; ++j) data_[offset_[i - 1u] + j] = values[j];
  } else {
    // The offset is read before the insert, while size() still marks the new row's start. values
    // must not point into this table's own block, which the insert may move.
    offset_[i - 1u] = uint32_t(data_.size());
    data_.insert(data_.end(), values, values + n);
  }
  length_[i - 1u] = n;
}

void MeshRaggedTable::clear() {
  data_.clear();
  data_.shrink_to_fit();
  offset_.clear();
  offset_.shrink_to_fit();
  length_.clear();
  length_.shrink_to_fit();
  count = 0;
}

void MeshTaggedList::resize(uint32_t n) {
  rows_.clear();
  rows_.shrink_to_fit();
  rows_.resize(n);
  count = n;
}

void MeshTaggedList::setRow(uint32_t i, int32_t tag, uint32_t n, const int32_t* pairs) {
  if (i - 1u >= count) return;
  Row& r = rows_[i - 1u];
  r.tag = tag;
  r.pairs.assign(pairs, pairs + 2u * std::size_t(n));
}

void MeshTaggedList::clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  count = 0;
}

std::size_t MeshTaggedList::bytes() const {
  std::size_t b = rows_.capacity() * sizeof(Row);
  for (const Row& r : rows_) b += r.pairs.capacity() * sizeof(int32_t);
  return b;
}

int Mesh_Round(double x) {
  const double f = std::floor(x);
  const double c = std::ceil(x);
  // 2.5 gives 3 and -2.5 gives -2, as a tie goes to the ceiling.
  return int(x - f < c - x ? f : c);
}

std::unique_ptr<double[]> Mesh_FilledArray(std::size_t n, double value) {
  std::unique_ptr<double[]> a(new double[n]);
  for (std::size_t i = 0; i < n; ++i) a[i] = value;
  return a;
}

// 2.3 rounds to its floor, 2; 2.95 rounds to 3 and is 0.05 short, so 3; 2.7 also rounds to 3 but
// is 0.3 short, so 2.
int Subgrid_FloorTolerant(double x) {
  const int n = Mesh_Round(x);
  if (double(n) == std::floor(x)) return n;
  if (double(n) == std::ceil(x) && double(n) - x < 0.1) return n;
  return n - 1;
}
