#pragma once

#include <array>
#include <vector>

#include "CFDTDOutputField.h"
#include "Modeller_Entity.h"

class CaseStream;

// The power flow through faces of the box of the model's body. faces selects
// them: bit 0 the low x face, 1 low y, 2 low z, 3 high x, 4 high y, 5 high z.
class CFDTDOutputPoyntingVector : public CFDTDOutputField {
public:
    CFDTDOutputPoyntingVector();
    ~CFDTDOutputPoyntingVector() override;

    // A new output of this kind with every setting of this one.
    std::unique_ptr<CFDTDObject> clone() const override;

    // The field output's children, then "surface" into faces (missing: 0,
    // no face).
    void readXml(const QDomElement& element) override;
    // The field output's element renamed "PoyntingVectorOutput", with
    // "surface".
    QDomElement writeXml(QDomDocument& document) const override;

    int32_t faces() const { return m_faces; }
    void setFaces(int32_t faces) { m_faces = faces; }

    // The geometry of one written instance: its body (a handle on the same
    // geometry), the grid's mesh lines (copied) and the cell range of the
    // body's box as indices into those lines (without padding).
    void setBody(const Modeller::Body& body) { m_body = body; }
    void setMeshLines(const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<double>& z);
    void setCellRange(int32_t xMin, int32_t yMin, int32_t zMin, int32_t xMax, int32_t yMax,
                      int32_t zMax);

    // For a flat surface, which cells of its plane the body covers: when
    // the body has a lump, exactly one axis has face bits in faces and the
    // body is flat along it (extent at most 1e-5), record 141 (141, FF FF,
    // one byte per cell of the plane, 1 where a probe segment along the
    // axis through the cell centre, from the line before the plane to the
    // line after it, meets the body, FF FF). Otherwise nothing. Cells run
    // y outer, z inner on an x plane; z, x on a y plane; x, y on a z plane.
    void writeFaces(CaseStream& out) const;

private:
    int32_t m_faces = 63;
    Modeller::Body m_body;
    std::vector<double> m_lines[3];
    std::array<int32_t, 6> m_range{}; // xMin, yMin, zMin, xMax, yMax, zMax
};
