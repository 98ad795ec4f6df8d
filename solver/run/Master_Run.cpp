// Process 0's run driver.
//
// Every collective call below has its twin in the workers' run (the worker
// run and its time loops), in the same order and under the same
// conditions.  Every decision that changes the sequence (control code, run
// extension, convergence stop, save now) is made on process 0 and broadcast
// before either side acts on it; the control tail of every step, which makes
// them, is in Run_StepControl.cpp with the workers' half beside it.
#include "Master_Run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "power/CurrentOnSurface.h"
#include "sources/Excitation_Source.h"
#include "farfield/FarField.h"
#include "farfield/PBC_RT.h"
#include "frame/Grid.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "frame/Memory_Report.h"
#include "case/Opt_Parameters.h"
#include "index/OutputIndex.h"
#include "Output_Dispatch.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Case_Excitation.h"
#include "circuit/LumpedWavePort.h"
#include "Resume.h"
#include "Run_Control.h"
#include "Run_StepControl.h"
#include "Run_Watchdog.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"
#include "Solver_Setup.h"

namespace {

const char* const kNoProjectMessage = "No project file name was specified, program stop! \n";
const char* const kRule = "\n--------------------------------------------------------------------------\n";

std::time_t now() { return std::time(nullptr); }
long since(std::time_t t) { return long(std::difftime(now(), t)); }

void barrier() { Comm_Barrier(Mpi_ActiveComm); }

// A result file whose writes failed is named on the console and in the
// summary as the failure is noticed.
void reportLostFile(const char* message) { Master_ConsoleAndSummary("%s", message); }

// The closing account of a job some of whose result files could not be
// written, or hold a NaN or an infinity (their results are not valid): how
// many, and the first of them; one and more give the reason for one file
// and for several.
void reportIncompleteResults(const std::vector<std::string>& files, const char* one = "could not be written",
                             const char* more = "could not be written") {
  const std::size_t shown = std::min<std::size_t>(files.size(), 3);
  Master_ConsoleAndSummary("\nThe results of this job are incomplete: %d result file%s %s:\n",
                           int(files.size()), files.size() == 1 ? "" : "s", files.size() == 1 ? one : more);
  for (std::size_t i = 0; i < shown; ++i) Master_ConsoleAndSummary("  %s\n", files[i].c_str());
  if (files.size() > shown) Master_ConsoleAndSummary("  and %d more, named above\n", int(files.size() - shown));
}

// Time lines: "<< %2d:%2d:%2d >>" with the driver's own padding.
void timeLine(FILE* to, const char* format, long seconds) {
  const Run_Duration d = Run_SplitSeconds(seconds);
  if (to == stdout)
    Master_Console(format, int(d.hours), int(d.minutes), int(d.seconds));
  else
    Master_Summary(format, int(d.hours), int(d.minutes), int(d.seconds));
}

}  // namespace

// ---- progress table ----

void Master_Progress::build(int endStep) {
  N = endStep;
  table[0] = 0;
  for (int k = 1; k < 100; ++k) {
    if (N >= 100)
      table[k] = int(double(float(k) * float(N)) / 100.0);
    else
      table[k] = k;
  }
  table[100] = -1;  // never reached: p stops at 100
  if (N >= 100)
    u = 1.0f;
  else
    u = N > 1 ? 100.0f / float(N - 1) : 100.0f;
}

void Master_Progress::place(int n) {
  p = 0;
  for (int i = 0; i <= n; ++i)
    if (p < 100 && table[p] == i && table[p] < N - 1) ++p;
  if (p < 100) ++p;
}

bool Master_Progress::due(int n) const { return p < 100 && table[p] == n && table[p] < N - 1; }

bool Master_FindCaseArgument(int argc, char** argv, std::string& casePath,
                             std::string& projectPath) {
  bool found = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (Options_IsCaseArgument(arg)) {
      casePath = arg;
      projectPath = arg.substr(0, arg.size() - 4);
      found = true;
    }
  }
  return found;
}

namespace {

// State of the driver that lives across steps and runs.
struct Driver {
  bool leaveAll = false;
  Master_StepControl control;

