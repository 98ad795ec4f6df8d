// The waveguide-port source: its two amplitudes, the port part read from the
// same element, the shared "positive" flag, its copy and its place in the
// model reader.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <memory>
#include <string>

#include "frame/CFDTDSingle.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDPort.h"
#include "settings/run/CFDTDFrequency.h"
#include "support/xml_test_support.h"

using XmlTest::canonical;

namespace {

// The QDomDocument is local and ends with this call, so the tests examine a port whose values must
// outlive the document they were read from.
std::unique_ptr<CFDTDExcitationPort> readPort(const QString& text)
{
    QDomDocument d;
    auto port = std::make_unique<CFDTDExcitationPort>();
    port->readXml(XmlTest::parse(d, text));
    return port;
}

// Gives an object's element as canonical text, so two objects can be compared over every setting
// they write with one string comparison. Name, id and model stay out of that comparison: the clone
// test expects equal text from ports that differ in all three.
std::string written(const CFDTDObject& object)
{
    QDomDocument d;
    return canonical(object.writeXml(d));
}

// The class has two bases, and each keeps its own positive flag. The cast picks which half
// answers, which an unqualified call on the port could not do.
bool commonPositive(const CFDTDExcitationPort& p) { return static_cast<const CFDTDECommon&>(p).isPositive(); }
bool portPositive(const CFDTDExcitationPort& p) { return static_cast<const CFDTDPort&>(p).isPositive(); }

// Every setting of both halves, a tabulated TE mode and two selected modes.
const QString kFull = QStringLiteral(
    "<PortExcitation group=\"3\" hard=\"1\" positive=\"1\" amp=\"0.75\" diffAmp=\"-0.25\" analytic=\"0\" "
    "enabledMode=\"2\" terminator=\"1\" shape=\"1\" direction=\"1\" vc=\"0\">"
    "<TimeDelay value=\"1.5\" unit=\"1\"/><DiffTimeDelay value=\"2\" unit=\"0\"/>"
    "<OutShift mode=\"1\" cells=\"6\" len=\"0.002\" ulen=\"7\"/>"
    "<Frequency><Min value=\"8\" unit=\"3\"/><Max value=\"12\" unit=\"3\"/></Frequency>"
    "<Boundary bc1N=\"1\" bc1P=\"2\" bc2N=\"3\" bc2P=\"4\"/>"
    "<ModeDistribution crossIdx=\"5\" starth_pos=\"1\" startv_pos=\"2\" hlength=\"2\" vlength=\"1\">"
    "<TEE1 num=\"1\" rows=\"2\" cols=\"1\"><Mode frequency=\"6.5e9\"><Field value=\"0.5\"/><Field value=\"-2\"/>"
    "</Mode></TEE1></ModeDistribution>"
    "<SelectModes><ModeIdx type=\"1\" idx=\"2\"/><ModeIdx type=\"0\" idx=\"0\"/></SelectModes></PortExcitation>");

} // namespace

TEST(PortExcitation, ConstructedAndReadAmplitudes)
{
    // A constructed port starts at amplitude 1 and difference amplitude 0. Reading replaces both,
    // so an element without amp leaves 0 rather than the starting 1.
    CFDTDExcitationPort fresh;
    EXPECT_EQ(fresh.name(), QStringLiteral("Port"));
    EXPECT_EQ(fresh.amplitude(), 1.0);
    EXPECT_EQ(fresh.diffAmplitude(), 0.0);

    struct Row {
        const char* element;
        double amp;
        double diffAmp;
    } rows[] = {
        {"<PortExcitation/>", 0.0, 0.0}, // a missing attribute reads 0, not the constructed 1
        {"<PortExcitation amp=\"2.5\"/>", 2.5, 0.0},
        {"<PortExcitation diffAmp=\"1e-5\"/>", 0.0, 1e-5},
        {"<PortExcitation amp=\"-1\" diffAmp=\"0.5\"/>", -1.0, 0.5},
        {"<PortExcitation amp=\"x\"/>", 0.0, 0.0},
    };
    for (const Row& row : rows) {
        auto p = readPort(QLatin1String(row.element));
        // Exact comparison is intended, since the text should convert to the same double as the
        // literal in the row. The amp "x" row shows that text which is not a number reads as 0.
        EXPECT_EQ(p->amplitude(), row.amp) << row.element;
        EXPECT_EQ(p->diffAmplitude(), row.diffAmp) << row.element;
    }
}

