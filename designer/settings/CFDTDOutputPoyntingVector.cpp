#include "CFDTDOutputPoyntingVector.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDOutputPoyntingVector::CFDTDOutputPoyntingVector() : CFDTDObject(QString()) {}

CFDTDOutputPoyntingVector::~CFDTDOutputPoyntingVector() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputPoyntingVector::clone() const
{
    auto copy = std::make_unique<CFDTDOutputPoyntingVector>();
    copySettings(*copy);
    copy->m_faces = m_faces;
    return copy;
}

void CFDTDOutputPoyntingVector::readXml(const QDomElement& element)
{
    CFDTDOutputField::readXml(element);
    m_faces = SceneNumbers::wholeNumber(element, "surface");
}

QDomElement CFDTDOutputPoyntingVector::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("PoyntingVectorOutput"));
    element.setAttribute(QStringLiteral("surface"), m_faces);
    return element;
}
