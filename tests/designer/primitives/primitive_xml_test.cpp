// Reading and writing the primitives' "Operation" elements: the factory,
// the reading rules (missing attributes, units, expressions, repeated and
// reordered children), referenced parameters, and read/write round trips.

#include "support/primitive_test_support.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

using namespace PrimitiveTest;
using Modeller::Body;
using Modeller::Vec3;

namespace {

class PrimitiveXml : public PrimitiveFixture {};

TEST_F(PrimitiveXml, FactoryKnowsTheBasicPrimitivesByExactName)
{
    const char* names[] = {"CreateCuboid",  "CreateSphere",  "CreateCylinder", "CreateCone",     "CreateTorus",
                           "CreateRectangle", "CreateRound", "CreateEllipse",  "CreatePolygon",  "CreateLine",
                           "CreatePlumbline", "CreateSpline", "CreatePoint",   "CreateGroup"};
    for (const char* name : names) {
        auto p = CFDTDOperationCreate::createPrimitive(QString::fromLatin1(name));
        ASSERT_TRUE(p != nullptr) << name;
        EXPECT_EQ(p->name(), QString::fromLatin1(name));
        EXPECT_EQ(p->relativeCS(), nullptr);
    }
    for (const char* name : {"createcuboid", "CreateCuboid ", "Sweep", "Move", ""})
        EXPECT_TRUE(CFDTDOperationCreate::createPrimitive(QString::fromLatin1(name)) == nullptr) << name;
}

TEST_F(PrimitiveXml, NameAndIdComeFromTheElement)
{
    auto p = readPrimitive(QStringLiteral("<Operation name=\"CreateSphere\" id=\"42\"/>"));
    ASSERT_TRUE(p != nullptr);
    EXPECT_EQ(p->id(), 42);
    auto q = readPrimitive(QStringLiteral("<Operation name=\"CreateSphere\" id=\"x1\"/>"));
    EXPECT_EQ(q->id(), 0);
    // No "Radius" element: the constructor's radius 0 stays, no body.
    EXPECT_TRUE(q->apply(nullptr).isNull());
}

TEST_F(PrimitiveXml, PointWithoutUnitsReadsNanometres)
{
    // x = 5 nm in a project in millimetres.
    const Body body = build(operation(QStringLiteral("CreateSphere"), QString(),
                                      value("Radius", 1) + QStringLiteral("<Center x=\"5000000\" y=\"0\" z=\"0\"/>")));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(sameBox(boxOf(body), Vec3(4, -1, -1), Vec3(6, 1, 1)));
    // A value element without "unit" is in nanometres too, while a value
    // whose element is absent keeps the metre of the constructor.
    const Body nm = build(operation(QStringLiteral("CreateSphere"), QString(),
                                    QStringLiteral("<Radius value=\"2000000\" svalue=\"\"/>") + point("Center", 0, 0, 0)));
    ASSERT_FALSE(nm.isNull());
    EXPECT_TRUE(nearRelative(volumeOf(nm), 4.0 / 3.0 * kPi * 8));
}

TEST_F(PrimitiveXml, ExpressionsWinOverStoredNumbersUnlessTheyFail)
{
    g_parameterValues.insert(QStringLiteral("a"), 3);
    const struct {
        QString svalue;
        double stored;
        double expected; // radius in mm (unit 3)
    } cases[] = {
        {QStringLiteral("a*2"), 100, 6},
        {QStringLiteral("missing"), 2, 2},      // unknown name: the stored number
        {QStringLiteral("(a"), 1.5, 1.5},       // malformed: the stored number
        {QString(), 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svalue.toStdString());
        auto sphere = readPrimitive(operation(QStringLiteral("CreateSphere"), QString(),
                                              value("Radius", c.stored, 3, c.svalue) + point("Center", 0, 0, 0)));
        const Body body = sphere->apply(nullptr);
        ASSERT_FALSE(body.isNull());
        EXPECT_TRUE(sameBox(boxOf(body), Vec3(-c.expected, -c.expected, -c.expected),
                            Vec3(c.expected, c.expected, c.expected)));
        // The stored number is never rewritten: writing gives it back.
        QDomDocument out;
        const QDomElement radius = sphere->writeXml(out).firstChildElement(QStringLiteral("Radius"));
        EXPECT_EQ(radius.attribute(QStringLiteral("value")).toDouble(), c.stored);
        EXPECT_EQ(radius.attribute(QStringLiteral("svalue")), c.svalue);
    }
}

TEST_F(PrimitiveXml, UnitIndexOutsideTheTableGivesNoBody)
{
    // The length has no defined value: nothing is built, and nothing with
    // undefined coordinates reaches the modeller.
    const QString cases[] = {
        operation(QStringLiteral("CreateCuboid"), QString(),
                  value("Width", 1, 8) + value("Depth", 1) + value("Height", 1) + point("RefPoint", 0, 0, 0)),
        operation(QStringLiteral("CreateCuboid"), QString(),
                  value("Width", 1) + value("Depth", 1) + value("Height", 1) + point("RefPoint", 0, 0, 0, -1)),
        operation(QStringLiteral("CreateSphere"), QString(), value("Radius", 1, 12) + point("Center", 0, 0, 0)),
        operation(QStringLiteral("CreatePoint"), QString(), point("Position", 1, 2, 3, 99)),
        operation(QStringLiteral("CreateRectangle"), QStringLiteral("axis=\"2\""),
                  value("Width", 1) + value("Height", 1, 8) + point("RefPoint", 0, 0, 0)),
        operation(QStringLiteral("CreatePlumbline"), QStringLiteral("axis=\"2\""),
                  value("Length", 1) + point("RefPoint", 0, 0, 0, 8)),
    };
    for (const QString& xml : cases)
        EXPECT_TRUE(build(xml).isNull()) << xml.toStdString();
}

TEST_F(PrimitiveXml, ChildrenInAnyOrderAndTheLastRepeatWins)
{
    const Body body = build(operation(QStringLiteral("CreateCone"), QStringLiteral("axis=\"2\""),
                                      point("Center", 0, 0, 0) + value("Height", 1) + value("TopRadius", 1) +
                                          value("BottomRadius", 9) + QStringLiteral("<Junk value=\"3\"/>") +
                                          value("BottomRadius", 1) + value("Height", 2)));
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(volumeOf(body), kPi * 2));
}

