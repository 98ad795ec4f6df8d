// Wide polylines: segment outlines, mitres, polygon clean-up, wide arcs
// and circles, and what the LWPOLYLINE finisher hands on; the worked
// examples, area identities, and closed simple outlines on random tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dxf/DXF_Reader.h"
#include "dxf_geometry_support.h"
#include "dxf_test_support.h"

namespace {

using dxfgeo::P;
using dxftest::LoggingStore;

struct Track {
  Track() = default;
  Track(std::vector<DXF_PolylineVertex> v, bool c, double w) : vertices(std::move(v)), closed(c), constantWidth(w) {}
  std::vector<DXF_PolylineVertex> vertices;  // x, y, bulge, start and end width
  bool closed = false;
  double constantWidth = -1.0;  // >= 0: group 43 instead of 40/41
};

std::string num(double v) { return dxftest::num(v); }

// Reads the track as one LWPOLYLINE entity.
void readTrack(const Track& t, LoggingStore& store) {
  DXF_Reader reader;
  ASSERT_TRUE(reader.allocateValues());
  std::vector<std::pair<int, std::string>> g = {{0, "LWPOLYLINE"},
                                                {8, "Tracks"},
                                                {90, std::to_string(t.vertices.size())},
                                                {70, t.closed ? "1" : "0"}};
  if (t.constantWidth >= 0.0) g.push_back({43, num(t.constantWidth)});
  for (const DXF_PolylineVertex& v : t.vertices) {
    g.push_back({10, num(v.x)});
    g.push_back({20, num(v.y)});
    if (t.constantWidth < 0.0) {
      g.push_back({40, num(v.startWidth)});
      g.push_back({41, num(v.endWidth)});
    }
    if (v.bulge != 0.0) g.push_back({42, num(v.bulge)});
  }
  g.push_back({0, "EOF"});
  for (const auto& p : g) reader.dispatchGroup(store, p.first, p.second);
}

template <class T>
std::vector<const T*> recordsOf(const DXF_CreationClass& store) {
  std::vector<const T*> out;
  for (const auto& e : store.entities())
    if (auto* r = dynamic_cast<const T*>(e.get())) out.push_back(r);
  return out;
}

double polygonArea(const DXF_PolygonData& g) {
  double a = 0.0;
  for (const auto& loop : dxfgeo::loopsOf(g.vertices())) a += dxfgeo::signedArea(loop);
  return a;
}

double hatchArea(const DXF_HatchData& h) {
  // Loops combine even-odd: nested loops are holes.
  double a = 0.0;
  for (const auto& loop : h.loops()) {
    dxfgeo::LoopChain c = dxfgeo::chain(loop);
    EXPECT_TRUE(c.closed);
    a = (a == 0.0) ? std::fabs(c.area) : a - std::fabs(c.area);
  }
  return a;
}

std::vector<P> pointsOf(const DXF_PolygonData& g) {
  std::vector<P> out;
  for (const auto& v : g.vertices()) out.push_back({v.x, v.y});
  return out;
}

void expectPoints(const std::vector<P>& got, const std::vector<P>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
  }
}

