// sweep_case: small cases of a parameter sweep.
//
// Each takes --workers N last (default 1): the division into N boxes.
//   sweep_case <file.pcf> sweep        three configurations whose lists
//                                      move the point monitor "probe" and
//                                      the surface of the current-on-surface
//                                      output "skin" (the main case holds
//                                      them at place 0)
//   sweep_case <file.pcf> plain K      the same box without a sweep, the
//                                      monitor and the surface at place K
//   sweep_case <file.pcf> every-kind   the sweep whose second list starts
//                                      with records 112, 136, 137, 138,
//                                      139 and 140
//   sweep_case <file.pcf> marker-only  record 192 without a block
//   sweep_case <file.pcf> <damage>     the sweep with one fault, one of
//                                      damaged-marker, unknown-code,
//                                      long-name, negative-count,
//                                      negative-frequencies, truncated,
//                                      unknown-output, region-min,
//                                      region-max, region-minus1,
//                                      region-inverted, region-outside,
//                                      resistor-unknown, resistor-inverted
//   sweep_case <file.pcf> resistor     the sweep with a resistor in the
//                                      region that every list renews
//
// The box: 10 x 10 x 10 cells of 1 mm in a CPML of 4 layers, a voltage
// source on one edge, a voltage output, the parameter region the cells
// 2 .. 7 of every axis.
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr int kCells = 10;
const std::array<int, 6> kRegion{2, 2, 2, 7, 7, 7};
// The monitor's cell per place (absolute).
const std::array<std::array<int, 3>, 3> kProbe{{{3, 3, 3}, {5, 4, 6}, {6, 6, 4}}};
// The lower corner of the surface patch per place, in millimetres.
const std::array<std::array<float, 3>, 3> kPatch{{{2.3f, 2.6f, 3.4f}, {3.7f, 4.2f, 5.1f}, {5.2f, 3.1f, 2.9f}}};

Case_Writer::SurfaceMesh patch(int place) {
  Case_Writer::SurfaceMesh m;
  m.name = "skin";
  m.freqs = {20e9f, 35e9f};
  const std::array<float, 3>& c = kPatch[std::size_t(place)];
  for (int q = 0; q < 4; ++q) {
    m.points.push_back({c[0] + 1.5f * float(q & 1), c[1] + 1.5f * float(q >> 1), c[2]});
    m.normals.push_back({0.0f, 0.0f, 1.0f});
  }
  m.triangles = {0, 0, 1, 2, 0, 1, 3, 2};
  return m;
}

// The voltage output's ends (absolute), the same in every case.
const std::array<int, 6> kVout{3, 3, 3, 3, 3, 5};

