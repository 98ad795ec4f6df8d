#include "farfield/Case_FarField.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(FarFieldRecord, AngleCountsUseTheAddedThousandth) {
  struct Row {
    float from, to, step;
    int count;
  };
  const Row rows[] = {
      {0.0f, 360.0f, 5.0f, 73}, {0.0f, 180.0f, 5.0f, 37}, {0.0f, 0.0f, 1.0f, 1},
      {0.0f, 1.0f, 3.0f, 1},    // 1/3 + 1.001 truncates to 1
      {10.0f, 0.0f, 5.0f, 0},   // backwards: -2 + 1.001 truncates to 0
      {0.0f, 90.0f, 0.5f, 181},
      // Beyond an int, or no number: the largest or smallest int, which the
      // record check refuses.
      {0.0f, 360.0f, 1e-30f, INT_MAX}, {360.0f, 0.0f, 1e-30f, INT_MIN}, {0.0f, 360.0f, 0.0f, INT_MAX},
      {0.0f, 0.0f, 0.0f, INT_MAX},
  };
  for (const Row& r : rows) EXPECT_EQ(FarField_AngleCount(r.from, r.to, r.step), r.count) << r.to;
}

TEST(FarFieldRecord, SymmetryOfMirrorFaces) {
  const int kinds[6] = {1, 0, 4, 3, 7, 1};
  int symmetry[6];
  FarField_SymmetryOf(kinds, symmetry);
  const int want[6] = {1, 0, 0, -1, 0, 1};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(symmetry[f], want[f]) << f;
}

namespace {

FarField_RequestRecord fullRequest() {
  FarField_RequestRecord s;
  s.enabled = 1;
  s.threeD = 1;
  s.phiCount = 2;
  s.thetaCount = 3;
  s.phiList = {0, 1};
  s.thetaList = {0, 1, 2};
  s.phiCut = 1;
  s.phiCutCount = 1;
  s.phiCutList = {45};
  s.thetaCut = 1;
  s.thetaCutCount = 1;
  s.thetaCutList = {90};
  s.freqCount = 1;
  s.freqList = {1e9f};
  return s;
}

}  // namespace

TEST(FarFieldRecord, ConsistencyRules) {
  // Pattern flag off: no angles; cut flag on without angles: off.
  {
    FarField_RequestRecord s = fullRequest();
    s.threeD = 0;
    s.thetaCutCount = 0;
    Far_Time_RequestRecord time, mono;
    FarField_ApplyConsistency(s, time, mono);
    EXPECT_EQ(s.threeD, 0);
    EXPECT_EQ(s.phiCount, 0);
    EXPECT_EQ(s.thetaCount, 0);
    EXPECT_TRUE(s.phiList.empty());
    EXPECT_EQ(s.thetaCut, 0);
    EXPECT_EQ(s.phiCut, 1);
    EXPECT_EQ(s.freqCount, 1);  // the phi cut still needs the frequencies
  }
  // Frequencies without any result are dropped, and so is everything else.
  {
    FarField_RequestRecord s = fullRequest();
    s.threeD = s.phiCut = s.thetaCut = 0;
    Far_Time_RequestRecord time, mono;
    FarField_ApplyConsistency(s, time, mono);
    EXPECT_EQ(s.freqCount, 0);
    EXPECT_TRUE(s.freqList.empty());
    EXPECT_EQ(s.aperture, 0);
  }
  // Monostatic RCS directions keep the frequencies; the time-domain far
  // field always ends disabled.
  {
    FarField_RequestRecord s = fullRequest();
    s.threeD = s.phiCut = s.thetaCut = 0;
    Far_Time_RequestRecord time, mono;
    time.enabled = mono.enabled = 1;
    time.count = mono.count = 2;
    FarField_ApplyConsistency(s, time, mono);
    EXPECT_EQ(s.freqCount, 1);
    EXPECT_EQ(mono.enabled, 1);
    EXPECT_EQ(mono.count, 2);
    EXPECT_EQ(time.enabled, 0);
    EXPECT_EQ(time.count, 2);
  }
  // Enabled without directions: both direction requests off.
  {
    FarField_RequestRecord s = fullRequest();
    Far_Time_RequestRecord time, mono;
    time.enabled = mono.enabled = 1;
    FarField_ApplyConsistency(s, time, mono);
    EXPECT_EQ(mono.enabled, 0);
    EXPECT_EQ(time.enabled, 0);
    EXPECT_EQ(s.freqCount, 1);
  }
  // The aperture alone keeps the frequencies.
  {
    FarField_RequestRecord s = fullRequest();
    s.threeD = s.phiCut = s.thetaCut = 0;
    s.aperture = 1;
    Far_Time_RequestRecord time, mono;
    FarField_ApplyConsistency(s, time, mono);
    EXPECT_EQ(s.freqCount, 1);
    EXPECT_EQ(s.aperture, 1);
  }
}

TEST(FarFieldRecord, WorkerRequestFromTheReceivedSettings) {
  FarField_RequestRecord r = fullRequest();
  r.faceBits = 0x29;  // x-, x+ and z+
  r.box[0] = 1;
  r.box[1] = 2;
  r.box[2] = 3;
  r.box[3] = 9;
  r.box[4] = 7;
  r.box[5] = 4;
  r.mcOnly = 2;
  r.downSampling = 3;
  r.downSamplingRates[1] = 0.5f;
  r.crossPolarization = 1;
  FarField_RequestRecord q;
  Convert_Far_Data(r, q);
  EXPECT_EQ(q.enabled, 1);
  const unsigned char faces[6] = {1, 1, 0, 0, 0, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(q.faceFlags[k], faces[k]) << k;
  EXPECT_EQ(q.extent[0], 8);
  EXPECT_EQ(q.extent[1], 5);
  EXPECT_EQ(q.extent[2], 1);
  EXPECT_EQ(q.mcOnly, 0);  // a received mode of 2 is stored as 0
  for (unsigned char b : q.downSamplingFlags) EXPECT_EQ(b, 1);
  EXPECT_EQ(q.downSamplingRates[1], 0.5f);
  EXPECT_EQ(q.phiList, r.phiList);
  EXPECT_EQ(q.phiCutList, r.phiCutList);
  EXPECT_EQ(q.freqList, r.freqList);
  EXPECT_EQ(q.crossPolarization, 1);
  r.mcOnly = 1;
  Convert_Far_Data(r, q);
  EXPECT_EQ(q.mcOnly, 1);

  // A disabled record leaves the request disabled and empty.
  r.enabled = 0;
  Convert_Far_Data(r, q);
  EXPECT_EQ(q.enabled, 0);
  EXPECT_EQ(q.freqCount, 0);
  EXPECT_TRUE(q.phiList.empty());
  EXPECT_EQ(q.faceBits, 0);
}
