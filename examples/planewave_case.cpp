// planewave_case: writes example cases driven by a plane wave or by a
// planar sheet, watched by point monitors.
//
//   planewave_case <file.pcf> [options]
//     --layout guide|box|periodic
//                         guide: a one-dimensional guide, x faces perfectly
//                         conducting, y faces perfect magnetic walls, z faces
//                         a convolutional PML (a TEM wave along z is exact
//                         there); box: a PML on all six faces; periodic: a
//                         unit cell repeating along x and y (periodic
//                         faces), a PML on the z faces (default guide)
//     --cells NX NY NZ    cells per axis (default 4 4 100 for the guide,
//                         40 24 40 for the box); NZ 0 makes the case
//                         two-dimensional, z collapsed (box layout only)
//     --cell-size MM      edge of a cubic cell in millimetres (default 1)
//     --pml-layers N      layers of the PML (default 8)
//     --fmax F            the Gaussian pulse's spectrum is 40 dB down at F
//                         hertz (default 15e9)
//     --modulated         the Gaussian envelope times sin(2 pi fc (t - t0)),
//                         fc = fmax / 2, 40 dB down at fmax: a pulse without
//                         a static part
//     --courant S         time step S cell / c (default 0.99 / sqrt(3))
//     --steps N           steps of the run (default: the pulse and two
//                         crossings of the box along z)
//     --planewave Z THETA PHI
//                         a plane wave through the total-field/scattered-
//                         field sheet on node plane Z, over the whole x and y
//                         range, arriving from (THETA, PHI) degrees with the
//                         unit amplitude along theta
//     --pbc Z THETA PHI   the periodic plane wave (periodic layout) injected
//                         on node plane Z, arriving from (THETA, PHI)
//                         degrees; the time step is reduced by the case
//                         builder's periodic factor 0.5 / (T / 45 + 1), T the polar
//                         angle folded into 0 .. 90, and made a little
//                         shorter where needed for the incident H's half-cell
//                         delay to be a whole number of steps
//     --builder-step      keep the case builder's periodic step as it is (no
//                         shortening for the half-cell delay)
//     --te                the periodic plane wave's unit amplitude along phi
//                         (TE); default along theta (TM)
//     --slab Z0 Z1 EPS    a dielectric of relative permittivity EPS between
//                         the node planes Z0 and Z1 (the edges on the two
//                         planes take the mean of the two sides)
//     --slab-sigma S      the slab's conductivity, S/m (default 0)
//     --slab-mu MU        the slab's relative permeability (default 1; not
//                         1 makes the case magnetic: the H components in the
//                         cells between the two planes take MU)
//     --slab-dispersive   the slab also carries one Debye-like pole (a
//                         dispersive-material record)
//     --slab-drude EPS_INF WP GAMMA
//                         the slab is a Drude medium, eps(w) = EPS_INF -
//                         WP^2 / (w^2 - j GAMMA w) with time dependence
//                         exp(j w t), WP and GAMMA in rad/s (EPS of --slab
//                         is then unused): its static conductivity eps0
//                         WP^2 / GAMMA and one real pole of the dispersive
//                         record for the run's time step
//     --closed Z0 Z1      the plane wave on a closed box over the whole x and
//                         y range from node plane Z0 to Z1: the solver runs
//                         the scattered-field formulation (Z of --planewave
//                         is then unused)
//     --scattered-output  the plane-wave record asks for scattered-field
//                         outputs (no incident field added)
//     --voltage-source    a voltage source across one cell at the grid's
//                         centre (periodic runs warn that it is not driven)
//     --rt-box            an enabled periodic reflection/transmission box
//     --rt Z0 Z1 M N SELECT REFLECTION TRANSMISSION
//                         the periodic reflection/transmission box on the
//                         node planes Z0 (lower) and Z1 (upper) with the
//                         Floquet orders M (x) and N (y), the plane
//                         selector and the two side flags (0 or 1)
//     --freqs F1,F2,...   the result frequencies (record 186), in hertz
//     --graded-x          cell widths along x cycling through 1, 1.25, 1.5,
//                         1.75 and 2 times the cell size
//     --bar X0 X1 Z0 Z1 EPS
//                         a dielectric bar of relative permittivity EPS over
//                         the cells X0 .. X1 - 1 along x, the whole y range
//                         and the node planes Z0 .. Z1 along z (edges on
//                         its faces take the mean of the two sides)
//     --unpaired          cases the solver must refuse: the x+ face a PEC
//     --pbc-off           face (an unpaired periodic face); the periodic
//     --also-planewave    plane wave written disabled; a plane wave (record
//                         52) beside the periodic one
//     --y-cpml            (periodic layout) the y faces a PML like the z
//                         faces: the cell repeats along x only
//     --pdivide X|Y N     N subdomain boxes split along x or y (default: the
//                         solver divides the grid itself)
//     --angles T1,T2,...  the plane wave runs once per incidence THETA = Tk
//                         (PHI as given), one excitation group each
//     --sheet Z DIRECTION an Ex sheet of unit amplitude on node plane Z over
//                         the whole x and y range: direction 0 plain, 1
//                         towards -z, 2 towards +z; with --pbc the
//                         periodic case also holds the sheet
//     --probe NAME X Y Z  a point monitor of E at cell (X, Y, Z)
//                         (repeatable; the file holds them in this order)
//     --plane-time NAME X0 Y0 Z0 X1 Y1 Z1 MASK
//                         a time-domain plane monitor over those nodes
//                         recording the groups of MASK at every step
//                         (repeatable)
//     --plane-freq NAME X0 Y0 Z0 X1 Y1 Z1 MASK F1,F2,...
//                         a frequency-domain plane monitor over those nodes
//                         transforming the groups of MASK at the listed
//                         frequencies in hertz (repeatable)
//     --pec-sphere CX CY CZ R
//                         a perfectly conducting sphere of R cells around the
//                         point (CX, CY, CZ) in node coordinates, as a
//                         staircase: every edge whose two nodes lie within
//                         R + 0.4 cell of the centre is a perfect conductor
//     --huygens X0 Y0 Z0 X1 Y1 Z1
//                         a Huygens box on those nodes, its far field at the
//                         frequencies of --huygens-hz: radar cross-sections
//                         in the phi = 0 cut (theta 0 .. 180 in 1 degree
//                         steps) and the monostatic directions of
//                         --huygens-mono
//     --huygens-hz F1,F2,...
//                         the far-field frequencies in hertz
//     --huygens-mono PHI THETA
//                         a monostatic direction in degrees (repeatable)
//     --huygens-aperture  the aperture fields of the six Huygens faces as
//                         well
//     --pec-cylinder CX CY R
//                         (two-dimensional case, --cells NX NY 0) a
//                         perfectly conducting circular cylinder along z of
//                         R cells around the node point (CX, CY), as a
//                         staircase: every edge whose midpoint lies inside
//                         is a perfect conductor
//     --tfsf-xy X0 Y0 X1 Y1
//                         (two-dimensional case) the plane wave of
//                         --planewave on the total-field/scattered-field
//                         box over those node planes in x and y (Z of
//                         --planewave is unused); a --huygens box of a
//                         two-dimensional case gives the theta = 90 cut
//                         (phi 0 .. 360 in 1 degree steps) in place of the
//                         phi = 0 cut
//     --info FILE         write the description to FILE, not to standard
//                         output
//
// The case has one subdomain box, so the solver divides the grid itself for
// any number of workers.  The description lists "key value..." lines: the
// time step, the step count, the pulse's centre and width (seconds), the
// floats per step of the point-monitor file and one line per probe.
//
// The pulse is the Gaussian g(t) = exp(-((t - t0) / tau)^2) with
// exp(-(pi fmax tau)^2) = 0.01 and t0 = 4 tau (modulated: the envelope with
// exp(-(pi (fmax - fc) tau)^2) = 0.01).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC0 = 299792458.0;
// How far beyond the radius of --pec-sphere a node still counts as inside,
// in cells.
constexpr double kSphereMargin = 0.4;

