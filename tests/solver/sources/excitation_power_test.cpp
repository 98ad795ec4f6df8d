// Process 0's excitation-power books without workers: the record lengths of
// ports and planar sheets, the plane-wave record and spectra, the reset, the
// checkpoint block of the far-field spectra, and the restore and seek of
// the port, planar and plane-wave files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "circuit/Circuit_Output.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Power.h"
#include "sources/Excitation_Source.h"
#include "sources/Excitation_Waveform.h"
#include "sources/Planar_Excitation.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

float BigEndianAt(const std::vector<unsigned char>& raw, std::size_t value) {
  const std::size_t i = 4 * value;
  const uint32_t u = uint32_t(raw[i]) << 24 | uint32_t(raw[i + 1]) << 16 | uint32_t(raw[i + 2]) << 8 | raw[i + 3];
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void PutBigEndian(std::vector<unsigned char>& raw, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int s = 24; s >= 0; s -= 8) raw.push_back(static_cast<unsigned char>(u >> s));
}

// The process-0 state a test sets, restored afterwards; every test starts
// from a freed excitation-power state, without sleeping wait (no MPI call).
class ExcitationPowerBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.groups = Group_Map;
    saved_.allExcited = Group_AllExcitedId;
    saved_.configs = Opt_ConfigMap;
    saved_.folder = Output_FolderPath;
    saved_.resume = Run_ResumeRequested;
    saved_.sleep = Cli_WithSleep;
    saved_.dt = Case_TimeStep;
    saved_.table = Case_WaveformTable;
    saved_.count = Case_WaveformCount;
    saved_.analytic = Source_Analytic;
    saved_.window = Conv_WindowSteps;
    saved_.minPeriods = Conv_MinPeriods;
    saved_.freqCount = Case_FieldFreqCount;
    Cli_WithSleep = 0;
    Run_ResumeRequested = 0;
    Opt_ConfigMap = {{0, 0}};
    Conv_WindowSteps = 4;
    Conv_MinPeriods = 1;
    Case_TimeStep = 1e-12f;
    Source_Analytic = 0;
    wave_ = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, 0.0f, 0.0f, 0.0f};
    Case_WaveformTable = wave_.data();
    Case_WaveformCount = int(wave_.size());
    char pattern[] = "/tmp/excitation_power_XXXXXX";
    dir_ = mkdtemp(pattern);
    Output_FolderPath = dir_.string();
  }
  void TearDown() override {
    Excitation_Power_Free_Connector();
    ExcitationPort_Connector_List = nullptr;
    ExcitationPlanar_Connector_List = nullptr;
    ExcitationVoltage_Connector_List.clear();
    ExcitationCurrent_Connector_List.clear();
    PlaneWave_Excitation_Connector = nullptr;
    FarField_Settings = FarField_RequestRecord{};
    LumpedWavePort_Connector_List = nullptr;
    Port_Output_Connector_List = nullptr;
    Output_Saved_Step = nullptr;
    Group_Map = saved_.groups;
    Group_AllExcitedId = saved_.allExcited;
    Opt_ConfigMap = saved_.configs;
    Output_FolderPath = saved_.folder;
    Run_ResumeRequested = saved_.resume;
    Cli_WithSleep = saved_.sleep;
    Case_TimeStep = saved_.dt;
    Case_WaveformTable = saved_.table;
    Case_WaveformCount = saved_.count;
    Source_Analytic = saved_.analytic;
    Conv_WindowSteps = saved_.window;
    Conv_MinPeriods = saved_.minPeriods;
    Case_FieldFreqCount = saved_.freqCount;
    fs::remove_all(dir_);
  }
  // Ports and sheets as linked lists of the vectors' elements.
  void UsePorts(std::vector<ExcitationPort_Connector_Node> ports) {
    ports_ = std::move(ports);
    for (std::size_t i = 0; i + 1 < ports_.size(); ++i) ports_[i].next = &ports_[i + 1];
    ExcitationPort_Connector_List = ports_.empty() ? nullptr : ports_.data();
  }
  void UseSheets(std::vector<PlanarExcitationNode> sheets) {
    sheets_ = std::move(sheets);
    for (std::size_t i = 0; i + 1 < sheets_.size(); ++i) sheets_[i].next = &sheets_[i + 1];
    ExcitationPlanar_Connector_List = sheets_.empty() ? nullptr : sheets_.data();
  }
  void UsePlaneWave(float ePhi, float eTheta) {
    wave52_.name = "planewave";
    wave52_.enabled = 1;
    wave52_.ePhi = ePhi;
    wave52_.eTheta = eTheta;
    wave52_.thetaList = {0.0f};
    wave52_.phiList = {0.0f};
    PlaneWave_Excitation_Connector = &wave52_;
  }
  void UseFarField(std::vector<float> freqs) {
    FarField_Settings = FarField_RequestRecord{};
    FarField_Settings.enabled = 1;
    FarField_Settings.freqCount = int(freqs.size());
    FarField_Settings.freqList = std::move(freqs);
  }
  fs::path File(const std::string& name) const { return dir_ / "Excitation" / name; }
  void Flush() {
    for (ExcitationPowerFiles* t : {&ExcitationPower_PortFiles, &ExcitationPower_PlanarFiles,
                                    &ExcitationPower_PlaneWaveFiles})
      for (auto& row : t->files)
        for (auto& f : row) f->flush();
  }

  fs::path dir_;
  std::vector<ExcitationPort_Connector_Node> ports_;
  std::vector<PlanarExcitationNode> sheets_;
  PlaneWave_ConnectorRecord wave52_;
  std::vector<float> wave_;

 private:
  struct {
    std::set<int> groups;
    int allExcited = 0;
    std::map<int, int> configs;
    std::string folder;
    int resume = 0;
    unsigned char sleep = 0;
    float dt = 0.0f;
    float* table = nullptr;
    int count = 0;
    int analytic = 0;
    int window = 0, minPeriods = 0, freqCount = 0;
  } saved_;
};

