// The fine material of one sub-grid, built on its owner while its record is
// received: the material lines of the inner box averaged edge by edge, the
// gaps between metal nodes closed, the edges between metal nodes made
// perfect conductors, vacuum where nothing was given, and the result copied
// into the record's fine tables.
//
// The work tables are indexed by fine node (i, j, k) of the inner box and
// hold fineCells + 2 entries per axis; they live from the start of one
// receipt to its end.
#pragma once

#include <cstdint>
#include <vector>

#include "Subgrid_Records.h"
#include "materials/Case_Material.h"


// The material of the fine edges leaving one node along x, y, z.
struct Subgrid_NodeMaterial {
  float epsX = 0, epsY = 0, epsZ = 0;
  float sigmaX = 0, sigmaY = 0, sigmaZ = 0;
  uint8_t setMask = 0;  // bit 1 x, bit 2 y, bit 4 z
};

template <typename T>
using Subgrid_NodeTable = Subgrid_Table3D<T>;

// The work tables of the sub-grid being received.
extern Subgrid_NodeTable<Subgrid_NodeMaterial> Subgrid_NodeMaterials;
extern Subgrid_NodeTable<uint8_t> Subgrid_NodeMaterialMask;
extern Subgrid_NodeTable<float> Subgrid_EdgeFillX, Subgrid_EdgeFillY, Subgrid_EdgeFillZ;
extern Subgrid_NodeTable<uint8_t> Subgrid_PECNodeMap;
// Inner coarse cells per axis of the record being received.
extern int Subgrid_InnerCellsX, Subgrid_InnerCellsY, Subgrid_InnerCellsZ;

// Creates the work tables for fine counts (n1, n2, n3) (+ 2 each): no node
// material, no mask, no metal node, fill -1 on the nodes 0 .. ratio x inner
// cells of every axis.
void Subgrid_CreateWorkTables(int n1, int n2, int n3, int ratioX, int ratioY, int ratioZ);
void Subgrid_ReleaseWorkTables();
void Subgrid_ResetCellTables(int ratioX, int ratioY, int ratioZ);
// Stores the relative permittivity and conductivity of the fine edge leaving
// node (i, j, k) along direction 0, 1, 2 and marks the direction as set.
Subgrid_NodeMaterial& Subgrid_SetCellMaterial(int i, int j, int k, int direction, float value, float sigma);

// One marking pass of the metal nodes; the number of nodes marked.
int Subgrid_PropagatePECNodes(const Subgrid_Record& r);
// The mean crossing position along axis 0, 1, 2 of fine cell (i, j, k), as a
// share of the cell's width.
double Subgrid_CrossingCentroid(int axis, int i, int j, int k, const Subgrid_Record& r);
void Subgrid_ApplyMetalCells(const Subgrid_Record& r);
void Subgrid_FillDefaultMaterial(const Subgrid_Record& r);
void Subgrid_CopyMaterialTable(Subgrid_Record& r);

// One fine material line along axis 0, 1, 2 as the owner receives it
// (start record first, positions on the line's fine edges): every fine edge
// of the line 0 .. fine cells of the axis is averaged into the work tables.
// innerLow is the inner box's low corner (global coarse cells); widths are
// the global coarse cell widths per axis (Grid_CellWidthX .. Z).
void Subgrid_WalkMaterialLine(int axis, const EdgeSegment* records, int count, const Subgrid_Record& r,
                              const int innerLow[3], const float* const widths[3]);

// The material of one fine edge of length ell from its segments (crossing
// positions from the edge's start, each segment's material up to the next
// one's crossing, the last up to ell) and an optional sheet at sheetAt.
// Writes the node material, the fill and the metal-node marks of edge
// (i, j, k); position is the edge's index along its axis.
void Subgrid_AverageEdge(int axis, const std::vector<EdgeSegment>& list, bool sheet, float sheetAt, int i, int j,
                         int k, float ell, const Subgrid_Record& r);