TEST(DxfWideOutline, SegmentOutlines) {
  WideSegmentOutline h = DXF_Reader::straightSegmentOutline(DXF_PolylineVertex(0, 0, 0, 2, 2), DXF_PolylineVertex(1, 0));
  auto pt = [](DXF_Point2 q) { return P{q.x, q.y}; };
  expectPoints({pt(h.R1()), pt(h.R2()), pt(h.L1()), pt(h.L2())}, {{0, -1}, {1, -1}, {0, 1}, {1, 1}}, "horizontal");
  EXPECT_EQ(h.centreSlope(), 0.0);
  EXPECT_NEAR(h.rightSlope(), 0.0, 1e-9);
  EXPECT_NEAR(h.leftSlope(), 0.0, 1e-9);
  WideSegmentOutline v = DXF_Reader::straightSegmentOutline(DXF_PolylineVertex(0, 0, 0, 2, 2), DXF_PolylineVertex(0, 1));
  EXPECT_EQ(v.centreSlope(), 1e10);
  EXPECT_NEAR(v.R1().x, 1.0, 1e-9);
  EXPECT_NEAR(v.R2().x, 1.0, 1e-9);
  EXPECT_NEAR(v.L1().x, -1.0, 1e-9);
  WideSegmentOutline g = DXF_Reader::straightSegmentOutline(DXF_PolylineVertex(0, 0, 0, 2, 4), DXF_PolylineVertex(4, 0));
  EXPECT_NEAR(g.R2().y, -2.0, 1e-9);
  EXPECT_NEAR(g.L2().y, 2.0, 1e-9);
  EXPECT_NEAR(g.rightSlope(), -0.25, 1e-9);
  EXPECT_NEAR(g.leftSlope(), 0.25, 1e-9);
  // Travel to -x: the right side is +y.
  WideSegmentOutline back = DXF_Reader::straightSegmentOutline(DXF_PolylineVertex(1, 0, 0, 2, 2), DXF_PolylineVertex(0, 0));
  EXPECT_NEAR(back.R1().y, 1.0, 1e-9);
  EXPECT_NEAR(back.L2().y, -1.0, 1e-9);
}

TEST(DxfWideOutline, CrossingsAndDistances) {
  const struct {
    P a, b, c, d;
    P point;
    bool flag;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, true},
      {{0, 0}, {2, 0}, {1, -1}, {1, 1}, {1.0000000001, 0}, true},
      {{0, 0}, {2, 0}, {1, 0}, {1, 2}, {1, 0}, false},
      {{0, 0}, {2, 0}, {3, -1}, {3, 1}, {3.0000000001, 0}, false},
  };
  for (const auto& c : cases) {
    DXF_Crossing x = DXF_Reader::crossSegments({c.a.x, c.a.y}, {c.b.x, c.b.y}, {c.c.x, c.c.y}, {c.d.x, c.d.y});
    EXPECT_EQ(x.accepted, c.flag) << c.c.x << "," << c.c.y;
    EXPECT_NEAR(x.point.x, c.point.x, 1e-12);
    EXPECT_NEAR(x.point.y, c.point.y, 1e-12);
  }
  EXPECT_DOUBLE_EQ(DXF_Reader::distanceToLine({3, 4}, {0, 0}, {10, 0}), 4.0);
  EXPECT_NEAR(DXF_Reader::distanceToLine({3, 4}, {0, 0}, {0, 10}), 2.9999999996, 1e-10);
  EXPECT_DOUBLE_EQ(DXF_Reader::distanceToLine({3, 4}, {0, 0}, {0, 0}), 5.0);

  // Perpendicular edges always mitre; parallel ones never meet; a very
  // sharp corner far outside the box is refused.
  EXPECT_TRUE(DXF_Reader::intersectEdgeLines({0, 0}, {1, 0}, {5, 5}, {5, 6}).accepted);
  EXPECT_FALSE(DXF_Reader::intersectEdgeLines({0, 0}, {1, 0}, {0, 1}, {1, 1.0000001}).accepted);
  const double t = 170.0 * M_PI / 180.0;
  DXF_Crossing sharp = DXF_Reader::intersectEdgeLines({-10, -1}, {-1, -1}, {-1 + 0, -1 + 0.1},
                                                      {-1 + 9 * std::cos(t), -1 + 0.1 + 9 * std::sin(t)});
  EXPECT_FALSE(sharp.accepted);

  // The cap of a half-circle arc lies on its chord.
  auto cap = DXF_Reader::arcChordCap(DXF_PolylineVertex(1, 1, 1.0, 0.5, 0.5), DXF_PolylineVertex(3, 2));
  for (const auto& p : cap) EXPECT_NEAR((p.y - 1.0) - 0.5 * (p.x - 1.0), 0.0, 1e-12);
  EXPECT_LT(cap[0].x, cap[1].x);
  EXPECT_NEAR(std::hypot(cap[1].x - cap[0].x, cap[1].y - cap[0].y), 0.5, 1e-12);
  EXPECT_TRUE(DXF_Reader::isLeftTurningArc(DXF_PolylineVertex(0, 0, 2e-6)));
  EXPECT_FALSE(DXF_Reader::isLeftTurningArc(DXF_PolylineVertex(0, 0, -1.0)));
}

