#include "Modeller_Section.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <GeomAPI_IntCS.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Datum3D.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <array>
#include <cmath>

namespace Modeller {

namespace Detail {

struct CurveData {
    Handle(Geom_Curve) curve;
    double first = 0.0, last = 0.0;
    gp_Circ circle;
};

} // namespace Detail

using Detail::fromPnt;
using Detail::guarded;
using Detail::shapeOf;
using Detail::toPnt;

namespace {

constexpr double kTwoPi = 6.283185307179586;

gp_Dir axisDir(int axis)
{
    return axis == 0 ? gp_Dir(1, 0, 0) : axis == 1 ? gp_Dir(0, 1, 0) : gp_Dir(0, 0, 1);
}

gp_Pln gridPlane(int axis, double position)
{
    gp_Pnt p(0, 0, 0);
    p.SetCoord(axis + 1, position);
    return gp_Pln(p, axisDir(axis));
}

// The extent of a shape along the axis from its exact geometry.
void extent(const TopoDS_Shape &s, int axis, double &low, double &high)
{
    Bnd_Box b;
    BRepBndLib::AddOptimal(s, b, Standard_False, Standard_False);
    if (b.IsVoid()) {
        low = 1.0;
        high = -1.0;
        return;
    }
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    low = axis == 0 ? x0 : axis == 1 ? y0 : z0;
    high = axis == 0 ? x1 : axis == 1 ? y1 : z1;
}

bool edgeInPlane(const TopoDS_Edge &e, int axis, double position)
{
    double low, high;
    extent(e, axis, low, high);
    return low <= high && std::fabs(low - position) <= kResolution && std::fabs(high - position) <= kResolution;
}

// The piece of an edge lying in the plane.
void addEdgePiece(const TopoDS_Edge &e, int normalAxis, std::vector<SectionPiece> &out)
{
    if (BRep_Tool::Degenerated(e))
        return;
    BRepAdaptor_Curve c(e);
    const double f = c.FirstParameter(), l = c.LastParameter();
    SectionPiece piece;
    piece.start = fromPnt(c.Value(f));
    piece.end = fromPnt(c.Value(l));
    if (c.GetType() == GeomAbs_Line) {
        piece.kind = SectionPiece::Kind::Segment;
        if ((piece.end - piece.start).length() <= kResolution)
            piece.kind = SectionPiece::Kind::Point;
        out.push_back(piece);
        return;
    }
    auto data = std::make_shared<Detail::CurveData>();
    data->first = f;
    data->last = l;
    if (c.GetType() == GeomAbs_Circle && c.Circle().Axis().Direction().IsParallel(axisDir(normalAxis), 1e-12)) {
        data->circle = c.Circle();
        piece.kind = SectionPiece::Kind::Circle;
        piece.centre = fromPnt(data->circle.Location());
        piece.radius = data->circle.Radius();
        piece.fullCircle = (l - f) >= kTwoPi - 1e-12;
        piece.curve = data;
        out.push_back(piece);
        return;
    }
    double cf = 0.0, cl = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(e, cf, cl);
    if (curve.IsNull())
        return;
    data->curve = curve;
    data->first = cf;
    data->last = cl;
    piece.kind = SectionPiece::Kind::Curve;
    piece.curve = data;
    out.push_back(piece);
}

// True when the point lies within [from, to], widened by the resolution.
bool within(double v, double from, double to)
{
    return v >= from - kResolution && v <= to + kResolution;
}

} // namespace

Outcome sectionByPlane(const Body &body, int normalAxis, double position, const SectionOptions &options,
                       std::vector<SectionPiece> &out)
{
    if (body.isNull())
        return Outcome::failure("section: no body");
    if (normalAxis < 0 || normalAxis > 2)
        return Outcome::failure("section: no such axis");
    return guarded("section", [&] {
        const TopoDS_Shape &s = shapeOf(body);
        double low, high;
        extent(s, normalAxis, low, high);
        if (low > high || position < low - kResolution || position > high + kResolution)
            return Outcome::success();

        // The faces to cut.
        TopTools_IndexedDataMapOfShapeListOfShape faceSolids;
        TopExp::MapShapesAndAncestors(s, TopAbs_FACE, TopAbs_SOLID, faceSolids);
        BRep_Builder builder;
        TopoDS_Compound faces;
        builder.MakeCompound(faces);
        bool anyFace = false;
        TopTools_IndexedMapOfShape taken;
        for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
            if (taken.Contains(ex.Current()))
                continue;
            taken.Add(ex.Current());
            const int i = faceSolids.FindIndex(ex.Current());
            const bool sheet = i == 0 || faceSolids.FindFromIndex(i).IsEmpty();
            if (options.skipSheetFaces && sheet)
                continue;
            double fl, fh;
            extent(ex.Current(), normalAxis, fl, fh);
            if (fl > fh || position < fl - kResolution || position > fh + kResolution)
                continue;
            builder.Add(faces, ex.Current());
            anyFace = true;
        }
        TopTools_IndexedMapOfShape faceEdges;
        TopExp::MapShapes(faces, TopAbs_EDGE, faceEdges);

        // Curves of the faces in the plane.
        if (anyFace) {
            // The body's own shapes are never changed by the cut (their
            // tolerances stay as they are): one plane's cut does not depend
            // on the planes cut before it.
            BRepAlgoAPI_Section section(faces, gridPlane(normalAxis, position), Standard_False);
            section.SetNonDestructive(Standard_True);
            section.Approximation(Standard_False);
            section.Build();
            if (section.IsDone()) {
                for (TopExp_Explorer ex(section.Shape(), TopAbs_EDGE); ex.More(); ex.Next())
                    addEdgePiece(TopoDS::Edge(ex.Current()), normalAxis, out);
                for (TopExp_Explorer ex(section.Shape(), TopAbs_VERTEX, TopAbs_EDGE); ex.More(); ex.Next()) {
                    SectionPiece p;
                    p.start = p.end = fromPnt(BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())));
                    out.push_back(p);
                }
            }
            // A face lying in the plane gives its boundary; an edge in the
            // plane is taken whether the kernel's section gave it or not.
            for (int i = 1; i <= faceEdges.Extent(); ++i) {
                const TopoDS_Edge &e = TopoDS::Edge(faceEdges(i));
                if (edgeInPlane(e, normalAxis, position))
                    addEdgePiece(e, normalAxis, out);
            }
        }

