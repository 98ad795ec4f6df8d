// The checkpoint blocks and resume positioning of the port results, and the
// envelope correlation of two-port cases, through streams on process 0
// (no workers: the ports are lumped, so the set-up exchanges nothing).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cmath>
#include <complex>
#include <vector>

#include "base/Data_Stream.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "circuit/LumpedWavePort_Detail.h"
#include "circuit/Port_Ecc.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "power/Output_Current.h"
#include "sources/Case_Excitation.h"
#include "support/big_endian_reader.h"
#include "support/scratch_path.h"

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;

// Each test finishes the set-up itself by calling Init, after it has changed whatever the set-up
// must already find: sample files, extra sources, the frequency count. The case is two lumped
// ports, two frequencies, two configurations and three groups, where groups 0 and 1 drive one port
// each and group 2 is the all-excited one. The solver state is global, so TearDown has to reset
// what SetUp filled or the next test would inherit it.
class PortResume : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = probe::ScratchPath("port_resume");
    QDir(QString::fromStdString(folder_)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder_ + "/LumpedWavePort"));
    Output_FolderPath = folder_;
    Case_FieldFreqCount = 2;
    Case_FieldFrequencies = freqs_;
    Case_TimeStepUpdate = 1e-11f;
    Case_PortScan = 0;
    Case_PlaneWave = 0;
    Run_ResumeRequested = 0;
    Opt_ConfigMap = {{0, 0}, {1, 1}};
    Group_Map = {0, 1, 2};
    Group_Count = 3;
    Group_AllExcitedId = 2;
    Group_AllExcitedAdded = 1;
    FarField_Settings.enabled = 1;
    FarField_Settings.freqCount = 1;
    for (int p = 0; p < 2; ++p) {
      auto* r = new LumpedWavePortRecord;
      r->excited = 1;
      r->groupId = p;
      r->resistance = 50.0f;
      r->name = p ? "p2" : "p1";
      // The port record points at the fixture's own sample arrays, so tests fill and check samples
      // directly in v_ and i_. The port list must therefore be emptied before the fixture is
      // destroyed.
      r->voltageOutput = &v_[p];
      r->currentOutput = &i_[p];
      LumpedWavePort_Append(r);
      VoltageExcitationNode node;
      node.group = p;
      node.kind = 1;
      ExcitationVoltage_Connector_List.push_back(node);
    }
    // Indexed by configuration and group first. The inner tables are 3 by 3 although two ports and
    // two frequencies use only 2 by 2 of them, which leaves spare entries that a resume block does
    // not carry.
    LumpedWavePort_PrevMagnitude.assign(
        2, std::vector<std::vector<std::vector<float>>>(
               3, std::vector<std::vector<float>>(3, std::vector<float>(3, 0.0f))));
    // An int[2][3] does not convert to int**, so a row table stands in between. Tests can write
    // saved_[c][g] at any later time and the solver sees it through Output_Saved_Step.
    for (int c = 0; c < 2; ++c) savedRows_[c] = saved_[c];
    Output_Saved_Step = savedRows_;
    Table_ConfigCount = 2;
    Table_GroupCount = 3;
  }
  void TearDown() override {
    // The list goes first, while the sample arrays its records point to still exist.
    // NoPortsNoBlock has already made this call once, so it must also work on an empty list.
    LumpedWavePort_Free_Connector();
    ExcitationVoltage_Connector_List.clear();
    Group_Map.clear();
    Group_Count = 0;
    Group_AllExcitedId = 0;
    Group_AllExcitedAdded = 0;
    FarField_Settings = FarField_RequestRecord();
    Case_FieldFreqCount = 0;
    Case_FieldFrequencies = nullptr;
    Opt_ConfigMap.clear();
    // This pointer, like Case_FieldFrequencies, leads into the fixture and would dangle once the
    // test object is gone.
    Output_Saved_Step = nullptr;
    Table_ConfigCount = Table_GroupCount = 0;
    Run_ResumeRequested = 0;
    QDir(QString::fromStdString(folder_)).removeRecursively();
  }
  void Init(bool resume) {
    // Set before the set-up call, so that the set-up already runs as a fresh or as a resumed run.
    Run_ResumeRequested = resume ? 1 : 0;
    ASSERT_EQ(LumpedWavePort_Init_Connector(0), 1);
  }
  // Distinct values in every part of the block of run (c, g).
  void FillState(int c, int g, float base) {
    // One running value passes through all tables, so an entry stored in the wrong place shows up
    // as a mismatch. With base 3 the nine magnitudes run from 3.25 to 5.25 and the first spectrum
    // value is (5.75, -5.875). Only the magnitudes belong to run (c, g); the spectra and the power
    // sums exist once and are overwritten for whichever run is filled.
    float x = base;
    for (auto& row : LumpedWavePort_PrevMagnitude[std::size_t(c)][std::size_t(g)])
      for (float& v : row) v = (x += 0.25f);
    for (auto* t : {&LumpedWavePort_SpecSourceV, &LumpedWavePort_SpecSourceI, &LumpedWavePort_SpecV,
                    &LumpedWavePort_SpecI})
      for (auto& row : *t)
        for (cf& v : row) {
          // Taken in a statement of its own because C++ does not fix the order in which arguments
          // are evaluated, and both parts advance x.
          const float re = (x += 0.5f);
          v = cf(re, -(x += 0.125f));
        }
    for (float& v : Conv_PortPowerSum) v = (x += 1.0f);
  }
  std::string SampleFile(int c, int g) const {
    return folder_ + "/LumpedWavePort/Voltage_Current_" + std::to_string(c) + "_" + std::to_string(g) + ".dat";
  }
  float freqs_[2] = {1e8f, 3e8f};
  VoltageOutputRecord v_[2];
  OutputCurrentRecord i_[2];
  // Last saved step per configuration and group. A restore reads saved step + 1 samples, 500 for
  // step 499, so -1 amounts to none.
  int saved_[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
  int* savedRows_[2] = {nullptr, nullptr};
  std::string folder_;
};

