#include "Field_Output.h"

#include "Case_File.h"
#include "Output_Dispatch.h"

int Field_Output_Init(int config) {
  (void)config;
  // The sampling interval, the window rounding and the run settings that
  // process 0 sends with its output set-up (the same calls on both sides).
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Subsample));
  Output_BroadcastRunSettings();
  return 1;
}
void Field_Output_Free() {}
void Field_Output_Step_Freq(int step, int groupId) {
  (void)step;
  (void)groupId;
}
void Field_Output_Step_Time(int step, int groupId) {
  (void)step;
  (void)groupId;
}
void Field_Output_Write_End(int groupId, int stepsDone) {
  (void)groupId;
  (void)stepsDone;
}
void Field_in_Box_Freq_Reset() {}
void Field_on_Plane_Freq_Reset() {}
void Field_on_Line_Freq_Reset() {}
Field_on_Plane_Time_Node* Field_on_Plane_Time_List = nullptr;
void Field_on_Plane_Time_Free() {}
