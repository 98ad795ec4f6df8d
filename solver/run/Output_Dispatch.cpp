#include "Output_Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "farfield/FarField_Results.h"
#include "farfield/FarField_Rows.h"
#include "frame/Module_Table.h"
#include "frame/Parallel.h"
#include "monitors/Monitor_Sampling.h"
#include "Run_Control.h"
#include "Resume.h"
#include "Solver_Setup.h"
#include "frame/Solver_Options.h"

float Conv_SParam = 0.0f;
float Conv_Power = 0.0f;




namespace {

void barrier() { Comm_Barrier(Mpi_ActiveComm); }

Module_Args runArgs(int c, int g, int d, int n) {
  Module_Args a;
  a.config = c;
  a.group = g;
  a.groupId = d;
  a.step = n;
  return a;
}

}  // namespace

bool Output_FarFieldRequested() { return FarField_IsRequested(); }

bool Output_FarFieldHasFrequencies() { return FarField_HasFrequencies(); }

int Output_DftInterval(int subsampling) { return Monitor_DftInterval(subsampling); }

void Output_AlignConvergenceWindow(int interval) {
  if (Source_Periodic || interval <= 1) return;
  Conv_WindowSteps = interval * int(std::ceil(double(Conv_WindowSteps) / double(interval)));
}

void Output_BroadcastRunSettings() {
  Comm_BcastInt(&Conv_Mode, 1, 0, Mpi_ActiveComm);
  Comm_BcastInt(&Case_FrequencyCount, 1, 0, Mpi_ActiveComm);
  if (Case_FrequencyCount >= 1) {
    if (Mpi_Rank != 0) {
      Array_Free1D(Case_FrequencyList);
      Case_FrequencyList =
          static_cast<float*>(Array_Allocate1D(std::size_t(Case_FrequencyCount) + 1, Array_Float));
      if (!Case_FrequencyList) Memory_AllocationError("Output_BroadcastRunSettings");
    }
    Comm_BcastFloat(Case_FrequencyList, Case_FrequencyCount, 0, Mpi_ActiveComm);
  }
}

void Master_PrintInitBanners() {
  Master_Console("Allocating memory ....\n");
  barrier();
  Master_Console("Initializing PML boundary condition ....\n");
  barrier();
  Master_Console("Initializing Field_Update ....\n");
  barrier();
}

int Master_AllocateIntTable(int rows, int columns, int*** table) {
  *table = nullptr;
  if (rows < 0 || columns < 0) return 0;
  const std::size_t r = std::size_t(rows), k = std::size_t(columns);
  if (k != 0 && r > std::numeric_limits<std::size_t>::max() / sizeof(int) / k) return 0;
  int* block = static_cast<int*>(std::calloc(r * k > 0 ? r * k : 1, sizeof(int)));
  if (!block) return 0;
  int** rowTable = static_cast<int**>(std::malloc((r > 0 ? r : 1) * sizeof(int*)));
  if (!rowTable) {
    std::free(block);
    return 0;
  }
  for (std::size_t i = 0; i < r; ++i) rowTable[i] = block + i * k;
  *table = rowTable;
  return 1;
}

void Master_FreeIntTable(int*** table) {
  if (*table) {
    std::free((*table)[0]);
    std::free(*table);
  }
  *table = nullptr;
}

void Master_AllocateSweepResults() {
  Module_Run(Module_Side::Master, Module_Phase::Allocate, runArgs(0, 0, 0, 0));
}

void Master_InitModules(int c) {
  Module_Run(Module_Side::Master, Module_Phase::Prepare, runArgs(c, 0, 0, 0));
  Master_Console("Initializing output ....\n");
  Master_InitOutputs(c);
  barrier();
}

