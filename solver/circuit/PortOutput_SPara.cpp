// Process 0's waveguide-port S-parameters: at the end of a run (and at
// every intermediate write) the modal impedances and S-parameters in
// Port_S_Para_Output.dat, one record per run overwritten in place, with
// Optimization/S_para_opt.dat in port-scan cases.  The writer also runs in
// a check mode at every convergence window end.
#include <QFile>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Case_PortOutput.h"
#include "Circuit_Output.h"
#include "LumpedWavePort.h"
#include "Port_Ecc.h"
#include "Port_ResultFile.h"
#include "PortOutput_Detail.h"
#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "case/Opt_Parameters.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "frame/Time_Signal.h"
#include "index/OutputIndex.h"
#include "materials/Material.h"
#include "ports/PMLTerminator.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"

using cf = std::complex<float>;
using cd = std::complex<double>;

using namespace PortOut;


namespace {

// The run's sample window: the last W samples of a periodic source.
std::vector<float> window(const std::vector<float>& x, std::size_t L) {
  // The length is cut to what the vector holds, so a caller may pass another signal's length. Two
  // signals windowed with the same L that both hold L samples cover the same time steps, which a
  // ratio of their spectra needs.
  L = std::min(L, x.size());
  std::size_t first = 0;
  // With L = 1000 and Conv_WindowSteps = 200, first becomes 800 and samples 800 to 999 are kept. A
  // source that is not periodic, or a run no longer than the window, keeps everything from sample
  // 0.
  if (Source_Periodic && Conv_WindowSteps > 0 && L > std::size_t(Conv_WindowSteps))
    first = L - std::size_t(Conv_WindowSteps);
  std::vector<float> out;
  out.reserve(L - first);
  for (std::size_t i = first; i < L; ++i) out.push_back(x[i]);
  return out;
}

void transform(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  Spectrum_DFT(window(x, L), out, Case_FieldFrequencies, frequencyCount(), Case_TimeStepUpdate);
}

// Same windowing as transform, but at the far-field request's own frequencies. The list is copied
// and resized to the requested count so that the DFT finds that many entries even when the stored
// list is shorter; the added ones are 0.
void farTransform(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  const int nff = FarField_Settings.freqCount;
  std::vector<float> freqs(FarField_Settings.freqList.begin(), FarField_Settings.freqList.end());
  freqs.resize(std::size_t(std::max(nff, 0)), 0.0f);
  Spectrum_DFT(window(x, L), out, freqs.data(), nff, Case_TimeStepUpdate);
}

// The currents come from H, sampled half a step before the voltages' E
// (Spectrum_AlignCurrent): a lossless guide's impedance is then real.  The
// waves V -+ Z I of the modal S-parameters do not change.
void transformCurrent(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  transform(x, L, out);
  Spectrum_AlignCurrent(out, Case_FieldFrequencies, std::size_t(std::max(frequencyCount(), 0)), Case_TimeStepUpdate);
}

// Far-field counterpart of transformCurrent. The spectrum has to exist before it is aligned,
// because the half-step correction works in place on out.
void farTransformCurrent(const std::vector<float>& x, std::size_t L, std::vector<cf>& out) {
  farTransform(x, L, out);
  const std::vector<float>& freqs = FarField_Settings.freqList;
  Spectrum_AlignCurrent(out, freqs.data(), freqs.size(), Case_TimeStepUpdate);
}

// A valid frequency count alone is not enough: at least one cut, the 3D pattern or the mono RCS
// must be requested before the far-field tables are filled.
bool farFieldCondition() {
  return FarField_Settings.enabled && FarField_Settings.freqCount >= 1 &&
         (FarField_Settings.phiCut || FarField_Settings.thetaCut || FarField_Settings.threeD ||
          Mono_RCS_Settings.enabled);
}

// Makes room for group g and excited-port index e before the tables are indexed. The outer tables
// only grow, so results stored for other groups and ports survive; call it before writing to any
// of them.
void sizeFarTables(std::size_t g, std::size_t e) {
  const std::size_t nff = std::size_t(std::max(FarField_Settings.freqCount, 0));
  FarField_RequestRecord& F = FarField_Settings;
  if (F.excitedPort.size() <= g) F.excitedPort.resize(g + 1, 0);
  if (F.waveguideS.size() <= g) F.waveguideS.resize(g + 1);
  if (F.waveguideS[g].size() <= e) F.waveguideS[g].resize(e + 1);
  F.waveguideS[g][e].resize(nff);
  F.inputPower.resize(nff, 0.0f);
  // The rows of voltageSpectra are indexed by the group in the port-by-port runs and by the
  // excited port in allExcitedPower, so the table must cover the larger of the two: g = 1 and e =
  // 3 give 4 rows.
  const std::size_t rows = std::max(g, e) + 1;
  if (F.voltageSpectra.size() < rows) F.voltageSpectra.resize(rows);
  for (auto& row : F.voltageSpectra) row.resize(nff);
}

// Packs a polar value into a complex: the real part becomes the magnitude, the imaginary part the
// phase in degrees. S = 0 + 0.5i returns (0.5, 90). Everything that later reads sParameter relies
// on this form, so it must not be used there as an ordinary complex number.
cf magnitudePhase(cf S) {
  float m = std::sqrt(S.real() * S.real() + S.imag() * S.imag());
  // An S that is not a number (a port that received nothing: 0 / 0) is
  // written with the magnitude 1 of the rule and the phase 0.
  const float phase = std::isfinite(m) ? std::atan2(S.imag(), S.real()) * 57.29578f : 0.0f;
  // Magnitudes above 1 are cut to 1 while their phase is kept, so the dB values derived from them
  // do not exceed 0.
  if (m > 1.0f || !std::isfinite(m)) m = 1.0f;
  return cf(m, phase);
}

// sqrt((a b) / (c d)) with the quotient in double precision.
cf modalImpedance(cf a, cf b, cf c, cf d) {
  const cf num = a * b, den = c * d;
  // Products of weak spectra can be tiny. A denominator of 1e-25 has a square of 1e-50, below the
  // range of a float, while a double still holds it.
  return std::sqrt(cf(cd(num) / cd(den)));
}

// ---- the drawn port planes ----
//
// A port measures its modal waves on a plane of its own: inside its
// terminator box behind the port plane, or a few cells from the port plane
// on the model's side.  The waves are carried back to the drawn port plane
// with the mode's propagation constant on the grid, so that every S refers
// to the planes the user drew.

const float* cellWidths(int axis) {
  return axis == 0 ? Grid_CellWidthX : (axis == 1 ? Grid_CellWidthY : Grid_CellWidthZ);
}

// Sum and count of the cell widths of the port face along a transverse axis.
double faceExtent(int axis, int start, int nodes, int& cells) {
  // A face of n nodes has n - 1 cells: start = 10 and nodes = 5 visit cells 10 to 13. Cells
  // outside the grid add neither width nor count, so a positive sum guarantees cells >= 1, and
  // gridCutoff2 can divide by it.
  const float* w = cellWidths(axis);
  cells = 0;
  double sum = 0.0;
  for (int i = start; i + 1 < start + nodes; ++i)
    if (w && i >= 0 && i < Case_CellCount[axis]) sum += double(w[i]), ++cells;
  return sum;
}

// The squared cut-off wave number of a mode on the grid.  The case's
// cut-off frequency gives it in the port's medium; for an analytic
// rectangular guide the mode's indices give the grid's own value instead
// (each transverse wave number sin-corrected for the mean cell of its axis),
// taken from the pairing of the indices with the face's axes that the
// cut-off confirms.
double gridCutoff2(const PortOutputRecord& r, std::size_t m) {
  if (m >= r.guideModes.size()) return 0.0;
  const PortOutputRecord::GuideMode& g = r.guideModes[m];
  // A mode of kind 2 is given no cut-off, so its wave number along the axis is that of the filling
  // medium.
  if (g.kind == 2) return 0.0;
  // The wave number 2 pi f sqrt(eps mu) / c at the cut-off frequency, with eps and mu relative to
  // vacuum.
  const double kcut = 2.0 * Solver_Pi * double(g.cutoff) *
                      std::sqrt(double(r.mediumEps) * double(r.mediumMu)) / Solver_LightSpeed;
  const double fromCutoff = kcut * kcut;
  if (!g.rectangular) return fromCutoff;
  int nh = 0, nv = 0;
  // The face's two axes follow the port axis cyclically: for axis 2, h runs along axis 0 and v
  // along axis 1.
  const double a = faceExtent((r.axis + 1) % 3, r.hStart, r.hCount, nh);
  const double b = faceExtent((r.axis + 2) % 3, r.vStart, r.vCount, nv);
  if (!(a > 0.0) || !(b > 0.0)) return fromCutoff;
  auto continuous = [](int i, double len) { return double(i) * Solver_Pi / len; };
  // Wave number that central differences see for i half waves over len. One half wave over a
  // length of 10 in 10 cells gives 2 sin(pi / 20) = 0.31287, against the continuous 0.31416.
  auto onGrid = [](int i, double len, int cells) {
    const double d = len / cells;
    return 2.0 / d * std::sin(double(i) * Solver_Pi * d / (2.0 * len));
  };
  double best = -1.0, value = fromCutoff;
  // Tries the indices as (m, n) and then as (n, m), and keeps the pairing whose continuous cut-off
  // lies nearer the given one. On a tie the first pairing stays.
  for (int swap = 0; swap < 2; ++swap) {
    const int i = swap ? g.n : g.m, j = swap ? g.m : g.n;
    const double kx = continuous(i, a), ky = continuous(j, b);
    const double miss = std::fabs(kx * kx + ky * ky - fromCutoff);
    if (best < 0.0 || miss < best) {
      best = miss;
      const double gx = onGrid(i, a, nh), gy = onGrid(j, b, nv);
      value = gx * gx + gy * gy;
    }
  }
  // The grid value is trusted only if the continuous formula meets the case's cut-off within 2
  // percent of the squared wave number, about 1 percent in frequency. Otherwise the indices do not
  // describe this face and the given cut-off is used.
  return best <= 0.02 * fromCutoff ? value : fromCutoff;
}

// The phase (radians) a wave of mode m gathers at frequency f over the
// cells between port r's measuring plane and its drawn plane, positive
// when the measuring plane lies behind the drawn plane (away from the
// model); 0 below the grid's cut-off (an evanescent mode is left as
// measured).
double drawnPhase(const PortOutputRecord& r, std::size_t m, double f) {
  const float* w = cellWidths(r.axis);
  const int N = Case_CellCount[r.axis];
  if (!w || N <= 0) return 0.0;
  const double dt = double(Case_TimeStepUpdate);
  // Wave number of the leapfrog time stepping: omega dt / 2 equals pi f dt. It must be paired with
  // the grid's spatial corrections, or the phase would drift from that of the simulated wave as
  // the number of cells grows.
  const double kt = 2.0 / (Solver_LightSpeed * dt) * std::sin(Solver_Pi * f * dt);
  const double s2 = kt * kt * double(r.mediumEps) * double(r.mediumMu) - gridCutoff2(r, m);
  // Written as a negated comparison so that a value that is not a number also ends with phase 0.
  if (!(s2 > 0.0)) return 0.0;
  const double s = std::sqrt(s2);
  // Inverts the grid relation sin(beta w / 2) = s w / 2 for one cell and adds beta w. With x = 0.1
  // the cell adds 2 asin(0.1) = 0.20033 radians instead of 0.2. For x of 1 or more the cell
  // carries no propagating wave, and the caller drops the whole correction.
  auto cell = [&](double width, double& phase) {
    const double x = 0.5 * width * s;
    if (!(x < 1.0)) return false;
    phase += 2.0 * std::asin(x);
    return true;
  };
  double phase = 0.0;
  if (r.terminated) {
    // Inside the box: cells as wide as the model-side cell at the plane.
    const int direction = r.excited ? r.positive : !r.positive;
    // The depth comes from the terminator itself, so this correction follows any change in where
    // it places the measuring plane. The port's shift counts only for an excited port.
    const int depth = PMLTerminator_MeasureDepth(direction, r.excited != 0, r.excited ? r.shiftCells : 0);
    // On the positive direction the cell starting at the port plane is taken, otherwise the one
    // before it. The clamp keeps a plane on the grid's edge inside the width array.
    const int c = std::clamp(direction ? r.portPlane : r.portPlane - 1, 0, N - 1);
    for (int i = 0; i < depth; ++i)
      if (!cell(double(w[c]), phase)) return 0.0;
    return phase;
  }
  // Real grid cells between the two planes, whichever comes first. The sum is returned negated
  // because this measuring plane lies on the model's side; equal planes give 0.
  for (int i = std::min(r.portPlane, r.refPlane); i < std::max(r.portPlane, r.refPlane); ++i)
    if (i >= 0 && i < N && !cell(double(w[i]), phase)) return 0.0;
  return -phase;
}

// A factor of magnitude 1, exp(i phase). It turns only the phase of S, so magnitudes, dB values
// and the convergence tests do not depend on it, and a zero phase leaves S as measured.
cf drawnFactor(const PortOutputRecord& r, std::size_t m, std::size_t j) {
  const double phase = drawnPhase(r, m, double(Case_FieldFrequencies[j]));
  return cf(cd(std::cos(phase), std::sin(phase)));
}

// The port with key d that drives the run. Only an excited value of exactly 1 qualifies here,
// while other loops accept any non-zero value. Returns null when there is none, which callers must
// test.
const PortOutputRecord* referencePort(int d) {
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    if (r->excited == 1 && r->key == d) return r;
  return nullptr;
}

// The sample vectors of a record's mode: V, V', I, I' (path mode: V, I).
struct Samples {
  const std::vector<float>*V, *dV, *I, *dI;
};
Samples samplesOf(const PortOutputRecord& r, std::size_t m) {
  // A mode that the record does not hold yields this shared empty vector, so callers can
  // dereference all four pointers without a test. It is static because the returned pointers
  // outlive the call.
  static const std::vector<float> none;
  Samples s{&none, &none, &none, &none};
  if (Port_Output_PathMode) {
    if (m < r.pathVoltage.size()) s.V = &r.pathVoltage[m], s.I = &r.pathCurrent[m];
  } else if (m < r.voltage.size()) {
    s = {&r.voltage[m], &r.voltageDerivative[m], &r.current[m], &r.currentDerivative[m]};
  }
  return s;
}

// Copies only the overlap of spectrum and row. The table is not resized, and a port index outside
// it is ignored.
void storeSpectrum(std::vector<std::vector<cf>>& table, std::size_t p, const std::vector<cf>& s) {
  if (p >= table.size()) return;
  for (std::size_t j = 0; j < s.size() && j < table[p].size(); ++j) table[p][j] = s[j];
}

void allExcitedPower() {
  if (!farFieldCondition()) return;
  FarField_RequestRecord& F = FarField_Settings;
  // Cleared first because the loop below adds each excited port's power.
  F.inputPower.assign(std::size_t(F.freqCount), 0.0f);
  std::size_t e = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
    if (!r->excited) continue;
    const Samples s = samplesOf(*r, 0);
    std::vector<cf> V, I;
    farTransform(*s.V, s.V->size(), V);
    farTransformCurrent(*s.I, s.V->size(), I);
    sizeFarTables(0, e);
    F.waveguidePortFlag = 1;
    F.voltageSpectra[e] = V;
    // Time-average power of mode 0 from peak phasors, 0.5 Re(V conj(I)): V = 2 and I = 0.5 give
    // 0.5. The sum over the excited ports is the total input power of the run in which they are
    // driven together.
    for (std::size_t k = 0; k < V.size() && k < I.size(); ++k)
      F.inputPower[k] += 0.5f * (V[k] * std::conj(I[k])).real();
    ++e;
  }
}

