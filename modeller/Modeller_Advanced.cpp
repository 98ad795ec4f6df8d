/*
 * Edits and builds bodies on the Open CASCADE kernel: lofts and sweeps, wires projected or wrapped
 * onto faces, loops covered, sheets sewn or thickened, solids hollowed, shapes warped. An
 * operation checks its arguments, works on the shape obtained with shapeOf inside a guarded
 * lambda, and stores its result through wrapBody. Operations that change a body in place assign it
 * as their last step, so a failure they return leaves it as it was. freeParts and joinedWires take
 * shapes apart, compoundOf puts them together, and imprint splits faces for both projections. No
 * state is kept between calls.
 */
#include "Modeller_Advanced.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Kits.h"
#include "Modeller_Tolerance.h"
#include "Modeller_Topology.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepTools.hxx>
#include <BRepTools_Modification.hxx>
#include <BRepTools_Modifier.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom2d_Curve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include <cmath>

namespace Modeller {

using Detail::fromPnt;
using Detail::fromVec;
using Detail::guarded;
using Detail::kits;
using Detail::shapeOf;
using Detail::toPnt;
using Detail::toVec;
using Detail::wrapBody;

namespace {

constexpr double kPi = 3.141592653589793;

// IsSame compares the underlying shape and its location but not the orientation, so a face taken
// from s is found whichever way round it is stored. A geometrically equal copy does not match.
bool holds(const TopoDS_Shape &s, const TopoDS_Shape &part, TopAbs_ShapeEnum type)
{
    for (TopExp_Explorer ex(s, type); ex.More(); ex.Next())
        if (ex.Current().IsSame(part))
            return true;
    return false;
}

// The parts are referenced, not copied, so edges and vertices they share stay shared. An empty
// list gives a compound without children, which makeEmptyBody relies on.
TopoDS_Compound compoundOf(const std::vector<TopoDS_Shape> &parts)
{
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (const TopoDS_Shape &p : parts)
        builder.Add(c, p);
    return c;
}

// Distinct sub-shapes of a type that lie under no `avoid` shape, walk order.
std::vector<TopoDS_Shape> freeParts(const TopoDS_Shape &s, TopAbs_ShapeEnum type, TopAbs_ShapeEnum avoid)
{
    // The explorer visits a shared sub-shape once per use; the map keeps the first visit. A cube's
    // edges are met 24 times, four per face, and come out as 12. Passing TopAbs_SHAPE as avoid
    // excludes nothing.
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer ex(s, type, avoid); ex.More(); ex.Next())
        seen.Add(ex.Current());
    std::vector<TopoDS_Shape> out;
    for (int i = 1; i <= seen.Extent(); ++i)
        out.push_back(seen(i));
    return out;
}

// The wires of the edges of s (all edges, or only those in no face), joined
// where they meet.
std::vector<TopoDS_Wire> joinedWires(const TopoDS_Shape &s, bool freeOnly)
{
    Handle(TopTools_HSequenceOfShape) in = new TopTools_HSequenceOfShape;
    // Degenerated edges, such as the one at a cone's apex, have no 3-D curve to join or sweep, so
    // they are left out.
    for (const TopoDS_Shape &e : freeParts(s, TopAbs_EDGE, freeOnly ? TopAbs_FACE : TopAbs_SHAPE))
        if (!BRep_Tool::Degenerated(TopoDS::Edge(e)))
            in->Append(e);
    std::vector<TopoDS_Wire> out;
    if (in->Length() == 0)
        return out;
    Handle(TopTools_HSequenceOfShape) wires;
    // Standard_False joins edges whose end points lie within kResolution even when they share no
    // vertex, so edges that came from separate shapes still form one wire.
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(in, kResolution, Standard_False, wires);
    if (wires.IsNull())
        return out;
    for (int i = 1; i <= wires->Length(); ++i)
        out.push_back(TopoDS::Wire(wires->Value(i)));
    return out;
}

// Splits the faces of body along the edges of `cut` (when there are any).
Outcome imprint(Body &body, const TopoDS_Shape &cut, const char *what)
{
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(cut, TopAbs_EDGE, edges);
    // Success here leaves the body unchanged, so a caller cannot tell from the outcome alone
    // whether a face was split.
    if (edges.Extent() == 0)
        return Outcome::success(); // nothing meets the body
    // The body is the argument and the cut the tool: the result is made of the pieces of the body,
    // while the tool's edges merely divide its faces.
    BRepAlgoAPI_Splitter splitter;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(shapeOf(body));
    tools.Append(cut);
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.Build();
    if (!splitter.IsDone() || splitter.Shape().IsNull())
        return Outcome::failure(std::string(what) + ": the kernel could not imprint the wire");
    body = wrapBody(splitter.Shape(), body.isSheet());
    return Outcome::success();
}

// The shape itself when it is one solid, else its one solid, else nothing.
TopoDS_Shape oneSolid(const TopoDS_Shape &s)
{
    if (s.IsNull())
        return s;
    if (s.ShapeType() == TopAbs_SOLID)
        return s;
    // Kernel operations may hand back a compound around a single solid, which is unpacked here.
    // With two or more solids the function ends in a null shape, which hollowBody reports as not
    // one solid.
    std::vector<TopoDS_Shape> solids = freeParts(s, TopAbs_SOLID, TopAbs_SHAPE);
    if (solids.size() == 1)
        return solids[0];
    // With no solid present, a lone closed shell is filled to make one. An open shell bounds no
    // volume and gives a null shape.
    if (solids.empty()) {
        std::vector<TopoDS_Shape> shells = freeParts(s, TopAbs_SHELL, TopAbs_SOLID);
        if (shells.size() == 1 && BRep_Tool::IsClosed(shells[0])) {
            BRepBuilderAPI_MakeSolid mk(TopoDS::Shell(shells[0]));
            if (mk.IsDone())
                return mk.Solid();
        }
    }
    return TopoDS_Shape();
}

// Outward offset (d > 0) or inward (d < 0) of a solid, with sharp corners.
TopoDS_Shape offsetSolid(const TopoDS_Shape &solid, double d)
{
    // The offset need not come back as a bare solid; oneSolid reduces it to one or to null, so the
    // caller has a single failure test.
    const TopoDS_Shape offset = kits().offsetSolid(solid, d, kResolution);
    if (offset.IsNull())
        return TopoDS_Shape();
    return oneSolid(offset);
}

} // namespace

// The loft runs between the outer wires alone, so holes in either face have no effect. out is
// reset first and holds no earlier result after a failure.
Outcome loftFaces(const Face &a, const Face &b, Body &out)
{
    out = Body();
    if (a.isNull() || b.isNull())
        return Outcome::failure("loft faces: missing face");
    return guarded("loft faces", [&] {
        const TopoDS_Wire wa = BRepTools::OuterWire(TopoDS::Face(shapeOf(a)));
        const TopoDS_Wire wb = BRepTools::OuterWire(TopoDS::Face(shapeOf(b)));
        if (wa.IsNull() || wb.IsNull())
            return Outcome::failure("loft faces: a face has no outer wire");
        const TopoDS_Shape loft = kits().loft({wa, wb}, true, true, kResolution, true);
        if (loft.IsNull())
            return Outcome::failure("loft faces: the kernel made no loft");
        out = wrapBody(loft);
        return Outcome::success();
    });
}

