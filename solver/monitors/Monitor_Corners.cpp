/*
 * Decides which H cells a worker cannot read from its own box or face layers, and gets their
 * values or conductivity flags from the workers that hold them. The lists must be filled
 * identically on every worker before a fetch, because the reductions match entries by position and
 * length. The index that Add returns then points into the fetched arrays.
 */
#include "Monitor_Corners.h"

#include <algorithm>

#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"

namespace {

int rowCount() { return std::min(Mpi_WorkerCount, int(Case_SubdomainTable.size())); }

// The worker whose box holds global cell g; a cell in a PML layer or
// beyond the grid belongs to the box at that end.
int holderOf(const int g[3]) {
  int c[3];
  // With 100 cells, index -3 becomes 0 and 100 becomes 99, so a cell outside the grid finds the
  // box at that end; the inner max keeps the upper limit from falling below 0.
  for (int a = 0; a < 3; ++a) c[a] = std::clamp(g[a], 0, std::max(Case_CellCount[a] - 1, 0));
  for (int w = 0; w < rowCount(); ++w) {
    const IndexBox box = Grid_SubdomainBox(w);
    const int* lo = box.lo;
    const int* hi = box.hi;
    bool in = true;
    for (int a = 0; a < 3; ++a) in = in && lo[a] <= c[a] && c[a] < hi[a];
    if (in) return w;
  }
  Solver_Fatal("No worker's box holds the cell (%d, %d, %d) of a monitor.\n", g[0], g[1], g[2]);
  return -1;
}

float*** hField(int c) { return c == 0 ? Field_Hx : c == 1 ? Field_Hy : Field_Hz; }

}  // namespace

bool Monitor_BeyondEdge(int w, const int g[3]) {
  if (w < 0 || w >= rowCount()) return false;
  const IndexBox box = Grid_SubdomainBox(w);
  const int* lo = box.lo;
  const int* hi = box.hi;
  int beyond = 0;
  // An outer face of the grid does not count. For a box from 0 to 50 in x and y on a grid of 100
  // cells, (50, 50, k) with k inside the box is beyond two faces, while (50, -1, k) is beyond one.
  for (int a = 0; a < 3; ++a)
    if ((g[a] < lo[a] && lo[a] > 0) || (g[a] >= hi[a] && hi[a] < Case_CellCount[a])) ++beyond;
  return beyond >= 2;
}

int Monitor_CornerCells::Add(int w, int c, const int g[3]) {
  if (!Monitor_BeyondEdge(w, g)) return -1;
  const std::array<int, 4> key{c, g[0], g[1], g[2]};
  const auto it = std::find(cells.begin(), cells.end(), key);
  // A repeated cell shares its first entry, so the reduction carries it once.
  if (it != cells.end()) return int(it - cells.begin());
  cells.push_back(key);
  holder.push_back(holderOf(g));
  return int(cells.size()) - 1;
}

void Monitor_FetchCorners(Monitor_CornerCells& list) {
  if (list.empty()) return;
  std::vector<float> mine(list.cells.size(), 0.0f);
  for (std::size_t e = 0; e < list.cells.size(); ++e) {
    if (list.holder[e] != Mpi_WorkerIndex) continue;
    const std::array<int, 4>& q = list.cells[e];
    int i, j, k;
    Grid_GlobalToLocal(q[1], q[2], q[3], i, j, k);
    mine[e] = hField(q[0])[i][j][k];
  }
  list.values.assign(mine.size(), 0.0f);
  Comm_Allreduce(mine.data(), list.values.data(), int(mine.size()), MPI_FLOAT, MPI_SUM, Mpi_WorkerComm);
}

void Monitor_FetchCornerKeep(Monitor_CornerCells& list, float threshold) {
  if (list.empty()) return;
  std::vector<int32_t> mine(list.cells.size(), 0);
  for (std::size_t e = 0; e < list.cells.size(); ++e) {
    if (list.holder[e] != Mpi_WorkerIndex) continue;
    const std::array<int, 4>& q = list.cells[e];
    int i, j, k;
    Grid_GlobalToLocal(q[1], q[2], q[3], i, j, k);
    const E_Material_Record* m = Material_CellMap ? Material_CellMap[i][j][k] : nullptr;
    // A cell with no map or no record counts as not conducting and gives 1.
    mine[e] = m && m->sigma[q[0]] > threshold ? 0 : 1;
  }
  list.keep.assign(mine.size(), 0);
  Comm_Allreduce(mine.data(), list.keep.data(), int(mine.size()), MPI_INT32_T, MPI_SUM, Mpi_WorkerComm);
}
