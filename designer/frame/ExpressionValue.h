#pragma once

#include <QString>
#include <cstdint>

#include "CFDTDUtility.h"

class QDomElement;

// A number kept with its expression text and unit index. The expression is
// evaluated at each use; the stored number is used when the text is empty or
// does not evaluate.
class ExpressionValue {
public:
    // Stored number 0, no expression, the given unit index and scale table
    // (lengths: unit 7 and g_lengthUnitScale).
    explicit ExpressionValue(int32_t unit = 7, const double* unitScale = g_lengthUnitScale);

    // The value as a length in the project unit (CFDTDUtility::scaledValue of
    // the stored number, the expression and the unit), whatever scale table
    // the record carries.
    double value() const;

    double storedValue() const { return m_value; }
    void setStoredValue(double value) { m_value = value; }
    const QString& expression() const { return m_expression; }
    void setExpression(const QString& expression) { m_expression = expression; }
    int32_t unit() const { return m_unit; }
    void setUnit(int32_t unit) { m_unit = unit; }
    const double* unitScale() const { return m_unitScale; }
    void setUnitScale(const double* unitScale) { m_unitScale = unitScale; }
    // The element and attribute the expression was read from, for messages
    // ("element Width (line 12), attribute \"svalue\""); empty when not read.
    const QString& place() const { return m_place; }

    // Reads a value element: "value" (number), "svalue" (expression text) and
    // "unit" (unit index). Missing numbers read as 0, a missing text as empty;
    // a malformed number is a scene error (SceneNumbers).
    void readXml(const QDomElement& element);

    // Sets "value" (the stored number, SceneNumbers::numberText) and "unit"
    // on element, and "svalue" (the expression text) when withExpression.
    void writeXml(QDomElement& element, bool withExpression = true) const;

private:
    double m_value = 0.0;
    QString m_expression;
    QString m_place;
    QString m_unitPlace;
    int32_t m_unit;
    const double* m_unitScale;
};

// A point of three numbers, each with its expression text and length unit.
struct ExpressionPoint {
    double x = 0.0, y = 0.0, z = 0.0;
    QString sx, sy, sz;
    int32_t ux = 7, uy = 7, uz = 7;

    // Each coordinate in the project unit (CFDTDUtility::scaledValue).
    double valueX() const
    {
        return CFDTDUtility::scaledValue(x, sx, ux, place(QStringLiteral("sx")), place(QStringLiteral("ux")));
    }
    double valueY() const
    {
        return CFDTDUtility::scaledValue(y, sy, uy, place(QStringLiteral("sy")), place(QStringLiteral("uy")));
    }
    double valueZ() const
    {
        return CFDTDUtility::scaledValue(z, sz, uz, place(QStringLiteral("sz")), place(QStringLiteral("uz")));
    }
    // The element the point was read from ("element RefPoint (line 12)"),
    // empty when not read; place adds the attribute when it is known.
    QString origin;
    QString place(const QString& attribute) const;

    // Reads a point element: "x", "sx", "ux", "y", "sy", "uy", "z", "sz", "uz".
    // Missing numbers read as 0, missing texts as empty; a malformed number is
    // a scene error (SceneNumbers).
    void readXml(const QDomElement& element);
};
