// opt_material_case: a parameter sweep over materials and lumped elements.
//
//   opt_material_case <file.pcf> sweep [--workers N]     three configurations
//   opt_material_case <file.pcf> plain K [--workers N]   configuration K as a
//                                                        plain case
//   opt_material_case <file.pcf> marker-only [--workers N]  the sweep marker
//                                                        without its block
//
// Configuration k changes, inside the parameter region (the cells 1 .. 8 of
// x and y, 0 .. 8 of z; no body lies on its lower planes, which a list does
// not rebuild): the top of a dielectric brick (permittivity 4, z from 2 to
// 4, 6 or 8, across the workers' z boundary at 5), the thickness of a Debye
// slab (1, 2 or 5 cells from z = 1: the last reaches over that boundary,
// into workers that held no dispersive edge before; its model comes
// with the list, and configuration 2 takes the model configuration 0's
// list brought) and the value of a
// lumped resistor (50, 100 or 200 ohm); a lumped inductor stands in every
// configuration.  The main case holds configuration 0.  Two point monitors
// record E and H, two voltage outputs the voltages across the elements, a
// current-on-surface output the surface currents.
//
// The box: 10 x 10 x 10 cells of 1 mm in a CPML of 4 layers, a voltage
// source on one edge; one box per worker, slabs along z, cut once more
// along x for 4 workers (as the configuration-block cases of case/).
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr int kCells = 10;
const std::array<int, 6> kRegion{1, 1, 0, 9, 9, 9};
constexpr double kEps0 = 8.854817187e-12;
constexpr float kDt = 1.5e-12f;

struct Box {
  int lo[3], hi[3];  // cells lo .. hi - 1, nodes lo .. hi
  float eps, sigma;
  int model;
  float weight;
};

// One Debye pole (eps_inf 2, eps_s es, relaxation at 10 GHz) for the
// step: the six values of record 80 and the plain update's eps and sigma.
struct Debye {
  std::array<float, 6> pole;
  float eps, sigma;
};
Debye DebyeValues(double es) {
  const double einf = 2.0, tau = 1.0 / (2.0 * M_PI * 10e9), dt = kDt;
  const double E = std::exp(-dt / tau), d = es - einf;
  const double chi0 = (1.0 - E) * kEps0 * d;
  const double xi0 = kEps0 * d * tau * (1.0 - E * (1.0 + dt / tau)) / dt;
  Debye v;
  v.pole = {float((1.0 - E) * chi0 / kEps0), 0.0f, float((1.0 - E) * xi0 / kEps0), 0.0f, float(E), 0.0f};
  v.eps = float(einf + (chi0 / 2.0 - xi0) / kEps0);
  v.sigma = float(chi0 / dt);
  return v;
}

// Record 80 of models with eps_s 5, 6, 7, ...
Case_Writer::DispersivePoles Poles(double es) {
  Case_Writer::DispersivePoles p;
  for (auto& axis : p) axis.push_back(DebyeValues(es).pole);
  return p;
}

// The model of the slab of configuration k: the lists of configurations 0
// and 1 append their own model (eps_s 5 + k) after those of the main case
// (eps_s 4.5) and of the lists before them, so that list k's model is model
// k + 1; configuration 2 brings none and takes configuration 0's model
// (model 1) again.
int SlabModel(int k) { return k == 2 ? 1 : k + 1; }
double SlabEpsS(int k) { return 5.0 + (k == 2 ? 0 : k); }

std::vector<Box> Boxes(int k) {
  const Debye d = DebyeValues(SlabEpsS(k));
  return {{{2, 2, 2}, {5, 5, 4 + 2 * k}, 4.0f, 0.0f, -1, 0.0f},
          {{6, 2, 1}, {8, 8, k == 2 ? 6 : 2 + k}, d.eps, d.sigma, SlabModel(k), 1.0f}};
}

// The lines of record 94 for the boxes (which do not overlap), absolute or
// relative to the region's corner.
std::vector<Case_Writer::EMaterialLine> Lines(const std::vector<Box>& boxes, bool relative) {
  std::vector<Case_Writer::EMaterialLine> lines;
  for (int a = 0; a < 3; ++a) {
    const int t1 = a == 0 ? 1 : a == 1 ? 2 : 0, t2 = a == 0 ? 2 : a == 1 ? 0 : 1;
    for (int p = 0; p <= kCells; ++p)
      for (int q = 0; q <= kCells; ++q) {
        Case_Writer::EMaterialLine line;
        line.axis = a;
        line.first = relative ? p - kRegion[t1] : p;
        line.second = relative ? q - kRegion[t2] : q;
        for (int lo = 0; lo <= kCells; ++lo)
          for (const Box& b : boxes) {
            if (b.lo[a] != lo || p < b.lo[t1] || p > b.hi[t1] || q < b.lo[t2] || q > b.hi[t2]) continue;
            Case_Writer::EMaterialEntry in, out;
            in.n = b.lo[a] - (relative ? kRegion[a] : 0);
            in.eps = b.eps;
            in.sigma = b.sigma;
            in.dispersiveIndex = b.model;
            in.weight = b.weight;
            out.n = b.hi[a] - (relative ? kRegion[a] : 0);
            line.entries.push_back(in);
            line.entries.push_back(out);
          }
        if (!line.entries.empty()) lines.push_back(line);
      }
  }
  return lines;
}

