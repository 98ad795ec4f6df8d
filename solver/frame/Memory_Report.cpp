/*
 * Gathers every worker's memory estimates on process 0, groups them by host and stops the whole
 * job when a host or a process cannot hold its share. Workers run their estimate terms, send seven
 * messages and then wait for a broadcast stop flag; process 0 receives, adds its own terms,
 * prints, rewrites the summary block and broadcasts the decision. All ranks must therefore enter a
 * report together and with the same mode. Mode 0 only measures and lists available memory, while
 * modes 1 and 2 add estimates and can end the run.
 */
#include "Memory_Report.h"

#include <mpi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Module_Table.h"
#include "Parallel.h"
#include "base/Parallel_Comm.h"
#include "Run_Values.h"

double Memory_EstimateBytes = 0.0;
double Memory_FarFieldBytes = 0.0;
double Memory_SarBytes = 0.0;
double Memory_OutputBytes = 0.0;
double Memory_AvailableBytes = 0.0;
// Negative means that no address-space limit applies; zero means a limit with nothing left under
// it.
double Memory_AddressRoomBytes = -1.0;
// The two totals are in MiB, unlike the byte counts above, and are recomputed on process 0 by each
// report.
double Memory_TotalSimulation = 0.0;
double Memory_TotalEnvironment = 0.0;
double Memory_GridStart = 0.0;
double Memory_MasterTableBytes = 0.0;
bool Memory_FarFieldTerm = false;
bool Memory_SarTerm = false;

namespace {

// Sender and receiver both use this length, so the character message always fits its receive
// buffer.
constexpr int kHostNameField = 128;
// Multiplying by this turns bytes into MiB and dividing turns MiB into bytes: 3 / kMiB is 3145728.
constexpr double kMiB = 1.0 / 1024.0 / 1024.0;

// A mode-1 report has been made (its grid terms are counted once).
bool cellReportDone = false;

void workerEstimates(int mode) {
  Module_Args args;
  // The grid's terms (fields, layers, materials), once, before the first
  // mode-1 report's other terms.
  if (mode == 1 && !cellReportDone) {
    // Taken before the grid terms run, so it keeps the estimate as it stood without them.
    Memory_GridStart = Memory_EstimateBytes;
    args.mode = Memory_GridTerms;
    Module_Run(Module_Side::Worker, Module_Phase::Memory, args);
  }
  if (mode == 2) Parallel_EstimateExchange();
  // The modules' terms: the far field's in mode 1, the case tables' and the
  // outputs' in mode 2.
  if (mode == 1 || mode == 2) {
    args.mode = mode;
    Module_Run(Module_Side::Worker, Module_Phase::Memory, args);
  }
}

// Mode 0 measures the host's memory and the address space left; a report
// that comes without one (a reader driven on its own) measures them then.
bool availableMeasured = false;
void measureAvailable(int mode) {
  // Mode 0 always measures afresh; the other modes reuse the last reading, so memory allocated
  // between reports does not change the figure they judge by.
  if (mode != 0 && availableMeasured) return;
  Memory_AvailableBytes = Memory_AvailablePhysical();
  Memory_AddressRoomBytes = Memory_AddressRoom();
  availableMeasured = true;
}

// Returns only after the wait, so the referenced value needs to stay unchanged no longer than the
// call.
void sendDouble(const double& v, int tag) {
  MPI_Request request;
  Comm_Isend(&v, 1, MPI_DOUBLE, 0, tag, Mpi_ActiveComm, &request);
  Comm_Wait(&request);
}

// Tags 0 to 6 pair one by one with the receives in masterReceive; a value added, removed or
// retyped here needs the same change there.
void workerSend() {
  char host[kHostNameField];
  std::memset(host, 0, sizeof host);
  const std::string name = Comm_ProcessorName();
  // Copies at most 127 bytes into the zeroed buffer, so even a longer name arrives terminated.
  std::memcpy(host, name.c_str(), std::min<std::size_t>(name.size(), kHostNameField - 1));
  sendDouble(Memory_FarFieldBytes, 0);
  MPI_Request request;
  Comm_Isend(host, kHostNameField, MPI_CHAR, 0, 1, Mpi_ActiveComm, &request);
  Comm_Wait(&request);
  sendDouble(Memory_AvailableBytes, 2);
  sendDouble(Memory_EstimateBytes, 3);
  sendDouble(Memory_SarBytes, 4);
  sendDouble(Memory_OutputBytes, 5);
  sendDouble(Memory_AddressRoomBytes, 6);
}

std::vector<Memory_WorkerValues> masterReceive() {
  std::vector<Memory_WorkerValues> workers(static_cast<std::size_t>(Mpi_WorkerCount));
  for (int w = 0; w < Mpi_WorkerCount; ++w) {
    Memory_WorkerValues& v = workers[std::size_t(w)];
    // Rank 0 is the collecting process, so entry w belongs to rank w + 1; Memory_Report relies on
    // this when it names a process.
    const int rank = w + 1;
    char host[kHostNameField];
    Comm_Recv(&v.farField, 1, MPI_DOUBLE, rank, 0, Mpi_ActiveComm);
    Comm_Recv(host, kHostNameField, MPI_CHAR, rank, 1, Mpi_ActiveComm);
    host[kHostNameField - 1] = '\0';
    v.host = host;
    Comm_Recv(&v.available, 1, MPI_DOUBLE, rank, 2, Mpi_ActiveComm);
    Comm_Recv(&v.estimate, 1, MPI_DOUBLE, rank, 3, Mpi_ActiveComm);
    Comm_Recv(&v.sar, 1, MPI_DOUBLE, rank, 4, Mpi_ActiveComm);
    Comm_Recv(&v.output, 1, MPI_DOUBLE, rank, 5, Mpi_ActiveComm);
    Comm_Recv(&v.addressRoom, 1, MPI_DOUBLE, rank, 6, Mpi_ActiveComm);
  }
  return workers;
}

// The bytes a process maps beyond what it had at the start: its terms and,
// for a worker, the environment share.
double addressNeed(const Memory_WorkerValues& v) {
  // The sum is in bytes. The allowance is held in MiB, hence the division by kMiB.
  return v.farField + v.estimate + v.sar + v.output +
         (v.master ? 0.0 : double(Memory_ProcessAllowance) / kMiB);
}

std::FILE* summaryFile(std::FILE* given) {
  // An explicitly passed file wins over the run's own; the result may still be null, which the
  // caller tests.
  if (given) return given;
  return Run_SummaryFile;
}

}  // namespace

