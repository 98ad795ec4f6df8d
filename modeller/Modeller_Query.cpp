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

Outcome pointInBody(const Body &body, const Vec3 &point, Containment &out)
{
    out = Containment::Outside;
    if (body.isNull())
        return Outcome::failure("point in body: no body");
    return guarded("point in body", [&] {
        const TopoDS_Shape &s = shapeOf(body);
        for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next()) {
            BRepClass3d_SolidClassifier cls(ex.Current(), toPnt(point), kResolution);
            const TopAbs_State st = cls.State();
            if (st == TopAbs_IN) {
                out = Containment::Inside;
                return Outcome::success();
            }
            if (st == TopAbs_ON)
                out = Containment::Boundary;
        }
        if (out == Containment::Boundary)
            return Outcome::success();
        BRepExtrema_DistShapeShape dist(s, BRepBuilderAPI_MakeVertex(toPnt(point)).Shape());
        if (!dist.IsDone())
            return Outcome::failure("point in body: distance not computed");
        if (dist.Value() <= kResolution)
            out = Containment::Boundary;
        return Outcome::success();
    });
}

Outcome entityPointDistance(const Entity &entity, const Vec3 &point, double &distance,
                            Vec3 *closest)
{
    if (entity.isNull())
        return Outcome::failure("entity point distance: no entity");
    return guarded("entity point distance", [&] {
        BRepExtrema_DistShapeShape dist(shapeOf(entity),
                                        BRepBuilderAPI_MakeVertex(toPnt(point)).Shape());
        if (!dist.IsDone() || dist.NbSolution() < 1)
            return Outcome::failure("entity point distance: not computed");
        distance = dist.Value();
        if (closest)
            *closest = dist.InnerSolution() ? point : fromPnt(dist.PointOnShape1(1));
        return Outcome::success();
    });
}

Outcome entitiesTouch(const Entity &a, const Entity &b, bool &touch)
{
    touch = false;
    if (a.isNull() || b.isNull())
        return Outcome::failure("entities touch: missing entity");
    return guarded("entities touch", [&] {
        BRepExtrema_DistShapeShape dist(shapeOf(a), shapeOf(b));
        if (!dist.IsDone())
            return Outcome::failure("entities touch: distance not computed");
        touch = dist.Value() <= kResolution;
        return Outcome::success();
    });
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
