/*
 * Places a flat sheet on the mesh and works out which grid edges of its plane it covers.
 * setGeometry must come first: it stores the sheet copy, the domain and the mesh lines, then
 * nudges the copy off its grid plane. gridPlacement reads that shared state, clips the copy to the
 * domain, snaps its box to grid lines and flags edges against the part of the snapped rectangle
 * the sheet leaves free. Both steps go through findSheet, which refreshes the normal axis.
 */
#include "CFDTDTerminator.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "frame/CFDTDUtility.h"
#include "frame/SceneNumbers.h"
#include "mesh/CFDTDPreCalThread.h"
#include "settings/domain/CFDTDDomain.h"

namespace {

// Absolute tolerance on the components of a unit normal, not a length.
constexpr double kAxisTolerance = 1e-5;

// A planar sheet body with corner a and sides a -> b, a -> c; null when
// the sides are degenerate.
Modeller::Body rectangleSheet(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    if (!Modeller::makePlanarFace(a, b, c, face) || !Modeller::makeBodyFromFaces({face}, body) ||
        !Modeller::bodyTo2d(body))
        return Modeller::Body();
    return body;
}

} // namespace

CFDTDTerminator::CFDTDTerminator() : CFDTDObject(QStringLiteral("Terminator"))
{
    setExcitedMode(0);
}

CFDTDTerminator::~CFDTDTerminator() = default;

std::unique_ptr<CFDTDObject> CFDTDTerminator::clone() const
{
    auto copy = std::make_unique<CFDTDTerminator>();
    copyAccessorySettings(*copy);
    copy->m_normalAxis = m_normalAxis;
    copy->m_absorb = m_absorb;
    return copy;
}

void CFDTDTerminator::readXml(const QDomElement& element)
{
    CFDTDSimulationAccessory::readXml(element);
    m_absorb = SceneNumbers::flag(element, "absorb");
}

QDomElement CFDTDTerminator::writeXml(QDomDocument& document) const
{
    QDomElement element = CFDTDSimulationAccessory::writeXml(document);
    element.setTagName(QStringLiteral("Terminator"));
    element.setAttribute(QStringLiteral("absorb"), m_absorb ? 1 : 0);
    return element;
}

const std::vector<double>* CFDTDTerminator::lines(int axis) const
{
    return axis >= 0 && axis < 3 ? m_lines[axis] : nullptr;
}

int CFDTDTerminator::nearestLineIndex(int axis, double coordinate) const
{
    const std::vector<double>* L = lines(axis);
    if (!L)
        return -1;
    return CFDTDPreCalThread::nearestLineIndex(*L, coordinate);
}

void CFDTDTerminator::setGeometry(const Modeller::Body* body, CFDTDModelList*, const CFDTDDomain* domain,
                                  const std::vector<double>* x, const std::vector<double>* y,
                                  const std::vector<double>* z)
{
    if (body) {
        m_bodyCopy = Modeller::Body();
        Modeller::Body copy;
        // If copying fails, the member stays null; findSheet then returns false and nothing is
        // shifted or placed.
        if (!body->isNull() && Modeller::copyBody(*body, copy))
            m_bodyCopy = copy;
    }
    m_domain = domain;
    m_lines[0] = x;
    m_lines[1] = y;
    m_lines[2] = z;
    // Runs last because the shift is taken from the mesh lines stored just above.
    shiftAlongNormal();
}

bool CFDTDTerminator::findSheet(Modeller::Vec3& vertex)
{
    if (m_bodyCopy.isNull() || !m_bodyCopy.hasLump())
        return false;
    std::vector<Modeller::Face> faces;
    if (!Modeller::getFaces(m_bodyCopy, faces) || faces.empty())
        return false;
    Modeller::Vec3 point, n;
    std::vector<Modeller::Vertex> vertices;
    if (!Modeller::facePlane(faces.front(), point, n) || !Modeller::getVertices(faces.front(), vertices) ||
        vertices.empty() || !Modeller::vertexPosition(vertices.front(), vertex))
        return false;
    // Reset first, so a tilted sheet ends with -1. The function still returns true in that case,
    // which is why callers test m_normalAxis separately. Either direction counts: a normal of (0,
    // 0, -1) gives axis 2, while (0.7, 0.7, 0) gives -1.
    m_normalAxis = -1;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        if ((std::fabs(n[k] - 1.0) < kAxisTolerance || std::fabs(n[k] + 1.0) < kAxisTolerance) &&
            std::fabs(n[a]) < kAxisTolerance && std::fabs(n[b]) < kAxisTolerance)
            m_normalAxis = k;
    }
    return true;
}

void CFDTDTerminator::shiftAlongNormal()
{
    Modeller::Vec3 vertex;
    if (!findSheet(vertex) || m_normalAxis < 0)
        return;
    const std::vector<double>* L = lines(m_normalAxis);
    // One line gives no cell to take the shift from.
    if (!L || L->size() < 2)
        return;
    const int n = static_cast<int>(L->size());
    const int i = nearestLineIndex(m_normalAxis, vertex[m_normalAxis]);
    const auto at = [&](int k) { return (*L)[static_cast<std::size_t>(k)]; };
    double shift = 0.0;
    if (isPositive())
        shift = i < n - 1 ? 0.01 * (at(i + 1) - at(i)) : 0.01 * (at(i) - at(i - 1));
    else
        shift = i <= 0 ? -0.01 * (at(i + 1) - at(i)) : -0.01 * (at(i) - at(i - 1));
    Modeller::Vec3 move;
    move[m_normalAxis] = shift;
    // A move that fails leaves the copy on its line.
    if (!Modeller::transformEntity(m_bodyCopy, Modeller::Transform::translation(move)))
        return;
}

