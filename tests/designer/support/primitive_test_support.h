#pragma once
// Shared helpers of the primitive tests: XML snippets, reading a primitive
// from its "Operation" element, and measures of the bodies they build.

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "operations/CFDTDOperationCreate.h"
#include "frame/CFDTDUtility.h"
#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Query.h"

namespace PrimitiveTest {

constexpr double kPi = 3.141592653589793;

// Each test runs in a project in millimetres without parameters; the
// previous globals come back afterwards.
class PrimitiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedUnit = g_projectLengthUnit;
        m_savedParameters = g_parameterValues;
        g_projectLengthUnit = 3;
        g_parameterValues.clear();
    }
    void TearDown() override
    {
        g_projectLengthUnit = m_savedUnit;
        g_parameterValues = m_savedParameters;
    }

private:
    int32_t m_savedUnit = 3;
    QMap<QString, double> m_savedParameters;
};

inline QString num(double v) { return QString::number(v, 'g', 17); }

// A value element in the given unit (mm unless told).
inline QString value(const QString& tag, double v, int unit = 3, const QString& svalue = QString())
{
    return QStringLiteral("<%1 value=\"%2\" svalue=\"%3\" unit=\"%4\"/>")
        .arg(tag, num(v), svalue)
        .arg(unit);
}

// A point element, every axis in the given unit (mm unless told).
inline QString point(const QString& tag, double x, double y, double z, int unit = 3)
{
    return QStringLiteral("<%1 x=\"%2\" sx=\"\" ux=\"%5\" y=\"%3\" sy=\"\" uy=\"%5\" z=\"%4\" sz=\"\" uz=\"%5\"/>")
        .arg(tag, num(x), num(y), num(z))
        .arg(unit);
}

inline QString point(const QString& tag, const Modeller::Vec3& p, int unit = 3)
{
    return point(tag, p.x, p.y, p.z, unit);
}

// An "Operation" element with the given extra attributes and children.
inline QString operation(const QString& name, const QString& attributes, const QString& children,
                         int relativeCS = -1)
{
    return QStringLiteral("<Operation name=\"%1\" id=\"7\" relativeCS=\"%2\" %3>%4</Operation>")
        .arg(name)
        .arg(relativeCS)
        .arg(attributes, children);
}

inline QDomElement parse(QDomDocument& document, const QString& xml)
{
    const bool parsed = document.setContent(xml);
    EXPECT_TRUE(parsed) << xml.toStdString();
    return document.documentElement();
}

// The primitive that the factory makes for the element's "name", read from
// the element; null for a name that is no primitive.
inline std::unique_ptr<CFDTDOperationCreate> readPrimitive(const QString& xml)
{
    QDomDocument document;
    const QDomElement element = parse(document, xml);
    auto primitive = CFDTDOperationCreate::createPrimitive(element.attribute(QStringLiteral("name")));
    if (primitive)
        primitive->readXml(element);
    return primitive;
}

inline Modeller::Body build(const QString& xml)
{
    auto primitive = readPrimitive(xml);
    EXPECT_TRUE(primitive != nullptr) << xml.toStdString();
    return primitive ? primitive->apply(nullptr) : Modeller::Body();
}

inline Modeller::Box3 boxOf(const Modeller::Entity& e)
{
    Modeller::Box3 box;
    EXPECT_TRUE(Modeller::tightBox(e, box).ok());
    return box;
}

inline double volumeOf(const Modeller::Entity& e)
{
    double v = 0.0;
    EXPECT_TRUE(Modeller::volumeOf(e, v).ok());
    return v;
}

inline double areaOf(const Modeller::Entity& e)
{
    double a = 0.0;
    EXPECT_TRUE(Modeller::areaOf(e, a).ok());
    return a;
}

inline double lengthOf(const Modeller::Entity& e)
{
    double l = 0.0;
    EXPECT_TRUE(Modeller::lengthOf(e, l).ok());
    return l;
}

inline Modeller::Containment where(const Modeller::Body& body, const Modeller::Vec3& p)
{
    Modeller::Containment c = Modeller::Containment::Outside;
    EXPECT_TRUE(Modeller::pointInBody(body, p, c).ok());
    return c;
}

inline ::testing::AssertionResult sameBox(const Modeller::Box3& actual, const Modeller::Vec3& low,
                                          const Modeller::Vec3& high, double tolerance = 1e-6)
{
    if (actual.empty)
        return ::testing::AssertionFailure() << "the box is empty";
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(actual.low[i] - low[i]) > tolerance || std::fabs(actual.high[i] - high[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "box (" << actual.low.x << ", " << actual.low.y << ", " << actual.low.z << ") - ("
                   << actual.high.x << ", " << actual.high.y << ", " << actual.high.z << "), expected ("
                   << low.x << ", " << low.y << ", " << low.z << ") - (" << high.x << ", " << high.y
                   << ", " << high.z << ")";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult nearRelative(double actual, double expected, double relative = 1e-6)
{
    if (std::fabs(actual - expected) <= relative * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " by more than "
                                         << relative << " relative";
}

} // namespace PrimitiveTest
