// Process 0's periodic reflection/transmission arithmetic and files: the
// spectra of synthetic records, the dB floor, the window, the plane
// choice, the Floquet projection, and the positions of the S-parameter
// block, of a restore and of a seek.
#include "farfield/PBC_RT.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/PBC_RT_Files.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "sources/Case_PlaneWave.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One mode, both planes, one incident component (x); restores the globals.
class PbcSpectra : public testing::Test {
 protected:
  void SetUp() override {
    Case_PBCMode = 1;
    PBC_RT_Settings = PBC_RT_SettingsRecord{};
    PBC_RT_Settings.enabled = 1;
    PBC_RT_Settings.reflection = PBC_RT_Settings.transmission = 1;
    PBC_RT_Settings.modeCount = 1;
    PBC_IncidentExUsed = 1;
    PBC_IncidentEyUsed = 0;
    Case_TimeStep = dt_;
    freqs_ = {4e9f, 5e9f, 6e9f};
    Case_FieldFrequencies = freqs_.data();
    Case_FieldFreqCount = int(freqs_.size());
    Size(1);
  }
  void TearDown() override {
    Near_To_Far_PBC_Files = PBC_RT_FileSet{};
    for (auto& side : Near_To_Far_PBC_Records)
      for (auto& part : side) part.clear();
    Near_To_Far_PBC_IncidentX.clear();
    Near_To_Far_PBC_IncidentY.clear();
    Near_To_Far_PBC_Results.clear();
    PBC_RT_Settings = PBC_RT_SettingsRecord{};
    Case_FieldFrequencies = nullptr;
    Case_FieldFreqCount = 0;
    Case_PBCMode = 0;
    PBC_IncidentExUsed = PBC_IncidentEyUsed = 1;
    Run_ResumeRequested = 0;
  }
  void Size(int modes) {
    PBC_RT_Settings.modeCount = modes;
    for (auto& side : Near_To_Far_PBC_Records)
      for (auto& part : side) part.assign(std::size_t(modes), PBC_RT_Sequence{});
    Near_To_Far_PBC_Results.assign(std::size_t(modes), PBC_RT_ModeResult{});
  }
  // A Gaussian pulse of K samples.
  std::vector<float> Pulse(int K) const {
    std::vector<float> g(static_cast<std::size_t>(K));
    for (int k = 0; k < K; ++k) {
      const double u = (k - 60.0) / 15.0;
      g[std::size_t(k)] = float(std::exp(-u * u));
    }
    return g;
  }
  const float dt_ = 1e-11f;
  std::vector<float> freqs_;
};

// Records g(t) cos(w t) and g(t) sin(w t) (the coefficient g e^{iwt}) on
// both planes: transmission is formed like reflection, so |T| = |R| at
// every frequency, while the transform of the Re sequence alone is not.
TEST_F(PbcSpectra, TransmissionUsesTheImaginarySequenceLikeReflection) {
  const int K = 200;
  const std::vector<float> g = Pulse(K);
  Near_To_Far_PBC_IncidentX = g;
  Near_To_Far_PBC_IncidentY.assign(std::size_t(K), 0.0f);
  const double w = 2 * kPi * 3e9;
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < K; ++k) {
      const double t = k * double(dt_);
      Near_To_Far_PBC_Records[side][0][0].push_back(float(g[std::size_t(k)] * std::cos(w * t)));
      Near_To_Far_PBC_Records[side][1][0].push_back(float(g[std::size_t(k)] * std::sin(w * t)));
      Near_To_Far_PBC_Records[side][2][0].push_back(0.0f);
      Near_To_Far_PBC_Records[side][3][0].push_back(0.0f);
    }
  Near_To_Far_PBC_Out_Connector();
  const PBC_RT_ModeResult& r = Near_To_Far_PBC_Results[0];
  ASSERT_EQ(r.value[0].size(), freqs_.size());
  for (std::size_t j = 0; j < freqs_.size(); ++j) {
    const float T = r.value[0][j].first, R = r.value[2][j].first;
    EXPECT_GT(T, 0.05f);
    EXPECT_NEAR(T, R, 1e-6f * R) << "frequency " << freqs_[j];
    EXPECT_NEAR(r.value[0][j].second, r.value[2][j].second, 1e-3f);
    // The Re-only transform differs (it is the mean of the orders q, -q).
    std::complex<double> re(0, 0), x(0, 0);
    for (int k = 0; k < K; ++k) {
      const std::complex<double> e = std::polar(1.0, -2 * kPi * freqs_[j] * double(dt_) * (k + 0.5));
      re += double(Near_To_Far_PBC_Records[0][0][0][std::size_t(k)]) * e;
      x += double(g[std::size_t(k)]) * e;
    }
    EXPECT_GT(std::fabs(std::abs(re) / std::abs(x) - double(R)), 0.1 * double(R)) << "frequency " << freqs_[j];
    // The y component is 0: magnitude 0, level -1e30, phase 0.
    EXPECT_EQ(r.value[1][j].first, 0.0f);
    EXPECT_EQ(r.value[1][j].second, 0.0f);
    EXPECT_EQ(r.dB[1][j], -1.0e30f);
  }
}

