// The report's warning for conductors without thickness that lie one cell
// apart where the solver's node rule makes the edge between them metal.
//
// Each conductor of no thickness (a wire, a sheet) marks the grid nodes
// where the grid lines cross it, as the case writer's line records give
// them: the sections by the z and x planes, the lines of each plane, the
// crossing moved to the nearer node.  The solver gives an edge between two
// marked nodes the perfect conductor unless the node rule finds that it
// only bridges the free cell between a sheet across it and another
// conductor; the same rule decides here, over the marks of all such
// conductors.  Inside a fine-mesh region the sub-grid closes every edge
// between two marked nodes of its own lines.
//
// The bodies judged are those the writer cuts: each body and each copy on
// its own (a copy one cell from its original is a pair), wires with their
// vertices put on the lines as the writer puts them.  Two parts that touch
// are one conductor, and so is one part with itself: an edge between two
// of their marked nodes is theirs unless the edge's own line crosses them
// at both nodes and runs through free space between those crossings (a
// slot or notch one cell wide, two legs one cell apart that meet
// elsewhere).

#include "CFDTDValidationReport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "CFDTDModelList.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "Designer_Constants.h"
#include "mesh/CFDTDMeshAccessory.h"
#include "mesh/CFDTDPreCalThread.h"
#include "ports/CFDTDPort.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/outputs/CFDTDOutput.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "format/Material_PECOrigin.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Section.h"
#include "Modeller_Threads.h"
#include "Modeller_Tolerance.h"

namespace {

int64_t keyOf(int i, int j, int k) { return (int64_t(i) << 42) | (int64_t(j) << 21) | int64_t(k); }

// The box a few lines beyond the body's on every side; empty without one.
Modeller::Box3 boxAround(const Modeller::Body& body, const std::vector<double>* const* lines, int count)
{
    Modeller::Box3 box;
    if (!Modeller::tightBox(body, box).ok() || box.empty)
        return Modeller::Box3();
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>& L = *lines[a];
        const std::ptrdiff_t last = std::ptrdiff_t(L.size()) - 1;
        const std::ptrdiff_t lo = std::lower_bound(L.begin(), L.end(), box.low[a]) - L.begin() - count;
        const std::ptrdiff_t hi = std::upper_bound(L.begin(), L.end(), box.high[a]) - L.begin() + count - 1;
        // A body beyond the last line (or before the first) keeps its own
        // side there.
        box.low[a] = std::min(box.low[a], L[std::size_t(std::clamp<std::ptrdiff_t>(lo, 0, last))]);
        box.high[a] = std::max(box.high[a], L[std::size_t(std::clamp<std::ptrdiff_t>(hi, 0, last))]);
    }
    return box;
}

// A body with its box and its sections by the planes of one set of lines,
// each made once, when first asked for.
class BodySections {
public:
    BodySections(const Modeller::Body& body, const std::vector<double>* const* lines)
        : m_body(body), m_lines(lines)
    {
        m_boxed = Modeller::tightBox(body, m_box).ok() && !m_box.empty;
    }

    // False for a body without a box.
    bool box(Modeller::Box3& box) const
    {
        box = m_box;
        return m_boxed;
    }

    // The section by the plane of line 'index' across 'axis'; null when it
    // fails.
    const std::vector<Modeller::SectionPiece>* section(int axis, int index)
    {
        auto [it, made] = m_sections.try_emplace({axis, index});
        if (made) {
            const Modeller::SectionOptions options;
            it->second.ok = Modeller::sectionByPlane(m_body, axis, (*m_lines[axis])[std::size_t(index)], options,
                                                     it->second.pieces)
                                .ok();
        }
        return it->second.ok ? &it->second.pieces : nullptr;
    }

