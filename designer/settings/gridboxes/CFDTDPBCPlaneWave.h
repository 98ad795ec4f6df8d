#pragma once

#include "CFDTDPlaneWave.h"

// The plane wave of a unit cell that repeats in x and y: a single grid
// plane across the whole cell, near the top (z-max) or near the bottom of
// the domain. Read only from the project's "PBCPlaneWave" element.
class CFDTDPBCPlaneWave : public CFDTDPlaneWave {
public:
    CFDTDPBCPlaneWave();
    ~CFDTDPBCPlaneWave() override;

    bool isTop() const { return m_top; }
    void setTop(bool top) { m_top = top; }

    // The given time-step factor; enabled tells whether it replaces the
    // angle factor.
    double pbcFactor(bool& enabled) const;

    // 0.5 / (t / 45 + 1) with t the polar angle of the first direction
    // folded into 0 .. 90 degrees: 0.5 at normal incidence, 1/6 at grazing.
    double angleFactor() const;

    // Spans the whole cell in x and y (padding included) and puts the plane
    // on layer offset a along z: counted back from the last line when on
    // top, else from the first; clamped to the allowed range. Nothing
    // without a domain.
    void placeAt(int32_t a);

    // On a domain periodic in x and y, places the plane again at the index
    // of its side; in every case refits the corners.
    void fitToDomain();

    // The plane wave's element, then "isTop" and the "PBCFactor" children.
    void readXml(const QDomElement& element) override;

    // The plane wave's reset, bottom side, given factor off and 0.5.
    void reset() override;

protected:
    bool isPeriodicWave() const override { return true; }

private:
    bool m_top = false;
    bool m_factorEnabled = false;
    double m_factor = 0.5;
};
