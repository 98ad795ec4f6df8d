#include "Case_File.h"

#include <QFileInfo>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "circuit/Case_Circuit.h"
#include "circuit/Case_PortOutput.h"
#include "Case_Division.h"
#include "sources/Case_Excitation.h"
#include "farfield/Case_FarField.h"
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
#include "power/Case_CurrentOnSurface.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "sources/Planewave_Source.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "Case_Values.h"
#include "ports/Case_Lumped.h"
#include "ports/Case_PMLTerminator.h"
#include "ports/Case_PortExcitation.h"

using namespace CaseRecord;

std::string Case_FilePath;
Data_Stream Case_Stream;
MPI_Datatype EdgeSegmentType = MPI_DATATYPE_NULL;
MPI_Datatype CellSegmentType = MPI_DATATYPE_NULL;

std::string Run_Stamp;
float Case_UnitScale = 1.0f;

float Case_TimeStep = 0.0f;
float Case_TimeStepUpdate = 0.0f;
float Case_TimeStepInv = 0.0f;
float Case_TimeStepUpdateInv = 0.0f;
float Source_FreqLow = 0.0f, Source_FreqHigh = 0.0f;
int Case_WaveformCount = 0;
float* Case_WaveformTable = nullptr;
int Source_Analytic = 0;
int Source_WaveType = 0;
float Source_WaveParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
int Source_CycleCount = 0;

int Case_MagneticFlag = 0;
int Dft_Enabled = 1;
int Dft_Subsample = 1;
int Conv_Mode = 1;
int Case_FrequencyCount = 0;
float* Case_FrequencyList = nullptr;
int Source_WindowRequested = 1;
int Run_MaxTransits = 50;
int Conv_PowerCheck = 0;
int Conv_MajorCheck = 0;
int Case_WindowAfterRun = 0;

int Case_Is2D = 0;
int Case_FlatAxis = 3;

int Case_PlaneWave = 0;
int Case_PortScan = 0;
int Case_PortScanCount = 0;

float Case_FieldFreqMin = 0.0f, Case_FieldFreqMax = 0.0f;
float Case_FieldFreqStart = 0.0f, Case_FieldFreqStop = 0.0f;
int Case_FieldFullBand = 0;
int Case_FieldFreqAuto = 0;
int Case_FieldFreqCount = 0;
float* Case_FieldFrequencies = nullptr;

int Case_TDRRequest = 0;
int Opt_ConfigCount = 0;
int Case_SweepFlag = 0;
int Case_SubgridCount = 0;
std::vector<Subgrid_InputRecord> Subgrid_Connector_Records;
std::vector<Subgrid_InputRecord> Subgrid_InputRecords;

std::multimap<std::string, std::string> Output_DisabledList;

// ---- segment datatypes ----

namespace {

using CaseValue::bcastInt;

struct EdgeSegmentLayout {
  int32_t ints[8];
  float floats[5];
};
struct CellSegmentLayout {
  int32_t ints[4];
  float floats[3];
};

MPI_Datatype makeSegmentType(int intCount, int floatCount, MPI_Aint floatOffset, MPI_Aint extent) {
  int lengths[2] = {intCount, floatCount};
  MPI_Aint displacements[2] = {0, floatOffset};
  MPI_Datatype types[2] = {MPI_INT, MPI_FLOAT};
  return Comm_TypeStruct(2, lengths, displacements, types, extent);
}
}  // namespace

void Case_CreateSegmentTypes() {
  Case_FreeSegmentTypes();
  EdgeSegmentType = makeSegmentType(8, 5, offsetof(EdgeSegmentLayout, floats),
                                    sizeof(EdgeSegmentLayout));
  CellSegmentType = makeSegmentType(4, 3, offsetof(CellSegmentLayout, floats),
                                    sizeof(CellSegmentLayout));
}

void Case_FreeSegmentTypes() {
  Comm_TypeFree(EdgeSegmentType);
  Comm_TypeFree(CellSegmentType);
}