// Sweeps the wire into ribbons along the direction, intersects them with the body and splits its
// faces along the intersection curves. What the ribbon crosses is marked, near and far side alike:
// with a block whose top lies 3 and whose bottom lies 10 from the wire, a distance of 5 reaches
// the top, a distance of 12 both.
Outcome projectWireAlong(const Body &wire, Body &body, const Vec3 &direction, double distance)
{
    if (wire.isNull() || body.isNull())
        return Outcome::failure("project wire: missing wire or body");
    // The negated comparisons refuse NaN as well as zero and negative values.
    if (!(direction.length() > 0.0) || !(distance > 0.0))
        return Outcome::failure("project wire: no direction or distance");
    return guarded("project wire", [&] {
        // Normalising first makes distance the true reach: direction (0, 0, 2) with distance 5
        // sweeps by (0, 0, 5).
        const Vec3 v = direction.normalized() * distance;
        std::vector<TopoDS_Shape> sweeps;
        for (const TopoDS_Wire &w : joinedWires(shapeOf(wire), false)) {
            BRepPrimAPI_MakePrism prism(w, toVec(v));
            if (prism.IsDone())
                sweeps.push_back(prism.Shape());
        }
        if (sweeps.empty())
            return Outcome::failure("project wire: the wire has no edges to project");
        // Standard_False puts off the computation until Build(), so that the approximation and the
        // curves on the body's faces can be requested first.
        BRepAlgoAPI_Section section(shapeOf(body), compoundOf(sweeps), Standard_False);
        section.Approximation(Standard_True);
        section.ComputePCurveOn1(Standard_True);
        section.Build();
        if (!section.IsDone())
            return Outcome::failure("project wire: the kernel could not project the wire");
        return imprint(body, section.Shape(), "project wire");
    });
}

// Projects the wire along the surface normals of the body, keeps the nearest image of each wire
// edge, joins the images into wires and imprints them. Unlike projectWireAlong it takes no
// direction and no reach.
Outcome projectWireToBody(const Body &wire, Body &body)
{
    if (wire.isNull() || body.isNull())
        return Outcome::failure("project wire to body: missing wire or body");
    return guarded("project wire to body", [&] {
        const std::vector<TopoDS_Wire> wires = joinedWires(shapeOf(wire), false);
        if (wires.empty())
            return Outcome::failure("project wire to body: the wire has no edges");
        // The two lists run in step: sources[i] is read as the wire edge that gave projected[i].
        std::vector<TopoDS_Shape> projected, sources;
        if (!kits().normalProjection(shapeOf(body), wires, projected, sources))
            return Outcome::failure("project wire to body: the kernel could not project the wire");
        // The kernel projects each edge onto every face it reaches: keep,
        // for each edge of the wire, the projections nearest to it.
        std::vector<TopoDS_Shape> ancestors;
        std::vector<double> distances;
        for (std::size_t i = 0; i < projected.size(); ++i) {
            const TopoDS_Edge e = TopoDS::Edge(projected[i]);
            const TopoDS_Shape &source = sources[i];
            // The distance is taken from the middle of the projected edge to its source edge.
            // Without a known source it is measured to the whole wire instead.
            BRepAdaptor_Curve c(e);
            const gp_Pnt mid = c.Value(0.5 * (c.FirstParameter() + c.LastParameter()));
            BRepExtrema_DistShapeShape dist(BRepBuilderAPI_MakeVertex(mid).Vertex(),
                                            source.IsNull() ? shapeOf(wire) : source);
            ancestors.push_back(source);
            distances.push_back(dist.IsDone() ? dist.Value() : 0.0);
        }
        // A projection is dropped when another one of the same source edge is nearer by more than
        // a small relative margin. Distances 2 and 5 keep the first alone; 2 and 2.000001 keep
        // both, since the margin there is about 0.000003. Equal distances therefore do not
        // eliminate each other.
        std::vector<TopoDS_Shape> nearest;
        for (size_t i = 0; i < ancestors.size(); ++i) {
            bool best = true;
            for (size_t k = 0; k < ancestors.size() && best; ++k)
                if (k != i && ancestors[k].IsSame(ancestors[i]) &&
                    distances[k] < distances[i] - 1e-6 * (1.0 + distances[i]))
                    best = false;
            if (best)
                nearest.push_back(projected[i]);
        }
        // The projected edges do not share their end points: join them into
        // wires so that they close the loops that split the faces.
        std::vector<TopoDS_Shape> loops;
        Handle(TopTools_HSequenceOfShape) in = new TopTools_HSequenceOfShape;
        for (const TopoDS_Shape &edge : nearest)
            in->Append(edge);
        Handle(TopTools_HSequenceOfShape) ordered;
        if (in->Length() > 0)
            ShapeAnalysis_FreeBounds::ConnectEdgesToWires(in, 1e-4, Standard_False, ordered);
        for (int i = 1; !ordered.IsNull() && i <= ordered->Length(); ++i) {
            // Adding the ordered edges one at a time lets MakeWire replace coincident end points
            // by shared vertices. If it cannot, the ordered wire is used as it stands, so the loop
            // is not lost.
            BRepBuilderAPI_MakeWire joined;
            for (BRepTools_WireExplorer ex(TopoDS::Wire(ordered->Value(i))); ex.More(); ex.Next())
                joined.Add(ex.Current());
            loops.push_back(joined.IsDone() ? TopoDS_Shape(joined.Wire()) : ordered->Value(i));
        }
        return imprint(body, compoundOf(loops), "project wire to body");
    });
}

// Fills closed planar loops of free edges with faces. Success with covered still false means that
// no loop could be filled and that the body is unchanged.
Outcome coverPlanarWires(Body &body, bool &covered)
{
    covered = false;
    if (body.isNull())
        return Outcome::failure("cover planar wires: no body");
    return guarded("cover planar wires", [&] {
        const TopoDS_Shape s = shapeOf(body);
        std::vector<TopoDS_Shape> faces;
        for (const TopoDS_Wire &w : joinedWires(s, true)) {
            if (!BRep_Tool::IsClosed(w))
                continue;
            // Standard_True accepts planes alone, so a closed loop that is not flat fails here and
            // later stays a wire.
            BRepBuilderAPI_MakeFace mk(w, Standard_True);
            if (!mk.IsDone())
                continue;
            // For surface properties Mass() is the area. Its sign is ignored, as a face's
            // orientation says nothing about whether the loop encloses something.
            GProp_GProps props;
            BRepGProp::SurfaceProperties(mk.Face(), props);
            Bnd_Box extent;
            if (!(std::fabs(props.Mass()) > kResolution))
                continue; // a loop on one line encloses nothing
            faces.push_back(mk.Face());
        }
        if (faces.empty())
            return Outcome::success();
        // The body keeps its solids, faces and points; its free edges are
        // replaced by the new faces (which hold them).
        std::vector<TopoDS_Shape> parts;
        for (TopoDS_Iterator it(s); it.More(); it.Next()) {
            const TopoDS_Shape &p = it.Value();
            TopExp_Explorer faceIn(p, TopAbs_FACE);
            if (p.ShapeType() == TopAbs_VERTEX || faceIn.More())
                parts.push_back(p);
        }
        // A solid, shell or single face is one part, not a container of parts: split into its
        // children it would lose the structure that holds them together, so it is kept whole.
        if (s.ShapeType() != TopAbs_COMPOUND && s.ShapeType() != TopAbs_WIRE &&
            s.ShapeType() != TopAbs_EDGE) {
            parts.clear();
            parts.push_back(s);
        }
        // Loops that were not covered stay as wires.
        TopTools_IndexedMapOfShape used;
        for (const TopoDS_Shape &f : faces)
            TopExp::MapShapes(f, TopAbs_EDGE, used);
        std::vector<TopoDS_Shape> rest;
        for (const TopoDS_Wire &w : joinedWires(s, true)) {
            // One edge found in a new face is enough to count the wire as covered. The map ignores
            // orientation, so an edge that runs the other way in the face still matches.
            bool inFace = false;
            for (TopExp_Explorer ex(w, TopAbs_EDGE); ex.More() && !inFace; ex.Next())
                inFace = used.Contains(ex.Current());
            if (!inFace)
                rest.push_back(w);
        }
        std::vector<TopoDS_Shape> all = parts;
        all.insert(all.end(), faces.begin(), faces.end());
        all.insert(all.end(), rest.begin(), rest.end());
        body = wrapBody(all.size() == 1 ? all[0] : compoundOf(all), body.isSheet());
        covered = true;
        return Outcome::success();
    });
}

