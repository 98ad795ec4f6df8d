#pragma once

#include <QList>
#include <array>

#include "CFDTDMaterialDispersive.h"

// A dispersive material given by measured data: per direction a table of
// complex relative permittivities (real + j imag, a lossy medium having a
// negative imaginary part) at frequencies in the direction's frequency unit
// (g_frequencyUnitScale), and the largest number of poles its rational fit
// may keep. Element "MaterialParametric".
class CFDTDMaterialParametric : public CFDTDMaterialDispersive {
public:
    explicit CFDTDMaterialParametric(const QString& name);

    // A copy named after this material with "_1" appended: the tables, units
    // and pole limits, and the common material values with OriginSigma; no
    // poles, coefficients or id.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The dispersive element renamed "MaterialParametric", then "X", "Y",
    // "Z", each with "maxpole" and "unit" and a "Permittivities" child of
    // one "Permittivity" (freq, real, imag) per sample.
    QDomElement writeXml(QDomDocument& document) const override;
    // A direction element read sets "unit" and "maxpole" (missing: 0); each
    // "Permittivities" child replaces the direction's table. An absent
    // direction keeps its values.
    void readXml(const QDomElement& element) override;

    // Another parametric material with the same units, tables of the same
    // lengths whose entries differ by at most 1e-5, and the same dispersive
    // values; the pole limits take no part.
    bool isSame(const CFDTDMaterial& other) const override;

    // The poles of every direction from the rational fit of its table; a
    // refused direction is left a plain medium of relative permittivity 1
    // (its conductivity OriginSigma), and reportInvalidParameters runs once.
    void computePoles() override;

    // The frequencies (in the direction's unit, table order) of the samples
    // of a direction that the fit uses whose imaginary part is positive: a
    // medium with gain there, or a table written with the other sign
    // convention. The fit has no pole for such samples (it would make the
    // material lossless), so the case builder refuses the material.
    QList<double> gainFrequencies(int axis) const;

    // Replaces the table of a direction; the three lists are cut to the
    // shortest.
    void setTable(int axis, const QList<double>& freq, const QList<double>& real, const QList<double>& imag);
    void setUnit(int axis, int unit) { m_axes[static_cast<size_t>(axis)].unit = unit; }
    void setMaxpole(int axis, int maxpole) { m_axes[static_cast<size_t>(axis)].maxpole = maxpole; }

    const QList<double>& freq(int axis) const { return m_axes[static_cast<size_t>(axis)].freq; }
    const QList<double>& real(int axis) const { return m_axes[static_cast<size_t>(axis)].real; }
    const QList<double>& imag(int axis) const { return m_axes[static_cast<size_t>(axis)].imag; }
    int unit(int axis) const { return m_axes[static_cast<size_t>(axis)].unit; }
    int maxpole(int axis) const { return m_axes[static_cast<size_t>(axis)].maxpole; }

private:
    struct Axis {
        QList<double> freq;
        QList<double> real;
        QList<double> imag;
        int unit = 3;
        int maxpole = 1;
    };
    std::array<Axis, 3> m_axes;
};
