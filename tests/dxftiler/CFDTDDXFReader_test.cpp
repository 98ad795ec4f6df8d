// The layer converter on small drawings made in the test: nesting of closed
// outlines, the even-odd rule of hatch loops, the clip window, the
// arbitrary-axis rule, the 3DFACE sheet of mode 1, the drawing units, curves
// drawn twice and open curves that meet three or more at a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <array>
#include <memory>
#include <sstream>

#include "CFDTDDXFReader.h"
#include "Modeller_Import.h"
#include "Modeller_Query.h"
#include "Modeller_Session.h"
#include "Tile_Job.h"
#include "dxf/DXF_Reader.h"

namespace {

const std::string kJobs = DXFTILER_TEST_JOBS;

class Converter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Modeller::startSession(); }
  std::shared_ptr<DXF_CreationClass> store = std::make_shared<DXF_CreationClass>();

  void square(double x0, double y0, double x1, double y1, const std::string& layer = "L",
              DXF_Vector3 n = DXF_Vector3(0, 0, 1), double elevation = 0.0) {
    DXF_LWPolylineData p;
    p.setVertices({DXF_PolylineVertex(x0, y0), DXF_PolylineVertex(x1, y0), DXF_PolylineVertex(x1, y1),
                   DXF_PolylineVertex(x0, y1)});
    p.setVertexCount(4);
    p.setFlags(1);
    p.setLayer(layer);
    p.setElevation(elevation);
    p.setExtrusion(DXF_Extrusion(n, 0.0));
    store->onPolyline(p);
  }
  static DXF_HatchLoopData loopOf(double x0, double y0, double x1, double y1) {
    DXF_HatchLoopData loop(4);
    const double x[5] = {x0, x1, x1, x0, x0}, y[5] = {y0, y0, y1, y1, y0};
    for (int k = 0; k < 4; ++k) {
      DXF_HatchEdgeData e;
      e.type = 1;
      e.ignored = false;
      e.x1 = x[k];
      e.y1 = y[k];
      e.x2 = x[k + 1];
      e.y2 = y[k + 1];
      loop.addEdge(e);
    }
    return loop;
  }
  // Runs one layer job; the bodies made.
  // The bodies of the layer; warnings, when given, gets the conversion's
  // warnings.
  CFDTDDXFReader::BodyList convert(const std::string& layer, int mode, double thickness, bool clip = false,
                                   Modeller::Vec3 lower = {}, Modeller::Vec3 upper = {},
                                   std::vector<std::string>* warnings = nullptr) {
    CFDTDDXFReader reader;
    reader.useDrawing(store);
    reader.setLayerJobs({LayerJob{layer, mode, thickness}});
    reader.setClipWindow(clip, lower, upper);
    reader.start();
    reader.wait();
    EXPECT_TRUE(reader.failures().empty()) << reader.failures().front();
    if (warnings) *warnings = reader.warnings();
    return reader.resultBodies();
  }
  static double volume(const Modeller::Body& b) {
    double v = -1.0;
    EXPECT_TRUE(Modeller::volumeOf(b, v).ok());
    return v;
  }
  static double area(const Modeller::Body& b) {
    double a = -1.0;
    EXPECT_TRUE(Modeller::areaOf(b, a).ok());
    return a;
  }
};

}  // namespace

TEST_F(Converter, NestedOutlinesAlternateBetweenUnionAndHole) {
  square(0, 0, 10, 10);
  square(2, 2, 8, 8);    // hole
  square(4, 4, 6, 6);    // island in the hole
  square(20, 0, 24, 4);  // a second outline beside the first
  square(21, 1, 23, 3);  // its hole
  square(0, 0, 1, 1, "OTHER");
  const auto bodies = convert("L", LayerJob_Solid, 0.5);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(volume(bodies[0]), 0.5 * (100 - 36 + 4 + 16 - 4), 1e-9);
}

TEST_F(Converter, HatchLoopsCombineByTheEvenOddRule) {
  DXF_HatchData h;
  // Outline with a hole and an island in it, and two loops that overlap:
  // only the part covered once is filled.
  h.setLoops({loopOf(0, 0, 10, 10), loopOf(2, 2, 8, 8), loopOf(4, 4, 6, 6), loopOf(20, 0, 24, 4),
              loopOf(22, 2, 26, 6)});
  h.setLayer("L");
  store->onHatch(h);
  const auto bodies = convert("L", LayerJob_Solid, 2.0);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(volume(bodies[0]), 2.0 * ((100 - 36 + 4) + (16 + 16 - 2 * 4)), 1e-9);
}

TEST_F(Converter, TheWindowCutsAndDropsOutlines) {
  square(0, 0, 10, 10);
  square(30, 30, 40, 40);  // outside
  const auto bodies = convert("L", LayerJob_Solid, 1.0, true, {5, -5, 0}, {15, 5, 0});
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(volume(bodies[0]), 25.0, 1e-9);
}

TEST_F(Converter, AnEmptyLayerMakesNoSolid) {
  square(0, 0, 10, 10, "OTHER");
  const auto bodies = convert("L", LayerJob_Solid, 1.0);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_FALSE(bodies[0].hasLump());
}

TEST_F(Converter, LayerNamesAreCaseSensitiveAndEmptyMeansEvery) {
  square(0, 0, 1, 1, "Top");
  square(5, 0, 7, 2, "Bottom");
  EXPECT_FALSE(convert("TOP", LayerJob_Solid, 1.0)[0].hasLump());
  EXPECT_NEAR(volume(convert("", LayerJob_Solid, 1.0)[0]), 5.0, 1e-9);
}

