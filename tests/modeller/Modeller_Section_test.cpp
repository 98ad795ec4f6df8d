// Plane sections of bodies, grid-line crossings of their pieces, the sheet
// face test and the point classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Section.h"
#include "Modeller_Tolerance.h"

using namespace Modeller;

namespace {

Body block(const Vec3& a, const Vec3& b)
{
    Body body;
    EXPECT_TRUE(makeBlock(a, b, body));
    return body;
}

// The crossings of the line along lineAxis at x[other] = c with every
// piece, sorted, repeats within 1e-9 dropped.
std::vector<double> crossings(const std::vector<SectionPiece>& pieces, int lineAxis, int other, double c,
                              double from = -100, double to = 100)
{
    std::vector<double> all;
    for (const SectionPiece& p : pieces)
        lineCrossings(p, lineAxis, other, c, from, to, all);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end(), [](double a, double b) { return std::fabs(a - b) < 1e-9; }),
              all.end());
    return all;
}

} // namespace

TEST(Section, SphereCutGivesItsCircle)
{
    Body s;
    ASSERT_TRUE(makeSphere(5.0, s));
    ASSERT_TRUE(transformEntity(s, Transform::translation({1, 2, 3})));
    std::vector<SectionPiece> pieces;
    ASSERT_TRUE(sectionByPlane(s, 2, 6.0, {}, pieces));
    ASSERT_FALSE(pieces.empty());
    // z = 6: radius 4 around (1, 2). The line y = 2.5 along x.
    const double h = std::sqrt(16.0 - 0.25);
    const std::vector<double> got = crossings(pieces, 0, 1, 2.5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], 1 - h, 1e-9);
    EXPECT_NEAR(got[1], 1 + h, 1e-9);
    // Tangent within the resolution: one crossing; just outside: none.
    EXPECT_EQ(crossings(pieces, 0, 1, 6.0 - 0.5 * kResolution).size(), 1u);
    EXPECT_TRUE(crossings(pieces, 0, 1, 6.0 + 10 * kResolution).empty());
    // A plane past the sphere cuts nothing.
    pieces.clear();
    ASSERT_TRUE(sectionByPlane(s, 2, 8.5, {}, pieces));
    EXPECT_TRUE(pieces.empty());
}

TEST(Section, FaceInThePlaneGivesItsBoundaryAndTouchingEdgesCount)
{
    const Body b = block({0, 0, 0}, {4, 3, 2});
    // The top face lies in z = 2: its boundary; a line along x on its edge
    // y = 3 overlaps it from 0 to 4, a line across it meets two sides.
    std::vector<SectionPiece> pieces;
    ASSERT_TRUE(sectionByPlane(b, 2, 2.0, {}, pieces));
    EXPECT_EQ(crossings(pieces, 0, 1, 3.0), (std::vector<double>{0.0, 4.0}));
    EXPECT_EQ(crossings(pieces, 1, 0, 1.0), (std::vector<double>{0.0, 3.0}));
    // The overlap is clipped to the window.
    EXPECT_EQ(crossings(pieces, 0, 1, 3.0, 1.0, 2.5), (std::vector<double>{1.0, 2.5}));
    // Through the middle: the four side faces.
    pieces.clear();
    ASSERT_TRUE(sectionByPlane(b, 2, 1.0, {}, pieces));
    EXPECT_EQ(crossings(pieces, 0, 1, 1.5), (std::vector<double>{0.0, 4.0}));
    // A plane that only touches the body along an edge gives that edge.
    const Body wedge = block({0, 0, 0}, {1, 1, 1});
    Body turned;
    ASSERT_TRUE(copyBody(wedge, turned));
    ASSERT_TRUE(transformEntity(turned, Transform::rotation(std::atan(1.0), {0, 0, 1})));
    Box3 box;
    ASSERT_TRUE(tightBox(turned, box));
    pieces.clear();
    ASSERT_TRUE(sectionByPlane(turned, 0, box.high.x, {}, pieces));
    ASSERT_FALSE(pieces.empty());
    // The edge along z at the corner: a z line through it overlaps it.
    const double y = std::sqrt(0.5);
    EXPECT_EQ(crossings(pieces, 2, 1, y).size(), 2u);
}

