/*
 * Checks the scan that looks for diverged field values and the rule that says at which steps it is
 * due. Each scan test builds zeroed fields, plants values at chosen cells and compares the
 * component, cell and value that Watchdog_Scan reports. A component of -1 means that nothing was
 * found. The step rule is tested on its own, without fields.
 */
#include "run/Run_Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Memory_Alloc.h"

namespace {

// Six zeroed aligned arrays of (nx + 1) x (ny + 1) x (nz + 1) values, as
// the worker allocates its fields.
struct Fields {
  float*** f[6] = {};
  Fields(int nx, int ny, int nz) {
    for (auto& a : f)
      EXPECT_EQ(AlignedArray_Allocate3D(&a, std::size_t(nx) + 1, std::size_t(ny) + 1, std::size_t(nz) + 1, 64), 1);
  }
  ~Fields() {
    for (auto& a : f) AlignedArray_Free3D(a);
  }
};

constexpr int kNx = 5, kNy = 4, kNz = 6;  // rows of 7 values padded to 8

TEST(Watchdog, FindsTheFirstDivergedValueOfTheFirstComponent) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int component, i, j, k;
    float value;
    bool found;
  };
  // The cells (0, 0, 0) and (5, 4, 6) are opposite corners, so the scan must include both ends of
  // every axis. A value equal to the bound still passes; only a larger magnitude, an infinity or a
  // NaN counts as diverged.
  const Case cases[] = {
      {"nan", 2, 3, 1, 4, std::nanf(""), true},
      {"inf", 0, 0, 0, 0, inf, true},
      {"-inf", 5, 5, 4, 6, -inf, true},
      {"above the bound", 3, 2, 2, 2, 2e30f, true},
      {"below minus the bound", 4, 1, 3, 5, -1.5e30f, true},
      {"the largest float", 1, 4, 0, 6, std::numeric_limits<float>::max(), true},
      {"at the bound", 3, 2, 2, 2, Watchdog_FieldBound, false},
      {"large but bounded", 0, 1, 1, 1, 1e29f, false},
      {"a denormal", 1, 2, 3, 4, std::numeric_limits<float>::denorm_min(), false},
      {"negative zero", 2, 0, 0, 0, -0.0f, false},
  };
  for (const Case& c : cases) {
    Fields fields(kNx, kNy, kNz);
    fields.f[c.component][c.i][c.j][c.k] = c.value;
    const Watchdog_Find find = Watchdog_Scan(fields.f, kNx, kNy, kNz);
    if (!c.found) {
      EXPECT_EQ(find.component, -1) << c.what;
      continue;
    }
    EXPECT_EQ(find.component, c.component) << c.what;
    EXPECT_EQ(find.i, c.i) << c.what;
    EXPECT_EQ(find.j, c.j) << c.what;
    EXPECT_EQ(find.k, c.k) << c.what;
    // A NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct result.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(find.value)) << c.what;
    else
      EXPECT_EQ(find.value, c.value) << c.what;
  }
}

TEST(Watchdog, TheFirstComponentInOrderAndTheFirstCellInItWins) {
  Fields fields(kNx, kNy, kNz);
  fields.f[4][0][0][0] = std::nanf("");  // Hy, the first cell
  fields.f[1][3][2][1] = 1e31f;          // Ey, a later plane
  fields.f[1][2][3][5] = std::nanf("");  // Ey, an earlier plane
  fields.f[1][2][3][6] = std::nanf("");
  // Component 1 wins over 4 although its cell comes later, and i is compared before j and k: (2,
  // 3, 5) precedes (3, 2, 1).
  const Watchdog_Find find = Watchdog_Scan(fields.f, kNx, kNy, kNz);
  EXPECT_EQ(find.component, 1);
  EXPECT_EQ(std::string(Watchdog_ComponentName(find.component)), "Ey");
  EXPECT_EQ(find.i, 2);
  EXPECT_EQ(find.j, 3);
  EXPECT_EQ(find.k, 5);
}

TEST(Watchdog, ThePaddingOfTheRowsIsNotScanned) {
  Fields fields(kNx, kNy, kNz);
  // Entry nz + 1 of a row is the padding to eight values.
  for (int c = 0; c < 6; ++c) fields.f[c][1][1][kNz + 1] = std::nanf("");
  EXPECT_EQ(Watchdog_Scan(fields.f, kNx, kNy, kNz).component, -1);
}

TEST(Watchdog, DueEveryIntervalSteps) {
  EXPECT_FALSE(Watchdog_Due(0));
  // Steps count from 0, so step Watchdog_Interval - 1 completes the first interval.
  EXPECT_TRUE(Watchdog_Due(Watchdog_Interval - 1));
  EXPECT_FALSE(Watchdog_Due(Watchdog_Interval));
  EXPECT_TRUE(Watchdog_Due(3 * Watchdog_Interval - 1));
}

}  // namespace
