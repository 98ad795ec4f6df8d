// Process 0's run control without MPI: progress points, request files, the
// convergence log, the summary, the timer line, the time-signal checks and
// the small tables of the output dispatch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "farfield/FarField.h"
#include "run/Master_Run.h"
#include "run/Output_Dispatch.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "run/Resume.h"
#include "run/Run_Control.h"
#include "frame/Solver_Options.h"
#include "run/Solver_Setup.h"

namespace fs = std::filesystem;

namespace {

// Steps of a run of N steps (start 0) that print a progress line, the
// percentages printed and the log rows written, as the driver does.
struct ProgressTrace {
  std::vector<int> lineSteps;
  std::vector<int> percents;
  int logRows = 0;
};
ProgressTrace runProgress(int N) {
  Master_Progress p;
  p.build(N);
  p.p = 0;
  ProgressTrace t;
  for (int n = 0; n < N; ++n) {
    if (!p.due(n)) continue;
    const int q = int(float(p.p) * p.u);
    if (q != 100) {
      t.lineSteps.push_back(n);
      t.percents.push_back(q);
    }
    ++p.p;
    if (int(p.u * float(p.p)) < 100) ++t.logRows;
  }
  return t;
}

TEST(MasterProgress, LongRunPrintsAtEvenlySpacedSteps) {
  const ProgressTrace t = runProgress(1000);
  ASSERT_EQ(t.lineSteps.size(), 100u);
  for (std::size_t k = 0; k < t.lineSteps.size(); ++k) {
    EXPECT_EQ(t.lineSteps[k], int(10 * k));
    EXPECT_EQ(t.percents[k], int(k));
  }
  EXPECT_EQ(t.logRows, 99);
}

TEST(MasterProgress, ShortRunsAndTheOneStepRun) {
  struct Case {
    int N;
    std::size_t lines;
    int lastPercent;
  };
  const Case cases[] = {
      {50, 49, int(48 * (100.0f / 49.0f))},  // a line at every step but the last
      {2, 1, 0},
      {1, 0, -1},  // no division by zero: only the closing line of the run
      {0, 0, -1},
      {100, 99, 98},
  };
  for (const Case& c : cases) {
    const ProgressTrace t = runProgress(c.N);
    EXPECT_EQ(t.lineSteps.size(), c.lines) << "N = " << c.N;
    if (c.lastPercent >= 0 && !t.percents.empty()) {
      EXPECT_EQ(t.percents.back(), c.lastPercent) << c.N;
    }
    for (int q : t.percents) EXPECT_LT(q, 100) << c.N;
  }
  Master_Progress one;
  one.build(1);
  EXPECT_EQ(one.u, 100.0f);
}

TEST(MasterProgress, PlacingAfterAResumedStep) {
  Master_Progress p;
  p.build(1000);
  p.place(0);
  EXPECT_EQ(p.p, 2);  // entry 0 passed at step 0, then one more
  // After step 505 the points 500 and 510 are passed: the next line is at 520.
  p.place(505);
  EXPECT_EQ(p.table[p.p - 1], 510);
  EXPECT_FALSE(p.due(510));
  EXPECT_TRUE(p.due(520));
  p.place(2000);  // beyond the run: stays inside the table
  EXPECT_LE(p.p, 100);
  EXPECT_FALSE(p.due(2000));
}

// A working folder of its own, with the run tables of one run (c, g) = (0, 0).
class RunControlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vexo_runcontrol_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(Parallel_CopyToField(Run_WorkDir, Run_PathFieldSize, dir_.string()));
    savedStep_[0] = 0;
    saveOnly_[0] = 1;
    saveOnly_[1] = 1;
    savedRows_[0] = savedStep_;
    saveOnlyRows_[0] = saveOnly_;
    saveOnlyRows_[1] = saveOnly_ + 1;
    Output_Saved_Step = savedRows_;
    Table_SaveOutputOnly = saveOnlyRows_;
    Table_ConfigCount = 2;
    Table_GroupCount = 1;
    Run_SaveRequest[0] = 0;
    Run_RequestedEndStep = 1000;
    Resume_DirsCreated = 0;
    Conv_Threshold = 0.01f;
  }
  void TearDown() override {
    Output_Saved_Step = nullptr;
    Table_SaveOutputOnly = nullptr;
    Table_ConfigCount = Table_GroupCount = 0;
    Master_CloseRunFiles();
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::string read(const std::string& name) const {
    std::ifstream f(dir_ / name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path dir_;
  int savedStep_[1];
  int saveOnly_[2];
  int* savedRows_[1];
  int* saveOnlyRows_[2];
};

TEST_F(RunControlFiles, TerminationRequests) {
  struct Case {
    std::string text;
    int code;
    bool stays;
  };
  // An empty file may still be being written (it stays for one check);
  // anything else that is not 0, 1 or 2 is refused once and removed.
  const Case cases[] = {
      {"0", 1, false}, {"1", 2, false}, {" 2\n", 3, false}, {"7", 0, false},
      {"-1", 0, false}, {"", 0, true},  {"x", 0, false},    {"  1 trailing words", 0, false},
      {"1e9", 0, false}, {"1.0", 0, false},
  };
  for (const Case& c : cases) {
    write("termination.txt", c.text);
    EXPECT_EQ(Master_CheckRunControlFiles(0, 0), c.code) << "'" << c.text << "'";
    EXPECT_EQ(exists("termination.txt"), c.stays) << "'" << c.text << "'";
    fs::remove(dir_ / "termination.txt");
  }
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
}

TEST_F(RunControlFiles, EndStepRequestMustLieBeyondTheCurrentStep) {
  savedStep_[0] = 500;
  struct Case {
    std::string text;
    int code;
    int requested;
  };
  const Case cases[] = {
      {"800", 4, 800},   // beyond the current step: the new end
      {"501", 4, 501},
      {"500", 1, 501},   // at or before it: the run ends after this step
      {"20", 1, 501},
      {"0", 0, 501},     // not a step count: ignored
      {"-5", 0, 501},
      {"abc", 0, 501},   // not a whole number: refused
      {"1e9", 0, 501},   // (read as 1 it would end the run)
      {"900 steps", 0, 501},
  };
  for (const Case& c : cases) {
    write("timestep.txt", c.text);
    EXPECT_EQ(Master_CheckRunControlFiles(0, 0), c.code) << c.text;
    EXPECT_EQ(Run_RequestedEndStep, c.requested) << c.text;
    EXPECT_FALSE(exists("timestep.txt")) << c.text;
  }
}

// An end step whose step-sized tables (an analytic sine sampled over the
// run, a plane wave's incident table of 20 entries a step) cannot be held
// is refused before any process builds them; a reachable one is taken.
// Without such tables any end step is taken.
TEST_F(RunControlFiles, EndStepRequestWhoseTablesCannotBeHeldIsRefused) {
  savedStep_[0] = 500;
  const int analytic = Source_Analytic, type = Source_WaveType, plane = Case_PlaneWave;
  const int fixed = Run_EndFixed[0], count = Case_WaveformCount;
  Source_Analytic = 1, Source_WaveType = 5, Case_PlaneWave = 1, Run_EndFixed[0] = 1, Case_WaveformCount = 1000;
  // 84 bytes a step: 2e9 steps need about 160 GiB.
  write("timestep.txt", "2000000000");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Run_RequestedEndStep, 1000);
  EXPECT_FALSE(exists("timestep.txt"));
  EXPECT_NE(out.find("timestep.txt holds \"2000000000\", an end step whose step tables need 160217.285MB on "
                     "every process, more than the "),
            std::string::npos)
      << out;
  write("timestep.txt", "3000");
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 4);
  EXPECT_EQ(Run_RequestedEndStep, 3000);
  Source_Analytic = 0, Case_PlaneWave = 0;
  write("timestep.txt", "2000000000");
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 4);
  EXPECT_EQ(Run_RequestedEndStep, 2000000000);
  Source_Analytic = analytic, Source_WaveType = type, Case_PlaneWave = plane, Run_EndFixed[0] = fixed;
  Case_WaveformCount = count;
}

