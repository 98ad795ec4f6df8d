// Sources and current probes renewed by a parameter configuration, on 1, 3
// and 4 workers.
//
//   sweep_sources_probe plain  DUMP   reads the case with the configuration's
//                                     values written as plain records
//   sweep_sources_probe config DUMP   reads the case with the first values,
//                                     then replays two configuration lists
//                                     (an intermediate one, then the one of
//                                     the plain case) through the
//                                     configuration readers and receivers
//   sweep_sources_probe <refusal>     a list the readers must refuse
//
// Every worker writes its voltage, current, sheet and probe entries to
// DUMP.<rank>; the two runs must write the same files (sweep_sources_run.sh
// compares them).  The sheets' run set-up runs before and after the lists
// in the swept run and once in the plain one, so a sheet the lists leave
// alone must not be converted twice.
// Process 0 also checks that every unit edge of the moved voltage path and
// current probe carries a total weight of 1 over the workers, and 0 off
// the path.
#include <QBuffer>
#include <QCoreApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "case/Opt_Parameters.h"
#include "casewriter/Case_Writer.h"
#include "circuit/Case_Circuit.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "power/Output_Current.h"
#include "run/Solver_Setup.h"
#include "sources/Case_Excitation.h"
#include "sources/Excitation_Source.h"
#include "sources/Planar_Excitation.h"

namespace {

constexpr int kN = 8;
constexpr float kUnit = 0.001f;
// The parameter region; configuration records hold indices from its lower
// corner.
constexpr int kRegion[6] = {1, 1, 1, 7, 7, 7};

using Writer = Case_Writer;

// The values of one configuration (or of the main case).
struct Values {
  std::array<int, 6> voltage;
  int loopPlane;
  std::vector<std::array<int, 2>> loop;
  std::array<int, 6> sheet;
  bool vFastTable;
  std::array<int, 6> directional;
};

const Values kFirst{{1, 2, 2, 1, 2, 6}, 4, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {1, 1, 4, 4, 4, 4},
                    false, {2, 2, 6, 5, 5, 6}};
const Values kBetween{{3, 3, 3, 3, 3, 6}, 3, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}, {2, 2, 4, 3, 3, 4},
                      false, {2, 2, 5, 5, 5, 5}};
// The loop crosses a shared plane of every division and leaves the first
// worker, the sheet grows over the shared planes, the path runs across them
// and leaves the first worker too.
const Values kLast{{4, 2, 2, 7, 2, 2}, 4, {{5, 1}, {7, 1}, {7, 3}, {5, 3}}, {1, 1, 4, 7, 6, 4},
                   true, {3, 2, 6, 7, 5, 6}};

// A sample table over the sheet "table": three positions along u and two
// along v with u changing fastest, or two along u and three along v with v
// changing fastest (the order the second sample tells).
Writer::PlanarSource Table(bool vFast) {
  Writer::PlanarSource p;
  p.name = "table";
  p.component = 0;
  p.customized = true;
  p.box = {1, 1, 2, 6, 6, 2};
  const std::vector<float> us = vFast ? std::vector<float>{1.0f, 6.0f} : std::vector<float>{1.0f, 3.5f, 6.0f};
  const std::vector<float> vs = vFast ? std::vector<float>{1.0f, 2.5f, 6.0f} : std::vector<float>{1.0f, 6.0f};
  p.rows = int(us.size());
  p.columns = int(vs.size());
  auto datum = [&](std::size_t i, std::size_t j) {
    const float a = 1.0f + float(i) + 0.5f * float(j);
    p.data.push_back({us[i] * kUnit, vs[j] * kUnit, a, 1e-13f * float(i + j)});
  };
  if (vFast) {
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) datum(i, j);
  } else {
    for (std::size_t j = 0; j < vs.size(); ++j)
      for (std::size_t i = 0; i < us.size(); ++i) datum(i, j);
  }
  return p;
}

