/*
 * Builds, copies, reads and writes a lumped port, whose own settings are three ExpressionValue
 * members on top of the accessory base. The base handles its part of the XML first, and the port's
 * three children are then read from or added to the same element. The two voltages can carry
 * expression texts and so take part in parameter lookup and substitution; the resistance is a
 * number with a unit and stays out of both.
 */
#include "CFDTDLumpedPort.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"

namespace {

void appendValue(QDomDocument& document, QDomElement& element, const char* tag, const ExpressionValue& value,
                 bool withExpression)
{
    QDomElement child = document.createElement(QLatin1String(tag));
    value.writeXml(child, withExpression);
    element.appendChild(child);
}

} // namespace

// CFDTDObject is a virtual base, so the name given here is the one used, whatever the accessory
// base would pass.
CFDTDLumpedPort::CFDTDLumpedPort()
    : CFDTDObject(QStringLiteral("LumpedPort")), m_resistance(0, g_resistanceUnitScale),
      m_voltage(1, g_voltageUnitScale), m_diffVoltage(1, g_voltageUnitScale)
{
    m_resistance.setStoredValue(50.0);
    m_voltage.setStoredValue(1.0);
}

CFDTDLumpedPort::~CFDTDLumpedPort() = default;

std::unique_ptr<CFDTDObject> CFDTDLumpedPort::clone() const
{
    auto copy = std::make_unique<CFDTDLumpedPort>();
    copy->m_resistance = m_resistance;
    copy->m_voltage = m_voltage;
    copy->m_diffVoltage = m_diffVoltage;
    copyAccessorySettings(*copy);
    return copy;
}

QStringList CFDTDLumpedPort::referencedParameters() const
{
    return namesUsedBy({&m_voltage, &m_diffVoltage});
}

void CFDTDLumpedPort::substituteParameters(const QMap<QString, QString>& replacements)
{
    substituteIn(m_voltage, replacements);
    substituteIn(m_diffVoltage, replacements);
}

void CFDTDLumpedPort::readXml(const QDomElement& element)
{
    CFDTDSimulationAccessory::readXml(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Read attribute by attribute instead of through ExpressionValue::readXml, so no
        // expression text enters the resistance.
        if (child.tagName() == QLatin1String("Resistance")) {
            m_resistance.setUnit(SceneNumbers::wholeNumber(child, "unit"));
            m_resistance.setStoredValue(SceneNumbers::number(child, "value"));
        } else if (child.tagName() == QLatin1String("Voltage")) {
            m_voltage.readXml(child);
        } else if (child.tagName() == QLatin1String("DiffVoltage")) {
            m_diffVoltage.readXml(child);
        }
    }
}

QDomElement CFDTDLumpedPort::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDSimulationAccessory::writeXml(document);
    // The base call creates the element, so the tag is replaced afterwards; attributes and
    // children stay.
    element.setTagName(QStringLiteral("LumpedPort"));
    appendValue(document, element, "Resistance", m_resistance, false);
    appendValue(document, element, "Voltage", m_voltage, true);
    appendValue(document, element, "DiffVoltage", m_diffVoltage, true);
    return element;
}
