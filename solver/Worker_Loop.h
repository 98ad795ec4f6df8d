// A worker's run after start-up: receive the case, set up, run the time
// loop that the case asks for, tear down.  Process 0 makes the twin of
// every collective call in the same order (the run driver).
#pragma once

// Control codes that process 0 broadcasts after every step.
enum Control_CodeValue : int {
  Control_Continue = 0,
  Control_EndRun = 1,       // end the run after this step
  Control_LeaveAll = 2,     // leave all loops at once
  Control_WriteNow = 3,     // intermediate end-of-run writes
  Control_NewEndStep = 4    // take the requested end step
};

// The worker run: 0 after a complete run and MPI tear-down, 2 when this
// worker is surplus (the caller then finalises MPI).
int Worker_RunCase();

// The two standard time loops; they return when all configurations and
// groups are done, or at once on control code 2.
void Worker_TimeLoop_NonMagnetic();
void Worker_TimeLoop_Magnetic();

// True when an end-of-run far-field evaluation is due.
bool Worker_FarFieldDue();
