/*
 * Checks how the current and voltage sources read, write, copy and rewrite their settings.
 * CurrentSource and VoltageSource give the templates the tags, unit table and getters of one
 * source class, so the same checks run on both. A test parses XML text, reads it into a new
 * source, then compares single fields through expectRecord or the whole written element as
 * canonical text. The expected numbers rest on three sets of values: the constructor's defaults,
 * what the reader leaves for a missing attribute, and the fixed element from fullElement. A change
 * to any of these has to be followed through the tables here.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "settings/sources/CFDTDECommon.h"
#include "settings/sources/CFDTDExcitation.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "settings/sources/CFDTDExcitationVoltage.h"
#include "support/xml_test_support.h"

using XmlTest::canonical;

namespace {

// What the tests need to know of a source class: its tags and records.
struct CurrentSource {
    using Type = CFDTDExcitationCurrent;
    // The element name that readSource and fullElement put around the settings; it also marks
    // failure messages, so that a shared check shows which source failed.
    static constexpr const char* tag = "CurrentExcitation";
    static constexpr const char* main = "Current";
    static constexpr const char* diff = "DiffCurrent";
    // The name given by the constructor. checkClone expects it on a copy even when the original
    // has been renamed.
    static constexpr const char* objectName = "Current";
    // An index into the unit table, not a factor: 2 picks A from uA, mA, A, kA. A fresh source's
    // amplitude is expected in this unit too, which checkRoundTrip relies on.
    static constexpr int siUnit = 2; // ampere
    // Hands out the table itself, because expectRecord compares its address and not the factors in
    // it.
    static const double* table() { return g_currentUnitScale; }
    static const ExpressionValue& amplitude(const Type& s) { return s.current(); }
    static const ExpressionValue& diffAmplitude(const Type& s) { return s.diffCurrent(); }
};

// Must offer the same member names as CurrentSource, since the templates find them by name at
// compile time. The unit index differs because the voltage table runs mV, V, kV, MV, which puts
// the volt at 1.
struct VoltageSource {
    using Type = CFDTDExcitationVoltage;
    static constexpr const char* tag = "VoltageExcitation";
    static constexpr const char* main = "Voltage";
    static constexpr const char* diff = "DiffVoltage";
    static constexpr const char* objectName = "Voltage";
    static constexpr int siUnit = 1; // volt
    static const double* table() { return g_voltageUnitScale; }
    static const ExpressionValue& amplitude(const Type& s) { return s.voltage(); }
    static const ExpressionValue& diffAmplitude(const Type& s) { return s.diffVoltage(); }
};

// Callers have to name Source, as it cannot be deduced from two strings. The tag, attributes and
// children are filled in by a single arg call, so a percent mark inside the attributes or children
// is not taken for another place to fill. The document is local, so the checks run on the source
// after the document has gone out of scope.
template <typename Source>
std::unique_ptr<typename Source::Type> readSource(const QString& attributes, const QString& children)
{
    auto source = std::make_unique<typename Source::Type>();
    QDomDocument d;
    source->readXml(XmlTest::parse(
        d, QStringLiteral("<%1 %2>%3</%1>").arg(QLatin1String(Source::tag), attributes, children)));
    return source;
}

// Turns a source into text that can be compared with ==, so one comparison covers every written
// field, including phase delays that have no getter check here. Source must be named by the
// caller, because a nested type such as Source::Type is not deduced.
template <typename Source>
std::string written(const typename Source::Type& source)
{
    QDomDocument d;
    return canonical(source.writeXml(d));
}

// The expected state of one ExpressionValue: the number as stored, before any scaling, the index
// of its unit and its text literal. {1.5, 2, "t0*2"} stands for the number 1.5 in unit 2 with the
// text t0*2; the text is compared as it is and is not evaluated.
struct Record {
    double value;
    int32_t unit;
    const char* expression;
};

// Compares numbers exactly, without a tolerance, because stored values are unscaled and a literal
// such as 0.1 must come back as the same double. The checks are EXPECT, so a wrong number does not
// hide a wrong unit; what tells the cases apart in the output.
void expectRecord(const ExpressionValue& v, const Record& r, const double* table, const std::string& what)
{
    EXPECT_EQ(v.storedValue(), r.value) << what;
    EXPECT_EQ(v.unit(), r.unit) << what;
    EXPECT_EQ(v.expression(), QLatin1String(r.expression)) << what;
    // Compares pointers: the value must refer to the very table of its quantity, and a copy with
    // equal factors would fail.
    EXPECT_EQ(v.unitScale(), table) << what;
}

// The common settings a reader leaves.
struct CommonCase {
    const char* what;
    // Placed as it stands inside the start tag, so it holds whole attributes with their quotes; an
    // empty string means none are given.
    const char* attributes;
    const char* children;
    int32_t group;
    bool hard;
    bool positive;
    Record timeDelay;
    Record diffTimeDelay;
    int32_t shiftMode;
    int32_t shiftCells;
    // The shift as a stored number in shiftUnit, not converted to metres or to the project unit.
    double shiftLength;
    int32_t shiftUnit;
};

// An OutShift child replaces all four shift fields at once. In "shift by length" the child has no
// cells attribute, so the default of 4 becomes 0, while len and ulen give 2.5 in unit 3. In "shift
// of another mode" the length unit falls from 7 to 0 in the same way, and mode 5 is kept as read.
// Tags match by case, so timedelay is skipped like any foreign child.
const CommonCase kCommonCases[] = {
    // Missing attributes read as 0 and false, not as the constructor's -1
    // and true; absent children keep 0 ns and the 4-cell shift.
    {"no attributes", "", "", 0, false, false, {0, 1, ""}, {0, 1, ""}, 0, 4, 0, 7},
    {"all attributes", "group=\"3\" hard=\"1\" positive=\"1\"", "", 3, true, true, {0, 1, ""}, {0, 1, ""}, 0, 4, 0,
     7},
    {"non-zero flags", "group=\"-2\" hard=\"7\" positive=\"-1\"", "", -2, true, true, {0, 1, ""}, {0, 1, ""}, 0, 4,
     0, 7},
    {"zero flags", "hard=\"0\" positive=\"0\"", "", 0, false, false, {0, 1, ""}, {0, 1, ""}, 0, 4, 0, 7},
    // A delay without unit is in picoseconds, without text literal.
    {"delay without unit", "", "<TimeDelay value=\"5\"/>", 0, false, false, {5, 0, ""}, {0, 1, ""}, 0, 4, 0, 7},
    {"delay with unit and text", "",
     "<TimeDelay value=\"1.5\" unit=\"2\" svalue=\"t0*2\"/><DiffTimeDelay value=\"3\" unit=\"4\" svalue=\"d\"/>", 0,
     false, false, {1.5, 2, "t0*2"}, {3, 4, "d"}, 0, 4, 0, 7},
    // The second of two children wins, its missing attributes included.
    {"two delays", "", "<TimeDelay value=\"1\" unit=\"2\" svalue=\"a\"/><TimeDelay value=\"7\" unit=\"3\"/>", 0,
     false, false, {7, 3, ""}, {0, 1, ""}, 0, 4, 0, 7},
    // An empty child is read: every field 0.
    {"empty delay", "", "<DiffTimeDelay/>", 0, false, false, {0, 1, ""}, {0, 0, ""}, 0, 4, 0, 7},
    {"shift by length", "", "<OutShift mode=\"1\" len=\"2.5\" ulen=\"3\"/>", 0, false, false, {0, 1, ""},
     {0, 1, ""}, 1, 0, 2.5, 3},
    {"shift of another mode", "", "<OutShift mode=\"5\" cells=\"9\"/>", 0, false, false, {0, 1, ""}, {0, 1, ""},
     5, 9, 0, 0},
    {"other children skipped", "", "<Delay value=\"4\"/><timedelay value=\"4\"/>", 0, false, false, {0, 1, ""},
     {0, 1, ""}, 0, 4, 0, 7},
};

// Runs the whole table on one source class. The getters belong to the common part, so both sources
// must give the same results although their elements have different tags.
template <typename Source>
void checkCommonReading()
{
    for (const CommonCase& c : kCommonCases) {
        const std::string what = std::string(Source::tag) + ": " + c.what;
        auto s = readSource<Source>(QLatin1String(c.attributes), QLatin1String(c.children));
        EXPECT_EQ(s->group(), c.group) << what;
        EXPECT_EQ(s->isHard(), c.hard) << what;
        EXPECT_EQ(s->isPositive(), c.positive) << what;
        expectRecord(s->timeDelay(), c.timeDelay, g_timeUnitScale, what + " (delay)");
        expectRecord(s->diffTimeDelay(), c.diffTimeDelay, g_timeUnitScale, what + " (differential delay)");
        // No case expects -9, so an output that outShift leaves untouched shows up as a failure.
        int32_t mode = -9, cells = -9;
        // Starts with the wrong table and a leftover text on purpose: outShift has to replace the
        // whole value, its unit table and expression included, not just the number and unit.
        ExpressionValue length(0, g_timeUnitScale);
        length.setExpression(QStringLiteral("stale"));
        s->outShift(mode, cells, length);
        EXPECT_EQ(mode, c.shiftMode) << what;
        EXPECT_EQ(cells, c.shiftCells) << what;
        expectRecord(length, {c.shiftLength, c.shiftUnit, ""}, g_lengthUnitScale, what + " (shift)");
        // Reading a missing attribute or an unusual flag must not count as a number error. The
        // error record is shared state, which is why ReaderTable calls takeErrors before the first
        // case.
        EXPECT_FALSE(SceneNumbers::hasErrors()) << what;
    }
}

// A complete element as the writer gives it, every field away from its
// default.
template <typename Source>
QString fullElement(const char* mainText, const char* diffText)
{
    // The flags are the reverse of the constructor's: hard is 1 and positive is 0, so a flag that
    // is not read shows up. Both cells and len are set although the mode is 1, which means that
    // neither may be dropped on writing. The two texts go into the markup unescaped, so they must
    // not contain quotes, ampersands or less-than signs.
    return QStringLiteral(
               "<%1 group=\"4\" hard=\"1\" positive=\"0\">"
               "<TimeDelay value=\"1.25\" unit=\"2\" svalue=\"t0+1\"/>"
               "<DiffTimeDelay value=\"-3\" unit=\"0\" svalue=\"dt\"/>"
               "<PhaseDelay value=\"45\" svalue=\"ph\"><Frequency value=\"2.5\" unit=\"2\" svalue=\"f0\"/></PhaseDelay>"
               "<DiffPhaseDelay value=\"-90\" svalue=\"\"><Frequency value=\"1e-06\" unit=\"5\" svalue=\"\"/>"
               "</DiffPhaseDelay>"
               "<OutShift mode=\"1\" cells=\"6\" len=\"0.125\" ulen=\"4\"/>"
               "<%2 value=\"0.1\" unit=\"3\" svalue=\"%4\"/><%3 value=\"1e-06\" unit=\"0\" svalue=\"%5\"/></%1>")
        .arg(QLatin1String(Source::tag), QLatin1String(Source::main), QLatin1String(Source::diff),
             QLatin1String(mainText), QLatin1String(diffText));
}

// Varies nothing but the two amplitude texts. The numbers stay fixed, so tests built on this
// expect 0.1 in unit 3 for the main amplitude and 1e-6 in unit 0 for the differential one,
// whatever the texts are.
template <typename Source>
std::unique_ptr<typename Source::Type> readFull(const char* mainText = "a+b", const char* diffText = "b*c")
{
    auto source = std::make_unique<typename Source::Type>();
    QDomDocument d;
    source->readXml(XmlTest::parse(d, fullElement<Source>(mainText, diffText)));
    return source;
}

} // namespace

// Asks the three classes through their common base, so one loop covers the shared defaults; names
// and amplitudes differ by class and follow after it. A main amplitude starts at 1 in the SI unit,
// a differential one at 0 in the same unit.
TEST(CommonExcitationSettings, ConstructionDefaults)
{
    CFDTDExcitationCurrent current;
    CFDTDExcitationVoltage voltage;
    CFDTDExcitation plain;
    for (const CFDTDECommon* s : std::vector<const CFDTDECommon*>{&current, &voltage, &plain}) {
        EXPECT_EQ(s->group(), -1);
        EXPECT_FALSE(s->isHard());
        EXPECT_TRUE(s->isPositive());
        expectRecord(s->timeDelay(), {0, 1, ""}, g_timeUnitScale, "delay");
        expectRecord(s->diffTimeDelay(), {0, 1, ""}, g_timeUnitScale, "differential delay");
        int32_t mode = -9, cells = -9;
        // Constructed without a table, so the length table expected below can only come from
        // outShift.
        ExpressionValue length;
        s->outShift(mode, cells, length);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(cells, 4);
        expectRecord(length, {0, 7, ""}, g_lengthUnitScale, "shift");
        EXPECT_EQ(s->id(), -1);
    }
    EXPECT_EQ(current.name(), QStringLiteral("Current"));
    EXPECT_EQ(voltage.name(), QStringLiteral("Voltage"));
    EXPECT_EQ(plain.name(), QString());
    expectRecord(current.current(), {1, 2, ""}, g_currentUnitScale, "current");
    expectRecord(current.diffCurrent(), {0, 2, ""}, g_currentUnitScale, "differential current");
    expectRecord(voltage.voltage(), {1, 1, ""}, g_voltageUnitScale, "voltage");
    expectRecord(voltage.diffVoltage(), {0, 1, ""}, g_voltageUnitScale, "differential voltage");
}

TEST(CommonExcitationSettings, ReaderTable)
{
    // Empties the shared error record first, as the checks assert that it holds no errors and
    // would otherwise fail over something an earlier test left there.
    SceneNumbers::takeErrors();
    checkCommonReading<CurrentSource>();
    checkCommonReading<VoltageSource>();
}

// The base class reads an element of any tag, here X, and writes it back as ECommon. Traced:
// positive is missing and becomes 0, the delay has no unit and gets 0, the absent DiffTimeDelay
// keeps unit 1, and the Current child leaves no trace in the output.
TEST(CommonExcitationSettings, CommonPartAloneReadsWritesAndCopiesNothingElse)
{
    CFDTDExcitation e;
    QDomDocument d;
    e.readXml(XmlTest::parse(d, QStringLiteral("<X group=\"5\" hard=\"1\"><TimeDelay value=\"2\" svalue=\"q\"/>"
                                                "<Current value=\"9\"/></X>")));
    EXPECT_EQ(e.group(), 5);
    EXPECT_EQ(e.timeDelay().storedValue(), 2.0);
    // The common classes have no copy to give and return null, so code that clones through a base
    // pointer has to allow for that.
    EXPECT_EQ(e.clone(), nullptr);
    EXPECT_EQ(CFDTDECommon().clone(), nullptr);
    EXPECT_TRUE(e.referencedParameters().isEmpty()); // the delay text is never offered
    // Offers a replacement for q, which is exactly the delay's text, to show that the common part
    // leaves its own texts alone.
    e.substituteParameters({{QStringLiteral("q"), QStringLiteral("r")}});
    EXPECT_EQ(e.timeDelay().expression(), QStringLiteral("q"));
    QDomDocument w;
    EXPECT_EQ(canonical(e.writeXml(w)),
              canonical(QStringLiteral(
                  "<ECommon group=\"5\" hard=\"1\" positive=\"0\">"
                  "<TimeDelay value=\"2\" unit=\"0\" svalue=\"q\"/><DiffTimeDelay value=\"0\" unit=\"1\" svalue=\"\"/>"
                  "<PhaseDelay value=\"0\" svalue=\"\"><Frequency value=\"0\" unit=\"3\" svalue=\"\"/></PhaseDelay>"
                  "<DiffPhaseDelay value=\"0\" svalue=\"\"><Frequency value=\"0\" unit=\"3\" svalue=\"\"/>"
                  "</DiffPhaseDelay><OutShift mode=\"0\" cells=\"4\" len=\"0\" ulen=\"7\"/></ECommon>")));
}

// Separates an absent child from an empty one. Without a Current child the constructor's 1 in unit
// 2 stays, which is one ampere; an empty Current child is read and gives 0 in unit 0. The
// differential amplitude follows the same rule on its own, so reading one does not touch the
// other.
TEST(SourceExcitation, AmplitudeReaderTable)
{
    struct Case {
        const char* what;
        const char* children;
        Record main;
        Record diff;
        double mainSi; // the main amplitude in amperes or volts
    };
    // Amplitudes of a current source (units uA, mA, A, kA) and a voltage
    // source (mV, V, kV, MV) read from the same children.
    const Case currentCases[] = {
        {"no children", "", {1, 2, ""}, {0, 2, ""}, 1.0},
        {"value without unit", "<Current value=\"1\"/>", {1, 0, ""}, {0, 2, ""}, 1e-6},
        {"kiloamperes with text", "<Current value=\"2\" unit=\"3\" svalue=\"i0\"/>", {2, 3, "i0"}, {0, 2, ""}, 2e3},
        {"two children", "<Current value=\"2\" unit=\"3\"/><Current value=\"5\" unit=\"1\"/>", {5, 1, ""}, {0, 2, ""},
         5e-3},
        {"differential", "<DiffCurrent value=\"-4\" unit=\"1\" svalue=\"x\"/>", {1, 2, ""}, {-4, 1, "x"}, 1.0},
        {"empty child", "<Current/>", {0, 0, ""}, {0, 2, ""}, 0.0},
    };
    for (const Case& c : currentCases) {
        auto s = readSource<CurrentSource>(QString(), QLatin1String(c.children));
        expectRecord(s->current(), c.main, g_currentUnitScale, c.what);
        expectRecord(s->diffCurrent(), c.diff, g_currentUnitScale, c.what);
        // Converts from the stored unit to the SI unit to show what the pair means: 2 in unit 3 is
        // 2000 A, and 5 in unit 1 is 0.005 A. Scaling can round, so this comparison allows a few
        // units in the last place, unlike the exact check of the stored number.
        EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(s->current().storedValue(), g_currentUnitScale,
                                                   s->current().unit(), CurrentSource::siUnit),
                         c.mainSi)
            << c.what;
    }
    // The factors differ from the current table at the same index: unit 0 is a millivolt, so 1
    // without a unit means 1e-3 V, and 2 in unit 3 means 2e6 V.
    const Case voltageCases[] = {
        {"no children", "", {1, 1, ""}, {0, 1, ""}, 1.0},
        {"value without unit", "<Voltage value=\"1\"/>", {1, 0, ""}, {0, 1, ""}, 1e-3},
        {"megavolts with text", "<Voltage value=\"2\" unit=\"3\" svalue=\"v0\"/>", {2, 3, "v0"}, {0, 1, ""}, 2e6},
        {"differential", "<DiffVoltage value=\"0.5\" unit=\"2\"/>", {1, 1, ""}, {0.5, 2, ""}, 1.0},
        // The other source's children are not this one's.
        {"current children", "<Current value=\"7\"/><DiffCurrent value=\"7\"/>", {1, 1, ""}, {0, 1, ""}, 1.0},
    };
    for (const Case& c : voltageCases) {
        auto s = readSource<VoltageSource>(QString(), QLatin1String(c.children));
        expectRecord(s->voltage(), c.main, g_voltageUnitScale, c.what);
        expectRecord(s->diffVoltage(), c.diff, g_voltageUnitScale, c.what);
        EXPECT_DOUBLE_EQ(CFDTDUtility::convertUnit(s->voltage().storedValue(), g_voltageUnitScale,
                                                   s->voltage().unit(), VoltageSource::siUnit),
                         c.mainSi)
            << c.what;
    }
}

TEST(SourceExcitation, DifferentialNumberIsKeptUnscaledInEveryUnit)
{
    // The case writes a differential source only when its number, before
    // scaling, exceeds 1e-5 in magnitude: 1e-6 stays 1e-6 whatever the unit,
    // even where it means a kiloampere or a megavolt.
    for (int unit = 0; unit < kCurrentUnitCount; ++unit) {
        // Covers every index of the table, so a reader that normalised the number to one unit
        // would fail in at least one round.
        auto c = readSource<CurrentSource>(
            QString(), QStringLiteral("<DiffCurrent value=\"1e-6\" unit=\"%1\"/>").arg(unit));
        EXPECT_EQ(c->diffCurrent().storedValue(), 1e-6) << unit;
        EXPECT_EQ(c->diffCurrent().unit(), unit);
        // States the threshold itself: the stored number must stay at or below 1e-5, so the unit
        // cannot lift the source over the limit.
        EXPECT_LE(std::fabs(c->diffCurrent().storedValue()), 1e-5);
    }
    // Uses a negative number, as the limit applies to the magnitude and the sign has to survive
    // reading.
    for (int unit = 0; unit < kVoltageUnitCount; ++unit) {
        auto v = readSource<VoltageSource>(
            QString(), QStringLiteral("<DiffVoltage value=\"-1e-6\" unit=\"%1\"/>").arg(unit));
        EXPECT_EQ(v->diffVoltage().storedValue(), -1e-6) << unit;
        EXPECT_EQ(v->diffVoltage().unit(), unit);
    }
}

// Goes from text to object to text twice. The first pass compares the output with the input; the
// second shows that the writer's own output reads back to the same text. Direct field checks
// follow, since a comparison of texts alone does not show that the getters return what was read.
template <typename Source>
void checkRoundTrip()
{
    // A complete element comes back as it was: every common setting, the
    // phase delays and their frequencies, both amplitudes.
    auto s = readFull<Source>();
    const std::string once = written<Source>(*s);
    EXPECT_EQ(once, canonical(fullElement<Source>("a+b", "b*c"))) << Source::tag;
    typename Source::Type again;
    QDomDocument d;
    again.readXml(XmlTest::parse(d, QString::fromStdString(once)));
    EXPECT_EQ(written<Source>(again), once) << Source::tag;
    EXPECT_EQ(again.group(), 4);
    EXPECT_TRUE(again.isHard());
    EXPECT_FALSE(again.isPositive());
    expectRecord(again.timeDelay(), {1.25, 2, "t0+1"}, g_timeUnitScale, Source::tag);
    expectRecord(again.diffTimeDelay(), {-3, 0, "dt"}, g_timeUnitScale, Source::tag);
    expectRecord(Source::amplitude(again), {0.1, 3, "a+b"}, Source::table(), Source::tag);
    expectRecord(Source::diffAmplitude(again), {1e-6, 0, "b*c"}, Source::table(), Source::tag);

    // A fresh object writes its defaults, and they read back.
    typename Source::Type fresh;
    // Group and positive must be written even at their defaults. The reader takes a missing group
    // as 0 and a missing positive as false, so leaving them out would turn -1 and true into 0 and
    // false.
    const std::string defaults = written<Source>(fresh);
    typename Source::Type restored;
    QDomDocument e;
    restored.readXml(XmlTest::parse(e, QString::fromStdString(defaults)));
    EXPECT_EQ(written<Source>(restored), defaults) << Source::tag;
    EXPECT_EQ(restored.group(), -1);
    EXPECT_TRUE(restored.isPositive());
    expectRecord(Source::amplitude(restored), {1, Source::siUnit, ""}, Source::table(), Source::tag);
}

TEST(SourceExcitation, WriteThenReadKeepsEveryField)
{
    checkRoundTrip<CurrentSource>();
    checkRoundTrip<VoltageSource>();
}

// The names of both texts are merged into one list, sorted and without duplicates: "a+b" and "b*c"
// give a, b, c, and "z*y" with "x" gives x, y, z. Numbers and function names are not parameters,
// so "sin(w)^2" gives just w.
TEST(SourceExcitation, ReferencedParametersOfTheTwoAmplitudes)
{
    struct Case {
        const char* main;
        const char* diff;
        // Compared element by element, so the order counts as well as the names.
        QStringList expected;
    };
    const Case cases[] = {
        {"a+b", "b*c", {"a", "b", "c"}},
        {"z*y", "x", {"x", "y", "z"}},
        {"", "", {}},
        {"2*3", "", {}},
        {"", "sin(w)^2", {"w"}},
        {"aa+a", "a", {"a", "aa"}},
    };
    for (const Case& c : cases) {
        // The delay and phase texts ("t0+1", "dt", "ph", "f0") are not asked.
        auto current = readFull<CurrentSource>(c.main, c.diff);
        EXPECT_EQ(current->referencedParameters(), c.expected) << c.main << " | " << c.diff;
        auto voltage = readFull<VoltageSource>(c.main, c.diff);
        EXPECT_EQ(voltage->referencedParameters(), c.expected) << c.main << " | " << c.diff;
    }
}

// Replaces whole names in the texts and leaves the stored numbers as they are: 0.1 and 1e-6 are
// expected after every case, as nothing is evaluated here.
TEST(SourceExcitation, SubstituteParametersRewritesTheAmplitudeTexts)
{
    // Holds a compound text, a plain number and a name used only in the delay. The entry for t0
    // would change "t0+1" if the common texts were substituted too.
    const QMap<QString, QString> map{{QStringLiteral("a"), QStringLiteral("w+1")},
                                     {QStringLiteral("b"), QStringLiteral("2")},
                                     {QStringLiteral("t0"), QStringLiteral("9")}};
    struct Case {
        const char* main;
        const char* diff;
        const char* mainAfter;
        const char* diffAfter;
    };
    // A compound replacement gets brackets, even when it stands alone: "a*b" becomes "(w+1)*2",
    // where plain insertion would give w+1*2 and another value. The number 2 goes in without them.
    // Names with no entry in the map, such as c and q, stay.
    const Case cases[] = {
        {"a*b", "b-c", "(w+1)*2", "2-c"},
        {"", "a", "", "(w+1)"},
        {"q", "", "q", ""},
        {"(a", "b", "", "2"}, // unbalanced: the utility gives an empty text
    };
    for (const Case& c : cases) {
        auto current = readFull<CurrentSource>(c.main, c.diff);
        current->substituteParameters(map);
        expectRecord(current->current(), {0.1, 3, c.mainAfter}, g_currentUnitScale, c.main);
        expectRecord(current->diffCurrent(), {1e-6, 0, c.diffAfter}, g_currentUnitScale, c.diff);
        EXPECT_EQ(current->timeDelay().expression(), QStringLiteral("t0+1")); // common texts stay
        auto voltage = readFull<VoltageSource>(c.main, c.diff);
        voltage->substituteParameters(map);
        expectRecord(voltage->voltage(), {0.1, 3, c.mainAfter}, g_voltageUnitScale, c.main);
        expectRecord(voltage->diffVoltage(), {1e-6, 0, c.diffAfter}, g_voltageUnitScale, c.diff);
    }
}

// Compares the copy with its original as written text, then looks separately at the name and id,
// which belong to the object part and are not carried over.
template <typename Source>
void checkClone()
{
    auto s = readFull<Source>();
    // Moves the name and id off their defaults, so that a clone which copied them would be
    // noticed.
    s->setName(QStringLiteral("feed"));
    s->setId(17);
    std::unique_ptr<CFDTDObject> copy = s->clone();
    // Borrows from copy, which keeps ownership, so typed must not be used after copy is gone. A
    // clone made as the base class would give null here.
    auto* typed = dynamic_cast<typename Source::Type*>(copy.get());
    // Has to stop this function, as the lines below dereference the pointer; ASSERT returns from
    // checkClone alone, not from the test that called it.
    ASSERT_NE(typed, nullptr) << Source::tag;
    // Everything but the object part: the phase delays, the shift and the
    // expression texts included.
    EXPECT_EQ(written<Source>(*typed), written<Source>(*s)) << Source::tag;
    expectRecord(Source::amplitude(*typed), {0.1, 3, "a+b"}, Source::table(), Source::tag);
    expectRecord(typed->timeDelay(), {1.25, 2, "t0+1"}, g_timeUnitScale, Source::tag);
    EXPECT_EQ(typed->name(), QLatin1String(Source::objectName));
    // The copy has the id of a newly constructed object, so whoever adds it to a project has to
    // number it.
    EXPECT_EQ(typed->id(), -1);
    // The copy is independent.
    typed->substituteParameters({{QStringLiteral("a"), QStringLiteral("k")}});
    // The substitution was made on the copy alone; the original must still read a+b, or the two
    // would share their text.
    EXPECT_EQ(Source::amplitude(*s).expression(), QStringLiteral("a+b"));
}

TEST(SourceExcitation, CloneCarriesEverythingButTheObjectPart)
{
    checkClone<CurrentSource>();
    checkClone<VoltageSource>();
}

// Copies between two different source classes, which works because the settings belong to their
// common base. The target keeps its name, its id and its own amplitude.
TEST(SourceExcitation, CopyCommonSettingsLeavesAmplitudesAndObjectPart)
{
    auto from = readFull<VoltageSource>();
    CFDTDExcitationCurrent to;
    to.setName(QStringLiteral("probe"));
    to.setId(3);
    from->copyCommonSettings(to);
    EXPECT_EQ(to.name(), QStringLiteral("probe"));
    EXPECT_EQ(to.id(), 3);
    // Still the constructor's one ampere, although the voltage source holds 0.1 in unit 3.
    expectRecord(to.current(), {1, 2, ""}, g_currentUnitScale, "own amplitude");
    // The common part of both writes the same.
    QDomDocument a, b;
    // The qualified call runs the base writer instead of the source's own, which keeps the
    // amplitudes and the two different source tags out of the comparison.
    QDomElement fromElement = from->CFDTDECommon::writeXml(a);
    QDomElement toElement = to.CFDTDECommon::writeXml(b);
    EXPECT_EQ(canonical(toElement), canonical(fromElement));
    // Equal texts would also come from a writer that leaves a field out, so two fields are checked
    // by value as well.
    EXPECT_EQ(to.group(), 4);
    expectRecord(to.diffTimeDelay(), {-3, 0, "dt"}, g_timeUnitScale, "differential delay");
}