TEST(DxfWideOutline, WorkedPolygonExamples) {
  const double a = 6.0, b = 4.0, hw = 0.5;
  struct Case {
    const char* name;
    Track track;
    std::vector<P> points;
  };
  const std::vector<Case> cases = {
      {"open L", {{{0, 0}, {a, 0}, {a, b}}, false, 2 * hw},
       {{0, -hw}, {a + hw, -hw}, {a + hw, b}, {a - hw, b}, {a - hw, hw}, {0, hw}}},
      {"closed rectangle ring", {{{0, 0}, {a, 0}, {a, b}, {0, b}}, true, 2 * hw},
       {{-hw, -hw}, {a + hw, -hw}, {a + hw, b + hw}, {-hw, b + hw}, {-hw, -hw}, {hw, hw}, {hw, b - hw},
        {a - hw, b - hw}, {a - hw, hw}, {hw, hw}}},
      {"one segment: the quadrilateral", {{{0, 0}, {4, 0}}, false, 1.0}, {{0, -0.5}, {4, -0.5}, {4, 0.5}, {0, 0.5}}},
  };
  for (const Case& c : cases) {
    LoggingStore store;
    readTrack(c.track, store);
    auto polygons = recordsOf<DXF_PolygonData>(store);
    ASSERT_EQ(polygons.size(), 1u) << c.name;
    expectPoints(pointsOf(*polygons[0]), c.points, c.name);
    EXPECT_EQ(polygons[0]->layer(), "Tracks");
  }
}

TEST(DxfWideOutline, WorkedArcExamples) {
  auto loopsOf = [](std::vector<DXF_PolylineVertex> v, int flags, double width) {
    DXF_LWPolylineData p;
    for (const auto& x : v) p.addVertex(x);
    p.setVertexCount(static_cast<int>(v.size()));
    p.setFlags(flags);
    p.setConstantWidth(width);
    return p.outlineSegment();
  };
  auto closed = loopsOf({{0, 0, 1}, {2, 0, 1}}, 1, 0.5);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].edges()[0].radius, 1.25);
  EXPECT_EQ(closed[1].edges()[0].radius, 0.75);
  EXPECT_EQ(closed[0].edges()[0].cx, 1.0);
  EXPECT_EQ(closed[0].edges()[0].angle2, 360.0);
  auto disc = loopsOf({{0, 0, 1}, {2, 0, 1}}, 1, 2.0);
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_EQ(disc[0].edges()[0].radius, 2.0);
  // A width beyond the diameter is a disc too, never a negative radius.
  auto wider = loopsOf({{0, 0, 1}, {2, 0, 1}}, 1, 3.0);
  ASSERT_EQ(wider.size(), 1u);
  EXPECT_EQ(wider[0].edges()[0].radius, 2.5);

  auto open = loopsOf({{0, 0, 1}, {2, 0, 1}}, 0, 0.5);
  ASSERT_EQ(open.size(), 1u);
  const auto& e = open[0].edges();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].type, 2);
  EXPECT_NEAR(e[0].cx, 1.0, 1e-12);
  EXPECT_NEAR(e[0].cy, 0.0, 1e-12);
  EXPECT_NEAR(e[0].radius, 1.25, 1e-12);
  EXPECT_NEAR(e[0].angle1, 180.0, 1e-9);
  EXPECT_NEAR(e[0].angle2, 360.0, 1e-9);
  EXPECT_EQ((std::vector<double>{double(e[1].type), e[1].x1, e[1].y1, e[1].x2, e[1].y2}),
            (std::vector<double>{1, 2.25, 0, 1.75, 0}));
  EXPECT_EQ(e[2].type, 2);
  EXPECT_NEAR(e[2].radius, 0.75, 1e-12);
  EXPECT_NEAR(e[2].angle1, 180.0, 1e-9);
  EXPECT_NEAR(e[2].angle2, 360.0, 1e-9);
  EXPECT_EQ((std::vector<double>{double(e[3].type), e[3].x1, e[3].y1, e[3].x2, e[3].y2}),
            (std::vector<double>{1, 0.25, 0, -0.25, 0}));
  // Vertical chord: the half circle starts at 270 degrees.
  auto vertical = loopsOf({{0, 0, 1}, {0, 2, 1}}, 0, 0.5);
  EXPECT_NEAR(vertical[0].edges()[0].angle1, 270.0, 1e-9);
  EXPECT_NEAR(vertical[0].edges()[0].angle2, 450.0, 1e-9);
  // A clockwise half circle (bulge -1) lies on the other side of the chord.
  auto cw = loopsOf({{0, 0, -1}, {2, 0, 1}}, 0, 0.5);
  EXPECT_NEAR(cw[0].edges()[0].angle1, 0.0, 1e-9);
  EXPECT_NEAR(cw[0].edges()[0].angle2, 180.0, 1e-9);
}

