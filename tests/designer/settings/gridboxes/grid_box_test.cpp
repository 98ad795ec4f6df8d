#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <array>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDGridBox.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"

namespace {

using Six = std::array<int32_t, 6>;

std::vector<double> unitLines(int count)
{
    std::vector<double> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(i);
    return lines;
}

void readElement(CFDTDObject& object, const QString& text)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString();
    object.readXml(document.documentElement());
}

Six cells(const CFDTDGridBox& box)
{
    Six c{};
    box.cellRange(c[0], c[1], c[2], c[3], c[4], c[5]);
    return c;
}

// A "Domain" element without automatic padding: each face (X0, Y0, Z0, X1,
// Y1, Z1) with its condition and padding count.
QString domainElement(const std::array<int, 6>& condition, const std::array<int, 6>& distance)
{
    static const char* const tags[6] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    QString text = QStringLiteral("<Domain autoaddspace=\"0\">");
    for (int f = 0; f < 6; ++f)
        text += QStringLiteral("<%1 distance=\"%2\" condition=\"%3\"/>")
                    .arg(QLatin1String(tags[f]))
                    .arg(distance[static_cast<size_t>(f)])
                    .arg(condition[static_cast<size_t>(f)]);
    return text + QStringLiteral("</Domain>");
}

// The four boxes on one domain over the same mesh lines.
struct Scene : ::testing::Test {
    void SetUp() override { build(11); }
    void TearDown() override { SceneNumbers::takeErrors(); }

    void build(int lineCount)
    {
        x = y = z = unitLines(lineCount);
        domain.setMeshLines(&x, &y, &z);
        domain.setBoxes(&huygens, &wave, &rt, &pbcWave);
        for (CFDTDGridBox* box : std::initializer_list<CFDTDGridBox*>{&huygens, &wave, &rt, &pbcWave}) {
            box->setMeshLines(&x, &y, &z);
            box->setDomain(&domain);
        }
    }
    void readDomain(const std::array<int, 6>& condition, const std::array<int, 6>& distance)
    {
        readElement(domain, domainElement(condition, distance));
        domain.normalizePadding(); // periodic faces lose their padding
    }
    void enable(bool p, bool h, bool q, bool r)
    {
        wave.setEnabled(p);
        huygens.setEnabled(h);
        pbcWave.setEnabled(q);
        rt.setEnabled(r);
    }

    std::vector<double> x, y, z;
    CFDTDDomain domain;
    CFDTDHuygensBox huygens;
    CFDTDPlaneWave wave;
    CFDTDPBCRTBox rt;
    CFDTDPBCPlaneWave pbcWave;
};

constexpr std::array<int, 6> kAllPml{4, 4, 4, 4, 4, 4};
constexpr std::array<int, 6> kSix{6, 6, 6, 6, 6, 6};

} // namespace

TEST(GridBox, CornersFollowTheIndicesOnTheMeshLines)
{
    const std::vector<double> lines{0, 1, 3, 6};
    const std::vector<double> single{2.5};
    struct Row {
        Six index;
        double lowX, highX;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0}, 0, 6},
        {{-2, 0, 0, 0, 0, 0}, -2, 6},  // two first-cell widths below the first line
        {{0, 0, 0, -1, 0, 0}, 0, 9},   // one last-cell width above the last line
        {{0, 0, 0, 1, 0, 0}, 0, 3},    // one line back from the last
        {{2, 0, 0, 2, 0, 0}, 3, 1},
        {{5, 0, 0, 5, 0, 0}, 12, -2},  // beyond the lines on the far side
    };
    for (const Row& row : rows) {
        CFDTDGridBox box(QStringLiteral("Box"));
        box.setMeshLines(&lines, &lines, &single);
        box.setCellRange(row.index[0], row.index[1], row.index[2], row.index[3], row.index[4], row.index[5]);
        box.fitToMesh();
        EXPECT_EQ(box.minCorner().x, row.lowX) << row.index[0] << " " << row.index[3];
        EXPECT_EQ(box.maxCorner().x, row.highX) << row.index[0] << " " << row.index[3];
        EXPECT_EQ(box.minCorner().y, 0.0);
        EXPECT_EQ(box.maxCorner().y, 6.0);
        // One line: both corners on it, whatever the indices.
        EXPECT_EQ(box.minCorner().z, 2.5);
        EXPECT_EQ(box.maxCorner().z, 2.5);
    }

    // Without a domain nothing is clamped; without lines nothing is fitted.
    CFDTDGridBox bare(QStringLiteral("Box"));
    bare.setCellRange(-40, 0, 0, 0, 0, 99);
    EXPECT_EQ(cells(bare), (Six{-40, 0, 0, 0, 0, 99}));
    bare.minCorner().x = 7;
    bare.fitToMesh();
    EXPECT_EQ(bare.minCorner().x, 7.0);
    int code = -1;
    EXPECT_FALSE(bare.validate(code));
    EXPECT_EQ(code, 1);
    bare.setMeshLines(&lines, &lines, &lines);
    EXPECT_TRUE(bare.validate(code));
    EXPECT_EQ(code, 0);
}

