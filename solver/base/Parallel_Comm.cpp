#include "Parallel_Comm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

FILE* g_trace = nullptr;
bool g_traceChecked = false;
std::map<MPI_Comm, std::string>& commNames() {
  static std::map<MPI_Comm, std::string> names;
  return names;
}

FILE* traceFile() {
  if (g_traceChecked) return g_trace;
  if (!Comm_Running()) return nullptr;
  g_traceChecked = true;
  const char* dir = std::getenv("VEXO_TRACE_DIR");
  if (!dir || !*dir) return nullptr;
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  std::string path = std::string(dir) + "/trace." + std::to_string(rank);
  g_trace = std::fopen(path.c_str(), "w");
  return g_trace;
}

const char* commName(MPI_Comm comm) {
  if (comm == MPI_COMM_WORLD) return "world";
  auto it = commNames().find(comm);
  return it == commNames().end() ? "comm?" : it->second.c_str();
}

const char* typeName(MPI_Datatype t) {
  if (t == MPI_INT) return "int";
  if (t == MPI_FLOAT) return "float";
  if (t == MPI_DOUBLE) return "double";
  if (t == MPI_CHAR) return "char";
  if (t == MPI_BYTE) return "byte";
  if (t == MPI_UNSIGNED_CHAR) return "uchar";
  if (t == MPI_SHORT) return "short";
  if (t == MPI_LONG) return "long";
  if (t == MPI_LONG_LONG) return "longlong";
  if (t == MPI_INT32_T) return "int32";
  if (t == MPI_INT64_T) return "int64";
  if (t == MPI_UNSIGNED) return "unsigned";
  if (t == MPI_C_BOOL) return "bool";
  if (t == MPI_CXX_BOOL) return "bool";
  static char buf[MPI_MAX_OBJECT_NAME];
  int len = 0;
  MPI_Type_get_name(t, buf, &len);
  if (len > 0) return buf;
  int size = 0;
  MPI_Type_size(t, &size);
  std::snprintf(buf, sizeof buf, "type%d", size);
  return buf;
}

// Rank in MPI_COMM_WORLD of rank r of comm.
int worldRank(MPI_Comm comm, int r) {
  if (r == MPI_ANY_SOURCE || r == MPI_PROC_NULL || comm == MPI_COMM_WORLD) return r;
  MPI_Group g, w;
  MPI_Comm_group(comm, &g);
  MPI_Comm_group(MPI_COMM_WORLD, &w);
  int out = r;
  MPI_Group_translate_ranks(g, 1, &r, w, &out);
  MPI_Group_free(&g);
  MPI_Group_free(&w);
  return out;
}

void trace(const char* kind, MPI_Comm comm, int count, MPI_Datatype type, int peer, bool hasPeer,
           int tag, bool hasTag) {
  FILE* f = traceFile();
  if (!f) return;
  char peerText[16] = "-", tagText[16] = "-";
  if (hasPeer) std::snprintf(peerText, sizeof peerText, "%d", worldRank(comm, peer));
  if (hasTag) std::snprintf(tagText, sizeof tagText, "%d", tag);
  std::fprintf(f, "%s %s %d %s %s %s\n", kind, commName(comm), count, typeName(type), peerText,
               tagText);
  std::fflush(f);
}

// ---- the sleeping wait of process 0 ----
bool g_sleepingWait = false;
bool g_processZero = false;

std::map<MPI_Comm, bool>& holdsZeroCache() {
  static std::map<MPI_Comm, bool> cache;
  return cache;
}

// Whether process 0 (rank 0 of MPI_COMM_WORLD) is a member of comm; every
// member of comm gets the same answer.
bool holdsProcessZero(MPI_Comm comm) {
  if (comm == MPI_COMM_WORLD) return true;
  auto it = holdsZeroCache().find(comm);
  if (it != holdsZeroCache().end()) return it->second;
  MPI_Group g, w;
  MPI_Comm_group(comm, &g);
  MPI_Comm_group(MPI_COMM_WORLD, &w);
  const int zero = 0;
  int inComm = MPI_UNDEFINED;
  MPI_Group_translate_ranks(w, 1, &zero, g, &inComm);
  MPI_Group_free(&g);
  MPI_Group_free(&w);
  return holdsZeroCache()[comm] = inComm != MPI_UNDEFINED;
}

// Where process 0 sleeps while it waits for the workers to compute, with the
// sleeping wait on: in the barriers (the workers' set-up ends in one) and the
// minima and maxima of doubles (the workers' half-step times) on a
// communicator that holds process 0, and in its receives and waits.  Every member makes these as
// nonblocking calls, since MPI matches a nonblocking collective only with a
// nonblocking one.  The other calls stay blocking: process 0 is the root of
// the broadcasts, and the source and output reductions come right after a
// half step, so that process 0 waits little in them; Open MPI's nonblocking
// calls also cost more when process 0 and a worker thread share a CPU.  A
// minimum or maximum picks one of the values whatever the order, so the
// nonblocking reduction gives the same result (the times are never a NaN or
// a negative zero, which could make the pick depend on the order), while a
// floating-point sum may be added in another order by it.
bool sleepsIn(MPI_Comm comm) { return g_sleepingWait && holdsProcessZero(comm); }

