// The port on the grid: the nearest line, the 1 % shift off it, clipping
// and snapping of the face window, the outer region of a disc, the edge
// tables, the medium search and the sign of the propagation flag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Modeller_Query.h"
#include "Modeller_Topology.h"
#include "materials/CFDTDMaterial.h"
#include "port_fixture.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDPort.h"

using namespace PortTest;

namespace {

double lowZ(const Modeller::Body& body)
{
    Modeller::Box3 box;
    EXPECT_TRUE(Modeller::tightBox(body, box).ok());
    return box.low.z;
}

} // namespace

TEST(PortCrossSection, NearestLineTiesGoToTheHigherLine)
{
    Grid g({0, 1, 2}, {0, 1, 2}, {0, 1, 2});
    CFDTDPort port;
    port.setGeometry(nullptr, nullptr, nullptr, &g.x, &g.y, &g.z);
    EXPECT_EQ(port.nearestLineIndex(0, 1.5), 2);
    EXPECT_EQ(port.nearestLineIndex(0, 0.5), 1);
    EXPECT_EQ(port.nearestLineIndex(1, -3), 0);
    EXPECT_EQ(port.nearestLineIndex(2, 7), 2);
    EXPECT_EQ(port.nearestLineIndex(3, 1), -1);
    const std::vector<double> empty;
    port.setGeometry(nullptr, nullptr, nullptr, &empty, nullptr, nullptr);
    EXPECT_EQ(port.nearestLineIndex(0, 1), -1);
}

