// The implicit system of a sub-grid: its blocks and numbering, the source
// vectors, the agreement with the coarse update's coefficients at ratio 1,
// and the stability of the implicit step on an isolated sub-grid.
#include "subgrid/Subgrid_System.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "case/Case_File.h"
#include "subgrid/Box_Lattice.h"
#include "subgrid/Subgrid_Constants.h"
#include "subgrid/Subgrid_Sources.h"
#include "subgrid_fixture.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

// A time step below the coarse stability limit of the test widths.
constexpr double kTimeStep = 1.5e-12;

struct Assembled {
  Subgrid_Record r;
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
  int EB[7], HB[10];
  Assembled(const BoxCase& c, float eps = 1.0f, float sigma = 0.0f) : r(makeRecord(c, eps, sigma)) {
    r.timeStep = kTimeStep;
    testing::internal::CaptureStdout();
    const bool ok = buildAll(r);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    for (uint32_t t = 1; t <= 7; ++t) EB[t - 1] = Subgrid_EBlockSizes.at(t);
    for (uint32_t t = 1; t <= 10; ++t) HB[t - 1] = Subgrid_HBlockSizes.at(t);
    Subgrid_VoltageLists.clear();
    Subgrid_CurrentLists.clear();
    Subgrid_AssembleSystem(r, ex, st, 0);
  }
  int nE() const { return EB[1] + EB[2] + EB[3] + EB[4] + EB[5] + EB[6]; }
  int nH() const { return HB[4] + HB[5] + HB[6] + HB[7] + HB[8] + HB[9]; }
};

TEST(SubgridSystem, BlocksNumberingAndPackage) {
  Assembled a({{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}}, 2.0f, 0.01f);
  const Subgrid_SolverState& st = a.st;
  const int nE = a.nE(), nH = a.nH();
  ASSERT_EQ(int(st.systemMatrix.rows), nE);
  ASSERT_EQ(int(st.systemMatrix.cols), nE);
  DenseVector<float> d;
  st.systemMatrix.diagonal(d);
  for (uint32_t i = 1; i <= d.size; ++i) ASSERT_NEAR(d.at(i), 1.0f, 1e-6f) << i;
  EXPECT_EQ(int(st.package.size), nE);
  EXPECT_EQ(int(st.h.size), nH);
  EXPECT_EQ(int(st.e.size), nE);
  EXPECT_EQ(int(st.hBoundaryX.size), a.HB[1]);
  EXPECT_EQ(int(st.hToRhs.rows), nE);
  EXPECT_EQ(int(st.hToRhs.cols), nH);
  EXPECT_EQ(int(st.eMeanToH.rows), nH);
  EXPECT_EQ(int(st.hBoundaryZToRhs.cols), a.HB[3]);
  // Lattice positions.
  const int N1 = a.r.fineCellsX, N2 = a.r.fineCellsY, N3 = a.r.fineCellsZ;
  EXPECT_EQ(Subgrid_E_Position(a.r, st, 0, 0, 0, 0), a.EB[1] + 1);
  EXPECT_EQ(Subgrid_H_Position(a.r, st, 0, 0, 0, 0), a.HB[4] + 1);
  EXPECT_EQ(Subgrid_E_Position(a.r, st, N1, N2, N3 - 1, 2), nE);
  EXPECT_EQ(Subgrid_H_Position(a.r, st, N1 - 1, N2 - 1, N3, 2), nH);
  // The exchange record holds the coarse index tables.
  EXPECT_EQ(a.ex.shellEdgeCountX, a.EB[1]);
  EXPECT_EQ(int(a.ex.shellEdgesY.size()), a.EB[2]);
  EXPECT_EQ(a.ex.boundaryFaceCountZ, a.HB[3]);
  EXPECT_EQ(int(a.ex.shellFacesX.size()), a.HB[4]);
  EXPECT_EQ(Subgrid_ShellEdgesX.rows, 0u);  // the operators are freed
  EXPECT_EQ(Subgrid_CurlMatrix.rows(), 0u);
  // No sources: the lists stay empty.
  EXPECT_TRUE(st.eSources.empty());
  EXPECT_TRUE(st.hSourceImages.empty());
}

