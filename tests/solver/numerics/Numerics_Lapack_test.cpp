/*
 * Checks the pseudo-inverse, the symmetric eigenvalues and the sparse direct solve against
 * properties or closed forms that don't depend on the routine under test. Matrices are random with
 * a fixed seed, or small enough to work by hand, and the helpers measure errors by the largest
 * absolute entry. The sparse tests build a dense matrix first, convert it, and use the dense one
 * again to compute residuals. Tolerances are scaled to the data where the magnitude of the result
 * varies.
 */
#include "numerics/Dense_Matrix.h"
#include "numerics/Sparse_Matrix.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Matrix = DenseMatrix<double>;

Matrix randomMatrix(std::mt19937& rng, uint32_t m, uint32_t n) {
  std::uniform_real_distribution<double> u(-1, 1);
  Matrix a(m, n, 0.0);
  for (uint32_t j = 1; j <= n; ++j)
    for (uint32_t i = 1; i <= m; ++i) a.at(i, j) = u(rng);
  return a;
}

// Scans the raw array, since the position of an entry doesn't matter for a maximum. An empty
// matrix gives 0.
double maxAbs(const Matrix& a) {
  double m = 0;
  for (std::size_t k = 0; k < std::size_t(a.rows) * a.cols; ++k) m = std::max(m, std::fabs(a.data[k]));
  return m;
}

// Returns a value, so it can't use ASSERT_EQ, which needs a void function; a shape mismatch is
// recorded and the loop still runs. The loop is bounded by a, so b must hold at least as many
// elements.
double maxDifference(const Matrix& a, const Matrix& b) {
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.cols, b.cols);
  double m = 0;
  for (std::size_t k = 0; k < std::size_t(a.rows) * a.cols; ++k) m = std::max(m, std::fabs(a.data[k] - b.data[k]));
  return m;
}

// Needs at least one row, and takes the column count from the first, so the other rows must be at
// least that long.
Matrix fromRows(const std::vector<std::vector<double>>& rows) {
  Matrix a(uint32_t(rows.size()), uint32_t(rows[0].size()), 0.0);
  for (uint32_t i = 0; i < a.rows; ++i)
    for (uint32_t j = 0; j < a.cols; ++j) a.at(i + 1, j + 1) = rows[i][j];
  return a;
}

// The four Moore-Penrose conditions, relative to the sizes involved.
void expectMoorePenrose(const Matrix& A, const Matrix& P, double tol) {
  ASSERT_EQ(P.rows, A.cols);
  ASSERT_EQ(P.cols, A.rows);
  const Matrix AP = A * P, PA = P * A;
  EXPECT_LE(maxDifference(AP * A, A), tol * maxAbs(A)) << "A A+ A = A";
  EXPECT_LE(maxDifference(PA * P, P), tol * maxAbs(P)) << "A+ A A+ = A+";
  // A P and P A are orthogonal projectors, whose entries don't exceed 1 in size, so the plain
  // tolerance needs no scaling here.
  EXPECT_LE(maxDifference(AP, AP.transpose()), tol) << "A A+ symmetric";
  EXPECT_LE(maxDifference(PA, PA.transpose()), tol) << "A+ A symmetric";
}

TEST(PseudoInverse, MoorePenroseConditions) {
  std::mt19937 rng(23);
  struct Case {
    uint32_t m, n, rank;
  };
  // Full rank, rank-deficient (a product of thinner factors), square and
  // rectangular both ways.
  const Case cases[] = {{1, 1, 1}, {5, 5, 5}, {8, 3, 3}, {3, 8, 3}, {12, 12, 7}, {20, 9, 4}, {9, 20, 2}, {30, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << " of rank " << c.rank);
    // A product through a thin inner dimension caps the rank: 20 x 4 times 4 x 9 gives a 20 x 9
    // matrix of rank 4. Random factors practically always reach that cap.
    const Matrix A = c.rank < std::min(c.m, c.n) ? randomMatrix(rng, c.m, c.rank) * randomMatrix(rng, c.rank, c.n)
                                                  : randomMatrix(rng, c.m, c.n);
    expectMoorePenrose(A, A.pseudoInverse(), 1e-10);
  }
}

