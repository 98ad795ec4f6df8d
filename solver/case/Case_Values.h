// The values of the case records on the wire.  Process 0 sends (bcast...),
// the workers take them in the same order (recv...) on Mpi_ActiveComm.
// Every record reader and its receiver uses these, so the two sides make the
// same collective calls: one broadcast per call, with the same count and
// datatype on both sides.  (A value with another root, or a block of raw
// bytes, goes through the collective layer itself.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"

namespace CaseValue {

// ---- process 0 ----

inline void bcastInt(int v) { Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm); }
inline void bcastFloat(float v) { Comm_BcastFloat(&v, 1, 0, Mpi_ActiveComm); }
// One value as MPI_INT32_T.
inline void bcastInt32(int32_t v) { Comm_Bcast(&v, 1, MPI_INT32_T, 0, Mpi_ActiveComm); }

// n values in one broadcast (MPI_INT, MPI_INT32_T, MPI_FLOAT); n = 0 is a
// broadcast of no values.
void bcastInts(const int* v, int n);
void bcastInt32s(const std::vector<int32_t>& v);
void bcastFloats(const float* v, int n);
inline void bcastFloats(const std::vector<float>& v) { bcastFloats(v.data(), int(v.size())); }

// A name: kNameBytes bytes, zero padded, holding at most kNameBytes - 1
// characters of text, so that it always arrives terminated.
void bcastName(const char* text);

// ---- workers ----

inline int recvInt() {
  int v = 0;
  Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm);
  return v;
}

inline float recvFloat() {
  float v = 0.0f;
  Comm_BcastFloat(&v, 1, 0, Mpi_ActiveComm);
  return v;
}

inline int32_t recvInt32() {
  int32_t v = 0;
  Comm_Bcast(&v, 1, MPI_INT32_T, 0, Mpi_ActiveComm);
  return v;
}

// A count process 0 has checked against the file.  A negative count stops
// the job: "Worker <w>: negative <what> <n> received."
int recvCount(const char* what);

// The n values of one bcastInts, bcastInt32s or bcastFloats, into v (room
// for n) or a new vector.
void recvInts(int* v, int n);
std::vector<int32_t> recvInt32s(int n);
void recvFloats(float* v, int n);
std::vector<float> recvFloats(int n);

// The name of one bcastName: at most kNameBytes - 1 characters.
std::string recvName();

// ---- both sides ----

// Frees table and allocates a table of n floats (one at least);
// routine names the caller in the allocation failure message.
void replaceTable(float*& table, std::size_t n, const char* routine);

// Appends node at the end of the list that starts at head (linked by next).
template <class Node>
void append(Node*& head, Node* node) {
  Node** tail = &head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

}  // namespace CaseValue
