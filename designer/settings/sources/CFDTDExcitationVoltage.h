#pragma once

#include "CFDTDExcitation.h"

// A lumped voltage source: a voltage impressed along the model's first edge,
// with a main and a differential amplitude. The differential one is driven
// with the differential delay of the common settings; the time signal is the
// project's waveform. The object is named "Voltage".
class CFDTDExcitationVoltage : public CFDTDExcitation {
public:
    // Voltage 1 V, differential voltage 0 V, the common defaults.
    CFDTDExcitationVoltage();
    ~CFDTDExcitationVoltage() override;

    // A new source with both amplitudes and every common setting of this
    // one; its object part is new (named "Voltage", no id).
    std::unique_ptr<CFDTDObject> clone() const override;

    // The parameter names used by the two amplitude texts, ascending, each
    // once.
    QStringList referencedParameters() const override;
    // Rewrites the two amplitude texts that are not empty.
    void substituteParameters(const QMap<QString, QString>& replacements) override;

    // The common settings, then the children "Voltage" and "DiffVoltage"
    // ("value", "svalue", "unit"; a missing unit is 0, millivolts).
    void readXml(const QDomElement& element) override;
    // The common element renamed "VoltageExcitation", with the children
    // "Voltage" and "DiffVoltage".
    QDomElement writeXml(QDomDocument& document) const override;

    // Amplitudes, in the units of g_voltageUnitScale.
    const ExpressionValue& voltage() const { return m_voltage; }
    const ExpressionValue& diffVoltage() const { return m_diffVoltage; }

private:
    ExpressionValue m_voltage;
    ExpressionValue m_diffVoltage;
};
