/*
 * Runs the option scan on hand-written argument lists and compares the globals it sets, the text
 * it prints and the outcome it returns. The scan writes its results to process-wide variables, so
 * the scan() helper restores the defaults and clears the callback counter before each run; no test
 * relies on another. Bad input ends in one of two ways: a fatal outcome with a message, which
 * stops the scan, or a printed warning, after which the default stays in force. The help request
 * is tested apart from the scan, on the raw argument list.
 */
#include "frame/Solver_Options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Counts the runs of the callback given to Options_Scan. It is a global because the callback takes
// no arguments and captures nothing; scan() sets it back to zero, so a test reads the count of its
// latest scan only.
int g_stepBroadcasts = 0;
void countStepBroadcast() { ++g_stepBroadcasts; }

// What one scan leaves outside the option globals: the returned outcome and all it wrote to
// stdout.
struct Scan {
  Options_Outcome outcome;
  std::string printed;
};

Scan scan(std::vector<std::string> args) {
  Options_ResetDefaults();
  g_stepBroadcasts = 0;
  args.insert(args.begin(), "VEXO_Solver");
  testing::internal::CaptureStdout();
  Scan s;
  s.outcome = Options_Scan(args, countStepBroadcast);
  // Ends the capture begun above. The two calls must stay paired around the scan, since GoogleTest
  // allows one stdout capture at a time.
  s.printed = testing::internal::GetCapturedStdout();
  return s;
}

TEST(SolverOptions, Defaults) {
  Options_ResetDefaults();
  EXPECT_EQ(Cli_Conformal, 0);
  EXPECT_FLOAT_EQ(Cli_ConformalFactor, 0.55f);
  EXPECT_FLOAT_EQ(Cli_ConformalThreshold, 1.0f);
  EXPECT_DOUBLE_EQ(Cli_Tolerance, 0.001);
  EXPECT_TRUE(Cli_MaterialDumps.empty());
  EXPECT_FLOAT_EQ(Cli_TimerHours, 1.0f);
  EXPECT_EQ(Run_StoreAtEnd, 1);
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.01f);
  EXPECT_EQ(Cli_WithSleep, 1);
  EXPECT_DOUBLE_EQ(Cli_SleepRes, 0.05);
  EXPECT_DOUBLE_EQ(Cli_SleepRatio, 0.98);
}

// One argument list and the message expected for it. The failure output prints args[1], so each
// row needs at least two arguments; message may be null where the test composes the text itself.
struct FatalCase {
  std::vector<std::string> args;
  const char* message;
};

// A missing value gives the same message as a bad one. Option names ignore case but material
// letters do not: "E" is refused. The factors 0.02 and 1.02 lie just outside the accepted range.
TEST(SolverOptions, FatalValues) {
  const char* conformal = "Invalid conformal option! \n";
  const char* material = "Invalid material output option! \n";
  const char* factor = "Invalid conformal factor! The factor should between 0.03 and 1.01\n";
  const FatalCase cases[] = {
      {{"a.pcf", "-c", "2"}, conformal},        {{"a.pcf", "-c", "-1"}, conformal},
      {{"a.pcf", "--conformal", "x"}, conformal}, {{"a.pcf", "-c"}, conformal},
      {{"a.pcf", "-C", "1.5"}, conformal},      {{"a.pcf", "-m", "esx"}, material},
      {{"a.pcf", "-m", "E"}, material},         {{"a.pcf", "--Material"}, material},
      {{"a.pcf", "-f", "0.02"}, factor},        {{"a.pcf", "-f", "1.02"}, factor},
      {{"a.pcf", "--factor", "abc"}, factor},   {{"a.pcf", "-F"}, factor},
  };
  for (const auto& c : cases) {
    const Scan s = scan(c.args);
    EXPECT_TRUE(s.outcome.fatal) << c.args[1];
    EXPECT_EQ(s.outcome.message, c.message) << c.args[1];
  }
}