  // Start step of run (c, g) and, for a resumed run, its end step.
  int startStep(int c, int g, int d, int& endStep) {
    Run_ActiveFileIndex = 0;
    if (!Run_ResumeRequested) return 0;
    const int S = Output_Saved_Step[c][g];
    const bool saved = Table_Saved[c][g] == 1;
    const int n = saved ? S + 1 : 0;
    Conv_Value = Table_Convergence[c][g];
    auto extendOrStop = [&](bool notConverged) {
      if (notConverged)
        endStep = Table_EndStep[c][g] > S + 1 ? Table_EndStep[c][g] : S + Run_EndStepIncrement;
      else
        endStep = S - 1;
    };
    if (Resume_FromFirstRun == 1) {
      if (!Run_StepOptionGiven && Cli_DbGiven) extendOrStop(Conv_Value > Conv_Threshold);
    } else if (!Run_EndFixed[0]) {
      extendOrStop(Conv_Value > Conv_Threshold);
    }
    Resume_Restore(c, g, d, Table_SaveOutputOnly[c][g]);
    return n;
  }

  // ---- pieces of both loops ----
  std::time_t startConfiguration(int c);
  static void reopenStatusFile();
  static void initializationTime(std::time_t tConfig);
  int startRun(int c, int g, int d, Run_Loop loop);
  static void beginStep(int c, int g, int n, int endStep);
  static void reportUpdateEnd(int converged);
  void closingProgress(int c, int g, int d, int n);
  static void fieldUpdateTime(long seconds, Run_Loop loop);
  static void frequencyTime(std::time_t tFreq);
  static void stepCountLines(int n);
  bool farFieldAtEnd(int c, int g, int d, int n, Run_Loop loop);
  static void reportConvergence(int converged, Run_Loop loop);
  static void saveAfterRun(int c, int g, int n);
  static void totalTime(std::time_t t0);

  // ---- the standard loop ----
  void standardRun(int c, int g, int d, int keptEndFixed);
  void endOfStandardRun(int c, int g, int d, int n, int converged, std::time_t tRun,
                        int keptEndFixed);
  void standardLoop(std::time_t t0);

  // ---- the periodic loop ----
  void periodicRun(int c);
  void endOfPeriodicRun(int c, int n, int converged, std::time_t tRun);
  void periodicLoop(std::time_t t0);

