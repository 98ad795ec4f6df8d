// The input power of one far-field frequency, the power and efficiency
// files, the normalisation tables and the TARC of the all-excited group.
#include <complex>
// Both macros have to precede lapacke.h, which otherwise picks its own complex types; with them
// the std::complex vectors go to LAPACKE without casts.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Results.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "frame/Run_Values.h"
#include "power/poynting.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"

using cf = std::complex<float>;

// Table element by excited group, port and frequency. A missing table or an index outside it
// yields 0, so callers can loop over the port count without checking the shape.
std::complex<float> FarField_PortTables::s(int g, int p, int k) const {
  if (!S || g < 0 || std::size_t(g) >= S->size()) return {};
  const auto& row = (*S)[std::size_t(g)];
  if (p < 0 || std::size_t(p) >= row.size() || k < 0 || std::size_t(k) >= row[std::size_t(p)].size()) return {};
  return row[std::size_t(p)][std::size_t(k)];
}

// Falls back to port 0 when the group has no entry.
int FarField_PortTables::driven(int g) const {
  if (!drivenPort || g < 0 || std::size_t(g) >= drivenPort->size()) return 0;
  return (*drivenPort)[std::size_t(g)];
}

std::complex<float> FarField_PortTables::inc(int i, int k) const {
  if (!incident || i < 0 || std::size_t(i) >= incident->size()) return {};
  const auto& row = (*incident)[std::size_t(i)];
  if (k < 0 || std::size_t(k) >= row.size()) return {};
  return row[std::size_t(k)];
}

// Finds the vector x with (S^T + I) x = inc, then forms y = S^T x and returns T2 = |y|^2 / |x|^2.
// For one port with S = 0.5 and inc = 1.5 this gives x = 1, y = 0.5 and T2 = 0.25. On failure T2
// is 0 and info tells a rejected solve from an empty system, where it stays 0.
bool FarField_TarcSolve(const FarField_PortTables& t, int m, int k, float* T2, int* info) {
  *T2 = 0.0f;
  *info = 0;
  if (m <= 0) return false;
  const std::size_t n = std::size_t(m);
  // Column-major M(r, q) = S(q, r) + delta_rq; S(q, r) is the wave at the
  // port of group r when group q is excited.
  std::vector<lapack_complex_float> M(n * n), b(n);
  // A separate copy of S is kept because the solver overwrites M with its factors, while the
  // product further down needs the plain S.
  std::vector<cf> S(n * n);
  std::vector<lapack_int> pivots(n);
  for (int q = 0; q < m; ++q)
    for (int r = 0; r < m; ++r) {
      const cf sqr = t.s(q, t.driven(r), k);
      S[std::size_t(q) * n + std::size_t(r)] = sqr;
      const cf v = sqr + (r == q ? cf(1.0f, 0.0f) : cf(0.0f, 0.0f));
      M[std::size_t(q) * n + std::size_t(r)] = v;
    }
  for (int r = 0; r < m; ++r) {
    const cf v = t.inc(t.driven(r), k);
    b[std::size_t(r)] = v;
  }
  // On success b no longer holds the incident waves but the solution x.
  const lapack_int res =
      LAPACKE_cgesv(LAPACK_COL_MAJOR, lapack_int(m), 1, M.data(), lapack_int(m), pivots.data(), b.data(), lapack_int(m));
  *info = int(res);
  if (res != 0) return false;
  double sy = 0.0, sx = 0.0;
  for (int r = 0; r < m; ++r) {
    cf y(0.0f, 0.0f);
    for (int c = 0; c < m; ++c) {
      const cf x = b[std::size_t(c)];
      y += S[std::size_t(c) * n + std::size_t(r)] * x;
    }
    sy += double(std::norm(y));
    const cf xr = b[std::size_t(r)];
    sx += double(std::norm(xr));
  }
  *T2 = float(FarField_SafeDivide(sy, sx));
  return true;
}

