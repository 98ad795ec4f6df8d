/*
 * Exercises the solver package's vectors, the expressions built from them, its sparse matrices and
 * its error record. Vec and QMat own package objects for the length of a scope and translate
 * between 0-based standard containers and 1-based components and lines. Expressions such as Mul_SV
 * or Mul_QV yield a SolverVector that an assignment then evaluates into a destination, and
 * expected values come from hand-worked numbers or from denseTimes. Tests in the parent process
 * count on error code 0, so a planted error must stay inside IN_CHILD, where CHILD_CHECK replaces
 * the usual assertions.
 */
#include "numerics/Solver_Package.h"

#include "numerics_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The package's error record is process-wide and never cleared: every test
// that plants an error runs in a child process, which reports a failed
// check on standard error and exits with status 3.
#define CHILD_CHECK(c)                                                              \
  do {                                                                              \
    if (!(c)) {                                                                     \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #c);          \
      std::fflush(stderr);                                                          \
      std::_Exit(3);                                                                \
    }                                                                               \
  } while (0)
// Returning from f means that no CHILD_CHECK failed, so the child then reports success with status
// 0.
template <typename F>
void runChild(F f) {
  f();
  // _Exit ends the child at once, without running atexit handlers or static destructors.
  std::_Exit(0);
}
// The macro is variadic because braces do not protect commas from the preprocessor: a body
// declaring two vectors arrives as several arguments, and __VA_ARGS__ joins them again into one
// lambda body. The empty pattern accepts whatever the child prints, so the exit status alone
// decides.
#define IN_CHILD(...) EXPECT_EXIT(runChild([&] __VA_ARGS__), testing::ExitedWithCode(0), "")

struct Vec {
  SolverVector v{};
  Vec(const char* name, const std::vector<double>& values) {
    V_Constr(&v, name, values.size(), 0, 1);
    // Components are numbered from 1, so values[0] goes to component 1; index 0 would be recorded
    // as an error.
    for (std::size_t i = 0; i < values.size(); ++i) V_SetCmp(&v, i + 1, values[i]);
  }
  ~Vec() { V_Destroy(&v); }
  // Reads the raw array from slot 1 to slot dim, bypassing V_GetCmp and the multiplier field; the
  // numbers are the vector's values as long as the multiplier is 1.
  std::vector<double> get() const { return std::vector<double>(v.values + 1, v.values + 1 + v.dim); }
};

// A package matrix from a dense one (row-major), storing in each line the
// entries that the layout keeps, in the order given by reverse (to test
// the sorting).
struct QMat {
  SparseQMatrix q{};
  QMat(const char* name, const std::vector<std::vector<double>>& a, int symmetric, int lineOrder,
       bool reverse = false) {
    const uint64_t n = a.size();
    Q_Constr(&q, name, n, symmetric, lineOrder, 0, 1);
    for (uint64_t line = 1; line <= n; ++line) {
      std::vector<std::pair<uint64_t, double>> entries;
      for (uint64_t k = 1; k <= n; ++k) {
        const uint64_t i = lineOrder ? k : line, j = lineOrder ? line : k;
        const double v = a[i - 1][j - 1];
        // Zeros are not stored, so a line may lack its diagonal entry or be empty altogether.
        if (v == 0) continue;
        // Symmetric storage: by rows the diagonal and the entries right of
        // it, by columns the diagonal and the entries above it.
        if (symmetric && (lineOrder == 0 ? k < line : k > line)) continue;
        entries.push_back({k, v});
      }
      if (reverse) std::reverse(entries.begin(), entries.end());
      if (entries.empty()) continue;
      // The length must be set before the entries, because Q_SetEntry accepts positions 0 to
      // length - 1.
      Q_SetLen(&q, line, entries.size());
      for (std::size_t p = 0; p < entries.size(); ++p) Q_SetEntry(&q, line, p, entries[p].first, entries[p].second);
    }
  }
  ~QMat() { Q_Destroy(&q); }
};

// Plain row-by-column product used as the reference for Mul_QV; x needs at least one value, and a
// as many columns as x has values.
std::vector<double> denseTimes(const std::vector<std::vector<double>>& a, const std::vector<double>& x) {
  std::vector<double> y(a.size(), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) y[i] += a[i][j] * x[j];
  return y;
}

// With dimension 0 the sums have no terms and give 0, and an assignment still returns its
// destination without recording an error.
TEST(SolverPackage, EmptyVectors) {
  Vec a("a", {}), b("b", {});
  EXPECT_EQ(V_Norm1(&a.v), 0.0);
  EXPECT_EQ(V_Norm2(&a.v), 0.0);
  EXPECT_EQ(Mul_VV(&a.v, &b.v), 0.0);
  EXPECT_EQ(Asgn_VV(&a.v, &b.v), &a.v);
  EXPECT_EQ(LinAlgError_Get(), 0);
}

