// Entity finishers and group collectors, fed pair by pair.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dxf/DXF_Reader.h"
#include "dxf_test_support.h"

namespace {

using dxftest::LoggingStore;
using Pairs = std::vector<std::pair<int, std::string>>;

// Pairs go straight to the reader's dispatch, so no line splitting or code parsing is involved. An
// entity is finished only when the next code 0 arrives, so after a plain feed the last one is
// still open; the width test relies on that to fetch it with takePolyline.
void feed(DXF_Reader& reader, DXF_CreationInterface& store, const Pairs& groups) {
  for (const auto& g : groups) reader.dispatchGroup(store, g.first, g.second);
}

// Feeds the groups and a final code-0 pair, which finishes the last entity.
void feedEntities(DXF_Reader& reader, LoggingStore& store, Pairs groups) {
  // `groups` is this function's own copy, so the caller's list does not grow by the extra pair.
  groups.push_back({0, "EOF"});
  feed(reader, store, groups);
}

// Walks the store's entities from the front and casts the one at `index`. An index past the end
// and an entity of another type both give nullptr, so the ASSERT_NE after a call catches a missing
// entity as well as a wrong one. The store keeps ownership, so the pointer must not outlive it.
template <class T>
const T* entity(const DXF_CreationClass& store, size_t index) {
  auto it = store.entities().begin();
  for (size_t i = 0; i < index && it != store.entities().end(); ++i) ++it;
  return it == store.entities().end() ? nullptr : dynamic_cast<const T*>(it->get());
}

// gtest builds a new fixture for each test, so state can carry over only between entities fed
// within one test.
class DxfFinishers : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a reader without its values.
  void SetUp() override { ASSERT_TRUE(reader.allocateValues()); }
  DXF_Reader reader;
  LoggingStore store;
};

// The line, circle and ellipse leave groups out, so the checks cover defaults as well as values
// read. Layers land in a list of their own and do not shift the entity indexes.
TEST_F(DxfFinishers, LineArcCircleEllipseAndLayer) {
  feedEntities(reader, store,
               {{0, "LINE"}, {10, "1"}, {20, "2"},
                {0, "ARC"}, {8, "A"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "4"}, {50, "-30.5"}, {51, "400"},
                {39, "0.5"}, {210, "0"}, {220, "0"}, {230, "-1"},
                {0, "CIRCLE"}, {10, "-1"}, {40, "0.25"},
                {0, "ELLIPSE"}, {10, "1"}, {11, "2"}, {21, "0.5"},
                {0, "LAYER"}, {2, "Copper Top"},
                {0, "LAYER"}, {2, "Off"}, {70, "4"}});
  const auto* line = entity<DXF_LineData>(store, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start().x, 1.0);
  EXPECT_EQ(line->start().y, 2.0);
  // Groups 30, 11, 230 and 39 are absent: missing coordinates and thickness read as 0, a missing
  // extrusion as +z.
  EXPECT_EQ(line->start().z, 0.0);
  EXPECT_EQ(line->end().x, 0.0);
  EXPECT_EQ(line->extrusion().direction().z, 1.0);
  EXPECT_EQ(line->thickness(), 0.0);
  const auto* arc = entity<DXF_ArcData>(store, 1);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->layer(), "A");
  EXPECT_EQ(arc->center().z, 3.0);
  EXPECT_EQ(arc->radius(), 4.0);
  // Angles pass through as written: neither -30.5 nor 400 is brought into the range 0 to 360.
  EXPECT_EQ(arc->startAngle(), -30.5);
  EXPECT_EQ(arc->endAngle(), 400.0);
  EXPECT_EQ(arc->thickness(), 0.5);
  EXPECT_EQ(arc->extrusion().direction().z, -1.0);
  const auto* circle = entity<DXF_CircleData>(store, 2);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->center().x, -1.0);
  EXPECT_EQ(circle->radius(), 0.25);
  const auto* ellipse = entity<DXF_EllipseData>(store, 3);
  ASSERT_NE(ellipse, nullptr);
  // With no ratio or parameter groups the ellipse is a full one: ratio 1, parameters from 0 to 2
  // pi.
  EXPECT_EQ(ellipse->ratio(), 1.0);
  EXPECT_EQ(ellipse->startParameter(), 0.0);
  EXPECT_DOUBLE_EQ(ellipse->endParameter(), 2.0 * M_PI);
  EXPECT_EQ(ellipse->majorAxis().y, 0.5);
  ASSERT_EQ(store.layers().size(), 2u);
  EXPECT_EQ(store.layers().front()->name(), "Copper Top");
  // A layer without group 70 gets the flags 1; the second layer's 4 is taken as given.
  EXPECT_EQ(store.layers().front()->flags(), 1);
  EXPECT_EQ(store.layers().back()->flags(), 4);
}

