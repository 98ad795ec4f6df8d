// The numerics toolkit's hot paths, on one thread (the toolkit runs on the
// calling thread):
//   - the sparse matrix-vector product on the 7-point Laplacian of a
//     100^3 grid (10^6 rows), float and double, against a copy kernel
//     measured in the same run: the counter "of_copy" is the product's
//     bandwidth (every array it reads or writes once, as bytes per second)
//     as a share of the copy's;
//   - the builder-to-matrix conversion of that Laplacian's entries;
//   - 10^6 inserts in ascending order into one line and into 10^3 lines,
//     and the Laplacian's whole assembly;
//   - the conjugate-gradient solve on the 64^3 Poisson problem (to 1e-7,
//     as the sub-grids solve): the time per iteration (counter
//     "per_iteration", in seconds) beside the package's own matrix-vector
//     product, the iteration's one product (BM_PackageProduct), and the
//     toolkit's float product on the same matrix.
#include <benchmark/benchmark.h>

#include "numerics/ConjGrad_Solve.h"
#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"
#include "numerics/Sparse_Matrix.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSide = 100;  // 10^6 rows

template <typename T>
void assembleLaplacian(SparseBuilder<T>& b, uint32_t n) {
  const uint32_t rows = n * n * n;
  b.resize(rows, rows, 0);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t r = (i * n + j) * n + k + 1;
        if (i > 0) b.set(r, r - n * n, T(-1));
        if (j > 0) b.set(r, r - n, T(-1));
        if (k > 0) b.set(r, r - 1, T(-1));
        b.set(r, r, T(6));
        if (k + 1 < n) b.set(r, r + 1, T(-1));
        if (j + 1 < n) b.set(r, r + n, T(-1));
        if (i + 1 < n) b.set(r, r + n * n, T(-1));
      }
}

template <typename T>
const SparseMatrix<T>& laplacian() {
  static const SparseMatrix<T> m = [] {
    SparseBuilder<T> b;
    assembleLaplacian(b, kSide);
    SparseMatrix<T> a;
    a.fromBuilder(b);
    return a;
  }();
  return m;
}

// Bytes per second of a plain copy of two 64 MiB arrays (read one, write
// the other), the best of several passes.
double copyBandwidth() {
  static const double best = [] {
    const std::size_t bytes = std::size_t(64) << 20;
    std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
    std::memset(a.get(), 1, bytes);
    std::memset(b.get(), 2, bytes);
    double fastest = 1e30;
    for (int pass = 0; pass < 12; ++pass) {
      const auto t0 = std::chrono::steady_clock::now();
      std::memcpy(b.get(), a.get(), bytes);
      const auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(b.get());
      fastest = std::min(fastest, std::chrono::duration<double>(t1 - t0).count());
    }
    return 2.0 * double(bytes) / fastest;
  }();
  return best;
}

void BM_Copy(benchmark::State& state) {
  const std::size_t bytes = std::size_t(64) << 20;
  std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
  std::memset(a.get(), 1, bytes);
  std::memset(b.get(), 2, bytes);
  for (auto _ : state) {
    std::memcpy(b.get(), a.get(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * bytes));
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

template <typename T>
void BM_SparseTimes(benchmark::State& state) {
  const SparseMatrix<T>& A = laplacian<T>();
  DenseVector<T> x(A.cols, T(1)), y;
  for (uint32_t i = 1; i <= A.cols; ++i) x.at(i) = T(i % 17) * T(0.25);
  A.times(y, x);
  for (auto _ : state) {
    A.times(y, x);
    benchmark::DoNotOptimize(y.data.get());
    benchmark::ClobberMemory();
  }
  const double bytes = double(A.rows + 1) * 4 + double(A.nnz) * (4 + sizeof(T)) + double(A.cols) * sizeof(T) +
                       double(A.rows) * sizeof(T);
  state.SetBytesProcessed(int64_t(double(state.iterations()) * bytes));
  state.counters["of_copy"] =
      benchmark::Counter(double(state.iterations()) * bytes / copyBandwidth(), benchmark::Counter::kIsRate);
  state.counters["nnz"] = double(A.nnz);
}
BENCHMARK_TEMPLATE(BM_SparseTimes, float)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SparseTimes, double)->Unit(benchmark::kMillisecond);

template <typename T>
void BM_BuilderToMatrix(benchmark::State& state) {
  SparseBuilder<T> b;
  assembleLaplacian(b, kSide);
  for (auto _ : state) {
    SparseMatrix<T> m;
    m.fromBuilder(b);
    benchmark::DoNotOptimize(m.value.get());
  }
  state.counters["entries"] = double(b.count());
}
BENCHMARK_TEMPLATE(BM_BuilderToMatrix, float)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BuilderToMatrix, double)->Unit(benchmark::kMillisecond);