ExcitationPort_Connector_Node Port(int group, int modeKind, const char* name) {
  ExcitationPort_Connector_Node p;
  p.groupId = group;
  p.modeKind = modeKind;
  p.name = name;
  return p;
}

PlanarExcitationNode Sheet(int group, const char* name) {
  PlanarExcitationNode s;
  s.group = group;
  s.name = name;
  return s;
}

// ---- record lengths ----

TEST_F(ExcitationPowerBooks, RecordLengthsCountTheNamedPortsAndSheetsOfEachGroup) {
  struct Case {
    const char* what;
    std::set<int> groups;
    int allExcited;
    std::vector<ExcitationPort_Connector_Node> ports;
    std::vector<PlanarExcitationNode> sheets;
    std::vector<int> portLengths, planarLengths;
  };
  const Case cases[] = {
      {"mode kinds 0 and 1 give 2 values, any other 4",
       {0},
       0,
       {Port(0, 0, "a"), Port(0, 1, "b"), Port(0, 2, "c"), Port(0, 7, "d")},
       {},
       {12},
       {0}},
      {"unnamed ports and sheets write nothing",
       {0, 1},
       -100,
       {Port(0, 2, ""), Port(1, 1, "b")},
       {Sheet(0, ""), Sheet(1, "s"), Sheet(1, "t")},
       {0, 2},
       {0, 4}},
      {"the all-excited group counts every named one",
       {-100, 0, 1},
       -100,
       {Port(0, 0, "a"), Port(1, 2, "b"), Port(1, 0, "")},
       {Sheet(0, "s"), Sheet(1, "")},
       {6, 2, 4},
       {2, 2, 0}},
      {"no ports, no sheets", {0, 1}, -100, {}, {}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    Group_Map = c.groups;
    Group_AllExcitedId = c.allExcited;
    UsePorts(c.ports);
    UseSheets(c.sheets);
    Excitation_Power_SizeGroupTables_Connector();
    EXPECT_EQ(ExcitationPower_PortRecordLength, c.portLengths) << c.what;
    EXPECT_EQ(ExcitationPower_PlanarRecordLength, c.planarLengths) << c.what;
  }
}

// ---- the plane wave ----

// One record per step (u = waveform x the first amplitude, Z = waveform x
// the second, whatever the group); the far field keeps their transforms at
// (n + 0.5) dt apart; another output holds them at index 0 of the voltage
// positions; the current on object surfaces takes Z at n dt.
TEST_F(ExcitationPowerBooks, PlaneWaveRecordAndSpectra) {
  Group_Map = {0, 1};
  Group_AllExcitedId = 2;
  UsePlaneWave(0.5f, 2.0f);  // E along phi, E along theta
  const std::vector<float> freqs = {3.0e10f, 1.1e11f};
  UseFarField(freqs);
  Excitation_Power_SizeGroupTables_Connector();
  Init_Excitation_Power_Output_Connector(0);
  SourceSpectrumTable box, surface;
  box.allocate(2, 0, 0, 0, 0);
  surface.allocate(2, 0, 0, 0, 0);
  ExcitationPower_RegisterConsumers(SpectrumKind::Box, {{freqs.data(), 2, &box}});
  ExcitationPower_RegisterConsumers(SpectrumKind::CurrentOnSurface, {{freqs.data(), 2, &surface}});
  const int steps = 9;
  Excitation_Power_Reset_Connector();
  for (int n = 0; n < steps; ++n) Excitation_Power_Output_Connector(n, 1, 1, 0);
  Flush();
  EXPECT_EQ(ReadBytes(File("planvewave_excitation_0_0.dat")).size(), 0u);
  const std::vector<unsigned char> raw = ReadBytes(File("planvewave_excitation_0_1.dat"));
  ASSERT_EQ(raw.size(), std::size_t(8 * steps));
  std::vector<double> u, Z;
  for (int n = 0; n < steps; ++n) {
    const float w = Excitation_Waveform(n, 0.0f);
    EXPECT_EQ(BigEndianAt(raw, std::size_t(2 * n)), w * 2.0f) << "u at step " << n;
    EXPECT_EQ(BigEndianAt(raw, std::size_t(2 * n + 1)), w * 0.5f) << "Z at step " << n;
    u.push_back(double(w) * 2.0);
    Z.push_back(double(w) * 0.5);
  }
  auto transform = [&](const std::vector<double>& x, double shift, double f, double& re, double& im) {
    re = im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      const double a = 6.283185308 * f * ((double(n) + shift) * double(Case_TimeStep));
      re += x[n] * std::cos(a);
      im -= x[n] * std::sin(a);
    }
  };
  for (int k = 0; k < 2; ++k) {
    double ur, ui, zr, zi, zr0, zi0;
    transform(u, 0.5, freqs[std::size_t(k)], ur, ui);
    transform(Z, 0.5, freqs[std::size_t(k)], zr, zi);
    transform(Z, 0.0, freqs[std::size_t(k)], zr0, zi0);
    const std::array<std::vector<float>, 4>& far = ExcitationPower_FarFieldPlaneWaveSpectra;
    const double want[4] = {ur, ui, zr, zi};
    for (int p = 0; p < 4; ++p) {
      EXPECT_NEAR(far[std::size_t(p)][std::size_t(k)], want[p], 1e-5) << "far field, array " << p << ", frequency " << k;
      EXPECT_NEAR(box.at(p, k, 0), want[p], 1e-5) << "box, position " << p << ", frequency " << k;
      EXPECT_NEAR(surface.at(p, k, 0), p < 2 ? want[p] : (p == 2 ? zr0 : zi0), 1e-5)
          << "current on surface, position " << p << ", frequency " << k;
    }
    // The far field's own table takes no plane-wave value.
    EXPECT_EQ(ExcitationPower_FarFieldSpectra.at(0, k, 0), 0.0f);
  }
  // A second run starts from cleared spectra.
  Excitation_Power_Reset_Connector();
  for (const std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra)
    for (float v : a) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(box.at(0, 0, 0), 0.0f);
  EXPECT_EQ(surface.at(2, 1, 0), 0.0f);
}

