// Circuit outputs: the spectrum routine against closed forms, the voltage
// path staircase with its shared-face weights, the split of a current loop
// among the boxes of a division, and the mirror scale factors.
#include "circuit/Circuit_Output.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/Case_Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <tuple>
#include <vector>

#include "power/Output_Current.h"
#include "index/XmlWriter.h"

namespace {

constexpr double kTwoPi = 6.283185308;

// ---- spectrum ----

TEST(SpectrumDft, EmptySignalGivesZerosAndEmptyListShrinksTheSpectrum) {
  std::vector<std::complex<float>> x(5, {3.0f, 4.0f});
  const float freqs[3] = {1e9f, 2e9f, 3e9f};
  Spectrum_DFT({}, x, freqs, 3, 1e-12f);
  ASSERT_EQ(x.size(), 3u);
  for (auto v : x) EXPECT_EQ(v, std::complex<float>(0.0f, 0.0f));
  Spectrum_DFT({1.0f, 2.0f}, x, freqs, 0, 1e-12f);
  EXPECT_TRUE(x.empty());
}

TEST(SpectrumDft, ZeroFrequencyIsThePlainSum) {
  std::vector<std::complex<float>> x;
  const float f0 = 0.0f;
  Spectrum_DFT({1.5f, -0.25f, 2.0f, 4.0f}, x, &f0, 1, 1e-12f);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_FLOAT_EQ(x[0].real(), 7.25f);
  EXPECT_EQ(x[0].imag(), 0.0f);
}

TEST(SpectrumDft, SingleSampleStandsAtHalfAStep) {
  const float dt = 2.5e-12f;
  const float freqs[4] = {1e9f, 7.3e9f, 40e9f, 123e9f};
  std::vector<std::complex<float>> x;
  Spectrum_DFT({1.0f}, x, freqs, 4, dt);
  for (int j = 0; j < 4; ++j) {
    const double theta = kTwoPi * double(freqs[j]) * double(dt) * 0.5;
    EXPECT_NEAR(x[std::size_t(j)].real(), std::cos(theta), 1e-6) << j;
    EXPECT_NEAR(x[std::size_t(j)].imag(), -std::sin(theta), 1e-6) << j;
  }
}

TEST(SpectrumDft, SampledCosineOverWholePeriodsGivesHalfTheCount) {
  // x(k) = cos(2 pi f0 (k + 0.5) dt) over 8 whole periods of 50 samples:
  // X(f0) = N / 2 exactly, and X at another bin frequency is 0.
  const int N = 400;
  const float dt = 1e-12f;
  const double f0 = 1.0 / (50.0 * double(dt));
  std::vector<float> s(N);
  for (int k = 0; k < N; ++k)
    s[std::size_t(k)] = float(std::cos(kTwoPi * f0 * double(dt) * (k + 0.5)));
  const float freqs[2] = {float(f0), float(3.0 * f0)};
  std::vector<std::complex<float>> x;
  Spectrum_DFT(s, x, freqs, 2, dt);
  EXPECT_NEAR(x[0].real(), N / 2.0, 1e-2);
  EXPECT_NEAR(x[0].imag(), 0.0, 1e-2);
  EXPECT_NEAR(std::abs(x[1]), 0.0, 1e-2);
}

// ---- voltage paths ----

const int kNoShared[6] = {0, 0, 0, 0, 0, 0};
const int32_t kBigBox[6] = {0, 100, 0, 100, 0, 100};

std::vector<PathSegment> path(const int32_t a[3], const int32_t b[3],
                              const int32_t box[6] = kBigBox, const int kinds[6] = kNoShared) {
  std::vector<PathSegment> out;
  OutputVoltage_PathInBox(a, b, box, kinds, out);
  return out;
}

TEST(VoltagePath, DiagonalStepIsXThenY) {
  const int32_t a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
  const auto s = path(a, b);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(std::make_tuple(s[0].i0, s[0].i1, s[0].j0, s[0].j1, s[0].k0, s[0].k1),
            std::make_tuple(0, 1, 0, 0, 0, 0));
  EXPECT_EQ(std::make_tuple(s[1].i0, s[1].i1, s[1].j0, s[1].j1, s[1].k0, s[1].k1),
            std::make_tuple(1, 1, 0, 1, 0, 0));
  EXPECT_EQ(s[0].weight, 1.0f);
  EXPECT_EQ(s[1].weight, 1.0f);
}

TEST(VoltagePath, CoincidentEndsGiveNoSegment) {
  const int32_t a[3] = {4, 5, 6};
  EXPECT_TRUE(path(a, a).empty());
}

TEST(VoltagePath, StraightPathMakesUnitEdgesInEitherDirection) {
  const int32_t a[3] = {3, 2, 1}, b[3] = {3, 2, 9};
  const auto up = path(a, b), down = path(b, a);
  ASSERT_EQ(up.size(), 8u);
  ASSERT_EQ(down.size(), 8u);
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(up[n].k0, int(1 + n));
    EXPECT_EQ(up[n].k1, int(2 + n));
    EXPECT_EQ(down[n].k0, int(9 - n));
    EXPECT_EQ(down[n].k1, int(8 - n));
  }
}

