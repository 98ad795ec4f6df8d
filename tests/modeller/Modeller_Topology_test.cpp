// Lumps, uncovered faces, edge uses and wire planes of the modeller layer.
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Modeller;

namespace {

double measure(Outcome (*f)(const Entity &, double &), const Entity &e)
{
    double v = -1;
    EXPECT_TRUE(f(e, v).ok());
    return v;
}

Body block(const Vec3 &low, const Vec3 &high)
{
    Body b;
    EXPECT_TRUE(makeBlock(low, high, b).ok());
    return b;
}

size_t countFaces(const Entity &e)
{
    std::vector<Face> f;
    EXPECT_TRUE(getFaces(e, f).ok());
    return f.size();
}

size_t countEdges(const Entity &e)
{
    std::vector<Edge> v;
    EXPECT_TRUE(getEdges(e, v).ok());
    return v.size();
}

size_t countUses(const Entity &within, const Edge &e)
{
    std::vector<Edge> uses;
    EXPECT_TRUE(getCoedges(within, e, uses).ok());
    return uses.size();
}

} // namespace

TEST(ModellerTopology, SeparateGivesOneBodyPerLump)
{
    // Two apart boxes united into one body, a sheet of two faces that meet
    // at an edge and a lone square, a wire of two joined edges and a point.
    Body a = block({0, 0, 0}, {1, 1, 1});
    Body b = block({3, 0, 0}, {5, 1, 1});
    ASSERT_TRUE(unite(b, a).ok());
    std::vector<Body> lumps;
    ASSERT_TRUE(separateBody(a, lumps).ok());
    ASSERT_EQ(lumps.size(), 2u);
    EXPECT_TRUE(lumps[0].isSame(a));
    const double v0 = measure(volumeOf, lumps[0]), v1 = measure(volumeOf, lumps[1]);
    EXPECT_NEAR(v0 + v1, 3.0, 1e-9);
    EXPECT_NEAR(std::fabs(v0 - v1), 1.0, 1e-9);

    // One lump: the body stays as it is.
    Body single = block({0, 0, 0}, {1, 2, 3});
    const Body before = single;
    lumps.clear();
    ASSERT_TRUE(separateBody(single, lumps).ok());
    ASSERT_EQ(lumps.size(), 1u);
    EXPECT_TRUE(single.isSame(before));

    // Sheets: faces sharing an edge form one lump once sewn.
    Face f1, f2, f3;
    ASSERT_TRUE(makePlanarFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, f1).ok());
    ASSERT_TRUE(makePlanarFace({1, 0, 0}, {2, 0, 0}, {1, 1, 0}, f2).ok());
    ASSERT_TRUE(makePlanarFace({5, 5, 5}, {6, 5, 5}, {5, 6, 5}, f3).ok());
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({f1, f2, f3}, sheet).ok());
    ASSERT_TRUE(bodyTo2d(sheet).ok());
    lumps.clear();
    ASSERT_TRUE(separateBody(sheet, lumps).ok());
    ASSERT_EQ(lumps.size(), 2u);
    const double a0 = measure(areaOf, lumps[0]), a1 = measure(areaOf, lumps[1]);
    EXPECT_NEAR(std::min(a0, a1), 1.0, 1e-9);
    EXPECT_NEAR(std::max(a0, a1), 2.0, 1e-9);
    EXPECT_EQ(countFaces(lumps[0]) + countFaces(lumps[1]), 3u);
    EXPECT_TRUE(lumps[0].isSheet());
    EXPECT_TRUE(lumps[1].isSheet());

    Body none;
    EXPECT_FALSE(separateBody(none, lumps).ok());
}

