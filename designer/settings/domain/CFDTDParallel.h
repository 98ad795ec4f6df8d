#pragma once

#include <cstdint>
#include <vector>

#include "frame/CFDTDObject.h"

class CFDTDDomain;
class CFDTDKeyPointList;
class QDomElement;

// The division of the extended grid (the mesh lines with the domain's
// padding cells added on both sides) into boxes, one per solver worker.
//
// Each axis has a division list of ascending cut positions, indices of the
// extended mesh lines of that axis from 0 to the last line's index; the
// areas are the boxes between neighbouring cuts. A division read from the
// project is kept while the extended grid has the line counts it was made
// for; otherwise the grid is divided again with the same number of parts
// per axis.
class CFDTDParallel : public CFDTDObject {
public:
    // One worker's box: from line x0 to line x1 of the extended x lines, and
    // so on.
    struct Area {
        int32_t x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
        bool operator==(const Area& other) const
        {
            return x0 == other.x0 && y0 == other.y0 && z0 == other.z0 && x1 == other.x1
                && y1 == other.y1 && z1 == other.z1;
        }
    };

    // Named "Parallel", nothing referenced, then reset.
    CFDTDParallel();
    ~CFDTDParallel() override;

    // Part and line counts 0, no area, empty division lists.
    void reset();

    // The objects the division reads; none is owned. The domain gives the
    // padding counts, face conditions and absorbing layers.
    void setDomain(const CFDTDDomain* domain) { m_domain = domain; }
    void setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                          const CFDTDKeyPointList* z);
    void setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                      const std::vector<double>* z);

    // Reads the "Parallel" element over the current division:
    // - each "Division" child: each of its "X", "Y", "Z" children empties
    //   that axis's list and appends the "value" of each "Pos" child;
    // - each "Areas" child: empties the areas and appends each "Area" child
    //   with "x1", "y1", "z1", "x2", "y2", "z2" (x0, y0, z0, x1, y1, z1);
    // then each part count is the list length - 1 (-1 for an empty list) and
    // each stored line count the list's last position + 1: all three are 0
    // when the x list is empty, and an empty y or z list beside x positions
    // stores -1, which no grid matches. Missing numbers read 0; other tags
    // are skipped.
    void readXml(const QDomElement& element) override;

    // Builds the extended mesh lines: each axis's mesh lines, and on an axis
    // with at least two lines the domain's padding cells on both sides,
    // shaped exactly as CFDTDDomain::paddingLength shapes them. Without a
    // domain nothing changes.
    void prepareMeshLines();

    // Whether the division must be made again: with no area, with a negative
    // cut position, or when the stored line counts differ from those of the
    // extended lines (which are then stored). False when they match.
    bool needsDivision();

    // Divides every axis into its part count of parts (at least 1), the
    // absorbing layers outside the grid counted with the first and last
    // parts, no part narrower than two cells, or than the layer count plus
    // two when an axis has absorbing faces; the part counts become the
    // number of parts made. Then the areas are built, x turning fastest,
    // then y, then z, unless force is false and the area list already holds
    // as many areas as the parts make.
    void divide(bool force);

    const std::vector<Area>& areas() const { return m_areas; }
    int32_t areaCount() const { return static_cast<int32_t>(m_areas.size()); }

    // Cells of one area, the absorbing layers outside the grid included where
    // the area reaches an absorbing face.
    int64_t areaCells(const Area& area) const;

    // Smallest area cell count over the largest; 1 with no area, and 1 when
    // no area holds a cell (nothing to balance).
    double balance() const;

    // Cut positions, part count and stored line count of axis 0, 1 or 2.
    const std::vector<int32_t>& divisionPositions(int axis) const;
    int32_t partCount(int axis) const;
    int32_t storedLineCount(int axis) const;
    // The extended mesh lines of axis 0, 1 or 2.
    const std::vector<double>& extendedMeshLines(int axis) const;

private:
    void padAxis(int axis);
    void divideAxis(int axis, int32_t layers);
    bool isPml(int face) const;
    int32_t pmlLayers() const;

    const CFDTDDomain* m_domain = nullptr;
    std::vector<int32_t> m_division[3];
    std::vector<Area> m_areas;
    const std::vector<double>* m_lines[3] = {nullptr, nullptr, nullptr};
    std::vector<double> m_extended[3];
    const CFDTDKeyPointList* m_keyPoints[3] = {nullptr, nullptr, nullptr};
    int32_t m_parts[3] = {0, 0, 0};
    int32_t m_lineCounts[3] = {0, 0, 0};
};
