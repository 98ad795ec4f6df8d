// The conductor map of a port's cross-section (which window nodes and edges
// are metal, which conductor each metal node belongs to) and, on it, the
// voltage path between the two conductors and the current loop around the
// inner one.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "CFDTDPort.h"
#include "Modeller_Section.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "materials/CFDTDMaterial.h"
#include "mesh/MeshOptions.h"

namespace {

// The in-plane axes follow the normal in cyclic order, so h, v and the normal stay right-handed:
// normal y (1) gives h = z (2) and v = x (0).
int hAxisOf(int direction) { return (direction + 1) % 3; }
int vAxisOf(int direction) { return (direction + 2) % 3; }

// A window-relative (x, y, z) triple of node or point (i, j).
std::array<int32_t, 3> triple(int direction, int i, int j)
{
    // Puts i on the h axis and j on the v axis, with 0 along the normal. For direction 1, i = 3
    // and j = 5 give (5, 0, 3).
    switch (direction) {
    case 0:
        return {0, i, j};
    case 1:
        return {j, 0, i};
    default:
        return {i, j, 0};
    }
}

// True when a PEC body of the model list (no accessory, lumped element or
// mesh accessory, not a voxel body) or one of its copies touches the point.
bool onPec(CFDTDModelList* models, const Modeller::Vec3& point)
{
    if (!models)
        return false;
    for (int i = models->count() - 1; i >= 0; --i) {
        auto* single = dynamic_cast<CFDTDSingle*>(models->at(i));
        if (!single || !single->isPec())
            continue;
        if (single->accessory() || single->lumpedElement() || single->meshAccessory() ||
            single->geometryKind() == 4)
            continue;
        if (single->hasBody() && CFDTDUtility::pointTouchesEntity(point, single->body(), -1.0))
            return true;
        // Copies are bodies of their own, so a point may lie on a copy while missing the original.
        for (int k = 0; k < single->copyCount(); ++k) {
            const Modeller::Body copy = single->copy(k);
            if (!copy.isNull() && CFDTDUtility::pointTouchesEntity(point, copy, -1.0))
                return true;
        }
    }
    return false;
}

} // namespace

// Tells whether the window's mesh lines meet the rim of the port face at PEC points alone. hs to
// he and vs to ve are line numbers of the whole mesh, both ends included. Bad indices, a missing
// body or a failed section give false.
bool CFDTDPort::faceBoundedByPec(int direction, const Modeller::Vec3& planePoint, int hs, int vs, int he,
                                 int ve) const
{
    if (direction < 0 || direction > 2 || m_portBody.isNull())
        return false;
    const int h = hAxisOf(direction), v = vAxisOf(direction);
    const std::vector<double>* Lh = lines(h);
    const std::vector<double>* Lv = lines(v);
    if (!Lh || !Lv || hs < 0 || vs < 0 || he >= static_cast<int>(Lh->size()) ||
        ve >= static_cast<int>(Lv->size()))
        return false;
    // The face's boundary in its own plane; a window line meets the face
    // where it crosses that boundary (a boundary piece running along the
    // line gives both its ends).
    std::vector<Modeller::SectionPiece> boundary;
    if (!Modeller::sectionByPlane(m_portBody, direction, planePoint[direction], Modeller::SectionOptions(),
                                  boundary))
        return false;
    // Remembers that at least one crossing was tested. Without it a window whose lines all miss
    // the face would count as bounded by PEC.
    bool crossed = false;
    // Walks one mesh line: it runs along the axis "along" and is fixed at "at" on the axis
    // "across". A line without crossings passes.
    const auto lineMeetsOnlyPec = [&](int along, int across, double at, double from, double to) {
        std::vector<double> hits;
        for (const Modeller::SectionPiece& piece : boundary)
            Modeller::lineCrossings(piece, along, across, at, from, to, hits);
        for (double t : hits) {
            Modeller::Vec3 q;
            q[direction] = planePoint[direction];
            q[across] = at;
            q[along] = t;
            crossed = true;
            if (!onPec(m_modelList, q))
                return false;
        }
        return true;
    };
    // The range reaches one length unit past the window at both ends, so a rim lying right on an
    // outermost line is still within it.
    const double v0 = (*Lv)[static_cast<std::size_t>(vs)] - 1.0, v1 = (*Lv)[static_cast<std::size_t>(ve)] + 1.0;
    for (int k = hs; k <= he; ++k)
        if (!lineMeetsOnlyPec(v, h, (*Lh)[static_cast<std::size_t>(k)], v0, v1))
            return false;
    const double h0 = (*Lh)[static_cast<std::size_t>(hs)] - 1.0, h1 = (*Lh)[static_cast<std::size_t>(he)] + 1.0;
    for (int k = vs; k <= ve; ++k)
        if (!lineMeetsOnlyPec(h, v, (*Lv)[static_cast<std::size_t>(k)], h0, h1))
            return false;
    return crossed;
}

