// Grid arrays of the non-uniform rectilinear grid and the maps between
// global and local indices and coordinates.
//
// Global arrays describe the whole domain (indexed by global cell or node);
// local arrays describe one worker's subdomain including its PML cells and
// one ghost cell at each end (local j = global i - s + Pl + 1, where s is
// the subdomain's first cell and Pl the PML cells of its lower face).
//
// On a worker Grid_AllocateMem allocates everything once the local sizes
// are known and Grid_SetupAxis fills an axis.  Process 0 holds only the
// global width, dual-width, node and centre arrays, built by its axis
// records (Case_Grid.h).
#pragma once

#include <cstdint>

// Cells along x, y, z (record 16).
extern int Case_CellCount[3];
// Local cells along each axis: subdomain cells, PML cells of both faces
// and two ghost cells.
extern int Local_Nx, Local_Ny, Local_Nz;
// Ghost cells at each end of a local axis; the first E and H update index.
extern int Grid_GhostCells;
// Absolute coordinate of global node 0 (records 65, 66, 67).
extern float Grid_OriginX, Grid_OriginY, Grid_OriginZ;

// Global arrays (Case_CellCount + 3 entries on a worker).
extern float *Grid_CellWidthX, *Grid_CellWidthY, *Grid_CellWidthZ;
extern float *Grid_InvCellWidthX, *Grid_InvCellWidthY, *Grid_InvCellWidthZ;
extern float *Grid_NodeX, *Grid_NodeY, *Grid_NodeZ;
extern float *Grid_CellCentreX, *Grid_CellCentreY, *Grid_CellCentreZ;
extern float *Grid_DualWidthX, *Grid_DualWidthY, *Grid_DualWidthZ;
extern float *Grid_InvDualWidthX, *Grid_InvDualWidthY, *Grid_InvDualWidthZ;

// Local arrays (local count + 3 entries, 64-byte aligned).
extern float *Local_CellWidthX, *Local_CellWidthY, *Local_CellWidthZ;
extern float *Local_InvCellWidthX, *Local_InvCellWidthY, *Local_InvCellWidthZ;
extern float *Local_NodeX, *Local_NodeY, *Local_NodeZ;
extern float *Local_CellCentreX, *Local_CellCentreY, *Local_CellCentreZ;
extern float *Local_DualWidthX, *Local_DualWidthY, *Local_DualWidthZ;
extern float *Local_InvDualWidthX, *Local_InvDualWidthY, *Local_InvDualWidthZ;

// Global cell of each local cell (entries 0 .. Local_N - 1).
extern int *Local_ToGlobalX, *Local_ToGlobalY, *Local_ToGlobalZ;

// PML scaling arrays (local count + 1 entries), filled by the PML set-up.
extern float *Pml_InvKappaX_E, *Pml_InvKappaY_E, *Pml_InvKappaZ_E;
extern float *Pml_InvKappaX_H, *Pml_InvKappaY_H, *Pml_InvKappaZ_H;

// Two-dimensional set-up per axis (record 48): 1 / -1 / -1 / slab
// thickness on the collapsed axis, else 0 / 0 / +1 / 1.0.
extern int Grid_AxisExtendFlags[3];
extern int Grid_AxisOffsets[3];
extern int Grid_AxisSigns[3];
extern float Grid_AxisThickness[3];
extern float Grid_SlabThickness2D;

// {x first, x last, y first, y last, z first, z last} of the E and H updates.
extern int Update_RangeE[6];
extern int Update_RangeH[6];

// Per-axis views of the arrays above (axis 0, 1, 2).
struct Grid_AxisArrays {
  float** width;
  float** invWidth;
  float** node;
  float** centre;
  float** dual;
  float** invDual;
};
Grid_AxisArrays Grid_GlobalAxis(int axis);
Grid_AxisArrays Grid_LocalAxis(int axis);
int Grid_LocalCount(int axis);
float* Grid_OriginOf(int axis);

// Allocates the index tables, the global and local arrays and the PML
// scaling arrays (Memory_AllocationError on failure).  Returns 1.
int Grid_AllocateMem();
// Releases everything Grid_AllocateMem (or process 0's axis records)
// allocated and clears the pointers.
void Grid_FreeMem();

