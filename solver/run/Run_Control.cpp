#include "Run_Control.h"

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "case/Case_Division.h"
#include "case/Case_Memory.h"
#include "frame/Memory_Report.h"
#include "farfield/FarField.h"
#include "farfield/PBC_RT.h"
#include "frame/Parallel.h"
#include "Resume.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"


FILE* Run_StatusFile = nullptr;
std::int64_t Run_StartTime = 0;
int Run_RequestedEndStep = 1000;
unsigned char Run_IntermediateWrite = 0;
unsigned char Resume_DirsCreated = 0;

namespace {

const char* const kTerminationFile = "termination.txt";
const char* const kEndStepFile = "timestep.txt";
const char* const kStoreFile = "store.txt";
const char* const kThresholdFile = "convergence.txt";
const char* const kStatusFile = "VEXO_Status.txt";
const char* const kSummaryFile = "VEXOSummary.txt";
const char* const kTimerFile = "VEXOTimer.txt";

void removeFile(const std::string& path) { std::remove(path.c_str()); }

// The content of a run-control file as the user wrote it, for the messages:
// at most 80 bytes, line ends and tabs shown as spaces, every other byte
// outside printable ASCII as \xNN (a terminal would act on control bytes).
std::string shown(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == '\n' || ch == '\r' || ch == '\t') {
      out += ' ';
    } else if (ch < 0x20 || ch >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(ch));
      out += hex;
    } else {
      out += char(ch);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Refuses a run-control file: one console and summary line naming the file,
// what it holds and why, and the file is removed, so that it is not read
// again at every step.
void refuse(const std::string& path, const std::string& text, const char* why) {
  Master_ConsoleAndSummary("Run-control file %s holds \"%s\", %s; it is ignored and removed.\n",
                           path.c_str(), shown(text).c_str(), why);
  removeFile(path);
}

// Reads a request file into text.  Returns false when there is no file.  A
// file that is not a regular file (a FIFO would block the job, a device
// never ends) is refused and removed, and counts as absent.
bool readRequest(const std::string& path, std::string& text) {
  const Run_ControlText read = Run_ReadControlFile(path, text);
  if (read == Run_ControlText::Absent) return false;
  if (read == Run_ControlText::NotRegular) {
    Master_ConsoleAndSummary("Run-control file %s is not a regular file; it is ignored and removed.\n",
                             path.c_str());
    removeFile(path);
    return false;
  }
  return true;
}

// An empty request file may be one being written: it is left for one
// check; still empty at the next, it is refused (reported once and
// removed).  True when the file has been refused.
bool refuseIfStillEmpty(const std::string& path, const std::string& text) {
  static std::set<std::string> seenEmpty;
  if (!shown(text).empty()) {
    seenEmpty.erase(path);
    return false;
  }
  if (seenEmpty.insert(path).second) return false;
  seenEmpty.erase(path);
  refuse(path, text, "an empty request");
  return true;
}

// Reads a whole-number request.  Returns false when there is no file or it
// is still empty (being written); otherwise value holds the number, or the
// file has been refused (*refused set).  text receives the file's text.
bool readInt(const std::string& path, int& value, bool& refused, std::string& text) {
  refused = false;
  if (!readRequest(path, text)) return false;
  if (shown(text).empty()) {
    refuseIfStillEmpty(path, text);
    return false;
  }
  refuseIfStillEmpty(path, text);
  if (!Run_ParseWholeNumber(text, value)) {
    refuse(path, text, "not a whole number");
    refused = true;
  }
  return true;
}

// Step 1 of the request check: the termination request.
int checkTermination() {
  const std::string path = Run_FilePath(kTerminationFile);
  int value = -1;
  bool refused = false;
  std::string text;
  if (!readInt(path, value, refused, text) || refused) return 0;
  if (value < 0 || value > 2) {
    refuse(path, text, "not a termination code 0, 1 or 2");
    return 0;
  }
  removeFile(path);
  return value + 1;
}

void vprint(FILE* f, const char* format, va_list args) {
  if (!f) return;
  std::vfprintf(f, format, args);
  std::fflush(f);
}

}  // namespace

std::string Run_FilePath(const char* name) { return std::string(Run_WorkDir) + "/" + name; }

Run_ControlText Run_ReadControlFile(const std::string& path, std::string& text) {
  text.clear();
  // Looked up first: in most steps there is no file, and one call tells.
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0 && errno == ENOENT) return Run_ControlText::Absent;
  // Opened without waiting: a FIFO with no writer would block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? Run_ControlText::NotRegular
                                                                   : Run_ControlText::Absent;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Run_ControlText::NotRegular;
  }
  // A request is a short line; more is not read.
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n > 0) text.assign(buffer, std::size_t(n));
  return Run_ControlText::Text;
}