    // Makes the sections by the planes (axis, index) not made yet; many
    // at once on several threads, each cutting a copy of the body of its
    // own (a section depends only on the body and the plane).
    void prepare(const std::vector<std::pair<int, int>>& planes)
    {
        std::vector<std::pair<std::pair<int, int>, Section*>> todo;
        for (const std::pair<int, int>& plane : planes) {
            auto [it, made] = m_sections.try_emplace(plane);
            if (made)
                todo.emplace_back(plane, &it->second);
        }
        const std::size_t threads = std::min<std::size_t>(
            std::max(1u, std::thread::hardware_concurrency()), todo.size() / kPlanesPerThread);
        std::atomic<std::size_t> next{0};
        auto work = [&](const Modeller::Body& body) {
            const Modeller::SectionOptions options;
            for (std::size_t i = next.fetch_add(1); i < todo.size(); i = next.fetch_add(1)) {
                const auto& [plane, section] = todo[i];
                section->ok = Modeller::sectionByPlane(body, plane.first,
                                                       (*m_lines[plane.first])[std::size_t(plane.second)], options,
                                                       section->pieces)
                                  .ok();
            }
        };
        if (threads < 2) {
            work(m_body);
            return;
        }
        // The pieces refer to the copies' geometry: the copies stay.
        std::size_t first = m_copies.size();
        m_copies.resize(first + threads);
        std::vector<std::thread> team;
        for (std::size_t t = 0; t < threads; ++t)
            team.emplace_back([&, t] {
                const Modeller::KernelThreadScope scope;
                Modeller::Body& own = m_copies[first + t];
                if (!Modeller::copyBody(m_body, own).ok())
                    own = m_body;
                work(own);
            });
        for (std::thread& t : team)
            t.join();
    }

private:
    // Below this many planes a thread each, the sections are cut here.
    static constexpr std::size_t kPlanesPerThread = 16;
    struct Section {
        bool ok = false;
        std::vector<Modeller::SectionPiece> pieces;
    };
    const Modeller::Body& m_body;
    const std::vector<double>* const* m_lines;
    Modeller::Box3 m_box;
    bool m_boxed = false;
    std::map<std::pair<int, int>, Section> m_sections;
    std::vector<Modeller::Body> m_copies;
};

// A marked node: the crossings' origin bits, and per axis the lowest and
// the highest crossing along that axis's line that marked it.
struct Mark {
    unsigned char bits = 0;
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void add(const Mark& m)
    {
        bits |= m.bits;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], m.low[a]);
            high[a] = std::max(high[a], m.high[a]);
        }
    }
};
using Marks = std::unordered_map<int64_t, Mark>;