namespace {

// Shared by both TARC warnings of the power step, so the first one silences the other until
// FarField_TarcWarningsReset.
bool g_tarcWarned = false;

}  // namespace

int FarField_ActiveLumpedPorts() {
  int n = 0;
  for (const LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r; r = r->next) n += r->excited != 0 ? 1 : 0;
  return n;
}

int FarField_ExcitedWaveguidePorts() {
  int n = 0;
  for (const PortOutputRecord* r = Port_Output_Connector_List; r; r = r->next) n += r->excited != 0 ? 1 : 0;
  return n;
}

// Lumped ports take precedence when both kinds exist. The result points into FarField_Settings and
// copies nothing, so later fills of the tables are seen through it. With neither kind S stays
// unset and the port count is not filled in here.
FarField_PortTables FarField_CurrentPortTables(const FarField_WriterMode& mode) {
  const FarField_RequestRecord& s = FarField_Settings;
  FarField_PortTables t;
  t.drivenPort = &s.excitedPort;
  t.incident = &s.voltageSpectra;
  if (mode.hasLumped) {
    t.S = &s.lumpedS;
    t.portCount = FarField_ActiveLumpedPorts();
  } else if (mode.hasWaveguide) {
    t.S = &s.waveguideS;
    t.portCount = FarField_ExcitedWaveguidePorts();
  }
  return t;
}

namespace {

float at(const std::vector<float>& v, int k) { return k >= 0 && std::size_t(k) < v.size() ? v[std::size_t(k)] : 0.0f; }

}  // namespace

// Adds up the squares of all plane-wave spectra at k, hands the sum back for the incident field
// and scales it to a power. The source terms are then applied on top of that running value; a k
// outside the spectrum table leaves it as it is.
float FarField_SourcePower(int k, float* incidentSquare) {
  float p = 0.0f;
  *incidentSquare = 0.0f;
  if (PlaneWave_Enabled()) {
    float e2 = 0.0f;
    for (const std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) {
      const float x = at(a, k);
      e2 += x * x;
    }
    *incidentSquare = e2;
    p = float(double(e2) * 0.0013271985);
  }
  const SourceSpectrumTable& t = ExcitationPower_FarFieldSpectra;
  if (k >= 0 && k < t.freqCount) p = SourceSpectrum_AddSourceTerms(t, k, p, true);
  return p;
}