TEST(DxfWideOutline, WhatTheFinisherHandsOn) {
  struct Case {
    const char* name;
    Track track;
    std::vector<std::string> callbacks;
  };
  const std::vector<Case> cases = {
      {"no width", {{{0, 0}, {1, 0, 0.5}, {2, 1}}, false, -2}, {"entityEnd", "polyline"}},
      {"constant width 5e-7", {{{0, 0}, {1, 0}}, false, 5e-7}, {"entityEnd", "polyline"}},
      {"constant width 2e-6", {{{0, 0}, {1, 0}}, false, 2e-6}, {"entityEnd", "polygon"}},
      {"all widths 0", {{{0, 0}, {1, 0, 0.5}, {2, 1}}, true, -1}, {"entityEnd", "polyline"}},
      {"wide then thin", {{{0, 0, 0, 0.5, 0.5}, {5, 0}, {5, 5}}, false, -1}, {"entityEnd", "polyline", "polygon"}},
      // Without width the circle is its closed outline, as a CIRCLE (a ring
      // of two equal radii would enclose nothing).
      {"two half circles", {{{0, 0, 1, 0, 0}, {2, 0, 1}}, false, -2}, {"entityEnd", "polyline"}},
      {"two half circles, width 0.5", {{{0, 0, 1, 0, 0}, {2, 0, 1}}, false, 0.5}, {"entityEnd", "hatch"}},
      // A negative width is no width, as for the other segments.
      {"two half circles, widths -0.5", {{{0, 0, 1, -0.5, -0.5}, {2, 0, 1, -0.5, -0.5}}, false, -1},
       {"entityEnd", "polyline"}},
      {"closed, wide arc closing", {{{0, 0, 0, 1, 1}, {5, 0, 0, 1, 1}, {5, 5, 0.5, 1, 1}}, true, -1},
       {"entityEnd", "polygon", "hatch"}},
      {"last bulge of an open polyline", {{{0, 0}, {5, 0}, {5, 5, 0.7}}, false, 1.0}, {"entityEnd", "polygon"}},
  };
  for (const Case& c : cases) {
    Track t = c.track;
    if (t.constantWidth == -2) {
      // No width group at all.
      t.constantWidth = 0.0;
    }
    LoggingStore store;
    if (c.track.constantWidth == -2) {
      DXF_Reader reader;
      ASSERT_TRUE(reader.allocateValues());
      std::vector<std::pair<int, std::string>> g = {{0, "LWPOLYLINE"}, {90, std::to_string(t.vertices.size())}};
      for (const auto& v : t.vertices) {
        g.push_back({10, num(v.x)});
        g.push_back({20, num(v.y)});
        if (v.bulge != 0.0) g.push_back({42, num(v.bulge)});
      }
      g.push_back({0, "EOF"});
      for (const auto& p : g) reader.dispatchGroup(store, p.first, p.second);
    } else {
      readTrack(t, store);
    }
    EXPECT_EQ(store.log, c.callbacks) << c.name;
  }

  // All widths 0 on a closed polyline: one open thin polyline over every
  // segment, back at vertex 0, bulges kept.
  LoggingStore store;
  readTrack({{{0, 0}, {1, 0, 0.5}, {2, 1}}, true, -1}, store);
  auto thin = recordsOf<DXF_LWPolylineData>(store);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0]->flags(), 0);
  ASSERT_EQ(thin[0]->vertexCount(), 4);
  EXPECT_EQ(thin[0]->vertex(3).x, 0.0);
  EXPECT_EQ(thin[0]->vertex(1).bulge, 0.5);
  EXPECT_EQ(thin[0]->layer(), "Tracks");

  // Closed, two vertices, the first segment an arc and the closing one
  // straight: the straight band's quadrilateral and the arc's hatch.
  LoggingStore two;
  readTrack({{{0, 0, 0.5}, {4, 0}}, true, 1.0}, two);
  EXPECT_EQ(two.log, (std::vector<std::string>{"entityEnd", "polygon", "hatch"}));
  auto band = recordsOf<DXF_PolygonData>(two);
  ASSERT_EQ(band.size(), 1u);
  expectPoints(pointsOf(*band[0]), {{4, 0.5}, {0, 0.5}, {0, -0.5}, {4, -0.5}}, "closing band");

  // Wide first segment, thin second: the thin polyline covers the second
  // segment only, the polygon the first only.
  LoggingStore mixed;
  readTrack({{{0, 0, 0, 0.5, 0.5}, {5, 0}, {5, 5}}, false, -1}, mixed);
  auto part = recordsOf<DXF_LWPolylineData>(mixed);
  ASSERT_EQ(part.size(), 1u);
  ASSERT_EQ(part[0]->vertexCount(), 2);
  EXPECT_EQ(part[0]->vertex(0).x, 5.0);
  EXPECT_EQ(part[0]->vertex(1).y, 5.0);
  auto quad = recordsOf<DXF_PolygonData>(mixed);
  ASSERT_EQ(quad.size(), 1u);
  expectPoints(pointsOf(*quad[0]), {{0, -0.25}, {5, -0.25}, {5, 0.25}, {0, 0.25}}, "wide then thin");
}

