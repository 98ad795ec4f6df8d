// Single-precision complex value used by the frequency-domain accumulators.
// A plain value: two floats, re then im; arrays of it are consecutive
// (re, im) pairs, which is also their raw-block layout in result files.
#pragma once

#include <cmath>

struct FloatComplex {
  float re;
  float im;

  FloatComplex() : re(0.0f), im(0.0f) {}
  FloatComplex(float r, float i) : re(r), im(i) {}

  static FloatComplex fromReal(float x) { return FloatComplex(x, 0.0f); }

  FloatComplex& assign(const FloatComplex& w) {
    re = w.re;
    im = w.im;
    return *this;
  }
  FloatComplex negated() const { return FloatComplex(0.0f - re, 0.0f - im); }
  FloatComplex conjugate() const { return FloatComplex(re, 0.0f - im); }
  FloatComplex plus(const FloatComplex& w) const { return FloatComplex(re + w.re, im + w.im); }
  FloatComplex minus(const FloatComplex& w) const { return FloatComplex(re - w.re, im - w.im); }
  FloatComplex& addAssign(const FloatComplex& w) {
    re += w.re;
    im += w.im;
    return *this;
  }
  FloatComplex& subtractAssign(const FloatComplex& w) {
    re -= w.re;
    im -= w.im;
    return *this;
  }
  FloatComplex times(const FloatComplex& w) const {
    return FloatComplex(re * w.re - im * w.im, im * w.re + re * w.im);
  }
  FloatComplex timesInt(int n) const {
    const float f = static_cast<float>(n);
    return FloatComplex(re * f, im * f);
  }
  FloatComplex timesFloat(float x) const { return FloatComplex(re * x, im * x); }
  FloatComplex timesDouble(double x) const {
    return FloatComplex(static_cast<float>(static_cast<double>(re) * x),
                        static_cast<float>(static_cast<double>(im) * x));
  }
  FloatComplex& scaleByFloat(float x) {
    re *= x;
    im *= x;
    return *this;
  }
  FloatComplex& scaleByDouble(double x) { return assign(timesDouble(x)); }

  float magnitude() const { return std::sqrt(re * re + im * im); }
  // Argument in (-pi, pi]; 0 for (0, 0).
  float phase() const { return std::atan2(im, re); }
};

inline FloatComplex FloatComplex_FloatTimes(float x, const FloatComplex& w) {
  return FloatComplex(x * w.re, x * w.im);
}
inline FloatComplex FloatComplex_DoubleTimes(double x, const FloatComplex& w) {
  return w.timesDouble(x);
}

static_assert(sizeof(FloatComplex) == 8, "FloatComplex must be two packed floats");
