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

void DXF_Reader::finishWidePolyline(DXF_CreationInterface& creation) {
  DXF_LWPolylineData polyline = takePolyline(creation);
  if (polyline.isCircle()) {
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

bool zeroWidthSegment(const DXF_PolylineVertex& v) { return v.startWidth < 1e-6 && v.endWidth < 1e-6; }

}  // namespace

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
    for (const Run& r : straightRuns) outlineStraightRun(outlines, r.first, r.last, context);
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
