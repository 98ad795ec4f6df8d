// The XML writer, the head of the output index, Pulse.dat, the point-monitor
// section and the per-group count of waveguide excitation ports.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "circuit/Circuit_Output.h"
#include "ports/ExcitationPort.h"
#include "monitors/Field_at_Point.h"
#include "monitors/Field_on_Line.h"
#include "index/OutputIndex.h"
#include "run/Output_Dispatch.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "case/Opt_Parameters.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"
#include "run/Solver_Setup.h"
#include "index/XmlWriter.h"
#include "base/Data_Stream.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The excitation-power section of a case without excitations.
const std::string kBareExcitationPower =
    "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\" />\t";

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/output_index_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes one document with the given body and returns the file's bytes.
template <typename Body>
std::string WriteDocument(Body body) {
  TempDir dir;
  const fs::path file = dir.path() / "doc.xml";
  {
    XmlWriter w(file.string(), "1.0", "ISO-8859-1");
    body(w);
    w.endAllElements();
    w.flush();
  }
  return ReadAll(file);
}

// ---- XML writer ----

TEST(XmlWriter, WorkedExampleDocument) {
  const std::string text = WriteDocument([](XmlWriter& w) {
    w.startElement("Document");
    w.queueAttribute("value", "S1");
    w.startElement("Stamp");
    w.endEmptyElement();
    w.startElement("Optimization");
    w.queueAttribute("step", "1000");
    w.queueAttribute("group", "2");
    w.startElement("OptimizedStep");
    w.endEmptyElement();
    w.endElement();
    w.endElement();
  });
  EXPECT_EQ(text, kDeclaration +
                      "\n<Document>"
                      "\n\t<Stamp value=\"S1\" />\t"
                      "\n\t<Optimization>"
                      "\n\t\t<OptimizedStep group=\"2\" step=\"1000\" />\t\t"
                      "\n\t</Optimization>"
                      "\n</Document>");
}

struct WriterCase {
  const char* what;
  void (*body)(XmlWriter&);
  const char* expected;  // after the declaration
};

TEST(XmlWriter, TagForms) {
  const WriterCase cases[] = {
      {"no attributes, ended empty at depth 0: no tab follows",
       [](XmlWriter& w) { w.startElement("A"); w.endEmptyElement(); }, "\n<A />"},
      {"no attributes, with an end tag",
       [](XmlWriter& w) { w.startElement("A"); w.endElement(); }, "\n<A>\n</A>"},
      {"empty value",
       [](XmlWriter& w) { w.queueAttribute("v", ""); w.startElement("A"); w.endEmptyElement(); },
       "\n<A v=\"\" />"},
      {"same name twice: the later value first",
       [](XmlWriter& w) {
         w.queueAttribute("v", "1");
         w.queueAttribute("v", "2");
         w.startElement("A");
         w.endEmptyElement();
       },
       "\n<A v=\"2\" v=\"1\" />"},
      {"empty element at depth 2 is followed by two tabs",
       [](XmlWriter& w) {
         w.startElement("A");
         w.startElement("B");
         w.startElement("C");
         w.endEmptyElement();
       },
       "\n<A>\n\t<B>\n\t\t<C />\t\t\n\t</B>\n</A>"},
      {"ending all with nothing open writes nothing", [](XmlWriter& w) { w.endAllElements(); }, ""},
      {"queued attributes belong to the next start tag, whichever element",
       [](XmlWriter& w) {
         w.startElement("A");
         w.queueAttribute("k", "v");
         w.startElement("B");
         w.endElement();
       },
       "\n<A>\n\t<B k=\"v\">\n\t</B>\n</A>"},
      {"case text is escaped; plain names stay as they are",
       [](XmlWriter& w) {
         w.queueAttribute("b", "Port_1 (50 Ohm)");
         w.queueAttribute("a", "a&b<c>\"d\"'e'");
         w.startElement("A");
         w.endEmptyElement();
       },
       "\n<A a=\"a&amp;b&lt;c&gt;&quot;d&quot;&apos;e&apos;\" b=\"Port_1 (50 Ohm)\" />"},
      {"line ends and tabs survive as references, other control bytes become '?'",
       [](XmlWriter& w) {
         w.queueAttribute("a", std::string("x\ty\nz\r\x01\xe9", 8));
         w.startElement("A");
         w.endEmptyElement();
       },
       "\n<A a=\"x&#9;y&#10;z&#13;?\xe9\" />"},
  };
  for (const WriterCase& c : cases)
    EXPECT_EQ(WriteDocument(c.body), kDeclaration + c.expected) << c.what;
}

TEST(XmlWriter, DepthAndPendingAreBalanced) {
  TempDir dir;
  XmlWriter w((dir.path() / "d.xml").string(), "1.0", "ISO-8859-1");
  ASSERT_TRUE(w.isOpen());
  w.queueAttribute("a", "1");
  EXPECT_EQ(w.pendingCount(), 2u);
  w.startElement("A");
  EXPECT_EQ(w.pendingCount(), 0u);
  EXPECT_EQ(w.depth(), 1);
  w.startElement("B");
  w.endEmptyElement();
  EXPECT_EQ(w.depth(), 1);
  w.endAllElements();
  EXPECT_EQ(w.depth(), 0);
}

