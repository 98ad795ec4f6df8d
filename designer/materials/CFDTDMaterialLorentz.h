#pragma once

#include <QList>
#include <array>

#include "CFDTDMaterialDispersive.h"

// A dispersive material whose relative permittivity per direction is a sum
// of Lorentz resonances:
//   eps(w) = eps_inf + sum_k G_k (es_k - eps_inf) w0_k^2 / (w0_k^2 + 2 j w d_k - w^2)
// with, per pole, the static permittivity es_k ("rpAtZeroFreq"), the
// resonant frequency w0_k ("rFreq") and the damping d_k ("dCoef") in the
// direction's frequency unit (default 3: GHz), and the gain factor G_k. The
// four lists are parallel; poles are counted by the shortest. Element
// "MaterialLorentz".
class CFDTDMaterialLorentz : public CFDTDMaterialDispersive {
public:
    explicit CFDTDMaterialLorentz(const QString& name);

    // A copy named after this material with "_1" appended; no poles.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The dispersive element renamed "MaterialLorentz", then "X", "Y", "Z",
    // each with "unit", "RelativePermittivityInfFreq" and "Poles".
    QDomElement writeXml(QDomDocument& document) const override;
    // A direction element read replaces that direction's unit (missing:
    // 0, hertz) and the values its children give; an absent one keeps them.
    void readXml(const QDomElement& element) override;

    // Another Lorentz material with the same permittivities at infinity
    // (sum of differences at most 1e-5), units and whole lists (entries
    // within 1e-5), and the same dispersive values; stored units compared.
    bool isSame(const CFDTDMaterial& other) const override;

    // The poles of every direction (lorentzPoles); a frequency unit outside
    // the table refuses the direction as a bad parameter does.
    void computePoles() override;

    double relativePermittivityInfFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].RelativePermittivityInfFreq; }
    int unit(int axis) const { return m_axes[static_cast<size_t>(axis)].unit; }
    const QList<double>& rpAtZeroFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].rpAtZeroFreq; }
    const QList<double>& rFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].rFreq; }
    const QList<double>& dCoef(int axis) const { return m_axes[static_cast<size_t>(axis)].dCoef; }
    const QList<double>& gFactor(int axis) const { return m_axes[static_cast<size_t>(axis)].gFactor; }

private:
    struct Axis {
        double RelativePermittivityInfFreq = 1.0;
        QList<double> rpAtZeroFreq;
        QList<double> rFreq;
        QList<double> dCoef;
        QList<double> gFactor;
        int unit = 3;
    };
    std::array<Axis, 3> m_axes;
};
