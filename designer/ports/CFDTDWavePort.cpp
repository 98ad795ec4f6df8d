/*
 * Builds, copies, saves and loads a wave port on top of the accessory settings. The five value
 * records, the current direction and the S11 mode pass through clone, readXml and writeXml, which
 * call their accessory counterparts for the shared part. The voltages and currents may hold
 * expression texts, so these four take part in parameter lookup and substitution, while the
 * resistance is handled as a plain number. currentAxis turns the stored direction code into an
 * axis and a sign.
 */
#include "CFDTDWavePort.h"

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

CFDTDWavePort::CFDTDWavePort()
    : CFDTDObject(QStringLiteral("WavePort")), m_resistance(0, g_resistanceUnitScale),
      m_voltage(1, g_voltageUnitScale), m_diffVoltage(1, g_voltageUnitScale), m_current(2, g_currentUnitScale),
      m_diffCurrent(2, g_currentUnitScale)
{
    m_resistance.setStoredValue(50.0);
    m_voltage.setStoredValue(1.0);
    m_current.setStoredValue(1.0);
}

CFDTDWavePort::~CFDTDWavePort() = default;

std::unique_ptr<CFDTDObject> CFDTDWavePort::clone() const
{
    auto copy = std::make_unique<CFDTDWavePort>();
    copy->m_resistance = m_resistance;
    copy->m_voltage = m_voltage;
    copy->m_diffVoltage = m_diffVoltage;
    copy->m_current = m_current;
    copy->m_diffCurrent = m_diffCurrent;
    copy->m_currentDirection = m_currentDirection;
    copy->m_s11Mode = m_s11Mode;
    // The accessory's members are private to that class, so they are copied through it; without
    // this call the clone would keep the default sweep and excitation.
    copyAccessorySettings(*copy);
    return copy;
}

QStringList CFDTDWavePort::referencedParameters() const
{
    return namesUsedBy({&m_voltage, &m_diffVoltage, &m_current, &m_diffCurrent});
}

void CFDTDWavePort::substituteParameters(const QMap<QString, QString>& replacements)
{
    // These must be the same four records that referencedParameters lists, or a parameter could be
    // reported as used and yet not be rewritten.
    substituteIn(m_voltage, replacements);
    substituteIn(m_diffVoltage, replacements);
    substituteIn(m_current, replacements);
    substituteIn(m_diffCurrent, replacements);
}

void CFDTDWavePort::readXml(const QDomElement& element)
{
    CFDTDSimulationAccessory::readXml(element);
    // Tags not matched below, such as the "Frequency" child that the accessory has already read,
    // are passed over.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Resistance")) {
            m_resistance.setUnit(SceneNumbers::wholeNumber(child, "unit"));
            m_resistance.setStoredValue(SceneNumbers::number(child, "value"));
        } else if (tag == QLatin1String("Voltage")) {
            m_voltage.readXml(child);
        } else if (tag == QLatin1String("DiffVoltage")) {
            m_diffVoltage.readXml(child);
        } else if (tag == QLatin1String("Current")) {
            m_current.readXml(child);
        } else if (tag == QLatin1String("DiffCurrent")) {
            m_diffCurrent.readXml(child);
        } else if (tag == QLatin1String("CurrentDirection")) {
            m_currentDirection = SceneNumbers::wholeNumber(child, "value");
        } else if (tag == QLatin1String("S11")) {
            m_s11Mode = SceneNumbers::wholeNumber(child, "mode");
        }
    }
}

QDomElement CFDTDWavePort::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDSimulationAccessory::writeXml(document);
    element.setTagName(QStringLiteral("WavePort"));
    // The false leaves the expression text out, in step with readXml, which takes just "unit" and
    // "value" from this child.
    appendValue(document, element, "Resistance", m_resistance, false);
    appendValue(document, element, "Voltage", m_voltage, true);
    appendValue(document, element, "DiffVoltage", m_diffVoltage, true);
    appendValue(document, element, "Current", m_current, true);
    appendValue(document, element, "DiffCurrent", m_diffCurrent, true);
    QDomElement direction = document.createElement(QStringLiteral("CurrentDirection"));
    direction.setAttribute(QStringLiteral("value"), m_currentDirection);
    element.appendChild(direction);
    QDomElement s11 = document.createElement(QStringLiteral("S11"));
    s11.setAttribute(QStringLiteral("mode"), m_s11Mode);
    element.appendChild(s11);
    return element;
}

bool CFDTDWavePort::currentAxis(int32_t& axis, bool& negative) const
{
    // axis and negative stay untouched for a code out of range, so a caller must look at the
    // result before using them.
    if (m_currentDirection < 0 || m_currentDirection > 5)
        return false;
    // Code 4 gives axis 4 % 3 = 1 and, as 4 >= 3, negative = true: the current runs along -y.
    axis = m_currentDirection % 3;
    negative = m_currentDirection >= 3;
    return true;
}
