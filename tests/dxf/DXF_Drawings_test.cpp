// Drawings of an independent writer (ezdxf, made by make_drawings.py in the
// fixture dxf_make_drawings): every entity kind read back, the header
// variables, the refused files, CR LF and a German locale.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>

#include <sstream>
#include <string>
#include <vector>

#include "dxf/DXF_Reader.h"
#include "dxf_test_support.h"

namespace {

using dxftest::drawing;
using dxftest::dump;
using dxftest::LoggingStore;

bool read(const std::string& path, DXF_CreationClass& store) {
  DXF_Reader reader;
  EXPECT_TRUE(reader.allocateValues());
  testing::internal::CaptureStdout();  // the faces' "name = " lines
  bool ok = reader.readFile(path, store);
  testing::internal::GetCapturedStdout();
  return ok;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool contains(const std::vector<std::string>& all, const std::string& line) {
  for (const auto& l : all)
    if (l == line) return true;
  return false;
}

// The records that the drawing's entities must give, field by field.
const char* const kExpected[] = {
    "LAYER Copper Top 0",
    "LAYER L2 0",
    "LAYER Faces 0",
    "LINE (1.5,-2.25,0.125) (3.75,4.5,0) layer=Copper Top thickness=0.5 extrusion=(0,0,-1)",
    "ARC (10.5,20.25,0) 3.125 30.5 270.25 layer=L2 thickness=1.75 extrusion=(0,0.6,0.8)",
    "CIRCLE (-5.5,7.75,1.5) 0.875 layer=L2 thickness=0 extrusion=(0,0,1)",
    "ELLIPSE (1,2,0) (4,1.5,0) 0.375 0.25 4.5 layer=L2 thickness=0 extrusion=(0,0,-1)",
    "LWPOLYLINE n=3 flags=1 const=1/0 elev=2.5 [0,0 b0.5 w0/0] [2.5,0 b-1 w0/0] [2.5,2.25 b0 w0/0] layer=L2 "
    "thickness=0 extrusion=(0,0,-1)",
    "LWPOLYLINE n=3 flags=0 const=1/0 elev=0 [-1,-1 b0 w0/0] [-3.5,-1.25 b0 w0/0] [-3.5,-4 b0 w0/0] "
    "layer=Copper Top thickness=0 extrusion=(0,0,1)",
    "SPLINE deg=3 counts=8/4/0 flags=0 control (0,0,0) (1,2,0.5) (3,2,1) (4,0,1.5) knots 0 0 0 0 1 1 1 1 fit "
    "layer=L2 thickness=0 extrusion=(0,0,1)",
    "SPLINE deg=3 counts=0/0/3 flags=0 control knots fit (0,0,0) (1,1,0) (2,0,0.25) layer=L2 thickness=0 "
    "extrusion=(0,0,1)",
    "3DFACE (0,0,0) (1,0,0.5) (1,1,1) (0,1,1.5) flags=0 layer=Faces thickness=0 extrusion=(0,0,1)",
    "3DFACE (2,0,0) (3,0,0) (3,1,0.25) (3,1,0.25) flags=0 layer=Faces thickness=0 extrusion=(0,0,1)",
    // Edge path: a line, a counter-clockwise arc, an elliptic arc (major
    // axis end relative to the centre in x2, y2), a line.
    "HATCH loops=1 elev=0.75 { <1 0,0 10,0 c0,0 r0 q1 a0,0 ccw> <2 0,0 0,0 c10,5 r5 q1 a-90,90 ccw> "
    "<3 0,0 5,0 c5,10 r0 q0.5 a0,180 ccw> <1 0,10 0,0 c0,0 r0 q1 a0,0 ccw> } layer=Copper Top thickness=0 "
    "extrusion=(0,0,1)",
    // Polyline paths: the outline and its hole, each closed.
    "HATCH loops=2 elev=1.25 { <1 0,0 10,0 c0,0 r0 q1 a0,0 ccw> <1 10,0 10,10 c0,0 r0 q1 a0,0 ccw> "
    "<1 10,10 0,10 c0,0 r0 q1 a0,0 ccw> <1 0,10 0,0 c0,0 r0 q1 a0,0 ccw> } { <1 2,2 4,2 c0,0 r0 q1 a0,0 ccw> "
    "<1 4,2 4,4 c0,0 r0 q1 a0,0 ccw> <1 4,4 2,2 c0,0 r0 q1 a0,0 ccw> } layer=L2 thickness=0 extrusion=(0,0,-1)",
    // A spline edge stays a record of its own, ignored; the clockwise arc
    // keeps the angles as written (ezdxf writes 180..360 for 0..180 cw).
    "HATCH loops=1 elev=0 { <1 0,0 4,0 c0,0 r0 q1 a0,0 ccw> <4 ignored 0,0 0,0 c0,0 r0 q1 a0,0 ccw> "
    "<2 0,0 0,0 c2,2 r2 q1 a180,360 cw> <1 0,2 0,0 c0,0 r0 q1 a0,0 ccw> } layer=L2 thickness=0 "
    "extrusion=(0,0,1)",
    // A polyline path with bulges: its half-circle ends are arc edges.
    "HATCH loops=1 elev=0 { <1 0,0 4,0 c0,0 r0 q1 a0,0 ccw> <2 4,0 4,2 c4,1 r1 q1 a270,450 ccw> "
    "<1 4,2 0,2 c0,0 r0 q1 a0,0 ccw> <2 0,2 0,0 c0,1 r1 q1 a90,270 ccw> } layer=Pads thickness=0 "
    "extrusion=(0,0,1)",
};

TEST(DxfDrawings, EveryEntityKindOfTheWriterReadsBack) {
  LoggingStore store;
  ASSERT_TRUE(read(drawing("entities.dxf"), store)) << drawing("entities.dxf");
  EXPECT_EQ(store.readStatus(), 0);
  EXPECT_EQ(store.releaseName(), "ACAD2004");
  EXPECT_EQ(store.unitCode(), 4);
  EXPECT_EQ(store.unitName(), "Millimeters");
  std::vector<std::string> got = lines(dump(store));
  for (const char* expected : kExpected) EXPECT_TRUE(contains(got, expected)) << "missing: " << expected;

  // Attributes as handed over with each entity: the line's colour, line
  // weight and line type; the others by layer.
  bool sawLine = false, sawCircle = false;
  for (size_t i = 0; i < store.notedKinds.size(); ++i) {
    const DXF_Attributes& a = store.attributesSeen[i];
    if (store.notedKinds[i] == "line") {
      sawLine = true;
      EXPECT_EQ(a.layer(), "Copper Top");
      EXPECT_EQ(a.color(), 3);
      EXPECT_EQ(a.width(), 25);
      EXPECT_EQ(a.lineType(), "DASHED");
    } else if (store.notedKinds[i] == "circle") {
      sawCircle = true;
      EXPECT_EQ(a.layer(), "L2");
      EXPECT_EQ(a.color(), 256);
      EXPECT_EQ(a.width(), -1);
      EXPECT_EQ(a.lineType(), "BYLAYER");
    }
  }
  EXPECT_TRUE(sawCircle);
  EXPECT_TRUE(sawLine);
}

// The writer's wide polylines: a constant-width L becomes one mitred
// outline; a track of per-vertex widths whose second segment is an arc of
// bulge 0.5 becomes the polygon of its straight segment, ending on the
// arc's start cap, and the hatch of the arc band.
TEST(DxfDrawings, WidePolylinesOfTheWriterBecomeOutlines) {
  DXF_CreationClass store;
  ASSERT_TRUE(read(drawing("entities.dxf"), store));
  std::vector<const DXF_PolygonData*> polygons;
  std::vector<const DXF_HatchData*> hatches;
  for (const auto& e : store.entities()) {
    if (e->layer() != "Tracks") continue;
    if (auto* g = dynamic_cast<const DXF_PolygonData*>(e.get())) polygons.push_back(g);
    if (auto* h = dynamic_cast<const DXF_HatchData*>(e.get())) hatches.push_back(h);
    EXPECT_EQ(dynamic_cast<const DXF_LWPolylineData*>(e.get()), nullptr);
  }
  ASSERT_EQ(polygons.size(), 2u);
  ASSERT_EQ(hatches.size(), 1u);
  const double l[][2] = {{0, -0.25}, {10.25, -0.25}, {10.25, 5}, {9.75, 5}, {9.75, 0.25}, {0, 0.25}};
  ASSERT_EQ(polygons[0]->vertexCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(polygons[0]->vertex(i).x, l[i][0], 1e-6) << i;
    EXPECT_NEAR(polygons[0]->vertex(i).y, l[i][1], 1e-6) << i;
  }
  // Segment 0 runs from (0, 20) at width 0.2 to (5, 20) at 0.4; its end
  // lies on the arc's start cap: the radius from the arc centre
  // (7.5, 21.875) through (5, 20).
  ASSERT_EQ(polygons[1]->vertexCount(), 4);
  EXPECT_NEAR(polygons[1]->vertex(0).y, 19.9, 1e-6);
  EXPECT_NEAR(polygons[1]->vertex(3).y, 20.1, 1e-6);
  for (int i : {1, 2}) {
    DXF_PolylineVertex v = polygons[1]->vertex(i);
    EXPECT_NEAR((v.x - 5.0) * 1.875 - (v.y - 20.0) * 2.5, 0.0, 1e-6) << i;
  }
  ASSERT_EQ(hatches[0]->loops().size(), 1u);
  const auto& edges = hatches[0]->loops()[0].edges();
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_NEAR(edges[0].cx, 7.5, 1e-9);
  EXPECT_NEAR(edges[0].cy, 21.875, 1e-9);
  EXPECT_NEAR(edges[0].radius, 3.125 + 0.2, 1e-9);
  EXPECT_NEAR(edges[2].radius, 3.125 - 0.2, 1e-9);
  EXPECT_NEAR(edges[0].angle2 - edges[0].angle1, 4.0 * std::atan(0.5) * 180.0 / M_PI, 1e-9);
}

TEST(DxfDrawings, CrLfFileGivesTheSameRecords) {
  DXF_CreationClass lf, crlf;
  ASSERT_TRUE(read(drawing("entities.dxf"), lf));
  ASSERT_TRUE(read(drawing("entities_crlf.dxf"), crlf));
  EXPECT_EQ(dump(lf), dump(crlf));
  EXPECT_EQ(crlf.unitName(), "Millimeters");
}

TEST(DxfDrawings, RefusedFiles) {
  {
    DXF_CreationClass store;
    EXPECT_FALSE(read(drawing("release_ac1015.dxf"), store));
    EXPECT_EQ(store.readStatus(), 2);
    EXPECT_EQ(store.releaseName(), "ACAD2000");
    EXPECT_TRUE(store.entities().empty());
  }
  {
    DXF_CreationClass store;
    EXPECT_FALSE(read(drawing("no_such_drawing.dxf"), store));
    EXPECT_EQ(store.readStatus(), 1);
    EXPECT_TRUE(store.entities().empty());
    EXPECT_TRUE(store.layers().empty());
  }
  {
    // One group-code line damaged ("1O" for the first line's start x): the
    // pair and the line after it (" 20") are dropped; then "-2.25" stands
    // as a code line, is not a number either, and takes " 30" and "0.125"
    // with it.  The pairing is back at " 11"; the rest is read.
    DXF_CreationClass good, damaged;
    ASSERT_TRUE(read(drawing("entities.dxf"), good));
    EXPECT_FALSE(read(drawing("damaged.dxf"), damaged));
    EXPECT_EQ(damaged.readStatus(), 3);
    std::vector<std::string> a = lines(dump(good)), b = lines(dump(damaged));
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      ++differing;
      EXPECT_EQ(b[i], "LINE (0,0,0) (3.75,4.5,0) layer=Copper Top thickness=0.5 extrusion=(0,0,-1)");
    }
    EXPECT_EQ(differing, 1);
  }
}

// Makes de_DE.UTF-8 the process locale: the system's, or the one that the
// fixture built with localedef.
bool germanLocale() {
  if (setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return true;
  setenv("LOCPATH", drawing("locale").c_str(), 1);
  bool ok = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

TEST(DxfDrawings, GermanLocaleGivesTheSameRecords) {
  DXF_CreationClass plain;
  ASSERT_TRUE(read(drawing("entities.dxf"), plain));
  if (!germanLocale()) {
    setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine (package locales, or localedef in the fixture)";
  }
  // The locale is active: the C library now reads "1.5" as 1.
  EXPECT_STREQ(localeconv()->decimal_point, ",");
  double cLibrary = std::strtod("1.5", nullptr);
  DXF_CreationClass german;
  bool ok = read(drawing("entities.dxf"), german);
  double parsed = parseDouble("1.5", 0.0);
  setlocale(LC_ALL, "C");
  EXPECT_EQ(cLibrary, 1.0);
  EXPECT_EQ(parsed, 1.5);
  EXPECT_TRUE(ok);
  EXPECT_EQ(dump(plain), dump(german));
}

}  // namespace
