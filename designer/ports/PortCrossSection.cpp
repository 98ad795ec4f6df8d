// The port on the grid: its normal axis and mesh line, the 1 % shift off
// that line, the face window with its outer region, the light cross-section
// of the analytic modes, the sign of the propagation flag, the edge tables
// of a tabulated port and the search for the medium at a point.
#include <algorithm>
#include <cmath>

#include "CFDTDPort.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/Designer_Constants.h"
#include "materials/CFDTDMaterial.h"
#include "mesh/CFDTDPreCalThread.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/outputs/CFDTDOutput.h"

namespace {

// Compared with each component of a unit normal, so a face tilted by more than about 1e-5 rad no
// longer counts as axis-parallel.
constexpr double kAxisTolerance = 1e-5;

// A planar sheet body with corner a and sides a -> b, a -> c; null when the
// sides are degenerate or the modeller refuses it.
Modeller::Body rectangleSheet(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Vec3& c)
{
    Modeller::Face face;
    Modeller::Body body;
    if (!Modeller::makePlanarFace(a, b, c, face) || !Modeller::makeBodyFromFaces({face}, body) ||
        !Modeller::bodyTo2d(body))
        return Modeller::Body();
    return body;
}

// The in-plane axes (h, v) of a normal axis.
int hAxis(int direction) { return (direction + 1) % 3; }
int vAxis(int direction) { return (direction + 2) % 3; }

// The sheet in the plane at normal coordinate p over [lo, hi] of both
// in-plane axes, its sides along (z, y), (x, z) or (x, y) for normal x, y,
// z, so that it faces -x, -y or +z.
Modeller::Body planeSheet(int direction, double p, const Modeller::Vec3& lo, const Modeller::Vec3& hi)
{
    int first = 0, second = 1;
    if (direction == 0) {
        first = 2;
        second = 1;
    } else if (direction == 1) {
        first = 0;
        second = 2;
    }
    // The normal component of lo is overwritten by p, so a caller may leave it unset, as
    // faceWindow does for the outer sheet. b and c are copied after that and lie in the same
    // plane.
    Modeller::Vec3 a = lo;
    a[direction] = p;
    Modeller::Vec3 b = a, c = a;
    b[first] = hi[first];
    c[second] = hi[second];
    return rectangleSheet(a, b, c);
}

// Expects a unit normal and a sign of 1 or -1; a normal that was left at zero length matches
// neither.
bool alongAxis(const Modeller::Vec3& n, int a, double sign)
{
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    return std::fabs(n[a] - sign) < kAxisTolerance && std::fabs(n[b]) < kAxisTolerance &&
           std::fabs(n[c]) < kAxisTolerance;
}

} // namespace

// Hands out the pointer stored by setGeometry, not a copy. Null stands for a bad axis or for lines
// that were not supplied, so callers test it before indexing.
const std::vector<double>* CFDTDPort::lines(int axis) const
{
    return axis >= 0 && axis < 3 ? m_lines[axis] : nullptr;
}

// The -1 for missing or empty lines must be caught before the result is used as an index;
// shiftOffMeshLine tests c < 0 for this.
int CFDTDPort::nearestLineIndex(int axis, double coordinate) const
{
    const std::vector<double>* L = lines(axis);
    if (!L || L->empty())
        return -1;
    return CFDTDPreCalThread::nearestLineIndex(*L, coordinate);
}

// Judges the entity by its first face alone. Returns 0 to 2 for a normal along x, y or z in either
// sense, -1 for a plane that is oblique to the axes and -2 when no face or plane could be read.
// With -2 the outputs may be unset; with -1 normal and vertex are still filled in. vertex falls
// back to the plane's own point when the face yields no vertex.
int CFDTDPort::faceAxis(const Modeller::Entity& entity, Modeller::Vec3& normal, Modeller::Vec3& vertex)
{
    std::vector<Modeller::Face> faces;
    if (entity.isNull() || !Modeller::getFaces(entity, faces) || faces.empty())
        return -2;
    Modeller::Vec3 point;
    std::vector<Modeller::Vertex> vertices;
    if (!Modeller::facePlane(faces.front(), point, normal))
        return -2;
    if (!Modeller::getVertices(faces.front(), vertices) || vertices.empty() ||
        !Modeller::vertexPosition(vertices.front(), vertex))
        vertex = point;
    const double length = std::sqrt(normal.dot(normal));
    if (length > 0.0)
        normal = normal / length;
    for (int a = 0; a < 3; ++a)
        if (alongAxis(normal, a, 1.0) || alongAxis(normal, a, -1.0))
            return a;
    return -1;
}

