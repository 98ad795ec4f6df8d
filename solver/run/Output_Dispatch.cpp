#include "Output_Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "case/Case_Division.h"
#include "farfield/Case_FarField.h"
#include "case/Case_File.h"
#include "materials/Case_Material.h"
#include "circuit/Circuit_Output.h"
#include "circuit/Port_Ecc.h"
#include "power/CurrentOnSurface.h"
#include "sources/Excitation_Source.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Results.h"
#include "farfield/PBC_RT.h"
#include "monitors/Field_DFT.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_on_Line.h"
#include "monitors/Monitor_Sampling.h"
#include "base/Memory_Alloc.h"
#include "monitors/Field_on_Plane_Time.h"
#include "monitors/Monitor_Slice.h"
#include "case/Opt_Parameters.h"
#include "index/OutputIndex.h"
#include "power/Output_Current.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "sources/Planar_Excitation.h"
#include "Resume.h"
#include "Run_Control.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"
#include "Solver_Setup.h"
#include "power/SurfaceJ.h"
#include "power/poynting.h"

float Conv_SParam = 0.0f;
float Conv_Power = 0.0f;

std::vector<float> FarField_Conv_A, FarField_Conv_B;
std::vector<float> FarField_Conv_PrevA, FarField_Conv_PrevB;



namespace {

void barrier() { Comm_Barrier(Mpi_ActiveComm); }

// An output kind that cannot be set up stops the whole job: the workers'
// set-up of the later kinds would otherwise wait for messages that never
// come.
void requireInit(int result, const char* kind) {
  if (!result)
    Solver_Fatal("The %s output could not be initialised; the job stops.\n", kind);
}

}  // namespace

bool Output_FarFieldRequested() {
  return FarField_Settings.enabled && (FarField_Settings.phiCut || FarField_Settings.thetaCut ||
                                       FarField_Settings.threeD || Mono_RCS_Settings.enabled);
}

bool Output_FarFieldHasFrequencies() {
  return FarField_Settings.enabled && FarField_Settings.freqCount > 0;
}

int Output_DftInterval(int subsampling) { return Monitor_DftInterval(subsampling); }

void Output_AlignConvergenceWindow(int interval) {
  if (Source_Periodic || interval <= 1) return;
  Conv_WindowSteps = interval * int(std::ceil(double(Conv_WindowSteps) / double(interval)));
}

void Output_BroadcastRunSettings() {
  Comm_BcastInt(&Conv_Mode, 1, 0, Mpi_ActiveComm);
  Comm_BcastInt(&Case_FrequencyCount, 1, 0, Mpi_ActiveComm);
  if (Case_FrequencyCount >= 1) {
    if (Mpi_Rank != 0) {
      Array_Free1D(Case_FrequencyList);
      Case_FrequencyList =
          static_cast<float*>(Array_Allocate1D(std::size_t(Case_FrequencyCount) + 1, Array_Float));
      if (!Case_FrequencyList) Memory_AllocationError("Output_BroadcastRunSettings");
    }
    Comm_BcastFloat(Case_FrequencyList, Case_FrequencyCount, 0, Mpi_ActiveComm);
  }
}

void Master_PrintInitBanners() {
  Master_Console("Allocating memory ....\n");
  barrier();
  Master_Console("Initializing PML boundary condition ....\n");
  barrier();
  Master_Console("Initializing Field_Update ....\n");
  barrier();
}

int Master_AllocateIntTable(int rows, int columns, int*** table) {
  *table = nullptr;
  if (rows < 0 || columns < 0) return 0;
  const std::size_t r = std::size_t(rows), k = std::size_t(columns);
  if (k != 0 && r > std::numeric_limits<std::size_t>::max() / sizeof(int) / k) return 0;
  int* block = static_cast<int*>(std::calloc(r * k > 0 ? r * k : 1, sizeof(int)));
  if (!block) return 0;
  int** rowTable = static_cast<int**>(std::malloc((r > 0 ? r : 1) * sizeof(int*)));
  if (!rowTable) {
    std::free(block);
    return 0;
  }
  for (std::size_t i = 0; i < r; ++i) rowTable[i] = block + i * k;
  *table = rowTable;
  return 1;
}

void Master_FreeIntTable(int*** table) {
  if (*table) {
    std::free((*table)[0]);
    std::free(*table);
  }
  *table = nullptr;
}

