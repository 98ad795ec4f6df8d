// Two sub-grids on shared coarse cells would both replace the coarse fields
// there: process 0 refuses a record whose outer box (the refined box with
// its overlap layers) shares a cell with an earlier one's.  Boxes that only
// touch on a face, edge or corner share no cell and stay.
#include <gtest/gtest.h>

#include "subgrid/Subgrid_Case.h"

namespace {

// A record whose refined box is lo + m .. hi - m with m overlap layers on
// every side, so that its outer box is cells lo .. hi - 1.
Subgrid_InputRecord record(const int lo[3], const int hi[3], int m) {
  Subgrid_InputRecord r{};
  r.owner = 0;
  r.rx = r.ry = r.rz = 3;
  r.fx0 = lo[0] + m, r.fx1 = hi[0] - m;
  r.fy0 = lo[1] + m, r.fy1 = hi[1] - m;
  r.fz0 = lo[2] + m, r.fz1 = hi[2] - m;
  for (int& v : r.overlap) v = m;
  return r;
}

struct Row {
  const char* what;
  int lo[3], hi[3];  // the new record's outer box
  int found;         // the earlier record it overlaps, or -1
};

TEST(SubgridOverlap, OuterBoxesSharingACellAreFound) {
  // Earlier records: cells 4..9 on every axis (overlap 1), and 20..25 on x.
  const int lo0[3] = {4, 4, 4}, hi0[3] = {10, 10, 10};
  const int lo1[3] = {20, 4, 4}, hi1[3] = {26, 10, 10};
  const Subgrid_InputRecord earlier[2] = {record(lo0, hi0, 1), record(lo1, hi1, 1)};
  const Row rows[] = {
      {"identical", {4, 4, 4}, {10, 10, 10}, 0},
      {"shifted by one cell", {5, 5, 5}, {11, 11, 11}, 0},
      {"inside the other", {6, 6, 6}, {8, 8, 8}, 0},
      {"around the other", {0, 0, 0}, {30, 30, 30}, 0},
      {"one shared layer of cells on x", {9, 4, 4}, {15, 10, 10}, 0},
      {"the second one only", {24, 4, 4}, {28, 10, 10}, 1},
      {"touching the face x = 10", {10, 4, 4}, {16, 10, 10}, -1},
      {"touching both on x", {10, 4, 4}, {20, 10, 10}, -1},
      {"touching an edge", {10, 10, 4}, {16, 16, 10}, -1},
      {"beside on y", {4, 12, 4}, {10, 18, 10}, -1},
      {"between on x", {11, 4, 4}, {19, 10, 10}, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Subgrid_FindOverlap(earlier, 2, r.lo, r.hi), r.found) << r.what;
}

TEST(SubgridOverlap, OverlapLayersCount) {
  // The refined boxes 5..8 and 9..12 touch; with two overlap layers each,
  // the outer boxes 3..10 and 7..14 share cells 7..10.
  const int lo0[3] = {3, 3, 3}, hi0[3] = {11, 11, 11};
  const Subgrid_InputRecord earlier[1] = {record(lo0, hi0, 2)};
  const int lo[3] = {7, 3, 3}, hi[3] = {15, 11, 11};
  EXPECT_EQ(Subgrid_FindOverlap(earlier, 1, lo, hi), 0);
  // No earlier record: nothing to overlap.
  EXPECT_EQ(Subgrid_FindOverlap(earlier, 0, lo, hi), -1);
}

}  // namespace
