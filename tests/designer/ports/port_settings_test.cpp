// The port's settings as the project gives them: attributes, band, side
// codes, tabulated mode tables, the mode selection, and the port output
// that carries the port part.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <cmath>
#include <memory>

#include "frame/ProjectRefusal.h"
#include "frame/CFDTDModel.h"
#include "frame/CFDTDSingle.h"
#include "frame/SceneNumbers.h"
#include "port_fixture.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDPort.h"
#include "settings/run/CFDTDFrequency.h"
#include "support/xml_test_support.h"

using PortTest::read;

// The constructor and the reader have different defaults. A new port starts with a terminator,
// positive and with direction -1; reading an element that lacks these attributes overwrites them
// with false, false and 0 instead of leaving them alone.
TEST(PortSettings, AnElementWithoutAttributesReadsTheReadingDefaults)
{
    CFDTDPort port;
    // Constructed values that an empty element replaces.
    EXPECT_TRUE(port.hasTerminator());
    EXPECT_TRUE(port.isPositive());
    EXPECT_EQ(port.direction(), -1);
    read(port, QStringLiteral("<PortOutput/>"));
    EXPECT_FALSE(port.isAnalytic());
    EXPECT_EQ(port.enabledMode(), 7);
    EXPECT_FALSE(port.hasTerminator());
    EXPECT_EQ(port.shape(), 0);
    EXPECT_FALSE(port.isPositive());
    EXPECT_EQ(port.direction(), 0);
    // vc is the exception: when absent it keeps its previous value, here the constructed true.
    EXPECT_TRUE(port.isVc());
    // Filled with 9 so that a zero below must have been written by boundaries().
    int32_t b[4] = {9, 9, 9, 9};
    port.boundaries(b[0], b[1], b[2], b[3]);
    // The bitwise OR is 0 exactly when all four codes are 0.
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0);
    // The band a port has without "Frequency": 0 to 0 GHz.
    EXPECT_EQ(port.frequency().minimumUnit(), 3);
    EXPECT_EQ(port.frequency().maximumUnit(), 3);
    // The argument is the unit code of the result: 0 gives hertz, while 3 stands for GHz.
    EXPECT_EQ(port.frequency().maximumIn(0), 0.0);
    EXPECT_TRUE(port.selectedModes().empty());
}

TEST(PortSettings, AttributeTable)
{
    // vcBefore is the state before the element is read and vc the state after it. sceneError tells
    // whether the read leaves exactly one error.
    struct Case {
        const char* xml;
        int enabledMode;
        bool vcBefore, vc;
        bool sceneError;
    };
    const Case cases[] = {
        {"<P enabledMode=\"x\"/>", 0, true, true, true},  // not a number: no analytic kind
        {"<P enabledMode=\"2\"/>", 2, true, true, false},
        {"<P enabledMode=\"-1\"/>", -1, true, true, false},
        {"<P/>", 7, false, false, false},                  // vc absent keeps what the port had
        {"<P vc=\"0\"/>", 7, true, false, false},
        {"<P vc=\"1\"/>", 7, false, true, false},
    };
    for (const Case& c : cases) {
        // A new port per case, because vc survives a read and would leak into the next row.
        CFDTDPort port;
        // A constructed port already has vc true, so just the false state needs a read of its own.
        if (!c.vcBefore)
            read(port, QStringLiteral("<P vc=\"0\"/>"));
        // Taking the errors also clears them. Without this, an error from an earlier read would
        // count towards the check below.
        SceneNumbers::takeErrors();
        read(port, QString::fromLatin1(c.xml));
        EXPECT_EQ(port.enabledMode(), c.enabledMode) << c.xml;
        EXPECT_EQ(port.isVc(), c.vc) << c.xml;
        EXPECT_EQ(SceneNumbers::takeErrors().size() == 1, c.sceneError) << c.xml;
    }
}

