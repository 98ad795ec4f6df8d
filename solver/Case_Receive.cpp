#include "Case_Receive.h"

#include <cstdlib>

#include "Case_Circuit.h"
#include "Case_Division.h"
#include "Case_Excitation.h"
#include "Case_FarField.h"
#include "Case_File.h"
#include "Case_Grid.h"
#include "Case_Material.h"
#include "Case_Monitor.h"
#include "Case_PlaneWave.h"
#include "Case_Records.h"
#include "Excitation_Source.h"
#include "Grid.h"
#include "Material.h"
#include "Memory_Alloc.h"
#include "Parallel.h"
#include "Parallel_Comm.h"
#include "Parallel_Exchange.h"
#include "Solver_Fatal.h"
#include "Solver_Options.h"
#include "Case_Values.h"

using namespace CaseRecord;

namespace {

using CaseValue::recvInt;
using CaseValue::recvFloat;

// A count broadcast by process 0 (which has checked it against the file).
int recvCount(const char* what) {
  int n = recvInt();
  if (n < 0) Solver_Fatal("Worker %d: negative %s %d received.", Mpi_WorkerIndex, what, n);
  return n;
}

void recvFloats(float* table, int n) {
  float dummy = 0.0f;
  Comm_BcastFloat(n > 0 ? table : &dummy, n, 0, Mpi_ActiveComm);
}

void replaceTable(float*& table, std::size_t n) {
  Array_Free1D(table);
  table = static_cast<float*>(Array_Allocate1D(n > 0 ? n : 1, Array_Float));
  if (!table) Memory_AllocationError("ReadProjectFile");
}

void setTimeSteps() {
  Case_TimeStepUpdate = Case_PBCMode == 1 ? 2.0f * Case_TimeStep : Case_TimeStep;
  Case_TimeStepUpdateInv = 1.0f / Case_TimeStepUpdate;
  Case_TimeStepInv = 1.0f / Case_TimeStep;
}

void receiveSampledWaveform() {
  Case_TimeStep = recvFloat();
  Cli_ConformalFactor = recvFloat();
  setTimeSteps();
  Source_FreqLow = recvFloat();
  Source_FreqHigh = recvFloat();
  Case_WaveformCount = recvCount("waveform sample count");
  replaceTable(Case_WaveformTable, std::size_t(Case_WaveformCount));
  recvFloats(Case_WaveformTable, Case_WaveformCount);
  Source_WindowEnabled = recvInt();
}

void receiveAnalyticWaveform() {
  Case_TimeStep = recvFloat();
  Cli_ConformalFactor = recvFloat();
  setTimeSteps();
  Source_FreqLow = recvFloat();
  Source_FreqHigh = recvFloat();
  Source_Analytic = recvInt();
  Source_WaveType = recvInt();
  for (float& p : Source_WaveParams) p = recvFloat();
  Source_CycleCount = recvInt();
  Source_WindowEnabled = recvInt();
}

void receiveRunSettings() {
  Case_MagneticFlag = recvInt() != 0 ? 1 : 0;
  Dft_Subsample = recvInt() != 0 ? 1 : 0;
  Run_EndStep = recvInt();
  Run_EndFixed[0] = recvInt();
  Conv_Mode = recvInt();
  Conv_WindowSteps = recvInt();
  Conv_Threshold = recvFloat();
  Case_FrequencyCount = recvCount("frequency count");
  replaceTable(Case_FrequencyList, std::size_t(Case_FrequencyCount) + 1);
  recvFloats(Case_FrequencyList, Case_FrequencyCount);
  Source_WindowRequested = recvInt();
  Run_MaxTransits = recvInt();
  Conv_PowerCheck = recvInt();
  // Process 0 sends its major-check flag last.
  Case_WindowAfterRun = recvInt();
  Conv_MajorCheck = Case_WindowAfterRun;
}

void receiveCellCounts() {
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = recvInt();
  Case_Is2D = 0;
  for (int a = 0; a < 3; ++a)
    if (Case_CellCount[a] == 0) {
      Case_FlatAxis = a;
      Case_Is2D = 1;
      break;
    }
}

void receiveResultFrequencies() {
  Case_FieldFreqStart = recvFloat();
  Case_FieldFreqStop = recvFloat();
  Case_FieldFreqAuto = recvInt();
  Case_FieldFreqCount = recvInt();
  if (Case_FieldFreqCount >= 1) {
    replaceTable(Case_FieldFrequencies, std::size_t(Case_FieldFreqCount));
    recvFloats(Case_FieldFrequencies, Case_FieldFreqCount);
  }
}

void receiveSubgridCount() {
  Case_SubgridCount = recvCount("sub-grid count");
  Subgrid_InputRecords.assign(std::size_t(Case_SubgridCount), Subgrid_InputRecord{});
  ExcitationSource_SubgridListsInit(Case_SubgridCount);
}

}  // namespace

