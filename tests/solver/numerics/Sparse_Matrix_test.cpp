/*
 * Checks the compressed storage of SparseMatrix and the operations on it: reorientation,
 * transposition, scaling, blocks, products and sums. Small matrices from byLines and example3x3
 * pin down the exact arrays, including the order of entries within a line. The typed tests then
 * repeat the operations on random matrices in float and double against a Dense reference that
 * tracks both values and which positions are stored. The operators may reorient their left
 * operand, so tests that reuse a matrix work on copies. The last group checks that impossible
 * blocks and shapes end the process with the expected message.
 */
#include "numerics/Sparse_Matrix.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace numerics_test;

// One offset per line plus a final one: line k occupies start[k] to start[k + 1] - 1, so equal
// neighbours mean an empty line.
template <typename T>
std::vector<uint32_t> starts(const SparseMatrix<T>& m) {
  return std::vector<uint32_t>(m.start.get(), m.start.get() + m.lines() + 1);
}
template <typename T>
std::vector<uint32_t> indices(const SparseMatrix<T>& m) {
  return std::vector<uint32_t>(m.index.get(), m.index.get() + m.nnz);
}
template <typename T>
std::vector<T> values(const SparseMatrix<T>& m) {
  return std::vector<T>(m.value.get(), m.value.get() + m.nnz);
}

// A matrix given line by line as (position, value) pairs, stored in that
// order.
struct Entry {
  // Counted from 0 along the line: a column when lines are rows, a row when they are columns.
  uint32_t position;
  float value;
};
// Fills the arrays directly instead of going through a builder, so entries may be unsorted. The
// number of lines passed must equal rows for orientation 0 and cols otherwise, since nothing here
// checks it.
SparseMatrix<float> byLines(uint32_t rows, uint32_t cols, int32_t orientation,
                            const std::vector<std::vector<Entry>>& lines) {
  SparseMatrix<float> m;
  m.rows = rows;
  m.cols = cols;
  m.orientation = orientation;
  uint32_t n = 0;
  for (const auto& l : lines) n += uint32_t(l.size());
  m.nnz = n;
  m.start.reset(new uint32_t[lines.size() + 1]);
  m.index.reset(new uint32_t[n]);
  m.value.reset(new float[n]);
  m.start[0] = 0;
  uint32_t p = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    for (const Entry& e : lines[k]) {
      m.index[p] = e.position;
      m.value[p++] = e.value;
    }
    // The end of line k is the start of the next one, so an empty line repeats the previous
    // offset.
    m.start[k + 1] = p;
  }
  return m;
}

// Row 1 holds 2 and 5 in columns 1 and 3, row 2 is empty and row 3 holds 7 in column 2. Entry (1,
// 3) is set before (1, 1), so the builder has to sort.
SparseMatrix<float> example3x3() {
  SparseBuilder<float> b;
  b.resize(3, 3, 0);
  b.set(1, 3, 5);
  b.set(1, 1, 2);
  b.set(3, 2, 7);
  SparseMatrix<float> m;
  m.fromBuilder(b);
  return m;
}

// --- the documented examples ---

TEST(SparseMatrixExamples, CompressionAndReorientation) {
  SparseMatrix<float> m = example3x3();
  EXPECT_EQ(starts(m), (std::vector<uint32_t>{0, 2, 2, 3}));
  EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(values(m), (std::vector<float>{2, 5, 7}));
  // By columns the same entries read 2, 7, 5, found in rows 0, 2 and 0. The dimensions keep their
  // meaning; only the grouping changes.
  m.setOrientation(1);
  EXPECT_EQ(starts(m), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 2, 0}));
  EXPECT_EQ(values(m), (std::vector<float>{2, 7, 5}));
  EXPECT_EQ(m.rows, 3u);
  EXPECT_EQ(m.cols, 3u);
  const uint32_t* kept = m.index.get();
  m.setOrientation(1);
  EXPECT_EQ(m.index.get(), kept) << "the same flag changes nothing";
}

TEST(SparseMatrixExamples, EmptyBuilderAndCopies) {
  SparseBuilder<double> b;
  SparseMatrix<double> m;
  m.fromBuilder(b);
  // An empty matrix from a builder still has its arrays, with a single offset 0, unlike one that
  // has only counts.
  EXPECT_TRUE(m.hasStorage());
  EXPECT_EQ(m.nnz, 0u);
  EXPECT_EQ(m.start[0], 0u);
  SparseMatrix<double> none;
  none.rows = 4;  // counts without arrays
  none.cols = 2;
  // Assigning a matrix without arrays takes over its counts and drops the storage m had.
  m = none;
  EXPECT_FALSE(m.hasStorage());
  EXPECT_EQ(m.rows, 4u);
  EXPECT_EQ(m.cols, 2u);
}

