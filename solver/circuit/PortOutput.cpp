// Process 0's waveguide-port results: per port (records 115 and 131) the
// samples of every run in Port_Output_c_g.dat, and at the end of a run
// (and at every intermediate write) the modal impedances and S-parameters
// in Port_S_Para_Output.dat, one record per run overwritten in place, with
// Optimization/S_para_opt.dat in port-scan cases.  The S-parameter writer
// also runs in a check mode at every convergence window end.
#include <QFile>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "Case_PortOutput.h"
#include "Circuit_Output.h"
#include "Port_Ecc.h"
#include "Port_ResultFile.h"
#include "LumpedWavePort.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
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
#include "index/OutputIndex.h"
#include "sources/Case_PlaneWave.h"

using cf = std::complex<float>;
using cd = std::complex<double>;

// Collects the waveguide ports' voltages and currents on process 0, stores them per run and turns
// them into impedances and S-parameters. Each step's update joins the workers' reductions, scales
// the sums, and appends them to the sample file and to the records' series, while tracking peaks
// for the decay test. The S-parameter functions relate those series to the driven port's first
// mode, and finish() then either tests convergence or writes the records. Initialisation must
// precede the updates, a reset each new run, and a seek each write, because finish() writes at the
// current stream position.
float Port_Output_PeakV = 0.0f, Port_Output_PeakI = 0.0f, Port_Output_PeakDV = 0.0f,
      Port_Output_PeakDI = 0.0f;
// Indexed by the port's position in the list, then by frequency. The Source tables hold the driven
// port's spectra, computed over the sample count of the port in that row; the other four hold the
// port's own spectra and are stored only for ports other than the driven one.
std::vector<std::vector<cf>> Port_Output_SpecSourceV, Port_Output_SpecSourceDV, Port_Output_SpecSourceI,
    Port_Output_SpecSourceDI, Port_Output_SpecV, Port_Output_SpecDV, Port_Output_SpecI, Port_Output_SpecDI;
// Indexed by configuration, group, port, mode and frequency: the S magnitudes kept from one
// convergence check to the next. Code here reaches them through prevRow, which checks the bounds.
std::vector<std::vector<std::vector<std::vector<std::vector<float>>>>> Port_Output_SMagnitudes;

namespace {

using PortFile = Port_ResultFile;

PortFile g_sPara, g_sParaOpt;
// Indexed by configuration, then by group. Callers of sampleFile treat a null result as a run
// without a sample file and go on without writing.
std::vector<std::vector<std::unique_ptr<PortFile>>> g_samples;
// Keeps the files from being opened again for a later pass through configuration 0;
// Port_Output_Free_Connector clears it.
bool g_initialised = false;
// The reduction buffers of the per-step exchange.
std::vector<double> g_zeros, g_received;

int frequencyCount() { return Case_FieldFreqCount > 0 ? Case_FieldFreqCount : 0; }

PortFile* sampleFile(int c, int g) { return Port_ResultFile_Sample(g_samples, c, g); }

bool openFile(PortFile& f, const std::string& path, bool keep, bool truncate) {
  return Port_ResultFile_Open(f, path, keep, truncate, "waveguide port");
}

void flushChecked(PortFile& f) { Port_ResultFile_Flush(f, "waveguide port"); }

void closeFile(PortFile& f) { Port_ResultFile_Close(f, "waveguide port"); }

int totalModes() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) n += r->modeCount;
  return n;
}

// Every group (but the all-excited one of a job with several groups)
// drives exactly one waveguide port, with no plane wave.  Sets
// Port_OnePortPerGroup and leaves Port_Excitation_GroupCount as it was.
bool onePortTest() {
  // The counting call overwrites the run's own group count, which decides the record size in
  // Port_Output_SParaOffset and in finish(), so it is saved here and put back at the end.
  const int runCount = Port_Excitation_GroupCount;
  const int G = int(Group_Map.size());
  bool pass = true;
  for (int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    Port_Excitation_CountInGroup(k);
    if (Port_Excitation_GroupCount == 1 && !PlaneWave_Enabled()) {
      Port_OnePortPerGroup = 1;
    } else {
      pass = false;
      Port_OnePortPerGroup = LumpedWavePort_Connector_List ? 1 : 0;
    }
  }
  Port_Excitation_GroupCount = runCount;
  return pass;
}

const float* widthsOf(int a) { return a == 0 ? Grid_CellWidthX : (a == 1 ? Grid_CellWidthY : Grid_CellWidthZ); }

// The cells between the port plane and the measurement plane.
float measureDistance(const PortOutputRecord& r) {
  // An excited positive port with refPlane 10 and three shift cells sums cells 7, 8 and 9; an
  // excited negative one sums cells 10, 11 and 12. For a port that is not excited the two sides
  // are exchanged. Cells outside the grid add nothing.
  if (r.shiftCells <= 0) return 0.0f;
  const bool below = r.excited ? !r.positive : r.positive;
  const int first = below ? r.refPlane : r.refPlane - r.shiftCells;
  const float* w = widthsOf(r.axis);
  float L = 0.0f;
  for (int i = first; i < first + r.shiftCells; ++i)
    if (w && i >= 0 && i < Case_CellCount[r.axis]) L += w[i];
  return L;
}

// Each mirror face the port touches contributes a factor sqrt(2), so two faces give 2. The updates
// scale voltage and current alike: their ratio is unchanged, while a power V I* doubles with each
// face.
void symmetryFactor(PortOutputRecord& r) {
  auto mirror = [](int face) { return Face_KindGlobal[face] == 1 || Face_KindGlobal[face] == 3; };
  const int ha = (r.axis + 1) % 3, va = (r.axis + 2) % 3;
  double f = 1.0;
  // The port face touches a mirror face: its first node on the lower face,
  // its last node on the upper one.
  if (mirror(2 * ha) && r.hStart == 0) f *= 1.414213562373095;
  if (mirror(2 * va) && r.vStart == 0) f *= 1.414213562373095;
  // N cells have nodes 0 to N, so the last node equals the cell count on the upper face: with 40
  // cells, a start of 30 and 11 nodes give 30 + 11 - 1 = 40.
  if (mirror(2 * ha + 1) && r.hStart + r.hCount - 1 == Case_CellCount[ha]) f *= 1.414213562373095;
  if (mirror(2 * va + 1) && r.vStart + r.vCount - 1 == Case_CellCount[va]) f *= 1.414213562373095;
  r.symmetryFactor = float(f);
}

