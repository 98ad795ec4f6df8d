// wave_case: writes the wave-port cases of the end-to-end tests, a 50 ohm
// parallel-plate line along x.
//
// The line: a conducting ground slab filling cell 0 along z (its top on
// the node plane z = 1) and the conducting top face z = 3 (d = 2 cells of
// 0.5 mm), magnetic side walls
// y = 0 and y = 4 (w = 7.534 mm: four cells of 1.8835 mm), so that
// Z0 = eta0 d / w = 50.0 ohm with the solver's eta0 = 376.72 ohm.  The
// current loops run along y over every node of the line (the end nodes'
// dual cells reach half a cell beyond the walls, into the mirror), so
// their length is w; they close through the ground slab.  The
// x cells are 1 mm, 70 of them, with absorbing layers at both ends.
//
//   wave_case FILE line [--current] [--steps N]
//     A 50 ohm wave port at each end, "p1" at x = 10 looking along +x and
//     "p2" at x = 60 looking along -x, each driven alone in its own group
//     of a port scan, voltage-excited (current-excited with --current);
//     the output shift is 16 cells.  (A current loop along y covers the
//     H nodes 0 to 3 of the line, not the wall node 4: the loop's source
//     leaves a static field near its plane that falls off by e^-pi x / w;
//     16 cells on it is below 0.1 % of the wave.)
//   wave_case FILE load [--four-probe] [--steps N]
//     One port "p1" at x = 10 (output shift 20 cells) on the line ended at
//     x = 50 by a 100 ohm lumped resistor over the line's whole
//     cross-section, the end face x = 51 magnetic; --four-probe measures
//     the port with four taps.
//   wave_case FILE tdr [--section X0 X1] [--steps N]
//     Time-domain reflectometry: one voltage-excited port "p1" at x = 10
//     (output shift 20 cells) on a line of 182 cells ended at x = 181,
//     150 mm past the measurement plane, by a 100 ohm resistor, the end face
//     magnetic; a pulse of 1/e half width 25 ps (content to about 6 GHz);
//     case record 187 asks for TDR.  --section X0 X1 leaves the ground slab
//     out between x = X0 and X1, where the line is then 3 cells high: 75.0
//     ohm.
//   wave_case FILE records [--steps N]
//     The line with five wave ports that carry each sub-record alone and
//     all together (shift, probe mode, group), a passive port among them,
//     followed by a voltage output: every record must be read as written.
//   wave_case FILE pair [--in-phase] [--r OHM] [--single] [--steps N]
//     Two such lines stacked, mirror images of each other about a
//     conducting wall on z = 3 between them: line "a" between the slab
//     below z = 1 and the wall, line "b" between the wall and the slab above
//     z = 5
//     (line b's slab fills cell 5 up to the top face z = 6).
//     A wave port on each at x = 10 along +x, paths along +z, both driven
//     in one group: with opposite source signs (anti-phase, the default)
//     or equal ones (--in-phase); reference --r ohm (default 100); only
//     port "a" driven with --single.
//   --split N  (N = 2 or 4) divides the grid for N workers across the
//     ports' current loops: two halves along y (the plane y = 2 cuts every
//     loop and holds the voltage paths); with 4 the halves are cut again
//     along z on z = 2, the plane of the loops' upper edges.  Without it
//     the solver divides along x, beside the loops.
//   --bad WHAT writes a case the solver must refuse: no-points (a loop
//     without points), too-close (a four-probe port whose last tap cannot
//     fit the grid), mixed (a four-probe port beside a voltage/current
//     port), direction (direction code 7), delay-after (p1's pulse delayed
//     past the run's last step), delay-before (p1's pulse over long before
//     the run).
//
// Every case asks for the port frequencies 0.5, 1, 1.5, 2, 2.5 and 3 GHz
// (the load case 0.25, 0.5, 0.75 and 1 GHz).  FILE.info gets "key value"
// lines: time_step, steps, ports, groups, frequencies, planes (the x of the
// measurement planes of p1 and p2).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kC0 = 2.99792458e8;
constexpr int kNx = 70, kNy = 4, kNz = 3;
constexpr int kGround = 1, kTop = 3;

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "wave_case: %s\n", why);
  std::exit(2);
}

