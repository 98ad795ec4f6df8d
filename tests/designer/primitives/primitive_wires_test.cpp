// Wire primitives (line, plumb line, spline): lengths, edge counts, end
// points and direction, against closed forms.

#include "support/primitive_test_support.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

class WirePrimitive : public PrimitiveFixture {};

QString positions(const std::string& name, const std::vector<std::vector<Vec3>>& lists)
{
    QString children;
    for (const auto& list : lists) {
        children += QStringLiteral("<Positions>");
        for (const Vec3& p : list)
            children += point("Position", p);
        children += QStringLiteral("</Positions>");
    }
    return operation(QString::fromStdString(name), QString(), children);
}

std::vector<Modeller::Edge> edgesOf(const Body& body)
{
    std::vector<Modeller::Edge> edges;
    EXPECT_TRUE(Modeller::getEdges(body, edges).ok());
    return edges;
}

double distance(const Body& body, const Vec3& p)
{
    double d = -1;
    EXPECT_TRUE(Modeller::entityPointDistance(body, p, d).ok());
    return d;
}

TEST_F(WirePrimitive, LineNeedsTwoPoints)
{
    EXPECT_TRUE(build(positions("CreateLine", {})).isNull());
    EXPECT_TRUE(build(positions("CreateLine", {{{1, 2, 3}}})).isNull());
    const Body segment = build(positions("CreateLine", {{{1, 2, 3}, {4, 6, 3}}}));
    ASSERT_FALSE(segment.isNull());
    EXPECT_EQ(edgesOf(segment).size(), 1u);
    EXPECT_TRUE(nearRelative(lengthOf(segment), 5));
}

TEST_F(WirePrimitive, LineJoinsConsecutivePointsWithStraightEdges)
{
    const Body body = build(positions("CreateLine", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}));
    ASSERT_FALSE(body.isNull());
    const auto edges = edgesOf(body);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_TRUE(nearRelative(lengthOf(body), 20));
    // The two edges meet at (10, 0, 0); the corner is not cut.
    EXPECT_NEAR(distance(body, Vec3(10, 0, 0)), 0.0, 1e-9);
    EXPECT_NEAR(distance(body, Vec3(5, 5, 0)), 5.0, 1e-9);
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(0, 0, 0), Vec3(10, 10, 0)));
}

TEST_F(WirePrimitive, SeveralPositionsElementsMakeOneCurve)
{
    const Body line = build(positions("CreateLine", {{{0, 0, 0}, {1, 0, 0}}, {{1, 1, 0}, {1, 1, 1}}}));
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(edgesOf(line).size(), 3u);
    EXPECT_TRUE(nearRelative(lengthOf(line), 3));
    const Body spline = build(positions("CreateSpline", {{{0, 0, 0}, {1, 0, 0}}, {{1, 1, 0}, {1, 1, 1}}}));
    ASSERT_FALSE(spline.isNull());
    EXPECT_EQ(edgesOf(spline).size(), 1u);
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 1)})
        EXPECT_NEAR(distance(spline, p), 0.0, 1e-7);
}

TEST_F(WirePrimitive, SplineIsOneSmoothEdgeThroughItsPoints)
{
    EXPECT_TRUE(build(positions("CreateSpline", {{{1, 2, 3}}})).isNull());
    const std::vector<Vec3> pts = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    const Body body = build(positions("CreateSpline", {pts}));
    ASSERT_FALSE(body.isNull());
    const auto edges = edgesOf(body);
    ASSERT_EQ(edges.size(), 1u);
    Vec3 start, end;
    ASSERT_TRUE(Modeller::edgeEnds(edges[0], start, end).ok());
    EXPECT_NEAR((start - pts.front()).length(), 0.0, 1e-9);
    EXPECT_NEAR((end - pts.back()).length(), 0.0, 1e-9);
    for (const Vec3& p : pts)
        EXPECT_NEAR(distance(body, p), 0.0, 1e-7);
    // A curve through the points in order is at least as long as the
    // polyline through them, and a smooth one is longer.
    EXPECT_GT(lengthOf(body), 20.0 + 1e-3);
}