// ---- failure reports ----

namespace {
const char* recordName(int code) {
  const RecordInfo* r = Record_Find(code);
  return r ? r->name : "unknown record";
}
}  // namespace

void Case_Fail(int code, int64_t offset, const char* what) {
  Solver_Fatal("Case file %s: %s (record %d, %s, at byte offset %" PRId64 ").\nProgram abort!",
               Case_FilePath.c_str(), what, code, recordName(code), offset);
}

void Case_CheckRead(Data_Stream& stream, int code, int64_t start) {
  if (stream.ok()) return;
  Solver_Fatal("Case file %s: record %d (%s) at byte offset %" PRId64
               " runs past the end of the file.\nProgram abort!",
               Case_FilePath.c_str(), code, recordName(code), start);
}

void Case_CheckCount(Data_Stream& stream, int code, int64_t start, int64_t count,
                     int64_t elementBytes, int64_t limit, const char* what) {
  Case_CheckRead(stream, code, start);
  char text[256];
  if (count < 0 || count > limit) {
    std::snprintf(text, sizeof text, "%s %" PRId64 " is out of range (0 to %" PRId64 ")", what,
                  count, limit);
    Case_Fail(code, start, text);
  }
  if (elementBytes > 0 && count * elementBytes > stream.remaining()) {
    std::snprintf(text, sizeof text, "%s %" PRId64 " exceeds the %" PRId64 " bytes left in the file",
                  what, count, stream.remaining());
    Case_Fail(code, start, text);
  }
}

// ---- value checks ----

namespace {

std::string formatValue(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[48];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

[[noreturn]] void refuseValue(int code, int64_t start, const std::string& value, const char* why,
                              const char* field, va_list args) {
  char name[256];
  std::vsnprintf(name, sizeof name, field, args);
  Solver_Fatal("Case file %s: %s is %s, %s (record %d, %s, at byte offset %" PRId64
               ").\nProgram abort!",
               Case_FilePath.c_str(), name, value.c_str(), why, code, recordName(code), start);
}

}  // namespace

// The field's arguments are formatted only on the way to the refusal.
#define CASE_REFUSE(value, why)                      \
  do {                                               \
    va_list args;                                    \
    va_start(args, field);                           \
    refuseValue(code, start, value, why, field, args); \
  } while (0)

void Case_CheckFinite(int code, int64_t start, double v, const char* field, ...) {
  if (std::isfinite(v)) return;
  CASE_REFUSE(formatValue(v), "not a finite number");
}

void Case_CheckPositive(int code, int64_t start, double v, const char* field, ...) {
  if (std::isfinite(v) && v > 0.0) return;
  CASE_REFUSE(formatValue(v), "not a positive finite number");
}

void Case_CheckNonNegative(int code, int64_t start, double v, const char* field, ...) {
  if (std::isfinite(v) && v >= 0.0) return;
  CASE_REFUSE(formatValue(v), "not a finite number of 0 or more");
}

void Case_CheckRange(int code, int64_t start, double v, double lo, double hi, const char* field,
                     ...) {
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  const std::string why = "not a finite number from " + formatValue(lo) + " to " + formatValue(hi);
  CASE_REFUSE(formatValue(v), why.c_str());
}

void Case_CheckIndex(int code, int64_t start, int64_t v, int64_t lo, int64_t hi,
                     const char* field, ...) {
  if (v >= lo && v <= hi) return;
  char why[96];
  std::snprintf(why, sizeof why, "outside %" PRId64 " to %" PRId64, lo, hi);
  CASE_REFUSE(std::to_string(v), why);
}

void Case_CheckFiniteList(int code, int64_t start, const float* v, int64_t n, const char* field,
                          ...) {
  for (int64_t i = 0; i < n; ++i) {
    if (std::isfinite(v[i])) continue;
    char list[200];
    va_list args;
    va_start(args, field);
    std::vsnprintf(list, sizeof list, field, args);
    va_end(args);
    Case_CheckFinite(code, start, double(v[i]), "%s %" PRId64, list, i);
  }
}

void Case_RefuseValue(int code, int64_t start, const char* value, const char* why,
                      const char* field, ...) {
  CASE_REFUSE(value, why);
}

#undef CASE_REFUSE

double Case_StabilityLimit() {
  const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    if (Case_Is2D && a == Case_FlatAxis) continue;
    if (!widths[a] || Case_CellCount[a] <= 0) continue;
    double smallest = double(widths[a][0]);
    for (int i = 1; i < Case_CellCount[a]; ++i) smallest = std::min(smallest, double(widths[a][i]));
    sum += 1.0 / (smallest * smallest);
  }
  return sum > 0.0 ? 1.0 / (Solver_LightSpeed * std::sqrt(sum)) : 0.0;
}