TEST_F(Converter, ExtrusionDirectionsFollowTheArbitraryAxisRule) {
  // Object (u, v) at elevation e: world u Ax + v Ay + e N.
  const struct {
    DXF_Vector3 n;
    Modeller::Vec3 p;
  } rows[] = {{{0, 0, 1}, {1, 2, 3}},  {{0, 0, -1}, {-1, 2, -3}}, {{1, 0, 0}, {3, 1, 2}},
              {{-1, 0, 0}, {-3, -1, 2}}, {{0, 1, 0}, {-1, 3, 2}},  {{0, -1, 0}, {1, -3, 2}}};
  for (const auto& r : rows) {
    const Modeller::Vec3 w = CFDTDDXFReader::axisPoint(1, 2, 3, r.n);
    EXPECT_NEAR((w - r.p).length(), 0.0, 1e-12) << r.n.x << " " << r.n.y << " " << r.n.z;
  }
  // Any other direction: an orthonormal object frame about it.
  const DXF_Vector3 oblique(0.0, 0.6, 0.8);
  const Modeller::Vec3 n(0.0, 0.6, 0.8), ax = CFDTDDXFReader::axisVector(1, 0, oblique),
      ay = CFDTDDXFReader::axisVector(0, 1, oblique);
  EXPECT_NEAR(ax.length(), 1.0, 1e-12);
  EXPECT_NEAR(ay.length(), 1.0, 1e-12);
  EXPECT_NEAR(ax.dot(n), 0.0, 1e-12);
  EXPECT_NEAR(ay.dot(n), 0.0, 1e-12);
  EXPECT_NEAR((ax.cross(ay) - n).length(), 0.0, 1e-12);
  EXPECT_NEAR((CFDTDDXFReader::axisPoint(0, 0, 2, oblique) - n * 2.0).length(), 0.0, 1e-12);
  // A mirrored square at elevation 2 lies at z = -2, mirrored in x.
  square(1, 0, 3, 1, "M", DXF_Vector3(0, 0, -1), 2.0);
  const auto bodies = convert("M", LayerJob_Sheets, 0.0);
  ASSERT_EQ(bodies.size(), 1u);
  Modeller::Box3 box;
  ASSERT_TRUE(Modeller::tightBox(bodies[0], box).ok());
  EXPECT_NEAR(box.low.x, -3, 1e-9);
  EXPECT_NEAR(box.high.x, -1, 1e-9);
  EXPECT_NEAR(box.low.z, -2, 1e-9);
  EXPECT_NEAR(box.high.z, -2, 1e-9);
}

TEST_F(Converter, ThreeDFaceQuadsKeepBothTriangles) {
  // faces.dxf: four unit quads of a flat mesh and one half-unit triangle.
  CFDTDDXFReader reader;
  ASSERT_TRUE(reader.readDxf(QString::fromStdString(kJobs + "/faces.dxf")));
  reader.setLayerJobs({LayerJob{"MESH", LayerJob_Sheets, 0.0}});
  reader.start();
  reader.wait();
  ASSERT_EQ(reader.resultBodies().size(), 1u);
  const Modeller::Body& sheet = reader.resultBodies()[0];
  EXPECT_NEAR(area(sheet), 4.5, 1e-9);
  std::vector<Modeller::Face> faces;
  ASSERT_TRUE(Modeller::getFaces(sheet, faces).ok());
  // The coplanar triangles, the lone one beside the mesh included, merge
  // into one face.
  EXPECT_EQ(faces.size(), 1u);
}

TEST_F(Converter, EntitiesBecomeWiresOrSheets) {
  DXF_CircleData c(DXF_Vector3(0, 0, 0), 1.0);
  c.setLayer("C");
  c.setThickness(2.0);
  store->onCircle(c);
  const auto wires = convert("C", LayerJob_Wires, 0.0);
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_NEAR(area(wires[0]), 2 * M_PI * 2.0, 1e-9);  // a cylindrical sheet
  const auto sheets = convert("C", LayerJob_Sheets, 0.0);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NEAR(volume(sheets[0]), M_PI * 2.0, 1e-9);  // a cylinder
}

TEST_F(Converter, UnitCodesSelectTheUnit) {
  const struct {
    int code, index;
    bool supported;
  } rows[] = {{0, 3, true}, {1, 5, true}, {2, 6, true}, {4, 3, true}, {5, 4, true}, {6, 7, true},
              {9, 2, true}, {12, 0, true}, {13, 1, true}, {3, 3, false}, {14, 3, false}};
  for (const auto& r : rows) {
    auto s = std::make_shared<DXF_CreationClass>();
    s->onIntVariable("$INSUNITS", r.code, 70);
    CFDTDDXFReader reader;
    reader.useDrawing(s);
    bool supported = !r.supported;
    EXPECT_EQ(reader.unitIndex(&supported), r.index) << r.code;
    EXPECT_EQ(supported, r.supported) << r.code;
  }
}

TEST_F(Converter, TileFilesHoldMillimetres) {
  // Squares of 2 mm (2e6 nm), 2 inches and 2 miles read as millimetres.
  const struct {
    const char* drawing;
    double thickness, mmVolume;
    bool warns;
  } rows[] = {{"nano", 1e6, 4.0, false}, {"inch", 0.1, 50.8 * 50.8 * 2.54, false}, {"miles", 0.5, 2.0, true}};
  for (const auto& r : rows) {
    const std::string path = kJobs + "/units/" + r.drawing + ".dxf";
    std::string warning;
    const TileResult t = convertTile(path, "L", 0, 0, -1e7, -1e7, 2e7, 2e7, r.thickness, 0.0, nullptr, &warning);
    ASSERT_TRUE(t.ok) << t.message;
    EXPECT_EQ(!warning.empty(), r.warns) << warning;
    std::ifstream in(t.file);
    std::stringstream text;
    text << in.rdbuf();
    Modeller::Body body;
    double mm = 0.0;
    ASSERT_TRUE(Modeller::readBody(text.str(), body, mm).ok()) << t.file;
    EXPECT_NEAR(volume(body) / r.mmVolume, 1.0, 1e-9) << r.drawing;
  }
}

