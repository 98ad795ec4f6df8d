// Clean-up of an outline polygon: every edge is split where other edges
// cross it, the points that lie nearer to the centre line of the crossed
// segment than the crossing (the folds at sharp turns) are removed with the
// pieces of outline they belong to, and the ring is stored back.
#include <algorithm>
#include <cmath>

#include "DXF_Reader.h"

namespace {

constexpr double kEps = 1e-6;

double slope(DXF_Point2 a, DXF_Point2 b) { return std::fabs(a.x - b.x) < kEps ? 1e10 : (b.y - a.y) / (b.x - a.x); }

bool samePoint(DXF_Point2 a, DXF_Point2 b) { return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps; }

bool sameVertex(const DXF_PolylineVertex& a, const DXF_PolylineVertex& b) {
  return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps && std::fabs(a.bulge - b.bulge) < kEps &&
         std::fabs(a.startWidth - b.startWidth) < kEps && std::fabs(a.endWidth - b.endWidth) < kEps;
}

// Strictly inside [lo, hi] with the margin.
bool inside(double v, double a, double b, double margin) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  return v - lo > margin && hi - v > margin;
}

double signedArea(const std::vector<DXF_PolylineVertex>& ring, size_t from, size_t to) {
  double a = 0.0;
  for (size_t i = from; i < to; ++i) {
    const DXF_PolylineVertex& p = ring[i];
    const DXF_PolylineVertex& q = ring[i + 1 < to ? i + 1 : from];
    a += p.x * q.y - q.x * p.y;
  }
  return 0.5 * a;
}

bool samePlace(const DXF_PolylineVertex& a, const DXF_PolylineVertex& b) {
  return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps;
}

// A fold that the clean-up above leaves behind stands in the ring as a
// small loop between two visits of one crossing point, turning against the
// loop it hangs on.  Each loop of the ring (a loop ends where its first
// point comes again: a ring outline is an outer loop and an inner one) is
// rid of such loops; the crossing point stays once.
void removeInvertedLoops(std::vector<DXF_PolylineVertex>& ring) {
  std::vector<DXF_PolylineVertex> out;
  size_t begin = 0;
  while (begin < ring.size()) {
    // The loop from begin up to the next visit of its first point.
    size_t end = begin + 1;
    while (end < ring.size() && !(end - begin >= 3 && samePlace(ring[end], ring[begin]))) ++end;
    std::vector<DXF_PolylineVertex> loop(ring.begin() + static_cast<long>(begin), ring.begin() + static_cast<long>(end));
    const bool closedAgain = end < ring.size();
    const double orientation = signedArea(loop, 0, loop.size());
    bool changed = true;
    while (changed && loop.size() > 3) {
      changed = false;
      for (size_t i = 0; i < loop.size() && !changed; ++i) {
        for (size_t j = i + 2; j < loop.size() && !changed; ++j) {
          if (!samePlace(loop[i], loop[j])) continue;
          const double inner = signedArea(loop, i, j);
          if (inner * orientation < 0.0 || std::fabs(inner) < 1e-12) {
            loop.erase(loop.begin() + static_cast<long>(i) + 1, loop.begin() + static_cast<long>(j) + 1);
            changed = true;
          }
        }
      }
    }
    out.insert(out.end(), loop.begin(), loop.end());
    if (closedAgain) out.push_back(ring[end]);
    begin = closedAgain ? end + 1 : end;
  }
  ring = std::move(out);
}

}  // namespace

double DXF_Reader::distanceToLine(DXF_Point2 p, DXF_Point2 a, DXF_Point2 b) {
  if (samePoint(a, b)) return std::hypot(p.x - a.x, p.y - a.y);
  const double m = slope(a, b);
  return std::fabs(m * p.x - p.y + (a.y - m * a.x)) / std::sqrt(m * m + 1.0);
}

DXF_Crossing DXF_Reader::crossSegments(DXF_Point2 a, DXF_Point2 b, DXF_Point2 c, DXF_Point2 d) {
  DXF_Crossing r;
  const double m1 = slope(a, b), m2 = slope(c, d);
  if (std::fabs(m1 - m2) < kEps) return r;
  const double x = (m1 * a.x + (c.y - a.y) - m2 * c.x) / (m1 - m2);
  const double y = (x - a.x) * m1 + a.y;
  r.point = {x, y};
  if (samePoint(r.point, a) || samePoint(r.point, c) || samePoint(r.point, b) || samePoint(r.point, d)) return r;
  const bool vertical1 = std::fabs(a.x - b.x) < kEps, horizontal1 = std::fabs(a.y - b.y) < kEps;
  const bool vertical2 = std::fabs(c.x - d.x) < kEps, horizontal2 = std::fabs(c.y - d.y) < kEps;
  const double margin = (vertical1 || horizontal1 || vertical2 || horizontal2) ? kEps : 1e-26;
  bool ok = true;
  if (!vertical1) ok = ok && inside(x, a.x, b.x, margin);
  if (!horizontal1) ok = ok && inside(y, a.y, b.y, margin);
  if (!vertical2) ok = ok && inside(x, c.x, d.x, margin);
  if (!horizontal2) ok = ok && inside(y, c.y, d.y, margin);
  r.accepted = ok;
  return r;
}