void CFDTDTerminator::gridPlacement(TerminatorPlacement& out)
{
    out = TerminatorPlacement();
    Modeller::Vec3 vertex;
    if (!findSheet(vertex) || m_normalAxis < 0 || !m_domain)
        return;
    // Cyclic order: for a normal along y, N = 1 gives U = 2 (z) and V = 0 (x).
    const int N = m_normalAxis, U = (N + 1) % 3, V = (N + 2) % 3;
    const std::vector<double>* LU = lines(U);
    const std::vector<double>* LV = lines(V);
    if (!LU || !LV || LU->empty() || LV->empty() || !lines(N) || lines(N)->empty())
        return;
    const Modeller::Vec3& lo = m_domain->minCorner();
    const Modeller::Vec3& hi = m_domain->maxCorner();
    // The vertex is already shifted, but 1 % of a cell is too little to change the nearest line,
    // so a sheet lying on a grid line still gets that line's index.
    out.normalIndex = nearestLineIndex(N, vertex[N]);

    // The part of the sheet inside the domain's cross-section.
    Modeller::Vec3 a = lo;
    // The window takes the sheet's own shifted coordinate, not the grid line's; otherwise the two
    // sheets would lie in different parallel planes and have no common area.
    a[N] = vertex[N];
    Modeller::Vec3 b = a, c = a;
    b[U] = hi[U];
    c[V] = hi[V];
    // A clip that cannot be made gives no placement.
    Modeller::Body window = rectangleSheet(a, b, c);
    // The result replaces m_bodyCopy, so from here on bodyCopy() is the clipped sheet. The failure
    // branches put normalIndex back to 0 to return an all-zero placement.
    if (window.isNull() || !Modeller::intersect(window, m_bodyCopy)) {
        out.normalIndex = 0;
        return;
    }
    Modeller::Box3 box;
    if (!m_bodyCopy.hasLump() || !Modeller::tightBox(m_bodyCopy, box) || box.empty) {
        out.normalIndex = 0;
        return;
    }
    const int a0 = nearestLineIndex(U, box.low[U]), a2 = nearestLineIndex(U, box.high[U]);
    const int b0 = nearestLineIndex(V, box.low[V]), c0 = nearestLineIndex(V, box.high[V]);
    const auto u = [&](int k) { return (*LU)[static_cast<std::size_t>(k)]; };
    const auto v = [&](int k) { return (*LV)[static_cast<std::size_t>(k)]; };
    const auto point = [&](int j, int i) {
        Modeller::Vec3 p;
        p[N] = vertex[N];
        p[U] = u(j);
        p[V] = v(i);
        return p;
    };

    // The snapped rectangle less the sheet.
    m_complement = Modeller::Body();
    // A box that snaps to a single line in either direction has no area, so no rectangle is built
    // and the complement stays null.
    if (a2 > a0 && c0 > b0) {
        Modeller::Body rectangle = rectangleSheet(point(a0, b0), point(a2, b0), point(a0, c0));
        Modeller::Body tool;
        // Subtracts a duplicate of the sheet, which leaves m_bodyCopy out of the operation.
        if (!rectangle.isNull() && Modeller::copyBody(m_bodyCopy, tool) && Modeller::subtract(tool, rectangle) &&
            rectangle.hasLump())
            m_complement = rectangle;
    }

    out.firstU = a0;
    out.firstV = b0;
    // Counts lines, not cells: a0 = 2, a2 = 4, b0 = 1, c0 = 2 give p = 3 and q = 2, hence 2 x 2 =
    // 4 u edges and 1 x 3 = 3 v edges.
    out.p = a2 - a0 + 1;
    out.q = c0 - b0 + 1;
    const bool free = !m_complement.isNull();
    const auto touches = [&](const Modeller::Vec3& p) {
        // The test on free comes first so that a null complement is not queried; all flags are
        // then 0.
        return free && CFDTDUtility::pointTouchesEntity(p, m_complement, -1.0);
    };
    // Each grid point is asked once.
    std::vector<char> onFree(static_cast<std::size_t>(out.p) * static_cast<std::size_t>(out.q), 0);
    for (int i = b0; i <= c0; ++i)
        for (int j = a0; j <= a2; ++j)
            onFree[static_cast<std::size_t>(i - b0) * out.p + (j - a0)] = touches(point(j, i)) ? 1 : 0;
    const auto freeAt = [&](int j, int i) {
        return onFree[static_cast<std::size_t>(i - b0) * out.p + (j - a0)] != 0;
    };
    for (int i = b0; i <= c0; ++i)
        for (int j = a0; j < a2; ++j) {
            TerminatorEdge e;
            e.flag = freeAt(j, i) && freeAt(j + 1, i) ? 1 : 0;
            out.uEdges.push_back(e);
        }
    for (int i = b0; i < c0; ++i)
        for (int j = a0; j <= a2; ++j) {
            TerminatorEdge e;
            e.flag = freeAt(j, i) && freeAt(j, i + 1) ? 1 : 0;
            out.vEdges.push_back(e);
        }
}