int openFiles() {
  g_initialised = true;
  const std::string folder = Output_FolderPath + "/Port_Output";
  if (!Dir_EnsureExists(folder.c_str())) {
    std::printf("Cannot create the folder %s for the waveguide port results.\n", folder.c_str());
    std::fflush(stdout);
    return 0;
  }
  const bool keep = Run_ResumeRequested != 0;
  // At least one configuration and one group are assumed, so an empty map still gets one sample
  // file.
  const int C = std::max(1, int(Opt_ConfigMap.size())), G = std::max(1, int(Group_Map.size()));
  g_samples.clear();
  g_samples.resize(std::size_t(C));
  for (int ci = 0; ci < C; ++ci) {
    g_samples[std::size_t(ci)].resize(std::size_t(G));
    for (int gi = 0; gi < G; ++gi) {
      auto f = std::make_unique<PortFile>();
      const std::string name = folder + "/Port_Output_" + std::to_string(ci) + "_" + std::to_string(gi) + ".dat";
      if (!openFile(*f, name, keep, true)) return 0;
      g_samples[std::size_t(ci)][std::size_t(gi)] = std::move(f);
    }
  }
  // Run for its side effect as well: it sets Port_OnePortPerGroup even when none of the optional
  // files below is wanted.
  const bool pass = onePortTest();
  const int nf = frequencyCount();
  // Opened without the truncate request that the sample files get, because its records are placed
  // by seeking to a fixed offset per run.
  if (!openFile(g_sPara, folder + "/Port_S_Para_Output.dat", keep, false)) return 0;
  int excited = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->excited) ++excited;
  // Needs three groups and exactly two excited ports, on top of the one-port test and at least one
  // frequency.
  if (pass && Group_Map.size() == 3 && excited == 2 && nf >= 1 && !Port_Ecc_Open(folder, "waveguide port")) return 0;
  if (pass && nf >= 1 && Case_PortScan) {
    const std::string opt = Output_FolderPath + "/Optimization";
    if (!Dir_EnsureExists(opt.c_str())) {
      std::printf("Cannot create the folder %s for the port-scan results.\n", opt.c_str());
      std::fflush(stdout);
      return 0;
    }
    if (!openFile(g_sParaOpt, opt + "/S_para_opt.dat", keep, false)) return 0;
  }
  const std::size_t P = std::size_t(Port_Output_Count());
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    // One entry per mode. A record that has not been through this has empty vectors, which is how
    // the update functions recognise a port that is not initialised.
    const std::size_t M = std::size_t(std::max(r->modeCount, 0));
    r->peaks.assign(M, {0.0f, 0.0f, 0.0f, 0.0f});
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent, &r->sParameterDb})
      v->assign(M, {});
    r->sParameter.assign(M, {});
    r->impedance.assign(M, {});
    symmetryFactor(*r);
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    t->assign(P + 1, std::vector<cf>(std::size_t(nf) + 1, cf(0.0f, 0.0f)));
  // Grown when too short but not shrunk, so entries beyond this job's frequency count may exist;
  // the loops here stop at that count.
  if (Conv_PortPowerSum.size() < std::size_t(nf)) Conv_PortPowerSum.assign(std::size_t(nf), 0.0f);
  return 1;
}

// The per-configuration exchange with the workers' Output_Port_Init.
void exchangeMedia() {
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    int zero = 0, w = 0;
    float none = 0.0f, mu = 0.0f, eps = 0.0f;
    Comm_Reduce(&zero, &w, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &mu, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &eps, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (w <= 0) {
      std::printf("Warning: no worker holds waveguide port %s; its medium is taken as vacuum.\n",
                  r->name.c_str());
      std::fflush(stdout);
      r->mediumMu = r->mediumEps = 1.0f;
    } else {
      // The sums are averaged over the workers that hold the port: two holders that each report
      // 2.2 give 4.4 / 2 = 2.2.
      r->mediumMu = mu / float(w);
      r->mediumEps = eps / float(w);
    }
    const float L = measureDistance(*r);
    const float product = r->mediumEps * r->mediumMu;
    const double speed = 299795600.0 / std::sqrt(double(product));
    float travel = float(double(L) / speed);
    // The conversion cuts off the fraction, so a travel time of 100.7 steps gives a delay of 100.
    r->delaySteps = int(double(L / Case_TimeStep) / speed);
    // The workers receive this value without using it, yet the broadcast belongs to the sequence:
    // dropping it on one side only would put the later collectives out of step.
    Comm_Bcast(&travel, 1, MPI_FLOAT, 0, Mpi_ActiveComm);
    int terminators = 0;
    float offsets = 0.0f;
    Comm_Reduce(&zero, &terminators, 1, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&none, &offsets, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (terminators) r->terminated = 1;
    // Divided by the number of all workers and not by w, because workers that hold no part of the
    // port send their offset too.
    r->measureOffset = offsets / float(Mpi_WorkerCount > 0 ? Mpi_WorkerCount : 1);
  }
}

// Returns null for any index outside the table, so a run without stored magnitudes is skipped by
// the callers instead of being read out of bounds.
std::vector<float>* prevRow(int c, int g, std::size_t p, std::size_t m) {
  if (c < 0 || g < 0 || std::size_t(c) >= Port_Output_SMagnitudes.size()) return nullptr;
  auto& cg = Port_Output_SMagnitudes[std::size_t(c)];
  if (std::size_t(g) >= cg.size() || p >= cg[std::size_t(g)].size()) return nullptr;
  auto& modes = cg[std::size_t(g)][p];
  return m < modes.size() ? &modes[m] : nullptr;
}

void takePeak(float& global, float& own, double x) {
  // A NaN sample fails both comparisons and therefore cannot become a peak.
  const double a = std::fabs(x);
  if (a > double(global)) global = float(a);
  if (a > double(own)) own = float(a);
}

}  // namespace

// The files are opened once, at configuration 0, but the media are exchanged on each call, since
// the workers' Output_Port_Init takes part in one exchange per call. Without ports there is
// nothing to match and the call succeeds.
int Port_Output_Init_Connector(int c) {
  if (!Port_Output_Connector_List) return 1;
  if (c == 0 && !g_initialised && !openFiles()) return 0;
  exchangeMedia();
  return 1;
}

