#include "Modeller_Query.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>
#include <gp_Lin.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

namespace Modeller {

using Detail::EntityData;
using Detail::fromPnt;
using Detail::guarded;
using Detail::shapeOf;
using Detail::toPnt;

namespace {

void addBox(const TopoDS_Shape &s, Box3 &out)
{
    Bnd_Box b;
    // Exact geometry, not the triangulation, and no tolerance enlargement.
    BRepBndLib::AddOptimal(s, b, Standard_False, Standard_False);
    if (b.IsVoid())
        return;
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    Box3 box;
    box.include(Vec3(x0, y0, z0));
    box.include(Vec3(x1, y1, z1));
    out.include(box);
}

template <class H>
Outcome collect(const char *what, const Entity &entity, TopAbs_ShapeEnum type, EntityKind kind,
                std::vector<H> &out)
{
    if (entity.isNull())
        return Outcome::failure(std::string(what) + ": no entity");
    return guarded(what, [&] {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shapeOf(entity), type, map);
        for (int i = 1; i <= map.Extent(); ++i)
            out.push_back(EntityData::wrap<H>(kind, map(i)));
        return Outcome::success();
    });
}

} // namespace

Outcome tightBox(const Entity &entity, Box3 &out)
{
    out = Box3();
    if (entity.isNull())
        return Outcome::failure("tight box: no entity");
    return guarded("tight box", [&] {
        addBox(shapeOf(entity), out);
        return out.empty ? Outcome::failure("tight box: the entity is empty") : Outcome::success();
    });
}

Outcome tightBox(const std::vector<const Entity *> &entities, Box3 &out)
{
    out = Box3();
    return guarded("tight box", [&] {
        for (const Entity *e : entities)
            if (e && !e->isNull())
                addBox(shapeOf(*e), out);
        return out.empty ? Outcome::failure("tight box: the entities are empty")
                         : Outcome::success();
    });
}

Outcome getFaces(const Entity &entity, std::vector<Face> &out)
{
    return collect("get faces", entity, TopAbs_FACE, EntityKind::Face, out);
}

Outcome countSolids(const Entity &entity, int &out)
{
    out = 0;
    if (entity.isNull())
        return Outcome::failure("count solids: no entity");
    return guarded("count solids", [&] {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shapeOf(entity), TopAbs_SOLID, map);
        out = map.Extent();
        return Outcome::success();
    });
}

Outcome getWires(const Entity &entity, std::vector<Wire> &out)
{
    return collect("get wires", entity, TopAbs_WIRE, EntityKind::Wire, out);
}

Outcome getEdges(const Entity &entity, std::vector<Edge> &out)
{
    return collect("get edges", entity, TopAbs_EDGE, EntityKind::Edge, out);
}

Outcome getVertices(const Entity &entity, std::vector<Vertex> &out)
{
    return collect("get vertices", entity, TopAbs_VERTEX, EntityKind::Vertex, out);
}

Outcome vertexPosition(const Vertex &vertex, Vec3 &out)
{
    if (vertex.isNull() || shapeOf(vertex).ShapeType() != TopAbs_VERTEX)
        return Outcome::failure("vertex position: no vertex");
    return guarded("vertex position", [&] {
        out = fromPnt(BRep_Tool::Pnt(TopoDS::Vertex(shapeOf(vertex))));
        return Outcome::success();
    });
}

Outcome edgeEnds(const Edge &edge, Vec3 &start, Vec3 &end)
{
    if (edge.isNull() || shapeOf(edge).ShapeType() != TopAbs_EDGE)
        return Outcome::failure("edge ends: no edge");
    return guarded("edge ends", [&] {
        const TopoDS_Edge e = TopoDS::Edge(shapeOf(edge));
        TopoDS_Vertex v0, v1;
        TopExp::Vertices(e, v0, v1, Standard_True);
        if (v0.IsNull() || v1.IsNull())
            return Outcome::failure("edge ends: the edge is unbounded");
        start = fromPnt(BRep_Tool::Pnt(v0));
        end = fromPnt(BRep_Tool::Pnt(v1));
        return Outcome::success();
    });
}