namespace {

// text without the white space around it.
std::string trimmed(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

}  // namespace

bool Run_ParseWholeNumber(const std::string& text, int& value) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  std::size_t d = 0;
  if (t[d] == '+' || t[d] == '-') ++d;
  if (d == t.size()) return false;
  long long v = 0;
  for (std::size_t q = d; q < t.size(); ++q) {
    if (t[q] < '0' || t[q] > '9') return false;
    v = v * 10 + (t[q] - '0');
    if (v > 2147483648LL) return false;
  }
  if (t[0] == '-') v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = int(v);
  return true;
}

bool Run_ParseFiniteFloat(const std::string& text, float& value) {
  const std::string number = trimmed(text);
  if (number.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(number.c_str(), &end);
  if (end != number.c_str() + number.size()) return false;
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

void Master_RemoveRunControlFiles() {
  removeFile(Run_FilePath(kTerminationFile));
  removeFile(Run_FilePath(kEndStepFile));
}

int Master_CheckRunControlFiles(int c, int g) {
  if (const int code = checkTermination()) return code;

  const std::string endStepPath = Run_FilePath(kEndStepFile);
  int requested = Run_RequestedEndStep;
  bool refused = false;
  std::string requestText;
  if (readInt(endStepPath, requested, refused, requestText) && !refused) {
    removeFile(endStepPath);
    if (requested < 1) refuse(endStepPath, requestText, "not an end step of 1 or more");
    if (requested >= 1) {
      // A new end step must lie beyond the step being run: the sources'
      // tables already cover the steps done.  One at or before it ends the
      // run after this step.
      const int current = (Output_Saved_Step && c < Table_ConfigCount && g < Table_GroupCount)
                              ? Output_Saved_Step[c][g]
                              : 0;
      if (requested > current) {
        // The step-sized tables are built anew for the new end step (the
        // old ones released first): a request this host cannot hold is
        // refused before any process allocates them.
        const double need = Case_StepTableBytes(requested);
        const double have = Memory_AvailablePhysical() + Case_StepTableBytes(Run_EndFixed[0] ? Run_EndStep : 0);
        if (need > 0.0 && need > have) {
          char why[200];
          std::snprintf(why, sizeof why,
                        "an end step whose step tables need %.3fMB on every process, more than the %.3fMB "
                        "available",
                        need / 1048576.0, have / 1048576.0);
          refuse(endStepPath, requestText, why);
          return 0;
        }
        Run_RequestedEndStep = requested;
        return 4;
      }
      return 1;
    }
  }

  const std::string storePath = Run_FilePath(kStoreFile);
  std::string ignored;
  if (readRequest(storePath, ignored)) {
    Run_SaveRequest[0] = 1;
    removeFile(storePath);
    if (!Resume_DirsCreated) {
      Resume_CreateDirectoryTree();
      Resume_DirsCreated = 1;
      // The coming saves are full checkpoints.
      for (int cc = c; Table_SaveOutputOnly && cc < Table_ConfigCount; ++cc)
        for (int gg = (cc == c ? g : 0); gg < Table_GroupCount; ++gg) Table_SaveOutputOnly[cc][gg] = 0;
    }
  }

  const std::string thresholdPath = Run_FilePath(kThresholdFile);
  std::string text;
  if (readRequest(thresholdPath, text) && !refuseIfStillEmpty(thresholdPath, text) &&
      !shown(text).empty()) {
    float threshold = 0.0f;
    // A negative threshold is a threshold no measure falls below: the run
    // then never converges.
    if (Run_ParseFiniteFloat(text, threshold)) {
      Conv_Threshold = threshold;
      removeFile(thresholdPath);
    } else {
      refuse(thresholdPath, text, "not a finite number");
    }
  }
  return 0;
}

int Master_ReadTerminationRequest(float frequency, int index) {
  if (Run_IntermediateWrite) return 0;
  if (Run_StatusFile) {
    if (index == 0) {
      std::fprintf(Run_StatusFile, "Number of Farfield frequency: %d\n", FarField_Settings.freqCount);
      std::fprintf(Run_StatusFile, "%e\n", double(frequency));
    } else if (index != -1) {
      std::fprintf(Run_StatusFile, "%e\n", double(frequency));
    }
    std::fflush(Run_StatusFile);
  }
  return checkTermination();
}

int Master_LogConvergence(int n, float percentage, int c, int) {
  if (!Run_StatusFile) return 0;
  if (std::ftell(Run_StatusFile) == 0) {
    std::fputs("TimeStep\t", Run_StatusFile);
    std::fputs("Percentage\t", Run_StatusFile);
    std::fputs("TimeDomainPower_SMRE\t", Run_StatusFile);
    std::fputs("\n", Run_StatusFile);
  }
  std::fprintf(Run_StatusFile, "%8d\t", n);
  std::fprintf(Run_StatusFile, "%9.2f%%\t", double(percentage));
  Conv_Value = std::min(1.0f, Conv_Value);
  std::fprintf(Run_StatusFile, "%12.4f\t", double(std::fabs(Conv_Value)));
  if (Case_PBCMode) Near_To_Far_PBC_FlushFile(c);
  std::fputs("\n", Run_StatusFile);
  std::fflush(Run_StatusFile);
  return 0;
}

bool Master_PrepareSummary(const char* startText) {
  // Writing on after the end keeps the summaries of earlier jobs byte for
  // byte, and a crash cannot lose them.  Not in append mode: the memory
  // report rewrites its section in place (Memory_RewriteSummaryBlock).
  const std::string path = Run_FilePath(kSummaryFile);
  Run_SummaryFile = std::fopen(path.c_str(), "r+");
  if (!Run_SummaryFile && errno == ENOENT) Run_SummaryFile = std::fopen(path.c_str(), "w+");
  if (Run_SummaryFile) {
    // Unbuffered: the fatal path appends to the file through a handle of its
    // own, and nothing held back here may land on its message later.
    std::setvbuf(Run_SummaryFile, nullptr, _IONBF, 0);
    std::fseek(Run_SummaryFile, 0, SEEK_END);
  }
  if (!Run_SummaryFile) {
    Master_Console("Cannot open the summary file %s for writing; the job runs without it.\n",
                   path.c_str());
    return false;
  }
  Solver_FatalSetSummaryFile(path.c_str());
  Master_Summary("\n--------------------------------------------------------------------------\n");
  Master_Summary("\nVEXO Solver summary: \n\n");
  Master_Summary("\nVEXO Solver version: %s\n", Run_VersionString);
  Master_Summary("VEXO Solver started at : %s \n\n", startText);
  Summary_MemoryOffset = Summary_MemoryEnd = std::ftell(Run_SummaryFile);
  return true;
}

void Master_ApplyTimerFile() {
  Run_StartTime = std::int64_t(std::time(nullptr));
  const std::string path = Run_FilePath(kTimerFile);
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  char line[256];
  if (std::fgets(line, sizeof line, f)) Run_StartTime = Time_ParseAsctime(line);
  std::fclose(f);
  removeFile(path);
}

bool Master_OpenStatusFile() {
  if (Run_StatusFile) std::fclose(Run_StatusFile);
  Run_StatusFile = std::fopen(Run_FilePath(kStatusFile).c_str(), "w");
  return Run_StatusFile != nullptr;
}

void Master_CloseRunFiles() {
  if (Run_StatusFile) std::fclose(Run_StatusFile);
  Run_StatusFile = nullptr;
  if (Run_SummaryFile) std::fclose(Run_SummaryFile);
  Run_SummaryFile = nullptr;
  Solver_FatalSetSummaryFile(nullptr);
}

void Master_Console(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(stdout, format, args);
  va_end(args);
}

void Master_Summary(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(Run_SummaryFile, format, args);
  va_end(args);
}

void Master_ConsoleAndSummary(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  vprint(stdout, format, args);
  vprint(Run_SummaryFile, format, copy);
  va_end(copy);
  va_end(args);
}

Run_Duration Run_SplitSeconds(long s) { return {s / 3600, (s % 3600) / 60, s % 60}; }

std::int64_t Time_ParseAsctime(std::string line) {
  char weekday[48] = "";
  char month[16] = "";
  int day = 0, hour = 0, minute = 0, second = 0, year = 0;
  if (std::sscanf(line.c_str(), "%47s %15s %d %d:%d:%d %d", weekday, month, &day, &hour, &minute,
                  &second, &year) != 7)
    return std::int64_t(std::time(nullptr));
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int mon = 0;
  for (int m = 0; m < 12; ++m) {
    if (std::strstr(month, kMonths[m])) {
      mon = m;
      break;
    }
  }
  std::tm t{};
  t.tm_mon = mon;
  t.tm_mday = day;
  t.tm_year = year - 1900;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::int64_t(std::mktime(&t));
}

std::string Run_AsctimeText(std::int64_t t) {
  const std::time_t tt = std::time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char text[64];
  asctime_r(&local, text);
  return text;
}