// Derives all powers of one frequency. The order matters: the port flux is scaled with Pin before
// the mirror doubling, and the net power is formed after it. With Psrc = 1, one mirrored axis,
// loss 0.2 and flux 0.1, Ppf is 0.1, Pin 2 and Pnet 1.7.
FarField_PowerFigures FarField_PowerStep(const FarField_WriterMode& mode, const FarField_PortTables& t, int k,
                                         float sourcePower,
                                         float incidentSquare, int groupId, int groupIndex, int groupCount,
                                         int allExcitedId) {
  const FarField_RequestRecord& s = FarField_Settings;
  FarField_PowerFigures p;
  p.Prad = k >= 0 && std::size_t(k) < FarField_Power.size() ? FarField_Power[std::size_t(k)] : 0.0;
  p.Psrc = sourcePower;
  if (mode.planeWave) p.Einc = std::sqrt(incidentSquare);
  p.Pin = std::fabs(p.Psrc);
  p.a = 1.0f;
  if (Case_PBCMode && PBC_PlaneWave_Connector)
    p.a = std::sqrt(PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
                    PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta);
  if (mode.planeWave && PlaneWave_Excitation_Connector)
    p.a = std::sqrt(PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta +
                    PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi);
  if (s.enabled == 1 && s.freqCount != 0)
    for (const PoyntingOutRecord_Freq* r = PoyntingOut_Freq_Connector_List; r; r = r->next)
      if (r->portAttached == 1) p.Ppf += at(r->portFlux, k) * p.Pin;
  const float loss = at(s.sourceLoss, k);
  p.Pdiss = p.Ppf + loss;
  if (!mode.planeWave)
    for (int a = 0; a < 3; ++a)
      if (s.symmetry[2 * a] != 0 || s.symmetry[2 * a + 1] != 0) p.Pin *= 2.0f;
  p.Pnet = std::fabs(p.Pin - loss - p.Ppf);
  // With ports in S-matrix mode the table value replaces the balance just computed, even where the
  // table holds 0.
  if (mode.sMatrix && (mode.hasLumped || mode.hasWaveguide)) p.Pnet = at(s.inputPower, k);
  p.Pfwd = p.Pnet;
  p.Pacc = 0.0f;
  const bool multi = groupCount > 1;
  const bool allExcited = multi && groupId == allExcitedId;
  if (mode.sMatrix && !allExcited) {
    p.u = 1;
    p.bg = std::abs(t.inc(groupIndex, k));
  }
  // ad is the share not reflected at the driven port, at_ the share not leaving through any
  // counted port. The underscore keeps the local from hiding the function at, which this method
  // calls.
  float ad = 1.0f, at_ = 1.0f;
  if (mode.sMatrix && !allExcited && (mode.hasLumped || mode.hasWaveguide)) {
    ad = 1.0f - std::norm(t.s(groupIndex, t.driven(groupIndex), k));
    at_ = 1.0f;
    for (int q = 0; q < t.portCount; ++q) at_ -= std::norm(t.s(groupIndex, q, k));
  }
  // With |S|^2 of 0.1 at the driven port, 0.2 at the others and Pnet = 0.9, a single group among
  // several gets Pfwd = 0.9 / 0.9 = 1 and Pacc = 0.7. When only one group exists, Pacc is Pnet
  // itself and at_ is not used.
  if (mode.sMatrix) {
    if (!multi) {
      p.Pacc = p.Pnet;
      p.Pfwd = float(FarField_SafeDivide(p.Pnet, ad));
    } else if (!allExcited) {
      p.Pfwd = float(FarField_SafeDivide(p.Pnet, ad));
      p.Pacc = float(FarField_SafeDivide(double(at_) * p.Pnet, ad));
    } else {
      p.Pacc = p.Pnet;
      p.Pfwd = p.Pnet;
    }
  }
  if (allExcited) {
    // The TARC record of the all-excited group: a solve needs one port per
    // single group (m = n); otherwise TARC 0 and P_fwd = P_net.
    p.tarcWritten = true;
    // Outside S-matrix mode m is 0, which skips both the solve and the mismatch warning.
    // groupIndex stands for the number of single groups here.
    const int m = mode.sMatrix ? t.portCount : 0;
    const int n = groupIndex;
    if (m > 0 && m == n) {
      float T2 = 0.0f;
      int info = 0;
      if (FarField_TarcSolve(t, m, k, &T2, &info)) {
        // T2 = 0.25 gives a TARC of 0.5, or -6.02 dB, and a forward power of Pnet / 0.75.
        p.tarc = std::min(1.0f, std::sqrt(T2));
        p.Pfwd = float(FarField_SafeDivide(p.Pnet, 1.0 - double(T2)));
      } else if (!g_tarcWarned) {
        std::printf("Warning: the TARC system of %d ports cannot be solved (info %d); TARC is written as 0.\n", m,
                    info);
        std::fflush(stdout);
        g_tarcWarned = true;
      }
    } else if (m != n && m > 0 && !g_tarcWarned) {
      std::printf("Warning: TARC needs one port per excitation group, but %d ports and %d groups were found; "
                  "TARC is written as 0.\n",
                  m, n);
      std::fflush(stdout);
      g_tarcWarned = true;
    }
    const float db = float(20.0 * std::log10(double(p.tarc)));
    // A TARC of 0 has an infinite logarithm and is written as -50.
    p.tarcDb = std::isfinite(db) ? db : -50.0f;
  }
  return p;
}

