// The per-object records of the case file: for every model with a source,
// a probe or a field monitor, the records of its body and (for sources) of
// its transformed copies, placed on the grid from the bodies.
#include "CaseObjectRecords.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Tolerance.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "CFDTDPreCalThread.h"
#include "CaseStream.h"
#include "ports/CFDTDExcitationPort.h"
#include "ports/CFDTDLumpedPort.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDWavePort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "settings/outputs/CFDTDOutputCurrent.h"
#include "settings/outputs/CFDTDOutputFieldOnArea.h"
#include "settings/outputs/CFDTDOutputFieldOnLine.h"
#include "settings/outputs/CFDTDOutputFieldOnPlane.h"
#include "settings/outputs/CFDTDOutputFieldOnPoint.h"
#include "settings/outputs/CFDTDOutputPoyntingVector.h"
#include "settings/outputs/CFDTDOutputSurface.h"
#include "settings/outputs/CFDTDOutputVoltage.h"
#include "settings/sources/CFDTDExcitationCurrent.h"
#include "frame/CFDTDModelList.h"
#include "settings/sources/CFDTDExcitationPlane.h"
#include "settings/sources/CFDTDExcitationVoltage.h"

// ---- occupancy matrix and boundary loop -----------------------------------

IndexMatrix::IndexMatrix(int rows, int columns)
    : m_rows(rows > 0 ? rows : 0), m_columns(columns > 0 ? columns : 0),
      m_cells(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns), 0)
{
}

namespace CaseObjectRecords {

namespace {

// kEmpty is the value IndexMatrix fills itself with. Visited elements need a value of their own:
// reset to empty, they would turn their neighbours into border elements and bend the rest of the
// walk.
constexpr int kEmpty = 0;
constexpr int kVisited = 1;
constexpr int kMarked = 2;

// In the first or last row or column, or next to an empty element.
bool isBorder(const IndexMatrix& m, int r, int c)
{
    // In a matrix of one or two rows or columns, this test alone makes every element a border
    // element.
    if (r == 0 || c == 0 || r == m.rows() - 1 || c == m.columns() - 1)
        return true;
    // Diagonal neighbours count too, so an element that touches an empty one just at a corner is
    // still on the border.
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if ((dr || dc) && m.inside(r + dr, c + dc) && m[r + dr][c + dc] == kEmpty)
                return true;
    return false;
}

} // namespace

// Walks along the marked border elements in straight steps, starting at the first marked one in
// row order, and returns them as (row, column) points. The walk uses the matrix up: visited
// elements change from 2 to 1, so a matrix can be traced once. The start is not repeated at the
// end, and a matrix without marks gives an empty loop. A fully marked 2 by 2 matrix gives (0,0),
// (1,0), (1,1), (0,1).
std::vector<LoopPoint> traceBoundaryLoop(IndexMatrix& m)
{
    std::vector<LoopPoint> loop;
    int i = -1, j = -1;
    for (int r = 0; r < m.rows() && i < 0; ++r)
        for (int c = 0; c < m.columns(); ++c)
            if (m[r][c] == kMarked) {
                i = r;
                j = c;
                break;
            }
    if (i < 0)
        return loop;

    bool reversed = false;
    for (;;) {
        loop.emplace_back(i, j);
        m[i][j] = kVisited;
        if (loop.size() == 3) {
            // The sense of the first three points against the last
            // neighbour of the middle one still unvisited.
            const int r = loop[1].first, c = loop[1].second;
            // The order of this list matters: the last match wins, so a marked diagonal neighbour
            // takes precedence over a straight one.
            const int around[8][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1},
                                      {r - 1, c - 1}, {r + 1, c - 1}, {r + 1, c + 1}, {r - 1, c + 1}};
            int qr = 0, qc = 0;
            for (const auto& n : around)
                if (m.inside(n[0], n[1]) && m[n[0]][n[1]] == kMarked) {
                    qr = n[0];
                    qc = n[1];
                }
            // The cross product of the vectors from the reference element to the first and third
            // points gives the turning sense. In the 2 by 2 case the reference is (0,1), the
            // vectors are (0,-1) and (1,0), and the product is 1, so the order is kept. A negative
            // product reverses the loop once the walk is over.
            const long ur = loop[0].first - qr, uc = loop[0].second - qc;
            const long vr = loop[2].first - qr, vc = loop[2].second - qc;
            reversed = ur * vc - uc * vr < 0;
        }
        // The walk leans towards the empty side, which keeps it along the edge of the marked area.
        // Steps default to higher indices; an empty element above or to the left turns that step
        // round, and an empty upper-left one turns both, whatever the first two tests found.
        int di = 1, dj = 1;
        if (i >= 1 && m[i - 1][j] == kEmpty)
            di = -1;
        if (j >= 1 && m[i][j - 1] == kEmpty)
            dj = -1;
        if (i >= 1 && j >= 1 && m[i - 1][j - 1] == kEmpty) {
            di = -1;
            dj = -1;
        }
        // Whatever the signs, these are the four straight neighbours, each listed once. The
        // preferred row step is tried first, then the preferred column step, then their opposites.
        const int next[4][2] = {{i + di, j}, {i, j + dj}, {i - di, j}, {i, j - dj}};
        bool moved = false;
        for (const auto& n : next) {
            // The border test keeps the walk from cutting through the marked interior.
            if (m.inside(n[0], n[1]) && m[n[0]][n[1]] == kMarked && isBorder(m, n[0], n[1])) {
                i = n[0];
                j = n[1];
                moved = true;
                break;
            }
        }
        // The walk ends where no unvisited border neighbour is left, which for a simple ring is
        // next to the start.
        if (!moved)
            break;
    }
    // After a reversal the starting element comes last, not first.
    if (reversed)
        std::reverse(loop.begin(), loop.end());
    return loop;
}

