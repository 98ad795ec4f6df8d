#include "run/Run_ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a line printer wrote into a memory stream.
struct Captured {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = nullptr;
  Captured() { f = open_memstream(&data, &size); }
  ~Captured() {
    if (f) std::fclose(f);
    std::free(data);
  }
  std::string text() {
    std::fflush(f);
    return std::string(data, size);
  }
};

std::string stepText(int n, int q) {
  char t[64];
  std::snprintf(t, sizeof t, "n = %d,  %3d%%  completed", n, q);
  return t;
}

// A run of 100 percent steps, one second per percent.
std::string runAll(bool terminal, int first = 0) {
  Captured out;
  double now = 0.0;
  Run_ProgressLine line(out.f, terminal ? 1 : 0, [&] { return now; });
  for (int q = first; q < 100; ++q) {
    line.show(stepText(q * 10, q), q);
    now += 1.0;
  }
  line.close("n = 999,  100%  completed \n");
  return out.text();
}

TEST(RunProgressLine, IntoAFileEveryFifthPercentOnItsOwnLine) {
  const std::string text = runAll(false);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  ASSERT_EQ(lines.size(), 21u);  // 0, 5, ..., 95 and the closing line
  for (int k = 0; k < 20; ++k) EXPECT_EQ(lines[std::size_t(k)], stepText(k * 50, k * 5));
  EXPECT_EQ(lines.back(), "n = 999,  100%  completed ");
}

TEST(RunProgressLine, IntoAFileUnevenPercentagesPrintOncePerFifth) {
  // A short run: the percentages move by 7.
  Captured out;
  Run_ProgressLine line(out.f, 0, [] { return 0.0; });
  for (int q = 0; q < 100; q += 7) line.show(stepText(q, q), q);
  // 0, 7 (5..9), 14 (10..14), 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98: each in its own fifth
  EXPECT_EQ(out.text(),
            [] {
              std::string s;
              for (int q = 0; q < 100; q += 7) s += stepText(q, q) + "\n";
              return s;
            }());
}

TEST(RunProgressLine, OnATerminalOneLineWithTheTimeLeft) {
  const std::string text = runAll(true);
  // Only the closing line ends a line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  // At 50 % after 50 s: 50 s left.
  EXPECT_NE(text.find(stepText(500, 50) + "  about 50 s left"), std::string::npos);
  // At 10 % after 10 s: 90 s left.
  EXPECT_NE(text.find(stepText(100, 10) + "  about 1 min 30 s left"), std::string::npos);
  // No estimate before a second has passed.
  EXPECT_EQ(text.rfind(stepText(0, 0) + "\r", 0), 0u);
  // The closing line starts on a blanked line: no tail of the longer text stays.
  const std::size_t last = text.rfind('\r');
  EXPECT_EQ(text.substr(last + 1), "n = 999,  100%  completed \n");
  const std::size_t before = text.rfind('\r', last - 1);
  EXPECT_EQ(text.substr(before + 1, last - before - 1).find_first_not_of(' '), std::string::npos);
}

TEST(RunProgressLine, AResumedRunEstimatesFromItsOwnStart) {
  const std::string text = runAll(true, 60);
  // 10 percent in 10 s from 60 %: 30 s left at 70 %.
  EXPECT_NE(text.find(stepText(700, 70) + "  about 30 s left"), std::string::npos);
}

TEST(RunProgressLine, ShorterTextsOverwriteLongerOnes) {
  Captured out;
  double now = 0.0;
  Run_ProgressLine line(out.f, 1, [&] { return now; });
  line.show("abcdef", 1);
  line.show("xy", 2);
  EXPECT_EQ(out.text(), "abcdef\rxy    \r");
}

// A note within a run (the run's extension): on a terminal the open
// progress line ends and stays, the note stands on a line of its own and the
// progress goes on below it; into a file it is one more line.
TEST(RunProgressLine, NoteBetweenTwoProgressLines) {
  for (int terminal : {1, 0}) {
    Captured out;
    double now = 0.0;
    Run_ProgressLine line(out.f, terminal, [&] { return now; });
    line.show(stepText(475, 95), 95);
    line.note("extended\n");
    line.show(stepText(510, 51), 51);
    EXPECT_EQ(out.text(), terminal ? stepText(475, 95) + "\r\nextended\n" + stepText(510, 51) + "\r"
                                   : stepText(475, 95) + "\nextended\n" + stepText(510, 51) + "\n")
        << "terminal " << terminal;
  }
}

TEST(RunProgressLine, TerminalDevicesAndOtherTargets) {
  struct Case {
    const char* target;
    bool terminal;
  };
  const Case cases[] = {
      {"/dev/pts/3", true},      {"/dev/tty1", true},       {"/dev/console", true},
      {"pipe:[6551028]", false}, {"/tmp/run.log", false},   {"socket:[12]", false},
      {"/dev/null", false},      {"/home/dev/pts/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_ProgressLine::IsTerminalDevice(c.target), c.terminal) << c.target;
}

TEST(RunProgressLine, Durations) {
  EXPECT_EQ(Run_ProgressLine::duration(0.4), "0 s");
  EXPECT_EQ(Run_ProgressLine::duration(59.4), "59 s");
  EXPECT_EQ(Run_ProgressLine::duration(65), "1 min 5 s");
  EXPECT_EQ(Run_ProgressLine::duration(7380), "2 h 3 min");
}

}  // namespace
