// Building blocks of the two layer builders: the arbitrary-axis rule,
// edges from entities, hatch loop and outline polygon sheets, the clip rule
// and the nesting and even-odd combinations of closed outlines.
#include <algorithm>
#include <cmath>

#include "CFDTDDXFReader.h"
#include "Outline_Loops.h"
#include "Modeller_Advanced.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Regions.h"
#include "Modeller_Tolerance.h"

using Modeller::Body;
using Modeller::Edge;
using Modeller::Vec3;

namespace {

constexpr double kDegree = M_PI / 180.0;

// The object coordinate system of the extrusion direction n: its x and y
// axes and the unit normal (the DXF arbitrary-axis algorithm).
struct ObjectAxes {
  Vec3 x, y, z;
};

ObjectAxes objectAxes(const DXF_Vector3& direction) {
  Vec3 n = Vec3(direction.x, direction.y, direction.z).normalized();
  if (n.length() == 0.0) n = Vec3(0.0, 0.0, 1.0);
  const double limit = 1.0 / 64.0;
  const Vec3 ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? Vec3(0, 1, 0).cross(n) : Vec3(0, 0, 1).cross(n);
  ObjectAxes a;
  a.z = n;
  a.x = ax.normalized();
  a.y = n.cross(a.x).normalized();
  return a;
}

Vec3 toVec(const DXF_Vector3& v) { return Vec3(v.x, v.y, v.z); }

// The middle of the arc of a polyline segment from p to q with this bulge,
// in the plane of the normal.
Vec3 bulgeMiddle(const Vec3& p, const Vec3& q, double bulge, const Vec3& normal) {
  const Vec3 chord = q - p;
  const Vec3 side = chord.cross(normal).normalized();
  return (p + q) * 0.5 + side * (chord.length() * bulge * 0.5);
}

// Parameter range of a circle or ellipse edge: the end follows the start
// counter-clockwise, a whole turn when they agree.
void orderRange(double& start, double& end) {
  while (end <= start + 1e-12) end += 2.0 * M_PI;
}

}  // namespace

Vec3 CFDTDDXFReader::axisPoint(double u, double v, double e, const DXF_Vector3& n) {
  const ObjectAxes a = objectAxes(n);
  return a.x * u + a.y * v + a.z * e;
}

Vec3 CFDTDDXFReader::axisVector(double u, double v, const DXF_Vector3& n) {
  const ObjectAxes a = objectAxes(n);
  return a.x * u + a.y * v;
}

void CFDTDDXFReader::entityEdges(const DXF_Data& d, std::vector<Edge>& edges) {
  const ObjectAxes axes = objectAxes(d.extrusion().direction());
  Edge edge;
  auto keep = [&](const Modeller::Outcome& o) {
    if (o.ok() && !edge.isNull()) edges.push_back(edge);
  };
  if (const auto* line = dynamic_cast<const DXF_LineData*>(&d)) {
    keep(Modeller::makeEdgeLine(toVec(line->start()), toVec(line->end()), edge));
  } else if (const auto* circle = dynamic_cast<const DXF_CircleData*>(&d)) {
    const DXF_Vector3 c = circle->center();
    const Vec3 centre = axes.x * c.x + axes.y * c.y + axes.z * c.z;
    keep(Modeller::makeEdgeEllipse(centre, axes.z, axes.x * circle->radius(), 1.0, 0.0, 2.0 * M_PI, edge));
  } else if (const auto* arc = dynamic_cast<const DXF_ArcData*>(&d)) {
    const DXF_Vector3 c = arc->center();
    const Vec3 centre = axes.x * c.x + axes.y * c.y + axes.z * c.z;
    double a1 = arc->startAngle() * kDegree, a2 = arc->endAngle() * kDegree;
    orderRange(a1, a2);
    keep(Modeller::makeEdgeEllipse(centre, axes.z, axes.x * arc->radius(), 1.0, a1, a2, edge));
  } else if (const auto* ellipse = dynamic_cast<const DXF_EllipseData*>(&d)) {
    double a1 = ellipse->startParameter(), a2 = ellipse->endParameter();
    orderRange(a1, a2);
    keep(Modeller::makeEdgeEllipse(toVec(ellipse->center()), axes.z, toVec(ellipse->majorAxis()), ellipse->ratio(),
                                   a1, a2, edge));
  } else if (const auto* spline = dynamic_cast<const DXF_SplineData*>(&d)) {
    std::vector<Vec3> points;
    for (const DXF_Vector3& p : spline->fitPoints()) points.push_back(toVec(p));
    if (!points.empty()) keep(Modeller::makeEdgeSpline(points, nullptr, nullptr, edge));
  } else if (const auto* poly = dynamic_cast<const DXF_LWPolylineData*>(&d)) {
    const DXF_Vector3 n = poly->extrusion().direction();
    const std::vector<DXF_PolylineVertex>& v = poly->vertices();
    if (v.empty()) return;
    std::vector<Vec3> p;
    std::vector<double> bulge;
    for (const DXF_PolylineVertex& x : v) {
      p.push_back(axisPoint(x.x, x.y, poly->elevation(), n));
      bulge.push_back(x.bulge);
    }
    if (poly->flags() & 1) {
      p.push_back(p.front());
      bulge.push_back(0.0);
    }
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      const double b = bulge[i];
      if (std::fabs(b) < 1e-6) {
        keep(Modeller::makeEdgeLine(p[i], p[i + 1], edge));
        continue;
      }
      keep(Modeller::makeEdgeArcThrough(p[i], bulgeMiddle(p[i], p[i + 1], b, axes.z), p[i + 1], edge));
    }
  }
}

