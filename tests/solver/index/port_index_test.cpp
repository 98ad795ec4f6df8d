// The port sections of the output index: waveguide ports (Port_Outputs,
// Port_S_para_Outputs), lumped and wave ports (LumpedWavePorts) and the
// optimisation files of a port-scan job (Opmitization_Output).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "index/OutputIndex.h"
#include "index/XmlWriter.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"

namespace fs = std::filesystem;

namespace {

// Writes one section at depth 0 and returns it from its first tag on.
std::string Section(const std::function<void(XmlWriter&)>& body) {
  // The process id in the name keeps test processes that run at the same time apart. Within one
  // process each call reuses the name, so the file has to be read and removed before the next
  // call.
  const fs::path file =
      fs::temp_directory_path() / ("port_index_" + std::to_string(getpid()) + ".xml");
  {
    // The writer gets a block of its own so that it is gone before the file is opened for reading.
    XmlWriter w(file.string(), "1.0", "ISO-8859-1");
    body(w);
    // Checked before endAllElements, which could otherwise hide a section that leaves one of its
    // elements open.
    EXPECT_EQ(w.depth(), 0);
    EXPECT_EQ(w.pendingCount(), 0u);
    w.endAllElements();
    w.flush();
  }
  // Read as binary so that the newlines and tabs compared by the tests are exactly the bytes
  // written.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  fs::remove(file);
  const std::string text = s.str();
  // Cuts off the XML declaration. The newline found belongs to the section's first tag, which is
  // why the expected texts begin with "\n<". A body that writes nothing is expected to leave no
  // newline at all and gives "", as WaveguideTestsModesAndTdr checks.
  const std::size_t first = text.find("\n");
  return first == std::string::npos ? std::string() : text.substr(first);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The index functions take no input but the writer; everything else they read is global state,
// which this fixture sets to a known start and clears again. Table tests call TearDown and SetUp
// by hand between rows, so both must stay repeatable, and SetUp alone does not empty the connector
// lists.
class PortIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // A valid band from 1 to 3 GHz with 11 output frequencies. The expected record sizes build on
    // this 11 unless a test sets its own count.
    Case_FieldFreqMin = 1e9f;
    Case_FieldFreqMax = 3e9f;
    Case_FieldFreqCount = 11;
    Case_PortScan = 0;
    Case_TDRRequest = 0;
    TDR_Active = 0;
    LumpedWavePort_PairedMode = 0;
    LumpedWavePort_ActiveCount = 0;
    Port_Excitation_GroupCount = 0;
    Port_Output_PathMode = 0;
    FarField_Settings = FarField_RequestRecord();
    // Two groups, and -100 as an all-excited id that matches neither of them.
    Groups({1, 2}, -100, false);
  }
  void TearDown() override {
    // The lumped port records come from new in Port and are freed here, so each record may be in
    // the list only once. The next pointer is read before its record is deleted.
    for (LumpedWavePortRecord* r = LumpedWavePort_Connector_List; r;) {
      LumpedWavePortRecord* next = r->next;
      delete r;
      r = next;
    }
    LumpedWavePort_Connector_List = nullptr;
    // These lists are only unhooked, not deleted: their nodes live in the fixture's vectors or on
    // a test's stack. A pointer left behind would dangle in the next test.
    Port_Output_Connector_List = nullptr;
    ExcitationPort_Connector_List = nullptr;
    ExcitationPlanar_Connector_List = nullptr;
    PlaneWave_Excitation_Connector = nullptr;
    ExcitationVoltage_Connector_List.clear();
    ExcitationCurrent_Connector_List.clear();
    TDR_TimeFileNames.clear();
    TDR_FreqFileNames.clear();
    TDR_Active = 0;
    Case_TDRRequest = 0;
    Case_FieldFreqCount = 0;
    Case_PortScan = 0;
    LumpedWavePort_PairedMode = 0;
    LumpedWavePort_ActiveCount = 0;
    Port_Excitation_GroupCount = 0;
    Port_Output_PathMode = 0;
    FarField_Settings = FarField_RequestRecord();
    // Leaves no groups at all, so a test that calls TearDown by hand needs SetUp or Groups before
    // it writes a section.
    Groups({}, -100, false);
  }
  // Sets the four group globals together so that they agree. Groups({1, 2, 3}, 3, true) gives a
  // count of 3 with group 3 marked as added by the run set-up, for which the tests expect G' = 2.
  static void Groups(std::set<int> ids, int allExcited, bool added) {
    Group_Map = std::move(ids);
    // Counted from Group_Map because ids has just been moved from.
    Group_Count = int(Group_Map.size());
    Group_AllExcitedId = allExcited;
    Group_AllExcitedAdded = added ? 1 : 0;
  }
  // A lumped (or wave) port from (x, y, z0) to (x, y, z1), driven by group
  // when group is not 0.
  LumpedWavePortRecord* Port(const char* name, int group, int x, int y, int z0, int z1,
                             float resistance = 50.0f) {
    // The list takes over the record and TearDown deletes it. The returned pointer is for changing
    // fields afterwards, such as isWavePort or resistance, and is dead after TearDown.
    auto* r = new LumpedWavePortRecord;
    r->name = name;
    r->excited = group ? 1 : 0;
    r->groupId = group;
    r->resistance = resistance;
    // Start and end agree in x and y, so the port is a straight line along z.
    r->xStart = r->xEnd = x;
    r->yStart = r->yEnd = y;
    r->zStart = z0;
    r->zEnd = z1;
    LumpedWavePort_Append(r);
    return r;
  }
  // Adds one source per call. Calling it twice with the same group gives that group two voltage
  // sources, which is what the one-port tables vary.
  static void Voltage(int group) {
    VoltageExcitationNode v;
    v.group = group;
    v.kind = 1;
    ExcitationVoltage_Connector_List.push_back(v);
  }
  static void Current(int group) {
    CurrentExcitationNode c;
    c.group = group;
    c.kind = 5;
    ExcitationCurrent_Connector_List.push_back(c);
  }
  // Makes one excitation node per entry and replaces an earlier list. Repeated ids are wanted: {1,
  // 1, 2} makes group 1 drive two ports.
  void WaveguideExcitations(const std::vector<int>& groups) {
    // The vector gets its full size before nodes are linked, since growing it later would move the
    // nodes and break the next pointers.
    excitations_.assign(groups.size(), ExcitationPort_Connector_Node());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      excitations_[i].groupId = groups[i];
      excitations_[i].next = i + 1 < groups.size() ? &excitations_[i + 1] : nullptr;
    }
    ExcitationPort_Connector_List = groups.empty() ? nullptr : &excitations_[0];
  }
  // Copies the records and links the copies in the given order, which also decides the offsets
  // expected in the output. The next pointers of the argument are ignored.
  void WaveguidePorts(const std::vector<PortOutputRecord>& ports) {
    outputs_ = ports;
    for (std::size_t i = 0; i < outputs_.size(); ++i)
      outputs_[i].next = i + 1 < outputs_.size() ? &outputs_[i + 1] : nullptr;
    Port_Output_Connector_List = outputs_.empty() ? nullptr : &outputs_[0];
  }
  // Group 0 makes a passive port. In the output refPlane appears as crossIndex and axis as
  // direction: W1 of the worked example, built with 4, 6, 10, 8, 30, 2, true, gives hStart 4,
  // vStart 6, hNum 10, vNum 8, crossIndex 30, direction 2 and positive 1.
  static PortOutputRecord Waveguide(const char* name, int group, int modes, int h, int v, int hn, int vn,
                                    int plane, int axis, bool positive) {
    PortOutputRecord r;
    r.name = name;
    r.excited = group ? 1 : 0;
    r.key = group;
    r.modeCount = modes;
    r.hStart = h;
    r.vStart = v;
    r.hCount = hn;
    r.vCount = vn;
    r.refPlane = plane;
    r.axis = axis;
    r.positive = positive ? 1 : 0;
    return r;
  }
  // The lumped-port section's S_para element, or "" when absent.
  static std::string SPara(const std::string& section) {
    // The space after the name keeps longer tags such as S_para_Opt from matching.
    const std::size_t at = section.find("<S_para ");
    if (at == std::string::npos) return "";
    // The 2 takes in the closing "/>" itself.
    return section.substr(at, section.find("/>", at) - at + 2);
  }

  // Storage for the two waveguide lists. It must outlive each Section call, because the globals
  // point straight into these vectors.
  std::vector<ExcitationPort_Connector_Node> excitations_;
  std::vector<PortOutputRecord> outputs_;
};

