/*
 * Saves the state of a job so that it can be continued, and keeps the tables that describe those
 * saves. Resume_SetupDirectories has to run first, since it sizes the tables and names each
 * worker's temporary files. Resume_Checkpoint then drives one save: Resume_Save writes and ships
 * the module state, and Resume_WriteSetting makes that save the current one by replacing
 * ResumeSetting.txt. Two file sets take turns through Run_ActiveFileIndex, which flips only after
 * the new description is in place, so a failed save does not change which set the description
 * names. Both stages agree on their outcome across the processes, which therefore have to make
 * these calls together.
 */
#include "Resume.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Opt_Parameters.h"
#include "frame/Parallel.h"
#include "frame/Solver_Options.h"
#include "Resume_Files.h"
#include "Run_Control.h"
#include "Solver_Setup.h"

int Resume_FromFirstRun = 0;
int Run_ActiveFileIndex = 0;
std::string Resume_TempName;
std::string Resume_RestoreName;
std::string Resume_RecordedName;

namespace {

// T and type have to name the same 32-bit element, because the cast below checks nothing. Both
// table counts must be set before the call.
template <typename T>
T** AllocateTable(int type) {
  T** t = reinterpret_cast<T**>(
      Array_Allocate2D(std::size_t(Table_ConfigCount), std::size_t(Table_GroupCount), type));
  if (!t) Memory_AllocationError("Resume_SetupDirectories");
  return t;
}

// Takes the pointer by reference so that the global table itself becomes null and no stale row
// pointers remain.
template <typename T>
void FreeTable(T**& t) {
  Array_Free2D(reinterpret_cast<void**>(t));
  t = nullptr;
}

// The folder of the workers' temporary files: TMPDIR, else the system's.
std::string TempFolder() {
  // An empty TMPDIR counts as unset.
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return P_tmpdir;
}

// The host name as it may stand in a file name.
std::string HostForName() {
  // Names and the stale-file scan both use this cleaned form, so the two compare equal. Any other
  // character becomes "_", so "node 7" gives "node_7"; a slash could otherwise split the path.
  std::string h = Comm_ProcessorName();
  for (char& ch : h)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
          ch == '.'))
      ch = '_';
  return h.empty() ? std::string("host") : h.substr(0, 64);
}

// The process id of a temporary file name of host, or -1 when the name is
// not one ("resumeData_" + 14 stamp characters + "_" + worker + "_" + host
// + "_" + pid, then ".dat" or "_in.dat").
long TempFilePid(const std::string& name, const std::string& host) {
  // For "resumeData_0A1B_22C3_9F00_3_node_7_4711.dat" and host "node_7" the result is 4711. The
  // stamp is checked character by character, the worker number is read from the left and the
  // process id from the right.
  static const std::string prefix = "resumeData_";
  std::string rest;
  // The longer suffix is tried first, because a name ending in "_in.dat" also ends in ".dat" and
  // would keep "_in" where the process id is expected.
  for (const char* suffix : {"_in.dat", ".dat"}) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
      rest = name.substr(0, name.size() - n);
      break;
    }
  }
  if (rest.size() <= prefix.size() + 14 || rest.compare(0, prefix.size(), prefix) != 0) return -1;
  for (std::size_t i = 0; i < 14; ++i) {
    const char c = rest[prefix.size() + i];
    // Offsets 4 and 9 of the 14 stamp characters hold the "_" between the groups of four digits.
    const bool sep = i == 4 || i == 9;
    if (sep ? c != '_' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return -1;
  }
  std::size_t at = prefix.size() + 14;
  if (rest[at] != '_') return -1;
  ++at;
  const std::size_t workerStart = at;
  while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
  if (at == workerStart || at >= rest.size() || rest[at] != '_') return -1;
  ++at;
  // The host may itself contain "_", so the process id is found from the last one, and everything
  // between the worker number and it has to equal host exactly.
  const std::size_t last = rest.rfind('_');
  if (last == std::string::npos || last < at || rest.compare(at, last - at, host) != 0 || last - at != host.size())
    return -1;
  const std::string digits = rest.substr(last + 1);
  // Nine digits at most keep the value below 2147483647, so it fits a 32-bit process id.
  if (digits.empty() || digits.size() > 9) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

const char* const kWorkerNames[2] = {"DataForResume_A", "DataForResume_B"};
const char* const kMasterNames[2] = {"DataForResume_Connector_A", "DataForResume_Connector_B"};

}  // namespace