void CFDTDDXFReader::hatchLoopSheets(const DXF_HatchData& hatch, BodyList& sheets) {
  const DXF_Vector3 n = hatch.extrusion().direction();
  const ObjectAxes axes = objectAxes(n);
  const double e = hatch.elevation();
  for (const DXF_HatchLoopData& loop : hatch.loops()) {
    std::vector<Edge> edges;
    for (const DXF_HatchEdgeData& h : loop.edges()) {
      Edge edge;
      Modeller::Outcome o = Modeller::Outcome::failure("no edge");
      const Vec3 normal = h.ccw ? axes.z : -axes.z;
      if (h.type == 1) {
        o = Modeller::makeEdgeLine(axisPoint(h.x1, h.y1, e, n), axisPoint(h.x2, h.y2, e, n), edge);
      } else if (h.type == 2) {
        double a1 = h.angle1 * kDegree, a2 = h.angle2 * kDegree;
        orderRange(a1, a2);
        o = Modeller::makeEdgeEllipse(axisPoint(h.cx, h.cy, e, n), normal, axes.x * h.radius, 1.0, a1, a2, edge);
      } else if (h.type == 3) {
        double a1 = h.angle1 * kDegree, a2 = h.angle2 * kDegree;
        orderRange(a1, a2);
        o = Modeller::makeEdgeEllipse(axisPoint(h.cx, h.cy, e, n), normal, axisVector(h.x2, h.y2, n), h.ratio, a1,
                                      a2, edge);
      }
      if (o.ok() && !edge.isNull()) edges.push_back(edge);
    }
    bool straight = !loop.edges().empty();
    for (const DXF_HatchEdgeData& h : loop.edges()) straight = straight && h.type == 1;
    if (straight) {
      // A loop of lines may cross itself: its plain loops, which the
      // even-odd rule combines like the hatch's other loops.
      std::vector<std::array<double, 2>> ring;
      for (const DXF_HatchEdgeData& h : loop.edges())
        if (h.x1 != h.x2 || h.y1 != h.y2) ring.push_back({h.x1, h.y1});  // an edge of no length is none
      BodyList parts;
      if (!ringLoopSheets(ring, e, n, parts)) {
        warn(hatch, "a boundary loop of lines encloses no area; it is left out");
        continue;
      }
      for (Body& part : parts)
        if (clipToWindow(part)) sheets.push_back(std::move(part));
      continue;
    }
    if (edges.empty()) {
      warn(hatch, "a boundary loop has no edge; it is left out");
      continue;
    }
    Body sheet;
    if (!Modeller::coverPlanarEdges(edges, sheet).ok() || sheet.isNull()) {
      warn(hatch, "a boundary loop does not close into a planar outline; it is left out");
      continue;
    }
    (void)Modeller::bodyTo2d(sheet);
    if (clipToWindow(sheet)) sheets.push_back(std::move(sheet));
  }
}

std::string CFDTDDXFReader::entityName(const DXF_Data& entity) {
  std::string kind = "entity";
  if (dynamic_cast<const DXF_LineData*>(&entity)) kind = "LINE";
  else if (dynamic_cast<const DXF_CircleData*>(&entity)) kind = "CIRCLE";
  else if (dynamic_cast<const DXF_ArcData*>(&entity)) kind = "ARC";
  else if (dynamic_cast<const DXF_EllipseData*>(&entity)) kind = "ELLIPSE";
  else if (dynamic_cast<const DXF_SplineData*>(&entity)) kind = "SPLINE";
  else if (dynamic_cast<const DXF_LWPolylineData*>(&entity)) kind = "LWPOLYLINE";
  else if (dynamic_cast<const DXF_PolygonData*>(&entity)) kind = "LWPOLYLINE (wide outline)";
  else if (dynamic_cast<const DXF_HatchData*>(&entity)) kind = "HATCH";
  else if (dynamic_cast<const DXF_3DFaceData*>(&entity)) kind = "3DFACE";
  else if (dynamic_cast<const DXF_PointData*>(&entity)) kind = "POINT";
  std::string where = kind;
  if (!entity.handle().empty()) {
    // The handle as printable text, without the quotes.
    const std::string handle = quotedText(entity.handle(), 16);
    where += " (handle " + handle.substr(1, handle.size() - 2) + ")";
  }
  if (entity.sourceLine() > 0) where += " at line " + std::to_string(entity.sourceLine());
  where += " on layer " + quotedText(entity.layer());
  return where;
}

void CFDTDDXFReader::warn(const DXF_Data& entity, const std::string& why) {
  keepWarning(entityName(entity) + ": " + why);
}

void CFDTDDXFReader::keepWarning(const std::string& text) {
  if (warnings_.size() < kKeptWarnings) warnings_.push_back(text);
}

