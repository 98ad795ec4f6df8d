// Process 0's books of excitation power (Excitation_Power.h).
#include "Excitation_Power.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "Case_Excitation.h"
#include "Case_PlaneWave.h"
#include "Excitation_Convergence.h"
#include "Excitation_Source.h"
#include "Excitation_Waveform.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "case/Opt_Parameters.h"
#include "farfield/FarField.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"
#include "Planar_Excitation.h"
#include "ports/ExcitationPort.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

// ---------------------------------------------------------------------------
// Source spectra

void SourceSpectrumTable::allocate(int F, int voltages, int currents, int ports, int planars) {
  freqCount = std::max(F, 0);
  const int counts[4] = {voltages, currents, ports, planars};
  for (int p = 0; p < 24; ++p) {
    const int kind = p < 4 ? 0 : p < 8 ? 1 : p < 16 ? 2 : 3;
    columns[std::size_t(p)] = std::max(counts[kind], 0) + 1;
    arrays[std::size_t(p)].assign(std::size_t(freqCount + 1) * std::size_t(columns[std::size_t(p)]), 0.0f);
  }
}

void SourceSpectrumTable::allocateForCase(int F) {
  const std::array<int, 4> n = SourceSpectrum_CaseCounts();
  allocate(F, n[0], n[1], n[2], n[3]);
}

std::array<int, 4> SourceSpectrum_CaseCounts() {
  int ports = 0, planars = 0;
  for (const ExcitationPort_Connector_Node* p = ExcitationPort_Connector_List; p; p = p->next) ++ports;
  for (const PlanarExcitationNode* p = ExcitationPlanar_Connector_List; p; p = p->next) ++planars;
  return {int(ExcitationVoltage_Connector_List.size()), int(ExcitationCurrent_Connector_List.size()), ports,
          planars};
}

float SourceSpectrum_AddSourceTerms(const SourceSpectrumTable& t, int f, float p, bool magnitude) {
  // Per kind its first pair and its pair count, in summation order.
  const int kinds[4][2] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}};
  for (const auto& kind : kinds) {
    const int columns = t.columns[std::size_t(kSourceSpectrumPairs[kind[0]].m)] - 1;
    for (int e = 0; e < columns; ++e)
      for (int q = kind[0]; q < kind[0] + kind[1]; ++q) {
        const SourceSpectrumPair& pair = kSourceSpectrumPairs[q];
        const float a = t.at(pair.m, f, e), b = t.at(pair.m + 1, f, e);
        const float c = t.at(pair.s, f, e), d = t.at(pair.s + 1, f, e);
        const float sum = c * a + b * d;
        p = float(double(p) + double(0.5f * (magnitude ? std::fabs(sum) : sum)));
      }
  }
  return p;
}

float SourceSpectrum_IncidentSquare(const SourceSpectrumTable& t, int f) {
  const float a = t.at(0, f, 0), b = t.at(1, f, 0), c = t.at(2, f, 0), d = t.at(3, f, 0);
  return a * a + b * b + c * c + d * d;
}

void SourceSpectrumTable::clear() {
  for (std::vector<float>& a : arrays) std::fill(a.begin(), a.end(), 0.0f);
}

void SourceSpectrum_Accumulate(SourceSpectrumTable& table, const float* freqs, int F, int e,
                               int px, float x, double tx, int py, float y, double ty) {
  const int n = std::min(F, table.freqCount);
  if (n > 0)
    for (int p : {px, px + 1, py, py + 1})
      if (p < 0 || p >= 24 || e < 0 || e >= table.columns[std::size_t(p)])
        Solver_Fatal("Excitation %d lies outside the source spectrum table of %d columns at position %d, "
                     "program exit!\n",
                     e, p >= 0 && p < 24 ? table.columns[std::size_t(p)] : 0, p);
  for (int k = 0; k < n; ++k) {
    const double f = double(freqs[k]);
    const double ax = Solver_TwoPi * f * tx, ay = Solver_TwoPi * f * ty;
    float& xr = table.at(px, k, e);
    float& xi = table.at(px + 1, k, e);
    xr = float(double(xr) + double(x) * std::cos(ax));
    xi = float(double(xi) - double(x) * std::sin(ax));
    float& yr = table.at(py, k, e);
    float& yi = table.at(py + 1, k, e);
    yr = float(double(yr) + double(y) * std::cos(ay));
    yi = float(double(yi) - double(y) * std::sin(ay));
  }
}

SourceSpectrumTable ExcitationPower_FarFieldSpectra;
std::array<std::vector<float>, 4> ExcitationPower_FarFieldPlaneWaveSpectra;

namespace {
std::vector<SourceSpectrumConsumer> registered[int(SpectrumKind::Count)];
}  // namespace

void ExcitationPower_RegisterConsumers(SpectrumKind kind, std::vector<SourceSpectrumConsumer> list) {
  registered[int(kind)] = std::move(list);
}

std::vector<SourceSpectrumConsumer> ExcitationPower_Consumers() {
  std::vector<SourceSpectrumConsumer> all;
  const FarField_RequestRecord& q = FarField_Settings;
  if (q.enabled && q.freqCount > 0 && ExcitationPower_FarFieldSpectra.freqCount > 0) {
    SourceSpectrumConsumer far;
    far.freqs = q.freqList.data();
    far.freqCount = std::min(q.freqCount, int(q.freqList.size()));
    far.table = &ExcitationPower_FarFieldSpectra;
    far.farField = true;
    all.push_back(far);
  }
  for (int k = 0; k < int(SpectrumKind::Count); ++k)
    for (SourceSpectrumConsumer s : registered[k])
      if (s.freqCount > 0 && s.table) {
        s.farField = false;
        s.kind = SpectrumKind(k);
        all.push_back(s);
      }
  return all;
}