// A null argument keeps what the port already has, so geometry can be supplied in parts. The model
// list, domain and line vectors are held by pointer and must outlive their use here. The body is
// copied because the port later moves and clips it.
void CFDTDPort::setGeometry(const Modeller::Body* body, CFDTDModelList* models, const CFDTDDomain* domain,
                            const std::vector<double>* x, const std::vector<double>* y,
                            const std::vector<double>* z)
{
    if (body) {
        // Emptied before the copy is tried, so a null body or a failed copy leaves the port
        // without a face instead of with the previous one.
        m_portBody = Modeller::Body();
        Modeller::Body copy;
        if (!body->isNull() && Modeller::copyBody(*body, copy))
            m_portBody = copy;
    }
    if (models)
        m_modelList = models;
    if (domain)
        m_domain = domain;
    if (x)
        m_lines[0] = x;
    if (y)
        m_lines[1] = y;
    if (z)
        m_lines[2] = z;
    // An outer region of an earlier instance says nothing about this one.
    m_outerRegion = Modeller::Body();
    // Runs last because the shift needs both the new body and the new lines.
    shiftOffMeshLine();
}

// Records the axis, the nearest line and the sense of this instance, then moves the face by 1 % of
// the neighbouring cell. m_crossIdx is taken before the move and so names the line the face
// started from.
void CFDTDPort::shiftOffMeshLine()
{
    if (m_portBody.isNull() || !m_portBody.hasLump())
        return;
    Modeller::Vec3 n, p;
    const int a = faceAxis(m_portBody, n, p);
    m_direction = -1;
    if (a < 0)
        return;
    m_direction = a;
    const int c = nearestLineIndex(a, p[a]);
    m_crossIdx = c;
    // The flag is relative to the face normal; a normal along the negative axis turns it round,
    // which makes s a sense along the grid axis.
    bool s = m_positive;
    if (n[a] < -0.5)
        s = !s;
    m_instancePositive = s;
    m_instancePlaced = true;
    // An output is shifted to the opposite side. The flip comes after m_instancePositive is
    // stored, so it affects the shift alone.
    if (dynamic_cast<const CFDTDOutput*>(this))
        s = !s;
    const std::vector<double>* L = lines(a);
    if (!L || L->size() < 2 || c < 0)
        return;
    const int N = static_cast<int>(L->size());
    const auto at = [&](int k) { return (*L)[static_cast<std::size_t>(k)]; };
    double offset = 0.0;
    if (s)
        offset = c < N - 1 ? 0.01 * (at(c + 1) - at(c)) : 0.01 * (at(c) - at(c - 1));
    else
        offset = c >= 1 ? -0.01 * (at(c) - at(c - 1)) : -0.01 * (at(c + 1) - at(c));
    Modeller::Vec3 move;
    move[a] = offset;
    // A move the modeller refuses leaves the copy on its line.
    if (!Modeller::transformEntity(m_portBody, Modeller::Transform::translation(move)))
        return;
}

// A null result has two meanings, told apart by outside: true when the point touches the outer
// region, false when no model was found. The outer region is asked first and wins over a model at
// the same place.
CFDTDModel* CFDTDPort::findModelAt(const Modeller::Vec3& point, bool& outside) const
{
    outside = false;
    if (!m_outerRegion.isNull() && m_outerRegion.hasLump() &&
        CFDTDUtility::pointTouchesEntity(point, m_outerRegion, -1.0)) {
        outside = true;
        return nullptr;
    }
    if (!m_modelList)
        return nullptr;
    // Walks from the end of the list, so where bodies overlap the model latest in the list wins.
    for (int i = m_modelList->count() - 1; i >= 0; --i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        if (!single)
            continue;
        // A model with neither material nor PEC cannot say what the medium is. A PEC model may
        // still be returned without a material, so callers must test material().
        if (!single->material() && !single->isPec())
            continue;
        if (single->accessory() || single->lumpedElement() || single->meshAccessory() ||
            single->geometryKind() == 4)
            continue;
        if (single->hasBody() && CFDTDUtility::pointTouchesEntity(point, single->body(), -1.0))
            return single;
        // A hit on a copy returns the model it belongs to, as the copy carries no material of its
        // own here.
        for (int k = 0; k < single->copyCount(); ++k) {
            const Modeller::Body copy = single->copy(k);
            if (!copy.isNull() && CFDTDUtility::pointTouchesEntity(point, copy, -1.0))
                return single;
        }
    }
    return nullptr;
}