// ---- source spectrum tables ----

// Every output sizes its table from the case's excitation lists, so each
// excitation the step adds, ports and planar sheets included, has a column
// of its own: nothing lands in another excitation's cell or past the end.
TEST_F(ExcitationPowerBooks, CaseSizedTableHoldsEveryExcitationInItsOwnColumn) {
  using T = SourceSpectrumTable;
  ExcitationVoltage_Connector_List.assign(1, VoltageExcitationNode{});
  ExcitationVoltage_Connector_List[0].kind = 1;  // a lumped port's source
  ExcitationCurrent_Connector_List.assign(1, CurrentExcitationNode{});
  UsePorts({Port(0, 0, "a"), Port(0, 2, "")});
  UseSheets({Sheet(0, "s"), Sheet(0, ""), Sheet(0, "u")});
  EXPECT_EQ(SourceSpectrum_CaseCounts(), (std::array<int, 4>{1, 1, 2, 3}));
  const std::vector<float> freqs = {1e9f, 2e9f};
  T t;
  t.allocateForCase(2);
  const int counts[4] = {1, 1, 2, 3};
  for (int p = 0; p < 24; ++p) {
    const int kind = p < 4 ? 0 : p < 8 ? 1 : p < 16 ? 2 : 3;
    EXPECT_EQ(t.columns[std::size_t(p)], counts[kind] + 1) << "position " << p;
    EXPECT_EQ(t.arrays[std::size_t(p)].size(), std::size_t(3 * (counts[kind] + 1))) << "position " << p;
  }
  // At time 0 every frequency takes the value itself as its real part.
  struct Add {
    int e, px, py;
  } adds[] = {{0, T::kVoltageM, T::kVoltageS}, {0, T::kCurrentM, T::kCurrentS}, {0, T::kPortHM, T::kPortHS},
              {1, T::kPortHM, T::kPortHS},     {0, T::kPortEM, T::kPortES},     {1, T::kPortEM, T::kPortES},
              {0, T::kPlanarHM, T::kPlanarHS}, {1, T::kPlanarHM, T::kPlanarHS}, {2, T::kPlanarHM, T::kPlanarHS},
              {0, T::kPlanarEM, T::kPlanarES}, {1, T::kPlanarEM, T::kPlanarES}, {2, T::kPlanarEM, T::kPlanarES}};
  auto value = [](int p, int e) { return float(100 * (p + 1) + e + 1); };
  for (const Add& a : adds)
    SourceSpectrum_Accumulate(t, freqs.data(), 2, a.e, a.px, value(a.px, a.e), 0.0, a.py, value(a.py, a.e), 0.0);
  std::size_t filled = 0;
  for (int p = 0; p < 24; ++p)
    for (int k = 0; k < 3; ++k)
      for (int e = 0; e < t.columns[std::size_t(p)]; ++e) {
        const bool added = p % 2 == 0 && k < 2 && e + 1 < t.columns[std::size_t(p)];
        EXPECT_EQ(t.at(p, k, e), added ? value(p, e) : 0.0f) << "position " << p << " row " << k << " column " << e;
        filled += added;
      }
  EXPECT_EQ(filled, 2u * 2u * (1 + 1 + 2 * 2 + 3 * 2));
}

