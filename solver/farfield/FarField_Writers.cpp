/*
 * Turns the received far field of a direction into pattern values and writes them as float records
 * on process 0. FarField_Quantities computes a direction once from the power figures, and the cut,
 * 3-D, plane-maximum, frequency-maximum and cross-polarisation code then takes its numbers from
 * that result. Quotients by a power go through FarField_SafeDivide, and decibel values of power
 * ratios through FarField_Level. The two accumulators must be reset before a new plane or
 * frequency is raised into them. The same mode must be used to fill and to write a record, because
 * it fixes how many floats the record has.
 */
#include "FarField_Writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Results.h"
#include "base/Data_Stream.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"

namespace {

// Four pi times |E|^2 / (2 x 376.7334) reduces to 2 pi / 376.7334, so a squared field magnitude
// times this over a power is a gain. In 2-D, two pi replaces four pi, which halves the factor.
constexpr double kU3 = 0.016678068231999278;  // 2 pi / 376.7334
constexpr double kU2 = 0.008339034115999639;  // pi / 376.7334

bool g_zeroWarned = false;

double cU(const FarField_WriterMode& m) { return m.is2D ? kU2 : kU3; }
double cR(const FarField_WriterMode& m) { return m.is2D ? Solver_TwoPi : Solver_FourPi; }
// The extra factor that separates RCSn from RCS: kf in a 2-D case, kf2 otherwise.
double wR(const FarField_WriterMode& m, float kf, float kf2) { return m.is2D ? double(kf) : double(kf2); }

// Quotient of a gain-like value by a power with the level beside it.
void gainPair(double U, double P, float& value, float& level) {
  // The level is taken from the double quotient, not from the value already rounded to float.
  const double g = FarField_SafeDivide(U, P);
  value = float(g);
  level = FarField_Level(g);
}

}  // namespace

FarField_WriterMode FarField_CurrentMode() {
  FarField_WriterMode m;
  m.planeWave = Case_PlaneWave != 0;
  m.sMatrix = Port_SMatrixMode != 0;
  m.hasLumped = FarField_Settings.lumpedPortFlag != 0;
  m.hasWaveguide = FarField_Settings.waveguidePortFlag != 0;
  m.is2D = Case_Is2D != 0;
  return m;
}

void FarField_WarningsReset() { g_zeroWarned = false; }

// A NaN divisor, such as the root of a negative power, passes the zero test but gives a non-finite
// quotient, so it also ends as 0. The warning flag is shared by all callers until
// FarField_WarningsReset.
double FarField_SafeDivide(double num, double den) {
  const double q = den != 0.0 ? num / den : 0.0;
  if (den != 0.0 && std::isfinite(q)) return q;
  if (!g_zeroWarned) {
    std::printf("Warning: a far-field value is normalised by a zero power (input, accepted or forward power, "
                "or a port mismatch of 1); it is written as 0.\n");
    std::fflush(stdout);
    g_zeroWarned = true;
  }
  return 0.0;
}

// A ratio of 100 gives 20 and 1e-6 gives -60, which is raised to -50. Zero gives minus infinity
// and a negative value gives NaN; the finite test sends both to -50.
float FarField_Level(double v) {
  const double l = 10.0 * std::log10(v);
  const float f = float(l);
  if (!std::isfinite(f) || f < -50.0f) return -50.0f;
  return f;
}

