/*
 * Checks how the run settings turn XML elements into a list of frequencies and into time step
 * numbers for field recording. XML text goes through readFreqs or readTimes into a fresh record;
 * generateList or timeStepIndices then derives further fields from what was read, and the tests
 * compare the record afterwards. The reset tests work instead on the shared objects
 * fieldFreqSettings and fieldTimeSettings, which outlive a single test and so must not be assumed
 * to be in their initial state.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <string>
#include <vector>

#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"
#include "support/xml_test_support.h"

namespace {

// Starts from a default record, so a field the reader leaves alone shows its initial value in the
// result. It does not generate the list; a test calls generateList itself.
FieldFreqSettings readFreqs(const QString& text)
{
    QDomDocument d;
    FieldFreqSettings record;
    readFieldFreqs(record, XmlTest::parse(d, text));
    return record;
}

// As readFreqs, but for the time settings. The default record matters here: an absent "nsampling"
// leaves the initial 21 in place.
FieldTimeSettings readTimes(const QString& text)
{
    QDomDocument d;
    FieldTimeSettings record;
    readFieldTimes(record, XmlTest::parse(d, text));
    return record;
}

} // namespace

TEST(FieldFreqs, ListsFromTheRangeOrTheFile)
{
    // One row is the XML, the list expected from generateList and the step left behind. The step
    // is checked because the generation may replace it: 0 and -2 both become 1.
    struct Case {
        const char* xml;
        std::vector<double> list;
        double step; // in the record after the generation
    };
    // The end is matched to the nearest step rather than cut off. With step 0.25 from 1, an end of
    // 2.1 is 4.4 steps away and the list stops at 2; 2.13 is 4.52 steps away and the list runs on
    // to 2.25. A list in the file is taken in its own order and leaves even a step of 0 untouched.
    // A start above the end gives an empty list.
    const Case cases[] = {
        {R"(<FieldFreqs from="1" to="2" step="0.25" unit="3"/>)", {1, 1.25, 1.5, 1.75, 2}, 0.25},
        {R"(<FieldFreqs from="1" to="2.1" step="0.25" unit="3"/>)", {1, 1.25, 1.5, 1.75, 2}, 0.25},
        {R"(<FieldFreqs from="1" to="2.13" step="0.25" unit="3"/>)", {1, 1.25, 1.5, 1.75, 2, 2.25}, 0.25},
        {R"(<FieldFreqs from="1" to="3" step="0" unit="3"/>)", {1, 2, 3}, 1},
        {R"(<FieldFreqs from="1" to="3" step="-2" unit="3"/>)", {1, 2, 3}, 1},
        {R"(<FieldFreqs from="1" to="9" step="1"><List><Node value="3"/><Node value="1"/><Node value="2"/></List></FieldFreqs>)",
         {3, 1, 2}, 1},
        // A second list replaces the first; other children are skipped.
        {R"(<FieldFreqs from="1" to="9" step="0"><List><Node value="4"/></List><Other/><List><Node value="7"/><Node value="5"/></List></FieldFreqs>)",
         {7, 5}, 0},
        // Missing attributes read 0: the single frequency 0.
        {R"(<FieldFreqs/>)", {0}, 1},
        {R"(<FieldFreqs from="2" to="1" step="1"/>)", {}, 1},
    };
    for (const Case& c : cases) {
        FieldFreqSettings record = readFreqs(QString::fromUtf8(c.xml));
        record.generateList();
        // Exact comparison is possible because multiples of 0.25 and small integers have no
        // rounding error in a double.
        EXPECT_EQ(record.list, c.list) << c.xml;
        EXPECT_EQ(record.step, c.step) << c.xml;
    }
}

TEST(FieldFreqs, ReaderFieldsAndDefaults)
{
    const FieldFreqSettings r = readFreqs(R"(<FieldFreqs from="0.5" to="7" step="0.5" unit="2"/>)");
    EXPECT_EQ(r.from, 0.5);
    EXPECT_EQ(r.to, 7);
    EXPECT_EQ(r.step, 0.5);
    EXPECT_EQ(r.unit, 2);
    const FieldFreqSettings missing = readFreqs(R"(<FieldFreqs/>)");
    EXPECT_EQ(missing.unit, 0); // a missing unit reads as 0, not the initial GHz

    // Without any element the project's record gives the single frequency
    // 0 GHz; a reset brings every field back.
    fieldFreqSettings.reset();
    // With from and to both 0 the range still holds its start, so the list has one entry rather
    // than none.
    fieldFreqSettings.generateList();
    EXPECT_EQ(fieldFreqSettings.list, std::vector<double>{0.0});
    EXPECT_EQ(fieldFreqSettings.unit, 3);
    // Moves fields away from their defaults; the list is still filled from the generation above,
    // so the reset has to clear derived data as well.
    fieldFreqSettings.from = 4;
    fieldFreqSettings.step = 0;
    fieldFreqSettings.unit = 1;
    fieldFreqSettings.reset();
    EXPECT_EQ(fieldFreqSettings.from, 0.0);
    EXPECT_EQ(fieldFreqSettings.to, 0.0);
    EXPECT_EQ(fieldFreqSettings.step, 1.0);
    EXPECT_EQ(fieldFreqSettings.unit, 3);
    EXPECT_TRUE(fieldFreqSettings.list.empty());
}

TEST(FieldFreqs, GenerationStopsAtTheCaseListLimit)
{
    // The range asks for a thousand million and one values. The generation has to stop by itself
    // at 32767 entries, which from 0 with step 1 end at 32766.
    FieldFreqSettings r = readFreqs(R"(<FieldFreqs from="0" to="1e9" step="1" unit="0"/>)");
    // The message goes to standard output. A capture must be closed by GetCapturedStdout before
    // the next one starts.
    testing::internal::CaptureStdout();
    r.generateList();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.list.size(), 32767u);
    EXPECT_EQ(r.list.back(), 32766.0);
    // The numbers appear in short floating-point form, so the end 1e9 is searched for as 1e+09.
    EXPECT_NE(out.find("FieldFreqs from 0 to 1e+09 step 1"), std::string::npos) << out;
    EXPECT_NE(out.find("32767"), std::string::npos) << out;

    // Exactly the limit: no line.
    FieldFreqSettings exact = readFreqs(R"(<FieldFreqs from="1" to="32767" step="1" unit="0"/>)");
    testing::internal::CaptureStdout();
    exact.generateList();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(exact.list.size(), 32767u);

    // A step that does not move the frequency on ends the list.
    FieldFreqSettings stuck = readFreqs(R"(<FieldFreqs from="1e20" to="2e20" step="1" unit="0"/>)");
    // Near 1e20 neighbouring doubles lie 16384 apart, so adding 1 gives the same number again.
    // Without a check for this the list would fill up with copies of 1e20.
    stuck.generateList();
    EXPECT_EQ(stuck.list, std::vector<double>{1e20});
}

TEST(FieldTimes, TimeStepIndices)
{
    // One row is the XML, the time step in seconds and the expected step numbers. A last step of
    // -1 goes with a negative "to", an end left open.
    struct Case {
        const char* xml;
        double dt;
        int32_t first, last, interval;
        std::vector<int32_t> steps;
    };
    // With a negative "to" the interval comes from "step": 0.01 ns at 1 ps is 10 steps. Otherwise
    // "nsampling" points are spread over the range, both ends included: 2 to 10 ns with 5 points
    // is 8 / 4 = 2 ns, or 2000 steps. One point would divide by zero, so the interval is then 1.
    // Listed times become sorted step numbers without duplicates: 0.5004 and 0.5 ns both give 500.
    const Case cases[] = {
        {R"(<FieldTimes><TimeSampling from="0" to="-1" step="0.01" unit="1"/></FieldTimes>)", 1e-12, 0, -1, 10, {}},
        {R"(<FieldTimes><TimeSampling from="0" to="10" nsampling="21" unit="1"/></FieldTimes>)", 1e-12, 0, 10000, 500, {}},
        {R"(<FieldTimes><TimeSampling from="2" to="10" nsampling="5" unit="1"/></FieldTimes>)", 1e-12, 2000, 10000, 2000, {}},
        // Without "nsampling" the record keeps 21.
        {R"(<FieldTimes><TimeSampling from="0" to="20" unit="1"/></FieldTimes>)", 1e-12, 0, 20000, 1000, {}},
        {R"(<FieldTimes><TimeSampling from="0" to="10" nsampling="1" unit="1"/></FieldTimes>)", 1e-12, 0, 10000, 1, {}},
        // A time step longer than the interval records every step.
        {R"(<FieldTimes><TimeSampling from="0" to="-1" step="0.01" unit="1"/></FieldTimes>)", 1e-9, 0, -1, 1, {}},
        {R"(<FieldTimes><TimeSampling from="0" to="-1" step="0.01" unit="1"><List><Node value="0.5004"/><Node value="0.5"/></List></TimeSampling></FieldTimes>)",
         1e-12, 0, -1, 10, {500}},
        {R"(<FieldTimes><TimeSampling from="0" to="-1" step="1" unit="0"><List><Node value="30"/><Node value="10"/><Node value="20"/><Node value="10.5"/></List></TimeSampling></FieldTimes>)",
         1e-12, 0, -1, 1, {10, 20, 30}},
        // A later "List" replaces the times of an earlier one.
        {R"(<FieldTimes><TimeSampling to="-1" step="1" unit="0"><List><Node value="7"/></List><List><Node value="3"/></List></TimeSampling></FieldTimes>)",
         1e-12, 0, -1, 1, {3}},
    };
    for (const Case& c : cases) {
        FieldTimeSettings r = readTimes(QString::fromUtf8(c.xml));
        ASSERT_TRUE(r.timeStepIndices(c.dt)) << c.xml;
        EXPECT_EQ(r.firstStep, c.first) << c.xml;
        EXPECT_EQ(r.lastStep, c.last) << c.xml;
        EXPECT_EQ(r.stepInterval, c.interval) << c.xml;
        EXPECT_EQ(r.stepList, c.steps) << c.xml;
    }
}

TEST(FieldTimes, BadTimeStepOrUnitChangesNothing)
{
    for (double dt : {0.0, -1e-12}) {
        // These settings would give steps 1000 to 3000, interval 100 and a list of 2000 at 1 ps,
        // so a partial update before the failure would show up.
        FieldTimeSettings r = readTimes(R"(<FieldTimes><TimeSampling from="1" to="3" unit="1"><List><Node value="2"/></List></TimeSampling></FieldTimes>)");
        EXPECT_FALSE(r.timeStepIndices(dt));
        EXPECT_EQ(r.firstStep, 0);
        EXPECT_EQ(r.lastStep, -1);
        EXPECT_EQ(r.stepInterval, 500);
        EXPECT_TRUE(r.stepList.empty());
    }
    // Unit 5 has no time scale, so the conversion fails even though the time step is good.
    FieldTimeSettings r = readTimes(R"(<FieldTimes><TimeSampling from="1" to="3" unit="5"/></FieldTimes>)");
    EXPECT_FALSE(r.timeStepIndices(1e-12));
    EXPECT_EQ(r.stepInterval, 500);
}

TEST(FieldTimes, ReaderAndReset)
{
    // Missing attributes of TimeSampling read 0; other children of FieldTimes
    // have no effect; a second TimeSampling wins.
    const FieldTimeSettings r = readTimes(
        R"(<FieldTimes from="9"><Other to="5"/><TimeSampling from="1" to="2" step="3" unit="2" nsampling="7"/><TimeSampling to="4"/></FieldTimes>)");
    EXPECT_EQ(r.from, 0.0);
    EXPECT_EQ(r.to, 4.0);
    EXPECT_EQ(r.step, 0.0);
    EXPECT_EQ(r.unit, 0);
    // An absent "nsampling" is not read as 0: the 7 from the first TimeSampling survives the
    // second one.
    EXPECT_EQ(r.nsampling, 7);

    // Sets read and derived fields alike to values other than their defaults, so that the reset is
    // seen to restore both kinds.
    fieldTimeSettings.to = 5;
    fieldTimeSettings.times = {1};
    fieldTimeSettings.stepList = {1000};
    fieldTimeSettings.stepInterval = 3;
    fieldTimeSettings.reset();
    EXPECT_EQ(fieldTimeSettings.from, 0.0);
    EXPECT_EQ(fieldTimeSettings.to, -1.0);
    EXPECT_EQ(fieldTimeSettings.step, 0.01);
    EXPECT_EQ(fieldTimeSettings.nsampling, 21);
    EXPECT_EQ(fieldTimeSettings.unit, 1);
    EXPECT_TRUE(fieldTimeSettings.times.empty());
    EXPECT_EQ(fieldTimeSettings.firstStep, 0);
    EXPECT_EQ(fieldTimeSettings.lastStep, -1);
    EXPECT_EQ(fieldTimeSettings.stepInterval, 500);
    EXPECT_TRUE(fieldTimeSettings.stepList.empty());
}
