// opt_port_case: parameter sweeps over lumped ports and wave ports.
//
//   opt_port_case <file.pcf> <scene> sweep [--workers N]    three configurations
//   opt_port_case <file.pcf> <scene> plain K [--workers N]  configuration K as
//                                                           a plain case
//   opt_port_case <file.pcf> <scene> <refusal> [--workers N]  a sweep whose
//                                                           second list the
//                                                           solver must refuse
//
// Scene "lumped": a parallel-plate line of 12 x 6 x 2 cells of 1 mm
// (conducting top and bottom, magnetic side walls) fed by the lumped port
// "feed" on the full-height column at (2, 3) and ended by the passive
// lumped port "load" on the column at (9, 3), whose resistance is 25, 50
// or 100 ohm in configuration 0, 1, 2.  Every list renews both ports.
// Refusals: lumped-passive (the list makes the feed passive),
// lumped-driven (it drives the load), lumped-unknown (a port the case does
// not have), lumped-nopoints (a loop without points).
//
// Scene "scan": the lumped scene as a port scan of two groups, the feed
// driven in group 0 and the load (25, 50 or 100 ohm) in group 1.
// Refusal: scan-group (the list moves the load into group 0).
//
// Scene "wave": a strip of conductivity 5.8e7 on the plane z = 2 over a
// conducting ground (z = 0), x from 2 to 14, y from 3 to 5, 6 or 7 (the
// width 2, 3 or 4 cells of configuration 0, 1, 2), in a box of 16 x 10 x 5
// cells (a CPML of 4 layers on the other faces).  The voltage-driven wave
// port "w1" (direction +x, plane 3, outputs 3 cells on) and the passive
// wave port "w2" (direction -x, plane 13) measure the line with loops
// around the strip, which widen with it; every list brings the strip's
// lines and both ports.
// Refusals: wave-passive (the list makes w1 passive), wave-driven (it
// drives w2), wave-kind (w1 driven by a current), wave-four (w1 measured
// by four probes), wave-point (w1's voltage path is one node).
//
// Scene "four": the wave scene with w1 measured by four probes, without
// w2 (a case does not mix the two measurements).  Scene "current": the
// wave scene with w1 driven by a current on its loop.
//
// The parameter region is the cells 1 .. 11, 1 .. 5, 0 .. 2 (lumped) or
// 1 .. 15, 1 .. 9, 0 .. 4 (wave): the lists' indices are relative to its
// corner (1, 1, 0).  The main case of a sweep holds configuration 0.
// Workers: slabs along x.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kC0 = 2.99792458e8;
const std::array<int, 3> kCorner{1, 1, 0};

std::string g_refusal;

// Loop points around the column at node (x, y) (dual lines x -+ 1/2,
// y -+ 1/2).
std::vector<std::array<int, 2>> LoopAround(int x, int y) { return {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}; }

// ---- scene lumped ----

Case_Writer::LumpedPort Feed() {
  Case_Writer::LumpedPort p;
  p.name = "feed";
  p.ends = {2, 3, 0, 2, 3, 2};
  p.probeType = 5;
  p.plane = 1;
  p.points = LoopAround(2, 3);
  p.resistance = 50.0f;
  p.excited = 1;
  p.voltage = 1.0f;
  return p;
}

Case_Writer::LumpedPort Load(int k) {
  Case_Writer::LumpedPort p = Feed();
  p.name = "load";
  p.ends = {9, 3, 0, 9, 3, 2};
  p.points = LoopAround(9, 3);
  p.resistance = 25.0f * float(1 << k);
  p.excited = 0;
  return p;
}

Case_Writer::LumpedPort Relative(Case_Writer::LumpedPort p) {
  for (int n = 0; n < 6; ++n) p.ends[std::size_t(n)] -= kCorner[std::size_t(n % 3)];
  p.plane -= kCorner[2];
  for (auto& q : p.points) q = {q[0] - kCorner[0], q[1] - kCorner[1]};
  return p;
}

bool g_scan = false;

// The scan scene drives each port in a group of its own.
Case_Writer::LumpedPort ScanPort(Case_Writer::LumpedPort p, int group) {
  if (!g_scan) return p;
  p.excited = 1;
  p.group = group;
  return p;
}