// Groups the two shapes without a boolean operation: overlapping solids stay separate and
// coincident faces stay double. The result keeps the sheet flag of into.
Outcome combineBody(const Body &from, Body &into)
{
    if (from.isNull() || into.isNull())
        return Outcome::failure("combine body: missing body");
    return guarded("combine body", [&] {
        std::vector<TopoDS_Shape> parts;
        const TopoDS_Shape &a = shapeOf(into);
        if (a.ShapeType() == TopAbs_COMPOUND) {
            // The children of an existing compound are taken over one by one, so repeated calls
            // widen one compound instead of nesting it deeper. The shape of from goes in as a
            // single child, even when it is a compound itself.
            for (TopoDS_Iterator it(a); it.More(); it.Next())
                parts.push_back(it.Value());
        } else {
            parts.push_back(a);
        }
        parts.push_back(shapeOf(from));
        into = wrapBody(compoundOf(parts), into.isSheet());
        return Outcome::success();
    });
}

// The body gets a real shape, a compound without children, rather than the default-constructed
// Body that loftFaces and sweepAlongPath use as their reset value.
Outcome makeEmptyBody(Body &out)
{
    out = wrapBody(compoundOf({}));
    return Outcome::success();
}

// Sorts the body into existing solids, faces outside solids, and loose edges and vertices. The
// faces are sewn where their borders meet within kResolution, closed shells become solids, and the
// rest is put back beside them.
Outcome sewAndSolidify(Body &body)
{
    if (body.isNull())
        return Outcome::failure("sew body: no body");
    return guarded("sew body", [&] {
        const TopoDS_Shape s = shapeOf(body);
        // Faces of existing solids are excluded from the sewing, so a solid is carried over whole
        // and cannot be stitched to a neighbouring sheet.
        std::vector<TopoDS_Shape> keep = freeParts(s, TopAbs_SOLID, TopAbs_SHAPE);
        const std::vector<TopoDS_Shape> faces = freeParts(s, TopAbs_FACE, TopAbs_SOLID);
        bool madeSolid = false;
        if (!faces.empty()) {
            BRepBuilderAPI_Sewing sewing(kResolution);
            for (const TopoDS_Shape &f : faces)
                sewing.Add(f);
            sewing.Perform();
            const TopoDS_Shape sewn = sewing.SewedShape();
            std::vector<TopoDS_Shape> shells;
            // Sewing returns a single shell or face directly, but several disconnected pieces as a
            // compound, whose children are then handled one at a time.
            if (sewn.ShapeType() == TopAbs_SHELL || sewn.ShapeType() == TopAbs_FACE)
                shells.push_back(sewn);
            else
                for (TopoDS_Iterator it(sewn); it.More(); it.Next())
                    shells.push_back(it.Value());
            for (const TopoDS_Shape &sh : shells) {
                // A closed shell has no free border and can bound a volume. Open shells, single
                // faces and shells that MakeSolid refuses fall through and are kept as surfaces.
                if (sh.ShapeType() == TopAbs_SHELL && BRep_Tool::IsClosed(sh)) {
                    BRepBuilderAPI_MakeSolid mk(TopoDS::Shell(sh));
                    if (mk.IsDone()) {
                        // A solid made from a shell takes the shell's orientation as it comes; the
                        // repair can turn it so that the material lies inside.
                        ShapeFix_Shape fix(mk.Solid());
                        fix.Perform();
                        keep.push_back(fix.Shape());
                        madeSolid = true;
                        continue;
                    }
                }
                keep.push_back(sh);
            }
        }
        for (const TopoDS_Shape &w : freeParts(s, TopAbs_EDGE, TopAbs_FACE))
            keep.push_back(w);
        for (const TopoDS_Shape &v : freeParts(s, TopAbs_VERTEX, TopAbs_EDGE))
            keep.push_back(v);
        TopoDS_Shape result = keep.size() == 1 ? keep[0] : compoundOf(keep);
        ShapeFix_Shape fix(result);
        fix.Perform();
        result = fix.Shape();
        // One new solid is enough to clear the sheet flag of the whole body, even if open shells
        // remain in it. Without one, the flag stays as it was.
        const bool sheet = body.isSheet() && !madeSolid;
        body = wrapBody(result, sheet);
        return Outcome::success();
    });
}

// Works on more than planes: neighbouring faces on the same surface are merged, such as two halves
// of one cylinder, and so are edges that continue one another on the same curve. The last flag
// leaves chains of B-spline edges unjoined.
Outcome mergeCoplanarFaces(Body &body)
{
    if (body.isNull())
        return Outcome::failure("merge faces: no body");
    return guarded("merge faces", [&] {
        ShapeUpgrade_UnifySameDomain unify(shapeOf(body), Standard_True, Standard_True, Standard_False);
        unify.Build();
        body = wrapBody(unify.Shape(), body.isSheet());
        return Outcome::success();
    });
}

// Uncovers the face on a copy, then takes out of the resulting wires those edges that belonged to
// the face and were not wire edges before. An edge that was loose in the body beforehand survives
// even if the face used it.
Outcome removeFace(Body &body, const Face &face)
{
    if (body.isNull() || face.isNull() || shapeOf(face).ShapeType() != TopAbs_FACE)
        return Outcome::failure("remove face: missing body or face");
    return guarded("remove face", [&] {
        const TopoDS_Shape s = shapeOf(body);
        const TopoDS_Shape &f = shapeOf(face);
        if (!holds(s, f, TopAbs_FACE))
            return Outcome::failure("remove face: the face is not a face of the body");
        // Uncovering keeps the face's edges that no other face uses as wire
        // edges; removing drops them again.
        TopTools_IndexedMapOfShape before;
        for (const TopoDS_Shape &e : freeParts(s, TopAbs_EDGE, TopAbs_FACE))
            before.Add(e);
        // uncoverFace works on this copy, so body stays intact until the cleaned parts have been
        // put together.
        Body opened = body;
        const Outcome uncovered = uncoverFace(opened, face);
        if (!uncovered.ok())
            return uncovered;
        const TopoDS_Shape o = shapeOf(opened);
        std::vector<TopoDS_Shape> parts;
        for (TopoDS_Iterator it(o); it.More(); it.Next()) {
            const TopoDS_Shape &p = it.Value();
            if (p.ShapeType() == TopAbs_WIRE) {
                std::vector<TopoDS_Shape> kept;
                // An edge stays if it was loose before or does not belong to the removed face. For
                // a lone square sheet all four border edges fail both tests, so no wire is left of
                // them.
                for (TopExp_Explorer ex(p, TopAbs_EDGE); ex.More(); ex.Next())
                    if (before.Contains(ex.Current()) || !holds(f, ex.Current(), TopAbs_EDGE))
                        kept.push_back(ex.Current());
                if (kept.empty())
                    continue;
                // Once edges are dropped the remaining ones need not form a connected chain.
                // BRep_Builder adds them without requiring that, unlike MakeWire.
                BRep_Builder builder;
                TopoDS_Wire w;
                builder.MakeWire(w);
                for (const TopoDS_Shape &e : kept)
                    builder.Add(w, e);
                parts.push_back(w);
                continue;
            }
            parts.push_back(p);
        }
        body = wrapBody(compoundOf(parts), body.isSheet());
        return Outcome::success();
    });
}

