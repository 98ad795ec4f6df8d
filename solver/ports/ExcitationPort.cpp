#include "ExcitationPort.h"

#include "Lumped_elements.h"

int Port_Excitation_Count = 0;
int LumpedPort_ExcitedCount = 0;
void LumpedPort_CountExcited(int groupId) {
  LumpedPort_ExcitedCount = 0;
  for (const LumpedPortRecord* r = LumpedPort_List; r; r = r->next)
    if (r->excited == 1 && r->key == groupId) ++LumpedPort_ExcitedCount;
}
void Hx_Port_Excitation(int, int, float***) {
}
void Hy_Port_Excitation(int, int, float***) {
}
void Hz_Port_Excitation(int, int, float***) {
}
void Ex_Port_Excitation(int, int, float***) {
}
void Ey_Port_Excitation(int, int, float***) {
}
void Ez_Port_Excitation(int, int, float***) {
}
void H_Port_Excitation(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  Hx_Port_Excitation(step, groupId, hx);
  Hy_Port_Excitation(step, groupId, hy);
  Hz_Port_Excitation(step, groupId, hz);
}
void E_Port_Excitation(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  Ex_Port_Excitation(step, groupId, ex);
  Ey_Port_Excitation(step, groupId, ey);
  Ez_Port_Excitation(step, groupId, ez);
}
void H_Port_Excitation_Power(int, int, float***, float***, float***) {
}
void E_Port_Excitation_Power(int, int, float***, float***, float***) {
}
void Port_Excitation_Free() {}

ExcitationPort_Connector_Node* ExcitationPort_Connector_List = nullptr;
