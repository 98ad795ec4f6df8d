// The conjugate-gradient iteration on the sparse solver package, with its
// accuracy control.
//
// The stopping rule compares the Euclidean norm of the residual with the
// relative accuracy times the norm of the right-hand side; the unit keeps
// what the last test saw.  A breakdown (p . A p of zero or not finite, or a
// residual norm that is not finite) ends the iteration at once, before x
// takes the step, and is recorded for the caller.  One solve at a time.
#pragma once

#include "Solver_Package.h"

// A preconditioner: leaves in z the preconditioned residual of r.
using PreconditionerFn = void (*)(SparseQMatrix* A, SolverVector* z, SolverVector* r, double parameter);

// The relative accuracy of every later test; 1e-8 until set.
void Iter_SetAccuracy(double accuracy);
// Records the test of iteration i (residual norm rn, right-hand-side norm
// bn) and answers 1 when the iteration is to stop: when accuracy * bn > rn,
// or when bn and rn are both negligible.  While a package error is pending
// it answers 1 and records nothing.
int Iter_CheckResidual(int i, double rn, double bn);
// The stopping rule of Iter_CheckResidual alone: no record, no error test.
int Iter_ResidualSmall(double rn, double bn);
// The last test: its iteration count, its relative residual (1.0 when the
// right-hand side is negligible), and whether it passed.
int Iter_LastIterations();
double Iter_LastAccuracy();
int Iter_LastConverged();
// 1 when the last ConjGrad_Iterate ended at a breakdown.
int Iter_LastBreakdown();
// Sets what Iter_LastBreakdown answers (for loops outside this unit).
void Iter_SetBreakdown(int breakdown);

// Solves A x = b from the starting x, at most maxIter iterations; projects
// out A's right null space when it has one.  Returns x.
SolverVector* ConjGrad_Iterate(SparseQMatrix* A, SolverVector* x, SolverVector* b, int maxIter,
                               PreconditionerFn precond, double parameter);
