// The running DFTs' shared step rules and phase weights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Solver_Constants.h"
#include "frame/Case_Settings.h"
#include "frame/Run_Values.h"
#include "monitors/Monitor_Sampling.h"
#include "sources/Excitation_Power.h"

namespace {

// Puts four test values into the global convergence settings for the lifetime of the object. The
// initializer list copies the old values before the body overwrites them, and the destructor
// writes them back, also when a test leaves early.
struct ConvValues {
  int window, start, minPeriods, periodic;
  ConvValues(int w, int s, int m, int p)
      : window(Conv_WindowSteps), start(Conv_StartStep), minPeriods(Conv_MinPeriods), periodic(Source_Periodic) {
    Conv_WindowSteps = w;
    Conv_StartStep = s;
    Conv_MinPeriods = m;
    Source_Periodic = p;
  }
  ~ConvValues() {
    Conv_WindowSteps = window;
    Conv_StartStep = start;
    Conv_MinPeriods = minPeriods;
    Source_Periodic = periodic;
  }
};

}  // namespace

TEST(MonitorSampling, WindowEndAndRestartSteps) {
  // Window 200, start 100, one window at least: 399 ends the first tested
  // window, 400 restarts a periodic source's sums.
  struct Row {
    int n;
    bool end, restart;
    int index;
  };
  const Row rows[] = {{199, false, false, 0}, {200, false, false, 1}, {201, false, false, 1},
                      {399, true, false, 1},  {400, false, true, 2},  {401, false, false, 2},
                      {599, true, false, 2},  {600, false, true, 3}};
  ConvValues v(200, 100, 1, 1);
  for (const Row& r : rows) {
    // The marker -7 is set again for each row, so the index checked below must come from this
    // call. Steps that end no window still write it: 199 / 200 gives 0 and 200 / 200 gives 1.
    Conv_WindowIndex = -7;
    EXPECT_EQ(Monitor_ConvWindowEnd(r.n), r.end) << r.n;
    EXPECT_EQ(Conv_WindowIndex, r.index) << r.n;
    EXPECT_EQ(Monitor_DftWindowRestart(r.n), r.restart) << r.n;
  }
  // The same step 400 restarted the sums above, so the changed result comes from the periodic flag
  // alone. The destructor of v undoes this direct write.
  Source_Periodic = 0;
  EXPECT_FALSE(Monitor_DftWindowRestart(400));
  Conv_WindowSteps = 0;
  // With a window of 0 steps the marker has to survive: the call returns false and leaves the
  // index unwritten.
  Conv_WindowIndex = -7;
  EXPECT_FALSE(Monitor_ConvWindowEnd(399));
  EXPECT_EQ(Conv_WindowIndex, -7);
  EXPECT_FALSE(Monitor_DftWindowRestart(400));
}

TEST(MonitorSampling, ConvChangeRaisesTheMeasureAndKeepsTheWindow) {
  const float saved = Conv_Value;
  Conv_Value = 0.0f;
  std::vector<float> prev = {1.0f};
  Monitor_ConvChange({3.0f, 0.0f, 2.0f}, prev, 2.0f);
  // (3 - 1) / (3 + 1) x 2 = 1; the new places start at 0 (0 + 0 is skipped,
  // 2 against 0 gives 1 x 2).
  EXPECT_FLOAT_EQ(Conv_Value, 2.0f);
  EXPECT_EQ(prev, (std::vector<float>{3.0f, 0.0f, 2.0f}));
  // prev now equals the new values, so each relative change is 0. Clearing the measure first is
  // needed, or the 2 from the first call would still stand.
  Conv_Value = 0.0f;
  Monitor_ConvChange({3.0f, 0.0f, 2.0f}, prev, 1.0f);
  EXPECT_EQ(Conv_Value, 0.0f);
  Conv_Value = saved;
}

TEST(MonitorSampling, PhaseWeightsAtHalfAndWholeSteps) {
  const float dt = Case_TimeStep;
  Case_TimeStep = 1e-12f;
  const double f = 1e10;
  const DftWeights k = Monitor_DftWeights(f, 7, 3, 0.5f);
  // Electric fields are taken half a step later than magnetic ones: step 7 gives 7.5 and 7.0
  // steps, about 0.471 and 0.440 rad. The product is formed in double and narrowed once, which the
  // exact comparisons below depend on.
  const float thE = float(Solver_TwoPi * f * 7.5 * double(Case_TimeStep));
  const float thH = float(Solver_TwoPi * f * 7.0 * double(Case_TimeStep));
  EXPECT_EQ(k.cE, std::cos(thE) * 3.0f * 0.5f);
  EXPECT_EQ(k.sE, std::sin(thE) * 3.0f * 0.5f);
  EXPECT_EQ(k.cH, std::cos(thH) * 3.0f * 0.5f);
  EXPECT_EQ(k.sH, std::sin(thH) * 3.0f * 0.5f);
  Case_TimeStep = dt;
}
