#pragma once

#include <array>

#include "CFDTDMaterial.h"
#include "DispersiveNumerics.h"

// Base of the frequency-dependent materials. A subclass turns its model's
// parameters into complex poles per direction (computePoles); this base
// turns the poles, for a time step, into the recursive-convolution
// coefficients that the solver applies in every dispersive cell, and into
// an effective permittivity and conductivity per direction that replace the
// material's epsilon and stored sigma (so electricCellValues delivers them).
//
// The conductivity the project gives is "OriginSigma"; setSigma and sigma
// work on it. The "Sigma" child is still read and written as a plain
// material does, and is overwritten by the effective conductivity.
class CFDTDMaterialDispersive : public CFDTDMaterial {
public:
    explicit CFDTDMaterialDispersive(const QString& name);

    void setSigma(double x, double y, double z) override;
    MaterialVector sigma() const override;

    // The material element of a plain material with one more child,
    // "OriginSigma" (x, y, z), after "Musigma".
    QDomElement writeXml(QDomDocument& document) const override;
    // Reads the element as a plain material does, then "OriginSigma" (a
    // missing component reads 0); without that child OriginSigma stays 0.
    void readXml(const QDomElement& element) override;

    // The dispersive part of the comparison, the last step of every
    // subclass's own: OriginSigma, mu, magnetic sigma and density, each
    // differing by less than 1e-5. Epsilon and the stored sigma hold
    // computed values and take no part. False when other is not dispersive.
    bool isSame(const CFDTDMaterial& other) const override;

    // Recomputes the poles, then per direction x, y, z the convolution
    // coefficients for the time step dt (s), replacing the arrays of an
    // earlier call, and writes the effective relative permittivity into
    // epsilon and the effective conductivity into the stored sigma.
    virtual void computeUpdateCoefficients(double dt);

    // Releases the pole data of every direction (counts -1, no arrays). A
    // subclass calls it first, then builds each direction's poles; a
    // direction whose parameters are refused is left without poles, with
    // its permittivity at infinity, and reportInvalidParameters runs once.
    virtual void computePoles();

    // The position of the material in the case file's dispersive list; set
    // by the case writer.
    void setDispersiveIndex(int index) { m_dispersiveIndex = index; }
    int dispersiveIndex() const { return m_dispersiveIndex; }

    // The pole record of direction 0 (x), 1 (y) or 2 (z).
    const DispersivePoleRecord& poleRecord(int axis) const { return m_axes[static_cast<size_t>(axis)]; }

    // The console line "Invalid parameters for <name>." on standard output;
    // nothing else happens.
    void reportInvalidParameters() const;

protected:
    DispersivePoleRecord& mutablePoleRecord(int axis) { return m_axes[static_cast<size_t>(axis)]; }
    const MaterialVector& originSigma() const { return m_originSigma; }

private:
    std::array<DispersivePoleRecord, 3> m_axes;
    MaterialVector m_originSigma{0.0, 0.0, 0.0};
    int m_dispersiveIndex = -1;
};