struct Probe {
  std::string name;
  std::array<int, 3> cell;
};

// A plane monitor: time domain (every step) or, with frequencies, frequency
// domain.
struct TimePlane {
  std::string name;
  std::array<int, 6> bounds{};
  int32_t mask = 0;
  std::vector<float> freqs;  // empty: a time-domain plane
};

struct Options {
  std::string path, info;
  bool guide = true;
  bool periodic = false;
  bool pbc = false;
  bool te = false;
  bool slab = false;
  int slabZ0 = 0, slabZ1 = 0;
  double slabEps = 1.0;
  double slabSigma = 0.0;
  double slabMu = 1.0;
  bool slabDispersive = false;
  bool slabDrude = false;
  std::array<double, 3> drudeValues{};  // eps at infinity, plasma and collision frequency (rad/s)
  bool builderStep = false;
  bool closed = false;
  int closedZ0 = 0, closedZ1 = 0;
  bool scatteredOutput = false;
  bool voltageSource = false;
  bool rtBox = false;
  bool rt = false;
  std::array<int, 7> rtValues{};
  std::vector<float> freqs;
  bool gradedX = false;
  bool bar = false;
  int barX0 = 0, barX1 = 0, barZ0 = 0, barZ1 = 0;
  double barEps = 1.0;
  bool unpaired = false, pbcOff = false, alsoPlaneWave = false, yCpml = false;
  int divideAxis = -1, divideCount = 1;
  std::array<int, 3> cells{-1, -1, -1};
  double cellMm = 1.0;
  int pmlLayers = 8;
  double fmax = 15e9;
  int steps = -1;
  double courant = 0.99 / std::sqrt(3.0);
  bool modulated = false;
  bool planeWave = false;
  int waveZ = 0;
  double theta = 0.0, phi = 0.0;
  std::vector<double> angles;
  bool sheet = false;
  int sheetZ = 0, sheetDirection = 0;
  std::vector<Probe> probes;
  std::vector<TimePlane> planes;
  bool sphere = false;
  std::array<double, 4> sphereValues{};  // centre (nodes) and radius (cells)
  std::array<int, 6> huygens{-1, -1, -1, -1, -1, -1};
  std::vector<float> huygensHz;
  std::vector<std::array<float, 2>> huygensMono;  // (phi, theta)
  bool huygensAperture = false;
  // Two-dimensional cases (z collapsed).
  bool cylinder = false;
  std::array<double, 3> cylinderValues{};  // centre (nodes) and radius (cells)
  bool tfsfXY = false;
  std::array<int, 4> tfsfXYBox{};  // x0, y0, x1, y1
};