TEST(ModellerTopology, SeparateWires)
{
    Edge e1, e2, e3;
    ASSERT_TRUE(makeEdgeLine({0, 0, 0}, {1, 0, 0}, e1).ok());
    ASSERT_TRUE(makeEdgeLine({1, 0, 0}, {1, 2, 0}, e2).ok());
    ASSERT_TRUE(makeEdgeLine({5, 0, 0}, {5, 0, 3}, e3).ok());
    Body chain, apart;
    ASSERT_TRUE(makeEdgeWire({e1, e2}, chain).ok());
    ASSERT_TRUE(makeEdgeWire({e3}, apart).ok());
    ASSERT_TRUE(unite(apart, chain).ok());
    std::vector<Body> lumps;
    ASSERT_TRUE(separateBody(chain, lumps).ok());
    ASSERT_EQ(lumps.size(), 2u);
    EXPECT_NEAR(measure(lengthOf, lumps[0]), 3.0, 1e-9);
    EXPECT_NEAR(measure(lengthOf, lumps[1]), 3.0, 1e-9);
    EXPECT_EQ(countEdges(lumps[0]) + countEdges(lumps[1]), 3u);
    EXPECT_EQ(std::max(countEdges(lumps[0]), countEdges(lumps[1])), 2u);

    // A point body is one lump.
    Body point;
    ASSERT_TRUE(makeWire({{9, 9, 9}}, point).ok());
    lumps.clear();
    ASSERT_TRUE(separateBody(point, lumps).ok());
    ASSERT_EQ(lumps.size(), 1u);
    Box3 b;
    ASSERT_TRUE(tightBox(lumps[0], b).ok());
    EXPECT_NEAR((b.low - Vec3(9, 9, 9)).length(), 0.0, 1e-12);
}

TEST(ModellerTopology, UncoverTheTopOfABox)
{
    Body box = block({0, 0, 0}, {2, 3, 4});
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(box, faces).ok());
    ASSERT_EQ(faces.size(), 6u);
    std::vector<Edge> edges;
    ASSERT_TRUE(getEdges(box, edges).ok());
    for (const Edge &e : edges)
        EXPECT_EQ(countUses(box, e), 2u);

    // z+ is the last face of a box; its edges stay, used by the sides.
    ASSERT_TRUE(uncoverFace(box, faces[5]).ok());
    EXPECT_EQ(countFaces(box), 5u);
    EXPECT_EQ(countEdges(box), 12u);
    EXPECT_NEAR(measure(areaOf, box), 2 * (6 + 8 + 12) - 6, 1e-9);
    Containment c;
    ASSERT_TRUE(pointInBody(box, {1, 1.5, 2}, c).ok());
    EXPECT_EQ(c, Containment::Outside); // no inside any more
    ASSERT_TRUE(pointInBody(box, {1, 1.5, 4}, c).ok());
    EXPECT_EQ(c, Containment::Outside); // the face is gone
    ASSERT_TRUE(pointInBody(box, {0, 1.5, 4}, c).ok());
    EXPECT_EQ(c, Containment::Boundary); // its edge is not
    // The border edges of the open box are used once.
    size_t once = 0;
    for (const Edge &e : edges)
        once += countUses(box, e) == 1 ? 1 : 0;
    EXPECT_EQ(once, 4u);

    // Handles taken before still name the remaining faces; uncovering the
    // other five leaves the twelve edges as wire edges.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(uncoverFace(box, faces[i]).ok()) << i;
    EXPECT_EQ(countFaces(box), 0u);
    EXPECT_EQ(countEdges(box), 12u);
    EXPECT_NEAR(measure(lengthOf, box), 4 * (2 + 3 + 4), 1e-9);
    // A face that is no longer there, or never was, is refused.
    EXPECT_FALSE(uncoverFace(box, faces[0]).ok());
    EXPECT_EQ(countEdges(box), 12u);
}