// A face counts as sheet when the whole body is flagged as one or when no solid in the body holds
// the face. Membership in the body is not checked, so the caller must pass one of its faces.
Outcome isSheetFace(const Body &body, const Face &face, bool &sheet)
{
    sheet = false;
    if (body.isNull() || face.isNull())
        return Outcome::failure("sheet face: missing body or face");
    return guarded("sheet face", [&] {
        if (body.isSheet()) {
            sheet = true;
            return Outcome::success();
        }
        for (const TopoDS_Shape &solid : freeParts(shapeOf(body), TopAbs_SOLID, TopAbs_SHAPE))
            if (holds(solid, shapeOf(face), TopAbs_FACE))
                return Outcome::success();
        sheet = true;
        return Outcome::success();
    });
}

// The sign of t chooses the side. A single planar face becomes a prism along its oriented normal;
// anything else goes through the kit's thickening. The body is replaced by the result and loses
// its sheet flag.
Outcome thickenSheet(Body &body, double t)
{
    if (body.isNull())
        return Outcome::failure("thicken sheet: no body");
    // The sign is left out of the test because both sides are allowed; NaN is refused too.
    if (!(std::fabs(t) > kResolution))
        return Outcome::failure("thicken sheet: no thickness");
    return guarded("thicken sheet", [&] {
        const TopoDS_Shape s = shapeOf(body);
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(s, TopAbs_FACE, faces);
        if (faces.Extent() == 0)
            return Outcome::failure("thicken sheet: the body has no faces");
        std::vector<TopoDS_Shape> solids;
        bool allPlanar = true;
        for (int i = 1; i <= faces.Extent(); ++i)
            allPlanar = allPlanar && BRepAdaptor_Surface(TopoDS::Face(faces(i))).GetType() == GeomAbs_Plane;
        if (allPlanar && faces.Extent() == 1) {
            const TopoDS_Face f = TopoDS::Face(faces(1));
            BRepAdaptor_Surface surface(f);
            // The plane's axis belongs to the surface, not to the face. A reversed face looks the
            // other way, so the axis is flipped to make positive t follow the side the face shows.
            gp_Dir n = surface.Plane().Axis().Direction();
            if (f.Orientation() == TopAbs_REVERSED)
                n.Reverse();
            BRepPrimAPI_MakePrism prism(f, gp_Vec(n) * t);
            if (!prism.IsDone())
                return Outcome::failure("thicken sheet: the kernel could not thicken the face");
            solids.push_back(prism.Shape());
        } else {
            const TopoDS_Shape thick = kits().thickenSheet(s, t, kResolution);
            if (thick.IsNull())
                return Outcome::failure("thicken sheet: the kernel could not thicken the sheet");
            solids.push_back(thick);
        }
        body = wrapBody(solids.size() == 1 ? solids[0] : compoundOf(solids), false);
        return Outcome::success();
    });
}

// A positive t builds the wall inward from the present surface, a negative one outward. Parts of
// the body other than its one solid are not carried into the result.
Outcome hollowBody(Body &body, const std::vector<Face> &openFaces, double t)
{
    if (body.isNull())
        return Outcome::failure("hollow body: no body");
    if (!(std::fabs(t) > kResolution))
        return Outcome::failure("hollow body: no thickness");
    return guarded("hollow body", [&] {
        const TopoDS_Shape solid = oneSolid(shapeOf(body));
        if (solid.IsNull())
            return Outcome::failure("hollow body: the body is not one solid");
        TopoDS_Shape result;
        if (openFaces.empty()) {
            // Offsetting by -t gives the second surface of the wall, and the larger solid is cut
            // by the smaller. For a block 10 wide, t = 2 cuts a 6 wide core out of it; t = -2
            // grows it to 14 and cuts out the original 10.
            const TopoDS_Shape other = offsetSolid(solid, -t);
            if (other.IsNull())
                return Outcome::failure("hollow body: the kernel could not offset the body");
            const TopoDS_Shape outer = t > 0 ? solid : other;
            const TopoDS_Shape inner = t > 0 ? other : solid;
            BRepAlgoAPI_Cut cut(outer, inner);
            if (!cut.IsDone())
                return Outcome::failure("hollow body: the kernel could not hollow the body");
            result = cut.Shape();
        } else {
            TopTools_ListOfShape open;
            for (const Face &f : openFaces) {
                // The faces are matched against the solid being hollowed, since a face of some
                // other shape could not be opened in it.
                if (f.isNull() || !holds(solid, shapeOf(f), TopAbs_FACE))
                    return Outcome::failure("hollow body: an open face is not a face of the body");
                open.Append(shapeOf(f));
            }
            // The offset has the same sign as in the closed case, so t means the same with and
            // without open faces.
            result = kits().thickSolid(solid, open, -t, kResolution);
            if (result.IsNull())
                return Outcome::failure("hollow body: the kernel could not hollow the body");
        }
        body = wrapBody(result, false);
        return Outcome::success();
    });
}