// Returns 1 for metal and 0 for anything else. A point that findModelAt reports as outside counts
// as metal. The axis matters for materials whose conductivity differs by direction: such a
// material can be metal for edges along one axis and not along another.
int32_t CFDTDPort::classifyPoint(const Modeller::Vec3& point, int axis) const
{
    bool outside = false;
    CFDTDModel* model = findModelAt(point, outside);
    if (outside)
        return 1;
    if (!model)
        return 0;
    if (model->isPec())
        return 1;
    if (const CFDTDMaterial* material = model->material())
        if (static_cast<double>(material->electricCellValues(axis).sigma) >= optConductorLevel)
            return 1;
    return 0;
}

// Builds the conductor map in a fixed order: window, flags of nodes and edges, side boundaries,
// labels. The labels come last because the flood fill reads the flags that the side boundaries may
// still change.
void CFDTDPort::locateCells()
{
    if (!faceWindow(OuterRule::WhenPecBounded))
        return;
    const int a = m_direction, h = hAxisOf(a), v = vAxisOf(a);
    const std::vector<double>& Lh = *lines(h);
    const std::vector<double>& Lv = *lines(v);
    Modeller::Vec3 n, p;
    faceAxis(m_portBody, n, p);
    const auto at = [](const std::vector<double>& L, int k) { return L[static_cast<std::size_t>(k)]; };
    const int H = m_hlength, V = m_vlength;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < V; ++j) {
            Modeller::Vec3 q;
            q[a] = p[a];
            q[h] = at(Lh, m_starth + i);
            q[v] = at(Lv, m_startv + j);
            // Nodes and h edges are stored with a stride of V, v edges with V - 1, as a row has
            // one v edge fewer than nodes. With V = 3, node (2, 1) is entry 7 and v edge (2, 1) is
            // entry 5.
            m_nodeFlags[static_cast<std::size_t>(i) * V + j] = classifyPoint(q, a);
            if (i < H - 1) {
                // An edge is judged at its midpoint and not from its two end nodes, so a gap
                // between two metal nodes keeps them apart when the conductors are labelled.
                Modeller::Vec3 m = q;
                m[h] = 0.5 * (at(Lh, m_starth + i) + at(Lh, m_starth + i + 1));
                m_hEdgeFlags[static_cast<std::size_t>(i) * V + j] = classifyPoint(m, h);
            }
            if (j < V - 1) {
                Modeller::Vec3 m = q;
                m[v] = 0.5 * (at(Lv, m_startv + j) + at(Lv, m_startv + j + 1));
                m_vEdgeFlags[static_cast<std::size_t>(i) * (V - 1) + j] = classifyPoint(m, v);
            }
        }
    applySideBoundaries();
    labelConductors();
}