Case_Writer::EMaterialEntry Change(int n, bool pec) {
  Case_Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.position = 0.0f;
  e.isPec = pec ? 1 : 0;
  e.eps = 1.0f;
  return e;
}

// Conducting slabs, each one cell thick, on the cells z of the list
// (between the node planes z and z + 1): every edge of the slab.  The
// current loops of the ports pass through a slab around the conductor;
// inside it no field moves.
// A gap [gap0, gap1) of the slabs along x (none when gap0 >= gap1) leaves
// the cells between the node planes gap0 and gap1 free.
std::vector<Case_Writer::EMaterialLine> Materials(int nx, const std::vector<int>& slabs, int gap0 = 0,
                                                  int gap1 = 0) {
  std::vector<Case_Writer::EMaterialLine> lines;
  const bool gap = gap0 < gap1;
  auto inGap = [&](int i) { return gap && i > gap0 && i < gap1; };
  for (int c : slabs) {
    for (int k = c; k <= c + 1; ++k) {
      for (int j = 0; j <= kNy; ++j) {
        if (gap)
          lines.push_back({0, j, k, {Change(0, true), Change(gap0, false), Change(gap1, true), Change(nx, false)}});
        else
          lines.push_back({0, j, k, {Change(0, true), Change(nx, false)}});
      }
      for (int i = 0; i <= nx; ++i)
        if (!inGap(i)) lines.push_back({1, k, i, {Change(0, true), Change(kNy, false)}});
    }
    for (int i = 0; i <= nx; ++i)
      if (!inGap(i))
        for (int j = 0; j <= kNy; ++j) lines.push_back({2, i, j, {Change(c, true), Change(c + 1, false)}});
  }
  return lines;
}