TEST(SolverOptions, ValuesAndCaseInsensitiveNames) {
  Scan s = scan({"my-case.pcf", "-C", "1", "-M", "es", "--MATERIAL", "mu", "--Tolerance", "0.01",
                 "-PSO", "3", "-f", "1.01", "--cthreshold", "2.5", "--DistributedMat",
                 "--distributebiomat", "-R", "-t", "2.5", "--not_store_at_end", "-db", "-40",
                 "--without-sleep", "--sleep-res", "0.1", "--sleep-ratio", "0.5", "-np", "4"});
  ASSERT_FALSE(s.outcome.fatal) << s.outcome.message;
  EXPECT_EQ(s.printed, "");
  EXPECT_EQ(Cli_Conformal, 1);
  // The two material options add up: "es" from -M, then "mu" from --MATERIAL.
  EXPECT_EQ(Cli_MaterialDumps, "esmu");
  EXPECT_DOUBLE_EQ(Cli_Tolerance, 0.01);
  EXPECT_EQ(Cli_Pso, 3);
  EXPECT_FLOAT_EQ(Cli_ConformalFactor, 1.01f);
  EXPECT_FLOAT_EQ(Cli_ConformalThreshold, 2.5f);
  EXPECT_EQ(Cli_DistributedMaterial, 1);
  EXPECT_EQ(Cli_DistributedBioMaterial, 1);
  EXPECT_EQ(Run_ResumeRequested, 1);
  EXPECT_FLOAT_EQ(Cli_TimerHours, 2.5f);
  EXPECT_EQ(Run_SaveRequest[1], 1);
  EXPECT_EQ(Run_StoreAtEnd, 0);
  // -40 dB gives 10^(-40/20) = 0.01, which equals the default, so only Cli_DbGiven below shows
  // that the option was taken.
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.01f);
  EXPECT_EQ(Cli_DbGiven, 1);
  EXPECT_EQ(Cli_WithSleep, 0);
  // The expected value is 0.1 rounded to float and widened again; it differs from the double 0.1
  // by more than EXPECT_DOUBLE_EQ tolerates.
  EXPECT_DOUBLE_EQ(Cli_SleepRes, static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(Cli_SleepRatio, 0.5);
  EXPECT_EQ(g_stepBroadcasts, 0);
}

// Arguments take effect from left to right, and -c sets the factor back to 0.55: a 0.3 given
// before it is lost, one given after it stays.
TEST(SolverOptions, OrderOfOptionsCounts) {
  scan({"a.pcf", "-f", "0.3", "-c", "0"});
  EXPECT_FLOAT_EQ(Cli_ConformalFactor, 0.55f);
  scan({"a.pcf", "-c", "0", "-f", "0.3"});
  EXPECT_FLOAT_EQ(Cli_ConformalFactor, 0.3f);
  // The lower limit itself is accepted, as is the upper limit 1.01 in the test above.
  scan({"a.pcf", "-f", "0.03"});
  EXPECT_FLOAT_EQ(Cli_ConformalFactor, 0.03f);
  scan({"a.pcf", "--with-sleep", "--without-sleep"});
  EXPECT_EQ(Cli_WithSleep, 0);
  scan({"a.pcf", "--without-sleep", "--with-sleep"});
  EXPECT_EQ(Cli_WithSleep, 1);
  // a fatal error stops the scan: later options are not applied
  const Scan s = scan({"a.pcf", "-c", "5", "-r"});
  EXPECT_TRUE(s.outcome.fatal);
  EXPECT_EQ(Run_ResumeRequested, 0);
}

// A bad step count is a warning, not a fatal error: nothing is stored and the callback does not
// run. It runs once for each accepted -s, so 7 followed by 9 gives two calls and leaves 9. Zero is
// a valid count, and Run_StepOptionGiven tells it from no count at all.
TEST(SolverOptions, StepOption) {
  struct Case {
    std::vector<std::string> args;
    int given, steps, broadcasts;
    bool warned;
  };
  const Case cases[] = {
      {{"a.pcf", "-s", "500"}, 1, 500, 1, false}, {{"a.pcf", "-S", "0"}, 1, 0, 1, false},
      {{"a.pcf", "--step", "-5"}, 0, 0, 0, true}, {{"a.pcf", "-s", "ten"}, 0, 0, 0, true},
      {{"a.pcf", "-s"}, 0, 0, 0, true},           {{"a.pcf", "-s", "7", "-s", "9"}, 1, 9, 2, false},
  };
  for (const auto& c : cases) {
    const Scan s = scan(c.args);
    EXPECT_FALSE(s.outcome.fatal);
    EXPECT_EQ(Run_StepOptionGiven, c.given) << c.args.back();
    EXPECT_EQ(Run_EndFixed[1], c.steps) << c.args.back();
    EXPECT_EQ(g_stepBroadcasts, c.broadcasts) << c.args.back();
    // Compares the whole captured output, so an extra line printed by the scan fails the test too.
    EXPECT_EQ(s.printed,
              c.warned ? "Invalid time step, use default time step from project file.\n" : "");
  }
}