void CFDTDPort::applySideBoundaries()
{
    const int H = m_tableRows, V = m_tableCols;
    if (H <= 0 || V <= 0)
        return;
    // Codes 0 and 1 make an entry metal whatever it was. Code 4 marks an entry -1 if it was 0:
    // that is non-zero, so labelling includes it, but vcWindow asks for a flag above 0 on the
    // border and does not take it for metal.
    const auto apply = [](int32_t& entry, int32_t code) {
        if (code == 0 || code == 1)
            entry = 1;
        else if (code == 4 && entry == 0)
            entry = -1;
    };
    const auto row = [&](int i, int32_t code) {
        for (int j = 0; j < V; ++j)
            apply(m_nodeFlags[static_cast<std::size_t>(i) * V + j], code);
        for (int j = 0; j + 1 < V; ++j)
            apply(m_vEdgeFlags[static_cast<std::size_t>(i) * (V - 1) + j], code);
    };
    const auto column = [&](int j, int32_t code) {
        for (int i = 0; i < H; ++i)
            apply(m_nodeFlags[static_cast<std::size_t>(i) * V + j], code);
        for (int i = 0; i + 1 < H; ++i)
            apply(m_hEdgeFlags[static_cast<std::size_t>(i) * V + j], code);
    };
    // Corner nodes belong to two sides, but the order of these calls does not matter: 1 replaces
    // -1, and -1 does not replace 1.
    row(0, m_bc1N);
    row(H - 1, m_bc1P);
    column(0, m_bc2N);
    column(V - 1, m_bc2P);
}

// Numbers the connected groups of flagged nodes from 1 in scan order. The group with the first
// flagged node, counted row by row from (0, 0), becomes 1. vcWindow and vcPathCells rely on this
// numbering, taking 1 as the outer conductor and 2 as the inner.
void CFDTDPort::labelConductors()
{
    const int H = m_tableRows, V = m_tableCols;
    m_conductorCount = 0;
    // 0 means "not labelled yet" to the scan and to the fill, so labels of an earlier run have to
    // go first.
    std::fill(m_conductorLabels.begin(), m_conductorLabels.end(), 0);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < V; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * V + j;
            if (m_nodeFlags[k] != 0 && m_conductorLabels[k] == 0)
                fillConductorLabel(i, j, ++m_conductorCount);
        }
}

void CFDTDPort::fillConductorLabel(int i0, int j0, int32_t label)
{
    const int H = m_tableRows, V = m_tableCols;
    const auto node = [V](int i, int j) { return static_cast<std::size_t>(i) * V + j; };
    const auto open = [&](int i, int j) { return m_nodeFlags[node(i, j)] != 0 && m_conductorLabels[node(i, j)] == 0; };
    if (i0 < 0 || j0 < 0 || i0 >= H || j0 >= V || !open(i0, j0))
        return;
    std::vector<std::pair<int, int>> stack{{i0, j0}};
    // A node gets its label when it is pushed, not when it is popped, so it cannot enter the stack
    // twice.
    m_conductorLabels[node(i0, j0)] = label;
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const auto step = [&](int ni, int nj, int32_t edge) {
            // Both the edge and the far node must be flagged. Two metal nodes joined by an open
            // edge get different labels unless another path connects them.
            if (edge != 0 && open(ni, nj)) {
                m_conductorLabels[node(ni, nj)] = label;
                stack.emplace_back(ni, nj);
            }
        };
        if (i + 1 < H)
            step(i + 1, j, m_hEdgeFlags[node(i, j)]);
        if (i > 0)
            step(i - 1, j, m_hEdgeFlags[node(i - 1, j)]);
        if (j + 1 < V)
            step(i, j + 1, m_vEdgeFlags[static_cast<std::size_t>(i) * (V - 1) + j]);
        if (j > 0)
            step(i, j - 1, m_vEdgeFlags[static_cast<std::size_t>(i) * (V - 1) + j - 1]);
    }
}