        // Vertices in the plane, of the faces cut (and of every edge unless
        // edges are skipped).
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(options.skipEdges ? TopoDS_Shape(faces) : s, TopAbs_VERTEX, vertices);
        for (int i = 1; i <= vertices.Extent(); ++i) {
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
            if (std::fabs(p.Coord(normalAxis + 1) - position) <= kResolution) {
                SectionPiece piece;
                piece.start = piece.end = fromPnt(p);
                out.push_back(piece);
            }
        }
        if (options.skipEdges)
            return Outcome::success();

        // Edges that belong to no face cut: those in the plane, and the
        // points where the others cross it.
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(s, TopAbs_EDGE, edges);
        const Handle(Geom_Plane) plane = new Geom_Plane(gridPlane(normalAxis, position));
        for (int i = 1; i <= edges.Extent(); ++i) {
            const TopoDS_Edge &e = TopoDS::Edge(edges(i));
            if (faceEdges.Contains(e) || BRep_Tool::Degenerated(e))
                continue;
            double el, eh;
            extent(e, normalAxis, el, eh);
            if (el > eh || position < el - kResolution || position > eh + kResolution)
                continue;
            if (edgeInPlane(e, normalAxis, position)) {
                addEdgePiece(e, normalAxis, out);
                continue;
            }
            double f = 0.0, l = 0.0;
            Handle(Geom_Curve) curve = BRep_Tool::Curve(e, f, l);
            if (curve.IsNull())
                continue;
            GeomAPI_IntCS cs(new Geom_TrimmedCurve(curve, f, l), plane);
            if (!cs.IsDone())
                continue;
            for (int k = 1; k <= cs.NbPoints(); ++k) {
                SectionPiece piece;
                piece.start = piece.end = fromPnt(cs.Point(k));
                out.push_back(piece);
            }
        }
        return Outcome::success();
    });
}

namespace {

bool straightEdge(const TopoDS_Edge &e)
{
    return !BRep_Tool::Degenerated(e) && BRepAdaptor_Curve(e).GetType() == GeomAbs_Line;
}

// The grid value nearest to x within tolerance, or x itself.  The
// tolerance grows with the coordinate above 1 (a millionth of 17.14 is
// 1.7e-5), so that a coordinate written with seven significant digits
// still finds its line.
double nearestGridValue(const std::vector<double> *grid, double x, double tolerance)
{
    if (!grid || grid->empty())
        return x;
    const auto it = std::lower_bound(grid->begin(), grid->end(), x);
    double best = x;
    double gap = tolerance * std::max(1.0, std::fabs(x));
    if (it != grid->end() && *it - x <= gap) {
        best = *it;
        gap = *it - x;
    }
    if (it != grid->begin() && x - *(it - 1) < gap)
        best = *(it - 1);
    return best;
}

// The grid value nearest to x, the lower of two as near; x itself on an
// axis without values.
double nearestValue(const std::vector<double> *grid, double x)
{
    if (!grid || grid->empty())
        return x;
    const auto it = std::lower_bound(grid->begin(), grid->end(), x);
    if (it == grid->end())
        return grid->back();
    if (it == grid->begin())
        return *it;
    const double upper = *it, lower = *(it - 1);
    return upper - x < x - lower ? upper : lower;
}

// The distance of x from the nearest grid value; 0 on an axis without values.
double offGrid(const std::vector<double> *grid, double x)
{
    return std::fabs(nearestValue(grid, x) - x);
}

// The axis along which the segment from a to b runs when it runs along one
// axis only; -1 otherwise.
int soleAxis(const gp_Pnt &a, const gp_Pnt &b)
{
    int along = -1, moving = 0;
    for (int c = 0; c < 3; ++c)
        if (std::fabs(b.Coord(c + 1) - a.Coord(c + 1)) > kResolution) {
            along = c;
            ++moving;
        }
    return moving == 1 ? along : -1;
}

// Sets of vertices (1 .. n) joined by edges.
struct Joined {
    std::vector<int> parent;
    explicit Joined(int n) : parent(static_cast<std::size_t>(n) + 1)
    {
        for (int i = 0; i <= n; ++i)
            parent[static_cast<std::size_t>(i)] = i;
    }
    int root(int i)
    {
        while (parent[static_cast<std::size_t>(i)] != i) {
            auto &p = parent[static_cast<std::size_t>(i)];
            p = parent[static_cast<std::size_t>(p)];
            i = p;
        }
        return i;
    }
    void join(int a, int b) { parent[static_cast<std::size_t>(root(a))] = root(b); }
};

} // namespace