// The dB pass, the power tests of the check mode and the two records of
// the write mode, shared by both measurement modes.
void finish(int c, int g, int* flag, bool write) {
  const std::size_t nf = std::size_t(frequencyCount());
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
    for (std::size_t m = 0; m < r->sParameter.size(); ++m) {
      std::vector<float>& db = r->sParameterDb[m];
      db.assign(nf, 0.0f);
      float lo = 1e20f, hi = -1e20f;
      for (std::size_t j = 0; j < nf && j < r->sParameter[m].size(); ++j) {
        // The real part is already the magnitude: 0.5 gives -6.02 dB, and 0 gives minus infinity.
        db[j] = 20.0f * std::log10(r->sParameter[m][j].real());
        if (std::isfinite(db[j])) {
          lo = std::min(lo, db[j]);
          hi = std::max(hi, db[j]);
        }
      }
      // A magnitude of 0 has no finite dB value, so it takes the lowest finite one of the same
      // curve, which keeps the curve plottable.
      for (float& x : db)
        if (!std::isfinite(x)) x = x < 0.0f ? lo : hi;
    }
  if (!write) {
    const std::size_t P = std::size_t(Port_Output_Count());
    // For each frequency the squared mode 0 magnitudes of the ports are summed: rows of 0.6 and
    // 0.8 give 0.36 + 0.64 = 1. The sum is compared with the one stored last and then replaces it
    // for the next comparison.
    for (std::size_t j = 0; j < nf; ++j) {
      float s = 0.0f;
      for (std::size_t p = 0; p < P; ++p)
        if (const std::vector<float>* row = prevRow(c, g, p, 0))
          if (j < row->size()) s += (*row)[j] * (*row)[j];
      if (j < Conv_PortPowerSum.size()) {
        const float d = std::fabs(s - Conv_PortPowerSum[j]);
        // The test is negated so that a difference that is not a number also counts as not
        // converged. The flag is only ever cleared here, so one failing frequency is enough.
        if (!(Conv_Threshold > d)) *flag = 0;
        Conv_Value = std::max(Conv_Value, d);
        Conv_SParaValue = std::max(Conv_SParaValue, d);
        Conv_PortPowerSum[j] = s;
      }
    }
    // Power balance over all ports. x starts at 1 and takes the smallest sum, so only missing
    // power counts: a lowest sum of 0.98 gives d = 0.02, while sums above 1 give 0.
    if (Conv_PowerCheck && !Source_WindowEnabled && P > 1) {
      float x = 1.0f;
      for (std::size_t j = 0; j < nf && j < Conv_PortPowerSum.size(); ++j) x = std::min(x, Conv_PortPowerSum[j]);
      const float d = std::fabs(x - 1.0f);
      if (!(Conv_Threshold > d)) *flag = 0;
      Conv_Value = std::max(Conv_Value, d);
      Conv_PowerValue = std::max(Conv_PowerValue, d);
    }
    return;
  }
  // S-parameters are written only when a single excitation group exists. Otherwise the record
  // holds just the impedances.
  const bool full = Port_Excitation_GroupCount == 1 && nf > 0;
  for (std::size_t j = 0; j < nf; ++j)
    for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next)
      for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
        if (!g_sPara.open()) continue;
        const cf S = m < r->sParameter.size() && j < r->sParameter[m].size() ? r->sParameter[m][j] : cf(0, 0);
        const cf Z = m < r->impedance.size() && j < r->impedance[m].size() ? r->impedance[m][j] : cf(0, 0);
        const float db = m < r->sParameterDb.size() && j < r->sParameterDb[m].size() ? r->sParameterDb[m][j] : 0;
        Data_Stream& o = *g_sPara.stream;
        if (full) {
          o.writeF32(S.real());
          o.writeF32(db);
          o.writeF32(S.imag());
        }
        o.writeF32(Z.real());
        o.writeF32(Z.imag());
      }
  flushChecked(g_sPara);
  if (Case_PortScan && full && g_sParaOpt.open()) {
    // Here the ports follow the order of Group_Map rather than that of the list, and each S goes
    // back from magnitude and degrees to real and imaginary parts: (0.5, 90) is written as about 0
    // and 0.5.
    for (std::size_t j = 0; j < nf; ++j)
      for (int id : Group_Map)
        for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) {
          if (r->key != id) continue;
          for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)); ++m) {
            const cf S = m < r->sParameter.size() && j < r->sParameter[m].size() ? r->sParameter[m][j] : cf(0, 0);
            g_sParaOpt.stream->writeF32(S.real() * std::cos(S.imag() * 0.017453292f));
            g_sParaOpt.stream->writeF32(S.real() * std::sin(S.imag() * 0.017453292f));
          }
        }
  }
  flushChecked(g_sParaOpt);
}

}  // namespace

