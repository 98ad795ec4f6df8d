// The boundary of a wide two-vertex arc polyline as hatch loops: a ring or
// a disc for the full circle, and for one wide arc segment the band
// between its outer and inner arc with straight caps at both ends.
#include <cmath>

#include "DXF_Data.h"

namespace {

constexpr double kEps = 1e-6;
constexpr double kDegrees = 180.0 / M_PI;

struct Point {
  double x, y;
};

DXF_HatchEdgeData lineEdge(Point a, Point b) {
  DXF_HatchEdgeData e;
  e.type = 1;
  e.ignored = false;
  e.x1 = a.x;
  e.y1 = a.y;
  e.x2 = b.x;
  e.y2 = b.y;
  return e;
}

// An arc edge, counter-clockwise from angle1 to angle2 (degrees).
DXF_HatchEdgeData arcEdge(Point c, double radius, double angle1, double angle2) {
  DXF_HatchEdgeData e;
  e.type = 2;
  e.ignored = false;
  e.cx = c.x;
  e.cy = c.y;
  e.radius = radius;
  e.angle1 = angle1;
  e.angle2 = angle2;
  e.ccw = true;
  return e;
}

// The arc over the diameter [a, b], from s to e degrees.
DXF_HatchEdgeData arcOver(Point a, Point b, double s, double e) {
  return arcEdge(Point{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}, 0.5 * std::hypot(b.x - a.x, b.y - a.y), s, e);
}

double normalDegrees(double a) {
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}

// The arc from a to b that turns by theta (radians, counter-clockwise when
// positive), as a counter-clockwise arc edge.
DXF_HatchEdgeData arcThrough(Point a, Point b, double theta) {
  const double dx = b.x - a.x, dy = b.y - a.y, d = std::hypot(dx, dy);
  const double bulge = std::tan(0.25 * theta);
  const double offset = 0.5 * d * (1.0 - bulge * bulge) / (2.0 * bulge);
  const Point c{0.5 * (a.x + b.x) - offset * dy / d, 0.5 * (a.y + b.y) + offset * dx / d};
  const double radius = std::hypot(a.x - c.x, a.y - c.y);
  const double start = std::atan2(a.y - c.y, a.x - c.x) * kDegrees;
  const double sweep = std::fabs(theta) * kDegrees;
  const double from = normalDegrees(theta > 0.0 ? start : start + theta * kDegrees);
  return arcEdge(c, radius, from, from + sweep);
}

// Half-width of the band and the side vectors of the closed two-vertex
// circle: chord angle G (degrees) and the chord's unit vector with
// positive x.
struct Chord {
  double g;
  Point u;
};

Chord chordOf(const DXF_PolylineVertex& v0, const DXF_PolylineVertex& v1) {
  Chord c;
  double a;
  if (std::fabs(v0.x - v1.x) < kEps) {
    a = v1.y > v0.y ? 4.71238898038469 : 1.5707963267948966;
    c.u = Point{0.0, v1.y > v0.y ? 1.0 : -1.0};
  } else {
    a = std::atan((v0.y - v1.y) / (v0.x - v1.x));
    if (v1.x > v0.x) a += M_PI;
    const double dx = v1.x - v0.x, dy = v1.y - v0.y, d = std::hypot(dx, dy);
    c.u = dx > 0.0 ? Point{dx / d, dy / d} : Point{-dx / d, -dy / d};
  }
  c.g = a * kDegrees;
  return c;
}

Point along(const DXF_PolylineVertex& v, Point u, double t) { return Point{v.x + t * u.x, v.y + t * u.y}; }

DXF_HatchLoopData loopOf(std::initializer_list<DXF_HatchEdgeData> edges) {
  DXF_HatchLoopData loop;
  for (const DXF_HatchEdgeData& e : edges) loop.addEdge(e);
  loop.setEdgeCount(static_cast<int>(edges.size()));
  return loop;
}

// One wide segment from v0 to v1 with the bulge of v0 and the widths ws at
// v0 and we at v1: the band between its outer and inner edge, closed by
// straight caps.  Where the width reaches past the centre of the arc the
// inner edge shrinks to the centre (a sector of a disc).
DXF_HatchLoopData segmentBand(const DXF_PolylineVertex& v0, const DXF_PolylineVertex& v1, double ws, double we) {
  const Point p0{v0.x, v0.y}, p1{v1.x, v1.y};
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, d = std::hypot(dx, dy);
  if (std::fabs(v0.bulge) < kEps) {
    const Point n{-dy / d, dx / d};
    const Point r0{p0.x - 0.5 * ws * n.x, p0.y - 0.5 * ws * n.y}, l0{p0.x + 0.5 * ws * n.x, p0.y + 0.5 * ws * n.y};
    const Point r1{p1.x - 0.5 * we * n.x, p1.y - 0.5 * we * n.y}, l1{p1.x + 0.5 * we * n.x, p1.y + 0.5 * we * n.y};
    return loopOf({lineEdge(r0, r1), lineEdge(r1, l1), lineEdge(l1, l0), lineEdge(l0, r0)});
  }
  const double b = v0.bulge, theta = 4.0 * std::atan(b);
  const double offset = 0.5 * d * (1.0 - b * b) / (2.0 * b);
  const Point c{0.5 * (p0.x + p1.x) - offset * dy / d, 0.5 * (p0.y + p1.y) + offset * dx / d};
  const double radius = std::hypot(p0.x - c.x, p0.y - c.y);
  const Point e0{(p0.x - c.x) / radius, (p0.y - c.y) / radius}, e1{(p1.x - c.x) / radius, (p1.y - c.y) / radius};
  const Point out0{p0.x + 0.5 * ws * e0.x, p0.y + 0.5 * ws * e0.y}, out1{p1.x + 0.5 * we * e1.x, p1.y + 0.5 * we * e1.y};
  const Point in0{p0.x - 0.5 * ws * e0.x, p0.y - 0.5 * ws * e0.y}, in1{p1.x - 0.5 * we * e1.x, p1.y - 0.5 * we * e1.y};
  const DXF_HatchEdgeData outer = arcThrough(out0, out1, theta);
  if (radius - 0.5 * ws < kEps || radius - 0.5 * we < kEps) {
    if (std::fabs(std::fabs(theta) - M_PI) < 1e-9 && std::fabs(ws - we) < kEps) return loopOf({outer, lineEdge(out1, out0)});
    return loopOf({outer, lineEdge(out1, c), lineEdge(c, out0)});
  }
  return loopOf({outer, lineEdge(out1, in1), arcThrough(in0, in1, theta), lineEdge(in0, out0)});
}

}  // namespace