// A table that has no column for an excitation stops the job naming the
// excitation instead of writing into the neighbouring rows or past its end
// (a table sized without the case's planar sheets, given the third sheet).
TEST(SourceSpectrumTableDeath, ExcitationPastTheColumnsStopsTheJob) {
  const std::vector<float> freqs = {1e9f, 2e9f};
  SourceSpectrumTable t;
  t.allocate(2, 1, 1, 0, 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to standard output; let the test see it
        SourceSpectrum_Accumulate(t, freqs.data(), 2, 2, SourceSpectrumTable::kPlanarEM, 1.0f, 0.0,
                                  SourceSpectrumTable::kPlanarES, 1.0f, 0.0);
      },
      testing::ExitedWithCode(1), "Excitation 2 lies outside the source spectrum table of 1 columns");
  // The plane wave goes to column 0 of the voltage positions, also in a
  // case without voltage sources.
  SourceSpectrumTable wave;
  wave.allocate(2, 0, 0, 0, 0);
  SourceSpectrum_Accumulate(wave, freqs.data(), 2, 0, SourceSpectrumTable::kVoltageM, 1.0f, 0.0,
                            SourceSpectrumTable::kVoltageS, 1.0f, 0.0);
  EXPECT_EQ(wave.at(SourceSpectrumTable::kVoltageM, 1, 0), 1.0f);
}

