// The resuming half of the checkpoint frame: reading ResumeSetting.txt on
// process 0 and sharing it, and the restore of one run.
#include "Resume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "frame/Parallel.h"
#include "Resume_Files.h"
#include "frame/Solver_Options.h"
#include "Run_Control.h"
#include "Solver_Setup.h"

namespace {

// One line of at most 255 characters (the newline dropped); false at the
// end of the file or for a longer line (*tooLong set).
bool ReadLine(FILE* f, char (&line)[256], bool* tooLong) {
  if (!std::fgets(line, sizeof line, f)) return false;
  const std::size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') {
    line[n - 1] = '\0';
    return true;
  }
  // No newline: the last line of the file, or a line that does not fit.
  if (!std::feof(f)) {
    *tooLong = true;
    return false;
  }
  return true;
}

bool Trimmed(const char* text, const std::string& want) {
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s == want;
}

// The worker-count line of the description ("Workers = ..."), empty when
// there is none.
std::string RecordedDivision(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::string();
  char line[256];
  std::string found;
  bool tooLong = false;
  while (found.empty() && (ReadLine(f, line, &tooLong) || tooLong)) {
    if (tooLong) {
      // Skip the rest of a long line.
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
      }
      tooLong = false;
      continue;
    }
    if (std::strncmp(line, "Workers = ", 10) == 0) found = line;
  }
  std::fclose(f);
  return found;
}

