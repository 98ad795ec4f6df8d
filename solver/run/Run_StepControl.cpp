// The control tail of a time step: process 0's half, then the workers'
// half.  Every collective call of one half has its twin in the other, in
// the same order and under the same conditions; the conditions depend only
// on the command line, on case data that every process holds, or on values
// that process 0 broadcast before.
#include "Run_StepControl.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Correlation.h"
#include "Output_Dispatch.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "index/OutputIndex.h"
#include "Resume.h"
#include "Run_Watchdog.h"
#include "Solver_Setup.h"
#include "sources/Excitation_Source.h"
#include "sources/Planewave_Source.h"

namespace {

void barrier() { Comm_Barrier(Mpi_ActiveComm); }

// A run that has not converged is extended while its end step lies below
// this limit.
long long extensionLimit() { return (long long)Run_TransitSteps * Run_MaxTransits; }

long since(std::time_t t) { return long(std::difftime(std::time(nullptr), t)); }

}  // namespace

// ---- process 0 ----

void Master_ShareSaveTable() {
  if (Table_SaveOutputOnly) Parallel_BcastInt(Table_SaveOutputOnly[0], Table_ConfigCount * Table_GroupCount);
}

// The output index and the progress table of run (c, g) as they would be
// with the run ending at newEnd; the run's own end step is left as it is.
void Master_StepControl::showEndStep(int c, int g, int n, int& endStep, int newEnd) {
  const int kept = endStep;
  endStep = newEnd;
  OutputIndex_Write(c, g);
  progress.build(endStep);
  progress.place(n);
  endStep = kept;
}

// Code 4: the requested end step becomes the run's and stays fixed to the
// end of the run.  The standard loop gives it to every later group of the
// configuration as well; the periodic loop rewrites the output index first
// and rebuilds the progress table for it.
void Master_StepControl::takeNewEndStep(int c, int g, int n, int& endStep, Run_Loop loop) {
  const bool periodic = loop == Run_Loop::Periodic;
  if (periodic) OutputIndex_Write(c, g);
  Run_EndFixed[0] = 1;
  if (periodic)
    endStep = Run_RequestedEndStep;
  else
    for (int j = g; j < Group_Count; ++j) Group_EndSteps[std::size_t(j)] = Run_RequestedEndStep;
  Parallel_BcastInt(&endStep);
  Run_EndStep = endStep;
  Source_RebuildAnalyticTable();
  if (periodic) {
    progress.build(endStep);
    progress.place(n);
  } else {
    PlaneWave_BuildIncidentTable();
  }
}

// Shares the convergence state of step n with the workers while the end
// step may still move; returns 1 when the run converged (its end step is
// then n).
int Master_StepControl::shareConvergence(int n, int& endStep) {
  if (Conv_Mode != 1 || Run_EndFixed[0]) return 0;
  int converged = Conv_Reached;
  Parallel_BcastInt(&converged);
  Parallel_BcastInt(&endStep);
  Parallel_BcastInt(&Run_EndFixed[0]);
  if (converged == 1) endStep = n;
  return converged;
}

// The frequency-domain results after step n (control code 3 and timed
// saves); false when the far field asked to stop everything.  Only the
// standard loop marks the write as one (a termination request then does not
// stop its far field) and positions the far-field files first.
bool Master_StepControl::intermediateWrite(int c, int g, int d, int n, Run_Loop loop) {
  Master_WatchdogCheck(n + 1, "before an intermediate write");
  const bool marked = loop == Run_Loop::Standard;
  if (marked) {
    Run_IntermediateWrite = 1;
    if (FarField_Settings.enabled &&
        (FarField_Settings.phiCut || FarField_Settings.thetaCut || FarField_Settings.threeD))
      FarField_Seek_Connector(c, g);
  }
  Excitation_Power_Spectrum_Reduce_Connector(d);
  Master_WriteFrequencyOutputs(c, g, d, n + 1);
  Table_LastCheckStep[c][g] = n;
  if (farFieldDue) {
    barrier();
    FarField_IntermediateEvaluation = 1;
    const bool goOn = FarField_Near2far_Connector(d, g, n + 1);
    FarField_IntermediateEvaluation = 0;
    if (!goOn) {
      if (marked) Run_IntermediateWrite = 0;
      return false;
    }
    barrier();
  }
  if (marked) Run_IntermediateWrite = 0;
  return true;
}

