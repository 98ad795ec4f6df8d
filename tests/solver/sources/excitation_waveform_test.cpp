// The excitation waveform sampler: sampled table with its guards and
// linear blend, analytic trapezoid and sine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "case/Case_File.h"
#include "sources/Excitation_Waveform.h"
#include "run/Solver_Setup.h"

namespace {

// Puts a waveform into the case globals and restores them afterwards.
class WaveformCase : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {Case_TimeStep, Case_WaveformCount, Case_WaveformTable, Source_Analytic,
              Source_WaveType};
    for (int i = 0; i < 4; ++i) savedParams_[i] = Source_WaveParams[i];
    // A power of two: whole multiples of the step divide back exactly.
    Case_TimeStep = std::ldexp(1.0f, -40);
    Source_Analytic = 0;
  }
  void TearDown() override {
    Case_TimeStep = saved_.dt;
    Case_WaveformCount = saved_.count;
    Case_WaveformTable = saved_.table;
    Source_Analytic = saved_.analytic;
    Source_WaveType = saved_.type;
    for (int i = 0; i < 4; ++i) Source_WaveParams[i] = savedParams_[i];
  }
  void useTable(std::vector<float> t) {
    table_ = std::move(t);
    Case_WaveformTable = table_.empty() ? nullptr : table_.data();
    Case_WaveformCount = int(table_.size());
  }
  void useAnalytic(int type, float period, float rise, float hold, float fall) {
    Source_Analytic = 1;
    Source_WaveType = type;
    Source_WaveParams[0] = period;
    Source_WaveParams[1] = rise;
    Source_WaveParams[2] = hold;
    Source_WaveParams[3] = fall;
  }
  float dt() const { return Case_TimeStep; }

 private:
  struct {
    float dt;
    int count;
    float* table;
    int analytic;
    int type;
  } saved_{};
  float savedParams_[4] = {};
  std::vector<float> table_;
};

// T[m] = 10 m + 1: every blend is told apart from its neighbours.
std::vector<float> Ramp(int n) {
  std::vector<float> t(std::size_t(n), 0.0f);
  for (int m = 0; m < n; ++m) t[std::size_t(m)] = 10.0f * float(m) + 1.0f;
  return t;
}

TEST_F(WaveformCase, SampledTableLookUpAndBlend) {
  useTable(Ramp(10));  // T[m] = 10 m + 1, m = 0 .. 9
  struct Row {
    int step;
    float delaySteps;
    float expected;
  };
  const Row rows[] = {
      {0, 0.0f, 1.0f},                    // T[0]
      {4, 0.0f, 41.0f},                   // T[4]
      {8, 0.0f, 81.0f},                   // T[count - 2]
      {9, 0.0f, 0.0f},                    // the last entry never stands alone
      {12, 0.0f, 0.0f},                   // beyond the table's end
      {6, 2.0f, 41.0f},                   // whole steps read back: T[4]
      {1, 2.0f, 0.0f},                    // before the start
      {5, 0.25f, 0.75f * 51 + 0.25f * 61},  // index 5.25
      {5, 1.25f, 0.75f * 41 + 0.25f * 51},  // index 4.25
      {5, -0.5f, 0.5f * 61 + 0.5f * 71},    // index 6.5: a negative delay reads ahead
      {0, 0.5f, 0.0f},                    // d = 0 with a fraction
      {1, 0.5f, 0.5f * 11 + 0.5f * 21},   // index 1.5
      {2, -3.0f, 51.0f},                  // T[5]
      {5, -3.0f, 81.0f},                  // T[8]
      {6, -3.0f, 0.0f},                   // n + 4 reaches the count
  };
  for (const Row& r : rows)
    EXPECT_NEAR(Excitation_Waveform(r.step, r.delaySteps * dt()), r.expected, 1e-3)
        << "step " << r.step << ", delay " << r.delaySteps << " steps";
}