TEST(ModellerTopology, UncoverADiskAndACylinder)
{
    Face disk;
    ASSERT_TRUE(makePlanarDisk({1, 2, 3}, {0, 0, 1}, 2, disk).ok());
    Body sheet;
    ASSERT_TRUE(makeBodyFromFaces({disk}, sheet).ok());
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(sheet, faces).ok());
    ASSERT_TRUE(uncoverFace(sheet, faces[0]).ok());
    EXPECT_EQ(countFaces(sheet), 0u);
    EXPECT_NEAR(measure(lengthOf, sheet), 4 * M_PI, 1e-9);

    // A cylinder: its seam is used twice by the lateral face; uncovering the
    // lateral face leaves the two end disks and no loose edge.
    Body cyl;
    ASSERT_TRUE(makeFrustum(3, 1, 1, 1, cyl).ok());
    std::vector<Edge> edges;
    ASSERT_TRUE(getEdges(cyl, edges).ok());
    size_t seams = 0;
    for (const Edge &e : edges)
        seams += countUses(cyl, e) == 2 ? 1 : 0;
    EXPECT_EQ(seams, edges.size()); // closed solid: every edge used twice
    faces.clear();
    ASSERT_TRUE(getFaces(cyl, faces).ok());
    ASSERT_TRUE(uncoverFace(cyl, faces[0]).ok()); // lateral face
    EXPECT_EQ(countFaces(cyl), 2u);
    EXPECT_NEAR(measure(areaOf, cyl), 2 * M_PI, 1e-9);
    EXPECT_NEAR(measure(lengthOf, cyl), 4 * M_PI + 3, 1e-9);
}

TEST(ModellerTopology, PlanarWires)
{
    struct Case {
        const char *name;
        std::vector<Vec3> points;
        bool closed, planar;
        Vec3 normal;
    };
    const Case cases[] = {
        {"square counter-clockwise in z = 2", {{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}, true, true, {0, 0, 1}},
        {"square clockwise in z = 2", {{0, 0, 2}, {0, 2, 2}, {2, 2, 2}, {2, 0, 2}}, true, true, {0, 0, -1}},
        {"open L in x = 1", {{1, 0, 0}, {1, 3, 0}, {1, 3, 3}}, false, true, {1, 0, 0}},
        {"skew", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, true, false, {}},
        {"straight", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, false, false, {}},
    };
    for (const Case &c : cases) {
        std::vector<Vec3> pts = c.points;
        if (c.closed)
            pts.push_back(pts.front());
        Body wire;
        ASSERT_TRUE(makeWire(pts, wire).ok()) << c.name;
        bool planar = !c.planar;
        Vec3 centroid, normal;
        ASSERT_TRUE(isPlanarWire(wire, planar, centroid, normal).ok()) << c.name;
        EXPECT_EQ(planar, c.planar) << c.name;
        if (!c.planar)
            continue;
        EXPECT_NEAR((normal - c.normal).length(), 0.0, 1e-9) << c.name;
    }
    // Centroid by length: the square's centre; the L's the mean of its
    // two equal legs' midpoints.
    Body square, ell;
    ASSERT_TRUE(makeWire({{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}, {0, 0, 2}}, square).ok());
    ASSERT_TRUE(makeWire({{1, 0, 0}, {1, 3, 0}, {1, 3, 3}}, ell).ok());
    bool planar = false;
    Vec3 centroid, normal;
    ASSERT_TRUE(isPlanarWire(square, planar, centroid, normal).ok());
    EXPECT_NEAR((centroid - Vec3(1, 1, 2)).length(), 0.0, 1e-9);
    ASSERT_TRUE(isPlanarWire(ell, planar, centroid, normal).ok());
    EXPECT_NEAR((centroid - Vec3(1, 2.25, 0.75)).length(), 0.0, 1e-9);

    // A circle edge: its normal follows its direction.
    Edge circle;
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 1, 0, 2 * M_PI, circle).ok());
    ASSERT_TRUE(isPlanarWire(circle, planar, centroid, normal).ok());
    EXPECT_TRUE(planar);
    EXPECT_NEAR((normal - Vec3(0, 1, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR(centroid.length(), 0.0, 1e-9);

    Body point;
    ASSERT_TRUE(makeWire({{1, 1, 1}}, point).ok());
    EXPECT_FALSE(isPlanarWire(point, planar, centroid, normal).ok());
}
