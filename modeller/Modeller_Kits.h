#pragma once
// Internal to the modeller layer: the kernel toolkits that few projects
// need (offsets, lofts and pipes, the mesher, the STEP reader) live in a
// module of their own, loaded on first use. Loading a toolkit resolves all
// of its symbols at once, which makes up most of a short run's start:
// a process that never offsets, sweeps, facets or reads STEP does not load
// them at all.
//
// Each entry runs one kernel algorithm as the layer's own code did and
// returns its result, a null shape when the kernel reports it not done.
// Kernel exceptions pass through to the caller's guarded step.

#include <GeomFill_Trihedron.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <string>
#include <vector>

namespace Modeller {
namespace Detail {

struct KitTable {
    // The layout of this table; the module and the layer must agree.
    int layout;
    // An offset solid, joined with sharp corners (skin mode).
    TopoDS_Shape (*offsetSolid)(const TopoDS_Shape &solid, double offset, double tolerance);
    // A loft through the wires, in their order.
    TopoDS_Shape (*loft)(const std::vector<TopoDS_Wire> &wires, bool solid, bool ruled, double tolerance,
                         bool checkCompatibility);
    // The projections of the wires onto the body along its normals: the
    // projected edges in the order of the projection's edge map, each with
    // the edge of the wires it comes from (null when the kernel names none).
    // False when the kernel could not project.
    bool (*normalProjection)(const TopoDS_Shape &body, const std::vector<TopoDS_Wire> &wires,
                             std::vector<TopoDS_Shape> &edges, std::vector<TopoDS_Shape> &ancestors);
    // A sheet thickened by t (skin mode, sharp corners, thickening on).
    TopoDS_Shape (*thickenSheet)(const TopoDS_Shape &sheet, double t, double tolerance);
    // A thick solid with the given faces left open.
    TopoDS_Shape (*thickSolid)(const TopoDS_Shape &solid, const TopTools_ListOfShape &open, double offset,
                               double tolerance);
    // A planar wire offset by the distance, corners joined by intersection.
    TopoDS_Shape (*offsetWire)(const TopoDS_Wire &wire, double distance);
    // A pipe of the profile along the spine.
    TopoDS_Shape (*pipe)(const TopoDS_Wire &spine, const TopoDS_Shape &profile, GeomFill_Trihedron mode);
    // Triangulates the faces of the shape in place; false when not done.
    bool (*mesh)(const TopoDS_Shape &shape, double deflection, double angle);
    // Reads a STEP text with lengths in millimetres: 0 with the shape, 1
    // when the text does not parse, 2 when it holds no shape.
    int (*readStep)(const std::string &content, TopoDS_Shape &shape);
};

constexpr int kKitTableLayout = 1;

// The loaded table; throws when the module cannot be loaded (the message
// names the module and the loader's reason).
const KitTable &kits();

} // namespace Detail
} // namespace Modeller
