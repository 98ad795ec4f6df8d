#include "Worker_Run.h"

#include "Parallel.h"
#include "Parallel_Comm.h"

int Worker_Run() {
  // The case receiver and the time loops attach here.
  Comm_Barrier(Mpi_ActiveComm);
  Parallel_FreeCommunicators();
  Parallel_Finalize();
  return 0;
}