  // The job's exit status: 1 when a result file could not be written.
  int finalPhase();
};

// Configuration c: its index and, in a sweep, its parameter records and
// texts.  Returns the configuration's start time.
std::time_t Driver::startConfiguration(int c) {
  Run_ConfigIndex = c;
  const std::time_t tConfig = now();
  if (Case_SweepFlag) {
    const int C = int(Opt_ConfigMap.size());
    Grid_DivideByUnitScale_Connector();
    Opt_LoadConfiguration_Connector(Case_Stream, c);
    Grid_MultiplyByUnitScale_Connector();
    Master_Console("\n\nSimulating %d of %d parameter configuration \n\n", c + 1, C);
    Master_Summary("%s", kRule);
    Master_Summary("\nSimulating %d of %d parameter configuration \n", c + 1, C);
  }
  return tConfig;
}

// The status file holds the log of the current run only.
void Driver::reopenStatusFile() {
  if (!Master_OpenStatusFile())
    Solver_Fatal("Open file %s to write failed \n", Run_FilePath("VEXO_Status.txt").c_str());
}

void Driver::initializationTime(std::time_t tConfig) {
  timeLine(nullptr, "\n\nTime for initialization:                << %2d:%2d:%2d      >>\n",
           since(tConfig));
}

// The start step and end step of run (c, g), shared with the workers, and
// the progress table placed at the start step.  The periodic loop builds
// the table for Run_EndStep as it stands and takes the run's end step into
// Run_EndStep only afterwards.
int Driver::startRun(int c, int g, int d, Run_Loop loop) {
  int& endStep = Group_EndSteps[std::size_t(g)];
  int n = startStep(c, g, d, endStep);
  Parallel_BcastInt(&n);
  Parallel_BcastInt(&endStep);
  control.progress.build(loop == Run_Loop::Periodic ? Run_EndStep : endStep);
  control.line.restart();
  if (n == 0)
    control.progress.p = 0;
  else
    control.progress.place(n);
  return n;
}

// The head of step n up to its barrier.
void Driver::beginStep(int c, int g, int n, int endStep) {
  Table_EndStep[c][g] = endStep;
  Output_Saved_Step[c][g] = n;
  Run_EndStep = endStep;
  Source_WindowFactor = Source_TaperFactor(n);
  barrier();
}

// Console and summary lines on how the update of a run ended.
void Driver::reportUpdateEnd(int converged) {
  if (converged == 1) {
    Master_ConsoleAndSummary("\nConvergent solution reached.\n");
  } else {
    Master_Console("\nUpdate procedure completed.\n");
    // Only a run whose end could still move was stopped by the transit
    // limit; one of a fixed step count (the case's, -s or a new end step)
    // ran its steps.
    if (Conv_Mode == 1 && !Run_StepOptionGiven && !Run_EndFixed[0])
      Master_Summary("\nUpdate stopped , %d loops reached.\n\n", Run_MaxTransits);
    else
      Master_Summary("\nUpdate procedure completed.\n");
  }
}

// The closing progress line of a run of n steps and its log row (the
// periodic loop has one group).
void Driver::closingProgress(int c, int g, int d, int n) {
  char text[96];
  if (Group_Count == 1)
    std::snprintf(text, sizeof text, "n = %d,  %3d%%  completed \n", n - 1, 100);
  else
    std::snprintf(text, sizeof text, "Group Id = %d,  n = %d,  %3d%%  completed \n", d, n - 1, 100);
  control.line.close(text);
  Master_LogConvergence(n - 1, 100.0f, c, g);
}

void Driver::fieldUpdateTime(long seconds, Run_Loop loop) {
  const char* console;
  if (loop == Run_Loop::Periodic)
    console = "\n\nTime for Field update:                  << %2d:%2d:%2d >>\n\n";
  else if (Group_Count == 1)
    console = "\nTime for Field update:                  << %2d:%2d:%2d >>\n";
  else
    console = "Time for Field update:                  << %2d:%2d:%2d      >>\n";
  timeLine(stdout, console, seconds);
  timeLine(nullptr, "Time for Field update:                  << %2d:%2d:%2d      >>\n", seconds);
}

void Driver::frequencyTime(std::time_t tFreq) {
  timeLine(stdout, "Time for Frequency Domain output:       << %2d:%2d:%2d      >>\n", since(tFreq));
  timeLine(nullptr, "Time for Frequency Domain output:       << %2d:%2d:%2d      >>\n", since(tFreq));
}

void Driver::stepCountLines(int n) {
  Master_Summary("Number of time steps:                   <<  %-12d >>\n", n);
  Master_Summary("Width of time window:                   <<  %.3ens >>\n\n",
                 double(float(n) * Case_TimeStep) * 1e9);
}

// The far field at the end of run (c, g) of n steps; false when it asked to
// stop everything.  The periodic loop reduces the excitation spectrum here,
// the standard loop before its frequency-domain outputs.
bool Driver::farFieldAtEnd(int c, int g, int d, int n, Run_Loop loop) {
  barrier();
  const std::time_t tFar = now();
  // Every evaluation overwrites its own run's records.
  FarField_Seek_Connector(c, g);
  if (loop == Run_Loop::Periodic) Excitation_Power_Spectrum_Reduce_Connector(d);
  if (!FarField_Near2far_Connector(d, g, n)) return false;
  timeLine(stdout, "Time for Far Field calculation:         << %2d:%2d:%2d >>\n", since(tFar));
  timeLine(nullptr, "Time for Far Field calculation:         << %2d:%2d:%2d >>\n", since(tFar));
  barrier();
  return true;
}

// The convergence report of the summary at the end of a run.  The standard
// loop always gives the time-domain line and, when the run converged, the
// total.  The periodic loop reports only when the run converged or runs in
// convergence mode, and then always gives the total; when the run
// converged, also the S-parameter and power lines (where ports exist).
void Driver::reportConvergence(int converged, Run_Loop loop) {
  const bool periodic = loop == Run_Loop::Periodic;
  const bool reached = converged == 1;
  if (periodic && !reached && Conv_Mode != 1) return;
  if (!periodic || reached) Conv_Value = std::max(Conv_TimeSignal, Conv_Value);
  Master_Summary(reached ? "\nTime domain signal convergency:         <<  %.2e   >>\n"
                         : "\nTime domain signal convergency:         <<  %.2e    >>\n",
                 double(Conv_TimeSignal));
  if (!periodic) {
    if (reached)
      Master_Summary("Total convergency:                      <<  %.2e   >>\n", double(Conv_Value));
    return;
  }
  if (reached && (LumpedWavePort_Connector_List || Port_Output_Connector_List)) {
    Conv_Value = std::max(Conv_SParam, Conv_Value);
    Master_Summary("S_parameter convergency:                <<  %.2e    >>\n", double(Conv_SParam));
    if (Conv_PowerCheck) {
      Conv_Value = std::max(Conv_Power, Conv_Value);
      Master_Summary("Power Convergency:                      <<  %.2e    >>\n", double(Conv_Power));
    }
  }
  Master_Summary(reached ? "Total convergency:                      <<  %.2e    >>\n\n"
                         : "Total convergency:                      <<  %.2e    >>\n",
                 double(Conv_Value));
}

// The save after run (c, g) of n steps: a checkpoint when one is asked for,
// else the frequency-domain state when there are several groups.
void Driver::saveAfterRun(int c, int g, int n) {
  // A store request read during the run's last step (or a run of no step)
  // counts on every process alike.
  Parallel_BcastInt(&Run_SaveRequest[0]);
  const bool store = Run_StoreAtEnd || Run_SaveRequest[1] || Run_SaveRequest[0];
  if (!store && Group_Count < 2) return;
  Output_Saved_Step[c][g] = n - 1;
  Table_EndStep[c][g] = Group_EndSteps[std::size_t(g)];
  Master_Console(store ? "\nSimulation saving after simulation\n"
                       : "\nFrequency Output saving after simulation\n");
  if (Resume_Checkpoint(c, g, Table_SaveOutputOnly[c][g]))
    Master_Console(store ? "Simulation saved end!!!!!!!!!!!\n" : "Frequency Output saved end!!!!!!!!!!!\n");
}

void Driver::totalTime(std::time_t t0) {
  const long total = since(t0);
  timeLine(stdout, "\n\nTotal running time :                    << %2d:%2d:%2d >>\n\n", total);
  Master_Summary("--------------------------------------------------------------------------\n");
  timeLine(nullptr, "Total running time :                    << %2d:%2d:%2d      >>\n", total);
  Data_Stream::FlushAllFiles();
  if (Data_Stream::FailedWrites().empty() && Data_Stream::NonFiniteFiles().empty())
    Master_Console("Simulation completed. \n");
  else
    Master_Console("Simulation ended with incomplete results. \n");
}

void Driver::standardRun(int c, int g, int d, int keptEndFixed) {
  const int G = Group_Count;
  Run_GroupIndex = g;
  const std::time_t tRun = now();
  Conv_Value = 1.0f;
  Run_EndFixed[0] = keptEndFixed;
  int converged = 0;
  Conv_Reached = 0;
  Conv_ExcitationActive = 0;

  Master_ResetRunOutputs(c, g);
  int voltages = 0, currents = 0;
  Excitation_CountActive(d, voltages, currents);
  Port_Excitation_CountInGroup(d);
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector)
    CurrentOnSurface_WriteMesh_Connector(o, c, g);

