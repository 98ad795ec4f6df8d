// Planar sheet sources (record 117) through the whole case path: process 0
// reads the sheets of a written case and broadcasts them, every worker
// builds its entries, and each entry is checked against the sheet as it
// was written: component and factor of each pass, the points this worker
// holds, their amplitudes and delays, and the cell size along the normal.
// Every worker also checks that it holds every point of the sheet that
// its box holds (nodes of the box, edges of its cells), so that the
// division changes nothing.
//
// Scenarios: "sheets" (the table below), "planewave" (the same records in
// a plane-wave case: neither side sends or keeps anything), "setup" (the
// sheets received, then the run set-up twice: the increments of the
// directional passes, the received values untouched), and refused cases that must stop every
// process with a message naming the case file.
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "sources/Case_Excitation.h"
#include "case/Case_File.h"
#include "case/Case_Receive.h"
#include "casewriter/Case_Writer.h"
#include "sources/Excitation_Source.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"
#include "sources/Planar_Excitation.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"

namespace {

using Writer = Case_Writer;

constexpr int kN = 8;
constexpr float kUnit = 0.001f;  // metres per case unit
constexpr float kDt = 1e-12f;
constexpr double kTolUnits = 1e-5;  // sample tolerance: a hundred-thousandth of the unit
const std::array<float, 3> kOrigin = {0.0f, -3.0f, 1.0f};  // case units
const std::vector<float> kWidthsZ = {1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f, 1.5f};

// ---- the grid as written, in case units ----
double Width(int a, int c) { return a == 2 ? double(kWidthsZ[std::size_t(c)]) : 1.0; }
double Node(int a, int g) {
  double x = 0.0;
  for (int c = 0; c < g; ++c) x += Width(a, c);
  return x;
}
double Centre(int a, int c) { return Node(a, c) + 0.5 * (c < kN ? Width(a, c) : 0.0); }
// Dual width at node g; at the last node the last cell's width.
double Dual(int a, int g) {
  if (g == 0) return Width(a, 0);
  if (g == kN) return Width(a, kN - 1);
  return 0.5 * (Width(a, g - 1) + Width(a, g));
}
bool IsE(int c) { return c < 3; }
// E sits between nodes along its own axis, H along the two others.
bool OnNodes(int c, int a) { return IsE(c) ? a != c % 3 : a == c % 3; }
double Position(int c, int a, int g) { return OnNodes(c, a) ? Node(a, g) : Centre(a, g); }

int NormalAxis(const std::array<int, 6>& b) {
  if (b[1] == b[4]) return 1;
  if (b[0] == b[3]) return 0;
  return 2;
}
// In-plane axes (u, v) for a normal axis: z -> (x, y), x -> (y, z), y -> (z, x).
int UAxis(int n) { return n == 2 ? 0 : (n == 0 ? 1 : 2); }
int VAxis(int n) { return n == 2 ? 1 : (n == 0 ? 2 : 0); }

// ---- the sheets ----
struct Pass {
  int component;
  double factor;
  bool halfStepLater;  // delay offset of half a time step
  int shift;           // layer shift along the normal
  int kind;
};
// The sheet's value at a point (positions in case units relative to the
// grid origin) before the pass's factor and offset.
using ValueFunction = std::function<void(const double pos[3], double& amp, double& delay)>;
struct Sheet {
  Writer::PlanarSource src;
  std::vector<Pass> passes;
  ValueFunction value;
};

ValueFunction Uniform(float amp, float delay) {
  return [amp, delay](const double*, double& a, double& d) { a = amp, d = delay; };
}

// Circle of a circular sheet by corner mask (mask 0 the full disk).
ValueFunction Disk(const std::array<int, 6>& box, int mask, float amp, float delay) {
  const int n = NormalAxis(box), ua = UAxis(n), va = VAxis(n);
  const double U0 = Node(ua, box[ua]), U1 = Node(ua, box[ua + 3]);
  const double V0 = Node(va, box[va]), V1 = Node(va, box[va + 3]);
  const double Lu = U1 - U0, Lv = V1 - V0;
  double c[3] = {0.0, 0.0, 0.0}, r = 0.0;
  c[n] = Node(n, box[n]);
  if (mask == 0) c[ua] = (U0 + U1) / 2, c[va] = (V0 + V1) / 2, r = std::min(Lu, Lv) / 2;
  if (mask == 3) c[ua] = (U0 + U1) / 2, c[va] = V0, r = std::min(Lu / 2, Lv);
  return [=](const double* p, double& a, double& d) {
    const double dist = std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                  (p[2] - c[2]) * (p[2] - c[2]));
    a = dist <= r ? amp : 0.0;
    d = delay;
  };
}

