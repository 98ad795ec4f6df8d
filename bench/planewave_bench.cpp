// Surface points per second of the total-field/scattered-field corrections:
// the plain H and E groups of one step on a z-flat sheet of N x N cells in
// vacuum at oblique incidence (face z+ injecting: Ex, Ey, Hx, Hy), for
// N = 100 and 400.  The OpenMP team is the process's (set OMP_NUM_THREADS
// to change it); the third argument of the 400 cases sweeps it over 1, 2,
// 4 and 8 threads.
#include <benchmark/benchmark.h>

#include <omp.h>

#include "bench_planewave_grid.h"

namespace {

// A z-flat sheet on node plane 4 of an N x N x 8 vacuum grid.
Bench_PlaneWaveSetup SheetSetup(int n) {
  E_Material_Record vacuum{};
  for (float& c : vacuum.cb) c = 1.12932879232e11f;
  return Bench_PlaneWaveSetup{{n, n, 8}, {0, n, 0, n, 4, 4}, 200.0f, 50.0f, vacuum};
}

void BM_SheetCorrections(benchmark::State& state) {
  const int n = int(state.range(0));
  const int threads = int(state.range(1));
  if (threads > 0) omp_set_num_threads(threads);
  Bench_PlaneWaveGrid grid(SheetSetup(n));
  int step = 150;
  for (auto _ : state) {
    PlaneWave_UpdateH(step, false);
    PlaneWave_UpdateE(step, false);
    benchmark::ClobberMemory();
    step = step < 3000 ? step + 1 : 150;
  }
  // Four surface components of about n x n points per step.
  state.counters["points/s"] =
      benchmark::Counter(4.0 * double(n) * double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SheetCorrections)->Args({100, 0})->Args({400, 0})->UseRealTime();
BENCHMARK(BM_SheetCorrections)->Args({400, 1})->Args({400, 2})->Args({400, 4})->Args({400, 8})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
