// The LWPOLYLINE finisher: a polyline without width goes on as it is; a
// wide one is cut into stretches without width (thin polylines), runs of
// wide straight segments (outline polygons) and wide arc segments (hatches);
// the two-vertex full circle becomes one hatch.
#include <algorithm>
#include <cmath>

#include "DXF_Reader.h"

DXF_LWPolylineData DXF_Reader::takePolyline(DXF_CreationInterface& creation) {
  DXF_LWPolylineData polyline;
  polyline.setFlags(integer(70, 0));
  polyline.setElevation(polylineElevation_);
  polyline.setHasConstantWidth(polylineHasConstantWidth_);
  if (polylineHasConstantWidth_) polyline.setConstantWidth(polylineConstantWidth_);
  int stored = 0;
  const int given = std::min(polylineVertexCount_, polylineVertexIndex_ + 1);
  for (int k = 0; k < given && static_cast<size_t>(k) < polylineVertices_.size(); ++k) {
    const PolylineVertex& p = polylineVertices_[static_cast<size_t>(k)];
    DXF_PolylineVertex v(p.x, p.y, p.bulge);
    if (polylineHasConstantWidth_) {
      v.startWidth = v.endWidth = polylineConstantWidth_;
    } else if (static_cast<size_t>(k) < polylineWidths_.size()) {
      v.startWidth = polylineWidths_[static_cast<size_t>(k)][0];
      v.endWidth = polylineWidths_[static_cast<size_t>(k)][1];
    }
    if (stored > 0) {
      // A vertex closer to the last one than a tenth of its width, with the
      // same width across the joint, is merged into it.
      DXF_PolylineVertex last = polyline.vertex(stored - 1);
      double distance = std::sqrt((v.x - last.x) * (v.x - last.x) + (v.y - last.y) * (v.y - last.y));
      if (distance < 0.1 * v.startWidth && std::fabs(last.endWidth - v.startWidth) < 1e-6) {
        last.x = 0.5 * (last.x + v.x);
        last.y = 0.5 * (last.y + v.y);
        polyline.setVertex(stored - 1, last);
        continue;
      }
    }
    polyline.addVertex(v);
    ++stored;
  }
  creation.onEntityEnd();
  polyline.setVertexCount(stored);
  polylineWidths_.clear();
  polylineHasConstantWidth_ = true;
  polylineConstantWidth_ = 0.0;
  polyline.setExtrusion(extrusionFromValues());
  polyline.setThickness(real(39));
  return polyline;
}

namespace {

bool zeroWidthSegment(const DXF_PolylineVertex& v) { return v.startWidth < 1e-6 && v.endWidth < 1e-6; }

}  // namespace

void DXF_Reader::finishWidePolyline(DXF_CreationInterface& creation) {
  const int given = std::min(polylineVertexCount_, polylineVertexIndex_ + 1);
  DXF_LWPolylineData polyline = takePolyline(creation);
  if (given > kMaxOutlineVertices) {
    creation.addProblem(entityPlace("LWPOLYLINE") + ": it has " + std::to_string(given) + " vertices; at most " +
                        std::to_string(kMaxOutlineVertices) + " are converted");
    return;
  }
  if (given >= 2 && polyline.vertexCount() == 1) {
    // The merge of close vertices left a single point: nothing of the
    // polyline could be drawn.
    const DXF_PolylineVertex v = polyline.vertex(0);
    creation.addProblem(entityPlace("LWPOLYLINE") + ": its " + std::to_string(given) +
                        " vertices lie within a tenth of its width (" + std::to_string(v.startWidth) +
                        ") of each other and merge into one point");
    return;
  }
  const std::vector<DXF_PolylineVertex>& vertices = polyline.vertices();
  if (polyline.isCircle() && std::all_of(vertices.begin(), vertices.end(), zeroWidthSegment)) {
    // A circle drawn as a polyline without width: the closed outline of its
    // two half circles, as a CIRCLE would give.
    polyline.setFlags(polyline.flags() | 1);
    polyline.setLayer(value(8));
    creation.onPolyline(polyline);
  } else if (polyline.isCircle()) {
    DXF_HatchData hatch;
    hatch.setLoops(polyline.outlineSegment());
    hatch.setElevation(polyline.elevation());
    hatch.setExtrusion(polyline.extrusion());
    hatch.setLayer(value(8));
    creation.onHatch(hatch);
  } else if (polyline.hasWidth() && polyline.isStraight()) {
    convertWidePolyline(polyline, false, creation);
  } else if (!polyline.hasWidth()) {
    polyline.setLayer(value(8));
    creation.onPolyline(polyline);
  } else {
    convertWidePolyline(polyline, true, creation);
  }
}

