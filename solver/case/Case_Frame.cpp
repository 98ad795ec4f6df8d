#include "Case_Frame.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Case_Division.h"
#include "farfield/Case_FarField.h"
#include "Case_File.h"
#include "Case_Memory.h"
#include "format/Case_Records.h"
#include "Case_Values.h"
#include "sources/Excitation_Source.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"

using namespace CaseRecord;
using namespace CaseValue;

// ---- arithmetic of the frame records ----

void Case_SetFlatAxis() {
  Case_Is2D = 0;
  Case_FlatAxis = 3;
  for (int a = 0; a < 3; ++a)
    if (Case_CellCount[a] == 0) {
      Case_FlatAxis = a;
      Case_Is2D = 1;
      break;
    }
}

float Case_TimeStepFactor(float& conformalFactor) {
  if (conformalFactor >= 0.5f) return 1.0f;
  const double f = conformalFactor;
  if (f > 0.1) return 0.7f;
  if (f > 0.03) return 0.6f;
  if (f > 0.01) return 0.5f;
  conformalFactor = 0.55f;
  return 1.0f;
}

void Case_BuildFieldFrequencies(float fmin, float fmax, float step, const std::vector<float>& read,
                                std::vector<float>& list) {
  list.clear();
  const int n = int(read.size());
  if (n == 0 && step <= 0.0f) {
    list.resize(1001);
    for (int i = 0; i < 1001; ++i) list[std::size_t(i)] = fmin + float(i) * (fmax - fmin) / 1000.0f;
  } else if (n > 0) {
    list = read;
  } else if (fmax > fmin && step > 0.0f) {
    float q = (fmax - fmin) / step + 1.0f;
    int count = int(q);
    for (int i = 0; i < count; ++i) list.push_back(float(i) * step + fmin);
  }
}

namespace {

// The routines the allocation failure messages name.
constexpr const char* kReader = "ReadProjectFile Connector";
constexpr const char* kReceiver = "ReadProjectFile";

// Records 5 and 81: the optional window sub-record after the trailer.
void readWindowSubRecord(Data_Stream& s) {
  if (!s.probe(kWindowTag)) return;
  s.readU8();
  s.readU8();
  int8_t w = s.readI8();
  s.readU8();
  s.readU8();
  s.readU8();
  if (s.ok()) Source_WindowEnabled = w;
}

// Records 5 and 81 begin alike: the time step, one byte, the source band.
float readTimeStepHead(Data_Stream& s) {
  const float dt = s.readF32();
  s.readU8();
  Source_FreqLow = s.readF32();
  Source_FreqHigh = s.readF32();
  return dt;
}

// The values records 5 and 81 share: the time step and the source band.
void checkTimeStepHead(float dt, int code, int64_t start) {
  Case_CheckPositive(code, start, dt, "the time step");
  Case_CheckNonNegative(code, start, Source_FreqLow, "the lower band frequency");
  Case_CheckNonNegative(code, start, Source_FreqHigh, "the upper band frequency");
}

// The update step (two steps with periodic faces) and the inverses.
void setTimeSteps() {
  Case_TimeStepUpdate = Case_PBCMode == 1 ? 2.0f * Case_TimeStep : Case_TimeStep;
  Case_TimeStepUpdateInv = 1.0f / Case_TimeStepUpdate;
  Case_TimeStepInv = 1.0f / Case_TimeStep;
}

// The first values of records 5 and 81: the time step of the file reduced
// by the conformal factor, the factor and the source band.
void sendTimeStep(float dt) {
  Case_TimeStep = dt * Case_TimeStepFactor(Cli_ConformalFactor);
  setTimeSteps();
  bcastFloat(Case_TimeStep);
  bcastFloat(Cli_ConformalFactor);
  bcastFloat(Source_FreqLow);
  bcastFloat(Source_FreqHigh);
}

void receiveTimeStep() {
  Case_TimeStep = recvFloat();
  Cli_ConformalFactor = recvFloat();
  setTimeSteps();
  Source_FreqLow = recvFloat();
  Source_FreqHigh = recvFloat();
}

// Record 50 asks for far-field results at one frequency at least.
bool farFieldListsFrequencies() {
  return Case_HuygensBoxRead && FarField_Settings.enabled && FarField_Settings.freqCount >= 1;
}

}  // namespace

