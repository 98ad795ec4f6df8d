#include "case/Case_File.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "case/Case_Frame.h"
#include "case/Case_Memory.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"

using namespace CaseRecord;

// Every code of the table, with who reads its trailer.
TEST(CaseRecordTable, HoldsEveryCodeOnceWithItsTrailer) {
  struct Row {
    int code;
    Trailer trailer;
  };
  const Row rows[] = {
      {2, Trailer::Loop},     {3, Trailer::Loop},     {4, Trailer::Loop},
      {5, Trailer::Loop},     {6, Trailer::Loop},     {16, Trailer::Loop},
      {32, Trailer::Reader},  {48, Trailer::Loop},    {50, Trailer::Reader},
      {51, Trailer::Loop},    {52, Trailer::Reader},  {53, Trailer::Loop},
      {65, Trailer::Loop},    {66, Trailer::Loop},    {67, Trailer::Loop},
      {80, Trailer::Loop},    {81, Trailer::Loop},    {94, Trailer::Pre},
      {110, Trailer::Pre},    {112, Trailer::Loop},   {113, Trailer::Reader},
      {114, Trailer::Reader}, {115, Trailer::Reader}, {116, Trailer::Reader},
      {117, Trailer::Reader}, {129, Trailer::Loop},   {130, Trailer::Loop},
      {131, Trailer::Reader}, {132, Trailer::Reader}, {136, Trailer::Loop},
      {137, Trailer::Loop},   {138, Trailer::Loop},   {139, Trailer::Loop},
      {140, Trailer::Loop},   {142, Trailer::Reader}, {145, Trailer::Reader},
      {146, Trailer::Reader}, {147, Trailer::Reader}, {174, Trailer::Pre},
      {177, Trailer::Reader}, {178, Trailer::Reader}, {186, Trailer::Loop},
      {187, Trailer::Loop},   {192, Trailer::None},   {193, Trailer::Pre},
      {208, Trailer::Loop},   {224, Trailer::Reader}, {239, Trailer::None},
      {240, Trailer::Loop},
  };
  std::set<int> known;
  for (const Row& r : rows) {
    const RecordInfo* info = Record_Find(r.code);
    ASSERT_NE(info, nullptr) << r.code;
    EXPECT_EQ(info->trailer, r.trailer) << r.code;
    known.insert(r.code);
  }
  EXPECT_EQ(known.size(), sizeof kRecordTable / sizeof kRecordTable[0]);
  // Codes outside the table, including the workers' twins 133 .. 135,
  // which a case file never holds.
  for (int code = 0; code < 256; ++code)
    if (!known.count(code)) {
      EXPECT_EQ(Record_Find(code), nullptr) << code;
    }
}

TEST(CaseRecordTable, VersionValue) {
  EXPECT_EQ(Version_Value(1, 0, 1), kMinimumVersion);
  EXPECT_LT(Version_Value(1, 0, 0), kMinimumVersion);
  EXPECT_GT(Version_Value(2, 0, 0), kMinimumVersion);
  EXPECT_EQ(Version_Value(1, 2, 3), 256 + 32 + 3);
}

// Conformal factor (single precision) -> time-step factor; the last rows
// reset the factor to 0.55.
TEST(CaseInlineRecords, TimeStepFactorOfTheConformalFactor) {
  struct Row {
    float f;
    float factor;
    float after;
  };
  const Row rows[] = {
      {0.55f, 1.0f, 0.55f}, {0.5f, 1.0f, 0.5f},  {0.3f, 0.7f, 0.3f},
      {0.1f, 0.7f, 0.1f},   // 0.1f lies above the double 0.1
      {0.05f, 0.6f, 0.05f}, {0.03f, 0.5f, 0.03f},  // 0.03f lies above 0.03
      {0.02f, 0.5f, 0.02f}, {0.01f, 1.0f, 0.55f},  {0.0f, 1.0f, 0.55f},
      {-1.0f, 1.0f, 0.55f},
  };
  for (const Row& r : rows) {
    float f = r.f;
    EXPECT_EQ(Case_TimeStepFactor(f), r.factor) << r.f;
    EXPECT_EQ(f, r.after) << r.f;
  }
}

