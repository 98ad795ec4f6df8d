/*
 * Makes the two images of a periodic x or y plane agree in material and in dual width.
 * PBC_AverageFaceMaterials adds up edge values in slots numbered by global position, sums the
 * slots over the workers and passes the mean to the ReplaceIfDiffers functions, which repoint a
 * cell's map entry where needed. Its loops run over global z planes on each worker, held or not,
 * because every plane ends in collective calls. PBC_FixDualSizes needs no messages, as it reads
 * the global cell widths.
 */
#include "PBC_Faces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "materials/Material.h"

E_Material_Record* E_Material_ReplaceIfDiffers(int i, int j, int k, int c, float eps_r, float sigma,
                                               float tol) {
  E_Material_Record* r = Material_CellMap[i][j][k];
  const float e = r->eps_r[c], d = r->sigma[c];
  // The test is strict and relative to the present value: at eps_r = 4 and tol = 1e-4, 4.0003 is
  // kept and 4.0005 replaced. Zero against zero is kept, but a present conductivity of 0 gives way
  // to any non-zero target.
  if (std::fabs(e - eps_r) > e * tol || std::fabs(d - sigma) > d * tol) {
    r = E_Material_Common_Locate(i, j, k, c, eps_r, sigma, 1, -1.0f, 0.0f, nullptr);
    // Cells can share a record, so the cell's map entry is repointed instead of editing the record
    // in place.
    Material_CellMap[i][j][k] = r;
  }
  return r;
}

M_Material_Record* M_Material_ReplaceIfDiffers(int i, int j, int k, int c, float mu_r,
                                               float sigma_m, float tol) {
  M_Material_Record* r = Material_CellMapH[i][j][k];
  const float e = r->mu_r[c], d = r->sigma_m[c];
  if (std::fabs(e - mu_r) > e * tol || std::fabs(d - sigma_m) > d * tol) {
    r = M_Material_Common_Locate(i, j, k, c, mu_r, sigma_m);
    Material_CellMapH[i][j][k] = r;
  }
  return r;
}

namespace {

constexpr float kTolerance = 1e-4f;

bool Periodic(int f) { return Face_Kind[f] == CaseRecord::kFacePeriodic; }

// One pass of the averaging: the faces of axis a (0 x, 1 y), the map (E or
// H) and component, the node or cell planes along z.
struct Pass {
  int axis;
  bool magnetic;
  int component;
  bool nodePlanes;
};

// Slot of in-plane local index l along axis b: the global index counted
// from the domain's first PML cell, plus one.
int Slot(int b, int l) {
  int g[3];
  int loc[3] = {1, 1, 1};
  loc[b] = l;
  Grid_LocalToGlobal(loc[0], loc[1], loc[2], g[0], g[1], g[2]);
  // Both images of an edge get the same slot on whichever worker they lie: global index 10 behind
  // 8 PML cells gives 19.
  return g[b] + Face_PmlCellsGlobal[2 * b] + 1;
}

}  // namespace