TEST(SolverOptions, ToleranceFallsBackToTheDefault) {
  Scan s = scan({"a.pcf", "--tolerance", "0"});
  EXPECT_EQ(s.printed, "Invalid tolerance setting, use default.\n");
  EXPECT_DOUBLE_EQ(Cli_Tolerance, 0.001);
  s = scan({"a.pcf", "--tolerance", "-1e-3"});
  EXPECT_EQ(s.printed, "Invalid tolerance setting, use default.\n");
  s = scan({"a.pcf", "--tolerance"});
  EXPECT_EQ(s.printed, "Invalid tolerance setting, use default.\n");

  // infinity is no tolerance either
  s = scan({"a.pcf", "--tolerance", "inf"});
  EXPECT_FALSE(s.outcome.fatal);
  EXPECT_EQ(s.printed, "Invalid tolerance setting, use default.\n");
  EXPECT_DOUBLE_EQ(Cli_Tolerance, 0.001);
}

// Options the solver does not know, values that are missing, do not convert
// or are not finite, and stray arguments beside a case file: the scan stops
// at the first, naming it, and applies nothing after it.
TEST(SolverOptions, RefusedArguments) {
  const std::string unknownTail = " VEXO_Solver --help lists the options.\n";
  // Builds the expected text with the option spelled as the user typed it, so "-DB" must come back
  // in capitals.
  auto finite = [](const char* value, const char* option) {
    return std::string("The value \"") + value + "\" of option " + option + " is not a finite number.\n";
  };
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it counts as not finite.
  const FatalCase cases[] = {
      {{"a.pcf", "-db", "nan"}, nullptr},        {{"a.pcf", "-db", "inf"}, nullptr},
      {{"a.pcf", "-DB", "-inf"}, nullptr},       {{"a.pcf", "-db", "abc"}, nullptr},
      {{"a.pcf", "-t", "soon"}, nullptr},        {{"a.pcf", "--cthreshold", "?"}, nullptr},
      {{"a.pcf", "--sleep-res", ""}, nullptr},   {{"a.pcf", "--sleep-ratio", "nan"}, nullptr},
      {{"a.pcf", "--timer", "1e39"}, nullptr},
  };
  for (const auto& c : cases) {
    const Scan s = scan(c.args);
    EXPECT_TRUE(s.outcome.fatal) << c.args[1];
    EXPECT_EQ(s.outcome.message, finite(c.args[2].c_str(), c.args[1].c_str())) << c.args[1];
  }
  // Messages ending in a newline are complete; the others get unknownTail in the loop below. The
  // two-arguments hint appears for --step=40 and -DB=30, whose names take a value, but not for
  // --resume=1, as --resume takes none.
  const FatalCase named[] = {
      {{"a.pcf", "-db"}, "The option -db needs a value: a finite number.\n"},
      {{"a.pcf", "--sleep-ratio"}, "The option --sleep-ratio needs a value: a finite number.\n"},
      {{"a.pcf", "-pso", "x"}, "The value \"x\" of option -pso is not a whole number.\n"},
      {{"a.pcf", "-np", "two"}, "The value \"two\" of option -np is not a whole number.\n"},
      {{"a.pcf", "--stpe", "40"}, "Unknown option \"--stpe\"."},
      {{"a.pcf", "-x"}, "Unknown option \"-x\"."},
      {{"a.pcf", "--step=40"},
       "Unknown option \"--step=40\". An option and its value are two arguments: --step 40."},
      {{"a.pcf", "-DB=30"}, "Unknown option \"-DB=30\". An option and its value are two arguments: -DB 30."},
      {{"a.pcf", "--resume=1"}, "Unknown option \"--resume=1\"."},
      {{"a.pcf", "40"},
       "Unexpected argument \"40\": it is not an option (those begin with -), the value of one, or the case "
       "file (a name containing .pcf)."},
      {{"40", "a.pcf"},
       "Unexpected argument \"40\": it is not an option (those begin with -), the value of one, or the case "
       "file (a name containing .pcf)."},
  };
  for (const auto& c : named) {
    const Scan s = scan(c.args);
    EXPECT_TRUE(s.outcome.fatal) << c.args[1];
    std::string expected = c.message;
    if (expected.back() != '\n') expected += unknownTail;
    EXPECT_EQ(s.outcome.message, expected) << c.args[1];
  }
  // the scan stops at the refusal: a later -r is not applied, and an
  // earlier -db stays as given
  Scan s = scan({"a.pcf", "-db", "20", "--stpe", "-r"});
  EXPECT_TRUE(s.outcome.fatal);
  EXPECT_EQ(Run_ResumeRequested, 0);
  // 20 dB gives 10^(-20/20) = 0.1, so the value given before the refusal was applied.
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.1f);
  // -db keeps the default threshold when refused
  s = scan({"a.pcf", "-db", "nan"});
  EXPECT_EQ(Cli_DbGiven, 0);
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.01f);
}