// Empties the series and results of all ports, and zeroes the peaks, the spectra and the stored
// magnitudes of this run. The per-mode vectors keep their outer size, which the updates test to
// see that a port is initialised. The files are not touched.
void Port_Output_Reset_Connector(int c, int g) {
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t p = 0;
  Port_Output_PeakV = Port_Output_PeakI = Port_Output_PeakDV = Port_Output_PeakDI = 0.0f;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m)
      if (std::vector<float>* row = prevRow(c, g, p, m))
        std::fill(row->begin(), row->begin() + std::ptrdiff_t(std::min(nf, row->size())), 0.0f);
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent, &r->sParameterDb})
      for (auto& x : *v) x.clear();
    for (auto& x : r->sParameter) x.clear();
    for (auto& x : r->impedance) x.clear();
    for (auto& pk : r->peaks) pk = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    for (auto& v : *t) {
      v.resize(nf + 1, cf(0.0f, 0.0f));
      std::fill(v.begin(), v.end(), cf(0.0f, 0.0f));
    }
}

// Receives one step of every port and appends it in list order, then mode order;
// Port_Output_Restore_Connector relies on this layout. The argument c selects the sample file,
// while k is the group id that is compared with the ports' keys.
void Port_Output_Update_Connector(int n, int c, int g, int k) {
  if (Port_Output_PathMode) {
    Port_Output_UpdatePath_Connector(n, c, g, k);
    return;
  }
  PortFile* f = sampleFile(c, g);
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    const std::size_t M = std::size_t(std::max(r->modeCount, 0));
    if (g_zeros.size() < M) g_zeros.assign(M, 0.0);
    // Cleared and sized for this port's four groups of M values, which are laid out as I, V, dI,
    // dV just as on the workers.
    g_received.assign(4 * M, 0.0);
    double* I = g_received.data();
    double* V = I + M;
    double* dI = V + M;
    double* dV = dI + M;
    const int count = int(M);
    Comm_Reduce(g_zeros.data(), I, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), V, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), dI, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(g_zeros.data(), dV, count, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    // The test stands after the reductions on purpose: leaving earlier would skip collectives that
    // the workers have already entered and mix up the ports that follow.
    if (r->voltage.size() < M) continue;  // not initialised
    const double sym = double(r->symmetryFactor);
    const bool reverse = k != r->key && k != Group_AllExcitedId;
    for (std::size_t m = 0; m < M; ++m) {
      double i = I[m] * sym, v = V[m] * sym, di = dI[m] * sym, dv = dV[m] * sym;
      if (reverse) {
        i = -i;
        di = -di;
      }
      if (f) {
        // Four floats, 16 bytes per mode and step. The symmetry factor and the sign change are
        // already applied, so a resumed run reads back the same values that the series hold.
        f->stream->writeF32(float(i));
        f->stream->writeF32(float(v));
        f->stream->writeF32(float(di));
        f->stream->writeF32(float(dv));
      }
      r->voltage[m].push_back(float(v));
      r->voltageDerivative[m].push_back(float(dv));
      r->current[m].push_back(float(i));
      r->currentDerivative[m].push_back(float(di));
      std::array<float, 4>& pk = r->peaks[m];
      takePeak(Port_Output_PeakV, pk[0], v);
      takePeak(Port_Output_PeakI, pk[1], i);
      takePeak(Port_Output_PeakDV, pk[2], dv);
      takePeak(Port_Output_PeakDI, pk[3], di);
    }
  }
  // Called once all ports have been appended, so the capture sees the complete step.
  TDR_Capture_Port_Output(n, k, g);
}

// In path mode a port yields one current and one voltage, 8 bytes per step. The offsets used on
// resume count 8 bytes per mode, so the two agree as long as each port has a single mode.
void Port_Output_UpdatePath_Connector(int n, int c, int g, int k) {
  PortFile* f = sampleFile(c, g);
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    float zero = 0.0f, V = 0.0f, I = 0.0f;
    Comm_Reduce(&zero, &V, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&zero, &I, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    if (r->pathVoltage.empty()) continue;  // not initialised
    V *= r->symmetryFactor;
    I *= r->symmetryFactor;
    if (f) {
      f->stream->writeF32(I);
      f->stream->writeF32(V);
    }
    std::array<float, 4>& pk = r->peaks[0];
    takePeak(Port_Output_PeakV, pk[0], double(V));
    takePeak(Port_Output_PeakI, pk[1], double(I));
    r->pathVoltage[0].push_back(V);
    r->pathCurrent[0].push_back(I);
  }
  TDR_Capture_Port_Output(n, k, g);
}

// Only flushes the run's samples; the file stays open until Port_Output_Free_Connector.
void Port_Output_Close_Connector(int c, int g) {
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
}

int64_t Port_Output_SParaOffset(int c, int g) {
  const int G = int(Group_Map.size());
  // An all-excited group that was added to the job gets no record, so it is left out of the stride
  // between configurations.
  const int Gp = (Group_AllExcitedAdded != 0 && G > 1) ? G - 1 : G;
  const int64_t nf = frequencyCount(), Mt = totalModes();
  // Five floats per frequency and mode when the run drives one port, otherwise the two impedance
  // parts only; finish() has to write the same amount. With 10 frequencies, 2 modes and 20 bytes a
  // record takes 400 bytes, so configuration 1, group 0 with Gp = 2 starts at byte 800.
  const int64_t L = (Port_Excitation_GroupCount == 1 && nf >= 1 ? 20 : 8) * nf * Mt;
  return (int64_t(c) * Gp + g) * L;
}

// Sets the position at which the next write by finish() starts. Without this call before a
// repeated write, the new record would follow the previous one instead of replacing it.
void Port_Output_Seek_Connector(int c, int g) {
  if (!Port_Output_Connector_List) return;
  if (g_sPara.open()) g_sPara.stream->seek(Port_Output_SParaOffset(c, g));
  const int64_t nf = frequencyCount();
  // This file has a stride of its own: two floats per value, and the full number of groups per
  // configuration, unlike Port_Output_SParaOffset.
  if (Case_PortScan && Port_Excitation_GroupCount == 1 && nf >= 1 && g_sParaOpt.open())
    g_sParaOpt.stream->seek((int64_t(c) * int64_t(Group_Map.size()) + g) * nf * totalModes() * 8);
}

