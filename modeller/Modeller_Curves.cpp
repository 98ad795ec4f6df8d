/*
 * Builds single edges for arcs, helices, spirals and springs. Each maker clears its output, turns
 * bad input into a failure Outcome, sets up a frame of unit vectors and then calls the kernel
 * inside guarded. The arc reaches the kernel as a circle and the helix as a straight line on a
 * cylinder. The spiral and the spring are described as CurvePiece functions, which approximate
 * turns into B-splines, raising the point count until deviation is small enough. makeEdgeSpring
 * relies on springPath for its checks and for the knots between which its pieces run.
 */
#include "Modeller_Curves.h"

#include "Modeller_KernelPrivate.h"
#include "Modeller_Tolerance.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepLib.hxx>
#include <GCE2d_MakeLine.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom2d_Line.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace Modeller {

using Detail::EntityData;
using Detail::guarded;
using Detail::toPnt;

namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;
// Distance allowed between a B-spline made from points of an exact curve
// and the curve, relative to the curve's largest radius.
constexpr double kCurveDeviation = 1e-6;
// Fewest and most interpolation points per turn of an approximated curve.
constexpr int kFirstPointsPerTurn = 64;
// Doubling from 64 reaches this value exactly, so approximate makes at most eight attempts.
constexpr int kMostPointsPerTurn = 8192;

// The makers run this test before all others, because a NaN makes every ordering comparison false
// and would slip through a check such as length < kResolution.
bool finite(double v) { return std::isfinite(v); }
bool finite(const Vec3 &v) { return finite(v.x) && finite(v.y) && finite(v.z); }

std::string num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The part of v at right angles to the unit vector n.
Vec3 across(const Vec3 &v, const Vec3 &n) { return v - n * v.dot(n); }

// A piece of an exact curve over its parameter range [0, 1]: the point and
// the derivative with respect to the parameter.
struct CurvePiece {
    // Both functions take s in [0, 1], not the angle. The derivative must therefore include the
    // factor for the angle covered; a wrong length would bend the spline between its points.
    std::function<Vec3(double)> point;
    std::function<Vec3(double)> derivative;
    double turns = 0.0; // how many turns the piece makes (sets the point count)
};

// Hermite-interpolating B-spline of the piece through n + 1 points at equal
// parameter steps, with the exact tangents; null when the kernel fails.
Handle(Geom_BSplineCurve) interpolate(const CurvePiece &piece, int n)
{
    // Kernel arrays count from 1, so point i of 0..n is stored at i + 1.
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n + 1);
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, n + 1);
    TColgp_Array1OfVec tangents(1, n + 1);
    Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        const double s = static_cast<double>(i) / n;
        points->SetValue(i + 1, toPnt(piece.point(s)));
        // The spline gets the same parameter as the piece, which lets deviation compare the two at
        // equal s.
        parameters->SetValue(i + 1, s);
        tangents.SetValue(i + 1, Detail::toVec(piece.derivative(s)));
        flags->SetValue(i + 1, Standard_True);
    }
    GeomAPI_Interpolate interp(points, parameters, Standard_False, kResolution);
    // The last argument turns off the kernel's scaling of the tangents: they already are
    // derivatives with respect to s and must be kept at full length.
    interp.Load(tangents, flags, Standard_False);
    interp.Perform();
    if (!interp.IsDone())
        return Handle(Geom_BSplineCurve)();
    return interp.Curve();
}

// The largest distance of the B-spline from the exact piece, sampled at
// three points in each interval between interpolation points.
double deviation(const CurvePiece &piece, const Handle(Geom_BSplineCurve) &curve, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        // The spline meets the piece at the interpolation points, so only places between them show
        // an error. With n = 4, interval 1 is tested at s = 0.3125, 0.375 and 0.4375.
        for (double f : {0.25, 0.5, 0.75}) {
            const double s = (i + f) / n;
            const Vec3 exact = piece.point(s);
            const gp_Pnt p = curve->Value(s);
            worst = std::max(worst, (Detail::fromPnt(p) - exact).length());
        }
    }
    return worst;
}