TEST(GridBox, ReaderTakesTightBoxOnlyWhenPresentAndTheLastGeometry)
{
    CFDTDPlaneWave wave;
    EXPECT_TRUE(wave.isTightBox());
    readElement(wave, QStringLiteral("<PlaneWave enabled=\"1\">"
                                     "<Geometry minx=\"1\" miny=\"2\" minz=\"3\" maxx=\"4\" maxy=\"5\" maxz=\"6\"/>"
                                     "<Geometry minx=\"-1\" maxz=\"-2\"/></PlaneWave>"));
    EXPECT_TRUE(wave.isEnabled());
    EXPECT_FALSE(wave.isAutoRange());
    EXPECT_TRUE(wave.isTightBox()); // no attribute: kept
    EXPECT_EQ(cells(wave), (Six{-1, 0, 0, 0, 0, -2}));
    readElement(wave, QStringLiteral("<PlaneWave tightBox=\"0\"/>"));
    EXPECT_FALSE(wave.isTightBox());
    EXPECT_EQ(cells(wave), (Six{-1, 0, 0, 0, 0, -2})); // no Geometry: kept
    wave.reset();
    EXPECT_TRUE(wave.isTightBox());
    EXPECT_EQ(cells(wave), (Six{0, 0, 0, 0, 0, 0}));
}

TEST_F(Scene, ClampingFollowsThePaddingAndPinsPeriodicFaces)
{
    readDomain({6, 4, 0, 6, 4, 0}, {0, 3, 0, 0, 5, 0});
    domain.normalizePadding();
    int32_t lowest = 0, highest = 0;
    EXPECT_TRUE(wave.indexRange(1, false, lowest, highest));
    EXPECT_EQ(lowest, -3);
    EXPECT_EQ(highest, 5 + 11 - 1);
    EXPECT_TRUE(wave.indexRange(1, true, lowest, highest));
    EXPECT_EQ(lowest, -5);
    EXPECT_EQ(highest, 3 + 11 - 1);
    EXPECT_TRUE(wave.indexRange(0, true, lowest, highest));
    EXPECT_EQ(lowest, 0); // periodic: pinned
    EXPECT_EQ(highest, 0);
    EXPECT_FALSE(wave.indexRange(3, false, lowest, highest));

    wave.setCellRange(-9, -9, -9, 99, 99, 99);
    EXPECT_EQ(cells(wave), (Six{0, -3, 0, 0, 13, 10}));

    // The domain-change clamp pins an axis without lines to its lowest value.
    wave.setCellRange(0, 2, 3, 0, 4, 5);
    std::vector<double> none;
    wave.setMeshLines(&x, &y, &none);
    wave.onDomainChanged();
    EXPECT_EQ(cells(wave), (Six{0, 2, 0, 0, 4, 0}));
}

