/*
 * Computes the far field of a list of monostatic directions on the workers and turns it into
 * result records on process 0. MonoRCSFarField evaluates each direction and frequency and feeds
 * the sums into reductions that MonoRCSFarField_Connector receives. The connector then derives the
 * reference powers of that frequency and passes them with the field to FarField_MonoRecord, which
 * does the arithmetic without communication. Both sides have to walk directions and frequencies in
 * the same order and skip the same groups, since each reduction and barrier pairs with one on the
 * other side.
 */
#include "FarField_MonoRCS.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Eval.h"
#include "FarField_Results.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "power/poynting.h"
#include "sources/Case_PlaneWave.h"

// ---- workers ----

void MonoRCSFarField(int groupId) {
  const FarField_RequestRecord& q = FarField_Request;
  // With several groups and no output per excitation, only the all-excited group is evaluated. The
  // connector makes the same test; if only one side returned, the other would wait in its first
  // reduction.
  if (Group_Map.size() > 1 && groupId != Group_AllExcitedId && q.eachExcitation == 0) return;
  const Far_Time_RequestRecord& m = Mono_RCS_Request;
  if (m.count <= 0 || FarField_Freq_Count <= 0) return;
  const int threads = std::max(omp_get_max_threads(), 1);
  // One allocation serves the whole list; it is sized for the same thread count that is passed to
  // every evaluation below.
  FarField_ScratchPrepare(threads);
  for (int d = 0; d < m.count; ++d) {
    // The angles unchanged: a negative theta is not folded.
    const float theta = m.thetaList[std::size_t(d)], phi = m.phiList[std::size_t(d)];
    for (int fi = 0; fi < FarField_Freq_Count; ++fi) FarField_EvaluateDirection(theta, phi, fi, threads);
  }
  FarField_ScratchRelease();
}

// ---- process 0 ----

namespace {

// A logarithm that is not finite (a zero component or a zero normaliser)
// is written as -200, the value of a component without field.
float monoDb(double v) {
  const float l = float(10.0 * std::log10(v));
  return std::isfinite(l) ? l : -200.0f;
}

// Counts records with a nonzero excited flag, so passive ports in the list do not enter the port
// count used for S-parameters and TARC.
int countActiveLumped() {
  int n = 0;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) n += r->excited != 0 ? 1 : 0;
  return n;
}

int countExcitedWaveguide() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) n += r->excited != 0 ? 1 : 0;
  return n;
}

// A table that is too short for the index reads as 0 instead of running past its end.
float valueAt(const std::vector<float>& v, int k) {
  return k >= 0 && std::size_t(k) < v.size() ? v[std::size_t(k)] : 0.0f;
}

// Limits the TARC warnings to one per connector call, although the test is repeated for every
// direction and frequency.
bool g_monoTarcWarned = false;

}  // namespace

