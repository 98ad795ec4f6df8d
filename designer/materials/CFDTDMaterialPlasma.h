#pragma once

#include <array>

#include "CFDTDMaterialDispersive.h"
#include "frame/ExpressionValue.h"

// The dispersive material of a collisional cold plasma, one plasma and one
// collision frequency per direction:
//   eps(w) = 1 - wp^2 / (w^2 - j w g)
// with wp and g 2 pi times the frequencies in hertz. Of each value record
// only the number and the frequency-unit index are used. Element
// "MaterialPlasma".
class CFDTDMaterialPlasma : public CFDTDMaterialDispersive {
public:
    explicit CFDTDMaterialPlasma(const QString& name);

    // A copy named after this material with "_1" appended, the six records
    // copied whole; no poles.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The dispersive element renamed "MaterialPlasma", then "ResonantFreq"
    // and "CollisionFreq", each with "X", "Y", "Z" ("value", "unit").
    QDomElement writeXml(QDomDocument& document) const override;
    // Each "X", "Y" or "Z" of a "ResonantFreq" or "CollisionFreq" child sets
    // that direction's number and unit (missing: 0, and unit 0 is hertz); a
    // direction not given keeps its record.
    void readXml(const QDomElement& element) override;

    // Another plasma material whose six frequencies, in hertz, each differ by
    // less than 1 Hz, and with the same dispersive values. A frequency whose
    // unit is outside the table is never the same.
    bool isSame(const CFDTDMaterial& other) const override;

    // The poles of every direction (plasmaPoles); a frequency unit outside
    // the table refuses the direction as a bad parameter does.
    void computePoles() override;

    const ExpressionValue& resonantFreq(int axis) const { return m_resonantFreq[static_cast<size_t>(axis)]; }
    const ExpressionValue& collisionFreq(int axis) const { return m_collisionFreq[static_cast<size_t>(axis)]; }

private:
    std::array<ExpressionValue, 3> m_resonantFreq;
    std::array<ExpressionValue, 3> m_collisionFreq;
};