// Gives the codes 1 and 2 for x, 3 and 4 for y, 5 and 6 for z. The odd one is taken when a
// positive normal goes with a set flag or a negative normal with a cleared one: +z with true gives
// 5, -z with true gives 6, and -z with false gives 5 again.
int directionCode(int normalAxis, int normalSign, bool flag)
{
    const bool odd = (normalSign > 0) == flag;
    return 2 * normalAxis + (odd ? 1 : 2);
}

// Writes the sampling range and the explicit list one after the other, whichever of them the
// output uses; an empty list leaves a count of 0.
void writeTimeBlock(const CFDTDOutputField& output, CaseStream& out)
{
    int32_t from = 0, to = 0, step = 0;
    output.timeDownSampling(from, to, step);
    out.i32(from, "the first time step");
    out.i32(to, "the last time step");
    out.i32(step, "the time-step interval");
    const std::vector<int32_t>& list = output.timeList();
    out.i32(static_cast<int64_t>(list.size()), "the time-step count");
    for (int32_t t : list)
        out.i32(t, "a listed time step");
}

// Returns false before the first byte when the unit is outside the table, so a caller never gets
// part of a block. The range and the list are both scaled by the unit's factor.
bool writeFrequencyBlock(const CFDTDOutputField& output, CaseStream& out)
{
    const int32_t unit = output.frequencyUnit();
    if (!CFDTDUtility::isFrequencyUnit(unit))
        return false;
    const double f = g_frequencyUnitScale[unit];
    double from = 0.0, to = 0.0, step = 0.0;
    output.frequencyDownSampling(from, to, step);
    out.f32(from * f);
    out.f32(to * f);
    out.f32(step * f);
    const std::vector<double>& list = output.frequencies();
    // This count is 16 bits wide, while the count of the time list is 32 bits wide; the two blocks
    // cannot share a writer.
    out.i16(static_cast<int64_t>(list.size()), "the frequency count");
    for (double v : list)
        out.f32(v * f);
    return true;
}

// For a box that is flat along axis k, keeps just the bits k and k + 3 of the mask. With all six
// bits set (63) and equal z indices, 63 & 36 leaves 36, the bits 2 and 5. A box that is flat along
// two axes keeps none, since the masks 9, 18 and 36 share no bit.
uint32_t poyntingFaceMask(uint32_t faces, const int32_t box[6])
{
    if (box[0] == box[3])
        faces &= 9u;
    if (box[1] == box[4])
        faces &= 18u;
    if (box[2] == box[5])
        faces &= 36u;
    return faces;
}

} // namespace CaseObjectRecords

using namespace CaseObjectRecords;

// ---- the thread's part ------------------------------------------------------

namespace {

// One tolerance for three tests: how far a normal may lean off its axis, how thick a body may be
// and still count as flat, and below what length an edge is treated as a point.
constexpr double kFlat = 1e-5;

// The index of an axis's low side in the domain's distance(), which is the shift from mesh line
// numbers to the record's grid numbers.
int lowFace(int axis) { return axis; }

const char* const kAxisName[3] = {"x", "y", "z"};

// A value record in the base unit of its table; NaN for a unit outside it.
double inBase(const ExpressionValue& value, const double* table, int32_t base)
{
    return CFDTDUtility::convertUnit(value.storedValue(), table, value.unit(), base);
}

// Flushed at once, so that the warning does not wait in the buffer while the case is still being
// written.
void warn(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Sets one component only; the other two have to be zero from Vec3's own construction.
Modeller::Vec3 axisVector(int axis, double sign)
{
    Modeller::Vec3 v;
    v[axis] = sign;
    return v;
}

// The axis the unit normal lies along (within 1e-5), or -1.
int normalAxisOf(const Modeller::Vec3& n, int& sign)
{
    // The other two components must be near zero and this one near 1 or -1, so a vector that is
    // not of unit length, such as (0, 0, 2), is refused as well. The sign is set only when an axis
    // is found.
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        if (std::fabs(n[a]) > kFlat || std::fabs(n[b]) > kFlat)
            continue;
        if (std::fabs(n[k] - 1.0) <= kFlat) {
            sign = 1;
            return k;
        }
        if (std::fabs(n[k] + 1.0) <= kFlat) {
            sign = -1;
            return k;
        }
    }
    return -1;
}

// Tells whether the straight piece from a to b touches the body. The short form asks the segment
// against the body once; the full form, which footprint uses for flat extents, also asks the
// body's edges and vertices. A segment that cannot be made and a query that fails both count as no
// contact.
bool segmentMeets(const Modeller::Vec3& a, const Modeller::Vec3& b, const Modeller::Body& body, bool full)
{
    Modeller::Edge segment;
    if (!Modeller::makeEdgeLine(a, b, segment))
        return false;
    bool meets = false;
    if (Modeller::edgeMeets(segment, body, meets) && meets)
        return true;
    if (!full)
        return false;
    // The full test also asks every edge and vertex of the body, which
    // catches degenerate edges the relation test may pass over.
    std::vector<Modeller::Edge> edges;
    if (Modeller::getEdges(body, edges)) {
        for (const Modeller::Edge& e : edges) {
            double length = 0.0;
            if (!Modeller::lengthOf(e, length))
                continue;
            // An edge this short is tested as a point: its start has to lie within the modeller's
            // resolution of the segment.
            if (length < kFlat) {
                Modeller::Vec3 s, t;
                double d = 1.0;
                if (Modeller::edgeEnds(e, s, t) && Modeller::entityPointDistance(segment, s, d) &&
                    d <= Modeller::kResolution)
                    return true;
            } else if (Modeller::edgeMeets(e, segment, meets) && meets) {
                return true;
            }
        }
    }
    std::vector<Modeller::Vertex> vertices;
    if (Modeller::getVertices(body, vertices)) {
        for (const Modeller::Vertex& v : vertices) {
            Modeller::Vec3 p;
            double d = 1.0;
            if (Modeller::vertexPosition(v, p) && Modeller::entityPointDistance(segment, p, d) &&
                d <= Modeller::kResolution)
                return true;
        }
    }
    return false;
}

} // namespace