TEST(PortSettings, BandAndSideCodes)
{
    // minHz and maxHz are in hertz whatever unit the XML uses; the unit fields are the codes the
    // port must keep. Codes 0, 2 and 3 are hertz, MHz and GHz, so 18 with unit 3 is 18e9 and 2
    // with unit 2 is 2e6.
    struct Case {
        const char* children;
        double minHz, maxHz;
        int32_t minUnit, maxUnit;
    };
    // A missing edge becomes 0 with unit 3, on either side: the first row has no "Min", the last
    // one no "Max".
    const Case cases[] = {
        // Only a "Max": Min is 0 GHz.
        {"<Frequency><Max value=\"18\" unit=\"3\"/></Frequency>", 0.0, 18e9, 3, 3},
        // A "Min" without unit is in hertz.
        {"<Frequency><Min value=\"5\"/><Max value=\"2\" unit=\"2\"/></Frequency>", 5.0, 2e6, 0, 2},
        // Two "Frequency" children: the second one's band alone.
        {"<Frequency><Min value=\"1\" unit=\"3\"/><Max value=\"2\" unit=\"3\"/></Frequency>"
         "<Frequency><Max value=\"7\" unit=\"2\"/></Frequency>",
         0.0, 7e6, 3, 2},
        // Several "Min": the last wins.
        {"<Frequency><Min value=\"1\" unit=\"3\"/><Min value=\"3\" unit=\"3\"/></Frequency>", 3e9, 0.0, 3, 3},
    };
    for (const Case& c : cases) {
        CFDTDPort port;
        read(port, QStringLiteral("<P>%1</P>").arg(QLatin1String(c.children)));
        EXPECT_DOUBLE_EQ(port.frequency().minimumIn(0), c.minHz) << c.children;
        EXPECT_DOUBLE_EQ(port.frequency().maximumIn(0), c.maxHz) << c.children;
        EXPECT_EQ(port.frequency().minimumUnit(), c.minUnit) << c.children;
        EXPECT_EQ(port.frequency().maximumUnit(), c.maxUnit) << c.children;
    }

    CFDTDPort port;
    // The second "Boundary" replaces the whole set instead of merging into it. It names just bc2P,
    // so the 1, 2 and 3 of the first element fall back to 0 and b[3] becomes 2 in place of 4.
    read(port, QStringLiteral("<P><Boundary bc1N=\"1\" bc1P=\"2\" bc2N=\"3\" bc2P=\"4\"/>"
                              "<Boundary bc2P=\"2\"/></P>"));
    int32_t b[4];
    port.boundaries(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 2);
}

TEST(PortSettings, ModeSelection)
{
    CFDTDPort port;
    // A later "SelectModes" starts a new selection: type 1 with idx 4 from the first element must
    // be gone.
    read(port, QStringLiteral("<P><SelectModes><ModeIdx type=\"1\" idx=\"4\"/></SelectModes>"
                              "<SelectModes><ModeIdx/><Other/><ModeIdx type=\"2\" idx=\"1\"/></SelectModes></P>"));
    const std::vector<SelectedMode> s = port.selectedModes();
    // An assertion, not an expectation: the lines below index s[0] and s[1] and must not run on a
    // shorter vector.
    ASSERT_EQ(s.size(), 2u);
    // A "ModeIdx" without attributes is the first TE mode.
    EXPECT_EQ(s[0].kind, 0);
    EXPECT_EQ(s[0].index, 0);
    // "Other" takes no slot, so the second "ModeIdx" lands directly after the first. Mode tables
    // differ: there each child node uses up an entry.
    EXPECT_EQ(s[1].kind, 2);
    EXPECT_EQ(s[1].index, 1);
}

