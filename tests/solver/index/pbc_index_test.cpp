// The two periodic reflection/transmission sections of the output index,
// golden text: the time records (always, in a periodic case) and the
// spectra file (with frequencies, a side and an incident component).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "farfield/Case_FarField.h"
#include "farfield/PBC_RT.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "run/Output_Dispatch.h"
#include "run/Solver_Setup.h"
#include "sources/Case_PlaneWave.h"

namespace fs = std::filesystem;

namespace {

// Pins the exact text of the periodic sections by running the real index writer against global
// solver state and comparing the end of the file it produces. SetUp fills those globals with a
// small periodic case in a fresh temporary directory, and a test then changes just the settings it
// is about. Sections() runs the writer and cuts out the text to compare. Some globals point into
// the fixture's own vectors, so TearDown must clear them before the fixture is destroyed.
class PbcIndex : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/pbc_index_XXXXXX";
    dir_ = mkdtemp(pattern);
    std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", dir_.c_str());
    keptFolder_ = Output_FolderPath;
    Output_FolderPath = (dir_ / "Output").string();
    fs::create_directories(Output_FolderPath);
    Run_Stamp = "stamp-1";
    Case_TimeStep = 1.5e-12f;
    Case_PBCMode = 1;
    Run_EndStep = 100;
    Group_Map = {0};
    Group_AllExcitedId = 0;
    Group_EndSteps = {100};
    // The planes set below index these nodes: reflection plane 2 gives 1.234567, expected as
    // 1.23457 (six significant digits), and transmission plane 1 gives 0.0125.
    nodesZ_ = {0.0f, 0.0125f, 1.234567f};
    Grid_NodeZ = nodesZ_.data();
    Grid_OriginZ = 0.0f;
    PBC_RT_Settings = PBC_RT_SettingsRecord{};
    PBC_RT_Settings.enabled = 1;
    PBC_RT_Settings.modeCount = 1;
    Near_To_Far_PBC_ReflectionPlane = 2;
    Near_To_Far_PBC_TransmissionPlane = 1;
    PBC_IncidentExUsed = 1;
    PBC_IncidentEyUsed = 0;
    Frequencies(3);
  }
  void TearDown() override {
    Case_PBCMode = 0;
    Case_FieldFrequencies = nullptr;
    Case_FieldFreqCount = 0;
    Grid_NodeZ = nullptr;
    PBC_RT_Settings = PBC_RT_SettingsRecord{};
    Near_To_Far_PBC_ReflectionPlane = Near_To_Far_PBC_TransmissionPlane = 0;
    // The incident flags go back to 1, not 0, unlike the plane indices above.
    PBC_IncidentExUsed = PBC_IncidentEyUsed = 1;
    Group_Map.clear();
    Group_EndSteps.clear();
    Group_AllExcitedId = -100;
    Output_FolderPath = keptFolder_;
    Run_WorkDir[0] = '\0';
    fs::remove_all(dir_);
  }
  void Frequencies(int n) {
    freqs_.assign(std::size_t(n), 1e9f);
    // assign may move the storage, so the global pointer is taken again on each call; a zero count
    // gives a null pointer.
    Case_FieldFrequencies = freqs_.empty() ? nullptr : freqs_.data();
    Case_FieldFreqCount = n;
  }
  // The index from the first periodic section to the end of the document.
  std::string Sections() {
    OutputIndex_Write(0, 0);
    std::ifstream in(dir_ / "Output_Index.oix", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::size_t from = text.find("\n\t<PBC ");
    const std::size_t to = text.rfind("\n</Document>");
    // An index that could not be read leaves the text empty and also ends here.
    if (from == std::string::npos || to == std::string::npos) return "<none>";
    return text.substr(from, to - from);
  }
  fs::path dir_;
  std::string keptFolder_;
  std::vector<float> nodesZ_, freqs_;
};

const std::string kTimeOpen = "\n\t<PBC directory=\"Output/PBC\" domain=\"0\" fileName=\"Near_To_Far_PBC\"";
// Stops inside the singleSize attribute, so each test appends its own number and the closing
// quote.
const std::string kSpectraOpen =
    "\n\t<PBC directory=\"Output/PBC\" domain=\"1\" fileName=\"Near_To_Far_PBC_S_Para.dat\" singleSize=\"";
const std::string kReflection = "\n\t\t<Reflection ref=\"1.23457\" />\t\t";
const std::string kTransmission = "\n\t\t<Transmission ref=\"0.0125\" />\t\t";

TEST_F(PbcIndex, NeitherSideGivesTheTimeSectionAlone) {
  PBC_RT_Settings = PBC_RT_SettingsRecord{};
  // The element is closed by its end tag (the writer ends it with
  // endElement, children or not).
  EXPECT_EQ(Sections(), kTimeOpen + ">\n\t</PBC>");
}

TEST_F(PbcIndex, OnlyReflection) {
  PBC_RT_Settings.reflection = 1;
  PBC_RT_Settings.modeCount = 5;
  // 360 is 5 modes x 3 frequencies x 1 side x 24 bytes, with Ex the one incident component in use.
  EXPECT_EQ(Sections(), kTimeOpen + ">" + kReflection + "\n\t</PBC>" + kSpectraOpen + "360\">" + kReflection +
                            "\n\t</PBC>");
}

TEST_F(PbcIndex, BothSidesNineModesAndAThousandAndOneFrequencies) {
  PBC_RT_Settings.reflection = PBC_RT_Settings.transmission = 1;
  PBC_RT_Settings.modeCount = 9;
  Frequencies(1001);
  // The same product with both sides: 9 x 1001 x 2 x 24 = 432432.
  EXPECT_EQ(Sections(), kTimeOpen + ">" + kReflection + kTransmission + "\n\t</PBC>" + kSpectraOpen + "432432\">" +
                            kReflection + kTransmission + "\n\t</PBC>");
}

TEST_F(PbcIndex, NoSpectraSectionWithoutFrequenciesOrIncidentComponents) {
  PBC_RT_Settings.reflection = PBC_RT_Settings.transmission = 1;
  const std::string timeOnly = kTimeOpen + ">" + kReflection + kTransmission + "\n\t</PBC>";
  Frequencies(0);
  EXPECT_EQ(Sections(), timeOnly);
  Frequencies(2);
  PBC_IncidentExUsed = PBC_IncidentEyUsed = 0;
  EXPECT_EQ(Sections(), timeOnly);
  // Ey alone is enough to change the output from the time section alone.
  PBC_IncidentEyUsed = 1;
  EXPECT_NE(Sections(), timeOnly);
}

TEST_F(PbcIndex, NoSectionsOutsidePeriodicMode) {
  PBC_RT_Settings.reflection = 1;
  Case_PBCMode = 0;
  EXPECT_EQ(Sections(), "<none>");
}

}  // namespace