// Gives the ends of the body's first edge as single floats. Further edges are ignored, and the
// sense of that edge decides which end comes first, which the voltage source and probe then swap
// by polarity. On false the outputs are left untouched.
bool CFDTDPreCalThread::firstEdgeEnds(const Modeller::Body& body, float& sx, float& sy, float& sz,
                                      float& ex, float& ey, float& ez)
{
    std::vector<Modeller::Edge> edges;
    if (body.isNull() || !Modeller::getEdges(body, edges) || edges.empty())
        return false;
    // Positions are held in place: a transformed body's geometry is moved.
    Modeller::Vec3 s, e;
    if (!Modeller::edgeEnds(edges.front(), s, e))
        return false;
    sx = static_cast<float>(s.x);
    sy = static_cast<float>(s.y);
    sz = static_cast<float>(s.z);
    ex = static_cast<float>(e.x);
    ey = static_cast<float>(e.y);
    ez = static_cast<float>(e.z);
    return true;
}

// The point monitor's counterpart of firstEdgeEnds: the first vertex counts, and the outputs are
// left untouched on false.
bool CFDTDPreCalThread::firstVertex(const Modeller::Body& body, float& x, float& y, float& z)
{
    std::vector<Modeller::Vertex> vertices;
    if (body.isNull() || !Modeller::getVertices(body, vertices) || vertices.empty())
        return false;
    Modeller::Vec3 p;
    if (!Modeller::vertexPosition(vertices.front(), p))
        return false;
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
    z = static_cast<float>(p.z);
    return true;
}

// Sizes below zero become zero in the constructor, which gives a matrix without elements.
IndexMatrix CFDTDPreCalThread::newIndexMatrix(int rows, int columns) { return IndexMatrix(rows, columns); }

// Traces the matrix and shifts each point by a and b on the way out. A matrix whose size differs
// from the one announced is not traced and gives a count of 0. The trace changes the caller's
// matrix.
void CFDTDPreCalThread::writeBoundaryLoop(int rows, int columns, IndexMatrix& matrix, int a, int b,
                                          CaseStream& out)
{
    std::vector<LoopPoint> loop;
    if (matrix.rows() == rows && matrix.columns() == columns)
        loop = traceBoundaryLoop(matrix);
    out.i16(static_cast<int64_t>(loop.size()), "the loop point count");
    for (const LoopPoint& p : loop) {
        // The sum is made in 64 bits, so a large offset cannot wrap before the stream receives it.
        out.i16(int64_t(a) + p.first, "a loop row index");
        out.i16(int64_t(b) + p.second, "a loop column index");
    }
}

int CFDTDPreCalThread::gridIndex(int axis, double coordinate) const
{
    return nearestLineIndex(axis, coordinate) + m_domain->distance(lowFace(axis));
}

