#pragma once

#include "CFDTDLambdaElement.h"
#include "frame/ExpressionValue.h"

// A lumped inductor, named "inductor": an inductance, 0 mH unless read, in
// series with a resistance, 50 ohm unless read.
class CFDTDInductor : public CFDTDLambdaElement {
public:
    CFDTDInductor();
    ~CFDTDInductor() override;

    // A new inductor with the direction and both values (expression texts
    // included) of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // "direction" and the children "Inductance" and "Resistance" ("value",
    // "unit"; missing: 0). An absent child keeps its value.
    void readXml(const QDomElement& element) override;
    // "Inductor" with "direction" and the children "Inductance" and
    // "Resistance".
    QDomElement writeXml(QDomDocument& document) const override;

    bool isValid() const override;

    // The value records, in the units of g_inductanceUnitScale and g_resistanceUnitScale.
    ExpressionValue& inductance() { return m_inductance; }
    const ExpressionValue& inductance() const { return m_inductance; }
    ExpressionValue& resistance() { return m_resistance; }
    const ExpressionValue& resistance() const { return m_resistance; }

private:
    ExpressionValue m_inductance;
    ExpressionValue m_resistance;
};
