#include "Case_Values.h"

#include <algorithm>
#include <cstring>

#include "format/Case_Records.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Fatal.h"

namespace CaseValue {

using CaseRecord::kNameBytes;

namespace {

// A broadcast of n values in place; n = 0 still makes the call.
template <class T>
void bcastInPlace(T* v, int n, MPI_Datatype type) {
  T dummy{};
  Comm_Bcast(n > 0 ? v : &dummy, n, type, 0, Mpi_ActiveComm);
}

}  // namespace

// ---- process 0 ----

void bcastInts(const int* v, int n) { bcastInPlace(const_cast<int*>(v), n, MPI_INT); }

void bcastInt32s(const std::vector<int32_t>& v) {
  bcastInPlace(const_cast<int32_t*>(v.data()), int(v.size()), MPI_INT32_T);
}

void bcastFloats(const float* v, int n) { bcastInPlace(const_cast<float*>(v), n, MPI_FLOAT); }

void bcastName(const char* text) {
  char field[kNameBytes];
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, std::min(std::strlen(text), std::size_t(kNameBytes - 1)));
  Comm_BcastChar(field, kNameBytes, 0, Mpi_ActiveComm);
}

// ---- workers ----

int recvCount(const char* what) {
  const int n = recvInt();
  if (n < 0) Solver_Fatal("Worker %d: negative %s %d received.", Mpi_WorkerIndex, what, n);
  return n;
}

void recvInts(int* v, int n) { bcastInPlace(v, n, MPI_INT); }

std::vector<int32_t> recvInt32s(int n) {
  std::vector<int32_t> v(std::size_t(std::max(n, 0)));
  bcastInPlace(v.data(), n, MPI_INT32_T);
  return v;
}

void recvFloats(float* v, int n) { bcastInPlace(v, n, MPI_FLOAT); }

std::vector<float> recvFloats(int n) {
  std::vector<float> v(std::size_t(std::max(n, 0)));
  bcastInPlace(v.data(), n, MPI_FLOAT);
  return v;
}

std::string recvName() {
  char field[kNameBytes];
  std::memset(field, 0, sizeof field);
  Comm_BcastChar(field, kNameBytes, 0, Mpi_ActiveComm);
  field[kNameBytes - 1] = 0;
  return std::string(field);
}

// ---- both sides ----

void replaceTable(float*& table, std::size_t n, const char* routine) {
  Array_Free1D(table);
  table = static_cast<float*>(Array_Allocate1D(n > 0 ? n : 1, Array_Float));
  if (!table) Memory_AllocationError(routine);
}

}  // namespace CaseValue