TEST_F(PrimitiveXml, ReferencedParametersAreDistinctAndAscending)
{
    const struct {
        QString xml;
        QStringList names;
    } cases[] = {
        {operation(QStringLiteral("CreateCuboid"), QString(),
                   value("Width", 1, 3, QStringLiteral("zeta+alpha")) + value("Depth", 1, 3, QStringLiteral("alpha")) +
                       value("Height", 1) +
                       QStringLiteral("<RefPoint x=\"0\" sx=\"mid*2\" ux=\"3\" y=\"0\" sy=\"\" uy=\"3\" z=\"0\" "
                                      "sz=\"sin(beta)\" uz=\"3\"/>")),
         {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("mid"), QStringLiteral("zeta")}},
        {operation(QStringLiteral("CreateSphere"), QString(), value("Radius", 1) + point("Center", 0, 0, 0)), {}},
        {operation(QStringLiteral("CreateEllipse"), QStringLiteral("ratio=\"1\" sratio=\"q/2\" axis=\"2\""),
                   point("Center", 0, 0, 0) + point("MajorAxis", 1, 0, 0)),
         {QStringLiteral("q")}},
        {operation(QStringLiteral("CreateLine"), QString(),
                   QStringLiteral("<Positions><Position x=\"0\" sx=\"b\" ux=\"3\" y=\"0\" sy=\"a\" uy=\"3\" z=\"0\" "
                                  "sz=\"\" uz=\"3\"/><Position x=\"0\" sx=\"\" ux=\"3\" y=\"0\" sy=\"\" uy=\"3\" "
                                  "z=\"0\" sz=\"b-c\" uz=\"3\"/></Positions>")),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {operation(QStringLiteral("CreatePlumbline"), QStringLiteral("axis=\"0\""),
                   value("Length", 1, 3, QStringLiteral("L")) + point("RefPoint", 0, 0, 0)),
         {QStringLiteral("L")}},
        {operation(QStringLiteral("CreateTorus"), QStringLiteral("axis=\"0\""),
                   value("Radius", 1, 3, QStringLiteral("R")) + value("MinorRadius", 1, 3, QStringLiteral("r")) +
                       point("Center", 0, 0, 0)),
         {QStringLiteral("R"), QStringLiteral("r")}},
    };
    for (const auto& c : cases) {
        auto p = readPrimitive(c.xml);
        ASSERT_TRUE(p != nullptr);
        EXPECT_EQ(p->referencedParameters(), c.names) << c.xml.toStdString();
    }
}

// Every attribute of `expected` (and, recursively, of its child elements,
// matched by position) is on `actual` with the same text or the same number.
::testing::AssertionResult holdsAttributes(const QDomElement& actual, const QDomElement& expected)
{
    if (actual.tagName() != expected.tagName())
        return ::testing::AssertionFailure() << "element " << actual.tagName().toStdString() << " is not "
                                             << expected.tagName().toStdString();
    const QDomNamedNodeMap attributes = expected.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        const QString want = attributes.item(i).nodeValue();
        if (!actual.hasAttribute(name))
            return ::testing::AssertionFailure() << expected.tagName().toStdString() << " lacks " << name.toStdString();
        const QString got = actual.attribute(name);
        bool a = false, b = false;
        const double x = got.toDouble(&a), y = want.toDouble(&b);
        if (got != want && !(a && b && x == y))
            return ::testing::AssertionFailure() << expected.tagName().toStdString() << " " << name.toStdString()
                                                 << " = " << got.toStdString() << ", expected " << want.toStdString();
    }
    QDomElement e = expected.firstChildElement();
    QDomElement g = actual.firstChildElement();
    for (; !e.isNull(); e = e.nextSiblingElement(), g = g.nextSiblingElement()) {
        if (g.isNull())
            return ::testing::AssertionFailure() << "missing child " << e.tagName().toStdString();
        const auto inner = holdsAttributes(g, e);
        if (!inner)
            return inner;
    }
    return ::testing::AssertionSuccess();
}

