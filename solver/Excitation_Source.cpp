#include "Excitation_Source.h"

int ExcitationVoltage_Count = 0;
int ExcitationCurrent_Count = 0;
void ExcitationVoltage_AllocateMem() {}
void ExcitationVoltage_Reset() {}
void ExcitationVoltage_Update(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  (void)step;
  (void)groupId;
  (void)ex;
  (void)ey;
  (void)ez;
}
void ExcitationVoltage_Power(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  (void)step;
  (void)groupId;
  (void)ex;
  (void)ey;
  (void)ez;
}
void ExcitationVoltage_DFT(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  (void)step;
  (void)groupId;
  (void)ex;
  (void)ey;
  (void)ez;
}
void ExcitationVoltage_InputPower(int groupId) {
  (void)groupId;
}
void ExcitationVoltage_Free() {}
void ExcitationCurrent_Update(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  (void)step;
  (void)groupId;
  (void)hx;
  (void)hy;
  (void)hz;
}
void ExcitationCurrent_Power(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  (void)step;
  (void)groupId;
  (void)hx;
  (void)hy;
  (void)hz;
}
void ExcitationCurrent_Free() {}
