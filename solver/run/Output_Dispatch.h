// The dispatch of the output kinds on both sides: process 0's half (Master_)
// and the workers' half (Field_Output_).
//
// The run driver never calls an output kind directly: each routine below
// runs a phase of the module table (frame/Module_Table.h), which calls the
// kinds in the phase's fixed order, a kind only when its list is not empty.
// Most kind routines are collective: a worker routine and its process-0
// twin run the same phase, so the workers' output work meets process 0 in
// the same order.
#pragma once

#include "frame/Run_Values.h"

#include <string>
#include <vector>

#include "base/FloatComplex.h"
#include "farfield/FarField.h"
#include "frame/Time_Signal.h"

// Convergence state of process 0.
extern float Conv_SParam;      // S-parameter measure (port results)
extern float Conv_Power;       // power measure (port results)

// The sweep result tables are sized before the first run by their kinds
// (the module table's Allocate phase, Master_AllocateSweepResults).


// Result folder under the working folder, and the platform names of the index.

// The far field is requested (enabled, and a pattern, cut or monostatic
// RCS), and it has frequencies.
bool Output_FarFieldRequested();
bool Output_FarFieldHasFrequencies();

// Every process: the running DFTs' sampling interval (1 without sub-sampling)
// and the convergence window rounded up to whole intervals (non-periodic
// sources only).  Then the run settings that process 0 sends to every
// process with the output set-up: Conv_Mode, the case frequency count and,
// when positive, the list.
int Output_DftInterval(int subsampling);
void Output_AlignConvergenceWindow(int interval);
void Output_BroadcastRunSettings();

void Master_PrintInitBanners();
void Master_AllocateSweepResults();
int Master_AllocateIntTable(int rows, int columns, int*** table);
void Master_FreeIntTable(int*** table);
void Master_InitModules(int c);
int Master_InitOutputs(int c);
void Master_CheckOutputConvergence(int n, int c, int g, int d);
void Master_RecordTimeOutputs(int n, int c, int g, int d);
void Master_WriteFrequencyOutputs(int c, int g, int d, int m);
void Master_SeekFrequencyOutputs(int c, int g);
void Master_CloseOutputFiles(int c, int g);
void Master_ApplyPortWindows();
void Master_WriteOptimizationStep(int c);
void Master_ResetRunOutputs(int c, int g);
// The periodic loop's resets of a run: before its start step is found, and
// the time-domain records after it.
void Master_ResetPeriodicRun(int c);
void Master_ResetPeriodicRecords(int c);
void Master_FinishOutputs();
void Master_FreeOutputs();
void Master_FreeLastOutputs();

// The workers' half: set-up (0 when a kind could not be set up), per-step
// dispatch and end-of-run writes; the release is the Free phase of the
// worker tear-down (Solver_FreeAll).
int Field_Output_Init(int config);
void Field_Output_Step_Freq(int step, int groupId);
void Field_Output_Step_Time(int step, int groupId);
void Field_Output_Write_End(int groupId, int stepsDone);