// ---------------------------------------------------------------------------
// State and files

ExcitationPowerFiles ExcitationPower_VoltageFiles;
ExcitationPowerFiles ExcitationPower_CurrentFiles;
ExcitationPowerFiles ExcitationPower_PortFiles;
ExcitationPowerFiles ExcitationPower_PlanarFiles;
ExcitationPowerFiles ExcitationPower_PlaneWaveFiles;
std::vector<int> ExcitationPower_VoltageRecordLength;
std::vector<int> ExcitationPower_CurrentRecordLength;
std::vector<int> ExcitationPower_PortRecordLength;
std::vector<int> ExcitationPower_PlanarRecordLength;
ExcitationDecayState ExcitationPower_Decay;
std::vector<float> ExcitationPower_PlanarStepA, ExcitationPower_PlanarStepB;
std::vector<float> SPara_PowerSumPrevious;

namespace {
bool initialised = false;

int configCount() { return std::max(int(Opt_ConfigMap.size()), 1); }

// Process 0's ports and planar sheets in list order.
std::vector<const ExcitationPort_Connector_Node*> portList() {
  std::vector<const ExcitationPort_Connector_Node*> v;
  for (const ExcitationPort_Connector_Node* p = ExcitationPort_Connector_List; p; p = p->next) v.push_back(p);
  return v;
}
std::vector<const PlanarExcitationNode*> planarList() {
  std::vector<const PlanarExcitationNode*> v;
  for (const PlanarExcitationNode* p = ExcitationPlanar_Connector_List; p; p = p->next) v.push_back(p);
  return v;
}

// Values per step record of a port by its mode kind.
int portValues(int modeKind) { return modeKind == 0 || modeKind == 1 ? 2 : 4; }

// Creates the files of one kind for every configuration and group; a file
// that cannot be opened ends the job with its name.
void createFiles(ExcitationPowerFiles& t, const char* base) {
  const std::string folder = Output_FolderPath + "/Excitation";
  if (!Dir_EnsureExists(folder.c_str()))
    Solver_Fatal("Cannot create the excitation result folder %s, program exit!\n", folder.c_str());
  const int NC = configCount();
  t.files.clear();
  t.streams.clear();
  t.files.resize(std::size_t(NC));
  t.streams.resize(std::size_t(NC));
  for (int c = 0; c < NC; ++c) {
    for (int id : Group_Map) {
      const std::string name = ExcitationPower_FileName(folder, base, c, id);
      auto file = std::make_unique<QFile>(QString::fromStdString(name));
      const bool open = Run_ResumeRequested ? file->open(QIODevice::ReadWrite)
                                            : file->open(QIODevice::WriteOnly | QIODevice::Truncate);
      if (!open) Solver_Fatal("Cannot open the excitation result file %s, program exit!\n", name.c_str());
      auto stream = std::make_unique<Data_Stream>(file.get());
      t.files[std::size_t(c)].push_back(std::move(file));
      t.streams[std::size_t(c)].push_back(std::move(stream));
    }
  }
}

// The first run a resumed job steps; the runs before it were finished by
// the interrupted job and keep their files.
int keptConfig = 0, keptGroup = 0;

// Each file ends where its run stopped writing: a resumed run that stops
// before the interrupted one leaves no stale records behind it.
void closeFiles(ExcitationPowerFiles& t) {
  for (std::size_t c = 0; c < t.files.size(); ++c)
    for (std::size_t g = 0; g < t.files[c].size(); ++g) {
      QFile& f = *t.files[c][g];
      const int64_t end = t.streams[c][g]->pos();
      t.streams[c][g]->checkWrites();  // names the file when its writes failed
      f.flush();
      const bool finishedBefore = int(c) < keptConfig || (int(c) == keptConfig && int(g) < keptGroup);
      if (!finishedBefore && end >= 0 && end < f.size()) f.resize(end);
      f.close();
    }
  t.streams.clear();
  t.files.clear();
}

const std::string& nodeName(const VoltageExcitationNode& v) { return v.name; }
const std::string& nodeName(const CurrentExcitationNode& c) { return c.name; }
const std::string& nodeName(const ExcitationPort_Connector_Node* p) { return p->name; }
const std::string& nodeName(const PlanarExcitationNode* p) { return p->name; }
int nodeGroup(const VoltageExcitationNode& v) { return v.group; }
int nodeGroup(const CurrentExcitationNode& c) { return c.group; }
int nodeGroup(const ExcitationPort_Connector_Node* p) { return p->groupId; }
int nodeGroup(const PlanarExcitationNode* p) { return p->group; }

// Per group, the values of the named excitations of the group (every group
// for the all-excited one); values(node) gives one excitation's count.
template <class Node, class Values>
void fillLengths(std::vector<int>& lengths, const std::vector<Node>& list, Values values) {
  lengths.assign(Group_Map.size(), 0);
  std::size_t g = 0;
  for (int id : Group_Map) {
    for (const auto& node : list)
      if (!nodeName(node).empty() && Excitation_KeyMatches(nodeGroup(node), id)) lengths[g] += values(node);
    ++g;
  }
}

// The decay state of one measured value: its window sample (from the first
// recorded window on) and its peak.
void recordDecay(std::vector<float>& window, std::vector<float>& peak, int e, int n, float value) {
  const int W = ExcitationPower_Decay.windowSteps;
  if (W > 0 && Conv_WindowIndex >= Conv_MinPeriods) {
    const int row = (Conv_WindowIndex - Conv_MinPeriods) % ExcitationPower_WindowRows;
    const int t = n - Conv_WindowIndex * W;
    const std::size_t at = (std::size_t(e) * ExcitationPower_WindowRows + std::size_t(row)) * std::size_t(W) +
                           std::size_t(t);
    if (t >= 0 && t < W && at < window.size()) window[at] = value;
  }
  float& p = peak[std::size_t(e)];
  if (std::fabs(value) > p) p = std::fabs(value);
}

void zero(std::vector<float>& a) { std::fill(a.begin(), a.end(), 0.0f); }

std::vector<float> windowBlock(std::size_t count, int W) {
  return std::vector<float>((count + 1) * ExcitationPower_WindowRows * std::size_t(W), 0.0f);
}
}  // namespace

