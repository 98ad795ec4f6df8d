#include "numerics/ConjGrad_Compact.h"
#include "numerics/ConjGrad_Iterate.h"
#include "numerics/ConjGrad_Solve.h"
#include "numerics/Sparse_Builder.h"
#include "numerics/Sparse_Matrix.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using numerics_test::randomVector;

// Loads a compressed float matrix into a system as the sub-grid assembly
// does: "A" by the matrix's line order, "x" and "b" of its size, and with
// compact the compact copy the solves then run on.
void load(const SparseMatrix<float>& m, ImplicitSystem& s, bool compact = false) {
  s.size = m.rows;
  V_Constr(&s.x, "x", m.rows, 0, 1);
  V_Constr(&s.b, "b", m.rows, 0, 1);
  Q_Constr(&s.matrix, "A", m.rows, 0, m.orientation != 0 ? 1 : 0, 0, 1);
  for (uint32_t k = 0; k < m.lines(); ++k) {
    const uint32_t n = m.start[k + 1] - m.start[k];
    if (n == 0) continue;
    Q_SetLen(&s.matrix, k + 1, n);
    for (uint32_t p = 0; p < n; ++p)
      Q_SetEntry(&s.matrix, k + 1, p, m.index[m.start[k] + p] + 1, double(m.value[m.start[k] + p]));
  }
  if (compact) {
    EXPECT_TRUE(ConjGrad_BuildCompact(&s.matrix, s.compact));
  }
}

void release(ImplicitSystem& s) {
  s.size = 0;
  s.compact.clear();
  Q_Destroy(&s.matrix);
  V_Destroy(&s.b);
  V_Destroy(&s.x);
}

// The 7-point operator of -div(c grad) on an n^3 grid with Dirichlet
// walls, c per cell (1 everywhere when null); or with Neumann walls (no
// coupling across them), whose null space is the constants.
SparseMatrix<float> poisson(uint32_t n, const std::vector<float>* c = nullptr, bool neumann = false) {
  SparseBuilder<float> b;
  const uint32_t rows = n * n * n;
  b.resize(rows, rows, 0);
  auto coef = [&](uint32_t r) { return c ? (*c)[r] : 1.0f; };
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t r = (i * n + j) * n + k;
        const uint32_t idx[3] = {i, j, k}, stride[3] = {n * n, n, 1};
        for (int a = 0; a < 3; ++a) {
          for (int side = -1; side <= 1; side += 2) {
            const bool inside = side < 0 ? idx[a] > 0 : idx[a] + 1 < n;
            if (!inside && neumann) continue;
            const float f = inside ? 0.5f * (coef(r) + coef(side < 0 ? r - stride[a] : r + stride[a])) : coef(r);
            b.add(r + 1, r + 1, f);
            if (inside) b.add(r + 1, (side < 0 ? r - stride[a] : r + stride[a]) + 1, -f);
          }
        }
      }
  SparseMatrix<float> m;
  m.fromBuilder(b);
  return m;
}

// A textbook (preconditioned) conjugate gradient in double on the same
// matrix (stored by rows): start 0, stop when |r| < tol |b|.  Returns the
// iterations.
int textbookCG(const SparseMatrix<float>& m, const std::vector<double>& b, double tol, int maxIter,
               const std::vector<double>* inverseDiagonal) {
  const std::size_t n = b.size();
  std::vector<double> x(n, 0.0), r(b), z(n), p(n), q(n), a(m.value.get(), m.value.get() + m.nnz);
  auto dot = [&](const std::vector<double>& u, const std::vector<double>& w) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += u[i] * w[i];
    return s;
  };
  const double bn = std::sqrt(dot(b, b));
  double rho = 0;
  for (int it = 0;; ++it) {
    if (std::sqrt(dot(r, r)) < tol * bn || it == maxIter) return it;
    if (inverseDiagonal)
      for (std::size_t i = 0; i < n; ++i) z[i] = r[i] * (*inverseDiagonal)[i];
    const std::vector<double>& zr = inverseDiagonal ? z : r;
    const double rhoNew = dot(r, zr);
    const double beta = it == 0 ? 0.0 : rhoNew / rho;
    for (std::size_t i = 0; i < n; ++i) p[i] = zr[i] + beta * p[i];
    rho = rhoNew;
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0;
      for (uint32_t k = m.start[i]; k < m.start[i + 1]; ++k) s += a[k] * p[m.index[k]];
      q[i] = s;
    }
    const double alpha = rho / dot(p, q);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] += alpha * p[i];
      r[i] -= alpha * q[i];
    }
  }
}