// Shared faces (kind 7) halve the edges that lie in them, once per face.
TEST(VoltagePath, EdgesOnSharedFacesAreHalved) {
  const int32_t box[6] = {4, 8, 0, 6, 2, 10};
  const int kinds[6] = {7, 0, 0, 7, 7, 1};
  struct Case {
    int32_t a[3], b[3];
    float weight;
  } cases[] = {
      {{5, 3, 5}, {6, 3, 5}, 1.0f},    // interior x edge
      {{4, 3, 5}, {4, 4, 5}, 0.5f},    // y edge on the shared x- face
      {{8, 3, 5}, {8, 4, 5}, 1.0f},    // y edge on the x+ face of kind 0
      {{5, 6, 5}, {6, 6, 5}, 0.5f},    // x edge on the shared y+ face
      {{5, 6, 2}, {6, 6, 2}, 0.25f},   // x edge on the shared y+ / z- edge line
      {{4, 3, 2}, {4, 3, 3}, 0.5f},    // z edge on x-: the z faces do not matter for it
      {{5, 3, 10}, {6, 3, 10}, 1.0f},  // x edge on z+ of kind 1
  };
  for (const Case& c : cases) {
    const auto s = path(c.a, c.b, box, kinds);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].weight, c.weight) << c.a[0] << " " << c.a[1] << " " << c.a[2];
  }
}

TEST(VoltagePath, StepsLeavingTheBoxAreDropped) {
  const int32_t box[6] = {0, 5, 0, 5, 0, 5};
  const int32_t a[3] = {2, 2, 2}, b[3] = {9, 2, 2};
  const auto s = path(a, b, box, kNoShared);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.back().i1, 5);
}

// A long oblique path whose single-precision walk drifts still makes
// exactly n steps, joined end to end, ending on the end point.
TEST(VoltagePath, LongObliquePathEndsOnItsEndPoint) {
  const int32_t box[6] = {0, 40000, 0, 40000, 0, 40000};
  const int32_t a[3] = {12345, 777, 31}, b[3] = {31999, 20333, 9011};
  const auto s = path(a, b, box, kNoShared);
  ASSERT_FALSE(s.empty());
  int32_t at[3] = {a[0], a[1], a[2]};
  for (const PathSegment& e : s) {
    ASSERT_EQ(e.i0, at[0]);
    ASSERT_EQ(e.j0, at[1]);
    ASSERT_EQ(e.k0, at[2]);
    at[0] = e.i1, at[1] = e.j1, at[2] = e.k1;
  }
  EXPECT_EQ(at[0], b[0]);
  EXPECT_EQ(at[1], b[1]);
  EXPECT_EQ(at[2], b[2]);
  int along = 0;
  for (const PathSegment& e : s) along += e.i1 - e.i0;
  EXPECT_EQ(along, b[0] - a[0]);
}