// Appends one value per file and stores the position after each. A file without a stream is
// skipped without affecting the others.
void FarField_WritePowerRecords(const FarField_WriterMode& mode, const FarField_PowerFigures& p, bool tarcCall) {
  auto put = [](int id, float v) {
    if (Data_Stream* out = FarField_FileStream(id)) {
      out->writeF32(v);
      FarField_StorePosition(id);
    }
  };
  put(FF_PowerIncident, p.Pin);
  if (mode.planeWave) return;
  if (mode.sMatrix) put(FF_PowerForward, p.Pfwd);
  put(FF_PowerDissipation, p.Pdiss);
  // Relative to Psrc, the source power before any mirror doubling; Pdiss = 0.04 with Psrc = 1
  // gives 0.2.
  put(FF_PowerLoss, float(std::sqrt(std::fabs(FarField_SafeDivide(p.Pdiss, p.Psrc)))));
  put(FF_PowerAccepted, mode.sMatrix ? p.Pacc : 0.0f);
  put(FF_RadiationEfficiency, float(FarField_SafeDivide(p.Prad, p.Pin)));
  if (mode.sMatrix) {
    // Capped at 1, unlike the plain radiation efficiency above, which is written as computed.
    put(FF_RadiationEfficiencySPara, float(std::min(1.0, FarField_SafeDivide(p.Prad, p.Pacc))));
    put(FF_RadiationEfficiencyForward, float(std::min(1.0, FarField_SafeDivide(p.Prad, p.Pfwd))));
  }
  if (tarcCall && p.tarcWritten)
    if (Data_Stream* out = FarField_FileStream(FF_TARC)) {
      out->writeF32(p.tarc);
      out->writeF32(p.tarcDb);
      FarField_StoreTarcPosition();
    }
}

void FarField_TarcWarningsReset() { g_tarcWarned = false; }

// The shapes of the normalisation tables, at the first configuration: the
// port results fill them during the runs.
void FarField_AllocateNormalisation() {
  FarField_RequestRecord& s = FarField_Settings;
  const std::size_t F = std::size_t(std::max(s.freqCount, 0));
  const std::size_t G = std::size_t(std::max<std::size_t>(Group_Map.size(), 1));
  const std::size_t j = std::size_t(FarField_ActiveLumpedPorts()), i = std::size_t(FarField_ExcitedWaveguidePorts());
  // Tables are only ever enlarged, so a repeated call keeps the values already stored. The
  // frequency and port dimensions get one element more than the count.
  if (s.sourceLoss.size() < F + 1) s.sourceLoss.resize(F + 1, 0.0f);
  if (s.excitedPort.size() < std::max(G, j + i)) s.excitedPort.resize(std::max(G, j + i), 0);
  auto shape = [&](std::vector<std::vector<std::vector<cf>>>& t, std::size_t ports) {
    if (t.size() < G) t.resize(G);
    for (auto& g : t) {
      if (g.size() < ports + 1) g.resize(ports + 1);
      for (auto& row : g)
        if (row.size() < F + 1) row.resize(F + 1, cf(0.0f, 0.0f));
    }
  };
  shape(s.lumpedS, j);
  shape(s.waveguideS, i);
  // One row per port, with lumped and waveguide ports counted together, whereas the S tables are
  // kept apart by kind.
  if (s.voltageSpectra.size() < j + i) s.voltageSpectra.resize(j + i);
  for (auto& row : s.voltageSpectra)
    if (row.size() < F + 1) row.resize(F + 1, cf(0.0f, 0.0f));
}

// Every configuration starts with a zero forward power.
void FarField_ClearForwardPower() {
  FarField_RequestRecord& s = FarField_Settings;
  // assign overwrites every element, where a resize would keep the powers of the previous
  // configuration.
  s.inputPower.assign(std::size_t(std::max(s.freqCount, 0)), 0.0f);
}