// ---- lumped and wave ports ----

TEST_F(PortIndex, LumpedWorkedExample) {
  FarField_Settings.enabled = 1;
  FarField_Settings.freqCount = 1;
  // Group 3 is the added all-excited group, so G' = 2. With 11 frequencies and 3 ports the S_para
  // record is 2 * 11 * 3 * 20 = 1320 bytes.
  Groups({1, 2, 3}, 3, true);
  Port("P1", 1, 10, 20, 5, 8);
  Port("P2", 2, 30, 20, 5, 8);
  // A passive wave port: it drives no group, but still counts as the third port in the record size
  // and takes offset 16, since offsets advance by 8 per port.
  Port("P3", 0, 50, 20, 5, 8)->isWavePort = 1;
  Voltage(1);
  Voltage(2);
  // The comparison is exact, so it also pins the spelling Voltate_Current, the order z, y, x and
  // the tabs repeated after each empty element. The NearField_ECC size is 11 frequencies * 4 = 44.
  const std::string expected =
      "\n<LumpedWavePorts directory=\"Output/LumpedWavePort\">"
      "\n\t<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"1320\" />\t"
      "\n\t<Voltate_Current domain=\"0\" fileName=\"Voltage_Current\" />\t"
      "\n\t<LumpedWavePort objectname=\"P1\" group=\"1\" offset=\"0\">"
      "\n\t\t<Position>"
      "\n\t\t\t<Startpoint z=\"5\" y=\"20\" x=\"10\" />\t\t\t"
      "\n\t\t\t<Endpoint z=\"8\" y=\"20\" x=\"10\" />\t\t\t"
      "\n\t\t</Position>"
      "\n\t</LumpedWavePort>"
      "\n\t<LumpedWavePort objectname=\"P2\" group=\"2\" offset=\"8\">"
      "\n\t\t<Position>"
      "\n\t\t\t<Startpoint z=\"5\" y=\"20\" x=\"30\" />\t\t\t"
      "\n\t\t\t<Endpoint z=\"8\" y=\"20\" x=\"30\" />\t\t\t"
      "\n\t\t</Position>"
      "\n\t</LumpedWavePort>"
      "\n\t<LumpedWavePort objectname=\"P3\" group=\"0\" offset=\"16\">"
      "\n\t\t<Position>"
      "\n\t\t\t<Startpoint z=\"5\" y=\"20\" x=\"50\" />\t\t\t"
      "\n\t\t\t<Endpoint z=\"8\" y=\"20\" x=\"50\" />\t\t\t"
      "\n\t\t</Position>"
      "\n\t</LumpedWavePort>"
      "\n\t<NearField_ECC fileName=\"nearfield_ECC.dat\" singleSize=\"44\" />\t"
      "\n</LumpedWavePorts>";
  EXPECT_EQ(Section(OutputIndex_LumpedWavePorts), expected);
}