TEST_F(Converter, AKeptDrawingConvertsLikeAFreshRead) {
  // A worker keeps the drawing between its tiles: the tiles come out as
  // when every tile reads the file anew.
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "dxftiler_cache_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "fresh");
  fs::create_directories(dir / "kept");
  for (const char* sub : {"fresh", "kept"}) fs::copy_file(kJobs + "/src/copper.dxf", dir / sub / "copper.dxf");
  DrawingCache cache;
  for (int i = 0; i < 2; ++i) {
    const double x0 = 18.0 + 20.0 * i;  // tiles 0 and 1 of the second row, with the margin
    const TileResult fresh = convertTile((dir / "fresh/copper.dxf").string(), "TOP", i, 1, x0 - 20.0, 18.0, 24.0, 24.0,
                                         0.035, 1.6, nullptr);
    const TileResult kept = convertTile((dir / "kept/copper.dxf").string(), "TOP", i, 1, x0 - 20.0, 18.0, 24.0, 24.0,
                                        0.035, 1.6, &cache);
    ASSERT_TRUE(fresh.ok && kept.ok) << fresh.message << kept.message;
    double v[2];
    Modeller::Box3 b[2];
    int k = 0;
    for (const TileResult* t : {&fresh, &kept}) {
      std::ifstream in(t->file);
      std::stringstream text;
      text << in.rdbuf();
      Modeller::Body body;
      double mm = 0.0;
      ASSERT_TRUE(Modeller::readBody(text.str(), body, mm).ok()) << t->file;
      v[k] = volume(body);
      ASSERT_TRUE(Modeller::tightBox(body, b[k]).ok());
      ++k;
    }
    EXPECT_EQ(v[0], v[1]);
    EXPECT_EQ(b[0].low.x, b[1].low.x);
    EXPECT_EQ(b[0].high.y, b[1].high.y);
  }
  fs::remove_all(dir);
}

