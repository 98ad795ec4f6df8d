// lumped_case: writes the lumped-element and lumped-port cases of the
// end-to-end tests, closed boxes of 1 mm cells with perfectly conducting
// walls.
//
//   lumped_case FILE circuit [--R OHM] [--C F] [--L H] [--series OHM] [--steps N]
//     One z edge from node (4, 2, 2) to (4, 2, 3) in the middle of a box of
//     8 x 4 x 4 cells (on the plane x = 4 where two workers meet), carrying
//     the elements asked for (a resistor, a capacitor, an inductor with its
//     series resistance), kicked by a soft voltage source on the same edge
//     and read by the voltage output "v".
//   lumped_case FILE divider [--load OHM] [--bundle] [--steps N]
//     A box of 10 x 10 x 2 cells; a 50 ohm lumped port "port" on the
//     full-height column at (5, 5) (its loop cut by the bounds x = 5 and
//     y = 5 of a division into two or four) and a resistor on the column
//     at (8, 5), or spread over the 3 x 3 bundle of columns around it (one
//     record on the bundle's box).
//   lumped_case FILE twoport [--r2 OHM] [--current-source] [--steps N]
//     The divider's box with two lumped ports, "p1" at (5, 5) (50 ohm) and
//     "p2" at (8, 5) (--r2, default 50), each driven in its own group of a
//     port scan; --current-source adds a current loop to the first group;
//     --farfield adds a Huygens box, for which the run set-up adds the
//     all-excited group; --farfield-each adds a 3-D grid to it and asks for
//     every group's far field; --shunt OHM adds a resistor on the column at
//     (3, 7), which makes the two ports a matched divider for 50 ohm.
//   --bad WHAT (divider) writes a case the solver must refuse: direction
//     (load direction code 2), negative-r, negative-c, negative-l (a
//     negative element on the load column), box (the load's box leaves the
//     grid), loop-type (port loop type 7), loop-point (a loop point
//     outside the grid), port-end (a port end outside the grid), port-r (a
//     negative port resistance), passive-point and excited-point (a port
//     whose two ends are one node), no-points (a loop without points),
//     before-94 (the load before the electric material record);
//     delay-after (the port's pulse delayed past the run's last step) and
//     delay-before (its pulse over long before the run), both refused by
//     the reader.
//
// Every case asks for the port frequencies 50, 100 and 200 MHz.  The
// program writes "key value" lines to FILE.info: time_step, steps, ports,
// frequencies, groups.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kC0 = 2.99792458e8;
constexpr double kCourant = 0.99;

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "lumped_case: %s\n", why);
  std::exit(2);
}