// ---- reset ----

TEST_F(ExcitationPowerBooks, ResetClearsEveryPeakWindowStepValueAndSpectrum) {
  Group_Map = {0};
  Group_AllExcitedId = 0;
  UsePorts({Port(0, 2, "p")});
  UseSheets({Sheet(0, "s"), Sheet(0, "t")});
  UsePlaneWave(1.0f, 1.0f);
  UseFarField({1e9f, 2e9f, 3e9f});
  Case_FieldFreqCount = 5;
  LumpedWavePortRecord lumped;
  LumpedWavePort_Connector_List = &lumped;
  Excitation_Power_SizeGroupTables_Connector();
  Init_Excitation_Power_Output_Connector(0);
  ASSERT_EQ(SPara_PowerSumPrevious.size(), 5u);
  ExcitationDecayState& d = ExcitationPower_Decay;
  std::vector<std::vector<float>*> all = {&d.voltagePeak, &d.currentPeak, &d.portPeakA, &d.portPeakB,
                                          &d.planarPeakA, &d.planarPeakB, &d.voltageWindow, &d.currentWindow,
                                          &d.portWindowA, &d.portWindowB, &d.planarWindowA, &d.planarWindowB,
                                          &ExcitationPower_PlanarStepA, &ExcitationPower_PlanarStepB,
                                          &SPara_PowerSumPrevious};
  for (std::vector<float>& a : ExcitationPower_FarFieldSpectra.arrays) all.push_back(&a);
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) all.push_back(&a);
  SourceSpectrumTable line;
  line.allocate(1, 0, 0, 1, 2);
  for (std::vector<float>& a : line.arrays) all.push_back(&a);
  const float one = 1.0f;
  ExcitationPower_RegisterConsumers(SpectrumKind::Line, {{&one, 1, &line}});
  EXPECT_EQ(d.portPeakA.size(), 2u);
  EXPECT_EQ(d.planarWindowB.size(), 3u * 4u);
  EXPECT_EQ(ExcitationPower_FarFieldSpectra.columns[SourceSpectrumTable::kPortHS], 2);
  EXPECT_EQ(ExcitationPower_FarFieldSpectra.columns[SourceSpectrumTable::kPlanarEM], 3);
  for (std::vector<float>* a : all) {
    ASSERT_FALSE(a->empty());
    std::fill(a->begin(), a->end(), 7.0f);
  }
  Excitation_Power_Reset_Connector();
  for (std::size_t i = 0; i < all.size(); ++i)
    for (float v : *all[i]) ASSERT_EQ(v, 0.0f) << "array " << i;
}

// Without ports and lumped ports there is no S-parameter sum to keep.
TEST_F(ExcitationPowerBooks, NoPortResultsNoPowerSum) {
  Group_Map = {0};
  Case_FieldFreqCount = 5;
  Init_Excitation_Power_Output_Connector(0);
  EXPECT_TRUE(SPara_PowerSumPrevious.empty());
}

