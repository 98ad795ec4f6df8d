/*
 * Builds primitive solids, wires, edges, faces and sheet bodies with the OpenCASCADE kernel. The
 * makers share one pattern: they reset the output, refuse unfit input with a message that starts
 * with the call's name, then run the kernel inside guarded() and wrap the shape as an entity.
 * Lengths are measured against kResolution, so input too small for the kernel is turned away
 * before it gets there. bodyTo2d stands apart, as it only marks a body that already exists.
 */
#include "Modeller_Make.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_GTrsf.hxx>

#include <cmath>

namespace Modeller {

using Detail::EntityData;
using Detail::guarded;
using Detail::shapeOf;
using Detail::toPnt;
using Detail::wrapBody;

namespace {

// Comparisons with NaN are false, so a test such as width < kResolution would let NaN through. The
// makers therefore ask for finite values first.
bool finite(double v) { return std::isfinite(v); }
bool finite(const Vec3 &v) { return finite(v.x) && finite(v.y) && finite(v.z); }

std::string num(double v)
{
    char buf[64];
    // Nine significant digits keep messages short: 1234567.891234 prints as 1234567.89.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Consecutive points closer than the resolution count as one.
std::vector<Vec3> distinctPoints(const std::vector<Vec3> &points)
{
    // Each point is compared with the last one kept, not with its neighbour in the input, so many
    // tiny steps still add up. With points at 0, 0.6 and 1.2 resolutions along a line, the second
    // is dropped and the third kept. Equal points that are not consecutive stay, so a path may
    // return to its start.
    std::vector<Vec3> out;
    for (const Vec3 &p : points)
        if (out.empty() || (p - out.back()).length() >= kResolution)
            out.push_back(p);
    return out;
}

} // namespace

Outcome makeCuboid(double width, double depth, double height, Body &out)
{
    out = Body();
    if (!finite(width) || !finite(depth) || !finite(height) || width < kResolution ||
        depth < kResolution || height < kResolution)
        return Outcome::failure("make cuboid: sizes must be positive (" + num(width) + ", " +
                                num(depth) + ", " + num(height) + ")");
    return guarded("make cuboid", [&] {
        // The kernel builds the box from its low corner, so half of each size is subtracted to
        // centre it: sizes 4, 2, 6 start at (-2, -1, -3).
        BRepPrimAPI_MakeBox mk(gp_Pnt(-width / 2, -depth / 2, -height / 2), width, depth, height);
        out = wrapBody(mk.Shape());
        return Outcome::success();
    });
}

Outcome makeBlock(const Vec3 &corner1, const Vec3 &corner2, Body &out)
{
    out = Body();
    if (!finite(corner1) || !finite(corner2))
        return Outcome::failure("make block: corner is not a finite point");
    // The box sorts the corners per axis: (3, 0, 5) and (1, 2, 0) give low (1, 0, 0) and high (3,
    // 2, 5). The block stays where its corners put it and is not moved to the origin.
    Box3 b;
    b.include(corner1);
    b.include(corner2);
    const Vec3 s = b.size();
    if (s.x < kResolution || s.y < kResolution || s.z < kResolution)
        return Outcome::failure("make block: the box is flat");
    return guarded("make block", [&] {
        BRepPrimAPI_MakeBox mk(toPnt(b.low), toPnt(b.high));
        out = wrapBody(mk.Shape());
        return Outcome::success();
    });
}

Outcome makeFrustum(double height, double lowerRadiusX, double lowerRadiusY, double topRadius,
                    Body &out)
{
    out = Body();
    if (!finite(height) || !finite(lowerRadiusX) || !finite(lowerRadiusY) || !finite(topRadius))
        return Outcome::failure("make frustum: value is not finite");
    if (height < kResolution)
        return Outcome::failure("make frustum: height must be positive (" + num(height) + ")");
    if (lowerRadiusX < 0 || lowerRadiusY < 0 || topRadius < 0)
        return Outcome::failure("make frustum: negative radius (" + num(lowerRadiusX) + ", " +
                                num(lowerRadiusY) + ", " + num(topRadius) + ")");
    // The lower end counts as a point when both radii are below the resolution. If just one of
    // them is, the base would be a line segment, which the next test refuses.
    const bool lowerPoint = lowerRadiusX < kResolution && lowerRadiusY < kResolution;
    if (!lowerPoint && (lowerRadiusX < kResolution || lowerRadiusY < kResolution))
        return Outcome::failure("make frustum: flat elliptic base");
    if (lowerPoint && topRadius < kResolution)
        return Outcome::failure("make frustum: both radii are zero");
    if (lowerPoint && std::fabs(lowerRadiusX - lowerRadiusY) > kResolution)
        return Outcome::failure("make frustum: elliptic base of zero size");
    return guarded("make frustum", [&] {
        // Radii below the resolution become exactly zero, so the cone ends in a true apex and not
        // in a tiny disk.
        const double r1 = lowerPoint ? 0.0 : lowerRadiusX;
        const double r2 = topRadius < kResolution ? 0.0 : topRadius;
        const gp_Ax2 axes(gp_Pnt(0, 0, -height / 2), gp_Dir(0, 0, 1));
        TopoDS_Shape s;
        // The kernel's cone needs two different radii, so nearly equal ones make a cylinder.
        // Neither radius can be zero in that branch: a lower point has been let through only with
        // a top radius of at least the resolution.
        if (std::fabs(r1 - r2) < kResolution)
            s = BRepPrimAPI_MakeCylinder(axes, r1, height).Shape();
        else
            s = BRepPrimAPI_MakeCone(axes, r1, r2, height).Shape();
        // An elliptic frustum starts as a circular one with the x radii and is then scaled along
        // y. Lower radii 4 and 2 with top radius 1 give a factor of 0.5, so the base measures 4 by
        // 2 and the top 1 by 0.5. The division is sound because lowerRadiusX is at least the
        // resolution here.
        if (!lowerPoint && std::fabs(lowerRadiusX - lowerRadiusY) > kResolution) {
            // An ordinary gp_Trsf scales all axes alike, so a general transformation is needed. It
            // starts as the identity, and only its y diagonal entry changes.
            gp_GTrsf g;
            g.SetValue(2, 2, lowerRadiusY / lowerRadiusX);
            BRepBuilderAPI_GTransform gt(s, g, true);
            s = gt.Shape();
        }
        out = wrapBody(s);
        return Outcome::success();
    });
}

Outcome makeSphere(double radius, Body &out)
{
    out = Body();
    if (!finite(radius) || radius < kResolution)
        return Outcome::failure("make sphere: radius must be positive (" + num(radius) + ")");
    return guarded("make sphere", [&] {
        out = wrapBody(BRepPrimAPI_MakeSphere(radius).Shape());
        return Outcome::success();
    });
}

Outcome makeTorus(double majorRadius, double minorRadius, Body &out)
{
    out = Body();
    if (!finite(majorRadius) || !finite(minorRadius) || majorRadius < kResolution ||
        minorRadius < kResolution)
        return Outcome::failure("make torus: radii must be positive (" + num(majorRadius) + ", " +
                                num(minorRadius) + ")");
    // The hole has radius majorRadius - minorRadius, which must exceed the resolution. Radii 5 and
    // 5 would close the hole to a point and are refused.
    if (minorRadius >= majorRadius - kResolution)
        return Outcome::failure("make torus: minor radius " + num(minorRadius) +
                                " is not below the major radius " + num(majorRadius));
    return guarded("make torus", [&] {
        out = wrapBody(BRepPrimAPI_MakeTorus(majorRadius, minorRadius).Shape());
        return Outcome::success();
    });
}

Outcome makeVertex(const Vec3 &position, Vertex &out)
{
    out = Vertex();
    if (!finite(position))
        return Outcome::failure("make vertex: position is not finite");
    return guarded("make vertex", [&] {
        // This gives a Vertex entity; makeWire with a single point wraps the same kind of kernel
        // shape as a Body.
        out = EntityData::wrap<Vertex>(EntityKind::Vertex,
                                       BRepBuilderAPI_MakeVertex(toPnt(position)).Shape());
        return Outcome::success();
    });
}

Outcome makeWire(const std::vector<Vec3> &points, Body &out)
{
    out = Body();
    for (const Vec3 &p : points)
        if (!finite(p))
            return Outcome::failure("make wire: position is not finite");
    if (points.empty())
        return Outcome::failure("make wire: no positions");
    // A single point is handled before duplicates are removed, so one point succeeds while two
    // coinciding points fail below.
    if (points.size() == 1) {
        return guarded("make wire", [&] {
            out = wrapBody(BRepBuilderAPI_MakeVertex(toPnt(points[0])).Shape());
            return Outcome::success();
        });
    }
    const std::vector<Vec3> pts = distinctPoints(points);
    if (pts.size() < 2)
        return Outcome::failure("make wire: all positions coincide");
    return guarded("make wire", [&] {
        BRepBuilderAPI_MakePolygon poly;
        for (const Vec3 &p : pts)
            poly.Add(toPnt(p));
        if (!poly.IsDone())
            return Outcome::failure("make wire: polyline not made");
        out = wrapBody(poly.Wire());
        return Outcome::success();
    });
}

Outcome makeEdgeLine(const Vec3 &start, const Vec3 &end, Edge &out)
{
    out = Edge();
    if (!finite(start) || !finite(end))
        return Outcome::failure("make line edge: position is not finite");
    // The kernel makes no edge between coinciding points, so this case gets a message of its own.
    if ((end - start).length() < kResolution)
        return Outcome::failure("make line edge: zero length");
    return guarded("make line edge", [&] {
        BRepBuilderAPI_MakeEdge mk(toPnt(start), toPnt(end));
        if (!mk.IsDone())
            return Outcome::failure("make line edge: not made");
        out = EntityData::wrap<Edge>(EntityKind::Edge, mk.Edge());
        return Outcome::success();
    });
}

Outcome makeEdgeEllipse(const Vec3 &centre, const Vec3 &normal, const Vec3 &majorAxis,
                        double ratio, double startAngle, double endAngle, Edge &out)
{
    out = Edge();
    if (!finite(centre) || !finite(normal) || !finite(majorAxis) || !finite(ratio) ||
        !finite(startAngle) || !finite(endAngle))
        return Outcome::failure("make ellipse edge: value is not finite");
    // The zero test below relies on normalized() giving a zero vector when the input has no
    // direction.
    const Vec3 n = normal.normalized();
    if (n.length() == 0.0)
        return Outcome::failure("make ellipse edge: zero normal");
    // The part of the axis along the normal is removed, which can shorten it. With normal (0, 0,
    // 1) and majorAxis (3, 0, 4) the dot product is 4, m is (3, 0, 0) and the major radius is 3,
    // not 5.
    const Vec3 m = majorAxis - n * majorAxis.dot(n);
    const double major = m.length();
    if (major < kResolution)
        return Outcome::failure("make ellipse edge: major axis is zero or along the normal");
    // gp_Elips requires the major radius to be no smaller than the minor one, hence the upper
    // limit of 1.
    if (!(ratio > 0.0) || ratio > 1.0)
        return Outcome::failure("make ellipse edge: radius ratio " + num(ratio) +
                                " outside (0, 1]");
    const double minor = major * ratio;
    if (minor < kResolution)
        return Outcome::failure("make ellipse edge: minor axis is zero");
    // Angles are not wrapped, so the end must be the larger number. An arc from 3 pi/2 on to pi/2
    // has to be given as 3 pi/2 to 5 pi/2.
    if (endAngle - startAngle < 1e-12)
        return Outcome::failure("make ellipse edge: empty parameter range");
    return guarded("make ellipse edge", [&] {
        const gp_Ax2 ax(toPnt(centre), gp_Dir(n.x, n.y, n.z), gp_Dir(m.x, m.y, m.z));
        // A range of a full turn or more takes the constructors without angles. They give the
        // whole curve as one closed edge whose vertex lies on the major axis. The small margin
        // catches a full turn that rounding has left just short of 2 pi.
        const bool closed = endAngle - startAngle >= 2 * M_PI - 1e-12;
        TopoDS_Edge e;
        // Equal radii make a true circle, so later steps find a circular edge and not an ellipse
        // that merely looks like one.
        if (std::fabs(ratio - 1.0) < 1e-12) {
            const gp_Circ c(ax, major);
            e = closed ? BRepBuilderAPI_MakeEdge(c).Edge()
                       : BRepBuilderAPI_MakeEdge(c, startAngle, endAngle).Edge();
        } else {
            const gp_Elips el(ax, major, minor);
            e = closed ? BRepBuilderAPI_MakeEdge(el).Edge()
                       : BRepBuilderAPI_MakeEdge(el, startAngle, endAngle).Edge();
        }
        out = EntityData::wrap<Edge>(EntityKind::Edge, e);
        return out.isNull() ? Outcome::failure("make ellipse edge: not made") : Outcome::success();
    });
}

Outcome makeEdgeSpline(const std::vector<Vec3> &points, const Vec3 *startTangent,
                       const Vec3 *endTangent, Edge &out)
{
    out = Edge();
    for (const Vec3 &p : points)
        if (!finite(p))
            return Outcome::failure("make spline edge: position is not finite");
    const std::vector<Vec3> pts = distinctPoints(points);
    if (pts.size() < 2)
        return Outcome::failure("make spline edge: fewer than two distinct positions");
    // A null tangent pointer means that end is free; a tangent that is given must have a usable
    // length to define a direction.
    if ((startTangent && startTangent->length() < kResolution) ||
        (endTangent && endTangent->length() < kResolution))
        return Outcome::failure("make spline edge: zero end tangent");
    return guarded("make spline edge", [&] {
        // With a tangent at either end even two points go on to the interpolation, since a
        // straight edge could not follow it in general.
        if (pts.size() == 2 && !startTangent && !endTangent) {
            out = EntityData::wrap<Edge>(EntityKind::Edge,
                                         BRepBuilderAPI_MakeEdge(toPnt(pts[0]), toPnt(pts[1])).Edge());
            return Outcome::success();
        }
        // Kernel arrays count from 1, so point i of the vector goes to place i + 1.
        Handle(TColgp_HArray1OfPnt) arr = new TColgp_HArray1OfPnt(1, static_cast<int>(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i)
            arr->SetValue(static_cast<int>(i) + 1, toPnt(pts[i]));
        // The interpolator refuses neighbouring points closer than its tolerance. distinctPoints
        // has already removed them with the same limit.
        GeomAPI_Interpolate interp(arr, Standard_False, kResolution);
        if (startTangent || endTangent) {
            const int n = static_cast<int>(pts.size());
            // Load() takes one tangent and one flag per point. The zero vectors only fill the
            // places; a tangent counts where its flag is true, which can be at the first and last
            // point alone.
            TColgp_Array1OfVec tangents(1, n);
            Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, n);
            for (int i = 1; i <= n; ++i) {
                tangents.SetValue(i, gp_Vec(0, 0, 0));
                flags->SetValue(i, Standard_False);
            }
            if (startTangent) {
                tangents.SetValue(1, Detail::toVec(*startTangent));
                flags->SetValue(1, Standard_True);
            }
            if (endTangent) {
                tangents.SetValue(n, Detail::toVec(*endTangent));
                flags->SetValue(n, Standard_True);
            }
            // The constraints have to be loaded before Perform() to take part in the curve.
            interp.Load(tangents, flags);
        }
        interp.Perform();
        if (!interp.IsDone())
            return Outcome::failure("make spline edge: interpolation failed");
        BRepBuilderAPI_MakeEdge mk(interp.Curve());
        if (!mk.IsDone())
            return Outcome::failure("make spline edge: edge not made");
        out = EntityData::wrap<Edge>(EntityKind::Edge, mk.Edge());
        return Outcome::success();
    });
}

Outcome makeEdgeWire(const std::vector<Edge> &edges, Body &out)
{
    out = Body();
    if (edges.empty())
        return Outcome::failure("make edge wire: no edges");
    for (const Edge &e : edges)
        if (e.isNull())
            return Outcome::failure("make edge wire: null edge");
    return guarded("make edge wire", [&] {
        BRepBuilderAPI_MakeWire mk;
        for (const Edge &e : edges) {
            // Each edge must meet the wire built so far. Edges A-B, B-C, C-D succeed, while A-B,
            // C-D, B-C stop at the second edge although the three form a chain. Checking after
            // each Add() ends the work at the first gap.
            mk.Add(TopoDS::Edge(shapeOf(e)));
            if (!mk.IsDone())
                return Outcome::failure("make edge wire: edges are not connected");
        }
        out = wrapBody(mk.Wire());
        return Outcome::success();
    });
}

Outcome makePlanarFace(const Vec3 &a, const Vec3 &b, const Vec3 &c, Face &out)
{
    out = Face();
    if (!finite(a) || !finite(b) || !finite(c))
        return Outcome::failure("make planar face: position is not finite");
    const Vec3 u = b - a, v = c - a;
    // The cross product's length divided by the longer side is the distance of the shorter side's
    // end from the line of the longer one. Sides (10, 0, 0) and (1, 2, 0) give 20 / 10 = 2. When
    // that distance is below the resolution the points count as collinear, whatever the side
    // lengths.
    if (u.length() < kResolution || v.length() < kResolution ||
        u.cross(v).length() < kResolution * std::max(u.length(), v.length()))
        return Outcome::failure("make planar face: the three positions do not span a plane");
    return guarded("make planar face", [&] {
        // The fourth corner is b + v, and the corners are given in order round the outline. For a
        // (0, 0, 0), b (4, 0, 0) and c (1, 3, 0) it is (5, 3, 0). The last argument adds the
        // closing side from c to a.
        BRepBuilderAPI_MakePolygon poly(toPnt(a), toPnt(b), toPnt(b + v), toPnt(c), Standard_True);
        BRepBuilderAPI_MakeFace mk(poly.Wire(), Standard_True);
        if (!mk.IsDone())
            return Outcome::failure("make planar face: face not made");
        out = EntityData::wrap<Face>(EntityKind::Face, mk.Face());
        return Outcome::success();
    });
}

Outcome makePlanarDisk(const Vec3 &centre, const Vec3 &normal, double radius, Face &out)
{
    out = Face();
    if (!finite(centre) || !finite(normal) || !finite(radius))
        return Outcome::failure("make planar disk: value is not finite");
    const Vec3 n = normal.normalized();
    if (n.length() == 0.0)
        return Outcome::failure("make planar disk: zero normal");
    if (radius < kResolution)
        return Outcome::failure("make planar disk: radius must be positive (" + num(radius) + ")");
    return guarded("make planar disk", [&] {
        // Only the normal is given, so the kernel chooses the x direction and with it the place
        // where the circle starts and ends.
        const gp_Circ circle(gp_Ax2(toPnt(centre), gp_Dir(n.x, n.y, n.z)), radius);
        BRepBuilderAPI_MakeWire w(BRepBuilderAPI_MakeEdge(circle).Edge());
        BRepBuilderAPI_MakeFace mk(w.Wire(), Standard_True);
        if (!mk.IsDone())
            return Outcome::failure("make planar disk: face not made");
        out = EntityData::wrap<Face>(EntityKind::Face, mk.Face());
        return Outcome::success();
    });
}

Outcome makeBodyFromFaces(const std::vector<Face> &faces, Body &out)
{
    out = Body();
    if (faces.empty())
        return Outcome::failure("make body from faces: no faces");
    for (const Face &f : faces)
        if (f.isNull())
            return Outcome::failure("make body from faces: null face");
    return guarded("make body from faces", [&] {
        // A lone face has no neighbour to be sewn to and is wrapped as it stands.
        if (faces.size() == 1) {
            out = wrapBody(shapeOf(faces[0]));
            return Outcome::success();
        }
        // Face borders that lie within the resolution of each other are merged into shared edges.
        // Faces further apart stay separate in the result, and the call still succeeds.
        BRepBuilderAPI_Sewing sew(kResolution);
        for (const Face &f : faces)
            sew.Add(shapeOf(f));
        sew.Perform();
        out = wrapBody(sew.SewedShape());
        return out.isNull() ? Outcome::failure("make body from faces: sewing failed")
                            : Outcome::success();
    });
}

Outcome coverPlanarEdges(const std::vector<Edge> &edges, Body &out)
{
    out = Body();
    if (edges.empty())
        return Outcome::failure("cover planar edges: no edges");
    for (const Edge &e : edges)
        if (e.isNull())
            return Outcome::failure("cover planar edges: null edge");
    return guarded("cover planar edges", [&] {
        Handle(TopTools_HSequenceOfShape) in = new TopTools_HSequenceOfShape;
        for (const Edge &e : edges)
            in->Append(shapeOf(e));
        Handle(TopTools_HSequenceOfShape) wires;
        // Standard_False makes the kernel join edges whose ends lie within the resolution, without
        // asking for shared vertices. The edges may come in any order, unlike in makeEdgeWire.
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(in, kResolution, Standard_False, wires);
        if (wires.IsNull() || wires->Length() == 0)
            return Outcome::failure("cover planar edges: edges form no loop");
        BRep_Builder builder;
        TopoDS_Compound faces;
        builder.MakeCompound(faces);
        int count = 0;
        // Each loop gets a face of its own, so a loop inside another is not cut out as a hole:
        // squares of side 10 and 2 give faces of area 100 and 4. One unfit loop fails the whole
        // call, and out stays empty because it is set only after the last loop.
        for (int i = 1; i <= wires->Length(); ++i) {
            const TopoDS_Wire w = TopoDS::Wire(wires->Value(i));
            if (!BRep_Tool::IsClosed(w))
                return Outcome::failure("cover planar edges: a loop is not closed");
            // Standard_True restricts the kernel to planar faces, so a loop that fits no plane is
            // reported and not covered by some other surface.
            BRepBuilderAPI_MakeFace mk(w, Standard_True);
            if (!mk.IsDone())
                return Outcome::failure("cover planar edges: a loop is not planar");
            // Edges on one line lie in many planes; the kernel picks one and
            // makes a face without area. A face narrower than the resolution
            // (area below resolution times its size) encloses nothing.
            GProp_GProps props;
            BRepGProp::SurfaceProperties(mk.Face(), props);
            Bnd_Box extent;
            BRepBndLib::Add(w, extent);
            const double size = extent.IsVoid() ? 0.0 : std::sqrt(extent.SquareExtent());
            // The size is the diagonal of the loop's bounding box. A strip half a resolution wide
            // has an area of about half of resolution times size and is refused. The absolute
            // value allows for a reversed face, whose area is negative, and the negated comparison
            // also refuses NaN.
            if (!(std::fabs(props.Mass()) > kResolution * size))
                return Outcome::failure("cover planar edges: a loop encloses no area");
            builder.Add(faces, mk.Face());
            ++count;
        }
        // A single face is taken out of the compound, so the body holds a plain face. Current()
        // needs no More() first, as one face is known to be there.
        if (count == 1) {
            TopExp_Explorer ex(faces, TopAbs_FACE);
            out = wrapBody(ex.Current());
        } else {
            out = wrapBody(faces);
        }
        return Outcome::success();
    });
}

Outcome bodyTo2d(Body &body)
{
    // The body passed in is changed itself, so nothing is reset first, and a null body is refused.
    if (body.isNull())
        return Outcome::failure("body to 2d: no body");
    body.setSheet(true);
    return Outcome::success();
}

} // namespace Modeller
