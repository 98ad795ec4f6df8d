// The conductor map of a port cross-section, the voltage path and current
// loop found on it, and the edge tables of a tabulated port.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "port_fixture.h"
#include "ports/CFDTDPort.h"

using namespace PortTest;

namespace {

Modeller::Body block(const Modeller::Vec3& a, const Modeller::Vec3& b)
{
    Modeller::Body body;
    EXPECT_TRUE(Modeller::makeBlock(a, b, body).ok());
    return body;
}

// A square PEC tube of 10 x 10 mm inside (1 mm walls) along z, optionally
// a 2 x 2 mm PEC inner conductor at its centre, on 1 mm lines; the port
// face at z = 0 fills the tube's inside (less the inner conductor).
struct Coax : Grid {
    Modeller::Body face;
    explicit Coax(bool inner = true) : Grid(uniform(-6, 1, 12), uniform(-6, 1, 12), uniform(-5, 1, 10))
    {
        Modeller::Body tube = block({-6, -6, -5}, {6, 6, 5});
        Modeller::Body hole = block({-5, -5, -6}, {5, 5, 6});
        EXPECT_TRUE(Modeller::subtract(hole, tube).ok());
        add(QStringLiteral("tube"), tube)->setPec(true);
        face = rectangleZ(-5, -5, 5, 5, 0);
        if (inner) {
            add(QStringLiteral("inner"), block({-1, -1, -5}, {1, 1, 5}))->setPec(true);
            Modeller::Body core = rectangleZ(-1, -1, 1, 1, 0);
            EXPECT_TRUE(Modeller::subtract(core, face).ok());
        }
    }
    void locate(CFDTDPort& port)
    {
        // Side codes that add nothing: the walls come from the models.
        port.setBoundaries(2, 2, 2, 2);
        port.setGeometry(&face, &models, &domain, &x, &y, &z);
        port.locateCells();
    }
};

int at(const std::vector<int32_t>& t, int cols, int i, int j) { return t[static_cast<std::size_t>(i) * cols + j]; }

} // namespace

TEST(PortConductors, CoaxialPortHasTheTubeAsRegionOneAndTheCoreAsRegionTwo)
{
    Coax g;
    CFDTDPort port;
    g.locate(port);
    ASSERT_EQ(port.direction(), 2);
    int32_t c, hs, vs, hl, vl;
    port.crossSectionIndices(c, hs, vs, hl, vl);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(hs, 1);
    EXPECT_EQ(vs, 1);
    ASSERT_EQ(hl, 11);
    ASSERT_EQ(vl, 11);
    // The face is enclosed by PEC: its outer region (the core's hole) exists.
    EXPECT_FALSE(port.outerRegion().isNull());
    Modeller::Vec3 plane(0, 0, 0.01);
    EXPECT_TRUE(port.faceBoundedByPec(2, plane, hs, vs, hs + hl - 1, vs + vl - 1));
    EXPECT_EQ(port.conductorCount(), 2);
    const std::vector<int32_t>& labels = port.conductorLabels();
    for (int i = 0; i < hl; ++i)
        for (int j = 0; j < vl; ++j) {
            const bool wall = i == 0 || j == 0 || i == hl - 1 || j == vl - 1;
            const bool core = i >= 4 && i <= 6 && j >= 4 && j <= 6;
            EXPECT_EQ(at(labels, vl, i, j), wall ? 1 : core ? 2 : 0) << i << ", " << j;
        }
}

TEST(PortConductors, VoltagePathCrossesTheGapAlongARowAndTheLoopCirclesTheCore)
{
    Coax g;
    CFDTDPort port;
    g.locate(port);
    int sx, sy, sz, ex, ey, ez;
    port.vcWindow(sx, sy, sz, ex, ey, ez);
    // Normal z: (x, y, z) = (i, j, 0). The first row reaching the core
    // (i = 4) runs from the wall at j = 0 to the core at j = 4.
    EXPECT_EQ((std::array<int, 6>{sx, sy, sz, ex, ey, ez}), (std::array<int, 6>{4, 0, 0, 4, 4, 0}));
    const std::vector<int32_t>& labels = port.conductorLabels();
    EXPECT_EQ(at(labels, 11, sx, sy), 1);
    EXPECT_EQ(at(labels, 11, ex, ey), 2);
    EXPECT_DOUBLE_EQ(g.y[static_cast<std::size_t>(1 + ey)] - g.y[static_cast<std::size_t>(1 + sy)], 4.0);

    std::vector<std::array<int32_t, 3>> loop;
    port.vcPathCells(loop);
    ASSERT_EQ(loop.size(), 12u);
    long twiceArea = 0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const auto& a = loop[k];
        const auto& b = loop[(k + 1) % loop.size()];
        EXPECT_EQ(a[2], 0);
        // Points 4 .. 7 on the ring around the core's nodes 4 .. 6.
        EXPECT_TRUE(a[0] >= 4 && a[0] <= 7 && a[1] >= 4 && a[1] <= 7) << a[0] << ", " << a[1];
        EXPECT_TRUE(a[0] == 4 || a[0] == 7 || a[1] == 4 || a[1] == 7) << a[0] << ", " << a[1];
        // Neighbouring points one step apart.
        EXPECT_EQ(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]), 1);
        twiceArea += long(a[0]) * b[1] - long(b[0]) * a[1];
    }
    EXPECT_EQ(twiceArea, 18); // counter-clockwise around 3 x 3 cells
}