QByteArray WriteBlock(int c, int g) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Data_Stream out(&buffer);
  EXPECT_TRUE(LumpedWavePort_WriteResume_Connector(c, g, out));
  buffer.close();
  return bytes;
}

// The bytes come by value because QBuffer needs a non-const array to work on; the caller's block
// stays intact for a later comparison.
bool ReadBlock(int c, int g, QByteArray bytes, std::string* why) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream in(&buffer);
  return LumpedWavePort_ReadResume_Connector(c, g, in, why);
}

TEST_F(PortResume, LumpedBlockRoundTripIsBitwiseAndSized) {
  Init(false);
  FillState(1, 0, 3.0f);
  const QByteArray block = WriteBlock(1, 0);
  // Per frequency and port there are 9 floats, one magnitude and four complex spectra, and per
  // frequency one power sum: 4 x 2 x 19 = 152 bytes.
  ASSERT_EQ(LumpedWavePort_ResumeBytes(), 4 * 2 * (9 * 2 + 1));
  ASSERT_EQ(block.size(), 4 * 2 * (9 * 2 + 1));
  const auto prev = LumpedWavePort_PrevMagnitude;
  const auto sv = LumpedWavePort_SpecSourceV, si = LumpedWavePort_SpecI;
  const auto power = Conv_PortPowerSum;
  // Overwrites the state with other values, so that the comparisons below can succeed only through
  // the read.
  FillState(1, 0, -100.0f);
  std::string why;
  ASSERT_TRUE(ReadBlock(1, 0, block, &why)) << why;
  // The block holds the nf values of the P records; the spare entries stay.
  for (std::size_t j = 0; j < 2; ++j)
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(LumpedWavePort_PrevMagnitude[1][0][j][k], prev[1][0][j][k]);
      EXPECT_EQ(LumpedWavePort_SpecSourceV[j][k], sv[j][k]);
      EXPECT_EQ(LumpedWavePort_SpecI[j][k], si[j][k]);
    }
  EXPECT_EQ(Conv_PortPowerSum, power);
  // This also covers the two spectra not compared above, since a wrong value in any part of the
  // block would change the bytes.
  EXPECT_EQ(WriteBlock(1, 0), block) << "written again, the same bytes";
}

