// Run control of process 0: the request files of the working folder, the
// status, summary and timer files, and the convergence log.
//
// All files live in Run_WorkDir:
//   "termination.txt"  one integer 0, 1, 2 -> control code 1, 2, 3 (read, removed)
//   "timestep.txt"     one integer, the new end step -> control code 4 (read, removed)
//   "store.txt"        any content: a save request (read, removed)
//   "convergence.txt"  one real number: the new convergence threshold (read, removed)
//   "VEXO_Status.txt"  convergence log of the current run
//   "VEXOSummary.txt"  job summaries, accumulated over jobs
//   "VEXOTimer.txt"    an asctime line: start time of the timed checkpoints (read, removed)
//   "finish.win"       "Finish." once the job has ended
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/Run_Values.h"

// Control codes that process 0 broadcasts to the workers after every step.
enum Control_CodeValue : int {
  Control_Continue = 0,
  Control_EndRun = 1,      // end the run after this step
  Control_LeaveAll = 2,    // leave all loops at once
  Control_WriteNow = 3,    // intermediate end-of-run writes
  Control_NewEndStep = 4,  // take the requested end step
  Control_BarrierOnly = 5  // one more barrier (the workers never receive it)
};


extern FILE* Run_StatusFile;    // process 0; null while closed
extern std::int64_t Run_StartTime;  // start of the timed checkpoints (calendar seconds)
extern int Run_RequestedEndStep;    // value of the last end-step request (1000)
extern unsigned char Run_IntermediateWrite;  // 1 during an intermediate write
extern unsigned char Resume_DirsCreated;     // the checkpoint folder tree exists

// Run_WorkDir + "/" + name.
std::string Run_FilePath(const char* name);

// A run-control file as read: absent, not a regular file (a FIFO or a
// device, which is never opened for reading in a way that could block), or
// its text (its first 256 bytes).
enum class Run_ControlText { Absent, NotRegular, Text };
Run_ControlText Run_ReadControlFile(const std::string& path, std::string& text);
// A whole number, with optional sign and surrounding white space, that fits
// an int; false for anything else ("1e9", "12 steps", "").
bool Run_ParseWholeNumber(const std::string& text, int& value);
// A finite number with optional surrounding white space; false for anything
// else (NaN, infinity, a number too large for a float, trailing words).
bool Run_ParseFiniteFloat(const std::string& text, float& value);

// Removes "termination.txt" and "timestep.txt" (once, at the start of a job).
void Master_RemoveRunControlFiles();

// Checks the request files in the order termination, end step, store,
// threshold and returns the control code of the first that gives one (0
// when none does).  An end-step request is taken only when it lies beyond
// the step being run (Output_Saved_Step[c][g]); one at or before it ends the
// run after this step (code 1), and a value below 1 is ignored.
int Master_CheckRunControlFiles(int c, int g);

// For the far-field writers, once per far-field frequency: writes the
// status lines of frequency index i (none for -1) and returns the code of a
// termination request (0 when there is none).  Returns 0 at once during an
// intermediate write.
int Master_ReadTerminationRequest(float frequency, int index);

// Appends one row to the convergence log of the status file: step,
// percentage and |Conv_Value| (Conv_Value is clamped to at most 1.0).
int Master_LogConvergence(int n, float percentage, int c, int g);

// Keeps the summaries of earlier jobs, appends this job's header and sets
// Summary_MemoryOffset.  startText is the asctime text of the job's start.
// Returns false (after a message) when the summary cannot be written; the
// job then runs without one.
bool Master_PrepareSummary(const char* startText);

// Run_StartTime := now, or the time in the first line of "VEXOTimer.txt"
// when that file exists (the file is then removed).
void Master_ApplyTimerFile();

// Creates (truncating) the status file.  Returns false when it cannot.
bool Master_OpenStatusFile();
// Closes the status and summary files.
void Master_CloseRunFiles();

// Prints on the console (flushed) and/or appends to the summary (flushed).
void Master_Console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Master_Summary(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Master_ConsoleAndSummary(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A duration in whole seconds as the three %2d fields of the time lines.
struct Run_Duration {
  long hours, minutes, seconds;
};
Run_Duration Run_SplitSeconds(long s);

// Calendar time of an asctime line ("Wed Dec 16 23:26:27 2026"), as local
// time; the current time when the line does not parse.
std::int64_t Time_ParseAsctime(std::string line);

// The asctime text of a calendar time in local time (with its line end).
std::string Run_AsctimeText(std::int64_t t);