// Writes three blocks, for the first component, the second and the total, followed by sense, axial
// ratio and tilt. A plane wave gives 3 * 4 + 3 = 15 floats; otherwise 3 * 6 + 3 = 21, plus 6 for
// the forward-limited gains and 6 for the S-matrix gains, up to 33.
int FarField_MonoRecord(const float v[4], const FarField_WriterMode& mode, const FarField_MonoInputs& in,
                        float out[33]) {
  const float re1 = v[0], im1 = v[1], re2 = v[2], im2 = v[3];
  const double A1 = std::sqrt(double(re1) * re1 + double(im1) * im1);
  const double A2 = std::sqrt(double(re2) * re2 + double(im2) * im2);
  const double A = std::sqrt(A1 * A1 + A2 * A2);
  const double Ac[3] = {A1, A2, A};
  // The third phase is built from magnitudes, so both arguments are non-negative and it lies
  // between 0 and 90 degrees.
  const float phase[3] = {std::atan2(im1, re1) * Solver_RadToDegF, std::atan2(im2, re2) * Solver_RadToDegF,
                          std::atan2(std::sqrt(im1 * im1 + im2 * im2), std::sqrt(re1 * re1 + re2 * re2)) * Solver_RadToDegF};
  const float rootK = std::sqrt(in.K);
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    out[n++] = float(FarField_SafeDivide(double(float(Ac[c]) * in.amp), rootK));
    out[n++] = phase[c];
    if (mode.planeWave) {
      float r1 = 0.0f, r2 = 0.0f;
      // Without source power both levels stay 0, whereas a zero field with source power is written
      // as -200.
      if (double(in.K) > 1e-60) {
        if (Ac[c] == 0.0) {
          r1 = r2 = -200.0f;
        } else {
          const double e2 = double(in.Einc) * in.Einc;
          // sigma is the unnormalised cross-section: Ac = 1 and Einc = 1 in three dimensions give
          // 12.57, or 10.99 dB in r2. r1 is the same value divided by the wavelength squared (by
          // the wavelength in two dimensions), so at half a unit of wavelength it reads 17.01 dB.
          const double sigma = FarField_SafeDivide((mode.is2D ? Solver_TwoPi : Solver_FourPi) * Ac[c] * Ac[c], e2);
          r1 = monoDb((mode.is2D ? double(in.invLambda) : double(in.invLambda2)) * sigma);
          r2 = monoDb(sigma);
        }
      }
      out[n++] = r1;
      out[n++] = r2;
      continue;
    }
    // The two-dimensional factor is half the three-dimensional one, as with 2 pi and 4 pi above. U
    // serves as numerator for the directivity and all three gains, which differ only in the power
    // they divide by.
    const double U = Ac[c] * Ac[c] * (mode.is2D ? 0.008339034115999639 : 0.016678068231999278);
    float D = 0.0f, Ddb = 0.0f;
    if (std::fabs(in.Prad) > 1e-60) {
      const double d = U / in.Prad;
      D = float(d);
      Ddb = monoDb(d);
    }
    out[n++] = D;
    out[n++] = Ddb;
    // Gains of a zero source power are 0 with level 0.
    float G = 0.0f, Gdb = 0.0f, Gf = 0.0f, Gfdb = 0.0f, Gh = 0.0f, Ghdb = 0.0f;
    if (double(in.K) > 1e-60) {
      const double g = FarField_SafeDivide(U, in.K), gf = FarField_SafeDivide(U, in.g),
                   gh = FarField_SafeDivide(U, in.h);
      G = float(g);
      Gdb = monoDb(g);
      Gf = float(gf);
      Gfdb = monoDb(gf);
      Gh = float(gh);
      Ghdb = monoDb(gh);
    }
    out[n++] = G;
    out[n++] = Gdb;
    if (in.forwardLimited) {
      out[n++] = Gf;
      out[n++] = Gfdb;
    }
    if (mode.sMatrix) {
      out[n++] = Gh;
      out[n++] = Ghdb;
    }
  }
  const float delta = float(double(phase[0] - phase[1]) * Solver_Pi / 180.0);
  // Rounding can push the sum slightly below zero for a nearly circular field, and the clamp keeps
  // the square root real. For A1 = A2 = 1 with 90 degrees between them B is 0, the sum of squares
  // 2, and the ratio below comes out as 1.
  const float B = float(std::sqrt(std::max(0.0, A1 * A1 * A1 * A1 + A2 * A2 * A2 * A2 +
                                                    2.0 * A1 * A1 * A2 * A2 * std::cos(2.0 * double(delta)))));
  const double A2sum = A1 * A1 + A2 * A2;
  const float den = float(std::fabs(A2sum - double(B)));
  // 0 marks an exactly linear or zero field (a real axial ratio is >= 1).
  const float AR = den > 0.0f ? std::sqrt(float(std::fabs(A2sum + double(B))) / den) : 0.0f;
  const double d2 = A1 * A1 - A2 * A2;
  // The threshold avoids dividing by a vanishing difference of the squared amplitudes; equal
  // amplitudes therefore get tilt 0.
  const float tilt = std::fabs(d2) < 1e-10
                         ? 0.0f
                         : float(90.0 - std::atan(2.0 * A1 * A2 * double(std::cos(delta)) / d2) * 28.647890090942383);
  // sA and sB are the magnitudes of E1 + jE2 and E1 - jE2. For E1 = 1, E2 = j they are 0 and 2,
  // which gives the sense -1; equal magnitudes, as in a linear field, give +1.
  const float sA = std::sqrt((re1 - im2) * (re1 - im2) + (im1 + re2) * (im1 + re2));
  const float sB = std::sqrt((re1 + im2) * (re1 + im2) + (im1 - re2) * (im1 - re2));
  out[n++] = sA - sB >= 0.0f ? 1.0f : -1.0f;
  out[n++] = AR;
  out[n++] = tilt;
  return n;
}

