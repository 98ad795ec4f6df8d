#include "FarField.h"

FarField_RequestRecord FarField_Request{};
FarField_RequestRecord FarField_Settings{};
Far_Time_RequestRecord Far_Time_Request{};
Far_Time_RequestRecord Mono_RCS_Request{};
bool FarField_Init(int config) {
  (void)config;
  return true;
}
void FarField_Reset() {}
int FarField_Near2far(int groupId, int stepsDone) {
  (void)groupId;
  (void)stepsDone;
  return 1;
}
void save_Far_File_Solver() {}
void FarField_RestoreAccumulators() {}
void FarField_SendFaceCoordinates() {}
void FarField_Free() {}
void FarField_EM_Current_SSE(int) {}
void FarField_EM_Current_2D(int) {}
void Far_Time_init_Huygens() {}
void Far_Time_Free() {}
void FarField_Memory() {}
void Far_Time_Memory() {}

// ---- process 0: far-field results ----------------------------------------------

int FarField_Init_Connector(int c) {
  (void)c;
  return 1;
}

void FarField_Reset_Connector() {
}

void FarField_Converge_Connector(int n, int c, int g, int d) {
  (void)n;
  (void)c;
  (void)g;
  (void)d;
}

void FarField_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

bool FarField_Near2far_Connector(int d, int g, int m) {
  (void)d;
  (void)g;
  (void)m;
  return true;
}

void FarField_Order_Face_Owners() {
}

void FarField_Close_Connector() {
}

void FarField_Free_Connector() {
}

// ---- process 0: periodic reflection and transmission ---------------------------

void Near_To_Far_PBC_Reset_Connector(int c) {
  (void)c;
}

void Near_To_Far_PBC_Init_Connector(int c) {
  (void)c;
}

void Near_To_Far_PBC_Update_Connector(int n, int c) {
  (void)n;
  (void)c;
}

void Near_To_Far_PBC_Window_Connector() {
}

void Near_To_Far_PBC_Out_Connector() {
}

void Near_To_Far_PBC_Free_Connector() {
}

void Near_To_Far_PBC_Rewind_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Near_To_Far_PBC_FlushFile(int c) {
  (void)c;
}
