// A perfect conductor filling the half-space beyond a tilted plane, given to
// the edge averages as the material lines of a case would give it: the
// conformal edges, the perfect-conductor edges and the open areas of the
// conformal faces must follow the plane's crossings with the grid.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "materials/Case_Material.h"
#include "support/material_test_support.h"

namespace {

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

class ConformalPlaneTest : public MaterialGridTest {
 protected:
  // The metal fills n.x > d; nodes sit on whole coordinates (cell width 1).
  Vec n_{};
  double d_ = 0.0;
  static constexpr int kLast = 5;  // edges start on nodes 0 .. 5

  void SetPlane(Vec n, double d) {
    const double len = std::sqrt(Dot(n, n));
    for (double& v : n) v /= len;
    n_ = n;
    d_ = d;
  }
  double Level(const Vec& p) const { return Dot(n_, p) - d_; }

  // Open (vacuum) length of the edge from node (i, j, k) along axis, and the
  // crossing offset from the start node (-1 when the edge is not crossed).
  std::pair<double, double> Edge(int i, int j, int k, int axis) const {
    const Vec p0{double(i), double(j), double(k)};
    Vec p1 = p0;
    p1[axis] += 1.0;
    const double f0 = Level(p0), f1 = Level(p1);
    if (f0 <= 0 && f1 <= 0) return {1.0, -1.0};
    if (f0 > 0 && f1 > 0) return {0.0, -1.0};
    const double t = f0 / (f0 - f1);
    return {f0 > 0 ? 1.0 - t : t, t};
  }

  // Runs the edge average of every edge that starts on nodes 0 .. kLast, as
  // the receiver's line walk does: the material in force at the start node,
  // then a change at the crossing.
  void AverageAll() {
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i <= kLast; ++i)
        for (int j = 0; j <= kLast; ++j)
          for (int k = 0; k <= kLast; ++k) {
            const Vec p0{double(i), double(j), double(k)};
            const bool startPec = Level(p0) > 0;
            const double t = Edge(i, j, k, axis).second;
            EdgeSegmentNode nodes[2];
            for (EdgeSegmentNode& node : nodes) {
              node.value = {};
              node.value.axis = axis;
              node.value.eps = 1.0f;
              node.next = nullptr;
            }
            nodes[0].value.isPec = startPec ? 1 : 0;
            if (t >= 0) {
              nodes[0].next = &nodes[1];
              nodes[1].value.position = static_cast<float>(t);
              nodes[1].value.isPec = startPec ? 0 : 1;
            }
            E_Material_Edge_Average(axis, nodes, 0, 0.0f, 0, 0.0f, i, j, k);
          }
  }

  // Open area of the face normal to `normal` at node (i, j, k): the unit
  // square clipped by n.x <= d.
  double OpenArea(int normal, int i, int j, int k) const {
    const int t1 = (normal + 1) % 3, t2 = (normal + 2) % 3;
    const Vec p0{double(i), double(j), double(k)};
    auto at = [&](double u, double v) {
      Vec p = p0;
      p[t1] += u;
      p[t2] += v;
      return p;
    };
    std::vector<std::pair<double, double>> poly = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, out;
    for (std::size_t a = 0; a < poly.size(); ++a) {
      const auto p = poly[a], q = poly[(a + 1) % poly.size()];
      const double fp = Level(at(p.first, p.second)), fq = Level(at(q.first, q.second));
      if (fp <= 0) out.push_back(p);
      if ((fp <= 0) != (fq <= 0)) {
        const double s = fp / (fp - fq);
        out.push_back({p.first + s * (q.first - p.first), p.second + s * (q.second - p.second)});
      }
    }
    double area = 0;
    for (std::size_t a = 0; a < out.size(); ++a) {
      const auto p = out[a], q = out[(a + 1) % out.size()];
      area += p.first * q.second - q.first * p.second;
    }
    return std::fabs(area) / 2;
  }

