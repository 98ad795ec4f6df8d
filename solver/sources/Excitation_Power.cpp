// Process 0's books of excitation power (Excitation_Power.h).
#include "Excitation_Power.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "Case_Excitation.h"
#include "Excitation_Convergence.h"
#include "Excitation_Source.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "farfield/FarField.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"
#include "Planar_Excitation.h"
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

void SourceSpectrumTable::clear() {
  for (std::vector<float>& a : arrays) std::fill(a.begin(), a.end(), 0.0f);
}

void SourceSpectrum_Accumulate(SourceSpectrumTable& table, const float* freqs, int F, int e,
                               int px, float x, double tx, int py, float y, double ty) {
  const int n = std::min(F, table.freqCount);
  for (int k = 0; k < n; ++k) {
    const double f = double(freqs[k]);
    const double ax = 6.283185308 * f * tx, ay = 6.283185308 * f * ty;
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

namespace {
std::vector<SourceSpectrumConsumer> registered[int(SpectrumKind::Count)];
}  // namespace

void ExcitationPower_RegisterConsumers(SpectrumKind kind, std::vector<SourceSpectrumConsumer> list) {
  registered[int(kind)] = std::move(list);
}

std::vector<SourceSpectrumConsumer> ExcitationPower_Consumers() {
  std::vector<SourceSpectrumConsumer> all;
  const FarField_RequestRecord& q = FarField_Settings;
  if (q.enabled && q.freqCount > 0 && ExcitationPower_FarFieldSpectra.freqCount > 0)
    all.push_back({q.freqList.data(), std::min(q.freqCount, int(q.freqList.size())),
                   &ExcitationPower_FarFieldSpectra});
  for (const auto& list : registered)
    for (const SourceSpectrumConsumer& s : list)
      if (s.freqCount > 0 && s.table) all.push_back(s);
  return all;
}

// ---------------------------------------------------------------------------
// State and files

ExcitationPowerFiles ExcitationPower_VoltageFiles;
ExcitationPowerFiles ExcitationPower_CurrentFiles;
std::vector<int> ExcitationPower_VoltageRecordLength;
std::vector<int> ExcitationPower_CurrentRecordLength;
ExcitationDecayState ExcitationPower_Decay;

namespace {
bool initialised = false;

int configCount() { return std::max(int(Opt_ConfigMap.size()), 1); }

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

// Each file ends where its run stopped writing: a resumed run that stops
// before the interrupted one leaves no stale records behind it.
void closeFiles(ExcitationPowerFiles& t) {
  for (std::size_t c = 0; c < t.files.size(); ++c)
    for (std::size_t g = 0; g < t.files[c].size(); ++g) {
      QFile& f = *t.files[c][g];
      const int64_t end = t.streams[c][g]->pos();
      f.flush();
      if (end >= 0 && end < f.size()) f.resize(end);
      f.close();
    }
  t.streams.clear();
  t.files.clear();
}

// 2 values per named excitation of the group (every group for the
// all-excited one).
template <class List>
void fillLengths(std::vector<int>& lengths, const List& list) {
  lengths.assign(Group_Map.size(), 0);
  std::size_t g = 0;
  for (int id : Group_Map) {
    for (const auto& node : list)
      if (!node.name.empty() && Excitation_KeyMatches(node.group, id)) lengths[g] += 2;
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
}  // namespace

int Conv_WindowIndex = 0;

std::string ExcitationPower_FileName(const std::string& folder, const char* base, int c, int groupId) {
  return folder + "/" + base + "_" + std::to_string(c) + "_" + std::to_string(groupId) + ".dat";
}

bool ExcitationPower_Initialised() { return initialised; }

void Excitation_Power_SizeGroupTables_Connector() {
  fillLengths(ExcitationPower_VoltageRecordLength, ExcitationVoltage_Connector_List);
  fillLengths(ExcitationPower_CurrentRecordLength, ExcitationCurrent_Connector_List);
}

void Init_Excitation_Power_Output_Connector(int) {
  if (initialised) return;
  initialised = true;
  const std::size_t V = ExcitationVoltage_Connector_List.size(), C = ExcitationCurrent_Connector_List.size();
  const int W = std::max(Conv_WindowSteps, 0);
  ExcitationDecayState& d = ExcitationPower_Decay;
  d.windowSteps = W;
  d.voltagePeak.assign(V + 1, 0.0f);
  d.currentPeak.assign(C + 1, 0.0f);
  d.voltageWindow.assign((V + 1) * ExcitationPower_WindowRows * std::size_t(W), 0.0f);
  d.currentWindow.assign((C + 1) * ExcitationPower_WindowRows * std::size_t(W), 0.0f);
  if (FarField_Settings.enabled)
    ExcitationPower_FarFieldSpectra.allocate(FarField_Settings.freqCount, int(V), int(C), 0, 0);
  if (V > 0) createFiles(ExcitationPower_VoltageFiles, "voltage_excitation");
  if (C > 0) createFiles(ExcitationPower_CurrentFiles, "current_excitation");
}

void Excitation_Power_Reset_Connector() {
  ExcitationDecayState& d = ExcitationPower_Decay;
  for (std::vector<float>* a : {&d.voltagePeak, &d.currentPeak, &d.voltageWindow, &d.currentWindow})
    std::fill(a->begin(), a->end(), 0.0f);
  ExcitationPower_FarFieldSpectra.clear();
  for (auto& list : registered)
    for (SourceSpectrumConsumer& s : list)
      if (s.table) s.table->clear();
}

void Excitation_Power_Free_Connector() {
  closeFiles(ExcitationPower_VoltageFiles);
  closeFiles(ExcitationPower_CurrentFiles);
  ExcitationPower_Decay = ExcitationDecayState{};
  ExcitationPower_FarFieldSpectra = SourceSpectrumTable{};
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

// One block of voltage or current sources: the reductions of every source
// of the group in list order, then per source its decay state, its record
// (named sources only) and its spectra.  M and S are the reduced field sum
// and source value; tm and ts their times.
template <class List>
void sourceBlock(const List& list, const std::vector<Excitation_ReportSum>& sums, int d, int n,
                 std::vector<float>& window, std::vector<float>& peak, ExcitationPowerFiles& files,
                 int c, int g, int pm, double tm, int ps, double ts) {
  const std::vector<SourceSpectrumConsumer> consumers = ExcitationPower_Consumers();
  std::size_t k = 0;
  for (std::size_t e = 0; e < list.size(); ++e) {
    if (!Excitation_KeyMatches(list[e].group, d)) continue;
    const Excitation_ReportSum& r = sums[k++];
    const float M = r.fieldSum, S = r.value;
    recordDecay(window, peak, int(e), n, M);
    if (!list[e].name.empty() && files.present()) {
      Data_Stream& out = files.stream(c, g);
      out.writeF32(M);
      out.writeF32(S);
    }
    for (const SourceSpectrumConsumer& s : consumers)
      SourceSpectrum_Accumulate(*s.table, s.freqs, s.freqCount, int(e), pm, M, tm, ps, S, ts);
  }
}

}  // namespace

void Excitation_Power_Output_Connector(int n, int d, int g, int c) {
  // The workers' order: H half-step time, the H-side source reports, E
  // half-step time, the E-side source reports.  With --without-sleep there
  // is neither the wait nor the timing reduction, on either side.
  Conv_WindowIndex = Conv_WindowSteps > 0 ? n / Conv_WindowSteps : 0;
  const double dt = double(Case_TimeStep);
  ExcitationDecayState& decay = ExcitationPower_Decay;
  if (Cli_WithSleep) sleepingWait(Sleep_EstimateH);
  if (!ExcitationCurrent_Connector_List.empty())
    sourceBlock(ExcitationCurrent_Connector_List, ExcitationCurrent_Power_Connector(d), d, n,
                decay.currentWindow, decay.currentPeak, ExcitationPower_CurrentFiles, c, g,
                SourceSpectrumTable::kCurrentM, n * dt, SourceSpectrumTable::kCurrentS, (n - 0.5) * dt);
  if (Cli_WithSleep) sleepingWait(Sleep_EstimateE);
  if (!ExcitationVoltage_Connector_List.empty())
    sourceBlock(ExcitationVoltage_Connector_List, ExcitationVoltage_Power_Connector(d), d, n,
                decay.voltageWindow, decay.voltagePeak, ExcitationPower_VoltageFiles, c, g,
                SourceSpectrumTable::kVoltageM, (n + 0.5) * dt, SourceSpectrumTable::kVoltageS, n * dt);
  Excitation_Convergence_Connector(n, d, g, c);
}

// ---------------------------------------------------------------------------
// Resume

namespace {

int savedStep(int c, int g) { return Output_Saved_Step ? Output_Saved_Step[c][g] : 0; }

template <class List>
void restoreKind(ExcitationPowerFiles& files, const List& list, const std::vector<int>& lengths, int c, int g,
                 int groupId, std::vector<float>& window, std::vector<float>& peak) {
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
  for (int j = 0; j <= s; ++j)
    for (std::size_t e = 0; e < list.size(); ++e) {
      if (list[e].name.empty() || !Excitation_KeyMatches(list[e].group, groupId)) continue;
      const float M = in.readF32();
      in.readF32();
      const int t = j - w * W;
      if (W > 0 && t >= 0 && w >= Conv_MinPeriods)
        window[(e * ExcitationPower_WindowRows + std::size_t(row)) * std::size_t(W) + std::size_t(t)] = M;
      float& p = peak[e];
      if (std::fabs(M) > p) p = std::fabs(M);
    }
}

void seekKind(ExcitationPowerFiles& files, const std::vector<int>& lengths, int c, int g) {
  if (!files.present()) return;
  files.stream(c, g).seek((int64_t(savedStep(c, g)) + 1) * 4 * int64_t(lengths[std::size_t(g)]));
}

}  // namespace

void Excitation_Power_Restore_Connector(int c, int g, int groupId) {
  ExcitationDecayState& d = ExcitationPower_Decay;
  restoreKind(ExcitationPower_CurrentFiles, ExcitationCurrent_Connector_List, ExcitationPower_CurrentRecordLength,
              c, g, groupId, d.currentWindow, d.currentPeak);
  restoreKind(ExcitationPower_VoltageFiles, ExcitationVoltage_Connector_List, ExcitationPower_VoltageRecordLength,
              c, g, groupId, d.voltageWindow, d.voltagePeak);
}

void Excitation_Power_Seek_Connector(int c, int g) {
  seekKind(ExcitationPower_CurrentFiles, ExcitationPower_CurrentRecordLength, c, g);
  seekKind(ExcitationPower_VoltageFiles, ExcitationPower_VoltageRecordLength, c, g);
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

}  // namespace

void OutputIndex_Excitation_Power(XmlWriter& w) {
  w.queueAttribute("domain", "0");
  w.queueAttribute("directory", Output_FolderName + "/Excitation");
  w.startElement("Excitation_Power");
  if (!ExcitationPlanar_Connector_List && ExcitationVoltage_Connector_List.empty() &&
      ExcitationCurrent_Connector_List.empty()) {
    // No kind is present: the bare element.
    w.endEmptyElement();
    return;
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
  w.endElement();  // Excitation_Power
}
