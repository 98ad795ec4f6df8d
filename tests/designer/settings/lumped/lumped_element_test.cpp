/*
 * Checks reading, writing, cloning and validation of resistors, capacitors and inductors. Most
 * tests build elements from short XML texts through readElement, which picks the class from the
 * tag. The helpers records and siUnit then let the same loops check all three classes, although
 * each holds different values. A stored value is a number plus an index into a unit table, and the
 * tests check both the raw pair and its conversion to SI.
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
#include "settings/lumped/CFDTDCapacitor.h"
#include "settings/lumped/CFDTDInductor.h"
#include "settings/lumped/CFDTDLambdaElement.h"
#include "settings/lumped/CFDTDResistor.h"
#include "support/xml_test_support.h"

using XmlTest::canonical;

namespace {

// A new element of the class that the text's tag names, read from the text.
std::unique_ptr<CFDTDLambdaElement> readElement(const QString& text)
{
    // Tag names are compared exactly, including case. Any other tag gives the plain base element,
    // for which records returns nothing. The caller owns the result.
    QDomDocument d;
    const QDomElement e = XmlTest::parse(d, text);
    std::unique_ptr<CFDTDLambdaElement> element;
    if (e.tagName() == QLatin1String("Resistor"))
        element = std::make_unique<CFDTDResistor>();
    else if (e.tagName() == QLatin1String("Capacitor"))
        element = std::make_unique<CFDTDCapacitor>();
    else if (e.tagName() == QLatin1String("Inductor"))
        element = std::make_unique<CFDTDInductor>();
    else
        element = std::make_unique<CFDTDLambdaElement>();
    element->readXml(e);
    return element;
}

// Gives the element's XML in canonical form, so that it can be compared with expected texts passed
// through the same function. The document serves only to create the nodes.
std::string written(const CFDTDLambdaElement& element)
{
    QDomDocument d;
    return canonical(element.writeXml(d));
}

// The value records of an element in a fixed order: the resistor's
// resistance; the capacitor's capacitance; the inductor's inductance, then
// its resistance.
std::vector<const ExpressionValue*> records(const CFDTDLambdaElement& element)
{
    // The order matters because the reader test matches the records by index with its expected
    // values. The pointers refer into the element and are valid only while it lives. A new element
    // class needs a branch here and in editableRecords: without one the vector is empty, and loops
    // over it check nothing.
    if (auto* r = dynamic_cast<const CFDTDResistor*>(&element))
        return {&r->resistance()};
    if (auto* c = dynamic_cast<const CFDTDCapacitor*>(&element))
        return {&c->capacitance()};
    if (auto* l = dynamic_cast<const CFDTDInductor*>(&element))
        return {&l->inductance(), &l->resistance()};
    return {};
}

// The same records, to be changed.
std::vector<ExpressionValue*> editableRecords(CFDTDLambdaElement& element)
{
    if (auto* r = dynamic_cast<CFDTDResistor*>(&element))
        return {&r->resistance()};
    if (auto* c = dynamic_cast<CFDTDCapacitor*>(&element))
        return {&c->capacitance()};
    if (auto* l = dynamic_cast<CFDTDInductor*>(&element))
        return {&l->inductance(), &l->resistance()};
    return {};
}

const double* siScale(const ExpressionValue& v)
{
    return v.unitScale();
}

// The SI unit of a record's table: ohm 0, farad 4, henry 2.
int32_t siUnit(const ExpressionValue& v)
{
    // The comparison is by address, so it asks which table the record uses, not what the table
    // contains. A record with any other table is treated as a resistance. For example, 2 at
    // capacitance unit 0, converted to unit 4, gives 2e-12.
    if (v.unitScale() == g_capacitanceUnitScale)
        return 4;
    if (v.unitScale() == g_inductanceUnitScale)
        return 2;
    return 0;
}

// An expected record: the number and unit index as stored, and the same quantity in SI units,
// written out by hand so that the conversion is checked against an independent figure.
struct Value {
    double value;
    int32_t unit;
    double si; // in ohms, farads or henries
};

} // namespace

TEST(LumpedElement, ConstructionDefaults)
{
    CFDTDResistor r;
    CFDTDCapacitor c;
    CFDTDInductor l;
    EXPECT_EQ(r.name(), QStringLiteral("resistor"));
    EXPECT_EQ(c.name(), QStringLiteral("capacitor"));
    EXPECT_EQ(l.name(), QStringLiteral("inductor"));
    // The vector type is spelled out because the three addresses have different types, and a bare
    // braced list could not settle on a common base pointer.
    for (const CFDTDLambdaElement* e : std::vector<const CFDTDLambdaElement*>{&r, &c, &l}) {
        EXPECT_EQ(e->direction(), 0);
        EXPECT_EQ(e->id(), -1);
        EXPECT_TRUE(e->isValid());
    }
    EXPECT_FALSE(r.isVia());
    EXPECT_EQ(r.resistance().unitScale(), g_resistanceUnitScale);
    EXPECT_EQ(c.capacitance().unitScale(), g_capacitanceUnitScale);
    EXPECT_EQ(l.inductance().unitScale(), g_inductanceUnitScale);
    EXPECT_EQ(l.resistance().unitScale(), g_resistanceUnitScale);
    // The default unit index is 1, but a child element without a unit attribute reads as 0. An
    // absent child and a child without a unit therefore give different units.
    EXPECT_EQ(c.capacitance().unit(), 1); // nanofarads
    EXPECT_EQ(l.inductance().unit(), 1);  // millihenries
}

// Runs each text through the reader and checks direction, via flag, raw values and SI values. An
// absent child leaves the default, while a present but empty one sets 0 in unit 0: a bare Resistor
// has 50 ohms, but one with an empty Resistance has 0.
TEST(LumpedElement, ReaderTable)
{
    // The values follow the order of records, not that of the XML. The inductor whose Resistance
    // comes first in the text still lists its inductance first.
    struct Case {
        const char* xml;
        int32_t direction;
        bool via; // resistors only
        std::vector<Value> values;
    };
    const Case cases[] = {
        // A value without unit reads unit 0: 2 pF.
        {"<Capacitor><Capacitance value=\"2\"/></Capacitor>", 0, false, {{2, 0, 2e-12}}},
        // No children: the defaults, 0 mH and 50 ohm.
        {"<Inductor/>", 0, false, {{0, 1, 0}, {50, 0, 50}}},
        {"<Resistor/>", 0, false, {{50, 0, 50}}},
        {"<Capacitor/>", 0, false, {{0, 1, 0}}},
        // The via keeps its resistance; only the case replaces it by 0.
        {"<Resistor via=\"1\"><Resistance value=\"100\"/></Resistor>", 0, true, {{100, 0, 100}}},
        {"<Resistor direction=\"2\" via=\"-3\"><Resistance value=\"4.7\" unit=\"1\"/></Resistor>", 2, true,
         {{4.7, 1, 4700}}},
        {"<Resistor via=\"0\"><Resistance/></Resistor>", 0, false, {{0, 0, 0}}},
        // The last child wins.
        {"<Capacitor direction=\"1\"><Capacitance value=\"3\" unit=\"2\"/><Capacitance value=\"4\" unit=\"3\"/>"
         "</Capacitor>",
         1, false, {{4, 3, 4e-3}}},
        {"<Inductor direction=\"1\"><Resistance value=\"7\" unit=\"2\"/><Inductance value=\"3\" unit=\"0\"/>"
         "</Inductor>",
         1, false, {{3, 0, 3e-6}, {7, 2, 7e6}}},
        {"<Inductor><Inductance value=\"0.5\" unit=\"2\"/></Inductor>", 0, false, {{0.5, 2, 0.5}, {50, 0, 50}}},
        // Children of the other classes are not read.
        {"<Capacitor><Resistance value=\"9\"/><Inductance value=\"9\"/></Capacitor>", 0, false, {{0, 1, 0}}},
        {"<Resistor><Capacitance value=\"9\"/></Resistor>", 0, false, {{50, 0, 50}}},
    };
    // Drops errors left by earlier tests, because the check at the end of each case would
    // otherwise blame them on this table.
    SceneNumbers::takeErrors();
    for (const Case& c : cases) {
        auto e = readElement(QLatin1String(c.xml));
        EXPECT_EQ(e->direction(), c.direction) << c.xml;
        if (auto* r = dynamic_cast<const CFDTDResistor*>(e.get())) {
            // Any non-zero number counts as true, as the case with via -3 shows.
            EXPECT_EQ(r->isVia(), c.via) << c.xml;
        }
        const std::vector<const ExpressionValue*> got = records(*e);
        // Must stop the test on a mismatch, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(got.size(), c.values.size()) << c.xml;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->storedValue(), c.values[i].value) << c.xml << " #" << i;
            EXPECT_EQ(got[i]->unit(), c.values[i].unit) << c.xml << " #" << i;
            EXPECT_TRUE(got[i]->expression().isEmpty()) << c.xml;
            // The tolerance is relative, because the expected values run from 2e-12 to 7e6. For
            // 4700 it is 4.7e-9; for an expected 0 it is 0, so the result must then be exact.
            EXPECT_NEAR(CFDTDUtility::convertUnit(got[i]->storedValue(), siScale(*got[i]), got[i]->unit(),
                                                  siUnit(*got[i])),
                        c.values[i].si, 1e-12 * std::fabs(c.values[i].si))
                << c.xml << " #" << i;
        }
        EXPECT_TRUE(e->isValid()) << c.xml;
        EXPECT_FALSE(SceneNumbers::hasErrors()) << c.xml;
    }
}

// The svalue attribute is ignored on reading, so the record has its number but no expression text.
TEST(LumpedElement, ValueTextIsNotReadFromTheProject)
{
    auto e = readElement(QStringLiteral("<Resistor><Resistance value=\"3\" svalue=\"r*2\"/></Resistor>"));
    EXPECT_TRUE(records(*e)[0]->expression().isEmpty());
}

// Checks two things for each text: the first write gives back the source, so reading lost nothing,
// and a second read and write changes nothing more. Comparing only the two writes would miss a
// field dropped by the first read.
TEST(LumpedElement, WriteThenReadKeepsEveryField)
{
    // Written in full, as the writer gives them.
    const char* texts[] = {
        "<Resistor direction=\"1\" via=\"1\"><Resistance value=\"100\" unit=\"0\"/></Resistor>",
        "<Resistor direction=\"0\" via=\"0\"><Resistance value=\"0.25\" unit=\"2\"/></Resistor>",
        "<Capacitor direction=\"2\"><Capacitance value=\"1e-06\" unit=\"4\"/></Capacitor>",
        "<Inductor direction=\"1\"><Inductance value=\"3.5\" unit=\"0\"/><Resistance value=\"75\" unit=\"1\"/>"
        "</Inductor>",
        // Out-of-range numbers are kept as read, never made valid.
        "<Capacitor direction=\"7\"><Capacitance value=\"1\" unit=\"9\"/></Capacitor>",
    };
    for (const char* text : texts) {
        auto e = readElement(QLatin1String(text));
        const std::string once = written(*e);
        EXPECT_EQ(once, canonical(QLatin1String(text))) << text;
        auto again = readElement(QString::fromStdString(once));
        EXPECT_EQ(written(*again), once) << text;
    }
    // Defaults written and read back.
    for (const char* tag : {"Resistor", "Capacitor", "Inductor"}) {
        // Only the direction is given, so the writer has to supply all the other values from the
        // defaults, and the reader has to take them back unchanged.
        auto fresh = readElement(QStringLiteral("<%1 direction=\"0\"/>").arg(QLatin1String(tag)));
        const std::string defaults = written(*fresh);
        EXPECT_EQ(written(*readElement(QString::fromStdString(defaults))), defaults) << tag;
    }
    EXPECT_EQ(written(CFDTDInductor()),
              canonical(QStringLiteral("<Inductor direction=\"0\"><Inductance value=\"0\" unit=\"1\"/>"
                                       "<Resistance value=\"50\" unit=\"0\"/></Inductor>")));
    // The base class writes its own tag and the direction, but cannot be cloned. Code that clones
    // through a base pointer has to expect null.
    CFDTDLambdaElement base;
    base.setDirection(2);
    EXPECT_EQ(written(base), canonical(QStringLiteral("<LambdaElement direction=\"2\"/>")));
    EXPECT_EQ(base.clone(), nullptr);
}

// A clone carries over what the element itself describes, including expression texts and unit
// tables. The name and id start afresh: the copy has the default name and id -1.
TEST(LumpedElement, CloneCopiesDirectionValuesAndTextsNotTheObjectPart)
{
    const char* texts[] = {
        "<Resistor direction=\"2\" via=\"1\"><Resistance value=\"33\" unit=\"1\"/></Resistor>",
        "<Capacitor direction=\"1\"><Capacitance value=\"2\" unit=\"3\"/></Capacitor>",
        "<Inductor direction=\"2\"><Inductance value=\"4\" unit=\"2\"/><Resistance value=\"1\" unit=\"2\"/>"
        "</Inductor>",
    };
    for (const char* text : texts) {
        auto e = readElement(QLatin1String(text));
        // Taken before the renaming, because the copy is expected to have this name and not the
        // new one.
        const QString defaultName = e->name();
        e->setName(QStringLiteral("load"));
        e->setId(8);
        // Each record gets its own text, p0 and then p1, so that a clone which swapped an
        // inductor's inductance and resistance would be noticed.
        int k = 0;
        for (ExpressionValue* v : editableRecords(*e))
            v->setExpression(QStringLiteral("p%1").arg(k++));
        std::unique_ptr<CFDTDObject> copy = e->clone();
        auto* typed = dynamic_cast<CFDTDLambdaElement*>(copy.get());
        // The cast gives null both when clone returned null and when the copy is of an unrelated
        // class. The lines below dereference the pointer, so the test has to end here in either
        // case.
        ASSERT_NE(typed, nullptr) << text;
        // The cast alone would accept any class derived from the base; typeid requires exactly the
        // same one.
        EXPECT_EQ(typeid(*typed), typeid(*e)) << text;
        // The written form covers direction, via flag, numbers and units in one comparison. Names,
        // ids and expressions are compared separately.
        EXPECT_EQ(written(*typed), written(*e)) << text;
        EXPECT_EQ(typed->name(), defaultName) << text;
        EXPECT_EQ(typed->id(), -1) << text;
        const auto from = records(*e);
        const auto to = records(*typed);
        ASSERT_EQ(from.size(), to.size());
        for (size_t i = 0; i < from.size(); ++i) {
            EXPECT_EQ(to[i]->expression(), from[i]->expression()) << text;
            EXPECT_EQ(to[i]->unitScale(), from[i]->unitScale()) << text;
            EXPECT_EQ(to[i]->unit(), from[i]->unit()) << text;
        }
    }
}

// Directions 0 to 2 are valid, as are units 0 to 2 for resistance and inductance and 0 to 4 for
// capacitance. One bad record is enough to make the whole element invalid: an inductor with a good
// inductance still fails when its resistance has unit 3.
TEST(LumpedElement, DirectionOrUnitOutsideItsTableIsInvalidAndNeverIndexed)
{
    struct Case {
        const char* xml;
        bool valid;
    };
    const Case cases[] = {
        {"<Resistor direction=\"2\"><Resistance value=\"1\" unit=\"2\"/></Resistor>", true},
        {"<Resistor direction=\"3\"/>", false},
        {"<Capacitor direction=\"-1\"/>", false},
        {"<Resistor><Resistance value=\"1\" unit=\"3\"/></Resistor>", false},
        {"<Resistor><Resistance value=\"1\" unit=\"-1\"/></Resistor>", false},
        {"<Capacitor><Capacitance value=\"1\" unit=\"4\"/></Capacitor>", true},
        {"<Capacitor><Capacitance value=\"1\" unit=\"5\"/></Capacitor>", false},
        {"<Inductor><Inductance value=\"1\" unit=\"3\"/></Inductor>", false},
        {"<Inductor><Resistance value=\"1\" unit=\"3\"/></Inductor>", false},
        {"<Inductor direction=\"1\"><Inductance value=\"1\" unit=\"2\"/><Resistance value=\"1\" unit=\"2\"/>"
         "</Inductor>",
         true},
    };
    for (const Case& c : cases) {
        auto e = readElement(QLatin1String(c.xml));
        EXPECT_EQ(e->isValid(), c.valid) << c.xml;
        // A unit outside its table converts to NaN, never to a number read
        // beside the table.
        for (const ExpressionValue* v : records(*e)) {
            // The target unit from siUnit lies inside its table, so a NaN here can be put down to
            // the record's own unit.
            const double si = CFDTDUtility::convertUnit(v->storedValue(), v->unitScale(), v->unit(), siUnit(*v));
            const bool unitInTable = v->unit() >= 0 && v->unit() < CFDTDUtility::unitTableSize(v->unitScale());
            // Compared in both directions: a bad unit must give NaN, and a good one must not. A
            // resistor with direction 3 is invalid, yet its default resistance still converts to a
            // number, because the direction plays no part in the conversion.
            EXPECT_EQ(std::isnan(si), !unitInTable) << c.xml;
        }
    }
}