// The input v holds Re and Im of the theta component, then Re and Im of the phi component. Fields
// that the mode or section does not fill keep the defaults of the struct, so the writers never
// read an unset value.
FarField_DirectionValues FarField_Quantities(const float v[4], const FarField_WriterMode& mode,
                                             const FarField_PowerFigures& p, float kf, float kf2, int section) {
  FarField_DirectionValues q;
  const float reT = v[0], imT = v[1], reP = v[2], imP = v[3];
  const double aT = std::sqrt(double(reT) * reT + double(imT) * imT);
  const double aP = std::sqrt(double(reP) * reP + double(imP) * imP);
  const double aE = std::sqrt(aT * aT + aP * aP);
  q.mag[0] = aT;
  q.mag[1] = aP;
  q.mag[2] = aE;
  q.phase[0] = std::atan2(imT, reT) * Solver_RadToDegF;
  q.phase[1] = std::atan2(imP, reP) * Solver_RadToDegF;
  // The phase of the total compares the combined imaginary size with the combined real size. Both
  // are non-negative, so it lies between 0 and 90 degrees, unlike the two component phases.
  q.phase[2] = Solver_RadToDegF * std::atan2(std::sqrt(imT * imT + imP * imP), std::sqrt(reT * reT + reP * reP));
  // Normalised magnitudes.
  const bool byIncident = mode.sMatrix && mode.hasLumped && p.u == 1;
  const float rootPin = std::sqrt(p.Pin);
  // With byIncident set the magnitude is divided by p.bg alone; otherwise it is divided by the
  // root of the input power and scaled by p.a.
  for (int c = 0; c < 3; ++c)
    q.N[c] = byIncident ? float(FarField_SafeDivide(q.mag[c], p.bg))
                        : float(FarField_SafeDivide(q.mag[c], rootPin)) * p.a;
  q.delta = float(double(q.phase[0] - q.phase[1]) * Solver_Pi / 180.0);
  const double s = std::sin(double(q.delta));
  // These are the two circular components, |Et +/- j Ep| / sqrt(2), from magnitudes and phase
  // difference. For aT = aP = 1 and delta = 90 degrees, E1 is 0 and E2 is 0.707 x 2 = 1.414. The
  // clamp keeps rounding from putting a tiny negative number under the root.
  q.E1 = float(0.707 * std::sqrt(std::max(0.0, aT * aT + aP * aP - 2.0 * aT * aP * s)));
  q.E2 = float(0.707 * std::sqrt(std::max(0.0, aT * aT + aP * aP + 2.0 * aT * aP * s)));
  // Below this threshold the gated values stay 0 with level 0, not -50, and no division is
  // attempted.
  const bool pinOk = std::fabs(p.Pin) > 1e-60;
  if (mode.planeWave) {
    if (pinOk)
      for (int c = 0; c < 3; ++c) {
        const double m2 = q.mag[c] * q.mag[c];
        // The cross-section is relative to the incident field squared; Pin only decides whether it
        // is formed at all.
        const double e2 = double(p.Einc) * double(p.Einc);
        q.RCSn[c] = FarField_Level(FarField_SafeDivide(cR(mode) * wR(mode, kf, kf2) * m2, e2));
        q.RCS[c] = FarField_Level(FarField_SafeDivide(cR(mode) * m2, e2));
      }
  } else {
    const bool pradOk = std::fabs(p.Prad) > 1e-60;
    for (int c = 0; c < 3; ++c) {
      const double U = cU(mode) * q.mag[c] * q.mag[c];
      if (pradOk) gainPair(U, p.Prad, q.D[c], q.Dl[c]);
      if (pinOk) {
        gainPair(U, p.Pin, q.G[c], q.Gl[c]);
        if (mode.sMatrix) {
          gainPair(U, p.Pacc, q.Gs[c], q.Gsl[c]);
          gainPair(U, p.Pfwd, q.Gf[c], q.Gfl[c]);
        }
      }
    }
    // The circular quotients are not gated by pradOk or pinOk. A zero power therefore reaches
    // FarField_SafeDivide, which returns 0 and may print the warning.
    const double u1 = cU(mode) * double(q.E1) * q.E1, u2 = cU(mode) * double(q.E2) * q.E2;
    q.D1 = float(FarField_SafeDivide(u1, p.Prad));
    q.D2 = float(FarField_SafeDivide(u2, p.Prad));
    q.G1 = float(FarField_SafeDivide(u1, p.Pin));
    q.G2 = float(FarField_SafeDivide(u2, p.Pin));
    if (mode.sMatrix) {
      q.Gs1 = float(FarField_SafeDivide(u1, p.Pacc));
      q.Gs2 = float(FarField_SafeDivide(u2, p.Pacc));
      q.Gf1 = float(FarField_SafeDivide(u1, p.Pfwd));
      q.Gf2 = float(FarField_SafeDivide(u2, p.Pfwd));
    }
  }
  if (section == 0 || section == 1) {
    // Axial ratio: 0 marks an exactly linear or zero field (a real axial
    // ratio is at least 1).
    const double R2 = aT * aT + aP * aP;
    // This root equals |Et^2 + Ep^2|, and the ratio is sqrt((R2 + root) / (R2 - root)). Circular
    // case aT = aP = 1, delta = 90 degrees: root 0, R2 2, AR 1. With delta = 0 the root is 2, the
    // divisor is 0 and AR becomes the marker 0.
    const float root = float(std::sqrt(std::max(0.0, aT * aT * aT * aT + aP * aP * aP * aP +
                                                         2.0 * aT * aT * aP * aP * std::cos(2.0 * double(q.delta)))));
    const float den = float(std::fabs(R2 - double(root)));
    q.AR = den > 0.0f ? std::sqrt(float(std::fabs(double(root) + R2)) / den) : 0.0f;
    const double d2 = aT * aT - aP * aP;
    // The constant is 90 / pi: half the arctangent, in degrees. For aT = 2, aP = 1, delta = 0 the
    // quotient is 4/3, the half angle 26.57 and the tilt 63.43. Nearly equal magnitudes would
    // divide by almost zero and give 0 instead.
    q.tilt = std::fabs(d2) < 1e-10
                 ? 0.0f
                 : float(90.0 - std::atan(2.0 * aT * aP * double(std::cos(q.delta)) / d2) * 28.647890090942383);
    // A is |Et + j Ep| and B is |Et - j Ep|; the larger one decides the sense. On a tie the
    // constant-phi cut gives +1 and the constant-theta cut gives -1.
    const float A = std::sqrt((reT - imP) * (reT - imP) + (imT + reP) * (imT + reP));
    const float B = std::sqrt((reT + imP) * (reT + imP) + (imT - reP) * (imT - reP));
    if (section == 0)
      q.sense = A - B >= 0.0f ? 1.0f : -1.0f;
    else
      q.sense = A - B > 0.0f ? 1.0f : -1.0f;
  }
  return q;
}