// Reading through the port part's own entry runs the whole reader: the
// amplitudes and the common settings too.
TEST(PortExcitation, ThePortPartsReaderIsTheWholeReader)
{
    CFDTDExcitationPort p;
    // The call goes through a CFDTDPort reference to prove that readXml dispatches to the derived
    // reader. If only the port part were read, the amplitude would still be the constructed 1
    // instead of 0.75.
    CFDTDPort& port = p;
    QDomDocument d;
    port.readXml(XmlTest::parse(d, kFull));
    EXPECT_EQ(p.amplitude(), 0.75);
    EXPECT_EQ(p.diffAmplitude(), -0.25);
    EXPECT_EQ(p.group(), 3);
    EXPECT_TRUE(p.isHard());
    EXPECT_EQ(p.enabledMode(), 2);
    EXPECT_EQ(p.direction(), 1);
    EXPECT_EQ(p.selectedModes().size(), 2u);
    int32_t bc[4];
    // The four boundary values in the element are 1, 2, 3 and 4, all different, so finding 4 in
    // the last output also shows that it was not filled from another side.
    p.boundaries(bc[0], bc[1], bc[2], bc[3]);
    EXPECT_EQ(bc[3], 4);
}

TEST(PortExcitation, PositiveIsReadByBothHalvesAndWrittenByThePort)
{
    struct Row {
        const char* element;
        bool positive;
    } rows[] = {
        {"<PortExcitation positive=\"1\"/>", true},
        {"<PortExcitation positive=\"0\"/>", false},
        {"<PortExcitation/>", false}, // both halves read an absent flag as false
        {"<PortExcitation positive=\"7\"/>", true},
    };
    // Each flag is checked through both bases and through the port itself. The value 7 shows that
    // a nonzero number other than 1 counts as true.
    for (const Row& row : rows) {
        auto p = readPort(QLatin1String(row.element));
        EXPECT_EQ(commonPositive(*p), row.positive) << row.element;
        EXPECT_EQ(portPositive(*p), row.positive) << row.element;
        EXPECT_EQ(p->isPositive(), row.positive) << row.element;
    }

    // Halves that differ: the element keeps the port's flag.
    auto p = readPort(QStringLiteral("<PortExcitation positive=\"1\"/>"));
    // This setter reaches the port's flag only, so the halves now disagree: common true, port
    // false.
    p->setPositive(false);
    // Without this disagreement, the "0" expected below would not tell which half supplied the
    // attribute.
    ASSERT_TRUE(commonPositive(*p));
    QDomDocument d;
    const QDomElement element = p->writeXml(d);
    EXPECT_EQ(element.tagName(), QStringLiteral("PortExcitation"));
    EXPECT_EQ(element.attribute(QStringLiteral("positive")), QStringLiteral("0"));
    CFDTDExcitationPort again;
    // One attribute feeds both halves, so the disagreement does not survive a round trip: both
    // come back false.
    again.readXml(element);
    EXPECT_FALSE(commonPositive(again));
    EXPECT_FALSE(portPositive(again));
}

TEST(PortExcitation, WriteThenReadKeepsBothHalves)
{
    auto p = readPort(kFull);
    const std::string once = written(*p);
    QDomDocument d;
    const QDomElement element = XmlTest::parse(d, QString::fromStdString(once));
    EXPECT_EQ(element.attribute(QStringLiteral("amp")), QStringLiteral("0.75"));
    EXPECT_EQ(element.attribute(QStringLiteral("diffAmp")), QStringLiteral("-0.25"));
    CFDTDExcitationPort again;
    again.readXml(element);
    // Matching text shows that a second write adds no change, but a setting dropped by the first
    // write would be missing from both strings. The direct value checks cover that case for
    // selected settings.
    EXPECT_EQ(written(again), once);
    EXPECT_EQ(again.amplitude(), 0.75);
    EXPECT_EQ(again.group(), 3);
    // The table has one mode with two rows and one column, so the arguments 0, 1, 0 reach the
    // second Field, -2.
    EXPECT_EQ(again.table(QStringLiteral("TEE1"))->at(0, 1, 0), -2);
    // The maximum is stored as 12 in unit 3 and asked for in unit 0, which gives 12e9. The
    // comparison allows for rounding in the scaling.
    EXPECT_DOUBLE_EQ(again.frequency().maximumIn(0), 12e9);
}