// ---- pieces ----

namespace {
// The value of a "Key:  N kB" line of a /proc file in bytes, or -1.
double procKiB(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The key must begin the line and include its colon, since the number is read directly after
    // it.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream words(line.substr(key.size()));
    double kib = 0.0;
    // The first matching line decides: if no number follows the key, the result is -1 and later
    // lines are not tried.
    return words >> kib ? kib * 1024.0 : -1.0;
  }
  return -1.0;
}
}  // namespace

double Memory_AvailablePhysical() {
  const double available = procKiB("/proc/meminfo", "MemAvailable:");
  // Zero is a valid reading; only a missing or unreadable entry, reported as -1, leads to the page
  // count below.
  if (available >= 0.0) return available;
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? double(pages) * double(size) : 0.0;
}

std::vector<Memory_HostRow> Memory_HostTable(const std::vector<Memory_WorkerValues>& workers) {
  std::map<std::string, Memory_HostRow> hosts;
  std::map<std::string, double> masterAvailable;
  for (const Memory_WorkerValues& v : workers) {
    Memory_HostRow& r = hosts[v.host];
    r.name = v.host;
    r.total += (v.farField + v.estimate + v.sar + v.output) * kMiB;
    // Process 0's entry adds to its host's total but not to the worker count or environment, so it
    // does not distort the average taken below.
    if (v.master) {
      masterAvailable[v.host] = v.available * kMiB;
      r.fieldUpdate += v.estimate * kMiB;
      r.output += v.output * kMiB;
      continue;
    }
    r.workers += 1;
    // Summed here and divided by the worker count later, because workers on one host each report
    // the same machine's memory: two readings of 8000 and 7800 give 7900, not 15800.
    r.available += v.available * kMiB;
    r.fieldUpdate += v.estimate * kMiB;
    r.farField += v.farField * kMiB;
    r.sar += v.sar * kMiB;
    r.output += v.output * kMiB;
    r.environment += double(Memory_ProcessAllowance);
  }
  std::vector<Memory_HostRow> rows;
  for (auto& entry : hosts) {
    // A host running only process 0 has no workers to divide by and takes that process's own
    // reading instead.
    if (entry.second.workers > 0)
      entry.second.available /= double(entry.second.workers);
    else
      entry.second.available = masterAvailable[entry.first];
    rows.push_back(entry.second);
  }
  return rows;
}

int Memory_HostVerdict(const Memory_HostRow& r) {
  // Above 2000 MiB the test is an absolute reserve: 3000 available with 2400 total and 200
  // environment leaves 400, under 500, so the verdict is 1. Exactly 2000 falls to the fraction
  // test below.
  if (r.available > 2000.0) return r.available - r.total - r.environment < 500.0 ? 1 : 0;
  return r.total + r.environment > r.available * double(Memory_FreeFraction) ? 2 : 0;
}

