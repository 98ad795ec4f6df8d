#include "Grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Case_Settings.h"
#include "Material_Cells.h"
#include "base/Memory_Alloc.h"
#include "Parallel.h"

int Case_CellCount[3] = {0, 0, 0};
int Local_Nx = 0, Local_Ny = 0, Local_Nz = 0;
int Grid_GhostCells = 1;
float Grid_OriginX = 0.0f, Grid_OriginY = 0.0f, Grid_OriginZ = 0.0f;

float *Grid_CellWidthX = nullptr, *Grid_CellWidthY = nullptr, *Grid_CellWidthZ = nullptr;
float *Grid_InvCellWidthX = nullptr, *Grid_InvCellWidthY = nullptr, *Grid_InvCellWidthZ = nullptr;
float *Grid_NodeX = nullptr, *Grid_NodeY = nullptr, *Grid_NodeZ = nullptr;
float *Grid_CellCentreX = nullptr, *Grid_CellCentreY = nullptr, *Grid_CellCentreZ = nullptr;
float *Grid_DualWidthX = nullptr, *Grid_DualWidthY = nullptr, *Grid_DualWidthZ = nullptr;
float *Grid_InvDualWidthX = nullptr, *Grid_InvDualWidthY = nullptr, *Grid_InvDualWidthZ = nullptr;

float *Local_CellWidthX = nullptr, *Local_CellWidthY = nullptr, *Local_CellWidthZ = nullptr;
float *Local_InvCellWidthX = nullptr, *Local_InvCellWidthY = nullptr,
      *Local_InvCellWidthZ = nullptr;
float *Local_NodeX = nullptr, *Local_NodeY = nullptr, *Local_NodeZ = nullptr;
float *Local_CellCentreX = nullptr, *Local_CellCentreY = nullptr, *Local_CellCentreZ = nullptr;
float *Local_DualWidthX = nullptr, *Local_DualWidthY = nullptr, *Local_DualWidthZ = nullptr;
float *Local_InvDualWidthX = nullptr, *Local_InvDualWidthY = nullptr,
      *Local_InvDualWidthZ = nullptr;

int *Local_ToGlobalX = nullptr, *Local_ToGlobalY = nullptr, *Local_ToGlobalZ = nullptr;

float *Pml_InvKappaX_E = nullptr, *Pml_InvKappaY_E = nullptr, *Pml_InvKappaZ_E = nullptr;
float *Pml_InvKappaX_H = nullptr, *Pml_InvKappaY_H = nullptr, *Pml_InvKappaZ_H = nullptr;

int Grid_AxisExtendFlags[3] = {0, 0, 0};
int Grid_AxisOffsets[3] = {0, 0, 0};
int Grid_AxisSigns[3] = {1, 1, 1};
float Grid_AxisThickness[3] = {1.0f, 1.0f, 1.0f};
float Grid_SlabThickness2D = 1.0f;

int Update_RangeE[6] = {0, 0, 0, 0, 0, 0};
int Update_RangeH[6] = {0, 0, 0, 0, 0, 0};

Grid_AxisArrays Grid_GlobalAxis(int axis) {
  switch (axis) {
    case 0:
      return {&Grid_CellWidthX, &Grid_InvCellWidthX, &Grid_NodeX,
              &Grid_CellCentreX, &Grid_DualWidthX, &Grid_InvDualWidthX};
    case 1:
      return {&Grid_CellWidthY, &Grid_InvCellWidthY, &Grid_NodeY,
              &Grid_CellCentreY, &Grid_DualWidthY, &Grid_InvDualWidthY};
    default:
      return {&Grid_CellWidthZ, &Grid_InvCellWidthZ, &Grid_NodeZ,
              &Grid_CellCentreZ, &Grid_DualWidthZ, &Grid_InvDualWidthZ};
  }
}

Grid_AxisArrays Grid_LocalAxis(int axis) {
  switch (axis) {
    case 0:
      return {&Local_CellWidthX, &Local_InvCellWidthX, &Local_NodeX,
              &Local_CellCentreX, &Local_DualWidthX, &Local_InvDualWidthX};
    case 1:
      return {&Local_CellWidthY, &Local_InvCellWidthY, &Local_NodeY,
              &Local_CellCentreY, &Local_DualWidthY, &Local_InvDualWidthY};
    default:
      return {&Local_CellWidthZ, &Local_InvCellWidthZ, &Local_NodeZ,
              &Local_CellCentreZ, &Local_DualWidthZ, &Local_InvDualWidthZ};
  }
}

