// The numerics toolkit's hot paths, on one thread (the toolkit runs on the
// calling thread):
//   - the sparse matrix-vector product on the 7-point Laplacian of a
//     100^3 grid (10^6 rows), float and double, against a copy kernel
//     timed beside it: the counter "of_copy" is the product's bandwidth
//     (every array it reads or writes once, as bytes per second) as a share
//     of the copy's;
//   - the builder-to-matrix conversion of that Laplacian's entries;
//   - 10^6 inserts in ascending order into one line and into 10^3 lines,
//     and the Laplacian's whole assembly;
//   - the conjugate-gradient solve on the 64^3 Poisson problem (to 1e-7,
//     as the sub-grids solve): the time per iteration beside the package's
//     own matrix-vector product, the iteration's one product, and the
//     toolkit's float product on the same matrix (BM_ToolkitProduct64).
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

// A plain copy of two 64 MiB arrays (read one, write the other): the
// bandwidth that one thread gets.
struct CopyKernel {
  static constexpr std::size_t kBytes = std::size_t(64) << 20;
  std::unique_ptr<char[]> a{new char[kBytes]}, b{new char[kBytes]};
  CopyKernel() {
    std::memset(a.get(), 1, kBytes);
    std::memset(b.get(), 2, kBytes);
  }
  // Seconds of one pass.
  double run() {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.get(), a.get(), kBytes);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  static double bytes() { return 2.0 * double(kBytes); }
};

void BM_Copy(benchmark::State& state) {
  CopyKernel copy;
  for (auto _ : state) copy.run();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CopyKernel::bytes()));
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

// The product y = A x on the 10^6-row Laplacian.  Each benchmark iteration
// times one copy pass and one product, so that both see the same load of
// the machine; the counters are the best of each: "GB/s" of the product
// (every array it reads or writes, once), "copy_GB/s" and their ratio
// "of_copy".
template <typename T>
void BM_SparseTimes(benchmark::State& state) {
  const SparseMatrix<T>& A = laplacian<T>();
  DenseVector<T> x(A.cols, T(1)), y;
  for (uint32_t i = 1; i <= A.cols; ++i) x.at(i) = T(i % 17) * T(0.25);
  A.times(y, x);
  CopyKernel copy;
  double bestCopy = 1e30, bestProduct = 1e30;
  for (auto _ : state) {
    bestCopy = std::min(bestCopy, copy.run());
    const auto t0 = std::chrono::steady_clock::now();
    A.times(y, x);
    benchmark::DoNotOptimize(y.data.get());
    benchmark::ClobberMemory();
    bestProduct = std::min(bestProduct, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double bytes = double(A.rows + 1) * 4 + double(A.nnz) * (4 + sizeof(T)) + double(A.cols) * sizeof(T) +
                       double(A.rows) * sizeof(T);
  state.counters["product_ms"] = 1e3 * bestProduct;
  state.counters["GB/s"] = bytes / bestProduct / 1e9;
  state.counters["copy_GB/s"] = CopyKernel::bytes() / bestCopy / 1e9;
  state.counters["of_copy"] = (bytes / bestProduct) / (CopyKernel::bytes() / bestCopy);
  state.counters["nnz"] = double(A.nnz);
}
BENCHMARK_TEMPLATE(BM_SparseTimes, float)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_TEMPLATE(BM_SparseTimes, double)->Unit(benchmark::kMillisecond)->Iterations(40);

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

// One solve per benchmark iteration, and beside it 20 of the package's
// products q = A p as the iteration forms them (Asgn_VV of q and Mul_QV),
// each after a 64 MiB copy that clears the caches as the iteration's own
// vector passes do (the matrix, 29 MB, would otherwise partly stay in the
// last-level cache from one product to the next): "per_iteration_ms" is
// the best solve's time per iteration, "product_ms" the best product,
// "ratio" the one over the other; "warm_product_ms" is the best of products
// run back to back.
void BM_ConjugateGradient(benchmark::State& state) {
  Poisson64& p = poisson64();
  const DenseVector<float> b0 = rightHandSide(p.matrix.rows);
  SolverVector u, v;
  V_Constr(&u, "p", p.matrix.rows, 0, 1);
  V_Constr(&v, "q", p.matrix.rows, 0, 1);
  V_SetAllCmp(&u, 1.0);
  V_SetAllCmp(&v, 0.0);
  double bestIteration = 1e30, bestProduct = 1e30, bestWarm = 1e30;
  int iterations = 0;
  CopyKernel flush;
  for (auto _ : state) {
    DenseVector<float> x(p.matrix.rows, 0.0f), b = b0;
    const auto t0 = std::chrono::steady_clock::now();
    const ConjGrad_Result r = ConjugateGradient_Solve(p.system, x, b, 1e-7, 1000, nullptr, 1.0, false);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.converged || r.iterations == 0) {
      state.SkipWithError("not converged");
      break;
    }
    iterations = r.iterations;
    bestIteration = std::min(bestIteration, t / r.iterations);
    for (int k = 0; k < 20; ++k) {
      flush.run();
      const auto t1 = std::chrono::steady_clock::now();
      Asgn_VV(&v, Mul_QV(&p.system.matrix, &u));
      benchmark::DoNotOptimize(v.values);
      bestProduct = std::min(bestProduct, std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    }
    for (int k = 0; k < 20; ++k) {
      const auto t1 = std::chrono::steady_clock::now();
      Asgn_VV(&v, Mul_QV(&p.system.matrix, &u));
      benchmark::DoNotOptimize(v.values);
      bestWarm = std::min(bestWarm, std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    }
  }
  V_Destroy(&v);
  V_Destroy(&u);
  state.counters["iterations"] = iterations;
  state.counters["per_iteration_ms"] = 1e3 * bestIteration;
  state.counters["product_ms"] = 1e3 * bestProduct;
  state.counters["ratio"] = bestIteration / bestProduct;
  state.counters["warm_product_ms"] = 1e3 * bestWarm;
}
BENCHMARK(BM_ConjugateGradient)->Unit(benchmark::kMillisecond)->Iterations(4);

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