// The arrival-time read: a fractional delay blends the entry it falls
// between and the one before it, so that two delays a fraction of a step
// apart read the signal that fraction apart.
TEST_F(WaveformCase, ArrivalReadBlendsTowardThePrecedingEntry) {
  useTable(Ramp(10));  // T[m] = 10 m + 1
  struct Row {
    int step;
    float delaySteps;
    float expected;
  };
  const Row rows[] = {
      {4, 0.0f, 41.0f},                     // whole steps as the sampler reads them
      {6, 2.0f, 41.0f},                     // T[4]
      {5, 0.25f, 0.25f * 41 + 0.75f * 51},  // index 4.75
      {5, 1.25f, 0.25f * 31 + 0.75f * 41},  // index 3.75
      {5, 0.875f, 0.875f * 41 + 0.125f * 51},  // index 4.125
      {5, -0.5f, 0.5f * 51 + 0.5f * 61},    // index 5.5: a negative delay reads ahead
      {2, -3.0f, 51.0f},                    // T[5]
      {1, 2.5f, 0.0f},                      // before the start
      {9, -0.5f, 0.0f},                     // index 9.5 lies past the table
  };
  for (const Row& r : rows)
    EXPECT_NEAR(Excitation_WaveformArrival(r.step, r.delaySteps * dt()), r.expected, 1e-3)
        << "step " << r.step << ", delay " << r.delaySteps << " steps";
  // On a ramp the read is the ramp at step - delay: E and H components
  // 1.3748 steps apart (half a step plus half a cell at the default step)
  // read the signal 13.748 apart.
  for (float q : {0.1f, 0.3748f, 0.5f, 0.9f, 1.6252f, 2.75f}) {
    const float a = Excitation_WaveformArrival(6, q * dt());
    EXPECT_NEAR(a, 10.0f * (6.0f - q) + 1.0f, 1e-3) << q;
    EXPECT_NEAR(Excitation_WaveformArrival(6, (q + 1.3748f) * dt()), a - 13.748f, 1e-3) << q;
  }
  // A fraction of 1e-5 of a step is read as the sampler reads it.
  EXPECT_EQ(Excitation_WaveformArrival(5, 2.00001f * dt()), Excitation_Waveform(5, 2.00001f * dt()));
}

TEST_F(WaveformCase, ArrivalReadOfTheAnalyticSignal) {
  useAnalytic(5, 40 * dt(), 0.0f, 0.0f, 0.0f);
  // Between two analytic samples the read blends linearly, toward the one
  // before the delayed time.
  const float g9 = Excitation_AnalyticShape(9 * dt()), g10 = Excitation_AnalyticShape(10 * dt());
  EXPECT_NEAR(Excitation_WaveformArrival(12, 2.25f * dt()), 0.25f * g9 + 0.75f * g10, 1e-5);
  EXPECT_EQ(Excitation_WaveformArrival(1, 0.5f * dt()), 0.0f);
}

TEST_F(WaveformCase, EmptyAndSingleEntryTablesGiveZero) {
  for (int n : {0, 1}) {
    useTable(std::vector<float>(std::size_t(n), 5.0f));
    for (int step : {0, 1, 3})
      for (float d : {0.0f, 0.5f, -2.0f})
        EXPECT_EQ(Excitation_Waveform(step, d * dt()), 0.0f) << n << " entries, step " << step;
  }
}

TEST_F(WaveformCase, DelaysFarOutsideTheSignalGiveZero) {
  useTable(Ramp(10));
  EXPECT_EQ(Excitation_Waveform(3, 1.0f), 0.0f);   // 10^12 steps late
  EXPECT_EQ(Excitation_Waveform(3, -1.0f), 0.0f);  // 10^12 steps early
  EXPECT_EQ(Excitation_Waveform(3, NAN), 0.0f);
  EXPECT_EQ(Excitation_Waveform(3, INFINITY), 0.0f);
}

