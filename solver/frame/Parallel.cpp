/*
 * Sets up the process layout of a run: rank 0 as master, ranks 1 upward as workers, with one
 * communicator for all of them and one for the workers alone. Parallel_Init fills the globals that
 * Parallel_CreateWorkerComm builds on, and a resize replaces both communicators.
 * Parallel_GroupHostsAndPin then finds which workers share a machine and gives each its CPUs,
 * which the thread pinning functions read later. Communicator creation, broadcasts and barriers
 * are collective, so the processes concerned must reach them in the same order.
 */
#include "Parallel.h"

#include <numa.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "Case_Settings.h"
#include "Material_Cells.h"
#include "Cpu_Placement.h"
#include "Grid.h"
#include "Memory_Report.h"
#include "base/Parallel_Comm.h"
#include "Parallel_Exchange.h"
#include "base/Solver_Fatal.h"
#include "format/Case_Records.h"

MPI_Comm Mpi_ActiveComm = MPI_COMM_NULL;
MPI_Group Mpi_ActiveGroup = MPI_GROUP_NULL;
int Mpi_Rank = 0;
int Mpi_ProcessCount = 1;
int Mpi_WorkerCount = 1;
std::vector<int> Mpi_WorkerRanks;
MPI_Group Mpi_WorkerGroup = MPI_GROUP_NULL;
MPI_Comm Mpi_WorkerComm = MPI_COMM_NULL;
int Mpi_WorkerIndex = 0;

char Run_WorkDir[Run_PathFieldSize] = "";
std::string Run_ProjectPath;

// Holds two things in turn: during Parallel_GroupHostsAndPin the worker's index among the workers
// of its host, afterwards the same number as its NUMA node, or -1 when workers are not tied to
// nodes.
int Host_NumaNode = -1;
std::uint64_t Numa_ProcessorMask = 0;
std::uint64_t Numa_FirstCpuMask = 0;
std::vector<int> Host_CpuShare;
int Host_Count = 0;

