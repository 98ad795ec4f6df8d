// Planar regions of drawings: loops from loose edges, polygons, the region
// covered an odd number of times, unions in one pass, sweeps along a
// vector, healing, face merging and the STEP writer, checked against closed
// forms and a read back through the body import.
#include "Modeller_Advanced.h"
#include "Modeller_Import.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Modeller;

namespace {

// Builds flat regions from polygons and loose edges, combines, sweeps, heals and exports them, and
// compares areas, lengths, volumes and face or edge counts with values worked out by hand. The
// helpers make rectangles in the plane z = 0 and measure the results, reporting failed calls
// through EXPECT so that they can return a value. Uniting and sweeping change the body passed in,
// so measurements come after the change. The STEP test writes a file to the temporary folder,
// reads its text back through readBody and then deletes it.
constexpr double kPi = 3.141592653589793;

// The corners run counterclockwise seen from +z when x0 < x1 and y0 < y1, so the sheet's normal
// points to +z.
Body square(double x0, double y0, double x1, double y1)
{
    Body b;
    EXPECT_TRUE(coverPolygon({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, b).ok());
    return b;
}

double areaOfBody(const Body &b)
{
    double a = -1;
    EXPECT_TRUE(areaOf(b, a).ok());
    return a;
}

// Counts faces when the flag is true and edges otherwise. An edge shared by two faces counts once,
// which the healing test uses to tell sewn faces from merely adjacent ones.
size_t count(const Entity &e, bool faces)
{
    std::vector<Face> f;
    std::vector<Edge> g;
    EXPECT_TRUE(faces ? getFaces(e, f).ok() : getEdges(e, g).ok());
    return faces ? f.size() : g.size();
}

} // namespace

TEST(ModellerRegions, PolygonsFaceTheirSenseAndRefuseFlatOrBentRings)
{
    Body b;
    // The last corner is given twice, and the repeat must be dropped rather than make the ring
    // invalid. The area stays 2 * 3 = 6.
    ASSERT_TRUE(coverPolygon({{0, 0, 1}, {2, 0, 1}, {2, 3, 1}, {0, 3, 1}, {0, 3, 1}}, b).ok());
    EXPECT_NEAR(areaOfBody(b), 6.0, 1e-12);
    std::vector<Face> faces;
    ASSERT_TRUE(getFaces(b, faces).ok());
    Vec3 p, n;
    ASSERT_TRUE(facePlane(faces[0], p, n).ok());
    EXPECT_NEAR(n.z, 1.0, 1e-12);
    ASSERT_TRUE(coverPolygon({{0, 0, 0}, {0, 3, 0}, {2, 3, 0}, {2, 0, 0}}, b).ok());
    faces.clear();
    ASSERT_TRUE(getFaces(b, faces).ok());
    ASSERT_TRUE(facePlane(faces[0], p, n).ok());
    EXPECT_NEAR(n.z, -1.0, 1e-12);
    // Three corners on one line enclose nothing, and in the next ring one corner rises 0.1 out of
    // the plane of the other three. Both must be refused.
    EXPECT_FALSE(coverPolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, b).ok());
    EXPECT_FALSE(coverPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}}, b).ok());
}

TEST(ModellerRegions, OddCoverKeepsWhatAnOddNumberOfSheetsCover)
{
    const struct {
        // Each square is x0, y0, x1, y1. In the last row the inner square leaves 16 - 4 = 12, and
        // the third square overlaps 8 - 2 = 6 of that, so the result is 12 + 16 - 2 * 6 = 16. The
        // strip under three sheets is kept, because three is odd.
        std::vector<std::array<double, 4>> squares;
        double area;
    } rows[] = {
        {{{0, 0, 4, 4}}, 16},                                  // one sheet
        {{{0, 0, 4, 4}, {2, 2, 6, 6}}, 16 + 16 - 2 * 4},       // overlap cut out
        {{{0, 0, 10, 10}, {2, 2, 8, 8}, {4, 4, 6, 6}}, 68},    // hole with an island
        {{{0, 0, 4, 4}, {0, 0, 4, 4}}, 0},                     // twice: nothing
        {{{0, 0, 4, 4}, {1, 1, 3, 3}, {2, 0, 6, 4}}, 16 - 4 + 16 - 2 * (8 - 2)}, // three deep in part
    };
    for (const auto &r : rows) {
        std::vector<Body> sheets;
        for (const auto &s : r.squares)
            sheets.push_back(square(s[0], s[1], s[2], s[3]));
        Body region;
        ASSERT_TRUE(oddCoverRegion(sheets, region).ok());
        EXPECT_TRUE(region.isSheet());
        // When the sheets cancel out, the call still succeeds and the region is still marked as a
        // sheet, but it has no lump.
        if (r.area == 0) {
            EXPECT_FALSE(region.hasLump());
        } else {
            EXPECT_NEAR(areaOfBody(region), r.area, 1e-9) << r.squares.size();
        }
        for (const Body &s : sheets)
            EXPECT_FALSE(s.isNull()); // the sheets stay
    }
}

