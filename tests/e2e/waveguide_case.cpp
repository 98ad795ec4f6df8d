// waveguide_case: writes the waveguide-port cases of the end-to-end tests.
// A rectangular guide along x, 24 mm along y and 10 mm along z (1 mm
// cells, perfectly conducting walls, absorbing layers at both ends), fed
// by a soft waveguide port on the plane x = 15 with a Gaussian pulse
// modulated at 9.85 GHz (7.8 .. 11.9 GHz within its band).
//
//   waveguide_case FILE te10 [--steps N]
//     Analytic TE10 port; E fields at (35, 12, 5) and (55, 12, 5), 20 mm
//     apart downstream.
//   waveguide_case FILE te20 [--steps N]
//     Analytic TE20 port; E fields 3 cells downstream of the port plane at
//     (18, 12, 5) (the centre line) and (18, 6, 5) (a quarter width).
//   waveguide_case FILE tabulated [--steps N]
//     The TE10 case with a tabulated port whose samples are the closed
//     form of the mode.
//   waveguide_case FILE sparam [--steps N]
//     The TE10 port and an analytic TE10 output port "out" on the plane
//     x = 74, 60 mm downstream, looking along +x like the wave it measures
//     (a case of one group reverses no current), measured 2 cells back on
//     x = 72; the port's measurement plane is x = 19.  Port frequencies
//     7.8 .. 11.9 GHz in steps of 0.1 GHz.
//   waveguide_case FILE slab [--steps N]
//     The sparam case with a dielectric slab of relative permittivity 2.2
//     filling the cross-section over 40 <= x <= 50 (10 mm; the edges on
//     the two faces take the mean 1.6), port frequencies 8, 10, 12 GHz.
//   --split y2|yz4|x2|x4 (sparam, slab) divides the grid for 2 or 4
//     workers: y2 and yz4 cut both port planes across (at y = 12, and
//     z = 5), x2 puts the output port's measurement plane x = 72 on the
//     plane two workers share, x4 both measurement planes (x = 19, 42, 72).
//   waveguide_case FILE path [--steps N]
//     A 100 ohm parallel-plate line along x (70 cells of 1 mm): a ground
//     slab filling cell 0 along z, the conducting top face z = 3 (2 cells of
//     1 mm above the ground), magnetic side walls y = 0 and y = 4 (four cells
//     of 1.884 mm), absorbing layers at both ends.  A tabulated TEM port on
//     x = 10 and a tabulated TEM output port on x = 60, both looking along
//     +x, measured along voltage paths from the ground to the top at y = 2
//     with current loops around the ground through its slab; port
//     frequencies 0.5 .. 3 GHz in steps of 0.5 GHz.  With --terminated the
//     two ports sit on the end planes x = 0 and x = 70, each ended in its
//     PML box (the x faces perfect conductors, no absorbing layer in the
//     main grid), measured inside the boxes.
//   --scan (sparam) makes the case a port scan of one run, the port in
//     group 0: Optimization/S_para_opt.dat is written too.
//   waveguide_case FILE wr90 [--steps N]
//     A WR-90 guide (22.86 x 10.16 mm: 22 cells of 1.039 mm along y, 10 of
//     1.016 mm along z, 130 cells of 1 mm along x) with an analytic TE10
//     port on x = 14 and two analytic TE10 output ports "out1" and "out2"
//     on x = 50 and x = 100, measured on x = 48 and x = 98 (50 mm apart);
//     a Gaussian pulse modulated at 10.3 GHz, port frequencies 8.2 .. 12.4
//     GHz in steps of 0.2 GHz (1.25 .. 1.9 times the cut-off).
//   waveguide_case FILE wr90path [--steps N]
//     The same guide measured in path mode: the three ports tabulated with
//     the closed form of TE10, each with a voltage path from the bottom to
//     the top wall on the centre line y = 11 and a current loop along the
//     bottom wall.
//   --terminated (sparam, slab) ends the guide in its two ports: the feed
//     on the plane x = 0 and "out" on x = 84, each terminated by its PML
//     box, the x faces perfect conductors (no absorbing layer in the main
//     grid).
//   --inward (sparam --terminated) moves the two terminated ports off the
//     domain faces: the feed on x = 10 and "out" on x = 74, the main grid
//     behind each port plane left as it is (the boxes take the wave there).
//   --split ports (with --inward) divides the grid for 3 workers at both
//     port planes, x = 10 and x = 74: each plane lies on the plane two
//     workers share; ports-y4 cuts the middle worker across at y = 12 as
//     well (4 workers), so both port planes are shared by three workers.
//   --two-groups (sparam --terminated) makes "out" a second excited port
//     (looking along -x, group 1) and the feed group 0.
//   --farfield (sparam) adds a far-field request (one phi cut at 9, 10 and
//     11 GHz) on a Huygens box of one face, the plane x = 40 across the
//     guide between the two ports: its radiated power is the power the
//     TE10 wave carries down the guide.
//   --conformal-wall (sparam) lowers the top wall to z = 9.4 mm along the
//     whole guide: the z edges of the last cell are PEC beyond 0.4 mm, so
//     the faces of the cells under the wall are conformal faces (Hx and
//     Hy, which the TE10 wave carries), also in the cell layers next to
//     the port planes (with --terminated, the faces the port boxes
//     correct).
//   waveguide_case FILE tguide [--length N] [--reverse] [--shift K]
//                  [--short] [--open] [--steps S (1000)]
//     The 24 x 10 mm guide N cells long (default 40), ended in two
//     terminated analytic TE10 ports on its end planes, the x faces
//     perfect conductors: the feed on x = 0 and "out" on x = N, both
//     looking along +x; --reverse mirrors them (the feed on x = N and
//     "out" on x = 0, both looking along -x); --shift K gives the feed
//     OutShift K cells (143 written); --short leaves "out" away, so the
//     guide is shorted by the perfectly conducting face N cells from the
//     feed.  --open draws the two ports 14 cells inside a guide N + 28
//     cells long, without terminators, the guide ended in the absorbing
//     layers of its x faces.  Port frequencies 8 .. 11.5 GHz in steps of
//     0.5 GHz.
//   waveguide_case FILE refuse-WHAT
//     The sparam case with an output port that the solver must refuse:
//     WHAT is nomode, zeronorm, tem, twomodes-path, nodes,
//     mixed (an output port measured along a path behind a modal port);
//     shift1 gives the feed OutShift 1 (a measuring plane within reach of
//     its source); shiftedge draws the feed on x = 82, its source one cell
//     from the grid's end, no room for the measuring plane; shift16 ends
//     the guide in the two terminated ports (as --terminated) and gives
//     the feed OutShift 16, a measuring plane past its box;
//     terminated-loop is the terminated path case with the output port's
//     loop reaching outside its cross-section.
//
// The program writes "key value" lines to FILE.info: time_step, steps.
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
constexpr int kNy = 24, kNz = 10;
int kNx = 80;
constexpr int kPlane = 14;  // the record's plane; the source acts one node downstream
constexpr int kInFeed = 10, kInOut = 74;  // --inward: the terminated ports' planes

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "waveguide_case: %s\n", why);
  std::exit(2);
}

