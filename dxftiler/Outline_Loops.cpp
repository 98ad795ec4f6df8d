#include "Outline_Loops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

namespace {

// Points closer than this are one point.
constexpr double kSame = 1e-7;

double cross(LoopPoint o, LoopPoint a, LoopPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Where point p lies along the segment ab: its parameter, when it lies on
// the segment within kSame.
bool onSegment(LoopPoint p, LoopPoint a, LoopPoint b, double& t) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  if (l2 == 0.0) return false;
  t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
  if (t < 0.0 || t > 1.0) return false;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)) < kSame;
}

struct Split {
  double t;
  LoopPoint p;
};

}  // namespace

double loopArea2(const Loop& loop) {
  double a = 0.0;
  for (size_t i = 0, n = loop.size(); i < n; ++i) {
    const LoopPoint &p = loop[i], &q = loop[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

std::vector<Loop> splitIntoSimpleLoops(const Loop& input) {
  // The ring without repeated neighbours and without its closing repeat.
  Loop ring;
  for (const LoopPoint& p : input)
    if (ring.empty() || std::hypot(p.x - ring.back().x, p.y - ring.back().y) >= kSame) ring.push_back(p);
  while (ring.size() > 1 && std::hypot(ring.front().x - ring.back().x, ring.front().y - ring.back().y) < kSame)
    ring.pop_back();
  const size_t n = ring.size();
  if (n < 3) return {};
  auto A = [&](size_t e) { return ring[e]; };
  auto B = [&](size_t e) { return ring[(e + 1) % n]; };

  // The grid of edge boxes: about one edge per cell.
  double xl = 1e300, yl = 1e300, xh = -1e300, yh = -1e300;
  for (const LoopPoint& p : ring) {
    xl = std::min(xl, p.x);
    xh = std::max(xh, p.x);
    yl = std::min(yl, p.y);
    yh = std::max(yh, p.y);
  }
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 2048);
  const double cw = std::max((xh - xl) / side, 1e-300), ch = std::max((yh - yl) / side, 1e-300);
  auto cellX = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - xl) / cw)), 0, side - 1); };
  auto cellY = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - yl) / ch)), 0, side - 1); };
  std::vector<std::vector<size_t>> cells(static_cast<size_t>(side) * static_cast<size_t>(side));
  std::vector<std::vector<Split>> splits(n);
  std::vector<size_t> seen(n, n);
  for (size_t e = 0; e < n; ++e) {
    const LoopPoint a = A(e), b = B(e);
    const int i0 = cellX(std::min(a.x, b.x) - kSame), i1 = cellX(std::max(a.x, b.x) + kSame);
    const int j0 = cellY(std::min(a.y, b.y) - kSame), j1 = cellY(std::max(a.y, b.y) + kSame);
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) {
        std::vector<size_t>& cell = cells[static_cast<size_t>(i) * static_cast<size_t>(side) + static_cast<size_t>(j)];
        for (size_t f : cell) {
          if (seen[f] == e) continue;
          seen[f] = e;
          const LoopPoint c = A(f), d = B(f);
          // Ends of one edge on the other (touching, overlapping, and the
          // shared vertex of neighbours, which splits nothing).
          double t;
          for (LoopPoint p : {c, d})
            if (onSegment(p, a, b, t) && t > 0.0 && t < 1.0 && std::hypot(p.x - a.x, p.y - a.y) >= kSame &&
                std::hypot(p.x - b.x, p.y - b.y) >= kSame)
              splits[e].push_back({t, p});
          for (LoopPoint p : {a, b})
            if (onSegment(p, c, d, t) && t > 0.0 && t < 1.0 && std::hypot(p.x - c.x, p.y - c.y) >= kSame &&
                std::hypot(p.x - d.x, p.y - d.y) >= kSame)
              splits[f].push_back({t, p});
          // A proper crossing.
          const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
          if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
            const double s = d3 / (d3 - d4), u = d1 / (d1 - d2);
            const LoopPoint x{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
            auto interior = [&](LoopPoint p, LoopPoint q, LoopPoint r) {
              return std::hypot(p.x - q.x, p.y - q.y) >= kSame && std::hypot(p.x - r.x, p.y - r.y) >= kSame;
            };
            if (interior(x, a, b)) splits[e].push_back({s, x});
            if (interior(x, c, d)) splits[f].push_back({u, x});
          }
        }
        cell.push_back(e);
      }
  }

  // The walk with every meeting point in place, each point named by its
  // place on a grid of kSame.
  std::map<std::pair<long long, long long>, size_t> ids;
  std::vector<LoopPoint> places;
  std::vector<size_t> walk;
  auto idOf = [&](LoopPoint p) {
    const auto key = std::make_pair(std::llround(p.x / kSame), std::llround(p.y / kSame));
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    ids.emplace(key, places.size());
    places.push_back(p);
    return places.size() - 1;
  };
  for (size_t e = 0; e < n; ++e) {
    walk.push_back(idOf(A(e)));
    std::sort(splits[e].begin(), splits[e].end(), [](const Split& l, const Split& r) { return l.t < r.t; });
    for (const Split& s : splits[e]) {
      const size_t id = idOf(s.p);
      if (walk.back() != id) walk.push_back(id);
    }
  }
  while (walk.size() > 1 && walk.back() == walk.front()) walk.pop_back();

  // Where the walk comes back to a point, its ways in and out are paired
  // anew so that no two of them cross there, each way in with a way out
  // (the orientation kept): around the point, sorted by angle, a way in
  // opens and a way out closes, and each opening is paired with the
  // closing that matches it.  The loops then touch at such points but do
  // not cross, each is plain, and their turns about any point add up to
  // those of the outline.
  const size_t m = walk.size();
  std::vector<size_t> next(m);
  for (size_t k = 0; k < m; ++k) next[k] = (k + 1) % m;
  {
    std::vector<std::vector<size_t>> visits(places.size());
    for (size_t k = 0; k < m; ++k) visits[walk[k]].push_back(k);
    for (size_t id = 0; id < places.size(); ++id) {
      const std::vector<size_t>& at = visits[id];
      if (at.size() < 2) continue;
      const LoopPoint x = places[id];
      struct Way {
        double angle;
        bool in;
        size_t visit;
      };
      std::vector<Way> ways;
      for (size_t k : at) {
        const LoopPoint before = places[walk[(k + m - 1) % m]], after = places[walk[(k + 1) % m]];
        ways.push_back({std::atan2(before.y - x.y, before.x - x.x), true, k});
        ways.push_back({std::atan2(after.y - x.y, after.x - x.x), false, k});
      }
      // Ways along one direction (a stretch walked twice) keep their own
      // pairing: of equal angles, the ways in in the order of their visits
      // and the ways out in the reverse order.
      std::sort(ways.begin(), ways.end(), [](const Way& a, const Way& b) {
        if (a.angle != b.angle) return a.angle < b.angle;
        if (a.in != b.in) return a.in;
        return a.in ? a.visit < b.visit : a.visit > b.visit;
      });
      // Start after the lowest running count, so that every closing finds
      // its opening.
      int run = 0, lowest = 0;
      size_t from = 0;
      for (size_t k = 0; k < ways.size(); ++k) {
        run += ways[k].in ? 1 : -1;
        if (run < lowest) {
          lowest = run;
          from = k + 1;
        }
      }
      std::vector<size_t> open;
      for (size_t c = 0; c < ways.size(); ++c) {
        const Way& w = ways[(from + c) % ways.size()];
        if (w.in) {
          open.push_back(w.visit);
        } else if (!open.empty()) {
          next[open.back()] = (w.visit + 1) % m;
          open.pop_back();
        }
      }
    }
  }
  std::vector<Loop> loops;
  std::vector<char> used(m, 0);
  for (size_t s0 = 0; s0 < m; ++s0) {
    if (used[s0]) continue;
    // The loop through the visits, a way that runs straight back (a spike)
    // left out.
    Loop loop;
    for (size_t k = s0; !used[k]; k = next[k]) {
      used[k] = 1;
      const LoopPoint p = places[walk[k]];
      if (loop.size() >= 2 && std::hypot(loop[loop.size() - 2].x - p.x, loop[loop.size() - 2].y - p.y) < kSame) {
        loop.pop_back();
        continue;
      }
      loop.push_back(p);
    }
    while (loop.size() >= 3) {
      const LoopPoint &a = loop[loop.size() - 2], &b = loop.front(), &c = loop[1];
      if (std::hypot(a.x - b.x, a.y - b.y) < kSame) {
        loop.pop_back();
        loop.erase(loop.begin());
      } else if (std::hypot(loop.back().x - c.x, loop.back().y - c.y) < kSame) {
        loop.erase(loop.begin());
        loop.erase(loop.begin());
      } else {
        break;
      }
    }
    // A loop that still comes back to a point (a stretch walked twice the
    // same way) is cut there into the loops between the visits.
    std::map<std::pair<long long, long long>, size_t> seenAt;
    Loop stack;
    auto keep = [&](Loop part) {
      if (part.size() >= 3 && std::fabs(loopArea2(part)) > 1e-12 * std::max(1.0, (xh - xl) * (yh - yl)))
        loops.push_back(std::move(part));
    };
    for (const LoopPoint& p : loop) {
      const auto key = std::make_pair(std::llround(p.x / kSame), std::llround(p.y / kSame));
      auto it = seenAt.find(key);
      if (it == seenAt.end()) {
        seenAt.emplace(key, stack.size());
        stack.push_back(p);
        continue;
      }
      const size_t from = it->second;
      keep(Loop(stack.begin() + static_cast<long>(from), stack.end()));
      for (size_t k = from + 1; k < stack.size(); ++k)
        seenAt.erase(std::make_pair(std::llround(stack[k].x / kSame), std::llround(stack[k].y / kSame)));
      stack.resize(from + 1);
    }
    keep(std::move(stack));
  }
  return loops;
}