TEST_F(DxfFinishers, FacesPrintTheirLayerName) {
  // Finishing a face prints to stdout, so the capture has to start before the feed.
  testing::internal::CaptureStdout();
  feedEntities(reader, store,
               {{0, "3DFACE"}, {8, "Faces"}, {10, "0"}, {11, "1"}, {12, "1"}, {22, "1"}, {13, "1"}, {23, "1"},
                {32, "0.5"}, {33, "0.5"}, {0, "3DFACE"}});
  // Ends the capture before an ASSERT can leave the test; otherwise stdout would stay captured
  // afterwards.
  std::string out = testing::internal::GetCapturedStdout();
  // The second face has no group 8 and prints an empty name: the layer "Faces" does not carry
  // over.
  EXPECT_EQ(out, "name = Faces\nname = \n");
  const auto* face = entity<DXF_3DFaceData>(store, 0);
  ASSERT_NE(face, nullptr);
  DXF_Vector3 c[4];
  // Corner i comes from groups 10+i, 20+i and 30+i, so group 32 sets c[2].z and group 33 sets
  // c[3].z. The caller's array needs room for four corners.
  EXPECT_EQ(face->getCorners(c), 4);
  EXPECT_EQ(c[1].x, 1.0);
  EXPECT_EQ(c[2].z, 0.5);
  EXPECT_EQ(c[3].z, 0.5);
  EXPECT_EQ(face->flags(), 0);
  EXPECT_EQ(face->layer(), "Faces");
}

TEST_F(DxfFinishers, SplineDefaultsAndCallbackOrder) {
  feedEntities(reader, store, {{0, "SPLINE"}, {8, "S"}});
  // entityEnd arrives before the spline itself; a store that acts on both callbacks depends on
  // this order.
  EXPECT_EQ(store.log, (std::vector<std::string>{"entityEnd", "spline"}));
  const auto* s = entity<DXF_SplineData>(store, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->degree(), 3);
  EXPECT_EQ(s->flags(), 4);
  EXPECT_EQ(s->layer(), "S");
}

TEST_F(DxfFinishers, SplinePointsAndKnotsBeyondTheirCounts) {
  // The counts precede the data they bound: 72 announces 4 knots and 73 announces 4 control
  // points, while the loops below supply five of each. Point p is (p, 10p, 100p), so a mix of two
  // points would show up in the checks.
  Pairs groups = {{0, "SPLINE"}, {71, "2"}, {72, "4"}, {73, "4"}, {70, "8"}};
  for (int k = 1; k <= 5; ++k) groups.push_back({40, std::to_string(k)});
  for (int p = 1; p <= 5; ++p) {
    groups.push_back({10, std::to_string(p)});
    groups.push_back({20, std::to_string(10 * p)});
    groups.push_back({30, std::to_string(100 * p)});
  }
  groups.push_back({74, "1"});
  groups.push_back({11, "7"});
  groups.push_back({21, "8"});
  groups.push_back({31, "9"});
  // A second spline without count groups hands over nothing of the first.
  groups.push_back({0, "SPLINE"});
  // No group 73 has announced room for this point, so it is dropped.
  groups.push_back({10, "5"});
  feedEntities(reader, store, groups);
  const auto* s = entity<DXF_SplineData>(store, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->degree(), 2);
  EXPECT_EQ(s->knotCount(), 4);
  EXPECT_EQ(s->controlCount(), 4);
  EXPECT_EQ(s->fitCount(), 1);
  EXPECT_EQ(s->flags(), 8);
  // The surplus fifth knot is dropped, unlike the surplus control point below.
  EXPECT_EQ(s->knots(), (std::vector<double>{1, 2, 3, 4}));
  ASSERT_EQ(s->controlPoints().size(), 4u);
  // The fifth control point overwrites the fourth, so the last x is 5 and not 4. Its z must then
  // be 500, which shows that the point is replaced as a whole.
  const double xs[] = {1, 2, 3, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->controlPoints()[static_cast<size_t>(i)].x, xs[i]);
    EXPECT_EQ(s->controlPoints()[static_cast<size_t>(i)].z, 100 * xs[i]);
  }
  EXPECT_EQ(s->fitPoint(0).z, 9.0);
  const auto* second = entity<DXF_SplineData>(store, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->controlPoints().empty());
  EXPECT_TRUE(second->knots().empty());
  EXPECT_TRUE(second->fitPoints().empty());
}