int Resume_RemoveStaleTempFiles(const std::string& folder, const std::string& host) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const long pid = TempFilePid(name, host);
    // Zero or a negative id would make kill address process groups instead of one process. The
    // caller's own files are kept as well.
    if (pid <= 0 || pid == long(::getpid())) continue;
    // Only a process that is known not to exist: a process of another user
    // (EPERM) still runs.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    // Names are only collected here and removed after the directory is closed, so that the listing
    // does not change while it is read.
    stale.push_back(name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    struct stat st;
    // lstat does not follow a symbolic link, so a link or a folder with a matching name is left
    // alone.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

// ---- shared with the shipping half ----

std::vector<std::vector<std::string>> Resume_Dirs;

std::string Resume_WorkerFile(int c, int g, int set, int w) {
  // c and g index Resume_Dirs unchecked, so the set-up must have filled it. Set 1 of worker 3
  // gives "DataForResume_B3.dat" in the folder of that run.
  return Resume_Dirs[std::size_t(c)][std::size_t(g)] + "/" + kWorkerNames[set & 1] + std::to_string(w) + ".dat";
}

std::string Resume_MasterFile(int c, int g, int set) {
  return Resume_Dirs[std::size_t(c)][std::size_t(g)] + "/" + kMasterNames[set & 1] + ".dat";
}

bool Resume_CreateOwnFile(const std::string& path, QFile& file) {
  // The name is this process's own; a stale file of an earlier save that
  // was never shipped is replaced.  O_EXCL with O_NOFOLLOW refuses a link
  // or a file that someone else put there.
  ::unlink(path.c_str());
  // Mode 0600 lets only the owning user read or write the checkpoint data.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // AutoCloseHandle hands the descriptor to file, so closing the QFile closes it too.
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

// ---- set-up ----

void Resume_MakeStamp(char* out) {
  if (!out) return;
  std::srand(unsigned(std::time(nullptr)));
  int at = 0;
  for (int group = 0; group < 3; ++group) {
    if (group > 0) out[at++] = '_';
    for (int k = 0; k < 4; ++k) {
      // Values 0 to 9 become digits and 10 to 15 become A to F, the only letters that TempFilePid
      // accepts in a stamp.
      const int d = std::rand() % 16;
      out[at++] = char(d < 10 ? '0' + d : 'A' + (d - 10));
    }
  }
  out[at] = '\0';
}

bool Resume_CreateDirectoryTree() {
  const std::string root = Run_FilePath("ResumeDataDir");
  bool ok = Dir_EnsureExists(root.c_str()) != 0;
  for (int c = 0; c < Table_ConfigCount; ++c) {
    const std::string geo = root + "/geo_" + std::to_string(c);
    // The call stands before "&& ok" so that it still runs after an earlier failure: the other
    // folders are tried even when one cannot be made.
    ok = Dir_EnsureExists(geo.c_str()) != 0 && ok;
    for (int g = 0; g < Table_GroupCount; ++g) {
      const std::string group = geo + "/group_" + std::to_string(g);
      ok = Dir_EnsureExists(group.c_str()) != 0 && ok;
    }
  }
  if (!ok)
    Master_ConsoleAndSummary("Cannot create the checkpoint folders under %s; checkpoints cannot be "
                             "written there.\n",
                             root.c_str());
  return ok;
}

void Resume_SetupDirectories() {
  std::srand(unsigned(std::time(nullptr)));
  (void)std::rand();
  // The old tables are released before the counts change, since a repeated set-up may need another
  // size.
  Resume_FreeTables();
  Table_ConfigCount = int(Opt_ConfigMap.size());
  Table_GroupCount = int(Group_Map.size());
  Table_EndStep = AllocateTable<int>(Array_Int32);
  Output_Saved_Step = AllocateTable<int>(Array_Int32);
  Table_Convergence = AllocateTable<float>(Array_Float);
  for (int c = 0; c < Table_ConfigCount; ++c)
    for (int g = 0; g < Table_GroupCount; ++g) Table_Convergence[c][g] = 1.0f;
  if (Resume_Dirs.empty()) {
    Resume_Dirs.assign(std::size_t(Table_ConfigCount), std::vector<std::string>(std::size_t(Table_GroupCount)));
    for (int c = 0; c < Table_ConfigCount; ++c)
      for (int g = 0; g < Table_GroupCount; ++g)
        Resume_Dirs[std::size_t(c)][std::size_t(g)] = std::string(Run_WorkDir) + "/ResumeDataDir/geo_" +
                                                      std::to_string(c) + "/group_" + std::to_string(g);
  }
  Table_Saved = AllocateTable<int>(Array_Int32);
  Table_SaveOutputOnly = AllocateTable<int>(Array_Int32);
  Table_ActiveFile = AllocateTable<int>(Array_Int32);
  // A full state is saved only when a store at the end or Run_SaveRequest[1] asks for it;
  // otherwise the table holds 1 and the workers write just their output blocks.
  const int outputOnly = (Run_StoreAtEnd || Run_SaveRequest[1]) ? 0 : 1;
  for (int c = 0; c < Table_ConfigCount; ++c)
    for (int g = 0; g < Table_GroupCount; ++g) Table_SaveOutputOnly[c][g] = outputOnly;

  // Process 0 decides and broadcasts, so that every process later takes the same branch in
  // Resume_FindStart.
  if (Mpi_Rank == 0) Resume_FromFirstRun = (Run_ResumeRequested && (Cli_DbGiven || Run_StepOptionGiven)) ? 1 : 0;
  Parallel_BcastInt(&Resume_FromFirstRun);

  if (Mpi_Rank != 0) {
    // A job killed on this host left its files behind; its process is gone.
    Resume_RemoveStaleTempFiles(TempFolder(), HostForName());
    // The stamp needs 15 characters with its terminator.
    char stamp[16];
    Resume_MakeStamp(stamp);
    // The host and process id keep jobs started in the same second apart.
    const std::string base = TempFolder() + "/resumeData_" + stamp + "_" + std::to_string(Mpi_Rank - 1) + "_" +
                             HostForName() + "_" + std::to_string(long(::getpid()));
    Resume_TempName = base + ".dat";
    Resume_RestoreName = base + "_in.dat";
    // Resume_WriteSetting sends the temporary name in a 256-character buffer, which leaves 255 for
    // the text. The restore name is three characters longer than the save name, so testing it
    // covers both.
    if (Resume_RestoreName.size() > 255)
      Solver_Fatal("The checkpoint file name %s is longer than 255 characters; set TMPDIR to a shorter "
                   "folder.\n",
                   Resume_RestoreName.c_str());
  }

  // The tree is made at most once per job, by process 0 alone, and only when a save can be
  // expected; several groups count as such a case.
  if (Mpi_Rank == 0 && !Resume_DirsCreated &&
      (Run_SaveRequest[1] || Run_StoreAtEnd || Table_GroupCount > 1)) {
    Resume_CreateDirectoryTree();
    Resume_DirsCreated = 1;
  }
}

// Resume_Dirs is not released here, so the folder names outlive a repeated set-up.
void Resume_FreeTables() {
  FreeTable(Table_EndStep);
  FreeTable(Output_Saved_Step);
  FreeTable(Table_Convergence);
  FreeTable(Table_Saved);
  FreeTable(Table_SaveOutputOnly);
  FreeTable(Table_ActiveFile);
}

std::string Resume_DivisionLine() {
  // FNV-1a over the subdomain table.
  std::uint32_t h = 2166136261u;
  for (const SubdomainRow& r : Case_SubdomainTable) {
    const std::int32_t v[6] = {r.x0, r.x1, r.y0, r.y1, r.z0, r.z1};
    for (std::int32_t x : v)
      for (int b = 0; b < 4; ++b) {
        // Shifting takes the low byte first on any machine, so 258 enters as 2, 1, 0, 0 and the
        // hash does not depend on byte order. The unsigned product wraps modulo 2^32, which the
        // hash relies on. The order of the rows matters too.
        h ^= std::uint32_t((std::uint32_t(x) >> (8 * b)) & 0xFFu);
        h *= 16777619u;
      }
  }
  char text[64];
  std::snprintf(text, sizeof text, "Workers = %d Division = %08X", Mpi_WorkerCount, unsigned(h));
  return text;
}

// ---- saving ----

bool Resume_Save(int c, int g, int outputOnly) {
  bool ok = true;
  // The checkpoint records how far the result files have been written; a
  // job killed after it must find those bytes on disk, not in the buffers
  // of a process that no longer exists.
  Data_Stream::FlushAllFiles();
  // Every file records the step it holds, so that a resume can tell a
  // description that names another step.
  const std::int64_t step = Output_Saved_Step[c][g];
  // Workers write to a local temporary file that is shipped afterwards, while process 0 writes
  // straight into the active set of the run's folder.
  if (Mpi_Rank != 0) {
    QFile file;
    ok = Resume_CreateOwnFile(Resume_TempName, file);
    if (ok) {
      Data_Stream out(&file);
      out.setCallerChecksWrites();
      ok = Resume_WriteWorkerModules(out, outputOnly) && out.ok();
      // Buffered data may fail to reach the disk only at the flush or the close, so the error
      // state is read after both. The checksum is appended last, by path, once the file is closed.
      file.flush();
      ok = ok && file.error() == QFileDevice::NoError;
      file.close();
      ok = ok && file.error() == QFileDevice::NoError;
      ok = ok && Resume_AppendChecksum(Resume_TempName, step);
    }
    if (!ok) {
      std::printf("Worker %d cannot write the checkpoint file %s\n", Mpi_Rank - 1, Resume_TempName.c_str());
      std::fflush(stdout);
    }
  } else {
    // This is the set that the next description will name; after a completed checkpoint the index
    // has already moved to the other one.
    const std::string path = Resume_MasterFile(c, g, Run_ActiveFileIndex);
    QFile file(QString::fromStdString(path));
    ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
      Data_Stream out(&file);
      out.setCallerChecksWrites();
      ok = Resume_WriteMasterModules(out, c, g) && out.ok();
      file.flush();
      ok = ok && file.error() == QFileDevice::NoError;
      file.close();
      ok = ok && file.error() == QFileDevice::NoError;
      ok = ok && Resume_AppendChecksum(path, step);
    }
    if (!ok) Master_ConsoleAndSummary("VEXO Solver cannot write the checkpoint file %s\n", path.c_str());
  }
  // Called even after a failed write, with the failure passed along, because the shipping involves
  // every process and a missing caller would leave the others waiting.
  ok = Resume_ShipToMaster(c, g, ok);
  // Every process takes the same decision.
  int mine = ok ? 1 : 0, all = 0;
  // The minimum turns one failure into a failure for all: outcomes 1, 1, 0 give 0 everywhere.
  Comm_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, Mpi_ActiveComm);
  if (!all && Mpi_Rank == 0)
    Master_ConsoleAndSummary("The checkpoint at this save was not written whole; the previous checkpoint "
                             "is kept.\n");
  return all == 1;
}