namespace {

// A point inside the loop: the middle of the widest stretch that a
// horizontal line through no vertex has inside it.
LoopPoint interiorPoint(const Loop& loop) {
  std::vector<double> ys;
  for (const LoopPoint& p : loop) ys.push_back(p.y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  double best = -1.0;
  LoopPoint result = loop.front();
  // The two middle heights, and the widest gap between heights.
  size_t g = ys.size() / 2;
  if (ys.size() < 2) return result;
  if (g == 0) g = 1;
  for (size_t k : {g, size_t(1)}) {
    const double y = 0.5 * (ys[k - 1] + ys[k]);
    std::vector<double> xs;
    for (size_t i = 0, n = loop.size(); i < n; ++i) {
      const LoopPoint &p = loop[i], &q = loop[(i + 1) % n];
      if ((p.y < y) != (q.y < y)) xs.push_back(p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      if (xs[i + 1] - xs[i] > best) {
        best = xs[i + 1] - xs[i];
        result = {0.5 * (xs[i] + xs[i + 1]), y};
      }
    if (best > 0.0) break;
  }
  return result;
}

bool inside(LoopPoint p, const Loop& loop) {
  bool in = false;
  for (size_t i = 0, n = loop.size(); i < n; ++i) {
    const LoopPoint &a = loop[i], &b = loop[(i + 1) % n];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) in = !in;
  }
  return in;
}

}  // namespace

std::vector<int> loopParents(const std::vector<Loop>& loops) {
  const size_t k = loops.size();
  std::vector<double> area(k);
  std::vector<LoopPoint> probe(k);
  struct Box {
    double xl, yl, xh, yh;
  };
  std::vector<Box> box(k);
  for (size_t i = 0; i < k; ++i) {
    area[i] = std::fabs(loopArea2(loops[i]));
    probe[i] = interiorPoint(loops[i]);
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const LoopPoint& p : loops[i]) {
      b.xl = std::min(b.xl, p.x);
      b.yl = std::min(b.yl, p.y);
      b.xh = std::max(b.xh, p.x);
      b.yh = std::max(b.yh, p.y);
    }
    box[i] = b;
  }
  // Larger before smaller, earlier before later among equals.
  auto before = [&](size_t a, size_t b) { return area[a] > area[b] || (area[a] == area[b] && a < b); };
  std::vector<int> parent(k, -1);
  for (size_t b = 0; b < k; ++b) {
    int best = -1;
    for (size_t a = 0; a < k; ++a) {
      if (a == b || !before(a, b)) continue;
      const LoopPoint p = probe[b];
      if (p.x < box[a].xl || p.x > box[a].xh || p.y < box[a].yl || p.y > box[a].yh) continue;
      if (!inside(p, loops[a])) continue;
      if (best < 0 || before(static_cast<size_t>(best), a)) best = static_cast<int>(a);
    }
    parent[b] = best;
  }
  return parent;
}

std::vector<bool> loopsFilled(const std::vector<Loop>& loops, const std::vector<int>& parents, bool evenOdd) {
  const size_t k = loops.size();
  std::vector<int> value(k, 0);
  std::vector<char> done(k, 0);
  // Depth (even-odd) or winding of the part inside each loop and outside
  // its children, from the outermost loops inwards.
  std::vector<size_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  auto valueOf = [&](auto&& self, size_t i) -> int {
    if (done[i]) return value[i];
    const int own = evenOdd ? 1 : (loopArea2(loops[i]) > 0.0 ? 1 : -1);
    const int up = parents[i] < 0 ? 0 : self(self, static_cast<size_t>(parents[i]));
    value[i] = own + up;
    done[i] = 1;
    return value[i];
  };
  std::vector<bool> filled(k);
  for (size_t i = 0; i < k; ++i) {
    const int v = valueOf(valueOf, i);
    filled[i] = evenOdd ? (v % 2 == 1) : v != 0;
  }
  return filled;
}
