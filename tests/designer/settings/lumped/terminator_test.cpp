// The terminator: its XML, the shift off its grid plane and its placement
// on the grid edges of the rectangle it covers.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <memory>
#include <string>
#include <vector>

#include "Modeller_Make.h"
#include "Modeller_Query.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "support/xml_test_support.h"

namespace {

// Builds flat sheets from corner lists, hands them to a terminator with grid lines and a domain,
// and checks what it derives from them. polygon() joins each corner to the next, wrapping from the
// last to the first, and covers the loop, so the corners must lie in one plane and in loop order.
// A failed step records a test failure but still returns the body. Geometry cases read the XML
// first, because its positive attribute decides the direction of the shift, then call
// setGeometry() and then ask for the placement or the moved body.
Modeller::Body polygon(const std::vector<Modeller::Vec3>& corners)
{
    std::vector<Modeller::Edge> edges;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Modeller::Edge e;
        EXPECT_TRUE(Modeller::makeEdgeLine(corners[i], corners[(i + 1) % corners.size()], e).ok());
        edges.push_back(e);
    }
    Modeller::Body body;
    EXPECT_TRUE(Modeller::coverPlanarEdges(edges, body).ok());
    return body;
}

// A rectangle [x0, x1] x [y0, y1] at height z.
Modeller::Body rectangleZ(double x0, double y0, double x1, double y1, double z)
{
    return polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
}

std::vector<double> lines(std::initializer_list<double> v) { return std::vector<double>(v); }

// Unit spacing from 0 makes a line's index equal its coordinate, so expected indices can be read
// straight off the corners. Lines and domain are passed to setGeometry() by address, and each test
// declares its Grid first so that it outlives the terminator.
struct Grid {
    std::vector<double> x = lines({0, 1, 2, 3, 4}), y = lines({0, 1, 2, 3, 4}), z = lines({0, 1, 2, 3, 4});
    CFDTDDomain domain;
    Grid()
    {
        domain.minCorner() = Modeller::Vec3(0, 0, 0);
        domain.maxCorner() = Modeller::Vec3(4, 4, 4);
    }
};

std::unique_ptr<CFDTDTerminator> terminator(const QString& attributes = QStringLiteral("positive=\"1\""))
{
    auto t = std::make_unique<CFDTDTerminator>();
    QDomDocument d;
    t->readXml(XmlTest::parse(d, QStringLiteral("<Terminator %1/>").arg(attributes)));
    return t;
}

// Returns the flags in stored order for comparison with a whole list, and on the way requires the
// same pair, 1 and 0, on each edge whatever its flag.
std::vector<int> flags(const std::vector<TerminatorEdge>& edges)
{
    std::vector<int> out;
    for (const TerminatorEdge& e : edges) {
        out.push_back(e.flag);
        EXPECT_EQ(e.first, 1.0f);
        EXPECT_EQ(e.second, 0.0f);
    }
    return out;
}

} // namespace

TEST(Terminator, XmlDefaultsAndClone)
{
    CFDTDTerminator fresh;
    EXPECT_EQ(fresh.name(), QStringLiteral("Terminator"));
    EXPECT_EQ(fresh.excitedMode(), 0);
    EXPECT_FALSE(fresh.isAbsorbing());
    EXPECT_EQ(fresh.normalAxis(), -1);
    const auto bare = terminator(QString());
    EXPECT_FALSE(bare->isAbsorbing());
    EXPECT_EQ(bare->excitedMode(), 0);
    const auto t = terminator(QStringLiteral("absorb=\"1\" excitedMode=\"2\" group=\"5\" positive=\"1\""));
    EXPECT_TRUE(t->isAbsorbing());
    EXPECT_EQ(t->excitedMode(), 2);
    const auto copy = std::unique_ptr<CFDTDTerminator>(dynamic_cast<CFDTDTerminator*>(t->clone().release()));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isAbsorbing());
    EXPECT_EQ(copy->excitedMode(), 2);
    EXPECT_EQ(copy->group(), 5);
    // The source was never given geometry either, so there is no body on either side here.
    EXPECT_TRUE(copy->bodyCopy().isNull());
    QDomDocument doc;
    const QDomElement e = t->writeXml(doc);
    EXPECT_EQ(e.tagName(), QStringLiteral("Terminator"));
    EXPECT_EQ(e.attribute(QStringLiteral("absorb")), QStringLiteral("1"));
    CFDTDTerminator again;
    again.readXml(e);
    EXPECT_TRUE(again.isAbsorbing());
}

