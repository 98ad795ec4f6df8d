#pragma once

#include "CFDTDOutput.h"

// A voltage probe along the model's body, named "Voltage". The orientation flag
// says which way the path is measured: true from the first end point of the
// body's first edge to the second.
class CFDTDOutputVoltage : public CFDTDOutput {
public:
    explicit CFDTDOutputVoltage(bool positive = true);
    ~CFDTDOutputVoltage() override;

    // A new probe (named "Voltage", no id) with this one's orientation.
    std::unique_ptr<CFDTDObject> clone() const override;

    // "positive" (missing: false).
    void readXml(const QDomElement& element) override;
    // "VoltageOutput" with "positive" (0 or 1).
    QDomElement writeXml(QDomDocument& document) const override;

    bool isPositive() const { return m_positive; }

private:
    bool m_positive;
};
