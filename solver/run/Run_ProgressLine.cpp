/*
 * Turns percent updates into console output whose form depends on where the stream leads. Each
 * show() call measures time and percent against the first call of the run, and lastWidth_ carries
 * the length of the open terminal line from one call to the next so that later output can cover or
 * end it. A null stream turns show(), close() and note() into no-ops.
 */
#include "Run_ProgressLine.h"

#include <chrono>
#include <cmath>
#include <unistd.h>

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Run_ProgressLine::Run_ProgressLine(std::FILE* out, int terminal, Clock clock)
    : out_(out), terminal_(terminal < 0 ? -1 : (terminal != 0 ? 1 : 0)),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)) {}

bool Run_ProgressLine::isTerminal() const {
  // The system is asked once, at the first need; the answer is kept, so a later redirection goes
  // unnoticed.
  if (terminal_ < 0) const_cast<Run_ProgressLine*>(this)->terminal_ = OutputIsTerminal(out_) ? 1 : 0;
  return terminal_ == 1;
}

bool Run_ProgressLine::IsTerminalDevice(const std::string& target) {
  return target.rfind("/dev/pts/", 0) == 0 || target.rfind("/dev/tty", 0) == 0 || target == "/dev/console";
}

bool Run_ProgressLine::OutputIsTerminal(std::FILE* out) {
  if (!out || isatty(fileno(out)) == 0) return false;
  const pid_t parent = getppid();
  if (parent <= 1) return true;
  const std::string link = "/proc/" + std::to_string(parent) + "/fd/1";
  char target[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  // Unknown: a line end on every line shown is safe on a terminal too.
  if (length <= 0) return false;
  return IsTerminalDevice(std::string(target, std::size_t(length)));
}

std::string Run_ProgressLine::duration(double seconds) {
  // Rounded before the units are split: 59.6 gives "1 min 0 s", and 7385 gives "2 h 3 min" with
  // the seconds dropped.
  const long s = seconds > 0.0 ? long(std::lround(seconds)) : 0;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string((s % 3600) / 60) + " min";
}

// lastWidth_ is kept: a line still open on the terminal must be covered by the next one.
void Run_ProgressLine::restart() {
  started_ = false;
  lastPercent_ = -1;
  lastPrinted_ = -1;
}

void Run_ProgressLine::show(const std::string& text, int percent) {
  if (!out_) return;
  const double now = clock_();
  // A table rebuilt for a new end step starts the estimate again.
  if (!started_ || percent < lastPercent_) {
    started_ = true;
    startTime_ = now;
    startPercent_ = percent;
    lastPrinted_ = -1;
  }
  lastPercent_ = percent;
  if (!isTerminal()) {
    // Prints when the percent enters another step: after 4, 6 is shown (0 to 1), but 9 is not.
    if (lastPrinted_ < 0 || percent / kFileStep != lastPrinted_ / kFileStep) {
      std::fprintf(out_, "%s\n", text.c_str());
      std::fflush(out_);
      lastPrinted_ = percent;
    }
    return;
  }
  std::string line = text;
  const double elapsed = now - startTime_;
  // Linear estimate from the run's first percent: 20 to 40 in 10 s leaves 60 at 0.5 s each, 30 s.
  // The first test also prevents a division by zero.
  if (percent > startPercent_ && percent < 100 && elapsed >= 1.0)
    line += "  about " + duration(elapsed / double(percent - startPercent_) * double(100 - percent)) + " left";
  const std::size_t width = line.size();
  // "\r" erases nothing, so spaces cover the tail of a longer predecessor; the width kept excludes
  // them.
  if (width < lastWidth_) line += std::string(lastWidth_ - width, ' ');
  lastWidth_ = width;
  line += "\r";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  lastPrinted_ = percent;
}

void Run_ProgressLine::close(const std::string& text) {
  if (!out_) return;
  if (isTerminal() && lastWidth_ > 0) std::fputs((std::string(lastWidth_, ' ') + "\r").c_str(), out_);
  lastWidth_ = 0;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
  restart();
}

void Run_ProgressLine::note(const std::string& text) {
  if (!out_) return;
  if (isTerminal() && lastWidth_ > 0) std::fputs("\n", out_);
  // The next progress line starts on a fresh row with nothing to cover; the estimate runs on.
  lastWidth_ = 0;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}
