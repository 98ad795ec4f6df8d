#include "ExcitationPort.h"

int Port_Excitation_Count = 0;
int LumpedPort_ExcitedCount = 0;
void LumpedPort_CountExcited(int groupId) {
  LumpedPort_ExcitedCount = 0;
  (void)groupId;
}
void Hx_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void Hy_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void Hz_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void Ex_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void Ey_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void Ez_Port_Excitation(int step, int groupId, float*** field) {
  (void)step;
  (void)groupId;
  (void)field;
}
void H_Port_Excitation_Power(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  (void)step;
  (void)groupId;
  (void)hx;
  (void)hy;
  (void)hz;
}
void E_Port_Excitation_Power(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  (void)step;
  (void)groupId;
  (void)ex;
  (void)ey;
  (void)ez;
}
void Port_Excitation_Free() {}

ExcitationPort_Connector_Node* ExcitationPort_Connector_List = nullptr;
