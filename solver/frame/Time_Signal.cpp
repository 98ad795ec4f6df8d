// Process 0's decay checks of sampled time signals (Time_Signal.h).
#include "Time_Signal.h"

#include <algorithm>
#include <cmath>

#include "Case_Settings.h"
#include "Run_Values.h"
#include "Solver_Options.h"
#include "base/Solver_Constants.h"

// Judges whether sampled signals have settled and records the largest ratios in Conv_Value and
// Conv_TimeSignal. Decaying signals are measured by the peak of their last window against earlier
// peaks, periodic ones by how much peak and DFT magnitude change between their last two windows.
float Source_SineFrequency = 0.0f;

namespace {

float peakAbs(const std::vector<float>& x, long first, long last) {
  float p = 0.0f;
  const long size = long(x.size());
  for (long i = first; i <= last; ++i) {
    if (i < 0 || i >= size) continue;
    p = std::max(p, std::fabs(x[std::size_t(i)]));
  }
  return p;
}

void raise(float v) {
  Conv_Value = std::max(v, Conv_Value);
  Conv_TimeSignal = std::max(v, Conv_TimeSignal);
}

// 2 |a - b| / (a + b); 0 when both are 0.
float relativeChange(float a, float b) {
  const float sum = a + b;
  return sum != 0.0f ? 2.0f * std::fabs(a - b) / sum : 0.0f;
}

}  // namespace

FloatComplex Signal_DftAtFrequency(const std::vector<float>& v, float f) {
  FloatComplex sum;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The index restarts at 0 for each window, which shifts the phase, so callers compare
    // magnitudes only.
    const float theta = float(double(f) * Solver_TwoPi * double(Case_TimeStep) * double(i));
    sum.re += v[i] * std::cos(theta);
    sum.im -= v[i] * std::sin(theta);
  }
  return sum;
}

int TimeSignal_CheckPeriodic(const std::vector<float>& x, int n) {
  const int W = Conv_WindowSteps;
  if (W < 1) return 0;
  // Passes only at a window end: with W = 200, start step 100 and one minimum period, n = 399 is
  // the first, comparing samples 0..199 with 200..398.
  if (!(n >= Conv_StartStep + W - 1 && n > Conv_StartStep && (n + 1) % W == 0 &&
        n / W >= Conv_MinPeriods))
    return 0;
  auto window = [&x](long first, long last) {
    std::vector<float> w;
    for (long i = first; i <= last; ++i)
      if (i >= 0 && i < long(x.size())) w.push_back(x[std::size_t(i)]);
    return w;
  };
  const std::vector<float> Y = window(long(n) - W + 1, long(n) - 1);
  const std::vector<float> X = window(long(n) - 2L * W + 1, long(n) - W);
  const float d = peakAbs(x, long(n) - W + 1, long(n) - 1);
  const float e = peakAbs(x, long(n) - 2L * W + 1, long(n) - W);
  float f = 0.0f;
  if (Source_CycleCount != -1) {
    f = relativeChange(e, d);
    if (double(f) > 0.002) {
      // Assigned rather than raised, so this rejection also replaces larger earlier measures.
      Conv_Value = Conv_TimeSignal = Conv_Threshold + 0.001f;
      return 0;
    }
  }
  raise(f);
  const float a = Signal_DftAtFrequency(X, Source_SineFrequency).magnitude();
  const float b = Signal_DftAtFrequency(Y, Source_SineFrequency).magnitude();
  const float o = relativeChange(a, b);
  raise(o);
  return Conv_Threshold > o ? 1 : 0;
}

int TimeSignal_CheckDecay(const std::vector<float>& x, int n) {
  const int W = Conv_WindowSteps;
  if (Source_Periodic) {
    // Called for the measures it records; its verdict is not used here.
    TimeSignal_CheckPeriodic(x, n);
    return Conv_Threshold < 0.0f ? 0 : 1;
  }
  const float P = n > 0 ? peakAbs(x, 0, long(n) - 1) : 0.0f;
  float A = 0.0f;
  if (W >= 2) A = peakAbs(x, long(n) - (W - 1), long(n) - 1);
  float B = 0.0f;
  for (int i = 1; i <= W - 1; ++i) {
    const long k = long(n) - W - i;
    if (k < 1 || k >= long(x.size())) continue;
    B = std::max(B, std::fabs(x[std::size_t(k)]));
  }
  // A silent signal gives 0 and counts as decayed. Peak 2 with a last window of 0.01 gives 0.005.
  const float r = double(P) > 1e-30 ? A / P : 0.0f;
  if (Conv_MajorCheck) {
    if (r > Conv_Threshold) {
      // Records the change between windows instead of r: A = 0.3 and B = 0.1 give 0.25.
      raise(0.5f * std::fabs(A - B) / (A + B));
      return 0;
    }
    raise(r);
    return 1;
  }
  raise(r);
  return r <= Conv_Threshold ? 1 : 0;
}
