/*
 * Fills the grid settings of one axis from a project element and keeps its key points in ascending
 * order. Reading replaces the cell-size limits and the uniform flag but appends key points to
 * those already held, and one sort at the end orders old and new together. The growth ratio is
 * settled in two steps, first from its own text and then from the ratio type, which can override
 * it.
 */
#include "CFDTDKeyPointList.h"

#include <QDomElement>

#include <algorithm>

#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

// A unit attribute: its whole number, the project unit when it is empty.
int32_t unitAttribute(const QDomElement& element, const char* name)
{
    if (SceneReading::attribute(element, QLatin1String(name)).isEmpty())
        return g_projectLengthUnit;
    return SceneNumbers::wholeNumber(element, name, g_projectLengthUnit);
}

} // namespace

CFDTDKeyPointList::CFDTDKeyPointList(bool ownsItems)
    : m_minimum(g_projectLengthUnit, g_lengthUnitScale), m_maximum(g_projectLengthUnit, g_lengthUnitScale),
      m_owns(ownsItems)
{
}

void CFDTDKeyPointList::sort()
{
    // Stable, so key points at equal positions keep the order they were added in.
    std::stable_sort(m_keyPoints.begin(), m_keyPoints.end(), CFDTDKeyPoint::isBefore);
}

void CFDTDKeyPointList::readXml(const QDomElement& element)
{
    const QString direction = SceneReading::attribute(element, QStringLiteral("direction"));
    m_direction = direction == QLatin1String("Y") ? 1 : direction == QLatin1String("Z") ? 2 : 0;

    m_minimum.setStoredValue(SceneNumbers::number(element, "minimum"));
    m_minimum.setUnit(unitAttribute(element, "minUnit"));
    m_maximum.setStoredValue(SceneNumbers::number(element, "maximum"));
    m_maximum.setUnit(unitAttribute(element, "maxUnit"));

    m_uniform = SceneNumbers::flag(element, "uniform");

    m_ratio = SceneNumbers::number(element, "ratio");
    // The negated test also turns a NaN into 1, which a plain comparison with <= 0 would let
    // through.
    if (!(m_ratio > 0.0))
        m_ratio = 1.0;
    // The ratio read above survives only beside a type other than 0, 1 and 2: ratio 1.4 stays 1.4
    // with type 3, becomes 1.2 with type 1, and becomes 3 with no type, where the stored type also
    // keeps its earlier value.
    if (SceneReading::hasAttribute(element, QStringLiteral("ratiotype"))) {
        m_ratioType = SceneNumbers::wholeNumber(element, "ratiotype");
        if (m_ratioType == 0)
            m_ratio = 1.05;
        else if (m_ratioType == 1)
            m_ratio = 1.2;
        else if (m_ratioType == 2)
            m_ratio = 2.0;
    } else {
        m_ratio = 3.0;
    }

    if (SceneReading::attribute(element, QStringLiteral("precision")).isEmpty())
        m_precision = 1;
    else
        m_precision = SceneNumbers::wholeNumber(element, "precision", 1);

    for (QDomElement child = element.firstChildElement(QStringLiteral("KeyPoint")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("KeyPoint"))) {
        CFDTDKeyPoint point;
        point.value = SceneNumbers::number(child, "value");
        point.ratio = SceneNumbers::number(child, "ratio");
        point.min = SceneNumbers::number(child, "min");
        point.max = SceneNumbers::number(child, "max");
        point.status = SceneNumbers::wholeNumber(child, "status");
        point.priority = SceneNumbers::wholeNumber(child, "priority");
        point.ignore = SceneNumbers::flag(child, "ignore");
        point.permanence = SceneNumbers::flag(child, "permanence");
        m_keyPoints.push_back(point);
    }
    sort();
}
