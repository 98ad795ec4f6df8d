// The set-up of one sub-grid's shell mesh, dual and operators, timed, with
// the bytes its tables hold.  Counters per box: the shell-mesh tables, the
// dual and metre tables, the operators (index tables and the four matrices,
// which hold the fine lattice too), and the fine volume for comparison.
//   build/bench/subgrid_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid/Subgrid_Operators.h"
#include "subgrid/Subgrid_Records.h"
#include "subgrid/Subgrid_ShellMesh.h"
#include "subgrid/Subgrid_Step.h"
#include "subgrid/Subgrid_System.h"

namespace {

Subgrid_Record boxRecord(int n, int nzCells, int margin, int ratio) {
  Subgrid_Record r;
  r.ratioX = r.ratioY = r.ratioZ = ratio;
  r.marginXLo = r.marginXHi = r.marginYLo = r.marginYHi = r.marginZLo = r.marginZHi = margin;
  r.cellsX = r.cellsY = n + 2 * margin;
  r.cellsZ = nzCells + 2 * margin;
  r.fineOffsetX = r.fineOffsetY = r.fineOffsetZ = margin;
  r.fineCellsX = r.fineCellsY = n * ratio;
  r.fineCellsZ = nzCells * ratio;
  const int cells[3] = {r.cellsX, r.cellsY, r.cellsZ}, fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  std::vector<float>* W[3] = {&r.cellWidthX, &r.cellWidthY, &r.cellWidthZ};
  std::vector<float>* F[3] = {&r.fineWidthX, &r.fineWidthY, &r.fineWidthZ};
  for (int a = 0; a < 3; ++a) {
    W[a]->assign(std::size_t(cells[a]) + 1, 1e-3f);
    F[a]->assign(std::size_t(fine[a]) + 2, 1e-3f / float(ratio));
  }
  Subgrid_FloatTable3D* coarse[9] = {&r.epsX,   &r.epsY, &r.epsZ, &r.sigmaX, &r.sigmaY,
                                     &r.sigmaZ, &r.muX,  &r.muY,  &r.muZ};
  for (int t = 0; t < 9; ++t)
    coarse[t]->assign(cells[0] + 1, cells[1] + 1, cells[2] + 1, t < 3 || t >= 6 ? 1.0f : 0.0f);
  Subgrid_FloatTable3D* fineT[9] = {&r.fineEpsX,   &r.fineEpsY, &r.fineEpsZ, &r.fineSigmaX, &r.fineSigmaY,
                                    &r.fineSigmaZ, &r.fineMuX,  &r.fineMuY,  &r.fineMuZ};
  for (int t = 0; t < 9; ++t) fineT[t]->assign(fine[0] + 2, fine[1] + 2, fine[2] + 2, t < 3 || t >= 6 ? 1.0f : 0.0f);
  return r;
}

void BM_SubgridSetUp(benchmark::State& state) {
  const Subgrid_Record r =
      boxRecord(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  openblas_set_num_threads(1);  // small dense problems
  for (auto _ : state) {
    Subgrid_BuildMesh(r);
    Subgrid_MeshPositions(r);
    Subgrid_BuildOperators(r);
  }
  state.counters["mesh_kB"] = double(Subgrid_ShellMeshBytes()) / 1024;
  state.counters["dual_kB"] = double(Subgrid_MeshDualBytes()) / 1024;
  state.counters["operators_kB"] = double(Subgrid_OperatorBytes()) / 1024;
  state.counters["fine_cells"] = double(r.fineCellsX) * r.fineCellsY * r.fineCellsZ;
  state.counters["shell_cells"] = double(SubgridMesh_CellFaces.count);
}

// One implicit step of a sub-grid (right-hand side, conjugate-gradient solve,
// H update) with a field ringing inside it, at the coarse time step of
// 1 mm cells.  time_per_fine_cell is the step's time per fine cell of the
// inner box (compare field_kernels_bench's cell updates per second of the
// main grid); cg_iterations the mean iterations per solve.
void BM_SubgridStep(benchmark::State& state) {
  Subgrid_Record r =
      boxRecord(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  r.timeStep = 1e-3 / (299792458.0 * 1.7320508);
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  openblas_set_num_threads(1);
  Subgrid_BuildMesh(r);
  Subgrid_MeshPositions(r);
  Subgrid_BuildOperators(r);
  Subgrid_ExchangeRecord ex;
  std::vector<Subgrid_SolverState> states(1);
  Subgrid_SolverState& st = states[0];
  Subgrid_AssembleSystem(r, ex, st, 0);
  for (int i = 0; i <= r.fineCellsX; ++i)
    for (int j = 0; j <= r.fineCellsY; ++j)
      for (int k = 0; k < r.fineCellsZ; ++k) {
        const double x = i - r.fineCellsX / 2.0, y = j - r.fineCellsY / 2.0;
        st.e.at(uint32_t(Subgrid_E_Position(r, st, i, j, k, 2))) = float(std::exp(-(x * x + y * y) / 4.0));
      }
  st.ePrev = st.e;
  Subgrid_ResetStepCounts();
  int n = 0;
  for (auto _ : state) Subgrid_Implicit_Update(st, n++, 0);
  const double fine = double(r.fineCellsX) * r.fineCellsY * r.fineCellsZ;
  state.counters["fine_cells"] = fine;
  state.counters["unknowns"] = double(st.e.size + st.h.size);
  state.counters["cg_iterations"] =
      Subgrid_Counts.steps ? double(Subgrid_Counts.iterations) / double(Subgrid_Counts.steps) : 0.0;
  state.counters["time_per_fine_cell"] =
      benchmark::Counter(fine, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// inner coarse cells (x = y, z), margin, ratio
BENCHMARK(BM_SubgridStep)->Args({4, 4, 1, 3})->Args({4, 4, 2, 3})->Args({8, 8, 1, 3})->Args({4, 4, 1, 5})
    ->Unit(benchmark::kMillisecond);

// inner coarse cells (x = y, z), margin, ratio
BENCHMARK(BM_SubgridSetUp)
    ->Args({4, 4, 2, 3})
    ->Args({4, 4, 2, 5})
    ->Args({8, 8, 2, 3})
    ->Args({8, 8, 2, 5})
    ->Args({16, 4, 2, 5})
    ->Args({16, 16, 2, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
