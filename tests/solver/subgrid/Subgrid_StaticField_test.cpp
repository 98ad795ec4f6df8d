// A static field under the implicit step: an E field that is the gradient
// of a potential on the fine nodes inside the refined box (zero on its
// faces, so no margin edge and no boundary face sees it) has no curl, and
// the scheme keeps it as it is.  The step's float blocks of e(n) and
// e(n-1) only cancel on such a field to their rounding; solved in full
// every step, the rounding moved the field by 4e-8 to 1e-7 of itself per
// step, always the same way (what the charge a feed leaves in a closed
// cavity showed over 10^5 steps).
#include <gtest/gtest.h>

#include <cmath>

#include "subgrid/Subgrid_Step.h"
#include "subgrid_assembled.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

using Built = AssembledSubgrid;

void build(Built& b, const BoxCase& c) { assembleSubgrid(b, c, 1.9e-12); }

double dot(const DenseVector<float>& a, const DenseVector<float>& b) {
  double s = 0;
  for (uint32_t i = 1; i <= a.size; ++i) s += double(a.at(i)) * double(b.at(i));
  return s;
}

// The gradient of a potential of multiples of 2^-10 on the nodes inside
// the fine box (so that every edge value, and every face's circulation, is
// exact in floats).
DenseVector<float> gradientField(const Built& b) {
  const int N[3] = {b.r.fineCellsX, b.r.fineCellsY, b.r.fineCellsZ};
  auto phi = [&](int i, int j, int k) -> double {
    if (i <= 0 || j <= 0 || k <= 0 || i >= N[0] || j >= N[1] || k >= N[2]) return 0.0;
    return std::ldexp(std::floor(1024.0 * std::sin(0.7 * i + 0.3) * std::cos(0.5 * j - 0.2) * (1 + 0.1 * k)), -10);
  };
  DenseVector<float> g(b.st.e.size, 0.0f);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i <= N[0] - (c == 0); ++i)
      for (int j = 0; j <= N[1] - (c == 1); ++j)
        for (int k = 0; k <= N[2] - (c == 2); ++k)
          g.at(uint32_t(Subgrid_E_Position(b.r, b.st, i, j, k, c))) =
              float(phi(i + (c == 0), j + (c == 1), k + (c == 2)) - phi(i, j, k));
  return g;
}

// A ratio-3 cube with one margin layer, and a box of ratios 5, 3, 1 with
// uneven margins.
const BoxCase kBoxes[] = {{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}}, {{3, 2, 2}, {0, 1, 2, 0, 1, 1}, {5, 3, 1}}};

TEST(SubgridStaticField, StaysBitForBit) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(testing::PrintToString(c));
    Built b;
    build(b, c);
    const DenseVector<float> g = gradientField(b);
    ASSERT_GT(dot(g, g), 0.0);
    b.st.e = g;
    b.st.ePrev = g;
    Subgrid_ResetStepCounts();
    for (int n = 0; n < 200; ++n) Subgrid_Implicit_Update(b.st, n, 0);
    for (uint32_t i = 1; i <= g.size; ++i) ASSERT_EQ(b.st.e.at(i), g.at(i)) << i;
    EXPECT_EQ(b.st.h.maxAbs(), 0.0f);
    EXPECT_EQ(Subgrid_Counts.unconverged, 0);
  }
}

// The static field beside a field ringing in the box: the run with both,
// less the run with the ringing field alone, keeps the static field (its
// share along it within 1e-6, the rest within 2e-5 of it after 2000 steps;
// measured 2e-8 to 4e-8 and 2e-6 to 4e-6; the full solve of every step
// gave 8e-5 to 2e-4 and 3e-4).
TEST(SubgridStaticField, KeptBesideARingingField) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(testing::PrintToString(c));
    Built ring, both;
    build(ring, c);
    build(both, c);
    const DenseVector<float> g = gradientField(ring);
    const double gg = dot(g, g);
    const int N1 = ring.r.fineCellsX, N2 = ring.r.fineCellsY, N3 = ring.r.fineCellsZ;
    for (int i = 0; i <= N1; ++i)
      for (int j = 0; j <= N2; ++j)
        for (int k = 0; k < N3; ++k) {
          const double x = i - N1 / 2.0, y = j - N2 / 2.0;
          const float v = float(0.3 * std::exp(-(x * x + y * y) / 2.0));
          ring.st.e.at(uint32_t(Subgrid_E_Position(ring.r, ring.st, i, j, k, 2))) = v;
          both.st.e.at(uint32_t(Subgrid_E_Position(both.r, both.st, i, j, k, 2))) = v;
        }
    for (uint32_t i = 1; i <= g.size; ++i) both.st.e.at(i) += g.at(i);
    ring.st.ePrev = ring.st.e;
    both.st.ePrev = both.st.e;
    Subgrid_ResetStepCounts();
    for (int n = 0; n < 2000; ++n) {
      Subgrid_Implicit_Update(ring.st, n, 0);
      Subgrid_Implicit_Update(both.st, n, 0);
    }
    EXPECT_EQ(Subgrid_Counts.unconverged, 0);
    const DenseVector<float> d = both.st.e - ring.st.e;
    const double along = dot(d, g) / gg;
    double rest = 0;
    for (uint32_t i = 1; i <= d.size; ++i) rest += std::pow(double(d.at(i)) - along * double(g.at(i)), 2);
    rest = std::sqrt(rest / gg);
    // The ringing field is still there.
    EXPECT_GT(ring.st.h.maxAbs(), 0.0f);
    EXPECT_LT(std::fabs(along - 1), 1e-6);
    EXPECT_LT(rest, 2e-5);
    std::printf("static field after 2000 steps: %.3g along it, %.3g across\n", along - 1, rest);
  }
}

}  // namespace
