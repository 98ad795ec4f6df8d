/*
 * Checks the dense matrix by its storage layout, by its copy and resize behaviour, and by products
 * compared with plain triple loops. Indices are 1-based and elements lie column by column, which
 * the first test pins through addresses. Product checks use exact equality, so they fix the
 * summation order as well as the value. The death tests expect a bad index or incompatible
 * operands to end the process with an Italian message.
 */
#include "numerics/Dense_Matrix.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

TEST(DenseMatrix, ColumnMajorPositions) {
  DenseMatrix<double> a(3, 2, 0.0);
  struct Case {
    uint32_t i, j;
    std::size_t position;
  };
  // The position is (j - 1) * rows + (i - 1): for (3, 2) with 3 rows, 1 * 3 + 2 = 5, the last
  // element.
  for (const Case& c : {Case{1, 1, 0}, Case{2, 1, 1}, Case{1, 2, 3}, Case{3, 2, 5}})
    EXPECT_EQ(&a.at(c.i, c.j), a.data.get() + c.position) << c.i << ", " << c.j;
}

TEST(DenseMatrix, CopiesResizeAndClear) {
  DenseMatrix<double> a(2, 2, 1.0);
  const DenseMatrix<double> none;
  a = none;
  EXPECT_EQ(a.rows, 0u);
  EXPECT_EQ(a.cols, 0u);
  EXPECT_FALSE(a.data);

  DenseMatrix<double> b(2, 3, 4.0);
  DenseMatrix<double> c(b);
  c.at(1, 1) = 0.0;
  EXPECT_EQ(b.at(1, 1), 4.0) << "copies share no array";

  DenseMatrix<int> t(2, 2, 3);
  t.at(1, 2) = 8;
  // The dimensions stay the same here, so the 8 vanishes only if resize refills even when no new
  // size is asked for.
  t.resize(2, 2, -1);
  for (uint32_t i = 1; i <= 2; ++i)
    for (uint32_t j = 1; j <= 2; ++j) EXPECT_EQ(t.at(i, j), -1);
  t.clear();
  EXPECT_EQ(t.rows, 0u);
  EXPECT_FALSE(t.data);
}

TEST(DenseMatrix, TransposeAndProductsAgainstSums) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Shape {
    uint32_t m, n, p;
  };
  for (const Shape& s : {Shape{2, 3, 4}, Shape{1, 1, 1}, Shape{7, 1, 5}, Shape{20, 33, 9}}) {
    DenseMatrix<double> A(s.m, s.n, 0.0), B(s.n, s.p, 0.0);
    for (uint32_t i = 1; i <= s.m; ++i)
      for (uint32_t k = 1; k <= s.n; ++k) A.at(i, k) = u(rng);
    for (uint32_t k = 1; k <= s.n; ++k)
      for (uint32_t j = 1; j <= s.p; ++j) B.at(k, j) = u(rng);
    const DenseMatrix<double> At = A.transpose();
    ASSERT_EQ(At.rows, s.n);
    ASSERT_EQ(At.cols, s.m);
    for (uint32_t i = 1; i <= s.m; ++i)
      for (uint32_t k = 1; k <= s.n; ++k) EXPECT_EQ(At.at(k, i), A.at(i, k));
    const DenseMatrix<double> P = A * B;
    ASSERT_EQ(P.rows, s.m);
    ASSERT_EQ(P.cols, s.p);
    for (uint32_t i = 1; i <= s.m; ++i) {
      for (uint32_t j = 1; j <= s.p; ++j) {
        double sum = 0;  // the documented order: increasing k
        for (uint32_t k = 1; k <= s.n; ++k) sum = sum + A.at(i, k) * B.at(k, j);
        EXPECT_EQ(P.at(i, j), sum);
      }
    }
    DenseVector<double> v(s.n, 0.0);
    for (uint32_t k = 1; k <= s.n; ++k) v.at(k) = u(rng);
    const DenseVector<double> y = A * v;
    ASSERT_EQ(y.size, s.m);
    EXPECT_EQ(y.orientation, 1);
    for (uint32_t i = 1; i <= s.m; ++i) {
      double sum = 0;
      for (uint32_t k = 1; k <= s.n; ++k) sum = A.at(i, k) * v.at(k) + sum;
      EXPECT_EQ(y.at(i), sum);
    }
  }
}

TEST(DenseMatrixDeath, IndexOutsideEndsTheProcess) {
  DenseMatrix<double> a(3, 2, 0.0);
  EXPECT_FATAL(a.at(0, 1), "\nIndici fuori dimensioni\n");
  // Row 4 of column 1 would be position 3, which is inside the array as element (1, 2). A check of
  // the position alone would miss it, so each index needs its own bound.
  EXPECT_FATAL(a.at(4, 1), "Indici fuori dimensioni");
  EXPECT_FATAL(a.at(1, 3), "Indici fuori dimensioni");
  DenseMatrix<int> none;
  EXPECT_FATAL(none.at(1, 1), "Indici fuori dimensioni");
}

TEST(DenseMatrixDeath, IncompatibleOperandsEndTheProcess) {
  const DenseMatrix<double> a(2, 3, 1.0), b(2, 3, 1.0), c(3, 2, 1.0);
  EXPECT_FATAL(a * b, "Le matrici non sono compatibili");
  DenseVector<double> row(2, 1.0);
  // The length 2 fits the columns of c, so orientation alone causes the refusal. The last line
  // shows the same length accepted with the default orientation.
  row.orientation = 0;
  EXPECT_FATAL(c * row, "Il vettore e la matrice sono incompatibili");
  EXPECT_FATAL(c * DenseVector<double>(3, 1.0), "Il vettore e la matrice sono incompatibili");
  EXPECT_EQ((c * DenseVector<double>(2, 1.0)).size, 3u);
}

}  // namespace
