// Waveguide-port excitation on the workers, and process 0's list of the
// excitation ports.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <cstdint>
#include <string>

extern int Port_Excitation_Count;
extern int LumpedPort_ExcitedCount;
void LumpedPort_CountExcited(int groupId);
void Hx_Port_Excitation(int step, int groupId, float*** field);
void Hy_Port_Excitation(int step, int groupId, float*** field);
void Hz_Port_Excitation(int step, int groupId, float*** field);
void Ex_Port_Excitation(int step, int groupId, float*** field);
void Ey_Port_Excitation(int step, int groupId, float*** field);
void Ez_Port_Excitation(int step, int groupId, float*** field);
// The excitation of a half step: every component of the side, x, y, z.
void H_Port_Excitation(int step, int groupId, float*** hx, float*** hy, float*** hz);
void E_Port_Excitation(int step, int groupId, float*** ex, float*** ey, float*** ez);
void H_Port_Excitation_Power(int step, int groupId, float*** hx, float*** hy, float*** hz);
void E_Port_Excitation_Power(int step, int groupId, float*** ex, float*** ey, float*** ez);
void Port_Excitation_Free();

// ---- process 0 ----
// Waveguide excitation port (record 115): the group that drives it, its
// mode kind (the byte of the port record: 0 and 1 give one measured
// quantity, any other kind both, in the excitation-power records) and its
// name (an unnamed port writes no excitation-power record).
struct ExcitationPort_Connector_Node {
  int32_t groupId = 0;
  int32_t modeKind = 0;
  std::string name;
  ExcitationPort_Connector_Node* next = nullptr;
};
extern ExcitationPort_Connector_Node* ExcitationPort_Connector_List;
