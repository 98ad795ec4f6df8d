/*
 * Stores a lumped resistor's resistance and via flag on top of what CFDTDLambdaElement keeps, and
 * moves them between memory and XML.
 */
#include "CFDTDResistor.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

CFDTDResistor::CFDTDResistor() : CFDTDLambdaElement(QStringLiteral("resistor")), m_resistance(0, g_resistanceUnitScale)
{
    m_resistance.setStoredValue(50.0);
}

CFDTDResistor::~CFDTDResistor() = default;

std::unique_ptr<CFDTDObject> CFDTDResistor::clone() const
{
    // The copy begins with constructor defaults, so a field added to this class stays at its
    // default in clones until it is copied here.
    auto copy = std::make_unique<CFDTDResistor>();
    copy->setDirection(direction());
    copy->m_resistance = m_resistance;
    copy->m_via = m_via;
    return copy;
}

void CFDTDResistor::readXml(const QDomElement& element)
{
    CFDTDLambdaElement::readXml(element);
    m_via = SceneNumbers::flag(element, "via");
    readValue(element, "Resistance", m_resistance);
}

QDomElement CFDTDResistor::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDLambdaElement::writeXml(document);
    element.setTagName(QStringLiteral("Resistor"));
    element.setAttribute(QStringLiteral("via"), m_via ? 1 : 0);
    writeValue(document, element, "Resistance", m_resistance);
    return element;
}

bool CFDTDResistor::isValid() const
{
    // Checks the resistance's unit, not its number.
    return CFDTDLambdaElement::isValid() && hasValidUnit(m_resistance);
}
