// Plane positions per second of the periodic Floquet projection of one
// sampling plane (Ex and Ey onto every mode), single-threaded as in the
// periodic loop: the separable projection of the solver against the
// direct form that evaluates cos and sin per position and mode.  Planes
// of 64^2 and 256^2 positions with orders M = N = 0, 1 and 3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "farfield/PBC_RT.h"

namespace {

struct Plane {
  int n;
  std::vector<float> ex, ey;
  std::vector<double> X, Y, w;
  std::vector<double> kx, ky;
  Plane(int size, int order) : n(size) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    ex.resize(std::size_t(n) * n);
    ey.resize(ex.size());
    for (float& v : ex) v = u(rng);
    for (float& v : ey) v = u(rng);
    for (int i = 0; i < n; ++i) {
      X.push_back(i + 0.5 - 0.5 * n);
      Y.push_back(i - 0.5 * n);
      w.push_back(1.0);
    }
    for (int m = -order; m <= order; ++m) {
      kx.push_back(m * 6.283185308 / n);
      ky.push_back(m * 6.283185308 / n);
    }
  }
};

void Separable(benchmark::State& state) {
  Plane p(int(state.range(0)), int(state.range(1)));
  std::vector<float> out(4 * p.kx.size() * p.ky.size());
  for (auto _ : state) {
    PBC_RT_Project(p.ex.data(), p.ey.data(), p.n, p.n, p.X.data(), p.Y.data(), p.w.data(), p.w.data(),
                   p.w.data(), p.w.data(), p.kx, p.ky, 1.0, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpos/s"] = benchmark::Counter(double(p.n) * p.n, benchmark::Counter::kIsIterationInvariantRate);
}

// The direct form: per position and mode one phase, one cosf and one sinf.
void Direct(benchmark::State& state) {
  Plane p(int(state.range(0)), int(state.range(1)));
  const int modes = int(p.kx.size() * p.ky.size());
  std::vector<float> out(4 * std::size_t(modes));
  for (auto _ : state) {
    for (float& v : out) v = 0.0f;
    for (int i = 0; i < p.n; ++i)
      for (int j = 0; j < p.n; ++j) {
        const float a = p.ex[std::size_t(i) * p.n + j], b = p.ey[std::size_t(i) * p.n + j];
        for (int q = 0; q < modes; ++q) {
          const float phase = float(p.kx[std::size_t(q) / p.ky.size()] * p.X[std::size_t(i)] +
                                    p.ky[std::size_t(q) % p.ky.size()] * p.Y[std::size_t(j)]);
          const float c = std::cos(phase), s = std::sin(phase);
          out[4 * std::size_t(q)] += a * c;
          out[4 * std::size_t(q) + 1] -= a * s;
          out[4 * std::size_t(q) + 2] += b * c;
          out[4 * std::size_t(q) + 3] -= b * s;
        }
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpos/s"] = benchmark::Counter(double(p.n) * p.n, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(Separable)->ArgsProduct({{64, 256}, {0, 1, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(Direct)->ArgsProduct({{64, 256}, {0, 1, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