// Period of 100 steps; rise 0.2, hold 0.3, fall 0.2: up over 20 steps,
// 1 until step 50, down to 0 at step 70, then 0 until the next period.
TEST_F(WaveformCase, TrapezoidPulseTrain) {
  useAnalytic(4, 100 * dt(), 0.2f, 0.3f, 0.2f);
  struct Row {
    int step;
    float expected;
  };
  const Row rows[] = {{1, 0.05f}, {10, 0.5f}, {20, 1.0f}, {35, 1.0f}, {50, 1.0f},
                      {60, 0.5f}, {70, 0.0f}, {80, 0.0f}, {99, 0.0f}, {110, 0.5f},
                      {135, 1.0f}, {185, 0.0f}, {1010, 0.5f}};
  for (const Row& r : rows)
    EXPECT_NEAR(Excitation_Waveform(r.step, 0.0f), r.expected, 1e-4) << "step " << r.step;
  // The fraction of a delay blends towards the next step on the rise.
  EXPECT_NEAR(Excitation_Waveform(10, -0.5f * dt()), 0.575f, 1e-4);  // index 11.5
  // No value before the signal's start, whatever the fraction.
  EXPECT_EQ(Excitation_Waveform(0, 0.0f), 0.0f);
  EXPECT_EQ(Excitation_Waveform(0, 0.3f * dt()), 0.0f);
  EXPECT_EQ(Excitation_Waveform(5, 5.0f * dt()), 0.0f);
}

TEST_F(WaveformCase, TrapezoidWithoutRiseOrPeriodStaysFinite) {
  useAnalytic(4, 100 * dt(), 0.0f, 0.5f, 0.0f);
  for (int n = 0; n < 300; ++n) {
    const float v = Excitation_Waveform(n, 0.3f * dt());
    ASSERT_TRUE(std::isfinite(v)) << n;
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_EQ(Excitation_Waveform(100, 0.0f), 1.0f);  // start of a period
  EXPECT_EQ(Excitation_Waveform(170, 0.0f), 0.0f);
  useAnalytic(4, 0.0f, 0.2f, 0.3f, 0.2f);
  for (int n : {1, 5, 50}) EXPECT_EQ(Excitation_Waveform(n, 0.0f), 0.0f);
  useAnalytic(5, 0.0f, 0, 0, 0);
  EXPECT_EQ(Excitation_Waveform(7, 0.0f), 0.0f);
}

TEST_F(WaveformCase, SineAndUnknownShapes) {
  useAnalytic(5, 40 * dt(), 0, 0, 0);
  EXPECT_NEAR(Excitation_Waveform(10, 0.0f), 1.0f, 1e-5);
  EXPECT_NEAR(Excitation_Waveform(30, 0.0f), -1.0f, 1e-5);
  EXPECT_NEAR(Excitation_Waveform(20, 0.0f), 0.0f, 1e-5);
  EXPECT_NEAR(Excitation_Waveform(100000, 0.0f), 0.0f, 1e-2);  // no upper limit
  const float mid = 0.5f * float(std::sin(6.283185308 * 6 / 40) + std::sin(6.283185308 * 7 / 40));
  EXPECT_NEAR(Excitation_Waveform(5, -0.5f * dt()), mid, 1e-5);
  for (int t : {0, 3, 6}) {
    useAnalytic(t, 40 * dt(), 0.2f, 0.3f, 0.2f);
    for (int n : {1, 10, 25}) EXPECT_EQ(Excitation_Waveform(n, 0.0f), 0.0f) << "shape " << t;
  }
}

// The run set-up fills the analytic-mode table from the sampler's shape.
TEST_F(WaveformCase, RunSetUpTableMatchesTheSampler) {
  useAnalytic(4, 100 * dt(), 0.2f, 0.3f, 0.2f);
  for (int n = 1; n < 250; ++n)
    EXPECT_NEAR(Source_AnalyticSample(n), Excitation_Waveform(n, 0.0f), 1e-6) << n;
}

}  // namespace