TEST(Section, SheetFacesAndWireEdges)
{
    Face face;
    ASSERT_TRUE(makePlanarFace({2, 0, 0}, {2, 4, 0}, {2, 0, 4}, face));
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({face}, sheet));
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(sheet, faces));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(isDoubleSidedFace(sheet, faces[0]));
    const Body solid = block({0, 0, 0}, {1, 1, 1});
    std::vector<Face> solidFaces;
    ASSERT_TRUE(getFaces(solid, solidFaces));
    EXPECT_FALSE(isDoubleSidedFace(solid, solidFaces[0]));

    std::vector<SectionPiece> pieces;
    ASSERT_TRUE(sectionByPlane(sheet, 2, 1.0, {}, pieces));
    EXPECT_EQ(crossings(pieces, 0, 1, 2.0), (std::vector<double>{2.0}));
    pieces.clear();
    SectionOptions magnetic;
    magnetic.skipSheetFaces = magnetic.skipEdges = true;
    ASSERT_TRUE(sectionByPlane(sheet, 2, 1.0, magnetic, pieces));
    EXPECT_TRUE(pieces.empty());

    // A wire across the plane gives its crossing point, none with edges
    // skipped.
    Body wire;
    ASSERT_TRUE(makeWire({{0, 0, 0}, {2, 2, 4}}, wire));
    pieces.clear();
    ASSERT_TRUE(sectionByPlane(wire, 2, 1.0, {}, pieces));
    EXPECT_EQ(crossings(pieces, 0, 1, 0.5), (std::vector<double>{0.5}));
    pieces.clear();
    ASSERT_TRUE(sectionByPlane(wire, 2, 1.0, magnetic, pieces));
    EXPECT_TRUE(pieces.empty());
}

// Points on, just off and just beyond the faces, edges and corners of
// plane-faced bodies (a block, the same block turned off the axes, a
// parallelogram sheet): the classifier answers as the distance to the body
// within the resolution, including within the faces' tolerance of an edge.
TEST(Section, ClassifierNearPlaneFacesAgreesWithTheDistance)
{
    Body straight = block({0, 0, 0}, {2, 1, 0.5});
    Body turned = block({0, 0, 0}, {2, 1, 0.5});
    ASSERT_TRUE(transformEntity(turned, Transform::rotation(0.3, {1, 2, 3})));
    Face face;
    ASSERT_TRUE(makePlanarFace({0, 0, 0.5}, {2, 0.3, 0.5}, {0.2, 1, 0.5}, face));
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({face}, sheet));
    const Transform turn = Transform::rotation(0.3, {1, 2, 3});
    const double offsets[] = {0.0, 0.4e-8, 0.9e-8, 1.2e-8, 2e-8, 5e-8, 1.5e-7, 5e-7, 1e-3};
    // Points of the block's top face z = 0.5: inside, on an edge, at a corner.
    const Vec3 bases[] = {{1, 0.5, 0.5}, {1, 0, 0.5}, {0, 0, 0.5}, {2, 1, 0.5}, {0.3, 1, 0.5}};
    const Vec3 sideways[] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0.6, 0.8, 0}};
    int checked = 0;
    for (Body* body : {&straight, &turned, &sheet}) {
        const PointClassifier c(*body);
        for (const Vec3& base : bases)
            for (const Vec3& dir : sideways)
                for (double d : offsets) {
                    Vec3 p = base + dir * d;
                    if (body == &turned)
                        p = turn.apply(p);
                    double distance = 0.0;
                    ASSERT_TRUE(entityPointDistance(*body, p, distance));
                    if (std::fabs(distance - kResolution) < 1e-10)
                        continue; // the kernel's own rounding decides
                    EXPECT_EQ(c.contains(p), distance <= kResolution)
                        << "point " << p.x << " " << p.y << " " << p.z << " distance " << distance;
                    ++checked;
                }
    }
    EXPECT_GT(checked, 600);
}