TEST(PortConductors, OneConductorGivesNoPath)
{
    Coax g(false);
    CFDTDPort port;
    g.locate(port);
    EXPECT_EQ(port.conductorCount(), 1);
    int v[6] = {9, 9, 9, 9, 9, 9};
    port.vcWindow(v[0], v[1], v[2], v[3], v[4], v[5]);
    for (int k : v)
        EXPECT_EQ(k, 0);
    std::vector<std::array<int32_t, 3>> loop{{1, 2, 3}};
    port.vcPathCells(loop);
    EXPECT_TRUE(loop.empty());
}

TEST(PortConductors, SideCodesMakeTheBorderConductorOrOpen)
{
    // No models: only the side codes give flags.
    struct Case {
        int32_t bc[4];
        int32_t count;
        int32_t firstRow, lastColumn; // node flag of (0, 1) and (2, V - 1)
    };
    const Case cases[] = {
        {{1, 2, 2, 2}, 1, 1, 0},
        {{2, 2, 2, 4}, 1, 0, -1},
        {{0, 2, 2, 4}, 1, 1, -1}, // two sides joined at their corner
        {{0, 0, 2, 2}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        Grid g(uniform(0, 1, 6), uniform(0, 1, 6), uniform(0, 1, 4));
        Modeller::Body face = rectangleZ(0, 0, 6, 6, 2);
        CFDTDPort port;
        port.setBoundaries(c.bc[0], c.bc[1], c.bc[2], c.bc[3]);
        port.setGeometry(&face, &g.models, &g.domain, &g.x, &g.y, &g.z);
        port.locateCells();
        EXPECT_EQ(port.conductorCount(), c.count) << c.bc[0] << c.bc[3];
        EXPECT_EQ(port.nodeFlags()[1], c.firstRow);
        EXPECT_EQ(port.nodeFlags()[2 * 7 + 6], c.lastColumn);
    }
}

TEST(PortConductors, OutsideFillOfAVeryLargeGridUsesNoRecursion)
{
    // A recursive fill would nest a million calls deep.
    const int rows = 1000, cols = 1000;
    std::vector<int32_t> grid(static_cast<std::size_t>(rows) * cols, 0);
    grid[0] = 1;
    CFDTDPort::fillOutside(grid, rows, cols, 1, 0);
    CFDTDPort::fillOutside(grid, rows, cols, 0, 1);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), 1), static_cast<long>(grid.size()));
}

TEST(PortConductors, OutsideNeighbourCountAtTheCornersAndInside)
{
    // A 3 x 3 point grid, the centre marked.
    std::vector<int32_t> B(9, 0);
    B[4] = 2;
    EXPECT_EQ(CFDTDPort::outsideNeighbourCount(B, 3, 3, 1, 1), 8);
    // (0, 0): four straight neighbours (two outside, two free), of the
    // diagonals only the up-left one outside the corner; the down-right one
    // is marked.
    EXPECT_EQ(CFDTDPort::outsideNeighbourCount(B, 3, 3, 0, 0), 4 + 1);
    // (0, 1): three straight (down is marked); its outside diagonals do not
    // count, the two free ones below do.
    EXPECT_EQ(CFDTDPort::outsideNeighbourCount(B, 3, 3, 0, 1), 3 + 2);
}

TEST(PortConductors, TabulatedEdgesOutsideARectangularFaceAreFlagged)
{
    // A 4 x 2 mm face half a cell off the 1 mm lines: its window [1, 5] x
    // [1, 3] reaches past the face along x = 5 and y = 3.
    Grid g(uniform(0, 1, 6), uniform(0, 1, 4), uniform(0, 1, 4));
    Modeller::Body face = rectangleZ(0.5, 0.5, 4.5, 2.5, 2);
    CFDTDPort port;
    port.setGeometry(&face, &g.models, &g.domain, &g.x, &g.y, &g.z);
    port.locateTabulatedCells();
    int32_t c, hs, vs, hl, vl;
    port.crossSectionIndices(c, hs, vs, hl, vl);
    ASSERT_EQ((std::array<int, 4>{hs, vs, hl, vl}), (std::array<int, 4>{1, 1, 5, 3}));
    const std::vector<int32_t>* hEdge = nullptr;
    const std::vector<int32_t>* vEdge = nullptr;
    port.edgeTables(hEdge, vEdge);
    for (int i = 0; i + 1 < hl; ++i)
        for (int j = 0; j < vl; ++j)
            EXPECT_EQ(at(*hEdge, vl, i, j), j == vl - 1 ? 1 : 0) << "h edge " << i << ", " << j;
    for (int i = 0; i < hl; ++i)
        for (int j = 0; j + 1 < vl; ++j)
            EXPECT_EQ(at(*vEdge, vl - 1, i, j), i == hl - 1 ? 1 : 0) << "v edge " << i << ", " << j;
}
