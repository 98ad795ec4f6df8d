// Paired-port mode of the lumped and wave port results: the decision and
// the two pair tables, and the mixed-mode (differential or common-mode)
// S-parameters that replace the per-port ones while it is on.
#include <algorithm>
#include <cmath>

#include "LumpedWavePort.h"
#include "LumpedWavePort_Detail.h"
#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"

using cf = std::complex<float>;
using namespace LumpedWavePortDetail;

// Each port gets a code from the first axis, in x, y, z order, whose start and end differ: even
// when the start is the lower end, odd when it is the higher. Halving the code leaves the axis. A
// port from x 10 to 14 has code 0 and one from 14 to 10 has code 1: the codes differ but both
// halve to 0, so the relation is 1.
int PortPair_Relation(const PortPair& pair) {
  if (!pair.firstPort || !pair.secondPort) return 2;
  auto codeOf = [](const LumpedWavePortRecord& r) {
    if (r.xStart != r.xEnd) return r.xStart >= r.xEnd ? 1 : 0;
    if (r.yStart != r.yEnd) return r.yStart >= r.yEnd ? 3 : 2;
    return r.zStart >= r.zEnd ? 5 : 4;
  };
  const int a = codeOf(*pair.firstPort), b = codeOf(*pair.secondPort);
  if (a == b) return 0;
  return a / 2 == b / 2 ? 1 : 2;
}

namespace {

// The first record entered takes the first place and a later one the second. The port counts
// checked beforehand keep a third record from overwriting the second.
void enterPair(PortPair& pair, LumpedWavePortRecord* r) {
  if (!pair.firstPort) {
    pair.firstPort = r;
    pair.firstName = r->name;
  } else {
    pair.secondPort = r;
    pair.secondName = r->name;
  }
}

// The groups that hold pairs: all but an added all-excited group.
int pairedGroupCount() {
  // Callers loop over indices below this count, so it is the last position of Group_Map that drops
  // out when the all-excited group was added.
  const int G = int(Group_Map.size());
  return LumpedWavePort_AllExcitedAdded() ? G - 1 : G;
}

}  // namespace

// The mode flag is cleared here and set only on the last line, after every test. An early return
// may leave the pair tables and LumpedWavePort_AntiPhase already filled, so they mean something
// only while the flag is 1.
void LumpedWavePort_PairedMode_Connector() {
  LumpedWavePort_PairedMode = 0;
  // Paired mode needs wave ports; a list that starts with a lumped port
  // never runs in it.
  if (!LumpedWavePort_Connector_List || !LumpedWavePort_Connector_List->isWavePort) return;
  int P = 0, E = 0;
  for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
    ++P;
    if (r->excited) ++E;
  }
  if (P % 2 != 0 || E % 2 != 0) return;
  const int G = int(Group_Map.size());
  const int Gp = pairedGroupCount();
  std::vector<int> keys(Group_Map.begin(), Group_Map.end());
  if (G <= 1) {
    // A single group may drive a pair alone (2 ports) or drive one pair and observe a passive one
    // (4 ports).
    if (E != 2 || (P != 2 && P != 4)) return;
  } else {
    bool all2 = true;
    for (int m = 0; m < Gp; ++m) {
      // n counts the records carrying the group's key and x the driven ones among them. Both must
      // be 2, so an undriven record with the same key rules the mode out.
      int n = 0, x = 0;
      for (auto* r = LumpedWavePort_Connector_List; r; r = r->next)
        if (r->groupId == keys[std::size_t(m)]) {
          ++n;
          if (r->excited) ++x;
        }
      if (x != 2) return;
      if (n != 2) all2 = false;
    }
    if (!all2) return;
  }
  // At least one entry is made because entry 0 is read below even with an empty Group_Map. The
  // entry of an added all-excited group keeps its null ports.
  LumpedWavePort_ExcitedPairs.assign(std::size_t(std::max(G, 1)), PortPair());
  LumpedWavePort_PortPairs.assign(std::size_t(std::max(G, 1)), PortPair());
  const int entries = G <= 1 ? 1 : Gp;
  for (int m = 0; m < entries; ++m) {
    const int key = keys.empty() ? 0 : keys[std::size_t(m)];
    PortPair& ex = LumpedWavePort_ExcitedPairs[std::size_t(m)];
    PortPair& all = LumpedWavePort_PortPairs[std::size_t(m)];
    ex.key = all.key = key;
    for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
      if (r->excited && r->groupId == key) enterPair(ex, r);
      // With one group this table holds the undriven ports, and stays empty when there are only 2
      // ports. With several groups it holds the same two ports as the excited table.
      if (G <= 1 ? !r->excited : r->groupId == key) enterPair(all, r);
    }
  }
  const PortPair& first = LumpedWavePort_ExcitedPairs[0];
  const int rel = PortPair_Relation(first);
  if (rel == 2) return;
  // Relation 2 has returned by now, so both ports exist. The sign of the product tells whether the
  // amplitudes agree, and opposite senses reverse its meaning: amplitudes 1 and -1 with the same
  // sense give anti-phase, and so do 1 and 1 with opposite senses.
  const float p = first.firstPort->sourceAmplitude * first.secondPort->sourceAmplitude;
  if (rel == 0)
    LumpedWavePort_AntiPhase = p < 0.0f ? 1 : 0;
  else
    LumpedWavePort_AntiPhase = p < 0.0f ? 0 : 1;
  if (G <= 1) {
    if (P == 4 && PortPair_Relation(LumpedWavePort_PortPairs[0]) == 2) return;
  } else {
    // LumpedWavePort_AntiPhase comes from the first pair alone but is applied to every pair, so
    // groups that mix same-sense and opposite-sense pairs are refused.
    bool same = false, opposite = false;
    for (int m = 0; m < Gp; ++m) {
      const int r = PortPair_Relation(LumpedWavePort_ExcitedPairs[std::size_t(m)]);
      if (r == 2) return;
      (r == 0 ? same : opposite) = true;
    }
    if (same && opposite) return;
  }
  LumpedWavePort_PairedMode = 1;
}