// Frequencies in hertz separated by commas.
std::vector<float> FrequencyList(const char* text) {
  std::vector<float> v;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    char* end = nullptr;
    const double f = std::strtod(item.c_str(), &end);
    if (!end || *end || !(f > 0.0) || !std::isfinite(f)) {
      std::fprintf(stderr, "planewave_case: \"%s\" is not a positive frequency\n", item.c_str());
      std::exit(2);
    }
    v.push_back(float(f));
  }
  return v;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "planewave_case: %s\n", why);
  std::exit(2);
}

int ToInt(const char* s) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end) Usage("an option value is not an integer");
  return int(v);
}

double ToDouble(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (!end || *end || !std::isfinite(v)) Usage("an option value is not a number");
  return v;
}

Options Parse(int argc, char** argv) {
  Options o;
  if (argc < 2) Usage("usage: planewave_case <file.pcf> [options]");
  o.path = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) Usage(("option " + a + " needs more values").c_str());
    };
    if (a == "--layout") {
      need(1);
      const std::string v = argv[++i];
      if (v != "guide" && v != "box" && v != "periodic") Usage("--layout is guide, box or periodic");
      o.guide = v == "guide";
      o.periodic = v == "periodic";
    } else if (a == "--cells") {
      need(3);
      for (int k = 0; k < 3; ++k) o.cells[std::size_t(k)] = ToInt(argv[++i]);
    } else if (a == "--cell-size") {
      need(1);
      o.cellMm = ToDouble(argv[++i]);
    } else if (a == "--pml-layers") {
      need(1);
      o.pmlLayers = ToInt(argv[++i]);
    } else if (a == "--fmax") {
      need(1);
      o.fmax = ToDouble(argv[++i]);
    } else if (a == "--modulated") {
      o.modulated = true;
    } else if (a == "--courant") {
      need(1);
      o.courant = ToDouble(argv[++i]);
    } else if (a == "--steps") {
      need(1);
      o.steps = ToInt(argv[++i]);
    } else if (a == "--planewave") {
      need(3);
      o.planeWave = true;
      o.waveZ = ToInt(argv[++i]);
      o.theta = ToDouble(argv[++i]);
      o.phi = ToDouble(argv[++i]);
    } else if (a == "--pbc") {
      need(3);
      o.pbc = true;
      o.waveZ = ToInt(argv[++i]);
      o.theta = ToDouble(argv[++i]);
      o.phi = ToDouble(argv[++i]);
    } else if (a == "--te") {
      o.te = true;
    } else if (a == "--slab") {
      need(3);
      o.slab = true;
      o.slabZ0 = ToInt(argv[++i]);
      o.slabZ1 = ToInt(argv[++i]);
      o.slabEps = ToDouble(argv[++i]);
    } else if (a == "--slab-mu") {
      need(1);
      o.slabMu = ToDouble(argv[++i]);
      if (!(o.slabMu > 0.0)) Usage("--slab-mu must be positive");
    } else if (a == "--slab-sigma") {
      need(1);
      o.slabSigma = ToDouble(argv[++i]);
    } else if (a == "--builder-step") {
      o.builderStep = true;
    } else if (a == "--slab-dispersive") {
      o.slabDispersive = true;
    } else if (a == "--slab-drude") {
      need(3);
      o.slabDrude = true;
      for (int k = 0; k < 3; ++k) o.drudeValues[std::size_t(k)] = ToDouble(argv[++i]);
      if (!(o.drudeValues[0] >= 1.0)) Usage("--slab-drude needs a permittivity at infinity of at least 1");
      if (!(o.drudeValues[1] > 0.0) || !(o.drudeValues[2] > 0.0))
        Usage("--slab-drude needs positive plasma and collision frequencies");
    } else if (a == "--closed") {
      need(2);
      o.closed = true;
      o.closedZ0 = ToInt(argv[++i]);
      o.closedZ1 = ToInt(argv[++i]);
    } else if (a == "--scattered-output") {
      o.scatteredOutput = true;
    } else if (a == "--voltage-source") {
      o.voltageSource = true;
    } else if (a == "--rt-box") {
      o.rtBox = true;
    } else if (a == "--rt") {
      need(7);
      o.rt = true;
      for (int k = 0; k < 7; ++k) o.rtValues[std::size_t(k)] = ToInt(argv[++i]);
    } else if (a == "--freqs") {
      need(1);
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) o.freqs.push_back(float(ToDouble(item.c_str())));
    } else if (a == "--graded-x") {
      o.gradedX = true;
    } else if (a == "--bar") {
      need(5);
      o.bar = true;
      o.barX0 = ToInt(argv[++i]);
      o.barX1 = ToInt(argv[++i]);
      o.barZ0 = ToInt(argv[++i]);
      o.barZ1 = ToInt(argv[++i]);
      o.barEps = ToDouble(argv[++i]);
    } else if (a == "--unpaired") {
      o.unpaired = true;
    } else if (a == "--y-cpml") {
      o.yCpml = true;
    } else if (a == "--pbc-off") {
      o.pbcOff = true;
    } else if (a == "--also-planewave") {
      o.alsoPlaneWave = true;
    } else if (a == "--pdivide") {
      need(2);
      const std::string axis = argv[++i];
      if (axis != "X" && axis != "Y") Usage("--pdivide takes X or Y");
      o.divideAxis = axis == "X" ? 0 : 1;
      o.divideCount = ToInt(argv[++i]);
      if (o.divideCount < 1) Usage("--pdivide needs a positive count");
    } else if (a == "--angles") {
      need(1);
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) o.angles.push_back(ToDouble(item.c_str()));
    } else if (a == "--sheet") {
      need(2);
      o.sheet = true;
      o.sheetZ = ToInt(argv[++i]);
      o.sheetDirection = ToInt(argv[++i]);
    } else if (a == "--probe") {
      need(4);
      Probe p;
      p.name = argv[++i];
      for (int k = 0; k < 3; ++k) p.cell[std::size_t(k)] = ToInt(argv[++i]);
      o.probes.push_back(p);
    } else if (a == "--plane-time") {
      need(8);
      TimePlane p;
      p.name = argv[++i];
      for (int k = 0; k < 6; ++k) p.bounds[std::size_t(k)] = ToInt(argv[++i]);
      p.mask = int32_t(std::strtoul(argv[++i], nullptr, 0));
      o.planes.push_back(p);
    } else if (a == "--plane-freq") {
      need(9);
      TimePlane p;
      p.name = argv[++i];
      for (int k = 0; k < 6; ++k) p.bounds[std::size_t(k)] = ToInt(argv[++i]);
      p.mask = int32_t(std::strtoul(argv[++i], nullptr, 0));
      p.freqs = FrequencyList(argv[++i]);
      if (p.freqs.empty()) Usage("--plane-freq needs at least one frequency");
      o.planes.push_back(p);
    } else if (a == "--pec-sphere") {
      need(4);
      o.sphere = true;
      for (int k = 0; k < 4; ++k) o.sphereValues[std::size_t(k)] = ToDouble(argv[++i]);
      if (!(o.sphereValues[3] > 0.0)) Usage("--pec-sphere needs a positive radius");
    } else if (a == "--huygens") {
      need(6);
      for (int k = 0; k < 6; ++k) o.huygens[std::size_t(k)] = ToInt(argv[++i]);
    } else if (a == "--huygens-hz") {
      need(1);
      o.huygensHz = FrequencyList(argv[++i]);
    } else if (a == "--huygens-aperture") {
      o.huygensAperture = true;
    } else if (a == "--huygens-mono") {
      need(2);
      const float phi = float(ToDouble(argv[++i]));
      const float theta = float(ToDouble(argv[++i]));
      o.huygensMono.push_back({phi, theta});
    } else if (a == "--pec-cylinder") {
      need(3);
      o.cylinder = true;
      for (int k = 0; k < 3; ++k) o.cylinderValues[std::size_t(k)] = ToDouble(argv[++i]);
      if (!(o.cylinderValues[2] > 0.0)) Usage("--pec-cylinder needs a positive radius");
    } else if (a == "--tfsf-xy") {
      need(4);
      o.tfsfXY = true;
      for (int k = 0; k < 4; ++k) o.tfsfXYBox[std::size_t(k)] = ToInt(argv[++i]);
    } else if (a == "--info") {
      need(1);
      o.info = argv[++i];
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  if (o.cells[0] < 0) o.cells = o.guide ? std::array<int, 3>{4, 4, 100} : std::array<int, 3>{40, 24, 40};
  const bool flatZ = o.cells[2] == 0;
  for (int n : o.cells)
    if (n < 0 || (n == 0 && !flatZ)) Usage("--cells must be positive (the z count may be 0)");
  if (o.cells[0] < 1 || o.cells[1] < 1) Usage("--cells must be positive (the z count may be 0)");
  if (flatZ) {
    if (o.guide || o.periodic) Usage("a two-dimensional case (--cells NX NY 0) takes the box layout");
    if (o.planeWave && !o.tfsfXY) Usage("the plane wave of a two-dimensional case needs --tfsf-xy");
    if (o.sphere || o.slab || o.bar || o.closed || o.sheet || o.voltageSource)
      Usage("a two-dimensional case takes none of --pec-sphere, --slab, --bar, --closed, --sheet and --voltage-source");
    if (o.huygens[0] >= 0 && (o.huygens[2] != 0 || o.huygens[5] != 0))
      Usage("the --huygens box of a two-dimensional case spans z 0 .. 0");
    if (o.steps < 0) Usage("a two-dimensional case needs --steps");
  } else if (o.cylinder || o.tfsfXY) {
    Usage("--pec-cylinder and --tfsf-xy need a two-dimensional case (--cells NX NY 0)");
  }
  if (o.tfsfXY) {
    const std::array<int, 4>& b = o.tfsfXYBox;
    if (!o.planeWave) Usage("--tfsf-xy needs --planewave");
    if (b[0] < 0 || b[1] < 0 || b[0] >= b[2] || b[1] >= b[3] || b[2] > o.cells[0] || b[3] > o.cells[1])
      Usage("--tfsf-xy needs 0 <= X0 < X1 <= NX and 0 <= Y0 < Y1 <= NY");
  }
  if (!(o.cellMm > 0.0) || !(o.fmax > 0.0) || !(o.courant > 0.0))
    Usage("--cell-size, --fmax and --courant must be positive");
  // A sheet may join the periodic plane wave: the solver keeps it and warns
  // that the periodic loop does not drive it.
  if (int(o.planeWave) + int(o.sheet || o.pbc) != 1)
    Usage("give exactly one of --planewave, --sheet and --pbc (--sheet may join --pbc)");
  if (o.pbc != o.periodic) Usage("--pbc goes with the periodic layout");
  if (o.slabDispersive && !o.slab) Usage("--slab-dispersive needs a --slab");
  if (o.slabDrude && !o.slab) Usage("--slab-drude needs a --slab");
  if (o.slabDrude && o.slabDispersive) Usage("--slab-drude does not join --slab-dispersive");
  if (o.slabMu != 1.0 && !o.slab) Usage("--slab-mu needs a --slab");
  if (o.sphere && (o.slab || o.bar)) Usage("--pec-sphere does not join --slab or --bar");
  if ((o.huygens[0] >= 0) != !o.huygensHz.empty()) Usage("--huygens and --huygens-hz go together");
  if (!o.huygensMono.empty() && o.huygens[0] < 0) Usage("--huygens-mono needs a --huygens box");
  return o;
}

