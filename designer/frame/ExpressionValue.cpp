#include "ExpressionValue.h"

#include <QDomElement>

ExpressionValue::ExpressionValue(int32_t unit, const double* unitScale)
    : m_unit(unit), m_unitScale(unitScale)
{
}

double ExpressionValue::value() const
{
    return CFDTDUtility::scaledValue(m_value, m_expression, m_unit);
}

void ExpressionValue::readXml(const QDomElement& element)
{
    m_value = element.attribute(QStringLiteral("value")).toDouble();
    m_expression = element.attribute(QStringLiteral("svalue"));
    m_unit = element.attribute(QStringLiteral("unit")).toInt();
}

void ExpressionPoint::readXml(const QDomElement& element)
{
    x = element.attribute(QStringLiteral("x")).toDouble();
    sx = element.attribute(QStringLiteral("sx"));
    ux = element.attribute(QStringLiteral("ux")).toInt();
    y = element.attribute(QStringLiteral("y")).toDouble();
    sy = element.attribute(QStringLiteral("sy"));
    uy = element.attribute(QStringLiteral("uy")).toInt();
    z = element.attribute(QStringLiteral("z")).toDouble();
    sz = element.attribute(QStringLiteral("sz"));
    uz = element.attribute(QStringLiteral("uz")).toInt();
}