TEST_F(Converter, ProgressCountsTheJobs) {
  square(0, 0, 1, 1);
  CFDTDDXFReader reader;
  reader.useDrawing(store);
  reader.setLayerJobs({LayerJob{"L", LayerJob_Solid, 1.0}, LayerJob{"L", LayerJob_Wires, 0.0},
                       LayerJob{"L", 7, 0.0}});
  std::vector<int> overall;
  int finished = 0;
  QObject::connect(
      &reader, &CFDTDDXFReader::progress, &reader, [&](int all, int) { if (all >= 0) overall.push_back(all); },
      Qt::DirectConnection);
  QObject::connect(&reader, &CFDTDDXFReader::finish, &reader, [&]() { ++finished; }, Qt::DirectConnection);
  reader.start();
  reader.wait();
  EXPECT_EQ(overall, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(finished, 1);
  // A solid of the square and a wire of its outline; the unknown mode adds
  // nothing.
  EXPECT_EQ(reader.resultBodies().size(), 2u);
}

TEST_F(Converter, RingEdgesOfASimplePolygonAreItsSides) {
  CFDTDDXFReader reader;
  const std::vector<Modeller::Vec3> ring{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
  std::vector<Modeller::Edge> edges;
  reader.buildRingEdges(static_cast<int>(ring.size()), ring, edges);
  ASSERT_EQ(edges.size(), 5u);
  double length = 0.0, l = 0.0;
  for (const Modeller::Edge& e : edges) {
    ASSERT_TRUE(Modeller::lengthOf(e, l).ok());
    length += l;
  }
  EXPECT_NEAR(length, 2 + 1 + 2 * std::sqrt(2.0) + 1, 1e-12);
}

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// A drawing's entities handed to the store through the reader, pair by
// pair, as a file would give them.
void readPairs(DXF_CreationClass& store, Pairs pairs) {
  DXF_Reader reader;
  ASSERT_TRUE(reader.allocateValues());
  pairs.push_back({0, "EOF"});
  for (const auto& p : pairs) reader.dispatchGroup(store, p.first, p.second);
}

std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// An LWPOLYLINE on layer L: vertices (x, y, bulge), closed flag, constant
// width (none when negative).
Pairs polyline(const std::vector<std::array<double, 3>>& v, bool closed, double width) {
  Pairs g = {{0, "LWPOLYLINE"}, {8, "L"}, {90, std::to_string(v.size())}, {70, closed ? "1" : "0"}};
  if (width >= 0.0) g.push_back({43, num(width)});
  for (const auto& p : v) {
    g.push_back({10, num(p[0])});
    g.push_back({20, num(p[1])});
    if (p[2] != 0.0) g.push_back({42, num(p[2])});
  }
  return g;
}

// A solid HATCH on layer L with one polyline boundary path through the
// points.
Pairs hatch(const std::vector<std::array<double, 2>>& v) {
  Pairs g = {{0, "HATCH"}, {8, "L"},  {10, "0"}, {20, "0"}, {30, "0"}, {2, "SOLID"}, {70, "1"},
             {71, "0"},    {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, std::to_string(v.size())}};
  for (const auto& p : v) {
    g.push_back({10, num(p[0])});
    g.push_back({20, num(p[1])});
  }
  g.push_back({97, "0"});
  g.push_back({75, "0"});
  g.push_back({76, "1"});
  g.push_back({98, "0"});
  return g;
}

}  // namespace

// Outlines that cross or run back over themselves: the region a user
// draws, by the even-odd rule for closed polylines and hatch loops (a
// bow-tie gives its two lobes) and as the union of the band for wide
// tracks.
TEST_F(Converter, OutlinesThatMeetThemselvesGiveTheirRegion) {
  // Inner radius of a pentagram over its outer radius.
  const double kInner = std::cos(2.0 * M_PI / 5.0) / std::cos(M_PI / 5.0);
  const std::vector<std::array<double, 3>> bowTie = {{{10, 10, 0}}, {{60, 50, 0}}, {{60, 10, 0}}, {{10, 50, 0}}};
  struct Case {
    const char* name;
    Pairs pairs;
    double area;
  };
  const std::vector<Case> cases = {
      // Two triangles of base 40 and height 25 meeting at (35, 30).
      {"bow-tie polyline", polyline(bowTie, true, -1), 1000.0},
      {"bow-tie hatch loop", hatch({{{10, 10}}, {{60, 50}}, {{60, 10}}, {{10, 50}}}), 1000.0},
      // A star of five points: the even-odd rule leaves its centre open.
      {"pentagram hatch loop, even-odd",
       hatch({{{0, 10}}, {{5.877852522924732, -8.090169943749475}}, {{-9.510565162951535, 3.090169943749474}},
              {{9.510565162951535, 3.090169943749474}}, {{-5.877852522924732, -8.090169943749475}}}),
       // The star (ten triangles of the centre, an outer and an inner
       // vertex) less its inner pentagon.
       10.0 * 0.5 * 10.0 * (10.0 * kInner) * std::sin(M_PI / 5.0) -
           2.5 * (10.0 * kInner) * (10.0 * kInner) * std::sin(2.0 * M_PI / 5.0)},
      // Width 2, square corners: four bands of 42, 24, 24 and 42 meeting in
      // four squares of 4, one of them where the track crosses itself.
      {"wide track crossing itself",
       polyline({{{0, 0, 0}}, {{20, 0, 0}}, {{20, 10, 0}}, {{10, 10, 0}}, {{10, -10, 0}}}, false, 2.0), 116.0},
      // Forth and straight back: the band once.
      {"wide track doubling back", polyline({{{10, 20, 0}}, {{90, 20, 0}}, {{10, 20, 0}}}, false, 2.0), 160.0},
      // A hairpin narrower than its width: one block [0, 21] x [-1, 2].
      {"wide hairpin", polyline({{{0, 0, 0}}, {{20, 0, 0}}, {{20, 1, 0}}, {{0, 1, 0}}}, false, 2.0), 63.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<DXF_CreationClass>();
    readPairs(*store, c.pairs);
    const auto bodies = convert("L", LayerJob_Solid, 0.5);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NEAR(volume(bodies[0]), 0.5 * c.area, 1e-9 * c.area);
  }
}

// A circle drawn as a closed polyline of two vertices with bulges 1 and no
// width is the disc a CIRCLE gives.
TEST_F(Converter, ACirclePolylineWithoutWidthIsItsDisc) {
  const double t = 0.035, r = 5.0;
  const Pairs circle = {{0, "CIRCLE"}, {8, "L"}, {10, "20"}, {20, "20"}, {30, "0"}, {40, num(r)}};
  const std::vector<Pairs> drawings = {
      circle,
      polyline({{{15, 20, 1}}, {{25, 20, 1}}}, true, -1),
      polyline({{{15, 20, 1}}, {{25, 20, 1}}}, true, 0.0),
  };
  std::vector<double> volumes;
  for (const Pairs& d : drawings) {
    store = std::make_shared<DXF_CreationClass>();
    readPairs(*store, d);
    const auto bodies = convert("L", LayerJob_Solid, t, true, {0, 0, 0}, {40, 40, 0});
    ASSERT_EQ(bodies.size(), 1u);
    volumes.push_back(volume(bodies[0]));
    EXPECT_NEAR(volumes.back(), t * M_PI * r * r, 1e-6 * t * M_PI * r * r);
  }
  EXPECT_NEAR(volumes[1], volumes[0], 1e-9 * volumes[0]);
  EXPECT_NEAR(volumes[2], volumes[0], 1e-9 * volumes[0]);
}

// Every entity that the layer solid leaves out is named, with its line.
TEST_F(Converter, EntitiesALayerLeavesOutAreNamed) {
  store = std::make_shared<DXF_CreationClass>();
  Pairs d = {{0, "LINE"}, {8, "L"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}};  // open
  Pairs p = polyline({{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}}, true, -1);
  d.insert(d.end(), p.begin(), p.end());
  Pairs f = {{0, "3DFACE"}, {8, "L"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"},
             {31, "0"},     {12, "1"}, {22, "1"}, {32, "0"}, {13, "0"}, {23, "1"}, {33, "0"}};
  d.insert(d.end(), f.begin(), f.end());
  readPairs(*store, d);
  std::vector<std::string> warnings;
  const auto bodies = convert("L", LayerJob_Solid, 1.0, false, {}, {}, &warnings);
  ASSERT_EQ(warnings.size(), 2u);
  std::string all = warnings[0] + "\n" + warnings[1];
  EXPECT_NE(all.find("LINE on layer \"L\": is open: its end at (0, 0) meets no other curve"), std::string::npos)
      << all;
  EXPECT_NE(all.find("3DFACE on layer \"L\": a layer solid is made of"), std::string::npos) << all;
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(volume(bodies[0]), 100.0, 1e-9);
}

// Curve ends closer than the drawing tolerance meet, as the modeller joins
// them into one outline, wherever they lie on the grid of that tolerance:
// a triangle of three LINEs whose corner at (10, 0) is drawn with ends
// 2e-10 apart, on either side of half a multiple of 1e-6 and of a multiple.
TEST_F(Converter, CurveEndsWithinTheToleranceMeet) {
  const std::pair<const char*, const char*> corners[] = {{"10.0000004999", "10.0000005001"},
                                                         {"10.0000009999", "10.0000010001"}};
  for (const auto& [end, start] : corners) {
    SCOPED_TRACE(end);
    store = std::make_shared<DXF_CreationClass>();
    readPairs(*store, {{0, "LINE"}, {8, "L"}, {10, "0"},   {20, "0"}, {11, end}, {21, "0"},
                       {0, "LINE"}, {8, "L"}, {10, start}, {20, "0"}, {11, "0"}, {21, "10"},
                       {0, "LINE"}, {8, "L"}, {10, "0"},   {20, "10"}, {11, "0"}, {21, "0"}});
    std::vector<std::string> warnings;
    const auto bodies = convert("L", LayerJob_Solid, 1.0, false, {}, {}, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NEAR(volume(bodies[0]), 50.0, 1e-5);
  }
}

// The layer of a warning is quoted as the reader quotes the drawing's texts:
// a control character (a bell here) as \xNN.
TEST_F(Converter, WarningsQuoteTheLayerName) {
  store = std::make_shared<DXF_CreationClass>();
  readPairs(*store, {{0, "LINE"}, {8, "L\a"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}});
  std::vector<std::string> warnings;
  convert("L\a", LayerJob_Solid, 1.0, false, {}, {}, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].find("LINE on layer \"L\\x07\": is open"), 0u) << warnings[0];
}

// A curve drawn again over an earlier one counts once, however it is
// walked: nested in itself a closed outline would be cut out as its own
// hole (two copies of a square gave no solid, three gave the square), and a
// chain of LINEs drawn twice closed no plain loop.  Each copy left out is
// named with the entity it repeats.  Copies that differ (overlapping, or a
// smaller one inside) keep their nesting.
TEST_F(Converter, ACurveDrawnTwiceCountsOnce) {
  auto handled = [](Pairs p, const char* handle) {
    p.insert(p.begin() + 1, {5, handle});
    return p;
  };
  auto square = [&](const char* handle, std::vector<std::array<double, 3>> v, bool closed = true) {
    return handled(polyline(v, closed, -1), handle);
  };
  auto line = [&](const char* handle, double x0, double y0, double x1, double y1) {
    return handled({{0, "LINE"}, {8, "L"}, {10, num(x0)}, {20, num(y0)}, {11, num(x1)}, {21, num(y1)}}, handle);
  };
  auto circle = [&](const char* handle, double x, double y, double r) {
    return handled({{0, "CIRCLE"}, {8, "L"}, {10, num(x)}, {20, num(y)}, {30, "0"}, {40, num(r)}}, handle);
  };
  auto arc = [&](const char* handle, double x, double y, double r, double from, double to) {
    return handled({{0, "ARC"}, {8, "L"}, {10, num(x)}, {20, num(y)}, {30, "0"}, {40, num(r)}, {50, num(from)},
                    {51, num(to)}},
                   handle);
  };
  const std::vector<std::array<double, 3>> s = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const double ring = M_PI * 4.0;
  const std::string lwp = "LWPOLYLINE (handle ", sameOutline = ") on layer \"L\": draws the same closed outline as ";
  // The square s as four LINEs B1 ... B4, and the same square walked the
  // other way from another corner.
  const std::vector<Pairs> sides = {line("B1", 0, 0, 10, 0), line("B2", 10, 0, 10, 10), line("B3", 10, 10, 0, 10),
                                    line("B4", 0, 10, 0, 0)};
  const std::vector<Pairs> sidesBack = {line("B1", 10, 10, 10, 0), line("B2", 0, 10, 10, 10),
                                        line("B3", 0, 0, 0, 10), line("B4", 10, 0, 0, 0)};
  const std::string fourLines =
      "LINE (handle B1) on layer \"L\", LINE (handle B2) on layer \"L\", LINE (handle B3) on layer \"L\" and LINE "
      "(handle B4) on layer \"L\", joined end to end";
  auto with = [](std::vector<Pairs> a, const std::vector<Pairs>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A quarter circle's bulge.
  const double quarter = std::tan(M_PI / 8.0);
  struct Case {
    const char* name;
    std::vector<Pairs> entities;
    double volume;
    std::vector<std::string> warnings;  // each the start of one warning, in order
  };
  const std::vector<Case> cases = {
      {"twice", {square("A1", s), square("A2", s)}, 100.0, {lwp + "A2" + sameOutline + lwp + "A1) on layer \"L\""}},
      {"three times",
       {square("A1", s), square("A2", s), square("A3", s)},
       100.0,
       {lwp + "A2" + sameOutline + lwp + "A1)", lwp + "A3" + sameOutline + lwp + "A1)"}},
      {"walked the other way",
       {square("A1", s), square("A2", {s[3], s[2], s[1], s[0]})},
       100.0,
       {lwp + "A2" + sameOutline + lwp + "A1)"}},
      {"from another vertex, with a vertex on an edge and ending where it began (open)",
       {square("A1", s), square("A2", {s[2], s[3], s[0], {5, 0, 0}, s[1], s[2]}, false)},
       100.0,
       {lwp + "A2" + sameOutline + lwp + "A1)"}},
      {"within the drawing tolerance",
       {square("A1", s), square("A2", {{3e-7, 0, 0}, {10, -3e-7, 0}, {10, 10, 0}, {0, 10.0000003, 0}})},
       100.0,
       {lwp + "A2" + sameOutline + lwp + "A1)"}},
      {"a round pad from its other vertex",
       {square("A1", {{3, 5, 1}, {7, 5, 1}}), square("A2", {{7, 5, 1}, {3, 5, 1}})},
       ring,
       {lwp + "A2" + sameOutline + lwp + "A1)"}},
      {"four LINEs drawn again the other way",
       {line("B1", 0, 0, 10, 0), line("B2", 10, 0, 10, 10), line("B3", 10, 10, 0, 10), line("B4", 0, 10, 0, 0),
        line("C1", 10, 0, 0, 0), line("C2", 10, 10, 10, 0), line("C3", 0, 10, 10, 10), line("C4", 0, 0, 0, 10)},
       100.0,
       {"LINE (handle C1) on layer \"L\": draws the same curve as LINE (handle B1)",
        "LINE (handle C2) on layer \"L\": draws the same curve as LINE (handle B2)",
        "LINE (handle C3) on layer \"L\": draws the same curve as LINE (handle B3)",
        "LINE (handle C4) on layer \"L\": draws the same curve as LINE (handle B4)"}},
      {"overlapping, not the same", {square("A1", s), square("A2", {{5, 0, 0}, {15, 0, 0}, {15, 10, 0}, {5, 10, 0}})},
       150.0, {}},
      {"a smaller one inside", {square("A1", s), square("A2", {{0, 0, 0}, {10, 0, 0}, {10, 9, 0}, {0, 9, 0}})},
       10.0, {}},
      // One drawing a closed curve, the other curves joined end to end.
      {"a closed polyline, then the same square as four LINEs",
       with({square("A1", s)}, sides),
       100.0,
       {fourLines + ", draw the same closed outline as LWPOLYLINE (handle A1) on layer \"L\" (within 1e-6); the "
                    "copies are left out, the outline counts once"}},
      {"four LINEs walked the other way, then the same square as a closed polyline",
       with(sidesBack, {square("A1", s)}),
       100.0,
       {lwp + "A1" + sameOutline + fourLines + " (within 1e-6); the copy is left out, the outline counts once"}},
      {"a closed polyline, then the same square as two open polylines that meet on its sides",
       {square("A1", s), square("A2", {{5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}}, false),
        square("A3", {{5, 10, 0}, {0, 10, 0}, {0, 0, 0}, {5, 0, 0}}, false)},
       100.0,
       {lwp + "A2) on layer \"L\" and " + lwp + "A3) on layer \"L\", joined end to end, draw the same closed outline as " +
        lwp + "A1) on layer \"L\""}},
      {"a CIRCLE, then the same disc as a polyline of two bulges",
       {circle("D1", 5, 5, 2), square("A1", {{3, 5, 1}, {7, 5, 1}})},
       ring,
       {lwp + "A1" + sameOutline + "CIRCLE (handle D1) on layer \"L\" (within 1e-6)"}},
      {"a polyline of four bulges, then the same disc as a CIRCLE",
       {square("A1", {{3, 5, quarter}, {5, 3, quarter}, {7, 5, quarter}, {5, 7, quarter}}), circle("D1", 5, 5, 2)},
       ring,
       {"CIRCLE (handle D1" + sameOutline + lwp + "A1) on layer \"L\" (within 1e-6)"}},
      {"a CIRCLE, then the same disc as two ARCs",
       {circle("D1", 5, 5, 2), arc("E1", 5, 5, 2, 90, 270), arc("E2", 5, 5, 2, 270, 90)},
       ring,
       {"ARC (handle E1) on layer \"L\" and ARC (handle E2) on layer \"L\", joined end to end, draw the same closed "
        "outline as CIRCLE (handle D1)"}},
      // Curves that only touch, or lie partly over one another, are not one.
      {"four LINEs of a square beside it, one of them on its side",
       with({square("A1", s)}, {line("B1", 10, 0, 20, 0), line("B2", 20, 0, 20, 10), line("B3", 20, 10, 10, 10),
                                line("B4", 10, 10, 10, 0)}),
       200.0,
       {}},
      {"four LINEs of a smaller square inside it, three of them on its sides",
       with({square("A1", s)}, {line("B1", 0, 0, 10, 0), line("B2", 10, 0, 10, 9), line("B3", 10, 9, 0, 9),
                                line("B4", 0, 9, 0, 0)}),
       10.0,
       {}},
      {"a smaller disc of two bulges inside a CIRCLE", {circle("D1", 5, 5, 2), square("A1", {{4, 5, 1}, {6, 5, 1}})},
       ring - M_PI,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<DXF_CreationClass>();
    Pairs all;
    for (const Pairs& e : c.entities) all.insert(all.end(), e.begin(), e.end());
    readPairs(*store, all);
    std::vector<std::string> warnings;
    const auto bodies = convert("L", LayerJob_Solid, 1.0, false, {}, {}, &warnings);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NEAR(volume(bodies[0]), c.volume, 1e-5);
    EXPECT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings.front());
    for (size_t k = 0; k < std::min(warnings.size(), c.warnings.size()); ++k)
      EXPECT_EQ(warnings[k].find(c.warnings[k]), 0u) << warnings[k];
  }
}

namespace {

// Entities on layer L with a handle, as a file gives them.
Pairs handled(Pairs p, const std::string& handle) {
  p.insert(p.begin() + 1, {5, handle});
  return p;
}
Pairs lineOf(const std::string& handle, double x0, double y0, double x1, double y1) {
  return handled(
      {{0, "LINE"}, {8, "L"}, {10, num(x0)}, {20, num(y0)}, {11, num(x1)}, {21, num(y1)}}, handle);
}
Pairs circleOf(const std::string& handle, double x, double y, double r) {
  return handled({{0, "CIRCLE"}, {8, "L"}, {10, num(x)}, {20, num(y)}, {30, "0"}, {40, num(r)}},
                 handle);
}
Pairs arcOf(const std::string& handle, double x, double y, double r, double from, double to) {
  return handled({{0, "ARC"},
                  {8, "L"},
                  {10, num(x)},
                  {20, num(y)},
                  {30, "0"},
                  {40, num(r)},
                  {50, num(from)},
                  {51, num(to)}},
                 handle);
}
// An ELLIPSE about (x, y) with the major semi-axis (mx, my), from parameter
// `from` to `to`.
Pairs ellipseOf(const std::string& handle, double x, double y, double mx, double my, double ratio,
                double from = 0.0, double to = 2.0 * M_PI) {
  return handled({{0, "ELLIPSE"},
                  {8, "L"},
                  {10, num(x)},
                  {20, num(y)},
                  {30, "0"},
                  {11, num(mx)},
                  {21, num(my)},
                  {31, "0"},
                  {40, num(ratio)},
                  {41, num(from)},
                  {42, num(to)}},
                 handle);
}
// A SPLINE through the fit points.
Pairs splineOf(const std::string& handle, const std::vector<std::array<double, 2>>& fit) {
  Pairs g = {{0, "SPLINE"}, {8, "L"}, {70, "8"}, {71, "3"}, {74, std::to_string(fit.size())}};
  for (const auto& p : fit) {
    g.push_back({11, num(p[0])});
    g.push_back({21, num(p[1])});
    g.push_back({31, "0"});
  }
  return handled(g, handle);
}
// The four LINEs of a rectangle, handles prefix1 ... prefix4.
std::vector<Pairs> sidesOf(const std::string& prefix, double x0, double y0, double x1, double y1) {
  return {lineOf(prefix + "1", x0, y0, x1, y0), lineOf(prefix + "2", x1, y0, x1, y1),
          lineOf(prefix + "3", x1, y1, x0, y1), lineOf(prefix + "4", x0, y1, x0, y0)};
}

std::string L(const std::string& kind, const std::string& handle) {
  return kind + " (handle " + handle + ") on layer \"L\"";
}

// A table of drawings on layer L, each converted to a solid of thickness 1:
// its volume (or that of a reference drawing) and the start of each
// warning, in order.
struct DrawingCase {
  const char* name;
  std::vector<Pairs> entities;
  double volume;                      // when no reference is given
  std::vector<std::string> warnings;  // each the start of one warning
  std::vector<Pairs> reference = {};  // the same region drawn plainly
};

}  // namespace

class Drawings : public Converter {
 protected:
  double solidOf(const std::vector<Pairs>& entities, std::vector<std::string>* warnings) {
    store = std::make_shared<DXF_CreationClass>();
    Pairs all;
    for (const Pairs& e : entities) all.insert(all.end(), e.begin(), e.end());
    readPairs(*store, all);
    const auto bodies = convert("L", LayerJob_Solid, 1.0, false, {}, {}, warnings);
    EXPECT_EQ(bodies.size(), 1u);
    return bodies.empty() || !bodies[0].hasLump() ? 0.0 : volume(bodies[0]);
  }
  void check(const std::vector<DrawingCase>& cases) {
    for (const DrawingCase& c : cases) {
      SCOPED_TRACE(c.name);
      double expected = c.volume;
      if (!c.reference.empty()) {
        std::vector<std::string> plain;
        expected = solidOf(c.reference, &plain);
        EXPECT_GT(expected, 0.0);
        EXPECT_TRUE(plain.empty()) << plain.front();
      }
      std::vector<std::string> warnings;
      EXPECT_NEAR(solidOf(c.entities, &warnings), expected, 1e-6 * std::max(1.0, expected));
      std::string all;
      for (const std::string& w : warnings) all += w + "\n";
      EXPECT_EQ(warnings.size(), c.warnings.size()) << all;
      for (size_t k = 0; k < std::min(warnings.size(), c.warnings.size()); ++k)
        EXPECT_EQ(warnings[k].find(c.warnings[k]), 0u)
            << warnings[k] << "\nexpected: " << c.warnings[k];
    }
  }
};

// ELLIPSEs and SPLINEs drawn again over earlier ones count once, as the
// other curves do: two copies of one nested as an outline and its own hole
// (an ellipse drawn twice gave twice its volume, a hole drawn twice in it
// was lost).  An ellipse is the same with its major axis the other way, a
// spline through its fit points in reverse; a round ELLIPSE is the CIRCLE.
TEST_F(Drawings, EllipsesAndSplinesDrawnTwiceCountOnce) {
  const double ellipse = M_PI * 10.0 * 5.0;  // semi-axes 10 and 5
  const std::string sameOutline = ": draws the same closed outline as ",
                    sameCurve = ": draws the same curve as ";
  const std::vector<std::array<double, 2>> blob = {{0, 0}, {10, -2}, {14, 6}, {4, 9}, {0, 0}};
  const std::vector<std::array<double, 2>> bow = {{0, 0}, {5, 3}, {10, 0}};
  check({
      {"an ELLIPSE twice",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5), ellipseOf("E2", 20, 20, 10, 0, 0.5)},
       ellipse,
       {L("ELLIPSE", "E2") + sameOutline + L("ELLIPSE", "E1") +
        " (within 1e-6); the copy is left out"}},
      {"an ELLIPSE and the same with its major axis reversed",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5), ellipseOf("E2", 20, 20, -10, 0, 0.5)},
       ellipse,
       {L("ELLIPSE", "E2") + sameOutline + L("ELLIPSE", "E1")}},
      {"an ELLIPSE twice with a hole drawn twice in it",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5), ellipseOf("H1", 20, 20, 0, 3, 0.5),
        ellipseOf("E2", 20, 20, -10, 0, 0.5),
        ellipseOf("H2", 20, 20, 0, -3, 0.5, 1.0, 1.0 + 2.0 * M_PI)},
       ellipse - M_PI * 3.0 * 1.5,
       {L("ELLIPSE", "E2") + sameOutline + L("ELLIPSE", "E1"),
        L("ELLIPSE", "H2") + sameOutline + L("ELLIPSE", "H1")}},
      {"a round ELLIPSE over a CIRCLE",
       {circleOf("C1", 5, 5, 2), ellipseOf("E1", 5, 5, 0, 2, 1.0)},
       M_PI * 4.0,
       {L("ELLIPSE", "E1") + sameOutline + L("CIRCLE", "C1")}},
      {"half an ELLIPSE drawn twice, closed by a LINE",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5, 0.0, M_PI), lineOf("B1", 10, 20, 30, 20),
        ellipseOf("E2", 20, 20, -10, 0, 0.5, M_PI, 2.0 * M_PI)},
       ellipse / 2.0,
       {L("ELLIPSE", "E2") + sameCurve + L("ELLIPSE", "E1")}},
      {"a closed SPLINE twice",
       {splineOf("S1", blob), splineOf("S2", blob)},
       0.0,
       {L("SPLINE", "S2") + sameOutline + L("SPLINE", "S1")},
       {splineOf("S1", blob)}},
      {"a closed SPLINE and the same through its points in reverse",
       {splineOf("S1", blob), splineOf("S2", {blob.rbegin(), blob.rend()})},
       0.0,
       {L("SPLINE", "S2") + sameOutline + L("SPLINE", "S1")},
       {splineOf("S1", blob)}},
      {"an open SPLINE drawn twice, closed by a LINE",
       {splineOf("S1", bow), lineOf("B1", 10, 0, 0, 0), splineOf("S2", {bow.rbegin(), bow.rend()})},
       0.0,
       {L("SPLINE", "S2") + sameCurve + L("SPLINE", "S1")},
       {splineOf("S1", bow), lineOf("B1", 10, 0, 0, 0)}},
      // Ellipses that differ keep their nesting.
      {"a smaller ELLIPSE inside",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5), ellipseOf("E2", 20, 20, 6, 0, 0.5)},
       ellipse - M_PI * 6.0 * 3.0,
       {}},
  });
}

