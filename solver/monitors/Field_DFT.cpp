#include "Field_DFT.h"

void Field_DFT_Open_Temp_File() {}
void Field_DFT_CloseTempFile() {}
void Field_DFT_Reset() {}
void Field_DFT_Free() {}
void Field_DFT_Ship() {}

// ---- workers: frequency-domain plane and box monitors ------------------------

Field_on_Plane_Freq_Node* Field_on_Plane_Freq_List = nullptr;
int Field_on_Plane_Freq_Init() { return 1; }
void Field_on_Plane_Freq_Accumulate(int) {}
void Field_on_Plane_Freq_Out() {}
void Field_on_Plane_Freq_Reset() {}
void Field_on_Plane_Freq_Free() {}
void Field_on_Plane_Freq_Memory() {}

Field_in_Box_Freq_Node* Field_in_Box_Freq_List = nullptr;
int Field_in_Box_Freq_Init() { return 1; }
void Field_in_Box_Freq_DFT_SSE(int) {}
void Field_in_Box_Freq_Out() {}
void Field_in_Box_Freq_Reset() {}
void Field_in_Box_Freq_Free() {}
void Field_in_Box_Freq_Memory() {}

// ---- process 0: frequency-domain plane and box monitors ----------------------

Field_on_Plane_Freq_Connector_Node* Field_on_Plane_Freq_Connector_List = nullptr;
Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List = nullptr;

int Field_on_Plane_Freq_Init_Connector(int) {
  return 1;
}

int Field_in_Box_Freq_Init_Connector(int) {
  return 1;
}

void Field_on_Plane_Freq_Converge_Connector(int, int, int) {
}

void Field_in_Box_Freq_Converge_Connector(int, int, int) {
}

void Field_on_Plane_Freq_Out_Connector(int) {
}

void Field_in_Box_Freq_Out_Connector(int, int) {
}

void Field_on_Plane_Freq_Seek_Connector(int, int) {
}

void Field_in_Box_Freq_Seek_Connector(int, int) {
}

void Field_on_Plane_Freq_Free_Connector() {
}

void Field_in_Box_Freq_Free_Connector() {
}