// The grid nodes a body's crossings mark on its lines within the box
// 'near', with the crossings' origin bits and places, added to 'marks'.
void markCrossings(BodySections& body, const std::vector<double>* const* lines, const Modeller::Box3& near,
                   Marks& marks)
{
    Modeller::Box3 box;
    if (!body.box(box) || near.empty)
        return;
    for (int a = 0; a < 3; ++a) {
        box.low[a] = std::max(box.low[a], near.low[a]);
        box.high[a] = std::min(box.high[a], near.high[a]);
        if (box.low[a] > box.high[a] + Modeller::kResolution)
            return;
    }
    const double tolerance = 2.0 * Modeller::kResolution;
    // The indices of the lines of an axis within the box.
    auto range = [&](int axis, int& first, int& last) {
        const std::vector<double>& L = *lines[axis];
        first = static_cast<int>(std::lower_bound(L.begin(), L.end(), box.low[axis] - tolerance) - L.begin());
        last = static_cast<int>(std::upper_bound(L.begin(), L.end(), box.high[axis] + tolerance) - L.begin())
            - 1;
    };
    // A crossing at c of the line along 'axis' through the other indices
    // of node: the nearer node of the edge that holds it.
    auto mark = [&](int axis, double c, int node[3]) {
        const std::vector<double>& L = *lines[axis];
        if (c < L.front() - tolerance || c > L.back() + tolerance)
            return;
        int e = static_cast<int>(std::upper_bound(L.begin(), L.end(), c) - L.begin()) - 1;
        e = std::clamp(e, 0, static_cast<int>(L.size()) - 2);
        const double l = L[std::size_t(e) + 1] - L[std::size_t(e)];
        const double P = std::clamp(c - L[std::size_t(e)], 0.0, l);
        const int n = (l - P < P) ? 1 : 0;
        node[axis] = e + n;
        Mark& m = marks[keyOf(node[0], node[1], node[2])];
        m.bits |= PEC_CrossingOrigin(axis, n == 0, n == 0 ? P : l - P, l / 40.0);
        m.low[axis] = std::min(m.low[axis], c);
        m.high[axis] = std::max(m.high[axis], c);
    };
    std::vector<double> found;
    int r[3][2];
    for (int a = 0; a < 3; ++a)
        range(a, r[a][0], r[a][1]);
    std::vector<std::pair<int, int>> planes;
    for (int k = r[2][0]; k <= r[2][1]; ++k)
        planes.emplace_back(2, k);
    for (int i = r[0][0]; i <= r[0][1]; ++i)
        planes.emplace_back(0, i);
    body.prepare(planes);
    // The planes of constant z: the lines along x and along y.
    for (int k = r[2][0]; k <= r[2][1]; ++k) {
        const std::vector<Modeller::SectionPiece>* pieces = body.section(2, k);
        if (!pieces)
            continue;
        for (const Modeller::SectionPiece& piece : *pieces) {
            for (int j = r[1][0]; j <= r[1][1]; ++j) {
                found.clear();
                Modeller::lineCrossings(piece, 0, 1, (*lines[1])[std::size_t(j)], lines[0]->front(),
                                        lines[0]->back(), found);
                for (double c : found) {
                    int node[3] = {0, j, k};
                    mark(0, c, node);
                }
            }
            for (int i = r[0][0]; i <= r[0][1]; ++i) {
                found.clear();
                Modeller::lineCrossings(piece, 1, 0, (*lines[0])[std::size_t(i)], lines[1]->front(),
                                        lines[1]->back(), found);
                for (double c : found) {
                    int node[3] = {i, 0, k};
                    mark(1, c, node);
                }
            }
        }
    }
    // The planes of constant x: the lines along z.
    for (int i = r[0][0]; i <= r[0][1]; ++i) {
        const std::vector<Modeller::SectionPiece>* pieces = body.section(0, i);
        if (!pieces)
            continue;
        for (const Modeller::SectionPiece& piece : *pieces)
            for (int j = r[1][0]; j <= r[1][1]; ++j) {
                found.clear();
                Modeller::lineCrossings(piece, 2, 1, (*lines[1])[std::size_t(j)], lines[2]->front(),
                                        lines[2]->back(), found);
                for (double c : found) {
                    int node[3] = {i, j, 0};
                    mark(2, c, node);
                }
            }
    }
}

// A conductor of no thickness: the model, its bodies as drawn (with the
// copies the writer takes) and whether it is a wire (no faces).
struct Thin {
    CFDTDSingle* model = nullptr;
    std::vector<Modeller::Body> bodies;
    bool wire = false;
};

// One body of a conductor as the writer cuts it on one set of lines: the
// conductor, the body, whether it is a wire, its straight runs and its
// marks.
struct Part {
    std::size_t thin = 0;
    Modeller::Body body;
    bool wire = false;
    // A wire's straight runs along an axis: the axis and the two ends.
    struct Run {
        int axis;
        Modeller::Vec3 a, b;
    };
    std::vector<Run> runs;
    Marks marks;

    // Whether the point lies on the body (within the resolution); the
    // kernel's search structures are made once, when first asked.
    bool touches(const Modeller::Vec3& p) const
    {
        if (!classifier)
            classifier = std::make_unique<Modeller::PointClassifier>(body);
        return classifier->contains(p);
    }
    mutable std::unique_ptr<Modeller::PointClassifier> classifier;

    // Whether the point lies on a straight run along the axis, within the
    // tolerance.
    bool onRun(const Modeller::Vec3& p, int axis, double tolerance) const
    {
        for (const Run& q : runs) {
            if (q.axis != axis)
                continue;
            bool on = p[axis] >= std::min(q.a[axis], q.b[axis]) - tolerance
                && p[axis] <= std::max(q.a[axis], q.b[axis]) + tolerance;
            for (int k = 0; k < 3 && on; ++k)
                on = k == axis || std::fabs(p[k] - q.a[k]) <= tolerance;
            if (on)
                return true;
        }
        return false;
    }
};

// One joined pair: the first edge found (its two nodes), its edges (a node
// key and the axis), the scan that found it and the fine-mesh region it
// lies in.
struct Join {
    Modeller::Vec3 from, to;
    std::set<std::pair<int64_t, int>> edges;
    int scan = 0;
    QString region;
};