// Places a body on one grid plane and returns the plane index, the direction code and the loop of
// grid points around it. A negative type takes the plane from the body's first face; 0 to 5 name
// the normal and put the plane through the first vertex. On false the reason is set, but the
// footprint may already be partly filled and must not be written.
bool CFDTDPreCalThread::footprint(const Modeller::Body& body, bool flag, int type, Footprint& fp,
                                  QString& reason)
{
    // The cut further down changes the body it works on, so the model's own body is kept out of
    // it.
    Modeller::Body copy;
    if (body.isNull() || !Modeller::copyBody(body, copy)) {
        reason = QStringLiteral("the body cannot be copied");
        return false;
    }
    Modeller::Vec3 P, n;
    if (type < 0) {
        std::vector<Modeller::Face> faces;
        if (!Modeller::getFaces(copy, faces) || faces.empty()) {
            reason = QStringLiteral("the body has no face");
            return false;
        }
        if (!Modeller::facePlane(faces.front(), P, n)) {
            reason = QStringLiteral("the body's first face is not planar");
            return false;
        }
    } else {
        if (type > 5) {
            reason = QStringLiteral("the direction %1 is none of 0 to 5").arg(type);
            return false;
        }
        // The test segments lie in the plane through this point: it keeps
        // double precision, or they pass beside a body in a plane off the
        // single-float values.
        std::vector<Modeller::Vertex> vertices;
        if (!Modeller::getVertices(copy, vertices) || vertices.empty() ||
            !Modeller::vertexPosition(vertices.front(), P)) {
            reason = QStringLiteral("the body has no vertex");
            return false;
        }
        // Types 0, 1 and 2 are +x, +y and +z, and 3, 4 and 5 the opposite directions: type 4 gives
        // axis 1 with the sign -1, which is -y.
        n = axisVector(type % 3, type < 3 ? 1.0 : -1.0);
    }
    int sign = 0;
    const int N = normalAxisOf(n, sign);
    if (N < 0) {
        reason = QStringLiteral("its normal (%1, %2, %3) lies along no axis").arg(n.x).arg(n.y).arg(n.z);
        return false;
    }
    // The in-plane axes follow the normal in cyclic order, so a y normal has U = z and V = x.
    // Matrix rows run along U and columns along V, here and in the finished loop.
    const int U = (N + 1) % 3, V = (N + 2) % 3;

    Modeller::Box3 box;
    // The cut is needed only when the plane came from a face and the body has depth along the
    // normal; a flat body already lies in the plane.
    if (type < 0 && Modeller::tightBox(copy, box) && !box.empty && box.high[N] - box.low[N] > kFlat) {
        // Only the body's part in the plane through P counts.
        const Modeller::Vec3& lo = m_domain->minCorner();
        const Modeller::Vec3& hi = m_domain->maxCorner();
        // Three corners of the domain's cross-section at the height of P: the low corner and one
        // step along each in-plane axis, so that the sheet spans the whole domain.
        Modeller::Vec3 a = lo;
        a[N] = P[N];
        Modeller::Vec3 b = a, c = a;
        if (N == 0) {
            b.z = hi.z;
            c.y = hi.y;
        } else if (N == 1) {
            b.x = hi.x;
            c.z = hi.z;
        } else {
            b.x = hi.x;
            c.y = hi.y;
        }
        Modeller::Face face;
        Modeller::Body sheet;
        if (Modeller::makePlanarFace(a, b, c, face) && Modeller::makeBodyFromFaces({face}, sheet) &&
            Modeller::bodyTo2d(sheet)) {
            // The result of the cut is left in the copy, which is why the copy is tested for
            // content and measured again below.
            if (!Modeller::intersect(sheet, copy)) {
                reason = QStringLiteral("its cut in the plane %1 = %2 failed")
                             .arg(QLatin1String(kAxisName[N]))
                             .arg(P[N]);
                return false;
            }
        }
    }
    // The box has to be taken afresh: after a cut, the earlier one describes the whole body, and
    // for a given type it was never filled.
    if (!copy.hasLump() || !Modeller::tightBox(copy, box) || box.empty) {
        reason = QStringLiteral("it has no part in the plane %1 = %2").arg(QLatin1String(kAxisName[N])).arg(P[N]);
        return false;
    }

    const std::vector<double>& LU = *lines(U);
    const std::vector<double>& LV = *lines(V);
    // These are mesh line numbers without the domain's shift, since they index LU and LV. Both
    // edges go to the nearest line, so a body thinner than a cell can have the same line on both
    // sides; that extent is then flat.
    const int gU = nearestLineIndex(U, box.low[U]), lU = nearestLineIndex(U, box.high[U]);
    const int gV = nearestLineIndex(V, box.low[V]), lV = nearestLineIndex(V, box.high[V]);
    // A flat extent reaches one cell towards the side the body lies on;
    // there must be a line on that side.
    auto step = [](const std::vector<double>& L, int g, double high) {
        return high > L[static_cast<std::size_t>(g)] + kFlat || g == 0 ? 1 : -1;
    };
    const int dU = gU == lU ? step(LU, gU, box.high[U]) : 0;
    const int dV = gV == lV ? step(LV, gV, box.high[V]) : 0;
    const auto beyond = [](const std::vector<double>& L, int g, int d) {
        return g + d < 0 || g + d >= static_cast<int>(L.size());
    };
    // Must come before the tests below, which read the line at gU + dU or gV + dV without checking
    // it. The message names U when U is at fault, otherwise V.
    if ((gU == lU && beyond(LU, gU, dU)) || (gV == lV && beyond(LV, gV, dV))) {
        reason = QStringLiteral("it lies beyond the last mesh line along %1")
                     .arg(QLatin1String(kAxisName[gU == lU && beyond(LU, gU, dU) ? U : V]));
        return false;
    }

    // One row for each line from gU to lU and one more, because a hit also marks the line after
    // its own. With gU = 3 and lU = 5 there are 4 rows, 0 to 3; the columns follow the same rule.
    IndexMatrix m = newIndexMatrix(lU - gU + 2, lV - gV + 2);
    const auto at = [&](double u, double v) {
        Modeller::Vec3 p;
        p[N] = P[N];
        p[U] = u;
        p[V] = v;
        return p;
    };
    // Both ends of each range are included. The value 2 is what traceBoundaryLoop takes as marked.
    const auto mark = [&](int r0, int r1, int c0, int c1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                m[r][c] = 2;
    };
    const auto L = [](const std::vector<double>& lines, int i) { return lines[static_cast<std::size_t>(i)]; };
    // A flat extent is tested with one segment per crossing line, in the full form, since the body
    // may be no more than an edge here. A hit marks two rows and two columns, enough for a loop
    // around one cell.
    if (gU == lU) {
        for (int t = gV; t <= lV; ++t)
            if (segmentMeets(at(L(LU, gU), L(LV, t)), at(L(LU, gU + dU), L(LV, t)), copy, true))
                mark(0, 1, t - gV, t - gV + 1);
    } else {
        for (int t = gV; t <= lV; ++t)
            for (int j = gU; j < lU; ++j)
                if (segmentMeets(at(L(LU, j), L(LV, t)), at(L(LU, j + 1), L(LV, t)), copy, false))
                    mark(j - gU, j - gU + 2, t - gV, t - gV + 1);
    }
    // The same tests with the axes exchanged. Both passes mark the same matrix, so an element
    // counts when either of them reaches it.
    if (gV == lV) {
        for (int j = gU; j <= lU; ++j)
            if (segmentMeets(at(L(LU, j), L(LV, gV)), at(L(LU, j), L(LV, gV + dV)), copy, true))
                mark(j - gU, j - gU + 1, 0, 1);
    } else {
        for (int t = gV; t < lV; ++t)
            for (int j = gU; j <= lU; ++j)
                if (segmentMeets(at(L(LU, j), L(LV, t)), at(L(LU, j), L(LV, t + 1)), copy, false))
                    mark(j - gU, j - gU + 1, t - gV, t - gV + 2);
    }

    fp.code = directionCode(N, sign, flag);
    fp.plane = gridIndex(N, P[N]);
    // Row 0 and column 0 of the matrix stand for the lines gU and gV, so these sums turn matrix
    // positions into the record's grid indices.
    const int a = gU + m_domain->distance(lowFace(U));
    const int b = gV + m_domain->distance(lowFace(V));
    fp.loop.clear();
    for (const LoopPoint& p : traceBoundaryLoop(m))
        fp.loop.emplace_back(a + p.first, b + p.second);
    // The solver closes the loop around at least one cell.
    if (fp.loop.size() < 4) {
        reason = fp.loop.empty() ? QStringLiteral("it meets no grid line in the plane %1 = %2")
                                       .arg(QLatin1String(kAxisName[N]))
                                       .arg(P[N])
                                 : QStringLiteral("its loop on the grid has only %1 points").arg(fp.loop.size());
        return false;
    }
    return true;
}

