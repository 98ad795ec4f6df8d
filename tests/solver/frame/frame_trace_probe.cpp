// A job whose processes make the same broadcasts except one: process 1
// names a different datatype of the same size.  MPI runs it through, the
// collective-call trace check must not.
//   frame_trace_probe agree | mismatch
#include <mpi.h>

#include <cstring>

#include "base/Parallel_Comm.h"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  const bool mismatch = argc > 1 && std::strcmp(argv[1], "mismatch") == 0;
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  Comm_Register(MPI_COMM_WORLD, "world");
  int value = 7;
  Comm_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
  float same = 1.0f;
  Comm_Bcast(&same, 1, (mismatch && rank == 1) ? MPI_INT : MPI_FLOAT, 0, MPI_COMM_WORLD);
  Comm_Barrier(MPI_COMM_WORLD);
  Comm_TraceClose();
  MPI_Finalize();
  return 0;
}
