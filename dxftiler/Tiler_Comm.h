// The tiler's point-to-point messages and its one closing reduction over
// MPI_COMM_WORLD.  With VEXO_TRACE_DIR set, every call is recorded in
// "<dir>/trace.<rank>" in the trace format of the test runner's checker
// (kind, communicator, count, datatype, peer, tag); a receive records the
// count of the message it received.
#ifndef TILER_COMM_H
#define TILER_COMM_H

#include <mpi.h>

namespace TilerComm {

// After MPI_Init: opens the trace file when tracing is asked for.
void open();
// Before MPI_Finalize.
void close();

void send(const void* buffer, int count, MPI_Datatype type, int dest, int tag);
// Returns the sender.
int recv(void* buffer, int count, MPI_Datatype type, int source, int tag);
// Sum of value over all processes on process 0 (other processes get 0).
int sumOnZero(int value);

}  // namespace TilerComm

#endif
