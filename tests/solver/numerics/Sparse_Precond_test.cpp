/*
 * Checks diagonal extraction, Jacobi scaling and the dropping of small entries on compressed
 * sparse matrices, in two ways. Small hand-written matrices pin exact values, storage arrays and
 * printed messages, including refusals that must leave their operands unchanged. Random matrices
 * in float and double, stored by rows and by columns, are then compared with results computed on a
 * dense copy that also tracks which positions are stored. Matrix and vector elements are addressed
 * from 1 in the sparse classes but from 0 in the dense reference, hence the + 1 in many loops.
 */
#include "numerics/Sparse_Matrix.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace numerics_test;

// Builds a matrix with orientation 0, so its lines are rows. Zeros in the table are left out of
// storage unless keepZeros is set, which is how a test obtains stored zeros.
SparseMatrix<float> fromRows(uint32_t rows, uint32_t cols, const std::vector<std::vector<float>>& dense,
                             bool keepZeros = false) {
  SparseBuilder<float> b;
  b.resize(rows, cols, 0);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j)
      if (keepZeros || dense[i][j] != 0) b.set(i + 1, j + 1, dense[i][j]);
  SparseMatrix<float> m;
  m.fromBuilder(b);
  return m;
}

// Copies the stored values in storage order, so a snapshot taken before a call stays valid for
// comparison after it.
std::vector<float> values(const SparseMatrix<float>& m) {
  return std::vector<float>(m.value.get(), m.value.get() + m.nnz);
}

// Runs f at once and returns what it printed to standard output. GoogleTest allows one capture at
// a time, so f must not start another.
std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// --- the documented examples ---

TEST(Diagonal, MissingEntriesReadAsZero) {
  const SparseMatrix<float> m = fromRows(3, 3, {{1, 0, 2}, {4, 0, 5}, {0, 6, 3}});
  DenseVector<float> d;
  m.diagonal(d);
  ASSERT_EQ(d.size, 3u);
  EXPECT_EQ(d.orientation, 1);
  EXPECT_EQ(d.at(1), 1.0f);
  EXPECT_EQ(d.at(2), 0.0f);
  EXPECT_EQ(d.at(3), 3.0f);
}

TEST(Diagonal, NonSquareMatrixIsReported) {
  const SparseMatrix<float> m = fromRows(2, 3, {{1, 0, 0}, {0, 1, 0}});
  // The size 5 and the value 9 fit no valid result, so they show that the refusal neither resizes
  // nor overwrites the vector.
  DenseVector<float> d(5, 9.0f);
  EXPECT_EQ(captured([&] { m.diagonal(d); }), "Matrix has to be square.\n");
  EXPECT_EQ(d.size, 5u);
  EXPECT_EQ(d.at(5), 9.0f);
}

TEST(Jacobi, RowsDividedByTheDiagonal) {
  SparseMatrix<float> m = fromRows(2, 2, {{2, 1}, {4, 8}});
  DenseVector<float> d(2, 0.0f);
  // Row 1 is divided by 2 and row 2 by 4: {2, 1} gives {1, 0.5} and {4, 8} gives {1, 2}. The
  // vector of sixes becomes 3 and 1.5.
  d.at(1) = 2, d.at(2) = 4;
  Precond_JacobiRows(m, d);
  EXPECT_EQ(values(m), (std::vector<float>{1, 0.5f, 1, 2}));
  DenseVector<float> v(2, 6.0f);
  Precond_JacobiVector(v, d);
  EXPECT_EQ(v.at(1), 3.0f);
  EXPECT_EQ(v.at(2), 1.5f);
}

TEST(Jacobi, RefusalsChangeNothing) {
  struct Case {
    std::vector<float> d;
    const char* message;
  };
  // A null message marks the size mismatch, whose text differs between the matrix and the vector
  // call. The zero in the last place also catches code that scales earlier lines before finding
  // it, and -0.0f must count as zero.
  const Case cases[] = {
      {{2, 4, 0}, "Diagonal has zero entry. No preconditioner is applied.\n"},
      {{-0.0f, 4, 1}, "Diagonal has zero entry. No preconditioner is applied.\n"},
      {{2, 4}, nullptr},
  };
  for (const Case& c : cases) {
    SparseMatrix<float> m = fromRows(3, 3, {{2, 1, 0}, {4, 8, 0}, {0, 0, 1}});
    DenseVector<float> d(uint32_t(c.d.size()), 0.0f), v(3, 6.0f);
    for (uint32_t i = 0; i < d.size; ++i) d.at(i + 1) = c.d[i];
    const std::vector<float> before = values(m);
    EXPECT_EQ(captured([&] { Precond_JacobiRows(m, d); }),
              c.message ? c.message : "Matrices are incompatible! No preconditioner is applied.\n");
    EXPECT_EQ(values(m), before);
    EXPECT_EQ(captured([&] { Precond_JacobiVector(v, d); }),
              c.message ? c.message : "Vectors are incompatible! No preconditioner is applied.\n");
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(v.at(i), 6.0f);
  }
  // A NaN is not a zero.
  SparseMatrix<float> m = fromRows(1, 1, {{2}});
  // The empty output shows that the scaling was not refused, and 2 / NaN then leaves NaN in the
  // matrix.
  DenseVector<float> d(1, std::nanf(""));
  EXPECT_EQ(captured([&] { Precond_JacobiRows(m, d); }), "");
  EXPECT_TRUE(std::isnan(m.value[0]));
}

