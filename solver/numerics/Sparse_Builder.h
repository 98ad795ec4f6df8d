// SparseBuilder: a sparse matrix under assembly, entry by entry, in any
// order and with repeated contributions to one entry.
//
// Each line (a row for orientation 0, a column for any other orientation)
// keeps its entries ordered by their 0-based position along the line, the
// key.  A line is a balanced search tree, so an insertion costs O(log n)
// in the line's length, and O(1) when the keys of a line arrive in
// ascending order (the usual assembly order); no walk recurses deeper than
// the tree's height.  Nodes come from one pool per builder and are released
// only all together (resize, clear, destruction).
//
// Calling order: resize, then any number of set/add, then
// SparseMatrix::fromBuilder or toArrays, then clear, destruction or the
// next resize.  Instantiated for float and double.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <vector>

template <typename T>
class SparseBuilder {
 public:
  SparseBuilder() = default;
  ~SparseBuilder();
  SparseBuilder(const SparseBuilder&) = delete;
  SparseBuilder& operator=(const SparseBuilder&) = delete;

  // Releases every entry and prepares an empty rows x cols builder; a
  // non-zero orientation keeps one line per column, 0 one per row.
  void resize(uint32_t rows, uint32_t cols, int32_t orientation);
  // Stores v at the 1-based position (i, j), replacing a value already
  // there.  A position outside the matrix writes "Parametri oltre le
  // dimensioni della matrice" and changes nothing.  A zero is stored like
  // any other value.
  void set(uint32_t i, uint32_t j, T v);
  // Adds v to the entry at (i, j), creating it with v when absent; a
  // position outside the matrix is reported as for set.
  void add(uint32_t i, uint32_t j, T v);
  // Releases everything: rows, cols, count and orientation 0, no lines.
  void clear();

  // Every entry as a 0-based triplet (line, key, value), ordered by line and
  // within a line by ascending key; for orientation 0 a triplet is
  // (row - 1, column - 1, value).  The three vectors are replaced; the
  // builder is not changed.
  void toArrays(std::vector<uint32_t>& lineOf, std::vector<uint32_t>& keyOf, std::vector<T>& valueOf) const;

  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }
  uint32_t count() const { return count_; }
  int32_t orientation() const { return orientation_; }
  // Number of lines: cols for a non-zero orientation, else rows; 0 in the
  // empty state.
  uint32_t lineCount() const { return uint32_t(lines_.size()); }
  // Writes the entries of line k (0-based) in ascending key order at
  // keys[position], values[position], ...; returns the position after the
  // last one written.
  uint32_t collectLine(uint32_t k, uint32_t* keys, T* values, uint32_t position) const;

 private:
  using Line = std::pmr::map<uint32_t, T>;
  bool locate(uint32_t i, uint32_t j, uint32_t& line, uint32_t& key) const;
  void release();

  uint32_t rows_ = 0;
  uint32_t cols_ = 0;
  uint32_t count_ = 0;
  int32_t orientation_ = 0;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> pool_;
  std::vector<Line> lines_;
};
