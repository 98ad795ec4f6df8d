// Run-wide values that the case reader sets and the run set-up, the worker
// loops and the run driver read on every process.
#pragma once

#include <cstdio>

extern int Run_EndStep;           // last step of the current run (1000)
extern int Conv_WindowSteps;      // convergence window (200)
extern int Conv_StartStep;        // first step at which convergence is tested (100)
extern int Source_Periodic;       // 1 for an analytic sine
extern int Source_WindowEnabled;  // taper of the sources near a fixed end step

// Process 0's summary file, opened by the run driver (null when it could not
// be created), and the end of this job's header in it, where the memory
// report writes.
extern std::FILE* Run_SummaryFile;
extern long Summary_MemoryOffset;
