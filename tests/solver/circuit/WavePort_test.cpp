// Process 0's wave-port results without a run: the two-wave separation of
// four taps, the delay over a port's shift, the paired-mode decision and
// the mixed-mode impedances of a differential and a common-mode pair.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "power/Output_Current.h"

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;

// ---- two-wave separation ----

std::vector<cf> Taps(cd a, cd b, cd r, cd s) {
  // Tap k holds a r^k + b s^k, so tap 0 is simply a + b. The powers are formed in double and
  // rounded to float once, which keeps the error of the input small against the tolerances.
  std::vector<cf> t(4);
  for (int k = 0; k < 4; ++k) t[std::size_t(k)] = cf(a * std::pow(r, k) + b * std::pow(s, k));
  return t;
}

void Separate(const std::vector<std::vector<cf>>& byFrequency, std::vector<cf>& ratio,
              std::vector<cf>& incident) {
  // The input has one row of four taps per frequency, while the routine wants one vector per tap,
  // so the table is transposed here.
  std::vector<cf> taps[4];
  for (const auto& f : byFrequency)
    for (int k = 0; k < 4; ++k) taps[k].push_back(f[std::size_t(k)]);
  // The entries start at a value that none of the expected results has, so one that the routine
  // fails to write shows up in the checks.
  ratio.assign(byFrequency.size(), cf(-7.0f, -7.0f));
  WavePort_SeparateWaves(taps, ratio, int(byFrequency.size()), incident);
}

TEST(WavePortSeparation, TwoWavesGiveTheRatioOfTheSmallerToTheLarger) {
  // The seed is fixed, so a failing row number means the same input on the next run.
  std::mt19937 gen(20261217);
  std::uniform_real_distribution<double> u(-1.0, 1.0), phase(0.3, 1.2);
  std::vector<std::vector<cf>> taps;
  std::vector<cd> as, bs;
  for (int i = 0; i < 40; ++i) {
    // The real part lies between 0.5 and 2.5, which keeps the wave that is later divided by away
    // from zero.
    const cd a(u(gen) + 1.5, u(gen));
    // The size of b is 0.05 to 0.95 times that of a, so a is the larger wave in every row and the
    // expected ratio b / a stays below 1.
    const cd b = a * std::polar(0.05 + 0.9 * std::abs(u(gen)), 3.0 * u(gen));
    // A wave along the line and one against it, each with a little loss;
    // half of the rows put the reflected root first.
    const double th = phase(gen);
    cd r = std::polar(0.98, -th), s = std::polar(0.97, th);
    // After the swap the larger wave has the positive phase step. The routine must therefore pick
    // the incident wave by size and not by its direction.
    if (i % 2) std::swap(r, s);
    taps.push_back(Taps(a, b, r, s));
    as.push_back(a);
    bs.push_back(b);
  }
  std::vector<cf> ratio, incident;
  Separate(taps, ratio, incident);
  ASSERT_EQ(incident.size(), taps.size());
  for (std::size_t j = 0; j < taps.size(); ++j) {
    const cd G = bs[j] / as[j];
    EXPECT_NEAR(ratio[j].real(), std::abs(G), 1e-5) << j;
    // The ratio carries its magnitude in the real part and its phase in degrees in the imaginary
    // part. The remainder makes phases that differ by whole turns equal: 179.9 against -179.9
    // counts as 0.2 degrees, not 359.8.
    const double dp = std::remainder(double(ratio[j].imag()) - std::arg(G) * 180.0 / M_PI, 360.0);
    EXPECT_NEAR(dp, 0.0, 1e-3) << j;
    EXPECT_NEAR(std::abs(cd(incident[j]) - as[j]), 0.0, 1e-4 * std::abs(as[j])) << j;
  }
}