// One pair closed at nodes: a gap narrower than a cell whose two sides
// mark the same node.  The first such node (the lowest), the gap's two
// sides on its line, every node closed, the scan and the region.
struct Closure {
    Modeller::Vec3 node, from, to;
    std::set<int64_t> nodes;
    int scan = 0;
    QString region;
};

// The record of the pair of conductors x and y that this scan keeps: a new
// one for a new pair, its place set by 'place' (the scan and region too);
// none when an earlier scan found the pair.  The place named is the
// lowest (x, then y, then z), whatever the walk's order: 'at' replaces
// the record's 'lowest' point when it lies lower.
template <class Record, class Place>
Record* scanRecord(std::map<std::pair<std::size_t, std::size_t>, Record>& records, std::size_t x,
                   std::size_t y, int scan, const QString& region, const Modeller::Vec3& at,
                   Modeller::Vec3 Record::*lowest, Place place)
{
    const auto pair = std::make_pair(std::min(x, y), std::max(x, y));
    auto found = records.find(pair);
    if (found == records.end()) {
        Record r;
        place(r);
        r.scan = scan;
        r.region = region;
        return &records.emplace(pair, r).first->second;
    }
    Record& r = found->second;
    if (r.scan != scan)
        return nullptr;
    const Modeller::Vec3& f = r.*lowest;
    if (std::make_tuple(at[0], at[1], at[2]) < std::make_tuple(f[0], f[1], f[2]))
        place(r);
    return &r;
}

} // namespace