std::string Memory_StopMessage(int verdict) {
  char text[160];
  if (verdict == 1)
    std::snprintf(text, sizeof text,
                  "\nThere is not enough memory to run VEXO Solver, the memory needed is less than "
                  "500MB. Program exit \n");
  else
    std::snprintf(text, sizeof text,
                  "\nThere is not enough memory to run VEXO Solver, the memory needed is larger than "
                  "%d %% of free memory. Program exit \n",
                  int(Memory_FreeFraction * 100.0f));
  return text;
}

std::string Memory_StopMessage(int verdict, const Memory_HostRow& r) {
  char text[512];
  std::snprintf(text, sizeof text,
                "\nThere is not enough memory to run VEXO Solver, host %s needs %.3fMB (%.3fMB for "
                "the simulation, %.3fMB for the environment) and has %.3fMB available, %s. "
                "Program exit \n",
                r.name.c_str(), r.total + r.environment, r.total, r.environment, r.available,
                verdict == 1 ? "which would leave less than 500MB free"
                             : "more than the share of free memory a job may take");
  return text;
}

int Memory_AddressVerdict(const std::vector<Memory_WorkerValues>& workers) {
  for (std::size_t i = 0; i < workers.size(); ++i) {
    const Memory_WorkerValues& v = workers[i];
    // Without a limit there is nothing to exceed, so the entry is skipped.
    if (v.addressRoom < 0.0) continue;
    // Returns the index of the first process over its limit, not its rank; the caller converts it.
    if (addressNeed(v) > v.addressRoom) return int(i);
  }
  return -1;
}

// Takes bytes and prints MiB, whereas the host message receives a row already in MiB.
std::string Memory_AddressStopMessage(int rank, double neededBytes, double roomBytes) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\nThere is not enough memory to run VEXO Solver, process %d needs %.3fMB, more than "
                "the %.3fMB its address-space limit leaves. Program exit \n",
                rank, neededBytes * kMiB, roomBytes * kMiB);
  return text;
}

double Memory_AddressRoom() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1.0;
  // An unreadable size comes back as -1 and is raised to 0, which then treats the whole limit as
  // free.
  const double used = std::max(0.0, procKiB("/proc/self/status", "VmSize:"));
  const double room = double(limit.rlim_cur) - used;
  // Clamped at zero because a negative result would be read as no limit at all.
  return room > 0.0 ? room : 0.0;
}

void Memory_WriteSummary(std::FILE* f, int mode, const std::vector<Memory_HostRow>& rows,
                         double totalSimulation, double totalEnvironment, bool farFieldTerm,
                         bool sarTerm) {
  std::fprintf(f, "VEXO Solver memory usage summary : \n");
  std::fprintf(f, "Available memory in compute nodes:\n");
  for (const Memory_HostRow& r : rows)
    std::fprintf(f, "Host name : %s , available memory  %.3fMB\n", r.name.c_str(), r.available);
  for (const Memory_HostRow& r : rows) {
    std::fprintf(f, "\tHost summary: Memory needed for Field Update = %.3fMB, Output = %.3fMB",
                 r.fieldUpdate, r.output);
    // Far-field, SAR and total figures appear only in mode 2, and the first two only if their term
    // flag is set.
    if (mode == 2) {
      if (farFieldTerm) std::fprintf(f, ", Far Field = %.3fMB ", r.farField);
      if (sarTerm) std::fprintf(f, ", SAR = %.3fMB ", r.sar);
      std::fprintf(f, ", Total = %.3fMB\n ", r.total);
    }
  }
  std::fprintf(f, "\n");
  std::fprintf(f, "Total environment memory: %.3fMB \n\n", totalEnvironment);
  std::fprintf(f, "Total simulation memory : %.3fMB \n", totalSimulation);
}

void Memory_RewriteSummaryBlock(std::FILE* f, const std::function<void(std::FILE*)>& write) {
  const long offset = Summary_MemoryOffset;
  std::fflush(f);
  std::fseek(f, 0, SEEK_END);
  const long end = std::ftell(f);
  // Text after the old block starts here. With offset 100, old end 300 and file end 450, 150 bytes
  // are saved; if the new block ends at 340, they land at 340 to 490.
  const long from = std::max(Summary_MemoryEnd, offset);
  std::string tail;
  if (end > from) {
    tail.resize(std::size_t(end - from));
    std::fseek(f, from, SEEK_SET);
    // Shrinks the buffer to what was really read, so a short read does not write padding bytes
    // back.
    tail.resize(std::fread(&tail[0], 1, tail.size(), f));
  }
  // A later section is never shorter (the terms only grow), so nothing of
  // the previous one is left behind.
  std::fseek(f, offset, SEEK_SET);
  write(f);
  // Remembered for the next rewrite, and must be taken before the tail is written, or the tail
  // would count as part of the block.
  Summary_MemoryEnd = std::ftell(f);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fflush(f);
}

// ---- the report ----