// The resistor of configuration k and the inductor, absolute or relative.
std::vector<Case_Writer::LumpedElement> Elements(int k, bool relative) {
  Case_Writer::LumpedElement r, l;
  r.kind = 0;
  r.value = 50.0f * float(1 << k);
  r.box = {7, 3, 3, 7, 3, 5};
  r.name = "load";
  l.kind = 2;
  l.value = 1e-9f;
  l.series = 0.5f;
  l.box = {3, 7, 3, 3, 7, 5};
  l.name = "choke";
  if (relative)
    for (auto* e : {&r, &l})
      for (int n = 0; n < 6; ++n) e->box[std::size_t(n)] -= kRegion[std::size_t(n % 3)];
  return {r, l};
}

std::vector<uint8_t> List(int k) {
  Case_Writer w;
  if (k < 2) w.dispersiveEMaterials({Poles(5.0 + k)});
  w.eMaterials(Lines(Boxes(k), true));
  for (const auto& e : Elements(k, true)) w.lumpedElement(e);
  return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: opt_material_case <file.pcf> sweep | plain K [--workers N]\n");
    return 2;
  }
  int workers = 1;
  if (argc > 4 && std::string(argv[argc - 2]) == "--workers") {
    workers = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  const std::string path = argv[1], what = argv[2];
  const int place = what == "plain" && argc > 3 ? std::atoi(argv[3]) : 0;
  if (place < 0 || place > 2 || (what != "plain" && what != "sweep" && what != "marker-only")) return 2;

  Case_Spec spec;
  spec.cells = {kCells, kCells, kCells};
  spec.unit = 0.001f;
  for (auto& w : spec.widths) w.assign(std::size_t(kCells), 1.0f);
  spec.faceKinds = {4, 4, 4, 4, 4, 4};
  const int zCuts = workers >= 4 ? workers / 2 : workers, xCuts = workers >= 4 ? 2 : 1;
  for (int z = 0; z < zCuts; ++z)
    for (int x = 0; x < xCuts; ++x)
      spec.boxes.push_back({x * kCells / xCuts, (x + 1) * kCells / xCuts, 0, kCells, z * kCells / zCuts,
                            (z + 1) * kCells / zCuts});
  spec.pmlLayers = 4;
  spec.alphaScale = 1.0f;
  spec.dt = kDt;
  spec.freqLow = 5e9f;
  spec.freqHigh = 60e9f;
  spec.waveform.clear();
  for (int n = 0; n < 60; ++n) {
    const float u = float(n - 30) / 6.0f;
    spec.waveform.push_back(u * std::exp(0.5f - 0.5f * u * u));
  }
  spec.run.stepFixed = 1;
  spec.run.steps = 300;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer r;
  // The sweep's main case holds the first model; a plain case the models
  // the sweep's lists have appended by configuration 2.
  if (what == "sweep")
    r.dispersiveEMaterials({Poles(4.5)});
  else
    r.dispersiveEMaterials({Poles(4.5), Poles(5.0), Poles(6.0)});
  // The sweep's main case refers only to its own model: the region's lines
  // of configuration 0 replace its slab before the first run.
  std::vector<Box> boxes = Boxes(place);
  if (what == "sweep")
    for (Box& b : boxes)
      if (b.model > 0) b.model = 0;
  r.eMaterials(Lines(boxes, false));
  Case_Writer::VoltageSource v;
  v.name = "pulse";
  v.nodes = {4, 6, 4, 4, 6, 5};
  r.voltageSource(v);
  r.fieldAtPoint("probe", 15, 5, 5, 7);
  r.fieldAtPoint("probe2", 15, 7, 4, 2);
  // The voltages across the resistor and the inductor.
  r.outputVoltage("vload", 7, 3, 3, 7, 3, 5);
  r.outputVoltage("vchoke", 3, 7, 3, 3, 7, 5);
  for (const auto& e : Elements(place, false)) r.lumpedElement(e);
  Case_Writer::SurfaceMesh m;
  m.name = "skin";
  m.freqs = {20e9f, 35e9f};
  for (int q = 0; q < 4; ++q) {
    m.points.push_back({3.3f + 1.5f * float(q & 1), 2.6f + 1.5f * float(q >> 1), 6.4f});
    m.normals.push_back({0.0f, 0.0f, 1.0f});
  }
  m.triangles = {0, 0, 1, 2, 0, 1, 3, 2};
  r.currentOnSurface(m);
  if (what == "marker-only") r.sweepMarker(3);
  if (what == "sweep") {
    r.sweepMarker(3);
    std::vector<Case_Writer::SweepConfiguration> configs;
    for (int k = 0; k < 3; ++k) configs.push_back({{float(k)}, List(k)});
    Case_Writer b;
    b.sweepBlock(kRegion, {"size"}, configs);
    r.bytes(b.bytes());
  }
  spec.beforeEnd = r.bytes();
  return Case_WriteSpec(spec).save(path) ? 0 : 1;
}
