#include "Domain_Decomposition.h"

#include <algorithm>
#include <array>

int Parallel_ArgMin3(int a, int b, int c) {
  int i = 0, v = a;
  if (b < v) i = 1, v = b;
  if (c < v) i = 2;
  return i;
}

int Parallel_ArgMax3(int a, int b, int c) {
  int i = 0, v = a;
  if (b > v) i = 1, v = b;
  if (c > v) i = 2;
  return i;
}

namespace {

// Integer quotient formed in single precision and truncated.
int floatQuotient(int num, int den) {
  return static_cast<int>(static_cast<float>(num) / static_cast<float>(den));
}

// Moves cells one at a time from part `from` to the parts below it (down to
// part `lowest`), in turn, while part `from` holds more than limit.
void spreadDown(std::vector<int>& s, int from, int lowest, int limit) {
  if (from <= lowest) return;
  int to = from - 1;
  while (s[static_cast<std::size_t>(from)] > limit) {
    --s[static_cast<std::size_t>(from)];
    ++s[static_cast<std::size_t>(to)];
    to = to > lowest ? to - 1 : from - 1;
  }
}

// The cut of one axis as the rules give it (n already at least 2).
void splitRules(int a, int& n, std::vector<int>& s, int lo, int hi) {
  const bool pmlLo = lo > 0, pmlHi = hi > 0;
  if (n == 2) {
    s.assign(2, 0);
    if (!pmlLo && !pmlHi) {
      if (a < 20) { n = 1; s.assign(1, a); return; }
      s[0] = a / 2;
      s[1] = a - a / 2;
    } else if (pmlHi && !pmlLo) {
      if (a < 12) { n = 1; s.assign(1, a); return; }
      s[0] = (a + hi) / 2;
      s[1] = a - s[0];
      while (s[1] < Parallel_MinPmlCells) --s[0], ++s[1];
    } else if (pmlLo && !pmlHi) {
      if (a < 12) { n = 1; s.assign(1, a); return; }
      s[1] = (a + lo) / 2;
      s[0] = a - s[1];
      while (s[0] < Parallel_MinPmlCells) --s[1], ++s[0];
    } else {
      if (a < 20) { n = 1; s.assign(1, a); return; }
      s[1] = a / 2;
      s[0] = a - a / 2;
    }
    return;
  }

  if (!pmlLo && !pmlHi) {
    while (n > 1 && Parallel_MinCells * n > a) --n;
    if (n == 1) { s.assign(1, a); return; }
    const int d = floatQuotient(a, n);
    s.assign(static_cast<std::size_t>(n), d);
    s[static_cast<std::size_t>(n - 1)] = a - (n - 1) * d;
    spreadDown(s, n - 1, 0, d + 1);
  } else if (pmlHi && !pmlLo) {
    while (n > 1 && a < Parallel_MinPmlCells + Parallel_MinCells * (n - 1)) --n;
    if (n == 1) { s.assign(1, a); return; }
    const int last = std::max((a + 2 * hi) / n - 2 * hi, Parallel_MinPmlCells);
    const int g = floatQuotient(a - last, n - 1);
    s.assign(static_cast<std::size_t>(n), g);
    s[static_cast<std::size_t>(n - 1)] = last;
    s[static_cast<std::size_t>(n - 2)] = a - last - (n - 2) * g;
    spreadDown(s, n - 2, 0, g + 1);
  } else if (pmlLo && !pmlHi) {
    while (n > 1 && a < Parallel_MinPmlCells + Parallel_MinCells * (n - 1)) --n;
    if (n == 1) { s.assign(1, a); return; }
    const int first = std::max((a - lo) / n, Parallel_MinPmlCells);
    const int g = floatQuotient(a - first, n - 1);
    s.assign(static_cast<std::size_t>(n), g);
    s[0] = first;
    s[static_cast<std::size_t>(n - 1)] = a - first - (n - 2) * g;
    spreadDown(s, n - 1, 1, g + 1);
  } else {
    while (n > 1 && a < 2 * Parallel_MinPmlCells + Parallel_MinCells * (n - 2)) --n;
    if (n == 1) { s.assign(1, a); return; }
    const int d = floatQuotient(a + 2 * lo + 2 * hi, n);
    const int first = std::max(d - 2 * lo, Parallel_MinPmlCells);
    const int last = std::max(d - 2 * hi, Parallel_MinPmlCells);
    s.assign(static_cast<std::size_t>(n), 0);
    s[0] = first;
    s[static_cast<std::size_t>(n - 1)] = last;
    if (n == 2) {
      // The two shares need not add up to the axis: split the difference.
      const int diff = a - first - last;
      s[0] += diff / 2;
      s[1] += diff - diff / 2;
      return;
    }
    const int g = floatQuotient(a - first - last, n - 2);
    for (int i = 1; i <= n - 3; ++i) s[static_cast<std::size_t>(i)] = g;
    s[static_cast<std::size_t>(n - 2)] = a - first - last - (n - 3) * g;
    spreadDown(s, n - 2, 1, g + 1);
  }
}

// Every part holds a cell (a part on a PML face the PML minimum) and the
// parts cover the axis exactly.
bool validCut(int a, const std::vector<int>& s, int lo, int hi) {
  long long sum = 0;
  for (int v : s) {
    if (v < 1) return false;
    sum += v;
  }
  if (sum != a) return false;
  if (s.size() > 1) {
    if (lo > 0 && s.front() < Parallel_MinPmlCells) return false;
    if (hi > 0 && s.back() < Parallel_MinPmlCells) return false;
  }
  return true;
}

}  // namespace