namespace {

struct Run {
  int first;
  int last;
};

double pointSegmentDistance(DXF_Point2 p, DXF_Point2 a, DXF_Point2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double cross(DXF_Point2 o, DXF_Point2 a, DXF_Point2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The distance between the segments ab and cd (0 when they cross).
double segmentDistance(DXF_Point2 a, DXF_Point2 b, DXF_Point2 c, DXF_Point2 d) {
  const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
  return std::min({pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b),
                   pointSegmentDistance(d, a, b)});
}

// Segments in the cells of a uniform grid, for the search of the segments
// near one segment.
class SegmentGrid {
 public:
  SegmentGrid(double x0, double y0, double cell, int nx, int ny) : x0_(x0), y0_(y0), cell_(cell), nx_(nx), ny_(ny) {
    cells_.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  }
  template <class Visit>
  void cellsOf(double xl, double yl, double xh, double yh, Visit visit) {
    const int i0 = index(xl, x0_, nx_), i1 = index(xh, x0_, nx_), j0 = index(yl, y0_, ny_), j1 = index(yh, y0_, ny_);
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) visit(cells_[static_cast<size_t>(i) * static_cast<size_t>(ny_) + j]);
  }

 private:
  int index(double v, double origin, int count) const {
    const double k = std::floor((v - origin) / cell_);
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(count - 1)));
  }
  double x0_, y0_, cell_;
  int nx_, ny_;
  std::vector<std::vector<int>> cells_;
};

}  // namespace

