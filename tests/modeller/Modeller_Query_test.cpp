// Transforms, copies, booleans and the point, touch and order queries of the
// modeller layer.
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Modeller;

namespace {

// Builds small solids, sheets, wires and edges through the modeller calls, changes them with
// transforms, copies and booleans, and compares what the queries report with values worked out by
// hand. Calls return an Outcome and write their result through a reference, so a test asserts the
// Outcome first and reads the result afterwards. The helpers here use EXPECT rather than ASSERT
// because they return values, and gtest's ASSERT macros only work in functions returning void.
// Transforms and booleans change the handle they are given, so the order of the steps within a
// test matters.
Box3 boxOf(const Entity &e)
{
    Box3 b;
    EXPECT_TRUE(tightBox(e, b).ok());
    return b;
}

// Compares by component with an absolute tolerance, so a failure names the axis that is off.
void expectNear(const Vec3 &a, const Vec3 &b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Starts from -1, which no real volume equals, so a query that leaves its output alone also fails
// the caller's comparison.
double volume(const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(volumeOf(e, v).ok());
    return v;
}

// The cube grows from its low corner towards positive x, y and z, unlike makeCuboid, whose box is
// centred on the origin.
Body cube(const Vec3 &low, double side)
{
    Body b;
    EXPECT_TRUE(makeBlock(low, low + Vec3(side, side, side), b).ok());
    return b;
}

} // namespace

TEST(ModellerOps, TransformsMoveOnlyTheirHandle)
{
    Body box;
    ASSERT_TRUE(makeCuboid(2, 4, 6, box).ok());
    Body copy;
    ASSERT_TRUE(copyBody(box, copy).ok());
    // Copying the handle is not copying the body: alias refers to the same body as box until the
    // transform below gives box a different one.
    Body alias = box; // a second handle

    // The left factor acts first. The 2 x 4 x 6 box turns to 4 x 2 x 6 about the origin, then
    // moves by 10, giving x from 8 to 12. In the opposite order the shift would be turned as well
    // and the box would end up around y = 10.
    ASSERT_TRUE(transformEntity(box, Transform::rotation(M_PI / 2, {0, 0, 1}) *
                                         Transform::translation({10, 0, 0}))
                    .ok());
    Box3 b = boxOf(box);
    expectNear(b.low, {8, -1, -3}, 1e-9);
    expectNear(b.high, {12, 1, 3}, 1e-9);
    // Neither the copy nor the other handle moved.
    expectNear(boxOf(copy).low, {-1, -2, -3}, 1e-12);
    expectNear(boxOf(alias).low, {-1, -2, -3}, 1e-12);
    // After a transform the moved handle no longer counts as the same as its former alias, while a
    // plain handle copy still does.
    EXPECT_FALSE(box.isSame(alias));
    EXPECT_TRUE(alias.isSame(Body(alias)));

    // Singular and non-finite transforms are refused; the body stays put.
    const double nan = std::nan("");
    const Transform refused[] = {Transform::scaling(0.0), Transform::translation({nan, 0, 0}),
                                 Transform::rotation(nan, {0, 0, 1}),
                                 Transform::translation({0, 0, std::numeric_limits<double>::infinity()})};
    // The box is measured again after each refusal, since a failed call must leave no partial
    // change behind. The three non-finite cases cover a NaN shift, a NaN angle and an infinite
    // shift.
    for (const Transform &t : refused) {
        EXPECT_FALSE(transformEntity(copy, t).ok());
        expectNear(boxOf(copy).low, {-1, -2, -3}, 1e-12);
        expectNear(boxOf(copy).high, {1, 2, 3}, 1e-12);
    }
}

TEST(ModellerOps, ReflectionAndScaling)
{
    Body cone;
    // The frustum is centred on the origin, so this cone spans z = -2 to 2 with its radius 3 end
    // below. Moving it up by 2 puts the base at z = 0 and the apex at 4, and the reflection then
    // sends the apex to -4.
    ASSERT_TRUE(makeFrustum(4, 3, 3, 0, cone).ok());
    const double v = M_PI * 9 * 4 / 3;
    ASSERT_TRUE(transformEntity(cone, Transform::translation({0, 0, 2})).ok());
    ASSERT_TRUE(transformEntity(cone, Transform::reflection({0, 0, 1})).ok());
    // A mirror image turns a solid's orientation over, so a volume that came out negative would
    // show up here.
    EXPECT_NEAR(volume(cone), v, 1e-6 * v);
    Box3 b = boxOf(cone);
    EXPECT_NEAR(b.low.z, -4, 2e-7);
    EXPECT_NEAR(b.high.z, 0, 2e-7);
    // The base (radius 3) is now at z = 0, the apex at z = -4.
    Containment c;
    // At z = -0.01 the cone's radius is 3 * (1 - 0.01 / 4) = 2.9925, so x = 2.9 is just inside.
    // With the apex at this end instead, the point would lie far outside.
    ASSERT_TRUE(pointInBody(cone, {2.9, 0, -0.01}, c).ok());
    EXPECT_EQ(c, Containment::Inside);

    Body sphere;
    ASSERT_TRUE(makeSphere(1, sphere).ok());
    ASSERT_TRUE(transformEntity(sphere, Transform::scaling(3)).ok());
    EXPECT_NEAR(volume(sphere), 4 * M_PI * 27 / 3, 1e-6);
    // The factors apply to the radius 3 left by the uniform scaling above: 3 * 1, 3 * 2/3 and 3 *
    // 1/3. The volume is then 4/3 * pi * 3 * 2 * 1, and it is compared more loosely than the true
    // sphere's.
    ASSERT_TRUE(transformEntity(sphere, Transform::scaling(1, 2.0 / 3, 1.0 / 3)).ok());
    // An ellipsoid of semi-axes 3, 2, 1.
    EXPECT_NEAR(volume(sphere), 4 * M_PI * 6 / 3, 1e-5);
    b = boxOf(sphere);
    expectNear(b.high, {3, 2, 1}, 1e-5);

    EXPECT_FALSE(transformEntity(sphere, Transform::scaling(0)).ok());
    // A default-made Body is null, and even the identity transform must be refused on it.
    Body none;
    EXPECT_FALSE(transformEntity(none, Transform::identity()).ok());
}

TEST(ModellerOps, SheetFlagSurvivesCopyAndTransform)
{
    Face f;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, f).ok());
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({f}, sheet).ok());
    // bodyTo2d marks the body as a sheet. The mark has to outlive a deep copy, a transform of that
    // copy and a plain handle copy, which are checked in turn below.
    ASSERT_TRUE(bodyTo2d(sheet).ok());
    Body copy;
    ASSERT_TRUE(copyBody(sheet, copy).ok());
    ASSERT_TRUE(transformEntity(copy, Transform::translation({0, 0, 1})).ok());
    EXPECT_TRUE(copy.isSheet());
    EXPECT_TRUE(Body(sheet).isSheet());
    Body none;
    EXPECT_FALSE(bodyTo2d(none).ok());
}

