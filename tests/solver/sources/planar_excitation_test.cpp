// The arithmetic of sheet sources: orientation of a sheet's box, the
// companion component of a directional sheet, the sample-table order and
// the bilinear resampling of sample tables; the drive of a sheet's points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_File.h"
#include "materials/Material.h"
#include "sources/Excitation_Source.h"
#include "sources/Excitation_Waveform.h"
#include "sources/Planar_Excitation.h"

namespace {

TEST(PlanarExcitation, NormalCodeOfTheBox) {
  struct Row {
    std::array<int, 6> box;  // x0, y0, z0, x1, y1, z1
    int code;
  };
  const Row rows[] = {
      {{1, 2, 3, 5, 6, 3}, 0},   // flat along z
      {{4, 2, 3, 4, 6, 7}, 1},   // flat along x
      {{1, 2, 3, 5, 2, 7}, 2},   // flat along y
      {{4, 2, 3, 4, 6, 3}, 1},   // a line along y: x wins over z
      {{4, 2, 3, 4, 2, 3}, 2},   // one point: y wins
      {{1, 2, 3, 5, 6, 7}, -1},  // a box
  };
  for (const Row& r : rows) EXPECT_EQ(Planar_NormalCode(r.box.data()), r.code);
}

// Driven component, normal code, direction; then the driven pass and the
// companion pass: component, factor, delay offset in half steps, shift.
TEST(PlanarExcitation, CompanionFieldsWorkedValues) {
  struct PassValues {
    int component;
    double factor;
    int offsetHalfSteps;
    std::array<int, 3> shift;
  };
  struct Row {
    int component, normal, direction;
    PassValues driven, companion;
  };
  const double y = 0.002654397, z = 376.733341;
  const Row rows[] = {
      {0, 0, 2, {0, y, 0, {0, 0, 0}}, {4, 1.0, 1, {0, 0, -1}}},
      {0, 0, 1, {0, y, 0, {0, 0, 0}}, {4, -1.0, 1, {0, 0, 0}}},
      {1, 0, 2, {1, y, 0, {0, 0, 0}}, {3, -1.0, 1, {0, 0, -1}}},
      {3, 0, 2, {3, z, 1, {0, 0, 0}}, {1, -1.0, 0, {0, 0, 1}}},
      {4, 0, 1, {4, z, 1, {0, 0, 0}}, {0, -1.0, 0, {0, 0, 0}}},
      {1, 1, 2, {1, y, 0, {0, 0, 0}}, {5, 1.0, 1, {-1, 0, 0}}},
      {2, 1, 2, {2, y, 0, {0, 0, 0}}, {4, -1.0, 1, {-1, 0, 0}}},
      {2, 0, 2, {2, 0.0, 0, {0, 0, 0}}, {3, 1.0, 1, {0, 0, -1}}},
  };
  const double h = 0.5e-12;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "component " << r.component << ", normal " << r.normal
                                    << ", direction " << r.direction);
    int c = r.component;
    int shift[3];
    double offset = -1.0, factor = -1.0;
    const PassValues* want[2] = {&r.driven, &r.companion};
    for (int pass = 1; pass >= 0; --pass) {
      ExcitationPlanar_CompanionFields(c, shift, offset, factor, pass, r.normal, r.direction, h);
      const PassValues& w = *want[1 - pass];
      EXPECT_EQ(c, w.component) << "pass " << pass;
      EXPECT_NEAR(factor, w.factor, 1e-12 * (1.0 + std::abs(w.factor))) << "pass " << pass;
      EXPECT_DOUBLE_EQ(offset, w.offsetHalfSteps * h) << "pass " << pass;
      for (int a = 0; a < 3; ++a) EXPECT_EQ(shift[a], w.shift[std::size_t(a)]) << "pass " << pass;
    }
  }
}

