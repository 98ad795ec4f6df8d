#include <gtest/gtest.h>

#include <QDomDocument>
#include <cmath>
#include <limits>

#include "frame/SceneNumbers.h"

namespace {

// One element <E a="text"/> (or <E/> when text is null) on line 2 of its
// document, so that the reported line is not the default.
QDomElement element(QDomDocument& document, const char* text)
{
    QByteArray xml = "<Root>\n<E";
    if (text) {
        xml += " a=\"";
        xml += text;
        xml += "\"";
    }
    xml += "/></Root>";
    EXPECT_TRUE(document.setContent(xml)) << xml.constData();
    return document.documentElement().firstChildElement();
}

struct Case {
    const char* text; // null: the attribute is absent
    bool good;        // read as a number of the kind
    double value;     // the value read (the fallback when not good)
};

template <typename Read>
void check(const char* kind, const Case& c, Read read, double fallback)
{
    SceneNumbers::takeErrors();
    QDomDocument document;
    const QDomElement e = element(document, c.text);
    const double got = read(e);
    const std::string label = std::string(kind) + " [" + (c.text ? c.text : "(absent)") + "]";
    EXPECT_EQ(got, c.good ? c.value : fallback) << label;
    const QStringList errors = SceneNumbers::takeErrors();
    if (c.good || !c.text) {
        EXPECT_TRUE(errors.isEmpty()) << label << " " << errors.join('|').toStdString();
        return;
    }
    ASSERT_EQ(errors.size(), 1) << label;
    EXPECT_EQ(errors.front(), QStringLiteral("element E (line 2), attribute \"a\": \"%1\" is not %2")
                                  .arg(QString::fromUtf8(c.text), QString::fromLatin1(kind)))
        << label;
    EXPECT_FALSE(SceneNumbers::hasErrors());
}

} // namespace

TEST(SceneNumbers, WholeNumbers)
{
    const Case cases[] = {
        {"3", true, 3},           {"-7", true, -7},         {"+4", true, 4},
        {"0", true, 0},           {" 12 ", true, 12},       {"2147483647", true, 2147483647.0},
        {"-2147483648", true, -2147483648.0},
        {nullptr, true, 5}, // absent: the fallback, no error
        {"mm", false, 0},         {"3.5", false, 0},        {"", false, 0},
        {" ", false, 0},          {"1e3", false, 0},        {"0x10", false, 0},
        {"2147483648", false, 0}, {"12abc", false, 0},      {"nan", false, 0},
    };
    for (const Case& c : cases)
        check("a whole number", c, [](const QDomElement& e) { return SceneNumbers::wholeNumber(e, "a", 5); }, 5);
}

TEST(SceneNumbers, Flags)
{
    const Case cases[] = {
        {"1", true, 1}, {"0", true, 0}, {"2", true, 1}, {"-1", true, 1}, {nullptr, true, 1},
        {"true", false, 1}, {"yes", false, 1}, {"", false, 1}, {"0.5", false, 1},
    };
    for (const Case& c : cases)
        check("a whole number", c, [](const QDomElement& e) { return SceneNumbers::flag(e, "a", true) ? 1.0 : 0.0; },
              1);
}

