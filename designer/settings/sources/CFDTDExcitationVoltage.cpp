/*
 * Keeps the two amplitudes of a lumped voltage source as expression values and carries them
 * through copying, parameter renaming and XML, leaving the shared settings to the base class in
 * each of these steps.
 */
#include "CFDTDExcitationVoltage.h"

#include <QDomDocument>
#include <QDomElement>

CFDTDExcitationVoltage::CFDTDExcitationVoltage()
    : CFDTDObject(QStringLiteral("Voltage")), m_voltage(1, g_voltageUnitScale), m_diffVoltage(1, g_voltageUnitScale)
{
    // Unit index 1 was chosen above, so this stored 1.0 means 1 V; index 0 would make it
    // millivolts.
    m_voltage.setStoredValue(1.0);
}

CFDTDExcitationVoltage::~CFDTDExcitationVoltage() = default;

std::unique_ptr<CFDTDObject> CFDTDExcitationVoltage::clone() const
{
    auto copy = std::make_unique<CFDTDExcitationVoltage>();
    // The copy starts from constructor defaults, so an amplitude not assigned here would silently
    // revert to its default.
    copy->m_voltage = m_voltage;
    copy->m_diffVoltage = m_diffVoltage;
    copyCommonSettings(*copy);
    return copy;
}

QStringList CFDTDExcitationVoltage::referencedParameters() const
{
    return namesUsedBy({&m_voltage, &m_diffVoltage});
}

void CFDTDExcitationVoltage::substituteParameters(const QMap<QString, QString>& replacements)
{
    substituteIn(m_voltage, replacements);
    substituteIn(m_diffVoltage, replacements);
}

void CFDTDExcitationVoltage::readXml(const QDomElement& element)
{
    CFDTDECommon::readXml(element);
    // An amplitude whose child is absent keeps its present value; other tags are passed over.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("Voltage"))
            m_voltage.readXml(child);
        else if (child.tagName() == QLatin1String("DiffVoltage"))
            m_diffVoltage.readXml(child);
    }
}

QDomElement CFDTDExcitationVoltage::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDECommon::writeXml(document);
    element.setTagName(QStringLiteral("VoltageExcitation"));
    QDomElement voltage = document.createElement(QStringLiteral("Voltage"));
    m_voltage.writeXml(voltage);
    element.appendChild(voltage);
    QDomElement diff = document.createElement(QStringLiteral("DiffVoltage"));
    m_diffVoltage.writeXml(diff);
    element.appendChild(diff);
    return element;
}
