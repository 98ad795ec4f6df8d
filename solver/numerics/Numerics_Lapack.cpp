// The pseudo-inverse, the eigenvalues of a symmetric matrix and the direct
// solve of a square sparse system, through LAPACK.  These run at set-up:
// every INFO is checked, and a failure ends the process with the routine's
// name.
#include "Dense_Matrix.h"
#include "Sparse_Matrix.h"

#include "Numerics_Message.h"

#include <complex>
// Must precede lapack.h, which takes its complex types from these two names.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapack.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The LAPACK routines by element type.
void gebrd(lapack_int m, lapack_int n, double* a, lapack_int lda, double* d, double* e, double* tq, double* tp,
           double* w, lapack_int lw, lapack_int* info) {
  // LAPACK takes its arguments by address, so the by-value parameters serve as the variables it
  // points to. The overloads let the templates below pick the precision by element type.
  LAPACK_dgebrd(&m, &n, a, &lda, d, e, tq, tp, w, &lw, info);
}
void gebrd(lapack_int m, lapack_int n, float* a, lapack_int lda, float* d, float* e, float* tq, float* tp, float* w,
           lapack_int lw, lapack_int* info) {
  LAPACK_sgebrd(&m, &n, a, &lda, d, e, tq, tp, w, &lw, info);
}
void orgbr(char vect, lapack_int m, lapack_int n, lapack_int k, double* a, lapack_int lda, const double* tau,
           double* w, lapack_int lw, lapack_int* info) {
  LAPACK_dorgbr(&vect, &m, &n, &k, a, &lda, tau, w, &lw, info);
}
void orgbr(char vect, lapack_int m, lapack_int n, lapack_int k, float* a, lapack_int lda, const float* tau, float* w,
           lapack_int lw, lapack_int* info) {
  LAPACK_sorgbr(&vect, &m, &n, &k, a, &lda, tau, w, &lw, info);
}
void bdsqr(lapack_int n, lapack_int ncvt, lapack_int nru, double* d, double* e, double* vt, lapack_int ldvt,
           double* u, lapack_int ldu, double* w, lapack_int* info) {
  const char uplo = 'U';
  // With NCC = 0 no matrix C is updated, so its pointer may be null, but LDC must still be at
  // least 1.
  const lapack_int ncc = 0, ldc = std::max<lapack_int>(1, n);
  LAPACK_dbdsqr(&uplo, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, nullptr, &ldc, w, info);
}
void bdsqr(lapack_int n, lapack_int ncvt, lapack_int nru, float* d, float* e, float* vt, lapack_int ldvt, float* u,
           lapack_int ldu, float* w, lapack_int* info) {
  const char uplo = 'U';
  const lapack_int ncc = 0, ldc = std::max<lapack_int>(1, n);
  LAPACK_sbdsqr(&uplo, &n, &ncvt, &nru, &ncc, d, e, vt, &ldvt, u, &ldu, nullptr, &ldc, w, info);
}
void sytrd(lapack_int n, double* a, double* d, double* e, double* tau, double* w, lapack_int lw, lapack_int* info) {
  const char uplo = 'U';
  LAPACK_dsytrd(&uplo, &n, a, &n, d, e, tau, w, &lw, info);
}
void sytrd(lapack_int n, float* a, float* d, float* e, float* tau, float* w, lapack_int lw, lapack_int* info) {
  const char uplo = 'U';
  LAPACK_ssytrd(&uplo, &n, a, &n, d, e, tau, w, &lw, info);
}
void steqr(lapack_int n, double* d, double* e, lapack_int* info) {
  const char compz = 'N';
  // With COMPZ = 'N' no eigenvectors are formed and neither z nor w is referenced, so one element
  // each is enough.
  double z = 0, w = 0;
  LAPACK_dsteqr(&compz, &n, d, e, &z, &n, &w, info);
}
void steqr(lapack_int n, float* d, float* e, lapack_int* info) {
  const char compz = 'N';
  float z = 0, w = 0;
  LAPACK_ssteqr(&compz, &n, d, e, &z, &n, &w, info);
}

// A negative INFO gives the position of a bad argument, a positive one a numerical failure whose
// meaning depends on the routine. Both end the process here, so a caller that can go on after a
// positive value must filter it first, as solve does.
void checkInfo(const char* routine, lapack_int info) {
  if (info == 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "LAPACK %s failed (INFO = %d)", routine, int(info));
  Numerics_Fatal(text);
}

void refuseEmpty(const char* what, uint32_t rows, uint32_t cols) {
  if (rows != 0 && cols != 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s of an empty matrix (%u x %u)", what, rows, cols);
  Numerics_Fatal(text);
}

template <typename T>
const char* name(const char* d, const char* s) {
  return sizeof(T) == sizeof(double) ? d : s;
}

}  // namespace

