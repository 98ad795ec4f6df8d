// Finishers that turn the groups of one entity into its record, and the
// collectors of the entity kinds whose groups repeat (LWPOLYLINE vertices,
// SPLINE points and knots, HATCH boundary paths).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DXF_Reader.h"

namespace {

// Ellipse parameters are in radians, unlike the arc angles, which are in degrees.
constexpr double kTwoPi = 6.283185307179586;

// Reads a declared count without trusting its range: empty or non-numeric text gives 0, "-3" gives
// 0, and "99999999999" gives 2147483647. The collectors can therefore compare it with their int
// indices.
int clampCount(const std::string& text) {
  if (text.empty()) return 0;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < 0) return 0;
  if (v > 0x7fffffff) return 0x7fffffff;
  return static_cast<int>(v);
}

// The edge from (x1, y1) to (x2, y2) with a bulge becomes the circular arc
// that the bulge gives (included angle 4 atan(b), counter-clockwise for a
// positive bulge), as a counter-clockwise arc edge in degrees.
void bulgeToArc(DXF_HatchEdgeData& e, double bulge) {
  // A nearly zero bulge or chord leaves the edge a line; both values are divisors further down.
  const double dx = e.x2 - e.x1, dy = e.y2 - e.y1, d = std::hypot(dx, dy);
  if (std::fabs(bulge) < 1e-6 || d < 1e-12) return;
  const double theta = 4.0 * std::atan(bulge);
  // Signed distance from the chord's midpoint to the centre, along the chord's left normal. It is
  // 0 for a half circle and changes sign with the bulge.
  const double offset = 0.5 * d * (1.0 - bulge * bulge) / (2.0 * bulge);
  e.type = 2;
  e.cx = 0.5 * (e.x1 + e.x2) - offset * dy / d;
  e.cy = 0.5 * (e.y1 + e.y2) + offset * dx / d;
  e.radius = std::hypot(e.x1 - e.cx, e.y1 - e.cy);
  const double degrees = 180.0 / M_PI;
  // A negative bulge runs clockwise from start to end, so the counter-clockwise arc has to begin
  // at the old end point, which is the start angle plus the negative theta. From (0,0) to (2,0),
  // bulge 1 gives centre (1,0), radius 1 and angles 180 to 360; bulge -1 gives 0 to 180.
  double from = std::atan2(e.y1 - e.cy, e.x1 - e.cx) * degrees + (theta < 0.0 ? theta * degrees : 0.0);
  from = std::fmod(from, 360.0);
  if (from < 0.0) from += 360.0;
  e.angle1 = from;
  // Not wrapped to 360, so angle2 stays above angle1 even when the arc crosses 0 degrees.
  e.angle2 = from + std::fabs(theta) * degrees;
  e.ccw = true;
}

}  // namespace

// Puts all three collectors into their empty state. An index of -1 means that no element has
// begun, and a count of 0 makes the collectors drop points and knots until a count group arrives.
void DXF_Reader::resetCollectors() {
  polylineVertices_.clear();
  polylineVertexCount_ = 0;
  polylineVertexIndex_ = -1;
  polylineElevation_ = 0.0;
  polylineHasConstantWidth_ = true;
  polylineConstantWidth_ = 0.0;
  polylineWidths_.clear();

  splineControlPoints_.clear();
  splineControlCount_ = 0;
  splineControlIndex_ = -1;
  splineFitPoints_.clear();
  splineFitCount_ = 0;
  splineFitIndex_ = -1;
  splineKnots_.clear();
  splineKnotCount_ = 0;
  splineKnotIndex_ = -1;

  hatchLoopCount_ = 0;
  hatchLoopIndex_ = -1;
  hatchPaths_.clear();
  hatchBeforeBoundary_ = true;
  hatchPolylinePath_ = false;
  hatchSeedPoints_ = false;
  hatchPathPending_ = false;
  hatchElevation_ = 0.0;
}

void DXF_Reader::finishLayer(DXF_CreationInterface& creation) {
  DXF_LayerData layer;
  layer.setName(value(2));
  layer.setFlags(integer(70, 1));
  creation.onLayer(layer);
}

// The simple finishers share this pattern: geometry goes in through the constructor, the common
// fields through setters, then the record is handed over. The record is a local, so a receiver
// that wants to keep it must copy it.
void DXF_Reader::finishLine(DXF_CreationInterface& creation) {
  DXF_LineData line(DXF_Vector3(real(10), real(20), real(30)), DXF_Vector3(real(11), real(21), real(31)));
  line.setExtrusion(extrusionFromValues());
  line.setLayer(value(8));
  line.setThickness(real(39));
  creation.onLine(line);
}

