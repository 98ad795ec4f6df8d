/*
 * Reads the case file on process 0, passes it to the workers record by record, and supplies the
 * value checks that the record readers share. After the header, the loop broadcasts each record
 * code, runs that code's reader from the table and closes with a barrier, so the workers must keep
 * step. A failed check turns the field, the value and the record into one message and stops the
 * job. Checks that need the whole case, such as the stability limit and the kept source delays,
 * wait until the loop has ended and the grid is in metres.
 */
#include "Case_File.h"

#include <QFileInfo>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Case_Dispatch.h"
#include "Case_Memory.h"
#include "Opt_Parameters.h"
#include "Case_Division.h"
#include "farfield/Case_FarField.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "Case_Values.h"

using namespace CaseRecord;

std::string Case_FilePath;
Data_Stream Case_Stream;
MPI_Datatype EdgeSegmentType = MPI_DATATYPE_NULL;
MPI_Datatype CellSegmentType = MPI_DATATYPE_NULL;

std::string Run_Stamp;

float Source_FreqLow = 0.0f, Source_FreqHigh = 0.0f;
int Case_WaveformCount = 0;
float* Case_WaveformTable = nullptr;
int Source_Analytic = 0;
int Source_WaveType = 0;
float Source_WaveParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};

int Case_MagneticFlag = 0;
int Dft_Enabled = 1;
int Dft_Subsample = 1;
int Conv_Mode = 1;
int Case_FrequencyCount = 0;
float* Case_FrequencyList = nullptr;
int Source_WindowRequested = 1;
int Run_MaxTransits = 50;
int Conv_PowerCheck = 0;
int Case_WindowAfterRun = 0;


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

// Gives the offsets for the MPI type: eight 4-byte integers put the floats at byte 32, and five
// floats make an extent of 52 bytes. The order and counts must match the makeSegmentType call.
struct EdgeSegmentLayout {
  int32_t ints[8];
  float floats[5];
};
// Same scheme as the edge layout: floats at byte 16, extent 28 bytes.
struct CellSegmentLayout {
  int32_t ints[4];
  float floats[3];
};

// The extent is the size of the whole struct, so that in an array of segments MPI steps from one
// element to the next correctly.
MPI_Datatype makeSegmentType(int intCount, int floatCount, MPI_Aint floatOffset, MPI_Aint extent) {
  int lengths[2] = {intCount, floatCount};
  MPI_Aint displacements[2] = {0, floatOffset};
  MPI_Datatype types[2] = {MPI_INT, MPI_FLOAT};
  return Comm_TypeStruct(2, lengths, displacements, types, extent);
}
}  // namespace

void Case_CreateSegmentTypes() {
  // Frees the previous pair first, since a sweep keeps its types after the read and a further case
  // read would otherwise leak them.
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

const char* Case_RecordName(int code) {
  const RecordInfo* r = Record_Find(code);
  return r ? r->name : "unknown record";
}

namespace {
// A refusal's text with the control bytes it took from the file (a damaged
// name) written \xNN: a terminal would act on them.
std::string printable(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Through unsigned char, bytes from 0x80 up, as in UTF-8 names, compare above 0x20 and pass
    // unchanged; a signed char would make them negative and escape them. A newline in a name comes
    // out as \x0a.
    const auto ch = static_cast<unsigned char>(*p);
    if (ch >= 0x20 && ch != 0x7f) {
      out += *p;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(ch));
    out += hex;
  }
  return out;
}

// A field's name from its printf form, cut to 255 bytes.
std::string fieldText(const char* field, va_list args) {
  char name[256];
  std::vsnprintf(name, sizeof name, field, args);
  return name;
}
}  // namespace

void Case_Fail(int code, int64_t offset, const char* what) {
  Solver_Fatal("Case file %s: %s (record %d, %s, at byte offset %" PRId64 ").\nProgram abort!",
               Case_FilePath.c_str(), printable(what).c_str(), code, Case_RecordName(code), offset);
}

