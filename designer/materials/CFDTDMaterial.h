#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "frame/CFDTDObject.h"

class QDomDocument;
class QDomElement;

// Three per-direction values of a material.
struct MaterialVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// What a cell of the case file carries for the electric field of one axis:
// five 4-byte words. The flag word is the case writer's; the material's
// getter never sets it.
struct ElectricCellValues {
    float epsilon = 0.0f;
    float sigma = 0.0f;
    int32_t flag = 0;
    int32_t index = -1;
    float density = 0.0f;
};
static_assert(sizeof(ElectricCellValues) == 20, "five 4-byte words");

// What a cell carries for the magnetic field of one axis.
struct MagneticCellValues {
    float mu = 0.0f;
    float sigma = 0.0f;
};
static_assert(sizeof(MagneticCellValues) == 8, "two 4-byte words");

// A plain material of the project: relative permittivity, electric
// conductivity (S/m), relative permeability and magnetic conductivity
// (ohm/m), each per direction, with a density, a priority, a free text and
// an isotropy flag. It reads and writes the project's "Material" element;
// the loss-tangent and dispersive materials derive from it.
class CFDTDMaterial : public CFDTDObject {
public:
    explicit CFDTDMaterial(const QString& name);

    // A plain copy named after this material with "_1" appended; the id is
    // not copied.
    std::unique_ptr<CFDTDObject> clone() const override;

    virtual void setSigma(double x, double y, double z);
    virtual MaterialVector sigma() const;
    virtual void setMagneticSigma(double x, double y, double z);
    virtual MaterialVector magneticSigma() const;

    // A "Material" element: the attributes name, id, detail, priority,
    // isotropic and density, then the children Epsilon, Sigma, Mu, Musigma.
    QDomElement writeXml(QDomDocument& document) const override;

    // Reads a material element. Every attribute is assigned: a missing one
    // reads as the empty text, 0, or false for "isotropic". A child Epsilon,
    // Sigma, Mu or Musigma sets its three values (a missing component reads
    // 0; a repeated child wins over the earlier one); a field whose child is
    // absent keeps its value.
    void readXml(const QDomElement& element) override;

    // True when other is a plain material whose electric and magnetic values
    // and density all differ from this one's by less than 1e-5. Name, id,
    // detail, priority and isotropy take no part.
    virtual bool isSame(const CFDTDMaterial& other) const;

    const MaterialVector& epsilon() const { return m_epsilon; }
    void setEpsilon(double x, double y, double z) { m_epsilon = {x, y, z}; }
    const MaterialVector& mu() const { return m_mu; }
    void setMu(double x, double y, double z) { m_mu = {x, y, z}; }
    double density() const { return m_density; }
    void setDensity(double density) { m_density = density; }
    double priority() const { return m_priority; }
    void setPriority(double priority) { m_priority = priority; }
    const QString& detail() const { return m_detail; }
    void setDetail(const QString& detail) { m_detail = detail; }
    bool isIsotropic() const { return m_isotropic; }
    void setIsotropic(bool isotropic) { m_isotropic = isotropic; }

    // Permittivity and conductivity of axis 0 (x), 1 (y) or 2 (z) in single
    // precision, the index -1 and the density; the conductivity is the
    // stored one, never the virtual sigma(). Another axis gives the x values.
    ElectricCellValues electricCellValues(int axis) const;
    // Permeability and magnetic conductivity of the axis, as above.
    MagneticCellValues magneticCellValues(int axis) const;

protected:
    // Gives the copy this material's permittivity, conductivity (as sigma()
    // answers), permeability, magnetic conductivity, density, isotropy,
    // detail and priority, through the copy's setters.
    void copyCommonValuesTo(CFDTDMaterial& copy) const;
    // The stored conductivity, whatever sigma() answers.
    const MaterialVector& storedSigma() const { return m_sigma; }
    // Sets the stored conductivity, whatever setSigma() does.
    void setStoredSigma(const MaterialVector& sigma) { m_sigma = sigma; }

private:
    MaterialVector m_epsilon{1.0, 1.0, 1.0};
    MaterialVector m_sigma{0.0, 0.0, 0.0};
    MaterialVector m_mu{1.0, 1.0, 1.0};
    MaterialVector m_magneticSigma{0.0, 0.0, 0.0};
    double m_density = 0.0;
    double m_priority = 0.0;
    QString m_detail;
    bool m_isotropic = true;
};
