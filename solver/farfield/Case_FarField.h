// The far-field records of the case: record 50 (Huygens box and far-field
// requests) and record 51 (periodic reflection/transmission box).  Process
// 0's readers and the workers' receivers sit together; the order of their
// broadcasts is the protocol.
#pragma once

#include "FarField.h"

class Data_Stream;

// ---- process 0 ----
// FarField_Settings (FarField.h) holds record 50 as read; the two
// direction-list settings go with it.
extern Far_Time_RequestRecord Far_Time_Settings;
extern Far_Time_RequestRecord Mono_RCS_Settings;

// Record 51 as process 0 keeps it.
struct PBC_RT_SettingsRecord {
  int enabled = 0;
  int box[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1
  int orderM = 0, orderN = 0;       // Floquet orders along x and y
  int planeCount = 0;               // 1 or 2 sampling planes
  int reflection = 0, transmission = 0;
  int modeCount = 0;                // (2n + 1)(2m + 1)
};
extern PBC_RT_SettingsRecord PBC_RT_Settings;

// 1 once record 50 has been read (process 0) or received (workers).
extern int Case_HuygensBoxRead;

// After the code byte of record 50: reads the record with its trailer and
// sub-records, fills the settings, broadcasts and reports memory (mode 1).
void ReadHuygenBox_Connector(Data_Stream& stream);
// After the code byte of record 51 (the loop reads the trailer).
void ReadPBCRTBox_Connector(Data_Stream& stream);

// ---- workers ----
// Far-field face flags of this worker, x-, x+, y-, y+, z-, z+.
extern int FarField_FaceActive[6];
// Record 51: 1 when reflection or transmission sampling is asked for.
extern int PbcRT_Enabled;
extern int PbcRT_PlaneLow, PbcRT_PlaneHigh;  // global z of the two sampling planes
extern int PbcRT_OrderM, PbcRT_OrderN;
extern int PbcRT_PlaneChoice;
extern unsigned char PbcRT_Transmission, PbcRT_Reflection;
extern int PbcRT_ModeCount;

// Twin of ReadHuygenBox_Connector: fills FarField_Request, Far_Time_Request
// and Mono_RCS_Request and reports memory (mode 1).
void ReadHuygenBox();
// The worker's request from the received settings.
void Convert_Far_Data(const FarField_RequestRecord& received, FarField_RequestRecord& request);
// Twin of ReadPBCRTBox_Connector.
void ReadPBCRTBox();

// ---- arithmetic shared with the tests ----
// Angles of a pattern axis: int((to - from) / step + 1.001), the quotient
// in single precision and the sum in double precision.
int FarField_AngleCount(float from, float to, float step);
// Mirror symmetry of the six faces from their kinds: +1 PEC mirror (1),
// -1 PMC mirror (3), else 0.
void FarField_SymmetryOf(const int kinds[6], int symmetry[6]);
// The consistency rules of process 0, applied after the lists are built:
// pattern and cuts without angles, frequencies without any result, and the
// time-domain far field, which stays off.
void FarField_ApplyConsistency(FarField_RequestRecord& settings, Far_Time_RequestRecord& time,
                               Far_Time_RequestRecord& mono);