// Handles one excitation d of group g. Mode 1 writes the results; any other mode only checks
// convergence and reports through flag, which starts at 1 and is cleared by a failed test.
// Conv_Value is not reset here, so it keeps the largest deviation across calls.
void Port_Output_SPara_Connector(int c, int d, int g, int* flag, int lastCheckStep, int mode) {
  if (Port_Output_PathMode) {
    Port_Output_SParaPath_Connector(c, d, g, flag, lastCheckStep, mode);
    return;
  }
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool write = mode == 1;
  const int G = int(Group_Map.size());
  // With all ports driven together there is no single incident wave to divide by, so no S is
  // formed; only the input power for the far field is gathered. The flag stays 1.
  if (d == Group_AllExcitedId && G > 1) {
    if (write && Port_Excitation_GroupCount == 1) allExcitedPower();
    return;
  }
  const PortOutputRecord* X = referencePort(d);
  if (!X || !g_initialised) return;
  const std::size_t nf = std::size_t(frequencyCount());
  const bool far = write && farFieldCondition() && Port_Excitation_GroupCount == 1 && nf > 0;
  FarField_RequestRecord& F = FarField_Settings;
  const Samples ref = samplesOf(*X, 0);
  std::size_t p = 0, e = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    // Zero-based index of this port among the excited ones. The counter moves on after the mode
    // loop, and the far-field tables use this index, not the list position p.
    const std::size_t ep = e;
    for (std::size_t m = 0; m < std::size_t(std::max(r->modeCount, 0)) && m < r->sParameter.size(); ++m) {
      // The values are appended below, so the old ones must go first or the results of several
      // calls would pile up.
      r->sParameter[m].clear();
      r->impedance[m].assign(nf, cf(0.0f, 0.0f));
      std::vector<float>* row = write ? nullptr : prevRow(c, g, p, m);
      const Samples own = samplesOf(*r, m);
      // The driving port's signals are cut to this port's length, so that both spectra in a
      // quotient come from the same window.
      const std::size_t L = own.V->size();
      std::vector<cf> A, B, C, D;
      transform(*ref.V, L, A);
      transform(*ref.dV, L, B);
      transformCurrent(*ref.I, L, C);
      transformCurrent(*ref.dI, L, D);
      if (r == X) {
        storeSpectrum(Port_Output_SpecSourceV, p, A);
        storeSpectrum(Port_Output_SpecSourceDV, p, B);
        storeSpectrum(Port_Output_SpecSourceI, p, C);
        storeSpectrum(Port_Output_SpecSourceDI, p, D);
        // The source spectra above belong to mode 0. A higher mode of the driving port takes its
        // reflection from its own voltages and currents.
        if (m > 0) {
          transform(*own.V, L, A);
          transform(*own.dV, L, B);
          transformCurrent(*own.I, L, C);
          transformCurrent(*own.dI, L, D);
        }
        for (std::size_t j = 0; j < nf; ++j) {
          const cf Z = modalImpedance(A[j], B[j], C[j], D[j]);
          const cf carry = drawnFactor(*r, m, j);
          // Reflected over incident wave. The wave crosses the gap between the measuring and the
          // drawn plane on its way in and again on its way out, hence the squared factor.
          const cf S = (A[j] - Z * C[j]) / (A[j] + Z * C[j]) * (carry * carry);
          r->impedance[m][j] = Z;
          r->sParameter[m].push_back(magnitudePhase(S));
          if (row) Port_CheckValue(row, j, r->sParameter[m].back().real(), flag);
        }
      } else {
        std::vector<cf> E, Gs, Fs, H;
        transform(*own.V, L, E);
        transform(*own.dV, L, Gs);
        transformCurrent(*own.I, L, Fs);
        transformCurrent(*own.dI, L, H);
        storeSpectrum(Port_Output_SpecSourceV, p, A);
        storeSpectrum(Port_Output_SpecSourceDV, p, B);
        storeSpectrum(Port_Output_SpecSourceI, p, C);
        storeSpectrum(Port_Output_SpecSourceDI, p, D);
        storeSpectrum(Port_Output_SpecV, p, E);
        storeSpectrum(Port_Output_SpecDV, p, Gs);
        storeSpectrum(Port_Output_SpecI, p, Fs);
        storeSpectrum(Port_Output_SpecDI, p, H);
        for (std::size_t j = 0; j < nf; ++j) {
          const cf Z1 = modalImpedance(A[j], B[j], C[j], D[j]);
          const cf Z2 = modalImpedance(E[j], Gs[j], Fs[j], H[j]);
          // The transmitted wave crosses one gap at the driving port and one at the receiving
          // port, so each port contributes its own factor once. The driving port's is that of mode
          // 0.
          const cf S = cf(cd(E[j] + Z2 * Fs[j]) / cd(A[j] + Z1 * C[j]) * cd(drawnFactor(*X, 0, j)) *
                          cd(drawnFactor(*r, m, j)));
          // A port without field has no impedance of its own: 0.
          r->impedance[m][j] = std::isfinite(Z2.real()) && std::isfinite(Z2.imag()) ? Z2 : cf(0.0f, 0.0f);
          r->sParameter[m].push_back(magnitudePhase(S));
          if (row) Port_CheckValue(row, j, r->sParameter[m].back().real(), flag);
        }
      }
      // The far-field tables hold mode 0 of the excited ports only.
      if (far && m == 0 && (r == X || r->excited)) {
        sizeFarTables(std::size_t(g), ep);
        std::vector<cf> a, b, cc, dd;
        farTransform(*ref.V, L, a);
        farTransform(*ref.dV, L, b);
        farTransformCurrent(*ref.I, L, cc);
        farTransformCurrent(*ref.dI, L, dd);
        if (r == X) {
          std::fill(F.inputPower.begin(), F.inputPower.end(), 0.0f);
          F.excitedPort[std::size_t(g)] = int32_t(ep);
          F.waveguidePortFlag = 1;
          for (std::size_t k = 0; k < a.size(); ++k) {
            const cf Z = modalImpedance(a[k], b[k], cc[k], dd[k]);
            // Stored as a plain complex ratio at the measuring planes, without the drawn-plane
            // factor and without the magnitude and phase packing used for sParameter.
            F.waveguideS[std::size_t(g)][ep][k] = (a[k] - Z * cc[k]) / (a[k] + Z * cc[k]);
            F.inputPower[k] = 0.5f * (a[k] * std::conj(cc[k])).real();
            F.voltageSpectra[std::size_t(g)][k] = a[k];
          }
        } else {
          std::vector<cf> e2, g2, f2, h2;
          farTransform(*own.V, L, e2);
          farTransform(*own.dV, L, g2);
          farTransformCurrent(*own.I, L, f2);
          farTransformCurrent(*own.dI, L, h2);
          for (std::size_t k = 0; k < a.size(); ++k) {
            const cf Z1 = modalImpedance(a[k], b[k], cc[k], dd[k]);
            const cf Z2 = modalImpedance(e2[k], g2[k], f2[k], h2[k]);
            F.waveguideS[std::size_t(g)][ep][k] = (e2[k] + Z2 * f2[k]) / (a[k] + Z1 * cc[k]);
          }
        }
      }
    }
    if (r->excited) ++e;
  }
  // Runs after the port loop because the power tests need the values of every port, and the file
  // record holds them all.
  finish(c, g, flag, write);
}

