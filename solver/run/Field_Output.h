// Field monitors of a worker: set-up, per-step dispatch, end-of-run writes
// and release of every output kind, in the order that process 0's output
// dispatch (Output_Dispatch.h) follows.
#pragma once

int Field_Output_Init(int config);
void Field_Output_Free();
void Field_Output_Step_Freq(int step, int groupId);
void Field_Output_Step_Time(int step, int groupId);
void Field_Output_Write_End(int groupId, int stepsDone);
