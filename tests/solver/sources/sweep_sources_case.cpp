// sweep_sources_case: small swept cases whose configurations move sources
// and a current probe.
//
// Each takes --workers N last (default 1): the division into N boxes.
//   sweep_sources_case <file.pcf> sweep      three configurations: the
//                                            voltage source "v" moves, the
//                                            current loop "loop" moves
//                                            across the shared planes, the
//                                            sheet "sheet" changes its size
//                                            and the current probe "probe"
//                                            moves with its loop (the main
//                                            case holds them at place 0)
//   sweep_sources_case <file.pcf> plain K    the same box without a sweep,
//                                            everything at place K
//   sweep_sources_case <file.pcf> groups-sweep / groups-plain K
//                                            the same in two excitation
//                                            groups: the loop and the
//                                            source "w" change their group
//                                            between configurations
//   sweep_sources_case <file.pcf> <refusal>  the sweep with one refused
//                                            record in configuration 2:
//                                            unknown-source, unknown-probe,
//                                            table-size, unknown-group
//
// The box: 10 x 10 x 10 cells of 1 mm in a CPML of 4 layers, a fixed point
// monitor, the parameter region the cells 1 .. 8 of every axis.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr int kCells = 10;
const std::array<int, 6> kRegion{1, 1, 1, 8, 8, 8};

struct Place {
  std::array<int, 6> voltage;                // x0, y0, z0, x1, y1, z1
  std::vector<std::array<int, 2>> loop;      // (z, x) in the plane y = 5
  std::array<int, 6> sheet;                  // x0, y0, z0, x1, y1, z1 at z = 7
};
const Place kPlaces[3] = {
    {{3, 3, 3, 3, 3, 5}, {{3, 3}, {6, 3}, {6, 5}, {3, 5}}, {3, 3, 7, 5, 5, 7}},
    {{6, 4, 3, 6, 4, 6}, {{4, 4}, {7, 4}, {7, 6}, {4, 6}}, {3, 3, 7, 7, 6, 7}},
    {{4, 6, 4, 7, 6, 4}, {{2, 3}, {5, 3}, {5, 4}, {2, 4}}, {2, 4, 7, 4, 7, 7}},
};
constexpr int kLoopPlane = 5;

