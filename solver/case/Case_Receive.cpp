#include "Case_Receive.h"

#include <cstdlib>

#include "boundaries/PBC_Faces.h"
#include "circuit/Case_Circuit.h"
#include "circuit/Case_PortOutput.h"
#include "Case_Division.h"
#include "sources/Case_Excitation.h"
#include "farfield/Case_FarField.h"
#include "Case_File.h"
#include "Case_Frame.h"
#include "Case_Grid.h"
#include "materials/Case_Material.h"
#include "monitors/Case_Monitor.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "power/poynting.h"
#include "power/SurfaceJ.h"
#include "sources/Case_PlaneWave.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Parallel_Exchange.h"
#include "power/Case_CurrentOnSurface.h"
#include "Case_Values.h"
#include "ports/Case_Lumped.h"
#include "ports/Case_PMLTerminator.h"
#include "ports/Case_PortExcitation.h"
#include "ports/PMLTerminator.h"

using namespace CaseRecord;

using CaseValue::recvInt;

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
    if (Case_BuildsCellMaps(code)) Memory_ReportBeforeCells();
    switch (code) {
      case kStamp:
      case kWarnings:
        break;
      case kLengthUnit:
        CaseFrame::receiveLengthUnit();
        break;
      case kSampledWaveform:
        CaseFrame::receiveSampledWaveform();
        break;
      case kAnalyticWaveform:
        CaseFrame::receiveAnalyticWaveform();
        break;
      case kRunSettings:
        CaseFrame::receiveRunSettings();
        break;
      case kCellCounts:
        CaseFrame::receiveCellCounts();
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
        CaseFrame::receivePortScan();
        break;
      case kResultFrequencies:
        CaseFrame::receiveResultFrequencies();
        break;
      case kTdrRequest:
        CaseFrame::receiveTdrRequest();
        break;
      case kSweepMarker:
        CaseFrame::receiveSweepMarker();
        break;
      case kSubgridCount:
        CaseFrame::receiveSubgridCount();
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
      case kFieldOnPlane:
      case 134:
        ReadField_on_Plane();
        break;
      case kPoynting:
        ReadPoynting();
        break;
      case kFieldInBox:
      case 135:
        ReadField_in_Box();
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
      case kSurfaceCurrent:
        ReadSurfaceJ();
        break;
      case kLumpedElement0:
      case kLumpedElement1:
      case kLumpedElement2:
        ReadLumpedElement(code - kLumpedElement0);
        break;
      case kLumpedPort:
        ReadLumpedPort();
        break;
      case kWavePort:
        ReadWaveddPort();
        break;
      case kExcitationPort:
        ReadExcitationPort();
        break;
      case kPortPmlTerminator:
        ReadPMLTerminator(nullptr, nullptr);
        break;
      case kOutputPort:
        // The workers keep measurement offset 0 (process 0 holds the shift).
        ReadOutput_Port(nullptr, 0);
        break;
      case kCurrentOnSurface:
        ReadOutput_COF();
        break;
      case kEndOfCase:
        end = CaseFrame::receiveEndOfCase();
        break;
      default:
        // Known records whose receivers do not exist yet stop the job on
        // every process; other codes carry nothing for the workers.
        if (Record_Find(code))
          Case_StopUnsupported(code);
        break;
    }
    Comm_Barrier(Mpi_ActiveComm);
  }

  // The port planes around the terminators' openings become metal.
  PMLTerminator_SetPortPlaneMetal();
  // A perfect-conductor mark on a shared plane reaches both sides (and the
  // diagonal neighbours around an edge line).
  Parallel_Exchange_MaterialFlags();
  Parallel_Exchange_MaterialFlags();
  // The two images of each periodic plane become one.
  if (Case_PBCMode) {
    PBC_AverageFaceMaterials();
    PBC_FixDualSizes();
  }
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
