// The far-field section of the output index, golden text, for the cases
// that decide its shape: a plane-wave 3-D case, a port case without the
// S-matrix mode, per-excitation output of three groups, the aperture
// files of two faces and a far field with the aperture output alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "farfield/FarField_Results.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"

namespace fs = std::filesystem;

namespace {

class FarFieldIndex : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/farfield_index_XXXXXX";
    dir_ = mkdtemp(pattern);
    std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", dir_.c_str());
    keptFolder_ = Output_FolderPath;
    Output_FolderPath = (dir_ / "Output").string();
    fs::create_directories(Output_FolderPath);
    Run_Stamp = "stamp-1";
    Case_TimeStep = 1.5e-12f;
    Group_Map = {0};
    Group_AllExcitedId = 0;
    Group_EndSteps = {100};
    FarField_RequestRecord& s = FarField_Settings;
    s = FarField_RequestRecord{};
    s.enabled = 1;
    s.freqCount = 2;
    s.freqList = {1e9f, 2e9f};
    Mono_RCS_Settings = Far_Time_RequestRecord{};
    Case_PlaneWave = 0;
    Port_SMatrixMode = 0;
    FarField_File_Map.clear();
  }
  void TearDown() override {
    FarField_Settings = FarField_RequestRecord{};
    FarField_File_Map.clear();
    Case_PlaneWave = 0;
    Port_SMatrixMode = 0;
    for (int& n : FarField_Sample_Totals) n = 0;
    Group_Map.clear();
    Group_EndSteps.clear();
    Group_AllExcitedId = -100;
    Output_FolderPath = keptFolder_;
    Run_WorkDir[0] = '\0';
    fs::remove_all(dir_);
  }
  void ThreeD(int phiCount, int thetaCount) {
    FarField_RequestRecord& s = FarField_Settings;
    s.threeD = 1;
    s.phiCount = phiCount;
    s.thetaCount = thetaCount;
    s.phiList.assign(std::size_t(phiCount), 0.0f);
    s.thetaList.assign(std::size_t(thetaCount), 0.0f);
  }
  void PhiCut() {
    FarField_RequestRecord& s = FarField_Settings;
    s.phiCut = 1;
    s.phiCutCount = 1;
    s.phiCutList = {0.0f};
    s.phiCutThetaRange[0] = 0.0f;
    s.phiCutThetaRange[1] = 180.0f;
    s.phiCutThetaRange[2] = 90.0f;  // 3 angles
  }
  // The far-field section of the index, from its start tag to its end tag.
  std::string Section() {
    OutputIndex_Write(0, 0);
    std::ifstream in(dir_ / "Output_Index.oix", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::size_t from = text.find("\n\t<FarField>");
    const std::string end = "\n\t</FarField>";
    const std::size_t to = text.find(end);
    if (from == std::string::npos || to == std::string::npos) return "<none>";
    return text.substr(from, to + end.size() - from);
  }
  fs::path dir_;
  std::string keptFolder_;
};

// One file element: name, attributes in file order, then the tabs of the
// depth the writer returns to.
std::string El(const std::string& name, const std::string& attributes) {
  return "\n\t\t\t<" + name + " " + attributes + " />\t\t\t";
}
std::string File(const char* name, const char* size) {
  return std::string("fileName=\"") + name + "\" singleSize=\"" + size + "\"";
}
std::string Gains(const char* name, const char* size) {
  return std::string("fileName=\"") + name + "\" gain_forward_Enabled=\"1\" gain_s_para_Enabled=\"1\" singleSize=\"" +
         size + "\"";
}
std::string Expected(const char* each, const std::string& body) {
  return std::string("\n\t<FarField>\n\t\t<FarField_Freq eachExcitationOutputFlag=\"") + each +
         "\" directory=\"Output/FarField_Freq\" domain=\"1\">" + body + "\n\t\t</FarField_Freq>\n\t</FarField>";
}

}  // namespace

// A scattering case with a 3-D pattern (F = 2, D = 4 x 3): the pattern
// files, the cross-section maxima and the incident power with its density
// flag; no efficiency, cross-polarisation, MEG or gain maxima.
TEST_F(FarFieldIndex, PlaneWaveThreeD) {
  Case_PlaneWave = 1;
  ThreeD(4, 3);
  EXPECT_EQ(Section(), Expected("0", El("FarField_3D", File("farfield_3d.dat", "576")) +
                                        El("FarField_3D_Gain_Directivity",
                                           File("farfield_3d_gain_directivity.dat", "576")) +
                                        El("FarField_Phase_Center", File("farfield_phaseCenter.dat", "0")) +
                                        El("FarField_3D_RCS_max", File("farfield_3d_rcs_max.dat", "144")) +
                                        El("FarField_Power_Incident", File("farfield_Power_Incident.dat", "8") +
                                                                          " densityFlag=\"1\"")));
}