std::vector<std::array<int, 2>> DXF_Reader::selfClearPieces(const std::vector<WideSegmentOutline>& outlines,
                                                            const std::vector<DXF_PolylineVertex>& vertices, int a,
                                                            int b, bool closed) {
  const int count = b - a + 1;
  if (count < 2) return {{a, b}};
  const int segments = static_cast<int>(outlines.size());
  const bool ring = closed && a == 0 && b == segments - 1;
  auto halfWidth = [&](int i) {
    const DXF_PolylineVertex& v = vertices[static_cast<size_t>(i)];
    return 0.5 * std::max(std::fabs(v.startWidth), std::fabs(v.endWidth));
  };
  // Neighbours share a vertex; on a ring the closing segment neighbours
  // segment 0.
  auto neighbours = [&](int i, int j) {
    return std::abs(i - j) == 1 || (ring && std::abs(i - j) == segments - 1);
  };
  // Two neighbours whose centre lines run back over each other.
  auto turnsBack = [&](int i, int j) {
    const WideSegmentOutline &p = outlines[static_cast<size_t>(i)], &q = outlines[static_cast<size_t>(j)];
    const double ux = p.end().x - p.start().x, uy = p.end().y - p.start().y;
    const double vx = q.end().x - q.start().x, vy = q.end().y - q.start().y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu == 0.0 || lv == 0.0) return false;
    return std::fabs(ux * vy - uy * vx) < 1e-9 * lu * lv && ux * vx + uy * vy < 0.0;
  };
  auto bandsMeet = [&](int i, int j) {
    const WideSegmentOutline &p = outlines[static_cast<size_t>(i)], &q = outlines[static_cast<size_t>(j)];
    return segmentDistance(p.start(), p.end(), q.start(), q.end()) < halfWidth(i) + halfWidth(j) + 1e-6;
  };

  // The grid over the run's bands.
  double xl = 1e300, yl = 1e300, xh = -1e300, yh = -1e300, reach = 0.0;
  for (int i = a; i <= b; ++i) {
    const WideSegmentOutline& o = outlines[static_cast<size_t>(i)];
    xl = std::min({xl, o.start().x, o.end().x});
    xh = std::max({xh, o.start().x, o.end().x});
    yl = std::min({yl, o.start().y, o.end().y});
    yh = std::max({yh, o.start().y, o.end().y});
    reach = std::max(reach, halfWidth(i));
  }
  const double side = std::max({xh - xl, yh - yl, 1e-6});
  const int cellsPerSide = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 1024);
  SegmentGrid grid(xl - reach, yl - reach, (side + 2.0 * reach) / cellsPerSide + 1e-12, cellsPerSide, cellsPerSide);
  auto box = [&](int i, auto visit) {
    const WideSegmentOutline& o = outlines[static_cast<size_t>(i)];
    const double r = halfWidth(i) + reach + 1e-6;
    grid.cellsOf(std::min(o.start().x, o.end().x) - r, std::min(o.start().y, o.end().y) - r,
                 std::max(o.start().x, o.end().x) + r, std::max(o.start().y, o.end().y) + r, visit);
  };

  std::vector<std::array<int, 2>> pieces;
  std::vector<int> stamp(static_cast<size_t>(segments), -1);
  int start = a;
  for (int q = a; q <= b; ++q) {
    bool clash = false, back = false;
    if (q > start) {
      back = turnsBack(q - 1, q);
      clash = back;
      if (!clash)
        box(q, [&](std::vector<int>& cell) {
          for (int i : cell) {
            if (clash || i < start || i >= q || stamp[static_cast<size_t>(i)] == q) continue;
            stamp[static_cast<size_t>(i)] = q;
            if (neighbours(i, q) ? turnsBack(i, q) : bandsMeet(i, q)) clash = true;
          }
        });
    }
    if (clash) {
      pieces.push_back({start, q - 1});
      // The new piece repeats the segment before, for the join with it,
      // unless the track turns straight back there.
      start = back ? q : q - 1;
    }
    box(q, [&](std::vector<int>& cell) { cell.push_back(q); });
  }
  pieces.push_back({start, b});
  return pieces;
}

