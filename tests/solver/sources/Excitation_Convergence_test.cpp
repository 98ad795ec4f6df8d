// The window-end convergence test of process 0: which of its parts run at
// which step, the excitation window test, the gates of the time-signal decay
// tests of every kind, the S-parameter check with its last check step and
// the reset of periodic runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "monitors/Field_at_Point.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Convergence.h"
#include "sources/Excitation_Power.h"

namespace {

constexpr int kW = 10;
constexpr int kStart = 15;
constexpr int kNone = -1;  // the last check step before a call
// Conv_Value after a passed S-parameter check with the threshold 0.01f.
const float kPassedValue = float(double(0.01f) - 0.01);

// A series of n samples: peak at step 0, tail in the last W - 1 samples
// (the samples the decay test compares), 0 between.
std::vector<float> Series(int n, float peak, float tail) {
  std::vector<float> x(std::size_t(n), 0.0f);
  x[0] = peak;
  for (int i = n - (kW - 1); i < n; ++i) x[std::size_t(i)] = tail;
  return x;
}

class ExcitationConvergence : public ::testing::Test {
 protected:
  void SetUp() override {
    Conv_WindowSteps = kW;
    Conv_StartStep = kStart;
    Conv_MinPeriods = 1;
    Conv_Threshold = 0.01f;
    Conv_MajorCheck = 0;
    Source_Periodic = 0;
    LumpedWavePort_PairedMode = 0;
    ExcitationVoltage_Connector_List.assign(2, VoltageExcitationNode{});
    ExcitationCurrent_Connector_List.assign(1, CurrentExcitationNode{});
    ExcitationDecayState& d = ExcitationPower_Decay;
    d.windowSteps = kW;
    d.voltagePeak.assign(3, 0.0f);
    d.currentPeak.assign(2, 0.0f);
    d.voltageWindow.assign(3 * kW, 0.0f);
    d.currentWindow.assign(2 * kW, 0.0f);
    // Excitation 0 of each kind rang and has died away; voltage 1 is silent.
    d.voltagePeak[0] = 2.0f;
    d.currentPeak[0] = 4.0f;
    for (int t = 0; t < kW; ++t) {
      d.voltageWindow[std::size_t(t)] = 0.001f;
      d.currentWindow[std::size_t(t)] = -0.002f;
    }
    lastCheck_ = kNone;
    Table_LastCheckStep = &row_;
  }
  void TearDown() override {
    Conv_WindowSteps = 200;
    Conv_StartStep = 100;
    Source_Periodic = 0;
    ExcitationVoltage_Connector_List.clear();
    ExcitationCurrent_Connector_List.clear();
    ExcitationPower_Decay = ExcitationDecayState{};
    OutputVoltage_Connector_List = nullptr;
    OutputCurrent_Connector_List = nullptr;
    Field_at_Point_Connector_List = nullptr;
    LumpedWavePort_Connector_List = nullptr;
    Port_Output_Connector_List = nullptr;
    PlaneWave_Excitation_Connector = planeWaveKept_;
    OutputVoltage_GlobalPeak = OutputCurrent_GlobalPeak = 0.0f;
    Field_at_Point_Max_E = Field_at_Point_Max_H = 0.0f;
    Table_LastCheckStep = nullptr;
  }

  // One call at step n with the run's state before it.
  void Run(int n, int reached = 0, float value = 0.75f, float timeSignal = 0.25f) {
    Conv_Reached = reached;
    Conv_Value = value;
    Conv_TimeSignal = timeSignal;
    Conv_WindowIndex = n / Conv_WindowSteps;
    Excitation_Convergence_Connector(n, 0, 0, 0);
  }