namespace {

// Writes the setting text into path; false when any write failed.
bool WriteSettingText(const std::string& path, const std::vector<std::string>& names) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const int C = Table_ConfigCount, G = Table_GroupCount;
  std::fprintf(f, "Stamp = %s\n", Run_Stamp.c_str());
  std::fprintf(f, "Current_GeoIndex = %d\n", Run_ConfigIndex);
  std::fprintf(f, "Current_GroupIdIndex = %d\n", Run_GroupIndex);
  std::fprintf(f, "Current_Active_FileIndex = %d \n", Run_ActiveFileIndex);
  std::fprintf(f, "Saved_file_names : \n");
  // Names are listed by worker number, which is the MPI rank minus one.
  for (std::size_t w = 0; w < names.size(); ++w)
    std::fprintf(f, "fileName_at_Node%d = %s \n", int(w), names[w].c_str());
  std::fprintf(f, "Simulation time : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d timeStep =  %d %d\n", c, g, Output_Saved_Step[c][g],
                   Table_EndStep[c][g]);
  std::fprintf(f, "Simulation convergency : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d  Convergency =  %e\n", c, g,
                   double(Table_Convergence[c][g]));
  std::fprintf(f, "Simulation savedFlag flag : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d  savedFlag =  %d\n", c, g, Table_Saved[c][g]);
  std::fprintf(f, "lastCheckTimeStep : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d lastCheckTimeStep = %d \n", c, g,
                   Table_LastCheckStep ? Table_LastCheckStep[c][g] : 0);
  std::fprintf(f, "Save Output Only : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d iSaveOutputOnly = %d \n", c, g,
                   Table_SaveOutputOnly[c][g]);
  std::fprintf(f, "Active File Index : \n");
  for (int c = 0; c < C; ++c)
    for (int g = 0; g < G; ++g)
      std::fprintf(f, "  geoIndex = %d  groupIndex = %d iActiveFileIndex = %d \n", c, g, Table_ActiveFile[c][g]);
  // Written after all the tables, so a text cut off earlier lacks this word.
  std::fprintf(f, "success\n");
  std::fprintf(f, "%s\n", Resume_DivisionLine().c_str());
  // ferror reports any earlier fprintf that failed, so the single calls need no test. In the lines
  // below the call stands before "&& ok", so the file is closed even after an error.
  bool ok = std::ferror(f) == 0;
  ok = std::fflush(f) == 0 && ok;
  // Forces the text to disk before the caller renames it over the previous description.
  ok = ::fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool Resume_WriteSetting(int c, int g) {
  // The table has to change before the text is written, because the text lists it; the old value
  // is kept for the case that writing fails.
  const int previous = Table_ActiveFile[c][g];
  Table_ActiveFile[c][g] = Run_ActiveFileIndex;
  int written = 1;
  if (Mpi_Rank != 0) {
    char name[256] = {};
    std::snprintf(name, sizeof name, "%s", Resume_TempName.c_str());
    Comm_Send(name, 256, MPI_CHAR, 0, 0, Mpi_ActiveComm);
  } else {
    std::vector<std::string> names;
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      char name[256] = {};
      // Receiving by rank in ascending order puts worker w's name at index w. The count of 256
      // matches the fixed-size send above.
      Comm_Recv(name, 256, MPI_CHAR, w + 1, 0, Mpi_ActiveComm);
      name[255] = '\0';
      names.emplace_back(name);
    }
    const std::string path = Run_FilePath("ResumeSetting.txt");
    const std::string temp = path + ".part";
    // rename replaces the old description in one step, so a reader finds either the previous text
    // or the new one, never a half-written file.
    written = WriteSettingText(temp, names) && std::rename(temp.c_str(), path.c_str()) == 0 ? 1 : 0;
    if (!written) {
      std::remove(temp.c_str());
      Master_ConsoleAndSummary("VEXO Solver cannot write the checkpoint description %s; the previous "
                               "checkpoint is kept.\n",
                               path.c_str());
    }
  }
  // Workers start with written at 1 and learn the real outcome only here, so all processes either
  // keep the new index or go back together.
  Parallel_BcastInt(&written);
  Comm_Barrier(Mpi_ActiveComm);
  if (!written) {
    Table_ActiveFile[c][g] = previous;
    return false;
  }
  // After a save to set A the index goes from 0 to 1 and the next save writes set B, leaving the
  // set just described untouched.
  Run_ActiveFileIndex = 1 - Run_ActiveFileIndex;
  return true;
}