Outcome placeOnGrid(const Body &body, const std::vector<double> *const grid[3], double tolerance, Body &out,
                    GridPlacement &placement)
{
    out = body;
    placement = GridPlacement();
    if (body.isNull())
        return Outcome::failure("place on grid: no body");
    return guarded("place on grid", [&] {
        const TopoDS_Shape &s = shapeOf(body);
        if (TopExp_Explorer(s, TopAbs_FACE).More())
            return Outcome::success();
        TopTools_IndexedDataMapOfShapeListOfShape vertexEdges;
        TopExp::MapShapesAndAncestors(s, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(s, TopAbs_EDGE, edges);
        const int m = edges.Extent();
        std::vector<char> straight(static_cast<std::size_t>(m) + 1, 0);
        std::vector<std::array<int, 2>> ends(static_cast<std::size_t>(m) + 1, {0, 0});
        for (int j = 1; j <= m; ++j) {
            const TopoDS_Edge &e = TopoDS::Edge(edges(j));
            straight[static_cast<std::size_t>(j)] = straightEdge(e);
            TopoDS_Vertex a, b;
            TopExp::Vertices(e, a, b);
            ends[static_cast<std::size_t>(j)] = {a.IsNull() ? 0 : vertexEdges.FindIndex(a),
                                                 b.IsNull() ? 0 : vertexEdges.FindIndex(b)};
        }
        const int n = vertexEdges.Extent();
        std::vector<gp_Pnt> drawn(static_cast<std::size_t>(n) + 1);
        std::vector<gp_Pnt> places(static_cast<std::size_t>(n) + 1);
        std::vector<char> fixed(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 1; i <= n; ++i) {
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertexEdges.FindKey(i)));
            drawn[static_cast<std::size_t>(i)] = places[static_cast<std::size_t>(i)] = p;
            for (const TopoDS_Shape &e : vertexEdges.FindFromIndex(i))
                if (!straight[static_cast<std::size_t>(edges.FindIndex(e))])
                    fixed[static_cast<std::size_t>(i)] = 1;
            if (fixed[static_cast<std::size_t>(i)])
                continue;
            gp_Pnt q = p;
            for (int k = 0; k < 3; ++k)
                q.SetCoord(k + 1, nearestGridValue(grid[k], p.Coord(k + 1), tolerance));
            places[static_cast<std::size_t>(i)] = q;
        }
        const std::vector<gp_Pnt> near = places;
        // Calls visit(ia, ib, along) for each straight edge, by its end
        // vertices, that runs along one axis between the points given.
        auto eachAxisPiece = [&](const std::vector<gp_Pnt> &points, auto &&visit) {
            for (int j = 1; j <= m; ++j) {
                const auto [ia, ib] = ends[static_cast<std::size_t>(j)];
                if (!straight[static_cast<std::size_t>(j)] || ia == 0 || ib == 0)
                    continue;
                const int along =
                    soleAxis(points[static_cast<std::size_t>(ia)], points[static_cast<std::size_t>(ib)]);
                if (along >= 0)
                    visit(ia, ib, along);
            }
        };

        // Straight edges along one axis off the grid in both other axes: the
        // vertices joined to them through straight edges that keep the
        // coordinate move together onto its nearest value.
        for (int k = 0; k < 3; ++k) {
            if (!grid[k] || grid[k]->empty())
                continue;
            Joined joined(n);
            for (int j = 1; j <= m; ++j) {
                const auto [ia, ib] = ends[static_cast<std::size_t>(j)];
                if (straight[static_cast<std::size_t>(j)] && ia != 0 && ib != 0 &&
                    std::fabs(places[static_cast<std::size_t>(ia)].Coord(k + 1) -
                              places[static_cast<std::size_t>(ib)].Coord(k + 1)) <= kResolution)
                    joined.join(ia, ib);
            }
            std::vector<char> wanted(static_cast<std::size_t>(n) + 1, 0), held(static_cast<std::size_t>(n) + 1, 0);
            // Judged by the places before any of these moves.
            eachAxisPiece(near, [&](int ia, int, int along) {
                if (along == k)
                    return;
                const int other = 3 - along - k;
                if (!grid[other] || grid[other]->empty())
                    return;
                const gp_Pnt &pa = near[static_cast<std::size_t>(ia)];
                if (offGrid(grid[k], pa.Coord(k + 1)) > kResolution &&
                    offGrid(grid[other], pa.Coord(other + 1)) > kResolution)
                    wanted[static_cast<std::size_t>(joined.root(ia))] = 1;
            });
            for (int i = 1; i <= n; ++i)
                if (fixed[static_cast<std::size_t>(i)])
                    held[static_cast<std::size_t>(joined.root(i))] = 1;
            std::vector<double> value(static_cast<std::size_t>(n) + 1, 0.0);
            std::vector<char> valued(static_cast<std::size_t>(n) + 1, 0);
            for (int i = 1; i <= n; ++i) {
                const int r = joined.root(i);
                if (!wanted[static_cast<std::size_t>(r)] || held[static_cast<std::size_t>(r)])
                    continue;
                if (!valued[static_cast<std::size_t>(r)]) {
                    value[static_cast<std::size_t>(r)] =
                        nearestValue(grid[k], places[static_cast<std::size_t>(r)].Coord(k + 1));
                    valued[static_cast<std::size_t>(r)] = 1;
                }
                places[static_cast<std::size_t>(i)].SetCoord(k + 1, value[static_cast<std::size_t>(r)]);
            }
        }
        // The pieces put on the grid: edges along an axis, off in both other
        // axes before, on the grid in both now.
        eachAxisPiece(near, [&](int ia, int, int along) {
            const int t1 = (along + 1) % 3, t2 = (along + 2) % 3;
            const gp_Pnt &pa = near[static_cast<std::size_t>(ia)], &qa = places[static_cast<std::size_t>(ia)];
            if (grid[t1] && !grid[t1]->empty() && grid[t2] && !grid[t2]->empty() &&
                offGrid(grid[t1], pa.Coord(t1 + 1)) > kResolution && offGrid(grid[t2], pa.Coord(t2 + 1)) > kResolution &&
                offGrid(grid[t1], qa.Coord(t1 + 1)) <= kResolution && offGrid(grid[t2], qa.Coord(t2 + 1)) <= kResolution)
                ++placement.pieces;
        });

        // Per vertex the axes across the straight edges along one axis that
        // meet there: the coordinates that keep such an edge on its line.
        std::vector<int> across(static_cast<std::size_t>(n) + 1, 0);
        eachAxisPiece(places, [&](int ia, int ib, int along) {
            const int mask = 7 & ~(1 << along);
            across[static_cast<std::size_t>(ia)] |= mask;
            across[static_cast<std::size_t>(ib)] |= mask;
        });

        std::vector<char> moves(static_cast<std::size_t>(n) + 1, 0);
        bool any = false;
        for (int i = 1; i <= n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (places[u].IsEqual(drawn[u], 0.0))
                continue;
            moves[u] = 1;
            const double byNear = drawn[u].Distance(near[u]);
            const double byPiece = near[u].Distance(places[u]);
            if (byPiece > 0.0) {
                any = true;
                placement.largestPiece = std::max(placement.largestPiece, byPiece);
            }
            if (byNear <= kResolution)
                continue;
            any = true;
            double off = 0.0;
            for (int k = 0; k < 3; ++k)
                if (across[u] & (1 << k))
                    off = std::max(off, offGrid(grid[k], places[u].Coord(k + 1)));
            if (off > kResolution) {
                placement.leftOff.push_back(fromPnt(places[u]));
                placement.leftOffBy = std::max(placement.leftOffBy, off);
            } else {
                ++placement.moved;
                placement.largest = std::max(placement.largest, byNear);
            }
        }
        // Moves below the resolution alone change nothing: the modeller
        // takes those points as lying on the grid already.
        if (!any)
            return Outcome::success();

        BRep_Builder builder;
        std::vector<TopoDS_Vertex> made(static_cast<std::size_t>(n) + 1);
        auto vertexAt = [&](int i) -> const TopoDS_Vertex & {
            TopoDS_Vertex &v = made[static_cast<std::size_t>(i)];
            if (v.IsNull())
                builder.MakeVertex(v, places[static_cast<std::size_t>(i)], Precision::Confusion());
            return v;
        };
        TopoDS_Compound result;
        builder.MakeCompound(result);
        for (int j = 1; j <= m; ++j) {
            const TopoDS_Edge &e = TopoDS::Edge(edges(j));
            const auto [ia, ib] = ends[static_cast<std::size_t>(j)];
            if (ia == 0 || ib == 0 || ia == ib || !straight[static_cast<std::size_t>(j)] ||
                (!moves[static_cast<std::size_t>(ia)] && !moves[static_cast<std::size_t>(ib)])) {
                builder.Add(result, e);
                continue;
            }
            const gp_Pnt &pa = places[static_cast<std::size_t>(ia)], &pb = places[static_cast<std::size_t>(ib)];
            if (pa.Distance(pb) <= kResolution) {
                ++placement.dropped;
                continue;
            }
            BRepBuilderAPI_MakeEdge edge(vertexAt(ia), vertexAt(ib));
            if (!edge.IsDone())
                return Outcome::failure("place on grid: a straight edge could not be made again");
            builder.Add(result, edge.Edge());
        }
        // Vertices on no edge.
        for (int i = 1; i <= n; ++i) {
            if (!vertexEdges.FindFromIndex(i).IsEmpty())
                continue;
            if (moves[static_cast<std::size_t>(i)])
                builder.Add(result, vertexAt(i));
            else
                builder.Add(result, vertexEdges.FindKey(i));
        }
        out = Detail::wrapBody(result);
        return Outcome::success();
    });
}

