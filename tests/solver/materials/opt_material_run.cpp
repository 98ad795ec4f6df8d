// The material records of a parameter configuration (80, 94, 110 and the
// lumped elements 145-147) replayed after a small case: process 0 reads
// the configuration's records from a byte list and sends them as the
// configuration dispatch does, every worker rebuilds its region.
//
//   opt_material_run <scenario> [plain|swept]
//     replay      the main case's own lines sent again as a configuration:
//                 every worker's material arrays stay bit for bit
//     corner      the same with the region's lower plane on a worker
//                 boundary, holding a material of its own
//     brick plain a brick x 1..5 read as a plain case; writes the arrays
//     brick swept a brick x 1..2 in the case, x 1..5 in the configuration;
//                 compares the arrays with those of "brick plain"
//     magnetic plain / swept   the same with magnetic lines, one of them of
//                 a single material change crossing the worker boundaries
//     lumped      a resistor, a capacitor and two unnamed inductors changed,
//                 moved and left out by a configuration
//     dispersive  a configuration's complex-pole model, parse-only and real
//     badletter   an unknown line letter in a configuration's record 94
//
// The exit status is 0 when every worker found what it expected.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "case/Opt_Parameters.h"
#include "casewriter/Case_Writer.h"
#include "frame/Grid.h"
#include "frame/Module_Table.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Solver_Options.h"
#include "materials/Case_Material.h"
#include "materials/Material.h"
#include "materials/MaterialNode.h"
#include "ports/Case_Lumped.h"
#include "ports/Lumped_elements.h"
#include "sources/Excitation_Source.h"