// A timed save writes as the standard loop's intermediate write does, in
// both loops, then checkpoints the run.
bool Master_StepControl::timedSave(int c, int g, int d, int n) {
  if (!intermediateWrite(c, g, d, n, Run_Loop::Standard)) return false;
  Output_Saved_Step[c][g] = n;
  Run_IntermediateWrite = 0;
  Master_Console("\nSimulation saved at n = %d\n", n);
  if (Resume_Checkpoint(c, g, Table_SaveOutputOnly[c][g])) Master_Console("Simulation saved end!!!!!!!!!!!\n");
  return true;
}

Master_StepRequest Master_StepControl::readRequests(int c, int g, int n, int& endStep,
                                                    Run_Loop loop) {
  const bool periodic = loop == Run_Loop::Periodic;
  Master_StepRequest request;
  request.code = Master_CheckRunControlFiles(c, g);
  Master_ShareSaveTable();
  // The request file has been consumed all the same.
  if (!periodic && request.code == Control_WriteNow && n <= 2 * Run_TransitSteps)
    request.code = Control_Continue;

  if (request.code == Control_NewEndStep) showEndStep(c, g, n, endStep, Run_RequestedEndStep);
  request.endMayMove =
      !Run_EndFixed[0] && !Run_StepOptionGiven && request.code != Control_NewEndStep;
  if (request.endMayMove) {
    if (n == endStep - 1 && Conv_Value > Conv_Threshold && !Conv_Reached &&
        (long long)endStep < extensionLimit())
      showEndStep(c, g, n, endStep, endStep + Run_EndStepIncrement);
    // The periodic loop never clears a convergence once reached.
    if (periodic) {
      if (Conv_Threshold > Conv_Value) Conv_Reached = 1;
    } else {
      // Decayed time signals do not end a run whose excitations still feed
      // the model.
      Conv_Reached = Conv_Threshold > Conv_Value && !Conv_ExcitationActive ? 1 : 0;
    }
  }
  return request;
}

void Master_StepControl::reportProgress(int n, int c, int g, Run_Loop loop) {
  if (!progress.due(n)) return;
  const int q = int(float(progress.p) * progress.u);
  if (q != 100) {
    char text[64];
    std::snprintf(text, sizeof text,
                  loop == Run_Loop::Periodic ? "n = %d,  %3d%%  completed " : "n = %d,  %3d%%  completed", n, q);
    line.show(text, q);
  }
  ++progress.p;
  if (int(progress.u * float(progress.p)) < 100)
    Master_LogConvergence(n, progress.u * float(progress.p), c, g);
  std::fflush(stdout);
}

bool Master_StepControl::shareAndFollow(int c, int g, int d, int n, int& endStep,
                                        const Master_StepRequest& request, Run_Loop loop,
                                        int& converged) {
  int code = request.code;
  Parallel_BcastInt(&code);
  bool extended = false;
  if (request.endMayMove && n == endStep - 1 && (long long)endStep < extensionLimit()) {
    endStep += Run_EndStepIncrement;
    Parallel_BcastInt(&endStep);
    extended = true;
  }
  switch (code) {
    case Control_EndRun:
      endStep = n;
      break;
    case Control_LeaveAll:
      return false;
    case Control_WriteNow:
      if (!Case_SweepFlag && !intermediateWrite(c, g, d, n, loop)) return false;
      break;
    case Control_NewEndStep:
      takeNewEndStep(c, g, n, endStep, loop);
      break;
    case Control_BarrierOnly:
      barrier();
      break;
    default:
      break;
  }
  converged = shareConvergence(n, endStep);
  // An extension that stands (no stop at this step) is said once, so that
  // the percentages falling back to the longer run's are explained.
  if (extended && endStep > n + 1) announceExtension(n, endStep);
  return true;
}