// Over every box of a division the copies of each path edge add to 1.
TEST(VoltagePath, SharedCopiesAddToOneOverADivision) {
  const int cells[3] = {6, 6, 6};
  const int cuts[2] = {0, 3};
  std::map<std::tuple<int, int, int, int, int, int>, float> total;
  const int32_t a[3] = {0, 3, 3}, b[3] = {6, 3, 3};  // along x in the shared planes
  const int32_t c[3] = {3, 0, 1}, d[3] = {3, 6, 5};  // oblique across the cut lines
  for (int bx = 0; bx < 2; ++bx)
    for (int by = 0; by < 2; ++by)
      for (int bz = 0; bz < 2; ++bz) {
        const int32_t box[6] = {cuts[bx],     cuts[bx] + 3, cuts[by],
                                cuts[by] + 3, cuts[bz],     cuts[bz] + 3};
        int kinds[6];
        for (int ax = 0; ax < 3; ++ax) {
          kinds[2 * ax] = box[2 * ax] > 0 ? 7 : 0;
          kinds[2 * ax + 1] = box[2 * ax + 1] < cells[ax] ? 7 : 0;
        }
        for (auto ends : {std::make_pair(a, b), std::make_pair(c, d)}) {
          std::vector<PathSegment> s;
          OutputVoltage_PathInBox(ends.first, ends.second, box, kinds, s);
          for (const PathSegment& e : s) total[{e.i0, e.i1, e.j0, e.j1, e.k0, e.k1}] += e.weight;
        }
      }
  ASSERT_FALSE(total.empty());
  for (const auto& [edge, w] : total) EXPECT_EQ(w, 1.0f) << std::get<0>(edge);
}

// ---- current loops ----

std::vector<int32_t> loop(const std::vector<std::array<int, 2>>& pts) {
  std::vector<int32_t> v;
  for (const auto& p : pts) v.insert(v.end(), {p[0], p[1]});
  return v;
}

TEST(CurrentLoop, InteriorLoopGetsEveryEdgeWithWeightOne) {
  const int cells[3] = {20, 20, 20};
  const int32_t row[6] = {0, 10, 2, 12, 4, 14};  // kind 1: p = y, q = z, plane x
  const auto pts = loop({{5, 7}, {8, 7}, {8, 10}, {5, 10}});
  const auto s = OutputCurrent_SplitLoop(1, 5, pts, row, cells);
  ASSERT_EQ(s.size(), 12u);  // the unit edges of the outline
  for (const LoopSegment& e : s) EXPECT_EQ(e.weight, 1.0f);
  EXPECT_EQ(std::make_tuple(s[0].u0, s[0].u1, s[0].v0, s[0].v1), std::make_tuple(5, 6, 7, 7));
  EXPECT_EQ(std::make_tuple(s[11].u0, s[11].u1, s[11].v0, s[11].v1), std::make_tuple(5, 5, 8, 7));
}

TEST(CurrentLoop, WeightsOfEdgesOnRangeBounds) {
  const int cells[3] = {20, 20, 20};
  const int32_t row[6] = {4, 10, 2, 12, 6, 14};  // kind 1: p = y [2, 12], q = z [6, 14], x [4, 10]
  struct Case {
    int plane;
    std::array<int, 2> a, b;
    float weight;
  } cases[] = {
      {4, {5, 6}, {5, 7}, 0.25f},   // unit edge along q from b0, plane on c0
      {4, {5, 7}, {5, 6}, 0.25f},   // the same, reversed
      {8, {5, 14}, {5, 15}, 0.5f},  // unit edge along q at b1 .. b1 + 1
      {8, {2, 8}, {2, 9}, 0.0f},    // on the line p = a0
      {8, {13, 8}, {13, 9}, 0.0f},  // on the line p = a1 + 1
      {8, {12, 8}, {13, 8}, 0.5f},  // unit edge along p at a1 .. a1 + 1
      {10, {5, 6}, {6, 6}, 0.0f},   // along p on the line q = b0
      {10, {5, 8}, {5, 9}, 0.5f},   // plane on c1
  };
  for (const Case& c : cases) {
    const auto s = OutputCurrent_SplitLoop(1, c.plane, loop({c.a, c.b}), row, cells);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].weight, c.weight)
        << c.a[0] << "," << c.a[1] << " -> " << c.b[0] << "," << c.b[1];
  }
}