void Case_CheckRead(Data_Stream& stream, int code, int64_t start) {
  if (stream.ok()) return;
  Solver_Fatal("Case file %s: record %d (%s) at byte offset %" PRId64
               " runs past the end of the file.\nProgram abort!",
               Case_FilePath.c_str(), code, Case_RecordName(code), start);
}

void Case_CheckCount(Data_Stream& stream, int code, int64_t start, int64_t count,
                     int64_t elementBytes, int64_t limit, const char* what) {
  // The stream is checked first, so that a count from a failed read is reported as a truncated
  // file and not as a count out of range.
  Case_CheckRead(stream, code, start);
  char text[256];
  if (count < 0 || count > limit) {
    std::snprintf(text, sizeof text, "%s %" PRId64 " is out of range (0 to %" PRId64 ")", what,
                  count, limit);
    Case_Fail(code, start, text);
  }
  // Runs after the limit test, so count is already known to lie in 0 to limit. For example, 100
  // elements of 4 bytes need 400 bytes left in the file. An elementBytes of 0 skips this test.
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

// Common end of the refusals: it formats the field from the caller's argument list, escapes the
// field and the value, and stops the job. It is marked noreturn, so the checks carry on below a
// refusal as if the value had passed.
[[noreturn]] void refuseValue(int code, int64_t start, const std::string& value, const char* why,
                              const char* field, va_list args) {
  const std::string name = fieldText(field, args);
  Solver_Fatal("Case file %s: %s is %s, %s (record %d, %s, at byte offset %" PRId64
               ").\nProgram abort!",
               Case_FilePath.c_str(), printable(name.c_str()).c_str(), printable(value.c_str()).c_str(), why, code,
               Case_RecordName(code), start);
}

}  // namespace

// The field's arguments are formatted only on the way to the refusal.
#define CASE_REFUSE(value, why)                      \
  do {                                               \
    va_list args;                                    \
    va_start(args, field);                           \
    refuseValue(code, start, value, why, field, args); \
  } while (0)

namespace {
// Why a finite value lies outside the magnitudes every case value keeps
// to, or null: Case_ValueBound at most.
const char* magnitudeFault(double v) {
  if (std::fabs(v) > Case_ValueBound) return "above the largest magnitude 1e+20 of a case value";
  return nullptr;
}
// A positive value (a width, a time, a divisor) is also a normal
// single-precision number: the fields flush smaller ones to 0.
const char* positiveFault(double v) {
  // Callers have already established that v is finite and above 0, so this comparison meets only
  // positive values: 1e-40 is refused here although it is not zero.
  if (v < double(std::numeric_limits<float>::min()))
    return "below the smallest normal single-precision number 1.17549e-38";
  return magnitudeFault(v);
}
}  // namespace

void Case_CheckFinite(int code, int64_t start, double v, const char* field, ...) {
  if (!std::isfinite(v)) CASE_REFUSE(formatValue(v), "not a finite number");
  if (const char* why = magnitudeFault(v)) CASE_REFUSE(formatValue(v), why);
}

void Case_CheckPositive(int code, int64_t start, double v, const char* field, ...) {
  // Written as a negated condition so that a NaN, for which v > 0.0 is false, is refused together
  // with zero, negative and infinite values.
  if (!(std::isfinite(v) && v > 0.0)) CASE_REFUSE(formatValue(v), "not a positive finite number");
  if (const char* why = positiveFault(v)) CASE_REFUSE(formatValue(v), why);
}

void Case_CheckNonNegative(int code, int64_t start, double v, const char* field, ...) {
  if (!(std::isfinite(v) && v >= 0.0))
    CASE_REFUSE(formatValue(v), "not a finite number of 0 or more");
  if (const char* why = magnitudeFault(v)) CASE_REFUSE(formatValue(v), why);
}

