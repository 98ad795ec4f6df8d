/*
 * Stores what a drawing reader hands over: each callback copies its record to the heap, and
 * entities also pass through one common step that stamps their origin. That step takes the line
 * and handle from the base class, so the reader must set them before the callback. Two header
 * variables are turned into a release name and a unit name.
 */
#include "DXF_Creation.h"

#include <cstring>

DXF_CreationInterface::~DXF_CreationInterface() = default;
DXF_CreationAdapter::~DXF_CreationAdapter() = default;

DXF_CreationClass::DXF_CreationClass() {
  releaseName_ = "Unknown";
  unitName_ = "Unitless";
}

void DXF_CreationClass::keep(std::unique_ptr<DXF_Data> entity) {
  if (entity->sourceLine() == 0) entity->setSourceLine(sourceLine_);
  if (entity->handle().empty()) entity->setHandle(handle_);
  entities_.push_back(std::move(entity));
}

DXF_CreationClass::~DXF_CreationClass() {
  while (!entities_.empty()) entities_.pop_front();
  while (!layers_.empty()) layers_.pop_front();
}

// Layers go straight into their own list, without the line and handle stamp.
void DXF_CreationClass::onLayer(const DXF_LayerData& layer) {
  layers_.push_back(std::make_unique<DXF_LayerData>(layer));
}
// Each callback copies through the concrete type, because copying as the base DXF_Data would cut
// off the derived fields.
void DXF_CreationClass::onPoint(const DXF_PointData& point) {
  keep(std::make_unique<DXF_PointData>(point));
}
void DXF_CreationClass::onLine(const DXF_LineData& line) { keep(std::make_unique<DXF_LineData>(line)); }
void DXF_CreationClass::onArc(const DXF_ArcData& arc) { keep(std::make_unique<DXF_ArcData>(arc)); }
void DXF_CreationClass::onCircle(const DXF_CircleData& circle) {
  keep(std::make_unique<DXF_CircleData>(circle));
}
void DXF_CreationClass::onEllipse(const DXF_EllipseData& ellipse) {
  keep(std::make_unique<DXF_EllipseData>(ellipse));
}
void DXF_CreationClass::onPolyline(const DXF_LWPolylineData& polyline) {
  keep(std::make_unique<DXF_LWPolylineData>(polyline));
}
void DXF_CreationClass::onPolygon(const DXF_PolygonData& polygon) {
  keep(std::make_unique<DXF_PolygonData>(polygon));
}
void DXF_CreationClass::onSpline(const DXF_SplineData& spline) {
  keep(std::make_unique<DXF_SplineData>(spline));
}
void DXF_CreationClass::on3DFace(const DXF_3DFaceData& face) {
  keep(std::make_unique<DXF_3DFaceData>(face));
}
void DXF_CreationClass::onHatch(const DXF_HatchData& hatch) {
  keep(std::make_unique<DXF_HatchData>(hatch));
}

void DXF_CreationClass::onStringVariable(const char* name, const char* value, int) {
  static const struct {
    const char* code;
    const char* release;
  } releases[] = {{"AC1006", "ACADR10"}, {"AC1009", "ACADR11 & ACADR12"}, {"AC1012", "ACADR13"},
                  {"AC1014", "ACADR14"}, {"AC1015", "ACAD2000"},          {"AC1018", "ACAD2004"}};
  if (name == nullptr || value == nullptr || std::strcmp(name, "$ACADVER") != 0) return;
  // A code missing from the table leaves the release name unchanged.
  for (const auto& r : releases) {
    if (std::strcmp(value, r.code) == 0) {
      releaseName_ = r.release;
      return;
    }
  }
}

void DXF_CreationClass::onIntVariable(const char* name, int value, int) {
  static const char* const units[] = {"Inches",      "Feet",        "Miles",      "Millimeters",
                                      "Centimiters", "Meters",      "Kilometers", "Microinches",
                                      "Mils",        "Yards",       "Angstroms",  "Nanometers",
                                      "Microns",     "Decimeters",  "Decameters", "Hectometers",
                                      "Gigameters",  "Astronomical Units", "Light Years", "Parscs"};
  if (name == nullptr || std::strcmp(name, "$INSUNITS") != 0) return;
  // The raw code is kept even when it has no name: 4 gives units[3], "Millimeters", while 0 or 21
  // is stored with "Unitless".
  unitCode_ = value;
  unitName_ = (value >= 1 && value <= 20) ? units[value - 1] : "Unitless";
}

// Relies on the exact spelling in the release table, so both must change together.
bool DXF_CreationClass::isVersion2004() const { return releaseName_ == "ACAD2004"; }