// The perfectly conducting cylinder of a two-dimensional case: along x and
// y, per grid line on the slab's node plane k = 0, the run of edges whose
// midpoints lie inside the circle; along z, the single edge of every node
// inside it.
void CylinderLines(const Options& o, std::vector<Case_Writer::EMaterialLine>& lines) {
  const double cx = o.cylinderValues[0], cy = o.cylinderValues[1];
  const double r2 = o.cylinderValues[2] * o.cylinderValues[2];
  auto inside = [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
  auto run = [&](int axis, int first, int second, int from, int to) {
    Case_Writer::EMaterialEntry pec, vacuum;
    pec.n = from;
    pec.isPec = 1;
    vacuum.n = to + 1;
    lines.push_back({axis, first, second, {pec, vacuum}});
  };
  const int nx = o.cells[0], ny = o.cells[1];
  for (int j = 0; j <= ny; ++j) {  // x-lines, named by (j, k)
    int first = -1, last = -1;
    for (int i = 0; i < nx; ++i)
      if (inside(i + 0.5, j)) {
        if (first < 0) first = i;
        last = i;
      }
    if (first >= 0) run(0, j, 0, first, last);
  }
  for (int i = 0; i <= nx; ++i) {  // y-lines, named by (k, i)
    int first = -1, last = -1;
    for (int j = 0; j < ny; ++j)
      if (inside(i, j + 0.5)) {
        if (first < 0) first = j;
        last = j;
      }
    if (first >= 0) run(1, 0, i, first, last);
  }
  // z-lines, named by (i, j): the slab holds one edge, index 0.
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      if (inside(i, j)) {
        Case_Writer::EMaterialEntry pec;
        pec.n = 0;
        pec.isPec = 1;
        lines.push_back({2, i, j, {pec}});
      }
}

}  // namespace

