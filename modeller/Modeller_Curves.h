#pragma once
// Curved wire edges of the coil and arc primitives: circular arcs, exact
// helices, flat spirals and tapered multi-section springs.
//
// Handedness. A right-handed curve turns counter-clockwise seen from the tip
// of its axis (or normal) vector while it advances along that vector: a
// right-handed helix about +z that starts along +x reaches +y after a
// quarter turn. A left-handed one turns the other way.
//
// The spiral and the spring have no exact kernel curve. Each is made as a
// B-spline that interpolates points of the exact curve, with the exact
// tangents, at as many points per turn as keep every point of the B-spline
// (checked between the interpolated points) within 1e-6 of the largest
// radius from the exact curve.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <vector>

namespace Modeller {

// Circular arc about `centre` from `start` to `end`, turning
// counter-clockwise about `normal` (right-hand rule). The start and end
// must lie at the same distance from the centre, in the plane through the
// centre normal to `normal`; coincident ends give the full circle. Fails
// for a zero radius or normal, or ends off that circle or plane.
Outcome makeEdgeArc(const Vec3 &centre, const Vec3 &start, const Vec3 &end, const Vec3 &normal,
                    Edge &out);

// Exact helix: a line on the cylinder of the given radius about the axis
// from axisStart to axisEnd. It starts at axisStart + radius * d, where d
// is the unit part of startDirection at right angles to the axis, and
// advances threadDistance along the axis per turn until it reaches the
// plane of axisEnd. Fails for a zero axis, radius or thread distance, or a
// start direction that is zero or along the axis.
Outcome makeEdgeHelix(const Vec3 &axisStart, const Vec3 &axisEnd, const Vec3 &startDirection,
                      double radius, double threadDistance, bool rightHanded, Edge &out);

// Flat spiral in the plane through `centre` normal to `normal`:
// r(phi) = startRadius + width * phi / (2 pi) for phi from 0 to `angle`
// (radians), starting along the part of startDirection in that plane.
// Fails for a zero normal, a start direction that is zero or along the
// normal, an angle that is not positive, or a radius that is not positive
// somewhere on the curve.
Outcome makeEdgeSpiral(const Vec3 &centre, const Vec3 &normal, const Vec3 &startDirection,
                       double width, double angle, bool rightHanded, double startRadius, Edge &out);

// One section of a spring: a helix turning rotationAngle (radians) at
// threadDistance per turn, then its transition, turning transitionAngle
// while rising transitionHeight at constant pitch.
struct SpringSection {
    double threadDistance = 0.0;
    double rotationAngle = 0.0;
    double transitionHeight = 0.0;
    double transitionAngle = 0.0;
};

// Where a spring of the sections runs. h is the height along the axis
// above `start`; phi the angle turned. The radius is r0 + h tan(taper),
// r0 the distance of `start` from the axis line through axisPoint along
// axis. Filled by springPath.
struct SpringPath {
    Vec3 foot;     // the foot of `start` on the axis
    Vec3 axis;     // unit axis
    Vec3 radial;   // unit vector from the foot to `start`
    Vec3 binormal; // axis x radial, or its opposite for a left-handed spring
    double startRadius = 0.0;
    double tanTaper = 0.0;
    // Knots of the piecewise linear (phi, h) path, from (0, 0): one after
    // each section helix and after each transition that turns or rises.
    std::vector<double> phi;
    std::vector<double> height;

    // The point of the path at angle p and height h.
    Vec3 at(double p, double h) const;
    double totalAngle() const { return phi.empty() ? 0.0 : phi.back(); }
    double totalHeight() const { return height.empty() ? 0.0 : height.back(); }
};

// Checks the spring's input and lays out its path. Fails for a zero axis,
// a start point on the axis, no section, a thread distance that is not
// positive, a negative angle or transition height, a taper of 90 degrees
// or more, a section that neither turns nor rises, or a radius that is not
// positive at the end.
Outcome springPath(const Vec3 &axisPoint, const Vec3 &axis, const Vec3 &start, double taper,
                   bool rightHanded, const std::vector<SpringSection> &sections, SpringPath &out);

// The spring of springPath as one continuous edge.
Outcome makeEdgeSpring(const Vec3 &axisPoint, const Vec3 &axis, const Vec3 &start, double taper,
                       bool rightHanded, const std::vector<SpringSection> &sections, Edge &out);

} // namespace Modeller
