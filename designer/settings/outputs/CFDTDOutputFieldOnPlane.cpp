/*
 * Presets the selections of a field output on a plane, and changes only the tag when writing. It
 * adds no state, so copySettings is enough for a clone.
 */
#include "CFDTDOutputFieldOnPlane.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOutputFieldOnPlane::CFDTDOutputFieldOnPlane() : CFDTDObject(QString())
{
    // Presets the time selection too, though only the frequency domain is switched on.
    m_timeDomainSetting = 85;
    m_isFrequencyDomain = true;
    m_frequencyDomainSetting = 85;
}

CFDTDOutputFieldOnPlane::~CFDTDOutputFieldOnPlane() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputFieldOnPlane::clone() const
{
    auto copy = std::make_unique<CFDTDOutputFieldOnPlane>();
    copySettings(*copy);
    return copy;
}

QDomElement CFDTDOutputFieldOnPlane::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("FieldOnPlaneOutput"));
    return element;
}