// The automatic placement on a cube of 11 lines per axis.
TEST_F(Scene, PlacementPutsTheBoxesHalfWayIntoThePadding)
{
    struct Row {
        const char* what;
        std::array<int, 6> condition, distance;
        bool p, h, tight;
        Six wave, huygens;
        int32_t mask;
    };
    const int32_t n = 11;
    const Row rows[] = {
        {"plane wave and Huygens box", kAllPml, kSix, true, true, false,
         {-2, -2, -2, -2, -2, -2}, {-4, -4, -4, -4, -4, -4}, 63},
        {"plane wave alone", kAllPml, kSix, true, false, false, {-3, -3, -3, -3, -3, -3}, {}, 63},
        {"tight plane wave", kAllPml, kSix, true, false, true, {-1, -1, -1, -1, -1, -1}, {}, 63},
        {"PML on Z0 only: one plane below the mesh", {0, 0, 4, 0, 0, 0}, kSix, true, false, false,
         {0, 0, -3, 0, 0, n + 2}, {}, 63},
        {"PML on Z0 and a mirror on Z1", {0, 0, 4, 0, 0, 1}, kSix, true, false, false,
         {0, 0, -3, 0, 0, 0}, {}, 63},
        {"tight, PML on Z0 only", {0, 0, 4, 0, 0, 0}, kSix, true, false, true, {0, 0, -1, 0, 0, n}, {}, 63},
        {"Huygens box with PML on Z1 only", {0, 0, 0, 0, 0, 4}, kSix, false, true, false, {}, {0, 0, 0, 0, 0, -3},
         32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        readDomain(row.condition, row.distance);
        wave.reset();
        huygens.reset();
        huygens.setFaceMask(63);
        enable(row.p, row.h, false, false);
        wave.setTightBox(row.tight);
        domain.placeBoxes();
        EXPECT_EQ(wave.isEnabled(), row.p);
        EXPECT_EQ(huygens.isEnabled(), row.h);
        EXPECT_EQ(cells(wave), row.wave);
        EXPECT_EQ(cells(huygens), row.huygens);
        EXPECT_EQ(huygens.faceMask(), row.mask);
    }
}

TEST_F(Scene, PlacementDecidesWhichBoxesTakePart)
{
    struct Row {
        const char* what;
        std::array<int, 6> condition, distance;
        bool p, h, q, r; // after the placement; all four are enabled before
    };
    const Row rows[] = {
        {"periodic in x and y", {6, 6, 4, 6, 6, 4}, kSix, false, false, true, true},
        {"not periodic", kAllPml, kSix, true, true, false, false},
        {"periodic in x only", {6, 4, 4, 6, 4, 4}, kSix, true, true, false, false},
        {"no PML face with padding", kAllPml, {0, 0, 0, 0, 0, 0}, false, false, false, false},
        {"no PML face", {0, 0, 0, 5, 5, 5}, kSix, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        readDomain(row.condition, row.distance);
        enable(true, true, true, true);
        domain.placeBoxes();
        EXPECT_EQ(wave.isEnabled(), row.p);
        EXPECT_EQ(huygens.isEnabled(), row.h);
        EXPECT_EQ(pbcWave.isEnabled(), row.q);
        EXPECT_EQ(rt.isEnabled(), row.r);
    }
    // The periodic planes need the periodic plane wave.
    readDomain({6, 6, 4, 6, 6, 4}, kSix);
    enable(false, false, false, true);
    domain.placeBoxes();
    EXPECT_FALSE(rt.isEnabled());

    // Without a domain nothing happens.
    enable(true, true, false, false);
    wave.setCellRange(1, 1, 1, 1, 1, 1);
    const Six before = cells(wave);
    CFDTDGridBox::placeBoxes(nullptr, &huygens, &wave, &rt, &pbcWave);
    EXPECT_TRUE(wave.isEnabled());
    EXPECT_TRUE(huygens.isEnabled());
    EXPECT_EQ(cells(wave), before);
}

TEST_F(Scene, PlacementOfThePeriodicPlaneWaveAndItsPlanes)
{
    readDomain({6, 6, 4, 6, 6, 4}, kSix);
    struct Row {
        double theta;
        bool top;
        Six wave;
    };
    const int32_t n = 11;
    const Row rows[] = {
        {0, true, {0, 0, n, 0, 0, -1}},
        {90, true, {0, 0, n, 0, 0, -1}}, // cosine 0 counts as upper
        {180, false, {0, 0, -1, 0, 0, n}},
        {135, false, {0, 0, -1, 0, 0, n}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.theta);
        pbcWave.directions().assign(1, {row.theta, 0.0});
        pbcWave.setTop(!row.top); // the element's isTop is overridden
        enable(false, false, true, true);
        domain.placeBoxes();
        EXPECT_EQ(pbcWave.isTop(), row.top);
        EXPECT_EQ(cells(pbcWave), row.wave);
        // k = 1: the planes lie one cell further out than the source, half
        // way into the padding (-3) and one more cell (-4).
        bool reflection = false, transmission = false;
        rt.sides(reflection, transmission);
        EXPECT_TRUE(reflection);
        EXPECT_TRUE(transmission);
        EXPECT_EQ(rt.planeOrder(), row.top ? 2 : 1); // reflection on the source's side
        rt.placePlanes();
        const int32_t low = -4, high = -4;
        EXPECT_EQ(cells(rt)[2], low);
        EXPECT_EQ(cells(rt)[5], high);
        EXPECT_EQ(rt.faceMask(), 36);
    }
}

// The planes of a project that leaves their positions to the placement:
// the reflection plane on the source's side and the transmission plane on
// the other, each k cells further into the padding than the source (here
// -4: half of the 6 padding cells, then one more cell), the cell range and
// face mask set by the placement itself. A position the project gives is
// kept. On 11 lines with 6 padding cells the z layers counted from the
// bottom of the padded grid are: transmission 2 (below the mesh, lines 6
// .. 16), source 17, reflection 20 (beyond the source) for a wave from
// above, and mirrored for a wave from below.
TEST_F(Scene, PlacementPutsThePlanesTheProjectLeavesIntoThePadding)
{
    readDomain({6, 6, 4, 6, 6, 4}, kSix);
    struct Row {
        const char* what;
        double theta;
        const char* planes; // the children of the PBCRTBox element
        int32_t low, high;  // cell indices z min and z max after the placement
        int32_t order;
    };
    const Row rows[] = {
        {"no positions, wave from above", 0, "<Reflection enabled=\"1\"/><Transmission enabled=\"1\"/>", -4, -4, 2},
        {"no positions, wave from below", 180, "<Reflection enabled=\"1\"/><Transmission enabled=\"1\"/>", -4, -4,
         1},
        {"no plane elements", 0, "", -4, -4, 2},
        {"both positions given", 0,
         "<Reflection enabled=\"1\" isTop=\"1\" pos=\"2\"/><Transmission enabled=\"1\" pos=\"1\"/>", 1, 2, 2},
        {"the reflection's position given", 0,
         "<Reflection enabled=\"1\" isTop=\"1\" pos=\"2\"/><Transmission enabled=\"1\"/>", -4, 2, 2},
        {"position 0 given: the first line", 0,
         "<Reflection enabled=\"1\" isTop=\"1\" pos=\"-4\"/><Transmission enabled=\"1\" pos=\"0\"/>", 0, -4, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rt.reset();
        readElement(rt, QStringLiteral("<PBCRTBox enabled=\"1\">%1</PBCRTBox>").arg(QLatin1String(row.planes)));
        pbcWave.directions().assign(1, {row.theta, 0.0});
        enable(false, false, true, true);
        rt.fitToDomain(); // as the driver does after reading
        domain.placeBoxes();
        bool reflection = false, transmission = false;
        rt.sides(reflection, transmission);
        EXPECT_TRUE(reflection);
        EXPECT_TRUE(transmission);
        EXPECT_EQ(cells(rt), (Six{0, 0, row.low, 0, 0, row.high}));
        EXPECT_EQ(rt.faceMask(), 4 + 32);
        EXPECT_EQ(rt.planeOrder(), row.order);
        // The planes never share a layer with each other or the source.
        const int32_t source = pbcWave.isTop() ? 16 - cells(pbcWave)[5] : 6 + cells(pbcWave)[2];
        const int32_t bottom = 6 + row.low, top = 16 - row.high;
        EXPECT_LT(bottom, top);
        EXPECT_NE(bottom, source);
        EXPECT_NE(top, source);
        // The reflection plane lies beyond the source on its side when the
        // placement chose it.
        if (std::string(row.planes).find("pos") == std::string::npos) {
            if (pbcWave.isTop()) {
                EXPECT_EQ(source, 17);
                EXPECT_EQ(top, 20);
                EXPECT_EQ(bottom, 2);
            } else {
                EXPECT_EQ(source, 5);
                EXPECT_EQ(bottom, 2);
                EXPECT_EQ(top, 20);
            }
        }
    }
}

TEST_F(Scene, SixtyMillimetreCubeWithEightPaddingCells)
{
    build(61);
    readDomain(kAllPml, {8, 8, 8, 8, 8, 8});
    enable(true, true, false, false);
    domain.placeBoxes();
    EXPECT_EQ(cells(wave), (Six{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(cells(huygens), (Six{-5, -5, -5, -5, -5, -5}));
    EXPECT_EQ(huygens.faceMask(), 63);
    int32_t layers = 0;
    double kappa = 0, alpha = 0;
    readElement(domain, QStringLiteral("<Domain pmlAuto=\"1\" autoaddspace=\"0\">"
                                       "<X0 distance=\"8\" condition=\"4\"/><X1 distance=\"8\" condition=\"4\"/>"
                                       "<Y0 distance=\"8\" condition=\"4\"/><Y1 distance=\"8\" condition=\"4\"/>"
                                       "<Z0 distance=\"8\" condition=\"4\"/><Z1 distance=\"8\" condition=\"4\"/>"
                                       "</Domain>"));
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(kappa, 1.0); // the plane wave takes part
    wave.setEnabled(false);
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(kappa, 15.0);
    pbcWave.setEnabled(true);
    domain.pmlParameters(layers, kappa, alpha);
    EXPECT_EQ(kappa, 1.0);
}

TEST(PeriodicPlaneWave, AngleFactorAndGivenFactor)
{
    const std::pair<double, double> rows[] = {{0, 0.5}, {45, 0.25}, {90, 0.5 / 3}, {135, 0.25}, {-180, 0.5}};
    CFDTDPBCPlaneWave wave;
    for (const auto& [theta, factor] : rows) {
        wave.directions().assign(1, {theta, 30.0});
        EXPECT_DOUBLE_EQ(wave.angleFactor(), factor) << theta;
    }
    bool enabled = true;
    EXPECT_EQ(wave.pbcFactor(enabled), 0.5);
    EXPECT_FALSE(enabled);
    readElement(wave, QStringLiteral("<PBCPlaneWave isTop=\"1\"><PBCFactor enabled=\"1\" value=\"0.3\"/></PBCPlaneWave>"));
    EXPECT_TRUE(wave.isTop());
    EXPECT_EQ(wave.pbcFactor(enabled), 0.3);
    EXPECT_TRUE(enabled);
    readElement(wave, QStringLiteral("<PBCPlaneWave/>"));
    EXPECT_FALSE(wave.isTop());
    EXPECT_EQ(wave.pbcFactor(enabled), 0.3); // no PBCFactor child: kept
    wave.reset();
    EXPECT_EQ(wave.pbcFactor(enabled), 0.5);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(wave.isTightBox());
    EXPECT_EQ(wave.name(), QStringLiteral("PBCPlaneWave"));
}

TEST_F(Scene, PeriodicPlaneWaveSitsOnOneLayer)
{
    // Periodic in x and y, 6 cells below and 4 above.
    readDomain({6, 6, 4, 6, 6, 4}, {0, 0, 6, 0, 0, 4});
    pbcWave.setTop(false);
    pbcWave.placeAt(2);
    EXPECT_EQ(cells(pbcWave), (Six{0, 0, 2, 0, 0, 8}));
    pbcWave.placeAt(500); // beyond the range: the last allowed layer
    EXPECT_EQ(cells(pbcWave), (Six{0, 0, 14, 0, 0, -4}));
    pbcWave.setTop(true);
    pbcWave.placeAt(-500);
    EXPECT_EQ(cells(pbcWave), (Six{0, 0, 14, 0, 0, -4}));
    pbcWave.placeAt(1);
    EXPECT_EQ(cells(pbcWave), (Six{0, 0, 9, 0, 0, 1}));
    pbcWave.fitToDomain();
    EXPECT_EQ(pbcWave.minCorner().z, 9.0);
    EXPECT_EQ(pbcWave.maxCorner().z, 9.0);
    int code = -1;
    EXPECT_TRUE(pbcWave.validate(code));
    EXPECT_EQ(code, 0);

    // Not periodic: the indices stay, only the corners are refitted.
    readDomain(kAllPml, kSix);
    pbcWave.setCellRange(1, 2, 3, 1, 2, 3);
    pbcWave.fitToDomain();
    EXPECT_EQ(cells(pbcWave), (Six{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(pbcWave.minCorner().x, 1.0);
    EXPECT_EQ(pbcWave.maxCorner().z, 7.0);
    rt.setCellRange(1, 2, 3, 4, 5, 6);
    rt.fitToDomain();
    EXPECT_EQ(cells(rt), (Six{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rt.maxCorner().z, 4.0);
    EXPECT_FALSE(pbcWave.validate(code));
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(rt.validate(code));
    EXPECT_EQ(code, 4);
}

TEST_F(Scene, ReflectionAndTransmissionPlanes)
{
    readDomain({6, 6, 4, 6, 6, 4}, kSix);
    readElement(rt, QStringLiteral("<PBCRTBox enabled=\"1\"><FloquentMode x=\"2\" y=\"3\"/>"
                                   "<Reflection enabled=\"1\" isTop=\"1\" pos=\"3\"/>"
                                   "<Transmission enabled=\"1\" isTop=\"0\" pos=\"3\"/></PBCRTBox>"));
    EXPECT_FALSE(rt.isScattering()); // a fresh box has true
    int32_t fx = 0, fy = 0;
    rt.floquetModes(fx, fy);
    EXPECT_EQ(fx, 2);
    EXPECT_EQ(fy, 3);
    rt.fitToDomain();
    EXPECT_EQ(rt.faceMask(), 32 + 4);
    EXPECT_EQ(cells(rt), (Six{0, 0, 3, 0, 0, 3}));
    EXPECT_EQ(rt.minCorner().z, 3.0);  // transmission, counted from the bottom
    EXPECT_EQ(rt.maxCorner().z, 7.0);  // reflection, 3 back from the top
    EXPECT_EQ(rt.planeOrder(), 2);

    rt.setSides(true, false);
    rt.placePlanes();
    EXPECT_EQ(rt.faceMask(), 32);
    // The planes swapped: reflection at the bottom.
    rt.setReflection(false, 2);
    rt.setTransmission(true, 1);
    rt.setSides(true, true);
    EXPECT_EQ(rt.placePlanes(), 9);
    EXPECT_EQ(rt.faceMask(), 4 + 32);
    EXPECT_EQ(cells(rt), (Six{0, 0, 2, 0, 0, 1}));
    EXPECT_EQ(rt.planeOrder(), 1);
    rt.setSides(false, false);
    rt.placePlanes();
    EXPECT_EQ(rt.faceMask(), 0);

    rt.reset();
    EXPECT_TRUE(rt.isScattering());
    bool r = true, t = true;
    rt.sides(r, t);
    EXPECT_FALSE(r);
    EXPECT_FALSE(t);
}

TEST_F(Scene, ValidationCodes)
{
    int code = -1;
    CFDTDPlaneWave lone;
    EXPECT_FALSE(lone.validate(code));
    EXPECT_EQ(code, 2);
    CFDTDHuygensBox loneBox;
    EXPECT_FALSE(loneBox.validate(code));
    EXPECT_EQ(code, 2);
    CFDTDPBCRTBox loneRt;
    EXPECT_FALSE(loneRt.validate(code));
    EXPECT_EQ(code, 2);

    readDomain({0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(wave.validate(code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(huygens.validate(code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(rt.validate(code));
    EXPECT_EQ(code, 3);
    readDomain({6, 6, 4, 6, 6, 4}, kSix);
    EXPECT_FALSE(wave.validate(code));
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(huygens.validate(code));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(rt.validate(code));
    EXPECT_EQ(code, 0);
    readDomain(kAllPml, kSix);
    EXPECT_TRUE(wave.validate(code));
    EXPECT_TRUE(huygens.validate(code));
    std::vector<double> none;
    wave.setMeshLines(&x, &none, &z);
    EXPECT_FALSE(wave.validate(code));
    EXPECT_EQ(code, 1);
}