namespace {

// Samples of a path wire: points, unit tangents and arc lengths, in the
// direction the wire runs.
struct PathSamples {
    // The three lists run in step. lengths starts at 0 and does not decrease, and its last entry
    // is the total length.
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> tangents;
    std::vector<double> lengths;
};

// Walks the edges in the order they connect and records 96 steps for each. The steps are even in
// the curve's parameter, not in length, so positions along the path must be looked up through
// lengths, which sums straight chords.
PathSamples samplePath(const TopoDS_Wire &spine)
{
    PathSamples out;
    constexpr int kPerEdge = 96;
    for (BRepTools_WireExplorer ex(spine); ex.More(); ex.Next()) {
        const TopoDS_Edge &e = ex.Current();
        if (BRep_Tool::Degenerated(e))
            continue;
        BRepAdaptor_Curve c(e);
        const bool reversed = e.Orientation() == TopAbs_REVERSED;
        // Edges after the first skip k = 0, because that point is the end of the edge before.
        // Three edges give 97 + 96 + 96 = 289 samples, and a corner keeps the tangent of the edge
        // that arrives there.
        for (int k = out.points.empty() ? 0 : 1; k <= kPerEdge; ++k) {
            const double s = static_cast<double>(k) / kPerEdge;
            // A reversed edge is run from its last parameter to its first and its derivative is
            // flipped below, so points and tangents both follow the wire.
            const double u = reversed ? c.LastParameter() - s * (c.LastParameter() - c.FirstParameter())
                                      : c.FirstParameter() + s * (c.LastParameter() - c.FirstParameter());
            gp_Pnt p;
            gp_Vec d;
            c.D1(u, p, d);
            if (reversed)
                d.Reverse();
            if (d.Magnitude() > 0)
                d.Normalize();
            out.lengths.push_back(out.points.empty() ? 0.0 : out.lengths.back() + p.Distance(out.points.back()));
            out.points.push_back(p);
            out.tangents.push_back(d);
        }
    }
    return out;
}

// Mirrors v in the plane perpendicular to axis. axisSquare is the squared length of axis and must
// not be zero. For v = (1, 2, 0) and axis = (2, 0, 0) the factor is 2 / 4 * 2 = 1, giving (-1, 2,
// 0).
gp_Vec reflect(const gp_Vec &v, const gp_Vec &axis, double axisSquare)
{
    return v - axis * (2.0 / axisSquare * axis.Dot(v));
}

// Profile carried along the path through sections: each section is the
// profile moved by the rotation-minimising frame of the path (or only
// shifted, when rigid), turned about the path by its share of the twist
// and, for a draft, offset in its plane by the path length so far times the
// tangent of the draft angle. The sections are lofted (ruled) into the
// result.
Outcome sweepBySections(const std::vector<TopoDS_Wire> &profiles, const TopoDS_Wire &spine,
                        const SweepOptions &options, TopoDS_Shape &result)
{
    // The length check also protects the division by total in the twist below.
    const PathSamples path = samplePath(spine);
    if (path.points.size() < 2 || !(path.lengths.back() > kResolution))
        return Outcome::failure("sweep: the path has no length");
    const double total = path.lengths.back();
    // Rotation-minimising frame by double reflection.
    std::vector<gp_Vec> normals(path.points.size());
    {
        const gp_Vec t0 = path.tangents[0];
        // Any start normal will do as long as it is not parallel to the tangent, so y replaces x
        // when the path starts nearly along x. Taking away the part along t0 makes it
        // perpendicular.
        gp_Vec guess = std::fabs(t0.X()) < 0.9 ? gp_Vec(1, 0, 0) : gp_Vec(0, 1, 0);
        normals[0] = (guess - t0 * guess.Dot(t0)).Normalized();
        for (size_t i = 0; i + 1 < path.points.size(); ++i) {
            const gp_Vec v1(path.points[i], path.points[i + 1]);
            const double c1 = v1.SquareMagnitude();
            // Two samples at the same place give no mirror plane, so the normal is carried over
            // unchanged.
            if (c1 < 1e-30) {
                normals[i + 1] = normals[i];
                continue;
            }
            // The first reflection carries normal and tangent from sample i to i + 1; the second
            // turns the carried tangent onto the real one there. Applying both to the normal moves
            // it along without spin about the path.
            const gp_Vec rl = reflect(normals[i], v1, c1);
            const gp_Vec tl = reflect(path.tangents[i], v1, c1);
            const gp_Vec v2 = path.tangents[i + 1] - tl;
            const double c2 = v2.SquareMagnitude();
            // On a straight stretch the carried tangent already agrees with the real one, v2
            // vanishes and the second reflection is skipped instead of dividing by zero.
            gp_Vec r = c2 < 1e-30 ? rl : reflect(rl, v2, c2);
            const gp_Vec &t = path.tangents[i + 1];
            // Removing what is left along the tangent stops rounding errors from building up over
            // many samples.
            normals[i + 1] = (r - t * r.Dot(t)).Normalized();
        }
    }
    const gp_Ax3 start(path.points[0], gp_Dir(path.tangents[0]), gp_Dir(normals[0]));
    constexpr int kSections = 64;
    std::vector<TopoDS_Shape> results;
    for (const TopoDS_Wire &profile : profiles) {
        std::vector<TopoDS_Wire> sections;
        for (int k = 0; k <= kSections; ++k) {
            const double length = total * k / kSections;
            // Finds the step that contains this length, stopping at the last pair so that i + 1
            // stays a valid index. With lengths 0, 1, 2, 3 and length 1.5, i becomes 1 and w 0.5.
            size_t i = 0;
            while (i + 2 < path.lengths.size() && path.lengths[i + 1] < length)
                ++i;
            // The frame at this length, between samples i and i + 1.
            const double span = path.lengths[i + 1] - path.lengths[i];
            const double w = span > 0 ? std::min(1.0, std::max(0.0, (length - path.lengths[i]) / span)) : 0.0;
            const gp_Pnt where(path.points[i].XYZ() * (1 - w) + path.points[i + 1].XYZ() * w);
            // A blend of two unit vectors is shorter than 1 and the blended normal need not be
            // perpendicular, so the frame is normalised and squared up again before gp_Ax3 uses
            // it.
            gp_Vec along = path.tangents[i] * (1 - w) + path.tangents[i + 1] * w;
            along.Normalize();
            gp_Vec across = normals[i] * (1 - w) + normals[i + 1] * w;
            across = (across - along * across.Dot(along)).Normalized();
            const gp_Ax3 here(where, gp_Dir(along), gp_Dir(across));
            TopoDS_Shape section = profile;
            if (options.draftAngle != 0.0 && k > 0) {
                // The offset is made from the original profile, not from the previous section, so
                // errors do not add up. With a tangent of 0.1 the section at length 10 is offset
                // by 1. The first section has length 0 and needs none.
                const double d = length * std::tan(options.draftAngle);
                const TopoDS_Shape offset = kits().offsetWire(profile, d);
                if (offset.IsNull())
                    return Outcome::failure("sweep: the kernel could not draft the profile");
                // The offset may come as a wire or as a shape that holds wires; the explorer
                // handles both and the first wire is taken.
                TopExp_Explorer w(offset, TopAbs_WIRE);
                if (!w.More())
                    return Outcome::failure("sweep: the kernel could not draft the profile");
                section = w.Current();
            }
            gp_Trsf twist;
            // The turn grows linearly with length: a quarter turn over the path puts the middle
            // section, k = 32, at 45 degrees.
            twist.SetRotation(gp_Ax1(path.points[0], start.Direction()), options.twistAngle * length / total);
            gp_Trsf carry;
            if (options.rigid) {
                // Both moves are relative to the path's start, so a profile that lies beside the
                // path keeps that offset instead of being pulled onto it.
                carry.SetTranslation(gp_Vec(path.points[0], where));
            } else {
                carry.SetDisplacement(start, here);
            }
            // The right-hand factor acts first: the profile is twisted about the start tangent
            // while still in its original place and then carried along the path.
            const gp_Trsf move = carry * twist;
            section = BRepBuilderAPI_Transform(section, move, Standard_True).Shape();
            sections.push_back(TopoDS::Wire(section));
        }
        const TopoDS_Shape loft = kits().loft(sections, options.solid, true, kResolution, false);
        if (loft.IsNull())
            return Outcome::failure("sweep: the kernel could not loft the sections");
        results.push_back(loft);
    }
    result = results.size() == 1 ? results[0] : compoundOf(results);
    return Outcome::success();
}

} // namespace