// On the domain's bounds the pieces keep their full weight, but for a
// lumped port's loop on a magnetic wall or mirror (no tangential H): there
// only half of the cell around the wall node lies inside (a mirror then
// doubles the loop).
TEST(CurrentLoop, HalfPiecesAtAMagneticWallOfTheDomain) {
  const int cells[3] = {20, 20, 20};
  const int32_t row[6] = {0, 20, 0, 20, 0, 20};  // kind 1: p = y, q = z, plane x: one worker
  int saved[6];
  std::copy(Face_KindGlobal, Face_KindGlobal + 6, saved);
  struct Case {
    int kinds[6];
    std::array<int, 2> a, b;
    float weight;
  } cases[] = {
      {{2, 2, 4, 4, 4, 4}, {5, 0}, {5, 1}, 1.0f},  // a magnetic wall across x only: z pieces keep 1
      {{4, 4, 4, 4, 2, 4}, {5, 0}, {5, 1}, 0.5f},  // z- magnetic: the piece over the wall node
      {{4, 4, 4, 4, 2, 4}, {5, 1}, {5, 0}, 0.5f},
      {{4, 4, 4, 4, 2, 4}, {5, 1}, {5, 2}, 1.0f},  // one cell in
      {{4, 4, 4, 4, 2, 4}, {5, 0}, {6, 0}, 0.0f},  // beyond the wall
      {{4, 4, 4, 4, 4, 2}, {5, 20}, {5, 21}, 0.5f},
      {{4, 4, 2, 4, 4, 4}, {0, 5}, {1, 5}, 0.5f},  // y- magnetic
      {{4, 4, 4, 2, 4, 4}, {20, 5}, {21, 5}, 0.5f},
      {{4, 4, 0, 0, 0, 0}, {0, 5}, {1, 5}, 1.0f},   // electric walls: as before
      {{4, 4, 3, 3, 3, 3}, {0, 5}, {1, 5}, 0.5f},   // magnetic mirrors: the same half
      {{4, 4, 4, 3, 4, 4}, {20, 5}, {21, 5}, 0.5f},
      {{4, 4, 4, 4, 4, 3}, {5, 20}, {5, 21}, 0.5f},
      {{4, 4, 1, 1, 1, 1}, {0, 5}, {1, 5}, 1.0f},   // electric mirrors: as before
      {{4, 4, 4, 4, 2, 2}, {0, 0}, {0, 1}, 0.0f},   // on the line p = a0
  };
  for (const Case& c : cases) {
    std::copy(c.kinds, c.kinds + 6, Face_KindGlobal);
    const auto s = OutputCurrent_SplitLoop(1, 5, loop({c.a, c.b}), row, cells, true);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].weight, c.weight) << c.a[0] << "," << c.a[1] << " -> " << c.b[0] << "," << c.b[1];
    // The loops of the wave ports' paths keep the mirror's half.
    const auto m = OutputCurrent_SplitLoop(1, 5, loop({c.a, c.b}), row, cells);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].weight, c.weight == 0.0f ? 0.0f : 1.0f);
  }
  std::copy(saved, saved + 6, Face_KindGlobal);
}

// The workers integrate a segment as one cell, so a straight edge longer
// than one cell reaches them as its unit edges, each weighted on its own.
TEST(CurrentLoop, LongEdgesAreWalkedAsUnitEdges) {
  const int cells[3] = {20, 20, 20};
  const int32_t row[6] = {4, 10, 2, 12, 6, 14};
  const auto s = OutputCurrent_SplitLoop(1, 8, loop({{5, 6}, {5, 9}, {8, 9}}), row, cells);
  const std::vector<std::tuple<int, int, int, int, float>> want = {
      {5, 5, 6, 7, 0.5f}, {5, 5, 7, 8, 1.0f}, {5, 5, 8, 9, 1.0f}, {5, 6, 9, 9, 1.0f},
      {6, 7, 9, 9, 1.0f}, {7, 8, 9, 9, 1.0f}, {8, 5, 9, 6, 1.0f}};
  ASSERT_EQ(s.size(), want.size());
  for (std::size_t n = 0; n < s.size(); ++n)
    EXPECT_EQ(std::make_tuple(s[n].u0, s[n].u1, s[n].v0, s[n].v1, s[n].weight), want[n]) << n;
}