  reopenStatusFile();
  if (G > 1) Master_ConsoleAndSummary("\n\nVEXO is updating %2d of %2d group....... \n", g + 1, G);
  Source_WindowFactor = 1.0f;
  TDR_State = TDR_StateRecord{};

  // A termination or end-step request waiting at the start of a run is
  // consumed without effect; a store or threshold request takes effect.
  Master_CheckRunControlFiles(c, g);
  Master_ShareSaveTable();

  int& endStep = Group_EndSteps[std::size_t(g)];
  int n = startRun(c, g, d, Run_Loop::Standard);

  for (; n < endStep; ++n) {
    beginStep(c, g, n, endStep);
    Excitation_Power_Output_Connector(n, d, g, c);
    Master_CheckOutputConvergence(n, c, g, d);
    const Master_StepRequest request = control.readRequests(c, g, n, endStep, Run_Loop::Standard);
    Master_RecordTimeOutputs(n, c, g, d);
    control.reportProgress(n, c, g, Run_Loop::Standard);
    if (Watchdog_Due(n)) Master_WatchdogCheck(n + 1, "in the time loop");
    if (!control.shareAndFollow(c, g, d, n, endStep, request, Run_Loop::Standard, converged) ||
        !control.saveIfDue(c, g, d, n)) {
      leaveAll = true;
      return;
    }
    Output_Saved_Step[c][g] = n;
    Table_Convergence[c][g] = std::fabs(Conv_Value);
  }
  endOfStandardRun(c, g, d, n, converged, tRun, keptEndFixed);
}

