#include "Modeller_Topology.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <functional>
#include <numeric>

namespace Modeller {

using Detail::EntityData;
using Detail::fromPnt;
using Detail::guarded;
using Detail::shapeOf;
using Detail::wrapBody;

namespace {

// Each distinct sub-shape of `type` that lies under no `avoid` shape, in
// walk order.
std::vector<TopoDS_Shape> freeParts(const TopoDS_Shape &s, TopAbs_ShapeEnum type, TopAbs_ShapeEnum avoid)
{
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer ex(s, type, avoid); ex.More(); ex.Next())
        seen.Add(ex.Current());
    std::vector<TopoDS_Shape> out;
    for (int i = 1; i <= seen.Extent(); ++i)
        out.push_back(seen(i));
    return out;
}

// Groups the shapes into sets connected through shared sub-shapes of
// `link` type; groups keep the order of their first member, members their
// order.
std::vector<std::vector<TopoDS_Shape>> connected(const std::vector<TopoDS_Shape> &shapes, TopAbs_ShapeEnum link)
{
    const int n = static_cast<int>(shapes.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
    TopTools_IndexedMapOfShape links;
    std::vector<int> owner; // first shape met for each link
    for (int i = 0; i < n; ++i) {
        for (TopExp_Explorer ex(shapes[i], link); ex.More(); ex.Next()) {
            const int k = links.Add(ex.Current());
            if (k > static_cast<int>(owner.size())) {
                owner.push_back(i);
            } else {
                const int a = root(owner[k - 1]), b = root(i);
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<TopoDS_Shape>> groups;
    std::vector<int> groupOf(n, -1);
    for (int i = 0; i < n; ++i) {
        const int r = root(i);
        if (groupOf[r] < 0) {
            groupOf[r] = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[groupOf[r]].push_back(shapes[i]);
    }
    return groups;
}

TopoDS_Shape shellOf(const std::vector<TopoDS_Shape> &faces)
{
    if (faces.size() == 1)
        return faces[0];
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const TopoDS_Shape &f : faces)
        builder.Add(shell, f);
    return shell;
}

TopoDS_Shape wireOf(const std::vector<TopoDS_Shape> &edges)
{
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const TopoDS_Shape &e : edges)
        builder.Add(wire, e);
    return wire;
}

bool contains(const TopoDS_Shape &s, const TopoDS_Shape &part, TopAbs_ShapeEnum type)
{
    for (TopExp_Explorer ex(s, type); ex.More(); ex.Next())
        if (ex.Current().IsSame(part))
            return true;
    return false;
}

} // namespace

Outcome separateBody(Body &body, std::vector<Body> &out)
{
    if (body.isNull())
        return Outcome::failure("separate body: no body");
    return guarded("separate body", [&] {
        const TopoDS_Shape s = shapeOf(body);
        std::vector<TopoDS_Shape> lumps = freeParts(s, TopAbs_SOLID, TopAbs_SHAPE);
        for (const auto &g : connected(freeParts(s, TopAbs_FACE, TopAbs_SOLID), TopAbs_EDGE))
            lumps.push_back(shellOf(g));
        for (const auto &g : connected(freeParts(s, TopAbs_EDGE, TopAbs_FACE), TopAbs_VERTEX))
            lumps.push_back(wireOf(g));
        for (const TopoDS_Shape &v : freeParts(s, TopAbs_VERTEX, TopAbs_EDGE))
            lumps.push_back(v);
        if (lumps.empty())
            return Outcome::failure("separate body: the body is empty");
        const bool sheet = body.isSheet();
        if (lumps.size() > 1)
            body = wrapBody(lumps[0], sheet);
        out.push_back(body);
        for (size_t i = 1; i < lumps.size(); ++i)
            out.push_back(wrapBody(lumps[i], sheet));
        return Outcome::success();
    });
}

Outcome uncoverFace(Body &body, const Face &face)
{
    if (body.isNull() || face.isNull() || shapeOf(face).ShapeType() != TopAbs_FACE)
        return Outcome::failure("uncover face: missing body or face");
    return guarded("uncover face", [&] {
        const TopoDS_Shape s = shapeOf(body);
        const TopoDS_Shape &f = shapeOf(face);
        if (!contains(s, f, TopAbs_FACE))
            return Outcome::failure("uncover face: the face is not a face of the body");
        BRep_Builder builder;
        TopoDS_Compound result;
        builder.MakeCompound(result);
        const auto keepFaces = [&](const TopoDS_Shape &holder) {
            std::vector<TopoDS_Shape> faces;
            for (TopExp_Explorer ex(holder, TopAbs_FACE); ex.More(); ex.Next())
                if (!ex.Current().IsSame(f))
                    faces.push_back(ex.Current());
            if (!faces.empty())
                builder.Add(result, shellOf(faces));
        };
        for (const TopoDS_Shape &solid : freeParts(s, TopAbs_SOLID, TopAbs_SHAPE)) {
            if (contains(solid, f, TopAbs_FACE))
                keepFaces(solid); // the solid opens into a sheet
            else
                builder.Add(result, solid);
        }
        for (const TopoDS_Shape &shell : freeParts(s, TopAbs_SHELL, TopAbs_SOLID)) {
            if (contains(shell, f, TopAbs_FACE))
                keepFaces(shell);
            else
                builder.Add(result, shell);
        }
        for (const TopoDS_Shape &other : freeParts(s, TopAbs_FACE, TopAbs_SHELL))
            if (!other.IsSame(f))
                builder.Add(result, other);
        for (const TopoDS_Shape &w : freeParts(s, TopAbs_WIRE, TopAbs_FACE))
            builder.Add(result, w);
        for (const TopoDS_Shape &e : freeParts(s, TopAbs_EDGE, TopAbs_WIRE))
            builder.Add(result, e);
        for (const TopoDS_Shape &v : freeParts(s, TopAbs_VERTEX, TopAbs_EDGE))
            builder.Add(result, v);
        // The face's edges that no remaining face uses stay as wire edges.
        TopTools_IndexedMapOfShape used;
        TopExp::MapShapes(result, TopAbs_EDGE, used);
        std::vector<TopoDS_Shape> loose;
        TopTools_IndexedMapOfShape faceEdges;
        TopExp::MapShapes(f, TopAbs_EDGE, faceEdges);
        for (int i = 1; i <= faceEdges.Extent(); ++i) {
            const TopoDS_Edge e = TopoDS::Edge(faceEdges(i));
            if (!used.Contains(e) && !BRep_Tool::Degenerated(e))
                loose.push_back(e.Oriented(TopAbs_FORWARD));
        }
        if (!loose.empty())
            builder.Add(result, wireOf(loose));
        body = wrapBody(result, body.isSheet());
        return Outcome::success();
    });
}

Outcome getCoedges(const Entity &within, const Edge &edge, std::vector<Edge> &out)
{
    if (within.isNull() || edge.isNull() || shapeOf(edge).ShapeType() != TopAbs_EDGE)
        return Outcome::failure("get coedges: missing entity or edge");
    return guarded("get coedges", [&] {
        const TopoDS_Shape &s = shapeOf(within);
        const TopoDS_Shape &e = shapeOf(edge);
        if (!contains(s, e, TopAbs_EDGE))
            return Outcome::failure("get coedges: the edge is not part of the entity");
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(s, TopAbs_FACE, faces);
        for (int i = 1; i <= faces.Extent(); ++i) {
            for (TopExp_Explorer ex(faces(i), TopAbs_EDGE); ex.More(); ex.Next())
                if (ex.Current().IsSame(e))
                    out.push_back(EntityData::wrap<Edge>(EntityKind::Edge, ex.Current()));
        }
        return Outcome::success();
    });
}

namespace {

// Points along the edges in the order the wire runs, each edge in its own
// direction of use.
std::vector<Vec3> tracePoints(const TopoDS_Shape &s)
{
    std::vector<TopoDS_Edge> edges;
    if (s.ShapeType() == TopAbs_WIRE) {
        for (BRepTools_WireExplorer ex(TopoDS::Wire(s)); ex.More(); ex.Next())
            edges.push_back(ex.Current());
    } else {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(s, TopAbs_EDGE, map);
        for (int i = 1; i <= map.Extent(); ++i)
            edges.push_back(TopoDS::Edge(map(i)));
    }
    std::vector<Vec3> pts;
    constexpr int kSamples = 64;
    for (const TopoDS_Edge &e : edges) {
        if (BRep_Tool::Degenerated(e))
            continue;
        BRepAdaptor_Curve c(e);
        const bool reversed = e.Orientation() == TopAbs_REVERSED;
        for (int k = 0; k < kSamples; ++k) {
            const double t = static_cast<double>(k) / kSamples;
            const double u = reversed ? c.LastParameter() - t * (c.LastParameter() - c.FirstParameter())
                                      : c.FirstParameter() + t * (c.LastParameter() - c.FirstParameter());
            pts.push_back(fromPnt(c.Value(u)));
        }
    }
    return pts;
}

} // namespace

Outcome isPlanarWire(const Entity &wire, bool &planar, Vec3 &centroid, Vec3 &normal)
{
    planar = false;
    if (wire.isNull())
        return Outcome::failure("planar wire: no entity");
    return guarded("planar wire", [&] {
        const TopoDS_Shape &s = shapeOf(wire);
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(s, TopAbs_EDGE, edges);
        if (edges.Extent() == 0)
            return Outcome::failure("planar wire: the entity has no edges");
        // Points on one line lie in every plane through it: not planar.
        const std::vector<Vec3> pts = tracePoints(s);
        Vec3 far;
        for (const Vec3 &p : pts)
            if ((p - pts.front()).length() > (far - pts.front()).length())
                far = p;
        const Vec3 d = (far - pts.front()).normalized();
        double offLine = 0.0;
        for (const Vec3 &p : pts)
            offLine = std::max(offLine, (p - pts.front() - d * (p - pts.front()).dot(d)).length());
        if (pts.empty() || offLine <= kResolution)
            return Outcome::success();
        BRepLib_FindSurface find(s, kResolution, Standard_True, Standard_False);
        if (!find.Found())
            return Outcome::success();
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(find.Surface());
        if (plane.IsNull())
            return Outcome::success();
        gp_Dir n = plane->Axis().Direction();
        if (!find.Location().IsIdentity())
            n.Transform(find.Location().Transformation());
        normal = Detail::fromDir(n);
        GProp_GProps props;
        BRepGProp::LinearProperties(s, props);
        centroid = fromPnt(props.CentreOfMass());
        // The wire, closed by its chord when it is open, turns
        // counter-clockwise about the normal: the sign of its vector area
        // decides (a zero area keeps the kernel's normal).
        Vec3 area;
        for (size_t i = 0; i < pts.size(); ++i)
            area += (pts[i] - centroid).cross(pts[(i + 1) % pts.size()] - centroid);
        if (area.dot(normal) < 0)
            normal = -normal;
        planar = true;
        return Outcome::success();
    });
}

} // namespace Modeller