// Both bounds are inclusive, and the text naming them is built only once the value has failed. The
// general magnitude bound is not applied, so lo and hi are the only limits.
void Case_CheckRange(int code, int64_t start, double v, double lo, double hi, const char* field,
                     ...) {
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  const std::string why = "not a finite number from " + formatValue(lo) + " to " + formatValue(hi);
  CASE_REFUSE(formatValue(v), why.c_str());
}

void Case_CheckAmplitude(int code, int64_t start, double v, const char* field, ...) {
  if (!std::isfinite(v)) CASE_REFUSE(formatValue(v), "not a finite number");
  if (std::fabs(v) > Case_AmplitudeBound)
    CASE_REFUSE(formatValue(v), "above the largest amplitude 1e+09 of a case value");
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
    // Uses the same two tests as Case_CheckFinite, so an entry that gets past this line is certain
    // to be refused by the call below. The two must stay in agreement, or a bad entry would slip
    // through.
    if (std::isfinite(v[i]) && !magnitudeFault(double(v[i]))) continue;
    char list[200];
    va_list args;
    va_start(args, field);
    // The caller's field is formatted first because its variable arguments cannot be joined with
    // the entry index in one call. A field "frequency" whose fourth entry is bad is reported as
    // "frequency 3", counted from 0.
    std::vsnprintf(list, sizeof list, field, args);
    va_end(args);
    Case_CheckFinite(code, start, double(v[i]), "%s %" PRId64, list, i);
  }
}

void Case_CheckDivisor(int code, int64_t start, double v, const char* field, ...) {
  // Zero and non-finite values go first; the magnitude tests then use fabs, so -2 passes while
  // 1e-40 and -1e-40 are both refused.
  if (!std::isfinite(v) || v == 0.0)
    CASE_REFUSE(formatValue(v), "not a finite number other than 0, by which the results are divided");
  if (std::fabs(v) < double(std::numeric_limits<float>::min()))
    CASE_REFUSE(formatValue(v), "of magnitude below the smallest normal single-precision number 1.17549e-38, by "
                                "which the results are divided");
  if (const char* why = magnitudeFault(v)) CASE_REFUSE(formatValue(v), why);
}

void Case_CheckSourceDelay(int code, int64_t start, double delay, const char* field, ...) {
  const double dt = double(Case_TimeStep);
  // Without a positive time step the delay cannot be expressed in steps, so nothing is judged. The
  // step must therefore be known before this is called.
  if (!(dt > 0.0)) return;
  const double steps = std::floor(delay / dt);
  char why[300];
  if (std::fabs(steps) > 2.0e9) {
    std::snprintf(why, sizeof why,
                  "more than 2e+09 time steps of %g s either way: the source sends no signal at any step and "
                  "the results divided by it would be 0 / 0",
                  dt);
    CASE_REFUSE(formatValue(delay) + " s", why);
  }
  // Applies only to a sampled signal. With 101 samples the signal spans 100 steps: a delay of -100
  // steps is refused, while -99 still leaves its end to be sent.
  if (!Source_Analytic && Case_WaveformCount > 0 && steps <= 1.0 - double(Case_WaveformCount)) {
    std::snprintf(why, sizeof why,
                  "ahead by the whole %d-sample signal of %g s or more: the source sends no signal from the "
                  "first step on and the results divided by it would be 0 / 0",
                  Case_WaveformCount, double(Case_WaveformCount - 1) * dt);
    CASE_REFUSE(formatValue(delay) + " s", why);
  }
}

