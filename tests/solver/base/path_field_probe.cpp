// Process 0 broadcasts result paths, the others receive them.
//   path_field_probe fit   -- a short path and one of 1023 characters arrive
//                             whole on every process (one broadcast each)
//   path_field_probe long  -- a path of 1024 characters stops the job on
//                             process 0 before its broadcast, naming it
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  const bool tooLong = argc > 1 && std::strcmp(argv[1], "long") == 0;
  const int rank = Comm_Rank(MPI_COMM_WORLD);
  Comm_Register(MPI_COMM_WORLD, "world");
  const std::string paths[2] = {
      "/out/Field_on_Plane_Freq/Field_on_Plane_Freq0.dat",
      "/out/" + std::string(std::size_t(Comm_PathFieldBytes - 6 + (tooLong ? 1 : 0)), 'p')};
  int bad = 0;
  for (const std::string& path : paths) {
    if (rank == 0) {
      Comm_BcastPath(path, "probe result file", MPI_COMM_WORLD);
    } else if (Comm_RecvPath(MPI_COMM_WORLD) != path) {
      std::printf("process %d: the path of %zu characters did not arrive whole\n", rank, path.size());
      bad = 1;
    }
  }
  int anyBad = 0;
  Comm_Allreduce(&bad, &anyBad, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (rank == 0 && anyBad == 0) std::printf("path_field_probe: every path arrived whole\n");
  Comm_TraceClose();
  MPI_Finalize();
  return anyBad;
}
