/*
 * Turns the recorded voltage and current samples of the circuit and wave ports into spectra,
 * impedances and S-parameters, writes them to result files, and tells the run whether they have
 * stopped changing. The init call opens the files and sizes the tables; for a configuration and
 * group, reset clears the samples, update runs after every new sample, and the S-parameter call
 * serves both as a convergence check and as the final writer. The place of a port in the linked
 * list is its row in the shared tables and its slot in the files, so the list order has to stay
 * the same from init to free and across a resume. Four-probe ports take their own branch
 * throughout: they use tap voltages, have no current and are absent from the sample files. A
 * resumed run reloads the tables from the checkpoint and the samples from the sample file before
 * it goes on appending.
 */
#include "LumpedWavePort.h"
#include "LumpedWavePort_Detail.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "Circuit_Output.h"
#include "Port_Ecc.h"
#include "Port_ResultFile.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "ports/ExcitationPort.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"
#include "sources/Planewave_Source.h"

using cf = std::complex<float>;

// Head of the port list. The records belong to it: LumpedWavePort_Free_Connector deletes them one
// by one.
LumpedWavePortRecord* LumpedWavePort_Connector_List = nullptr;
// Excited ports of the group last passed to Excitation_CountActive, so its value depends on who
// called that last.
int LumpedWavePort_ActiveCount = 0;
int LumpedWavePort_PairedMode = 0;
int LumpedWavePort_AntiPhase = 0;
std::vector<PortPair> LumpedWavePort_ExcitedPairs;
std::vector<PortPair> LumpedWavePort_PortPairs;
// One row per port with four tap spectra. The S-parameter call stores the taps of the group's
// reference port in the row of a four-probe port, also where that port is a receiver.
std::vector<std::array<std::vector<cf>, 4>> LumpedWavePort_ProbeSpectra;
int Port_OnePortPerGroup = 0;
float LumpedWavePort_GlobalPeakVoltage = 0.0f;
float LumpedWavePort_GlobalPeakCurrent = 0.0f;
// Indexed by configuration, group, port and frequency: the S magnitude seen at the previous
// convergence check. Zero means nothing has been stored yet.
std::vector<std::vector<std::vector<std::vector<float>>>> LumpedWavePort_PrevMagnitude;
// Per frequency, the sum over the ports of the squared S magnitudes at the previous check.
std::vector<float> Conv_PortPowerSum;
// Largest S change and largest power deficit found by the latest S-parameter call, which sets both
// to zero on entry. Conv_Value is raised along with them but is not cleared there.
float Conv_SParaValue = 0.0f;
float Conv_PowerValue = 0.0f;
// One row per port in list order, one column per frequency. The source pair holds the reference
// port's spectra, the other pair those of the receiving port.
std::vector<std::vector<cf>> LumpedWavePort_SpecSourceV, LumpedWavePort_SpecSourceI,
    LumpedWavePort_SpecV, LumpedWavePort_SpecI;

