/*
 * Moves numbers with their expression text and unit between scene elements and memory. Reading
 * also records the element's tag and line, because the element itself is not kept and a later
 * evaluation needs them to say where a faulty text came from.
 */
#include "ExpressionValue.h"
#include "SceneNumbers.h"
#include "SceneReading.h"

#include <QDomElement>

ExpressionValue::ExpressionValue(int32_t unit, const double* unitScale)
    : m_unit(unit), m_unitScale(unitScale)
{
}

double ExpressionValue::value() const
{
    // Evaluated anew on each call, so a changed parameter takes effect without reading the scene
    // again.
    return CFDTDUtility::scaledValue(m_value, m_expression, m_unit, m_place, m_unitPlace);
}

// Replaces everything but the scale table, which stays as constructed or set.
void ExpressionValue::readXml(const QDomElement& element)
{
    m_value = SceneNumbers::number(element, "value");
    m_expression = SceneReading::attribute(element, QStringLiteral("svalue"));
    m_place = QStringLiteral("element %1 (line %2), attribute \"svalue\"").arg(element.tagName()).arg(element.lineNumber());
    m_unitPlace = QStringLiteral("element %1 (line %2), attribute \"unit\"").arg(element.tagName()).arg(element.lineNumber());
    m_unit = SceneNumbers::wholeNumber(element, "unit");
}

void ExpressionValue::writeXml(QDomElement& element, bool withExpression) const
{
    element.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(m_value));
    element.setAttribute(QStringLiteral("unit"), m_unit);
    // Without the expression, an "svalue" already on the element is left as it is, not removed.
    if (withExpression)
        element.setAttribute(QStringLiteral("svalue"), m_expression);
}

QString ExpressionPoint::place(const QString& attribute) const
{
    return origin.isEmpty() ? QString() : QStringLiteral("%1, attribute \"%2\"").arg(origin, attribute);
}

void ExpressionPoint::readXml(const QDomElement& element)
{
    origin = QStringLiteral("element %1 (line %2)").arg(element.tagName()).arg(element.lineNumber());
    x = SceneNumbers::number(element, "x");
    sx = SceneReading::attribute(element, QStringLiteral("sx"));
    ux = SceneNumbers::wholeNumber(element, "ux");
    y = SceneNumbers::number(element, "y");
    sy = SceneReading::attribute(element, QStringLiteral("sy"));
    uy = SceneNumbers::wholeNumber(element, "uy");
    z = SceneNumbers::number(element, "z");
    sz = SceneReading::attribute(element, QStringLiteral("sz"));
    uz = SceneNumbers::wholeNumber(element, "uz");
}
