// Solid primitives (cuboid, cone, cylinder, sphere, torus), the point and
// the group head against closed forms: volumes, areas, tight boxes and the
// profile of round solids along their axis, in every axis orientation.

#include "support/primitive_test_support.h"

#include "primitives/CFDTDCreateGroup.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Containment;
using Modeller::Vec3;

namespace {

class SolidPrimitive : public PrimitiveFixture {};

Vec3 unit(int axis)
{
    Vec3 v;
    v[axis] = 1.0;
    return v;
}

// ---------------------------------------------------------------------------
// Cuboid

struct CuboidCase {
    Vec3 ref;
    double w, d, h;
    Vec3 low, high;
};

TEST_F(SolidPrimitive, CuboidSpansFromTheReferencePointBySignedSizes)
{
    const CuboidCase cases[] = {
        {{0, 0, 0}, 1, 2, 3, {0, 0, 0}, {1, 2, 3}},
        {{0, 0, 0}, -1, 2, 3, {-1, 0, 0}, {0, 2, 3}},
        {{1, 2, 3}, -4, -5, -6, {-3, -3, -3}, {1, 2, 3}},
        {{-2.5, 0.25, 10}, 0.5, 7, -0.125, {-2.5, 0.25, 9.875}, {-2, 7.25, 10}},
    };
    for (const CuboidCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " d " << c.d << " h " << c.h);
        const Body body = build(operation(QStringLiteral("CreateCuboid"), QString(),
                                          value("Width", c.w) + value("Depth", c.d) + value("Height", c.h) +
                                              point("RefPoint", c.ref)));
        ASSERT_FALSE(body.isNull());
        EXPECT_FALSE(body.isSheet());
        EXPECT_TRUE(sameBox(boxOf(body), c.low, c.high));
        EXPECT_TRUE(nearRelative(volumeOf(body), std::fabs(c.w * c.d * c.h)));
        EXPECT_TRUE(nearRelative(areaOf(body), 2 * (std::fabs(c.w * c.d) + std::fabs(c.d * c.h) +
                                                    std::fabs(c.w * c.h))));
    }
}

TEST_F(SolidPrimitive, CuboidOfZeroSizeGivesNoBody)
{
    EXPECT_TRUE(build(operation(QStringLiteral("CreateCuboid"), QString(),
                                value("Width", 1) + value("Depth", 0) + value("Height", 3) +
                                    point("RefPoint", 0, 0, 0)))
                    .isNull());
}

TEST_F(SolidPrimitive, LengthsAreConvertedIntoTheProjectUnit)
{
    // Width 1 m, depth 2 cm, height 3000 um, reference point in inches; the
    // project is in millimetres.
    const Body body = build(operation(QStringLiteral("CreateCuboid"), QString(),
                                      value("Width", 1, 7) + value("Depth", 2, 4) + value("Height", 3000, 1) +
                                          point("RefPoint", 1, 0, 0, 5)));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(25.4, 0, 0), Vec3(1025.4, 20, 3), 1e-6));
}

// ---------------------------------------------------------------------------
// Cone and cylinder

struct RoundCase {
    int axis;
    double rb, rt, h;
    Vec3 centre;
};

// Checks the solid's profile: radius rb at `bottom`, rt at bottom + along,
// varying linearly between them; and the tight box and volume that follow.
void checkFrustum(const Body& body, const Vec3& bottom, const Vec3& along, double rb, double rt)
{
    ASSERT_FALSE(body.isNull());
    const double h = along.length();
    EXPECT_TRUE(nearRelative(volumeOf(body), kPi * h / 3 * (rb * rb + rb * rt + rt * rt)));
    const Vec3 a = along / h;
    // A direction at right angles to the axis, and the third one.
    const Vec3 p = std::fabs(a.x) > 0.5 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 q = a.cross(p);
    for (double f : {0.05, 0.5, 0.95}) {
        const double r = rb + f * (rt - rb);
        const Vec3 c = bottom + along * f;
        EXPECT_EQ(where(body, c + p * (0.9 * r)), Containment::Inside) << "f " << f;
        EXPECT_EQ(where(body, c + p * (1.1 * r)), Containment::Outside) << "f " << f;
        EXPECT_EQ(where(body, c - q * (0.9 * r)), Containment::Inside) << "f " << f;
    }
    EXPECT_EQ(where(body, bottom - a * 0.01), Containment::Outside);
    EXPECT_EQ(where(body, bottom + along + a * 0.01), Containment::Outside);
    const double r = std::max(rb, rt);
    Vec3 low, high;
    for (int i = 0; i < 3; ++i) {
        const double ends[2] = {bottom[i], bottom[i] + along[i]};
        const double spread = r * std::sqrt(std::max(0.0, 1 - a[i] * a[i]));
        low[i] = std::min(ends[0], ends[1]) - spread;
        high[i] = std::max(ends[0], ends[1]) + spread;
    }
    EXPECT_TRUE(sameBox(boxOf(body), low, high));
}