// A port at x looking along +x (direction 1) or -x (2): the path from the
// ground to the top at y = 2, the loop around the ground through the slab
// (points (y, z)).
Case_Writer::WavePort Port(const std::string& name, int x, int direction) {
  Case_Writer::WavePort p;
  p.name = name;
  p.ends = {x, 2, kGround, x, 2, kTop};
  p.direction = direction;
  p.plane = x;
  // The same loop for both senses: an even direction code reverses the
  // probe's sign.
  p.points = {{0, kGround}, {0, kGround + 1}, {kNy, kGround + 1}, {kNy, kGround}};
  p.resistance = 50.0f;
  p.mode = 1;
  p.voltage = 1.0f;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage("usage: wave_case FILE line|load|records [options]");
  const std::string file = argv[1], kind = argv[2];
  bool current = false, fourProbe = false, inPhase = false, single = false;
  double pairR = 100.0;
  int steps = -1, split = 0, section0 = 0, section1 = 0;
  std::string bad;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() {
      if (i + 1 >= argc) Usage(("a value must follow " + a).c_str());
      return std::atof(argv[++i]);
    };
    if (a == "--current") current = true;
    else if (a == "--four-probe") fourProbe = true;
    else if (a == "--in-phase") inPhase = true;
    else if (a == "--single") single = true;
    else if (a == "--r") pairR = value();
    else if (a == "--steps") steps = int(value());
    else if (a == "--split") split = int(value());
    else if (a == "--section") {
      section0 = int(value());
      section1 = int(value());
    }
    else if (a == "--bad") {
      if (i + 1 >= argc) Usage("a value must follow --bad");
      bad = argv[++i];
    } else Usage(("unknown option " + a).c_str());
  }
  if (kind != "line" && kind != "load" && kind != "records" && kind != "pair" && kind != "tdr")
    Usage("unknown case kind");
  const bool tdr = kind == "tdr";
  const bool load = kind == "load" || tdr, pair = kind == "pair";
  constexpr int kTdrLoad = 181;
  const int nz = pair ? 6 : kNz;

  const int nx = tdr ? kTdrLoad + 1 : (load ? 51 : kNx);
  std::array<std::vector<float>, 3> widths;
  widths[0].assign(std::size_t(nx), 1.0f);
  widths[1].assign(std::size_t(kNy), 1.8835f);
  widths[2].assign(std::size_t(nz), 0.5f);
  double inv2 = 0.0;
  for (const auto& w : widths) {
    double m = 1e9;
    for (float v : w) m = std::min(m, double(v) * 1e-3);
    inv2 += 1.0 / (m * m);
  }
  const float dt = float(0.99 / (kC0 * std::sqrt(inv2)));

  Case_Spec spec;
  spec.cells = {nx, kNy, nz};
  spec.unit = 0.001f;
  spec.widths = widths;
  spec.faceKinds = {4, load ? 2 : 4, 2, 2, 0, 0};
  spec.pmlVariant = 1;
  spec.pmlLayers = 10;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = dt;
  if (split != 0 && split != 2 && split != 4) Usage("--split takes 2 or 4");
  if (split == 2) spec.boxes = {{0, nx, 0, 2, 0, nz}, {0, nx, 2, kNy, 0, nz}};
  if (split == 4)
    spec.boxes = {{0, nx, 0, 2, 0, 2}, {0, nx, 0, 2, 2, nz}, {0, nx, 2, kNy, 0, 2}, {0, nx, 2, kNy, 2, nz}};
  // A Gaussian pulse, 1/e half width 80 ps (content to about 4 GHz).
  const int w = int(std::lround((tdr ? 25e-12 : 80e-12) / double(dt)));
  std::vector<float> pulse(std::size_t(10 * w + 1));
  for (int n = 0; n <= 10 * w; ++n) {
    const double u = double(n - 5 * w) / w;
    pulse[std::size_t(n)] = float(std::exp(-0.5 * u * u));
  }
  spec.waveform = pulse;
  spec.freqLow = 1e8f;
  spec.freqHigh = tdr ? 6e9f : 4e9f;
  if (steps < 0) steps = 1500;
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  const std::vector<float> freqs = tdr    ? std::vector<float>{5e8f, 1e9f, 2e9f, 4e9f}
                                  : load ? std::vector<float>{2.5e8f, 5e8f, 7.5e8f, 1e9f}
                                        : std::vector<float>{5e8f, 1e9f, 1.5e9f, 2e9f, 2.5e9f, 3e9f};

  Case_Writer r;
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  const bool scan = kind == "line" || kind == "records";
  if (scan) r.portScan(2);
  // A pair: the slabs below line a and above line b, and the wall between
  // the lines, a sheet of the x and y edges of the plane z = 3.
  if (tdr) r.tdrRequest(1);
  std::vector<Case_Writer::EMaterialLine> lines =
      Materials(nx, pair ? std::vector<int>{0, 5} : std::vector<int>{0}, section0, section1);
  if (pair) {
    for (int j = 0; j <= kNy; ++j) lines.push_back({0, j, 3, {Change(0, true), Change(nx, false)}});
    for (int i = 0; i <= nx; ++i) lines.push_back({1, 3, i, {Change(0, true), Change(kNy, false)}});
  }
  r.eMaterials(lines);
  int ports = 0, groups = 1;
  int planes[2] = {0, 0};
  constexpr int kShift = 16, kLoadShift = 20;
  if (kind == "line") {
    Case_Writer::WavePort a = Port("p1", 10, 1), b = Port("p2", 60, 2);
    for (Case_Writer::WavePort* p : {&a, &b}) {
      if (current) {
        p->mode = 2;
        p->voltage = 0.0f;
        p->current = 0.02f;
      }
      p->shiftCells = kShift;
    }
    a.group = 0;
    b.group = 1;
    if (bad == "no-points") a.points.clear();
    if (bad == "direction") a.direction = 7;
    if (bad == "delay-after") a.delay = 1e-6f;
    if (bad == "delay-before") a.delay = -1.0f;
    r.wavePort(a);
    r.wavePort(b);
    // The excited ports measure one cell into the line and the shift on.
    planes[0] = 10 + 1 + kShift;
    planes[1] = 60 - 1 - kShift;
    ports = 2;
    groups = 2;
  } else if (pair) {
    // Line a as the single line; line b's loop runs around its conductor
    // at z = 5 through the slab above it, the other way round, as its path
    // starts on the wall.
    Case_Writer::WavePort a = Port("a", 10, 1), b = Port("b", 10, 1);
    b.ends = {10, 2, 3, 10, 2, 5};
    b.points = {{kNy, 5}, {kNy, 6}, {0, 6}, {0, 5}};
    for (Case_Writer::WavePort* p : {&a, &b}) {
      p->shiftCells = kShift;
      p->resistance = float(pairR);
    }
    b.voltage = inPhase ? 1.0f : -1.0f;
    if (single) b.mode = 0;
    r.wavePort(a);
    r.wavePort(b);
    planes[0] = planes[1] = 10 + 1 + kShift;
    ports = 2;
  } else if (load) {
    // The taps sit 20 cells and more from the source, where the modes
    // that the one-column source excites across the line have died out.
    Case_Writer::WavePort a = Port("p1", 10, 1);
    a.shiftCells = kLoadShift;
    if (fourProbe || bad == "mixed") a.probeMode = 1;
    if (bad == "too-close") {
      a.ends[0] = a.ends[3] = a.plane = 45;
      a.probeMode = 1;
    }
    r.wavePort(a);
    if (bad == "mixed") {
      Case_Writer::WavePort b = Port("plain", 25, 1);
      b.mode = 0;
      r.wavePort(b);
    }
    Case_Writer::LumpedElement e;
    e.kind = 0;
    e.value = 100.0f;
    e.direction = 5;
    e.box = {tdr ? kTdrLoad : 50, 0, kGround, tdr ? kTdrLoad : 50, kNy, kTop};
    e.name = "load";
    r.lumpedElement(e);
    planes[0] = 10 + 1 + kLoadShift;
    ports = 1;
  } else {
    // Each sub-record alone, all three, none, and a passive port.
    Case_Writer::WavePort a = Port("shifted", 10, 1);
    a.shiftCells = 3;
    a.shiftMode = 1;
    a.shiftLength = 3e-3f;
    a.group = 0;
    Case_Writer::WavePort b = Port("grouped", 60, 2);
    b.group = 1;
    Case_Writer::WavePort c = Port("probed", 30, 1);
    c.mode = 0;
    c.probeMode = 1;
    Case_Writer::WavePort d = Port("everything", 35, 2);
    d.mode = 0;
    d.probeMode = 0;
    d.group = 5;  // passive: its group is not entered
    d.shiftCells = 2;
    Case_Writer::WavePort e = Port("bare", 40, 1);
    e.mode = 0;
    for (const auto* p : {&a, &b, &c, &d, &e}) r.wavePort(*p);
    r.outputVoltage("after", 20, 2, kGround, 20, 2, kTop);
    planes[0] = 10 + 1 + 3;
    planes[1] = 60 - 1 - 4;
    ports = 5;
    groups = 2;
  }
  spec.beforeEnd = r.bytes();
  const Case_Writer out = Case_WriteSpec(spec);
  if (!out.save(file)) Usage(("cannot write " + file).c_str());
  FILE* info = std::fopen((file + ".info").c_str(), "w");
  if (!info) Usage("cannot write the description");
  std::fprintf(info, "time_step %.9g\nsteps %d\nports %d\ngroups %d\nplanes %d %d\npulse_width %d\nload %d\n"
               "section %d %d\nfrequencies",
               double(dt), steps, ports, groups, planes[0], planes[1], w, tdr ? kTdrLoad : 50, section0, section1);
  for (float f : freqs) std::fprintf(info, " %.9g", double(f));
  std::fprintf(info, "\n");
  std::fclose(info);
  return 0;
}