// The renewed records (relative = true: from the region's corner).
void WriteRenewed(Writer& w, const Values& v, bool relative) {
  auto rel = [relative](int x, int axis) { return relative ? x - kRegion[axis] : x; };
  Writer::VoltageSource vs;
  vs.name = "v";
  for (int e = 0; e < 6; ++e) vs.nodes[std::size_t(e)] = rel(v.voltage[std::size_t(e)], e % 3);
  vs.voltage = 1.5f;
  vs.delay = 2e-13f;
  w.voltageSource(vs);
  Writer::CurrentSource cs;
  cs.name = "loop";
  cs.kind = 5;
  cs.plane = rel(v.loopPlane, 2);
  for (const auto& p : v.loop) cs.points.push_back({rel(p[0], 0), rel(p[1], 1)});
  cs.current = 0.75f;
  cs.differential = true;
  cs.current2 = 0.25f;
  cs.delay2 = 3e-13f;
  w.currentSource(cs);
  Writer::PlanarSource sheet;
  sheet.name = "sheet";
  sheet.component = 0;
  sheet.amplitude = 2.0f;
  for (int e = 0; e < 6; ++e) sheet.box[std::size_t(e)] = rel(v.sheet[std::size_t(e)], e % 3);
  w.planarSource(sheet);
  Writer::PlanarSource table = Table(v.vFastTable);
  for (int e = 0; e < 6; ++e) table.box[std::size_t(e)] = rel(table.box[std::size_t(e)], e % 3);
  w.planarSource(table);
  Writer::PlanarSource dir;
  dir.name = "dir";
  dir.direction = 2;
  dir.component = 0;
  for (int e = 0; e < 6; ++e) dir.box[std::size_t(e)] = rel(v.directional[std::size_t(e)], e % 3);
  w.planarSource(dir);
  std::vector<std::array<int, 2>> probe;
  for (const auto& p : cs.points) probe.push_back(p);
  w.outputCurrent("probe", 5, cs.plane, probe);
}