namespace LumpedWavePortDetail {

using PortFile = Port_ResultFile;

PortFile g_sPara, g_sParaOpt;
// Indexed by configuration, then by group.
std::vector<std::vector<std::unique_ptr<PortFile>>> g_samples;
bool g_initialised = false;

// A negative count becomes 0, because callers cast the result to std::size_t, where -1 would turn
// into a huge size.
int frequencyCount() { return Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0; }

PortFile* sampleFile(int c, int g) { return Port_ResultFile_Sample(g_samples, c, g); }

// An open that fails is reported with the file's name; the caller stops
// the job.
bool openFile(PortFile& f, const std::string& path, bool keep) {
  return Port_ResultFile_Open(f, path, keep, false, "lumped port");
}

void flushChecked(PortFile& f) { Port_ResultFile_Flush(f, "lumped port"); }

void closeFile(PortFile& f) { Port_ResultFile_Close(f, "lumped port"); }

// A four-probe port's voltage is that of its tap 0; it has no current.
const std::vector<float>& voltages(const LumpedWavePortRecord& r) {
  // The static empty vector lets the function return a reference even when the port has no output.
  // Callers must test for empty before they use back().
  static const std::vector<float> none;
  if (r.fourProbe) return r.probeOutputs[0] ? r.probeOutputs[0]->samples : none;
  return r.voltageOutput ? r.voltageOutput->samples : none;
}
const std::vector<float>& tap(const LumpedWavePortRecord& r, int i) {
  static const std::vector<float> none;
  return r.probeOutputs[i] ? r.probeOutputs[i]->samples : none;
}
const std::vector<float>& currents(const LumpedWavePortRecord& r) {
  static const std::vector<float> none;
  return r.currentOutput ? r.currentOutput->samples : none;
}

// The sample window of the transforms: the last W samples of a periodic
// source, else all.
std::vector<float> window(const std::vector<float>& x) {
  // With 1000 samples and W = 200 the copy starts at sample 800; with 150 samples it starts at 0
  // and holds them all.
  if (!Source_Periodic || Conv_WindowSteps <= 0) return x;
  const std::size_t W = std::size_t(Conv_WindowSteps);
  const std::size_t first = x.size() > W ? x.size() - W : 0;
  return std::vector<float>(x.begin() + std::ptrdiff_t(first), x.end());
}

void transform(const std::vector<float>& x, std::vector<cf>& out) {
  Spectrum_DFT(window(x), out, Case_FieldFrequencies, frequencyCount(), Case_TimeStepUpdate);
}
// Taps are transformed over all their samples.
void transformAll(const std::vector<float>& x, std::vector<cf>& out) {
  Spectrum_DFT(x, out, Case_FieldFrequencies, frequencyCount(), Case_TimeStepUpdate);
}

// x / y as (x conj(y)) / |y|^2 in single precision.
cf divide(cf x, cf y) {
  // There is no guard for y = 0: 0 / 0 gives NaN, which callers filter by a finite test or through
  // magnitudePhase. Example: x = (1, 1), y = (0, 2) gives d = 4 and the result (0.5, -0.5).
  const float d = y.real() * y.real() + y.imag() * y.imag();
  const float re = x.real() * y.real() + x.imag() * y.imag();
  const float im = x.imag() * y.real() - x.real() * y.imag();
  return cf(re / d, im / d);
}

// (|S| clamped to 1, phase in degrees of the unclamped S).
cf magnitudePhase(cf S) {
  // The result is a pair packed in a complex, not a complex number, so it must not be multiplied
  // or added as one. S = (0, 2) gives (1, 90). A magnitude that is not finite also becomes 1.
  float m = std::sqrt(S.real() * S.real() + S.imag() * S.imag());
  if (m > 1.0f || !std::isfinite(m)) m = 1.0f;
  return cf(m, std::atan2(S.imag(), S.real()) * Solver_RadToDegF);
}

void storeSpectrum(std::vector<std::vector<cf>>& table, std::size_t r, const std::vector<cf>& s) {
  // Copies the overlap only. The tables are never grown here, and columns beyond the length of s
  // keep their old values.
  if (r >= table.size()) return;
  for (std::size_t j = 0; j < s.size() && j < table[r].size(); ++j) table[r][j] = s[j];
}

std::vector<float>* prevRow(int c, int g, std::size_t r) {
  // The signs are tested before the casts, since a negative index would wrap. A null result means
  // "no stored row", and Port_CheckValue then does nothing.
  if (c < 0 || g < 0 || std::size_t(c) >= LumpedWavePort_PrevMagnitude.size()) return nullptr;
  auto& cg = LumpedWavePort_PrevMagnitude[std::size_t(c)];
  if (std::size_t(g) >= cg.size() || r >= cg[std::size_t(g)].size()) return nullptr;
  return &cg[std::size_t(g)][r];
}

// The far-field output is requested: the far-field results read what the
// writer hands them.
bool farFieldCondition() {
  return FarField_Settings.enabled && FarField_Settings.freqCount >= 1 &&
         (FarField_Settings.phiCut || FarField_Settings.thetaCut || FarField_Settings.threeD ||
          Mono_RCS_Settings.enabled);
}

void farTransformOf(const std::vector<float>& x, std::vector<cf>& out) {
  const int nff = FarField_Settings.freqCount;
  // A copy brought to exactly freqCount entries, because the transform gets a bare pointer with
  // that count and would read past a shorter list.
  std::vector<float> freqs(FarField_Settings.freqList.begin(), FarField_Settings.freqList.end());
  freqs.resize(std::size_t(nff), 0.0f);
  Spectrum_DFT(x, out, freqs.data(), nff, Case_TimeStepUpdate);
}
void farTransform(const std::vector<float>& x, std::vector<cf>& out) { farTransformOf(window(x), out); }

void transformCurrent(const std::vector<float>& x, std::vector<cf>& out) {
  transform(x, out);
  // Spectra of currents need this extra step before they are combined with a voltage spectrum in V
  // / I, V conj(I) or the waves a and b. Using plain transform for a current would leave the two
  // unaligned.
  Spectrum_AlignCurrent(out, Case_FieldFrequencies, std::size_t(frequencyCount()), Case_TimeStepUpdate);
}
void farTransformCurrent(const std::vector<float>& x, std::vector<cf>& out) {
  farTransform(x, out);
  const std::vector<float>& freqs = FarField_Settings.freqList;
  Spectrum_AlignCurrent(out, freqs.data(), freqs.size(), Case_TimeStepUpdate);
}

// The four taps of record X separated at the port (far = false) or
// far-field (far = true) frequencies: the reflections and the incident
// wave at tap 0.
void separateTaps(const LumpedWavePortRecord& X, bool far, std::vector<cf> spectra[4],
                  std::vector<cf>& ratio, std::vector<cf>& incident) {
  // The taps are taken whole, without the periodic window, in both the port and the far-field
  // case.
  for (int i = 0; i < 4; ++i) {
    spectra[i].clear();
    if (far)
      farTransformOf(tap(X, i), spectra[i]);
    else
      transformAll(tap(X, i), spectra[i]);
  }
  // Tap 0 sets the length. The callers read ratio as (magnitude, degrees) and incident as ordinary
  // complex values.
  const int n = int(spectra[0].size());
  ratio.assign(std::size_t(n), cf(0.0f, 0.0f));
  WavePort_SeparateWaves(spectra, ratio, n, incident);
}

// Undoes the packing of magnitudePhase: (1, 90) becomes about (0, 1).
cf fromMagnitudePhase(cf mp) {
  return cf(mp.real() * std::cos(mp.imag() * Solver_DegToRadF), mp.real() * std::sin(mp.imag() * Solver_DegToRadF));
}

// Room for group index g, excited-port number e and the far-field
// frequencies in the far-field tables.
void sizeFarTables(std::size_t g, std::size_t e) {
  // Tables grow and keep what earlier groups stored; lumpedS is indexed by group, excited port and
  // frequency.
  const std::size_t nff = std::size_t(FarField_Settings.freqCount);
  FarField_RequestRecord& F = FarField_Settings;
  if (F.excitedPort.size() <= g) F.excitedPort.resize(g + 1, 0);
  if (F.lumpedS.size() <= g) F.lumpedS.resize(g + 1);
  if (F.lumpedS[g].size() <= e) F.lumpedS[g].resize(e + 1);
  F.lumpedS[g][e].resize(nff);
  F.inputPower.resize(nff, 0.0f);
  // The rows of voltageSpectra are indexed by excited port in the all-excited run and by group in
  // a one-port run, so there must be room for the larger of the two. With g = 2 and e = 0 that
  // makes 3 rows.
  const std::size_t rows = std::max(g, e) + 1;
  if (F.voltageSpectra.size() < rows) F.voltageSpectra.resize(rows);
  for (auto& row : F.voltageSpectra) row.resize(nff);
}

// Null while the file is not open. The pointer is borrowed: the stream stays owned by the file
// record.
Data_Stream* sParaStream() { return g_sPara.open() ? g_sPara.stream.get() : nullptr; }
Data_Stream* sParaOptStream() { return g_sParaOpt.open() ? g_sParaOpt.stream.get() : nullptr; }
void flushSParaFiles() {
  flushChecked(g_sParaOpt);
  flushChecked(g_sPara);
}

}  // namespace LumpedWavePortDetail

using namespace LumpedWavePortDetail;

// Compares one magnitude with the value of the previous check and then replaces it. With t = 0.50,
// m = 0.48 and a threshold of 0.01, the change of 0.02 clears the flag and t becomes 0.48.
void Port_CheckValue(std::vector<float>* row, std::size_t j, float m, int* flag) {
  if (!row || j >= row->size()) return;
  float& t = (*row)[j];
  // Values at or below 1e-5 on either side are not compared. This also skips the first check after
  // a reset, when the row is still zero, so that check cannot fail here; the power sum comparison
  // catches it instead.
  if (m > 1e-5f && t > 1e-5f) {
    const float d = std::fabs(t - m);
    // Written as a negation so that a change equal to the threshold counts as not converged.
    if (!(Conv_Threshold > d)) *flag = 0;
    Conv_SParaValue = std::max(Conv_SParaValue, d);
    Conv_Value = std::max(Conv_Value, d);
  }
  // Stored even when the comparison was skipped, so that the next check has a base.
  t = m;
}


