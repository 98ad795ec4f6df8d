// Lofts, projections, sweeps, hollows and wraps of the modeller layer,
// checked against closed forms.
#include "Modeller_Advanced.h"
#include "Modeller_Make.h"
#include "Modeller_Query.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Modeller;

namespace {

constexpr double kPi = 3.141592653589793;

double measure(Outcome (*f)(const Entity &, double &), const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(f(e, v).ok());
    return v;
}

size_t countFaces(const Entity &e)
{
    std::vector<Face> faces;
    EXPECT_TRUE(getFaces(e, faces).ok());
    return faces.size();
}

Body rectangleSheet(const Vec3 &a, const Vec3 &b, const Vec3 &c)
{
    Face f;
    EXPECT_TRUE(makePlanarFace(a, b, c, f).ok());
    Body body;
    EXPECT_TRUE(makeBodyFromFaces({f}, body).ok());
    return body;
}

} // namespace

TEST(ModellerSweep, ARectangleAlongAQuarterCircleThroughItsCentroidFollowsPappus)
{
    // Profile 2 x 1 in the plane y = 0 centred on (10, 0, 0); the path a
    // quarter circle of radius 10 about the z axis starting there along +y.
    const Body profile = rectangleSheet({9, 0, -0.5}, {11, 0, -0.5}, {9, 0, 0.5});
    Edge arc;
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {10, 0, 0}, 1.0, 0.0, kPi / 2, arc).ok());
    Body path;
    ASSERT_TRUE(makeEdgeWire({arc}, path).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(profile, faces).ok());
    SweepOptions options;
    options.solid = true;
    Body swept;
    ASSERT_TRUE(sweepAlongPath(faces[0], path, options, swept).ok());
    EXPECT_NEAR(measure(volumeOf, swept), 2.0 * 5.0 * kPi, 2.0 * 5.0 * kPi * 1e-6);
    EXPECT_FALSE(swept.isSheet());

    // Twisted on the way, the sections keep their centroid on the path: the
    // volume stays A L, and the end section stands in the plane x = 0.
    options.twistAngle = kPi / 2;
    ASSERT_TRUE(sweepAlongPath(faces[0], path, options, swept).ok());
    EXPECT_NEAR(measure(volumeOf, swept), 2.0 * 5.0 * kPi, 2.0 * 5.0 * kPi * 1e-3);
    std::vector<Face> ends;
    ASSERT_TRUE(getFaces(swept, ends).ok());
    int atEnd = 0;
    for (const Face &f : ends) {
        Box3 b;
        ASSERT_TRUE(tightBox(f, b).ok());
        if (std::fabs(b.low.x) < 1e-6 && std::fabs(b.high.x) < 1e-6) {
            ++atEnd;
            // Turned a quarter: 1 along the radius (y), 2 along z.
            EXPECT_NEAR(b.high.y - b.low.y, 1.0, 1e-4);
            EXPECT_NEAR(b.high.z - b.low.z, 2.0, 1e-4);
        }
    }
    EXPECT_EQ(atEnd, 1);
    options.twistAngle = 0.0;

    // Rigid: the profile keeps its orientation; along a straight path the
    // volume is the same prism.
    Body line;
    ASSERT_TRUE(makeWire({{10, 0, 0}, {10, 10, 0}}, line).ok());
    options.rigid = true;
    ASSERT_TRUE(sweepAlongPath(faces[0], line, options, swept).ok());
    EXPECT_NEAR(measure(volumeOf, swept), 20.0, 20.0 * 1e-9);
}

TEST(ModellerSweep, APathOfTwoPiecesIsRefused)
{
    const Body profile = rectangleSheet({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Body a, b;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {0, 0, 1}}, a).ok());
    ASSERT_TRUE(makeWire({{5, 0, 0}, {5, 0, 1}}, b).ok());
    ASSERT_TRUE(combineBody(b, a).ok());
    Body swept;
    const Outcome o = sweepAlongPath(profile, a, SweepOptions(), swept);
    EXPECT_FALSE(o.ok());
    EXPECT_TRUE(swept.isNull());
}

TEST(ModellerProject, NormalProjectionOntoABoxSplitsItsTopFace)
{
    Body box;
    ASSERT_TRUE(makeBlock({0, 0, 0}, {10, 10, 10}, box).ok());
    Body square;
    ASSERT_TRUE(makeWire({{3, 3, 15}, {7, 3, 15}, {7, 7, 15}, {3, 7, 15}, {3, 3, 15}}, square).ok());
    ASSERT_TRUE(projectWireToBody(square, box).ok());
    EXPECT_EQ(countFaces(box), 7u);
    EXPECT_NEAR(measure(volumeOf, box), 1000.0, 1e-6);
}

