// Process 0's lumped-port results on synthetic samples: the S-parameters
// and impedances of S_para.dat against an independent transform, the record
// of run (c, g) at r = c R + g (R = G - 1 with the all-excited group), the
// slots of S_para_opt.dat at c G + g, an intermediate write overwritten in
// place, and the check mode's comparison with the previous check.
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <complex>
#include <vector>

#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "support/big_endian_reader.h"
#include "support/scratch_path.h"

namespace {

using cd = std::complex<double>;
using probe::ReadBigEndian;

constexpr int kSteps = 400;
constexpr float kDt = 2e-11f;

// The pulse at the voltage's instants; early = 0.5 gives it half a step
// before them, where a step samples the port's current.
std::vector<float> Pulse(double scale, double early = 0.0) {
  std::vector<float> x(kSteps);
  for (int n = 0; n < kSteps; ++n) {
    const double u = (n - early - 60.0) / 15.0;
    x[std::size_t(n)] = float(scale * std::exp(-0.5 * u * u));
  }
  return x;
}
std::vector<float> Current(double scale) { return Pulse(scale, 0.5); }

cd Dft(const std::vector<float>& x, double f) {
  cd s = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k)
    s += double(x[k]) * std::exp(cd(0.0, -2.0 * M_PI * f * (double(k) + 0.5) * double(kDt)));
  return s;
}

class LumpedPortResults : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = probe::ScratchPath("lumped_port_results");
    QDir(QString::fromStdString(folder_)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder_));
    Output_FolderPath = folder_;
    Case_FieldFreqCount = 2;
    Case_FieldFrequencies = freqs_;
    Case_TimeStepUpdate = kDt;
    Case_PortScan = 1;
    Case_PlaneWave = 0;
    Run_ResumeRequested = 0;
    Opt_ConfigMap = {{0, 0}, {1, 1}};
    // Groups 0 and 1 read from the case, 2 the all-excited group the run
    // set-up adds for a far-field output.
    Group_Map = {0, 1, 2};
    Group_Count = 3;
    Group_AllExcitedId = 2;
    Group_AllExcitedAdded = 1;
    FarField_Settings.enabled = 1;
    FarField_Settings.freqCount = 1;
    Conv_Threshold = 0.01f;
    for (int p = 0; p < 2; ++p) {
      auto* r = new LumpedWavePortRecord;
      r->excited = 1;
      r->groupId = p;
      r->resistance = 50.0f;
      r->name = p ? "p2" : "p1";
      r->voltageOutput = &v_[p];
      r->currentOutput = &i_[p];
      LumpedWavePort_Append(r);
      VoltageExcitationNode node;
      node.group = p;
      node.kind = 1;
      ExcitationVoltage_Connector_List.push_back(node);
    }
    LumpedWavePort_PrevMagnitude.assign(
        2, std::vector<std::vector<std::vector<float>>>(
               3, std::vector<std::vector<float>>(3, std::vector<float>(3, 0.0f))));
    ASSERT_EQ(LumpedWavePort_Init_Connector(0), 1);
  }
  void TearDown() override {
    LumpedWavePort_Free_Connector();
    ExcitationVoltage_Connector_List.clear();
    Group_Map.clear();
    Group_Count = 0;
    Group_AllExcitedId = 0;
    Group_AllExcitedAdded = 0;
    FarField_Settings = FarField_RequestRecord();
    Case_FieldFreqCount = 0;
    Case_FieldFrequencies = nullptr;
    Case_PortScan = 0;
    Opt_ConfigMap.clear();
    QDir(QString::fromStdString(folder_)).removeRecursively();
  }
  // The samples of a run driven by port d: the driven port sees the load
  // zd, the other port the voltage t times the driven one across its 50 ohm.
  void Samples(int d, double zd, double t) {
    v_[d].samples = Pulse(1.0);
    i_[d].samples = Current(1.0 / zd);
    v_[1 - d].samples = Pulse(t);
    i_[1 - d].samples = Current(t / 50.0);
  }
  void Write(int c, int g) {
    LumpedWavePort_Seek_Connector(c, g);
    int flag = 0;
    LumpedWavePort_SPara_Connector(c, g, g, &flag, 1);
  }
  std::vector<float> SPara(long* bytes) {
    return ReadBigEndian(folder_ + "/LumpedWavePort/S_para.dat", bytes);
  }
  std::vector<float> Opt(long* bytes) {
    return ReadBigEndian(folder_ + "/Optimization/S_para_opt.dat", bytes);
  }
  float freqs_[2] = {1e8f, 3e8f};
  VoltageOutputRecord v_[2];
  OutputCurrentRecord i_[2];
  std::string folder_;
};