TEST(XmlWriter, UnopenableFileReportsOnceAndWritesNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "missing" / "doc.xml";
  testing::internal::CaptureStdout();
  {
    XmlWriter w(file.string(), "1.0", "ISO-8859-1");
    EXPECT_FALSE(w.isOpen());
    w.queueAttribute("a", "1");
    w.startElement("A");
    w.endEmptyElement();
    w.startElement("B");
    w.endElement();
    w.endAllElements();
    w.flush();
    EXPECT_EQ(w.depth(), 0);
    EXPECT_EQ(w.pendingCount(), 0u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open output file\n");
  EXPECT_FALSE(fs::exists(file));
}

// close() tells whether every byte reached the system: /dev/full fails
// every write with ENOSPC.
TEST(XmlWriter, CloseReportsFailedWrites) {
  TempDir dir;
  const struct {
    std::string path;
    bool ok;
  } cases[] = {{(dir.path() / "doc.xml").string(), true}, {"/dev/full", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    XmlWriter w(c.path, "1.0", "ISO-8859-1");
    ASSERT_TRUE(w.isOpen());
    w.startElement("Document");
    w.endAllElements();
    EXPECT_EQ(w.close(), c.ok);
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(w.error(), c.ok ? "" : std::strerror(ENOSPC));
  }
}

// ---- value forms ----

TEST(OutputIndexValues, NumberForms) {
  EXPECT_EQ(OutputIndex_TimeStep(1.5e-12f), "1.500000E-12");
  EXPECT_EQ(OutputIndex_Real(1e9f), "1e+09");
  EXPECT_EQ(OutputIndex_Real(0.0f), "0");
  EXPECT_EQ(OutputIndex_Real(2.5e9f - 1e9f), "1.5e+09");
  EXPECT_EQ(OutputIndex_Int(-7), "-7");
  EXPECT_EQ(OutputIndex_LargestEndStep({500, 800}), 800);
  EXPECT_EQ(OutputIndex_LargestEndStep({}), 0);
  EXPECT_EQ(OutputIndex_LargestEndStep({-3, -1}), 0);
}

// ---- the document: run-wide values set directly ----

class OutputIndexDocument : public testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(Run_WorkDir, sizeof Run_WorkDir, "%s", dir_.path().c_str());
    keptFolder_ = Output_FolderPath;
    Output_FolderPath = (dir_.path() / "Output").string();
    fs::create_directories(Output_FolderPath);
    Run_Stamp = "stamp-1";
    Case_TimeStep = 1.5e-12f;
    Case_SweepFlag = 0;
    Case_PBCMode = 0;
    Case_PortScan = 0;
    Run_EndStep = 1000;
    Group_Map = {0};
    Group_AllExcitedId = 0;
    Group_EndSteps = {1200};
    SetFrequencies({});
    SetWaveform({});
  }
  void TearDown() override {
    Field_at_Point_Connector_List = nullptr;
    LumpedWavePort_Connector_List = nullptr;
    Port_Output_Connector_List = nullptr;
    ExcitationPort_Connector_List = nullptr;
    Case_FieldFrequencies = nullptr;
    Case_FieldFreqCount = 0;
    Case_WaveformTable = nullptr;
    Case_WaveformCount = 0;
    Case_PBCMode = 0;
    Case_PortScan = 0;
    Group_Map.clear();
    Group_EndSteps.clear();
    Group_StepsDone.clear();
    Group_AllExcitedId = -100;
    Output_FolderPath = keptFolder_;
    Run_WorkDir[0] = '\0';
  }
  void SetFrequencies(std::vector<float> f) {
    frequencies_ = std::move(f);
    Case_FieldFrequencies = frequencies_.empty() ? nullptr : frequencies_.data();
    Case_FieldFreqCount = int(frequencies_.size());
  }
  void SetWaveform(std::vector<float> w) {
    waveform_ = std::move(w);
    Case_WaveformTable = waveform_.empty() ? nullptr : waveform_.data();
    Case_WaveformCount = int(waveform_.size());
  }
  void SetPoints(const std::vector<Field_at_Point_Connector_Node>& nodes) {
    points_ = nodes;
    for (std::size_t i = 0; i < points_.size(); ++i)
      points_[i].next = i + 1 < points_.size() ? &points_[i + 1] : nullptr;
    Field_at_Point_Connector_List = points_.empty() ? nullptr : &points_[0];
  }
  fs::path IndexPath() const { return dir_.path() / "Output_Index.oix"; }
  std::string Write() {
    OutputIndex_Write(0, 0);
    return ReadAll(IndexPath());
  }
  // Parses the index with the DOM reader; fails the test when it is not
  // well formed.
  QDomElement Parse(QDomDocument& doc) {
    QFile f(QString::fromStdString(IndexPath().string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString message;
    int line = 0, column = 0;
    EXPECT_TRUE(doc.setContent(&f, &message, &line, &column))
        << message.toStdString() << " at line " << line << ", column " << column;
    return doc.documentElement();
  }
  static std::vector<QDomElement> Children(const QDomElement& parent, const char* name) {
    std::vector<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
      out.push_back(e);
    return out;
  }
  static std::string Attr(const QDomElement& e, const char* name) {
    return e.attribute(name, "<absent>").toStdString();
  }

  TempDir dir_;
  std::string keptFolder_;
  std::vector<float> frequencies_, waveform_;
  std::vector<Field_at_Point_Connector_Node> points_;
  LumpedWavePortRecord lumped_;
  PortOutputRecord waveguide_;
};

TEST_F(OutputIndexDocument, HeadOfASingleGroupRun) {
  EXPECT_EQ(Write(), kDeclaration +
                         "\n<Document version=\"1.00.00\" Solver=\"VEXO Simulator 7.90.01\" type=\"Output\" "
                         "timeStep=\"1200\" parameterOptFlag=\"0\" deltaTime=\"1.500000E-12\" platform=\"X86\">"
                         "\n\t<Stamp value=\"stamp-1\" />\t"
                         "\n\t<SeparateFile flag=\"true\" />\t"
                         "\n\t<Pulse directory=\"Output\" domain=\"0\" fileName=\"Pulse.dat\" />\t"
                         "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\" />\t"
                         "\n</Document>");
  EXPECT_FALSE(fs::exists(dir_.path() / "Output_Index.oix.tmp"));
}

TEST_F(OutputIndexDocument, TimeStepAttribute) {
  struct Case {
    std::vector<int> endSteps;
    std::vector<int> stepsDone;
    int pbc;
    int runEnd;
    const char* expected;
  } cases[] = {
      {{500, 800}, {}, 0, 1000, "800"},
      {{}, {}, 0, 1000, "0"},
      {{-5}, {}, 0, 1000, "0"},
      {{500, 800}, {}, 1, 640, "640"},
      // A run stopped by convergence after step 350 made 351 steps.
      {{350}, {351}, 0, 1000, "351"},
      {{350, 800}, {351, 0}, 0, 1000, "800"},
      {{400}, {400}, 0, 1000, "400"},
      {{500}, {201}, 1, 200, "201"},
  };
  for (const Case& c : cases) {
    Group_EndSteps = c.endSteps;
    Group_StepsDone = c.stepsDone;
    Case_PBCMode = c.pbc;
    Run_EndStep = c.runEnd;
    Case_SweepFlag = 3;
    Write();
    QDomDocument doc;
    const QDomElement root = Parse(doc);
    EXPECT_EQ(Attr(root, "timeStep"), c.expected);
    EXPECT_EQ(Attr(root, "parameterOptFlag"), "1");
  }
}

TEST_F(OutputIndexDocument, FrequencySettings) {
  struct Case {
    const char* what;
    bool ports;
    int pbc;
    std::vector<float> f;
    int elements;
    const char* from;
    const char* to;
    const char* step;
  } cases[] = {
      {"ports, three frequencies", true, 0, {1e9f, 1.5e9f, 2e9f}, 1, "1e+09", "2e+09", "5e+08"},
      {"ports, one frequency", true, 0, {1e9f}, 1, "0", "0", "0"},
      {"no ports, not periodic", false, 0, {1e9f, 2e9f}, 0, "", "", ""},
      {"periodic without ports", false, 1, {1e9f, 2e9f}, 1, "1e+09", "2e+09", "1e+09"},
      {"periodic with ports", true, 1, {1e9f, 1.5e9f, 2e9f}, 2, "1e+09", "2e+09", "5e+08"},
  };
  for (const Case& c : cases) {
    LumpedWavePort_Connector_List = c.ports ? &lumped_ : nullptr;
    Case_PBCMode = c.pbc;
    SetFrequencies(c.f);
    Write();
    QDomDocument doc;
    const std::vector<QDomElement> settings = Children(Parse(doc), "FrequencySetting");
    ASSERT_EQ(int(settings.size()), c.elements) << c.what;
    for (const QDomElement& e : settings) {
      EXPECT_EQ(Attr(e, "from"), c.from) << c.what;
      EXPECT_EQ(Attr(e, "to"), c.to) << c.what;
      EXPECT_EQ(Attr(e, "step"), c.step) << c.what;
    }
  }
  // A waveguide port alone also asks for the setting.
  LumpedWavePort_Connector_List = nullptr;
  Port_Output_Connector_List = &waveguide_;
  Case_PBCMode = 0;
  const std::string text = Write();
  EXPECT_NE(text.find("\n\t<FrequencySetting from=\"1e+09\" to=\"2e+09\" step=\"5e+08\" />\t"),
            std::string::npos);
}

TEST_F(OutputIndexDocument, OptimizationListsTheGroupsInAscendingId) {
  Case_PortScan = 1;
  Group_Map = {1, 4, 5};
  Group_AllExcitedId = 5;
  Group_EndSteps = {300, 900, 600};
  const std::string text = Write();
  EXPECT_NE(text.find("\n\t<Optimization enabled=\"1\">"
                      "\n\t\t<OptimizedStep group=\"1\" step=\"300\" />\t\t"
                      "\n\t\t<OptimizedStep group=\"4\" step=\"900\" />\t\t"
                      "\n\t\t<OptimizedStep group=\"-1\" step=\"600\" />\t\t"
                      "\n\t</Optimization>"),
            std::string::npos)
      << text;
  QDomDocument doc;
  EXPECT_EQ(Attr(Parse(doc), "timeStep"), "900");

  // One group only: the all-excited id names the group itself.
  Group_Map = {5};
  Group_EndSteps = {700};
  EXPECT_NE(Write().find("<OptimizedStep group=\"5\" step=\"700\" />"), std::string::npos);

  Case_PortScan = 0;
  EXPECT_EQ(Write().find("Optimization"), std::string::npos);
}

TEST_F(OutputIndexDocument, PulseFileHoldsTheWaveformBigEndian) {
  SetWaveform({1.0f, -2.5f, 0.1f});
  Write();
  const std::string bytes = ReadAll(fs::path(Output_FolderPath) / "Pulse.dat");
  const unsigned char expected[] = {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x3D, 0xCC, 0xCC, 0xCD};
  ASSERT_EQ(bytes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);

  // Rewritten, not appended, on the next call.
  SetWaveform({2.0f});
  Write();
  const std::string again = ReadAll(fs::path(Output_FolderPath) / "Pulse.dat");
  EXPECT_EQ(again, std::string("\x40\x00\x00\x00", 4));

  SetWaveform({});
  Write();
  EXPECT_TRUE(fs::exists(fs::path(Output_FolderPath) / "Pulse.dat"));
  EXPECT_EQ(fs::file_size(fs::path(Output_FolderPath) / "Pulse.dat"), 0u);
}

TEST_F(OutputIndexDocument, MissingOutputFolderStillGivesAnIndex) {
  fs::remove_all(Output_FolderPath);
  SetWaveform({1.0f});
  testing::internal::CaptureStdout();
  Write();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "VEXO Solver cannot open file " + Output_FolderPath + "/Pulse.dat to write\n");
  QDomDocument doc;
  EXPECT_EQ(Children(Parse(doc), "Pulse").size(), 1u);
}

TEST_F(OutputIndexDocument, IndexThatCannotBeWrittenLeavesNoStaleIndex) {
  Write();
  ASSERT_TRUE(fs::exists(IndexPath()));
  // The document is written beside the index first; make that impossible.
  fs::create_directory(dir_.path() / "Output_Index.oix.tmp");
  fs::create_directory(dir_.path() / "Output_Index.oix.tmp" / "x");
  SetWaveform({3.0f});
  testing::internal::CaptureStdout();
  OutputIndex_Write(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open output file\n");
  EXPECT_FALSE(fs::exists(IndexPath()));
  // The rest of the call went on.
  EXPECT_EQ(ReadAll(fs::path(Output_FolderPath) / "Pulse.dat"), std::string("\x40\x40\x00\x00", 4));
}

namespace {
std::vector<std::string> g_named;
void CollectNamed(const char* message) { g_named.push_back(message); }
}  // namespace

// A write of the index or of Pulse.dat that fails names the file once and
// is remembered; an index whose writes failed replaces no index and leaves
// none behind.  The index fails under a file size limit (writes past it
// fail with EFBIG), Pulse.dat as a link to /dev/full.
TEST_F(OutputIndexDocument, FailedWritesAreNamedAndLeaveNoIndex) {
  SetWaveform({1.0f});
  const std::string index = IndexPath().string();
  const std::string pulse = Output_FolderPath + "/Pulse.dat";
  const struct {
    const char* what;
    bool limitSize;
    bool pulseToFull;
    std::string message;
    bool indexLeft;
  } cases[] = {
      {"all writes succeed", false, false, "", true},
      {"the index fails", true, false,
       "VEXO Solver cannot write the output index " + index + ": " + std::strerror(EFBIG) + "\n", false},
      {"Pulse.dat fails", false, true,
       "VEXO Solver cannot write file " + pulse + ": " + std::strerror(ENOSPC) + "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write();
    ASSERT_TRUE(fs::exists(IndexPath()));
    fs::remove(pulse);
    if (c.pulseToFull) fs::create_symlink("/dev/full", pulse);
    g_named.clear();
    Data_Stream::ForgetFailedWrites();
    Data_Stream::SetWriteFailureReporter(CollectNamed);
    struct rlimit kept {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    void (*keptSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (c.limitSize) {
      struct rlimit small = kept;
      small.rlim_cur = 64;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    OutputIndex_Write(0, 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);
    std::signal(SIGXFSZ, keptSignal);
    Data_Stream::SetWriteFailureReporter(nullptr);
    const std::vector<std::string> failed = Data_Stream::FailedWrites();
    Data_Stream::ForgetFailedWrites();
    if (c.message.empty()) {
      EXPECT_TRUE(g_named.empty());
      EXPECT_TRUE(failed.empty());
    } else {
      EXPECT_EQ(g_named, std::vector<std::string>{c.message});
      EXPECT_EQ(failed, std::vector<std::string>{c.limitSize ? index : pulse});
    }
    EXPECT_EQ(fs::exists(IndexPath()), c.indexLeft);
    EXPECT_FALSE(fs::exists(index + ".tmp"));
    if (c.indexLeft) {
      QDomDocument doc;
      EXPECT_EQ(Children(Parse(doc), "Pulse").size(), 1u);
    }
    fs::remove(pulse);
  }
}

// ---- point monitor section ----

Field_at_Point_Connector_Node Point(const char* name, int flags, int x, int y, int z) {
  Field_at_Point_Connector_Node n;
  n.name = name;
  n.components = flags;
  n.x = x;
  n.y = y;
  n.z = z;
  return n;
}

TEST_F(OutputIndexDocument, PointSectionOfTheWorkedExample) {
  SetPoints({Point("P1", 5, 10, 12, 7), Point("P2", 1, 3, 4, 5), Point("P3", 4, 8, 8, 8),
             Point("P4", 0, 20, 1, 2)});
  const std::string text = Write();
  // Components stand at depth 4: Document, section, monitor, Flag.
  auto component = [](const char* name) {
    return std::string("\n\t\t\t\t<") + name + " enabled=\"true\" />\t\t\t\t";
  };
  const std::string e = component("Ex") + component("Ey") + component("Ez");
  const std::string h = component("Hx") + component("Hy") + component("Hz");
  const std::string section =
      "\n\t<Field_at_Points directory=\"Output/Field_at_Point\" domain=\"0\" distance=\"72\" "
      "fileName=\"field_at_point\">"
      "\n\t\t<Field_at_Point offset=\"0\" objectname=\"P1\">"
      "\n\t\t\t<Position zIndex=\"7\" yIndex=\"12\" xIndex=\"10\" />\t\t\t"
      "\n\t\t\t<Flag>" + e + h + "\n\t\t\t</Flag>"
      "\n\t\t</Field_at_Point>"
      "\n\t\t<Field_at_Point offset=\"24\" objectname=\"P2\">"
      "\n\t\t\t<Position zIndex=\"5\" yIndex=\"4\" xIndex=\"3\" />\t\t\t"
      "\n\t\t\t<Flag>" + e + "\n\t\t\t</Flag>"
      "\n\t\t</Field_at_Point>"
      "\n\t\t<Field_at_Point offset=\"36\" objectname=\"P3\">"
      "\n\t\t\t<Position zIndex=\"8\" yIndex=\"8\" xIndex=\"8\" />\t\t\t"
      "\n\t\t\t<Flag>" + h + "\n\t\t\t</Flag>"
      "\n\t\t</Field_at_Point>"
      "\n\t\t<Field_at_Point offset=\"48\" objectname=\"P4\">"
      "\n\t\t\t<Position zIndex=\"2\" yIndex=\"1\" xIndex=\"20\" />\t\t\t"
      "\n\t\t\t<Flag>"
      "\n\t\t\t</Flag>"
      "\n\t\t</Field_at_Point>"
      "\n\t</Field_at_Points>";
  const std::string pulse = "\n\t<Pulse directory=\"Output\" domain=\"0\" fileName=\"Pulse.dat\" />\t";
  // The section follows the excitation-power section and closes the document.
  EXPECT_EQ(text.substr(text.find(pulse) + pulse.size()), kBareExcitationPower + section + "\n</Document>");
}

TEST_F(OutputIndexDocument, PointOffsetsAndDistance) {
  struct Case {
    std::vector<int> flags;
    std::vector<int> offsets;
    int distance;
  } cases[] = {
      {{15, 5, 13, 7}, {0, 24, 48, 72}, 96},
      {{15, 12, 3, 5}, {0, 24, 36, 48}, 72},
      {{8, 2, 0, 4}, {0, 12, 24, 48}, 60},
      {{4}, {0}, 12},
  };
  for (const Case& c : cases) {
    std::vector<Field_at_Point_Connector_Node> nodes;
    for (std::size_t i = 0; i < c.flags.size(); ++i) nodes.push_back(Point("p", c.flags[i], 1, 2, 3));
    SetPoints(nodes);
    Write();
    QDomDocument doc;
    const std::vector<QDomElement> sections = Children(Parse(doc), "Field_at_Points");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(Attr(sections[0], "distance"), std::to_string(c.distance));
    const std::vector<QDomElement> points = Children(sections[0], "Field_at_Point");
    ASSERT_EQ(points.size(), c.offsets.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(Attr(points[i], "offset"), std::to_string(c.offsets[i]));
      const QDomElement flag = points[i].firstChildElement("Flag");
      const bool e = (c.flags[i] & 3) != 0, hm = (c.flags[i] & 12) != 0;
      EXPECT_EQ(flag.firstChildElement("Ex").isNull(), !e);
      EXPECT_EQ(flag.firstChildElement("Hz").isNull(), !hm);
      EXPECT_EQ(flag.childNodes().count(), (e ? 3 : 0) + (hm ? 3 : 0));
    }
  }
}

TEST_F(OutputIndexDocument, EntriesReadBackAndNameFilesThatExist) {
  SetWaveform({0.5f, 1.0f});
  SetPoints({Point("Probe <A> & \"B\"", 3, 4, 5, 6), Point("plain", 12, 1, 1, 1)});
  Run_Stamp = "2026-12-17 & <co>";
  Write();
  QDomDocument doc;
  const QDomElement root = Parse(doc);
  EXPECT_EQ(root.tagName().toStdString(), "Document");
  EXPECT_EQ(Attr(root.firstChildElement("Stamp"), "value"), Run_Stamp);
  const QDomElement pulse = root.firstChildElement("Pulse");
  const fs::path pulseFile = dir_.path() / Attr(pulse, "directory") / Attr(pulse, "fileName");
  ASSERT_TRUE(fs::exists(pulseFile));
  EXPECT_EQ(fs::file_size(pulseFile), 8u);
  const QDomElement section = root.firstChildElement("Field_at_Points");
  EXPECT_EQ(Attr(section, "directory"), "Output/Field_at_Point");
  const std::vector<QDomElement> points = Children(section, "Field_at_Point");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(Attr(points[0], "objectname"), "Probe <A> & \"B\"");
  EXPECT_EQ(Attr(points[1], "objectname"), "plain");
  EXPECT_EQ(Attr(points[0].firstChildElement("Position"), "zIndex"), "6");
}

TEST_F(OutputIndexDocument, EveryRewriteIsTheSame) {
  SetPoints({Point("P1", 5, 10, 12, 7)});
  const std::string first = Write();
  OutputIndex_Write(2, 1);
  EXPECT_EQ(ReadAll(IndexPath()), first);
}

// ---- waveguide excitation ports per group ----

// ---- the excitation-power section ----

class ExcitationPowerSection : public OutputIndexDocument {
 protected:
  void TearDown() override {
    ExcitationVoltage_Connector_List.clear();
    ExcitationCurrent_Connector_List.clear();
    ExcitationPlanar_Connector_List = nullptr;
    PlaneWave_Excitation_Connector = nullptr;
    PBC_PlaneWave_Connector = nullptr;
    Grid_NodeX = Grid_NodeY = Grid_NodeZ = nullptr;
    Grid_OriginX = Grid_OriginY = Grid_OriginZ = 0.0f;
    for (int& n : Case_CellCount) n = 0;
    Opt_ConfigMap.clear();
    OutputIndexDocument::TearDown();
  }
  // A grid of 2 x 3 x 2 cells away from the origin, for the plane wave's
  // reference corner.
  void UseGrid() {
    nodesX_ = {0.0f, 0.001f, 0.002f};
    nodesY_ = {0.0f, 0.002f, 0.004f, 0.006f};
    nodesZ_ = {0.0f, 0.0015f, 0.003f};
    Grid_NodeX = nodesX_.data();
    Grid_NodeY = nodesY_.data();
    Grid_NodeZ = nodesZ_.data();
    Case_CellCount[0] = 2, Case_CellCount[1] = 3, Case_CellCount[2] = 2;
    Grid_OriginX = 0.01f, Grid_OriginY = -0.02f, Grid_OriginZ = 0.5f;
  }
  // Process 0's plane wave with one direction per group (degrees here).
  void UsePlaneWave(std::vector<float> thetaDeg, std::vector<float> phiDeg) {
    wave_.name = "planewave";
    wave_.enabled = 1;
    wave_.thetaList.clear();
    wave_.phiList.clear();
    for (float t : thetaDeg) wave_.thetaList.push_back(t * 0.017453292f);
    for (float f : phiDeg) wave_.phiList.push_back(f * 0.017453292f);
    PlaneWave_Excitation_Connector = &wave_;
  }
  void UseSheets(std::vector<PlanarExcitationNode> sheets) {
    sheets_ = std::move(sheets);
    for (std::size_t i = 0; i + 1 < sheets_.size(); ++i) sheets_[i].next = &sheets_[i + 1];
    ExcitationPlanar_Connector_List = sheets_.empty() ? nullptr : sheets_.data();
  }
  void UsePorts(std::vector<ExcitationPort_Connector_Node> ports) {
    ports_ = std::move(ports);
    for (std::size_t i = 0; i + 1 < ports_.size(); ++i) ports_[i].next = &ports_[i + 1];
    ExcitationPort_Connector_List = ports_.empty() ? nullptr : ports_.data();
  }
  std::vector<float> nodesX_, nodesY_;
  PlaneWave_ConnectorRecord wave_;
  PBC_PlaneWave_ConnectorRecord periodic_;
  std::vector<PlanarExcitationNode> sheets_;
  std::vector<ExcitationPort_Connector_Node> ports_;
  static VoltageExcitationNode Voltage(const char* name, int group, std::array<int32_t, 6> box) {
    VoltageExcitationNode v;
    v.name = name;
    v.group = group;
    for (int i = 0; i < 6; ++i) v.box[i] = box[std::size_t(i)];
    return v;
  }
  // The text after the pulse element up to the end of the section.
  std::string Section() {
    const std::string text = Write();
    const std::string pulse = "fileName=\"Pulse.dat\" />\t";
    const std::size_t from = text.find(pulse) + pulse.size();
    const std::string end = "</Excitation_Power>";
    const std::size_t to = text.find(end);
    if (to != std::string::npos) return text.substr(from, to + end.size() - from);
    return text.substr(from, text.rfind("\n</Document>") - from);
  }
  static std::string VoltageEntry(const char* name, const char* start, const char* end) {
    return std::string("\n\t\t\t<Voltage_Excitation objectname=\"") + name + "\">" +
           "\n\t\t\t\t<Position>" +
           "\n\t\t\t\t\t<Startpoint " + start + " />\t\t\t\t\t" +
           "\n\t\t\t\t\t<Endpoint " + end + " />\t\t\t\t\t" +
           "\n\t\t\t\t</Position>" +
           "\n\t\t\t</Voltage_Excitation>";
  }
  std::vector<float> nodesZ_;
};

TEST_F(ExcitationPowerSection, CaseWithoutExcitationsGetsTheBareElement) {
  EXPECT_EQ(Section(), kBareExcitationPower);
}

TEST_F(ExcitationPowerSection, OneGroupOneVoltageSource) {
  ExcitationVoltage_Connector_List = {Voltage("V1", 0, {1, 4, 2, 2, 3, 5})};
  EXPECT_EQ(Section(),
            "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">"
            "\n\t\t<Voltage_Excitations fileName=\"voltage_excitation_0_0.dat\" geoIndex=\"0\" group=\"0\">" +
                VoltageEntry("V1", "z=\"3\" y=\"2\" x=\"1\"", "z=\"5\" y=\"2\" x=\"4\"") +
                "\n\t\t</Voltage_Excitations>"
                "\n\t</Excitation_Power>");
}

// The all-excited group comes first with the label -1 and its own id in the
// file name and lists every named source; each other group its own; an
// unnamed source nowhere.  A current loop gives the node coordinate of its
// plane along its normal.
TEST_F(ExcitationPowerSection, AllExcitedGroupAndUnnamedSources) {
  Group_Map = {-100, 0, 1};
  Group_AllExcitedId = -100;
  ExcitationVoltage_Connector_List = {Voltage("V1", 0, {1, 4, 2, 2, 3, 3}), Voltage("", 0, {0, 1, 0, 0, 0, 0}),
                                      Voltage("V2", 1, {6, 6, 0, 7, 1, 1})};
  nodesZ_ = {0.0f, 0.001f, 0.0025f, 0.004f};
  Grid_NodeZ = nodesZ_.data();
  CurrentExcitationNode loop, unnamed;
  loop.name = "loop";
  loop.kind = 5;
  loop.plane = 2;
  loop.group = 1;
  unnamed.kind = 6;
  unnamed.plane = 1;
  ExcitationCurrent_Connector_List = {unnamed, loop};
  const std::string v1 = VoltageEntry("V1", "z=\"3\" y=\"2\" x=\"1\"", "z=\"3\" y=\"2\" x=\"4\"");
  const std::string v2 = VoltageEntry("V2", "z=\"1\" y=\"0\" x=\"6\"", "z=\"1\" y=\"7\" x=\"6\"");
  auto group = [](const char* kind, const char* id, const char* label) {
    return std::string("\n\t\t<") + kind + "_Excitations fileName=\"" + (kind[0] == 'V' ? "voltage" : "current") +
           "_excitation_0_" + id + ".dat\" geoIndex=\"0\" group=\"" + label + "\">";
  };
  const std::string current = "\n\t\t\t<Current_Excitation objectname=\"loop\" crossPosition=\"0.0025\" />\t\t\t";
  EXPECT_EQ(Section(), "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">" +
                           group("Voltage", "-100", "-1") + v1 + v2 + "\n\t\t</Voltage_Excitations>" +
                           group("Voltage", "0", "0") + v1 + "\n\t\t</Voltage_Excitations>" +
                           group("Voltage", "1", "1") + v2 + "\n\t\t</Voltage_Excitations>" +
                           group("Current", "-100", "-1") + current + "\n\t\t</Current_Excitations>" +
                           group("Current", "0", "0") + "\n\t\t</Current_Excitations>" +
                           group("Current", "1", "1") + current + "\n\t\t</Current_Excitations>" +
                           "\n\t</Excitation_Power>");
}

// Planar sheets and ports come before the sources, each per group; the
// all-excited group of several is labelled -1 and lists every named one,
// an unnamed one is listed nowhere.
TEST_F(ExcitationPowerSection, PlanarSheetsAndPortsPerGroup) {
  Group_Map = {-100, 0, 1};
  Group_AllExcitedId = -100;
  PlanarExcitationNode s0, unnamed, s1;
  s0.name = "s0", s0.group = 0;
  unnamed.group = 1;
  s1.name = "s1", s1.group = 1;
  UseSheets({s0, unnamed, s1});
  ExcitationPort_Connector_Node p0, hidden;
  p0.name = "p0", p0.groupId = 1, p0.modeKind = 2;
  hidden.groupId = 0;
  UsePorts({hidden, p0});
  auto group = [](const char* kind, const char* base, const char* id, const char* label) {
    return std::string("\n\t\t<") + kind + " fileName=\"" + base + "_0_" + id + ".dat\" group=\"" + label + "\">";
  };
  auto entry = [](const char* kind, const char* name) {
    return std::string("\n\t\t\t<") + kind + " objectname=\"" + name + "\" />\t\t\t";
  };
  const std::string planar = "Planar_Excitations", port = "Port_Excitations";
  EXPECT_EQ(Section(),
            "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">" +
                group("Planar_Excitations", "planar_excitation", "-100", "-1") + entry("Planar_Excitation", "s0") +
                entry("Planar_Excitation", "s1") + "\n\t\t</" + planar + ">" +
                group("Planar_Excitations", "planar_excitation", "0", "0") + entry("Planar_Excitation", "s0") +
                "\n\t\t</" + planar + ">" + group("Planar_Excitations", "planar_excitation", "1", "1") +
                entry("Planar_Excitation", "s1") + "\n\t\t</" + planar + ">" +
                group("Port_Excitations", "port_excitation", "-100", "-1") + entry("Port_Excitation", "p0") +
                "\n\t\t</" + port + ">" + group("Port_Excitations", "port_excitation", "0", "0") + "\n\t\t</" +
                port + ">" + group("Port_Excitations", "port_excitation", "1", "1") + entry("Port_Excitation", "p0") +
                "\n\t\t</" + port + ">" + "\n\t</Excitation_Power>");
}

// theta = 0 travels towards -z: the wave enters at (min x, min y, max z),
// absolute; one group and one configuration carry neither geoIndex nor
// group.
TEST_F(ExcitationPowerSection, PlaneWaveTowardsMinusZEntersAtTheTopCorner) {
  UseGrid();
  UsePlaneWave({0.0f}, {30.0f});
  EXPECT_EQ(Section(), "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">"
                       "\n\t\t<PlaneWave refZ=\"0.503\" refY=\"-0.02\" refX=\"0.01\" "
                       "fileName=\"planvewave_excitation_0_0.dat\" objectname=\"planewave\" />\t\t"
                       "\n\t</Excitation_Power>");
}

// Several directions, configurations and the all-excited group (id 2, not
// an index of the two-entry angle lists): each group its own corner, the
// all-excited one that of the first direction; geoIndex and the group id
// itself (no -1 label) follow.
TEST_F(ExcitationPowerSection, PlaneWavePerGroupWithTheAllExcitedGroup) {
  UseGrid();
  UsePlaneWave({0.0f, 120.0f}, {0.0f, 45.0f});
  Group_Map = {0, 1, 2};
  Group_AllExcitedId = 2;
  Opt_ConfigMap = {{0, 0}, {1, 1}};
  auto wave = [](const char* corner, const char* id) {
    return std::string("\n\t\t<PlaneWave ") + corner + " fileName=\"planvewave_excitation_0_" + id +
           ".dat\" objectname=\"planewave\" geoIndex=\"0\" group=\"" + id + "\" />\t\t";
  };
  const char* top = "refZ=\"0.503\" refY=\"-0.02\" refX=\"0.01\"";
  EXPECT_EQ(Section(), "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">" + wave(top, "0") +
                           wave("refZ=\"0.5\" refY=\"-0.014\" refX=\"0.012\"", "1") + wave(top, "2") +
                           "\n\t</Excitation_Power>");
}

// The periodic plane wave is listed only in a periodic case.
TEST_F(ExcitationPowerSection, PeriodicPlaneWaveOnlyWithPeriodicFaces) {
  periodic_.name = "PBC_planewace";
  periodic_.enabled = 1;
  PBC_PlaneWave_Connector = &periodic_;
  EXPECT_EQ(Section(), kBareExcitationPower);
  Case_PBCMode = 1;
  // A periodic case has its frequency setting before the section.
  const std::string text = Section();
  EXPECT_EQ(text.substr(text.find("\n\t<Excitation_Power")), "\n\t<Excitation_Power directory=\"Output/Excitation\" domain=\"0\">"
                       "\n\t\t<PBC_PlaneWave fileName=\"pbc_planvewave_excitation_0.dat\" "
                       "objectname=\"PBC_planewace\" />\t\t"
                       "\n\t</Excitation_Power>");
}

TEST(PortExcitationCount, CountsThePortsOfAGroup) {
  std::vector<ExcitationPort_Connector_Node> ports(3);
  ports[0].groupId = 1;
  ports[1].groupId = 2;
  ports[2].groupId = 1;
  ports[0].next = &ports[1];
  ports[1].next = &ports[2];
  struct Case {
    const char* what;
    bool withPorts;
    std::set<int> groups;
    int allExcited;
    int id;
    int expected;
  } cases[] = {
      {"two ports of group 1", true, {1, 2, 3}, 3, 1, 2},
      {"one port of group 2", true, {1, 2, 3}, 3, 2, 1},
      {"all-excited group of several", true, {1, 2, 3}, 3, 3, 1},
      {"all-excited group of several, no ports at all", false, {1, 2, 3}, 3, 3, 1},
      {"a group without ports", true, {1, 2, 7}, -100, 7, 0},
      {"single group named all-excited: every port counts", true, {1}, 1, 1, 3},
      {"no ports", false, {1, 2}, -100, 1, 0},
  };
  for (const Case& c : cases) {
    ExcitationPort_Connector_List = c.withPorts ? &ports[0] : nullptr;
    Group_Map = c.groups;
    Group_AllExcitedId = c.allExcited;
    Port_Excitation_GroupCount = -1;
    Port_Excitation_CountInGroup(c.id);
    EXPECT_EQ(Port_Excitation_GroupCount, c.expected) << c.what;
  }
  ExcitationPort_Connector_List = nullptr;
  Group_Map.clear();
  Group_AllExcitedId = -100;
  Port_Excitation_GroupCount = 0;
}

}  // namespace

// ---- line monitor sections ----

TEST_F(OutputIndexDocument, LineSectionsOfTheWorkedExample) {
  // L1: flags 5, start (4, 2, 9), end (4, 6, 9), along y; 3 frequencies.
  Field_on_Line_Time_Connector_Node t;
  t.name = "L1";
  t.components = 5;
  const int32_t bounds[6] = {4, 2, 9, 4, 6, 9};
  std::copy(bounds, bounds + 6, t.bounds);
  t.axis = 1;
  t.fileName = Output_FolderPath + "/Field_on_Line_Time/field_on_line0.dat";
  t.recordSize = Line_TimeRecordBytes(5, 1, 4);
  Field_on_Line_Freq_Connector_Node f;
  f.name = "L1";
  f.components = 5;
  std::copy(bounds, bounds + 6, f.bounds);
  f.axis = 1;
  f.freqCount = 3;
  f.fileName = "Field_on_Line_Freq0.dat";  // no folder: the whole path
  f.recordSize = Line_FreqRecordBytes(5, 1, 4);
  Field_on_Line_Time_Connector_List = &t;
  Field_on_Line_Freq_Connector_List = &f;
  const std::string text = Write();
  Field_on_Line_Time_Connector_List = nullptr;
  Field_on_Line_Freq_Connector_List = nullptr;
  auto component = [](const char* name, int endY) {
    return std::string("\n\t\t\t\t<") + name + " enabled=\"true\" endZ=\"9\" endY=\"" + std::to_string(endY) +
           "\" endX=\"4\" startZ=\"9\" startY=\"2\" startX=\"4\" />\t\t\t\t";
  };
  const std::string flag = "\n\t\t\t<Flag>" + component("Ex", 6) + component("Ey", 5) + component("Ez", 6) +
                           component("Hx", 5) + component("Hy", 6) + component("Hz", 5) + "\n\t\t\t</Flag>";
  const std::string sections =
      "\n\t<Field_on_Lines directory=\"Output/Field_on_Line_Time\" domain=\"0\">"
      "\n\t\t<Field_on_Line fileName=\"field_on_line0.dat\" objectname=\"L1\">" + flag +
      "\n\t\t</Field_on_Line>"
      "\n\t</Field_on_Lines>"
      "\n\t<Field_on_Lines directory=\"Output/Field_on_Line_Freq\" domain=\"1\">"
      "\n\t\t<Field_on_Line fileName=\"Field_on_Line_Freq0.dat\" objectname=\"L1\" singleSize=\"648\">" +
      flag + "\n\t\t</Field_on_Line>"
      "\n\t</Field_on_Lines>";
  const std::string pulse = "\n\t<Pulse directory=\"Output\" domain=\"0\" fileName=\"Pulse.dat\" />\t";
  EXPECT_EQ(t.recordSize, 108);
  EXPECT_EQ(f.recordSize, 216);
  EXPECT_EQ(text.substr(text.find(pulse) + pulse.size()), kBareExcitationPower + sections + "\n</Document>");
}

TEST_F(OutputIndexDocument, LineSectionGroupsAndAxes) {
  struct Case {
    int32_t flags;
    int axis;
    std::vector<std::string> components;
    bool flag;
  } cases[] = {
      {3, 0, {"Ex", "Ey", "Ez"}, true},
      {12, 2, {"Hx", "Hy", "Hz"}, true},
      {16, 1, {}, true},
      {15, 5, {}, false},
  };
  for (const Case& c : cases) {
    Field_on_Line_Freq_Connector_Node f;
    f.name = "L";
    f.components = c.flags;
    f.axis = c.axis;
    f.freqCount = 2;
    f.recordSize = Line_FreqRecordBytes(c.flags, c.axis, 0);
    Field_on_Line_Freq_Connector_List = &f;
    Write();
    Field_on_Line_Freq_Connector_List = nullptr;
    QDomDocument doc;
    const std::vector<QDomElement> sections = Children(Parse(doc), "Field_on_Lines");
    ASSERT_EQ(sections.size(), 1u);
    const QDomElement line = sections[0].firstChildElement("Field_on_Line");
    EXPECT_EQ(Attr(line, "singleSize"), std::to_string(2 * f.recordSize));
    const QDomElement flag = line.firstChildElement("Flag");
    EXPECT_EQ(!flag.isNull(), c.flag) << c.flags;
    std::vector<std::string> names;
    for (QDomElement e = flag.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
      names.push_back(e.tagName().toStdString());
    EXPECT_EQ(names, c.components) << c.flags;
  }
}
