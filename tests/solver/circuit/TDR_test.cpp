// Time-domain reflectometry on process 0: the capture of a driven wave
// port's pulse and its reflection, the rows of the time file, the
// reflection spectrum, the cases without TDR and the checkpoint block
// (a run saved half-way and resumed writes the same bytes).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cmath>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "circuit/TDR.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_Excitation.h"
#include "support/big_endian_reader.h"
#include "support/scratch_path.h"

namespace {

constexpr int kSteps = 300;
// Row i of the time file belongs to step i + kDelay, so step 40 is found in row 35, and the last
// five rows have no step of their own.
constexpr int kDelay = 5;

// The driven port's voltage: the incident Gaussian at step 40 and its
// reflection from a 100 ohm load, 1/3 of it, at step 150.
float Signal(int n) {
  // With a width of 8 steps the two pulses are 13.75 widths apart. Each is negligible at the
  // other's peak, so Signal(40) is 1 and Signal(150) is 1/3 to float precision.
  auto g = [](double u) { return std::exp(-0.5 * u * u); };
  return float(g((n - 40) / 8.0) + g((n - 150) / 8.0) / 3.0);
}

class Tdr : public ::testing::Test {
 public:
  // Sets up the smallest case in which TDR runs: one configuration, one group, one excited wave
  // port and a voltage node of the same group. The tests then break or extend one condition at a
  // time.
  void SetUp() override {
    folder_ = probe::ScratchPath("tdr");
    // A file left by an earlier run would spoil the checks that no time file exists, so the folder
    // is emptied first.
    QDir(QString::fromStdString(folder_)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder_ + "/LumpedWavePort"));
    QDir().mkpath(QString::fromStdString(folder_ + "/Port_Output"));
    Output_FolderPath = folder_;
    Case_FieldFreqCount = 3;
    Case_FieldFrequencies = freqs_;
    Case_TimeStepUpdate = 1e-12f;
    Case_TDRRequest = 1;
    Case_PlaneWave = 0;
    Run_ResumeRequested = 0;
    Opt_ConfigMap = {{0, 0}};
    Group_Map = {0};
    Group_Count = 1;
    Group_AllExcitedId = 0;
    Group_AllExcitedAdded = 0;
    Group_EndSteps = {kSteps};
    TDR_State = TDR_StateRecord{};
    AddWavePort(0, 1);
    VoltageExcitationNode node;
    node.group = 0;
    node.kind = 1;
    ExcitationVoltage_Connector_List.push_back(node);
  }
  // Undoes SetUp completely, because the state is global and CasesWithoutTdr calls this pair once
  // per table row. The output lists own their records, so each next pointer is read before its
  // record is deleted.
  void TearDown() override {
    TDR_Free();
    TDR_Active = 0;
    while (LumpedWavePort_Connector_List) {
      LumpedWavePortRecord* next = LumpedWavePort_Connector_List->next;
      delete LumpedWavePort_Connector_List;
      LumpedWavePort_Connector_List = next;
    }
    while (Port_Output_Connector_List) {
      PortOutputRecord* next = Port_Output_Connector_List->next;
      delete Port_Output_Connector_List;
      Port_Output_Connector_List = next;
    }
    // This list is only detached, not deleted: its nodes are static objects of the tests.
    ExcitationPort_Connector_List = nullptr;
    ExcitationVoltage_Connector_List.clear();
    Group_Map.clear();
    Group_EndSteps.clear();
    Group_Count = 0;
    Case_FieldFreqCount = 0;
    Case_FieldFrequencies = nullptr;
    Case_TDRRequest = 0;
    Opt_ConfigMap.clear();
    Run_ResumeRequested = 0;
    QDir(QString::fromStdString(folder_)).removeRecursively();
  }
  void AddWavePort(int group, int wave) {
    auto* r = new LumpedWavePortRecord;
    r->excited = 1;
    r->groupId = group;
    r->isWavePort = uint8_t(wave);
    r->delaySteps = kDelay;
    r->resistance = 50.0f;
    // The count is taken before the append, so the k-th port gets v_[k]. The array has three
    // records, which limits a test to three ports.
    r->voltageOutput = &v_[std::size_t(LumpedWavePort_Count())];
    LumpedWavePort_Append(r);
  }
  void Step(int n) {
    // The sample must be stored before the capture call, so that step n finds its value at index
    // n. Only the first port's record is fed.
    v_[0].samples.push_back(Signal(n));
    TDR_Capture_LumpedWavePort(n, 0, 0);
  }
  std::vector<float> File(const std::string& name, long* bytes) {
    return probe::ReadBigEndian(folder_ + "/LumpedWavePort/" + name, bytes);
  }
  // Case_FieldFrequencies points straight at this array, which is why TearDown sets the pointer
  // back to null.
  float freqs_[3] = {1e9f, 5e9f, 1e10f};
  VoltageOutputRecord v_[3];
  std::string folder_;
};

