#include "Solver_Fatal.h"

#include <mpi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string g_summaryPath;
}

void Solver_FatalSetSummaryFile(const char* path) { g_summaryPath = path ? path : ""; }

void Solver_Fatal(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  std::size_t n = std::char_traits<char>::length(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);

  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  MPI_Finalized(&finalised);
  int rank = 0;
  if (initialised && !finalised) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank == 0 && !g_summaryPath.empty()) {
    if (FILE* f = std::fopen(g_summaryPath.c_str(), "a")) {
      std::fprintf(f, "%s\n", text);
      std::fclose(f);
    }
  }
  if (initialised && !finalised) MPI_Abort(MPI_COMM_WORLD, 1);
  std::exit(1);
}

void Solver_Abort() {
  std::fflush(stdout);
  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  MPI_Finalized(&finalised);
  if (initialised && !finalised) MPI_Abort(MPI_COMM_WORLD, 1);
  std::exit(1);
}
