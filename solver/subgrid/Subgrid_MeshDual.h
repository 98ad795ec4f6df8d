// The dual of the sub-grid shell mesh (which cells share each face, which
// ring of cells surrounds each edge) and the mesh's positions in metres.
#pragma once

#include <cstddef>

#include "Mesh_Tables.h"

struct Subgrid_Record;

extern MeshPointTable SubgridMesh_FaceCentresGrid;  // per face: middle of its nodes' bounding box, grid units
// Per face (first cell, second cell), 0 for none; the dual edge runs from
// the first to the second along the face's normal.
extern MeshPairTable SubgridMesh_DualEdges;
extern MeshRaggedTable SubgridMesh_EdgeCells;     // per edge the cells around it, one per face of its ring
extern MeshPointTable SubgridMesh_NodePositions;  // metres from the low corner of the outer box
extern MeshPointTable SubgridMesh_CellCentres;    // middle of the cell's nodes' bounding box, metres
extern MeshPointTable SubgridMesh_FaceCentres;    // middle of the face's nodes' bounding box, metres
extern MeshPointTable SubgridMesh_EdgeMidpoints;  // mean of the edge's two node positions, metres

// The shell mesh of one sub-grid (Subgrid_BuildShellMesh with origin
// (0, 0, 0) and spacing (1, 1, 1)) and its dual topology.  A box that the
// shell mesh does not support (Subgrid_CheckShellBox) is reported and
// the mesh tables are left empty: false.  A broken face ring is reported too: false.
bool Subgrid_BuildMesh(const int cells[3], const int fineCells[3], const int margins[6], const int ratios[3]);
bool Subgrid_BuildMesh(const Subgrid_Record& record);

// Cell and face centres in grid units, the oriented dual edges, the face
// rings of the edges and the cells around the edges; false when a face ring
// does not close (reported by Subgrid_BuildEdgeFaces).
bool Subgrid_BuildDualTopology();

// dualEdges: per face the two cells that list it (the first cell met, the
// last other one), swapped when the face's normal (from its first two
// nodes) points into the first.  A cell that lists face 0 or a face above
// the face count ends the process (index error of the toolkit).
void SubgridMesh_OrientDualEdges(const MeshPointTable& nodes, const MeshRaggedTable& faceNodes,
                                 const MeshRaggedTable& cellFaces, const MeshPointTable& cellCentres,
                                 const MeshPointTable& faceCentres, MeshPairTable& dualEdges);

// The four metre tables from the grid-unit nodes, the record's margins,
// ratios and coarse cell widths: a node inside coarse cell n of an axis sits
// k fine steps of that cell above its low face (a node less than 0.1 coarse
// cells below a coarse node is measured from that node).  Returns 1.
int Subgrid_MeshPositions(const Subgrid_Record& record);

// Bytes held by the tables of this module.
std::size_t Subgrid_MeshDualBytes();