void DXF_Reader::finishArc(DXF_CreationInterface& creation) {
  DXF_ArcData arc(DXF_Vector3(real(10), real(20), real(30)), real(40), real(50), real(51));
  arc.setExtrusion(extrusionFromValues());
  arc.setLayer(value(8));
  arc.setThickness(real(39));
  creation.onArc(arc);
}

void DXF_Reader::finishCircle(DXF_CreationInterface& creation) {
  DXF_CircleData circle(DXF_Vector3(real(10), real(20), real(30)), real(40));
  circle.setExtrusion(extrusionFromValues());
  circle.setLayer(value(8));
  circle.setThickness(real(39));
  creation.onCircle(circle);
}

void DXF_Reader::finishEllipse(DXF_CreationInterface& creation) {
  // Groups 11, 21 and 31 are the major axis as an offset from the centre, not a second point.
  // Ratio 1 with parameters 0 to 2 pi describes a full closed curve with equal axes.
  DXF_EllipseData ellipse(DXF_Vector3(real(10), real(20), real(30)), DXF_Vector3(real(11), real(21), real(31)),
                          real(40, 1.0), real(41, 0.0), real(42, kTwoPi));
  ellipse.setExtrusion(extrusionFromValues());
  ellipse.setLayer(value(8));
  creation.onEllipse(ellipse);
}

void DXF_Reader::finish3DFace(DXF_CreationInterface& creation) {
  // Corner k, counted from 0, comes from groups 10+k, 20+k and 30+k. Extrusion and thickness keep
  // the record's defaults.
  DXF_3DFaceData face(real(10), real(20), real(30), real(11), real(21), real(31), real(12), real(22), real(32),
                      real(13), real(23), real(33), integer(70, 0));
  face.setLayer(value(8));
  std::printf("name = %s\n", value(8).c_str());
  creation.on3DFace(face);
}

void DXF_Reader::finishSpline(DXF_CreationInterface& creation) {
  DXF_SplineData spline;
  // The counts are the declared ones, while the lists hold what collectSplineGroup gathered, so a
  // list can be shorter than its count. The add methods do not adjust the counts.
  spline.setDegree(integer(71, 3));
  spline.setKnotCount(integer(72, 0));
  spline.setControlCount(integer(73, 0));
  spline.setFitCount(integer(74, 0));
  spline.setFlags(integer(70, 4));
  for (const DXF_Vector3& p : splineControlPoints_) spline.addControlPoint(p);
  for (const DXF_Vector3& p : splineFitPoints_) spline.addFitPoint(p);
  for (double k : splineKnots_) spline.addKnot(k);
  creation.onEntityEnd();
  spline.setExtrusion(extrusionFromValues());
  spline.setLayer(value(8));
  creation.onSpline(spline);
}

void DXF_Reader::finishHatch(DXF_CreationInterface& creation) {
  std::vector<DXF_HatchLoopData> loops;
  loops.reserve(hatchPaths_.size());
  // The paths are changed in place and their edges moved out below, so hatchPaths_ holds nothing
  // usable after this loop and is cleared at the end.
  for (HatchPath& path : hatchPaths_) {
    if (path.polyline) {
      // Edge i runs from vertex i to vertex i + 1, the last one back to
      // vertex 0: every polyline path is closed.  A vertex with a bulge
      // starts an arc edge.
      size_t n = path.edges.size();
      // Until here a polyline path has only the start point of each edge. With three vertices,
      // edge 2 ends at vertex 0; a single vertex gives an edge of zero length, which bulgeToArc
      // leaves alone.
      for (size_t i = 0; i < n; ++i) {
        const DXF_HatchEdgeData& next = path.edges[(i + 1) % n];
        path.edges[i].x2 = next.x1;
        path.edges[i].y2 = next.y1;
      }
      // Needs the end points set above. The bulge list reaches only to the last vertex that had a
      // group 42, so it may be shorter than the edges; the remaining edges stay lines.
      for (size_t i = 0; i < n && i < path.bulges.size(); ++i) bulgeToArc(path.edges[i], path.bulges[i]);
    }
    // Only reports the problem: the loop still enters the record with all its edges. The size has
    // to be read before the edges are moved out.
    if (path.edges.size() > static_cast<size_t>(kMaxOutlineVertices))
      creation.addProblem(entityPlace("HATCH") + ": a boundary loop has " + std::to_string(path.edges.size()) +
                          " edges; at most " + std::to_string(kMaxOutlineVertices) + " are converted");
    DXF_HatchLoopData loop;
    loop.setEdges(std::move(path.edges));
    // Counts the edges actually collected, not the number declared in group 93, and asks the loop
    // because path.edges has been moved from.
    loop.setEdgeCount(static_cast<int>(loop.edges().size()));
    loops.push_back(std::move(loop));
  }
  DXF_HatchData hatch;
  hatch.setLoops(std::move(loops));
  hatch.setExtrusion(extrusionFromValues());
  hatch.setLayer(value(8));
  hatch.setElevation(hatchElevation_);
  creation.onHatch(hatch);
  hatchPaths_.clear();
  hatchBeforeBoundary_ = true;
}