int Conv_WindowIndex = 0;

std::string ExcitationPower_FileName(const std::string& folder, const char* base, int c, int groupId) {
  return folder + "/" + base + "_" + std::to_string(c) + "_" + std::to_string(groupId) + ".dat";
}

bool ExcitationPower_Initialised() { return initialised; }

void Excitation_Power_SizeGroupTables_Connector() {
  auto two = [](const auto&) { return 2; };
  fillLengths(ExcitationPower_VoltageRecordLength, ExcitationVoltage_Connector_List, two);
  fillLengths(ExcitationPower_CurrentRecordLength, ExcitationCurrent_Connector_List, two);
  fillLengths(ExcitationPower_PortRecordLength, portList(),
              [](const ExcitationPort_Connector_Node* p) { return portValues(p->modeKind); });
  fillLengths(ExcitationPower_PlanarRecordLength, planarList(), two);
}

void ExcitationPower_KeepRunsBefore(int c, int g) {
  keptConfig = c;
  keptGroup = g;
}

void Init_Excitation_Power_Output_Connector(int) {
  if (initialised) return;
  initialised = true;
  const std::size_t V = ExcitationVoltage_Connector_List.size(), C = ExcitationCurrent_Connector_List.size();
  const std::size_t P = portList().size(), Q = planarList().size();
  const int W = std::max(Conv_WindowSteps, 0);
  ExcitationDecayState& d = ExcitationPower_Decay;
  d.windowSteps = W;
  d.voltagePeak.assign(V + 1, 0.0f);
  d.currentPeak.assign(C + 1, 0.0f);
  d.portPeakA.assign(P + 1, 0.0f);
  d.portPeakB.assign(P + 1, 0.0f);
  d.planarPeakA.assign(Q + 1, 0.0f);
  d.planarPeakB.assign(Q + 1, 0.0f);
  d.voltageWindow = windowBlock(V, W);
  d.currentWindow = windowBlock(C, W);
  d.portWindowA = windowBlock(P, W);
  d.portWindowB = windowBlock(P, W);
  d.planarWindowA = windowBlock(Q, W);
  d.planarWindowB = windowBlock(Q, W);
  const FarField_RequestRecord& far = FarField_Settings;
  if (far.enabled)
    ExcitationPower_FarFieldSpectra.allocateForCase(far.freqCount);
  // The kinds in their creation order: planar, port, voltage, current,
  // plane wave.
  if (Q > 0) {
    ExcitationPower_PlanarStepA.assign(Q, 0.0f);
    ExcitationPower_PlanarStepB.assign(Q, 0.0f);
    createFiles(ExcitationPower_PlanarFiles, "planar_excitation");
  }
  if (P > 0) createFiles(ExcitationPower_PortFiles, "port_excitation");
  if (V > 0) createFiles(ExcitationPower_VoltageFiles, "voltage_excitation");
  if (C > 0) createFiles(ExcitationPower_CurrentFiles, "current_excitation");
  if (PlaneWave_Enabled()) {
    createFiles(ExcitationPower_PlaneWaveFiles, "planvewave_excitation");
    if (far.enabled)
      for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra)
        a.assign(std::size_t(std::max(far.freqCount, 0)) + 1, 0.0f);
  }
  if (Port_Output_Connector_List || LumpedWavePort_Connector_List)
    SPara_PowerSumPrevious.assign(std::size_t(std::max(Case_FieldFreqCount, 0)), 0.0f);
}

void Excitation_Power_Reset_Connector() {
  zero(SPara_PowerSumPrevious);
  ExcitationDecayState& d = ExcitationPower_Decay;
  for (std::vector<float>* a : {&d.voltagePeak, &d.currentPeak, &d.portPeakA, &d.portPeakB, &d.planarPeakA,
                                &d.planarPeakB, &d.voltageWindow, &d.currentWindow, &d.portWindowA,
                                &d.portWindowB, &d.planarWindowA, &d.planarWindowB})
    zero(*a);
  ExcitationPower_FarFieldSpectra.clear();
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) zero(a);
  zero(ExcitationPower_PlanarStepA);
  zero(ExcitationPower_PlanarStepB);
  for (auto& list : registered)
    for (SourceSpectrumConsumer& s : list)
      if (s.table) s.table->clear();
}