TEST_F(PortResume, ShortOrFailedLumpedBlockIsRefusedAndChangesNothing) {
  Init(false);
  FillState(0, 1, 1.0f);
  QByteArray block = WriteBlock(0, 1);
  // The state now differs from the block, so a reader that stored values before finding the block
  // too short would be noticed.
  FillState(0, 1, 50.0f);
  const auto prev = LumpedWavePort_PrevMagnitude;
  const auto power = Conv_PortPowerSum;
  std::string why;
  // A block of one frequency fewer (a foreign case) and a cut block.
  for (int cut : {8 * 2 + 4 * 8 * 2 / 2, 4, int(block.size())}) {
    // Cleared on each pass, otherwise the message of an earlier refusal could satisfy the search
    // below.
    why.clear();
    EXPECT_FALSE(ReadBlock(0, 1, block.left(block.size() - cut), &why)) << cut;
    EXPECT_NE(why.find("lumped port block"), std::string::npos) << why;
    EXPECT_EQ(LumpedWavePort_PrevMagnitude, prev);
    EXPECT_EQ(Conv_PortPowerSum, power);
  }
  // A stream that has already failed.
  QByteArray empty;
  QBuffer buffer(&empty);
  buffer.open(QIODevice::ReadOnly);
  Data_Stream in(&buffer);
  in.readF32();
  EXPECT_FALSE(LumpedWavePort_ReadResume_Connector(0, 1, in, &why));
}

// With no ports the block has zero length and reading it from an empty stream succeeds, whereas
// the same empty stream is refused as soon as ports exist.
TEST_F(PortResume, NoPortsNoBlock) {
  LumpedWavePort_Free_Connector();
  EXPECT_EQ(LumpedWavePort_ResumeBytes(), 0);
  EXPECT_EQ(WriteBlock(0, 0).size(), 0);
  std::string why;
  EXPECT_TRUE(ReadBlock(0, 0, QByteArray(), &why));
}

// Steps 0 .. 599 of two ports written before the set-up of a resumed run.
void WriteSamples(const std::string& path, int steps) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  Data_Stream out(&f);
  for (int n = 0; n < steps; ++n)
    for (int p = 0; p < 2; ++p) {
      // One step is 16 bytes: voltage and current of the first port, then of the second. Step 499
      // holds 499.1, -499.01, 499.2, -499.02.
      out.writeF32(float(n) + 0.1f * float(p + 1));
      out.writeF32(-float(n) - 0.01f * float(p + 1));
    }
}

TEST_F(PortResume, RestoreRereadsTheSavedStepsAndSeeksBehindThem) {
  // The file runs 100 steps past the saved step 499, as after a run that went on beyond its last
  // checkpoint. The restore must ignore steps 500 to 599.
  WriteSamples(SampleFile(0, 1), 600);
  Init(true);
  saved_[0][1] = 499;
  // A stale sample: if the restore appended instead of replacing, the size would be 501.
  v_[0].samples = {7.0f};
  std::string why;
  ASSERT_TRUE(LumpedWavePort_Restore_Connector(0, 1, &why)) << why;
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(v_[p].samples.size(), 500u);
    ASSERT_EQ(i_[p].samples.size(), 500u);
    for (int n = 0; n < 500; n += 97) {
      // Exact equality holds because the expression is the one WriteSamples used, with the same
      // rounding.
      EXPECT_EQ(v_[p].samples[std::size_t(n)], float(n) + 0.1f * float(p + 1));
      EXPECT_EQ(i_[p].samples[std::size_t(n)], -float(n) - 0.01f * float(p + 1));
    }
  }
  LumpedWavePort_SeekSamples_Connector(0, 1);
  // The next step is written at byte 500 x 16 = 8000.
  LumpedWavePort_Close_Connector(0, 1);
  QFile f(QString::fromStdString(SampleFile(0, 1)));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.size(), 600 * 16) << "positioning changes no byte";
  // 501 entries so that index 500, the step about to be written, exists. Four different values
  // tell the columns apart.
  v_[0].samples.assign(501, 42.0f);
  i_[0].samples.assign(501, 43.0f);
  v_[1].samples.assign(501, 44.0f);
  i_[1].samples.assign(501, 45.0f);
  // The file was closed just before, so seeking and updating must also work from that state.
  LumpedWavePort_SeekSamples_Connector(0, 1);
  LumpedWavePort_Update_Connector(500, 0, 1, 1);
  LumpedWavePort_Close_Connector(0, 1);
  long bytes = 0;
  const std::vector<float> s = probe::ReadBigEndian(SampleFile(0, 1), &bytes);
  // Step 500 replaces the old bytes in place; neither truncation nor appending is allowed.
  ASSERT_EQ(bytes, 600 * 16);
  // Step 500 starts at float 500 x 4 = 2000 with the first port's voltage, and 2003 is the second
  // port's current. Float 1999 is the last value of step 499 and must be untouched.
  EXPECT_EQ(s[2000], 42.0f);
  EXPECT_EQ(s[2003], 45.0f);
  EXPECT_EQ(s[1999], -499.0f - 0.02f);
}