TEST(WavePortSeparation, OneWaveOrNoneGivesNoReflection) {
  const cd a(0.7, -0.3);
  // A single wave satisfies t0 t2 = t1 t1 up to rounding, so its taps determine no second root.
  // These rows check that this case ends in a finite result with ratio 0 and the first tap as the
  // incident wave.
  const std::vector<std::vector<cf>> taps = {
      Taps(a, 0.0, std::polar(1.0, -0.3), 1.0),        // a matched line: one wave
      Taps(a, 0.0, std::polar(0.99, -0.05), 1.0),      // one wave, small phase step
      {cf(0.0f), cf(0.0f), cf(0.0f), cf(0.0f)},        // nothing at all
      {cf(2.0f), cf(2.0f), cf(2.0f), cf(2.0f)},        // equal taps
  };
  std::vector<cf> ratio, incident;
  Separate(taps, ratio, incident);
  ASSERT_EQ(incident.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_TRUE(std::isfinite(ratio[j].real()) && std::isfinite(ratio[j].imag())) << j;
    EXPECT_EQ(ratio[j].real(), 0.0f) << j;
    EXPECT_TRUE(std::isfinite(incident[j].real()) && std::isfinite(incident[j].imag())) << j;
    EXPECT_NEAR(std::abs(incident[j] - taps[j][0]), 0.0f, 1e-6f) << j;
  }
}

TEST(WavePortSeparation, NoFrequencyEmptiesTheIncidentWaves) {
  std::vector<cf> taps[4];
  // Both vectors start filled, to show that a count of 0 clears the incident waves but leaves the
  // ratios untouched.
  std::vector<cf> ratio = {cf(3.0f, 3.0f)}, incident = {cf(1.0f, 1.0f)};
  WavePort_SeparateWaves(taps, ratio, 0, incident);
  EXPECT_TRUE(incident.empty());
  EXPECT_EQ(ratio[0], cf(3.0f, 3.0f));
}

// ---- delay over the shift ----

TEST(WavePortDelay, StepsOverTheShiftInTheLineMedium) {
  const float dt = 1.5e-12f;
  std::vector<float> w(20, 0.5e-3f);
  w[11] = 1.0e-3f;  // a wider cell inside the odd direction's window
  struct Row {
    int direction, plane, shift;
    float eps, mu;
    double length;
  };
  // Odd directions sum the cells below the plane, plane - shift to plane - 1, and even ones the
  // cells from the plane up. Only windows that contain cell 11 pick up the wide cell, so a window
  // shifted or taken on the wrong side changes the length.
  const Row rows[] = {
      {1, 14, 4, 4.0f, 1.0f, 0.5e-3 * 3 + 1.0e-3},  // cells 10 .. 13
      {3, 14, 4, 1.0f, 1.0f, 0.5e-3 * 3 + 1.0e-3},
      {2, 6, 4, 4.0f, 1.0f, 0.5e-3 * 4},             // cells 6 .. 9
      {5, 14, 4, 2.0f, 2.0f, 0.5e-3 * 3 + 1.0e-3},
      {6, 8, 5, 1.0f, 1.0f, 0.5e-3 * 3 + 1.0e-3 + 0.5e-3},  // cells 8 .. 12
  };
  for (const Row& r : rows) {
    // The first row has 2.5 mm and sqrt(4) = 2, which gives 11.1 steps and so 11; the same length
    // in vacuum gives 5.6 and so 5. The third row comes to 8.9 and must give 8, which tells
    // truncation from rounding.
    const double expect = std::trunc(r.length / double(dt) * std::sqrt(double(r.eps * r.mu)) / 299795600.0);
    EXPECT_EQ(LumpedWavePort_DelaySteps(w.data(), 20, r.direction, r.plane, r.shift, dt, r.eps, r.mu),
              int32_t(expect))
        << r.direction;
  }
  // eps 4: twice the vacuum delay, trunc(2 L / (c dt)).
  const double L = 4 * 0.5e-3;
  EXPECT_EQ(LumpedWavePort_DelaySteps(w.data(), 20, 2, 6, 4, dt, 4.0f, 1.0f),
            int32_t(std::trunc(2.0 * L / (299795600.0 * double(dt)))));
  EXPECT_EQ(LumpedWavePort_DelaySteps(w.data(), 20, 1, 14, 0, dt, 1.0f, 1.0f), 0);
}

