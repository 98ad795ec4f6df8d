#pragma once

#include "CFDTDGridBox.h"
#include "frame/ExpressionValue.h"

// The box of grid cells in which the solver injects an incident plane wave:
// incidence directions (the box's direction list, (theta, phi) in degrees),
// the field amplitudes along the phi and theta unit vectors, a delay, an
// optional Gaussian-beam profile and the scattered-field option. Read only
// from the project's "PlaneWave" element.
class CFDTDPlaneWave : public CFDTDGridBox {
public:
    CFDTDPlaneWave();
    explicit CFDTDPlaneWave(const QString& name);
    ~CFDTDPlaneWave() override;

    void eValue(double& ePhi, double& eTheta) const;
    const ExpressionValue& timeDelay() const { return m_timeDelay; }
    const ExpressionPoint& beamRefPoint() const { return m_refPoint; }
    const ExpressionValue& beamRadius() const { return m_radius; }
    bool isGaussianBeam() const { return m_gaussianBeam; }
    bool isScatteringFields() const { return m_scatteringFields; }

    // The last axis (0, 1, 2) along which the box of the given indices is a
    // single cell layer (lines - 1 - max equals min); -1 when none is, or
    // when a mesh-line list is missing or holds fewer than two lines.
    int flatAxis(int32_t minx, int32_t miny, int32_t minz, int32_t maxx, int32_t maxy,
                 int32_t maxz) const;
    // flatAxis of the box's own indices is an axis.
    bool isPlanar() const;

    // The grid-box part, "scatteringFields", then the children in document
    // order: "Angle" (the list becomes that one direction), "Angles" (the
    // list becomes its "Angle" children), "EValue", "TimeDelay",
    // "PhaseDelay" with "Frequency", "GaussianBeam" with "RefPoint" and
    // "Radius". Missing attributes read as 0; no expression text is read.
    void readXml(const QDomElement& element) override;

    // The grid box's reset, tight box on, E phi 0, E theta 1, no phase
    // delay, no beam (reference point and radius 0 in the project unit), no
    // scattered fields. The time delay and the phase-delay frequency keep
    // their values.
    void reset() override;

    // Code 2 without a domain, 3 without a PML face with padding, 5 for a
    // plane wave on a domain periodic in x and y, 4 for a periodic plane
    // wave on one that is not; otherwise the grid box's check.
    bool validate(int& code) const override;

protected:
    // True for the periodic plane wave.
    virtual bool isPeriodicWave() const { return false; }

private:
    void setDefaults();

    double m_ePhi = 0.0;
    double m_eTheta = 1.0;
    ExpressionValue m_timeDelay;
    double m_phaseDelay = 0.0;
    ExpressionValue m_phaseFrequency;
    bool m_gaussianBeam = false;
    ExpressionPoint m_refPoint;
    ExpressionValue m_radius;
    bool m_scatteringFields = false;
};