// Without twist or draft the profile goes through the kernel's pipe. With either one the work
// passes to sweepBySections, which can change the section on the way. The result is flagged as a
// sheet unless options.solid is set.
Outcome sweepAlongPath(const Entity &profile, const Body &path, const SweepOptions &options, Body &out)
{
    out = Body();
    if (profile.isNull() || path.isNull())
        return Outcome::failure("sweep: missing profile or path");
    return guarded("sweep", [&] {
        const std::vector<TopoDS_Wire> spines = joinedWires(shapeOf(path), false);
        // Pieces of the path need not share vertices, since joinedWires connects them by position;
        // more than one wire means that there is a gap or a branch.
        if (spines.size() != 1)
            return Outcome::failure("sweep: the path is not one connected wire");
        // A rigid sweep keeps the profile's orientation fixed in space; otherwise the profile
        // turns with the path.
        const GeomFill_Trihedron mode = options.rigid ? GeomFill_IsFixed : GeomFill_IsCorrectedFrenet;
        const TopoDS_Shape &p = shapeOf(profile);
        std::vector<TopoDS_Shape> profiles;
        // A solid sweep needs faces: each face of the profile is swept by itself, and a bare wire
        // leaves the list empty and is refused. A sheet sweep uses the joined edges, those of
        // faces included.
        if (options.solid && p.ShapeType() == TopAbs_FACE) {
            profiles.push_back(p);
        } else if (options.solid) {
            for (TopExp_Explorer ex(p, TopAbs_FACE); ex.More(); ex.Next())
                profiles.push_back(ex.Current());
        } else {
            for (const TopoDS_Wire &w : joinedWires(p, false))
                profiles.push_back(w);
        }
        if (profiles.empty())
            return Outcome::failure("sweep: the profile has nothing to sweep");
        if (options.draftAngle != 0.0 || options.twistAngle != 0.0) {
            // At 90 degrees the tangent that sizes the offset has no finite value. The negated
            // test refuses NaN as well.
            if (!(std::fabs(options.draftAngle) < kPi / 2))
                return Outcome::failure("sweep: the draft angle must lie between -90 and 90 degrees");
            std::vector<TopoDS_Wire> loops;
            for (const TopoDS_Shape &one : profiles) {
                // This branch follows the outer wire of a face alone, so holes in the profile do
                // not appear in a twisted or drafted result, whereas the pipe below receives the
                // whole face.
                const TopoDS_Wire w =
                    one.ShapeType() == TopAbs_FACE ? BRepTools::OuterWire(TopoDS::Face(one)) : TopoDS::Wire(one);
                if (options.draftAngle != 0.0 && !BRep_Tool::IsClosed(w))
                    return Outcome::failure("sweep: a draft needs closed profile loops");
                loops.push_back(w);
            }
            TopoDS_Shape swept;
            const Outcome made = sweepBySections(loops, spines[0], options, swept);
            if (!made.ok())
                return made;
            out = wrapBody(swept, !options.solid);
            return Outcome::success();
        }
        std::vector<TopoDS_Shape> swept;
        for (const TopoDS_Shape &one : profiles) {
            const TopoDS_Shape pipe = kits().pipe(spines[0], one, mode);
            if (pipe.IsNull())
                return Outcome::failure("sweep: the kernel could not sweep the profile");
            swept.push_back(pipe);
        }
        out = wrapBody(swept.size() == 1 ? swept[0] : compoundOf(swept), !options.solid);
        return Outcome::success();
    });
}

namespace {

// Development of a plane, cylinder or cone into its plane: surface
// parameters (u, v) <-> flat coordinates, lengths and angles kept.
struct Development {
    // The unused fields keep their defaults for the other surface types. radius must be set for a
    // cylinder and sinAngle must not be zero for a cone, because params() divides by them.
    GeomAbs_SurfaceType type = GeomAbs_OtherSurface;
    double radius = 0.0;    // cylinder
    double sinAngle = 0.0;  // cone: sine of the semi-angle
    double apexV = 0.0;     // cone: v of the apex
    double sign = 1.0;      // cone: slant distances grow with v (1) or shrink (-1)

    gp_Pnt2d flat(double u, double v) const
    {
        // Rolling out a cylinder turns the angle u into the arc length radius * u. A cone opens
        // into a sector around its apex: rho is the slant distance and the angle shrinks by the
        // sine, so a full turn at a semi-angle of 30 degrees fills half a disc. Plane parameters
        // are lengths already.
        switch (type) {
        case GeomAbs_Cylinder: return gp_Pnt2d(radius * u, v);
        case GeomAbs_Cone: {
            const double rho = sign * (v - apexV);
            const double phi = u * std::fabs(sinAngle);
            return gp_Pnt2d(rho * std::cos(phi), rho * std::sin(phi));
        }
        default: return gp_Pnt2d(u, v);
        }
    }
    // Inverse of flat(); for a cone the angle is taken nearest to uNear.
    gp_Pnt2d params(const gp_Pnt2d &d, double uNear) const
    {
        switch (type) {
        case GeomAbs_Cylinder: return gp_Pnt2d(d.X() / radius, d.Y());
        case GeomAbs_Cone: {
            const double rho = std::hypot(d.X(), d.Y());
            double phi = std::atan2(d.Y(), d.X());
            const double s = std::fabs(sinAngle);
            const double period = 2.0 * kPi;
            const double phiNear = uNear * s;
            // atan2 knows the angle only up to full turns, so the turn nearest to the previous
            // position is chosen. With phi = -3.0 and phiNear = 3.2, the rounded quotient is 1 and
            // phi becomes about 3.28, which continues the curve instead of jumping back.
            phi += period * std::round((phiNear - phi) / period);
            return gp_Pnt2d(phi / s, rho / sign + apexV);
        }
        default: return d;
        }
    }
};

} // namespace

// Accepts the same three surface types as wrapWire, and the two lists must change together.
// wrapWire can still refuse an accepted face, for instance when the start point falls on a cone's
// apex.
Outcome canWrapOnto(const Face &face, bool &ok)
{
    ok = false;
    if (face.isNull())
        return Outcome::failure("wrap: no face");
    return guarded("wrap", [&] {
        const GeomAbs_SurfaceType type = BRepAdaptor_Surface(TopoDS::Face(shapeOf(face))).GetType();
        ok = type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_Cone;
        return Outcome::success();
    });
}

