// The conjugate-gradient solve of a toolkit system: single-precision
// unknowns and right-hand side, the matrix in the sparse solver package.
#pragma once

#include "ConjGrad_Compact.h"
#include "ConjGrad_Iterate.h"
#include "Dense_Vector.h"
#include "Solver_Package.h"

#include <cstdint>

// The linear system of one implicit sub-grid.  size is 0 while no system is
// held; the assembly constructs matrix ("A"), x ("x") and b ("b") with
// dimension size.  compact, when built (ConjGrad_BuildCompact from matrix),
// is the copy the unpreconditioned solves run on; whoever changes matrix
// clears it.
struct ImplicitSystem {
  uint32_t size = 0;
  SparseQMatrix matrix{};
  SolverVector x{};
  SolverVector b{};
  ConjGrad_CompactMatrix compact;
};

// What a solve reached: whether the last test passed, the iterations done,
// the relative residual of the last test, and whether it ended at a
// breakdown (then converged is false and x is the last iterate before it).
struct ConjGrad_Result {
  bool converged;
  int iterations;
  double accuracy;
  bool breakdown;
};

// base to the power exponent, by repeated squaring.
double IntegerPower(double base, int exponent);
// target := dense widened (re-created as "v" when the dimensions differ);
// dense := source narrowed, as a column vector.
void SolverVector_FromDense(const DenseVector<float>& dense, SolverVector& target);
void SolverVector_ToDense(const SolverVector& source, DenseVector<float>& dense);

// Solves system.matrix x = b by conjugate gradients from the starting x, to
// the relative accuracy tolerance or maxIterations iterations, in double
// precision on b and x scaled by the power of ten of b's largest magnitude.
// x receives the last iterate in every case; b is left divided by that
// power of ten.  Without a preconditioner and with system.compact built the
// iteration runs on the compact copy (ConjGrad_IterateCompact, on the
// process's OpenMP team).  verbose prints whether the iteration converged.  A pending
// error of the sparse solver package (at entry or from the solve) ends the
// process with the recorded procedure and objects.
ConjGrad_Result ConjugateGradient_Solve(ImplicitSystem& system, DenseVector<float>& x, DenseVector<float>& b,
                                        double tolerance, int maxIterations, PreconditionerFn preconditioner,
                                        double precondParam, bool verbose);
