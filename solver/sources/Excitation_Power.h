// Process 0's books of excitation power: per excitation kind, parameter
// configuration and excitation group one result file of per-step records,
// the running peak and convergence-window samples of every excitation,
// and the running source spectra that the frequency-domain outputs
// normalise with.  The routines that the run driver calls are declared in
// Excitation_Source.h.
#pragma once

#include <QFile>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"

// The running transforms of the source quantities at one output's
// frequencies: 24 arrays [frequency k][excitation index e] in four groups
// (voltage 0-3, current 4-7, port 8-15, planar 16-23).  Within each pair
// the first array is the real part and the second the imaginary part.
// Columns are the excitation's position in its kind's list; every array
// has one row and one column more than the output has frequencies and the
// kind has excitations.
struct SourceSpectrumTable {
  enum Position {
    kVoltageM = 0, kVoltageS = 2, kCurrentM = 4, kCurrentS = 6,
    kPortEM = 8, kPortHM = 10, kPortES = 12, kPortHS = 14,
    kPlanarEM = 16, kPlanarHM = 18, kPlanarES = 20, kPlanarHS = 22,
  };
  int freqCount = 0;
  std::array<int, 24> columns{};  // excitation count of the position's kind + 1
  std::array<std::vector<float>, 24> arrays;

  // Sizes (and zeroes) the table for F frequencies and the given counts.
  void allocate(int F, int voltages, int currents, int ports, int planars);
  // Sizes (and zeroes) the table for F frequencies and every excitation of
  // the case: the voltage (lumped and wave ports included), current, port
  // and planar lists of process 0, as the per-step walk indexes them.
  // Every output that holds a source spectrum sizes its table this way.
  void allocateForCase(int F);
  void clear();
  float& at(int position, int k, int e) {
    return arrays[std::size_t(position)][std::size_t(k) * std::size_t(columns[std::size_t(position)]) +
                                         std::size_t(e)];
  }
  float at(int position, int k, int e) const {
    return arrays[std::size_t(position)][std::size_t(k) * std::size_t(columns[std::size_t(position)]) +
                                         std::size_t(e)];
  }
};

// Adds the two quantities of excitation e into a table at the output's
// frequencies (Hz): x at the pair of positions px taken at time tx (s),
// then y at py taken at ty.  Each angle 2 pi f t is formed in double
// precision with 2 pi = 6.283185308; real += v cos a, imaginary += -v sin a,
// summed in double precision and stored back as floats.  An excitation
// index outside the table's columns stops the job rather than write past
// the table.
void SourceSpectrum_Accumulate(SourceSpectrumTable& table, const float* freqs, int F, int e,
                               int px, float x, double tx, int py, float y, double ty);

// The excitation counts of the case on process 0, in the table's kind
// order: voltage, current, port, planar.
std::array<int, 4> SourceSpectrum_CaseCounts();

// The pairs of a table's excitations: per kind the measured value M and
// the source value S, a port's and a planar sheet's on each side.  The
// fixed summation order is current, voltage, then per port its E and H
// side, then per planar sheet its E and H side.
struct SourceSpectrumPair {
  int m, s;  // positions of the real parts of M and S (imaginary parts follow)
};
constexpr SourceSpectrumPair kSourceSpectrumPairs[6] = {
    {SourceSpectrumTable::kCurrentM, SourceSpectrumTable::kCurrentS},
    {SourceSpectrumTable::kVoltageM, SourceSpectrumTable::kVoltageS},
    {SourceSpectrumTable::kPortEM, SourceSpectrumTable::kPortES},
    {SourceSpectrumTable::kPortHM, SourceSpectrumTable::kPortHS},
    {SourceSpectrumTable::kPlanarEM, SourceSpectrumTable::kPlanarES},
    {SourceSpectrumTable::kPlanarHM, SourceSpectrumTable::kPlanarHS},
};
// The sources' share of the input power at frequency row f, added to p:
// for every excitation and pair in the order above the term
// 0.5 (Re M Re S + Im M Im S) (its magnitude when magnitude is set), the
// products and their sum in single precision, each term added in double
// precision and stored back as a float.  Columns past the kind's count
// (the spare column) take no part.
float SourceSpectrum_AddSourceTerms(const SourceSpectrumTable& t, int f, float p, bool magnitude);
// The incident plane wave's term at frequency row f: the sum of the
// squares of positions 0-3 in column 0 (single precision).
float SourceSpectrum_IncidentSquare(const SourceSpectrumTable& t, int f);

// The kinds of frequency-domain outputs after the far field, in the fixed
// order of the consumer walk.
enum class SpectrumKind { Box, Plane, Line, Poynting, SurfaceCurrent, CurrentOnSurface, SarPoint, Count };

// One frequency-domain output of process 0 that holds a source spectrum.
struct SourceSpectrumConsumer {
  const float* freqs = nullptr;
  int freqCount = 0;
  SourceSpectrumTable* table = nullptr;
  // Set by the walk: the far field, or the kind that registered it.
  bool farField = false;
  SpectrumKind kind = SpectrumKind::Count;
};
// The consumers of every step in their fixed order: the far field first
// (its table is ExcitationPower_FarFieldSpectra), then each kind's outputs
// in list order as the kinds register them (box, plane and line monitors,
// Poynting boxes, surface currents, current on object surfaces, SAR
// points).  A consumer with no frequency receives nothing.
std::vector<SourceSpectrumConsumer> ExcitationPower_Consumers();
// The kinds' registration: the outputs of one kind, called in the order
// above (each kind replaces its own slot).
void ExcitationPower_RegisterConsumers(SpectrumKind kind, std::vector<SourceSpectrumConsumer> list);