// A sample table of f and g at the u and v positions (case units relative
// to the origin), written in metres as absolute coordinates, u changing
// fastest or v changing fastest.  Inside the sampled range (with the
// tolerance) bilinear interpolation of a linear function gives the
// function itself; outside, amplitude and delay are 0.
using Linear = std::function<double(double u, double v)>;
void Table(Sheet& s, int normal, const std::vector<double>& us, const std::vector<double>& vs,
           bool uFast, Linear f, Linear g, bool alongUOnly = false) {
  const int ua = UAxis(normal), va = VAxis(normal);
  s.src.customized = true;
  s.src.rows = int(us.size());
  s.src.columns = int(vs.size());
  s.src.data.clear();
  auto datum = [&](std::size_t i, std::size_t j) {
    const double u = us[i], v = vs[j];
    s.src.data.push_back({float((kOrigin[std::size_t(ua)] + u) * kUnit),
                          float((kOrigin[std::size_t(va)] + v) * kUnit), float(f(u, v)),
                          float(g(u, v))});
  };
  if (uFast) {
    for (std::size_t j = 0; j < vs.size(); ++j)
      for (std::size_t i = 0; i < us.size(); ++i) datum(i, j);
  } else {
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) datum(i, j);
  }
  const double u0 = us.front(), u1 = us.back(), v0 = vs.front(), v1 = vs.back();
  const double v = vs.front();
  s.value = [=](const double* p, double& a, double& d) {
    const double pu = p[ua], pv = p[va];
    const bool in = pu >= u0 - kTolUnits && pu <= u1 + kTolUnits &&
                    (alongUOnly || (pv >= v0 - kTolUnits && pv <= v1 + kTolUnits));
    const double qu = std::clamp(pu, u0, u1), qv = alongUOnly ? v : std::clamp(pv, v0, v1);
    a = in ? f(qu, qv) : 0.0;
    d = in ? g(qu, qv) : 0.0;
  };
}

constexpr double kAdmittance = 0.002654397, kImpedance = 376.733341;

