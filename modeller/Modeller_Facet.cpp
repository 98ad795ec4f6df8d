/*
 * Turns a body into one triangle mesh whose edges keep to a length limit. facetBody has the kernel
 * mesh the body coarsely, then gathers the face triangles, with VertexIndex merging equal
 * positions so that neighbouring faces refer to the same vertices. A list of limits runs parallel
 * to the triangles, and refineOnce is repeated until no edge is over its limit. Merging has to
 * come first, because refinement recognises a common edge by its two vertex numbers. The caller's
 * mesh is replaced only on success.
 */
#include "Modeller_Facet.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Kits.h"
#include "Modeller_Tolerance.h"

#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace Modeller {

namespace {

// Vertex lookup with the resolution as the equality distance: positions are
// bucketed on a grid of the resolution and compared with their neighbours.
class VertexIndex {
public:
    explicit VertexIndex(std::vector<Vec3> &positions) : m_positions(positions) {}

    // Returns the number of a stored position within the resolution of p, or appends p as a new
    // one. The first match found wins, not the nearest, so the result can depend on the order of
    // calls.
    int find(const Vec3 &p)
    {
        const Key key = keyOf(p);
        // Cells are as wide as the resolution, so a match is at most one cell away along each
        // axis. Searching only p's own cell would miss one just across a cell border.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = m_cells.find(Key{std::get<0>(key) + dx, std::get<1>(key) + dy,
                                               std::get<2>(key) + dz});
                    if (it == m_cells.end())
                        continue;
                    for (int index : it->second)
                        if ((m_positions[static_cast<size_t>(index)] - p).length() <= kResolution)
                            return index;
                }
        const int index = static_cast<int>(m_positions.size());
        m_positions.push_back(p);
        m_cells[key].push_back(index);
        return index;
    }

private:
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    static Key keyOf(const Vec3 &p)
    {
        return Key{static_cast<int64_t>(std::floor(p.x / kResolution)),
                   static_cast<int64_t>(std::floor(p.y / kResolution)),
                   static_cast<int64_t>(std::floor(p.z / kResolution))};
    }
    // Held by reference, so the vector must outlive the index; positions appended to it elsewhere
    // are not in m_cells and cannot be found.
    std::vector<Vec3> &m_positions;
    std::map<Key, std::vector<int>> m_cells;
};

using Triangle = std::array<int, 3>;

