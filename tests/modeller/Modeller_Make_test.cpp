// Creating calls of the modeller layer against closed forms: volumes,
// areas, lengths and tight boxes.
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace Modeller;

namespace {

// Makes solids, wires, edges and faces and compares what the query calls measure on them with
// values worked out by hand. The two solid tests are driven by tables whose rows hold a small
// function that fills a Body, so calls with different arguments run through one loop. Bad input is
// tested beside good input: the call must fail, and where the output is checked afterwards it must
// be null. The measuring helpers turn an Outcome and an out parameter into a plain value and
// record a failed query themselves.
constexpr double kPi = M_PI;

// Compares the six box limits one by one, so a failure names the side that is off. The ASSERT
// leaves only this helper when the box query fails; the calling test carries on. Callers widen or
// narrow the tolerance to suit how exact the shape is.
void expectBox(const Entity &e, const Vec3 &low, const Vec3 &high, double tol = 2e-7)
{
    Box3 b;
    ASSERT_TRUE(tightBox(e, b).ok());
    EXPECT_NEAR(b.low.x, low.x, tol);
    EXPECT_NEAR(b.low.y, low.y, tol);
    EXPECT_NEAR(b.low.z, low.z, tol);
    EXPECT_NEAR(b.high.x, high.x, tol);
    EXPECT_NEAR(b.high.y, high.y, tol);
    EXPECT_NEAR(b.high.z, high.z, tol);
}

// Starts from -1, which no real volume equals, so a value that was never written does not pass for
// a result. A flat sheet is expected to succeed with 0, not to fail.
double volume(const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(volumeOf(e, v).ok());
    return v;
}
double area(const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(areaOf(e, v).ok());
    return v;
}
double length(const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(lengthOf(e, v).ok());
    return v;
}

// One row of the solids table. An area of zero or less means that the area is not compared; low
// and high are the corners of the expected tight box.
struct SolidCase {
    std::string name;
    std::function<Outcome(Body &)> make;
    double volume, area;
    Vec3 low, high;
};

} // namespace

TEST(ModellerMake, SolidsMatchClosedForms)
{
    // Slant height of both frustum rows with height 5 and a radius change of 2: sqrt(25 + 4). For
    // radii 3 and 1 the side is then pi * (3 + 1) * sqrt(29), and the two end disks add 9 pi and
    // pi.
    const double s29 = std::sqrt(29.0);
    const SolidCase cases[] = {
        {"cuboid", [](Body &b) { return makeCuboid(2, 3, 4, b); }, 24, 52, {-1, -1.5, -2}, {1, 1.5, 2}},
        {"frustum",
         [](Body &b) { return makeFrustum(5, 3, 3, 1, b); },
         kPi * 5 / 3 * (9 + 3 + 1),
         kPi * 4 * s29 + kPi * 9 + kPi,
         {-3, -3, -2.5},
         {3, 3, 2.5}},
        {"cone with apex at the top",
         [](Body &b) { return makeFrustum(4, 3, 3, 0, b); },
         kPi * 9 * 4 / 3,
         kPi * 3 * 5 + kPi * 9,
         {-3, -3, -2},
         {3, 3, 2}},
        {"cone with apex at the bottom",
         [](Body &b) { return makeFrustum(5, 0, 0, 2, b); },
         kPi * 4 * 5 / 3,
         kPi * 2 * s29 + kPi * 4,
         {-2, -2, -2.5},
         {2, 2, 2.5}},
        {"cylinder",
         [](Body &b) { return makeFrustum(2, 1, 1, 1, b); },
         2 * kPi,
         4 * kPi + 2 * kPi,
         {-1, -1, -1},
         {1, 1, 1}},
        {"elliptic cylinder",
         [](Body &b) { return makeFrustum(3, 2, 1, 2, b); },
         kPi * 2 * 1 * 3,
         -1,
         {-2, -1, -1.5},
         {2, 1, 1.5}},
        {"sphere", [](Body &b) { return makeSphere(2, b); }, 32 * kPi / 3, 16 * kPi, {-2, -2, -2}, {2, 2, 2}},
        {"torus",
         [](Body &b) { return makeTorus(5, 1, b); },
         2 * kPi * kPi * 5,
         4 * kPi * kPi * 5,
         {-6, -6, -1},
         {6, 6, 1}},
        {"block",
         [](Body &b) { return makeBlock({1, 5, -1}, {-1, 2, 3}, b); },
         2 * 3 * 4,
         2 * (6 + 8 + 12),
         {-1, 2, -1},
         {1, 5, 3}},
    };
    for (const SolidCase &c : cases) {
        SCOPED_TRACE(c.name);
        Body b;
        ASSERT_TRUE(c.make(b).ok());
        ASSERT_FALSE(b.isNull());
        EXPECT_TRUE(b.hasLump());
        EXPECT_FALSE(b.isSheet());
        EXPECT_NEAR(volume(b), c.volume, 1e-6 * c.volume);
        // The elliptic cylinder carries -1 here, because the perimeter of an ellipse has no
        // elementary closed form.
        if (c.area > 0) {
            EXPECT_NEAR(area(b), c.area, 1e-6 * c.area);
        }
        expectBox(b, c.low, c.high);
    }
}

