// The two-wave separation of a four-probe wave port.
#include <algorithm>
#include <cmath>

#include "LumpedWavePort.h"

using cf = std::complex<float>;

namespace {

float magnitude(cf z) { return std::sqrt(z.imag() * z.imag() + z.real() * z.real()); }
float degrees(cf z) { return std::atan2(z.imag(), z.real()) * 57.29578f; }

// A recurrence this close to singular belongs to one wave (or none): the
// taps then carry no reflection to separate.
constexpr float kDegenerate = 1e-6f;

}  // namespace

void WavePort_SeparateWaves(const std::vector<cf> taps[4], std::vector<cf>& ratio, int n,
                            std::vector<cf>& incident) {
  incident.clear();
  for (int j = 0; j < n; ++j) {
    const std::size_t i = std::size_t(j);
    const cf A = taps[0][i], B = taps[1][i], C = taps[2][i], D = taps[3][i];
    const cf den = B * B - A * C;
    const float scale = std::max(std::norm(B), std::abs(A) * std::abs(C));
    if (!(std::abs(den) > kDegenerate * scale)) {
      incident.push_back(A);
      ratio[i] = cf(0.0f, 0.0f);
      continue;
    }
    const cf p = (B * C - A * D) / den;
    const cf q = (B * D - C * C) / den;
    const cf root = std::sqrt(p * p + cf(4.0f, 0.0f) * q);
    const cf r1 = (p + root) / cf(2.0f, 0.0f);
    const cf r2 = (p - root) / cf(2.0f, 0.0f);
    const cf a1 = (B - r2 * A) / (r1 - r2), b1 = (A * r1 - B) / (r1 - r2);
    const cf a2 = (B - r1 * A) / (r2 - r1), b2 = (A * r2 - B) / (r2 - r1);
    const cf G1 = b1 / a1, G2 = b2 / a2;
    const float m1 = magnitude(G1), m2 = magnitude(G2);
    if (!std::isfinite(m1) && !std::isfinite(m2)) {
      // Both waves travel alike (a double root): nothing to separate.
      incident.push_back(A);
      ratio[i] = cf(0.0f, 0.0f);
    } else if (std::isfinite(m1) && (!std::isfinite(m2) || m1 < m2)) {
      incident.push_back(a1);
      ratio[i] = cf(m1, degrees(G1));
    } else {
      incident.push_back(a2);
      ratio[i] = cf(m2, degrees(G2));
    }
  }
}
