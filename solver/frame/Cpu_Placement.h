// Which CPUs the processes of a host run on.
//
// The job's CPUs on a host are the CPUs the host gives the job: the
// affinity of the process that started this one (mpirun or its daemon
// orted, which Open MPI never binds, so a taskset on mpirun shows there),
// within the effective cpuset of this process's cgroup, within the online
// CPUs.  This process's own affinity at start is not used: by default Open
// MPI binds each rank it starts to one core (two processes or fewer) or to
// a socket, and the placement below sets the process affinity itself.  A
// program that starts the solver as its child under mpirun (time, perf, a
// shell that forks) passes on the binding it got instead.
//
// A worker runs on its NUMA node's CPUs where one worker runs per node, and
// otherwise on its share of the host's CPUs (Placement_WorkerShare).  Its
// OpenMP team has one thread per CPU of its placement, thread t on the t-th
// CPU, fewer when the user's OMP_NUM_THREADS says so, or, without it, when
// the worker's box is too small to keep them busy (Placement_TeamForCells).
#pragma once

#include <string>
#include <vector>

// A worker's CPUs, ascending within each node and node by node, and the size
// of its OpenMP team (0 when no CPU is known: the team keeps its default).
struct Placement_Share {
  std::vector<int> cpus;
  int team = 0;
  bool onNode = false;  // the worker has its NUMA node's CPUs
};

// The CPUs of worker `local` (0 .. workers-1, the local index of the host
// grouping) of the `workers` workers of one host.
//   allowed      the job's CPUs on the host, ascending;
//   nodeOf       NUMA node of every CPU, indexed by CPU number (a CPU beyond
//                its end is on node 0);
//   nodePinning  the grouping's decision to pin worker l to NUMA node l: it
//                holds when nodes 0 .. workers-1 all have allowed CPUs, and
//                then worker l gets the allowed CPUs of node l;
//   threadLimit  the user's OMP_NUM_THREADS (0 when not set): bounds the
//                team, never raises it.
// Otherwise the allowed CPUs are split into disjoint shares, contiguous in
// the node-by-node order: with fewer CPUs than workers one CPU each, dealt
// round-robin; with no more workers than nodes each worker takes a run of
// whole nodes; with more, every node takes at least one worker, the other
// workers go one at a time to the node whose workers would then have the
// most CPUs each, and each node's CPUs are split evenly between its workers,
// in local-index order.
Placement_Share Placement_WorkerShare(const std::vector<int>& allowed, const std::vector<int>& nodeOf,
                                      int workers, int local, bool nodePinning, int threadLimit);

// The bound on a worker's team set by OMP_NUM_THREADS (its first entry when
// it is a list); 0 when the variable is unset or not a positive number.
int Placement_ThreadLimit(const char* ompNumThreads);

// Cells a kernel thread takes at the least before the team grows by one.
// Every half step the team meets at a few barriers; a thread with fewer
// cells spends more time there than in the kernels, and on a busy host a
// team of many threads waits at each barrier until its last thread gets a
// CPU again.
constexpr long long Placement_CellsPerThread = 16384;

// The team for a worker whose box holds `cells` cells, when the placement
// gave it `team` threads: one thread per Placement_CellsPerThread cells, at
// least one, never more than `team`.
int Placement_TeamForCells(int team, long long cells);

// CPU numbers of a kernel CPU list ("0-3,8,10-11"), ascending, without
// repeats; empty when the text does not parse.
std::vector<int> Placement_ParseCpuList(const std::string& text);

// The folder of the cgroup that holds this process's effective cpuset and
// the name of that file, from the texts of /proc/self/cgroup and
// /proc/self/mountinfo: the cpuset controller's hierarchy (cgroup v1:
// "cpuset.effective_cpus") or else the unified one (v2:
// "cpuset.cpus.effective").  The folder is the mount point joined with the
// process's cgroup path below the mount's root.  An empty folder when
// neither hierarchy is mounted.  When the file is missing in that folder,
// the nearest parent folder below the mount point that has it applies.
struct Placement_CpusetFile {
  std::string folder;
  std::string mountPoint;
  std::string file;
};
Placement_CpusetFile Placement_FindCpusetFile(const std::string& procCgroup,
                                              const std::string& mountinfo);

// The job's CPUs on this host (see the head of this file), ascending; never
// empty (this process's own affinity is the last resort).
std::vector<int> Placement_JobCpus();

// NUMA node of every CPU up to the highest of cpus, indexed by CPU number
// (0 where the node cannot be read).
std::vector<int> Placement_CpuNodes(const std::vector<int>& cpus);

// OpenMP sizes its view of the machine once, when the program loads, from
// the process's affinity at that moment: a process that Open MPI bound to
// one core counts one CPU, and its team's threads then go to sleep at every
// wait instead of spinning for a moment, which makes each parallel region
// cost a wake-up of every thread.  Called first thing in main: when this
// process's affinity lacks some of the job's CPUs, it widens the affinity
// to them and starts the program afresh in this process (same process id,
// arguments, environment and open files) so that OpenMP counts them; once
// only.  Returns when there is nothing to do or the restart fails.
void Placement_RestartOnJobCpus(char** argv);

// Sets the affinity of the calling process to cpus; false when that fails.
bool Placement_PinProcess(const std::vector<int>& cpus);
// Sets the affinity of the calling thread to one CPU; false when that fails.
bool Placement_PinThread(int cpu);