std::vector<uint8_t> LumpedList(int k, bool damaged) {
  Case_Writer w;
  Case_Writer::LumpedPort feed = ScanPort(Feed(), 0), load = ScanPort(Load(k), 1);
  if (damaged) {
    if (g_refusal == "lumped-passive") feed.excited = 0;
    if (g_refusal == "lumped-driven") load.excited = 1;
    if (g_refusal == "lumped-unknown") load.name = "elsewhere";
    if (g_refusal == "lumped-nopoints") load.points.clear();
    if (g_refusal == "scan-group") load.group = 0;
  }
  w.lumpedPort(Relative(feed));
  w.lumpedPort(Relative(load));
  return w.bytes();
}

// ---- scene wave ----

int StripWidth(int k) { return 2 + k; }

// The strip's lines (record 94), absolute or relative to the corner: x
// edges along the strip's node rows, y edges across it at every x node.
std::vector<Case_Writer::EMaterialLine> StripLines(int k, bool relative) {
  const int c[3] = {relative ? kCorner[0] : 0, relative ? kCorner[1] : 0, relative ? kCorner[2] : 0};
  const int y0 = 3, y1 = 3 + StripWidth(k), x0 = 2, x1 = 14, z = 2;
  auto entries = [](int lo, int hi) {
    Case_Writer::EMaterialEntry in, out;
    in.n = lo;
    in.eps = 1.0f;
    in.sigma = 5.8e7f;
    out.n = hi;
    return std::vector<Case_Writer::EMaterialEntry>{in, out};
  };
  std::vector<Case_Writer::EMaterialLine> lines;
  for (int y = y0; y <= y1; ++y) {
    Case_Writer::EMaterialLine l;
    l.axis = 0;
    l.first = y - c[1];
    l.second = z - c[2];
    l.entries = entries(x0 - c[0], x1 - c[0]);
    lines.push_back(l);
  }
  for (int x = x0; x <= x1; ++x) {
    Case_Writer::EMaterialLine l;
    l.axis = 1;
    l.first = z - c[2];
    l.second = x - c[0];
    l.entries = entries(y0 - c[1], y1 - c[1]);
    lines.push_back(l);
  }
  return lines;
}

// The loop around the strip's nodes y 3 .. 3 + width on z = 2, in the
// port plane (u = y, v = z).
std::vector<std::array<int, 2>> StripLoop(int k) { return {{3, 2}, {4 + StripWidth(k), 2}, {4 + StripWidth(k), 3}, {3, 3}}; }

Case_Writer::WavePort W1(int k) {
  Case_Writer::WavePort p;
  p.name = "w1";
  p.direction = 1;
  p.plane = 3;
  p.ends = {3, 4, 0, 3, 4, 2};
  p.points = StripLoop(k);
  p.resistance = 50.0f;
  p.mode = 1;
  p.voltage = 1.0f;
  // The output shift sub-record (143): 3 cells.
  p.shiftCells = 3;
  return p;
}

Case_Writer::WavePort W2(int k) {
  Case_Writer::WavePort p = W1(k);
  p.name = "w2";
  p.direction = 2;
  p.plane = 13;
  p.ends = {13, 4, 0, 13, 4, 2};
  p.mode = 0;
  return p;
}

Case_Writer::WavePort Relative(Case_Writer::WavePort p) {
  for (int n = 0; n < 6; ++n) p.ends[std::size_t(n)] -= kCorner[std::size_t(n % 3)];
  // Directions 1 and 2: the plane along x, the points (y, z).
  p.plane -= kCorner[0];
  for (auto& q : p.points) q = {q[0] - kCorner[1], q[1] - kCorner[2]};
  return p;
}

bool g_four = false, g_current = false;

// The variants of the wave scene's driven port.
Case_Writer::WavePort Variant(Case_Writer::WavePort p) {
  if (g_four) p.probeMode = 1;
  if (g_current) p.mode = 2, p.current = 0.02f;
  return p;
}

