// The excitation time signal shared by every source.
#pragma once

// The amplitude at a step, delay in seconds: the analytic waveform of the
// case, or linear interpolation in the sampled waveform table (0 outside it).
float Excitation_Waveform(int step, float delay);
