/*
 * Implements the current source as two amplitudes on top of the common settings. Reading, writing
 * and cloning each combine the base class's part with the "Current" and "DiffCurrent" records, and
 * the parameter methods pass those same two records to the base class helpers.
 */
#include "CFDTDExcitationCurrent.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDExcitationCurrent::CFDTDExcitationCurrent()
    : CFDTDObject(QStringLiteral("Current")), m_current(2, g_currentUnitScale), m_diffCurrent(2, g_currentUnitScale)
{
    // Unit 2 is the ampere, so the stored 1.0 means 1 A.
    m_current.setStoredValue(1.0);
}

CFDTDExcitationCurrent::~CFDTDExcitationCurrent() = default;

// The new object's constructor names it; only amplitudes and common settings are then overwritten.
std::unique_ptr<CFDTDObject> CFDTDExcitationCurrent::clone() const
{
    auto copy = std::make_unique<CFDTDExcitationCurrent>();
    copy->m_current = m_current;
    copy->m_diffCurrent = m_diffCurrent;
    copyCommonSettings(*copy);
    return copy;
}

QStringList CFDTDExcitationCurrent::referencedParameters() const
{
    return namesUsedBy({&m_current, &m_diffCurrent});
}

void CFDTDExcitationCurrent::substituteParameters(const QMap<QString, QString>& replacements)
{
    substituteIn(m_current, replacements);
    substituteIn(m_diffCurrent, replacements);
}

void CFDTDExcitationCurrent::readXml(const QDomElement& element)
{
    // The base class walks the same children first and skips the two amplitude tags, just as the
    // loop below skips the common ones.
    CFDTDECommon::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("Current"))
            m_current.readXml(child);
        else if (child.tagName() == QLatin1String("DiffCurrent"))
            m_diffCurrent.readXml(child);
    }
}

QDomElement CFDTDExcitationCurrent::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDECommon::writeXml(document);
    element.setTagName(QStringLiteral("CurrentExcitation"));
    QDomElement current = document.createElement(QStringLiteral("Current"));
    m_current.writeXml(current);
    element.appendChild(current);
    QDomElement diff = document.createElement(QStringLiteral("DiffCurrent"));
    m_diffCurrent.writeXml(diff);
    element.appendChild(diff);
    return element;
}
