// dispersive_slab: a dispersive slab across a TEM line, for the solver runs
// of the dispersive update.
//
//   dispersive_slab case <file.pcf> <model> [--workers N] [--groups] [--second]
//                        [--voltage-output]
//   dispersive_slab check <model> <slab.dat> <vacuum.dat>
//
// The line: 2 x 2 cells of 5 mm across (perfectly conducting y faces,
// magnetic-wall x faces), 100 cells of 1 mm along z between two 16-layer
// convolutional PMLs; 1200 steps.  Soft y-directed voltage sources on
// every y edge of the plane z = 10 launch a Gaussian pulse; point monitors
// at z = 30 ("front") and z = 80 ("back") record E.  The slab fills the
// nodes 50 .. 60 (10 mm): its inner edges carry the dispersive material
// in full, the edges on its two faces half of it (weight 0.5, the mean of
// the material and vacuum), as a builder averages a face on a node plane.
//
// Models ("vacuum" has no slab):
//   debye     one Debye pole: eps_inf 2, eps_s 6, relaxation at 5 GHz
//   debye2    two Debye poles (eps_inf 2; 1.5 at 3 GHz, 2 at 9 GHz)
//   drude     eps_inf 1, plasma 10 GHz, collisions 2 GHz (with its static
//             conductivity)
//   lorentz   eps_inf 2, eps_s 4, resonance 6 GHz, damping 0.5 GHz
//   lorentz_debye  the Lorentz pole and a Debye pole (eps_inf 2; Lorentz
//             eps_s 3 at 7 GHz, damping 0.7 GHz; Debye 1.5 at 4 GHz)
// The pole coefficients of record 80 and the effective permittivity and
// conductivity of the material lines are computed here from the
// piecewise-linear recursive-convolution formulas (eps0 8.854e-12).
//
// --workers N writes a division of N boxes along z whose shared planes cut
// the slab; --groups adds a second excitation group (the same sources at
// half the amplitude and delayed by 50 ps); --second writes only that
// second group's sources, as a one-group case; --voltage-output adds a
// voltage output ("across") across the line at z = 80.
//
// check: |R(f)| = |F(front - front of vacuum)| / |F(front of vacuum)| and
// |T(f)| = |F(back)| / |F(back of vacuum)| against the transfer-matrix
// result with the same eps(w), every 0.25 GHz from 1 GHz to 12 GHz where
// the slab has at least 20 cells per in-medium wavelength; tolerance 0.01
// (0.02 within 1 GHz of a Lorentz resonance).  For debye also the three
// reference points of a 10 mm slab at 2, 5 and 8 GHz.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kEps0Material = 8.854e-12;  // the builder's material constant
constexpr double kC = 2.997956e8;
constexpr int kNx = 2, kNy = 2, kNz = 100;
constexpr double kCell = 1e-3;        // along z
constexpr double kCrossCell = 5e-3;   // across the line
constexpr int kSource = 10, kFront = 30, kBack = 80, kSlab0 = 50, kSlab1 = 60;
constexpr int kSteps = 1200;
constexpr int kFloatsPerStep = 6;  // two monitors, E only

double TimeStep() {
  const double r = kCell / kCrossCell;
  return 0.99 * kCell / (kC * std::sqrt(1.0 + 2.0 * r * r));
}

struct Pole {
  cd residue, pole;
};

struct Model {
  double epsInf = 1.0;
  std::vector<Pole> poles;
  bool zeroPole = false;
  cd zeroResidue{0.0, 0.0};
  std::vector<double> resonances;  // Hz, for the tolerance near them
  // eps(w) / eps0 with time dependence exp(j w t).
  cd eps(double w) const {
    cd e = epsInf * kEps0Material;
    for (const Pole& p : poles) {
      // Each stored pole stands for itself (R/2) and its mirror -conj(q)
      // (-conj(R)/2); on the imaginary axis the two coincide.
      e += 0.5 * p.residue / (w - p.pole) - 0.5 * std::conj(p.residue) / (w + std::conj(p.pole));
    }
    if (zeroPole) e += zeroResidue / w;
    return e / kEps0Material;
  }
};

