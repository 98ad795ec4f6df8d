// Process 0's per-step excitation records through the whole case path:
// three voltage sources in group 0 (two named, one unnamed) and one named
// source in group 1, run group by group for a few steps.  An independent
// reader decodes the written files: 16 bytes per step in group 0, 8 in
// group 1, each record M, S big-endian per named source, S exactly the
// source value the workers hold and M the field sum of the whole path.
// A named current loop in group 0 writes its own file.  A test consumer at
// three frequencies holds the transform of every source at the source's
// list index: the offline transform of the file's columns (M at
// (n + 0.5) dt, S at n dt for a voltage, S at (n - 0.5) dt for a current),
// and for the unnamed source that of its reported values.
// A restore at step 6 of group 0 rebuilds the peaks and window samples of
// the named sources bit for bit as the run had them at that step, and the
// seek places each file after that step's record; at the end of the job
// each file is cut where its run stopped writing.
// Argument "nosleep" runs without the sleeping wait on both sides; "short"
// restores at a step beyond the written records, which must stop the job
// naming the file.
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

#include "base/Memory_Alloc.h"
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
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "support/big_endian_reader.h"

namespace {

using probe::Field;
using probe::FillPatternFields;
using probe::Pattern;

constexpr int kN = 8;
constexpr int kSteps = 12;
constexpr int kSaved = 6;
constexpr int kSources = 4;
constexpr int kGroupOf[kSources] = {0, 0, 0, 1};

std::vector<Case_Writer::VoltageSource> Sources() {
  std::vector<Case_Writer::VoltageSource> v(kSources);
  v[0].name = "first";
  v[0].nodes = {1, 2, 2, 4, 2, 2};
  v[1].name = "";  // no record
  v[1].nodes = {3, 4, 4, 5, 4, 4};
  v[1].voltage = 3.0f;
  v[2].name = "second";
  v[2].nodes = {1, 6, 6, 3, 6, 6};
  v[2].voltage = 2.0f;
  v[2].delay = 1e-12f;
  v[3].name = "other group";
  v[3].nodes = {5, 5, 5, 7, 5, 5};
  for (std::size_t s = 0; s < v.size(); ++s) v[s].group = kGroupOf[s];
  return v;
}

Case_Writer::CurrentSource Loop() {
  Case_Writer::CurrentSource c = probe::SquareLoop();
  c.group = 0;
  return c;
}

const float kFreqs[3] = {2.0e10f, 7.5e10f, 1.6e11f};

// The offline transform of one quantity x[n] taken at (n + shift) dt.
void Transform(const std::vector<double>& x, double shift, double f, double& re, double& im) {
  re = im = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double a = 6.283185308 * f * ((double(n) + shift) * double(Case_TimeStep));
    re += x[n] * std::cos(a);
    im -= x[n] * std::sin(a);
  }
}

// The consumer's two arrays at position p, excitation e, against x.
int CheckSpectrum(const SourceSpectrumTable& t, int p, int e, const std::vector<double>& x, double shift,
                  const char* what) {
  int failures = 0;
  double scale = 0.0;
  for (double v : x) scale += std::fabs(v);
  for (int k = 0; k < 3; ++k) {
    double re, im;
    Transform(x, shift, kFreqs[k], re, im);
    const double got[2] = {t.at(p, k, e), t.at(p + 1, k, e)}, want[2] = {re, im};
    for (int c = 0; c < 2; ++c)
      if (!(std::fabs(got[c] - want[c]) <= 1e-5 * scale)) {
        std::printf("MISMATCH %s spectrum of source %d, position %d, frequency %d: %.9g, expected %.9g\n",
                    what, e, p + c, k, got[c], want[c]);
        ++failures;
      }
  }
  return failures;
}

float Window(int n) { return 0.9f - 0.05f * float(n); }

using probe::ReadBigEndian;

// M of an x path at interior y, z over the whole grid in step n.
double WholePathM(const Case_Writer::VoltageSource& s, int n) {
  const double w = Grid_CellWidthX[0];
  double m = 0.0;
  for (int i = s.nodes[0]; i < s.nodes[3]; ++i)
    m += w * w * w * Pattern(0, i, s.nodes[1], s.nodes[2]) * double(n + 1) / Case_TimeStepUpdate;
  return m * Window(n);
}