Outcome wrapWire(const Body &wire, const Face &face, const Vec3 &start, const Vec3 &direction,
                 std::vector<Body> &out)
{
    // Lays the wire on the surface with its lengths kept: the start point is projected and the
    // wire's axes are matched to tangent axes there, then wire points are placed in the flat
    // development and mapped back to surface parameters. Wires are appended to out, which is not
    // cleared, so after a failure it may hold those laid before.
    if (wire.isNull() || face.isNull())
        return Outcome::failure("wrap: missing wire or face");
    if (!(direction.length() > 0.0))
        return Outcome::failure("wrap: no direction");
    return guarded("wrap", [&] {
        const TopoDS_Face f = TopoDS::Face(shapeOf(face));
        // Standard_False leaves the surface untrimmed. The laid wire follows the whole underlying
        // surface and may run past the border of the face.
        BRepAdaptor_Surface surface(f, Standard_False);
        Development dev;
        dev.type = surface.GetType();
        if (dev.type == GeomAbs_Cylinder) {
            dev.radius = surface.Cylinder().Radius();
        } else if (dev.type == GeomAbs_Cone) {
            const gp_Cone cone = surface.Cone();
            dev.sinAngle = std::sin(cone.SemiAngle());
            if (std::fabs(dev.sinAngle) < 1e-12)
                return Outcome::failure("wrap: the cone is a cylinder");
            // The cone's radius is RefRadius + v * sin, which is zero at the apex. A radius of 5
            // and a semi-angle of 30 degrees put the apex at v = -10; with -30 degrees it lies at
            // v = 10 and sign turns the slant distances positive.
            dev.apexV = -cone.RefRadius() / dev.sinAngle;
            dev.sign = dev.sinAngle > 0 ? 1.0 : -1.0;
        } else if (dev.type != GeomAbs_Plane) {
            return Outcome::failure("wrap: the face is not planar, cylindrical or conical");
        }
        const Handle(Geom_Surface) geom = BRep_Tool::Surface(f);

        // Where the wrap starts, and the tangent axes there.
        GeomAPI_ProjectPointOnSurf onSurface(toPnt(start), geom);
        if (onSurface.NbPoints() == 0)
            return Outcome::failure("wrap: the start point does not project onto the face");
        double u0 = 0.0, v0 = 0.0;
        onSurface.LowerDistanceParameters(u0, v0);
        gp_Pnt q;
        gp_Vec du, dv;
        surface.D1(u0, v0, q, du, dv);
        // At a cone's apex du vanishes and there is no normal, so a start point there is refused
        // below.
        gp_Vec normal = du.Crossed(dv);
        if (normal.Magnitude() < 1e-12)
            return Outcome::failure("wrap: the start point is a singular point of the face");
        normal.Normalize();
        if (f.Orientation() == TopAbs_REVERSED)
            normal.Reverse();
        gp_Vec t1 = toVec(direction);
        // Just the part of the direction that lies in the tangent plane can steer the wrap.
        // Together with t2 it forms a right-handed pair as seen along the face's outward side.
        t1 -= normal * t1.Dot(normal);
        if (t1.Magnitude() < 1e-9)
            return Outcome::failure("wrap: the direction is normal to the face");
        t1.Normalize();
        const gp_Vec t2 = normal.Crossed(t1);
        // Flat images of the tangent axes (the development is isometric).
        const auto flatOf = [&](const gp_Vec &t) {
            // Splitting t along du and dv separately is valid because the two are perpendicular on
            // planes, cylinders and cones. A small step to both sides in the flat development then
            // gives the image direction, which is normalised to keep lengths true.
            const double a = t.Dot(du) / du.SquareMagnitude();
            const double b = t.Dot(dv) / dv.SquareMagnitude();
            const double h = 1e-6 / std::max(1.0, std::sqrt(du.SquareMagnitude() * a * a + dv.SquareMagnitude() * b * b));
            const gp_Pnt2d p1 = dev.flat(u0 + h * a, v0 + h * b), p0 = dev.flat(u0 - h * a, v0 - h * b);
            gp_Vec2d d(p0, p1);
            return d.Magnitude() > 0 ? d.Normalized() : d;
        };
        const gp_Vec2d f1 = flatOf(t1), f2 = flatOf(t2);
        const gp_Pnt2d flat0 = dev.flat(u0, v0);

        // The wire's own axes.
        const TopoDS_Shape ws = shapeOf(wire);
        const std::vector<TopoDS_Wire> wires = joinedWires(ws, false);
        if (wires.empty())
            return Outcome::failure("wrap: the wire has no edges");
        // The first point of the first wire is the origin of the wire's own axes and lands on the
        // projected start point. Further wires keep their position relative to it.
        gp_Pnt p0;
        {
            BRepTools_WireExplorer first(wires[0]);
            if (!first.More())
                return Outcome::failure("wrap: the wire has no edges");
            BRepAdaptor_Curve c(first.Current());
            p0 = first.Current().Orientation() == TopAbs_REVERSED ? c.Value(c.LastParameter())
                                                                   : c.Value(c.FirstParameter());
        }
        bool planar = false;
        Vec3 centroid, n;
        if (!isPlanarWire(wire, planar, centroid, n).ok())
            planar = false;
        Vec3 e1;
        const Vec3 d = direction.normalized();
        if (planar) {
            // The wrap direction is brought into the wire's plane, so that the wire keeps its
            // angle to that direction after it has been laid.
            e1 = d - n * d.dot(n);
            if (e1.length() < 1e-9)
                return Outcome::failure("wrap: the direction is normal to the wire's plane");
            e1 = e1.normalized();
        } else {
            // A straight wire: its own direction, turned to agree with the
            // wrap direction.
            Box3 extent;
            Vec3 far = fromPnt(p0);
            // The vertex farthest from the start gives the line's direction, whatever order the
            // vertices are visited in.
            for (TopExp_Explorer ex(ws, TopAbs_VERTEX); ex.More(); ex.Next()) {
                const Vec3 pv = fromPnt(BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())));
                if ((pv - fromPnt(p0)).length() > (far - fromPnt(p0)).length())
                    far = pv;
            }
            e1 = (far - fromPnt(p0)).normalized();
            if (e1.length() < 0.5)
                return Outcome::failure("wrap: the wire has no extent");
            if (e1.dot(d) < 0)
                e1 = -e1;
            // A straight line leaves its plane open, so a normal is built from whichever axis is
            // not nearly parallel to it.
            n = e1.cross(std::fabs(e1.z) < 0.9 ? Vec3(0, 0, 1) : Vec3(1, 0, 0)).normalized();
        }
        const Vec3 e2 = n.cross(e1);

        BRep_Builder builder;
        for (const TopoDS_Wire &w : wires) {
            BRepBuilderAPI_MakeWire made;
            for (BRepTools_WireExplorer ex(w); ex.More(); ex.Next()) {
                const TopoDS_Edge &e = ex.Current();
                if (BRep_Tool::Degenerated(e))
                    continue;
                BRepAdaptor_Curve c(e);
                const bool straight = c.GetType() == GeomAbs_Line;
                // On a plane or cylinder a straight line stays straight in (u, v), so its two ends
                // define it. On a cone it becomes a curve, and like a curved edge it is sampled at
                // 65 points.
                const int samples = straight && dev.type != GeomAbs_Cone ? 2 : 65;
                Handle(TColgp_HArray1OfPnt2d) pts = new TColgp_HArray1OfPnt2d(1, samples);
                double uNear = u0;
                for (int k = 0; k < samples; ++k) {
                    const double s = static_cast<double>(k) / (samples - 1);
                    const double par = c.FirstParameter() + s * (c.LastParameter() - c.FirstParameter());
                    // a and b are the point's distances along the wire's axes, laid off from flat0
                    // along f1 and f2. On a cylinder of radius 2 with f1 = (1, 0), a = 3 moves u
                    // by 1.5 radians, which is 3 units of arc.
                    const Vec3 pw = fromPnt(c.Value(par)) - fromPnt(p0);
                    const double a = pw.dot(e1), b = pw.dot(e2);
                    const gp_Pnt2d flat(flat0.X() + a * f1.X() + b * f2.X(), flat0.Y() + a * f1.Y() + b * f2.Y());
                    const gp_Pnt2d uv = dev.params(flat, uNear);
                    // Carrying u from sample to sample lets the curve on a cone run on past the
                    // point where atan2 would jump.
                    uNear = uv.X();
                    pts->SetValue(k + 1, uv);
                }
                Handle(Geom2d_Curve) pcurve;
                if (samples == 2) {
                    const gp_Pnt2d a = pts->Value(1), b = pts->Value(2);
                    // Interpolation needs distinct points, so an edge without length is skipped
                    // instead of failing the wrap.
                    if (a.Distance(b) < 1e-12)
                        continue;
                    Geom2dAPI_Interpolate line(pts, Standard_False, 1e-12);
                    line.Perform();
                    if (!line.IsDone())
                        return Outcome::failure("wrap: the kernel could not lay an edge");
                    pcurve = line.Curve();
                } else {
                    Geom2dAPI_Interpolate spline(pts, Standard_False, 1e-12);
                    spline.Perform();
                    if (!spline.IsDone())
                        return Outcome::failure("wrap: the kernel could not lay an edge");
                    pcurve = spline.Curve();
                }
                BRepBuilderAPI_MakeEdge edge(pcurve, geom, pcurve->FirstParameter(), pcurve->LastParameter());
                if (!edge.IsDone())
                    return Outcome::failure("wrap: the kernel could not lay an edge");
                TopoDS_Edge laid = edge.Edge();
                // The edge was made from its curve in the surface's parameters alone; this
                // computes the 3-D curve that later operations need.
                BRepLib::BuildCurves3d(laid, 1e-9);
                made.Add(laid);
            }
            if (!made.IsDone())
                return Outcome::failure("wrap: the laid edges do not join");
            out.push_back(wrapBody(made.Wire()));
        }
        (void)builder;
        return Outcome::success();
    });
}