// ---- the state ----
// Files and streams of one kind, [configuration][group position]; empty
// when the kind is absent from the case.
struct ExcitationPowerFiles {
  std::vector<std::vector<std::unique_ptr<QFile>>> files;
  std::vector<std::vector<std::unique_ptr<Data_Stream>>> streams;
  bool present() const { return !files.empty(); }
  Data_Stream& stream(int c, int g) { return *streams[std::size_t(c)][std::size_t(g)]; }
};
extern ExcitationPowerFiles ExcitationPower_VoltageFiles;
extern ExcitationPowerFiles ExcitationPower_CurrentFiles;
extern ExcitationPowerFiles ExcitationPower_PortFiles;
extern ExcitationPowerFiles ExcitationPower_PlanarFiles;
extern ExcitationPowerFiles ExcitationPower_PlaneWaveFiles;

// Per group position: the 32-bit values of one step record of the group's
// file.  Only excitations with a name write a record, so only those count:
// 2 per voltage, current or planar source, 2 per port of mode kind 0 or 1
// and 4 per port of any other mode kind.  A plane-wave record always holds
// ExcitationPower_PlaneWaveRecordLength values.
extern std::vector<int> ExcitationPower_VoltageRecordLength;
extern std::vector<int> ExcitationPower_CurrentRecordLength;
extern std::vector<int> ExcitationPower_PortRecordLength;
extern std::vector<int> ExcitationPower_PlanarRecordLength;
constexpr int ExcitationPower_PlaneWaveRecordLength = 2;

// Peaks (largest magnitude of the measured value in the run) and the
// measured values of the current convergence window, per excitation index
// (the excitation's position in its kind's list).  A ports' and planars'
// quantity A is their E-side value, B their H-side value.
constexpr int ExcitationPower_WindowRows = 1;
struct ExcitationDecayState {
  std::vector<float> voltagePeak, currentPeak;        // [count + 1]
  std::vector<float> portPeakA, portPeakB;            // [P + 1]
  std::vector<float> planarPeakA, planarPeakB;        // [Q + 1]
  std::vector<float> voltageWindow, currentWindow;    // [count + 1][rows][W]
  std::vector<float> portWindowA, portWindowB;        // [P + 1][rows][W]
  std::vector<float> planarWindowA, planarWindowB;    // [Q + 1][rows][W]
  int windowSteps = 0;                                // W at the set-up
};
extern ExcitationDecayState ExcitationPower_Decay;

// The current step's E-side (A) and H-side (B) measured value of every
// planar excitation, by list position (empty without planar excitations).
extern std::vector<float> ExcitationPower_PlanarStepA, ExcitationPower_PlanarStepB;

// The far field's source spectra, allocated when the far field is on.  Its
// plane-wave spectra are four arrays of far-field frequency count + 1:
// real and imaginary part of the first, then of the second per-step value.
extern SourceSpectrumTable ExcitationPower_FarFieldSpectra;
extern std::array<std::vector<float>, 4> ExcitationPower_FarFieldPlaneWaveSpectra;

// Per result frequency of the case, the previous sum of squared S-parameter
// magnitudes of the port results; allocated when the case has waveguide or
// lumped/wave port outputs, cleared at the start of every run.
extern std::vector<float> SPara_PowerSumPrevious;

// Process 0's half of one per-step report of a voltage or current source:
// the reductions of the holder count, the field sum and the source value
// and the barrier, in the workers' order.  A holder count of 0 counts as 1.
struct Excitation_ReportSum {
  int holders = 0;
  float fieldSum = 0.0f;
  float value = 0.0f;
};
Excitation_ReportSum ExcitationPower_ReduceReport();

// The result file name of a kind's base name, configuration and group id
// ("<folder>/voltage_excitation_0_-100.dat").
std::string ExcitationPower_FileName(const std::string& folder, const char* base, int c, int groupId);
// Whether the state has been created in this program run.
bool ExcitationPower_Initialised();

// The current step's convergence window: step / Conv_WindowSteps.
extern int Conv_WindowIndex;

class XmlWriter;
// The Excitation_Power section of the output index, always written: per
// kind present and per group (ascending id) the group's file of
// configuration 0 and every named excitation of the group; the all-excited
// group of a case with several groups carries the label "-1".
void OutputIndex_Excitation_Power(XmlWriter& writer);

// Resume of run (c, g) at the saved step s = Output_Saved_Step[c][g]:
// the restore re-reads the records of steps 0 .. s of the current, voltage,
// port and planar files and rebuilds the peaks and the window samples of
// the named excitations of group groupId (an unnamed one has no record and
// stays cleared): a voltage or current source's measured value, a port's
// recorded side(s) by its mode kind, a planar sheet's quantity A.  A file
// shorter than s + 1 records stops the job naming it.  The seek then places
// every file of the run, the plane wave's too, at (s + 1) x its record
// length, where the record of step s + 1 goes.
void Excitation_Power_Restore_Connector(int c, int g, int groupId);
void Excitation_Power_Seek_Connector(int c, int g);

// The checkpoint block of the far-field source spectra, raw native floats
// without header: the plane-wave arrays (with a plane wave), then voltage,
// current, port and planar arrays, each [far-field frequency][excitation]
// row by row.  Nothing when the far field is off.  The decay state is not
// saved: the restore rebuilds it from the result files.
void Excitation_Power_WriteResume_Connector(Data_Stream& out);
void Excitation_Power_ReadResume_Connector(Data_Stream& in);
