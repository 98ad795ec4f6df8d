// planewave_case: writes example cases driven by a plane wave or by a
// planar sheet, watched by point monitors.
//
//   planewave_case <file.pcf> [options]
//     --layout guide|box  guide: a one-dimensional guide, x faces perfectly
//                         conducting, y faces perfect magnetic walls, z faces
//                         a convolutional PML (a TEM wave along z is exact
//                         there); box: a PML on all six faces (default guide)
//     --cells NX NY NZ    cells per axis (default 4 4 100 for the guide,
//                         40 24 40 for the box)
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
//     --angles T1,T2,...  the plane wave runs once per incidence THETA = Tk
//                         (PHI as given), one excitation group each
//     --sheet Z DIRECTION an Ex sheet of unit amplitude on node plane Z over
//                         the whole x and y range: direction 0 plain, 1
//                         towards -z, 2 towards +z
//     --probe NAME X Y Z  a point monitor of E at cell (X, Y, Z)
//                         (repeatable; the file holds them in this order)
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

struct Probe {
  std::string name;
  std::array<int, 3> cell;
};

struct Options {
  std::string path, info;
  bool guide = true;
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
};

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
      if (v != "guide" && v != "box") Usage("--layout is guide or box");
      o.guide = v == "guide";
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
    } else if (a == "--info") {
      need(1);
      o.info = argv[++i];
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  if (o.cells[0] < 0) o.cells = o.guide ? std::array<int, 3>{4, 4, 100} : std::array<int, 3>{40, 24, 40};
  for (int n : o.cells)
    if (n < 1) Usage("--cells must be positive");
  if (!(o.cellMm > 0.0) || !(o.fmax > 0.0) || !(o.courant > 0.0))
    Usage("--cell-size, --fmax and --courant must be positive");
  if (o.planeWave == o.sheet) Usage("give exactly one of --planewave and --sheet");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const double d = o.cellMm * 1e-3;
  const float dt = float(o.courant * d / kC0);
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
  using namespace CaseRecord;
  if (o.guide)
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

  Case_Writer records;
  records.eMaterials({});  // vacuum everywhere
  if (o.planeWave) {
    Case_Writer::PlaneWave p;
    p.enabled = 1;
    p.box = {0, 0, o.waveZ, o.cells[0], o.cells[1], o.waveZ};
    p.theta = float(o.theta);
    p.phi = float(o.phi);
    p.eTheta = 1.0f;
    p.ePhi = 0.0f;
    for (double t : o.angles) p.directions.push_back({float(o.phi), float(t)});
    records.planeWave(p);
  } else {
    Case_Writer::PlanarSource s;
    s.name = "sheet";
    s.direction = o.sheetDirection;
    s.component = 0;
    s.amplitude = 1.0f;
    s.box = {0, 0, o.sheetZ, o.cells[0], o.cells[1], o.sheetZ};
    records.planarSource(s);
  }
  for (const Probe& p : o.probes) records.fieldAtPoint(p.name, 3, p.cell[0], p.cell[1], p.cell[2]);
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
