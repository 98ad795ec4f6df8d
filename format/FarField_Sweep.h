// The angles a far-field cut sweeps (from, to, step): from, then each the
// float sum of the previous angle and the step, while the angle, widened,
// stays at or below step / 10 past the end, itself to + step / 10 in double
// precision rounded to float once.  The solver walks the cut so and the
// case builder counts it the same way to refuse a cut too long to hold.
#pragma once

#include <cmath>
#include <cstdint>

inline float FarField_SweepEnd(float to, float step) { return float(double(to) + 0.1 * double(step)); }
inline bool FarField_SweepGoesOn(float t, float step, float end) {
  return double(t) <= double(step) / 10.0 + double(end);
}

// The number of angles of a sweep: at least 1 and at most limit + 1
// (a step too small to move the float sum would never end the count).
// A step that is not positive and finite sweeps the start alone.
inline int64_t FarField_SweepAngles(float from, float to, float step, int64_t limit) {
  if (!(step > 0.0f) || !std::isfinite(step)) return 1;
  const float end = FarField_SweepEnd(to, step);
  float t = from;
  int64_t n = 0;
  do {
    ++n;
    t = t + step;
  } while (n <= limit && FarField_SweepGoesOn(t, step, end));
  return n;
}

// The directions of one far-field frequency as the solver walks them:
// every constant-phi cut at each angle of its theta sweep, every
// constant-theta cut at each angle of its phi sweep, then the 3-D grid
// (CaseRecord::kFarFieldMaxDirections bounds the sum).  The counts are those
// of sections switched on, 0 for the others; within the bounds of the
// lists (32767 cuts, kFarFieldMaxAngles + 1 angles) the sum fits.
inline int64_t FarField_DirectionCount(int64_t phiCuts, int64_t thetaAngles, int64_t thetaCuts,
                                       int64_t phiAngles, int64_t gridPhi, int64_t gridTheta) {
  return phiCuts * thetaAngles + thetaCuts * phiAngles + gridPhi * gridTheta;
}