TEST(PlanarExcitation, PlainSheetAndPeriodicOffsets) {
  for (int component = 0; component < 6; ++component) {
    int c = component, shift[3];
    double offset = -1.0, factor = -1.0;
    ExcitationPlanar_CompanionFields(c, shift, offset, factor, 0, 0, 0, 1e-12);
    EXPECT_EQ(c, component);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(shift[0] | shift[1] | shift[2], 0);
  }
  // In periodic mode the half step is 0: no offset, also for H.
  int c = 0, shift[3];
  double offset = -1.0, factor = 0.0;
  ExcitationPlanar_CompanionFields(c, shift, offset, factor, 0, 0, 2, 0.0);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(offset, 0.0);
}

TEST(PlanarExcitation, SampleOrderFromTheSecondSample) {
  // A 2 x 3 table (u positions 1, 3; v positions 0, 5, 8) in both orders:
  // the v steps are the larger, the order must still be recognised.
  const float us[2] = {1.0f, 3.0f}, vs[3] = {0.0f, 5.0f, 8.0f};
  std::vector<float> uFast[2], vFast[2];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 2; ++i) uFast[0].push_back(us[i]), uFast[1].push_back(vs[j]);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) vFast[0].push_back(us[i]), vFast[1].push_back(vs[j]);
  std::vector<float> uAxis, vAxis;
  EXPECT_EQ(Planar_SampleAxes(uFast[0].data(), uFast[1].data(), 2, 3, 6, 0.5f, -1.0f, uAxis, vAxis), 1);
  EXPECT_EQ(uAxis, (std::vector<float>{0.5f, 2.5f}));
  EXPECT_EQ(vAxis, (std::vector<float>{1.0f, 6.0f, 9.0f}));
  EXPECT_EQ(Planar_SampleAxes(vFast[0].data(), vFast[1].data(), 2, 3, 6, 0.5f, -1.0f, uAxis, vAxis), 2);
  EXPECT_EQ(uAxis, (std::vector<float>{0.5f, 2.5f}));
  EXPECT_EQ(vAxis, (std::vector<float>{1.0f, 6.0f, 9.0f}));
  // A single row along u reads the same either way.
  const float u1[3] = {0.0f, 1.0f, 2.0f}, v1[3] = {4.0f, 4.0f, 4.0f};
  EXPECT_EQ(Planar_SampleAxes(u1, v1, 3, 1, 3, 0.0f, 0.0f, uAxis, vAxis), 1);
  EXPECT_EQ(uAxis, (std::vector<float>{0.0f, 1.0f, 2.0f}));
  EXPECT_EQ(vAxis, (std::vector<float>{4.0f}));
}

// One dimension (B has a single sample): located values along A.
float Along(const std::vector<float>& s, const std::vector<float>& values, float q, float tol) {
  const float b = 0.0f;
  float out = -1.0f;
  Planar_LocateSamples(s.data(), &b, values.data(), int(s.size()), 1, 1, &q, &b, &out, 1, 1, 1, tol);
  return out;
}

