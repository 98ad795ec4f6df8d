// Points filed on a grid of cells of the drawing tolerance, by which the
// converter finds curve ends and curves that lie within the tolerance of
// one another without comparing every pair.
#ifndef TOLERANCE_CELLS_H
#define TOLERANCE_CELLS_H

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Modeller_Geometry.h"
#include "Modeller_Tolerance.h"

// Items filed by the x and y of a point on a grid of cells of the drawing
// tolerance: those within the tolerance of a point lie in the 3 x 3 cells
// around its own.
class ToleranceCells {
 public:
  void add(const Modeller::Vec3& p, size_t item) { cells_[cellOf(p)].push_back(item); }

  // Calls found(item) for the items near p, cell by cell, until it returns
  // true; gives that item, or none.
  template <typename Found>
  std::optional<size_t> findNear(const Modeller::Vec3& p, Found found) const {
    const auto [i, j] = cellOf(p);
    for (long long di = -1; di <= 1; ++di)
      for (long long dj = -1; dj <= 1; ++dj) {
        const auto it = cells_.find({i + di, j + dj});
        if (it == cells_.end()) continue;
        for (size_t item : it->second)
          if (found(item)) return item;
      }
    return std::nullopt;
  }

 private:
  using Cell = std::pair<long long, long long>;
  static Cell cellOf(const Modeller::Vec3& p) {
    const double cell = Modeller::kDrawingTolerance;
    return {static_cast<long long>(std::floor(p.x / cell)), static_cast<long long>(std::floor(p.y / cell))};
  }
  std::map<Cell, std::vector<size_t>> cells_;
};

#endif
