// Run set-up: time stepping, groups, analytic waveform, module set-up.
#include "Solver_Setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "case/Case_File.h"
#include "case/Case_Memory.h"
#include "circuit/Circuit_Output.h"
#include "monitors/Field_DFT.h"
#include "ports/ExcitationPort.h"
#include "sources/Excitation_Waveform.h"
#include "farfield/FarField.h"
#include "update/Field_Arrays.h"
#include "Output_Dispatch.h"
#include "boundaries/Boundary_Dispatch.h"
#include "update/Field_Update.h"
#include "frame/Module_Table.h"
#include "materials/Case_Material.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "case/Opt_Parameters.h"
#include "index/OutputIndex.h"
#include "sources/Case_Excitation.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "sources/Planar_Excitation.h"
#include "Run_Control.h"
#include "sources/Planewave_Source.h"
#include "Resume.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"

int Run_EndStepIncrement = 1000;
int Run_TransitSteps = 1000;
int Source_PeriodicSteps = 1;

int Run_ConfigIndex = 0;
int Run_GroupIndex = 0;

float Source_TaperFactor(int n) {
  if (Source_WindowEnabled == 1 && Conv_MajorCheck == 0 && Run_EndFixed[0] == 1)
    return float(Solver_HammingA0 + Solver_HammingA1 * std::cos(Solver_Pi * n / (Run_EndStep + 0.5)));
  return 1.0f;
}

int Run_RaiseToWholePeriods(std::int64_t v, int p) {
  if (p < 1) p = 1;
  if (v <= p) return p;
  std::int64_t m = (v + p - 1) / p * p;
  // Beyond the largest step count: the last whole period within it.
  if (m > INT32_MAX) m = std::int64_t(INT32_MAX) / p * p;
  return int(m);
}

namespace {

// The peak step of the waveform over steps 0 .. Run_EndStep - 1 (the first
// step of its largest value) and the decay step after it (the first whose
// value is at most 1 % of the peak, -1 when none), in one pass without a
// table of the steps.  The pass ends where no later step can change
// either: past the last entry of a sampled table every value is 0, and an
// analytic shape never exceeds 1.
void FindPeakAndDecay(int* peakStep, int* decayStep) {
  int peak = 0, decay = -1;
  double peakValue = 0.0;
  long long last = Run_EndStep;
  double bound = 1.0;
  if (!Source_Analytic) {
    // Steps from Case_WaveformCount - 1 on are 0; two of them settle both.
    const long long zeros = (long long)(Case_WaveformCount > 1 ? Case_WaveformCount - 1 : 0);
    last = std::min<long long>(last, zeros + 2);
    bound = -1.0;  // no early end inside the table
  } else if (Source_WaveType != 4 && Source_WaveType != 5) {
    bound = 0.0;  // the shape is 0 throughout
  }
  for (long long n = 0; n < last; ++n) {
    const double v = Excitation_Waveform(int(n), 0.0f);
    if (n == 0 || v > peakValue) {
      peakValue = v;
      peak = int(n);
      decay = -1;
    } else if (decay < 0 && v <= 0.01 * peakValue) {
      decay = int(n);
    }
    if (decay >= 0 && bound >= 0.0 && peakValue >= bound) break;
  }
  *peakStep = peak;
  *decayStep = decay;
}

void SetupConvergenceWindow() {
  if (!Source_Periodic) {
    int peak = 0, decay = -1;
    FindPeakAndDecay(&peak, &decay);
    (void)peak;
    if (decay >= 0) {
      Conv_WindowSteps = decay + Run_TransitSteps;
      Conv_StartStep = (decay + Run_TransitSteps) * Conv_MinPeriods;
    } else {
      Conv_WindowSteps += Run_TransitSteps;
      Conv_StartStep = (Conv_StartStep + Run_TransitSteps) * Conv_MinPeriods;
    }
  } else {
    // A period shorter than one step still counts one step per period.
    const int p = Source_PeriodicSteps > 0 ? Source_PeriodicSteps : 1;
    Conv_StartStep = Run_RaiseToWholePeriods(2 * std::int64_t(Run_TransitSteps), p);
    Conv_WindowSteps = p;
    Source_WindowEnabled = 0;
    if (Run_EndFixed[0]) Run_EndStep = Run_RaiseToWholePeriods(Run_EndStep, p);
  }
  Parallel_BcastInt(&Conv_StartStep);
  Parallel_BcastInt(&Conv_WindowSteps);
}

FarField_RequestRecord& FarFieldOfProcess() {
  return Mpi_Rank == 0 ? FarField_Settings : FarField_Request;
}

void SetupGroups() {
  Group_AllExcitedAdded = 0;
  // A plane-wave case runs one group per incidence, on both sides.
  PlaneWave_MultiAngle = Case_PlaneWave ? 1 : 0;
  if (Group_Map.empty()) Group_Map.insert(0);
  if (Case_PBCMode) {
    Group_Map.clear();
    Group_Map.insert(0);
    // The periodic loop drives no sheets (and neither side reports them).
    if (Mpi_Rank == 0 && Planar_Excitation_Count > 0)
      Master_ConsoleAndSummary("Warning: the periodic time loop does not drive planar sources; "
                               "planar source(s) %s put nothing into the grid.\n",
                               Planar_SheetNames_Connector().c_str());
    if (Mpi_Rank == 0) {
      std::string names;
      for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List)
        names += (names.empty() ? "\"" : ", \"") + v.name + "\"";
      for (const CurrentExcitationNode& v : ExcitationCurrent_Connector_List)
        names += (names.empty() ? "\"" : ", \"") + v.name + "\"";
      if (!names.empty())
        Master_ConsoleAndSummary("Warning: the periodic time loop drives only the periodic plane "
                                 "wave; voltage/current source(s) %s put nothing into the grid.\n",
                                 names.c_str());
      // The periodic loop steps no pole currents: a dispersive material
      // keeps only its non-dispersive coefficients there.
      if (DispersiveE_Connector_Present)
        Master_ConsoleAndSummary("Warning: the periodic time loop does not step dispersive materials; "
                                 "their poles put nothing into the grid.\n");
    }
  } else if (PlaneWave_MultiAngle) {
    Group_Map.clear();
    for (int g = 0; g < PlaneWave_AngleCount; ++g) Group_Map.insert(g);
    Group_Multiple = PlaneWave_AngleCount >= 2 ? 1 : 0;
  } else {
    for (int id : Group_Map) {
      int portCount = 0;
      if (Mpi_Rank == 0) {
        int voltages = 0, currents = 0;
        Excitation_CountActive(id, voltages, currents);
        Port_Excitation_CountInGroup(id);
        portCount = Port_Excitation_GroupCount;
      } else {
        LumpedPort_CountExcited(id);
      }
      Parallel_BcastInt(&portCount);
    }
  }
  if (Group_Map.empty()) Group_Map.insert(0);
  FarField_RequestRecord& farField = FarFieldOfProcess();
  if (Group_Map.size() == 1) {
    Group_Multiple = 0;
    Parallel_BcastInt(&Group_Multiple);
  } else if (!PlaneWave_MultiAngle && farField.enabled && farField.freqCount >= 1) {
    const int id = *Group_Map.rbegin() + 1;
    Group_Map.insert(id);
    Group_AllExcitedId = id;
    Group_AllExcitedAdded = 1;
    Group_Multiple = 1;
    Parallel_BcastInt(&Group_Multiple);
  }
  if (Group_Multiple == 1) farField.aperture = 0;
  Group_Count = int(Group_Map.size());
  if (Opt_ConfigMap.empty()) Opt_ConfigMap[0] = 0;
  if (Group_Count == 1) Group_AllExcitedId = *Group_Map.begin();
  Group_EndSteps.assign(std::size_t(Group_Count), Run_EndStep);
}

}  // namespace

