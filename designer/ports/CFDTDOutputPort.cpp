/*
 * Joins an output and a port on one XML element: the output half reads or creates it first, then
 * the port half works on the same element.
 */
#include "CFDTDOutputPort.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDOutputPort::CFDTDOutputPort() : CFDTDObject(QStringLiteral("Port")) {}

CFDTDOutputPort::~CFDTDOutputPort() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputPort::clone() const
{
    auto copy = std::make_unique<CFDTDOutputPort>();
    // Gives the copy its own band object, so the two ports share none.
    copy->copyFrom(*this);
    return copy;
}

void CFDTDOutputPort::readXml(const QDomElement& element)
{
    CFDTDOutput::readXml(element);
    CFDTDPort::readXml(element);
}

QDomElement CFDTDOutputPort::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutput::writeXml(document);
    element.setTagName(QStringLiteral("PortOutput"));
    CFDTDPort::writeXml(document, element);
    return element;
}