// Returns true for groups 90, 10, 20 and 42 and false for the rest, including the width and
// elevation groups that it stores as well.
bool DXF_Reader::collectPolylineGroup() {
  const char* text = valueLine_.c_str();
  // Gives the vertex being filled, growing the list on demand, or null before the first group 10
  // or when the declared count is 0. The pointer holds only until the list grows again.
  auto current = [this]() -> PolylineVertex* {
    if (polylineVertexIndex_ < 0 || polylineVertexIndex_ >= polylineVertexCount_) return nullptr;
    auto i = static_cast<size_t>(polylineVertexIndex_);
    if (polylineVertices_.size() <= i) polylineVertices_.resize(i + 1);
    return &polylineVertices_[i];
  };
  switch (groupCode_) {
    case 90:
      polylineVertexCount_ = clampCount(valueLine_);
      // Group 90 restarts the collection, so an elevation read before it is discarded.
      polylineElevation_ = 0.0;
      polylineVertices_.clear();
      polylineVertexIndex_ = -1;
      return true;
    case 10:
      // Group 10 opens the next vertex and the groups after it fill that one. The index stops at
      // the last declared vertex: with a count of 2, a third group 10 writes into vertex 1 again.
      if (polylineVertexIndex_ < polylineVertexCount_ - 1) ++polylineVertexIndex_;
      if (PolylineVertex* v = current()) v->x = parseDouble(text, 0.0);
      return true;
    case 20:
      if (PolylineVertex* v = current()) v->y = parseDouble(text, 0.0);
      return true;
    case 42:
      if (PolylineVertex* v = current()) v->bulge = parseDouble(text, 0.0);
      return true;
    case 38:
      polylineElevation_ = parseDouble(text, 0.0);
      return false;
    case 43:
      // Constant and per-vertex widths exclude each other, and the later group wins: 43 drops the
      // collected widths, while a following 40 or 41 clears the flag.
      polylineHasConstantWidth_ = true;
      polylineConstantWidth_ = parseDouble(text, 0.0);
      polylineWidths_.clear();
      return false;
    case 40:
    case 41:
      polylineHasConstantWidth_ = false;
      if (polylineVertexIndex_ >= 0 && polylineVertexIndex_ < polylineVertexCount_) {
        // Widths are kept beside the vertices under the same index, start width in slot 0 and end
        // width in slot 1. Skipped vertices get zeros, and the list may end before the last
        // vertex.
        auto i = static_cast<size_t>(polylineVertexIndex_);
        if (polylineWidths_.size() <= i) polylineWidths_.resize(i + 1, {0.0, 0.0});
        polylineWidths_[i][groupCode_ == 40 ? 0 : 1] = parseDouble(text, 0.0);
      }
      return false;
    default:
      return false;
  }
}