// A Gaussian envelope of 0.15 ns around 0.6 ns times a carrier of f0,
// sampled every dt over 1.2 ns.
std::vector<float> ModulatedPulse(float dt, double f0) {
  const double tau = 0.15e-9, t0 = 0.6e-9;
  const int samples = int(2.0 * t0 / double(dt)) + 1;
  std::vector<float> pulse(static_cast<std::size_t>(samples));
  for (int n = 0; n < samples; ++n) {
    const double t = n * double(dt) - t0;
    pulse[std::size_t(n)] = float(std::exp(-(t / tau) * (t / tau)) * std::sin(2.0 * kPi * f0 * t));
  }
  return pulse;
}

// What every case here shares: cells of the given widths in millimetres, the
// first absorbing-layer variant without kappa grading, a fixed step count.
// The caller sets the faces, the layers, the waveform and its band.
Case_Spec GuideSpec(const std::array<std::vector<float>, 3>& widths, float dt, int steps) {
  Case_Spec spec;
  for (std::size_t a = 0; a < 3; ++a) spec.cells[a] = int(widths[a].size());
  spec.unit = 0.001f;
  spec.widths = widths;
  spec.pmlVariant = 1;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = dt;
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  return spec;
}

// The 24 x 10 mm guide, nx cells long, in cells of 1 mm.
std::array<std::vector<float>, 3> MillimetreGuide(int nx) {
  std::array<std::vector<float>, 3> widths;
  widths[0].assign(std::size_t(nx), 1.0f);
  widths[1].assign(std::size_t(kNy), 1.0f);
  widths[2].assign(std::size_t(kNz), 1.0f);
  return widths;
}