int32_t LumpedWavePort_DelaySteps(const float* widths, int cells, int direction, int outputPlane,
                                  int shift, float dt, float eps, float mu) {
  if (!widths || direction < 1 || direction > 6 || shift <= 0 || !(dt > 0.0f)) return 0;
  // With outputPlane 20 and shift 3, direction 1 sums cells 17 to 19 and direction 2 cells 20 to
  // 22. Cells outside the grid add no length.
  const int first = direction % 2 == 1 ? outputPlane - shift : outputPlane;
  float L = 0.0f;
  for (int k = first; k < first + shift; ++k)
    if (k >= 0 && k < cells) L += widths[k];
  const float steps = L / dt;
  const float product = eps * mu;
  // The path length over dt is divided by the wave speed in the medium. L = 0.003 and dt = 1e-12
  // give 10.007 for a product of 1, cut to 10 steps, and 20.01 for a product of 4, cut to 20.
  const double value = double(steps) / (299795600.0 / std::sqrt(double(product)));
  // A negative product makes the root NaN, and converting a non-finite value to an integer is
  // undefined.
  if (!std::isfinite(value)) return 0;
  return int32_t(value);
}


// ---- paired mode ----------------------------------------------------------------------

namespace {

// Every group but the added all-excited one drives exactly two ports and
// no other kind of source.
bool pairCondition() {
  const int G = int(Group_Map.size());
  // Excitation_CountActive overwrites this global on every call, hence the copy.
  const int runCount = LumpedWavePort_ActiveCount;
  bool pass = true;
  for (int k : Group_Map) {
    if (G > 1 && k == Group_AllExcitedId) continue;
    int v = 0, c = 0;
    Excitation_CountActive(k, v, c);
    const bool sources = (v >= 1 && c == 0) || (v == 0 && c == 1);
    if (LumpedWavePort_ActiveCount != 2 || ExcitationPort_Connector_List ||
        ExcitationPlanar_Connector_List || PlaneWave_Enabled() || !sources)
      pass = false;
  }
  // The walk must not change the count the run driver stored for the run.
  LumpedWavePort_ActiveCount = runCount;
  return pass;
}

// The mixed-mode voltage u and current w of a pair, step by step.
void mixedMode(const PortPair& pair, std::vector<float>& u, std::vector<float>& w) {
  u.clear();
  w.clear();
  if (!pair.firstPort || !pair.secondPort) return;
  const std::vector<float>& vp = voltages(*pair.firstPort);
  const std::vector<float>& vq = voltages(*pair.secondPort);
  const std::vector<float>& ip = currents(*pair.firstPort);
  const std::vector<float>& iq = currents(*pair.secondPort);
  // The shortest of the four series sets the length. A four-probe port has no current samples, so
  // its pair yields empty series.
  const std::size_t N = std::min(std::min(vp.size(), vq.size()), std::min(ip.size(), iq.size()));
  u.resize(N);
  w.resize(N);
  for (std::size_t n = 0; n < N; ++n) {
    // Both forms keep the pair's power. Voltages 1 and -1 with currents 0.02 and -0.02 give u = 2
    // and w = 0.02 in anti-phase; voltages 1 and 1 with currents 0.02 and 0.02 give u = 1 and w =
    // 0.04 in phase. The product is 0.04 each time, the sum of the two port powers.
    if (LumpedWavePort_AntiPhase) {
      u[n] = vp[n] - vq[n];
      w[n] = (ip[n] - iq[n]) * 0.5f;
    } else {
      u[n] = (vp[n] + vq[n]) * 0.5f;
      w[n] = ip[n] + iq[n];
    }
  }
}

// Both ports of a pair carry the same results, so the dB and record loops can walk the plain port
// list.
void setBoth(const PortPair& pair, const std::vector<cf>& Z, const std::vector<cf>& S) {
  for (LumpedWavePortRecord* r : {pair.firstPort, pair.secondPort}) {
    if (!r) continue;
    r->impedance = Z;
    r->sParameter = S;
  }
}

}  // namespace