TEST(TdrHelpers, StepResponseAndImpedance) {
  std::vector<float> A, Z;
  // The running sum of the reflected samples is divided by the incident sum, here 4: 0.5 / 4 =
  // 0.125, 1.0 / 4 = 0.25, 1.25 / 4 = 0.3125, then 0.25 / 4 = 0.0625. All of these are exact in
  // binary, so the vectors can be compared for equality.
  TDR_StepResponse({1.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.25f, -1.0f}, A);
  const std::vector<float> want{0.0f, 0.0f, 0.0f, 0.125f, 0.25f, 0.3125f, 0.0625f};
  EXPECT_EQ(A, want);
  // Z = Z0 (1 + r) / (1 - r). For r = 0.2 and 50 ohm that is 50 * 1.2 / 0.8 = 75.
  TDR_Impedance({0.0f, 1.0f / 3.0f, -1.0f / 3.0f, 0.2f}, 50.0f, Z);
  EXPECT_FLOAT_EQ(Z[0], 50.0f);
  EXPECT_FLOAT_EQ(Z[1], 100.0f);
  EXPECT_FLOAT_EQ(Z[2], 25.0f);
  EXPECT_FLOAT_EQ(Z[3], 75.0f);
  TDR_StepResponse({}, {0.0f, 1.0f}, A);
  EXPECT_FALSE(std::isfinite(A[1])) << "a zero incident sum is not guarded";
}

TEST_F(Tdr, RowsOfARunAndTheSpectrum) {
  TDR_Init();
  ASSERT_TRUE(TDR_InEffect());
  for (int n = 0; n < kSteps; ++n) Step(n);
  TDR_Freq_Out(0, 0);
  TDR_Free();
  long bytes = 0;
  const std::vector<float> t = File("TDR_Time_0.dat", &bytes);
  // A row is four floats: incident, reflected, step response and impedance.
  ASSERT_EQ(bytes, 16 * kSteps) << "E rows after a run of E steps";
  const std::size_t rows = std::size_t(kSteps);
  // The catch-up rows start with the incident pulse over its peak.
  EXPECT_FLOAT_EQ(t[0], Signal(kDelay) / Signal(40));
  EXPECT_FLOAT_EQ(t[4 * (40 - kDelay)], 1.0f);
  // The step response settles at (100 - 50) / (100 + 50) and the
  // impedance at 100 ohm; before the reflection the line reads 50 ohm.
  EXPECT_NEAR(t[4 * (rows - 1) + 2], 1.0f / 3.0f, 1e-3f);
  // Near r = 1/3 the impedance changes by about 225 ohm per unit of r, so the 1e-3 allowed for the
  // step response becomes about 0.23 ohm here.
  EXPECT_NEAR(t[4 * (rows - 1) + 3], 100.0f, 0.5f);
  EXPECT_NEAR(t[4 * (100 - kDelay) + 3], 50.0f, 0.05f);
  // Later rows: incident 0, the reflected sample itself.
  EXPECT_EQ(t[4 * (150 - kDelay)], 0.0f);
  EXPECT_FLOAT_EQ(t[4 * (150 - kDelay) + 1], Signal(150));
  // The last kDelay rows repeat the row of the last step.
  for (std::size_t i = rows - kDelay; i < rows; ++i)
    for (int q = 0; q < 4; ++q) EXPECT_EQ(t[4 * i + std::size_t(q)], t[4 * (rows - kDelay - 1) + std::size_t(q)]);
  const std::vector<float> f = File("TDR_Freq_0.dat", &bytes);
  ASSERT_EQ(bytes, 12 * 3) << "one block of 12 nf bytes";
  // The reflection is a delayed copy of the incident pulse, so the magnitude of the spectral ratio
  // is 1/3 at every frequency. The decibel value beside it is about -9.54.
  EXPECT_NEAR(f[0], 1.0f / 3.0f, 1e-3f);
  EXPECT_NEAR(f[1], 20.0f * std::log10(1.0f / 3.0f), 0.03f);
}

