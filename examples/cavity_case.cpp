// cavity_case: writes the bundled example cases, a rectangular box of cells
// rung by a voltage source and watched by a point monitor.
//
//   cavity_case <file.pcf> [options]
//     --cells NX NY NZ    cells per axis (default 20 24 28)
//     --cell-size MM      edge of a cubic cell in millimetres (default 1)
//     --eps EPS           relative permittivity filling the box (default 1)
//     --fill-height H     the filling reaches from z = 0 to z = H cells (a
//                         fraction of a cell allowed; default: the whole box)
//     --faces pec|cpml|upml
//                         perfectly conducting walls, or a convolutional (or
//                         uniaxial) PML outside the box on all six faces
//                         (default pec)
//     --pml-layers N      layers of that PML (default 8)
//     --steps N           steps of the run settings (default: enough for the
//                         spectrum of the lowest resonances); the solver's -s
//                         option overrides it
//     --convergence T     no fixed step count: the run stops once its
//                         signals have decayed below T times their peaks
//                         (or at the solver's longest run)
//     --source X Y Z      first node of the source path (default 4 4 4 for
//                         the default cells, at the same fractions otherwise)
//     --monitor X Y Z     cell of the point monitor (default 14 11 7 for the
//                         default cells, at the same fractions of the box
//                         otherwise)
//     --monitor-mask M    component mask of both point monitors (default 3:
//                         E only; 15 adds H)
//     --no-monitor        leave the point monitors out
//     --modes K           how many resonances the description lists (default 8)
//     --line X0 Y0 Z0 X1 Y1 Z1 TMASK FMASK
//                         a line monitor "line<k>" between the two nodes with
//                         the time- and frequency-domain component masks
//                         (repeatable; k counts from 0)
//     --line-window FIRST LAST INTERVAL
//                         the time-domain schedule of the last line (default
//                         -1 -1 1: every step)
//     --line-steps N1,N2,...
//                         an explicit step list for the last line
//     --line-mode M N P   the frequency of every line: the grid's resonance
//                         (M, N, P) of the closed box (default: the lowest
//                         listed resonance)
//     --info FILE         write the description to FILE, not to standard output
//     --plane NAME X0 Y0 Z0 X1 Y1 Z1 MASK
//                         a frequency-domain plane monitor on the grid nodes
//                         X0..X1, Y0..Y1, Z0..Z1 (equal on the normal axis)
//                         with the component mask MASK (decimal or 0x..);
//                         may be given several times
//     --plane-time NAME X0 Y0 Z0 X1 Y1 Z1 MASK
//                         the same with a time-domain mask instead (every step)
//     --plane-window FIRST LAST INTERVAL
//                         the time-domain schedule of the last plane (default
//                         -1 -1 1: every step)
//     --plane-mode M N P  the planes' one frequency: the discrete resonance
//                         (M, N, P) of the closed box (default 0 1 1)
//     --frequencies N     every line and plane records N frequencies: its own
//                         one and N - 1 more, each 5 % above the one before
//                         (default 1)
//     --poynting X0,X1,Y0,Y1,Z0,Z1
//                         a Poynting box "poynting<k>" of the cells X0..X1,
//                         Y0..Y1, Z0..Z1 through all six faces, in the
//                         frequency domain (repeatable; k counts from 0)
//     --poynting-domain freq|time|both
//                         the domain of the last box (default freq)
//     --poynting-faces MASK
//                         the faces of the last box: bit 0 xmin, 1 ymin,
//                         2 zmin, 3 xmax, 4 ymax, 5 zmax (default 63)
//     --poynting-window FIRST LAST INTERVAL
//                         the time-domain schedule of the last box (default
//                         -1 -1 1: every step)
//     --poynting-band LO HI N
//                         the frequencies of every frequency-domain box: N
//                         values from LO to HI times the pulse's peak
//                         frequency (default 0.25 3 12)
//     --dipole X Y Z0 Z1 G
//                         a perfectly conducting rod of 2 x 2 cells on the
//                         nodes X .. X + 2, Y .. Y + 2 from Z0 to Z1, cut by
//                         a gap of one cell from G to G + 1; the voltage
//                         source feeds the gap on the rod's middle line
//                         (X + 1, Y + 1) in place of the default source
//     --source-z N        the source is a z line of N cells from the
//                         --source node (a short electric dipole)
//     --source-volts V    amplitude of the source (default 1 V)
//     --mirror-zmin       the z- face is a PEC mirror (symmetry plane) in
//                         place of its wall or layers
//     --huygens-hz F1,F2,...
//                         the far-field frequencies of --huygens in hertz
//                         (in place of the F spread over the band)
//     --huygens X0 Y0 Z0 X1 Y1 Z1 F
//                         a Huygens box on the nodes X0..X1, Y0..Y1, Z0..Z1
//                         (all six faces) with F far-field frequencies
//                         spread over the pulse's band and a cut at
//                         phi = 0
//     --huygens-3d P0 P1 PS T0 T1 TS
//                         a 3-D pattern of the Huygens box over phi P0..P1
//                         and theta T0..T1 (degrees, steps PS and TS)
//     --huygens-theta-cut T
//                         a constant-theta cut at T degrees (phi 0..360 by 1)
//     --huygens-no-phi-cut
//                         no cut at phi = 0
//     --huygens-cross     the cross-polarisation files as well
//     --huygens-each      the far field of every excitation group
//     --huygens-downsample R
//                         space down-sampling of the Huygens faces with a
//                         sample spacing of R shortest far-field
//                         wavelengths on every axis
//     --huygens-mono PHI THETA
//                         a monostatic direction (degrees; repeatable)
//     --surface NAME X0 Y0 Z0 X1 Y1 Z1
//                         a surface-current output on the box of nodes
//                         X0..X1, Y0..Y1, Z0..Z1 at the pulse's peak
//                         frequency (and --frequencies - 1 more)
//     --current-probe NAME Z X0 Y0 X1 Y1
//                         a current probe: the loop of H around the
//                         rectangle X0..X1, Y0..Y1 in the plane of node Z
//     --voltage-output NAME X0 Y0 Z0 X1 Y1 Z1
//                         a voltage output along the edges from node
//                         (X0, Y0, Z0) to node (X1, Y1, Z1)
//     --box NAME X0 Y0 Z0 X1 Y1 Z1 OPTIONS
//                         a frequency-domain box monitor over the cells
//                         X0..X1-1, Y0..Y1-1, Z0..Z1-1 with the output options
//                         OPTIONS (1 SAR, 2 heat, 4 no distribution files) at
//                         the planes' frequencies; may be given several times
//     --box-band          the box monitors record the frequencies of the
//                         Poynting band (--poynting-band) instead
//     --lossy-block LO HI EPS SIGMA RHO
//                         a lossy cube over the cells LO..HI-1 on every axis:
//                         relative permittivity EPS, conductivity SIGMA (S/m)
//                         and mass density RHO (kg/m^3) on every edge of the
//                         closed block of nodes LO..HI
//     --group-source X Y Z
//                         a second voltage source on the path from node
//                         (X, Y, Z) to (X + 1, Y + 1, Z + 1) in an excitation
//                         group of its own: the solver runs the case twice,
//                         once per source (group ids 0 and 1)
//     --sine              the sources follow an analytic sine at the planes'
//                         frequency (--plane-mode) instead of the pulse: a
//                         run with a periodic source
//
// The case has one subdomain box, so the solver divides the grid itself for
// any number of workers.  Besides the monitor "probe" that the spectrum is
// taken from, a second one, "far", sits in the opposite half of the box on
// every axis, so that a run on several workers also records a point that
// another worker than the source's owns.
//
// The program prints a description of the case, one "key value..." line
// each, which the spectrum tool (point_signal) reads: the time step, the
// pulse, the monitor record layout and, for closed boxes filled evenly, the
// lowest distinct resonances on the Yee grid,
//   sin^2(pi f dt) / (v dt)^2 = sum over axes of sin^2(m_a pi / (2 N_a)) / d_a^2,
// v = c / sqrt(eps), listed only when the source excites the mode and the
// monitor sees it.
//
// Source and monitor.  The source path runs from node (X, Y, Z) to
// (X + 1, Y + 1, Z + 1): one x, one y and one z edge, so it drives every
// field polarisation.  A resonance (m, n, p) with at most one zero index has
// the electric field E = (A cx sy sz, B sx cy sz, C sx sy cz) (c, s the
// cosines and sines of the mode's wave numbers), with (A, B, C) anywhere in
// the plane normal to the grid's wave vector.  The source drives the part of
// its own vector S = (edge factors of x, y, z) lying in that plane; the
// monitor reads Ex, Ey and Ez and so sees that part through its vector M of
// the same factors at its edges.  A mode is listed when the projection of S
// onto the plane has a clear component along M.  With the default positions
// (the source path 4 to 5 cells in from a corner, the monitor across the box
// and off its middle planes) each of the five lowest resonances of the
// default box has a share of 0.05 to 0.13; a monitor near the opposite
// corner would see almost nothing of (1, 1, 1): its vector M there lies
// nearly along the mode's wave vector, to which the field is normal.
//
// The pulse is the derivative of a Gaussian, u exp((1 - u^2) / 2) with
// u = (n - n0) / w in steps: it has no mean, so the source leaves no static
// field behind, and its spectrum peaks at 1 / (2 pi w dt), placed a little
// above the lowest resonance.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

