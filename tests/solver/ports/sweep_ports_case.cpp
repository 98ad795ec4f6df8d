// sweep_ports_case: a small WR-90 guide swept over the thickness of a
// dielectric slab, with its waveguide ports renewed by every
// configuration.
//
// Each takes --workers N last (default 1): the division into N boxes.
//   sweep_ports_case <file.pcf> sweep        three configurations: the slab
//                                            (relative permittivity 2.2,
//                                            most of the cross-section)
//                                            is 2, 4 or 6 cells thick, the
//                                            feed "p1" (record 115) changes
//                                            its amplitude and the output
//                                            port "p2" (record 131) moves
//                                            one cell per configuration
//                                            (the main case holds place 0)
//   sweep_ports_case <file.pcf> plain K      the same guide without a
//                                            sweep, everything at place K
//   sweep_ports_case <file.pcf> groups-sweep / groups-plain K
//                                            the same with "p2" a second
//                                            driven port (looking along -x,
//                                            group 1; "p1" group 0)
//   sweep_ports_case <file.pcf> boxed-sweep / boxed-plain K
//                                            the guide ended in the ports'
//                                            PML terminator boxes: "p1" on
//                                            x = 0, "p2" fixed on x = 40
//   sweep_ports_case <file.pcf> <refusal>    the sweep with one refused
//                                            record first in the third
//                                            list: unknown-port,
//                                            unknown-output, driven-output,
//                                            output-driven, tabulated,
//                                            shape, modes, terminator,
//                                            group (a groups case)
//   sweep_ports_case <file.pcf> terminator-sweep / terminator-plain K
//                                            the boxed guide with a Huygens
//                                            box (10 GHz) and two
//                                            stand-alone terminators
//                                            (record 116) in the main case
//                                            and every list: "end" on
//                                            x = 34, which asks for its
//                                            power, and "quiet" on
//                                            x = 32 - 2K; the lists hold
//                                            them before their materials
//                                            (record 94)
//   sweep_ports_case <file.pcf> terminator-<refusal>
//                                            that sweep with one refused
//                                            116 first in the third list:
//                                            terminator-unknown,
//                                            -portbox (it names "p1"),
//                                            -power-added ("quiet" asks),
//                                            -power-taken ("end" does not),
//                                            -twice (the main case has two
//                                            "quiet"), -plane (x = 44 once
//                                            the region's corner is added)
//
// The guide: 40 cells of 2 mm along x, the WR-90 cross-section (22.86 x
// 10.16 mm) in 11 x 5 cells, perfectly conducting walls, absorbing layers
// at both ends; the parameter region x 4 .. 36 over the cross-section, so
// that every index of a list is relative to x = 4.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kC0 = 2.99792458e8;
constexpr double kPi = 3.141592653589793;
constexpr int kNx = 40, kNy = 11, kNz = 5;
constexpr double kA = 22.86e-3, kB = 10.16e-3;
const std::array<int, 6> kRegion{4, 0, 0, 36, kNy, kNz};
// The slab's cross-section: y 2 .. 9, z 1 .. 4 (its lines keep off the
// region's lower boundary planes y = 0 and z = 0, which belong to the
// material around the region).
const std::array<int, 4> kBlock{2, 9, 1, 4};
constexpr int kFeedPlane = 6, kOutPlane = 33, kSlabStart = 14;

// The guide ended in the ports' PML terminator boxes: the feed on x = 0,
// the output port fixed on x = 40, the x faces perfect conductors.
bool gBoxed = false;
// The boxed guide with a far field and two stand-alone terminators.
bool gTerminators = false;

float Amplitude(int k) { return k == 0 ? 1.0f : (k == 1 ? 0.8f : 1.25f); }
int OutPlane(int k) { return kOutPlane - k; }
int SlabCells(int k) { return 2 + 2 * k; }