TEST(PortModeTables, SamplesRunColumnByColumnAndEachChildNodeTakesItsEntry)
{
    CFDTDPort port;
    read(port, QStringLiteral(
                   "<P crossIdx=\"9\"><ModeDistribution crossIdx=\"3\" starth_pos=\"1\" startv_pos=\"2\" "
                   "hlength=\"4\" vlength=\"5\">"
                   "<TEE1 num=\"3\" rows=\"2\" cols=\"3\">"
                   "<Mode frequency=\"1e9\"><Field value=\"1\"/><Field value=\"2\"/><Field value=\"3\"/>"
                   "<Field value=\"4\"/><Field value=\"5\"/><Field value=\"6\"/></Mode>"
                   "<!-- a comment takes entry 1 -->"
                   "<Mode frequency=\"2e9\"><Field value=\"7\"/><!-- takes [1][0] --><Field value=\"8\"/></Mode>"
                   "</TEE1>"
                   "<TME1 num=\"1\" rows=\"1\" cols=\"1\"><Mode frequency=\"3\"><Field value=\"9\"/></Mode></TME1>"
                   "<Unknown num=\"1\"/></ModeDistribution></P>"));
    int32_t idx[5];
    port.crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    // The index comes from the "ModeDistribution" element; the 9 on the outer element is not used.
    EXPECT_EQ(idx[0], 3);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 2);
    EXPECT_EQ(idx[3], 4);
    EXPECT_EQ(idx[4], 5);
    const PortModeTable& t = *port.table(QStringLiteral("TEE1"));
    ASSERT_EQ(t.modeCount, 3u);
    ASSERT_EQ(t.entries.size(), 3u);
    // The arguments of at() are mode, row and column. Field number k, counted from 0, goes to row
    // k % rows and column k / rows. With 2 rows, the third "Field" (k = 2) is therefore row 0,
    // column 1, not row 0, column 2.
    EXPECT_EQ(t.at(0, 0, 0), 1);
    EXPECT_EQ(t.at(0, 1, 0), 2);
    EXPECT_EQ(t.at(0, 0, 1), 3);
    EXPECT_EQ(t.at(0, 1, 1), 4);
    EXPECT_EQ(t.at(0, 0, 2), 5);
    EXPECT_EQ(t.at(0, 1, 2), 6);
    // The comment node used up entry 1, which keeps a cutoff of 0, and the second "Mode" moved on
    // to entry 2.
    EXPECT_EQ(t.entries[1].cutoff, 0.0);
    EXPECT_EQ(t.entries[2].cutoff, 2e9);
    EXPECT_EQ(t.at(2, 0, 0), 7);
    // The same rule holds for samples: the comment inside the "Mode" took k = 1, so row 1, column
    // 0 stays 0 and the value 8 goes to k = 2, which is row 0, column 1.
    EXPECT_EQ(t.at(2, 1, 0), 0);
    EXPECT_EQ(t.at(2, 0, 1), 8);
    EXPECT_EQ(port.table(QStringLiteral("TME1"))->at(0, 0, 0), 9);
    int count = 0;
    std::vector<double> cutoffs;
    std::vector<int32_t> indices;
    port.teModes(count, cutoffs, indices);
    // The entry taken by the comment counts as a mode too. The TME1 table is not among the TE
    // modes. Each mode has two indices, hence six values for three modes.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cutoffs, (std::vector<double>{1e9, 0.0, 2e9}));
    // Tabulated modes carry no indices.
    EXPECT_EQ(indices, std::vector<int32_t>(6, -1));
    // TEE1 and TME1 tables do not add to this count, whereas a TEME1 table does.
    EXPECT_EQ(port.distributionCount(), 0);
}

TEST(PortModeTables, ReadingStaysWithinTheTable)
{
    struct Case {
        const char* xml;
        uint32_t modes, rows, cols;
    };
    const Case cases[] = {
        // "Mode" children beyond "num" and "Field" children beyond rows x cols.
        {"<TEH1 num=\"1\" rows=\"1\" cols=\"2\"><Mode frequency=\"1\"><Field value=\"1\"/><Field value=\"2\"/>"
         "<Field value=\"3\"/></Mode><Mode frequency=\"2\"/></TEH1>",
         1, 1, 2},
        // Negative sizes read as 0.
        {"<TEH1 num=\"-2\" rows=\"-1\" cols=\"-3\"><Mode frequency=\"1\"><Field value=\"1\"/></Mode></TEH1>", 0, 0,
         0},
        // rows 0: the modes exist, no sample is stored.
        {"<TEH1 num=\"2\" rows=\"0\" cols=\"4\"><Mode frequency=\"5\"><Field value=\"1\"/></Mode></TEH1>", 2, 0, 4},
    };
    for (const Case& c : cases) {
        CFDTDPort port;
        read(port, QStringLiteral("<P><ModeDistribution>%1</ModeDistribution></P>").arg(QLatin1String(c.xml)));
        const PortModeTable& t = *port.table(QStringLiteral("TEH1"));
        EXPECT_EQ(t.modeCount, c.modes) << c.xml;
        EXPECT_EQ(t.entries.size(), c.modes) << c.xml;
        EXPECT_EQ(t.rows, c.rows) << c.xml;
        EXPECT_EQ(t.cols, c.cols) << c.xml;
        // Each entry has its full rows x cols samples, including entries that no "Mode" filled.
        // The cast makes the product in size_t rather than in 32 bits.
        for (const PortModeEntry& e : t.entries)
            EXPECT_EQ(e.field.size(), std::size_t(c.rows) * c.cols) << c.xml;
    }
    CFDTDPort port;
    read(port, QStringLiteral("<P><ModeDistribution>%1</ModeDistribution></P>").arg(QLatin1String(cases[0].xml)));
    // With one row, the second "Field" is column 1. The third is dropped, and the surplus "Mode"
    // must not overwrite the cutoff of entry 0.
    EXPECT_EQ(port.table(QStringLiteral("TEH1"))->at(0, 0, 1), 2);
    EXPECT_EQ(port.table(QStringLiteral("TEH1"))->entries[0].cutoff, 1);
}