// Open curves where three or more of their ends meet bound the regions of
// the graph they draw: a rectangle with its diagonal is the rectangle, two
// rectangles that share a side are their union (the side drawn by each
// counts once without a word), curves that dangle are taken off and named,
// and holes inside still cut.  Curves whose region cannot be told are named
// as left out.
TEST_F(Drawings, OpenCurvesWhereThreeEndsMeetBoundTheirRegion) {
  auto with = [](std::vector<Pairs> a, const std::vector<Pairs>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Pairs> rectangle = sidesOf("A", 0, 0, 10, 7),
                           square = sidesOf("A", 0, 0, 10, 10);
  const std::string open = ": is open: its end at ";
  check({
      {"a rectangle of LINEs with its diagonal",
       with(rectangle, {lineOf("D", 0, 0, 10, 7)}),
       70.0,
       {}},
      {"a rectangle of LINEs with a spur from a corner",
       with(rectangle, {lineOf("S", 10, 7, 15, 12)}),
       70.0,
       {L("LINE", "S") + open + "(15, 12) meets no other curve"}},
      {"a rectangle with its diagonal and a spur of two LINEs",
       with(rectangle,
            {lineOf("D", 0, 0, 10, 7), lineOf("S1", 10, 7, 13, 9), lineOf("S2", 13, 9, 15, 12)}),
       70.0,
       {L("LINE", "S2") + open + "(15, 12)",
        L("LINE", "S1") +
            ": lies on a chain of curves that ends at (15, 12), where no other curve ends, so it "
            "encloses nothing; it is left out"}},
      {"two rectangles of LINEs that share a side",
       with(rectangle, sidesOf("B", 10, 0, 16, 7)),
       112.0,
       {}},
      {"two rectangles of LINEs, the side they share drawn once",
       with(rectangle,
            {lineOf("B1", 10, 0, 16, 0), lineOf("B2", 16, 0, 16, 7), lineOf("B3", 16, 7, 10, 7)}),
       112.0,
       {}},
      {"two triangles of LINEs that touch at a corner",
       {lineOf("T1", 0, 0, 6, 0), lineOf("T2", 6, 0, 6, 4), lineOf("T3", 6, 4, 0, 0),
        lineOf("U1", 6, 4, 12, 4), lineOf("U2", 12, 4, 12, 8), lineOf("U3", 12, 8, 6, 4)},
       24.0,
       {}},
      {"a square with its diagonal around a round hole",
       with(square, {lineOf("D", 0, 0, 10, 10), circleOf("C", 7, 3, 1)}),
       100.0 - M_PI,
       {}},
      {"two squares joined by a LINE",
       with(sidesOf("A", 0, 0, 4, 4), with(sidesOf("B", 10, 0, 14, 4), {lineOf("J", 4, 4, 10, 4)})),
       32.0,
       {L("LINE", "J") +
        ": only joins outlines from outside them, so it encloses nothing; it is left out"}},
      {"a disc of two ARCs with a spur",
       {arcOf("E1", 5, 5, 2, 90, 270), arcOf("E2", 5, 5, 2, 270, 90), lineOf("S", 5, 7, 5, 10)},
       M_PI * 4.0,
       {L("LINE", "S") + open + "(5, 10)"}},
      {"a CIRCLE, then the same disc as two ARCs with a spur",
       {circleOf("C", 5, 5, 2), arcOf("E1", 5, 5, 2, 90, 270), arcOf("E2", 5, 5, 2, 270, 90),
        lineOf("S", 5, 7, 5, 10)},
       M_PI * 4.0,
       {L("ARC", "E1") + " and " + L("ARC", "E2") +
            ", joined end to end, draw the same closed outline as " + L("CIRCLE", "C"),
        L("LINE", "S") + open + "(5, 7)"}},
      {"a closed polyline, then the same square as LINEs with its diagonal",
       with({polyline({{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}}, true, -1)},
            with(square, {lineOf("D", 0, 0, 10, 10)})),
       100.0,
       {"LWPOLYLINE on layer \"L\": draws the same closed outline as the outer boundary of " +
        L("LINE", "A1") + ", " + L("LINE", "A2") + ", " + L("LINE", "A3") + " and " +
        L("LINE", "A4") +
        ", which meet where three or more curve ends meet (within 1e-6); the copy is left out, the "
        "outline counts "
        "once"}},
      // At (0, 0) the base and the ARC leave the same way, the ARC bending
      // up towards the diagonal: the triangle's outline is base, side and
      // diagonal.
      {"a triangle of LINEs with an ARC inside that leaves a corner along its base",
       {lineOf("B", 0, 0, 10, 0), lineOf("S", 10, 0, 5, 5), lineOf("D", 5, 5, 0, 0),
        arcOf("E", 0, 5, 5, 270, 0)},
       25.0,
       {}},
      {"two halves of an ELLIPSE and their common diameter",
       {ellipseOf("E1", 20, 20, 10, 0, 0.5, 0.0, M_PI),
        ellipseOf("E2", 20, 20, 10, 0, 0.5, M_PI, 2.0 * M_PI), lineOf("D", 10, 20, 30, 20)},
       M_PI * 50.0,
       {}},
      // The sides of a bow-tie and a base: the two diagonals cross where no
      // curve ends.
      {"LINEs that cross where no curve ends",
       {lineOf("X1", 0, 0, 10, 10), lineOf("X2", 10, 10, 10, 0), lineOf("X3", 10, 0, 0, 10),
        lineOf("X4", 0, 10, 0, 0), lineOf("X5", 0, 0, 10, 0)},
       0.0,
       {L("LINE", "X1") + ", " + L("LINE", "X2") + ", " + L("LINE", "X3") + ", " + L("LINE", "X4") +
        " and " + L("LINE", "X5") +
        ", where three or more curve ends meet, bound no region that can be told"}},
  });
}