TEST_F(DxfFinishers, ThinPolylineAsRead) {
  // A bulge belongs to the vertex opened by the latest group 10: 0.5 goes to vertex 0 and -1 to
  // vertex 2, while vertex 1 has none and gets 0. No width group occurs, so the store receives a
  // polyline and not an outline.
  feedEntities(reader, store,
               {{0, "LWPOLYLINE"}, {8, "P"}, {90, "3"}, {70, "129"}, {38, "2.5"}, {39, "0.75"}, {10, "0"},
                {20, "0"}, {42, "0.5"}, {10, "1"}, {20, "0"}, {10, "1"}, {20, "1"}, {42, "-1"}, {210, "0"},
                {220, "0"}, {230, "-1"}});
  ASSERT_EQ(store.log, (std::vector<std::string>{"entityEnd", "polyline"}));
  const auto* p = entity<DXF_LWPolylineData>(store, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->layer(), "P");
  // 129 is 128 + 1: the flags are passed on whole, with no bit masked out.
  EXPECT_EQ(p->flags(), 129);
  EXPECT_EQ(p->vertexCount(), 3);
  EXPECT_EQ(p->elevation(), 2.5);
  EXPECT_EQ(p->thickness(), 0.75);
  EXPECT_EQ(p->extrusion().direction().z, -1.0);
  EXPECT_EQ(p->vertex(0).bulge, 0.5);
  EXPECT_EQ(p->vertex(1).bulge, 0.0);
  EXPECT_EQ(p->vertex(2).bulge, -1.0);
  EXPECT_EQ(p->vertex(2).y, 1.0);
}

TEST_F(DxfFinishers, PolylineVerticesBeyondTheCountOverwriteTheLast) {
  feedEntities(reader, store,
               {{0, "LWPOLYLINE"}, {90, "3"}, {10, "1"}, {20, "1"}, {10, "2"}, {20, "2"}, {10, "3"}, {20, "3"},
                {10, "4"}, {20, "4"},
                // Fewer vertices than declared: only those given are kept.
                {0, "LWPOLYLINE"}, {90, "5"}, {10, "7"}, {20, "7"}, {10, "8"}, {20, "8"},
                // No group 90: nothing carries over from the polyline before.
                {0, "LWPOLYLINE"}, {10, "9"}, {20, "9"}});
  const auto* p = entity<DXF_LWPolylineData>(store, 0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->vertexCount(), 3);
  EXPECT_EQ(p->vertex(0).x, 1.0);
  EXPECT_EQ(p->vertex(1).x, 2.0);
  // The fourth vertex took the place of the third, leaving x values 1, 2, 4.
  EXPECT_EQ(p->vertex(2).x, 4.0);
  const auto* q = entity<DXF_LWPolylineData>(store, 1);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->vertexCount(), 2);
  const auto* r = entity<DXF_LWPolylineData>(store, 2);
  ASSERT_NE(r, nullptr);
  // Zero although one vertex was given: without a declared count there is no room for it, and the
  // 5 declared before no longer applies.
  EXPECT_EQ(r->vertexCount(), 0);
}

