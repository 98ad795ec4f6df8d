#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "mesh/CFDTDKeyPointList.h"
#include "mesh/MeshOptions.h"
#include "Modeller_Query.h"
#include "settings/domain/CFDTDBox.h"
#include "settings/domain/CFDTDDomain.h"

namespace {

// Lines 0, 1, ..., cells.
std::vector<double> unitLines(int cells)
{
    std::vector<double> lines;
    for (int i = 0; i <= cells; ++i)
        lines.push_back(i);
    return lines;
}

void readDomain(CFDTDDomain& domain, const QString& text)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString();
    domain.readXml(document.documentElement());
}

// A face element.
QString face(const char* tag, double value, int distance, int condition, int unit = 3)
{
    return QStringLiteral("<%1 value=\"%2\" unit=\"%3\" distance=\"%4\" condition=\"%5\"/>")
        .arg(QLatin1String(tag))
        .arg(value, 0, 'g', 17)
        .arg(unit)
        .arg(distance)
        .arg(condition);
}

std::vector<int32_t> distances(const CFDTDDomain& d)
{
    return {d.distanceX0(), d.distanceY0(), d.distanceZ0(), d.distanceX1(), d.distanceY1(), d.distanceZ1()};
}

// A domain over given mesh lines with uniform unit cells of size 1 on every
// axis, PML on every face.
struct PaddedDomain : ::testing::Test {
    void SetUp() override
    {
        savedUnit = g_projectLengthUnit;
        g_projectLengthUnit = 3;
        resetMeshOptions();
        for (CFDTDKeyPointList* k : {&kx, &ky, &kz}) {
            k->maximum().setStoredValue(1.0);
            k->maximum().setUnit(3);
            k->setUniform(true);
        }
        domain.setKeyPointLists(&kx, &ky, &kz);
        domain.setMeshLines(&x, &y, &z);
    }
    void TearDown() override
    {
        resetMeshOptions();
        g_projectLengthUnit = savedUnit;
        SceneNumbers::takeErrors();
    }
    int32_t savedUnit = 3;
    CFDTDKeyPointList kx, ky, kz;
    std::vector<double> x, y, z;
    CFDTDDomain domain;
};

} // namespace

TEST(Box, NewAndResetBoxesHoldOneDirectionAndAllFaces)
{
    CFDTDBox box(QStringLiteral("HuygensBox"));
    EXPECT_EQ(box.name(), QStringLiteral("HuygensBox"));
    EXPECT_EQ(box.faceMask(), 63);
    ASSERT_EQ(box.directions().size(), 1u);
    double phi = 7, theta = 8;
    EXPECT_EQ(box.directionAt(phi, theta, 0), 1);
    EXPECT_EQ(phi, 0.0);
    EXPECT_EQ(theta, 0.0);

    box.setFaceMask(5);
    box.minCorner() = Modeller::Vec3(1, 2, 3);
    box.directions().push_back({30.0, 45.0});
    EXPECT_EQ(box.directionAt(phi, theta, 1), 2);
    EXPECT_EQ(theta, 30.0);
    EXPECT_EQ(phi, 45.0);
    // Outside the list the outputs stay as they were.
    phi = theta = -1;
    EXPECT_EQ(box.directionAt(phi, theta, -1), 2);
    EXPECT_EQ(box.directionAt(phi, theta, 2), 2);
    EXPECT_EQ(phi, -1.0);
    EXPECT_EQ(theta, -1.0);
    EXPECT_EQ(box.clone(), nullptr);

    box.reset();
    EXPECT_EQ(box.faceMask(), 63);
    EXPECT_EQ(box.minCorner().x, 0.0);
    EXPECT_EQ(box.directions().size(), 1u);
}