// A record has 15 floats for a plane wave, 21 otherwise and 33 in S-matrix mode. The Gs values
// come before the Gf values here, the reverse of the plane maxima.
void FarField_WriteCutRecord(Data_Stream& out, const FarField_WriterMode& mode, const FarField_DirectionValues& q) {
  for (int c = 0; c < 3; ++c) {
    out.writeF32(q.N[c]);
    out.writeF32(q.phase[c]);
    if (mode.planeWave) {
      out.writeF32(q.RCSn[c]);
      out.writeF32(q.RCS[c]);
    } else {
      for (float x : {q.D[c], q.Dl[c], q.G[c], q.Gl[c]}) out.writeF32(x);
      if (mode.sMatrix)
        for (float x : {q.Gs[c], q.Gsl[c], q.Gf[c], q.Gfl[c]}) out.writeF32(x);
    }
  }
  out.writeF32(q.sense);
  out.writeF32(q.AR);
  out.writeF32(q.tilt);
}

void FarField_Write3DRecord(Data_Stream& out, const FarField_DirectionValues& q) {
  for (int c = 0; c < 3; ++c) {
    out.writeF32(q.N[c]);
    out.writeF32(q.phase[c]);
  }
}

// Writes 6 floats for a plane wave, 12 otherwise and 24 in S-matrix mode.
void FarField_Write3DGainRecord(Data_Stream& out, const FarField_WriterMode& mode, const FarField_DirectionValues& q) {
  for (int c = 0; c < 3; ++c) {
    if (mode.planeWave) {
      out.writeF32(q.RCSn[c]);
      out.writeF32(q.RCS[c]);
    } else {
      for (float x : {q.D[c], q.Dl[c], q.G[c], q.Gl[c]}) out.writeF32(x);
      if (mode.sMatrix)
        for (float x : {q.Gs[c], q.Gsl[c], q.Gf[c], q.Gfl[c]}) out.writeF32(x);
    }
  }
}

// ---- plane maxima ----
// Layout: plane wave RCSn x3, RCS x3; otherwise D x3, levels x3, G x3,
// levels x3, then in S-matrix mode Gf x3, levels x3, Gs x3, levels x3.