// A torus needs a major radius larger than its minor one: with 1 and 1 the tube touches itself at
// the centre, with 1 and 2 it cuts through itself. The NaN row is there because NaN compares false
// with any number, so a plain test for radius <= 0 would let it through.
TEST(ModellerMake, RefusedSolidsGiveNoBody)
{
    const std::pair<std::string, std::function<Outcome(Body &)>> cases[] = {
        {"flat cuboid", [](Body &b) { return makeCuboid(1, 0, 1, b); }},
        {"negative cuboid", [](Body &b) { return makeCuboid(1, -2, 1, b); }},
        {"sphere radius 0", [](Body &b) { return makeSphere(0, b); }},
        {"sphere NaN", [](Body &b) { return makeSphere(std::nan(""), b); }},
        {"frustum both radii 0", [](Body &b) { return makeFrustum(1, 0, 0, 0, b); }},
        {"frustum negative radius", [](Body &b) { return makeFrustum(1, -1, -1, 1, b); }},
        {"frustum height 0", [](Body &b) { return makeFrustum(0, 1, 1, 1, b); }},
        {"spindle torus", [](Body &b) { return makeTorus(1, 2, b); }},
        {"horn torus", [](Body &b) { return makeTorus(1, 1, b); }},
        {"torus minor 0", [](Body &b) { return makeTorus(1, 0, b); }},
        {"flat block", [](Body &b) { return makeBlock({0, 0, 0}, {1, 1, 0}, b); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        Body b;
        ASSERT_TRUE(makeSphere(1, b).ok()); // a stale body must be cleared
        const Outcome o = c.second(b);
        EXPECT_FALSE(o.ok());
        EXPECT_FALSE(o.message().empty());
        EXPECT_TRUE(b.isNull());
    }
}

TEST(ModellerMake, WiresAndPoints)
{
    Body point;
    ASSERT_TRUE(makeWire({{1, 2, 3}}, point).ok());
    expectBox(point, {1, 2, 3}, {1, 2, 3}, 1e-12);
    std::vector<Vertex> vs;
    ASSERT_TRUE(getVertices(point, vs).ok());
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_TRUE(point.hasLump());

    Body line;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, line).ok());
    EXPECT_NEAR(length(line), 20, 1e-9);
    std::vector<Edge> edges;
    ASSERT_TRUE(getEdges(line, edges).ok());
    ASSERT_EQ(edges.size(), 2u);
    Vec3 a, b;
    // The first edge must be the first segment and run in the order the points were given, not
    // merely have the right length.
    ASSERT_TRUE(edgeEnds(edges[0], a, b).ok());
    EXPECT_NEAR((a - Vec3(0, 0, 0)).length(), 0, 1e-12);
    EXPECT_NEAR((b - Vec3(10, 0, 0)).length(), 0, 1e-12);
    expectBox(line, {0, 0, 0}, {10, 10, 0}, 1e-9);

    // Repeated consecutive points are taken once.
    Body dup;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {0, 0, 0}, {0, 0, 5}}, dup).ok());
    // Emptied before reuse, so that the count below does not depend on whether getEdges appends or
    // replaces.
    edges.clear();
    ASSERT_TRUE(getEdges(dup, edges).ok());
    EXPECT_EQ(edges.size(), 1u);
    EXPECT_NEAR(length(dup), 5, 1e-12);

    Body none;
    // Points that collapse into one are refused, although a list of just one point makes a point
    // body above.
    EXPECT_FALSE(makeWire({{1, 1, 1}, {1, 1, 1}}, none).ok());
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(makeWire({}, none).ok());
}