namespace {

constexpr int kNx = 8, kNy = 6, kNz = 6;
using Writer = Case_Writer;
using E = Writer::EMaterialEntry;
using M = Writer::MMaterialEntry;

std::string g_scenario, g_mode;
bool g_noFlags = false;  // a plain case frees the construction flags
int g_failures = 0;

void Fail(const char* format, const char* what, double got, double want) {
  if (g_failures++ < 20)
    std::printf(format, Mpi_WorkerIndex, what, got, want);
}
#define EXPECT_NEAR_REL(got, want, rel, what)                                                   \
  do {                                                                                          \
    const double g_ = (got), w_ = (want);                                                       \
    if (!(std::fabs(g_ - w_) <= (rel) * std::max(1e-30, std::fabs(w_))))                        \
      Fail("worker %d: %s is %g, expected %g\n", what, g_, w_);                                  \
  } while (0)

E Change(int n, float position, float eps, float sigma = 0.0f, int pec = 0) {
  E e;
  e.n = n;
  e.position = position;
  e.eps = eps;
  e.sigma = sigma;
  e.isPec = pec;
  return e;
}

// A brick of permittivity 4 over the edges x0 .. x1 - 1 whose faces cut
// the first and last x edges (at 0.4 and 0.7 of the cell), on the y node
// planes 2 .. 4 and the z node planes 1 .. 3; a PEC plate on the plane
// z = 4 gives conformal entries (its crossing cuts the edges of the
// plane's x lines).
std::vector<Writer::EMaterialLine> BrickLines(int x0, int x1) {
  std::vector<Writer::EMaterialLine> lines;
  for (int j = 2; j <= 4; ++j)
    for (int k = 1; k <= 3; ++k)
      lines.push_back({0, j, k, {Change(x0, 0.4f, 4.0f, 0.01f), Change(x1 - 1, 0.7f, 1.0f)}});
  for (int k = 1; k <= 3; ++k)
    for (int i = x0 + 1; i <= x1 - 1; ++i)
      lines.push_back({1, k, i, {Change(2, 0.0f, 4.0f, 0.01f), Change(4, 0.0f, 1.0f)}});
  for (int i = x0 + 1; i <= x1 - 1; ++i)
    for (int j = 2; j <= 4; ++j)
      lines.push_back({2, i, j, {Change(1, 0.0f, 4.0f, 0.01f), Change(3, 0.0f, 1.0f)}});
  E crossing;
  crossing.kind = 2;
  crossing.n = x0 + 1;
  crossing.position = 0.3f;
  for (int j = 2; j <= 4; ++j)
    lines.push_back({0, j, 4, {Change(x0, 0.0f, 1.0f, 0.0f, 1), crossing, Change(5, 0.0f, 1.0f)}});
  return lines;
}

// The lines of a record written for a region with lower corner c: every
// index relative to it.
std::vector<Writer::EMaterialLine> Relative(std::vector<Writer::EMaterialLine> lines, const int c[3]) {
  for (auto& l : lines) {
    const int t1 = l.axis == 0 ? 1 : l.axis == 1 ? 2 : 0, t2 = l.axis == 0 ? 2 : l.axis == 1 ? 0 : 1;
    l.first -= c[t1];
    l.second -= c[t2];
    for (auto& e : l.entries) e.n -= c[l.axis];
  }
  return lines;
}

// Magnetic lines: a block of permeability 3 over the cells x0 .. x1 - 1 of
// the y and z rows 2 .. 3 and one x line (y = z = 4) holding a single
// change, permeability 5 from cell 2 on, to the line's end.
std::vector<Writer::MMaterialLine> MagneticLines(int x0, int x1) {
  std::vector<Writer::MMaterialLine> lines;
  for (int j = 2; j <= 3; ++j)
    for (int k = 2; k <= 3; ++k) lines.push_back({0, j, k, {M{x0, 0.0f, 3.0f, 10.0f}, M{x1, 0.0f, 1.0f, 0.0f}}});
  lines.push_back({0, 4, 4, {M{2, 0.0f, 5.0f, 0.0f}}});
  return lines;
}

std::vector<Writer::MMaterialLine> RelativeM(std::vector<Writer::MMaterialLine> lines, const int c[3]) {
  for (auto& l : lines) {
    const int t1 = l.axis == 0 ? 1 : l.axis == 1 ? 2 : 0, t2 = l.axis == 0 ? 2 : l.axis == 1 ? 0 : 1;
    l.first -= c[t1];
    l.second -= c[t2];
    for (auto& e : l.entries) e.n -= c[l.axis];
  }
  return lines;
}

// ---- the configuration's list, replayed through the dispatch ----

// As the run loops do before a configuration's runs (Master_Run, the
// worker time loops), without the runs.
void ReplayConnector(int c) {
  Grid_DivideByUnitScale_Connector();
  ReadOptRecords_Connector(Case_Stream, c, 0);
  Grid_MultiplyByUnitScale_Connector();
}

void Replay(int c) { ReadOptRecords(c, 0); }

// ---- the arrays of a worker, bit for bit ----

void Put(std::vector<uint32_t>& out, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  out.push_back(u);
}

int ModelId(const Dispersive_Model* m) {
  int n = 0;
  for (const Dispersive_Model* d = DM_ModelList; d; d = d->next, ++n)
    if (d == m) return n;
  return m ? -2 : -1;
}

std::vector<uint32_t> DumpArrays() {
  std::vector<uint32_t> out;
  for (int i = 0; i < Local_Nx + 3; ++i)
    for (int j = 0; j < Local_Ny + 3; ++j)
      for (int k = 0; k < Local_Nz + 3; ++k) {
        const E_Material_Record* r = Material_CellMap[i][j][k];
        out.push_back(r ? r->valid : 0xFFFFFFFFu);
        if (!g_noFlags) out.push_back(Material_CellFlags[i][j][k]);
        out.push_back(uint32_t(ModelId(r ? r->dispersiveModel : nullptr)));
        if (r)
          for (int c = 0; c < 3; ++c) {
            Put(out, r->eps_r[c]);
            Put(out, r->sigma[c]);
            Put(out, r->density[c]);
            Put(out, r->dispersiveWeight[c]);
            Put(out, r->ca[c]);
            Put(out, r->cb[c]);
          }
        if (Case_MagneticFlag) {
          const M_Material_Record* h = Material_CellMapH[i][j][k];
          out.push_back(h ? h->valid : 0xFFFFFFFFu);
          if (h)
            for (int c = 0; c < 3; ++c) {
              Put(out, h->mu_r[c]);
              Put(out, h->sigma_m[c]);
              Put(out, h->da[c]);
              Put(out, h->db[c]);
            }
        }
      }
  // The conformal entries, as sets (a replay appends its own at the end).
  std::vector<std::tuple<int, int, int, int, float>> edges;
  for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next)
    edges.emplace_back(e->i, e->j, e->k, e->axis, e->openFraction);
  std::sort(edges.begin(), edges.end());
  out.push_back(uint32_t(edges.size()));
  for (auto& e : edges) {
    out.push_back(uint32_t(std::get<0>(e)));
    out.push_back(uint32_t(std::get<1>(e)));
    out.push_back(uint32_t(std::get<2>(e)));
    out.push_back(uint32_t(std::get<3>(e)));
    Put(out, std::get<4>(e));
  }
  std::vector<std::vector<uint32_t>> cells;
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    std::vector<uint32_t> v = {uint32_t(c->i), uint32_t(c->j), uint32_t(c->k), uint32_t(c->normal)};
    for (float l : c->openLength) Put(v, l);
    Put(v, c->area);
    cells.push_back(v);
  }
  std::sort(cells.begin(), cells.end());
  out.push_back(uint32_t(cells.size()));
  for (auto& v : cells) out.insert(out.end(), v.begin(), v.end());
  return out;
}