// Parses the description on process 0 into the tables; 1 when accepted.
int ParseSetting(std::vector<std::string>& names) {
  const std::string path = Run_FilePath("ResumeSetting.txt");
  // A resume that cannot be taken says why in one line.
  bool told = false;
  auto tell = [&](const std::string& why) {
    std::printf("The checkpoint description %s %s; simulation start from the beginning \n",
                path.c_str(), why.c_str());
    std::fflush(stdout);
    told = true;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    tell("does not exist");
    return 0;
  }
  // A FIFO would block the open, a device never end.
  if (!S_ISREG(st.st_mode)) {
    tell("is not a regular file");
    return 0;
  }
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    tell("cannot be opened");
    return 0;
  }
  const int C = Table_ConfigCount, G = Table_GroupCount;
  char line[256];
  bool tooLong = false;
  int valid = 1;
  int lineNumber = 0;
  auto next = [&]() {
    if (valid && !ReadLine(f, line, &tooLong)) valid = 0;
    if (valid) ++lineNumber;
    return valid == 1;
  };
  // A line whose numbers cannot be read (or name another run) is refused:
  // sscanf would leave the value it had.
  auto unreadable = [&]() {
    tell("cannot be read at line " + std::to_string(lineNumber) + " (\"" + std::string(line) + "\")");
    valid = 0;
  };
  do {
    if (!next()) break;
    // The stamp is the rest of the line after "Stamp = ": a case stamp
    // may hold spaces.
    int at = -1;
    std::sscanf(line, "%*s %*s %n", &at);
    const std::string stamp = at >= 0 ? std::string(line + at) : std::string();
    if (stamp.size() > 127 || Run_Stamp != stamp) {
      std::printf("Invalid stamp, simulation start from the beginning \n");
      std::fflush(stdout);
      told = true;
      valid = 0;
      break;
    }
    // A checkpoint of another worker count or division is named as such
    // before its tables are read (their line count depends on it).
    const std::string recorded = RecordedDivision(path);
    if (!recorded.empty() && !Trimmed(recorded.c_str(), Resume_DivisionLine())) {
      std::printf("The checkpoint in %s was written for \"%s\", this job has \"%s\"; simulation start from "
                  "the beginning \n",
                  path.c_str(), recorded.c_str(), Resume_DivisionLine().c_str());
      std::fflush(stdout);
      told = true;
      valid = 0;
      break;
    }
    int* heads[3] = {&Run_ConfigIndex, &Run_GroupIndex, &Run_ActiveFileIndex};
    for (int* h : heads) {
      if (!next()) break;
      if (std::sscanf(line, "%*s %*s %d", h) != 1) unreadable();
    }
    if (!next()) break;  // "Saved_file_names :"
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      if (!next()) break;
      char name[256] = {};
      std::sscanf(line, "%*s %*s %255s", name);
      names[std::size_t(w)] = name;
    }
    for (int section = 0; section < 6 && valid; ++section) {
      if (!next()) break;
      for (int c = 0; c < C && valid; ++c)
        for (int g = 0; g < G && valid; ++g) {
          if (!next()) break;
          int a = 0, b = 0;
          int read = 0, want = 3;
          switch (section) {
            case 0:
              want = 4;
              read = std::sscanf(line, "%*s%*s%d%*s%*s%d%*s%*s%d%d", &a, &b, &Output_Saved_Step[c][g], &Table_EndStep[c][g]);
              break;
            case 1:
              read = std::sscanf(line, "%*s%*s%d%*s%*s%d%*s%*s%e", &a, &b, &Table_Convergence[c][g]);
              break;
            case 2:
              read = std::sscanf(line, "%*s%*s%d%*s%*s%d%*s%*s%d", &a, &b, &Table_Saved[c][g]);
              break;
            default: {
              int** t = section == 3 ? Table_LastCheckStep : section == 4 ? Table_SaveOutputOnly : Table_ActiveFile;
              int ignored = 0;
              read = std::sscanf(line, "%*s %*s %d %*s %*s %d %*s %*s %d", &a, &b, t ? &t[c][g] : &ignored);
              break;
            }
          }
          if (read != want || a != c || b != g) unreadable();
        }
    }
    if (!next()) break;
    char mark[16] = {};
    std::sscanf(line, "%15s", mark);
    if (std::strcmp(mark, "success") != 0) {
      tell("has no \"success\" line: the save was not finished");
      valid = 0;
      break;
    }
    // The worker count and division the checkpoint was written for.
    const std::string ours = Resume_DivisionLine();
    bool tooLongCheck = false;
    char check[256] = {};
    const bool have = ReadLine(f, check, &tooLongCheck);
    if (!have || !Trimmed(check, ours)) {
      std::printf("The checkpoint in %s was written for \"%s\", this job has \"%s\"; simulation start from "
                  "the beginning \n",
                  path.c_str(), have ? check : "no worker count", ours.c_str());
      std::fflush(stdout);
      valid = 0;
      break;
    }
  } while (false);
  std::fclose(f);
  if (tooLong) valid = 0;
  if (!valid && !told)
    tell(tooLong ? "holds a line longer than 255 characters"
                 : "is incomplete (it ends before its \"success\" line and worker count)");
  if (!valid) return 0;
  // Indices that address no run or file set are not taken.
  bool inRange = Run_ConfigIndex >= 0 && Run_ConfigIndex < C && Run_GroupIndex >= 0 && Run_GroupIndex < G &&
                 (Run_ActiveFileIndex == 0 || Run_ActiveFileIndex == 1);
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      inRange = inRange && (Table_ActiveFile[c][g] == 0 || Table_ActiveFile[c][g] == 1) &&
                (Table_Saved[c][g] == 0 || Table_Saved[c][g] == 1) &&
                (Table_SaveOutputOnly[c][g] == 0 || Table_SaveOutputOnly[c][g] == 1) &&
                // The saved step lies within its run.
                Output_Saved_Step[c][g] >= -1 && Table_EndStep[c][g] >= 0 &&
                Output_Saved_Step[c][g] <= Table_EndStep[c][g];
  if (!inRange) {
    std::printf("The checkpoint description %s holds an index outside this job; simulation start from the "
                "beginning \n",
                path.c_str());
    std::fflush(stdout);
    return 0;
  }
  // Every file of a saved run records the step it holds: a description
  // naming another step (edited, or left from another save) would resume
  // that state at the wrong step.  A file without a readable trailer is
  // reported by the restore, which checks it whole.
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g) {
      if (!Table_Saved[c][g]) continue;
      const int set = Table_ActiveFile[c][g];
      std::vector<std::string> files{Resume_MasterFile(c, g, set)};
      for (int w = 0; w < Mpi_WorkerCount; ++w) files.push_back(Resume_WorkerFile(c, g, set, w));
      for (const std::string& file : files) {
        std::int64_t held = 0;
        std::string why;
        const int found = Resume_FileStep(file, &held, &why);
        if (found < 0) {
          tell("names the checkpoint file " + file + ", but " + why);
          return 0;
        }
        if (found == 1 && held != Output_Saved_Step[c][g]) {
          tell("gives step " + std::to_string(Output_Saved_Step[c][g]) + " for configuration " +
               std::to_string(c) + ", group " + std::to_string(g) + ", but the checkpoint file " + file +
               " holds step " + std::to_string(held));
          return 0;
        }
      }
    }
  return 1;
}

}  // namespace