TEST(ModellerOps, BooleansChangeTheBlankAndUseUpTheTool)
{
    struct Case {
        const char *name;
        // The tool comes first and the blank second. For subtract this decides the result: the
        // blank loses the tool's volume, not the other way round.
        Outcome (*op)(Body &, Body &);
        double volume;
    };
    // Two unit cubes overlapping by half along x.
    const Case cases[] = {{"unite", unite, 1.5}, {"subtract", subtract, 0.5}, {"intersect", intersect, 0.5}};
    // The overlap is 0.5 * 1 * 1, so uniting gives 1 + 1 - 0.5 = 1.5, while the other two give
    // 0.5. The tool's handle must be null afterwards, so callers cannot go on using it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Body blank = cube({0, 0, 0}, 1);
        Body tool = cube({0.5, 0, 0}, 1);
        ASSERT_TRUE(c.op(tool, blank).ok());
        EXPECT_TRUE(tool.isNull());
        EXPECT_NEAR(volume(blank), c.volume, 1e-9);
    }
    // Subtracting everything leaves an empty body.
    Body blank = cube({0, 0, 0}, 1);
    // The tool spans -1 to 2 on the three axes and swallows the unit blank whole. The call still
    // succeeds, so callers must test hasLump to notice that nothing is left.
    Body tool = cube({-1, -1, -1}, 3);
    ASSERT_TRUE(subtract(tool, blank).ok());
    EXPECT_FALSE(blank.hasLump());

    // A null tool makes the boolean fail, and the blank's handle must survive that failure.
    Body missing;
    Body b2 = cube({0, 0, 0}, 1);
    EXPECT_FALSE(unite(missing, b2).ok());
    EXPECT_FALSE(b2.isNull());
}