// ---- checkpoint block of the far-field spectra ----

// Every array gets a distinct value pattern; the block holds them raw and
// native in the order plane wave, voltage, current, port (E side, then H
// side), planar (E side, then H side), and reads back bit for bit.
TEST_F(ExcitationPowerBooks, FarFieldSpectraBlockRoundTrip) {
  Group_Map = {0};
  Group_AllExcitedId = 0;
  UsePorts({Port(0, 0, "p"), Port(0, 1, "q")});
  UseSheets({Sheet(0, "s")});
  UsePlaneWave(1.0f, 1.0f);
  UseFarField({1e9f, 2e9f});
  Init_Excitation_Power_Output_Connector(0);
  std::vector<std::vector<float>*> order;
  for (std::vector<float>& a : ExcitationPower_FarFieldPlaneWaveSpectra) order.push_back(&a);
  for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 16, 17, 20, 21, 18, 19, 22, 23})
    order.push_back(&ExcitationPower_FarFieldSpectra.arrays[std::size_t(p)]);
  std::vector<float> expected;
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t k = 0; k < order[i]->size(); ++k) {
      (*order[i])[k] = float(i) * 100.0f + float(k);
      expected.push_back((*order[i])[k]);
    }
  // NF = 2: plane wave 4 x 3, voltage and current 8 x 3 x 1, port 8 x 3 x 3,
  // planar 8 x 3 x 2 floats.
  ASSERT_EQ(expected.size(), std::size_t(4 * 3 + 8 * 3 + 8 * 9 + 8 * 6));
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream out(&buffer);
    Excitation_Power_WriteResume_Connector(out);
  }
  ASSERT_EQ(std::size_t(bytes.size()), expected.size() * 4);
  EXPECT_EQ(std::memcmp(bytes.constData(), expected.data(), expected.size() * 4), 0);
  Excitation_Power_Reset_Connector();
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    Excitation_Power_ReadResume_Connector(in);
    EXPECT_TRUE(in.atEnd());
  }
  std::size_t at = 0;
  for (std::vector<float>* a : order)
    for (float v : *a) ASSERT_EQ(v, expected[at++]);
  // Without the far field the block is empty.
  FarField_Settings.enabled = 0;
  QByteArray none;
  QBuffer buffer(&none);
  buffer.open(QIODevice::WriteOnly);
  Data_Stream out(&buffer);
  Excitation_Power_WriteResume_Connector(out);
  EXPECT_EQ(none.size(), 0);
}

// ---- restore and seek ----