// A B-spline within kCurveDeviation * scale of the piece.
Outcome approximate(const char *what, const CurvePiece &piece, double scale,
                    Handle(Geom_BSplineCurve) &out)
{
    // A spring transition that only rises has turns = 0, and without this floor its count would
    // stay 0 however often perTurn doubles. With the floor it gets 4 intervals at 64 per turn,
    // then 8 at 128.
    const double turns = std::max(piece.turns, 1.0 / 16.0);
    for (int perTurn = kFirstPointsPerTurn; perTurn <= kMostPointsPerTurn; perTurn *= 2) {
        const double count = std::ceil(turns * perTurn);
        // The count stays a double until it has passed this limit, so the conversion to int cannot
        // overflow. A piece of 20000 turns needs 1280000 intervals at the first step and fails at
        // once.
        if (count > 1e6)
            break;
        const int n = std::max(4, static_cast<int>(count));
        Handle(Geom_BSplineCurve) curve = interpolate(piece, n);
        if (curve.IsNull())
            return Outcome::failure(std::string(what) + ": interpolation failed");
        // out is set only here, so a failure leaves the caller's curve untouched.
        if (deviation(piece, curve, n) <= kCurveDeviation * scale) {
            out = curve;
            return Outcome::success();
        }
    }
    return Outcome::failure(std::string(what) + ": the curve cannot be approximated closely enough");
}

// The edge covers the curve's whole parameter range. There is no guard here; the callers run this
// inside their own guarded block.
Outcome edgeOfCurve(const char *what, const Handle(Geom_Curve) &curve, Edge &out)
{
    BRepBuilderAPI_MakeEdge mk(curve);
    if (!mk.IsDone())
        return Outcome::failure(std::string(what) + ": edge not made");
    out = EntityData::wrap<Edge>(EntityKind::Edge, mk.Edge());
    return out.isNull() ? Outcome::failure(std::string(what) + ": edge not made") : Outcome::success();
}

} // namespace

// The end point serves only for the checks and the angle. The edge itself ends on the circle
// through start, which is within the tolerance of end.
Outcome makeEdgeArc(const Vec3 &centre, const Vec3 &start, const Vec3 &end, const Vec3 &normal, Edge &out)
{
    out = Edge();
    if (!finite(centre) || !finite(start) || !finite(end) || !finite(normal))
        return Outcome::failure("make arc edge: value is not finite");
    const Vec3 n = normal.normalized();
    if (n.length() == 0.0)
        return Outcome::failure("make arc edge: zero normal");
    const Vec3 a = start - centre;
    const Vec3 b = end - centre;
    const double radius = a.length();
    if (radius < kResolution)
        return Outcome::failure("make arc edge: zero radius");
    // The fixed part governs small arcs; for large ones the relative part takes over, since
    // rounding in the coordinates grows with their size.
    const double tolerance = std::max(kResolution, 1e-9 * radius);
    if (std::fabs(a.dot(n)) > tolerance || std::fabs(b.dot(n)) > tolerance)
        return Outcome::failure("make arc edge: an end is off the plane normal to the normal");
    if (std::fabs(b.length() - radius) > tolerance)
        return Outcome::failure("make arc edge: the ends lie at radii " + num(radius) + " and " +
                                num(b.length()));
    // x points at start and y lies a quarter turn further on, counter-clockwise about n, so the
    // angle of any point in the plane is atan2 of its y and x parts.
    const Vec3 x = a / radius;
    const Vec3 y = n.cross(x);
    // atan2 yields -pi to pi, while the arc must run forward. With normal +z, centre at the
    // origin, start (1, 0, 0) and end (0, -1, 0) it gives -pi/2, which becomes 3 pi/2: the long
    // way round.
    double sweep = std::atan2(b.dot(y), b.dot(x));
    // Coincidence is judged by distance and before the sign of the angle. Rounding may leave a
    // tiny positive sweep, which would otherwise give a sliver in place of the full circle.
    if ((end - start).length() <= tolerance)
        sweep = kTwoPi;
    else if (sweep <= 0.0)
        sweep += kTwoPi;
    return guarded("make arc edge", [&] {
        // With x as the circle's X direction, parameter 0 falls on start and the parameter equals
        // the angle turned.
        const gp_Ax2 ax(toPnt(centre), gp_Dir(n.x, n.y, n.z), gp_Dir(x.x, x.y, x.z));
        const gp_Circ circle(ax, radius);
        const TopoDS_Edge e = sweep >= kTwoPi ? BRepBuilderAPI_MakeEdge(circle).Edge()
                                              : BRepBuilderAPI_MakeEdge(circle, 0.0, sweep).Edge();
        out = EntityData::wrap<Edge>(EntityKind::Edge, e);
        return out.isNull() ? Outcome::failure("make arc edge: not made") : Outcome::success();
    });
}