std::vector<Sheet> Sheets() {
  std::vector<Sheet> v;
  auto add = [&](const std::string& name, int component, std::array<int, 6> box, float amp,
                 float delay, std::vector<Pass> passes) -> Sheet& {
    Sheet s;
    s.src.name = name;
    s.src.component = component;
    s.src.box = box;
    s.src.amplitude = amp;
    s.src.delay = delay;
    s.passes = std::move(passes);
    s.value = Uniform(amp, delay);
    v.push_back(s);
    return v.back();
  };
  // A hard Ex sheet on the shared z plane of the four-worker division.
  add("plain ex", 0, {2, 1, 4, 6, 3, 4}, 2.0f, 3e-12f, {{0, 1.0, false, 0, 0}}).src.hard = 1;
  // Directional sheets, worked values: driven pass, then companion.
  {
    Sheet& s = add("directional ex", 0, {1, 2, 5, 7, 6, 5}, 1.5f, 1e-12f,
                   {{0, kAdmittance, false, 0, 1}, {4, 1.0, true, -1, 2}});
    s.src.direction = 2;
    s.src.group = 3;
  }
  add("directional hy", 4, {0, 0, 2, 8, 8, 2}, 0.5f, 2e-12f,
      {{4, kImpedance, true, 0, 1}, {0, -1.0, false, 0, 2}})
      .src.direction = 1;
  // On the shared x plane of the three-worker division; the companion one
  // layer lower, on one side only.
  add("yz directional ez", 2, {3, 1, 2, 3, 5, 6}, 1.0f, 0.0f,
      {{2, kAdmittance, false, 0, 1}, {4, -1.0, true, -1, 2}})
      .src.direction = 2;
  {
    Sheet& s = add("xz disk", 1, {1, 4, 2, 7, 4, 6}, 3.0f, 4e-12f, {{1, 1.0, false, 0, 0}});
    s.src.shape = 1;  // no shape block: the full disk
    s.src.cornerMask = 6;  // not written without the block
    s.value = Disk(s.src.box, 0, 3.0f, 4e-12f);
  }
  {
    Sheet& s = add("half disk", 0, {0, 2, 6, 8, 6, 6}, 1.0f, 5e-12f, {{0, 1.0, false, 0, 0}});
    s.src.shape = 1;
    s.src.shapeBlock = true;
    s.src.edgeCodes = {1, 2, 3, 4};
    s.src.cornerMask = 3;
    s.src.group = 5;
    s.value = Disk(s.src.box, 3, 1.0f, 5e-12f);
  }
  {
    Sheet& s = add("whole by mask", 5, {1, 1, 3, 4, 4, 3}, 0.25f, 0.0f, {{5, 1.0, false, 0, 0}});
    s.src.shape = 1;
    s.src.shapeBlock = true;
    s.src.cornerMask = -1;
  }
  {
    Sheet& s = add("unknown shape", 1, {2, 2, 1, 5, 5, 1}, 1.0f, 1e-12f, {{1, 1.0, false, 0, 0}});
    s.src.shape = 2;
    s.value = Uniform(0.0f, 0.0f);
  }
  const Linear f = [](double u, double w) { return 1.0 + 0.5 * u + 0.25 * w; };
  const Linear g = [](double u, double w) { return 1e-12 * (u + 2.0 * w); };
  // The last u sample lies half the tolerance below the last inner point.
  const std::vector<double> us = {1.0, 3.0, 6.5 - 0.5 * kTolUnits}, vs = {2.0, 4.0, 7.0};
  Table(add("table u fast", 0, {0, 0, 3, 8, 8, 3}, 9.0f, 9e-12f, {{0, 1.0, false, 0, 0}}), 2, us,
        vs, true, f, g);
  Table(add("table v fast", 0, {0, 0, 4, 8, 8, 4}, 9.0f, 9e-12f, {{0, 1.0, false, 0, 0}}), 2, us,
        vs, false, f, g);
  // A y-normal sheet (u along z, v along x) on the graded z axis.
  Table(add("table xz", 0, {0, 5, 0, 8, 5, 8}, 0.0f, 0.0f, {{0, 1.0, false, 0, 0}}), 1,
        {0.0, Node(2, 4), Node(2, kN)}, {0.0, 8.0}, true,
        [](double u, double w) { return 2.0 + 0.1 * u + 0.3 * w; },
        [](double u, double w) { return 1e-12 * (2.0 * u + w); });
  // Two positions along u, u changing fastest, the v steps the larger.
  Table(add("table two wide", 0, {0, 0, 2, 8, 8, 2}, 0.0f, 0.0f, {{0, 1.0, false, 0, 0}}), 2,
        {1.0, 3.0}, {0.0, 5.0, 8.0}, true,
        [](double u, double w) { return 3.0 - 0.5 * u + 0.125 * w; },
        [](double u, double w) { return 1e-12 * (4.0 * u + w); });
  // Samples along x only: every row takes the same values.
  Table(add("table along x", 1, {0, 0, 7, 8, 8, 7}, 0.0f, 0.0f, {{1, 1.0, false, 0, 0}}), 2,
        {0.0, 2.0, 5.0, 8.0}, {3.0}, true, [](double u, double) { return 1.0 + u; },
        [](double u, double) { return 1e-12 * u; }, true);
  // Held by the worker of the upper x corner only.
  add("corner hz", 5, {6, 6, 7, 8, 8, 7}, 1.0f, 0.0f, {{5, 1.0, false, 0, 0}});
  // On the domain's top face: the dual width there is the last cell's.
  add("top face ex", 0, {0, 0, 8, 2, 2, 8}, 1.0f, 0.0f, {{0, 1.0, false, 0, 0}});
  return v;
}