// k is the group's key, compared with the table keys, while g is its index into the pair tables.
void LumpedWavePort_SPara_Paired_Connector(int c, int k, int g, int* flag, int mode) {
  Conv_PowerValue = 0.0f;
  Conv_SParaValue = 0.0f;
  *flag = 1;
  const bool result = mode == 1;
  const int G = int(Group_Map.size());
  const bool far = result && farFieldCondition();
  const std::size_t nf = std::size_t(frequencyCount());
  FarField_RequestRecord& F = FarField_Settings;

  // The run that drives all groups yields only far-field voltages and the input power summed over
  // the pairs. It returns before any S-parameter is formed or written.
  if (k == Group_AllExcitedId && G > 1) {
    if (!far || !pairCondition()) return;
    F.inputPower.assign(std::size_t(F.freqCount), 0.0f);
    for (int m = 0; m + 1 < G && std::size_t(m) < LumpedWavePort_PortPairs.size(); ++m) {
      std::vector<float> u, w;
      mixedMode(LumpedWavePort_PortPairs[std::size_t(m)], u, w);
      std::vector<cf> U, W;
      farTransform(u, U);
      farTransformCurrent(w, W);
      sizeFarTables(0, std::size_t(m));
      F.voltageSpectra[std::size_t(m)] = U;
      for (std::size_t f = 0; f < U.size() && f < F.inputPower.size(); ++f)
        F.inputPower[f] += 0.5f * (U[f] * std::conj(W[f])).real();
    }
    return;
  }
  if (g < 0 || std::size_t(g) >= LumpedWavePort_ExcitedPairs.size()) return;
  const PortPair& own = LumpedWavePort_ExcitedPairs[std::size_t(g)];
  if (!own.firstPort || !own.secondPort) return;

  // Reflection of the run's pair, on the resistance of its first port.
  std::vector<float> u, w;
  mixedMode(own, u, w);
  std::vector<cf> U, W;
  transform(u, U);
  transformCurrent(w, W);
  storeSpectrum(LumpedWavePort_SpecSourceV, 0, U);
  storeSpectrum(LumpedWavePort_SpecSourceI, 0, W);
  const float s1 = std::sqrt(own.firstPort->resistance);
  {
    std::vector<cf> Z(nf, cf(0.0f, 0.0f)), S(nf, cf(0.0f, 0.0f));
    // Without a row Port_CheckValue does nothing, so writing a record leaves the convergence
    // history alone.
    std::vector<float>* row = result ? nullptr : prevRow(c, g, 0);
    for (std::size_t j = 0; j < nf && j < U.size(); ++j) {
      // a is the incident and b the reflected wave on resistance s1 squared. For 100 ohm, U = 3
      // and W = 0.01 give a = 0.4 and b = 0.2, so |S| = 0.5, which equals (300 - 100) / (300 +
      // 100).
      const cf a = U[j] / s1 + s1 * W[j], b = U[j] / s1 - s1 * W[j];
      Z[j] = divide(U[j], W[j]);
      S[j] = magnitudePhase(divide(b, a));
      Port_CheckValue(row, j, S[j].real(), flag);
    }
    setBoth(own, Z, S);
  }
  const bool farUpdate = far && nf > 0;
  std::vector<cf> FU, FW;
  if (farUpdate) {
    farTransform(u, FU);
    farTransformCurrent(w, FW);
    sizeFarTables(std::size_t(g), std::size_t(g));
    F.excitedPort[std::size_t(g)] = g;
    F.lumpedPortFlag = 1;
    F.inputPower.assign(std::size_t(F.freqCount), 0.0f);
    for (std::size_t f = 0; f < FU.size(); ++f) {
      const cf a = FU[f] / s1 + s1 * FW[f], b = FU[f] / s1 - s1 * FW[f];
      // The far-field table keeps the complex ratio itself, not the magnitude and phase held in
      // sParameter.
      F.lumpedS[std::size_t(g)][std::size_t(g)][f] = divide(b, a);
      F.inputPower[f] = 0.5f * (FU[f] * std::conj(FW[f])).real();
      F.voltageSpectra[std::size_t(g)][f] = FU[f];
    }
  }

  // Transmissions to the other pairs: the passive pair of a single group,
  // or the pair of every other group.
  std::vector<int> others;
  if (G <= 1) {
    if (LumpedWavePort_Count() == 4) others.push_back(0);
  } else {
    for (int m = 0; m < pairedGroupCount() && std::size_t(m) < LumpedWavePort_PortPairs.size(); ++m)
      if (LumpedWavePort_PortPairs[std::size_t(m)].key != k) others.push_back(m);
  }
  // i numbers the transmissions without gaps, while m is the group index. With three groups and g
  // = 1, m takes 0 and 2 and i takes 0 and 1; their history rows are 1 and 2, as row 0 holds the
  // reflection.
  std::size_t i = 0;
  for (int m : others) {
    const PortPair& pair = LumpedWavePort_PortPairs[std::size_t(m)];
    if (!pair.firstPort || !pair.secondPort) continue;
    std::vector<float> u2, w2;
    mixedMode(pair, u2, w2);
    std::vector<cf> U2, W2;
    transform(u2, U2);
    transformCurrent(w2, W2);
    storeSpectrum(LumpedWavePort_SpecSourceV, i, U);
    storeSpectrum(LumpedWavePort_SpecSourceI, i, W);
    storeSpectrum(LumpedWavePort_SpecV, i, U2);
    storeSpectrum(LumpedWavePort_SpecI, i, W2);
    const float s2 = std::sqrt(pair.firstPort->resistance);
    std::vector<cf> Z(nf, cf(0.0f, 0.0f)), S;
    std::vector<float>* row = result ? nullptr : prevRow(c, g, i + 1);
    for (std::size_t j = 0; j < nf && j < U2.size() && j < U.size(); ++j) {
      Z[j] = divide(U2[j], W2[j]);
      const cf a1 = U[j] / s1 + s1 * W[j];
      const cf b2 = U2[j] / s2 + s2 * W2[j];
      S.push_back(magnitudePhase(divide(b2, a1)));
      Port_CheckValue(row, j, S.back().real(), flag);
    }
    setBoth(pair, Z, S);
    // The far-field transmission to the pair of group m sits at [g][m],
    // where the excited-port table puts that pair; a single group has no
    // second excited pair.
    if (farUpdate && G > 1) {
      std::vector<cf> FU2, FW2;
      farTransform(u2, FU2);
      farTransformCurrent(w2, FW2);
      sizeFarTables(std::size_t(g), std::size_t(m));
      for (std::size_t f = 0; f < FU2.size() && f < FU.size(); ++f) {
        const cf a1 = FU[f] / s1 + s1 * FW[f];
        const cf b2 = FU2[f] / s2 + s2 * FW2[f];
        F.lumpedS[std::size_t(g)][std::size_t(m)][f] = divide(b2, a1);
      }
    }
    ++i;
  }

  if (!result) {
    const std::size_t P = std::size_t(LumpedWavePort_Count());
    for (std::size_t j = 0; j < nf; ++j) {
      // The checks above have already put this window's magnitudes into the rows, so s is the
      // current power sum. Magnitudes 0.6 and 0.8 give 1.0.
      float s = 0.0f;
      for (std::size_t q = 0; q < P; ++q)
        if (std::vector<float>* row = prevRow(c, g, q))
          if (j < row->size()) s += (*row)[j] * (*row)[j];
      if (j < Conv_PortPowerSum.size()) {
        const float d = std::fabs(s - Conv_PortPowerSum[j]);
        // Written this way round, a NaN difference also counts as unsettled.
        if (!(Conv_Threshold > d)) *flag = 0;
        Conv_Value = std::max(Conv_Value, d);
        Conv_SParaValue = std::max(Conv_SParaValue, d);
        Conv_PortPowerSum[j] = s;
      }
    }
    if (Conv_PowerCheck && !Source_WindowEnabled && P > 1 && nf > 0) {
      // Starting at 1 makes only a shortfall of power count: sums of 0.97 and 1.02 give x = 0.97
      // and d = 0.03.
      float x = 1.0f;
      for (float v : Conv_PortPowerSum) x = std::min(x, v);
      const float d = std::fabs(x - 1.0f);
      if (!(Conv_Threshold > d)) *flag = 0;
      Conv_Value = std::max(Conv_Value, d);
      Conv_PowerValue = std::max(Conv_PowerValue, d);
    }
  }

  for (auto* p = LumpedWavePort_Connector_List; p; p = p->next) {
    p->sParameterDb.assign(nf, 0.0f);
    float lo = 1e20f, hi = -1e20f;
    for (std::size_t j = 0; j < nf && j < p->sParameter.size(); ++j) {
      const float db = 20.0f * std::log10(p->sParameter[j].real());
      p->sParameterDb[j] = db;
      if (std::isfinite(db)) {
        lo = std::min(lo, db);
        hi = std::max(hi, db);
      }
    }
    // A zero magnitude gives minus infinity and takes the port's lowest finite value: magnitudes
    // 1, 0.1 and 0 become 0, -20 and -20 dB. NaN fails the comparison and takes the highest.
    for (float& db : p->sParameterDb)
      if (!std::isfinite(db)) db = db < 0.0f ? lo : hi;
  }

  if (!result) return;
  // Frequency is the outer loop and port the inner, with 20 bytes for each port. Missing values
  // are written as zeros so the record keeps its size, which overwriting in place relies on: 3
  // frequencies and 4 ports take 240 bytes.
  for (std::size_t j = 0; j < nf; ++j)
    for (auto* p = LumpedWavePort_Connector_List; p; p = p->next) {
      const cf Z = j < p->impedance.size() ? p->impedance[j] : cf(0.0f, 0.0f);
      const cf S = j < p->sParameter.size() ? p->sParameter[j] : cf(0.0f, 0.0f);
      const float db = j < p->sParameterDb.size() ? p->sParameterDb[j] : 0.0f;
      if (Data_Stream* o = sParaStream()) {
        o->writeF32(S.real());
        o->writeF32(db);
        o->writeF32(S.imag());
        o->writeF32(Z.real());
        o->writeF32(Z.imag());
      }
      Data_Stream* opt = sParaOptStream();
      if (Case_PortScan && opt) {
        // The optimization file takes real and imaginary parts, so the stored magnitude and phase
        // are converted back.
        const cf ri = fromMagnitudePhase(S);
        opt->writeF32(ri.real());
        opt->writeF32(ri.imag());
      }
    }
  flushSParaFiles();
}