// A Drude medium for the solver's dispersive update.  With time dependence
// exp(j w t), eps(w) = epsInf - wp^2 / (w^2 - j g w) is epsInf, a static
// conductivity eps0 wp^2 / g and the susceptibility chi(t) = A exp(-g t),
// A = -wp^2 / g (the pole j g of residue j eps0 wp^2 / g).  The solver
// advances each pole state by piecewise-linear recursive convolution:
//   psi <- (chi0' - xi0') E(n+1) + xi0' E(n) + exp(-g dt) psi,
// from the record's chi0' = (1 - exp(-g dt)) chi0 and xi0' = (1 - exp(-g
// dt)) xi0 (chi0 the integral of chi over the first step, xi0 that of t chi
// over dt) and its decay exp(-g dt); its E update adds psi x cb eps0.  The plain update takes eps = epsInf + chi0 / 2
// - xi0 and sigma = eps0 wp^2 / g + eps0 chi0 / dt, so that cb = 1 / (eps0
// (epsInf + chi0 - xi0) + (eps0 wp^2 / g) dt / 2) and ca carries epsInf -
// xi0, as the convolution asks.
struct DrudeMedium {
  double eps = 1.0;
  double sigma = 0.0;
  std::array<float, 6> pole{};  // new-field weight, old-field weight, decay: real and imaginary parts
};