// The list of configuration k: the monitor and the surface moved to place k,
// the monitor's cell relative to the region's lower corner, the voltage
// output renewed at its place.  With every kind, the list of configuration
// 1 starts with one record of each kind that a list reads and passes over.
std::vector<uint8_t> list(int k, bool everyKind) {
  Case_Writer w;
  if (everyKind && k == 1) {
    w.portScan(1);
    Case_Writer::LineMonitor l;
    l.name = "line";
    l.steps = {1, 2};
    l.first = 1e9f, l.last = 2e9f, l.step = 0.5e9f;
    l.bounds = {1, 1, 1, 1, 1, 4};
    w.fieldOnLine(l);
    Case_Writer::PlaneMonitor pl;
    pl.name = "plane";
    pl.freqs = {1e9f, 2e9f};
    pl.bounds = {0, 0, 2, 4, 4, 2};
    w.fieldOnPlane(pl);
    Case_Writer::BoxMonitor b;
    b.name = "nobox";
    b.options = 1;
    b.freqs = {3e9f};
    b.bounds = {0, 0, 0, 2, 2, 2};
    w.fieldInBox(b);
    Case_Writer::PoyntingBox pb;
    pb.name = "flow";
    pb.bounds = {0, 0, 0, 3, 3, 3};
    w.poynting(pb);
    Case_Writer::SurfaceCurrent j;
    j.first = 1e9f, j.last = 2e9f, j.step = 0.25e9f, j.count = 0;
    w.surfaceCurrent(j);
  }
  w.outputVoltage("vout", kVout[0] - kRegion[0], kVout[1] - kRegion[1], kVout[2] - kRegion[2],
                  kVout[3] - kRegion[0], kVout[4] - kRegion[1], kVout[5] - kRegion[2]);
  const std::array<int, 3>& p = kProbe[std::size_t(k)];
  w.fieldAtPoint("probe", 15, p[0] - kRegion[0], p[1] - kRegion[1], p[2] - kRegion[2]);
  w.currentOnSurface(patch(k));
  return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sweep_case <file.pcf> sweep | plain K | marker-only | <damage>\n");
    return 2;
  }
  int workers = 1;
  if (argc > 4 && std::string(argv[argc - 2]) == "--workers") {
    workers = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  const std::string path = argv[1], what = argv[2];
  const int place = what == "plain" && argc > 3 ? std::atoi(argv[3]) : 0;
  if (place < 0 || place > 2) return 2;

  Case_Spec spec;
  spec.cells = {kCells, kCells, kCells};
  spec.unit = 0.001f;
  for (auto& w : spec.widths) w.assign(std::size_t(kCells), 1.0f);
  spec.faceKinds = {4, 4, 4, 4, 4, 4};
  // One box per worker: slabs along z, cut once more along x for 4.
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
  spec.run.steps = 200;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer r;
  r.eMaterials({});
  Case_Writer::VoltageSource v;
  v.name = "pulse";
  v.nodes = {4, 5, 4, 4, 5, 5};
  r.voltageSource(v);
  r.outputVoltage("vout", kVout[0], kVout[1], kVout[2], kVout[3], kVout[4], kVout[5]);
  const std::array<int, 3>& p = kProbe[std::size_t(place)];
  r.fieldAtPoint("probe", 15, p[0], p[1], p[2]);
  r.currentOnSurface(patch(place));
  // The resistor the damaged lists name (in the region, along z).
  const bool resistorDamage = what.rfind("resistor", 0) == 0;
  Case_Writer::LumpedElement load;
  load.name = "load";
  load.box = {6, 6, 4, 6, 6, 5};
  if (resistorDamage) r.lumpedElement(load);

  if (what != "plain") {
    r.sweepMarker(3);
    if (what != "marker-only") {
      std::vector<Case_Writer::SweepConfiguration> configs;
      for (int k = 0; k < 3; ++k) configs.push_back({{float(k), 0.5f * float(k)}, list(k, what == "every-kind")});
      std::vector<std::string> names = {"offset", "shift"};
      if (what == "unknown-code") configs[1].records.insert(configs[1].records.begin(), 77);
      if (what == "negative-frequencies") {
        Case_Writer w;
        Case_Writer::SurfaceMesh m = patch(1);
        w.code(CaseRecord::kCurrentOnSurface).ff(2).name(m.name).i32(-3);
        configs[1].records = w.bytes();
      }
      if (what == "unknown-output") {
        Case_Writer w;
        Case_Writer::SurfaceMesh m = patch(1);
        m.name = "nowhere";
        w.currentOnSurface(m);
        configs[1].records = w.bytes();
      }
      // A list renewing a resistor the case does not hold, and one renewing
      // the case's resistor on an inverted box (relative to the region).
      // Every list renews the resistor where it is (the base of the
      // mutated-case runs).
      if (what == "resistor")
        for (auto& c : configs) {
          Case_Writer w;
          Case_Writer::LumpedElement e = load;
          e.value = 50.0f + 25.0f * float(&c - configs.data());
          e.box = {4, 4, 2, 4, 4, 3};
          w.lumpedElement(e);
          c.records.insert(c.records.end(), w.bytes().begin(), w.bytes().end());
        }
      if (resistorDamage && what != "resistor") {
        Case_Writer w;
        Case_Writer::LumpedElement e = load;
        if (what == "resistor-unknown") e.name = "nowhere";
        e.box = {4, 4, 2, 4, 4, 3};
        if (what == "resistor-inverted") e.box = {4, 4, 3, 4, 4, 2};
        w.lumpedElement(e);
        configs[1].records = w.bytes();
      }
      // Parameter regions off the grid of 10 cells per axis.
      std::array<int, 6> region = kRegion;
      if (what == "region-min") region[0] = INT32_MIN;
      if (what == "region-max") region[3] = INT32_MAX;
      if (what == "region-minus1") region[1] = -1;
      if (what == "region-inverted") region[2] = 7, region[5] = 2;
      if (what == "region-outside") region[3] = kCells + 1;
      Case_Writer b;
      b.sweepBlock(region, names, configs);
      std::vector<uint8_t> block = b.bytes();
      if (what == "damaged-marker") block[5] = 0x7F;  // the second marker after the kind
      if (what == "long-name") {
        // The first name's length field: after 193 FF FF kind FF FF, the
        // region, FF FF, the count and FF.
        const std::size_t at = 6 + 24 + 2 + 2 + 1;
        block[at] = 0x00, block[at + 1] = 0x10, block[at + 2] = 0x00, block[at + 3] = 0x00;
      }
      if (what == "negative-count") {
        const std::size_t at = 6 + 24 + 2;
        block[at] = 0xFF, block[at + 1] = 0xFF;
      }
      // The file ends after the last list's records, before its 194 FF FF.
      if (what == "truncated") block.resize(block.size() - 15);
      r.bytes(block);
    }
  }
  spec.beforeEnd = r.bytes();
  Case_Writer w = Case_WriteSpec(spec);
  if (what == "truncated") {
    // The file ends inside the block.
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(bytes.size() - 3);
    Case_Writer t;
    t.bytes(bytes);
    return t.save(path) ? 0 : 1;
  }
  return w.save(path) ? 0 : 1;
}
