/*
 * Presets a time-domain field output at a point, and changes only the tag when writing. It adds no
 * state, so copySettings is enough for a clone.
 */
#include "CFDTDOutputFieldOnPoint.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOutputFieldOnPoint::CFDTDOutputFieldOnPoint() : CFDTDObject(QString())
{
    // Unlike the line and plane outputs, this one presets no frequency selection.
    m_isTimeDomain = true;
    m_timeDomainSetting = 5;
}

CFDTDOutputFieldOnPoint::~CFDTDOutputFieldOnPoint() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputFieldOnPoint::clone() const
{
    auto copy = std::make_unique<CFDTDOutputFieldOnPoint>();
    copySettings(*copy);
    return copy;
}

QDomElement CFDTDOutputFieldOnPoint::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("FieldOnPointOutput"));
    return element;
}