TEST_F(RunControlFiles, TerminationComesBeforeTheEndStepRequest) {
  savedStep_[0] = 10;
  write("termination.txt", "0");
  write("timestep.txt", "900");
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 1);
  EXPECT_TRUE(exists("timestep.txt"));
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 4);
  EXPECT_EQ(Run_RequestedEndStep, 900);
}

TEST_F(RunControlFiles, StoreAndThresholdRequests) {
  write("store.txt", "");
  write("convergence.txt", "0.05");
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
  EXPECT_EQ(Run_SaveRequest[0], 1);
  EXPECT_FALSE(exists("store.txt"));
  EXPECT_FALSE(exists("convergence.txt"));
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.05f);
  EXPECT_TRUE(fs::is_directory(dir_ / "ResumeDataDir" / "geo_1" / "group_0"));
  EXPECT_EQ(saveOnly_[0], 0);  // the coming saves are full checkpoints
  EXPECT_EQ(saveOnly_[1], 0);
  // A threshold that is not a finite number leaves the value; the file is
  // refused, named with its content, and removed.
  for (const char* text : {"much", "nan", "inf", "-inf", "1e99", "0.05 percent"}) {
    write("convergence.txt", text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0) << text;
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(Conv_Threshold, 0.05f) << text;
    EXPECT_FALSE(exists("convergence.txt")) << text;
    EXPECT_NE(said.find((dir_ / "convergence.txt").string()), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("\"") + text + "\""), std::string::npos) << said;
  }
  // A negative threshold is one no measure falls below (the run never
  // converges).
  write("convergence.txt", "-1");
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
  EXPECT_FLOAT_EQ(Conv_Threshold, -1.0f);
  EXPECT_FALSE(exists("convergence.txt"));
}