// ---- paired mode ----

struct PortSpec {
  int excited, group;
  // The order of the ends matters: a start above its end means that the port points along the
  // negative axis.
  int ends[6];  // x1, x2, y1, y2, z1, z2
  float amplitude;
  uint8_t wave;
};

class PairedMode : public ::testing::Test {
 protected:
  void TearDown() override { Clear(); }
  // Build calls this too, so each table row starts with an empty port list and with both result
  // flags at 0, and a result of 1 must come from the call under test.
  void Clear() {
    while (LumpedWavePort_Connector_List) {
      auto* n = LumpedWavePort_Connector_List->next;
      delete LumpedWavePort_Connector_List;
      LumpedWavePort_Connector_List = n;
    }
    Group_Map.clear();
    Group_AllExcitedId = 0;
    Group_AllExcitedAdded = 0;
    FarField_Settings = FarField_RequestRecord();
    LumpedWavePort_PairedMode = 0;
    LumpedWavePort_AntiPhase = 0;
  }
  // Ports are appended in the order given, so the first entry heads the list. The set of groups is
  // taken by value, which leaves the caller's row unchanged when an id is added, and it must not
  // be empty.
  void Build(const std::vector<PortSpec>& ports, std::set<int> groups, bool allExcited) {
    Clear();
    for (const PortSpec& p : ports) {
      auto* r = new LumpedWavePortRecord;
      r->excited = uint32_t(p.excited);
      r->groupId = p.group;
      r->xStart = p.ends[0], r->xEnd = p.ends[1];
      r->yStart = p.ends[2], r->yEnd = p.ends[3];
      r->zStart = p.ends[4], r->zEnd = p.ends[5];
      r->sourceAmplitude = p.amplitude;
      r->isWavePort = p.wave;
      r->resistance = 100.0f;
      LumpedWavePort_Append(r);
    }
    if (allExcited) {
      // The extra group gets the id after the largest one: groups 0 and 1 become 0, 1 and 2. No
      // port belongs to it.
      const int id = *groups.rbegin() + 1;
      groups.insert(id);
      Group_AllExcitedId = id;
      Group_AllExcitedAdded = 1;
      FarField_Settings.enabled = 1;
      FarField_Settings.freqCount = 1;
    } else {
      Group_AllExcitedId = *groups.begin();
    }
    Group_Map = groups;
  }
};

constexpr int kUp[6] = {5, 5, 5, 5, 0, 2};    // along +z
constexpr int kDown[6] = {5, 5, 5, 5, 2, 0};  // along -z
constexpr int kAlongX[6] = {0, 2, 5, 5, 5, 5};
// The y ends run from 2 to 0, so this port points along -y.
constexpr int kAlongY[6] = {5, 5, 2, 0, 5, 5};

PortSpec Port(int excited, int group, const int* e, float amplitude, uint8_t wave = 1) {
  PortSpec p{excited, group, {e[0], e[1], e[2], e[3], e[4], e[5]}, amplitude, wave};
  return p;
}