// The wide paths: thin polylines for the stretches without width, outline
// polygons for the runs of wide straight segments, a hatch for every wide
// arc segment, in this order.
void DXF_Reader::convertWidePolyline(DXF_LWPolylineData& polyline, bool withArcs, DXF_CreationInterface& creation) {
  const std::vector<DXF_PolylineVertex>& v = polyline.vertices();
  const int n = static_cast<int>(v.size());
  if (n < 2) return;
  const bool closed = (polyline.flags() & 1) != 0;
  const int segments = closed ? n : n - 1;
  const std::string layer = value(8);
  auto vertexAfter = [&](int i) -> const DXF_PolylineVertex& { return v[static_cast<size_t>(i == n - 1 ? 0 : i + 1)]; };

  std::vector<WideSegmentOutline> outlines;
  outlines.reserve(static_cast<size_t>(segments));
  for (int i = 0; i < segments; ++i) outlines.push_back(straightSegmentOutline(v[static_cast<size_t>(i)], vertexAfter(i)));

  // Runs of one kind: 0 zero width, 1 wide straight, 2 wide arc (one
  // segment each).
  std::vector<Run> zeroRuns, straightRuns, arcRuns;
  int kind = -1, start = 0;
  auto close = [&](int last) {
    if (kind == 0) zeroRuns.push_back({start, last});
    if (kind == 1) straightRuns.push_back({start, last});
  };
  for (int i = 0; i < segments; ++i) {
    const DXF_PolylineVertex& s = v[static_cast<size_t>(i)];
    const int k = zeroWidthSegment(s) ? 0 : (withArcs && std::fabs(s.bulge) >= 1e-6) ? 2 : 1;
    if (k == 2) {
      close(i - 1);
      kind = -1;
      arcRuns.push_back({i, i});
      continue;
    }
    if (k != kind) {
      close(i - 1);
      kind = k;
      start = i;
    }
  }
  close(segments - 1);

  for (const Run& r : zeroRuns) {
    DXF_LWPolylineData thin;
    for (int i = r.first; i <= r.last + 1; ++i) {
      const DXF_PolylineVertex& p = v[static_cast<size_t>(i == n ? 0 : i)];
      thin.addVertex(DXF_PolylineVertex(p.x, p.y, withArcs ? p.bulge : 0.0, 0.0, 0.0));
    }
    thin.setVertexCount(static_cast<int>(thin.vertices().size()));
    thin.setExtrusion(polyline.extrusion());
    thin.setThickness(polyline.thickness());
    thin.setElevation(polyline.elevation());
    thin.setLayer(layer);
    creation.onPolyline(thin);
  }

  auto hatchOf = [&](std::vector<DXF_HatchLoopData> loops) {
    DXF_HatchData hatch;
    hatch.setLoops(std::move(loops));
    hatch.setElevation(polyline.elevation());
    hatch.setExtrusion(polyline.extrusion());
    hatch.setLayer(layer);
    creation.onHatch(hatch);
  };

  if (n == 2 && zeroRuns.empty() && (!withArcs || !straightRuns.empty())) {
    // One wide straight segment (a closed two-vertex polyline runs back
    // over the same band): the quadrilateral of its outline.  Beside an arc
    // segment it is the straight one.
    const WideSegmentOutline& o = outlines[straightRuns.empty() ? 0 : static_cast<size_t>(straightRuns[0].first)];
    DXF_PolygonData quad;
    quad.setVertices({DXF_PolylineVertex(o.R1().x, o.R1().y), DXF_PolylineVertex(o.R2().x, o.R2().y),
                      DXF_PolylineVertex(o.L2().x, o.L2().y), DXF_PolylineVertex(o.L1().x, o.L1().y)});
    quad.setExtrusion(polyline.extrusion());
    quad.setThickness(polyline.thickness());
    quad.setElevation(polyline.elevation());
    quad.setLayer(layer);
    creation.onPolygon(quad);
  } else if (n == 2 && zeroRuns.empty() && !closed) {
    // One wide arc segment.
    hatchOf(polyline.outlineSegment());
    return;
  } else {
    PolylineContext context;
    context.vertices = &v;
    context.n = n;
    context.closed = closed;
    context.withArcs = withArcs;
    context.extrusion = polyline.extrusion();
    context.thickness = polyline.thickness();
    context.elevation = polyline.elevation();
    context.layer = layer;
    context.creation = &creation;
    for (const Run& r : straightRuns) {
      const std::vector<std::array<int, 2>> pieces = selfClearPieces(outlines, v, r.first, r.last, closed);
      for (size_t k = 0; k < pieces.size(); ++k) {
        // Between two pieces the ends are square: the piece that holds both
        // segments of the vertex has its join.
        context.squareStart = k > 0;
        context.squareEnd = k + 1 < pieces.size();
        outlineStraightRun(outlines, pieces[k][0], pieces[k][1], context);
      }
    }
  }

  for (const Run& r : arcRuns) {
    DXF_LWPolylineData arc;
    arc.addVertex(v[static_cast<size_t>(r.first)]);
    arc.addVertex(vertexAfter(r.first));
    arc.setVertexCount(2);
    arc.setHasConstantWidth(false);
    arc.setFlags(0);
    hatchOf(arc.outlineSegment());
  }
}
