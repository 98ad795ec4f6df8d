/*
 * Compares the area vector of a quadrilateral, whose direction follows the corner order, with
 * values worked out by hand.
 */
#include "numerics/Geom_Quad.h"

#include <gtest/gtest.h>

namespace {

TEST(GeomQuadAreaVector, Table) {
  struct Case {
    const char* what;
    double a[3], b[3], c[3], d[3];
    double want[3];
  };
  const Case cases[] = {
      {"unit square", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
      {"unit square reversed", {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
      {"2 x 3 in the y-z plane", {0, 0, 0}, {0, 2, 0}, {0, 2, 3}, {0, 0, 3}, {6, 0, 0}},
      {"collinear corners", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}},
      // A non-planar one: half the cross product of the diagonals.
      {"skew", {0, 0, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, 1}, {0, 0, 4}},
  };
  for (const Case& c : cases) {
    double out[3] = {7, 7, 7};
    Geom_QuadAreaVector(out, c.a, c.b, c.c, c.d);
    // Adding 1 makes the comparison absolute near zero, where a tiny rounding residue would
    // otherwise be many representable steps from 0.
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(out[k] + 1.0, c.want[k] + 1.0) << c.what << " component " << k;
  }
}

}  // namespace