TEST(SceneNumbers, Numbers)
{
    const Case good[] = {
        {"2.5", true, 2.5}, {"-1e-3", true, -1e-3}, {"3", true, 3}, {" 4.25 ", true, 4.25},
        {"1E+6", true, 1e6}, {".5", true, 0.5},     {nullptr, true, -1},
    };
    for (const Case& c : good)
        check("a number", c, [](const QDomElement& e) { return SceneNumbers::number(e, "a", -1); }, -1);
    const Case notNumbers[] = {{"mm", false, 0}, {"", false, 0}, {"2,5", false, 0}, {"1.5mm", false, 0},
                               {"--1", false, 0}};
    for (const Case& c : notNumbers)
        check("a number", c, [](const QDomElement& e) { return SceneNumbers::number(e, "a", -1); }, -1);
    const Case notFinite[] = {{"nan", false, 0}, {"inf", false, 0}, {"-inf", false, 0}, {"1e999", false, 0}};
    for (const Case& c : notFinite) {
        SceneNumbers::takeErrors();
        QDomDocument document;
        const double got = SceneNumbers::number(element(document, c.text), "a", -1);
        EXPECT_EQ(got, -1) << c.text;
        const QStringList errors = SceneNumbers::takeErrors();
        ASSERT_EQ(errors.size(), 1) << c.text;
        // Qt reads these as numbers or as overflow; either way they are refused.
        EXPECT_TRUE(errors.front().startsWith(QStringLiteral("element E (line 2), attribute \"a\": \"%1\" is not a")
                                                  .arg(QString::fromLatin1(c.text))))
            << errors.front().toStdString();
    }
}

TEST(SceneNumbers, ErrorsAreKeptInReadingOrderUntilTaken)
{
    SceneNumbers::takeErrors();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray("<Unit name=\"length\" value=\"mm\" scale=\"x\" ok=\"2\"/>")));
    const QDomElement e = document.documentElement();
    EXPECT_EQ(SceneNumbers::wholeNumber(e, "value"), 0);
    EXPECT_EQ(SceneNumbers::number(e, "scale", 1.5), 1.5);
    EXPECT_EQ(SceneNumbers::wholeNumber(e, "ok"), 2);
    EXPECT_EQ(SceneNumbers::wholeNumber(e, "absent", 9), 9);
    EXPECT_TRUE(SceneNumbers::hasErrors());
    EXPECT_EQ(SceneNumbers::takeErrors(),
              (QStringList{"element Unit (line 1), attribute \"value\": \"mm\" is not a whole number",
                           "element Unit (line 1), attribute \"scale\": \"x\" is not a number"}));
    EXPECT_FALSE(SceneNumbers::hasErrors());
    EXPECT_TRUE(SceneNumbers::takeErrors().isEmpty());

    // A long text is cut in the message.
    ASSERT_TRUE(document.setContent("<E a=\"" + QByteArray(1000, 'x') + "\"/>"));
    EXPECT_EQ(SceneNumbers::number(document.documentElement(), "a"), 0.0);
    EXPECT_EQ(SceneNumbers::takeErrors(), QStringList{"element E (line 1), attribute \"a\": \"" + QString(60, 'x') +
                                                      "...\" (1000 characters) is not a number"});
}

// A unit that the scene leaves out, or a value left out beside its unit, is
// kept as a default for the driver's warnings; an expression in the value's
// place, and attributes that are not units or values, keep nothing.
TEST(SceneNumbers, DefaultedUnitsAndValuesAreKept)
{
    struct Row {
        const char* xml; // the element E on line 2
        const char* value; // the value attribute read first, then its unit
        const char* unit;
        int32_t fallback;
        const char* kept; // the kept text, empty for none
    } rows[] = {
        {"<E value=\"20\" unit=\"3\"/>", "value", "unit", 0, ""},
        {"<E value=\"20\"/>", "value", "unit", 0, "element E (line 2) has no attribute \"unit\": unit index 0 is used"},
        {"<E value=\"20\"/>", "value", "unit", 3, "element E (line 2) has no attribute \"unit\": unit index 3 is used"},
        {"<E unit=\"3\"/>", "value", "unit", 0, "element E (line 2) has no attribute \"value\": 0 is used"},
        {"<E svalue=\"w\" unit=\"3\"/>", "value", "unit", 0, ""},
        {"<E/>", "value", "unit", 0,
         "element E (line 2) has no attributes \"value\" and \"unit\": the value is 0 in unit index 0"},
        {"<E svalue=\"w\"/>", "value", "unit", 0, "element E (line 2) has no attribute \"unit\": unit index 0 is used"},
        {"<E x=\"1\"/>", "x", "ux", 0, "element E (line 2) has no attribute \"ux\": unit index 0 is used"},
        {"<E ux=\"3\"/>", "x", "ux", 0, "element E (line 2) has no attribute \"x\": 0 is used"},
        {"<E sx=\"w\" ux=\"3\"/>", "x", "ux", 0, ""},
        {"<E/>", "distance", "condition", 0, ""},
    };
    SceneNumbers::takeDefaults();
    for (const Row& row : rows) {
        QDomDocument document;
        ASSERT_TRUE(bool(document.setContent(QByteArray("<Root>\n") + row.xml + "</Root>"))) << row.xml;
        const QDomElement e = document.documentElement().firstChildElement();
        SceneNumbers::number(e, row.value);
        SceneNumbers::wholeNumber(e, row.unit, row.fallback);
        const QStringList kept = SceneNumbers::takeDefaults();
        EXPECT_EQ(kept.join(QStringLiteral("|")).toStdString(), std::string(row.kept)) << row.xml;
        EXPECT_FALSE(SceneNumbers::hasErrors()) << row.xml;
    }
}