// The same near a sphere (at its seam and poles too) and a torus: points
// just inside, on and just outside their surfaces.
TEST(Section, ClassifierNearRoundFacesAgreesWithTheDistance)
{
    Body ball, ring;
    ASSERT_TRUE(makeSphere(2.0, ball));
    ASSERT_TRUE(makeTorus(3.0, 1.0, ring));
    const double offsets[] = {-1e-3, -5e-8, -0.9e-8, 0.0, 0.4e-8, 0.9e-8, 1.2e-8, 2e-8, 5e-8, 1.5e-7, 1e-3};
    const Vec3 dirs[] = {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0.6, 0, 0.8}, {0.48, 0.6, 0.64}, {0, -1, 0}};
    int checked = 0;
    for (Body* body : {&ball, &ring}) {
        const PointClassifier c(*body);
        for (const Vec3& dir : dirs)
            for (double d : offsets) {
                Vec3 p = dir * (2.0 + d);
                if (body == &ring) {
                    // Out from the tube's centre circle (radius 3 in z = 0).
                    const double rho = std::hypot(dir.x, dir.y);
                    const Vec3 centre = rho > 0 ? Vec3{3 * dir.x / rho, 3 * dir.y / rho, 0} : Vec3{3, 0, 0};
                    p = centre + dir * (1.0 + d);
                }
                double distance = 0.0;
                ASSERT_TRUE(entityPointDistance(*body, p, distance));
                if (std::fabs(distance - kResolution) < 1e-10)
                    continue;
                EXPECT_EQ(c.contains(p), distance <= kResolution)
                    << "point " << p.x << " " << p.y << " " << p.z << " distance " << distance;
                ++checked;
            }
    }
    EXPECT_GT(checked, 120);
}

TEST(Section, ClassifierAnswersInsideBoundaryAndOutside)
{
    Body s;
    ASSERT_TRUE(makeSphere(2.0, s));
    const PointClassifier c(s);
    EXPECT_TRUE(c.contains({0, 0, 0}));
    EXPECT_TRUE(c.contains({2.0, 0, 0}));
    EXPECT_TRUE(c.contains({2.0 + 0.5 * kResolution, 0, 0}));
    EXPECT_FALSE(c.contains({2.0 + 5 * kResolution, 0, 0}));
    EXPECT_TRUE(c.contains({2.0 - 5 * kResolution, 0, 0}));
    EXPECT_FALSE(c.contains({5, 5, 5}));
    // A sheet contains only its own points.
    Face face;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, face));
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({face}, sheet));
    const PointClassifier f(sheet);
    EXPECT_TRUE(f.contains({0.5, 0.5, 0}));
    EXPECT_FALSE(f.contains({0.5, 0.5, 5 * kResolution}));
    EXPECT_FALSE(PointClassifier().contains({0, 0, 0}));
}

