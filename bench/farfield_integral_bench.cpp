// Million face samples per second of the radiation integral: one direction
// at one frequency over the six faces of a box of n x n cells per face
// (no symmetry plane), on one thread and on every core (each thread its
// block of rows, as the evaluation runs it).  A sample reads four complex
// accumulators (32 bytes), shown as "GB/s@32B".
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Current.h"
#include "farfield/FarField_Eval.h"
#include "frame/Grid.h"

namespace {

int ThreadsOf(const benchmark::State& state) {
  return state.range(1) == 0 ? omp_get_num_procs() : int(state.range(1));
}

struct Box {
  std::vector<float> nodes, centres;
  explicit Box(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    nodes.resize(std::size_t(n) + 5);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = 0.001f * float(i);
    centres.resize(std::size_t(n) + 2);
    for (int m = 0; m <= n; ++m) centres[std::size_t(m)] = 0.001f * (float(m) + 2.5f);
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = nodes.data();
    FarField_Request = FarField_RequestRecord{};
    FarField_Request.freqCount = 1;
    FarField_Request.freqList = {3e9f};
    for (int a = 0; a < 3; ++a) {
      FarField_Request.box[a] = 2;
      FarField_Request.box[a + 3] = 2 + n;
      FarField_Face_Samples[a] = FarField_Face_Extent[a] = n;
      FarField_Face_Centre[a] = centres.data();
    }
    Case_Is2D = 0;
    Case_FlatAxis = 3;
    FarField_Freq_Count = 1;
    for (int f = 0; f < 6; ++f) {
      FarField_Face_Flag[f] = 1;
      for (int c = 0; c < 4; ++c) {
        NumaArray_Allocate3D_Complex(&FarField_Face_Current[f][c], 1, std::size_t(n) + 1, std::size_t(n) + 1, -1);
        if (!FarField_Face_Current[f][c]) std::abort();
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < n; ++k) FarField_Face_Current[f][c][0][j][k] = FloatComplex(u(rng), u(rng));
      }
    }
  }
  ~Box() {
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 4; ++c) NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
    FarField_ScratchRelease();
  }
};

void BM_FarField_RadiationIntegral(benchmark::State& state) {
  const int n = int(state.range(0));
  Box b(n);
  const int threads = ThreadsOf(state);
  FarField_ScratchPrepare(threads);
  float theta = 0.1f;
  for (auto _ : state) {
    float sum = 0.0f;
#pragma omp parallel num_threads(threads) reduction(+ : sum)
    {
      FloatComplex et, ep;
      FarField_RadiationIntegral(theta, 0.7f, 0, omp_get_thread_num(), omp_get_num_threads(), et, ep);
      sum += et.re + ep.im;
    }
    theta += 0.001f;
    benchmark::DoNotOptimize(sum);
  }
  const double total = 6.0 * n * n * double(state.iterations());
  state.counters["MSamples/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s@32B"] = benchmark::Counter(total * 32.0 / 1e9, benchmark::Counter::kIsRate);
  state.counters["threads"] = double(threads);
}

void BoxArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cells", "threads"});
  for (int n : {64, 256})
    for (int t : {1, 0}) b->Args({n, t});
}

}  // namespace

BENCHMARK(BM_FarField_RadiationIntegral)->Apply(BoxArgs)->UseRealTime();

BENCHMARK_MAIN();
