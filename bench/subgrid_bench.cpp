// The set-up of one sub-grid's shell mesh, dual and operators, timed, with
// the bytes its tables hold; the cost of a sub-grid's coarse step per fine
// cell against the main grid's per cell.  Counters per box: the shell-mesh tables, the
// dual and metre tables, the operators (index tables and the four matrices,
// which hold the fine lattice too), and the fine volume for comparison.
// Beside the step, what its solves are made of: one product of the system
// (per matrix entry, and with the vector reads made local), whole solves
// (per iteration), a team barrier, and the read bandwidth of the caches
// and of memory.
//   build/bench/subgrid_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_local_grid.h"
#include "numerics/ConjGrad_Compact.h"
#include "numerics/ConjGrad_Iterate.h"
#include "subgrid/Subgrid_MeshDual.h"
#include "subgrid/Subgrid_Operators.h"
#include "subgrid/Subgrid_Records.h"
#include "subgrid/Subgrid_Setup.h"
#include "subgrid/Subgrid_ShellMesh.h"
#include "subgrid/Subgrid_Step.h"
#include "subgrid/Subgrid_System.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update_SSE.h"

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

// One coarse step of a sub-grid with its coupling, on one worker that holds
// the whole outer box: the gather of the coarse H on its boundary faces,
// the implicit step (right-hand side, conjugate-gradient solve, H update)
// and the write-back of H and E into the coarse arrays, with a field
// ringing inside the region, at the coarse time step of 1 mm cells.
// Counters, in nanoseconds per fine cell of the inner box per coarse step:
// ns_step the whole of it, ns_cg the solves, ns_rhs the rest of the
// implicit step (the right-hand side's products, the H update), ns_coupling
// the gather and the write-backs.  cg_iterations is the mean per solve.
// Compare BM_MainGridStep's ns_cell: a coarse step of the explicit grid
// per cell (a uniformly refined grid takes `ratio` of its own steps per
// coarse step).
// Builds the sub-grid of the inner box (x = y cells, z cells, margin,
// ratio) as the only region, owned by the one worker that holds all of
// it, one coarse cell in from its arrays' low faces; its system assembled.
Subgrid_Record& buildRegion(int n, int nz, int margin, int ratio) {
  Subgrid_Record r = boxRecord(n, nz, margin, ratio);
  r.timeStep = 1e-3 / (299792458.0 * 1.7320508);
  r.halfRatioX = r.halfRatioY = r.halfRatioZ = r.ratioX / 2;
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  openblas_set_num_threads(1);
  Subgrid_BuildMesh(r);
  Subgrid_MeshPositions(r);
  Subgrid_BuildOperators(r);
  const int N[3] = {r.cellsX, r.cellsY, r.cellsZ};
  r.owner = 0;
  r.isOwner = r.touches = 1;
  r.shared = 0;
  r.boxXLo = r.boxYLo = r.boxZLo = 1;
  int* wFrom[3] = {&r.writeXFrom, &r.writeYFrom, &r.writeZFrom};
  int* wTo[3] = {&r.writeXTo, &r.writeYTo, &r.writeZTo};
  int* rFrom[3] = {&r.readXFrom, &r.readYFrom, &r.readZFrom};
  int* rTo[3] = {&r.readXTo, &r.readYTo, &r.readZTo};
  std::vector<float>* dw[3] = {&r.dualWidthX, &r.dualWidthY, &r.dualWidthZ};
  std::vector<float>* idw[3] = {&r.invDualWidthX, &r.invDualWidthY, &r.invDualWidthZ};
  std::vector<float>* icw[3] = {&r.invCellWidthX, &r.invCellWidthY, &r.invCellWidthZ};
  for (int a = 0; a < 3; ++a) {
    *wFrom[a] = margin > 0 ? 1 : 0;
    *wTo[a] = margin > 0 ? N[a] - 1 : N[a];
    *rFrom[a] = 0;
    *rTo[a] = N[a];
    dw[a]->assign(std::size_t(N[a]) + 1, 1e-3f);
    idw[a]->assign(std::size_t(N[a]) + 1, 1e3f);
    icw[a]->assign(std::size_t(N[a]) + 1, 1e3f);
  }
  Subgrid_Records.assign(1, r);
  Subgrid_ExchangeRecords.assign(1, Subgrid_ExchangeRecord{});
  Subgrid_AllocSolverState(1);
  Subgrid_AssembleSystem(Subgrid_Records[0], Subgrid_ExchangeRecords[0], Subgrid_SolverStates[0], 0);
  return Subgrid_Records[0];
}