// Inverts the flag when the first face of the model's body points along a negative axis. An
// oblique face (-1 from faceAxis) passes the early exit but matches no axis, so it keeps the flag
// too.
bool CFDTDPort::effectivePositive() const
{
    const auto* single = dynamic_cast<const CFDTDSingle*>(m_model);
    if (!single || !single->hasBody())
        return m_positive;
    Modeller::Vec3 n, p;
    if (faceAxis(single->body(), n, p) == -2)
        return m_positive;
    for (int a = 0; a < 3; ++a)
        if (alongAxis(n, a, -1.0))
            return !m_positive;
    return m_positive;
}

// The outputs are usable only when this returns true; direction may already be set when the box
// then fails. It also overwrites m_crossIdx, but leaves the port's window and tables alone.
bool CFDTDPort::findCrossSection(const Modeller::Entity* entity, int& starth, int& startv, int& hlength,
                                 int& vlength, int& direction, double& area, double& eps, double& mu)
{
    if (!entity || entity->isNull())
        return false;
    Modeller::Vec3 n, p;
    const int a = faceAxis(*entity, n, p);
    direction = -1;
    if (a < 0)
        return false;
    const int h = hAxis(a), v = vAxis(a);
    const std::vector<double>* Lh = lines(h);
    const std::vector<double>* Lv = lines(v);
    if (!Lh || !Lv || Lh->empty() || Lv->empty())
        return false;
    direction = a;
    m_crossIdx = nearestLineIndex(a, p[a]);
    Modeller::Box3 box;
    if (!Modeller::tightBox(*entity, box) || box.empty)
        return false;
    // Multiplies the box extents and skips the flat one: 10 x 4 x 0 gives 40. It is the area of
    // the bounding box, so a disc of diameter 2 gives 4.
    area = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double extent = box.high[k] - box.low[k];
        if (extent > 1e-5)
            area *= extent;
    }
    // Free space stands unless the model at the box centre has a material; its relative values are
    // scaled by the vacuum constants.
    eps = Designer_Eps0;
    mu = Designer_Mu0;
    bool outside = false;
    const Modeller::Vec3 centre = (box.low + box.high) * 0.5;
    if (CFDTDModel* model = findModelAt(centre, outside)) {
        if (const CFDTDMaterial* material = model->material()) {
            eps = material->electricCellValues(a).epsilon * Designer_Eps0;
            mu = material->magneticCellValues(a).mu * Designer_Mu0;
        }
    }
    starth = nearestLineIndex(h, box.low[h]);
    startv = nearestLineIndex(v, box.low[v]);
    hlength = nearestLineIndex(h, box.high[h]) - starth + 1;
    vlength = nearestLineIndex(v, box.high[v]) - startv + 1;
    return true;
}

// Clips the face to the domain, finds the lines that bound it, builds the outer region if the rule
// asks for it and then sizes the tables. The window fields are written only after every check has
// passed, so callers must not read them after a false.
bool CFDTDPort::faceWindow(OuterRule rule)
{
    if (m_portBody.isNull() || !m_portBody.hasLump())
        return false;
    Modeller::Vec3 n, p;
    const int a = faceAxis(m_portBody, n, p);
    m_direction = -1;
    if (a < 0)
        return false;
    const int h = hAxis(a), v = vAxis(a);
    const std::vector<double>* Lh = lines(h);
    const std::vector<double>* Lv = lines(v);
    if (!Lh || !Lv || Lh->empty() || Lv->empty())
        return false;
    m_direction = a;
    m_crossIdx = nearestLineIndex(a, p[a]);

    if (m_domain) {
        // The sheet is laid at the face's own, possibly shifted, coordinate, since two parallel
        // planes would not intersect.
        Modeller::Body clip = planeSheet(a, p[a], m_domain->minCorner(), m_domain->maxCorner());
        // A clip the modeller refuses leaves the face as the modeller left
        // it; the window below is taken from whatever remains.
        const bool clipped = !clip.isNull() && Modeller::intersect(clip, m_portBody);
        if (!clipped && m_portBody.isNull())
            return false;
    }
    Modeller::Box3 box;
    if (m_portBody.isNull() || !m_portBody.hasLump() || !Modeller::tightBox(m_portBody, box) || box.empty)
        return false;
    const int hs = nearestLineIndex(h, box.low[h]), he = nearestLineIndex(h, box.high[h]);
    const int vs = nearestLineIndex(v, box.low[v]), ve = nearestLineIndex(v, box.high[v]);

    // Dropped before anything is rebuilt, because findModelAt would report points on an old region
    // as outside.
    m_outerRegion = Modeller::Body();
    const bool outer = rule == OuterRule::Always ||
        (rule == OuterRule::WhenPecBounded && faceBoundedByPec(a, p, hs, vs, he, ve));
    if (outer) {
        Modeller::Vec3 lo, hi;
        lo[h] = (*Lh)[static_cast<std::size_t>(hs)];
        lo[v] = (*Lv)[static_cast<std::size_t>(vs)];
        hi[h] = (*Lh)[static_cast<std::size_t>(he)];
        hi[v] = (*Lv)[static_cast<std::size_t>(ve)];
        // A window of a single line in either direction has no area, so no sheet is made and the
        // region stays null.
        Modeller::Body sheet = he > hs && ve > vs ? planeSheet(a, p[a], lo, hi) : Modeller::Body();
        Modeller::Body tool;
        // The cut uses a copy of the face, so m_portBody is kept, and leaves the remainder in
        // sheet. A face that fills its whole window leaves no lump and therefore no outer region.
        if (!sheet.isNull() && Modeller::copyBody(m_portBody, tool) && Modeller::subtract(tool, sheet) &&
            sheet.hasLump())
            m_outerRegion = sheet;
    }
    m_starth = hs;
    m_startv = vs;
    m_hlength = he - hs + 1;
    m_vlength = ve - vs + 1;
    allocateTables();
    return true;
}

