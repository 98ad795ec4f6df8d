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
void Far_Time_init_Huygens() {}
void Far_Time_Free() {}
