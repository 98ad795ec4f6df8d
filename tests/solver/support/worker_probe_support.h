// A worker's case set up in memory for the MPI probe programs: a uniform
// grid, a box of the subdomain table, face kinds, local sizes and update
// ranges as the face-kind receiver sets them, and the material map built
// from the edges this worker sees, with the neighbour exchanges of the
// case receipt in between.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Solver_Options.h"

namespace probe {

struct GridSpec {
  int cells[3] = {8, 8, 8};
  int kinds[6] = {0, 0, 0, 0, 0, 0};  // domain faces
  float width = 1e-3f;
  float timeStep = 1e-12f;
};

// Material of the edge of axis c starting at global node (I, J, K);
// return false for vacuum.  seenBy is the box of the worker that asks.
struct EdgeMaterial {
  float eps = 1.0f;
  float sigma = 0.0f;
};
using MaterialFunction =
    std::function<bool(int c, int I, int J, int K, const SubdomainRow& seenBy, EdgeMaterial& m)>;

// Boxes of a tensor-product division: cuts per axis (interior bounds).
inline std::vector<SubdomainRow> Division(const int cells[3], const std::vector<int>& cx,
                                          const std::vector<int>& cy, const std::vector<int>& cz) {
  auto bounds = [](int n, const std::vector<int>& cuts) {
    std::vector<int> b{0};
    b.insert(b.end(), cuts.begin(), cuts.end());
    b.push_back(n);
    return b;
  };
  const std::vector<int> bx = bounds(cells[0], cx), by = bounds(cells[1], cy),
                         bz = bounds(cells[2], cz);
  std::vector<SubdomainRow> rows;
  for (std::size_t z = 0; z + 1 < bz.size(); ++z)
    for (std::size_t y = 0; y + 1 < by.size(); ++y)
      for (std::size_t x = 0; x + 1 < bx.size(); ++x)
        rows.push_back({bx[x], bx[x + 1], by[y], by[y + 1], bz[z], bz[z + 1]});
  return rows;
}

inline const SubdomainRow& OwnBox() { return Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)]; }
inline int BoxStart(int a) {
  const SubdomainRow& r = OwnBox();
  return a == 0 ? r.x0 : a == 1 ? r.y0 : r.z0;
}
// Global node of local index l along axis a (no PML cells).
inline int GlobalOf(int a, int l) { return l - Grid_GhostCells + BoxStart(a); }

// Sets the grid, face and range globals for box 'index' of 'boxes' and
// allocates the grid arrays.  The caller has set Mpi_WorkerIndex and
// Mpi_WorkerCount to the box index and the number of boxes.
inline void SetUpGrid(const GridSpec& spec, const std::vector<SubdomainRow>& boxes) {
  Options_ResetDefaults();
  Grid_GhostCells = 1;
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = spec.cells[a];
  Case_SubdomainTable = boxes;
  Case_FlatAxis = 3;
  Case_MagneticFlag = 0;
  Case_PlaneWave = 0;
  Case_TimeStep = spec.timeStep;
  Case_TimeStepUpdate = spec.timeStep;
  const int layers[6] = {0, 0, 0, 0, 0, 0};
  std::copy(spec.kinds, spec.kinds + 6, Face_KindGlobal);
  std::copy(layers, layers + 6, Face_PmlCellsGlobal);
  Case_FaceKindsOfBox(boxes, Mpi_WorkerIndex, spec.cells, spec.kinds, layers, Face_Kind,
                      Face_PmlCells);
  // Periodic faces here are plain joins of the grid (the periodic time
  // loop with its oblique incidence is not run by the probes).
  Case_PBCMode = 0;
  const SubdomainRow& r = OwnBox();
  const int g = Grid_GhostCells;
  Local_Nx = (r.x1 - r.x0) + 2 * g;
  Local_Ny = (r.y1 - r.y0) + 2 * g;
  Local_Nz = (r.z1 - r.z0) + 2 * g;
  const int N[3] = {Local_Nx, Local_Ny, Local_Nz};
  for (int a = 0; a < 3; ++a) {
    Update_RangeE[2 * a] = g;
    Update_RangeE[2 * a + 1] = N[a] - g;
    Update_RangeH[2 * a] = g;
    Update_RangeH[2 * a + 1] = N[a] - g - 1;
    Grid_AxisExtendFlags[a] = 0;
    Grid_AxisOffsets[a] = 0;
    Grid_AxisSigns[a] = 1;
    Grid_AxisThickness[a] = 1.0f;
  }
  Grid_AllocateMem();
  for (int a = 0; a < 3; ++a) {
    Grid_AxisArrays gl = Grid_GlobalAxis(a);
    for (int i = 0; i < spec.cells[a]; ++i) (*gl.width)[i] = spec.width;
    Grid_AxisArrays lo = Grid_LocalAxis(a);
    for (int i = 0; i < N[a] + 3; ++i) {
      (*lo.width)[i] = spec.width;
      (*lo.dual)[i] = spec.width;
      (*lo.invWidth)[i] = 1.0f / spec.width;
      (*lo.invDual)[i] = 1.0f / spec.width;
    }
  }
}