void Case_CheckStability(int code, int64_t start) {
  const double limit = Case_StabilityLimit();
  if (!(limit > 0.0) || double(Case_TimeStep) <= limit * (1.0 + 1e-6)) return;
  Solver_Fatal("Case file %s: the time step is %g s, above the stability limit %g s of the grid "
               "(record %d, %s, at byte offset %" PRId64 ").\nProgram abort!",
               Case_FilePath.c_str(), double(Case_TimeStep), limit, code, recordName(code),
               start);
}

void Case_StopUnsupported(int code) {
  // Everyone has the code; meet once more so that every process reports.
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    Solver_Fatal("Case file %s: record %d (%s) is not supported yet.\nProgram abort!",
                 Case_FilePath.c_str(), code, recordName(code));
  Solver_Fatal("Worker %d: record %d (%s) of the case is not supported yet.", Mpi_WorkerIndex,
               code, recordName(code));
}

bool Case_BuildsCellMaps(int code) {
  return code == kEMaterials || code == kMMaterials || code == kMaterialGridFiles ||
         code == kEndOfCase;
}

namespace {

// Records that must come before another, so that neither side works on
// arrays or counts that are not there yet.
struct LoopState {
  bool read4 = false, read16 = false, read32 = false, read48 = false;
  bool read94 = false, read110 = false;
  float unit = 1.0f;
  int stepCode = 0;  // the time-step record (5 or 81) and its offset
  int64_t stepStart = 0;
  int K[6] = {0, 0, 0, 0, 0, 0};
  int l[6] = {0, 0, 0, 0, 0, 0};
};

void requireBefore(bool done, int needed, int code, int64_t start) {
  if (done) return;
  char text[128];
  std::snprintf(text, sizeof text, "the record comes before record %d (%s), which it needs", needed,
                recordName(needed));
  Case_Fail(code, start, text);
}

// Records placed in the grid need the division and the faces first.
void requireDivisionAndFaces(const LoopState& st, int code, int64_t start) {
  requireBefore(st.read32, kParallelDivision, code, start);
  requireBefore(st.read48, kBoundaryFaces, code, start);
}

void requireOnce(bool done, int code, int64_t start) {
  if (done) Case_Fail(code, start, "the record appears twice");
}

}  // namespace

namespace {
// Offset of the end-of-case record of a case without record 94, else -1.
int64_t noElectricMaterialsAt = -1;
}  // namespace

void Case_RequireElectricMaterials() {
  if (noElectricMaterialsAt >= 0)
    Case_Fail(kEndOfCase, noElectricMaterialsAt, "the case has no electric material record (94)");
}