void CFDTDValidationReport::noteJoinedConductors()
{
    if (!m_modelList || !m_domain)
        return;
    const std::vector<double>* coarse[3] = {&lines(0), &lines(1), &lines(2)};
    for (const std::vector<double>* L : coarse)
        if (L->size() < 2)
            return;

    std::vector<Thin> thins;
    std::vector<CFDTDSingle*> terminals; // sources and ports: their edges are theirs
    std::vector<std::pair<CFDTDSingle*, const CFDTDFineMesh*>> regions;
    for (int i = 0; i < m_modelList->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i));
        if (!single || !single->hasBody())
            continue;
        if (const auto* fine = dynamic_cast<const CFDTDFineMesh*>(single->meshAccessory())) {
            if (fine->isEnabled() && m_pcfSetting && m_pcfSetting->isFineMesh())
                regions.emplace_back(single, fine);
            continue;
        }
        if (single->accessory() || single->lumpedElement()) {
            // A source, port or lumped element holds its own edge; an
            // output only looks at the fields.
            const CFDTDObject* accessory = single->accessory();
            if (single->lumpedElement() || !dynamic_cast<const CFDTDOutput*>(accessory)
                || dynamic_cast<const CFDTDPort*>(accessory))
                terminals.push_back(single);
            continue;
        }
        // The models the writer's conformal pass cuts (a sheet that
        // carries a mesh key point is none).
        if (!single->isPec() || !CFDTDPreCalThread::takesPart(single, false))
            continue;
        int solids = 0;
        if (!Modeller::countSolids(single->body(), solids).ok() || solids > 0)
            continue;
        Thin thin;
        thin.model = single;
        std::vector<Modeller::Face> faces;
        thin.wire = Modeller::getFaces(single->body(), faces).ok() && faces.empty();
        visitBodies(single, [&](const Modeller::Body& body) { thin.bodies.push_back(body); });
        thins.push_back(std::move(thin));
    }
    if (thins.empty())
        return;

    // Whether a source or port lies on the edge (its own edge).
    auto terminalOn = [&](const Modeller::Vec3& p) {
        for (CFDTDSingle* t : terminals) {
            Modeller::Containment where = Modeller::Containment::Outside;
            if (Modeller::pointInBody(t->body(), p, where).ok() && where != Modeller::Containment::Outside)
                return true;
        }
        return false;
    };
    auto point = [](const std::vector<double>* const* L, const int n[3]) {
        Modeller::Vec3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = (*L[a])[std::size_t(n[a])];
        return p;
    };

    std::map<std::pair<std::size_t, std::size_t>, Join> joins;
    std::map<std::pair<std::size_t, std::size_t>, Closure> closures;
    // The pairs on one set of lines: 'plain' closes every edge between two
    // marked nodes (the sub-grid), else the node rule decides.  Edges with
    // both nodes in one of the index boxes 'skip' are left out (a fine-mesh
    // region decides there).
    int scanNumber = 0;
    auto scan = [&](const std::vector<double>* const* L, bool plain,
                    const std::vector<std::array<int, 6>>& skip, const QString& region) {
        ++scanNumber;
        // The bodies the writer cuts on these lines, each on its own.
        std::vector<Part> parts;
        for (std::size_t m = 0; m < thins.size(); ++m) {
            std::vector<Modeller::Body> bodies = thins[m].bodies;
            CFDTDPreCalThread::placeOnLines(bodies, L);
            for (const Modeller::Body& body : bodies) {
                Part part;
                part.thin = m;
                part.body = body;
                part.wire = thins[m].wire;
                if (part.wire) {
                    std::vector<Modeller::Edge> edges;
                    if (Modeller::getEdges(body, edges).ok())
                        for (const Modeller::Edge& edge : edges) {
                            double length = 0.0;
                            Part::Run run{-1, {}, {}};
                            if (measureEdge(edge, 10.0 * Modeller::kResolution, run.a, run.b, length, run.axis)
                                && run.axis >= 0)
                                part.runs.push_back(run);
                        }
                }
                parts.push_back(std::move(part));
            }
        }
        // Whether two parts touch (then they are one); asked once a pair.
        std::map<std::pair<int, int>, bool> touching;
        auto touch = [&](int a, int b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = touching.find(key);
            if (it != touching.end())
                return it->second;
            bool t = false;
            return touching[key] = Modeller::entitiesTouch(parts[std::size_t(a)].body, parts[std::size_t(b)].body, t)
                                       .ok()
                && t;
        };
        auto distanceTo = [](const Part& t, const Modeller::Vec3& p) {
            double d = HUGE_VAL;
            if (!Modeller::entityPointDistance(t.body, p, d).ok())
                return HUGE_VAL;
            return d;
        };
        auto parallelLegs = [&](const Part& t, const Modeller::Vec3& p, const Modeller::Vec3& q, int axis) {
            const double tolerance = std::fabs(q[axis] - p[axis]) / 40.0;
            for (int w = 0; w < 3; ++w)
                if (w != axis && t.onRun(p, w, tolerance) && t.onRun(q, w, tolerance))
                    return !(distanceTo(t, (p + q) * 0.5) <= tolerance);
            return false;
        };
        // Whether the node of a wire lies on one of its straight pieces
        // across the axis, within the tolerance; a sheet's node does.
        auto onStraight = [](const Part& t, const Modeller::Vec3& p, int axis, double tolerance) {
            if (!t.wire)
                return true;
            for (int w = 0; w < 3; ++w)
                if (w != axis && t.onRun(p, w, tolerance))
                    return true;
            return false;
        };
        // Whether the point lies on a third part that touches both.
        auto heldBetween = [&](int a, int b, const Modeller::Vec3& p) {
            for (std::size_t c = 0; c < parts.size(); ++c) {
                const int k = static_cast<int>(c);
                if (k != a && k != b && distanceTo(parts[c], p) <= 2.0 * Modeller::kResolution && touch(k, a)
                    && touch(k, b))
                    return true;
            }
            return false;
        };

        // Every part's marks over its whole box.
        for (Part& t : parts) {
            BodySections sections(t.body, L);
            markCrossings(sections, L, boxAround(t.body, L, 0), t.marks);
        }
        Marks all;
        std::unordered_map<int64_t, std::vector<int>> owners;
        for (std::size_t m = 0; m < parts.size(); ++m)
            for (const auto& [key, mark] : parts[m].marks) {
                all[key].add(mark);
                owners[key].push_back(static_cast<int>(m));
            }
        const auto origin = [&](int a, int b, int c) -> unsigned char {
            if (a < 0 || b < 0 || c < 0)
                return 0;
            auto it = all.find(keyOf(a, b, c));
            return it == all.end() ? 0 : it->second.bits;
        };
        auto skipped = [&](const int n[3], const int u[3]) {
            for (const std::array<int, 6>& box : skip) {
                bool in = true;
                for (int a = 0; a < 3; ++a)
                    in = in && n[a] >= box[std::size_t(a)] && u[a] <= box[std::size_t(a) + 3];
                if (in)
                    return true;
            }
            return false;
        };
        // Whether the edge's own line crosses conductors at both its nodes
        // and runs through free space between the two crossings nearest to
        // each other: its middle a quarter of the edge or more from every
        // part.
        const auto crossedAtBoth = [&](int64_t n, int64_t u, int axis) {
            const unsigned line = 3u << (2 * axis);
            return (all[n].bits & line) && (all[u].bits & line);
        };
        auto freeBetween = [&](const int n[3], const int u[3], int axis) {
            const Mark& lower = all[keyOf(n[0], n[1], n[2])];
            const Mark& upper = all[keyOf(u[0], u[1], u[2])];
            const unsigned line = 3u << (2 * axis);
            if (!(lower.bits & line) || !(upper.bits & line) || !(lower.high[axis] < upper.low[axis]))
                return false;
            Modeller::Vec3 q = point(L, n);
            q[axis] = 0.5 * (lower.high[axis] + upper.low[axis]);
            const double clear = 0.25 * ((*L[axis])[std::size_t(u[axis])] - (*L[axis])[std::size_t(n[axis])]);
            for (const Part& t : parts)
                if (distanceTo(t, q) < clear)
                    return false;
            return true;
        };
        // Whether a part lies within 'clear' of the point.
        auto nearAny = [&](const Modeller::Vec3& q, double clear) {
            for (const Part& t : parts)
                if (distanceTo(t, q) < clear)
                    return true;
            return false;
        };
        // For sheets that mark the two nodes of an edge by crossings of the
        // lines across it (a sheet between two mesh planes, whose own plane
        // holds no line): whether the edge, carried to the crossings that
        // marked its nodes, runs through free space there, its middle a
        // quarter of the edge or more from every part, however the
        // crossings pair, while the edge itself meets no part.
        auto liftedFree = [&](const Part& p, const Part& q, int64_t n, int64_t u, const Modeller::Vec3& lo,
                              const Modeller::Vec3& hi, int axis) {
            if (p.wire || q.wire)
                return false;
            const Mark& A = p.marks.at(n);
            const Mark& B = q.marks.at(u);
            // The middles of the edge carried to the crossings; one on
            // either sheet (the inside of a flat sheet) settles it at once.
            std::vector<Modeller::Vec3> middles;
            for (int w = 0; w < 3; ++w) {
                const unsigned line = 3u << (2 * w);
                if (w == axis || !(A.bits & line) || !(B.bits & line))
                    continue;
                for (double ca : {A.low[w], A.high[w]})
                    for (double cb : {B.low[w], B.high[w]}) {
                        Modeller::Vec3 x = lo, y = hi;
                        x[w] = ca;
                        y[w] = cb;
                        const Modeller::Vec3 middle = (x + y) * 0.5;
                        if (p.touches(middle) || q.touches(middle))
                            return false;
                        middles.push_back(middle);
                    }
            }
            if (middles.empty())
                return false;
            const double clear = 0.25 * std::fabs(hi[axis] - lo[axis]);
            if (nearAny((lo + hi) * 0.5, clear))
                return false;
            for (const Modeller::Vec3& middle : middles)
                if (nearAny(middle, clear))
                    return false;
            return true;
        };
        for (std::size_t m = 0; m < parts.size(); ++m) {
            const int a = static_cast<int>(m);
            for (const auto& entry : parts[m].marks) {
                const int64_t key = entry.first;
                const int n[3] = {int(key >> 42), int((key >> 21) & 0x1FFFFF), int(key & 0x1FFFFF)};
                const std::vector<int>& here = owners[key];
                for (int axis = 0; axis < 3; ++axis) {
                    int u[3] = {n[0], n[1], n[2]};
                    ++u[axis];
                    if (u[axis] >= static_cast<int>(L[axis]->size()))
                        continue;
                    auto next = owners.find(keyOf(u[0], u[1], u[2]));
                    if (next == owners.end())
                        continue;
                    for (int b : next->second) {
                        // Two parts that share a node are one there; an
                        // edge one of them holds at both nodes is its own.
                        if (b != a
                            && (std::find(here.begin(), here.end(), b) != here.end()
                                || std::find(next->second.begin(), next->second.end(), a) != next->second.end()))
                            continue;
                        if (skipped(n, u))
                            continue;
                        // Within one conductor only an edge whose own line
                        // crosses it at both nodes (or a wire's) may join.
                        const bool one = b == a || touch(a, b);
                        const Modeller::Vec3 lo = point(L, n), hi = point(L, u);
                        // A sheet between mesh planes: its slot is seen by
                        // the lines across it only.
                        const bool own = crossedAtBoth(key, next->first, axis);
                        const bool lifted = one && !own
                            && liftedFree(parts[m], parts[std::size_t(b)], key, next->first, lo, hi, axis);
                        if (one && !(b == a && parts[m].wire) && !own && !lifted)
                            continue;
                        if (!plain && PEC_JoinsSeparateConductors(origin, n[0], n[1], n[2], axis))
                            continue;
                        if (lifted) {
                            // Free space between the crossings: a slot.
                        } else if (one) {
                            // One conductor: the edge is its own unless
                            // its line runs through free space between
                            // two of its crossings, or it joins two legs
                            // of a folded wire (both nodes on straight
                            // pieces along one axis across the edge, the
                            // edge's middle off the wire).  A slanted
                            // piece's steps are its own: a wire's node
                            // counts only on a straight piece across the
                            // edge, within half the edge.
                            const double half = 0.5 * std::fabs(hi[axis] - lo[axis]);
                            if (!(freeBetween(n, u, axis) && onStraight(parts[m], lo, axis, half)
                                  && onStraight(parts[std::size_t(b)], hi, axis, half))
                                && !(b == a && parts[m].wire && parallelLegs(parts[m], lo, hi, axis)))
                                continue;
                        } else if (heldBetween(a, b, (lo + hi) * 0.5)) {
                            // An edge in a third conductor that touches
                            // both is where they meet (the walls of a box).
                            continue;
                        }
                        if (terminalOn((lo + hi) * 0.5))
                            continue;
                        Join* join = scanRecord(joins, parts[m].thin, parts[std::size_t(b)].thin, scanNumber,
                                                region, lo, &Join::from, [&](Join& j) {
                                                    j.from = lo;
                                                    j.to = hi;
                                                });
                        if (!join)
                            continue;
                        join->edges.emplace(key, axis);
                    }
                }
            }
        }

        // Gaps narrower than a cell that close at one node: along the
        // node's own line a crossing of one part below and one of a part
        // (the same or another) above, both moved to the node, with free
        // space between them (a quarter of the gap or more from every
        // part at its middle).  A gap below a thousandth of the cell is a
        // join as drawn.
        for (std::size_t m = 0; m < parts.size(); ++m) {
            for (const auto& [key, mark] : parts[m].marks) {
                const int n[3] = {int(key >> 42), int((key >> 21) & 0x1FFFFF), int(key & 0x1FFFFF)};
                if (skipped(n, n))
                    continue;
                for (int axis = 0; axis < 3; ++axis) {
                    const unsigned line = 3u << (2 * axis);
                    if (!(mark.bits & line))
                        continue;
                    const std::vector<double>& La = *L[axis];
                    const std::size_t at = std::size_t(n[axis]);
                    const double cell = std::min(at > 0 ? La[at] - La[at - 1] : HUGE_VAL,
                                                 at + 1 < La.size() ? La[at + 1] - La[at] : HUGE_VAL);
                    for (int b : owners[key]) {
                        const Mark& other = parts[std::size_t(b)].marks.at(key);
                        if (!(other.bits & line))
                            continue;
                        // The part's own two sides, or its highest crossing
                        // and the other's lowest above it.
                        const bool self = b == static_cast<int>(m);
                        const double from = self ? mark.low[axis] : mark.high[axis];
                        const double to = self ? mark.high[axis] : other.low[axis];
                        const double gap = to - from;
                        if (!(gap > 1e-3 * cell))
                            continue;
                        Modeller::Vec3 p = point(L, n), q = p, middle = p;
                        p[axis] = from;
                        q[axis] = to;
                        middle[axis] = 0.5 * (from + to);
                        if (nearAny(middle, 0.25 * gap) || terminalOn(middle))
                            continue;
                        const Modeller::Vec3 node = point(L, n);
                        Closure* closure
                            = scanRecord(closures, parts[m].thin, parts[std::size_t(b)].thin, scanNumber,
                                         region, node, &Closure::node, [&](Closure& c) {
                                             c.node = node;
                                             c.from = p;
                                             c.to = q;
                                         });
                        if (!closure)
                            continue;
                        closure->nodes.insert(key);
                    }
                }
            }
        }
    };

    // The fine-mesh regions first, on the lines the writer gives them
    // (with one fine step beyond each side that has overlap cells); the
    // main grid's lines outside them.  A region the writer leaves out (its
    // overlap beyond the lines) is none.
    std::vector<std::array<int, 6>> boxes;
    for (const auto& [single, fine] : regions) {
        Modeller::Box3 box;
        if (!Modeller::tightBox(single->body(), box).ok() || box.empty)
            continue;
        std::array<int, 6> index{};
        std::vector<double> R[3];
        const std::array<int32_t, 6>& overlap = fine->overlapLayers();
        bool ok = true;
        for (int axis = 0; axis < 3 && ok; ++axis) {
            const std::size_t lo = std::size_t(axis), hi = std::size_t(axis) + 3;
            index[lo] = nearestMeshLine(axis, box.low[axis]);
            index[hi] = nearestMeshLine(axis, box.high[axis]);
            const int d = fine->division()[lo];
            ok = index[lo] >= 0 && index[hi] > index[lo] && d >= 1 && index[lo] - overlap[lo] >= 0
                && index[hi] + overlap[hi] <= static_cast<int>(coarse[axis]->size()) - 1;
            if (ok)
                R[axis] = CFDTDPreCalThread::refinedLines(*coarse[axis], index[lo], index[hi], d, overlap[lo] > 0,
                                                          overlap[hi] > 0);
        }
        if (!ok)
            continue;
        boxes.push_back(index);
        const std::vector<double>* L[3] = {&R[0], &R[1], &R[2]};
        scan(L, true, {}, single->name());
    }
    scan(coarse, false, boxes, QString());

    const QString unit = CFDTDUtility::isLengthUnit(g_projectLengthUnit)
        ? QLatin1String(g_lengthUnitText[g_projectLengthUnit])
        : QString();
    auto place = [&](const Modeller::Vec3& p) {
        return QStringLiteral("(%1, %2, %3)%4").arg(number(p[0]), number(p[1]), number(p[2]), unit);
    };
    // The pair a warning names (one model's conductor twice, or two
    // models), and the fine-mesh region it lies in.
    auto pairName = [&](const std::pair<std::size_t, std::size_t>& pair) {
        const QString& first = thins[pair.first].model->name();
        return pair.first == pair.second
            ? QStringLiteral("model \"%1\": two parts of the conductor").arg(first)
            : QStringLiteral("models \"%1\" and \"%2\": conductors")
                  .arg(first, thins[pair.second].model->name());
    };
    auto regionText = [](const QString& region) {
        return region.isEmpty() ? QString()
                                : QStringLiteral(" inside the fine-mesh region of model \"%1\"").arg(region);
    };
    for (const auto& [pair, closure] : closures) {
        const QString who = pairName(pair), where = regionText(closure.region);
        const QString more = closure.nodes.size() > 1
            ? QStringLiteral(" (%1 such nodes in all)").arg(closure.nodes.size())
            : QString();
        m_warnings.append(
            QStringLiteral("%1 less than a cell apart%2 that the solver joins: the gap from %3 to %4 closes at "
                           "the grid node %5%6; mesh lines on its two sides and one between keep them apart")
                .arg(who, where, place(closure.from), place(closure.to), place(closure.node), more));
    }
    for (const auto& [pair, join] : joins) {
        const QString who = pairName(pair), where = regionText(join.region);
        const QString more = join.edges.size() > 1
            ? QStringLiteral(" (%1 such edges in all)").arg(join.edges.size())
            : QString();
        m_warnings.append(
            QStringLiteral("%1 one cell apart%2 that the solver joins: the cell edge from %3 to %4%5 "
                           "becomes metal; a mesh line between them keeps them apart")
                .arg(who, where, place(join.from), place(join.to), more));
    }
}