// A request file still empty at the next check, and an out-of-range code,
// are reported once (naming the file) and removed: they are not read again
// at every step.
TEST_F(RunControlFiles, EmptyAndOutOfRangeRequestsAreReportedOnceAndRemoved) {
  savedStep_[0] = 10;
  struct Case {
    const char* name;
    const char* text;
    int checksToRemoval;  // 1: refused at once; 2: left for one check
    const char* why;
  };
  const Case cases[] = {
      {"termination.txt", "", 2, "an empty request"},
      {"timestep.txt", "\n", 2, "an empty request"},
      {"convergence.txt", "  ", 2, "an empty request"},
      {"termination.txt", "3", 1, "not a termination code 0, 1 or 2"},
      {"termination.txt", "-1", 1, "not a termination code 0, 1 or 2"},
      {"timestep.txt", "0", 1, "not an end step of 1 or more"},
      {"timestep.txt", "-5", 1, "not an end step of 1 or more"},
  };
  for (const Case& c : cases) {
    write(c.name, c.text);
    std::string said;
    for (int k = 1; k <= c.checksToRemoval; ++k) {
      testing::internal::CaptureStdout();
      EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0) << c.name << " '" << c.text << "'";
      said = testing::internal::GetCapturedStdout();
      EXPECT_EQ(exists(c.name), k < c.checksToRemoval) << c.name << " '" << c.text << "' check " << k;
      if (k < c.checksToRemoval) {
        EXPECT_EQ(said, "") << c.name;
      }
    }
    EXPECT_NE(said.find((dir_ / c.name).string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_EQ(Run_RequestedEndStep, 1000) << c.name << " '" << c.text << "'";
    fs::remove(dir_ / c.name);
  }
}

TEST_F(RunControlFiles, RefusalNamesTheFileAndItsContent) {
  write("timestep.txt", "1e9");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find((dir_ / "timestep.txt").string() + " holds \"1e9\", not a whole number"),
            std::string::npos)
      << said;
  EXPECT_EQ(Run_RequestedEndStep, 1000);
}