void Master_AllocateSweepResults() {
  if (Output_FarFieldHasFrequencies() && FarField_Conv_A.empty()) {
    const std::size_t n = std::size_t(FarField_Settings.freqCount);
    FarField_Conv_A.assign(n, 0.0f);
    FarField_Conv_B.assign(n, 0.0f);
    FarField_Conv_PrevA.assign(n, 0.0f);
    FarField_Conv_PrevB.assign(n, 0.0f);
  }
  const std::size_t C = std::size_t(Opt_ConfigMap.size()), G = std::size_t(Group_Count);
  const std::size_t F = std::size_t(Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0) + 1;
  if (LumpedWavePort_Connector_List) {
    std::size_t P = 0;
    for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) ++P;
    LumpedWavePort_PrevMagnitude.assign(
        C, std::vector<std::vector<std::vector<float>>>(
               G, std::vector<std::vector<float>>(P + 1, std::vector<float>(F, 0.0f))));
  }
  if (Port_Output_Connector_List) {
    std::vector<std::vector<std::vector<float>>> entries;
    for (auto* r = Port_Output_Connector_List; r; r = r->next)
      entries.emplace_back(std::size_t(r->modeCount > 0 ? r->modeCount : 0),
                           std::vector<float>(F, 0.0f));
    entries.emplace_back();  // entry Q is not used
    Port_Output_SMagnitudes.assign(C, std::vector<decltype(entries)>(G, entries));
  }
  auto sizeRecord = [](std::vector<std::vector<float>>& arrays, int count, int freqCount) {
    arrays.assign(std::size_t(count), std::vector<float>(std::size_t(freqCount > 0 ? freqCount : 0), 0.0f));
  };
  for (auto* r = Field_on_Plane_Freq_Connector_List; r; r = r->next) sizeRecord(r->convergence, 8, r->freqCount);
  for (auto* r = Field_on_Line_Freq_Connector_List; r; r = r->next) sizeRecord(r->convergence, 4, r->freqCount);
  for (auto* r = Field_in_Box_Freq_Connector_List; r; r = r->next) sizeRecord(r->convergence, 2, r->freqCount);
  for (auto* r = PoyntingOut_Freq_Connector_List; r; r = r->next) sizeRecord(r->convergence, 4, r->freqCount);
}

void Master_InitModules(int c) {
  if (DispersiveE_Connector_Present) Master_Console("Initializing Dispersive ....\n");
  barrier();
  if (ExcitationPlanar_Connector_List) Master_Console("Initializing planer source ....\n");
  barrier();
  if (LumpedWavePort_Connector_List) Master_Console("Initializing lumped port ....\n");
  barrier();
  if (Case_PBCMode) Master_Console("Initializing PBC ....\n");
  barrier();
  if (FarField_Settings.enabled == 1) Master_Console("Initializing far field ....\n");
  barrier();
  if (Far_Time_Settings.enabled) Master_Console("Initializing time domain far field ....\n");
  barrier();
  if (FarField_Settings.enabled && FarField_Settings.aperture) {
    Master_Console("Initializing Far_Aperture ....\n");
    FarField_Order_Face_Owners();
  }
  barrier();
  Master_Console("Initializing output ....\n");
  Master_InitOutputs(c);
  barrier();
}

