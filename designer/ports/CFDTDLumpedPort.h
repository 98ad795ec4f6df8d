#pragma once

#include "CFDTDSimulationAccessory.h"

// A lumped port across the model's body, named "LumpedPort": its internal
// resistance (50 ohm), its voltage (1 V) and its differential voltage (0 V).
class CFDTDLumpedPort : public CFDTDSimulationAccessory {
public:
    CFDTDLumpedPort();
    ~CFDTDLumpedPort() override;

    // A new port (named "LumpedPort", no id) with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The parameter names the voltage texts use, ascending, each once.
    QStringList referencedParameters() const override;
    // Rewrites the voltage texts that are not empty.
    void substituteParameters(const QMap<QString, QString>& replacements) override;

    // The accessory settings, then the children "Resistance" ("value",
    // "unit"; its expression text is not read), "Voltage" and "DiffVoltage"
    // ("value", "unit", "svalue"). An absent child keeps its value.
    void readXml(const QDomElement& element) override;
    // The accessory element renamed "LumpedPort", with the three children.
    QDomElement writeXml(QDomDocument& document) const override;

    // The value records, in the units of g_resistanceUnitScale and
    // g_voltageUnitScale.
    const ExpressionValue& resistance() const { return m_resistance; }
    const ExpressionValue& voltage() const { return m_voltage; }
    const ExpressionValue& diffVoltage() const { return m_diffVoltage; }

private:
    ExpressionValue m_resistance;
    ExpressionValue m_voltage;
    ExpressionValue m_diffVoltage;
};