TEST(ModellerQuery, PointInBody)
{
    Body sphere;
    ASSERT_TRUE(makeSphere(2, sphere).ok());
    ASSERT_TRUE(transformEntity(sphere, Transform::translation({1, 1, 1})).ok());
    struct Case {
        Vec3 p;
        Containment expect;
    };
    // With centre (1, 1, 1) and radius 2, x = 3 and z = -1 lie exactly on the surface. The point
    // at 3.001 is only 0.001 beyond it and must already count as outside, so the boundary band has
    // to be thinner than that.
    const Case cases[] = {{{1, 1, 1}, Containment::Inside},
                          {{2.9, 1, 1}, Containment::Inside},
                          {{3, 1, 1}, Containment::Boundary},
                          {{1, 1, -1}, Containment::Boundary},
                          {{3.001, 1, 1}, Containment::Outside},
                          {{10, 10, 10}, Containment::Outside}};
    for (const Case &c : cases) {
        Containment got;
        ASSERT_TRUE(pointInBody(sphere, c.p, got).ok());
        EXPECT_EQ(got, c.expect) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    // Sheets and wires have no inside.
    Face f;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, f).ok());
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({f}, sheet).ok());
    Containment got;
    // A point on the sheet is Boundary, never Inside, and one 0.1 above it is Outside.
    ASSERT_TRUE(pointInBody(sheet, {0.5, 0.5, 0}, got).ok());
    EXPECT_EQ(got, Containment::Boundary);
    ASSERT_TRUE(pointInBody(sheet, {0.5, 0.5, 0.1}, got).ok());
    EXPECT_EQ(got, Containment::Outside);
    EXPECT_FALSE(pointInBody(Body(), {0, 0, 0}, got).ok());
}