// Files of group 0 written by hand: per step the port records (mode kind 0:
// H side; 1: E side; 2: E and H side) and the planar records.  The restore
// at s = 5 (windows of 4 steps: steps 4 and 5 of window 1) rebuilds each
// port's side(s) and the planar quantity A; the seek puts every file,
// the plane wave's too, after the record of step 5.
TEST_F(ExcitationPowerBooks, RestoreRebuildsPortAndPlanarStateAndSeekFollowsTheSavedStep) {
  Group_Map = {0, 1};
  Group_AllExcitedId = -100;
  UsePorts({Port(0, 0, "h"), Port(0, 1, "e"), Port(1, 2, "other"), Port(0, 2, "both"), Port(0, 2, "")});
  UseSheets({Sheet(0, "s"), Sheet(0, ""), Sheet(0, "t")});
  UsePlaneWave(1.0f, 1.0f);
  Excitation_Power_SizeGroupTables_Connector();
  ASSERT_EQ(ExcitationPower_PortRecordLength[0], 8);
  Init_Excitation_Power_Output_Connector(0);
  Excitation_Power_Free_Connector();
  const int steps = 8, s = 5;
  auto value = [](int port, int place, int n) { return float(port * 1000 + place * 100 + n) * (n % 2 ? -1.0f : 1.0f); };
  std::vector<unsigned char> port, planar, plane;
  for (int n = 0; n < steps; ++n) {
    for (int i : {0, 1}) {
      PutBigEndian(port, value(i, 0, n));
      PutBigEndian(port, value(i, 1, n));
    }
    for (int k = 0; k < 4; ++k) PutBigEndian(port, value(3, k, n));
    for (int j : {0, 2}) {
      PutBigEndian(planar, value(j, 0, n));
      PutBigEndian(planar, value(j, 1, n));
    }
    PutBigEndian(plane, 1.0f);
    PutBigEndian(plane, 2.0f);
  }
  auto write = [&](const char* name, const std::vector<unsigned char>& raw) {
    std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  };
  write("port_excitation_0_0.dat", port);
  write("planar_excitation_0_0.dat", planar);
  write("planvewave_excitation_0_0.dat", plane);
  Run_ResumeRequested = 1;
  Init_Excitation_Power_Output_Connector(0);
  int saved[2] = {s, 0};
  int* rows[1] = {saved};
  Output_Saved_Step = rows;
  Excitation_Power_Restore_Connector(0, 0, 0);
  const ExcitationDecayState& d = ExcitationPower_Decay;
  const int W = d.windowSteps;
  ASSERT_EQ(W, 4);
  auto peak = [&](int i, int place) {
    float p = 0.0f;
    for (int n = 0; n <= s; ++n) p = std::max(p, std::fabs(value(i, place, n)));
    return p;
  };
  struct Expect {
    int port;
    bool a, b;
    int placeA, placeB;
  } ports[] = {{0, false, true, 0, 0}, {1, true, false, 0, 0}, {2, false, false, 0, 0}, {3, true, true, 0, 2},
               {4, false, false, 0, 0}};
  for (const Expect& e : ports) {
    const std::size_t i = std::size_t(e.port);
    EXPECT_EQ(d.portPeakA[i], e.a ? peak(e.port, e.placeA) : 0.0f) << "port " << e.port;
    EXPECT_EQ(d.portPeakB[i], e.b ? peak(e.port, e.placeB) : 0.0f) << "port " << e.port;
    for (int t = 0; t < W; ++t) {
      const bool restored = t <= s - W;
      EXPECT_EQ(d.portWindowA[i * std::size_t(W) + std::size_t(t)], e.a && restored ? value(e.port, e.placeA, W + t) : 0.0f)
          << "port " << e.port << " window A " << t;
      EXPECT_EQ(d.portWindowB[i * std::size_t(W) + std::size_t(t)], e.b && restored ? value(e.port, e.placeB, W + t) : 0.0f)
          << "port " << e.port << " window B " << t;
    }
  }
  for (int j : {0, 1, 2}) {
    const std::size_t k = std::size_t(j);
    EXPECT_EQ(d.planarPeakA[k], j == 1 ? 0.0f : peak(j, 0)) << "sheet " << j;
    EXPECT_EQ(d.planarPeakB[k], 0.0f) << "sheet " << j;
    EXPECT_EQ(d.planarWindowA[k * std::size_t(W) + 1], j == 1 ? 0.0f : value(j, 0, W + 1)) << "sheet " << j;
  }
  Excitation_Power_Seek_Connector(0, 0);
  EXPECT_EQ(ExcitationPower_PortFiles.stream(0, 0).pos(), (s + 1) * 32);
  EXPECT_EQ(ExcitationPower_PlanarFiles.stream(0, 0).pos(), (s + 1) * 16);
  EXPECT_EQ(ExcitationPower_PlaneWaveFiles.stream(0, 0).pos(), (s + 1) * 8);
  Output_Saved_Step = nullptr;
  Excitation_Power_Free_Connector();
  // The end of the job cuts every file after the saved step's record.
  EXPECT_EQ(fs::file_size(File("port_excitation_0_0.dat")), std::uintmax_t((s + 1) * 32));
  EXPECT_EQ(fs::file_size(File("planvewave_excitation_0_0.dat")), std::uintmax_t((s + 1) * 8));
}

}  // namespace