void LumpedWavePort_Append(LumpedWavePortRecord* record) {
  // The record is handed over to the list here and is later released with delete, so it must come
  // from new.
  if (record->name.size() > 1023) record->name.resize(1023);
  CaseValue::append(LumpedWavePort_Connector_List, record);
}

int LumpedWavePort_Count() {
  int n = 0;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) ++n;
  return n;
}

// Counts the ports with excited equal to 1 in the group, or in every group when the all-excited id
// is given. Besides filling the two source counts it overwrites LumpedWavePort_ActiveCount, which
// callers may have to restore.
void Excitation_CountActive(int groupId, int& voltageCount, int& currentCount) {
  const int A = Group_AllExcitedId;
  int active = 0;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next)
    if (r->excited == 1 && (r->groupId == groupId || groupId == A)) ++active;
  LumpedWavePort_ActiveCount = active;
  ExcitationSource_CountActive(groupId, voltageCount, currentCount);
}

// Reads LumpedWavePort_ActiveCount, so Excitation_CountActive has to run for the same group first.
// Two voltage sources and no current source pass; one of each fails, and so do two current
// sources.
bool LumpedWavePort_OnePortGroupPasses(int voltageCount, int currentCount) {
  const bool sources = (voltageCount >= 1 && currentCount == 0) || (voltageCount == 0 && currentCount == 1);
  return LumpedWavePort_ActiveCount == 1 && !ExcitationPort_Connector_List && !ExcitationPlanar_Connector_List &&
         !PlaneWave_Enabled() && sources;
}

// Tells whether each tested group is driven through exactly one port with no other excitation,
// which is the condition for S-parameter records. An empty group map passes.
bool LumpedWavePort_OnePortPerGroupTest() {
  const int G = int(Group_Map.size());
  const int runCount = LumpedWavePort_ActiveCount;
  bool pass = true;
  for (int k : Group_Map) {
    // The all-excited group drives several ports by design and is left out, unless it is the sole
    // group and thus the one to be judged.
    if (G > 1 && k == Group_AllExcitedId) continue;
    int v = 0, c = 0;
    Excitation_CountActive(k, v, c);
    if (!LumpedWavePort_OnePortGroupPasses(v, c)) pass = false;
  }
  // The walk must not change the count the run driver stored for the run.
  LumpedWavePort_ActiveCount = runCount;
  return pass;
}

bool LumpedWavePort_AllExcitedAdded() {
  // Recorded by the run set-up when it adds the group.
  return Group_AllExcitedAdded != 0 && Group_Map.size() > 1;
}

// The all-excited group writes no record to S_para.dat, so it takes no slot: three groups with
// that one added give 2 records per configuration.
int LumpedWavePort_RecordsPerConfig() {
  const int G = int(Group_Map.size());
  return LumpedWavePort_AllExcitedAdded() ? G - 1 : G;
}

int64_t LumpedWavePort_RecordBytes(bool sMatrix) {
  // 20 bytes are the five floats magnitude, dB, phase and the two parts of the impedance; 8 bytes
  // are the impedance alone. These sizes must follow the writes at the end of
  // LumpedWavePort_SPara_Connector.
  return int64_t(sMatrix ? 20 : 8) * frequencyCount() * LumpedWavePort_Count();
}

std::string LumpedWavePort_SampleFileName(const std::string& folder, int c, int g) {
  return folder + "/LumpedWavePort/Voltage_Current_" + std::to_string(c) + "_" +
         std::to_string(g) + ".dat";
}

namespace {

int openResultFiles();

// The medium of every driven wave port from the workers' three reductions
// (the twins of LumpedPort_SendMedium), and its delay.
void reduceMedia() {
  // The reductions are collective: the other ranks must make the same three calls, in the same
  // order and for the same ports, or the ranks wait on each other. This side adds zeros and
  // receives the sums.
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    if (!r->isWavePort || !r->excited) continue;
    int zero = 0, w = 0;
    float none = 0.0f, mu = 0.0f, eps = 0.0f;
    Comm_Reduce(&zero, &w, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &mu, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &eps, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (w <= 0) {
      std::printf("Warning: no worker holds the voltage path of wave port %s; its medium is taken as "
                  "vacuum.\n",
                  r->name.c_str());
      std::fflush(stdout);
      r->mediumMu = r->mediumEps = 1.0f;
    } else {
      // w counts the contributions, so this is their mean: two workers that each report 2.2 give
      // 4.4 / 2 = 2.2.
      r->mediumMu = mu / float(w);
      r->mediumEps = eps / float(w);
    }
    int d = r->direction, f = 0;
    if (r->currentOutput) {
      d = r->currentOutput->direction;
      f = r->currentOutput->planeIndex;
    } else if (d >= 1 && d <= 6) {
      // A four-probe port: from its plane over the shift to tap 0.
      f = d % 2 == 1 ? r->planeIndex + r->offsetCells : r->planeIndex - r->offsetCells;
    }
    // Directions 1 to 6 come in pairs per axis: 1 and 2 give x, 3 and 4 give y, 5 and 6 give z. A
    // value outside the range falls back to x.
    const int axis = d >= 1 && d <= 6 ? (d - 1) / 2 : 0;
    const float* widths[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
    r->delaySteps = LumpedWavePort_DelaySteps(widths[axis], Case_CellCount[axis], d, f, r->offsetCells,
                                              Case_TimeStep, r->mediumEps, r->mediumMu);
  }
}

}  // namespace

// Returns 1 on success and 0 when a folder or file could not be opened. The files are opened once,
// while the media are reduced on every call that gets past the opening.
int LumpedWavePort_Init_Connector(int) {
  if (!LumpedWavePort_Connector_List) return 1;
  if (!g_initialised) {
    if (!openResultFiles()) return 0;
  }
  reduceMedia();
  return 1;
}

namespace {

// Prepares the folder, the tables and the files in that order and gives up at the first failure
// with 0.
int openResultFiles() {
  g_initialised = true;
  const std::string folder = Output_FolderPath + "/LumpedWavePort";
  if (!Dir_EnsureExists(folder.c_str())) {
    std::printf("Cannot create the folder %s for the lumped port results.\n", folder.c_str());
    std::fflush(stdout);
    return 0;
  }
  const std::size_t P = std::size_t(LumpedWavePort_Count());
  const std::size_t nf = std::size_t(frequencyCount());
  const bool pass = LumpedWavePort_OnePortPerGroupTest();
  // Counts driven ports over all groups. The second result set of Port_Ecc_Open is started just
  // for two driven ports and three groups.
  int driven = 0;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next)
    if (r->excited) ++driven;
  if (Group_Map.size() == 3 && driven == 2 && nf >= 1 && !Port_Ecc_Open(folder, "lumped port")) return 0;
  // Sized once, here: reset only zeroes these tables, and storeSpectrum drops whatever does not
  // fit.
  for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI, &LumpedWavePort_SpecV,
                  &LumpedWavePort_SpecI})
    t->assign(P + 1, std::vector<cf>(nf + 1, cf(0.0f, 0.0f)));
  LumpedWavePort_ProbeSpectra.assign(P + 1, {});
  for (auto& block : LumpedWavePort_ProbeSpectra)
    for (auto& v : block) v.assign(nf + 1, cf(0.0f, 0.0f));
  Conv_PortPowerSum.assign(nf, 0.0f);
  Port_OnePortPerGroup = (pass && nf >= 1) ? 1 : 0;
  // A resumed run must keep the old contents, since the saved samples are read back from these
  // files; a fresh run truncates them.
  const bool keep = Run_ResumeRequested != 0;
  if (!openFile(g_sPara, folder + "/S_para.dat", keep)) return 0;
  // At least one of each, so that the file for indices 0 and 0 exists even when a map is empty.
  const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, int(Group_Map.size()));
  g_samples.clear();
  g_samples.resize(std::size_t(C));
  for (int ci = 0; ci < C; ++ci) {
    g_samples[std::size_t(ci)].resize(std::size_t(G));
    for (int gi = 0; gi < G; ++gi) {
      auto f = std::make_unique<PortFile>();
      const std::string name = LumpedWavePort_SampleFileName(Output_FolderPath, ci, gi);
      f->file.setFileName(QString::fromStdString(name));
      const bool ok = keep ? f->file.open(QIODevice::ReadWrite)
                           : f->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
      if (!ok) {
        std::printf("Cannot open the lumped port result file %s.\n", name.c_str());
        std::fflush(stdout);
        return 0;
      }
      // The stream keeps the address of the file. Both live in a heap object, so moving the
      // unique_ptr into the table does not move the file.
      f->stream = std::make_unique<Data_Stream>(&f->file);
      g_samples[std::size_t(ci)][std::size_t(gi)] = std::move(f);
    }
  }
  if (farFieldCondition()) FarField_Settings.lumpedPortFlag = 1;
  if (Case_PortScan) {
    const std::string opt = Output_FolderPath + "/Optimization";
    if (!Dir_EnsureExists(opt.c_str())) {
      std::printf("Cannot create the folder %s for the port-scan results.\n", opt.c_str());
      std::fflush(stdout);
      return 0;
    }
    if (!openFile(g_sParaOpt, opt + "/S_para_opt.dat", keep)) return 0;
  }
  return 1;
}

}  // namespace