bool DXF_Reader::collectSplineGroup() {
  const char* text = valueLine_.c_str();
  // Shared by control and fit points. Only the x group advances the index, so y and z land in the
  // point that x opened; they are dropped if no point is open.
  auto point = [](std::vector<DXF_Vector3>& points, int& index, int count, bool advance) -> DXF_Vector3* {
    if (advance && index < count - 1) ++index;
    if (index < 0 || index >= count) return nullptr;
    auto i = static_cast<size_t>(index);
    if (points.size() <= i) points.resize(i + 1);
    return &points[i];
  };
  switch (groupCode_) {
    // Each count group empties its own list and rewinds its index, so it must come before its
    // data. These groups return false, and finishSpline reads them again through integer().
    case 72:
      splineKnotCount_ = clampCount(valueLine_);
      splineKnots_.clear();
      splineKnotIndex_ = -1;
      return false;
    case 73:
      splineControlCount_ = clampCount(valueLine_);
      splineControlPoints_.clear();
      splineControlIndex_ = -1;
      return false;
    case 74:
      splineFitCount_ = clampCount(valueLine_);
      splineFitPoints_.clear();
      splineFitIndex_ = -1;
      return false;
    case 10:
    case 20:
    case 30:
      if (DXF_Vector3* p = point(splineControlPoints_, splineControlIndex_, splineControlCount_, groupCode_ == 10)) {
        double v = parseDouble(text, 0.0);
        (groupCode_ == 10 ? p->x : groupCode_ == 20 ? p->y : p->z) = v;
      }
      return true;
    case 11:
    case 21:
    case 31:
      if (DXF_Vector3* p = point(splineFitPoints_, splineFitIndex_, splineFitCount_, groupCode_ == 11)) {
        double v = parseDouble(text, 0.0);
        (groupCode_ == 11 ? p->x : groupCode_ == 21 ? p->y : p->z) = v;
      }
      return true;
    case 40:
      // Knots beyond the declared count are dropped, whereas surplus points overwrite the last
      // one. With a count of 2 the index goes -1, 0, 1 and the third knot is ignored.
      if (splineKnotIndex_ < splineKnotCount_ - 1) {
        ++splineKnotIndex_;
        splineKnots_.push_back(parseDouble(text, 0.0));
      }
      return true;
    default:
      return false;
  }
}

// Null when no path is open, when the path lies beyond the declared count, or when the cursor is
// before the first or past the last edge. Adding an edge or a path can invalidate the pointer.
DXF_HatchEdgeData* DXF_Reader::currentHatchEdge() {
  if (hatchLoopIndex_ < 0 || static_cast<size_t>(hatchLoopIndex_) >= hatchPaths_.size()) return nullptr;
  HatchPath& path = hatchPaths_[static_cast<size_t>(hatchLoopIndex_)];
  if (path.cursor < 0 || static_cast<size_t>(path.cursor) >= path.edges.size()) return nullptr;
  return &path.edges[static_cast<size_t>(path.cursor)];
}

