/*
 * Checks the dense vector's ownership of its array, its 1-based access and its elementwise
 * arithmetic. Array addresses are compared before and after a resize or assignment, which makes
 * reuse at equal size part of the contract. Orientation is followed along with the size: copies
 * and assignments carry it, clearing returns it to 1, and subtraction requires it to match.
 */
#include "numerics/Dense_Vector.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using numerics_test::randomVector;

TEST(DenseVector, ConstructionAndCopies) {
  DenseVector<double> empty;
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.orientation, 1);
  EXPECT_FALSE(empty.data);
  const DenseVector<double> copy(empty);
  EXPECT_EQ(copy.size, 0u);
  EXPECT_EQ(copy.orientation, 1);
  EXPECT_FALSE(copy.data);

  // A size of zero given explicitly still allocates, so data tests true, while the default
  // constructor leaves it null. Code that tests data therefore can't use it to mean size zero.
  DenseVector<int> zero(0, 5);
  EXPECT_EQ(zero.size, 0u);
  EXPECT_TRUE(zero.data);  // an array of no elements

  DenseVector<unsigned> u(4, 7u);
  for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(u.at(i), 7u);
  DenseVector<int> a(3, 2);
  a.orientation = 0;
  DenseVector<int> b(a);
  b.at(2) = 9;
  EXPECT_EQ(a.at(2), 2) << "copies share no array";
  EXPECT_EQ(b.orientation, 0);
}

TEST(DenseVector, FirstAndLastElement) {
  DenseVector<float> v(5, 0.0f);
  for (uint32_t i = 1; i <= 5; ++i) v.at(i) = float(i);
  EXPECT_EQ(&v.at(1), v.data.get());
  EXPECT_EQ(&v.at(5), v.data.get() + 4);
}

TEST(DenseVector, ResizeRefillsAndReusesItsArray) {
  DenseVector<double> v(3, 1.0);
  const double* before = v.data.get();
  // The new orientation must take effect even though the size, and so the array, stays as it was.
  v.resize(3, 4.0, 0);
  EXPECT_EQ(v.data.get(), before);
  EXPECT_EQ(v.orientation, 0);
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(v.at(i), 4.0);
  v.resize(5, -2.0, 1);
  EXPECT_EQ(v.size, 5u);
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(v.at(i), -2.0) << "no old element survives";
}

TEST(DenseVector, AssignmentAndClear) {
  DenseVector<double> target(4, 1.0);
  const DenseVector<double> none;
  target = none;
  EXPECT_FALSE(target.data);
  EXPECT_EQ(target.size, 0u);
  EXPECT_EQ(target.orientation, 1);

  DenseVector<double> a(3, 2.0), b(3, 5.0);
  b.orientation = 0;
  // The address is taken before the assignment, because reuse can be seen only by comparing it
  // with the one afterwards.
  const double* kept = a.data.get();
  a = b;
  EXPECT_EQ(a.data.get(), kept) << "equal sizes reuse the array";
  EXPECT_EQ(a.orientation, 0);
  EXPECT_EQ(a.at(3), 5.0);
  DenseVector<double> c(2, 1.0);
  c = b;
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(c.at(1), 5.0);

  DenseVector<int> d(3, 1);
  d.orientation = 0;
  d.clear();
  EXPECT_EQ(d.size, 0u);
  EXPECT_EQ(d.orientation, 1);
  EXPECT_FALSE(d.data);
}

TEST(DenseVector, Arithmetic) {
  std::mt19937 rng(7);
  for (uint32_t n : {1u, 17u, 1000u}) {
    DenseVector<float> a = randomVector<float>(rng, n), b = randomVector<float>(rng, n);
    const DenseVector<float> d = a - b;
    ASSERT_EQ(d.size, n);
    EXPECT_EQ(d.orientation, 1);
    // Exact equality is fair here: each element comes from one float operation, with no sum whose
    // order could change the rounding.
    for (uint32_t i = 1; i <= n; ++i) EXPECT_EQ(d.at(i), a.at(i) - b.at(i));
    DenseVector<float> s(a);
    b.orientation = 0;  // += does not compare orientations
    s += b;
    for (uint32_t i = 1; i <= n; ++i) EXPECT_EQ(s.at(i), a.at(i) + b.at(i));
    const float f = -2.5f;
    // Assigning a again undoes the addition, so the scaling below starts from known values.
    s = a;
    s *= f;
    for (uint32_t i = 1; i <= n; ++i) EXPECT_EQ(s.at(i), f * a.at(i));
  }
}

TEST(DenseVectorDeath, IndexOutsideEndsTheProcess) {
  DenseVector<double> v(3, 0.0);
  EXPECT_FATAL(v.at(0), "\nIndice fuori dimensioni\n");
  EXPECT_FATAL(v.at(4), "\nIndice fuori dimensioni\n");
  // This is 4294967295, the largest index. A bound check that added 1 to it would wrap to 0 and
  // let it through.
  EXPECT_FATAL(v.at(uint32_t(-1)), "Indice fuori dimensioni");
  const DenseVector<int> empty;
  EXPECT_FATAL(empty.at(1), "Indice fuori dimensioni");
}

TEST(DenseVectorDeath, ShapeMismatchEndsTheProcess) {
  DenseVector<float> a(3, 1.0f), b(3, 1.0f), c(4, 1.0f);
  b.orientation = 0;
  // Sizes agree here and only the orientations differ; the next two lines differ in size alone.
  EXPECT_FATAL(a - b, "I vettori non hanno le stesse dimensioni");
  EXPECT_FATAL(a - c, "I vettori non hanno le stesse dimensioni");
  EXPECT_FATAL(a += c, "I vettori non hanno le stesse dimensioni");
}

}  // namespace
