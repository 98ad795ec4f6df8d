#include "Field_Output.h"

#include "case/Case_File.h"
#include "monitors/Case_Monitor.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "power/CurrentOnSurface.h"
#include "ports/ExcitationPort.h"
#include "farfield/FarField.h"
#include "monitors/Field_DFT.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_on_Line.h"
#include "ports/Lumped_elements.h"
#include "monitors/Field_on_Plane_Time.h"
#include "monitors/Monitor_Slice.h"
#include "power/Output_Current.h"
#include "Output_Dispatch.h"
#include "Solver_Setup.h"
#include "power/SurfaceJ.h"
#include "power/poynting.h"

// The kinds are called in a fixed order per dispatcher, each only when its
// list is not empty; process 0 calls its twins in the same relative order.
// Kinds that are not built yet are called all the same: their routines do
// nothing, and neither do their process-0 twins.

namespace {

// The Huygens-box currents are accumulated in the all-excited group, and in
// every other group when the far field is asked for each excitation.
bool farFieldCurrentsDue(int groupId) {
  const FarField_RequestRecord& r = FarField_Request;
  if (r.enabled != 1 || r.freqCount <= 0) return false;
  return groupId == Group_AllExcitedId || r.eachExcitation != 0;
}

}  // namespace

int Field_Output_Init(int config) {
  // The sampling interval, the window rounding and the run settings that
  // process 0 sends with its output set-up (the same calls on both sides).
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Subsample));
  Output_BroadcastRunSettings();
  if (Field_at_Point_List) Field_at_Point_Init();  // always succeeds
  if (Field_on_Line_Time_List && !Field_on_Line_Time_Init()) return 0;
  if (Field_on_Plane_Time_List && !Field_on_Plane_Time_Init()) return 0;
  if (Field_on_Plane_Freq_List && !Field_on_Plane_Freq_Init()) return 0;
  // The time-domain box monitors have nothing to set up.
  if (Field_in_Box_Freq_List && !Field_in_Box_Freq_Init()) return 0;
  if (Output_Port_List && !Output_Port_Init()) return 0;
  if (LumpedPort_List) LumpedPort_SendMedium();
  if (Field_on_Line_Freq_List && !Field_on_Line_Freq_Init()) return 0;
  if (PoyntingOut_Freq_List && !PoyntingOut_Freq_Init()) return 0;
  if (PoyntingOut_Time_List && !PoyntingOut_Time_Init()) return 0;
  if (SurfaceJ_List) SurfaceJ_Init(config);
  // Point monitors carry no SAR, so there is no SAR-at-point set-up.
  return 1;
}

void Field_Output_Step_Freq(int step, int groupId) {
  if (farFieldCurrentsDue(groupId)) {
    if (Case_Is2D)
      FarField_EM_Current_2D(step);
    else
      FarField_EM_Current_SSE(step);
  }
  if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Accumulate(step);
  if (Field_in_Box_Freq_List) Field_in_Box_Freq_DFT_SSE(step);
  if (Output_Port_List) Output_Port_Update(step, groupId);
  if (Field_on_Line_Freq_List) Field_on_Line_Freq_Accumulate(step);
  if (PoyntingOut_Freq_List) PoyntingOut_DFT(step);
  if (SurfaceJ_List) SurfaceJ_DFT(step);
}

void Field_Output_Step_Time(int step, int groupId) {
  // Output voltages come first.
  if (OutputVoltage_List) OutputVoltage_Update(step);
  if (Field_at_Point_List) Field_at_Point_Update(step);
  if (OutputCurrent_List) OutputCurrent_Update(step, groupId);
  if (Field_on_Line_Time_List) Field_on_Line_Time_Update(step);
  if (Field_on_Plane_Time_List) Field_on_Plane_Time_Update(step);
  // The time-domain box monitors record nothing here.
  if (PoyntingOut_Time_List) PoyntingOutTime_Out(step);
}

void Field_Output_Write_End(int groupId, int stepsDone) {
  if (Field_on_Line_Freq_List) Field_on_Line_Freq_Out();
  if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Out();
  if (Field_in_Box_Freq_List) Field_in_Box_Freq_Out();
  if (PoyntingOut_Freq_List) PoyntingOutFreq_Out();
  if (SurfaceJ_List) SurfaceJ_Out(groupId, stepsDone);
  if (CurrentOnSurface_Count > 0) CurrentOnSurface_Out();
}

void Field_Output_Free() {
  OutputVoltage_Free();
  OutputCurrent_Free();
  if (Field_on_Line_Time_List) Field_on_Line_Time_Free();
  if (Field_on_Plane_Freq_List) Field_on_Plane_Freq_Free();
  if (Field_in_Box_Time_List) Field_in_Box_Time_Free();
  if (Field_in_Box_Freq_List) Field_in_Box_Freq_Free();
  if (Field_on_Line_Freq_List) Field_on_Line_Freq_Free();
  if (PoyntingOut_Freq_List) PoyntingOut_Free();
  if (PoyntingOut_Time_List) PoyntingOut_Time_FreeBuffers();
  if (SurfaceJ_List) SurfaceJ_Free();
  if (Output_Port_List) Output_Port_FreeList();
  // The point nodes live to the end of the job; the worker run frees the
  // time-domain plane monitors and the currents on object surfaces after
  // its last reductions.
}