// The records of one place; relative: indices from the region's corner.
// With groups the sources carry their excitation groups (0 and 1).
void records(Case_Writer& w, int place, bool relative, bool groups) {
  const Place& p = kPlaces[place];
  if (groups) w.portScan(2);
  auto at = [relative](int v, int axis) { return relative ? v - kRegion[std::size_t(axis)] : v; };
  Case_Writer::VoltageSource v;
  v.name = "v";
  for (int e = 0; e < 6; ++e) v.nodes[std::size_t(e)] = at(p.voltage[std::size_t(e)], e % 3);
  if (groups) v.group = 0;
  w.voltageSource(v);
  if (groups) {
    Case_Writer::VoltageSource u;
    u.name = "w";
    u.nodes = {at(7, 0), at(3, 1), at(6, 2), at(7, 0), at(5, 1), at(6, 2)};
    u.group = place == 2 ? 0 : 1;
    w.voltageSource(u);
  }
  Case_Writer::CurrentSource c;
  c.name = "loop";
  c.kind = 3;  // normal y: (u, v) = (z, x)
  c.plane = at(kLoopPlane, 1);
  for (const auto& q : p.loop) c.points.push_back({at(q[0], 2), at(q[1], 0)});
  c.current = 0.02f;
  c.delay = 5e-12f;
  if (groups) c.group = place == 1 ? 0 : 1;
  w.currentSource(c);
  Case_Writer::PlanarSource s;
  s.name = "sheet";
  s.component = 0;
  s.amplitude = 0.5f;
  for (int e = 0; e < 6; ++e) s.box[std::size_t(e)] = at(p.sheet[std::size_t(e)], e % 3);
  if (groups) s.group = 1;
  w.planarSource(s);
  w.outputCurrent("probe", 3, c.plane, c.points);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sweep_sources_case <file.pcf> sweep | plain K | <refusal>\n");
    return 2;
  }
  int workers = 1;
  if (argc > 4 && std::string(argv[argc - 2]) == "--workers") {
    workers = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  const std::string path = argv[1];
  std::string what = argv[2];
  const bool groups = what.rfind("groups-", 0) == 0 || what == "unknown-group";
  if (what.rfind("groups-", 0) == 0) what = what.substr(7);
  const int place = what == "plain" && argc > 3 ? std::atoi(argv[3]) : 0;
  if (place < 0 || place > 2) return 2;

  Case_Spec spec;
  spec.cells = {kCells, kCells, kCells};
  spec.unit = 0.001f;
  for (auto& w : spec.widths) w.assign(std::size_t(kCells), 1.0f);
  spec.faceKinds = {4, 4, 4, 4, 4, 4};
  // Slabs along z, cut once more along x for 4: the loop crosses z = 5 and
  // lies on x = 5 in some places.
  const int zCuts = workers >= 4 ? workers / 2 : workers, xCuts = workers >= 4 ? 2 : 1;
  for (int z = 0; z < zCuts; ++z)
    for (int x = 0; x < xCuts; ++x)
      spec.boxes.push_back({x * kCells / xCuts, (x + 1) * kCells / xCuts, 0, kCells, z * kCells / zCuts,
                            (z + 1) * kCells / zCuts});
  spec.pmlLayers = 4;
  spec.alphaScale = 1.0f;
  spec.dt = 1.5e-12f;
  spec.freqLow = 5e9f;
  spec.freqHigh = 60e9f;
  spec.waveform.clear();
  for (int n = 0; n < 60; ++n) {
    const float u = float(n - 30) / 6.0f;
    spec.waveform.push_back(u * std::exp(0.5f - 0.5f * u * u));
  }
  spec.run.stepFixed = 1;
  spec.run.steps = 160;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer r;
  r.eMaterials({});
  records(r, place, false, groups);
  r.fieldAtPoint("m", 15, 5, 5, 5);
  if (what != "plain") {
    r.sweepMarker(3);
    std::vector<Case_Writer::SweepConfiguration> configs;
    for (int k = 0; k < 3; ++k) {
      Case_Writer w;
      records(w, k, true, groups);
      configs.push_back({{float(k)}, w.bytes()});
    }
    Case_Writer bad;
    if (what == "unknown-source") {
      Case_Writer::VoltageSource v;
      v.name = "elsewhere";
      v.nodes = {1, 1, 1, 1, 1, 2};
      bad.voltageSource(v);
    } else if (what == "unknown-probe") {
      bad.outputCurrent("elsewhere", 3, 2, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    } else if (what == "unknown-group") {
      Case_Writer::VoltageSource v;
      v.name = "v";
      v.nodes = {2, 2, 2, 2, 2, 4};
      v.group = 7;
      bad.voltageSource(v);
    } else if (what == "table-size") {
      Case_Writer::PlanarSource s;
      s.name = "sheet";
      s.box = {2, 2, 6, 4, 4, 6};
      s.customized = true;
      s.rows = 2;
      s.columns = 2;
      s.data = {{0.003f, 0.003f, 1.0f, 0.0f}, {0.005f, 0.003f, 1.0f, 0.0f}, {0.003f, 0.005f, 1.0f, 0.0f}};
      s.ownCount = true;
      s.count = 3;
      bad.planarSource(s);
    }
    if (bad.size() > 0) configs[2].records.insert(configs[2].records.begin(), bad.bytes().begin(), bad.bytes().end());
    Case_Writer b;
    b.sweepBlock(kRegion, {"place"}, configs);
    r.bytes(b.bytes());
  }
  spec.beforeEnd = r.bytes();
  return Case_WriteSpec(spec).save(path) ? 0 : 1;
}
