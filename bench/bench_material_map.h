// A material cell map for the benchmarks: planes x rows x row slots of
// record pointers, with the row and plane pointer tables the kernels take.
#pragma once

#include <cstddef>
#include <vector>

template <typename Record>
class Bench_MaterialMap {
 public:
  // Every slot set to fill; cellRecords() sets them one by one afterwards.
  void build(std::size_t planes, std::size_t rows, std::size_t row, Record* fill) {
    slots_.assign(planes * rows * row, fill);
    rows_.resize(planes * rows);
    planes_.resize(planes);
    for (std::size_t p = 0; p < planes; ++p) {
      for (std::size_t r = 0; r < rows; ++r) rows_[p * rows + r] = &slots_[(p * rows + r) * row];
      planes_[p] = &rows_[p * rows];
    }
  }
  std::vector<Record*>& cellRecords() { return slots_; }
  Record**** table() { return planes_.data(); }

 private:
  std::vector<Record*> slots_;
  std::vector<Record**> rows_;
  std::vector<Record***> planes_;
};