int Master_InitOutputs(int c) {
  Output_AlignConvergenceWindow(Output_DftInterval(Dft_Enabled));
  Init_Excitation_Power_Output_Connector(c);
  // The groups are fixed now: the mesh part of every result file.
  if (!CurrentOnSurface_Connector_Vector.empty()) CurrentOnSurface_WriteMeshFiles_Connector();
  Output_BroadcastRunSettings();
  if (Case_PBCMode) {
    Master_Console("Initializing Near_To_Far_PBC ....\n");
    requireInit(Near_To_Far_PBC_Init_Connector(c), "periodic reflection/transmission");
  }
  if (Field_at_Point_Connector_List) {
    Master_Console("Initializing field at point ....\n");
    requireInit(Field_at_Point_Init_Connector(c), "field at point");
  }
  if (OutputVoltage_Connector_List) {
    Master_Console("Initializing voltage output ....\n");
    requireInit(OutputVoltage_Init_Connector(c), "voltage");
  }
  if (OutputCurrent_Connector_List) {
    Master_Console("Initializing current output ....\n");
    requireInit(OutputCurrent_Init_Connector(c), "current");
  }
  if (Field_on_Line_Time_Connector_List) {
    Master_Console("Initializing field on line ....\n");
    requireInit(Field_on_Line_Time_Init_Connector(c), "time domain field on line");
  }
  if (Field_on_Plane_Time_Connector_List) {
    Master_Console("Initializing time domain field on plane ....\n");
    requireInit(Field_on_Plane_Time_Init_Connector(c), "time domain field on plane");
  }
  if (Field_on_Plane_Freq_Connector_List) {
    Master_Console("Initializing frequency domain field on plane ....\n");
    requireInit(Field_on_Plane_Freq_Init_Connector(c), "frequency domain field on plane");
  }
  if (Field_in_Box_Time_Connector_List) Master_Console("Initializing time domain field in box ....\n");
  if (Field_in_Box_Freq_Connector_List) {
    Master_Console("Initializing frequency domain field in box ....\n");
    requireInit(Field_in_Box_Freq_Init_Connector(c), "frequency domain field in box");
  }
  if (Port_Output_Connector_List) {
    Master_Console("Initializing port output ....\n");
    requireInit(Port_Output_Init_Connector(c), "port");
  }
  if (LumpedWavePort_Connector_List) {
    Master_Console("Initializing lumped port output....\n");
    requireInit(LumpedWavePort_Init_Connector(c), "lumped port");
  }
  if (Field_on_Line_Freq_Connector_List) {
    Master_Console("Initializing frequency domain field on line  ....\n");
    requireInit(Field_on_Line_Freq_Init_Connector(c), "frequency domain field on line");
  }
  if (PoyntingOut_Freq_Connector_List) {
    Master_Console("Initializing Poynting vector ....\n");
    requireInit(PoyntingOut_Freq_Init_Connector(c), "Poynting vector");
  }
  if (PoyntingOut_Time_Connector_List) {
    Master_Console("Initializing time domain Poynting vector....\n");
    requireInit(PoyntingOut_Time_Init_Connector(c), "time domain Poynting vector");
  }
  if (Output_FarFieldRequested()) {
    Master_Console("Initializing far field output....\n");
    FarField_SetControlSource(Master_ReadTerminationRequest);
    requireInit(FarField_Init_Connector(c), "far field");
  }
  if (SurfaceJ_List) {
    Master_Console("Initializing surface current output....\n");
    SurfaceJ_Init(c);
  }
  bool anySar = false;
  for (auto* p = Field_at_Point_Connector_List; p; p = p->next) anySar = anySar || p->sarRequest;
  if (anySar) {
    Master_Console("Initializing SAR at Point output....\n");
    SAR_at_Point_Init(c);
  }
  TDR_Init();
  Master_Console("Initializing finished\n");
  return 1;
}

void Master_CheckOutputConvergence(int n, int c, int g, int d) {
  if (Output_FarFieldHasFrequencies()) FarField_Converge_Connector(n, c, g, d);
  if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Converge_Connector(n, c, g);
  if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Converge_Connector(n, c, g);
  if (Port_Output_Connector_List) Port_Output_Update_Connector(n, c, g, d);
  if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Converge_Connector(n, c, g);
  if (PoyntingOut_Freq_Connector_List) PoyntingOut_Freq_Converge_Connector(n, c, g);
  if (SurfaceJ_List) SurfaceJ_DFT(n);
}

void Master_RecordTimeOutputs(int n, int c, int g, int d) {
  if (OutputVoltage_Connector_List) OutputVoltage_Update_Connector(n, c, g, d);
  if (Field_at_Point_Connector_List) Field_at_Point_Record_Connector(n, c, g);
  if (OutputCurrent_Connector_List) OutputCurrent_Update_Connector(n, c, g, d);
  if (Field_on_Line_Time_Connector_List) Field_on_Line_Time_Record_Connector(n);
  if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_Record_Connector(n, c, g);
  // The time-domain box monitors record nothing here.
  if (PoyntingOut_Time_Connector_List) PoyntingOutTime_Out_Connector(n);
  if (LumpedWavePort_Connector_List) LumpedWavePort_Update_Connector(n, c, g, d);
}

void Master_SeekFrequencyOutputs(int c, int g) {
  LumpedWavePort_Seek_Connector(c, g);
  Port_Output_Seek_Connector(c, g);
  PoyntingOut_Freq_Seek_Connector(c, g);
  Field_on_Plane_Freq_Seek_Connector(c, g);
  Field_on_Line_Freq_Seek_Connector(c, g);
  Field_in_Box_Freq_Seek_Connector(c, g);
  FarField_Seek_Connector(c, g);
  Near_To_Far_PBC_Rewind_Connector(c, g);
}