TEST(PseudoInverse, FullRankFormulasAndInverse) {
  const Matrix tall = fromRows({{1, 2}, {3, 4}, {5, 7}});
  const Matrix wide = tall.transpose();
  // (A^T A)^-1 A^T for the 3 x 2 matrix: the 2 x 2 inverse in closed form.
  const Matrix G = tall.transpose() * tall;
  // G is {{35, 49}, {49, 69}}, so the determinant is 35 * 69 - 49 * 49 = 14, well away from zero.
  const double det = G.at(1, 1) * G.at(2, 2) - G.at(1, 2) * G.at(2, 1);
  Matrix Ginv(2, 2, 0.0);
  Ginv.at(1, 1) = G.at(2, 2) / det, Ginv.at(2, 2) = G.at(1, 1) / det;
  Ginv.at(1, 2) = -G.at(1, 2) / det, Ginv.at(2, 1) = -G.at(2, 1) / det;
  const Matrix leftInverse = Ginv * tall.transpose();
  EXPECT_LE(maxDifference(tall.pseudoInverse(), leftInverse), 1e-12);
  // Transposing and pseudo-inverting can be swapped, so the wide case needs no formula of its own.
  EXPECT_LE(maxDifference(wide.pseudoInverse(), leftInverse.transpose()), 1e-12);
  const Matrix S = fromRows({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  const Matrix I = S * S.pseudoInverse();
  EXPECT_LE(maxDifference(I, fromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})), 1e-14);
}

TEST(PseudoInverse, SmallSingularValuesAreCut) {
  struct Case {
    double small;
    double inverse;
  };
  // With a largest singular value of 1, 2e-6 is inverted to 5e5 while 1e-6 itself is dropped. The
  // cutoff thus lies from 1e-6 up to below 2e-6.
  for (const Case& c : {Case{1e-7, 0.0}, Case{2e-6, 5e5}, Case{1e-6, 0.0}}) {
    const Matrix P = fromRows({{1, 0}, {0, c.small}}).pseudoInverse();
    EXPECT_NEAR(P.at(1, 1), 1.0, 1e-15) << c.small;
    // The tolerance scales with the expected inverse: 5e-4 for 5e5, but 0 for a cut value, which
    // must therefore come out as exactly zero.
    EXPECT_NEAR(P.at(2, 2), c.inverse, 1e-9 * c.inverse) << c.small;
    EXPECT_EQ(P.at(1, 2), 0.0);
  }
  // A 6 x 4 matrix with one singular value of 1e-9 against 1: rank 3.
  std::mt19937 rng(2);
  const Matrix U = randomMatrix(rng, 6, 4), V = randomMatrix(rng, 4, 4);
  Matrix D(4, 4, 0.0);
  D.at(1, 1) = 1, D.at(2, 2) = 0.5, D.at(3, 3) = 0.25, D.at(4, 4) = 1e-9;
  const Matrix A = U * D * V;
  const Matrix P = A.pseudoInverse();
  EXPECT_LT(maxAbs(P), 1e6) << "the tiny singular value does not enter";
  // The dropped part of A stays behind as a residue of around 1e-9 in A P A - A, so the 1e-10 used
  // for the other matrices would be too strict.
  expectMoorePenrose(A, P, 1e-6);
  // With no singular value to invert, the result is all zeros, but the shape must still be swapped
  // to 3 x 2.
  const Matrix Z = Matrix(2, 3, 0.0).pseudoInverse();
  EXPECT_EQ(Z.rows, 3u);
  EXPECT_EQ(Z.cols, 2u);
  EXPECT_EQ(maxAbs(Z), 0.0);
}

