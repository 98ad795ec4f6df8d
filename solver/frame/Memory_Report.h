// Memory estimate of every worker and the per-host report of process 0.
//
// Memory_Report runs in the same place on every process of Mpi_ActiveComm
// (mode 0 before the case, 1 at the Huygens-box record, 2 after the case):
// each worker sends its estimate terms, its host name and the host's
// available memory to process 0, which prints a per-host summary on the
// console and into the summary file and, in modes 1 and 2, stops the whole
// job when a host is short of memory.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Estimate terms in bytes, to which the modules' estimate routines add.
// They are never reset on a worker, so a report includes the terms of the
// earlier modes.
extern double Memory_EstimateBytes;   // field update and materials
extern double Memory_FarFieldBytes;   // far field and exchange buffers
extern double Memory_SarBytes;
extern double Memory_OutputBytes;
extern double Memory_AvailableBytes;  // the host's available memory (mode 0)
// The address space this process may still map under its RLIMIT_AS,
// measured in mode 0 (before the case); negative when there is no limit.
extern double Memory_AddressRoomBytes;

// Share of the available memory a host of at most 2000 MB may give to a
// run, and the memory counted for every worker process (MB).
constexpr float Memory_FreeFraction = 0.85f;
constexpr float Memory_ProcessAllowance = 11.0f;

// The modes of the module table's memory phase (Module_Args::mode): the
// report modes 1 and 2, and the grid's terms (fields, layers, materials),
// counted once, before the first mode-1 report's other terms.
constexpr int Memory_GridTerms = 3;
// Memory_EstimateBytes as the grid's terms began: the material entry, the
// last of them, keeps the larger of the grid and the reception's maps.
extern double Memory_GridStart;
// Process 0's memory phase: the bytes of its own tables (mode 2), and
// whether the summary names the far-field and the SAR terms.
extern double Memory_MasterTableBytes;
extern bool Memory_FarFieldTerm;
extern bool Memory_SarTerm;

// Process 0's totals of the last report (MB).
extern double Memory_TotalSimulation;
extern double Memory_TotalEnvironment;

// Reports the memory of all workers.  summary is process 0's summary file;
// null takes the run driver's summary file (none while it is not open).
// Does not return when the job is stopped.
void Memory_Report(int mode, std::FILE* summary = nullptr);

// The mode-1 report (field update, materials, layers), unless one has been
// made already (at the Huygens-box record).  Both record loops call it, on
// every process alike, before the first record whose reception builds the
// cell maps and at the end of the case, so that the job stops before those
// maps and the fields are allocated.
void Memory_ReportBeforeCells();

// ---- pieces of the report (no MPI; also used by the tests) ----
struct Memory_WorkerValues {
  std::string host;
  double farField = 0.0, available = 0.0, estimate = 0.0, sar = 0.0, output = 0.0;  // bytes
  double addressRoom = -1.0;  // bytes, negative: no address-space limit
  // Process 0's own tables: counted in its host's totals, but it is no
  // worker (no environment share, no say in the host's available memory
  // unless the host has no worker).
  bool master = false;
};
struct Memory_HostRow {
  std::string name;
  int workers = 0;
  double available = 0.0;  // mean over the host's workers, MB
  double total = 0.0, fieldUpdate = 0.0, farField = 0.0, sar = 0.0, output = 0.0;  // sums, MB
  double environment = 0.0;  // MB
};
// One row per distinct host, in ascending byte order of the names.
std::vector<Memory_HostRow> Memory_HostTable(const std::vector<Memory_WorkerValues>& workers);
// 0 when the host has enough memory; 1 when it fails the rule of hosts
// above 2000 MB (500 MB must stay free), 2 when it fails the share rule.
int Memory_HostVerdict(const Memory_HostRow& row);
// The stop message of a verdict.
std::string Memory_StopMessage(int verdict);
// The same with the estimate that was compared: the host's need (the
// simulation and the environment) and the memory it has available.
std::string Memory_StopMessage(int verdict, const Memory_HostRow& row);
// The first process (index into workers: process 0 is the entry with
// master set, worker w the entry of rank w + 1) whose total and environment
// share exceed the address space its limit leaves, or -1.
int Memory_AddressVerdict(const std::vector<Memory_WorkerValues>& workers);
// The stop message of a process over its address-space limit.
std::string Memory_AddressStopMessage(int rank, double neededBytes, double roomBytes);
// The address space the RLIMIT_AS of this process still leaves (limit less
// the current VmSize), or a negative value without a limit.
double Memory_AddressRoom();
// The summary section of a report (written at the caller's position).
void Memory_WriteSummary(std::FILE* file, int mode, const std::vector<Memory_HostRow>& rows,
                         double totalSimulation, double totalEnvironment, bool farFieldTerm,
                         bool sarTerm);
// Writes a report's summary section (write puts it at the file's position)
// at Summary_MemoryOffset, over the section of the previous report, so that
// a job's summary holds one section, the last.  Text written after the
// previous section since (the case readers' notes) follows the new one
// again; the file is left at its end.
void Memory_RewriteSummaryBlock(std::FILE* file, const std::function<void(std::FILE*)>& write);
// The host's available physical memory in bytes (MemAvailable of
// /proc/meminfo, or the free pages when the kernel does not report it).
double Memory_AvailablePhysical();
