// Process 0's far-field file set: which files a request creates, their
// record lengths and positions, and the sweep counts of the cuts.
#include "farfield/FarField_Results.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <set>
#include <string>

#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Directions.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

namespace {

// Checks how a far-field request turns into swept angles and into files on disk. The first test
// counts the values of a sweep and walks the directions of both kinds of cut. The later ones take
// requests from a table: setUp loads one into the global settings, process 0's initialisation
// creates the empty files, and the recorded sizes and positions are compared with byte counts
// worked out by hand. Because the settings are process-wide, a case is set up before
// initialisation and closed before the next one starts.
TEST(FarFieldFileSet, SweepCounts) {
  // The end of a range has a tolerance of less than half a step. From 0 to 88.5 by 10 the value 90
  // still counts, 1.5 past the end, which gives 10; with an end of 85 it is 5 past and is dropped,
  // giving 9. A range that runs backwards, 10 to 0, counts its start alone.
  const struct {
    float from, to, step;
    int count;
  } rows[] = {{0, 180, 5, 37}, {0, 90, 10, 10}, {0, 88.5f, 10, 10}, {0, 85, 10, 9},
              {10, 0, 5, 1},   {0, 1, 0.1f, 11}, {0, 360, 1, 361}, {0, 182, 5, 37}};
  for (const auto& r : rows) {
    const float range[3] = {r.from, r.to, r.step};
    EXPECT_EQ(FarField_CutAngleCount(range), r.count) << r.from << " " << r.to << " " << r.step;
  }
  // The count ends whatever the sweep: one past the largest a request may
  // hold for a step small beside its range, or one that no longer moves the
  // accumulated angle (1e7 + 0.1 is 1e7 in single precision); the start
  // alone for a step that is not positive.
  const struct {
    float from, to, step;
    int count;
  } bounded[] = {{0, 180, 1e-6f, FarField_MaxSweepValues + 1},
                 {1e7f, 1e7f + 100, 0.1f, FarField_MaxSweepValues + 1},
                 {0, float(FarField_MaxSweepValues - 1), 1, FarField_MaxSweepValues},
                 {0, float(FarField_MaxSweepValues), 1, FarField_MaxSweepValues + 1},
                 {0, 180, 0, 1},
                 {0, 180, -5, 1},
                 {0, 180, std::nanf(""), 1}};
  // Sweeping 0 to N - 1 by 1 gives exactly N values, so the third row is the largest count that
  // fits and the fourth is one over. NaN needs its own row because it compares false with
  // everything, so a check for step <= 0 would let it through.
  for (const auto& r : bounded)
    EXPECT_EQ(FarField_SweepCount(r.from, r.to, r.step), r.count) << r.from << " " << r.to << " " << r.step;
  // The swept values are the accumulated sums: the last of 0 .. 1 by 0.1
  // lies just above 1.
  std::vector<float> swept;
  FarField_RequestRecord cut;
  cut.thetaCut = 1;
  cut.thetaCutCount = 1;
  cut.thetaCutList = {90.0f};
  cut.thetaCutPhiRange[0] = 0.0f;
  cut.thetaCutPhiRange[1] = 1.0f;
  cut.thetaCutPhiRange[2] = 0.1f;
  FarField_WalkDirections(cut, [&](int, float, float phi, float) { swept.push_back(phi); });
  float sum = 0.0f;
  // The reference has to be added up step by step in single precision: 10 * 0.1f rounds to exactly
  // 1, while ten additions end just above it, and the comparison below is exact.
  for (int i = 0; i < 10; ++i) sum = sum + 0.1f;
  ASSERT_EQ(swept.size(), 11u);
  EXPECT_EQ(swept.back(), sum);
  EXPECT_GT(swept.back(), 1.0f);
  // A cut at phi = 0 swept from -90 to 90 by 45.
  FarField_RequestRecord q;
  q.phiCut = 1;
  q.phiCutCount = 1;
  q.phiCutList = {0.0f};
  q.phiCutThetaRange[0] = -90.0f;
  q.phiCutThetaRange[1] = 90.0f;
  q.phiCutThetaRange[2] = 45.0f;
  std::vector<std::pair<float, float>> seen;
  FarField_WalkDirections(q, [&](int, float theta, float phi, float) { seen.push_back({theta, phi}); });
  // A negative theta arrives folded over the pole: -90 at phi 0 becomes theta 90 at phi 180. Zero
  // itself is not folded and keeps phi 0. The order is that of the sweep, from -90 up.
  const std::vector<std::pair<float, float>> want = {{90, 180}, {45, 180}, {0, 0}, {45, 0}, {90, 0}};
  EXPECT_EQ(seen, want);
}

struct SetCase {
  const char* name;
  bool planeWave;
  int phiCut, thetaCut, threeD, mono, each, groups;
  // Applied only after the files are created, so in this table it bears on the record sizes and
  // not on the expected names.
  int sMatrix;
  std::set<std::string> files;
};

// Expected names per request. A plane wave has cross-section files and the incident power, but no
// efficiency, gain maximum or other power files. Without a plane wave the 3-D maxima files appear
// even when no 3-D pattern is asked for. TARC appears in the cases with several groups; MEG and
// ECC only in the one that also has the 3-D pattern.
const SetCase kCases[] = {
    {"phi cut only", false, 1, 0, 0, 0, 0, 1, 0,
     {"radiation_efficiency.dat", "radiation_efficiency_forward.dat", "radiation_efficiency_s_para.dat",
      "farfield_2d_dir_gain_rcs_max_phi.dat", "farfield_2d_phi.dat", "farfield_3d_dir_max.dat",
      "farfield_3d_gain_max.dat", "farfield_3d_gain_max_forward.dat", "farfield_3d_gain_max_s_para.dat",
      "farfield_Power_Radiation.dat", "farfield_Power_Incident.dat", "farfield_Power_Forward.dat",
      "farfield_Power_Dissipation.dat", "farfield_Power_Loss.dat", "farfield_Power_Accepted.dat"}},
    {"plane wave, every pattern, monostatic", true, 1, 1, 1, 1, 0, 1, 0,
     {"farfield_2d_dir_gain_rcs_max_phi.dat", "farfield_2d_dir_gain_rcs_max_theta.dat", "MonoStatic_RCS.dat",
      "farfield_2d_phi.dat", "farfield_2d_theta.dat", "farfield_3d.dat", "farfield_3d_gain_directivity.dat",
      "farfield_phaseCenter.dat", "farfield_3d_rcs_max.dat", "farfield_Power_Incident.dat"}},
    {"three groups, 3-D per excitation", false, 0, 0, 1, 0, 1, 3, 0,
     {"farfield_MEG.dat", "farfield_ECC.dat", "radiation_efficiency.dat", "radiation_efficiency_forward.dat",
      "radiation_efficiency_s_para.dat", "farfield_3d.dat", "farfield_3d_gain_directivity.dat",
      "farfield_phaseCenter.dat", "farfield_3d_dir_max.dat", "farfield_3d_gain_max.dat",
      "farfield_3d_gain_max_forward.dat", "farfield_3d_gain_max_s_para.dat", "farfield_Power_Radiation.dat",
      "farfield_Power_Incident.dat", "farfield_Power_Forward.dat", "farfield_Power_Dissipation.dat",
      "farfield_Power_Loss.dat", "farfield_Power_Accepted.dat", "farfield_TARC.dat"}},
    {"four groups, theta cut, S-matrix mode", false, 0, 1, 0, 1, 0, 4, 1,
     {"radiation_efficiency.dat", "radiation_efficiency_forward.dat", "radiation_efficiency_s_para.dat",
      "farfield_2d_dir_gain_rcs_max_theta.dat", "MonoStatic_RCS.dat", "farfield_2d_theta.dat",
      "farfield_3d_dir_max.dat", "farfield_3d_gain_max.dat", "farfield_3d_gain_max_forward.dat",
      "farfield_3d_gain_max_s_para.dat", "farfield_Power_Radiation.dat", "farfield_Power_Incident.dat",
      "farfield_Power_Forward.dat", "farfield_Power_Dissipation.dat", "farfield_Power_Loss.dat",
      "farfield_Power_Accepted.dat", "farfield_TARC.dat"}},
};

void setUp(const SetCase& c, const std::string& folder) {
  FarField_RequestRecord& s = FarField_Settings;
  // Start from a default record, so that nothing of the previous case's request survives into this
  // one.
  s = FarField_RequestRecord{};
  s.enabled = 1;
  s.freqCount = 2;
  s.freqList = {1e9f, 2e9f};
  // The 0 or 1 of the case serves as both switch and plane count, so the list is empty when the
  // cut is off.
  s.phiCut = c.phiCut;
  s.phiCutCount = c.phiCut;
  s.phiCutList.assign(std::size_t(c.phiCut), 0.0f);
  s.phiCutThetaRange[1] = 180.0f;
  s.phiCutThetaRange[2] = 5.0f;  // 37 angles
  s.thetaCut = c.thetaCut;
  s.thetaCutCount = 2 * c.thetaCut;
  s.thetaCutList.assign(std::size_t(2 * c.thetaCut), 90.0f);
  s.thetaCutPhiRange[1] = 90.0f;
  s.thetaCutPhiRange[2] = 10.0f;  // 10 angles
  s.threeD = c.threeD;
  s.phiCount = 3;
  s.thetaCount = 4;
  s.eachExcitation = c.each;
  // With all six low bits set no aperture file is expected, which is why the planted zmax file
  // must disappear.
  s.faceBits = 63;
  s.lumpedPortFlag = 0;
  s.waveguidePortFlag = 0;  // A = 0 whatever S
  Mono_RCS_Settings = Far_Time_RequestRecord{};
  Mono_RCS_Settings.enabled = c.mono ? 1 : 0;
  Mono_RCS_Settings.count = c.mono ? 5 : 0;
  Case_PlaneWave = c.planeWave ? 1 : 0;
  Group_Map.clear();
  for (int g = 0; g < c.groups; ++g) Group_Map.insert(g);
  Group_AllExcitedAdded = 0;
  Run_ResumeRequested = 0;
  Output_FolderPath = folder;
  FarField_SizesRecorded = 0;
}

TEST(FarFieldFileSet, CreatedFilesSizesAndPositions) {
  for (const SetCase& c : kCases) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.path().toStdString();
    setUp(c, folder);
    // A stale aperture file of a masked face goes.
    QDir().mkpath(QString::fromStdString(folder + "/FarField_Freq"));
    QFile stale(QString::fromStdString(folder + "/FarField_Freq/farfield_ApertureField_zmax.dat"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("x");
    stale.close();
    ASSERT_EQ(FarField_Init_Connector(0), 1) << c.name;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder + "/FarField_Freq/Original")).isDir()) << c.name;
    std::set<std::string> made;
    // QDir::Files leaves out the Original subfolder. The files must exist but still be empty,
    // since initialisation writes no records.
    for (const QFileInfo& fi : QDir(QString::fromStdString(folder + "/FarField_Freq")).entryInfoList(QDir::Files)) {
      made.insert(fi.fileName().toStdString());
      EXPECT_EQ(fi.size(), 0) << c.name << " " << fi.fileName().toStdString();
    }
    EXPECT_EQ(made, c.files) << c.name;
    // Must be set before the sizes are computed, as the expected record lengths below depend on
    // it.
    Port_SMatrixMode = (unsigned char)c.sMatrix;
    FarField_File_Sizes_Connector();
    const int64_t F = 2, S = c.sMatrix;
    // Bytes per direction of a cut, without the 12 added below. The phi-cut case gives 2 * (72 +
    // 12) * 37 = 6216 bytes; the theta cut in S-matrix mode gives 2 * (120 + 12) * 2 * 10 = 5280.
    const int64_t E = c.planeWave ? 48 : (S ? 120 : 72);
    const int64_t R = c.planeWave ? 24 : (S ? 96 : 48);
    const int64_t E3 = c.planeWave ? 24 : (S ? 96 : 48);
    const int64_t G = c.groups;
    if (c.phiCut) {
      EXPECT_EQ(FarField_File_Map["farfield_2d_phi"], F * (E + 12) * 1 * 37) << c.name;
      EXPECT_EQ(FarField_File_Map["farfield_2d_dir_gain_rcs_max_phi"], F * R) << c.name;
    }
    if (c.thetaCut) {
      EXPECT_EQ(FarField_File_Map["farfield_2d_theta"], F * (E + 12) * 2 * 10) << c.name;
      // One maxima record per plane: two planes here.
      EXPECT_EQ(FarField_File_Map["farfield_2d_dir_gain_rcs_max_theta"], F * R * 2) << c.name;
    }
    if (c.threeD) {
      // The 12 is the 3 phi by 4 theta directions from setUp, so the pattern takes 24 * 2 * 12 =
      // 576 bytes.
      EXPECT_EQ(FarField_File_Map["farfield_3d"], 24 * F * 12) << c.name;
      EXPECT_EQ(FarField_File_Map["farfield_3d_Gain_Directivity"], E3 * F * 12) << c.name;
    }
    if (c.mono) {
      // The monostatic record keeps A and S apart: A = 0 here.
      const int64_t Em = c.planeWave ? 48 : 3 * (24 + (S ? 8 : 0));
      // In S-matrix mode this is (96 + 12) * 5 * 2 = 1080 bytes, where a cut's record would have
      // 120 in place of 96.
      EXPECT_EQ(FarField_File_Map["MonoStaticRCS"], (Em + 12) * 5 * F) << c.name;
    }
    if (!c.planeWave) {
      EXPECT_EQ(FarField_File_Map["farfield_TARC"], G > 1 ? 8 * F : 0) << c.name;
    }
    // Positions: run a = c G + g; the once-per-configuration records by c.
    for (int id = 0; id < FF_FileCount; ++id) {
      // With three groups, configuration 2 and group 1 make run 7, so the record starts at 7 *
      // bytes; TARC and ECC ignore the group and start at 2 * bytes.
      const int64_t bytes = FarField_RecordBytes(id);
      if (id == FF_TARC || id == FF_ECC)
        EXPECT_EQ(FarField_RecordPosition(id, 2, 1), 2 * bytes) << FarField_FileName(id);
      else
        EXPECT_EQ(FarField_RecordPosition(id, 2, 1), (2 * G + 1) * bytes) << FarField_FileName(id);
    }
    EXPECT_FALSE(QFile::exists(stale.fileName())) << c.name;
    // Close before the temporary folder goes out of scope and is deleted with its files.
    FarField_Close_Connector();
  }
  Port_SMatrixMode = 0;
  Case_PlaneWave = 0;
  Group_Map.clear();
}

TEST(FarFieldFileSet, UnopenableFileStopsTheInitialisation) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  setUp(kCases[0], tmp.path().toStdString());
  // A folder where the power file should be.
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/FarField_Freq/farfield_Power_Radiation.dat/x"));
  // A folder cannot be opened as a file, and the x inside keeps it from being removed as an empty
  // one. Close still follows the failed initialisation.
  EXPECT_EQ(FarField_Init_Connector(0), 0);
  FarField_Close_Connector();
  Group_Map.clear();
}

}  // namespace