TEST(DxfWideOutline, RefusedCornersSplitTheOutline) {
  // Left turns on long segments: 150 degrees is mitred, 160 is split into
  // two polygons.  A right turn of 160 degrees is not split.
  const struct {
    double turn;
    size_t polygons;
  } cases[] = {{150, 1}, {160, 2}, {-160, 1}};
  for (const auto& c : cases) {
    const double t = c.turn * M_PI / 180.0;
    Track track{{{0, 0}, {20, 0}, {20 + 20 * std::cos(t), 20 * std::sin(t)}}, false, 1.0};
    LoggingStore store;
    readTrack(track, store);
    auto polygons = recordsOf<DXF_PolygonData>(store);
    EXPECT_EQ(polygons.size(), c.polygons) << c.turn;
    double area = 0.0;
    for (const auto* g : polygons) {
      area += polygonArea(*g);
      EXPECT_EQ(dxfgeo::simplicityFault(dxfgeo::loopsOf(g->vertices())), "") << c.turn;
    }
    if (c.polygons == 2) {
      EXPECT_NEAR(area, 40.0, 1e-9) << c.turn;  // two square-ended bands
    } else if (c.turn < 0) {
      // The outer side is bevelled: length x width, less the inner overlap
      // that the two bands share (h^2 tan(phi/2)), plus the bevel triangle
      // (h^2 sin(phi) / 2), h the half width and phi the turn.
      const double h = 0.5, phi = -t;
      EXPECT_NEAR(area, 40.0 - h * h * std::tan(phi / 2) + 0.5 * h * h * std::sin(phi), 1e-9) << c.turn;
    } else {
      EXPECT_NEAR(area, 40.0, 1e-9) << c.turn;  // mitred
    }
  }
}