namespace {

std::vector<Loop> loopsOf(const std::vector<std::array<double, 2>>& ring) {
  Loop r;
  r.reserve(ring.size());
  for (const auto& p : ring) r.push_back({p[0], p[1]});
  return splitIntoSimpleLoops(r);
}

}  // namespace

Body CFDTDDXFReader::ringRegion(const std::vector<std::array<double, 2>>& ring, double elevation,
                                const DXF_Vector3& n, bool evenOdd) {
  return loopsRegion(loopsOf(ring), elevation, n, evenOdd);
}


bool CFDTDDXFReader::ringLoopSheets(const std::vector<std::array<double, 2>>& ring, double elevation,
                                    const DXF_Vector3& n, BodyList& sheets) {
  bool any = false;
  for (const Loop& loop : loopsOf(ring)) {
    std::vector<Vec3> points;
    points.reserve(loop.size());
    for (const LoopPoint& p : loop) points.push_back(axisPoint(p.x, p.y, elevation, n));
    std::vector<Edge> edges;
    for (size_t k = 0; k < points.size(); ++k) {
      Edge edge;
      if (Modeller::makeEdgeLine(points[k], points[(k + 1) % points.size()], edge).ok() && !edge.isNull())
        edges.push_back(edge);
    }
    Body sheet;
    if (!Modeller::coverPlanarEdges(edges, sheet).ok() || sheet.isNull()) continue;
    (void)Modeller::bodyTo2d(sheet);
    sheets.push_back(std::move(sheet));
    any = true;
  }
  return any;
}

Body CFDTDDXFReader::loopsRegion(const std::vector<Loop>& loops, double elevation, const DXF_Vector3& n,
                                 bool evenOdd) {
  if (loops.empty()) return Body();
  const std::vector<int> parents = loopParents(loops);
  const std::vector<bool> filled = loopsFilled(loops, parents, evenOdd);
  auto sheetOf = [&](const Loop& loop) {
    std::vector<Vec3> points;
    for (const LoopPoint& p : loop) points.push_back(axisPoint(p.x, p.y, elevation, n));
    Body sheet;
    if (!Modeller::coverPolygon(points, sheet).ok()) return Body();
    (void)Modeller::bodyTo2d(sheet);
    return sheet;
  };
  BodyList parts;
  for (size_t i = 0; i < loops.size(); ++i) {
    if (!filled[i]) continue;
    Body part = sheetOf(loops[i]);
    if (part.isNull()) continue;
    BodyList holes;
    for (size_t k = 0; k < loops.size(); ++k)
      if (parents[k] == static_cast<int>(i)) {
        Body hole = sheetOf(loops[k]);
        if (!hole.isNull()) holes.push_back(std::move(hole));
      }
    if (!holes.empty()) {
      Body H = unionOf(holes, "outline holes");
      subtractFrom(part, H);
    }
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return Body();
  if (parts.size() == 1) return std::move(parts.front());
  Body region = unionOf(parts, "outline union");
  region.setSheet(true);
  return region;
}

namespace {

CurveShape circleShape(const Vec3& centre, double radius, const Vec3& normal) {
  CurveShape shape;
  shape.kind = CurveShape::Circle;
  shape.closed = true;
  shape.points = {centre};
  shape.radius = radius;
  shape.normal = normal;
  shape.box.include(centre);
  return shape;
}

// The circle of the arc from p through its middle m to q: its centre,
// radius, the axis it turns about (right-handed) and the angle it sweeps
// (below a whole turn); ok is false when the three points lie in one line.
struct ArcCircle {
  bool ok = false;
  Vec3 centre, axis;
  double radius = 0.0, sweep = 0.0;
};

ArcCircle arcCircle(const Vec3& p, const Vec3& m, const Vec3& q) {
  ArcCircle c;
  const Vec3 a = p - m, b = q - m;
  const Vec3 ab = a.cross(b);
  const double d = ab.dot(ab);
  if (!(d > 0.0)) return c;
  c.centre = m + (b * a.dot(a) - a * b.dot(b)).cross(ab) / (2.0 * d);
  const Vec3 u = p - c.centre, v = m - c.centre;
  c.radius = u.length();
  c.axis = -ab.normalized();
  c.sweep = 2.0 * std::atan2(u.cross(v).length(), u.dot(v));
  c.ok = std::isfinite(c.radius) && c.radius > Modeller::kDrawingTolerance && std::isfinite(c.sweep);
  return c;
}

// v turned by the angle about the unit axis (v at right angles to it).
Vec3 turned(const Vec3& v, const Vec3& axis, double angle) {
  return v * std::cos(angle) + axis.cross(v) * std::sin(angle);
}

// Joins, in the path of the shape, each two arcs that follow one another
// on one circle, turning the same way, into one arc through the middle of
// both.  True when the shape is a closed path of arcs of one circle that
// goes once round: it is made that circle.  A path whose points are not
// arc ends and middles in turn is left as it is.
bool joinArcs(CurveShape& shape) {
  const size_t n = shape.points.size();
  if (n < 3 || shape.middle[0]) return false;
  // The pieces: a start point and, for an arc, its middle; each piece ends
  // where the next begins (an open path: the last point ends the last).
  struct Piece {
    Vec3 start, middle;
    bool arc;
  };
  std::vector<Piece> pieces;
  for (size_t k = 0; k < n; ++k) {
    if (!shape.middle[k]) {
      pieces.push_back({shape.points[k], Vec3(), false});
      continue;
    }
    if (pieces.empty() || pieces.back().arc) return false;
    pieces.back().middle = shape.points[k];
    pieces.back().arc = true;
  }
  Vec3 last;  // the end of an open path
  if (!shape.closed) {
    if (pieces.back().arc || pieces.size() < 2) return false;
    last = pieces.back().start;
    pieces.pop_back();
  }
  // The arc from a through its middle to end, and the arc b after it,
  // joined into a when they lie on one circle and turn the same way, less
  // than once round together; once round is told apart (the whole path of
  // a circle, when the two are all of it).
  enum class Join { No, Joined, OnceRound };
  ArcCircle round;
  auto join = [&](Piece& a, const Piece& b, const Vec3& end) {
    if (!a.arc || !b.arc) return Join::No;
    const ArcCircle ca = arcCircle(a.start, a.middle, b.start), cb = arcCircle(b.start, b.middle, end);
    if (!ca.ok || !cb.ok || !Modeller::samePoint(ca.centre, cb.centre) ||
        std::fabs(ca.radius - cb.radius) >= Modeller::kDrawingTolerance || !Modeller::samePoint(ca.axis, cb.axis))
      return Join::No;
    const double sweep = ca.sweep + cb.sweep;
    // How far the two together fall short of a whole turn, along the
    // circle.
    const double shortfall = (2.0 * M_PI - sweep) * ca.radius;
    if (std::fabs(shortfall) < Modeller::kDrawingTolerance) {
      round = ca;
      return Join::OnceRound;
    }
    if (shortfall < 0.0) return Join::No;
    a.middle = ca.centre + turned(a.start - ca.centre, ca.axis, sweep / 2.0);
    return Join::Joined;
  };
  // One pass along the path, each piece joined to the one kept before it
  // where it can be; then, round a closed path, its last piece to its
  // first.  Arcs once round that are not the whole path run over it again
  // and stay apart.
  bool joined = false;
  std::vector<Piece> kept;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Vec3& end = k + 1 < pieces.size() ? pieces[k + 1].start : shape.closed ? pieces[0].start : last;
    if (!kept.empty() && join(kept.back(), pieces[k], end) == Join::Joined) {
      joined = true;
      continue;
    }
    kept.push_back(pieces[k]);
  }
  while (shape.closed && kept.size() > 1) {
    const Vec3& end = kept.size() > 2 ? kept[1].start : kept.back().start;
    const Join j = join(kept.back(), kept.front(), end);
    if (j == Join::OnceRound && kept.size() == 2) {
      shape = circleShape(round.centre, round.radius, round.axis);
      return true;
    }
    if (j != Join::Joined) break;
    kept.erase(kept.begin());  // the last piece runs over it now
    joined = true;
  }
  pieces.swap(kept);
  if (!joined) return false;
  shape.points.clear();
  shape.middle.clear();
  for (const Piece& p : pieces) {
    shape.points.push_back(p.start);
    shape.middle.push_back(0);
    if (!p.arc) continue;
    shape.points.push_back(p.middle);
    shape.middle.push_back(1);
  }
  if (!shape.closed) {
    shape.points.push_back(last);
    shape.middle.push_back(0);
  }
  return false;
}

}  // namespace

