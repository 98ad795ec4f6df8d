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

}  // namespace

void Iter_SetAccuracy(double accuracy) { g_iter.accuracy = accuracy; }

int Iter_CheckResidual(int i, double rn, double bn) {
  if (LinAlgError_Get() != 0) return 1;
  const bool smallB = std::fabs(bn) < kNegligible;
  const int stop = g_iter.accuracy * bn > rn || (smallB && std::fabs((1 + rn) - 1) < kOneTolerance);
  g_iter.lastIterations = i;
  g_iter.lastAccuracy = smallB ? 1.0 : rn / bn;
  g_iter.lastConverged = stop;
  return stop;
}

int Iter_LastIterations() { return g_iter.lastIterations; }
double Iter_LastAccuracy() { return g_iter.lastAccuracy; }
int Iter_LastConverged() { return g_iter.lastConverged; }
int Iter_LastBreakdown() { return g_iter.lastBreakdown; }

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