void PBC_AverageFaceMaterials() {
  Exchange_AllCells = 0;
  const int padded[2] = {Case_CellCount[0] + Face_PmlCellsGlobal[0] + Face_PmlCellsGlobal[1],
                         Case_CellCount[1] + Face_PmlCellsGlobal[2] + Face_PmlCellsGlobal[3]};
  // Sized from the global grid, so the arrays have the same length on all workers, as the
  // reductions need. With 100 padded cells the last node takes slot 101 of 104 entries.
  const std::size_t L = std::size_t(std::max(padded[0], padded[1])) + 4;
  std::vector<float> sum1(L), sum2(L), total1(L), total2(L);
  std::vector<int> count(L), totalCount(L);

  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int Z = Case_CellCount[2] + Face_PmlCellsGlobal[4] + Face_PmlCellsGlobal[5];
  const int zlo = row.z0 + Face_PmlCellsGlobal[4] - Face_PmlCells[4];
  const int zhi = row.z1 + Face_PmlCellsGlobal[4] + Face_PmlCells[5];

  // Ez has a pass for each axis. Where both axes are periodic, corner edges of 1, 3 and 5, 7
  // become 2, 2 and 6, 6 after the x pass and 4 throughout after the y pass.
  const Pass passes[6] = {{0, false, 1, true}, {0, false, 2, false}, {1, false, 0, true},
                          {1, false, 2, false}, {0, true, 0, false}, {1, true, 1, false}};
  for (const Pass& p : passes) {
    // Skipping a pass also skips its collective calls, so the magnetic map has to exist on all
    // workers or on none.
    if (p.magnetic && !Material_CellMapH) continue;
    const int a = p.axis, b = 1 - a;
    const int* range = p.magnetic ? Update_RangeH : Update_RangeE;
    // The plane of each face along its normal.
    const int plane[2] = {range[2 * a], range[2 * a + 1] + (p.magnetic ? 1 : 0)};
    // The in-plane walk along b.
    const int first = range[2 * b];
    const int last = range[2 * b + 1] - (!p.magnetic && p.component == b ? 1 : 0);
    const int lastPlane = p.nodePlanes ? Z : Z - 1;

    // Calls visit(i, j, k, slot) for every edge of the pass on z plane j.
    auto walk = [&](int zPlane, auto&& visit) {
      // A node plane on the border of two workers is held and counted by both, while a cell layer
      // belongs to one.
      const bool held = p.nodePlanes ? (zlo <= zPlane && zPlane <= zhi)
                                     : (zlo <= zPlane && zPlane < zhi);
      if (!held) return;
      const int k = zPlane - zlo + 1;
      for (int s = 0; s < 2; ++s) {
        if (!Periodic(2 * a + s)) continue;
        for (int l = first; l <= last; ++l) {
          const int i = a == 0 ? plane[s] : l;
          const int j = a == 0 ? l : plane[s];
          visit(i, j, k, Slot(b, l));
        }
      }
    };

    // A slot outside the work arrays would mix edges: at() stops the job.
    for (int zPlane = 0; zPlane <= lastPlane; ++zPlane) {
      std::fill(sum1.begin(), sum1.end(), 0.0f);
      std::fill(sum2.begin(), sum2.end(), 0.0f);
      std::fill(count.begin(), count.end(), 0);
      // This walk only reads; replacing waits for the second one, so the sums hold the values from
      // before this plane's replacements.
      walk(zPlane, [&](int i, int j, int k, int slot) {
        if (p.magnetic) {
          const M_Material_Record* r = Material_CellMapH[i][j][k];
          sum1.at(std::size_t(slot)) += r->mu_r[p.component];
          sum2.at(std::size_t(slot)) += r->sigma_m[p.component];
        } else {
          const E_Material_Record* r = Material_CellMap[i][j][k];
          sum1.at(std::size_t(slot)) += r->eps_r[p.component];
          sum2.at(std::size_t(slot)) += r->sigma[p.component];
        }
        count.at(std::size_t(slot)) += 1;
      });
      Comm_Barrier(Mpi_WorkerComm);
      Comm_Allreduce(sum1.data(), total1.data(), int(L), MPI_FLOAT, MPI_SUM, Mpi_WorkerComm);
      Comm_Allreduce(sum2.data(), total2.data(), int(L), MPI_FLOAT, MPI_SUM, Mpi_WorkerComm);
      Comm_Allreduce(count.data(), totalCount.data(), int(L), MPI_INT, MPI_SUM, Mpi_WorkerComm);
      walk(zPlane, [&](int i, int j, int k, int slot) {
        const std::size_t s = std::size_t(slot);
        // At least 1 here, since this walk revisits the edges this worker counted above. Images of
        // 2 and 4 give 6 / 2 = 3 for both.
        const float n = float(totalCount[s]);
        if (p.magnetic)
          M_Material_ReplaceIfDiffers(i, j, k, p.component, total1[s] / n, total2[s] / n, kTolerance);
        else
          E_Material_ReplaceIfDiffers(i, j, k, p.component, total1[s] / n, total2[s] / n, kTolerance);
      });
    }
  }
}

void PBC_FixDualSizes() {
  float* dual[2] = {Local_DualWidthX, Local_DualWidthY};
  float* invDual[2] = {Local_InvDualWidthX, Local_InvDualWidthY};
  const float* widths[2] = {Grid_CellWidthX, Grid_CellWidthY};
  for (int f = 0; f < 4; ++f) {
    if (!Periodic(f)) continue;
    const int a = f / 2;
    const int index = (f % 2 == 0) ? Update_RangeE[2 * a] : Update_RangeE[2 * a + 1];
    // The global widths supply the cell at the far end of the axis, which may lie on another
    // worker: end widths 1 and 3 give 2, and an inverse of 0.5 that is stored separately and has
    // to change with it.
    const float w = (widths[a][0] + widths[a][Case_CellCount[a] - 1]) * 0.5f;
    dual[a][index] = w;
    invDual[a][index] = 1.0f / w;
  }
}
