#pragma once

#include <QList>
#include <array>

#include "CFDTDMaterialDispersive.h"

// A dispersive material whose relative permittivity per direction follows
// the Drude model: a permittivity at infinite frequency plus, per pole, a
// resonant (plasma) and a relaxation (collision) frequency in the
// direction's frequency unit (g_frequencyUnitScale, default 3: GHz). The
// pole at zero frequency carries the static conductivity. A direction has as
// many poles as the shorter of its two lists. Element "MaterialDrude".
class CFDTDMaterialDrude : public CFDTDMaterialDispersive {
public:
    explicit CFDTDMaterialDrude(const QString& name);

    // A copy named after this material with "_1" appended; no poles,
    // coefficients, stored sigma or id.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The dispersive element renamed "MaterialDrude", then "X", "Y", "Z",
    // each with "unit", "RelativePermittivityInfFreq" and "Poles".
    QDomElement writeXml(QDomDocument& document) const override;
    // A direction element read replaces that direction's values (missing
    // "unit" reads 0, hertz); an absent one keeps them.
    void readXml(const QDomElement& element) override;

    // Another Drude material with the same permittivities at infinity (sum
    // of differences at most 1e-5), units, and lists (entries within 1e-5),
    // and the same dispersive values; numbers compare in their stored units.
    bool isSame(const CFDTDMaterial& other) const override;

    // The poles of every direction (drudePoles); a frequency unit outside
    // the table refuses the direction as a bad parameter does.
    void computePoles() override;

    double relativePermittivityInfFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].relativePermittivityInfFreq; }
    int frequencyUnit(int axis) const { return m_axes[static_cast<size_t>(axis)].frequencyUnit; }
    const QList<double>& resonantFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].resonantFreq; }
    const QList<double>& relaxationFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].relaxationFreq; }

private:
    struct Axis {
        double relativePermittivityInfFreq = 1.0;
        QList<double> resonantFreq;
        QList<double> relaxationFreq;
        int frequencyUnit = 3;
    };
    std::array<Axis, 3> m_axes;
};
