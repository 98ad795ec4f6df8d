// The two-wave separation of a four-probe wave port.
#include <algorithm>
#include <cmath>

#include "LumpedWavePort.h"

#include "base/Solver_Constants.h"

using cf = std::complex<float>;
// The taps of closely spaced probes make a badly conditioned system (two
// cells at a low frequency differ by little more than rounding in single
// precision): the separation runs in double precision on the single-
// precision spectra and stores single-precision results.
using cd = std::complex<double>;

namespace {

double magnitude(cd z) { return std::sqrt(z.imag() * z.imag() + z.real() * z.real()); }
float degrees(cd z) { return float(std::atan2(z.imag(), z.real()) * Solver_RadToDeg); }

// A recurrence this close to singular belongs to one wave (or none): the
// taps then carry no reflection to separate.
constexpr double kDegenerate = 1e-6;

}  // namespace

void WavePort_SeparateWaves(const std::vector<cf> taps[4], std::vector<cf>& ratio, int n,
                            std::vector<cf>& incident) {
  incident.clear();
  for (int j = 0; j < n; ++j) {
    const std::size_t i = std::size_t(j);
    const cd A = taps[0][i], B = taps[1][i], C = taps[2][i], D = taps[3][i];
    const cd den = B * B - A * C;
    const double scale = std::max(std::norm(B), std::abs(A) * std::abs(C));
    if (!(std::abs(den) > kDegenerate * scale)) {
      incident.push_back(cf(A));
      ratio[i] = cf(0.0f, 0.0f);
      continue;
    }
    const cd p = (B * C - A * D) / den;
    const cd q = (B * D - C * C) / den;
    const cd root = std::sqrt(p * p + 4.0 * q);
    const cd r1 = (p + root) / 2.0;
    const cd r2 = (p - root) / 2.0;
    const cd a1 = (B - r2 * A) / (r1 - r2), b1 = (A * r1 - B) / (r1 - r2);
    const cd a2 = (B - r1 * A) / (r2 - r1), b2 = (A * r2 - B) / (r2 - r1);
    const cd G1 = b1 / a1, G2 = b2 / a2;
    const double m1 = magnitude(G1), m2 = magnitude(G2);
    if (!std::isfinite(m1) && !std::isfinite(m2)) {
      // Both waves travel alike (a double root): nothing to separate.
      incident.push_back(cf(A));
      ratio[i] = cf(0.0f, 0.0f);
    } else if (std::isfinite(m1) && (!std::isfinite(m2) || m1 < m2)) {
      incident.push_back(cf(a1));
      ratio[i] = cf(float(m1), degrees(G1));
    } else {
      incident.push_back(cf(a2));
      ratio[i] = cf(float(m2), degrees(G2));
    }
  }
}