// Finds the shortest straight gap along a mesh line between conductor 1 and conductor 2. The start
// is the node on conductor 1 and the end the node on conductor 2, both relative to the window. All
// six numbers stay 0 when there is no such gap.
void CFDTDPort::vcWindow(int& sx, int& sy, int& sz, int& ex, int& ey, int& ez) const
{
    sx = sy = sz = ex = ey = ez = 0;
    const int H = m_tableRows, V = m_tableCols;
    // The tables must have the size of the present window; if they come from another one, their
    // entries would be matched with the wrong mesh lines.
    if (m_direction < 0 || m_direction > 2 || H <= 0 || V <= 0 || H != m_hlength || V != m_vlength)
        return;
    const std::vector<double>* Lh = lines(hAxisOf(m_direction));
    const std::vector<double>* Lv = lines(vAxisOf(m_direction));
    if (!Lh || !Lv || m_starth < 0 || m_startv < 0 || m_starth + H > static_cast<int>(Lh->size()) ||
        m_startv + V > static_cast<int>(Lv->size()))
        return;
    std::vector<int32_t> M(static_cast<std::size_t>(H) * V, 0);
    const auto at = [&](int i, int j) -> int32_t& { return M[static_cast<std::size_t>(i) * V + j]; };
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < V; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * V + j;
            // Border nodes take no label from the map: a metal one counts as conductor 1 and the
            // others as empty. Conductor 2 is therefore found in the interior alone.
            const bool border = i == 0 || i == H - 1 || j == 0 || j == V - 1;
            if (!border)
                at(i, j) = m_conductorLabels[k];
            else if (m_nodeFlags[k] > 0)
                at(i, j) = 1;
        }
    const auto conductorSide = [](int32_t code) { return code == 0 || code == 1; };
    for (int j = 0; j < V; ++j) {
        if (conductorSide(m_bc1N))
            at(0, j) = 1;
        if (conductorSide(m_bc1P))
            at(H - 1, j) = 1;
    }
    for (int i = 0; i < H; ++i) {
        if (conductorSide(m_bc2N))
            at(i, 0) = 1;
        if (conductorSide(m_bc2P))
            at(i, V - 1) = 1;
    }
    const auto hLine = [&](int k) { return (*Lh)[static_cast<std::size_t>(m_starth + k)]; };
    const auto vLine = [&](int k) { return (*Lv)[static_cast<std::size_t>(m_startv + k)]; };

    float best = -1.0f;
    int si = 0, sj = 0, ei = 0, ej = 0;
    // A negative best means that nothing was offered yet. The comparison is strict and in single
    // precision, so among equal gaps the first one offered stays.
    const auto offer = [&](double distance, int i1, int j1, int i2, int j2) {
        const float d = static_cast<float>(distance);
        if (best < 0.0f || d < best) {
            best = d;
            si = i1, sj = j1, ei = i2, ej = j2;
        }
    };
    for (int i = 0; i < H; ++i) {
        int k = 0;
        while (k < V && at(i, k) != 2)
            ++k;
        if (k == V)
            continue;
        int m = k - 1;
        while (m >= 0 && at(i, m) != 1)
            --m;
        if (m >= 0)
            offer(vLine(k) - vLine(m), i, m, i, k);
    }
    // The same from the high end. The row above gives k = 4, m = 6 and a gap of 2, which replaces
    // the 3.
    for (int i = 0; i < H; ++i) {
        int k = V - 1;
        while (k >= 0 && at(i, k) != 2)
            --k;
        if (k < 0)
            continue;
        int m = k + 1;
        while (m < V && at(i, m) != 1)
            ++m;
        if (m < V)
            offer(vLine(m) - vLine(k), i, m, i, k);
    }
    // The last two passes repeat the search down the columns, first from the low and then from the
    // high end of h.
    for (int j = 0; j < V; ++j) {
        int l = 0;
        while (l < H && at(l, j) != 2)
            ++l;
        if (l == H)
            continue;
        int m = l - 1;
        while (m >= 0 && at(m, j) != 1)
            --m;
        if (m >= 0)
            offer(hLine(l) - hLine(m), m, j, l, j);
    }
    for (int j = 0; j < V; ++j) {
        int l = H - 1;
        while (l >= 0 && at(l, j) != 2)
            --l;
        if (l < 0)
            continue;
        int m = l + 1;
        while (m < H && at(m, j) != 1)
            ++m;
        if (m < H)
            offer(hLine(m) - hLine(l), m, j, l, j);
    }
    if (best < 0.0f)
        return;
    const std::array<int32_t, 3> s = triple(m_direction, si, sj), e = triple(m_direction, ei, ej);
    sx = s[0], sy = s[1], sz = s[2];
    ex = e[0], ey = e[1], ez = e[2];
}

