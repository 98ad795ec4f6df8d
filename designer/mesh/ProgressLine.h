#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The percentage of the case writer's cutting, as it reaches the user.
//
// On a terminal it is one line that is rewritten in place ("\r"), with an
// estimate of the time left once a percent has taken measurable time:
//   " 42%  about 1 min 5 s left"
// and ended with a line end at 100 %. Into a file or a pipe each shown
// percentage is a line "%d%%\n", but only every kFileStep percent (and
// always 100), so that a log holds a couple of dozen lines, not a hundred.
class ProgressLine {
public:
    // Seconds of a steady clock.
    using Clock = std::function<double()>;
    static constexpr int kFileStep = 5;

    // terminal < 0: whether out is a terminal is asked of the system.
    explicit ProgressLine(std::FILE* out = stdout, int terminal = -1, Clock clock = Clock());

    // A new run of percentages from 0; an open terminal line is ended.
    void restart();
    // A new whole percentage, higher than the last one shown of this run.
    void show(int percent);
    // Ends an open terminal line (a run stopped before 100 %).
    void finish();

    bool isTerminal() const { return m_terminal; }

    // "12 s", "1 min 5 s", "2 h 3 min".
    static std::string duration(double seconds);

private:
    std::FILE* m_out;
    bool m_terminal;
    Clock m_clock;
    double m_start = 0.0;
    bool m_started = false;
    int m_lastPrinted = -1;
    bool m_lineOpen = false;
    std::size_t m_lastWidth = 0;
};
