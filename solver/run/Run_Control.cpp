#include "Run_Control.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "case/Case_Division.h"
#include "farfield/FarField.h"
#include "base/Memory_Alloc.h"
#include "Output_Dispatch.h"
#include "frame/Parallel.h"
#include "PBC_Loop.h"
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

// Reads one "%d" from the start of a request file.  Returns false when the
// file cannot be opened (it counts as absent); *parsed tells whether a
// number was read.
bool readInt(const std::string& path, int& value, bool& parsed) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  int v = 0;
  parsed = std::fscanf(f, "%d", &v) == 1;
  if (parsed) value = v;
  std::fclose(f);
  return true;
}

bool readFloat(const std::string& path, float& value, bool& parsed) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  float v = 0.0f;
  parsed = std::fscanf(f, "%f", &v) == 1;
  if (parsed) value = v;
  std::fclose(f);
  return true;
}

// Step 1 of the request check: the termination request.
int checkTermination() {
  const std::string path = Run_FilePath(kTerminationFile);
  int value = -1;
  bool parsed = false;
  if (!readInt(path, value, parsed) || !parsed) return 0;
  if (value < 0 || value > 2) return 0;  // the file stays and is read again
  removeFile(path);
  return value + 1;
}

// The checkpoint folder tree, made when a save is first asked for.
void createResumeFolders() {
  const std::string root = Run_FilePath("ResumeDataDir");
  bool ok = Dir_EnsureExists(root.c_str()) != 0;
  for (int c = 0; c < Table_ConfigCount; ++c) {
    const std::string geo = root + "/geo_" + std::to_string(c);
    ok = Dir_EnsureExists(geo.c_str()) != 0 && ok;
    for (int g = 0; g < Table_GroupCount; ++g) {
      const std::string group = geo + "/group_" + std::to_string(g);
      ok = Dir_EnsureExists(group.c_str()) != 0 && ok;
    }
  }
  if (!ok) {
    Master_ConsoleAndSummary("Cannot create the checkpoint folders under %s; checkpoints cannot be "
                             "written there.\n",
                             root.c_str());
  }
}

void vprint(FILE* f, const char* format, va_list args) {
  if (!f) return;
  std::vfprintf(f, format, args);
  std::fflush(f);
}

}  // namespace

std::string Run_FilePath(const char* name) { return std::string(Run_WorkDir) + "/" + name; }

void Master_RemoveRunControlFiles() {
  removeFile(Run_FilePath(kTerminationFile));
  removeFile(Run_FilePath(kEndStepFile));
}

int Master_CheckRunControlFiles(int c, int g) {
  if (const int code = checkTermination()) return code;

  const std::string endStepPath = Run_FilePath(kEndStepFile);
  int requested = Run_RequestedEndStep;
  bool parsed = false;
  if (readInt(endStepPath, requested, parsed)) {
    removeFile(endStepPath);
    if (parsed && requested >= 1) {
      // A new end step must lie beyond the step being run: the sources'
      // tables already cover the steps done.  One at or before it ends the
      // run after this step.
      const int current = (Output_Saved_Step && c < Table_ConfigCount && g < Table_GroupCount)
                              ? Output_Saved_Step[c][g]
                              : 0;
      if (requested > current) {
        Run_RequestedEndStep = requested;
        return 4;
      }
      return 1;
    }
  }

  const std::string storePath = Run_FilePath(kStoreFile);
  int ignored = 0;
  if (readInt(storePath, ignored, parsed)) {
    Run_SaveRequest[0] = 1;
    removeFile(storePath);
    if (!Resume_DirsCreated) {
      createResumeFolders();
      Resume_DirsCreated = 1;
      // The coming saves are full checkpoints.
      for (int cc = c; Table_SaveOutputOnly && cc < Table_ConfigCount; ++cc)
        for (int gg = (cc == c ? g : 0); gg < Table_GroupCount; ++gg) Table_SaveOutputOnly[cc][gg] = 0;
    }
  }

  const std::string thresholdPath = Run_FilePath(kThresholdFile);
  float threshold = Conv_Threshold;
  if (readFloat(thresholdPath, threshold, parsed)) {
    if (parsed) Conv_Threshold = threshold;
    removeFile(thresholdPath);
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
  // Appending keeps the summaries of earlier jobs byte for byte, and a crash
  // cannot lose them.
  const std::string path = Run_FilePath(kSummaryFile);
  Run_SummaryFile = std::fopen(path.c_str(), "a");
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
  Summary_MemoryOffset = std::ftell(Run_SummaryFile);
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