namespace {
// A delay kept until the run's length is known: a driven port's (its 2e9
// and ahead bounds checked as it was read), or a plain source's terms.
struct KeptDelay {
  int code;
  int64_t start;
  float delay;
  std::string field;
  bool source = false;      // a voltage or current source: every bound, no division
  bool second = false;      // the source's second term sends a signal of its own
  float delay2 = 0.0f;
};
// Filled by the two Keep functions while records are read and emptied by
// Case_CheckKeptSourceDelays at the end of the case.
std::vector<KeptDelay> keptDelays;

// The steps a convergence run takes at most, or the fixed run's, as the
// refusal names them.
std::string runText(int64_t steps) {
  char run[96];
  if (Run_EndFixed[0])
    std::snprintf(run, sizeof run, "the run's %" PRId64 " steps", steps);
  else
    std::snprintf(run, sizeof run, "the %" PRId64 " steps a convergence run takes at most", steps);
  return run;
}

// Why a source term of this delay sends no signal within steps 0 to
// steps - 1 (a run of 0 steps judges only the bounds of every run), or
// empty when it does.  The delay in whole steps as the waveform takes it
// (Excitation_Waveform): the source reads its signal from that step on.
std::string silentTerm(float delay, int64_t steps) {
  const float dt = Case_TimeStep;
  // The division is done in single precision before widening, to land on the same whole step as
  // the waveform. Dividing in double could floor to the neighbouring step near a whole multiple of
  // dt.
  const double first = std::floor(double(delay / dt));
  char why[300];
  if (std::fabs(first) > 2.0e9) {
    std::snprintf(why, sizeof why, "more than 2e+09 time steps of %g s either way: the source sends no signal at any "
                  "step", double(dt));
    return why;
  }
  if (!Source_Analytic && Case_WaveformCount > 0 && first <= 1.0 - double(Case_WaveformCount)) {
    std::snprintf(why, sizeof why,
                  "ahead by the whole %d-sample signal of %g s or more: the source sends no signal from the first "
                  "step on",
                  Case_WaveformCount, double(Case_WaveformCount - 1) * double(dt));
    return why;
  }
  // Steps are numbered from 0, so a run of 1000 steps ends at step 999: a delay flooring to 999
  // still sends something, one flooring to 1000 does not.
  if (steps > 0 && first >= double(steps)) {
    std::snprintf(why, sizeof why, "%.0f time steps of %g s: the source sends no signal within %s", first,
                  double(dt), runText(steps).c_str());
    return why;
  }
  return "";
}
}  // namespace

void Case_KeepSourceDelay(int code, int64_t start, float delay, const char* field, ...) {
  va_list args;
  va_start(args, field);
  keptDelays.push_back({code, start, delay, fieldText(field, args)});
  va_end(args);
}

// Stores one entry for both terms of the source, because they are judged together: one term that
// sends a signal is enough for the source to be accepted.
void Case_KeepSourceStart(int code, int64_t start, const char* name, float delay, bool second, float delay2) {
  KeptDelay k{code, start, delay, std::string("the delay of source \"") + name + "\""};
  k.source = true;
  k.second = second;
  k.delay2 = delay2;
  keptDelays.push_back(k);
}

void Case_CheckKeptSourceDelays() {
  std::vector<KeptDelay> kept;
  // Swapping into a local list empties the shared one before any return, so delays of this case
  // cannot be judged again with the next one.
  kept.swap(keptDelays);
  const float dt = Case_TimeStep;
  const int64_t steps = Case_MostRunSteps();
  if (!(dt > 0.0f)) return;
  for (const KeptDelay& k : kept) {
    const std::string value = formatValue(k.delay) + " s";
    if (k.source) {
      // A source whose every term is silent drives nothing in the run.
      std::string why = silentTerm(k.delay, steps);
      if (why.empty()) continue;
      if (k.second) {
        // A non-empty reason for the first term is not enough: the source is refused only if the
        // second term is silent too, and the message then names both delays. If the second term
        // sends a signal, the source passes.
        if (!silentTerm(k.delay2, steps).empty())
          why += ", nor does its second term, delayed " + formatValue(k.delay2) + " s";
        else
          continue;
      }
      // The stored text goes through "%s" so that a percent sign in a source name is printed and
      // not read as a conversion.
      Case_RefuseValue(k.code, k.start, value.c_str(), why.c_str(), "%s", k.field.c_str());
    }
    // Only ports reach this point. Their bounds on 2e9 steps and on signals sent ahead were
    // checked while reading, so only the comparison with the run's length remains, and a run of 0
    // steps has none.
    if (steps <= 0) continue;
    // A port's plane transit only delays its signal further.
    const double first = std::floor(double(k.delay / dt));
    if (first < double(steps)) continue;
    char why[300];
    std::snprintf(why, sizeof why,
                  "%.0f time steps of %g s: the source sends no signal within %s, and the results divided by "
                  "it would be 0 / 0",
                  first, double(dt), runText(steps).c_str());
    Case_RefuseValue(k.code, k.start, value.c_str(), why, "%s", k.field.c_str());
  }
}

