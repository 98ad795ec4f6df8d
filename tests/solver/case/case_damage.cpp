// case_damage: writes a small valid case and damages one of its fields, for
// the tables of refused case values (case_damage_run.sh).
//
//   case_damage list <family>
//       one line per row of the family's table: "<row> <damage>"
//   case_damage write <family> <row> <damage> <case.pcf>
//       writes the case with the row's field set to the damage and prints
//       the refusal line the solver must give (an extended regular
//       expression); damage "none" writes the valid case and prints nothing
//   case_damage stable <3d|2d> <factor> <steps> <case.pcf>
//       the frame case with its time step at factor times the stability
//       limit of its grid
//   case_damage diverge <chi> <steps> <case.pcf>
//       the materials case with an unstable dispersive pole (chi 0: stable)
//   case_damage records <family> <case.pcf>
//       writes the family's valid case and prints one line per record,
//       "<code> <first byte offset>", in file order (for the mutation runs)
//
// Damages: nan, inf, -inf, zero, neg (-1), max (the field type's largest
// value), past (a value just beyond the field's bound), huge (1e30, finite
// in single precision), denorm (2^-140, a denormal float), and for rows that
// change bytes rather than a value, the row's own word.  Families: frame,
// materials, excitation, monitors, circuit, farfield (far field and plane
// wave).
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"
#include "format/Case_Records.h"