// Balls placed every way the scenes place them (moved, turned, scaled,
// mirrored) and a hollow ball (two spherical faces): every point of a grid
// through them off the surfaces is inside exactly when it is nearer a
// centre than the radius (and, for the hollow ball, not nearer than the
// inner radius).
TEST(Section, ClassifierOfBallsAgreesWithTheirRadii)
{
    struct Row {
        const char* name;
        Transform placement;
        Vec3 centre;
        double radius;
        double hole; // the inner radius of a hollow ball, 0 for a full one
    };
    const Transform turn = Transform::rotation(0.7, {0.3, -0.5, 0.8});
    const Row rows[] = {
        {"at the origin", Transform::identity(), {0, 0, 0}, 2.0, 0.0},
        {"moved and turned", turn.then(Transform::translation({1.5, -0.25, 3.0})), {1.5, -0.25, 3.0}, 2.0, 0.0},
        {"scaled", Transform::scaling(1.75), {0, 0, 0}, 3.5, 0.0},
        {"mirrored", Transform::translation({0.5, 0, 0}).then(Transform::reflection({1, 0, 0})), {-0.5, 0, 0}, 2.0,
         0.0},
        {"hollow", Transform::identity(), {0, 0, 0}, 2.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Body ball;
        ASSERT_TRUE(makeSphere(2.0, ball));
        if (row.hole > 0) {
            Body inner;
            ASSERT_TRUE(makeSphere(row.hole, inner));
            ASSERT_TRUE(subtract(inner, ball));
        }
        ASSERT_TRUE(transformEntity(ball, row.placement));
        const PointClassifier c(ball);
        int inside = 0, outside = 0;
        const double step = 2.2 * row.radius / 9.0;
        for (int i = -5; i <= 5; ++i)
            for (int j = -5; j <= 5; ++j)
                for (int k = -5; k <= 5; ++k) {
                    const Vec3 p = row.centre + Vec3{i * step + 0.013, j * step - 0.007, k * step + 0.011};
                    const double r = (p - row.centre).length();
                    if (std::fabs(r - row.radius) < 1e-6 || std::fabs(r - row.hole) < 1e-6)
                        continue;
                    const bool expected = r < row.radius && r > row.hole;
                    EXPECT_EQ(c.contains(p), expected) << "point " << p.x << " " << p.y << " " << p.z;
                    ++(expected ? inside : outside);
                }
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 100);
    }
}