namespace {

// How often the communicators have been rebuilt; names them in the trace.
int g_generation = 0;

// Gives "active" for the first communicators and "active1" after one resize, so traces of
// successive layouts stay apart.
std::string commTraceName(const char* base) {
  return g_generation == 0 ? std::string(base) : std::string(base) + std::to_string(g_generation);
}

// Leaves the handle null, so a second call does nothing. The trace registration goes first, while
// the handle is still valid.
void freeComm(MPI_Comm& comm) {
  if (comm != MPI_COMM_NULL) {
    Comm_Unregister(comm);
    Comm_Free(comm);
  }
  comm = MPI_COMM_NULL;
}

void freeGroup(MPI_Group& group) {
  if (group != MPI_GROUP_NULL) Comm_GroupFree(group);
  group = MPI_GROUP_NULL;
}

// Group of ranks 0 .. n-1 of base.
MPI_Group leadingRanks(MPI_Group base, int n) {
  std::vector<int> ranks(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ranks[static_cast<std::size_t>(i)] = i;
  return Comm_GroupIncl(base, n, ranks.data());
}

}  // namespace

bool Parallel_MpiRunning() { return Comm_Running(); }

void Parallel_Finalize() {
  if (!Parallel_MpiRunning()) return;
  Comm_TraceClose();
  Comm_Finalize();
}

// The text must leave room for a terminating zero: a field of 8 bytes takes at most 7 characters.
// Text that is too long is refused whole, not cut, and the field is left all zero.
bool Parallel_CopyToField(char* field, int fieldSize, const std::string& text) {
  if (fieldSize <= 0) return false;
  std::memset(field, 0, static_cast<std::size_t>(fieldSize));
  if (text.size() >= static_cast<std::size_t>(fieldSize)) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

// Returns 0 when no count is given, which Parallel_Init turns into the full world size. The loop
// ends one short of the last argument so that argv[i + 1] is there to read. The last readable
// value wins: "-np 4 -np 8" gives 8.
int Parallel_RequestedCount(int argc, char** argv) {
  int n = 0;
  for (int i = 1; i < argc - 1; ++i) {
    if (std::strncmp(argv[i], "-np", 3) == 0) {
      int v = 0;
      if (std::sscanf(argv[i + 1], "%d", &v) == 1) n = v;
    }
  }
  return n;
}

// Also prints when MPI does not start, and then every process prints for itself. With MPI running
// it shuts MPI down again, so nothing that communicates may follow.
void Parallel_PrintOnce(int& argc, char**& argv, const char* text) {
  const bool running = Comm_Init(argc, argv);
  if (!running || Comm_Rank(MPI_COMM_WORLD) == 0) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
  if (!running) return;
  Comm_Barrier(MPI_COMM_WORLD);
  Parallel_Finalize();
}

// Returns 1 for a process that takes part, 2 for one beyond the requested count, and 0 when MPI
// does not start or there are fewer than two processes. With 8 started and -np 6, ranks 6 and 7
// get 2.
int Parallel_Init(int& argc, char**& argv) {
  if (!Comm_Init(argc, argv)) return 0;

  const int worldSize = Comm_Size(MPI_COMM_WORLD);
  const int worldRank = Comm_Rank(MPI_COMM_WORLD);
  int n = Parallel_RequestedCount(argc, argv);
  if (n < 1) n = worldSize;
  if (worldSize < n) {
    if (worldRank == 0) Solver_Fatal("Invalid -np value %d.\n", n);
    // The other processes wait here until process 0's abort ends the job.
    Comm_Barrier(MPI_COMM_WORLD);
    Solver_Abort();
  }

  MPI_Group world = Comm_Group(MPI_COMM_WORLD);
  Mpi_ActiveGroup = leadingRanks(world, n);
  Comm_GroupFree(world);
  // Collective over the whole world, so the surplus processes must call it too before they leave;
  // they receive a null communicator.
  Mpi_ActiveComm = Comm_Create(MPI_COMM_WORLD, Mpi_ActiveGroup);
  if (worldRank >= n) {
    freeGroup(Mpi_ActiveGroup);
    return 2;
  }
  Comm_Register(Mpi_ActiveComm, commTraceName("active").c_str());

  Mpi_Rank = Comm_Rank(Mpi_ActiveComm);
  Mpi_ProcessCount = Comm_Size(Mpi_ActiveComm);
  if (Mpi_ProcessCount < 2) {
    if (Mpi_Rank == 0) {
      std::fputs("Processor number must be larger than 1 !\n", stdout);
      std::fflush(stdout);
    }
    return 0;
  }
  Mpi_WorkerCount = Mpi_ProcessCount - 1;

  // Every process reads its own folder; process 0's wins.  A folder whose
  // path does not fit the field cannot be passed on: process 0 refuses it.
  std::memset(Run_WorkDir, 0, sizeof Run_WorkDir);
  if (!getcwd(Run_WorkDir, sizeof Run_WorkDir)) {
    // The buffer's content is undefined after a failed getcwd, so it is cleared again.
    std::memset(Run_WorkDir, 0, sizeof Run_WorkDir);
    if (Mpi_Rank == 0) {
      std::error_code ec;
      std::string cwd = std::filesystem::current_path(ec).string();
      Solver_Fatal("The working folder \"%s\" is too long: at most %d characters are supported.\n",
                   cwd.c_str(), Run_PathFieldSize - 1);
    }
  }
  // Sends the whole fixed-size field, so no length has to be agreed on beforehand.
  Comm_BcastChar(Run_WorkDir, Run_PathFieldSize, 0, Mpi_ActiveComm);
  Run_WorkDir[Run_PathFieldSize - 1] = '\0';
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

// Every process of the active communicator must call this, process 0 included, although it is no
// member and gets a null communicator. On workers the index comes out as the active rank less one.
// Earlier worker handles are released first, so it can be called again.
void Parallel_CreateWorkerComm() {
  Mpi_WorkerRanks.clear();
  for (int r = 1; r <= Mpi_WorkerCount; ++r) Mpi_WorkerRanks.push_back(r);
  freeComm(Mpi_WorkerComm);
  freeGroup(Mpi_WorkerGroup);
  Mpi_WorkerGroup = Comm_GroupIncl(Mpi_ActiveGroup, static_cast<int>(Mpi_WorkerRanks.size()),
                                   Mpi_WorkerRanks.data());
  Mpi_WorkerComm = Comm_Create(Mpi_ActiveComm, Mpi_WorkerGroup);
  if (Mpi_WorkerComm != MPI_COMM_NULL) {
    Comm_Register(Mpi_WorkerComm, commTraceName("worker").c_str());
    Mpi_WorkerIndex = Comm_Rank(Mpi_WorkerComm);
  }
}

// Keeps ranks 0 to n-1 and returns the same codes as Parallel_Init: 1 to go on, 2 for a process
// that drops out, 0 when fewer than two remain. All current members must call it with the same n.
// Counts out of range are clamped, so a resize can shrink the layout but never enlarge it.
int Parallel_ResizeCommunicator(int n) {
  // The new communicators are built on the current active communicator, so
  // only its members take part (processes that left at start-up do not).
  if (n > Mpi_ProcessCount) n = Mpi_ProcessCount;
  if (n < 1) n = 1;
  const int oldRank = Mpi_Rank;
  MPI_Group newGroup = leadingRanks(Mpi_ActiveGroup, n);
  // Created before the old handles are freed, because it is derived from them.
  MPI_Comm newComm = Comm_Create(Mpi_ActiveComm, newGroup);

  freeComm(Mpi_WorkerComm);
  freeGroup(Mpi_WorkerGroup);
  freeComm(Mpi_ActiveComm);
  freeGroup(Mpi_ActiveGroup);
  ++g_generation;

  Mpi_Rank = 0;
  Mpi_WorkerIndex = 0;
  // A dropped process has no new communicator to register and frees only the group; its global
  // handles are already null.
  if (oldRank >= n) {
    Comm_GroupFree(newGroup);
    return 2;
  }
  Mpi_ActiveGroup = newGroup;
  Mpi_ActiveComm = newComm;
  Comm_Register(Mpi_ActiveComm, commTraceName("active").c_str());
  Mpi_Rank = Comm_Rank(Mpi_ActiveComm);
  Mpi_ProcessCount = Comm_Size(Mpi_ActiveComm);
  if (Mpi_ProcessCount < 2) {
    if (Mpi_Rank == 0) {
      std::fputs("Processor number must be larger than 1 !\n", stdout);
      std::fflush(stdout);
    }
    return 0;
  }
  Mpi_WorkerCount = Mpi_ProcessCount - 1;
  Parallel_CreateWorkerComm();
  return 1;
}

// Has to run before Parallel_Finalize, since handles cannot be freed once MPI has ended.
void Parallel_FreeCommunicators() {
  if (!Parallel_MpiRunning()) return;
  freeComm(Mpi_WorkerComm);
  freeGroup(Mpi_WorkerGroup);
  freeComm(Mpi_ActiveComm);
  freeGroup(Mpi_ActiveGroup);
}

// Numbers the workers of each host from 0 in rank order. Hosts {A, A, B, A} give {0, 0, 0, 1}:
// entry 0 is process 0, which takes no number, so ranks 1 and 3 are workers 0 and 1 of A. Its host
// still counts in hostCount, here 2.
std::vector<int> Parallel_HostLocalIndices(const std::vector<std::string>& names, int* hostCount) {
  std::set<std::string> distinct(names.begin(), names.end());
  if (hostCount) *hostCount = static_cast<int>(distinct.size());
  std::vector<int> perHost(distinct.size(), 0);
  std::vector<int> local(names.size(), 0);
  for (std::size_t r = 1; r < names.size(); ++r) {
    const auto pos = static_cast<std::size_t>(std::distance(distinct.begin(), distinct.find(names[r])));
    local[r] = perHost[pos]++;
  }
  return local;
}

// Returns an empty string on any failure, which makes Parallel_HostKey fall back to the processor
// name.
std::string Parallel_ReadBootId(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return std::string();
  char text[128] = {};
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  if (!read) return std::string();
  std::string id = text;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  // A boot id is a UUID: anything else is not trusted to tell machines apart.
  if (id.size() < 8 || id.size() > 64) return std::string();
  for (char ch : id)
    if (!(std::isxdigit(static_cast<unsigned char>(ch)) || ch == '-')) return std::string();
  return id;
}

std::string Parallel_HostKey(const std::string& bootId, const std::string& processorName,
                             const std::vector<int>& jobCpus) {
  const std::size_t limit = static_cast<std::size_t>(Host_NameFieldSize - 1);
  if (bootId.empty()) return processorName.substr(0, limit);
  // Sorted and without duplicates, so that processes with the same CPU set build the same key
  // whatever order they list it in.
  std::vector<int> cpus(jobCpus);
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  std::string list;
  // Writes consecutive CPUs as ranges: 0, 1, 2, 3, 8 becomes "0-3,8".
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!list.empty()) list += ',';
    list += std::to_string(cpus[i]);
    if (j > i) list += '-' + std::to_string(cpus[j]);
    i = j + 1;
  }
  std::string key = "boot " + bootId + " cpus " + list;
  // A list too long for the field is replaced by a 16-digit hash of itself. Cutting it instead
  // could make two different CPU sets look alike.
  if (key.size() <= limit) return key;
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char ch : list) hash = (hash ^ ch) * 1099511628211ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "boot " + bootId + " cpus #" + hex;
}