namespace CaseFrame {

// ---- record 2 ----

void readStamp(Data_Stream& s, int64_t start) {
  s.readI8();
  QString stamp;
  if (!s.readQString(stamp)) Case_CheckRead(s, kStamp, start);
  Run_Stamp = stamp.toStdString();
}

// ---- record 3 ----

void readWarnings(Data_Stream& s, int64_t start) {
  s.readI16();
  QString text;
  if (!s.readQString(text)) Case_CheckRead(s, kWarnings, start);
}

// ---- record 4 ----

void readLengthUnit(Data_Stream& s, int64_t start, float& unit) {
  float u = s.readF32();
  Case_CheckRead(s, kLengthUnit, start);
  Case_CheckPositive(kLengthUnit, start, u, "the length unit");
  Case_UnitScale = u;
  unit = u;
  bcastFloat(Case_UnitScale);
}

void receiveLengthUnit() { Case_UnitScale = recvFloat(); }

// ---- record 5 ----

void readSampledWaveform(Data_Stream& s, int64_t start) {
  const float dt = readTimeStepHead(s);
  int32_t n = s.readI32();
  s.readU8();
  Case_CheckCount(s, kSampledWaveform, start, n, 4, INT32_MAX, "the sample count");
  checkTimeStepHead(dt, kSampledWaveform, start);
  replaceTable(Case_WaveformTable, std::size_t(n), kReader);
  for (int32_t i = 0; i < n; ++i) Case_WaveformTable[i] = s.readF32();
  s.readU8();
  s.readU8();
  Case_CheckRead(s, kSampledWaveform, start);
  Case_CheckFiniteList(kSampledWaveform, start, Case_WaveformTable, n, "waveform sample");
  Case_WaveformCount = n;
  readWindowSubRecord(s);
  Case_CheckRead(s, kSampledWaveform, start);
  sendTimeStep(dt);
  bcastInt(Case_WaveformCount);
  bcastFloats(Case_WaveformTable, Case_WaveformCount);
  bcastInt(Source_WindowEnabled);
}

void receiveSampledWaveform() {
  receiveTimeStep();
  Case_WaveformCount = recvCount("waveform sample count");
  replaceTable(Case_WaveformTable, std::size_t(Case_WaveformCount), kReceiver);
  recvFloats(Case_WaveformTable, Case_WaveformCount);
  Source_WindowEnabled = recvInt();
}

// ---- record 81 ----

void readAnalyticWaveform(Data_Stream& s, int64_t start) {
  Source_Analytic = 1;
  const float dt = readTimeStepHead(s);
  Source_WaveType = s.readI8();
  s.readU8();
  for (float& p : Source_WaveParams) p = s.readF32();
  Source_CycleCount = s.readI16();
  s.readU8();
  s.readU8();
  readWindowSubRecord(s);
  Case_CheckRead(s, kAnalyticWaveform, start);
  checkTimeStepHead(dt, kAnalyticWaveform, start);
  Case_CheckPositive(kAnalyticWaveform, start, Source_WaveParams[0], "the waveform period");
  static const char* const parts[3] = {"rise", "flat", "fall"};
  for (int i = 1; i < 4; ++i)
    Case_CheckNonNegative(kAnalyticWaveform, start, Source_WaveParams[i], "the waveform %s time",
                          parts[i - 1]);
  if (Source_WaveType == kWaveSine) Source_Periodic = 1;
  sendTimeStep(dt);
  bcastInt(Source_Analytic);
  bcastInt(Source_WaveType);
  for (float p : Source_WaveParams) bcastFloat(p);
  bcastInt(Source_CycleCount);
  bcastInt(Source_WindowEnabled);
}

void receiveAnalyticWaveform() {
  receiveTimeStep();
  Source_Analytic = recvInt();
  Source_WaveType = recvInt();
  for (float& p : Source_WaveParams) p = recvFloat();
  Source_CycleCount = recvInt();
  Source_WindowEnabled = recvInt();
}

// ---- record 6 ----

constexpr int32_t kMaxCheckInterval = 1000000;

void readRunSettings(Data_Stream& s, int64_t start) {
  Case_MagneticFlag = s.readI8();
  int dftByte = s.readI8();
  Dft_Enabled = dftByte != 0;
  s.readI8();  // fine-mesh flag of the case builder
  s.readU8();
  int stepFixed = s.readI8();
  int32_t steps = s.readI32();
  s.readU8();
  int convergence = s.readI8();
  int32_t interval = s.readI32();
  float threshold = s.readF32();
  int n = s.readI16();
  Case_CheckCount(s, kRunSettings, start, n, 4, INT16_MAX, "the frequency count");
  replaceTable(Case_FrequencyList, std::size_t(n) + 1, kReader);
  for (int i = 0; i < n; ++i) Case_FrequencyList[i] = s.readF32();
  Case_FrequencyCount = n;
  s.readU8();
  s.readU8();
  s.readU8();
  while (s.probe(kRunSubRecord)) {
    uint8_t tag = s.readU8();
    if (tag == kRunTagWindow) {
      Source_WindowRequested = s.readI8();
      Run_MaxTransits = s.readI16();
      s.readU8();
      s.readU8();
    } else if (tag == kRunTagPower) {
      Conv_PowerCheck = s.readI8();
      s.readU8();
      s.readU8();
    } else if (tag == kRunTagMajor) {
      Conv_MajorCheck = s.readI8();
      s.readU8();
      s.readU8();
    }
    Case_CheckRead(s, kRunSettings, start);
  }
  Case_CheckRead(s, kRunSettings, start);
  Case_CheckFinite(kRunSettings, start, threshold, "the convergence threshold");
  for (int i = 0; i < n; ++i)
    Case_CheckNonNegative(kRunSettings, start, Case_FrequencyList[i], "run frequency %d", i);
  // A fixed run of 0 steps keeps its meaning; a negative one has none.  The
  // convergence window divides step numbers.
  if (stepFixed && !Run_StepOptionGiven)
    Case_CheckIndex(kRunSettings, start, steps, 0, INT32_MAX, "the step count");
  if (convergence && !Run_StepOptionGiven)
    Case_CheckIndex(kRunSettings, start, interval, 1, INT32_MAX, "the convergence check interval");
  // The interval is the length of the convergence window, whose samples of
  // every source are kept whether the check runs or not: bounded, so that
  // the window fits in memory (a million steps is beyond any run's check).
  if (interval > kMaxCheckInterval)
    Case_RefuseValue(kRunSettings, start, std::to_string(interval).c_str(),
                     "above the largest check interval of 1000000 steps", "the convergence check interval");

  if (Run_StepOptionGiven) {
    Run_EndFixed[0] = 1;
    Run_EndStep = Run_EndFixed[1];
    Conv_Mode = 0;
  } else {
    Run_EndFixed[0] = stepFixed;
    Run_EndStep = stepFixed ? steps : 2147483647;
    Conv_Mode = convergence;
  }
  if (!Cli_DbGiven) Conv_Threshold = threshold;
  Conv_WindowSteps = Conv_StartStep = interval;

  bcastInt(Case_MagneticFlag);
  bcastInt(dftByte);
  bcastInt(Run_EndStep);
  bcastInt(Run_EndFixed[0]);
  bcastInt(Conv_Mode);
  bcastInt(Conv_WindowSteps);
  bcastFloat(Conv_Threshold);
  bcastInt(Case_FrequencyCount);
  bcastFloats(Case_FrequencyList, Case_FrequencyCount);
  bcastInt(Source_WindowRequested);
  bcastInt(Run_MaxTransits);
  bcastInt(Conv_PowerCheck);
  bcastInt(Conv_MajorCheck);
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
  replaceTable(Case_FrequencyList, std::size_t(Case_FrequencyCount) + 1, kReceiver);
  recvFloats(Case_FrequencyList, Case_FrequencyCount);
  Source_WindowRequested = recvInt();
  Run_MaxTransits = recvInt();
  Conv_PowerCheck = recvInt();
  // Process 0 sends its major-check flag last.
  Case_WindowAfterRun = recvInt();
  Conv_MajorCheck = Case_WindowAfterRun;
}

// ---- record 16 ----

void readCellCounts(Data_Stream& s, int64_t start) {
  int counts[3];
  for (int& c : counts) c = s.readU16();
  Case_CheckRead(s, kCellCounts, start);
  int zeros = (counts[0] == 0) + (counts[1] == 0) + (counts[2] == 0);
  if (zeros > 1) {
    char text[128];
    std::snprintf(text, sizeof text, "the cell counts %d x %d x %d leave more than one axis empty",
                  counts[0], counts[1], counts[2]);
    Case_Fail(kCellCounts, start, text);
  }
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = counts[a];
  Case_SetFlatAxis();
  for (int a = 0; a < 3; ++a) bcastInt(Case_CellCount[a]);
}

void receiveCellCounts() {
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = recvInt();
  Case_SetFlatAxis();
}

// ---- record 112 ----

void readPortScan(Data_Stream& s, int64_t start) {
  s.readU8();
  s.readU8();
  int32_t runs = s.readI32();
  Case_CheckRead(s, kPortScan, start);
  Case_PortScan = 1;
  if (!Case_PlaneWave) {
    Case_PortScanCount = runs;
    if (farFieldListsFrequencies() && Case_PortScanCount > 1) Case_PortScanCount += 1;
  }
  bcastInt(Case_PortScan);
  bcastInt(Case_PortScanCount);
}

void receivePortScan() {
  Case_PortScan = recvInt();
  Case_PortScanCount = recvInt();
}

// ---- record 186 ----

void readResultFrequencies(Data_Stream& s, int64_t start) {
  float fmin = s.readF32();
  float fmax = s.readF32();
  float step = s.readF32();
  s.readU8();
  int n = s.readI16();
  Case_CheckCount(s, kResultFrequencies, start, n, 4, INT16_MAX, "the frequency count");
  std::vector<float> read(std::size_t(n > 0 ? n : 0));
  for (float& f : read) f = s.readF32();
  s.readU8();
  Case_CheckRead(s, kResultFrequencies, start);
  Case_CheckNonNegative(kResultFrequencies, start, fmin, "the first result frequency");
  Case_CheckNonNegative(kResultFrequencies, start, fmax, "the last result frequency");
  Case_CheckFinite(kResultFrequencies, start, step, "the result frequency step");
  for (std::size_t i = 0; i < read.size(); ++i)
    Case_CheckNonNegative(kResultFrequencies, start, read[i], "result frequency %d", int(i));
  if (read.empty() && step > 0.0f && fmax > fmin) {
    float q = (fmax - fmin) / step + 1.0f;
    if (!(q < float(INT32_MAX))) {
      char text[128];
      std::snprintf(text, sizeof text, "the band %g to %g in steps of %g gives too many frequencies",
                    double(fmin), double(fmax), double(step));
      Case_Fail(kResultFrequencies, start, text);
    }
  }
  // The list is built here, on process 0, before any memory report: a band
  // of more frequencies than the limit is refused before it is built.
  if (read.empty() && step > 0.0f && fmax > fmin) {
    const double count = std::floor(double((fmax - fmin) / step + 1.0f));
    if (count > double(Case_FieldFrequencyLimit)) {
      char text[192];
      std::snprintf(text, sizeof text,
                    "the band %g to %g in steps of %g gives %.0f frequencies, more than the %" PRId64
                    " a run can take",
                    double(fmin), double(fmax), double(step), count, Case_FieldFrequencyLimit);
      Case_Fail(kResultFrequencies, start, text);
    }
  }
  std::vector<float> list;
  Case_BuildFieldFrequencies(fmin, fmax, step, read, list);
  Case_FieldFullBand = 0;
  if (Source_Periodic) {
    float f = 1.0f / Source_WaveParams[0];
    list.assign(1, f);
    fmin = fmax = f;
  }
  Case_FieldFreqMin = fmin;
  Case_FieldFreqMax = fmax;
  Case_FieldFreqCount = int(list.size());
  if (Case_FieldFreqCount > 0) {
    replaceTable(Case_FieldFrequencies, list.size(), kReader);
    std::memcpy(Case_FieldFrequencies, list.data(), list.size() * sizeof(float));
  }
  bcastFloat(Case_FieldFreqMin);
  bcastFloat(Case_FieldFreqMax);
  bcastInt(Case_FieldFullBand);
  bcastInt(Case_FieldFreqCount);
  if (Case_FieldFreqCount >= 1) bcastFloats(Case_FieldFrequencies, Case_FieldFreqCount);
}

void receiveResultFrequencies() {
  Case_FieldFreqStart = recvFloat();
  Case_FieldFreqStop = recvFloat();
  Case_FieldFreqAuto = recvInt();
  Case_FieldFreqCount = recvInt();
  if (Case_FieldFreqCount >= 1) {
    replaceTable(Case_FieldFrequencies, std::size_t(Case_FieldFreqCount), kReceiver);
    recvFloats(Case_FieldFrequencies, Case_FieldFreqCount);
  }
}

// ---- record 187 ----

void readTdrRequest(Data_Stream& s, int64_t start) {
  s.readU8();
  Case_TDRRequest = s.readU8();
  s.readU8();
  Case_CheckRead(s, kTdrRequest, start);
  bcastInt(Case_TDRRequest);
}

void receiveTdrRequest() { Case_TDRRequest = recvInt(); }

// ---- record 192 ----

void readSweepMarker(Data_Stream& s, int64_t start) {
  Opt_ConfigCount = s.readU16();
  Case_CheckRead(s, kSweepMarker, start);
  Case_SweepFlag = 1;
  bcastInt(Case_SweepFlag);
}

void receiveSweepMarker() { Case_SweepFlag = recvInt(); }

// ---- record 208 ----

void readSubgridCount(Data_Stream& s, int64_t start) {
  int n = s.readI16();
  Case_CheckCount(s, kSubgridCount, start, n, 0, INT16_MAX, "the sub-grid count");
  Case_SubgridCount = n;
  bcastInt(n);
  Subgrid_Connector_Records.assign(std::size_t(n), Subgrid_InputRecord{});
}

void receiveSubgridCount() {
  Case_SubgridCount = recvCount("sub-grid count");
  Subgrid_InputRecords.assign(std::size_t(Case_SubgridCount), Subgrid_InputRecord{});
  ExcitationSource_SubgridListsInit(Case_SubgridCount);
}

// ---- record 240 ----

int readEndOfCase(Data_Stream& s, int64_t start) {
  uint8_t a = s.readU8();
  uint8_t b = s.readU8();
  Case_CheckRead(s, kEndOfCase, start);
  int end = (a == kFill && b == kFill) ? 1 : 0;
  bcastInt(end);
  return end;
}

int receiveEndOfCase() { return recvInt(); }

}  // namespace CaseFrame
