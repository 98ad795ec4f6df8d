// A worker's run after start-up: receive the case, set up, run the time
// loop that the case asks for, tear down.  Process 0 makes the twin of
// every collective call in the same order (the run driver).
#pragma once

// The worker run: 0 after a complete run and MPI tear-down, 2 when this
// worker is surplus (the caller then finalises MPI).
int Worker_Run();

// The two standard time loops; they return when all configurations and
// groups are done, or at once on control code 2.
void Worker_TimeLoop_NonMagnetic();
void Worker_TimeLoop_Magnetic();

// True when an end-of-run far-field evaluation is due.
bool Worker_FarFieldDue();

// The set-up of sweep configuration c: the grid arrays in case-file units,
// the configuration's parameter records, the parameter region's materials;
// nothing without a sweep.
void Worker_LoadConfiguration(int c);
// The local resets at the start of a run: fields, PML and Mur memory,
// source and monitor accumulators.
void Worker_ResetRunStart();