// The one-port test decides s_parameter and the record size; the group
// walk leaves the run's count in place.
TEST_F(PortIndex, LumpedOnePortTestTable) {
  // One further source of another kind, added to a group 1 that would pass without it; each kind
  // is expected to fail the test.
  enum Extra { None, WaveguidePort, Planar, PlaneWave };
  struct Case {
    // When the test passes, the record is 2 groups * 11 frequencies * 2 ports * 20 = 880 bytes;
    // when it fails, 11 * 2 * 8 = 176. Two voltage sources pass but two current sources do not.
    // Paired mode gives s_parameter 1 whatever the test says, and without frequencies the element
    // stays, with size 0.
    const char* what;
    int voltages, currents;  // of group 1 (group 2 always has one voltage source)
    Extra extra;
    int nF;
    bool paired;
    const char* sPara;  // expected element
  } cases[] = {
      {"one voltage source", 1, 0, None, 11, false,
       "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"880\" />"},
      {"one current source", 0, 1, None, 11, false,
       "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"880\" />"},
      {"two voltage sources of one port", 2, 0, None, 11, false,
       "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"880\" />"},
      {"a voltage and a current source", 1, 1, None, 11, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"176\" />"},
      {"two current sources", 0, 2, None, 11, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"176\" />"},
      {"a waveguide excitation port", 1, 0, WaveguidePort, 11, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"176\" />"},
      {"a planar excitation", 1, 0, Planar, 11, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"176\" />"},
      {"a plane wave", 1, 0, PlaneWave, 11, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"176\" />"},
      {"no output frequencies", 1, 0, None, 0, false,
       "<S_para domain=\"1\" s_parameter=\"0\" fileName=\"S_para.dat\" singleSize=\"0\" />"},
      {"paired mode with a failing test", 1, 1, None, 11, true,
       "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"880\" />"},
      {"paired mode without frequencies", 1, 0, None, 0, true,
       "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"0\" />"},
  };
  // Declared outside the loop because the global lists point at these two objects while a section
  // is written.
  PlanarExcitationNode planar;
  PlaneWave_ConnectorRecord wave;
  wave.enabled = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the ports and sources of the row before; on the first row it clears what the framework
    // has just set up. The row's own values have to follow SetUp, which would overwrite them.
    TearDown();
    SetUp();
    Case_FieldFreqCount = c.nF;
    LumpedWavePort_PairedMode = c.paired ? 1 : 0;
    Port("P1", 1, 1, 1, 1, 3);
    Port("P2", 2, 5, 1, 1, 3);
    for (int i = 0; i < c.voltages; ++i) Voltage(1);
    for (int i = 0; i < c.currents; ++i) Current(1);
    // Group 2 always has one plain voltage source, so the result of a row depends on group 1 and
    // the extra source alone.
    Voltage(2);
    if (c.extra == WaveguidePort) WaveguideExcitations({1});
    if (c.extra == Planar) ExcitationPlanar_Connector_List = &planar;
    if (c.extra == PlaneWave) PlaneWave_Excitation_Connector = &wave;
    // Two ports could not give 7, so a count left over from the group walk would show in the check
    // below.
    LumpedWavePort_ActiveCount = 7;  // the run's count
    const std::string section = Section(OutputIndex_LumpedWavePorts);
    EXPECT_EQ(SPara(section), c.sPara);
    EXPECT_EQ(LumpedWavePort_ActiveCount, 7);
    ExcitationPlanar_Connector_List = nullptr;
    PlaneWave_Excitation_Connector = nullptr;
  }
}

