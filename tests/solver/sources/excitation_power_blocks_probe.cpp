// Process 0's excitation-power step with every kind of report: a voltage
// source in each of two groups and a current loop (the workers' own
// reports), two waveguide ports and, unless the argument says "noplanar",
// three planar sheets of the case, whose worker reports are made here by
// mock senders with exactly the message sequences of the workers' port and
// sheet reports:
//   ports, per side: INT x P holder flags; per component x, y, z: FLOAT x P
//   field integrals, FLOAT x P source values, barrier;
//   sheets, per component of the side: INT x Q holder flags; per sheet
//   FLOAT field sum, FLOAT source value, barrier.
// The mock values are small binary fractions, so every sum is exact and
// process 0's running sums, holder counts, records, peaks, windows and
// spectra are compared exactly (spectra within 1e-5 of the offline
// transform).  Port 1 and sheet 1 have no holder on one worker (a count of
// 0 counts as 1: S stays 0, not NaN).  The port integrals change sign from
// pass to pass, so the peak sees the partial sums.  Without sheets neither
// side makes a planar call.  The collective traces of all processes must
// agree; "nosleep" runs without the sleeping wait on both sides.
#include <QCoreApplication>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "Probe_Field.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "sources/Planar_Excitation.h"
#include "support/big_endian_reader.h"

