// The case file on process 0: opening, header and the record loop, with the
// values of the frame records (read and received in Case_Frame.h).
//
// For every record process 0 broadcasts the record code on Mpi_ActiveComm
// and then the record's values; the workers' receiver (Case_Receive.h)
// takes the same values in the same order.  Every record ends with one
// barrier.  A case that is truncated, holds an unknown code, a count out of
// range or a record that is not supported yet stops the whole job with a
// message naming the file, the record and the byte offset.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "frame/Case_Settings.h"
#include "frame/Run_Values.h"

// ---- case file access (process 0) ----
extern std::string Case_FilePath;
extern Data_Stream Case_Stream;

// Segment datatypes of the conformal material records, built by both sides.
extern MPI_Datatype EdgeSegmentType;  // 8 MPI_INT, then 5 MPI_FLOAT at byte 32
extern MPI_Datatype CellSegmentType;  // 4 MPI_INT, then 3 MPI_FLOAT at byte 16
void Case_CreateSegmentTypes();
void Case_FreeSegmentTypes();

// ---- values of the inline records ----
// (The unit scale, the time step, the cycle count, the major check and the
// flat axis are in frame/Case_Settings.h.)
extern std::string Run_Stamp;  // record 2 (process 0)

// Records 5 and 81.
extern float Source_FreqLow, Source_FreqHigh;
extern int Case_WaveformCount;
extern float* Case_WaveformTable;
extern int Source_Analytic;
extern int Source_WaveType;
extern float Source_WaveParams[4];

// Record 6.
extern int Case_MagneticFlag;
extern int Dft_Enabled;    // process 0
extern int Dft_Subsample;  // workers
extern int Conv_Mode;
extern int Case_FrequencyCount;
extern float* Case_FrequencyList;
extern int Source_WindowRequested;
extern int Run_MaxTransits;
extern int Conv_PowerCheck;
extern int Case_WindowAfterRun;  // workers: the last value of record 6

// Record 112 (and the plane-wave flag of record 52).
extern int Case_PlaneWave;
extern int Case_PortScan;
extern int Case_PortScanCount;

// Record 186.  Process 0 names its bounds Min/Max, the workers Start/Stop.
extern float Case_FieldFreqMin, Case_FieldFreqMax;
extern float Case_FieldFreqStart, Case_FieldFreqStop;
extern int Case_FieldFullBand;
extern int Case_FieldFreqAuto;
extern int Case_FieldFreqCount;
extern float* Case_FieldFrequencies;

// Records 187, 192, 208.
extern int Case_TDRRequest;
extern int Opt_ConfigCount;
extern int Case_SweepFlag;
extern int Case_SubgridCount;
// Sub-grid input record: owner, refinement ratios, refined box, overlaps.
struct Subgrid_InputRecord {
  int32_t owner;
  int32_t rx, ry, rz;
  int32_t fx0, fx1, fy0, fy1, fz0, fz1;
  int32_t overlap[6];
};
extern std::vector<Subgrid_InputRecord> Subgrid_Connector_Records;  // process 0
extern std::vector<Subgrid_InputRecord> Subgrid_InputRecords;       // workers

// Outputs switched off while the case was read: name -> type.
extern std::multimap<std::string, std::string> Output_DisabledList;

// ---- the record loop ----
// Process 0: opens Case_FilePath on the stream, reads the whole case and
// broadcasts it, each record through its row of the reader table
// (Case_Dispatch.h).  Returns 1 after record 240; does not return on failure.
int ReadProjectFile_Connector(Data_Stream& stream);
// Process 0, before a run: stops the job when the case read last has no
// electric material record (94), on which the workers build the material
// maps that the time stepping needs.  Reading alone accepts such a case.
void Case_RequireElectricMaterials();

// ---- helpers shared by the record readers of process 0 ----
// Stops the job when the stream failed: "record <code> (<name>) at byte
// offset <start> runs past the end of the file".
void Case_CheckRead(Data_Stream& stream, int code, int64_t start);
// Stops the job with a message naming the case file, record and offset.
// The name of record code, or "unknown record".
const char* Case_RecordName(int code);
[[noreturn]] void Case_Fail(int code, int64_t offset, const char* what);
// A count read from the file: 0 <= count <= limit, and count elements of
// elementBytes each must fit in the bytes left; otherwise the job stops.
void Case_CheckCount(Data_Stream& stream, int code, int64_t start, int64_t count,
                     int64_t elementBytes, int64_t limit, const char* what);