// One pass of red-green refinement: every edge longer than the limit of a
// triangle that holds it is split at its midpoint (shared by both triangles
// of the edge); a triangle with one split edge becomes two, with two split
// edges three, with three four. The pieces keep their triangle's limit.
// Returns false when no edge was long.
bool refineOnce(std::vector<Vec3> &positions, std::vector<Triangle> &triangles, std::vector<double> &limits)
{
    std::map<std::pair<int, int>, int> midpoints;
    // Neighbouring triangles run through a common edge in opposite directions; sorting the ends
    // makes 7-3 and 3-7 one entry, hence one midpoint.
    auto key = [](int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); };
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle &t = triangles[i];
        for (int e = 0; e < 3; ++e) {
            const int a = t[static_cast<size_t>(e)];
            const int b = t[static_cast<size_t>((e + 1) % 3)];
            if ((positions[static_cast<size_t>(a)] - positions[static_cast<size_t>(b)]).length() > limits[i])
                midpoints.emplace(key(a, b), -1);
        }
    }
    if (midpoints.empty())
        return false;
    for (auto &entry : midpoints) {
        entry.second = static_cast<int>(positions.size());
        positions.push_back((positions[static_cast<size_t>(entry.first.first)] +
                             positions[static_cast<size_t>(entry.first.second)]) *
                            0.5);
    }

    std::vector<Triangle> refined;
    std::vector<double> refinedLimits;
    refined.reserve(triangles.size() * 2);
    // Every triangle is looked at again, because an edge may be split on account of a neighbour's
    // smaller limit. Leaving such a triangle whole would put a vertex in the middle of its edge
    // and break the conforming mesh.
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle &t = triangles[i];
        int mid[3];
        int splits = 0;
        for (int e = 0; e < 3; ++e) {
            auto it = midpoints.find(key(t[static_cast<size_t>(e)], t[static_cast<size_t>((e + 1) % 3)]));
            // mid[e] lies on the edge from corner e to the next one, corner 0 following corner 2.
            mid[e] = it == midpoints.end() ? -1 : it->second;
            splits += mid[e] >= 0 ? 1 : 0;
        }
        if (splits == 0) {
            refined.push_back(t);
        } else if (splits == 3) {
            refined.push_back({t[0], mid[0], mid[2]});
            refined.push_back({mid[0], t[1], mid[1]});
            refined.push_back({mid[2], mid[1], t[2]});
            refined.push_back({mid[0], mid[1], mid[2]});
        } else if (splits == 1) {
            int e = mid[0] >= 0 ? 0 : (mid[1] >= 0 ? 1 : 2);
            // Turning t so that the split edge comes first keeps the winding: for e = 1 and t =
            // (p, q, r) the pieces are (q, m, p) and (m, r, p).
            const int a = t[static_cast<size_t>(e)];
            const int b = t[static_cast<size_t>((e + 1) % 3)];
            const int c = t[static_cast<size_t>((e + 2) % 3)];
            refined.push_back({a, mid[e], c});
            refined.push_back({mid[e], b, c});
        } else {
            // Two split edges: rotate so that edge (a, b) is the one kept.
            int kept = mid[0] < 0 ? 0 : (mid[1] < 0 ? 1 : 2);
            const int a = t[static_cast<size_t>(kept)];
            const int b = t[static_cast<size_t>((kept + 1) % 3)];
            const int c = t[static_cast<size_t>((kept + 2) % 3)];
            const int mbc = mid[(kept + 1) % 3];
            const int mca = mid[(kept + 2) % 3];
            refined.push_back({mca, mbc, c});
            // Split the quadrilateral a, b, mbc, mca along its shorter diagonal.
            const double d1 = (positions[static_cast<size_t>(a)] - positions[static_cast<size_t>(mbc)]).length();
            const double d2 = (positions[static_cast<size_t>(b)] - positions[static_cast<size_t>(mca)]).length();
            // With a (0, 0), b (1, 0) and c (0, 1), d1 is 0.71 and d2 is 1.12, so the
            // quadrilateral is cut from a to mbc.
            if (d1 <= d2) {
                refined.push_back({a, b, mbc});
                refined.push_back({a, mbc, mca});
            } else {
                refined.push_back({a, b, mca});
                refined.push_back({b, mbc, mca});
            }
        }
        // Only the pieces just added take limits[i]. If triangle 0 gave four pieces and triangle 1
        // stays whole, the size goes from 4 to 5 and the new entry gets limits[1].
        refinedLimits.resize(refined.size(), limits[i]);
    }
    triangles.swap(refined);
    limits.swap(refinedLimits);
    return true;
}

} // namespace

