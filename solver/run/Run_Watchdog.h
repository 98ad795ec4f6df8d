// The divergence watchdog of the time loops.
//
// Every Watchdog_Interval steps, and before the end-of-run and intermediate
// result writes, each worker scans its six field arrays (then the E and H
// unknowns of the sub-grids it owns) for a value that is not finite or
// whose magnitude exceeds Watchdog_FieldBound (no stable run comes near it:
// the case readers bound every amplitude far below it).
// The workers' findings meet on process 0 in one reduction (an int32 minimum
// over the active communicator); when a worker found one, it prints the
// component and the cell, and process 0 stops the job with the step, the
// worker and the component, "Simulation completed" never printed.
//
// Both sides call their half at the same point of the step, under the same
// condition (Watchdog_Due of the step, the same on every process).
#pragma once

#include "update/Field_Watchdog.h"

// Steps between two scans.
constexpr int Watchdog_Interval = 200;

// True when the scan after step n is due (n + 1 a multiple of the interval).
inline bool Watchdog_Due(int n) { return (n + 1) % Watchdog_Interval == 0; }

// Process 0: the reduction; stops the job when a worker found a diverged
// value after `steps` steps of the run ("at" says where: "in the time
// loop", "before the end-of-run writes", "before an intermediate write").
void Master_WatchdogCheck(int steps, const char* at);
// A worker: scans the fields, reports a find and takes part in the
// reduction.
void Worker_WatchdogCheck(int steps);