int g_failures = 0;
bool Near(double got, double want, double scale) {
  return std::isfinite(got) && std::fabs(got - want) <= 1e-5 * std::max(std::fabs(want), scale);
}
void Expect(bool ok, const std::string& sheet, int pass, const char* what, double got,
            double want) {
  if (ok) return;
  if (++g_failures <= 40)
    std::printf("MISMATCH worker %d, sheet \"%s\" pass %d: %s %.9g, expected %.9g\n",
                Mpi_WorkerIndex, sheet.c_str(), pass, what, got, want);
}

// The points of one pass that this worker holds, as global bounds: the
// nodes of its box along node axes and along the normal, the edges of its
// cells along the other axes.
bool HeldBox(const Sheet& s, const Pass& p, int lo[3], int hi[3]) {
  const SubdomainRow& r = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int rowLo[3] = {r.x0, r.y0, r.z0}, rowHi[3] = {r.x1, r.y1, r.z1};
  const int n = NormalAxis(s.src.box);
  bool any = true;
  for (int a = 0; a < 3; ++a) {
    const int shift = a == n ? p.shift : 0;
    int b0 = s.src.box[std::size_t(a)] + shift, b1 = s.src.box[std::size_t(a) + 3] + shift;
    int top = rowHi[a];
    if (a != n && !OnNodes(p.component, a)) {
      --b1;
      --top;
    }
    lo[a] = std::max(b0, rowLo[a]);
    hi[a] = std::min(b1, top);
    if (lo[a] > hi[a]) any = false;
  }
  return any;
}

