// The module of the kernel toolkits loaded on first use (Modeller_Kits.h).

#include "Modeller_Kits.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffsetAPI_NormalProjection.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <sstream>

namespace {

using Modeller::Detail::KitTable;

TopoDS_Shape offsetSolid(const TopoDS_Shape &solid, double offset, double tolerance)
{
    BRepOffsetAPI_MakeOffsetShape mk;
    // GeomAbs_Intersection extends neighbouring offset faces until they meet: a cube of side 10
    // offset outwards by 1 becomes a cube of side 12 with sharp edges.
    mk.PerformByJoin(solid, offset, tolerance, BRepOffset_Skin, Standard_False, Standard_False,
                     GeomAbs_Intersection);
    // Shape() raises an exception on an algorithm that is not done, so IsDone() is asked first.
    return mk.IsDone() ? mk.Shape() : TopoDS_Shape();
}

TopoDS_Shape loft(const std::vector<TopoDS_Wire> &wires, bool solid, bool ruled, double tolerance,
                  bool checkCompatibility)
{
    BRepOffsetAPI_ThruSections mk(solid ? Standard_True : Standard_False, ruled ? Standard_True : Standard_False,
                                  tolerance);
    for (const TopoDS_Wire &w : wires)
        mk.AddWire(w);
    // When on, the kernel may realign the wires' starting points and directions and split their
    // edges to equal numbers, which avoids a twisted loft. It has to be set before Build().
    mk.CheckCompatibility(checkCompatibility ? Standard_True : Standard_False);
    mk.Build();
    return mk.IsDone() ? mk.Shape() : TopoDS_Shape();
}

bool normalProjection(const TopoDS_Shape &body, const std::vector<TopoDS_Wire> &wires,
                      std::vector<TopoDS_Shape> &edges, std::vector<TopoDS_Shape> &ancestors)
{
    // Both lists are emptied before projecting, so a false return leaves no results of an earlier
    // call, and edges[k] pairs with ancestors[k].
    edges.clear();
    ancestors.clear();
    BRepOffsetAPI_NormalProjection projection(body);
    for (const TopoDS_Wire &w : wires)
        projection.Add(w);
    projection.Build();
    if (!projection.IsDone())
        return false;
    TopTools_IndexedMapOfShape projected;
    TopExp::MapShapes(projection.Projection(), TopAbs_EDGE, projected);
    // The indexed map holds an edge once even if several wires share it, and counts from 1.
    for (int i = 1; i <= projected.Extent(); ++i) {
        const TopoDS_Edge e = TopoDS::Edge(projected(i));
        edges.push_back(e);
        ancestors.push_back(projection.Ancestor(e));
    }
    return true;
}

TopoDS_Shape thickenSheet(const TopoDS_Shape &sheet, double t, double tolerance)
{
    BRepOffset_MakeOffset offset;
    // The last argument switches thickening on; without it the result would be the offset sheet
    // alone.
    offset.Initialize(sheet, t, tolerance, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Intersection,
                      Standard_True);
    offset.MakeOffsetShape();
    return offset.IsDone() ? offset.Shape() : TopoDS_Shape();
}

TopoDS_Shape thickSolid(const TopoDS_Shape &solid, const TopTools_ListOfShape &open, double offset,
                        double tolerance)
{
    BRepOffsetAPI_MakeThickSolid thick;
    thick.MakeThickSolidByJoin(solid, open, offset, tolerance, BRepOffset_Skin, Standard_False, Standard_False,
                               GeomAbs_Intersection);
    return thick.IsDone() ? thick.Shape() : TopoDS_Shape();
}

TopoDS_Shape offsetWire(const TopoDS_Wire &wire, double distance)
{
    BRepOffsetAPI_MakeOffset offset(wire, GeomAbs_Intersection);
    offset.Perform(distance);
    return offset.IsDone() ? offset.Shape() : TopoDS_Shape();
}

TopoDS_Shape pipe(const TopoDS_Wire &spine, const TopoDS_Shape &profile, GeomFill_Trihedron mode)
{
    BRepOffsetAPI_MakePipe mk(spine, profile, mode);
    mk.Build();
    return mk.IsDone() ? mk.Shape() : TopoDS_Shape();
}

bool mesh(const TopoDS_Shape &shape, double deflection, double angle)
{
    // The deflection is an absolute length, not relative to edge size, and the angle is in
    // radians. The triangles are stored on the shape's faces, although it is passed as const.
    BRepMesh_IncrementalMesh mesher(shape, deflection, Standard_False, angle, Standard_False);
    return mesher.IsDone();
}

int readStep(const std::string &content, TopoDS_Shape &shape)
{
    // The reader converts every length into millimetres.
    Interface_Static::SetCVal("xstep.cascade.unit", "MM");
    STEPControl_Reader reader;
    std::istringstream in(content);
    // The name only labels the stream; the text comes from memory.
    if (reader.ReadStream("body.step", in) != IFSelect_RetDone)
        return 1;
    if (reader.TransferRoots() <= 0)
        return 2;
    // The shape is written on success alone. Several roots come back as one compound.
    shape = reader.OneShape();
    return 0;
}

// The entries must follow the order of the fields in KitTable. offsetSolid and thickenSheet have
// the same signature, so swapping them would still compile.
const KitTable kTable = {
    Modeller::Detail::kKitTableLayout, offsetSolid, loft, normalProjection, thickenSheet, thickSolid, offsetWire,
    pipe, mesh, readStep,
};

} // namespace

// C linkage keeps the name unmangled, so dlsym finds it by the plain string used in load().
extern "C" __attribute__((visibility("default"))) const KitTable *vexo_modeller_kits()
{
    return &kTable;
}
