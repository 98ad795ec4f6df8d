#include "Modeller_Regions.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_StepModel.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Iterator.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <functional>
#include <sstream>
#include <map>

namespace Modeller {

using Detail::guarded;
using Detail::shapeOf;
using Detail::toPnt;
using Detail::wrapBody;

namespace {

bool finite(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TopoDS_Compound compound(const std::vector<TopoDS_Shape> &parts)
{
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (const TopoDS_Shape &p : parts)
        builder.Add(c, p);
    return c;
}

bool holdsGeometry(const TopoDS_Shape &s)
{
    return !s.IsNull() && TopExp_Explorer(s, TopAbs_VERTEX).More();
}

// The faces of the shape, each once.
std::vector<TopoDS_Shape> facesOf(const TopoDS_Shape &s)
{
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(s, TopAbs_FACE, map);
    std::vector<TopoDS_Shape> out;
    for (int i = 1; i <= map.Extent(); ++i)
        out.push_back(map(i));
    return out;
}

// The edges of the shape that belong to no face, each once.
std::vector<TopoDS_Shape> freeEdgesOf(const TopoDS_Shape &s)
{
    TopTools_IndexedDataMapOfShapeListOfShape owners;
    TopExp::MapShapesAndAncestors(s, TopAbs_EDGE, TopAbs_FACE, owners);
    std::vector<TopoDS_Shape> out;
    for (int i = 1; i <= owners.Extent(); ++i)
        if (owners(i).IsEmpty())
            out.push_back(owners.FindKey(i));
    return out;
}

TopoDS_Shape unified(const TopoDS_Shape &s)
{
    ShapeUpgrade_UnifySameDomain unify(s, Standard_True, Standard_True, Standard_False);
    unify.SetLinearTolerance(kDrawingTolerance);
    unify.Build();
    return unify.Shape();
}

} // namespace

bool samePoint(const Vec3 &a, const Vec3 &b) { return (a - b).length() < kDrawingTolerance; }

Outcome makeEdgeArcThrough(const Vec3 &start, const Vec3 &middle, const Vec3 &end, Edge &out)
{
    out = Edge();
    if (!finite(start) || !finite(middle) || !finite(end))
        return Outcome::failure("make arc edge: position is not finite");
    if (samePoint(start, middle) || samePoint(middle, end) || samePoint(start, end))
        return Outcome::failure("make arc edge: two of the three points are the same");
    const Vec3 u = middle - start, v = end - start;
    if (u.cross(v).length() < kDrawingTolerance * std::max(u.length(), v.length()))
        return Outcome::failure("make arc edge: the three points lie on one line");
    return guarded("make arc edge", [&] {
        GC_MakeArcOfCircle arc(toPnt(start), toPnt(middle), toPnt(end));
        if (!arc.IsDone())
            return Outcome::failure("make arc edge: no arc through the points");
        BRepBuilderAPI_MakeEdge mk(arc.Value());
        if (!mk.IsDone())
            return Outcome::failure("make arc edge: edge not made");
        out = Detail::EntityData::wrap<Edge>(EntityKind::Edge, mk.Edge());
        return Outcome::success();
    });
}

Outcome makeEdgeWires(const std::vector<Edge> &edges, std::vector<Body> &out)
{
    Handle(TopTools_HSequenceOfShape) in = new TopTools_HSequenceOfShape;
    for (const Edge &e : edges)
        if (!e.isNull())
            in->Append(shapeOf(e));
    if (in->Length() == 0)
        return Outcome::failure("make edge wires: no edges");
    return guarded("make edge wires", [&] {
        Handle(TopTools_HSequenceOfShape) wires;
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(in, kDrawingTolerance, Standard_False, wires);
        if (wires.IsNull() || wires->Length() == 0)
            return Outcome::failure("make edge wires: no wire made");
        for (int i = 1; i <= wires->Length(); ++i)
            out.push_back(wrapBody(wires->Value(i)));
        return Outcome::success();
    });
}

Outcome coverPolygon(const std::vector<Vec3> &points, Body &out)
{
    out = Body();
    std::vector<Vec3> p;
    for (const Vec3 &v : points) {
        if (!finite(v))
            return Outcome::failure("cover polygon: position is not finite");
        if (p.empty() || !samePoint(p.back(), v))
            p.push_back(v);
    }
    while (p.size() > 1 && samePoint(p.front(), p.back()))
        p.pop_back();
    if (p.size() < 3)
        return Outcome::failure("cover polygon: fewer than three distinct points");
    // Newell's normal: its length is twice the enclosed area.
    Vec3 n;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec3 &a = p[i], &b = p[(i + 1) % p.size()];
        n += Vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    double size = 0.0;
    for (const Vec3 &v : p)
        size = std::max(size, (v - p[0]).length());
    if (!(n.length() * 0.5 > kDrawingTolerance * size))
        return Outcome::failure("cover polygon: the polygon encloses no area");
    const Vec3 unit = n.normalized();
    for (const Vec3 &v : p)
        if (std::fabs((v - p[0]).dot(unit)) > kDrawingTolerance)
            return Outcome::failure("cover polygon: the points do not lie in one plane");
    return guarded("cover polygon", [&] {
        BRepBuilderAPI_MakePolygon poly;
        for (const Vec3 &v : p)
            poly.Add(toPnt(v));
        poly.Close();
        if (!poly.IsDone())
            return Outcome::failure("cover polygon: no polygon");
        // The plane's normal runs with the polygon's sense, so the wire
        // bounds the face from inside.
        const gp_Pln plane(toPnt(p[0]), gp_Dir(unit.x, unit.y, unit.z));
        BRepBuilderAPI_MakeFace mk(plane, poly.Wire(), Standard_False);
        if (!mk.IsDone())
            return Outcome::failure("cover polygon: face not made");
        out = wrapBody(mk.Face());
        return Outcome::success();
    });
}

Outcome makeTriangleFace(const Vec3 &a, const Vec3 &b, const Vec3 &c, Face &out)
{
    out = Face();
    if (!finite(a) || !finite(b) || !finite(c))
        return Outcome::failure("make triangle: position is not finite");
    const Vec3 u = b - a, v = c - a;
    if (u.cross(v).length() < kDrawingTolerance * std::max(u.length(), v.length()))
        return Outcome::failure("make triangle: the corners lie on one line");
    return guarded("make triangle", [&] {
        BRepBuilderAPI_MakePolygon poly(toPnt(a), toPnt(b), toPnt(c), Standard_True);
        BRepBuilderAPI_MakeFace mk(poly.Wire(), Standard_True);
        if (!mk.IsDone())
            return Outcome::failure("make triangle: face not made");
        out = Detail::EntityData::wrap<Face>(EntityKind::Face, mk.Face());
        return Outcome::success();
    });
}

Outcome uniteAll(std::vector<Body> &tools, Body &blank)
{
    if (blank.isNull())
        return Outcome::failure("unite all: no blank");
    std::vector<TopoDS_Shape> parts;
    if (holdsGeometry(shapeOf(blank)))
        parts.push_back(shapeOf(blank));
    for (const Body &t : tools)
        if (holdsGeometry(shapeOf(t)))
            parts.push_back(shapeOf(t));
    return guarded("unite all", [&] {
        TopoDS_Shape result;
        if (parts.empty()) {
            result = shapeOf(blank);
        } else if (parts.size() == 1) {
            result = parts[0];
        } else {
            TopTools_ListOfShape args, rest;
            args.Append(parts[0]);
            for (size_t i = 1; i < parts.size(); ++i)
                rest.Append(parts[i]);
            BRepAlgoAPI_Fuse fuse;
            fuse.SetArguments(args);
            fuse.SetTools(rest);
            fuse.SetRunParallel(Standard_False);
            fuse.Build();
            if (!fuse.IsDone() || fuse.HasErrors())
                return Outcome::failure("unite all: boolean failed");
            result = fuse.Shape();
        }
        blank.data()->shape = result;
        for (Body &t : tools)
            t.release();
        return Outcome::success();
    });
}

Outcome oddCoverRegion(const std::vector<Body> &sheets, Body &out)
{
    out = Body();
    std::vector<TopoDS_Shape> faces;
    for (const Body &s : sheets)
        if (!s.isNull())
            for (const TopoDS_Shape &f : facesOf(shapeOf(s)))
                faces.push_back(f);
    return guarded("odd cover region", [&] {
        if (faces.empty()) {
            out = wrapBody(compound({}), true);
            return Outcome::success();
        }
        if (faces.size() == 1) {
            out = wrapBody(faces[0], true);
            return Outcome::success();
        }
        TopTools_ListOfShape args;
        for (const TopoDS_Shape &f : faces)
            args.Append(f);
        BRepAlgoAPI_BuilderAlgo fuse;
        fuse.SetArguments(args);
        fuse.SetRunParallel(Standard_False);
        fuse.Build();
        if (!fuse.IsDone() || fuse.HasErrors()) {
            std::ostringstream report;
            fuse.DumpErrors(report);
            return Outcome::failure("odd cover region: general fuse failed: " + report.str());
        }
        // How many of the faces each piece of the fuse covers; coinciding
        // pieces of two faces are one shape of the fuse.
        TopTools_IndexedMapOfShape pieces;
        std::vector<int> cover;
        for (const TopoDS_Shape &f : faces) {
            if (fuse.IsDeleted(f))
                continue;
            TopTools_ListOfShape images = fuse.Modified(f);
            if (images.IsEmpty())
                images.Append(f);
            TopTools_IndexedMapOfShape once;
            for (const TopoDS_Shape &p : images)
                if (p.ShapeType() == TopAbs_FACE)
                    once.Add(p);
            for (int i = 1; i <= once.Extent(); ++i) {
                const int k = pieces.Add(once(i));
                if (k > static_cast<int>(cover.size()))
                    cover.push_back(0);
                ++cover[static_cast<size_t>(k - 1)];
            }
        }
        std::vector<TopoDS_Shape> kept;
        for (int i = 1; i <= pieces.Extent(); ++i)
            if (cover[static_cast<size_t>(i - 1)] % 2 == 1)
                kept.push_back(pieces(i));
        if (kept.empty()) {
            out = wrapBody(compound({}), true);
            return Outcome::success();
        }
        out = wrapBody(unified(compound(kept)), true);
        return Outcome::success();
    });
}

Outcome sweepAlongVector(Body &body, const Vec3 &vector, bool solid)
{
    if (body.isNull() || !holdsGeometry(shapeOf(body)))
        return Outcome::failure("sweep along vector: no geometry");
    if (!finite(vector) || vector.length() < kDrawingTolerance)
        return Outcome::failure("sweep along vector: the vector is shorter than the tolerance");
    return guarded("sweep along vector", [&] {
        const TopoDS_Shape s = shapeOf(body);
        std::vector<TopoDS_Shape> parts;
        const gp_Vec v = Detail::toVec(vector);
        auto prism = [&](const TopoDS_Shape &p) {
            BRepPrimAPI_MakePrism mk(p, v, Standard_False, Standard_True);
            mk.Build();
            if (!mk.IsDone())
                return false;
            parts.push_back(mk.Shape());
            return true;
        };
        const std::vector<TopoDS_Shape> faces = facesOf(s);
        if (solid) {
            // Face by face: the faces of a planar region are apart once
            // merged, and the sweep of one compound of many faces costs far
            // more than the sweeps of its faces.
            for (const TopoDS_Shape &f : faces)
                if (!prism(f))
                    return Outcome::failure("sweep along vector: a face was not swept");
        } else {
            // Faces stay as they are; their edges sweep into sheets.
            TopTools_IndexedMapOfShape edges;
            for (const TopoDS_Shape &f : faces) {
                parts.push_back(f);
                TopExp::MapShapes(f, TopAbs_EDGE, edges);
            }
            std::vector<TopoDS_Shape> es;
            for (int i = 1; i <= edges.Extent(); ++i)
                es.push_back(edges(i));
            if (!es.empty() && !prism(compound(es)))
                return Outcome::failure("sweep along vector: edges not swept");
        }
        const std::vector<TopoDS_Shape> free = freeEdgesOf(s);
        if (!free.empty() && !prism(compound(free)))
            return Outcome::failure("sweep along vector: wire edges not swept");
        body.data()->shape = parts.size() == 1 ? parts[0] : compound(parts);
        if (solid && !faces.empty())
            body.setSheet(false);
        return Outcome::success();
    });
}

Outcome healBody(Body &body)
{
    if (body.isNull())
        return Outcome::failure("heal body: no body");
    if (!holdsGeometry(shapeOf(body)))
        return Outcome::success();
    return guarded("heal body", [&] {
        TopoDS_Shape s = shapeOf(body);
        if (!facesOf(s).empty()) {
            BRepBuilderAPI_Sewing sewing(kDrawingTolerance);
            sewing.Add(s);
            sewing.Perform();
            if (!sewing.SewedShape().IsNull())
                s = sewing.SewedShape();
        }
        ShapeFix_Shape fix(s);
        fix.SetPrecision(kDrawingTolerance);
        fix.SetMaxTolerance(kDrawingTolerance * 10.0);
        fix.Perform();
        if (fix.Shape().IsNull())
            return Outcome::failure("heal body: shape fixing gave no shape");
        body.data()->shape = fix.Shape();
        return Outcome::success();
    });
}

Outcome mergeFaces(Body &body)
{
    if (body.isNull())
        return Outcome::failure("merge faces: no body");
    if (!holdsGeometry(shapeOf(body)))
        return Outcome::success();
    return guarded("merge faces", [&] {
        body.data()->shape = unified(shapeOf(body));
        return Outcome::success();
    });
}

Outcome writeStepFile(const std::string &path, const std::vector<Body> &bodies,
                      const StepFileInfo &info)
{
    if (!std::isfinite(info.millimetresPerUnit) || !(info.millimetresPerUnit > 0.0))
        return Outcome::failure("write STEP file " + path + ": the unit is not a positive length");
    return guarded("write STEP file", [&] {
        // One flat compound: the file holds one product, not an assembly of
        // the bodies' nested compounds.
        std::vector<TopoDS_Shape> parts;
        std::function<void(const TopoDS_Shape &)> flatten = [&](const TopoDS_Shape &s) {
            if (s.ShapeType() == TopAbs_COMPOUND) {
                for (TopoDS_Iterator it(s); it.More(); it.Next())
                    flatten(it.Value()); // carries the compound's placement
            } else if (holdsGeometry(s)) {
                parts.push_back(s);
            }
        };
        for (const Body &b : bodies)
            if (holdsGeometry(shapeOf(b)))
                flatten(shapeOf(b));
        TopoDS_Shape all = parts.size() == 1 ? parts[0] : compound(parts);
        if (!parts.empty() && std::fabs(info.millimetresPerUnit - 1.0) > 0.0) {
            gp_Trsf scale;
            scale.SetScale(gp_Pnt(0, 0, 0), info.millimetresPerUnit);
            BRepBuilderAPI_Transform mk(all, scale, Standard_True);
            if (!mk.IsDone())
                return Outcome::failure("write STEP file " + path + ": scaling to millimetres failed");
            all = mk.Shape();
        }
        // The translation reports its statistics to the console; a tile file
        // is written quietly.
        const Handle(Message_Messenger) &messenger = Message::DefaultMessenger();
        const Message_SequenceOfPrinters printers = messenger->Printers();
        messenger->ChangePrinters().Clear();
        struct Restore {
            const Handle(Message_Messenger) &m;
            const Message_SequenceOfPrinters &p;
            ~Restore() { m->ChangePrinters() = p; }
        } restore{messenger, printers};
        STEPControl_Writer writer;
        Interface_Static::SetCVal("write.step.schema", "AP214IS");
        Interface_Static::SetCVal("write.step.unit", "MM");
        Interface_Static::SetCVal("xstep.cascade.unit", "MM");
        Interface_Static::SetCVal("write.step.product.name", info.productName.c_str());
        // 3-D curves only: the readers rebuild the curves on the surfaces.
        Interface_Static::SetIVal("write.surfacecurve.mode", 0);
        Interface_Static::SetIVal("write.step.assembly", 0);
        if (parts.empty())
            return Outcome::failure("write STEP file " + path + ": there is no geometry to write");
        if (writer.Transfer(all, STEPControl_AsIs) != IFSelect_RetDone)
            return Outcome::failure("write STEP file " + path + ": the shapes could not be translated");
        // The product is named as given (the translator numbers its names).
        const Handle(StepData_StepModel) model = writer.Model();
        for (int i = 1; !model.IsNull() && i <= model->NbEntities(); ++i) {
            const Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i));
            if (product.IsNull())
                continue;
            product->SetId(new TCollection_HAsciiString(info.productName.c_str()));
            product->SetName(new TCollection_HAsciiString(info.productName.c_str()));
        }
        if (writer.Write(path.c_str()) != IFSelect_RetDone)
            return Outcome::failure("write STEP file " + path + ": the file could not be written");
        return Outcome::success();
    });
}

} // namespace Modeller
