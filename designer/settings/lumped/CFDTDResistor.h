#pragma once

#include "CFDTDLambdaElement.h"
#include "frame/ExpressionValue.h"

// A lumped resistor, named "resistor": a resistance, 50 ohm unless read, and
// the via flag (a via is written to the case as a short, its resistance
// kept here).
class CFDTDResistor : public CFDTDLambdaElement {
public:
    CFDTDResistor();
    ~CFDTDResistor() override;

    // A new resistor with the direction, the resistance (expression text
    // included) and the via flag of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // "direction", "via" (missing: false) and the "Resistance" child
    // ("value", "unit"; missing: 0). An absent child keeps the resistance.
    void readXml(const QDomElement& element) override;
    // "Resistor" with "direction", "via" and the "Resistance" child.
    QDomElement writeXml(QDomDocument& document) const override;

    bool isValid() const override;

    // The value records, in the units of g_resistanceUnitScale.
    ExpressionValue& resistance() { return m_resistance; }
    const ExpressionValue& resistance() const { return m_resistance; }
    bool isVia() const { return m_via; }

private:
    ExpressionValue m_resistance;
    bool m_via = false;
};
