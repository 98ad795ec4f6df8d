#include "Output_Connectors.h"

#include <cfloat>

#include "Case_Excitation.h"
#include "Case_File.h"
#include "Output_Dispatch.h"
#include "Parallel.h"
#include "Parallel_Comm.h"
#include "Solver_Options.h"
#include "Solver_Setup.h"

LumpedWavePortRecord* LumpedWavePort_Connector_List = nullptr;
PortOutputRecord* Port_Output_Connector_List = nullptr;
ExcitationPort_Connector_Node* ExcitationPort_Connector_List = nullptr;
VoltageOutputRecord* OutputVoltage_Connector_List = nullptr;
OutputCurrentRecord* OutputCurrent_Connector_List = nullptr;
Field_at_Point_Connector_Node* Field_at_Point_Connector_List = nullptr;
Field_on_Line_Time_Connector_Node* Field_on_Line_Time_Connector_List = nullptr;
Field_on_Line_Freq_Connector_Node* Field_on_Line_Freq_Connector_List = nullptr;
Field_on_Plane_Time_Connector_Node* Field_on_Plane_Time_Connector_List = nullptr;
Field_on_Plane_Freq_Connector_Node* Field_on_Plane_Freq_Connector_List = nullptr;
Field_in_Box_Time_Connector_Node* Field_in_Box_Time_Connector_List = nullptr;
Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List = nullptr;
PoyntingOut_Freq_Connector_Node* PoyntingOut_Freq_Connector_List = nullptr;
PoyntingOut_Time_Connector_Node* PoyntingOut_Time_Connector_List = nullptr;
SurfaceJ_Record* SurfaceJ_List = nullptr;
std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;
PlanarExcitationNode* ExcitationPlanar_Connector_List = nullptr;

int LumpedWavePort_PairedMode = 0;
Data_Stream LumpedWavePort_EccStream;
int TDR_Active = 0;
TDR_StateRecord TDR_State;
// Far_Time_Settings and Mono_RCS_Settings belong to the Huygens-box record
// (Case_FarField.cpp).
double Sleep_WaitEstimates[2] = {0.0, 0.0};

namespace {
// The workers' shortest half-step times of the last step (with --with-sleep).
double g_halfStepTimes[2] = {0.0, 0.0};
}  // namespace

