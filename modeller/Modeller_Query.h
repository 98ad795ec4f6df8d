#pragma once
// Queries on modeller entities: boxes, sub-entities, positions, point and
// touch tests, measures.
//
// Order of sub-entities. getFaces, getWires, getEdges and getVertices list
// each sub-entity once, in the order in which a depth-first walk of the
// entity's topology (solids, shells, faces, wires, edges, vertices, each in
// stored order) first meets it. This order is fixed for a given body and
// survives copies and transforms; face indices stored in a project refer to
// it. For the primitives of this layer it is:
//   box      x-, x+, y-, y+, z-, z+ faces
//   cylinder lateral face, top (z+) face, bottom (z-) face
//   cone     lateral face, then the top and bottom faces that exist
//   sphere   one face;  torus  one face
// Edge and vertex orders follow the same walk.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <vector>

namespace Modeller {

// Tight axis-aligned box of the entity: the box of its exact geometry,
// not enlarged by tolerances (within about 1e-7 for curved faces).
Outcome tightBox(const Entity &entity, Box3 &out);
// Tight box of several entities together (null entities are skipped).
Outcome tightBox(const std::vector<const Entity *> &entities, Box3 &out);

// Append the sub-entities of the entity to the list (see the order above).
Outcome getFaces(const Entity &entity, std::vector<Face> &out);
// The number of distinct solids the entity holds.
Outcome countSolids(const Entity &entity, int &out);
Outcome getWires(const Entity &entity, std::vector<Wire> &out);
Outcome getEdges(const Entity &entity, std::vector<Edge> &out);
Outcome getVertices(const Entity &entity, std::vector<Vertex> &out);

Outcome vertexPosition(const Vertex &vertex, Vec3 &out);
// Start and end positions of an edge, in the edge's own direction (the
// direction it was made in, kept through copies and transforms; a reflection
// keeps the start as the start).
Outcome edgeEnds(const Edge &edge, Vec3 &start, Vec3 &end);
// A planar face's plane: a point of the face and its unit normal. The normal
// follows the face's orientation: outward for a face of a solid; for a face
// made by makePlanarFace(a, b, c) it is (b - a) x (c - a), normalised, and it
// turns with the face under transforms (a reflection reverses it). The signs
// of currents and current probes written from a sheet depend on it.
Outcome facePlane(const Face &face, Vec3 &point, Vec3 &normal);

enum class Containment { Outside, Boundary, Inside };

// Where the point lies relative to the body: on the boundary of any of its
// parts (within the resolution; for sheets, wires and points this is the
// only way to touch), else inside a solid, or outside. The inside test
// casts rays of its own and does not rely on the kernel's classifier alone,
// which misjudges points near the seams of round faces.
Outcome pointInBody(const Body &body, const Vec3 &point, Containment &out);

// Shortest distance from the point to the entity (0 inside a solid), with
// the closest point of the entity when `closest` is given.
Outcome entityPointDistance(const Entity &entity, const Vec3 &point, double &distance,
                            Vec3 *closest = nullptr);

// True when the two entities share at least one point (within the
// resolution); a point or entity inside a solid touches it.
Outcome entitiesTouch(const Entity &a, const Entity &b, bool &touch);

// Whether a straight edge meets the entity: their distance is 0 (within the
// resolution) or they have a non-empty common part, which includes an edge
// that runs inside a solid of the entity. Same test as entitiesTouch.
Outcome edgeMeets(const Edge &edge, const Entity &entity, bool &meets);

// Measures: the volume of the solids, the area of the faces, the length of
// the edges that the entity holds.
Outcome volumeOf(const Entity &entity, double &out);
Outcome areaOf(const Entity &entity, double &out);
Outcome lengthOf(const Entity &entity, double &out);

} // namespace Modeller