template <typename T>
DenseMatrix<T> DenseMatrix<T>::pseudoInverse() const {
  refuseEmpty("The pseudo-inverse", rows, cols);
  // W is M x N with M >= N: A itself when it has more rows than columns,
  // its transpose otherwise.
  const bool tall = rows > cols;
  DenseMatrix W = tall ? *this : transpose();
  const uint32_t M = W.rows, N = W.cols;
  DenseMatrix U(M, M, T(0)), VT(N, N, T(0)), Splus(N, M, T(0));
  // One work array serves all the routines: GEBRD and ORGBR are told of M + N elements, BDSQR
  // needs up to 4 N. For M = 5 and N = 3 that is max(8, 12) = 12. refuseEmpty ensures N >= 1, so N
  // - 1 cannot wrap.
  std::vector<T> d(N), e(std::max(1u, N - 1)), tauq(N), taup(N), work(std::max(M + N, 4 * N));
  const lapack_int lwork = lapack_int(M + N);
  lapack_int info = 0;
  gebrd(lapack_int(M), lapack_int(N), W.data.get(), lapack_int(M), d.data(), e.data(), tauq.data(), taup.data(),
        work.data(), lwork, &info);
  checkInfo(name<T>("DGEBRD", "SGEBRD"), info);
  // GEBRD leaves the reflectors of both orthogonal factors in W, and ORGBR overwrites its input
  // with the expanded factor. Each factor therefore gets its own copy; U becomes the full M x M
  // matrix built from N reflectors.
  for (uint32_t j = 0; j < N; ++j)
    for (uint32_t i = 0; i < M; ++i) U.data[i + std::size_t(M) * j] = W.data[i + std::size_t(M) * j];
  orgbr('Q', lapack_int(M), lapack_int(M), lapack_int(N), U.data.get(), lapack_int(M), tauq.data(), work.data(),
        lwork, &info);
  checkInfo(name<T>("DORGBR", "SORGBR"), info);
  for (uint32_t j = 0; j < N; ++j)
    for (uint32_t i = 0; i < N; ++i) VT.data[i + std::size_t(N) * j] = W.data[i + std::size_t(M) * j];
  orgbr('P', lapack_int(N), lapack_int(N), lapack_int(N), VT.data.get(), lapack_int(N), taup.data(), work.data(),
        lwork, &info);
  checkInfo(name<T>("DORGBR", "SORGBR"), info);
  // B is upper bidiagonal because M >= N. BDSQR makes it diagonal and multiplies its rotations
  // into U and VT, leaving the singular values in d, non-negative and in decreasing order.
  bdsqr(lapack_int(N), lapack_int(N), lapack_int(M), d.data(), e.data(), VT.data.get(), lapack_int(N), U.data.get(),
        lapack_int(M), work.data(), &info);
  checkInfo(name<T>("DBDSQR", "SBDSQR"), info);
  // d[0] is the largest singular value, so the cut-off is relative: d = {4, 2, 1e-7} gives the
  // diagonal 0.25, 0.5, 0. For a zero matrix 0 / 0 is NaN, the comparison fails and the result is
  // all zero.
  for (uint32_t i = 0; i < N; ++i)
    if (d[i] / d[0] > T(1e-6)) Splus.data[i + std::size_t(N) * i] = T(1) / d[i];
  // The pseudo-inverse of W is V S+ U^T. When W is the transpose of this matrix, that product is
  // transposed back, which gives U S+^T V^T.
  if (tall) return (VT.transpose() * Splus) * U.transpose();
  return (U * Splus.transpose()) * VT;
}

template <typename T>
DenseVector<T> DenseMatrix<T>::symmetricEigen() const {
  if (rows != cols) Numerics_Fatal("Matrice non quadrata");
  refuseEmpty("The eigenvalues", rows, cols);
  const uint32_t n = rows;
  // SYTRD destroys its matrix, so it gets a copy. Only the upper triangle is used; symmetry itself
  // is not checked.
  DenseMatrix W(*this);
  std::vector<T> d(n), e(std::max(1u, n - 1)), tau(std::max(1u, n - 1)), work(n);
  lapack_int info = 0;
  sytrd(lapack_int(n), W.data.get(), d.data(), e.data(), tau.data(), work.data(), lapack_int(n), &info);
  checkInfo(name<T>("DSYTRD", "SSYTRD"), info);
  steqr(lapack_int(n), d.data(), e.data(), &info);
  checkInfo(name<T>("DSTEQR", "SSTEQR"), info);
  DenseVector<T> r(n, T(0));
  // STEQR leaves the eigenvalues in ascending order.
  std::copy(d.begin(), d.end(), r.data.get());
  return r;
}

