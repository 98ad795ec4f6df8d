#include "ConjGrad_Iterate.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kNegligible = 10 * DBL_MIN;
constexpr double kOneTolerance = 10 * DBL_EPSILON;

struct AccuracyState {
  double accuracy = 1e-8;
  int lastIterations = 0;
  double lastAccuracy = 0.0;
  int lastConverged = 0;
  int lastBreakdown = 0;
};
AccuracyState g_iter;

// The work vectors of one solve.
struct Work {
  SolverVector r, p, q, z;
  bool withZ;
  Work(uint64_t n, bool z_) : withZ(z_) {
    V_Constr(&r, "r", n, 0, 1);
    V_Constr(&p, "p", n, 0, 1);
    V_Constr(&q, "q", n, 0, 1);
    if (withZ) V_Constr(&z, "z", n, 0, 1);
  }
  ~Work() {
    if (withZ) V_Destroy(&z);
    V_Destroy(&q);
    V_Destroy(&p);
    V_Destroy(&r);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

bool isOne(double m) { return std::fabs(m - 1.0) < kOneTolerance; }

// The plain loop for a general matrix stored by rows with unit multipliers,
// the sub-grids' case, in fewer passes over the vectors: the product q = A p
// yields p . q as it goes, r -= alpha q yields the norm of the new r, and
// x += alpha p waits for the next pass over p (or the end).  Every value is
// formed as the package's operations form it, in the same order, so the
// iterates are those of the loop written in the expression operations.
bool fusable(const SparseQMatrix* A, const SolverVector* x) {
  return !A->symmetric && A->lineOrder == 0 && A->lineLength && isOne(A->diagMultiplier) &&
         isOne(A->upperMultiplier) && isOne(A->lowerMultiplier) && !x->temporary && x->values;
}

// q = A p (Mul_QV's rows form) and p . q (Mul_VV).
double productAndDot(const SparseQMatrix* A, const double* p, double* q) {
  QEntry* const* lines = A->lineEntries;
  const uint64_t* lengths = A->lineLength;
  double pq = 0;
  for (uint64_t i = 1; i <= A->dim; ++i) {
    const QEntry* e = lines[i];
    const QEntry* end = e ? e + lengths[i] : e;
    double s = 0;
    for (; e != end; ++e) s += e->value * p[e->index];
    q[i] = s;
    pq += p[i] * s;
  }
  return pq;
}

// r -= alpha q (SubAsgn_VV of a view) and the norm of the new r (V_Norm2).
double subtractAndNorm(double* r, const double* q, double alpha, uint64_t n) {
  double s = 0;
  if (isOne(alpha)) {
    for (uint64_t i = 1; i <= n; ++i) {
      r[i] = r[i] - q[i];
      s += r[i] * r[i];
    }
  } else {
    for (uint64_t i = 1; i <= n; ++i) {
      r[i] = r[i] - alpha * q[i];
      s += r[i] * r[i];
    }
  }
  return std::sqrt(s);
}

// x += alpha p (AddAsgn_VV of a view), then p = r + beta p (Add_VV of r and
// a view).
void stepAndDirection(double* x, double* p, const double* r, double alpha, double beta, uint64_t n) {
  const bool oneA = isOne(alpha), oneB = isOne(beta);
  for (uint64_t i = 1; i <= n; ++i) {
    x[i] = oneA ? x[i] + p[i] : x[i] + alpha * p[i];
    p[i] = oneB ? r[i] + p[i] : r[i] + beta * p[i];
  }
}

void step(double* x, const double* p, double alpha, uint64_t n) {
  const bool oneA = isOne(alpha);
  for (uint64_t i = 1; i <= n; ++i) x[i] = oneA ? x[i] + p[i] : x[i] + alpha * p[i];
}

}  // namespace

void Iter_SetAccuracy(double accuracy) { g_iter.accuracy = accuracy; }

int Iter_ResidualSmall(double rn, double bn) {
  const bool smallB = std::fabs(bn) < kNegligible;
  return g_iter.accuracy * bn > rn || (smallB && std::fabs((1 + rn) - 1) < kOneTolerance);
}

int Iter_CheckResidual(int i, double rn, double bn) {
  if (LinAlgError_Get() != 0) return 1;
  const bool smallB = std::fabs(bn) < kNegligible;
  const int stop = Iter_ResidualSmall(rn, bn);
  g_iter.lastIterations = i;
  g_iter.lastAccuracy = smallB ? 1.0 : rn / bn;
  g_iter.lastConverged = stop;
  return stop;
}

int Iter_LastIterations() { return g_iter.lastIterations; }
double Iter_LastAccuracy() { return g_iter.lastAccuracy; }
int Iter_LastConverged() { return g_iter.lastConverged; }
int Iter_LastBreakdown() { return g_iter.lastBreakdown; }
void Iter_SetBreakdown(int breakdown) { g_iter.lastBreakdown = breakdown; }

SolverVector* ConjGrad_Iterate(SparseQMatrix* A, SolverVector* x, SolverVector* b, int maxIter,
                               PreconditionerFn precond, double parameter) {
  Q_Lock(A);
  V_Lock(x);
  V_Lock(b);
  g_iter.lastBreakdown = 0;
  const int kernel = Q_HasKernel(A);
  const uint64_t n = Q_GetDim(A);
  {
    Work w(n, precond != nullptr || kernel == 1);
    if (LinAlgError_Get() == 0) {
      const double bn = V_Norm2(b);
      if (!(std::fabs(V_Norm1(x) / double(n)) < kNegligible)) {
        if (kernel) OrthoRightKer_VQ(x, A);
        Asgn_VV(&w.r, Sub_VV(b, Mul_QV(A, x)));
      } else {
        Asgn_VV(&w.r, b);
      }
      const bool plain = precond == nullptr && kernel == 0;
      int i = 0;
      double previousRho = 0;
      // The norm of r, computed once per residual: the test and the next ρ
      // of the plain loop both use it.
      double rn = V_Norm2(&w.r);
      bool stop = Iter_CheckResidual(0, rn, bn) != 0;
      if (!stop && !std::isfinite(rn)) {
        g_iter.lastBreakdown = 1;
        stop = true;
      }
      Q_SortEl(A);
      Q_FindDiagonal(A);
      if (plain && fusable(A, x) && LinAlgError_Get() == 0) {
        double* xv = x->values;
        double* rv = w.r.values;
        double* pv = w.p.values;
        double* qv = w.q.values;
        double pendingAlpha = 0;  // x += pendingAlpha p is still to be done
        bool pendingStep = false;
        while (!stop && i < maxIter) {
          ++i;
          const double rho = rn * rn;
          if (i == 1) {
            Asgn_VV(&w.p, &w.r);
          } else {
            stepAndDirection(xv, pv, rv, pendingAlpha, rho / previousRho, n);
            pendingStep = false;
          }
          const double pq = productAndDot(A, pv, qv);
          if (pq == 0 || !std::isfinite(pq) || !std::isfinite(rho)) {
            g_iter.lastBreakdown = 1;
            break;
          }
          const double alpha = rho / pq;
          pendingAlpha = alpha;
          pendingStep = true;
          rn = subtractAndNorm(rv, qv, alpha, n);
          previousRho = rho;
          stop = Iter_CheckResidual(i, rn, bn) != 0;
          if (!stop && !std::isfinite(rn)) {
            g_iter.lastBreakdown = 1;
            stop = true;
          }
        }
        if (pendingStep) step(xv, pv, pendingAlpha, n);
        stop = true;
      }
      while (!stop && i < maxIter) {
        ++i;
        double rho;
        SolverVector* direction = &w.r;
        if (plain) {
          rho = rn * rn;
        } else {
          if (precond)
            precond(A, &w.z, &w.r, parameter);
          else
            Asgn_VV(&w.z, &w.r);
          if (kernel) OrthoRightKer_VQ(&w.z, A);
          rho = Mul_VV(&w.r, &w.z);
          direction = &w.z;
        }
        if (i == 1)
          Asgn_VV(&w.p, direction);
        else
          Asgn_VV(&w.p, Add_VV(direction, Mul_SV(rho / previousRho, &w.p)));
        Asgn_VV(&w.q, Mul_QV(A, &w.p));
        const double pq = Mul_VV(&w.p, &w.q);
        if (LinAlgError_Get() != 0) break;
        if (pq == 0 || !std::isfinite(pq) || !std::isfinite(rho)) {
          g_iter.lastBreakdown = 1;
          break;
        }
        const double alpha = rho / pq;
        AddAsgn_VV(x, Mul_SV(alpha, &w.p));
        SubAsgn_VV(&w.r, Mul_SV(alpha, &w.q));
        previousRho = rho;
        rn = V_Norm2(&w.r);
        stop = Iter_CheckResidual(i, rn, bn) != 0;
        if (!stop && !std::isfinite(rn)) {
          g_iter.lastBreakdown = 1;
          stop = true;
        }
      }
      if (kernel) OrthoRightKer_VQ(x, A);
    }
  }
  V_Unlock(b);
  V_Unlock(x);
  Q_Unlock(A);
  return x;
}