// At ratio 1, in vacuum, a dielectric and a lossy medium, the sub-grid's
// operators are the coarse update's: for every E unknown of the system
// (shell and refined box alike) the diagonal of P + dt/2 S and P - dt/2 S
// over the edge's dual area and length is the coarse update's 1 / cb and
// ca / cb (D + S and D - S, D = eps eps0, S = sigma dt / 2, with the
// sub-grid's eps0), for every H unknown the reluctivity is the coarse H
// coefficient's dual length / (mu0 mu area) (the solver's mu0), and no
// off-diagonal entry is larger than 1e-6 of its diagonal.
TEST(SubgridSystem, RatioOneMatchesTheCoarseUpdate) {
  struct Medium {
    float eps, sigma;
  };
  for (const Medium m : {Medium{1.0f, 0.0f}, Medium{3.5f, 0.0f}, Medium{2.0f, 0.05f}}) {
    const BoxCase c{{3, 2, 2}, {1, 2, 1, 1, 2, 1}, {1, 1, 1}};
    Subgrid_Record r = makeRecord(c, m.eps, m.sigma);
    r.timeStep = kTimeStep;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(buildAll(r));
    testing::internal::GetCapturedStdout();
    Subgrid_Numbering u;
    ASSERT_TRUE(Subgrid_NumberUnknowns(r, u));
    using Entries = std::map<std::pair<uint32_t, uint32_t>, double>;
    auto entries = [](const SparseBuilder<float>& b) {
      std::vector<uint32_t> rows, cols;
      std::vector<float> v;
      b.toArrays(rows, cols, v);
      Entries e;
      for (std::size_t t = 0; t < v.size(); ++t) e[{rows[t] + 1, cols[t] + 1}] = v[t];
      return e;
    };
    const Entries P = entries(Subgrid_PermittivityMatrix), S = entries(Subgrid_ConductivityMatrix),
                  R = entries(Subgrid_ReluctivityMatrix);
    const double dt = kTimeStep;
    auto W = [](int a, int t) { return double(testCellWidth(a, t)); };
    auto D = [&](int a, int t) { return (W(a, t - 1) + W(a, t)) / 2; };
    const int m0[3] = {r.marginXLo, r.marginYLo, r.marginZLo};
    const int nx = r.fineCellsX, ny = r.fineCellsY, nz = r.fineCellsZ;
    // Coarse lattice position and axis of every E and H unknown.
    std::map<uint32_t, std::array<int, 4>> edgeAt, faceAt;
    for (uint32_t e = 1; e <= SubgridMesh_Edges.count; ++e) {
      if (u.edgeClass[e] != 2) continue;
      const uint32_t a = uint32_t(SubgridMesh_Edges.value(e, 1));
      edgeAt[uint32_t(u.eNumber[e])] = {int(SubgridMesh_Nodes.value(a, 1)) + m0[0],
                                        int(SubgridMesh_Nodes.value(a, 2)) + m0[1],
                                        int(SubgridMesh_Nodes.value(a, 3)) + m0[2], u.edgeDirection[e] - 1};
    }
    for (uint32_t f = 1; f <= SubgridMesh_FaceEdges.count; ++f) {
      if (u.faceClass[f] != 2) continue;
      const int ax = u.faceDirection[f] - 1;
      std::array<int, 4> p;
      for (int q = 0; q < 3; ++q) {
        const double g = SubgridMesh_FaceCentresGrid.value(f, uint32_t(q + 1));
        p[std::size_t(q)] = int(q == ax ? std::lround(g) : std::floor(g)) + m0[q];
      }
      p[3] = ax;
      faceAt[uint32_t(u.hNumber[f])] = p;
    }
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j)
        for (int k = 0; k <= nz; ++k) {
          const std::array<int, 3> g = {i + m0[0], j + m0[1], k + m0[2]};
          if (i < nx)
            edgeAt[uint32_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeX(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 0};
          if (j < ny)
            edgeAt[uint32_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeY(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 1};
          if (k < nz)
            edgeAt[uint32_t(u.fineEMap.at(uint32_t(BoxLattice_EdgeZ(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 2};
          if (j < ny && k < nz)
            faceAt[uint32_t(u.fineHMap.at(uint32_t(BoxLattice_FaceX(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 0};
          if (i < nx && k < nz)
            faceAt[uint32_t(u.fineHMap.at(uint32_t(BoxLattice_FaceY(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 1};
          if (i < nx && j < ny)
            faceAt[uint32_t(u.fineHMap.at(uint32_t(BoxLattice_FaceZ(i, j, k, nx, ny, nz))))] = {g[0], g[1], g[2], 2};
        }
    ASSERT_EQ(int(edgeAt.size()), u.nE - u.eBlocks[0]);
    const int hs = u.hBlocks[0] + u.hBlocks[1] + u.hBlocks[2] + u.hBlocks[3];
    ASSERT_EQ(int(faceAt.size()), u.nH - hs);
    const double Dc = double(m.eps) * Subgrid_Eps0, Sc = double(m.sigma) * float(dt / 2);
    const double p = double(float(Dc + Sc)), q = double(float(Dc - Sc));
    for (const auto& e : edgeAt) {
      const int a = e.second[3], b = (a + 1) % 3, cc = (a + 2) % 3;
      const double AoverL =
          D(b, e.second[std::size_t(b)]) * D(cc, e.second[std::size_t(cc)]) / W(a, e.second[std::size_t(a)]);
      const double sigma = S.count({e.first, e.first}) ? S.at({e.first, e.first}) : 0.0;
      ASSERT_NEAR((P.at({e.first, e.first}) + dt / 2 * sigma) / AoverL, p, 1e-6 * p) << "E " << e.first;
      ASSERT_NEAR((P.at({e.first, e.first}) - dt / 2 * sigma) / AoverL, q, 1e-6 * p) << "E " << e.first;
    }
    for (const auto& f : faceAt) {
      const int a = f.second[3], b = (a + 1) % 3, cc = (a + 2) % 3;
      const double nu = D(a, f.second[std::size_t(a)]) /
                        (1.256637016e-6 * W(b, f.second[std::size_t(b)]) * W(cc, f.second[std::size_t(cc)]));
      ASSERT_NEAR(R.at({f.first, f.first}), nu, 1e-6 * nu) << "H " << f.first;
    }
    for (const Entries* M : {&P, &S, &R})
      for (const auto& x : *M)
        if (x.first.first != x.first.second && (M == &R ? faceAt : edgeAt).count(x.first.first) > 0) {
          const double d = std::fabs(M->at({x.first.first, x.first.first}));
          ASSERT_LE(std::fabs(x.second), 1e-6 * d) << x.first.first << " " << x.first.second;
        }
  }
}

// Voltage sources along a fine line, and their grouping by first delay.
TEST(SubgridSources, VoltageWeightsAndGroups) {
  Assembled a({{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}});
  const double dt = kTimeStep;
  auto source = [](float delay, float ampA, float ampB, std::vector<PathSegment> steps) {
    ExcitationVoltageRecord v;
    v.ampA = ampA;
    v.ampB = ampB;
    v.delayC = delay;
    v.delayD = delay + 1e-12f;
    v.segments = std::move(steps);
    return v;
  };
  // A line along z at fine (2, 3): two steps up, one step down along x.
  std::vector<ExcitationVoltageRecord> list = {
      source(0.0f, 2.0f, 0.5f, {PathSegment{2, 2, 3, 3, 1, 2, 1}, PathSegment{2, 2, 3, 3, 2, 3, 1}}),
      source(float(0.4 * dt), 1.0f, 0.0f, {PathSegment{3, 2, 3, 3, 3, 3, 1}}),
      source(float(0.6 * dt), 1.0f, 1.0f, {PathSegment{4, 5, 0, 0, 0, 0, 1}}),
      source(float(0.3 * dt), 1.0f, 1.0f, {PathSegment{4, 5, 1, 1, 0, 0, 1}}),
      source(0.0f, 0.0f, 3.0f, {PathSegment{1, 2, 1, 1, 1, 1, 1}}),  // a = 0: nothing
  };
  Subgrid_SolverState st;
  st.eOffsetX = a.st.eOffsetX;
  st.eOffsetY = a.st.eOffsetY;
  st.eOffsetZ = a.st.eOffsetZ;
  Subgrid_BuildVoltageSources(list, st, a.r, a.nE(), 0);
  ASSERT_EQ(st.eSources.size(), 2u);  // {0, 0.4 dt, 0.3 dt} and {0.6 dt}
  const Subgrid_SourceNode& g = st.eSources[0];
  EXPECT_EQ(g.firstDelay, 0.0f);
  const std::vector<float>& wz = a.r.fineWidthZ;
  const std::vector<float>& wx = a.r.fineWidthX;
  const uint32_t z1 = uint32_t(Subgrid_E_Position(a.r, st, 2, 3, 1, 2)),
                 z2 = uint32_t(Subgrid_E_Position(a.r, st, 2, 3, 2, 2));
  const uint32_t x2 = uint32_t(Subgrid_E_Position(a.r, st, 2, 3, 3, 0));
  EXPECT_FLOAT_EQ(g.first.at(z1), 2.0f * wz[1]);
  EXPECT_FLOAT_EQ(g.second.at(z2), 0.5f * wz[2]);
  EXPECT_FLOAT_EQ(g.first.at(x2), -1.0f * wx[2]);  // the step from x = 3 to x = 2
  EXPECT_FLOAT_EQ(g.second.at(x2), 0.0f);
  const uint32_t x4 = uint32_t(Subgrid_E_Position(a.r, st, 4, 1, 0, 0));
  EXPECT_FLOAT_EQ(g.first.at(x4), wx[4]);  // the 0.3 dt source joined the first group
  const uint32_t x1 = uint32_t(Subgrid_E_Position(a.r, st, 1, 1, 1, 0));
  EXPECT_EQ(g.second.at(x1), 0.0f);
  EXPECT_FLOAT_EQ(st.eSources[1].firstDelay, float(0.6 * dt));
  // A step outside the refined box is refused, not aliased.
  std::vector<ExcitationVoltageRecord> outside = {source(0.0f, 1.0f, 0.0f, {PathSegment{6, 7, 0, 0, 0, 0, 1}})};
  Subgrid_SolverState st2;
  testing::internal::CaptureStdout();
  Subgrid_BuildVoltageSources(outside, st2, a.r, a.nE(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("outside the refined box"), std::string::npos);
  ASSERT_EQ(st2.eSources.size(), 1u);
  for (uint32_t i = 1; i <= st2.eSources[0].first.size; ++i) ASSERT_EQ(st2.eSources[0].first.at(i), 0.0f);
}

// In the assembled state a voltage source's vector v has become the scaled
// system matrix times v (so the solve adds v itself to the new E), and a
// current source's H vector has its E-space image dt Cr^T, scaled.
TEST(SubgridSources, AssembledSourcesAreTransformed) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}};
  Subgrid_Record r = makeRecord(c);
  r.timeStep = kTimeStep;
  Case_TimeStepInv = float(1.0 / kTimeStep);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(r));
  testing::internal::GetCapturedStdout();
  ExcitationVoltageRecord v;
  v.ampA = 1.0f;
  v.segments = {PathSegment{2, 2, 3, 3, 1, 2, 1}};
  ExcitationCurrentRecord i;
  i.type = 5;
  i.plane = 4;
  i.ampA = 1.0f;
  i.entries = {2, 3, 5, 5};
  Subgrid_VoltageLists.assign(1, {v});
  Subgrid_CurrentLists.assign(1, {i});
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
  Subgrid_AssembleSystem(r, ex, st, 0);
  Subgrid_VoltageLists.clear();
  Subgrid_CurrentLists.clear();
  ASSERT_EQ(st.eSources.size(), 1u);
  ASSERT_EQ(st.hSources.size(), 1u);
  ASSERT_EQ(st.hSourceImages.size(), 1u);
  DenseVector<float> raw(st.e.size, 0.0f);
  raw.at(uint32_t(Subgrid_E_Position(r, st, 2, 3, 1, 2))) = r.fineWidthZ[1];
  const DenseVector<float> expect = st.systemMatrix.timesColumn(raw);
  for (uint32_t k = 1; k <= expect.size; ++k)
    ASSERT_NEAR(st.eSources[0].first.at(k), expect.at(k), 1e-6f * std::fabs(r.fineWidthZ[1])) << k;
  // The image is non-zero exactly on the edges of the faces the loop drives.
  int nonZero = 0;
  for (uint32_t k = 1; k <= st.hSourceImages[0].first.size; ++k)
    if (st.hSourceImages[0].first.at(k) != 0.0f) ++nonZero;
  EXPECT_EQ(nonZero, 4);  // the four edges of the one driven x face
  EXPECT_EQ(int(st.hSourceImages[0].first.size), int(st.e.size));
}

// A current loop around a z current: H along x and y with the dual widths.
TEST(SubgridSources, CurrentLoopWeights) {
  Assembled a({{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}});
  Case_TimeStepInv = float(1.0 / kTimeStep);
  ExcitationCurrentRecord c;
  c.type = 5;
  c.plane = 4;  // the loop lies at fine z = 3
  c.ampA = 1.0f;
  c.entries = {2, 3, 5, 5,   // x step forward at u = 2 (s2 = 5: y = 4)
               3, 3, 5, 4};  // y step backward at v = 4 (s0 = 3: x = 2)
  Subgrid_SolverState st;
  st.hOffsetX = a.st.hOffsetX;
  st.hOffsetY = a.st.hOffsetY;
  st.hOffsetZ = a.st.hOffsetZ;
  c.delayC = float(3 * kTimeStep);
  Case_TimeStepUpdate = float(kTimeStep);
  Subgrid_BuildCurrentSources({c}, st, a.r, a.nH(), 0);
  ASSERT_EQ(st.hSources.size(), 1u);
  // Sampled half a step earlier than a voltage, as the coarse update does.
  EXPECT_FLOAT_EQ(st.hSources[0].firstDelay, float(2.5 * kTimeStep));
  // The value goes into H as the coarse update adds it (times the dual
  // length of the h unknown); a factor mu0 / dt made a loop in a region
  // 6.6e5 times the same loop in the coarse grid.
  const double A = 1.0;
  const std::vector<float>& wx = a.r.fineWidthX;
  const std::vector<float>& wy = a.r.fineWidthY;
  const uint32_t hx = uint32_t(Subgrid_H_Position(a.r, st, 2, 4, 3, 0));
  const uint32_t hy = uint32_t(Subgrid_H_Position(a.r, st, 2, 4, 3, 1));
  EXPECT_FLOAT_EQ(st.hSources[0].first.at(hx), float(A * (double(wx[1]) + wx[2]) / 2));
  EXPECT_FLOAT_EQ(st.hSources[0].first.at(hy), float(-A * (double(wy[3]) + wy[4]) / 2));
  // The even type runs the same entries the other way round.
  ExcitationCurrentRecord back = c;
  back.type = 6;
  Subgrid_SolverState st3;
  st3.hOffsetX = a.st.hOffsetX;
  st3.hOffsetY = a.st.hOffsetY;
  st3.hOffsetZ = a.st.hOffsetZ;
  Subgrid_BuildCurrentSources({back}, st3, a.r, a.nH(), 0);
  ASSERT_EQ(st3.hSources.size(), 1u);
  EXPECT_FLOAT_EQ(st3.hSources[0].first.at(hx), -st.hSources[0].first.at(hx));
  EXPECT_FLOAT_EQ(st3.hSources[0].first.at(hy), -st.hSources[0].first.at(hy));
  // At the box's low x side the dual width reaches into the coarse margin cell.
  ExcitationCurrentRecord edge = c;
  edge.entries = {0, 1, 5, 5};
  Subgrid_SolverState st2 = {};
  st2.hOffsetX = a.st.hOffsetX;
  Subgrid_BuildCurrentSources({edge}, st2, a.r, a.nH(), 0);
  const uint32_t h0 = uint32_t(Subgrid_H_Position(a.r, st2, 0, 4, 3, 0));
  EXPECT_FLOAT_EQ(st2.hSources[0].first.at(h0), float(A * (double(wx[0]) + double(testCellWidth(0, 0))) / 2));
}

}  // namespace