// The system's vacuum: the wave speed of its update coefficients.
constexpr double kEps0 = 8.854817187e-12;
constexpr double kMu0 = 1.256637016e-6;
constexpr double kPi = 3.14159265358979323846;
// Courant number of the time step against the three-dimensional limit.
constexpr double kCourant = 0.99;

struct Options {
  std::string path;
  std::array<int, 3> cells{20, 24, 28};
  double cellMm = 1.0;
  double eps = 1.0;
  double fillHeight = -1.0;
  bool cpml = false;
  bool upml = false;  // the PML of the uniaxial kind (with cpml set)
  int pmlLayers = 8;
  int steps = -1;
  double convergence = -1.0;  // threshold; below 0 the step count is fixed
  std::array<int, 3> source{-1, -1, -1};
  std::array<int, 3> monitor{-1, -1, -1};
  bool withMonitor = true;
  int monitorMask = 3;
  int modes = 8;
  std::string info;
  struct Line {
    std::array<int, 6> nodes{};
    int timeMask = 0, freqMask = 0;
    int first = -1, last = -1, interval = 1;
    std::vector<int> steps;
  };
  std::vector<Line> lines;
  std::array<int, 3> lineMode{-1, -1, -1};
  struct Plane {
    std::string name;
    std::array<int, 6> bounds{};
    int32_t mask = 0;
    bool time = false;
    int32_t first = -1, last = -1, interval = 1;
  };
  std::vector<Plane> planes;
  std::array<int, 3> planeMode{0, 1, 1};
  int frequencies = 1;
  std::array<int, 3> groupSource{-1, -1, -1};
  struct Poynting {
    std::array<int, 6> bounds{};  // x0, x1, y0, y1, z0, z1
    bool freq = true, time = false;
    int faces = 63;
    int first = -1, last = -1, interval = 1;
  };
  std::vector<Poynting> poyntings;
  double bandLow = 0.25, bandHigh = 3.0;
  int bandCount = 12;
  std::array<int, 5> dipole{-1, -1, -1, -1, -1};  // X, Y, Z0, Z1, G
  std::array<int, 6> huygens{-1, -1, -1, -1, -1, -1};
  int huygensFrequencies = 0;
  std::vector<double> huygensHz;  // explicit far-field frequencies
  std::array<float, 6> huygens3d{0, 0, 0, 0, 0, 0};
  bool huygens3dOn = false, huygensPhiCut = true, huygensCross = false, huygensEach = false;
  float huygensDownSample = 0.0f;  // sample spacing in wavelengths, 0 for none
  std::vector<float> huygensThetaCuts;
  std::vector<std::array<float, 2>> huygensMono;  // (phi, theta)
  int sourceZ = 0;                // > 0: the source is a z line of that many cells
  double sourceVolts = 1.0;
  bool mirrorZmin = false;        // the z- face is a PEC symmetry plane
  struct Surface {
    std::string name;
    std::array<int, 6> bounds{};
  };
  std::vector<Surface> surfaces;
  struct Probe {
    std::string name;
    int plane = 0;
    std::array<int, 4> box{};  // X0, Y0, X1, Y1
  };
  std::vector<Probe> probes;
  struct Voltage {
    std::string name;
    std::array<int, 6> nodes{};
  };
  std::vector<Voltage> voltages;
  struct Box {
    std::string name;
    std::array<int, 6> bounds{};
    int options = 0;
  };
  std::vector<Box> boxes;
  bool boxBand = false;
  int lossyLo = -1, lossyHi = -1;
  double lossyEps = 1.0, lossySigma = 0.0, lossyRho = 0.0;
  bool sine = false;
};

