// Sheet primitives (rectangle, disk, ellipse, polygon) against closed forms:
// areas, tight boxes, corners and the two-dimensional mark.

#include "support/primitive_test_support.h"

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Containment;
using Modeller::Vec3;

namespace {

class SheetPrimitive : public PrimitiveFixture {};

QString rectangle(int axis, const Vec3& ref, double w, double h)
{
    return operation(QStringLiteral("CreateRectangle"), QStringLiteral("axis=\"%1\"").arg(axis),
                     value("Width", w) + value("Height", h) + point("RefPoint", ref));
}

TEST_F(SheetPrimitive, RectangleLiesInThePlaneNormalToItsAxis)
{
    const struct {
        int axis;
        double w, h;
        Vec3 low, high;
    } cases[] = {
        {2, 4, 5, {1, 2, 3}, {5, 7, 3}},   // z = 3, x 1..5, y 2..7
        {0, 4, 5, {1, 2, 3}, {1, 6, 8}},   // x = 1, y 2..6, z 3..8
        {1, 4, 5, {1, 2, 3}, {6, 2, 7}},   // y = 2, z 3..7, x 1..6
        {2, -4, 5, {-3, 2, 3}, {1, 7, 3}}, // negative width runs the other way
        {0, -1, -2, {1, 1, 1}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " w " << c.w << " h " << c.h);
        const Body body = build(rectangle(c.axis, Vec3(1, 2, 3), c.w, c.h));
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(body.isSheet());
        EXPECT_TRUE(sameBox(boxOf(body), c.low, c.high));
        EXPECT_TRUE(nearRelative(areaOf(body), std::fabs(c.w * c.h)));
        double volume = 1.0;
        ASSERT_TRUE(Modeller::volumeOf(body, volume).ok());
        EXPECT_NEAR(volume, 0.0, 1e-12);
    }
}

TEST_F(SheetPrimitive, RectangleCornersAreTheReferencePointAndBothSides)
{
    const Body body = build(rectangle(2, Vec3(1, 2, 3), 4, 5));
    ASSERT_FALSE(body.isNull());
    std::vector<Modeller::Vertex> vertices;
    ASSERT_TRUE(Modeller::getVertices(body, vertices).ok());
    ASSERT_EQ(vertices.size(), 4u);
    for (const Vec3& corner : {Vec3(1, 2, 3), Vec3(5, 2, 3), Vec3(5, 7, 3), Vec3(1, 7, 3)}) {
        bool found = false;
        for (const auto& v : vertices) {
            Vec3 p;
            ASSERT_TRUE(Modeller::vertexPosition(v, p).ok());
            found = found || (p - corner).length() < 1e-9;
        }
        EXPECT_TRUE(found) << corner.x << " " << corner.y << " " << corner.z;
    }
}

TEST_F(SheetPrimitive, RectangleWithoutAPlaneGivesNoBody)
{
    EXPECT_TRUE(build(rectangle(3, Vec3(1, 2, 3), 4, 5)).isNull());
    EXPECT_TRUE(build(rectangle(2, Vec3(1, 2, 3), 0, 5)).isNull());
}

TEST_F(SheetPrimitive, DiskAreaAndBoxForEachAxis)
{
    const Vec3 c(1, -2, 3);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(testing::Message() << "axis " << axis);
        const Body body = build(operation(QStringLiteral("CreateRound"), QStringLiteral("axis=\"%1\"").arg(axis),
                                          value("Radius", 2) + point("Center", c)));
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(body.isSheet());
        EXPECT_TRUE(nearRelative(areaOf(body), kPi * 4));
        Vec3 half(2, 2, 2);
        half[axis] = 0;
        EXPECT_TRUE(sameBox(boxOf(body), c - half, c + half));
        EXPECT_EQ(where(body, c), Containment::Boundary);
    }
}

TEST_F(SheetPrimitive, DiskRadiusThreshold)
{
    const struct {
        double r;
        bool built;
    } cases[] = {{1e-5, true}, {0.99e-5, false}, {0, false}, {-3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r);
        const Body body = build(operation(QStringLiteral("CreateRound"), QStringLiteral("axis=\"2\""),
                                          value("Radius", c.r) + point("Center", 0, 0, 0)));
        EXPECT_EQ(!body.isNull(), c.built);
    }
}

QString ellipse(int axis, const Vec3& major, double ratio, const QString& sratio = QString())
{
    return operation(QStringLiteral("CreateEllipse"),
                     QStringLiteral("ratio=\"%1\" sratio=\"%2\" axis=\"%3\"").arg(num(ratio), sratio).arg(axis),
                     point("Center", 1, 2, 3) + point("MajorAxis", major));
}

