/*
 * Prints progress either as one rewritten terminal line or as separate log lines. The first show
 * after a restart sets the start time, from which later calls extrapolate the time left. The width
 * and open-line state kept between calls lets show erase leftovers and finish end the line just
 * once.
 */
#include "ProgressLine.h"

#include <chrono>
#include <cmath>
#include <unistd.h>

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// A null out counts as no terminal, without asking isatty, and makes show do nothing.
ProgressLine::ProgressLine(std::FILE* out, int terminal, Clock clock)
    : m_out(out), m_terminal(terminal < 0 ? (out && isatty(fileno(out)) != 0) : terminal != 0),
      m_clock(clock ? std::move(clock) : Clock(steadySeconds))
{
}

void ProgressLine::restart()
{
    finish();
    m_started = false;
    m_lastPrinted = -1;
    m_lastWidth = 0;
}

std::string ProgressLine::duration(double seconds)
{
    // Rounding comes before the choice of unit, so 59.6 gives "1 min 0 s" and never "60 s".
    const long s = seconds > 0.0 ? static_cast<long>(std::lround(seconds)) : 0;
    if (s < 60)
        return std::to_string(s) + " s";
    if (s < 3600)
        return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string((s % 3600) / 60) + " min";
}

void ProgressLine::show(int percent)
{
    if (!m_out)
        return;
    const double now = m_clock();
    if (!m_started) {
        m_started = true;
        m_start = now;
    }
    if (!m_terminal) {
        // If 3 was printed first, the next line comes at 8 or above.
        if (percent >= 100 || m_lastPrinted < 0 || percent >= m_lastPrinted + kFileStep) {
            std::fprintf(m_out, "%d%%\n", percent);
            std::fflush(m_out);
            m_lastPrinted = percent;
        }
        return;
    }
    char text[96];
    const double elapsed = now - m_start;
    int n;
    if (percent >= 100)
        n = std::snprintf(text, sizeof text, "%3d%%  done in %s", 100, duration(elapsed).c_str());
    else if (percent > 0 && elapsed >= 1.0)
        n = std::snprintf(text, sizeof text, "%3d%%  about %s left", percent,
                          duration(elapsed / percent * (100 - percent)).c_str());
    else
        n = std::snprintf(text, sizeof text, "%3d%%", percent);
    std::string line = "\r" + std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
    // The carriage return takes no column.
    const std::size_t width = line.size() - 1;
    // Blanks over what is left of a longer earlier text.
    if (width < m_lastWidth)
        line += std::string(m_lastWidth - width, ' ');
    m_lastWidth = width;
    if (percent >= 100) {
        line += "\n";
        m_lineOpen = false;
    } else {
        m_lineOpen = true;
    }
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
    m_lastPrinted = percent;
}

void ProgressLine::finish()
{
    if (m_terminal && m_lineOpen && m_out) {
        std::fputs("\n", m_out);
        std::fflush(m_out);
    }
    m_lineOpen = false;
}