Outcome facePlane(const Face &face, Vec3 &point, Vec3 &normal)
{
    if (face.isNull() || shapeOf(face).ShapeType() != TopAbs_FACE)
        return Outcome::failure("face plane: no face");
    return guarded("face plane", [&] {
        const TopoDS_Face f = TopoDS::Face(shapeOf(face));
        BRepAdaptor_Surface s(f, Standard_True);
        if (s.GetType() != GeomAbs_Plane)
            return Outcome::failure("face plane: the face is not planar");
        const gp_Pln pl = s.Plane();
        gp_Dir n = pl.Axis().Direction();
        if (f.Orientation() == TopAbs_REVERSED)
            n.Reverse();
        normal = Detail::fromDir(n);
        // A point of the face itself: the first vertex of its boundary.
        TopExp_Explorer ex(f, TopAbs_VERTEX);
        point = ex.More() ? fromPnt(BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())))
                          : fromPnt(pl.Location());
        return Outcome::success();
    });
}

namespace {

// The parts of a shape that bound it: the shells of its solids, and the
// faces, edges and vertices that belong to no solid. Distances to this
// compound are distances to the shape's boundary, never the zero that a
// distance to a solid gives for a point inside it.
TopoDS_Shape boundaryOf(const TopoDS_Shape &s)
{
    if (s.ShapeType() == TopAbs_VERTEX || s.ShapeType() == TopAbs_EDGE ||
        s.ShapeType() == TopAbs_WIRE || s.ShapeType() == TopAbs_FACE ||
        s.ShapeType() == TopAbs_SHELL)
        return s;
    BRep_Builder builder;
    TopoDS_Compound out;
    builder.MakeCompound(out);
    for (TopExp_Explorer ex(s, TopAbs_SHELL); ex.More(); ex.Next())
        builder.Add(out, ex.Current());
    for (TopExp_Explorer ex(s, TopAbs_FACE, TopAbs_SHELL); ex.More(); ex.Next())
        builder.Add(out, ex.Current());
    for (TopExp_Explorer ex(s, TopAbs_EDGE, TopAbs_FACE); ex.More(); ex.Next())
        builder.Add(out, ex.Current());
    for (TopExp_Explorer ex(s, TopAbs_VERTEX, TopAbs_EDGE); ex.More(); ex.Next())
        builder.Add(out, ex.Current());
    return out;
}

// Ray directions of the inside test: fixed, and chosen to lie on no
// coordinate axis or plane, so that rays from ordinary points rarely graze
// the edges and seams of axis-aligned bodies.
const double kRayDirections[][3] = {
    {0.5773, 0.3421, 0.7411},   {-0.3113, 0.8927, 0.3261}, {0.8165, -0.4472, -0.3651},
    {-0.2673, -0.5345, 0.8018}, {0.1826, 0.3651, -0.9129}, {-0.7071, 0.1414, -0.6928},
    {0.4082, 0.8165, -0.4082},
};

// Whether a point that is not on the solid's boundary lies inside it.
//
// The kernel's solid classifier casts one ray towards a point of a face and
// misjudges points near the seam of a cone or a cylinder. Here each ray
// counts its crossings of the boundary; a ray that meets an edge, a seam or
// a face at a tangent is not trusted and the next direction is tried. The
// first side that two trusted rays agree on wins; the kernel's classifier
// decides only when no ray can be trusted.
bool solidContains(const TopoDS_Shape &solid, const gp_Pnt &p)
{
    IntCurvesFace_ShapeIntersector rays;
    rays.Load(solid, kResolution);
    int inside = 0, outside = 0;
    for (const auto &d : kRayDirections) {
        rays.Perform(gp_Lin(p, gp_Dir(d[0], d[1], d[2])), 0.0, Precision::Infinite());
        if (!rays.IsDone())
            continue;
        bool trusted = true;
        int crossings = 0;
        for (int i = 1; i <= rays.NbPnt() && trusted; ++i) {
            trusted = rays.State(i) == TopAbs_IN &&
                      rays.Transition(i) != IntCurveSurface_Tangent &&
                      rays.WParameter(i) > kResolution;
            ++crossings;
        }
        if (!trusted)
            continue;
        (crossings % 2 ? inside : outside) += 1;
        if (inside == 2 || outside == 2)
            break;
    }
    if (inside != outside)
        return inside > outside;
    BRepClass3d_SolidClassifier cls(solid, p, kResolution);
    return cls.State() == TopAbs_IN;
}

bool insideAnySolid(const TopoDS_Shape &s, const gp_Pnt &p)
{
    for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next())
        if (solidContains(ex.Current(), p))
            return true;
    return false;
}

bool hasSolid(const TopoDS_Shape &s)
{
    TopExp_Explorer ex(s, TopAbs_SOLID);
    return ex.More();
}

} // namespace