[[noreturn]] void Usage(const char* why) {
  if (why) std::fprintf(stderr, "cavity_case: %s\n", why);
  std::fprintf(stderr,
               "usage: cavity_case <file.pcf> [options]\n"
               "  --cells NX NY NZ   cells per axis (default 20 24 28)\n"
               "  --cell-size MM     edge of a cubic cell in mm (default 1)\n"
               "  --eps EPS          relative permittivity filling the box (default 1)\n"
               "  --fill-height H    the filling reaches up to z = H cells (default: all)\n"
               "  --faces pec|cpml|upml  conducting walls or a convolutional (uniaxial) PML on all faces\n"
               "  --pml-layers N     layers of that PML (default 8)\n"
               "  --steps N          steps of the run settings (default: enough for the\n"
               "                     lowest resonances; the solver's -s overrides it)\n"
               "  --convergence T    run until the signals decayed below T of their peaks\n"
               "  --source X Y Z     first node of the source path (default 4 4 4)\n"
               "  --monitor X Y Z    cell of the analysed point monitor\n"
               "  --no-monitor       no point monitors\n"
               "  --modes K          resonances listed in the description (default 8)\n"
               "  --frequencies N    frequencies of every line and plane (default 1)\n"
               "  --group-source X Y Z  a second source in an excitation group of its own\n"
               "  --poynting X0,X1,Y0,Y1,Z0,Z1  a Poynting box of those cells (frequency domain)\n"
               "  --poynting-domain freq|time|both, --poynting-faces MASK,\n"
               "  --poynting-window FIRST LAST INTERVAL  settings of the last box\n"
               "  --poynting-band LO HI N  N box frequencies from LO to HI pulse peaks\n"
               "  --dipole X Y Z0 Z1 G  a conducting rod of 2 x 2 cells with a fed gap at G\n"
               "  --huygens X0 Y0 Z0 X1 Y1 Z1 F  a Huygens box with F far-field frequencies\n"
               "  --huygens-hz F1,F2,...  explicit far-field frequencies (Hz)\n"
               "  --source-z N       the source is a z line of N cells from --source\n"
               "  --source-volts V   amplitude of the source (default 1)\n"
               "  --mirror-zmin      the z- face is a PEC mirror plane\n"
               "  --surface NAME X0 Y0 Z0 X1 Y1 Z1  a surface-current output on that box\n"
               "  --current-probe NAME Z X0 Y0 X1 Y1  a current probe around that rectangle\n"
               "  --voltage-output NAME X0 Y0 Z0 X1 Y1 Z1  a voltage output between those nodes\n"
               "  --box NAME X0 Y0 Z0 X1 Y1 Z1 OPTIONS  a box monitor (1 SAR, 2 heat, 4 no distribution)\n"
               "  --box-band         the box monitors record the Poynting band's frequencies\n"
               "  --lossy-block LO HI EPS SIGMA RHO  a lossy cube over the cells LO..HI-1\n"
               "  --sine             a periodic source: a sine at the planes' frequency\n"
               "  --info FILE        write the description to FILE (default: standard output)\n");
  std::exit(2);
}

int ToInt(const char* text, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || end == text || v < -1000000 || v > 1000000) {
    std::fprintf(stderr, "cavity_case: %s \"%s\" is not an integer\n", what, text);
    std::exit(2);
  }
  return int(v);
}

double ToDouble(const char* text, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end || end == text || !std::isfinite(v)) {
    std::fprintf(stderr, "cavity_case: %s \"%s\" is not a number\n", what, text);
    std::exit(2);
  }
  return v;
}