// Prepares a configuration and group: peaks, samples, spectra and the stored magnitudes go to
// zero. Magnitudes of other configurations and groups are kept.
void LumpedWavePort_Reset_Connector(int c, int g) {
  LumpedWavePort_GlobalPeakVoltage = 0.0f;
  LumpedWavePort_GlobalPeakCurrent = 0.0f;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    r->peakVoltage = r->peakCurrent = 0.0f;
    for (VoltageOutputRecord* t : r->probeOutputs)
      if (r->fourProbe && t) t->samples.clear();
    if (r->voltageOutput) r->voltageOutput->samples.clear();
    if (r->currentOutput) r->currentOutput->samples.clear();
  }
  for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI, &LumpedWavePort_SpecV,
                  &LumpedWavePort_SpecI})
    for (auto& v : *t) std::fill(v.begin(), v.end(), cf(0.0f, 0.0f));
  for (auto& block : LumpedWavePort_ProbeSpectra)
    for (auto& v : block) std::fill(v.begin(), v.end(), cf(0.0f, 0.0f));
  // prevRow gives null past the last port, which ends the walk; for a group without stored rows
  // the loop does nothing.
  for (std::size_t r = 0; std::vector<float>* row = prevRow(c, g, r); ++r)
    std::fill(row->begin(), row->end(), 0.0f);
  std::fill(Conv_PortPowerSum.begin(), Conv_PortPowerSum.end(), 0.0f);
}

// Takes the newest sample of every port, so it has to run after the outputs have added theirs for
// the step. It updates the peaks that the decay test relies on and appends the pair to the sample
// file.
void LumpedWavePort_Update_Connector(int n, int c, int g, int d) {
  PortFile* f = sampleFile(c, g);
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    // A four-probe port: tap 0 for the voltage, no current, no samples in
    // the file.
    const std::vector<float>& V = voltages(*r);
    const std::vector<float>& I = currents(*r);
    // A port with no samples still yields 0, and the file gets its full 8 bytes. The restore
    // depends on this fixed size per port and step.
    const float v = V.empty() ? 0.0f : V.back();
    const float i = I.empty() ? 0.0f : I.back();
    LumpedWavePort_GlobalPeakVoltage = std::max(LumpedWavePort_GlobalPeakVoltage, std::fabs(v));
    LumpedWavePort_GlobalPeakCurrent = std::max(LumpedWavePort_GlobalPeakCurrent, std::fabs(i));
    r->peakVoltage = std::max(r->peakVoltage, std::fabs(v));
    r->peakCurrent = std::max(r->peakCurrent, std::fabs(i));
    if (f && !r->fourProbe) {
      f->stream->writeF32(v);
      f->stream->writeF32(i);
    }
  }
  TDR_Capture_LumpedWavePort(n, d, g);
}

void LumpedWavePort_Close_Connector(int c, int g) {
  // Flushes only. The file stays open, and closing is left to LumpedWavePort_Free_Connector.
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
}

// Places the result files at the record of this configuration and group. It must precede the final
// S-parameter call, which writes from the current position on.
void LumpedWavePort_Seek_Connector(int c, int g) {
  if (!LumpedWavePort_Connector_List) return;
  const bool pass = LumpedWavePort_OnePortPerGroupTest();
  const int64_t P = LumpedWavePort_Count(), nf = frequencyCount();
  // Record number of the group. With 2 ports, 10 frequencies, 2 records per configuration, c = 1
  // and g = 0, r is 2 and the 20-byte layout starts at 20 * 10 * 2 * 2 = 800.
  const int64_t r = int64_t(c) * LumpedWavePort_RecordsPerConfig() + g;
  const int64_t o = ((LumpedWavePort_PairedMode || pass) ? 20 : 8) * nf * r * P;
  if (g_sPara.open()) g_sPara.stream->seek(o);
  // The scan file holds two floats per port and frequency. Its record number counts the whole
  // group map, including the all-excited group, so it can differ from r above.
  if (Case_PortScan && (pass || LumpedWavePort_PairedMode) && nf >= 1 && g_sParaOpt.open())
    g_sParaOpt.stream->seek(8 * nf * (int64_t(c) * int64_t(Group_Map.size()) + g) * P);
}