// The feed's common part: along x over the guide's whole cross-section,
// TE(m,0) of the 24 mm wide guide.
Case_Writer::WaveguidePort GuideFeed(int m, int plane, int positive) {
  Case_Writer::WaveguidePort p;
  p.name = "feed";
  p.axis = 0;
  p.positive = positive;
  p.plane = plane;
  p.hStart = 0, p.hCount = kNy + 1, p.vStart = 0, p.vCount = kNz + 1;
  p.modeKind = 0;
  p.m = m;
  p.n = 0;
  p.cutoff = float(m * kC0 / (2 * 0.024));
  return p;
}

// The analytic TE10 output port "out" over the 24 x 10 mm cross-section.
Case_Writer::OutputPort GuideOutput(int plane, int positive, float cutoff, float normalisation) {
  Case_Writer::OutputPort o;
  o.name = "out";
  o.axis = 0;
  o.positive = positive;
  o.plane = plane;
  o.hStart = 0, o.hCount = kNy + 1, o.vStart = 0, o.vCount = kNz + 1;
  o.shape = 1;
  o.width = 24.0f;
  o.height = 10.0f;
  Case_Writer::OutputPortMode m;
  m.kind = 0;
  m.m = 1;
  m.n = 0;
  m.cutoff = cutoff;
  m.normalisation = normalisation;
  o.modes = {m};
  return o;
}

// Writes the case with the records of r before its end, and FILE.info with
// the time step, the steps and any further lines.
int WriteCase(const std::string& file, Case_Spec& spec, const Case_Writer& r, int steps,
              const std::string& moreInfo = "") {
  spec.beforeEnd = r.bytes();
  if (!Case_WriteSpec(spec).save(file)) Usage("cannot write the case");
  FILE* info = std::fopen((file + ".info").c_str(), "w");
  if (!info) Usage("cannot write the description");
  std::fprintf(info, "time_step %.9g\nsteps %d\n%s", double(spec.dt), steps, moreInfo.c_str());
  std::fclose(info);
  return 0;
}