// Area of a straight wide polyline with mitred joins: length x width (the
// mitre adds on the outer side what it cuts on the inner side); a ring:
// perimeter x width.
TEST(DxfWideOutline, AreaOfStraightTracks) {
  struct Case {
    const char* name;
    std::vector<P> points;
    bool closed;
    double width;
  };
  const std::vector<Case> cases = {
      {"one segment", {{0, 0}, {7, 3}}, false, 0.4},
      {"L", {{0, 0}, {10, 0}, {10, 5}}, false, 0.5},
      {"right L", {{0, 0}, {10, 0}, {10, -5}}, false, 0.5},
      {"zigzag 45 and 120", {{0, 0}, {10, 0}, {17, 7}, {12, 15}, {20, 18}}, false, 0.3},
      {"vertical start", {{0, 0}, {0, 10}, {8, 12}, {8, 20}}, false, 0.25},
      {"rectangle ring", {{0, 0}, {12, 0}, {12, 7}, {0, 7}}, true, 0.6},
      {"triangle ring", {{0, 0}, {20, 0}, {8, 14}}, true, 0.5},
      {"pentagon ring", {{0, 0}, {10, -2}, {16, 6}, {8, 13}, {-2, 8}}, true, 1.0},
  };
  for (const auto& c : cases) {
    Track t;
    t.closed = c.closed;
    t.constantWidth = c.width;
    double length = 0.0;
    for (size_t i = 0; i < c.points.size(); ++i) {
      t.vertices.emplace_back(c.points[i].x, c.points[i].y);
      if (i + 1 < c.points.size() || c.closed) {
        const P& q = c.points[(i + 1) % c.points.size()];
        length += std::hypot(q.x - c.points[i].x, q.y - c.points[i].y);
      }
    }
    LoggingStore store;
    readTrack(t, store);
    auto polygons = recordsOf<DXF_PolygonData>(store);
    ASSERT_EQ(polygons.size(), 1u) << c.name;
    const double expected = length * c.width;
    EXPECT_NEAR(polygonArea(*polygons[0]), expected, 1e-9 * expected) << c.name;
  }
}

// Area of a wide arc: (r_out^2 - r_in^2) theta / 2 with theta = 4 atan(b);
// of a two-vertex circle: pi (r_out^2 - r_in^2).
TEST(DxfWideOutline, AreaOfWideArcsAndCircles) {
  const double w = 0.6;
  for (double b : {1.0, -1.0, 0.5, -0.5, 0.1, -0.1}) {
    const P p0{1.0, 2.0}, p1{6.0, 4.0};
    const double d = std::hypot(p1.x - p0.x, p1.y - p0.y), theta = 4.0 * std::atan(b);
    const double r = d / (2.0 * std::sin(std::fabs(theta) / 2.0));
    LoggingStore store;
    readTrack({{{p0.x, p0.y, b}, {p1.x, p1.y}}, false, w}, store);
    auto hatches = recordsOf<DXF_HatchData>(store);
    ASSERT_EQ(hatches.size(), 1u) << b;
    ASSERT_EQ(hatches[0]->loops().size(), 1u) << b;
    const double expected = (std::pow(r + w / 2, 2) - std::pow(r - w / 2, 2)) * std::fabs(theta) / 2.0;
    EXPECT_NEAR(hatchArea(*hatches[0]), expected, 1e-9 * expected) << b;
    // The band lies on the side the bulge bends to: its mid point is the
    // arc's middle, at the sagitta from the chord.
    const auto& outer = hatches[0]->loops()[0].edges()[0];
    const double mid = (outer.angle1 + outer.angle2) / 2.0 * M_PI / 180.0;
    P m{outer.cx + r * std::cos(mid), outer.cy + r * std::sin(mid)};
    const double side = (p1.x - p0.x) * (m.y - p0.y) - (p1.y - p0.y) * (m.x - p0.x);
    EXPECT_LT(side * b, 0.0) << "a positive bulge bends to the right of travel: " << b;
    EXPECT_NEAR(std::fabs(side) / d, std::fabs(b) * d / 2.0, 1e-9) << b;
  }
  {
    // A wide arc whose width reaches past its centre is a sector of a disc.
    LoggingStore store;
    readTrack({{{0, 0, 0.5}, {5, 0}}, false, 9.0}, store);
    auto hatches = recordsOf<DXF_HatchData>(store);
    ASSERT_EQ(hatches.size(), 1u);
    const double theta = 4.0 * std::atan(0.5), r = 5.0 / (2.0 * std::sin(theta / 2.0)), ro = r + 4.5;
    EXPECT_NEAR(hatchArea(*hatches[0]), ro * ro * theta / 2.0, 1e-9 * ro * ro);
    EXPECT_EQ(dxfgeo::simplicityFault({dxfgeo::chain(hatches[0]->loops()[0]).ring}), "");
  }
  // Widths 4 and 5 fill the circle: a disc.
  for (double width : {0.5, 1.5, 4.0, 5.0}) {
    LoggingStore store;
    readTrack({{{0, 0, 1}, {4, 0, 1}}, true, width}, store);
    auto hatches = recordsOf<DXF_HatchData>(store);
    ASSERT_EQ(hatches.size(), 1u);
    EXPECT_EQ(hatches[0]->loops().size(), width < 4.0 ? 2u : 1u) << width;
    const double ro = 2.0 + width / 2, ri = std::max(0.0, 2.0 - width / 2);
    const double expected = M_PI * (ro * ro - ri * ri);
    EXPECT_NEAR(hatchArea(*hatches[0]), expected, 1e-9 * expected) << width;
  }
}

