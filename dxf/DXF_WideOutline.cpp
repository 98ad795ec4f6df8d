// Outlines of runs of wide straight segments: the outline record of one
// segment, the mitre rule that joins two edges and refuses too sharp a
// corner, the cap of an arc that a run meets, and the walk that turns a run
// into closed outline polygons: the right side forward, the left side back.
#include <algorithm>
#include <cmath>

#include "DXF_Reader.h"

namespace {

constexpr double kEps = 1e-6;
constexpr double kVerticalSlope = 1e10;
// Two edges meeting at a smaller angle than this are not mitred.
constexpr double kMitreLimit = 0.5052711815448507;

double slope(double x1, double y1, double x2, double y2) {
  return std::fabs(x1 - x2) < kEps ? kVerticalSlope : (y2 - y1) / (x2 - x1);
}

bool coincide(DXF_Point2 a, DXF_Point2 b) { return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps; }

}  // namespace


WideSegmentOutline DXF_Reader::straightSegmentOutline(const DXF_PolylineVertex& first,
                                                      const DXF_PolylineVertex& second) {
  const double x1 = first.x, y1 = first.y, x2 = second.x, y2 = second.y;
  const double w1 = first.startWidth, w2 = first.endWidth;
  const double e = slope(x1, y1, x2, y2);
  const double phi = std::fabs(e) > kEps ? std::atan(-1.0 / e) : std::atan(kVerticalSlope);
  const double c = std::cos(phi), s = std::sin(phi);
  DXF_Point2 pm{x1 - 0.5 * w1 * c, y1 - 0.5 * w1 * s}, pp{x1 + 0.5 * w1 * c, y1 + 0.5 * w1 * s};
  DXF_Point2 qm{x2 - 0.5 * w2 * c, y2 - 0.5 * w2 * s}, qp{x2 + 0.5 * w2 * c, y2 + 0.5 * w2 * s};
  auto side = [&](DXF_Point2 p) { return (p.x - x1) * (y2 - y1) - (p.y - y1) * (x2 - x1); };
  if (side(pm) < 0.0 && side(pp) > 0.0) std::swap(pm, pp);
  if (side(qm) < 0.0 && side(qp) > 0.0) std::swap(qm, qp);
  WideSegmentOutline o;
  o.v = {x1, y1, x2, y2, pm.x, pm.y, qm.x, qm.y, pp.x, pp.y, qp.x, qp.y, e, slope(pm.x, pm.y, qm.x, qm.y),
         slope(pp.x, pp.y, qp.x, qp.y)};
  return o;
}

DXF_Crossing DXF_Reader::intersectEdgeLines(DXF_Point2 a, DXF_Point2 b, DXF_Point2 c, DXF_Point2 d) {
  DXF_Crossing r;
  if (coincide(a, b) || coincide(c, d)) return r;
  const double m = slope(a.x, a.y, b.x, b.y), o = slope(c.x, c.y, d.x, d.y);
  if (std::fabs(m - o) < kEps) return r;
  const double x = (m * a.x + (c.y - a.y) - o * c.x) / (m - o);
  // y from the flatter of the two lines: from a steep one (a vertical edge
  // has the slope 1e10) the rounding of x would be magnified a billionfold.
  const double y = std::fabs(m) <= std::fabs(o) ? (x - a.x) * m + a.y : (x - c.x) * o + c.y;
  r.point = {x, y};
  const double xmin = std::min({a.x, b.x, c.x, d.x}), xmax = std::max({a.x, b.x, c.x, d.x});
  const double ymin = std::min({a.y, b.y, c.y, d.y}), ymax = std::max({a.y, b.y, c.y, d.y});
  if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) {
    r.accepted = true;
    return r;
  }
  DXF_Point2 u = coincide(b, r.point) ? a : b, v = coincide(d, r.point) ? c : d;
  const double ux = u.x - x, uy = u.y - y, vx = v.x - x, vy = v.y - y;
  const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
  if (lengths > 0.0) {
    const double cosine = std::clamp((ux * vx + uy * vy) / lengths, -1.0, 1.0);
    r.accepted = std::acos(cosine) >= kMitreLimit;
  }
  return r;
}

