#pragma once

#include "CFDTDLambdaElement.h"
#include "frame/ExpressionValue.h"

// A lumped capacitor, named "capacitor": a capacitance, 0 nF unless read.
class CFDTDCapacitor : public CFDTDLambdaElement {
public:
    CFDTDCapacitor();
    ~CFDTDCapacitor() override;

    // A new capacitor with the direction and the capacitance (expression
    // text included) of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // "direction" and the "Capacitance" child ("value", "unit"; missing: 0,
    // so a value without unit is in picofarads). An absent child keeps the
    // capacitance.
    void readXml(const QDomElement& element) override;
    // "Capacitor" with "direction" and the "Capacitance" child.
    QDomElement writeXml(QDomDocument& document) const override;

    bool isValid() const override;

    // The value records, in the units of g_capacitanceUnitScale.
    ExpressionValue& capacitance() { return m_capacitance; }
    const ExpressionValue& capacitance() const { return m_capacitance; }

private:
    ExpressionValue m_capacitance;
};