Options Parse(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') Usage("no case file named");
  Options o;
  o.path = argv[1];
  auto need = [&](int i, int count) {
    if (i + count >= argc) Usage((std::string(argv[i]) + " needs " + std::to_string(count) + " value(s)").c_str());
  };
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cells") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.cells[std::size_t(d)] = ToInt(argv[++i], "a cell count");
    } else if (a == "--cell-size") {
      need(i, 1);
      o.cellMm = ToDouble(argv[++i], "the cell size");
    } else if (a == "--eps") {
      need(i, 1);
      o.eps = ToDouble(argv[++i], "the permittivity");
    } else if (a == "--fill-height") {
      need(i, 1);
      o.fillHeight = ToDouble(argv[++i], "the filling height");
    } else if (a == "--faces") {
      need(i, 1);
      const std::string f = argv[++i];
      if (f != "pec" && f != "cpml" && f != "upml")
        Usage(("unknown face kind \"" + f + "\" (pec, cpml or upml)").c_str());
      o.cpml = f != "pec";
      o.upml = f == "upml";
    } else if (a == "--pml-layers") {
      need(i, 1);
      o.pmlLayers = ToInt(argv[++i], "the PML layer count");
    } else if (a == "--steps") {
      need(i, 1);
      o.steps = ToInt(argv[++i], "the step count");
    } else if (a == "--convergence") {
      need(i, 1);
      o.convergence = ToDouble(argv[++i], "the convergence threshold");
      if (!(o.convergence > 0.0) || o.convergence >= 1.0) Usage("the convergence threshold must lie in (0, 1)");
    } else if (a == "--source") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.source[std::size_t(d)] = ToInt(argv[++i], "a source node index");
    } else if (a == "--monitor") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.monitor[std::size_t(d)] = ToInt(argv[++i], "a monitor cell index");
    } else if (a == "--line") {
      need(i, 8);
      Options::Line l;
      for (int d = 0; d < 6; ++d) l.nodes[std::size_t(d)] = ToInt(argv[++i], "a line node index");
      l.timeMask = ToInt(argv[++i], "a component mask");
      l.freqMask = ToInt(argv[++i], "a component mask");
      o.lines.push_back(l);
    } else if (a == "--line-window") {
      need(i, 3);
      if (o.lines.empty()) Usage("--line-window needs a --line before it");
      o.lines.back().first = ToInt(argv[++i], "a step");
      o.lines.back().last = ToInt(argv[++i], "a step");
      o.lines.back().interval = ToInt(argv[++i], "a step interval");
    } else if (a == "--line-steps") {
      need(i, 1);
      if (o.lines.empty()) Usage("--line-steps needs a --line before it");
      const std::string list = argv[++i];
      std::size_t at = 0;
      while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        o.lines.back().steps.push_back(ToInt(list.substr(at, comma - at).c_str(), "a step"));
        at = comma + 1;
      }
    } else if (a == "--line-mode") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.lineMode[std::size_t(d)] = ToInt(argv[++i], "a mode index");
    } else if (a == "--monitor-mask") {
      need(i, 1);
      o.monitorMask = ToInt(argv[++i], "a component mask");
      if (o.monitorMask != 3 && o.monitorMask != 12 && o.monitorMask != 15)
        Usage("the monitor mask must be 3, 12 or 15");
    } else if (a == "--no-monitor") {
      o.withMonitor = false;
    } else if (a == "--info") {
      need(i, 1);
      o.info = argv[++i];
    } else if (a == "--plane" || a == "--plane-time") {
      need(i, 8);
      Options::Plane p;
      p.time = a == "--plane-time";
      p.name = argv[++i];
      for (int d = 0; d < 6; ++d) p.bounds[std::size_t(d)] = ToInt(argv[++i], "a plane bound");
      p.mask = int32_t(std::strtoul(argv[++i], nullptr, 0));
      o.planes.push_back(p);
    } else if (a == "--box") {
      need(i, 8);
      Options::Box b;
      b.name = argv[++i];
      for (int d = 0; d < 6; ++d) b.bounds[std::size_t(d)] = ToInt(argv[++i], "a box bound");
      b.options = ToInt(argv[++i], "the box options");
      o.boxes.push_back(b);
    } else if (a == "--box-band") {
      o.boxBand = true;
    } else if (a == "--lossy-block") {
      need(i, 5);
      o.lossyLo = ToInt(argv[++i], "a block bound");
      o.lossyHi = ToInt(argv[++i], "a block bound");
      o.lossyEps = ToDouble(argv[++i], "the block permittivity");
      o.lossySigma = ToDouble(argv[++i], "the block conductivity");
      o.lossyRho = ToDouble(argv[++i], "the block density");
    } else if (a == "--plane-window") {
      need(i, 3);
      if (o.planes.empty()) Usage("--plane-window needs a --plane-time before it");
      Options::Plane& p = o.planes.back();
      p.first = ToInt(argv[++i], "a first step");
      p.last = ToInt(argv[++i], "a last step");
      p.interval = ToInt(argv[++i], "a step interval");
    } else if (a == "--plane-mode") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.planeMode[std::size_t(d)] = ToInt(argv[++i], "a mode index");
    } else if (a == "--frequencies") {
      need(i, 1);
      o.frequencies = ToInt(argv[++i], "the frequency count");
    } else if (a == "--group-source") {
      need(i, 3);
      for (int d = 0; d < 3; ++d) o.groupSource[std::size_t(d)] = ToInt(argv[++i], "a source node index");
    } else if (a == "--poynting") {
      need(i, 1);
      Options::Poynting b;
      const std::string list = argv[++i];
      std::size_t at = 0;
      for (int d = 0; d < 6; ++d) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (at > list.size()) Usage("--poynting needs six bounds X0,X1,Y0,Y1,Z0,Z1");
        b.bounds[std::size_t(d)] = ToInt(list.substr(at, comma - at).c_str(), "a Poynting box bound");
        at = comma + 1;
      }
      if (at <= list.size()) Usage("--poynting needs six bounds X0,X1,Y0,Y1,Z0,Z1");
      o.poyntings.push_back(b);
    } else if (a == "--poynting-domain") {
      need(i, 1);
      if (o.poyntings.empty()) Usage("--poynting-domain needs a --poynting before it");
      const std::string d = argv[++i];
      if (d != "freq" && d != "time" && d != "both") Usage("the Poynting domain must be freq, time or both");
      o.poyntings.back().freq = d != "time";
      o.poyntings.back().time = d != "freq";
    } else if (a == "--poynting-faces") {
      need(i, 1);
      if (o.poyntings.empty()) Usage("--poynting-faces needs a --poynting before it");
      o.poyntings.back().faces = ToInt(argv[++i], "a face mask");
    } else if (a == "--poynting-window") {
      need(i, 3);
      if (o.poyntings.empty()) Usage("--poynting-window needs a --poynting before it");
      o.poyntings.back().first = ToInt(argv[++i], "a first step");
      o.poyntings.back().last = ToInt(argv[++i], "a last step");
      o.poyntings.back().interval = ToInt(argv[++i], "a step interval");
    } else if (a == "--poynting-band") {
      need(i, 3);
      o.bandLow = ToDouble(argv[++i], "the band's low end");
      o.bandHigh = ToDouble(argv[++i], "the band's high end");
      o.bandCount = ToInt(argv[++i], "the band's frequency count");
      if (!(o.bandLow > 0.0) || o.bandHigh < o.bandLow || o.bandCount < 1 || o.bandCount > 1000)
        Usage("the Poynting band needs 0 < LO <= HI and 1 .. 1000 frequencies");
    } else if (a == "--huygens") {
      need(i, 7);
      for (int d = 0; d < 6; ++d) o.huygens[std::size_t(d)] = ToInt(argv[++i], "a Huygens-box node index");
      o.huygensFrequencies = ToInt(argv[++i], "the far-field frequency count");
      if (o.huygensFrequencies < 1) Usage("the Huygens box needs at least one frequency");
    } else if (a == "--huygens-3d") {
      need(i, 6);
      for (int d = 0; d < 6; ++d) o.huygens3d[std::size_t(d)] = float(ToDouble(argv[++i], "a 3-D pattern angle"));
      if (!(o.huygens3d[2] > 0.0f) || !(o.huygens3d[5] > 0.0f)) Usage("the 3-D pattern steps must be positive");
      o.huygens3dOn = true;
    } else if (a == "--huygens-theta-cut") {
      need(i, 1);
      o.huygensThetaCuts.push_back(float(ToDouble(argv[++i], "a theta-cut angle")));
    } else if (a == "--huygens-no-phi-cut") {
      o.huygensPhiCut = false;
    } else if (a == "--huygens-cross") {
      o.huygensCross = true;
    } else if (a == "--huygens-each") {
      o.huygensEach = true;
    } else if (a == "--huygens-downsample") {
      need(i, 1);
      o.huygensDownSample = float(ToDouble(argv[++i], "a sample spacing"));
      if (!(o.huygensDownSample > 0.0f)) Usage("the sample spacing of --huygens-downsample must be positive");
    } else if (a == "--huygens-mono") {
      need(i, 2);
      const float phi = float(ToDouble(argv[++i], "a monostatic phi"));
      const float theta = float(ToDouble(argv[++i], "a monostatic theta"));
      o.huygensMono.push_back({phi, theta});
    } else if (a == "--huygens-hz") {
      need(i, 1);
      const std::string list = argv[++i];
      // A repeated option replaces the list.
      o.huygensHz.clear();
      std::size_t at = 0;
      while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const double f = ToDouble(list.substr(at, comma - at).c_str(), "a far-field frequency");
        if (!(f > 0.0) || f > 1e15) Usage("each far-field frequency must lie in (0, 1e15] Hz");
        o.huygensHz.push_back(f);
        at = comma + 1;
      }
    } else if (a == "--source-z") {
      need(i, 1);
      o.sourceZ = ToInt(argv[++i], "the source length");
      if (o.sourceZ < 1 || o.sourceZ > 1000) Usage("the source length must lie in 1 .. 1000 cells");
    } else if (a == "--source-volts") {
      need(i, 1);
      o.sourceVolts = ToDouble(argv[++i], "the source amplitude");
      if (!(std::fabs(o.sourceVolts) > 0.0) || std::fabs(o.sourceVolts) > 1e6)
        Usage("the source amplitude must be non-zero and at most 1e6 V");
    } else if (a == "--mirror-zmin") {
      o.mirrorZmin = true;
    } else if (a == "--dipole") {
      need(i, 5);
      for (int d = 0; d < 5; ++d) o.dipole[std::size_t(d)] = ToInt(argv[++i], "a dipole index");
    } else if (a == "--surface") {
      need(i, 7);
      Options::Surface f;
      f.name = argv[++i];
      for (int d = 0; d < 6; ++d) f.bounds[std::size_t(d)] = ToInt(argv[++i], "a surface box bound");
      o.surfaces.push_back(f);
    } else if (a == "--current-probe") {
      need(i, 6);
      Options::Probe q;
      q.name = argv[++i];
      q.plane = ToInt(argv[++i], "a probe plane");
      for (int d = 0; d < 4; ++d) q.box[std::size_t(d)] = ToInt(argv[++i], "a probe loop bound");
      o.probes.push_back(q);
    } else if (a == "--voltage-output") {
      need(i, 7);
      Options::Voltage v;
      v.name = argv[++i];
      for (int d = 0; d < 6; ++d) v.nodes[std::size_t(d)] = ToInt(argv[++i], "a voltage output node index");
      o.voltages.push_back(v);
    } else if (a == "--sine") {
      o.sine = true;
    } else if (a == "--modes") {
      need(i, 1);
      o.modes = ToInt(argv[++i], "the mode count");
    } else {
      Usage(("unknown option \"" + a + "\"").c_str());
    }
  }
  for (int d = 0; d < 3; ++d) {
    const int n = o.cells[std::size_t(d)];
    if (n < 4 || n > 32767) Usage("each cell count must lie in 4 .. 32767");
    // The default positions of the default box, scaled to other boxes.
    const double source[3] = {4.0 / 20.0, 4.0 / 24.0, 4.0 / 28.0};
    const double monitor[3] = {14.0 / 20.0, 11.0 / 24.0, 7.0 / 28.0};
    if (o.source[std::size_t(d)] < 0) o.source[std::size_t(d)] = std::max(1, int(std::lround(source[d] * n)));
    if (o.monitor[std::size_t(d)] < 0) o.monitor[std::size_t(d)] = int(std::lround(monitor[d] * n));
    const int s = o.source[std::size_t(d)], m = o.monitor[std::size_t(d)];
    // A source may start on a mirror face: its image continues it.
    const bool onMirror = d == 2 && o.mirrorZmin && s == 0;
    if ((s < 1 && !onMirror) || s + 1 > n - 1) Usage("the source path must lie inside the box, off the walls");
    if (m < 1 || m > n - 1) Usage("the monitor cell must lie inside the box, off the walls");
    const int gs = o.groupSource[std::size_t(d)];
    if (o.groupSource[0] >= 0 && (gs < 1 || gs + 1 > n - 1))
      Usage("the second source path must lie inside the box, off the walls");
  }
  if (!(o.cellMm > 0.0) || o.cellMm > 1e6) Usage("the cell size must be positive");
  if (o.lossyLo >= 0) {
    for (int d = 0; d < 3; ++d)
      if (o.lossyLo < 1 || o.lossyHi <= o.lossyLo || o.lossyHi > o.cells[std::size_t(d)] - 1)
        Usage("the lossy block must lie inside the box, off the walls");
    if (o.eps != 1.0) Usage("a lossy block needs an empty box");
    if (!(o.lossyEps >= 1.0) || o.lossySigma < 0.0 || o.lossyRho < 0.0)
      Usage("the lossy block needs a permittivity of at least 1 and non-negative sigma and density");
  }
  if (!(o.eps >= 1.0) || o.eps > 1e4) Usage("the permittivity must lie in 1 .. 10000");
  if (o.fillHeight < 0.0) o.fillHeight = o.cells[2];
  if (!(o.fillHeight > 0.0) || o.fillHeight > o.cells[2]) Usage("the filling height must lie in (0, NZ]");
  if (o.pmlLayers < 1 || o.pmlLayers > 64) Usage("the PML layer count must lie in 1 .. 64");
  if (o.steps == 0 || o.steps < -1) Usage("the step count must be positive");
  if (o.modes < 1 || o.modes > 100) Usage("the mode count must lie in 1 .. 100");
  if (o.frequencies < 1 || o.frequencies > 100) Usage("the frequency count must lie in 1 .. 100");
  if (o.sourceZ > 0 && o.source[2] + o.sourceZ > o.cells[2] - 1)
    Usage("the z source must end inside the box, off the walls");
  if (o.dipole[0] >= 0) {
    const auto& q = o.dipole;
    if (q[0] < 1 || q[0] + 3 > o.cells[0] || q[1] < 1 || q[1] + 3 > o.cells[1] || q[2] < 1 || q[3] >= o.cells[2] ||
        !(q[2] < q[4] && q[4] + 1 < q[3]))
      Usage("the dipole must lie inside the box with its gap between its ends");
  }
  for (const Options::Probe& q : o.probes)
    if (q.plane < 1 || q.plane >= o.cells[2] || q.box[0] < 1 || q.box[1] < 1 || q.box[2] >= o.cells[0] ||
        q.box[3] >= o.cells[1] || q.box[0] >= q.box[2] || q.box[1] >= q.box[3])
      Usage("a current probe's loop must lie inside the box");
  return o;
}