void lineCrossings(const SectionPiece &piece, int lineAxis, int otherAxis, double other, double from,
                   double to, std::vector<double> &out)
{
    auto take = [&](double v) {
        if (within(v, from, to))
            out.push_back(v);
    };
    switch (piece.kind) {
    case SectionPiece::Kind::Point:
        if (std::fabs(piece.start[otherAxis] - other) <= kResolution)
            take(piece.start[lineAxis]);
        return;
    case SectionPiece::Kind::Segment: {
        const double a = piece.start[otherAxis], b = piece.end[otherAxis];
        if (std::fabs(a - b) <= kResolution) {
            if (std::fabs(a - other) > kResolution)
                return;
            // Along the line: the common part's two ends.
            double lo = std::min(piece.start[lineAxis], piece.end[lineAxis]);
            double hi = std::max(piece.start[lineAxis], piece.end[lineAxis]);
            if (hi < from - kResolution || lo > to + kResolution)
                return;
            out.push_back(std::max(lo, from));
            out.push_back(std::min(hi, to));
            return;
        }
        if (other < std::min(a, b) - kResolution || other > std::max(a, b) + kResolution)
            return;
        const double s = std::clamp((other - a) / (b - a), 0.0, 1.0);
        take(piece.start[lineAxis] + s * (piece.end[lineAxis] - piece.start[lineAxis]));
        return;
    }
    case SectionPiece::Kind::Circle: {
        const double d = other - piece.centre[otherAxis];
        const double r = piece.radius;
        if (std::fabs(d) > r + kResolution)
            return;
        double values[2];
        int n = 0;
        if (std::fabs(std::fabs(d) - r) <= kResolution) {
            values[n++] = piece.centre[lineAxis];
        } else {
            const double h = std::sqrt(r * r - d * d);
            values[n++] = piece.centre[lineAxis] - h;
            values[n++] = piece.centre[lineAxis] + h;
        }
        for (int i = 0; i < n; ++i) {
            if (!piece.fullCircle && piece.curve) {
                Vec3 p = piece.centre;
                p[lineAxis] = values[i];
                p[otherAxis] = other;
                const Detail::CurveData &c = *piece.curve;
                const double eps = r > 0.0 ? kResolution / r : 0.0;
                const double u = ElCLib::InPeriod(ElCLib::Parameter(c.circle, toPnt(p)), c.first - eps,
                                                  c.first - eps + kTwoPi);
                if (u > c.last + eps)
                    continue;
            }
            take(values[i]);
        }
        return;
    }
    case SectionPiece::Kind::Curve: {
        if (!piece.curve || piece.curve->curve.IsNull())
            return;
        gp_Pnt p(0, 0, 0);
        p.SetCoord(otherAxis + 1, other);
        const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(p, axisDir(otherAxis)));
        try {
            GeomAPI_IntCS cs(new Geom_TrimmedCurve(piece.curve->curve, piece.curve->first, piece.curve->last),
                             plane);
            if (!cs.IsDone())
                return;
            for (int k = 1; k <= cs.NbPoints(); ++k)
                take(cs.Point(k).Coord(lineAxis + 1));
        } catch (...) {
            // A curve the kernel cannot intersect adds no crossing.
        }
        return;
    }
    }
}