int ReadProjectFile_Connector(Data_Stream& stream) {
  Case_CreateSegmentTypes();
  noElectricMaterialsAt = -1;

  const QString path = QString::fromStdString(Case_FilePath);
  const bool opened = stream.openRead(path);
  bcastInt(opened ? 1 : 0);
  if (!opened && QFileInfo::exists(path) && !QFileInfo(path).isFile())
    Solver_Fatal("VEXO Solver: the input project file %s is not a regular file.\nProgram abort!",
                 Case_FilePath.c_str());
  if (!opened)
    Solver_Fatal("VEXO Solver cannot open input project file %s\nProgram abort!",
                 Case_FilePath.c_str());

  char magic[3];
  for (char& c : magic) c = char(stream.readU8());
  uint8_t major = stream.readU8(), minor = stream.readU8(), release = stream.readU8();
  stream.readU8();
  stream.readU8();
  if (!stream.ok())
    Solver_Fatal("Case file %s: the file ends inside its %d-byte header.\nProgram abort!",
                 Case_FilePath.c_str(), kHeaderBytes);
  if (std::memcmp(magic, kMagic, 3) != 0 && std::memcmp(magic, kMagicPremesh, 3) != 0) {
    std::printf("Warning: case file %s starts with \"%.3s\" instead of \"PCL\".\n",
                Case_FilePath.c_str(), magic);
    std::fflush(stdout);
  }
  if (Version_Value(major, minor, release) < kMinimumVersion)
    Solver_Fatal("The PCF file version(V.%x%x%x) is too old, please upgrade it to V.101.\n",
                 major, minor, release);

  LoopState st;
  for (int& v : Face_PmlCellsGlobal) v = 0;
  Comm_Barrier(Mpi_ActiveComm);

  int end = 0;
  while (!end) {
    const int64_t start = stream.pos();
    if (stream.remaining() < 1)
      Solver_Fatal("Case file %s: the file ends at byte offset %" PRId64
                   " before the end-of-case record (240).\nProgram abort!",
                   Case_FilePath.c_str(), start);
    const int code = stream.readU8();
    const RecordInfo* info = Record_Find(code);
    if (!info)
      Solver_Fatal("Case file %s: unknown record code %d at byte offset %" PRId64
                   ".\nProgram abort!",
                   Case_FilePath.c_str(), code, start);
    bcastInt(code);
    if (Case_BuildsCellMaps(code)) Memory_ReportBeforeCells();

    if (info->trailer == Trailer::Pre) {
      stream.readU8();
      stream.readU8();
      Case_CheckRead(stream, code, start);
    }

    switch (code) {
      case kStamp:
        CaseFrame::readStamp(stream, start);
        break;
      case kWarnings:
        CaseFrame::readWarnings(stream, start);
        break;
      case kLengthUnit:
        CaseFrame::readLengthUnit(stream, start, st.unit);
        st.read4 = true;
        break;
      case kSampledWaveform:
        requireDivisionAndFaces(st, code, start);
        CaseFrame::readSampledWaveform(stream, start);
        st.stepCode = code;
        st.stepStart = start;
        break;
      case kAnalyticWaveform:
        requireDivisionAndFaces(st, code, start);
        CaseFrame::readAnalyticWaveform(stream, start);
        st.stepCode = code;
        st.stepStart = start;
        break;
      case kRunSettings:
        CaseFrame::readRunSettings(stream, start);
        break;
      case kCellCounts:
        requireOnce(st.read16, code, start);
        CaseFrame::readCellCounts(stream, start);
        st.read16 = true;
        break;
      case kParallelDivision:
        requireBefore(st.read16, kCellCounts, code, start);
        requireOnce(st.read32, code, start);
        Parallel_CreateWorkerComm();
        ReadParallel_Connector(stream);
        Case_CheckRead(stream, code, start);
        st.read32 = true;
        if (st.read48) Boundary_SendFaceKinds_Connector(st.K, st.l);
        break;
      case kBoundaryFaces:
        requireBefore(st.read16, kCellCounts, code, start);
        requireOnce(st.read48, code, start);
        ReadBoundary_Connector(stream, st.K, st.l);
        st.read48 = true;
        if (st.read32) Boundary_SendFaceKinds_Connector(st.K, st.l);
        break;
      case kGridAxisX:
      case kGridAxisY:
      case kGridAxisZ: {
        const int axis = code - kGridAxisX;
        requireDivisionAndFaces(st, code, start);
        if (Case_Is2D && axis == Case_FlatAxis) requireBefore(st.read4, kLengthUnit, code, start);
        ReadGridAxis_Connector(stream, axis, st.unit);
        break;
      }
      case kHuygensBox:
        requireDivisionAndFaces(st, code, start);
        requireOnce(Case_HuygensBoxRead, code, start);
        ReadHuygenBox_Connector(stream);
        break;
      case kPbcRtBox:
        requireBefore(st.read16, kCellCounts, code, start);
        ReadPBCRTBox_Connector(stream);
        break;
      case kPlaneWave:
        requireDivisionAndFaces(st, code, start);
        ReadPlanewave_Connector(stream);
        if (Case_PlaneWave) Case_PortScanCount = PlaneWave_AngleCount;
        break;
      case kPbcPlaneWave:
        // The workers clip the box to their subdomains.
        requireDivisionAndFaces(st, code, start);
        ReadPBCPlanewave_Connector(stream);
        break;
      case kPortScan:
        CaseFrame::readPortScan(stream, start);
        break;
      case kResultFrequencies:
        CaseFrame::readResultFrequencies(stream, start);
        break;
      case kTdrRequest:
        CaseFrame::readTdrRequest(stream, start);
        break;
      case kSweepMarker:
        CaseFrame::readSweepMarker(stream, start);
        break;
      case kSubgridCount:
        CaseFrame::readSubgridCount(stream, start);
        break;
      case kDispersiveEMaterials:
        ReadDispersiveEMaterial_Connector(stream);
        break;
      case kMaterialGridFiles:
        ReadBioMaterial_Connector(stream);
        break;
      case kEMaterials:
        requireDivisionAndFaces(st, code, start);
        requireOnce(st.read94, code, start);
        ReadEMaterial_Connector(stream);
        st.read94 = true;
        break;
      case kMMaterials:
        requireBefore(st.read94, kEMaterials, code, start);
        requireOnce(st.read110, code, start);
        // The workers keep magnetic maps only in a case with magnetic materials.
        if (!Case_MagneticFlag)
          Case_Fail(code, start, "magnetic material lines in a case without magnetic materials");
        ReadMMaterial_Connector(stream);
        st.read110 = true;
        break;
      case kFieldAtPoint:
        requireDivisionAndFaces(st, code, start);
        ReadField_at_Point_Connector(stream);
        break;
      case kFieldOnLine:
        requireDivisionAndFaces(st, code, start);
        ReadField_on_Line_Connector(stream);
        break;
      case kFieldOnPlane:
        requireDivisionAndFaces(st, code, start);
        ReadField_on_Plane_Connector(stream);
        break;
      case kPoynting:
        requireDivisionAndFaces(st, code, start);
        ReadPoynting_Connector(stream);
        break;
      case kFieldInBox:
        requireDivisionAndFaces(st, code, start);
        ReadField_in_Box_Connector(stream);
        break;
      case kExcitationVoltage:
        requireDivisionAndFaces(st, code, start);
        ReadExcitationVoltage_Connector(stream);
        break;
      case kExcitationCurrent:
        requireDivisionAndFaces(st, code, start);
        ReadExcitationCurrent_Connector(stream);
        break;
      case kExcitationPlanar:
        // The workers place the sheet on the grid in metres, which the
        // material records switch the grid to.
        requireDivisionAndFaces(st, code, start);
        requireBefore(st.read94, kEMaterials, code, start);
        if (Case_MagneticFlag) requireBefore(st.read110, kMMaterials, code, start);
        ReadExcitationPlanar_Connector(stream);
        break;
      case kOutputVoltage:
        requireDivisionAndFaces(st, code, start);
        ReadOutputVoltage_Connector(stream);
        break;
      case kOutputCurrent:
        requireDivisionAndFaces(st, code, start);
        ReadOutputCurrent_Connector(stream);
        break;
      case kSurfaceCurrent:
        requireDivisionAndFaces(st, code, start);
        ReadSurfaceJ_Connector(stream);
        break;
      case kLumpedElement0:
      case kLumpedElement1:
      case kLumpedElement2:
      case kLumpedPort:
        // The workers place lumped elements and ports on the grid in
        // metres and into the material maps of record 94 (and 110).
        requireDivisionAndFaces(st, code, start);
        requireBefore(st.read94, kEMaterials, code, start);
        if (Case_MagneticFlag) requireBefore(st.read110, kMMaterials, code, start);
        if (code == kLumpedPort)
          ReadLumpedPort_Connector(stream);
        else
          ReadLumpedElement_Connector(stream, code - kLumpedElement0);
        break;
      case kWavePort:
        requireDivisionAndFaces(st, code, start);
        ReadWaveddPort_Connector(stream);
        break;
      case kExcitationPort:
        // The workers place the port on the grid in metres and take its
        // medium from the material maps of record 94 (and 110).
        requireDivisionAndFaces(st, code, start);
        requireBefore(st.read94, kEMaterials, code, start);
        if (Case_MagneticFlag) requireBefore(st.read110, kMMaterials, code, start);
        ReadExcitationPort_Connector(stream);
        break;
      case kPortPmlTerminator:
        requireDivisionAndFaces(st, code, start);
        readPMLTerminator_connector(stream);
        break;
      case kOutputPort:
        // The workers compute analytic modes in metres, in the medium of
        // the material maps.
        requireDivisionAndFaces(st, code, start);
        requireBefore(st.read94, kEMaterials, code, start);
        if (Case_MagneticFlag) requireBefore(st.read110, kMMaterials, code, start);
        ReadOutput_Port_Connector(stream);
        break;
      case kCurrentOnSurface:
        // The workers place the points on the grid in metres.
        requireDivisionAndFaces(st, code, start);
        requireBefore(st.read94, kEMaterials, code, start);
        if (Case_MagneticFlag) requireBefore(st.read110, kMMaterials, code, start);
        ReadOutput_COF_Connector(stream);
        break;
      case kEndOfCase:
        // The workers build their material maps at record 94, which every
        // written case holds; a run needs them (Case_RequireElectricMaterials).
        if (!st.read94) noElectricMaterialsAt = start;
        if (Case_MagneticFlag && st.read94 && !st.read110)
          Case_Fail(code, start, "a case with magnetic materials has no magnetic material record (110)");
        WavePort_CheckProbeKinds(start);
        end = CaseFrame::readEndOfCase(stream, start);
        // No writer puts anything after the last record: a record there
        // would be lost without a word.
        if (end && stream.ok() && stream.remaining() > 0) {
          char what[160];
          std::snprintf(what, sizeof what, "%" PRId64 " bytes follow the last record",
                        int64_t(stream.remaining()));
          Case_Fail(code, start, what);
        }
        break;
      default:
        Case_StopUnsupported(code);
    }

    // Records 5, 6 and 81 read their own trailer: optional sub-records
    // follow it.  Record 240's two bytes are its end flag.
    const bool ownTrailer = code == kSampledWaveform || code == kAnalyticWaveform ||
                            code == kRunSettings || code == kEndOfCase;
    if (info->trailer == Trailer::Loop && !ownTrailer) {
      stream.readU8();
      stream.readU8();
    }
    Case_CheckRead(stream, code, start);
    Comm_Barrier(Mpi_ActiveComm);
  }

  Grid_MultiplyByUnitScale_Connector();
  // The grid is in metres now: the (reduced) time step must keep the
  // update stable on its smallest cells.
  if (st.stepCode) Case_CheckStability(st.stepCode, st.stepStart);
  if (!Case_SweepFlag) Case_FreeSegmentTypes();
  if (Case_PortScan || Case_SweepFlag) {
    FarField_Settings.aperture = 0;
    Output_DisabledList.emplace("Far field aperture", "Farfield");
  }
  return 1;
}
