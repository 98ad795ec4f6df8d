// Near-to-far-field transform of a worker, and process 0's far-field and
// periodic reflection/transmission results.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// The far-field request of record 50 as the run set-up and the loops read
// it on a worker (FarField_Request); process 0 holds the same fields and its
// output options in FarField_Settings.
struct FarField_RequestRecord {
  unsigned char enabled = 0;
  int aperture = 0;        // aperture-output flag
  int freqCount = 0;       // far-field frequencies
  int threeD = 0;
  int phiCut = 0;
  int thetaCut = 0;
  // Huygens box: face bits (bit a lower face of axis a, bit a + 3 upper
  // face), bounds x0, y0, z0, x1, y1, z1 (global cells), extents, and the
  // face flags x-, x+, y-, y+, z-, z+ taken from the bits.
  int faceBits = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};
  int extent[3] = {0, 0, 0};
  unsigned char faceFlags[6] = {0, 0, 0, 0, 0, 0};
  float refPoint[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> freqList;
  // Three-dimensional pattern: counts, lists and from / to / step (degrees).
  int phiCount = 0, thetaCount = 0;
  std::vector<float> phiList, thetaList;
  float phiRange[3] = {0.0f, 0.0f, 0.0f}, thetaRange[3] = {0.0f, 0.0f, 0.0f};
  // Cuts at fixed phi (swept in theta) and at fixed theta (swept in phi).
  int phiCutCount = 0;
  std::vector<float> phiCutList;
  float phiCutThetaRange[3] = {0.0f, 0.0f, 0.0f};
  int thetaCutCount = 0;
  std::vector<float> thetaCutList;
  float thetaCutPhiRange[3] = {0.0f, 0.0f, 0.0f};
  int mcOnly = 0;                 // magnetic currents only (0 or 1)
  int symmetry[6] = {0, 0, 0, 0, 0, 0};  // +1 PEC mirror, -1 PMC mirror face
  int downSampling = 0;           // space down-sampling
  unsigned char downSamplingFlags[4] = {0, 0, 0, 0};
  float downSamplingRates[3] = {0.0f, 0.0f, 0.0f};
  int crossPolarization = 0, eachExcitation = 0;
  // Process 0 only: the output options of the far-field results.
  int pattern = 0, monostaticRcs = 0, bistaticRcs = 0, polarization = 0, axialRatio = 0,
      directivity = 0, tiltAngle = 0, timeDomain = 0;
  int timeCount = 0;
  std::vector<float> timePhiList, timeThetaList;
  // Process 0 only: power lost in the voltage sources per far-field
  // frequency (F + 1 values), summed at the end of every group run.
  std::vector<float> sourceLoss;
  // Process 0 only: what the lumped-port S-parameter writer hands the
  // far-field results at the far-field frequencies: per group index the
  // number of its reference port among the excited ports, per group index
  // and excited port the complex S, the flag that the S table holds data,
  // the input power and the voltage spectra (the reference port's in the
  // row of the group index; in the all-excited run one row per excited
  // port).
  std::vector<int32_t> excitedPort;
  std::vector<std::vector<std::vector<std::complex<float>>>> lumpedS;
  unsigned char lumpedPortFlag = 0;
  std::vector<float> inputPower;
  std::vector<std::vector<std::complex<float>>> voltageSpectra;
};
// Direction-list requests (time-domain far field, monostatic RCS): box and
// face flags of the Huygens box and the directions (phi, theta, degrees).
struct Far_Time_RequestRecord {
  unsigned char enabled = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};
  unsigned char faceFlags[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  std::vector<float> phiList, thetaList;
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
// Per step: the Huygens-box currents of a three-dimensional or a
// two-dimensional case.
void FarField_EM_Current_SSE(int step);
void FarField_EM_Current_2D(int step);
void Far_Time_init_Huygens();
void Far_Time_Free();
// Memory estimate terms of the far field and of the time-domain far field
// (Memory_Report, mode 1); they add nothing yet.
void FarField_Memory();
void Far_Time_Memory();

// Entries of the time loops.
// True when an end-of-run far-field evaluation is due: a far-field request
// with frequencies and a pattern, a cut or the monostatic RCS.
bool FarField_Due();
// Clears the accumulators at the start of a group run; nothing without a
// far-field request.
void FarField_ResetGroup();
// The transform of an intermediate write (the accumulators saved before it
// and restored after it) and of the end of a group run, each between two
// barriers on Mpi_ActiveComm; nothing when no evaluation is due.  2 when the
// transform asks every process to leave, else 0.
int FarField_WriteIntermediate(int groupId, int stepsDone);
int FarField_WriteEnd(int groupId, int stepsDone);

// ---- process 0: far-field results ----
// Far_Time_Settings and Mono_RCS_Settings belong to the Huygens-box record
// (Case_FarField.h).
int FarField_Init_Connector(int c);
void FarField_Reset_Connector();
void FarField_Converge_Connector(int n, int c, int g, int d);
void FarField_Seek_Connector(int c, int g);
// False when a stop request ended the frequency loop.
bool FarField_Near2far_Connector(int d, int g, int m);
void FarField_Order_Face_Owners();
void FarField_Close_Connector();
void FarField_Free_Connector();

// ---- process 0: periodic reflection and transmission ----
void Near_To_Far_PBC_Reset_Connector(int c);
void Near_To_Far_PBC_Init_Connector(int c);
void Near_To_Far_PBC_Update_Connector(int n, int c);
void Near_To_Far_PBC_Window_Connector();
void Near_To_Far_PBC_Out_Connector();
void Near_To_Far_PBC_Free_Connector();
void Near_To_Far_PBC_Rewind_Connector(int c, int g);
// Flushes the periodic reflection/transmission result file of configuration c.
void Near_To_Far_PBC_FlushFile(int c);

// ---- workers: periodic reflection and transmission sampling ----
// Accumulators of the periodic loop (for the whole loop), the per-step
// sampling and the release.
void Time_NtF_PBC_Init();
void Time_NtF_PBC_Update(int n);
void Time_NtF_PBC_Free();