TEST(SolverPackage, ViewsShareAndArraysMove) {
  Vec x("x", {1, -2, 3});
  const double* own = x.v.values;
  // Source and destination are the same vector here: the factor 2 has to be worked into the
  // existing array, after which the multiplier is back at 1.
  EXPECT_EQ(Asgn_VV(&x.v, Mul_SV(2.0, &x.v)), &x.v);
  EXPECT_EQ(x.get(), (std::vector<double>{2, -4, 6}));
  EXPECT_EQ(x.v.values, own) << "a view of x leaves x's array in place";
  EXPECT_EQ(x.v.multiplier, 1.0);

  Vec a("a", {1, 2, 3}), b("b", {10, 20, 30}), y("y", {0, 0, 0});
  // The scaling applies to the whole sum: 2 * (1 + 10) = 22 in the first component.
  Asgn_VV(&y.v, Mul_SV(2.0, Add_VV(&a.v, &b.v)));
  EXPECT_EQ(y.get(), (std::vector<double>{22, 44, 66}));
  // First component: 3 * 1 - 0.5 * 10 = -2. The two updates that follow start from this result: -2
  // - 1 = -3, then -3 - 10 = -13.
  Asgn_VV(&y.v, Sub_VV(Mul_SV(3.0, &a.v), Mul_SV(0.5, &b.v)));
  EXPECT_EQ(y.get(), (std::vector<double>{-2, -4, -6}));
  AddAsgn_VV(&y.v, Mul_SV(-1.0, &a.v));
  EXPECT_EQ(y.get(), (std::vector<double>{-3, -6, -9}));
  SubAsgn_VV(&y.v, &b.v);
  EXPECT_EQ(y.get(), (std::vector<double>{-13, -26, -39}));
  // 1 * 10 + 2 * 20 + 3 * 30 = 140, doubled by the factor on the left operand.
  EXPECT_DOUBLE_EQ(Mul_VV(Mul_SV(2.0, &a.v), &b.v), 2 * 140.0);
  // A norm of 1 + 2 + 3 = 6 also shows that the scaled expressions above left a itself unchanged.
  EXPECT_DOUBLE_EQ(V_Norm1(&a.v), 6.0);
  EXPECT_DOUBLE_EQ(V_Norm2(&b.v), std::sqrt(1400.0));
  EXPECT_EQ(LinAlgError_Get(), 0);
}

TEST(SolverPackage, ExpressionNamesNest) {
  SparseQMatrix A{};
  Q_Constr(&A, "A", 2, 0, 0, 0, 1);
  Vec r("r", {1, 2}), p("p", {3, 4}), y("y", {0, 0});
  // Three operations nest here: the scaled p, its sum with r, and the product with A. The name of
  // the result has to record all of them, with parentheses around the operands of a product.
  SolverVector* t = Mul_QV(&A, Add_VV(&r.v, Mul_SV(0.25, &p.v)));
  ASSERT_NE(t, nullptr);
  char scalar[32];
  // The factor is printed 12 characters wide, and 2.50000e-01 takes 11, so a padding blank follows
  // the one after the plus sign.
  std::snprintf(scalar, sizeof scalar, "%12.5e", 0.25);
  EXPECT_EQ(std::string(V_GetName(t)), std::string("(A) * (r + ") + scalar + " * (p))");
  EXPECT_EQ(t->temporary, 1);
  // t must not be used after this assignment.
  Asgn_VV(&y.v, t);  // consumes the temporary
  EXPECT_EQ(y.get(), (std::vector<double>{0, 0})) << "a matrix without entries";
  Q_Destroy(&A);
}

