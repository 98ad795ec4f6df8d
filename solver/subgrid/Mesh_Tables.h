// Tables of the sub-grid shell mesh and the numeric helpers that the mesh,
// geometry and operator builders share.
//
// Rows are 1-based; row 0 never exists.  Every lookup outside a table
// (row 0, a row above count, a column outside the row) answers 0 and never
// fails, so a missing cell or node reads as position 0.  Writes outside a
// table change nothing.  Each table owns its storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Rows of `width` doubles (width 3 for coordinates).
class MeshPointTable {
 public:
  uint32_t count = 0;
  uint32_t width = 0;

  // Drops every row, then n rows of width zeros.
  void resize(uint32_t n, uint32_t width);
  // Copies width values into row i; nothing unless 1 <= i <= count.
  void setRow(uint32_t i, const double* values);
  // Element j (1-based) of row i, 0.0 outside the table.
  double value(uint32_t i, uint32_t j) const {
    if (i - 1u >= count || j - 1u >= width) return 0.0;
    return data_[std::size_t(i - 1u) * width + (j - 1u)];
  }
  // Row i, or none outside the table.
  double* row(uint32_t i) { return i - 1u < count ? &data_[std::size_t(i - 1u) * width] : nullptr; }
  const double* row(uint32_t i) const { return i - 1u < count ? &data_[std::size_t(i - 1u) * width] : nullptr; }
  void clear();
  std::size_t bytes() const { return data_.capacity() * sizeof(double); }

 private:
  std::vector<double> data_;
};

// Rows of two signed 32-bit integers.
class MeshPairTable {
 public:
  uint32_t count = 0;

  // Drops every row, then n rows (0, 0).
  void resize(uint32_t n);
  void setRow(uint32_t i, int32_t a, int32_t b);
  // j is 1 or 2; 0 outside the table.
  int32_t value(uint32_t i, uint32_t j) const {
    if (i - 1u >= count || j - 1u >= 2u) return 0;
    return data_[std::size_t(i - 1u) * 2u + (j - 1u)];
  }
  void clear();
  std::size_t bytes() const { return data_.capacity() * sizeof(int32_t); }

 private:
  std::vector<int32_t> data_;
};

// Rows of any length of signed 32-bit integers.  The values of all rows
// are kept in one block, each row as an offset and a length into it; a row
// that is set again gets new room at the end of the block (the tables are
// filled once, row by row).
class MeshRaggedTable {
 public:
  uint32_t count = 0;

  // Drops every row, then n empty rows.
  void resize(uint32_t n);
  // Replaces row i by a copy of n values; nothing unless 1 <= i <= count.
  void setRow(uint32_t i, uint32_t n, const int32_t* values);
  // Length of row i, 0 outside the table.
  uint32_t length(uint32_t i) const { return i - 1u < count ? length_[i - 1u] : 0u; }
  // Element j (1-based) of row i; 0 outside the table or the row.
  int32_t value(uint32_t i, uint32_t j) const {
    if (i - 1u >= count || j - 1u >= length_[i - 1u]) return 0;
    return data_[offset_[i - 1u] + (j - 1u)];
  }
  // The values of row i (length(i) of them); none outside the table.
  const int32_t* row(uint32_t i) const { return i - 1u < count ? data_.data() + offset_[i - 1u] : nullptr; }
  void clear();
  std::size_t bytes() const {
    return data_.capacity() * sizeof(int32_t) + (offset_.capacity() + length_.capacity()) * sizeof(uint32_t);
  }

 private:
  std::vector<uint32_t> offset_;
  std::vector<uint32_t> length_;
  std::vector<int32_t> data_;
};

// Rows of a tag and a list of pairs.
class MeshTaggedList {
 public:
  uint32_t count = 0;

  // Drops every row, then n rows with tag 0 and no pairs.
  void resize(uint32_t n);
  // Replaces row i: its tag and n pairs (2n values); nothing unless
  // 1 <= i <= count.
  void setRow(uint32_t i, int32_t tag, uint32_t n, const int32_t* pairs);
  // The tag of row i, 0 outside the table.
  int32_t tag(uint32_t i) const { return i - 1u < count ? rows_[i - 1u].tag : 0; }
  // Number of pairs of row i, 0 outside the table.
  uint32_t pairCount(uint32_t i) const { return i - 1u < count ? uint32_t(rows_[i - 1u].pairs.size() / 2) : 0u; }
  void clear();
  std::size_t bytes() const;

 private:
  struct Row {
    int32_t tag = 0;
    std::vector<int32_t> pairs;
  };
  std::vector<Row> rows_;
};

// ---- numeric helpers ----
inline double Mesh_Max(double a, double b) { return a > b ? a : b; }
inline double Mesh_Min(double a, double b) { return a < b ? a : b; }
// 1, -1 or 0.
inline int Mesh_Sign(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }
// The nearer of floor(x) and ceil(x); ceil(x) when both are equally near.
int Mesh_Round(double x);
// A new array of n doubles, all equal to value.
std::unique_ptr<double[]> Mesh_FilledArray(std::size_t n, double value);
// Exchanges array[i] and array[j].
inline void Mesh_SwapInts(int32_t* array, std::size_t i, std::size_t j) {
  const int32_t t = array[i];
  array[i] = array[j];
  array[j] = t;
}
// The integer x stands on: a value less than 0.1 below an integer counts as
// that integer, every other value is rounded down.
int Subgrid_FloorTolerant(double x);
