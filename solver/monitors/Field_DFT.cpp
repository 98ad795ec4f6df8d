#include "Field_DFT.h"

void Field_DFT_Open_Temp_File() {}
void Field_DFT_CloseTempFile() {}
void Field_DFT_Reset() {}
void Field_DFT_Free() {}
void Field_DFT_Ship() {}

// ---- workers: frequency-domain box monitors ---------------------------------

Field_in_Box_Freq_Node* Field_in_Box_Freq_List = nullptr;
int Field_in_Box_Freq_Init() { return 1; }
void Field_in_Box_Freq_DFT_SSE(int) {}
void Field_in_Box_Freq_Out() {}
void Field_in_Box_Freq_Reset() {}
void Field_in_Box_Freq_Free() {}
void Field_in_Box_Freq_Memory() {}

// ---- process 0: frequency-domain box monitors -------------------------------

Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List = nullptr;

int Field_in_Box_Freq_Init_Connector(int) {
  return 1;
}

void Field_in_Box_Freq_Converge_Connector(int, int, int) {
}

void Field_in_Box_Freq_Out_Connector(int, int) {
}

void Field_in_Box_Freq_Seek_Connector(int, int) {
}

void Field_in_Box_Freq_Free_Connector() {
}