// An incident spectrum of 0 at every frequency gives coefficients 0, not
// inf or NaN.
TEST_F(PbcSpectra, ZeroIncidentPowerGivesZeroCoefficients) {
  const int K = 50;
  Near_To_Far_PBC_IncidentX.assign(std::size_t(K), 0.0f);
  Near_To_Far_PBC_IncidentY.assign(std::size_t(K), 0.0f);
  for (int side = 0; side < 2; ++side)
    for (auto& part : Near_To_Far_PBC_Records[side]) part[0].assign(std::size_t(K), 0.25f);
  Near_To_Far_PBC_Out_Connector();
  for (int k = 0; k < 4; ++k)
    for (std::size_t j = 0; j < freqs_.size(); ++j) {
      EXPECT_EQ(Near_To_Far_PBC_Results[0].value[k][j].first, 0.0f);
      EXPECT_EQ(Near_To_Far_PBC_Results[0].value[k][j].second, 0.0f);
      EXPECT_TRUE(std::isfinite(Near_To_Far_PBC_Results[0].dB[k][j]));
    }
}

TEST(PbcFloor, FloorRows) {
  struct Row {
    const char* what;
    std::vector<float> in, out;
  } rows[] = {
      {"peak -3 dB: below -53 becomes -53", {-3.0f, -10.0f, -53.0f, -60.0f, -200.0f}, {-3.0f, -10.0f, -53.0f, -53.0f, -53.0f}},
      {"peak +2 dB: below -50 becomes -50", {2.0f, -49.0f, -50.5f, -90.0f}, {2.0f, -49.0f, -50.0f, -50.0f}},
      {"peak 0 dB counts as not negative", {0.0f, -70.0f}, {0.0f, -50.0f}},
      {"all-zero magnitudes stay at -1e30", {-1.0e30f, -1.0e30f}, {-1.0e30f, -1.0e30f}},
      {"a zero magnitude among others takes the floor", {-6.0f, -1.0e30f}, {-6.0f, -56.0f}},
  };
  for (Row& r : rows) {
    PBC_RT_FloorDB(r.in);
    EXPECT_EQ(r.in, r.out) << r.what;
  }
}

TEST(PbcWindow, FirstAndLastWeights) {
  for (int N : {1, 2, 10, 4001}) {
    EXPECT_FLOAT_EQ(PBC_RT_WindowWeight(0, N), 1.0f) << N;
    EXPECT_FLOAT_EQ(PBC_RT_WindowWeight(N - 1, N),
                    float(0.54 + 0.46 * std::cos((N - 1) * 3.141592654 / (N + 0.5))))
        << N;
  }
}

TEST_F(PbcSpectra, WindowTapersTheFourSequencesOfEveryRequestedPlane) {
  PBC_RT_Settings.reflection = 0;
  for (auto& part : Near_To_Far_PBC_Records[0]) part[0].assign(5, 2.0f);
  for (auto& part : Near_To_Far_PBC_Records[1]) part[0].assign(5, 2.0f);
  Near_To_Far_PBC_Window_Connector();
  for (int part = 0; part < 4; ++part) {
    EXPECT_FLOAT_EQ(Near_To_Far_PBC_Records[0][part][0][0], 2.0f);
    EXPECT_FLOAT_EQ(Near_To_Far_PBC_Records[0][part][0][4], 2.0f * PBC_RT_WindowWeight(4, 5));
    EXPECT_FLOAT_EQ(Near_To_Far_PBC_Records[1][part][0][4], 2.0f) << "reflection is not requested";
  }
}

TEST(PbcPlanes, ChoiceBySelectorAndAngle) {
  struct Row {
    int select;
    double theta;
    int reflection, transmission;
  } rows[] = {
      {0, 0.0, 9, 3}, {0, 60.0, 9, 3}, {0, 120.0, 3, 9}, {0, 90.0, 0, 0},
      {1, 0.0, 3, 9}, {1, 120.0, 3, 9}, {2, 0.0, 9, 3}, {2, 150.0, 9, 3}, {7, 150.0, 3, 9},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PBC_RT_ReflectionPlane(3, 9, r.select, r.theta), r.reflection) << r.select << " " << r.theta;
    EXPECT_EQ(PBC_RT_TransmissionPlane(3, 9, r.select, r.theta), r.transmission) << r.select << " " << r.theta;
  }
}