// The loop points already carry the domain's shift, so they are written unchanged, unlike those in
// writeBoundaryLoop.
void CFDTDPreCalThread::writeFootprint(const Footprint& fp, CaseStream& out) const
{
    out.i8(fp.code, "the direction code");
    out.i16(fp.plane, "the plane index");
    out.i16(static_cast<int64_t>(fp.loop.size()), "the loop point count");
    for (const LoopPoint& p : fp.loop) {
        out.i16(p.first, "a loop row index");
        out.i16(p.second, "a loop column index");
    }
}

// The footprint is complete before the first byte goes out, so a false return leaves the stream as
// it was. The reason may be null when the caller has no use for it.
bool CFDTDPreCalThread::writePlaneIndexRecords(const Modeller::Body& body, bool flag, CaseStream& out, int type,
                                               QString* reason)
{
    Footprint fp;
    QString why;
    if (!footprint(body, flag, type, fp, why)) {
        if (reason)
            *reason = why;
        return false;
    }
    writeFootprint(fp, out);
    return true;
}

// The accessories this builder writes records for.
bool CFDTDPreCalThread::isWrittenAccessory(const CFDTDModel* model) const
{
    // A missing model or accessory ends as false, since a dynamic_cast of a null pointer gives
    // null.
    const CFDTDObject* a = model ? model->accessory() : nullptr;
    return dynamic_cast<const CFDTDExcitationVoltage*>(a) || dynamic_cast<const CFDTDExcitationCurrent*>(a) ||
        dynamic_cast<const CFDTDExcitationPlane*>(a) ||
        dynamic_cast<const CFDTDOutputVoltage*>(a) || dynamic_cast<const CFDTDOutputCurrent*>(a) ||
        dynamic_cast<const CFDTDOutputFieldOnPoint*>(a) || dynamic_cast<const CFDTDOutputFieldOnLine*>(a) ||
        dynamic_cast<const CFDTDOutputFieldOnPlane*>(a) || dynamic_cast<const CFDTDOutputFieldOnArea*>(a) ||
        dynamic_cast<const CFDTDOutputPoyntingVector*>(a) || dynamic_cast<const CFDTDOutputSurface*>(a) ||
        dynamic_cast<const CFDTDLumpedPort*>(a) || dynamic_cast<const CFDTDWavePort*>(a) ||
        dynamic_cast<const CFDTDOutputPort*>(a) || dynamic_cast<const CFDTDExcitationPort*>(a);
}