// G' leaves out the all-excited group only when the run set-up added it;
// a single group is examined even under the all-excited key.
TEST_F(PortIndex, LumpedRecordSizeFollowsTheGroups) {
  // The rows have as many ports as G', so the size is G' * G' * 11 * 20: 880 for 2 and 1980 for 3.
  // NearField_ECC is expected only where an added all-excited group leaves exactly two others; two
  // groups without an added one do not get it.
  struct Case {
    const char* what;
    std::set<int> groups;
    int allExcited;
    bool added;
    int ports;  // one per group of the case, each with its voltage source
    const char* size;
    bool ecc;
  } cases[] = {
      {"all-excited group added: G' = 2", {1, 2, 3}, 3, true, 2, "880", true},
      {"three groups of the case: G' = 3", {1, 2, 3}, -100, false, 3, "1980", false},
      {"two groups", {1, 2}, -100, false, 2, "880", false},
      {"four groups, one added", {1, 2, 3, 4}, 4, true, 3, "1980", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Groups(c.groups, c.allExcited, c.added);
    // In the rows with an added group, that group gets no port and no source. It would fail the
    // one-port test if it were examined, so s_parameter 1 shows that it is skipped.
    for (int g = 1; g <= c.ports; ++g) {
      Port("P", g, 2 * g, 1, 1, 3);
      Voltage(g);
    }
    const std::string section = Section(OutputIndex_LumpedWavePorts);
    EXPECT_EQ(SPara(section), std::string("<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" "
                                          "singleSize=\"") + c.size + "\" />");
    EXPECT_EQ(Has(section, "<NearField_ECC"), c.ecc) << section;
  }
  // One group whose key is the all-excited id drives its one port.
  TearDown();
  SetUp();
  // Here the all-excited id is the case's only group and was not added, so it counts: 1 * 11 * 1 *
  // 20 = 220.
  Groups({4}, 4, false);
  Port("P1", 4, 1, 1, 1, 3);
  Voltage(4);
  EXPECT_EQ(SPara(Section(OutputIndex_LumpedWavePorts)),
            "<S_para domain=\"1\" s_parameter=\"1\" fileName=\"S_para.dat\" singleSize=\"220\" />");
}

TEST_F(PortIndex, LumpedBandFourProbeAndTdr) {
  // The passive P2 stands between the excited ports so that a port's place in the list and its TDR
  // entry differ for P3.
  Port("P1", 1, 1, 1, 1, 3);
  Port("P2", 0, 3, 1, 1, 3);
  Port("P3", 2, 5, 1, 1, 3);
  Voltage(1);
  Voltage(2);
  // An invalid band: no S_para, the rest as usual.
  Case_FieldFreqMin = 4e9f;
  // The lower limit is now 4 GHz against an upper limit of 3 GHz.
  std::string section = Section(OutputIndex_LumpedWavePorts);
  EXPECT_FALSE(Has(section, "<S_para"));
  EXPECT_TRUE(Has(section, "<Voltate_Current"));
  Case_FieldFreqMin = -1.0f;
  Case_FieldFreqMax = -1.0f;
  EXPECT_FALSE(Has(Section(OutputIndex_LumpedWavePorts), "<S_para"));
  // The later steps build on this state, so the band has to be valid again.
  Case_FieldFreqMin = 1e9f;
  Case_FieldFreqMax = 3e9f;
  // A four-probe wave port writes no samples of its own: no
  // Voltate_Current, offsets kept.
  LumpedWavePort_Connector_List->next->next->fourProbe = 1;
  // P3 is now the four-probe port and stays so for the rest of the test, including the TDR steps.
  section = Section(OutputIndex_LumpedWavePorts);
  EXPECT_FALSE(Has(section, "<Voltate_Current"));
  EXPECT_TRUE(Has(section, "objectname=\"P3\" group=\"2\" offset=\"16\""));
  // TDR: the excited ports P1 and P3 take entries 0 and 1; the passive P2
  // none.
  TDR_Active = 1;
  Case_TDRRequest = 1;
  TDR_TimeFileNames = {"TDR_Time_0.dat", "TDR_Time_1.dat"};
  TDR_FreqFileNames = {"TDR_Freq_0.dat", "TDR_Freq_1.dat"};
  section = Section(OutputIndex_LumpedWavePorts);
  // All time files come before all frequency files, at the very end of the section. A frequency
  // record is 11 * 12 = 132 bytes.
  const std::string tdr =
      "\n\t<TDR_Time objectname=\"P1\" fileName=\"TDR_Time_0.dat\" />\t"
      "\n\t<TDR_Time objectname=\"P3\" fileName=\"TDR_Time_1.dat\" />\t"
      "\n\t<TDR_Freq objectname=\"P1\" fileName=\"TDR_Freq_0.dat\" singleSize=\"132\" />\t"
      "\n\t<TDR_Freq objectname=\"P3\" fileName=\"TDR_Freq_1.dat\" singleSize=\"132\" />\t"
      "\n</LumpedWavePorts>";
  // Guards the subtraction in the next line: a shorter section would wrap the unsigned difference,
  // and substr would throw instead of failing with a readable message.
  ASSERT_GE(section.size(), tdr.size());
  EXPECT_EQ(section.substr(section.size() - tdr.size()), tdr);
  // Only the files the TDR writer made are named.
  TDR_TimeFileNames = {"TDR_Time_0.dat"};
  TDR_FreqFileNames = {"TDR_Freq_0.dat"};
  section = Section(OutputIndex_LumpedWavePorts);
  EXPECT_FALSE(Has(section, "TDR_Time_1.dat"));
  EXPECT_FALSE(Has(section, "TDR_Freq_1.dat"));
  EXPECT_TRUE(Has(section, "objectname=\"P1\" fileName=\"TDR_Time_0.dat\""));
  // Without the case's request nothing of TDR is written.
  Case_TDRRequest = 0;
  // TDR_Active and the file names are still set, so the case's request alone decides here.
  EXPECT_FALSE(Has(Section(OutputIndex_LumpedWavePorts), "TDR_"));
}

// ---- optimisation files ----

TEST_F(PortIndex, OptimizationWorkedExample) {
  // With 101 frequencies and two ports the record is 101 * 24 = 2424 bytes; group 3, added for all
  // ports, does not change portNo.
  Case_PortScan = 1;
  Case_FieldFreqCount = 101;
  FarField_Settings.enabled = 1;
  FarField_Settings.freqCount = 1;
  // Each cut flag brings its own FarField_2D element, as long as the far field is enabled.
  FarField_Settings.phiCut = 1;
  FarField_Settings.thetaCut = 1;
  Groups({1, 2, 3}, 3, true);
  Port("P1", 1, 1, 1, 1, 3);
  LumpedWavePortRecord* p2 = Port("P2", 2, 5, 1, 1, 3);
  Voltage(1);
  Voltage(2);
  // An assertion rather than an expectation: the section is only worth comparing when the index
  // would write it.
  ASSERT_TRUE(OutputIndex_HasOptimization_Output());
  EXPECT_EQ(Section(OutputIndex_Optimization_Output),
            "\n<Opmitization_Output directory=\"Output/Optimization\">"
            "\n\t<FarField_2D_phi_Opt fileName=\"farfield_2d_phi_Opt.dat\" />\t"
            "\n\t<FarField_2D_theta_Opt fileName=\"farfield_2d_theta_Opt.dat\" />\t"
            "\n\t<S_para_Opt portNo=\"2\" domain=\"1\" fileName=\"S_para_opt.dat\" resistance=\"50\" "
            "singleSize=\"2424\" />\t"
            "\n</Opmitization_Output>");
  // The attribute holds the resistance the ports share. With 50 and 75 there is no common value
  // and it becomes 0, while the record size stays.
  p2->resistance = 75.0f;
  EXPECT_TRUE(Has(Section(OutputIndex_Optimization_Output), "resistance=\"0\" singleSize=\"2424\""));
  // Far field off: its elements go, whatever the pattern flags.
  FarField_Settings.enabled = 0;
  EXPECT_FALSE(Has(Section(OutputIndex_Optimization_Output), "FarField_2D"));
  // No port scan: no section.
  Case_PortScan = 0;
  EXPECT_FALSE(OutputIndex_HasOptimization_Output());
}

// The optimisation entry's own group test: exactly one of V = 1 and I = 1.
TEST_F(PortIndex, OptimizationLumpedPortTestTable) {
  // Stricter than the lumped section in one way and looser in another: two voltage sources fail
  // here but pass there, while one voltage source passes here even beside two current sources,
  // because I = 2 is not 1.
  struct Case {
    int voltages, currents;
    bool passes;
  } cases[] = {{1, 0, true}, {0, 1, true}, {2, 0, false}, {1, 2, true}, {1, 1, false}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.voltages) + " voltage, " + std::to_string(c.currents) + " current");
    TearDown();
    SetUp();
    Case_PortScan = 1;
    Port("P1", 1, 1, 1, 1, 3);
    Port("P2", 2, 5, 1, 1, 3);
    for (int i = 0; i < c.voltages; ++i) Voltage(1);
    for (int i = 0; i < c.currents; ++i) Current(1);
    // Group 2 has V = 1 and I = 0 and so passes in every row, leaving the decision to group 1.
    Voltage(2);
    LumpedWavePort_ActiveCount = 7;
    EXPECT_EQ(Has(Section(OutputIndex_Optimization_Output), "<S_para_Opt"), c.passes);
    EXPECT_EQ(LumpedWavePort_ActiveCount, 7);
  }
  // No frequencies: no S_para_Opt.
  Case_FieldFreqCount = 0;
  EXPECT_FALSE(Has(Section(OutputIndex_Optimization_Output), "<S_para_Opt"));
}