TEST(ModellerRegions, UniteAllUsesUpItsTools)
{
    Body blank = square(0, 0, 4, 4);
    // The second tool is null and must be passed over without failing the call. The others overlap
    // the blank by 2 * 2 and not at all, so the area is 16 + 16 - 4 + 1 = 29.
    std::vector<Body> tools{square(2, 2, 6, 6), Body(), square(10, 0, 11, 1)};
    ASSERT_TRUE(uniteAll(tools, blank).ok());
    EXPECT_NEAR(areaOfBody(blank), 16 + 16 - 4 + 1, 1e-9);
    for (const Body &t : tools)
        EXPECT_TRUE(t.isNull());
    // A body from makeEmptyBody can serve as the blank, so a union can be gathered up from
    // nothing.
    Body empty;
    ASSERT_TRUE(makeEmptyBody(empty).ok());
    std::vector<Body> one{square(0, 0, 1, 2)};
    ASSERT_TRUE(uniteAll(one, empty).ok());
    EXPECT_NEAR(areaOfBody(empty), 2.0, 1e-12);
}

TEST(ModellerRegions, SweepsMakePrismsOfFacesAndSheetsOfEdges)
{
    Body region = square(0, 0, 2, 3);
    ASSERT_TRUE(sweepAlongVector(region, {0, 0, 0.5}, true).ok());
    double v = 0;
    ASSERT_TRUE(volumeOf(region, v).ok());
    EXPECT_NEAR(v, 3.0, 1e-12);
    // Sweeping a sheet turns it into a solid of 2 * 3 * 0.5 = 3, so the sheet mark has to go.
    EXPECT_FALSE(region.isSheet());
    Edge e;
    ASSERT_TRUE(makeEdgeEllipse({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0, 2 * kPi, e).ok());
    Body wire;
    ASSERT_TRUE(makeEdgeWire({e}, wire).ok());
    ASSERT_TRUE(sweepAlongVector(wire, {0, 0, 2}, false).ok());
    // A full unit circle swept by 2 gives only the wall, 2 * pi * 1 * 2. No caps are added, as a
    // wire has no face to make them from.
    EXPECT_NEAR(areaOfBody(wire), 4 * kPi, 1e-9);
    Body b = square(0, 0, 1, 1);
    // A sweep of 1e-9 is too short to make a body and is refused.
    EXPECT_FALSE(sweepAlongVector(b, {0, 0, 1e-9}, true).ok());
}

TEST(ModellerRegions, LooseEdgesChainIntoWires)
{
    const Vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Edge> edges;
    Edge e;
    // The square's sides out of order and one reversed, then a separate
    // triangle; the ends meet within the drawing tolerance.
    for (int k : {2, 0, 3}) {
        // The modulo closes the square: for k = 3 the side runs from the last corner back to the
        // first. Side 1 is left out here and added below, reversed and with one end 4e-7 off.
        ASSERT_TRUE(makeEdgeLine(p[k], p[(k + 1) % 4], e).ok());
        edges.push_back(e);
    }
    ASSERT_TRUE(makeEdgeLine({1 + 4e-7, 1, 0}, {1, 0, 0}, e).ok());
    edges.push_back(e);
    // A half circle of radius 1 around (6, 0, 0). With its diameter, added below, it forms the
    // second loop, of length pi + 2.
    ASSERT_TRUE(makeEdgeArcThrough({5, 0, 0}, {6, 1, 0}, {7, 0, 0}, e).ok());
    edges.push_back(e);
    ASSERT_TRUE(makeEdgeLine({7, 0, 0}, {5, 0, 0}, e).ok());
    Face flat;
    EXPECT_FALSE(makeTriangleFace({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, flat).ok());
    edges.push_back(e);
    std::vector<Body> wires;
    ASSERT_TRUE(makeEdgeWires(edges, wires).ok());
    ASSERT_EQ(wires.size(), 2u);
    double total = 0;
    for (const Body &w : wires) {
        double l = 0;
        ASSERT_TRUE(lengthOf(w, l).ok());
        total += l;
    }
    EXPECT_NEAR(total, 4 + kPi + 2, 1e-6);
    EXPECT_FALSE(makeEdgeArcThrough({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, e).ok());
    // These two checks bracket the tolerance for equal points: 9e-7 apart is the same point, 2e-6
    // is not.
    EXPECT_TRUE(samePoint({0, 0, 0}, {9e-7, 0, 0}));
    EXPECT_FALSE(samePoint({0, 0, 0}, {2e-6, 0, 0}));
}

TEST(ModellerRegions, HealingSewsAndMergingJoinsCoplanarFaces)
{
    Face a, b;
    ASSERT_TRUE(makeTriangleFace({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, a).ok());
    // The second triangle's corners lie off the first's by less than the
    // drawing tolerance.
    ASSERT_TRUE(makeTriangleFace({0, 0, 0}, {1, 1 + 3e-7, 0}, {0, 1, 0}, b).ok());
    Body sheet, second;
    ASSERT_TRUE(makeBodyFromFaces({a}, sheet).ok());
    ASSERT_TRUE(makeBodyFromFaces({b}, second).ok());
    ASSERT_TRUE(combineBody(second, sheet).ok());
    // combineBody only puts the two triangles into one body, so the diagonal still exists twice: 3
    // + 3 edges. Healing must come before merging, since faces can only be joined across an edge
    // they share.
    EXPECT_EQ(count(sheet, false), 6u);
    ASSERT_TRUE(healBody(sheet).ok());
    EXPECT_EQ(count(sheet, false), 5u); // the diagonal shared
    ASSERT_TRUE(mergeFaces(sheet).ok());
    EXPECT_EQ(count(sheet, true), 1u);
    EXPECT_NEAR(areaOfBody(sheet), 1.0, 1e-6);
}

TEST(ModellerRegions, StepFilesHoldMillimetresAndTheProductName)
{
    Body block = square(0, 0, 2, 3);
    ASSERT_TRUE(sweepAlongVector(block, {0, 0, 1}, true).ok());
    const std::string path =
        (std::filesystem::temp_directory_path() / "modeller_regions_test.step").string();
    // A compound moved as a whole keeps its placement in the file.
    Body moved;
    ASSERT_TRUE(makeEmptyBody(moved).ok());
    ASSERT_TRUE(combineBody(block, moved).ok());
    ASSERT_TRUE(transformEntity(moved, Transform::translation({0, 0, 5})).ok());
    StepFileInfo info;
    info.millimetresPerUnit = 25.4; // inches
    // The null body is skipped, as the list holds a real one too. Further down, a list of nothing
    // but a null body is an error.
    ASSERT_TRUE(writeStepFile(path, {Body(), moved}, info).ok());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("AUTOMOTIVE_DESIGN"), std::string::npos);
    EXPECT_NE(text.str().find("'VEXO'"), std::string::npos);
    Body read;
    double mm = 0;
    ASSERT_TRUE(readBody(text.str(), read, mm).ok());
    double v = 0;
    ASSERT_TRUE(volumeOf(read, v).ok());
    // The 2 x 3 x 1 block is given in inches and read back in millimetres, so its volume of 6
    // grows by 25.4 cubed. Comparing the ratio with 1 makes the tolerance relative.
    EXPECT_NEAR(v / (6 * 25.4 * 25.4 * 25.4), 1.0, 1e-9);
    Box3 box;
    ASSERT_TRUE(tightBox(read, box).ok());
    // The shift by 5 was applied to the compound, not to the block inside it, so low z is 5 * 25.4
    // = 127 only if that outer placement was written too.
    EXPECT_NEAR(box.low.z, 5 * 25.4, 1e-6);
    EXPECT_NEAR(box.high.x, 2 * 25.4, 1e-6);
    std::remove(path.c_str());

    const Outcome none = writeStepFile(path, {Body()}, info);
    EXPECT_FALSE(none.ok());
    const Outcome nowhere = writeStepFile("/nonexistent-folder/x.step", {block}, info);
    ASSERT_FALSE(nowhere.ok());
    // The message has to name the path, so that a user can tell which file could not be written.
    EXPECT_NE(nowhere.message().find("/nonexistent-folder/x.step"), std::string::npos);
}
