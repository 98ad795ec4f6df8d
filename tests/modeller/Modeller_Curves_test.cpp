// Curved wire edges and imported bodies of the modeller layer: arcs, exact
// helices, the spiral and spring B-splines against their exact curves, and
// recognising body formats.
#include "Modeller_Curves.h"
#include "Modeller_Import.h"
#include "Modeller_Query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Modeller;

namespace {

// Builds curves from plain numbers and judges them from outside, by their length and by their
// distance from points computed separately. A distance check only shows that the expected points
// lie on the edge, so the arc and helix tests also compare the length, which an extra turn would
// change. The spring edge is checked against a SpringPath made from the same arguments. The tests
// share no state.
constexpr double kPi = 3.141592653589793;

// EXPECT_TRUE is used because gtest's ASSERT macros cannot stand in a function that returns a
// value. A failed query is recorded here, since a leftover -1 would pass callers that check only
// an upper bound.
double distanceTo(const Entity &e, const Vec3 &p)
{
    double d = -1;
    EXPECT_TRUE(entityPointDistance(e, p, d).ok());
    return d;
}

double lengthOfEdge(const Edge &e)
{
    double l = 0;
    EXPECT_TRUE(lengthOf(e, l).ok());
    return l;
}

TEST(ModellerCurves, ArcSenseFullCircleAndBadEnds)
{
    Edge quarter;
    ASSERT_TRUE(makeEdgeArc({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, quarter).ok());
    EXPECT_NEAR(lengthOfEdge(quarter), kPi, 1e-9);
    // About -z the same ends take the long way round.
    Edge longWay;
    ASSERT_TRUE(makeEdgeArc({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, -1}, longWay).ok());
    EXPECT_NEAR(lengthOfEdge(longWay), 3 * kPi, 1e-9);
    EXPECT_NEAR(distanceTo(longWay, {0, -2, 0}), 0.0, 1e-9);
    Edge full;
    // Equal start and end mean a full turn, not an empty arc: radius 1 gives a length of 2 pi.
    ASSERT_TRUE(makeEdgeArc({1, 1, 1}, {2, 1, 1}, {2, 1, 1}, {0, 0, 1}, full).ok());
    EXPECT_NEAR(lengthOfEdge(full), 2 * kPi, 1e-9);
    Edge bad;
    EXPECT_FALSE(makeEdgeArc({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}, bad).ok()); // radii differ
    EXPECT_FALSE(makeEdgeArc({0, 0, 0}, {2, 0, 1}, {0, 2, 0}, {0, 0, 1}, bad).ok()); // off the plane
    EXPECT_FALSE(makeEdgeArc({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, bad).ok()); // zero radius
    EXPECT_FALSE(makeEdgeArc({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, bad).ok()); // zero normal
    EXPECT_TRUE(bad.isNull());
}

TEST(ModellerCurves, HelixIsExact)
{
    Edge helix;
    // The axis vector carries the height: 3 at a rise of 1.5 per turn makes two turns. Unrolled,
    // one turn is the hypotenuse of 4 pi and 1.5, so the edge is about 25.3 long.
    ASSERT_TRUE(makeEdgeHelix({0, 0, 0}, {0, 0, 3}, {1, 0, 0}, 2, 1.5, true, helix).ok());
    EXPECT_NEAR(lengthOfEdge(helix), 2 * std::hypot(4 * kPi, 1.5), 1e-9 * 30);
    for (double t = 0.05; t < 2; t += 0.1) {
        const double phi = 2 * kPi * t;
        EXPECT_NEAR(distanceTo(helix, {2 * std::cos(phi), 2 * std::sin(phi), 1.5 * t}), 0.0, 1e-8) << t;
    }
    Vec3 s, e;
    ASSERT_TRUE(edgeEnds(helix, s, e).ok());
    EXPECT_NEAR((s - Vec3(2, 0, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR((e - Vec3(2, 0, 3)).length(), 0.0, 1e-9);
    Edge bad;
    EXPECT_FALSE(makeEdgeHelix({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 2, 1, true, bad).ok());
    EXPECT_FALSE(makeEdgeHelix({0, 0, 0}, {0, 0, 3}, {0, 0, 2}, 2, 1, true, bad).ok());
    EXPECT_FALSE(makeEdgeHelix({0, 0, 0}, {0, 0, 3}, {1, 0, 0}, 0, 1, true, bad).ok());
    EXPECT_FALSE(makeEdgeHelix({0, 0, 0}, {0, 0, 3}, {1, 0, 0}, 2, 0, true, bad).ok());
}

TEST(ModellerCurves, SpiralStaysWithinItsToleranceOfTheExactCurve)
{
    // Three turns from radius 1 growing by 4 per turn, left-handed about +x.
    const double a = 1, w = 4, angle = 6 * kPi;
    Edge spiral;
    ASSERT_TRUE(makeEdgeSpiral({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, w, angle, false, a, spiral).ok());
    const double rMax = a + 3 * w;
    for (int i = 0; i <= 600; ++i) {
        const double phi = angle * i / 600;
        const double r = a + w * phi / (2 * kPi);
        // Left-handed about +x from +y: a quarter turn goes to -z.
        const Vec3 p(0, r * std::cos(phi), -r * std::sin(phi));
        // The allowance grows with the outermost radius: 1 + 3 * 4 = 13 gives 1.3e-5.
        ASSERT_LE(distanceTo(spiral, p), 1e-6 * rMax) << phi;
    }
    Edge bad;
    EXPECT_FALSE(makeEdgeSpiral({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 0, true, 1, bad).ok());
    EXPECT_FALSE(makeEdgeSpiral({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 1, 1, true, 1, bad).ok());
    // Shrinking by 1 per turn from radius 1 reaches zero after one turn, but the angle asks for
    // two.
    EXPECT_FALSE(makeEdgeSpiral({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -1, 4 * kPi, true, 1, bad).ok());
}

TEST(ModellerCurves, SpringPathAndItsEdge)
{
    std::vector<SpringSection> sections(2);
    sections[0] = {2.0, 2 * kPi, 1.0, kPi};  // one turn at 2, then half a turn rising 1
    sections[1] = {1.0, kPi, 0.5, 0.0};      // half a turn at 1, then a straight rise of 0.5
    SpringPath path;
    ASSERT_TRUE(springPath({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.1, true, sections, path).ok());
    // Two sections, each a coil and a transition, give four pieces and so five breakpoints. The
    // heights are 2 for one turn at 2, then 1, then 0.5 for half a turn at 1, then 0.5.
    ASSERT_EQ(path.phi.size(), 5u);
    EXPECT_DOUBLE_EQ(path.totalAngle(), 4 * kPi);
    EXPECT_DOUBLE_EQ(path.totalHeight(), 2 + 1 + 0.5 + 0.5);
    Edge spring;
    ASSERT_TRUE(makeEdgeSpring({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.1, true, sections, spring).ok());
    // Points are picked by angle and height together, because on the last straight rise the angle
    // stands still. The factors 0 and 1 test inner joints from both sides.
    for (size_t k = 0; k + 1 < path.phi.size(); ++k)
        for (double f : {0.0, 0.3, 0.7, 1.0}) {
            const double p = path.phi[k] + f * (path.phi[k + 1] - path.phi[k]);
            const double h = path.height[k] + f * (path.height[k + 1] - path.height[k]);
            EXPECT_LE(distanceTo(spring, path.at(p, h)), 1e-6 * 4) << k << " " << f;
        }
    std::vector<SpringSection> none;
    EXPECT_FALSE(springPath({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0, true, none, path).ok());
    EXPECT_FALSE(springPath({0, 0, 0}, {0, 0, 0}, {3, 0, 0}, 0, true, sections, path).ok());
    EXPECT_FALSE(springPath({0, 0, 0}, {0, 0, 1}, {0, 0, 3}, 0, true, sections, path).ok());
    sections[1].threadDistance = 0;
    EXPECT_FALSE(springPath({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0, true, sections, path).ok());
}

TEST(ModellerImport, FormatsAreRecognisedByContent)
{
    // A byte order mark and blank space before the marker are passed over. The DBRep_DrawableShape
    // line is not enough by itself: the CASCADE Topology line must follow.
    const struct {
        const char *text;
        BodyFormat format;
    } rows[] = {
        {"CASCADE Topology V3, (c) Open Cascade\n", BodyFormat::Brep},
        {"\xEF\xBB\xBF  \r\nCASCADE Topology V1", BodyFormat::Brep},
        {"DBRep_DrawableShape\n\nCASCADE Topology V3", BodyFormat::Brep},
        {"DBRep_DrawableShape\n\nsomething else", BodyFormat::Unknown},
        {"ISO-10303-21;\nHEADER;", BodyFormat::Step},
        {"700 0 1 0\n", BodyFormat::Unknown},
        {"", BodyFormat::Unknown},
    };
    for (const auto &r : rows)
        EXPECT_EQ(bodyFormatOf(r.text), r.format) << r.text;
    Body body;
    double unit = -1;
    EXPECT_FALSE(readBody("700 0 1 0", body, unit).ok());
    EXPECT_TRUE(body.isNull());
    EXPECT_FALSE(readBody("ISO-10303-21;\nnot a file", body, unit).ok());
    EXPECT_TRUE(body.isNull());
}

} // namespace