// Derives the S-parameters and impedances of group k, whose index is g. With mode 1 it writes the
// results and leaves the stored magnitudes alone; otherwise it compares with them and updates
// them. The flag starts at 1 and any change that reaches the threshold sets it to 0.
void LumpedWavePort_SPara_Connector(int c, int k, int g, int* flag, int mode) {
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool result = mode == 1;
  const bool sm = LumpedWavePort_OnePortPerGroupTest();
  const int G = int(Group_Map.size());
  const bool far = result && farFieldCondition() && sm;
  // Leaves with the flag still 1 and nothing written, in step with
  // LumpedWavePort_RecordsPerConfig. When it is the only group it is handled as an ordinary one.
  if (k == Group_AllExcitedId && G > 1) {
    // The all-excited run: only the far-field input power and spectra.
    if (!far) return;
    FarField_RequestRecord& F = FarField_Settings;
    // The power is added up port by port below, so it must start from zero.
    F.inputPower.assign(std::size_t(F.freqCount), 0.0f);
    std::size_t e = 0;
    for (auto* p = LumpedWavePort_Connector_List; p; p = p->next) {
      if (!p->excited) continue;
      if (!p->fourProbe) {
        std::vector<cf> V, I;
        farTransform(voltages(*p), V);
        farTransformCurrent(currents(*p), I);
        sizeFarTables(0, e);
        F.voltageSpectra[e] = V;
        // Half the real part of V conj(I) is the mean power of peak phasors: V = 2 and I = 0.5 in
        // phase add 0.5.
        for (std::size_t f = 0; f < V.size(); ++f)
          F.inputPower[f] += 0.5f * (V[f] * std::conj(I[f])).real();
      } else {
        // Without a current there is no power to add; just the spectrum of tap 0 is passed on.
        std::vector<cf> V;
        farTransformOf(tap(*p, 0), V);
        sizeFarTables(0, e);
        F.voltageSpectra[e] = V;
      }
      ++e;
    }
    return;
  }
  const std::size_t nf = std::size_t(frequencyCount());

  // The reference is the first port of the group with excited equal to 1. It stays null if there
  // is none, and then impedances are formed but no S-parameters.
  const LumpedWavePortRecord* X = nullptr;
  for (auto* r = LumpedWavePort_Connector_List; r && !X; r = r->next)
    if (r->excited == 1 && r->groupId == k) X = r;
  std::vector<cf> V1, I1;
  // A four-probe reference: its taps' separation (reflection, incident
  // wave at tap 0), once per call.
  std::vector<cf> tapSpectra[4], gammaX, incidentX;
  // The reference spectra are computed before the walk because every other port is divided by
  // them, including ports that come earlier in the list.
  if (X && !X->fourProbe) {
    transform(voltages(*X), V1);
    transformCurrent(currents(*X), I1);
  } else if (X) {
    separateTaps(*X, false, tapSpectra, gammaX, incidentX);
  }

  const bool farUpdate = far && nf > 0;
  std::vector<cf> FV1, FI1, farTaps[4], farGammaX, farIncidentX;
  if (farUpdate && X && !X->fourProbe) {
    farTransform(voltages(*X), FV1);
    farTransformCurrent(currents(*X), FI1);
  } else if (farUpdate && X) {
    separateTaps(*X, true, farTaps, farGammaX, farIncidentX);
  }
  std::size_t r = 0, e = 0;
  for (auto* p = LumpedWavePort_Connector_List; p; p = p->next, ++r) {
    // r counts all ports, ep just the excited ones before this port. For excited flags 1, 0, 1 the
    // two excited ports have r = 0 and 2 but ep = 0 and 1.
    const std::size_t ep = e;
    if (p->excited) ++e;
    p->sParameter.clear();
    // A null row switches the comparisons off in the final call.
    std::vector<float>* row = result ? nullptr : prevRow(c, g, r);
    FarField_RequestRecord& F = FarField_Settings;
    const bool farHere = farUpdate && X && (p == X || p->excited);
    if (p->fourProbe) {
      p->impedance.assign(nf, cf(0.0f, 0.0f));
      if (!X) continue;  // no reference: the impedance (0, 0) only
      if (p == X) {
        // Reflection from the separation of the port's own taps.
        if (r < LumpedWavePort_ProbeSpectra.size())
          for (int i = 0; i < 4; ++i) LumpedWavePort_ProbeSpectra[r][std::size_t(i)] = tapSpectra[i];
        p->sParameter.assign(nf, cf(0.0f, 0.0f));
        // gammaX is already a (magnitude, degrees) pair, so it is stored as it is and its real
        // part is the magnitude to compare.
        for (std::size_t j = 0; j < nf && j < gammaX.size(); ++j) {
          p->sParameter[j] = gammaX[j];
          Port_CheckValue(row, j, p->sParameter[j].real(), flag);
        }
        if (farHere) {
          sizeFarTables(std::size_t(g), ep);
          F.excitedPort[std::size_t(g)] = int32_t(ep);
          F.lumpedPortFlag = 1;
          for (std::size_t f = 0; f < farGammaX.size(); ++f)
            F.lumpedS[std::size_t(g)][ep][f] = fromMagnitudePhase(farGammaX[f]);
        }
        continue;
      }
      // Transmission: this port's tap 0 over the wave incident on X.
      if (r < LumpedWavePort_ProbeSpectra.size())
        for (int i = 0; i < 4; ++i) LumpedWavePort_ProbeSpectra[r][std::size_t(i)] = tapSpectra[i];
      std::vector<cf> Vr;
      transformAll(voltages(*p), Vr);
      storeSpectrum(LumpedWavePort_SpecV, r, Vr);
      for (std::size_t j = 0; j < nf && j < Vr.size() && j < incidentX.size(); ++j) {
        // Unlike the two-terminal ports, this ratio is not clamped to 1.
        const cf S = Vr[j] / incidentX[j];
        const float m = std::sqrt(S.real() * S.real() + S.imag() * S.imag());
        p->sParameter.push_back(cf(m, std::atan2(S.imag(), S.real()) * Solver_RadToDegF));
        // Here there is no lower limit as in Port_CheckValue, so the first check after a reset
        // compares with 0: m = 0.3 gives a change of 0.3. A NaN also clears the flag, because the
        // negated comparison is then true.
        if (row && j < row->size()) {
          float& t = (*row)[j];
          const float d = std::fabs(t - m);
          if (!(Conv_Threshold > d)) *flag = 0;
          Conv_SParaValue = std::max(Conv_SParaValue, d);
          Conv_Value = std::max(Conv_Value, d);
          t = m;
        }
      }
      if (farHere) {
        sizeFarTables(std::size_t(g), ep);
        std::vector<cf> FVr;
        farTransformOf(voltages(*p), FVr);
        for (std::size_t f = 0; f < FVr.size() && f < farIncidentX.size(); ++f)
          F.lumpedS[std::size_t(g)][ep][f] = FVr[f] / farIncidentX[f];
      }
      continue;
    }
    if (farHere) {
      sizeFarTables(std::size_t(g), ep);
      const float s1 = std::sqrt(X->resistance);
      if (p == X) {
        F.excitedPort[std::size_t(g)] = int32_t(ep);
        F.lumpedPortFlag = 1;
        for (std::size_t f = 0; f < FV1.size(); ++f) {
          const cf a = FV1[f] / s1 + s1 * FI1[f], b = FV1[f] / s1 - s1 * FI1[f];
          // The far-field side gets the plain complex ratio without the clamp, whereas sParameter
          // holds magnitude and degrees.
          F.lumpedS[std::size_t(g)][ep][f] = divide(b, a);
          F.inputPower[f] = 0.5f * (FV1[f] * std::conj(FI1[f])).real();
          F.voltageSpectra[std::size_t(g)][f] = FV1[f];
        }
      } else if (!X->fourProbe) {
        std::vector<cf> FV, FI;
        farTransform(voltages(*p), FV);
        farTransformCurrent(currents(*p), FI);
        const float sr = std::sqrt(p->resistance);
        for (std::size_t f = 0; f < FV.size(); ++f) {
          const cf a1 = FV1[f] / s1 + s1 * FI1[f];
          const cf br = FV[f] / sr + sr * FI[f];
          F.lumpedS[std::size_t(g)][ep][f] = divide(br, a1);
        }
      }
    }
    if (p == X) {
      storeSpectrum(LumpedWavePort_SpecSourceV, r, V1);
      storeSpectrum(LumpedWavePort_SpecSourceI, r, I1);
      p->impedance.assign(nf, cf(0.0f, 0.0f));
      p->sParameter.assign(nf, cf(0.0f, 0.0f));
      const float s = std::sqrt(p->resistance);
      for (std::size_t j = 0; j < nf; ++j) {
        const cf V = V1[j], I = I1[j];
        // Incident wave a and reflected wave b, each normalised by the root of the port
        // resistance. For 50 ohm, V = 2 and I = 0.02, a is 0.424 and b is 0.141, so S is 1/3 and
        // the impedance 100, which agrees with (100 - 50) / (100 + 50).
        const cf a = V / s + s * I, b = V / s - s * I;
        p->impedance[j] = divide(V, I);
        p->sParameter[j] = magnitudePhase(divide(b, a));
        Port_CheckValue(row, j, p->sParameter[j].real(), flag);
      }
      continue;
    }
    std::vector<cf> Vr, Ir;
    transform(voltages(*p), Vr);
    transformCurrent(currents(*p), Ir);
    storeSpectrum(LumpedWavePort_SpecV, r, Vr);
    storeSpectrum(LumpedWavePort_SpecI, r, Ir);
    if (X) {
      storeSpectrum(LumpedWavePort_SpecSourceV, r, V1);
      storeSpectrum(LumpedWavePort_SpecSourceI, r, I1);
    }
    p->impedance.assign(nf, cf(0.0f, 0.0f));
    // A port that received nothing (0 / 0) has no impedance of its own: 0.
    for (std::size_t j = 0; j < nf; ++j) {
      const cf Z = divide(Vr[j], Ir[j]);
      if (std::isfinite(Z.real()) && std::isfinite(Z.imag())) p->impedance[j] = Z;
    }
    // A four-probe reference with a port of the other kind is refused when
    // the case is read; nothing relates the two here.
    if (!X || X->fourProbe) continue;
    const float s1 = std::sqrt(X->resistance), sr = std::sqrt(p->resistance);
    for (std::size_t j = 0; j < nf; ++j) {
      const cf a1 = V1[j] / s1 + s1 * I1[j];
      // The receiving port's wave is formed with a plus sign where the source's reflected wave has
      // a minus. With 50 ohm at both ports and V = 1, I = 0.02 at each, br equals a1 and S is 1.
      const cf br = Vr[j] / sr + sr * Ir[j];
      p->sParameter.push_back(magnitudePhase(divide(br, a1)));
      Port_CheckValue(row, j, p->sParameter.back().real(), flag);
    }
  }

  // Power balance over all ports, formed from the magnitudes the walk above has just stored; it
  // would lag one check behind if it ran earlier.
  if (!result && X) {
    const std::size_t P = r;
    for (std::size_t j = 0; j < nf; ++j) {
      double sum = 0.0;
      float s = 0.0f;
      // Magnitudes 0.6 and 0.8 give 0.36 + 0.64 = 1, as for a network without losses.
      for (std::size_t q = 0; q < P; ++q)
        if (std::vector<float>* row = prevRow(c, g, q))
          if (j < row->size()) s += (*row)[j] * (*row)[j];
      sum = s;
      if (j < Conv_PortPowerSum.size()) {
        // After a reset the stored sum is 0, so a first sum near 1 is a change of about 1 and
        // keeps a usual threshold from passing at the first check.
        const float d = std::fabs(float(sum) - Conv_PortPowerSum[j]);
        if (!(Conv_Threshold > d)) *flag = 0;
        Conv_Value = std::max(Conv_Value, d);
        Conv_SParaValue = std::max(Conv_SParaValue, d);
        Conv_PortPowerSum[j] = float(sum);
      }
    }
    // Optional test that the power is accounted for. A single port is exempt, and so is a run with
    // the source window enabled.
    if (Conv_PowerCheck && !Source_WindowEnabled && P > 1 && nf > 0) {
      // Starting from 1 means that only a deficit counts: sums of 0.97 and 1.02 give x = 0.97 and
      // a deviation of 0.03.
      float x = 1.0f;
      for (float s : Conv_PortPowerSum) x = std::min(x, s);
      const float d = std::fabs(x - 1.0f);
      if (!(Conv_Threshold > d)) *flag = 0;
      Conv_Value = std::max(Conv_Value, d);
      Conv_PowerValue = std::max(Conv_PowerValue, d);
    }
  }

  if (X) {
    for (auto* p = LumpedWavePort_Connector_List; p; p = p->next) {
      p->sParameterDb.assign(nf, 0.0f);
      float lo = 1e20f, hi = -1e20f;
      for (std::size_t j = 0; j < nf && j < p->sParameter.size(); ++j) {
        // A magnitude of 0.5 gives -6.02 dB; a magnitude of 0 gives minus infinity, which is
        // replaced below.
        const float db = 20.0f * std::log10(p->sParameter[j].real());
        p->sParameterDb[j] = db;
        if (std::isfinite(db)) {
          lo = std::min(lo, db);
          hi = std::max(hi, db);
        }
      }
      // Minus infinity takes the lowest finite value of this port, and NaN or plus infinity the
      // highest, since a comparison with NaN is false. The limits must therefore be complete
      // before this loop.
      for (float& db : p->sParameterDb)
        if (!std::isfinite(db)) db = db < 0.0f ? lo : hi;
    }
  }

  if (!result) return;
  const bool sMatrix = sm && nf > 0 && X;
  // Frequency is the outer loop and port the inner one. Readers and the byte offsets of the seek
  // call rely on this layout.
  for (std::size_t j = 0; j < nf; ++j)
    for (auto* p = LumpedWavePort_Connector_List; p; p = p->next) {
      const cf Z = j < p->impedance.size() ? p->impedance[j] : cf(0.0f, 0.0f);
      if (sMatrix) {
        // A port without an S value still writes zeros, so that the record keeps its fixed length.
        const cf S = j < p->sParameter.size() ? p->sParameter[j] : cf(0.0f, 0.0f);
        const float db = j < p->sParameterDb.size() ? p->sParameterDb[j] : 0.0f;
        if (g_sPara.open()) {
          Data_Stream& o = *g_sPara.stream;
          o.writeF32(S.real());
          o.writeF32(db);
          o.writeF32(S.imag());
          o.writeF32(Z.real());
          o.writeF32(Z.imag());
        }
        if (Case_PortScan && g_sParaOpt.open()) {
          g_sParaOpt.stream->writeF32(S.real());
          g_sParaOpt.stream->writeF32(S.imag());
        }
      } else {
        if (g_sPara.open()) {
          g_sPara.stream->writeF32(Z.real());
          g_sPara.stream->writeF32(Z.imag());
        }
        // With no reference port in the group, zeros hold its place in the scan file so that later
        // records do not shift.
        if (Case_PortScan && sm && g_sParaOpt.open()) {
          g_sParaOpt.stream->writeF32(0.0f);
          g_sParaOpt.stream->writeF32(0.0f);
        }
      }
    }
  flushChecked(g_sParaOpt);
  flushChecked(g_sPara);
}

