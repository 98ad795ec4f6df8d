/*
 * Gives the drawing records their bounds-checked element access, polyline shape tests and the
 * setters that keep a count in step with its vector. Vertices and fit points are read through one
 * shared helper that throws on a bad index, whereas writing a polyline vertex out of range is
 * silently ignored. Polygon and hatch setters take their counts from the vector; a polyline's
 * declared count is set separately and may differ from what is stored.
 */
#include "DXF_Data.h"

#include <cmath>
#include <stdexcept>
#include <string>

// Out-of-line destructors: the records' one virtual operation.
DXF_Extrusion::~DXF_Extrusion() = default;
DXF_Attributes::~DXF_Attributes() = default;
DXF_Data::~DXF_Data() = default;
DXF_PointData::~DXF_PointData() = default;
DXF_LineData::~DXF_LineData() = default;
DXF_ArcData::~DXF_ArcData() = default;
DXF_CircleData::~DXF_CircleData() = default;
DXF_EllipseData::~DXF_EllipseData() = default;
DXF_LWPolylineData::~DXF_LWPolylineData() = default;
DXF_PolygonData::~DXF_PolygonData() = default;
DXF_SplineData::~DXF_SplineData() = default;
DXF_3DFaceData::~DXF_3DFaceData() = default;
DXF_HatchLoopData::~DXF_HatchLoopData() = default;
DXF_HatchData::~DXF_HatchData() = default;
DXF_LayerData::~DXF_LayerData() = default;

namespace {

// Returns a copy. The upper bound in the message is computed as a signed number, so an empty
// sequence reports "outside 0..-1".
template <class T>
T elementAt(const std::vector<T>& sequence, int i, const char* what) {
  if (i < 0 || static_cast<size_t>(i) >= sequence.size()) {
    throw std::out_of_range(std::string(what) + ": index " + std::to_string(i) + " outside 0.." +
                            std::to_string(static_cast<long long>(sequence.size()) - 1));
  }
  return sequence[static_cast<size_t>(i)];
}

}  // namespace

void DXF_LWPolylineData::setVertex(int i, const DXF_PolylineVertex& vertex) {
  if (i >= 0 && static_cast<size_t>(i) < vertices_.size()) vertices_[static_cast<size_t>(i)] = vertex;
}

DXF_PolylineVertex DXF_LWPolylineData::vertex(int i) const { return elementAt(vertices_, i, "polyline vertex"); }

// Two half circles of bulge 1 close a full circle; two bulges of -1 do not match. Declared count
// and stored size are both tested because they can differ.
bool DXF_LWPolylineData::isCircle() const {
  return vertexCount_ == 2 && vertices_.size() >= 2 && std::fabs(vertices_[0].bulge - 1.0) < 1e-6 &&
         std::fabs(vertices_[1].bulge - 1.0) < 1e-6;
}

// A polyline without vertices counts as straight.
bool DXF_LWPolylineData::isStraight() const {
  for (const DXF_PolylineVertex& v : vertices_) {
    if (std::fabs(v.bulge) > 1e-6) return false;
  }
  return true;
}

bool DXF_LWPolylineData::hasWidth() const { return !hasConstantWidth_ || constantWidth_ > 1e-6; }

void DXF_PolygonData::setVertices(std::vector<DXF_PolylineVertex> vertices) {
  vertices_ = std::move(vertices);
  // Read from the member, because the parameter has been moved from.
  vertexCount_ = static_cast<int>(vertices_.size());
}

DXF_PolylineVertex DXF_PolygonData::vertex(int i) const { return elementAt(vertices_, i, "polygon vertex"); }

DXF_Vector3 DXF_SplineData::fitPoint(int i) const { return elementAt(fitPoints_, i, "spline fit point"); }

DXF_3DFaceData::DXF_3DFaceData(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                               double y3, double z3, double x4, double y4, double z4, int flags)
    : corners_{DXF_Vector3(x1, y1, z1), DXF_Vector3(x2, y2, z2), DXF_Vector3(x3, y3, z3), DXF_Vector3(x4, y4, z4)},
      flags_(flags) {}

int DXF_3DFaceData::getCorners(DXF_Vector3 corners[4]) const {
  for (int i = 0; i < 4; ++i) corners[i] = corners_[static_cast<size_t>(i)];
  return 4;
}

// The loop starts with edgeCount default edges, so addEdge appends after them. A negative count
// gives no edges.
DXF_HatchLoopData::DXF_HatchLoopData(int edgeCount)
    : edgeCount_(edgeCount), edges_(edgeCount > 0 ? static_cast<size_t>(edgeCount) : 0) {}

void DXF_HatchData::setLoops(std::vector<DXF_HatchLoopData> loops) {
  loops_ = std::move(loops);
  loopCount_ = static_cast<int>(loops_.size());
}
