// Entity records: defaults, copies, the polyline tests and the bounds of
// the sequence accessors.
#include "dxf/DXF_Data.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

template <class T>
void expectFreshBase() {
  T record;
  const DXF_Data& d = record;
  DXF_Vector3 n = d.extrusion().direction();
  EXPECT_EQ(n.x, 0.0);
  EXPECT_EQ(n.y, 0.0);
  EXPECT_EQ(n.z, 1.0);
  EXPECT_EQ(d.extrusion().elevation(), 0.0);
  EXPECT_EQ(d.thickness(), 0.0);
  EXPECT_EQ(d.layer(), "");
}

TEST(DxfRecords, FreshRecordsOfEveryKindHaveTheBaseDefaults) {
  expectFreshBase<DXF_PointData>();
  expectFreshBase<DXF_LineData>();
  expectFreshBase<DXF_ArcData>();
  expectFreshBase<DXF_CircleData>();
  expectFreshBase<DXF_EllipseData>();
  expectFreshBase<DXF_LWPolylineData>();
  expectFreshBase<DXF_PolygonData>();
  expectFreshBase<DXF_SplineData>();
  expectFreshBase<DXF_3DFaceData>();
  expectFreshBase<DXF_HatchData>();
  expectFreshBase<DXF_LayerData>();
  DXF_Extrusion e;
  EXPECT_EQ(e.direction().z, 0.0);
  EXPECT_EQ(e.elevation(), 0.0);
}

TEST(DxfRecords, DefaultAttributesAndPolylineDefaults) {
  DXF_Attributes a;
  EXPECT_EQ(a.layer(), "");
  EXPECT_EQ(a.color(), 0);
  EXPECT_EQ(a.width(), 0);
  EXPECT_EQ(a.lineType(), "BYLAYER");
  DXF_LWPolylineData p;
  EXPECT_EQ(p.vertexCount(), 0);
  EXPECT_EQ(p.flags(), 0);
  EXPECT_TRUE(p.vertices().empty());
  EXPECT_TRUE(p.hasConstantWidth());
  EXPECT_EQ(p.constantWidth(), 0.0);
  DXF_HatchEdgeData edge;
  EXPECT_EQ(edge.type, 1);
  EXPECT_TRUE(edge.ignored);
  EXPECT_EQ(edge.ratio, 1.0);
  EXPECT_TRUE(edge.ccw);
}

TEST(DxfRecords, CopiesCarryEveryFieldAlsoThroughTheBase) {
  DXF_LWPolylineData p;
  p.setExtrusion(DXF_Extrusion(DXF_Vector3(0, 0, -1), 0.0));
  p.setLayer("Top");
  p.setThickness(0.25);
  p.setElevation(3.5);
  p.setFlags(1);
  p.addVertex(DXF_PolylineVertex(1, 2, 0.5, 0.1, 0.2));
  std::unique_ptr<DXF_Data> copy = std::make_unique<DXF_LWPolylineData>(p);
  p.setVertex(0, DXF_PolylineVertex(9, 9));
  auto* c = dynamic_cast<DXF_LWPolylineData*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->extrusion().direction().z, -1.0);
  EXPECT_EQ(c->layer(), "Top");
  EXPECT_EQ(c->thickness(), 0.25);
  EXPECT_EQ(c->elevation(), 3.5);
  EXPECT_EQ(c->vertex(0).x, 1.0);
  EXPECT_EQ(c->vertex(0).endWidth, 0.2);

  DXF_HatchData h;
  h.setExtrusion(DXF_Extrusion(DXF_Vector3(0, 0, -1), 0.0));
  h.setLayer("Fill");
  h.setElevation(-2.0);
  DXF_HatchLoopData loop(2);
  DXF_HatchEdgeData e;
  e.type = 2;
  e.radius = 4.0;
  loop.addEdge(e);
  h.setLoops({loop});
  DXF_HatchData hc(h);
  EXPECT_EQ(hc.extrusion().direction().z, -1.0);
  EXPECT_EQ(hc.layer(), "Fill");
  EXPECT_EQ(hc.elevation(), -2.0);
  ASSERT_EQ(hc.loops().size(), 1u);
  EXPECT_EQ(hc.loops()[0].edgeCount(), 2);
  ASSERT_EQ(hc.loops()[0].edges().size(), 3u);
  EXPECT_EQ(hc.loops()[0].edges()[2].radius, 4.0);
}

