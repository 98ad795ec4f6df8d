/*
 * Passes messages between the ranks of MPI_COMM_WORLD and, while a trace file is open, logs each
 * call in it. MPI must be initialised before open, which asks for the rank to name the file.
 */
#include "Tiler_Comm.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace TilerComm {

namespace {

// Null while tracing is off; trace then returns at once.
FILE* g_trace = nullptr;

const char* typeName(MPI_Datatype t) {
  if (t == MPI_INT) return "int";
  if (t == MPI_DOUBLE) return "double";
  if (t == MPI_CHAR) return "char";
  if (t == MPI_PACKED) return "packed";
  if (t == MPI_BYTE) return "byte";
  return "type?";
}

void trace(const char* kind, int count, MPI_Datatype type, const char* peer, const char* tag) {
  if (!g_trace) return;
  std::fprintf(g_trace, "%s world %d %s %s %s\n", kind, count, typeName(type), peer, tag);
  // Flushed per line, so the record survives an abort. A line reads "send world 3 double 1 7".
  std::fflush(g_trace);
}

}  // namespace

void open() {
  const char* dir = std::getenv("VEXO_TRACE_DIR");
  if (!dir || !*dir || g_trace) return;
  int rank = 0, size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  g_trace = std::fopen((std::string(dir) + "/trace." + std::to_string(rank)).c_str(), "w");
  if (g_trace) {
    std::fprintf(g_trace, "# comm world %d %d\n", rank, size);
    std::fflush(g_trace);
  }
}

void close() {
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
}

void send(const void* buffer, int count, MPI_Datatype type, int dest, int tag) {
  // Logged before the call, so a send that blocks is still on record.
  trace("send", count, type, std::to_string(dest).c_str(), std::to_string(tag).c_str());
  MPI_Send(buffer, count, type, dest, tag, MPI_COMM_WORLD);
}

int recv(void* buffer, int count, MPI_Datatype type, int source, int tag) {
  MPI_Status status;
  MPI_Recv(buffer, count, type, source, tag, MPI_COMM_WORLD, &status);
  int received = count;
  // The count that arrived may be smaller than the buffer's, so recv logs afterwards.
  MPI_Get_count(&status, type, &received);
  trace("recv", received, type, std::to_string(source).c_str(), std::to_string(tag).c_str());
  return status.MPI_SOURCE;
}

int sumOnZero(int value) {
  trace("reduce", 1, MPI_INT, "0", "-");
  int sum = 0;
  MPI_Reduce(&value, &sum, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
  // Only rank 0 gets the total; other ranks return 0.
  return sum;
}

}  // namespace TilerComm
