// The divergence watchdog of the time loops.
//
// Every Watchdog_Interval steps, and before the end-of-run and intermediate
// result writes, each worker scans its six field arrays for a value that is
// not finite or whose magnitude exceeds Watchdog_FieldBound (no stable run
// comes near it: the case readers bound every amplitude far below it).
// The workers' findings meet on process 0 in one reduction (an int32 minimum
// over the active communicator); when a worker found one, it prints the
// component and the cell, and process 0 stops the job with the step, the
// worker and the component, "Simulation completed" never printed.
//
// Both sides call their half at the same point of the step, under the same
// condition (Watchdog_Due of the step, the same on every process).
#pragma once

// Steps between two scans.
constexpr int Watchdog_Interval = 200;
// Magnitude above which a field value counts as diverged.
constexpr float Watchdog_FieldBound = 1e30f;

// True when the scan after step n is due (n + 1 a multiple of the interval).
inline bool Watchdog_Due(int n) { return (n + 1) % Watchdog_Interval == 0; }

// Process 0: the reduction; stops the job when a worker found a diverged
// value after `steps` steps of the run ("at" says where: "in the time
// loop", "before the end-of-run writes", "before an intermediate write").
void Master_WatchdogCheck(int steps, const char* at);
// A worker: scans the fields, reports a find and takes part in the
// reduction.
void Worker_WatchdogCheck(int steps);

// The first diverged value of a worker's fields: the component (0 .. 5 for
// Ex .. Hz, -1 when there is none), its local cell and value.  Scans the
// given six arrays of (nx + 1) x (ny + 1) x (nz + 1) values.
struct Watchdog_Find {
  int component = -1;
  int i = 0, j = 0, k = 0;
  float value = 0.0f;
};
Watchdog_Find Watchdog_Scan(float*** const fields[6], int nx, int ny, int nz);
// The component's name, "Ex" .. "Hz".
const char* Watchdog_ComponentName(int component);