// Writes the records of one model's accessory, for the body first and then for its copies. The
// accessory's type picks the branch on each pass: branches for sources and terminators go on to
// the next copy, while those for probes, monitors and the other ports return after the body.
// Sources refuse the case when they cannot be placed; probes and monitors are left out with a
// warning.
void CFDTDPreCalThread::writeObjectRecords(CFDTDModel* model, CaseStream& out, bool groupsOn)
{
    if (!model || !model->accessory() || !out.ok())
        return;
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single)
        return;
    CFDTDObject* accessory = model->accessory();
    const int n = single->copyCount();
    if (n < 0)
        return;
    const QString& modelName = model->name();
    // A source that cannot be placed stops the case: a case without its
    // excitation would run and report success.
    const auto refuse = [&](const QString& why) {
        out.fail(QStringLiteral("Model \"%1\": %2; no case file is written.").arg(modelName, why));
    };
    const auto leaveOut = [&](const char* kind, const QString& why) {
        warn(QStringLiteral("Warning: model \"%1\": %2; its %3 record is left out.")
                 .arg(modelName, why, QLatin1String(kind)));
    };
    const auto finite = [](double v) { return std::isfinite(v); };

    // The pass with i = -1 is the model's own body. Testing the stream on each pass stops the
    // copies once a record has failed.
    for (int i = -1; i < n && out.ok(); ++i) {
        const Modeller::Body body = i < 0 ? single->body() : single->copy(i);
        if (body.isNull() || !body.hasLump())
            continue;
        // The body counts with factor 1 and no extra delay. Source values are multiplied by A and
        // delays raised by D: 5 V on a copy with amplitude 0.5 is written as 2.5 V. D is added
        // after the unit conversion, so it has to be in the base time unit.
        const double A = i < 0 ? 1.0 : single->copyAmplitude(i);
        const double D = i < 0 ? 0.0 : single->copyDelay(i);
        // Copies carry the null name, which leaves the model's name on the body's record alone.
        const QString name = i < 0 ? modelName : QString();

        Modeller::Box3 box;
        if (!Modeller::tightBox(body, box) || box.empty)
            continue;
        const Modeller::Vec3& lo = m_domain->minCorner();
        const Modeller::Vec3& hi = m_domain->maxCorner();
        bool inside = true;
        // A body or copy that overruns the domain by more than the box tolerance on some axis is
        // passed over without a message.
        for (int a = 0; a < 3; ++a)
            if (lo[a] - Modeller::kBoxTolerance > box.low[a] || box.high[a] > hi[a] + Modeller::kBoxTolerance)
                inside = false;
        if (!inside)
            continue;
        // Corners as single floats, the way the records carry positions.
        int boxIndex[6];
        // The low corner fills the places 0 to 2 and the high corner 3 to 5; poyntingFaceMask
        // depends on this order when it compares k with k + 3.
        for (int a = 0; a < 3; ++a) {
            boxIndex[a] = gridIndex(a, static_cast<float>(box.low[a]));
            boxIndex[a + 3] = gridIndex(a, static_cast<float>(box.high[a]));
        }
        const auto writeBox = [&] {
            for (int k = 0; k < 6; ++k)
                out.i16(boxIndex[k], "a box index");
        };

        // The ports: the body only.
        if (auto* port = dynamic_cast<CFDTDLumpedPort*>(accessory)) {
            // The test on i is needed although the branch returns: when the body itself was
            // skipped above, the first pass to arrive here is a copy, which must write nothing.
            if (i < 0)
                writeLumpedPort(*model, *port, body, out, groupsOn);
            return;
        }
        if (auto* port = dynamic_cast<CFDTDWavePort*>(accessory)) {
            if (i < 0)
                writeWavePort(*model, *port, body, out, groupsOn);
            return;
        }
        if (auto* port = dynamic_cast<CFDTDOutputPort*>(accessory)) {
            if (i < 0)
                writePortOutputRecords(model, *port, body, out);
            return;
        }
        // A port source: the body and, when analytic, every copy.
        if (auto* e = dynamic_cast<CFDTDExcitationPort*>(accessory)) {
            // The delays are converted here, while the copy's factor and delay are handed on
            // separately. A false result ends the remaining copies too.
            PortExcitationValues values;
            values.hard = e->isHard();
            values.amplitude = e->amplitude();
            values.diffAmplitude = e->diffAmplitude();
            values.delay = inBase(e->timeDelay(), g_timeUnitScale, 4);
            values.diffDelay = inBase(e->diffTimeDelay(), g_timeUnitScale, 4);
            values.group = e->group();
            e->outShift(values.shiftMode, values.shiftCells, values.shiftLength);
            if (!writePortExcitationRecords(model, *e, values, body, i, A, D, out, groupsOn))
                return;
            continue;
        }
        if (auto* v = dynamic_cast<CFDTDExcitationVoltage*>(accessory)) {
            float s[3], e[3];
            if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2])) {
                refuse(QStringLiteral("the voltage source's body has no edge"));
                return;
            }
            const double volts = inBase(v->voltage(), g_voltageUnitScale, 1);
            const double diff = inBase(v->diffVoltage(), g_voltageUnitScale, 1);
            const double delay = inBase(v->timeDelay(), g_timeUnitScale, 4);
            const double diffDelay = inBase(v->diffTimeDelay(), g_timeUnitScale, 4);
            // Checked before the record is begun, so that a refused source leaves nothing
            // half-written. The differential values are checked even when their record is not
            // needed.
            if (!finite(volts) || !finite(diff) || !finite(delay) || !finite(diffDelay)) {
                refuse(QStringLiteral("a voltage or delay of the source has a unit outside its table"));
                return;
            }
            // Reversed polarity exchanges the two ends; the sign of the voltage stays as entered.
            const float* first = v->isPositive() ? s : e;
            const float* second = v->isPositive() ? e : s;
            out.begin(113);
            out.nameField(name);
            out.flag(v->isHard());
            for (int a = 0; a < 3; ++a)
                out.i16(gridIndex(a, first[a]), "the first end's index");
            for (int a = 0; a < 3; ++a)
                out.i16(gridIndex(a, second[a]), "the second end's index");
            out.f32(volts * A);
            out.f32(delay + D);
            out.end();
            // The differential values go into a record 126 right behind their source, and only
            // when there are any. The test reads the stored number, so its threshold is in the
            // unit the user chose, not in volts.
            if (std::fabs(v->diffVoltage().storedValue()) > 1e-5) {
                out.begin(126);
                out.f32(diff * A);
                out.f32(diffDelay + D);
                out.end();
            }
            // The group record also has to follow its own source, since it names none.
            if (groupsOn) {
                out.begin(127);
                out.i32(v->group(), "the excitation group");
                out.end();
            }
            continue;
        }
        // Uses the same edge and polarity rule as the voltage source, but a body without an edge
        // costs just this probe and not the case.
        if (auto* probe = dynamic_cast<CFDTDOutputVoltage*>(accessory)) {
            if (i >= 0)
                return;
            float s[3], e[3];
            if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2])) {
                leaveOut("voltage probe", QStringLiteral("the body has no edge"));
                return;
            }
            const float* first = probe->isPositive() ? s : e;
            const float* second = probe->isPositive() ? e : s;
            out.begin(129);
            out.nameField(name);
            for (int a = 0; a < 3; ++a)
                out.i16(gridIndex(a, first[a]), "the first end's index");
            for (int a = 0; a < 3; ++a)
                out.i16(gridIndex(a, second[a]), "the second end's index");
            out.end();
            return;
        }
        if (auto* c = dynamic_cast<CFDTDExcitationCurrent*>(accessory)) {
            const double amperes = inBase(c->current(), g_currentUnitScale, 2);
            const double diff = inBase(c->diffCurrent(), g_currentUnitScale, 2);
            const double delay = inBase(c->timeDelay(), g_timeUnitScale, 4);
            const double diffDelay = inBase(c->diffTimeDelay(), g_timeUnitScale, 4);
            if (!finite(amperes) || !finite(diff) || !finite(delay) || !finite(diffDelay)) {
                refuse(QStringLiteral("a current or delay of the source has a unit outside its table"));
                return;
            }
            Footprint fp;
            QString why;
            // The polarity goes in as the flag of the direction code: a source on a +z face gets 5
            // when positive and 6 when not. The type -1 takes the plane from the body's first
            // face.
            if (!footprint(body, c->isPositive(), -1, fp, why)) {
                refuse(QStringLiteral("the current source %1cannot be placed in a grid plane: %2")
                           .arg(i < 0 ? QString() : QStringLiteral("(copy %1) ").arg(i + 1), why));
                return;
            }
            out.begin(114);
            out.nameField(name);
            out.flag(c->isHard());
            writeFootprint(fp, out);
            out.f32(amperes * A);
            out.f32(delay + D);
            out.end();
            if (std::fabs(c->diffCurrent().storedValue()) > 1e-5) {
                out.begin(126);
                out.f32(diff * A);
                out.f32(diffDelay + D);
                out.end();
            }
            if (groupsOn) {
                out.begin(127);
                out.i32(c->group(), "the excitation group");
                out.end();
            }
            continue;
        }
        if (auto* probe = dynamic_cast<CFDTDOutputCurrent*>(accessory)) {
            if (i >= 0)
                return;
            Footprint fp;
            QString why;
            // Placed exactly as a current source is, so a probe and a source on the same face
            // share plane, loop and code.
            if (!footprint(body, probe->isPositive(), -1, fp, why)) {
                leaveOut("current probe", QStringLiteral("it cannot be placed in a grid plane: %1").arg(why));
                return;
            }
            out.begin(130);
            out.nameField(name);
            writeFootprint(fp, out);
            out.end();
            return;
        }
        if (auto* sheet = dynamic_cast<CFDTDExcitationPlane*>(accessory)) {
            const double delay = inBase(sheet->timeDelay(), g_timeUnitScale, 4);
            if (!finite(delay)) {
                refuse(QStringLiteral("the delay of the sheet source has a unit outside its table"));
                return;
            }
            // A negative result means that no record of the table is bad; the message counts
            // records from 1.
            if (sheet->isCustomized() && sheet->firstBadUnitRecord() >= 0) {
                refuse(QStringLiteral("record %1 of the sheet source's table has a unit outside its table")
                           .arg(sheet->firstBadUnitRecord() + 1));
                return;
            }
            // The solver drives the sheet in one grid plane.
            if (sheet->sheetAxis(&body) < 0) {
                refuse(QStringLiteral("the sheet source %1lies in no grid plane (its first face is normal to no axis)")
                           .arg(i < 0 ? QString() : QStringLiteral("(copy %1) ").arg(i + 1)));
                return;
            }
            out.begin(117);
            out.nameField(name);
            out.flag(sheet->isHard());
            out.i8(sheet->direction(), "the sheet's direction code");
            out.ff();
            out.i8(sheet->shape(), "the sheet's shape code");
            out.ff();
            out.flag(sheet->isCustomized());
            // The table stands inside the record, directly behind the flag that announces it.
            if (sheet->isCustomized())
                sheet->writeCustomData(out);
            out.ff();
            out.i8(sheet->field(), "the sheet's field code");
            out.f32(sheet->amplitude() * A);
            out.ff();
            writeBox();
            out.f32(delay + D);
            out.end();
            // Only shape 1 has edge codes and a corner mask. The mask is asked for with the body
            // of this pass, so a copy gets its own.
            if (sheet->shape() == 1) {
                int32_t bc[4];
                sheet->boundaries(bc[0], bc[1], bc[2], bc[3]);
                int mask = -1;
                sheet->cornerMask(mask, &body);
                out.begin(126);
                for (int32_t code : bc)
                    out.i8(code, "a sheet edge code");
                out.i8(mask, "the sheet's corner mask");
                out.end();
            }
            if (groupsOn) {
                out.begin(127);
                out.i32(sheet->group(), "the excitation group");
                out.end();
            }
            continue;
        }
        if (auto* terminator = dynamic_cast<CFDTDTerminator*>(accessory)) {
            writeTerminatorRecord(model, *terminator, body, out);
            continue;
        }
        // Field outputs: the body only.
        auto* field = dynamic_cast<CFDTDOutputField*>(accessory);
        // Copies of field outputs end here, and so does an accessory of a kind that none of the
        // branches above knows.
        if (!field || i >= 0)
            return;
        // A domain that is switched off is written as setting 0, whatever setting is still stored
        // for it.
        const int32_t timeSetting = field->isTimeDomain() ? field->timeDomainSetting() : 0;
        const int32_t freqSetting = field->isFrequencyDomain() ? field->frequencyDomainSetting() : 0;
        // Checked once for all monitors, so the calls of writeFrequencyBlock below cannot fail and
        // their result is not read.
        if (!CFDTDUtility::isFrequencyUnit(field->frequencyUnit())) {
            leaveOut("field output", QStringLiteral("the frequency unit %1 is none of 0 to 5").arg(field->frequencyUnit()));
            return;
        }
        if (dynamic_cast<CFDTDOutputFieldOnPoint*>(field)) {
            float p[3];
            if (!firstVertex(body, p[0], p[1], p[2])) {
                leaveOut("point monitor", QStringLiteral("the body has no vertex"));
                return;
            }
            out.begin(132);
            out.nameField(name);
            out.i32(timeSetting, "the time-domain setting");
            for (int a = 0; a < 3; ++a)
                out.i16(gridIndex(a, p[a]), "the point's index");
            out.end();
            // The point record has no frequency part; with SAR on, the frequencies follow in a
            // record 141 of their own.
            if (field->isSar()) {
                out.begin(141);
                out.ff();
                out.ff();
                out.u8(1);
                out.ff();
                writeFrequencyBlock(*field, out);
                out.end();
            }
            return;
        }
        if (dynamic_cast<CFDTDOutputFieldOnLine*>(field)) {
            float s[3], e[3];
            if (!firstEdgeEnds(body, s[0], s[1], s[2], e[0], e[1], e[2])) {
                leaveOut("line monitor", QStringLiteral("the body has no edge"));
                return;
            }
            int low[3], high[3];
            // The ends are sorted on each axis separately, so the direction of the edge does not
            // matter: x indices 10 and 6 are written as 6 and 10.
            for (int a = 0; a < 3; ++a) {
                const int u = gridIndex(a, s[a]), w = gridIndex(a, e[a]);
                low[a] = std::min(u, w);
                high[a] = std::max(u, w);
            }
            out.begin(136);
            out.nameField(name);
            out.i32(timeSetting, "the time-domain setting");
            out.i32(freqSetting, "the frequency-domain setting");
            writeTimeBlock(*field, out);
            writeFrequencyBlock(*field, out);
            for (int a = 0; a < 3; ++a)
                out.i16(low[a], "the line's lower index");
            for (int a = 0; a < 3; ++a)
                out.i16(high[a], "the line's upper index");
            out.end();
            return;
        }
        // Bit 1 is SAR and bit 2 is heat, so both together give 3. Without the frequency domain
        // the flags are 0, even if the options are still set.
        const int flags = field->isFrequencyDomain() ? (field->isSar() ? 1 : 0) | (field->isHeat() ? 2 : 0) : 0;
        if (dynamic_cast<CFDTDOutputFieldOnPlane*>(field)) {
            out.begin(137);
            out.nameField(name);
            out.i32(timeSetting, "the time-domain setting");
            out.i32(freqSetting, "the frequency-domain setting");
            out.i8(flags, "the flags");
            writeTimeBlock(*field, out);
            writeFrequencyBlock(*field, out);
            writeBox();
            out.end();
            return;
        }
        if (auto* area = dynamic_cast<CFDTDOutputFieldOnArea*>(field)) {
            out.begin(138);
            out.nameField(name);
            out.i32(timeSetting, "the time-domain setting");
            out.i32(freqSetting, "the frequency-domain setting");
            // The area monitor adds 4 when its output is not 3D: with SAR and heat on as well, the
            // byte is 7.
            out.i8(field->isFrequencyDomain() ? flags | (area->isOutput3D() ? 0 : 4) : 0, "the flags");
            writeTimeBlock(*field, out);
            writeFrequencyBlock(*field, out);
            writeBox();
            // These fields lengthen the record only when SAR is on in the frequency domain, the
            // same condition that sets bit 1 of the flags. The three sizes are converted to unit 7
            // of the length table.
            if (field->isFrequencyDomain() && field->isSar()) {
                bool enabled = false;
                ExpressionValue rx, ry, rz;
                field->resolution(enabled, rx, ry, rz);
                out.flag(enabled);
                out.f32(inBase(rx, g_lengthUnitScale, 7));
                out.f32(inBase(ry, g_lengthUnitScale, 7));
                out.f32(inBase(rz, g_lengthUnitScale, 7));
            }
            out.end();
            return;
        }
        if (auto* poynting = dynamic_cast<CFDTDOutputPoyntingVector*>(field)) {
            out.begin(139);
            out.nameField(name);
            out.i32(timeSetting, "the time-domain setting");
            out.i32(freqSetting, "the frequency-domain setting");
            writeTimeBlock(*field, out);
            writeFrequencyBlock(*field, out);
            writeBox();
            const int32_t box6[6] = {boxIndex[0], boxIndex[1], boxIndex[2], boxIndex[3], boxIndex[4], boxIndex[5]};
            // Faces that make no sense for a flat box are dropped here, after the box is known on
            // the grid.
            out.i32(poyntingFaceMask(static_cast<uint32_t>(poynting->faces()), box6), "the face mask");
            out.end();
            poynting->setBody(body);
            poynting->setMeshLines(*lines(0), *lines(1), *lines(2));
            poynting->setCellRange(boxIndex[0] - m_domain->distance(0), boxIndex[1] - m_domain->distance(1),
                                   boxIndex[2] - m_domain->distance(2), boxIndex[3] - m_domain->distance(0),
                                   boxIndex[4] - m_domain->distance(1), boxIndex[5] - m_domain->distance(2));
            poynting->writeFaces(out);
            return;
        }
        // This record has no time part: the frequency block follows directly on the name.
        if (auto* surface = dynamic_cast<CFDTDOutputSurface*>(field)) {
            out.begin(140);
            out.nameField(name);
            writeFrequencyBlock(*field, out);
            writeBox();
            out.flag(field->isSar());
            out.flag(surface->isCurrent());
            out.f32(surface->threshold());
            out.end();
            return;
        }
        return;
    }
}

