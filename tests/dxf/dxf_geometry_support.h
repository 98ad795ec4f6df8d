// Geometry checks of the DXF outline tests: the loops of an outline
// polygon, signed areas, simplicity, and the closed chain and area of a
// hatch loop (Green's theorem over its lines and arcs).
#ifndef DXF_GEOMETRY_SUPPORT_H
#define DXF_GEOMETRY_SUPPORT_H

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dxf/DXF_Data.h"

namespace dxfgeo {

struct P {
  double x, y;
};

inline bool near(P a, P b, double tol = 1e-6) { return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol; }

// The loops of an outline polygon: a loop ends where its first point comes
// again (a ring is an outer loop followed by its inner loop); the last loop
// is closed implicitly.  Repeated points are dropped.
inline std::vector<std::vector<P>> loopsOf(const std::vector<DXF_PolylineVertex>& vertices) {
  std::vector<std::vector<P>> loops(1);
  for (const DXF_PolylineVertex& v : vertices) {
    P p{v.x, v.y};
    std::vector<P>& cur = loops.back();
    if (!cur.empty() && near(cur.back(), p)) continue;
    if (cur.size() >= 3 && near(cur.front(), p)) {
      loops.emplace_back();
      continue;
    }
    cur.push_back(p);
  }
  if (loops.back().empty()) loops.pop_back();
  return loops;
}

inline double signedArea(const std::vector<P>& ring) {
  double a = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const P& p = ring[i];
    const P& q = ring[(i + 1) % ring.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return 0.5 * a;
}

inline double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Proper crossing or touching of two segments (with a tolerance scaled to
// their lengths).
inline bool segmentsMeet(P a, P b, P c, P d) {
  const double scale = 1e-9 * (std::hypot(b.x - a.x, b.y - a.y) + std::hypot(d.x - c.x, d.y - c.y) + 1.0);
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  auto sgn = [scale](double v) { return v > scale ? 1 : v < -scale ? -1 : 0; };
  const int s1 = sgn(d1), s2 = sgn(d2), s3 = sgn(d3), s4 = sgn(d4);
  if (s1 * s2 < 0 && s3 * s4 < 0) return true;
  auto onSegment = [](P p, P q, P r) {
    return std::min(p.x, q.x) - 1e-9 <= r.x && r.x <= std::max(p.x, q.x) + 1e-9 && std::min(p.y, q.y) - 1e-9 <= r.y &&
           r.y <= std::max(p.y, q.y) + 1e-9;
  };
  if (s1 == 0 && onSegment(c, d, a)) return true;
  if (s2 == 0 && onSegment(c, d, b)) return true;
  if (s3 == 0 && onSegment(a, b, c)) return true;
  if (s4 == 0 && onSegment(a, b, d)) return true;
  return false;
}

// Empty when the rings are simple and do not meet each other; otherwise a
// description of the first fault.
inline std::string simplicityFault(const std::vector<std::vector<P>>& rings) {
  struct E {
    P a, b;
    size_t ring, index, count;
  };
  std::vector<E> edges;
  for (size_t r = 0; r < rings.size(); ++r) {
    const auto& ring = rings[r];
    if (ring.size() < 3) return "loop " + std::to_string(r) + " has " + std::to_string(ring.size()) + " points";
    for (size_t i = 0; i < ring.size(); ++i) edges.push_back({ring[i], ring[(i + 1) % ring.size()], r, i, ring.size()});
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const E& e = edges[i];
      const E& f = edges[j];
      if (e.ring == f.ring) {
        const bool adjacent = f.index == e.index + 1 || (e.index == 0 && f.index == e.count - 1);
        if (adjacent) {
          // Neighbours share one point; they must not fold back on each other.
          P shared = f.index == e.index + 1 ? e.b : e.a;
          P u = f.index == e.index + 1 ? e.a : e.b, w = f.index == e.index + 1 ? f.b : f.a;
          double c = cross(shared, u, w);
          double dot = (u.x - shared.x) * (w.x - shared.x) + (u.y - shared.y) * (w.y - shared.y);
          if (std::fabs(c) < 1e-12 && dot > 0) return "fold at point " + std::to_string(f.index);
          continue;
        }
      }
      if (segmentsMeet(e.a, e.b, f.a, f.b))
        return "edges " + std::to_string(e.ring) + ":" + std::to_string(e.index) + " and " + std::to_string(f.ring) +
               ":" + std::to_string(f.index) + " meet";
    }
  }
  return "";
}

// The end points of a hatch edge, and points along it.
inline void edgeEnds(const DXF_HatchEdgeData& e, P& a, P& b) {
  if (e.type == 2) {
    const double t1 = e.angle1 * M_PI / 180.0, t2 = e.angle2 * M_PI / 180.0;
    a = {e.cx + e.radius * std::cos(t1), e.cy + e.radius * std::sin(t1)};
    b = {e.cx + e.radius * std::cos(t2), e.cy + e.radius * std::sin(t2)};
  } else {
    a = {e.x1, e.y1};
    b = {e.x2, e.y2};
  }
}

// Green's integral of x dy - y dx / 2 along the edge from its start to its
// end (reversed: the negative).
inline double edgeArea(const DXF_HatchEdgeData& e) {
  if (e.type == 2) {
    const double t1 = e.angle1 * M_PI / 180.0, t2 = e.angle2 * M_PI / 180.0, r = e.radius;
    return 0.5 * (r * e.cx * (std::sin(t2) - std::sin(t1)) - r * e.cy * (std::cos(t2) - std::cos(t1)) +
                  r * r * (t2 - t1));
  }
  return 0.5 * (e.x1 * e.y2 - e.x2 * e.y1);
}

struct LoopChain {
  bool closed = false;
  double area = 0.0;    // signed, along the chain
  std::vector<P> ring;  // the chain with every arc sampled
};

// Chains the edges of a loop end to end, the first one run forward or
// reversed (every edge may run either way, a full circle stands alone), and
// sums its area.
inline LoopChain chainFrom(const DXF_HatchLoopData& loop, bool firstReversed);

inline LoopChain chain(const DXF_HatchLoopData& loop) {
  LoopChain c = chainFrom(loop, false);
  return c.closed ? c : chainFrom(loop, true);
}

inline LoopChain chainFrom(const DXF_HatchLoopData& loop, bool firstReversed) {
  LoopChain c;
  const auto& edges = loop.edges();
  if (edges.empty()) return c;
  if (edges.size() == 1 && edges[0].type == 2 && std::fabs(edges[0].angle2 - edges[0].angle1 - 360.0) < 1e-9) {
    const DXF_HatchEdgeData& e = edges[0];
    c.closed = true;
    c.area = M_PI * e.radius * e.radius;
    for (int k = 0; k < 256; ++k)
      c.ring.push_back({e.cx + e.radius * std::cos(2 * M_PI * k / 256), e.cy + e.radius * std::sin(2 * M_PI * k / 256)});
    return c;
  }
  P start, end;
  edgeEnds(edges[0], start, end);
  if (firstReversed) std::swap(start, end);
  P cur = start;
  for (size_t i = 0; i < edges.size(); ++i) {
    const DXF_HatchEdgeData& e = edges[i];
    P a, b;
    edgeEnds(e, a, b);
    bool forward;
    if (near(a, cur)) {
      forward = true;
    } else if (near(b, cur)) {
      forward = false;
    } else {
      return c;
    }
    c.area += forward ? edgeArea(e) : -edgeArea(e);
    const int samples = e.type == 2 ? 64 : 1;
    for (int k = 0; k < samples; ++k) {
      double t = forward ? double(k) / samples : 1.0 - double(k) / samples;
      if (e.type == 2) {
        double ang = (e.angle1 + t * (e.angle2 - e.angle1)) * M_PI / 180.0;
        c.ring.push_back({e.cx + e.radius * std::cos(ang), e.cy + e.radius * std::sin(ang)});
      } else {
        c.ring.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
      }
    }
    cur = forward ? b : a;
  }
  c.closed = near(cur, start);
  // Points closer together than the tolerance (zero-length caps) are one.
  std::vector<P> ring;
  for (const P& p : c.ring)
    if (ring.empty() || !near(ring.back(), p, 1e-9)) ring.push_back(p);
  if (ring.size() > 1 && near(ring.front(), ring.back(), 1e-9)) ring.pop_back();
  c.ring = ring;
  return c;
}

}  // namespace dxfgeo

#endif
