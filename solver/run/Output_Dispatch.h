// Process 0's dispatch of the output kinds and the time-signal convergence
// measures.
//
// The run driver never calls an output kind directly: each routine below
// calls the kinds in a fixed order, a kind only when its list is not empty.
// Most kind routines are collective, so this order is the order in which
// the workers' output work meets process 0.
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

// Sweep result tables (sized before the first run).  The far-field
// convergence measures (FarField_Conv_A, _B, _PrevA, _PrevB) are declared
// with the far field (farfield/FarField.h) and defined here.
// [C][G][P + 1] arrays of Case_FieldFreqCount + 1 floats.
// [C][G][Q + 1] entries of Port_Output_SMagnitudes (circuit/Circuit_Output.h):
// entry k holds one array per mode of record k.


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
void Master_FreeOutputs();
