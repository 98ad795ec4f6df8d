/*
 * Adds an inductance and a series resistance to the shared lumped element, with the base part
 * handled first when copying, reading, writing and checking.
 */
#include "CFDTDInductor.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDInductor::CFDTDInductor()
    : CFDTDLambdaElement(QStringLiteral("inductor")),
      m_inductance(1, g_inductanceUnitScale),
      m_resistance(0, g_resistanceUnitScale)
{
    // Set in the constructor, so an element read without a "Resistance" child keeps 50.
    m_resistance.setStoredValue(50.0);
}

CFDTDInductor::~CFDTDInductor() = default;

std::unique_ptr<CFDTDObject> CFDTDInductor::clone() const
{
    auto copy = std::make_unique<CFDTDInductor>();
    copy->setDirection(direction());
    copy->m_inductance = m_inductance;
    // Without this line a copy would fall back to the constructor's 50 instead of the resistance
    // set here.
    copy->m_resistance = m_resistance;
    return copy;
}

void CFDTDInductor::readXml(const QDomElement& element)
{
    CFDTDLambdaElement::readXml(element);
    readValue(element, "Inductance", m_inductance);
    readValue(element, "Resistance", m_resistance);
}

QDomElement CFDTDInductor::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDLambdaElement::writeXml(document);
    element.setTagName(QStringLiteral("Inductor"));
    writeValue(document, element, "Inductance", m_inductance);
    writeValue(document, element, "Resistance", m_resistance);
    return element;
}

bool CFDTDInductor::isValid() const
{
    // Only the unit indices are checked, not the amounts, and one bad unit rejects the whole
    // element.
    return CFDTDLambdaElement::isValid() && hasValidUnit(m_inductance) && hasValidUnit(m_resistance);
}
