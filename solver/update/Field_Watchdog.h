// The scan of the divergence watchdog: the first value of a worker's field
// arrays that is not finite or whose magnitude exceeds Watchdog_FieldBound.
// The watchdog itself (when it scans, and the stop) is run/Run_Watchdog.
#pragma once

// Magnitude above which a field value counts as diverged.
constexpr float Watchdog_FieldBound = 1e30f;

// The first diverged value of a worker's fields: the component (0 .. 5 for
// Ex .. Hz, -1 when there is none), its local cell and value.  Scans the
// given six arrays of (nx + 1) x (ny + 1) x (nz + 1) values.
struct Watchdog_Find {
  int component = -1;
  int i = 0, j = 0, k = 0;
  float value = 0.0f;
};
Watchdog_Find Watchdog_Scan(float*** const fields[6], int nx, int ny, int nz);
// The component's name, "Ex" .. "Hz" for 0 .. 5; 6 and 7 name a sub-grid's
// E and H unknowns ("the sub-grid E", "the sub-grid H"), which the
// watchdog scans after the six arrays.
const char* Watchdog_ComponentName(int component);
