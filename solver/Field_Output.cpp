#include "Field_Output.h"

int Field_Output_Init(int config) {
  (void)config;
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