TEST(PlanarExcitation, LocateSamplesTolerances) {
  const std::vector<float> s = {0.0f, 1.0f, 2.0f, 4.0f}, v = {10.0f, 20.0f, 30.0f, 50.0f};
  const float t = 0.01f;
  struct Row {
    float q, want;
  };
  const Row rows[] = {
      {0.0f, 10.0f},     // on the first sample
      {-0.005f, 10.0f},  // within the tolerance below it
      {-0.02f, 0.0f},    // beyond the tolerance: outside
      {0.005f, 10.0f},   // within the tolerance above a sample: that sample
      {0.5f, 15.0f},     // between
      {0.995f, 20.0f},   // within the tolerance below an inner sample: snaps up
      {1.0f, 20.0f},     // exactly on an inner sample
      {3.0f, 40.0f},
      {3.995f, 50.0f},   // within the tolerance of the last sample
      {4.005f, 50.0f},
      {4.02f, 0.0f},     // beyond the last sample
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(Along(s, v, r.q, t), r.want) << "q = " << r.q;
  // One sample on the used axis: every output is 0.
  EXPECT_EQ(Along({1.0f}, {7.0f}, 1.0f, t), 0.0f);
}

TEST(PlanarExcitation, LocateSamplesLayouts) {
  // Table of f(a, b) = 1 + 2a + 10b at a = 0, 1, 2 and b = 0, 1.
  const float sA[3] = {0.0f, 1.0f, 2.0f}, sB[2] = {0.0f, 1.0f};
  std::vector<float> aFastest, bFastest;
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 3; ++a) aFastest.push_back(1.0f + 2.0f * a + 10.0f * b);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 2; ++b) bFastest.push_back(1.0f + 2.0f * a + 10.0f * b);
  const float qA[2] = {0.5f, 3.0f}, qB[3] = {0.0f, 0.25f, 1.0f};  // qA[1] lies outside
  auto want = [&](int p, int u) { return p == 1 ? 0.0f : 1.0f + 2.0f * qA[p] + 10.0f * qB[u]; };
  for (int valueLayout : {1, 2})
    for (int outLayout : {1, 2}) {
      std::vector<float> out(6, -1.0f);
      Planar_LocateSamples(sA, sB, (valueLayout == 1 ? aFastest : bFastest).data(), 3, 2,
                           valueLayout, qA, qB, out.data(), 2, 3, outLayout, 1e-4f);
      for (int p = 0; p < 2; ++p)
        for (int u = 0; u < 3; ++u)
          EXPECT_FLOAT_EQ(out[std::size_t(outLayout == 1 ? p + 2 * u : p * 3 + u)], want(p, u))
              << "value layout " << valueLayout << ", output layout " << outLayout << ", p " << p
              << ", u " << u;
    }
  // nA = 1: along B only, mB outputs, nothing written beyond them.
  const float one = 0.0f, bValues[2] = {3.0f, 5.0f};
  std::vector<float> out(4, -1.0f);
  Planar_LocateSamples(&one, sB, bValues, 1, 2, 1, qA, qB, out.data(), 2, 3, 1, 1e-4f);
  EXPECT_FLOAT_EQ(out[0], 3.0f);
  EXPECT_FLOAT_EQ(out[1], 3.5f);
  EXPECT_FLOAT_EQ(out[2], 5.0f);
  EXPECT_EQ(out[3], -1.0f);
}

}  // namespace

// ---- driving the sheets ----

namespace {

float*** Points(int n0, int n1, int n2, float value) {
  float*** a = reinterpret_cast<float***>(
      Array_Allocate3D(std::size_t(n0), std::size_t(n1), std::size_t(n2), Array_FloatLocal));
  for (int i = 0; i < n0; ++i)
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n2; ++k) a[i][j][k] = value;
  return a;
}

// A 4 x 3 x 3 field with the sheet entries of one test on its row
// i = 1 .. 2 at (j, k) = (1, 1); the edge at i = 2 is a perfect conductor.
class PlanarDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    wave_ = {0.0f, 0.25f, 1.0f, 0.5f, 0.125f, 0.0f, 0.0f};
    Source_Analytic = 0;
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
    Case_TimeStep = Case_TimeStepUpdate = 1e-12f;
    field_ = Points(4, 3, 3, 0.5f);
    for (float& s : pec_.sigma) s = 1e30f;
    for (float& s : vacuum_.sigma) s = 0.0f;
    row_.assign(3, &vacuum_);
    pecRow_.assign(3, &pec_);
    for (int i = 0; i < 4; ++i) rows_[i] = {row_.data(), i == 2 ? pecRow_.data() : row_.data(), row_.data()};
    for (int i = 0; i < 4; ++i) planes_[i] = rows_[i].data();
    Material_CellMap = planes_;
  }
  void TearDown() override {
    Planar_FreeMem();
    Array_Free3D(reinterpret_cast<void***>(field_), 4);
    Material_CellMap = nullptr;
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
  }
  void AddSheet(int component, int hard, float amplitude, float delay) {
    Planar_Excitation e;
    e.component = component;
    e.hardSource = hard;
    e.i0 = 1, e.i1 = 2, e.j0 = e.j1 = 1, e.k0 = e.k1 = 1;
    e.onWorker = 1;
    e.amplitude = Points(2, 1, 1, amplitude);
    e.delay = Points(2, 1, 1, delay);
    WorkerList_PlanarSource.push_back(e);
    WorkerList_PlanarSheetInfo.push_back(Planar_SheetInfo{0, 1e-3, 1});
  }
  std::vector<float> wave_;
  float*** field_ = nullptr;
  E_Material_Record vacuum_{}, pec_{};
  std::vector<E_Material_Record*> row_, pecRow_;
  std::array<std::array<E_Material_Record**, 3>, 4> rows_{};
  E_Material_Record*** planes_[4] = {};
};