TEST(CurrentLoop, KindOutsideOneToSixOrPlaneOutsideGivesNothing) {
  const int cells[3] = {20, 20, 20};
  const int32_t row[6] = {0, 20, 0, 20, 0, 20};
  const auto pts = loop({{5, 7}, {8, 7}, {8, 10}});
  EXPECT_TRUE(OutputCurrent_SplitLoop(0, 5, pts, row, cells).empty());
  EXPECT_TRUE(OutputCurrent_SplitLoop(7, 5, pts, row, cells).empty());
  const int32_t half[6] = {0, 20, 0, 20, 0, 4};
  EXPECT_TRUE(OutputCurrent_SplitLoop(1, 5, pts, half, cells).empty());
  EXPECT_TRUE(OutputCurrent_SplitLoop(1, 5, {}, row, cells).empty());
}

// Every edge of a loop counts exactly once in total over the boxes of a
// division, including edges at the first and last cells of the domain
// and loop planes on the domain's end planes.
TEST(CurrentLoop, WeightsAddToOneOverEveryDivision) {
  const int cells[3] = {8, 8, 8};
  const std::vector<std::vector<int>> cutSets = {{}, {4}, {1, 4}, {3, 7}};
  const std::vector<std::vector<std::array<int, 2>>> loops = {
      {{0, 0}, {8, 0}, {8, 8}, {0, 8}},  // the whole plane outline
      {{1, 1}, {7, 1}, {7, 7}, {1, 7}}, {{3, 3}, {5, 3}, {5, 6}, {4, 6}, {4, 5}, {3, 5}},
      {{0, 2}, {1, 2}, {1, 3}, {0, 3}},  // unit cells at the domain's start
      {{7, 4}, {8, 4}, {8, 5}, {7, 5}},
  };
  for (int kind : {1, 3, 5})
    for (const auto& cx : cutSets)
      for (const auto& cy : cutSets)
        for (int plane : {0, 1, 4, 8})
          for (const auto& l : loops) {
            const int normal = (kind - 1) / 2;
            const int first = (normal + 1) % 3, second = (normal + 2) % 3;
            auto bounds = [](const std::vector<int>& c) {
              std::vector<int> b{0};
              b.insert(b.end(), c.begin(), c.end());
              b.push_back(8);
              return b;
            };
            const auto ba = bounds(cx), bb = bounds(cy), bc = bounds({4});
            std::map<std::tuple<int, int, int, int>, float> total;
            for (std::size_t i = 0; i + 1 < ba.size(); ++i)
              for (std::size_t j = 0; j + 1 < bb.size(); ++j)
                for (std::size_t k = 0; k + 1 < bc.size(); ++k) {
                  int32_t row[6];
                  row[2 * first] = ba[i], row[2 * first + 1] = ba[i + 1];
                  row[2 * second] = bb[j], row[2 * second + 1] = bb[j + 1];
                  row[2 * normal] = bc[k], row[2 * normal + 1] = bc[k + 1];
                  for (const LoopSegment& e :
                       OutputCurrent_SplitLoop(kind, plane, loop(l), row, cells))
                    total[{e.u0, e.u1, e.v0, e.v1}] += e.weight;
                }
            for (std::size_t e = 0; e < l.size(); ++e) {
              const auto& from = l[e];
              const auto& to = l[(e + 1) % l.size()];
              const int len = std::abs(to[0] - from[0]) + std::abs(to[1] - from[1]);
              for (int t = 0; t < len; ++t) {
                const int du = (to[0] > from[0]) - (to[0] < from[0]);
                const int dv = (to[1] > from[1]) - (to[1] < from[1]);
                const std::array<int, 2> a{from[0] + t * du, from[1] + t * dv};
                const std::array<int, 2> b{a[0] + du, a[1] + dv};
                const float w = total[{a[0], b[0], a[1], b[1]}];
                // Edges on the domain outline lie outside the H grid of the
                // loop's samples: weight 0 there, 1 everywhere else.
                const bool outline = (a[0] == b[0] && (a[0] == 0)) || (a[1] == b[1] && a[1] == 0);
                EXPECT_EQ(w, outline ? 0.0f : 1.0f)
                    << "kind " << kind << " plane " << plane << " edge " << a[0] << "," << a[1]
                    << " -> " << b[0] << "," << b[1] << " cuts " << cx.size() << "/" << cy.size();
              }
            }
          }
}

