// Time of one divergence-watchdog scan of a worker's six field arrays, on
// cubic local grids of 100^3 and 200^3 cells, with one thread and with
// every core.  The watchdog scans every Watchdog_Interval steps: its share
// of the time stepping is this time over Watchdog_Interval times the time
// of one step (bench/cavity_speed gives the step rate).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdlib>

#include "base/Memory_Alloc.h"
#include "update/Field_Watchdog.h"

namespace {

void BM_WatchdogScan(benchmark::State& state) {
  const int n = int(state.range(0)) + 2;
  omp_set_num_threads(int(state.range(1)));
  float*** f[6] = {};
  const std::size_t m = std::size_t(n) + 1;
  for (auto& a : f) {
    if (!AlignedArray_Allocate3D(&a, m, m, m, 64)) std::abort();
    float* d = a[0][0];
    const std::size_t count = m * m * AlignedArray_RowLength(m);
    for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * float(q % 97);
  }
  for (auto _ : state) {
    const Watchdog_Find find = Watchdog_Scan(f, n, n, n);
    benchmark::DoNotOptimize(find);
  }
  state.counters["Mcells/s"] = benchmark::Counter(double(m) * double(m) * double(m),
                                                  benchmark::Counter::kIsIterationInvariantRate,
                                                  benchmark::Counter::kIs1000);
  for (auto& a : f) AlignedArray_Free3D(a);
}

}  // namespace

BENCHMARK(BM_WatchdogScan)
    ->ArgsProduct({{100, 200}, {1, omp_get_num_procs()}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