// The start cap of the arc segment from the first to the second vertex:
// the line through the first vertex along the arc's radius there, half the
// start width to either side.  For a half circle (bulge +1 or -1) this is
// the chord line.
std::array<DXF_Point2, 2> DXF_Reader::arcChordCap(const DXF_PolylineVertex& first, const DXF_PolylineVertex& second) {
  const double half = 0.5 * first.startWidth;
  const double theta = 4.0 * std::atan(first.bulge);
  const double chord = std::atan2(second.y - first.y, second.x - first.x);
  double angle = chord + 0.5 * M_PI - 0.5 * theta;
  double dx = std::cos(angle), dy = std::sin(angle);
  if (std::fabs(dx) < 1e-12) {
    dx = 0.0;
    dy = second.y > first.y ? 1.0 : -1.0;
  } else if (dx < 0.0) {
    dx = -dx;
    dy = -dy;
  }
  return {DXF_Point2{first.x - half * dx, first.y - half * dy}, DXF_Point2{first.x + half * dx, first.y + half * dy}};
}

bool DXF_Reader::isLeftTurningArc(const DXF_PolylineVertex& vertex) { return vertex.bulge > kEps; }

namespace {

// The walk of one run of wide straight segments.
class RunWalk {
 public:
  RunWalk(const std::vector<WideSegmentOutline>& outlines, const std::vector<DXF_PolylineVertex>& vertices, int n,
          bool closed, bool withArcs, bool squareStart = false, bool squareEnd = false)
      : o_(outlines), v_(vertices), n_(n), closed_(closed), withArcs_(withArcs), segments_(closed ? n : n - 1),
        squareStart_(squareStart), squareEnd_(squareEnd) {}

  // Emits every piece of the run {a, b} through emit(points, first, last).
  template <class Emit>
  void walk(int a, int b, Emit emit) {
    int p = a;
    bool squareStart = squareStart_;  // a refused join before p: start square
    while (p <= b) {
      std::vector<DXF_Point2> pts;
      bool startJoined = false;
      int i = p;
      bool split = false;
      for (; i <= b; ++i) {
        if (i == p) {
          DXF_Point2 start = R1(p);
          if (!squareStart && !(!closed_ && p == 0)) {
            const int h = prev(p);
            if (!zeroWidth(h) && !collinear(h, p) && !(withArcs_ && isArc(h))) {
              DXF_Crossing x = DXF_Reader::intersectEdgeLines(R1(p), R2(p), R1(h), R2(h));
              if (x.accepted) {
                start = x.point;
                startJoined = true;
              }
            }
          }
          pts.push_back(start);
          skip_ = false;
        } else if (!skip_) {
          pts.push_back(R1(i));
        }
        if (i == b && (squareEnd_ || (!closed_ && b == segments_ - 1))) {
          pts.push_back(R2(b));  // square end cap
          pts.push_back(L2(b));
          endKind_ = End::Cap;
          break;
        }
        const int j = next(i);
        if (zeroWidth(j) || (coincide(R2(j), L1(j)) && coincide(R1(j), L2(j)))) {
          pts.push_back(R2(i));
          skip_ = false;
          pts.push_back(L2(i));
          endKind_ = End::Cap;
          continue;
        }
        const bool arcAfter = withArcs_ && i == b && isArc(j);
        if (!arcAfter && collinear(i, j)) {
          pts.push_back(R2(i));
          skip_ = false;
          endKind_ = End::Collinear;
          continue;
        }
        DXF_Crossing x;
        if (arcAfter) {
          std::array<DXF_Point2, 2> cap = DXF_Reader::arcChordCap(v_[static_cast<size_t>(j)], vertexAfter(j));
          x = DXF_Reader::intersectEdgeLines(R1(i), R2(i), cap[0], cap[1]);
        } else {
          x = DXF_Reader::intersectEdgeLines(R1(i), R2(i), R1(j), R2(j));
        }
        skip_ = x.accepted;
        if (x.accepted) {
          pts.push_back(x.point);
          endKind_ = End::Joined;
          continue;
        }
        // Refused corner: this piece ends square at the end of i.
        pts.push_back(R2(i));
        pts.push_back(L2(i));
        split = true;
        break;
      }
      const int last = std::min(i, b);
      if (!split && endKind_ != End::Cap) pts.push_back(leftPointAtEnd(last));
      leftSide(pts, p, last, startJoined);
      emit(pts, p, last);
      if (!split || last == b) return;
      p = last + 1;
      squareStart = true;
    }
  }

 private:
  enum class End { Cap, Collinear, Joined };

