#include "Monitor_Sampling.h"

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