// Waveguide ports get the same 24 bytes per frequency for two ports, 5 * 24 = 120, but no
// resistance attribute.
TEST_F(PortIndex, OptimizationWaveguidePorts) {
  Case_PortScan = 1;
  Case_FieldFreqCount = 5;
  Groups({1, 2, 3}, 3, true);
  WaveguideExcitations({1, 2});
  WaveguidePorts({Waveguide("W1", 1, 1, 0, 0, 4, 4, 10, 2, true), Waveguide("W2", 2, 1, 0, 0, 4, 4, 30, 2, false)});
  // A value that two ports could not produce, to show that the group test puts the count back.
  Port_Excitation_GroupCount = 9;
  EXPECT_EQ(Section(OutputIndex_Optimization_Output),
            "\n<Opmitization_Output directory=\"Output/Optimization\">"
            "\n\t<S_para_Opt portNo=\"2\" domain=\"1\" fileName=\"S_para_opt.dat\" singleSize=\"120\" />\t"
            "\n</Opmitization_Output>");
  EXPECT_EQ(Port_Excitation_GroupCount, 9);
  // A group driving two ports fails the test.
  WaveguideExcitations({1, 1, 2});
  // Only the entry goes; the enclosing element is still written, now empty.
  EXPECT_EQ(Section(OutputIndex_Optimization_Output),
            "\n<Opmitization_Output directory=\"Output/Optimization\">\n</Opmitization_Output>");
}