// |b - A x| / |b| in double for the system's double solution.
double trueResidual(const SparseMatrix<float>& m, const SolverVector& x, const DenseVector<float>& b) {
  double rr = 0, bb = 0;
  for (uint32_t i = 0; i < m.rows; ++i) {
    double s = 0;
    for (uint32_t p = m.start[i]; p < m.start[i + 1]; ++p) s += double(m.value[p]) * x.values[m.index[p] + 1];
    const double r = double(b.data[i]) - s;
    rr += r * r;
    bb += double(b.data[i]) * double(b.data[i]);
  }
  return std::sqrt(rr / bb);
}

std::vector<double> widened(const DenseVector<float>& v) {
  return std::vector<double>(v.data.get(), v.data.get() + v.size);
}

TEST(ConjugateGradient, PoissonMatchesTheTextbookIteration) {
  // With a constant diagonal the scaled system is the unscaled one divided
  // by 6: both solves are held to the textbook count of the unscaled one.
  const uint32_t n = 64;
  std::mt19937 rng(64);
  int reference = 0;
  const SparseMatrix<float> unscaled = poisson(n);
  for (bool jacobi : {false, true}) {
    SCOPED_TRACE(jacobi ? "rows scaled by the diagonal" : "unscaled");
    SparseMatrix<float> A = unscaled;
    DenseVector<float> b = randomVector<float>(rng, A.rows);
    for (uint32_t i = 1; i <= b.size; ++i) b.at(i) *= 250.0f;
    if (jacobi) {
      DenseVector<float> d;
      A.diagonal(d);
      Precond_JacobiRows(A, d);
      Precond_JacobiVector(b, d);
    }
    ImplicitSystem s;
    load(A, s);
    DenseVector<float> x(A.rows, 0.0f);
    const DenseVector<float> b0 = b;
    const ConjGrad_Result r = ConjugateGradient_Solve(s, x, b, 1e-7, 1000, nullptr, 1.0, false);
    ASSERT_TRUE(r.converged);
    EXPECT_FALSE(r.breakdown);
    EXPECT_LT(r.accuracy, 1e-7);
    EXPECT_EQ(r.iterations, Iter_LastIterations());
    // The solve worked on b scaled to [1, 10): its double solution solves
    // that system to the accuracy.
    EXPECT_LT(trueResidual(A, s.x, b), 1.01e-7);
    const float scale = float(IntegerPower(10.0, int(std::floor(std::log10(double(b0.maxAbs()))))));
    for (uint32_t i = 1; i <= b.size; i += 997) {
      EXPECT_EQ(b.at(i), b0.at(i) * float(1.0 / scale)) << "b stays scaled";
      EXPECT_EQ(x.at(i), float(s.x.values[i]) * scale) << "x is scaled back";
    }
    if (!jacobi) reference = textbookCG(A, widened(b), 1e-7, 1000, nullptr);
    EXPECT_LE(std::abs(r.iterations - reference), reference / 10) << r.iterations << " against " << reference;
    release(s);
  }
  EXPECT_EQ(LinAlgError_Get(), 0);
}

