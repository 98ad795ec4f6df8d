// Closed outlines cut into plain loops where they meet themselves: on
// seeded random rings, the loops' turns about every sample point add up to
// the winding number of the ring, no two loops cross, no loop crosses
// itself, and the even-odd and winding choices follow from the nesting.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Outline_Loops.h"

namespace {

// Winding number of the closed ring about p.
int winding(const Loop& ring, LoopPoint p) {
  int w = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const LoopPoint &a = ring[i], &b = ring[(i + 1) % n];
    const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y && b.y > p.y && side > 0) ++w;
    if (a.y > p.y && b.y <= p.y && side < 0) --w;
  }
  return w;
}

bool properCross(LoopPoint a, LoopPoint b, LoopPoint c, LoopPoint d) {
  auto cross = [](LoopPoint o, LoopPoint p, LoopPoint q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
  const double eps = 1e-9;
  return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

}  // namespace

TEST(OutlineLoops, RandomRingsBecomePlainLoopsWithTheSameWinding) {
  std::mt19937 random(20261229);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  for (int ringIndex = 0; ringIndex < 60; ++ringIndex) {
    SCOPED_TRACE(ringIndex);
    Loop ring;
    const int n = 4 + ringIndex % 9;
    for (int k = 0; k < n; ++k) ring.push_back({coordinate(random), coordinate(random)});
    const std::vector<Loop> loops = splitIntoSimpleLoops(ring);
    ASSERT_FALSE(loops.empty());
    // No loop crosses itself or another.
    for (size_t a = 0; a < loops.size(); ++a)
      for (size_t b = a; b < loops.size(); ++b)
        for (size_t i = 0; i < loops[a].size(); ++i)
          for (size_t j = 0; j < loops[b].size(); ++j) {
            if (a == b && j <= i) continue;
            const LoopPoint p = loops[a][i], q = loops[a][(i + 1) % loops[a].size()];
            const LoopPoint r = loops[b][j], s = loops[b][(j + 1) % loops[b].size()];
            ASSERT_FALSE(properCross(p, q, r, s)) << "loops " << a << " and " << b;
          }
    // The loops' turns add up to the ring's, and the nesting gives the
    // even-odd and the winding regions.
    const std::vector<int> parents = loopParents(loops);
    const std::vector<bool> evenOdd = loopsFilled(loops, parents, true);
    const std::vector<bool> byWinding = loopsFilled(loops, parents, false);
    for (int sample = 0; sample < 200; ++sample) {
      const LoopPoint p{coordinate(random), coordinate(random)};
      int sum = 0, innermost = -1;
      for (size_t k = 0; k < loops.size(); ++k) {
        const int w = winding(loops[k], p);
        ASSERT_LE(std::abs(w), 1);
        sum += w;
        if (w != 0 && (innermost < 0 || std::fabs(loopArea2(loops[k])) < std::fabs(loopArea2(loops[innermost]))))
          innermost = static_cast<int>(k);
      }
      const int expected = winding(ring, p);
      EXPECT_EQ(sum, expected);
      const bool inEvenOdd = innermost >= 0 && evenOdd[static_cast<size_t>(innermost)];
      const bool inWinding = innermost >= 0 && byWinding[static_cast<size_t>(innermost)];
      EXPECT_EQ(inEvenOdd, expected % 2 != 0);
      EXPECT_EQ(inWinding, expected != 0);
    }
  }
}

TEST(OutlineLoops, StretchesRunForthAndBackEncloseNothing) {
  // A rectangle walked twice is two equal loops; a spike out of a square
  // leaves the square.
  const std::vector<Loop> twice = splitIntoSimpleLoops({{10, 19}, {90, 19}, {90, 21}, {10, 21}, {10, 19}, {90, 19},
                                                        {90, 21}, {10, 21}});
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_NEAR(loopArea2(twice[0]), 320.0, 1e-9);
  EXPECT_NEAR(loopArea2(twice[1]), 320.0, 1e-9);
  const std::vector<Loop> spike = splitIntoSimpleLoops({{0, 0}, {10, 0}, {20, 0}, {10, 0}, {10, 10}, {0, 10}});
  ASSERT_EQ(spike.size(), 1u);
  EXPECT_NEAR(loopArea2(spike[0]), 200.0, 1e-9);
  EXPECT_TRUE(splitIntoSimpleLoops({{0, 0}, {10, 0}, {20, 0}}).empty());
}
