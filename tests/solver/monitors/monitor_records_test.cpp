// Frequency lists of the point and line records, and the owner test of a
// point's cell.
#include <gtest/gtest.h>

#include <vector>

#include "frame/Grid.h"
#include "monitors/Case_Monitor.h"
#include "monitors/Field_at_Point.h"

namespace {

struct FrequencyCase {
  const char* what;
  // Selects which of the two functions the row is run through; the same range can give lists of
  // different length.
  bool point;  // record 132's rule, else record 136's
  float first, last, step;
  // When not empty, this is the expected result as it stands, and first, last and step have no
  // effect.
  std::vector<float> list;
  std::vector<float> expected;
};

// The vectors are compared with exact float equality, so a change in how the entries are computed
// can fail here by one rounding.
TEST(MonitorRecords, FrequencyLists) {
  // In the rounding rows the range holds 2.9999 steps: times 1.001 that is about 3.003, cut to 3
  // steps and four entries, the last one past the given end; cut directly it is 2 steps and three
  // entries.
  const FrequencyCase cases[] = {
      {"point: a range of three", true, 1e9f, 2e9f, 0.5e9f, {}, {1e9f, 1.5e9f, 2e9f}},
      {"line: a range of three", false, 1e9f, 2e9f, 0.5e9f, {}, {1e9f, 1.5e9f, 2e9f}},
      {"line: no step gives the first frequency", false, 3e9f, 5e9f, 0.0f, {}, {3e9f}},
      {"point: no step gives the first frequency", true, 3e9f, 5e9f, 1e-11f, {}, {3e9f}},
      {"an explicit list wins", false, 1e9f, 2e9f, 0.5e9f, {7e9f, 8e9f}, {7e9f, 8e9f}},
      // 0.999... steps: the point rule's 1.001 keeps the last entry, the
      // line rule truncates it away.
      {"point: rounding keeps the end", true, 0.0f, 2.9999f, 1.0f, {}, {0.0f, 1.0f, 2.0f, 3.0f}},
      {"line: rounding drops the end", false, 0.0f, 2.9999f, 1.0f, {}, {0.0f, 1.0f, 2.0f}},
      {"a reversed range gives the first frequency", true, 2e9f, 1e9f, 0.5e9f, {}, {2e9f}},
  };
  for (const FrequencyCase& c : cases) {
    const std::vector<float> got = c.point ? Monitor_PointFrequencies(c.first, c.last, c.step, c.list)
                                           : Monitor_LineFrequencies(c.first, c.last, c.step, c.list);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

struct OwnerCase {
  const char* what;
  int row[6];
  int cell[3];
  // Axes count from 0, so 2 is z; the 3-D rows pass 3, which matches no axis.
  int is2D, flatAxis;
  bool owned;
};

// A box owns its lower face but not its upper one, so x = 4 belongs to 4..8 and not to 0..4. In
// 2-D the upper face is also owned where it ends the domain, as x = 8 and y = 6 show.
TEST(MonitorRecords, PointOwnerHalfOpen) {
  // The flat z axis has 0 cells and its box runs from 0 to 0; a half-open test there would own
  // nothing.
  const int cells[3] = {8, 6, 0};
  const int cells3D[3] = {8, 6, 4};
  const OwnerCase cases[] = {
      {"3-D inside", {0, 4, 0, 6, 0, 4}, {2, 3, 1}, 0, 3, true},
      {"3-D on the lower face it starts", {4, 8, 0, 6, 0, 4}, {4, 3, 1}, 0, 3, true},
      {"3-D on the upper face belongs to the neighbour", {0, 4, 0, 6, 0, 4}, {4, 3, 1}, 0, 3, false},
      {"3-D at the end of the domain: no owner", {4, 8, 0, 6, 0, 4}, {8, 3, 1}, 0, 3, false},
      {"2-D collapsed axis is closed", {0, 4, 0, 6, 0, 0}, {1, 1, 0}, 1, 2, true},
      {"2-D shared face: one owner (lower box no)", {0, 4, 0, 6, 0, 0}, {4, 1, 0}, 1, 2, false},
      {"2-D shared face: one owner (upper box yes)", {4, 8, 0, 6, 0, 0}, {4, 1, 0}, 1, 2, true},
      {"2-D end of the domain is held by the last box", {4, 8, 0, 6, 0, 0}, {8, 6, 0}, 1, 2, true},
      {"outside", {0, 4, 0, 6, 0, 4}, {-1, 3, 1}, 0, 3, false},
  };
  for (const OwnerCase& c : cases) {
    // The rows are written x0, x1, y0, y1, z0, z1, as the division has them.
    const IndexBox box = {{c.row[0], c.row[2], c.row[4]}, {c.row[1], c.row[3], c.row[5]}};
    const int32_t cell[3] = {c.cell[0], c.cell[1], c.cell[2]};
    EXPECT_EQ(Monitor_PointOwned(box, cell, c.is2D, c.flatAxis, c.is2D ? cells : cells3D), c.owned)
        << c.what;
  }
}

TEST(MonitorRecords, PointRecordBytes) {
  // E only, H only, both, neither.
  EXPECT_EQ(Field_at_Point_RecordBytes(1), 12);
  EXPECT_EQ(Field_at_Point_RecordBytes(8), 12);
  // The size goes by field group, 12 + 12, not by the four bits set in 15.
  EXPECT_EQ(Field_at_Point_RecordBytes(15), 24);
  // An empty mask gets the size of both groups, not zero.
  EXPECT_EQ(Field_at_Point_RecordBytes(0), 24);
}

}  // namespace
