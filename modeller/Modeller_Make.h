#pragma once
// Creating calls of the solid modeller. Each returns an Outcome and hands
// its entity back through the last argument; on failure that argument is
// null. Lengths are in model units, angles in radians. Every solid is made
// in its local frame: centred on the origin, round solids along z.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <vector>

namespace Modeller {

// Solid box of the given sizes along x, y and z, centred on the origin.
// Every size must be at least the resolution.
Outcome makeCuboid(double width, double depth, double height, Body &out);

// Solid box between two corners (given in any order).
Outcome makeBlock(const Vec3 &corner1, const Vec3 &corner2, Body &out);

// Frustum of a circular (or, when the two lower radii differ, elliptic)
// cone: axis on z, centred on the origin, from z = -height/2 with radii
// (lowerRadiusX, lowerRadiusY) to z = +height/2 with radius topRadius along
// x (and topRadius * lowerRadiusY / lowerRadiusX along y). One end may be a
// point (radius 0); radii may not be negative; the height must be positive.
Outcome makeFrustum(double height, double lowerRadiusX, double lowerRadiusY,
                    double topRadius, Body &out);

// Solid sphere centred on the origin.
Outcome makeSphere(double radius, Body &out);

// Solid ring torus centred on the origin, its axis on z. The minor radius
// must be smaller than the major one (no spindle or horn tori).
Outcome makeTorus(double majorRadius, double minorRadius, Body &out);

// One point: a point body (a body of one vertex) at the position.
// Two or more points: a wire body of straight edges joining consecutive
// points. Consecutive points closer than the resolution are taken as one;
// the call fails when fewer than two distinct points remain.
Outcome makeWire(const std::vector<Vec3> &points, Body &out);

// A free vertex at the position.
Outcome makeVertex(const Vec3 &position, Vertex &out);

// Straight edge from start to end; fails for a length below the resolution.
Outcome makeEdgeLine(const Vec3 &start, const Vec3 &end, Edge &out);

// Elliptic edge (or circle when ratio is 1) around `centre` in the plane
// normal to `normal`; `majorAxis` gives the direction and length of the
// major semi-axis, `ratio` the minor semi-axis over the major one (in
// (0, 1]). The parameter runs from startAngle to endAngle (radians) from
// the major axis towards normal x majorAxis; 0 to 2 pi gives a closed edge.
// The major axis must not be parallel to the normal; only its component
// at right angles to the normal is used.
Outcome makeEdgeEllipse(const Vec3 &centre, const Vec3 &normal, const Vec3 &majorAxis,
                        double ratio, double startAngle, double endAngle, Edge &out);

// Interpolating cubic spline edge through the points, in order (not
// periodic). Optional end tangents fix the direction at the first and last
// point. Consecutive points closer than the resolution are taken as one;
// two points give a straight edge; fewer than two distinct points fail.
Outcome makeEdgeSpline(const std::vector<Vec3> &points, const Vec3 *startTangent,
                       const Vec3 *endTangent, Edge &out);

// Wire body from the edges, joined in the order given where they meet.
Outcome makeEdgeWire(const std::vector<Edge> &edges, Body &out);

// Planar parallelogram face with corner a and sides a -> b and a -> c.
Outcome makePlanarFace(const Vec3 &a, const Vec3 &b, const Vec3 &c, Face &out);

// Circular planar face around `centre`, normal to `normal`.
Outcome makePlanarDisk(const Vec3 &centre, const Vec3 &normal, double radius, Face &out);

// Sheet body from faces (sewn where their edges coincide).
Outcome makeBodyFromFaces(const std::vector<Face> &faces, Body &out);

// Covers the closed planar loops that the edges form with planar faces and
// returns them as one sheet body.
Outcome coverPlanarEdges(const std::vector<Edge> &edges, Body &out);

// Marks a body as a two-dimensional (double-sided) sheet.
Outcome bodyTo2d(Body &body);

} // namespace Modeller