// The boundary case: steps 0 to 498 are present, but a saved step of 499 needs 500 of them.
TEST_F(PortResume, ASampleFileShorterThanTheSavedStepsIsRefused) {
  WriteSamples(SampleFile(1, 0), 499);
  Init(true);
  saved_[1][0] = 499;
  v_[0].samples = {7.0f};
  std::string why;
  EXPECT_FALSE(LumpedWavePort_Restore_Connector(1, 0, &why));
  EXPECT_NE(why.find("Voltage_Current_1_0.dat"), std::string::npos) << why;
  EXPECT_EQ(v_[0].samples, std::vector<float>{7.0f}) << "a refused restore leaves the samples";
}

TEST_F(PortResume, WithoutResumeRestoreAndSampleSeekDoNothing) {
  Init(false);
  // In a resumed run this would ask for 11 samples; here the cleared resume flag alone must keep
  // the two existing ones.
  saved_[0][0] = 10;
  v_[0].samples = {1.0f, 2.0f};
  std::string why;
  EXPECT_TRUE(LumpedWavePort_Restore_Connector(0, 0, &why));
  EXPECT_EQ(v_[0].samples.size(), 2u);
}

// ---- envelope correlation ----

double IndependentEcc(cd a, cd c, cd b, cd d) {
  // std::norm is the squared magnitude. a and c are what the first run gives at ports 1 and 2, b
  // and d the same for the second run, so f1 and f2 are the power shares that do not return
  // through the ports. A negative share is unphysical and yields 0.
  const double f1 = 1.0 - std::norm(a) - std::norm(c), f2 = 1.0 - std::norm(d) - std::norm(b);
  if (f1 < 0.0 || f2 < 0.0) return 0.0;
  return std::norm(std::conj(a) * b + std::conj(c) * d) / (f1 * f2);
}

struct Record {
  cd s[2][2];  // [frequency][port]
};

// Writes the records of runs (c, 0) and (c, 1) into S_para.dat at their
// places: |S|, dB, phase, Re Z, Im Z per frequency and port.
void WriteSPara(int c, const Record& first, const Record& second) {
  Data_Stream* s = LumpedWavePortDetail::sParaStream();
  ASSERT_NE(s, nullptr);
  for (int g = 0; g < 2; ++g) {
    const Record& r = g ? second : first;
    // A run takes 5 floats x 2 ports x 2 frequencies = 80 bytes, so run (1, 1) starts at byte 240.
    // Only two groups per configuration are counted; the all-excited group has no place here.
    s->seek(int64_t(c * 2 + g) * 20 * 2 * 2);
    for (int j = 0; j < 2; ++j)
      for (int p = 0; p < 2; ++p) {
        s->writeF32(float(std::abs(r.s[j][p])));
        // The small term keeps the logarithm finite for the all-zero records, which come out at
        // -600 dB.
        s->writeF32(float(20.0 * std::log10(std::abs(r.s[j][p]) + 1e-30)));
        s->writeF32(float(std::arg(r.s[j][p]) * 180.0 / M_PI));
        s->writeF32(50.0f);
        s->writeF32(0.0f);
      }
  }
}