CurveShape CFDTDDXFReader::curveShape(const DXF_Data& d) {
  CurveShape shape;
  const ObjectAxes axes = objectAxes(d.extrusion().direction());
  std::vector<Vec3> points;
  std::vector<char> middle;
  auto onCircle = [&](const DXF_Vector3& c, double r, double angle) {
    return axes.x * (c.x + r * std::cos(angle)) + axes.y * (c.y + r * std::sin(angle)) + axes.z * c.z;
  };
  if (const auto* line = dynamic_cast<const DXF_LineData*>(&d)) {
    points = {toVec(line->start()), toVec(line->end())};
    middle = {0, 0};
  } else if (const auto* circle = dynamic_cast<const DXF_CircleData*>(&d)) {
    const DXF_Vector3 c = circle->center();
    if (!(circle->radius() > Modeller::kDrawingTolerance)) return shape;
    return circleShape(axes.x * c.x + axes.y * c.y + axes.z * c.z, circle->radius(), axes.z);
  } else if (const auto* arc = dynamic_cast<const DXF_ArcData*>(&d)) {
    double a1 = arc->startAngle() * kDegree, a2 = arc->endAngle() * kDegree;
    orderRange(a1, a2);
    if (a2 - a1 >= 2.0 * M_PI - 1e-12) {
      // A whole turn: its edge is the circle.
      if (!(arc->radius() > Modeller::kDrawingTolerance)) return shape;
      const DXF_Vector3 c = arc->center();
      return circleShape(axes.x * c.x + axes.y * c.y + axes.z * c.z, arc->radius(), axes.z);
    }
    points = {onCircle(arc->center(), arc->radius(), a1), onCircle(arc->center(), arc->radius(), (a1 + a2) / 2),
              onCircle(arc->center(), arc->radius(), a2)};
    middle = {0, 1, 0};
  } else if (const auto* poly = dynamic_cast<const DXF_LWPolylineData*>(&d)) {
    const DXF_Vector3 n = poly->extrusion().direction();
    const std::vector<DXF_PolylineVertex>& v = poly->vertices();
    const bool closedFlag = (poly->flags() & 1) != 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const Vec3 p = axisPoint(v[i].x, v[i].y, poly->elevation(), n);
      points.push_back(p);
      middle.push_back(0);
      if (i + 1 == v.size() && !closedFlag) break;
      if (std::fabs(v[i].bulge) < 1e-6) continue;
      // The middle of the bulge arc, as the edges of the polyline have it.
      const DXF_PolylineVertex& w = v[(i + 1) % v.size()];
      points.push_back(bulgeMiddle(p, axisPoint(w.x, w.y, poly->elevation(), n), v[i].bulge, axes.z));
      middle.push_back(1);
    }
    return pathShape(points, middle, closedFlag);
  } else if (const auto* ellipse = dynamic_cast<const DXF_EllipseData*>(&d)) {
    // The ellipse its edge draws: the major axis at right angles to the
    // normal, the minor one turned from it about the normal.
    const double ratio = ellipse->ratio();
    const Vec3 m = toVec(ellipse->majorAxis());
    const Vec3 major = m - axes.z * m.dot(axes.z);
    const double a = major.length();
    if (!(ratio > 0.0 && ratio <= 1.0) || !(a > Modeller::kDrawingTolerance)) return shape;
    const Vec3 minor = axes.z.cross(major) * ratio, centre = toVec(ellipse->center());
    double a1 = ellipse->startParameter(), a2 = ellipse->endParameter();
    orderRange(a1, a2);
    const bool whole = a2 - a1 >= 2.0 * M_PI - 1e-12;
    auto at = [&](double t) { return centre + major * std::cos(t) + minor * std::sin(t); };
    if (a * (1.0 - ratio) < Modeller::kDrawingTolerance) {
      // Round: the circle, or an arc of it.
      if (whole) return circleShape(centre, a, axes.z);
      return pathShape({at(a1), at((a1 + a2) / 2), at(a2)}, {0, 1, 0}, false);
    }
    shape.kind = CurveShape::Ellipse;
    shape.closed = whole;
    shape.points = {centre};
    shape.middle = {0};
    if (!whole) {
      shape.points.insert(shape.points.end(), {at(a1), at((a1 + a2) / 2), at(a2)});
      shape.middle.insert(shape.middle.end(), {0, 1, 0});
    }
    shape.major = major;
    shape.radius = a * ratio;
    shape.normal = axes.z;
    if (whole) {
      // Its box: the half extent along each axis is the length of that
      // axis's part of the two semi-axes.
      for (int k = 0; k < 3; ++k) {
        const double h = std::hypot(major[k], minor[k]);
        Vec3 low = centre, high = centre;
        low[k] -= h;
        high[k] += h;
        shape.box.include(low);
        shape.box.include(high);
      }
    } else {
      for (size_t k = 1; k < shape.points.size(); ++k) shape.box.include(shape.points[k]);
    }
    return shape;
  } else if (const auto* spline = dynamic_cast<const DXF_SplineData*>(&d)) {
    // The fit points its edge runs through, repeated ones as one.
    for (const DXF_Vector3& f : spline->fitPoints()) {
      const Vec3 p = toVec(f);
      if (points.empty() || !Modeller::samePoint(p, points.back())) points.push_back(p);
    }
    if (points.size() < 2) return shape;
    // Two points: a straight edge.
    if (points.size() == 2) return pathShape(points, {0, 0}, false);
    shape.kind = CurveShape::Spline;
    shape.closed = Modeller::samePoint(points.front(), points.back());
    shape.points = points;
    shape.middle.assign(points.size(), 0);
    for (const Vec3& p : points) shape.box.include(p);
    return shape;
  } else {
    return shape;
  }
  return pathShape(points, middle, false);
}

