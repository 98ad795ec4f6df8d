// The sampling rule of the running DFTs, shared by the workers' monitors
// and process 0's twins so that both sides reduce at the same steps.
#pragma once

// M = max(1, trunc(Dft_SampleFactor x (1 / Source_FreqHigh) / Case_TimeStep))
// in single precision; 1 when enabled is 0 or the quotient is not a finite
// number within the int range.
int Monitor_DftInterval(int enabled);
// Step n is a sampling step: enabled is 1 and (M <= 1 or n is a multiple
// of M).
bool Monitor_DftSampleStep(int n, int enabled);