bool Resume_ReadSetting() {
  int valid = 1;
  std::vector<std::string> names(static_cast<std::size_t>(Mpi_WorkerCount));
  if (Mpi_Rank == 0) {
    valid = ParseSetting(names);
    if (!valid) {
      // The tables read so far are overwritten as the runs go on; the file
      // indices start afresh.
      Run_ActiveFileIndex = 0;
      for (int c = 0; c < Table_ConfigCount; ++c)
        for (int g = 0; g < Table_GroupCount; ++g) Table_Saved[c][g] = 0;
    } else {
      // A resume that finds no saved state starts afresh: the user, who
      // asked otherwise, is told.  From the first run every run takes its
      // own saved state; else the job resumes in the run recorded.
      bool any = false;
      for (int c = 0; c < Table_ConfigCount; ++c)
        for (int g = 0; g < Table_GroupCount; ++g) any = any || Table_Saved[c][g];
      const std::string path = Run_FilePath("ResumeSetting.txt");
      if (Resume_FromFirstRun && !any)
        std::printf("The checkpoint description %s records no saved state (savedFlag 0) for any run; the job "
                    "starts from step 0 \n",
                    path.c_str());
      else if (!Resume_FromFirstRun && !Table_Saved[Run_ConfigIndex][Run_GroupIndex])
        std::printf("The checkpoint description %s records no saved state (savedFlag 0) for configuration %d, "
                    "group %d, where the job resumes; that run starts from step 0 \n",
                    path.c_str(), Run_ConfigIndex, Run_GroupIndex);
      std::fflush(stdout);
    }
  }
  Parallel_BcastInt(&valid);
  if (!valid) return false;
  Resume_ShareTrackers();
  if (Mpi_Rank == 0) {
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      char name[256] = {};
      std::snprintf(name, sizeof name, "%s", names[std::size_t(w)].c_str());
      Comm_Send(name, 256, MPI_CHAR, w + 1, 0, Mpi_ActiveComm);
    }
  } else {
    char name[257] = {};
    Comm_Recv(name, 256, MPI_CHAR, 0, 0, Mpi_ActiveComm);
    // Kept for the record only: the restore uses this worker's own file.
    Resume_RecordedName = name;
  }
  Parallel_BcastInt(&Run_ConfigIndex);
  Parallel_BcastInt(&Run_GroupIndex);
  Parallel_BcastInt(&Run_ActiveFileIndex);
  const int n = Table_ConfigCount * Table_GroupCount;
  Parallel_BcastInt(Table_Saved[0], n);
  Parallel_BcastInt(Table_SaveOutputOnly[0], n);
  Parallel_BcastInt(Table_ActiveFile[0], n);
  return true;
}

void Resume_ReadModules(int c, int g, int outputOnly) {
  int ok = 0;
  std::string why;
  std::string path;
  if (Mpi_Rank != 0) {
    path = Resume_RestoreName;
    Data_Stream in;
    if (Resume_ShipBackFailed()) {
      why = "the file was not shipped back whole";
    } else if (!Resume_CheckFile(path, true, &why)) {
      // why names the fault
    } else if (in.openRead(QString::fromStdString(path))) {
      ok = Resume_ReadWorkerModules(in, outputOnly, &why) ? 1 : 0;
      in.close();
    } else {
      why = "the file was not shipped back whole";
    }
    ::unlink(path.c_str());
  } else {
    path = Resume_MasterFile(c, g, Table_ActiveFile[c][g]);
    QFile file(QString::fromStdString(path));
    if (!Resume_CheckFile(path, false, &why)) {
      // why names the fault
    } else if (file.open(QIODevice::ReadOnly)) {
      // The data without the checksum trailer.
      QByteArray bytes = file.read(file.size() - Resume_ChecksumBytes);
      file.close();
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      Data_Stream in(&buffer);
      ok = Resume_ReadMasterModules(in, c, g, &why) ? 1 : 0;
    } else {
      why = "the file cannot be opened";
    }
  }
  if (!ok) {
    // A worker reads its file through the copy shipped to it; the user
    // knows the checkpoint file.
    std::string copy;
    if (Mpi_Rank != 0) copy = " (read from its copy " + path + " on this worker)";
    const std::string named =
        Mpi_Rank != 0 ? Resume_WorkerFile(c, g, Table_ActiveFile[c][g], Mpi_Rank - 1) : path;
    std::printf("Process %d: the checkpoint data %s cannot be used: %s%s\n", Mpi_Rank, named.c_str(), why.c_str(),
                copy.c_str());
    std::fflush(stdout);
  }
  int sum = 0;
  Comm_Allreduce(&ok, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  if (sum != Mpi_ProcessCount) {
    if (Mpi_Rank == 0) {
      std::printf("\nResume data was lost, program exit! \n\n");
      std::fflush(stdout);
    }
    Comm_TraceClose();
    Comm_Finalize();
    std::exit(1);
  }
}

void Resume_Restore(int c, int g, int groupId, int outputOnly) {
  if (!Run_ResumeRequested || !Table_Saved[c][g]) return;
  Resume_ShipToWorkers(c, g);
  Resume_ReadModules(c, g, outputOnly);
  if (Mpi_Rank == 0) Resume_RepositionMaster(c, g, groupId);
  // The restored set stays complete until the next save of this run has
  // been written whole.
  Run_ActiveFileIndex = 1 - Table_ActiveFile[c][g];
}
