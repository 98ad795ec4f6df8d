#include <gtest/gtest.h>

#include <cmath>

#include "frame/CFDTDUtility.h"

using namespace CFDTDUtility;

TEST(Bessel, AgreesWithStandardLibraryOverOrdersAndArguments)
{
    // Single-precision approximations: compare with an absolute tolerance.
    const double xs[] = {0.0, 0.01, 0.3, 1.0, 2.4048, 3.7, 5.0, 7.99, 8.0, 8.01, 10.0, 15.5, 25.0, 40.0};
    for (int n = 0; n <= 8; ++n) {
        for (double x : xs) {
            const double expected = std::cyl_bessel_j(static_cast<double>(n), x);
            const double got = besselJn(n, static_cast<float>(x));
            EXPECT_NEAR(got, expected, 2e-6) << "n=" << n << " x=" << x;
            // Odd orders are odd in x, even orders even.
            const double mirrored = besselJn(n, static_cast<float>(-x));
            EXPECT_NEAR(mirrored, (n % 2 ? -1.0 : 1.0) * expected, 2e-6) << "n=" << n << " x=-" << x;
        }
    }
}

TEST(Bessel, OrdersZeroAndOneAreTheDirectForms)
{
    for (float x : {0.0f, 0.5f, 3.0f, 7.5f, 8.0f, 12.0f, -9.0f}) {
        EXPECT_EQ(besselJn(0, x), besselJ0(x));
        EXPECT_EQ(besselJn(1, x), besselJ1(x));
        EXPECT_NEAR(besselJ0(x), std::cyl_bessel_j(0.0, std::fabs(double(x))), 2e-7 * 10);
    }
}

TEST(Bessel, PublishedValuesAndSpecialPoints)
{
    EXPECT_FLOAT_EQ(besselJ0(0.0f), 1.0f);
    EXPECT_EQ(besselJ1(0.0f), 0.0f);
    EXPECT_EQ(besselJn(2, 0.0f), 0.0f);
    EXPECT_GT(besselJ0(2.40f), 0.0f);
    EXPECT_LT(besselJ0(2.41f), 0.0f);
    EXPECT_EQ(besselJ1(8.0f), -besselJ1(-8.0f));
    // Downward recurrence (x <= n) and upward recurrence (x > n).
    EXPECT_NEAR(besselJn(5, 1.0f), 2.497577e-4, 2.497577e-4 * 1e-5);
    EXPECT_NEAR(besselJn(2, 10.0f), 0.2546303, 0.2546303 * 1e-5);
}

TEST(Bessel, Derivative)
{
    for (float x : {0.3f, 1.0f, 4.0f, 9.0f}) {
        EXPECT_EQ(besselJnDerivative(0, x), -besselJ1(x));
        for (int n = 1; n <= 4; ++n) {
            const double h = 1e-4;
            const double expected =
                (std::cyl_bessel_j(double(n), x + h) - std::cyl_bessel_j(double(n), x - h)) / (2 * h);
            EXPECT_NEAR(besselJnDerivative(n, x), expected, 5e-6) << n << " " << x;
        }
    }
}