struct CircleCase {
  int vertexCount;
  std::vector<double> bulges;
  bool circle;
};

TEST(DxfRecords, IsCircleTable) {
  const CircleCase cases[] = {
      {2, {1.0, 0.9999995}, true}, {2, {-1.0, -1.0}, false}, {2, {1.0, 0.99}, false},
      {3, {1.0, 1.0, 1.0}, false}, {2, {1.0}, false},        {2, {1.0000009, 1.0}, true},
  };
  for (const CircleCase& c : cases) {
    DXF_LWPolylineData p;
    for (double b : c.bulges) p.addVertex(DXF_PolylineVertex(0, 0, b));
    p.setVertexCount(c.vertexCount);
    EXPECT_EQ(p.isCircle(), c.circle) << "vertexCount " << c.vertexCount << " first bulge " << c.bulges[0];
  }
}

TEST(DxfRecords, IsStraightAndHasWidth) {
  DXF_LWPolylineData p;
  EXPECT_TRUE(p.isStraight());
  p.addVertex(DXF_PolylineVertex(0, 0, 1e-6));
  EXPECT_TRUE(p.isStraight());
  p.addVertex(DXF_PolylineVertex(1, 0, -2e-6));
  EXPECT_FALSE(p.isStraight());

  const struct {
    bool constant;
    double width;
    bool wide;
  } widths[] = {{true, 0.0, false}, {true, 1e-6, false}, {true, 2e-6, true}, {false, 0.0, true}};
  for (const auto& w : widths) {
    DXF_LWPolylineData q;
    q.setHasConstantWidth(w.constant);
    q.setConstantWidth(w.width);
    EXPECT_EQ(q.hasWidth(), w.wide) << w.constant << " " << w.width;
  }
}

TEST(DxfRecords, SequenceAccessorsStayInBounds) {
  DXF_LWPolylineData p;
  p.addVertex(DXF_PolylineVertex(1, 1));
  p.setVertex(1, DXF_PolylineVertex(5, 5));
  p.setVertex(-1, DXF_PolylineVertex(5, 5));
  ASSERT_EQ(p.vertices().size(), 1u);
  EXPECT_EQ(p.vertex(0).x, 1.0);
  EXPECT_THROW(p.vertex(1), std::out_of_range);
  EXPECT_THROW(p.vertex(-1), std::out_of_range);
  DXF_PolygonData g;
  EXPECT_THROW(g.vertex(0), std::out_of_range);
  g.setVertices({DXF_PolylineVertex(1, 2), DXF_PolylineVertex(3, 4)});
  EXPECT_EQ(g.vertexCount(), 2);
  g.setVertices({});
  EXPECT_EQ(g.vertexCount(), 0);
  DXF_SplineData s;
  s.addFitPoint(DXF_Vector3(1, 2, 3));
  EXPECT_EQ(s.fitPoint(0).z, 3.0);
  EXPECT_THROW(s.fitPoint(1), std::out_of_range);
  EXPECT_EQ(s.fitCount(), 0);
  DXF_HatchData h;
  h.setLoops({DXF_HatchLoopData(1)});
  h.setLoops({});
  EXPECT_EQ(h.loopCount(), 0);
  EXPECT_TRUE(h.loops().empty());
}

TEST(DxfRecords, FaceCornersAndLayerName) {
  DXF_3DFaceData f(0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 3);
  DXF_Vector3 corners[4];
  EXPECT_EQ(f.getCorners(corners), 4);
  EXPECT_EQ(corners[2].y, 1.0);
  EXPECT_EQ(corners[3].x, 1.0);
  EXPECT_EQ(f.flags(), 3);
  DXF_LayerData layer;
  layer.setName("Copper Top");
  EXPECT_EQ(layer.getName(), "Copper Top");
  EXPECT_EQ(layer.name(), "Copper Top");
}

}  // namespace