TEST(SparseMatrixExamples, ScaledKeepsStoredZeros) {
  const SparseMatrix<float> a = byLines(2, 2, 0, {{{0, 1}, {1, 0}}, {{1, 3}}});
  const SparseMatrix<float> s = a.scaled(-1.0f);
  EXPECT_EQ(starts(s), starts(a));
  EXPECT_EQ(indices(s), indices(a));
  // The stored zero must remain an entry. Its sign is not tested, because -0.0f and 0.0f compare
  // equal.
  EXPECT_EQ(values(s), (std::vector<float>{-1, -0.0f, -3}));
}

TEST(SparseMatrixExamples, SubMatrixBlocks) {
  SparseMatrix<float> m = example3x3();
  // The arguments are first row, first column, row count and column count, with the first two
  // counted from 1. Value 5 from column 3 lands at position 1 of the block.
  const SparseMatrix<float> b = m.subMatrix(1, 2, 2, 2);  // rows 1-2, columns 2-3
  EXPECT_EQ(starts(b), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(indices(b), (std::vector<uint32_t>{1}));
  EXPECT_EQ(values(b), (std::vector<float>{5}));
  const SparseMatrix<float> c = m.subMatrix(2, 2, 2, 2);
  EXPECT_EQ(values(c), (std::vector<float>{7}));
  EXPECT_EQ(indices(c), (std::vector<uint32_t>{0}));
  // A block of zero rows is valid and yields an empty matrix with storage.
  const SparseMatrix<float> none = m.subMatrix(2, 1, 0, 3);
  EXPECT_EQ(none.rows, 0u);
  EXPECT_EQ(none.cols, 3u);
  EXPECT_EQ(none.nnz, 0u);
  EXPECT_TRUE(none.hasStorage());
  m.setOrientation(1);
  // Cutting one row out of column lines leaves three lines of at most one entry: 2 in the first,
  // none in the second, 5 in the third.
  const SparseMatrix<float> d = m.subMatrix(1, 1, 1, 3);  // row 1 of the column-compressed matrix
  EXPECT_EQ(d.orientation, 1);
  EXPECT_EQ(starts(d), (std::vector<uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(values(d), (std::vector<float>{2, 5}));
}

TEST(SparseMatrixExamples, ProductListsPositionsInFirstAppearance) {
  SparseMatrix<float> A = byLines(2, 2, 0, {{{0, 1}, {1, 2}}, {{1, 3}}});
  const SparseMatrix<float> B = byLines(2, 2, 0, {{{1, 4}}, {{0, 5}}});
  // Row 0 of C takes 1 times B's row 0 first, giving 4 at position 1, then 2 times B's row 1,
  // giving 10 at position 0. The positions therefore stay 1, 0, unsorted.
  const SparseMatrix<float> C = A * B;
  EXPECT_EQ(starts(C), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(indices(C), (std::vector<uint32_t>{1, 0, 0}));
  EXPECT_EQ(values(C), (std::vector<float>{4, 10, 15}));

  SparseMatrix<float> Ac = A;
  Ac.setOrientation(1);
  // The conversion happens in the operand itself, which is why Ac is a separate copy of A.
  const SparseMatrix<float> D = Ac * B;
  EXPECT_EQ(Ac.orientation, 0) << "the left operand takes the right one's orientation";
  EXPECT_EQ(D.orientation, 0);
  EXPECT_EQ(values(D), (std::vector<float>{4, 10, 15}));
}

TEST(SparseMatrixExamples, SumsAndDifferences) {
  SparseMatrix<float> A = byLines(2, 2, 0, {{{0, 1}}, {{1, 2}}});
  const SparseMatrix<float> B = byLines(2, 2, 0, {{{1, 4}, {0, 3}}, {}});
  // Row 0 keeps the left operand's position 0 first, with 1 + 3 = 4, then adds position 1, found
  // in B alone. B's own order, 1 before 0, has no effect.
  const SparseMatrix<float> S = A + B;
  EXPECT_EQ(starts(S), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(indices(S), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(values(S), (std::vector<float>{4, 4, 2}));
  const SparseMatrix<float> D = A - B;
  EXPECT_EQ(indices(D), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(values(D), (std::vector<float>{-2, -4, 2}));
  SparseMatrix<float> A2 = A;
  // Entries that cancel stay stored as zeros; the pattern is not compacted.
  const SparseMatrix<float> Z = A2 - A;
  EXPECT_EQ(indices(Z), indices(A));
  EXPECT_EQ(values(Z), (std::vector<float>{0, 0}));
}

TEST(SparseMatrixExamples, ProductsWithVectors) {
  const SparseMatrix<float> A = byLines(2, 3, 0, {{{0, 1}, {2, 2}}, {{1, -1}}});
  // y has the wrong length and holds 9s, so neither its size nor its old contents may reach the
  // result.
  DenseVector<float> x(3, 0.0f), y(5, 9.0f);
  x.at(1) = 1, x.at(2) = 2, x.at(3) = 3;
  // Row 1 gives 1 * 1 + 2 * 3 = 7 and row 2 gives -1 * 2 = -2.
  A.times(y, x);
  ASSERT_EQ(y.size, 2u) << "a vector of another length is reallocated";
  EXPECT_EQ(y.at(1), 7.0f);
  EXPECT_EQ(y.at(2), -2.0f);
  const float* kept = y.data.get();
  // Marks y as a row vector; the product must turn it back into a column while reusing its array.
  y.orientation = 0;
  A.times(y, x);
  EXPECT_EQ(y.data.get(), kept) << "a vector of the right length keeps its array";
  EXPECT_EQ(y.orientation, 1);
  const DenseVector<float> z = A.timesColumn(x);
  EXPECT_EQ(z.at(1), 7.0f);
  DenseVector<float> u(2, 0.0f), w;
  u.at(1) = 1, u.at(2) = 2;
  // Works on A's columns without forming a transpose: 1 * 1, -1 * 2 and 2 * 1.
  A.transposeTimes(w, u);
  ASSERT_EQ(w.size, 3u);
  EXPECT_EQ(w.at(1), 1.0f);
  EXPECT_EQ(w.at(2), -2.0f);
  EXPECT_EQ(w.at(3), 2.0f);

  // Lines without entries must still write a 0 to their component.
  const SparseMatrix<float> empty = byLines(2, 3, 0, {{}, {}});
  const DenseVector<float> zero = empty.timesColumn(x);
  EXPECT_EQ(zero.at(1), 0.0f);
  EXPECT_EQ(zero.at(2), 0.0f);
}

// --- against a dense reference on random matrices ---

template <typename T>
class SparseRandom : public testing::Test {};
using ElementTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(SparseRandom, ElementTypes);

struct Shape {
  uint32_t rows, cols;
  double density;
};
// Covers single rows and columns, wide, tall and square shapes, full matrices and very thin ones;
// 32 x 32 at 0.05 averages under two entries per line, so empty lines are likely.
const Shape kShapes[] = {{1, 1, 1.0}, {1, 9, 0.5}, {9, 1, 0.5}, {6, 11, 0.3},
                         {40, 25, 0.1}, {32, 32, 0.05}, {50, 50, 0.6}, {17, 3, 1.0}};

// Swaps the stored marks along with the values, so that a comparison also notices entries lost or
// invented.
Dense transposed(const Dense& a) {
  Dense t(a.cols, a.rows);
  for (uint32_t i = 0; i < a.rows; ++i)
    for (uint32_t j = 0; j < a.cols; ++j) {
      t.at(j, i) = a.at(i, j);
      t.has(j, i) = a.has(i, j);
    }
  return t;
}

TYPED_TEST(SparseRandom, ConversionsKeepEveryEntry) {
  using T = TypeParam;
  std::mt19937 rng(11);
  for (const Shape& s : kShapes) {
    for (int32_t orientation : {0, 1}) {
      SparseMatrix<T> m;
      const Dense ref = randomMatrix<T>(rng, s.rows, s.cols, s.density, orientation, m);
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols << " density " << s.density << " orientation "
                                      << orientation);
      expectSound(m, true);
      expectEqual(toDense(m), ref, nullptr, 0.0, "fromBuilder");
      // Reorients a copy, since m has to keep its own orientation for the transpose and block
      // checks below.
      SparseMatrix<T> o = m;
      o.setOrientation(1 - orientation);
      EXPECT_EQ(o.orientation, 1 - orientation);
      expectSound(o, true);
      expectEqual(toDense(o), ref, nullptr, 0.0, "setOrientation");
      const SparseMatrix<T> t = m.transpose();
      EXPECT_EQ(t.orientation, orientation);
      expectSound(t, true);
      expectEqual(toDense(t), transposed(ref), nullptr, 0.0, "transpose");
      const T f = T(-0.75);
      Dense sref = ref;
      // Rounds the reference in T just as a product of two T values is rounded, which allows a
      // comparison with tolerance 0.
      for (double& v : sref.v) v = double(T(f * T(v)));
      expectEqual(toDense(m.scaled(f)), sref, nullptr, 0.0, "scaled");
      // Blocks: the corners, the whole matrix, single lines and random ones.
      std::uniform_int_distribution<uint32_t> r0(1, s.rows), c0(1, s.cols);
      for (int trial = 0; trial < 6; ++trial) {
        uint32_t fr = r0(rng), fc = c0(rng);
        if (trial == 0) fr = fc = 1;
        // The count may run up to the last row and may be 0: with 6 rows and fr = 5 it is drawn
        // from 0 to 2.
        uint32_t nr = std::uniform_int_distribution<uint32_t>(0, s.rows - fr + 1)(rng);
        uint32_t nc = std::uniform_int_distribution<uint32_t>(0, s.cols - fc + 1)(rng);
        if (trial == 0) nr = s.rows, nc = s.cols;
        const SparseMatrix<T> b = m.subMatrix(fr, fc, nr, nc);
        Dense bref(nr, nc);
        for (uint32_t i = 0; i < nr; ++i)
          for (uint32_t j = 0; j < nc; ++j) {
            // fr and fc count from 1 but the reference from 0, hence the - 1.
            bref.at(i, j) = ref.at(fr - 1 + i, fc - 1 + j);
            bref.has(i, j) = ref.has(fr - 1 + i, fc - 1 + j);
          }
        EXPECT_EQ(b.orientation, orientation);
        expectSound(b, true);
        expectEqual(toDense(b), bref, nullptr, 0.0, "subMatrix");
      }
    }
  }
}

TYPED_TEST(SparseRandom, ProductsSumsAndVectorProducts) {
  using T = TypeParam;
  const double tol = tolerance<T>();
  std::mt19937 rng(5);
  for (const Shape& s : kShapes) {
    for (int32_t oa : {0, 1}) {
      for (int32_t ob : {0, 1}) {
        SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols << " density " << s.density << " orientations "
                                        << oa << ", " << ob);
        // A is rows x cols, B cols x p, E of A's shape.
        const uint32_t p = 1 + (s.rows * 7 + s.cols) % 13;
        // p follows from the shape and lies between 1 and 13; 40 x 25 gives 1 + 305 % 13 = 7.
        SparseMatrix<T> A, B, E;
        const Dense a = randomMatrix<T>(rng, s.rows, s.cols, s.density, oa, A);
        const Dense b = randomMatrix<T>(rng, s.cols, p, s.density, ob, B);
        // E takes its own random pattern at a lower density, so the sums meet positions stored in
        // both operands as well as in one alone.
        const Dense e = randomMatrix<T>(rng, s.rows, s.cols, s.density * 0.7, ob, E);

        // The product may reorient its left operand, and A must keep orientation oa for the sums
        // and vector products further down.
        SparseMatrix<T> A1 = A;
        const SparseMatrix<T> C = A1 * B;
        EXPECT_EQ(A1.orientation, ob);
        EXPECT_EQ(C.orientation, ob);
        expectSound(C, false);
        Dense c(s.rows, p), scale(s.rows, p);
        for (uint32_t i = 0; i < s.rows; ++i)
          for (uint32_t j = 0; j < p; ++j)
            for (uint32_t k = 0; k < s.cols; ++k)
              if (a.has(i, k) && b.has(k, j)) {
                c.at(i, j) += a.at(i, k) * b.at(k, j);
                // The error bound scales with the sum of absolute products. Terms can cancel to
                // almost nothing, and a bound relative to the result itself would then be too
                // tight for ordinary rounding.
                scale.at(i, j) += std::fabs(a.at(i, k) * b.at(k, j));
                // A position counts as stored as soon as one pair of entries meets there, even if
                // the sum comes out as 0.
                c.has(i, j) = 1;
              }
        expectEqual(toDense(C), c, &scale, tol, "product");

        for (int subtract = 0; subtract < 2; ++subtract) {
          SparseMatrix<T> A2 = A;
          const SparseMatrix<T> S = subtract ? A2 - E : A2 + E;
          EXPECT_EQ(S.orientation, ob);
          expectSound(S, false);
          Dense sref(s.rows, s.cols);
          for (std::size_t q = 0; q < sref.v.size(); ++q) {
            sref.v[q] = subtract ? a.v[q] - e.v[q] : a.v[q] + e.v[q];
            // A sum stores the union of both patterns.
            sref.stored[q] = a.stored[q] | e.stored[q];
          }
          Dense sscale = sref;
          for (std::size_t q = 0; q < sref.v.size(); ++q) sscale.v[q] = std::fabs(a.v[q]) + std::fabs(e.v[q]);
          expectEqual(toDense(S), sref, &sscale, tol, subtract ? "difference" : "sum");
        }

        const DenseVector<T> x = randomVector<T>(rng, s.cols), u = randomVector<T>(rng, s.rows);
        DenseVector<T> y, w;
        A.times(y, x);
        const DenseVector<T> z = A.timesColumn(x);
        A.transposeTimes(w, u);
        ASSERT_EQ(y.size, s.rows);
        ASSERT_EQ(w.size, s.cols);
        for (uint32_t i = 0; i < s.rows; ++i) {
          double want = 0, sc = 0;
          for (uint32_t k = 0; k < s.cols; ++k) {
            want += a.at(i, k) * double(x.at(k + 1));
            sc += std::fabs(a.at(i, k) * double(x.at(k + 1)));
          }
          // For a row without entries sc is 0, so the result must be exactly 0.
          EXPECT_LE(std::fabs(double(y.at(i + 1)) - want), tol * sc) << "times, row " << i + 1;
          // Both calls must agree exactly, without a tolerance.
          EXPECT_EQ(z.at(i + 1), y.at(i + 1)) << "timesColumn, row " << i + 1;
        }
        for (uint32_t k = 0; k < s.cols; ++k) {
          double want = 0, sc = 0;
          for (uint32_t i = 0; i < s.rows; ++i) {
            want += a.at(i, k) * double(u.at(i + 1));
            sc += std::fabs(a.at(i, k) * double(u.at(i + 1)));
          }
          EXPECT_LE(std::fabs(double(w.at(k + 1)) - want), tol * sc) << "transposeTimes, column " << k + 1;
        }
      }
    }
  }
}

// --- refusals ---

TEST(SparseMatrixDeath, BlocksOutsideTheMatrixEndTheProcess) {
  const SparseMatrix<float> m = example3x3();
  const char* const message = "\nNon si può estrarre la sottomatrice\n";
  // Rows 2 to 4 of a matrix with three; the next call asks for columns 1 to 4, and the two after
  // it start at 0.
  EXPECT_FATAL(m.subMatrix(2, 2, 3, 1), message);
  EXPECT_FATAL(m.subMatrix(1, 1, 1, 4), message);
  EXPECT_FATAL(m.subMatrix(0, 1, 1, 1), message);
  EXPECT_FATAL(m.subMatrix(1, 0, 1, 1), message);
  // In 32 bits the sum is 1, so a bounds test on the wrapped value would let this block through.
  EXPECT_FATAL(m.subMatrix(0xFFFFFFFFu, 1, 2, 1), message);  // r0 + nR wraps in 32 bits
}

TEST(SparseMatrixDeath, IncompatibleShapesEndTheProcess) {
  SparseMatrix<float> a = byLines(2, 3, 0, {{}, {}});
  const SparseMatrix<float> b = byLines(2, 3, 0, {{}, {}});
  const SparseMatrix<float> c = byLines(3, 3, 0, {{}, {}, {}});
  // a has 3 columns but b has 2 rows; the sums below fail on 2 rows against 3.
  EXPECT_FATAL(a * b, "Le matrici non sono compatibili");
  EXPECT_FATAL(a + c, "Le matrici non hanno le stesse dimensioni");
  EXPECT_FATAL(a - c, "Le matrici non hanno le stesse dimensioni");
  SparseMatrix<double> d;
  d.rows = 2;
  d.cols = 3;
  // d has counts but no arrays, so the refusal has to come from the shapes alone.
  EXPECT_FATAL(d * SparseMatrix<double>(), "Le matrici non sono compatibili");
}

TEST(SparseMatrixDeath, IncompatibleVectorsEndTheProcess) {
  const SparseMatrix<float> a = byLines(2, 3, 0, {{{0, 1}}, {}});
  DenseVector<float> y(2, 0.0f), row(3, 1.0f), shortX(2, 1.0f);
  // row has the right length for times but is marked as a row vector, so its orientation is what
  // gets it refused; shortX fails on its length.
  row.orientation = 0;
  const char* const message = "\nIl vettore e la matrice sono incompatibili\n";
  EXPECT_FATAL(a.times(y, row), message);
  EXPECT_FATAL(a.times(y, shortX), message);
  EXPECT_FATAL(a.timesColumn(row), message);
  EXPECT_FATAL(a.transposeTimes(y, row), message);  // wants 2 elements
  EXPECT_FATAL(a.transposeTimes(y, DenseVector<float>(3, 1.0f)), message);
  const SparseMatrix<double> ad;
  // The one-argument form applies the same check: a default matrix does not accept a vector of one
  // element.
  EXPECT_FATAL(ad.times(DenseVector<double>(1, 1.0)), message);
}

}  // namespace
