#pragma once

#include <QList>
#include <array>

#include "CFDTDMaterialDispersive.h"

// One entry of the data a Debye material carries with it ("CalcDebye").
struct DebyeData {
    double freq = 0.0;
    double permittivity = 0.0;
    double losstangent = 0.0;
};

// A dispersive material whose relative permittivity per direction is a sum
// of Debye relaxations: a permittivity at infinite frequency plus, per
// pole, a static permittivity and a relaxation time in the direction's time
// unit (g_timeUnitScale). A direction has as many poles as the shorter of
// its two lists. Element "MaterialDebye".
class CFDTDMaterialDebye : public CFDTDMaterialDispersive {
public:
    explicit CFDTDMaterialDebye(const QString& name);

    // A copy named after this material with "_1" appended: the model
    // parameters and the common material values, OriginSigma included; no
    // poles, coefficients, stored sigma or id.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The dispersive element renamed "MaterialDebye", then "X", "Y", "Z",
    // each with "unit", "RelativePermittivityInfFreq", "Poles" (one "Pole"
    // per pole) and, when the direction carries data, "CalcDebye".
    QDomElement writeXml(QDomDocument& document) const override;
    // A direction element read replaces that direction's values (missing
    // "unit" reads 0, picoseconds); an absent one keeps them.
    void readXml(const QDomElement& element) override;

    // Another Debye material with the same permittivities at infinity (the
    // three differences summing to at most 1e-5), the same time units,
    // lists of the same lengths whose entries differ by at most 1e-5, and
    // the same dispersive values. Values compare in their stored units.
    bool isSame(const CFDTDMaterial& other) const override;

    // The poles of every direction (debyePoles); a time unit outside the
    // table refuses the direction as a bad parameter does.
    void computePoles() override;

    void setRelativePermittivityInfFreq(double x, double y, double z);
    void setTimeUnits(int x, int y, int z);
    void setRpAtZeroFreq(const QList<double>& x, const QList<double>& y, const QList<double>& z);
    void setPrTime(const QList<double>& x, const QList<double>& y, const QList<double>& z);

    double relativePermittivityInfFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].relativePermittivityInfFreq; }
    int timeUnit(int axis) const { return m_axes[static_cast<size_t>(axis)].timeUnit; }
    const QList<double>& rpAtZeroFreq(int axis) const { return m_axes[static_cast<size_t>(axis)].rpAtZeroFreq; }
    const QList<double>& prTime(int axis) const { return m_axes[static_cast<size_t>(axis)].prTime; }
    const QList<DebyeData>& calcDebyeData(int axis) const { return m_axes[static_cast<size_t>(axis)].calcDebyeData; }

private:
    struct Axis {
        double relativePermittivityInfFreq = 1.0;
        QList<double> rpAtZeroFreq;
        QList<double> prTime;
        int timeUnit = 1;
        QList<DebyeData> calcDebyeData;
    };
    std::array<Axis, 3> m_axes;
};
