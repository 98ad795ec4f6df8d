#include "Field_Watchdog.h"

#include <cstdint>
#include <cstring>

namespace {

// A float's magnitude as its bits: the order of the magnitudes of finite
// values, infinity above them and every NaN above infinity.
inline std::uint32_t magnitudeBits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b & 0x7fffffffu;
}

const std::uint32_t kBoundBits = magnitudeBits(Watchdog_FieldBound);

// The largest magnitude (as bits) of row[0 .. n).
inline std::uint32_t rowWorst(const float* row, int n) {
  std::uint32_t worst = 0;
  for (int k = 0; k < n; ++k) {
    const std::uint32_t b = magnitudeBits(row[k]);
    worst = b > worst ? b : worst;
  }
  return worst;
}

}  // namespace

const char* Watchdog_ComponentName(int component) {
  static const char* const names[8] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz", "the sub-grid E", "the sub-grid H"};
  return component >= 0 && component < 8 ? names[component] : "?";
}

Watchdog_Find Watchdog_Scan(float*** const fields[6], int nx, int ny, int nz) {
  Watchdog_Find find;
  for (int c = 0; c < 6; ++c) {
    float*** f = fields[c];
    if (!f) continue;
    // The first plane holding a diverged value, by a parallel pass over
    // the planes; the cell is then looked for in that plane alone.
    int first = nx + 1;
#pragma omp parallel for schedule(static) reduction(min : first)
    for (int i = 0; i <= nx; ++i) {
      std::uint32_t worst = 0;
      for (int j = 0; j <= ny; ++j) {
        const std::uint32_t w = rowWorst(f[i][j], nz + 1);
        worst = w > worst ? w : worst;
      }
      if (worst > kBoundBits && i < first) first = i;
    }
    if (first > nx) continue;
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k)
        if (magnitudeBits(f[first][j][k]) > kBoundBits) {
          find.component = c;
          find.i = first;
          find.j = j;
          find.k = k;
          find.value = f[first][j][k];
          return find;
        }
  }
  return find;
}
