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

// The phase weights of a running DFT at frequency freq and step n: the E
// samples stand at (n + 1/2) dt, the H samples at n dt; each cosine and sine
// is scaled by the sampling interval M, then by the window factor w.  A sum
// adds sample x cE to its real part and subtracts sample x sE from its
// imaginary part (cH, sH for H samples).
struct DftWeights {
  float cE, sE, cH, sH;
};
DftWeights Monitor_DftWeights(double freq, int n, int M, float w);
// Step n starts a new window of a periodic source's convergence test: the
// workers' running sums restart there.
bool Monitor_DftWindowRestart(int n);
// Process 0 at step n: sets the window index and says whether n is the
// last step of a window that is tested (past the start step and the
// minimum number of windows).  False, the index unchanged, without windows.
bool Monitor_ConvWindowEnd(int n);
// Raises Conv_Value to scale x |(c - p) / (c + p)| for each value c of cur
// and p of prev where |c + p| > 1e-10, and keeps cur in prev (prev first
// takes the size of cur, new places 0).
void Monitor_ConvChange(const std::vector<float>& cur, std::vector<float>& prev, float scale);
