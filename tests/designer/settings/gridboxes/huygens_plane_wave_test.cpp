/*
 * Checks how a Huygens box and a plane wave read their XML, which values they fall back on, and
 * what they derive from mesh lines and frequencies. The tests pass literal XML through readElement
 * into an object and then query it. Several reuse one object for successive reads, so what an
 * earlier read left behind is part of what the next one is checked against. The geometric tests
 * need mesh lines and a cell range set before the derived values are asked for. The Huygens tests
 * also share global settings, which their fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <array>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/run/FieldFreqSettings.h"

namespace {

// Reads the root element of the text into the object. The function returns void because
// ASSERT_TRUE requires it. On malformed XML the assertion leaves only this helper: the object is
// not read, the failure is recorded, and the calling test goes on.
void readElement(CFDTDObject& object, const QString& text)
{
    QDomDocument document;
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString();
    object.readXml(document.documentElement());
}

std::vector<double> spacedLines(int count, double width)
{
    std::vector<double> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(i * width);
    return lines;
}

// Gathers the three counts that spaceDownSampling returns through reference arguments, so that one
// EXPECT_EQ compares all axes.
std::array<int32_t, 3> rates(const CFDTDHuygensBox& box)
{
    std::array<int32_t, 3> r{};
    box.spaceDownSampling(r[0], r[1], r[2]);
    return r;
}

// Fixes the project length unit for each test and undoes changes to globals afterwards. TearDown
// also runs when an ASSERT ends the test early, so changed field frequencies or pending number
// errors do not reach the next test.
struct Huygens : ::testing::Test {
    void SetUp() override
    {
        savedUnit = g_projectLengthUnit;
        g_projectLengthUnit = 3;
    }
    void TearDown() override
    {
        g_projectLengthUnit = savedUnit;
        fieldFreqSettings.reset();
        SceneNumbers::takeErrors();
    }
    int32_t savedUnit = 3;
};

// The frequency, in hertz, of a wavelength of 100 mm.
const double kHundredMillimetres = 299792458.0147872 / 0.1;

} // namespace

// One box goes through three reads and a reset. A value missing from the XML can therefore turn
// off, become 0 or stay as it was, and the expectations record which of these applies to each
// item.
TEST_F(Huygens, DefaultsAndTheReadersAbsentValues)
{
    CFDTDHuygensBox box;
    EXPECT_EQ(box.name(), QStringLiteral("HuygensBox"));
    EXPECT_TRUE(box.isCrossPolarization());
    EXPECT_TRUE(box.isOutputEachExcitation());
    EXPECT_TRUE(box.isAutoSpaceDownSampling());
    EXPECT_TRUE(box.isPhiPlane());
    EXPECT_EQ(box.phiPlaneValues(), (std::vector<double>{0, 90, 180, 270}));
    EXPECT_EQ(box.thetaPlaneValues(), (std::vector<double>{90}));
    EXPECT_EQ(rates(box), (std::array<int32_t, 3>{10, 10, 10}));
    EXPECT_EQ(box.frequencyUnit(), 3);
    // 63 is binary 111111, so the six lowest bits are all set by default.
    EXPECT_EQ(box.faceMask(), 63);

    // No attributes and no SpaceDownSampling child: the two attribute flags
    // turn off, the counts and the automatic sampling stay.
    readElement(box, QStringLiteral("<HuygensBox enabled=\"1\"><FarFieldPattern/><TwoD><PhiPlane/></TwoD>"
                                    "<RefPoint x=\"2\"/><FrequencyList><Frequency value=\"1.5\"/></FrequencyList>"
                                    "</HuygensBox>"));
    EXPECT_TRUE(box.isEnabled());
    EXPECT_FALSE(box.isCrossPolarization());
    EXPECT_FALSE(box.isOutputEachExcitation());
    EXPECT_FALSE(box.isMcOnly());
    EXPECT_EQ(rates(box), (std::array<int32_t, 3>{10, 10, 10}));
    EXPECT_TRUE(box.isAutoSpaceDownSampling());
    EXPECT_FALSE(box.isFarFieldPattern()); // present without "enabled"
    EXPECT_TRUE(box.isBistaticRcs());      // absent: the default stays
    EXPECT_FALSE(box.isPhiPlane());
    EXPECT_TRUE(box.phiPlaneValues().empty());
    EXPECT_TRUE(box.isThetaPlane());
    EXPECT_EQ(box.refPoint().x, 2.0);
    EXPECT_EQ(box.refPoint().ux, 0); // missing unit: nm
    EXPECT_EQ(box.frequencyUnit(), 0);
    EXPECT_EQ(box.frequencies(), (std::vector<double>{1.5}));

    // A SpaceDownSampling child without counts: 0, used as 1; autossr
    // missing turns the automatic counts on, "0" off.
    readElement(box, QStringLiteral("<HuygensBox mconly=\"1\" crosspolarization=\"1\" outputeachexcitation=\"1\">"
                                    "<SpaceDownSampling enabled=\"1\" ssry=\"4\"/>"
                                    "<ApertureField value=\"5\" outEnabled=\"1\"/>"
                                    "<TimeDomain enabled=\"1\"><Angles><Angle phi=\"10\" theta=\"20\"/>"
                                    "<Angle phi=\"30\" theta=\"40\"/></Angles></TimeDomain>"
                                    "<ThreeD enabled=\"1\"><Phi from=\"5\" to=\"15\" step=\"2\"/></ThreeD>"
                                    "</HuygensBox>"));
    EXPECT_TRUE(box.isMcOnly());
    EXPECT_TRUE(box.isCrossPolarization());
    EXPECT_TRUE(box.isOutputEachExcitation());
    EXPECT_TRUE(box.isSpaceDownSampling());
    EXPECT_TRUE(box.isAutoSpaceDownSampling());
    // Only ssry is given. The missing ssrx and ssrz read as 0, which is handed out as 1, so the
    // result is 1, 4, 1 and not the former 10s.
    EXPECT_EQ(rates(box), (std::array<int32_t, 3>{1, 4, 1}));
    // The value attribute of ApertureField sets the mask: 5 is binary 101, so bits 0 and 2 remain
    // of the default six.
    EXPECT_EQ(box.faceMask(), 5);
    EXPECT_EQ(box.apertureFieldValue(), 5);
    EXPECT_TRUE(box.isApertureField());
    EXPECT_TRUE(box.isTimeDomain());
    ASSERT_EQ(box.timeDomainAngles().size(), 2u);
    // Angle lists phi first and theta second. BoxDirection, used by the plane wave below, has the
    // opposite order.
    EXPECT_EQ(box.timeDomainAngles()[1], (CFDTDHuygensBox::Angle{30, 40}));
    double from = 0, to = 0, step = 0;
    box.threeDPhiRange(from, to, step);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 15);
    EXPECT_EQ(step, 2);
    box.threeDThetaRange(from, to, step);
    EXPECT_EQ(to, 180); // no Theta child: kept
    // A negative count is handed out as 1, just as 0 is. The missing enabled attribute turns the
    // sampling off, although the previous read had turned it on.
    readElement(box, QStringLiteral("<HuygensBox><SpaceDownSampling autossr=\"0\" ssrx=\"-3\"/></HuygensBox>"));
    EXPECT_FALSE(box.isAutoSpaceDownSampling());
    EXPECT_FALSE(box.isSpaceDownSampling());
    EXPECT_EQ(rates(box), (std::array<int32_t, 3>{1, 1, 1}));

    box.reset();
    EXPECT_EQ(box.faceMask(), 63);
    EXPECT_TRUE(box.isCrossPolarization());
    EXPECT_TRUE(box.timeDomainAngles().empty());
}

TEST_F(Huygens, AutomaticSpaceDownSamplingPerAxis)
{
    struct Row {
        const char* what;
        int lines;
        double width;  // mm
        int32_t low, high;  // box indices of the axis
        int32_t expected;
    };
    const Row rows[] = {
        {"one wavelength, 1 mm cells", 101, 1.0, 0, 0, 20},
        {"half a wavelength, 1 mm cells: int(20 x 100 / 50)", 51, 1.0, 0, 0, 40},
        {"49 mm, 1 mm cells: int(20 x 100 / 49)", 50, 1.0, 0, 0, 40},
        {"a quarter wavelength in the padding: int(20 x 100 / 25)", 16, 1.0, -5, -5, 80},
        {"coarse cells of 30 mm: ceil(100 / 30)", 11, 30.0, 0, 0, 4},
        {"half a wavelength of 10 mm cells: ceil(100 / 10)", 6, 10.0, 0, 0, 10},
        {"no length along the axis", 11, 1.0, 5, 5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<double> lines = spacedLines(row.lines, row.width);
        CFDTDHuygensBox box;
        box.setMeshLines(&lines, &lines, &lines);
        box.setCellRange(row.low, 0, 0, row.high, 0, 0);
        // The higher frequency decides, though it is not the last: 1 Hz would give a far longer
        // wavelength. The 17 digits carry the double through the text unchanged, because a
        // slightly longer wavelength could turn ceil(100 / 10) into 11.
        readElement(box, QStringLiteral("<HuygensBox><FrequencyList unit=\"0\"><Frequency value=\"%1\"/>"
                                        "<Frequency value=\"1\"/></FrequencyList></HuygensBox>")
                             .arg(kHundredMillimetres, 0, 'g', 17));
        // Set again so that the calculation uses the indices of the row, whatever the read did to
        // the range.
        box.setCellRange(row.low, 0, 0, row.high, 0, 0);
        int32_t x = 0, y = 0, z = 0;
        // sampledRates returns the counts through its arguments, while autoSpaceDownSampling makes
        // them the box's own. Both must agree.
        box.sampledRates(x, y, z);
        EXPECT_EQ(x, row.expected);
        box.autoSpaceDownSampling();
        EXPECT_EQ(rates(box)[0], row.expected);
    }

    // No frequency, or only 0 Hz: the counts stay as read.
    const std::vector<double> lines = spacedLines(11, 1.0);
    // Neither list gives a usable wavelength, so the counts read from the XML must survive the
    // automatic call, with the 0 for y still handed out as 1.
    for (const char* list : {"", "<Frequency value=\"0\"/>"}) {
        CFDTDHuygensBox box;
        box.setMeshLines(&lines, &lines, &lines);
        readElement(box, QStringLiteral("<HuygensBox><SpaceDownSampling enabled=\"1\" ssrx=\"3\" ssry=\"0\" ssrz=\"7\"/>"
                                        "<FrequencyList unit=\"3\">%1</FrequencyList></HuygensBox>")
                             .arg(QLatin1String(list)));
        box.autoSpaceDownSampling();
        EXPECT_EQ(rates(box), (std::array<int32_t, 3>{3, 1, 7})) << list;
    }
}

TEST_F(Huygens, FieldFrequenciesAndTheModelCentre)
{
    CFDTDHuygensBox box;
    fieldFreqSettings.reset(); // no FieldFreqs: the single frequency 0 GHz
    box.takeFieldFrequencies();
    EXPECT_EQ(box.frequencies(), (std::vector<double>{0.0}));
    EXPECT_EQ(box.frequencyUnit(), 3);
    fieldFreqSettings.unit = 2;
    fieldFreqSettings.from = 100;
    fieldFreqSettings.to = 300;
    fieldFreqSettings.step = 100;
    // With the list empty, the range supplies the frequencies, both ends included: 100, 200, 300.
    // The box takes over the unit with them.
    fieldFreqSettings.list.clear();
    box.takeFieldFrequencies();
    EXPECT_EQ(box.frequencies(), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(box.frequencyUnit(), 2);

    // Without a domain (or a model list) the centre is the origin.
    const ExpressionPoint lone = box.domainCenter(7, 3, 4);
    EXPECT_EQ(lone.x, 0.0);
    EXPECT_EQ(lone.ux, 7);
    EXPECT_EQ(lone.uz, 4);
    CFDTDDomain domain;
    box.setDomain(&domain);
    EXPECT_EQ(box.domainCenter(3, 3, 3).y, 0.0);
}

TEST(PlaneWave, ReaderAndDefaults)
{
    CFDTDPlaneWave wave;
    EXPECT_EQ(wave.name(), QStringLiteral("PlaneWave"));
    // Starting at -1 shows whether eValue really writes both results, since neither default is -1.
    double ePhi = -1, eTheta = -1;
    wave.eValue(ePhi, eTheta);
    EXPECT_EQ(ePhi, 0.0);
    EXPECT_EQ(eTheta, 1.0);
    EXPECT_EQ(wave.timeDelay().unit(), 1);

    readElement(wave, QStringLiteral("<PlaneWave scatteringFields=\"1\"><Angle theta=\"10\" phi=\"20\"/>"
                                     "<Angle theta=\"30\" phi=\"40\"/><TimeDelay unit=\"0\" value=\"500\"/>"
                                     "<GaussianBeam enabled=\"1\"><RefPoint x=\"1\" ux=\"3\" y=\"2\" uy=\"4\" z=\"3\" uz=\"7\"/>"
                                     "<Radius value=\"5\" unit=\"3\"/></GaussianBeam></PlaneWave>"));
    // Angle elements directly below the root replace one another, so only the last is kept. Inside
    // an Angles element, as in the next read, each adds a direction, and a missing theta or phi
    // becomes 0.
    ASSERT_EQ(wave.directions().size(), 1u);
    EXPECT_EQ(wave.directions()[0], (BoxDirection{30, 40}));
    wave.eValue(ePhi, eTheta); // no EValue: kept
    EXPECT_EQ(eTheta, 1.0);
    EXPECT_TRUE(wave.isScatteringFields());
    EXPECT_EQ(wave.timeDelay().storedValue(), 500.0);
    EXPECT_EQ(wave.timeDelay().unit(), 0);
    EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(500.0, g_timeUnitScale, 0, 4), 5e-10);
    EXPECT_TRUE(wave.isGaussianBeam());
    EXPECT_EQ(wave.beamRefPoint().uy, 4);
    EXPECT_EQ(wave.beamRefPoint().z, 3.0);
    EXPECT_EQ(wave.beamRadius().storedValue(), 5.0);

    readElement(wave, QStringLiteral("<PlaneWave><Angles><Angle theta=\"1\" phi=\"2\"/><Angle theta=\"3\"/>"
                                     "<Angle phi=\"6\"/></Angles><EValue phi=\"0.5\"/></PlaneWave>"));
    EXPECT_EQ(wave.directions(), (std::vector<BoxDirection>{{1, 2}, {3, 0}, {0, 6}}));
    wave.eValue(ePhi, eTheta);
    EXPECT_EQ(ePhi, 0.5);
    // An EValue element that is present replaces both components, so the missing theta becomes 0.
    // Without the element, the earlier pair stays.
    EXPECT_EQ(eTheta, 0.0); // only phi given
    EXPECT_FALSE(wave.isScatteringFields());

    // A reset is only partial: the three directions shrink to one, but the delay from the first
    // read remains.
    wave.reset();
    EXPECT_TRUE(wave.isTightBox());
    EXPECT_FALSE(wave.isGaussianBeam());
    EXPECT_EQ(wave.timeDelay().storedValue(), 500.0); // the delay keeps its value
    EXPECT_EQ(wave.directions().size(), 1u);
}

// An axis is flat when its low and high indices together use up its cells. Eleven lines make 10
// cells, so 2 and 8 leave none, while 2 and 5 leave three. If several axes are flat, the highest
// is returned, and -1 means none.
TEST(PlaneWave, FlatAxisOfABox)
{
    const std::vector<double> lines = spacedLines(11, 1.0);
    const std::vector<double> one{0.0};
    CFDTDPlaneWave wave;
    struct Row {
        std::array<int32_t, 6> index;
        int flat;
    };
    const Row rows[] = {
        {{2, 3, 4, 8, 7, 6}, 2},  // one layer along all three: the last
        {{2, 3, 4, 8, 0, 0}, 0},
        {{0, 5, 0, 0, 5, 0}, 1},
        {{2, 2, 2, 5, 5, 5}, -1}, // three cells thick
        {{0, 0, 0, 0, 0, 0}, -1},
    };
    wave.setMeshLines(&lines, &lines, &lines);
    for (const Row& row : rows) {
        const auto& i = row.index;
        EXPECT_EQ(wave.flatAxis(i[0], i[1], i[2], i[3], i[4], i[5]), row.flat);
        // flatAxis judged the indices passed to it; isPlanar judges the stored range, so the range
        // has to be set first.
        wave.setCellRange(i[0], i[1], i[2], i[3], i[4], i[5]);
        EXPECT_EQ(wave.isPlanar(), row.flat != -1);
    }
    // The same indices gave axis 2 above. A single line on the y axis has no cell, and that alone
    // makes the answer -1 for the whole box.
    wave.setMeshLines(&lines, &one, &lines);
    EXPECT_EQ(wave.flatAxis(2, 3, 4, 8, 7, 6), -1); // fewer than two lines
}
