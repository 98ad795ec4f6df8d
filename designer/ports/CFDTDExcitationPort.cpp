#include "CFDTDExcitationPort.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDExcitationPort::CFDTDExcitationPort() : CFDTDObject(QStringLiteral("Port")) {}

CFDTDExcitationPort::~CFDTDExcitationPort() = default;

std::unique_ptr<CFDTDObject> CFDTDExcitationPort::clone() const
{
    auto copy = std::make_unique<CFDTDExcitationPort>();
    copy->m_amp = m_amp;
    copy->m_diffAmp = m_diffAmp;
    copyCommonSettings(*copy);
    copy->copyFrom(*this);
    return copy;
}

void CFDTDExcitationPort::readXml(const QDomElement& element)
{
    CFDTDECommon::readXml(element);
    m_amp = SceneNumbers::number(element, "amp");
    m_diffAmp = SceneNumbers::number(element, "diffAmp");
    CFDTDPort::readXml(element);
}

QDomElement CFDTDExcitationPort::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDECommon::writeXml(document);
    element.setTagName(QStringLiteral("PortExcitation"));
    element.setAttribute(QStringLiteral("amp"), SceneNumbers::numberText(m_amp));
    element.setAttribute(QStringLiteral("diffAmp"), SceneNumbers::numberText(m_diffAmp));
    CFDTDPort::writeXml(document, element);
    return element;
}