TEST(CaseInlineRecords, ResultFrequencyList) {
  std::vector<float> list;
  // Full band: 1001 values from fmin to fmax inclusive.
  Case_BuildFieldFrequencies(1e9f, 2e9f, -1.0f, {}, list);
  ASSERT_EQ(list.size(), 1001u);
  EXPECT_EQ(list.front(), 1e9f);
  EXPECT_FLOAT_EQ(list.back(), 2e9f);
  EXPECT_FLOAT_EQ(list[500], 1.5e9f);
  // Stepped band.
  Case_BuildFieldFrequencies(1e9f, 3e9f, 1e9f, {}, list);
  EXPECT_EQ(list, (std::vector<float>{1e9f, 2e9f, 3e9f}));
  // An explicit list wins over the band.
  Case_BuildFieldFrequencies(1e9f, 3e9f, 1e9f, {5e8f, 7e8f}, list);
  EXPECT_EQ(list, (std::vector<float>{5e8f, 7e8f}));
  // A step with an empty band gives nothing.
  Case_BuildFieldFrequencies(3e9f, 1e9f, 1e9f, {}, list);
  EXPECT_TRUE(list.empty());
  Case_BuildFieldFrequencies(1e9f, 1e9f, 1e9f, {}, list);
  EXPECT_TRUE(list.empty());
}

// Cell counts -> the flat axis; whatever the axis was before, a case with
// no empty axis is three-dimensional (axis 3).
TEST(CaseInlineRecords, FlatAxisOfTheCellCounts) {
  struct Row {
    int counts[3];
    int before;
    int is2D, axis;
  };
  const Row rows[] = {
      {{4, 5, 6}, 3, 0, 3}, {{4, 5, 6}, 1, 0, 3}, {{0, 5, 6}, 3, 1, 0},
      {{4, 0, 6}, 0, 1, 1}, {{4, 5, 0}, 3, 1, 2}, {{0, 0, 6}, 2, 1, 0},
  };
  for (const Row& r : rows) {
    for (int a = 0; a < 3; ++a) Case_CellCount[a] = r.counts[a];
    Case_FlatAxis = r.before;
    Case_Is2D = 1 - r.is2D;
    Case_SetFlatAxis();
    EXPECT_EQ(Case_Is2D, r.is2D) << r.counts[0] << " " << r.counts[1] << " " << r.counts[2];
    EXPECT_EQ(Case_FlatAxis, r.axis) << r.counts[0] << " " << r.counts[1] << " " << r.counts[2];
  }
}

// A refusal that quotes bytes of the file (a damaged name) writes its
// control bytes \xNN: a terminal would act on an escape sequence, and a
// newline would split the line.  (The refusal ends the process; its line
// goes to standard output, sent to the death test's standard error here.)
TEST(CaseRefusal, ControlBytesOfTheFileAreShownEscaped) {
  Case_FilePath = "case.pcf";
  struct Row {
    const char* name;
    const char* shown;  // a regular expression
  };
  const Row rows[] = {
      {"lo\x1b[2Jad", "\"lo\\\\x1b\\[2Jad\""},
      {"two\nlines", "\"two\\\\x0alines\""},
      {"bell\x07\x7f", "\"bell\\\\x07\\\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Row& r : rows) {
    const std::string what =
        std::string("configuration 2 names resistor \"") + r.name + "\", which the case does not hold";
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Case_Fail(145, 10, what.c_str());
        },
        testing::ExitedWithCode(1),
        std::string("names resistor ") + r.shown + ", which the case does not hold \\(record 145")
        << r.name;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Case_RefuseValue(132, 10, "1", "not a worker", "the owner of monitor \"%s\"", r.name);
        },
        testing::ExitedWithCode(1), std::string("the owner of monitor ") + r.shown + " is 1, not a worker")
        << r.name;
  }
}