template <typename T>
void BM_LaplacianAssembly(benchmark::State& state) {
  for (auto _ : state) {
    SparseBuilder<T> b;
    assembleLaplacian(b, kSide);
    benchmark::DoNotOptimize(b.count());
  }
}
BENCHMARK_TEMPLATE(BM_LaplacianAssembly, float)->Unit(benchmark::kMillisecond);

// 10^6 inserts in ascending order, into state.range(0) lines.
void BM_AscendingInserts(benchmark::State& state) {
  const uint32_t lines = uint32_t(state.range(0)), perLine = 1000000 / lines;
  for (auto _ : state) {
    SparseBuilder<double> b;
    b.resize(lines, perLine, 0);
    for (uint32_t i = 1; i <= lines; ++i)
      for (uint32_t j = 1; j <= perLine; ++j) b.add(i, j, 1.0);
    benchmark::DoNotOptimize(b.count());
  }
}
BENCHMARK(BM_AscendingInserts)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same number of inserts in a scrambled order into one line.
void BM_ScrambledInserts(benchmark::State& state) {
  const uint32_t n = 1000000;
  for (auto _ : state) {
    SparseBuilder<double> b;
    b.resize(1, n, 0);
    for (uint32_t j = 0; j < n; ++j) b.add(1, uint32_t((uint64_t(j) * 7919) % n) + 1, 1.0);
    benchmark::DoNotOptimize(b.count());
  }
}
BENCHMARK(BM_ScrambledInserts)->Unit(benchmark::kMillisecond);

// The 64^3 Poisson problem loaded into a system as the sub-grid assembly
// loads its own.
struct Poisson64 {
  SparseMatrix<float> matrix;
  ImplicitSystem system;
  Poisson64() {
    SparseBuilder<float> b;
    assembleLaplacian(b, 64);
    matrix.fromBuilder(b);
    const uint32_t n = matrix.rows;
    system.size = n;
    V_Constr(&system.x, "x", n, 0, 1);
    V_Constr(&system.b, "b", n, 0, 1);
    Q_Constr(&system.matrix, "A", n, 0, 0, 0, 1);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t count = matrix.start[k + 1] - matrix.start[k];
      Q_SetLen(&system.matrix, k + 1, count);
      for (uint32_t p = 0; p < count; ++p)
        Q_SetEntry(&system.matrix, k + 1, p, matrix.index[matrix.start[k] + p] + 1,
                   double(matrix.value[matrix.start[k] + p]));
    }
  }
};

Poisson64& poisson64() {
  static Poisson64 p;
  return p;
}

DenseVector<float> rightHandSide(uint32_t n) {
  DenseVector<float> b(n, 0.0f);
  uint32_t s = 12345;
  for (uint32_t i = 1; i <= n; ++i) {
    s = s * 1664525u + 1013904223u;
    b.at(i) = float(s >> 8) / float(1 << 24) - 0.5f;
  }
  return b;
}

void BM_ConjugateGradient(benchmark::State& state) {
  Poisson64& p = poisson64();
  const DenseVector<float> b0 = rightHandSide(p.matrix.rows);
  int iterations = 0;
  for (auto _ : state) {
    DenseVector<float> x(p.matrix.rows, 0.0f), b = b0;
    const ConjGrad_Result r = ConjugateGradient_Solve(p.system, x, b, 1e-7, 1000, nullptr, 1.0, false);
    iterations += r.iterations;
    if (!r.converged) state.SkipWithError("not converged");
  }
  state.counters["iterations"] = double(iterations) / double(state.iterations());
  state.counters["per_iteration"] =
      benchmark::Counter(double(iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConjugateGradient)->Unit(benchmark::kMillisecond);

void BM_PackageProduct(benchmark::State& state) {
  Poisson64& p = poisson64();
  SolverVector x, y;
  V_Constr(&x, "p", p.matrix.rows, 0, 1);
  V_Constr(&y, "q", p.matrix.rows, 0, 1);
  V_SetAllCmp(&x, 1.0);
  V_SetAllCmp(&y, 0.0);
  for (auto _ : state) {
    Asgn_VV(&y, Mul_QV(&p.system.matrix, &x));
    benchmark::DoNotOptimize(y.values);
  }
  V_Destroy(&y);
  V_Destroy(&x);
}
BENCHMARK(BM_PackageProduct)->Unit(benchmark::kMillisecond);

void BM_ToolkitProduct64(benchmark::State& state) {
  Poisson64& p = poisson64();
  DenseVector<float> x(p.matrix.cols, 1.0f), y;
  for (auto _ : state) {
    p.matrix.times(y, x);
    benchmark::DoNotOptimize(y.data.get());
  }
}
BENCHMARK(BM_ToolkitProduct64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