TEST_F(SheetPrimitive, EllipseAreaAndBox)
{
    const Vec3 c(1, 2, 3);
    const struct {
        int axis;
        Vec3 major;
        double ratio;
        Vec3 half; // semi-extents of the box
        double area;
    } cases[] = {
        // Ratio 2: "MajorAxis" is the short semi-axis, the long one (2) lies
        // at right angles to it in the plane.
        {2, {1, 0, 0}, 2, {1, 2, 0}, kPi * 2},
        {2, {1, 0, 0}, 0.5, {1, 0.5, 0}, kPi * 0.5},
        {2, {0, 3, 0}, 1, {3, 3, 0}, kPi * 9},
        {0, {0, 3, 0}, 1.0 / 3.0, {0, 3, 1}, kPi * 3},
        {1, {0, 0, 2}, 0.25, {0.5, 0, 2}, kPi},
        {1, {0, 0, 2}, 3, {6, 0, 2}, kPi * 12},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << e.axis << " ratio " << e.ratio);
        const Body body = build(ellipse(e.axis, e.major, e.ratio));
        ASSERT_FALSE(body.isNull());
        EXPECT_FALSE(body.isSheet());
        EXPECT_TRUE(nearRelative(areaOf(body), e.area));
        EXPECT_TRUE(sameBox(boxOf(body), c - e.half, c + e.half));
    }
}

TEST_F(SheetPrimitive, EllipseRatioFromAParameterIsTakenUnscaled)
{
    g_parameterValues.insert(QStringLiteral("q"), 0.5);
    // The project is in millimetres; a scaled ratio would not be 0.5.
    const Body body = build(ellipse(2, Vec3(4, 0, 0), 9, QStringLiteral("q")));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(areaOf(body), kPi * 4 * 2));
    g_projectLengthUnit = 7;
    const Body inMetres = build(ellipse(2, Vec3(4, 0, 0), 9, QStringLiteral("q")));
    ASSERT_FALSE(inMetres.isNull());
    // 4 mm is 0.004 m; the ratio stays 0.5.
    EXPECT_TRUE(nearRelative(areaOf(inMetres), kPi * 0.004 * 0.002));
}

TEST_F(SheetPrimitive, EllipseWithoutRatioGivesNoBody)
{
    const Body body = build(operation(QStringLiteral("CreateEllipse"), QStringLiteral("axis=\"2\""),
                                      point("Center", 0, 0, 0) + point("MajorAxis", 1, 0, 0)));
    EXPECT_TRUE(body.isNull());
}

QString polygon(const std::vector<std::vector<Vec3>>& lists)
{
    QString children;
    for (const auto& list : lists) {
        children += QStringLiteral("<Positions>");
        for (const Vec3& p : list)
            children += point("Position", p);
        children += QStringLiteral("</Positions>");
    }
    return operation(QStringLiteral("CreatePolygon"), QString(), children);
}

// Area of a planar polygon given in order (the norm of the vector area).
double polygonArea(const std::vector<Vec3>& v)
{
    Vec3 s;
    for (size_t i = 0; i < v.size(); ++i)
        s += v[i].cross(v[(i + 1) % v.size()]);
    return s.length() / 2;
}

TEST_F(SheetPrimitive, PolygonAreaAndBox)
{
    const std::vector<std::vector<Vec3>> cases = {
        {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}},                                  // triangle
        {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, // L shape (concave)
        {{1, 0, 0}, {1, 2, 0}, {1, 2, 5}},                                  // in the plane x = 1
        {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {1, -1, 1}},                      // tilted square
    };
    for (const auto& v : cases) {
        SCOPED_TRACE(testing::Message() << v.size() << " vertices");
        const Body body = build(polygon({v}));
        ASSERT_FALSE(body.isNull());
        EXPECT_FALSE(body.isSheet());
        EXPECT_TRUE(nearRelative(areaOf(body), polygonArea(v)));
        Modeller::Box3 expected;
        for (const Vec3& p : v)
            expected.include(p);
        EXPECT_TRUE(sameBox(boxOf(body), expected.low, expected.high));
    }
}

TEST_F(SheetPrimitive, PolygonVertexListsAndDegenerateInput)
{
    // Two "Positions" elements make one polygon.
    const Body square = build(polygon({{{0, 0, 0}, {2, 0, 0}}, {{2, 2, 0}, {0, 2, 0}}}));
    ASSERT_FALSE(square.isNull());
    EXPECT_TRUE(nearRelative(areaOf(square), 4));
    // Two vertices: no body.
    EXPECT_TRUE(build(polygon({{{0, 0, 0}, {2, 0, 0}}})).isNull());
    EXPECT_TRUE(build(polygon({})).isNull());
    // The last vertex repeating the first: the zero-length closing side is
    // left out and the triangle remains.
    const Body triangle = build(polygon({{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, 0, 0}}}));
    ASSERT_FALSE(triangle.isNull());
    EXPECT_TRUE(nearRelative(areaOf(triangle), 6));
    // Corners not in one plane, or all on one line: no body.
    EXPECT_TRUE(build(polygon({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}})).isNull());
    EXPECT_TRUE(build(polygon({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}})).isNull());
}

} // namespace