void Excitation_Power_Output_Connector(int n, int d, int g, int c) {
  (void)g;
  (void)c;
  // The workers' order: H half-step time, the H-side source reports, E
  // half-step time, the E-side source reports.  Process 0 takes no part in
  // the step itself: its own time must not be the minimum.
  const double none = DBL_MAX;
  if (Cli_WithSleep) Comm_Reduce(&none, &g_halfStepTimes[0], 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
  ExcitationCurrent_Power_Connector(d);
  if (Cli_WithSleep) Comm_Reduce(&none, &g_halfStepTimes[1], 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
  ExcitationVoltage_Power_Connector(d);
  // A convergence check step starts the measures afresh; every recorded port
  // signal then raises them (there are none yet), and the check has passed
  // when every examined signal has decayed.
  if (Conv_WindowSteps > 0 && (n + 1) % Conv_WindowSteps == 0 &&
      n / Conv_WindowSteps >= Conv_MinPeriods) {
    Conv_Value = 0.0f;
    Conv_TimeSignal = 0.0f;
    Conv_Reached = 1;
  }
}

void LumpedWavePort_PairedMode_Connector() {
}


int Port_Output_Init_Connector(int c) {
  (void)c;
  return 1;
}

int LumpedWavePort_Init_Connector(int c) {
  (void)c;
  return 1;
}


void LumpedWavePort_Reset_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Port_Output_Reset_Connector(int c, int g) {
  (void)c;
  (void)g;
}


void LumpedWavePort_Update_Connector(int n, int c, int g, int d) {
  (void)n;
  (void)c;
  (void)g;
  (void)d;
}

void Port_Output_Update_Connector(int n, int c, int g, int d) {
  (void)n;
  (void)c;
  (void)g;
  (void)d;
}

void LumpedWavePort_Close_Connector(int c, int g) {
  (void)c;
  (void)g;
}


void Port_Output_Close_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void LumpedWavePort_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Port_Output_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void LumpedWavePort_SPara_Connector(int c, int d, int g, int* flag, int last) {
  (void)c;
  (void)d;
  (void)g;
  (void)flag;
  (void)last;
}

void LumpedWavePort_SPara_ECC_Connector(int c, int d, int g, int* flag, int last) {
  (void)c;
  (void)d;
  (void)g;
  (void)flag;
  (void)last;
}

void Port_Output_SPara_Connector(int c, int d, int g, int* flag, int lastCheckStep, int last) {
  (void)c;
  (void)d;
  (void)g;
  (void)flag;
  (void)lastCheckStep;
  (void)last;
}

void LumpedWavePort_Window_Connector() {
}

void Port_Output_Window_Connector() {
}

void LumpedWavePort_Opt_Out_Connector(Data_Stream& stream) {
  (void)stream;
}

void Port_Output_Opt_Out_Connector(Data_Stream& stream) {
  (void)stream;
}


void Port_Output_Free_Connector() {
}

void LumpedWavePort_Free_Connector() {
}

void TDR_Init() {
}

void TDR_Freq_Out(int d, int g) {
  (void)d;
  (void)g;
}

void TDR_Free() {
}

int Field_on_Line_Time_Init_Connector(int c) {
  (void)c;
  return 1;
}

int Field_on_Line_Freq_Init_Connector(int c) {
  (void)c;
  return 1;
}

int Field_on_Plane_Time_Init_Connector(int c) {
  (void)c;
  return 1;
}

int Field_on_Plane_Freq_Init_Connector(int c) {
  (void)c;
  return 1;
}

int Field_in_Box_Freq_Init_Connector(int c) {
  (void)c;
  return 1;
}

void Field_on_Line_Time_Record_Connector(int n) {
  (void)n;
}

void Field_on_Plane_Time_Record_Connector(int n, int c, int g) {
  (void)n;
  (void)c;
  (void)g;
}

void Field_on_Plane_Freq_Converge_Connector(int n, int c, int g) {
  (void)n;
  (void)c;
  (void)g;
}

void Field_in_Box_Freq_Converge_Connector(int n, int c, int g) {
  (void)n;
  (void)c;
  (void)g;
}

void Field_on_Line_Freq_Converge_Connector(int n, int c, int g) {
  (void)n;
  (void)c;
  (void)g;
}

void Field_on_Line_Freq_Out_Connector(int m) {
  (void)m;
}

void Field_on_Plane_Freq_Out_Connector(int m) {
  (void)m;
}

void Field_in_Box_Freq_Out_Connector(int d, int m) {
  (void)d;
  (void)m;
}

void Field_on_Plane_Freq_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Field_on_Line_Freq_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Field_in_Box_Freq_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void Field_on_Line_Time_Free_Connector() {
}

void Field_on_Plane_Time_Free_Connector() {
}

void Field_on_Plane_Freq_Free_Connector() {
}

void Field_in_Box_Time_Free_Connector() {
}

void Field_in_Box_Freq_Free_Connector() {
}

void SAR_at_Point_Init(int c) {
  (void)c;
}

void SAR_at_Point_Out() {
}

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


int PoyntingOut_Freq_Init_Connector(int c) {
  (void)c;
  return 1;
}

int PoyntingOut_Time_Init_Connector(int c) {
  (void)c;
  return 1;
}




void PoyntingOutTime_Out_Connector(int n) {
  (void)n;
}

void PoyntingOut_Freq_Converge_Connector(int n, int c, int g) {
  (void)n;
  (void)c;
  (void)g;
}

void PoyntingOut_Freq_Seek_Connector(int c, int g) {
  (void)c;
  (void)g;
}

void PoyntingOutFreq_Out_Connector(int c, int g, int m) {
  (void)c;
  (void)g;
  (void)m;
}

void SurfaceJ_Init(int c) {
  (void)c;
}

void SurfaceJ_DFT(int n) {
  (void)n;
}

void SurfaceJ_Out(int d, int m) {
  (void)d;
  (void)m;
}

void SurfaceJ_Free() {
}

void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output* output, int c, int g) {
  (void)output;
  (void)c;
  (void)g;
}

void CurrentOnSurface_Out_Connector() {
}


void CurrentOnSurface_Free_Connector() {
}

void PoyntingOut_Free_Connector() {
}

void Excitation_Power_SizeGroupTables_Connector() {
}

void Init_Excitation_Power_Output_Connector(int c) {
  (void)c;
}

void Excitation_Power_Reset_Connector() {
}

void Excitation_Power_Free_Connector() {
}

void ReadOptRecords_Connector(Data_Stream& stream, int c, int skip) {
  (void)stream;
  (void)c;
  (void)skip;
}