TEST(PseudoInverse, FloatElements) {
  std::mt19937 rng(4);
  DenseMatrix<float> A(5, 3, 0.0f);
  for (uint32_t j = 1; j <= 3; ++j)
    for (uint32_t i = 1; i <= 5; ++i) A.at(i, j) = float(std::uniform_real_distribution<double>(-1, 1)(rng));
  const DenseMatrix<float> P = A.pseudoInverse();
  // The order matters: P A is the 3 x 3 identity because A has full column rank, whereas A P would
  // be a 5 x 5 projector of rank 3.
  const DenseMatrix<float> I = P * A;
  for (uint32_t i = 1; i <= 3; ++i)
    for (uint32_t j = 1; j <= 3; ++j) EXPECT_NEAR(I.at(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
}

TEST(SymmetricEigen, TridiagonalClosedForm) {
  for (uint32_t n : {1u, 2u, 7u, 40u}) {
    Matrix T(n, n, 0.0);
    for (uint32_t i = 1; i <= n; ++i) {
      T.at(i, i) = 2;
      if (i > 1) T.at(i - 1, i) = T.at(i, i - 1) = -1;
    }
    const DenseVector<double> e = T.symmetricEigen();
    ASSERT_EQ(e.size, n);
    EXPECT_EQ(e.orientation, 1);
    // The formula grows with k, so this also requires ascending order. For n = 2 it gives 2 - 2
    // cos(60°) = 1 and 2 - 2 cos(120°) = 3.
    for (uint32_t k = 1; k <= n; ++k)
      EXPECT_NEAR(e.at(k), 2 - 2 * std::cos(k * M_PI / (n + 1)), 1e-12) << n << ", " << k;
  }
}

TEST(SymmetricEigen, RandomSymmetricAgainstPlantedSpectrum) {
  std::mt19937 rng(8);
  for (uint32_t n : {3u, 10u, 25u}) {
    // Q from the Gram-Schmidt of a random matrix; A = Q diag(lambda) Q^T.
    Matrix Q = randomMatrix(rng, n, n);
    // Each projection uses column j as already reduced by the earlier ones, which loses less
    // orthogonality than using the original column. Columns before j already have unit length, so
    // d needs no division. Q must be orthogonal for its transpose to act as its inverse and lambda
    // to be the spectrum of A.
    for (uint32_t j = 1; j <= n; ++j) {
      for (uint32_t k = 1; k < j; ++k) {
        double d = 0;
        for (uint32_t i = 1; i <= n; ++i) d += Q.at(i, j) * Q.at(i, k);
        for (uint32_t i = 1; i <= n; ++i) Q.at(i, j) -= d * Q.at(i, k);
      }
      double s = 0;
      for (uint32_t i = 1; i <= n; ++i) s += Q.at(i, j) * Q.at(i, j);
      for (uint32_t i = 1; i <= n; ++i) Q.at(i, j) /= std::sqrt(s);
    }
    std::vector<double> lambda(n);
    for (uint32_t k = 0; k < n; ++k) lambda[k] = std::uniform_real_distribution<double>(-5, 5)(rng);
    Matrix D(n, n, 0.0);
    for (uint32_t k = 1; k <= n; ++k) D.at(k, k) = lambda[k - 1];
    Matrix A = Q * D * Q.transpose();
    for (uint32_t j = 1; j <= n; ++j)
      for (uint32_t i = j + 1; i <= n; ++i) A.at(i, j) = 1e3;  // the lower triangle is not read
    // Sorted to match the ascending order of the result; D was filled earlier, and the order on
    // its diagonal doesn't affect the eigenvalues.
    std::sort(lambda.begin(), lambda.end());
    const DenseVector<double> e = A.symmetricEigen();
    for (uint32_t k = 1; k <= n; ++k) EXPECT_NEAR(e.at(k), lambda[k - 1], 1e-10 * 5) << n << ", " << k;
  }
  // Reading the upper triangle means {{2, 1}, {1, 2}}, with eigenvalues 1 and 3. Had the 5 been
  // mirrored instead, they would be -3 and 7.
  const DenseVector<double> e = fromRows({{2, 1}, {5, 2}}).symmetricEigen();
  EXPECT_NEAR(e.at(1), 1.0, 1e-15);
  EXPECT_NEAR(e.at(2), 3.0, 1e-15);
}

TEST(SymmetricEigenDeath, RefusedMatrices) {
  EXPECT_FATAL(Matrix(2, 3, 1.0).symmetricEigen(), "\nMatrice non quadrata\n");
  // A 0 x 0 matrix passes as square, so it has a message of its own. The parentheses are escaped
  // because the expected text is a regular expression.
  EXPECT_FATAL(Matrix().symmetricEigen(), "The eigenvalues of an empty matrix \\(0 x 0\\)");
  EXPECT_FATAL(Matrix(0, 3, 1.0).pseudoInverse(), "The pseudo-inverse of an empty matrix \\(0 x 3\\)");
}

// --- the direct solve ---

SparseMatrix<double> sparseOf(const Matrix& a, int32_t orientation) {
  SparseBuilder<double> b;
  b.resize(a.rows, a.cols, orientation);
  for (uint32_t i = 1; i <= a.rows; ++i)
    for (uint32_t j = 1; j <= a.cols; ++j)
      if (a.at(i, j) != 0) b.set(i, j, a.at(i, j));
  SparseMatrix<double> m;
  m.fromBuilder(b);
  return m;
}

DenseVector<double> vectorOf(std::mt19937& rng, uint32_t n) { return numerics_test::randomVector<double>(rng, n); }

TEST(SparseSolve, SquareSystems) {
  std::mt19937 rng(31);
  for (uint32_t n : {1u, 4u, 30u}) {
    for (int symmetric = 0; symmetric < 2; ++symmetric) {
      for (int32_t orientation : {0, 1}) {
        const Matrix B = randomMatrix(rng, n, n);
        Matrix A = symmetric ? B * B.transpose() : B;
        // B B^T has no negative eigenvalues, so adding 1 to the diagonal lifts them all to at
        // least 1 and keeps the symmetric systems well away from singular.
        for (uint32_t i = 1; i <= n; ++i) A.at(i, i) += 1;
        const DenseVector<double> b = vectorOf(rng, n);
        const DenseVector<double> x = sparseOf(A, orientation).solve(b);
        ASSERT_EQ(x.size, n);
        const DenseVector<double> r = (A * x) - b;
        double rn = 0, bn = 0;
        for (uint32_t i = 1; i <= n; ++i) rn = std::max(rn, std::fabs(r.at(i))), bn = std::max(bn, std::fabs(b.at(i)));
        // Bounds the residual relative to b instead of the error in x, which would grow with the
        // condition number of A.
        EXPECT_LE(rn, 1e-10 * bn) << n << (symmetric ? " symmetric" : " general");
      }
    }
  }
}

TEST(SparseSolve, SingularSymmetricGivesTheMinimumNormSolution) {
  // B B^T of a 6 x 4 B has rank 4: B^T y is the minimum-norm solution of
  // B^T x' = ... and y the minimum-norm solution of the singular system.
  std::mt19937 rng(12);
  const Matrix B = randomMatrix(rng, 6, 4);
  const Matrix A = B * B.transpose();
  const DenseVector<double> b = B * vectorOf(rng, 4);  // in the range of A
  const DenseVector<double> y = sparseOf(A, 0).solve(b);
  // A has a two-dimensional null space, so infinitely many vectors solve the system and a small
  // residual alone wouldn't single one out. The pseudo-inverse gives the shortest of them.
  const DenseVector<double> want = A.pseudoInverse() * b;
  for (uint32_t i = 1; i <= 6; ++i) EXPECT_NEAR(y.at(i), want.at(i), 1e-10 * (1 + std::fabs(want.at(i))));
  const DenseVector<double> r = (A * y) - b;
  for (uint32_t i = 1; i <= 6; ++i) EXPECT_NEAR(r.at(i), 0.0, 1e-9);
}

TEST(SparseSolve, IncompatibleOperandsGiveZeros) {
  const Matrix A3 = fromRows({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
  const Matrix A34 = fromRows({{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}});
  // Capture must begin before the two solves, since unlike the dense products they print the
  // message and return instead of ending the process.
  testing::internal::CaptureStdout();
  const DenseVector<double> x = sparseOf(A3, 0).solve(DenseVector<double>(4, 1.0));
  // The vector matches the 3 rows, but the matrix isn't square. The zero result has 3 elements,
  // the row count, and not the 4 unknowns.
  const DenseVector<double> z = sparseOf(A34, 0).solve(DenseVector<double>(3, 1.0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nIl vettore e la matrice sono incompatibili\n\nIl vettore e la matrice sono incompatibili\n");
  for (const DenseVector<double>* v : {&x, &z}) {
    ASSERT_EQ(v->size, 3u);
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(v->at(i), 0.0);
  }
}

}  // namespace