std::vector<DXF_HatchLoopData> DXF_LWPolylineData::outlineSegment() const {
  std::vector<DXF_HatchLoopData> loops;
  if (vertices_.size() < 2) return loops;
  const DXF_PolylineVertex& v0 = vertices_[0];
  const DXF_PolylineVertex& v1 = vertices_[1];
  const double d = std::hypot(v1.x - v0.x, v1.y - v0.y);
  if (d < 1e-12) return loops;
  const bool closed = (flags_ & 1) != 0;
  const bool halfCircles = std::fabs(v0.bulge - 1.0) < kEps && std::fabs(v1.bulge - 1.0) < kEps;

  if (closed && halfCircles) {
    const Point c{0.5 * (v0.x + v1.x), 0.5 * (v0.y + v1.y)};
    if (hasConstantWidth_) {
      const double w = constantWidth_;
      const double outer = 0.5 * d + 0.5 * w, inner = 0.5 * d - 0.5 * w;
      loops.push_back(loopOf({arcEdge(c, outer, 0.0, 360.0)}));
      // A width that reaches the centre fills the circle: a disc.
      if (inner >= kEps) loops.push_back(loopOf({arcEdge(c, inner, 0.0, 360.0)}));
      return loops;
    }
    const Chord ch = chordOf(v0, v1);
    const double g = ch.g;
    const Point m0 = along(v0, ch.u, -0.5 * v0.startWidth), p0 = along(v0, ch.u, 0.5 * v0.startWidth);
    const Point m1 = along(v1, ch.u, -0.5 * v0.endWidth), p1 = along(v1, ch.u, 0.5 * v0.endWidth);
    const Point q1p = along(v1, ch.u, 0.5 * v1.startWidth), q1m = along(v1, ch.u, -0.5 * v1.startWidth);
    const Point q0p = along(v0, ch.u, 0.5 * v1.endWidth), q0m = along(v0, ch.u, -0.5 * v1.endWidth);
    loops.push_back(loopOf({arcOver(m0, p1, g, g + 180.0), lineEdge(p1, q1p), arcOver(q1p, q0m, g - 180.0, g),
                            lineEdge(q0m, m0)}));
    // The inner boundary exists while neither half's widths fill it.
    if (d - 0.5 * (v0.startWidth + v0.endWidth) >= kEps && d - 0.5 * (v1.startWidth + v1.endWidth) >= kEps) {
      loops.push_back(loopOf({arcOver(m1, p0, g, g + 180.0), lineEdge(m1, q1m), arcOver(q1m, q0p, g - 180.0, g),
                              lineEdge(q0p, p0)}));
    }
    return loops;
  }

  const double ws = hasConstantWidth_ ? constantWidth_ : v0.startWidth;
  const double we = hasConstantWidth_ ? constantWidth_ : v0.endWidth;
  loops.push_back(segmentBand(v0, v1, ws, we));
  if (closed) {
    const double ws1 = hasConstantWidth_ ? constantWidth_ : v1.startWidth;
    const double we1 = hasConstantWidth_ ? constantWidth_ : v1.endWidth;
    loops.push_back(segmentBand(v1, v0, ws1, we1));
  }
  return loops;
}