void Memory_ReportBeforeCells() {
  // Every rank sets the flag in its first mode-1 report, so all of them skip or enter this one
  // together.
  if (!cellReportDone) Memory_Report(1);
}

void Memory_Report(int mode, std::FILE* summary) {
  measureAvailable(mode);
  if (Mpi_Rank != 0) {
    workerEstimates(mode);
    // Set after the estimates, because workerEstimates tests the flag to decide whether the grid
    // terms still have to run.
    if (mode == 1) cellReportDone = true;
    workerSend();
    int stop = 0;
    // Blocks until process 0 has judged all the figures, so no worker proceeds past a report that
    // ends the run.
    Comm_BcastInt(&stop, 1, 0, Mpi_ActiveComm);
    if (stop == 1) {
      Parallel_Finalize();
      std::exit(1);
    }
    return;
  }

  if (mode == 1) cellReportDone = true;
  Memory_TotalSimulation = 0.0;
  Memory_TotalEnvironment = 0.0;
  // Waits for all workers in rank order before anything is totalled.
  std::vector<Memory_WorkerValues> workers = masterReceive();
  // Process 0's own terms and the summary's sections.
  Memory_MasterTableBytes = 0.0;
  {
    Module_Args args;
    args.mode = mode;
    Module_Run(Module_Side::Master, Module_Phase::Memory, args);
  }
  // Runs before process 0's entry is appended, so the environment total covers workers only.
  for (const Memory_WorkerValues& v : workers) {
    Memory_TotalSimulation += (v.farField + v.estimate + v.sar + v.output) * kMiB;
    Memory_TotalEnvironment += double(Memory_ProcessAllowance);
  }
  // Process 0 holds the step and frequency tables as every worker does.
  if (mode == 2) {
    Memory_WorkerValues own;
    own.master = true;
    own.host = Comm_ProcessorName();
    own.estimate = Memory_MasterTableBytes;
    own.available = Memory_AvailableBytes;
    own.addressRoom = Memory_AddressRoomBytes;
    Memory_TotalSimulation += own.estimate * kMiB;
    // Appended last, which keeps the workers' index-to-rank mapping intact.
    workers.push_back(own);
  }
  const std::vector<Memory_HostRow> rows = Memory_HostTable(workers);

  int verdict = 0;
  Memory_HostRow failing;
  // Mode 0 sets no verdict and skips the address check, so it cannot stop the run.
  if (mode == 0) {
    for (const Memory_HostRow& r : rows)
      std::printf("\nAvailable memory in host %s: %.3fMB \n\n", r.name.c_str(), r.available);
  } else {
    std::printf("\n");
    for (const Memory_HostRow& r : rows) {
      if (mode == 1)
        std::printf("Host %s memory usage : Memory needed for Field Update, Far Field and Material "
                    "%.3fMB\n",
                    r.name.c_str(), r.total);
      else
        std::printf("Host %s memory usage : Total memory needed %.3fMB\n", r.name.c_str(), r.total);
      // The first failing host (in name order) chooses the message.
      const int v = Memory_HostVerdict(r);
      if (v && !verdict) {
        verdict = v;
        failing = r;
      }
    }
    if (mode == 1) {
      std::printf("Total memory needed in all hosts for Far Field and Material: %.3fMB \n\n",
                  Memory_TotalSimulation);
    } else {
      std::printf("Total simulation memory : %.3fMB \n", Memory_TotalSimulation);
      std::printf("Total environment memory: %.3fMB \n\n", Memory_TotalEnvironment);
    }
  }
  std::fflush(stdout);

  std::FILE* file = summaryFile(summary);
  if (file) {
    // Written before the stop decision, so the summary holds the figures even when the run ends
    // here.
    Memory_RewriteSummaryBlock(file, [&](std::FILE* f) {
      Memory_WriteSummary(f, mode, rows, Memory_TotalSimulation, Memory_TotalEnvironment,
                          Memory_FarFieldTerm, Memory_SarTerm);
    });
  }

  std::string message;
  if (verdict) {
    message = Memory_StopMessage(verdict, failing);
  } else if (mode != 0) {
    // Reached only if all hosts passed; a host failure takes precedence over a process limit.
    const int over = Memory_AddressVerdict(workers);
    if (over >= 0) {
      const Memory_WorkerValues& v = workers[std::size_t(over)];
      message = Memory_AddressStopMessage(v.master ? 0 : over + 1, addressNeed(v), v.addressRoom);
    }
  }
  int stop = message.empty() ? 0 : 1;
  // Sent even when the flag is 0, since each worker is waiting in the matching broadcast.
  Comm_BcastInt(&stop, 1, 0, Mpi_ActiveComm);
  if (stop) {
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    if (file) {
      std::fputs(message.c_str(), file);
      std::fflush(file);
    }
    Parallel_Finalize();
    std::exit(1);
  }
}