// Vertices of bodies without faces put on the grid: moved within the
// tolerance and beyond the resolution, their straight edges following (the
// section by the grid plane then holds the piece along the line); a body
// with nothing to move, a curved edge's ends and a body with faces stay as
// they are; an edge the moves leave shorter than the resolution is dropped.
// A straight piece along an axis off the grid in both other axes goes to
// the nearest values there (the lower of two as near), and the pieces that
// keep that coordinate follow it; one off in a single axis stays. A vertex
// the tolerance moves that stays off the grid across a piece along an axis
// is counted apart.
TEST(Section, PlaceOnGridMovesNearVerticesOfBodiesWithoutFaces)
{
    const std::vector<double> X{0.0, 1.0, 2.0}, Y{0.0, 1.0, 2.0}, Z{0.0, 1.0};
    const std::vector<double>* grid[3] = {&X, &Y, &Z};
    auto polyline = [](std::vector<Vec3> points) {
        Body body;
        EXPECT_TRUE(makeWire(points, body));
        return body;
    };
    Edge spline;
    ASSERT_TRUE(makeEdgeSpline({{0, 0, 0}, {0.5, 0.3, 0}, {1 + 4e-8, 2 - 4e-8, 0}}, nullptr, nullptr, spline));
    Body curved;
    ASSERT_TRUE(makeEdgeWire({spline}, curved));
    struct Case {
        const char* what;
        Body body;
        int moved, dropped;
        double largest;
        std::vector<double> alongY; // crossings of the line along y at z = 0 in the plane x = 1
        int pieces = 0;             // pieces off in both axes across them, put on the grid
        double largestPiece = 0.0;
        std::vector<Vec3> leftOff = {};
    };
    const Case cases[] = {
        {"4e-8 off", polyline({{0, 0, 0}, {1 + 4e-8, 0, 0}, {1 + 4e-8, 2 - 3e-8, 0}}), 2, 0, 5e-8, {0.0, 2.0}},
        {"5e-9 off", polyline({{0, 0, 0}, {1 + 5e-9, 0, 0}, {1 + 5e-9, 2, 0}}), 0, 0, 0.0, {0.0, 2.0}},
        {"2e-6 off", polyline({{0, 0, 0}, {1 + 2e-6, 0, 0}, {1 + 2e-6, 2, 0}}), 0, 0, 0.0, {}},
        {"collapsed", polyline({{0, 0, 0}, {1 - 3e-7, 0, 0}, {1 + 3e-7, 0, 0}, {1 + 3e-7, 2, 0}}), 3, 1, 3e-7,
         {0.0, 2.0}},
        {"point", polyline({{1 - 4e-8, 0, 0}}), 1, 0, 4e-8, {0.0}},
        {"curved", curved, 0, 0, 0.0, {}},
        {"block", block({0, 0, 0}, {1 + 4e-8, 2, 1}), 0, 0, 0.0, {}},
        {"along y, 0.3 off in x and 0.4 in z", polyline({{1.3, 0, 0.4}, {1.3, 2, 0.4}}), 0, 0, 0.0, {0.0, 2.0}, 1,
         0.5},
        {"along y, 1e-4 off in x and z", polyline({{1 - 1e-4, 0, 1e-4}, {1 - 1e-4, 2, 1e-4}}), 0, 0, 0.0,
         {0.0, 2.0}, 1, std::sqrt(2.0) * 1e-4},
        {"along y, halfway in x and z", polyline({{1.5, 0, 0.5}, {1.5, 2, 0.5}}), 0, 0, 0.0, {0.0, 2.0}, 1,
         std::sqrt(0.5)},
        // The step along x keeps z: its far end follows down to z = 0.
        {"a step along x, then along y off in x and z", polyline({{0, 0, 0.3}, {1.4, 0, 0.3}, {1.4, 2, 0.3}}), 0, 0,
         0.0, {0.0, 2.0}, 1, 0.5},
        {"along y, 0.3 off in z only", polyline({{1, 0, 0.3}, {1, 2, 0.3}}), 0, 0, 0.0, {}},
        {"along y, 4e-8 off in x and 0.3 in z", polyline({{1 + 4e-8, 0, 0.3}, {1 + 4e-8, 2, 0.3}}), 0, 0, 0.0, {},
         0, 0.0, {{1, 0, 0.3}, {1, 2, 0.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body placed;
        GridPlacement placement;
        ASSERT_TRUE(placeOnGrid(c.body, grid, kDrawingTolerance, placed, placement));
        EXPECT_EQ(placement.moved, c.moved);
        EXPECT_EQ(placement.dropped, c.dropped);
        EXPECT_NEAR(placement.largest, c.largest, 1e-12);
        EXPECT_EQ(placement.pieces, c.pieces);
        EXPECT_NEAR(placement.largestPiece, c.largestPiece, 1e-12);
        ASSERT_EQ(placement.leftOff.size(), c.leftOff.size());
        for (std::size_t i = 0; i < c.leftOff.size(); ++i)
            EXPECT_LT((placement.leftOff[i] - c.leftOff[i]).length(), 1e-12) << "left off " << i;
        const bool moves = c.moved > 0 || c.pieces > 0 || !c.leftOff.empty();
        EXPECT_EQ(placed.isSame(c.body), !moves);
        if (!moves)
            continue;
        std::vector<SectionPiece> pieces;
        ASSERT_TRUE(sectionByPlane(placed, 0, 1.0, {}, pieces));
        EXPECT_EQ(crossings(pieces, 1, 2, 0.0), c.alongY);
        std::vector<Edge> edges;
        ASSERT_TRUE(getEdges(placed, edges));
        for (const Edge& e : edges) {
            Vec3 a, b;
            ASSERT_TRUE(edgeEnds(e, a, b));
            for (const Vec3& p : {a, b})
                for (int k = 0; k < 3; ++k) {
                    if (!c.leftOff.empty() && k == 2)
                        continue; // left off in z
                    EXPECT_EQ(p[k], std::round(p[k])) << "axis " << k;
                }
        }
    }
}