int CompareArrays(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what) {
  if (a == b) return 0;
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  std::printf("worker %d: %s: arrays differ from word %zu of %zu / %zu\n", Mpi_WorkerIndex, what, n,
              a.size(), b.size());
  return 1;
}

std::string DumpFile(const std::string& scenario) {
  return "opt_material_" + scenario + "_" + std::to_string(Mpi_ProcessCount) + "_w" +
         std::to_string(Mpi_WorkerIndex) + ".bin";
}

// ---- lumped elements ----

Writer::LumpedElement Element(int kind, float value, std::array<int, 6> box, const std::string& name,
                              float series = 0.0f) {
  Writer::LumpedElement e;
  e.kind = kind;
  e.value = value;
  e.series = series;
  e.direction = 5;
  e.box = box;
  e.name = name;
  return e;
}

// A worker holds the nodes of its row and the one below it.
bool Holds(int i, int j) {
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  return i >= r.x0 - 1 && i <= r.x1 && j >= r.y0 - 1 && j <= r.y1;
}

// The z edges of a z-line element at (i, j), nodes 1 .. 3.
void CheckEdges(int i, int j, double eps, double sigma, const char* what) {
  if (!Holds(i, j)) return;
  for (int k = 1; k < 3; ++k) {
    int li, lj, lk;
    Grid_GlobalToLocal(i, j, k, li, lj, lk);
    const E_Material_Record* r = Material_CellMap[li][lj][lk];
    EXPECT_NEAR_REL(r->eps_r[2], eps, 1e-6, what);
    EXPECT_NEAR_REL(r->sigma[2], sigma, 1e-6, what);
  }
}

const InductorRecord* FindInductor(int ordinal) {
  for (const InductorRecord* r = Inductor_List; r; r = r->next)
    if (r->name.empty() && r->ordinal == ordinal) return r;
  return nullptr;
}

void CheckInductor(int ordinal, int i, int j, double L) {
  const InductorRecord* r = FindInductor(ordinal);
  char what[64];
  std::snprintf(what, sizeof what, "inductor %d held", ordinal);
  if (Holds(i, j) != (r != nullptr)) {
    Fail("worker %d: %s is %g, expected %g\n", what, r ? 1 : 0, Holds(i, j) ? 1 : 0);
    return;
  }
  if (!r) return;
  int li, lj, lk;
  Grid_GlobalToLocal(i, j, 1, li, lj, lk);
  std::snprintf(what, sizeof what, "inductance of inductor %d", ordinal);
  EXPECT_NEAR_REL(r->inductance, L, 1e-6, what);
  std::snprintf(what, sizeof what, "x of inductor %d", ordinal);
  EXPECT_NEAR_REL(r->i0, li, 0, what);
  std::snprintf(what, sizeof what, "y of inductor %d", ordinal);
  EXPECT_NEAR_REL(r->j0, lj, 0, what);
}

