#pragma once
// Triangle meshes of bodies.

#include <array>
#include <vector>

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

namespace Modeller {

struct FacetMesh {
    // Distinct vertex positions, in the order the faces first meet them;
    // positions closer than the resolution share one vertex.
    std::vector<Vec3> positions;
    // Corner indices into positions, counter-clockwise seen from outside.
    std::vector<std::array<int, 3>> triangles;
};

// Triangulates the faces of the body: the kernel's mesher with a surface
// tolerance of 0.002 of the body's diagonal and an angular tolerance of 30
// degrees, then triangles are split until no edge is longer than
// maxEdgeLength. The mesh stays conforming (neighbouring triangles share
// their vertices). Fails for a non-positive or non-finite length, a body
// the mesher cannot handle, or a refinement that does not settle.
// minLinesPerFace (>= 1) sets a lower bound on the density of each face:
// no edge of its triangles is longer than the face's largest extent over
// that number (0 leaves only the maximum edge length).
Outcome facetBody(const Body &body, double maxEdgeLength, int minLinesPerFace, FacetMesh &out);

} // namespace Modeller