TEST_F(PlanarDrive, SoftAndHardSheetsAndTheConductorEdge) {
  struct Row {
    int component, hard;
    float at1, at2;  // the field at i = 1 and i = 2 after step 2
  };
  const float e = Excitation_Waveform(2, 0.0f), h = Excitation_Waveform(2, -0.5e-12f);
  ASSERT_NE(e, h);
  const Row rows[] = {
      {0, 0, 0.5f + 2.0f * e, 0.5f},           // soft E; the conductor edge is left alone
      {0, 1, 2.0f * e, 0.5f},                  // hard E
      {4, 0, 0.5f + 2.0f * h, 0.5f + 2.0f * h},  // H half a step later, no conductor test
      {4, 1, 2.0f * h, 2.0f * h},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "component " << r.component << ", hard " << r.hard);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) field_[i][j][k] = 0.5f;
    AddSheet(r.component, r.hard, 2.0f, 0.0f);
    Planar_Excitation_Update(2, field_, r.component == 0 ? 1 : 3);  // another component: nothing
    EXPECT_EQ(field_[1][1][1], 0.5f);
    Planar_Excitation_Update(2, field_, r.component);
    EXPECT_FLOAT_EQ(field_[1][1][1], r.at1);
    EXPECT_FLOAT_EQ(field_[2][1][1], r.at2);
    EXPECT_EQ(field_[0][1][1], 0.5f);
    EXPECT_EQ(field_[1][0][1], 0.5f);
    Planar_FreeMem();
  }
}

// A directional pass drives the increments made at set-up, not the received
// amplitude; a second set-up gives the same increments.
TEST_F(PlanarDrive, DirectionalPassDrivesItsIncrements) {
  for (float& x : vacuum_.eps_r) x = 1.0f;
  AddSheet(0, 0, 2.0f, 0.0f);
  WorkerList_PlanarSheetInfo.back().kind = 1;
  Planar_Excitation_Init();
  const float increment = WorkerList_PlanarSource.back().increment[0][0][0];
  EXPECT_FLOAT_EQ(increment, float(2.0 * (1e-12 / 1e-3 * 1.12932879232e11)));
  Planar_Excitation_Init();
  EXPECT_EQ(WorkerList_PlanarSource.back().increment[0][0][0], increment);
  EXPECT_EQ(WorkerList_PlanarSource.back().amplitude[0][0][0], 2.0f);
  Planar_Excitation_Update(2, field_, 0);
  EXPECT_FLOAT_EQ(field_[1][1][1], 0.5f + increment * Excitation_Waveform(2, 0.0f));
}

// The H pass of a one-way sheet lies half a cell and half a step from its E
// pass: it reads its signal at that arrival time, blending toward the entry
// before it, where every other source blends toward the one after it.
TEST_F(PlanarDrive, DirectionalHPassReadsItsArrivalTime) {
  for (float& x : vacuum_.eps_r) x = 1.0f;
  AddSheet(4, 0, 2.0f, 0.0f);
  WorkerList_PlanarSheetInfo.back().kind = 1;
  Planar_Excitation_Init();
  const Planar_Excitation& e = WorkerList_PlanarSource.back();
  const float increment = e.increment[0][0][0];
  const float t = float(double(e.driveDelay[0][0][0]) - 0.5 * double(Case_TimeStepUpdate));
  const float arrival = Excitation_WaveformArrival(3, t);
  ASSERT_NE(arrival, Excitation_Waveform(3, t));
  Planar_Excitation_Update(3, field_, 4);
  EXPECT_FLOAT_EQ(field_[1][1][1], 0.5f + increment * arrival);
}

}  // namespace
