/*
 * Solves a single-precision linear system in double precision through the sparse solver package.
 * ConjugateGradient_Solve scales b and x, widens them into the system's package vectors, sets the
 * accuracy, runs one of two conjugate-gradient loops, then narrows the iterate into x and undoes
 * the scaling there. The outcome is read from the Iter_ records, which all solves share, so it is
 * copied into the result before returning. Package errors stay pending until looked at, hence the
 * checks between the stages.
 */
#include "ConjGrad_Solve.h"

#include "Numerics_Message.h"

#include <cmath>
#include <iostream>

namespace {

// A package error leaves the solve without a result: the sub-grid's
// unknowns would silently read as zeros.  It ends the process instead.
void endOnPackageError() {
  if (LinAlgError_Get() != 0) Numerics_Fatal(LinAlgError_Describe());
}

}  // namespace

// Takes the exponent's bits lowest first while square runs through base to the 1, 2, 4, 8: for 10
// to the 5 (binary 101) result goes 1, 10, 100000. A negative exponent is negated in unsigned
// arithmetic, so the smallest int does not overflow.
double IntegerPower(double base, int exponent) {
  unsigned long long e = exponent < 0 ? 0ull - (unsigned long long)(long long)exponent : (unsigned long long)exponent;
  double result = 1.0, square = base;
  while (e) {
    if (e & 1u) result *= square;
    square *= square;
    e >>= 1;
  }
  return exponent < 0 ? 1.0 / result : result;
}

void SolverVector_FromDense(const DenseVector<float>& dense, SolverVector& target) {
  if (V_GetDim(&target) != dense.size) {
    V_Destroy(&target);
    V_Constr(&target, "v", dense.size, 0, 1);
  }
  // Checked before target.values is touched, since re-creating the vector may have recorded an
  // error.
  endOnPackageError();
  double* y = target.values;
  const float* x = dense.data.get();
  // Package vectors count from slot 1, dense arrays from 0.
  for (uint32_t i = 0; i < dense.size; ++i) y[i + 1] = double(x[i]);
}

void SolverVector_ToDense(const SolverVector& source, DenseVector<float>& dense) {
  endOnPackageError();
  const uint64_t n = V_GetDim(&source);
  if (dense.size != n || !dense.data) {
    dense.data.reset(new float[n]);
    dense.size = uint32_t(n);
  }
  dense.orientation = 1;
  float* y = dense.data.get();
  const double* x = source.values;
  for (uint64_t i = 0; i < n; ++i) y[i] = float(x[i + 1]);
}

ConjGrad_Result ConjugateGradient_Solve(ImplicitSystem& system, DenseVector<float>& x, DenseVector<float>& b,
                                        double tolerance, int maxIterations, PreconditionerFn preconditioner,
                                        double precondParam, bool verbose) {
  endOnPackageError();
  // The power of ten of b's largest magnitude.  A magnitude that is not
  // finite, or so small that its inverse power of ten overflows a float,
  // leaves the vectors unscaled.
  const double m = double(b.maxAbs());
  double s = 1.0;
  bool scaled = m != 0.0 && std::isfinite(m);
  if (scaled) {
    // A largest magnitude of 2500 gives floor(3.39) = 3 and s = 1000, so b peaks at 2.5; 0.02
    // gives s = 0.01.
    s = IntegerPower(10.0, int(std::floor(std::log10(m))));
    const float inverse = float(1.0 / s);
    scaled = std::isfinite(inverse);
    if (scaled) {
      b *= inverse;
      x *= inverse;
    }
  }
  SolverVector_FromDense(b, system.b);
  SolverVector_FromDense(x, system.x);
  Iter_SetAccuracy(tolerance);
  const uint64_t n = system.compact.dim;
  if (preconditioner == nullptr && system.compact.built() && V_GetDim(&system.x) == n &&
      V_GetDim(&system.b) == n && system.x.multiplier == 1.0 && system.b.multiplier == 1.0)
    ConjGrad_IterateCompact(system.compact, &system.x, &system.b, maxIterations);
  else
    ConjGrad_Iterate(&system.matrix, &system.x, &system.b, maxIterations, preconditioner, precondParam);
  // Must precede the reads below: with an error pending, Iter_CheckResidual records nothing and
  // the Iter_ values would describe an earlier test.
  endOnPackageError();
  SolverVector_ToDense(system.x, x);
  const ConjGrad_Result result{Iter_LastConverged() != 0 && Iter_LastBreakdown() == 0, Iter_LastIterations(),
                               Iter_LastAccuracy(), Iter_LastBreakdown() != 0};
  if (verbose) {
    if (result.breakdown) {
      std::cout << "cg broke down after iteration " << Iter_LastIterations() << std::endl;
      std::cout << "The iterate returned has relative residual " << Iter_LastAccuracy() << std::endl;
    } else if (Iter_LastIterations() == maxIterations) {
      std::cout << "cg stopped at iteration " << maxIterations << std::endl;
      std::cout << "without converging to the desired tolerance " << tolerance << std::endl;
      std::cout << "because the maximum number of iterations was reached." << std::endl;
      std::cout << "The iterate returned (number " << maxIterations << ") has relative residual "
                << Iter_LastAccuracy() << std::endl;
    } else {
      std::cout << "cg converged at iteration " << Iter_LastIterations() << std::endl;
      std::cout << "to a solution with relative residual " << Iter_LastAccuracy() << std::endl;
    }
  }
  // A (x / s) = b / s has the same matrix, so multiplying the iterate by s suffices.
  if (scaled) x *= float(s);
  return result;
}