QString serialized(const QDomElement& e)
{
    QDomDocument document;
    document.appendChild(document.importNode(e, true));
    return document.toString();
}

const QString kLinks = QStringLiteral("<Sources/><Targets/>");

QString roundTripText(const QString& name, const QString& attributes, const QString& children)
{
    return QStringLiteral("<Operation name=\"%1\" id=\"5\" relativeCS=\"-1\" %2>").arg(name, attributes) + kLinks +
           children + QStringLiteral("</Operation>");
}

TEST_F(PrimitiveXml, EveryPrimitiveWritesWhatItRead)
{
    g_parameterValues.insert(QStringLiteral("a"), 2);
    const QString positions =
        QStringLiteral("<Positions>") + point("Position", 0, 0, 0) + point("Position", 1.25, 0, 0, 4) +
        QStringLiteral("<Position x=\"3\" sx=\"a+1\" ux=\"3\" y=\"0.1\" sy=\"\" uy=\"7\" z=\"-2\" sz=\"\" uz=\"0\"/>") +
        QStringLiteral("</Positions>");
    const QString texts[] = {
        roundTripText(QStringLiteral("CreateCuboid"), QString(),
                      value("Width", 1.5) + value("Depth", -2, 4, QStringLiteral("a*3")) + value("Height", 0.1, 7) +
                          point("RefPoint", 1, -2, 3.25)),
        roundTripText(QStringLiteral("CreateCone"), QStringLiteral("axis=\"1\""),
                      value("BottomRadius", 2) + value("TopRadius", 0.5) + value("Height", -3, 3, QStringLiteral("a")) +
                          point("Center", 0, 1, 0)),
        roundTripText(QStringLiteral("CreateCylinder"), QStringLiteral("axis=\"0\""),
                      value("Radius", 1) + value("Height", 2) + point("Center", 0.3, 0, 0)),
        roundTripText(QStringLiteral("CreateSphere"), QString(), value("Radius", 0.7, 4) + point("Center", 1, 2, 3)),
        roundTripText(QStringLiteral("CreateTorus"), QStringLiteral("axis=\"2\""),
                      value("Radius", 5) + value("MinorRadius", 1, 3, QStringLiteral("a/4")) + point("Center", 0, 0, 1)),
        roundTripText(QStringLiteral("CreatePoint"), QString(), point("Position", 1e-3, 2, 3)),
        roundTripText(QStringLiteral("CreateRectangle"), QStringLiteral("axis=\"1\""),
                      value("Width", 4) + value("Height", 5) + point("RefPoint", 1, 2, 3)),
        roundTripText(QStringLiteral("CreateRound"), QStringLiteral("axis=\"0\""),
                      value("Radius", 2.5) + point("Center", 1, 2, 3)),
        roundTripText(QStringLiteral("CreateEllipse"), QStringLiteral("ratio=\"2\" sratio=\"a\" axis=\"2\""),
                      point("Center", 1, 2, 3) + point("MajorAxis", 1, 0, 0)),
        roundTripText(QStringLiteral("CreatePolygon"), QString(), positions),
        roundTripText(QStringLiteral("CreateLine"), QString(), positions),
        roundTripText(QStringLiteral("CreateSpline"), QString(), positions),
        roundTripText(QStringLiteral("CreatePlumbline"), QStringLiteral("inverse=\"1\" axis=\"2\""),
                      value("Length", 5, 3, QStringLiteral("a")) + point("RefPoint", 0, 0, 1)),
        roundTripText(QStringLiteral("CreateGroup"), QString(), QString()),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QDomDocument source;
        const QDomElement original = parse(source, text);
        auto first = readPrimitive(text);
        ASSERT_TRUE(first != nullptr);
        QDomDocument out1;
        const QDomElement written1 = first->writeXml(out1);
        EXPECT_TRUE(holdsAttributes(written1, original));
        EXPECT_EQ(written1.firstChildElement().tagName(), QStringLiteral("Sources"));
        EXPECT_EQ(written1.firstChildElement().nextSiblingElement().tagName(), QStringLiteral("Targets"));

        // Reading what was written and writing again gives the same text,
        // and the same body.
        const QString text1 = serialized(written1);
        auto second = readPrimitive(text1);
        ASSERT_TRUE(second != nullptr);
        QDomDocument out2;
        EXPECT_EQ(serialized(second->writeXml(out2)), text1);
        const Body b1 = first->apply(nullptr), b2 = second->apply(nullptr);
        EXPECT_EQ(b1.isNull(), b2.isNull());
        if (!b1.isNull() && !b2.isNull()) {
            const Modeller::Box3 box = boxOf(b1);
            EXPECT_TRUE(sameBox(boxOf(b2), box.low, box.high, 1e-12));
        }
        EXPECT_EQ(first->referencedParameters(), second->referencedParameters());
    }
}