// The plain loop written out in the package's expression operations, as
// the iteration is defined; returns the iterations.
int expressionLoop(SparseQMatrix* A, SolverVector* x, SolverVector* b, int maxIter) {
  const uint64_t n = Q_GetDim(A);
  SolverVector r, p, q;
  V_Constr(&r, "r", n, 0, 1);
  V_Constr(&p, "p", n, 0, 1);
  V_Constr(&q, "q", n, 0, 1);
  const double bn = V_Norm2(b);
  Asgn_VV(&r, Sub_VV(b, Mul_QV(A, x)));
  int i = 0;
  double previous = 0;
  if (!Iter_CheckResidual(0, V_Norm2(&r), bn)) {
    while (i < maxIter) {
      ++i;
      const double rho = V_Norm2(&r) * V_Norm2(&r);
      if (i == 1)
        Asgn_VV(&p, &r);
      else
        Asgn_VV(&p, Add_VV(&r, Mul_SV(rho / previous, &p)));
      Asgn_VV(&q, Mul_QV(A, &p));
      const double alpha = rho / Mul_VV(&p, &q);
      AddAsgn_VV(x, Mul_SV(alpha, &p));
      SubAsgn_VV(&r, Mul_SV(alpha, &q));
      previous = rho;
      if (Iter_CheckResidual(i, V_Norm2(&r), bn)) break;
    }
  }
  V_Destroy(&q);
  V_Destroy(&p);
  V_Destroy(&r);
  return i;
}

// The iteration's iterates are those of the loop in expression operations,
// bit for bit: for rows (the iteration's own passes) and for columns.
TEST(ConjugateGradient, IterationIsTheExpressionLoop) {
  SparseMatrix<float> A = poisson(12);
  std::mt19937 rng(77);
  const DenseVector<float> b = randomVector<float>(rng, A.rows), x0 = randomVector<float>(rng, A.rows);
  for (int maxIter : {5, 1000, -1}) {
    if (maxIter < 0) {
      A.setOrientation(1);
      maxIter = 1000;
    }
    ImplicitSystem s, t;
    load(A, s);
    load(A, t);
    for (uint32_t i = 1; i <= A.rows; ++i) {
      s.b.values[i] = t.b.values[i] = b.at(i);
      s.x.values[i] = t.x.values[i] = x0.at(i);
    }
    Iter_SetAccuracy(1e-9);
    ConjGrad_Iterate(&s.matrix, &s.x, &s.b, maxIter, nullptr, 1.0);
    const int iterations = Iter_LastIterations();
    const double accuracy = Iter_LastAccuracy();
    EXPECT_EQ(expressionLoop(&t.matrix, &t.x, &t.b, maxIter), iterations);
    EXPECT_EQ(Iter_LastAccuracy(), accuracy);
    for (uint32_t i = 1; i <= A.rows; ++i) ASSERT_EQ(s.x.values[i], t.x.values[i]) << "component " << i;
    release(s);
    release(t);
  }
  EXPECT_EQ(LinAlgError_Get(), 0);
}

// The sub-grids' kind of system: a symmetric operator whose rows are
// divided by its diagonal (unit diagonal, not symmetric).
SparseMatrix<float> rowScaled(SparseMatrix<float> A) {
  DenseVector<float> d;
  A.diagonal(d);
  Precond_JacobiRows(A, d);
  return A;
}

