// Where a wave port measures: the one-cell move of its plane and path, the
// output shift shrunk at the grid's edge, and the room its four probes need.
#include <gtest/gtest.h>

#include "ports/Case_Lumped.h"

namespace {

TEST(WavePortPlacement, PlaneShiftAndProbesNearTheGridEdge) {
  const int cells[3] = {20, 12, 10};
  struct Row {
    const char* what;
    int direction;
    bool excited, fourProbe;
    int plane, axisEnd, shiftCells;
    int plane2, shift;
    bool fits;
  };
  // The path runs across the line (along the next axis); its ends lie on
  // the port plane along the line's axis.
  const Row rows[] = {
      {"x+ inside", 1, true, false, 3, 3, 4, 4, 4, true},
      {"x+ near the far end", 1, true, false, 15, 15, 4, 16, 3, true},
      {"x+ at the far end", 1, true, false, 20, 20, 4, 19, 0, true},
      {"x- near the start", 2, true, false, 3, 3, 4, 2, 1, true},
      {"x- at the start", 2, true, false, 0, 0, 4, 1, 0, true},
      {"y+ to N - 1", 3, true, false, 6, 6, 9, 7, 4, true},
      {"z+ may reach node Nz", 5, true, false, 5, 5, 4, 6, 4, true},
      {"z+ one short", 5, true, false, 7, 7, 4, 8, 2, true},
      {"passive x+ moves back", 1, false, false, 3, 3, 4, 2, 0, true},
      {"passive x- moves forward", 2, false, false, 3, 3, 4, 4, 0, true},
      {"passive at the start stays at 1", 1, false, false, 0, 0, 4, 1, 0, true},
      {"four probes inside", 1, true, true, 3, 3, 4, 4, 4, true},
      {"four probes just fit", 1, true, true, 8, 8, 4, 9, 4, true},
      {"four probes shrink the shift", 1, true, true, 10, 10, 4, 11, 2, true},
      {"four probes: last fits at n = 0", 1, true, true, 12, 12, 4, 13, 0, true},
      {"four probes do not fit", 1, true, true, 13, 13, 4, 14, 0, false},
      {"four probes backwards", 2, true, true, 9, 9, 4, 8, 1, true},
      {"four probes backwards do not fit", 2, true, true, 7, 7, 4, 6, 0, false},
      {"four probes on a passive port are ignored", 1, false, true, 18, 18, 4, 17, 0, true},
  };
  for (const Row& r : rows) {
    const int axis = (r.direction - 1) / 2, across = (axis + 1) % 3;
    int ends[6] = {1, 1, 1, 1, 1, 1};
    ends[axis] = ends[3 + axis] = r.axisEnd;
    ends[across] = 2;
    ends[3 + across] = 4;
    const WavePortPlacement p =
        WavePort_Place(r.direction, r.excited, r.fourProbe && r.excited, r.plane, ends, r.shiftCells, cells);
    EXPECT_EQ(p.plane, r.plane2) << r.what;
    EXPECT_EQ(p.ends[axis], r.plane2) << r.what;
    EXPECT_EQ(p.ends[3 + axis], r.plane2) << r.what;
    EXPECT_EQ(p.ends[across], 2) << r.what;
    EXPECT_EQ(p.ends[3 + across], 4) << r.what;
    EXPECT_EQ(p.shift, r.shift) << r.what;
    EXPECT_EQ(p.fits, r.fits) << r.what;
    if (!r.fits) continue;
    // The last output stays inside the grid by the base output's test.
    const int last = r.shift + (r.fourProbe && r.excited ? 6 : 0);
    const int N = cells[axis];
    if (r.excited) {
      if (r.direction == 5) {
        EXPECT_LE(p.ends[axis] + last, N) << r.what;
      } else if (r.direction % 2 == 1) {
        EXPECT_LT(p.ends[axis] + last, N) << r.what;
      } else {
        EXPECT_GT(p.ends[axis] - last, 0) << r.what;
      }
    }
  }
}

TEST(WavePortPlacement, AnUnknownDirectionMovesNothing) {
  const int cells[3] = {10, 10, 10};
  const int ends[6] = {3, 4, 5, 3, 4, 7};
  const WavePortPlacement p = WavePort_Place(7, true, false, 5, ends, 4, cells);
  EXPECT_EQ(p.plane, 5);
  EXPECT_EQ(p.shift, 4);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(p.ends[a], ends[a]);
}

}  // namespace