void CheckWorker(const std::vector<Sheet>& sheets) {
  std::size_t total = 0;
  for (const Sheet& s : sheets) total += s.passes.size();
  Expect(Planar_Excitation_Count == int(sheets.size()), "-", 0, "record count",
         Planar_Excitation_Count, double(sheets.size()));
  Expect(WorkerList_PlanarSource.size() == total && WorkerList_PlanarSheetInfo.size() == total,
         "-", 0, "entry count", double(WorkerList_PlanarSource.size()), double(total));
  if (WorkerList_PlanarSource.size() != total || WorkerList_PlanarSheetInfo.size() != total) return;
  const double half = 0.5 * double(Case_TimeStep);
  std::size_t k = 0;
  for (const Sheet& s : sheets) {
    const int n = NormalAxis(s.src.box);
    for (std::size_t pi = 0; pi < s.passes.size(); ++pi, ++k) {
      const Pass& p = s.passes[pi];
      const Planar_Excitation& e = WorkerList_PlanarSource[k];
      const Planar_SheetInfo& info = WorkerList_PlanarSheetInfo[k];
      const std::string& name = s.src.name;
      const int at = int(pi);
      Expect(e.name == name, name, at, "name (entry is another sheet)", 0, 0);
      Expect(e.group == std::max(s.src.group, 0), name, at, "group", e.group, s.src.group);
      const std::array<int, 4> codes = s.src.shapeBlock ? s.src.edgeCodes : std::array<int, 4>{9, 9, 9, 9};
      const int mask = s.src.shapeBlock ? s.src.cornerMask : -1;
      Expect(e.bc1N == codes[0] && e.bc1P == codes[1] && e.bc2N == codes[2] && e.bc2P == codes[3],
             name, at, "edge boundary code bc1N", e.bc1N, codes[0]);
      Expect(e.cornerMask == mask, name, at, "corner mask", e.cornerMask, mask);
      int lo[3], hi[3];
      const bool held = HeldBox(s, p, lo, hi);
      Expect(e.onWorker == (held ? 1 : 0) && info.onWorker == e.onWorker, name, at, "on-worker flag",
             e.onWorker, held ? 1 : 0);
      if (!held) {
        Expect(!e.amplitude && !e.delay, name, at, "arrays of an entry without points", 1, 0);
        continue;
      }
      if (!e.onWorker) continue;
      Expect(e.component == p.component, name, at, "component", e.component, p.component);
      Expect(e.hardSource == s.src.hard, name, at, "hard flag", e.hardSource, s.src.hard);
      Expect(info.kind == p.kind, name, at, "pass kind", info.kind, p.kind);
      const int layer = s.src.box[std::size_t(n)] + p.shift;
      const double size = (IsE(p.component) ? Dual(n, layer) : Width(n, layer)) * kUnit;
      Expect(Near(info.cellSize, size, 0.0), name, at, "cell size along the normal", info.cellSize,
             size);
      int g0[3], g1[3];
      Grid_LocalToGlobal(e.i0, e.j0, e.k0, g0[0], g0[1], g0[2]);
      Grid_LocalToGlobal(e.i1, e.j1, e.k1, g1[0], g1[1], g1[2]);
      bool boxOk = true;
      for (int a = 0; a < 3; ++a) boxOk = boxOk && g0[a] == lo[a] && g1[a] == hi[a];
      if (!boxOk) {
        for (int a = 0; a < 3; ++a) {
          Expect(g0[a] == lo[a], name, at, "global low bound", g0[a], lo[a]);
          Expect(g1[a] == hi[a], name, at, "global high bound", g1[a], hi[a]);
        }
        continue;
      }
      const double offset = p.halfStepLater ? half : 0.0;
      for (int i = lo[0]; i <= hi[0]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j)
          for (int kk = lo[2]; kk <= hi[2]; ++kk) {
            const int g[3] = {i, j, kk};
            double pos[3];
            for (int a = 0; a < 3; ++a) pos[a] = Position(p.component, a, g[a]);
            double amp = 0.0, delay = 0.0;
            s.value(pos, amp, delay);
            const bool nothing = s.src.shape > 1 && !s.src.customized;
            const double wantA = p.factor * amp, wantD = nothing ? 0.0 : offset + delay;
            const float gotA = e.amplitude[i - lo[0]][j - lo[1]][kk - lo[2]];
            const float gotD = e.delay[i - lo[0]][j - lo[1]][kk - lo[2]];
            char what[96];
            std::snprintf(what, sizeof what, "amplitude at (%d, %d, %d)", i, j, kk);
            Expect(Near(gotA, wantA, 1e-3), name, at, what, gotA, wantA);
            std::snprintf(what, sizeof what, "delay at (%d, %d, %d)", i, j, kk);
            Expect(Near(gotD, wantD, 1e-15), name, at, what, gotD, wantD);
          }
    }
  }
}

// Planar_Excitation_Init on this worker's entries in vacuum: a plain sheet
// keeps no increments; a directional pass drives amplitude x dt / (cell
// size x eps0) (E) or x dt / (cell size x mu0) (H), an H pass half a cell's
// travel later; the received amplitudes and delays are left as they were.
void CheckSetup() {
  std::vector<std::vector<float>> amplitudes, delays;
  for (const Planar_Excitation& e : WorkerList_PlanarSource) {
    std::vector<float> a, d;
    if (e.onWorker)
      for (int i = 0; i <= e.i1 - e.i0; ++i)
        for (int j = 0; j <= e.j1 - e.j0; ++j)
          for (int k = 0; k <= e.k1 - e.k0; ++k) {
            a.push_back(e.amplitude[i][j][k]);
            d.push_back(e.delay[i][j][k]);
          }
    amplitudes.push_back(a);
    delays.push_back(d);
  }
  Planar_Excitation_Init();
  for (std::size_t n = 0; n < WorkerList_PlanarSource.size(); ++n) {
    const Planar_Excitation& e = WorkerList_PlanarSource[n];
    const Planar_SheetInfo& info = WorkerList_PlanarSheetInfo[n];
    const std::string name = e.name;
    if (!e.onWorker || info.kind == 0) {
      Expect(!e.increment && !e.driveDelay, name, info.kind, "increments of a plain or absent pass",
             e.increment ? 1 : 0, 0);
      continue;
    }
    if (!e.increment || !e.driveDelay) {
      Expect(false, name, info.kind, "increments of a directional pass", 0, 1);
      continue;
    }
    const double scale = IsE(e.component) ? 1.12932879232e11 : 795774.7442;
    const double step = double(Case_TimeStepUpdate) / info.cellSize * scale;
    const double later = IsE(e.component) ? 0.0 : 0.5 * info.cellSize * 3.335605e-9;
    std::size_t p = 0;
    for (int i = 0; i <= e.i1 - e.i0; ++i)
      for (int j = 0; j <= e.j1 - e.j0; ++j)
        for (int k = 0; k <= e.k1 - e.k0; ++k, ++p) {
          const double a = amplitudes[n][p], d = delays[n][p];
          Expect(e.amplitude[i][j][k] == amplitudes[n][p] && e.delay[i][j][k] == delays[n][p], name,
                 info.kind, "received values after the set-up", e.amplitude[i][j][k], a);
          Expect(Near(e.increment[i][j][k], a * step, std::fabs(a * step) + 1e-30), name, info.kind,
                 "increment", e.increment[i][j][k], a * step);
          Expect(Near(e.driveDelay[i][j][k], d + later, 1e-12), name, info.kind, "driven delay",
                 e.driveDelay[i][j][k], d + later);
        }
  }
}

