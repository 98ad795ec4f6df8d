#pragma once
// Planar regions from drawings: edges grouped into loops, loops covered,
// sheets combined in one pass, swept along a vector into solids, healed and
// written to a STEP file. Points that lie within kDrawingTolerance
// (Modeller_Tolerance.h) are the same point here.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <string>
#include <vector>

namespace Modeller {

// True when the two points lie within kDrawingTolerance of each other.
bool samePoint(const Vec3 &a, const Vec3 &b);

// Circular arc edge from start through middle to end. Fails for points on
// one line or two equal points.
Outcome makeEdgeArcThrough(const Vec3 &start, const Vec3 &middle, const Vec3 &end, Edge &out);

// Groups the edges into wire bodies: edges whose ends meet (within the
// drawing tolerance) are chained, in any order and direction. Appends one
// wire body per chain to out, in the order of each chain's first edge.
// Null edges are skipped; fails when no edge is given.
Outcome makeEdgeWires(const std::vector<Edge> &edges, std::vector<Body> &out);

// Planar face bounded by the closed polygon through the points (the last
// joined back to the first; consecutive equal points are taken as one). Its
// normal is that of the polygon's counter-clockwise sense (Newell's rule).
// Fails for fewer than three distinct points, points off one plane (within
// the drawing tolerance) or a polygon that encloses no area.
Outcome coverPolygon(const std::vector<Vec3> &points, Body &out);

// Sheet of triangle a, b, c (a planar face whose normal is (b - a) x (c - a)).
// Fails for points on one line.
Outcome makeTriangleFace(const Vec3 &a, const Vec3 &b, const Vec3 &c, Face &out);

// Unites every body of `tools` into `blank` in one general fuse; the tools
// are used up (null afterwards) on success; on failure all stay as they were.
// Null tools are skipped; with none the blank stays as it is.
Outcome uniteAll(std::vector<Body> &tools, Body &blank);

// The part of the plane covered by an odd number of the sheets (faces of
// the sheet bodies): a hole inside an outline is cut out, an island inside
// the hole filled again. The sheets stay unchanged; out is a sheet body, an
// empty one when no part is covered an odd number of times. The pieces are
// found by one general fuse of all the faces; coplanar adjacent pieces are
// merged into one face.
Outcome oddCoverRegion(const std::vector<Body> &sheets, Body &out);

// Sweeps the body along the vector: with `solid`, its faces become
// prisms (solids) and its free edges sheets; without, every edge becomes a
// sheet face. The body keeps the swept result; fails for a vector shorter
// than the drawing tolerance or a body without geometry.
Outcome sweepAlongVector(Body &body, const Vec3 &vector, bool solid);

// Heals the body: sews its free faces along coincident edges (within the
// drawing tolerance) and fixes the topology and tolerances of the result
// with the kernel's shape healing.
Outcome healBody(Body &body);

// Merges the adjacent faces of the body that lie on one surface, and the
// edges between them that lie on one curve (unify same domain, within the
// drawing tolerance).
Outcome mergeFaces(Body &body);

// Description of a STEP file.
struct StepFileInfo {
    std::string productName = "VEXO";
    // Length of one model unit in millimetres: the geometry is scaled by
    // it, so that the file holds millimetres.
    double millimetresPerUnit = 1.0;
};

// Writes the bodies (null or empty ones are skipped) as one STEP file,
// AP214, lengths in millimetres, with the product name of `info`. Fails,
// naming the file, for a list without geometry and when the file cannot be
// written.
Outcome writeStepFile(const std::string &path, const std::vector<Body> &bodies,
                      const StepFileInfo &info);

} // namespace Modeller