Outcome makeEdgeHelix(const Vec3 &axisStart, const Vec3 &axisEnd, const Vec3 &startDirection, double radius,
                      double threadDistance, bool rightHanded, Edge &out)
{
    out = Edge();
    if (!finite(axisStart) || !finite(axisEnd) || !finite(startDirection) || !finite(radius) ||
        !finite(threadDistance))
        return Outcome::failure("make helix edge: value is not finite");
    const Vec3 axis = axisEnd - axisStart;
    const double length = axis.length();
    if (length < kResolution)
        return Outcome::failure("make helix edge: zero axis");
    const Vec3 u = axis / length;
    // A negative distance is refused too: the hand comes from rightHanded alone, and the end
    // parameter below is divided by this value.
    if (!(threadDistance >= kResolution))
        return Outcome::failure("make helix edge: thread distance " + num(threadDistance) + " is not positive");
    if (!(radius >= kResolution))
        return Outcome::failure("make helix edge: radius " + num(radius) + " is not positive");
    // Any part of startDirection along the axis is dropped, so a tilted direction is accepted as
    // long as something remains across the axis.
    const Vec3 d = across(startDirection, u);
    if (d.length() < kResolution)
        return Outcome::failure("make helix edge: the start direction is zero or along the axis");
    const Vec3 x = d.normalized();
    return guarded("make helix edge", [&] {
        // On the cylinder, u is the angle and v the height: the helix is the
        // line through (0, 0) rising threadDistance per 2 pi of angle.
        const gp_Ax3 frame(toPnt(axisStart), gp_Dir(u.x, u.y, u.z), gp_Dir(x.x, x.y, x.z));
        Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(frame, radius);
        // A left-handed helix runs backwards in angle; its height still rises from axisStart to
        // axisEnd.
        const double turn = rightHanded ? kTwoPi : -kTwoPi;
        const gp_Dir2d direction(turn, threadDistance);
        Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0.0, 0.0), direction);
        // The line's parameter is its arc length in the (angle, height) plane.
        const double last = length * std::hypot(turn, threadDistance) / threadDistance;
        // The height gained per unit of parameter is threadDistance / hypot(turn, threadDistance),
        // so last ends the line at height length. With threadDistance 2 and length 5 the angle
        // there is 5 pi, or two and a half turns.
        BRepBuilderAPI_MakeEdge mk(line, cylinder, 0.0, last);
        if (!mk.IsDone())
            return Outcome::failure("make helix edge: edge not made");
        TopoDS_Edge edge = mk.Edge();
        // Until this call the edge has only its line on the cylinder. The space curve is built to
        // a tolerance of 1e-9 with at most degree 14 and 400 segments.
        if (!BRepLib::BuildCurve3d(edge, 1e-9, GeomAbs_C1, 14, 400))
            return Outcome::failure("make helix edge: no space curve");
        out = EntityData::wrap<Edge>(EntityKind::Edge, edge);
        return out.isNull() ? Outcome::failure("make helix edge: not made") : Outcome::success();
    });
}

Outcome makeEdgeSpiral(const Vec3 &centre, const Vec3 &normal, const Vec3 &startDirection, double width,
                       double angle, bool rightHanded, double startRadius, Edge &out)
{
    out = Edge();
    if (!finite(centre) || !finite(normal) || !finite(startDirection) || !finite(width) || !finite(angle) ||
        !finite(startRadius))
        return Outcome::failure("make spiral edge: value is not finite");
    const Vec3 n = normal.normalized();
    if (n.length() == 0.0)
        return Outcome::failure("make spiral edge: zero normal");
    const Vec3 d = across(startDirection, n);
    if (d.length() < kResolution)
        return Outcome::failure("make spiral edge: the start direction is zero or along the normal");
    if (!(angle > 0.0))
        return Outcome::failure("make spiral edge: angle " + num(angle) + " is not positive");
    // The radius changes linearly with the angle, so checking both ends covers the whole curve. A
    // negative width winds inward: startRadius 3 and width -1 give 1 after two turns, but 0 after
    // three, which fails.
    const double endRadius = startRadius + width * angle / kTwoPi;
    if (!(startRadius >= kResolution) || !(endRadius >= kResolution))
        return Outcome::failure("make spiral edge: radius " + num(std::min(startRadius, endRadius)) +
                                " is not positive");
    const Vec3 x = d.normalized();
    // The hand is put into the frame, so phi grows from 0 for both hands and the formulas below
    // need no sign.
    const Vec3 y = rightHanded ? n.cross(x) : x.cross(n);
    const double rate = width / kTwoPi;
    CurvePiece piece;
    piece.turns = angle / kTwoPi;
    piece.point = [=](double s) {
        const double phi = s * angle;
        const double r = startRadius + rate * phi;
        return centre + x * (r * std::cos(phi)) + y * (r * std::sin(phi));
    };
    piece.derivative = [=](double s) {
        const double phi = s * angle;
        const double r = startRadius + rate * phi;
        // Product rule on r cos(phi) and r sin(phi), with r growing by rate per radian.
        const Vec3 dPhi = x * (rate * std::cos(phi) - r * std::sin(phi)) + y * (rate * std::sin(phi) + r * std::cos(phi));
        // The chain rule from phi to s, as phi = s * angle.
        return dPhi * angle;
    };
    return guarded("make spiral edge", [&] {
        Handle(Geom_BSplineCurve) curve;
        // Either end may have the larger radius, depending on the sign of width.
        const Outcome made = approximate("make spiral edge", piece, std::max(startRadius, endRadius), curve);
        if (!made.ok())
            return made;
        return edgeOfCurve("make spiral edge", curve, out);
    });
}

