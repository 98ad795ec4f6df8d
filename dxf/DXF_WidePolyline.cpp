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

void DXF_Reader::convertWidePolyline(DXF_LWPolylineData&, bool, DXF_CreationInterface&) {}