int Solver_SetupTimeStepping() {
  if (Source_Analytic && Source_WaveType == 5) {
    Source_SineFrequency = 1.0f / Source_WaveParams[0];
    Source_Periodic = 1;
    Source_PeriodicSteps = int(1.0 / (double(Source_SineFrequency) * double(Case_TimeStep)));
  }
  Run_TransitSteps = Case_TransitSteps();
  if (!Run_EndFixed[0] && !Run_StepOptionGiven) {
    Source_WindowEnabled = 0;
    Run_EndStep = Run_EndStepIncrement = 10 * Run_TransitSteps;
    Parallel_BcastInt(&Run_EndStep);
  }
  SetupConvergenceWindow();
  SetupGroups();
  Source_RebuildAnalyticTable();
  return 1;
}

float Source_AnalyticSample(int step) {
  // The sampler's own shape, so that the table and the sources agree.
  return Excitation_AnalyticShape(float(step) * Case_TimeStep);
}

void Source_RebuildAnalyticTable() {
  if (Source_Analytic != 1 || (Source_WaveType != 4 && Source_WaveType != 5)) return;
  const long long n = Run_EndFixed[0] ? Run_EndStep : (long long)Run_TransitSteps * Run_MaxTransits;
  if (n < 0 || n > 0x7fffffffLL) Solver_Fatal("Invalid waveform length %lld steps\n", n);
  Array_Free1D(Case_WaveformTable);
  Case_WaveformTable = nullptr;
  Case_WaveformCount = 0;
  if (n > 0) {
    Case_WaveformTable = static_cast<float*>(Array_Allocate1D(std::size_t(n), Array_Float));
    if (!Case_WaveformTable) Memory_AllocationError("Source_RebuildAnalyticTable");
  }
  Case_WaveformCount = int(n);
  for (int i = 0; i < Case_WaveformCount; ++i) Case_WaveformTable[i] = Source_AnalyticSample(i);
}

void Solver_InitModules(int config) {
  Parallel_Exchange_Index();
  E_Material_Coefficient_Init();
  if (Case_MagneticFlag) M_Material_Coefficient_Init();
  Module_Args args;
  args.config = config;
  Module_Run(Module_Side::Worker, Module_Phase::Prepare, args);
  Field_Output_Init(config);
  Comm_Barrier(Mpi_ActiveComm);
}

void Solver_ResetRunState() {
  Module_Run(Module_Side::Worker, Module_Phase::Release, Module_Args());
  Parallel_Exchange_FreeBuffers();
}

void Solver_FreeAll() {
  Field_FreeArrays();
  Boundary_FreeMem();
  Field_DFT_CloseTempFile();
  Update_FreeCoefficients();
  Module_Run(Module_Side::Worker, Module_Phase::Free, Module_Args());
  Resume_FreeTables();
}