// The parallel-plate line measured in path mode.
int PathCase(const std::string& file, int steps, bool terminated, bool loopOutside = false) {
  constexpr int nx = 70, ny = 4, nz = 3;
  std::array<std::vector<float>, 3> widths;
  widths[0].assign(nx, 1.0f);
  widths[1].assign(ny, 1.884f);
  widths[2].assign(nz, 1.0f);
  const float dt = float(0.99 / (kC0 * std::sqrt(1.0 / 1e-6 + 1.0 / (1.884e-3 * 1.884e-3) + 1.0 / 1e-6)));
  Case_Spec spec = GuideSpec(widths, dt, steps);
  spec.faceKinds = {4, 4, 2, 2, 0, 0};
  if (terminated) spec.faceKinds = {0, 0, 2, 2, 0, 0};
  spec.pmlLayers = 10;
  const int w = int(std::lround(80e-12 / double(dt)));
  std::vector<float> pulse(std::size_t(10 * w + 1));
  for (int n = 0; n <= 10 * w; ++n) {
    const double u = double(n - 5 * w) / w;
    pulse[std::size_t(n)] = float(std::exp(-0.5 * u * u));
  }
  spec.waveform = pulse;
  spec.freqLow = 1e8f;
  spec.freqHigh = 4e9f;
  Case_Writer r;
  const std::vector<float> freqs{5e8f, 1e9f, 1.5e9f, 2e9f, 2.5e9f, 3e9f};
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  // The ground slab: every edge of cell 0 along z.
  auto change = [](int n, bool pec) {
    Case_Writer::EMaterialEntry e;
    e.kind = 1;
    e.n = n;
    e.isPec = pec ? 1 : 0;
    e.eps = 1.0f;
    return e;
  };
  std::vector<Case_Writer::EMaterialLine> lines;
  for (int k = 0; k <= 1; ++k) {
    for (int j = 0; j <= ny; ++j) lines.push_back({0, j, k, {change(0, true), change(nx, false)}});
    for (int i = 0; i <= nx; ++i) lines.push_back({1, k, i, {change(0, true), change(ny, false)}});
  }
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) lines.push_back({2, i, j, {change(0, true), change(1, false)}});
  r.eMaterials(lines);
  // TEM: E along z 1, H along y -1 over the line's cross-section (y nodes
  // 0 .. 4, z nodes 1 .. 3); file order E1 E2 H1 H2.
  const int h = ny + 1, v = 3;
  const std::vector<std::vector<float>> tem = {std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                                               std::vector<float>(std::size_t(h * (v - 1)), 1.0f),
                                               std::vector<float>(std::size_t(h * (v - 1)), -1.0f),
                                               std::vector<float>(std::size_t((h - 1) * v), 0.0f)};
  const float norm = float(ny * 1.884e-3 * 2e-3);
  Case_Writer::WaveguidePort p;
  p.name = "feed";
  p.axis = 0;
  p.positive = 1;
  p.analytic = 0;
  p.hStart = 0, p.hCount = h, p.vStart = 1, p.vCount = v;
  p.modeKind = 2;
  p.normalisation = norm;
  p.components = tem;
  // Terminated: the two ports on the end planes x = 0 and x = nx, each
  // ended in its box, the whole cross-section open.
  const int feedPlane = terminated ? 0 : 10, outPlane = terminated ? nx : 60;
  const std::vector<uint8_t> openU(std::size_t((h - 1) * v), 0), openV(std::size_t(h * (v - 1)), 0);
  p.plane = feedPlane;
  p.path = true;
  p.pathCorners = {feedPlane, 2, 1, feedPlane, 2, 3};
  p.loop = {{feedPlane, 0, 1}, {feedPlane, 0, 2}, {feedPlane, ny, 2}, {feedPlane, ny, 1}};
  if (terminated) {
    p.terminator = 1;
    p.hMask = openU;
    p.vMask = openV;
  }
  r.waveguidePort(p);
  Case_Writer::OutputPort o;
  o.name = "out";
  o.axis = 0;
  o.positive = 1;
  o.analytic = 0;
  o.hStart = 0, o.hCount = h, o.vStart = 1, o.vCount = v;
  Case_Writer::OutputPortMode m;
  m.kind = 2;
  m.normalisation = norm;
  m.components = tem;
  o.modes = {m};
  o.plane = outPlane;
  o.path = true;
  o.pathCorners = {outPlane, 2, 1, outPlane, 2, 3};
  o.loop = {{outPlane, 0, 1}, {outPlane, 0, 2}, {outPlane, ny, 2}, {outPlane, ny, 1}};
  // A loop reaching below the terminated port's cross-section (z = 0).
  if (loopOutside) o.loop = {{outPlane, 0, 0}, {outPlane, 0, 2}, {outPlane, ny, 2}, {outPlane, ny, 0}};
  if (terminated) {
    o.terminator = 1;
    o.hMask = openU;
    o.vMask = openV;
  }
  r.outputPort(o);
  return WriteCase(file, spec, r, steps);
}