// Marks the edges that lie in the outer region: an edge gets 1 only when both its end nodes touch
// it. Without a region the flags all stay 0.
void CFDTDPort::locateTabulatedCells()
{
    if (!faceWindow(OuterRule::Always))
        return;
    const int h = hAxis(m_direction), v = vAxis(m_direction);
    const std::vector<double>& Lh = *lines(h);
    const std::vector<double>& Lv = *lines(v);
    Modeller::Vec3 n, p;
    faceAxis(m_portBody, n, p);
    const bool free = !m_outerRegion.isNull() && m_outerRegion.hasLump();
    // Each node is asked once.
    std::vector<char> onOuter(static_cast<std::size_t>(m_hlength) * m_vlength, 0);
    for (int i = 0; i < m_hlength; ++i)
        for (int j = 0; j < m_vlength; ++j) {
            Modeller::Vec3 q;
            q[m_direction] = p[m_direction];
            q[h] = Lh[static_cast<std::size_t>(m_starth + i)];
            q[v] = Lv[static_cast<std::size_t>(m_startv + j)];
            onOuter[static_cast<std::size_t>(i) * m_vlength + j] =
                free && CFDTDUtility::pointTouchesEntity(q, m_outerRegion, -1.0) ? 1 : 0;
        }
    const auto outerAt = [&](int i, int j) { return onOuter[static_cast<std::size_t>(i) * m_vlength + j] != 0; };
    for (int i = 0; i + 1 < m_hlength; ++i)
        for (int j = 0; j < m_vlength; ++j)
            m_hEdgeFlags[static_cast<std::size_t>(i) * m_vlength + j] = outerAt(i, j) && outerAt(i + 1, j) ? 1 : 0;
    // These edges have one column fewer, so the stride is m_vlength - 1. A 4 x 3 window has 9
    // edges along h and 8 along v, and edge (2, 1) along v is entry 5.
    for (int i = 0; i < m_hlength; ++i)
        for (int j = 0; j + 1 < m_vlength; ++j)
            m_vEdgeFlags[static_cast<std::size_t>(i) * (m_vlength - 1) + j] =
                outerAt(i, j) && outerAt(i, j + 1) ? 1 : 0;
}

// Points at the port's own vectors; the next allocateTables or freeTables changes what the caller
// sees.
void CFDTDPort::edgeTables(const std::vector<int32_t>*& hEdge, const std::vector<int32_t>*& vEdge) const
{
    hEdge = &m_hEdgeFlags;
    vEdge = &m_vEdgeFlags;
}

void CFDTDPort::allocateTables()
{
    freeTables();
    const std::size_t h = static_cast<std::size_t>(std::max(0, m_hlength));
    const std::size_t v = static_cast<std::size_t>(std::max(0, m_vlength));
    m_nodeFlags.assign(h * v, 0);
    m_conductorLabels.assign(h * v, 0);
    // The test for zero keeps the unsigned h - 1 from wrapping to a huge size.
    m_hEdgeFlags.assign(h > 0 ? (h - 1) * v : 0, 0);
    m_vEdgeFlags.assign(v > 0 ? h * (v - 1) : 0, 0);
    m_tableRows = static_cast<int>(h);
    m_tableCols = static_cast<int>(v);
}

// Also resets the conductor count, which belongs to the labels. The window itself is kept, as
// allocateTables calls this first and then reads the lengths.
void CFDTDPort::freeTables()
{
    m_nodeFlags.clear();
    m_hEdgeFlags.clear();
    m_vEdgeFlags.clear();
    m_conductorLabels.clear();
    m_tableRows = m_tableCols = 0;
    m_conductorCount = 0;
}