// Tapers the stored series in place, so a second call on the same samples would apply the taper
// twice. The spectra of a modal run are cleared along with it.
void Port_Output_Window_Connector() {
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t i = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++i) {
    if (!Port_Output_PathMode)
      for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                      &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                      &Port_Output_SpecDI})
        if (i < t->size())
          std::fill((*t)[i].begin(), (*t)[i].begin() + std::ptrdiff_t(std::min(nf, (*t)[i].size())),
                    cf(0.0f, 0.0f));
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      std::vector<float>* series[4] = {nullptr, nullptr, nullptr, nullptr};
      if (Port_Output_PathMode) {
        if (m >= r->pathVoltage.size()) continue;
        series[0] = &r->pathVoltage[m];
        series[1] = &r->pathCurrent[m];
      } else {
        if (m >= r->voltage.size()) continue;
        series[0] = &r->voltage[m];
        series[1] = &r->current[m];
        series[2] = &r->voltageDerivative[m];
        series[3] = &r->currentDerivative[m];
      }
      const std::size_t N = series[0]->size();
      for (std::size_t j = 0; j < N; ++j) {
        // Half of a Hamming window: it starts at exactly 1 for j = 0 and falls to about 0.08 at
        // the last sample, for N = 100 to 0.0805. The early part of the signal is thus kept and
        // the end faded out.
        const float w = float(0.54 + 0.46 * std::cos(3.141592654 * double(j) / (double(N) + 0.5)));
        for (std::vector<float>* x : series)
          if (x && j < x->size()) (*x)[j] *= w;
      }
    }
  }
}

// The stream still belongs to the file object, so the pointer must not be used after
// Port_Output_Free_Connector.
Data_Stream* Port_Output_SParaStream() { return g_sPara.open() ? g_sPara.stream.get() : nullptr; }

void Port_Output_Free_Connector() {
  closeFile(g_sPara);
  Port_Ecc_Close("waveguide port");
  closeFile(g_sParaOpt);
  for (auto& row : g_samples)
    for (auto& f : row)
      if (f) closeFile(*f);
  g_samples.clear();
  g_initialised = false;
  Port_Output_SMagnitudes.clear();
  // The list owns its records. The successor is read before the delete because the link is part of
  // the record.
  while (Port_Output_Connector_List) {
    PortOutputRecord* next = Port_Output_Connector_List->next;
    delete Port_Output_Connector_List;
    Port_Output_Connector_List = next;
  }
  for (auto* t : {&Port_Output_SpecSourceV, &Port_Output_SpecSourceDV, &Port_Output_SpecSourceI,
                  &Port_Output_SpecSourceDI, &Port_Output_SpecV, &Port_Output_SpecDV, &Port_Output_SpecI,
                  &Port_Output_SpecDI})
    t->clear();
  g_zeros.clear();
  g_received.clear();
}

int Port_Output_CheckDecay(int n) {
  int decayed = 1;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    for (std::size_t m = 0; m < r->peaks.size(); ++m) {
      const std::array<float, 4>& pk = r->peaks[m];
      if (Port_Output_PathMode) {
        if (m > 0 || r->pathVoltage.empty()) break;
        if (double(pk[0]) > 0.1 * double(Port_Output_PeakV))
          decayed = TimeSignal_CheckDecay(r->pathVoltage[0], n) && decayed;
        if (double(pk[1]) > 0.1 * double(Port_Output_PeakI))
          decayed = TimeSignal_CheckDecay(r->pathCurrent[0], n) && decayed;
        continue;
      }
      if (m >= r->voltage.size()) break;
      const float globals[4] = {Port_Output_PeakV, Port_Output_PeakI, Port_Output_PeakDV, Port_Output_PeakDI};
      const std::vector<float>* x[4] = {&r->voltage[m], &r->current[m], &r->voltageDerivative[m],
                                        &r->currentDerivative[m]};
      for (int q = 0; q < 4; ++q)
        if (double(pk[std::size_t(q)]) > 0.1 * double(globals[q]))
          decayed = TimeSignal_CheckDecay(*x[q], n) && decayed;
    }
  }
  return decayed;
}

namespace {

bool refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Gives -1 when no step is recorded for the run, which makes the byte counts derived from it, (S +
// 1) times the step size, come out as 0.
int savedStep(int c, int g) {
  if (!Output_Saved_Step || c < 0 || g < 0 || c >= Table_ConfigCount || g >= Table_GroupCount) return -1;
  return Output_Saved_Step[c][g];
}

// Bytes that one step occupies in a sample file over all ports: three modes take 48 in modal
// operation and 24 in path mode.
int64_t blockBytesPerStep() { return int64_t(Port_Output_PathMode ? 8 : 16) * totalModes(); }

}  // namespace

int64_t Port_Output_ResumeBytes() {
  if (!Port_Output_Connector_List) return 0;
  // One row of floats per mode plus one for the power sums: 2 modes and 10 frequencies need 4 * 10
  // * 3 = 120 bytes.
  return 4 * int64_t(frequencyCount()) * (int64_t(totalModes()) + 1);
}

// Writes the magnitudes in port, mode, frequency order and then the power sums. Missing values are
// written as 0, so the block has the length that Port_Output_ResumeBytes announces and the reader
// stays aligned.
bool Port_Output_WriteResume_Connector(int c, int g, Data_Stream& out) {
  if (!Port_Output_Connector_List) return out.ok();
  // The samples the checkpoint counts on are on disk before it is written.
  if (PortFile* f = sampleFile(c, g)) flushChecked(*f);
  const std::size_t nf = std::size_t(frequencyCount());
  std::size_t p = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p)
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      const std::vector<float>* row = prevRow(c, g, p, m);
      for (std::size_t k = 0; k < nf; ++k) out.writeF32(row && k < row->size() ? (*row)[k] : 0.0f);
    }
  for (std::size_t k = 0; k < nf; ++k) out.writeF32(k < Conv_PortPowerSum.size() ? Conv_PortPowerSum[k] : 0.0f);
  return out.ok();
}

bool Port_Output_ReadResume_Connector(int c, int g, Data_Stream& in, std::string* why) {
  const int64_t needed = Port_Output_ResumeBytes();
  if (needed == 0) return true;
  if (!in.ok()) return refuse(why, "the stream failed before the waveguide port block");
  const std::size_t nf = std::size_t(frequencyCount());
  if (in.remaining() < needed) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the waveguide port block needs %lld bytes for %d modes and %d frequencies, %lld are left",
                  static_cast<long long>(needed), totalModes(), int(nf), static_cast<long long>(in.remaining()));
    return refuse(why, text);
  }
  // Read aside first: a refused block leaves the state as it was.
  std::vector<float> values(std::size_t(needed / 4));
  for (float& v : values) v = in.readF32();
  if (!in.ok()) return refuse(why, "the waveguide port block could not be read whole");
  const float* v = values.data();
  std::size_t p = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p)
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
      std::vector<float>* row = prevRow(c, g, p, m);
      // The read position advances even where no row exists, so the values of later modes still
      // land in the right place.
      for (std::size_t k = 0; k < nf; ++k, ++v)
        if (row && k < row->size()) (*row)[k] = *v;
    }
  for (std::size_t k = 0; k < nf; ++k, ++v)
    if (k < Conv_PortPowerSum.size()) Conv_PortPowerSum[k] = *v;
  return true;
}