void FarField_PlaneMaxima::reset(const FarField_WriterMode& mode) {
  std::fill(std::begin(v), std::end(v), 0.0f);
  if (mode.planeWave) {
    std::fill(v, v + 6, -50.0f);
    return;
  }
  // Block b takes slots 6b to 6b + 5, linear values first. For b = 1, slots 9 to 11 start at the
  // level floor while 6 to 8 stay 0.
  for (int b = 0; b < 4; ++b) std::fill(v + 6 * b + 3, v + 6 * b + 6, -50.0f);
}

// A level left at 0 because its power was too small still beats the starting -50, so such a plane
// is written with level 0. A NaN compares false and never replaces a maximum.
void FarField_PlaneMaxima::raise(const FarField_WriterMode& mode, const FarField_DirectionValues& q) {
  auto up = [](float& m, float x) {
    if (x > m) m = x;
  };
  for (int c = 0; c < 3; ++c) {
    if (mode.planeWave) {
      up(v[c], q.RCSn[c]);
      up(v[3 + c], q.RCS[c]);
      continue;
    }
    up(v[c], q.D[c]);
    up(v[3 + c], q.Dl[c]);
    up(v[6 + c], q.G[c]);
    up(v[9 + c], q.Gl[c]);
    if (mode.sMatrix) {
      up(v[12 + c], q.Gf[c]);
      up(v[15 + c], q.Gfl[c]);
      up(v[18 + c], q.Gs[c]);
      up(v[21 + c], q.Gsl[c]);
    }
  }
}

void FarField_PlaneMaxima::write(Data_Stream& out, const FarField_WriterMode& mode) const {
  const int n = mode.planeWave ? 6 : mode.sMatrix ? 24 : 12;
  for (int i = 0; i < n; ++i) out.writeF32(v[i]);
}

// ---- frequency maxima ----

void FarField_FrequencyMaxima::reset() {
  for (int c = 0; c < 3; ++c) {
    // The start lies below any magnitude, so even a zero field records its direction. On a tie the
    // first direction stays.
    value[c] = -1e30;
    theta[c] = phi[c] = 0.0f;
  }
  largestE = 0.0;
}

void FarField_FrequencyMaxima::raise(const FarField_DirectionValues& q, float t, float p) {
  for (int c = 0; c < 3; ++c)
    if (q.mag[c] > value[c]) {
      value[c] = q.mag[c];
      theta[c] = t;
      phi[c] = p;
    }
  if (q.mag[2] > largestE) largestE = q.mag[2];
}

void FarField_WriteMaxima(const FarField_WriterMode& mode, const FarField_PowerFigures& p,
                          const FarField_FrequencyMaxima& m, float kf, float kf2) {
  // A value whose condition fails is written as a single direction's
  // would be: 0 with level 0 (no value of an earlier frequency).
  const bool pinOk = std::fabs(p.Pin) > 1e-60;
  // A component that was never raised still holds -1e30, whose square would be huge; it counts as
  // 0.
  auto M2 = [&](int c) { return m.value[c] > 0.0 ? m.value[c] * m.value[c] : 0.0; };
  if (mode.planeWave) {
    Data_Stream* out = FarField_FileStream(FF_3DRcsMax);
    if (out) {
      for (int c = 0; c < 3; ++c) {
        float n = 0.0f, r = 0.0f;
        if (pinOk) {
          const double e2 = double(p.Einc) * p.Einc;
          n = FarField_Level(FarField_SafeDivide(cR(mode) * wR(mode, kf, kf2) * M2(c), e2));
          r = FarField_Level(FarField_SafeDivide(cR(mode) * M2(c), e2));
        }
        for (float x : {n, m.theta[c], m.phi[c], r, m.theta[c], m.phi[c]}) out->writeF32(x);
      }
    }
    FarField_StorePosition(FF_3DRcsMax);
    return;
  }
  // At one frequency these quantities all grow with the squared magnitude, so the direction of the
  // largest field serves every power. Each component gives six floats, with the angles repeated
  // behind value and level.
  auto record = [&](int id, double P, bool ok) {
    Data_Stream* out = FarField_FileStream(id);
    if (!out) return;
    for (int c = 0; c < 3; ++c) {
      float value = 0.0f, level = 0.0f;
      if (ok) gainPair(cU(mode) * M2(c), P, value, level);
      for (float x : {value, m.theta[c], m.phi[c], level, m.theta[c], m.phi[c]}) out->writeF32(x);
    }
    FarField_StorePosition(id);
  };
  record(FF_3DDirMax, p.Prad, std::fabs(p.Prad) > 1e-60);
  record(FF_3DGainMax, p.Pin, pinOk);
  if (mode.sMatrix) {
    record(FF_3DGainMaxSPara, p.Pacc, pinOk);
    record(FF_3DGainMaxForward, p.Pfwd, pinOk);
  }
}