// The projection of a plane: mode (0, 0) is the area-weighted mean; a real
// field cos(2 pi x / Lx) gives conjugate coefficients to the orders -1 and
// +1; the sums do not depend on how the positions are cut into pieces.
TEST(PbcProjection, ModesOfKnownFields) {
  const int nx = 6, ny = 3;
  std::vector<double> wx = {1, 2, 1, 1.5, 1.5, 1}, wy = {1, 1, 2};
  double lx = 0, ly = 0;
  for (double v : wx) lx += v;
  for (double v : wy) ly += v;
  std::vector<double> X(nx), Y(ny);
  double at = 0;
  for (int i = 0; i < nx; ++i) {
    X[std::size_t(i)] = at + 0.5 * wx[std::size_t(i)] - 0.5 * lx;
    at += wx[std::size_t(i)];
  }
  at = 0;
  for (int j = 0; j < ny; ++j) {
    Y[std::size_t(j)] = at - 0.5 * ly;
    at += wy[std::size_t(j)];
  }
  const std::vector<double> kx = {-2 * kPi / lx, 0.0, 2 * kPi / lx}, ky = {0.0};
  std::vector<float> ex(nx * ny), ey(nx * ny);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      ex[std::size_t(i * ny + j)] = 3.0f;
      ey[std::size_t(i * ny + j)] = float(std::cos(2 * kPi * X[std::size_t(i)] / lx));
    }
  std::vector<float> out(12);
  PBC_RT_Project(ex.data(), ey.data(), nx, ny, X.data(), Y.data(), wx.data(), wy.data(), wx.data(), wy.data(),
                 kx, ky, 1.0 / (lx * ly), out.data());
  EXPECT_NEAR(out[4 * 1 + 0], 3.0f, 1e-6f);  // (0, 0), Re x
  EXPECT_NEAR(out[4 * 1 + 1], 0.0f, 1e-6f);
  // The sampled cosine on a graded row: orders -1 and +1 conjugate, (0, 0)
  // the mean of the samples.
  EXPECT_NEAR(out[4 * 0 + 2], out[4 * 2 + 2], 1e-6f);
  EXPECT_NEAR(out[4 * 0 + 3], -out[4 * 2 + 3], 1e-6f);
  EXPECT_GT(out[4 * 2 + 2], 0.3f);
  // Two pieces (x cells 0-2 and 3-5) sum to the whole.
  std::vector<float> a(12), b(12);
  PBC_RT_Project(ex.data(), ey.data(), 3, ny, X.data(), Y.data(), wx.data(), wy.data(), wx.data(), wy.data(), kx,
                 ky, 1.0 / (lx * ly), a.data());
  PBC_RT_Project(ex.data() + 3 * ny, ey.data() + 3 * ny, 3, ny, X.data() + 3, Y.data(), wx.data() + 3, wy.data(),
                 wx.data() + 3, wy.data(), kx, ky, 1.0 / (lx * ly), b.data());
  for (int v = 0; v < 12; ++v) EXPECT_NEAR(a[std::size_t(v)] + b[std::size_t(v)], out[std::size_t(v)], 1e-6f) << v;
}

TEST(PbcBlock, BlockOfConfigurationTwo) {
  EXPECT_EQ(2 * PBC_RT_BlockBytes(3, 5, 2), 1440);
  EXPECT_EQ(PBC_RT_BlockBytes(1001, 9, 2), 432432);
  EXPECT_EQ(PBC_RT_BlockBytes(4, 1, 1), 96);
}

class PbcFiles : public PbcSpectra {
 protected:
  void SetUp() override {
    PbcSpectra::SetUp();
    char pattern[] = "/tmp/pbc_rt_XXXXXX";
    dir_ = mkdtemp(pattern);
    saved_ = {0, 0};
    rows_ = {saved_.data(), saved_.data() + 1};
    Output_Saved_Step = rows_.data();
  }
  void TearDown() override {
    Output_Saved_Step = nullptr;
    PbcSpectra::TearDown();
    fs::remove_all(dir_);
  }
  // Opens a file for reading and writing as the set-up does on resume.
  void Open(std::unique_ptr<QFile>& file, std::unique_ptr<Data_Stream>& stream, const char* name) {
    file = std::make_unique<QFile>(QString::fromStdString((dir_ / name).string()));
    ASSERT_TRUE(file->open(QIODevice::ReadWrite));
    stream = std::make_unique<Data_Stream>(file.get());
  }
  fs::path dir_;
  std::vector<int> saved_;
  std::vector<int*> rows_;
};