// Rebuilds the series of a saved run from its sample file, for steps 0 to S. It returns true
// without doing anything when there are no ports or no resume was requested; on refusal the reason
// goes to why, if given.
bool Port_Output_Restore_Connector(int c, int g, std::string* why) {
  if (!Port_Output_Connector_List || !Run_ResumeRequested) return true;
  PortFile* f = sampleFile(c, g);
  const int S = savedStep(c, g);
  const int64_t needed = (int64_t(S) + 1) * blockBytesPerStep();
  if (!f) {
    if (needed > 0) return refuse(why, "the waveguide port sample file of the saved run is not open");
    return true;
  }
  // A longer file is accepted: samples after the saved step are not read, and
  // Port_Output_SeekSamples_Connector places the stream so that new steps overwrite them.
  if (f->file.size() < needed) {
    char text[300];
    std::snprintf(text, sizeof text, "%s holds %lld bytes, the %d saved steps need %lld",
                  f->file.fileName().toStdString().c_str(), static_cast<long long>(f->file.size()), S + 1,
                  static_cast<long long>(needed));
    return refuse(why, text);
  }
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    for (auto* v : {&r->voltage, &r->voltageDerivative, &r->current, &r->currentDerivative, &r->pathVoltage,
                    &r->pathCurrent})
      for (auto& x : *v) x.clear();
  f->stream->seek(0);
  for (int i = 0; i <= S; ++i)
    for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
      for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
        if (Port_Output_PathMode) {
          // The file has the current before the voltage. Values are read even if the record has no
          // series for the mode, which keeps the stream in step with the layout.
          const float cur = f->stream->readF32(), v = f->stream->readF32();
          if (m < r->pathVoltage.size()) {
            r->pathCurrent[m].push_back(cur);
            r->pathVoltage[m].push_back(v);
          }
        } else {
          const float cur = f->stream->readF32(), v = f->stream->readF32();
          const float dc = f->stream->readF32(), dv = f->stream->readF32();
          if (m < r->voltage.size()) {
            r->voltage[m].push_back(v);
            r->current[m].push_back(cur);
            r->voltageDerivative[m].push_back(dv);
            r->currentDerivative[m].push_back(dc);
          }
        }
      }
  if (!f->stream->ok()) return refuse(why, f->file.fileName().toStdString() + " could not be read back whole");
  return true;
}

void Port_Output_SeekSamples_Connector(int c, int g) {
  if (!Port_Output_Connector_List || !Run_ResumeRequested) return;
  PortFile* f = sampleFile(c, g);
  if (!f) return;
  // The first byte after the saved steps: with S = 99 and 48 bytes per step this is 4800, where
  // step 100 belongs. A run without a saved step starts at 0.
  f->stream->seek((int64_t(savedStep(c, g)) + 1) * blockBytesPerStep());
}

// ---- S-parameters --------------------------------------------------------------

namespace {

// The run's sample window: the last W samples of a periodic source.
std::vector<float> window(const std::vector<float>& x, std::size_t L) {
  // L is capped at the available samples. With 1000 samples, a periodic source and a window of 200
  // steps, samples 800 to 999 are copied; for other sources the copy starts at sample 0.
  L = std::min(L, x.size());
  std::size_t first = 0;
  if (Source_Periodic && Conv_WindowSteps > 0 && L > std::size_t(Conv_WindowSteps))
    first = L - std::size_t(Conv_WindowSteps);
  std::vector<float> out;
  out.reserve(L - first);
  for (std::size_t i = first; i < L; ++i) out.push_back(x[i]);
  return out;
}

void transform(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  Spectrum_DFT(window(x, L), out, Case_FieldFrequencies, frequencyCount(), Case_TimeStepUpdate);
}

// Does the same at the far-field frequencies. The list is copied into a float vector brought to
// exactly freqCount entries, so the transform cannot read past its end.
void farTransform(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  const int nff = FarField_Settings.freqCount;
  std::vector<float> freqs(FarField_Settings.freqList.begin(), FarField_Settings.freqList.end());
  freqs.resize(std::size_t(std::max(nff, 0)), 0.0f);
  Spectrum_DFT(window(x, L), out, freqs.data(), nff, Case_TimeStepUpdate);
}

// The currents come from H, sampled half a step before the voltages' E:
// their spectra are moved to the voltages' instants, exp(i pi f dt), so that
// a lossless guide's impedance is real.  The waves V -+ Z I of the modal
// S-parameters do not change.
void alignCurrent(std::vector<cf>& spectrum, const float* freqs, int count) {
  for (int j = 0; j < count && std::size_t(j) < spectrum.size(); ++j) {
    // At 10 GHz and a step of 1 ps the angle is 0.0314 rad, or 1.8 degrees.
    const double a = 3.141592653589793 * double(freqs[j]) * double(Case_TimeStepUpdate);
    spectrum[std::size_t(j)] = cf(cd(spectrum[std::size_t(j)]) * cd(std::cos(a), std::sin(a)));
  }
}

void transformCurrent(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  transform(x, L, out);
  alignCurrent(out, Case_FieldFrequencies, frequencyCount());
}

void farTransformCurrent(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  farTransform(x, L, out);
  std::vector<float> freqs(FarField_Settings.freqList.begin(), FarField_Settings.freqList.end());
  freqs.resize(std::size_t(std::max(FarField_Settings.freqCount, 0)), 0.0f);
  alignCurrent(out, freqs.data(), FarField_Settings.freqCount);
}

bool farFieldCondition() {
  return FarField_Settings.enabled && FarField_Settings.freqCount >= 1 &&
         (FarField_Settings.phiCut || FarField_Settings.thetaCut || FarField_Settings.threeD ||
          Mono_RCS_Settings.enabled);
}

// The outer tables are only enlarged, so what other groups and ports have stored stays valid.
void sizeFarTables(std::size_t g, std::size_t e) {
  const std::size_t nff = std::size_t(std::max(FarField_Settings.freqCount, 0));
  FarField_RequestRecord& F = FarField_Settings;
  if (F.excitedPort.size() <= g) F.excitedPort.resize(g + 1, 0);
  if (F.waveguideS.size() <= g) F.waveguideS.resize(g + 1);
  if (F.waveguideS[g].size() <= e) F.waveguideS[g].resize(e + 1);
  F.waveguideS[g][e].resize(nff);
  F.inputPower.resize(nff, 0.0f);
  // The rows of voltageSpectra are indexed by group in runs with one driven port but by excited
  // port in allExcitedPower, so the table has to cover the larger of the two indices.
  const std::size_t rows = std::max(g, e) + 1;
  if (F.voltageSpectra.size() < rows) F.voltageSpectra.resize(rows);
  for (auto& row : F.voltageSpectra) row.resize(nff);
}

// The result is a pair, not an ordinary complex number: the real part holds the magnitude and the
// imaginary part the phase in degrees, so 0.3 - 0.4i becomes (0.5, -53.13). A magnitude above 1 or
// not finite is replaced by 1, which leaves the phase as computed.
cf magnitudePhase(cf S) {
  float m = std::sqrt(S.real() * S.real() + S.imag() * S.imag());
  if (m > 1.0f || !std::isfinite(m)) m = 1.0f;
  return cf(m, std::atan2(S.imag(), S.real()) * 57.29578f);
}

// sqrt((a b) / (c d)) with the quotient in double precision.
cf modalImpedance(cf a, cf b, cf c, cf d) {
  const cf num = a * b, den = c * d;
  return std::sqrt(cf(cd(num) / cd(den)));
}

// The first excited port with the group's key is the reference; null means that the group drives
// no waveguide port, and the callers then leave without results.
const PortOutputRecord* referencePort(int d) {
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->excited == 1 && r->key == d) return r;
  return nullptr;
}