// Keeps the lowest bit of each run of set bits, by subtracting every bit whose lower neighbour is
// also set. For 0x37 (CPUs 0-2 and 4-5) it subtracts 0x26 and leaves 0x11, CPUs 0 and 4.
std::uint64_t Parallel_FirstCpuMask(std::uint64_t mask) { return mask - ((mask << 1) & mask); }

// Counts workers only, for every rank including process 0: hosts {A, A, B, A} give {2, 2, 1, 2}.
std::vector<int> Parallel_HostWorkerCounts(const std::vector<std::string>& names) {
  std::vector<int> count(names.size(), 0);
  for (std::size_t r = 0; r < names.size(); ++r)
    for (std::size_t w = 1; w < names.size(); ++w)
      if (names[w] == names[r]) ++count[r];
  return count;
}

namespace {
// The user's OMP_NUM_THREADS sized the team: the box does not resize it.
bool teamSetByUser = false;
}  // namespace

void Parallel_GroupHostsAndPin() {
  // Processes are grouped by what they share: one kernel and the same CPUs
  // (Parallel_HostKey), not by host name, which containers on one machine
  // may set each to their own.  The key travels in a field of
  // Host_NameFieldSize bytes, always terminated.
  const std::vector<int> jobCpus = Placement_JobCpus();
  const std::string name = Parallel_HostKey(Parallel_ReadBootId(), Comm_ProcessorName(), jobCpus);
  char field[Host_NameFieldSize];
  Parallel_CopyToField(field, Host_NameFieldSize, name.substr(0, Host_NameFieldSize - 1));

  // Workers on the host of every rank: a worker splits its host's CPUs with
  // the others there.
  std::vector<int> hostWorkers(static_cast<std::size_t>(Mpi_ProcessCount), 0);
  // Each worker sends its key and then waits for its index. Process 0 can answer only after it has
  // received every key, because the numbering needs them all.
  if (Mpi_Rank != 0) {
    Comm_Send(field, Host_NameFieldSize, MPI_CHAR, 0, 0, Mpi_ActiveComm);
    Comm_Recv(&Host_NumaNode, 1, MPI_INT, 0, 0, Mpi_ActiveComm);
  } else {
    std::vector<std::string> names(static_cast<std::size_t>(Mpi_ProcessCount));
    names[0] = field;
    for (int r = 1; r < Mpi_ProcessCount; ++r) {
      char other[Host_NameFieldSize];
      Comm_Recv(other, Host_NameFieldSize, MPI_CHAR, r, 0, Mpi_ActiveComm);
      other[Host_NameFieldSize - 1] = '\0';
      names[static_cast<std::size_t>(r)] = other;
    }
    std::vector<int> local = Parallel_HostLocalIndices(names, &Host_Count);
    Host_NumaNode = 0;
    for (int r = 1; r < Mpi_ProcessCount; ++r)
      Comm_Send(&local[static_cast<std::size_t>(r)], 1, MPI_INT, r, 0, Mpi_ActiveComm);
    hostWorkers = Parallel_HostWorkerCounts(names);
  }
  Comm_BcastInt(hostWorkers.data(), Mpi_ProcessCount, 0, Mpi_ActiveComm);

  unsigned int highest = UINT_MAX;
  if (numa_available() >= 0) {
    const int h = numa_max_node();
    if (h >= 0) highest = static_cast<unsigned int>(h);
  }
  // Asks whether this worker's index exceeds the highest NUMA node. With three workers on a
  // two-node host, index 2 is above node 1. Without NUMA support the limit is UINT_MAX and the
  // test does not trigger.
  int flag = static_cast<unsigned int>(Host_NumaNode) > highest ? 1 : 0;
  int anyAbove = 0;
  Comm_Reduce(&flag, &anyAbove, 1, MPI_INT, MPI_MAX, 0, Mpi_ActiveComm);
  if (Mpi_Rank == 0) anyAbove = anyAbove ? 1 : 0;
  // One worker without a node of its own switches node binding off for the whole job, so all
  // processes follow the same rule.
  Comm_BcastInt(&anyAbove, 1, 0, Mpi_ActiveComm);

  // Saved before the node number may be overwritten with -1; the CPU split below still needs the
  // index.
  const int localIndex = Host_NumaNode;
  if (anyAbove) Host_NumaNode = -1;
  Host_CpuShare.clear();
  Numa_ProcessorMask = 0;
  Numa_FirstCpuMask = 0;
  if (Mpi_Rank == 0) {
    // Process 0 runs on the first CPU of the job, beside the first thread of
    // the first worker of its host.
    Placement_PinProcess({jobCpus.front()});
    return;
  }
  const int workersHere = hostWorkers[static_cast<std::size_t>(Mpi_Rank)];
  const int threadLimit = Placement_ThreadLimit(std::getenv("OMP_NUM_THREADS"));
  teamSetByUser = threadLimit > 0;
  const Placement_Share share =
      Placement_WorkerShare(jobCpus, Placement_CpuNodes(jobCpus), workersHere, localIndex, !anyAbove, threadLimit);
  if (!share.onNode) Host_NumaNode = -1;
  if (share.team > 0) omp_set_num_threads(share.team);
  // If pinning fails the share stays empty, and Parallel_ThreadCpu then reports -1 for each
  // thread.
  if (!share.cpus.empty() && Placement_PinProcess(share.cpus)) {
    Host_CpuShare = share.cpus;
    // The masks cover CPUs 0 to 63 only, as they have 64 bits; Host_CpuShare keeps the higher ones
    // too.
    for (int c : share.cpus)
      if (c < 64) Numa_ProcessorMask |= std::uint64_t(1) << c;
    Numa_FirstCpuMask = Parallel_FirstCpuMask(Numa_ProcessorMask);
  }
}