bool isDoubleSidedFace(const Body &body, const Face &face)
{
    if (body.isNull() || face.isNull())
        return false;
    TopTools_IndexedDataMapOfShapeListOfShape faceSolids;
    TopExp::MapShapesAndAncestors(shapeOf(body), TopAbs_FACE, TopAbs_SOLID, faceSolids);
    const int i = faceSolids.FindIndex(shapeOf(face));
    return i != 0 && faceSolids.FindFromIndex(i).IsEmpty();
}

// ---------------------------------------------------------------------------
// Point classifier.

namespace Detail {

// Ray directions of the inside test: fixed, and on no coordinate axis or
// plane, so that rays from grid points rarely graze the edges and seams of
// axis-aligned bodies.
const double kClassifierRays[][3] = {
    {0.5773, 0.3421, 0.7411},   {-0.3113, 0.8927, 0.3261}, {0.8165, -0.4472, -0.3651},
    {-0.2673, -0.5345, 0.8018}, {0.1826, 0.3651, -0.9129}, {-0.7071, 0.1414, -0.6928},
    {0.4082, 0.8165, -0.4082},
};

struct ClassifierData {
    Bnd_Box box;
    // The shape's boundary parts, for the distance test.
    TopoDS_Compound boundary;
    std::unique_ptr<BRepExtrema_DistShapeShape> distance;
    // Every face, free edge and free vertex of the boundary with its box,
    // enlarged by the resolution: a point outside all of them lies farther
    // than the resolution from the boundary. A plane face bounded by
    // straight edges also keeps its plane and its edges in the plane's
    // coordinates, which decide most points near it without the kernel.
    struct Part {
        Bnd_Box box;
        // The face's surface when it is a plane, sphere, cylinder or torus:
        // a point farther than `clear` from the untrimmed surface lies
        // farther than the resolution from the face, its edges and
        // vertices (which lie on the surface within their tolerances).
        GeomAbs_SurfaceType surface = GeomAbs_OtherSurface;
        gp_Ax3 axes;
        double radius = 0.0, minorRadius = 0.0;
        double clear = 0.0;
        // A face that is the whole sphere (bounded by its seam and poles).
        bool wholeSphere = false;
        bool polygon = false;
        gp_Ax3 frame;
        std::vector<std::array<double, 4>> edges; // u0 v0 u1 v1
        double margin = 0.0;                      // beyond the parts' tolerances
    };
    std::vector<Part> parts;
    struct Solid {
        TopoDS_Shape shape;
        std::unique_ptr<IntCurvesFace_ShapeIntersector> rays;
        // A solid bounded by one face that is a whole sphere: a point off
        // its boundary is inside when it is nearer the centre than the
        // radius (what every trusted ray counts), without the rays.
        bool ball = false;
        gp_Pnt centre;
        double radius = 0.0;
    };
    std::vector<Solid> solids;

