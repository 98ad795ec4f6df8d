// Port mode helpers that need no worker set: the Bessel functions of the
// circular modes and the per-worker window and slices of a tabulated port.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "case/Case_Division.h"
#include "circuit/Case_PortOutput.h"
#include "ports/ExcitationPort.h"

namespace {

TEST(PortBessel, MatchesTheLibraryForOrdersUpTo11) {
  double worst = 0.0, worstPrime = 0.0;
  for (int n = 0; n <= 11; ++n)
    for (int k = -3000; k <= 3000; ++k) {
      const float x = float(k) * 0.01f;
      const double ax = std::fabs(double(x));
      const double sign = (x < 0.0f && (n & 1)) ? -1.0 : 1.0;
      const double want = sign * std::cyl_bessel_j(double(n), ax);
      worst = std::max(worst, std::fabs(double(Bessel_Jn(n, x)) - want));
      // J'_n = (J_{n-1} - J_{n+1}) / 2, J'_0 = -J_1; J'_n has the parity of n + 1.
      const double signP = (x < 0.0f && !(n & 1)) ? -1.0 : 1.0;
      const double prime = n == 0 ? -std::cyl_bessel_j(1.0, ax)
                                  : 0.5 * (std::cyl_bessel_j(double(n - 1), ax) -
                                           std::cyl_bessel_j(double(n + 1), ax));
      worstPrime = std::max(worstPrime, std::fabs(double(Bessel_Jn_Prime(n, x)) - signP * prime));
    }
  EXPECT_LT(worst, 2e-6);
  EXPECT_LT(worstPrime, 2e-6);
}

TEST(PortBessel, EdgeValues) {
  EXPECT_EQ(Bessel_Jn(5, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(Bessel_Jn(0, 0.0f), 1.0f);
  EXPECT_EQ(Bessel_Jn_Prime(0, 2.5f), -Bessel_Jn(1, 2.5f));
  // Order 3 either side of |x| = 3, where the recurrence changes direction.
  for (float x : {2.999f, 3.001f, -2.999f, -3.001f})
    EXPECT_NEAR(Bessel_Jn(3, x), (x < 0 ? -1 : 1) * std::cyl_bessel_j(3.0, std::fabs(double(x))), 2e-6) << x;
}

TEST(PortBessel, TableZerosAreZeros) {
  for (int m = 0; m <= 11; ++m)
    for (int n = 1; n <= 5; ++n) {
      EXPECT_LT(std::fabs(Bessel_Jn(m, float(Port_BesselZeroTM[m][n]))), 1e-3) << "TM " << m << " " << n;
      EXPECT_LT(std::fabs(Bessel_Jn_Prime(m, float(Port_BesselZeroTE[m][n]))), 1e-3) << "TE " << m << " " << n;
    }
  for (int m = 0; m <= 11; ++m) {
    EXPECT_EQ(Port_BesselZeroTM[m][0], -1.0);
    EXPECT_EQ(Port_BesselZeroTE[m][0], -1.0);
  }
}

class PortWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Case_SubdomainTable;
    // Two workers along x (shared node plane 6), one row in y and z.
    Case_SubdomainTable = {{0, 6, 0, 10, 0, 8}, {6, 12, 0, 10, 0, 8}};
  }
  void TearDown() override { Case_SubdomainTable = saved_; }
  std::vector<SubdomainRow> saved_;
};

TEST_F(PortWindowTest, PlaneOnTheSharedBoundIsHeldByBoth) {
  // Normal x at plane 6: both hold it, with the whole window.
  for (int w = 0; w < 2; ++w) {
    const PortWindow win = Port_WorkerWindow(w, 0, 6, 2, 5, 1, 4);
    EXPECT_EQ(win.on, 1) << w;
    EXPECT_EQ(win.firstH, 2);
    EXPECT_EQ(win.lastH, 6);
    EXPECT_EQ(win.firstV, 1);
    EXPECT_EQ(win.lastV, 4);
  }
  EXPECT_EQ(Port_OwnerWorker(0, 6, 2, 5, 1, 4), 0);
  EXPECT_EQ(Port_OwnerWorker(0, 9, 2, 5, 1, 4), 1);
}

TEST_F(PortWindowTest, ALineOfNodesIsNotHeld) {
  // Normal z, window along x from 6 to 9: worker 0 touches it at x = 6 only.
  const PortWindow w0 = Port_WorkerWindow(0, 2, 3, 6, 4, 2, 3);
  const PortWindow w1 = Port_WorkerWindow(1, 2, 3, 6, 4, 2, 3);
  EXPECT_EQ(w0.on, 0);
  EXPECT_EQ(w1.on, 1);
  EXPECT_EQ(Port_OwnerWorker(2, 3, 6, 4, 2, 3), 1);
  // Outside every subdomain along the normal: no owner.
  EXPECT_EQ(Port_OwnerWorker(2, 9, 6, 4, 2, 3), -1);
}

TEST_F(PortWindowTest, SlicesPutTogetherGiveTheArray) {
  // Normal z, window x 3..9 (7 nodes), y 2..5 (4 nodes); every component
  // shape of a tabulated port.
  const int hStart = 3, hCount = 7, vStart = 2, vCount = 4;
  for (const PortComponent& c : Port_WireComponents(0)) {
    const int rows = hCount - c.dh, cols = vCount - c.dv;
    std::vector<float> full(std::size_t(rows * cols));
    for (std::size_t k = 0; k < full.size(); ++k) full[k] = float(k) + 0.5f;
    std::vector<float> joined(full.size(), -1.0f);
    std::vector<int> seen(full.size(), 0);
    for (int w = 0; w < 2; ++w) {
      const PortWindow win = Port_WorkerWindow(w, 2, 4, hStart, hCount, vStart, vCount);
      ASSERT_EQ(win.on, 1);
      const std::vector<float> s = Port_CutSlice(full, hCount, vCount, c.dh, c.dv, win, hStart, vStart);
      const int nr = win.lastH - win.firstH + 1 - c.dh, nc = win.lastV - win.firstV + 1 - c.dv;
      ASSERT_EQ(int(s.size()), nr * nc);
      for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j) {
          const std::size_t at = std::size_t((win.firstH - hStart + i) * cols + (win.firstV - vStart + j));
          if (seen[at]) {
            EXPECT_EQ(joined[at], s[std::size_t(i * nc + j)]);
          }
          joined[at] = s[std::size_t(i * nc + j)];
          seen[at] = 1;
        }
    }
    EXPECT_EQ(joined, full) << c.field << c.axis;
  }
}

}  // namespace