Case_Writer::WaveguidePort Feed(int k, bool relative, bool groups) {
  const int dx = relative ? kRegion[0] : 0;
  Case_Writer::WaveguidePort p;
  p.name = "p1";
  p.axis = 0;
  p.positive = 1;
  p.amplitude = Amplitude(k);
  p.plane = kFeedPlane - dx;
  p.hStart = 0, p.hCount = kNy + 1, p.vStart = 0, p.vCount = kNz + 1;
  p.modeKind = 0;
  p.m = 1;
  p.n = 0;
  p.cutoff = float(kC0 / (2 * kA));
  p.normalisation = float(kA * kB / 2.0);
  p.shape = 1;
  p.centre = {0.0f, 0.0f, 0.0f};
  p.width = float(kA * 1e3);
  p.height = float(kB * 1e3);
  if (groups) p.group = 0;
  if (gBoxed) {
    p.plane = -dx;
    p.terminator = 1;
  }
  return p;
}

Case_Writer::OutputPort Output(int k, bool relative) {
  const int dx = relative ? kRegion[0] : 0;
  const Case_Writer::WaveguidePort f = Feed(k, relative, false);
  Case_Writer::OutputPort o;
  o.name = "p2";
  o.axis = 0;
  o.positive = 1;
  o.plane = OutPlane(k) - dx;
  o.hStart = 0, o.hCount = f.hCount, o.vStart = 0, o.vCount = f.vCount;
  Case_Writer::OutputPortMode m;
  m.kind = 0;
  m.m = 1;
  m.n = 0;
  m.cutoff = f.cutoff;
  m.normalisation = f.normalisation;
  o.modes = {m};
  o.shape = 1;
  o.width = f.width;
  o.height = f.height;
  if (gBoxed) {
    o.plane = kNx - dx;
    o.terminator = 1;
  }
  return o;
}

// The second port driven in group 1, looking back along -x.
Case_Writer::WaveguidePort Back(int k, bool relative) {
  Case_Writer::WaveguidePort p = Feed(k, relative, true);
  p.name = "p2";
  p.positive = 0;
  p.amplitude = 1.0f;
  p.plane = OutPlane(k) - (relative ? kRegion[0] : 0);
  p.group = 1;
  return p;
}

// The slab's lines of record 94, absolute or relative to the region's
// corner: every edge along x through its cross-section, and the edges
// across it on the planes inside the slab.
std::vector<Case_Writer::EMaterialLine> Slab(int k, bool relative) {
  const int dx = relative ? kRegion[0] : 0, dy = relative ? kRegion[1] : 0, dz = relative ? kRegion[2] : 0;
  const int x0 = kSlabStart, x1 = kSlabStart + SlabCells(k);
  const int y0 = kBlock[0], y1 = kBlock[1], z0 = kBlock[2], z1 = kBlock[3];
  auto entry = [](int n, float eps) {
    Case_Writer::EMaterialEntry e;
    e.n = n;
    e.eps = eps;
    return e;
  };
  std::vector<Case_Writer::EMaterialLine> lines;
  for (int j = y0; j <= y1; ++j)
    for (int l = z0; l <= z1; ++l) lines.push_back({0, j - dy, l - dz, {entry(x0 - dx, 2.2f), entry(x1 - dx, 1.0f)}});
  for (int x = x0; x <= x1; ++x) {
    for (int l = z0; l <= z1; ++l) lines.push_back({1, l - dz, x - dx, {entry(y0 - dy, 2.2f), entry(y1 - dy, 1.0f)}});
    for (int j = y0; j <= y1; ++j) lines.push_back({2, x - dx, j - dy, {entry(z0 - dz, 2.2f), entry(z1 - dz, 1.0f)}});
  }
  return lines;
}