int Grid_LocalCount(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

float* Grid_OriginOf(int axis) {
  return axis == 0 ? &Grid_OriginX : axis == 1 ? &Grid_OriginY : &Grid_OriginZ;
}

namespace {

int** toGlobalTable(int axis) {
  return axis == 0 ? &Local_ToGlobalX : axis == 1 ? &Local_ToGlobalY : &Local_ToGlobalZ;
}

// Entries of a global array of an axis of n cells.  The flat axis of a
// two-dimensional case has no cells but carries three unit cells, whose
// nodes run up to index 3, so it gets room for them.
std::size_t globalEntries(int n) { return std::size_t(n > 0 ? n : 3) + 3; }

float* allocTyped(std::size_t count, int type) {
  float* p = static_cast<float*>(Array_Allocate1D(count, type));
  if (!p) Memory_AllocationError("Grid_AllocateMem");
  return p;
}

float* allocAligned(std::size_t count) {
  float* p = nullptr;
  if (!AlignedArray_Allocate1D(&p, count, 64)) Memory_AllocationError("Grid_AllocateMem");
  return p;
}

void freeTyped(float*& p) {
  Array_Free1D(p);
  p = nullptr;
}

void freeAligned(float*& p) {
  if (p) AlignedArray_Free1D(p);
  p = nullptr;
}

const SubdomainRow& ownRow() { return Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)]; }

int rowStart(const SubdomainRow& r, int axis) { return axis == 0 ? r.x0 : axis == 1 ? r.y0 : r.z0; }

// Same search as Grid_FindCell; returns n when nothing qualifies.
int findCell(const float* node, int n, float x, int* onNode) {
  if (onNode) *onNode = 1;
  for (int i = 0; i < n; ++i) {
    if (double(node[i]) - 0.001 <= double(x) && x < node[i + 1]) {
      if (onNode && std::fabs(double(x - node[i])) > 1e-5) *onNode = 0;
      return i;
    }
  }
  return -1;
}

}  // namespace

int Grid_AllocateMem() {
  for (int a = 0; a < 3; ++a) {
    int* table = static_cast<int*>(Array_Allocate1D(std::size_t(Grid_LocalCount(a)) + 3, Array_Int32));
    if (!table) Memory_AllocationError("Grid_AllocateMem");
    Array_Free1D(*toGlobalTable(a));
    *toGlobalTable(a) = table;
  }
  // Global arrays: widths, inverse widths, duals, inverse duals, nodes, centres.
  for (int a = 0; a < 3; ++a) {
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    float** order[6] = {g.width, g.invWidth, g.dual, g.invDual, g.node, g.centre};
    for (float** p : order) {
      freeTyped(*p);
      *p = allocTyped(globalEntries(Case_CellCount[a]), Array_Float);
    }
  }
  for (int a = 0; a < 3; ++a) {
    Grid_AxisArrays l = Grid_LocalAxis(a);
    float** order[6] = {l.width, l.dual, l.invWidth, l.invDual, l.node, l.centre};
    for (float** p : order) {
      freeAligned(*p);
      *p = allocAligned(std::size_t(Grid_LocalCount(a)) + 3);
    }
  }
  float** pml[6] = {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E,
                    &Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H};
  for (int i = 0; i < 6; ++i) {
    freeTyped(*pml[i]);
    *pml[i] = allocTyped(std::size_t(Grid_LocalCount(i % 3)) + 1, Array_FloatLocal);
  }
  return 1;
}

void Grid_FreeMem() {
  for (int a = 0; a < 3; ++a) {
    Array_Free1D(*toGlobalTable(a));
    *toGlobalTable(a) = nullptr;
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    for (float** p : {g.width, g.invWidth, g.dual, g.invDual, g.node, g.centre}) freeTyped(*p);
    Grid_AxisArrays l = Grid_LocalAxis(a);
    for (float** p : {l.width, l.invWidth, l.dual, l.invDual, l.node, l.centre}) freeAligned(*p);
  }
  for (float** p : {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E, &Pml_InvKappaX_H,
                    &Pml_InvKappaY_H, &Pml_InvKappaZ_H})
    freeTyped(*p);
}

void Grid_GlobalToLocal(int i, int j, int k, int& li, int& lj, int& lk) {
  const SubdomainRow& r = ownRow();
  li = i + Face_PmlCells[0] - r.x0 + 1;
  lj = j + Face_PmlCells[2] - r.y0 + 1;
  lk = k + Face_PmlCells[4] - r.z0 + 1;
}

