// Dense references for the numerics tests: a row-major matrix of doubles
// with a mask of the stored entries, random sparse matrices assembled
// through the builder, and the conversions between them.
#pragma once

#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"
#include "numerics/Sparse_Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace numerics_test {

struct Dense {
  uint32_t rows = 0, cols = 0;
  std::vector<double> v;      // row-major values
  std::vector<char> stored;   // 1 where the sparse matrix stores an entry
  Dense() = default;
  Dense(uint32_t r, uint32_t c) : rows(r), cols(c), v(std::size_t(r) * c, 0.0), stored(std::size_t(r) * c, 0) {}
  double& at(uint32_t i, uint32_t j) { return v[std::size_t(i) * cols + j]; }
  double at(uint32_t i, uint32_t j) const { return v[std::size_t(i) * cols + j]; }
  char& has(uint32_t i, uint32_t j) { return stored[std::size_t(i) * cols + j]; }
  char has(uint32_t i, uint32_t j) const { return stored[std::size_t(i) * cols + j]; }
};

// Tolerance of the tests per element type.
template <typename T>
constexpr double tolerance() {
  return sizeof(T) == 4 ? 1e-5 : 1e-12;
}

// A random rows x cols matrix of the given density: its entries reach the
// builder in a random order, some as two add contributions, some as a set
// that replaces an earlier value, and a few are stored zeros.  The returned
// reference holds the values as T rounds them.
template <typename T>
Dense randomMatrix(std::mt19937& rng, uint32_t rows, uint32_t cols, double density, int32_t orientation,
                   SparseMatrix<T>& out) {
  std::uniform_real_distribution<double> value(-1.0, 1.0), unit(0.0, 1.0);
  Dense ref(rows, cols);
  struct Op {
    uint32_t i, j;
    int kind;  // 0 set, 1 add
    T v;
  };
  std::vector<Op> ops;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      if (unit(rng) >= density) continue;
      const double u = unit(rng);
      if (u < 0.05) {
        ops.push_back({i, j, 0, T(0)});
      } else if (u < 0.3) {
        const T a = T(value(rng)), b = T(value(rng));
        ops.push_back({i, j, 1, a});
        ops.push_back({i, j, 1, b});
      } else if (u < 0.4) {
        ops.push_back({i, j, 0, T(value(rng))});
        ops.push_back({i, j, 0, T(value(rng))});
      } else {
        ops.push_back({i, j, 0, T(value(rng))});
      }
    }
  }
  std::shuffle(ops.begin(), ops.end(), rng);
  SparseBuilder<T> b;
  b.resize(rows, cols, orientation);
  std::vector<T> current(std::size_t(rows) * cols, T(0));
  for (const Op& op : ops) {
    T& c = current[std::size_t(op.i) * cols + op.j];
    if (op.kind == 0) {
      b.set(op.i + 1, op.j + 1, op.v);
      c = op.v;
    } else {
      b.add(op.i + 1, op.j + 1, op.v);
      c = op.v + c;
    }
    ref.has(op.i, op.j) = 1;
  }
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) ref.at(i, j) = double(current[std::size_t(i) * cols + j]);
  out.fromBuilder(b);
  return ref;
}

// The sound state of a compressed matrix: offsets from 0 to nnz, positions
// inside the other dimension, none twice in a line; ascending when asked.
template <typename T>
void expectSound(const SparseMatrix<T>& m, bool ascending) {
  ASSERT_TRUE(m.hasStorage());
  const uint32_t n = m.lines(), width = m.orientation != 0 ? m.rows : m.cols;
  ASSERT_EQ(m.start[0], 0u);
  ASSERT_EQ(m.start[n], m.nnz);
  for (uint32_t k = 0; k < n; ++k) {
    ASSERT_LE(m.start[k], m.start[k + 1]);
    std::set<uint32_t> seen;
    for (uint32_t p = m.start[k]; p < m.start[k + 1]; ++p) {
      ASSERT_LT(m.index[p], width);
      ASSERT_TRUE(seen.insert(m.index[p]).second) << "line " << k << " holds position " << m.index[p] << " twice";
      if (ascending && p > m.start[k]) {
        ASSERT_LT(m.index[p - 1], m.index[p]);
      }
    }
  }
}

template <typename T>
Dense toDense(const SparseMatrix<T>& m) {
  Dense d(m.rows, m.cols);
  if (!m.hasStorage()) return d;
  for (uint32_t k = 0; k < m.lines(); ++k) {
    for (uint32_t p = m.start[k]; p < m.start[k + 1]; ++p) {
      const uint32_t i = m.orientation != 0 ? m.index[p] : k, j = m.orientation != 0 ? k : m.index[p];
      d.at(i, j) = double(m.value[p]);
      d.has(i, j) = 1;
    }
  }
  return d;
}

// Same stored pattern, values equal within tol times the scale of each
// element (the sum of the magnitudes of its terms, at least the magnitude
// of the value).
inline void expectEqual(const Dense& got, const Dense& want, const Dense* scale, double tol, const char* what) {
  ASSERT_EQ(got.rows, want.rows) << what;
  ASSERT_EQ(got.cols, want.cols) << what;
  int reported = 0;
  for (uint32_t i = 0; i < want.rows; ++i) {
    for (uint32_t j = 0; j < want.cols; ++j) {
      const double s = scale ? scale->at(i, j) : std::fabs(want.at(i, j));
      const bool ok = got.has(i, j) == want.has(i, j) && std::fabs(got.at(i, j) - want.at(i, j)) <= tol * s;
      if (!ok && reported++ < 5)
        ADD_FAILURE() << what << ": (" << i + 1 << ", " << j + 1 << ") holds " << got.at(i, j)
                      << (got.has(i, j) ? " stored" : " absent") << ", expected " << want.at(i, j)
                      << (want.has(i, j) ? " stored" : " absent");
    }
  }
}

template <typename T>
DenseVector<T> randomVector(std::mt19937& rng, uint32_t n) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  DenseVector<T> x(n, T(0));
  for (uint32_t i = 1; i <= n; ++i) x.at(i) = T(value(rng));
  return x;
}

// OpenBLAS keeps a pool of threads: a death test re-runs the program for
// its statement instead of forking a copy of them.
class ThreadsafeDeathTests : public testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
inline testing::Environment* const kThreadsafeDeathTests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

// Runs a statement whose process ends through the fatal path, with its
// standard output where the death test reads.
#define EXPECT_FATAL(statement, message)                \
  EXPECT_EXIT(                                          \
      {                                                 \
        std::fflush(stdout);                            \
        dup2(STDERR_FILENO, STDOUT_FILENO);             \
        statement;                                      \
      },                                                \
      testing::ExitedWithCode(1), message)

}  // namespace numerics_test