// Compares Mul_QV with the dense product for each mix of full or symmetric storage, rows or
// columns as lines, and ascending or reversed entries. The matrix is symmetric in value, so one
// reference serves all eight cases; with symmetric storage an off-diagonal entry is held once but
// has to contribute to two components.
TEST(SolverPackage, ProductsOfEveryLayout) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1, 5, 17}) {
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    // Fills the lower triangle and mirrors it. The diagonal is set without a draw, while an
    // off-diagonal pair is kept when a draw from -1 to 1 exceeds 0.3, about 35 percent of the
    // time.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j)
        if (i == j || u(rng) > 0.3) a[i][j] = a[j][i] = u(rng);
    // For n = 1 this leaves a matrix with no entries at all, whose product must be 0.
    a[n - 1][n - 1] = 0;  // a line without its diagonal
    std::vector<double> xv(n);
    for (double& v : xv) v = u(rng);
    const std::vector<double> want = denseTimes(a, xv);
    for (int symmetric = 0; symmetric < 2; ++symmetric)
      for (int lineOrder = 0; lineOrder < 2; ++lineOrder)
        for (bool reverse : {false, true}) {
          QMat A("A", a, symmetric, lineOrder, reverse);
          // y starts at 7 so that a component the product failed to overwrite would show.
          Vec x("x", xv), y("y", std::vector<double>(n, 7.0));
          Asgn_VV(&y.v, Mul_QV(&A.q, Mul_SV(-2.0, &x.v)));
          // The product leaves the lines sorted, including those that QMat stored in reverse.
          EXPECT_EQ(A.q.linesSorted, 1);
          for (int i = 0; i < n; ++i)
            EXPECT_NEAR(y.get()[i], -2 * want[i], 1e-14) << n << " sym " << symmetric << " order " << lineOrder;
        }
  }
  EXPECT_EQ(LinAlgError_Get(), 0);
}

TEST(SolverPackage, DuplicateIndicesAddUp) {
  SparseQMatrix A{};
  Q_Constr(&A, "A", 2, 0, 0, 0, 1);
  Q_SetLen(&A, 1, 3);
  Q_SetEntry(&A, 1, 0, 2, 1.0);
  Q_SetEntry(&A, 1, 1, 1, 2.0);
  Q_SetEntry(&A, 1, 2, 2, 3.0);
  Vec x("x", {1, 10}), y("y", {0, 0});
  Asgn_VV(&y.v, Mul_QV(&A, &x.v));
  EXPECT_EQ(y.get(), (std::vector<double>{42, 0}));
  Q_Destroy(&A);
}

TEST(SolverPackage, NullSpaceProjection) {
  SparseQMatrix A{};
  Q_Constr(&A, "A", 3, 0, 0, 0, 1);
  Vec v("v", {1, 2, 6});
  EXPECT_EQ(Q_HasKernel(&A), 0);
  OrthoRightKer_VQ(&v.v, &A);
  EXPECT_EQ(v.get(), (std::vector<double>{1, 2, 6})) << "no null space: unchanged";
  // A null pointer selects the constant vector as null space. Projection then subtracts the mean,
  // (1 + 2 + 6) / 3 = 3, which gives -2, -1, 3.
  Q_SetNullSpace(&A, nullptr);
  EXPECT_EQ(Q_HasKernel(&A), 1);
  OrthoRightKer_VQ(&v.v, &A);
  EXPECT_EQ(v.get(), (std::vector<double>{-2, -1, 3}));
  // The vector has length 2, not 1, so the projection must allow for its norm: the part of v along
  // it is (3 * 2) / (2 * 2) = 1.5 times k, which takes exactly 3 from the third component.
  const double k[4] = {0, 0, 0, 2};  // slots 1..3: spans e3
  Q_SetNullSpace(&A, k);
  OrthoRightKer_VQ(&v.v, &A);
  EXPECT_EQ(v.get(), (std::vector<double>{-2, -1, 0}));
  Q_Destroy(&A);
}

// --- errors, each in a child process ---

TEST(SolverPackageErrors, OutOfRangeComponentMakesThePackageInert) {
  // 0 and 4 are the nearest indices on either side of the valid range 1 to 3.
  for (uint64_t i : {uint64_t(0), uint64_t(4)}) {
    // Once the error is recorded, calls give fixed results instead of working: 0 for a component
    // or dimension, 1 for a product or norm, an empty name, and null for expressions and
    // assignments. The last check reads the array directly, since V_GetCmp would return 0 whatever
    // it held.
    IN_CHILD({
      Vec a("a", {1, 2, 3}), b("b", {1, 1, 1});
      V_SetCmp(&a.v, i, 5.0);
      CHILD_CHECK(LinAlgError_Get() == 4);
      CHILD_CHECK(std::string(LinAlgError_Procedure()) == "V_SetCmp");
      CHILD_CHECK(std::string(LinAlgError_Object(0)) == "a");
      CHILD_CHECK(V_GetCmp(&a.v, 1) == 0.0);
      CHILD_CHECK(Mul_VV(&a.v, &b.v) == 1.0);
      CHILD_CHECK(V_Norm2(&a.v) == 1.0);
      CHILD_CHECK(V_GetDim(&a.v) == 0);
      CHILD_CHECK(std::string(V_GetName(&a.v)).empty());
      CHILD_CHECK(Add_VV(&a.v, &b.v) == nullptr);
      CHILD_CHECK(Asgn_VV(&a.v, Mul_SV(2.0, &b.v)) == nullptr);
      CHILD_CHECK(a.v.values[1] == 1.0);
    });
  }
}