void BM_SubgridStep(benchmark::State& state) {
  Subgrid_Record& r = buildRegion(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  const int N[3] = {r.cellsX, r.cellsY, r.cellsZ};
  Subgrid_SolverState& st = Subgrid_SolverStates[0];
  const std::size_t slots = std::size_t(N[0] + 1) * std::size_t(N[1] + 1) * std::size_t(N[2] + 1);
  Subgrid_CouplingBuffer.assign(slots, 0.0f);
  Subgrid_CouplingSum.assign(slots, 0.0f);
  Subgrid_Active = 1;
  float*** fields[6] = {};
  for (float***& f : fields)
    if (!AlignedArray_Allocate3D(&f, std::size_t(N[0]) + 3, std::size_t(N[1]) + 3, std::size_t(N[2]) + 3, 64))
      std::abort();
  float*** keep[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  Field_Ex = fields[0];
  Field_Ey = fields[1];
  Field_Ez = fields[2];
  Field_Hx = fields[3];
  Field_Hy = fields[4];
  Field_Hz = fields[5];
  for (int i = 0; i <= r.fineCellsX; ++i)
    for (int j = 0; j <= r.fineCellsY; ++j)
      for (int k = 0; k < r.fineCellsZ; ++k) {
        const double x = i - r.fineCellsX / 2.0, y = j - r.fineCellsY / 2.0;
        st.e.at(uint32_t(Subgrid_E_Position(r, st, i, j, k, 2))) = float(std::exp(-(x * x + y * y) / 4.0));
      }
  st.ePrev = st.e;
  Subgrid_ResetStepCounts();
  int n = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = omp_get_wtime();
    Subgrid_H_Field_Update(n);
    Subgrid_E_Field_Update(n);
    seconds += omp_get_wtime() - t0;
    ++n;
  }
  const double fine = double(r.fineCellsX) * r.fineCellsY * r.fineCellsZ;
  const double per = 1e9 / (fine * double(std::max<int64_t>(Subgrid_Counts.steps, 1)));
  state.counters["fine_cells"] = fine;
  state.counters["unknowns"] = double(st.e.size + st.h.size);
  state.counters["entries"] = double(st.package.compact.entries);
  state.counters["e_rows"] = double(st.e.size);
  state.counters["cg_iterations"] =
      Subgrid_Counts.steps ? double(Subgrid_Counts.iterations) / double(Subgrid_Counts.steps) : 0.0;
  state.counters["ns_step"] = seconds * per;
  state.counters["ns_cg"] = Subgrid_Counts.solveSeconds * per;
  state.counters["ns_rhs"] = (Subgrid_Counts.stepSeconds - Subgrid_Counts.solveSeconds) * per;
  state.counters["ns_coupling"] = (seconds - Subgrid_Counts.stepSeconds) * per;
  state.counters["threads"] = omp_get_max_threads();
  Subgrid_Active = 0;
  Subgrid_SolverStates.clear();
  Subgrid_Records.clear();
  Subgrid_ExchangeRecords.clear();
  Field_Ex = keep[0];
  Field_Ey = keep[1];
  Field_Ez = keep[2];
  Field_Hx = keep[3];
  Field_Hy = keep[4];
  Field_Hz = keep[5];
  for (float*** f : fields) AlignedArray_Free3D(f);
}

// One product of a region's system matrix with a vector, as a solve's
// iteration forms it from the compact copy.  Counters per product:
// ns_entry per matrix entry, MB the bytes of the copy, GBs the copy's
// bytes over the time.
void BM_SystemProduct(benchmark::State& state) {
  buildRegion(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  ImplicitSystem& sys = Subgrid_SolverStates[0].package;
  ConjGrad_CompactMatrix c;
  if (!ConjGrad_BuildCompact(&sys.matrix, c)) std::abort();
  // With range 4 = 1 every column is moved near its row's (the same
  // work, the vector read from the nearest cache): what the scattered
  // columns cost.
  if (state.range(4) == 1)
    for (std::size_t k = 0; k < c.column.size(); ++k) c.column[k] = 1 + uint32_t(k % 512);
  std::vector<double> v(c.dim + 1), out(c.dim + 1);
  for (uint32_t i = 1; i <= c.dim; ++i) v[i] = std::sin(0.1 * i);
  for (auto _ : state) {
    ConjGrad_CompactProduct(c, v.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_entry"] = benchmark::Counter(double(c.entries), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
  state.counters["MB"] = double(c.bytes()) / 1e6;
  state.counters["entries_row"] = double(c.entries) / double(c.dim);
  state.counters["padding"] = double(c.start.back() - c.entries) / double(c.entries);
  state.counters["GBs"] = benchmark::Counter(double(c.bytes()) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  Subgrid_SolverStates.clear();
  Subgrid_Records.clear();
  Subgrid_ExchangeRecords.clear();
}

// Solves of a region's system from zero to 1e-7 (the step's settings) for
// a smooth right-hand side on one thread: ns_iteration per iteration.
void BM_SystemSolve(benchmark::State& state) {
  buildRegion(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  ImplicitSystem& sys = Subgrid_SolverStates[0].package;
  ConjGrad_CompactMatrix c;
  if (!ConjGrad_BuildCompact(&sys.matrix, c)) std::abort();
  Iter_SetAccuracy(1e-7);
  int64_t iterations = 0;
  for (auto _ : state) {
    for (uint32_t i = 1; i <= c.dim; ++i) {
      sys.b.values[i] = std::sin(0.01 * i);
      sys.x.values[i] = 0.0;
    }
    ConjGrad_IterateCompact(c, &sys.x, &sys.b, 200, 1);
    iterations += Iter_LastIterations();
  }
  state.counters["iterations"] = double(iterations) / double(state.iterations());
  state.counters["ns_iteration"] =
      benchmark::Counter(double(iterations) / double(state.iterations()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Subgrid_SolverStates.clear();
  Subgrid_Records.clear();
  Subgrid_ExchangeRecords.clear();
}

// One barrier of an OpenMP team of range(0) threads (a solve's iteration
// meets in three): ns_barrier.  With a passive wait policy the waiting
// threads sleep and each barrier wakes them.
void BM_TeamBarrier(benchmark::State& state) {
  const int team = int(state.range(0));
  constexpr int kRounds = 1000;
  for (auto _ : state) {
#pragma omp parallel num_threads(team)
    for (int k = 0; k < kRounds; ++k) {
#pragma omp barrier
    }
  }
  state.counters["ns_barrier"] =
      benchmark::Counter(kRounds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A sum over a double array of the given kB, for the bandwidth of the
// cache level it fits.
void BM_StreamRead(benchmark::State& state) {
  std::vector<double> a(std::size_t(state.range(0)) * 1024 / sizeof(double), 1.0);
  for (auto _ : state) {
    double s[16] = {};
    for (std::size_t i = 0; i + 16 <= a.size(); i += 16)
      for (int k = 0; k < 16; ++k) s[k] += a[i + std::size_t(k)];
    double t = 0;
    for (double u : s) t += u;
    benchmark::DoNotOptimize(t);
  }
  state.counters["GBs"] = benchmark::Counter(double(a.size() * sizeof(double)) / 1e9,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

// One coarse step of the main grid's explicit kernels (E, then H without
// magnetic materials) on a worker's cubic grid: ns_cell per cell, the unit
// of BM_SubgridStep's counters.
void BM_MainGridStep(benchmark::State& state) {
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    E_Field_Update_SSE(0, g.Table(), Update_RangeE, g.EMap());
    H_Field_Update_NonMagnetic_SSE(0, g.Table(), Update_RangeH);
    benchmark::ClobberMemory();
  }
  state.counters["ns_cell"] = benchmark::Counter(g.Cells(), benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
  state.counters["threads"] = omp_get_max_threads();
}

// inner coarse cells (x = y, z), margin, ratio
BENCHMARK(BM_SubgridStep)->Args({4, 4, 1, 3})->Args({4, 4, 2, 3})->Args({8, 8, 1, 3})->Args({4, 4, 1, 5})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// inner coarse cells (x = y, z), margin, ratio, columns moved
BENCHMARK(BM_SystemProduct)
    ->Args({3, 3, 1, 3, 0})
    ->Args({4, 4, 1, 3, 0})
    ->Args({4, 4, 1, 3, 1})
    ->Args({8, 8, 1, 3, 0})
    ->Args({8, 8, 1, 3, 1})
    ->Args({4, 4, 1, 5, 0})
    ->Args({4, 4, 1, 5, 1})
    ->UseRealTime();
// threads
BENCHMARK(BM_TeamBarrier)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
// inner coarse cells (x = y, z), margin, ratio
BENCHMARK(BM_SystemSolve)
    ->Args({3, 3, 1, 3})
    ->Args({4, 4, 1, 3})
    ->Args({8, 8, 1, 3})
    ->Args({4, 4, 1, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// kB
BENCHMARK(BM_StreamRead)->Arg(256)->Arg(4096)->Arg(65536)->UseRealTime();
// cells per axis
BENCHMARK(BM_MainGridStep)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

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