// The radius follows the height alone, so turning without rising keeps it. With startRadius 5 and
// tanTaper 0.1 it is 6 at h = 10. at(0, 0) gives the start point.
Vec3 SpringPath::at(double p, double h) const
{
    const double r = startRadius + h * tanTaper;
    return foot + axis * h + radial * (r * std::cos(p)) + binormal * (r * std::sin(p));
}

Outcome springPath(const Vec3 &axisPoint, const Vec3 &axis, const Vec3 &start, double taper, bool rightHanded,
                   const std::vector<SpringSection> &sections, SpringPath &out)
{
    out = SpringPath();
    if (!finite(axisPoint) || !finite(axis) || !finite(start) || !finite(taper))
        return Outcome::failure("make spring edge: value is not finite");
    const Vec3 u = axis.normalized();
    if (u.length() == 0.0)
        return Outcome::failure("make spring edge: zero axis");
    if (sections.empty())
        return Outcome::failure("make spring edge: no section");
    // At 90 degrees the tangent has no finite value, and beyond it the sign flips. A negative
    // taper is accepted and narrows the spring as it rises.
    if (!(std::fabs(taper) < 0.5 * 3.141592653589793))
        return Outcome::failure("make spring edge: taper angle " + num(taper) + " is not below 90 degrees");
    // Projecting start onto the axis makes heights count from start, wherever axisPoint lies on
    // the line.
    const Vec3 foot = axisPoint + u * (start - axisPoint).dot(u);
    const Vec3 r = start - foot;
    if (r.length() < kResolution)
        return Outcome::failure("make spring edge: the start point lies on the axis");
    SpringPath path;
    path.foot = foot;
    path.axis = u;
    path.radial = r.normalized();
    path.binormal = rightHanded ? u.cross(path.radial) : path.radial.cross(u);
    path.startRadius = r.length();
    path.tanTaper = std::tan(taper);
    // phi and height are always pushed in pairs, so they keep equal lengths and index k names one
    // knot in both.
    path.phi.push_back(0.0);
    path.height.push_back(0.0);
    for (size_t i = 0; i < sections.size(); ++i) {
        const SpringSection &s = sections[i];
        if (!finite(s.threadDistance) || !finite(s.rotationAngle) || !finite(s.transitionHeight) ||
            !finite(s.transitionAngle))
            return Outcome::failure("make spring edge: section value is not finite");
        if (!(s.threadDistance >= kResolution))
            return Outcome::failure("make spring edge: thread distance " + num(s.threadDistance) +
                                    " of section " + std::to_string(i + 1) + " is not positive");
        if (s.rotationAngle < 0.0 || s.transitionAngle < 0.0 || s.transitionHeight < 0.0)
            return Outcome::failure("make spring edge: section " + std::to_string(i + 1) +
                                    " has a negative angle or transition height");
        // With threadDistance 2, rotationAngle 3 pi, transitionHeight 4 and transitionAngle pi,
        // the knots become (0, 0), (3 pi, 3) and (4 pi, 7).
        const double rise = s.threadDistance * s.rotationAngle / kTwoPi;
        // A helix without rotation adds no knot, since it would repeat the last one and give a
        // piece of no length.
        if (s.rotationAngle > 0.0) {
            path.phi.push_back(path.phi.back() + s.rotationAngle);
            path.height.push_back(path.height.back() + rise);
        }
        // One of the two is enough: height alone gives a straight rise, angle alone a level turn.
        if (s.transitionAngle > 0.0 || s.transitionHeight > 0.0) {
            path.phi.push_back(path.phi.back() + s.transitionAngle);
            path.height.push_back(path.height.back() + s.transitionHeight);
        }
    }
    // A section that adds no knot is passed over; the call fails here only when none of them added
    // one.
    if (path.phi.size() < 2)
        return Outcome::failure("make spring edge: no section turns or rises");
    // Heights never decrease and the radius is linear in height, so a positive radius at both ends
    // holds between them. startRadius 2 with a taper of -45 degrees reaches 0 at height 2 and
    // fails.
    const double endRadius = path.startRadius + path.totalHeight() * path.tanTaper;
    if (!(endRadius >= kResolution))
        return Outcome::failure("make spring edge: the radius " + num(endRadius) + " at the end is not positive");
    // The path is built in a local, so on failure out stays at its defaults.
    out = std::move(path);
    return Outcome::success();
}

