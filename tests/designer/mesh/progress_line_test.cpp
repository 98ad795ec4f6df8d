#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/ProgressLine.h"

namespace {

// What a progress line writes, through a memory stream and a clock that
// the test sets.
struct Capture {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    double now = 0.0;
    ~Capture()
    {
        if (out)
            std::fclose(out);
        std::free(buffer);
    }
    std::string text()
    {
        std::fflush(out);
        return std::string(buffer, size);
    }
    ProgressLine line(bool terminal)
    {
        return ProgressLine(out, terminal ? 1 : 0, [this] { return now; });
    }
};

} // namespace

// Into a file: "%d%%\n" lines, only every few percent, and always 100.
TEST(ProgressLine, FileGetsALineEveryFewPercentAndTheLast)
{
    Capture c;
    ProgressLine line = c.line(false);
    for (int p = 0; p <= 99; ++p)
        line.show(p);
    line.show(100);
    std::string expected;
    for (int p = 0; p < 100; p += ProgressLine::kFileStep)
        expected += std::to_string(p) + "%\n";
    expected += "100%\n";
    EXPECT_EQ(c.text(), expected);

    // Percentages that jump (a coarse project) are shown as they come; a
    // new run starts from its own first percentage.
    Capture d;
    ProgressLine jumps = d.line(false);
    for (int p : {0, 3, 7, 9, 16, 50})
        jumps.show(p);
    jumps.restart();
    jumps.show(2);
    jumps.show(100);
    EXPECT_EQ(d.text(), "0%\n7%\n16%\n50%\n2%\n100%\n");
}

// On a terminal: one line rewritten in place with the time left, ended at
// 100 % (blanks cover a longer earlier text).
TEST(ProgressLine, TerminalRewritesOneLineWithTheTimeLeft)
{
    Capture c;
    ProgressLine line = c.line(true);
    c.now = 10.0;
    line.show(0);
    c.now = 12.0;
    line.show(10); // 2 s for 10 %: 18 s left
    c.now = 70.0;
    line.show(50); // 60 s for 50 %
    c.now = 200.0;
    line.show(100);
    const std::string t = c.text();
    EXPECT_EQ(t, "\r  0%"
                 "\r 10%  about 18 s left"
                 "\r 50%  about 1 min 0 s left"
                 "\r100%  done in 3 min 10 s  \n");
    EXPECT_EQ(t.find('\n'), t.size() - 1);

    // Before a percent has taken a second there is no estimate; a shorter
    // text blanks the rest of the longer one.
    Capture d;
    ProgressLine quick = d.line(true);
    quick.show(1);
    d.now = 30.0;
    quick.show(2);
    d.now = 30.5;
    quick.restart();
    EXPECT_EQ(d.text(), "\r  1%\r  2%  about 24 min 30 s left\n");
    quick.show(3);
    quick.finish();
    quick.finish();
    EXPECT_EQ(d.text(), "\r  1%\r  2%  about 24 min 30 s left\n\r  3%\n");
}

TEST(ProgressLine, DurationsReadAsSecondsMinutesAndHours)
{
    EXPECT_EQ(ProgressLine::duration(-3.0), "0 s");
    EXPECT_EQ(ProgressLine::duration(59.4), "59 s");
    EXPECT_EQ(ProgressLine::duration(59.6), "1 min 0 s");
    EXPECT_EQ(ProgressLine::duration(3599.0), "59 min 59 s");
    EXPECT_EQ(ProgressLine::duration(7385.0), "2 h 3 min");
}
