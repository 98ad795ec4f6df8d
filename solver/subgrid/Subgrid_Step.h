// The two sub-grid steps of every coarse time step: after the coarse H
// update the coarse H on each sub-grid's boundary faces goes to its owner,
// the owner advances the sub-grid by one implicit step, and the new H of the
// shell and the inner box is written back into the coarse H of every worker
// that holds part of the outer box; after the coarse E update the new E is
// written back the same way.
#pragma once

#include <cstdint>

struct Subgrid_SolverState;

// One implicit step of a sub-grid's state at coarse step n: the increment
// of e solved from zero (the scheme of Subgrid_System.h, relative accuracy
// 1e-7 of the increment's right-hand side, at most 200 iterations), then h
// from the averaged E through the curl and reluctivity factors.  A solve
// that breaks down stops the job with a message naming the sub-grid.
void Subgrid_Implicit_Update(Subgrid_SolverState& state, int n, int s);

void Subgrid_H_Field_Update(int n);

struct Subgrid_Record;
// The coarse H that the owner writes back at the inner-box position
// (x, y, z) (relative coarse indices of the outer box) of component c:
// the middle fine face's unknown over its dual length.
float Subgrid_H_CoarseValue(const Subgrid_Record& record, const Subgrid_SolverState& state, int x, int y, int z,
                            int c);
// The coarse E that the owner writes back at the inner-box position
// (x, y, z) of component c: the line integral over the coarse edge's chain
// of fine edges over the coarse width.
float Subgrid_E_CoarseValue(const Subgrid_Record& record, const Subgrid_SolverState& state, int x, int y, int z,
                            int c);
void Subgrid_E_Field_Update(int n);

// What the solves of this worker reached: steps, steps whose solve ended
// without the accuracy, the worst relative residual of those, and the most
// iterations a solve took; and the wall-clock seconds spent in the implicit
// steps and, within them, in the solves (for the benchmarks).
struct Subgrid_StepCounts {
  int64_t steps = 0;
  int64_t unconverged = 0;
  double worstAccuracy = 0.0;
  int mostIterations = 0;
  int64_t iterations = 0;
  double stepSeconds = 0.0;
  double solveSeconds = 0.0;
};
extern Subgrid_StepCounts Subgrid_Counts;
void Subgrid_ResetStepCounts();

// The divergence watchdog's scan of the sub-grids this worker owns: the
// first unknown of a sub-grid's E (then its H), in sub-grid order, that is
// not finite or whose magnitude exceeds `bound`.  `region` is -1 when
// there is none; `field` is 0 for E and 1 for H, `unknown` 1-based.
struct Subgrid_Divergence {
  int region = -1;
  int field = 0;
  uint32_t unknown = 0;
  float value = 0.0f;
};
Subgrid_Divergence Subgrid_WatchdogScan(float bound);
