#include "Excitation_Waveform.h"

#include <cmath>

#include "Solver_Setup.h"
#include "Worker_Env.h"

float Excitation_Waveform(int step, float delay) {
  if (delay == 0.0f && Source_Analytic && (Source_WaveType == 4 || Source_WaveType == 5))
    return Source_AnalyticSample(step);
  const double p = double(step) - (Case_TimeStep > 0.0f ? double(delay) / Case_TimeStep : 0.0);
  if (!Case_WaveformTable || p < 0.0) return 0.0f;
  const double f = std::floor(p);
  const long i = long(f);
  if (i >= Case_WaveformCount) return 0.0f;
  const float a = Case_WaveformTable[i];
  const float b = i + 1 < Case_WaveformCount ? Case_WaveformTable[i + 1] : 0.0f;
  return float(a + (b - a) * (p - f));
}