// ---- waveguide ports ----

TEST_F(PortIndex, WaveguideWorkedExample) {
  Case_FieldFreqCount = 21;
  Case_FieldFreqMax = 2e9f;
  Groups({1, 2}, -100, false);
  WaveguideExcitations({1, 2});
  // W2 has two modes and the others one. At 16 bytes per mode the offsets are 0, 16 and 48, and
  // the distance is 16 * (1 + 2 + 1) = 64.
  WaveguidePorts({Waveguide("W1", 1, 1, 4, 6, 10, 8, 30, 2, true), Waveguide("W2", 2, 2, 4, 6, 10, 8, 90, 2, false),
                  Waveguide("W3", 0, 1, 2, 3, 12, 12, 60, 1, true)});
  Port_Excitation_GroupCount = 5;
  // The Position elements are shared by both expected texts, because the two sections must
  // describe the same port in the same way.
  const std::string w1 = "\n\t\t<Position positive=\"1\" direction=\"2\" crossIndex=\"30\" vNum=\"8\" hNum=\"10\" "
                         "vStart=\"6\" hStart=\"4\" />\t\t";
  const std::string w2 = "\n\t\t<Position positive=\"0\" direction=\"2\" crossIndex=\"90\" vNum=\"8\" hNum=\"10\" "
                         "vStart=\"6\" hStart=\"4\" />\t\t";
  const std::string w3 = "\n\t\t<Position positive=\"1\" direction=\"1\" crossIndex=\"60\" vNum=\"12\" hNum=\"12\" "
                         "vStart=\"3\" hStart=\"2\" />\t\t";
  EXPECT_EQ(Section(OutputIndex_Port_Outputs),
            "\n<Port_Outputs directory=\"Output/Port_Output\" domain=\"0\" fileName=\"Port_Output\" distance=\"64\">"
            "\n\t<Port_Output group=\"1\" offset=\"0\" objectname=\"W1\" vc=\"0\">" + w1 + "\n\t</Port_Output>"
            "\n\t<Port_Output group=\"2\" offset=\"16\" objectname=\"W2\" vc=\"0\">" + w2 + "\n\t</Port_Output>"
            "\n\t<Port_Output group=\"0\" offset=\"48\" objectname=\"W3\" vc=\"0\">" + w3 + "\n\t</Port_Output>"
            "\n</Port_Outputs>");
  // The record is 2 groups * 21 frequencies * 3 ports * 20 = 2520 bytes. It counts ports, not
  // modes: the two modes of W2 only widen the offsets.
  EXPECT_EQ(Section(OutputIndex_Port_S_para_Outputs),
            "\n<Port_S_para_Outputs directory=\"Output/Port_Output\" domain=\"1\" s_parameter=\"1\" "
            "fileName=\"Port_S_Para_Output.dat\" distance=\"64\" singleSize=\"2520\">"
            "\n\t<Port_S_para_Output group=\"1\" offset=\"0\" objectname=\"W1\">" + w1 + "\n\t</Port_S_para_Output>"
            "\n\t<Port_S_para_Output group=\"2\" offset=\"16\" objectname=\"W2\">" + w2 + "\n\t</Port_S_para_Output>"
            "\n\t<Port_S_para_Output group=\"0\" offset=\"48\" objectname=\"W3\">" + w3 + "\n\t</Port_S_para_Output>"
            "\n</Port_S_para_Outputs>");
  EXPECT_EQ(Port_Excitation_GroupCount, 5);
}