// Attributes that size, index or format something keep a range: a value
// outside it is an error naming the element, its line, the attribute and
// the text, and the fallback is read. Within it, and for other elements of
// the same attribute name, the value is read as given.
TEST(SceneNumbers, RangedAttributes)
{
    const struct {
        const char* tag;
        const char* attribute;
        const char* text;
        const char* bound; // null: read as given
    } rows[] = {
        {"Saving", "precision", "7", nullptr},
        {"Saving", "precision", "17", nullptr},
        {"Saving", "precision", "1", nullptr},
        {"Saving", "precision", "2147483647", "outside 1 to 17, the digits of a saved number"},
        {"Saving", "precision", "18", "outside 1 to 17, the digits of a saved number"},
        {"Saving", "precision", "0", "outside 1 to 17, the digits of a saved number"},
        {"Saving", "precision", "-2147483648", "outside 1 to 17, the digits of a saved number"},
        {"X0", "distance", "32767", nullptr},
        {"X0", "distance", "-3", nullptr},
        {"Z1", "distance", "32768",
         "above 32767, the padding cells of a face (an axis holds at most 32767 lines)"},
        {"Y0", "distance", "2147483647",
         "above 32767, the padding cells of a face (an axis holds at most 32767 lines)"},
        {"Domain", "pmlLayer", "100000000",
         "above 32767, the layers of an absorbing layer (an axis holds at most 32767 lines)"},
        {"Other", "precision", "2147483647", nullptr},
    };
    for (const auto& r : rows) {
        SceneNumbers::takeErrors();
        QDomDocument document;
        const QByteArray xml = QByteArray("<Root>\n<") + r.tag + " " + r.attribute + "=\"" + r.text + "\"/></Root>";
        ASSERT_TRUE(document.setContent(xml)) << xml.constData();
        const QDomElement e = document.documentElement().firstChildElement();
        const int32_t got = SceneNumbers::wholeNumber(e, r.attribute, 5);
        const QStringList errors = SceneNumbers::takeErrors();
        const std::string label = std::string(r.tag) + " " + r.attribute + "=" + r.text;
        if (!r.bound) {
            EXPECT_EQ(got, QByteArray(r.text).toInt()) << label;
            EXPECT_TRUE(errors.isEmpty()) << label << " " << errors.join('|').toStdString();
            continue;
        }
        EXPECT_EQ(got, 5) << label;
        ASSERT_EQ(errors.size(), 1) << label;
        EXPECT_EQ(errors.front(), QStringLiteral("element %1 (line 2), attribute \"%2\": \"%3\" is %4")
                                      .arg(QLatin1String(r.tag), QLatin1String(r.attribute), QLatin1String(r.text),
                                           QLatin1String(r.bound)))
            << label;
    }
}
