// The run's progress lines on process 0's console.
//
// On a terminal the line of a run is rewritten in place ("\r"), with an
// estimate of the time left once the run has taken measurable time:
//   "n = 400,   20%  completed  about 1 min 5 s left"
// Into a file or a pipe every line shown ends with a line end, but only
// every Run_ProgressLine::kFileStep percent, so that a log holds a couple of
// dozen lines of a run instead of one line without breaks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

class Run_ProgressLine {
 public:
  using Clock = std::function<double()>;  // seconds of a steady clock
  static constexpr int kFileStep = 5;

  // terminal < 0: asked of the system (Run_ProgressLine::OutputIsTerminal).
  explicit Run_ProgressLine(std::FILE* out = stdout, int terminal = -1, Clock clock = Clock());

  // A new run: the time-left estimate starts again.
  void restart();
  // The progress text of percent (without its line end).
  void show(const std::string& text, int percent);
  // The closing line of a run, line end included: on a terminal the open
  // line is blanked first, so that no tail of it stays behind.
  void close(const std::string& text);
  // A line of its own within a run (line end included): on a terminal the
  // open progress line is ended first and stays, so that the note stands
  // between the progress it follows and the progress after it.
  void note(const std::string& text);

  bool isTerminal() const;
  // "12 s", "1 min 5 s", "2 h 3 min".
  static std::string duration(double seconds);
  // Whether what process 0 prints reaches a terminal.  Open MPI gives the
  // processes it starts a pseudo-terminal of their own whatever mpirun
  // writes into, so a terminal counts only when the launching process (our
  // parent) writes into a terminal too.
  static bool OutputIsTerminal(std::FILE* out);
  // The decision on the name of the parent's standard output (as
  // /proc/<pid>/fd/1 reads): a terminal device or not.
  static bool IsTerminalDevice(const std::string& target);

 private:
  std::FILE* out_;
  int terminal_;  // -1: not asked yet
  Clock clock_;
  bool started_ = false;
  double startTime_ = 0.0;
  int startPercent_ = 0;
  int lastPercent_ = -1;
  int lastPrinted_ = -1;
  std::size_t lastWidth_ = 0;
};