// Loop points around the z column at node (x, y): the dual lines x - 1/2,
// x + 1/2 and y - 1/2, y + 1/2, counter-clockwise seen from +z.
int g_shift = 0;
std::vector<std::array<int, 2>> LoopAround(int x, int y) {
  x += g_shift, y += g_shift;
  return {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage("usage: lumped_case FILE circuit|divider|twoport [options]");
  const std::string file = argv[1], kind = argv[2];
  double R = 0.0, C = 0.0, L = 0.0, series = 0.0, load = 50.0, r2 = 50.0, shunt = 0.0;
  bool bundle = false, currentSource = false, farField = false, farFieldEach = false;
  std::string bad;
  int steps = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() {
      if (i + 1 >= argc) Usage(("a value must follow " + a).c_str());
      return std::atof(argv[++i]);
    };
    if (a == "--R") R = value();
    else if (a == "--C") C = value();
    else if (a == "--L") L = value();
    else if (a == "--series") series = value();
    else if (a == "--load") load = value();
    else if (a == "--r2") r2 = value();
    else if (a == "--shunt") shunt = value();
    else if (a == "--steps") steps = int(value());
    else if (a == "--bundle") bundle = true;
    else if (a == "--loop-shift") g_shift = int(value());
    else if (a == "--bad") {
      if (i + 1 >= argc) Usage("a value must follow --bad");
      bad = argv[++i];
    }
    else if (a == "--current-source") currentSource = true;
    else if (a == "--farfield") farField = true;
    else if (a == "--farfield-each") farField = farFieldEach = true;
    else Usage(("unknown option " + a).c_str());
  }
  const bool circuit = kind == "circuit";
  if (!circuit && kind != "divider" && kind != "twoport") Usage("unknown case kind");

  const double d = 1e-3;
  const float dt = float(kCourant * d / (kC0 * std::sqrt(3.0)));
  Case_Spec spec;
  spec.cells = circuit ? std::array<int, 3>{8, 4, 4} : std::array<int, 3>{10, 10, 2};
  spec.unit = 0.001f;
  // The port cases have magnetic side walls: conducting ones would short
  // the two plates around the columns.
  spec.faceKinds = circuit ? std::array<int, 6>{0, 0, 0, 0, 0, 0} : std::array<int, 6>{2, 2, 2, 2, 0, 0};
  spec.dt = dt;
  // The kick: a Gaussian of width w steps centred at 5 w (content from DC
  // to a few GHz); a derivative for the circuit, whose charge then starts
  // at zero.
  const int w = circuit ? 20 : 40;
  std::vector<float> pulse(std::size_t(10 * w + 1));
  for (int n = 0; n <= 10 * w; ++n) {
    const double u = double(n - 5 * w) / w;
    pulse[std::size_t(n)] = float(circuit ? u * std::exp(0.5 - 0.5 * u * u) : std::exp(-0.5 * u * u));
  }
  spec.waveform = pulse;
  spec.freqLow = 1e7f;
  spec.freqHigh = 3e9f;
  if (steps < 0) steps = circuit ? 6000 : 1500;
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  const std::vector<float> freqs{5e7f, 1e8f, 2e8f};

  Case_Writer r;
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  const bool scan = kind == "twoport";
  if (scan) r.portScan(2);
  if (bad == "before-94") {
    Case_Writer::LumpedElement e;
    e.box = {8, 5, 0, 8, 5, 2};
    e.name = "load";
    r.lumpedElement(e);
  }
  r.eMaterials({});
  int ports = 0, groups = 1;
  if (circuit) {
    const std::array<int, 6> edge{4, 2, 2, 4, 2, 3};
    Case_Writer::LumpedElement e;
    e.box = edge;
    e.direction = 5;
    if (R > 0.0) {
      e.kind = 0, e.value = float(R), e.name = "R";
      r.lumpedElement(e);
    }
    // The capacitor carries no name sub-record: the record after it must
    // be read as usual.
    if (C > 0.0) {
      e.kind = 1, e.value = float(C), e.named = false;
      r.lumpedElement(e);
      e.named = true;
    }
    if (L > 0.0) {
      e.kind = 2, e.value = float(L), e.series = float(series), e.name = "L";
      r.lumpedElement(e);
    }
    Case_Writer::VoltageSource v;
    v.name = "kick";
    v.nodes = edge;
    v.voltage = 1.0f;
    r.voltageSource(v);
    r.outputVoltage("v", edge[0], edge[1], edge[2], edge[3], edge[4], edge[5]);
  } else {
    Case_Writer::LumpedPort p;
    p.name = scan ? "p1" : "port";
    p.ends = {5, 5, 0, 5, 5, 2};
    p.probeType = 5;
    p.plane = 1;
    p.points = LoopAround(5, 5);
    p.resistance = 50.0f;
    p.excited = 1;
    p.voltage = 1.0f;
    p.group = scan ? 0 : -1;
    if (bad == "loop-type") p.probeType = 7;
    if (bad == "loop-point") p.points[1] = {11, 5};
    if (bad == "port-end") p.ends[5] = 3;
    if (bad == "port-r") p.resistance = -1.0f;
    if (bad == "passive-point" || bad == "excited-point") p.ends = {5, 5, 1, 5, 5, 1};
    if (bad == "passive-point") p.excited = 0;
    if (bad == "no-points") p.points.clear();
    // The pulse of the port's source after the run's end, or long before
    // its start: nothing is fed in, and the S-parameters divide by zero.
    if (bad == "delay-after") p.delay = 1e-6f;
    if (bad == "delay-before") p.delay = -1.0f;
    r.lumpedPort(p);
    ports = 1;
    if (scan) {
      p.name = "p2";
      p.ends = {8, 5, 0, 8, 5, 2};
      p.points = LoopAround(8, 5);
      p.resistance = float(r2);
      p.group = 1;
      r.lumpedPort(p);
      ports = 2;
      groups = 2;
      if (shunt > 0.0) {
        Case_Writer::LumpedElement e;
        e.kind = 0;
        e.direction = 5;
        e.value = float(shunt);
        e.box = {3, 7, 0, 3, 7, 2};
        e.name = "shunt";
        r.lumpedElement(e);
      }
      if (currentSource) {
        Case_Writer::CurrentSource c;
        c.name = "loop";
        c.kind = 5;
        c.plane = 1;
        c.points = {{2, 2}, {3, 2}, {3, 3}, {2, 3}};
        c.current = 1e-3f;
        c.group = 0;
        r.currentSource(c);
      }
    } else {
      Case_Writer::LumpedElement e;
      e.kind = 0;
      e.direction = 5;
      // One record for the bundle: its resistance spreads over the box's
      // cross-section.
      e.value = float(load);
      e.box = bundle ? std::array<int, 6>{7, 4, 0, 9, 6, 2} : std::array<int, 6>{8, 5, 0, 8, 5, 2};
      e.name = "load";
      if (bad == "direction") e.direction = 2;
      if (bad == "negative-r") e.value = -5.0f;
      if (bad == "box") e.box[5] = 9;
      r.lumpedElement(e);
      if (bad == "negative-c") {
        e.kind = 1, e.value = -1e-12f;
        r.lumpedElement(e);
      }
      if (bad == "negative-l") {
        e.kind = 2, e.value = -1e-9f;
        r.lumpedElement(e);
      }
    }
  }
  if (farField) {
    Case_Writer::HuygensBox h;
    h.enabled = 1;
    h.box = {2, 2, 0, 8, 8, 2};
    h.frequencies = {1e8f};
    h.phiCut = 1;
    h.phiCutList = {0.0f};
    if (farFieldEach) {
      // A 3-D grid of every group's pattern.
      h.threeD = 1;
      h.phiRange = {0.0f, 330.0f, 30.0f};
      h.thetaRange = {0.0f, 180.0f, 15.0f};
      h.eachExcitation = 1;
    }
    r.huygensBox(h);
    if (scan) groups = 3;
  }
  spec.beforeEnd = r.bytes();
  const Case_Writer out = Case_WriteSpec(spec);
  if (!out.save(file)) Usage(("cannot write " + file).c_str());
  FILE* info = std::fopen((file + ".info").c_str(), "w");
  if (!info) Usage("cannot write the description");
  std::fprintf(info, "time_step %.9g\nsteps %d\nports %d\ngroups %d\nfrequencies", double(dt), steps,
               ports, groups);
  for (float f : freqs) std::fprintf(info, " %.9g", double(f));
  std::fprintf(info, "\n");
  std::fclose(info);
  return 0;
}