// The WR-90 guide with two output ports (modal or path mode).
int Wr90Case(const std::string& file, int steps, bool pathMode) {
  constexpr int nx = 130, ny = 22, nz = 10;
  constexpr double a = 22.86e-3, b = 10.16e-3;
  const double dy = a / ny, dz = b / nz, dx = 1e-3;
  std::array<std::vector<float>, 3> widths;
  widths[0].assign(nx, 1.0f);
  widths[1].assign(ny, float(dy * 1e3));
  widths[2].assign(nz, float(dz * 1e3));
  const float dt = float(0.99 / (kC0 * std::sqrt(1.0 / (dx * dx) + 1.0 / (dy * dy) + 1.0 / (dz * dz))));
  Case_Spec spec = GuideSpec(widths, dt, steps);
  spec.faceKinds = {4, 4, 0, 0, 0, 0};
  spec.pmlLayers = 12;
  spec.waveform = ModulatedPulse(dt, 10.3e9);
  spec.freqLow = 6e9f;
  spec.freqHigh = 14e9f;
  Case_Writer r;
  std::vector<float> freqs;
  for (int i = 0; i <= 21; ++i) freqs.push_back(float(8.2e9 + 0.2e9 * i));
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  r.eMaterials({});
  const float cutoff = float(kC0 / (2 * a));
  const float norm = float(a * b / 2.0);
  // TE10 sampled on the port's nodes: H1 (along y) nodes x cells, H2 cells
  // x nodes, H3, E1, E2 (E along z = -H1), sin(pi y / a) of largest 1.
  const int h = ny + 1, v = nz + 1;
  std::vector<float> h1;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j + 1 < v; ++j) h1.push_back(float(std::sin(kPi * i / ny)));
  std::vector<float> e2;
  for (float x : h1) e2.push_back(-x);
  const std::vector<std::vector<float>> te10 = {h1, std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                                                std::vector<float>(std::size_t((h - 1) * (v - 1)), 0.0f),
                                                std::vector<float>(std::size_t((h - 1) * v), 0.0f), e2};
  constexpr int yc = ny / 2;
  Case_Writer::WaveguidePort p;
  p.name = "feed";
  p.axis = 0;
  p.positive = 1;
  p.plane = kPlane;
  p.hStart = 0, p.hCount = h, p.vStart = 0, p.vCount = v;
  p.modeKind = 0;
  p.m = 1;
  p.n = 0;
  p.cutoff = cutoff;
  p.normalisation = norm;
  if (pathMode) {
    p.analytic = 0;
    p.components = te10;
    p.path = true;
    p.pathCorners = {kPlane, yc, 0, kPlane, yc, nz};
    p.loop = {{kPlane, 0, 0}, {kPlane, 0, 1}, {kPlane, ny, 1}, {kPlane, ny, 0}};
  } else {
    p.shape = 1;
    p.centre = {0.0f, 0.0f, 0.0f};
    p.width = float(a * 1e3);
    p.height = float(b * 1e3);
  }
  r.waveguidePort(p);
  for (int plane : {50, 100}) {
    Case_Writer::OutputPort o;
    o.name = plane == 50 ? "out1" : "out2";
    o.axis = 0;
    o.positive = 1;
    o.plane = plane;
    o.hStart = 0, o.hCount = h, o.vStart = 0, o.vCount = v;
    Case_Writer::OutputPortMode m;
    m.kind = 0;
    m.m = 1;
    m.n = 0;
    m.cutoff = cutoff;
    m.normalisation = norm;
    if (pathMode) {
      o.analytic = 0;
      m.components = te10;
      o.path = true;
      o.pathCorners = {plane, yc, 0, plane, yc, nz};
      o.loop = {{plane, 0, 0}, {plane, 0, 1}, {plane, ny, 1}, {plane, ny, 0}};
    } else {
      o.shape = 1;
      o.width = p.width;
      o.height = p.height;
    }
    o.modes = {m};
    r.outputPort(o);
  }
  return WriteCase(file, spec, r, steps);
}

