// Million node updates per second of the box monitor's running DFT: the
// four-wide accumulation of one frequency (six accumulators and the
// magnitude maximum per node) and the per-step snapshot copy, on boxes of
// 64^3 and 128^3 nodes with one thread and with every core.  A node update
// moves 3 x 4 bytes of snapshot and 6 x 8 bytes of accumulators (read and
// written): 60 bytes, shown as "GB/s@60B".
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "base/Memory_Alloc.h"
#include "monitors/Field_in_Box_SSE.h"

namespace {

// Measures two kernels on memory owned by a Box: the snapshot copy reads the field arrays and
// writes the snapshots, while the accumulation works on a flat view of snapshots and accumulators.
// Each benchmark builds its own Box outside the timed loop, so allocation and random filling do
// not count. The case arguments carry the node count first and the thread count second, and the
// helpers read them by that position.
constexpr double BytesPerNodeUpdate = 60.0;

// A thread argument of 0 stands for all processors that OpenMP reports.
int ThreadsOf(const benchmark::State& state) {
  return state.range(1) == 0 ? omp_get_num_procs() : int(state.range(1));
}

struct Box {
  int n, nzPadded;
  float*** field[3] = {nullptr, nullptr, nullptr};
  float*** snap[3] = {nullptr, nullptr, nullptr};
  float*** acc[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // nzPadded rounds the node count up to a multiple of four: 64 stays 64, while 65 would give 68.
  explicit Box(int nodes) : n(nodes), nzPadded((nodes + 3) / 4 * 4) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto make = [&](float****p, int extra) {
      NumaArray_Allocate3D_Float(p, std::size_t(n + extra), std::size_t(n + extra), std::size_t(n + extra), -1);
      // The allocator's outcome is judged by the pointer alone, before the zeroing touches the
      // array.
      if (!*p) std::abort();
      NumaArray_Zero3D_Float(p);
    };
    for (auto& f : field) {
      // The two extra nodes per axis leave a border around the n nodes that the snapshot copies
      // from index 1 onwards.
      make(&f, 2);
      for (int i = 0; i < n + 2; ++i)
        for (int j = 0; j < n + 2; ++j)
          for (int k = 0; k < n + 2; ++k) f[i][j][k] = u(rng);
    }
    for (auto& s : snap) make(&s, 0);
    for (auto& a : acc) make(&a, 0);
  }
  ~Box() {
    for (auto& f : field) NumaArray_Free3D_Float(&f);
    for (auto& s : snap) NumaArray_Free3D_Float(&s);
    for (auto& a : acc) NumaArray_Free3D_Float(&a);
  }
  // The view borrows the address of each array's first element and owns nothing, so it is valid
  // only while this Box lives.
  BoxDftBlock block() const {
    BoxDftBlock b;
    b.nx = b.ny = n;
    b.nzPadded = nzPadded;
    for (int c = 0; c < 3; ++c) b.snapshot[c] = snap[c][0][0];
    for (int c = 0; c < 6; ++c) b.acc[c] = acc[c][0][0];
    return b;
  }
};

void SetRates(benchmark::State& state, double nodes) {
  // The totals cover all iterations because kIsRate only divides by the elapsed time. A result of
  // 1000 MCUPS thus appears beside 60 GB/s.
  const double updates = nodes * double(state.iterations());
  state.counters["MCUPS"] = benchmark::Counter(updates / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s@60B"] = benchmark::Counter(updates * BytesPerNodeUpdate / 1e9, benchmark::Counter::kIsRate);
  state.counters["threads"] = double(ThreadsOf(state));
}

void BM_Box_DFT_Accumulate_SSE(benchmark::State& state) {
  Box b(int(state.range(0)));
  const BoxDftBlock view = b.block();
  const int threads = ThreadsOf(state);
  float theta = 0.0f;
  for (auto _ : state) {
    float maxE = 0.0f;
    // The accumulators are not cleared between iterations; the moving angle gives each pass a new
    // phase factor, as successive time steps would.
    theta += 0.01f;
    Field_in_Box_SSE_Accumulate(view, std::cos(theta), std::sin(theta), &maxE, threads);
    benchmark::DoNotOptimize(maxE);
    benchmark::ClobberMemory();
  }
  SetRates(state, double(b.n) * b.n * b.n);
}

void BM_Box_DFT_Snapshot(benchmark::State& state) {
  Box b(int(state.range(0)));
  const int threads = ThreadsOf(state);
  for (auto _ : state) {
    Field_in_Box_SSE_Snapshot(b.field[0], b.field[1], b.field[2], 1, 1, 1, b.n, b.n, b.n, b.nzPadded,
                              b.snap[0][0][0], b.snap[1][0][0], b.snap[2][0][0], threads);
    benchmark::ClobberMemory();
  }
  SetRates(state, double(b.n) * b.n * b.n);
}

void BoxArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"nodes", "threads"});
  for (int n : {64, 128})
    for (int t : {1, 0}) b->Args({n, t});
  // Real time is needed for the threaded cases: the default clock is the CPU time of the main
  // thread, which would not reflect how long the whole team took.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Box_DFT_Accumulate_SSE)->Apply(BoxArgs);
BENCHMARK(BM_Box_DFT_Snapshot)->Apply(BoxArgs);

}  // namespace

BENCHMARK_MAIN();