void Parallel_SplitAxis(int a, int& n, std::vector<int>& sizes, int lo, int hi) {
  if (n < 1) n = 1;
  // A cut that would leave a part empty or the axis uncovered is retried
  // with one part less; a single part is always sound.
  while (n > 1) {
    int tried = n;
    splitRules(a, tried, sizes, lo, hi);
    if (validCut(a, sizes, lo, hi)) {
      n = tried;
      return;
    }
    n = std::min(tried, n - 1);
  }
  n = 1;
  sizes.assign(1, a);
}

void Parallel_DecomposeDomain(int W, int Nx, int Ny, int Nz, const int pml[6],
                              std::vector<Parallel_DivisionBox>& boxes, int& px, int& py,
                              int& pz) {
  boxes.clear();
  if (W < 1) W = 1;
  const std::array<int, 3> cells = {Nx, Ny, Nz};
  std::array<int, 3> cap{};
  std::vector<int> sizes;
  for (int k = 0; k < 3; ++k) {
    int n = W;
    Parallel_SplitAxis(cells[static_cast<std::size_t>(k)], n, sizes, pml[2 * k], pml[2 * k + 1]);
    cap[static_cast<std::size_t>(k)] = n;
  }

  // Greedy growth: one part more on the axis with the most cells per part.
  std::array<int, 3> p = {1, 1, 1};
  auto product = [](const std::array<int, 3>& q) { return q[0] * q[1] * q[2]; };
  int t = 1;
  while (t <= W) {
    const int cx = Nx / p[0], cy = Ny / p[1], cz = Nz / p[2];
    std::array<int, 3> order = {0, 1, 2};
    if (!(cx == cy && cy == cz)) {
      const int most = Parallel_ArgMax3(cx, cy, cz);
      const int fewest = Parallel_ArgMin3(cx, cy, cz);
      order = {most, 3 - most - fewest, fewest};
    }
    int grown = -1;
    for (int k : order) {
      if (p[static_cast<std::size_t>(k)] < cap[static_cast<std::size_t>(k)]) {
        ++p[static_cast<std::size_t>(k)];
        grown = k;
        break;
      }
    }
    if (grown < 0) break;
    t = product(p);
    if (t > W) {
      --p[static_cast<std::size_t>(grown)];
      t = product(p);
      break;
    }
    if (p == cap) break;
  }

  // Larger grids of the same shape and axis order.
  std::array<int, 3> chosen = p;
  const int fewest = Parallel_ArgMin3(p[0], p[1], p[2]);
  const int most = Parallel_ArgMax3(p[0], p[1], p[2]);
  if (!(p[0] == p[1] && p[1] == p[2]) && fewest != most) {
    const int middle = 3 - most - fewest;
    const bool strictUpper = most == 0 && fewest == 2;
    std::array<float, 3> ratio{};
    for (int k = 0; k < 3; ++k)
      ratio[static_cast<std::size_t>(k)] = static_cast<float>(p[static_cast<std::size_t>(k)]) /
                                           static_cast<float>(p[static_cast<std::size_t>(fewest)]);
    int bestProduct = 0;
    for (int kx = 1; kx <= cap[0]; ++kx)
      for (int ky = 1; ky <= cap[1]; ++ky)
        for (int kz = 1; kz <= cap[2]; ++kz) {
          const std::array<int, 3> q = {kx, ky, kz};
          const int prod = kx * ky * kz;
          if (prod < t || prod > W) continue;
          bool ok = true;
          for (int k = 0; k < 3 && ok; ++k) {
            if (k == fewest) continue;
            const float r = ratio[static_cast<std::size_t>(k)];
            const float own = static_cast<float>(q[static_cast<std::size_t>(k)]) /
                              static_cast<float>(q[static_cast<std::size_t>(fewest)]);
            const float low = r / 1.5f, high = r * 1.5f;
            if (own < low) ok = false;
            if (strictUpper ? !(own < high) : own > high) ok = false;
          }
          if (!ok) continue;
          const int qm = q[static_cast<std::size_t>(most)];
          const int qd = q[static_cast<std::size_t>(middle)];
          const int qf = q[static_cast<std::size_t>(fewest)];
          if (!(qm >= qd && qd >= qf)) continue;
          if (prod > bestProduct) {  // first in enumeration order among equals
            bestProduct = prod;
            chosen = q;
          }
        }
  }

  std::array<std::vector<int>, 3> parts;
  for (int k = 0; k < 3; ++k) {
    int n = chosen[static_cast<std::size_t>(k)];
    Parallel_SplitAxis(cells[static_cast<std::size_t>(k)], n, parts[static_cast<std::size_t>(k)],
                       pml[2 * k], pml[2 * k + 1]);
    chosen[static_cast<std::size_t>(k)] = n;
  }
  px = chosen[0];
  py = chosen[1];
  pz = chosen[2];

  int z0 = 0;
  for (int k = 0; k < pz; ++k) {
    const int z1 = z0 + parts[2][static_cast<std::size_t>(k)];
    int y0 = 0;
    for (int j = 0; j < py; ++j) {
      const int y1 = y0 + parts[1][static_cast<std::size_t>(j)];
      int x0 = 0;
      for (int i = 0; i < px; ++i) {
        const int x1 = x0 + parts[0][static_cast<std::size_t>(i)];
        boxes.push_back({x0, y0, z0, x1, y1, z1});
        x0 = x1;
      }
      y0 = y1;
    }
    z0 = z1;
  }
}
