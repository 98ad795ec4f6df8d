// The tables whose length a case value sets, outside the grid: step-sized
// tables (the analytic waveform table, the plane wave's incident table),
// frequency tables and the per-run tables of the parameter sweep.  The
// memory report counts them before they exist.
#pragma once

#include <cstdint>

// Most result frequencies a band may give (first to last in steps): a list
// of this many floats is still small on every process, and every table
// sized by it is then counted by the memory estimate.
constexpr int64_t Case_FieldFrequencyLimit = 1000000;

// Steps a wave needs to cross the longest extent of the domain (from the
// grid's global widths and the time step).
int Case_TransitSteps();

// The most steps a run of the case as read can take: a fixed run its step
// count (the command line's, else record 6's), with up to one period more
// for a sine, which the run set-up raises to whole periods; a convergence
// run the end to which it extends itself at most, from 10 transits by 10
// transits while below the transit cap (record 6).
int64_t Case_MostRunSteps();

// Bytes one process holds in the step-sized tables for a run of steps
// (the analytic waveform table and what the plane wave's incident table
// holds beside it); 0 when the case has neither.
double Case_StepTableBytes(int64_t steps);

// Bytes one process (a worker or process 0 alike) will hold in the tables
// above, from the case as read; the run set-up allocates them after the
// memory report.
double Case_MemoryEstimate();
