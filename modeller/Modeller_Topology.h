#pragma once
// Calls on the topology of a body: splitting it into lumps, uncovering
// faces, the uses of an edge by faces, and the plane of a wire.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

#include <vector>

namespace Modeller {

// Splits the body into one body per lump and appends them to out; the
// first lump stays in `body` itself and is also the first entry of out.
// A lump is a solid, a connected set of faces that belong to no solid
// (connected through shared edges), a connected set of edges that belong to
// no face (through shared vertices), or a lone vertex, in that order of
// kinds and, within a kind, in the order of the depth-first walk of the
// body. Every lump keeps the body's sheet flag. A body of one lump is left
// as it is. Fails for a null body or one without geometry.
Outcome separateBody(Body &body, std::vector<Body> &out);

// Removes the face from the body and keeps its edges: edges that no other
// face of the body uses stay as wire edges of the body. A solid whose face
// is uncovered becomes an open sheet. The other faces, edges and vertices
// keep their identity, so handles taken from the body before the change
// (getFaces, ...) still name them afterwards. Fails, leaving the body as it
// was, when the face is not a face of the body.
Outcome uncoverFace(Body &body, const Face &face);

// The uses of the edge by the faces of `within` (a body or a face): one
// entry per occurrence of the edge in a face's boundary, the edge oriented
// as that face uses it. A seam edge counts twice for its face; an edge on
// the border of an open sheet once; a wire edge not at all. Appended in the
// order of the faces' walk. Fails when the edge is not part of `within`.
Outcome getCoedges(const Entity &within, const Edge &edge, std::vector<Edge> &out);

// Whether the wire (a wire body, a wire or an edge) lies in one plane
// within the resolution. When it does, centroid is the centre of its edges
// (by length) and normal the plane's unit normal, the one seen from which
// the wire (closed by its chord when it is open) runs counter-clockwise. A
// straight wire, which lies in many planes, is not planar. Fails for an
// entity without edges.
Outcome isPlanarWire(const Entity &wire, bool &planar, Vec3 &centroid, Vec3 &normal);

} // namespace Modeller
