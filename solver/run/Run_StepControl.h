// The control tail of a time step, on process 0 and on the workers.
//
// After the outputs of every step process 0 reads the request files and
// decides; the control code, a run extension, the action of the code, the
// convergence stop and the save decision reach the workers by broadcast, in
// this order.  Process 0's half and the workers' half follow each other in
// Run_StepControl.cpp, so that the collective calls of both sides can be
// read side by side.
#pragma once

#include "Master_Run.h"
#include "Run_Control.h"
#include "Run_ProgressLine.h"

// The run driver's two loops: the standard loop (configurations and
// groups) and the periodic loop (configurations only, one run of group 0
// each).  A routine that serves both and differs between them takes the
// loop.
enum class Run_Loop { Standard, Periodic };

// ---- process 0 ----

// Broadcasts the table of output-only saves (configurations x groups ints)
// when it exists.  The workers receive it at the start of a run and, in a
// step, between their frequency-domain and time-domain outputs.
void Master_ShareSaveTable();

// What the request files of a step asked for, before the code goes out.
struct Master_StepRequest {
  int code = Control_Continue;  // the control code to broadcast
  bool endMayMove = false;      // convergence may still extend the run
};

// Process 0's step control of run (c, g) with group id d; the state lives
// across steps and runs.  endStep is the run's end step: Group_EndSteps[g]
// in the standard loop, Run_EndStep in the periodic loop.
class Master_StepControl {
 public:
  bool farFieldDue = false;  // a far-field evaluation is due at every write
  Master_Progress progress;  // the progress table of the current run
  Run_ProgressLine line;     // the console's progress line of the current run

  // Reads the request files, shares the save table and keeps track of the
  // convergence; a new end step or a coming extension rewrites the output
  // index and the progress table for the end it would give.  The standard
  // loop drops a write request while n <= 2 Run_TransitSteps.
  Master_StepRequest readRequests(int c, int g, int n, int& endStep, Run_Loop loop);
  // The progress line and log row after the time-domain outputs of step n.
  void reportProgress(int n, int c, int g, Run_Loop loop);
  // Broadcasts the control code and an extended end step, follows the code
  // and shares the convergence stop (converged: 1 when the run converged).
  // Returns false when all loops are to be left.
  bool shareAndFollow(int c, int g, int d, int n, int& endStep, const Master_StepRequest& request,
                      Run_Loop loop, int& converged);
  // The checkpoint of step n when the timer or a store request asks for
  // one.  Returns false when the far field asked to stop everything.
  bool saveIfDue(int c, int g, int d, int n);

 private:
  int timerCount_ = 1;  // k of the timed checkpoints, once per job

  bool intermediateWrite(int c, int g, int d, int n, Run_Loop loop);
  bool timedSave(int c, int g, int d, int n);
  void showEndStep(int c, int g, int n, int& endStep, int newEnd);
  void takeNewEndStep(int c, int g, int n, int& endStep, Run_Loop loop);
  int shareConvergence(int n, int& endStep);
  // The console line of an extension at step n to endStep steps.
  void announceExtension(int n, int endStep);
};

// ---- workers ----

// The twin of Master_StepControl::shareAndFollow in a run of group id
// groupId: receives the control code and an extended end step, follows the
// code and receives the convergence stop.  Returns false when all loops are
// to be left.
bool Worker_FollowStepControl(int groupId, int n, int& endStep);
// The twin of Master_StepControl::saveIfDue for run (c, g).
bool Worker_SaveIfDue(int c, int g, int groupId, int n);