TEST(PortExcitation, CloneCarriesTheModeSelectionAndTheExcitationSettings)
{
    auto p = readPort(kFull);
    // Name, id and model get values a new port would not have, so the checks below can show that
    // the clone starts with its own defaults instead of taking them over.
    p->setName(QStringLiteral("feed"));
    p->setId(9);
    CFDTDSingle carrier(QStringLiteral("guide"));
    p->setModel(&carrier);

    std::unique_ptr<CFDTDObject> clone = p->clone();
    auto* copy = dynamic_cast<CFDTDExcitationPort*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("Port"));
    EXPECT_EQ(copy->id(), -1);
    EXPECT_EQ(copy->model(), nullptr);
    // Both halves, every setting the element holds.
    EXPECT_EQ(written(*copy), written(*p));

    // The excitation half.
    EXPECT_EQ(copy->amplitude(), 0.75);
    EXPECT_EQ(copy->diffAmplitude(), -0.25);
    EXPECT_EQ(copy->group(), 3);
    EXPECT_TRUE(copy->isHard());
    EXPECT_TRUE(commonPositive(*copy));
    EXPECT_EQ(copy->timeDelay().storedValue(), 1.5);
    EXPECT_EQ(copy->timeDelay().unit(), 1);
    EXPECT_EQ(copy->diffTimeDelay().storedValue(), 2.0);
    int32_t mode = 0, cells = 0;
    // The outputs start at values other than the expected ones, so outShift must really fill them.
    // The length is checked as the stored number 0.002, without unit scaling.
    ExpressionValue length(7, g_lengthUnitScale);
    copy->outShift(mode, cells, length);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(length.storedValue(), 0.002);

    // The port half: selection in order, cross-section settings, band, table.
    const std::vector<SelectedMode> modes = copy->selectedModes();
    // The size is asserted first because the lines below index the vector. The two entries differ,
    // so a reversed order would fail.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].kind, 1);
    EXPECT_EQ(modes[0].index, 2);
    EXPECT_EQ(modes[1].kind, 0);
    EXPECT_EQ(modes[1].index, 0);
    EXPECT_TRUE(portPositive(*copy));
    EXPECT_TRUE(copy->hasTerminator());
    EXPECT_FALSE(copy->isVc());
    EXPECT_EQ(copy->enabledMode(), 2);
    EXPECT_EQ(copy->direction(), 1);
    int32_t idx[5];
    copy->crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    EXPECT_EQ(idx[0], 5);
    EXPECT_EQ(idx[4], 1);
    EXPECT_DOUBLE_EQ(copy->frequency().minimumIn(0), 8e9);
    EXPECT_EQ(copy->table(QStringLiteral("TEE1"))->at(0, 0, 0), 0.5);

    // The copy is independent of its source.
    p->setAmplitude(3);
    p->setEnabledMode(1);
    p->frequency().setMaximum(40, 3);
    EXPECT_EQ(copy->amplitude(), 0.75);
    EXPECT_EQ(copy->enabledMode(), 2);
    EXPECT_DOUBLE_EQ(copy->frequency().maximumIn(0), 12e9);
}

TEST(PortExcitation, TheModelReaderKeepsItAndGivesItsPortPartTheModel)
{
    CFDTDSingle model(QStringLiteral("guide"));
    QDomDocument d;
    testing::internal::CaptureStdout();
    model.readXml(XmlTest::parse(
        d, QStringLiteral("<Single name=\"guide\" id=\"0\"><PortExcitation amp=\"2\" positive=\"1\">"
                          "<SelectModes><ModeIdx type=\"1\"/></SelectModes></PortExcitation></Single>")));
    // Reading a known element must print nothing, so any message from the reader fails the test.
    // This call also ends the capture started before the read.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    auto* port = dynamic_cast<CFDTDExcitationPort*>(model.accessory());
    ASSERT_NE(port, nullptr);
    // Addresses are compared, so the port must point back to this very model and not to an equal
    // one.
    EXPECT_EQ(port->model(), &model);
    EXPECT_EQ(port->amplitude(), 2.0);
    EXPECT_TRUE(commonPositive(*port));
    // The ModeIdx here has no idx attribute, yet it still counts as a selected mode.
    ASSERT_EQ(port->selectedModes().size(), 1u);
    EXPECT_EQ(port->selectedModes()[0].kind, 1);
}