// The empty (or shorted) terminated guide between two drawn port planes.
int TGuideCase(const std::string& file, int argc, char** argv) {
  int length = 40, steps = 1000, shift = -1;
  bool reverse = false, shorted = false, open = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--length" && i + 1 < argc)
      length = std::atoi(argv[++i]);
    else if (a == "--steps" && i + 1 < argc)
      steps = std::atoi(argv[++i]);
    else if (a == "--shift" && i + 1 < argc)
      shift = std::atoi(argv[++i]);
    else if (a == "--reverse")
      reverse = true;
    else if (a == "--short")
      shorted = true;
    else if (a == "--open")
      open = true;
    else
      Usage("unknown option");
  }
  if (length < 4) Usage("--length needs at least 4 cells");
  if (open && shorted) Usage("--open and --short exclude each other");
  const int margin = open ? kPlane : 0, nx = length + 2 * margin;
  const double d = 1e-3;
  const float dt = float(0.99 * d / (kC0 * std::sqrt(3.0)));
  Case_Spec spec = GuideSpec(MillimetreGuide(nx), dt, steps);
  spec.faceKinds = {0, 0, 0, 0, 0, 0};
  if (open) spec.faceKinds = {4, 4, 0, 0, 0, 0};
  spec.pmlLayers = 12;
  spec.freqLow = 6e9f;
  spec.freqHigh = 14e9f;
  spec.waveform = ModulatedPulse(dt, 9.85e9);
  Case_Writer r;
  std::vector<float> freqs;
  for (int i = 0; i <= 7; ++i) freqs.push_back(float(8e9 + 0.5e9 * i));
  r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  r.eMaterials({});
  Case_Writer::WaveguidePort p = GuideFeed(1, reverse ? margin + length : margin, reverse ? 0 : 1);
  p.shape = 1;
  p.width = 24.0f;
  p.height = 10.0f;
  p.normalisation = float(0.024 * 0.010 / 2.0);
  p.terminator = open ? -1 : 1;
  if (shift >= 0) {
    p.shift = true;
    p.shiftCells = shift;
  }
  r.waveguidePort(p);
  if (!shorted) {
    Case_Writer::OutputPort o =
        GuideOutput(reverse ? margin : margin + length, p.positive, p.cutoff, p.normalisation);
    o.terminator = open ? -1 : 1;
    r.outputPort(o);
  }
  return WriteCase(file, spec, r, steps, "length " + std::to_string(length) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage("usage: waveguide_case FILE te10|te20|tabulated [--steps N]");
  const std::string file = argv[1], kind = argv[2];
  if (kind == "path") {
    int steps = 1500;
    bool terminated = false;
    for (int i = 3; i < argc; ++i) {
      if (std::string(argv[i]) == "--steps" && i + 1 < argc) steps = std::atoi(argv[i + 1]);
      if (std::string(argv[i]) == "--terminated") terminated = true;
    }
    return PathCase(file, steps, terminated);
  }
  if (kind == "tguide") return TGuideCase(file, argc, argv);
  if (kind == "refuse-terminated-loop") return PathCase(file, 100, true, true);
  if (kind == "wr90" || kind == "wr90path") {
    int steps = 3000;
    for (int i = 3; i + 1 < argc; ++i)
      if (std::string(argv[i]) == "--steps") steps = std::atoi(argv[i + 1]);
    return Wr90Case(file, steps, kind == "wr90path");
  }
  const bool refuse = kind.rfind("refuse-", 0) == 0;
  const bool sparam = kind == "sparam" || kind == "slab" || refuse;
  if (kind != "te10" && kind != "te20" && kind != "tabulated" && !sparam) Usage("unknown case");
  if (sparam) kNx = 84;
  int steps = sparam ? 3000 : 1200;
  std::string split;
  bool scan = false, terminated = false, twoGroups = false, farField = false, inward = false;
  bool conformalWall = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--steps" && i + 1 < argc)
      steps = std::atoi(argv[++i]);
    else if (a == "--split" && i + 1 < argc)
      split = argv[++i];
    else if (a == "--scan")
      scan = true;
    else if (a == "--terminated")
      terminated = true;
    else if (a == "--two-groups")
      twoGroups = true;
    else if (a == "--farfield")
      farField = true;
    else if (a == "--inward")
      inward = true;
    else if (a == "--conformal-wall")
      conformalWall = true;
    else
      Usage("unknown option");
  }
  if (kind == "refuse-shift16") terminated = true;
  const double d = 1e-3;
  const float dt = float(0.99 * d / (kC0 * std::sqrt(3.0)));
  const std::vector<float> pulse = ModulatedPulse(dt, 9.85e9);

  Case_Spec spec = GuideSpec(MillimetreGuide(kNx), dt, steps);
  spec.faceKinds = {4, 4, 0, 0, 0, 0};
  if (terminated) spec.faceKinds = {0, 0, 0, 0, 0, 0};
  spec.pmlLayers = 12;
  spec.freqLow = 6e9f;
  spec.freqHigh = 14e9f;
  spec.waveform = pulse;
  if (split == "y2") {
    spec.boxes = {{0, kNx, 0, 12, 0, kNz}, {0, kNx, 12, kNy, 0, kNz}};
  } else if (split == "yz4") {
    spec.boxes = {{0, kNx, 0, 12, 0, 5}, {0, kNx, 12, kNy, 0, 5}, {0, kNx, 0, 12, 5, kNz}, {0, kNx, 12, kNy, 5, kNz}};
  } else if (split == "x2") {
    spec.boxes = {{0, 72, 0, kNy, 0, kNz}, {72, kNx, 0, kNy, 0, kNz}};
  } else if (split == "x4") {
    spec.boxes = {{0, 19, 0, kNy, 0, kNz}, {19, 42, 0, kNy, 0, kNz}, {42, 72, 0, kNy, 0, kNz}, {72, kNx, 0, kNy, 0, kNz}};
  } else if (split == "ports") {
    spec.boxes = {{0, kInFeed, 0, kNy, 0, kNz}, {kInFeed, kInOut, 0, kNy, 0, kNz}, {kInOut, kNx, 0, kNy, 0, kNz}};
  } else if (split == "ports-y4") {
    spec.boxes = {{0, kInFeed, 0, kNy, 0, kNz},
                  {kInFeed, kInOut, 0, 12, 0, kNz},
                  {kInFeed, kInOut, 12, kNy, 0, kNz},
                  {kInOut, kNx, 0, kNy, 0, kNz}};
  } else if (!split.empty()) {
    Usage("unknown split");
  }
  if (inward && (!sparam || !terminated || twoGroups)) Usage("--inward needs the sparam case with --terminated");
  if ((split == "ports" || split == "ports-y4") && !inward) Usage("--split ports needs --inward");
  if (conformalWall && kind != "sparam") Usage("--conformal-wall needs the sparam case");

  Case_Writer r;
  std::vector<float> freqs;
  if (kind == "slab") {
    freqs = {8e9f, 10e9f, 12e9f};
  } else if (sparam) {
    for (int i = 0; i <= 41; ++i) freqs.push_back(float(7.8e9 + 0.1e9 * i));
  }
  if (!freqs.empty()) r.resultFrequencies(freqs.front(), freqs.back(), 0.0f, freqs);
  if (scan) r.portScan(1);
  std::vector<Case_Writer::EMaterialLine> lines;
  if (kind == "slab") {
    constexpr int a = 40, b = 50;
    auto change = [](int n, float eps) {
      Case_Writer::EMaterialEntry e;
      e.kind = 1;
      e.n = n;
      e.eps = eps;
      return e;
    };
    // Edges along x inside the slab; along y and z on its node planes, the
    // two face planes half in it.
    for (int j = 0; j <= kNy; ++j)
      for (int k = 0; k <= kNz; ++k) lines.push_back({0, j, k, {change(a, 2.2f), change(b, 1.0f)}});
    for (int i = a; i <= b; ++i) {
      const float eps = i == a || i == b ? 1.6f : 2.2f;
      for (int k = 0; k <= kNz; ++k) lines.push_back({1, k, i, {change(0, eps), change(kNy, 1.0f)}});
      for (int j = 0; j <= kNy; ++j) lines.push_back({2, i, j, {change(0, eps), change(kNz, 1.0f)}});
    }
  }
  if (conformalWall) {
    // Lines along z: vacuum from z = 0, PEC from 0.4 mm into the last cell.
    Case_Writer::EMaterialEntry vacuum, metal;
    vacuum.n = 0;
    metal.n = kNz - 1;
    metal.position = 0.4f;
    metal.isPec = 1;
    for (int i = 0; i <= kNx; ++i)
      for (int j = 0; j <= kNy; ++j) lines.push_back({2, i, j, {vacuum, metal}});
  }
  r.eMaterials(lines);
  Case_Writer::WaveguidePort p = GuideFeed(kind == "te20" ? 2 : 1, kPlane, 1);
  if (kind == "tabulated") {
    // TE: H1 (along y) nodes x cells, H2 cells x nodes, H3, E1, E2; the
    // TE10 mode has H along y and E along z, sin(pi y / a), largest 1.
    p.analytic = 0;
    const int h = kNy + 1, v = kNz + 1;
    std::vector<float> h1, h2, h3, e1, e2;
    for (int i = 0; i < h; ++i)
      for (int j = 0; j + 1 < v; ++j) h1.push_back(float(std::sin(kPi * double(float(i * 1e-3)) / double(float(24 * 1e-3)))));
    h2.assign(std::size_t((h - 1) * v), 0.0f);
    h3.assign(std::size_t((h - 1) * (v - 1)), 0.0f);
    e1.assign(std::size_t((h - 1) * v), 0.0f);
    for (float x : h1) e2.push_back(-x);
    p.components = {h1, h2, h3, e1, e2};
  } else {
    p.shape = 1;
    p.centre = {0.0f, 0.0f, 0.0f};
    p.width = 24.0f;
    p.height = 10.0f;
  }
  if (sparam) p.normalisation = float(0.024 * 0.010 / 2.0);
  // The feed's normalisation divides its measured results: 0, or a
  // denormal that the fields take as 0.
  if (kind == "refuse-feedzero") p.normalisation = 0.0f;
  if (kind == "refuse-feeddenormal") p.normalisation = 1e-41f;
  if (scan) p.group = 0;
  if (kind == "refuse-shift1") {
    p.shift = true;
    p.shiftCells = 1;
  }
  if (kind == "refuse-shiftedge") p.plane = kNx - 2;
  if (kind == "refuse-shift16") {
    p.shift = true;
    p.shiftCells = 16;
  }
  if (terminated) {
    p.plane = inward ? kInFeed : 0;
    p.terminator = 1;
  }
  if (twoGroups) {
    r.portScan(1);
    p.group = 0;
  }
  r.waveguidePort(p);
  if (twoGroups) {
    Case_Writer::WaveguidePort q = p;
    q.name = "out";
    q.positive = 0;
    q.plane = kNx;
    q.group = 1;
    r.waveguidePort(q);
  }
  if (sparam && !twoGroups) {
    // The output port keeps its own good normalisation.
    const bool feedRefused = kind == "refuse-feedzero" || kind == "refuse-feeddenormal";
    Case_Writer::OutputPort o =
        GuideOutput(74, 1, p.cutoff, feedRefused ? float(0.024 * 0.010 / 2.0) : p.normalisation);
    if (kind == "refuse-nomode") o.modes.clear();
    if (kind == "refuse-zeronorm") o.modes[0].normalisation = 0.0f;
    if (kind == "refuse-tem") o.modes[0].kind = 2;
    if (terminated) {
      o.plane = inward ? kInOut : kNx;
      o.terminator = 1;
    }
    if (kind == "refuse-nodes") o.hCount = 1;
    if (kind == "refuse-mixed") {
      // A tabulated output port measured along a path, behind the modal
      // (analytic) feed.
      const int h = kNy + 1, v = kNz + 1;
      o.analytic = 0;
      o.modes[0].components = {std::vector<float>(std::size_t(h * (v - 1)), 1.0f),
                               std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                               std::vector<float>(std::size_t((h - 1) * (v - 1)), 0.0f),
                               std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                               std::vector<float>(std::size_t(h * (v - 1)), -1.0f)};
      o.path = true;
      o.pathCorners = {74, 12, 0, 74, 12, kNz};
      o.loop = {{74, 0, 0}, {74, 0, 1}, {74, kNy, 1}, {74, kNy, 0}};
    }
    if (kind == "refuse-twomodes-path") {
      o.analytic = 0;
      Case_Writer::OutputPortMode t = o.modes[0];
      const int h = kNy + 1, v = kNz + 1;
      t.components = {std::vector<float>(std::size_t(h * (v - 1)), 0.0f), std::vector<float>(std::size_t((h - 1) * v), 0.0f),
                      std::vector<float>(std::size_t((h - 1) * (v - 1)), 0.0f),
                      std::vector<float>(std::size_t((h - 1) * v), 0.0f), std::vector<float>(std::size_t(h * (v - 1)), 0.0f)};
      t.components[0][0] = 1.0f;
      o.modes = {t, t};
      o.path = true;
      o.pathCorners = {74, 12, 0, 74, 12, kNz};
      o.loop = {{74, 1, 1}, {74, 23, 1}, {74, 23, 9}, {74, 1, 9}};
    }
    r.outputPort(o);
  } else if (kind == "te20") {
    r.fieldAtPoint("centre", 1, kPlane + 4, 12, 5);
    r.fieldAtPoint("quarter", 1, kPlane + 4, 6, 5);
  } else {
    r.fieldAtPoint("near", 1, 35, 12, 5);
    r.fieldAtPoint("far", 1, 55, 12, 5);
  }
  if (farField) {
    if (!sparam || twoGroups) Usage("--farfield needs the sparam case");
    Case_Writer::HuygensBox h;
    h.enabled = 1;
    h.box = {8, 0, 0, 40, kNy, kNz};
    h.faceMask = 0x08;  // the x+ face only
    h.frequencies = {9e9f, 10e9f, 11e9f};
    h.phiCut = 1;
    h.phiCutList = {0.0f};
    r.huygensBox(h);
  }
  return WriteCase(file, spec, r, steps);
}
