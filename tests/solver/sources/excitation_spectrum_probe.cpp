// Input power of power-accounted voltage sources through the whole case
// path on 1 and 3 workers.  Process 0 reads records 113 and hands them out;
// the probe then marks some sources as power accounted on both sides (as
// the lumped-port records will), gives one of them a mirror factor and one
// another group, and asks for a far-field pattern at two frequencies.  The
// workers fill E with a known pattern, run the path DFT for a few steps and
// reduce the input power; process 0 answers with its own reductions, for
// one group and for all groups.  Its sums must equal the whole, undivided
// path's, and the collective traces of all processes must agree.  A box
// monitor at the far-field frequencies receives the same sums in its path
// power (cleared once per reduction, then summed over the sources).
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
#include "sources/Excitation_Source.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_in_Box.h"
#include "run/Solver_Setup.h"

namespace {

using probe::Field;
using probe::Pattern;

constexpr int kN = 8;
constexpr float kUnit = 0.001f;
constexpr float kDt = 1e-12f;
constexpr int kSteps = 5;
constexpr float kSigma = 0.25f;
constexpr int kGroup = 0, kOtherGroup = 5;
const float kFrequencies[2] = {20e9f, 70e9f};

using Writer = Case_Writer;

struct Source {
  Writer::VoltageSource v;
  int accounted;  // the power-accounting mark both sides get
  float mirror;   // process 0's mirror factor
  int group;
};

std::vector<Source> Sources() {
  std::vector<Source> s(5);
  s[0].v.name = "port along x";
  s[0].v.nodes = {1, 2, 2, 7, 2, 2};
  s[0] = {s[0].v, 1, 1.0f, kGroup};
  s[1].v.name = "plain source";
  s[1].v.nodes = {3, 7, 1, 3, 1, 1};
  s[1] = {s[1].v, 0, 1.0f, kGroup};
  s[2].v.name = "mirrored diagonal port";
  s[2].v.nodes = {1, 1, 1, 7, 6, 5};
  s[2] = {s[2].v, 1, 2.0f, kGroup};
  s[3].v.name = "port of another group";
  s[3].v.nodes = {6, 6, 6, 6, 2, 3};
  s[3] = {s[3].v, 1, 1.0f, kOtherGroup};
  // A port on the plane that the 3-worker division shares (x = 3).
  s[4].v.name = "port on a shared plane";
  s[4].v.nodes = {3, 6, 2, 3, 2, 2};
  s[4] = {s[4].v, 1, 1.0f, kGroup};
  return s;
}

void RequestPattern(FarField_RequestRecord& q) {
  q.enabled = 1;
  q.threeD = 1;
  q.freqCount = 2;
  q.freqList.assign(kFrequencies, kFrequencies + 2);
}

// The input power of one whole path, from the definition of the running
// transform of the edge field and the loss sigma |E|^2 / 2 in the edge's
// volume.
std::vector<double> WholePathPower(const Writer::VoltageSource& v) {
  const SubdomainRow whole{0, kN, 0, kN, 0, kN};
  const int none[6] = {0, 0, 0, 0, 0, 0};
  ExcitationVoltageRecord r;
  const auto& n = v.nodes;
  r.i0 = n[0], r.j0 = n[1], r.k0 = n[2], r.i1 = n[3], r.j1 = n[4], r.k1 = n[5];
  ExcitationVoltage_BuildPath(r, whole, none);
  const double w = double(kUnit);
  std::vector<double> power(2, 0.0);
  for (int f = 0; f < 2; ++f)
    for (const PathSegment& g : r.segments) {
      const int c = g.i0 != g.i1 ? 0 : (g.j0 != g.j1 ? 1 : 2);
      const double e = Pattern(c, std::min(g.i0, g.i1), std::min(g.j0, g.j1), std::min(g.k0, g.k1));
      double re = 0.0, im = 0.0;
      for (int s = 0; s < kSteps; ++s) {
        const double theta = double(kFrequencies[f]) * 2.0 * M_PI * (s + 0.5) * double(kDt);
        re += std::cos(theta) * e;
        im -= std::sin(theta) * e;
      }
      power[std::size_t(f)] += double(kSigma) * (re * re + im * im) * w * w * w * 0.5;
    }
  return power;
}

int Compare(const char* what, int f, double got, double want) {
  const double tol = 1e-5 * std::max(1e-30, std::fabs(want));
  if (std::fabs(got - want) <= tol && std::isfinite(got)) return 0;
  std::printf("MISMATCH %s at frequency %d: %.9g, expected %.9g\n", what, f, got, want);
  return 1;
}

int CheckLoss(const char* what, const std::vector<float>& got, int group) {
  std::vector<double> want(2, 0.0);
  for (const Source& s : Sources()) {
    if (s.accounted != 1 || !Excitation_KeyMatches(s.group, group)) continue;
    const std::vector<double> p = WholePathPower(s.v);
    for (int f = 0; f < 2; ++f) want[std::size_t(f)] += double(s.mirror) * p[std::size_t(f)];
  }
  if (got.size() < 3) {
    std::printf("MISMATCH %s: %zu source-loss values\n", what, got.size());
    return 1;
  }
  int failures = 0;
  for (int f = 0; f < 2; ++f) failures += Compare(what, f, got[std::size_t(f)], want[std::size_t(f)]);
  if (want[0] <= 0.0) failures += Compare(what, 0, want[0], 1.0);  // the fixture must give power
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
  Writer extra;
  extra.eMaterials({});
  for (const Source& s : Sources()) extra.voltageSource(s.v);
  Writer::BoxMonitor box;
  box.name = "box";
  box.options = 1;
  box.freqs.assign(kFrequencies, kFrequencies + 2);
  box.bounds = {1, 1, 1, 7, 7, 7};
  extra.fieldInBox(box);
  spec.beforeEnd = extra.bytes();

  Case_FilePath = "excitation_spectrum_case_" + std::to_string(workers) + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  const std::vector<Source> sources = Sources();
  int failures = 0;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    if (ExcitationVoltage_Connector_List.size() != sources.size()) {
      std::printf("MISMATCH: process 0 holds %zu sources\n", ExcitationVoltage_Connector_List.size());
      ++failures;
    }
    for (std::size_t s = 0; s < sources.size() && s < ExcitationVoltage_Connector_List.size(); ++s) {
      VoltageExcitationNode& node = ExcitationVoltage_Connector_List[s];
      node.kind = sources[s].accounted;
      node.scale = sources[s].mirror;
      node.group = sources[s].group;
    }
    RequestPattern(FarField_Settings);
    FarField_Settings.sourceLoss.assign(3, 99.0f);  // left from an earlier run
    Field_in_Box_Freq_Connector_Node* boxNode = Field_in_Box_Freq_Connector_List;
    if (!boxNode) {
      std::printf("MISMATCH: process 0 holds no box monitor\n");
      ++failures;
    } else {
      boxNode->pathPower.assign(3, 99.0f);  // left from an earlier run
    }
    Excitation_Power_Spectrum_Reduce_Connector(kGroup);
    failures += CheckLoss("source loss of one group", FarField_Settings.sourceLoss, kGroup);
    if (boxNode) failures += CheckLoss("box path power of one group", boxNode->pathPower, kGroup);
    Excitation_Power_Spectrum_Reduce_Connector(Group_AllExcitedId);
    failures += CheckLoss("source loss of all groups", FarField_Settings.sourceLoss, Group_AllExcitedId);
    if (boxNode) failures += CheckLoss("box path power of all groups", boxNode->pathPower, Group_AllExcitedId);
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    for (std::size_t s = 0; s < sources.size() && s < ExcitationVoltage_List.size(); ++s) {
      ExcitationVoltage_List[s].powerEnabled = sources[s].accounted;
      ExcitationVoltage_List[s].key = sources[s].group;
    }
    RequestPattern(FarField_Request);
    Dft_Subsample = 0;
    Source_Periodic = 0;
    Source_WindowFactor = 1.0f;
    const int n[3] = {Local_Nx + 4, Local_Ny + 4, Local_Nz + 4};
    Field e[3];
    for (Field& c : e) c.allocate(n[0], n[1], n[2]);
    for (int i = 0; i < Local_Nx + 3; ++i)
      for (int j = 0; j < Local_Ny + 3; ++j)
        for (int k = 0; k < Local_Nz + 3; ++k) {
          int gi, gj, gk;
          Grid_LocalToGlobal(i, j, k, gi, gj, gk);
          for (int c = 0; c < 3; ++c) e[c].p()[i][j][k] = Pattern(c, gi, gj, gk);
          // A lossy medium on every edge of the probe.
          if (E_Material_Record* m = Material_CellMap[i][j][k])
            for (int c = 0; c < 3; ++c) m->sigma[c] = kSigma;
        }
    ExcitationVoltage_AllocateMem();
    ExcitationVoltage_Reset();
    for (int s = 0; s < kSteps; ++s)
      ExcitationVoltage_DFT(s, Group_AllExcitedId, e[0].p(), e[1].p(), e[2].p());
    ExcitationVoltage_InputPower(kGroup);
    ExcitationVoltage_InputPower(Group_AllExcitedId);
  }
  int total = 0;
  Comm_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "input power on %d workers: every source loss as the whole path\n"
                           : "input power on %d workers: source losses differ\n",
                workers);
  if (Mpi_Rank != 0) {
    ExcitationVoltage_Free();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