namespace {

// Maps every pole of the (refined) B-spline geometry of a shape, and every
// vertex, through a point law. Parameters and the curves on the faces stay:
// the image of a face point (u, v) is near the image of the point.
class WarpModification : public BRepTools_Modification {
public:
    // The law is held by reference, so it must outlive this object.
    explicit WarpModification(const PointLaw &law) : m_law(law) {}

    bool failed() const { return m_failed; }

    Standard_Boolean NewSurface(const TopoDS_Face &F, Handle(Geom_Surface) &S, TopLoc_Location &L,
                                Standard_Real &Tol, Standard_Boolean &RevWires, Standard_Boolean &RevFace) override
    {
        TopLoc_Location loc;
        Handle(Geom_BSplineSurface) surface = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(F, loc));
        if (surface.IsNull())
            return Standard_False;
        // BRep_Tool returns the geometry that the shape itself uses, so the poles are changed on a
        // copy.
        surface = Handle(Geom_BSplineSurface)::DownCast(surface->Copy());
        refine(surface);
        const gp_Trsf place = loc.Transformation();
        // The face's location is applied to the poles before the law sees them, because the law
        // works in the body's own space. The location returned below is therefore the identity;
        // otherwise the placement would count twice.
        for (int i = 1; i <= surface->NbUPoles(); ++i)
            for (int j = 1; j <= surface->NbVPoles(); ++j)
                surface->SetPole(i, j, map(surface->Pole(i, j).Transformed(place)));
        S = surface;
        L = TopLoc_Location();
        Tol = BRep_Tool::Tolerance(F);
        RevWires = Standard_False;
        RevFace = Standard_False;
        return Standard_True;
    }

    Standard_Boolean NewCurve(const TopoDS_Edge &E, Handle(Geom_Curve) &C, TopLoc_Location &L,
                              Standard_Real &Tol) override
    {
        TopLoc_Location loc;
        double first = 0, last = 0;
        Handle(Geom_BSplineCurve) curve = Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(E, loc, first, last));
        // An edge without a 3-D curve, or with one that is not a B-spline, is left as it is.
        // NurbsConvert in warpBody has turned the ordinary curves into B-splines beforehand.
        if (curve.IsNull())
            return Standard_False;
        curve = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
        refine(curve);
        const gp_Trsf place = loc.Transformation();
        for (int i = 1; i <= curve->NbPoles(); ++i)
            curve->SetPole(i, map(curve->Pole(i).Transformed(place)));
        C = curve;
        L = TopLoc_Location();
        Tol = BRep_Tool::Tolerance(E);
        return Standard_True;
    }

    Standard_Boolean NewPoint(const TopoDS_Vertex &V, gp_Pnt &P, Standard_Real &Tol) override
    {
        P = map(BRep_Tool::Pnt(V));
        Tol = BRep_Tool::Tolerance(V);
        return Standard_True;
    }

    Standard_Boolean NewCurve2d(const TopoDS_Edge &E, const TopoDS_Face &F, const TopoDS_Edge &,
                                const TopoDS_Face &, Handle(Geom2d_Curve) &C, Standard_Real &Tol) override
    {
        // Inserting knots and moving poles leave the surface's parameters alone, so the old curve
        // on the face still fits the warped surface.
        double first = 0, last = 0;
        C = BRep_Tool::CurveOnSurface(E, F, first, last);
        Tol = BRep_Tool::Tolerance(E);
        return !C.IsNull();
    }

    Standard_Boolean NewParameter(const TopoDS_Vertex &, const TopoDS_Edge &, Standard_Real &,
                                  Standard_Real &) override
    {
        // Standard_False tells the modifier to keep the vertex's present parameter on the edge.
        return Standard_False;
    }

    GeomAbs_Shape Continuity(const TopoDS_Edge &E, const TopoDS_Face &F1, const TopoDS_Face &F2,
                             const TopoDS_Edge &, const TopoDS_Face &, const TopoDS_Face &) override
    {
        return BRep_Tool::Continuity(E, F1, F2);
    }

private:
    static constexpr int kSpans = 16;

    gp_Pnt map(const gp_Pnt &p)
    {
        Vec3 out;
        // The modifier cannot be stopped from here, so a point without a value stays where it is
        // and the flag is raised. warpBody must check failed() before it uses the result.
        if (!m_law(fromPnt(p), out)) {
            m_failed = true;
            return p;
        }
        return toPnt(out);
    }

    static void insertKnots(const TColStd_Array1OfReal &knots, std::vector<double> &out)
    {
        for (int k = knots.Lower(); k < knots.Upper(); ++k) {
            const double a = knots(k), b = knots(k + 1);
            // Divides the target of 16 spans among the existing ones, rounding down: one span is
            // cut into 16 pieces by 15 new knots, three spans into 5 pieces each, and nine or more
            // stay as they are. Existing knots are not repeated.
            const int pieces = std::max(1, kSpans / std::max(1, knots.Length() - 1));
            for (int s = 1; s < pieces; ++s)
                out.push_back(a + (b - a) * s / pieces);
        }
    }

    static void refine(Handle(Geom_BSplineSurface) &s)
    {
        // Knot insertion adds poles without changing the shape. The law moves poles, not surface
        // points, so more and closer poles make the warped surface follow it better. A single span
        // of degree 2 goes from 3 poles to 18 in that direction.
        for (int dir = 0; dir < 2; ++dir) {
            TColStd_Array1OfReal knots(1, dir == 0 ? s->NbUKnots() : s->NbVKnots());
            if (dir == 0)
                s->UKnots(knots);
            else
                s->VKnots(knots);
            std::vector<double> add;
            insertKnots(knots, add);
            for (double k : add) {
                if (dir == 0)
                    s->InsertUKnot(k, 1, 1e-12);
                else
                    s->InsertVKnot(k, 1, 1e-12);
            }
        }
    }

    static void refine(Handle(Geom_BSplineCurve) &c)
    {
        TColStd_Array1OfReal knots(1, c->NbKnots());
        c->Knots(knots);
        std::vector<double> add;
        insertKnots(knots, add);
        for (double k : add)
            c->InsertKnot(k, 1, 1e-12);
    }

    const PointLaw &m_law;
    bool m_failed = false;
};

} // namespace

Outcome warpBody(Body &body, const PointLaw &law)
{
    if (body.isNull())
        return Outcome::failure("warp body: no body");
    return guarded("warp body", [&] {
        // The modification handles B-splines alone, so planes, cylinders and the like are
        // converted first; Standard_True makes the conversion work on a copy.
        BRepBuilderAPI_NurbsConvert nurbs(shapeOf(body), Standard_True);
        if (!nurbs.IsDone())
            return Outcome::failure("warp body: the kernel could not convert the body");
        Handle(WarpModification) warp = new WarpModification(law);
        BRepTools_Modifier modifier(nurbs.Shape(), warp);
        if (!modifier.IsDone())
            return Outcome::failure("warp body: the kernel could not map the body");
        // The modifier reports success even when the law gave no value somewhere, so this test has
        // to come before the shape is used.
        if (warp->failed())
            return Outcome::failure("warp body: the law does not evaluate at a point of the body");
        TopoDS_Shape result = modifier.ModifiedShape(nurbs.Shape());
        // Curves and surfaces were warped separately through their poles and no longer agree
        // exactly along the edges. This forces the 3-D curves and those on the faces to be matched
        // again, and the repair afterwards works on the matched shape.
        BRepLib::SameParameter(result, 1e-5, Standard_True);
        ShapeFix_Shape fix(result);
        fix.Perform();
        body = wrapBody(fix.Shape(), body.isSheet());
        return Outcome::success();
    });
}

} // namespace Modeller