void Master_WriteFrequencyOutputs(int c, int g, int d, int m) {
  Master_SeekFrequencyOutputs(c, g);
  if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Out_Connector(m);
  if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Out_Connector(m);
  if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Out_Connector(d, m);
  PoyntingOutFreq_Out_Connector(c, g, m);

  const LumpedWavePortRecord* lumped = nullptr;
  for (auto* r = LumpedWavePort_Connector_List; r && !lumped; r = r->next)
    if (r->excited == 1 && r->groupId == d) lumped = r;
  const PortOutputRecord* waveguide = nullptr;
  for (auto* r = Port_Output_Connector_List; r && !waveguide; r = r->next)
    if (r->excited == 1 && r->key == d) waveguide = r;
  const bool mixed = lumped && waveguide;

  if (!mixed) {
    const int ports = Port_Excitation_GroupCount;
    if (ports == 1 && Case_FieldFreqCount > 0) {
      int flag = 1;
      const int lastCheck = Table_LastCheckStep ? Table_LastCheckStep[c][g] : 0;
      Port_Output_SPara_Connector(c, d, g, &flag, lastCheck, 1);
    }
  }
  if (SurfaceJ_List) SurfaceJ_Out(d, m);
  if (Field_at_Point_Connector_List) SAR_at_Point_Out();
  if (!CurrentOnSurface_Connector_Vector.empty()) CurrentOnSurface_Out_Connector();
  if (!mixed) {
    int flag = 1;
    if (LumpedWavePort_PairedMode)
      LumpedWavePort_SPara_Paired_Connector(c, d, g, &flag, 1);
    else
      LumpedWavePort_SPara_Connector(c, d, g, &flag, 1);
  }
  if (Case_PBCMode) Near_To_Far_PBC_Out_Connector();
  if (TDR_Active && Case_TDRRequest) TDR_Freq_Out(d, g);
}

void Master_CloseOutputFiles(int c, int g) {
  LumpedWavePort_Close_Connector(c, g);
  OutputVoltage_Close_Connector(c, g);
  OutputCurrent_Close_Connector(c, g);
  Field_at_Point_Close_Connector(c, g);
  Port_Output_Close_Connector(c, g);
}

void Master_ApplyPortWindows() {
  LumpedWavePort_Window_Connector();
  Port_Output_Window_Connector();
}

void Master_WriteOptimizationStep(int c) {
  const bool ports = Port_Output_Connector_List != nullptr;
  const bool lumped = LumpedWavePort_Connector_List != nullptr;
  if (!LumpedWavePort_EccFile.open()) return;
  if (ports && !lumped) Port_Output_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, c);
  if (lumped && !ports) LumpedWavePort_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, c);
}

void Master_FreeOutputs() {
  if (Output_FarFieldRequested()) FarField_Close_Connector();
  Excitation_Power_Free_Connector();
  if (Case_PBCMode) Near_To_Far_PBC_Free_Connector();
  if (OutputVoltage_Connector_List) OutputVoltage_Free_Connector();
  if (Field_at_Point_Connector_List) Field_at_Point_Free_Connector();
  if (OutputCurrent_Connector_List) OutputCurrent_Free_Connector();
  if (Field_on_Line_Time_Connector_List) Field_on_Line_Time_Free_Connector();
  if (Field_on_Line_Freq_Connector_List) Field_on_Line_Freq_Free_Connector();
  if (Field_on_Plane_Time_Connector_List) Field_on_Plane_Time_Free_Connector();
  if (Field_on_Plane_Freq_Connector_List) Field_on_Plane_Freq_Free_Connector();
  if (Field_in_Box_Time_Connector_List) Field_in_Box_Time_Free_Connector();
  if (Field_in_Box_Freq_Connector_List) Field_in_Box_Freq_Free_Connector();
  if (Port_Output_Connector_List) Port_Output_Free_Connector();
  if (SurfaceJ_List) SurfaceJ_Free();
  if (!CurrentOnSurface_Connector_Vector.empty()) CurrentOnSurface_Free_Connector();
  if (LumpedWavePort_Connector_List) LumpedWavePort_Free_Connector();
  if (PoyntingOut_Freq_Connector_List || PoyntingOut_Time_Connector_List) PoyntingOut_Free_Connector();
  if (TDR_Active && Case_TDRRequest) TDR_Free();
  Master_FreeIntTable(&Table_LastCheckStep);
}
