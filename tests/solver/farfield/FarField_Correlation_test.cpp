// Envelope correlation and mean effective gain on synthetic pattern files:
// the 3-D pattern and gain records of the port groups are written into the
// far-field file set as the evaluation leaves them, then the two figures
// are computed from the files and checked against the fields' known
// correlation and the gains' sphere average.
#include "farfield/FarField_Correlation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Results.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

namespace {

using cd = std::complex<double>;

std::vector<float> angles(float from, float to, float step) {
  std::vector<float> v;
  for (int k = 0; from + float(k) * step <= to + 1e-3f; ++k) v.push_back(from + float(k) * step);
  return v;
}

class FarFieldCorrelation : public testing::Test {
 protected:
  // F frequencies, the 3-D grid of the lists, three groups (two port
  // groups and the all-excited one, id 2), per-excitation output, S-matrix
  // mode.
  void Open(int F, const std::vector<float>& phi, const std::vector<float>& theta) {
    ASSERT_TRUE(tmp_.isValid());
    FarField_RequestRecord& s = FarField_Settings;
    s = FarField_RequestRecord{};
    s.enabled = 1;
    s.freqCount = F;
    for (int f = 0; f < F; ++f) s.freqList.push_back(1e9f * float(f + 1));
    s.threeD = 1;
    s.phiList = phi;
    s.thetaList = theta;
    s.phiCount = int(phi.size());
    s.thetaCount = int(theta.size());
    s.eachExcitation = 1;
    Mono_RCS_Settings = Far_Time_RequestRecord{};
    Case_PlaneWave = 0;
    Group_Map = {0, 1, 2};
    Group_AllExcitedId = 2;
    Group_AllExcitedAdded = 1;
    Run_ResumeRequested = 0;
    Output_FolderPath = tmp_.path().toStdString();
    FarField_SizesRecorded = 0;
    FarField_IntermediateEvaluation = 0;
    ASSERT_EQ(FarField_Init_Connector(0), 1);
    Port_SMatrixMode = 1;
    ASSERT_NE(FarField_FileStream(FF_3D), nullptr);
    ASSERT_NE(FarField_FileStream(FF_3DGainDirectivity), nullptr);
    ASSERT_NE(FarField_FileStream(FF_MEG), nullptr);
    ASSERT_NE(FarField_FileStream(FF_ECC), nullptr);
  }
  void TearDown() override {
    FarField_Close_Connector();
    FarField_Settings = FarField_RequestRecord{};
    Group_Map.clear();
    Group_AllExcitedAdded = 0;
    Port_SMatrixMode = 0;
  }
  int N() const {
    const FarField_RequestRecord& s = FarField_Settings;
    return s.freqCount * s.phiCount * s.thetaCount;
  }
  // One group's block of 3-D records: per direction (theta, phi in
  // degrees) and frequency the two complex components.
  void WritePattern(const std::function<void(int f, float theta, float phi, cd& a, cd& b)>& field) {
    Data_Stream& out = *FarField_FileStream(FF_3D);
    const FarField_RequestRecord& s = FarField_Settings;
    for (int f = 0; f < s.freqCount; ++f)
      for (float phi : s.phiList)
        for (float theta : s.thetaList) {
          cd a, b;
          field(f, theta, phi, a, b);
          for (const cd& e : {a, b}) {
            out.writeF32(float(std::abs(e)));
            out.writeF32(float(std::arg(e) * 57.29577951308232));
          }
          out.writeF32(0.0f);
          out.writeF32(0.0f);
        }
  }
  // One group's block of gain records with the two partial forward gains.
  void WriteGains(const std::function<void(int f, float theta, float phi, float& g1, float& g2)>& gain) {
    Data_Stream& out = *FarField_FileStream(FF_3DGainDirectivity);
    const FarField_RequestRecord& s = FarField_Settings;
    for (int f = 0; f < s.freqCount; ++f)
      for (float phi : s.phiList)
        for (float theta : s.thetaList) {
          float g1 = 0.0f, g2 = 0.0f;
          gain(f, theta, phi, g1, g2);
          for (int k = 0; k < 24; ++k) out.writeF32(k == 6 ? g1 : k == 14 ? g2 : -7.0f);
        }
  }
  std::vector<float> ReadFloats(int id, int64_t from, int count) {
    QFile file(QString::fromStdString(FarField_FilePath(id)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Data_Stream in(&file);
    in.seek(from);
    std::vector<float> v;
    for (int k = 0; k < count; ++k) v.push_back(in.readF32());
    EXPECT_TRUE(in.ok());
    return v;
  }
  // The envelope correlation of the first configuration after both port
  // groups, with the 3-D file's position checked.
  std::vector<float> Ecc() {
    Data_Stream& pattern = *FarField_FileStream(FF_3D);
    const int64_t before = pattern.pos();
    EXPECT_EQ(FarField_ECC_Connector(1, 1), 1);
    EXPECT_EQ(pattern.pos(), before);
    static_cast<QFile*>(FarField_FileStream(FF_ECC)->device())->flush();
    return ReadFloats(FF_ECC, 0, FarField_Settings.freqCount);
  }
  QTemporaryDir tmp_;
};

// Identical patterns of the two port groups correlate fully at every
// frequency.
TEST_F(FarFieldCorrelation, IdenticalPatternsGiveOne) {
  Open(2, angles(0, 355, 5), angles(0, 180, 5));
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cd> values(std::size_t(2 * N()));
  for (cd& v : values) v = cd(u(random), u(random));
  for (int g = 0; g < 2; ++g) {
    std::size_t k = 0;
    WritePattern([&](int, float, float, cd& a, cd& b) {
      a = values[k++];
      b = values[k++];
    });
  }
  const std::vector<float> rho = Ecc();
  ASSERT_EQ(rho.size(), 2u);
  for (float r : rho) EXPECT_NEAR(r, 1.0f, 1e-5f);
  std::printf("identical patterns: rho = %.7f, %.7f\n", double(rho[0]), double(rho[1]));
  EXPECT_EQ(FarField_File_Map["ECC"], 8);
}

// Short dipoles along x and along y at one point: their far fields are
// orthogonal over the sphere.
TEST_F(FarFieldCorrelation, CrossedDipolesDoNotCorrelate) {
  Open(2, angles(0, 355, 5), angles(0, 180, 5));
  const double d = 0.017453292519943295;
  WritePattern([&](int, float theta, float phi, cd& a, cd& b) {
    a = cd(std::cos(theta * d) * std::cos(phi * d), 0.0);
    b = cd(-std::sin(phi * d), 0.0);
  });
  WritePattern([&](int, float theta, float phi, cd& a, cd& b) {
    a = cd(std::cos(theta * d) * std::sin(phi * d), 0.0);
    b = cd(std::cos(phi * d), 0.0);
  });
  for (float r : Ecc()) {
    EXPECT_LT(r, 1e-3f);
    std::printf("dipoles along x and y: rho = %.3g\n", double(r));
  }
}

// Only the second port group of a three-group job writes a correlation;
// without per-excitation output nothing happens at all.
TEST_F(FarFieldCorrelation, OnlyAfterTheSecondPortGroup) {
  Open(1, angles(0, 90, 45), angles(0, 180, 90));
  WritePattern([](int, float, float, cd& a, cd& b) { a = b = cd(1, 0); });
  WritePattern([](int, float, float, cd& a, cd& b) { a = b = cd(1, 0); });
  Data_Stream& ecc = *FarField_FileStream(FF_ECC);
  EXPECT_EQ(FarField_ECC_Connector(0, 0), 1);
  EXPECT_EQ(FarField_ECC_Connector(2, 2), 1);
  EXPECT_EQ(ecc.pos(), 0);
  FarField_Settings.eachExcitation = 0;
  EXPECT_EQ(FarField_ECC_Connector(1, 1), 0);
  EXPECT_EQ(ecc.pos(), 0);
  FarField_Settings.eachExcitation = 1;
  EXPECT_EQ(FarField_ECC_Connector(1, 1), 1);
  EXPECT_EQ(ecc.pos(), 4);
}

// Isotropic partial gains of 0.5 each on a 1-degree grid: the mean
// effective gain of an environment of equal polarisations is 0.5.
TEST_F(FarFieldCorrelation, IsotropicGainsGiveOneHalf) {
  Open(1, angles(0, 359, 1), angles(0, 180, 1));
  WriteGains([](int, float, float, float& g1, float& g2) { g1 = g2 = 0.5f; });
  Data_Stream& gains = *FarField_FileStream(FF_3DGainDirectivity);
  const int64_t before = gains.pos();
  FarField_MEG_Connector(0, 0);
  EXPECT_EQ(gains.pos(), before);
  static_cast<QFile*>(FarField_FileStream(FF_MEG)->device())->flush();
  const std::vector<float> meg = ReadFloats(FF_MEG, 0, 1);
  EXPECT_NEAR(meg[0], 0.5f, 1e-3f);
  std::printf("isotropic gains 0.5 and 0.5: MEG = %.6f\n", double(meg[0]));
}

// Two configurations of three groups: every run appends its values at its
// own record, and after the all-excited group the configuration's block
// holds, per frequency, one value per group, while the first
// configuration's block stays as it was.  An intermediate evaluation of
// the all-excited group (a save point) leaves the block by groups, so the
// final evaluation regroups it once.
TEST_F(FarFieldCorrelation, TwoConfigurationsRegroupTheirOwnBlocks) {
  const int F = 3;
  Open(F, angles(0, 270, 90), angles(0, 180, 30));
  auto level = [](int c, int g, int f) { return float(1 + 10 * c + g) + 0.125f * float(f); };
  // The sphere sum of a gain of 1 in both polarisations, as the file
  // holds it (every record equal).
  double sphere = 0.0;
  for (float theta : FarField_Settings.thetaList)
    for (std::size_t i = 0; i < FarField_Settings.phiList.size(); ++i)
      sphere += 2.0 * 0.0795774683 * 0.5 * std::sin(theta * 0.0174532924) * (30 * 0.0174532924) *
                (90 * 0.0174532924);
  Data_Stream& pattern = *FarField_FileStream(FF_3D);
  Data_Stream& gains = *FarField_FileStream(FF_3DGainDirectivity);
  for (int c = 0; c < 2; ++c)
    for (int g = 0; g < 3; ++g) {
      const int evaluations = c == 1 && g == 2 ? 2 : 1;
      for (int e = 0; e < evaluations; ++e) {
        FarField_Seek_Connector(c, g);
        WriteGains([&](int f, float, float, float& g1, float& g2) { g1 = g2 = level(c, g, f) * (e + 1 < evaluations ? 0.5f : 1.0f); });
        const int64_t gainsAt = gains.pos(), patternAt = pattern.pos();
        FarField_IntermediateEvaluation = e + 1 < evaluations ? 1 : 0;
        FarField_MEG_Connector(g, g);
        FarField_IntermediateEvaluation = 0;
        EXPECT_EQ(gains.pos(), gainsAt);
        EXPECT_EQ(pattern.pos(), patternAt);
      }
    }
  static_cast<QFile*>(FarField_FileStream(FF_MEG)->device())->flush();
  const std::vector<float> file = ReadFloats(FF_MEG, 0, 2 * 3 * F);
  for (int c = 0; c < 2; ++c)
    for (int f = 0; f < F; ++f)
      for (int g = 0; g < 3; ++g) {
        const double want = sphere * level(c, g, f);
        EXPECT_NEAR(file[std::size_t(c * 3 * F + f * 3 + g)], want, 1e-5 * want) << c << " " << f << " " << g;
      }
}

}  // namespace