// ---- cross-polarisation ----

void FarField_CrossSamples::clear() {
  for (int s = 0; s < 3; ++s) {
    field[s].clear();
    dir[s].clear();
    gain[s].clear();
  }
}

// The gain list grows by 2 values per direction, or by 6 in S-matrix mode, in the order G, Gs, Gf.
// FarField_WriteCrossPolarization relies on this stride.
void FarField_CrossSamples::append(int s, const FarField_WriterMode& mode, const FarField_DirectionValues& q) {
  field[s].push_back(q.E1);
  field[s].push_back(q.E2);
  dir[s].push_back(q.D1);
  dir[s].push_back(q.D2);
  gain[s].push_back(q.G1);
  gain[s].push_back(q.G2);
  if (mode.sMatrix)
    for (float x : {q.Gs1, q.Gs2, q.Gf1, q.Gf2}) gain[s].push_back(x);
}

void FarField_WriteCrossPolarization(const FarField_WriterMode& mode, const FarField_PowerFigures& p,
                                     const FarField_FrequencyMaxima& m, const FarField_CrossSamples& c) {
  const FarField_RequestRecord& s = FarField_Settings;
  const float rootPin = std::sqrt(p.Pin);
  // Peak and samples are divided by the same root, so the relative levels do not depend on the
  // input power.
  const float Fmax = float(FarField_SafeDivide(m.largestE, rootPin));
  const int fieldIds[3] = {FF_CrossPhi, FF_CrossTheta, FF_Cross3D};
  const int gainIds[3] = {FF_CrossGainDirPhi, FF_CrossGainDirTheta, FF_CrossGainDir3D};
  const bool on[3] = {s.phiCut == 1, s.thetaCut == 1, s.threeD == 1};
  const std::size_t per = mode.sMatrix ? 6 : 2;
  // Field ratios need 20 log10: 0.1 gives -20, and 0 gives minus infinity and so the floor.
  auto lvl20 = [](double r) {
    const float l = float(20.0 * std::log10(r));
    return !std::isfinite(l) || l < -50.0f ? -50.0f : l;
  };
  for (int sec = 0; sec < 3; ++sec) {
    if (!on[sec]) continue;
    if (Data_Stream* out = FarField_FileStream(fieldIds[sec])) {
      for (std::size_t i = 0; i + 1 < c.field[sec].size(); i += 2) {
        const float F1 = float(FarField_SafeDivide(c.field[sec][i], rootPin));
        const float F2 = float(FarField_SafeDivide(c.field[sec][i + 1], rootPin));
        out->writeF32(F1);
        out->writeF32(F2);
        out->writeF32(lvl20(Fmax > 0.0f ? double(F1) / Fmax : 0.0));
        out->writeF32(lvl20(Fmax > 0.0f ? double(F2) / Fmax : 0.0));
      }
      FarField_StorePosition(fieldIds[sec]);
    }
    if (Data_Stream* out = FarField_FileStream(gainIds[sec])) {
      const std::size_t n = c.dir[sec].size() / 2;
      // The second bound stops at the last direction whose gain values are complete, which keeps
      // G[5] inside the list.
      for (std::size_t d = 0; d < n && (d + 1) * per <= c.gain[sec].size(); ++d) {
        const float* D = &c.dir[sec][2 * d];
        const float* G = &c.gain[sec][per * d];
        for (float x : {D[0], D[1], FarField_Level(D[0]), FarField_Level(D[1]), G[0], G[1], FarField_Level(G[0]),
                        FarField_Level(G[1])})
          out->writeF32(x);
        if (mode.sMatrix)
          for (float x : {G[2], G[3], FarField_Level(G[2]), FarField_Level(G[3]), G[4], G[5],
                          FarField_Level(G[4]), FarField_Level(G[5])})
            out->writeF32(x);
      }
      FarField_StorePosition(gainIds[sec]);
    }
  }
}
