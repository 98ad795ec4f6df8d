#include "Outline_Faces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

LoopPoint minus(LoopPoint a, LoopPoint b) { return {a.x - b.x, a.y - b.y}; }
double crossOf(LoopPoint a, LoopPoint b) { return a.x * b.y - a.y * b.x; }
double lengthOf(LoopPoint a) { return std::hypot(a.x, a.y); }

// The circle through the three points of an arc piece: its centre and
// radius, the way it turns (1 counter-clockwise, -1 clockwise) and the
// angle from p to q through m (signed); none when the points lie in one
// line.
struct Circle3 {
  bool ok = false;
  LoopPoint centre;
  double radius = 0.0, turn = 0.0, start = 0.0, sweep = 0.0;
};

Circle3 circleThrough(LoopPoint p, LoopPoint m, LoopPoint q) {
  Circle3 c;
  const LoopPoint a = minus(m, p), b = minus(q, m);
  const double d = 2.0 * crossOf(a, b);
  const double scale = std::max(lengthOf(a), lengthOf(b));
  if (!(std::fabs(d) > 1e-12 * scale * scale)) return c;
  // The centre from p: solves 2 (c - p).(m - p) = |m - p|^2 and the same for q.
  const LoopPoint u = minus(m, p), v = minus(q, p);
  const double uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y, det = 2.0 * crossOf(u, v);
  c.centre = {p.x + (uu * v.y - vv * u.y) / det, p.y + (vv * u.x - uu * v.x) / det};
  c.radius = lengthOf(minus(p, c.centre));
  c.turn = d > 0.0 ? 1.0 : -1.0;
  c.start = std::atan2(p.y - c.centre.y, p.x - c.centre.x);
  const double end = std::atan2(q.y - c.centre.y, q.x - c.centre.x);
  double sweep = c.turn > 0.0 ? end - c.start : c.start - end;
  while (sweep <= 0.0) sweep += 2.0 * M_PI;
  while (sweep > 2.0 * M_PI) sweep -= 2.0 * M_PI;
  c.sweep = c.turn * sweep;
  c.ok = std::isfinite(c.radius) && std::isfinite(c.sweep);
  return c;
}

// The way a curve leaves one of its ends: its direction and its bend (the
// signed curvature, positive turning left), walked away from that end.
struct Leaving {
  LoopPoint direction;
  double bend = 0.0;
};

Leaving arcLeaving(const Circle3& c, LoopPoint at, bool forwards) {
  const LoopPoint r = minus(at, c.centre);
  LoopPoint t{-c.turn * r.y, c.turn * r.x};
  double bend = c.turn / c.radius;
  if (!forwards) {
    t = {-t.x, -t.y};
    bend = -bend;
  }
  return {t, bend};
}

Leaving straightLeaving(LoopPoint from, LoopPoint to) { return {minus(to, from), 0.0}; }

// How the piece leaves its first point (forwards) or its last one.
Leaving pieceLeaving(const CurvePiece& piece, bool atStart) {
  const std::vector<LoopPoint>& p = piece.points;
  switch (piece.kind) {
    case CurvePiece::Straight:
      return atStart ? straightLeaving(p[0], p[1]) : straightLeaving(p[1], p[0]);
    case CurvePiece::Arc: {
      const Circle3 c = circleThrough(p[0], p[1], p[2]);
      if (!c.ok) return atStart ? straightLeaving(p[0], p[2]) : straightLeaving(p[2], p[0]);
      return arcLeaving(c, atStart ? p[0] : p[2], atStart);
    }
    case CurvePiece::Ellipse: {
      const double t = atStart ? piece.from : piece.to;
      const LoopPoint d1{-piece.major.x * std::sin(t) + piece.minor.x * std::cos(t),
                         -piece.major.y * std::sin(t) + piece.minor.y * std::cos(t)};
      const LoopPoint d2{-piece.major.x * std::cos(t) - piece.minor.x * std::sin(t),
                         -piece.major.y * std::cos(t) - piece.minor.y * std::sin(t)};
      const double speed = lengthOf(d1);
      const double bend = speed > 0.0 ? crossOf(d1, d2) / (speed * speed * speed) : 0.0;
      return atStart ? Leaving{d1, bend} : Leaving{{-d1.x, -d1.y}, -bend};
    }
    case CurvePiece::Fit: {
      // The circle through the first (or last) three fit points.
      const size_t n = p.size();
      if (n >= 3) {
        const Circle3 c =
            atStart ? circleThrough(p[0], p[1], p[2]) : circleThrough(p[n - 3], p[n - 2], p[n - 1]);
        if (c.ok) return arcLeaving(c, atStart ? p[0] : p[n - 1], atStart);
      }
      return atStart ? straightLeaving(p[0], p[1]) : straightLeaving(p[n - 1], p[n - 2]);
    }
  }
  return {};
}

