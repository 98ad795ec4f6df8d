#include "base/FloatComplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FloatComplex, LayoutIsTwoPackedFloats) {
  FloatComplex v[2] = {FloatComplex(1.0f, 2.0f), FloatComplex(3.0f, 4.0f)};
  float raw[4];
  std::memcpy(raw, v, sizeof raw);
  EXPECT_EQ(raw[0], 1.0f);
  EXPECT_EQ(raw[1], 2.0f);
  EXPECT_EQ(raw[2], 3.0f);
  EXPECT_EQ(raw[3], 4.0f);
  FloatComplex z;
  EXPECT_EQ(z.re, 0.0f);
  EXPECT_EQ(z.im, 0.0f);
}

TEST(FloatComplex, Arithmetic) {
  const FloatComplex a(1.5f, -2.0f), b(0.25f, 4.0f);
  const FloatComplex p = a.times(b);
  EXPECT_FLOAT_EQ(p.re, 1.5f * 0.25f - (-2.0f) * 4.0f);
  EXPECT_FLOAT_EQ(p.im, -2.0f * 0.25f + 1.5f * 4.0f);
  EXPECT_FLOAT_EQ(a.plus(b).re, 1.75f);
  EXPECT_FLOAT_EQ(a.minus(b).im, -6.0f);
  EXPECT_FLOAT_EQ(a.conjugate().im, 2.0f);
  EXPECT_FLOAT_EQ(a.timesInt(3).re, 4.5f);
  EXPECT_FLOAT_EQ(FloatComplex_FloatTimes(2.0f, a).im, -4.0f);
  FloatComplex c = a;
  c.addAssign(b).subtractAssign(b);
  EXPECT_EQ(c.re, a.re);
  EXPECT_EQ(c.im, a.im);
  c.scaleByFloat(2.0f);
  EXPECT_EQ(c.re, 3.0f);
  EXPECT_FLOAT_EQ(FloatComplex(3.0f, 4.0f).magnitude(), 5.0f);
  EXPECT_EQ(FloatComplex::fromReal(7.0f).im, 0.0f);
}

TEST(FloatComplex, NegatedZeroIsPositiveZero) {
  const FloatComplex n = FloatComplex().negated();
  EXPECT_FALSE(std::signbit(n.re));
  EXPECT_FALSE(std::signbit(n.im));
}

TEST(FloatComplex, TimesDoubleRoundsOnce) {
  // One rounding of the double product, not the product with 0.1f.
  const float values[] = {3.0f, 7.0f, 1.1f, 123456.7f, 0.3f};
  bool differs = false;
  for (float v : values) {
    const FloatComplex z(v, -v);
    const FloatComplex d = z.timesDouble(0.1);
    EXPECT_TRUE(sameBits(d.re, static_cast<float>(static_cast<double>(v) * 0.1)));
    EXPECT_TRUE(sameBits(d.im, static_cast<float>(static_cast<double>(-v) * 0.1)));
    FloatComplex s = z;
    s.scaleByDouble(0.1);
    EXPECT_TRUE(sameBits(s.re, d.re));
    EXPECT_TRUE(sameBits(FloatComplex_DoubleTimes(0.1, z).re, d.re));
    if (!sameBits(d.re, z.timesFloat(0.1f).re)) differs = true;
  }
  EXPECT_TRUE(differs) << "no sample shows the single rounding";
}

struct PhaseCase {
  float re, im, expected;
};

TEST(FloatComplex, PhaseIsTheArgument) {
  const float pi = 3.14159265f;
  const PhaseCase cases[] = {
      {0.0f, 1.0f, pi / 2},      {0.0f, -1.0f, -pi / 2}, {0.0f, 0.0f, 0.0f},
      {1e-11f, 5.0f, pi / 2},    {1.0f, 1.0f, pi / 4},   {-1.0f, 0.0f, pi},
      {-1.0f, -1.0f, -3 * pi / 4}, {2.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(FloatComplex(c.re, c.im).phase(), c.expected, 1e-6f) << c.re << ", " << c.im;
}

}  // namespace