void CheckProcess0(const std::vector<Sheet>& sheets) {
  Expect(Planar_Excitation_Count == int(sheets.size()), "-", 0, "process-0 record count",
         Planar_Excitation_Count, double(sheets.size()));
  const PlanarExcitationNode* node = ExcitationPlanar_Connector_List;
  for (const Sheet& s : sheets) {
    if (!node) {
      Expect(false, s.src.name, 0, "process-0 node missing", 0, 1);
      return;
    }
    Expect(node->name == s.src.name, s.src.name, 0, "process-0 node name", 0, 0);
    Expect(node->group == std::max(s.src.group, 0), s.src.name, 0, "process-0 group", node->group,
           s.src.group);
    node = node->next;
  }
  Expect(node == nullptr, "-", 0, "process-0 nodes beyond the sheets", 1, 0);
}

std::vector<SubdomainRow> BoxesFor(int workers) {
  if (workers == 3) return {{0, 3, 0, kN, 0, kN}, {3, 5, 0, kN, 0, kN}, {5, kN, 0, kN, 0, kN}};
  if (workers == 4)
    return {{0, 4, 0, kN, 0, 4}, {4, kN, 0, kN, 0, 4}, {0, 4, 0, kN, 4, kN}, {4, kN, 0, kN, 4, kN}};
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (Parallel_Init(argc, argv) != 1) return 1;
  Options_ResetDefaults();
  const int workers = Mpi_ProcessCount - 1;
  const std::string scenario = argc > 1 ? argv[1] : "sheets";

  Case_Spec spec;
  spec.cells = {kN, kN, kN};
  spec.unit = kUnit;
  spec.dt = kDt;
  spec.origin = kOrigin;
  spec.widths[2] = kWidthsZ;
  spec.faceKinds = {4, 0, 0, 0, 0, 0};  // PML cells shift the local indices of the x-low workers
  spec.pmlLayers = 2;
  for (const SubdomainRow& r : BoxesFor(workers)) spec.boxes.push_back({r.x0, r.x1, r.y0, r.y1, r.z0, r.z1});

  std::vector<Sheet> sheets = Sheets();
  Writer extra;
  extra.portScan(1);  // the group blocks are read in port-scan mode
  Writer::PlanarSource bad;
  bad.name = "bad";
  bad.box = {1, 1, 2, 5, 5, 2};
  if (scenario == "planewave") {
    Writer::PlaneWave p;
    p.enabled = 1;
    p.box = {1, 1, 1, 7, 7, 7};
    extra.planeWave(p);
  }
  if (scenario == "order") {
    extra.planarSource(bad);  // before the material records
  }
  extra.eMaterials({});
  if (scenario == "sheets" || scenario == "planewave" || scenario == "setup") {
    for (const Sheet& s : sheets) extra.planarSource(s.src);
    Writer::VoltageSource v;  // a record after the sheets keeps both sides honest
    v.name = "after";
    v.nodes = {1, 1, 1, 4, 1, 1};
    extra.voltageSource(v);
  } else if (scenario == "huge_count" || scenario == "negative_count" || scenario == "table_shape" ||
             scenario == "descending") {
    bad.customized = true;
    bad.rows = 2, bad.columns = 2;
    bad.data = {{0.001f, 0.001f, 1.0f, 0.0f}, {0.002f, 0.001f, 1.0f, 0.0f},
                {0.001f, 0.002f, 1.0f, 0.0f}, {0.002f, 0.002f, 1.0f, 0.0f}};
    bad.ownCount = scenario == "huge_count" || scenario == "negative_count";
    if (scenario == "huge_count") bad.count = 100000000;
    if (scenario == "negative_count") bad.count = -7;
    if (scenario == "table_shape") bad.data.pop_back();
    if (scenario == "descending") bad.data[1][0] = 0.0005f;  // u falls back
    extra.planarSource(bad);
  } else if (scenario == "outside") {
    bad.box = {1, 1, 2, 9, 5, 2};
    extra.planarSource(bad);
  } else if (scenario == "thick") {
    bad.box = {1, 1, 2, 5, 5, 3};
    extra.planarSource(bad);
  } else if (scenario == "component") {
    bad.component = 6;
    extra.planarSource(bad);
  } else if (scenario == "periodic") {
    spec.faceKinds = {6, 6, 6, 6, 0, 0};
    bad.box = {1, 4, 1, 5, 4, 5};  // an XZ sheet
    extra.planarSource(bad);
  } else if (scenario == "truncated") {
    extra.planarSource(bad);
  }
  spec.beforeEnd = extra.bytes();

  Case_FilePath = "planar_case_" + scenario + "_" + std::to_string(workers) + ".pcf";
  if (Mpi_Rank == 0) {
    const Case_Writer w = Case_WriteSpec(spec);
    // Cut inside the sheet's box (the end-of-case record is three bytes).
    const std::size_t length = scenario == "truncated" ? w.size() - 3 - 12 : w.size();
    if (!w.save(Case_FilePath, length)) std::printf("cannot write the test case\n");
  }
  Comm_Barrier(Mpi_ActiveComm);

  const bool planeWave = scenario == "planewave";
  if (Mpi_Rank == 0) {
    ReadProjectFile_Connector(Case_Stream);
    if (planeWave) {
      Expect(Planar_Excitation_Count == 0 && ExcitationPlanar_Connector_List == nullptr, "-", 0,
             "process-0 sheets of a plane-wave case", Planar_Excitation_Count, 0);
    } else {
      CheckProcess0(sheets);
    }
  } else {
    ReadProjectFile();
    if (planeWave) {
      Expect(Planar_Excitation_Count == 0 && WorkerList_PlanarSource.empty() &&
                 WorkerList_PlanarSheetInfo.empty(),
             "-", 0, "worker sheets of a plane-wave case", double(WorkerList_PlanarSource.size()), 0);
    } else {
      CheckWorker(sheets);
    }
    // The run set-up, twice (as for two configurations): the directional
    // passes get increments of the vacuum, the received values stay.
    if (scenario == "setup") {
      CheckSetup();
      CheckSetup();
    }
  }
  if (scenario != "sheets" && !planeWave && scenario != "setup" && Mpi_Rank == 0)
    std::printf("the broken case was accepted\n");
  int total = 0;
  Comm_Allreduce(&g_failures, &total, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (Mpi_Rank == 0)
    std::printf(total == 0 ? "planar %s on %d workers: every entry as written\n"
                           : "planar %s on %d workers: entries differ\n",
                scenario.c_str(), workers);
  if (Mpi_Rank != 0) {
    Planar_FreeMem();
    ExcitationVoltage_Free();
    Material_FreeMem();
  }
  Parallel_Finalize();
  return total == 0 ? 0 : 1;
}