// A stand-alone terminator over the guide's cross-section on x = plane,
// the model on its -x side; power >= 0 writes the "~" extension.
Case_Writer::PortTerminator Terminator(const char* name, int plane, int power, bool relative) {
  Case_Writer::PortTerminator t;
  t.name = name;
  t.axis = 0, t.direction = 0, t.plane = plane - (relative ? kRegion[0] : 0);
  t.countU = kNy + 1, t.countV = kNz + 1;
  t.extension = power;
  return t;
}

void Terminators(Case_Writer& w, int k, bool relative) {
  w.portTerminator(Terminator("end", 34, 1, relative));
  w.portTerminator(Terminator("quiet", 32 - 2 * k, -1, relative));
}

// The refused terminators of the terminator set: the case's name, and the
// record's name, plane and extension.
struct RefusedTerminator {
  const char* what;
  const char* name;
  int plane, power;
};
const RefusedTerminator kRefusedTerminators[] = {
    {"unknown", "nosuch", 34, 1},  {"portbox", "p1", 34, -1},
    {"power-added", "quiet", 32, 1}, {"power-taken", "end", 34, 0},
    {"twice", "quiet", 32, -1},    {"plane", "end", 44, 1},
};
const RefusedTerminator* RefusedTerminatorOf(const std::string& what) {
  if (!gTerminators) return nullptr;
  for (const RefusedTerminator& t : kRefusedTerminators)
    if (what == t.what) return &t;
  return nullptr;
}

