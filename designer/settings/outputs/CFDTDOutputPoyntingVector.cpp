/*
 * Keeps the face selection of a power flow output through XML and cloning, and writes a per-cell
 * coverage mask for a flat body. writeFaces relies on the body, the mesh lines and the cell range,
 * so all three setters have to run before it. clone passes on the faces but does not itself copy
 * this geometry.
 */
#include "CFDTDOutputPoyntingVector.h"

#include <QDomDocument>
#include <QDomElement>

#include "frame/SceneNumbers.h"
#include "mesh/CaseStream.h"
#include "Modeller_Geometry.h"
#include "Modeller_Query.h"

CFDTDOutputPoyntingVector::CFDTDOutputPoyntingVector() : CFDTDObject(QString()) {}

CFDTDOutputPoyntingVector::~CFDTDOutputPoyntingVector() = default;

std::unique_ptr<CFDTDObject> CFDTDOutputPoyntingVector::clone() const
{
    auto copy = std::make_unique<CFDTDOutputPoyntingVector>();
    copySettings(*copy);
    copy->m_faces = m_faces;
    return copy;
}

void CFDTDOutputPoyntingVector::readXml(const QDomElement& element)
{
    CFDTDOutputField::readXml(element);
    m_faces = SceneNumbers::wholeNumber(element, "surface");
}

QDomElement CFDTDOutputPoyntingVector::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDOutputField::writeXml(document);
    element.setTagName(QStringLiteral("PoyntingVectorOutput"));
    element.setAttribute(QStringLiteral("surface"), m_faces);
    return element;
}

void CFDTDOutputPoyntingVector::setMeshLines(const std::vector<double>& x, const std::vector<double>& y,
                                             const std::vector<double>& z)
{
    m_lines[0] = x;
    m_lines[1] = y;
    m_lines[2] = z;
}

void CFDTDOutputPoyntingVector::setCellRange(int32_t xMin, int32_t yMin, int32_t zMin, int32_t xMax,
                                             int32_t yMax, int32_t zMax)
{
    m_range = {xMin, yMin, zMin, xMax, yMax, zMax};
}

void CFDTDOutputPoyntingVector::writeFaces(CaseStream& out) const
{
    if (m_body.isNull() || !m_body.hasLump())
        return;
    Modeller::Box3 box;
    if (!Modeller::tightBox(m_body, box) || box.empty)
        return;
    // Counts the axes selected by either of their two face bits. Faces 9 (low and high x) gives
    // one axis and can go on; the default 63 gives three and writes nothing.
    int counted = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(m_faces & (1 << axis)) && !(m_faces & (1 << (axis + 3))))
            continue;
        if (box.high[axis] - box.low[axis] > 1e-5)
            return;
        ++counted;
    }
    if (counted != 1)
        return;

    // The normal is the first axis whose lowest and highest line index coincide in the cell range.
    int normal = -1;
    for (int axis = 0; axis < 3 && normal < 0; ++axis)
        if (m_range[static_cast<std::size_t>(axis)] == m_range[static_cast<std::size_t>(axis + 3)])
            normal = axis;
    if (normal < 0)
        return;
    const std::vector<double>& L = m_lines[normal];
    const int i = m_range[static_cast<std::size_t>(normal)];
    // Also ends here when no mesh lines were set, since index 0 is then already past the end.
    if (i < 0 || i >= static_cast<int>(L.size()))
        return;
    const double a = i < 1 ? L[static_cast<std::size_t>(i)] - 0.5 : L[static_cast<std::size_t>(i - 1)];
    const double b = i < static_cast<int>(L.size()) - 1 ? L[static_cast<std::size_t>(i + 1)]
                                                       : L[static_cast<std::size_t>(i)] + 0.5;
    // The body is flat along the normal: the probe segment meets it where
    // it crosses the body's plane, so the in-or-on test of that point in
    // the plane answers for the segment (the rim counts, as it touches).
    const double plane = 0.5 * (box.low[normal] + box.high[normal]);
    const bool reaches = plane >= a - 1e-9 && plane <= b + 1e-9;

    // The x plane runs y outer, z inner; the y plane z, x; the z plane x, y.
    const int u = (normal + 1) % 3;
    const int v = (normal + 2) % 3;
    const std::vector<double>& U = m_lines[u];
    const std::vector<double>& V = m_lines[v];
    const int uMin = m_range[static_cast<std::size_t>(u)], uMax = m_range[static_cast<std::size_t>(u + 3)];
    const int vMin = m_range[static_cast<std::size_t>(v)], vMax = m_range[static_cast<std::size_t>(v + 3)];
    // The loops read line p + 1 and q + 1, at most uMax and vMax, so these must be valid indices.
    if (uMin < 0 || vMin < 0 || uMax >= static_cast<int>(U.size()) || vMax >= static_cast<int>(V.size()))
        return;

    // Every check that can give up comes before this first byte, so a record is never left half
    // written.
    out.u8(141);
    out.u8(0xFF);
    out.u8(0xFF);
    for (int p = uMin; p < uMax; ++p) {
        for (int q = vMin; q < vMax; ++q) {
            bool touch = false;
            if (reaches) {
                Modeller::Vec3 centre;
                centre[normal] = plane;
                centre[u] = 0.5 * (U[static_cast<std::size_t>(p)] + U[static_cast<std::size_t>(p + 1)]);
                centre[v] = 0.5 * (V[static_cast<std::size_t>(q)] + V[static_cast<std::size_t>(q + 1)]);
                Modeller::Containment where = Modeller::Containment::Outside;
                // A failed containment query counts as not touching, so the cell still gets its
                // byte.
                touch = Modeller::pointInBody(m_body, centre, where) && where != Modeller::Containment::Outside;
            }
            out.u8(touch ? 1 : 0);
        }
    }
    out.u8(0xFF);
    out.u8(0xFF);
}