    enum class Near { Far, On, Unsure };

    // The distance from the point to the part's untrimmed surface; 0 for
    // another surface or a part that is no face.
    static double surfaceDistance(const Part &part, const gp_Pnt &p)
    {
        const gp_Vec w(part.axes.Location(), p);
        const gp_Vec axis(part.axes.Direction());
        switch (part.surface) {
        case GeomAbs_Plane:
            return std::fabs(w.Dot(axis));
        case GeomAbs_Sphere:
            return std::fabs(w.Magnitude() - part.radius);
        case GeomAbs_Cylinder:
            return std::fabs((w - axis * w.Dot(axis)).Magnitude() - part.radius);
        case GeomAbs_Torus: {
            const double z = w.Dot(axis);
            const double rho = (w - axis * z).Magnitude();
            return std::fabs(std::hypot(rho - part.radius, z) - part.minorRadius);
        }
        default:
            return 0.0;
        }
    }

    // Far: every part lies farther than the resolution from the point, so
    // the distance test cannot find it on the boundary. On: the point lies
    // well within the resolution of a polygon face, clear of its edges, so
    // the distance test finds it there. Unsure: only the distance test can
    // tell.
    Near nearBoundary(const gp_Pnt &p) const
    {
        Near result = Near::Far;
        for (const Part &part : parts) {
            if (part.box.IsOut(p))
                continue;
            const double ds = surfaceDistance(part, p);
            if (ds > part.clear)
                continue;
            if (part.wholeSphere) {
                if (ds <= 0.5 * kResolution)
                    return Near::On;
                result = Near::Unsure;
                continue;
            }
            if (!part.polygon) {
                result = Near::Unsure;
                continue;
            }
            const gp_Vec w(part.frame.Location(), p);
            const double d = std::fabs(w.Dot(gp_Vec(part.frame.Direction())));
            if (d > 1.5 * kResolution)
                continue; // the face and its edges lie in its plane
            const double u = w.Dot(gp_Vec(part.frame.XDirection()));
            const double v = w.Dot(gp_Vec(part.frame.YDirection()));
            bool inside = false, clear = true;
            for (const auto &e : part.edges) {
                const double du = e[2] - e[0], dv = e[3] - e[1];
                const double len2 = du * du + dv * dv;
                double t = len2 > 0.0 ? ((u - e[0]) * du + (v - e[1]) * dv) / len2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                if (std::hypot(u - e[0] - t * du, v - e[1] - t * dv) <= part.margin) {
                    clear = false;
                    break;
                }
                if ((e[1] > v) != (e[3] > v) && u < e[0] + (v - e[1]) * du / dv)
                    inside = !inside;
            }
            if (!clear) {
                result = Near::Unsure;
                continue;
            }
            if (!inside)
                continue; // farther than the margin from the face
            if (d <= 0.5 * kResolution)
                return Near::On;
            result = Near::Unsure;
        }
        return result;
    }