TEST_F(LumpedPortResults, RecordsOfEveryRunAtTheirPlaces) {
  struct Run {
    int c, g;
    double z, t;
  };
  const Run runs[] = {{0, 0, 100.0, 0.5}, {0, 1, 25.0, 0.25}, {1, 0, 75.0, 0.4}, {1, 1, 40.0, 0.1}};
  for (const Run& r : runs) {
    Samples(r.g, r.z, r.t);
    Write(r.c, r.g);
  }
  // The all-excited run writes nothing.
  Samples(0, 10.0, 0.9);
  Write(0, 2);
  long bytes = 0;
  const std::vector<float> s = SPara(&bytes);
  ASSERT_EQ(bytes, 4 * 20 * 2 * 2) << "R = G - 1 = 2 records per configuration";
  for (const Run& r : runs) {
    const int rec = r.c * 2 + r.g;
    for (int j = 0; j < 2; ++j) {
      const double f = freqs_[j];
      // The driven port: S = (Z - 50) / (Z + 50); the other port: its
      // outgoing wave 2 V / sqrt(50) over the incident V_src / sqrt(50).
      const cd V = Dft(Pulse(1.0), f), I = Dft(Pulse(1.0 / r.z), f);
      const cd S11 = (V / I - 50.0) / (V / I + 50.0);
      const cd a = V / std::sqrt(50.0) + std::sqrt(50.0) * I;
      const cd b2 = 2.0 * Dft(Pulse(r.t), f) / std::sqrt(50.0);
      const cd S21 = b2 / a;
      for (int p = 0; p < 2; ++p) {
        const std::size_t at = std::size_t(((rec * 2 + j) * 2 + p) * 5);
        const cd S = p == r.g ? S11 : S21;
        const double Z = p == r.g ? r.z : 50.0;
        EXPECT_NEAR(s[at], std::abs(S), 2e-5) << rec << " " << j << " " << p;
        EXPECT_NEAR(s[at + 1], 20.0 * std::log10(std::abs(S)), 1e-3) << rec << " " << p;
        const double dp = std::remainder(double(s[at + 2]) - std::arg(S) * 180.0 / M_PI, 360.0);
        EXPECT_NEAR(dp, 0.0, 1e-2) << rec << " " << p;
        EXPECT_NEAR(s[at + 3], Z, 1e-4 * Z) << rec << " " << p;
        EXPECT_NEAR(s[at + 4], 0.0, 1e-4 * Z) << rec << " " << p;
      }
    }
  }
  // S_para_opt.dat: slot c G + g, the all-excited slot stays a gap.
  const std::vector<float> o = Opt(&bytes);
  ASSERT_EQ(bytes, (1 * 3 + 1 + 1) * 8 * 2 * 2);
  for (const Run& r : runs)
    for (int k = 0; k < 4; ++k) {
      const int rec = r.c * 2 + r.g, slot = r.c * 3 + r.g;
      EXPECT_EQ(o[std::size_t(slot * 8 + 2 * k)], s[std::size_t(rec * 20 + 5 * k)]);
      EXPECT_EQ(o[std::size_t(slot * 8 + 2 * k + 1)], s[std::size_t(rec * 20 + 5 * k + 2)]);
    }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(o[std::size_t(2 * 8 + k)], 0.0f);
}

TEST_F(LumpedPortResults, AnIntermediateWriteIsOverwrittenInPlace) {
  Samples(0, 100.0, 0.5);
  Write(0, 0);
  Samples(1, 20.0, 0.3);
  Write(0, 1);  // an intermediate write of run (0, 1)
  long bytes = 0;
  const std::vector<float> before = SPara(&bytes);
  ASSERT_EQ(bytes, 2 * 80);
  Samples(1, 50.0, 0.5);
  Write(0, 1);  // the end of run (0, 1)
  const std::vector<float> after = SPara(&bytes);
  ASSERT_EQ(bytes, 2 * 80);
  for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(after[k], before[k]) << k;
  EXPECT_NEAR(after[20 + 5 + 3], 50.0f, 5e-3f);  // port 2, first frequency, Re Z
  EXPECT_NE(after[20 + 5 + 3], before[20 + 5 + 3]);
}