// A radiating case with a cut and without the S-matrix mode: no gain flags
// and none of the forward, S-parameter, MEG, ECC or accepted-power files.
TEST_F(FarFieldIndex, NoSMatrixModeNoGainFlags) {
  PhiCut();
  EXPECT_EQ(Section(),
            Expected("0", El("Radiation_Efficiency", File("radiation_efficiency.dat", "8")) +
                             El("FarField_2D_Dir_Gain_RCS_max_phi", File("farfield_2d_dir_gain_rcs_max_phi.dat", "96")) +
                             El("FarField_2D_phi", File("farfield_2d_phi.dat", "504")) +
                             El("FarField_3D_Dir_max", File("farfield_3d_dir_max.dat", "144")) +
                             El("FarField_3D_Gain_max", File("farfield_3d_gain_max.dat", "144")) +
                             El("FarField_Power_Radiation", File("farfield_Power_Radiation.dat", "8")) +
                             El("FarField_Power_Incident",
                                File("farfield_Power_Incident.dat", "8") + " densityFlag=\"0\"") +
                             El("FarField_Power_Dissipation", File("farfield_Power_Dissipation.dat", "8")) +
                             El("FarField_Power_Loss", File("farfield_Power_Loss.dat", "8"))));
}

// Per-excitation output of three groups in S-matrix mode with a 3-D
// pattern (F = 2, D = 2 x 3): every size three times the record of a run,
// except the envelope correlation and the TARC, which are per
// configuration.
TEST_F(FarFieldIndex, EachExcitationOfThreeGroups) {
  Group_Map = {0, 1, 2};
  Group_AllExcitedId = 2;
  Port_SMatrixMode = 1;
  FarField_Settings.eachExcitation = 1;
  ThreeD(2, 3);
  EXPECT_EQ(Section(),
            Expected("1", El("Radiation_Efficiency", File("radiation_efficiency.dat", "24")) +
                             El("Radiation_Efficiency_forward", File("radiation_efficiency_forward.dat", "24")) +
                             El("Radiation_Efficiency_s_para", File("radiation_efficiency_s_para.dat", "24")) +
                             El("FarField_3D", File("farfield_3d.dat", "864")) +
                             El("FarField_3D_Gain_Directivity", Gains("farfield_3d_gain_directivity.dat", "3456")) +
                             El("FarField_Phase_Center", File("farfield_phaseCenter.dat", "0")) +
                             El("MEG", File("farfield_MEG.dat", "24")) + El("ECC", File("farfield_ECC.dat", "8")) +
                             El("FarField_3D_Dir_max", File("farfield_3d_dir_max.dat", "432")) +
                             El("FarField_3D_Gain_max", File("farfield_3d_gain_max.dat", "432")) +
                             El("FarField_3D_Gain_max_forward", File("farfield_3d_gain_max_forward.dat", "432")) +
                             El("FarField_3D_Gain_max_s_para", File("farfield_3d_gain_max_s_para.dat", "432")) +
                             El("FarField_Power_Radiation", File("farfield_Power_Radiation.dat", "24")) +
                             El("FarField_Power_Incident",
                                File("farfield_Power_Incident.dat", "24") + " densityFlag=\"0\"") +
                             El("FarField_Power_Forward", File("farfield_Power_Forward.dat", "24")) +
                             El("FarField_Power_Dissipation", File("farfield_Power_Dissipation.dat", "24")) +
                             El("FarField_Power_Loss", File("farfield_Power_Loss.dat", "24")) +
                             El("Power_Accepted", File("farfield_Power_Accepted.dat", "24")) +
                             El("Farfield_TARC", File("farfield_TARC.dat", "16"))));
  // Two groups: no envelope correlation.
  Group_Map = {0, 1};
  Group_AllExcitedId = 1;
  EXPECT_EQ(Section().find("<ECC "), std::string::npos);
}

// The aperture files of the faces of mask 0x24 (z- and z+), each with the
// x and y sample totals, after the file elements; a mask of 0 leaves the
// element empty.
TEST_F(FarFieldIndex, ApertureFacesZMinThenZMax) {
  Case_PlaneWave = 1;
  PhiCut();
  FarField_Settings.aperture = 1;
  FarField_Settings.faceBits = 0x24;
  FarField_Sample_Totals[0] = 7, FarField_Sample_Totals[1] = 5, FarField_Sample_Totals[2] = 9;
  const std::string files =
      El("FarField_2D_Dir_Gain_RCS_max_phi", File("farfield_2d_dir_gain_rcs_max_phi.dat", "48")) +
      El("FarField_2D_phi", File("farfield_2d_phi.dat", "360")) +
      El("FarField_3D_RCS_max", File("farfield_3d_rcs_max.dat", "144")) +
      El("FarField_Power_Incident", File("farfield_Power_Incident.dat", "8") + " densityFlag=\"1\"");
  EXPECT_EQ(Section(),
            Expected("0", files + "\n\t\t\t<FarField_ApertureField>" +
                             "\n\t\t\t\t<zMin fileName=\"farfield_ApertureField_zmin.dat\" hNum=\"7\" vNum=\"5\" />\t\t\t\t" +
                             "\n\t\t\t\t<zMax fileName=\"farfield_ApertureField_zmax.dat\" hNum=\"7\" vNum=\"5\" />\t\t\t\t" +
                             "\n\t\t\t</FarField_ApertureField>"));
  FarField_Settings.faceBits = 0;
  EXPECT_EQ(Section(), Expected("0", files + "\n\t\t\t<FarField_ApertureField>\n\t\t\t</FarField_ApertureField>"));
}

// The aperture output alone: an empty far-field element, not even the
// aperture files; without the far field no element at all.
TEST_F(FarFieldIndex, ApertureOnlyGivesAnEmptyElement) {
  FarField_Settings.aperture = 1;
  FarField_Settings.faceBits = 0x3f;
  EXPECT_EQ(Section(), "\n\t<FarField>\n\t</FarField>");
  FarField_Settings.enabled = 0;
  EXPECT_EQ(Section(), "<none>");
}