// Tapers the recorded samples in place, so a second call on the same samples would taper them
// twice. The sample file is not touched and keeps the raw values. The spectra are zeroed because
// they belong to the samples before tapering.
void LumpedWavePort_Window_Connector() {
  std::size_t a = 0;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next, ++a) {
    for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI,
                    &LumpedWavePort_SpecV, &LumpedWavePort_SpecI})
      if (a < t->size()) std::fill((*t)[a].begin(), (*t)[a].end(), cf(0.0f, 0.0f));
    if (a < LumpedWavePort_ProbeSpectra.size())
      for (auto& v : LumpedWavePort_ProbeSpectra[a]) std::fill(v.begin(), v.end(), cf(0.0f, 0.0f));
    // Every tap of a four-probe port is tapered like a voltage.
    std::vector<std::vector<float>*> series;
    if (r->fourProbe) {
      for (VoltageOutputRecord* t : r->probeOutputs)
        if (t) series.push_back(&t->samples);
    } else if (r->voltageOutput) {
      series.push_back(&r->voltageOutput->samples);
      if (r->currentOutput) series.push_back(&r->currentOutput->samples);
    }
    if (series.empty()) continue;
    const std::size_t N = series.front()->size();
    for (std::size_t i = 0; i < N; ++i) {
      // The cosine falls from 1 at the first sample to nearly -1 at the last: for N = 100 and i =
      // 99 it is about -0.999. The front of the record is thus weighted differently from its tail.
      const float w = float(Solver_HammingA0 + Solver_HammingA1 * std::cos(Solver_Pi * double(i) / (double(N) + 0.5)));
      // N comes from the first series; the index test protects a shorter second one.
      for (std::vector<float>* x : series)
        if (i < x->size()) (*x)[i] *= w;
    }
  }
}