int Check(bool ok, const char* what, int a, int b, double got, double want) {
  if (ok) return 0;
  std::printf("MISMATCH %s (group %d, step/source %d): %.9g, expected %.9g\n", what, a, b, got, want);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const std::string mode = argc > 1 ? argv[1] : "sleep";
  const bool sleep = mode != "nosleep";
  const bool shortFile = mode == "short";
  Cli_WithSleep = sleep ? 1 : 0;
  const int workers = Mpi_ProcessCount - 1;

  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = 0.001f;
  spec.dt = 1e-12f;
  spec.waveform = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
  if (workers == 4) spec.boxes = {{0, 2, 0, kN, 0, kN}, {2, 4, 0, kN, 0, kN}, {4, 6, 0, kN, 0, kN}, {6, kN, 0, kN, 0, kN}};
  if (workers == 2) spec.boxes = {{0, 4, 0, kN, 0, kN}, {4, kN, 0, kN, 0, kN}};
  Case_Writer extra;
  extra.eMaterials({});
  extra.portScan(2);  // the group blocks are read in port-scan mode
  for (const auto& v : Sources()) extra.voltageSource(v);
  extra.currentSource(Loop());
  spec.beforeEnd = extra.bytes();
  const std::string tag = std::to_string(workers) + "_" + mode;
  Case_FilePath = "excitation_power_case_" + tag + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  // expected[g][n][s]: the source value of a holder, the largest double
  // below elsewhere.
  const int G = 2;
  // The last column of each step is the current loop's.
  constexpr int kColumns = kSources + 1;
  std::vector<float> mine(std::size_t(G * kSteps * kColumns), -FLT_MAX), held(mine.size(), -FLT_MAX);
  SourceSpectrumTable consumer;
  ExcitationDecayState atSaved;
  int failures = 0;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    // Windows of four steps: steps 4 .. 7 form the first recorded one.
    Conv_WindowSteps = 4;
    Conv_MinPeriods = 1;
    Output_FolderPath = "excitation_power_out_" + tag;
    std::filesystem::remove_all(Output_FolderPath);
    Dir_EnsureExists(Output_FolderPath.c_str());
    // The files of a resumable run are opened for reading as well.
    Run_ResumeRequested = 1;
    Excitation_Power_SizeGroupTables_Connector();
    Init_Excitation_Power_Output_Connector(0);
    failures += Check(Group_Map.size() == 2 && ExcitationPower_VoltageRecordLength.size() == 2 &&
                          ExcitationPower_VoltageRecordLength[0] == 4 && ExcitationPower_VoltageRecordLength[1] == 2,
                      "record lengths", 0, 0, double(ExcitationPower_VoltageRecordLength.size()), 2);
    consumer.allocate(3, int(ExcitationVoltage_Connector_List.size()), int(ExcitationCurrent_Connector_List.size()),
                      0, 0);
    ExcitationPower_RegisterConsumers(SpectrumKind::Box, {{kFreqs, 3, &consumer}});
    int g = 0;
    for (int id : Group_Map) {
      // The consumer keeps the spectra of group 0; the reset of the next
      // run clears them.
      if (id == 1) ExcitationPower_RegisterConsumers(SpectrumKind::Box, {});
      Excitation_Power_Reset_Connector();
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = Window(n);
        Excitation_Power_Output_Connector(n, id, g, 0);
        if (id == 0 && n == kSaved) atSaved = ExcitationPower_Decay;
      }
      if (id == 0) {
        // The unnamed source keeps its own index in the decay state.
        float want = 0.0f;
        for (int n = 0; n < kSteps; ++n) want = std::max(want, std::fabs(float(WholePathM(Sources()[1], n))));
        failures += Check(std::fabs(ExcitationPower_Decay.voltagePeak[1] - want) <= 1e-5f * want, "unnamed peak",
                          id, 1, ExcitationPower_Decay.voltagePeak[1], want);
        failures += Check(ExcitationPower_Decay.voltagePeak[3] == 0.0f, "peak of the other group", id, 3,
                          ExcitationPower_Decay.voltagePeak[3], 0.0);
      }
      ++g;
    }
    // Everything written so far reaches the files for the reader.
    for (ExcitationPowerFiles* t : {&ExcitationPower_VoltageFiles, &ExcitationPower_CurrentFiles})
      for (auto& row : t->files)
        for (auto& f : row) f->flush();
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    const int n3[3] = {Local_Nx + 4, Local_Ny + 4, Local_Nz + 4};
    Field e[3], h[3];
    for (int c = 0; c < 3; ++c) {
      e[c].allocate(n3[0], n3[1], n3[2]);
      h[c].allocate(n3[0], n3[1], n3[2]);
    }
    int g = 0;
    for (int id : Group_Map) {
      for (int n = 0; n < kSteps; ++n) {
        Source_WindowFactor = Window(n);
        FillPatternFields(e, h, float(n + 1));
        const double busy = 1e-3 * Mpi_Rank;
        double none = 0.0;
        if (sleep) Comm_Reduce(&busy, &none, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
        ExcitationCurrent_Power(n, id, h[0].p(), h[1].p(), h[2].p());
        if (sleep) Comm_Reduce(&busy, &none, 1, MPI_DOUBLE, MPI_MIN, 0, Mpi_ActiveComm);
        ExcitationVoltage_Power(n, id, e[0].p(), e[1].p(), e[2].p());
        for (std::size_t s = 0; s < ExcitationVoltage_List.size(); ++s) {
          const ExcitationVoltageRecord& r = ExcitationVoltage_List[s];
          if (r.onWorker)
            mine[(std::size_t(g) * kSteps + std::size_t(n)) * kColumns + s] =
                ExcitationVoltage_Value(r, n) * Source_WindowFactor;
        }
        for (const ExcitationCurrentRecord& r : ExcitationCurrent_List)
          if (r.onWorker && r.type >= 1 && r.type <= 6 && Excitation_KeyMatches(r.key, id))
            mine[(std::size_t(g) * kSteps + std::size_t(n)) * kColumns + kSources] =
                ExcitationCurrent_Value(r, n) * Source_WindowFactor;
      }
      ++g;
    }
  }
  Comm_Reduce(mine.data(), held.data(), int(mine.size()), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);

  if (Mpi_Rank == 0) {
    const std::vector<Case_Writer::VoltageSource> src = Sources();
    for (int g = 0; g < G; ++g) {
      const std::string path = Output_FolderPath + "/Excitation/voltage_excitation_0_" + std::to_string(g) + ".dat";
      long bytes = 0;
      const std::vector<float> v = ReadBigEndian(path, &bytes);
      const long perStep = g == 0 ? 16 : 8;
      failures += Check(bytes == perStep * kSteps, "file length", g, 0, double(bytes), double(perStep * kSteps));
      if (bytes != perStep * kSteps) continue;
      if (g == 0) {
        // The named sources from the file's columns, the unnamed one from
        // its reported values, each at its own list index.
        const int column[3] = {0, -1, 1};
        for (int s = 0; s < 3; ++s) {
          std::vector<double> m, x;
          for (int n = 0; n < kSteps; ++n) {
            if (column[s] >= 0) {
              m.push_back(v[std::size_t(n) * 4 + std::size_t(column[s]) * 2]);
              x.push_back(v[std::size_t(n) * 4 + std::size_t(column[s]) * 2 + 1]);
            } else {
              m.push_back(float(WholePathM(src[std::size_t(s)], n)));
              x.push_back(held[(std::size_t(g) * kSteps + std::size_t(n)) * kColumns + std::size_t(s)]);
            }
          }
          failures += CheckSpectrum(consumer, SourceSpectrumTable::kVoltageM, s, m, 0.5, "voltage M");
          failures += CheckSpectrum(consumer, SourceSpectrumTable::kVoltageS, s, x, 0.0, "voltage S");
        }
        // The source of the other group took no part.
        failures += CheckSpectrum(consumer, SourceSpectrumTable::kVoltageS, 3, std::vector<double>(kSteps, 0.0),
                                  0.0, "other group's");
        // The current loop: its own file, S at (n - 0.5) dt.
        long cbytes = 0;
        const std::vector<float> c =
            ReadBigEndian(Output_FolderPath + "/Excitation/current_excitation_0_0.dat", &cbytes);
        failures += Check(cbytes == 8 * kSteps, "current file length", g, 0, double(cbytes), 8.0 * kSteps);
        if (cbytes == 8 * kSteps) {
          std::vector<double> m, x;
          for (int n = 0; n < kSteps; ++n) {
            const float want = held[(std::size_t(g) * kSteps + std::size_t(n)) * kColumns + kSources];
            failures += Check(c[std::size_t(n) * 2 + 1] == want, "current source value", g, n, c[std::size_t(n) * 2 + 1], want);
            m.push_back(c[std::size_t(n) * 2]);
            x.push_back(c[std::size_t(n) * 2 + 1]);
          }
          failures += CheckSpectrum(consumer, SourceSpectrumTable::kCurrentM, 0, m, 0.0, "current M");
          failures += CheckSpectrum(consumer, SourceSpectrumTable::kCurrentS, 0, x, -0.5, "current S");
        }
      }
      if (g == 1) {
        long cbytes = 0;
        ReadBigEndian(Output_FolderPath + "/Excitation/current_excitation_0_1.dat", &cbytes);
        failures += Check(cbytes == 0, "current file of group 1", g, 0, double(cbytes), 0.0);
      }
      for (int n = 0; n < kSteps; ++n) {
        std::size_t at = std::size_t(n) * std::size_t(perStep / 4);
        for (int s = 0; s < kSources; ++s) {
          if (kGroupOf[s] != g || src[std::size_t(s)].name.empty()) continue;
          const float M = v[at], S = v[at + 1];
          at += 2;
          const float want = held[(std::size_t(g) * kSteps + std::size_t(n)) * kColumns + std::size_t(s)];
          failures += Check(S == want, "source value", g, n * 10 + s, S, want);
          const double m = WholePathM(src[std::size_t(s)], n);
          failures += Check(std::fabs(M - m) <= 1e-5 * std::fabs(m), "field sum", g, n * 10 + s, M, m);
        }
      }
    }
    // Resume of group 0 at the saved step.
    Excitation_Power_Reset_Connector();
    int saved[2] = {shortFile ? kSteps : kSaved, 0};
    int* savedRows[1] = {saved};
    Output_Saved_Step = savedRows;
    Excitation_Power_Restore_Connector(0, 0, 0);
    const ExcitationDecayState& now = ExcitationPower_Decay;
    const std::size_t W = std::size_t(now.windowSteps);
    for (std::size_t e : {std::size_t(0), std::size_t(2), std::size_t(3)}) {
      failures += Check(std::memcmp(&now.voltagePeak[e], &atSaved.voltagePeak[e], sizeof(float)) == 0,
                        "restored peak", 0, int(e), now.voltagePeak[e], atSaved.voltagePeak[e]);
      failures += Check(std::memcmp(&now.voltageWindow[e * W], &atSaved.voltageWindow[e * W], W * sizeof(float)) == 0,
                        "restored window", 0, int(e), now.voltageWindow[e * W], atSaved.voltageWindow[e * W]);
    }
    failures += Check(std::memcmp(now.currentPeak.data(), atSaved.currentPeak.data(), sizeof(float)) == 0 &&
                          std::memcmp(now.currentWindow.data(), atSaved.currentWindow.data(), W * sizeof(float)) == 0,
                      "restored current loop", 0, 0, now.currentPeak[0], atSaved.currentPeak[0]);
    failures += Check(atSaved.voltagePeak[0] > 0.0f && atSaved.voltageWindow[2] != 0.0f, "decay state recorded", 0,
                      0, atSaved.voltageWindow[2], 1.0);
    Excitation_Power_Seek_Connector(0, 0);
    const int64_t vpos = ExcitationPower_VoltageFiles.stream(0, 0).pos();
    const int64_t cpos = ExcitationPower_CurrentFiles.stream(0, 0).pos();
    failures += Check(vpos == (kSaved + 1) * 16, "voltage file position", 0, kSaved, double(vpos), (kSaved + 1) * 16);
    failures += Check(cpos == (kSaved + 1) * 8, "current file position", 0, kSaved, double(cpos), (kSaved + 1) * 8);
    Output_Saved_Step = nullptr;
    Excitation_Power_Free_Connector();
    // The end of the job cuts each file where its run stopped writing:
    // the resumed run of group 0 after the saved step; group 1 whole.
    const std::string folder = Output_FolderPath + "/Excitation/";
    const struct {
      const char* file;
      long bytes;
    } cut[] = {{"voltage_excitation_0_0.dat", (kSaved + 1) * 16},
               {"current_excitation_0_0.dat", (kSaved + 1) * 8},
               {"voltage_excitation_0_1.dat", kSteps * 8}};
    for (const auto& f : cut) {
      long bytes = 0;
      ReadBigEndian(folder + f.file, &bytes);
      failures += Check(bytes == f.bytes, f.file, 0, kSaved, double(bytes), double(f.bytes));
    }
    std::printf(failures == 0 ? "excitation power records on %d workers: every record as reported\n"
                              : "excitation power records on %d workers: records differ\n",
                workers);
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank != 0) {
    ExcitationVoltage_Free();
    ExcitationCurrent_Free();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