// The main case: the renewed records and some that no list renews.
std::vector<uint8_t> MainRecords(const Values& v) {
  Writer w;
  w.eMaterials({});
  Writer::VoltageSource still;
  still.name = "w";
  still.nodes = {6, 6, 1, 6, 6, 3};
  still.voltage = 2.0f;
  w.voltageSource(still);
  WriteRenewed(w, v, false);
  Writer::PlanarSource quiet;
  quiet.name = "still";
  quiet.direction = 1;
  quiet.component = 1;
  quiet.box = {1, 1, 7, 3, 3, 7};
  w.planarSource(quiet);
  w.outputCurrent("probe2", 1, 2, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  return w.bytes();
}

// A list the readers must refuse, and the values of the rest.
std::vector<uint8_t> RefusedList(const std::string& scenario) {
  Writer w;
  if (scenario == "unknown_voltage") {
    Writer::VoltageSource vs;
    vs.name = "nosuch";
    vs.nodes = {1, 1, 1, 1, 1, 3};
    w.voltageSource(vs);
  } else if (scenario == "unknown_current") {
    Writer::CurrentSource cs;
    cs.name = "nosuch";
    cs.points = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    w.currentSource(cs);
  } else if (scenario == "unknown_sheet") {
    Writer::PlanarSource p;
    p.name = "nosuch";
    w.planarSource(p);
  } else if (scenario == "unknown_probe") {
    w.outputCurrent("nosuch", 5, 1, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  } else if (scenario == "table_size" || scenario == "table_small") {
    Writer::PlanarSource p = Table(false);
    for (int& b : p.box) b = 1;
    p.box[3] = p.box[4] = 4;
    if (scenario == "table_size") {
      p.ownCount = true;
      p.count = 5;  // 3 x 2 positions
      p.data.pop_back();
    } else {
      p.rows = 2;
      p.columns = 1;
      p.data.resize(2);
    }
    w.planarSource(p);
  } else if (scenario == "directional") {
    Writer::PlanarSource p;
    p.name = "sheet";
    p.direction = 1;
    p.box = {0, 0, 3, 3, 3, 3};
    w.planarSource(p);
  }
  return w.bytes();
}

// Process 0's side of one list, record by record, as the configuration
// dispatch reads it.
void ReadList(const std::vector<uint8_t>& bytes, bool skipRead) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream s(&buffer);
  while (s.remaining() > 0) {
    const int code = s.readU8();
    switch (code) {
      case 113: ReadOptExcitationVoltage_Connector(s, skipRead); break;
      case 114: ReadOptExcitationCurrent_Connector(s, skipRead); break;
      case 117: ReadOptExcitationPlanar_Connector(s, skipRead); break;
      case 130:
        ReadOptOutputCurrent_Connector(s, skipRead);
        s.readU8();  // the record's trailer, read by the record loop
        s.readU8();
        break;
      default: std::printf("MISMATCH: code %d in the list\n", code); return;
    }
  }
}

// The workers' side of a list of the kLast layout.
void ReceiveList() {
  ReadOptExcitationVoltage(false);
  ReadOptExcitationCurrent(false);
  for (int k = 0; k < 3; ++k) ReadOptExcitationPlanar(false);
  ReadOptOutputCurrent(false);
}

std::string Number(double v) {
  char t[48];
  std::snprintf(t, sizeof t, "%.9g", v);
  return t;
}

void DumpArray(FILE* f, const char* what, float*** a, const Planar_Excitation& e) {
  if (!a) {
    std::fprintf(f, "  %s none\n", what);
    return;
  }
  std::fprintf(f, "  %s", what);
  for (int i = 0; i <= e.i1 - e.i0; ++i)
    for (int j = 0; j <= e.j1 - e.j0; ++j)
      for (int k = 0; k <= e.k1 - e.k0; ++k) std::fprintf(f, " %s", Number(a[i][j][k]).c_str());
  std::fprintf(f, "\n");
}

void DumpWorker(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "voltage sources %d, %zu entries, %d segments\n", ExcitationVoltage_Count,
               ExcitationVoltage_List.size(), ExcitationVoltage_SegmentCount);
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    // An entry without edges here drives and reports nothing of its values.
    if (!r.onWorker) {
      std::fprintf(f, "%s: off key %d\n", r.name.c_str(), r.key);
      continue;
    }
    std::fprintf(f, "%s: %d %d %d %d %d %d on %d hard %d key %d %s %s %s %s\n", r.name.c_str(), r.i0,
                 r.i1, r.j0, r.j1, r.k0, r.k1, r.onWorker, r.hardSource, r.key, Number(r.ampA).c_str(),
                 Number(r.delayC).c_str(), Number(r.ampB).c_str(), Number(r.delayD).c_str());
    for (const PathSegment& s : r.segments)
      std::fprintf(f, "  %d %d %d %d %d %d %s\n", s.i0, s.i1, s.j0, s.j1, s.k0, s.k1,
                   Number(s.weight).c_str());
  }
  std::fprintf(f, "current sources %d, %zu entries\n", ExcitationCurrent_Count, ExcitationCurrent_List.size());
  for (const ExcitationCurrentRecord& r : ExcitationCurrent_List) {
    if (!r.onWorker) {
      std::fprintf(f, "%s: off key %d, %zu entries\n", r.name.c_str(), r.key, r.entries.size());
      continue;
    }
    std::fprintf(f, "%s: type %d plane %d on %d hard %d key %d %s %s %s %s\n ", r.name.c_str(),
                 r.onWorker ? r.type : 0, r.onWorker ? r.plane : 0, r.onWorker, r.hardSource, r.key,
                 Number(r.ampA).c_str(), Number(r.delayC).c_str(), Number(r.ampB).c_str(),
                 Number(r.delayD).c_str());
    for (int32_t v : r.entries) std::fprintf(f, " %d", v);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "sheets %d, %zu entries, %zu companions\n", Planar_Excitation_Count,
               WorkerList_PlanarSource.size(), WorkerList_PlanarSheetInfo.size());
  for (std::size_t n = 0; n < WorkerList_PlanarSource.size(); ++n) {
    const Planar_Excitation& e = WorkerList_PlanarSource[n];
    const Planar_SheetInfo& info = WorkerList_PlanarSheetInfo[n];
    std::fprintf(f, "%s: record %d component %d on %d box %d %d %d %d %d %d mask %d kind %d size %s on %d\n",
                 e.name.c_str(), e.caseIndex, e.component, e.onWorker, e.i0, e.j0, e.k0, e.i1, e.j1,
                 e.k1, e.cornerMask, info.kind, Number(info.cellSize).c_str(), info.onWorker);
    if (!e.onWorker) continue;
    DumpArray(f, "amplitude", e.amplitude, e);
    DumpArray(f, "delay", e.delay, e);
    DumpArray(f, "increment", e.increment, e);
    DumpArray(f, "drive delay", e.driveDelay, e);
  }
  std::fprintf(f, "current outputs\n");
  for (const OutputCurrent_Node* p = OutputCurrent_List; p; p = p->next) {
    std::fprintf(f, "%s: type %u plane %d count %d port %d sign %d interpolate %d group %d\n ",
                 p->name.c_str(), p->type, p->plane, p->count, p->portKind, p->reverseInOtherGroups,
                 p->interpolate, p->groupId);
    for (const LoopSegment& s : p->segments)
      std::fprintf(f, " (%d %d %d %d %s)", s.u0, s.u1, s.v0, s.v1, Number(s.weight).c_str());
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

// Weight sums of unit edges over the workers: the voltage path of "v" in
// the grid's edges, the probe "probe" in the z plane's edges.
constexpr int kNodes = kN + 1;
int EdgeIndex(int axis, int i, int j, int k) { return ((axis * kNodes + i) * kNodes + j) * kNodes + k; }
int PlaneEdge(int axis, int u, int v) { return (axis * kNodes + u) * kNodes + v; }

void AddWeights(std::vector<float>& path, std::vector<float>& loop) {
  for (const ExcitationVoltageRecord& r : ExcitationVoltage_List) {
    if (r.name != "v") continue;
    for (const PathSegment& s : r.segments) {
      const int axis = s.i0 != s.i1 ? 0 : (s.j0 != s.j1 ? 1 : 2);
      path[std::size_t(EdgeIndex(axis, std::min(s.i0, s.i1), std::min(s.j0, s.j1),
                                 std::min(s.k0, s.k1)))] += s.weight;
    }
  }
  for (const OutputCurrent_Node* p = OutputCurrent_List; p; p = p->next) {
    if (p->name != "probe") continue;
    for (const LoopSegment& s : p->segments) {
      const int axis = s.u0 != s.u1 ? 0 : 1;
      loop[std::size_t(PlaneEdge(axis, std::min(s.u0, s.u1), std::min(s.v0, s.v1)))] += s.weight;
    }
  }
}

// Process 0: every unit edge of the last values' path and loop sums to 1.
int CheckWeights(const std::vector<float>& path, const std::vector<float>& loop) {
  std::vector<float> wantPath(path.size(), 0.0f), wantLoop(loop.size(), 0.0f);
  const auto& v = kLast.voltage;
  for (int x = v[0]; x < v[3]; ++x) wantPath[std::size_t(EdgeIndex(0, x, v[1], v[2]))] = 1.0f;
  const std::size_t m = kLast.loop.size();
  for (std::size_t e = 0; e < m; ++e) {
    const auto& a = kLast.loop[e];
    const auto& b = kLast.loop[(e + 1) % m];
    const int axis = a[0] != b[0] ? 0 : 1;
    for (int t = std::min(a[axis], b[axis]); t < std::max(a[axis], b[axis]); ++t)
      wantLoop[std::size_t(axis == 0 ? PlaneEdge(0, t, a[1]) : PlaneEdge(1, a[0], t))] = 1.0f;
  }
  int failures = 0;
  for (std::size_t n = 0; n < path.size(); ++n)
    if (path[n] != wantPath[n]) {
      std::printf("MISMATCH: voltage path edge %zu carries %g, expected %g\n", n, double(path[n]),
                  double(wantPath[n]));
      ++failures;
    }
  for (std::size_t n = 0; n < loop.size(); ++n)
    if (loop[n] != wantLoop[n]) {
      std::printf("MISMATCH: probe edge %zu carries %g, expected %g\n", n, double(loop[n]),
                  double(wantLoop[n]));
      ++failures;
    }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const int workers = Mpi_ProcessCount - 1;
  const std::string mode = argc > 1 ? argv[1] : "config";
  const std::string dump = argc > 2 ? argv[2] : "sweep_sources";
  const bool plain = mode == "plain";
  const bool refusal = mode != "plain" && mode != "config";

  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = kUnit;
  if (workers == 3) spec.boxes = {{0, 3, 0, kN, 0, kN}, {3, 5, 0, kN, 0, kN}, {5, kN, 0, kN, 0, kN}};
  if (workers == 4)
    spec.boxes = {{0, 2, 0, kN, 0, kN}, {2, 4, 0, kN, 0, kN}, {4, 6, 0, kN, 0, kN}, {6, kN, 0, kN, 0, kN}};
  spec.beforeEnd = MainRecords(plain ? kLast : kFirst);
  Case_FilePath = "sweep_sources_" + mode + "_" + std::to_string(workers) + ".pcf";
  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);
  for (int a = 0; a < 6; ++a) Opt_Region[a] = kRegion[a];

  auto list = [](const Values& v) {
    Writer w;
    WriteRenewed(w, v, true);
    return w.bytes();
  };
  int failures = 0;
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    if (refusal) {
      // The walk while the block is read refuses it already.
      ReadList(RefusedList(mode), true);
      std::printf("MISMATCH: the list was accepted\n");
      return 1;
    }
    Comm_Barrier(Mpi_ActiveComm);  // the sheets' first set-up
    if (!plain) {
      for (const Values* v : {&kBetween, &kLast}) {
        ReadList(list(*v), true);  // sends nothing
        Grid_DivideByUnitScale_Connector();
        ReadList(list(*v), false);
        Grid_MultiplyByUnitScale_Connector();
      }
    }
    std::vector<float> path(std::size_t(3 * kNodes * kNodes * kNodes), 0.0f), sumPath(path.size(), 0.0f);
    std::vector<float> loop(std::size_t(2 * kNodes * kNodes), 0.0f), sumLoop(loop.size(), 0.0f);
    Comm_Reduce(path.data(), sumPath.data(), int(path.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(loop.data(), sumLoop.data(), int(loop.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    failures += CheckWeights(sumPath, sumLoop);
    if (failures == 0)
      std::printf("sweep sources %s on %d workers: every entry as written, every edge weighed once\n",
                  mode.c_str(), workers);
  } else {
    ReadProjectFile();
    if (refusal) {
      // Process 0 ends the job; nothing is sent for the refused record.
      Comm_Barrier(Mpi_ActiveComm);
      return 1;
    }
    E_Material_Coefficient_Init();
    // The run of the main case's values comes first in the swept job; the
    // plain case of the last values has only its own run.
    if (!plain) Planar_Excitation_Init();
    Comm_Barrier(Mpi_ActiveComm);
    if (!plain) {
      for (int pass = 0; pass < 2; ++pass) {
        Grid_DivideByUnitScale();
        // A list without material records: the receivers that need
        // metres bring the arrays back themselves, the dispatcher does
        // after the list.
        ReceiveList();
        if (Grid_InCaseUnits()) Grid_MultiplyByUnitScale();
      }
    }
    Planar_Excitation_Init();
    DumpWorker(dump + "." + std::to_string(Mpi_Rank));
    std::vector<float> path(std::size_t(3 * kNodes * kNodes * kNodes), 0.0f), sumPath(path.size(), 0.0f);
    std::vector<float> loop(std::size_t(2 * kNodes * kNodes), 0.0f), sumLoop(loop.size(), 0.0f);
    AddWeights(path, loop);
    Comm_Reduce(path.data(), sumPath.data(), int(path.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(loop.data(), sumLoop.data(), int(loop.size()), MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  }
  Parallel_Finalize();
  return failures == 0 ? 0 : 1;
}