namespace {

using probe::Field;
using probe::FillPatternFields;

constexpr int kN = 8;
constexpr int kSteps = 12;
constexpr int kWindow = 4;

// ---- the mock ports (P = 2) ----
struct PortSpec {
  int group, modeKind;
  const char* name;
};
constexpr PortSpec kPorts[2] = {{0, 2, "p0"}, {1, 0, "p1"}};
constexpr int kP = 2;
// Port 0 lies on every worker, port 1 on every worker but the first.
bool HoldsPort(int i, int w) { return i == 0 || w >= 1; }
// Integral factor of the component passes: the running sum goes 3, -2, -1.
constexpr double kPassFactor[3] = {3.0, -5.0, 1.0};
// side 0: E, 1: H.
double PortIntegral(int side, int i, int pass, int n, int w) {
  return kPassFactor[pass] * (i + 1) * (side ? 1.0 : -2.0) * (n + 1) * 0.25 * (w + 1);
}
// The source value differs from pass to pass: only the last pass counts.
double PortSource(int side, int i, int pass, int n) { return (n + 1) * 0.5 * (i + 1) * (side ? 2 : 1) + 100 * pass; }

// ---- the sheets of the case (Q = 3) ----
struct SheetSpec {
  int group, component;
  const char* name;
};
constexpr SheetSpec kSheets[3] = {{0, 0, "s0"}, {0, 4, "s1"}, {1, 1, ""}};
constexpr int kQ = 3;
bool HoldsSheet(int j, int w) { return (w + j) % 2 == 0; }
double SheetIntegral(int j, int n, int w) { return (j + 1) * (n + 1) * 0.125 * (w + 1); }
double SheetSource(int j, int n) { return (j + 2) * (n + 1) * 0.25; }

int Workers() { return Mpi_ProcessCount - 1; }
int Holders(bool (*holds)(int, int), int i) {
  int h = 0;
  for (int w = 0; w < Workers(); ++w) h += holds(i, w) ? 1 : 0;
  return h;
}

// ---- the mock senders ----
void MockPortReport(int side, int n, int groupId) {
  const int w = Mpi_WorkerIndex;
  int flags[kP], none[kP];
  for (int i = 0; i < kP; ++i) flags[i] = HoldsPort(i, w) ? 1 : 0;
  Comm_Reduce(flags, none, kP, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  for (int pass = 0; pass < 3; ++pass) {
    float M[kP] = {0.0f, 0.0f}, S[kP] = {0.0f, 0.0f}, sink[kP];
    for (int i = 0; i < kP; ++i)
      if (HoldsPort(i, w) && Excitation_KeyMatches(kPorts[i].group, groupId)) {
        M[i] = float(PortIntegral(side, i, pass, n, w));
        S[i] = float(PortSource(side, i, pass, n));
      }
    Comm_Reduce(M, sink, kP, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(S, sink, kP, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// One component k of one side; every sheet of every group reports.
void MockSheetReport(int n, int k) {
  const int Q = Planar_Excitation_Count;
  if (Q == 0) return;
  const int w = Mpi_WorkerIndex;
  std::vector<int> flags(std::size_t(Q), 0), none(std::size_t(Q), 0);
  for (int j = 0; j < Q; ++j) flags[std::size_t(j)] = HoldsSheet(j, w) ? 1 : 0;
  Comm_Reduce(flags.data(), none.data(), Q, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  for (int j = 0; j < Q; ++j) {
    const bool drives = HoldsSheet(j, w) && kSheets[j].component == k;
    const float M = drives ? float(SheetIntegral(j, n, w)) : 0.0f;
    const float S = drives ? float(SheetSource(j, n)) : 0.0f;
    float sink = 0.0f;
    Comm_Reduce(&M, &sink, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(&S, &sink, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---- what process 0 must hold ----
// The port's measured value of one side: the sum of the three passes; with
// partial = true the largest magnitude of the partial sums.
double PortM(int side, int i, int n, int groupId, bool partial = false) {
  if (!Excitation_KeyMatches(kPorts[i].group, groupId)) return 0.0;
  double run = 0.0, peak = 0.0;
  for (int pass = 0; pass < 3; ++pass) {
    for (int w = 0; w < Workers(); ++w)
      if (HoldsPort(i, w)) run += PortIntegral(side, i, pass, n, w);
    peak = std::max(peak, std::fabs(run));
  }
  return partial ? peak : run;
}
double PortS(int side, int i, int n, int groupId) {
  if (!Excitation_KeyMatches(kPorts[i].group, groupId) || Holders(HoldsPort, i) == 0) return 0.0;
  return PortSource(side, i, 2, n);
}
// The sheet's measured and source values of one side (0 E, 1 H).
double SheetM(int side, int j, int n) {
  if ((kSheets[j].component >= 3) != (side == 1)) return 0.0;
  double m = 0.0;
  for (int w = 0; w < Workers(); ++w)
    if (HoldsSheet(j, w)) m += SheetIntegral(j, n, w);
  return m;
}
double SheetS(int side, int j, int n) {
  if ((kSheets[j].component >= 3) != (side == 1) || Holders(HoldsSheet, j) == 0) return 0.0;
  return SheetSource(j, n);
}

const float kFreqs[3] = {2.0e10f, 7.5e10f, 1.6e11f};

int Check(bool ok, const char* what, int group, int index, double got, double want) {
  if (ok) return 0;
  std::printf("MISMATCH %s (group %d, %d): %.9g, expected %.9g\n", what, group, index, got, want);
  return 1;
}

// A consumer's pair of arrays at position p, excitation e, against the
// offline transform of x[n] taken at (n + shift) dt.
int CheckSpectrum(const SourceSpectrumTable& t, int p, int e, const std::vector<double>& x, double shift,
                  const char* what, int group) {
  int failures = 0;
  double scale = 1e-30;
  for (double v : x) scale += std::fabs(v);
  for (int k = 0; k < 3; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      const double a = 6.283185308 * double(kFreqs[k]) * ((double(n) + shift) * double(Case_TimeStep));
      re += x[n] * std::cos(a);
      im -= x[n] * std::sin(a);
    }
    const double got[2] = {t.at(p, k, e), t.at(p + 1, k, e)}, want[2] = {re, im};
    for (int c = 0; c < 2; ++c)
      if (!(std::fabs(got[c] - want[c]) <= 1e-5 * scale)) {
        std::printf("MISMATCH %s spectrum of %d in group %d, position %d, frequency %d: %.9g, expected %.9g\n",
                    what, e, group, p + c, k, got[c], want[c]);
        ++failures;
      }
  }
  return failures;
}

using probe::ReadBigEndian;

// Process 0, after the run of group id: the decay state, the
// records and the spectra of the ports and sheets.
int CheckRun(int id, const SourceSpectrumTable& consumer, bool sheets, const std::string& folder) {
  int failures = 0;
  const ExcitationDecayState& d = ExcitationPower_Decay;
  const int W = d.windowSteps;
  // Peaks over the run and the samples of the last window (steps 8 .. 11).
  for (int i = 0; i < kP; ++i) {
    double peakA = 0.0, peakB = 0.0;
    for (int n = 0; n < kSteps; ++n) {
      peakA = std::max(peakA, PortM(0, i, n, id, true));
      peakB = std::max(peakB, PortM(1, i, n, id, true));
    }
    failures += Check(d.portPeakA[std::size_t(i)] == float(peakA), "port peak A", id, i, d.portPeakA[std::size_t(i)], peakA);
    failures += Check(d.portPeakB[std::size_t(i)] == float(peakB), "port peak B", id, i, d.portPeakB[std::size_t(i)], peakB);
    for (int t = 0; t < W; ++t) {
      const int n = 2 * W + t;
      const std::size_t at = std::size_t(i * W + t);
      failures += Check(d.portWindowA[at] == float(PortM(0, i, n, id)), "port window A", id, n, d.portWindowA[at],
                        PortM(0, i, n, id));
      failures += Check(d.portWindowB[at] == float(PortM(1, i, n, id)), "port window B", id, n, d.portWindowB[at],
                        PortM(1, i, n, id));
    }
  }
  // Port records: port 0 (mode kind 2) E M, E S, H M, H S; port 1 (mode
  // kind 0) H M, H S.
  {
    long bytes = 0;
    const std::vector<float> v = ReadBigEndian(folder + "/port_excitation_0_" + std::to_string(id) + ".dat", &bytes);
    const long perStep = id == 0 ? 16 : 8;
    failures += Check(bytes == perStep * kSteps, "port file length", id, 0, double(bytes), double(perStep * kSteps));
    if (bytes == perStep * kSteps)
      for (int n = 0; n < kSteps; ++n) {
        std::vector<double> want;
        if (id == 0)
          want = {PortM(0, 0, n, id), PortS(0, 0, n, id), PortM(1, 0, n, id), PortS(1, 0, n, id)};
        else
          want = {PortM(1, 1, n, id), PortS(1, 1, n, id)};
        for (std::size_t k = 0; k < want.size(); ++k) {
          const float got = v[std::size_t(n) * want.size() + k];
          failures += Check(got == float(want[k]) && !std::isnan(got), "port record value", id,
                            n * 10 + int(k), got, want[k]);
        }
      }
  }
  // Port spectra: the H side of every port, the E side of the group's.
  for (int i = 0; i < kP; ++i) {
    std::vector<double> em, es, hm, hs;
    for (int n = 0; n < kSteps; ++n) {
      em.push_back(PortM(0, i, n, id));
      es.push_back(PortS(0, i, n, id));
      hm.push_back(PortM(1, i, n, id));
      hs.push_back(PortS(1, i, n, id));
    }
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPortEM, i, em, 0.5, "port E M", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPortES, i, es, 0.0, "port E S", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPortHM, i, hm, 0.0, "port H M", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPortHS, i, hs, -0.5, "port H S", id);
  }
  if (!sheets) {
    long bytes = 0;
    ReadBigEndian(folder + "/planar_excitation_0_" + std::to_string(id) + ".dat", &bytes);
    failures += Check(bytes == -1, "planar file without sheets", id, 0, double(bytes), -1.0);
    return failures;
  }
  // Sheets: quantity A takes the sum of both sides, B the H side; every
  // sheet of every group reports, so the decay state covers them all.
  for (int j = 0; j < kQ; ++j) {
    double peakA = 0.0, peakB = 0.0;
    for (int n = 0; n < kSteps; ++n) {
      peakA = std::max({peakA, std::fabs(SheetM(0, j, n)), std::fabs(SheetM(0, j, n) + SheetM(1, j, n))});
      peakB = std::max(peakB, std::fabs(SheetM(1, j, n)));
    }
    failures += Check(d.planarPeakA[std::size_t(j)] == float(peakA), "sheet peak A", id, j, d.planarPeakA[std::size_t(j)], peakA);
    failures += Check(d.planarPeakB[std::size_t(j)] == float(peakB), "sheet peak B", id, j, d.planarPeakB[std::size_t(j)], peakB);
    for (int t = 0; t < W; ++t) {
      const int n = 2 * W + t;
      const std::size_t at = std::size_t(j * W + t);
      const double both = SheetM(0, j, n) + SheetM(1, j, n);
      failures += Check(d.planarWindowA[at] == float(both), "sheet window A", id, n, d.planarWindowA[at], both);
      failures += Check(d.planarWindowB[at] == float(SheetM(1, j, n)), "sheet window B", id, n, d.planarWindowB[at],
                        SheetM(1, j, n));
    }
    // The step values hold the last step.
    failures += Check(ExcitationPower_PlanarStepA[std::size_t(j)] == float(SheetM(0, j, kSteps - 1)) &&
                          ExcitationPower_PlanarStepB[std::size_t(j)] == float(SheetM(1, j, kSteps - 1)),
                      "sheet step values", id, j, ExcitationPower_PlanarStepA[std::size_t(j)], SheetM(0, j, kSteps - 1));
    const bool part = Excitation_KeyMatches(kSheets[j].group, id);
    std::vector<double> em, es, hm, hs;
    for (int n = 0; n < kSteps; ++n) {
      em.push_back(part ? SheetM(0, j, n) : 0.0);
      es.push_back(part ? SheetS(0, j, n) : 0.0);
      hm.push_back(SheetM(1, j, n));
      hs.push_back(SheetS(1, j, n));
    }
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPlanarEM, j, em, 0.5, "sheet E M", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPlanarES, j, es, 0.0, "sheet E S", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPlanarHM, j, hm, 0.0, "sheet H M", id);
    failures += CheckSpectrum(consumer, SourceSpectrumTable::kPlanarHS, j, hs, -0.5, "sheet H S", id);
  }
  // Records: the named sheets of the group, each the sums of both sides.
  long bytes = 0;
  const std::vector<float> v = ReadBigEndian(folder + "/planar_excitation_0_" + std::to_string(id) + ".dat", &bytes);
  const long perStep = id == 0 ? 16 : 0;
  failures += Check(bytes == perStep * kSteps, "planar file length", id, 0, double(bytes), double(perStep * kSteps));
  if (id == 0 && bytes == perStep * kSteps)
    for (int n = 0; n < kSteps; ++n)
      for (int j = 0; j < 2; ++j) {
        const double M = SheetM(0, j, n) + SheetM(1, j, n), S = SheetS(0, j, n) + SheetS(1, j, n);
        const float gotM = v[std::size_t(n * 4 + 2 * j)], gotS = v[std::size_t(n * 4 + 2 * j + 1)];
        failures += Check(gotM == float(M), "sheet record M", id, n * 10 + j, gotM, M);
        failures += Check(gotS == float(S) && !std::isnan(gotS), "sheet record S", id, n * 10 + j, gotS, S);
      }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const std::string mode = argc > 1 ? argv[1] : "sleep";
  const bool sleep = mode.find("nosleep") == std::string::npos;
  const bool sheets = mode.find("noplanar") == std::string::npos;
  Cli_WithSleep = sleep ? 1 : 0;
  const int workers = Workers();

  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = 0.001f;
  spec.dt = 1e-12f;
  spec.waveform = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
  if (workers == 4) spec.boxes = {{0, 2, 0, kN, 0, kN}, {2, 4, 0, kN, 0, kN}, {4, 6, 0, kN, 0, kN}, {6, kN, 0, kN, 0, kN}};
  if (workers == 2) spec.boxes = {{0, 4, 0, kN, 0, kN}, {4, kN, 0, kN, 0, kN}};
  Case_Writer extra;
  extra.eMaterials({});
  extra.portScan(2);
  for (int group = 0; group < 2; ++group) {
    Case_Writer::VoltageSource v;
    v.name = "v" + std::to_string(group);
    v.nodes = {1, 2 + 3 * group, 2, 4, 2 + 3 * group, 2};
    v.group = group;
    extra.voltageSource(v);
  }
  Case_Writer::CurrentSource loop = probe::SquareLoop();
  loop.group = 0;
  extra.currentSource(loop);
  if (sheets)
    for (const SheetSpec& s : kSheets) {
      Case_Writer::PlanarSource p;
      p.name = s.name;
      p.component = s.component;
      p.box = {1, 1, 3, 5, 5, 3};
      p.group = s.group;
      extra.planarSource(p);
    }
  spec.beforeEnd = extra.bytes();
  const std::string tag = std::to_string(workers) + "_" + mode;
  Case_FilePath = "excitation_power_blocks_" + tag + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  int failures = 0;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    // The waveguide ports have no case record yet: process 0's list by hand.
    std::vector<ExcitationPort_Connector_Node> ports(kP);
    for (int i = 0; i < kP; ++i) {
      ports[std::size_t(i)].groupId = kPorts[i].group;
      ports[std::size_t(i)].modeKind = kPorts[i].modeKind;
      ports[std::size_t(i)].name = kPorts[i].name;
      if (i + 1 < kP) ports[std::size_t(i)].next = &ports[std::size_t(i) + 1];
    }
    ExcitationPort_Connector_List = ports.data();
    Conv_WindowSteps = kWindow;
    Conv_MinPeriods = 1;
    Output_FolderPath = "excitation_power_blocks_out_" + tag;
    std::filesystem::remove_all(Output_FolderPath);
    Dir_EnsureExists(Output_FolderPath.c_str());
    Excitation_Power_SizeGroupTables_Connector();
    Init_Excitation_Power_Output_Connector(0);
    const std::vector<int> portLengths{4, 2}, planarLengths{sheets ? 4 : 0, 0};
    failures += Check(ExcitationPower_PortRecordLength == portLengths, "port record lengths", 0, 0,
                      ExcitationPower_PortRecordLength.empty() ? -1 : ExcitationPower_PortRecordLength[0], 4);
    failures += Check(ExcitationPower_PlanarRecordLength == planarLengths, "planar record lengths", 0, 0,
                      ExcitationPower_PlanarRecordLength.empty() ? -1 : ExcitationPower_PlanarRecordLength[0],
                      planarLengths[0]);
    SourceSpectrumTable consumer;
    consumer.allocate(3, int(ExcitationVoltage_Connector_List.size()), int(ExcitationCurrent_Connector_List.size()),
                      kP, sheets ? kQ : 0);
    ExcitationPower_RegisterConsumers(SpectrumKind::Plane, {{kFreqs, 3, &consumer}});
    int g = 0;
    for (int id : Group_Map) {
      Excitation_Power_Reset_Connector();
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = 1.0f;
        Excitation_Power_Output_Connector(n, id, g, 0);
      }
      for (ExcitationPowerFiles* t : {&ExcitationPower_PortFiles, &ExcitationPower_PlanarFiles})
        for (auto& row : t->files)
          for (auto& f : row) f->flush();
      failures += CheckRun(id, consumer, sheets, Output_FolderPath + "/Excitation");
      ++g;
    }
    Excitation_Power_Free_Connector();
    ExcitationPort_Connector_List = nullptr;
    std::printf(failures == 0 ? "excitation power blocks on %d workers: every pass as sent\n"
                              : "excitation power blocks on %d workers: passes differ\n",
                workers);
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    const int n3[3] = {Local_Nx + 4, Local_Ny + 4, Local_Nz + 4};
    Field e[3], h[3];
    for (int c = 0; c < 3; ++c) {
      e[c].allocate(n3[0], n3[1], n3[2]);
      h[c].allocate(n3[0], n3[1], n3[2]);
    }
    if (Planar_Excitation_Count != (sheets ? kQ : 0)) {
      std::printf("MISMATCH worker %d holds %d sheet records\n", Mpi_WorkerIndex, Planar_Excitation_Count);
      ++failures;
    }
    for (int id : Group_Map)
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = 1.0f;
        FillPatternFields(e, h, float(n + 1));
        const double busy = 1e-3 * Mpi_Rank;
        double none = 0.0;
        if (sleep) Comm_Reduce(&busy, &none, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
        ExcitationCurrent_Power(n, id, h[0].p(), h[1].p(), h[2].p());
        MockPortReport(1, n, id);
        // Without sheets the workers' own report runs: it makes no call.
        if (sheets)
          for (int k = 3; k < 6; ++k) MockSheetReport(n, k);
        else
          Planar_Excitation_RecordH(n, h[0].p(), h[1].p(), h[2].p());
        if (sleep) Comm_Reduce(&busy, &none, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
        ExcitationVoltage_Power(n, id, e[0].p(), e[1].p(), e[2].p());
        MockPortReport(0, n, id);
        if (sheets)
          for (int k = 0; k < 3; ++k) MockSheetReport(n, k);
        else
          Planar_Excitation_RecordE(n, e[0].p(), e[1].p(), e[2].p());
      }
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank != 0) {
    ExcitationVoltage_Free();
    ExcitationCurrent_Free();
    if (Planar_Excitation_Count > 0) Planar_FreeMem();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