  DXF_Point2 R1(int i) const { return o_[static_cast<size_t>(i)].R1(); }
  DXF_Point2 R2(int i) const { return o_[static_cast<size_t>(i)].R2(); }
  DXF_Point2 L1(int i) const { return o_[static_cast<size_t>(i)].L1(); }
  DXF_Point2 L2(int i) const { return o_[static_cast<size_t>(i)].L2(); }
  int prev(int i) const { return i == 0 ? n_ - 1 : i - 1; }
  int next(int i) const { return i == n_ - 1 ? 0 : i + 1; }
  const DXF_PolylineVertex& vertexAfter(int i) const { return v_[static_cast<size_t>(next(i))]; }
  bool zeroWidth(int i) const {
    const DXF_PolylineVertex& v = v_[static_cast<size_t>(i)];
    return v.startWidth < kEps && v.endWidth < kEps;
  }
  bool isArc(int i) const { return std::fabs(v_[static_cast<size_t>(i)].bulge) >= kEps; }
  bool collinear(int i, int j) const {
    return std::fabs(o_[static_cast<size_t>(i)].centreSlope() - o_[static_cast<size_t>(j)].centreSlope()) < kEps;
  }

  // The left point at the vertex after `last`, where the right side went
  // on into the following segment (a mitre or a straight continuation).
  DXF_Point2 leftPointAtEnd(int last) const {
    const int j = next(last);
    if (endKind_ == End::Collinear) return L2(last);
    DXF_Crossing x;
    if (withArcs_ && isArc(j)) {
      std::array<DXF_Point2, 2> cap = DXF_Reader::arcChordCap(v_[static_cast<size_t>(j)], vertexAfter(j));
      x = DXF_Reader::intersectEdgeLines(L1(last), L2(last), cap[0], cap[1]);
    } else {
      x = DXF_Reader::intersectEdgeLines(L1(last), L2(last), L1(j), L2(j));
    }
    return x.accepted ? x.point : L2(last);
  }

  // The left side from `last` back to p, joined at every inner vertex; a
  // refused join is bevelled (L1 of the later segment, L2 of the earlier).
  // At vertex p it closes as the right side began: with the left join when
  // the right start was a join, square (L1(p)) otherwise.
  void leftSide(std::vector<DXF_Point2>& pts, int p, int last, bool startJoined) const {
    for (int k = last; k > p; --k) join(pts, k, k - 1);
    if (startJoined) {
      join(pts, p, prev(p));
    } else {
      pts.push_back(L1(p));
    }
  }

  void join(std::vector<DXF_Point2>& pts, int k, int h) const {
    if (!zeroWidth(h) && !collinear(k, h)) {
      DXF_Crossing x = DXF_Reader::intersectEdgeLines(L1(k), L2(k), L1(h), L2(h));
      if (x.accepted) {
        pts.push_back(x.point);
        return;
      }
    }
    pts.push_back(L1(k));
    if (!zeroWidth(h)) pts.push_back(L2(h));
  }

  const std::vector<WideSegmentOutline>& o_;
  const std::vector<DXF_PolylineVertex>& v_;
  const int n_;
  const bool closed_;
  const bool withArcs_;
  const int segments_;
  const bool squareStart_;
  const bool squareEnd_;
  bool skip_ = false;
  End endKind_ = End::Cap;
};

}  // namespace

void DXF_Reader::outlineStraightRun(const std::vector<WideSegmentOutline>& outlines, int a, int b,
                                    const PolylineContext& context) {
  RunWalk walk(outlines, *context.vertices, context.n, context.closed, context.withArcs, context.squareStart,
               context.squareEnd);
  walk.walk(a, b, [&](const std::vector<DXF_Point2>& points, int first, int last) {
    if (points.empty()) return;
    std::vector<DXF_PolylineVertex> ring;
    ring.reserve(points.size());
    for (const DXF_Point2& p : points) ring.emplace_back(p.x, p.y);
    DXF_PolygonData polygon;
    polygon.setVertices(ring);
    polygon.setExtrusion(context.extrusion);
    polygon.setThickness(context.thickness);
    polygon.setElevation(context.elevation);
    polygon.setLayer(context.layer);
    assemblePolygons(polygon, outlines, first, last);
    // An outline of which the clean-up keeps no area goes on as built.
    if (polygon.vertexCount() < 3) polygon.setVertices(ring);
    context.creation->onPolygon(polygon);
  });
}