// Writes record 116 for one body or copy, and a record 126 behind it when the terminator absorbs.
// The model and the geometry of this pass must be set before the placement and the normal axis are
// asked for, as the same terminator object serves the body and all copies.
void CFDTDPreCalThread::writeTerminatorRecord(CFDTDModel* model, CFDTDTerminator& terminator,
                                              const Modeller::Body& body, CaseStream& out)
{
    terminator.setModel(model);
    terminator.setGeometry(&body, m_modelList, m_domain, lines(0), lines(1), lines(2));
    TerminatorPlacement placement;
    terminator.gridPlacement(placement);
    // The placement searches the model list.
    if (m_modelList)
        m_modelList->indexOf(model);
    // U and V are worked out before N is checked but are used only after the check has passed.
    const int N = terminator.normalAxis(), U = (N + 1) % 3, V = (N + 2) % 3;
    // A terminator that silently vanished would leave its port reflecting.
    if (N < 0 || N > 2) {
        out.fail(QStringLiteral("Model \"%1\": the terminator's face is not perpendicular to the x, y or z axis; "
                                "no case file is written.")
                     .arg(model->name()));
        return;
    }
    // A sheet that covers no grid cell has no record.
    if (placement.p <= 0 || placement.q <= 0)
        return;
    out.begin(116);
    // The model's name also on the copies.
    out.nameField(model->name());
    out.i8(N, "the terminator's normal axis");
    out.flag(terminator.isPositive());
    out.ff();
    // The placement counts mesh lines without the domain's shift, so the plane and both first
    // indices each get the distance of their own axis.
    out.i16(int64_t(placement.normalIndex) + m_domain->distance(lowFace(N)), "the terminator's plane index");
    out.i16(placement.p, "the terminator's u line count");
    out.i16(placement.q, "the terminator's v line count");
    out.i16(int64_t(placement.firstU) + m_domain->distance(lowFace(U)), "the terminator's first u index");
    out.i16(int64_t(placement.firstV) + m_domain->distance(lowFace(V)), "the terminator's first v index");
    out.ff();
    // The edge lists go out without a count of their own; ff() closes each of them.
    for (const TerminatorEdge& e : placement.uEdges) {
        out.i8(e.flag, "a terminator edge flag");
        out.f32(e.first);
        out.f32(e.second);
    }
    out.ff();
    for (const TerminatorEdge& e : placement.vEdges) {
        out.i8(e.flag, "a terminator edge flag");
        out.f32(e.first);
        out.f32(e.second);
    }
    out.ff();
    out.end();
    // Only an absorbing terminator has this record; for the other kind its absence is the whole
    // message.
    if (terminator.isAbsorbing()) {
        out.begin(126);
        out.flag(true);
        out.end();
    }
}