void Driver::endOfStandardRun(int c, int g, int d, int n, int converged, std::time_t tRun,
                              int keptEndFixed) {
  Master_WatchdogCheck(n, "before the end-of-run writes");
  Group_StepsDone[std::size_t(g)] = n;
  Master_CloseOutputFiles(c, g);
  const std::time_t tEnd = now();
  closingProgress(c, g, d, n);
  reportUpdateEnd(converged);
  fieldUpdateTime(long(std::difftime(tEnd, tRun)), Run_Loop::Standard);

  const std::time_t tFreq = now();
  Excitation_Power_Spectrum_Reduce_Connector(d);
  if (Conv_MajorCheck) {
    Table_LastCheckStep[c][g] = 0;
    Master_ApplyPortWindows();
  }
  Master_WriteFrequencyOutputs(c, g, d, n);
  frequencyTime(tFreq);
  stepCountLines(n);

  if (control.farFieldDue && !farFieldAtEnd(c, g, d, n, Run_Loop::Standard)) {
    leaveAll = true;
    return;
  }
  OutputIndex_Write(c, g);
  Run_EndFixed[0] = keptEndFixed;
  Parallel_BcastInt(&Run_EndFixed[0]);

  reportConvergence(converged, Run_Loop::Standard);
  saveAfterRun(c, g, n);
}

void Driver::standardLoop(std::time_t t0) {
  const int C = int(Opt_ConfigMap.size());
  int firstConfig = 0;
  int firstGroup = 0;
  if (Run_ResumeRequested && !Resume_FromFirstRun) {
    firstConfig = Run_ConfigIndex;
    firstGroup = Run_GroupIndex;
  }
  for (int c = firstConfig; c < C; ++c) {
    const std::time_t tConfig = startConfiguration(c);
    Master_InitModules(c);
    Group_StepsDone.assign(std::size_t(Group_Count), 0);
    OutputIndex_Write(c, 0);
    initializationTime(tConfig);
    const int keptEndFixed = Run_EndFixed[0];
    int g = 0;
    for (auto it = Group_Map.begin(); it != Group_Map.end(); ++it, ++g) {
      if (c == firstConfig && g < firstGroup) continue;
      standardRun(c, g, *it, keptEndFixed);
      if (leaveAll) return;
    }
    Master_WriteOptimizationStep(c);
  }
  TDR_Free();
  totalTime(t0);
}

// Configuration c of the periodic loop: one run with group index 0 and
// group id 0.
void Driver::periodicRun(int c) {
  Run_GroupIndex = 0;
  const std::time_t tConfig = startConfiguration(c);
  Conv_Value = 1.0f;
  int converged = 0;
  Conv_Reached = 0;
  Conv_ExcitationActive = 0;
  Master_InitModules(c);
  Group_StepsDone.assign(1, 0);
  OutputIndex_Write(c, 0);
  Master_ResetPeriodicRun(c);
  reopenStatusFile();
  initializationTime(tConfig);
  Sleep_EstimateH = Sleep_EstimateE = 0.0;
  const std::time_t tRun = now();

  int n = startRun(c, 0, 0, Run_Loop::Periodic);
  Run_EndStep = Group_EndSteps[0];
  Master_ResetPeriodicRecords(c);

  for (; n < Run_EndStep; ++n) {
    beginStep(c, 0, n, Run_EndStep);
    Near_To_Far_PBC_Update_Connector(n, c);
    Master_CheckOutputConvergence(n, c, 0, 0);
    Master_RecordTimeOutputs(n, c, 0, 0);
    const Master_StepRequest request =
        control.readRequests(c, 0, n, Run_EndStep, Run_Loop::Periodic);
    control.reportProgress(n, c, 0, Run_Loop::Periodic);
    if (Watchdog_Due(n)) Master_WatchdogCheck(n + 1, "in the time loop");
    if (!control.shareAndFollow(c, 0, 0, n, Run_EndStep, request, Run_Loop::Periodic, converged) ||
        !control.saveIfDue(c, 0, 0, n)) {
      leaveAll = true;
      return;
    }
    Output_Saved_Step[c][0] = n;
    Table_EndStep[c][0] = Run_EndStep;
    Table_Convergence[c][0] = Conv_Value;
  }
  endOfPeriodicRun(c, n, converged, tRun);
}

