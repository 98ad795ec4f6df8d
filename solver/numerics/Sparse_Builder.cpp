/*
 * Collects matrix entries in one ordered map per line, with all map nodes drawn from a single
 * pool. Both set and add pass through locate, which checks the 1-based position and turns it into
 * a line and a key. The running count of distinct entries is what the export sizes its arrays by,
 * so it must rise exactly when a node is created.
 */
#include "Sparse_Builder.h"

#include "Numerics_Message.h"

template <typename T>
SparseBuilder<T>::~SparseBuilder() {
  release();
}

template <typename T>
void SparseBuilder<T>::release() {
  // The lines go before the pool that holds their nodes.
  lines_.clear();
  lines_.shrink_to_fit();
  pool_.reset();
}

template <typename T>
void SparseBuilder<T>::resize(uint32_t rows, uint32_t cols, int32_t orientation) {
  release();
  rows_ = rows;
  cols_ = cols;
  orientation_ = orientation;
  count_ = 0;
  pool_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
  const uint32_t n = orientation != 0 ? cols : rows;
  lines_.reserve(n);
  // Handing each map this allocator is what ties its nodes to the pool, so the pool has to be
  // created before the lines.
  const std::pmr::polymorphic_allocator<std::pair<const uint32_t, T>> alloc(pool_.get());
  for (uint32_t k = 0; k < n; ++k) lines_.emplace_back(alloc);
}

template <typename T>
void SparseBuilder<T>::clear() {
  release();
  rows_ = cols_ = count_ = 0;
  orientation_ = 0;
}

template <typename T>
bool SparseBuilder<T>::locate(uint32_t i, uint32_t j, uint32_t& line, uint32_t& key) const {
  // For i = 0 the unsigned subtraction wraps to 4294967295, which is never below rows_, so one
  // comparison rejects both zero and too large. After clear every position fails here.
  if (i - 1u >= rows_ || j - 1u >= cols_) {
    Numerics_Report("Parametri oltre le dimensioni della matrice");
    return false;
  }
  if (orientation_ != 0) {
    line = j - 1u;
    key = i - 1u;
  } else {
    line = i - 1u;
    key = j - 1u;
  }
  return true;
}

template <typename T>
void SparseBuilder<T>::set(uint32_t i, uint32_t j, T v) {
  uint32_t l, key;
  if (!locate(i, j, l, key)) return;
  Line& line = lines_[l];
  // A key beyond the line's last one goes straight to the end, without a search.
  if (line.empty() || line.rbegin()->first < key) {
    line.emplace_hint(line.end(), key, v);
    ++count_;
    return;
  }
  auto it = line.lower_bound(key);
  if (it != line.end() && it->first == key) {
    it->second = v;
  } else {
    line.emplace_hint(it, key, v);
    ++count_;
  }
}

template <typename T>
void SparseBuilder<T>::add(uint32_t i, uint32_t j, T v) {
  uint32_t l, key;
  if (!locate(i, j, l, key)) return;
  Line& line = lines_[l];
  if (line.empty() || line.rbegin()->first < key) {
    line.emplace_hint(line.end(), key, v);
    ++count_;
    return;
  }
  auto it = line.lower_bound(key);
  if (it != line.end() && it->first == key) {
    it->second = v + it->second;
  } else {
    line.emplace_hint(it, key, v);
    ++count_;
  }
}

template <typename T>
uint32_t SparseBuilder<T>::collectLine(uint32_t k, uint32_t* keys, T* values, uint32_t position) const {
  for (const auto& [key, value] : lines_[k]) {
    keys[position] = key;
    values[position] = value;
    ++position;
  }
  return position;
}

template <typename T>
void SparseBuilder<T>::toArrays(std::vector<uint32_t>& lineOf, std::vector<uint32_t>& keyOf,
                                std::vector<T>& valueOf) const {
  // collectLine writes through bare pointers, so the arrays must have their full size beforehand.
  lineOf.assign(count_, 0u);
  keyOf.assign(count_, 0u);
  valueOf.assign(count_, T(0));
  uint32_t position = 0;
  for (uint32_t k = 0; k < lineCount(); ++k) {
    const uint32_t first = position;
    position = collectLine(k, keyOf.data(), valueOf.data(), position);
    for (uint32_t p = first; p < position; ++p) lineOf[p] = k;
  }
}

template class SparseBuilder<float>;
template class SparseBuilder<double>;