// The compact copy's loop against the package's: the same iterations and
// test, x within the rounding of the reordered sums, and the same bits on
// every thread count (1 to one thread per row block), for float and for
// double values, from a start and from zero, converged and cut short.
TEST(ConjugateGradient, CompactCopyIsThePackageLoopOnAnyThreadCount) {
  std::vector<float> c(14 * 14 * 14);
  std::mt19937 rng(5);
  for (float& v : c) v = 1.0f + 9.0f * float(rng() % 1000) / 1000.0f;
  const SparseMatrix<float> A = rowScaled(poisson(14, &c));
  const DenseVector<float> b = randomVector<float>(rng, A.rows), x0 = randomVector<float>(rng, A.rows);
  struct Case {
    const char* name;
    bool zeroStart;
    int maxIter;
    bool wide;  // a value that is not a float: the copy keeps doubles
  };
  for (const Case& k : {Case{"start", false, 1000, false}, Case{"zero start", true, 1000, false},
                        Case{"cut short", false, 7, false}, Case{"double values", false, 1000, true}}) {
    SCOPED_TRACE(k.name);
    ImplicitSystem ref;
    load(A, ref);
    if (k.wide) ref.matrix.lineEntries[3][1].value *= 1.0 + 1e-12;
    for (uint32_t i = 1; i <= A.rows; ++i) {
      ref.b.values[i] = b.at(i);
      ref.x.values[i] = k.zeroStart ? 0.0 : x0.at(i);
    }
    Iter_SetAccuracy(1e-9);
    ConjGrad_Iterate(&ref.matrix, &ref.x, &ref.b, k.maxIter, nullptr, 1.0);
    const int iterations = Iter_LastIterations();
    const int converged = Iter_LastConverged();
    EXPECT_EQ(converged, k.maxIter > 100 ? 1 : 0);
    double largest = 0;
    for (uint32_t i = 1; i <= A.rows; ++i) largest = std::max(largest, std::fabs(ref.x.values[i]));
    std::vector<double> first;
    double firstAccuracy = 0;
    const uint32_t blocks = (A.rows + ConjGrad_CompactMatrix::kRowBlock - 1) / ConjGrad_CompactMatrix::kRowBlock;
    for (int threads : {1, 2, 3, 4, int(blocks)}) {
      SCOPED_TRACE(threads);
      ImplicitSystem s;
      load(A, s);
      if (k.wide) s.matrix.lineEntries[3][1].value *= 1.0 + 1e-12;
      ASSERT_TRUE(ConjGrad_BuildCompact(&s.matrix, s.compact));
      EXPECT_EQ(s.compact.value.empty(), k.wide);
      for (uint32_t i = 1; i <= A.rows; ++i) {
        s.b.values[i] = b.at(i);
        s.x.values[i] = k.zeroStart ? 0.0 : x0.at(i);
      }
      ConjGrad_IterateCompact(s.compact, &s.x, &s.b, k.maxIter, threads);
      EXPECT_EQ(Iter_LastIterations(), iterations);
      EXPECT_EQ(Iter_LastConverged(), converged);
      EXPECT_EQ(Iter_LastBreakdown(), 0);
      if (first.empty()) {
        first.assign(s.x.values + 1, s.x.values + 1 + A.rows);
        firstAccuracy = Iter_LastAccuracy();
        for (uint32_t i = 1; i <= A.rows; ++i)
          ASSERT_NEAR(s.x.values[i], ref.x.values[i], 1e-10 * largest) << "component " << i;
      } else {
        EXPECT_EQ(Iter_LastAccuracy(), firstAccuracy);
        for (uint32_t i = 1; i <= A.rows; ++i) ASSERT_EQ(s.x.values[i], first[i - 1]) << "component " << i;
      }
      release(s);
    }
    release(ref);
  }
  EXPECT_EQ(LinAlgError_Get(), 0);
}

// The copy's product is every package row summed in entry order, for rows
// of unequal lengths in one slice (the padding adds nothing), a row count
// that leaves the last slice and block short, and either value type.
TEST(ConjugateGradient, CompactProductIsThePackageRowSums) {
  std::mt19937 rng(11);
  SparseBuilder<float> builder;
  const uint32_t n = 2 * ConjGrad_CompactMatrix::kRowBlock + 13;
  builder.resize(n, n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    builder.add(i, i, 1.0f);
    const uint32_t extra = i % 11 == 0 ? 40 : rng() % 5;
    for (uint32_t k = 0; k < extra; ++k) builder.add(i, rng() % n, float(int(rng() % 2001) - 1000) / 997.0f);
  }
  SparseMatrix<float> m;
  m.fromBuilder(builder);
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "doubles" : "floats");
    ImplicitSystem s;
    load(m, s);
    if (wide) s.matrix.lineEntries[5][0].value *= 1.0 + 1e-12;
    ASSERT_TRUE(ConjGrad_BuildCompact(&s.matrix, s.compact));
    EXPECT_EQ(s.compact.value.empty(), wide);
    std::vector<double> v(n + 1), out(n + 1, -1.0);
    for (uint32_t i = 1; i <= n; ++i) v[i] = std::sin(0.37 * i) * std::exp(0.01 * double(i % 50));
    ConjGrad_CompactProduct(s.compact, v.data(), out.data());
    for (uint32_t i = 1; i <= n; ++i) {
      double sum = 0;
      for (uint64_t k = 0; k < s.matrix.lineLength[i]; ++k)
        sum += s.matrix.lineEntries[i][k].value * v[s.matrix.lineEntries[i][k].index];
      ASSERT_EQ(out[i], sum) << "row " << i;
    }
    release(s);
  }
}