void appendPiece(const CurvePiece& piece, int perTurn, Loop& path) {
  auto add = [&](LoopPoint q) {
    if (path.empty() || q.x != path.back().x || q.y != path.back().y) path.push_back(q);
  };
  const std::vector<LoopPoint>& p = piece.points;
  switch (piece.kind) {
    case CurvePiece::Straight:
    case CurvePiece::Fit:
      for (const LoopPoint& q : p) add(q);
      return;
    case CurvePiece::Arc: {
      const Circle3 c = circleThrough(p[0], p[1], p[2]);
      add(p[0]);
      if (c.ok) {
        const int n =
            std::max(2, static_cast<int>(std::ceil(perTurn * std::fabs(c.sweep) / (2.0 * M_PI))));
        for (int k = 1; k < n; ++k) {
          const double a = c.start + c.sweep * k / n;
          add({c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)});
        }
      }
      add(p[2]);
      return;
    }
    case CurvePiece::Ellipse: {
      const int n = std::max(
          2, static_cast<int>(std::ceil(perTurn * (piece.to - piece.from) / (2.0 * M_PI))));
      for (int k = 0; k <= n; ++k) {
        const double t = piece.from + (piece.to - piece.from) * k / n;
        add({piece.centre.x + piece.major.x * std::cos(t) + piece.minor.x * std::sin(t),
             piece.centre.y + piece.major.y * std::cos(t) + piece.minor.y * std::sin(t)});
      }
      return;
    }
  }
}

}  // namespace

Loop curvePath(const FaceCurve& curve, int perTurn) {
  Loop path;
  for (const CurvePiece& piece : curve.pieces) appendPiece(piece, perTurn, path);
  return path;
}