std::vector<CurvePiece> CFDTDDXFReader::planePieces(const DXF_Data& d, const Vec3& u,
                                                    const Vec3& v) {
  const ObjectAxes axes = objectAxes(d.extrusion().direction());
  auto at = [&](const Vec3& p) { return LoopPoint{p.dot(u), p.dot(v)}; };
  auto straight = [&](const Vec3& p, const Vec3& q) {
    CurvePiece piece;
    piece.kind = CurvePiece::Straight;
    piece.points = {at(p), at(q)};
    return piece;
  };
  auto arc = [&](const Vec3& p, const Vec3& m, const Vec3& q) {
    CurvePiece piece;
    piece.kind = CurvePiece::Arc;
    piece.points = {at(p), at(m), at(q)};
    return piece;
  };
  std::vector<CurvePiece> pieces;
  if (const auto* line = dynamic_cast<const DXF_LineData*>(&d)) {
    pieces.push_back(straight(toVec(line->start()), toVec(line->end())));
  } else if (const auto* a = dynamic_cast<const DXF_ArcData*>(&d)) {
    const DXF_Vector3 c = a->center();
    const Vec3 centre = axes.x * c.x + axes.y * c.y + axes.z * c.z;
    double a1 = a->startAngle() * kDegree, a2 = a->endAngle() * kDegree;
    orderRange(a1, a2);
    auto on = [&](double t) {
      return centre + (axes.x * std::cos(t) + axes.y * std::sin(t)) * a->radius();
    };
    pieces.push_back(arc(on(a1), on((a1 + a2) / 2), on(a2)));
  } else if (const auto* e = dynamic_cast<const DXF_EllipseData*>(&d)) {
    const Vec3 m = toVec(e->majorAxis());
    const Vec3 major = m - axes.z * m.dot(axes.z), minor = axes.z.cross(major) * e->ratio();
    double a1 = e->startParameter(), a2 = e->endParameter();
    orderRange(a1, a2);
    CurvePiece piece;
    piece.kind = CurvePiece::Ellipse;
    piece.centre = at(toVec(e->center()));
    piece.major = {major.dot(u), major.dot(v)};
    piece.minor = {minor.dot(u), minor.dot(v)};
    piece.from = a1;
    piece.to = a2;
    pieces.push_back(piece);
  } else if (const auto* spline = dynamic_cast<const DXF_SplineData*>(&d)) {
    std::vector<Vec3> points;
    for (const DXF_Vector3& f : spline->fitPoints())
      if (points.empty() || !Modeller::samePoint(toVec(f), points.back()))
        points.push_back(toVec(f));
    if (points.size() == 2) {
      pieces.push_back(straight(points[0], points[1]));
    } else if (points.size() > 2) {
      CurvePiece piece;
      piece.kind = CurvePiece::Fit;
      for (const Vec3& p : points) piece.points.push_back(at(p));
      pieces.push_back(piece);
    }
  } else if (const auto* poly = dynamic_cast<const DXF_LWPolylineData*>(&d)) {
    const DXF_Vector3 n = poly->extrusion().direction();
    const std::vector<DXF_PolylineVertex>& w = poly->vertices();
    std::vector<Vec3> p;
    std::vector<double> bulge;
    for (const DXF_PolylineVertex& x : w) {
      p.push_back(axisPoint(x.x, x.y, poly->elevation(), n));
      bulge.push_back(x.bulge);
    }
    if ((poly->flags() & 1) && !p.empty()) {
      p.push_back(p.front());
      bulge.push_back(0.0);
    }
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      if (Modeller::samePoint(p[i], p[i + 1])) continue;
      if (std::fabs(bulge[i]) < 1e-6)
        pieces.push_back(straight(p[i], p[i + 1]));
      else
        pieces.push_back(arc(p[i], bulgeMiddle(p[i], p[i + 1], bulge[i], axes.z), p[i + 1]));
    }
  }
  return pieces;
}