// Bytes of the file that a terminal would act on (escape sequences, a
// carriage return in the middle, NUL) or that are no ASCII are shown \xNN.
TEST_F(RunControlFiles, RefusalShowsBytesThatAreNotPrintableEscaped) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"\x1b[2J7", "\\x1b[2J7"},
      {std::string("5\0x", 3), "5\\x00x"},
      {"\xff\xfe" "1", "\\xff\\xfe1"},
      {"\x07" "12\x7f", "\\x0712\\x7f"},
      {"1e9\n", "1e9"},
  };
  for (const Case& c : cases) {
    write("timestep.txt", c.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("timestep.txt holds \"" + std::string(c.shown) + "\", not a whole number"),
              std::string::npos)
        << said;
    for (unsigned char ch : said) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch) << " in " << said;
    fs::remove(dir_ / "timestep.txt");
  }
}

// A FIFO or another file that is not a regular file would block process 0
// (or never end); it is refused at once and removed.
TEST_F(RunControlFiles, FilesThatAreNotRegularAreRefusedAtOnce) {
  for (const char* name : {"termination.txt", "timestep.txt", "store.txt", "convergence.txt"})
    ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0) << name;
  ASSERT_TRUE(fs::create_directory(dir_ / "folder"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Master_CheckRunControlFiles(0, 0), 0);
  const std::string said = testing::internal::GetCapturedStdout();
  for (const char* name : {"termination.txt", "timestep.txt", "store.txt", "convergence.txt"}) {
    EXPECT_FALSE(exists(name)) << name;
    EXPECT_NE(said.find((dir_ / name).string() + " is not a regular file"), std::string::npos) << said;
  }
  EXPECT_EQ(Run_SaveRequest[0], 0);
  std::string text;
  EXPECT_EQ(Run_ReadControlFile((dir_ / "folder").string(), text), Run_ControlText::NotRegular);
  EXPECT_EQ(Run_ReadControlFile((dir_ / "absent").string(), text), Run_ControlText::Absent);
  // A link to nothing is there, and not a regular file.
  fs::create_symlink(dir_ / "nothing", dir_ / "dangling");
  EXPECT_EQ(Run_ReadControlFile((dir_ / "dangling").string(), text), Run_ControlText::NotRegular);
}

