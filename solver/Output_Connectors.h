// Process 0's side of the output kinds, as the run driver and the output
// dispatch reach them: circuit results, field-monitor results, far-field
// results, power-flow and current outputs, excitation power accounting and
// the output index.
//
// The lists are built by the case readers; every kind keeps its routine set
// here with its final interface and does nothing yet, so that the dispatch
// order (which is the order of the collective calls) is fixed now.  Each
// kind moves into a module of its own when it is built.  A routine that
// takes part in a collective call of the workers' loop does so already
// (Excitation_Power_Output_Connector: the half-step time reductions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Data_Stream.h"
#include "FarField.h"

// ---- list records: the fields that the driver and the dispatch read ----

// Lumped and wave port (record 177/178).
struct LumpedWavePortRecord {
  int excited = 0;  // 1 = excited
  int key = 0;      // excitation key (group id)
  LumpedWavePortRecord* next = nullptr;
};
// Waveguide port output (records 115 and 131).
struct PortOutputRecord {
  unsigned char excited = 0;
  int key = 0;
  int modeCount = 0;
  PortOutputRecord* next = nullptr;
};
// Waveguide excitation port (record 115): the group that drives it.
struct ExcitationPort_Connector_Node {
  int32_t groupId = 0;
  ExcitationPort_Connector_Node* next = nullptr;
};
// Point monitor (record 132).
struct Field_at_Point_Connector_Node {
  std::string name;
  int32_t components = 0;  // bits 0-1 electric, bits 2-3 magnetic
  int32_t x = 0, y = 0, z = 0;  // global grid indices
  unsigned char sarRequest = 0;
  // Ex, Ey, Ez, Hx, Hy, Hz of every recorded step of the run, and the
  // largest magnitudes of E and H with the component that reached them.
  std::vector<float> history[6];
  float peakE = 0.0f, peakH = 0.0f;
  int32_t peakEComponent = 0, peakHComponent = 3;
  Field_at_Point_Connector_Node* next = nullptr;
};
// Plane time-domain monitor: twelve (maximum, minimum) extremes, x, y and z
// of each of its four recorded quantities in record order.
struct Field_on_Plane_Time_Connector_Node {
  float extremes[12][2] = {};
  Field_on_Plane_Time_Connector_Node* next = nullptr;
};
// Frequency-domain monitors: their frequency count sizes the per-record
// convergence arrays of the sweep results.
struct Field_on_Line_Freq_Connector_Node {
  std::string name;
  int32_t components = 0;
  std::vector<float> freqs;
  int32_t bounds[6] = {0, 0, 0, 0, 0, 0};  // x0, y0, z0, x1, y1, z1, lower <= upper on the axis
  int32_t axis = 0;
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_on_Line_Freq_Connector_Node* next = nullptr;
};
struct Field_on_Plane_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_on_Plane_Freq_Connector_Node* next = nullptr;
};
struct Field_in_Box_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  Field_in_Box_Freq_Connector_Node* next = nullptr;
};
struct PoyntingOut_Freq_Connector_Node {
  int freqCount = 0;
  std::vector<std::vector<float>> convergence;
  PoyntingOut_Freq_Connector_Node* next = nullptr;
};
struct VoltageOutputRecord;
struct OutputCurrentRecord;
struct Field_on_Line_Time_Connector_Node;
struct Field_in_Box_Time_Connector_Node;
struct PoyntingOut_Time_Connector_Node;
struct SurfaceJ_Record;
struct PlanarExcitationNode;
class CCurrentOnSurface_Output;

extern LumpedWavePortRecord* LumpedWavePort_Connector_List;
extern PortOutputRecord* Port_Output_Connector_List;
extern ExcitationPort_Connector_Node* ExcitationPort_Connector_List;
extern VoltageOutputRecord* OutputVoltage_Connector_List;
extern OutputCurrentRecord* OutputCurrent_Connector_List;
extern Field_at_Point_Connector_Node* Field_at_Point_Connector_List;
extern Field_on_Line_Time_Connector_Node* Field_on_Line_Time_Connector_List;
extern Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List;
extern Field_on_Plane_Time_Connector_Node* Field_on_Plane_Time_Connector_List;
extern Field_on_Plane_Freq_Connector_Node* Field_on_Plane_Freq_Connector_List;
extern Field_in_Box_Time_Connector_Node* Field_in_Box_Time_Connector_List;
extern Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List;
extern PoyntingOut_Freq_Connector_Node* PoyntingOut_Freq_Connector_List;
extern PoyntingOut_Time_Connector_Node* PoyntingOut_Time_Connector_List;
extern SurfaceJ_Record* SurfaceJ_List;
extern std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;
extern PlanarExcitationNode* ExcitationPlanar_Connector_List;

// ---- circuit results ----
extern int LumpedWavePort_PairedMode;
extern Data_Stream LumpedWavePort_EccStream;
extern int TDR_Active;
struct TDR_StateRecord {
  float peakAmplitude = 0.0f;
  int decayStep = 0;
  int decayed = 0;
};
extern TDR_StateRecord TDR_State;

