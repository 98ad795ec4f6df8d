#pragma once

#include "CFDTDSimulationAccessory.h"

// A wave port on the model's body, named "WavePort": its resistance
// (50 ohm), voltages (1 V, differential 0 V), currents (1 A, differential
// 0 A), the direction of its current (0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z)
// and the mode whose reflection is recorded (0: none).
class CFDTDWavePort : public CFDTDSimulationAccessory {
public:
    CFDTDWavePort();
    ~CFDTDWavePort() override;

    // A new port (named "WavePort", no id) with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The parameter names the voltage and current texts use, ascending,
    // each once.
    QStringList referencedParameters() const override;
    // Rewrites the voltage and current texts that are not empty.
    void substituteParameters(const QMap<QString, QString>& replacements) override;

    // The accessory settings, then the children "Resistance" ("value",
    // "unit"), "Voltage", "DiffVoltage", "Current", "DiffCurrent" ("value",
    // "unit", "svalue"), "CurrentDirection" ("value") and "S11" ("mode").
    // An absent child keeps its value.
    void readXml(const QDomElement& element) override;
    // The accessory element renamed "WavePort", with the children above.
    QDomElement writeXml(QDomDocument& document) const override;

    // The value records, in the units of g_resistanceUnitScale,
    // g_voltageUnitScale and g_currentUnitScale.
    const ExpressionValue& resistance() const { return m_resistance; }
    const ExpressionValue& voltage() const { return m_voltage; }
    const ExpressionValue& diffVoltage() const { return m_diffVoltage; }
    const ExpressionValue& current() const { return m_current; }
    const ExpressionValue& diffCurrent() const { return m_diffCurrent; }
    int32_t currentDirection() const { return m_currentDirection; }
    // The axis of the current (0 x, 1 y, 2 z) and whether it runs the
    // negative way; false for a code outside 0 to 5.
    bool currentAxis(int32_t& axis, bool& negative) const;
    int32_t s11Mode() const { return m_s11Mode; }

private:
    ExpressionValue m_resistance;
    ExpressionValue m_voltage;
    ExpressionValue m_diffVoltage;
    ExpressionValue m_current;
    ExpressionValue m_diffCurrent;
    int32_t m_currentDirection = 0;
    int32_t m_s11Mode = 0;
};