// Where the bottom face lies and which way the solid runs, by the rules of
// the round solids: for axis 0..2 the bottom face at the centre and the top
// at the centre plus h along the axis; for any other axis along z with the
// middle at the centre.
void expectedPlacement(const RoundCase& c, Vec3& bottom, Vec3& along)
{
    if (c.axis >= 0 && c.axis <= 2) {
        bottom = c.centre;
        along = unit(c.axis) * c.h;
    } else {
        along = Vec3(0, 0, c.h);
        bottom = c.centre - along / 2;
    }
}

const RoundCase kConeCases[] = {
    // Full cones, apex at the bottom or the top, every axis and both signs.
    {2, 0, 2, 5, {0, 0, 0}},  {2, 0, 2, -5, {0, 0, 0}},   {1, 3, 0, 4, {0, 0, 0}},
    {0, 3, 0, 4, {1, 2, 3}},  {0, 0, 1.5, -2, {-1, 0, 4}}, {1, 0, 2.5, -3, {5, 5, 5}},
    // Frustums.
    {0, 2, 1, 3, {0, 0, 0}},  {1, 1, 2, -3, {0, 1, 0}},    {2, 4, 0.5, 2, {0, 0, -1}},
    {2, 0.5, 4, -2, {1, 1, 1}},
    // Another axis value: along z, middle at the centre.
    {7, 2, 1, 4, {1, 2, 3}},  {-1, 0, 2, -4, {0, 0, 0}},
};

TEST_F(SolidPrimitive, ConeProfileVolumeAndBoxInEveryOrientation)
{
    for (const RoundCase& c : kConeCases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " rb " << c.rb << " rt " << c.rt << " h " << c.h);
        const Body body = build(operation(QStringLiteral("CreateCone"), QStringLiteral("axis=\"%1\"").arg(c.axis),
                                          value("BottomRadius", c.rb) + value("TopRadius", c.rt) +
                                              value("Height", c.h) + point("Center", c.centre)));
        Vec3 bottom, along;
        expectedPlacement(c, bottom, along);
        checkFrustum(body, bottom, along, c.rb, c.rt);
    }
}

TEST_F(SolidPrimitive, ConeWithApexAtTheCentreTouchesItThere)
{
    // BottomRadius 0, TopRadius 2, Height 5, axis 2: apex at the origin.
    const Body body = build(operation(QStringLiteral("CreateCone"), QStringLiteral("axis=\"2\""),
                                      value("BottomRadius", 0) + value("TopRadius", 2) + value("Height", 5) +
                                          point("Center", 0, 0, 0)));
    ASSERT_FALSE(body.isNull());
    EXPECT_EQ(where(body, Vec3(0, 0, 0)), Containment::Boundary);
    EXPECT_EQ(where(body, Vec3(2, 0, 5)), Containment::Boundary);
}

TEST_F(SolidPrimitive, ConeWithoutAxisAttributeLiesAlongX)
{
    const Body body = build(QStringLiteral("<Operation name=\"CreateCone\" id=\"1\">") + value("BottomRadius", 1) +
                            value("TopRadius", 0) + value("Height", 2) + point("Center", 0, 0, 0) +
                            QStringLiteral("</Operation>"));
    checkFrustum(body, Vec3(0, 0, 0), Vec3(2, 0, 0), 1, 0);
}