TEST_F(PortIndex, WaveguideTestsModesAndTdr) {
  Case_FieldFreqCount = 5;
  Groups({1, 2, 3}, 3, true);
  WaveguideExcitations({1, 2});
  WaveguidePorts({Waveguide("W1", 1, 1, 0, 0, 2, 2, 5, 0, true), Waveguide("W2", 0, 3, 0, 0, 2, 2, 6, 0, true),
                  Waveguide("W3", 2, 2, 0, 0, 2, 2, 7, 0, true)});
  // Modes 1, 3, 2: offsets 0, 16, 64, distance 96; G' = 2, nF 5, P 3.
  std::string section = Section(OutputIndex_Port_S_para_Outputs);
  // Distance is 16 * (1 + 3 + 2) = 96 and the record 2 * 5 * 3 * 20 = 600. The passive W2 counts
  // in both.
  EXPECT_TRUE(Has(section, "distance=\"96\" singleSize=\"600\">")) << section;
  EXPECT_TRUE(Has(section, "group=\"0\" offset=\"16\" objectname=\"W2\""));
  EXPECT_TRUE(Has(section, "group=\"2\" offset=\"64\" objectname=\"W3\""));
  EXPECT_TRUE(Has(section, "<NearField_ECC fileName=\"nearfield_ECC.dat\" singleSize=\"20\" />"));
  // TDR: W1 and W3 take entries 0 and 1.
  TDR_Active = 1;
  Case_TDRRequest = 1;
  TDR_TimeFileNames = {"TDR_Time_0.dat", "TDR_Time_1.dat"};
  TDR_FreqFileNames = {"TDR_Freq_0.dat", "TDR_Freq_1.dat"};
  section = Section(OutputIndex_Port_Outputs);
  // Unlike the lumped section, which lists both kinds, the waveguide sections split them: time
  // files end Port_Outputs, and frequency files end Port_S_para_Outputs with 5 * 12 = 60 bytes a
  // record.
  EXPECT_TRUE(Has(section, "\n\t<TDR_Time objectname=\"W1\" fileName=\"TDR_Time_0.dat\" />\t"
                           "\n\t<TDR_Time objectname=\"W3\" fileName=\"TDR_Time_1.dat\" />\t\n</Port_Outputs>"))
      << section;
  section = Section(OutputIndex_Port_S_para_Outputs);
  EXPECT_TRUE(Has(section, "\n\t<TDR_Freq objectname=\"W1\" fileName=\"TDR_Freq_0.dat\" singleSize=\"60\" />\t"
                           "\n\t<TDR_Freq objectname=\"W3\" fileName=\"TDR_Freq_1.dat\" singleSize=\"60\" />\t"
                           "\n</Port_S_para_Outputs>"))
      << section;
  // Path mode marks every port, offsets unchanged.
  Port_Output_PathMode = 1;
  section = Section(OutputIndex_Port_Outputs);
  EXPECT_TRUE(Has(section, "offset=\"64\" objectname=\"W3\" vc=\"1\""));
  // Failing one-port tests and invalid bands remove the S-parameter section
  // only.
  struct Case {
    const char* what;
    std::vector<int> excitations;
    int nF;
    float from, to;
  } cases[] = {
      {"a group with two ports", {1, 1, 2}, 5, 1e9f, 3e9f},
      {"a group without a port", {1}, 5, 1e9f, 3e9f},
      {"no frequencies", {1, 2}, 0, 1e9f, 3e9f},
      {"band reversed", {1, 2}, 5, 3e9f, 1e9f},
      {"negative band", {1, 2}, 5, -1.0f, 3e9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row sets all the values it varies, so nothing carries over from the row before and no
    // new SetUp is needed; path mode and TDR stay on from the steps above.
    WaveguideExcitations(c.excitations);
    Case_FieldFreqCount = c.nF;
    Case_FieldFreqMin = c.from;
    Case_FieldFreqMax = c.to;
    Port_Excitation_GroupCount = 4;
    // The whole section is expected to vanish, whereas the lumped section answers a failed test by
    // keeping its S_para element with s_parameter 0.
    EXPECT_EQ(Section(OutputIndex_Port_S_para_Outputs), "");
    EXPECT_EQ(Port_Excitation_GroupCount, 4);
    EXPECT_TRUE(Has(Section(OutputIndex_Port_Outputs), "<Port_Outputs"));
  }
}

}  // namespace