void Driver::endOfPeriodicRun(int c, int n, int converged, std::time_t tRun) {
  Master_WatchdogCheck(n, "before the end-of-run writes");
  Group_StepsDone[0] = n;
  Master_CloseOutputFiles(c, 0);
  reportUpdateEnd(converged);
  fieldUpdateTime(since(tRun), Run_Loop::Periodic);
  stepCountLines(n);

  const std::time_t tFreq = now();
  if (Conv_MajorCheck) {
    Table_LastCheckStep[c][0] = 0;
    Near_To_Far_PBC_Window_Connector();
  }
  Master_WriteFrequencyOutputs(c, 0, 0, n);
  closingProgress(c, 0, 0, n);
  frequencyTime(tFreq);

  if (control.farFieldDue && !farFieldAtEnd(c, 0, 0, n, Run_Loop::Periodic)) {
    leaveAll = true;
    return;
  }
  reportConvergence(converged, Run_Loop::Periodic);
  saveAfterRun(c, 0, n);
}

void Driver::periodicLoop(std::time_t t0) {
  const int C = int(Opt_ConfigMap.size());
  int firstConfig = 0;
  if (Run_ResumeRequested && !Resume_FromFirstRun) firstConfig = Run_ConfigIndex;
  for (int c = firstConfig; c < C; ++c) {
    periodicRun(c);
    if (leaveAll) return;
  }
  totalTime(t0);
}

int Driver::finalPhase() {
  Master_FinishOutputs();
  OutputIndex_Write(int(Opt_ConfigMap.size()) - 1, Group_Count - 1);
  Master_FreeOutputs();
  Master_FreeLastOutputs();
  // Files that stay open to the end are looked at here.
  Data_Stream::FlushAllFiles();
  const std::vector<std::string> lost = Data_Stream::FailedWrites();
  if (!lost.empty()) reportIncompleteResults(lost);
  const std::vector<std::string> nonFinite = Data_Stream::NonFiniteFiles();
  if (!nonFinite.empty())
    reportIncompleteResults(nonFinite, "holds values that are not finite numbers",
                            "hold values that are not finite numbers");
  if (Case_SweepFlag) Case_FreeSegmentTypes();
  barrier();
  Parallel_FreeCommunicators();

  // The end marker: a watching tool takes it as the sign that the job ended.
  const std::string marker = Run_FilePath("finish.win");
  if (FILE* f = std::fopen(marker.c_str(), "wb")) {
    const bool written = std::fwrite("Finish.", 1, 7, f) == 7;
    if (std::fclose(f) != 0 || !written)
      Master_Console("The end marker %s could not be written.\n", marker.c_str());
  } else {
    Master_Console("The end marker %s could not be created.\n", marker.c_str());
  }
  Parallel_Finalize();
  const std::string endText = Run_AsctimeText(std::int64_t(now()));
  Master_ConsoleAndSummary("\nVEXO Solver end at : %s \n", endText.c_str());
  Master_CloseRunFiles();
  return lost.empty() && nonFinite.empty() ? 0 : 1;
}

// A periodic case drives the periodic plane wave alone: what the periodic
// loop cannot honour stops the job here, naming the case file and the
// value, before any worker starts its loop.
void RefuseUnsupportedPeriodicInputs() {
  if (!Case_PBCMode) return;
  const char* file = Case_FilePath.c_str();
  if (Case_PbcReady && PBC_PlaneWave_Connector) {
    const double theta = PBC_PlaneWave_Connector->theta;
    if (std::fabs(theta - 90.0) < double(0.01f))
      Solver_Fatal("Case file %s: the periodic plane wave (record 53) arrives at theta = %g degrees; "
                   "grazing incidence is not supported in a periodic case.\nProgram abort!",
                   file, theta);
  }
  if (PlaneWave_Enabled())
    Solver_Fatal("Case file %s: a plane-wave source (record 52) is enabled in a periodic case; "
                 "use the periodic plane wave (record 53).\nProgram abort!",
                 file);
  for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List)
    if (v.kind != 0)
      Solver_Fatal("Case file %s: the port source \"%s\" (record 113, power kind %d) cannot be "
                   "run in a periodic case.\nProgram abort!",
                   file, v.name.c_str(), v.kind);
  if (LumpedWavePort_Connector_List)
    Solver_Fatal("Case file %s: the wave port \"%s\" cannot be run in a periodic case.\nProgram "
                 "abort!",
                 file, LumpedWavePort_Connector_List->name.c_str());
}

}  // namespace