// Flood-fills cells holding 0 with 1, starting at (r0, c0). Cells with any other value stop the
// fill, both the conductor's and those already filled. A grid whose size does not match rows *
// cols is left as it is.
void CFDTDPort::fillOutside(std::vector<int32_t>& grid, int rows, int cols, int r0, int c0)
{
    if (rows <= 0 || cols <= 0 || grid.size() != static_cast<std::size_t>(rows) * cols)
        return;
    std::vector<std::pair<int, int>> stack{{r0, c0}};
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        stack.pop_back();
        // Bounds are tested when a cell is popped, so even a start outside the grid does no harm.
        if (r < 0 || c < 0 || r >= rows || c >= cols)
            continue;
        int32_t& cell = grid[static_cast<std::size_t>(r) * cols + c];
        if (cell != 0)
            continue;
        cell = 1;
        if (r > 1)
            stack.emplace_back(r - 1, c);
        if (r < rows - 1)
            stack.emplace_back(r + 1, c);
        if (c > 1)
            stack.emplace_back(r, c - 1);
        if (c < cols - 1)
            stack.emplace_back(r, c + 1);
    }
}

// Counts how many of the eight neighbours of (p, q) lie outside the conductor. Inside the grid
// that means a value of 0. With all cells non-zero, a grid corner scores 3 (two straight and one
// diagonal), a point on a side 1 and an inner point 0.
int CFDTDPort::outsideNeighbourCount(const std::vector<int32_t>& B, int rows, int cols, int p, int q)
{
    const auto inside = [&](int r, int c) { return r >= 0 && c >= 0 && r < rows && c < cols; };
    const auto value = [&](int r, int c) { return B[static_cast<std::size_t>(r) * cols + c]; };
    int count = 0;
    static const int straight[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const auto& d : straight) {
        const int r = p + d[0], c = q + d[1];
        if (!inside(r, c) || value(r, c) == 0)
            ++count;
    }
    static const int diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& d : diagonal) {
        const int r = p + d[0], c = q + d[1];
        if (inside(r, c)) {
            if (value(r, c) == 0)
                ++count;
            continue;
        }
        // Outside the grid a diagonal counts only at the grid's corners,
        // pointing away from the grid.
        const bool corner = (p == 0 || p == rows - 1) && (q == 0 || q == cols - 1);
        const bool away = (p == 0 ? d[0] < 0 : d[0] > 0) && (q == 0 ? d[1] < 0 : d[1] > 0);
        if (corner && away)
            ++count;
    }
    return count;
}