DrudeMedium Drude(double epsInf, double wp, double g, double dt) {
  constexpr double kEps0 = 8.854817187e-12;  // the solver's vacuum permittivity
  const double decay = std::exp(-g * dt);
  const double a = -wp * wp / g;
  const double chi0 = a * (1.0 - decay) / g;
  const double xi0 = a * (1.0 - decay * (1.0 + g * dt)) / (g * g * dt);
  DrudeMedium m;
  m.eps = epsInf + 0.5 * chi0 - xi0;
  m.sigma = kEps0 * wp * wp / g + kEps0 * chi0 / dt;
  m.pole = {float((1.0 - decay) * chi0), 0.0f, float((1.0 - decay) * xi0), 0.0f, float(decay), 0.0f};
  return m;
}

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const double d = o.cellMm * 1e-3;
  // A periodic case advances over two time levels: the case builder
  // shortens its step with the incidence.
  double t = std::fmod(std::fabs(o.theta), 180.0);
  if (t > 90.0) t = 180.0 - t;
  const double periodicFactor = o.periodic ? 0.5 / (t / 45.0 + 1.0) : 1.0;
  float dt = float(o.courant * d / kC0 * periodicFactor);
  if (o.periodic && !o.builderStep) {
    // The sampler blends a delay's fraction of a step towards the following
    // sample: the half-cell delay of the incident H is made a whole number
    // of steps (plus a thousandth), with the solver's own constants.
    const float tau = float(std::fabs(std::cos(o.theta * kPi / 180.0))) * 0.5f * float(d) * 3.335605e-9f;
    const double whole = std::ceil(double(tau) / double(dt) - 1e-6);
    if (whole >= 1.0) dt = float(double(tau) / (whole + 1e-3));
  }
  const double fc = o.modulated ? 0.5 * o.fmax : 0.0;
  const double tau = std::sqrt(std::log(100.0)) / (kPi * (o.fmax - fc));
  const double t0 = 4.0 * tau;
  int steps = o.steps;
  if (steps < 0) {
    const double length = d * double(o.cells[2] + 2 * o.pmlLayers);
    steps = int(std::ceil((2.0 * t0 + 2.0 * length / kC0) / double(dt)));
  }
  std::vector<float> pulse(std::size_t(steps) + 2);
  for (std::size_t n = 0; n < pulse.size(); ++n) {
    const double u = (double(n) * double(dt) - t0) / tau;
    const double carrier = o.modulated ? std::sin(2.0 * kPi * fc * (double(n) * double(dt) - t0)) : 1.0;
    pulse[n] = float(std::exp(-u * u) * carrier);
  }

  Case_Spec spec;
  spec.cells = o.cells;
  spec.unit = 0.001f;
  for (int a = 0; a < 3; ++a)
    spec.widths[std::size_t(a)].assign(std::size_t(o.cells[std::size_t(a)]), float(o.cellMm));
  if (o.gradedX)
    for (int i = 0; i < o.cells[0]; ++i)
      spec.widths[0][std::size_t(i)] = float(o.cellMm * (1.0 + 0.25 * double(i % 5)));
  using namespace CaseRecord;
  if (o.periodic)
    spec.faceKinds = {kFacePeriodic, o.unpaired ? kFacePec : kFacePeriodic, o.yCpml ? kFaceCpml : kFacePeriodic,
                      o.yCpml ? kFaceCpml : kFacePeriodic, kFaceCpml, kFaceCpml};
  else if (o.guide)
    spec.faceKinds = {kFacePec, kFacePec, kFacePmc, kFacePmc, kFaceCpml, kFaceCpml};
  else
    spec.faceKinds = {kFaceCpml, kFaceCpml, kFaceCpml, kFaceCpml, kFaceCpml, kFaceCpml};
  spec.pmlVariant = 1;
  spec.pmlLayers = o.pmlLayers;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = dt;
  spec.freqLow = 0.0f;
  spec.freqHigh = float(o.fmax);
  spec.waveform = pulse;
  spec.run.stepFixed = 1;
  spec.run.steps = steps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;

  if (o.divideAxis >= 0) {
    const int n = o.cells[std::size_t(o.divideAxis)];
    for (int b = 0; b < o.divideCount; ++b) {
      std::array<int, 6> box{0, o.cells[0], 0, o.cells[1], 0, o.cells[2]};
      box[std::size_t(2 * o.divideAxis)] = b * n / o.divideCount;
      box[std::size_t(2 * o.divideAxis + 1)] = (b + 1) * n / o.divideCount;
      spec.boxes.push_back(box);
    }
  }

  Case_Writer records;
  std::vector<Case_Writer::EMaterialLine> lines;
  if (o.slab) {
    // Lines along x and y on the node planes inside the slab, along z
    // through it; the edges on its two faces take the mean permittivity.
    // With --slab-dispersive or --slab-drude every slab edge refers to the
    // one pole of record 80 (half of it on the two faces).
    const int pole = o.slabDispersive || o.slabDrude ? 0 : -1;
    auto change = [pole](int n, double eps, double sigma, double share = 0.0) {
      Case_Writer::EMaterialEntry e;
      e.kind = 1;
      e.n = n;
      e.eps = float(eps);
      e.sigma = float(sigma);
      if (share > 0.0) {
        e.dispersiveIndex = pole;
        e.weight = pole >= 0 ? float(share) : 0.0f;
      }
      return e;
    };
    if (o.slabDispersive) {
      // A single real pole: a small susceptibility decaying over a few steps.
      Case_Writer::DispersivePoles poles;
      for (auto& axis : poles) axis = {{0.02f, 0.0f, 0.01f, 0.0f, 0.8f, 0.0f}};
      records.dispersiveEMaterials({poles});
    }
    double slabEps = o.slabEps, slabSigma = o.slabSigma;
    if (o.slabDrude) {
      // The faces' half shares of eps, sigma and pole are the mean of the
      // two sides.
      const DrudeMedium m = Drude(o.drudeValues[0], o.drudeValues[1], o.drudeValues[2], double(dt));
      Case_Writer::DispersivePoles poles;
      for (auto& axis : poles) axis = {m.pole};
      records.dispersiveEMaterials({poles});
      slabEps = m.eps;
      slabSigma += m.sigma;
    }
    const int nx = o.cells[0], ny = o.cells[1];
    for (int k = o.slabZ0; k <= o.slabZ1; ++k) {
      const bool face = k == o.slabZ0 || k == o.slabZ1;
      const double eps = face ? 0.5 * (slabEps + 1.0) : slabEps;
      const double sigma = face ? 0.5 * slabSigma : slabSigma;
      const double share = face ? 0.5 : 1.0;
      for (int j = 0; j <= ny; ++j)
        lines.push_back({0, j, k, {change(0, eps, sigma, share), change(nx, 1.0, 0.0)}});
      for (int i = 0; i <= nx; ++i)
        lines.push_back({1, k, i, {change(0, eps, sigma, share), change(ny, 1.0, 0.0)}});
    }
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        lines.push_back({2, i, j, {change(o.slabZ0, slabEps, slabSigma, 1.0), change(o.slabZ1, 1.0, 0.0)}});
  }
  if (o.bar) {
    // Per edge the share of the bar around it: 1 inside, 1/2 on a face
    // (1/4 on an edge of two faces); eps = 1 + (EPS - 1) x share.
    auto change = [](int n, double eps) {
      Case_Writer::EMaterialEntry e;
      e.kind = 1;
      e.n = n;
      e.eps = float(eps);
      return e;
    };
    const int ny = o.cells[1];
    auto shareZ = [&](int k) { return k < o.barZ0 || k > o.barZ1 ? 0.0 : (k == o.barZ0 || k == o.barZ1) ? 0.5 : 1.0; };
    auto shareX = [&](int i) { return i < o.barX0 || i > o.barX1 ? 0.0 : (i == o.barX0 || i == o.barX1) ? 0.5 : 1.0; };
    auto eps = [&](double share) { return 1.0 + (o.barEps - 1.0) * share; };
    for (int k = o.barZ0; k <= o.barZ1; ++k) {
      for (int j = 0; j <= ny; ++j)
        lines.push_back({0, j, k, {change(o.barX0, eps(shareZ(k))), change(o.barX1, 1.0)}});
      for (int i = o.barX0; i <= o.barX1; ++i)
        lines.push_back({1, k, i, {change(0, eps(shareZ(k) * shareX(i))), change(ny, 1.0)}});
    }
    for (int i = o.barX0; i <= o.barX1; ++i)
      for (int j = 0; j <= ny; ++j)
        lines.push_back({2, i, j, {change(o.barZ0, eps(shareX(i))), change(o.barZ1, 1.0)}});
  }
  if (o.sphere) {
    // Per grid line the edges whose two nodes lie within R + 0.4 cell of the
    // centre: one run of perfect conductor, vacuum after it.  The conductor
    // then ends on the node planes at the sphere's surface or just outside
    // it.  Nodes within R alone put it on the planes inside the surface, a
    // sphere smaller by about half a cell (-0.6 dB at 10 GHz and -2.0 dB at
    // 15 GHz for R = 10 mm on 1 mm cells); nodes within R + 1/2 cell (the
    // nearest plane) or edges whose midpoints lie inside act as a larger one
    // (+1.0 and +1.5 dB at 10 GHz).
    const double cx = o.sphereValues[0], cy = o.sphereValues[1], cz = o.sphereValues[2];
    const double reach = o.sphereValues[3] + kSphereMargin;
    const double r2 = reach * reach;
    const double centre[3] = {cx, cy, cz};
    for (int axis = 0; axis < 3; ++axis) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // Record 94 names a line along x by (j, k), along y by (k, i), along z by (i, j).
      for (int p = 0; p <= o.cells[std::size_t(u)]; ++p)
        for (int q = 0; q <= o.cells[std::size_t(v)]; ++q) {
          const double rest = (p - centre[u]) * (p - centre[u]) + (q - centre[v]) * (q - centre[v]);
          int first = -1, last = -1;
          for (int n = 0; n < o.cells[std::size_t(axis)]; ++n) {
            const double t0 = n - centre[axis], t1 = n + 1 - centre[axis];
            if (t0 * t0 + rest > r2 || t1 * t1 + rest > r2) continue;
            if (first < 0) first = n;
            last = n;
          }
          if (first < 0) continue;
          Case_Writer::EMaterialEntry pec, vacuum;
          pec.n = first;
          pec.isPec = 1;
          vacuum.n = last + 1;
          lines.push_back({axis, p, q, {pec, vacuum}});
        }
    }
  }
  if (o.cylinder) CylinderLines(o, lines);
  records.eMaterials(lines);
  if (o.slab && o.slabMu != 1.0) {
    // Magnetic lines run through cells: the H components of the cells
    // between the slab's node planes (x and y lines of those cell layers,
    // z lines from the first cell layer to the last).
    spec.run.magnetic = 1;
    auto mu = [](int n, double value) {
      Case_Writer::MMaterialEntry e;
      e.n = n;
      e.mu = float(value);
      return e;
    };
    std::vector<Case_Writer::MMaterialLine> mlines;
    const int nx = o.cells[0], ny = o.cells[1];
    for (int k = o.slabZ0; k < o.slabZ1; ++k) {
      for (int j = 0; j < ny; ++j) mlines.push_back({0, j, k, {mu(0, o.slabMu)}});
      for (int i = 0; i < nx; ++i) mlines.push_back({1, k, i, {mu(0, o.slabMu)}});
    }
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) mlines.push_back({2, i, j, {mu(o.slabZ0, o.slabMu), mu(o.slabZ1, 1.0)}});
    records.mMaterials(mlines);
  }
  if (o.rt) {
    const std::array<int, 7>& v = o.rtValues;
    records.pbcRtBox(1, {0, 0, v[0], o.cells[0], o.cells[1], v[1]}, v[2], v[3], v[4], v[5], v[6]);
  }
  if (!o.freqs.empty()) records.resultFrequencies(o.freqs.front(), o.freqs.back(), 0.0f, o.freqs);
  if (o.rtBox) records.pbcRtBox(1, {0, 0, 2, o.cells[0], o.cells[1], o.cells[2] - 2}, 0, 0, 2, 1, 1);
  if (o.pbc) {
    Case_Writer::PlaneWave p;
    p.enabled = o.pbcOff ? 0 : 1;
    p.box = {0, 0, o.waveZ, o.cells[0], o.cells[1], o.waveZ};
    p.theta = float(o.theta);
    p.phi = float(o.phi);
    p.eTheta = o.te ? 0.0f : 1.0f;
    p.ePhi = o.te ? 1.0f : 0.0f;
    records.pbcPlaneWave(p);
    if (o.alsoPlaneWave) records.planeWave(p);
  }
  if (o.voltageSource) {
    Case_Writer::VoltageSource v;
    v.name = "v1";
    const int cx = o.cells[0] / 2, cy = o.cells[1] / 2, cz = o.cells[2] / 2;
    v.nodes = {cx, cy, cz, cx, cy, cz + 1};
    records.voltageSource(v);
  }
  if (o.planeWave) {
    Case_Writer::PlaneWave p;
    p.enabled = 1;
    p.box = {0, 0, o.waveZ, o.cells[0], o.cells[1], o.waveZ};
    if (o.closed) p.box = {0, 0, o.closedZ0, o.cells[0], o.cells[1], o.closedZ1};
    if (o.tfsfXY) p.box = {o.tfsfXYBox[0], o.tfsfXYBox[1], 0, o.tfsfXYBox[2], o.tfsfXYBox[3], 0};
    p.scattered = o.scatteredOutput;
    p.theta = float(o.theta);
    p.phi = float(o.phi);
    p.eTheta = 1.0f;
    p.ePhi = 0.0f;
    for (double t : o.angles) p.directions.push_back({float(o.phi), float(t)});
    records.planeWave(p);
  } else if (o.sheet) {
    Case_Writer::PlanarSource s;
    s.name = "sheet";
    s.direction = o.sheetDirection;
    s.component = 0;
    s.amplitude = 1.0f;
    s.box = {0, 0, o.sheetZ, o.cells[0], o.cells[1], o.sheetZ};
    records.planarSource(s);
  }
  if (o.huygens[0] >= 0) {
    Case_Writer::HuygensBox h;
    h.enabled = 1;
    h.pattern = 1;
    h.bistaticRcs = 1;
    h.box = o.huygens;
    h.frequencies = o.huygensHz;
    h.aperture = o.huygensAperture ? 1 : 0;
    h.phiCut = 1;
    h.phiCutList = {0.0f};
    h.phiCutThetaRange = {0.0f, 180.0f, 1.0f};
    if (o.cells[2] == 0) {
      // Two dimensions: the cut in the plane of the grid.
      h.phiCut = 0;
      h.phiCutList.clear();
      h.thetaCut = 1;
      h.thetaCutList = {90.0f};
      h.thetaCutPhiRange = {0.0f, 360.0f, 1.0f};
    }
    if (!o.huygensMono.empty()) {
      h.monostaticRcs = 1;
      h.timeDomain = 1;
      h.timeDirections = o.huygensMono;
    }
    records.huygensBox(h);
  }
  for (const Probe& p : o.probes) records.fieldAtPoint(p.name, 3, p.cell[0], p.cell[1], p.cell[2]);
  for (const TimePlane& p : o.planes) {
    Case_Writer::PlaneMonitor m;
    m.name = p.name;
    if (p.freqs.empty()) {
      m.timeMask = p.mask;
    } else {
      m.freqMask = p.mask;
      m.freqs = p.freqs;
    }
    m.firstStep = -1;
    m.lastStep = -1;
    m.interval = 1;
    m.bounds = p.bounds;
    records.fieldOnPlane(m);
  }
  spec.beforeEnd = records.bytes();

  const Case_Writer w = Case_WriteSpec(spec);
  if (!w.save(o.path)) {
    std::fprintf(stderr, "planewave_case: cannot write %s\n", o.path.c_str());
    return 1;
  }
  std::FILE* out = stdout;
  if (!o.info.empty() && !(out = std::fopen(o.info.c_str(), "w"))) {
    std::fprintf(stderr, "planewave_case: cannot write %s\n", o.info.c_str());
    return 1;
  }
  std::fprintf(out, "case %s\n", o.path.c_str());
  std::fprintf(out, "cells %d %d %d\n", o.cells[0], o.cells[1], o.cells[2]);
  std::fprintf(out, "cell_size %.9g\n", d);
  std::fprintf(out, "time_step %.9g\n", double(dt));
  std::fprintf(out, "steps %d\n", steps);
  std::fprintf(out, "pulse_centre %.9g\n", t0);
  std::fprintf(out, "pulse_width %.9g\n", tau);
  std::fprintf(out, "pulse_carrier %.9g\n", fc);
  std::fprintf(out, "theta %.9g\n", o.theta);
  std::fprintf(out, "phi %.9g\n", o.phi);
  std::fprintf(out, "wave_plane %d\n", o.waveZ);
  std::fprintf(out, "groups %d\n", o.planeWave && !o.angles.empty() ? int(o.angles.size()) : 1);
  std::fprintf(out, "record_floats %d\n", 3 * int(o.probes.size()));
  for (std::size_t k = 0; k < o.probes.size(); ++k)
    std::fprintf(out, "probe %zu %s %d %d %d\n", k, o.probes[k].name.c_str(), o.probes[k].cell[0],
                 o.probes[k].cell[1], o.probes[k].cell[2]);
  if (out != stdout && std::fclose(out) != 0) {
    std::fprintf(stderr, "planewave_case: cannot write %s\n", o.info.c_str());
    return 1;
  }
  return 0;
}