TEST(Terminator, NearestLineIndex)
{
    Grid g;
    CFDTDTerminator t;
    EXPECT_EQ(t.nearestLineIndex(0, 1.0), -1) << "no lines yet";
    const std::vector<double> none;
    // No body is needed to look up lines. The empty y list gives -1 for axis 1 just as the missing
    // axis 3 does, while positions beyond the ends of x clamp to indices 0 and 4.
    t.setGeometry(nullptr, nullptr, &g.domain, &g.x, &none, &g.z);
    EXPECT_EQ(t.nearestLineIndex(0, 1.5), 2) << "half-way: the upper line";
    EXPECT_EQ(t.nearestLineIndex(0, 1.4), 1);
    EXPECT_EQ(t.nearestLineIndex(0, -3.0), 0);
    EXPECT_EQ(t.nearestLineIndex(0, 9.0), 4);
    EXPECT_EQ(t.nearestLineIndex(1, 1.0), -1);
    EXPECT_EQ(t.nearestLineIndex(3, 1.0), -1);
}

TEST(Terminator, LShapedSheetPlacement)
{
    Grid g;
    const auto t = terminator();
    // The sheet spans x 1..3 and y 1..4, three lines by four, which gives 4 * 2 = 8 u edges and 3
    // * 3 = 9 v edges. The notch is x 2..3, y 2..4. Edges on the notch's own outline, such as y =
    // 2 from x 2 to 3, get flag 1 like those inside it, whereas sheet edges on the border of the
    // rectangle get 0.
    const Modeller::Body l = polygon({{1, 1, 2}, {3, 1, 2}, {3, 2, 2}, {2, 2, 2}, {2, 4, 2}, {1, 4, 2}});
    t->setGeometry(&l, nullptr, &g.domain, &g.x, &g.y, &g.z);
    EXPECT_EQ(t->normalAxis(), 2);
    TerminatorPlacement p;
    t->gridPlacement(p);
    EXPECT_EQ(p.normalIndex, 2);
    EXPECT_EQ(p.firstU, 1);
    EXPECT_EQ(p.firstV, 1);
    EXPECT_EQ(p.p, 3);
    EXPECT_EQ(p.q, 4);
    // u edges: v lines 1 .. 4 outer, u segments inner; v edges: v segments
    // 1 .. 3 outer, u lines inner.
    EXPECT_EQ(flags(p.uEdges), (std::vector<int>{0, 0, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(flags(p.vEdges), (std::vector<int>{0, 0, 0, 0, 1, 1, 0, 1, 1}));
}

TEST(Terminator, FullClippedAndSlantedSheets)
{
    Grid g;
    {
        // Covering its whole rectangle: nothing is free.
        const auto t = terminator();
        const Modeller::Body full = rectangleZ(1, 1, 3, 4, 2);
        t->setGeometry(&full, nullptr, &g.domain, &g.x, &g.y, &g.z);
        TerminatorPlacement p;
        t->gridPlacement(p);
        EXPECT_EQ(p.p, 3);
        EXPECT_EQ(p.q, 4);
        EXPECT_EQ(p.uEdges.size(), 8u);
        EXPECT_EQ(p.vEdges.size(), 9u);
        EXPECT_EQ(flags(p.uEdges), std::vector<int>(8, 0));
        EXPECT_EQ(flags(p.vEdges), std::vector<int>(9, 0));
    }
    {
        // Reaching beyond the domain: clipped to its cross-section first.
        const auto t = terminator();
        const Modeller::Body wide = rectangleZ(-2, 1, 3, 3, 2);
        t->setGeometry(&wide, nullptr, &g.domain, &g.x, &g.y, &g.z);
        TerminatorPlacement p;
        t->gridPlacement(p);
        EXPECT_EQ(p.firstU, 0);
        EXPECT_EQ(p.p, 4);
        EXPECT_EQ(p.firstV, 1);
        EXPECT_EQ(p.q, 3);
        EXPECT_EQ(flags(p.uEdges), std::vector<int>(9, 0));
        // A sheet wholly outside the domain covers nothing.
        const auto out = terminator();
        const Modeller::Body away = rectangleZ(6, 6, 8, 8, 2);
        out->setGeometry(&away, nullptr, &g.domain, &g.x, &g.y, &g.z);
        // The placement still holds the result of the clipped sheet, so the zeros and the empty
        // list also show that gridPlacement() clears what it is given.
        out->gridPlacement(p);
        EXPECT_EQ(p.p, 0);
        EXPECT_EQ(p.q, 0);
        EXPECT_TRUE(p.uEdges.empty());
    }
    {
        // Normal along no axis: neither shifted nor placed.
        const auto t = terminator();
        // Here z equals x at each corner, which tilts the normal between the x and z axes. The low
        // z staying at 1 shows that no shift took place although positive is set.
        const Modeller::Body slanted = polygon({{1, 1, 1}, {3, 1, 3}, {3, 3, 3}, {1, 3, 1}});
        t->setGeometry(&slanted, nullptr, &g.domain, &g.x, &g.y, &g.z);
        EXPECT_EQ(t->normalAxis(), -1);
        Modeller::Box3 box;
        ASSERT_TRUE(Modeller::tightBox(t->bodyCopy(), box).ok());
        EXPECT_NEAR(box.low.z, 1.0, 1e-9);
        TerminatorPlacement p;
        t->gridPlacement(p);
        EXPECT_EQ(p.p, 0);
        EXPECT_EQ(p.q, 0);
        EXPECT_EQ(p.normalIndex, 0);
    }
}

TEST(Terminator, ShiftAlongTheNormal)
{
    struct Row {
        const char* what;
        const char* attributes;
        std::vector<double> z;
        double at, expected;
    } rows[] = {
        {"positive on the last line: +1 % of the last cell", "positive=\"1\"", {0, 1, 2, 4}, 4, 4.02},
        {"positive inside: +1 % of the next cell", "positive=\"1\"", {0, 1, 3, 4}, 1, 1.02},
        {"not positive on the first line: -1 % of the first cell", "positive=\"0\"", {0, 0.5, 2, 4}, 0, -0.005},
        {"not positive inside: -1 % of the cell below", "positive=\"0\"", {0, 1, 3, 4}, 3, 2.98},
        {"one line: no shift", "positive=\"1\"", {2}, 2, 2.0},
    };
    for (const Row& r : rows) {
        Grid g;
        // The row's lines must replace the default ones before setGeometry(), which does the
        // shifting.
        g.z = r.z;
        const auto t = terminator(QLatin1String(r.attributes));
        const Modeller::Body sheet = rectangleZ(1, 1, 3, 3, r.at);
        t->setGeometry(&sheet, nullptr, &g.domain, &g.x, &g.y, &g.z);
        Modeller::Box3 box;
        ASSERT_TRUE(Modeller::tightBox(t->bodyCopy(), box).ok()) << r.what;
        EXPECT_NEAR(box.low.z, r.expected, 1e-9) << r.what;
        EXPECT_NEAR(box.high.z, r.expected, 1e-9) << r.what;
        // The model's body itself stays where it was.
        ASSERT_TRUE(Modeller::tightBox(sheet, box).ok());
        EXPECT_NEAR(box.low.z, r.at, 1e-12) << r.what;
    }
}
