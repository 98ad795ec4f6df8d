/*
 * Holds, reads, writes and copies the settings shared by the source-like accessories. A derived
 * accessory calls readXml() and writeXml() here first and then handles its own children of the
 * same element, while its clone() passes the shared part on through copyCommonSettings(). The two
 * static helpers at the end give derived classes one way to collect and rewrite the parameter
 * names in their expression texts.
 */
#include "CFDTDECommon.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

namespace {

// A phase delay element: "value", "svalue", and the "Frequency" children
// (the last one wins) into the frequency record.
void readPhaseDelay(const QDomElement& element, double& value, QString& expression, ExpressionValue& frequency)
{
    value = SceneNumbers::number(element, "value");
    expression = SceneReading::attribute(element, QStringLiteral("svalue"));
    // An element without a "Frequency" child leaves the frequency record as it was, whereas value
    // and expression are overwritten in any case.
    for (QDomElement f = element.firstChildElement(QStringLiteral("Frequency")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("Frequency")))
        frequency.readXml(f);
}

QDomElement phaseDelayElement(QDomDocument& document, const char* tag, double value, const QString& expression,
                              const ExpressionValue& frequency)
{
    QDomElement e = document.createElement(QLatin1String(tag));
    e.setAttribute(QStringLiteral("value"), SceneNumbers::numberText(value));
    e.setAttribute(QStringLiteral("svalue"), expression);
    QDomElement f = document.createElement(QStringLiteral("Frequency"));
    frequency.writeXml(f);
    e.appendChild(f);
    return e;
}

QDomElement valueElement(QDomDocument& document, const char* tag, const ExpressionValue& value)
{
    QDomElement e = document.createElement(QLatin1String(tag));
    value.writeXml(e);
    return e;
}

} // namespace

// The first argument of each record is the index of its unit in the table that follows: 1 is ns, 3
// is GHz and 7 is m. The table must match the quantity, since the index alone does not tell a time
// from a length.
CFDTDECommon::CFDTDECommon()
    : m_timeDelay(1, g_timeUnitScale),
      m_diffTimeDelay(1, g_timeUnitScale),
      m_phaseDelayFrequency(3, g_frequencyUnitScale),
      m_diffPhaseDelayFrequency(3, g_frequencyUnitScale),
      m_outShiftLength(7, g_lengthUnitScale)
{
}

CFDTDECommon::~CFDTDECommon() = default;

// A derived class that is to be copied must override this; one that does not hands its caller a
// null pointer.
std::unique_ptr<CFDTDObject> CFDTDECommon::clone() const
{
    return nullptr;
}

QStringList CFDTDECommon::referencedParameters() const
{
    return {};
}

void CFDTDECommon::substituteParameters(const QMap<QString, QString>&) {}

void CFDTDECommon::readXml(const QDomElement& element)
{
    // These three are assigned even when the attribute is missing, so the constructor's values do
    // not survive: an element without "group" and "positive" ends with group 0 and a negative
    // orientation, not -1 and positive. A missing child element, by contrast, leaves its members
    // untouched.
    m_group = SceneNumbers::wholeNumber(element, "group");
    m_hard = SceneNumbers::flag(element, "hard");
    m_positive = SceneNumbers::flag(element, "positive");
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("TimeDelay")) {
            m_timeDelay.readXml(child);
        } else if (tag == QLatin1String("DiffTimeDelay")) {
            m_diffTimeDelay.readXml(child);
        } else if (tag == QLatin1String("PhaseDelay")) {
            readPhaseDelay(child, m_phaseDelay, m_phaseDelayExpression, m_phaseDelayFrequency);
        } else if (tag == QLatin1String("DiffPhaseDelay")) {
            readPhaseDelay(child, m_diffPhaseDelay, m_diffPhaseDelayExpression, m_diffPhaseDelayFrequency);
        } else if (tag == QLatin1String("OutShift")) {
            m_outShiftMode = SceneNumbers::wholeNumber(child, "mode");
            m_outShiftCells = SceneNumbers::wholeNumber(child, "cells");
            m_outShiftLength.setUnit(SceneNumbers::wholeNumber(child, "ulen"));
            m_outShiftLength.setStoredValue(SceneNumbers::number(child, "len"));
        }
    }
}