    bool onBoundary(const gp_Pnt &p)
    {
        if (!distance)
            return false;
        distance->LoadS2(BRepBuilderAPI_MakeVertex(p).Shape());
        if (!distance->Perform())
            return false;
        return distance->IsDone() && distance->Value() <= kResolution;
    }

    // Whether a point off the boundary lies inside the solid: each ray
    // counts its crossings; a ray that meets an edge or a face at a tangent
    // is not trusted. Two trusted rays that agree decide; the kernel's
    // classifier decides when none can be trusted.
    static bool inside(Solid &solid, const gp_Pnt &p)
    {
        if (solid.ball)
            return p.Distance(solid.centre) < solid.radius;
        int in = 0, out = 0;
        for (const auto &d : kClassifierRays) {
            solid.rays->Perform(gp_Lin(p, gp_Dir(d[0], d[1], d[2])), 0.0, Precision::Infinite());
            if (!solid.rays->IsDone())
                continue;
            bool trusted = true;
            int crossings = 0;
            for (int i = 1; i <= solid.rays->NbPnt() && trusted; ++i) {
                trusted = solid.rays->State(i) == TopAbs_IN &&
                          solid.rays->Transition(i) != IntCurveSurface_Tangent &&
                          solid.rays->WParameter(i) > kResolution;
                ++crossings;
            }
            if (!trusted)
                continue;
            (crossings % 2 ? in : out) += 1;
            if (in == 2 || out == 2)
                break;
        }
        if (in != out)
            return in > out;
        BRepClass3d_SolidClassifier cls(solid.shape, p, kResolution);
        return cls.State() == TopAbs_IN;
    }
};

} // namespace Detail

namespace {

// The plane and the straight edges of a plane face whose edges are all
// straight; the margin exceeds every tolerance of the face, its edges and
// vertices (the kernel's distance test takes a point within them as on
// the face).
void describePolygon(const TopoDS_Face &face, Detail::ClassifierData::Part &part)
{
    BRepAdaptor_Surface surface(face, Standard_False);
    {
        double tolerance = BRep_Tool::Tolerance(face);
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(ex.Current())));
        for (TopExp_Explorer ex(face, TopAbs_VERTEX); ex.More(); ex.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(ex.Current())));
        part.clear = 1.5 * kResolution + 2.0 * tolerance;
        part.surface = surface.GetType();
        switch (part.surface) {
        case GeomAbs_Plane:
            part.axes = surface.Plane().Position();
            break;
        case GeomAbs_Sphere: {
            part.axes = surface.Sphere().Position();
            part.radius = surface.Sphere().Radius();
            int wires = 0;
            for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next())
                ++wires;
            bool whole = wires == 1;
            for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More() && whole; ex.Next()) {
                const TopoDS_Edge &edge = TopoDS::Edge(ex.Current());
                whole = BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face);
            }
            part.wholeSphere = whole;
            break;
        }
        case GeomAbs_Cylinder:
            part.axes = surface.Cylinder().Position();
            part.radius = surface.Cylinder().Radius();
            break;
        case GeomAbs_Torus:
            part.axes = surface.Torus().Position();
            part.radius = surface.Torus().MajorRadius();
            part.minorRadius = surface.Torus().MinorRadius();
            break;
        default:
            part.surface = GeomAbs_OtherSurface;
            break;
        }
    }
    if (surface.GetType() != GeomAbs_Plane)
        return;
    const gp_Ax3 frame = surface.Plane().Position();
    double tolerance = BRep_Tool::Tolerance(face);
    std::vector<std::array<double, 4>> edges;
    auto inPlane = [&](const gp_Pnt &q, double &u, double &v) {
        const gp_Vec w(frame.Location(), q);
        u = w.Dot(gp_Vec(frame.XDirection()));
        v = w.Dot(gp_Vec(frame.YDirection()));
        return std::fabs(w.Dot(gp_Vec(frame.Direction()))) <= kResolution * 1e-3;
    };
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge &edge = TopoDS::Edge(ex.Current());
        if (BRep_Tool::Degenerated(edge))
            return;
        BRepAdaptor_Curve curve(edge);
        if (curve.GetType() != GeomAbs_Line)
            return;
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(edge));
        for (TopExp_Explorer vx(edge, TopAbs_VERTEX); vx.More(); vx.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(vx.Current())));
        std::array<double, 4> e{};
        if (!inPlane(curve.Value(curve.FirstParameter()), e[0], e[1]) ||
            !inPlane(curve.Value(curve.LastParameter()), e[2], e[3]))
            return;
        edges.push_back(e);
    }
    if (edges.size() < 3)
        return;
    part.polygon = true;
    part.frame = frame;
    part.edges = std::move(edges);
    part.margin = 2.0 * kResolution + 2.0 * tolerance;
}

} // namespace

