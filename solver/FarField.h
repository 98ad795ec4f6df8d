// Near-to-far-field transform of a worker.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

// The far-field request as the run set-up and the loops read it (process 0
// holds the same fields in FarField_Settings).
struct FarField_RequestRecord {
  unsigned char enabled = 0;
  int aperture = 0;        // aperture-output flag
  int freqCount = 0;       // far-field frequencies
  int threeD = 0;
  int phiCut = 0;
  int thetaCut = 0;
};
struct Far_Time_RequestRecord {
  unsigned char enabled = 0;
};

extern FarField_RequestRecord FarField_Request;
extern FarField_RequestRecord FarField_Settings;
extern Far_Time_RequestRecord Far_Time_Request;
extern Far_Time_RequestRecord Mono_RCS_Request;
bool FarField_Init(int config);
void FarField_Reset();
int FarField_Near2far(int groupId, int stepsDone);
void save_Far_File_Solver();
void FarField_RestoreAccumulators();
void FarField_SendFaceCoordinates();
void FarField_Free();
void Far_Time_init_Huygens();
void Far_Time_Free();