void Ports(Case_Writer& w, int k, bool relative, bool groups) {
  w.waveguidePort(Feed(k, relative, groups));
  if (groups)
    w.waveguidePort(Back(k, relative));
  else
    w.outputPort(Output(k, relative));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sweep_ports_case <file.pcf> sweep | plain K | <refusal>\n");
    return 2;
  }
  int workers = 1;
  if (argc > 4 && std::string(argv[argc - 2]) == "--workers") {
    workers = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  const std::string path = argv[1];
  std::string what = argv[2];
  const bool groups = what.rfind("groups-", 0) == 0 || what == "group";
  gTerminators = what.rfind("terminator-", 0) == 0;
  if (gTerminators) what = what.substr(11);
  if (what.rfind("groups-", 0) == 0) what = what.substr(7);
  gBoxed = what.rfind("boxed-", 0) == 0;
  if (gBoxed) what = what.substr(6);
  gBoxed = gBoxed || gTerminators;
  const int place = what == "plain" && argc > 3 ? std::atoi(argv[3]) : 0;
  if (place < 0 || place > 2) return 2;

  const double dx = 2e-3, dy = kA / kNy, dz = kB / kNz;
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.unit = 0.001f;
  spec.widths[0].assign(kNx, 2.0f);
  spec.widths[1].assign(kNy, float(dy * 1e3));
  spec.widths[2].assign(kNz, float(dz * 1e3));
  spec.faceKinds = {4, 4, 0, 0, 0, 0};
  if (gBoxed) spec.faceKinds = {0, 0, 0, 0, 0, 0};
  // Slabs along x; with 4 workers the middle ones are cut across at y = 5
  // as well, so that both port planes and the slab are shared.
  if (workers >= 4) {
    spec.boxes = {{0, 12, 0, kNy, 0, kNz}, {12, 26, 0, 5, 0, kNz}, {12, 26, 5, kNy, 0, kNz}, {26, kNx, 0, kNy, 0, kNz}};
  } else {
    for (int w = 0; w < workers; ++w) spec.boxes.push_back({w * kNx / workers, (w + 1) * kNx / workers, 0, kNy, 0, kNz});
  }
  spec.pmlVariant = 1;
  spec.pmlLayers = 8;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  const float dt = float(0.99 / (kC0 * std::sqrt(1.0 / (dx * dx) + 1.0 / (dy * dy) + 1.0 / (dz * dz))));
  spec.dt = dt;
  // A Gaussian envelope of 0.15 ns around 0.45 ns times a 10.3 GHz carrier.
  const double tau = 0.15e-9, t0 = 0.45e-9;
  for (int n = 0; n * double(dt) <= 2 * t0; ++n) {
    const double t = n * double(dt) - t0;
    spec.waveform.push_back(float(std::exp(-(t / tau) * (t / tau)) * std::sin(2.0 * kPi * 10.3e9 * t)));
  }
  spec.freqLow = 6e9f;
  spec.freqHigh = 14e9f;
  spec.run.stepFixed = 1;
  spec.run.steps = 500;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  Case_Writer r;
  const std::vector<float> freqs{8.2e9f, 9.0e9f, 9.8e9f, 10.6e9f, 11.4e9f, 12.2e9f};
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  if (groups) r.portScan(2);
  if (gTerminators) {
    Case_Writer::HuygensBox h;
    h.enabled = 1;
    h.box = {2, 1, 1, 38, kNy - 1, kNz - 1};
    h.frequencies = {10e9f};
    h.phiCut = 1;
    h.phiCutList = {0.0f};
    r.huygensBox(h);
  }
  r.eMaterials(Slab(place, false));
  Ports(r, place, false, groups);
  if (gTerminators) Terminators(r, place, false);
  if (gTerminators && what == "twice") r.portTerminator(Terminator("quiet", 26, -1, false));
  if (what != "plain") {
    r.sweepMarker(3);
    std::vector<Case_Writer::SweepConfiguration> configs;
    for (int k = 0; k < 3; ++k) {
      Case_Writer w;
      // The boxes come while the workers' grid is in the file's units.
      if (gTerminators) Terminators(w, k, true);
      w.eMaterials(Slab(k, true));
      Ports(w, k, true, groups);
      configs.push_back({{float(SlabCells(k))}, w.bytes()});
    }
    Case_Writer bad;
    Case_Writer::WaveguidePort p = Feed(2, true, groups);
    Case_Writer::OutputPort o = Output(2, true);
    if (what == "unknown-port") {
      p.name = "nosuch";
      bad.waveguidePort(p);
    } else if (what == "unknown-output") {
      o.name = "nosuch";
      bad.outputPort(o);
    } else if (what == "driven-output") {
      o.name = "p1";
      bad.outputPort(o);
    } else if (what == "output-driven") {
      p.name = "p2";
      bad.waveguidePort(p);
    } else if (what == "tabulated") {
      p.analytic = 0;
      const int h = p.hCount, v = p.vCount;
      p.components = {std::vector<float>(std::size_t(h * (v - 1)), 0.0f), std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                      std::vector<float>(std::size_t((h - 1) * (v - 1)), 0.0f),
                      std::vector<float>(std::size_t((h - 1) * v), 0.0f), std::vector<float>(std::size_t(h * (v - 1)), 1.0f)};
      bad.waveguidePort(p);
    } else if (what == "shape") {
      p.shape = 3;
      bad.waveguidePort(p);
    } else if (what == "modes") {
      o.modes.push_back(o.modes.front());
      o.modes.back().index = 1;
      bad.outputPort(o);
    } else if (what == "terminator") {
      p.terminator = 1;
      bad.waveguidePort(p);
    } else if (what == "group") {
      p.group = 5;
      bad.waveguidePort(p);
    } else if (const RefusedTerminator* t = RefusedTerminatorOf(what)) {
      bad.portTerminator(Terminator(t->name, t->plane, t->power, true));
    } else if (what != "sweep") {
      std::fprintf(stderr, "sweep_ports_case: unknown case %s\n", what.c_str());
      return 2;
    }
    if (bad.size() > 0) configs[2].records.insert(configs[2].records.begin(), bad.bytes().begin(), bad.bytes().end());
    Case_Writer b;
    b.sweepBlock(kRegion, {"thickness"}, configs);
    r.bytes(b.bytes());
  }
  spec.beforeEnd = r.bytes();
  return Case_WriteSpec(spec).save(path) ? 0 : 1;
}