// ---- mirror scales ----

TEST(MirrorScale, VoltagePathsDoublePerMirrorFaceTouched) {
  const int cells[3] = {10, 12, 14};
  struct Case {
    int32_t x0, x1, y0, y1, z0, z1;
    int kinds[6];
    float scale;
  } cases[] = {
      {2, 2, 3, 3, 0, 10, {0, 0, 0, 0, 1, 0}, 2.0f},
      {2, 2, 3, 3, 0, 14, {0, 0, 0, 0, 3, 1}, 4.0f},
      {2, 2, 3, 3, 14, 0, {0, 0, 0, 0, 3, 1}, 4.0f},
      {2, 2, 3, 3, 0, 10, {0, 0, 0, 0, 2, 0}, 1.0f},  // an ordinary boundary
      {0, 3, 0, 4, 0, 0, {1, 1, 1, 1, 1, 1}, 1.0f},   // oblique
      {0, 10, 3, 3, 5, 5, {1, 0, 0, 0, 0, 0}, 2.0f},
      {5, 5, 12, 4, 1, 1, {0, 0, 0, 3, 0, 0}, 2.0f},
      {5, 5, 4, 4, 0, 0, {0, 0, 0, 0, 1, 0}, 2.0f},  // a single point counts as along z
  };
  for (const Case& c : cases) {
    VoltageOutputRecord r;
    r.x0 = c.x0, r.x1 = c.x1, r.y0 = c.y0, r.y1 = c.y1, r.z0 = c.z0, r.z1 = c.z1;
    EXPECT_EQ(OutputVoltage_MirrorScale(r, c.kinds, cells), c.scale)
        << c.x0 << " " << c.y0 << " " << c.z0 << " -> " << c.x1 << " " << c.y1 << " " << c.z1;
  }
}

TEST(MirrorScale, CurrentLoopsDoubleOncePerMirrorFace) {
  const int cells[3] = {10, 12, 14};
  struct Case {
    int direction;
    std::vector<std::array<int, 2>> pts;
    int kinds[6];
    float scale;
  } cases[] = {
      {1, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {0, 0, 1, 0, 3, 0}, 4.0f},  // y- and z-
      {1, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {0, 0, 0, 0, 0, 0}, 1.0f},  // plain PEC (kind 0)
      {2, {{2, 2}, {12, 2}, {12, 14}, {2, 14}}, {1, 1, 1, 1, 1, 1}, 4.0f},
      {3, {{0, 1}, {2, 1}, {2, 10}}, {0, 1, 0, 0, 1, 0}, 4.0f},  // (z, x): z- and x+
      {5, {{0, 0}, {10, 0}, {10, 12}, {0, 12}}, {1, 3, 1, 3, 1, 1}, 16.0f},
      {5, {{4, 4}, {5, 4}, {5, 5}}, {1, 1, 1, 1, 1, 1}, 1.0f},
  };
  for (const Case& c : cases) {
    OutputCurrentRecord r;
    r.direction = c.direction;
    r.points = loop(c.pts);
    EXPECT_EQ(OutputCurrent_MirrorScale(r, c.kinds, cells), c.scale) << c.direction;
  }
}

// A lumped port's loop around its edge from node m to node m + 1 of each
// other axis: it touches a face only when its edge lies in it, on node 0
// or on the last node (the loop then reaches one node past it).
TEST(MirrorScale, EdgeLoopsDoubleOnlyForAnEdgeInTheMirror) {
  const int cells[3] = {10, 5, 2};
  struct Case {
    int x, y;  // the z edge's node (the loop's points are (x, y) .. (x + 1, y + 1))
    int kinds[6];
    float scale;
  } cases[] = {
      {4, 5, {4, 4, 3, 3, 0, 0}, 2.0f},  // in the y+ magnetic mirror
      {4, 0, {4, 4, 3, 3, 0, 0}, 2.0f},  // in the y- one
      {4, 4, {4, 4, 3, 3, 0, 0}, 1.0f},  // one node inside y+: its loop stays inside
      {4, 1, {4, 4, 3, 3, 0, 0}, 1.0f},
      {4, 4, {4, 4, 1, 1, 0, 0}, 1.0f},  // the same against an electric mirror
      {10, 5, {4, 3, 4, 3, 0, 0}, 4.0f},  // in the x+ and y+ mirrors
      {9, 4, {4, 3, 4, 3, 0, 0}, 1.0f},
      {4, 5, {4, 4, 2, 2, 0, 0}, 1.0f},  // a plain magnetic wall is no mirror
  };
  for (const Case& c : cases) {
    OutputCurrentRecord r;
    r.direction = 5;
    r.portOwned = 1;
    r.edgeLoop = 1;
    r.points = loop({{c.x, c.y}, {c.x + 1, c.y}, {c.x + 1, c.y + 1}, {c.x, c.y + 1}});
    EXPECT_EQ(OutputCurrent_MirrorScale(r, c.kinds, cells), c.scale) << c.x << ", " << c.y;
  }
}

