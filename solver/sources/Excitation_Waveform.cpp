#include "Excitation_Waveform.h"

#include <cmath>

#include "base/Solver_Constants.h"
#include "case/Case_File.h"

namespace {

// The two-term blend of both paths: the upper product in single precision,
// the lower product and the sum in double, rounded to float.
inline float blend(float lower, float upper, float x) {
  const float up = upper * x;
  return float(double(lower) * (1.0 - double(x)) + double(up));
}

}  // namespace

float Excitation_AnalyticShape(float s) {
  const float T = Source_WaveParams[0];
  // A period of 0, a negative one or NaN has no signal (fmodf by 0 is NaN).
  if (!(T > 0.0f) || !std::isfinite(s)) return 0.0f;
  if (Source_WaveType == 5) return float(std::sin(double(s) * Solver_TwoPi / double(T)));
  if (Source_WaveType != 4) return 0.0f;
  const float A = std::fmod(s, T);
  const float w = Source_WaveParams[1] * T;
  const float hold = Source_WaveParams[2] * T;
  const float C = Source_WaveParams[3] * T;
  const double B = double(w) + double(hold);
  if (double(A) <= double(w)) return w > 0.0f ? float(double(A) / double(w)) : 1.0f;
  if (double(A) <= B) return 1.0f;
  if (double(A) <= B + double(C)) return float(1.0 - (double(A) - B) / double(C));
  return 0.0f;
}

float Excitation_Waveform(int step, float delay) {
  const float dt = Case_TimeStep;
  if (!(dt > 0.0f)) return 0.0f;
  const float q = delay / dt;
  if (!std::isfinite(q)) return 0.0f;
  const double fl = std::floor(double(q));
  // Delays of more steps than an int holds put the sample outside any signal.
  if (fl > 2.0e9 || fl < -2.0e9) return 0.0f;
  const int f = int(fl);
  const float x = (delay - float(f) * dt) / dt;
  const long long d = (long long)step - f;
  if (Source_Analytic) {
    if (d <= 0) return 0.0f;
    const float c = Excitation_AnalyticShape(float(d) * dt);
    const float b = Excitation_AnalyticShape(float(d + 1) * dt);
    return blend(c, b, x);
  }
  if (d + 1 >= (long long)Case_WaveformCount) return 0.0f;
  if (d < 0 || !Case_WaveformTable) return 0.0f;
  if (d == 0) return x > 0.0f ? 0.0f : Case_WaveformTable[0];
  return blend(Case_WaveformTable[d], Case_WaveformTable[d + 1], x);
}

float Excitation_WaveformArrival(int step, float delay) {
  const float dt = Case_TimeStep;
  if (!(dt > 0.0f)) return 0.0f;
  const float q = delay / dt;
  if (!std::isfinite(q)) return 0.0f;
  const double fl = std::floor(double(q));
  if (fl > 2.0e9 || fl < -2.0e9) return 0.0f;
  const int f = int(fl);
  const float x = (delay - float(f) * dt) / dt;
  if (x < 1e-3f) return Excitation_Waveform(step, delay);
  // The index d - x lies between the entries d - 1 and d; below index 1 the
  // signal is 0, as the sampler has it.
  const long long d = (long long)step - f;
  if (d < 2) return 0.0f;
  if (Source_Analytic) {
    const float b = Excitation_AnalyticShape(float(d) * dt);
    const float c = Excitation_AnalyticShape(float(d - 1) * dt);
    return blend(b, c, x);
  }
  if (d + 1 >= (long long)Case_WaveformCount || !Case_WaveformTable) return 0.0f;
  return blend(Case_WaveformTable[d], Case_WaveformTable[d - 1], x);
}
