// Cells per second of the scattered-field source terms: one E half step
// (Ex, Ey, Ez) on a closed box of N x N x N cells, every cell a lossy
// dielectric, at oblique incidence while the wave crosses the box, for
// N = 32 and 96; the third argument of the 96 cases sweeps the team over
// 1, 2, 4 and 8 threads (0: the process's team, set OMP_NUM_THREADS).
#include <benchmark/benchmark.h>

#include <omp.h>

#include "bench_planewave_grid.h"

namespace {

// A closed box one cell inside an N^3 grid of lossy glass; the pulse is wide
// enough that the whole box stays in its window.
Bench_PlaneWaveSetup BoxSetup(int n) {
  E_Material_Record glass{};
  for (int c = 0; c < 3; ++c) {
    glass.eps_r[c] = 4.0f;
    glass.sigma[c] = 0.01f;
    glass.cb[c] = 2.8e10f;
  }
  return Bench_PlaneWaveSetup{{n, n, n}, {1, n - 1, 1, n - 1, 1, n - 1}, 2000.0f, 800.0f, glass};
}

void BM_ScatteredSourceE(benchmark::State& state) {
  const int n = int(state.range(0));
  const int threads = int(state.range(1));
  if (threads > 0) omp_set_num_threads(threads);
  Bench_PlaneWaveGrid grid(BoxSetup(n));
  if (!Case_ScatteredOnly) state.SkipWithError("the closed box did not select the scattered-field formulation");
  int step = 1900;
  for (auto _ : state) {
    E_update_planewave_sonly(step);
    benchmark::ClobberMemory();
    step = step < 2100 ? step + 1 : 1900;
  }
  // Three components of about n^3 cells per step.
  state.counters["cells/s"] = benchmark::Counter(3.0 * double(n) * double(n) * double(n) *
                                                     double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ScatteredSourceE)->Args({32, 0})->Args({96, 0})->UseRealTime();
BENCHMARK(BM_ScatteredSourceE)->Args({96, 1})->Args({96, 2})->Args({96, 4})->Args({96, 8})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