template <typename T>
DenseVector<T> SparseMatrix<T>::solve(DenseVector<T> b) const {
  DenseVector<T> x(rows, T(0));
  if (rows != b.size || rows != cols) {
    Numerics_Report("Il vettore e la matrice sono incompatibili");
    return x;
  }
  const uint32_t n = rows;
  if (n == 0) return x;
  // The systems are small: the matrix is factorised densely.
  std::vector<double> a(std::size_t(n) * n, 0.0);
  if (hasStorage()) {
    for (uint32_t k = 0; k < lines(); ++k)
      for (uint32_t p = start[k]; p < start[k + 1]; ++p) {
        // A line is a column when orientation is non-zero and a row otherwise. Repeated entries
        // for one place add up.
        const uint32_t i = orientation != 0 ? index[p] : k, j = orientation != 0 ? k : index[p];
        a[i + std::size_t(n) * j] += double(value[p]);
      }
  }
  // The comparison is exact, so a rounding difference between two mirrored entries already selects
  // the LU branch.
  bool symmetric = true;
  for (uint32_t j = 0; j < n && symmetric; ++j)
    for (uint32_t i = 0; i < j; ++i)
      if (a[i + std::size_t(n) * j] != a[j + std::size_t(n) * i]) {
        symmetric = false;
        break;
      }
  const lapack_int N = lapack_int(n), one = 1;
  // The factorisation overwrites f, while a is kept for the norm and for the pseudo-inverse.
  std::vector<double> f(a), rhs(b.data.get(), b.data.get() + n);
  lapack_int info = 0;
  double rcond = 0;
  const char norm = '1', uplo = 'U', trans = 'N';
  std::vector<double> work(4 * std::size_t(n));
  std::vector<lapack_int> iwork(n), pivots(n);
  if (symmetric) {
    const double anorm = LAPACK_dlansy(&norm, &uplo, &N, a.data(), &N, work.data());
    LAPACK_dpotrf(&uplo, &N, f.data(), &N, &info);
    if (info < 0) checkInfo("DPOTRF", info);
    // A positive INFO means symmetric but not positive definite. rcond then stays 0 and the
    // pseudo-inverse below takes over, as for {{1, 2}, {2, 1}} with its eigenvalue -1.
    if (info == 0) {
      LAPACK_dpocon(&uplo, &N, f.data(), &N, &anorm, &rcond, work.data(), iwork.data(), &info);
      checkInfo("DPOCON", info);
    }
  } else {
    const double anorm = LAPACK_dlange(&norm, &N, &N, a.data(), &N, work.data());
    LAPACK_dgetrf(&N, &N, f.data(), &N, pivots.data(), &info);
    if (info < 0) checkInfo("DGETRF", info);
    if (info == 0) {
      LAPACK_dgecon(&norm, &N, f.data(), &N, &anorm, &rcond, work.data(), iwork.data(), &info);
      checkInfo("DGECON", info);
    }
  }
  // rcond estimates the reciprocal condition number. The limit grows with the order: for n = 4 it
  // is about 8.9e-16.
  if (info == 0 && rcond >= double(n) * DBL_EPSILON) {
    if (symmetric)
      LAPACK_dpotrs(&uplo, &N, &one, f.data(), &N, rhs.data(), &N, &info);
    else
      LAPACK_dgetrs(&trans, &N, &one, f.data(), &N, pivots.data(), rhs.data(), &N, &info);
    checkInfo(symmetric ? "DPOTRS" : "DGETRS", info);
    for (uint32_t i = 0; i < n; ++i) x.data[i] = T(rhs[i]);
    return x;
  }
  // Singular or nearly so: the minimum-norm least-squares solution.
  DenseMatrix<double> A(n, n, 0.0);
  std::copy(a.begin(), a.end(), A.data.get());
  DenseVector<double> bd(n, 0.0);
  std::copy(rhs.begin(), rhs.end(), bd.data.get());
  // For {{1, 1}, {1, 1}} and b = (2, 2) the Cholesky step stops at its second pivot, the one
  // singular value kept is 2, and y is (1, 1).
  const DenseVector<double> y = A.pseudoInverse() * bd;
  for (uint32_t i = 0; i < n; ++i) x.data[i] = T(y.data[i]);
  return x;
}

template DenseMatrix<float> DenseMatrix<float>::pseudoInverse() const;
template DenseMatrix<double> DenseMatrix<double>::pseudoInverse() const;
template DenseVector<float> DenseMatrix<float>::symmetricEigen() const;
template DenseVector<double> DenseMatrix<double>::symmetricEigen() const;
template DenseVector<double> SparseMatrix<double>::solve(DenseVector<double>) const;
