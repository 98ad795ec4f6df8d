// Field monitors of a worker: set-up, per-step dispatch and end-of-run
// writes, and the plane time-domain monitor list.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

// A plane time-domain monitor: twelve (maximum, minimum) trackers in the
// order of the monitor record.
struct Field_on_Plane_Time_Node {
  float extremes[12][2];
  Field_on_Plane_Time_Node* next;
};

int Field_Output_Init(int config);
void Field_Output_Free();
void Field_Output_Step_Freq(int step, int groupId);
void Field_Output_Step_Time(int step, int groupId);
void Field_Output_Write_End(int groupId, int stepsDone);
void Field_in_Box_Freq_Reset();
void Field_on_Plane_Freq_Reset();
void Field_on_Line_Freq_Reset();
extern Field_on_Plane_Time_Node* Field_on_Plane_Time_List;
void Field_on_Plane_Time_Free();