TEST(EnvelopeCorrelation, ClosedForms) {
  EXPECT_EQ(Port_EnvelopeCorrelation(0.0f, 0.0f, 0.0f, 0.0f), 0.0f) << "uncoupled matched ports";
  EXPECT_EQ(Port_EnvelopeCorrelation(cf(0.8f, 0.0f), cf(0.0f, 0.7f), 0.1f, 0.1f), 0.0f) << "|a|^2 + |c|^2 > 1";
  EXPECT_EQ(Port_EnvelopeCorrelation(0.1f, 0.1f, cf(0.9f, 0.0f), cf(0.6f, 0.0f)), 0.0f) << "|b|^2 + |d|^2 > 1";
  // The matched divider: S11 = S22 = -1/3, S21 = S12 = 2/3.
  EXPECT_NEAR(Port_EnvelopeCorrelation(-1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, -1.0f / 3.0f), 1.0f, 1e-5f);
}

TEST_F(PortResume, CorrelationRecordPerConfigurationFromTheSParameterRecords) {
  Init(false);
  ASSERT_TRUE(LumpedWavePort_EccFile.open());
  const Record r0 = {{{cd(0.3, -0.2), cd(0.1, 0.4)}, {cd(-0.5, 0.1), cd(0.2, 0.2)}}};
  const Record r1 = {{{cd(0.05, 0.35), cd(-0.4, 0.1)}, {cd(0.3, 0.3), cd(0.0, -0.6)}}};
  const Record u = {{{cd(0.0, 0.0), cd(0.0, 0.0)}, {cd(0.0, 0.0), cd(0.0, 0.0)}}};
  WriteSPara(0, r0, r1);
  WriteSPara(1, u, u);
  Data_Stream* s = LumpedWavePortDetail::sParaStream();
  // A position inside a record, which no record-wise seek would reach by chance, so the check
  // below proves that it was restored.
  s->seek(123);
  // Configuration 1 first (a job resumed there), then configuration 0.
  LumpedWavePort_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, 1);
  // Written second but belonging in front: each record has its place by configuration number, and
  // a writer that merely appended would swap the two.
  LumpedWavePort_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, 0);
  EXPECT_EQ(s->pos(), 123) << "the S-parameter file stays where it was";
  long bytes = 0;
  const std::vector<float> e = probe::ReadBigEndian(folder_ + "/LumpedWavePort/nearfield_ECC.dat", &bytes);
  ASSERT_EQ(bytes, 2 * 4 * 2) << "two records of 4 nf bytes";
  for (int j = 0; j < 2; ++j) {
    // For the first frequency the factors are 0.70 and 0.705 and the squared sum is 0.08425, which
    // gives about 0.171.
    const double want = IndependentEcc(r0.s[j][0], r0.s[j][1], r1.s[j][0], r1.s[j][1]);
    // Guards against a comparison of zeros that would pass without any correlation being computed.
    EXPECT_GT(want, 1e-3);
    EXPECT_NEAR(e[std::size_t(j)], want, 1e-6) << j;
    EXPECT_EQ(e[std::size_t(2 + j)], 0.0f) << "uncoupled matched ports";
  }
}

TEST_F(PortResume, CorrelationNeedsOneDrivenPortPerGroup) {
  // Group 0 also holds a current source: no record is written.
  CurrentExcitationNode node;
  node.group = 0;
  node.kind = 1;
  // Added before Init, next to the voltage source that SetUp put into group 0. TearDown does not
  // empty this list, so the test clears it itself.
  ExcitationCurrent_Connector_List.push_back(node);
  Init(false);
  ASSERT_TRUE(LumpedWavePort_EccFile.open());
  const Record r = {{{cd(0.3, 0.0), cd(0.3, 0.0)}, {cd(0.3, 0.0), cd(0.3, 0.0)}}};
  WriteSPara(0, r, r);
  LumpedWavePort_Opt_Out_Connector(*LumpedWavePort_EccFile.stream, 0);
  ExcitationCurrent_Connector_List.clear();
  long bytes = 0;
  probe::ReadBigEndian(folder_ + "/LumpedWavePort/nearfield_ECC.dat", &bytes);
  EXPECT_EQ(bytes, 0);
}