// Sizes that no scene can list are refused before the table is made: the
// project is refused with the element, its line and the sizes.
TEST(PortModeTables, SizesBeyondTheTableBoundAreRefused)
{
    // Modes and samples are bounded separately: 65537 modes are refused even with no samples. The
    // last row meets the sample bound exactly, 2 x 65536 x 1024 = 134217728, while 1025 columns
    // give 134348800 and are refused. The product of the first row is near 2^93, so a check that
    // let it wrap in 64 bits could miss it.
    const struct {
        const char* sizes;
        bool refused;
    } rows[] = {
        {"num=\"2147483647\" rows=\"2147483647\" cols=\"2147483647\"", true},
        {"num=\"65537\" rows=\"0\" cols=\"0\"", true},
        {"num=\"2\" rows=\"65536\" cols=\"1025\"", true},
        {"num=\"65536\" rows=\"1\" cols=\"1\"", false},
        {"num=\"2\" rows=\"65536\" cols=\"1024\"", false},
    };
    for (const auto& r : rows) {
        // Drops lines left by earlier reads, so that the count below belongs to this row.
        ProjectRefusal::takeLines();
        // Keeps what the read prints out of the test log. GoogleTest allows one stdout capture at
        // a time, so it has to end before the next row starts another.
        testing::internal::CaptureStdout();
        CFDTDPort port;
        read(port, QStringLiteral("<P><ModeDistribution>\n<TEH1 %1/></ModeDistribution></P>").arg(QLatin1String(r.sizes)));
        testing::internal::GetCapturedStdout();
        const QStringList lines = ProjectRefusal::takeLines();
        const PortModeTable& t = *port.table(QStringLiteral("TEH1"));
        if (!r.refused) {
            EXPECT_TRUE(lines.isEmpty()) << r.sizes;
            EXPECT_EQ(t.entries.size(), t.modeCount) << r.sizes;
            continue;
        }
        // front() needs a line to be there, so a wrong count ends the test here.
        ASSERT_EQ(lines.size(), 1) << r.sizes;
        // Just the start and end of the message are compared, since the sizes between them differ
        // from row to row.
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Element TEH1 (line 2): a mode table of ")))
            << lines.front().toStdString();
        EXPECT_TRUE(lines.front().endsWith(QStringLiteral("; a table holds at most 65536 modes and 134217728 samples.")))
            << lines.front().toStdString();
        // A refused table stays empty; it is not cut down to the bound.
        EXPECT_EQ(t.modeCount, 0u) << r.sizes;
        EXPECT_TRUE(t.entries.empty()) << r.sizes;
    }
}

TEST(PortModeTables, AnAnalyticPortSkipsTheDistributionAndATableReadTwiceKeepsTheSecond)
{
    CFDTDPort analytic;
    read(analytic, QStringLiteral("<P analytic=\"1\"><ModeDistribution crossIdx=\"4\">"
                                  "<TEE1 num=\"1\" rows=\"1\" cols=\"1\"/></ModeDistribution></P>"));
    int32_t idx[5];
    analytic.crossSectionIndices(idx[0], idx[1], idx[2], idx[3], idx[4]);
    // With analytic set, the whole "ModeDistribution" is passed over, its attributes included, so
    // crossIdx 4 leaves the index at 0. The table can still be asked for by name and is empty.
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(analytic.table(QStringLiteral("TEE1"))->modeCount, 0u);

    CFDTDPort port;
    read(port, QStringLiteral("<P><ModeDistribution><TEME1 num=\"2\" rows=\"1\" cols=\"1\"/>"
                              "<TEE1 num=\"1\" rows=\"1\" cols=\"1\"/></ModeDistribution></P>"));
    read(port, QStringLiteral("<P><ModeDistribution><TEME1 num=\"1\" rows=\"2\" cols=\"1\"/>"
                              "</ModeDistribution></P>"));
    // The second TEME1 replaces the first one, so its 2 modes are not added to the new 1.
    EXPECT_EQ(port.distributionCount(), 1);
    EXPECT_EQ(port.table(QStringLiteral("TEME1"))->rows, 2u);
    // A table the second element does not name keeps its content.
    EXPECT_EQ(port.table(QStringLiteral("TEE1"))->modeCount, 1u);
}

