// Single values of the case records, sent by process 0 and taken by the
// workers in the same order on Mpi_ActiveComm.  Every record reader and its
// receiver uses these, so the two sides make the same collective calls.
#pragma once

#include "Parallel.h"
#include "Parallel_Comm.h"

namespace CaseValue {

inline void bcastInt(int v) { Comm_BcastInt(&v, 1, 0, Mpi_ActiveComm); }
inline void bcastFloat(float v) { Comm_BcastFloat(&v, 1, 0, Mpi_ActiveComm); }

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

}  // namespace CaseValue