TEST_F(LumpedPortResults, CheckModeComparesWithThePreviousCheck) {
  Samples(0, 100.0, 0.5);
  int flag = 0;
  LumpedWavePort_SPara_Connector(0, 0, 0, &flag, 0);
  EXPECT_EQ(flag, 0) << "the power sum starts from nothing";
  LumpedWavePort_SPara_Connector(0, 0, 0, &flag, 0);
  EXPECT_EQ(flag, 1) << "the same samples have settled";
  EXPECT_EQ(Conv_SParaValue, 0.0f);
  Samples(0, 60.0, 0.5);
  LumpedWavePort_SPara_Connector(0, 0, 0, &flag, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_GT(Conv_SParaValue, 0.1f);
  long bytes = 0;
  SPara(&bytes);
  EXPECT_EQ(bytes, 0) << "the check mode writes nothing";
}

TEST_F(LumpedPortResults, SampleFileAndTaper) {
  for (int n = 0; n < 3; ++n) {
    for (int p = 0; p < 2; ++p) {
      v_[p].samples.push_back(float(n + 10 * p));
      i_[p].samples.push_back(-float(n + 10 * p) / 50.0f);
    }
    LumpedWavePort_Update_Connector(n, 1, 2, 2);
  }
  LumpedWavePort_Close_Connector(1, 2);
  long bytes = 0;
  const std::vector<float> x =
      ReadBigEndian(LumpedWavePort_SampleFileName(folder_, 1, 2), &bytes);
  ASSERT_EQ(bytes, 3 * 16);
  EXPECT_EQ(x[std::size_t(2 * 4 + 2)], 12.0f);  // step 2, port 2, V
  EXPECT_EQ(x[std::size_t(2 * 4 + 3)], -12.0f / 50.0f);
  EXPECT_EQ(LumpedWavePort_GlobalPeakVoltage, 12.0f);
  LumpedWavePort_Window_Connector();
  EXPECT_EQ(v_[1].samples[0], 10.0f);
  EXPECT_FLOAT_EQ(v_[1].samples[2], 12.0f * float(0.54 + 0.46 * std::cos(3.141592654 * 2 / 3.5)));
}

// The window-end decay test: every port voltage and current whose peak
// exceeds a tenth of the largest port peak is tested.
TEST_F(LumpedPortResults, DecayTestOfThePorts) {
  Conv_WindowSteps = 50;
  Source_Periodic = 0;
  Conv_MajorCheck = 0;
  const int n = 400;
  auto ramp = [](float last) {
    std::vector<float> x(400, 1.0f);
    for (int k = 350; k < 400; ++k) x[std::size_t(k)] = last;
    return x;
  };
  struct Row {
    const char* what;
    float v0Last, i1Last, peakV1;
    int decayed;
  };
  const Row rows[] = {
      {"all decayed", 1e-6f, 1e-6f, 1.0f, 1},
      {"the first voltage still high", 0.5f, 1e-6f, 1.0f, 0},
      {"the second current still high", 1e-6f, 0.5f, 1.0f, 0},
      // A port far below the largest peak holds no run back.
      {"a quiet port still high", 1e-6f, 0.5f, 0.05f, 1},
  };
  for (const Row& r : rows) {
    v_[0].samples = ramp(r.v0Last);
    i_[0].samples = ramp(1e-6f);
    v_[1].samples = ramp(1e-6f);
    i_[1].samples = ramp(r.i1Last);
    LumpedWavePortRecord* a = LumpedWavePort_Connector_List;
    a->peakVoltage = a->peakCurrent = 1.0f;
    a->next->peakVoltage = a->next->peakCurrent = r.peakV1;
    LumpedWavePort_GlobalPeakVoltage = LumpedWavePort_GlobalPeakCurrent = 1.0f;
    EXPECT_EQ(LumpedWavePort_CheckDecay(n), r.decayed) << r.what;
  }
}

TEST_F(LumpedPortResults, FarFieldHandOff) {
  FarField_Settings.phiCut = 1;
  FarField_Settings.freqList = {2e8f};
  const double f = 2e8;
  Samples(1, 100.0, 0.5);
  Write(0, 1);
  const FarField_RequestRecord& F = FarField_Settings;
  EXPECT_EQ(F.lumpedPortFlag, 1);
  ASSERT_GE(F.excitedPort.size(), 2u);
  EXPECT_EQ(F.excitedPort[1], 1);
  const cd V = Dft(Pulse(1.0), f), I = Dft(Pulse(0.01), f);
  const cd a = V / std::sqrt(50.0) + std::sqrt(50.0) * I;
  const cd S22 = (V / std::sqrt(50.0) - std::sqrt(50.0) * I) / a;
  const cd S12 = 2.0 * Dft(Pulse(0.5), f) / std::sqrt(50.0) / a;
  EXPECT_NEAR(std::abs(cd(F.lumpedS[1][1][0]) - S22), 0.0, 1e-5);
  EXPECT_NEAR(std::abs(cd(F.lumpedS[1][0][0]) - S12), 0.0, 1e-5);
  EXPECT_NEAR(F.inputPower[0], 0.5 * (V * std::conj(I)).real(), 1e-5 * std::abs(V * I));
  EXPECT_NEAR(std::abs(cd(F.voltageSpectra[1][0]) - V), 0.0, 1e-5 * std::abs(V));
  // The all-excited run: the input powers of both ports added, one row of
  // spectra per excited port, and no record.
  Samples(0, 100.0, 0.5);
  Write(0, 2);
  const cd V2 = Dft(Pulse(0.5), f), I2 = Dft(Pulse(0.01), f);
  EXPECT_NEAR(F.inputPower[0], 0.5 * ((V * std::conj(I)).real() + (V2 * std::conj(I2)).real()),
              1e-5 * std::abs(V * I));
  EXPECT_NEAR(std::abs(cd(F.voltageSpectra[1][0]) - V2), 0.0, 1e-5 * std::abs(V));
  long bytes = 0;
  SPara(&bytes);
  EXPECT_EQ(bytes, 2 * 80);
}

}  // namespace