// The time loop's restore of the region's elements not in this
// configuration.
void RestoreRegion() {
  IndexBox part = IndexBox_Clip({{Opt_Region[0], Opt_Region[1], Opt_Region[2]},
                                 {Opt_Region[3], Opt_Region[4], Opt_Region[5]}},
                                Grid_OwnSubdomainBox());
  const IndexBox l = Grid_BoxToLocal(part);
  for (int i = l.lo[0]; i <= l.hi[0]; ++i)
    for (int j = l.lo[1]; j <= l.hi[1]; ++j)
      for (int k = l.lo[2]; k <= l.hi[2]; ++k) MaterialNode_Restore(i, j, k, Opt_ActiveNames);
}

// Every worker: the elements of the case, then those of the configuration.
void CheckLumped() {
  // 1 mm cells: a z line of two edges is 2 mm long and 1 mm x 1 mm wide.
  const double l = 2e-3, A = 1e-6, dt = double(Case_TimeStep);
  const double sigmaR50 = l / (50.0 * A), sigmaR100 = l / (100.0 * A);
  auto sigmaL = [&](double L) { return l * dt / (2.0 * A * L); };
  CheckEdges(2, 2, 1.0, sigmaR100, "resistor edge after the configuration");
  (void)sigmaR50;
  CheckEdges(1, 1, 1.0, 0.0, "capacitor edge left out by the configuration");
  CheckEdges(5, 2, 1.0, sigmaL(3e-9), "edge of the renewed first inductor");
  CheckEdges(6, 3, 1.0, 0.0, "edge the second inductor left");
  CheckEdges(2, 4, 1.0, sigmaL(4e-9), "edge of the moved second inductor");
  CheckInductor(0, 5, 2, 3e-9);
  CheckInductor(1, 2, 4, 4e-9);
  // A configuration's end frees the work arrays only.
  Module_Run(Module_Side::Worker, Module_Phase::Release, Module_Args());
  int count = 0;
  for (const InductorRecord* r = Inductor_List; r; r = r->next) ++count;
  EXPECT_NEAR_REL(count, Inductor_Count, 0, "inductor records after the configuration's end");
  EXPECT_NEAR_REL(count, int(Holds(5, 2)) + int(Holds(2, 4)), 0, "inductor records kept");
  EXPECT_NEAR_REL(Planar_PECThreshold, 400.0, 0, "threshold");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  g_scenario = argc > 1 ? argv[1] : "replay";
  if (g_scenario == "file" && argc > 3) {
    // opt_material_run file <case.pcf> <prefix> [configurations...]: the
    // arrays of every worker after the case and after each replay.
    Options_ResetDefaults();
    g_noFlags = true;
    Case_FilePath = argv[2];
    if (Mpi_Rank == 0)
      ReadProjectFile_Connector(Case_Stream);
    else
      ReadProjectFile();
    auto dump = [&](const std::string& name) {
      if (Mpi_Rank == 0) return;
      E_Material_Coefficient_Init();
      const std::vector<uint32_t> a = DumpArrays();
      std::ofstream f(std::string(argv[3]) + "_" + name + "_w" + std::to_string(Mpi_WorkerIndex) + ".bin",
                      std::ios::binary);
      f.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size() * 4));
    };
    dump("read");
    for (int i = 4; i < argc; ++i) {
      const int c = std::atoi(argv[i]);
      if (Mpi_Rank == 0) ReplayConnector(c);
      else Replay(c);
      dump(std::to_string(c));
    }
    Parallel_Finalize();
    return 0;
  }
  g_mode = argc > 2 ? argv[2] : "";
  Options_ResetDefaults();
  const std::string job = g_scenario + g_mode + "_" + std::to_string(Mpi_ProcessCount);
  Case_FilePath = "opt_material_" + job + ".pcf";

  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  const int workers = Mpi_ProcessCount - 1;
  if (workers == 2) spec.boxes = {{0, 3, 0, kNy, 0, kNz}, {3, kNx, 0, kNy, 0, kNz}};
  if (workers == 3)
    spec.boxes = {{0, 2, 0, kNy, 0, kNz}, {2, 4, 0, kNy, 0, kNz}, {4, kNx, 0, kNy, 0, kNz}};
  const bool swept = g_mode != "plain";
  // The region: its lower corner below the first edge the electric lines
  // fill, at 1 for the magnetic ones; its upper corner inside the grid.
  int region[6] = {0, 1, 0, 7, 5, 5};
  if (g_scenario == "magnetic") region[0] = region[1] = region[2] = 1;
  if (g_scenario == "corner") region[0] = 2;
  // The capacitor at x = 1 lies on the region's own lower plane, which
  // the electric lines leave alone: only the restore gives it back.
  if (g_scenario == "lumped") region[0] = 1, region[1] = 0;

  Writer main, config;
  if (g_scenario == "replay") {
    main.eMaterials(BrickLines(1, 3));
    config.eMaterials(Relative(BrickLines(1, 3), region));
  } else if (g_scenario == "corner") {
    // The region's lower x plane lies on a worker boundary (three workers)
    // and carries a material the configuration's lines do not: it stays.
    auto lines = BrickLines(3, 6);
    auto configLines = Relative(lines, region);
    for (int j = 2; j <= 4; ++j) lines.push_back({2, 2, j, {Change(1, 0.0f, 5.0f, 0.02f), Change(4, 0.0f, 1.0f)}});
    main.eMaterials(lines);
    config.eMaterials(configLines);
  } else if (g_scenario == "brick") {
    main.eMaterials(BrickLines(1, swept ? 2 : 5));
    config.eMaterials(Relative(BrickLines(1, 5), region));
  } else if (g_scenario == "magnetic") {
    spec.run.magnetic = 1;
    main.eMaterials({});
    main.mMaterials(MagneticLines(2, swept ? 3 : 6));
    config.eMaterials({});
    config.mMaterials(RelativeM(MagneticLines(2, 6), region));
  } else if (g_scenario == "lumped") {
    main.eMaterials({});
    main.lumpedElement(Element(0, 50.0f, {2, 2, 1, 2, 2, 3}, "R1"));
    main.lumpedElement(Element(1, 1e-12f, {1, 1, 1, 1, 1, 3}, "C1"));
    main.lumpedElement(Element(2, 1e-9f, {5, 2, 1, 5, 2, 3}, ""));
    main.lumpedElement(Element(2, 2e-9f, {6, 3, 1, 6, 3, 3}, ""));
    auto rel = [&](std::array<int, 6> b) {
      for (int a = 0; a < 6; ++a) b[std::size_t(a)] -= region[a % 3];
      return b;
    };
    config.eMaterials({});
    config.lumpedElement(Element(0, 100.0f, rel({2, 2, 1, 2, 2, 3}), "R1"));
    config.lumpedElement(Element(2, 3e-9f, rel({5, 2, 1, 5, 2, 3}), ""));
    config.lumpedElement(Element(2, 4e-9f, rel({2, 4, 1, 2, 4, 3}), ""));
  } else if (g_scenario == "dispersive") {
    std::vector<Writer::DispersivePoles> real(1), complex(1);
    for (int a = 0; a < 3; ++a) {
      real[0][std::size_t(a)].push_back({2.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f});
      complex[0][std::size_t(a)].push_back({2.0f, 0.5f, 1.0f, -0.25f, 0.5f, 0.1f});
    }
    main.dispersiveEMaterials(real);
    main.eMaterials({});
    // The record's two closing bytes pass the dispatch as codes 255.
    config.dispersiveEMaterials(complex);
  } else if (g_scenario == "badletter") {
    main.eMaterials({});
    config.code(94).ff(2).u8('Q').i16(1).i16(1).ff().u8(3).ff(3).u8('X').i16(1).i16(1).ff().u8('_').ff(2);
  }
  // The block: configuration 0 holds the list; in the dispersive scenario
  // configuration 1 holds it too (its parse-only walk runs before any
  // replay).
  // The plain case is a sweep as well (so that its construction maps stay
  // for the comparison), with an empty list that is never replayed.
  std::vector<Writer::SweepConfiguration> configs = {{{1.0f}, swept ? config.bytes() : std::vector<uint8_t>()}};
  if (g_scenario == "dispersive") configs.push_back({{2.0f}, config.bytes()});
  main.sweepMarker(int(configs.size()));
  main.sweepBlock({region[0], region[1], region[2], region[3], region[4], region[5]}, {"p"}, configs);
  spec.beforeEnd = main.bytes();

  if (Mpi_Rank == 0 && !Case_WriteSpec(spec).save(Case_FilePath)) std::printf("cannot write the test case\n");
  Comm_Barrier(Mpi_ActiveComm);

  std::vector<uint32_t> before;
  int changed = 0;  // the configuration changed this worker's arrays
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    if (swept) ReplayConnector(0);
  } else {
    ReadProjectFile();
    E_Material_Coefficient_Init();
    if (Case_MagneticFlag) M_Material_Coefficient_Init();
    before = DumpArrays();
    if (swept) {
      if (g_scenario == "dispersive") {
        // Both lists were walked over while the block was read.
        int models = 0;
        for (Dispersive_Model* m = DM_ModelList; m; m = m->next) ++models;
        EXPECT_NEAR_REL(models, 1, 0, "models after the parse-only pass");
        EXPECT_NEAR_REL(DM_RealPolesOnly, 1, 0, "real-pole flag after the parse-only pass");
      }
      Replay(0);
      if (g_scenario == "lumped") RestoreRegion();
      E_Material_Coefficient_Init();
      if (Case_MagneticFlag) M_Material_Coefficient_Init();
    }
    const std::vector<uint32_t> after = DumpArrays();
    if (g_scenario == "replay" || g_scenario == "corner")
      g_failures += CompareArrays(before, after, "replay of the case's lines");
    if ((g_scenario == "brick" || g_scenario == "magnetic") && !swept) {
      std::ofstream f(DumpFile(g_scenario), std::ios::binary);
      f.write(reinterpret_cast<const char*>(after.data()), std::streamsize(after.size() * 4));
      if (!f) ++g_failures;
    }
    if ((g_scenario == "brick" || g_scenario == "magnetic") && swept) {
      std::ifstream f(DumpFile(g_scenario), std::ios::binary);
      std::vector<uint32_t> plain;
      uint32_t u;
      while (f.read(reinterpret_cast<char*>(&u), 4)) plain.push_back(u);
      g_failures += CompareArrays(plain, after, "configuration against the plain case");
      changed = before != after ? 1 : 0;
    }
    if (g_scenario == "lumped") CheckLumped();
    if (g_scenario == "dispersive") {
      int models = 0;
      for (Dispersive_Model* m = DM_ModelList; m; m = m->next) ++models;
      EXPECT_NEAR_REL(models, 2, 0, "models after the configuration");
      EXPECT_NEAR_REL(DM_RealPolesOnly, 0, 0, "real-pole flag after a complex configuration model");
      if (models == 2)
        EXPECT_NEAR_REL(DM_ModelList->next->newIm[0][0], 0.75, 1e-6, "second array of the new model");
    }
  }
  // A swept configuration differs from the case on some worker at least.
  int changedAnywhere = 0;
  Comm_Allreduce(&changed, &changedAnywhere, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if ((g_scenario == "brick" || g_scenario == "magnetic") && swept && changedAnywhere == 0) {
    if (Mpi_Rank == 0) std::printf("the configuration changed no worker's arrays\n");
    ++g_failures;
  }
  int total = 0;
  Comm_Allreduce(&g_failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "opt material %s %s: as expected\n" : "opt material %s %s: differs\n",
                g_scenario.c_str(), g_mode.c_str());
  if (Mpi_Rank != 0) Material_FreeMem();
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