// The sample vectors of a record's mode: V, V', I, I' (path mode: V, I).
struct Samples {
  const std::vector<float>*V, *dV, *I, *dI;
};
Samples samplesOf(const PortOutputRecord& r, std::size_t m) {
  // Stands in for missing series, so the four pointers can be dereferenced in either mode. The
  // others point into the record and hold only while its vectors are not resized.
  static const std::vector<float> none;
  Samples s{&none, &none, &none, &none};
  if (Port_Output_PathMode) {
    if (m < r.pathVoltage.size()) s.V = &r.pathVoltage[m], s.I = &r.pathCurrent[m];
  } else if (m < r.voltage.size()) {
    s = {&r.voltage[m], &r.voltageDerivative[m], &r.current[m], &r.currentDerivative[m]};
  }
  return s;
}

void storeSpectrum(std::vector<std::vector<cf>>& table, std::size_t p, const std::vector<cf>& s) {
  if (p >= table.size()) return;
  for (std::size_t j = 0; j < s.size() && j < table[p].size(); ++j) table[p][j] = s[j];
}

// With all ports driven there is no single reference, so only the input power is formed: the sum
// of 0.5 Re(V I*) over the first mode of each excited port. A voltage of 2 and an in-phase current
// of 0.5 add 0.5.
void allExcitedPower() {
  if (!farFieldCondition()) return;
  FarField_RequestRecord& F = FarField_Settings;
  F.inputPower.assign(std::size_t(F.freqCount), 0.0f);
  std::size_t e = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    if (!r->excited) continue;
    const Samples s = samplesOf(*r, 0);
    std::vector<cf> V, I;
    farTransform(*s.V, s.V->size(), V);
    farTransformCurrent(*s.I, s.V->size(), I);
    sizeFarTables(0, e);
    F.waveguidePortFlag = 1;
    F.voltageSpectra[e] = V;
    for (std::size_t k = 0; k < V.size() && k < I.size(); ++k)
      F.inputPower[k] += 0.5f * (V[k] * std::conj(I[k])).real();
    // Counts excited ports only, so the rows of voltageSpectra are not list positions.
    ++e;
  }
}

// The dB pass, the power tests of the check mode and the two records of
// the write mode, shared by both measurement modes.
void finish(int c, int g, int* flag, bool write) {
  // Relies on the S-parameters already being magnitude and phase pairs, since the real part goes
  // straight into the logarithm.
  const std::size_t nf = std::size_t(frequencyCount());
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    for (std::size_t m = 0; m < r->sParameter.size(); ++m) {
      std::vector<float>& db = r->sParameterDb[m];
      db.assign(nf, 0.0f);
      float lo = 1e20f, hi = -1e20f;
      for (std::size_t j = 0; j < nf && j < r->sParameter[m].size(); ++j) {
        db[j] = 20.0f * std::log10(r->sParameter[m][j].real());
        if (std::isfinite(db[j])) {
          lo = std::min(lo, db[j]);
          hi = std::max(hi, db[j]);
        }
      }
      for (float& x : db)
        if (!std::isfinite(x)) x = x < 0.0f ? lo : hi;
    }
  if (!write) {
    const std::size_t P = std::size_t(Port_Output_Count());
    for (std::size_t j = 0; j < nf; ++j) {
      float s = 0.0f;
      // The power sum takes the first mode of each port: magnitudes 0.6 and 0.8 give 0.36 + 0.64 =
      // 1.
      for (std::size_t p = 0; p < P; ++p)
        if (const std::vector<float>* row = prevRow(c, g, p, 0))
          if (j < row->size()) s += (*row)[j] * (*row)[j];
      if (j < Conv_PortPowerSum.size()) {
        const float d = std::fabs(s - Conv_PortPowerSum[j]);
        // Written as a negated comparison so that a NaN difference also clears the flag. The new
        // sum then replaces the old one, which makes each check compare with the one before it.
        if (!(Conv_Threshold > d)) *flag = 0;
        Conv_Value = std::max(Conv_Value, d);
        Conv_SParaValue = std::max(Conv_SParaValue, d);
        Conv_PortPowerSum[j] = s;
      }
    }
    if (Conv_PowerCheck && !Source_WindowEnabled && P > 1) {
      // Starting from 1 means that only a shortfall counts: sums of 0.98 and 1.01 give x = 0.98
      // and a deviation of 0.02.
      float x = 1.0f;
      for (std::size_t j = 0; j < nf && j < Conv_PortPowerSum.size(); ++j) x = std::min(x, Conv_PortPowerSum[j]);
      const float d = std::fabs(x - 1.0f);
      if (!(Conv_Threshold > d)) *flag = 0;
      Conv_Value = std::max(Conv_Value, d);
      Conv_PowerValue = std::max(Conv_PowerValue, d);
    }
    return;
  }
  // The same condition as in Port_Output_SParaOffset; if the two differed, the records of
  // neighbouring runs would overlap or leave gaps.
  const bool full = Port_Excitation_GroupCount == 1 && nf > 0;
  for (std::size_t j = 0; j < nf; ++j)
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
      for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
        if (!g_sPara.open()) continue;
        // Values that were not computed are written as zeros, so the record keeps its fixed
        // length.
        const cf S = m < r->sParameter.size() && j < r->sParameter[m].size() ? r->sParameter[m][j] : cf(0, 0);
        const cf Z = m < r->impedance.size() && j < r->impedance[m].size() ? r->impedance[m][j] : cf(0, 0);
        const float db = m < r->sParameterDb.size() && j < r->sParameterDb[m].size() ? r->sParameterDb[m][j] : 0;
        Data_Stream& o = *g_sPara.stream;
        if (full) {
          o.writeF32(S.real());
          o.writeF32(db);
          o.writeF32(S.imag());
        }
        o.writeF32(Z.real());
        o.writeF32(Z.imag());
      }
  flushChecked(g_sPara);
  if (Case_PortScan && full && g_sParaOpt.open()) {
    for (std::size_t j = 0; j < nf; ++j)
      for (int id : Group_Map)
        for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
          if (r->key != id) continue;
          for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
            const cf S = m < r->sParameter.size() && j < r->sParameter[m].size() ? r->sParameter[m][j] : cf(0, 0);
            // Turns magnitude and degrees back into real and imaginary parts: 0.5 at 90 degrees
            // gives 0 and 0.5.
            g_sParaOpt.stream->writeF32(S.real() * std::cos(S.imag() * 0.017453292f));
            g_sParaOpt.stream->writeF32(S.real() * std::sin(S.imag() * 0.017453292f));
          }
        }
  }
  flushChecked(g_sParaOpt);
}

}  // namespace