// Global cell indices to local ones and back (no range test).
void Grid_GlobalToLocal(int i, int j, int k, int& li, int& lj, int& lk);
void Grid_LocalToGlobal(int li, int lj, int lk, int& i, int& j, int& k);
void Grid_BuildLocalToGlobalTables();

// ---- index boxes ----
// A box of indices lo[a] .. hi[a] along each axis, global or local.  Whether
// hi is the box's last index or one past it is the caller's: a subdomain's
// cells x0 .. x1 - 1 and its nodes x0 .. x1 share the bounds.  Nothing tests
// for an empty box (lo > hi, or lo == hi for half-open boxes): the callers
// do, as each needs.
struct IndexBox {
  int lo[3];
  int hi[3];
};
struct SubdomainRow;
// A row of the division as a box: lo = (x0, y0, z0), hi = (x1, y1, z1).
IndexBox IndexBox_OfRow(const SubdomainRow& row);
// Worker w's subdomain, row w of the division.
IndexBox Grid_SubdomainBox(int w);
// This worker's subdomain.
IndexBox Grid_OwnSubdomainBox();
// a clipped to b, axis by axis: the larger lower bound and the smaller
// upper one.
IndexBox IndexBox_Clip(const IndexBox& a, const IndexBox& b);
// Both corners of a global box in this worker's local indices.
IndexBox Grid_BoxToLocal(const IndexBox& global);
// The part of a global box in this worker's subdomain, in local indices:
// Grid_BoxToLocal(IndexBox_Clip(global, Grid_OwnSubdomainBox())).
IndexBox Grid_LocalPart(const IndexBox& global);

// Coordinates relative to the grid origin: local <-> global.
float Grid_LocalToGlobalCoordX(float x);
float Grid_LocalToGlobalCoordY(float y);
float Grid_LocalToGlobalCoordZ(float z);
float Grid_GlobalToLocalCoordX(float x);
float Grid_GlobalToLocalCoordY(float y);
float Grid_GlobalToLocalCoordZ(float z);

// The global cell holding coordinate x on an axis.  onNode is set to 1;
// when a cell i with node[i] - 0.001 <= x < node[i+1] exists, cell := i and
// onNode := 0 when |x - node[i]| > 1e-5.  Otherwise cell is left unchanged.
void Grid_FindCell(int axis, float x, int& cell, int& onNode);
// Locates a point (relative to the origin) and converts it to local cells;
// a coordinate outside an axis counts as that axis' cell count.
void Grid_PointToLocal(float x, float y, float z, int& li, int& lj, int& lk);
// Absolute coordinates of global node (i, j, k).
void Grid_NodeToAbsolute(int i, int j, int k, float& x, float& y, float& z);

// Workers: switch every grid array (and the conformal cell list) between
// metres and case-file units.  After the main case (built in case-file
// units, multiplied once) a division keeps the values it replaces and the
// next multiplication puts them back exactly (conformal cells built in
// between are multiplied); a second division before it does nothing.
void Grid_DivideByUnitScale();
void Grid_MultiplyByUnitScale();
// Process 0: the same for its global arrays and origins.
void Grid_DivideByUnitScale_Connector();
void Grid_MultiplyByUnitScale_Connector();
// A division waits for its multiplication (this process).
bool Grid_InCaseUnits();

// ---- the arithmetic of one axis (no globals; also used by the tests) ----
// From count widths w: width, inverse width, node (0 .. count), centre
// (0 .. count, in double precision), dual and inverse dual.  Each output
// holds at least count + 1 entries; width[count] must be set by the caller
// (0 for a zeroed array).  invWidth and invDual may be null.
void Grid_BuildGlobalAxis(const float* w, int count, float* width, float* invWidth,
                          float* node, float* centre, float* dual, float* invDual);
// Local widths of a subdomain [s0, s1) of an axis of n cells (globalWidth
// holds n + 1 or more entries), with lower / upper PML cells plo / phi,
// g ghost cells and the extend flag R; then the derived local arrays.
// Every output holds at least s1 - s0 + plo + phi + 2g + R + 1 entries.
void Grid_BuildLocalAxis(const float* globalWidth, int n, int s0, int s1, int plo, int phi,
                         int g, int R, float* width, float* invWidth, float* node, float* centre,
                         float* dual, float* invDual);
