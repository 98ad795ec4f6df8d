#include "sources/Case_PlaneWave.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double dot(const float* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

TEST(PlaneWaveRecord, IncidentFieldsOfNormalIncidence) {
  float trig[4], e0[3], h0[3];
  PlaneWave_IncidentFields(0.0f, 0.0f, 0.0f, 1.0f, trig, e0, h0);
  EXPECT_EQ(trig[0], 1.0f);
  EXPECT_EQ(trig[1], 0.0f);
  EXPECT_FLOAT_EQ(e0[0], 1.0f);
  EXPECT_FLOAT_EQ(e0[1], 0.0f);
  EXPECT_FLOAT_EQ(e0[2], 0.0f);
  EXPECT_FLOAT_EQ(h0[0], 0.0f);
  EXPECT_FLOAT_EQ(h0[1], -0.002654397f);
  EXPECT_FLOAT_EQ(h0[2], 0.0f);
}

// For any direction: E0 is transverse to the propagation, |E0| is the
// amplitude, H0 = k x E0 / eta0 is transverse to both.
TEST(PlaneWaveRecord, IncidentFieldsAreTransverse) {
  const float angles[][4] = {{30, 60, 0.5f, 1}, {135, 20, 1, 0}, {250, 170, 0.3f, -0.7f},
                             {90, 90, 1, 0}};
  for (const auto& a : angles) {
    float trig[4], e0[3], h0[3];
    PlaneWave_IncidentFields(a[0], a[1], a[2], a[3], trig, e0, h0);
    const double p = a[0] * M_PI / 180.0, t = a[1] * M_PI / 180.0;
    const double k[3] = {-std::sin(t) * std::cos(p), -std::sin(t) * std::sin(p), -std::cos(t)};
    const double amplitude = std::sqrt(double(a[2]) * a[2] + double(a[3]) * a[3]);
    EXPECT_NEAR(dot(e0, k), 0.0, 1e-6) << a[0];
    EXPECT_NEAR(std::sqrt(double(e0[0]) * e0[0] + double(e0[1]) * e0[1] + double(e0[2]) * e0[2]),
                amplitude, 1e-6);
    EXPECT_NEAR(dot(h0, k), 0.0, 1e-9);
    const double expected[3] = {(k[1] * e0[2] - k[2] * e0[1]) * 0.002654397,
                                (k[2] * e0[0] - k[0] * e0[2]) * 0.002654397,
                                (k[0] * e0[1] - k[1] * e0[0]) * 0.002654397};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(h0[i], expected[i], 1e-8) << a[0] << " " << i;
  }
}

TEST(PlaneWaveRecord, FacesOfTheClippedBox) {
  const int cells[3] = {20, 10, 10};
  struct Row {
    const char* what;
    int box[6];
    int row[6];
    unsigned char faces[6];
  };
  const Row rows[] = {
      {"inside", {2, 18, 2, 8, 2, 8}, {0, 20, 0, 10, 0, 10}, {1, 1, 1, 1, 1, 1}},
      {"lower half", {2, 18, 2, 8, 2, 8}, {0, 10, 0, 10, 0, 10}, {1, 0, 1, 1, 1, 1}},
      {"upper half", {2, 18, 2, 8, 2, 8}, {10, 20, 0, 10, 0, 10}, {0, 1, 1, 1, 1, 1}},
      {"missed", {2, 8, 2, 8, 2, 8}, {10, 20, 0, 10, 0, 10}, {0, 0, 0, 0, 0, 0}},
      {"on the domain's faces", {0, 20, 0, 10, 3, 7}, {0, 20, 0, 10, 0, 10}, {0, 0, 0, 0, 1, 1}},
  };
  for (const Row& r : rows) {
    int lo[3], hi[3];
    unsigned char faces[6];
    PlaneWave_ClipFaces(r.box, r.row, cells, lo, hi, faces);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(faces[f], r.faces[f]) << r.what << " face " << f;
  }
  int lo[3], hi[3];
  unsigned char faces[6];
  const int box[6] = {2, 18, 2, 8, 2, 8}, row[6] = {10, 20, 0, 5, 0, 10};
  PlaneWave_ClipFaces(box, row, cells, lo, hi, faces);
  EXPECT_EQ(lo[0], 10);
  EXPECT_EQ(hi[0], 18);
  EXPECT_EQ(lo[1], 2);
  EXPECT_EQ(hi[1], 5);
}

TEST(PlaneWaveRecord, PeriodicIncidentField) {
  float ex = -1, ey = -1;
  PBC_IncidentField(0.0f, 0.0f, 0.0f, 1.0f, ex, ey);
  EXPECT_FLOAT_EQ(ex, 1.0f);
  EXPECT_FLOAT_EQ(ey, 0.0f);
  PBC_IncidentField(90.0f, 0.0f, 1.0f, 0.0f, ex, ey);
  EXPECT_NEAR(ex, -1.0f, 1e-6);
  EXPECT_NEAR(ey, 0.0f, 1e-6);
}
