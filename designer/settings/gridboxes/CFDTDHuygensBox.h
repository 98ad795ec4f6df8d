#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "CFDTDGridBox.h"
#include "frame/ExpressionValue.h"

// The closed box on whose faces the solver records the tangential fields
// for the near-to-far-field transform, with every far-field result the
// project asks for: patterns on a grid of directions and on phi and theta
// cuts, radar cross-sections, polarisation, axial ratio, directivity, tilt
// angle, time-domain far fields in given directions and the aperture field.
// Read only from the project's "HuygensBox" element.
class CFDTDHuygensBox : public CFDTDGridBox {
public:
    // A time-domain direction (phi, theta) in degrees.
    using Angle = std::pair<double, double>;

    CFDTDHuygensBox();
    ~CFDTDHuygensBox() override;

    bool isMcOnly() const { return m_mcOnly; }
    bool isThreeD() const { return m_threeD; }
    void setThreeD(bool on) { m_threeD = on; }
    bool isPhiPlane() const { return m_phiPlane; }
    void setPhiPlane(bool on) { m_phiPlane = on; }
    bool isThetaPlane() const { return m_thetaPlane; }
    void setThetaPlane(bool on) { m_thetaPlane = on; }
    bool isRefPointAuto() const { return m_refPointAuto; }
    const ExpressionPoint& refPoint() const { return m_refPoint; }
    void setRefPoint(const ExpressionPoint& point) { m_refPoint = point; }
    int32_t frequencyUnit() const { return m_frequencyUnit; }
    const std::vector<double>& frequencies() const { return m_frequencies; }
    const std::vector<double>& phiPlaneValues() const { return m_phiPlaneValues; }
    const std::vector<double>& thetaPlaneValues() const { return m_thetaPlaneValues; }
    void thetaPlanePhiRange(double& from, double& to, double& step) const;
    void phiPlaneThetaRange(double& from, double& to, double& step) const;
    void threeDPhiRange(double& from, double& to, double& step) const;
    void threeDThetaRange(double& from, double& to, double& step) const;
    // The scene line of the element that gave a range (0: the default).
    enum Range { PhiPlaneTheta = 0, ThetaPlanePhi = 1, ThreeDPhi = 2, ThreeDTheta = 3 };
    int rangeLine(Range range) const { return m_rangeLines[range]; }
    // The angles the solver takes from a range as the case stores it (in
    // single precision): a cut's sweep counted as the solver sweeps it, an
    // axis of the 3-D pattern as the solver counts it; at most one above
    // the bound of the case file (CaseRecord::kFarFieldMaxAngles), which the
    // solver refuses, and 1 for a cut whose step is not above 0.
    static int64_t angleCount(Range range, double from, double to, double step);
    bool isSpaceDownSampling() const { return m_spaceDownSampling; }
    // The sampling counts per axis; a count below 1 answers 1.
    void spaceDownSampling(int32_t& x, int32_t& y, int32_t& z) const;
    bool isAutoSpaceDownSampling() const { return m_autoSpaceDownSampling; }
    bool isFarFieldPattern() const { return m_farFieldPattern; }
    bool isBistaticRcs() const { return m_bistaticRcs; }
    bool isMonostaticRcs() const { return m_monostaticRcs; }
    bool isPolarization() const { return m_polarization; }
    bool isAxialRatio() const { return m_axialRatio; }
    bool isDirectivity() const { return m_directivity; }
    bool isApertureField() const { return m_apertureField; }
    bool isTiltAngle() const { return m_tiltAngle; }
    bool isCrossPolarization() const { return m_crossPolarization; }
    bool isOutputEachExcitation() const { return m_outputEachExcitation; }
    bool isTimeDomain() const { return m_timeDomain; }
    void setTimeDomain(bool on) { m_timeDomain = on; }
    const std::vector<Angle>& timeDomainAngles() const { return m_timeDomainAngles; }
    // The faces that take part (the aperture-field value of the element, or
    // the automatic placement's faces).
    void setFaceMask(int32_t mask) { CFDTDBox::setFaceMask(mask); }
    // The low byte of the face mask.
    int32_t apertureFieldValue() const { return faceMask() & 0xFF; }

    // The project's field frequencies (generated from their range when the
    // list is empty) and their unit.
    void takeFieldFrequencies();

    // Centre of the bounding box of the models (the domain's model bounds,
    // mode 1), each coordinate in the given length unit, no expression
    // texts. The origin without a domain.
    ExpressionPoint domainCenter(int32_t ux, int32_t uy, int32_t uz) const;

    // The sampling counts derived from the highest frequency and the cells
    // (below), or the stored counts when there is no positive frequency;
    // every count at least 1.
    void sampledRates(int32_t& x, int32_t& y, int32_t& z) const;
    // Stores the derived counts: per axis, with lambda the wavelength of
    // the highest frequency, h the smallest cell and L the box's length, a
    // box at least one wavelength long gets min(20, ceil(lambda / h)), a
    // shorter one min(int(20 lambda / L), ceil(lambda / h)) but at least
    // min(int(10 lambda / L), ceil(lambda / h)); an axis along which the
    // box has no length gets 1. Nothing changes without a positive
    // frequency.
    void autoSpaceDownSampling();

    // The grid-box part, the attributes "mconly", "crosspolarization",
    // "outputeachexcitation" (missing: false), then the children in
    // document order; a missing attribute reads as 0 or false, but a
    // "SpaceDownSampling" without "autossr" turns the automatic counts on.
    void readXml(const QDomElement& element) override;

    // Every default; the grid box's reset last (all six faces).
    void reset() override;

    // Code 2 without a domain, 3 without a PML face with padding, 5 on a
    // domain periodic in x and y; otherwise the grid box's check.
    bool validate(int& code) const override;

private:
    bool deriveRates(int32_t rates[3]) const;

    bool m_mcOnly = false;
    bool m_threeD = false;
    bool m_phiPlane = true;
    bool m_thetaPlane = true;
    bool m_refPointAuto = false;
    ExpressionPoint m_refPoint;
    int32_t m_frequencyUnit = 3;
    std::vector<double> m_frequencies;
    std::vector<double> m_phiPlaneValues;
    std::vector<double> m_thetaPlaneValues;
    double m_thetaPlanePhi[3] = {0, 360, 1};
    double m_phiPlaneTheta[3] = {0, 180, 1};
    double m_threeDPhi[3] = {0, 360, 10};
    double m_threeDTheta[3] = {0, 180, 10};
    int m_rangeLines[4] = {0, 0, 0, 0};
    bool m_spaceDownSampling = true;
    int32_t m_ssr[3] = {10, 10, 10};
    bool m_farFieldPattern = true;
    bool m_bistaticRcs = true;
    bool m_monostaticRcs = true;
    bool m_polarization = true;
    bool m_axialRatio = true;
    bool m_directivity = true;
    bool m_apertureField = false;
    std::vector<Angle> m_timeDomainAngles;
    bool m_timeDomain = false;
    bool m_tiltAngle = true;
    bool m_crossPolarization = true;
    bool m_outputEachExcitation = true;
    bool m_autoSpaceDownSampling = true;
};