struct Mode {
  int m, n, p;
  double f;
};

// Edge factor of a mode component at an edge: the cosine along the
// component's own axis (at the edge's middle), sines along the others.
double Factor(int comp, const int idx[3], const std::array<int, 3>& mode, const std::array<int, 3>& cells) {
  double v = 1.0;
  for (int a = 0; a < 3; ++a) {
    const double k = kPi * mode[std::size_t(a)] / cells[std::size_t(a)];
    v *= a == comp ? std::cos(k * (idx[a] + 0.5)) : std::sin(k * idx[a]);
  }
  return v;
}

// Share (0 .. 1) of the mode's field that the source drives and the monitor
// sees, see the head comment.
double Coupling(const Options& o, const std::array<int, 3>& mode) {
  const int* s = o.source.data();
  // The path's x edge starts at the first node, its y edge one x further on,
  // its z edge one x and one y further on.
  const int ex[3] = {s[0], s[1], s[2]}, ey[3] = {s[0] + 1, s[1], s[2]}, ez[3] = {s[0] + 1, s[1] + 1, s[2]};
  const double S[3] = {Factor(0, ex, mode, o.cells), Factor(1, ey, mode, o.cells), Factor(2, ez, mode, o.cells)};
  const int* q = o.monitor.data();
  double M[3];
  for (int c = 0; c < 3; ++c) M[c] = Factor(c, q, mode, o.cells);
  double k[3], kk = 0.0;
  for (int a = 0; a < 3; ++a) {
    k[a] = std::sin(kPi * mode[std::size_t(a)] / (2.0 * o.cells[std::size_t(a)]));
    kk += k[a] * k[a];
  }
  double sk = 0.0;
  for (int a = 0; a < 3; ++a) sk += S[a] * k[a];
  // Each factor is at most 1 in size, so |P . M| is at most 3 and |P| at
  // most sqrt(3); without a monitor only the source's drive counts.
  double pm = 0.0, pp = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double P = S[a] - sk * k[a] / kk;
    pm += P * M[a];
    pp += P * P;
  }
  return o.withMonitor ? std::fabs(pm) / 3.0 : std::sqrt(pp / 3.0);
}

double Frequency(const std::array<int, 3>& mode, const Options& o, double dt) {
  const double d = o.cellMm * 1e-3;
  const double v = 1.0 / std::sqrt(kEps0 * kMu0 * o.eps);
  double s2 = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double s = std::sin(kPi * mode[std::size_t(a)] / (2.0 * o.cells[std::size_t(a)])) / d;
    s2 += s * s;
  }
  return std::asin(v * dt * std::sqrt(s2)) / (kPi * dt);
}