TEST(AxisDirection, SignedUnitVectors)
{
    struct Case {
        int axis;
        double x;
        double ex, ey, ez;
    };
    const Case cases[] = {{0, 2, 1, 0, 0},  {0, -1, -1, 0, 0}, {1, 0, 0, 1, 0},
                          {2, -3, 0, 0, -1}, {3, 1, 0, 0, 0},   {-1, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        const Modeller::Vec3 v = axisDirection(c.axis, c.x);
        EXPECT_EQ(v.x, c.ex);
        EXPECT_EQ(v.y, c.ey);
        EXPECT_EQ(v.z, c.ez);
    }
}

namespace {
double minusTwo(const double*, double x) { return x - 2.0; }
double positive(const double*, double x) { return x * x + 1.0; }
double squareMinusTwo(const double*, double x) { return x * x - 2.0; }
double twiceX(const double*, double x) { return 2.0 * x; }
double oscillating(const double*, double x) { return x * x * x - 2 * x + 2; }
double oscillatingSlope(const double*, double x) { return 3 * x * x - 2; }
} // namespace

TEST(RootFinders, NewtonConvergesAndReportsBreakdown)
{
    bool ok = false;
    const double root = newtonSolve(squareMinusTwo, twiceX, nullptr, 1.0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-6);

    // p0 x^2 + p1 - ln x with p0 = 1, p1 = 0 has no root: one step to 0,
    // then NaN.
    const double p[2] = {1.0, 0.0};
    ok = true;
    EXPECT_TRUE(std::isnan(newtonSolve(gaussianLogEquation, gaussianLogEquationSlope, p, 1.0, &ok)));
    EXPECT_FALSE(ok);

    // From 0 this cubic cycles 0 -> 1 -> 0 for ever: the cap ends it.
    ok = true;
    EXPECT_TRUE(std::isnan(newtonSolve(oscillating, oscillatingSlope, nullptr, 0.0, &ok)));
    EXPECT_FALSE(ok);
}

TEST(RootFinders, BisectionFindsBracketedRootAndClosesOnLowEndOtherwise)
{
    bool ok = false;
    const double root = bisectSolve(minusTwo, nullptr, 0.0, 3.0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_LE(std::fabs(root - 2.0) / 2.0, 1e-4);

    // No sign change: the iteration closes in on a.
    ok = false;
    const double low = bisectSolve(positive, nullptr, 1.0, 3.0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(low, 1.0, 1e-3);
    // With a = 0 the relative width never shrinks until the interval is gone;
    // the call still ends.
    bisectSolve(positive, nullptr, 0.0, 3.0, &ok);
}

TEST(Equations, ValuesOfThePulseSpectrumEquations)
{
    const double pi2 = 9.869604401089358;
    const double p[3] = {0.5, 0.25, 0.125};
    const double x = 1.5;
    EXPECT_DOUBLE_EQ(gaussianLogEquation(p, x), 0.5 * x * x + 0.25 - std::log(x));
    EXPECT_DOUBLE_EQ(gaussianLogEquationSlope(p, x), 2 * 0.5 * x - 1 / x);
    EXPECT_DOUBLE_EQ(diffGaussianSpectrumEquation(p, x), x * std::exp(-pi2 * 0.25 * x * x) + 0.25);
    EXPECT_DOUBLE_EQ(modulatedGaussianPeakEquation(p, x), std::log(x - 0.25) + 2 * 0.5 * x - std::log(x + 0.25));
    EXPECT_DOUBLE_EQ(modulatedGaussianSpectrumEquation(p, x),
                     std::exp(-pi2 * 0.25 * (x - 0.25) * (x - 0.25)) -
                         std::exp(-pi2 * 0.25 * (x + 0.25) * (x + 0.25)) + 0.125);
}

#include "Modeller_Make.h"

TEST(PointTouchesEntity, TouchTestAndDistanceTest)
{
    Modeller::Body box;
    ASSERT_TRUE(Modeller::makeCuboid(2.0, 2.0, 2.0, box)); // -1 .. 1 on every axis
    struct Case {
        Modeller::Vec3 point;
        double tolerance;
        bool touches;
    };
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, -1.0, true},   // on a face
        {{0.0, 0.0, 0.0}, -1.0, true},   // inside the solid
        {{1.5, 0.0, 0.0}, -1.0, false},  // outside
        {{1.0, 0.0, 0.0}, 0.0, false},   // a distance is never below 0
        {{1.5, 0.0, 0.0}, 0.6, true},    // 0.5 away
        {{1.5, 0.0, 0.0}, 0.5, false},   // strictly below
        {{1.5, 0.0, 0.0}, 0.4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointTouchesEntity(c.point, box, c.tolerance), c.touches)
            << c.point.x << " tol " << c.tolerance;
    // A query on a null entity fails and answers "not touching".
    EXPECT_FALSE(pointTouchesEntity({0, 0, 0}, Modeller::Body(), -1.0));
    EXPECT_FALSE(pointTouchesEntity({0, 0, 0}, Modeller::Body(), 10.0));
}