TEST(SolverOptions, DbThresholdIgnoresTheSign) {
  for (const char* v : {"40", "-40"}) {
    scan({"a.pcf", "-db", v});
    EXPECT_FLOAT_EQ(Conv_Threshold, 0.01f) << v;
  }
  // 0.01 is also the default, so the loop alone would pass if -db did nothing; 20 dB must move the
  // threshold to 0.1.
  scan({"a.pcf", "-db", "20"});
  EXPECT_FLOAT_EQ(Conv_Threshold, 0.1f);
}

TEST(SolverOptions, ValuesAreNeverOptions) {
  // "-r" is the value of -pso here (an unusable one), never the resume option
  Scan s = scan({"a.pcf", "-pso", "-r"});
  EXPECT_TRUE(s.outcome.fatal);
  EXPECT_EQ(s.outcome.message, "The value \"-r\" of option -pso is not a whole number.\n");
  EXPECT_EQ(Run_ResumeRequested, 0);
  // an empty material value adds nothing
  s = scan({"a.pcf", "-m", "", "-r"});
  EXPECT_FALSE(s.outcome.fatal);
  EXPECT_EQ(Cli_MaterialDumps, "");
  EXPECT_EQ(Run_ResumeRequested, 1);
  // a case-file name with a hyphen is the case file; -np and its value
  // belong to the start-up; a value of 40 belongs to its option
  s = scan({"my-project.pcf", "-np", "3", "-s", "40", "-h"});
  EXPECT_FALSE(s.outcome.fatal) << s.outcome.message;
  EXPECT_EQ(Run_EndFixed[1], 40);
  // without a case file a stray argument is left to the run driver, which
  // says that no case file was named
  s = scan({"case.dat"});
  EXPECT_FALSE(s.outcome.fatal);
}

// The request is found even behind a value the scan would refuse, as in "-db nan -H". An -h that
// stands where -m or -np expects its value is that value, and "help" without a hyphen does not
// count.
TEST(SolverOptions, HelpAsked) {
  const struct {
    std::vector<std::string> args;
    bool asked;
  } cases[] = {
      {{"--help"}, true},         {{"-h"}, true},        {{"a.pcf", "-db", "nan", "-H"}, true},
      {{"a.pcf", "--HELP"}, true}, {{"a.pcf"}, false},   {{"a.pcf", "-m", "-h"}, false},
      {{"a.pcf", "-np", "-h"}, false}, {{"help"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "VEXO_Solver");
    EXPECT_EQ(Options_HelpAsked(args), c.asked) << args[1];
  }
  // the text names every option of the scan
  const std::string help = Options_HelpText();
  // Plain substring search, so the entries carry their value names or punctuation: "-r" alone
  // would also be found inside "--resume", while "-r," matches only the short form.
  for (const char* o : {"-c 0|1", "--conformal", "-m LETTERS", "-s N", "--step N", "--tolerance X", "-pso N",
                        "-f X", "--factor X", "--cthreshold X", "--distributedmat", "--distributebiomat",
                        "-r,", "--resume", "-t H", "--timer H", "--not_store_at_end", "-db X", "--with-sleep",
                        "--without-sleep", "--sleep-res S", "--sleep-ratio R", "-np N", "-h, --help"})
    EXPECT_NE(help.find(o), std::string::npos) << o;
}

}  // namespace
