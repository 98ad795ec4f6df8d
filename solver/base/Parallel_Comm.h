// The solver's one door to MPI message passing.
//
// Every broadcast, reduction, barrier and point-to-point transfer of the
// solver goes through these wrappers.  When the environment variable
// VEXO_TRACE_DIR names a folder, each call appends one line to
// "<dir>/trace.<world rank>":
//
//     <kind> <comm> <count> <datatype> <root|peer|-> <tag|->
//
// where <comm> is the name given to Comm_Register ("active", "worker", ...),
// <count> is the element count, and <root|peer> is a rank of MPI_COMM_WORLD
// so that traces of different communicators can be compared.  The checker
// in tests/support compares the traces of all processes of a job: the
// collective sequences of each communicator must agree and every send must
// have its receive.
#pragma once

#include <mpi.h>
#include <cstddef>
#include <string>

// Names a communicator in the trace.  Unregistered communicators are
// traced as "comm?".
void Comm_Register(MPI_Comm comm, const char* name);
void Comm_Unregister(MPI_Comm comm);

// True when tracing is switched on for this process.
bool Comm_TraceEnabled();
// Writes a free-form marker line ("# text") into the trace.
void Comm_TraceNote(const char* text);
// Closes the trace file (called before MPI_Finalize).
void Comm_TraceClose();

// The sleeping wait of process 0 (on with --with-sleep, the default; every
// process switches it at the same point, after the command line).  Process 0
// waits inside these calls while the workers compute, and shares a CPU with
// a worker thread.  Every process's blocking calls yield the CPU between
// polls (Comm_Init); with the wait on, process 0 also sleeps in the waits
// that can last long: the barriers and the minima and maxima of doubles (the
// workers' half-step times) on its communicators, which every member then
// makes as nonblocking calls (MPI matches a nonblocking collective only with
// a nonblocking one), and its receives and waits.  The traces do not change.
void Comm_SetSleepingWait(bool on);
// How long process 0's sleeping waits inside MPI only test (and yield the
// CPU) before they start to pause between the tests; 1 ms at start.  A
// pause may make process 0 late by up to a millisecond, which the workers
// would wait for at every step when their steps are short.
void Comm_SetTestingTime(double seconds);

void Comm_Bcast(void* buf, int count, MPI_Datatype type, int root, MPI_Comm comm);
void Comm_Reduce(const void* send, void* recv, int count, MPI_Datatype type, MPI_Op op,
                 int root, MPI_Comm comm);
void Comm_Allreduce(const void* send, void* recv, int count, MPI_Datatype type, MPI_Op op,
                    MPI_Comm comm);
void Comm_Gather(const void* send, int sendCount, MPI_Datatype sendType, void* recv,
                 int recvCount, MPI_Datatype recvType, int root, MPI_Comm comm);
void Comm_Allgather(const void* send, int sendCount, MPI_Datatype sendType, void* recv,
                    int recvCount, MPI_Datatype recvType, MPI_Comm comm);
void Comm_Barrier(MPI_Comm comm);

void Comm_Send(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm);
void Comm_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
               MPI_Status* status = MPI_STATUS_IGNORE);
void Comm_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm,
                MPI_Request* request);
void Comm_Irecv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
                MPI_Request* request);
void Comm_Wait(MPI_Request* request, MPI_Status* status = MPI_STATUS_IGNORE);
void Comm_Waitall(int count, MPI_Request* requests, MPI_Status* statuses = MPI_STATUSES_IGNORE);

// ---- the job, its communicators and datatypes ----
// The rest of the solver's MPI calls, here so that no other folder calls MPI
// itself.  They move no data and are not traced (the communicator creation
// is collective over its parent, at the same point on every member).
bool Comm_Init(int& argc, char**& argv);  // false when MPI_Init fails
bool Comm_Running();                      // initialised and not yet finalised
void Comm_Finalize();
int Comm_Rank(MPI_Comm comm);
int Comm_Size(MPI_Comm comm);
MPI_Group Comm_Group(MPI_Comm comm);
MPI_Group Comm_GroupIncl(MPI_Group group, int count, const int* ranks);
void Comm_GroupFree(MPI_Group& group);
MPI_Comm Comm_Create(MPI_Comm comm, MPI_Group group);
void Comm_Free(MPI_Comm& comm);
// The host name MPI reports for this process.
std::string Comm_ProcessorName();
double Comm_Wtime();
// A committed struct datatype of the given blocks, resized to extent bytes.
MPI_Datatype Comm_TypeStruct(int count, const int* lengths, const MPI_Aint* displacements,
                             const MPI_Datatype* types, MPI_Aint extent);
// Frees a datatype; a null one is left as it is.
void Comm_TypeFree(MPI_Datatype& type);

// Typed conveniences used throughout the case protocol.
inline void Comm_BcastInt(int* v, int count, int root, MPI_Comm comm) {
  Comm_Bcast(v, count, MPI_INT, root, comm);
}
inline void Comm_BcastFloat(float* v, int count, int root, MPI_Comm comm) {
  Comm_Bcast(v, count, MPI_FLOAT, root, comm);
}
inline void Comm_BcastDouble(double* v, int count, int root, MPI_Comm comm) {
  Comm_Bcast(v, count, MPI_DOUBLE, root, comm);
}
inline void Comm_BcastChar(char* v, int count, int root, MPI_Comm comm) {
  Comm_Bcast(v, count, MPI_CHAR, root, comm);
}