Outcome pointInBody(const Body &body, const Vec3 &point, Containment &out)
{
    out = Containment::Outside;
    if (body.isNull())
        return Outcome::failure("point in body: no body");
    return guarded("point in body", [&] {
        const TopoDS_Shape &s = shapeOf(body);
        const gp_Pnt p = toPnt(point);
        // A point clearly outside a box that holds the body (the kernel's
        // quick, enlarged box) is outside: no distance needed.
        Bnd_Box quick;
        BRepBndLib::Add(s, quick, Standard_False);
        quick.Enlarge(2 * kResolution);
        if (quick.IsVoid() || quick.IsOut(p))
            return Outcome::success();
        BRepExtrema_DistShapeShape dist(boundaryOf(s), BRepBuilderAPI_MakeVertex(p).Shape());
        if (!dist.IsDone())
            return Outcome::failure("point in body: distance not computed");
        if (dist.Value() <= kResolution)
            out = Containment::Boundary;
        else if (insideAnySolid(s, p))
            out = Containment::Inside;
        return Outcome::success();
    });
}

Outcome entityPointDistance(const Entity &entity, const Vec3 &point, double &distance,
                            Vec3 *closest)
{
    if (entity.isNull())
        return Outcome::failure("entity point distance: no entity");
    return guarded("entity point distance", [&] {
        const TopoDS_Shape &s = shapeOf(entity);
        const gp_Pnt p = toPnt(point);
        BRepExtrema_DistShapeShape dist(boundaryOf(s), BRepBuilderAPI_MakeVertex(p).Shape());
        if (!dist.IsDone() || dist.NbSolution() < 1)
            return Outcome::failure("entity point distance: not computed");
        distance = dist.Value();
        if (closest)
            *closest = fromPnt(dist.PointOnShape1(1));
        if (distance > kResolution && insideAnySolid(s, p)) {
            distance = 0.0;
            if (closest)
                *closest = point;
        }
        return Outcome::success();
    });
}

Outcome entitiesTouch(const Entity &a, const Entity &b, bool &touch)
{
    touch = false;
    if (a.isNull() || b.isNull())
        return Outcome::failure("entities touch: missing entity");
    return guarded("entities touch", [&] {
        const TopoDS_Shape &sa = shapeOf(a), &sb = shapeOf(b);
        BRepExtrema_DistShapeShape dist(boundaryOf(sa), boundaryOf(sb));
        if (!dist.IsDone())
            return Outcome::failure("entities touch: distance not computed");
        touch = dist.Value() <= kResolution;
        // Boundaries apart: one entity may still lie inside a solid of the
        // other; then each of its vertices does.
        const auto within = [](const TopoDS_Shape &inner, const TopoDS_Shape &outer) {
            if (!hasSolid(outer))
                return false;
            for (TopExp_Explorer ex(inner, TopAbs_VERTEX); ex.More(); ex.Next())
                if (insideAnySolid(outer, BRep_Tool::Pnt(TopoDS::Vertex(ex.Current()))))
                    return true;
            return false;
        };
        if (!touch)
            touch = within(sb, sa) || within(sa, sb);
        return Outcome::success();
    });
}

Outcome edgeMeets(const Edge &edge, const Entity &entity, bool &meets)
{
    meets = false;
    if (edge.isNull() || entity.isNull())
        return Outcome::failure("edge meets: missing entity");
    return entitiesTouch(edge, entity, meets);
}

Outcome volumeOf(const Entity &entity, double &out)
{
    out = 0.0;
    if (entity.isNull())
        return Outcome::failure("volume: no entity");
    return guarded("volume", [&] {
        GProp_GProps props;
        // Adaptive integration: exact enough for freeform faces too.
        BRepGProp::VolumeProperties(shapeOf(entity), props, 1e-10);
        out = props.Mass();
        return Outcome::success();
    });
}

Outcome areaOf(const Entity &entity, double &out)
{
    out = 0.0;
    if (entity.isNull())
        return Outcome::failure("area: no entity");
    return guarded("area", [&] {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(shapeOf(entity), props, 1e-10);
        out = props.Mass();
        return Outcome::success();
    });
}

Outcome lengthOf(const Entity &entity, double &out)
{
    out = 0.0;
    if (entity.isNull())
        return Outcome::failure("length: no entity");
    return guarded("length", [&] {
        // Each edge once, integrated adaptively along its curve.
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shapeOf(entity), TopAbs_EDGE, edges);
        double total = 0.0;
        for (int i = 1; i <= edges.Extent(); ++i) {
            const TopoDS_Edge e = TopoDS::Edge(edges(i));
            if (BRep_Tool::Degenerated(e))
                continue;
            BRepAdaptor_Curve c(e);
            total += GCPnts_AbscissaPoint::Length(c, 1e-10);
        }
        out = total;
        return Outcome::success();
    });
}

} // namespace Modeller
