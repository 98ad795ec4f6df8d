/*
 * Feeds XML snippets to the output settings classes and compares the resulting objects, and the
 * XML they write, with expected values. readOutput() turns text into an object through the
 * factory, written() turns an object back into canonical text, and fieldState() flattens a field
 * output into one string so that defaults, round trips and copies can be compared at once. Circuit
 * outputs carry a single direction flag, while field outputs share time and frequency settings and
 * add a few values per kind. Some cases change global project settings and put them back or reset
 * them at the end.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QDomElement>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFDTDUtility.h"
#include "settings/outputs/CFDTDOutputCurrent.h"
#include "settings/outputs/CFDTDOutputFieldOnArea.h"
#include "settings/outputs/CFDTDOutputFieldOnLine.h"
#include "settings/outputs/CFDTDOutputFieldOnPlane.h"
#include "settings/outputs/CFDTDOutputFieldOnPoint.h"
#include "settings/outputs/CFDTDOutputPoyntingVector.h"
#include "settings/outputs/CFDTDOutputSurface.h"
#include "settings/outputs/CFDTDOutputVoltage.h"
#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"
#include "support/xml_test_support.h"

using XmlTest::canonical;

namespace {

// The tag name alone picks the class, and readXml() then works on a freshly created object. An
// unknown tag records a failure with the text and returns null, which callers do not expect.
std::unique_ptr<CFDTDOutput> readOutput(const QString& text)
{
    QDomDocument d;
    const QDomElement e = XmlTest::parse(d, text);
    std::unique_ptr<CFDTDOutput> output = CFDTDOutput::create(e.tagName());
    EXPECT_NE(output, nullptr) << text.toStdString();
    if (output)
        output->readXml(e);
    return output;
}

// Expected texts go through the same canonical(), so both sides can be compared as plain strings.
// An element without content comes out as an opening and a closing tag.
std::string written(const CFDTDObject& object)
{
    QDomDocument d;
    return canonical(object.writeXml(d));
}

// The cast is to a reference, so an output that is not a field output throws std::bad_cast instead
// of giving null. The result refers into the object the pointer owns and must not outlive it.
const CFDTDOutputField& field(const std::unique_ptr<CFDTDOutput>& output)
{
    return dynamic_cast<const CFDTDOutputField&>(*output);
}

// Every value a field output holds, as text, for comparing two outputs.
std::string fieldState(const CFDTDOutputField& f)
{
    int32_t t0, t1, t2;
    double f0, f1, f2;
    bool enabled;
    ExpressionValue x, y, z;
    f.timeDownSampling(t0, t1, t2);
    f.frequencyDownSampling(f0, f1, f2);
    f.resolution(enabled, x, y, z);
    // Flags print as 0 or 1, and std::to_string gives doubles six decimals, so smaller differences
    // do not show: 0.30000000000000004 reads as 0.300000. Comparing the written XML as well covers
    // such values.
    std::string s = std::to_string(f.isTimeDomain()) + " " + std::to_string(f.timeDomainSetting()) + " " +
                    std::to_string(t0) + " " + std::to_string(t1) + " " + std::to_string(t2) + " [";
    for (int32_t t : f.timeList())
        s += std::to_string(t) + " ";
    s += "] " + std::to_string(f.isFrequencyDomain()) + " " + std::to_string(f.frequencyDomainSetting()) + " " +
         std::to_string(f.frequencyUnit()) + " " + std::to_string(f0) + " " + std::to_string(f1) + " " +
         std::to_string(f2) + " [";
    for (double v : f.frequencies())
        s += std::to_string(v) + " ";
    s += "] " + std::to_string(f.isSar()) + std::to_string(f.isHeat()) + std::to_string(enabled);
    // Each axis reads value/unit/expression, so an axis without an expression ends in a slash, as
    // in 1.000000/3/.
    for (const ExpressionValue* r : {&x, &y, &z})
        s += " " + std::to_string(r->storedValue()) + "/" + std::to_string(r->unit()) + "/" +
             r->expression().toStdString();
    // Values of a single kind come last, which lets a test check them by the end of the string
    // alone.
    if (auto* a = dynamic_cast<const CFDTDOutputFieldOnArea*>(&f))
        s += " output3D " + std::to_string(a->isOutput3D());
    if (auto* p = dynamic_cast<const CFDTDOutputPoyntingVector*>(&f))
        s += " faces " + std::to_string(p->faces());
    if (auto* c = dynamic_cast<const CFDTDOutputSurface*>(&f))
        s += " current " + std::to_string(c->isCurrent()) + " " + std::to_string(c->threshold());
    return s;
}

// Only field kinds belong here, because the loop over these tags passes each object through
// field().
const char* const kFieldTags[] = {"FieldOnPointOutput", "FieldOnLineOutput",    "FieldOnPlaneOutput",
                                  "FieldOnAreaOutput",  "PoyntingVectorOutput", "SurfaceOutput"};

} // namespace

TEST(CircuitOutputs, ReadWriteAndClone)
{
    struct Case {
        const char* xml;
        bool positive;
        const char* writtenBack;
    };
    // Any non-zero number counts as positive and is written back as 1, as the row with 3 shows. A
    // missing attribute reads as not positive.
    const Case cases[] = {
        {R"(<VoltageOutput positive="1"/>)", true, R"(<VoltageOutput positive="1"/>)"},
        {R"(<VoltageOutput positive="0"/>)", false, R"(<VoltageOutput positive="0"/>)"},
        {R"(<VoltageOutput/>)", false, R"(<VoltageOutput positive="0"/>)"},
        {R"(<CurrentOutput positive="3"/>)", true, R"(<CurrentOutput positive="1"/>)"},
        {R"(<CurrentOutput/>)", false, R"(<CurrentOutput positive="0"/>)"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFDTDOutput> o = readOutput(QString::fromUtf8(c.xml));
        // Exactly one of the two casts is expected to match; if neither did, the value would stay
        // false and the positive rows would fail.
        bool positive = false;
        if (auto* v = dynamic_cast<CFDTDOutputVoltage*>(o.get()))
            positive = v->isPositive();
        if (auto* i = dynamic_cast<CFDTDOutputCurrent*>(o.get()))
            positive = i->isPositive();
        EXPECT_EQ(positive, c.positive) << c.xml;
        EXPECT_EQ(written(*o), XmlTest::canonical(QString::fromUtf8(c.writtenBack))) << c.xml;
        // Name and id are changed on the source to show that the copy does not take them over. The
        // written texts still match, so neither of them is part of the compared XML.
        o->setName(QStringLiteral("renamed"));
        o->setId(12);
        const std::unique_ptr<CFDTDObject> copy = o->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*o)) << c.xml;
        EXPECT_EQ(written(*copy), written(*o)) << c.xml;
        // A copy is a new object of its kind: its kind's name, no id.
        EXPECT_EQ(copy->name(), dynamic_cast<CFDTDOutputVoltage*>(o.get()) ? QStringLiteral("Voltage")
                                                                           : QStringLiteral("Current"));
        EXPECT_EQ(copy->id(), -1);
    }
    // A new voltage output is positive, yet reading one without the attribute makes it not
    // positive: the reader overwrites the constructor's value.
    EXPECT_TRUE(CFDTDOutputVoltage().isPositive());
    EXPECT_FALSE(CFDTDOutputCurrent(false).isPositive());
    // The base makes no copy and writes a bare "Output".
    CFDTDOutput base;
    EXPECT_EQ(base.clone(), nullptr);
    EXPECT_EQ(written(base), "<Output></Output>");
}

TEST(FieldOutputs, DefaultsOfEachKind)
{
    struct Case {
        const char* tag;
        const char* state;
    };
    // The 3 in each axis is the unit a new resolution gets, and it matches the project length unit
    // set below.
    const std::string res = " 1.000000/3/ 1.000000/3/ 1.000000/3/";
    // The order is that of fieldState(). For FieldOnLineOutput: time off, setting 5, sampling -1
    // -1 500, no times; then frequency on, setting 5, unit 3, sampling -1 -1 1, no frequencies.
    // The last three digits are SAR, heat and resolution, so 110 on the area output means the
    // first two are on.
    const Case cases[] = {
        {"FieldOnPointOutput", "1 5 -1 -1 500 [] 0 0 3 -1.000000 -1.000000 1.000000 [] 000"},
        {"FieldOnLineOutput", "0 5 -1 -1 500 [] 1 5 3 -1.000000 -1.000000 1.000000 [] 000"},
        {"FieldOnPlaneOutput", "0 85 -1 -1 500 [] 1 85 3 -1.000000 -1.000000 1.000000 [] 000"},
        {"FieldOnAreaOutput", "0 0 -1 -1 500 [] 1 0 3 -1.000000 -1.000000 1.000000 [] 110"},
        {"PoyntingVectorOutput", "0 0 -1 -1 500 [] 0 0 3 -1.000000 -1.000000 1.000000 [] 000"},
        {"SurfaceOutput", "0 0 -1 -1 500 [] 0 0 3 -1.000000 -1.000000 1.000000 [] 000"},
    };
    // Runs parallel to the cases by index, so a new kind needs an entry at the same place in both.
    const std::string tails[] = {"", "", "", " output3D 1", " faces 63", " current 1 1000.000000"};
    // The project unit is a global shared with other tests, hence the save here and the restore
    // after the loop.
    const int32_t saved = g_projectLengthUnit;
    g_projectLengthUnit = 3;
    int k = 0;
    for (const Case& c : cases) {
        const std::unique_ptr<CFDTDOutput> o = CFDTDOutput::create(QLatin1String(c.tag));
        EXPECT_EQ(fieldState(field(o)), c.state + res + tails[k]) << c.tag;
        EXPECT_EQ(o->name(), QString()) << c.tag;
        ++k;
    }
    g_projectLengthUnit = saved;
}

TEST(FieldOutputs, ReaderEdgeCases)
{
    struct Case {
        const char* xml;
        bool timeDomain;
        int32_t td;
        bool frequencyDomain;
        int32_t fd;
        int32_t unit;
    };
    // Without an enabled attribute the domain is on when its setting is non-zero: 5 gives on, 0
    // gives off. An explicit enabled wins over that, so 0 with setting 5 is off but keeps the 5. A
    // missing setting reads as 0, not as the kind's default. A domain whose element is absent
    // keeps the defaults of its kind, which is where the 5 and 85 of the other domain come from.
    const Case cases[] = {
        {R"(<FieldOnLineOutput><TimeDomain tdEnabled="5"/></FieldOnLineOutput>)", true, 5, true, 5, 3},
        {R"(<FieldOnLineOutput><TimeDomain tdEnabled="0"/></FieldOnLineOutput>)", false, 0, true, 5, 3},
        {R"(<FieldOnLineOutput><TimeDomain enabled="0" tdEnabled="5"/></FieldOnLineOutput>)", false, 5, true, 5, 3},
        {R"(<FieldOnPointOutput><TimeDomain enabled="1" tdEnabled="0"/></FieldOnPointOutput>)", true, 0, false, 0, 3},
        {R"(<FieldOnPointOutput><TimeDomain/></FieldOnPointOutput>)", false, 0, false, 0, 3},
        // A missing unit is Hz, not the GHz of a new output.
        {R"(<FieldOnPlaneOutput><FrequencyDomain fdEnabled="85"/></FieldOnPlaneOutput>)", false, 85, true, 85, 0},
        {R"(<FieldOnPlaneOutput><FrequencyDomain fdEnabled="0" unit="2"/></FieldOnPlaneOutput>)", false, 85, false, 0, 2},
        {R"(<FieldOnAreaOutput><FrequencyDomain enabled="1" fdEnabled="0" unit="4"/></FieldOnAreaOutput>)", false, 0, true, 0, 4},
        // A repeated child is read again: the last one wins.
        {R"(<FieldOnLineOutput><TimeDomain tdEnabled="7"/><TimeDomain tdEnabled="0"/></FieldOnLineOutput>)", false, 0, true, 5, 3},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CFDTDOutput> o = readOutput(QString::fromUtf8(c.xml));
        const CFDTDOutputField& f = field(o);
        EXPECT_EQ(f.isTimeDomain(), c.timeDomain) << c.xml;
        EXPECT_EQ(f.timeDomainSetting(), c.td) << c.xml;
        EXPECT_EQ(f.isFrequencyDomain(), c.frequencyDomain) << c.xml;
        EXPECT_EQ(f.frequencyDomainSetting(), c.fd) << c.xml;
        EXPECT_EQ(f.frequencyUnit(), c.unit) << c.xml;
    }

    struct KindCase {
        const char* xml;
        const char* tail;
    };
    // An absent attribute is not always the default of a new object: a Poynting output read
    // without surface has 0 faces, while a new one has 63. For the surface output, leaving out
    // Current keeps 1 and 1000, but an empty Current element sets both to 0.
    const KindCase kinds[] = {
        {R"(<FieldOnAreaOutput/>)", " output3D 1"},
        {R"(<FieldOnAreaOutput output3D="0"/>)", " output3D 0"},
        {R"(<FieldOnAreaOutput output3D="2"/>)", " output3D 1"},
        {R"(<PoyntingVectorOutput/>)", " faces 0"},
        {R"(<PoyntingVectorOutput surface="36"/>)", " faces 36"},
        {R"(<SurfaceOutput/>)", " current 1 1000.000000"},
        {R"(<SurfaceOutput><Current/></SurfaceOutput>)", " current 0 0.000000"},
        {R"(<SurfaceOutput><Current enabled="1" threshold="2.5"/></SurfaceOutput>)", " current 1 2.500000"},
    };
    for (const KindCase& c : kinds) {
        // The temporary output lives until the end of this statement, and fieldState() returns its
        // own string, so nothing refers to the destroyed object afterwards.
        const std::string state = fieldState(field(readOutput(QString::fromUtf8(c.xml))));
        // Compares only the last characters of the state. The common part is always longer than
        // the tail, so the unsigned subtraction cannot wrap.
        EXPECT_EQ(state.substr(state.size() - std::string(c.tail).size()), c.tail) << c.xml;
    }
}

TEST(FieldOutputs, ReaderTakesEveryValue)
{
    // The unknown Other child must be skipped without disturbing its siblings, and both lists are
    // deliberately unsorted.
    const std::unique_ptr<CFDTDOutput> o = readOutput(QStringLiteral(
        R"(<FieldOnAreaOutput output3D="0"><Other/>)"
        R"(<TimeDomain enabled="1" tdEnabled="3"><DownSampling from="10" to="90" step="20"/>)"
        R"(<TimeList><Time value="7"/><Time value="4"/></TimeList></TimeDomain>)"
        R"(<FrequencyDomain enabled="1" fdEnabled="6" unit="2"><SAR enabled="0" heatEnabled="1">)"
        R"(<Resolution enabled="1" x="0.5" ux="3" y="2" uy="4" z="1e-3" uz="7"/></SAR>)"
        R"(<DownSampling from="100" to="900" step="50"/>)"
        R"(<FrequencyList><Frequency value="300"/><Frequency value="150.5"/></FrequencyList>)"
        R"(</FrequencyDomain></FieldOnAreaOutput>)"));
    // The lists keep document order, 7 before 4 and 300 before 150.5. The digits 011 are SAR off,
    // heat on and resolution on, each taken from its own attribute.
    EXPECT_EQ(fieldState(field(o)), "1 3 10 90 20 [7 4 ] 1 6 2 100.000000 900.000000 50.000000 "
                                    "[300.000000 150.500000 ] 011 0.500000/3/ 2.000000/4/ 0.001000/7/ output3D 0");
    // A SAR element without a Resolution child leaves the resolution as it is.
    const std::unique_ptr<CFDTDOutput> bare =
        readOutput(QStringLiteral(R"(<FieldOnAreaOutput><FrequencyDomain><SAR/></FrequencyDomain></FieldOnAreaOutput>)"));
    // Starts as true so that the check below proves the getter has written it.
    bool enabled = true;
    ExpressionValue x, y, z;
    field(bare).resolution(enabled, x, y, z);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(x.storedValue(), 1.0);
    // Both are on in a new area output, so an empty SAR element switches them off although it
    // leaves the resolution alone.
    EXPECT_FALSE(field(bare).isSar());
    EXPECT_FALSE(field(bare).isHeat());
}

TEST(FieldOutputs, WriterLayout)
{
    const std::unique_ptr<CFDTDOutput> o = readOutput(QStringLiteral(
        R"(<SurfaceOutput><TimeDomain enabled="1" tdEnabled="3"><DownSampling from="1" to="2" step="3"/>)"
        R"(<TimeList><Time value="7"/></TimeList></TimeDomain>)"
        R"(<FrequencyDomain enabled="0" fdEnabled="6" unit="2"><SAR enabled="1" heatEnabled="0">)"
        R"(<Resolution enabled="1" x="0.5" ux="3" y="2" uy="4" z="0.1" uz="7"/></SAR>)"
        R"(<FrequencyList><Frequency value="0.1"/></FrequencyList></FrequencyDomain>)"
        R"(<Current enabled="0" threshold="12.5"/></SurfaceOutput>)"));
    QDomDocument d;
    const QDomElement e = o->writeXml(d);
    // The input gives no DownSampling for the frequency domain, but the writer emits one with the
    // defaults -1, -1 and 1, placed before the list.
    EXPECT_EQ(canonical(e),
              canonical(QStringLiteral(
                  R"(<SurfaceOutput><TimeDomain enabled="1" tdEnabled="3"><DownSampling from="1" to="2" step="3"/>)"
                  R"(<TimeList><Time value="7"/></TimeList></TimeDomain>)"
                  R"(<FrequencyDomain enabled="0" fdEnabled="6" unit="2"><SAR enabled="1" heatEnabled="0">)"
                  R"(<Resolution enabled="1" x="0.5" ux="3" y="2" uy="4" z="0.1" uz="7"/></SAR>)"
                  R"(<DownSampling from="-1" to="-1" step="1"/>)"
                  R"(<FrequencyList><Frequency value="0.1"/></FrequencyList></FrequencyDomain>)"
                  R"(<Current enabled="0" threshold="12.5"/></SurfaceOutput>)")));
    // The kind attributes.
    EXPECT_EQ(readOutput(QStringLiteral(R"(<FieldOnAreaOutput output3D="0"/>)"))->writeXml(d).attribute("output3D"),
              QStringLiteral("0"));
    EXPECT_EQ(readOutput(QStringLiteral(R"(<PoyntingVectorOutput surface="5"/>)"))->writeXml(d).attribute("surface"),
              QStringLiteral("5"));
}

TEST(FieldOutputs, RoundTripsAndClones)
{
    // The elements stand in the order the writer uses and none is left out, so the written text
    // can be compared with the input itself.
    const QString body = QStringLiteral(
        R"(<TimeDomain enabled="%1" tdEnabled="9"><DownSampling from="3" to="-1" step="40"/>)"
        R"(<TimeList><Time value="30"/><Time value="10"/></TimeList></TimeDomain>)"
        R"(<FrequencyDomain enabled="%2" fdEnabled="4" unit="1"><SAR enabled="1" heatEnabled="%3">)"
        R"(<Resolution enabled="1" x="0.25" ux="2" y="0.001" uy="0" z="3.3" uz="5"/></SAR>)"
        R"(<DownSampling from="0.1" to="0.7" step="0.3"/>)"
        R"(<FrequencyList><Frequency value="0.30000000000000004"/><Frequency value="7"/></FrequencyList>)"
        R"(</FrequencyDomain>)");
    // Each row holds time enabled, frequency enabled and heat enabled. They vary separately, so a
    // mix-up between time and the other two would show.
    const char* const switches[][3] = {{"0", "0", "0"}, {"1", "1", "1"}, {"0", "1", "0"}, {"1", "0", "1"}};
    for (const char* tag : kFieldTags) {
        for (const auto& s : switches) {
            QString attributes;
            QString extra;
            if (QLatin1String(tag) == QLatin1String("FieldOnAreaOutput"))
                attributes = QStringLiteral(R"( output3D="0")");
            if (QLatin1String(tag) == QLatin1String("PoyntingVectorOutput"))
                attributes = QStringLiteral(R"( surface="18")");
            if (QLatin1String(tag) == QLatin1String("SurfaceOutput"))
                extra = QStringLiteral(R"(<Current enabled="0" threshold="0.125"/>)");
            // The multi-argument arg() replaces all markers in one pass, so inserted text is not
            // scanned again. The body has its own %1 to %3 and must therefore be filled in before
            // it is inserted.
            const QString xml = QStringLiteral("<%1%2>%3%4</%1>")
                                    .arg(QLatin1String(tag), attributes,
                                         body.arg(QLatin1String(s[0]), QLatin1String(s[1]), QLatin1String(s[2])), extra);
            const std::unique_ptr<CFDTDOutput> o = readOutput(xml);
            const std::string text = written(*o);
            EXPECT_EQ(text, canonical(xml)) << tag;
            // Equal text alone could hide a value the writer drops, so the text is read again and
            // the full state compared too.
            const std::unique_ptr<CFDTDOutput> again = readOutput(QString::fromStdString(text));
            EXPECT_EQ(fieldState(field(again)), fieldState(field(o))) << tag;
            // A copy equals its source, the three switches included.
            const std::unique_ptr<CFDTDObject> copy = o->clone();
            ASSERT_NE(copy, nullptr) << tag;
            EXPECT_EQ(typeid(*copy), typeid(*o)) << tag;
            EXPECT_EQ(fieldState(dynamic_cast<const CFDTDOutputField&>(*copy)), fieldState(field(o))) << tag;
            EXPECT_EQ(written(*copy), text) << tag;
        }
    }
}

TEST(FieldOutputs, TakeTheProjectSampling)
{
    // The project settings are globals, so they are reset before use and again at the end to keep
    // other tests independent of this one.
    fieldFreqSettings.reset();
    fieldTimeSettings.reset();
    QDomDocument d;
    // The zero step matters: it is what the first taker copies, before generating the list changes
    // it to 1.
    readFieldFreqs(fieldFreqSettings, XmlTest::parse(d, QStringLiteral(R"(<FieldFreqs from="1" to="2" step="0" unit="2"/>)")));
    fieldTimeSettings.to = 10;
    fieldTimeSettings.times = {0.5, 0.25};
    // Indices are counted in steps of 1e-12, which makes 10 come out as 10000, 0.25 as 250 and 0.5
    // as 500 in the checks below.
    ASSERT_TRUE(fieldTimeSettings.timeStepIndices(1e-12));

    // An output's own frequencies are replaced; the first taker generates the
    // project list (and sets the project step to 1), later ones copy it.
    std::unique_ptr<CFDTDOutput> line = readOutput(QStringLiteral(
        R"(<FieldOnLineOutput><FrequencyDomain unit="3"><DownSampling from="5" to="6" step="1"/>)"
        R"(<FrequencyList><Frequency value="9"/></FrequencyList></FrequencyDomain></FieldOnLineOutput>)"));
    // Taking the project values changes the output, so the const reference from field() will not
    // do here.
    auto& f = dynamic_cast<CFDTDOutputField&>(*line);
    f.takeFieldFrequencies();
    double from, to, step;
    f.frequencyDownSampling(from, to, step);
    EXPECT_EQ(from, 1.0);
    EXPECT_EQ(to, 2.0);
    EXPECT_EQ(step, 0.0); // taken as it stood before the generation
    EXPECT_EQ(f.frequencyUnit(), 2);
    EXPECT_EQ(f.frequencies(), (std::vector<double>{1, 2}));
    EXPECT_EQ(fieldFreqSettings.step, 1.0);
    EXPECT_EQ(fieldFreqSettings.list, (std::vector<double>{1, 2}));
    // The project step is 1 by now, so this second taker sees 1 where the first saw 0, with the
    // same list.
    CFDTDOutputFieldOnArea area;
    area.takeFieldFrequencies();
    area.frequencyDownSampling(from, to, step);
    EXPECT_EQ(step, 1.0);
    EXPECT_EQ(area.frequencies(), (std::vector<double>{1, 2}));

    f.takeFieldTimes();
    int32_t first, last, interval;
    f.timeDownSampling(first, last, interval);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 10000);
    EXPECT_EQ(interval, 500);
    // The times were given as 0.5, 0.25 but arrive in ascending order.
    EXPECT_EQ(f.timeList(), (std::vector<int32_t>{250, 500}));
    fieldFreqSettings.reset();
    fieldTimeSettings.reset();
}