void Case_WarnDenormal(int code, int64_t start, float v, const char* field, ...) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  // Returns for normal numbers, infinities and NaNs, whose exponent bits are not all zero, and for
  // plus or minus zero, whose mantissa is zero. What remains is denormal.
  if ((bits & 0x7F800000u) != 0 || (bits & 0x007FFFFFu) == 0) return;
  // The magnitude from the bits: mantissa x 2^-149.
  const double magnitude = std::ldexp(double(bits & 0x007FFFFFu), -149);
  // The magnitude is handled as a double, where it is a normal number. Bits 0x00000001 give
  // 2^-149, about 1.4e-45, and the sign bit is put back when the value is printed.
  va_list args;
  va_start(args, field);
  const std::string name = fieldText(field, args);
  va_end(args);
  std::printf("Warning: case file %s: %s is %s, below the smallest normal single-precision number "
              "1.17549e-38; it is taken as 0 (record %d, %s, at byte offset %" PRId64 ").\n",
              Case_FilePath.c_str(), name.c_str(), formatValue((bits >> 31) ? -magnitude : magnitude).c_str(), code,
              Case_RecordName(code), start);
  std::fflush(stdout);
}

void Case_CheckFlag(int code, int64_t start, int v, int bits, const char* field, ...) {
  // Any bit outside the allowed mask refuses the value: with bits 3, the values 0 to 3 pass and 4
  // does not. Negative values are refused by the first test.
  if (v >= 0 && (v & ~bits) == 0) return;
  char why[64];
  if (bits == 1)
    std::snprintf(why, sizeof why, "not 0 or 1");
  else
    std::snprintf(why, sizeof why, "not a combination of the bits 0x%x", unsigned(bits));
  CASE_REFUSE(std::to_string(v), why);
}

void Case_RefuseValue(int code, int64_t start, const char* value, const char* why,
                      const char* field, ...) {
  CASE_REFUSE(value, why);
}

#undef CASE_REFUSE

namespace {
// Start at 1 for vacuum and can only fall, so a medium with values above 1 never raises the
// stability limit. ReadProjectFile_Connector resets them for each case.
double fastestEps = 1.0, fastestMu = 1.0;
}  // namespace

void Case_NoteMedium(double epsR, double muR) {
  // The two minima are kept separately and may come from different media: an eps of 0.5 in one and
  // a mu of 0.8 in another give a factor of 0.4. That is never above the product of any single
  // noted medium, so the limit errs on the small side. Values of 0 or less are ignored.
  if (epsR > 0.0) fastestEps = std::min(fastestEps, epsR);
  if (muR > 0.0) fastestMu = std::min(fastestMu, muR);
}

double Case_FastestMediumFactor() { return fastestEps * fastestMu; }

// Needs the widths in metres. Cubic cells of 1 mm in vacuum give about 1e-3 / (3e8 x sqrt(3)), or
// 1.9e-12 s; a medium factor of 0.4 multiplies that by sqrt(0.4), about 0.63. Axes without widths
// or cells are left out, and 0 is returned when no axis contributes.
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
  return sum > 0.0 ? std::sqrt(Case_FastestMediumFactor()) / (Solver_LightSpeed * std::sqrt(sum))
                   : 0.0;
}

