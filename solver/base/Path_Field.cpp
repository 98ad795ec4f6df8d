#include "Path_Field.h"

#include <cstring>

#include "Parallel_Comm.h"
#include "Solver_Fatal.h"

void Comm_CheckPathFits(const std::string& path, const char* what) {
  if (path.size() >= std::size_t(Comm_PathFieldBytes))
    Solver_Fatal("The %s path %s is %zu characters long; at most %d fit, program exit!\n", what,
                 path.c_str(), path.size(), Comm_PathFieldBytes - 1);
}

void Comm_BcastPath(const std::string& path, const char* what, MPI_Comm comm) {
  Comm_CheckPathFits(path, what);
  char field[Comm_PathFieldBytes] = {};
  std::memcpy(field, path.data(), path.size());
  Comm_BcastChar(field, Comm_PathFieldBytes, 0, comm);
}

std::string Comm_RecvPath(MPI_Comm comm) {
  char field[Comm_PathFieldBytes] = {};
  Comm_BcastChar(field, Comm_PathFieldBytes, 0, comm);
  field[Comm_PathFieldBytes - 1] = '\0';
  return field;
}
