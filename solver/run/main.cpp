// VEXO_Solver: the time-domain field solver, started under MPI.
#include <QCoreApplication>

#include <xmmintrin.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Master_Run.h"
#include "frame/Cpu_Placement.h"
#include "frame/Parallel.h"
#include "base/Path_Field.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"
#include "Worker_Loop.h"

int main(int argc, char** argv) {
  Placement_RestartOnJobCpus(argv);

  // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
  _mm_setcsr(_mm_getcsr() | 0x8040);

  auto* app = new QCoreApplication(argc, argv);

  // Help is answered alone, by one process, also without mpirun.
  if (Options_HelpAsked(std::vector<std::string>(argv, argv + argc))) {
    Parallel_PrintOnce(argc, argv, Options_HelpText());
    delete app;
    return 0;
  }

  const int init = Parallel_Init(argc, argv);
  if (init == 0) Solver_Abort();  // the reason has been printed
  if (init == 2) {
    Parallel_Finalize();
    delete app;
    return 0;
  }

  if (Mpi_Rank == 0) {
    const std::string marker = std::string(Run_WorkDir) + "/" + "finish.win";
    std::remove(marker.c_str());
  }

  if (argc == 1) Solver_Fatal("No project file name was specified, program stop! \n");

  Solver_ParseOptions(argc, argv);
  Parallel_GroupHostsAndPin();

  // Process 0 ends with a non-zero status when result files could not be
  // written; it has left MPI by then.
  int status = 0;
  if (Mpi_Rank == 0) {
    status = Master_Run(argc, argv);
  } else {
    Run_ProjectPath = Comm_RecvPath(Mpi_ActiveComm);
    if (Worker_Run() == 2) {
      Parallel_Finalize();
      delete app;
      return 0;
    }
  }

  delete app;
  return status;
}