PointClassifier::PointClassifier() = default;
PointClassifier::~PointClassifier() = default;
PointClassifier::PointClassifier(PointClassifier &&) noexcept = default;
PointClassifier &PointClassifier::operator=(PointClassifier &&) noexcept = default;

PointClassifier::PointClassifier(const Body &body) : PointClassifier(body, false) {}

PointClassifier::PointClassifier(const Body &body, bool ownCopy)
{
    if (body.isNull())
        return;
    const Outcome made = guarded("point classifier", [&] {
        TopoDS_Shape s = shapeOf(body);
        if (ownCopy) {
            // New shapes and geometry; the placement as a new location of
            // the same single transformation (a chain stays as it is).
            const TopLoc_Location placement = s.Location();
            BRepBuilderAPI_Copy copy(s, Standard_True, Standard_False);
            if (copy.IsDone()) {
                s = copy.Shape();
                if (!placement.IsIdentity() && placement.NextLocation().IsIdentity() &&
                    placement.FirstPower() == 1 && s.Location().IsEqual(placement))
                    s.Location(TopLoc_Location(new TopLoc_Datum3D(placement.FirstDatum()->Transformation())));
            }
        }
        auto d = std::make_unique<Detail::ClassifierData>();
        BRepBndLib::Add(s, d->box, Standard_False);
        d->box.Enlarge(2 * kResolution);
        BRep_Builder builder;
        builder.MakeCompound(d->boundary);
        bool any = false;
        auto add = [&](const TopoDS_Shape &part) {
            builder.Add(d->boundary, part);
            any = true;
        };
        auto addBoxes = [&](const TopoDS_Shape &part, TopAbs_ShapeEnum kind) {
            for (TopExp_Explorer ex(part, kind); ex.More(); ex.Next()) {
                Detail::ClassifierData::Part p;
                BRepBndLib::Add(ex.Current(), p.box, Standard_False);
                p.box.Enlarge(2 * kResolution);
                if (kind == TopAbs_FACE)
                    describePolygon(TopoDS::Face(ex.Current()), p);
                d->parts.push_back(std::move(p));
            }
        };
        for (TopExp_Explorer ex(s, TopAbs_SHELL); ex.More(); ex.Next()) {
            add(ex.Current());
            addBoxes(ex.Current(), TopAbs_FACE);
        }
        for (TopExp_Explorer ex(s, TopAbs_FACE, TopAbs_SHELL); ex.More(); ex.Next()) {
            add(ex.Current());
            addBoxes(ex.Current(), TopAbs_FACE);
        }
        for (TopExp_Explorer ex(s, TopAbs_EDGE, TopAbs_FACE); ex.More(); ex.Next()) {
            add(ex.Current());
            addBoxes(ex.Current(), TopAbs_EDGE);
        }
        for (TopExp_Explorer ex(s, TopAbs_VERTEX, TopAbs_EDGE); ex.More(); ex.Next()) {
            add(ex.Current());
            addBoxes(ex.Current(), TopAbs_VERTEX);
        }
        if (any) {
            d->distance = std::make_unique<BRepExtrema_DistShapeShape>();
            d->distance->LoadS1(d->boundary);
        }
        for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
            Detail::ClassifierData::Solid solid;
            solid.shape = ex.Current();
            solid.rays = std::make_unique<IntCurvesFace_ShapeIntersector>();
            solid.rays->Load(solid.shape, kResolution);
            int faces = 0;
            TopoDS_Face face;
            for (TopExp_Explorer fx(solid.shape, TopAbs_FACE); fx.More(); fx.Next()) {
                face = TopoDS::Face(fx.Current());
                ++faces;
            }
            if (faces == 1) {
                Detail::ClassifierData::Part part;
                describePolygon(face, part);
                if (part.wholeSphere) {
                    solid.ball = true;
                    solid.centre = part.axes.Location();
                    solid.radius = part.radius;
                }
            }
            d->solids.push_back(std::move(solid));
        }
        m_data = std::move(d);
        return Outcome::success();
    });
    if (!made)
        m_data.reset();
}

bool PointClassifier::contains(const Vec3 &point) const
{
    if (!m_data)
        return false;
    const gp_Pnt p = toPnt(point);
    if (m_data->box.IsOut(p))
        return false;
    // Inside any solid or on the boundary: the two tests are independent,
    // so the cheaper one goes first. A point on the boundary answers
    // without the inside test (whose rays cannot be trusted from a point
    // on a face, which then costs the kernel's classifier); a point far
    // from every boundary part skips the distance test.
    try {
        const Detail::ClassifierData::Near near = m_data->nearBoundary(p);
        if (near == Detail::ClassifierData::Near::On)
            return true;
        if (near == Detail::ClassifierData::Near::Unsure && m_data->onBoundary(p))
            return true;
        for (auto &solid : m_data->solids)
            if (Detail::ClassifierData::inside(solid, p))
                return true;
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace Modeller