// Random tracks: an x-monotone centre line (every heading within 80 degrees
// of +x, so it never crosses itself and corners up to 160 degrees occur),
// segments at least four widths long, per-vertex widths that change along
// and across vertices, zero-width stretches and arcs of bulge up to 1 in
// either sense; and closed star-shaped rings.
Track randomTrack(std::mt19937& rng, bool closed) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Track t;
  t.closed = closed;
  const int n = 2 + static_cast<int>(u(rng) * 49);
  const double wmax = 0.5;
  if (closed) {
    const int m = std::max(n, 3);
    const double radius = 4.0 * wmax * m / 3.0;
    for (int i = 0; i < m; ++i) {
      const double a = 2 * M_PI * (i + 0.4 * u(rng)) / m, r = radius * (1.0 + 0.3 * u(rng));
      t.vertices.emplace_back(r * std::cos(a), r * std::sin(a));
    }
  } else {
    P p{0, 0};
    for (int i = 0; i < n; ++i) {
      t.vertices.emplace_back(p.x, p.y);
      const double heading = (u(rng) * 2 - 1) * 80.0 * M_PI / 180.0, length = 4.0 * wmax * (1.0 + 2.0 * u(rng));
      p = {p.x + length * std::cos(heading), p.y + length * std::sin(heading)};
    }
  }
  for (auto& v : t.vertices) {
    const double kind = u(rng);
    v.startWidth = kind < 0.1 ? 0.0 : 0.05 + (wmax - 0.05) * u(rng);
    v.endWidth = kind < 0.1 ? 0.0 : (u(rng) < 0.5 ? v.startWidth : 0.05 + (wmax - 0.05) * u(rng));
    if (!closed && u(rng) < 0.25) v.bulge = (u(rng) * 2 - 1);
  }
  return t;
}

void expectClosedAndSimple(const LoggingStore& store, const std::string& what) {
  for (const auto* g : recordsOf<DXF_PolygonData>(store)) {
    auto loops = dxfgeo::loopsOf(g->vertices());
    ASSERT_FALSE(loops.empty()) << what;
    EXPECT_EQ(dxfgeo::simplicityFault(loops), "") << what << ": " << dxftest::dump(store);
    EXPECT_GT(dxfgeo::signedArea(loops[0]), 0.0) << what << ": the outer loop runs counter-clockwise";
  }
  for (const auto* h : recordsOf<DXF_HatchData>(store)) {
    for (const auto& loop : h->loops()) {
      dxfgeo::LoopChain c = dxfgeo::chain(loop);
      EXPECT_TRUE(c.closed) << what;
      EXPECT_EQ(dxfgeo::simplicityFault({c.ring}), "") << what;
    }
  }
}