CurveFaces curveFaces(size_t nodeCount, const std::vector<FaceCurve>& curves) {
  const size_t n = curves.size();
  CurveFaces out;
  out.role.assign(n, CurveFaces::Plain);
  out.freeEnd.assign(n, 0);
  std::vector<std::vector<size_t>> at(nodeCount);  // half-edges leaving each node
  // Half-edge 2c walks curve c from its start, 2c + 1 from its end.
  auto origin = [&](size_t h) { return h % 2 ? curves[h / 2].end : curves[h / 2].start; };
  auto target = [&](size_t h) { return origin(h ^ 1); };
  for (size_t c = 0; c < n; ++c) {
    at[curves[c].start].push_back(2 * c);
    at[curves[c].end].push_back(2 * c + 1);
  }

  // Dangling chains, taken off from their free ends inwards.
  std::vector<char> alive(n, 1);
  std::vector<int> degree(nodeCount, 0);
  std::vector<size_t> freeAt(nodeCount);
  std::iota(freeAt.begin(), freeAt.end(), size_t(0));
  std::vector<size_t> loose;
  for (size_t v = 0; v < nodeCount; ++v) {
    degree[v] = static_cast<int>(at[v].size());
    if (degree[v] == 1) loose.push_back(v);
  }
  while (!loose.empty()) {
    const size_t v = loose.back();
    loose.pop_back();
    if (degree[v] != 1) continue;
    size_t h = 0;
    for (size_t k : at[v])
      if (alive[k / 2]) h = k;
    alive[h / 2] = 0;
    out.role[h / 2] = CurveFaces::Dangling;
    out.freeEnd[h / 2] = freeAt[v];
    --degree[v];
    const size_t w = target(h);
    if (--degree[w] == 1) {
      freeAt[w] = freeAt[v];
      loose.push_back(w);
    }
  }

  // The connected sets of what is left.
  std::vector<size_t> group(nodeCount);
  std::iota(group.begin(), group.end(), size_t(0));
  auto find = [&](size_t v) {
    while (group[v] != v) v = group[v] = group[group[v]];
    return v;
  };
  for (size_t c = 0; c < n; ++c)
    if (alive[c]) group[find(curves[c].start)] = find(curves[c].end);
  std::map<size_t, std::vector<size_t>> sets;  // by root: the curves
  for (size_t c = 0; c < n; ++c)
    if (alive[c]) sets[find(curves[c].start)].push_back(c);

  const int perTurn = 256;
  std::vector<Loop> paths(n);
  std::vector<double> area2(n, 0.0);  // twice the signed area along each path
  for (auto& [root, members] : sets) {
    bool junction = false;
    for (size_t c : members)
      junction = junction || degree[curves[c].start] > 2 || degree[curves[c].end] > 2;
    if (!junction) continue;
    auto unresolved = [&]() {
      for (size_t c : members) out.role[c] = CurveFaces::Unresolved;
      out.unresolved.push_back(members);
    };
    double xl = 1e300, yl = 1e300, xh = -1e300, yh = -1e300;
    for (size_t c : members) {
      paths[c] = curvePath(curves[c], perTurn);
      for (size_t k = 0; k + 1 < paths[c].size(); ++k)
        area2[c] += crossOf(paths[c][k], paths[c][k + 1]);
      for (const LoopPoint& p : paths[c]) {
        xl = std::min(xl, p.x);
        xh = std::max(xh, p.x);
        yl = std::min(yl, p.y);
        yh = std::max(yh, p.y);
      }
    }
    const double size = std::hypot(xh - xl, yh - yl), tiny = 1e-9 * size * size;

    // The half-edges leaving each node in counter-clockwise order: by
    // direction, and of curves that leave the same way, the one that bends
    // to the right first.
    std::map<size_t, std::vector<std::pair<double, size_t>>> around;
    for (size_t c : members)
      for (size_t h : {2 * c, 2 * c + 1}) {
        const FaceCurve& curve = curves[c];
        const Leaving l = h % 2 ? pieceLeaving(curve.pieces.back(), false)
                                : pieceLeaving(curve.pieces.front(), true);
        const double key =
            std::atan2(l.direction.y, l.direction.x) + 1e-9 * std::atan(l.bend * size);
        around[origin(h)].push_back({key, h});
      }
    std::map<size_t, size_t> place;  // half-edge -> its place around its node
    for (auto& [v, ways] : around) {
      std::sort(ways.begin(), ways.end());
      for (size_t k = 0; k < ways.size(); ++k) place[ways[k].second] = k;
    }
    // Each face with the face on its left: after arriving at a node, the
    // way out next clockwise from the way back.
    auto next = [&](size_t h) {
      const std::vector<std::pair<double, size_t>>& ways = around[target(h)];
      const size_t k = place[h ^ 1];
      return ways[(k + ways.size() - 1) % ways.size()].second;
    };
    std::map<size_t, char> walked;
    std::vector<size_t> outer;
    int outerCount = 0;
    for (size_t c : members)
      for (size_t h0 : {2 * c, 2 * c + 1}) {
        if (walked[h0]) continue;
        std::vector<size_t> face;
        double a2 = 0.0;
        for (size_t h = h0; !walked[h]; h = next(h)) {
          walked[h] = 1;
          face.push_back(h);
          a2 += h % 2 ? -area2[h / 2] : area2[h / 2];
        }
        if (a2 < -tiny) {
          ++outerCount;
          outer = face;
        }
      }
    if (outerCount != 1) {
      unresolved();
      continue;
    }

    // The outer walk without the curves it walks both ways (bridges,
    // enclosing nothing), joined into loops: after each way in, the next
    // way of the walk out of that node.
    std::map<size_t, int> uses;
    for (size_t h : outer) ++uses[h / 2];
    std::vector<size_t> kept;
    for (size_t h : outer)
      if (uses[h / 2] == 1) kept.push_back(h);
    for (const auto& [c, count] : uses)
      if (count > 1) out.role[c] = CurveFaces::Bridge;
    std::vector<char> taken(kept.size(), 0);
    std::vector<std::vector<size_t>> loops;
    bool broken = false;
    for (size_t s = 0; s < kept.size() && !broken; ++s) {
      if (taken[s]) continue;
      std::vector<size_t> loop;
      size_t k = s;
      while (true) {
        taken[k] = 1;
        loop.push_back(kept[k]);
        const size_t v = target(kept[k]);
        size_t found = kept.size();
        for (size_t step = 1; step <= kept.size(); ++step) {
          const size_t j = (k + step) % kept.size();
          if ((!taken[j] || j == s) && origin(kept[j]) == v) {
            found = j;
            break;
          }
        }
        if (found == kept.size()) {
          broken = true;
          break;
        }
        if (found == s) break;
        k = found;
      }
      // Cut where the loop comes back to a node (outlines that touch at a
      // point).
      std::map<size_t, size_t> seen;
      std::vector<size_t> stack;
      seen[origin(loop.front())] = 0;
      for (size_t h : loop) {
        stack.push_back(h);
        const auto it = seen.find(target(h));
        if (it == seen.end()) {
          seen[target(h)] = stack.size();
          continue;
        }
        const size_t from = it->second;
        loops.emplace_back(stack.begin() + static_cast<long>(from), stack.end());
        for (size_t m = from + 1; m < stack.size(); ++m) seen.erase(origin(stack[m]));
        stack.resize(from);
      }
      if (!stack.empty()) broken = true;
    }
    if (broken) {
      unresolved();
      continue;
    }
    std::vector<std::vector<CurveFaces::Step>> region;
    for (const std::vector<size_t>& loop : loops) {
      Loop ring;
      double a2 = 0.0;
      for (size_t h : loop) {
        const Loop& p = paths[h / 2];
        a2 += h % 2 ? -area2[h / 2] : area2[h / 2];
        for (size_t m = 0; m + 1 < p.size(); ++m)
          ring.push_back(h % 2 ? p[p.size() - 1 - m] : p[m]);
      }
      if (std::fabs(a2) <= tiny) {
        for (size_t h : loop) out.role[h / 2] = CurveFaces::Bridge;
        continue;
      }
      // An outline that crosses itself bounds no plain region.
      const std::vector<Loop> plain = splitIntoSimpleLoops(ring);
      if (plain.size() != 1 ||
          std::fabs(std::fabs(loopArea2(plain.front())) - std::fabs(a2)) > 1e-6 * std::fabs(a2)) {
        broken = true;
        break;
      }
      std::vector<CurveFaces::Step> steps;
      for (size_t h : loop) steps.push_back({h / 2, h % 2 == 0});
      region.push_back(std::move(steps));
    }
    if (broken || region.empty()) {
      unresolved();
      continue;
    }
    for (size_t c : members)
      if (out.role[c] == CurveFaces::Plain) out.role[c] = CurveFaces::Inside;
    for (const auto& steps : region)
      for (const CurveFaces::Step& s : steps) out.role[s.curve] = CurveFaces::Outline;
    out.regions.push_back(std::move(region));
    out.regionCurves.push_back(members);
  }
  return out;
}
