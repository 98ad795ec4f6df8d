#include "Case_Dispatch.h"

#include <cinttypes>
#include <cstdio>

#include "Case_Division.h"
#include "Case_File.h"
#include "Case_Frame.h"
#include "Case_Grid.h"
#include "circuit/Case_Circuit.h"
#include "circuit/Case_PortOutput.h"
#include "farfield/Case_FarField.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Case_Material.h"
#include "monitors/Case_Monitor.h"
#include "monitors/Opt_Monitor.h"
#include "monitors/Field_in_Box.h"
#include "monitors/Field_on_Plane_Freq.h"
#include "ports/Case_Lumped.h"
#include "ports/Case_PMLTerminator.h"
#include "ports/Case_PortExcitation.h"
#include "power/Case_CurrentOnSurface.h"
#include "power/Opt_CurrentOnSurface.h"
#include "power/SurfaceJ.h"
#include "power/poynting.h"
#include "Opt_Parameters.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planewave_Source.h"
#include "subgrid/Subgrid_Case.h"

using namespace CaseRecord;

namespace {

void requireBefore(bool done, int needed, const Record_Read& r) {
  if (done) return;
  char text[128];
  std::snprintf(text, sizeof text, "the record comes before record %d (%s), which it needs", needed,
                Case_RecordName(needed));
  Case_Fail(r.code, r.start, text);
}

void requireOnce(bool done, const Record_Read& r) {
  if (done) Case_Fail(r.code, r.start, "the record appears twice");
}

// A reader or receiver of the main case only, called from a configuration
// list: the job stops on every process (both sides reach this point).
void mainCaseOnly(const Record_Read& r) {
  if (r.mode != Record_Mode::Case) Opt_StopRecordInList(&r, r.code, r.config);
}
void mainCaseOnly(const Record_Receive& r) {
  if (r.mode != Record_Mode::Case) Opt_StopRecordInList(nullptr, r.code, r.config);
}

// ---- process 0: readers that need more than a call ----

void readLengthUnit(Record_Read& r) { CaseFrame::readLengthUnit(r.stream, r.start, r.state.unit); }

void readSampledWaveform(Record_Read& r) {
  CaseFrame::readSampledWaveform(r.stream, r.start);
  r.state.stepCode = r.code;
  r.state.stepStart = r.start;
}

void readAnalyticWaveform(Record_Read& r) {
  CaseFrame::readAnalyticWaveform(r.stream, r.start);
  r.state.stepCode = r.code;
  r.state.stepStart = r.start;
}

// Records 32 and 48: the face kinds go out once both are read.
void readParallelDivision(Record_Read& r) {
  Parallel_CreateWorkerComm();
  ReadParallel_Connector(r.stream);
  Case_CheckRead(r.stream, r.code, r.start);
  if (r.state.seen[kBoundaryFaces]) Boundary_SendFaceKinds_Connector(r.state.K, r.state.l);
}

void readBoundaryFaces(Record_Read& r) {
  ReadBoundary_Connector(r.stream, r.state.K, r.state.l);
  if (r.state.seen[kParallelDivision]) Boundary_SendFaceKinds_Connector(r.state.K, r.state.l);
}

// The flat axis of a two-dimensional case takes its thickness from record 4.
void flatAxisNeedsLengthUnit(const Record_Read& r) {
  if (Case_Is2D && r.code - kGridAxisX == Case_FlatAxis)
    requireBefore(r.state.seen[kLengthUnit], kLengthUnit, r);
}

void readGridAxis(Record_Read& r) { ReadGridAxis_Connector(r.stream, r.code - kGridAxisX, r.state.unit); }

void huygensBoxOnce(const Record_Read& r) { requireOnce(Case_HuygensBoxRead, r); }

void readPlaneWave(Record_Read& r) {
  ReadPlanewave_Connector(r.stream);
  if (Case_PlaneWave) Case_PortScanCount = PlaneWave_AngleCount;
}

// The workers keep magnetic maps only in a case with magnetic materials.
void magneticCaseOnly(const Record_Read& r) {
  if (!Case_MagneticFlag)
    Case_Fail(r.code, r.start, "magnetic material lines in a case without magnetic materials");
}

// ---- records of the main case and of the configuration lists ----

bool parseOnly(Record_Mode m) { return m == Record_Mode::ConfigParse; }

template <void (*Opt)(Data_Stream&, int, bool)>
void optRead(Record_Read& r) {
  Opt(r.stream, r.config, parseOnly(r.mode));
}

void readEMaterials(Data_Stream& s) { ReadEMaterial_Connector(s); }

void readOptLumpedElement(Record_Read& r) {
  ReadOptLumpedElement_Connector(r.stream, r.code - kLumpedElement0, r.config, parseOnly(r.mode));
}
void readLumpedElementAnywhere(Record_Read& r) {
  if (r.mode == Record_Mode::Case)
    ReadLumpedElement_Connector(r.stream, r.code - kLumpedElement0);
  else
    readOptLumpedElement(r);
}

void subgridNeedsCount(const Record_Read& r) { requireBefore(r.state.seen[kSubgridCount], kSubgridCount, r); }
void readLumpedPort(Data_Stream& s) { ReadLumpedPort_Connector(s); }
void readSubgrid(Record_Read& r) { Subgrid_ReadRecord_Connector(r.stream, r.start); }
void readNothing(Record_Read&) {}

void readEndOfCase(Record_Read& r) {
  Case_ReadState& st = r.state;
  // The workers build their material maps at record 94, which every
  // written case holds; a run needs them (Case_RequireElectricMaterials).
  if (!st.seen[kEMaterials]) st.noElectricMaterialsAt = r.start;
  if (Case_MagneticFlag && st.seen[kEMaterials] && !st.seen[kMMaterials])
    Case_Fail(r.code, r.start, "a case with magnetic materials has no magnetic material record (110)");
  WavePort_CheckProbeKinds(r.start);
  st.end = CaseFrame::readEndOfCase(r.stream, r.start);
  if (st.end) Subgrid_CheckCount_Connector(r.start);
  // No writer puts anything after the last record: a record there would be
  // lost without a word.
  if (st.end && r.stream.ok() && r.stream.remaining() > 0) {
    char what[160];
    std::snprintf(what, sizeof what, "%" PRId64 " bytes follow the last record",
                  int64_t(r.stream.remaining()));
    Case_Fail(r.code, r.start, what);
  }
}

// A reader that is one call on the stream (main case only).
template <void (*Read)(Data_Stream&)>
void call(Record_Read& r) {
  mainCaseOnly(r);
  Read(r.stream);
}
template <int (*Read)(Data_Stream&)>
void callIgnoringResult(Record_Read& r) {
  mainCaseOnly(r);
  Read(r.stream);
}
// A record of the main case and of the configuration lists: Main reads
// the main case's record, Opt the record in a list (both modes).
template <void (*Main)(Data_Stream&), void (*Opt)(Record_Read&)>
void twin(Record_Read& r) {
  if (r.mode == Record_Mode::Case)
    Main(r.stream);
  else
    Opt(r);
}
// A configuration list's reader that takes the stream and whether the list
// is only walked over.
template <void (*Read)(Data_Stream&, bool)>
void inList(Record_Read& r) {
  Read(r.stream, r.mode == Record_Mode::ConfigParse);
}
template <void (*Read)(Data_Stream&, int64_t)>
void frame(Record_Read& r) {
  Read(r.stream, r.start);
}

constexpr unsigned kPlaced = kNeedsDivisionAndFaces;

// Record 193 follows the sweep marker (192), which announces it.
void sweepMarkerFirst(const Record_Read& r) { requireBefore(r.state.seen[kSweepMarker], kSweepMarker, r); }

void readSweepBlock(Record_Read& r) {
  mainCaseOnly(r);
  ReadOptParameters_Connector(r.stream);
}

// Process 0's rows, by code.  needs, own trailer, in a configuration list,
// precondition, reader.
const Record_Reader kReaders[] = {
    {kStamp, kNeedsNothing, false, false, nullptr, frame<CaseFrame::readStamp>},
    {kWarnings, kNeedsNothing, false, false, nullptr, frame<CaseFrame::readWarnings>},
    {kLengthUnit, kNeedsNothing, false, false, nullptr, readLengthUnit},
    {kSampledWaveform, kPlaced, true, false, nullptr, readSampledWaveform},
    {kRunSettings, kNeedsNothing, true, false, nullptr, frame<CaseFrame::readRunSettings>},
    {kCellCounts, kOnce, false, false, nullptr, frame<CaseFrame::readCellCounts>},
    {kParallelDivision, kNeedsCellCounts | kOnce, false, false, nullptr, readParallelDivision},
    {kBoundaryFaces, kNeedsCellCounts | kOnce, false, false, nullptr, readBoundaryFaces},
    {kHuygensBox, kPlaced, false, false, huygensBoxOnce, call<ReadHuygenBox_Connector>},
    {kPbcRtBox, kNeedsCellCounts, false, false, nullptr, call<ReadPBCRTBox_Connector>},
    {kPlaneWave, kPlaced, false, false, nullptr, readPlaneWave},
    // The workers clip the box to their subdomains.
    {kPbcPlaneWave, kPlaced, false, false, nullptr, call<ReadPBCPlanewave_Connector>},
    {kGridAxisX, kPlaced, false, false, flatAxisNeedsLengthUnit, readGridAxis},
    {kGridAxisY, kPlaced, false, false, flatAxisNeedsLengthUnit, readGridAxis},
    {kGridAxisZ, kPlaced, false, false, flatAxisNeedsLengthUnit, readGridAxis},
    {kDispersiveEMaterials, kNeedsNothing, false, true, nullptr,
     twin<ReadDispersiveEMaterial_Connector, optRead<ReadOptDispersiveEMaterial_Connector>>},
    {kAnalyticWaveform, kPlaced, true, false, nullptr, readAnalyticWaveform},
    {kEMaterials, kPlaced | kOnce, false, true, nullptr,
     twin<readEMaterials, optRead<ReadOptEMaterial_Connector>>},
    {kMMaterials, kNeedsEMaterials | kOnce, false, true, magneticCaseOnly,
     twin<ReadMMaterial_Connector, optRead<ReadOptMMaterial_Connector>>},
    {kPortScan, kNeedsNothing, false, true, nullptr, frame<CaseFrame::readPortScan>},
    {kExcitationVoltage, kPlaced, false, true, nullptr,
     twin<ReadExcitationVoltage_Connector, inList<ReadOptExcitationVoltage_Connector>>},
    {kExcitationCurrent, kPlaced, false, true, nullptr,
     twin<ReadExcitationCurrent_Connector, inList<ReadOptExcitationCurrent_Connector>>},
    // The workers place the port on the grid in metres and take its medium
    // from the material maps of record 94 (and 110).
    {kExcitationPort, kNeedsMaterials, false, true, nullptr,
     twin<ReadExcitationPort_Connector, optRead<ReadOptExcitationPort_Connector>>},
    // The workers set the box's coefficients up on the grid in metres
    // (a configuration's box waits for the end of its list).
    {kPortPmlTerminator, kNeedsMaterials, false, true, nullptr,
     twin<readPMLTerminator_connector, optRead<readOptPMLTerminator_connector>>},
    // The workers place the sheet on the grid in metres, which the material
    // records switch the grid to.
    {kExcitationPlanar, kNeedsMaterials, false, true, nullptr,
     twin<ReadExcitationPlanar_Connector, inList<ReadOptExcitationPlanar_Connector>>},
    {kOutputVoltage, kPlaced, false, true, nullptr, call<ReadOutputVoltage_Connector>},
    {kOutputCurrent, kPlaced, false, true, nullptr,
     twin<ReadOutputCurrent_Connector, inList<ReadOptOutputCurrent_Connector>>},
    // The workers compute analytic modes in metres, in the medium of the
    // material maps.
    {kOutputPort, kNeedsMaterials, false, true, nullptr,
     twin<ReadOutput_Port_Connector, optRead<ReadOptOutput_Port_Connector>>},
    {kFieldAtPoint, kPlaced, false, true, nullptr,
     twin<ReadField_at_Point_Connector, ReadOptField_at_Point_Connector>},
    {kFieldOnLine, kPlaced, false, true, nullptr,
     twin<ReadField_on_Line_Connector, ReadOptField_on_Line_Connector>},
    {kFieldOnPlane, kPlaced, false, true, nullptr,
     twin<ReadField_on_Plane_Connector, ReadOptField_on_Plane_Connector>},
    {kFieldInBox, kPlaced, false, true, nullptr,
     twin<ReadField_in_Box_Connector, ReadOptField_in_Box_Connector>},
    {kPoynting, kPlaced, false, true, nullptr, twin<ReadPoynting_Connector, ReadOptPoynting_Connector>},
    {kSurfaceCurrent, kPlaced, false, true, nullptr, call<ReadSurfaceJ_Connector>},
    // The workers place the points on the grid in metres.
    {kCurrentOnSurface, kNeedsMaterials, false, true, nullptr,
     twin<ReadOutput_COF_Connector, ReadOptOutput_COF_Connector>},
    // Lumped elements and ports go on the grid in metres and into the
    // material maps of record 94 (and 110).
    {kLumpedElement0, kNeedsMaterials, false, true, nullptr, readLumpedElementAnywhere},
    {kLumpedElement1, kNeedsMaterials, false, true, nullptr, readLumpedElementAnywhere},
    {kLumpedElement2, kNeedsMaterials, false, true, nullptr, readLumpedElementAnywhere},
    {kMaterialGridFiles, kNeedsNothing, false, false, nullptr, call<ReadBioMaterial_Connector>},
    {kLumpedPort, kNeedsMaterials, false, true, nullptr,
     twin<readLumpedPort, inList<ReadOptLumpedPort_Connector>>},
    {kWavePort, kPlaced, false, true, nullptr,
     twin<ReadWaveddPort_Connector, inList<ReadOptWaveddPort_Connector>>},
    {kResultFrequencies, kNeedsNothing, false, false, nullptr,
     frame<CaseFrame::readResultFrequencies>},
    {kTdrRequest, kNeedsNothing, false, false, nullptr, frame<CaseFrame::readTdrRequest>},
    {kSweepMarker, kNeedsNothing, false, false, nullptr, frame<CaseFrame::readSweepMarker>},
    // The configuration lists place their records like the main case's.
    {kSweepBlock, kPlaced | kOnce, false, false, sweepMarkerFirst, readSweepBlock},
    {kSubgridCount, kOnce, false, false, nullptr, frame<CaseFrame::readSubgridCount>},
    // The workers average the region's lines on the grid and take its
    // coarse material from the maps of record 94.
    {kSubgrid, kNeedsMaterials, false, false, subgridNeedsCount, readSubgrid},
    {kSubgridEnd, kNeedsNothing, false, false, nullptr, readNothing},
    // Record 240's two bytes are its end flag.
    {kEndOfCase, kNeedsNothing, true, true, nullptr, readEndOfCase},
};

// ---- workers: receivers that need more than a call ----

void receiveParallelDivision(Record_Receive& r) {
  if (ReadParallel() == 2) {
    r.state.result = 2;
    return;
  }
  if (r.state.seen[kBoundaryFaces]) {
    Boundary_ReceiveFaceKinds();
    Grid_BuildLocalToGlobalTables();
  }
}

void receiveBoundaryFaces(Record_Receive& r) {
  ReadBoundary();
  if (r.state.seen[kParallelDivision]) {
    Boundary_ReceiveFaceKinds();
    Grid_BuildLocalToGlobalTables();
  }
}

void receiveGridAxis(Record_Receive& r) { ReadGridAxis(r.code - kGridAxisX); }

void receiveHuygensBox(Record_Receive&) {
  ReadHuygenBox();
  if (Case_Is2D)
    FarField_FaceActive[2 * Case_FlatAxis] = FarField_FaceActive[2 * Case_FlatAxis + 1] = 0;
}

void receivePlaneWave(Record_Receive&) {
  ReadPlanewave();
  if (Case_Is2D)
    PlaneWave_FaceActive[2 * Case_FlatAxis] = PlaneWave_FaceActive[2 * Case_FlatAxis + 1] = 0;
}

// A stand-alone terminator drives and measures no port.
void receivePMLTerminator() { ReadPMLTerminator(nullptr, nullptr); }
void receiveOptPMLTerminator(int config, bool skip) { ReadOptPMLTerminator(config, skip, nullptr, nullptr); }

// The workers keep measurement offset 0 (process 0 holds the shift).
void receiveOutputPort() { ReadOutput_Port(nullptr, 0); }

template <void (*Opt)(int, bool)>
void optReceive(Record_Receive& r) {
  Opt(r.config, parseOnly(r.mode));
}

void receiveEMaterials() { ReadEMaterial(); }

void receiveLumpedElementAnywhere(Record_Receive& r) {
  if (r.mode == Record_Mode::Case)
    ReadLumpedElement(r.code - kLumpedElement0);
  else
    ReadOptLumpedElement(r.code - kLumpedElement0, r.config, parseOnly(r.mode));
}

void receiveLumpedPort() { ReadLumpedPort(); }

void receiveEndOfCase(Record_Receive& r) {
  if (CaseFrame::receiveEndOfCase()) r.state.result = 1;
}

// A receiver that is one call (main case only).
template <void (*Receive)()>
void on(Record_Receive& r) {
  mainCaseOnly(r);
  Receive();
}
template <typename Result, Result (*Receive)()>
void onIgnoringResult(Record_Receive& r) {
  mainCaseOnly(r);
  Receive();
}
// The workers' side of inList.
template <void (*Receive)(bool)>
void inListOn(Record_Receive& r) {
  Receive(r.mode == Record_Mode::ConfigParse);
}
// The workers' side of twin: Main in the main case, Opt in a list.
template <void (*Main)(), void (*Opt)(Record_Receive&)>
void twinOn(Record_Receive& r) {
  if (r.mode == Record_Mode::Case)
    Main();
  else
    Opt(r);
}

// The workers' rows, by code: in a configuration list, receiver.  Records 2
// and 3 carry nothing for the workers.
const Record_Receiver kReceivers[] = {
    {kStamp, false, nullptr},
    {kWarnings, false, nullptr},
    {kLengthUnit, false, on<CaseFrame::receiveLengthUnit>},
    {kSampledWaveform, false, on<CaseFrame::receiveSampledWaveform>},
    {kRunSettings, false, on<CaseFrame::receiveRunSettings>},
    {kCellCounts, false, on<CaseFrame::receiveCellCounts>},
    {kParallelDivision, false, receiveParallelDivision},
    {kBoundaryFaces, false, receiveBoundaryFaces},
    {kHuygensBox, false, receiveHuygensBox},
    {kPbcRtBox, false, on<ReadPBCRTBox>},
    {kPlaneWave, false, receivePlaneWave},
    {kPbcPlaneWave, false, on<ReadPBCPlanewave>},
    {kGridAxisX, false, receiveGridAxis},
    {kGridAxisY, false, receiveGridAxis},
    {kGridAxisZ, false, receiveGridAxis},
    {kDispersiveEMaterials, true,
     twinOn<ReadDispersiveEMaterial, optReceive<ReadOptDispersiveEMaterial>>},
    {kAnalyticWaveform, false, on<CaseFrame::receiveAnalyticWaveform>},
    {kEMaterials, true, twinOn<receiveEMaterials, optReceive<ReadOptEMaterial>>},
    {kMMaterials, true, twinOn<ReadMMaterial, optReceive<ReadOptMMaterial>>},
    {kPortScan, true, on<CaseFrame::receivePortScan>},
    {kExcitationVoltage, true, twinOn<ReadExcitationVoltage, inListOn<ReadOptExcitationVoltage>>},
    {kExcitationCurrent, true, twinOn<ReadExcitationCurrent, inListOn<ReadOptExcitationCurrent>>},
    {kExcitationPort, true, twinOn<ReadExcitationPort, optReceive<ReadOptExcitationPort>>},
    {kPortPmlTerminator, true, twinOn<receivePMLTerminator, optReceive<receiveOptPMLTerminator>>},
    {kExcitationPlanar, true, twinOn<ReadExcitationPlanar, inListOn<ReadOptExcitationPlanar>>},
    {kOutputVoltage, true, on<ReadOutputVoltage>},
    {kOutputCurrent, true, twinOn<ReadOutputCurrent, inListOn<ReadOptOutputCurrent>>},
    {kOutputPort, true, twinOn<receiveOutputPort, optReceive<ReadOptOutput_Port>>},
    {kFieldAtPoint, true, twinOn<ReadField_at_Point, ReadOptField_at_Point>},
    {kFieldOnLine, true, twinOn<ReadField_on_Line, ReadOptField_on_Line>},
    {kFieldOnPlane, true, twinOn<ReadField_on_Plane, ReadOptField_on_Plane>},
    {kFieldInBox, true, twinOn<ReadField_in_Box, ReadOptField_in_Box>},
    {kPoynting, true, twinOn<ReadPoynting, ReadOptPoynting>},
    {kSurfaceCurrent, true, on<ReadSurfaceJ>},
    {kCurrentOnSurface, true, twinOn<ReadOutput_COF, ReadOptOutput_COF>},
    {kLumpedElement0, true, receiveLumpedElementAnywhere},
    {kLumpedElement1, true, receiveLumpedElementAnywhere},
    {kLumpedElement2, true, receiveLumpedElementAnywhere},
    {kMaterialGridFiles, false, on<ReadBioMaterial>},
    {kLumpedPort, true, twinOn<receiveLumpedPort, inListOn<ReadOptLumpedPort>>},
    {kWavePort, true, twinOn<ReadWaveddPort, inListOn<ReadOptWaveddPort>>},
    {kResultFrequencies, false, on<CaseFrame::receiveResultFrequencies>},
    {kTdrRequest, false, on<CaseFrame::receiveTdrRequest>},
    {kSweepMarker, false, on<CaseFrame::receiveSweepMarker>},
    {kSweepBlock, false, on<ReadOptParameters>},
    {kSubgridCount, false, on<CaseFrame::receiveSubgridCount>},
    {kSubgrid, false, onIgnoringResult<int, Subgrid_ReceiveRecord>},
    {kSubgridEnd, false, nullptr},
    {kEndOfCase, true, receiveEndOfCase},
};

}  // namespace

const Record_Reader* Case_ReaderOf(int code) {
  for (const Record_Reader& row : kReaders)
    if (row.code == code) return &row;
  return nullptr;
}

const Record_Receiver* Case_ReceiverOf(int code) {
  for (const Record_Receiver& row : kReceivers)
    if (row.code == code) return &row;
  return nullptr;
}

void Case_CheckPreconditions(const Record_Reader& row, const Record_Read& r) {
  const bool* seen = r.state.seen;
  if (row.needs & kNeedsCellCounts) requireBefore(seen[kCellCounts], kCellCounts, r);
  if (row.needs & kNeedsDivisionAndFaces) {
    requireBefore(seen[kParallelDivision], kParallelDivision, r);
    requireBefore(seen[kBoundaryFaces], kBoundaryFaces, r);
  }
  if (row.needs & kNeedsEMaterials) requireBefore(seen[kEMaterials], kEMaterials, r);
  if ((row.needs & kNeedsMMaterials) && Case_MagneticFlag)
    requireBefore(seen[kMMaterials], kMMaterials, r);
  if (row.needs & kOnce) requireOnce(seen[r.code], r);
  if (row.precondition) row.precondition(r);
}