TEST_F(WirePrimitive, SplineThroughCollinearPointsIsTheSegment)
{
    const Body body = build(positions("CreateSpline", {{{0, 0, 0}, {1, 2, 2}, {2, 4, 4}, {3, 6, 6}}}));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(lengthOf(body), 9, 1e-9));
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(0, 0, 0), Vec3(3, 6, 6)));
}

TEST_F(WirePrimitive, SplineThroughPointsOfACircleFollowsTheArc)
{
    // 25 points on a half circle of radius 10 around (1, 2, 3) in the plane
    // z = 3: the length approaches pi r and the curve stays on the circle.
    const double r = 10;
    const Vec3 c(1, 2, 3);
    std::vector<Vec3> pts;
    for (int i = 0; i <= 24; ++i) {
        const double t = kPi * i / 24;
        pts.push_back(c + Vec3(r * std::cos(t), r * std::sin(t), 0));
    }
    const Body body = build(positions("CreateSpline", {pts}));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(lengthOf(body), kPi * r, 1e-4));
    for (int i = 0; i < 24; ++i) {
        const double t = kPi * (i + 0.5) / 24;
        EXPECT_LT(distance(body, c + Vec3(r * std::cos(t), r * std::sin(t), 0)), 1e-3) << "between " << i;
    }
    const Modeller::Box3 box = boxOf(body);
    EXPECT_TRUE(sameBox(box, c + Vec3(-r, 0, 0), c + Vec3(r, r, 0), 2e-3));
}

QString plumbline(const QString& attributes, const QString& length, const Vec3& ref = Vec3(0, 0, 0))
{
    return operation(QStringLiteral("CreatePlumbline"), attributes, length + point("RefPoint", ref));
}

TEST_F(WirePrimitive, PlumblineRunsAlongItsAxis)
{
    const struct {
        QString attributes;
        QString length;
        Vec3 ref;
        Vec3 start, end;
    } cases[] = {
        {QStringLiteral("axis=\"2\" inverse=\"0\""), value("Length", 5, 3), {0, 0, 0}, {0, 0, 0}, {0, 0, 5}},
        {QStringLiteral("axis=\"2\" inverse=\"1\""), value("Length", 5, 3), {0, 0, 0}, {0, 0, 5}, {0, 0, 0}},
        {QStringLiteral("axis=\"0\" inverse=\"0\""), value("Length", -5, 3), {1, 2, 3}, {1, 2, 3}, {-4, 2, 3}},
        {QStringLiteral("axis=\"1\" inverse=\"7\""), value("Length", 2, 4), {1, 2, 3}, {1, 22, 3}, {1, 2, 3}},
        // No "inverse": false, although a new plumb line starts inverted.
        {QStringLiteral("axis=\"1\""), value("Length", 2, 3), {0, 0, 0}, {0, 0, 0}, {0, 2, 0}},
        // No "axis": along x.
        {QStringLiteral("inverse=\"0\""), value("Length", 3, 3), {0, 0, 0}, {0, 0, 0}, {3, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        const Body body = build(plumbline(c.attributes, c.length, c.ref));
        ASSERT_FALSE(body.isNull());
        const auto edges = edgesOf(body);
        ASSERT_EQ(edges.size(), 1u);
        Vec3 start, end;
        ASSERT_TRUE(Modeller::edgeEnds(edges[0], start, end).ok());
        EXPECT_NEAR((start - c.start).length(), 0.0, 1e-9);
        EXPECT_NEAR((end - c.end).length(), 0.0, 1e-9);
        EXPECT_TRUE(nearRelative(lengthOf(body), (c.end - c.start).length()));
    }
}

TEST_F(WirePrimitive, PlumblineLengthWithoutUnitIsInNanometres)
{
    const Body body = build(plumbline(QStringLiteral("axis=\"2\" inverse=\"0\""),
                                      QStringLiteral("<Length value=\"5000\" svalue=\"\"/>")));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(lengthOf(body), 0.005));
}

TEST_F(WirePrimitive, PlumblineWithoutExtentGivesNoBody)
{
    // An axis outside 0..2 or a zero length leaves both ends equal.
    EXPECT_TRUE(build(plumbline(QStringLiteral("axis=\"3\" inverse=\"0\""), value("Length", 5))).isNull());
    EXPECT_TRUE(build(plumbline(QStringLiteral("axis=\"1\" inverse=\"0\""), value("Length", 0))).isNull());
}

} // namespace