  static std::map<std::tuple<int, int, int, int>, const Conformal_Edge*> Edges() {
    std::map<std::tuple<int, int, int, int>, const Conformal_Edge*> m;
    for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next)
      m[{e->i, e->j, e->k, e->axis}] = e;
    return m;
  }
  static const Conformal_Cell* Face(int normal, int i, int j, int k) {
    for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next)
      if (c->normal == normal && c->i == i && c->j == j && c->k == k) return c;
    return nullptr;
  }
  static bool IsPEC(int i, int j, int k, int axis) {
    const E_Material_Record* r = Material_CellMap[i][j][k];
    return r && r->sigma[axis] > Material_PECThreshold;
  }

  // No crossing may lie within l/20 of a node: there the averages drop the
  // short piece by design, which would blur the comparison with the exact
  // geometry.
  void ExpectClearOfNodes() const {
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i <= kLast; ++i)
        for (int j = 0; j <= kLast; ++j)
          for (int k = 0; k <= kLast; ++k) {
            const double t = Edge(i, j, k, axis).second;
            if (t >= 0) {
              ASSERT_TRUE(t > 0.052 && t < 0.948) << i << j << k << axis << " " << t;
            }
          }
  }
};

struct PlaneRow {
  const char* what;
  Vec normal;
  double d;
};

const PlaneRow kPlanes[] = {
    {"tilted on all three axes", {0.6, 0.3, 0.74}, 2.61},
    {"tilted on two axes", {0.0, 0.45, 0.89}, 2.91},
    {"steep on y", {0.2, 0.9, 0.4}, 4.03},
};

TEST_F(ConformalPlaneTest, ExactFractionsGiveTheCrossingsAndTheOpenAreas) {
  for (const PlaneRow& row : kPlanes) {
    Build(MaterialGridSpec{});
    Cli_Conformal = 1;
    SetPlane(row.normal, row.d);
    ExpectClearOfNodes();
    AverageAll();
    Conformal_ApplyPECEdges();
    const auto edges = Edges();
    int crossed = 0;
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i <= kLast; ++i)
        for (int j = 0; j <= kLast; ++j)
          for (int k = 0; k <= kLast; ++k) {
            const auto [open, t] = Edge(i, j, k, axis);
            const auto it = edges.find({i, j, k, axis});
            if (open == 0.0) {
              EXPECT_TRUE(IsPEC(i, j, k, axis)) << row.what;
              EXPECT_EQ(it, edges.end()) << row.what;
            } else if (t < 0) {
              EXPECT_FALSE(IsPEC(i, j, k, axis)) << row.what;
              EXPECT_EQ(it, edges.end()) << row.what;
            } else {
              ++crossed;
              EXPECT_FALSE(IsPEC(i, j, k, axis)) << row.what;
              ASSERT_NE(it, edges.end()) << row.what << " " << i << j << k << axis;
              EXPECT_NEAR(it->second->openFraction, open, 1e-6) << row.what;
            }
          }
    EXPECT_GT(crossed, 20) << row.what;
    // Every face of the H interior that a crossed edge bounds: its open
    // area, never less than the conformal factor's share.
    int faces = 0;
    for (int normal = 0; normal < 3; ++normal)
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
          for (int k = 1; k <= 4; ++k) {
            const Conformal_Cell* c = Face(normal, i, j, k);
            if (!c) continue;
            ++faces;
            const double want = std::max(double(Cli_ConformalFactor), OpenArea(normal, i, j, k));
            EXPECT_NEAR(c->area, want, 1e-5)
                << row.what << " face " << normal << " at " << i << j << k;
            EXPECT_NEAR(c->invArea * c->area, 1.0, 1e-6);
          }
    EXPECT_GT(faces, 10) << row.what;
    Material_FreeMem();
    Free_Temp_Material_Memory();
  }
}

TEST_F(ConformalPlaneTest, DefaultRoundsTheOpenFractions) {
  for (const PlaneRow& row : kPlanes) {
    Build(MaterialGridSpec{});
    SetPlane(row.normal, row.d);
    AverageAll();
    Conformal_ApplyPECEdges();
    for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next) {
      const double open = Edge(e->i, e->j, e->k, e->axis).first;
      EXPECT_EQ(e->openFraction, open > 0.5 ? 1.0f : 0.0f) << row.what;
    }
    Material_FreeMem();
    Free_Temp_Material_Memory();
  }
}

}  // namespace