// Matrices the copy does not serve are left to the package; vectors of
// another length are a package error.
TEST(ConjugateGradient, CompactCopyRefusals) {
  const SparseMatrix<float> A = poisson(3);
  ImplicitSystem s;
  load(A, s);
  ConjGrad_CompactMatrix c;
  s.matrix.diagMultiplier = 2.0;
  EXPECT_FALSE(ConjGrad_BuildCompact(&s.matrix, c));
  s.matrix.diagMultiplier = 1.0;
  Q_SetNullSpace(&s.matrix, nullptr);
  EXPECT_FALSE(ConjGrad_BuildCompact(&s.matrix, c));
  EXPECT_FALSE(c.built());
  release(s);
  SparseMatrix<float> byColumns = A;
  byColumns.setOrientation(1);
  load(byColumns, s);
  EXPECT_FALSE(ConjGrad_BuildCompact(&s.matrix, c));
  release(s);
  EXPECT_EXIT(
      {
        load(A, s, true);
        SolverVector longer;
        V_Constr(&longer, "v", A.rows + 1, 0, 1);
        ConjGrad_IterateCompact(s.compact, &longer, &s.b, 10);
        std::exit(LinAlgError_Get() == LinAlg_DimensionsDiffer ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A Jacobi preconditioner for the preconditioned loop.
void jacobiPreconditioner(SparseQMatrix* A, SolverVector* z, SolverVector* r, double) {
  Q_FindDiagonal(A);
  for (uint64_t i = 1; i <= r->dim; ++i) z->values[i] = r->values[i] / A->diagonalEntry[i]->value;
}

TEST(ConjugateGradient, PreconditionedLoopOnJumpingCoefficients) {
  const uint32_t n = 20;
  std::vector<float> c(n * n * n);
  for (uint32_t r = 0; r < c.size(); ++r) c[r] = (r / (n * n)) < n / 2 ? 1.0f : 100.0f;
  const SparseMatrix<float> A = poisson(n, &c);
  std::mt19937 rng(3);
  DenseVector<float> b = randomVector<float>(rng, A.rows), d;
  A.diagonal(d);
  std::vector<double> inverse(A.rows);
  for (uint32_t i = 0; i < A.rows; ++i) inverse[i] = 1.0 / double(d.data[i]);
  ImplicitSystem s;
  load(A, s);
  DenseVector<float> x(A.rows, 0.0f);
  const ConjGrad_Result r = ConjugateGradient_Solve(s, x, b, 1e-7, 2000, jacobiPreconditioner, 1.0, false);
  ASSERT_TRUE(r.converged);
  EXPECT_LT(trueResidual(A, s.x, b), 1.01e-7);
  const int reference = textbookCG(A, widened(b), 1e-7, 2000, &inverse);
  EXPECT_LE(std::abs(r.iterations - reference), reference / 10) << r.iterations << " against " << reference;
  const int plain = textbookCG(A, widened(b), 1e-7, 2000, nullptr);
  EXPECT_LT(r.iterations, plain) << "the preconditioner pays on jumping coefficients";
  release(s);
}

TEST(ConjugateGradient, SingularSystemWithItsNullSpace) {
  const SparseMatrix<float> A = poisson(10, nullptr, true);
  std::mt19937 rng(9);
  for (int unit = 0; unit < 2; ++unit) {
    DenseVector<float> b = randomVector<float>(rng, A.rows);
    double mean = 0;
    for (uint32_t i = 1; i <= b.size; ++i) mean += b.at(i);
    mean /= b.size;
    for (uint32_t i = 1; i <= b.size; ++i) b.at(i) = float(b.at(i) - mean);
    ImplicitSystem s;
    load(A, s);
    std::vector<double> ones(A.rows + 1, 3.0);
    Q_SetNullSpace(&s.matrix, unit ? nullptr : ones.data());
    DenseVector<float> x(A.rows, 1.0f);  // a start with a null-space part
    const ConjGrad_Result r = ConjugateGradient_Solve(s, x, b, 1e-7, 1000, nullptr, 1.0, false);
    EXPECT_TRUE(r.converged) << r.iterations << " " << r.accuracy;
    double xm = 0;
    for (uint32_t i = 1; i <= x.size; ++i) xm += s.x.values[i];
    EXPECT_NEAR(xm / x.size, 0.0, 1e-9) << "the solution has no null-space part";
    // b is consistent up to the float rounding of its mean.
    EXPECT_LT(trueResidual(A, s.x, b), 1e-6);
    release(s);
  }
}

// The package loop and the compact copy's alike.
TEST(ConjugateGradient, SmallCasesAndTheReport) {
 for (bool compact : {false, true}) {
  SCOPED_TRACE(compact ? "compact copy" : "package");
  // 4 x = 2 from 0: one iteration.
  SparseMatrix<float> one;
  {
    SparseBuilder<float> bld;
    bld.resize(1, 1, 0);
    bld.set(1, 1, 4.0f);
    one.fromBuilder(bld);
  }
  ImplicitSystem s;
  load(one, s, compact);
  DenseVector<float> x(1, 0.0f), b(1, 2.0f);
  testing::internal::CaptureStdout();
  ConjGrad_Result r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "cg converged at iteration 1\nto a solution with relative residual 0\n");
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_FLOAT_EQ(x.at(1), 0.5f);

  // b = 0 and x = 0: the test at iteration 0 stops, accuracy 1.
  x.at(1) = 0, b.at(1) = 0;
  r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(r.accuracy, 1.0);
  EXPECT_EQ(x.at(1), 0.0f);

  // A start that solves the system stops at iteration 0.
  x.at(1) = 0.5f, b.at(1) = 2.0f;
  r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(x.at(1), 0.5f);

  // maxIterations 0 records the test at 0 and iterates nothing.
  x.at(1) = 0.0f, b.at(1) = 0.003f;
  r = ConjugateGradient_Solve(s, x, b, 1e-7, 0, nullptr, 1.0, false);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(b.at(1), 0.003f * float(1.0 / IntegerPower(10.0, -3))) << "b divided by 1e-3";
  release(s);

  // The limit reached: the four-line report.
  const SparseMatrix<float> A = poisson(6);
  load(A, s, compact);
  std::mt19937 rng(1);
  DenseVector<float> bb = randomVector<float>(rng, A.rows), xx(A.rows, 0.0f);
  testing::internal::CaptureStdout();
  r = ConjugateGradient_Solve(s, xx, bb, 1e-12, 3, nullptr, 1.0, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.iterations, 3);
  char want[512];
  std::snprintf(want, sizeof want,
                "cg stopped at iteration 3\nwithout converging to the desired tolerance 1e-12\nbecause the maximum "
                "number of iterations was reached.\nThe iterate returned (number 3) has relative residual %g\n",
                r.accuracy);
  EXPECT_EQ(out, want);
  release(s);
 }
}

TEST(ConjugateGradient, AccuracyTestIsStrict) {
  Iter_SetAccuracy(0.5);
  EXPECT_EQ(Iter_CheckResidual(4, 1.0, 2.0), 0);
  EXPECT_EQ(Iter_LastIterations(), 4);
  EXPECT_EQ(Iter_LastAccuracy(), 0.5);
  EXPECT_EQ(Iter_CheckResidual(5, std::nextafter(1.0, 0.0), 2.0), 1);
  EXPECT_EQ(Iter_CheckResidual(6, 0.0, 0.0), 1);
  EXPECT_EQ(Iter_LastAccuracy(), 1.0);
  EXPECT_EQ(Iter_CheckResidual(7, 1e-3, 0.0), 0);
}

TEST(ConjugateGradient, IntegerPowers) {
  struct Case {
    double base;
    int exponent;
    double want;
  };
  for (const Case& c : {Case{10, 0, 1}, Case{10, 2, 100}, Case{10, -3, 1e-3}, Case{2, 10, 1024}, Case{-3, 3, -27},
                        Case{10, 22, 1e22}})
    EXPECT_DOUBLE_EQ(IntegerPower(c.base, c.exponent), c.want) << c.base << "^" << c.exponent;
}

TEST(ConjugateGradient, BreakdownsStopAndAreReported) {
 for (bool compact : {false, true}) {
  SCOPED_TRACE(compact ? "compact copy" : "package");
  // diag(1, -1) with b = (1, 1): p . A p = 0 at the first step.
  SparseMatrix<float> A;
  {
    SparseBuilder<float> bld;
    bld.resize(2, 2, 0);
    bld.set(1, 1, 1.0f);
    bld.set(2, 2, -1.0f);
    A.fromBuilder(bld);
  }
  ImplicitSystem s;
  load(A, s, compact);
  DenseVector<float> x(2, 0.0f), b(2, 1.0f);
  testing::internal::CaptureStdout();
  ConjGrad_Result r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "cg broke down after iteration 0\nThe iterate returned has relative residual 1\n");
  EXPECT_TRUE(r.breakdown);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(x.at(1), 0.0f);
  EXPECT_EQ(x.at(2), 0.0f);
  // A right-hand side that is not finite: no scaling, and x keeps its
  // start.
  for (uint32_t k = 1; k <= 2; ++k) {
    x.at(1) = 3.0f, x.at(2) = 0.0f;
    b.at(1) = 1.0f, b.at(2) = 1.0f;
    b.at(k) = k == 1 ? std::nanf("") : INFINITY;
    r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
    EXPECT_TRUE(r.breakdown);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(x.at(1), 3.0f);
    EXPECT_EQ(x.at(2), 0.0f);
  }
  // A right-hand side so small that the inverse of its power of ten would
  // overflow a float is solved unscaled.
  x.at(1) = x.at(2) = 0.0f;
  b.at(1) = b.at(2) = 1e-41f;
  r = ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
  EXPECT_EQ(b.at(1), 1e-41f);
  EXPECT_TRUE(std::isfinite(x.at(1)));
  release(s);
  EXPECT_EQ(LinAlgError_Get(), 0);
 }
}

// Vectors of another length than the system: its vectors are made again
// as "v", and the first product finds the dimensions different.
void solveWithLongerVectors(const SparseMatrix<float>& A, bool compact) {
  ImplicitSystem s;
  load(A, s, compact);
  DenseVector<float> x(A.rows + 1, 1.0f), b(A.rows + 1, 1.0f);
  ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
}

// An error left by the assembly.
void solveAfterAnAssemblyError(const SparseMatrix<float>& A) {
  ImplicitSystem s;
  load(A, s);
  Q_SetEntry(&s.matrix, 1, 99, 1, 1.0);
  DenseVector<float> x(A.rows, 1.0f), b(A.rows, 1.0f);
  ConjugateGradient_Solve(s, x, b, 1e-7, 200, nullptr, 1.0, false);
}

TEST(ConjugateGradientDeath, PackageErrorsEndTheProcess) {
  const SparseMatrix<float> A = poisson(2);
  for (bool compact : {false, true})
    EXPECT_FATAL(solveWithLongerVectors(A, compact),
                 "\nsparse solver package error 3 \\(the dimensions differ\\) in Mul_QV, objects \"A\", \"v\"\n");
  EXPECT_FATAL(solveAfterAnAssemblyError(A),
               "sparse solver package error 4 \\(an index is out of range\\) in Q_SetEntry, objects \"A\"");
}

}  // namespace