Outcome makeEdgeSpring(const Vec3 &axisPoint, const Vec3 &axis, const Vec3 &start, double taper, bool rightHanded,
                       const std::vector<SpringSection> &sections, Edge &out)
{
    out = Edge();
    SpringPath path;
    const Outcome laid = springPath(axisPoint, axis, start, taper, rightHanded, sections, path);
    if (!laid.ok())
        return laid;
    // One scale for the whole spring, so its narrow pieces are held to the same absolute deviation
    // as its wide ones.
    const double scale = std::max(path.startRadius, path.startRadius + path.totalHeight() * path.tanTaper);
    return guarded("make spring edge", [&] {
        // One B-spline per straight piece of the (phi, h) path, joined into
        // one curve that keeps the corners between the pieces.
        GeomConvert_CompCurveToBSplineCurve joined;
        for (size_t k = 0; k + 1 < path.phi.size(); ++k) {
            const double p0 = path.phi[k], dp = path.phi[k + 1] - p0;
            const double h0 = path.height[k], dh = path.height[k + 1] - h0;
            CurvePiece piece;
            piece.turns = dp / kTwoPi;
            // path is captured by reference and must outlive the piece; the piece is used up
            // within this loop step. The piece's own bounds are copied.
            piece.point = [&path, p0, dp, h0, dh](double s) { return path.at(p0 + s * dp, h0 + s * dh); };
            piece.derivative = [&path, p0, dp, h0, dh](double s) {
                const double p = p0 + s * dp, h = h0 + s * dh;
                const double r = path.startRadius + h * path.tanTaper;
                const double c = std::cos(p), sn = std::sin(p);
                // Derivative of path.at along the piece: the height grows by dh, the radius by dh
                // * tanTaper and the angle by dp. For a level turn only the terms with r * dp
                // remain.
                return path.axis * dh + path.radial * (dh * path.tanTaper * c - r * sn * dp) +
                       path.binormal * (dh * path.tanTaper * sn + r * c * dp);
            };
            Handle(Geom_BSplineCurve) curve;
            const Outcome made = approximate("make spring edge", piece, scale, curve);
            if (!made.ok())
                return made;
            if (k > 0) {
                // Continue the parameter where the previous piece ended.
                TColStd_Array1OfReal knots(1, curve->NbKnots());
                curve->Knots(knots);
                for (int i = knots.Lower(); i <= knots.Upper(); ++i)
                    knots(i) += static_cast<double>(k);
                // Piece 2 moves from [0, 1] to [2, 3]. A plain shift leaves its shape and
                // derivatives unchanged.
                curve->SetKnots(knots);
            }
            // Neighbouring pieces evaluate the same knot at their common end, so only rounding
            // separates them and a small tolerance suffices.
            if (!joined.Add(curve, 10.0 * kResolution))
                return Outcome::failure("make spring edge: the pieces do not join");
        }
        Handle(Geom_BSplineCurve) whole = joined.BSplineCurve();
        if (whole.IsNull())
            return Outcome::failure("make spring edge: no curve");
        return edgeOfCurve("make spring edge", whole, out);
    });
}

} // namespace Modeller
