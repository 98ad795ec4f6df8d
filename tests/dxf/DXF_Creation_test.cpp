// The entity store: release and unit names, arrival order, copies.
#include "dxf/DXF_Creation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DxfStore, NewStore) {
  DXF_CreationClass store;
  EXPECT_EQ(store.releaseName(), "Unknown");
  EXPECT_EQ(store.unitName(), "Unitless");
  EXPECT_EQ(store.unitCode(), 0);
  EXPECT_EQ(store.readStatus(), 0);
  EXPECT_TRUE(store.entities().empty());
  EXPECT_TRUE(store.layers().empty());
  EXPECT_FALSE(store.isVersion2004());
}

TEST(DxfStore, ReleaseTable) {
  const struct {
    const char* code;
    const char* name;
  } releases[] = {{"AC1006", "ACADR10"}, {"AC1009", "ACADR11 & ACADR12"}, {"AC1012", "ACADR13"},
                  {"AC1014", "ACADR14"}, {"AC1015", "ACAD2000"},          {"AC1018", "ACAD2004"},
                  {"AC1018 ", "Unknown"}, {"ac1018", "Unknown"},          {"AC1021", "Unknown"}};
  for (const auto& r : releases) {
    DXF_CreationClass store;
    store.onStringVariable("$ACADVER", r.code, 1);
    EXPECT_EQ(store.releaseName(), r.name) << r.code;
    EXPECT_EQ(store.isVersion2004(), std::string(r.name) == "ACAD2004") << r.code;
  }
  DXF_CreationClass store;
  store.onStringVariable("$ACADVER", "AC1018", 1);
  store.onStringVariable("$ACADVER", "AC1021", 1);
  store.onStringVariable("$ACADVERX", "AC1015", 1);
  EXPECT_EQ(store.releaseName(), "ACAD2004");
}

TEST(DxfStore, UnitTable) {
  const char* names[] = {"Unitless",    "Inches",      "Feet",       "Miles",       "Millimeters", "Centimiters",
                         "Meters",      "Kilometers",  "Microinches", "Mils",       "Yards",       "Angstroms",
                         "Nanometers",  "Microns",     "Decimeters", "Decameters",  "Hectometers", "Gigameters",
                         "Astronomical Units", "Light Years", "Parscs"};
  for (int code = -1; code <= 21; ++code) {
    DXF_CreationClass store;
    store.onIntVariable("$INSUNITS", code, 70);
    EXPECT_EQ(store.unitCode(), code);
    EXPECT_EQ(store.unitName(), (code >= 1 && code <= 20) ? names[code] : "Unitless") << code;
  }
  DXF_CreationClass store;
  store.onIntVariable("$LUNITS", 4, 70);
  EXPECT_EQ(store.unitCode(), 0);
  EXPECT_EQ(store.unitName(), "Unitless");
}

TEST(DxfStore, KeepsArrivalOrderAndCopies) {
  DXF_CreationClass store;
  DXF_LineData line(DXF_Vector3(0, 0, 0), DXF_Vector3(1, 0, 0));
  line.setLayer("A");
  DXF_LayerData layer;
  layer.setName("A");
  DXF_CircleData circle(DXF_Vector3(0, 0, 0), 2.0);
  circle.setLayer("B");
  store.onLine(line);
  store.onLayer(layer);
  store.onCircle(circle);
  store.onLine(line);
  line.setLayer("changed after the call");
  store.onPolygon(DXF_PolygonData());
  store.onHatch(DXF_HatchData());
  ASSERT_EQ(store.entities().size(), 5u);
  ASSERT_EQ(store.layers().size(), 1u);
  auto it = store.entities().begin();
  EXPECT_NE(dynamic_cast<const DXF_LineData*>(it->get()), nullptr);
  EXPECT_EQ((*it)->layer(), "A");
  ++it;
  EXPECT_NE(dynamic_cast<const DXF_CircleData*>(it->get()), nullptr);
  EXPECT_EQ((*it)->layer(), "B");
  ++it;
  EXPECT_NE(dynamic_cast<const DXF_LineData*>(it->get()), nullptr);
  EXPECT_EQ((*it)->layer(), "A");
  ++it;
  EXPECT_NE(dynamic_cast<const DXF_PolygonData*>(it->get()), nullptr);
  ++it;
  EXPECT_NE(dynamic_cast<const DXF_HatchData*>(it->get()), nullptr);
  EXPECT_EQ(store.layers().front()->name(), "A");
}

}  // namespace