TEST(PortCrossSection, TheShiftOffTheMeshLine)
{
    // Lines with cells of different widths on z: 0, 1, 3, 6.
    struct Case {
        const char* name;
        bool output;
        bool positive;
        bool up;      // face normal +z
        double z;     // face height, on a line
        double moved; // expected shift
    };
    const Case cases[] = {
        // Normal -z on an excitation: down by 1 % of the cell below; on an
        // output: up by 1 % of the cell above.
        {"excitation, -z", false, true, false, 3, -0.02},
        {"output, -z", true, true, false, 3, +0.03},
        {"excitation, +z", false, true, true, 3, +0.03},
        {"excitation, +z, not positive", false, false, true, 3, -0.02},
        // The last line moving up takes the last cell, the first line moving
        // down the first cell.
        {"last line up", false, true, true, 6, +0.03},
        {"first line down", false, false, true, 0, -0.01},
    };
    for (const Case& c : cases) {
        Grid g({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 3, 6});
        std::unique_ptr<CFDTDPort> port =
            c.output ? std::unique_ptr<CFDTDPort>(std::make_unique<CFDTDOutputPort>()) : std::make_unique<CFDTDPort>();
        port->setPositive(c.positive);
        const Modeller::Body face = rectangleZ(1, 1, 3, 3, c.z, c.up);
        Modeller::Vec3 p, n;
        std::vector<Modeller::Face> faces;
        ASSERT_TRUE(Modeller::getFaces(face, faces).ok());
        ASSERT_TRUE(Modeller::facePlane(faces.front(), p, n).ok());
        ASSERT_NEAR(n.z, c.up ? 1.0 : -1.0, 1e-12) << c.name;
        port->setGeometry(&face, &g.models, &g.domain, &g.x, &g.y, &g.z);
        EXPECT_EQ(port->direction(), 2) << c.name;
        int32_t idx[5];
        port->crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
        EXPECT_EQ(g.z[static_cast<std::size_t>(idx[0])], c.z) << c.name;
        EXPECT_NEAR(lowZ(port->portBody()) - c.z, c.moved, 1e-9) << c.name;
        // The body given stays where it is.
        EXPECT_NEAR(lowZ(face), c.z, 1e-12) << c.name;
    }

    // A slanted face has no normal axis and is not moved; one line on the
    // normal axis gives no cell to move by.
    Grid g({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {2});
    CFDTDPort port;
    const Modeller::Body slanted = sheet({0, 0, 0}, {1, 0, 1}, {0, 1, 0});
    port.setGeometry(&slanted, nullptr, &g.domain, &g.x, &g.y, &g.z);
    EXPECT_EQ(port.direction(), -1);
    EXPECT_NEAR(lowZ(port.portBody()), 0.0, 1e-12);
    const Modeller::Body flat = rectangleZ(1, 1, 3, 3, 2);
    port.setGeometry(&flat, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(port.direction(), 2);
    EXPECT_NEAR(lowZ(port.portBody()), 2.0, 1e-12);
}

TEST(PortCrossSection, AFaceBeyondTheDomainIsClippedBeforeItsWindowIsTaken)
{
    Grid g({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
    g.domain.maxCorner() = Modeller::Vec3(2.6, 4, 4);
    CFDTDPort port;
    port.setPositive(true);
    const Modeller::Body face = rectangleZ(-2, 1.2, 6, 3.4, 2);
    port.setGeometry(&face, &g.models, &g.domain, &g.x, &g.y, &g.z);
    port.locateTabulatedCells();
    int32_t idx[5];
    port.crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    EXPECT_EQ(idx[0], 2);
    // x: 0 .. 2.6 snaps to lines 0 .. 3 (4 without the clip); y: 1.2 .. 3.4
    // to lines 1 .. 3.
    EXPECT_EQ(idx[1], 0);
    EXPECT_EQ(idx[3], 4);
    EXPECT_EQ(idx[2], 1);
    EXPECT_EQ(idx[4], 3);
    Modeller::Box3 box;
    ASSERT_TRUE(Modeller::tightBox(port.portBody(), box).ok());
    EXPECT_NEAR(box.low.x, 0.0, 1e-9);
    EXPECT_NEAR(box.high.x, 2.6, 1e-9);
    // The normal coordinate stays in the shifted plane.
    EXPECT_NEAR(box.low.z, 2.01, 1e-9);
}

TEST(PortCrossSection, TheOuterRegionOfADiscHoldsTheFourCornerPieces)
{
    Grid g(uniform(0, 0.5, 8), uniform(0, 0.5, 8), uniform(0, 1, 4));
    CFDTDPort port;
    port.setPositive(true);
    const Modeller::Body face = disc({2, 2, 2}, 1.5);
    port.setGeometry(&face, &g.models, &g.domain, &g.x, &g.y, &g.z);
    port.locateTabulatedCells();
    int32_t idx[5];
    port.crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 1);
    EXPECT_EQ(idx[3], 7);
    EXPECT_EQ(idx[4], 7);
    ASSERT_FALSE(port.outerRegion().isNull());
    std::vector<Modeller::Face> faces;
    ASSERT_TRUE(Modeller::getFaces(port.outerRegion(), faces).ok());
    EXPECT_EQ(faces.size(), 4u);
    const double z = 2.01;
    for (const Modeller::Vec3& corner : {Modeller::Vec3(0.6, 0.6, z), Modeller::Vec3(3.4, 0.6, z),
                                         Modeller::Vec3(3.4, 3.4, z), Modeller::Vec3(0.6, 3.4, z)})
        EXPECT_TRUE(CFDTDUtility::pointTouchesEntity(corner, port.outerRegion(), -1.0));
    EXPECT_FALSE(CFDTDUtility::pointTouchesEntity({2, 2, z}, port.outerRegion(), -1.0));
    // A point in the outer region finds no model.
    bool outside = false;
    EXPECT_EQ(port.findModelAt({0.55, 0.55, z}, outside), nullptr);
    EXPECT_TRUE(outside);

    // Edge tables: an edge is flagged when both ends touch the outer
    // region; the corner edges do, the ones across the disc do not.
    ASSERT_EQ(port.tableRows(), 7);
    ASSERT_EQ(port.tableCols(), 7);
    const std::vector<int32_t>* h = nullptr;
    const std::vector<int32_t>* v = nullptr;
    port.edgeTables(h, v);
    ASSERT_EQ(h->size(), 6u * 7u);
    ASSERT_EQ(v->size(), 7u * 6u);
    EXPECT_EQ((*h)[0 * 7 + 0], 1); // (0.5, 0.5) - (1, 0.5)
    EXPECT_EQ((*v)[0 * 6 + 0], 1); // (0.5, 0.5) - (0.5, 1)
    EXPECT_EQ((*h)[2 * 7 + 3], 0); // (1.5, 2) - (2, 2), inside the disc
    EXPECT_EQ((*v)[3 * 6 + 2], 0); // (2, 1.5) - (2, 2)
}

TEST(PortCrossSection, EffectivePositiveFollowsANegativeAxisNormalOnly)
{
    struct Case {
        Modeller::Vec3 a, b, c; // the face's normal is (b - a) x (c - a)
        bool positive, expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, true, false},     // (-1, 0, 0)
        {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, false, true},
        {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, true, true},      // (+1, 0, 0)
        {{0, 0, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, true, true}, // (0.6, 0.8, 0)
        {{0, 0, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, false, false},
    };
    for (const Case& c : cases) {
        Grid g({0, 1, 2}, {0, 1, 2}, {0, 1, 2});
        CFDTDSingle* model = g.add(QStringLiteral("face"), sheet(c.a, c.b, c.c));
        CFDTDPort port;
        port.setPositive(c.positive);
        EXPECT_EQ(port.effectivePositive(), c.positive); // no model yet
        port.setModel(model);
        EXPECT_EQ(port.effectivePositive(), c.expected) << c.b.x << " " << c.positive;
    }
}

TEST(PortCrossSection, FindCrossSectionAreaMediumAndWindow)
{
    Grid g({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
    CFDTDMaterial low(QStringLiteral("low")), high(QStringLiteral("high"));
    low.setEpsilon(2, 2, 2);
    low.setMu(1, 1, 1);
    high.setEpsilon(3, 5, 7);
    high.setMu(1, 1.5, 1);
    Modeller::Body b1, b2;
    ASSERT_TRUE(Modeller::makeBlock({0, 0, 0}, {4, 4, 4}, b1).ok());
    ASSERT_TRUE(Modeller::makeBlock({0, 0, 0}, {4, 4, 4}, b2).ok());
    g.add(QStringLiteral("low"), b1)->setMaterial(&low);
    CFDTDSingle* later = g.add(QStringLiteral("high"), b2);
    later->setMaterial(&high);

    CFDTDPort port;
    port.setGeometry(nullptr, &g.models, &g.domain, &g.x, &g.y, &g.z);
    // A 2 x 3 face perpendicular to x at x = 1.
    const Modeller::Body face = sheet({1, 1, 1}, {1, 1, 4}, {1, 3, 1});
    int sh = 0, sv = 0, hl = 0, vl = 0, dir = 0;
    double area = 0, eps = 0, mu = 0;
    ASSERT_TRUE(port.findCrossSection(&face, sh, sv, hl, vl, dir, area, eps, mu));
    EXPECT_EQ(dir, 0);
    EXPECT_DOUBLE_EQ(area, 6.0);
    // The later of two overlapping models gives the medium, along x.
    EXPECT_NEAR(eps / 8.854817187e-12, 3.0, 1e-6);
    EXPECT_NEAR(mu / 1.256637016e-6, 1.0, 1e-6);
    // Normal x: h is y (1 .. 3), v is z (1 .. 4).
    EXPECT_EQ(sh, 1);
    EXPECT_EQ(hl, 3);
    EXPECT_EQ(sv, 1);
    EXPECT_EQ(vl, 4);

    // Never a model carrying an accessory, and no material means vacuum.
    later->setAccessory(std::make_unique<CFDTDOutputPort>());
    ASSERT_TRUE(port.findCrossSection(&face, sh, sv, hl, vl, dir, area, eps, mu));
    EXPECT_NEAR(eps / 8.854817187e-12, 2.0, 1e-6);
    CFDTDPort bare;
    bare.setGeometry(nullptr, nullptr, nullptr, &g.x, &g.y, &g.z);
    ASSERT_TRUE(bare.findCrossSection(&face, sh, sv, hl, vl, dir, area, eps, mu));
    EXPECT_EQ(eps, 8.854817187e-12);
    EXPECT_EQ(mu, 1.256637016e-6);

    // A slanted face has no cross-section.
    const Modeller::Body slanted = sheet({0, 0, 0}, {1, 0, 1}, {0, 1, 0});
    EXPECT_FALSE(port.findCrossSection(&slanted, sh, sv, hl, vl, dir, area, eps, mu));
    EXPECT_EQ(dir, -1);
    EXPECT_FALSE(port.findCrossSection(nullptr, sh, sv, hl, vl, dir, area, eps, mu));
}

TEST(PortCrossSection, SamplersFailWithoutAPlacedCrossSection)
{
    CFDTDPort port;
    read(port, QStringLiteral("<P><ModeDistribution hlength=\"2\" vlength=\"2\">"
                              "<TEE1 num=\"1\" rows=\"1\" cols=\"2\"/></ModeDistribution></P>"));
    int rows = 0, cols = 0;
    std::vector<double> c1, c2;
    std::vector<float> v;
    EXPECT_FALSE(port.teModeField(0, 0, rows, cols, c1, c2, v));
    EXPECT_TRUE(c1.empty());
    EXPECT_TRUE(v.empty());
    bool ok = true;
    EXPECT_EQ(port.modeNormalization(kModeTE, 0, &ok), 0.0);
    EXPECT_FALSE(ok);
}

TEST(PortCrossSection, ASingleSampleWeighsTheOneCellOfTheWindow)
{
    // A window one cell wide along h (hlength 2): TEH2 has one row at the
    // cell centre; its weight is that cell's width.
    Grid g({0, 2, 5}, {0, 1, 2, 3}, {0, 1});
    CFDTDPort port;
    read(port, QStringLiteral("<P><ModeDistribution><TEH1 num=\"1\" rows=\"2\" cols=\"2\"><Mode>"
                              "<Field value=\"0\"/><Field value=\"0\"/><Field value=\"0\"/><Field value=\"0\"/>"
                              "</Mode></TEH1>"
                              "<TEH2 num=\"1\" rows=\"1\" cols=\"3\"><Mode><Field value=\"1\"/>"
                              "<Field value=\"1\"/><Field value=\"1\"/></Mode></TEH2>"
                              "<TEE1 num=\"1\" rows=\"1\" cols=\"3\"/></ModeDistribution></P>"));
    const Modeller::Body face = rectangleZ(0, 0, 2, 2, 0.5);
    port.setGeometry(&face, nullptr, &g.domain, &g.x, &g.y, &g.z);
    port.locateTabulatedCells();
    int32_t idx[5];
    port.crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    ASSERT_EQ(idx[3], 2);
    ASSERT_EQ(idx[4], 3);
    g_projectLengthUnit = 7; // metres: the integral in grid units
    bool ok = false;
    // h weight: the cell 0 .. 2; v weights over lines 0, 1, 2: 1, 1, 1.
    EXPECT_DOUBLE_EQ(port.modeNormalization(kModeTE, 0, &ok), 2.0 * 3.0);
    EXPECT_TRUE(ok);
}