// A denormal float as read is named with its value (taken from its bits);
// 0, the smallest normal float, ordinary values and non-finite ones (which
// the value checks refuse) give no warning.
TEST(CaseWarnDenormal, NamesDenormalsOnly) {
  struct Row {
    uint32_t bits;
    const char* shown;  // nullptr: no warning
  } rows[] = {{0x0000807Fu, "4.60957e-41"}, {0x00535BD9u, "7.65529e-39"}, {0x807F8000u, "-1.1709e-38"},
              {0x00000001u, "1.4013e-45"},  {0x00000000u, nullptr},       {0x80000000u, nullptr},
              {0x00800000u, nullptr},       {0x3F800000u, nullptr},       {0x7F800000u, nullptr},
              {0x7FC00000u, nullptr}};
  for (const Row& r : rows) {
    float v = 0.0f;
    std::memcpy(&v, &r.bits, sizeof v);
    testing::internal::CaptureStdout();
    Case_WarnDenormal(kDispersiveEMaterials, 40, v, "pole value %d", 3);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!r.shown) {
      EXPECT_EQ(out, "") << std::hex << r.bits;
      continue;
    }
    EXPECT_NE(out.find(std::string("pole value 3 is ") + r.shown + ", below the smallest normal"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(record 80, "), std::string::npos) << out;
    EXPECT_NE(out.find("at byte offset 40)"), std::string::npos) << out;
  }
}

// The most steps a run can take, and the delays of driven ports checked
// against it once the case is read: a fixed run its step count (a sine one
// period more), a convergence run the end it extends itself to, by 10
// transits while below its transit cap.  A 6 x 6 x 6 mm grid at 1 ps
// takes 20 steps a transit.  A delay that starts the source at or after
// the last step is refused; one within the extended run is not (only the
// first 200 steps of that run are sure).
TEST(CaseRunLength, MostStepsAndTheDelaysWithinThem) {
  Case_FilePath = "case.pcf";
  std::vector<float> widths(7, 1e-3f);
  float* saved[3] = {Grid_CellWidthX, Grid_CellWidthY, Grid_CellWidthZ};
  const int savedCells[3] = {Case_CellCount[0], Case_CellCount[1], Case_CellCount[2]};
  const float savedStep = Case_TimeStep;
  const int savedFixed = Run_EndFixed[0], savedEnd = Run_EndStep, savedCap = Run_MaxTransits;
  const int savedPeriodic = Source_Periodic;
  const float savedPeriod = Source_WaveParams[0];
  Grid_CellWidthX = Grid_CellWidthY = Grid_CellWidthZ = widths.data();
  for (int& c : Case_CellCount) c = 6;
  Case_TimeStep = 1e-12f;
  ASSERT_EQ(Case_TransitSteps(), 20);
  const struct Row {
    int fixed, end, cap, periodic;
    float period;
    int64_t most;
    float accepted, refused;  // delays in seconds
  } rows[] = {{1, 30, 50, 0, 0.0f, 30, 29.5e-12f, 30.5e-12f},
              {1, 30, 50, 1, 10.5e-12f, 41, 40.5e-12f, 41.5e-12f},
              {0, 0, 50, 0, 0.0f, 1000, 999.5e-12f, 1000.5e-12f},
              {0, 0, 55, 0, 0.0f, 1200, 1199.5e-12f, 1200.5e-12f},
              {0, 0, 5, 0, 0.0f, 200, 199.5e-12f, 200.5e-12f},
              {0, 0, 50, 0, 0.0f, 1000, 500e-12f, 1e-6f}};
  for (const Row& r : rows) {
    Run_EndFixed[0] = r.fixed;
    Run_EndStep = r.end;
    Run_MaxTransits = r.cap;
    Source_Periodic = r.periodic;
    Source_WaveParams[0] = r.period;
    EXPECT_EQ(Case_MostRunSteps(), r.most) << r.fixed << " " << r.end << " " << r.cap;
    Case_KeepSourceDelay(kLumpedPort, 100, r.accepted, "the delay of port \"%s\"", "a");
    Case_KeepSourceDelay(kExcitationPort, 200, -1e-12f, "the delay of port \"%s\"", "b");
    Case_CheckKeptSourceDelays();  // returns: every kept source sends within the run
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Case_KeepSourceDelay(kLumpedPort, 100, r.accepted, "the delay of port \"%s\"", "a");
          Case_KeepSourceDelay(kExcitationPort, 200, r.refused, "the delay of port \"%s\"", "b");
          Case_CheckKeptSourceDelays();
        },
        testing::ExitedWithCode(1),
        "the delay of port \"b\" is [^ ]+ s, [0-9]+ time steps of 1e-12 s: the source sends no signal within the "
        "[^(]*" + std::to_string(r.most) + " steps[^(]*\\(record 115, port excitation, at byte offset 200\\)")
        << r.fixed << " " << r.end << " " << r.cap;
  }
  Grid_CellWidthX = saved[0], Grid_CellWidthY = saved[1], Grid_CellWidthZ = saved[2];
  for (int a = 0; a < 3; ++a) Case_CellCount[a] = savedCells[a];
  Case_TimeStep = savedStep;
  Run_EndFixed[0] = savedFixed, Run_EndStep = savedEnd, Run_MaxTransits = savedCap;
  Source_Periodic = savedPeriodic;
  Source_WaveParams[0] = savedPeriod;
}