TEST_F(PairedMode, TheRulesOfOrientationSignAndGroups) {
  struct Row {
    const char* what;
    std::vector<PortSpec> ports;
    std::set<int> groups;
    bool allExcited;
    // A value of -1 means that the phase flag is not checked, as it has no meaning when no pair is
    // found.
    int mode, anti;
  };
  // Reversing one port or changing the sign of one amplitude each flips the phase, and doing both
  // restores it. In the row with one parallel and one antiparallel group both pairs are
  // differential on their own, yet the mode stays off: the groups must agree in orientation too. A
  // passive pair needs a common axis, but not the one of the driven pair.
  const std::vector<Row> rows = {
      {"same sense, opposite signs: differential", {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f)}, {0}, false, 1, 1},
      {"same sense, equal signs: common", {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, 1.0f)}, {0}, false, 1, 0},
      {"opposite senses, equal signs: differential", {Port(1, 0, kUp, 1.0f), Port(1, 0, kDown, 1.0f)}, {0}, false, 1, 1},
      {"opposite senses, opposite signs: common", {Port(1, 0, kUp, 1.0f), Port(1, 0, kDown, -1.0f)}, {0}, false, 1, 0},
      {"different axes", {Port(1, 0, kUp, 1.0f), Port(1, 0, kAlongX, -1.0f)}, {0}, false, 0, -1},
      {"a lumped port first", {Port(1, 0, kUp, 1.0f, 0), Port(1, 0, kUp, -1.0f)}, {0}, false, 0, -1},
      {"three ports", {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(0, 0, kUp, 1.0f)}, {0}, false, 0, -1},
      {"passive pair on one axis",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(0, 0, kAlongY, 1.0f), Port(0, 0, kAlongY, 1.0f)},
       {0}, false, 1, 1},
      {"passive pair across axes",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(0, 0, kAlongX, 1.0f), Port(0, 0, kAlongY, 1.0f)},
       {0}, false, 0, -1},
      {"two groups of two, parallel, with the all-excited group",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(1, 1, kUp, 1.0f), Port(1, 1, kUp, -1.0f)},
       {0, 1}, true, 1, 1},
      {"two groups, one parallel and one antiparallel",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(1, 1, kUp, 1.0f), Port(1, 1, kDown, 1.0f)},
       {0, 1}, true, 0, -1},
      {"two groups, one driving a single port",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(1, 1, kUp, 1.0f), Port(0, 1, kUp, -1.0f)},
       {0, 1}, true, 0, -1},
      // Far field on without far-field frequencies: no group is added, so
      // the last group still holds a pair.
      {"two groups, no all-excited group",
       {Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, -1.0f), Port(1, 1, kUp, 1.0f), Port(1, 1, kUp, -1.0f)},
       {0, 1}, false, 1, 1},
  };
  for (const Row& row : rows) {
    Build(row.ports, row.groups, row.allExcited);
    // This has to follow Build, which resets the far-field settings, and precede the decision that
    // reads them.
    if (std::string(row.what) == "two groups, no all-excited group") {
      FarField_Settings.enabled = 1;
      FarField_Settings.freqCount = 0;
    }
    LumpedWavePort_PairedMode_Connector();
    EXPECT_EQ(LumpedWavePort_PairedMode, row.mode) << row.what;
    if (row.anti >= 0) {
      EXPECT_EQ(LumpedWavePort_AntiPhase, row.anti) << row.what;
    }
    // row.groups is the original set, so its size is still 2 in the rows where Build added the
    // all-excited group.
    if (row.mode == 1 && row.groups.size() == 2) {
      // Every group's pair is in the tables, in key order.
      for (int m = 0; m < 2; ++m) {
        const PortPair& e = LumpedWavePort_ExcitedPairs[std::size_t(m)];
        // This stops the test before the null pointers of an unfilled entry are followed below.
        ASSERT_TRUE(e.firstPort && e.secondPort) << row.what << " " << m;
        EXPECT_EQ(e.firstPort->groupId, m) << row.what;
        EXPECT_EQ(e.key, m) << row.what;
      }
    }
  }
}

TEST(PortPairRelation, CodesOfAxisAndSense) {
  LumpedWavePortRecord a, b;
  PortPair p;
  p.firstPort = &a;
  p.secondPort = &b;
  // The codes are 0 for the same axis and sense, 1 for the same axis with opposite senses and 2
  // for different axes. Each port extends along one axis only, so b loses its z extent before it
  // is given one along y.
  a.zStart = 0, a.zEnd = 2;
  b.zStart = 0, b.zEnd = 2;
  EXPECT_EQ(PortPair_Relation(p), 0);
  b.zStart = 2, b.zEnd = 0;
  EXPECT_EQ(PortPair_Relation(p), 1);
  b.zStart = b.zEnd = 0;
  b.yStart = 0, b.yEnd = 3;
  EXPECT_EQ(PortPair_Relation(p), 2);
  // A pair without a second port gets the code for different axes, so it never counts as aligned.
  p.secondPort = nullptr;
  EXPECT_EQ(PortPair_Relation(p), 2);
}