// Computes the run's impedances and S-parameters from the series, with d as the driven group's id.
// Mode 1 writes the records and fills the far-field tables; any other mode only compares with the
// previous check and clears the flag where a value has not settled. The flag starts at 1 and keeps
// that value on the early returns.
void Port_Output_SPara_Connector(int c, int d, int g, int* flag, int lastCheckStep, int mode) {
  if (Port_Output_PathMode) {
    Port_Output_SParaPath_Connector(c, d, g, flag, lastCheckStep, mode);
    return;
  }
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool write = mode == 1;
  const int G = int(Group_Map.size());
  if (d == Group_AllExcitedId && G > 1) {
    if (write && Port_Excitation_GroupCount == 1) allExcitedPower();
    return;
  }
  const PortOutputRecord* X = referencePort(d);
  if (!X || !g_initialised) return;
  const std::size_t nf = std::size_t(frequencyCount());
  const bool far = write && farFieldCondition() && Port_Excitation_GroupCount == 1 && nf > 0;
  FarField_RequestRecord& F = FarField_Settings;
  const Samples ref = samplesOf(*X, 0);
  std::size_t p = 0, e = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    const std::size_t ep = e;
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)) && m < r->sParameter.size(); ++m) {
      r->sParameter[m].clear();
      r->impedance[m].assign(nf, cf(0.0f, 0.0f));
      // The row is left out when writing, so an intermediate write does not disturb the values
      // that the next convergence check compares with.
      std::vector<float>* row = write ? nullptr : prevRow(c, g, p, m);
      const Samples own = samplesOf(*r, m);
      // One length for all transforms of this mode, so the reference and the port's own spectra
      // cover the same samples and their ratio has a common time origin.
      const std::size_t L = own.V->size();
      std::vector<cf> A, B, C, D;
      transform(*ref.V, L, A);
      transform(*ref.dV, L, B);
      transformCurrent(*ref.I, L, C);
      transformCurrent(*ref.dI, L, D);
      if (r == X) {
        storeSpectrum(Port_Output_SpecSourceV, p, A);
        storeSpectrum(Port_Output_SpecSourceDV, p, B);
        storeSpectrum(Port_Output_SpecSourceI, p, C);
        storeSpectrum(Port_Output_SpecSourceDI, p, D);
        // Higher modes of the driven port are measured by their own series, so their result is
        // that mode's own reflection and not a ratio to the first mode.
        if (m > 0) {
          transform(*own.V, L, A);
          transform(*own.dV, L, B);
          transformCurrent(*own.I, L, C);
          transformCurrent(*own.dI, L, D);
        }
        for (std::size_t j = 0; j < nf; ++j) {
          const cf Z = modalImpedance(A[j], B[j], C[j], D[j]);
          // The reflected wave over the incident one: V = 1, I = 0.01 and Z = 50 give 0.5 / 1.5 =
          // 0.333.
          const cf S = (A[j] - Z * C[j]) / (A[j] + Z * C[j]);
          r->impedance[m][j] = Z;
          r->sParameter[m].push_back(magnitudePhase(S));
          if (row) Port_CheckValue(row, j, r->sParameter[m].back().real(), flag);
        }
      } else {
        std::vector<cf> E, Gs, Fs, H;
        transform(*own.V, L, E);
        transform(*own.dV, L, Gs);
        transformCurrent(*own.I, L, Fs);
        transformCurrent(*own.dI, L, H);
        storeSpectrum(Port_Output_SpecSourceV, p, A);
        storeSpectrum(Port_Output_SpecSourceDV, p, B);
        storeSpectrum(Port_Output_SpecSourceI, p, C);
        storeSpectrum(Port_Output_SpecSourceDI, p, D);
        storeSpectrum(Port_Output_SpecV, p, E);
        storeSpectrum(Port_Output_SpecDV, p, Gs);
        storeSpectrum(Port_Output_SpecI, p, Fs);
        storeSpectrum(Port_Output_SpecDI, p, H);
        for (std::size_t j = 0; j < nf; ++j) {
          const cf Z1 = modalImpedance(A[j], B[j], C[j], D[j]);
          const cf Z2 = modalImpedance(E[j], Gs[j], Fs[j], H[j]);
          // The wave received at this port, with its own impedance, over the wave sent into the
          // driven one. The currents of this port were negated on arrival, hence the plus sign in
          // the numerator.
          const cf S = cf(cd(E[j] + Z2 * Fs[j]) / cd(A[j] + Z1 * C[j]));
          r->impedance[m][j] = Z2;
          r->sParameter[m].push_back(magnitudePhase(S));
          if (row) Port_CheckValue(row, j, r->sParameter[m].back().real(), flag);
        }
      }
      // The far-field tables take the first mode of excited ports only, at the far-field
      // frequencies, which need transforms separate from those above.
      if (far && m == 0 && (r == X || r->excited)) {
        sizeFarTables(std::size_t(g), ep);
        std::vector<cf> a, b, cc, dd;
        farTransform(*ref.V, L, a);
        farTransform(*ref.dV, L, b);
        farTransformCurrent(*ref.I, L, cc);
        farTransformCurrent(*ref.dI, L, dd);
        if (r == X) {
          std::fill(F.inputPower.begin(), F.inputPower.end(), 0.0f);
          F.excitedPort[std::size_t(g)] = int32_t(ep);
          F.waveguidePortFlag = 1;
          for (std::size_t k = 0; k < a.size(); ++k) {
            const cf Z = modalImpedance(a[k], b[k], cc[k], dd[k]);
            // Stored as a plain complex ratio, unlike r->sParameter, which holds magnitude and
            // degrees.
            F.waveguideS[std::size_t(g)][ep][k] = (a[k] - Z * cc[k]) / (a[k] + Z * cc[k]);
            F.inputPower[k] = 0.5f * (a[k] * std::conj(cc[k])).real();
            F.voltageSpectra[std::size_t(g)][k] = a[k];
          }
        } else {
          std::vector<cf> e2, g2, f2, h2;
          farTransform(*own.V, L, e2);
          farTransform(*own.dV, L, g2);
          farTransformCurrent(*own.I, L, f2);
          farTransformCurrent(*own.dI, L, h2);
          for (std::size_t k = 0; k < a.size(); ++k) {
            const cf Z1 = modalImpedance(a[k], b[k], cc[k], dd[k]);
            const cf Z2 = modalImpedance(e2[k], g2[k], f2[k], h2[k]);
            F.waveguideS[std::size_t(g)][ep][k] = (e2[k] + Z2 * f2[k]) / (a[k] + Z1 * cc[k]);
          }
        }
      }
    }
    // Advanced after the port's modes are done; ep keeps the index that belongs to this port among
    // the excited ones.
    if (r->excited) ++e;
  }
  finish(c, g, flag, write);
}