TEST(DxfWideOutline, TheSimplicityCheckSeesCrossingsAndFolds) {
  EXPECT_EQ(dxfgeo::simplicityFault({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), "");
  EXPECT_NE(dxfgeo::simplicityFault({{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}), "");
  EXPECT_NE(dxfgeo::simplicityFault({{{0, 0}, {2, 0}, {1, 0}, {1, 1}}}), "");
  EXPECT_NE(dxfgeo::simplicityFault({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {5, 1}, {5, 2}}}), "");
  EXPECT_EQ(dxfgeo::simplicityFault({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 2}, {2, 2}}}), "");
}

TEST(DxfWideOutline, RandomTracksGiveClosedSimpleOutlines) {
  std::mt19937 rng(20261227);
  size_t polygons = 0, hatches = 0, thin = 0, loops = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Track t = randomTrack(rng, trial % 4 == 3);
    LoggingStore store;
    readTrack(t, store);
    expectClosedAndSimple(store, "track " + std::to_string(trial));
    if (HasFailure()) break;
    polygons += recordsOf<DXF_PolygonData>(store).size();
    hatches += recordsOf<DXF_HatchData>(store).size();
    thin += recordsOf<DXF_LWPolylineData>(store).size();
    for (const auto* g : recordsOf<DXF_PolygonData>(store)) loops += dxfgeo::loopsOf(g->vertices()).size();
  }
  // The tracks do give every kind of outline.
  EXPECT_GT(polygons, 300u);
  EXPECT_GT(hatches, 300u);
  EXPECT_GT(thin, 100u);
  EXPECT_GT(loops, polygons);
  std::printf("random tracks: %zu polygons (%zu loops), %zu hatches, %zu thin polylines\n", polygons, loops, hatches,
              thin);
}

TEST(DxfWideOutline, SharpCornersGiveClosedSimpleOutlines) {
  for (double turn = 150.0; turn <= 178.0; turn += 4.0) {
    for (double sense : {1.0, -1.0}) {
      const double t = sense * turn * M_PI / 180.0;
      for (double w2 : {1.0, 0.4}) {
        Track track{{{0, 0, 0, 1.0, 1.0}, {20, 0, 0, w2, w2}, {20 + 20 * std::cos(t), 20 * std::sin(t), 0, 1, 1},
                     {40 * std::cos(t), 20 * std::sin(t) - 5 * sense}},
                    false, -1};
        LoggingStore store;
        readTrack(track, store);
        expectClosedAndSimple(store, "turn " + std::to_string(sense * turn));
      }
    }
  }
  // A slight turn where the width steps from 0.40 down to 0.27: the right
  // edges cross short of the vertex, and the fold that this leaves is cut
  // away.
  Track step{{{54.301214574600692, 14.609969573028852, 0, 0.093454208272039332, 0.093454208272039332},
              {56.291504407565014, 16.49117020091191, 0, 0.2567880080457145, 0.40386314791086991},
              {58.283499858712943, 18.681418222180284, 0, 0.26504655990758474, 0.20288877959214152},
              {60.833132834405916, 21.525225202713308, 0, 0.2061819946115897, 0.2061819946115897}},
             false, -1};
  LoggingStore store;
  readTrack(step, store);
  ASSERT_EQ(recordsOf<DXF_PolygonData>(store).size(), 1u);
  expectClosedAndSimple(store, "width step");

  // The same run behind a thin first segment: its clean-up measures the
  // folds against the run's own segments and gives the same outline.
  Track behind = step;
  behind.vertices.insert(behind.vertices.begin(), DXF_PolylineVertex(50.0, 12.0, 0, 0, 0));
  LoggingStore later;
  readTrack(behind, later);
  auto a = recordsOf<DXF_PolygonData>(store), b = recordsOf<DXF_PolygonData>(later);
  ASSERT_EQ(b.size(), 1u);
  expectPoints(pointsOf(*b[0]), pointsOf(*a[0]), "run from segment 1");
}

}  // namespace