IndexBox IndexBox_OfRow(const SubdomainRow& r) { return {{r.x0, r.y0, r.z0}, {r.x1, r.y1, r.z1}}; }

IndexBox Grid_SubdomainBox(int w) { return IndexBox_OfRow(Case_SubdomainTable[std::size_t(w)]); }

IndexBox Grid_OwnSubdomainBox() { return Grid_SubdomainBox(Mpi_WorkerIndex); }

IndexBox IndexBox_Clip(const IndexBox& a, const IndexBox& b) {
  IndexBox c;
  for (int d = 0; d < 3; ++d) {
    c.lo[d] = std::max(a.lo[d], b.lo[d]);
    c.hi[d] = std::min(a.hi[d], b.hi[d]);
  }
  return c;
}

IndexBox Grid_BoxToLocal(const IndexBox& global) {
  IndexBox l;
  Grid_GlobalToLocal(global.lo[0], global.lo[1], global.lo[2], l.lo[0], l.lo[1], l.lo[2]);
  Grid_GlobalToLocal(global.hi[0], global.hi[1], global.hi[2], l.hi[0], l.hi[1], l.hi[2]);
  return l;
}

IndexBox Grid_LocalPart(const IndexBox& global) {
  return Grid_BoxToLocal(IndexBox_Clip(global, Grid_OwnSubdomainBox()));
}

void Grid_LocalToGlobal(int li, int lj, int lk, int& i, int& j, int& k) {
  const SubdomainRow& r = ownRow();
  i = li + r.x0 - Face_PmlCells[0] - 1;
  j = lj + r.y0 - Face_PmlCells[2] - 1;
  k = lk + r.z0 - Face_PmlCells[4] - 1;
}

void Grid_BuildLocalToGlobalTables() {
  const SubdomainRow& r = ownRow();
  for (int a = 0; a < 3; ++a) {
    int* table = *toGlobalTable(a);
    if (!table) continue;
    int offset = rowStart(r, a) - Face_PmlCells[2 * a] - 1;
    for (int j = 0; j < Grid_LocalCount(a); ++j) table[j] = j + offset;
  }
}

static float localToGlobalCoord(int axis, float x) {
  const SubdomainRow& r = ownRow();
  float w0 = (*Grid_LocalAxis(axis).width)[0];
  float s = (*Grid_GlobalAxis(axis).node)[rowStart(r, axis)];
  return x - float(Face_PmlCells[2 * axis] + 1) * w0 + s;
}

static float globalToLocalCoord(int axis, float x) {
  const SubdomainRow& r = ownRow();
  float w0 = (*Grid_LocalAxis(axis).width)[0];
  float s = (*Grid_GlobalAxis(axis).node)[rowStart(r, axis)];
  return float(Face_PmlCells[2 * axis] + 1) * w0 + x - s;
}

float Grid_LocalToGlobalCoordX(float x) { return localToGlobalCoord(0, x); }
float Grid_LocalToGlobalCoordY(float y) { return localToGlobalCoord(1, y); }
float Grid_LocalToGlobalCoordZ(float z) { return localToGlobalCoord(2, z); }
float Grid_GlobalToLocalCoordX(float x) { return globalToLocalCoord(0, x); }
float Grid_GlobalToLocalCoordY(float y) { return globalToLocalCoord(1, y); }
float Grid_GlobalToLocalCoordZ(float z) { return globalToLocalCoord(2, z); }

void Grid_FindCell(int axis, float x, int& cell, int& onNode) {
  onNode = 1;
  if (axis < 0 || axis > 2) return;
  int n = Case_CellCount[axis];
  const float* node = *Grid_GlobalAxis(axis).node;
  if (n <= 0 || !node) return;
  int flag = 1;
  int i = findCell(node, n, x, &flag);
  if (i < 0) return;
  cell = i;
  onNode = flag;
}

void Grid_PointToLocal(float x, float y, float z, int& li, int& lj, int& lk) {
  float p[3] = {x, y, z};
  int cell[3];
  for (int a = 0; a < 3; ++a) {
    const float* node = *Grid_GlobalAxis(a).node;
    int i = node ? findCell(node, Case_CellCount[a], p[a], nullptr) : -1;
    cell[a] = i < 0 ? Case_CellCount[a] : i;
  }
  Grid_GlobalToLocal(cell[0], cell[1], cell[2], li, lj, lk);
}

void Grid_NodeToAbsolute(int i, int j, int k, float& x, float& y, float& z) {
  x = Grid_OriginX + Grid_NodeX[i];
  y = Grid_OriginY + Grid_NodeY[j];
  z = Grid_OriginZ + Grid_NodeZ[k];
}