int MonoRCSFarField_Connector(int groupId, int groupIndex, int) {
  const FarField_RequestRecord& s = FarField_Settings;
  const int G = int(Group_Map.size());
  if (groupId != Group_AllExcitedId && G > 1 && s.eachExcitation == 0) return 1;
  const FarField_WriterMode mode = FarField_CurrentMode();
  const bool hasS = mode.hasLumped || mode.hasWaveguide;
  std::printf(" \n");
  std::printf("Start Monostatic RCS Calculation.. \n");
  std::fflush(stdout);
  g_monoTarcWarned = false;
  const int Nl = countActiveLumped(), Nw = countExcitedWaveguide();
  const int Np = mode.hasLumped ? Nl : mode.hasWaveguide ? Nw : 0;
  const auto& Stab = mode.hasLumped ? s.lumpedS : s.waveguideS;
  FarField_PortTables t;
  t.S = &Stab;
  t.drivenPort = &s.excitedPort;
  t.incident = &s.voltageSpectra;
  t.portCount = Np;
  int mirrorAxes = 0;
  // Counts axes, not faces: symmetry on both ends of one axis is still a single doubling.
  for (int a = 0; a < 3; ++a) mirrorAxes += (s.symmetry[2 * a] != 0 || s.symmetry[2 * a + 1] != 0) ? 1 : 0;
  const int count = std::max(Mono_RCS_Settings.count, 0);
  for (int d = 0; d < count; ++d)
    for (int k = 0; k < s.freqCount; ++k) {
      const float f = s.freqList[std::size_t(k)];
      const double c0 = Solver_LightSpeed;
      FarField_MonoInputs in;
      in.invLambda = float(double(f) / c0);
      in.invLambda2 = float((double(f) / c0) * (double(f) / c0));
      const float J = float(std::sqrt(c0 / double(f)) * 0.707107);
      float e2 = 0.0f;
      const float P = FarField_SourcePower(k, &e2);
      if (mode.planeWave) in.Einc = std::sqrt(e2);
      in.amp = 1.0f;
      if (Case_PBCMode && PBC_PlaneWave_Connector)
        in.amp = std::sqrt(PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
                           PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta);
      if (mode.planeWave && PlaneWave_Excitation_Connector)
        in.amp = std::sqrt(PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta +
                           PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi);
      float K = std::fabs(P);
      float Lp = 0.0f;
      // Summed while K is still undoubled, since the port flux is taken relative to the source
      // power of the modelled part.
      if (s.enabled && s.freqCount != 0)
        for (const PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next)
          if (r->portAttached == 1) Lp += valueAt(r->portFlux, k) * K;
      for (int a = 0; a < mirrorAxes; ++a) K *= 2.0f;
      const float dAcc = hasS ? valueAt(s.inputPower, k) : std::fabs(K - valueAt(s.sourceLoss, k) - Lp);
      // fm is what is left after reflection at the driven port, e what is left after all ports.
      // With 0.1 reflected, 0.2 coupled elsewhere and dAcc = 0.9 they are 0.9 and 0.7, giving g =
      // 0.7 and h = 1.0.
      double e = 1.0, fm = 1.0;
      const double Prad = std::size_t(k) < FarField_Power.size() ? FarField_Power[std::size_t(k)] : 0.0;
      double g = 0.0, h = 0.0;
      if (G > 1 && groupId == Group_AllExcitedId) {
        float T2 = 0.0f;
        int info = 0;
        // For the all-excited group groupIndex serves as the number of single groups, and the
        // solve needs one port for each. Otherwise T2 stays 0 and h equals g.
        if (Np > 0 && Np == groupIndex) {
          if (!FarField_TarcSolve(t, Np, k, &T2, &info) && !g_monoTarcWarned) {
            std::printf("Warning: the TARC system of %d ports cannot be solved (info %d); TARC is taken as 0.\n", Np,
                        info);
            std::fflush(stdout);
            g_monoTarcWarned = true;
          }
        } else if (Np > 0 && !g_monoTarcWarned) {
          std::printf("Warning: TARC needs one port per excitation group, but %d ports and %d groups were found; "
                      "TARC is taken as 0.\n",
                      Np, groupIndex);
          std::fflush(stdout);
          g_monoTarcWarned = true;
        }
        FarField_StoreTarcPosition();
        g = dAcc;
        h = FarField_SafeDivide(dAcc, 1.0 - double(T2));
      } else {
        if (hasS) {
          const int drv = t.driven(groupIndex);
          fm = 1.0 - double(std::norm(t.s(groupIndex, drv, k)));
          e = 1.0;
          const int ports = mode.hasLumped ? Nl : Nw;
          for (int p = 0; p < ports; ++p) e -= double(std::norm(t.s(groupIndex, p, k)));
        }
        if (G <= 1) {
          g = std::min(double(dAcc), Prad);
          h = FarField_SafeDivide(dAcc, fm);
          if (h > K / 2.0 || h <= 0.0) h = K / 2.0;
        } else {
          g = FarField_SafeDivide(e * dAcc, fm);
          if (g > Prad) g = Prad;
          h = FarField_SafeDivide(dAcc, fm);
        }
      }
      // With S-parameters dAcc comes from inputPower, which has no mirror factor applied here;
      // without them it was derived from the already doubled K.
      if (hasS)
        for (int a = 0; a < mirrorAxes; ++a) {
          g *= 2.0;
          h *= 2.0;
        }
      in.K = K;
      in.g = float(g);
      in.h = float(h);
      in.Prad = Prad;
      in.forwardLimited = mode.hasLumped != mode.hasWaveguide;
      float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      // Process 0 contributes zeros, so x becomes the sum over the workers. The order is Re and Im
      // of theta, then of phi, as in FarField_EvaluateDirection.
      for (float& x : v) {
        const float zero = 0.0f;
        Comm_Reduce(&zero, &x, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
      }
      Comm_Barrier(Mpi_ActiveComm);
      if (Case_Is2D)
        for (int c = 0; c < 4; c += 2) {
          const float re = v[c], im = v[c + 1];
          // Multiplies each complex value by (-1 + j) J, a turn of 135 degrees and a scaling by
          // the square root of the wavelength. re and im are copied first because both results
          // need both old values.
          v[c] = (-re - im) * J;
          v[c + 1] = (re - im) * J;
        }
      float record[33];
      const int n = FarField_MonoRecord(v, mode, in, record);
      // The reductions are already done at this point, so a file that is not open costs only the
      // record and leaves the workers in step.
      if (Data_Stream* out = FarField_FileStream(FF_MonoStaticRcs)) {
        for (int i = 0; i < n; ++i) out->writeF32(record[i]);
        FarField_StorePosition(FF_MonoStaticRcs);
      }
      std::printf("Frequency = %.3e Hz\n", double(f));
      std::fflush(stdout);
    }
  return 1;
}
