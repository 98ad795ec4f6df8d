// The workers' periodic time loop.
//
// Every collective call has its twin in process 0's periodic run driver
// (Master_Run.cpp), in the same order and under the same conditions.
#include "PBC_Loop.h"

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "frame/Solver_Options.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/PBC_RT.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Run_Values.h"
#include "materials/MaterialNode.h"
#include "materials/Material_Dump.h"
#include "update/Field_Arrays.h"
#include "monitors/SphereOrCylinder.h"
#include "power/poynting.h"
#include "Output_Dispatch.h"
#include "Resume.h"
#include "Run_StepControl.h"
#include "Run_Watchdog.h"
#include "Solver_Setup.h"
#include "Worker_Loop.h"

namespace {

void SaveRun(int c) { Resume_Checkpoint(c, 0, Table_SaveOutputOnly[c][0]); }

// The field steps of step n, from the P update to the exchange of the
// recovered H.  The workers meet only in the exchanges' messages: a layer
// is read after its message arrived and sent after the step that wrote it,
// and every worker posts its messages in the same order, so that each
// receive matches the send of its own exchange.
void Step(int n) {
  PBC_Update_Fields(n);
  PBC_Boundary_E(n);
  PBC_Boundary_H(n);
  PBC_Recover_Normal_Fields();
  Parallel_Exchange_Hz_XY(Field_Hz);
  PBC_Recover_Tangential_Fields();
  Parallel_Exchange_Hy_X_Hx_Y(Field_Hy, Field_Hx);
  Parallel_Exchange_Hy_Z(Field_Hy);
  Parallel_Exchange_Hx_Z(Field_Hx);
}

// The run of configuration c; false when all configurations are to be left.
bool RunConfiguration(int c) {
  Worker_ResetRunStart();
  Run_ActiveFileIndex = 0;
  Resume_RestoreGroup(c, 0, 0, Table_SaveOutputOnly[c][0]);
  int n = 0;
  Parallel_BcastInt(&n);
  Parallel_BcastInt(&Group_EndSteps[0]);
  Run_EndStep = Group_EndSteps[0];
  PoyntingOut_Time_Resume(n, Run_EndStep);
  for (; n < Run_EndStep; ++n) {
    Output_Saved_Step[c][0] = n;
    Table_EndStep[c][0] = Run_EndStep;
    Source_WindowFactor = Source_TaperFactor(n);
    Comm_Barrier(Mpi_ActiveComm);
    Step(n);
    if (PbcRT_Enabled) Time_NtF_PBC_Update(n);
    Field_Output_Step_Freq(n, 0);
    Field_Output_Step_Time(n, 0);
    Parallel_BcastInt(Table_SaveOutputOnly[0], Table_ConfigCount * Table_GroupCount);
    if (Watchdog_Due(n)) Worker_WatchdogCheck(n + 1);
    if (!Worker_FollowStepControl(0, n, Run_EndStep)) return false;
    if (!Worker_SaveIfDue(c, 0, 0, n)) return false;
  }
  Worker_WatchdogCheck(n);
  Field_Output_Write_End(0, n);
  if (FarField_WriteEnd(0, n) == 2) return false;
  Parallel_BcastInt(&Run_SaveRequest[0]);
  if (Run_StoreAtEnd || Run_SaveRequest[1] || Run_SaveRequest[0] || Group_Count > 1) {
    // The last step done, as process 0 records it.
    Output_Saved_Step[c][0] = n - 1;
    SaveRun(c);
  }
  return true;
}

}  // namespace

void PBC_Time_Loop() {
  Time_NtF_PBC_Init();
  PBC_Exchange_Index();
  int startConfig = 0;
  int startGroup = 0;
  Resume_FindStart(&startConfig, &startGroup);
  const int configCount = int(Opt_ConfigMap.size());
  for (int c = startConfig; c < configCount; ++c) {
    Run_ConfigIndex = c;
    Run_GroupIndex = 0;
    Worker_LoadConfiguration(c);
    Material_Dump_Configuration(c);
    Solver_InitModules(c);
    // The exchange counts of this configuration may exceed the buffers.
    PBC_Exchange_Index();
    const bool go_on = RunConfiguration(c);
    Solver_ResetRunState();
    if (!go_on) break;
  }
  PBC_FreeMem();
  Time_NtF_PBC_Free();
  MaterialNode_FreeList();
  SphereOrCylinder_Out();
}