// ---- value checks of the record readers (process 0) ----
// Each refuses a value that would reach the fields unsound: the job stops
// with "Case file <file>: <field> is <value>, <why> (record <code>, <name>,
// at byte offset <start>)."  The field is a printf format and its
// arguments, formatted only when the value is refused.
//   Finite       a finite number
//   Positive     a finite number above 0
//   NonNegative  a finite number of 0 or more
// and for these three the magnitude is at most Case_ValueBound, a positive
// value at least the smallest normal float (1.17549e-38): no case value
// comes near either end, and beyond them a value overflows or vanishes in
// the fields' single-precision arithmetic.
//   Range        a finite number in lo .. hi
//   Index        a whole number in lo .. hi (grid indices, list indices)
//   FiniteList   n finite numbers; the field names the list, the refusal
//                names the entry ("<field> <i>")
//   Divisor      a finite number other than 0 that the results are divided
//                by (a mode's normalisation): of either sign, its magnitude
//                a normal float and at most Case_ValueBound
//   Flag         a flag byte of the record (see below)
constexpr double Case_ValueBound = 1e20;
void Case_CheckFinite(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
void Case_CheckPositive(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
void Case_CheckNonNegative(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
void Case_CheckRange(int code, int64_t start, double v, double lo, double hi, const char* field,
                     ...) __attribute__((format(printf, 6, 7)));
// An amplitude (a voltage, a current, a field strength, a waveform sample):
// a finite number of magnitude Case_AmplitudeBound at most, so that no
// product of two of them over a cell width overflows the fields.
constexpr double Case_AmplitudeBound = 1e9;
void Case_CheckAmplitude(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
void Case_CheckIndex(int code, int64_t start, int64_t v, int64_t lo, int64_t hi,
                     const char* field, ...) __attribute__((format(printf, 6, 7)));
void Case_CheckFiniteList(int code, int64_t start, const float* v, int64_t n, const char* field,
                          ...) __attribute__((format(printf, 5, 6)));
void Case_CheckDivisor(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
// The delay of a driven port's source, whose results are divided by the
// wave it sends in: a value already checked by Case_CheckFinite that leaves
// some of the signal inside the run.  Excitation_Waveform reads nothing at
// a delay of more than 2e9 time steps either way, and nothing from the
// first step on at a delay ahead of a sampled signal's end (minus its
// length in steps or more); such a source sends no wave and its results
// are 0 / 0.  Checked once the time step and the signal (records 5 and 81)
// are read.
void Case_CheckSourceDelay(int code, int64_t start, double delay, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
// The same delay against the run's length, which is known only once the
// whole case is read (the step count, the time step and the grid that
// bounds a convergence run may follow the port's record):
// Case_KeepSourceDelay keeps the delay with its record and field, and
// Case_CheckKeptSourceDelays, at the end of the case, refuses a delay at
// which the source starts after the last of the most steps the run can
// take (Case_MostRunSteps, steps 0 to n - 1: a delay of n steps or more
// in the waveform's arithmetic): it sends no wave within the run and its
// results are 0 / 0.  A run of 0 steps is left alone.  The kept delays are
// dropped either way.
void Case_KeepSourceDelay(int code, int64_t start, float delay, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
// A voltage or current source (records 113 and 114) kept the same way, with
// its second term when that sends a signal of its own: refused at the end
// of the case, naming "the delay of source "<name>"", when no term sends
// any signal within the run: delayed past its last step, by more than 2e9
// steps either way, or ahead of a sampled signal by its whole length.
void Case_KeepSourceStart(int code, int64_t start, const char* name, float delay, bool second, float delay2);
void Case_CheckKeptSourceDelays();
// A flag byte: 0 or 1 when bits is 1; otherwise any combination of the
// given bits (an option byte such as "bit 0 SAR, bit 1 heat").
void Case_CheckFlag(int code, int64_t start, int v, int bits, const char* field, ...)
    __attribute__((format(printf, 5, 6)));
// A denormal float as read (non-zero, below the smallest normal float),
// which the solver's arithmetic takes as 0: a warning "Warning: case file
// <file>: <field> is <value>, below the smallest normal single-precision
// number 1.17549e-38; it is taken as 0 (record <code>, <name>, at byte
// offset <start>)." where the value is sound but the solver computes with 0.
// The float's bits are looked at: a conversion would already flush it.
void Case_WarnDenormal(int code, int64_t start, float v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
// Refuses a value that the checks above do not describe, in their words.
[[noreturn]] void Case_RefuseValue(int code, int64_t start, const char* value, const char* why,
                                   const char* field, ...) __attribute__((format(printf, 5, 6)));

// The time step against the stability limit of the grid: process 0, once
// the grid axes are in metres.  The limit is 1 / (c sqrt(sum 1/dmin^2))
// over the smallest cell of every axis but the flat one of a
// two-dimensional case; a step above it (beyond a relative 1e-6 for
// rounding) stops the job naming both values and the time-step record.
// The limit is for the fastest medium of the case: it is divided by
// sqrt(eps mu), the smallest relative permittivity and permeability that
// the material readers noted (1 for vacuum, which every case holds).
double Case_StabilityLimit();
void Case_CheckStability(int code, int64_t start);
// Notes a medium of the case for the stability limit (material readers).
void Case_NoteMedium(double epsR, double muR);
// The smallest eps and mu noted since the start of the case (1 and 1).
double Case_FastestMediumFactor();

// Both sides: a record the solver recognises but cannot handle yet.
[[noreturn]] void Case_StopUnsupported(int code);
// The records before whose reading the memory report runs (once): their
// reception builds the cell maps, or the case ends and the fields follow.
bool Case_BuildsCellMaps(int code);