// Without frequencies the file is not even created, unlike the case above, where it exists with 0
// bytes.
TEST_F(PortResume, NoCorrelationFileWithoutFrequencies) {
  Case_FieldFreqCount = 0;
  Init(false);
  EXPECT_FALSE(LumpedWavePort_EccFile.open());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder_ + "/LumpedWavePort/nearfield_ECC.dat")));
}

}  // namespace

namespace {

// Two waveguide ports of 1 and 2 modes (Mt = 3), three frequencies.
class WaveguideResume : public ::testing::Test {
 protected:
  void SetUp() override {
    Case_FieldFreqCount = 3;
    // Null only for the first record, which becomes the list head; later ones are linked behind
    // the tail, so the port of one mode comes first.
    PortOutputRecord* tail = nullptr;
    for (int modes : {1, 2}) {
      auto* r = new PortOutputRecord;
      r->modeCount = modes;
      r->excited = 1;
      (tail ? tail->next : Port_Output_Connector_List) = r;
      tail = r;
    }
    // One configuration and two groups, each with a port of one mode, a port of two modes and an
    // empty spare. Every mode has four floats for three frequencies, the last being spare.
    Port_Output_SMagnitudes.assign(
        1, std::vector<std::vector<std::vector<std::vector<float>>>>(
               2, {std::vector<std::vector<float>>(1, std::vector<float>(4, 0.0f)),
                   std::vector<std::vector<float>>(2, std::vector<float>(4, 0.0f)), {}}));
    Conv_PortPowerSum.assign(3, 0.0f);
  }
  void TearDown() override {
    while (Port_Output_Connector_List) {
      // Read before the delete, since the record holding the link is gone afterwards.
      PortOutputRecord* next = Port_Output_Connector_List->next;
      delete Port_Output_Connector_List;
      Port_Output_Connector_List = next;
    }
    Port_Output_SMagnitudes.clear();
    Conv_PortPowerSum.clear();
    Case_FieldFreqCount = 0;
  }
  // Fills group 1 only, the run that Write and Read handle. From base 1 the magnitudes run from
  // 1.5 to 7 and the power sums are 9, 11 and 13.
  void Fill(float base) {
    for (auto& p : Port_Output_SMagnitudes[0][1])
      for (auto& m : p)
        for (float& v : m) v = (base += 0.5f);
    for (float& v : Conv_PortPowerSum) v = (base += 2.0f);
  }
  QByteArray Write() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Data_Stream out(&buffer);
    EXPECT_TRUE(Port_Output_WriteResume_Connector(0, 1, out));
    return bytes;
  }
  bool Read(QByteArray bytes, std::string* why) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Data_Stream in(&buffer);
    return Port_Output_ReadResume_Connector(0, 1, in, why);
  }
};

TEST_F(WaveguideResume, BlockRoundTripSizeAndRefusal) {
  Fill(1.0f);
  const QByteArray block = Write();
  // Three modes in total plus one power sum, for three frequencies of 4 bytes each: 48 bytes.
  EXPECT_EQ(Port_Output_ResumeBytes(), 4 * 3 * (3 + 1));
  ASSERT_EQ(block.size(), 4 * 3 * (3 + 1));
  const auto kept = Port_Output_SMagnitudes;
  const auto power = Conv_PortPowerSum;
  Fill(-30.0f);
  const auto other = Port_Output_SMagnitudes;
  std::string why;
  // Only the last float is missing, so everything before it could be read, yet nothing may be
  // stored.
  EXPECT_FALSE(Read(block.left(block.size() - 4), &why));
  EXPECT_NE(why.find("waveguide port block"), std::string::npos) << why;
  EXPECT_EQ(Port_Output_SMagnitudes, other) << "a refused block changes nothing";
  ASSERT_TRUE(Read(block, &why)) << why;
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t m = 0; m < kept[0][1][p].size(); ++m)
      for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(Port_Output_SMagnitudes[0][1][p][m][k], kept[0][1][p][m][k]);
  EXPECT_EQ(Conv_PortPowerSum, power);
  EXPECT_EQ(Write(), block);
}

}  // namespace
