// Million cell updates per second of the four-wide E and H kernels, and a
// memory-bandwidth triad measured in the same run.
//
// Each kernel is timed on cubic local grids of 100^3 and 200^3 cells with
// one thread and with every core.  A cell update of one kernel moves about
// 48 bytes (three components read and written, three of the other field
// read: 9 x 4 bytes, plus coefficient and material traffic), so the
// counter "GB/s@48B" next to the triad's "GB/s" shows the share of the
// machine's bandwidth that the kernel reaches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "bench_local_grid.h"

namespace {

constexpr double BytesPerCellUpdate = 48.0;

int AllCores() { return omp_get_num_procs(); }

void SetRates(benchmark::State& state, double cells) {
  const double updates = cells * double(state.iterations());
  state.counters["MCUPS"] = benchmark::Counter(updates / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s@48B"] =
      benchmark::Counter(updates * BytesPerCellUpdate / 1e9, benchmark::Counter::kIsRate);
  state.counters["threads"] = double(omp_get_max_threads());
}

int ThreadsOf(const benchmark::State& state) {
  return state.range(1) == 0 ? AllCores() : int(state.range(1));
}

void BM_E_Field_Update_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    E_Field_Update_SSE(0, g.Table(), Update_RangeE, g.EMap());
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

void BM_H_Field_Update_NonMagnetic_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    H_Field_Update_NonMagnetic_SSE(0, g.Table(), Update_RangeH);
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

void BM_H_Field_Update_Magnetic_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    H_Field_Update_Magnetic_SSE(0, g.Table(), Update_RangeH, g.HMap());
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

// STREAM-style triad a = b + s c over arrays far larger than the caches;
// 12 bytes per element (two reads, one write).
void BM_Triad(benchmark::State& state) {
  const int threads = ThreadsOf(state);
  const std::size_t n = std::size_t(1) << 25;  // 128 MiB per array
  float *a = nullptr, *b = nullptr, *c = nullptr;
  if (!AlignedArray_Allocate1D(&a, n, 64) || !AlignedArray_Allocate1D(&b, n, 64) ||
      !AlignedArray_Allocate1D(&c, n, 64))
    std::abort();
  const long long count = (long long)n;
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long long q = 0; q < count; ++q) {
    a[q] = 0.0f;
    b[q] = 1.0f;
    c[q] = 2.0f;
  }
  for (auto _ : state) {
    const float s = 3.0f;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (long long q = 0; q < count; ++q) a[q] = b[q] + s * c[q];
    benchmark::ClobberMemory();
  }
  state.counters["GB/s"] =
      benchmark::Counter(12.0 * double(n) * double(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate);
  state.counters["threads"] = double(threads);
  AlignedArray_Free1D(a);
  AlignedArray_Free1D(b);
  AlignedArray_Free1D(c);
}

// Arguments: local cells per axis, threads (0 = every core).
void KernelArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cells", "threads"});
  for (int n : {100, 200})
    for (int t : {1, 0}) b->Args({n, t});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_E_Field_Update_SSE)->Apply(KernelArgs);
BENCHMARK(BM_H_Field_Update_NonMagnetic_SSE)->Apply(KernelArgs);
BENCHMARK(BM_H_Field_Update_Magnetic_SSE)->Apply(KernelArgs);
BENCHMARK(BM_Triad)
    ->ArgNames({"unused", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
