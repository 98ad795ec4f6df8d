// Voltage and current sources through the whole case path on 1 and 3
// workers: process 0 reads records 113 and 114 and hands them out, the
// workers build their paths and loops, fill the fields with a known
// pattern, and report one step of every source.  Process 0 compares the
// reduced reports and the injected totals with the whole, undivided path:
// the division must not change them.
#include <QCoreApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "sources/Case_Excitation.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "Probe_Field.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "sources/Excitation_Waveform.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"

namespace {

using probe::Field;
using probe::FillPatternFields;
using probe::Pattern;

constexpr int kN = 8;
constexpr float kUnit = 0.001f;
constexpr float kDt = 1e-12f;
constexpr int kStep = 3;

using Writer = Case_Writer;

std::vector<Writer::VoltageSource> Sources() {
  std::vector<Writer::VoltageSource> v(6);
  v[0].name = "along x";
  v[0].nodes = {1, 2, 2, 7, 2, 2};
  v[1].name = "on a shared plane";
  v[1].nodes = {3, 7, 1, 3, 1, 1};  // runs towards lower y
  v[2].name = "diagonal";
  v[2].nodes = {1, 1, 1, 7, 6, 5};
  v[3].name = "long diagonal";
  v[3].nodes = {0, 0, 0, 8, 7, 3};
  v[3].voltage = 2.0f;
  v[3].delay = 0.5f * kDt;
  v[4].name = "differential";
  v[4].nodes = {6, 6, 6, 6, 2, 3};
  v[4].differential = true;
  v[4].voltage2 = 0.5f;
  v[4].delay2 = 1.0f * kDt;
  v[5].name = "one corner";
  v[5].nodes = {6, 6, 6, 7, 6, 6};
  return v;
}

Writer::CurrentSource Loop() { return probe::SquareLoop(); }

int Compare(const char* what, const std::string& name, double got, double want) {
  const double tol = 1e-5 * std::max(1.0, std::fabs(want));
  if (std::fabs(got - want) <= tol && std::isfinite(got)) return 0;
  std::printf("MISMATCH %s of \"%s\": %.9g, expected %.9g\n", what, name.c_str(), got, want);
  return 1;
}

// Process 0: the reports of the whole paths.
int CheckOnProcess0(const std::vector<Excitation_ReportSum>& currents,
                    const std::vector<Excitation_ReportSum>& voltages,
                    const std::vector<float>& injected) {
  int failures = 0;
  const std::vector<Writer::VoltageSource> src = Sources();
  if (voltages.size() != src.size() || currents.size() != 1 || injected.size() != src.size()) {
    std::printf("MISMATCH: %zu voltage and %zu current reports\n", voltages.size(), currents.size());
    return 1;
  }
  const float w = Grid_CellWidthX[0];  // metres by now
  const SubdomainRow whole{0, kN, 0, kN, 0, kN};
  const int none[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t s = 0; s < src.size(); ++s) {
    const auto& n = src[s].nodes;
    ExcitationVoltageRecord r;
    r.i0 = n[0], r.j0 = n[1], r.k0 = n[2], r.i1 = n[3], r.j1 = n[4], r.k1 = n[5];
    ExcitationVoltage_BuildPath(r, whole, none);
    const float L = w * float(std::abs(n[3] - n[0]) + std::abs(n[4] - n[1]) + std::abs(n[5] - n[2]));
    const double value =
        double(src[s].voltage / L) * Excitation_Waveform(kStep, src[s].delay) -
        (src[s].differential ? double(src[s].voltage2 / L) * Excitation_Waveform(kStep, src[s].delay2) : 0.0);
    double S = 0.0;
    for (const PathSegment& g : r.segments) {
      const int c = g.i0 != g.i1 ? 0 : (g.j0 != g.j1 ? 1 : 2);
      const int a[3] = {g.i0, g.j0, g.k0}, b[3] = {g.i1, g.j1, g.k1};
      const int sign = b[c] < a[c] ? -1 : 1;
      double term = double(w) * w * w * Pattern(c, std::min(g.i0, g.i1), std::min(g.j0, g.j1),
                                                std::min(g.k0, g.k1)) /
                    Case_TimeStepUpdate * sign;
      for (int d = 0; d < 3; ++d)
        if (d != c && (a[d] == 0 || a[d] == kN)) term *= 0.5;
      S += term;
    }
    failures += Compare("source value", src[s].name, voltages[s].value, value);
    failures += Compare("field sum", src[s].name, voltages[s].fieldSum, S);
    failures += Compare("injected total", src[s].name, injected[s], value * double(r.segments.size()));
    if (voltages[s].holders < 1) failures += Compare("holders", src[s].name, voltages[s].holders, 1);
  }
  const Writer::CurrentSource loop = Loop();
  // Loop of 4 x 4 interior cells: 16 dual widths.
  const double I = double(loop.current / (16.0f * w)) * Excitation_Waveform(kStep, -0.5f * Case_TimeStepUpdate);
  failures += Compare("source value", loop.name, currents[0].value, I);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const int workers = Mpi_ProcessCount - 1;

  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = kUnit;
  spec.dt = kDt;
  spec.waveform = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
  if (workers == 3) spec.boxes = {{0, 3, 0, kN, 0, kN}, {3, 5, 0, kN, 0, kN}, {5, kN, 0, kN, 0, kN}};
  const std::string scenario = argc > 1 ? argv[1] : "reports";
  Writer extra;
  extra.eMaterials({});
  if (scenario == "zero_length" || scenario == "outside") {
    // Refused sources: every process stops, process 0 names the source.
    Writer::VoltageSource v;
    v.name = "zero";
    v.nodes = scenario == "outside" ? std::array<int, 6>{1, 1, 1, 9, 1, 1}
                                    : std::array<int, 6>{2, 3, 4, 2, 3, 4};
    extra.voltageSource(v);
  } else if (scenario == "flat_loop") {
    Writer::CurrentSource c = Loop();
    c.points = {{0, 0}, {kN, 0}, {kN, kN}, {0, kN}};  // wholly on the domain's faces
    extra.currentSource(c);
  } else {
    for (const auto& v : Sources()) extra.voltageSource(v);
    extra.currentSource(Loop());
  }
  spec.beforeEnd = extra.bytes();

  Case_FilePath = "excitation_case_" + scenario + "_" + std::to_string(workers) + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  int failures = 0;
  const int all = Group_AllExcitedId;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    Source_WindowFactor = 1.0f;
    // Process 0's half of every source's report, as its step answers them.
    std::vector<Excitation_ReportSum> currents, voltages;
    for (std::size_t s = 0; s < ExcitationCurrent_Connector_List.size(); ++s)
      currents.push_back(ExcitationPower_ReduceReport());
    for (std::size_t s = 0; s < ExcitationVoltage_Connector_List.size(); ++s)
      voltages.push_back(ExcitationPower_ReduceReport());
    std::vector<float> zero(voltages.size(), 0.0f), injected(voltages.size(), 0.0f);
    Comm_Reduce(zero.data(), injected.data(), int(zero.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    failures += CheckOnProcess0(currents, voltages, injected);
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    Source_WindowFactor = 1.0f;
    const int n[3] = {Local_Nx + 4, Local_Ny + 4, Local_Nz + 4};
    Field e[3], h[3];
    for (int c = 0; c < 3; ++c) {
      e[c].allocate(n[0], n[1], n[2]);
      h[c].allocate(n[0], n[1], n[2]);
    }
    FillPatternFields(e, h, 1.0f);
    ExcitationCurrent_Power(kStep, all, h[0].p(), h[1].p(), h[2].p());
    ExcitationVoltage_Power(kStep, all, e[0].p(), e[1].p(), e[2].p());
    // Injection into zeroed fields, one source at a time (paths may cross):
    // each held edge gets sign x value, and the shares of every worker add
    // up to value x edge count.
    std::vector<float> mine, sum(ExcitationVoltage_List.size(), 0.0f);
    std::vector<ExcitationVoltageRecord> all_sources;
    all_sources.swap(ExcitationVoltage_List);
    for (const ExcitationVoltageRecord& r : all_sources) {
      for (int c = 0; c < 3; ++c) e[c].data.assign(e[c].data.size(), 0.0f);
      ExcitationVoltage_List.assign(1, r);
      ExcitationVoltage_Update(kStep, all, e[0].p(), e[1].p(), e[2].p());
      double total = 0.0;
      for (const PathSegment& s : r.segments) {
        int a[3], b[3];
        Grid_GlobalToLocal(s.i0, s.j0, s.k0, a[0], a[1], a[2]);
        Grid_GlobalToLocal(s.i1, s.j1, s.k1, b[0], b[1], b[2]);
        const int c = s.i0 != s.i1 ? 0 : (s.j0 != s.j1 ? 1 : 2);
        const int sign = b[c] < a[c] ? -1 : 1;
        total += double(s.weight) * sign *
                 e[c].p()[std::min(a[0], b[0])][std::min(a[1], b[1])][std::min(a[2], b[2])];
      }
      mine.push_back(float(total));
    }
    ExcitationVoltage_List.swap(all_sources);
    Comm_Reduce(mine.data(), sum.data(), int(mine.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    if (ExcitationVoltage_Count != int(Sources().size()) || ExcitationCurrent_Count != 1) {
      std::printf("MISMATCH: worker %d holds %d voltage and %d current sources\n", Mpi_WorkerIndex,
                  ExcitationVoltage_Count, ExcitationCurrent_Count);
      ++failures;
    }
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "excitation case on %d workers: every report as the whole path\n"
                           : "excitation case on %d workers: reports differ\n",
                workers);
  if (Mpi_Rank != 0) {
    ExcitationVoltage_Free();
    ExcitationCurrent_Free();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