// The tag names and attributes must stay in step with readXml(), which finds each setting by name.
// Flags are written as 1 or 0, and both phase delays share one layout through phaseDelayElement().
QDomElement CFDTDECommon::writeXml(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("ECommon"));
    element.setAttribute(QStringLiteral("group"), m_group);
    element.setAttribute(QStringLiteral("hard"), m_hard ? 1 : 0);
    element.setAttribute(QStringLiteral("positive"), m_positive ? 1 : 0);
    element.appendChild(valueElement(document, "TimeDelay", m_timeDelay));
    element.appendChild(valueElement(document, "DiffTimeDelay", m_diffTimeDelay));
    element.appendChild(
        phaseDelayElement(document, "PhaseDelay", m_phaseDelay, m_phaseDelayExpression, m_phaseDelayFrequency));
    element.appendChild(phaseDelayElement(document, "DiffPhaseDelay", m_diffPhaseDelay, m_diffPhaseDelayExpression,
                                          m_diffPhaseDelayFrequency));
    QDomElement shift = document.createElement(QStringLiteral("OutShift"));
    shift.setAttribute(QStringLiteral("mode"), m_outShiftMode);
    shift.setAttribute(QStringLiteral("cells"), m_outShiftCells);
    shift.setAttribute(QStringLiteral("len"), SceneNumbers::numberText(m_outShiftLength.storedValue()));
    shift.setAttribute(QStringLiteral("ulen"), m_outShiftLength.unit());
    element.appendChild(shift);
    return element;
}

// Cell count and length are both handed out whatever the mode is; the caller picks the one that
// the mode selects.
void CFDTDECommon::outShift(int32_t& mode, int32_t& cells, ExpressionValue& length) const
{
    mode = m_outShiftMode;
    cells = m_outShiftCells;
    length = m_outShiftLength;
}

// A setting added to the class has to be added here as well, or the clones made by derived classes
// silently keep the constructor's value for it.
void CFDTDECommon::copyCommonSettings(CFDTDECommon& target) const
{
    target.m_group = m_group;
    target.m_hard = m_hard;
    target.m_positive = m_positive;
    target.m_timeDelay = m_timeDelay;
    target.m_diffTimeDelay = m_diffTimeDelay;
    target.m_phaseDelay = m_phaseDelay;
    target.m_phaseDelayExpression = m_phaseDelayExpression;
    target.m_diffPhaseDelay = m_diffPhaseDelay;
    target.m_diffPhaseDelayExpression = m_diffPhaseDelayExpression;
    target.m_phaseDelayFrequency = m_phaseDelayFrequency;
    target.m_diffPhaseDelayFrequency = m_diffPhaseDelayFrequency;
    target.m_outShiftLength = m_outShiftLength;
    target.m_outShiftMode = m_outShiftMode;
    target.m_outShiftCells = m_outShiftCells;
}

// The expressions are evaluated for the names this leaves in the map; the numeric result is
// dropped. One map serves all texts and its keys are sorted and unique, so "b*2" and "a+b"
// together give a, b.
QStringList CFDTDECommon::namesUsedBy(std::initializer_list<const ExpressionValue*> values)
{
    QMap<QString, double> names;
    for (const ExpressionValue* value : values) {
        if (value->expression().isEmpty())
            continue;
        double ignored = 0.0;
        CFDTDUtility::evaluateExpression(value->expression(), names, ignored, true, false);
    }
    return names.keys();
}

// A value without an expression text is a plain number and is left alone, so that it does not gain
// a text.
void CFDTDECommon::substituteIn(ExpressionValue& value, const QMap<QString, QString>& replacements)
{
    if (!value.expression().isEmpty())
        value.setExpression(CFDTDUtility::substituteParameters(value.expression(), replacements));
}
