// The shell mesh of one sub-grid: the coarse cells of the outer box that lie
// outside the inner box, with the surface of the inner box resolved at the
// fine spacing.
//
// Coordinates are in grid units (one coarse cell = 1.0 along every axis),
// measured from the low corner of the inner box.  Numbering: nodes, edges
// and faces of the fine surface first (the surface numbering of
// Box_Lattice.h), then the coarse entities outside the box in lattice
// order; cells are the coarse shell cells in lattice order.  A coarse edge
// that touches the box at one end ends at the fine surface node there; a
// coarse face that touches it along one edge has that edge replaced by the
// chain of fine edges along it; a cell next to the box has its box face
// replaced by the fine faces that tile it.  Signed entries +n / -n name
// entity n in its own or the reversed orientation.
//
// The tables hold the mesh of one sub-grid at a time (the one being set up)
// and are refilled, old rows dropped, for the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Mesh_Tables.h"

extern MeshPointTable SubgridMesh_Nodes;       // per node (x, y, z), grid units
extern MeshPairTable SubgridMesh_Edges;        // per edge (first node, second node)
extern MeshRaggedTable SubgridMesh_FaceEdges;  // per face its signed edges in loop order
extern MeshRaggedTable SubgridMesh_FaceNodes;  // per face the start node of each loop edge
extern MeshRaggedTable SubgridMesh_CellFaces;  // per cell its signed faces
extern MeshRaggedTable SubgridMesh_CellNodes;  // per cell its nodes, ascending, once each
extern MeshRaggedTable SubgridMesh_CellEdges;  // per cell its edges, ascending, once each
extern MeshTaggedList SubgridMesh_FixedEdges;  // tag = an edge whose field is held (metal)
extern MeshRaggedTable SubgridMesh_EdgeFaces;  // per edge the signed faces around it, chained through the cells

// Whether the shell mesh can be built for this box: odd ratios of at least
// 1, margins of at least 0, an inner box of at least two coarse cells along
// every axis (a box one coarse cell thick has coarse edges and faces through
// its inside between two surface nodes, which the operators do not handle)
// and fine counts equal to the inner cells times the ratios.  A box that
// cannot be built is reported on standard output, naming the value.
bool Subgrid_CheckShellBox(const int cells[3], const int fineCells[3], const int margins[6], const int ratios[3]);

// Merges the outer coarse lattice with the fine surface of the inner box
// (Subgrid_MergeShellMesh) and derives the per-face node lists and the
// per-cell node and edge lists.  origin and spacing are those of the inner
// box's low corner and of one coarse cell (the set-up passes (0, 0, 0) and
// (1, 1, 1)); cells are the outer box's coarse cells, fineCells the inner
// box's fine cells, margins (x low, x high, y low, y high, z low, z high) and
// ratios per axis.  Reads Subgrid_CoarseMetalEdges.
void Subgrid_BuildShellMesh(const double origin[3], const double spacing[3], const int cells[3], const int fineCells[3],
                            const int margins[6], const int ratios[3]);
// Fills SubgridMesh_Nodes, _Edges, _FaceEdges, _CellFaces and _FixedEdges.
void Subgrid_MergeShellMesh(const double origin[3], const double spacing[3], const int cells[3], const int fineCells[3],
                            const int margins[6], const int ratios[3]);

// The ring of faces around every edge: each edge's faces ordered so that
// consecutive faces share a cell (the exit cell of one is the entry cell of
// the next; for +f the entry cell is the first cell of face f in dualEdges,
// for -f the second), an edge on the mesh boundary starting with a face
// that has no cell on its entry side.  When no face continues a ring (a
// broken mesh) the edge is reported on standard output, its remaining faces
// stay in collected order, and the result is false; true otherwise.  A face
// row naming edge 0 or an edge above edgeCount ends the process (index
// error of the toolkit).
bool Subgrid_BuildEdgeFaces(uint32_t edgeCount, const MeshRaggedTable& faceEdges, const MeshPairTable& dualEdges,
                            MeshRaggedTable& edgeFaces);

// Sorts values[first..last] (0-based, inclusive) ascending in place.
void Subgrid_SortInts(int32_t* values, long first, long last);

// Bytes held by the shell-mesh tables of this module.
std::size_t Subgrid_ShellMeshBytes();