TEST_F(Tdr, CasesWithoutTdr) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they reach the
    // fixture through their argument.
    void (*change)(Tdr&);
  };
  static ExcitationPort_Connector_Node waveguideSource;
  const Case cases[] = {
      {"two configurations", [](Tdr&) { Opt_ConfigMap = {{0, 0}, {1, 1}}; }},
      {"a lumped port (177)", [](Tdr& t) { t.AddWavePort(0, 0); }},
      {"a group driving two ports", [](Tdr& t) { t.AddWavePort(0, 1); }},
      {"a waveguide port too",
       [](Tdr&) {
         auto* p = new PortOutputRecord;
         p->excited = 1;
         p->modeCount = 1;
         Port_Output_Connector_List = p;
         ExcitationPort_Connector_List = &waveguideSource;
       }},
      {"no frequencies", [](Tdr&) { Case_FieldFreqCount = 0; }},
  };
  for (const Case& c : cases) {
    // The first TearDown undoes the SetUp that the framework ran, and the last SetUp is undone by
    // the framework's own TearDown. Each row therefore starts from the working case with a single
    // change.
    TearDown();
    SetUp();
    c.change(*this);
    TDR_Init();
    EXPECT_FALSE(TDR_InEffect()) << c.what;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder_ + "/LumpedWavePort/TDR_Time_0.dat"))) << c.what;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder_ + "/Port_Output/TDR_Time_0.dat"))) << c.what;
  }
}

TEST_F(Tdr, AGroupWithoutAFilePairSwitchesTdrOff) {
  // Two groups of one wave port each, and a third group whose port is a
  // current loop: three groups, two pairs.
  AddWavePort(1, 1);
  VoltageExcitationNode node;
  node.group = 1;
  node.kind = 1;
  ExcitationVoltage_Connector_List.push_back(node);
  Group_Map = {0, 1};
  // No group has this id, so neither of the two groups is taken for the all-excited one.
  Group_AllExcitedId = -100;
  TDR_Init();
  EXPECT_TRUE(TDR_InEffect()) << "two groups, two pairs";
  TDR_Free();
  // Ports and voltage nodes are renumbered together, the second pair to group 2 and the first to
  // group 1, so each port still has a node in its own group.
  LumpedWavePort_Connector_List->next->groupId = 2;
  ExcitationVoltage_Connector_List[1].group = 2;
  Group_Map = {0, 1, 2};
  LumpedWavePort_Connector_List->groupId = 1;
  ExcitationVoltage_Connector_List[0].group = 1;
  // Group 0 then drives nothing: the group test fails already.
  TDR_Init();
  EXPECT_FALSE(TDR_InEffect());
}

TEST_F(Tdr, WaveguidePairsAreNumberedAmongTheExcitedPorts) {
  // The lumped wave port from SetUp has to go, since a case that mixes it with waveguide ports
  // runs without TDR.
  while (LumpedWavePort_Connector_List) {
    LumpedWavePortRecord* next = LumpedWavePort_Connector_List->next;
    delete LumpedWavePort_Connector_List;
    LumpedWavePort_Connector_List = next;
  }
  static ExcitationPort_Connector_Node sources[2];
  sources[0].groupId = 0;
  sources[1].groupId = 1;
  sources[0].next = &sources[1];
  ExcitationPort_Connector_List = &sources[0];
  PortOutputRecord* tail = nullptr;
  for (int p = 0; p < 3; ++p) {
    auto* r = new PortOutputRecord;
    // The middle port is passive and must not use up a number: the third port, with key 1, gets
    // TDR_Time_1.dat and not TDR_Time_2.dat.
    r->excited = p != 1;
    r->key = p == 2 ? 1 : 0;
    r->modeCount = 1;
    (tail ? tail->next : Port_Output_Connector_List) = r;
    tail = r;
  }
  Group_Map = {0, 1};
  Group_AllExcitedId = -100;
  TDR_Init();
  ASSERT_TRUE(TDR_InEffect());
  EXPECT_EQ(TDR_TimeFileNames, (std::vector<std::string>{"TDR_Time_0.dat", "TDR_Time_1.dat"}));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder_ + "/Port_Output/TDR_Time_1.dat")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder_ + "/Port_Output/TDR_Time_2.dat")));
  ExcitationPort_Connector_List = nullptr;
}