  int lastCheck_ = kNone;
  int* row_ = &lastCheck_;
  PlaneWave_ConnectorRecord* planeWaveKept_ = PlaneWave_Excitation_Connector;
};

// Which parts run at which step: the window test and the decay tests at
// window ends after the start step (a voltage output that has not decayed
// makes their mark), the S-parameter check at every window end from the
// first step on.
TEST_F(ExcitationConvergence, PartsRunAtTheirSteps) {
  VoltageOutputRecord loud;
  loud.samples = Series(40, 1.0f, 0.5f);
  loud.peak = 1.0f;
  OutputVoltage_GlobalPeak = 1.0f;
  OutputVoltage_Connector_List = &loud;
  struct Case {
    int n, start;
    int reached;  // Conv_Reached after the call (1 before it)
    float value;  // Conv_Value after it (0.75 before it)
    int lastCheck;
  };
  const Case cases[] = {
      {9, kStart, 1, kPassedValue, 9},   // window end up to the start: the S-parameter check alone
      {10, kStart, 1, 0.75f, kNone},     // first step of a window: nothing
      {15, kStart, 1, 0.75f, kNone},     // the start step, inside a window
      {19, kStart, 0, 0.5f, 19},         // first window end after the start: all parts
      {29, kStart, 0, 0.5f, 29},
      {19, 19, 1, kPassedValue, 19},     // a window end on the start step itself is not tested
      {39, 38, 0, 0.5f, 39},
  };
  for (const Case& c : cases) {
    Conv_StartStep = c.start;
    lastCheck_ = kNone;
    loud.samples = Series(c.n, 1.0f, 0.5f);
    Run(c.n, 1);
    EXPECT_EQ(Conv_Reached, c.reached) << "n = " << c.n << ", start " << c.start;
    EXPECT_FLOAT_EQ(Conv_Value, c.value) << "n = " << c.n << ", start " << c.start;
    EXPECT_EQ(lastCheck_, c.lastCheck) << "n = " << c.n << ", start " << c.start;
  }
}

// Step 0 ends a window of one step, but is never checked.
TEST_F(ExcitationConvergence, StepZeroIsNeverChecked) {
  Conv_WindowSteps = 1;
  Conv_StartStep = 0;
  Run(0, 1);
  EXPECT_EQ(lastCheck_, kNone);
  EXPECT_FLOAT_EQ(Conv_Value, 0.75f);
  Run(1, 1);
  EXPECT_EQ(lastCheck_, 1);
}

// The excitation window test: every sample of the finished window of every
// excitation below the threshold times its peak; a zero sample over a zero
// peak gives no ratio.  Conv_TimeSignal is cleared (no planar excitation).
TEST_F(ExcitationConvergence, WindowSamplesAgainstTheirPeaks) {
  struct Case {
    const char* what;
    int kind;     // 0 voltage, 1 current
    int index;    // excitation
    int column;   // window column changed
    float sample;
    int reached;
  };
  const Case cases[] = {
      {"all below", 0, 0, 0, 0.001f, 1},
      {"voltage ratio 0.0099", 0, 0, kW - 1, 0.0198f, 1},
      {"voltage ratio at the threshold", 0, 0, kW - 1, 0.02f, 0},
      {"negative voltage sample above", 0, 0, 3, -0.05f, 0},
      {"current ratio above in the first column", 1, 0, 0, 0.08f, 0},
      {"current ratio just below", 1, 0, 5, -0.0399f, 1},
      {"a sample over a zero peak", 0, 1, 2, 0.001f, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    ExcitationDecayState& d = ExcitationPower_Decay;
    std::vector<float>& window = c.kind == 0 ? d.voltageWindow : d.currentWindow;
    window[std::size_t(c.index * kW + c.column)] = c.sample;
    Run(29, 0);
    EXPECT_EQ(Conv_Reached, c.reached) << c.what;
    EXPECT_EQ(Conv_ExcitationActive, c.reached ? 0 : 1) << c.what;
    EXPECT_FLOAT_EQ(Conv_Value, c.reached ? kPassedValue : 0.0f) << c.what;
    EXPECT_EQ(Conv_TimeSignal, 0.0f) << c.what;
    EXPECT_EQ(lastCheck_, 29) << c.what;
  }
}

// The ports' two windows and the planar sheets' window A join the window
// test; the largest planar ratio becomes Conv_TimeSignal.  The planar
// window B is not tested.
TEST_F(ExcitationConvergence, PortAndPlanarWindowsJoinTheTest) {
  struct Case {
    const char* what;
    int set;  // 0 port A, 1 port B, 2 planar A, 3 planar B
    int index;
    float sample;  // against a peak of 1
    int reached;
    float timeSignal;
  };
  const Case cases[] = {
      {"all below", 2, 1, 0.004f, 1, 0.004f},
      {"port A above", 0, 0, 0.05f, 0, 0.002f},
      {"port B above", 1, 0, -0.03f, 0, 0.002f},
      {"planar A above", 2, 1, 0.2f, 0, 0.2f},
      {"planar B is not tested", 3, 0, 0.5f, 1, 0.002f},
  };
  for (const Case& c : cases) {
    SetUp();
    ExcitationDecayState& d = ExcitationPower_Decay;
    d.portPeakA.assign(2, 0.0f);
    d.portPeakB.assign(2, 0.0f);
    d.planarPeakA.assign(3, 0.0f);
    d.planarPeakB.assign(3, 0.0f);
    d.portWindowA.assign(2 * kW, 0.0f);
    d.portWindowB.assign(2 * kW, 0.0f);
    d.planarWindowA.assign(3 * kW, 0.0f);
    d.planarWindowB.assign(3 * kW, 0.0f);
    d.portPeakA[0] = d.portPeakB[0] = 1.0f;
    d.planarPeakA[0] = d.planarPeakA[1] = d.planarPeakB[0] = 1.0f;
    d.planarWindowA[3] = 0.002f;
    std::vector<float>* windows[] = {&d.portWindowA, &d.portWindowB, &d.planarWindowA, &d.planarWindowB};
    (*windows[c.set])[std::size_t(c.index * kW + 5)] = c.sample;
    Run(29, 0);
    EXPECT_EQ(Conv_Reached, c.reached) << c.what;
    EXPECT_FLOAT_EQ(Conv_TimeSignal, c.timeSignal) << c.what;
  }
}

// A plane wave skips the excitation window test: Conv_TimeSignal is cleared
// and Conv_Reached keeps its value.
TEST_F(ExcitationConvergence, PlaneWaveSkipsTheWindowTest) {
  ExcitationPower_Decay.voltageWindow[4] = 1.0f;  // half the peak
  PlaneWave_ConnectorRecord wave;
  wave.enabled = 1;
  PlaneWave_Excitation_Connector = &wave;
  for (int before : {0, 1}) {
    Run(29, before);
    EXPECT_EQ(Conv_Reached, before);
    EXPECT_EQ(Conv_TimeSignal, 0.0f);
  }
  wave.enabled = 0;  // a record without a plane wave
  Run(29, 1);
  EXPECT_EQ(Conv_Reached, 0);
}

// The gates of the decay tests: a signal is tested only when its peak
// exceeds a tenth of the largest peak of its kind; voltage outputs without
// a file and port-owned current probes are never tested; a point monitor is
// tested on its designated component.
TEST_F(ExcitationConvergence, DecayTestsOfEveryKindWithTheirGates) {
  constexpr int n = 29;
  struct Case {
    const char* what;
    int kind;            // 0 voltage output, 1 current probe, 2 point monitor
    float peak, global;  // the record's peak and its kind's largest
    unsigned char skip;  // no file / port owned
    int32_t components;  // point monitors: the kind word
    int32_t component;   // the component of the record's peak (E or H)
    bool ringing;        // its tail is half its peak (else a thousandth)
    bool tested;
  };
  const Case cases[] = {
      {"voltage output decayed", 0, 1.0f, 1.0f, 0, 0, 0, false, true},
      {"voltage output ringing", 0, 1.0f, 1.0f, 0, 0, 0, true, true},
      {"quiet voltage output", 0, 1.0f, 10.0f, 0, 0, 0, true, false},
      {"voltage output just above the gate", 0, 1.0f, 9.99f, 0, 0, 0, true, true},
      {"voltage output without a file", 0, 1.0f, 1.0f, 1, 0, 0, true, false},
      {"current probe decayed", 1, 2.0f, 2.0f, 0, 0, 0, false, true},
      {"current probe ringing", 1, 2.0f, 2.0f, 0, 0, 0, true, true},
      {"quiet current probe", 1, 2.0f, 20.0f, 0, 0, 0, true, false},
      {"port-owned current probe", 1, 2.0f, 2.0f, 1, 0, 0, true, false},
      {"point monitor E, Ey decayed", 2, 3.0f, 3.0f, 0, 3, 1, false, true},
      {"point monitor E, Ey ringing", 2, 3.0f, 3.0f, 0, 3, 1, true, true},
      {"point monitor E and H, Ez decayed", 2, 3.0f, 3.0f, 0, 15, 2, false, true},
      {"point monitor recording nothing, Ex ringing", 2, 3.0f, 3.0f, 0, 0, 0, true, true},
      {"quiet point monitor E", 2, 3.0f, 30.0f, 0, 3, 1, true, false},
      {"point monitor H, Hy decayed", 2, 3.0f, 3.0f, 0, 12, 4, false, true},
      {"point monitor H, Hy ringing", 2, 3.0f, 3.0f, 0, 12, 4, true, true},
      {"quiet point monitor H", 2, 3.0f, 31.0f, 0, 12, 4, true, false},
      {"point monitor on an unknown component", 2, 3.0f, 3.0f, 0, 12, 7, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    const float ratio = c.ringing ? 0.5f : 0.001f;
    const float tail = ratio * c.peak;
    VoltageOutputRecord v;
    OutputCurrentRecord i;
    Field_at_Point_Connector_Node p;
    if (c.kind == 0) {
      v.samples = Series(n, c.peak, tail);
      v.peak = c.peak;
      v.noFile = c.skip;
      OutputVoltage_GlobalPeak = c.global;
      OutputVoltage_Connector_List = &v;
    } else if (c.kind == 1) {
      i.samples = Series(n, c.peak, tail);
      i.peak = c.peak;
      i.portOwned = c.skip;
      OutputCurrent_GlobalPeak = c.global;
      OutputCurrent_Connector_List = &i;
    } else {
      p.components = c.components;
      const bool magnetic = c.component >= 3;
      (magnetic ? p.peakHComponent : p.peakEComponent) = c.component;
      (magnetic ? p.peakH : p.peakE) = c.peak;
      (magnetic ? Field_at_Point_Max_H : Field_at_Point_Max_E) = c.global;
      // Every other component rings, so that a decayed signal passes only
      // when the designated component is the one tested.
      for (int k = 0; k < 6; ++k) p.history[k] = Series(n, c.peak, k == c.component ? tail : 0.5f * c.peak);
      Field_at_Point_Connector_List = &p;
    }
    Run(n, 0);
    const bool reached = !(c.tested && c.ringing);
    EXPECT_EQ(Conv_Reached, reached ? 1 : 0) << c.what;
    EXPECT_FLOAT_EQ(Conv_Value, reached ? kPassedValue : 0.5f) << c.what;
    EXPECT_FLOAT_EQ(Conv_TimeSignal, c.tested ? ratio : 0.0f) << c.what;
  }
}

// Every record of every kind is tested, in the table's order, and each
// raises Conv_Value: the largest ratio wins, one failure fails the test.
TEST_F(ExcitationConvergence, EveryRecordOfEveryKindIsTested) {
  constexpr int n = 39;
  VoltageOutputRecord v1, v2;
  v1.samples = Series(n, 1.0f, 0.002f);
  v2.samples = Series(n, 1.0f, 0.3f);
  v1.peak = v2.peak = 1.0f;
  v1.next = &v2;
  OutputVoltage_GlobalPeak = 1.0f;
  OutputVoltage_Connector_List = &v1;
  OutputCurrentRecord i1;
  i1.samples = Series(n, 1.0f, 0.004f);
  i1.peak = 1.0f;
  OutputCurrent_GlobalPeak = 1.0f;
  OutputCurrent_Connector_List = &i1;
  Field_at_Point_Connector_Node p1, p2;
  p1.components = p2.components = 3;
  p1.peakE = p2.peakE = 1.0f;
  Field_at_Point_Max_E = 1.0f;
  p1.history[0] = Series(n, 1.0f, 0.006f);
  p2.history[0] = Series(n, 1.0f, 0.008f);
  p1.next = &p2;
  Field_at_Point_Connector_List = &p1;
  Run(n, 0);
  EXPECT_EQ(Conv_Reached, 0);
  EXPECT_FLOAT_EQ(Conv_Value, 0.3f);
  v2.samples = Series(n, 1.0f, 0.001f);
  Run(n, 0);
  EXPECT_EQ(Conv_Reached, 1);
  EXPECT_FLOAT_EQ(Conv_Value, kPassedValue);
  EXPECT_FLOAT_EQ(Conv_TimeSignal, 0.008f);
  EXPECT_EQ(ExcitationConvergence_DecayTest(DecayKind::LumpedWavePort), &LumpedWavePort_CheckDecay);
  EXPECT_EQ(ExcitationConvergence_DecayTest(DecayKind::WaveguidePort), &Port_Output_CheckDecay);
  EXPECT_EQ(ExcitationConvergence_DecayTest(DecayKind::FarFieldTime), nullptr);
  EXPECT_NE(ExcitationConvergence_DecayTest(DecayKind::PointMonitor), nullptr);
}

// The S-parameter check: skipped (with the last check step kept) when the
// group has both an excited lumped port and an excited waveguide port.
TEST_F(ExcitationConvergence, MixedPortsSkipTheSParameterCheck) {
  struct Case {
    const char* what;
    int lumpedExcited, lumpedGroup, guideExcited, guideGroup;
    int checked;
  };
  const Case cases[] = {
      {"both excited in the group", 1, 0, 1, 0, 0},
      {"the lumped port alone", 1, 0, 0, 0, 1},
      {"the waveguide port alone", 0, 0, 1, 0, 1},
      {"the lumped port in another group", 1, 3, 1, 0, 1},
      {"the waveguide port in another group", 1, 0, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    LumpedWavePortRecord lumped;
    lumped.excited = c.lumpedExcited;
    lumped.groupId = c.lumpedGroup;
    PortOutputRecord guide;
    guide.excited = static_cast<unsigned char>(c.guideExcited);
    guide.key = c.guideGroup;
    LumpedWavePort_Connector_List = &lumped;
    Port_Output_Connector_List = &guide;
    Run(29, 0);
    EXPECT_EQ(Conv_Reached, 1) << c.what;
    EXPECT_EQ(lastCheck_, c.checked ? 29 : kNone) << c.what;
    EXPECT_FLOAT_EQ(Conv_Value, c.checked ? kPassedValue : 0.0f) << c.what;
    LumpedWavePort_Connector_List = nullptr;
    Port_Output_Connector_List = nullptr;
  }
}

// A periodic run: no excitation window test and no S-parameter check; the
// decay tests at window ends after the start step; the excitation power
// state reset at the first step of every window from the second one on
// that lies beyond the start step.
TEST_F(ExcitationConvergence, PeriodicRunResetsAtNewWindows) {
  Source_Periodic = 1;
  ExcitationPower_Decay.voltageWindow[0] = 1.0f;  // would fail the window test
  std::vector<int> resets;
  for (int n = 0; n < 60; ++n) {
    ExcitationPower_Decay.voltagePeak[0] = 2.0f;
    Run(n, 1, 0.75f, 0.25f);
    if (ExcitationPower_Decay.voltagePeak[0] == 0.0f) resets.push_back(n);
    EXPECT_EQ(Conv_Reached, 1) << n;
    EXPECT_EQ(Conv_TimeSignal, 0.25f) << n;
    EXPECT_FLOAT_EQ(Conv_Value, (n + 1) % kW == 0 && n > kStart ? 0.0f : 0.75f) << n;
  }
  EXPECT_EQ(resets, (std::vector<int>{20, 30, 40, 50}));
  EXPECT_EQ(lastCheck_, kNone);
}

}  // namespace
