/*
 * Holds the direction of a voltage probe and moves it through cloning and XML. The direction is
 * the only value handed to a clone, through the constructor.
 */
#include "CFDTDOutputVoltage.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDOutputVoltage::CFDTDOutputVoltage(bool positive) : CFDTDObject(QStringLiteral("Voltage")), m_positive(positive) {}

CFDTDOutputVoltage::~CFDTDOutputVoltage() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputVoltage::clone() const
{
    return std::make_unique<CFDTDOutputVoltage>(m_positive);
}

void CFDTDOutputVoltage::readXml(const QDomElement& element)
{
    // The base reads first, then the flag replaces the one given at construction.
    CFDTDOutput::readXml(element);
    m_positive = SceneNumbers::flag(element, "positive");
}

QDomElement CFDTDOutputVoltage::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutput::writeXml(document);
    element.setTagName(QStringLiteral("VoltageOutput"));
    element.setAttribute(QStringLiteral("positive"), m_positive ? 1 : 0);
    return element;
}
