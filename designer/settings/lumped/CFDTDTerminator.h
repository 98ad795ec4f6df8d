#pragma once

#include <cstdint>
#include <vector>

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "ports/CFDTDSimulationAccessory.h"

class CFDTDDomain;
class CFDTDModel;
class CFDTDModelList;

// One grid edge of a terminator's rectangle: flag 1 when both ends touch
// the part of the rectangle the sheet leaves free (the edge lies outside
// the sheet or on its rim), 0 when the sheet covers it; the two numbers are
// 1 and 0.
struct TerminatorEdge {
    int32_t flag = 0;
    float first = 1.0f;
    float second = 0.0f;
};

// Where a terminator lies on the grid: the index of its plane's line on the
// normal axis, the first line index along the in-plane axes u and v (y and
// z for a sheet normal to x, z and x normal to y, x and y normal to z), the
// number of u and v lines p and q of the rectangle it covers, and the edge
// records: q x (p - 1) u edges (v line outermost), (q - 1) x p v edges (v
// segment outermost). Indices count the mesh lines, without padding.
struct TerminatorPlacement {
    int normalIndex = 0;
    int firstU = 0;
    int firstV = 0;
    int p = 0;
    int q = 0;
    std::vector<TerminatorEdge> uEdges;
    std::vector<TerminatorEdge> vEdges;
};

// A terminator: a flat sheet, the body of the model that carries it, lying
// in a grid plane; the case describes which grid edges of that plane it
// covers. A simulation accessory that is not excited unless its element
// says so. The object is named "Terminator".
class CFDTDTerminator : public CFDTDSimulationAccessory {
public:
    // Not absorbing, not excited (excitedMode 0), no geometry.
    CFDTDTerminator();
    ~CFDTDTerminator() override;

    // A new terminator with the accessory settings, the normal axis and the
    // absorbing flag; no bodies, domain or lines.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The accessory settings, then "absorb" (missing: not absorbing).
    void readXml(const QDomElement& element) override;
    // The accessory element renamed "Terminator" with "absorb" (0 or 1).
    QDomElement writeXml(QDomDocument& document) const override;

    bool isAbsorbing() const { return m_absorb; }
    // 0, 1 or 2 for a sheet normal to x, y or z; -1 when it is not
    // axis-aligned or not placed yet.
    int normalAxis() const { return m_normalAxis; }

    // The model that carries the terminator (not owned; the writer sets it).
    void setModel(CFDTDModel* model) { m_model = model; }
    CFDTDModel* model() const { return m_model; }

    // Keeps a copy of the body (when one is given), the domain and the three
    // ascending mesh-line lists (project length unit; borrowed for the time
    // of the writing), then moves the copy off its grid plane by 1 % of the
    // neighbouring cell along the normal: upwards when positive (the last
    // cell's width on the last line), downwards otherwise (the first cell's
    // width on the first line). With fewer than two lines on the normal
    // axis the copy is not moved. The model list is not used.
    void setGeometry(const Modeller::Body* body, CFDTDModelList* models, const CFDTDDomain* domain,
                     const std::vector<double>* x, const std::vector<double>* y,
                     const std::vector<double>* z);
    // The grid placement of the sheet (all zero and no records when the
    // sheet is not axis-aligned or has no part in the domain): the copy is
    // clipped to the domain's cross-section, the rectangle of the nearest
    // lines to its box is taken, and each grid edge of that rectangle is
    // flagged against the rectangle less the sheet.
    void gridPlacement(TerminatorPlacement& out);

    // The nearest line of the axis (ties to the higher line); -1 for another
    // axis or an axis without lines.
    int nearestLineIndex(int axis, double coordinate) const;

    // The terminator's copy of the sheet and the free part of its rectangle
    // (null before placement or when the sheet covers the whole rectangle).
    const Modeller::Body& bodyCopy() const { return m_bodyCopy; }
    const Modeller::Body& complement() const { return m_complement; }

private:
    // The sheet's normal axis (also stored) and its first face's first
    // vertex; false when there is no copy or it has no lump or face.
    bool findSheet(Modeller::Vec3& vertex);
    void shiftAlongNormal();
    const std::vector<double>* lines(int axis) const;

    bool m_absorb = false;
    int m_normalAxis = -1;
    CFDTDModel* m_model = nullptr;
    const CFDTDDomain* m_domain = nullptr;
    const std::vector<double>* m_lines[3] = {nullptr, nullptr, nullptr};
    Modeller::Body m_complement;
    Modeller::Body m_bodyCopy;
};
