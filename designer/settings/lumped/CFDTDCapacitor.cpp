/*
 * Adds one capacitance to the shared lumped element; copying, reading, writing and checking each
 * handle the base part first and the capacitance second.
 */
#include "CFDTDCapacitor.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDCapacitor::CFDTDCapacitor()
    : CFDTDLambdaElement(QStringLiteral("capacitor")), m_capacitance(1, g_capacitanceUnitScale)
{
}

CFDTDCapacitor::~CFDTDCapacitor() = default;

std::unique_ptr<CFDTDObject> CFDTDCapacitor::clone() const
{
    auto copy = std::make_unique<CFDTDCapacitor>();
    // The copy starts from constructor defaults and the direction is private to the base, hence
    // the setter. A field added to this class has to be copied here too.
    copy->setDirection(direction());
    copy->m_capacitance = m_capacitance;
    return copy;
}

void CFDTDCapacitor::readXml(const QDomElement& element)
{
    CFDTDLambdaElement::readXml(element);
    readValue(element, "Capacitance", m_capacitance);
}

QDomElement CFDTDCapacitor::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDLambdaElement::writeXml(document);
    // Renaming keeps the "direction" attribute the base has already set.
    element.setTagName(QStringLiteral("Capacitor"));
    writeValue(document, element, "Capacitance", m_capacitance);
    return element;
}

bool CFDTDCapacitor::isValid() const
{
    return CFDTDLambdaElement::isValid() && hasValidUnit(m_capacitance);
}