TEST_F(DxfFinishers, PolylineWidthsAndTheMergeOfCloseVertices) {
  // Per-vertex widths on some vertices only: the others have width 0.
  feed(reader, store,
       {{0, "LWPOLYLINE"}, {90, "4"}, {10, "0"}, {20, "0"}, {40, "0.2"}, {41, "0.4"}, {10, "5"}, {20, "0"},
        {10, "10"}, {20, "0"}, {41, "0.3"}, {10, "10"}, {20, "5"}});
  // The feed ended without a code 0, so the polyline is still open and takePolyline returns it
  // directly. That lets the widths be checked on the polyline itself; the log below shows that no
  // "polyline" callback was made.
  DXF_LWPolylineData p = reader.takePolyline(store);
  ASSERT_EQ(p.vertexCount(), 4);
  EXPECT_FALSE(p.hasConstantWidth());
  EXPECT_TRUE(p.hasWidth());
  // Group 40 sets the start width and 41 the end width of the vertex read last. Vertex 2 has only
  // a group 41, so its start width stays 0.
  const double starts[] = {0.2, 0, 0, 0}, ends[] = {0.4, 0, 0.3, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.vertex(i).startWidth, starts[i]) << i;
    EXPECT_EQ(p.vertex(i).endWidth, ends[i]) << i;
  }
  EXPECT_EQ(store.log, (std::vector<std::string>{"entityEnd"}));

  // Constant width: both widths of every vertex.
  feed(reader, store, {{0, "LWPOLYLINE"}, {90, "2"}, {43, "0.5"}, {10, "0"}, {20, "0"}, {10, "3"}, {20, "4"}});
  DXF_LWPolylineData c = reader.takePolyline(store);
  EXPECT_TRUE(c.hasConstantWidth());
  EXPECT_EQ(c.constantWidth(), 0.5);
  EXPECT_EQ(c.vertex(1).startWidth, 0.5);
  EXPECT_EQ(c.vertex(1).endWidth, 0.5);

  // Two vertices 0.05 apart merge at width 1, not at width 0.4.
  for (double width : {1.0, 0.4}) {
    std::string w = std::to_string(width);
    feed(reader, store,
         {{0, "LWPOLYLINE"}, {90, "3"}, {10, "0"}, {20, "0"}, {40, w}, {41, w}, {10, "1"}, {20, "0"}, {40, w},
          {41, w}, {10, "1.05"}, {20, "0"}, {40, w}, {41, w}});
    DXF_LWPolylineData m = reader.takePolyline(store);
    if (width == 1.0) {
      ASSERT_EQ(m.vertexCount(), 2);
      EXPECT_DOUBLE_EQ(m.vertex(1).x, 1.025);
    } else {
      EXPECT_EQ(m.vertexCount(), 3);
    }
  }
}

TEST_F(DxfFinishers, WidthStateEndsWithItsPolyline) {
  feedEntities(reader, store,
               {{0, "LWPOLYLINE"}, {90, "2"}, {10, "0"}, {20, "0"}, {40, "1"}, {41, "1"}, {10, "5"}, {20, "0"},
                {0, "LWPOLYLINE"}, {90, "2"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "0"}});
  // The first is wide (it becomes an outline), the second is thin.
  const auto* p = entity<DXF_LWPolylineData>(store, store.entities().size() - 1);
  // The thin polyline is looked up as the last entity, so the test does not depend on how many
  // entities the outline takes. With an empty store, size() - 1 would wrap to a huge index, for
  // which entity() returns nullptr and this check fails.
  ASSERT_NE(p, nullptr);
  // The width is constant but 0; a width of 1 left over from the first polyline would make
  // hasWidth() true.
  EXPECT_TRUE(p->hasConstantWidth());
  EXPECT_FALSE(p->hasWidth());
}