TEST(ModellerQuery, PointInRoundSolidsNearTheirSeams)
{
    // Cone, frustum and cylinder along z from z = 0 to 5: points on a grid
    // that includes the seam half-plane (y = 0, x > 0) and the regions near
    // the apex, against the closed form of each solid.
    struct Case {
        const char *name;
        // The radius varies linearly between these two ends, and a zero at one end makes a cone
        // whose apex lies there.
        double r0, r1; // radius at z = 0 and at z = 5
    };
    const Case cases[] = {{"cone", 0, 2}, {"inverted cone", 2, 0}, {"frustum", 1, 3}, {"cylinder", 1.5, 1.5}};
    for (const Case &c : cases) {
        Body body;
        ASSERT_TRUE(makeFrustum(5, c.r0, c.r0, c.r1, body).ok()) << c.name;
        // The frustum is made centred on z = 0, so lifting it by half its height of 5 makes z run
        // from 0 to 5 as the formula for r expects.
        ASSERT_TRUE(transformEntity(body, Transform::translation({0, 0, 2.5})).ok());
        int wrong = 0, count = 0;
        for (int iz = 1; iz < 50; ++iz) {
            // The levels run from 0.103 to 4.903, which keeps the points clear of the end planes.
            // Only the lateral surface then decides the answer.
            const double z = 0.1 * iz + 0.003;
            const double r = c.r0 + (c.r1 - c.r0) * z / 5;
            // The factor k places the point at a fraction of the local radius. Since 0.97 and 1.03
            // stay 3 % off the surface, Boundary is never the right answer, even near an apex: for
            // the cone at z = 0.103 the radius is 0.0412 and the gap about 0.0012.
            for (double k : {0.3, 0.9, 0.97, 1.03, 1.2}) {
                // The angles 0 and +-1e-4 lie on the seam and just to either side of it, and
                // 3.14159 lies opposite.
                for (double angle : {0.0, 1e-4, -1e-4, 1.0, 3.14159}) {
                    const Vec3 p(k * r * std::cos(angle), k * r * std::sin(angle), z);
                    Containment got;
                    ASSERT_TRUE(pointInBody(body, p, got).ok());
                    const Containment expect = k < 1 ? Containment::Inside : Containment::Outside;
                    ++count;
                    // The && counts a point only when it is misjudged, and the first three are
                    // printed. The check after the loops reports the total, so one systematic
                    // error does not flood the log.
                    if (got != expect && ++wrong <= 3)
                        ADD_FAILURE() << c.name << ": (" << p.x << ", " << p.y << ", " << p.z << ")";
                    double d = -1;
                    ASSERT_TRUE(entityPointDistance(body, p, d).ok());
                    // Solids count as filled, so the distance from an inner point is exactly zero,
                    // not its depth below the surface. For outer points only the success of the
                    // call is checked.
                    if (k < 1) {
                        EXPECT_EQ(d, 0.0) << c.name << " " << p.x << " " << p.y << " " << p.z;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name << ": " << wrong << " of " << count << " points misjudged";
    }
}

TEST(ModellerQuery, PointInAnEllipsoid)
{
    // A unit sphere scaled by 1, 2, 3 (freeform faces after the non-uniform
    // scale): points on a grid against x^2 + (y/2)^2 + (z/3)^2 < 1, skipping
    // the thin shell around the surface.
    Body ellipsoid;
    ASSERT_TRUE(makeSphere(1, ellipsoid).ok());
    ASSERT_TRUE(transformEntity(ellipsoid, Transform::scaling(1, 2, 3)).ok());
    EXPECT_NEAR(volume(ellipsoid), 4.0 / 3.0 * M_PI * 6, 1e-6);
    int wrong = 0, count = 0;
    // A coarse grid: distances to freeform faces are slow to compute.
    for (double x = -1.1; x < 1.2; x += 0.4) {
        for (double y = -2.2; y < 2.3; y += 0.8) {
            for (double z = -3.3; z < 3.4; z += 1.2) {
                const double q = x * x + y * y / 4 + z * z / 9;
                // Some grid points do come this close: (-0.7, -1.4, 0.3) gives 0.49 + 0.49 + 0.01
                // = 0.99 and is skipped.
                if (std::fabs(q - 1) < 0.02)
                    continue;
                Containment got;
                ASSERT_TRUE(pointInBody(ellipsoid, {x, y, z}, got).ok());
                ++count;
                if (got != (q < 1 ? Containment::Inside : Containment::Outside) && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ", " << z << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << wrong << " of " << count << " points misjudged";
}

TEST(ModellerQuery, TightBoxesOfTiltedRoundSolids)
{
    // Round solids turned off the axes: the box of the exact geometry, which
    // follows from the axis direction a (unit): along coordinate i a
    // cylinder reaches |a_i| h / 2 + r sqrt(1 - a_i^2) from its middle, a
    // torus R sqrt(1 - a_i^2) + r, a sphere r.
    const Transform tilts[] = {Transform::rotation(M_PI / 4, {1, 0, 0}),
                               Transform::rotation(0.3, {1, 2, 3}) * Transform::translation({1, -2, 0.5}),
                               Transform::rotation(2.0, {0, 1, 1})};
    for (const Transform &tilt : tilts) {
        // The axis is a direction and must not pick up the translation, so it goes through
        // applyToVector. The centre is a point and takes the whole transform, which for the second
        // tilt gives (1, -2, 0.5).
        const Vec3 a = tilt.applyToVector({0, 0, 1});
        const Vec3 m = tilt.apply({0, 0, 0});
        Body cylinder, torus, sphere;
        ASSERT_TRUE(makeFrustum(4, 1, 1, 1, cylinder).ok());
        ASSERT_TRUE(makeTorus(3, 0.5, torus).ok());
        ASSERT_TRUE(makeSphere(2, sphere).ok());
        for (Body *b : {&cylinder, &torus, &sphere})
            ASSERT_TRUE(transformEntity(*b, tilt).ok());
        Vec3 hc, ht, hs;
        for (int i = 0; i < 3; ++i) {
            // Rounding can make a[i] * a[i] slightly larger than 1 when the axis is nearly
            // parallel to a coordinate. Without the max, sqrt would then return NaN.
            const double s = std::sqrt(std::max(0.0, 1 - a[i] * a[i]));
            // For the 45 degree turn about x, the cylinder of height 4 and radius 1 reaches 0.7071
            // * 2 + 0.7071 = 2.1213 along y and z but only 1 along x.
            hc[i] = std::fabs(a[i]) * 2 + 1 * s;
            ht[i] = 3 * s + 0.5;
            hs[i] = 2;
        }
        const struct {
            const Body *body;
            Vec3 half;
        } cases[] = {{&cylinder, hc}, {&torus, ht}, {&sphere, hs}};
        for (const auto &c : cases) {
            const Box3 b = boxOf(*c.body);
            expectNear(b.low, m - c.half, 1e-6);
            expectNear(b.high, m + c.half, 1e-6);
        }
    }
}

TEST(ModellerQuery, DistanceAndTouch)
{
    Body sphere;
    ASSERT_TRUE(makeSphere(2, sphere).ok());
    double d = -1;
    Vec3 closest;
    // The closest point is an optional output passed by pointer. Here it is where the ray from the
    // centre to (5, 0, 0) leaves the sphere, and the distance is 5 - 2 = 3.
    ASSERT_TRUE(entityPointDistance(sphere, {5, 0, 0}, d, &closest).ok());
    EXPECT_NEAR(d, 3, 1e-9);
    expectNear(closest, {2, 0, 0}, 1e-9);
    ASSERT_TRUE(entityPointDistance(sphere, {0.5, 0, 0}, d).ok());
    EXPECT_NEAR(d, 0, 1e-12);

    struct Case {
        const char *name;
        Vec3 low;
        bool touch;
    };
    // A unit cube at the origin against a second unit cube placed at `low`.
    const Case cases[] = {{"shared face", {1, 0, 0}, true},
                          {"shared edge", {1, 1, 0}, true},
                          {"shared corner", {1, 1, 1}, true},
                          {"overlap", {0.5, 0.5, 0.5}, true},
                          {"gap", {1.001, 0, 0}, false},
                          {"far", {5, 5, 5}, false}};
    const Body a = cube({0, 0, 0}, 1);
    for (const Case &c : cases) {
        // Seeded with the wrong answer, so a call that succeeds without writing its result fails
        // the comparison.
        bool touch = !c.touch;
        ASSERT_TRUE(entitiesTouch(a, cube(c.low, 1), touch).ok());
        EXPECT_EQ(touch, c.touch) << c.name;
    }
    // A point inside a solid touches it; a small solid inside a big one too.
    Vertex v;
    ASSERT_TRUE(makeVertex({0.5, 0.5, 0.5}, v).ok());
    bool touch = false;
    ASSERT_TRUE(entitiesTouch(v, a, touch).ok());
    EXPECT_TRUE(touch);
    // The small cube spans 0.25 to 0.75, so its surface never meets the big one's. They touch only
    // because solids count as filled.
    ASSERT_TRUE(entitiesTouch(cube({0.25, 0.25, 0.25}, 0.5), a, touch).ok());
    EXPECT_TRUE(touch);
    // A vertical edge through a sheet touches it.
    Face f;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, f).ok());
    Edge e;
    ASSERT_TRUE(makeEdgeLine({0.3, 0.3, -1}, {0.3, 0.3, 1}, e).ok());
    // The edge crosses the face's interior at (0.3, 0.3, 0), away from its border and from both
    // ends of the edge.
    ASSERT_TRUE(entitiesTouch(e, f, touch).ok());
    EXPECT_TRUE(touch);
}

TEST(ModellerQuery, FaceOrderOfThePrimitives)
{
    Body box;
    ASSERT_TRUE(makeCuboid(2, 2, 2, box).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(box, faces).ok());
    ASSERT_EQ(faces.size(), 6u);
    // The order is low side before high side, for x, then y, then z. Code that picks a face of a
    // box by index depends on it.
    const Vec3 normals[] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        Vec3 p, n;
        ASSERT_TRUE(facePlane(faces[i], p, n).ok());
        expectNear(n, normals[i], 1e-12);
        // Each face of the centred cube lies 1 out along its outward normal, so p.dot(n) is 1 on
        // the negative sides too: on the low x face, (-1) * (-1) = 1.
        EXPECT_NEAR(p.dot(n), 1, 1e-12);
    }
    // The order survives a transform and a copy.
    ASSERT_TRUE(transformEntity(box, Transform::translation({5, 0, 0})).ok());
    Body copy;
    ASSERT_TRUE(copyBody(box, copy).ok());
    faces.clear();
    ASSERT_TRUE(getFaces(copy, faces).ok());
    Vec3 p, n;
    // Index 1 is still the high x face after the move and the copy, now at x = 1 + 5 = 6.
    ASSERT_TRUE(facePlane(faces[1], p, n).ok());
    EXPECT_NEAR(p.x, 6, 1e-12);
    expectNear(n, {1, 0, 0}, 1e-12);

    Body cyl;
    ASSERT_TRUE(makeFrustum(2, 1, 1, 1, cyl).ok());
    faces.clear();
    ASSERT_TRUE(getFaces(cyl, faces).ok());
    ASSERT_EQ(faces.size(), 3u);
    // A curved face has no plane, so facePlane fails on it. The top cap follows at index 1 and the
    // bottom cap at index 2.
    EXPECT_FALSE(facePlane(faces[0], p, n).ok()); // lateral face first
    ASSERT_TRUE(facePlane(faces[1], p, n).ok());
    expectNear(n, {0, 0, 1}, 1e-12);
    ASSERT_TRUE(facePlane(faces[2], p, n).ok());
    expectNear(n, {0, 0, -1}, 1e-12);

    std::vector<Edge> edges;
    std::vector<Vertex> vertices;
    std::vector<Wire> wires;
    ASSERT_TRUE(getEdges(box, edges).ok());
    ASSERT_TRUE(getVertices(box, vertices).ok());
    ASSERT_TRUE(getWires(box, wires).ok());
    // Shared edges and vertices are listed once: six faces with four sides each give 24 sides but
    // 12 edges. Wires are one per face.
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(wires.size(), 6u);
    EXPECT_FALSE(getFaces(Body(), faces).ok());
}

// The sign rules the case writer relies on: a sheet's normal follows the
// corners it was made from and turns under a reflection; an edge keeps its
// own start and end.
TEST(ModellerQuery, SheetNormalAndEdgeDirection)
{
    Face face;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, face).ok());
    Vec3 point, normal;
    ASSERT_TRUE(facePlane(face, point, normal).ok());
    expectNear(normal, {0, 0, 1}, 1e-12);
    // Swapping the second and third corners reverses the normal, which follows the cross product
    // of the sides leaving the first corner: (2, 0, 0) x (0, 2, 0) points to +z, the swapped pair
    // to -z.
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {0, 2, 0}, {2, 0, 0}, face).ok());
    ASSERT_TRUE(facePlane(face, point, normal).ok());
    expectNear(normal, {0, 0, -1}, 1e-12);

    Body sheet;
    ASSERT_TRUE(makePlanarFace({0, 0, 1}, {2, 0, 1}, {0, 2, 1}, face).ok());
    ASSERT_TRUE(makeBodyFromFaces({face}, sheet).ok());
    ASSERT_TRUE(bodyTo2d(sheet).ok());
    // Mirroring in z = 0 carries the sheet from z = 1 to z = -1, and its normal from +z to -z with
    // it.
    ASSERT_TRUE(transformEntity(sheet, Transform::reflection({0, 0, 1})).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(sheet, faces).ok());
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(facePlane(faces[0], point, normal).ok());
    expectNear(normal, {0, 0, -1}, 1e-12);
    EXPECT_NEAR(point.z, -1.0, 1e-12);

    Body wire;
    // The ends are given with x falling from 5 to 2, so an edge that sorted its ends would be
    // noticed.
    ASSERT_TRUE(makeWire({{5, 7, 3}, {2, 7, 9}}, wire).ok());
    std::vector<Edge> edges;
    ASSERT_TRUE(getEdges(wire, edges).ok());
    ASSERT_EQ(edges.size(), 1u);
    Vec3 s, e;
    ASSERT_TRUE(edgeEnds(edges[0], s, e).ok());
    expectNear(s, {5, 7, 3}, 1e-12);
    expectNear(e, {2, 7, 9}, 1e-12);
}

TEST(ModellerQuery, EdgeMeets)
{
    Body sheet;
    Face face;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, face).ok());
    ASSERT_TRUE(makeBodyFromFaces({face}, sheet).ok());
    const Body block = cube({10, 10, 10}, 4);
    struct Row {
        const char* what;
        // The ends of a straight edge. The sheet they are tried against covers 0 to 2 in x and y
        // at z = 0, and the block covers 10 to 14 on the three axes.
        Vec3 a, b;
        const Body* body;
        bool meets;
    } rows[] = {
        {"in the sheet's plane, across it", {-1, 1, 0}, {3, 1, 0}, &sheet, true},
        {"along the sheet's border", {0, 0, 0}, {2, 0, 0}, &sheet, true},
        {"ending on the sheet's corner", {2, 2, 0}, {3, 3, 0}, &sheet, true},
        {"beside the sheet", {2.5, 0, 0}, {2.5, 2, 0}, &sheet, false},
        {"through the sheet", {1, 1, -1}, {1, 1, 1}, &sheet, true},
        {"above the sheet", {0, 0, 0.5}, {2, 2, 0.5}, &sheet, false},
        {"wholly inside the block", {11, 11, 11}, {12, 12, 12}, &block, true},
        {"outside the block", {9, 9, 9}, {9, 9, 8}, &block, false},
    };
    for (const Row& r : rows) {
        Edge edge;
        ASSERT_TRUE(makeEdgeLine(r.a, r.b, edge).ok());
        bool meets = !r.meets;
        EXPECT_TRUE(edgeMeets(edge, *r.body, meets).ok()) << r.what;
        EXPECT_EQ(meets, r.meets) << r.what;
    }
    // Seeded with true, so this shows that a refused call still writes false to its output.
    bool meets = true;
    EXPECT_FALSE(edgeMeets(Edge(), sheet, meets).ok());
    EXPECT_FALSE(meets);
}
