// The trimming of a region's material line to its inner box on process 0:
// with a lower overlap on an axis, the builder's lines carry one extra fine
// line below the inner box on that axis, so every index on it drops by one
// and the lines on the extra line (index 0) or beyond the inner box's last
// line (index n * r + 2) are not sent.  Each axis of each line direction is
// checked on its own, so a transverse axis trimmed twice or never shows.
#include <gtest/gtest.h>

#include <vector>

#include "subgrid/Subgrid_Case.h"

namespace {

int& at(EdgeSegment& s, int a) { return a == 0 ? s.i : a == 1 ? s.j : s.k; }
int at(const EdgeSegment& s, int a) { return a == 0 ? s.i : a == 1 ? s.j : s.k; }

// A line along axis at the transverse indices of c (its own index unused):
// the start record and one material entry at position 2 on the line.
std::vector<EdgeSegment> line(int axis, const int c[3]) {
  EdgeSegment s{};
  s.axis = axis;
  s.i = c[0];
  s.j = c[1];
  s.k = c[2];
  at(s, axis) = 0;
  s.eps = 1.0f;
  EdgeSegment e = s;
  at(e, axis) = 2;
  e.position = 0.25f;
  e.eps = 4.0f;
  return {s, e};
}

// Inner box of 2, 3, 4 coarse cells, ratio 3: 6, 9, 12 fine cells.
const int kCells[3] = {2, 3, 4};
const int kRatio[3] = {3, 3, 3};

}  // namespace

TEST(SubgridTrimLine, EveryTransverseAxisDropsByOneWithItsOwnLowOverlap) {
  const int start[3] = {4, 5, 6};
  for (int axis = 0; axis < 3; ++axis)
    for (int t = 0; t < 3; ++t) {
      if (t == axis) continue;
      // Only the low overlap of the transverse axis t.
      int margins[6] = {0, 0, 0, 0, 0, 0};
      margins[2 * t] = 1;
      std::vector<EdgeSegment> L = line(axis, start);
      ASSERT_TRUE(Subgrid_TrimLine(L, axis, kCells, kRatio, margins)) << "line along " << axis << ", overlap " << t;
      ASSERT_EQ(L.size(), 2u);
      for (const EdgeSegment& s : L)
        for (int b = 0; b < 3; ++b) {
          if (b == axis) continue;
          EXPECT_EQ(at(s, b), start[b] - (b == t ? 1 : 0))
              << "line along " << axis << ", overlap on " << t << ", index on " << b;
        }
      EXPECT_EQ(at(L[1], axis), 2);
    }
}

TEST(SubgridTrimLine, OverlapOnEverySideMovesBothTransverseIndicesAndTheLineStart) {
  const int margins[6] = {1, 1, 1, 1, 1, 1};
  const int start[3] = {4, 5, 6};
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<EdgeSegment> L = line(axis, start);
    ASSERT_TRUE(Subgrid_TrimLine(L, axis, kCells, kRatio, margins)) << "line along " << axis;
    // The start record moves to -1 along the line and is not sent; the
    // entry moved to 1 gets a copy of it at 0 before it.
    ASSERT_EQ(L.size(), 2u) << "line along " << axis;
    for (const EdgeSegment& c : L)
      for (int b = 0; b < 3; ++b) {
        if (b == axis) continue;
        EXPECT_EQ(at(c, b), start[b] - 1) << "along " << axis << " on " << b;
      }
    EXPECT_EQ(at(L[0], axis), 0);
    EXPECT_FLOAT_EQ(L[0].eps, 1.0f);
    EXPECT_EQ(at(L[1], axis), 1);
    EXPECT_FLOAT_EQ(L[1].eps, 4.0f);
  }
}

TEST(SubgridTrimLine, LinesOnTheExtraLineOrBeyondTheBoxAreNotSent) {
  const int margins[6] = {1, 1, 1, 1, 1, 1};
  for (int axis = 0; axis < 3; ++axis)
    for (int t = 0; t < 3; ++t) {
      if (t == axis) continue;
      const int last = kCells[t] * kRatio[t] + 2;
      for (int c : {0, 1, last - 1, last}) {
        int where[3] = {3, 3, 3};
        where[t] = c;
        std::vector<EdgeSegment> L = line(axis, where);
        const bool sent = Subgrid_TrimLine(L, axis, kCells, kRatio, margins);
        EXPECT_EQ(sent, c != 0 && c != last) << "line along " << axis << " at " << c << " on " << t;
        if (sent) {
          EXPECT_EQ(at(L[0], t), c - 1) << "line along " << axis << " at " << c << " on " << t;
        }
      }
    }
}