// An output kind that cannot be set up stops the whole job (the phase
// names it): the workers' set-up of the later kinds would otherwise wait
// for messages that never come.
int Master_InitOutputs(int c) {
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Enabled));
  // A resumed job starts in run (c, Run_GroupIndex): the runs before it
  // have their files complete.
  const bool resumed = Run_ResumeRequested && !Resume_FromFirstRun;
  Module_Args open = runArgs(c, 0, 0, 0);
  open.firstConfig = resumed ? c : 0;
  open.firstGroup = resumed ? Run_GroupIndex : 0;
  Module_Run(Module_Side::Master, Module_Phase::Open, open);
  Output_BroadcastRunSettings();
  if (Output_FarFieldRequested()) FarField_SetControlSource(Master_ReadTerminationRequest);
  Module_Run(Module_Side::Master, Module_Phase::SetUp, runArgs(c, 0, 0, 0));
  Master_Console("Initializing finished\n");
  return 1;
}

void Master_CheckOutputConvergence(int n, int c, int g, int d) {
  Module_Run(Module_Side::Master, Module_Phase::StepFreq, runArgs(c, g, d, n));
}

void Master_RecordTimeOutputs(int n, int c, int g, int d) {
  Module_Run(Module_Side::Master, Module_Phase::StepTime, runArgs(c, g, d, n));
}

void Master_SeekFrequencyOutputs(int c, int g) {
  Module_Run(Module_Side::Master, Module_Phase::Seek, runArgs(c, g, 0, 0));
}

void Master_WriteFrequencyOutputs(int c, int g, int d, int m) {
  Master_SeekFrequencyOutputs(c, g);
  Module_Run(Module_Side::Master, Module_Phase::WriteEnd, runArgs(c, g, d, m));
}

void Master_ResetRunOutputs(int c, int g) {
  Module_Run(Module_Side::Master, Module_Phase::Reset, runArgs(c, g, 0, 0));
}

void Master_FinishOutputs() { Module_Run(Module_Side::Master, Module_Phase::Finish, runArgs(0, 0, 0, 0)); }

void Master_ResetPeriodicRun(int c) {
  Module_Run(Module_Side::Master, Module_Phase::ResetPeriodic, runArgs(c, 0, 0, 0));
}

void Master_ResetPeriodicRecords(int c) {
  Module_Run(Module_Side::Master, Module_Phase::ResetPeriodicRecords, runArgs(c, 0, 0, 0));
}

void Master_CloseOutputFiles(int c, int g) {
  Module_Run(Module_Side::Master, Module_Phase::Close, runArgs(c, g, 0, 0));
}

void Master_ApplyPortWindows() { Module_Run(Module_Side::Master, Module_Phase::Window, runArgs(0, 0, 0, 0)); }

void Master_WriteOptimizationStep(int c) {
  Module_Run(Module_Side::Master, Module_Phase::ConfigEnd, runArgs(c, 0, 0, 0));
}

void Master_FreeOutputs() {
  Module_Run(Module_Side::Master, Module_Phase::Free, runArgs(0, 0, 0, 0));
  Master_FreeIntTable(&Table_LastCheckStep);
}

void Master_FreeLastOutputs() { Module_Run(Module_Side::Master, Module_Phase::FreeLast, runArgs(0, 0, 0, 0)); }

// ---- the workers' half ----

int Field_Output_Init(int config) {
  // The sampling interval, the window rounding and the run settings that
  // process 0 sends with its output set-up (the same calls on both sides).
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Subsample));
  Output_BroadcastRunSettings();
  return Module_Run(Module_Side::Worker, Module_Phase::SetUp, runArgs(config, 0, 0, 0)) ? 1 : 0;
}

void Field_Output_Step_Freq(int step, int groupId) {
  Module_Run(Module_Side::Worker, Module_Phase::StepFreq, runArgs(0, 0, groupId, step));
}

void Field_Output_Step_Time(int step, int groupId) {
  Module_Run(Module_Side::Worker, Module_Phase::StepTime, runArgs(0, 0, groupId, step));
}

void Field_Output_Write_End(int groupId, int stepsDone) {
  Module_Run(Module_Side::Worker, Module_Phase::WriteEnd, runArgs(0, 0, groupId, stepsDone));
}