void Excitation_Power_Free_Connector() {
  for (ExcitationPowerFiles* t : {&ExcitationPower_VoltageFiles, &ExcitationPower_CurrentFiles,
                                  &ExcitationPower_PortFiles, &ExcitationPower_PlanarFiles,
                                  &ExcitationPower_PlaneWaveFiles})
    closeFiles(*t);
  ExcitationPower_Decay = ExcitationDecayState{};
  ExcitationPower_FarFieldSpectra = SourceSpectrumTable{};
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) a.clear();
  ExcitationPower_PlanarStepA.clear();
  ExcitationPower_PlanarStepB.clear();
  SPara_PowerSumPrevious.clear();
  for (auto& list : registered) list.clear();
  initialised = false;
}

// ---------------------------------------------------------------------------
// The step

double Sleep_EstimateH = 0.0;
double Sleep_EstimateE = 0.0;

int Sleep_WaitMilliseconds(double estimate, double resolution) {
  if (!(estimate >= resolution)) return 0;
  // Whole milliseconds, then down to a multiple of 20 ms.
  const double ms = std::min(estimate * 1000.0, double(INT_MAX));
  const int whole = int(ms);
  return whole - whole % 20;
}

namespace {

// The sleeping wait of one half step: process 0 gives up its CPU for about as
// long as the workers took for this half in the last step, then takes part in
// the minimum of their times for this half.  Its own contribution is the
// largest double, so that the minimum is the shortest worker's time.  While
// the workers' half steps are shorter than the sleep resolution, its waits
// inside MPI only yield the CPU for as long as a half step may last, so that
// the workers never wait for it to wake up.
void sleepingWait(double& estimate) {
  Comm_SetTestingTime(estimate < Cli_SleepRes ? Cli_SleepRes : 1e-3);
  const int ms = Sleep_WaitMilliseconds(estimate, Cli_SleepRes);
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    std::this_thread::yield();
  const double none = DBL_MAX;
  double shortest = 0.0;
  Comm_Reduce(&none, &shortest, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
  estimate = shortest * Cli_SleepRatio;
}

}  // namespace

namespace {

using Consumers = std::vector<SourceSpectrumConsumer>;

// Adds one excitation's two quantities into every consumer.
void accumulateAll(const Consumers& consumers, int e, int px, float x, double tx, int py, float y, double ty) {
  for (const SourceSpectrumConsumer& s : consumers)
    SourceSpectrum_Accumulate(*s.table, s.freqs, s.freqCount, e, px, x, tx, py, y, ty);
}

// One block of voltage or current sources: per source of the group in list
// order its report, its decay state, its record (named sources only) and
// its spectra at its list index.  tm and ts are the times of the field sum
// M and of the source value S.
template <class List>
void sourceBlock(const List& list, int d, int n, std::vector<float>& window, std::vector<float>& peak,
                 ExcitationPowerFiles& files, int c, int g, const Consumers& consumers, int pm, double tm,
                 int ps, double ts) {
  for (std::size_t e = 0; e < list.size(); ++e) {
    if (!Excitation_KeyMatches(list[e].group, d)) continue;
    const Excitation_ReportSum r = ExcitationPower_ReduceReport();
    const float M = r.fieldSum, S = r.value;
    recordDecay(window, peak, int(e), n, M);
    if (!list[e].name.empty() && files.present()) {
      Data_Stream& out = files.stream(c, g);
      out.writeF32(M);
      out.writeF32(S);
    }
    accumulateAll(consumers, int(e), pm, M, tm, ps, S, ts);
  }
}

// One side of the ports: the holder counts of every port, then one pass per
// field component (x, y, z) with the integrals and the source values of
// every port; M is the running sum of the integrals over the passes (each
// partial sum enters the side's window and peak), S the source value of
// the last pass over the holder count.
struct PortSide {
  std::vector<float> M, S;
};
PortSide portPasses(int P, int n, std::vector<float>& window, std::vector<float>& peak) {
  const std::size_t size = std::size_t(P) + 1;
  PortSide side{std::vector<float>(size, 0.0f), std::vector<float>(size, 0.0f)};
  std::vector<int> flags(size, 0), holders(size, 0);
  Comm_Reduce(flags.data(), holders.data(), P, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  std::vector<float> send(size, 0.0f), M(size, 0.0f), S(size, 0.0f);
  for (int pass = 0; pass < 3; ++pass) {
    std::fill(M.begin(), M.end(), 0.0f);
    std::fill(S.begin(), S.end(), 0.0f);
    Comm_Reduce(send.data(), M.data(), P, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(send.data(), S.data(), P, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    for (int i = 0; i < P; ++i) {
      side.M[std::size_t(i)] = pass == 0 ? M[std::size_t(i)] : side.M[std::size_t(i)] + M[std::size_t(i)];
      recordDecay(window, peak, i, n, side.M[std::size_t(i)]);
    }
  }
  // A port that no worker holds has nothing to divide: its count is 1.
  for (int i = 0; i < P; ++i) side.S[std::size_t(i)] = S[std::size_t(i)] / float(std::max(holders[std::size_t(i)], 1));
  return side;
}

// One side of the planar sheets: three passes (one per field component of
// the side), each with the holder counts and then, per sheet in list order
// of every group, the field sum and the source value.  Process 0 adds its
// running totals to the workers' values, so each result is already the sum
// over the passes so far; step receives the field sums.  last(i, M, S) takes
// the third pass's sheet i, with S over the holder count of that pass;
// the earlier passes enter the side's window and peak.
//
// A case without planar sheets makes no planar call at all, on either side:
// the workers' sheet reports (Planar_Excitation_Record) skip their holder
// count reduction too, as a reduction of zero elements need not pair.
template <class Last>
void planarPasses(int Q, int n, std::vector<float>& step, std::vector<float>& window, std::vector<float>& peak,
                  Last last) {
  const std::size_t size = std::size_t(Q) + 1;
  std::vector<int> flags(size, 0), holders(size, 0);
  std::vector<float> S(size, 0.0f);
  for (int pass = 0; pass < 3; ++pass) {
    Comm_Reduce(flags.data(), holders.data(), Q, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    for (int i = 0; i < Q; ++i) {
      const std::size_t k = std::size_t(i);
      const float sendM = step[k], sendS = S[k];
      float M = 0.0f, sum = 0.0f;
      Comm_Reduce(&sendM, &M, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      Comm_Reduce(&sendS, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      Comm_Barrier(Mpi_ActiveComm);
      step[k] = M;
      S[k] = sum;
      if (pass < 2) {
        recordDecay(window, peak, i, n, M);
      } else {
        // A sheet that no worker holds has nothing to divide: its count is 1.
        S[k] = sum / float(std::max(holders[k], 1));
        last(i, M, S[k]);
      }
    }
  }
}

// x cos a and -x sin a added to a real and an imaginary sum (double
// precision, stored as floats).
void addTransform(float& re, float& im, float x, double a) {
  re = float(double(re) + double(x) * std::cos(a));
  im = float(double(im) - double(x) * std::sin(a));
}

}  // namespace

Excitation_ReportSum ExcitationPower_ReduceReport() {
  int flag = 0, holders = 0;
  float none = 0.0f, sum = 0.0f, value = 0.0f;
  Comm_Reduce(&flag, &holders, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Reduce(&none, &sum, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Reduce(&none, &value, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Barrier(Mpi_ActiveComm);
  Excitation_ReportSum r;
  r.holders = holders;
  r.fieldSum = sum;
  r.value = value / float(std::max(holders, 1));
  return r;
}

void Excitation_Power_Output_Connector(int n, int d, int g, int c) {
  // The workers' order: H half-step time, the H-side reports of current
  // sources, ports and planar sheets, E half-step time, the E-side reports
  // of voltage sources, ports and planar sheets.  With --without-sleep there
  // is neither the wait nor the timing reduction, on either side.
  Conv_WindowIndex = Conv_WindowSteps > 0 ? n / Conv_WindowSteps : 0;
  const double dt = double(Case_TimeStep);
  ExcitationDecayState& decay = ExcitationPower_Decay;
  const Consumers consumers = ExcitationPower_Consumers();
  const std::vector<const ExcitationPort_Connector_Node*> ports = portList();
  const std::vector<const PlanarExcitationNode*> planars = planarList();
  const int P = int(ports.size()), Q = int(planars.size());
  using T = SourceSpectrumTable;

  if (Cli_WithSleep) sleepingWait(Sleep_EstimateH);
  if (!ExcitationCurrent_Connector_List.empty())
    sourceBlock(ExcitationCurrent_Connector_List, d, n, decay.currentWindow, decay.currentPeak,
                ExcitationPower_CurrentFiles, c, g, consumers, T::kCurrentM, n * dt, T::kCurrentS, (n - 0.5) * dt);
  // Ports, H side: every port's spectra, whatever its group (the workers
  // send zeros for the ports of other groups); no record on this side.
  PortSide portH;
  if (P > 0) {
    portH = portPasses(P, n, decay.portWindowB, decay.portPeakB);
    for (int i = 0; i < P; ++i)
      accumulateAll(consumers, i, T::kPortHM, portH.M[std::size_t(i)], n * dt, T::kPortHS,
                    portH.S[std::size_t(i)], (n - 0.5) * dt);
  }
  // Planar sheets, H side: every sheet's spectra, whatever its group.
  std::fill(ExcitationPower_PlanarStepA.begin(), ExcitationPower_PlanarStepA.end(), 0.0f);
  std::fill(ExcitationPower_PlanarStepB.begin(), ExcitationPower_PlanarStepB.end(), 0.0f);
  std::vector<float> planarHS(std::size_t(Q) + 1, 0.0f);
  if (Q > 0)
    planarPasses(Q, n, ExcitationPower_PlanarStepB, decay.planarWindowB, decay.planarPeakB,
                 [&](int i, float M, float S) {
                   recordDecay(decay.planarWindowB, decay.planarPeakB, i, n, M);
                   planarHS[std::size_t(i)] = S;
                   accumulateAll(consumers, i, T::kPlanarHM, M, n * dt, T::kPlanarHS, S, (n - 0.5) * dt);
                 });

  if (Cli_WithSleep) sleepingWait(Sleep_EstimateE);
  if (!ExcitationVoltage_Connector_List.empty())
    sourceBlock(ExcitationVoltage_Connector_List, d, n, decay.voltageWindow, decay.voltagePeak,
                ExcitationPower_VoltageFiles, c, g, consumers, T::kVoltageM, (n + 0.5) * dt, T::kVoltageS, n * dt);
  // Ports, E side: the record and the E-side spectra of the ports of the
  // group.
  if (P > 0) {
    const PortSide portE = portPasses(P, n, decay.portWindowA, decay.portPeakA);
    for (int i = 0; i < P; ++i) {
      const ExcitationPort_Connector_Node& p = *ports[std::size_t(i)];
      if (!Excitation_KeyMatches(p.groupId, d)) continue;
      const std::size_t k = std::size_t(i);
      if (!p.name.empty() && ExcitationPower_PortFiles.present()) {
        Data_Stream& out = ExcitationPower_PortFiles.stream(c, g);
        if (p.modeKind == 0) {
          out.writeF32(portH.M[k]);
          out.writeF32(portH.S[k]);
        } else {
          out.writeF32(portE.M[k]);
          out.writeF32(portE.S[k]);
          if (p.modeKind != 1) {
            out.writeF32(portH.M[k]);
            out.writeF32(portH.S[k]);
          }
        }
      }
      accumulateAll(consumers, i, T::kPortEM, portE.M[k], (n + 0.5) * dt, T::kPortES, portE.S[k], n * dt);
    }
  }
  // Planar sheets, E side: the window and peak of quantity A take the sum of
  // both sides; the record holds the sums of both sides.
  if (Q > 0)
    planarPasses(Q, n, ExcitationPower_PlanarStepA, decay.planarWindowA, decay.planarPeakA,
                 [&](int i, float M, float S) {
                   const std::size_t k = std::size_t(i);
                   const float both = M + ExcitationPower_PlanarStepB[k];
                   recordDecay(decay.planarWindowA, decay.planarPeakA, i, n, both);
                   const PlanarExcitationNode& p = *planars[k];
                   if (!Excitation_KeyMatches(p.group, d)) return;
                   if (!p.name.empty() && ExcitationPower_PlanarFiles.present()) {
                     Data_Stream& out = ExcitationPower_PlanarFiles.stream(c, g);
                     out.writeF32(both);
                     out.writeF32(S + planarHS[k]);
                   }
                   accumulateAll(consumers, i, T::kPlanarEM, M, (n + 0.5) * dt, T::kPlanarES, S, n * dt);
                 });
  // The plane wave: its two scaled samples, one record per step whatever
  // the group; the far field keeps their spectra apart, every other output
  // at plane-wave index 0 of the voltage positions.  The current on object
  // surfaces takes the second sample at n dt.
  if (PlaneWave_Enabled()) {
    const PlaneWave_ConnectorRecord& wave = *PlaneWave_Excitation_Connector;
    const float w = Excitation_Waveform(n, 0.0f);
    const float u = w * wave.eTheta, Z = w * wave.ePhi;
    if (ExcitationPower_PlaneWaveFiles.present()) {
      Data_Stream& out = ExcitationPower_PlaneWaveFiles.stream(c, g);
      out.writeF32(u);
      out.writeF32(Z);
    }
    const double t = (n + 0.5) * dt;
    for (const SourceSpectrumConsumer& s : consumers) {
      if (!s.farField) {
        const double tz = s.kind == SpectrumKind::CurrentOnSurface ? n * dt : t;
        SourceSpectrum_Accumulate(*s.table, s.freqs, s.freqCount, 0, T::kVoltageM, u, t, T::kVoltageS, Z, tz);
        continue;
      }
      std::array<std::vector<float>, 4>& a = ExcitationPower_FarFieldPlaneWaveSpectra;
      const int F = std::min(s.freqCount, int(a[0].size()) - 1);
      for (int k = 0; k < F; ++k) {
        const double angle = Solver_TwoPi * double(s.freqs[k]) * t;
        const std::size_t f = std::size_t(k);
        addTransform(a[0][f], a[1][f], u, angle);
        addTransform(a[2][f], a[3][f], Z, angle);
      }
    }
  }
  Excitation_Convergence_Connector(n, d, g, c);
}

// ---------------------------------------------------------------------------
// Resume

namespace {

int savedStep(int c, int g) { return Output_Saved_Step ? Output_Saved_Step[c][g] : 0; }

// Where a restored value of one record goes: the value's place in the
// excitation's values and the window and peak it rebuilds.
struct RestoredValue {
  int place;
  std::vector<float>* window;
  std::vector<float>* peak;
};

// Re-reads the records of steps 0 .. s of one kind: per step, per named
// excitation of the group in list order, its values(node) values, of which
// restored(node) name the ones that rebuild a window and a peak.
template <class Node, class Values, class Restored>
void restoreKind(ExcitationPowerFiles& files, const std::vector<Node>& list, const std::vector<int>& lengths,
                 int c, int g, int groupId, Values values, Restored restored) {
  if (!files.present() || list.empty()) return;
  QFile& file = *files.files[std::size_t(c)][std::size_t(g)];
  Data_Stream& in = files.stream(c, g);
  const int s = savedStep(c, g);
  const int W = ExcitationPower_Decay.windowSteps;
  const int w = W > 0 ? s / W : 0;
  const int row = ((w - Conv_MinPeriods) % ExcitationPower_WindowRows + ExcitationPower_WindowRows) %
                  ExcitationPower_WindowRows;
  const int64_t need = (int64_t(s) + 1) * 4 * int64_t(lengths[std::size_t(g)]);
  if (file.size() < need)
    Solver_Fatal("Resume data was lost, program exit! The excitation result file %s holds %lld bytes; step %d "
                 "needs %lld.\n",
                 file.fileName().toStdString().c_str(), static_cast<long long>(file.size()), s,
                 static_cast<long long>(need));
  in.seek(0);
  float v[4];
  for (int j = 0; j <= s; ++j)
    for (std::size_t e = 0; e < list.size(); ++e) {
      if (nodeName(list[e]).empty() || !Excitation_KeyMatches(nodeGroup(list[e]), groupId)) continue;
      const int count = values(list[e]);
      for (int k = 0; k < count; ++k) v[k] = in.readF32();
      const int t = j - w * W;
      for (const RestoredValue& r : restored(list[e])) {
        if (W > 0 && t >= 0 && w >= Conv_MinPeriods)
          (*r.window)[(e * ExcitationPower_WindowRows + std::size_t(row)) * std::size_t(W) + std::size_t(t)] =
              v[r.place];
        float& p = (*r.peak)[e];
        if (std::fabs(v[r.place]) > p) p = std::fabs(v[r.place]);
      }
    }
}

void seekKind(ExcitationPowerFiles& files, int64_t length, int c, int g) {
  if (!files.present()) return;
  files.stream(c, g).seek((int64_t(savedStep(c, g)) + 1) * 4 * length);
}

}  // namespace

void Excitation_Power_Restore_Connector(int c, int g, int groupId) {
  ExcitationDecayState& d = ExcitationPower_Decay;
  auto two = [](const auto&) { return 2; };
  restoreKind(ExcitationPower_CurrentFiles, ExcitationCurrent_Connector_List, ExcitationPower_CurrentRecordLength,
              c, g, groupId, two,
              [&](const CurrentExcitationNode&) { return std::vector<RestoredValue>{{0, &d.currentWindow, &d.currentPeak}}; });
  restoreKind(ExcitationPower_VoltageFiles, ExcitationVoltage_Connector_List, ExcitationPower_VoltageRecordLength,
              c, g, groupId, two,
              [&](const VoltageExcitationNode&) { return std::vector<RestoredValue>{{0, &d.voltageWindow, &d.voltagePeak}}; });
  // A port of mode kind 0 records its H side, of kind 1 its E side, of any
  // other kind the E side and then the H side.
  restoreKind(ExcitationPower_PortFiles, portList(), ExcitationPower_PortRecordLength, c, g, groupId,
              [](const ExcitationPort_Connector_Node* p) { return portValues(p->modeKind); },
              [&](const ExcitationPort_Connector_Node* p) {
                if (p->modeKind == 0) return std::vector<RestoredValue>{{0, &d.portWindowB, &d.portPeakB}};
                if (p->modeKind == 1) return std::vector<RestoredValue>{{0, &d.portWindowA, &d.portPeakA}};
                return std::vector<RestoredValue>{{0, &d.portWindowA, &d.portPeakA}, {2, &d.portWindowB, &d.portPeakB}};
              });
  // A planar record holds the sums of both sides, quantity A's value.
  restoreKind(ExcitationPower_PlanarFiles, planarList(), ExcitationPower_PlanarRecordLength, c, g, groupId, two,
              [&](const PlanarExcitationNode*) { return std::vector<RestoredValue>{{0, &d.planarWindowA, &d.planarPeakA}}; });
}

void Excitation_Power_Seek_Connector(int c, int g) {
  auto length = [g](const std::vector<int>& l) { return g < int(l.size()) ? int64_t(l[std::size_t(g)]) : 0; };
  seekKind(ExcitationPower_PlaneWaveFiles, ExcitationPower_PlaneWaveRecordLength, c, g);
  seekKind(ExcitationPower_CurrentFiles, length(ExcitationPower_CurrentRecordLength), c, g);
  seekKind(ExcitationPower_VoltageFiles, length(ExcitationPower_VoltageRecordLength), c, g);
  seekKind(ExcitationPower_PortFiles, length(ExcitationPower_PortRecordLength), c, g);
  seekKind(ExcitationPower_PlanarFiles, length(ExcitationPower_PlanarRecordLength), c, g);
}

namespace {

// The far field's spectra in the block's order: per kind its arrays, the
// measured value's pair and the source value's pair of the E side (of the
// only side for voltage and current sources), then those of the H side.
constexpr int kFarFieldOrder[24] = {0, 1, 2, 3,                        // voltage
                                    4, 5, 6, 7,                        // current
                                    8, 9, 12, 13, 10, 11, 14, 15,      // port: E side, H side
                                    16, 17, 20, 21, 18, 19, 22, 23};  // planar: E side, H side

template <class Transfer>
void farFieldBlock(Transfer transfer) {
  if (!FarField_Settings.enabled) return;
  if (PlaneWave_Enabled())
    for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) transfer(a);
  for (int p : kFarFieldOrder) transfer(ExcitationPower_FarFieldSpectra.arrays[std::size_t(p)]);
}

}  // namespace

void Excitation_Power_WriteResume_Connector(Data_Stream& out) {
  farFieldBlock([&](std::vector<float>& a) { out.writeRawBlock(a.data(), a.size() * sizeof(float)); });
}

void Excitation_Power_ReadResume_Connector(Data_Stream& in) {
  farFieldBlock([&](std::vector<float>& a) { in.readRawBlock(a.data(), a.size() * sizeof(float)); });
}

// ---------------------------------------------------------------------------
// Output index

namespace {

std::string groupLabel(int id) {
  return id == Group_AllExcitedId && Group_Map.size() > 1 ? std::string("-1") : OutputIndex_Int(id);
}

// Opens a kind's element of one group (attributes queued in reverse).
void startGroup(XmlWriter& w, const char* element, const char* base, int id, bool geoIndex) {
  w.queueAttribute("group", groupLabel(id));
  if (geoIndex) w.queueAttribute("geoIndex", "0");
  w.queueAttribute("fileName", std::string(base) + "_0_" + OutputIndex_Int(id) + ".dat");
  w.startElement(element);
}

bool listed(const std::string& name, int group, int id) {
  return !name.empty() && Excitation_KeyMatches(group, id);
}

// The plane wave's reference corner for group id: the corner of the domain
// at which the wave enters first (a zero component of the propagation
// direction takes the lower end), in absolute coordinates.  A group id
// that is not an index of the angle lists (the all-excited group) takes
// the first direction.
void planeWaveCorner(const PlaneWave_ConnectorRecord& wave, int id, float corner[3]) {
  const std::size_t n = std::min(wave.thetaList.size(), wave.phiList.size());
  const std::size_t at = id >= 0 && std::size_t(id) < n ? std::size_t(id) : 0;
  const double theta = n > 0 ? double(wave.thetaList[at]) : 0.0, phi = n > 0 ? double(wave.phiList[at]) : 0.0;
  const double k[3] = {-std::sin(theta) * std::cos(phi), -std::sin(theta) * std::sin(phi), -std::cos(theta)};
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  for (int a = 0; a < 3; ++a) {
    const float end = nodes[a] ? nodes[a][k[a] < 0.0 ? Case_CellCount[a] : 0] : 0.0f;
    corner[a] = end + origin[a];
  }
}

}  // namespace

void OutputIndex_Excitation_Power(XmlWriter& w) {
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/Excitation");
  w.startElement("Excitation_Power");
  const bool periodicWave = PBC_PlaneWave_Connector && PBC_PlaneWave_Connector->enabled == 1 && Case_PBCMode;
  if (!periodicWave && !ExcitationPlanar_Connector_List && !ExcitationPort_Connector_List &&
      ExcitationVoltage_Connector_List.empty() && ExcitationCurrent_Connector_List.empty() &&
      !PlaneWave_Enabled()) {
    // No kind is present: the bare element.
    w.endEmptyElement();
    return;
  }
  if (periodicWave) {
    w.queueAttribute("objectname", PBC_PlaneWave_Connector->name);
    w.queueAttribute("fileName", "pbc_planvewave_excitation_0.dat");
    w.startElement("PBC_PlaneWave");
    w.endEmptyElement();
  }
  if (ExcitationPlanar_Connector_List) {
    for (int id : Group_Map) {
      startGroup(w, "Planar_Excitations", "planar_excitation", id, false);
      for (const PlanarExcitationNode* p = ExcitationPlanar_Connector_List; p; p = p->next) {
        if (!listed(p->name, p->group, id)) continue;
        w.queueAttribute("objectname", p->name);
        w.startElement("Planar_Excitation");
        w.endEmptyElement();
      }
      w.endElement();
    }
  }
  if (ExcitationPort_Connector_List) {
    for (int id : Group_Map) {
      startGroup(w, "Port_Excitations", "port_excitation", id, false);
      for (const ExcitationPort_Connector_Node* p = ExcitationPort_Connector_List; p; p = p->next) {
        if (!listed(p->name, p->groupId, id)) continue;
        w.queueAttribute("objectname", p->name);
        w.startElement("Port_Excitation");
        w.endEmptyElement();
      }
      w.endElement();
    }
  }
  if (!ExcitationVoltage_Connector_List.empty()) {
    for (int id : Group_Map) {
      startGroup(w, "Voltage_Excitations", "voltage_excitation", id, true);
      for (const VoltageExcitationNode& v : ExcitationVoltage_Connector_List) {
        if (!listed(v.name, v.group, id)) continue;
        w.queueAttribute("objectname", v.name);
        w.startElement("Voltage_Excitation");
        w.startElement("Position");
        for (int end = 0; end < 2; ++end) {
          // box: x0, x1, y0, y1, z0, z1
          w.queueAttribute("x", OutputIndex_Int(v.box[0 + end]));
          w.queueAttribute("y", OutputIndex_Int(v.box[2 + end]));
          w.queueAttribute("z", OutputIndex_Int(v.box[4 + end]));
          w.startElement(end == 0 ? "Startpoint" : "Endpoint");
          w.endEmptyElement();
        }
        w.endElement();  // Position
        w.endElement();  // Voltage_Excitation
      }
      w.endElement();
    }
  }
  if (!ExcitationCurrent_Connector_List.empty()) {
    for (int id : Group_Map) {
      startGroup(w, "Current_Excitations", "current_excitation", id, true);
      for (const CurrentExcitationNode& c : ExcitationCurrent_Connector_List) {
        if (!listed(c.name, c.group, id)) continue;
        const float* nodes = c.kind <= 2 ? Grid_NodeX : c.kind <= 4 ? Grid_NodeY : Grid_NodeZ;
        w.queueAttribute("crossPosition", nodes ? OutputIndex_Real(nodes[c.plane]) : std::string("0"));
        w.queueAttribute("objectname", c.name);
        w.startElement("Current_Excitation");
        w.endEmptyElement();
      }
      w.endElement();
    }
  }
  if (PlaneWave_Enabled()) {
    const PlaneWave_ConnectorRecord& wave = *PlaneWave_Excitation_Connector;
    for (int id : Group_Map) {
      float corner[3];
      planeWaveCorner(wave, id, corner);
      if (Group_Map.size() > 1) w.queueAttribute("group", OutputIndex_Int(id));
      if (configCount() > 1) w.queueAttribute("geoIndex", "0");
      w.queueAttribute("objectname", wave.name);
      w.queueAttribute("fileName", "planvewave_excitation_0_" + OutputIndex_Int(id) + ".dat");
      w.queueAttribute("refX", OutputIndex_Real(corner[0]));
      w.queueAttribute("refY", OutputIndex_Real(corner[1]));
      w.queueAttribute("refZ", OutputIndex_Real(corner[2]));
      w.startElement("PlaneWave");
      w.endEmptyElement();
    }
  }
  w.endElement();  // Excitation_Power
}