TEST(ModellerHollow, AnOpenFaceThatIsNotTheBodysIsRefused)
{
    Body box, other;
    ASSERT_TRUE(makeBlock({0, 0, 0}, {10, 10, 10}, box).ok());
    ASSERT_TRUE(makeBlock({20, 0, 0}, {30, 10, 10}, other).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(other, faces).ok());
    EXPECT_FALSE(hollowBody(box, {faces[0]}, 1.0).ok());
    EXPECT_NEAR(measure(volumeOf, box), 1000.0, 1e-9);
}

TEST(ModellerWrap, OntoAConeTheLineKeepsItsLengthAndStaysOnTheCone)
{
    // Cone frustum about z from radius 6 at z = -5 to 3 at z = 5; a line
    // of length 4 laid along the circumference from the mid height.
    Body cone;
    ASSERT_TRUE(makeFrustum(10, 6, 6, 3, cone).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(cone, faces).ok());
    Body line;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {4, 0, 0}}, line).ok());
    std::vector<Body> out;
    ASSERT_TRUE(wrapWire(line, faces[0], {10, 0, 0}, {0, 1, 0}, out).ok());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(measure(lengthOf, out[0]), 4.0, 1e-6);
    // Points of the laid curve lie on the cone: radius 4.5 - 0.3 z.
    std::vector<Vertex> vertices;
    ASSERT_TRUE(getVertices(out[0], vertices).ok());
    for (const Vertex &v : vertices) {
        Vec3 p;
        ASSERT_TRUE(vertexPosition(v, p).ok());
        EXPECT_NEAR(std::hypot(p.x, p.y), 4.5 - 0.3 * p.z, 1e-7);
    }
}

TEST(ModellerSweep, TwistAndDraftCarryTheProfileAlongThePath)
{
    // A 2 x 1 rectangle centred on a straight path of length 10 along z.
    const Body rectangle = rectangleSheet({-1, -0.5, 0}, {1, -0.5, 0}, {-1, 0.5, 0});
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(rectangle, faces).ok());
    Body line;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {0, 0, 10}}, line).ok());
    struct Case {
        const char *what;
        double draft, twist;
        double volume;
        Vec3 topHigh; // of the end section (the slice z > 9.999)
    };
    const double slope = 0.05; // tan of the draft angle
    const Case cases[] = {
        {"twist 90 degrees: the same volume, the end turned", 0.0, kPi / 2, 20.0, {0.5, 1.0, 10}},
        {"draft: the loop grows by tan(angle) per unit length", std::atan(slope), 0.0,
         // Prismatoid: h / 6 (A0 + 4 Amid + A1) with A = (2 + 2 s z)(1 + 2 s z).
         10.0 / 6.0 * (2.0 + 4.0 * 2.5 * 1.5 + 3.0 * 2.0), {1.5, 1.0, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SweepOptions options;
        options.solid = true;
        options.draftAngle = c.draft;
        options.twistAngle = c.twist;
        Body swept;
        ASSERT_TRUE(sweepAlongPath(faces[0], line, options, swept).ok());
        EXPECT_NEAR(measure(volumeOf, swept), c.volume, c.volume * 1e-3);
        std::vector<Face> sweptFaces;
        ASSERT_TRUE(getFaces(swept, sweptFaces).ok());
        Box3 top;
        for (const Face &f : sweptFaces) {
            Box3 b;
            ASSERT_TRUE(tightBox(f, b).ok());
            if (b.low.z > 10 - 1e-6)
                top = b;
        }
        ASSERT_FALSE(top.empty);
        EXPECT_NEAR(top.high.x, c.topHigh.x, 1e-4);
        EXPECT_NEAR(top.high.y, c.topHigh.y, 1e-4);
    }
}

TEST(ModellerWarp, AVolumeKeepingLawOnARoundBodyAndALawWithoutImage)
{
    // z -> z + 0.05 x^2 keeps volumes (unit Jacobian); the cylinder has a
    // seam and round faces.
    Body cylinder;
    ASSERT_TRUE(makeFrustum(2, 1, 1, 1, cylinder).ok());
    const PointLaw bend = [](const Vec3 &p, Vec3 &out) {
        out = Vec3(p.x, p.y, p.z + 0.05 * p.x * p.x);
        return true;
    };
    ASSERT_TRUE(warpBody(cylinder, bend).ok());
    EXPECT_NEAR(measure(volumeOf, cylinder), 2.0 * kPi, 2.0 * kPi * 1e-3);
    Box3 b;
    ASSERT_TRUE(tightBox(cylinder, b).ok());
    EXPECT_NEAR(b.high.z, 1.05, 1e-3);
    EXPECT_NEAR(b.low.z, -1.0, 1e-3);

    Body box;
    ASSERT_TRUE(makeBlock({0, 0, 0}, {1, 1, 1}, box).ok());
    const PointLaw none = [](const Vec3 &p, Vec3 &out) {
        out = p;
        return p.x < 0.5;
    };
    EXPECT_FALSE(warpBody(box, none).ok());
    EXPECT_NEAR(measure(volumeOf, box), 1.0, 1e-12);
}
