#include "poynting.h"

PoyntingOut_Freq_Node* PoyntingOut_Freq_List = nullptr;
PoyntingOut_Time_Node* PoyntingOut_Time_List = nullptr;
int PoyntingOut_Freq_Init() { return 1; }
int PoyntingOut_Time_Init() { return 1; }
void PoyntingOut_DFT(int) {}
void PoyntingOutTime_Out(int) {}
void PoyntingOutFreq_Out() {}
void PoyntingOut_Reset() {}
void PoyntingOut_Free() {}
void PoyntingOut_Time_FreeBuffers() {}
void PoyntingOut_Memory() {}

// ---- process 0 -----------------------------------------------------------------

PoyntingOut_Freq_Connector_Node* PoyntingOut_Freq_Connector_List = nullptr;
PoyntingOut_Time_Connector_Node* PoyntingOut_Time_Connector_List = nullptr;

int PoyntingOut_Freq_Init_Connector(int) {
  return 1;
}

int PoyntingOut_Time_Init_Connector(int) {
  return 1;
}

void PoyntingOutTime_Out_Connector(int) {
}

void PoyntingOut_Freq_Converge_Connector(int, int, int) {
}

void PoyntingOut_Freq_Seek_Connector(int, int) {
}

void PoyntingOutFreq_Out_Connector(int, int, int) {
}

void PoyntingOut_Free_Connector() {
}