TEST_F(DxfFinishers, HatchPolylinePathWithAHole) {
  // The meaning of groups 10 and 20 depends on their place: ahead of group 91 they belong to the
  // elevation point, inside a path they are vertices, and after 98 they are a seed point. So (55,
  // 66) must not become a vertex, and the elevation 9 of the preceding polyline must not reach the
  // hatch. The path flags 3 and 18 both contain bit 2, which marks a polyline path.
  feedEntities(reader, store,
               {{0, "LWPOLYLINE"}, {90, "1"}, {38, "9"}, {10, "0"}, {20, "0"},
                {0, "HATCH"}, {100, "AcDbEntity"}, {8, "H"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"},
                {30, "1.25"}, {210, "0"}, {220, "0"}, {230, "-1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "2"},
                {92, "3"}, {72, "0"}, {73, "1"}, {93, "4"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"}, {10, "10"},
                {20, "10"}, {10, "0"}, {20, "10"}, {97, "0"},
                {92, "18"}, {72, "1"}, {73, "1"}, {93, "3"}, {10, "2"}, {20, "2"}, {42, "0.5"}, {10, "4"},
                {20, "2"}, {10, "4"}, {20, "4"}, {97, "0"},
                {75, "0"}, {76, "1"}, {98, "1"}, {10, "55"}, {20, "66"}});
  const auto* h = entity<DXF_HatchData>(store, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->layer(), "H");
  EXPECT_EQ(h->elevation(), 1.25);
  EXPECT_EQ(h->extrusion().direction().z, -1.0);
  ASSERT_EQ(h->loopCount(), 2);
  // Each row is x1, y1, x2, y2. A closed path of n vertices gives n edges, the last one leading
  // back to the first vertex.
  const double outer[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
  const double hole[][4] = {{2, 2, 4, 2}, {4, 2, 4, 4}, {4, 4, 2, 2}};
  ASSERT_EQ(h->loops()[0].edges().size(), 4u);
  ASSERT_EQ(h->loops()[1].edges().size(), 3u);
  EXPECT_EQ(h->loops()[0].edgeCount(), 4);
  for (size_t i = 0; i < 4; ++i) {
    const DXF_HatchEdgeData& e = h->loops()[0].edges()[i];
    EXPECT_EQ(e.type, 1);
    EXPECT_FALSE(e.ignored);
    EXPECT_EQ((std::vector<double>{e.x1, e.y1, e.x2, e.y2}),
              (std::vector<double>{outer[i][0], outer[i][1], outer[i][2], outer[i][3]}))
        << "outer edge " << i;
  }
  for (size_t i = 0; i < 3; ++i) {
    const DXF_HatchEdgeData& e = h->loops()[1].edges()[i];
    EXPECT_EQ((std::vector<double>{e.x1, e.y1, e.x2, e.y2}),
              (std::vector<double>{hole[i][0], hole[i][1], hole[i][2], hole[i][3]}))
        << "hole edge " << i;
    // Only the edge that starts at the bulged vertex becomes an arc (type 2); the others stay
    // lines (type 1).
    EXPECT_EQ(e.type, i == 0 ? 2 : 1) << "hole edge " << i;
  }
  // The hole's first vertex has the bulge 0.5: its edge is the arc of
  // radius 1.25 about (3, 2.75), counter-clockwise below the chord.
  const DXF_HatchEdgeData& arc = h->loops()[1].edges()[0];
  // The chord from (2, 2) to (4, 2) has half length 1, so bulge 0.5 gives an arc height of 0.5 and
  // a radius of (1 + 0.25) / (2 * 0.5) = 1.25. The centre lies 1.25 - 0.5 = 0.75 above the chord.
  // Seen from there the ends are at about 216.87 and 323.13 degrees.
  EXPECT_NEAR(arc.cx, 3.0, 1e-12);
  EXPECT_NEAR(arc.cy, 2.75, 1e-12);
  EXPECT_NEAR(arc.radius, 1.25, 1e-12);
  EXPECT_NEAR(arc.angle1, 180.0 + std::atan2(0.75, 1.0) * 180.0 / M_PI, 1e-9);
  EXPECT_NEAR(arc.angle2, 360.0 - std::atan2(0.75, 1.0) * 180.0 / M_PI, 1e-9);
  EXPECT_TRUE(arc.ccw);
}

TEST_F(DxfFinishers, HatchEdgePathHasOneRecordPerEdge) {
  // In an edge path each group 72 opens a new record and its value is the edge type, which decides
  // where the following groups go: group 40 is a radius for the arc but a ratio for the ellipse.
  feedEntities(reader, store,
               {{0, "HATCH"}, {100, "AcDbEntity"}, {100, "AcDbHatch"}, {10, "7"}, {20, "7"}, {30, "0.5"},
                {91, "2"},
                {92, "1"}, {93, "5"},
                {72, "1"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
                {72, "2"}, {10, "10"}, {20, "5"}, {40, "5"}, {50, "-90"}, {51, "90"}, {73, "1"},
                {72, "3"}, {10, "5"}, {20, "10"}, {11, "5"}, {21, "0"}, {40, "0.5"}, {50, "0"}, {51, "180"},
                {73, "0"},
                {72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "4"}, {96, "4"}, {40, "0"}, {10, "99"},
                {20, "99"},
                {72, "1"}, {10, "0"}, {20, "10"}, {11, "0"}, {21, "0"},
                // A sixth edge beyond the declared five is dropped.
                {72, "1"}, {10, "-5"}, {20, "-5"},
                {97, "0"},
                // A polyline path after the edge path: its has-bulge flag
                // (72 = 1) opens no edge.
                {92, "2"}, {72, "1"}, {73, "1"}, {93, "2"}, {10, "1"}, {20, "2"}, {42, "1"}, {10, "3"},
                {20, "4"}, {97, "0"}});
  const auto* h = entity<DXF_HatchData>(store, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->elevation(), 0.5);
  ASSERT_EQ(h->loops().size(), 2u);
  const auto& edges = h->loops()[0].edges();
  ASSERT_EQ(edges.size(), 5u);
  EXPECT_EQ(edges[0].type, 1);
  EXPECT_EQ((std::vector<double>{edges[0].x1, edges[0].y1, edges[0].x2, edges[0].y2}),
            (std::vector<double>{0, 0, 10, 0}));
  EXPECT_EQ(edges[1].type, 2);
  EXPECT_EQ((std::vector<double>{edges[1].cx, edges[1].cy, edges[1].radius, edges[1].angle1, edges[1].angle2}),
            (std::vector<double>{10, 5, 5, -90, 90}));
  EXPECT_EQ(edges[1].ratio, 1.0);
  EXPECT_TRUE(edges[1].ccw);
  EXPECT_EQ(edges[2].type, 3);
  // The ellipse keeps its axis point from groups 11 and 21 in x2 and y2, the fields that hold a
  // line's end.
  EXPECT_EQ((std::vector<double>{edges[2].cx, edges[2].cy, edges[2].x2, edges[2].y2, edges[2].ratio,
                                 edges[2].angle1, edges[2].angle2}),
            (std::vector<double>{5, 10, 5, 0, 0.5, 0, 180}));
  EXPECT_EQ(edges[2].radius, 0.0);
  EXPECT_FALSE(edges[2].ccw);
  EXPECT_EQ(edges[3].type, 4);
  EXPECT_TRUE(edges[3].ignored);
  // The spline edge keeps its record, marked as ignored, so later edges hold their positions; its
  // control point (99, 99) is stored nowhere.
  EXPECT_EQ(edges[3].x1, 0.0);
  EXPECT_EQ(edges[3].cx, 0.0);
  EXPECT_EQ((std::vector<double>{edges[4].x1, edges[4].y1, edges[4].x2, edges[4].y2}),
            (std::vector<double>{0, 10, 0, 0}));
  for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_FALSE(edges[i].ignored) << i;
  const auto& poly = h->loops()[1].edges();
  ASSERT_EQ(poly.size(), 2u);
  // Bulged or not, an edge keeps its end points in x1 to y2. Two vertices on a closed path give an
  // edge there and one back.
  EXPECT_EQ((std::vector<double>{poly[0].x1, poly[0].y1, poly[0].x2, poly[0].y2}),
            (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ((std::vector<double>{poly[1].x1, poly[1].y1, poly[1].x2, poly[1].y2}),
            (std::vector<double>{3, 4, 1, 2}));
}

TEST_F(DxfFinishers, HatchWithoutBoundaryAndHatchStateDoesNotCarryOver) {
  feedEntities(reader, store,
               {{0, "HATCH"}, {100, "AcDbHatch"}, {30, "2"}, {91, "1"}, {92, "2"}, {93, "2"}, {10, "1"},
                {20, "1"}, {10, "2"}, {20, "2"},
                {0, "HATCH"}, {100, "AcDbHatch"}, {10, "3"}, {20, "3"}});
  const auto* second = entity<DXF_HatchData>(store, 1);
  ASSERT_NE(second, nullptr);
  // The first hatch announced one path and the elevation 2; neither may show up in the second,
  // whose group 10 opens no path either.
  EXPECT_EQ(second->loopCount(), 0);
  EXPECT_EQ(second->elevation(), 0.0);
}

}  // namespace