CurveShape CFDTDDXFReader::pathShape(const std::vector<Vec3>& points, const std::vector<char>& middle, bool closed) {
  CurveShape shape;
  shape.closed = closed;
  // Repeated points are one; a path that ends where it began is closed.
  for (size_t k = 0; k < points.size(); ++k) {
    if (!shape.points.empty() && Modeller::samePoint(points[k], shape.points.back())) continue;
    shape.points.push_back(points[k]);
    shape.middle.push_back(middle[k]);
  }
  if (shape.points.size() >= 3 && Modeller::samePoint(shape.points.front(), shape.points.back())) {
    shape.points.pop_back();
    shape.middle.pop_back();
    shape.closed = true;
  }
  // Arcs of one circle that run on one into the other are one arc, and a
  // closed path of such arcs that turns once round is the circle: a circle
  // may be drawn as a CIRCLE, as a polyline of two bulges or of more, or as
  // ARCs.
  if (joinArcs(shape)) return shape;
  // A corner between two straight segments that run on in one line is no
  // corner: the same outline may be drawn with or without it.
  auto between = [](const Vec3& a, const Vec3& p, const Vec3& b) {
    const Vec3 ab = b - a;
    const double t = (p - a).dot(ab) / ab.dot(ab);
    return t > 0.0 && t < 1.0 && Modeller::samePoint(p, a + ab * t);
  };
  const size_t fewest = shape.closed ? 3 : 2;
  for (bool changed = true; changed && shape.points.size() > fewest;) {
    changed = false;
    const size_t n = shape.points.size();
    std::vector<Vec3> kept;
    std::vector<char> keptMiddle;
    for (size_t k = 0; k < n; ++k) {
      // The point before: the last one kept (the path's last one for the
      // first point of a closed path).
      const bool first = kept.empty();
      const size_t after = (k + 1) % n;
      const bool inner = shape.closed || (k > 0 && k + 1 < n);
      const bool straight = !shape.middle[k] && !shape.middle[after] &&
                            !(first ? shape.middle[n - 1] : keptMiddle.back());
      const size_t left = n - (k - kept.size());  // points left if this one stays
      if (inner && straight && left > fewest &&
          between(first ? shape.points[n - 1] : kept.back(), shape.points[k], shape.points[after])) {
        changed = true;
        continue;
      }
      kept.push_back(shape.points[k]);
      keptMiddle.push_back(shape.middle[k]);
    }
    shape.points.swap(kept);
    shape.middle.swap(keptMiddle);
  }
  if (shape.points.size() < 2) return CurveShape();
  shape.kind = CurveShape::Path;
  for (const Vec3& p : shape.points) shape.box.include(p);
  return shape;
}