void DXF_Reader::assemblePolygons(DXF_PolygonData& polygon, const std::vector<WideSegmentOutline>& outlines,
                                  int first, int last) {
  // 1. The input ring without vertices equal to the one before.
  std::vector<DXF_Point2> r0;
  for (int i = 0; i < polygon.vertexCount(); ++i) {
    DXF_PolylineVertex v = polygon.vertex(i);
    DXF_Point2 p{v.x, v.y};
    if (!r0.empty() && samePoint(r0.back(), p)) continue;
    r0.push_back(p);
  }
  const int n = static_cast<int>(r0.size());
  if (n == 0 || outlines.empty()) return;
  const DXF_PolylineVertex model = polygon.vertex(0);
  first = std::clamp(first, 0, static_cast<int>(outlines.size()) - 1);
  last = std::clamp(last, first, static_cast<int>(outlines.size()) - 1);
  const int span = last - first;  // the run's segments are first .. first + span

  // The segment of the run whose centre line edge k of the outline runs
  // along: the right side forward, then the left side back, always inside
  // the run.
  auto segmentOf = [&](int k) {
    int rel;
    if (k <= span) {
      rel = k;
    } else if (k == n / 2 - 1 || k == n - 2 || k >= n - 1) {
      rel = 0;
    } else {
      rel = span - (k % (span + 1)) + 1;
    }
    return first + std::clamp(rel, 0, span);
  };

  // 2. Split every edge at its crossings; collect the fold points.
  std::vector<DXF_Point2> r1;
  std::vector<DXF_Point2> removed;
  for (int e = 0; e < n; ++e) {
    const DXF_Point2 p = r0[static_cast<size_t>(e)], end = r0[static_cast<size_t>((e + 1) % n)];
    std::vector<DXF_Point2> taken{p};
    for (int k = 0; k < n; ++k) {
      if (k == e) continue;
      DXF_Crossing x = crossSegments(p, end, r0[static_cast<size_t>(k)], r0[static_cast<size_t>((k + 1) % n)]);
      if (!x.accepted) continue;
      taken.push_back(x.point);
      const WideSegmentOutline& s = outlines[static_cast<size_t>(segmentOf(k))];
      const double dx = distanceToLine(x.point, s.start(), s.end());
      if (distanceToLine(p, s.start(), s.end()) < dx) removed.push_back(p);
      if (distanceToLine(end, s.start(), s.end()) < dx) removed.push_back(end);
    }
    bool byY = std::fabs(p.x - end.x) < kEps;
    bool ascending = byY ? end.y > p.y : end.x > p.x;
    auto key = [byY](DXF_Point2 q) { return byY ? q.y : q.x; };
    std::stable_sort(taken.begin(), taken.end(), [&](DXF_Point2 a, DXF_Point2 b) {
      return ascending ? key(a) < key(b) : key(a) > key(b);
    });
    for (size_t t = 0; t < taken.size(); ++t) {
      if (t > 0 && key(taken[t]) == key(taken[t - 1])) continue;
      r1.push_back(taken[t]);
    }
  }
  // 3.
  r1.push_back(r0[static_cast<size_t>(n - 1)]);
  const int count = static_cast<int>(r1.size());

  // 4.-5. Every point counts the edges that start or end at it.
  std::vector<int> uses(static_cast<size_t>(count), 0);
  auto edgeStart = [&](int j) { return r1[static_cast<size_t>(j)]; };
  auto edgeEnd = [&](int j) { return r1[static_cast<size_t>((j + 1) % count)]; };
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      if (samePoint(edgeStart(j), r1[static_cast<size_t>(i)])) ++uses[static_cast<size_t>(i)];
      if (samePoint(edgeEnd(j), r1[static_cast<size_t>(i)])) ++uses[static_cast<size_t>(i)];
    }
  }
  // 6. A fold point takes its edges, and its neighbours, with it.
  for (int j = 0; j < count; ++j) {
    const DXF_Point2 q = r1[static_cast<size_t>(j)];
    bool fold = false;
    for (const DXF_Point2& s : removed) fold = fold || samePoint(s, q);
    if (!fold) continue;
    int edges = 0;
    for (int k = 0; k < count; ++k) {
      if (samePoint(edgeStart(k), q)) ++edges;
      if (samePoint(edgeEnd(k), q)) ++edges;
    }
    for (int t = 0; t < edges; ++t) {
      --uses[static_cast<size_t>(j)];
      if (j > 0) --uses[static_cast<size_t>(j - 1)];
      if (j < count - 1) --uses[static_cast<size_t>(j + 1)];
    }
  }
  // 7.-8.
  std::vector<DXF_PolylineVertex> result;
  for (int i = 0; i < count; ++i) {
    if (uses[static_cast<size_t>(i)] < 2) continue;
    DXF_PolylineVertex v = model;
    v.x = r1[static_cast<size_t>(i)].x;
    v.y = r1[static_cast<size_t>(i)].y;
    if (!result.empty() && sameVertex(result.back(), v)) continue;
    result.push_back(v);
  }
  removeInvertedLoops(result);
  polygon.setVertices(std::move(result));
}
