// The speed of plain streaming passes that move only the bytes a time step
// must move: million cell updates per second of passes over field-sized
// arrays (one float per cell, 200^3 cells), with the traffic of the closed
// cavity's step and of the periodic step.
//
//   cavity     one pass that reads and writes the six field arrays (E and
//              H, each read and written once per step): 48 bytes per cell.
//   periodic1  one pass that reads and writes twelve arrays (P and Q of the
//              split-field mode and the six physical fields, each read and
//              written once per step): 96 bytes per cell.
//   periodic2  the two passes of the periodic step's order (the Q exchange
//              lies between the P/Q update and the recovery of E and H from
//              P and Q): the update reads and writes P and Q and reads E
//              and H (72 bytes), the recovery reads P and Q and writes E
//              and H with streaming stores (48 bytes).
//
// No coefficient, material or boundary traffic is counted.  A step far
// slower than its pass here is bound by its arithmetic, not by its bytes.
// The threads stand where OpenMP places them; OMP_PROC_BIND=close
// OMP_PLACES=cores pins them as the solver pins its own, and each then
// streams the same share of every array in every pass, so that on a machine
// whose caches together hold the arrays the passes run from the caches.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "base/Memory_Alloc.h"

namespace {

struct Arrays {
  std::vector<float*> base, a;
  std::size_t n = 0;
  Arrays(int count, std::size_t cells) : base(std::size_t(count), nullptr), a(base), n(cells) {
    // Array t starts 17 t cache lines into its block, so that the arrays'
    // lines of one cell do not all fall into the same cache sets.
    for (std::size_t t = 0; t < base.size(); ++t) {
      if (!AlignedArray_Allocate1D(&base[t], n + 16 * 17 * base.size(), 64)) std::abort();
      a[t] = base[t] + 16 * 17 * t;
    }
    // First touch by the threads that stream the arrays (the same share of
    // lines per thread as the passes).
    const long long lines = (long long)(n / 16);
#pragma omp parallel for schedule(static)
    for (long long q = 0; q < lines; ++q)
      for (float* p : a)
        for (int v = 0; v < 16; v += 4) _mm_store_ps(p + 16 * q + v, _mm_set1_ps(1.0f));
  }
  ~Arrays() {
    for (float* p : base) AlignedArray_Free1D(p);
  }
};

// Reads and writes the arrays 0 .. RW - 1, reads the next R and streams
// (writes without reading) the next W, one cache line of each per step.
template <int RW, int R, int W>
void Pass(const Arrays& x) {
  const long long lines = (long long)(x.n / 16);
  float* a[RW + R + W];
  for (int t = 0; t < RW + R + W; ++t) a[t] = x.a[std::size_t(t)];
#pragma omp parallel for schedule(static) firstprivate(a)
  for (long long q = 0; q < lines; ++q) {
    for (int v = 0; v < 4; ++v) {
      const std::size_t o = std::size_t(16 * q + 4 * v);
      __m128 s = _mm_setzero_ps();
      for (int t = RW; t < RW + R; ++t) s = _mm_add_ps(s, _mm_load_ps(a[t] + o));
      for (int t = 0; t < RW; ++t) _mm_store_ps(a[t] + o, _mm_add_ps(_mm_load_ps(a[t] + o), s));
      for (int t = RW + R; t < RW + R + W; ++t) _mm_stream_ps(a[t] + o, s);
    }
  }
  _mm_sfence();
}

std::size_t Cells(const benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  return n * n * n;
}

void SetRates(benchmark::State& state, double bytesPerCell) {
  const double updates = double(Cells(state)) * double(state.iterations());
  state.counters["MCUPS"] = benchmark::Counter(updates / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s"] = benchmark::Counter(updates * bytesPerCell / 1e9, benchmark::Counter::kIsRate);
  state.counters["B/cell"] = bytesPerCell;
  state.counters["threads"] = double(omp_get_max_threads());
}

void BM_CavityFloor(benchmark::State& state) {
  const Arrays x(6, Cells(state));
  for (auto _ : state) {
    Pass<6, 0, 0>(x);
    benchmark::ClobberMemory();
  }
  SetRates(state, 48.0);
}

void BM_PeriodicFloorOnePass(benchmark::State& state) {
  const Arrays x(12, Cells(state));
  for (auto _ : state) {
    Pass<12, 0, 0>(x);
    benchmark::ClobberMemory();
  }
  SetRates(state, 96.0);
}

void BM_PeriodicFloorTwoPasses(benchmark::State& state) {
  // Arrays 0 .. 5: P and Q; 6 .. 11: E and H.
  const Arrays x(12, Cells(state));
  for (auto _ : state) {
    Pass<6, 6, 0>(x);
    Pass<0, 6, 6>(x);
    benchmark::ClobberMemory();
  }
  SetRates(state, 120.0);
}

BENCHMARK(BM_CavityFloor)->ArgName("cells")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeriodicFloorOnePass)->ArgName("cells")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeriodicFloorTwoPasses)->ArgName("cells")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
