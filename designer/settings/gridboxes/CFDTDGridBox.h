#pragma once

#include <cstdint>
#include <vector>

#include "settings/domain/CFDTDBox.h"

class CFDTDDomain;
class CFDTDHuygensBox;
class CFDTDPBCPlaneWave;
class CFDTDPBCRTBox;
class CFDTDPlaneWave;
class QDomElement;

// A box placed on the grid by cell indices: the base of the plane-wave
// source box, the periodic plane wave, its reflection/transmission planes
// and the Huygens box.
//
// Cell indices, per axis with mesh lines L[0] < ... < L[n-1]:
//   - a minimum index i counts lines from the first line (i = k is L[k]); a
//     negative i lies |i| first-cell widths below L[0], an i above n - 1
//     lies (i - n + 1) last-cell widths above L[n-1];
//   - a maximum index j counts lines back from the last line (j = k is
//     L[n-1-k]); a negative j lies |j| last-cell widths above L[n-1], a j
//     above n - 1 lies (j - n + 1) first-cell widths below L[0].
// All six indices 0 cover the meshed region; negative ones reach into the
// padding cells. An axis with one line gives L[0] for both corners.
//
// A box without a domain is never clamped or placed.
class CFDTDGridBox : public CFDTDBox {
public:
    explicit CFDTDGridBox(const QString& name);
    ~CFDTDGridBox() override;

    // The grid's mesh lines (project length unit, ascending); not owned.
    void setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                      const std::vector<double>* z);
    // The domain that gives the padding counts and face conditions; not owned.
    void setDomain(CFDTDDomain* domain) { m_domain = domain; }
    CFDTDDomain* domain() const { return m_domain; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isAutoRange() const { return m_autoRange; }
    bool isTightBox() const { return m_tightBox; }
    void setTightBox(bool tight) { m_tightBox = tight; }

    void cellRange(int32_t& minx, int32_t& miny, int32_t& minz, int32_t& maxx, int32_t& maxy,
                   int32_t& maxz) const;

    // The common part of a box element: "enabled", "autoRange", "tightBox"
    // (only when the element has it) and the six indices of the last
    // "Geometry" child. Missing attributes read as 0.
    void readXml(const QDomElement& element) override;

    // Sets the corners from the indices. Nothing changes while a mesh-line
    // list is missing or empty.
    void fitToMesh();

    // The allowed range of the minimum (upper false) or maximum (upper true)
    // index of axis 0, 1 or 2: from minus the padding of the box's own face
    // up to the far face's padding + lines - 1 (0 without lines); pinned to
    // the lowest value on a periodic face. False, both 0, without a domain
    // or for another axis.
    bool indexRange(int axis, bool upper, int32_t& lowest, int32_t& highest) const;

    // Stores the six indices, each clamped to its allowed range (stored as
    // given when the box has no domain).
    void setCellRange(int32_t minx, int32_t miny, int32_t minz, int32_t maxx, int32_t maxy,
                      int32_t maxz);

    // Clamps the stored indices to the domain again; an axis without mesh
    // lines pins its indices to the lowest value. Nothing without a domain.
    void onDomainChanged();

    // Code 1 and false unless all three mesh-line lists are set and hold a
    // line; else code 0 and true.
    virtual bool validate(int& code) const;

    // Range automatic, disabled, not tight, every index 0, then the box's
    // own reset (corners at the origin, all faces, one direction (0, 0)).
    void reset() override;

    // The automatic placement: decides which of the four boxes take part
    // and puts them into the PML padding of the domain. A null domain does
    // nothing; a null box counts as one that does not take part.
    static void placeBoxes(CFDTDDomain* domain, CFDTDHuygensBox* huygens, CFDTDPlaneWave* planeWave,
                           CFDTDPBCRTBox* rtBox, CFDTDPBCPlaneWave* pbcPlaneWave);

protected:
    // Mesh lines of axis 0, 1 or 2; null when not set.
    const std::vector<double>* lines(int axis) const;
    // Number of mesh lines of the axis (0 when not set).
    int32_t lineCount(int axis) const;
    // The checks every placed box starts its validate with: code 2 and false
    // without a domain, code 3 and false when no PML face has padding cells.
    bool validatePlacement(int& code) const;
    // The four x and y indices at the lowest value of their allowed range
    // (the whole periodic cross-section).
    void pinXYToLowest();
    // Index access in the order minx, miny, minz, maxx, maxy, maxz.
    int32_t& index(int slot) { return m_index[slot]; }
    int32_t index(int slot) const { return m_index[slot]; }
    // A value clamped to [lowest, highest].
    static int32_t clamp(int32_t value, int32_t lowest, int32_t highest);

private:
    bool m_autoRange = true;
    bool m_enabled = false;
    bool m_tightBox = false;
    int32_t m_index[6] = {0, 0, 0, 0, 0, 0};
    const std::vector<double>* m_lines[3] = {nullptr, nullptr, nullptr};
    CFDTDDomain* m_domain = nullptr;
};
