// Transforms and boxes of the modeller layer against hand-computed values.
#include "Modeller_Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using Modeller::Box3;
using Modeller::Matrix3;
using Modeller::Transform;
using Modeller::Vec3;

namespace {

void expectNear(const Vec3 &a, const Vec3 &b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(ModellerTransform, RotationsFollowTheRightHandRule)
{
    struct Case {
        double angle;
        Vec3 axis, in, out;
    };
    const double h = M_PI / 2;
    const Case cases[] = {
        {h, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {h, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // +90 about y takes z to x
        {-h, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  // -90 about x takes z to y
        {M_PI, {1, 0, 0}, {0, 2, 3}, {0, -2, -3}},
        {2 * M_PI / 3, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {h, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}},   // axis length does not matter
        {1.0, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}}, // zero axis: identity
    };
    for (const Case &c : cases)
        expectNear(Transform::rotation(c.angle, c.axis).apply(c.in), c.out);
}

TEST(ModellerTransform, ProductAppliesTheLeftOneFirst)
{
    const Transform t = Transform::translation({1, 0, 0});
    const Transform r = Transform::rotation(M_PI / 2, {0, 0, 1});
    // translate, then rotate: (0,0,0) -> (1,0,0) -> (0,1,0)
    expectNear((t * r).apply({0, 0, 0}), {0, 1, 0});
    // rotate, then translate: (0,0,0) -> (0,0,0) -> (1,0,0)
    expectNear((r * t).apply({0, 0, 0}), {1, 0, 0});
    expectNear(t.then(r).apply({2, 0, 0}), (t * r).apply({2, 0, 0}));
}

TEST(ModellerTransform, CoordinateMapsLocalToAbsolute)
{
    // System at (10, 0, 0) turned by 90 degrees about z.
    const Transform c = Transform::coordinate({10, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    expectNear(c.apply({1, 0, 0}), {10, 1, 0});
    expectNear(c.apply({0, 1, 0}), {9, 0, 0});
    expectNear(c.apply({0, 0, 1}), {10, 0, 1});
    expectNear(c.applyToVector({1, 0, 0}), {0, 1, 0});
    // Axes that are not unit or not perpendicular are made orthonormal, the
    // y axis keeping its side.
    const Transform d = Transform::coordinate({0, 0, 0}, {2, 0, 0}, {3, 3, 0});
    expectNear(d.apply({0, 1, 0}), {0, 1, 0});
    expectNear(d.apply({0, 0, 1}), {0, 0, 1});
    // Degenerate axes keep the orientation and still move the origin.
    expectNear(Transform::coordinate({1, 2, 3}, {1, 0, 0}, {2, 0, 0}).apply({1, 1, 1}), {2, 3, 4});
}

TEST(ModellerTransform, InverseReflectionAndScale)
{
    const Transform m = Transform::rotation(0.3, {1, 2, 3}) * Transform::translation({4, -5, 6}) *
                        Transform::scaling(2.0);
    Transform inv;
    ASSERT_TRUE(m.inverse(inv));
    expectNear((m * inv).apply({7, 8, 9}), {7, 8, 9}, 1e-12);
    EXPECT_TRUE(m.isConformal());
    EXPECT_FALSE(Transform::scaling(1, 2, 1).isConformal());
    EXPECT_FALSE(Transform::scaling(0.0).inverse(inv));

    const Transform refl = Transform::reflection({0, 0, 2});
    expectNear(refl.apply({1, 2, 3}), {1, 2, -3});
    EXPECT_NEAR(refl.linear().determinant(), -1.0, 1e-15);
    EXPECT_TRUE(refl.isConformal());
}

TEST(ModellerMatrix, InverseOfSingularFails)
{
    Matrix3 out;
    EXPECT_FALSE(Matrix3::fromRows({1, 2, 3}, {2, 4, 6}, {0, 0, 1}).inverse(out));
    const Matrix3 a = Matrix3::fromRows({2, 0, 0}, {0, 0, 3}, {0, 1, 0});
    ASSERT_TRUE(a.inverse(out));
    expectNear(out * (a * Vec3(1, 2, 3)), {1, 2, 3});
}

TEST(ModellerBox, ContainsWithTolerance)
{
    Box3 domain;
    domain.include({0, 0, 0});
    domain.include({1, 1, 1});
    Box3 b;
    b.include({-0.5e-5, 0, 0});
    b.include({1 + 0.5e-5, 1, 1});
    EXPECT_TRUE(domain.contains(b, 1e-5));
    EXPECT_FALSE(domain.contains(b, 1e-6));
    EXPECT_FALSE(domain.contains(Box3(), 1.0));
    EXPECT_TRUE(Box3().size().length() == 0.0);
}