TEST_F(PaddedDomain, DefaultsAndAnElementWithoutAttributes)
{
    EXPECT_EQ(domain.name(), QStringLiteral("Domain"));
    EXPECT_TRUE(domain.isAutoAddSpace());
    EXPECT_TRUE(domain.isPmlAuto());
    EXPECT_EQ(distances(domain), (std::vector<int32_t>{6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(domain.conditionZ1(), 4);

    readDomain(domain, QStringLiteral("<Domain/>"));
    EXPECT_FALSE(domain.isAutoRange());
    EXPECT_FALSE(domain.isAutoAddSpace());
    EXPECT_FALSE(domain.isPmlAuto());
    EXPECT_EQ(domain.kValue(), 0.0);
    int32_t layers = 0;
    double kappa = -1, alpha = -1;
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(layers, 6); // a missing pmlLayer keeps the count
    EXPECT_EQ(kappa, 0.0); // a missing pmlK reads 0
    EXPECT_EQ(alpha, 0.0);

    readDomain(domain, QStringLiteral("<Domain pmlLayer=\"0\" pmlK=\"2.5\" pmlAlpha=\"0.1\" kvalue=\"3\"/>"));
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(layers, 6);
    EXPECT_EQ(kappa, 2.5);
    EXPECT_EQ(alpha, 0.1);
    EXPECT_EQ(domain.kValue(), 3.0);
    readDomain(domain, QStringLiteral("<Domain pmlLayer=\"9\"/>"));
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(layers, 9);
}

TEST_F(PaddedDomain, FacesSetCornersInTheProjectUnit)
{
    readDomain(domain, QStringLiteral("<Domain>") + face("X0", -5, 3, 4) + face("X1", 2, 10, 0, 4)
                           + face("Y0", 1, 0, 5) + face("Y0", 2e6, 1, 2, 0) // repeated: the last wins
                           + QStringLiteral("<Y1 value=\"3000000\"/>")       // no unit: nm
                           + face("Z0", 1, 1, 4, 9)                          // no such unit
                           + QStringLiteral("<W0 value=\"100\"/></Domain>"));
    EXPECT_EQ(domain.minCorner().x, -5.0);
    EXPECT_DOUBLE_EQ(domain.maxCorner().x, 20.0); // 2 cm
    EXPECT_DOUBLE_EQ(domain.minCorner().y, 2.0);
    EXPECT_DOUBLE_EQ(domain.maxCorner().y, 3.0);
    EXPECT_EQ(domain.upperCorner().uy, 0);
    EXPECT_TRUE(std::isnan(domain.minCorner().z));
    EXPECT_EQ(domain.maxCorner().z, 0.0); // Z1 absent: the number 0
    EXPECT_EQ(domain.lowerCorner().ux, 3);
    EXPECT_EQ(domain.upperCorner().ux, 4);
    EXPECT_EQ(domain.distanceX0(), 3);
    EXPECT_EQ(domain.distanceX1(), 10);
    EXPECT_EQ(domain.distanceY0(), 1);
    EXPECT_EQ(domain.conditionY0(), 2);
    EXPECT_EQ(domain.conditionX1(), 0);
    EXPECT_EQ(domain.distanceY1(), 0);
    EXPECT_EQ(domain.conditionY1(), 0);

    ExpressionPoint p;
    p.x = 1;
    p.ux = 7; // metres
    p.y = 2;
    p.uy = 3;
    p.z = 3;
    p.uz = 1;
    domain.setUpperCorner(p);
    EXPECT_DOUBLE_EQ(domain.maxCorner().x, 1000.0);
    EXPECT_DOUBLE_EQ(domain.maxCorner().y, 2.0);
    EXPECT_DOUBLE_EQ(domain.maxCorner().z, 0.003);
    EXPECT_EQ(domain.upperCorner().ux, 7);
}

TEST_F(PaddedDomain, AutomaticPmlParameters)
{
    int32_t layers = 0;
    double kappa = 0, alpha = 0;
    readDomain(domain, QStringLiteral("<Domain pmlAuto=\"1\" pmlLayer=\"9\" pmlK=\"3\">") + face("X1", 0, 0, 0)
                           + QStringLiteral("</Domain>"));
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(layers, 6);
    EXPECT_EQ(kappa, 15.0);
    EXPECT_EQ(alpha, 1.0); // the face without padding is no PML face
    domain.setDistanceZ1(0);
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(alpha, 0.0);
}

TEST_F(PaddedDomain, PeriodicOnlyWhenAllFourSideFacesAre)
{
    struct Case {
        const char* faces;
        bool periodic;
    };
    const Case cases[] = {
        {"X0 X1", false}, {"X0 X1 Y0", false}, {"X0 X1 Y0 Y1", true}, {"X0 X1 Y0 Y1 Z0 Z1", true}, {"Y0 Y1 Z0 Z1", false}};
    for (const Case& c : cases) {
        CFDTDDomain d;
        QString text = QStringLiteral("<Domain>");
        for (const QString& tag : QString::fromLatin1(c.faces).split(' '))
            text += face(tag.toLatin1().constData(), 0, 0, 6);
        readDomain(d, text + QStringLiteral("</Domain>"));
        EXPECT_EQ(d.isPeriodicXY(), c.periodic) << c.faces;
    }
}

TEST_F(PaddedDomain, PaddingLengthGrowsUpToTheMaximumCell)
{
    x = {0, 1, 2, 4};
    kx.setUniform(false);
    kx.setRatio(1.5);
    kx.maximum().setStoredValue(3.0);
    domain.setDistanceX0(4);
    domain.setDistanceX1(2);
    double low = 0, high = 0;
    domain.paddingLength(0, low, high);
    EXPECT_DOUBLE_EQ(low, 1.5 + 2.25 + 3 + 3);
    EXPECT_DOUBLE_EQ(high, 3 + 3); // the last cell, 2, is the edge cell

    kx.setRatio(1 / 1.5); // a ratio below 1 grows by its inverse
    domain.paddingLength(0, low, high);
    EXPECT_DOUBLE_EQ(low, 9.75);

    kx.maximum().setStoredValue(0.003); // 3 mm given in metres
    kx.maximum().setUnit(7);
    domain.paddingLength(0, low, high);
    EXPECT_DOUBLE_EQ(low, 9.75);

    domain.setDistanceX0(0);
    domain.paddingLength(0, low, high);
    EXPECT_EQ(low, 0.0);
    x = {5};
    domain.paddingLength(0, low, high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
}

TEST_F(PaddedDomain, SlabGrowsItsThinAxisAndSettles)
{
    x = unitLines(100);
    y = unitLines(100);
    z = unitLines(1);
    domain.normalizePadding();
    EXPECT_EQ(distances(domain), (std::vector<int32_t>{6, 6, 11, 6, 6, 11}));
    domain.normalizePadding();
    EXPECT_EQ(distances(domain), (std::vector<int32_t>{6, 6, 11, 6, 6, 11}));
}

TEST_F(PaddedDomain, NormalisationClearsNonPmlFacesAndKeepsUnpaddedOnes)
{
    x = unitLines(100);
    y = unitLines(100);
    z = unitLines(1);
    readDomain(domain, QStringLiteral("<Domain autoaddspace=\"1\">") + face("X1", 0, 10, 0) + face("Y0", 0, -3, 4)
                           + face("Y1", 0, 1, 4) + face("Z0", 0, 0, 4) + face("Z1", 0, 2, 4) + face("X0", 0, 6, 4)
                           + QStringLiteral("</Domain>"));
    domain.normalizePadding();
    EXPECT_EQ(domain.distanceX1(), 0);  // not PML
    EXPECT_EQ(domain.distanceY0(), 0);  // negative
    EXPECT_EQ(domain.distanceY1(), 6);  // 1 becomes 6
    EXPECT_EQ(domain.distanceZ0(), 0);  // no padding: never grows
    EXPECT_GT(domain.distanceZ1(), 6);  // grows alone
    domain.setDistanceZ1(2);
    readDomain(domain, QStringLiteral("<Domain autoaddspace=\"0\">") + face("Z1", 0, 2, 4) + QStringLiteral("</Domain>"));
    domain.normalizePadding();
    EXPECT_EQ(domain.distanceZ1(), 2); // without automatic padding counts stay
}

TEST_F(PaddedDomain, GrowthAlwaysEnds)
{
    z = unitLines(1);
    x = y = unitLines(10);
    domain.growPadding(2, 1e12); // stops at the case file's limit
    EXPECT_EQ(domain.distanceZ0(), CFDTDDomain::kMaxPaddingCells);
    EXPECT_EQ(domain.distanceZ1(), CFDTDDomain::kMaxPaddingCells);

    struct Case {
        const char* what;
        std::vector<double> lines;
        double ratio;
        double target;
    };
    const Case cases[] = {
        {"descending lines", {1, 0}, 5, 100},
        {"repeated line", {0, 0, 0}, 5, 100},
        {"ratio zero", {0, 1}, 0, 100},
        {"ratio negative", {0, 1}, -1, 100},
        {"NaN target", {0, 1}, 5, std::nan("")},
    };
    for (const Case& c : cases) {
        z = c.lines;
        optMaxEdgeRatio = c.ratio;
        domain.setDistanceZ0(6);
        domain.setDistanceZ1(6);
        domain.growPadding(2, c.target);
        EXPECT_EQ(domain.distanceZ0(), 6) << c.what;
        EXPECT_EQ(domain.distanceZ1(), 6) << c.what;
    }
}

TEST_F(PaddedDomain, BodyIsACuboidASheetOrNothing)
{
    auto corners = [this](Modeller::Vec3 lo, Modeller::Vec3 hi) {
        domain.minCorner() = lo;
        domain.maxCorner() = hi;
        domain.buildBody();
    };
    corners({1, 2, 3}, {4, 8, 13});
    ASSERT_NE(domain.body(), nullptr);
    double volume = 0;
    ASSERT_TRUE(Modeller::volumeOf(*domain.body(), volume).ok());
    EXPECT_NEAR(volume, 3 * 6 * 10, 1e-9);
    Modeller::Box3 box;
    ASSERT_TRUE(Modeller::tightBox(*domain.body(), box).ok());
    EXPECT_NEAR(box.low.x, 1, 1e-9);
    EXPECT_NEAR(box.high.z, 13, 1e-9);

    struct Sheet {
        Modeller::Vec3 hi;
        Modeller::Vec3 normal;
        double area;
    };
    const Sheet sheets[] = {
        {{4, 8, 3}, {0, 0, 1}, 18}, {{1, 8, 13}, {-1, 0, 0}, 60}, {{4, 2, 13}, {0, -1, 0}, 30}};
    for (const Sheet& s : sheets) {
        corners({1, 2, 3}, s.hi);
        ASSERT_NE(domain.body(), nullptr);
        EXPECT_TRUE(domain.body()->isSheet());
        std::vector<Modeller::Face> faces;
        ASSERT_TRUE(Modeller::getFaces(*domain.body(), faces).ok());
        ASSERT_EQ(faces.size(), 1u);
        Modeller::Vec3 point, normal;
        ASSERT_TRUE(Modeller::facePlane(faces[0], point, normal).ok());
        EXPECT_NEAR(normal.x, s.normal.x, 1e-9);
        EXPECT_NEAR(normal.y, s.normal.y, 1e-9);
        EXPECT_NEAR(normal.z, s.normal.z, 1e-9);
        double area = 0;
        ASSERT_TRUE(Modeller::areaOf(*domain.body(), area).ok());
        EXPECT_NEAR(area, s.area, 1e-9);
        ASSERT_TRUE(Modeller::tightBox(*domain.body(), box).ok());
        EXPECT_NEAR(box.low.x, 1, 1e-9);
        EXPECT_NEAR(box.low.y, 2, 1e-9);
        EXPECT_NEAR(box.low.z, 3, 1e-9);
    }

    corners({1, 2, 3}, {4, 2, 3});
    EXPECT_EQ(domain.body(), nullptr);
    corners({1, 2, 3}, {4, 2.000001, 13}); // within 1e-5 is flat
    ASSERT_NE(domain.body(), nullptr);
    EXPECT_TRUE(domain.body()->isSheet());
    corners({1, 2, 3}, {0, 8, 13}); // an inverted extent is flat
    ASSERT_NE(domain.body(), nullptr);
    EXPECT_TRUE(domain.body()->isSheet());
    domain.reset();
    EXPECT_EQ(domain.body(), nullptr);
}