const cd J(0.0, 1.0);

void AddDebye(Model& m, double es, double fRelax) {
  const double tau = 1.0 / (kTwoPi * fRelax);
  m.poles.push_back({-J * kEps0Material * (es - m.epsInf) / tau, J / tau});
}
void AddLorentz(Model& m, double es, double f0, double fd, double gain = 1.0) {
  const double w0 = kTwoPi * f0, d = kTwoPi * fd;
  const double wp = d == 0.0 ? w0 : std::sqrt(w0 * w0 - d * d);
  m.poles.push_back({cd(-kEps0Material * gain * (es - m.epsInf) * w0 * w0 / wp, 0.0), cd(wp, d)});
  m.resonances.push_back(f0);
}
void AddDrude(Model& m, double fp, double fg) {
  const double wp = kTwoPi * fp, g = kTwoPi * fg;
  const cd R = J * kEps0Material * wp * wp / g;
  m.poles.push_back({R, J * g});
  m.zeroPole = true;
  m.zeroResidue -= R;
}

bool MakeModel(const std::string& name, Model& m) {
  if (name == "debye") {
    m.epsInf = 2.0;
    AddDebye(m, 6.0, 5e9);
  } else if (name == "debye2") {
    m.epsInf = 2.0;
    AddDebye(m, 3.5, 3e9);
    AddDebye(m, 4.0, 9e9);
  } else if (name == "drude") {
    m.epsInf = 1.0;
    AddDrude(m, 10e9, 2e9);
  } else if (name == "lorentz") {
    m.epsInf = 2.0;
    AddLorentz(m, 4.0, 6e9, 0.5e9);
  } else if (name == "lorentz_debye") {
    m.epsInf = 2.0;
    AddLorentz(m, 3.0, 7e9, 0.7e9);
    AddDebye(m, 3.5, 4e9);
  } else {
    return false;
  }
  return true;
}

// The update values of the material for the time step: the six record-80
// values per pole and the relative permittivity and conductivity.
struct UpdateValues {
  std::vector<std::array<float, 6>> poles;
  float eps = 1.0f, sigma = 0.0f;
};

UpdateValues Coefficients(const Model& m, double dt) {
  UpdateValues u;
  double chiSum = 0.0, xiSum = 0.0;
  for (const Pole& p : m.poles) {
    const cd E = std::exp(-p.pole.imag() * dt) * cd(std::cos(p.pole.real() * dt), std::sin(p.pole.real() * dt));
    const cd chi0 = -(1.0 - E) * p.residue / p.pole;
    const cd xi0 = -J * p.residue * (1.0 - E * (1.0 - J * p.pole * dt)) / (dt * p.pole * p.pole);
    const cd chi = (1.0 - E) * chi0 / kEps0Material, xi = (1.0 - E) * xi0 / kEps0Material;
    u.poles.push_back({float(chi.real()), float(chi.imag()), float(xi.real()), float(xi.imag()), float(E.real()),
                       float(E.imag())});
    chiSum += chi0.real();
    xiSum += xi0.real();
  }
  const double zeroTerm = m.zeroPole ? -m.zeroResidue.imag() * dt : 0.0;
  const double zeroHalf = 0.5 * zeroTerm;
  const double epsInfAbs = m.epsInf * kEps0Material;
  const double P1 = (epsInfAbs + zeroTerm / 2.0 - zeroHalf) / kEps0Material;
  const double P2 = (chiSum / 2.0 - xiSum) / kEps0Material;
  const double S1 = zeroTerm / dt, S2 = chiSum / dt;
  u.eps = float(P1 + P2);
  u.sigma = float(S1 + S2);
  return u;
}