// ---- unit scaling ----

namespace {

void scaleRange(float* a, int first, int last, float factor, bool divide) {
  if (!a) return;
  for (int i = first; i <= last; ++i) a[i] = divide ? a[i] / factor : a[i] * factor;
}

// Cells a global axis array holds: the flat axis of a two-dimensional case
// has no cells but carries three unit cells (Case_Grid), which convert with
// the rest of the grid.
int carriedCells(int a) { return Case_Is2D && a == Case_FlatAxis ? 3 : Case_CellCount[a]; }

// The values a sweep's division replaces, kept so that the multiplication
// after a configuration's list restores them exactly: a job resumed in a
// later configuration then holds the same grid, to the bit, as a job that
// went through every configuration before it.
struct Grid_Snapshot {
  bool active = false;
  std::vector<std::vector<float>> arrays;
  std::vector<std::pair<Conformal_Cell*, std::array<float, 6>>> cells;
  float origin[3] = {0.0f, 0.0f, 0.0f};
};
Grid_Snapshot workerSnapshot, masterSnapshot;

// The arrays of one side: pointer and element count, in a fixed order.
std::vector<std::pair<float*, int>> sideArrays(bool worker) {
  std::vector<std::pair<float*, int>> v;
  for (int a = 0; a < 3; ++a) {
    const int n = carriedCells(a);
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    for (float** p : {g.width, g.dual, g.node, g.centre, g.invWidth, g.invDual})
      if (*p && (worker || (p != g.invWidth && p != g.invDual))) v.push_back({*p, worker ? n + 2 : n + 1});
    if (!worker) continue;
    const int m = Grid_LocalCount(a);
    Grid_AxisArrays l = Grid_LocalAxis(a);
    for (float** p : {l.width, l.dual, l.node, l.centre, l.invWidth, l.invDual})
      if (*p) v.push_back({*p, m + 2});
  }
  return v;
}

void takeSnapshot(Grid_Snapshot& snap, bool worker) {
  snap.arrays.clear();
  for (const auto& a : sideArrays(worker)) snap.arrays.emplace_back(a.first, a.first + a.second);
  snap.cells.clear();
  if (worker)
    for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next)
      snap.cells.push_back({c, {c->openLength[0], c->openLength[1], c->openLength[2], c->openLength[3], c->area,
                                c->invArea}});
  snap.origin[0] = Grid_OriginX;
  snap.origin[1] = Grid_OriginY;
  snap.origin[2] = Grid_OriginZ;
  snap.active = true;
}

// Restores the arrays and origins; the conformal cells still listed get
// their kept values, the others (built meanwhile in case-file units) are
// multiplied.
void restoreSnapshot(Grid_Snapshot& snap, bool worker) {
  const auto arrays = sideArrays(worker);
  for (std::size_t i = 0; i < arrays.size() && i < snap.arrays.size(); ++i)
    std::copy(snap.arrays[i].begin(), snap.arrays[i].end(), arrays[i].first);
  if (worker) {
    std::map<Conformal_Cell*, std::array<float, 6>> kept(snap.cells.begin(), snap.cells.end());
    const float u = Case_UnitScale, u2 = u * u;
    for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
      const auto it = kept.find(c);
      if (it == kept.end()) {
        for (float& len : c->openLength) len *= u;
        c->area *= u2;
        c->invArea /= u2;
        continue;
      }
      for (int q = 0; q < 4; ++q) c->openLength[q] = it->second[std::size_t(q)];
      c->area = it->second[4];
      c->invArea = it->second[5];
    }
  }
  Grid_OriginX = snap.origin[0];
  Grid_OriginY = snap.origin[1];
  Grid_OriginZ = snap.origin[2];
  snap = Grid_Snapshot();
}