TEST(RunControlValues, WholeNumbersAndFiniteFloats) {
  const struct {
    const char* text;
    bool whole;
    int value;
  } ints[] = {{"0", true, 0},          {"  42\n", true, 42},       {"-7", true, -7},
              {"+3", true, 3},         {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
              {"2147483648", false, 0}, {"99999999999999999999", false, 0}, {"1e9", false, 0},
              {"1.0", false, 0},       {"12 steps", false, 0},    {"", false, 0},
              {"  ", false, 0},        {"-", false, 0},           {"0x10", false, 0}};
  for (const auto& c : ints) {
    int v = 12345;
    EXPECT_EQ(Run_ParseWholeNumber(c.text, v), c.whole) << "'" << c.text << "'";
    if (c.whole) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  const struct {
    const char* text;
    bool ok;
    float value;
  } floats[] = {{"0.05", true, 0.05f}, {" 1e-3\n", true, 1e-3f}, {"2", true, 2.0f},
                {"0", true, 0.0f},     {"-1", true, -1.0f},      {"nan", false, 0},
                {"inf", false, 0},     {"-inf", false, 0},       {"1e99", false, 0},
                {"0.1 dB", false, 0},  {"", false, 0}};
  for (const auto& c : floats) {
    float v = -1.0f;
    EXPECT_EQ(Run_ParseFiniteFloat(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(RunControlFiles, OnlyTerminationAndEndStepAreRemovedAtStart) {
  for (const char* name : {"termination.txt", "timestep.txt", "store.txt", "convergence.txt"}) write(name, "1");
  Master_RemoveRunControlFiles();
  EXPECT_FALSE(exists("termination.txt"));
  EXPECT_FALSE(exists("timestep.txt"));
  EXPECT_TRUE(exists("store.txt"));
  EXPECT_TRUE(exists("convergence.txt"));
}

TEST_F(RunControlFiles, ConvergenceLogClampsTheValue) {
  ASSERT_TRUE(Master_OpenStatusFile());
  Conv_Value = 3.7f;
  Master_LogConvergence(12, 1.5f, 0, 0);
  EXPECT_EQ(Conv_Value, 1.0f);
  Conv_Value = -0.25f;
  Master_LogConvergence(13, 2.0f, 0, 0);
  EXPECT_EQ(read("VEXO_Status.txt"),
            "TimeStep\tPercentage\tTimeDomainPower_SMRE\t\n"
            "      12\t     1.50%\t      1.0000\t\n"
            "      13\t     2.00%\t      0.2500\t\n");
}

TEST_F(RunControlFiles, TerminationRequestOfTheFarFieldWriters) {
  ASSERT_TRUE(Master_OpenStatusFile());
  FarField_Settings.freqCount = 3;
  write("termination.txt", "1");
  Run_IntermediateWrite = 1;  // an intermediate write is never stopped
  EXPECT_EQ(Master_ReadTerminationRequest(1e9f, 0), 0);
  EXPECT_TRUE(exists("termination.txt"));
  Run_IntermediateWrite = 0;
  EXPECT_EQ(Master_ReadTerminationRequest(1e9f, 0), 2);
  EXPECT_FALSE(exists("termination.txt"));
  EXPECT_EQ(Master_ReadTerminationRequest(2e9f, 1), 0);
  EXPECT_EQ(Master_ReadTerminationRequest(3e9f, -1), 0);
  EXPECT_EQ(read("VEXO_Status.txt"), "Number of Farfield frequency: 3\n1.000000e+09\n2.000000e+09\n");
  FarField_Settings.freqCount = 0;
}

TEST_F(RunControlFiles, SummaryKeepsEarlierJobs) {
  const std::string earlier = "job one\n" + std::string(3000, 'x') + "\njob two\nno line end";
  write("VEXOSummary.txt", earlier);
  ASSERT_TRUE(Master_PrepareSummary("Wed Dec 16 23:26:27 2026\n"));
  const long offset = Summary_MemoryOffset;
  Master_Summary("memory\n");
  Master_CloseRunFiles();
  const std::string text = read("VEXOSummary.txt");
  const std::string header =
      "\n--------------------------------------------------------------------------\n"
      "\nVEXO Solver summary: \n\n\nVEXO Solver version: VEXO Simulator 7.90.01\n"
      "VEXO Solver started at : Wed Dec 16 23:26:27 2026\n \n\n";
  EXPECT_EQ(text, earlier + header + "memory\n");
  EXPECT_EQ(offset, long(earlier.size() + header.size()));
}

// The memory report of a job rewrites one section in place: the sections of
// the later reports replace the earlier ones, text written between reports
// (a case reader's note) stays after the section, and later lines follow.
TEST_F(RunControlFiles, SummaryHoldsOneMemorySection) {
  const std::string earlier = "job one\nmemory of job one\n";
  write("VEXOSummary.txt", earlier);
  ASSERT_TRUE(Master_PrepareSummary("Wed Dec 16 23:26:27 2026\n"));
  const auto section = [](const char* text) {
    return [text](std::FILE* f) { std::fputs(text, f); };
  };
  Memory_RewriteSummaryBlock(Run_SummaryFile, section("first 0.000\n"));
  Master_Summary("note\n");
  Memory_RewriteSummaryBlock(Run_SummaryFile, section("second 12.500\n"));
  Memory_RewriteSummaryBlock(Run_SummaryFile, section("third 12.500, Total\n"));
  Master_Summary("domain\n");
  Master_CloseRunFiles();
  const std::string text = read("VEXOSummary.txt");
  const std::size_t header = text.find("VEXO Solver started at");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(text.substr(0, earlier.size()), earlier);
  EXPECT_EQ(text.substr(std::size_t(Summary_MemoryOffset)), "third 12.500, Total\nnote\ndomain\n");
}

// Text written to the summary without a flush (the domain report) is in the
// file before a fatal message appended through another handle.
TEST_F(RunControlFiles, SummaryTextStaysBeforeAFatalMessage) {
  ASSERT_TRUE(Master_PrepareSummary("Wed Dec 16 23:26:27 2026\n"));
  std::fputs("domain\n", Run_SummaryFile);
  std::FILE* fatal = std::fopen((dir_ / "VEXOSummary.txt").c_str(), "a");
  ASSERT_NE(fatal, nullptr);
  std::fputs("fatal\n", fatal);
  std::fclose(fatal);
  Master_CloseRunFiles();
  const std::string text = read("VEXOSummary.txt");
  EXPECT_EQ(text.substr(std::size_t(Summary_MemoryOffset)), "domain\nfatal\n");
}

TEST_F(RunControlFiles, TimerFileGivesTheStartTime) {
  const std::int64_t earlier = std::int64_t(std::time(nullptr)) - 7200;
  write("VEXOTimer.txt", Run_AsctimeText(earlier) + "second line\n");
  Master_ApplyTimerFile();
  EXPECT_EQ(Run_StartTime, earlier);
  EXPECT_FALSE(exists("VEXOTimer.txt"));
  const std::int64_t before = std::int64_t(std::time(nullptr));
  Master_ApplyTimerFile();  // no file: now
  EXPECT_GE(Run_StartTime, before);
}

TEST(TimeParseAsctime, LinesOfTheCLibrary) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 6;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  const std::int64_t expected = std::int64_t(std::mktime(&t));
  EXPECT_EQ(Time_ParseAsctime("Sun Dec  6 07:08:09 2026\n"), expected);
  EXPECT_EQ(Time_ParseAsctime("Sun December 6 07:08:09 2026"), expected);
  // Overlong tokens stay inside their fields; a line that does not parse
  // gives the current time.
  const std::int64_t now = std::int64_t(std::time(nullptr));
  EXPECT_GE(Time_ParseAsctime(std::string(200, 'W') + " Dec 6 07:08:09 2026"), now);
  EXPECT_GE(Time_ParseAsctime("Sun " + std::string(100, 'D') + " 6 07:08:09 2026"), now);
  EXPECT_GE(Time_ParseAsctime("not a time"), now);
}

TEST(RunDuration, HoursMinutesSeconds) {
  const Run_Duration d = Run_SplitSeconds(3 * 3600 + 25 * 60 + 7);
  EXPECT_EQ(d.hours, 3);
  EXPECT_EQ(d.minutes, 25);
  EXPECT_EQ(d.seconds, 7);
}

// Time-signal decay checks.
class TimeSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    Conv_WindowSteps = 10;
    Conv_Threshold = 0.01f;
    Conv_MajorCheck = 0;
    Source_Periodic = 0;
    Conv_Value = 0.0f;
    Conv_TimeSignal = 0.0f;
  }
  void TearDown() override {
    Conv_WindowSteps = 200;
    Source_Periodic = 0;
    Conv_MajorCheck = 0;
  }
};

TEST_F(TimeSignal, DecayRatioOfTheLastWindow) {
  struct Case {
    float tail;  // value of the last window's samples (peak 1 at step 0)
    int decayed;
  };
  const Case cases[] = {{0.0f, 1}, {0.005f, 1}, {0.01f, 1}, {0.02f, 0}, {-0.5f, 0}};
  for (const Case& c : cases) {
    std::vector<float> x(40, 0.0f);
    x[0] = 1.0f;
    for (int i = 31; i < 40; ++i) x[std::size_t(i)] = c.tail;
    Conv_Value = Conv_TimeSignal = 0.0f;
    EXPECT_EQ(TimeSignal_CheckDecay(x, 40), c.decayed) << c.tail;
    EXPECT_FLOAT_EQ(Conv_Value, std::fabs(c.tail));
    EXPECT_FLOAT_EQ(Conv_TimeSignal, std::fabs(c.tail));
  }
}

TEST_F(TimeSignal, NoSignalCountsAsDecayed) {
  std::vector<float> x(40, 1e-31f);
  EXPECT_EQ(TimeSignal_CheckDecay(x, 40), 1);
  EXPECT_EQ(Conv_Value, 0.0f);
  EXPECT_EQ(TimeSignal_CheckDecay({}, 0), 1);
}

TEST_F(TimeSignal, MajorCheckJudgesTheChangeOfTheWindowPeak) {
  Conv_MajorCheck = 1;
  std::vector<float> x(40, 0.0f);
  x[0] = 1.0f;
  for (int i = 21; i < 30; ++i) x[std::size_t(i)] = 0.3f;  // window before: B = 0.3
  for (int i = 31; i < 40; ++i) x[std::size_t(i)] = 0.1f;  // last window: A = 0.1
  EXPECT_EQ(TimeSignal_CheckDecay(x, 40), 0);
  EXPECT_FLOAT_EQ(Conv_Value, 0.5f * 0.2f / 0.4f);
  for (int i = 31; i < 40; ++i) x[std::size_t(i)] = 0.001f;
  Conv_Value = 0.0f;
  EXPECT_EQ(TimeSignal_CheckDecay(x, 40), 1);
  EXPECT_FLOAT_EQ(Conv_Value, 0.001f);
}

TEST_F(TimeSignal, PeriodicSourceOfFiniteCycles) {
  const int W = 1000;  // steps per source period
  Conv_WindowSteps = W;
  Source_Periodic = 1;
  Source_CycleCount = 5;
  Conv_StartStep = 0;
  Conv_MinPeriods = 1;
  Case_TimeStep = 1e-12f;
  Source_SineFrequency = 1.0f / (float(W) * 1e-12f);
  std::vector<float> x(4 * W);
  for (int i = 0; i < 4 * W; ++i) x[std::size_t(i)] = std::sin(6.283185308f * float(i) / float(W));
  const int n = 3 * W - 1;
  // A step where n + 1 is not a multiple of the period changes nothing.
  Conv_Value = 0.5f;
  EXPECT_EQ(TimeSignal_CheckPeriodic(x, n - 5), 0);
  EXPECT_EQ(Conv_Value, 0.5f);
  // Equal periods: converged, with a tiny measure.
  Conv_Value = Conv_TimeSignal = 0.0f;
  EXPECT_EQ(TimeSignal_CheckPeriodic(x, n), 1);
  EXPECT_LT(Conv_Value, 1e-3f);
  // The last period 10 % weaker: the measure is held just above the threshold.
  for (int i = 2 * W; i < 3 * W; ++i) x[std::size_t(i)] *= 0.9f;
  EXPECT_EQ(TimeSignal_CheckPeriodic(x, n), 0);
  EXPECT_FLOAT_EQ(Conv_Value, Conv_Threshold + 0.001f);
  EXPECT_FLOAT_EQ(Conv_TimeSignal, Conv_Threshold + 0.001f);
  // Without a cycle count the peaks are not compared: the spectra differ by
  // about 10 % and the check fails on them.
  Source_CycleCount = -1;
  Conv_Value = Conv_TimeSignal = 0.0f;
  EXPECT_EQ(TimeSignal_CheckPeriodic(x, n), 0);
  EXPECT_NEAR(Conv_Value, 2.0f * 0.1f / 1.9f, 0.01f);
  // Through the decay check a periodic source always counts as decayed.
  EXPECT_EQ(TimeSignal_CheckDecay(x, n), 1);
}

TEST(SignalDft, MagnitudeOfAWholeNumberOfPeriods) {
  Case_TimeStep = 1e-12f;
  std::vector<float> v(100);
  for (int i = 0; i < 100; ++i) v[std::size_t(i)] = std::cos(6.283185308f * float(i) / 20.0f);
  const float f = 1.0f / (20 * 1e-12f);
  EXPECT_NEAR(Signal_DftAtFrequency(v, f).magnitude(), 50.0f, 1e-2f);
  EXPECT_NEAR(Signal_DftAtFrequency(v, 2 * f).magnitude(), 0.0f, 1e-2f);
}

TEST(OutputDispatch, DftIntervalAndConvergenceWindow) {
  Case_TimeStep = 1e-12f;
  Source_FreqHigh = 1e10f;  // 0.2 / 1e10 / 1e-12 = 20 steps
  EXPECT_EQ(Output_DftInterval(1), 20);
  EXPECT_EQ(Output_DftInterval(0), 1);
  Source_FreqHigh = 0.0f;  // an infinite quotient
  EXPECT_EQ(Output_DftInterval(1), 1);
  Source_FreqHigh = 1e14f;  // below one step
  EXPECT_EQ(Output_DftInterval(1), 1);

  Source_Periodic = 0;
  Conv_WindowSteps = 200;
  Output_AlignConvergenceWindow(7);
  EXPECT_EQ(Conv_WindowSteps, 203);
  Output_AlignConvergenceWindow(7);  // already whole intervals
  EXPECT_EQ(Conv_WindowSteps, 203);
  Source_Periodic = 1;
  Output_AlignConvergenceWindow(10);
  EXPECT_EQ(Conv_WindowSteps, 203);
  Source_Periodic = 0;
  Conv_WindowSteps = 200;
}

TEST(OutputDispatch, IntTablesAreZeroedRowsOfOneBlock) {
  int** t = nullptr;
  ASSERT_EQ(Master_AllocateIntTable(3, 4, &t), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i], t[0] + 4 * i);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t[i][j], 0);
  }
  Master_FreeIntTable(&t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Master_AllocateIntTable(1 << 30, 1 << 30, &t), 0);  // impossible size
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Master_AllocateIntTable(-1, 4, &t), 0);
}