// Closes the files, deletes the port records and empties the tables. Clearing g_initialised lets a
// later init open everything anew.
void LumpedWavePort_Free_Connector() {
  closeFile(g_sPara);
  Port_Ecc_Close("lumped port");
  closeFile(g_sParaOpt);
  for (auto& row : g_samples)
    for (auto& f : row)
      if (f) closeFile(*f);
  g_samples.clear();
  g_initialised = false;
  while (LumpedWavePort_Connector_List) {
    auto* next = LumpedWavePort_Connector_List->next;
    delete LumpedWavePort_Connector_List;
    LumpedWavePort_Connector_List = next;
  }
  LumpedWavePort_PrevMagnitude.clear();
  for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI, &LumpedWavePort_SpecV,
                  &LumpedWavePort_SpecI})
    t->clear();
  LumpedWavePort_ProbeSpectra.clear();
  Conv_PortPowerSum.clear();
}

// Returns 1 when every port that matters has decayed. Ports whose peak is at most a tenth of the
// largest are passed over, so with a global peak of 5 V a port that reached 0.4 V cannot hold up
// the run. If nothing was ever recorded above zero, the answer is 1.
int LumpedWavePort_CheckDecay(int n) {
  int decayed = 1;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    // A four-probe port is tested on its tap 0 (its current peak stays 0).
    if (double(r->peakVoltage) > 0.1 * double(LumpedWavePort_GlobalPeakVoltage))
      decayed = TimeSignal_CheckDecay(voltages(*r), n) && decayed;
    if (double(r->peakCurrent) > 0.1 * double(LumpedWavePort_GlobalPeakCurrent))
      decayed = TimeSignal_CheckDecay(currents(*r), n) && decayed;
  }
  return decayed;
}

namespace {

// Always returns false, so that a caller can set the reason and leave in one statement. The reason
// pointer may be null.
bool refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Number of voltage and current pairs per step in a sample file. It must skip the same ports as
// the write in LumpedWavePort_Update_Connector.
int unprobedCount() {
  int n = 0;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next)
    if (!r->fourProbe) ++n;
  return n;
}

// Returns -1 when there is no entry for the pair; callers use the result plus 1, which then comes
// to zero steps.
int savedStep(int c, int g) {
  if (!Output_Saved_Step || c < 0 || g < 0 || c >= Table_ConfigCount || g >= Table_GroupCount) return -1;
  return Output_Saved_Step[c][g];
}

}  // namespace

