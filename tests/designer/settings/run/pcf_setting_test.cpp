/*
 * Feeds small XML fragments to a CFDTDPCFSetting and compares the object's complete state with an
 * expected record. A fragment goes through read(), which wraps it in a root element and calls
 * readXml; settingsOf() then turns the getters' answers into a plain Settings, so that one
 * assertion covers the object and prints both sides when it fails. Expected records start from the
 * defaults in Settings and change only what the fragment should alter. Number errors gather in
 * SceneNumbers, outside the object, so a test that provokes one takes it before another test
 * checks that there are none.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/ExpressionValue.h"
#include "frame/SceneNumbers.h"
#include "settings/run/CFDTDPCFSetting.h"

namespace {

// Every setting the class hands out, to compare a whole object at once.
struct Settings {
    // These initial values are the expected defaults of the class: a default-built Settings is
    // what an empty element and a reset object are compared with. A default changed in the class
    // has to change here too, and that shifts the cases that rely on it without naming it.
    bool timeStepEnabled = false;
    int32_t timeStepCount = -1;
    bool factorEnabled = false;
    double factor = 0.995;
    bool convergence = true;
    int32_t checkInterval = 200;
    double checkAccuracy = -30.0;
    std::vector<double> freqList;
    // Frequency units are indices. In the conversions tested below 0 is Hz, 2 is 1e6 Hz and 3 is
    // 1e9 Hz, so a listed 1 under the default unit means 1e9 Hz.
    int32_t freqListUnit = 3;
    std::string pcfName;
    bool reserved = true;
    bool magnetic = false;
    bool fineMesh = false;
    double bandMin = 0.0;
    int32_t bandMinUnit = 3;
    double bandMax = 0.0;
    int32_t bandMaxUnit = 3;
    bool window = false;
    int32_t propagationTimes = 10;
    double propagationTime = 0.0;
    int32_t propagationTimeUnit = 1;
    int32_t terminationType = 0;
    bool powerCheck = false;
    bool majorCheck = false;

    // Doubles are compared exactly, which works because both sides come from the same decimal
    // text, such as 0.8, and not from arithmetic. A field added to Settings has to be added here
    // as well, or no test will look at it.
    bool operator==(const Settings& o) const
    {
        return timeStepEnabled == o.timeStepEnabled && timeStepCount == o.timeStepCount
            && factorEnabled == o.factorEnabled && factor == o.factor && convergence == o.convergence
            && checkInterval == o.checkInterval && checkAccuracy == o.checkAccuracy
            && freqList == o.freqList && freqListUnit == o.freqListUnit && pcfName == o.pcfName
            && reserved == o.reserved && magnetic == o.magnetic && fineMesh == o.fineMesh
            && bandMin == o.bandMin && bandMinUnit == o.bandMinUnit && bandMax == o.bandMax
            && bandMaxUnit == o.bandMaxUnit && window == o.window
            && propagationTimes == o.propagationTimes && propagationTime == o.propagationTime
            && propagationTimeUnit == o.propagationTimeUnit && terminationType == o.terminationType
            && powerCheck == o.powerCheck && majorCheck == o.majorCheck;
    }
};

// gtest picks this operator up for both records of a failed EXPECT_EQ; without it the report would
// show raw bytes. The band and propagation units stand in parentheses after their values.
std::ostream& operator<<(std::ostream& out, const Settings& s)
{
    out << "timeStep " << s.timeStepEnabled << "/" << s.timeStepCount << ", factor " << s.factorEnabled
        << "/" << s.factor << ", convergence " << s.convergence << "/" << s.checkInterval << "/"
        << s.checkAccuracy << ", freqList unit " << s.freqListUnit << " {";
    for (double f : s.freqList)
        out << " " << f;
    out << " }, pcfName \"" << s.pcfName << "\", reserved " << s.reserved << ", magnetic " << s.magnetic
        << ", fineMesh " << s.fineMesh << ", band " << s.bandMin << "(" << s.bandMinUnit << ") .. "
        << s.bandMax << "(" << s.bandMaxUnit << "), window " << s.window << ", propagation "
        << s.propagationTimes << "/" << s.propagationTime << "(" << s.propagationTimeUnit << ")/"
        << s.terminationType << ", power " << s.powerCheck << ", major " << s.majorCheck;
    return out;
}

Settings settingsOf(const CFDTDPCFSetting& p)
{
    Settings s;
    s.timeStepEnabled = p.isTimeStepEnabled();
    s.timeStepCount = p.timeStepCount();
    s.factorEnabled = p.isTimeStepFactorEnabled();
    s.factor = p.timeStepFactor();
    s.convergence = p.isConvergenceEnabled();
    s.checkInterval = p.checkInterval();
    s.checkAccuracy = p.checkAccuracy();
    s.freqList = p.freqList();
    s.freqListUnit = p.freqListUnit();
    s.pcfName = p.pcfName().toStdString();
    s.reserved = p.reservedFlag();
    s.magnetic = p.isMagneticMaterial();
    s.fineMesh = p.isFineMesh();
    // Both records start with a length scale and unit 7, neither of which belongs to a frequency.
    // If bandWidth() left one of them alone, the scale checks below or the unit in the compared
    // record would show it.
    ExpressionValue min(7, g_lengthUnitScale), max(7, g_lengthUnitScale);
    p.bandWidth(min, max);
    EXPECT_EQ(min.unitScale(), g_frequencyUnitScale);
    EXPECT_EQ(max.unitScale(), g_frequencyUnitScale);
    EXPECT_TRUE(min.expression().isEmpty());
    EXPECT_TRUE(max.expression().isEmpty());
    s.bandMin = min.storedValue();
    s.bandMinUnit = min.unit();
    s.bandMax = max.storedValue();
    s.bandMaxUnit = max.unit();
    s.window = p.isWindowFunction();
    s.propagationTimes = p.propagationTimes();
    EXPECT_EQ(p.propagationTime().unitScale(), g_timeUnitScale);
    s.propagationTime = p.propagationTime().storedValue();
    s.propagationTimeUnit = p.propagationTime().unit();
    s.terminationType = p.terminationType();
    s.powerCheck = p.isPowerCheck();
    s.majorCheck = p.isMajorCheck();
    return s;
}

// ASSERT_TRUE needs a void function, and on bad XML it leaves only read(): the calling test goes
// on with its settings unread. The wrapper supplies the single root XML requires, so body may hold
// several sibling elements or none.
void read(CFDTDPCFSetting& settings, const QString& body)
{
    QDomDocument document;
    const QString text = QStringLiteral("<PCFSetting>%1</PCFSetting>").arg(body);
    ASSERT_TRUE(bool(document.setContent(text))) << text.toStdString();
    settings.readXml(document.documentElement());
}

// Every setting away from its default.
const char* const kEverything =
    "<PCFName value=\"/tmp/run 1/case.pcf\"/>"
    "<TimeStep enabled=\"1\" value=\"5000\"/>"
    "<Convergence enabled=\"1\" checkInterval=\"50\" checkAccuracy=\"-40\" powercheck=\"1\" majorcheck=\"1\">"
    "<FreqList unit=\"2\"><Freq value=\"100\"/><Freq value=\"250\"/></FreqList></Convergence>"
    "<TimeStepFactor enabled=\"1\" value=\"0.8\"/>"
    "<FineMesh enabled=\"1\"/><MagneticMaterial enabled=\"1\"/>"
    "<BandWidth><Min value=\"1\" unit=\"2\"/><Max value=\"5\" unit=\"4\"/></BandWidth>"
    "<TimeStepExtension wfunEnabled=\"7\" propagationTimes=\"3\" terminationType=\"2\">"
    "<PropagationTime value=\"4\" unit=\"0\"/></TimeStepExtension>";

// Must stay in step with kEverything. Two fields keep their defaults: convergence, since the XML
// enables it and it is on already, and reserved, which the XML does not mention.
Settings everything()
{
    Settings s;
    s.pcfName = "/tmp/run 1/case.pcf";
    s.timeStepEnabled = true;
    s.timeStepCount = 5000;
    s.checkInterval = 50;
    s.checkAccuracy = -40.0;
    s.powerCheck = s.majorCheck = true;
    s.freqList = {100.0, 250.0};
    s.freqListUnit = 2;
    s.factorEnabled = true;
    s.factor = 0.8;
    s.fineMesh = s.magnetic = true;
    s.bandMin = 1.0;
    s.bandMinUnit = 2;
    s.bandMax = 5.0;
    s.bandMaxUnit = 4;
    // wfunEnabled is 7 in the XML and comes back as a plain true.
    s.window = true;
    s.propagationTimes = 3;
    s.terminationType = 2;
    s.propagationTime = 4.0;
    s.propagationTimeUnit = 0;
    return s;
}

} // namespace

// The rows separate two kinds of absence. A missing element leaves its settings at their defaults,
// while an element that is there without its attributes sets them to 0 or off. An empty body thus
// keeps checkInterval at 200, but a bare Convergence element makes it 0.
TEST(PCFSetting, ReaderTable)
{
    struct Case {
        const char* what;
        const char* body;
        // A plain function pointer is enough because the lambdas capture nothing, and it lets the
        // last row name everything() directly.
        Settings (*expected)();
    };
    const Case cases[] = {
        {"empty element: every default", "", [] { return Settings(); }},
        {"Convergence without attributes switches the test off", "<Convergence/>",
         [] {
             Settings s;
             s.convergence = false;
             s.checkInterval = 0;
             s.checkAccuracy = 0.0;
             return s;
         }},
        {"TimeStep without attributes: off, count 0", "<TimeStep/>",
         [] {
             Settings s;
             // The count moves from its default of -1 to 0, while the switch was off to begin
             // with.
             s.timeStepCount = 0;
             return s;
         }},
        {"TimeStep enabled with no steps", "<TimeStep enabled=\"1\" value=\"0\"/>",
         [] {
             Settings s;
             // A count of 0 does not turn the switch off: the two are kept apart.
             s.timeStepEnabled = true;
             s.timeStepCount = 0;
             return s;
         }},
        {"TimeStepFactor without attributes", "<TimeStepFactor/>",
         [] {
             Settings s;
             s.factor = 0.0;
             return s;
         }},
        {"a second FreqList replaces the first; no unit is Hz",
         "<Convergence enabled=\"3\"><FreqList unit=\"3\"><Freq value=\"1\"/></FreqList>"
         "<Other><Freq value=\"9\"/></Other>"
         "<FreqList><Freq value=\"7\"/><Freq/><Note value=\"2\"/></FreqList></Convergence>",
         [] {
             // enabled is 3 and counts as on, so convergence keeps its default here. Only Freq
             // children of the last FreqList itself count: the 1 is replaced, the 9 under Other
             // and the Note are skipped, and a Freq without a value still takes a place in the
             // list as 0.
             Settings s;
             s.checkInterval = 0;
             s.checkAccuracy = 0.0;
             s.freqList = {7.0, 0.0};
             s.freqListUnit = 0;
             return s;
         }},
        {"a later Convergence without a FreqList keeps the list",
         "<Convergence enabled=\"1\" checkInterval=\"20\"><FreqList unit=\"3\"><Freq value=\"1\"/></FreqList>"
         "</Convergence><Convergence checkAccuracy=\"-20\"/>",
         [] {
             // The second element overwrites all its attributes, so enabled goes from 1 to off and
             // the interval from 20 to 0. The list and its unit 3 are touched only by a FreqList.
             Settings s;
             s.convergence = false;
             s.checkInterval = 0;
             s.checkAccuracy = -20.0;
             s.freqList = {1.0};
             return s;
         }},
        {"band ends without units are in Hz",
         "<BandWidth><Max value=\"2e9\"/><Min value=\"1\"/><Mid value=\"5\" unit=\"3\"/></BandWidth>",
         [] {
             // Max stands before Min in the XML, so the ends are told apart by tag and not by
             // position. Mid is ignored.
             Settings s;
             s.bandMin = 1.0;
             s.bandMinUnit = 0;
             s.bandMax = 2e9;
             s.bandMaxUnit = 0;
             return s;
         }},
        {"TimeStepExtension without attributes keeps the propagation time",
         "<TimeStepExtension/>",
         [] {
             // The number of propagation times is an attribute and falls from 10 to 0. The
             // propagation time has an element of its own, which is absent, so 0 with unit 1
             // stays.
             Settings s;
             s.propagationTimes = 0;
             return s;
         }},
        {"PCFName without a value is empty; the last TimeStep wins",
         "<PCFName value=\"a.pcf\"/><PCFName/><TimeStep enabled=\"1\" value=\"9\"/>"
         "<TimeStep value=\"4\"/><Unknown enabled=\"1\"/>",
         [] {
             // The second TimeStep has no enabled attribute, which turns off what the first one
             // turned on; nothing is merged between the two.
             Settings s;
             s.timeStepCount = 4;
             return s;
         }},
        {"every setting", kEverything, everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFDTDPCFSetting settings;
        read(settings, QLatin1String(c.body));
        EXPECT_EQ(settingsOf(settings), c.expected());
        EXPECT_EQ(settings.name(), QStringLiteral("PCFSetting"));
    }
    // A missing attribute reads as 0 without being reported, so none of the rows may leave an
    // error behind.
    EXPECT_TRUE(SceneNumbers::takeErrors().isEmpty());
}

// checkAccuracy is held in decibels of amplitude and turns into a ratio as 10^(dB / 20): -40 gives
// 10^-2 = 0.01 and -30 gives 10^-1.5, about 0.0316228.
TEST(PCFSetting, ThresholdAndFrequenciesAsTheCaseFileTakesThem)
{
    struct Case {
        const char* body;
        double threshold; // amplitude ratio
        std::vector<double> hertz;
    };
    const Case cases[] = {
        {"<Convergence enabled=\"1\" checkAccuracy=\"-30\"><FreqList unit=\"3\">"
         "<Freq value=\"1\"/><Freq value=\"2.5\"/></FreqList></Convergence>",
         0.0316228, {1e9, 2.5e9}},
        {"<Convergence enabled=\"1\" checkAccuracy=\"-40\"><FreqList unit=\"2\">"
         "<Freq value=\"300\"/></FreqList></Convergence>",
         0.01, {3e8}},
        {"<Convergence enabled=\"1\" checkAccuracy=\"-60\"><FreqList unit=\"0\">"
         "<Freq value=\"50\"/></FreqList></Convergence>",
         0.001, {50.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CFDTDPCFSetting settings;
        read(settings, QLatin1String(c.body));
        // The expected ratios are rounded to seven decimals, hence a tolerance and not an exact
        // comparison.
        EXPECT_NEAR(std::pow(10.0, settings.checkAccuracy() / 20.0), c.threshold, 5e-7);
        // Has to stop the test on a mismatch, because the loop indexes both lists by the expected
        // size.
        ASSERT_EQ(settings.freqList().size(), c.hertz.size());
        for (size_t i = 0; i < c.hertz.size(); ++i) {
            // The target unit 0 is Hz. In the first row 2.5 with unit 3 becomes 2.5e9.
            const double hz = CFDTDUtility::convertUnit(settings.freqList()[i], g_frequencyUnitScale,
                                                        settings.freqListUnit(), 0);
            EXPECT_DOUBLE_EQ(hz, c.hertz[i]) << i;
        }
    }
}

// A number that cannot be read gives 0, not the default 200, and leaves the other attributes of
// the same element intact.
TEST(PCFSetting, MalformedNumberIsASceneErrorAndReadsZero)
{
    CFDTDPCFSetting settings;
    read(settings, QStringLiteral("<Convergence enabled=\"1\" checkInterval=\"often\" checkAccuracy=\"-30\"/>"));
    EXPECT_EQ(settings.checkInterval(), 0);
    EXPECT_EQ(settings.checkAccuracy(), -30.0);
    // Exactly one error is expected, so the list must hold nothing from earlier tests. The message
    // quotes the offending text.
    const QStringList errors = SceneNumbers::takeErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("\"often\""))) << errors.front().toStdString();
}

TEST(PCFSetting, ResetRestoresEveryDefault)
{
    CFDTDPCFSetting settings;
    read(settings, QLatin1String(kEverything));
    // Stops here if the read did not take effect; otherwise a reset that does nothing could pass.
    ASSERT_EQ(settingsOf(settings), everything());
    settings.reset();
    EXPECT_EQ(settingsOf(settings), Settings());
    EXPECT_EQ(settings.name(), QStringLiteral("PCFSetting"));
}

TEST(PCFSetting, CopyHasNoNameAndEverySetting)
{
    CFDTDPCFSetting original;
    read(original, QLatin1String(kEverything));
    // The setters run after the read, so the copy has to carry the current state and not just what
    // the XML gave.
    original.setTimeStepCount(77);
    original.setTimeStepFactor(0.5);
    original.setPcfName(QStringLiteral("/out/other.pcf"));
    Settings expected = everything();
    expected.timeStepCount = 77;
    expected.factor = 0.5;
    expected.pcfName = "/out/other.pcf";

    const CFDTDPCFSetting copy(original);
    EXPECT_TRUE(copy.name().isEmpty());
    EXPECT_EQ(settingsOf(copy), expected);
    // clone() yields null for this class, so a duplicate comes from the copy constructor.
    EXPECT_EQ(copy.clone(), nullptr);

    // The copy is independent of its source.
    original.reset();
    EXPECT_EQ(settingsOf(copy), expected);
    const CFDTDPCFSetting copyOfDefaults(original);
    EXPECT_EQ(settingsOf(copyOfDefaults), Settings());

    // The window switch survives any non-zero value, and a copy of a copy.
    for (const char* wfun : {"0", "1", "-4", "50"}) {
        CFDTDPCFSetting source;
        read(source, QStringLiteral("<TimeStepExtension wfunEnabled=\"%1\"/>").arg(QLatin1String(wfun)));
        const CFDTDPCFSetting first(source);
        const CFDTDPCFSetting second(first);
        // QByteArray compares the text; comparing the bare const char* with a literal would
        // compare addresses.
        const bool on = QByteArray(wfun) != "0";
        EXPECT_EQ(source.isWindowFunction(), on) << wfun;
        EXPECT_EQ(first.isWindowFunction(), on) << wfun;
        EXPECT_EQ(second.isWindowFunction(), on) << wfun;
    }
}

TEST(PCFSetting, BandWidthOverwritesTheCallersRecords)
{
    CFDTDPCFSetting settings;
    read(settings, QStringLiteral("<BandWidth><Min value=\"2\" unit=\"3\"/><Max value=\"8\" unit=\"3\"/></BandWidth>"));
    // The two records carry different leftovers, an expression in min and a number in max, and
    // bandWidth() must clear both along with the length scale and unit 5.
    ExpressionValue min(5, g_lengthUnitScale), max(5, g_lengthUnitScale);
    min.setExpression(QStringLiteral("w*2"));
    max.setStoredValue(99.0);
    settings.bandWidth(min, max);
    EXPECT_EQ(min.storedValue(), 2.0);
    EXPECT_TRUE(min.expression().isEmpty());
    EXPECT_EQ(min.unitScale(), g_frequencyUnitScale);
    EXPECT_EQ(max.storedValue(), 8.0);
    EXPECT_EQ(max.unit(), 3);
    // Each end in hertz, as the material conversion takes it.
    EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(min.storedValue(), min.unitScale(), min.unit(), 0), 2e9);
    EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(max.storedValue(), max.unitScale(), max.unit(), 0), 8e9);
}
