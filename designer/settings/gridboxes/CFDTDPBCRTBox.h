#pragma once

#include "CFDTDGridBox.h"

// The reflection and transmission planes of a periodic set-up and the
// numbers of Floquet modes along x and y. A plane's pos is a cell-layer
// offset counted back from the last mesh line when its isTop is set, from
// the first line otherwise. Read only from the project's "PBCRTBox" element.
class CFDTDPBCRTBox : public CFDTDGridBox {
public:
    CFDTDPBCRTBox();
    ~CFDTDPBCRTBox() override;

    void floquetModes(int32_t& x, int32_t& y) const;
    void sides(bool& reflection, bool& transmission) const;
    void setSides(bool reflection, bool transmission);
    void setReflection(bool isTop, int32_t pos);
    void setTransmission(bool isTop, int32_t pos);
    // Whether the project's element gave the plane's "pos": the automatic
    // placement keeps such a plane where the project put it and places the
    // others itself.
    bool isReflectionPlaced() const { return m_reflectionPlaced; }
    bool isTransmissionPlaced() const { return m_transmissionPlaced; }
    bool isScattering() const { return m_scattering; }

    // Spans the cell in x and y, puts the reflection and transmission layers
    // on the lower and upper z face of the box (whichever lies lower takes
    // the lower face) and sets the face mask of the enabled planes (bit
    // value 4 for the z-min face, 32 for z-max). Returns the transmission
    // layer counted from the bottom. Nothing without a domain (returns 0).
    int32_t placePlanes();

    // 2 when the reflection layer counted with the sense of isTop swapped
    // lies below the transmission layer counted so, else 1.
    int32_t planeOrder() const;

    // On a domain periodic in x and y places the planes; in every case
    // refits the corners.
    void fitToDomain();

    // Code 2 without a domain, 3 without a PML face with padding, 4 on a
    // domain not periodic in x and y; otherwise the grid box's check.
    bool validate(int& code) const override;

    // The grid-box part, "scattering", then "Reflection", "Transmission"
    // ("enabled", "isTop", "pos") and "FloquentMode" ("x", "y") children.
    void readXml(const QDomElement& element) override;

    // Floquet counts 0, both planes off, at the bottom, at offset 0,
    // scattering on, then the grid box's reset.
    void reset() override;

private:
    struct ZRanges {
        int32_t fromLow = 0, toLow = 0, fromHigh = 0, toHigh = 0;
        int32_t fromBottom(int32_t p) const { return clamp(p, fromLow, toLow); }
        int32_t fromTop(int32_t p) const { return toHigh + fromLow - clamp(p, fromHigh, toHigh); }
    };
    ZRanges zRanges() const;
    void setDefaults();

    int32_t m_floquetX = 0;
    int32_t m_floquetY = 0;
    bool m_reflection = false;
    bool m_transmission = false;
    bool m_reflectionTop = false;
    bool m_transmissionTop = false;
    int32_t m_reflectionPos = 0;
    int32_t m_transmissionPos = 0;
    bool m_reflectionPlaced = false;
    bool m_transmissionPlaced = false;
    bool m_scattering = true;
};