TEST_F(SolidPrimitive, ConeThatTheModellerCannotMakeGivesNoBody)
{
    // Both radii zero, zero height, a negative radius.
    const double cases[][3] = {{0, 0, 1}, {1, 2, 0}, {1, -2, 3}, {-1, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        EXPECT_TRUE(build(operation(QStringLiteral("CreateCone"), QStringLiteral("axis=\"2\""),
                                    value("BottomRadius", c[0]) + value("TopRadius", c[1]) + value("Height", c[2]) +
                                        point("Center", 0, 0, 0)))
                        .isNull());
    }
}

TEST_F(SolidPrimitive, CylinderSpansFromTheCentreAlongItsAxis)
{
    const RoundCase cases[] = {
        {0, 1, 1, -2, {1, 0, 0}}, // spans x from -1 to 1
        {0, 0.5, 0.5, 3, {0, 0, 0}}, {1, 2, 2, 1, {0, 0, 0}}, {1, 2, 2, -1, {3, 3, 3}},
        {2, 1, 1, 4, {0, 0, -2}},    {2, 0.25, 0.25, -4, {0, 0, 0}}, {9, 1, 1, 2, {0, 0, 0}},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " r " << c.rb << " h " << c.h);
        const Body body = build(operation(QStringLiteral("CreateCylinder"), QStringLiteral("axis=\"%1\"").arg(c.axis),
                                          value("Radius", c.rb) + value("Height", c.h) + point("Center", c.centre)));
        Vec3 bottom, along;
        expectedPlacement(c, bottom, along);
        checkFrustum(body, bottom, along, c.rb, c.rb);
        EXPECT_TRUE(nearRelative(areaOf(body), 2 * kPi * c.rb * (c.rb + std::fabs(c.h))));
    }
    const Body first = build(operation(QStringLiteral("CreateCylinder"), QStringLiteral("axis=\"0\""),
                                       value("Radius", 1) + value("Height", -2) + point("Center", 1, 0, 0)));
    EXPECT_TRUE(sameBox(boxOf(first), Vec3(-1, -1, -1), Vec3(1, 1, 1)));
}

// ---------------------------------------------------------------------------
// Sphere

TEST_F(SolidPrimitive, SphereVolumeAreaAndBox)
{
    const struct {
        Vec3 centre;
        double r;
    } cases[] = {{{0, 0, 0}, 1}, {{1, -2, 3}, 2.5}, {{100, 0, 0}, 0.001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r);
        const Body body =
            build(operation(QStringLiteral("CreateSphere"), QString(), value("Radius", c.r) + point("Center", c.centre)));
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(nearRelative(volumeOf(body), 4.0 / 3.0 * kPi * c.r * c.r * c.r));
        EXPECT_TRUE(nearRelative(areaOf(body), 4 * kPi * c.r * c.r));
        const Vec3 r(c.r, c.r, c.r);
        EXPECT_TRUE(sameBox(boxOf(body), c.centre - r, c.centre + r, 1e-6 * std::max(1.0, c.r)));
    }
}

TEST_F(SolidPrimitive, SphereRadiusBelowTheThresholdGivesNoBody)
{
    const struct {
        double r;
        bool built;
    } cases[] = {{1e-5, true}, {0.9e-5, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r);
        const Body body =
            build(operation(QStringLiteral("CreateSphere"), QString(), value("Radius", c.r) + point("Center", 0, 0, 0)));
        EXPECT_EQ(!body.isNull(), c.built);
    }
}

TEST_F(SolidPrimitive, SphereRadiusFromANegativeParameterGivesNoBody)
{
    g_parameterValues.insert(QStringLiteral("r"), -2);
    EXPECT_TRUE(build(operation(QStringLiteral("CreateSphere"), QString(),
                                value("Radius", 5, 3, QStringLiteral("r")) + point("Center", 0, 0, 0)))
                    .isNull());
}

// ---------------------------------------------------------------------------
// Torus