TEST(PortOutput, IsOneObjectNamedPortWithThePortPartReadFromTheSameElement)
{
    std::unique_ptr<CFDTDOutput> output = CFDTDOutput::create(QStringLiteral("PortOutput"));
    ASSERT_TRUE(output);
    auto* port = dynamic_cast<CFDTDOutputPort*>(output.get());
    ASSERT_TRUE(port);
    EXPECT_EQ(output->name(), QStringLiteral("Port"));
    // Reading through the base type shows that one readXml call fills the port part as well as the
    // output.
    CFDTDObject* object = output.get();
    QDomDocument d;
    // analytic must be 0 here, or the reader would skip the mode table that is checked after the
    // round trip.
    const QString xml = QStringLiteral(
        "<PortOutput analytic=\"0\" enabledMode=\"3\" terminator=\"1\" positive=\"1\" direction=\"2\" vc=\"0\">"
        "<Frequency><Min value=\"5\" unit=\"3\"/><Max value=\"18\" unit=\"3\"/></Frequency>"
        "<Boundary bc1N=\"2\" bc1P=\"0\" bc2N=\"1\" bc2P=\"3\"/>"
        "<ModeDistribution crossIdx=\"2\" starth_pos=\"1\" startv_pos=\"0\" hlength=\"3\" vlength=\"2\">"
        "<TEE1 num=\"1\" rows=\"2\" cols=\"2\"><Mode frequency=\"6.5e9\"><Field value=\"0.25\"/>"
        "<Field value=\"-1\"/><Field value=\"3\"/><Field value=\"0.125\"/></Mode></TEE1></ModeDistribution>"
        "<SelectModes><ModeIdx type=\"0\" idx=\"0\"/><ModeIdx type=\"1\" idx=\"2\"/></SelectModes></PortOutput>");
    object->readXml(XmlTest::parse(d, xml));
    EXPECT_EQ(port->enabledMode(), 3);
    EXPECT_TRUE(port->hasTerminator());
    // A constructed port has vc true, so false can only come from the element.
    EXPECT_FALSE(port->isVc());

    // Written and read again, the port reads the same.
    QDomDocument out;
    const QDomElement written = object->writeXml(out);
    EXPECT_EQ(written.tagName(), QStringLiteral("PortOutput"));
    CFDTDOutputPort again;
    again.readXml(written);
    QDomDocument out2;
    // A setting the writer left out would be missing on both sides and still compare equal. The
    // checks below therefore look at samples and band directly.
    EXPECT_EQ(XmlTest::canonical(again.writeXml(out2)), XmlTest::canonical(written));
    // These two samples would change places if the table were written row by row but read column
    // by column.
    EXPECT_EQ(again.table(QStringLiteral("TEE1"))->at(0, 1, 0), -1);
    EXPECT_EQ(again.table(QStringLiteral("TEE1"))->at(0, 0, 1), 3);
    EXPECT_DOUBLE_EQ(again.frequency().maximumIn(0), 18e9);

    // A clone carries every port setting.
    std::unique_ptr<CFDTDObject> clone = object->clone();
    // The cast succeeds only if clone() made a complete output port, not just its base part.
    auto* copy = dynamic_cast<CFDTDOutputPort*>(clone.get());
    ASSERT_TRUE(copy);
    QDomDocument out3;
    EXPECT_EQ(XmlTest::canonical(copy->writeXml(out3)), XmlTest::canonical(written));
    EXPECT_EQ(copy->selectedModes().size(), 2u);
}

TEST(PortOutput, TheModelReaderKeepsItAndGivesItsPortPartTheModel)
{
    CFDTDSingle model(QStringLiteral("guide"));
    QDomDocument d;
    model.readXml(XmlTest::parse(
        d, QStringLiteral("<Single name=\"guide\" id=\"0\"><PortOutput><SelectModes><ModeIdx/></SelectModes>"
                          "</PortOutput></Single>")));
    auto* port = dynamic_cast<CFDTDPort*>(model.accessory());
    ASSERT_TRUE(port);
    // The XML says nothing about this link; the model sets it while reading its child.
    EXPECT_EQ(port->model(), &model);
    EXPECT_EQ(port->selectedModes().size(), 1u);
}
