#include "ExpressionValue.h"
#include "SceneNumbers.h"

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
    m_value = SceneNumbers::number(element, "value");
    m_expression = element.attribute(QStringLiteral("svalue"));
    m_unit = SceneNumbers::wholeNumber(element, "unit");
}

void ExpressionValue::writeXml(QDomElement& element, bool withExpression) const
{
    element.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(m_value));
    element.setAttribute(QStringLiteral("unit"), m_unit);
    if (withExpression)
        element.setAttribute(QStringLiteral("svalue"), m_expression);
}

void ExpressionPoint::readXml(const QDomElement& element)
{
    x = SceneNumbers::number(element, "x");
    sx = element.attribute(QStringLiteral("sx"));
    ux = SceneNumbers::wholeNumber(element, "ux");
    y = SceneNumbers::number(element, "y");
    sy = element.attribute(QStringLiteral("sy"));
    uy = SceneNumbers::wholeNumber(element, "uy");
    z = SceneNumbers::number(element, "z");
    sz = element.attribute(QStringLiteral("sz"));
    uz = SceneNumbers::wholeNumber(element, "uz");
}