TEST_F(SolidPrimitive, TorusVolumeAreaAndBoxAroundEachAxis)
{
    const struct {
        QString axisAttribute;
        int axis; // the axis the ring goes round
        double R, r;
        Vec3 centre;
    } cases[] = {
        {QStringLiteral("axis=\"1\""), 1, 5, 1, {0, 0, 0}},
        {QStringLiteral("axis=\"0\""), 0, 3, 0.5, {1, 2, 3}},
        {QStringLiteral("axis=\"2\""), 2, 2, 1.5, {-1, 0, 0}},
        {QStringLiteral("axis=\"5\""), 2, 4, 1, {0, 0, 0}},
        {QString(), 0, 5, 1, {0, 0, 0}}, // no "axis": around x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axisAttribute.toStdString() << " R " << c.R << " r " << c.r);
        const Body body = build(operation(QStringLiteral("CreateTorus"), c.axisAttribute,
                                          value("Radius", c.R) + value("MinorRadius", c.r) + point("Center", c.centre)));
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(nearRelative(volumeOf(body), 2 * kPi * kPi * c.R * c.r * c.r));
        EXPECT_TRUE(nearRelative(areaOf(body), 4 * kPi * kPi * c.R * c.r));
        Vec3 half(c.R + c.r, c.R + c.r, c.R + c.r);
        half[c.axis] = c.r;
        EXPECT_TRUE(sameBox(boxOf(body), c.centre - half, c.centre + half));
        // The hole on the axis, the tube at distance R from it.
        EXPECT_EQ(where(body, c.centre), Containment::Outside);
        const Vec3 radial = unit((c.axis + 1) % 3);
        EXPECT_EQ(where(body, c.centre + radial * c.R), Containment::Inside);
        EXPECT_EQ(where(body, c.centre + radial * c.R + unit(c.axis) * (0.9 * c.r)), Containment::Inside);
        EXPECT_EQ(where(body, c.centre + radial * c.R + unit(c.axis) * (1.1 * c.r)), Containment::Outside);
    }
}

TEST_F(SolidPrimitive, TorusRefusesSmallRadiiAndSpindles)
{
    // Either radius below 1e-5 is refused before the modeller is called; a
    // spindle or horn torus (tube radius at least the major radius) the
    // modeller does not make.
    const double cases[][2] = {{0, 1}, {5, 0.9e-5}, {-5, 1}, {5, -1}, {1, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c[0] << " r " << c[1]);
        EXPECT_TRUE(build(operation(QStringLiteral("CreateTorus"), QStringLiteral("axis=\"2\""),
                                    value("Radius", c[0]) + value("MinorRadius", c[1]) + point("Center", 0, 0, 0)))
                        .isNull());
    }
    EXPECT_FALSE(build(operation(QStringLiteral("CreateTorus"), QStringLiteral("axis=\"2\""),
                                 value("Radius", 1) + value("MinorRadius", 1e-5) + point("Center", 0, 0, 0)))
                     .isNull());
}

// ---------------------------------------------------------------------------
// Point and group

TEST_F(SolidPrimitive, PointBodyHoldsOneVertexAtThePosition)
{
    const Body body = build(operation(QStringLiteral("CreatePoint"), QString(), point("Position", 1, 2, 3)));
    ASSERT_FALSE(body.isNull());
    std::vector<Modeller::Vertex> vertices;
    ASSERT_TRUE(Modeller::getVertices(body, vertices).ok());
    ASSERT_EQ(vertices.size(), 1u);
    Vec3 p;
    ASSERT_TRUE(Modeller::vertexPosition(vertices[0], p).ok());
    EXPECT_NEAR((p - Vec3(1, 2, 3)).length(), 0.0, 1e-12);
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(1, 2, 3), Vec3(1, 2, 3)));
}

TEST_F(SolidPrimitive, GroupHeadReadsLikeAnOperationAndBuildsNothing)
{
    auto group = readPrimitive(QStringLiteral("<Operation name=\"CreateGroup\" id=\"12\" relativeCS=\"-1\"/>"));
    ASSERT_TRUE(group != nullptr);
    EXPECT_NE(dynamic_cast<CFDTDCreateGroup*>(group.get()), nullptr);
    EXPECT_EQ(group->id(), 12);
    EXPECT_EQ(group->name(), QStringLiteral("CreateGroup"));
    EXPECT_TRUE(group->referencedParameters().isEmpty());
    EXPECT_TRUE(group->apply(nullptr).isNull());
}

TEST_F(SolidPrimitive, EveryBuildMakesANewBodyFromTheCurrentParameters)
{
    g_parameterValues.insert(QStringLiteral("a"), 1);
    auto cube = readPrimitive(operation(QStringLiteral("CreateCuboid"), QString(),
                                        value("Width", 9, 3, QStringLiteral("a")) +
                                            value("Depth", 9, 3, QStringLiteral("a*2")) + value("Height", 1) +
                                            point("RefPoint", 0, 0, 0)));
    ASSERT_TRUE(cube != nullptr);
    Body first = cube->apply(nullptr);
    g_parameterValues[QStringLiteral("a")] = 3;
    Body second = cube->apply(nullptr);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(nearRelative(volumeOf(first), 2));
    EXPECT_TRUE(nearRelative(volumeOf(second), 18));
    EXPECT_FALSE(first.isSame(second));
}

} // namespace