bool CFDTDDXFReader::sameShape(const CurveShape& a, const CurveShape& b) {
  if (a.kind == CurveShape::None || a.kind != b.kind || a.closed != b.closed || a.points.size() != b.points.size())
    return false;
  if (!Modeller::samePoint(a.box.low, b.box.low) || !Modeller::samePoint(a.box.high, b.box.high)) return false;
  if (a.kind == CurveShape::Circle)
    return std::fabs(a.radius - b.radius) < Modeller::kDrawingTolerance &&
           (Modeller::samePoint(a.normal, b.normal) || Modeller::samePoint(a.normal, -b.normal));
  const size_t n = a.points.size();
  if (a.kind == CurveShape::Ellipse) {
    // One centre, semi-axes and plane, the major axis either way; an arc
    // also through the same middle between the same ends.
    if (!Modeller::samePoint(a.points[0], b.points[0]) ||
        std::fabs(a.radius - b.radius) >= Modeller::kDrawingTolerance ||
        !(Modeller::samePoint(a.major, b.major) || Modeller::samePoint(a.major, -b.major)) ||
        !(Modeller::samePoint(a.normal, b.normal) || Modeller::samePoint(a.normal, -b.normal)))
      return false;
    if (a.closed) return true;
    return Modeller::samePoint(a.points[2], b.points[2]) &&
           ((Modeller::samePoint(a.points[1], b.points[1]) &&
             Modeller::samePoint(a.points[3], b.points[3])) ||
            (Modeller::samePoint(a.points[1], b.points[3]) &&
             Modeller::samePoint(a.points[3], b.points[1])));
  }
  if (a.kind == CurveShape::Spline) {
    // Through the same fit points, in order or in reverse.
    bool forwards = true, backwards = true;
    for (size_t k = 0; k < n; ++k) {
      forwards = forwards && Modeller::samePoint(a.points[k], b.points[k]);
      backwards = backwards && Modeller::samePoint(a.points[k], b.points[n - 1 - k]);
    }
    return forwards || backwards;
  }
  // b walked from its point `start` in the direction `step` (1 or n - 1).
  auto walks = [&](size_t start, size_t step) {
    for (size_t i = 0, k = start; i < n; ++i, k = (k + step) % n)
      if (a.middle[i] != b.middle[k] || !Modeller::samePoint(a.points[i], b.points[k])) return false;
    return true;
  };
  if (!a.closed) return walks(0, 1) || walks(n - 1, n - 1);
  for (size_t start = 0; start < n; ++start)
    if (Modeller::samePoint(a.points[0], b.points[start]) && (walks(start, 1) || walks(start, n - 1))) return true;
  return false;
}

void CFDTDDXFReader::buildRingEdges(int n, const std::vector<Vec3>& P, std::vector<Edge>& edges) {
  if (n < 2 || static_cast<int>(P.size()) < n) return;
  auto a = [&](int s) { return s; };
  auto b = [&](int s) { return s == n - 1 ? 0 : s + 1; };
  // p[i]: the segment ends equal to point i.
  std::vector<int> p(static_cast<size_t>(n), 0), q(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < n; ++s) {
      if (Modeller::samePoint(P[i], P[a(s)])) ++p[i];
      if (Modeller::samePoint(P[i], P[b(s)])) ++p[i];
    }
  auto endsAt = [&](int s, int j) {
    return (Modeller::samePoint(P[j], P[a(s)]) ? 1 : 0) + (Modeller::samePoint(P[j], P[b(s)]) ? 1 : 0);
  };
  auto add = [&](int s) {
    Edge e;
    if (Modeller::makeEdgeLine(P[a(s)], P[b(s)], e).ok() && !e.isNull()) edges.push_back(e);
  };
  std::vector<char> done(static_cast<size_t>(n), 0);
  // Stage 1: segments with a point used once.
  for (int s = 0; s < n; ++s) {
    if (p[a(s)] == 2 || p[b(s)] == 2) {
      add(s);
      done[s] = 1;
    } else {
      for (int j = 0; j < n; ++j) q[j] += endsAt(s, j);
    }
  }
  // Stage 2: segments that end where exactly one use is left.
  for (int s = 0; s < n; ++s) {
    if (done[s]) continue;
    if (p[a(s)] - q[a(s)] == 1 && p[b(s)] - q[b(s)] == 1) {
      add(s);
      done[s] = 1;
      for (int j = 0; j < n; ++j) q[j] -= endsAt(s, j);
    }
  }
  // Stage 3.
  for (int s = 0; s < n; ++s) {
    if (done[s]) continue;
    const bool low = p[a(s)] - q[a(s)] < 2, high = p[b(s)] - q[b(s)] < 2;
    if (s < n - 1 ? (low && high) : (low || high)) add(s);
  }
}

