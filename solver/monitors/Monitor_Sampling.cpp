#include "Monitor_Sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "case/Case_File.h"
#include "frame/Run_Values.h"

int Monitor_DftInterval(int enabled) {
  if (!enabled) return 1;
  float q = 1.0f / Source_FreqHigh;
  q = Dft_SampleFactor * q;
  q = q / Case_TimeStep;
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
  return s <= n && n <= e && (int64_t(n) - s) % step == 0;
}