int64_t LumpedWavePort_ResumeBytes() {
  if (!LumpedWavePort_Connector_List) return 0;
  // Per port and frequency there are 9 floats, one magnitude and four complex spectra, plus one
  // power sum per frequency. Two ports and 10 frequencies need 4 * 10 * 19 = 760 bytes. Any change
  // to the write below must be repeated here and in the read.
  return 4 * int64_t(frequencyCount()) * (9 * int64_t(LumpedWavePort_Count()) + 1);
}

bool LumpedWavePort_WriteResume_Connector(int c, int g, Data_Stream& out) {
  if (!LumpedWavePort_Connector_List) return out.ok();
  // The samples the checkpoint counts on are on disk before it is written.
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
  const std::size_t P = std::size_t(LumpedWavePort_Count()), nf = std::size_t(frequencyCount());
  // Block order: magnitudes by port, then spectra by port and frequency, then power sums. Entries
  // that do not exist are written as 0 so that the size always matches LumpedWavePort_ResumeBytes.
  for (std::size_t j = 0; j < P; ++j) {
    std::vector<float>* row = prevRow(c, g, j);
    for (std::size_t k = 0; k < nf; ++k) out.writeF32(row && k < row->size() ? (*row)[k] : 0.0f);
  }
  auto at = [](const std::vector<std::vector<cf>>& t, std::size_t j, std::size_t k) {
    return j < t.size() && k < t[j].size() ? t[j][k] : cf(0.0f, 0.0f);
  };
  for (std::size_t j = 0; j < P; ++j)
    for (std::size_t k = 0; k < nf; ++k)
      for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI,
                      &LumpedWavePort_SpecV, &LumpedWavePort_SpecI}) {
        const cf v = at(*t, j, k);
        out.writeF32(v.real());
        out.writeF32(v.imag());
      }
  for (std::size_t k = 0; k < nf; ++k)
    out.writeF32(k < Conv_PortPowerSum.size() ? Conv_PortPowerSum[k] : 0.0f);
  return out.ok();
}

// Reads the block in the order it was written. With no ports or no frequencies there is nothing to
// read and the call succeeds.
bool LumpedWavePort_ReadResume_Connector(int c, int g, Data_Stream& in, std::string* why) {
  const int64_t needed = LumpedWavePort_ResumeBytes();
  if (needed == 0) return true;
  if (!in.ok()) return refuse(why, "the stream failed before the lumped port block");
  const std::size_t P = std::size_t(LumpedWavePort_Count()), nf = std::size_t(frequencyCount());
  if (in.remaining() < needed) {
    char text[200];
    std::snprintf(text, sizeof text, "the lumped port block needs %lld bytes for %d ports and %d frequencies, %lld are left",
                  static_cast<long long>(needed), int(P), int(nf), static_cast<long long>(in.remaining()));
    return refuse(why, text);
  }
  // Read aside first: a refused block leaves the state as it was.
  std::vector<float> values(std::size_t(needed / 4));
  for (float& v : values) v = in.readF32();
  if (!in.ok()) return refuse(why, "the lumped port block could not be read whole");
  const float* v = values.data();
  for (std::size_t j = 0; j < P; ++j) {
    std::vector<float>* row = prevRow(c, g, j);
    // The pointer moves on even when there is no place for the value, otherwise everything after
    // it would be assigned to the wrong entry.
    for (std::size_t k = 0; k < nf; ++k, ++v)
      if (row && k < row->size()) (*row)[k] = *v;
  }
  for (std::size_t j = 0; j < P; ++j)
    for (std::size_t k = 0; k < nf; ++k)
      for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI,
                      &LumpedWavePort_SpecV, &LumpedWavePort_SpecI}) {
        if (j < t->size() && k < (*t)[j].size()) (*t)[j][k] = cf(v[0], v[1]);
        v += 2;
      }
  for (std::size_t k = 0; k < nf; ++k, ++v)
    if (k < Conv_PortPowerSum.size()) Conv_PortPowerSum[k] = *v;
  return true;
}

// Refills the sample vectors from the sample file up to the saved step, so that later transforms
// cover the whole run. Without a resume it does nothing and succeeds.
bool LumpedWavePort_Restore_Connector(int c, int g, std::string* why) {
  if (!LumpedWavePort_Connector_List || !Run_ResumeRequested) return true;
  PortFile* f = sampleFile(c, g);
  const int s = savedStep(c, g);
  // Steps count from 0: a saved step of 99 with two ports needs 100 * 8 * 2 = 1600 bytes. A longer
  // file is accepted, since the run may have gone on after the checkpoint.
  const int64_t needed = (int64_t(s) + 1) * 8 * unprobedCount();
  if (!f) {
    if (needed > 0) return refuse(why, "the lumped port sample file of the saved run is not open");
    return true;
  }
  if (f->file.size() < needed) {
    char text[300];
    std::snprintf(text, sizeof text, "%s holds %lld bytes, the %d saved steps need %lld",
                  f->file.fileName().toStdString().c_str(), static_cast<long long>(f->file.size()), s + 1,
                  static_cast<long long>(needed));
    return refuse(why, text);
  }
  // The old samples are dropped only after the size test, so a file that is too short leaves them
  // in place.
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    if (r->voltageOutput) r->voltageOutput->samples.clear();
    if (r->currentOutput) r->currentOutput->samples.clear();
  }
  f->stream->seek(0);
  for (int i = 0; i <= s; ++i)
    for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
      // Skipped without reading, because four-probe ports have no bytes in the file.
      if (r->fourProbe) continue;
      // The declarators are evaluated from left to right, which matches the written order of
      // voltage first, then current. Both are read even if the port lacks one of the outputs.
      const float v = f->stream->readF32(), cur = f->stream->readF32();
      if (r->voltageOutput) r->voltageOutput->samples.push_back(v);
      if (r->currentOutput) r->currentOutput->samples.push_back(cur);
    }
  if (!f->stream->ok())
    return refuse(why, f->file.fileName().toStdString() + " could not be read back whole");
  return true;
}

// Puts the write position just behind the saved steps, so that the resumed run overwrites samples
// recorded after the checkpoint. With no saved step this is the start of the file.
void LumpedWavePort_SeekSamples_Connector(int c, int g) {
  if (!LumpedWavePort_Connector_List || !Run_ResumeRequested) return;
  PortFile* f = sampleFile(c, g);
  if (!f) return;
  f->stream->seek((int64_t(savedStep(c, g)) + 1) * 4 * 2 * unprobedCount());
}