// The lowest distinct resonances of the closed box; modes within 0.02 % of
// each other count as one.  Modes with two zero indices do not exist.
std::vector<Mode> Resonances(const Options& o, double dt) {
  struct Candidate {
    Mode mode;
    double coupling;
  };
  std::vector<Candidate> candidates;
  double strongest = 0.0;
  const int top = 6;
  for (int m = 0; m <= top; ++m)
    for (int n = 0; n <= top; ++n)
      for (int p = 0; p <= top; ++p) {
        if ((m == 0) + (n == 0) + (p == 0) > 1) continue;
        const std::array<int, 3> mode{m, n, p};
        if (m >= o.cells[0] || n >= o.cells[1] || p >= o.cells[2]) continue;
        const double c = Coupling(o, mode);
        strongest = std::max(strongest, c);
        candidates.push_back({{m, n, p, Frequency(mode, o, dt)}, c});
      }
  // A mode counts when its share is at least 0.01 and a tenth of the
  // strongest one's.
  std::vector<Mode> all;
  for (const Candidate& c : candidates)
    if (c.coupling >= 0.01 && c.coupling >= 0.1 * strongest) all.push_back(c.mode);
  std::sort(all.begin(), all.end(), [](const Mode& a, const Mode& b) { return a.f < b.f; });
  std::vector<Mode> out;
  for (const Mode& x : all) {
    if (!out.empty() && x.f - out.back().f < 2e-4 * x.f) continue;
    out.push_back(x);
    if (int(out.size()) == o.modes) break;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const double c0 = 1.0 / std::sqrt(kEps0 * kMu0);
  const double d = o.cellMm * 1e-3;
  const float dt = float(kCourant * d / (c0 * std::sqrt(3.0)));
  const std::vector<Mode> modes = Resonances(o, double(dt));
  // Lowest resonance of the closed box (also for a PML box: it sets the
  // pulse's band the same way).
  const double fLow = modes.empty() ? c0 / (2.0 * d * o.cells[0]) : modes.front().f;

  // The pulse: width w steps, centred at n0 = 5 w, 10 w + 1 samples.
  const int width = std::max(3, int(std::lround(1.0 / (2.0 * kPi * 1.25 * fLow * double(dt)))));
  const int centre = 5 * width;
  std::vector<float> pulse(std::size_t(2 * centre + 1));
  for (int n = 0; n <= 2 * centre; ++n) {
    const double u = double(n - centre) / width;
    pulse[std::size_t(n)] = float(u * std::exp(0.5 - 0.5 * u * u));
  }
  const double fPeak = 1.0 / (2.0 * kPi * width * double(dt));

  // Steps a wave needs along the box's diagonal.
  const double diagonal = d * std::sqrt(double(o.cells[0]) * o.cells[0] + double(o.cells[1]) * o.cells[1] +
                                        double(o.cells[2]) * o.cells[2]);
  const int diagonalSteps = int(std::ceil(diagonal * std::sqrt(o.eps) / (c0 * double(dt))));
  // A closed box: about 100 periods of the lowest resonance beside the
  // pulse, so that every resonance is resolved to well under 0.1 %.  An open
  // box: the pulse and twelve crossings of the diagonal.
  int steps = o.steps;
  if (steps < 0)
    steps = 2 * centre + (o.cpml ? 12 * diagonalSteps : int(std::lround(100.0 / (fLow * double(dt)))));

  // The second monitor, in the other half of the box on every axis.
  std::array<int, 3> far;
  for (int a = 0; a < 3; ++a) far[std::size_t(a)] = o.cells[std::size_t(a)] - 1 - o.monitor[std::size_t(a)] / 2;

  Case_Spec spec;
  spec.cells = o.cells;
  spec.unit = 0.001f;
  for (int a = 0; a < 3; ++a) spec.widths[std::size_t(a)].assign(std::size_t(o.cells[std::size_t(a)]), float(o.cellMm));
  const int kind = o.cpml ? 4 : 0;
  spec.faceKinds = {kind, kind, kind, kind, kind, kind};
  if (o.mirrorZmin) spec.faceKinds[4] = CaseRecord::kFacePecMirror;
  spec.pmlVariant = o.upml ? 0 : 1;
  spec.pmlLayers = o.pmlLayers;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = dt;
  spec.freqLow = float(0.25 * fPeak);
  spec.freqHigh = float(3.0 * fPeak);
  spec.waveform = pulse;
  if (o.sine) {
    spec.analyticType = CaseRecord::kWaveSine;
    spec.analyticParams = {float(1.0 / Frequency(o.planeMode, o, double(dt))), 0.0f, 0.0f, 0.0f};
  }
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  if (o.convergence > 0.0) {
    spec.run.stepFixed = 0;
    spec.run.convergence = 1;
    spec.run.threshold = float(o.convergence);
  }
  // No end taper: the monitors record the fields themselves, not the fields
  // times the solver's window over the run.
  spec.run.windowRequested = 0;

  Case_Writer records;
  // Electric materials: vacuum, or the filling from the start of every grid
  // line below the filling height; the z lines go back to vacuum at that
  // height (at its fraction of the edge there).  Lines in the top face of
  // the filling stay vacuum.
  std::vector<Case_Writer::EMaterialLine> lines;
  if (o.eps != 1.0) {
    Case_Writer::EMaterialEntry fill;
    fill.kind = 1;
    fill.n = 0;
    fill.position = 0.0f;
    fill.eps = float(o.eps);
    const int top = int(std::floor(o.fillHeight));
    Case_Writer::EMaterialEntry back = fill;
    back.n = top;
    back.position = float((o.fillHeight - top) * o.cellMm);
    back.eps = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const int t1 = axis == 0 ? 1 : axis == 1 ? 2 : 0;  // first transverse axis
      const int t2 = axis == 0 ? 2 : axis == 1 ? 0 : 1;
      for (int a = 0; a <= o.cells[std::size_t(t1)]; ++a)
        for (int b = 0; b <= o.cells[std::size_t(t2)]; ++b) {
          const int k = axis == 0 ? b : axis == 1 ? a : -1;
          if (k >= 0 && double(k) >= o.fillHeight) continue;
          Case_Writer::EMaterialLine line;
          line.axis = axis;
          line.first = a;
          line.second = b;
          line.entries.push_back(fill);
          if (axis == 2 && top < o.cells[2]) line.entries.push_back(back);
          lines.push_back(line);
        }
    }
  }
  const bool dipole = o.dipole[0] >= 0;
  if (dipole) {
    // The rod: every edge on and inside its box of nodes is perfectly
    // conducting, but the z edges of the gap.
    const int X = o.dipole[0], Y = o.dipole[1], Z0 = o.dipole[2], Z1 = o.dipole[3], G = o.dipole[4];
    Case_Writer::EMaterialEntry pec;
    pec.kind = 1;
    pec.isPec = 1;
    pec.eps = 1.0f;
    Case_Writer::EMaterialEntry vacuum;
    vacuum.kind = 1;
    auto run = [&](int axis, int first, int second, int from, int to) {
      Case_Writer::EMaterialLine line;
      line.axis = axis;
      line.first = first;
      line.second = second;
      Case_Writer::EMaterialEntry a = pec, b = vacuum;
      a.n = from;
      b.n = to;
      line.entries.push_back(a);
      line.entries.push_back(b);
      lines.push_back(line);
    };
    for (int i = X; i <= X + 2; ++i)
      for (int j = Y; j <= Y + 2; ++j) {
        Case_Writer::EMaterialLine line;
        line.axis = 2;
        line.first = i;
        line.second = j;
        Case_Writer::EMaterialEntry a = pec, b = vacuum, c = pec, e = vacuum;
        a.n = Z0;
        b.n = G;
        c.n = G + 1;
        e.n = Z1;
        for (const Case_Writer::EMaterialEntry& x : {a, b, c, e}) line.entries.push_back(x);
        lines.push_back(line);
      }
    for (int k = Z0; k <= Z1; ++k)
      for (int t = 0; t <= 2; ++t) {
        run(0, Y + t, k, X, X + 2);  // x lines: (j, k)
        run(1, k, X + t, Y, Y + 2);  // y lines: (k, i)
      }
  }
  if (o.lossyLo >= 0) {
    // Every edge of the closed block of nodes: the lines through the block
    // change to the lossy material at LO and back at HI.
    Case_Writer::EMaterialEntry in;
    in.kind = 1;
    in.n = o.lossyLo;
    in.eps = float(o.lossyEps);
    in.sigma = float(o.lossySigma);
    in.density = float(o.lossyRho / 1000.0);
    Case_Writer::EMaterialEntry out;
    out.kind = 1;
    out.n = o.lossyHi;
    for (int axis = 0; axis < 3; ++axis)
      for (int a = o.lossyLo; a <= o.lossyHi; ++a)
        for (int b = o.lossyLo; b <= o.lossyHi; ++b) {
          Case_Writer::EMaterialLine line;
          line.axis = axis;
          line.first = a;
          line.second = b;
          line.entries.push_back(in);
          line.entries.push_back(out);
          lines.push_back(line);
        }
  }
  records.eMaterials(lines);
  Case_Writer::VoltageSource v;
  v.name = "pulse";
  v.nodes = {o.source[0], o.source[1], o.source[2], o.source[0] + 1, o.source[1] + 1, o.source[2] + 1};
  if (dipole)
    v.nodes = {o.dipole[0] + 1, o.dipole[1] + 1, o.dipole[4], o.dipole[0] + 1, o.dipole[1] + 1, o.dipole[4] + 1};
  if (o.sourceZ > 0)
    v.nodes = {o.source[0], o.source[1], o.source[2], o.source[0], o.source[1], o.source[2] + o.sourceZ};
  v.voltage = float(o.sourceVolts);
  // Sources carry their group ids in port-scan mode, one run per group.
  const bool groups = o.groupSource[0] >= 0;
  if (groups) {
    records.portScan(2);
    v.group = 0;
  }
  records.voltageSource(v);
  if (groups) {
    const std::array<int, 3>& g = o.groupSource;
    v.name = "pulse2";
    v.nodes = {g[0], g[1], g[2], g[0] + 1, g[1] + 1, g[2] + 1};
    v.group = 1;
    records.voltageSource(v);
  }
  if (o.withMonitor) {
    records.fieldAtPoint("probe", o.monitorMask, o.monitor[0], o.monitor[1], o.monitor[2]);
    records.fieldAtPoint("far", o.monitorMask, far[0], far[1], far[2]);
  }
  // The lines' frequency: the chosen resonance of the closed box on the
  // grid, sin^2(pi f dt) / (c dt)^2 = sum of sin^2(m pi / (2 N)) / d^2.
  const double lineFrequency = o.lineMode[0] >= 0 ? Frequency(o.lineMode, o, double(dt)) : fLow;
  // A monitor's frequencies from its first one: one value, or a list.
  auto frequencyList = [&](double first) {
    std::vector<float> list;
    if (o.frequencies > 1)
      for (int f = 0; f < o.frequencies; ++f) list.push_back(float(first * std::pow(1.05, f)));
    return list;
  };
  for (std::size_t k = 0; k < o.lines.size(); ++k) {
    const Options::Line& l = o.lines[k];
    Case_Writer::LineMonitor m;
    m.name = "line" + std::to_string(k);
    m.timeMask = l.timeMask;
    m.freqMask = l.freqMask;
    m.firstStep = l.first;
    m.lastStep = l.last;
    m.interval = l.interval;
    m.steps.assign(l.steps.begin(), l.steps.end());
    m.first = m.last = float(lineFrequency);
    m.freqs = frequencyList(lineFrequency);
    m.bounds = l.nodes;
    records.fieldOnLine(m);
  }
  const double planeFrequency = Frequency(o.planeMode, o, double(dt));
  for (const Options::Plane& p : o.planes) {
    Case_Writer::PlaneMonitor m;
    m.name = p.name;
    if (p.time)
      m.timeMask = p.mask;
    else
      m.freqMask = p.mask;
    m.freqs = {float(planeFrequency)};
    if (o.frequencies > 1) m.freqs = frequencyList(planeFrequency);
    m.firstStep = p.first;
    m.lastStep = p.last;
    m.interval = p.interval;
    m.bounds = p.bounds;
    records.fieldOnPlane(m);
  }
  std::vector<float> band;
  for (int k = 0; k < o.bandCount; ++k) {
    const double t = o.bandCount > 1 ? double(k) / (o.bandCount - 1) : 0.0;
    band.push_back(float((o.bandLow + t * (o.bandHigh - o.bandLow)) * fPeak));
  }
  for (std::size_t k = 0; k < o.poyntings.size(); ++k) {
    const Options::Poynting& p = o.poyntings[k];
    Case_Writer::PoyntingBox b;
    b.name = "poynting" + std::to_string(k);
    b.timeFlag = p.time ? 1 : 0;
    b.freqFlag = p.freq ? 1 : 0;
    b.firstStep = p.first;
    b.lastStep = p.last;
    b.interval = p.interval;
    b.freqs = band;
    b.bounds = {p.bounds[0], p.bounds[2], p.bounds[4], p.bounds[1], p.bounds[3], p.bounds[5]};
    b.faces = p.faces;
    records.poynting(b);
  }
  // The surface currents at the pulse's peak frequency and the probes
  // around the rod.
  const std::vector<float> surfaceFreqs =
      o.frequencies > 1 ? frequencyList(fPeak) : std::vector<float>{float(fPeak)};
  for (const Options::Surface& f : o.surfaces) {
    Case_Writer::SurfaceCurrent r;
    r.name = f.name;
    r.freqs = surfaceFreqs;
    r.bounds = f.bounds;
    records.surfaceCurrent(r);
  }
  for (const Options::Probe& q : o.probes)
    records.outputCurrent(q.name, 5, q.plane,
                          {{q.box[0], q.box[1]}, {q.box[2], q.box[1]}, {q.box[2], q.box[3]}, {q.box[0], q.box[3]}});
  for (const Options::Voltage& v : o.voltages)
    records.outputVoltage(v.name, v.nodes[0], v.nodes[1], v.nodes[2], v.nodes[3], v.nodes[4], v.nodes[5]);
  for (const Options::Box& b : o.boxes) {
    Case_Writer::BoxMonitor m;
    m.name = b.name;
    m.options = b.options;
    m.freqs = {float(planeFrequency)};
    if (o.frequencies > 1) m.freqs = frequencyList(planeFrequency);
    if (o.boxBand) m.freqs = band;
    m.bounds = b.bounds;
    records.fieldInBox(m);
  }
  if (o.huygens[0] >= 0) {
    Case_Writer::HuygensBox h;
    h.enabled = 1;
    h.box = o.huygens;
    for (int f = 0; f < o.huygensFrequencies; ++f)
      h.frequencies.push_back(float(spec.freqHigh * (f + 1) / (o.huygensFrequencies + 1)));
    if (!o.huygensHz.empty()) {
      h.frequencies.clear();
      for (double f : o.huygensHz) h.frequencies.push_back(float(f));
    }
    if (o.huygensPhiCut) {
      h.phiCut = 1;
      h.phiCutList = {0.0f};
    }
    if (!o.huygensThetaCuts.empty()) {
      h.thetaCut = 1;
      h.thetaCutList = o.huygensThetaCuts;
    }
    if (o.huygens3dOn) {
      h.threeD = 1;
      h.phiRange = {o.huygens3d[0], o.huygens3d[1], o.huygens3d[2]};
      h.thetaRange = {o.huygens3d[3], o.huygens3d[4], o.huygens3d[5]};
    }
    h.crossPolarization = o.huygensCross ? 1 : 0;
    h.eachExcitation = o.huygensEach ? 1 : 0;
    if (o.huygensDownSample > 0.0f) {
      h.downSampling = 1;
      h.downSamplingRates = {o.huygensDownSample, o.huygensDownSample, o.huygensDownSample};
    }
    if (!o.huygensMono.empty()) {
      h.monostaticRcs = 1;
      h.timeDomain = 1;
      h.timeDirections = o.huygensMono;
    }
    records.huygensBox(h);
  }
  spec.beforeEnd = records.bytes();

  const Case_Writer w = Case_WriteSpec(spec);
  if (!w.save(o.path)) {
    std::fprintf(stderr, "cavity_case: cannot write %s\n", o.path.c_str());
    return 1;
  }

  std::FILE* out = stdout;
  if (!o.info.empty() && !(out = std::fopen(o.info.c_str(), "w"))) {
    std::fprintf(stderr, "cavity_case: cannot write %s\n", o.info.c_str());
    return 1;
  }
  std::fprintf(out, "case %s\n", o.path.c_str());
  std::fprintf(out, "cells %d %d %d\n", o.cells[0], o.cells[1], o.cells[2]);
  std::fprintf(out, "cell_size %.9g\n", d);
  std::fprintf(out, "eps %.9g\n", o.eps);
  std::fprintf(out, "faces %s\n", o.upml ? "upml" : o.cpml ? "cpml" : "pec");
  std::fprintf(out, "time_step %.9g\n", double(dt));
  std::fprintf(out, "steps %d\n", steps);
  if (o.convergence > 0.0) {
    std::fprintf(out, "convergence %.9g\n", double(spec.run.threshold));
    std::fprintf(out, "transit_cap %d\n", spec.run.transitCap);
  }
  std::fprintf(out, "frequency_high %.9g\n", double(spec.freqHigh));
  std::fprintf(out, "pulse_width %d\n", width);
  std::fprintf(out, "pulse_end %d\n", 2 * centre);
  std::fprintf(out, "pulse_peak %.9g\n", fPeak);
  // The source's staircase path: one x, one y and one z edge.
  std::fprintf(out, "source_path_length %.9g\n", 3.0 * d);
  std::fprintf(out, "band_high %.9g\n", double(spec.freqHigh));
  std::fprintf(out, "diagonal_steps %d\n", diagonalSteps);
  std::fprintf(out, "groups %d\n", groups ? 2 : 1);
  std::fprintf(out, "waveform %s\n", o.sine ? "sine" : "pulse");
  std::fprintf(out, "monitor_frequencies %d\n", o.frequencies);
  if (o.withMonitor) {
    std::fprintf(out, "monitor probe %d %d %d\n", o.monitor[0], o.monitor[1], o.monitor[2]);
    std::fprintf(out, "monitor far %d %d %d\n", far[0], far[1], far[2]);
    std::fprintf(out, "record_floats %d\n", o.monitorMask == 15 ? 12 : 6);
  }
  for (std::size_t k = 0; k < o.lines.size(); ++k) {
    const Options::Line& l = o.lines[k];
    std::fprintf(out, "line line%zu %d %d %d %d %d %d %d %d\n", k, l.nodes[0], l.nodes[1], l.nodes[2],
                 l.nodes[3], l.nodes[4], l.nodes[5], l.timeMask, l.freqMask);
  }
  if (!o.lines.empty()) std::fprintf(out, "line_frequency %.12g\n", float(lineFrequency) * 1.0);
  if (!o.planes.empty())
    std::fprintf(out, "plane_frequency %d %d %d %.9g\n", o.planeMode[0], o.planeMode[1], o.planeMode[2],
                 double(float(planeFrequency)));
  if (!o.boxes.empty()) std::fprintf(out, "box_frequency %.9g\n", double(float(planeFrequency)));
  if (!o.boxes.empty() && o.boxBand) {
    std::fprintf(out, "box_frequencies");
    for (float f : band) std::fprintf(out, " %.9g", double(f));
    std::fprintf(out, "\n");
  }
  for (const Options::Box& b : o.boxes)
    std::fprintf(out, "box %s %d %d %d %d %d %d %d\n", b.name.c_str(), b.bounds[0], b.bounds[1], b.bounds[2],
                 b.bounds[3], b.bounds[4], b.bounds[5], b.options);
  for (const Options::Plane& p : o.planes)
    std::fprintf(out, "plane %s %d %d %d %d %d %d %d\n", p.name.c_str(), p.bounds[0], p.bounds[1], p.bounds[2],
                 p.bounds[3], p.bounds[4], p.bounds[5], int(p.mask));
  for (std::size_t k = 0; k < o.poyntings.size(); ++k) {
    const Options::Poynting& p = o.poyntings[k];
    std::fprintf(out, "poynting poynting%zu %d %d %d %d %d %d faces %d domain %s\n", k, p.bounds[0], p.bounds[1],
                 p.bounds[2], p.bounds[3], p.bounds[4], p.bounds[5], p.faces,
                 p.freq && p.time ? "both" : p.time ? "time" : "freq");
  }
  if (!o.poyntings.empty()) {
    std::fprintf(out, "poynting_frequencies");
    for (float f : band) std::fprintf(out, " %.9g", double(f));
    std::fprintf(out, "\n");
  }
  if (dipole)
    std::fprintf(out, "dipole %d %d %d %d %d\n", o.dipole[0], o.dipole[1], o.dipole[2], o.dipole[3], o.dipole[4]);
  for (const Options::Surface& f : o.surfaces) {
    std::fprintf(out, "surface %s %d %d %d %d %d %d\n", f.name.c_str(), f.bounds[0], f.bounds[1], f.bounds[2],
                 f.bounds[3], f.bounds[4], f.bounds[5]);
    for (std::size_t k = 0; k < surfaceFreqs.size(); ++k)
      std::fprintf(out, "surface_frequency %zu %.9g\n", k, double(surfaceFreqs[k]));
  }
  for (std::size_t k = 0; k < o.probes.size(); ++k) {
    const Options::Probe& q = o.probes[k];
    std::fprintf(out, "current_probe %zu %s %d %d %d %d %d\n", k, q.name.c_str(), q.plane, q.box[0], q.box[1],
                 q.box[2], q.box[3]);
  }
  {
    // The solver's sampling interval of the running transforms.
    float q = 1.0f / spec.freqHigh;
    q = 0.2f * q;
    q = q / dt;
    std::fprintf(out, "dft_interval %d\n", std::max(1, int(q)));
  }
  // A box partly filled has no resonances of this simple form.
  if (!o.cpml && (o.eps == 1.0 || o.fillHeight >= o.cells[2]))
    for (const Mode& m : modes) std::fprintf(out, "resonance %d %d %d %.12g\n", m.m, m.n, m.p, m.f);
  if (out != stdout && std::fclose(out) != 0) {
    std::fprintf(stderr, "cavity_case: cannot write %s\n", o.info.c_str());
    return 1;
  }
  return 0;
}
