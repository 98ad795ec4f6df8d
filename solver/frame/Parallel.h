// Process identity, communicators and process placement of the solver.
//
// Every process of the MPI job runs Parallel_Init once at start-up.  The
// first N processes of MPI_COMM_WORLD form Mpi_ActiveComm (N from "-np",
// default all); process 0 of it is the master, the others are workers and
// also form Mpi_WorkerComm.  The case may later shrink the job with
// Parallel_ResizeCommunicator.
//
// The communicators are named for the collective-call trace: "active" and
// "worker" as first built, "active<k>" and "worker<k>" after the k-th resize.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Path_Field.h"

// Size of the fixed text fields exchanged between processes (working
// folder and project path), terminator included: the field of the result
// paths (base/Path_Field.h).
constexpr int Run_PathFieldSize = Comm_PathFieldBytes;
// Size of the processor-name field sent to process 0, terminator included.
constexpr int Host_NameFieldSize = 129;

extern MPI_Comm Mpi_ActiveComm;   // first N processes; every broadcast, reduction, barrier
extern MPI_Group Mpi_ActiveGroup; // group of Mpi_ActiveComm
extern int Mpi_Rank;              // rank in Mpi_ActiveComm; 0 is the master
extern int Mpi_ProcessCount;      // size of Mpi_ActiveComm (initially 1)
extern int Mpi_WorkerCount;       // Mpi_ProcessCount - 1 (initially 1)
extern std::vector<int> Mpi_WorkerRanks;  // 1 .. Mpi_WorkerCount
extern MPI_Group Mpi_WorkerGroup;
extern MPI_Comm Mpi_WorkerComm;   // workers only; neighbour exchanges, worker barriers
extern int Mpi_WorkerIndex;       // rank in Mpi_WorkerComm (row of the subdomain table); 0 on process 0

// Broadcast of count ints from process 0 over Mpi_ActiveComm (every
// process calls it).
void Parallel_BcastInt(int* values, int count = 1);

extern char Run_WorkDir[Run_PathFieldSize];  // process 0's working folder, known to all
extern std::string Run_ProjectPath;          // case-file path without its extension

extern int Host_NumaNode;                 // local index on the host = NUMA node; -1 when the
                                          // workers are not pinned one per node
extern std::uint64_t Numa_ProcessorMask;  // CPUs 0..63 of Host_CpuShare as a bit mask
extern std::uint64_t Numa_FirstCpuMask;   // first CPU of each run of consecutive CPUs of the mask
extern std::vector<int> Host_CpuShare;    // worker: the CPUs it is pinned to (its node's, or its
                                          // share of the host's), thread t on entry t; empty
                                          // when not pinned
extern int Host_Count;                    // number of distinct hosts (process 0)

// For a job that only prints: starts MPI (a program started without
// mpirun runs as a job of one), prints text on world process 0 alone, waits
// at a barrier of every process and finalises MPI.
void Parallel_PrintOnce(int& argc, char**& argv, const char* text);

// MPI start-up and the active communicator.  Returns 0 on failure, 1 to go
// on, 2 when this process is not part of the job (it must finalise MPI and
// leave).
int Parallel_Init(int& argc, char**& argv);

// Rebuilds the communicators for the first n processes of the current
// active communicator.  Returns 0 when fewer than two processes remain, 1 to
// go on, 2 when this process is surplus.  Collective over Mpi_ActiveComm.
int Parallel_ResizeCommunicator(int n);

// Builds Mpi_WorkerComm from active ranks 1 .. Mpi_WorkerCount.  Collective
// over Mpi_ActiveComm; process 0 takes part and gets no communicator.
void Parallel_CreateWorkerComm();

// Groups the processes by host and places them on the host's CPUs (see
// frame/Cpu_Placement.h): a worker on its NUMA node where every worker of
// the job has a node of its own, else on its share of the host's CPUs, its
// OpenMP team one thread per CPU; process 0 on the first CPU of the job.
// Collective over Mpi_ActiveComm.
void Parallel_GroupHostsAndPin();
// On a worker, once its box is known: without the user's OMP_NUM_THREADS the
// team shrinks to what the box's cells keep busy (Placement_TeamForCells).
void Parallel_FitTeamToBox();

// Worker, for the memory estimate: finds the neighbours across the faces of
// kind 6 and 7 (a face without one stops the job) and adds the exchange
// buffers of the tangential non-PEC edges of those faces to
// Memory_FarFieldBytes.
void Parallel_EstimateExchange();

// Pins the calling thread to the t-th CPU of Host_CpuShare (t modulo its
// size).  Does nothing when the process is not pinned.  Returns true when
// pinned.
bool Parallel_PinThread(int t);
// The CPU that Parallel_PinThread(t) pins to; -1 when the process is not
// pinned.
int Parallel_ThreadCpu(int t);

// Frees the worker and active communicators and groups (where this process
// holds them).
void Parallel_FreeCommunicators();

// MPI_Finalize (closing the collective-call trace first).  Safe to call
// more than once; later calls do nothing.
void Parallel_Finalize();

// True while MPI is running (initialised and not finalised).
bool Parallel_MpiRunning();

// --- pieces of the start-up that do not need MPI (also used by tests) ---

// The "-np" count of the command line: the value after the last argument
// whose first three characters are "-np" (0 when none or unparsable).
int Parallel_RequestedCount(int argc, char** argv);

// Local index of every entry of a host table (entry 0 is process 0), given
// the processor names in rank order; entry 0 always gets 0 and is not
// counted.  hostCount receives the number of distinct names.
std::vector<int> Parallel_HostLocalIndices(const std::vector<std::string>& names, int* hostCount);

// Number of workers (entries 1 ..) with the name of every entry of a host
// table: for entry 0 the workers on process 0's host.
std::vector<int> Parallel_HostWorkerCounts(const std::vector<std::string>& names);

// What groups the processes into hosts, the processes of one host sharing
// its CPUs: the kernel's boot id (shared by containers on one machine whose
// host names differ) with the CPUs the job may use there, "0-7,12" (several
// containers on one machine with CPU sets of their own do not share).  The
// processor name stands in when the boot id cannot be read (empty).  Always
// below Host_NameFieldSize bytes: a long CPU list is replaced by its hash.
std::string Parallel_HostKey(const std::string& bootId, const std::string& processorName,
                             const std::vector<int>& jobCpus);
// The kernel's boot id, without the line end; empty when it cannot be read.
std::string Parallel_ReadBootId(const char* path = "/proc/sys/kernel/random/boot_id");

// First CPU of each run of consecutive CPUs: mask - ((mask << 1) & mask).
std::uint64_t Parallel_FirstCpuMask(std::uint64_t mask);

// Copies text into a fixed field of fieldSize bytes, always terminated.
// Returns false (and leaves an empty field) when the text does not fit.
bool Parallel_CopyToField(char* field, int fieldSize, const std::string& text);