TEST_F(PbcFiles, RewindPutsConfigurationTwoAtItsBlock) {
  Size(5);
  freqs_ = {1e9f, 2e9f, 3e9f};
  Case_FieldFrequencies = freqs_.data();
  Case_FieldFreqCount = 3;
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  Open(F.sParaFile, F.sParaStream, "s.dat");
  Near_To_Far_PBC_Rewind_Connector(2, 0);
  EXPECT_EQ(F.sParaStream->pos(), 1440);
  PBC_RT_Settings.transmission = 0;
  Near_To_Far_PBC_Rewind_Connector(2, 0);
  EXPECT_EQ(F.sParaStream->pos(), 720);
}

// A mode file of 7 records (3 modes, both planes, values numbering the
// place) and a saved step of 4: the restore reads 5 records into the
// sequences and recomputes 5 incident samples; the seek puts the next
// record at step 5 in both files.
TEST_F(PbcFiles, RestoreReadsSavedStepPlusOneRecordsAndSeekFollowsThem) {
  Size(3);
  Run_ResumeRequested = 1;
  PBC_RT_FileSet& F = Near_To_Far_PBC_Files;
  F.modeFiles.resize(1);
  F.modeStreams.resize(1);
  F.incidentFiles.resize(1);
  F.incidentStreams.resize(1);
  Open(F.modeFiles[0], F.modeStreams[0], "m.dat");
  Open(F.incidentFiles[0], F.incidentStreams[0], "i.dat");
  for (int k = 0; k < 7; ++k)
    for (int v = 0; v < 24; ++v) F.modeStreams[0]->writeF32(float(1000 * k + v));
  for (int k = 0; k < 7; ++k) F.incidentStreams[0]->writeF32(0.0f), F.incidentStreams[0]->writeF32(0.0f);
  saved_[0] = 4;
  Near_To_Far_PBC_Restore_Connector(0, 0);
  for (int side = 0; side < 2; ++side)
    for (int q = 0; q < 3; ++q)
      for (int part = 0; part < 4; ++part) {
        const PBC_RT_Sequence& s = Near_To_Far_PBC_Records[side][part][std::size_t(q)];
        ASSERT_EQ(s.size(), 5u);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(s[std::size_t(k)], float(1000 * k + 12 * side + 4 * q + part));
      }
  EXPECT_EQ(Near_To_Far_PBC_IncidentX.size(), 5u);
  EXPECT_EQ(Near_To_Far_PBC_IncidentY.size(), 5u);
  Near_To_Far_PBC_Seek_Connector(0, 0);
  EXPECT_EQ(F.modeStreams[0]->pos(), 5 * 3 * 16 * 2);
  EXPECT_EQ(F.incidentStreams[0]->pos(), 5 * 8);
  // One plane: the seek counts one.
  PBC_RT_Settings.reflection = 0;
  Near_To_Far_PBC_Seek_Connector(0, 0);
  EXPECT_EQ(F.modeStreams[0]->pos(), 5 * 3 * 16);
}

// Convergence: a mode of all-zero samples neither raises the measure nor
// fails the test; a mode still ringing at its peak fails it.
TEST_F(PbcSpectra, ConvergenceSkipsAllZeroModes) {
  const int keptW = Conv_WindowSteps, keptStart = Conv_StartStep, keptMin = Conv_MinPeriods;
  const float keptThreshold = Conv_Threshold;
  Conv_WindowSteps = 10;
  Conv_StartStep = 5;
  Conv_MinPeriods = 1;
  Conv_Threshold = 0.01f;
  for (int side = 0; side < 2; ++side)
    for (auto& part : Near_To_Far_PBC_Records[side]) part[0].assign(19, 0.0f);
  Conv_Value = 0.0f;
  EXPECT_TRUE(Near_To_Far_PBC_Converge_Connector(19));
  EXPECT_EQ(Conv_Value, 0.0f);
  EXPECT_FALSE(Near_To_Far_PBC_Converge_Connector(18)) << "not the last step of a window";
  Near_To_Far_PBC_Records[1][0][0].assign(19, 1.0f);
  EXPECT_FALSE(Near_To_Far_PBC_Converge_Connector(19));
  EXPECT_GT(Conv_Value, 0.5f);
  Conv_WindowSteps = keptW;
  Conv_StartStep = keptStart;
  Conv_MinPeriods = keptMin;
  Conv_Threshold = keptThreshold;
}

}  // namespace