TEST(ResultFiles, NamesFollowConfigurationAndGroup) {
  EXPECT_EQ(OutputVoltage_FileName("out", 0, 1), "out/Voltage/voltage_0_1.dat");
  EXPECT_EQ(OutputCurrent_FileName("out", 12, 3), "out/Current/current_12_3.dat");
}

}  // namespace

// ---- index sections ----

namespace {

std::string writeSection(void (*section)(XmlWriter&)) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/index.xml";
  {
    XmlWriter w(path, "1.0", "ISO-8859-1");
    section(w);
    w.endAllElements();
    w.flush();
  }
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}

// The sections skip port records, number the file records from 0 and put
// the attributes in the order of the index.
TEST(IndexSections, VoltageAndCurrentOutputs) {
  auto* v1 = new VoltageOutputRecord;
  v1->name = "V1";
  v1->x0 = 1, v1->y0 = 2, v1->z0 = 3, v1->x1 = 4, v1->y1 = 5, v1->z1 = 6;
  auto* port = new VoltageOutputRecord;
  port->noFile = 1;
  port->name = "port";
  auto* v2 = new VoltageOutputRecord;
  v2->name = "V2";
  v1->next = port;
  port->next = v2;
  OutputVoltage_Connector_List = v1;
  const std::string v = writeSection(OutputIndex_VoltageOutputs);
  EXPECT_NE(v.find("<VoltageOutputs directory=\"Output/Voltage\" domain=\"0\" distance=\"8\" "
                   "fileName=\"voltage\">"),
            std::string::npos)
      << v;
  EXPECT_NE(v.find("<VoltageOutput offset=\"0\" objectname=\"V1\">"), std::string::npos) << v;
  EXPECT_NE(v.find("<Startpoint z=\"3\" y=\"2\" x=\"1\" />"), std::string::npos) << v;
  EXPECT_NE(v.find("<Endpoint z=\"6\" y=\"5\" x=\"4\" />"), std::string::npos) << v;
  EXPECT_NE(v.find("<VoltageOutput offset=\"4\" objectname=\"V2\">"), std::string::npos) << v;
  EXPECT_EQ(v.find("port"), std::string::npos) << v;
  OutputVoltage_Free_Connector();
  EXPECT_EQ(OutputVoltage_Connector_List, nullptr);

  OutputCurrentRecord* tail = nullptr;
  for (const char* name : {"I1", "P", "I2", "I3"}) {
    auto* r = new OutputCurrentRecord;
    r->name = name;
    r->portOwned = name[0] == 'P';
    r->direction = 5;
    r->planeIndex = 7;
    (tail ? tail->next : OutputCurrent_Connector_List) = r;
    tail = r;
  }
  const std::string c = writeSection(OutputIndex_CurrentOutputs);
  EXPECT_NE(c.find("<CurrentOutputs directory=\"Output/Current\" domain=\"0\" distance=\"12\" "
                   "fileName=\"current\">"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("<CurrentOutput offset=\"8\" objectname=\"I3\">"), std::string::npos) << c;
  EXPECT_NE(c.find("<Direction direction=\"5\" />"), std::string::npos) << c;
  EXPECT_NE(c.find("<PlaneIndex index=\"7\" />"), std::string::npos) << c;
  EXPECT_EQ(c.find("\"P\""), std::string::npos) << c;
  OutputCurrent_Free_Connector();
}

}  // namespace
