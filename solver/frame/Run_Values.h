// Run-wide values: set by the case reader, the run set-up, the checkpoint
// module and the run driver, and read by the modules of every area.  They
// live below the run driver so that a module never needs the driver's
// headers to read them.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Case settings that the run set-up and the loops use on every process.
extern int Run_EndStep;           // last step of the current run (1000)
extern int Conv_WindowSteps;      // convergence window (200)
extern int Conv_StartStep;        // first step at which convergence is tested (100)
extern int Source_Periodic;       // 1 for an analytic sine
extern int Source_WindowEnabled;  // taper of the sources near a fixed end step

// Run set-up: excitation groups and the per-step source factor.
extern int Conv_MinPeriods;        // minimum windows before convergence is tested (1)
extern std::set<int> Group_Map;    // excitation-group ids to run, ascending
extern int Group_Count;
extern int Group_Multiple;         // 1 when the runs are made per excitation group
extern int Group_AllExcitedId;     // id of the all-excited group, or of the only group
extern int Group_AllExcitedAdded;  // 1 when the run set-up added the all-excited group to Group_Map
extern std::vector<int> Group_EndSteps;  // end step of each group
// Process 0: the steps each group's run of the current configuration made,
// once it has ended (0 before).  A run stopped by convergence or by a
// termination request makes one step more than the end step it left.
extern std::vector<int> Group_StepsDone;
extern float Source_WindowFactor;  // per-step source amplitude factor

// Per-run tables of every process: C x G blocks (configurations x groups)
// in configuration-major order with one row pointer per configuration,
// allocated and saved by the checkpoint module.
extern int** Table_EndStep;
extern int** Output_Saved_Step;
extern float** Table_Convergence;
extern int** Table_Saved;
extern int** Table_SaveOutputOnly;
extern int** Table_ActiveFile;
// Process 0: the step of each run's previous S-parameter check, [C][G].
extern int** Table_LastCheckStep;
extern int Table_ConfigCount;   // C of the tables
extern int Table_GroupCount;    // G of the tables

// Process 0: convergence state of the run and the DFT sampling.
extern float Conv_Value;       // largest measure since the last reset (1.0 at a run's start)
extern float Conv_TimeSignal;  // the same, time-signal measures only
extern int Conv_Reached;       // the last check passed
// An excitation still above the threshold at the last tested window end:
// the run goes on, whatever the time-signal measures say.  Cleared at a
// run's start and by a passing window test.
extern int Conv_ExcitationActive;
extern float Dft_SampleFactor;  // 0.2: DFT sampling interval in periods of the highest frequency

// Process 0: result folder, version and summary file.
extern const std::string Output_FolderName;        // "Output"
extern const char* const Output_PlatformNames[2];  // "X86", "PPC" (output index)
extern std::string Output_FolderPath;              // Run_WorkDir + "/" + Output_FolderName
extern const char* const Run_VersionString;  // "VEXO Simulator 7.90.01"
extern std::FILE* Run_SummaryFile;  // opened by the run driver; null when it could not be created
// Writes a message to the console and to the summary file (when open).
void Run_Report(const char* text);
extern long Summary_MemoryOffset;   // end of this job's header in it, where the memory report writes
extern long Summary_MemoryEnd;      // end of the memory block last written there