namespace {

using W = Case_Writer;
using namespace CaseRecord;

constexpr int kCells = 6;  // cells per axis of the small case
constexpr double kLightSpeed = 2.997956e8;  // as the solver stores it

// Everything the small case holds; a family switches on its records.
struct Model {
  std::array<int, 3> cells{kCells, kCells, kCells};
  float unit = 1e-3f;
  std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
  std::array<std::vector<float>, 3> widths;
  float kappa = 1.0f, alpha = 0.0f, slab = 1.0f;
  float dt = 1e-12f;  // the limit of 1 mm cells is 1.93 ps
  float fLow = 1e9f, fHigh = 2e9f;
  std::vector<float> waveform{0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  bool analytic = false;
  std::array<float, 4> wave{1e-9f, 1e-10f, 2e-10f, 1e-10f};
  W::RunSettings run;
  bool result186 = true;
  float fmin = 1e9f, fmax = 2e9f, fstep = 5e8f;
  std::vector<float> resultList;
  // Materials.
  std::vector<W::DispersivePoles> dispersive;
  std::vector<W::MaterialGridItem> gridItems;  // record 174 (damaged rows only)
  std::vector<W::EMaterialLine> eLines;
  bool eMaterials = true;  // record 94 written
  std::vector<W::MMaterialLine> mLines;
  // Excitation.
  W::VoltageSource voltage;
  bool current = false, planar = false;
  W::CurrentSource currentSource;
  W::PlanarSource planarSource;
  // Monitors and circuit outputs.
  bool point = true, line = false, outputs = false;
  int point3[3] = {3, 3, 3};
  bool pointSar = false;
  W::PointSar sar;
  W::LineMonitor lineMonitor;
  bool plane = false;  // record 137 (damaged rows only)
  W::PlaneMonitor planeMonitor;
  bool surface = false;
  W::SurfaceMesh mesh;
  std::array<int, 6> outV{1, 1, 1, 1, 1, 2};
  int outPlane = 3;
  std::vector<std::array<int, 2>> outLoop{{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  // Driven ports (damaged rows only): their results are divided by what
  // their sources send in.
  bool lumped = false, waveguide = false;
  W::LumpedPort lumpedPort;
  W::WaveguidePort waveguidePort;
  // Far field and plane wave.
  bool huygens = false, planeWave = false;
  W::HuygensBox h;
  W::PlaneWave p;
  // The periodic reflection/transmission box (record 51) and plane wave
  // (record 53): damaged rows only.
  bool rtBox = false, pbcWave = false;
  std::array<int, 3> rtFlags{1, 1, 1};  // enabled, reflection, transmission
  W::PlaneWave pbc;
  // Byte changes after writing: (record, what) applied by the row.
  std::function<void(std::vector<uint8_t>&, const std::map<int, std::size_t>&)> mangle;
};

Model baseModel(const std::string& family) {
  Model m;
  for (auto& w : m.widths) w.assign(kCells, 1.0f);
  m.run.stepFixed = 1;
  m.run.steps = 20;
  m.run.convergence = 0;
  m.run.frequencies = {1.5e9f};
  m.voltage.nodes = {2, 2, 2, 2, 2, 3};
  if (family == "materials") {
    m.run.magnetic = 1;
    W::DispersivePoles poles;
    poles[1].push_back({1e9f, 0.0f, 2e9f, 0.0f, 0.0f, 0.0f});
    m.dispersive.push_back(poles);
    W::EMaterialEntry fill;
    fill.kind = 1;
    fill.n = 1;
    fill.position = 0.25f;
    fill.eps = 4.0f;
    fill.sigma = 0.01f;
    fill.weight = 0.5f;
    fill.density = 1.0f;
    W::EMaterialEntry pec;
    pec.kind = 2;
    pec.n = 4;
    pec.position = 0.5f;
    m.eLines.push_back({0, 3, 3, {fill, pec}});
    m.eLines.push_back({1, 2, 2, {fill}});
    W::MMaterialEntry mu;
    mu.n = 2;
    mu.position = 0.5f;
    mu.mu = 2.0f;
    mu.sigmaM = 0.1f;
    m.mLines.push_back({2, 1, 1, {mu}});
    m.mLines.push_back({0, 2, 2, {mu}});
  } else if (family == "excitation") {
    m.voltage.differential = true;
    m.voltage.voltage2 = 0.5f;
    m.voltage.delay2 = 1e-11f;
    m.current = true;
    m.currentSource.kind = 5;
    m.currentSource.plane = 3;
    m.currentSource.points = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    m.planar = true;
    m.planarSource.box = {1, 1, 4, 5, 5, 4};
    m.planarSource.component = 0;
    m.planarSource.customized = true;
    m.planarSource.rows = 2;
    m.planarSource.columns = 2;
    m.planarSource.data = {{0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f},
                           {0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
  } else if (family == "monitors") {
    m.pointSar = true;
    m.sar.list = {1e9f, 2e9f};
    m.line = true;
    m.lineMonitor.name = "line";
    m.lineMonitor.timeMask = 1;
    m.lineMonitor.firstStep = 0;
    m.lineMonitor.lastStep = 10;
    m.lineMonitor.interval = 2;
    m.lineMonitor.freqMask = 1;
    m.lineMonitor.freqs = {1e9f};
    m.lineMonitor.bounds = {1, 3, 3, 5, 3, 3};
    m.surface = true;
    m.mesh.name = "skin";
    m.mesh.freqs = {1e9f, 2e9f};
    m.mesh.points = {{2.5f, 2.5f, 3.0f}, {3.5f, 2.5f, 3.0f}, {3.5f, 3.5f, 3.0f}, {2.5f, 3.5f, 3.0f}};
    m.mesh.normals.assign(4, {0.0f, 0.0f, 1.0f});
    m.mesh.triangles = {0, 0, 1, 2, 0, 0, 2, 3};
  } else if (family == "circuit") {
    m.outputs = true;
  } else if (family == "farfield") {
    m.huygens = true;
    m.h.enabled = 1;
    m.h.pattern = 1;
    m.h.threeD = 1;
    m.h.box = {1, 1, 1, 5, 5, 5};
    m.h.refPoint = {3.0f, 3.0f, 3.0f};
    m.h.phiRange = {0.0f, 90.0f, 45.0f};
    m.h.thetaRange = {0.0f, 90.0f, 45.0f};
    m.h.phiCut = 1;
    m.h.phiCutList = {0.0f};
    m.h.thetaCut = 1;
    m.h.thetaCutList = {90.0f};
    m.h.timeDirections = {{0.0f, 90.0f}};
    m.h.downSampling = 1;
    m.h.downSamplingRates = {1.0f, 1.0f, 1.0f};
    m.h.frequencies = {1.5e9f};
    m.planeWave = true;
    m.p.enabled = 1;
    m.p.box = {1, 1, 1, 5, 5, 5};
    m.p.phi = 0.0f;
    m.p.theta = 90.0f;
    m.p.eTheta = 1.0f;
    m.p.beam = true;
    m.p.beamPoint = {3.0f, 3.0f, 3.0f};
    m.p.beamRadius = 2.0f;
    m.p.directions = {{0.0f, 90.0f}};
  }
  return m;
}

struct Written {
  std::vector<uint8_t> bytes;
  std::map<int, std::size_t> starts;  // first offset of every record code
};

// The builder's record order: 3, 2, 6, 4, 16, 48, 32, 65 .. 67, 5 or 81,
// 50, 51, 52, 53, 80, 174, 94, 110, sources, outputs, monitors, 186, 240.
Written writeModel(const Model& m) {
  W w;
  Written out;
  auto at = [&](int code) { out.starts.emplace(code, w.size()); };
  w.header();
  at(kWarnings);
  w.warnings("");
  at(kStamp);
  w.stamp("damage test");
  at(kRunSettings);
  w.runSettings(m.run);
  at(kLengthUnit);
  w.lengthUnit(m.unit);
  at(kCellCounts);
  w.cellCounts(m.cells[0], m.cells[1], m.cells[2]);
  at(kBoundaryFaces);
  w.boundaryFaces({0, 0, 0, 0, 0, 0}, 1, 2, m.kappa, m.alpha, m.slab);
  at(kParallelDivision);
  w.parallelDivision({{0, m.cells[0], 0, m.cells[1], 0, m.cells[2]}});
  for (int a = 0; a < 3; ++a) {
    at(kGridAxisX + a);
    w.gridAxis(a, m.origin[std::size_t(a)], m.cells[std::size_t(a)] ? m.widths[std::size_t(a)] : std::vector<float>{});
  }
  if (m.analytic) {
    at(kAnalyticWaveform);
    w.analyticWaveform(m.dt, m.fLow, m.fHigh, kWaveSine, m.wave, -1);
  } else {
    at(kSampledWaveform);
    w.sampledWaveform(m.dt, m.fLow, m.fHigh, m.waveform);
  }
  if (m.huygens) {
    at(kHuygensBox);
    w.huygensBox(m.h);
  }
  if (m.rtBox) {
    at(kPbcRtBox);
    w.pbcRtBox(m.rtFlags[0], {1, 1, 1, 5, 5, 5}, 0, 0, 1, m.rtFlags[1], m.rtFlags[2]);
  }
  if (m.planeWave) {
    at(kPlaneWave);
    w.planeWave(m.p);
  }
  if (m.pbcWave) {
    at(kPbcPlaneWave);
    w.pbcPlaneWave(m.pbc);
  }
  // Every case holds record 94, if only empty: the workers set up their
  // material maps there (a case without it is refused).
  if (!m.dispersive.empty()) {
    at(kDispersiveEMaterials);
    w.dispersiveEMaterials(m.dispersive);
  }
  if (!m.gridItems.empty()) {
    at(kMaterialGridFiles);
    w.materialGridFiles(m.gridItems);
  }
  if (m.eMaterials) {
    at(kEMaterials);
    w.eMaterials(m.eLines);
  }
  if (m.run.magnetic) {
    at(kMMaterials);
    w.mMaterials(m.mLines);
  }
  at(kExcitationVoltage);
  w.voltageSource(m.voltage);
  if (m.current) {
    at(kExcitationCurrent);
    w.currentSource(m.currentSource);
  }
  if (m.planar) {
    at(kExcitationPlanar);
    w.planarSource(m.planarSource);
  }
  if (m.outputs) {
    at(kOutputVoltage);
    w.outputVoltage("v", m.outV[0], m.outV[1], m.outV[2], m.outV[3], m.outV[4], m.outV[5]);
    at(kOutputCurrent);
    w.outputCurrent("i", 5, m.outPlane, m.outLoop);
  }
  if (m.lumped) {
    at(kLumpedPort);
    w.lumpedPort(m.lumpedPort);
  }
  if (m.waveguide) {
    at(kExcitationPort);
    w.waveguidePort(m.waveguidePort);
  }
  if (m.point) {
    at(kFieldAtPoint);
    w.fieldAtPoint("probe", 3, m.point3[0], m.point3[1], m.point3[2], m.pointSar ? &m.sar : nullptr);
  }
  if (m.line) {
    at(kFieldOnLine);
    w.fieldOnLine(m.lineMonitor);
  }
  if (m.plane) {
    at(kFieldOnPlane);
    w.fieldOnPlane(m.planeMonitor);
  }
  if (m.surface) {
    at(kCurrentOnSurface);
    w.currentOnSurface(m.mesh);
  }
  if (m.result186) {
    at(kResultFrequencies);
    w.resultFrequencies(m.fmin, m.fmax, m.fstep, m.resultList);
  }
  at(kEndOfCase);
  w.endOfCase();
  out.bytes = w.bytes();
  if (m.mangle) m.mangle(out.bytes, out.starts);
  return out;
}

// ---- the tables ----

using Setter = std::function<void(Model&, double)>;

struct Row {
  std::string family, key;
  int code = 0;         // the record the refusal names
  std::string field;    // the field as the refusal names it (a regular expression)
  std::string damages;  // the damages the row applies
  Setter set;
  double past = 0.0;    // the value of damage "past"
  double max = FLT_MAX; // the value of damage "max"
  bool integer = false;
  // When set, the text between "Case file <file>: " and " (record" for
  // every damage (a regular expression).
  std::string message;
};

std::vector<Row> rows() {
  std::vector<Row> r;
  auto add = [&](const char* family, const char* key, int code, const char* field,
                 const char* damages, Setter set) -> Row& {
    Row row;
    row.family = family;
    row.key = key;
    row.code = code;
    row.field = field;
    row.damages = damages;
    row.set = std::move(set);
    r.push_back(std::move(row));
    return r.back();
  };
  // Minus infinity takes the path of infinity: one row shows it.
  auto finite = "nan inf";
  auto positive = "nan inf zero neg";
  auto nonNegative = "nan inf neg";
  auto index = "neg max past";

  // Frame records.
  add("frame", "length_unit", kLengthUnit, "the length unit", positive,
      [](Model& m, double v) { m.unit = float(v); });
  add("frame", "time_step", kSampledWaveform, "the time step", "nan inf zero neg max huge denorm",
      [](Model& m, double v) { m.dt = float(v); });
  add("frame", "time_step_limit", kSampledWaveform, "", "past",
      [](Model& m, double v) { m.dt = float(v); })
      .past = 1.01 * 1e-3 / (kLightSpeed * std::sqrt(3.0));
  r.back().message = "the time step is [^ ]+ s, above the stability limit [^ ]+ s of the grid";
  // A two-dimensional case leaves its flat axis out of the limit.
  add("frame", "time_step_limit_2d", kSampledWaveform, "", "past", [](Model& m, double v) {
    m.cells[2] = 0;
    m.voltage.nodes = {2, 2, 0, 3, 2, 0};
    m.point3[2] = 0;
    m.dt = float(v);
  }).past = 1.01 * 1e-3 / (kLightSpeed * std::sqrt(2.0));
  r.back().message = "the time step is [^ ]+ s, above the stability limit [^ ]+ s of the grid";
  add("frame", "band_low", kSampledWaveform, "the lower band frequency", nonNegative,
      [](Model& m, double v) { m.fLow = float(v); });
  add("frame", "band_high", kSampledWaveform, "the upper band frequency", nonNegative,
      [](Model& m, double v) { m.fHigh = float(v); });
  add("frame", "waveform_sample", kSampledWaveform, "waveform sample 2", "nan inf -inf huge",
      [](Model& m, double v) { m.waveform[2] = float(v); });
  add("frame", "analytic_time_step", kAnalyticWaveform, "the time step", positive,
      [](Model& m, double v) { m.analytic = true; m.dt = float(v); });
  add("frame", "analytic_period", kAnalyticWaveform, "the waveform period", positive,
      [](Model& m, double v) { m.analytic = true; m.wave[0] = float(v); });
  add("frame", "analytic_rise", kAnalyticWaveform, "the waveform rise time", nonNegative,
      [](Model& m, double v) { m.analytic = true; m.wave[1] = float(v); });
  add("frame", "threshold", kRunSettings, "the convergence threshold", finite,
      [](Model& m, double v) { m.run.threshold = float(v); });
  add("frame", "run_frequency", kRunSettings, "run frequency 0", nonNegative,
      [](Model& m, double v) { m.run.frequencies[0] = float(v); });
  add("frame", "step_count", kRunSettings, "the step count", "neg",
      [](Model& m, double v) { m.run.steps = int32_t(v); }).integer = true;
  add("frame", "check_interval", kRunSettings, "the convergence check interval", "zero neg",
      [](Model& m, double v) {
        m.run.stepFixed = 0;
        m.run.convergence = 1;
        m.run.checkInterval = int32_t(v);
      }).integer = true;
  // The window of a check interval is kept with the check off too: an
  // interval past its bound is refused before the window is allocated.  (A
  // run of 0 steps keeps the interval as the window length.)
  add("frame", "check_interval_off", kRunSettings, "the convergence check interval", "past",
      [](Model& m, double v) {
        m.run.steps = 0;
        m.run.checkInterval = int32_t(v);
      }).past = 999999999;
  r.back().integer = true;
  add("frame", "kappa", kBoundaryFaces, "the PML kappa maximum", finite,
      [](Model& m, double v) { m.kappa = float(v); });
  add("frame", "alpha", kBoundaryFaces, "the PML alpha scale", nonNegative,
      [](Model& m, double v) { m.alpha = float(v); });
  add("frame", "slab", kBoundaryFaces, "the slab thickness", finite,
      [](Model& m, double v) { m.slab = float(v); });
  add("frame", "slab_2d", kBoundaryFaces, "the slab thickness", positive,
      [](Model& m, double v) {
        m.cells[2] = 0;
        m.voltage.nodes = {2, 2, 0, 3, 2, 0};
        m.point3[2] = 0;
        m.slab = float(v);
      });
  add("frame", "origin", kGridAxisX, "the grid origin along x", finite,
      [](Model& m, double v) { m.origin[0] = float(v); });
  add("frame", "width", kGridAxisY, "the width of cell 1 along y", "nan inf zero neg huge denorm",
      [](Model& m, double v) { m.widths[1][1] = float(v); });
  // A normal float that vanishes in metres times eps0 (1 mm unit).
  add("frame", "width_tiny", kGridAxisY, "the width of cell 1 along y", "past",
      [](Model& m, double v) { m.widths[1][1] = float(v); }).past = 1e-30;
  // Widths of the largest float: each is refused before their sum overflows.
  add("frame", "grid_length", kGridAxisZ, "the grid length along z", "max",
      [](Model& m, double v) { m.widths[2][0] = m.widths[2][1] = float(v); });
  r.back().message = "the width of cell 0 along z is 3\\.40282e\\+38, above the largest magnitude "
                     "1e\\+20 of a case value";
  add("frame", "result_first", kResultFrequencies, "the first result frequency", nonNegative,
      [](Model& m, double v) { m.fmin = float(v); });
  add("frame", "result_last", kResultFrequencies, "the last result frequency", nonNegative,
      [](Model& m, double v) { m.fmax = float(v); });
  add("frame", "result_step", kResultFrequencies, "the result frequency step", finite,
      [](Model& m, double v) { m.fstep = float(v); });
  add("frame", "result_list", kResultFrequencies, "result frequency 1", nonNegative,
      [](Model& m, double v) { m.resultList = {1e9f, float(v)}; });

  // Materials: record 80, the first line of record 94 (an x line at j = k
  // = 3: a material change at edge 1 and a PEC crossing at edge 4) and of
  // record 110 (a z line at i = j = 1).
  add("materials", "pole", kDispersiveEMaterials, "value 2 of pole 0 along y of dispersive material 0",
      "nan inf huge", [](Model& m, double v) { m.dispersive[0][1][0][2] = float(v); });
  add("materials", "pole_factor", kDispersiveEMaterials, "", "past",
      [](Model& m, double v) { m.dispersive[0][1][0][4] = float(v); }).past = 1.5;
  r.back().message = "the recursion factor of pole 0 along y of dispersive material 0 is 1\\.5\\+0i, "
                     "of magnitude above 1, an unstable pole";
  add("materials", "model_count", kDispersiveEMaterials, "", "neg", [](Model& m, double) {
    m.mangle = [](std::vector<uint8_t>& b, const std::map<int, std::size_t>& at) {
      b[at.at(kDispersiveEMaterials) + 1] = b[at.at(kDispersiveEMaterials) + 2] = 0xFF;
    };
  });
  r.back().message = "the dispersive material count is -1, outside 0 to 32767";
  auto e = [](Model& m) -> W::EMaterialEntry& { return m.eLines[0].entries[0]; };
  add("materials", "eps", kEMaterials, "the permittivity of entry 0 of material line 0", positive,
      [e](Model& m, double v) { e(m).eps = float(v); });
  add("materials", "model_index", kEMaterials, "the dispersive material of entry 0 of material line 0",
      "past", [e](Model& m, double v) { e(m).dispersiveIndex = int(v); }).past = 1;
  r.back().message = "the dispersive material of entry 0 of material line 0 is 1, outside -1 to 0";
  // Faster than vacuum: the limit of the 1 mm grid, 1.93 ps, drops below
  // the case's 1 ps.
  add("materials", "eps_fast", kSampledWaveform, "", "past",
      [e](Model& m, double v) { e(m).eps = float(v); }).past = 0.05;
  r.back().message = "the time step is [^ ]+ s, above the stability limit [^ ]+ s of the grid and its "
                     "fastest medium \\(permittivity times permeability 0\\.05\\)";
  add("materials", "sigma", kEMaterials, "the conductivity of entry 0 of material line 0",
      nonNegative, [e](Model& m, double v) { e(m).sigma = float(v); });
  add("materials", "share", kEMaterials, "the dispersive share of entry 0 of material line 0",
      "nan inf neg past", [e](Model& m, double v) { e(m).weight = float(v); }).past = 1.5;
  add("materials", "density", kEMaterials, "the density of entry 0 of material line 0",
      nonNegative, [e](Model& m, double v) { e(m).density = float(v); });
  add("materials", "position", kEMaterials, "the position of entry 1 of material line 0",
      "nan inf neg huge", [](Model& m, double v) { m.eLines[0].entries[1].position = float(v); });
  add("materials", "edge", kEMaterials, "the edge of entry 0 of material line 0", index,
      [e](Model& m, double v) { e(m).n = int(v); }).past = kCells + 1;
  r.back().max = 32767;
  add("materials", "line_index", kEMaterials, "the y index of material line 0", index,
      [](Model& m, double v) { m.eLines[0].first = int(v); }).past = kCells + 1;
  r.back().max = 32767;
  add("materials", "entry_kind", kEMaterials, "", "kind",
      [e](Model& m, double) { e(m).kind = 7; });
  r.back().message = "the kind of an entry of material line 0 is 7, not 1, 2, 3 or 4";
  // The offset of the first line end (3, FF, FF, FF) of record 94.
  static auto lineEnd = [](const std::vector<uint8_t>& b, const std::map<int, std::size_t>& at) {
    std::size_t i = at.at(kEMaterials);
    while (i + 3 < b.size() && !(b[i] == 3 && b[i + 1] == 0xFF && b[i + 2] == 0xFF && b[i + 3] == 0xFF)) ++i;
    return i;
  };
  add("materials", "line_end", kEMaterials, "", "mark", [](Model& m, double) {
    m.mangle = [](std::vector<uint8_t>& b, const std::map<int, std::size_t>& at) {
      b[lineEnd(b, at) + 2] = 0;
    };
  });
  r.back().message = "the end mark of material line 0 is FF 00 FF, not FF FF FF";
  add("materials", "line_run_on", kEMaterials, "", "cut", [](Model& m, double) {
    // The first line loses its end: the next line's letter follows its
    // last entry.
    m.mangle = [](std::vector<uint8_t>& b, const std::map<int, std::size_t>& at) {
      const long i = long(lineEnd(b, at));
      b.erase(b.begin() + i, b.begin() + i + 4);
    };
  });
  r.back().message = "the kind of an entry of material line 0 is 82, not 1, 2, 3 or 4";
  add("materials", "no_record", kEndOfCase, "", "cut",
      [](Model& m, double) {
        m.eMaterials = false;
        m.run.magnetic = false;  // record 110 would come before its record 94
      });
  r.back().message = "the case has no electric material record \\(94\\)";
  // Record 174 names a voxel file that the damaged cases never reach.
  auto item = [](Model& m) -> W::MaterialGridItem& {
    if (m.gridItems.empty()) {
      m.gridItems.emplace_back();
      m.gridItems[0].file = "voxels.raw";
    }
    return m.gridItems[0];
  };
  add("materials", "grid_eps", kMaterialGridFiles, "the y permittivity of material-grid item 0",
      positive, [item](Model& m, double v) { item(m).eps[1] = float(v); });
  add("materials", "grid_density", kMaterialGridFiles, "the z density of material-grid item 0",
      nonNegative, [item](Model& m, double v) { item(m).density[2] = float(v); });
  add("materials", "grid_mu", kMaterialGridFiles, "the x permeability of material-grid item 0",
      positive, [item](Model& m, double v) { item(m).mu[0] = float(v); });
  auto mu = [](Model& m) -> W::MMaterialEntry& { return m.mLines[0].entries[0]; };
  add("materials", "mu", kMMaterials, "the permeability of entry 0 of material line 0", positive,
      [mu](Model& m, double v) { mu(m).mu = float(v); });
  add("materials", "sigma_m", kMMaterials, "the magnetic conductivity of entry 0 of material line 0",
      nonNegative, [mu](Model& m, double v) { mu(m).sigmaM = float(v); });
  add("materials", "m_position", kMMaterials, "the position of entry 0 of material line 0",
      nonNegative, [mu](Model& m, double v) { mu(m).position = float(v); });
  add("materials", "m_line_index", kMMaterials, "the x index of material line 0", index,
      [](Model& m, double v) { m.mLines[0].first = int(v); }).past = kCells;
  r.back().max = 32767;
  add("materials", "m_entry_kind", kMMaterials, "", "kind", [](Model& m, double) {
    m.mangle = [](std::vector<uint8_t>& b, const std::map<int, std::size_t>& at) {
      // code, FF FF, letter, 2 x i16, FF: then the first entry's kind.
      b[at.at(kMMaterials) + 9] = 2;
    };
  });
  r.back().message = "the kind of an entry of material line 0 is 2, not 1 or 3";

  // Excitation.
  add("excitation", "voltage", kExcitationVoltage, "the voltage of source \"v1\"", "nan inf huge",
      [](Model& m, double v) { m.voltage.voltage = float(v); });
  add("excitation", "voltage_delay", kExcitationVoltage, "the delay of source \"v1\"", finite,
      [](Model& m, double v) { m.voltage.delay = float(v); });
  add("excitation", "voltage2", kExcitationVoltage, "the second voltage of source \"v1\"", finite,
      [](Model& m, double v) { m.voltage.voltage2 = float(v); });
  add("excitation", "voltage_delay2", kExcitationVoltage, "the second delay of source \"v1\"",
      finite, [](Model& m, double v) { m.voltage.delay2 = float(v); });
  add("excitation", "voltage_node", kExcitationVoltage, "", "neg max past",
      [](Model& m, double v) { m.voltage.nodes[3] = int(v); }).integer = true;
  r.back().past = kCells + 1;
  r.back().max = 32767;
  r.back().message = "the end node -?[0-9]+ along x of source \"v1\" lies outside the grid of 6 cells";
  add("excitation", "current", kExcitationCurrent, "the current of source \"i1\"", finite,
      [](Model& m, double v) { m.currentSource.current = float(v); });
  add("excitation", "current_delay", kExcitationCurrent, "the delay of source \"i1\"", finite,
      [](Model& m, double v) { m.currentSource.delay = float(v); });
  // A source that never starts within the run drives nothing: delayed past
  // the 20-step run (both terms of the differential source), or ahead of
  // the 5-sample signal by all of it.
  add("excitation", "voltage_delay_after_run", kExcitationVoltage, "", "past", [](Model& m, double v) {
    m.voltage.delay = m.voltage.delay2 = float(v);
  }).past = 1e-3;
  r.back().message = "the delay of source \"v1\" is 0\\.001 s, [0-9]+ time steps of 1e-12 s: the source sends no "
                     "signal within the run's 20 steps, nor does its second term, delayed 0\\.001 s";
  add("excitation", "current_delay_after_run", kExcitationCurrent, "", "past",
      [](Model& m, double v) { m.currentSource.delay = float(v); }).past = 5e-10;
  r.back().message = "the delay of source \"i1\" is 5e-10 s, [0-9]+ time steps of 1e-12 s: the source sends no "
                     "signal within the run's 20 steps";
  add("excitation", "current_delay_ahead", kExcitationCurrent, "", "past",
      [](Model& m, double v) { m.currentSource.delay = float(v); }).past = -1e-3;
  r.back().message = "the delay of source \"i1\" is -0\\.001 s, ahead by the whole 5-sample signal of 4e-12 s or "
                     "more: the source sends no signal from the first step on";
  add("excitation", "sheet", kExcitationPlanar, "the amplitude of sheet \"sheet\"", "nan inf huge",
      [](Model& m, double v) { m.planarSource.amplitude = float(v); });
  add("excitation", "sheet_delay", kExcitationPlanar, "the delay of sheet \"sheet\"", finite,
      [](Model& m, double v) { m.planarSource.delay = float(v); });
  add("excitation", "sheet_sample", kExcitationPlanar, "the amplitude of sample 2 of sheet \"sheet\"",
      finite, [](Model& m, double v) { m.planarSource.data[2][2] = float(v); });
  add("excitation", "sheet_sample_delay", kExcitationPlanar,
      "the delay of sample 1 of sheet \"sheet\"", finite,
      [](Model& m, double v) { m.planarSource.data[1][3] = float(v); });

  // Monitors.
  add("monitors", "point", kFieldAtPoint, "the y index of monitor \"probe\"", index,
      [](Model& m, double v) { m.point3[1] = int(v); }).past = kCells + 1;
  r.back().max = 32767;
  add("monitors", "point_frequency", kFieldAtPoint, "frequency 1 of monitor \"probe\"",
      nonNegative, [](Model& m, double v) { m.sar.list[1] = float(v); });
  add("monitors", "line_bound", kFieldOnLine, "the x end of monitor \"line\"", index,
      [](Model& m, double v) { m.lineMonitor.bounds[3] = int(v); }).past = kCells + 1;
  r.back().max = 32767;
  add("monitors", "line_frequency", kFieldOnLine, "frequency 0 of monitor \"line\"", nonNegative,
      [](Model& m, double v) { m.lineMonitor.freqs[0] = float(v); });
  // A line's step interval of 0 or less samples every step: not a damage.
  add("monitors", "surface_frequency", kCurrentOnSurface, "current-on-surface frequency 1", nonNegative,
      [](Model& m, double v) { m.mesh.freqs[1] = float(v); });
  add("monitors", "surface_point", kCurrentOnSurface, "surface point coordinate 4", finite,
      [](Model& m, double v) { m.mesh.points[1][1] = float(v); });
  add("monitors", "surface_normal", kCurrentOnSurface, "surface normal component 2", finite,
      [](Model& m, double v) { m.mesh.normals[0][2] = float(v); });
  add("monitors", "surface_triangle", kCurrentOnSurface, "corner 2 of surface triangle 1", "neg past",
      [](Model& m, double v) { m.mesh.triangles[6] = int32_t(v); }).past = 4;
  r.back().integer = true;
  // The SAR and heat options of a plane monitor: bits 0 and 1 only.
  add("monitors", "plane_options", kFieldOnPlane, "the SAR and heat option byte of monitor \"plane\"",
      "neg past", [](Model& m, double v) {
        m.plane = true;
        m.planeMonitor.name = "plane";
        m.planeMonitor.freqMask = 1;
        m.planeMonitor.freqs = {1e9f};
        m.planeMonitor.bounds = {1, 1, 3, 5, 5, 3};
        m.planeMonitor.sarOptions = int(v);
      }).past = 4;
  r.back().integer = true;

  // Circuit outputs.
  add("circuit", "voltage_output", kOutputVoltage, "the voltage output end point along z", index,
      [](Model& m, double v) { m.outV[5] = int(v); }).past = kCells + 1;
  r.back().max = 32767;
  add("circuit", "current_plane", kOutputCurrent, "the current output plane along z", "past",
      [](Model& m, double v) { m.outPlane = int(v); }).past = kCells + 1;
  add("circuit", "current_point", kOutputCurrent, "the current output loop point along y", "past",
      [](Model& m, double v) { m.outLoop[2][1] = int(v); }).past = kCells + 1;
  // A driven lumped port whose delay leaves no signal inside the run, and
  // a driven waveguide port of amplitude 0: no wave goes in, and the
  // S-parameters would be 0 / 0 after the whole run.
  auto lumpedPort = [](Model& m) {
    m.lumped = true;
    m.lumpedPort.ends = {4, 4, 2, 4, 4, 3};
    m.lumpedPort.plane = 2;
    m.lumpedPort.points = {{3, 3}, {5, 3}, {5, 5}, {3, 5}};
  };
  add("circuit", "port_delay", kLumpedPort, "", "past", [lumpedPort](Model& m, double v) {
    lumpedPort(m);
    m.lumpedPort.delay = float(v);
  }).past = -1.29434e6;
  r.back().message = "the delay of port \"port\" is -1\\.29434e\\+06 s, more than 2e\\+09 time steps [^(]+";
  // Ahead by the 5-sample signal: nothing is left of it at the first step.
  add("circuit", "port_delay_ahead", kLumpedPort, "", "past", [lumpedPort](Model& m, double v) {
    lumpedPort(m);
    m.lumpedPort.delay = float(v);
  }).past = -4e-12;
  r.back().message = "the delay of port \"port\" is -4e-12 s, ahead by the whole 5-sample signal [^(]+";
  add("circuit", "waveguide_amplitude", kExcitationPort, "the amplitude of port \"port\"", "zero denorm",
      [](Model& m, double v) {
        m.waveguide = true;
        m.waveguidePort.amplitude = float(v);
      });
  // A driven lumped port of voltage 0 (or one too small to be a single
  // float) sends nothing in either.
  add("circuit", "port_voltage", kLumpedPort, "the voltage of port \"port\"", "zero denorm",
      [lumpedPort](Model& m, double v) {
        lumpedPort(m);
        m.lumpedPort.voltage = float(v);
      });
  // A delay that starts the source after the run's last step: the 20-step
  // run, and a convergence run, which extends itself from 10 to at most 50
  // transits of 20 steps (1000 steps).  The step count and the grid are
  // known only at the end of the case.
  add("circuit", "port_delay_after_run", kLumpedPort, "", "past", [lumpedPort](Model& m, double v) {
    lumpedPort(m);
    m.lumpedPort.delay = float(v);
  }).past = 2.05e-11;
  r.back().message = "the delay of port \"port\" is 2\\.05e-11 s, 20 time steps of 1e-12 s: the source sends no "
                     "signal within the run's 20 steps[^(]+";
  add("circuit", "port_delay_after_convergence_run", kLumpedPort, "", "past", [lumpedPort](Model& m, double v) {
    lumpedPort(m);
    m.run.stepFixed = 0;
    m.run.convergence = 1;
    m.lumpedPort.delay = float(v);
  }).past = 1.0005e-9;
  r.back().message = "the delay of port \"port\" is 1\\.0005e-09 s, 1000 time steps of 1e-12 s: the source sends "
                     "no signal within the 1000 steps a convergence run takes at most[^(]+";
  // Flag bytes of records 177 and 115: 0 or 1.
  add("circuit", "port_hard", kLumpedPort, "the hard-source flag of port \"port\"", "past",
      [lumpedPort](Model& m, double v) {
        lumpedPort(m);
        m.lumpedPort.hard = int(v);
      }).past = 2;
  r.back().integer = true;
  add("circuit", "waveguide_hard", kExcitationPort, "the hard-source flag of port \"port\"", "past",
      [](Model& m, double v) {
        m.waveguide = true;
        m.waveguidePort.hard = int(v);
      }).past = 16;
  r.back().integer = true;
  add("circuit", "waveguide_direction", kExcitationPort, "the direction flag of port \"port\"", "neg",
      [](Model& m, double v) {
        m.waveguide = true;
        m.waveguidePort.positive = int(v);
      }).integer = true;
  add("circuit", "waveguide_analytic", kExcitationPort, "the analytic flag of port \"port\"", "past",
      [](Model& m, double v) {
        m.waveguide = true;
        m.waveguidePort.analytic = int(v);
      }).past = 2;
  r.back().integer = true;
  // A waveguide port's delay takes the lumped port's bounds.
  auto waveguidePort = [](Model& m, double v) {
    m.waveguide = true;
    m.waveguidePort.delay = float(v);
  };
  add("circuit", "waveguide_delay", kExcitationPort, "", "past", waveguidePort).past = 1e19;
  r.back().message = "the delay of port \"port\" is 1e\\+19 s, more than 2e\\+09 time steps [^(]+";
  add("circuit", "waveguide_delay_ahead", kExcitationPort, "", "past", waveguidePort).past = -4e-12;
  r.back().message = "the delay of port \"port\" is -4e-12 s, ahead by the whole 5-sample signal [^(]+";
  add("circuit", "waveguide_delay_after_run", kExcitationPort, "", "past", waveguidePort).past = 2.05e-11;
  r.back().message = "the delay of port \"port\" is 2\\.05e-11 s, 20 time steps of 1e-12 s: the source sends no "
                     "signal within the run's 20 steps[^(]+";

  // Far field (record 50) and plane wave (record 52).
  add("farfield", "ref_point", kHuygensBox, "the far-field reference point along y", "nan inf huge",
      [](Model& m, double v) { m.h.refPoint[1] = float(v); });
  add("farfield", "phi_step", kHuygensBox, "the far-field phi range step", finite,
      [](Model& m, double v) { m.h.phiRange[2] = float(v); });
  add("farfield", "theta_end", kHuygensBox, "the far-field theta range end", finite,
      [](Model& m, double v) { m.h.thetaRange[1] = float(v); });
  add("farfield", "phi_cut", kHuygensBox, "phi cut 0", finite,
      [](Model& m, double v) { m.h.phiCutList[0] = float(v); });
  add("farfield", "time_direction", kHuygensBox, "the theta of time-domain direction 0", finite,
      [](Model& m, double v) { m.h.timeDirections[0][1] = float(v); });
  add("farfield", "down_sampling", kHuygensBox, "the down-sampling rate along z",
      "nan inf zero neg denorm",
      [](Model& m, double v) { m.h.downSamplingRates[2] = float(v); });
  add("farfield", "far_frequency", kHuygensBox, "far-field frequency 0", nonNegative,
      [](Model& m, double v) { m.h.frequencies[0] = float(v); });
  // Flag bytes: 0 or 1.
  add("farfield", "aperture_flag", kHuygensBox, "the aperture flag", "neg past",
      [](Model& m, double v) { m.h.aperture = int(v); }).past = 2;
  r.back().integer = true;
  add("farfield", "phi_cut_flag", kHuygensBox, "the phi-cut flag", "past",
      [](Model& m, double v) { m.h.phiCut = int(v); }).past = 7;
  r.back().integer = true;
  // A cut's sweep of more angles than a request may hold: a step small
  // beside its range, or one too small to move the angle in single
  // precision (the solver swept on without end).
  add("farfield", "cut_theta_step", kHuygensBox, "", "past",
      [](Model& m, double v) { m.h.phiCutThetaRange[2] = float(v); }).past = 1e-6;
  r.back().message = "the theta count of the phi cuts, from 0 to 180 by 1e-06, is out of range \\(1 to 1048576\\)";
  add("farfield", "cut_phi_step", kHuygensBox, "", "past", [](Model& m, double v) {
    m.h.thetaCutPhiRange = {1e7f, 1e7f + 100.0f, float(v)};
  }).past = 0.1;
  r.back().message =
      "the phi count of the theta cuts, from 1e\\+07 to 1\\.00001e\\+07 by 0\\.1, is out of range \\(1 to 1048576\\)";
  // Cuts and a 3-D pattern each within their bounds whose directions
  // together would take the solver days at every frequency.
  add("farfield", "directions_3d", kHuygensBox, "", "past", [](Model& m, double v) {
    m.h.phiRange = {0.0f, 360.0f, 0.00035f};
    m.h.thetaRange = {0.0f, 180.0f, float(v)};
  }).past = 0.0002;
  r.back().message = "the far field holds 925715829114 directions per frequency \\(1 phi cut of 181 theta angles, 1 "
                     "theta cut of 361 phi angles, a 3-D pattern of 1028572 x 900001\\), more than the 1048576 a "
                     "frequency may hold";
  add("farfield", "directions_cuts", kHuygensBox, "", "past", [](Model& m, double v) {
    m.h.phiCutList.assign(2000, 0.0f);
    m.h.phiCutThetaRange = {0.0f, 180.0f, float(v)};
  }).past = 0.001;
  // (0.001 added 179693 times to a float passes 180 + 0.0001 early.)
  r.back().message = "the far field holds 359388370 directions per frequency \\(2000 phi cuts of 179694 theta angles, "
                     "1 theta cut of 361 phi angles, a 3-D pattern of 3 x 3\\), more than the 1048576 a frequency "
                     "may hold";
  // The enabled bytes of records 51 to 53 and the output flags of record
  // 51: 0 or 1 (record 52's 0x10 switched a plane wave on).
  add("farfield", "wave_enabled", kPlaneWave, "the plane-wave enabled flag", "past",
      [](Model& m, double v) { m.p.enabled = int(v); }).past = 16;
  r.back().integer = true;
  add("farfield", "pbc_wave_enabled", kPbcPlaneWave, "the plane-wave enabled flag", "neg", [](Model& m, double v) {
    m.pbcWave = true;
    m.pbc.enabled = int(v);
  }).integer = true;
  const char* const rtFlags[3] = {"the enabled flag", "the reflection flag", "the transmission flag"};
  for (int k = 0; k < 3; ++k) {
    add("farfield", k == 0 ? "rt_enabled" : k == 1 ? "rt_reflection" : "rt_transmission", kPbcRtBox, rtFlags[k],
        "past", [k](Model& m, double v) {
          m.rtBox = true;
          m.rtFlags[std::size_t(k)] = int(v);
        }).past = 2 + 14 * k;
    r.back().integer = true;
  }
  add("farfield", "wave_phi", kPlaneWave, "the plane-wave angle phi", finite,
      [](Model& m, double v) { m.p.phi = float(v); });
  add("farfield", "wave_theta", kPlaneWave, "the plane-wave angle theta", finite,
      [](Model& m, double v) { m.p.theta = float(v); });
  add("farfield", "wave_amplitude", kPlaneWave, "the plane-wave amplitude along theta",
      "nan inf huge",
      [](Model& m, double v) { m.p.eTheta = float(v); });
  add("farfield", "wave_delay", kPlaneWave, "the plane-wave delay", finite,
      [](Model& m, double v) { m.p.delay = float(v); });
  add("farfield", "beam_point", kPlaneWave, "the beam point along x", finite,
      [](Model& m, double v) { m.p.beamPoint[0] = float(v); });
  add("farfield", "beam_radius", kPlaneWave, "the beam radius", positive,
      [](Model& m, double v) { m.p.beamRadius = float(v); });
  add("farfield", "incidence", kPlaneWave, "the phi of incidence 0", finite,
      [](Model& m, double v) { m.p.directions[0][0] = float(v); });
  return r;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The damage's value and its text in the refusal.
bool damageValue(const Row& row, const std::string& d, double& v, std::string& text) {
  char buf[64];
  if (d == "nan") {
    v = std::nan("");
    text = "nan";
  } else if (d == "inf") {
    v = HUGE_VAL;
    text = "inf";
  } else if (d == "-inf") {
    v = -HUGE_VAL;
    text = "-inf";
  } else if (d == "zero") {
    v = 0.0;
    text = "0";
  } else if (d == "neg") {
    v = -1.0;
    text = "-1";
  } else if (d == "huge") {
    v = 1e30;
    text = "1e+30";
  } else if (d == "denorm") {
    // The solver reads with denormals taken as zero: the refusal says 0.
    v = std::ldexp(1.0, -140);
    text = "0";
  } else if (d == "max" || d == "past") {
    v = d == "max" ? row.max : row.past;
    // As the solver prints it: whole numbers in full, others with %g.
    std::snprintf(buf, sizeof buf, std::floor(v) == v && std::fabs(v) < 1e9 ? "%.0f" : "%g", v);
    text = buf;
  } else {
    v = 0.0;  // a byte change of the row's own
    text = d;
  }
  return true;
}

bool save(const Written& w, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
    out += c;
  }
  return out;
}

const char* recordName(int code) {
  const RecordInfo* r = Record_Find(code);
  return r ? r->name : "unknown record";
}

int usage() {
  std::fprintf(stderr,
               "usage: case_damage list <family>\n"
               "       case_damage write <family> <row> <damage> <case.pcf>\n"
               "       case_damage records <family> <case.pcf>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1], family = argv[2];
  if (mode == "stable") {
    // stable <2d|3d> <factor> <steps> <case.pcf>: the frame case with the
    // time step at factor times the grid's stability limit.
    if (argc != 6) return usage();
    Model m = baseModel("frame");
    const bool flat = family == "2d";
    if (flat) {
      m.cells[2] = 0;
      m.voltage.nodes = {2, 2, 0, 3, 2, 0};
      m.point3[2] = 0;
    }
    // 1 mm cells on two or three axes.
    const double limit = 1e-3 / (kLightSpeed * std::sqrt(flat ? 2.0 : 3.0));
    m.dt = float(std::atof(argv[3]) * limit);
    m.run.steps = std::atoi(argv[4]);
    std::printf("time step %.9g s, limit %.9g s\n", double(m.dt), limit);
    return save(writeModel(m), argv[5]) ? 0 : 1;
  }
  if (mode == "diverge") {
    // diverge <chi> <steps> <case.pcf>: the materials case whose filled
    // edges follow a complex pole of susceptibility chi that their
    // permittivity does not include: within range, and unstable.
    if (argc != 5) return usage();
    Model m = baseModel("materials");
    m.dispersive[0][1][0] = {float(std::atof(argv[2])), 0.01f, 0.0f, 0.0f, 0.9f, 0.0f};
    for (W::EMaterialLine& line : m.eLines)
      for (W::EMaterialEntry& entry : line.entries)
        if (entry.kind == 1) {
          entry.dispersiveIndex = 0;
          entry.weight = 1.0f;
        }
    m.run.steps = std::atoi(argv[3]);
    return save(writeModel(m), argv[4]) ? 0 : 1;
  }
  const std::vector<Row> table = rows();
  if (mode == "list") {
    int n = 0;
    for (const Row& row : table)
      if (row.family == family)
        for (const std::string& d : words(row.damages)) {
          std::printf("%s %s\n", row.key.c_str(), d.c_str());
          ++n;
        }
    if (n == 0) std::fprintf(stderr, "case_damage: no rows for family %s\n", family.c_str());
    return n ? 0 : 1;
  }
  if (mode == "records") {
    if (argc != 4) return usage();
    Model m = baseModel(family);
    m.planar = false;
    const Written w = writeModel(m);
    if (!save(w, argv[3])) return 1;
    std::vector<std::pair<std::size_t, int>> order;
    for (const auto& [code, at] : w.starts) order.emplace_back(at, code);
    std::sort(order.begin(), order.end());
    for (const auto& [at, code] : order) std::printf("%d %zu\n", code, at);
    return 0;
  }
  if (mode != "write" || argc != 6) return usage();
  const std::string key = argv[3], damage = argv[4], path = argv[5];
  Model m = baseModel(family);
  if (damage == "none") {
    // The valid case runs: without the sheet source, which the time loop
    // does not drive yet (it is read, and refused when damaged, all the same).
    m.planar = false;
    return save(writeModel(m), path) ? 0 : 1;
  }
  for (const Row& row : table) {
    if (row.family != family || row.key != key) continue;
    double v = 0.0;
    std::string text;
    damageValue(row, damage, v, text);
    row.set(m, v);
    const Written w = writeModel(m);
    if (!save(w, path)) return 1;
    const auto start = w.starts.find(row.code);
    if (start == w.starts.end()) {
      std::fprintf(stderr, "case_damage: the case holds no record %d\n", row.code);
      return 1;
    }
    const std::string middle =
        row.message.empty() ? escape(row.field) + " is " + escape(text) + ", [^(]+" : row.message;
    std::printf("^Case file [^ ]*%s: %s \\(record %d, %s, at byte offset %zu\\)\\.$\n",
                escape(path.substr(path.rfind('/') + 1)).c_str(), middle.c_str(), row.code,
                escape(recordName(row.code)).c_str(), start->second);
    return 0;
  }
  std::fprintf(stderr, "case_damage: no row %s in family %s\n", key.c_str(), family.c_str());
  return 1;
}
