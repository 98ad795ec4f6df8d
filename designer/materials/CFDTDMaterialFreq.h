#pragma once

#include <memory>

#include "CFDTDMaterial.h"

class CFDTDMaterialDebye;

// A material given by its permittivity and permeability with an electric and
// a magnetic loss tangent per direction, each constant over the project's
// band. Before the case is written it converts itself for the band into a
// one-pole Debye material with a static conductivity (its Debye equivalent,
// which the case writer uses for the electric values), or, when no such
// model keeps the loss tangent close enough, into constant conductivities at
// the band centre. Element "MaterialFreq".
class CFDTDMaterialFreq : public CFDTDMaterial {
public:
    explicit CFDTDMaterialFreq(const QString& name);
    ~CFDTDMaterialFreq() override;

    // A copy named after this material with "_1" appended: the common
    // material values and both loss tangents; no Debye equivalent.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The plain material element renamed "MaterialFreq", followed by
    // "ETangent" and "MTangent" (x, y, z).
    QDomElement writeXml(QDomDocument& document) const override;
    // Reads the element as a plain material does, then each "ETangent" or
    // "MTangent" child (a missing component reads 0; a later one wins).
    void readXml(const QDomElement& element) override;

    // Another loss-tangent material whose epsilon, electric loss tangents,
    // mu and magnetic loss tangents each differ by less than 1e-5.
    bool isSame(const CFDTDMaterial& other) const override;

    // Searches, for the band fmin..fmax (Hz), a one-pole Debye model with a
    // static conductivity per direction (only x when isotropic) and keeps
    // the best as the Debye equivalent, named "<name>:Debye"; true then.
    // When a searched direction finds none, no equivalent is kept, sigma and
    // magnetic sigma become the loss tangents' conductivities at the band
    // centre on every direction, and the result is false. A band whose upper
    // frequency is not a positive number is refused with one line naming the
    // values: false, no equivalent, the conductivities left as they are.
    virtual bool convertToDebye(double fmin, double fmax);

    const MaterialVector& electricLossTangent() const { return m_electricLossTangent; }
    void setElectricLossTangent(double x, double y, double z) { m_electricLossTangent = {x, y, z}; }
    const MaterialVector& magneticLossTangent() const { return m_magneticLossTangent; }
    void setMagneticLossTangent(double x, double y, double z) { m_magneticLossTangent = {x, y, z}; }

    // The Debye equivalent of the last successful conversion, or null.
    CFDTDMaterialDebye* debyeMaterial() const { return m_debye.get(); }
    // The largest relative loss-tangent deviation of the accepted fit per
    // direction; 1e99 for a direction without one.
    const MaterialVector& fitDeviation() const { return m_fitDeviation; }

private:
    MaterialVector m_electricLossTangent{0.0, 0.0, 0.0};
    MaterialVector m_magneticLossTangent{0.0, 0.0, 0.0};
    MaterialVector m_fitDeviation{1e99, 1e99, 1e99};
    std::unique_ptr<CFDTDMaterialDebye> m_debye;
};