std::vector<uint8_t> WaveList(int k, bool damaged) {
  Case_Writer w;
  w.eMaterials(StripLines(k, true));
  Case_Writer::WavePort w1 = Variant(W1(k)), w2 = W2(k);
  if (damaged) {
    if (g_refusal == "wave-passive") w1.mode = 0;
    if (g_refusal == "wave-driven") w2.mode = 1;
    if (g_refusal == "wave-kind") w1.mode = 2, w1.current = 0.02f;
    if (g_refusal == "current-kind") w1.mode = 1;
    if (g_refusal == "wave-four") w1.probeMode = 1;
    if (g_refusal == "wave-point") w1.ends = {3, 4, 1, 3, 4, 1};
  }
  w.wavePort(Relative(w1));
  if (!g_four) w.wavePort(Relative(w2));
  return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: opt_port_case <file.pcf> lumped|wave sweep | plain K | <refusal> [--workers N]\n");
    return 2;
  }
  int workers = 1;
  if (argc > 5 && std::string(argv[argc - 2]) == "--workers") {
    workers = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  const std::string path = argv[1], scene = argv[2], what = argv[3];
  const bool plain = what == "plain";
  const int place = plain && argc > 4 ? std::atoi(argv[4]) : 0;
  if (place < 0 || place > 2 || (scene != "lumped" && scene != "wave" && scene != "scan" && scene != "four" &&
                                           scene != "current")) return 2;
  if (!plain && what != "sweep") {
    if (what.rfind(scene + "-", 0) != 0) return 2;
    g_refusal = what;
  }
  g_scan = scene == "scan";
  g_four = scene == "four";
  g_current = scene == "current";
  const bool lumped = scene == "lumped" || g_scan;

  Case_Spec spec;
  spec.cells = lumped ? std::array<int, 3>{12, 6, 2} : std::array<int, 3>{16, 10, 5};
  spec.unit = 0.001f;
  spec.faceKinds = lumped ? std::array<int, 6>{2, 2, 2, 2, 0, 0} : std::array<int, 6>{4, 4, 4, 4, 0, 4};
  spec.pmlLayers = 4;
  spec.alphaScale = 1.0f;
  const int nx = spec.cells[0];
  for (int x = 0; x < workers; ++x)
    spec.boxes.push_back({x * nx / workers, (x + 1) * nx / workers, 0, spec.cells[1], 0, spec.cells[2]});
  const double d = 1e-3;
  spec.dt = float(0.99 * d / (kC0 * std::sqrt(3.0)));
  const int w = 15;
  spec.waveform.clear();
  for (int n = 0; n <= 10 * w; ++n) {
    const double u = double(n - 5 * w) / w;
    spec.waveform.push_back(float(std::exp(-0.5 * u * u)));
  }
  spec.freqLow = 1e8f;
  spec.freqHigh = 1e10f;
  spec.run.stepFixed = 1;
  spec.run.steps = lumped ? 600 : 500;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  const std::vector<float> freqs{2e9f, 5e9f, 8e9f};

  Case_Writer r;
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  if (g_scan) r.portScan(2);
  if (lumped) {
    r.eMaterials({});
    r.lumpedPort(ScanPort(Feed(), 0));
    r.lumpedPort(ScanPort(Load(place), 1));
  } else {
    r.eMaterials(StripLines(place, false));
    r.wavePort(Variant(W1(place)));
    if (!g_four) r.wavePort(W2(place));
  }
  if (!plain) {
    r.sweepMarker(3);
    std::vector<Case_Writer::SweepConfiguration> configs;
    for (int k = 0; k < 3; ++k)
      configs.push_back({{float(k)}, lumped ? LumpedList(k, k == 1) : WaveList(k, k == 1)});
    const std::array<int, 6> region = lumped ? std::array<int, 6>{1, 1, 0, 11, 5, 2}
                                             : std::array<int, 6>{1, 1, 0, 15, 9, 4};
    Case_Writer b;
    b.sweepBlock(region, {"size"}, configs);
    r.bytes(b.bytes());
  }
  spec.beforeEnd = r.bytes();
  return Case_WriteSpec(spec).save(path) ? 0 : 1;
}
