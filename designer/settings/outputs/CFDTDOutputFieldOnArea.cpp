/*
 * Carries the one setting this output adds, output3D, through cloning, reading and writing, and
 * switches on its default recordings. The base class handles the shared settings first in each
 * case, and the override then adds its own part.
 */
#include "CFDTDOutputFieldOnArea.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

// CFDTDObject is a virtual base, so the most derived class has to construct it here.
CFDTDOutputFieldOnArea::CFDTDOutputFieldOnArea() : CFDTDObject(QString())
{
    m_isFrequencyDomain = true;
    m_isSar = true;
    m_isHeat = true;
}

CFDTDOutputFieldOnArea::~CFDTDOutputFieldOnArea() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputFieldOnArea::clone() const
{
    auto copy = std::make_unique<CFDTDOutputFieldOnArea>();
    copySettings(*copy);
    copy->m_output3D = m_output3D;
    return copy;
}

void CFDTDOutputFieldOnArea::readXml(const QDomElement& element)
{
    CFDTDOutputField::readXml(element);
    m_output3D = SceneNumbers::flag(element, "output3D", true);
}

QDomElement CFDTDOutputFieldOnArea::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("FieldOnAreaOutput"));
    element.setAttribute(QStringLiteral("output3D"), m_output3D ? 1 : 0);
    return element;
}