int ReadProjectFile() {
  Case_CreateSegmentTypes();
  if (recvInt() == 0) {
    // Process 0 could not open the case file and reports it.
    Parallel_Finalize();
    std::exit(1);
  }
  Comm_Barrier(Mpi_ActiveComm);

  bool haveDivision = false, haveBoundary = false;
  int end = 0;
  while (!end) {
    const int code = recvInt();
    switch (code) {
      case kStamp:
      case kWarnings:
        break;
      case kLengthUnit:
        Case_UnitScale = recvFloat();
        break;
      case kSampledWaveform:
        receiveSampledWaveform();
        break;
      case kAnalyticWaveform:
        receiveAnalyticWaveform();
        break;
      case kRunSettings:
        receiveRunSettings();
        break;
      case kCellCounts:
        receiveCellCounts();
        break;
      case kParallelDivision:
        if (ReadParallel() == 2) return 2;
        haveDivision = true;
        if (haveBoundary) {
          Boundary_ReceiveFaceKinds();
          Grid_BuildLocalToGlobalTables();
        }
        break;
      case kBoundaryFaces:
        ReadBoundary();
        haveBoundary = true;
        if (haveDivision) {
          Boundary_ReceiveFaceKinds();
          Grid_BuildLocalToGlobalTables();
        }
        break;
      case kGridAxisX:
      case kGridAxisY:
      case kGridAxisZ:
        ReadGridAxis(code - kGridAxisX);
        break;
      case kHuygensBox:
        ReadHuygenBox();
        if (Case_Is2D)
          FarField_FaceActive[2 * Case_FlatAxis] = FarField_FaceActive[2 * Case_FlatAxis + 1] = 0;
        break;
      case kPbcRtBox:
        ReadPBCRTBox();
        break;
      case kPlaneWave:
        ReadPlanewave();
        if (Case_Is2D)
          PlaneWave_FaceActive[2 * Case_FlatAxis] = PlaneWave_FaceActive[2 * Case_FlatAxis + 1] = 0;
        break;
      case kPbcPlaneWave:
        ReadPBCPlanewave();
        break;
      case kPortScan:
        Case_PortScan = recvInt();
        Case_PortScanCount = recvInt();
        break;
      case kResultFrequencies:
        receiveResultFrequencies();
        break;
      case kTdrRequest:
        Case_TDRRequest = recvInt();
        break;
      case kSweepMarker:
        Case_SweepFlag = recvInt();
        break;
      case kSubgridCount:
        receiveSubgridCount();
        break;
      case kDispersiveEMaterials:
        ReadDispersiveEMaterial();
        break;
      case kMaterialGridFiles:
        ReadBioMaterial();
        break;
      case kEMaterials:
        ReadEMaterial();
        break;
      case kMMaterials:
        ReadMMaterial();
        break;
      case kFieldAtPoint:
        ReadField_at_Point();
        break;
      case kFieldOnLine:
      case 133:
        ReadField_on_Line();
        break;
      case kExcitationVoltage:
        ReadExcitationVoltage();
        break;
      case kExcitationCurrent:
        ReadExcitationCurrent();
        break;
      case kExcitationPlanar:
        ReadExcitationPlanar();
        break;
      case kOutputVoltage:
        ReadOutputVoltage();
        break;
      case kOutputCurrent:
        ReadOutputCurrent();
        break;
      case kEndOfCase:
        end = recvInt();
        break;
      default:
        // Known records whose receivers do not exist yet stop the job on
        // every process; other codes carry nothing for the workers.
        if (Record_Find(code) || code == 134 || code == 135)
          Case_StopUnsupported(code);
        break;
    }
    Comm_Barrier(Mpi_ActiveComm);
  }

  // A perfect-conductor mark on a shared plane reaches both sides (and the
  // diagonal neighbours around an edge line).
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  if (!Case_SweepFlag) {
    Free_Temp_Material_Memory();
    Case_FreeSegmentTypes();
  }
  // Port scans and parameter sweeps have no aperture output (process 0
  // lists it as disabled); a case without record 50 has no request.
  if ((Case_PortScan == 1 || Case_SweepFlag == 1) && Case_HuygensBoxRead)
    FarField_Request.aperture = 0;
  return 1;
}