void LumpedWavePort_PairedMode_Connector();
int OutputVoltage_Init_Connector(int c);
int Port_Output_Init_Connector(int c);
int LumpedWavePort_Init_Connector(int c);
void OutputVoltage_Reset_Connector();
void LumpedWavePort_Reset_Connector(int c, int g);
void Port_Output_Reset_Connector(int c, int g);
void OutputVoltage_Update_Connector(int n, int c, int g, int d);
void LumpedWavePort_Update_Connector(int n, int c, int g, int d);
void Port_Output_Update_Connector(int n, int c, int g, int d);
void LumpedWavePort_Close_Connector(int c, int g);
void OutputVoltage_Close_Connector(int c, int g);
void Port_Output_Close_Connector(int c, int g);
void LumpedWavePort_Seek_Connector(int c, int g);
void Port_Output_Seek_Connector(int c, int g);
void LumpedWavePort_SPara_Connector(int c, int d, int g, int* flag, int last);
void LumpedWavePort_SPara_ECC_Connector(int c, int d, int g, int* flag, int last);
void Port_Output_SPara_Connector(int c, int d, int g, int* flag, int lastCheckStep, int last);
void LumpedWavePort_Window_Connector();
void Port_Output_Window_Connector();
void LumpedWavePort_Opt_Out_Connector(Data_Stream& stream);
void Port_Output_Opt_Out_Connector(Data_Stream& stream);
void OutputVoltage_Free_Connector();
void Port_Output_Free_Connector();
void LumpedWavePort_Free_Connector();
void TDR_Init();
void TDR_Freq_Out(int d, int g);
void TDR_Free();

// ---- field-monitor results ----
int Field_at_Point_Init_Connector(int c);
int Field_on_Line_Time_Init_Connector(int c);
int Field_on_Line_Freq_Init_Connector(int c);
int Field_on_Plane_Time_Init_Connector(int c);
int Field_on_Plane_Freq_Init_Connector(int c);
int Field_in_Box_Freq_Init_Connector(int c);
void Field_at_Point_Reset_Connector();
void Field_at_Point_Record_Connector(int n, int c, int g);
void Field_on_Line_Time_Record_Connector(int n);
void Field_on_Plane_Time_Record_Connector(int n, int c, int g);
void Field_on_Plane_Freq_Converge_Connector(int n, int c, int g);
void Field_in_Box_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Line_Freq_Converge_Connector(int n, int c, int g);
void Field_on_Line_Freq_Out_Connector(int m);
void Field_on_Plane_Freq_Out_Connector(int m);
void Field_in_Box_Freq_Out_Connector(int d, int m);
void Field_on_Plane_Freq_Seek_Connector(int c, int g);
void Field_on_Line_Freq_Seek_Connector(int c, int g);
void Field_in_Box_Freq_Seek_Connector(int c, int g);
void Field_at_Point_Close_Connector(int c, int g);
void Field_at_Point_Free_Connector();
void Field_on_Line_Time_Free_Connector();
void Field_on_Plane_Time_Free_Connector();
void Field_on_Plane_Freq_Free_Connector();
void Field_in_Box_Time_Free_Connector();
void Field_in_Box_Freq_Free_Connector();
void SAR_at_Point_Init(int c);
void SAR_at_Point_Out();

// ---- far-field results ----
extern Far_Time_RequestRecord Far_Time_Settings;
extern Far_Time_RequestRecord Mono_RCS_Settings;
int FarField_Init_Connector(int c);
void FarField_Reset_Connector();
void FarField_Converge_Connector(int n, int c, int g, int d);
void FarField_Seek_Connector(int c, int g);
// False when a stop request ended the frequency loop.
bool FarField_Near2far_Connector(int d, int g, int m);
void FarField_Order_Face_Owners();
void FarField_Close_Connector();
void FarField_Free_Connector();
void Near_To_Far_PBC_Reset_Connector(int c);
void Near_To_Far_PBC_Init_Connector(int c);
void Near_To_Far_PBC_Update_Connector(int n, int c);
void Near_To_Far_PBC_Window_Connector();
void Near_To_Far_PBC_Out_Connector();
void Near_To_Far_PBC_Free_Connector();
void Near_To_Far_PBC_Rewind_Connector(int c, int g);
// Flushes the periodic reflection/transmission result file of configuration c.
void Near_To_Far_PBC_FlushFile(int c);

// ---- power-flow and current outputs ----
int OutputCurrent_Init_Connector(int c);
int PoyntingOut_Freq_Init_Connector(int c);
int PoyntingOut_Time_Init_Connector(int c);
void OutputCurrent_Reset_Connector();
void OutputCurrent_Update_Connector(int n, int c, int g, int d);
void OutputCurrent_Close_Connector(int c, int g);
void PoyntingOutTime_Out_Connector(int n);
void PoyntingOut_Freq_Converge_Connector(int n, int c, int g);
void PoyntingOut_Freq_Seek_Connector(int c, int g);
void PoyntingOutFreq_Out_Connector(int c, int g, int m);
void SurfaceJ_Init(int c);
void SurfaceJ_DFT(int n);
void SurfaceJ_Out(int d, int m);
void SurfaceJ_Free();
// CCurrentOnSurface_Output::writeMesh(c, g, -1, -1, null, null, null).
void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output* output, int c, int g);
void CurrentOnSurface_Out_Connector();
void OutputCurrent_Free_Connector();
void CurrentOnSurface_Free_Connector();
void PoyntingOut_Free_Connector();

// ---- excitation power accounting ----
extern double Sleep_WaitEstimates[2];
void Excitation_Power_SizeGroupTables_Connector();
void Init_Excitation_Power_Output_Connector(int c);
void Excitation_Power_Reset_Connector();
// Once per step: with --with-sleep the two minimum reductions of the
// workers' half-step times, then the excitation power records.
void Excitation_Power_Output_Connector(int n, int d, int g, int c);
// Answers the workers' input-power reductions of the voltage sources of
// group d (defined beside the workers' ExcitationVoltage_InputPower).
void Excitation_Power_Spectrum_Reduce_Connector(int d);
void Excitation_Power_Free_Connector();

// ---- parameter-configuration sweep ----
void ReadOptRecords_Connector(Data_Stream& stream, int c, int skip);