TEST(SolverPackageErrors, RecordsNameTheProcedureAndTheObjects) {
  // The text in what selects the block to run in the child. An empty first means that the object's
  // name is not compared here, whereas an empty second requires the record to hold no second name.
  struct Case {
    const char* what;
    int code;
    const char* procedure;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"Add_VV", 3, "Add_VV", "u", "w"},       {"Sub_VV", 3, "Sub_VV", "u", "w"},
      {"Mul_VV", 3, "Mul_VV", "u", "w"},       {"Asgn_VV", 3, "Asgn_VV", "u", "w"},
      {"AddAsgn_VV", 3, "AddAsgn_VV", "u", "w"}, {"Mul_QV", 3, "Mul_QV", "A", "w"},
      {"temporary destination", 3, "Asgn_VV", "", "w"}, {"SetEntry", 4, "Q_SetEntry", "A", ""},
      {"SetLen", 4, "Q_SetLen", "A", ""},      {"symmetric", 5, "Q_SortEl", "S", ""},
      {"GetCmp", 4, "V_GetCmp", "u", ""},
  };
  for (const Case& c : cases) {
    IN_CHILD({
      const std::string what = c.what;
      Vec u("u", {1, 2}), w("w", {1, 2, 3});
      SparseQMatrix A{};
      Q_Constr(&A, "A", 2, 0, 0, 0, 1);
      if (what == "Add_VV") CHILD_CHECK(Add_VV(&u.v, &w.v) == nullptr);
      if (what == "Sub_VV") CHILD_CHECK(Sub_VV(&u.v, &w.v) == nullptr);
      if (what == "Mul_VV") CHILD_CHECK(Mul_VV(&u.v, &w.v) == 1.0);
      if (what == "Asgn_VV") CHILD_CHECK(Asgn_VV(&u.v, &w.v) == nullptr);
      if (what == "AddAsgn_VV") CHILD_CHECK(AddAsgn_VV(&u.v, &w.v) == nullptr);
      if (what == "Mul_QV") CHILD_CHECK(Mul_QV(&A, &w.v) == nullptr);
      if (what == "temporary destination") {
        // Both checks fail: the dimensions' code is the one left.
        SolverVector* t = Mul_SV(1.0, &u.v);
        // t has dimension 2 and w has 3, and t is itself a temporary, so the assignment is refused
        // on two counts.
        CHILD_CHECK(Asgn_VV(t, &w.v) == nullptr);
        // The temporary's name starts with the formatted factor, so the check looks for its tail
        // and not for the full text.
        CHILD_CHECK(std::string(LinAlgError_Object(0)).rfind(" * (u)") != std::string::npos);
      }
      if (what == "SetEntry") {
        // Length 2 allows positions 0 and 1.
        Q_SetLen(&A, 1, 2);
        Q_SetEntry(&A, 1, 2, 1, 1.0);  // position equal to the line's length
      }
      if (what == "SetLen") Q_SetLen(&A, 3, 1);
      if (what == "symmetric") {
        QMat S("S", {{1, 2}, {2, 1}}, 1, 0);
        // An entry left of the diagonal in the upper-triangle storage.
        Q_SetLen(&S.q, 2, 2);
        Q_SetEntry(&S.q, 2, 0, 1, 2.0);
        Q_SetEntry(&S.q, 2, 1, 2, 1.0);
        Vec x("x", {1, 1});
        // The misplaced entry comes to light when the product sorts the lines, which is why the
        // record names Q_SortEl and not Mul_QV.
        Mul_QV(&S.q, &x.v);
      }
      if (what == "GetCmp") CHILD_CHECK(V_GetCmp(&u.v, 3) == 0.0);
      CHILD_CHECK(LinAlgError_Get() == c.code);
      CHILD_CHECK(std::string(LinAlgError_Procedure()) == c.procedure);
      if (c.first[0]) CHILD_CHECK(std::string(LinAlgError_Object(0)) == c.first);
      CHILD_CHECK(std::string(LinAlgError_Object(1)) == c.second);
      Q_Destroy(&A);
    });
  }
}

// The null after the last name ends the list, so two objects are described. The second record must
// also replace the earlier "A" with an empty name.
TEST(SolverPackageErrors, DescriptionNamesTheRecord) {
  IN_CHILD({
    LinAlgError_Set(3, "Mul_QV", "A", "x", nullptr);
    CHILD_CHECK(std::string(LinAlgError_Describe()) ==
                "sparse solver package error 3 (the dimensions differ) in Mul_QV, objects \"A\", \"x\"");
    LinAlgError_Set(8, "Mul_QV", "", nullptr, nullptr);
    CHILD_CHECK(std::string(LinAlgError_Object(0)).empty());
  });
}

}  // namespace