TEST(ModellerMake, SplinePassesThroughItsPoints)
{
    // Points on a half circle of radius 3 about (1, 0, 2) in the plane z = 2.
    std::vector<Vec3> pts;
    const int n = 13;
    for (int i = 0; i < n; ++i) {
        const double t = kPi * i / (n - 1);
        pts.push_back({1 + 3 * std::cos(t), 3 * std::sin(t), 2});
    }
    Edge e;
    ASSERT_TRUE(makeEdgeSpline(pts, nullptr, nullptr, e).ok());
    for (const Vec3 &p : pts) {
        double d = 1;
        ASSERT_TRUE(entityPointDistance(e, p, d).ok());
        // The curve must meet its points closely, but between them it only approximates the
        // circle. That is why the length and the box further down are allowed 1e-3.
        EXPECT_LT(d, 1e-7);
    }
    Vec3 s, t;
    ASSERT_TRUE(edgeEnds(e, s, t).ok());
    EXPECT_NEAR((s - pts.front()).length(), 0, 1e-9);
    EXPECT_NEAR((t - pts.back()).length(), 0, 1e-9);
    EXPECT_NEAR(length(e), 3 * kPi, 1e-3);
    // Tight box: the top of the arc, not the control polygon's.
    expectBox(e, {-2, 0, 2}, {4, 3, 2}, 1e-3);

    // Through collinear points the spline is the straight segment.
    Edge straight;
    ASSERT_TRUE(makeEdgeSpline({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, nullptr, nullptr, straight).ok());
    EXPECT_NEAR(length(straight), 3 * std::sqrt(3.0), 1e-9);
    expectBox(straight, {0, 0, 0}, {3, 3, 3});

    Body w;
    ASSERT_TRUE(makeEdgeWire({e}, w).ok());
    EXPECT_NEAR(length(w), length(e), 1e-12);

    // End tangents are honoured.
    const Vec3 up(0, 1, 0);
    Edge tangent;
    // Without a tangent these two points would give the straight segment along x, with a highest y
    // of 0. Any clear rise in y therefore comes from the start tangent.
    ASSERT_TRUE(makeEdgeSpline({{0, 0, 0}, {1, 0, 0}}, &up, nullptr, tangent).ok());
    Box3 tb;
    ASSERT_TRUE(tightBox(tangent, tb).ok());
    EXPECT_GT(tb.high.y, 1e-3);

    Edge bad;
    EXPECT_FALSE(makeEdgeSpline({{1, 2, 3}}, nullptr, nullptr, bad).ok());
    EXPECT_FALSE(makeEdgeSpline({{1, 2, 3}, {1, 2, 3}}, nullptr, nullptr, bad).ok());
    EXPECT_TRUE(bad.isNull());
}

TEST(ModellerMake, EllipseAndCircleEdges)
{
    Edge circle;
    ASSERT_TRUE(makeEdgeEllipse({1, 1, 1}, {0, 0, 1}, {2, 0, 0}, 1.0, 0, 2 * kPi, circle).ok());
    EXPECT_NEAR(length(circle), 4 * kPi, 1e-9);
    expectBox(circle, {-1, -1, 1}, {3, 3, 1});

    Edge ellipse;
    // The major axis vector gives direction and length at once, and the ratio scales the other
    // axis: 2 along y and 0.5 make 1 along x.
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {0, 2, 0}, 0.5, 0, 2 * kPi, ellipse).ok());
    // Ramanujan's second approximation, far more exact than needed here.
    const double a = 2, b = 1, h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double perimeter = kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    EXPECT_NEAR(length(ellipse), perimeter, 1e-6);
    expectBox(ellipse, {-1, -2, 0}, {1, 2, 0});

    Edge half;
    // The parameter runs counter-clockwise about the normal from the major axis, so 0 to pi covers
    // the half with y >= 0, as the box confirms.
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0, kPi, half).ok());
    EXPECT_NEAR(length(half), kPi, 1e-9);
    expectBox(half, {-1, 0, 0}, {1, 1, 0});

    Edge bad;
    EXPECT_FALSE(makeEdgeEllipse({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0.5, 0, 2 * kPi, bad).ok());
    EXPECT_FALSE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {0, 0, 3}, 0.5, 0, 2 * kPi, bad).ok());
    EXPECT_FALSE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0.0, 0, 2 * kPi, bad).ok());
    // A ratio above 1 would make the major axis the shorter one, so it is refused along with 0.
    EXPECT_FALSE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2.0, 0, 2 * kPi, bad).ok());
}

