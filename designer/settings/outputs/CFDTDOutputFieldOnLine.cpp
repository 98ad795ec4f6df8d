/*
 * Presets the selections of a field output along a line, and changes only the tag when writing. It
 * adds no state, so copySettings is enough for a clone.
 */
#include "CFDTDOutputFieldOnLine.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOutputFieldOnLine::CFDTDOutputFieldOnLine() : CFDTDObject(QString())
{
    // Presets the time selection too, though only the frequency domain is switched on.
    m_timeDomainSetting = 5;
    m_isFrequencyDomain = true;
    m_frequencyDomainSetting = 5;
}

CFDTDOutputFieldOnLine::~CFDTDOutputFieldOnLine() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputFieldOnLine::clone() const
{
    auto copy = std::make_unique<CFDTDOutputFieldOnLine>();
    copySettings(*copy);
    return copy;
}

QDomElement CFDTDOutputFieldOnLine::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("FieldOnLineOutput"));
    return element;
}
