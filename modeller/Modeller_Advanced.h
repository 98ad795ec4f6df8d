#pragma once
// Calls that build one body from the faces and wires of others, or change
// what kind of body a body is: lofts, wire projections, covering, sewing and
// solidifying, face removal, thickening and hollowing, sweeps along a path
// and wrapping wires onto faces.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <functional>
#include <vector>

namespace Modeller {

// Solid lofted from the outer wire of face a to the outer wire of face b
// (ruled between the two loops). Fails when the kernel makes no loft.
Outcome loftFaces(const Face &a, const Face &b, Body &out);

// Imprints on `body` the curves where the wires of `wire`, swept along the
// unit `direction` over `distance`, cross the faces of the body: the faces
// they cross are split along them. A sweep that meets no face leaves the
// body as it was.
Outcome projectWireAlong(const Body &wire, Body &body, const Vec3 &direction, double distance);

// Imprints on `body` the projection of the wires of `wire` onto the nearest
// part of the body (along the body's normals).
Outcome projectWireToBody(const Body &wire, Body &body);

// Adds to the body a planar face for every closed planar loop formed by its
// edges that belong to no face (its wire edges); the loop's edges become the
// face's boundary. `covered` is false, and the body unchanged, when the
// body has no such loop (an open polyline, a straight line, no wire edges).
Outcome coverPlanarWires(Body &body, bool &covered);

// Adds the geometry of `from` to `into` without any boolean (both stay as
// they are; `from` is left untouched).
Outcome combineBody(const Body &from, Body &into);

// A body without geometry (an empty compound).
Outcome makeEmptyBody(Body &out);

// Sews the faces of the body along coincident edges; a sewn shell that
// closes becomes a solid (its sheet flag is then cleared). Wire edges and
// solids of the body stay. The result is checked and fixed by the kernel's
// shape healing.
Outcome sewAndSolidify(Body &body);

// Merges adjacent faces that lie on one plane (and, for the edges between
// them, one line) into one face.
Outcome mergeCoplanarFaces(Body &body);

// Removes the face from the body together with those of its edges that no
// other face of the body uses; a solid so opened becomes an open sheet. The
// other faces keep their identity. Fails when the face is not the body's.
Outcome removeFace(Body &body, const Face &face);

// True when the face of the body is a sheet face: the body is marked as a
// sheet, or the face belongs to no solid of the body.
Outcome isSheetFace(const Body &body, const Face &face, bool &sheet);

// Thickens a sheet body into a solid of thickness |t|: along the faces'
// normals for t > 0, against them for t < 0. The sheet flag is cleared.
Outcome thickenSheet(Body &body, double t);

// Hollows a solid body. t > 0 keeps the outer surface and puts walls of
// thickness t inside it; t < 0 keeps the inner surface (the original one)
// and puts walls of thickness |t| outside it. The faces in `openFaces` (faces
// of the body) are left open; with none the hollow is closed all round.
Outcome hollowBody(Body &body, const std::vector<Face> &openFaces, double t);

// Options of a sweep. Angles in radians.
struct SweepOptions {
    bool solid = false;       // sweep faces into solids (else edges into sheets)
    bool rigid = false;       // the profile keeps its orientation along the path
    double draftAngle = 0.0;  // the profile grows outward by tan(angle) per unit of path
    double twistAngle = 0.0;  // the profile turns about the path by this over its length
};

// Sweeps the profile along the path (the edges of `path`, joined into one
// wire). With options.solid a face profile gives a solid; otherwise the
// profile's edges give a sheet (faces of the profile are swept by their
// boundaries). The profile should start where the path starts; unless the
// sweep is rigid it turns with the path's tangent. Without draft and twist
// the kernel's pipe sweep is used; with either, the profile's outer loops
// are carried along the path through 65 sections (rotation-minimising
// frame, twist about the path, draft as an offset of the loop in its plane
// with sharp corners) and lofted ruled, so the result approximates the
// exact sweep. A draft needs closed planar loops and |angle| < 90 degrees.
Outcome sweepAlongPath(const Entity &profile, const Body &path, const SweepOptions &options,
                       Body &out);

// True when the face is a plane, a cylinder or a cone: the faces onto which
// wrapWire lays wires.
Outcome canWrapOnto(const Face &face, bool &ok);

// Lays the edges of `wire` onto the face, keeping lengths and angles (the
// face is developed into its plane: planes, cylinders and cones only). The
// wire's first point goes to `start` (a point of the face) and the wire's
// own axis e1 along `direction` (tangent at start). The wire's axes: e1 is
// `direction` made perpendicular to the wire's plane normal n (the normal of
// isPlanarWire; for a straight wire e1 is the line's direction, turned to
// agree with `direction`), and e2 = n x e1. On the face, e1 maps to the unit
// tangent t1 at `start` along `direction` and e2 to N x t1, N the face's
// outward normal there. Appends one wire body per wire of `wire` to out.
Outcome wrapWire(const Body &wire, const Face &face, const Vec3 &start, const Vec3 &direction,
                 std::vector<Body> &out);

// A map of points; false when it has no image for the point.
using PointLaw = std::function<bool(const Vec3 &, Vec3 &)>;

// Maps the body through the law: its geometry is converted to B-splines,
// refined to at least 16 spans each way, and every control point (and
// vertex) is mapped. Affine laws are reproduced exactly; other laws
// approximately (to the refined control net). Fails, leaving the body as it
// was, when the law has no image for a point that it needs.
Outcome warpBody(Body &body, const PointLaw &law);

} // namespace Modeller