void Master_StepControl::announceExtension(int n, int endStep) {
  char level[48];
  if (Conv_Threshold > 0.0f)
    std::snprintf(level, sizeof level, "%.3g dB", 20.0 * std::log10(double(Conv_Threshold)));
  else
    std::snprintf(level, sizeof level, "the level %g", double(Conv_Threshold));
  char text[192];
  std::snprintf(text, sizeof text, "The run has not converged to %s at n = %d: it is extended to %d steps.\n", level,
                n, endStep);
  line.note(text);
}

bool Master_StepControl::saveIfDue(int c, int g, int d, int n) {
  int saveNow = 0;
  const float hours = float(since(std::time_t(Run_StartTime))) / 3600.0f;
  if (hours > float(timerCount_) * Cli_TimerHours) {
    saveNow = 1;
    ++timerCount_;
  }
  if (Run_SaveRequest[0]) saveNow = 1;
  Parallel_BcastInt(&Run_SaveRequest[0]);
  Parallel_BcastInt(&saveNow);
  if (Run_SaveRequest[1] || Run_SaveRequest[0]) {
    if (saveNow && !timedSave(c, g, d, n)) return false;
    Run_SaveRequest[0] = 0;
  }
  return true;
}

// ---- workers ----

namespace {

// The twin of Master_StepControl::intermediateWrite: the results after step
// m - 1; false when the far field asked to stop everything.
bool WriteResultsNow(int groupId, int m) {
  Worker_WatchdogCheck(m);
  ExcitationVoltage_InputPower(groupId);
  Field_Output_Write_End(groupId, m);
  return FarField_WriteIntermediate(groupId, m) != 2;
}

}  // namespace

bool Worker_FollowStepControl(int groupId, int n, int& endStep) {
  int code = Control_Continue;
  Parallel_BcastInt(&code);
  if (!Run_EndFixed[0] && !Run_StepOptionGiven && code != Control_NewEndStep &&
      n == endStep - 1 && (long long)endStep < extensionLimit())
    Parallel_BcastInt(&endStep);
  switch (code) {
    case Control_EndRun:
      endStep = n;
      break;
    case Control_LeaveAll:
      return false;
    case Control_WriteNow:
      if (!Case_SweepFlag && !WriteResultsNow(groupId, n + 1)) return false;
      break;
    case Control_NewEndStep:
      Parallel_BcastInt(&endStep);
      Run_EndFixed[0] = 1;
      Run_EndStep = endStep;
      Source_RebuildAnalyticTable();
      PlaneWave_BuildIncidentTable();
      break;
    default:
      break;
  }
  if (Conv_Mode == 1 && Run_EndFixed[0] == 0) {
    int converged = 0;
    Parallel_BcastInt(&converged);
    Parallel_BcastInt(&endStep);
    Parallel_BcastInt(&Run_EndFixed[0]);
    if (converged == 1) endStep = n;
  }
  return true;
}

bool Worker_SaveIfDue(int c, int g, int groupId, int n) {
  int saveNow = 0;
  Parallel_BcastInt(&Run_SaveRequest[0]);
  Parallel_BcastInt(&saveNow);
  const bool saving = Run_SaveRequest[1] || Run_SaveRequest[0];
  if (saving && saveNow) {
    if (!WriteResultsNow(groupId, n + 1)) return false;
    Resume_Checkpoint(c, g, Table_SaveOutputOnly[c][g]);
  }
  if (saving) Run_SaveRequest[0] = 0;
  return true;
}