TEST(ModellerMake, PlanarFacesAndSheets)
{
    Face rect;
    ASSERT_TRUE(makePlanarFace({1, 2, 3}, {5, 2, 3}, {1, 7, 3}, rect).ok());
    EXPECT_NEAR(area(rect), 20, 1e-9);
    expectBox(rect, {1, 2, 3}, {5, 7, 3}, 1e-9);
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({rect}, sheet).ok());
    // A body made from faces does not count as a sheet until bodyTo2d has been called on it.
    EXPECT_FALSE(sheet.isSheet());
    ASSERT_TRUE(bodyTo2d(sheet).ok());
    EXPECT_TRUE(sheet.isSheet());
    EXPECT_NEAR(area(sheet), 20, 1e-9);
    EXPECT_NEAR(volume(sheet), 0, 1e-12);

    Face degenerate;
    EXPECT_FALSE(makePlanarFace({1, 2, 3}, {1, 2, 3}, {1, 2, 3}, degenerate).ok());
    EXPECT_FALSE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, degenerate).ok());
    EXPECT_TRUE(degenerate.isNull());

    // A disk of radius r normal to n has half-extent r sqrt(1 - n_i^2).
    const Vec3 normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 2}};
    // The last normal has length 3, so it also shows that the input need not be a unit vector. Its
    // unit form (1/3, 2/3, 2/3) gives half-extents of about 1.886, 1.491 and 1.491 for radius 2.
    for (const Vec3 &n : normals) {
        Face disk;
        ASSERT_TRUE(makePlanarDisk({1, 2, 3}, n, 2, disk).ok());
        EXPECT_NEAR(area(disk), 4 * kPi, 1e-9);
        const Vec3 u = n.normalized();
        const Vec3 half(2 * std::sqrt(1 - u.x * u.x), 2 * std::sqrt(1 - u.y * u.y),
                        2 * std::sqrt(1 - u.z * u.z));
        expectBox(disk, Vec3(1, 2, 3) - half, Vec3(1, 2, 3) + half);
    }
    Face noDisk;
    EXPECT_FALSE(makePlanarDisk({0, 0, 0}, {0, 0, 1}, 0, noDisk).ok());
    EXPECT_FALSE(makePlanarDisk({0, 0, 0}, {0, 0, 0}, 1, noDisk).ok());
}

TEST(ModellerMake, CoverPlanarEdges)
{
    // A closed square of four straight edges.
    const Vec3 c[] = {{0, 0, 1}, {2, 0, 1}, {2, 3, 1}, {0, 3, 1}};
    std::vector<Edge> square;
    for (int i = 0; i < 4; ++i) {
        Edge e;
        // The modulo joins the last corner back to the first. The edges come from separate calls
        // and meet only by having equal end points.
        ASSERT_TRUE(makeEdgeLine(c[i], c[(i + 1) % 4], e).ok());
        square.push_back(e);
    }
    Body sq;
    ASSERT_TRUE(coverPlanarEdges(square, sq).ok());
    EXPECT_NEAR(area(sq), 6, 1e-9);
    EXPECT_FALSE(sq.isSheet());
    expectBox(sq, {0, 0, 1}, {2, 3, 1}, 1e-9);

    Edge ellipse;
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {1, 0, 0}, {0, 0, 3}, 0.5, 0, 2 * kPi, ellipse).ok());
    Body el;
    // A full ellipse closes on itself, so a single edge is a complete loop. The half axes are 3
    // and 3 * 0.5 = 1.5.
    ASSERT_TRUE(coverPlanarEdges({ellipse}, el).ok());
    EXPECT_NEAR(area(el), kPi * 3 * 1.5, 1e-7);

    // An open chain and a skew loop cannot be covered.
    Body bad;
    EXPECT_FALSE(coverPlanarEdges({square[0], square[1]}, bad).ok());
    // Three corners lie in z = 0 and the third is lifted to z = 1, so the loop closes but no plane
    // holds it.
    const Vec3 skew[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
    std::vector<Edge> skewEdges;
    for (int i = 0; i < 4; ++i) {
        Edge e;
        ASSERT_TRUE(makeEdgeLine(skew[i], skew[(i + 1) % 4], e).ok());
        skewEdges.push_back(e);
    }
    EXPECT_FALSE(coverPlanarEdges(skewEdges, bad).ok());
    EXPECT_TRUE(bad.isNull());
    // A loop whose corners lie on one line encloses nothing.
    const Vec3 line[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}};
    std::vector<Edge> flat;
    for (int i = 0; i < 3; ++i) {
        Edge e;
        // The last edge runs from (3, 3, 0) straight back over the other two. The chain is closed,
        // so the refusal must come from the missing area and not from a gap.
        ASSERT_TRUE(makeEdgeLine(line[i], line[(i + 1) % 3], e).ok());
        flat.push_back(e);
    }
    EXPECT_FALSE(coverPlanarEdges(flat, bad).ok());
    EXPECT_TRUE(bad.isNull());

    Edge zero;
    EXPECT_FALSE(makeEdgeLine({1, 1, 1}, {1, 1, 1}, zero).ok());
    EXPECT_TRUE(zero.isNull());
}