bool sleepsInReduce(MPI_Datatype type, MPI_Op op, MPI_Comm comm) {
  return type == MPI_DOUBLE && (op == MPI_MIN || op == MPI_MAX) && sleepsIn(comm);
}

// How long process 0's waits only test their requests before they pause
// between the tests (Comm_SetTestingTime).
double g_testingSeconds = 1e-3;

// Process 0's wait for count requests (statuses: count of them, or
// MPI_STATUSES_IGNORE).  For the testing time it only tests them (a test that
// finds nothing to do yields the CPU, see Comm_Init); then it sleeps between
// the tests, a tenth of the time waited so far and at most 1 ms, so that it
// is late by at most that much when the workers are done.
void sleepUntilDone(int count, MPI_Request* requests, MPI_Status* statuses) {
  using Clock = std::chrono::steady_clock;
  const Clock::duration testing = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(g_testingSeconds));
  constexpr Clock::duration kLongestPause = std::chrono::milliseconds(1);
  int done = 0;
  MPI_Testall(count, requests, &done, statuses);
  const Clock::time_point start = Clock::now();
  while (!done) {
    const Clock::duration waited = Clock::now() - start;
    if (waited >= testing) std::this_thread::sleep_for(std::min(waited / 10, kLongestPause));
    MPI_Testall(count, requests, &done, statuses);
  }
}

// Whether this process waits by sleeping: process 0 with the sleeping wait
// on.
bool sleepsHere() { return g_sleepingWait && g_processZero; }

// Process 0's wait for one request, with MPI's status argument.
void sleepUntilDone(MPI_Request* request, MPI_Status* status) {
  sleepUntilDone(1, request, status == MPI_STATUS_IGNORE ? MPI_STATUSES_IGNORE : status);
}

// Completes a collective that every member of its communicator started as a
// nonblocking call.
void completeCollective(MPI_Request* request) {
  if (g_processZero)
    sleepUntilDone(request, MPI_STATUS_IGNORE);
  else
    MPI_Wait(request, MPI_STATUS_IGNORE);
}

}  // namespace

void Comm_SetTestingTime(double seconds) { g_testingSeconds = seconds > 0.0 ? seconds : 0.0; }

void Comm_SetSleepingWait(bool on) {
  g_sleepingWait = on;
  int rank = -1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  g_processZero = rank == 0;
}

void Comm_Register(MPI_Comm comm, const char* name) {
  commNames()[comm] = name;
  if (FILE* f = traceFile()) {
    int rank = 0, size = 0;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    std::fprintf(f, "# comm %s %d %d\n", name, rank, size);
    std::fflush(f);
  }
}
void Comm_Unregister(MPI_Comm comm) { commNames().erase(comm); }

bool Comm_TraceEnabled() { return traceFile() != nullptr; }

void Comm_TraceNote(const char* text) {
  if (FILE* f = traceFile()) {
    std::fprintf(f, "# %s\n", text);
    std::fflush(f);
  }
}

void Comm_TraceClose() {
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
}

void Comm_Bcast(void* buf, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  trace("bcast", comm, count, type, root, true, 0, false);
  MPI_Bcast(buf, count, type, root, comm);
}

void Comm_Reduce(const void* send, void* recv, int count, MPI_Datatype type, MPI_Op op, int root,
                 MPI_Comm comm) {
  trace("reduce", comm, count, type, root, true, 0, false);
  if (!sleepsInReduce(type, op, comm)) {
    MPI_Reduce(send, recv, count, type, op, root, comm);
    return;
  }
  MPI_Request request;
  MPI_Ireduce(send, recv, count, type, op, root, comm, &request);
  completeCollective(&request);
}

void Comm_Allreduce(const void* send, void* recv, int count, MPI_Datatype type, MPI_Op op,
                    MPI_Comm comm) {
  trace("allreduce", comm, count, type, 0, false, 0, false);
  MPI_Allreduce(send, recv, count, type, op, comm);
}

void Comm_Gather(const void* send, int sendCount, MPI_Datatype sendType, void* recv,
                 int recvCount, MPI_Datatype recvType, int root, MPI_Comm comm) {
  trace("gather", comm, sendCount, sendType, root, true, 0, false);
  MPI_Gather(send, sendCount, sendType, recv, recvCount, recvType, root, comm);
}