TEST(DropSmallEntries, Examples) {
  {
    // Mode 1: a12 goes; a13 stays because the reference of index 3 is 0.
    SparseMatrix<float> m = fromRows(3, 3, {{1, 1e-7f, 1e-7f}, {0, 1, 0}, {0, 0, 0}});
    m.dropSmallEntries(1e-6, 1, false);
    EXPECT_EQ(m.nnz, 3u);
    EXPECT_EQ(std::vector<uint32_t>(m.index.get(), m.index.get() + 3), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(std::vector<uint32_t>(m.start.get(), m.start.get() + 4), (std::vector<uint32_t>{0, 2, 3, 3}));
  }
  {
    // Mode 2 measures against the largest magnitude in the row: 0.5 * 4 = 2 keeps 4 and -3 and
    // drops 1, one entry of three.
    SparseMatrix<float> m = fromRows(1, 3, {{4, -3, 1}});
    EXPECT_EQ(captured([&] { m.dropSmallEntries(0.5, 2, true); }), "33.3333 % of non-zero entries are removed \n");
    EXPECT_EQ(values(m), (std::vector<float>{4, -3}));
  }
  {
    SparseMatrix<float> m = fromRows(1, 3, {{4, -3, 1}});
    // Level 1 is already out of range, while level 0 below is accepted and does nothing, without
    // even a percentage line.
    for (double level : {1.0, -0.1}) {
      EXPECT_EQ(captured([&] { m.dropSmallEntries(level, 2, true); }), "Level must be between 0 and 1!\n");
      EXPECT_EQ(m.nnz, 3u);
    }
    EXPECT_EQ(captured([&] { m.dropSmallEntries(0.0, 2, true); }), "");
    EXPECT_EQ(m.nnz, 3u);
  }
  {
    // Four stored zeros: the largest magnitude overall is 0, so mode 4 has no reference and leaves
    // even the zeros in place.
    SparseMatrix<float> m = fromRows(2, 2, {{0, 0}, {0, 0}}, true);
    EXPECT_EQ(captured([&] { m.dropSmallEntries(0.5, 4, true); }), "");
    EXPECT_EQ(m.nnz, 4u);
  }
  {
    SparseMatrix<float> m = fromRows(2, 3, {{1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(captured([&] { m.dropSmallEntries(0.5, 1, false); }),
              "This operation is only performed on square matrix when diagonal entries are used for reference!\n");
    EXPECT_EQ(m.nnz, 2u);
  }
  {
    // With no stored entries the share must still print as 0, not as the result of 0 / 0.
    SparseMatrix<float> m = fromRows(2, 2, {{0, 0}, {0, 0}});
    EXPECT_EQ(captured([&] { m.dropSmallEntries(0.5, 3, true); }), "0 % of non-zero entries are removed \n");
  }
}

TEST(DropSmallEntriesDeath, UnknownModeEndsTheProcess) {
  SparseMatrix<float> m = fromRows(2, 2, {{1, 1}, {1, 1}});
  for (int mode : {0, 5, -1}) EXPECT_FATAL(m.dropSmallEntries(0.5, mode, false), "Mode must be between 1 and 4");
  // The mode is checked even at level 0, which otherwise returns quietly. The message is a regular
  // expression, so its parentheses are escaped.
  EXPECT_FATAL(m.dropSmallEntries(0.0, 7, false), "Mode must be between 1 and 4 \\(mode 7\\)");
}

// --- against a dense reference ---

template <typename T>
class PrecondRandom : public testing::Test {};
using ElementTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(PrecondRandom, ElementTypes);

struct Shape {
  uint32_t rows, cols;
  double density;
};
const Shape kShapes[] = {{1, 1, 1.0}, {8, 8, 0.4}, {30, 30, 0.1}, {25, 25, 0.9}, {12, 20, 0.3}, {20, 7, 0.5}};

// Which entries survive: the rules written out on the dense matrix.
Dense droppedReference(const Dense& a, double level, int mode) {
  Dense r = a;
  const uint32_t m = a.rows, n = a.cols;
  std::vector<double> rowMax(m, 0), colMax(n, 0), diag(std::max(m, n), 0);
  double all = 0;
  for (uint32_t i = 0; i < m; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      if (!a.has(i, j)) continue;
      const double v = std::fabs(a.at(i, j));
      rowMax[i] = std::max(rowMax[i], v);
      colMax[j] = std::max(colMax[j], v);
      all = std::max(all, v);
      if (i == j) diag[i] = v;
    }
  // Without this return the threshold would be 0; the outcome is the same, as every entry is kept.
  if (mode == 4 && all == 0) return r;
  for (uint32_t i = 0; i < m; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      if (!a.has(i, j)) continue;
      const double v = std::fabs(a.at(i, j));
      bool keep;
      // Reaching either diagonal's threshold is enough. With level 0.3 and diagonals 1 and 0.1, an
      // entry of 0.05 stays because it exceeds 0.03, though not 0.3. If either diagonal is zero or
      // absent, only stored zeros go.
      if (mode == 1)
        keep = diag[i] != 0 && diag[j] != 0 ? v >= level * diag[i] || v >= level * diag[j] : a.at(i, j) != 0;
      else if (mode == 4)
        keep = v >= level * all;
      else {
        const double ref = mode == 2 ? rowMax[i] : colMax[j];
        keep = ref > 0 ? v >= level * ref : a.at(i, j) != 0;
      }
      // The mask is cleared along with the value because expectEqual compares the stored pattern
      // too.
      if (!keep) {
        r.has(i, j) = 0;
        r.at(i, j) = 0;
      }
    }
  return r;
}

TYPED_TEST(PrecondRandom, DiagonalJacobiAndDropping) {
  using T = TypeParam;
  const double tol = tolerance<T>();
  // One fixed seed feeds all shapes in turn, so runs repeat, but adding or reordering shapes
  // changes the matrices that follow.
  std::mt19937 rng(19);
  for (const Shape& s : kShapes) {
    for (int32_t orientation : {0, 1}) {
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols << " density " << s.density << " orientation "
                                      << orientation);
      SparseMatrix<T> m;
      const Dense a = randomMatrix<T>(rng, s.rows, s.cols, s.density, orientation, m);
      if (s.rows == s.cols) {
        DenseVector<T> d;
        m.diagonal(d);
        ASSERT_EQ(d.size, s.rows);
        for (uint32_t i = 0; i < s.rows; ++i) EXPECT_EQ(double(d.at(i + 1)), a.at(i, i));
      }
      // Jacobi: lines by a random diagonal without zeros.
      const uint32_t lines = orientation ? s.cols : s.rows;
      DenseVector<T> d = randomVector<T>(rng, lines);
      // A single zero would make both Jacobi calls refuse and leave their operands unscaled.
      for (uint32_t i = 1; i <= lines; ++i)
        if (d.at(i) == T(0)) d.at(i) = T(1);
      SparseMatrix<T> scaledLines = m;
      Precond_JacobiRows(scaledLines, d);
      Dense want = a;
      for (uint32_t i = 0; i < s.rows; ++i)
        for (uint32_t j = 0; j < s.cols; ++j) want.at(i, j) = a.at(i, j) / double(d.at((orientation ? j : i) + 1));
      expectEqual(toDense(scaledLines), want, nullptr, tol, "Precond_JacobiRows");
      DenseVector<T> v = randomVector<T>(rng, lines);
      const DenseVector<T> v0 = v;
      Precond_JacobiVector(v, d);
      for (uint32_t i = 1; i <= lines; ++i)
        EXPECT_LE(std::fabs(double(v.at(i)) - double(v0.at(i)) / double(d.at(i))), tol * std::fabs(double(v.at(i))));

      for (int mode = 1; mode <= 4; ++mode) {
        if (mode == 1 && s.rows != s.cols) continue;
        if (orientation && s.rows != s.cols && (mode == 2 || mode == 3)) continue;  // served by rows only
        for (double level : {0.05, 0.3, 0.9}) {
          SparseMatrix<T> dropped = m;
          dropped.dropSmallEntries(level, mode, false);
          expectSound(dropped, true);
          // Modes 2 and 3 go by the lines and the positions of the storage.
          const bool swap = orientation && (mode == 2 || mode == 3);
          // With column storage, mode 2 takes its maximum over a stored line, which is a dense
          // column, so 5 - mode exchanges 2 and 3.
          const int denseMode = swap ? 5 - mode : mode;
          // Tolerance 0 demands that surviving values are unchanged to the last digit.
          expectEqual(toDense(dropped), droppedReference(a, level, denseMode), nullptr, 0.0, "dropSmallEntries");
        }
      }
    }
  }
}

}  // namespace
