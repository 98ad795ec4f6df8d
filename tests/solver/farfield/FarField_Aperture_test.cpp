// The coarse face samples of a space down-sampling request, the tolerance
// sets of face-sample coordinates and the owner lists of the aperture
// output.
#include "farfield/FarField_Aperture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "farfield/FarField.h"

namespace {

float identity(float x) { return x; }

}  // namespace

// Coarse intervals over a worker's span [R, S]: intervals that only touch
// the span (or overlap it by no more than the tolerance) are not counted,
// the first and last boundaries are clipped to the span, the mid-points
// stay unclipped, and the count never exceeds the accumulators' room.
TEST(FarFieldCoarse, IntervalsOverTheSpan) {
  struct Case {
    const char* name;
    float low, step;
    int count;
    float R, S;
    int room;
    std::vector<float> centres, nodes;
  };
  const float tol = 0.001f;
  const Case cases[] = {
      {"whole box", 0.0f, 1.5f, 4, 0.0f, 6.0f, 7, {0.75f, 2.25f, 3.75f, 5.25f}, {0.0f, 1.5f, 3.0f, 4.5f, 6.0f}},
      // The span begins and ends on coarse boundaries: the two touching
      // intervals are left out (counting them would give 4 for 2 cells
      // of 1, one more than the 3 elements the accumulators hold).
      {"touching both ends", 0.0f, 1.0f, 6, 2.0f, 4.0f, 3, {2.5f, 3.5f}, {2.0f, 3.0f, 4.0f}},
      // An interval straddling the span's lower end is clipped there and
      // keeps its mid-point.
      {"straddling", 0.0f, 1.5f, 4, 2.0f, 6.0f, 5, {2.25f, 3.75f, 5.25f}, {2.0f, 3.0f, 4.5f, 6.0f}},
      // An overlap within the tolerance counts as touching.
      {"overlap below the tolerance", 0.0f, 2.0f, 3, 3.9995f, 6.0f, 3, {5.0f}, {3.9995f, 6.0f}},
      // A span of one node plane (no cell): nothing.
      {"one plane", 0.0f, 2.0f, 3, 4.0f, 4.0f, 1, {}, {}},
      {"no interval", 0.0f, 0.0f, 0, 0.0f, 6.0f, 7, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> centre(16, -1.0f), node(16, -1.0f);
    const int k = FarField_LayCoarseSamples(c.low, c.step, c.count, c.R, c.S, tol, identity, centre.data(),
                                            node.data(), c.room);
    ASSERT_EQ(k, int(c.centres.size())) << c.name;
    EXPECT_LE(k, c.room) << c.name;
    for (int m = 0; m < k; ++m) EXPECT_FLOAT_EQ(centre[std::size_t(m)], c.centres[std::size_t(m)]) << c.name << m;
    for (int m = 0; m < int(c.nodes.size()); ++m)
      EXPECT_FLOAT_EQ(node[std::size_t(m)], c.nodes[std::size_t(m)]) << c.name << m;
    EXPECT_EQ(centre[std::size_t(k)], -1.0f) << c.name << ": nothing written past the count";
  }
}

// The coarse spacing: the wavelength fraction or the widest cell, the box
// divided into equal parts; a box shorter than the spacing has none.
TEST(FarFieldCoarse, Spacing) {
  // 0.1 of 299795600 / 2e10 m = 1.49897798 mm; 6 mm give 4 parts of 1.5 mm.
  FarField_CoarseSpacing c = FarField_CoarseSpacingOf(1e-3f, 0.1f, 2e10f, 1e-3f, 7e-3f);
  EXPECT_EQ(c.count, 4);
  EXPECT_NEAR(c.step, 1.5e-3, 1e-9);
  // A fraction below the widest cell: the cell width (2 mm) is the spacing.
  c = FarField_CoarseSpacingOf(2e-3f, 0.01f, 2e10f, 0.0f, 7e-3f);
  EXPECT_EQ(c.count, 3);
  EXPECT_NEAR(c.step, 7e-3 / 3, 1e-9);
  c = FarField_CoarseSpacingOf(1e-3f, 0.5f, 2e10f, 0.0f, 4e-3f);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.step, 0.0f);
}