void Case_CheckStability(int code, int64_t start) {
  const double limit = Case_StabilityLimit();
  // A limit of 0 means that no axis could be measured, so there is nothing to compare and the step
  // is accepted.
  if (!(limit > 0.0) || double(Case_TimeStep) <= limit * (1.0 + 1e-6)) return;
  const double medium = Case_FastestMediumFactor();
  char with[96] = "";
  if (medium < 1.0)
    std::snprintf(with, sizeof with, " and its fastest medium (permittivity times permeability %g)",
                  medium);
  Solver_Fatal("Case file %s: the time step is %g s, above the stability limit %g s of the grid%s "
               "(record %d, %s, at byte offset %" PRId64 ").\nProgram abort!",
               Case_FilePath.c_str(), double(Case_TimeStep), limit, with, code,
               Case_RecordName(code), start);
}

void Case_StopUnsupported(int code) {
  // Everyone has the code; meet once more so that every process reports.
  Comm_Barrier(Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    Solver_Fatal("Case file %s: record %d (%s) is not supported yet.\nProgram abort!",
                 Case_FilePath.c_str(), code, Case_RecordName(code));
  Solver_Fatal("Worker %d: record %d (%s) of the case is not supported yet.", Mpi_WorkerIndex,
               code, Case_RecordName(code));
}

bool Case_BuildsCellMaps(int code) {
  return code == kEMaterials || code == kMMaterials || code == kMaterialGridFiles ||
         code == kEndOfCase;
}

namespace {
// Offset of the end-of-case record of a case without record 94, else -1.
int64_t noElectricMaterialsAt = -1;
}  // namespace

// The offset is copied from the read state when a case has been read through; -1 means that there
// is nothing to refuse, which is also the state before the first read.
void Case_RequireElectricMaterials() {
  if (noElectricMaterialsAt >= 0)
    Case_Fail(kEndOfCase, noElectricMaterialsAt, "the case has no electric material record (94)");
}

int ReadProjectFile_Connector(Data_Stream& stream) {
  Case_CreateSegmentTypes();
  // State left by an earlier case is cleared before anything is read, or its media would tighten
  // this case's stability limit.
  noElectricMaterialsAt = -1;
  fastestEps = fastestMu = 1.0;

  const QString path = QString::fromStdString(Case_FilePath);
  const bool opened = stream.openRead(path);
  // The result of opening is broadcast before any failure stops the job, so the workers' first
  // receive is answered in either case.
  bcastInt(opened ? 1 : 0);
  if (!opened && QFileInfo::exists(path) && !QFileInfo(path).isFile())
    Solver_Fatal("VEXO Solver: the input project file %s is not a regular file.\nProgram abort!",
                 Case_FilePath.c_str());
  if (!opened)
    Solver_Fatal("VEXO Solver cannot open input project file %s\nProgram abort!",
                 Case_FilePath.c_str());

  // The header is eight bytes: three of magic, three of version and two that are skipped. The
  // stream is tested once after all of them, before any of the values is used.
  char magic[3];
  for (char& c : magic) c = char(stream.readU8());
  uint8_t major = stream.readU8(), minor = stream.readU8(), release = stream.readU8();
  stream.readU8();
  stream.readU8();
  if (!stream.ok())
    Solver_Fatal("Case file %s: the file ends inside its %d-byte header.\nProgram abort!",
                 Case_FilePath.c_str(), kHeaderBytes);
  // Either of two magics is accepted, and another one only draws a warning; the version tests
  // below decide whether the file is refused. The "%.3s" is needed because magic has no
  // terminating zero.
  if (std::memcmp(magic, kMagic, 3) != 0 && std::memcmp(magic, kMagicPremesh, 3) != 0) {
    std::printf("Warning: case file %s starts with \"%.3s\" instead of \"PCL\".\n",
                Case_FilePath.c_str(), magic);
    std::fflush(stdout);
  }
  if (Version_Value(major, minor, release) < kMinimumVersion)
    Solver_Fatal("The PCF file version(V.%x%x%x) is too old, please upgrade it to V.101.\n",
                 major, minor, release);
  // A newer builder may write records this solver would misread.
  if (Version_Value(major, minor, release) > Version_Value(kVersionMajor, kVersionMinor, kVersionRelease))
    Solver_Fatal("Case file %s: the PCF file version (V.%x%x%x) is newer than this solver's (V.%x%x%x); "
                 "run it with a solver of version V.%x%x%x or later.\nProgram abort!",
                 Case_FilePath.c_str(), major, minor, release, kVersionMajor, kVersionMinor, kVersionRelease,
                 major, minor, release);

  // One state lives through the whole loop: readers leave in it what later records and the closing
  // checks need, and set its end flag to finish the loop.
  Case_ReadState st;
  for (int& v : Face_PmlCellsGlobal) v = 0;
  Comm_Barrier(Mpi_ActiveComm);

  while (!st.end) {
    const int64_t start = stream.pos();
    // Tested before the code is read, so that a file cut exactly between two records is reported
    // as lacking its end record.
    if (stream.remaining() < 1)
      Solver_Fatal("Case file %s: the file ends at byte offset %" PRId64
                   " before the end-of-case record (240).\nProgram abort!",
                   Case_FilePath.c_str(), start);
    const int code = stream.readU8();
    const RecordInfo* info = Record_Find(code);
    // An unknown code stops the job before the broadcast, so workers receive only codes that are
    // in the record table.
    if (!info)
      Solver_Fatal("Case file %s: unknown record code %d at byte offset %" PRId64
                   ".\nProgram abort!",
                   Case_FilePath.c_str(), code, start);
    bcastInt(code);
    if (Case_BuildsCellMaps(code)) Memory_ReportBeforeCells();

    // For these records the two extra bytes come before the values, so they must be consumed
    // before the reader starts; for Loop records they follow the values and are taken further
    // down.
    if (info->trailer == Trailer::Pre) {
      stream.readU8();
      stream.readU8();
      Case_CheckRead(stream, code, start);
    }

    const Record_Reader* row = Case_ReaderOf(code);
    if (!row) Case_StopUnsupported(code);
    Record_Read r{stream, code, start, Record_Mode::Case, -1, st};
    // Runs before the reader, so a record whose preconditions fail is refused before any of its
    // values are taken.
    Case_CheckPreconditions(*row, r);
    row->read(r);
    // Marked only after the reader has returned, so a reader still sees whether its own code
    // occurred earlier in the case.
    st.seen[code] = true;

    // Records 5, 6 and 81 read their own trailer: optional sub-records
    // follow it.
    if (info->trailer == Trailer::Loop && !row->ownTrailer) {
      stream.readU8();
      stream.readU8();
    }
    // Catches a record that runs past the end of the file even when its reader did not test the
    // stream itself, before the next code is read.
    Case_CheckRead(stream, code, start);
    Comm_Barrier(Mpi_ActiveComm);
  }
  noElectricMaterialsAt = st.noElectricMaterialsAt;
  Opt_FinishCaseRead(st.seen[kSweepBlock]);

  // The order of the closing steps matters: the stability limit and a convergence run's step cap
  // are both computed from cell widths in metres, so scaling must come first.
  Grid_MultiplyByUnitScale_Connector();
  // The grid is in metres now: the (reduced) time step must keep the
  // update stable on its smallest cells.
  if (st.stepCode) Case_CheckStability(st.stepCode, st.stepStart);
  // The run's length needs the step count, the time step and the grid in
  // metres (a convergence run's cap counts transits of the grid).
  Case_CheckKeptSourceDelays();
  // A sweep keeps the segment types after the read; otherwise they are released here.
  if (!Case_SweepFlag) Case_FreeSegmentTypes();
  // A port scan or a sweep switches the far-field aperture off, and the entry in the list lets the
  // summary name it as disabled.
  if (Case_PortScan || Case_SweepFlag) {
    FarField_Settings.aperture = 0;
    Output_DisabledList.emplace("Far field aperture", "Farfield");
  }
  return 1;
}
