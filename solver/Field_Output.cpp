#include "Field_Output.h"

#include "Case_File.h"
#include "Case_Monitor.h"
#include "Circuit_Output.h"
#include "Field_at_Point.h"
#include "Output_Current.h"
#include "Output_Dispatch.h"

// The kinds are called in a fixed order per dispatcher, each only when its
// list is not empty; process 0 calls its twins in the same relative order.
// Kinds whose routines do not exist yet keep their place as comments: their
// process-0 twins do nothing either.

int Field_Output_Init(int config) {
  (void)config;
  // The sampling interval, the window rounding and the run settings that
  // process 0 sends with its output set-up (the same calls on both sides).
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Subsample));
  Output_BroadcastRunSettings();
  if (Field_at_Point_List) Field_at_Point_Init();  // always succeeds
  // Then: line (time), plane (time), plane (frequency), box (time), box
  // (frequency), output ports, lumped ports, line (frequency), Poynting
  // (frequency), Poynting (time); surface currents.  Point monitors carry
  // no SAR, so there is no SAR-at-point set-up.
  return 1;
}

void Field_Output_Step_Freq(int step, int groupId) {
  (void)step;
  (void)groupId;
  // Far-field currents, then plane (frequency), box (frequency), output
  // ports, line (frequency), Poynting (frequency), surface currents.
}

void Field_Output_Step_Time(int step, int groupId) {
  // Output voltages come first.
  if (OutputVoltage_List) OutputVoltage_Update(step);
  if (Field_at_Point_List) Field_at_Point_Update(step);
  if (OutputCurrent_List) OutputCurrent_Update(step, groupId);
  // Then: line (time), plane (time), box (time: nothing),
  // Poynting (time).
}

void Field_Output_Write_End(int groupId, int stepsDone) {
  (void)groupId;
  (void)stepsDone;
  // Line (frequency), plane (frequency), box (frequency), Poynting
  // (frequency), surface currents, currents on object surfaces.
}

void Field_Output_Free() {
  OutputVoltage_Free();
  OutputCurrent_Free();
  // Output voltages, current probes, line (time), plane (frequency), box
  // (time), box (frequency), line (frequency), Poynting, surface currents;
  // the point nodes live to the end of the job.
}

void Field_in_Box_Freq_Reset() {}
void Field_on_Plane_Freq_Reset() {}
void Field_on_Line_Freq_Reset() {}
Field_on_Plane_Time_Node* Field_on_Plane_Time_List = nullptr;
void Field_on_Plane_Time_Free() {}