QByteArray Save(int g) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Data_Stream out(&buffer);
  // An EXPECT is used because ASSERT macros need a function that returns void.
  EXPECT_TRUE(TDR_WriteResume(0, g, out));
  return bytes;
}

TEST_F(Tdr, AResumedRunWritesTheBytesOfAnUninterruptedOne) {
  TDR_Init();
  for (int n = 0; n < kSteps; ++n) Step(n);
  TDR_Freq_Out(0, 0);
  TDR_Free();
  long bytes = 0;
  // Both results are held in memory because the second run writes files of the same names.
  const std::vector<float> whole = File("TDR_Time_0.dat", &bytes);
  const std::vector<float> wholeFreq = File("TDR_Freq_0.dat", &bytes);

  // Saved after step 199 (decayed, before the reflection's end), resumed.
  v_[0].samples.clear();
  TDR_State = TDR_StateRecord{};
  TDR_Init();
  for (int n = 0; n < 200; ++n) Step(n);
  const QByteArray block = Save(0);
  const std::size_t inc = TDR_IncidentSamples[0].size(), ref = TDR_ReflectedSamples[0].size();
  // The block has 32 fixed bytes plus 4 for each stored sample, and TDR_ResumeBytes must predict
  // the same length.
  EXPECT_EQ(block.size(), 16 + 8 + 4 * int(inc + ref) + 8);
  EXPECT_EQ(TDR_ResumeBytes(0), block.size());
  TDR_Free();
  // Wiping the state makes sure that the values compared later come from the block. The resume
  // flag is set before TDR_Init, as in a resumed run.
  TDR_State = TDR_StateRecord{};
  TDR_LumpedHistoryWritten = 0;
  Run_ResumeRequested = 1;
  TDR_Init();
  std::string why;
  {
    QByteArray copy = block;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    ASSERT_TRUE(TDR_ReadResume(0, 0, in, &why)) << why;
  }
  EXPECT_EQ(Save(0), block) << "the block reads back bitwise";
  TDR_Restore(0, 0);
  TDR_Seek(0, 0);
  // v_[0] still holds its first 200 samples, so step 200 is again stored at index 200.
  for (int n = 200; n < kSteps; ++n) Step(n);
  TDR_Freq_Out(0, 0);
  TDR_Free();
  EXPECT_EQ(File("TDR_Time_0.dat", &bytes), whole);
  EXPECT_EQ(File("TDR_Freq_0.dat", &bytes), wholeFreq);
}

TEST_F(Tdr, AShortTdrBlockIsRefused) {
  TDR_Init();
  for (int n = 0; n < 120; ++n) Step(n);
  const QByteArray block = Save(0);
  const float peak = TDR_State.peakAmplitude;
  const auto inc = TDR_IncidentSamples[0];
  // The last cut leaves 20 bytes, fewer than the 32 that a block without samples needs.
  for (int cut : {1, 4, 12, int(block.size()) - 20}) {
    QByteArray part = block.left(block.size() - cut);
    QBuffer buffer(&part);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    std::string why;
    EXPECT_FALSE(TDR_ReadResume(0, 0, in, &why)) << cut;
    EXPECT_NE(why.find("TDR block"), std::string::npos) << why;
    // A refused block must leave the live state as it was; the next cut also relies on that, since
    // nothing is set up again between them.
    EXPECT_EQ(TDR_State.peakAmplitude, peak);
    EXPECT_EQ(TDR_IncidentSamples[0], inc);
  }
}

}  // namespace