// Along x two coordinates exactly the tolerance apart are one key (the
// first keeps its index); along y and z they are two.  Lookup finds a key
// within the tolerance, nothing farther away; the keys stay sorted
// whatever the insertion order.
TEST(FarFieldCoordMap, ToleranceKeys) {
  FarField_CoordMap x, y;
  x.reset(0.25f, true);
  y.reset(0.25f, false);
  EXPECT_TRUE(x.insert(1.0f, 0));
  EXPECT_FALSE(x.insert(1.25f, 1));
  EXPECT_EQ(x.size(), 1u);
  EXPECT_EQ(x.find(1.25f), 0);
  EXPECT_TRUE(y.insert(1.0f, 0));
  EXPECT_TRUE(y.insert(1.25f, 1));
  EXPECT_EQ(y.size(), 2u);
  EXPECT_EQ(y.find(1.125f), 0);
  EXPECT_EQ(y.find(1.3f), 1);
  EXPECT_EQ(y.find(2.0f), -1);
  EXPECT_EQ(x.find(0.7f), -1);
  FarField_CoordMap z;
  z.reset(0.01f, false);
  int next = 0;
  for (float v : {3.0f, 1.0f, 2.0f, 1.005f, 0.5f, 2.0f})
    if (z.insert(v, next)) ++next;
  ASSERT_EQ(z.size(), 4u);
  const float want[4] = {0.5f, 1.0f, 2.0f, 3.0f};
  const int index[4] = {3, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(z.keys()[std::size_t(i)].first, want[i]);
    EXPECT_EQ(z.keys()[std::size_t(i)].second, index[i]);
  }
  z.reset(0.01f, false);
  EXPECT_EQ(z.size(), 0u);
}

// Owner lists of divisions of an 8 x 6 x 4-cell grid: one owner per slab
// along an axis, the lowest-index worker of the slab holding a face that
// spans the axis; a slab with no such worker has no owner.
TEST(FarFieldOwners, ListsPerAxis) {
  using Flags = std::array<int, 6>;
  const Flags none{0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<SubdomainRow> table;
    std::vector<Flags> flags;
    std::vector<int> owners[3];
  };
  const std::vector<SubdomainRow> one = {{0, 8, 0, 6, 0, 4}};
  const std::vector<SubdomainRow> xThirds = {{0, 3, 0, 6, 0, 4}, {3, 6, 0, 6, 0, 4}, {6, 8, 0, 6, 0, 4}};
  // 2 x 2 in x and y, worker index x fastest.
  const std::vector<SubdomainRow> quarters = {
      {0, 4, 0, 3, 0, 4}, {4, 8, 0, 3, 0, 4}, {0, 4, 3, 6, 0, 4}, {4, 8, 3, 6, 0, 4}};
  const Case cases[] = {
      {"one worker, every face", one, {Flags{1, 1, 1, 1, 1, 1}}, {{0}, {0}, {0}}},
      {"one worker, only the x faces", one, {Flags{1, 1, 0, 0, 0, 0}}, {{}, {0}, {0}}},
      // The box lies in the first two slabs: the third holds no face.
      {"x thirds, last slab empty", xThirds, {Flags{1, 0, 1, 1, 1, 1}, Flags{0, 1, 1, 1, 1, 1}, none},
       {{0, 1}, {0}, {0}}},
      // Worker 0 holds nothing: worker 2 of the same x slab speaks for it.
      {"quarters", quarters, {none, Flags{0, 1, 1, 0, 1, 1}, Flags{1, 0, 0, 1, 1, 1}, Flags{0, 1, 0, 1, 1, 1}},
       {{2, 1}, {1, 2}, {1}}},
  };
  for (const Case& c : cases) {
    std::vector<int> owners[3];
    FarField_OwnerLists(c.table, c.flags, owners);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(owners[a], c.owners[a]) << c.name << " axis " << "xyz"[a];
  }
}