// Gives the loop around conductor 2 as an ordered list of cell corners, without repeating the
// first at the end. For a lone node (2, 3) away from the border it is (2, 3), (3, 3), (3, 4), (2,
// 4). The list is empty when there is no conductor 2.
void CFDTDPort::vcPathCells(std::vector<std::array<int32_t, 3>>& cells) const
{
    cells.clear();
    const int H = m_tableRows, V = m_tableCols;
    if (m_direction < 0 || m_direction > 2 || H <= 0 || V <= 0)
        return;
    std::vector<int32_t> A(static_cast<std::size_t>(H) * V, 0);
    for (std::size_t k = 0; k < A.size(); ++k)
        A[k] = m_conductorLabels[k] == 2 ? 2 : 0;
    if (A[0] == 0) {
        A[0] = 1;
        if (H > 1)
            fillOutside(A, H, V, 1, 0);
        if (V > 1)
            fillOutside(A, H, V, 0, 1);
    }
    // What the fill from outside did not reach becomes part of the conductor, so a hollow inner
    // conductor is treated as solid and the loop does not run into its holes.
    for (int32_t& a : A)
        a = a == 1 ? 0 : 2;

    // A node is treated as a cell with four corners, which makes the corner grid one larger in
    // both directions. Node (2, 3) covers the corners (2, 3), (2, 4), (3, 3) and (3, 4).
    const int P = H + 1, Q = V + 1;
    std::vector<int32_t> B(static_cast<std::size_t>(P) * Q, 0);
    const auto b = [&](int p, int q) -> int32_t& { return B[static_cast<std::size_t>(p) * Q + q]; };
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < V; ++j)
            if (A[static_cast<std::size_t>(i) * V + j] == 2)
                b(i, j) = b(i, j + 1) = b(i + 1, j) = b(i + 1, j + 1) = 2;

    int p = -1, q = -1;
    for (int r = 0; r < P && p < 0; ++r)
        for (int c = 0; c < Q; ++c)
            if (b(r, c) == 2) {
                p = r, q = c;
                break;
            }
    if (p < 0)
        return;
    std::vector<std::pair<int, int>> loop;
    for (;;) {
        loop.emplace_back(p, q);
        // 1 means visited: the corner cannot be chosen again, but being non-zero it still counts
        // as conductor when its neighbours are scored.
        b(p, q) = 1;
        int bestScore = -1, np = -1, nq = -1;
        const auto consider = [&](int r, int c) {
            if (b(r, c) != 2)
                return;
            // The neighbour with the most outside around it is taken, which keeps the walk on the
            // rim. Equal scores go to the one tried first, in the order +h, +v, -h, -v.
            const int score = outsideNeighbourCount(B, P, Q, r, c);
            if (score > bestScore) {
                bestScore = score;
                np = r, nq = c;
            }
        };
        if (p < H)
            consider(p + 1, q);
        if (q < V)
            consider(p, q + 1);
        if (p > 0)
            consider(p - 1, q);
        if (q > 0)
            consider(p, q - 1);
        // Stops when no unvisited neighbour is left (-1) or when those left lie wholly inside the
        // conductor (0).
        if (bestScore <= 0)
            break;
        p = np, q = nq;
    }
    if (loop.size() < 2)
        return;
    const auto [p0, q0] = loop[0];
    const auto [p1, q1] = loop[1];
    // (rp, rq) is a conductor corner beside the loop's first step. Seen from it, the step shows
    // which way round the loop runs.
    int rp = 0, rq = 0;
    if (p0 == p1) {
        rq = q0;
        if (p0 - 1 >= 0 && b(p0 - 1, q0) > 0)
            rp = p0 - 1;
        if (p0 + 1 <= H && b(p0 + 1, q0) > 0)
            rp = p0 + 1;
    } else {
        rp = p0;
        if (q0 - 1 >= 0 && b(p0, q0 - 1) > 0)
            rq = q0 - 1;
        if (q0 + 1 <= V && b(p0, q0 + 1) > 0)
            rq = q0 + 1;
    }
    const int ap = p0 - rp, aq = q0 - rq, bp = p1 - rp, bq = q1 - rq;
    // A negative cross product means the loop runs clockwise in the h-v plane, so it is reversed
    // to turn positively about the normal. For the lone node (2, 3) the reference is (2, 4) and
    // the product 0 * -1 - (-1) * 1 = 1, so the order stays.
    if (ap * bq - aq * bp < 0)
        std::reverse(loop.begin(), loop.end());
    // These are corner numbers, not node numbers, so they can reach H and V, one past the last
    // node.
    cells.reserve(loop.size());
    for (const auto& [i, j] : loop)
        cells.push_back(triple(m_direction, i, j));
}