// A periodic source's end step is raised to whole periods; the largest step
// count of 40-step periods (2147483647 raised wrapped to -2147483616) keeps
// the last whole period within it.
TEST(RunSetup, EndStepOfWholePeriods) {
  struct Case {
    long long v;
    int p, expect;
  };
  const Case cases[] = {
      {1000, 37, 1036}, {20, 37, 37},     {37, 37, 37},          {0, 5, 5},
      {74, 37, 74},     {1000, 0, 1000},  {2147483647, 40, 2147483640},
      {2147483647, 1, 2147483647},        {2147483600, 40, 2147483600},
      {2147483601, 40, 2147483640},       {4000000000LL, 7, 2147483646},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_RaiseToWholePeriods(c.v, c.p), c.expect) << c.v << " " << c.p;
}

TEST(RunSetup, SourceTaper) {
  Source_WindowEnabled = 1;
  Conv_MajorCheck = 0;
  Run_EndFixed[0] = 1;
  Run_EndStep = 100;
  EXPECT_FLOAT_EQ(Source_TaperFactor(0), 1.0f);
  EXPECT_FLOAT_EQ(Source_TaperFactor(100), float(0.54 + 0.46 * std::cos(3.141592654 * 100 / 100.5)));
  Run_EndFixed[0] = 0;
  EXPECT_EQ(Source_TaperFactor(100), 1.0f);
  Run_EndFixed[0] = 1;
  Conv_MajorCheck = 1;
  EXPECT_EQ(Source_TaperFactor(100), 1.0f);
  Conv_MajorCheck = 0;
  Source_WindowEnabled = 0;
  EXPECT_EQ(Source_TaperFactor(100), 1.0f);
  // Only the value 1 turns the taper on, on process 0 as on the workers.
  Source_WindowEnabled = 2;
  EXPECT_EQ(Source_TaperFactor(100), 1.0f);
  Source_WindowEnabled = 0;
  Run_EndFixed[0] = 0;
}

}  // namespace
