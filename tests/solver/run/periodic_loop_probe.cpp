// Process 0's periodic loop in a whole job.
//
//   periodic_loop_probe <case.pcf> [solver options]
//
// The workers' periodic time loop is an empty stub so far, so a periodic
// case cannot run through the solver itself.  This program is the solver
// with one difference: after the real case receive and set-up, the workers
// run, in place of their periodic loop, the twin of process 0's periodic
// loop call for call (one run of group 0 per configuration, no outputs, no
// far field).  Process 0 runs the real run driver; master_run_check.sh
// checks its console and summary texts, and the trace check its collective
// calls against the workers'.
//
// Process 0's case reader does not set Case_PbcReady (the workers take it
// from record 51); the probe sets it on process 0 so that its driver takes
// the periodic loop.
#include <QCoreApplication>

#include <xmmintrin.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "case/Opt_Parameters.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "materials/MaterialNode.h"
#include "monitors/Field_DFT.h"
#include "monitors/SphereOrCylinder.h"
#include "power/CurrentOnSurface.h"
#include "run/Field_Output.h"
#include "run/Master_Run.h"
#include "run/PBC_Loop.h"
#include "run/Resume.h"
#include "run/Run_Control.h"
#include "run/Solver_Setup.h"
#include "sources/Excitation_Source.h"
#include "sources/Planewave_Source.h"
#include "sources/Case_PlaneWave.h"
#include "update/Field_Arrays.h"

namespace {

void Bcast(int* v, int count = 1) { Comm_BcastInt(v, count, 0, Mpi_ActiveComm); }
void Barrier() { Comm_Barrier(Mpi_ActiveComm); }

// The results of the run so far (the intermediate writes of a save).
void WriteResults(int m) {
  ExcitationVoltage_InputPower(0);
  Field_Output_Write_End(0, m);
}

void SaveRun(int c) {
  Resume_Save(c, 0, Table_SaveOutputOnly[c][0]);
  Resume_WriteSetting(c, 0);
}

// The twin of process 0's periodic loop.  Returns false when all loops are
// left.
bool PeriodicRun(int c) {
  const long long extensionLimit = (long long)Run_TransitSteps * Run_MaxTransits;
  int n = 0;
  Bcast(&n);
  Bcast(&Group_EndSteps[0]);
  Run_EndStep = Group_EndSteps[0];
  for (; n < Run_EndStep; ++n) {
    Output_Saved_Step[c][0] = n;
    Table_EndStep[c][0] = Run_EndStep;
    Barrier();
    Bcast(Table_SaveOutputOnly[0], Table_ConfigCount * Table_GroupCount);
    int code = Control_Continue;
    Bcast(&code);
    if (!Run_EndFixed[0] && !Run_StepOptionGiven && code != Control_NewEndStep &&
        n == Run_EndStep - 1 && (long long)Run_EndStep < extensionLimit)
      Bcast(&Run_EndStep);
    switch (code) {
      case Control_EndRun:
        Run_EndStep = n;
        break;
      case Control_LeaveAll:
        return false;
      case Control_WriteNow:
        if (!Case_SweepFlag) WriteResults(n + 1);
        break;
      case Control_NewEndStep:
        Bcast(&Run_EndStep);
        Run_EndFixed[0] = 1;
        Source_RebuildAnalyticTable();
        break;
      default:
        break;
    }
    if (Conv_Mode == 1 && Run_EndFixed[0] == 0) {
      int converged = 0;
      Bcast(&converged);
      Bcast(&Run_EndStep);
      Bcast(&Run_EndFixed[0]);
      if (converged == 1) Run_EndStep = n;
    }
    int saveNow = 0;
    Bcast(&Run_SaveRequest[0]);
    Bcast(&saveNow);
    const bool saving = Run_SaveRequest[1] || Run_SaveRequest[0];
    if (saving && saveNow) {
      WriteResults(n + 1);
      SaveRun(c);
    }
    if (saving) Run_SaveRequest[0] = 0;
  }
  Field_Output_Write_End(0, n);
  if (Run_StoreAtEnd || Run_SaveRequest[1] || Run_SaveRequest[0] || Group_Count > 1) SaveRun(c);
  return true;
}

void PeriodicLoop() {
  const int configCount = int(Opt_ConfigMap.size());
  for (int c = 0; c < configCount; ++c) {
    Run_ConfigIndex = c;
    Run_GroupIndex = 0;
    Solver_InitModules(c);
    if (!PeriodicRun(c)) return;
    Solver_ResetRunState();
  }
  MaterialNode_FreeList();
  SphereOrCylinder_Out();
}

// The worker run of the solver with the twin above as its periodic loop.
int WorkerRun() {
  Memory_Report(0);
  if (ReadProjectFile() == 2) return 2;
  Memory_Report(2);
  Solver_SetupTimeStepping();
  Resume_SetupDirectories();
  Grid_BuildLocalToGlobalTables();
  if (Case_PlaneWave) tf_sf_init_planewave_TEL();
  SphereOrCylinder_ReadSpec();
  Field_AllocateMem();
  Field_DFT_Open_Temp_File();
  Source_WindowEnabled = Source_WindowRequested;
  if (!Case_PBCMode) Solver_Fatal("periodic_loop_probe: the case has no periodic face\n");
  PeriodicLoop();
  Field_DFT_Free();
  SphereOrCylinder_Free();
  Solver_FreeAll();
  CurrentOnSurface_Free();
  Material_FreeMem();
  if (Case_PlaneWave) PlaneWave_FreeMem();
  Grid_FreeMem();
  FarField_Free();
  Field_DFT_Ship();
  Barrier();
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  auto* app = new QCoreApplication(argc, argv);
  const int init = Parallel_Init(argc, argv);
  if (init != 1) return 1;
  if (argc == 1) Solver_Fatal("usage: periodic_loop_probe <case.pcf> [solver options]\n");
  Solver_ParseOptions(argc, argv);
  Parallel_GroupHostsAndPin();
  if (Mpi_Rank == 0) {
    Case_PbcReady = 1;
    Master_Run(argc, argv);
  } else {
    char field[Run_PathFieldSize];
    std::memset(field, 0, sizeof field);
    Comm_BcastChar(field, Run_PathFieldSize, 0, Mpi_ActiveComm);
    field[Run_PathFieldSize - 1] = '\0';
    Run_ProjectPath = field;
    if (WorkerRun() == 2) Parallel_Finalize();
  }
  delete app;
  return 0;
}