TEST_F(PrimitiveXml, WrittenNumbersReadBackExactly)
{
    const double awkward[] = {0.1, 1.0 / 3.0, 2.718281828459045, -1e-300, 6.02214076e23, 123456789.123456789};
    for (double v : awkward) {
        auto p = readPrimitive(operation(QStringLiteral("CreateSphere"), QString(),
                                         value("Radius", v) + point("Center", v, -v, v)));
        QDomDocument out;
        const QDomElement e = p->writeXml(out);
        EXPECT_EQ(e.firstChildElement(QStringLiteral("Radius")).attribute(QStringLiteral("value")).toDouble(), v);
        EXPECT_EQ(e.firstChildElement(QStringLiteral("Center")).attribute(QStringLiteral("y")).toDouble(), -v);
    }
}

TEST_F(PrimitiveXml, PlumblineFlagsAndMissingAttributes)
{
    // "inverse" absent reads false although a new plumb line is inverted;
    // the writer then gives 0.
    const struct {
        QString attributes;
        QString inverse;
        QString axis;
    } cases[] = {
        {QString(), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("inverse=\"7\" axis=\"2\""), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("inverse=\"yes\" axis=\"y\""), QStringLiteral("0"), QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        auto p = readPrimitive(operation(QStringLiteral("CreatePlumbline"), c.attributes, value("Length", 1)));
        QDomDocument out;
        const QDomElement e = p->writeXml(out);
        EXPECT_EQ(e.attribute(QStringLiteral("inverse")), c.inverse) << c.attributes.toStdString();
        EXPECT_EQ(e.attribute(QStringLiteral("axis")), c.axis) << c.attributes.toStdString();
    }
    auto fresh = CFDTDOperationCreate::createPrimitive(QStringLiteral("CreatePlumbline"));
    QDomDocument out;
    EXPECT_EQ(fresh->writeXml(out).attribute(QStringLiteral("inverse")), QStringLiteral("1"));
}

TEST_F(PrimitiveXml, ReadingAgainReplacesThePointLists)
{
    auto line = readPrimitive(roundTripText(
        QStringLiteral("CreateLine"), QString(),
        QStringLiteral("<Positions>") + point("Position", 0, 0, 0) + point("Position", 1, 0, 0) +
            QStringLiteral("</Positions>")));
    QDomDocument document;
    line->readXml(parse(document, roundTripText(QStringLiteral("CreateLine"), QString(),
                                                QStringLiteral("<Positions>") + point("Position", 0, 0, 0) +
                                                    point("Position", 0, 7, 0) + QStringLiteral("</Positions>"))));
    const Body body = line->apply(nullptr);
    ASSERT_FALSE(body.isNull());
    EXPECT_TRUE(nearRelative(lengthOf(body), 7));
}

} // namespace