// ---- mixed-mode impedances ----

class PairedImpedance : public PairedMode {
 protected:
  void SetUp() override {
    Case_FieldFreqCount = 1;
    Case_FieldFrequencies = freq_;
    Case_TimeStepUpdate = 2e-11f;
    Conv_Threshold = 0.01f;
  }
  // The base class deletes the ports first. The stored magnitudes are global as well and would
  // otherwise reach the next test.
  void TearDown() override {
    PairedMode::TearDown();
    Case_FieldFreqCount = 0;
    Case_FieldFrequencies = nullptr;
    LumpedWavePort_PrevMagnitude.clear();
  }
  // early = 0.5: half a step before the voltage's instants, where a step
  // samples the port's current.
  static std::vector<float> Pulse(double scale, double early = 0.0) {
    std::vector<float> x(300);
    for (int n = 0; n < 300; ++n) {
      // The pulse peaks at sample 60 and is 4 widths down at the start, about 3e-4 of its peak.
      // With early = 0.5, sample n holds the pulse's value at n - 0.5.
      const double u = (n - early - 60.0) / 15.0;
      x[std::size_t(n)] = float(scale * std::exp(-0.5 * u * u));
    }
    return x;
  }
  float freq_[1] = {2e8f};
  VoltageOutputRecord v_[2];
  OutputCurrentRecord i_[2];
};

// With 1 V and 1/50 A at each port, the differential pair has 2 V across it and 1/50 A through it,
// so 100 ohm. The common pair has 1 V and 2/50 A, so 25 ohm.
TEST_F(PairedImpedance, DifferentialIsTwiceAndCommonHalfTheSinglePort) {
  const double Z = 50.0;
  for (int anti = 1; anti >= 0; --anti) {
    const float sign = anti ? -1.0f : 1.0f;
    Build({Port(1, 0, kUp, 1.0f), Port(1, 0, kUp, sign)}, {0}, false);
    LumpedWavePort_PairedMode_Connector();
    ASSERT_EQ(LumpedWavePort_PairedMode, 1);
    ASSERT_EQ(LumpedWavePort_AntiPhase, anti);
    int p = 0;
    for (auto* r = LumpedWavePort_Connector_List; r; r = r->next, ++p) {
      v_[p].samples = Pulse(p == 0 ? 1.0 : sign);
      // The current is sampled half a step early, which at 200 MHz and 20 ps is a phase of about
      // 0.0126. Left uncorrected it would give the impedance an imaginary part over a hundred
      // times the tolerance below.
      i_[p].samples = Pulse((p == 0 ? 1.0 : sign) / Z, 0.5);
      r->voltageOutput = &v_[p];
      r->currentOutput = &i_[p];
      // The reference of the pair is its first port's: 2 Z0 for a
      // differential pair, Z0 / 2 for a common one.
      r->resistance = float(anti ? 2.0 * Z : Z / 2.0);
    }
    int flag = 0;
    LumpedWavePort_SPara_Paired_Connector(0, 0, 0, &flag, 0);
    for (auto* r = LumpedWavePort_Connector_List; r; r = r->next) {
      ASSERT_EQ(r->impedance.size(), 1u);
      const double expect = anti ? 2.0 * Z : Z / 2.0;
      EXPECT_NEAR(r->impedance[0].real(), expect, 1e-4 * expect) << anti;
      EXPECT_NEAR(r->impedance[0].imag(), 0.0, 1e-4 * expect) << anti;
      ASSERT_EQ(r->sParameter.size(), 1u);
      // The reference equals the pair's impedance, so the reflection vanishes: (100 - 100) / (100
      // + 100) = 0 for the differential pair, and likewise with 25 ohm for the common one.
      EXPECT_LT(r->sParameter[0].real(), 1e-4f) << anti;
    }
  }
}

}  // namespace