int Master_Run(int argc, char** argv) {
  const std::string statusPath = Run_FilePath("VEXO_Status.txt");
  if (argc == 1) Solver_Fatal("%s", kNoProjectMessage);
  std::string casePath;
  if (!Master_FindCaseArgument(argc, argv, casePath, Run_ProjectPath))
    Solver_Fatal("%s", kNoProjectMessage);
  Case_FilePath = casePath;

  // The workers receive the project path in a fixed field; a path that does
  // not fit is refused rather than cut.
  Comm_BcastPath(Run_ProjectPath, "project", Mpi_ActiveComm);

  Master_RemoveRunControlFiles();
  const std::time_t t0 = now();
  const std::string startText = Run_AsctimeText(std::int64_t(t0));
  Master_Console("\nVEXO Solver version: %s\n\n", Run_VersionString);
  Master_Console("\nVEXO Solver started at : %s  \n", startText.c_str());
  Master_Console("Project pre-processing......\n");

  Master_PrepareSummary(startText.c_str());
  Data_Stream::SetWriteFailureReporter(reportLostFile);
  Memory_Report(0);
  Master_ApplyTimerFile();

  if (!ReadProjectFile_Connector(Case_Stream)) Solver_Fatal("Error occurred when reading project file\n");
  Case_RequireElectricMaterials();
  RefuseUnsupportedPeriodicInputs();

  Output_FolderPath = std::string(Run_WorkDir) + "/" + Output_FolderName;
  if (!Dir_EnsureExists(Output_FolderPath.c_str()))
    Solver_Fatal("VEXO Solver cannot create the result folder %s\n", Output_FolderPath.c_str());

  Memory_Report(2);
  PrintDomainInfo(Run_SummaryFile);
  PrintDisabledOutputs(Run_SummaryFile);

  Solver_SetupTimeStepping();
  LumpedWavePort_PairedMode_Connector();
  Source_WindowEnabled = Source_WindowRequested;
  Resume_SetupDirectories();
  if (Case_PlaneWave) Master_Console("Initializing planewave source ....\n");

  if (!Master_OpenStatusFile()) Solver_Fatal("VEXO Solver cannot open file %s to write\n", statusPath.c_str());

  Driver driver;
  driver.control.farFieldDue = Output_FarFieldRequested() && FarField_Settings.freqCount > 0;

  const long pre = since(t0);
  timeLine(stdout, "\n\nProject pre-processing time :           << %2d:%2d:%2d >>\n\n", pre);
  Master_Summary("%s", kRule);
  Master_Summary("\nVEXO Solver simulation time summary :\n\n");
  timeLine(nullptr, "Time for Project pre-processing:        << %2d:%2d:%2d      >>\n", pre);
  Master_Console("Start project simulation......\n");

  Master_PrintInitBanners();
  Master_AllocateSweepResults();
  if (!Master_AllocateIntTable(int(Opt_ConfigMap.size()), Group_Count, &Table_LastCheckStep))
    Memory_AllocationError("Master_AllocateIntTable");

  if (Run_ResumeRequested && !Resume_ReadSetting()) Run_ResumeRequested = 0;
  Excitation_Power_SizeGroupTables_Connector();

  if (Case_PBCMode) {
    if (!Case_PbcReady) {
      Master_Summary("PBC planewave source is not added, program stopped\n");
      Master_CloseRunFiles();
      Solver_Fatal("PBC planewave source is not added, program stopped \n");
    }
    driver.periodicLoop(t0);
  } else {
    driver.standardLoop(t0);
  }
  return driver.finalPhase();
}
