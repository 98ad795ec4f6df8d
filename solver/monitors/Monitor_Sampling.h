// The sampling rule of the running DFTs, shared by the workers' monitors
// and process 0's twins so that both sides reduce at the same steps.
#pragma once

#include <cstdint>
#include <vector>

// M = max(1, trunc(Dft_SampleFactor x (1 / Source_FreqHigh) / Case_TimeStep))
// in single precision; 1 when enabled is 0 or the quotient is not a finite
// number within the int range.
int Monitor_DftInterval(int enabled);
// Step n is a sampling step: enabled is 1 and (M <= 1 or n is a multiple
// of M).
bool Monitor_DftSampleStep(int n, int enabled);
// The schedule of a time-domain plane monitor at step n: with a step list,
// n is one of its steps; otherwise s <= n <= min(e, runEnd) and (n - s) is
// a multiple of the interval, where s is 0 for first = -1, e is runEnd for
// last = -1, and an interval of 0 or less counts as 1.
bool Monitor_ScheduleStep(int32_t first, int32_t last, int32_t interval, const std::vector<int32_t>& steps,
                          int n, int runEnd);
