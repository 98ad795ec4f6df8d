// Process 0's decay checks of sampled time signals: the window-end
// convergence test asks each output kind's signals whether they have died
// away, and each check raises the run's measures Conv_Value and
// Conv_TimeSignal to its own ratio.
#pragma once

#include <vector>

#include "base/FloatComplex.h"

// 1 / period of the analytic sine of a periodic source (set by the run
// set-up).
extern float Source_SineFrequency;

// Decay check of one signal x at step n (x holds the samples of steps
// 0 .. n - 1): the largest magnitude of the last window against the largest
// of the whole signal; with a periodic source the per-period comparison
// instead.  1 decayed, 0 not.
int TimeSignal_CheckDecay(const std::vector<float>& x, int n);
int TimeSignal_CheckPeriodic(const std::vector<float>& x, int n);
// DFT of v at frequency f with the case's time step.
FloatComplex Signal_DftAtFrequency(const std::vector<float>& v, float f);
