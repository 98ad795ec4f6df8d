// Voltage and current excitations on the workers.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int ExcitationVoltage_Count;
extern int ExcitationCurrent_Count;
void ExcitationVoltage_AllocateMem();
void ExcitationVoltage_Reset();
void ExcitationVoltage_Update(int step, int groupId, float*** ex, float*** ey, float*** ez);
void ExcitationVoltage_Power(int step, int groupId, float*** ex, float*** ey, float*** ez);
void ExcitationVoltage_DFT(int step, int groupId, float*** ex, float*** ey, float*** ez);
void ExcitationVoltage_InputPower(int groupId);
void ExcitationVoltage_Free();
void ExcitationCurrent_Update(int step, int groupId, float*** hx, float*** hy, float*** hz);
void ExcitationCurrent_Power(int step, int groupId, float*** hx, float*** hy, float*** hz);
void ExcitationCurrent_Free();