bool Resume_Checkpoint(int c, int g, int outputOnly) {
  // Nothing in the tables has changed yet, so a failed save needs no undoing here.
  if (!Resume_Save(c, g, outputOnly)) return false;
  const int previous = Table_Saved[c][g];
  // Set before the description is written, because the text includes the flag. Only process 0
  // writes that text, so only its table changes.
  if (Mpi_Rank == 0) Table_Saved[c][g] = 1;
  if (!Resume_WriteSetting(c, g)) {
    Table_Saved[c][g] = previous;
    return false;
  }
  return true;
}

// ---- the start of a resumed job ----

void Resume_FindStart(int* config, int* group) {
  // Without a resume the caller's start values stay as they were, so they must be initialised.
  if (!Run_ResumeRequested) return;
  if (!Resume_ReadSetting()) {
    // Dropping the request also turns the later Resume_RestoreGroup calls into no-ops. When the
    // job resumes from its first run the request stays set, so each run can still be restored
    // although the start values are left alone.
    Run_ResumeRequested = 0;
  } else if (!Resume_FromFirstRun) {
    *config = Run_ConfigIndex;
    *group = Run_GroupIndex;
  }
}

void Resume_RestoreGroup(int config, int group, int groupId, int outputOnly) {
  if (!Run_ResumeRequested) return;
  Resume_Restore(config, group, groupId, outputOnly);
}