void Comm_Allgather(const void* send, int sendCount, MPI_Datatype sendType, void* recv,
                    int recvCount, MPI_Datatype recvType, MPI_Comm comm) {
  trace("allgather", comm, sendCount, sendType, 0, false, 0, false);
  MPI_Allgather(send, sendCount, sendType, recv, recvCount, recvType, comm);
}

void Comm_Barrier(MPI_Comm comm) {
  trace("barrier", comm, 0, MPI_BYTE, 0, false, 0, false);
  if (!sleepsIn(comm)) {
    MPI_Barrier(comm);
    return;
  }
  MPI_Request request;
  MPI_Ibarrier(comm, &request);
  completeCollective(&request);
}

void Comm_Send(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm) {
  trace("send", comm, count, type, dest, true, tag, true);
  MPI_Send(buf, count, type, dest, tag, comm);
}

void Comm_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
               MPI_Status* status) {
  trace("recv", comm, count, type, source, true, tag, true);
  if (!sleepsHere()) {
    MPI_Recv(buf, count, type, source, tag, comm, status);
    return;
  }
  MPI_Request request;
  MPI_Irecv(buf, count, type, source, tag, comm, &request);
  sleepUntilDone(&request, status);
}

void Comm_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm,
                MPI_Request* request) {
  trace("send", comm, count, type, dest, true, tag, true);
  MPI_Isend(buf, count, type, dest, tag, comm, request);
}

void Comm_Irecv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
                MPI_Request* request) {
  trace("recv", comm, count, type, source, true, tag, true);
  MPI_Irecv(buf, count, type, source, tag, comm, request);
}

void Comm_Wait(MPI_Request* request, MPI_Status* status) {
  if (sleepsHere())
    sleepUntilDone(request, status);
  else
    MPI_Wait(request, status);
}

void Comm_Waitall(int count, MPI_Request* requests, MPI_Status* statuses) {
  if (sleepsHere())
    sleepUntilDone(count, requests, statuses);
  else
    MPI_Waitall(count, requests, statuses);
}

// ---- the job, its communicators and datatypes ----

bool Comm_Init(int& argc, char**& argv) {
  // Open MPI's blocking calls poll without pause unless told to yield the CPU
  // between polls.  Process 0 shares its CPU with a worker's first thread,
  // which waits in MPI for process 0's broadcasts and barriers: if either
  // side spun, the other would run only when the scheduler takes the CPU
  // away from the spinner.  The user's own choice (the variable, or mpirun's
  // --mca, which sets it) is kept.
  setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
  return MPI_Init(&argc, &argv) == MPI_SUCCESS;
}

bool Comm_Running() {
  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  MPI_Finalized(&finalised);
  return initialised && !finalised;
}

void Comm_Finalize() { MPI_Finalize(); }

int Comm_Rank(MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  return rank;
}

int Comm_Size(MPI_Comm comm) {
  int size = 1;
  MPI_Comm_size(comm, &size);
  return size;
}

MPI_Group Comm_Group(MPI_Comm comm) {
  MPI_Group group = MPI_GROUP_NULL;
  MPI_Comm_group(comm, &group);
  return group;
}

MPI_Group Comm_GroupIncl(MPI_Group group, int count, const int* ranks) {
  MPI_Group out = MPI_GROUP_NULL;
  MPI_Group_incl(group, count, ranks, &out);
  return out;
}

void Comm_GroupFree(MPI_Group& group) { MPI_Group_free(&group); }

MPI_Comm Comm_Create(MPI_Comm comm, MPI_Group group) {
  MPI_Comm out = MPI_COMM_NULL;
  MPI_Comm_create(comm, group, &out);
  return out;
}

void Comm_Free(MPI_Comm& comm) {
  holdsZeroCache().erase(comm);
  MPI_Comm_free(&comm);
}

std::string Comm_ProcessorName() {
  char name[MPI_MAX_PROCESSOR_NAME + 1];
  std::memset(name, 0, sizeof name);
  int length = 0;
  MPI_Get_processor_name(name, &length);
  if (length < 0) length = 0;
  if (length > MPI_MAX_PROCESSOR_NAME) length = MPI_MAX_PROCESSOR_NAME;
  name[length] = '\0';
  return name;
}

double Comm_Wtime() { return MPI_Wtime(); }

MPI_Datatype Comm_TypeStruct(int count, const int* lengths, const MPI_Aint* displacements,
                             const MPI_Datatype* types, MPI_Aint extent) {
  MPI_Datatype raw = MPI_DATATYPE_NULL, sized = MPI_DATATYPE_NULL;
  MPI_Type_create_struct(count, lengths, displacements, types, &raw);
  MPI_Type_create_resized(raw, 0, extent, &sized);
  MPI_Type_free(&raw);
  MPI_Type_commit(&sized);
  return sized;
}

void Comm_TypeFree(MPI_Datatype& type) {
  if (type != MPI_DATATYPE_NULL) MPI_Type_free(&type);
}