// Runs as a state machine: 91 gives the number of paths, 92 a path's type, 93 its size and opens
// it, and 98 ends the boundary data. True is returned only for an accepted group 72; coordinates
// are stored but return false.
bool DXF_Reader::collectHatchGroup() {
  const char* text = valueLine_.c_str();
  const int code = groupCode_;
  switch (code) {
    case 100:
      // Every subclass marker starts the hatch's boundary state afresh.
      hatchBeforeBoundary_ = true;
      hatchPolylinePath_ = false;
      hatchSeedPoints_ = false;
      hatchPathPending_ = false;
      hatchPaths_.clear();
      hatchLoopCount_ = 0;
      hatchLoopIndex_ = -1;
      return false;
    case 30:
      // z of the elevation point, which comes before the boundary data.
      if (hatchBeforeBoundary_) hatchElevation_ = parseDouble(text, 0.0);
      // The first group 30 after a marker ends this state. Until then coordinates are kept out of
      // the edges, and later 30 groups leave the elevation unchanged.
      hatchBeforeBoundary_ = false;
      return false;
    case 91: {
      int count = clampCount(valueLine_);
      hatchLoopCount_ = count;
      if (count != 0) {
        hatchPaths_.clear();
        hatchLoopIndex_ = -1;
      }
      return false;
    }
    // The bit of value 2 marks a polyline path, so 7 is one and 1 is an edge path.
    case 92:
      // A new path begins; its type holds for the groups after its 93.
      hatchPolylinePath_ = (std::strtol(text, nullptr, 10) & 2) != 0;
      // hatchLoopIndex_ still points at the previous path until 93 arrives. Without this mark, a
      // has-bulge flag in group 72 would be taken for a new edge of that path.
      hatchPathPending_ = true;
      return false;
    case 93: {
      hatchPathPending_ = false;
      if (hatchLoopIndex_ + 1 >= hatchLoopCount_) {
        // This index lies past the stored paths, so the surplus path's groups find no path and are
        // dropped. With 91 giving 1, the second 93 sets the index to 1 while only path 0 exists.
        hatchLoopIndex_ = hatchLoopCount_;  // a path beyond the declared count
        return false;
      }
      ++hatchLoopIndex_;
      HatchPath path;
      path.polyline = hatchPolylinePath_;
      // The number of vertices for a polyline path, of edges for an edge path.
      path.declared = clampCount(valueLine_);
      // A polyline path fills its edges from vertex 0 on; an edge path
      // opens each edge with its group 72.
      path.cursor = path.polyline ? 0 : -1;
      hatchPaths_.push_back(std::move(path));
      return false;
    }
    case 98:
      // Seed points also use groups 10 and 20. Without this flag they would overwrite coordinates
      // of the last path; it holds until the next marker or reset.
      hatchSeedPoints_ = true;
      return false;
    default:
      break;
  }

  // Between a path's type flags and its count (the has-bulge and is-closed
  // flags of a polyline path) nothing belongs to an edge.
  if (hatchPathPending_) return false;
  if (hatchLoopIndex_ < 0 || static_cast<size_t>(hatchLoopIndex_) >= hatchPaths_.size()) return false;
  HatchPath& path = hatchPaths_[static_cast<size_t>(hatchLoopIndex_)];
  const bool outsideBoundary = hatchBeforeBoundary_ || hatchSeedPoints_;

  if (path.polyline) {
    switch (code) {
      case 72:
        return true;  // has-bulge flag
      case 10:
        if (outsideBoundary || path.cursor < 0 || path.cursor >= path.declared) return false;
        // The fill edge has ignored cleared, since a default edge is marked ignored; its type
        // stays line until finishHatch applies the bulges.
        if (path.edges.size() <= static_cast<size_t>(path.cursor)) {
          DXF_HatchEdgeData edge;
          edge.ignored = false;
          path.edges.resize(static_cast<size_t>(path.cursor) + 1, edge);
        }
        path.edges[static_cast<size_t>(path.cursor)].x1 = parseDouble(text, 0.0);
        return false;
      case 20:
        if (outsideBoundary || path.cursor < 0 || static_cast<size_t>(path.cursor) >= path.edges.size()) return false;
        path.edges[static_cast<size_t>(path.cursor)].y1 = parseDouble(text, 0.0);
        // The y value completes the vertex, so the cursor equals the number of finished vertices
        // and a bulge that follows belongs to cursor - 1.
        ++path.cursor;
        return false;
      case 42:
        // The bulge of the vertex just read (its 10 and 20 came before).
        if (outsideBoundary || path.cursor < 1 || static_cast<size_t>(path.cursor) > path.edges.size()) return false;
        // Vertices without a group 42 get bulge 0. If the first one follows the third vertex, the
        // cursor is 3 and the list becomes 0, 0, b.
        if (path.bulges.size() < static_cast<size_t>(path.cursor)) path.bulges.resize(static_cast<size_t>(path.cursor), 0.0);
        path.bulges[static_cast<size_t>(path.cursor) - 1] = parseDouble(text, 0.0);
        return false;
      default:
        return false;
    }
  }

  if (code == 72) {
    int type = clampCount(valueLine_);
    if (type < 1 || type > 4) return false;
    // The cursor starts at -1, so with 2 declared edges it reaches 0 and 1; a third group 72 sets
    // it to 2, where currentHatchEdge finds nothing.
    if (path.cursor + 1 < path.declared) {
      ++path.cursor;
      DXF_HatchEdgeData edge;
      edge.type = type;
      // A spline edge keeps its place in the loop, so order and count hold, but its coordinates
      // are not collected.
      edge.ignored = (type == 4);
      path.edges.push_back(edge);
    } else {
      // An edge beyond the declared count: its groups are dropped.
      path.cursor = path.declared;
    }
    return type != 4;
  }
  DXF_HatchEdgeData* edge = currentHatchEdge();
  if (edge == nullptr || edge->ignored) return false;
  if (outsideBoundary && (code == 10 || code == 11 || code == 20 || code == 21 || code == 40 || code == 50 || code == 51))
    return false;
  const double v = parseDouble(text, 0.0);
  switch (edge->type) {
    case 1:
      if (code == 10) edge->x1 = v;
      else if (code == 20) edge->y1 = v;
      else if (code == 11) edge->x2 = v;
      else if (code == 21) edge->y2 = v;
      break;
    // Both arc kinds share centre, angles and direction. Group 40 is the radius of a circular arc
    // but the axis ratio of an elliptic one, and only the elliptic arc takes 11 and 21.
    case 2:
    case 3:
      if (code == 10) edge->cx = v;
      else if (code == 20) edge->cy = v;
      else if (code == 11 && edge->type == 3) edge->x2 = v;
      else if (code == 21 && edge->type == 3) edge->y2 = v;
      else if (code == 40) (edge->type == 2 ? edge->radius : edge->ratio) = v;
      else if (code == 50) edge->angle1 = v;
      else if (code == 51) edge->angle2 = v;
      else if (code == 73) edge->ccw = std::strtol(text, nullptr, 10) > 0;
      break;
    default:
      break;
  }
  return false;
}