// The check-mode comparison that the lumped, paired and waveguide port
// results share: one table of previous value, new value and the verdict.
TEST(PortCheckValue, ComparesWithThePreviousValueAndKeepsTheNewOne) {
  struct Case {
    float previous, now;
    int flagAfter;      // flag starts at 1
    float raised;       // Conv_Value / Conv_SParaValue after (start 0)
  };
  const Case cases[] = {
      {0.5f, 0.625f, 1, 0.125f},  // within the threshold
      {0.5f, 1.0f, 0, 0.5f},      // apart by more than the threshold
      {0.5f, 0.75f, 0, 0.25f},    // exactly the threshold does not pass
      {0.0f, 0.9f, 1, 0.0f},       // no previous value: nothing compared
      {0.9f, 0.0f, 1, 0.0f},       // new value below 1e-5: nothing compared
  };
  const float savedThreshold = Conv_Threshold, savedValue = Conv_Value, savedS = Conv_SParaValue;
  Conv_Threshold = 0.25f;  // exact binary values, so the boundary case is exact
  for (const Case& c : cases) {
    std::vector<float> row{0.0f, c.previous};
    int flag = 1;
    Conv_Value = 0.0f;
    Conv_SParaValue = 0.0f;
    Port_CheckValue(&row, 1, c.now, &flag);
    EXPECT_EQ(flag, c.flagAfter) << c.previous << " -> " << c.now;
    EXPECT_NEAR(Conv_Value, c.raised, 1e-6f) << c.previous << " -> " << c.now;
    EXPECT_NEAR(Conv_SParaValue, c.raised, 1e-6f) << c.previous << " -> " << c.now;
    EXPECT_EQ(row[1], c.now);
    EXPECT_EQ(row[0], 0.0f);
  }
  // A null row or an index past the row changes nothing.
  std::vector<float> row{0.5f};
  int flag = 1;
  Port_CheckValue(nullptr, 0, 0.9f, &flag);
  Port_CheckValue(&row, 1, 0.9f, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(row[0], 0.5f);
  Conv_Threshold = savedThreshold;
  Conv_Value = savedValue;
  Conv_SParaValue = savedS;
}