std::vector<float> Pulse(double dt, int& length) {
  // A Gaussian whose spectrum falls to 1/e^2 of its peak near 14 GHz.
  const double fw = 7e9;
  const double sigma = 1.0 / (kTwoPi * fw) / dt;  // in steps
  const int centre = int(std::lround(5.0 * sigma));
  length = 2 * centre + 1;
  std::vector<float> p(static_cast<std::size_t>(length));
  for (int n = 0; n < length; ++n) {
    const double u = (n - centre) / sigma;
    p[std::size_t(n)] = float(std::exp(-0.5 * u * u));
  }
  return p;
}

Case_Writer::EMaterialEntry Entry(int n, float eps, float sigma, int index, float weight) {
  Case_Writer::EMaterialEntry e;
  e.kind = 1;
  e.n = n;
  e.eps = eps;
  e.sigma = sigma;
  e.dispersiveIndex = index;
  e.weight = weight;
  return e;
}

int WriteCase(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string file = argv[2], modelName = argv[3];
  int workers = 1;
  bool groups = false, second = false, voltageOutput = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
      workers = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--groups") == 0)
      groups = true;
    else if (std::strcmp(argv[i], "--second") == 0)
      second = true;
    else if (std::strcmp(argv[i], "--voltage-output") == 0)
      voltageOutput = true;
    else {
      std::fprintf(stderr, "dispersive_slab: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const double dt = TimeStep();
  Model model;
  const bool vacuum = modelName == "vacuum";
  if (!vacuum && !MakeModel(modelName, model)) {
    std::fprintf(stderr, "dispersive_slab: unknown model %s\n", modelName.c_str());
    return 2;
  }
  Case_Spec spec;
  spec.cells = {kNx, kNy, kNz};
  spec.unit = 0.001f;
  for (int a = 0; a < 3; ++a)
    spec.widths[std::size_t(a)].assign(std::size_t(spec.cells[std::size_t(a)]), a == 2 ? float(kCell * 1e3) : float(kCrossCell * 1e3));
  spec.faceKinds = {2, 2, 0, 0, 4, 4};
  spec.pmlVariant = 1;
  spec.pmlLayers = 16;
  spec.kappaMax = 1.0f;
  spec.alphaScale = 1.0f;
  spec.dt = float(dt);
  spec.freqLow = 1e8f;
  spec.freqHigh = 14e9f;
  int length = 0;
  spec.waveform = Pulse(dt, length);
  spec.run.stepFixed = 1;
  spec.run.steps = kSteps;
  spec.run.convergence = 0;
  spec.run.windowRequested = 0;
  // Boxes along z; the shared planes cut the slab (and one lies on its face).
  const std::vector<std::vector<int>> cuts{{}, {55}, {}, {40, 53}, {35, 53, 60}};
  if (workers >= 2 && workers <= 4) {
    std::vector<int> z{0};
    for (int c : cuts[std::size_t(workers)]) z.push_back(c);
    z.push_back(kNz);
    for (std::size_t b = 0; b + 1 < z.size(); ++b) spec.boxes.push_back({0, kNx, 0, kNy, z[b], z[b + 1]});
  }

  Case_Writer records;
  if (!vacuum) {
    const UpdateValues u = Coefficients(model, dt);
    Case_Writer::DispersivePoles poles;
    for (auto& axis : poles) axis = u.poles;
    records.dispersiveEMaterials({poles});
    const float halfEps = 0.5f * (u.eps + 1.0f), halfSigma = 0.5f * u.sigma;
    std::vector<Case_Writer::EMaterialLine> lines;
    // z lines at every (i, j): the material from node kSlab0 to kSlab1.
    for (int i = 0; i <= kNx; ++i)
      for (int j = 0; j <= kNy; ++j)
        lines.push_back({2, i, j, {Entry(kSlab0, u.eps, u.sigma, 0, 1.0f), Entry(kSlab1, 1.0f, 0.0f, -1, 0.0f)}});
    // x lines (j, k) and y lines (k, i) on the node planes of the slab.
    for (int k = kSlab0; k <= kSlab1; ++k) {
      const bool face = k == kSlab0 || k == kSlab1;
      const float eps = face ? halfEps : u.eps, sigma = face ? halfSigma : u.sigma, w = face ? 0.5f : 1.0f;
      for (int j = 0; j <= kNy; ++j) lines.push_back({0, j, k, {Entry(0, eps, sigma, 0, w)}});
      for (int i = 0; i <= kNx; ++i) lines.push_back({1, k, i, {Entry(0, eps, sigma, 0, w)}});
    }
    records.eMaterials(lines);
  } else {
    records.eMaterials({});
  }
  if (groups) records.portScan(2);
  int index = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 && second) continue;
    if (pass == 1 && !groups && !second) continue;
    for (int i = 0; i <= kNx; ++i)
      for (int j = 0; j < kNy; ++j) {
        Case_Writer::VoltageSource v;
        v.name = "s" + std::to_string(index++);
        v.nodes = {i, j, kSource, i, j + 1, kSource};
        v.voltage = pass == 0 ? 1.0f : 0.5f;
        v.delay = pass == 0 ? 0.0f : 50e-12f;
        if (groups) v.group = pass;
        records.voltageSource(v);
      }
  }
  records.fieldAtPoint("front", 3, 1, 1, kFront);
  records.fieldAtPoint("back", 3, 1, 1, kBack);
  if (voltageOutput) records.outputVoltage("across", 1, 0, kBack, 1, kNy, kBack);
  spec.beforeEnd = records.bytes();
  if (!Case_WriteSpec(spec).save(file)) {
    std::fprintf(stderr, "dispersive_slab: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

bool ReadSignal(const std::string& path, std::vector<double> out[2]) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() != std::size_t(kSteps) * kFloatsPerStep * 4) {
    std::printf("dispersive_slab: %s holds %zu bytes, not %d\n", path.c_str(), b.size(), kSteps * kFloatsPerStep * 4);
    return false;
  }
  for (int m = 0; m < 2; ++m) out[m].resize(kSteps);
  for (int n = 0; n < kSteps; ++n)
    for (int m = 0; m < 2; ++m) {
      const std::size_t at = (std::size_t(n) * kFloatsPerStep + std::size_t(m) * 3 + 1) * 4;
      const uint32_t u = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
      float f;
      std::memcpy(&f, &u, 4);
      out[m][std::size_t(n)] = f;
    }
  return true;
}

cd Dft(const std::vector<double>& x, double f, double dt) {
  cd s = 0.0;
  const double w = kTwoPi * f * dt;
  for (std::size_t n = 0; n < x.size(); ++n) s += x[n] * std::exp(-J * (w * double(n)));
  return s;
}

// Reflection and transmission of a slab of thickness d between vacuum.
void Slab(cd epsr, double f, double d, double& R, double& T, cd& n) {
  n = std::sqrt(epsr);
  if (n.imag() > 0.0) n = -n;
  if (n.real() < 0.0) n = -n;
  const double k0 = kTwoPi * f / kC;
  const cd delta = k0 * n * d;
  const cd r = (1.0 - n) / (1.0 + n);
  const cd e2 = std::exp(-2.0 * J * delta);
  R = std::abs(r * (1.0 - e2) / (1.0 - r * r * e2));
  T = std::abs((1.0 - r * r) * std::exp(-J * delta) / (1.0 - r * r * e2));
}

int Check(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string modelName = argv[2];
  Model model;
  if (!MakeModel(modelName, model)) return 2;
  std::vector<double> slab[2], vac[2];
  if (!ReadSignal(argv[3], slab) || !ReadSignal(argv[4], vac)) {
    std::printf("dispersive_slab: cannot read the monitor files\n");
    return 1;
  }
  const double dt = TimeStep(), d = (kSlab1 - kSlab0) * kCell;
  std::vector<double> reflected(kSteps);
  for (int n = 0; n < kSteps; ++n) reflected[std::size_t(n)] = slab[0][std::size_t(n)] - vac[0][std::size_t(n)];
  int bad = 0, tested = 0;
  double worst = 0.0;
  std::printf("   f/GHz   |R| fdtd  |R| tmm   |T| fdtd  |T| tmm   cells/wavelength\n");
  for (double f = 1e9; f <= 12e9 + 1.0; f += 0.25e9) {
    const cd eps = model.eps(kTwoPi * f);
    double R, T;
    cd n;
    Slab(eps, f, d, R, T, n);
    const double cells = kC / (f * std::abs(n)) / kCell;
    if (cells < 20.0) continue;
    const cd inc = Dft(vac[0], f, dt);
    const double Rf = std::abs(Dft(reflected, f, dt)) / std::abs(inc);
    const double Tf = std::abs(Dft(slab[1], f, dt)) / std::abs(Dft(vac[1], f, dt));
    double tol = 0.01;
    for (double fr : model.resonances)
      if (std::fabs(f - fr) <= 1e9) tol = 0.02;
    const double err = std::max(std::fabs(Rf - R), std::fabs(Tf - T));
    worst = std::max(worst, err);
    ++tested;
    const bool ok = err <= tol;
    if (!ok) ++bad;
    std::printf("%8.2f  %8.4f  %8.4f  %8.4f  %8.4f  %6.1f%s\n", f / 1e9, Rf, R, Tf, T, cells, ok ? "" : "  <- off");
  }
  if (modelName == "debye") {
    // The reference values of a 10 mm slab (eps_inf 2, eps_s 6, 5 GHz).
    const double refF[3] = {2e9, 5e9, 8e9}, refR[3] = {0.565, 0.450, 0.277}, refT[3] = {0.682, 0.534, 0.411};
    for (int q = 0; q < 3; ++q) {
      double R, T;
      cd n;
      Slab(model.eps(kTwoPi * refF[q]), refF[q], 0.01, R, T, n);
      if (std::fabs(R - refR[q]) > 0.0006 || std::fabs(T - refT[q]) > 0.0006) {
        std::printf("the transfer matrix gives |R| %.4f |T| %.4f at %.0f GHz, the reference %.3f %.3f\n", R, T,
                    refF[q] / 1e9, refR[q], refT[q]);
        ++bad;
      }
      const cd inc = Dft(vac[0], refF[q], dt);
      const double Rf = std::abs(Dft(reflected, refF[q], dt)) / std::abs(inc);
      const double Tf = std::abs(Dft(slab[1], refF[q], dt)) / std::abs(Dft(vac[1], refF[q], dt));
      const bool ok = std::fabs(Rf - refR[q]) <= 0.01 && std::fabs(Tf - refT[q]) <= 0.01;
      std::printf("reference %.0f GHz: |R| %.4f (%.3f), |T| %.4f (%.3f)%s\n", refF[q] / 1e9, Rf, refR[q], Tf, refT[q],
                  ok ? "" : "  <- off");
      if (!ok) ++bad;
    }
  }
  if (tested < 10) {
    std::printf("dispersive_slab: only %d frequencies in the band\n", tested);
    ++bad;
  }
  if (bad) {
    std::printf("dispersive slab %s: %d values off (largest difference %.4f)\n", modelName.c_str(), bad, worst);
    return 1;
  }
  std::printf("dispersive slab %s: R and T within tolerance at %d frequencies (largest difference %.4f)\n",
              modelName.c_str(), tested, worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "case") == 0) return WriteCase(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return Check(argc, argv);
  std::fprintf(stderr,
               "usage: dispersive_slab case <file.pcf> <model> [--workers N] [--groups] [--second] [--voltage-output]\n"
               "       dispersive_slab check <model> <slab.dat> <vacuum.dat>\n");
  return 2;
}