// Voltage and current sources (records 113 and 114) that send nothing
// within a fixed run of 60 steps at 1 ps with a 5-sample signal: delayed
// past its last step (1 ms, 0.5 ns), ahead of the signal by all of it
// (-1 ms), or by more than 2e9 steps either way; a differential source
// only when its second term sends nothing either.  An analytic signal
// (periodic) runs on whatever its delay ahead.
TEST(CaseRunLength, SourcesThatNeverStart) {
  Case_FilePath = "case.pcf";
  const float savedStep = Case_TimeStep;
  const int savedFixed = Run_EndFixed[0], savedEnd = Run_EndStep;
  const int savedAnalytic = Source_Analytic, savedCount = Case_WaveformCount, savedPeriodic = Source_Periodic;
  Case_TimeStep = 1e-12f;
  Run_EndFixed[0] = 1;
  Run_EndStep = 60;
  Source_Periodic = 0;
  Case_WaveformCount = 5;
  const std::string late = "[0-9]+ time steps of 1e-12 s: the source sends no signal within the run's 60 steps";
  const std::string ahead = "ahead by the whole 5-sample signal of 4e-12 s or more: the source sends no signal from "
                            "the first step on";
  const struct Row {
    int analytic;
    float delay;
    bool second;
    float delay2;
    const char* value;  // empty: the source starts within the run
    std::string why;
  } rows[] = {
      {0, 1e-3f, false, 0.0f, "0\\.001", late},
      {0, 5e-10f, false, 0.0f, "5e-10", late},
      {0, 60.5e-12f, false, 0.0f, "6\\.05e-11", late},
      {0, -1e-3f, false, 0.0f, "-0\\.001", ahead},
      {0, -1.0f, false, 0.0f, "-1",
       "more than 2e\\+09 time steps of 1e-12 s either way: the source sends no signal at any step"},
      {0, 1e-3f, true, 7e-11f, "0\\.001", late + ", nor does its second term, delayed 7e-11 s"},
      {0, 59.5e-12f, false, 0.0f, "", ""},
      {0, -3e-12f, false, 0.0f, "", ""},
      {0, 1e-3f, true, 1e-11f, "", ""},
      {0, -1e-3f, true, 0.0f, "", ""},
      {1, -1e-3f, false, 0.0f, "", ""},
  };
  for (const Row& r : rows) {
    Source_Analytic = r.analytic;
    if (!*r.value) {
      Case_KeepSourceStart(kExcitationVoltage, 300, "v1", r.delay, r.second, r.delay2);
      Case_CheckKeptSourceDelays();  // returns: the source sends within the run
      continue;
    }
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Case_KeepSourceStart(kExcitationCurrent, 300, "i1", r.delay, r.second, r.delay2);
          Case_CheckKeptSourceDelays();
        },
        testing::ExitedWithCode(1),
        std::string("the delay of source \"i1\" is ") + r.value + " s, " + r.why +
            " \\(record 114, current excitation, at byte offset 300\\)")
        << r.delay;
  }
  Case_TimeStep = savedStep;
  Run_EndFixed[0] = savedFixed, Run_EndStep = savedEnd;
  Source_Analytic = savedAnalytic, Case_WaveformCount = savedCount, Source_Periodic = savedPeriodic;
}