void Port_Output_SParaPath_Connector(int c, int d, int g, int* flag, int, int mode) {
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool write = mode == 1;
  const int G = int(Group_Map.size());
  if (d == Group_AllExcitedId && G > 1) {
    if (write && Port_Excitation_GroupCount == 1) allExcitedPower();
    return;
  }
  const PortOutputRecord* X = referencePort(d);
  if (!X || !g_initialised) return;
  const std::size_t nf = std::size_t(frequencyCount());
  const bool far = write && farFieldCondition() && Port_Excitation_GroupCount == 1 && nf > 0;
  FarField_RequestRecord& F = FarField_Settings;
  // Both numbers express the 50 ohm reference: sqrt(50) and its inverse. V = 1 and I = 0.01 give
  // waves of 0.1414 - 0.0707 and 0.1414 + 0.0707, a reflection of 0.333.
  const float root = 7.071068f, invRoot = 1.0f / std::sqrt(50.0f);
  const Samples ref = samplesOf(*X, 0);
  std::size_t p = 0, e = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    const std::size_t ep = e;
    // Counted before the skip below, so an excited port without results still takes up its index.
    if (r->excited) ++e;
    if (r->sParameter.empty()) continue;
    r->sParameter[0].clear();
    r->impedance[0].assign(nf, cf(0.0f, 0.0f));
    std::vector<float>* row = write ? nullptr : prevRow(c, g, p, 0);
    const Samples own = samplesOf(*r, 0);
    const std::size_t L = own.V->size();
    std::vector<cf> V1, I1;
    transform(*ref.V, L, V1);
    transformCurrent(*ref.I, L, I1);
    storeSpectrum(Port_Output_SpecSourceV, p, V1);
    storeSpectrum(Port_Output_SpecSourceI, p, I1);
    std::vector<cf> V2, I2;
    if (r != X) {
      transform(*own.V, L, V2);
      transformCurrent(*own.I, L, I2);
      storeSpectrum(Port_Output_SpecV, p, V2);
      storeSpectrum(Port_Output_SpecI, p, I2);
    }
    for (std::size_t j = 0; j < nf; ++j) {
      const cf a1 = V1[j] * invRoot + root * I1[j];
      cf S, Z;
      if (r == X) {
        // The plain quotient of voltage and current at the port, which includes any standing wave;
        // path mode has no derivatives from which a modal impedance could be formed.
        Z = V1[j] / I1[j];
        S = (V1[j] * invRoot - root * I1[j]) / a1;
      } else {
        Z = V2[j] / I2[j];
        S = (V2[j] * invRoot + root * I2[j]) / a1;
      }
      r->impedance[0][j] = Z;
      r->sParameter[0].push_back(magnitudePhase(S));
      if (row) Port_CheckValue(row, j, r->sParameter[0].back().real(), flag);
    }
    // Fills the same tables as the modal version, with waves referred to 50 ohm in place of the
    // modal impedances.
    if (far && (r == X || r->excited)) {
      sizeFarTables(std::size_t(g), ep);
      std::vector<cf> a, b;
      farTransform(*ref.V, L, a);
      farTransformCurrent(*ref.I, L, b);
      if (r == X) {
        std::fill(F.inputPower.begin(), F.inputPower.end(), 0.0f);
        F.excitedPort[std::size_t(g)] = int32_t(ep);
        F.waveguidePortFlag = 1;
        for (std::size_t k = 0; k < a.size(); ++k) {
          F.waveguideS[std::size_t(g)][ep][k] = (a[k] * invRoot - root * b[k]) / (a[k] * invRoot + root * b[k]);
          F.inputPower[k] = 0.5f * (a[k] * std::conj(b[k])).real();
          F.voltageSpectra[std::size_t(g)][k] = a[k];
        }
      } else {
        std::vector<cf> v2, i2;
        farTransform(*own.V, L, v2);
        farTransformCurrent(*own.I, L, i2);
        for (std::size_t k = 0; k < a.size(); ++k)
          F.waveguideS[std::size_t(g)][ep][k] =
              (v2[k] * invRoot + root * i2[k]) / (a[k] * invRoot + root * b[k]);
      }
    }
  }
  finish(c, g, flag, write);
}
