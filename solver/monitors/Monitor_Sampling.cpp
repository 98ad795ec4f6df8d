/*
 * Decides at which steps monitors sample and with what weights, and tracks how far results change
 * between convergence windows. The rules rest on shared globals, so processes agree on the steps
 * only while they hold equal values. Monitor_ConvWindowEnd writes Conv_WindowIndex, and
 * Monitor_ConvChange can raise Conv_Value but not lower it.
 */
#include "Monitor_Sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "frame/Run_Values.h"
#include "sources/Excitation_Power.h"

int Monitor_DftInterval(int enabled) {
  if (!enabled) return 1;
  float q = 1.0f / Source_FreqHigh;
  q = Dft_SampleFactor * q;
  q = q / Case_TimeStep;
  // Tested before the cast, which is undefined for infinity, NaN or too large a value. A frequency
  // of 0 gives infinity, hence 1; a quotient of 33.3 gives 33.
  if (!std::isfinite(q) || q >= float(std::numeric_limits<int>::max())) return 1;
  const int m = int(q);
  return m > 1 ? m : 1;
}

bool Monitor_DftSampleStep(int n, int enabled) {
  if (enabled != 1) return false;
  const int m = Monitor_DftInterval(enabled);
  return m <= 1 || n % m == 0;
}

bool Monitor_ScheduleStep(int32_t first, int32_t last, int32_t interval, const std::vector<int32_t>& steps,
                          int n, int runEnd) {
  if (!steps.empty()) return std::find(steps.begin(), steps.end(), n) != steps.end();
  const int64_t s = first == -1 ? 0 : first;
  const int64_t e = std::min<int64_t>(last == -1 ? runEnd : last, runEnd);
  const int64_t step = interval > 0 ? interval : 1;
  // First 10, last -1, interval 5 and runEnd 22 select 10, 15 and 20.
  return s <= n && n <= e && (int64_t(n) - s) % step == 0;
}

DftWeights Monitor_DftWeights(double freq, int n, int M, float w) {
  const double dt = double(Case_TimeStep);
  const float thetaE = float(Solver_TwoPi * freq * (n + 0.5) * dt);
  const float thetaH = float(Solver_TwoPi * freq * double(n) * dt);
  DftWeights k;
  k.cE = std::cos(thetaE) * float(M) * w;
  k.sE = std::sin(thetaE) * float(M) * w;
  k.cH = std::cos(thetaH) * float(M) * w;
  k.sH = std::sin(thetaH) * float(M) * w;
  return k;
}

bool Monitor_DftWindowRestart(int n) {
  const int W = Conv_WindowSteps;
  // With W = 100, step 300 passes (3 == 2 + 1), and window 2 is the one just finished.
  return Source_Periodic && W > 0 && n > Conv_StartStep && n / W == (n - 1) / W + 1 &&
         (n - 1) / W >= Conv_MinPeriods;
}

bool Monitor_ConvWindowEnd(int n) {
  const int W = Conv_WindowSteps;
  if (W <= 0) return false;
  const int q = n / W;
  Conv_WindowIndex = q;
  return n > Conv_StartStep && (n + 1) / W == q + 1 && q >= Conv_MinPeriods;
}

void Monitor_ConvChange(const std::vector<float>& cur, std::vector<float>& prev, float scale) {
  prev.resize(cur.size(), 0.0f);
  for (std::size_t f = 0; f < cur.size(); ++f) {
    const float c = cur[f], p = prev[f];
    // A previous value of 0 counts as a full change: |c / c| = 1, times scale.
    if (std::fabs(c + p) > 1e-10f) Conv_Value = std::max(Conv_Value, scale * std::fabs((c - p) / (c + p)));
    prev[f] = c;
  }
}