// Needs the local grid counts, so it belongs after the division of the grid. It can only reduce
// the team. An axis with no cells counts as 1 so that the product does not become zero.
void Parallel_FitTeamToBox() {
  if (Mpi_Rank == 0 || teamSetByUser) return;
  long long cells = 1;
  for (int a = 0; a < 3; ++a) cells *= std::max(Grid_LocalCount(a), 1);
  const int team = omp_get_max_threads();
  const int fit = Placement_TeamForCells(team, cells);
  if (fit < team) omp_set_num_threads(fit);
}

// Threads beyond the share wrap around: with CPUs {4, 5, 6}, thread 4 gets CPU 5. Returns -1 when
// the process was not pinned.
int Parallel_ThreadCpu(int t) {
  if (Host_CpuShare.empty() || t < 0) return -1;
  return Host_CpuShare[static_cast<std::size_t>(t) % Host_CpuShare.size()];
}

bool Parallel_PinThread(int t) {
  const int cpu = Parallel_ThreadCpu(t);
  return cpu >= 0 && Placement_PinThread(cpu);
}

// Adds this worker's exchange buffers to Memory_FarFieldBytes. The term accumulates, so each call
// counts the faces again.
void Parallel_EstimateExchange() {
  for (int& w : Neighbour_Worker) w = -1;
  Parallel_FindNeighbours();
  static const char* const faceNames[6] = {"x-", "x+", "y-", "y+", "z-", "z+"};
  for (int face = 0; face < 6; ++face) {
    if (Face_Kind[face] != CaseRecord::kFaceNeighbour && Face_Kind[face] != CaseRecord::kFacePeriodic) continue;
    if (Neighbour_Worker[face] < 0)
      Solver_Fatal("Worker %d: no subdomain lies across its %s face; the division is not valid.\n",
                   Mpi_WorkerIndex, faceNames[face]);
    // Faces run in pairs per axis, low side first; p and q are the two axes lying in the face.
    // Face 3 (y+) gives a = 1, p = 0, q = 2 and the upper y limit, Update_RangeE[3].
    const int a = face / 2;
    const int p = a == 0 ? 1 : 0;
    const int q = a == 2 ? 1 : 2;
    const int plane = Update_RangeE[2 * a + (face % 2)];
    long long edges = 0;
    for (int u = Update_RangeE[2 * p]; u <= Update_RangeE[2 * p + 1]; ++u) {
      for (int v = Update_RangeE[2 * q]; v <= Update_RangeE[2 * q + 1]; ++v) {
        int idx[3];
        idx[a] = plane;
        idx[p] = u;
        idx[q] = v;
        // Whole planes count both tangential edges at every position without looking at materials:
        // 10 by 20 positions make 400 edges, or 3200 bytes.
        if (Exchange_WholePlanesAsked) {
          edges += 2;
          continue;
        }
        const E_Material_Record* r =
            Material_CellMap ? Material_CellMap[idx[0]][idx[1]][idx[2]] : nullptr;
        if (!r) continue;
        // Perfectly conducting edges hold Material_PECSigma and are not exchanged.
        if (r->sigma[p] < 9.999e29f) ++edges;
        if (r->sigma[q] < 9.999e29f) ++edges;
      }
    }
    // One buffer to send and one to receive per exchanged edge.
    if (edges > 0) Memory_FarFieldBytes += 8.0 * double(edges);
  }
}

// Process 0 is the source; on every other process the values are overwritten. All active processes
// must call it with the same count.
void Parallel_BcastInt(int* values, int count) { Comm_BcastInt(values, count, 0, Mpi_ActiveComm); }
