#include "FarField.h"

#include "base/Parallel_Comm.h"
#include "frame/Parallel.h"

FarField_RequestRecord FarField_Request{};
FarField_RequestRecord FarField_Settings{};
Far_Time_RequestRecord Far_Time_Request{};
Far_Time_RequestRecord Mono_RCS_Request{};
bool FarField_Init(int) {
  return true;
}
void FarField_Reset() {}
int FarField_Near2far(int, int) {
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

bool FarField_Due() {
  const FarField_RequestRecord& f = FarField_Request;
  return f.enabled && f.freqCount > 0 && (f.threeD || f.phiCut || f.thetaCut || Mono_RCS_Request.enabled);
}

void FarField_ResetGroup() {
  if (!FarField_Request.enabled) return;
  FarField_Reset();
}

int FarField_WriteIntermediate(int groupId, int stepsDone) {
  if (!FarField_Due()) return 0;
  Comm_Barrier(Mpi_ActiveComm);
  save_Far_File_Solver();
  if (FarField_Near2far(groupId, stepsDone) == 2) return 2;
  FarField_RestoreAccumulators();
  Comm_Barrier(Mpi_ActiveComm);
  return 0;
}

int FarField_WriteEnd(int groupId, int stepsDone) {
  if (!FarField_Due()) return 0;
  Comm_Barrier(Mpi_ActiveComm);
  if (FarField_Near2far(groupId, stepsDone) == 2) return 2;
  Comm_Barrier(Mpi_ActiveComm);
  return 0;
}

// ---- process 0: far-field results ----------------------------------------------

int FarField_Init_Connector(int) {
  return 1;
}

void FarField_Reset_Connector() {
}

void FarField_Converge_Connector(int, int, int, int) {
}

void FarField_Seek_Connector(int, int) {
}

bool FarField_Near2far_Connector(int, int, int) {
  return true;
}

void FarField_Order_Face_Owners() {
}

void FarField_Close_Connector() {
}

void FarField_Free_Connector() {
}

// ---- process 0: periodic reflection and transmission ---------------------------

void Near_To_Far_PBC_Reset_Connector(int) {
}

void Near_To_Far_PBC_Init_Connector(int) {
}

void Near_To_Far_PBC_Update_Connector(int, int) {
}

void Near_To_Far_PBC_Window_Connector() {
}

void Near_To_Far_PBC_Out_Connector() {
}

void Near_To_Far_PBC_Free_Connector() {
}

void Near_To_Far_PBC_Rewind_Connector(int, int) {
}

void Near_To_Far_PBC_FlushFile(int) {
}

void Time_NtF_PBC_Init() {}
void Time_NtF_PBC_Update(int) {}
void Time_NtF_PBC_Free() {}