// Path mode: voltage and current come from integration paths, so the waves refer to a fixed 50 ohm
// instead of a modal impedance, and only mode 0 is handled. No drawn-plane factor is applied.
void Port_Output_SParaPath_Connector(int c, int d, int g, int* flag, int, int mode) {
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool write = mode == 1;
  const int G = int(Group_Map.size());
  if (d == Group_AllExcitedId && G > 1) {
    if (write && Port_Excitation_GroupCount == 1) allExcitedPower();
    return;
  }
  const PortOutputRecord* X = referencePort(d);
  if (!X || !g_initialised) return;
  const std::size_t nf = std::size_t(frequencyCount());
  const bool far = write && farFieldCondition() && Port_Excitation_GroupCount == 1 && nf > 0;
  FarField_RequestRecord& F = FarField_Settings;
  // The square root of 50 and its inverse. The waves are V / sqrt(50) -+ sqrt(50) I; the usual
  // factor 1/2 is left out because it cancels in every quotient.
  const float root = 7.071068f, invRoot = 1.0f / std::sqrt(50.0f);
  const Samples ref = samplesOf(*X, 0);
  std::size_t p = 0, e = 0;
  for (PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next, ++p) {
    const std::size_t ep = e;
    // Counted before the skip below, so a port without an S table still takes its place among the
    // excited ports and the later indices stay right.
    if (r->excited) ++e;
    if (r->sParameter.empty()) continue;
    r->sParameter[0].clear();
    r->impedance[0].assign(nf, cf(0.0f, 0.0f));
    std::vector<float>* row = write ? nullptr : prevRow(c, g, p, 0);
    const Samples own = samplesOf(*r, 0);
    const std::size_t L = own.V->size();
    std::vector<cf> V1, I1;
    transform(*ref.V, L, V1);
    transformCurrent(*ref.I, L, I1);
    storeSpectrum(Port_Output_SpecSourceV, p, V1);
    storeSpectrum(Port_Output_SpecSourceI, p, I1);
    std::vector<cf> V2, I2;
    if (r != X) {
      transform(*own.V, L, V2);
      transformCurrent(*own.I, L, I2);
      storeSpectrum(Port_Output_SpecV, p, V2);
      storeSpectrum(Port_Output_SpecI, p, I2);
    }
    for (std::size_t j = 0; j < nf; ++j) {
      const cf a1 = V1[j] * invRoot + root * I1[j];
      cf S, Z;
      if (r == X) {
        Z = V1[j] / I1[j];
        // With V = 50 and I = 1 both terms are 7.07, so S is 0 and Z is 50: a matched port.
        S = (V1[j] * invRoot - root * I1[j]) / a1;
      } else {
        Z = V2[j] / I2[j];
        S = (V2[j] * invRoot + root * I2[j]) / a1;
      }
      r->impedance[0][j] = Z;
      r->sParameter[0].push_back(magnitudePhase(S));
      if (row) Port_CheckValue(row, j, r->sParameter[0].back().real(), flag);
    }
    if (far && (r == X || r->excited)) {
      sizeFarTables(std::size_t(g), ep);
      std::vector<cf> a, b;
      farTransform(*ref.V, L, a);
      farTransformCurrent(*ref.I, L, b);
      if (r == X) {
        std::fill(F.inputPower.begin(), F.inputPower.end(), 0.0f);
        F.excitedPort[std::size_t(g)] = int32_t(ep);
        F.waveguidePortFlag = 1;
        for (std::size_t k = 0; k < a.size(); ++k) {
          F.waveguideS[std::size_t(g)][ep][k] = (a[k] * invRoot - root * b[k]) / (a[k] * invRoot + root * b[k]);
          F.inputPower[k] = 0.5f * (a[k] * std::conj(b[k])).real();
          F.voltageSpectra[std::size_t(g)][k] = a[k];
        }
      } else {
        std::vector<cf> v2, i2;
        farTransform(*own.V, L, v2);
        farTransformCurrent(*own.I, L, i2);
        for (std::size_t k = 0; k < a.size(); ++k)
          F.waveguideS[std::size_t(g)][ep][k] =
              (v2[k] * invRoot + root * i2[k]) / (a[k] * invRoot + root * b[k]);
      }
    }
  }
  finish(c, g, flag, write);
}