Outcome facetBody(const Body &body, double maxEdgeLength, int minLinesPerFace, FacetMesh &out)
{
    // The negated test also refuses NaN, for which any > is false.
    if (!(maxEdgeLength > 0.0) || !std::isfinite(maxEdgeLength))
        return Outcome::failure("facet: the maximum edge length must be a positive number");
    const TopoDS_Shape &shape = Detail::shapeOf(body);
    if (shape.IsNull())
        return Outcome::failure("facet: null body");
    return Detail::guarded("facet", [&]() -> Outcome {
        Bnd_Box bounds;
        BRepBndLib::AddOptimal(shape, bounds, false, false);
        if (bounds.IsVoid())
            return Outcome::failure("facet: the body holds no geometry");
        const double diagonal = std::sqrt(bounds.SquareExtent());
        // A diagonal of 100 gives 0.2; for very small bodies the second term keeps the deflection
        // above the distance at which vertices merge.
        const double deflection = std::max(0.002 * diagonal, kResolution * 10);
        // Copying a TopoDS_Shape shares the underlying faces, so triangulations stored on them are
        // the body's too. They are cleaned away below, once the loop has read them.
        TopoDS_Shape meshed = shape;
        if (!Detail::kits().mesh(meshed, deflection, 30.0 * M_PI / 180.0))
            return Outcome::failure("facet: the mesher failed");

        FacetMesh result;
        std::vector<double> limits; // per triangle: the longest edge allowed
        VertexIndex index(result.positions);
        for (TopExp_Explorer it(meshed, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face &face = TopoDS::Face(it.Current());
            TopLoc_Location location;
            // Nodes are stored in the face's own frame; location brings them into the body's.
            const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
            if (triangulation.IsNull())
                continue;
            const gp_Trsf trsf = location.Transformation();
            // The face's own density: no edge longer than its largest
            // extent over the number of lines asked for.
            double limit = maxEdgeLength;
            // With a largest extent of 10 and five lines asked for, the limit becomes 2, unless
            // maxEdgeLength is smaller already.
            if (minLinesPerFace >= 1) {
                Bnd_Box faceBounds;
                BRepBndLib::AddOptimal(face, faceBounds, false, false);
                if (!faceBounds.IsVoid()) {
                    double xmin, ymin, zmin, xmax, ymax, zmax;
                    faceBounds.Get(xmin, ymin, zmin, xmax, ymax, zmax);
                    const double extent = std::max({xmax - xmin, ymax - ymin, zmax - zmin});
                    if (extent > 0.0)
                        limit = std::min(limit, extent / minLinesPerFace);
                }
            }
            // The triangulation follows the surface and not the face's orientation, so a reversed
            // face needs two corners exchanged to keep the winding seen from outside.
            const bool reversed = face.Orientation() == TopAbs_REVERSED;
            std::vector<int> nodes(static_cast<size_t>(triangulation->NbNodes()) + 1, -1);
            for (int n = 1; n <= triangulation->NbNodes(); ++n)
                nodes[static_cast<size_t>(n)] =
                    index.find(Detail::fromPnt(triangulation->Node(n).Transformed(trsf)));
            for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
                int n1 = 0, n2 = 0, n3 = 0;
                triangulation->Triangle(t).Get(n1, n2, n3);
                if (reversed)
                    std::swap(n2, n3);
                const Triangle tri{nodes[static_cast<size_t>(n1)], nodes[static_cast<size_t>(n2)],
                                   nodes[static_cast<size_t>(n3)]};
                if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                    continue; // collapsed at the resolution
                result.triangles.push_back(tri);
                limits.push_back(limit);
            }
        }

        BRepTools::Clean(meshed); // the body keeps no facets

        // Refuse meshes that would not fit in memory: estimate the count of
        // triangles at the requested edge lengths first, and watch it while
        // refining.
        constexpr double kMaxTriangles = 4.0e6;
        double estimate = 0.0;
        for (size_t i = 0; i < result.triangles.size(); ++i) {
            const Triangle &t = result.triangles[i];
            const Vec3 &a = result.positions[static_cast<size_t>(t[0])];
            const Vec3 &b = result.positions[static_cast<size_t>(t[1])];
            const Vec3 &c = result.positions[static_cast<size_t>(t[2])];
            const double area = 0.5 * (b - a).cross(c - a).length();
            // 0.433 times the squared limit is about the area of an equilateral triangle of that
            // side: an area of 43.3 at limit 1 counts as 100. A triangle that is small enough
            // already still counts as one.
            estimate += std::max(1.0, area / (0.433 * limits[i] * limits[i]));
        }
        if (estimate > kMaxTriangles)
            return Outcome::failure("facet: the maximum edge length is too small for the body (about " +
                                    std::to_string(static_cast<long long>(estimate)) + " triangles)");
        constexpr int kMaxPasses = 60;
        int pass = 0;
        while (refineOnce(result.positions, result.triangles, limits)) {
            // The estimate is not exact, so the real size is checked after each pass as well.
            // Splitting halves an edge, so one of length 10 at limit 1 goes through 5, 2.5 and
            // 1.25 to 0.625; a 60th splitting pass counts as failure.
            if (++pass >= kMaxPasses || static_cast<double>(result.triangles.size()) > 4 * kMaxTriangles)
                return Outcome::failure("facet: the refinement to the maximum edge length did not settle");
        }
        out = std::move(result);
        return Outcome::success();
    });
}

} // namespace Modeller