// The node, centre and dual coordinates of the global and local axes from
// the widths SetUpGrid left (as the case receipt builds them).
inline void BuildGridAxes() {
  const SubdomainRow& r = OwnBox();
  for (int a = 0; a < 3; ++a) {
    Grid_AxisArrays g = Grid_GlobalAxis(a);
    std::vector<float> w(*g.width, *g.width + Case_CellCount[a]);
    Grid_BuildGlobalAxis(w.data(), Case_CellCount[a], *g.width, *g.invWidth, *g.node, *g.centre, *g.dual,
                         *g.invDual);
    const int s0 = a == 0 ? r.x0 : a == 1 ? r.y0 : r.z0;
    const int s1 = a == 0 ? r.x1 : a == 1 ? r.y1 : r.z1;
    Grid_AxisArrays l = Grid_LocalAxis(a);
    Grid_BuildLocalAxis(*g.width, Case_CellCount[a], s0, s1, Face_PmlCells[2 * a], Face_PmlCells[2 * a + 1],
                        Grid_GhostCells, Grid_AxisExtendFlags[a], *l.width, *l.invWidth, *l.node, *l.centre,
                        *l.dual, *l.invDual);
  }
}

inline bool InWorkerComm() { return Mpi_WorkerComm != MPI_COMM_NULL && Mpi_Rank != 0; }
inline void WorkerBarrier() {
  if (InWorkerComm()) Comm_Barrier(Mpi_WorkerComm);
}

// The E material map: every edge of the worker's closed box that the
// function names, then the exchanges and passes of the case receipt.
inline void BuildMaterials(const MaterialFunction& material) {
  Material_AllocateMaps();
  Allocate_Temp_Material_Memory();
  const SubdomainRow& box = OwnBox();
  const int N[3] = {Local_Nx, Local_Ny, Local_Nz};
  for (int i = Update_RangeE[0]; i <= Update_RangeE[1]; ++i)
    for (int j = Update_RangeE[2]; j <= Update_RangeE[3]; ++j)
      for (int k = Update_RangeE[4]; k <= Update_RangeE[5]; ++k) {
        const int l[3] = {i, j, k};
        const int G[3] = {GlobalOf(0, i), GlobalOf(1, j), GlobalOf(2, k)};
        for (int c = 0; c < 3; ++c) {
          // The edge of axis c runs from node G to G + 1 along c: it lies in
          // this box when it does not start on the box's last plane.
          if (l[c] >= N[c] - Grid_GhostCells) continue;
          EdgeMaterial m;
          if (!material(c, G[0], G[1], G[2], box, m)) continue;
          Material_CellMap[i][j][k] =
              E_Material_Common_Locate(i, j, k, c, m.eps, m.sigma, 0, -1.0f, 0.0f, nullptr);
        }
      }
  WorkerBarrier();
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  WorkerBarrier();
  E_Material_FillVacuum();
  WorkerBarrier();
  Parallel_Exchange_FirstLayerCellRecords();
  WorkerBarrier();
  Parallel_Exchange_FirstLayerCellRecords();
  WorkerBarrier();
  Conformal_ApplyPECEdges();
  WorkerBarrier();
  Parallel_Exchange_SecondLayerCellRecords();
  Parallel_Exchange_NormalEdgeMaterials();
  WorkerBarrier();
  E_Material_ExtendToLayers();
}

// Local positions of a component that the box owns: E of axis c on the
// edges of the closed box (index 1 .. last E along every axis, but not the
// last along c); H of axis c on the faces (1 .. last E along c, 1 .. last
// E - 1 across).
template <typename Visit>
void ForOwned(int component, Visit visit) {
  const int c = component % 3;
  const bool electric = component < 3;
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Update_RangeE[2 * a];
    const int last = Update_RangeE[2 * a + 1];
    hi[a] = electric ? (a == c ? last - 1 : last) : (a == c ? last : last - 1);
  }
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k) visit(i, j, k);
}

}  // namespace probe