bool CFDTDDXFReader::clipToWindow(Body& body, bool touchTest) {
  if (!clipEnabled_ || clipBody_.isNull()) return true;
  Modeller::Box3 box;
  if (!Modeller::tightBox(body, box).ok() || box.empty) {
    body.release();
    return false;
  }
  // A body inside the window's box lies in the window: the cut would give
  // it back unchanged.
  if (clipBox_.contains(box, 0.0)) return true;
  if (touchTest && !bodiesTouch(body, clipBody_)) {
    body.release();
    return false;
  }
  Body tool = clipBody_;
  const Modeller::Outcome o = Modeller::intersect(tool, body);
  if (!o.ok()) {
    note("clip to the window: " + o.message());
    body.release();
    return false;
  }
  if (!body.hasLump()) {
    body.release();
    return false;
  }
  return true;
}

bool CFDTDDXFReader::bodiesTouch(const Body& a, const Body& b) {
  Modeller::Box3 ba, bb;
  if (!Modeller::tightBox(a, ba).ok() || !Modeller::tightBox(b, bb).ok() || ba.empty || bb.empty) return false;
  const double t = 1e-6;
  for (int k = 0; k < 3; ++k)
    if (ba.low[k] > bb.high[k] + t || bb.low[k] > ba.high[k] + t) return false;
  bool touch = false;
  const Modeller::Outcome o = Modeller::entitiesTouch(a, b, touch);
  check("touch test", o.ok(), o.message());
  return touch;
}

int CFDTDDXFReader::containment(const Body& a, const Body& b) {
  Modeller::Box3 ba, bb;
  if (!Modeller::tightBox(a, ba).ok() || !Modeller::tightBox(b, bb).ok()) return 0;
  const double t = 1e-6;
  auto within = [&](const Modeller::Box3& inner, const Modeller::Box3& outer) {
    for (int k = 0; k < 3; ++k)
      if (inner.low[k] < outer.low[k] - t || inner.high[k] > outer.high[k] + t) return false;
    return true;
  };
  if (within(bb, ba)) return bodiesTouch(a, b) ? 1 : 0;
  if (within(ba, bb)) return bodiesTouch(a, b) ? -1 : 0;
  return 0;
}

void CFDTDDXFReader::combineNested(BodyList& sheets, bool unite, Body& target) {
  std::vector<Body*> live;
  for (Body& s : sheets)
    if (!s.isNull()) live.push_back(&s);
  while (!live.empty()) {
    std::vector<Body*> outer{live.front()};
    for (size_t k = 1; k < live.size(); ++k) {
      Body* x = live[k];
      bool inside = false;
      for (size_t m = 0; m < outer.size();) {
        const int c = containment(*x, *outer[m]);
        if (c == 1) {
          outer.erase(outer.begin() + static_cast<long>(m));
          continue;
        }
        if (c == -1) {
          inside = true;
          break;
        }
        ++m;
      }
      if (!inside) outer.push_back(x);
    }
    BodyList level;
    for (Body* o : outer) {
      live.erase(std::find(live.begin(), live.end(), o));
      Body piece = std::move(*o);
      o->release();
      if (clipToWindow(piece, false)) level.push_back(std::move(piece));
    }
    Body A;
    (void)Modeller::makeEmptyBody(A);
    const Modeller::Outcome o = Modeller::uniteAll(level, A);
    check("outline union", o.ok(), o.message());
    if (unite)
      uniteInto(target, A);
    else
      subtractFrom(target, A);
    unite = !unite;
  }
  for (Body& s : sheets) s.release();
}

void CFDTDDXFReader::combineEvenOdd(const BodyList& sheets, Body& target) {
  if (sheets.empty()) return;
  Body region;
  const Modeller::Outcome o = Modeller::oddCoverRegion(sheets, region);
  check("even-odd combination", o.ok(), o.message());
  if (o.ok()) uniteInto(target, region);
}

Body CFDTDDXFReader::polygonSheet(const DXF_PolygonData& polygon) {
  const DXF_Vector3 n = polygon.extrusion().direction();
  {
    // An outline that meets itself: the region its winding encloses (the
    // band of the track also where it overlaps itself).
    std::vector<std::array<double, 2>> ring;
    for (const DXF_PolylineVertex& v : polygon.vertices()) ring.push_back({v.x, v.y});
    std::vector<Loop> loops = loopsOf(ring);
    if (loops.size() > 1) return loopsRegion(loops, polygon.elevation(), n, false);
  }
  std::vector<Vec3> points;
  for (const DXF_PolylineVertex& v : polygon.vertices()) points.push_back(axisPoint(v.x, v.y, polygon.elevation(), n));
  std::vector<Edge> edges;
  buildRingEdges(static_cast<int>(points.size()), points, edges);
  Body sheet;
  if (edges.empty()) return Body();
  // Every segment kept: the ring is the polygon itself, covered directly.
  const bool whole = edges.size() == points.size();
  if (!(whole ? Modeller::coverPolygon(points, sheet) : Modeller::coverPlanarEdges(edges, sheet)).ok()) return Body();
  (void)Modeller::bodyTo2d(sheet);
  return sheet;
}
