// Million face-sample updates per second of the Huygens-box accumulation:
// one frequency of the four-wide kernel (four complex accumulators and the
// two maxima per sample) over the six faces of a box of n x n cells per
// face, with one thread and with every core, beside the element-wise
// reference.  A sample update reads 4 x 4 bytes of samples and reads and
// writes 4 x 8 bytes of accumulators: 80 bytes, shown as "GB/s@80B".
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <random>

#include "base/Memory_Alloc.h"
#include "farfield/FarField_Current.h"

namespace {

constexpr double BytesPerUpdate = 80.0;

int ThreadsOf(const benchmark::State& state) {
  return state.range(1) == 0 ? omp_get_num_procs() : int(state.range(1));
}

struct Box {
  int n;
  FarField_FaceBlock faces[6];
  explicit Box(int cells) : n(cells) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int f = 0; f < 6; ++f) {
      FarField_FaceBlock& b = faces[f];
      b.face = f;
      b.rows = b.cols = n;
      for (int c = 0; c < 4; ++c) {
        NumaArray_Allocate2D_Float(&b.sample[c], std::size_t(n), std::size_t((n + 3) / 4 * 4), -1);
        NumaArray_Allocate3D_Complex(&b.acc[c], 1, std::size_t(n) + 1, std::size_t(n) + 1, -1);
        if (!b.sample[c] || !b.acc[c]) std::abort();
        for (int r = 0; r < n; ++r)
          for (int v = 0; v < n; ++v) b.sample[c][r][v] = u(rng);
      }
    }
  }
  ~Box() {
    for (FarField_FaceBlock& b : faces)
      for (int c = 0; c < 4; ++c) {
        NumaArray_Free2D(&b.sample[c]);
        NumaArray_Free3D_Complex(&b.acc[c]);
      }
  }
};

void SetRates(benchmark::State& state, double updates, int threads) {
  const double total = updates * double(state.iterations());
  state.counters["MSUPS"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s@80B"] = benchmark::Counter(total * BytesPerUpdate / 1e9, benchmark::Counter::kIsRate);
  state.counters["threads"] = double(threads);
}

void BM_FarField_Accumulate_SSE(benchmark::State& state) {
  Box b(int(state.range(0)));
  const int threads = ThreadsOf(state);
  float convA = 0.0f, convB = 0.0f;
  int n = 0;
  for (auto _ : state) {
    FloatComplex pE, pH;
    FarField_PhaseFactors(1e9f, n++, 1e-12f, 1, 1.0f, pE, pH);
    FarField_AccumulateSSE(b.faces, 6, 0, pE, pH, &convA, &convB, threads);
    benchmark::DoNotOptimize(convA);
    benchmark::ClobberMemory();
  }
  SetRates(state, 6.0 * b.n * b.n, threads);
}

void BM_FarField_Accumulate_Scalar(benchmark::State& state) {
  Box b(int(state.range(0)));
  float convA = 0.0f, convB = 0.0f;
  int n = 0;
  for (auto _ : state) {
    FloatComplex pE, pH;
    FarField_PhaseFactors(1e9f, n++, 1e-12f, 1, 1.0f, pE, pH);
    FarField_AccumulateScalar(b.faces, 6, 0, pE, pH, &convA, &convB);
    benchmark::DoNotOptimize(convA);
    benchmark::ClobberMemory();
  }
  SetRates(state, 6.0 * b.n * b.n, 1);
}

void BoxArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cells", "threads"});
  for (int n : {64, 256})
    for (int t : {1, 0}) b->Args({n, t});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void ScalarArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cells", "threads"});
  for (int n : {64, 256}) b->Args({n, 1});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_FarField_Accumulate_SSE)->Apply(BoxArgs);
BENCHMARK(BM_FarField_Accumulate_Scalar)->Apply(ScalarArgs);

}  // namespace

BENCHMARK_MAIN();