void scaleWorkerGrid(bool toFileUnits) {
  // A second division keeps the first; a multiplication after a division
  // restores what the division found.
  if (toFileUnits && workerSnapshot.active) return;
  if (toFileUnits) takeSnapshot(workerSnapshot, true);
  if (!toFileUnits && workerSnapshot.active) {
    restoreSnapshot(workerSnapshot, true);
    return;
  }
  const float u = Case_UnitScale;
  for (int a = 0; a < 3; ++a) {
    int n = carriedCells(a);
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    for (float** p : {g.width, g.dual, g.node, g.centre}) scaleRange(*p, 0, n + 1, u, toFileUnits);
    for (float** p : {g.invWidth, g.invDual}) scaleRange(*p, 0, n + 1, u, !toFileUnits);
    int m = Grid_LocalCount(a);
    Grid_AxisArrays l = Grid_LocalAxis(a);
    for (float** p : {l.width, l.dual, l.node, l.centre}) scaleRange(*p, 0, m + 1, u, toFileUnits);
    for (float** p : {l.invWidth, l.invDual}) scaleRange(*p, 0, m + 1, u, !toFileUnits);
  }
  const float inv = 1.0f / u;
  const float u2 = u * u;
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    for (float& len : c->openLength) len = toFileUnits ? len * inv : len * u;
    if (toFileUnits) {
      c->area /= u2;
      c->invArea *= u2;
    } else {
      c->area *= u2;
      c->invArea /= u2;
    }
  }
  for (float* o : {&Grid_OriginX, &Grid_OriginY, &Grid_OriginZ})
    *o = toFileUnits ? *o / u : *o * u;
}

void scaleMasterGrid(bool toFileUnits) {
  if (toFileUnits && masterSnapshot.active) return;
  if (toFileUnits) takeSnapshot(masterSnapshot, false);
  if (!toFileUnits && masterSnapshot.active) {
    restoreSnapshot(masterSnapshot, false);
    return;
  }
  const float u = Case_UnitScale;
  for (int a = 0; a < 3; ++a) {
    int n = carriedCells(a);
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    for (float** p : {g.width, g.dual, g.node, g.centre}) scaleRange(*p, 0, n, u, toFileUnits);
  }
  for (float* o : {&Grid_OriginX, &Grid_OriginY, &Grid_OriginZ})
    *o = toFileUnits ? *o / u : *o * u;
}

}  // namespace

void Grid_DivideByUnitScale() { scaleWorkerGrid(true); }
void Grid_MultiplyByUnitScale() { scaleWorkerGrid(false); }
void Grid_DivideByUnitScale_Connector() { scaleMasterGrid(true); }
bool Grid_InCaseUnits() { return workerSnapshot.active || masterSnapshot.active; }
void Grid_MultiplyByUnitScale_Connector() { scaleMasterGrid(false); }

// ---- the arithmetic of one axis ----

void Grid_BuildGlobalAxis(const float* w, int count, float* width, float* invWidth, float* node,
                          float* centre, float* dual, float* invDual) {
  for (int i = 0; i < count; ++i) width[i] = w[i];
  if (invWidth)
    for (int i = 0; i < count; ++i) invWidth[i] = 1.0f / width[i];
  node[0] = 0.0f;
  for (int i = 1; i <= count; ++i) node[i] = node[i - 1] + width[i - 1];
  for (int i = 0; i <= count; ++i) centre[i] = float(double(node[i]) + 0.5 * double(width[i]));
  if (count > 0) dual[0] = width[0];
  for (int i = 1; i < count; ++i) dual[i] = centre[i] - centre[i - 1];
  if (invDual)
    for (int i = 0; i < count; ++i) invDual[i] = 1.0f / dual[i];
}

void Grid_BuildLocalAxis(const float* globalWidth, int n, int s0, int s1, int plo, int phi, int g,
                         int R, float* width, float* invWidth, float* node, float* centre,
                         float* dual, float* invDual) {
  const int d = s1 - s0;
  const int N = d + plo + phi + 2 * g;
  for (int i = 0; i < d + R; ++i) width[g + plo + i] = globalWidth[s0 + i];
  if (s0 == 0) {
    for (int i = 0; i < g + plo; ++i) width[i] = width[g + plo];
  } else {
    for (int i = 0; i < g; ++i) width[i] = globalWidth[s0 - g + i];
  }
  if (s1 == n) {
    float last = width[g + plo + d - 1];
    for (int j = 0; j <= g + phi; ++j) width[g + plo + d + j] = last;
  } else {
    for (int i = 0; i <= g; ++i) width[g + plo + d + i] = globalWidth[s1 + i];
  }
  const int M = N + R;
  node[0] = 0.0f;
  for (int i = 1; i <= M; ++i) node[i] = node[i - 1] + width[i - 1];
  for (int i = 0; i < M; ++i) invWidth[i] = 1.0f / width[i];
  for (int i = 0; i <= M; ++i) centre[i] = node[i] + 0.5f * width[i];
  dual[0] = width[0];
  for (int i = 1; i < M; ++i) dual[i] = (width[i] + width[i - 1]) * 0.5f;
  for (int i = 0; i < M; ++i) invDual[i] = 1.0f / dual[i];
}
