// The excitation time signal shared by every source, on the workers and on
// process 0.  Stateless: it only reads the waveform settings of the case
// (records 5 and 81), so it may be called from inside parallel loops.
#pragma once

// The case signal at step n delayed by t seconds (a negative delay reads
// ahead).  The delay splits into whole steps f = floor(t / dt) and a
// fraction x in [0, 1); the result is the signal at the fractional index
// d + x with d = n - f, blended linearly towards the following entry.
// Sampled table: 0 when d < 0, when d + 1 reaches the table's end (the last
// entry only ever enters as the upper neighbour), and at d = 0 with x > 0.
// Analytic signal (Source_Analytic): 0 for d <= 0, no upper limit.
float Excitation_Waveform(int step, float delay);

// The signal at time (step - delay / dt) * dt: a fractional delay blends the
// entry it falls between and the one before it (index step - delay / dt),
// with the guards and the precision of Excitation_Waveform, which blends a
// fractional delay toward the following entry instead (index step -
// floor(q) + frac(q), q = delay / dt). Sources whose components carry
// delays of different fractions of a step (the total-field/scattered-field
// surface, the two passes of a one-way sheet) read their signal here, so
// that the delays between the components hold. A delay less than 1e-3 of a
// step above a whole number of steps is read as Excitation_Waveform reads it.
float Excitation_WaveformArrival(int step, float delay);

// Shape of the analytic signal at time s seconds: 4 trapezoid pulse train
// (rise, hold, fall, then 0 for the rest of the period; a zero rise holds 1
// from the start of the period), 5 sine; 0 for other shapes and for a
// period that is not a positive number.
float Excitation_AnalyticShape(float s);
