// A small double-precision package for square sparse systems: the matrix
// SparseQMatrix (lines of (index, value) entries), the vector SolverVector,
// and the expression operations in which the conjugate-gradient iteration
// is written.
//
// Expressions: an operation that yields a vector returns a temporary, and
// the operation that consumes it destroys it.  Copies are avoided: Mul_SV
// makes a view that shares its operand's values, Asgn_VV takes over an
// owning temporary's array by exchange, and multipliers that are one cost
// nothing.
//
// Errors: the package never prints.  It keeps one process-wide error record
// (a code, the procedure's name, the objects' names); once a code is
// pending every package operation does nothing and gives a neutral answer
// (none for vectors, 1.0 for dot products and norms, 0.0 for components, ""
// and 0 for names and dimensions).  Nothing in the package clears it: its
// users test it (LinAlgError_Get) and end the process.  One thread at a
// time.
#pragma once

#include <cstdint>

// Error codes of the record.
enum {
  LinAlg_NoError = 0,
  LinAlg_AllocationFailed = 1,
  LinAlg_TemporaryChanged = 2,
  LinAlg_DimensionsDiffer = 3,
  LinAlg_IndexOutOfRange = 4,
  LinAlg_OutsideStoredTriangle = 5,
  LinAlg_LinesNotSorted = 8,
};

struct QEntry {
  uint64_t index;  // column (line order 0) or row (line order 1), 1..dim
  double value;
};

struct SparseQMatrix {
  char* name;
  uint64_t dim;
  // 1: one triangle stored.  By rows (line order 0) a line holds its
  // diagonal and the entries right of it; by columns (line order 1) its
  // diagonal and the entries above it, the diagonal last: the same
  // triangle either way, the upper one.
  int symmetric;
  int lineOrder;  // 0: line i is row i; 1: line i is column i
  int temporary;
  int useCount;
  double diagMultiplier;
  double upperMultiplier;
  double lowerMultiplier;
  int ownsData;
  uint64_t* lineLength;   // slots 1..dim
  QEntry** lineEntries;   // slots 1..dim
  int linesSorted;
  int diagonalLocated;
  QEntry** diagonalEntry;  // slots 1..dim: the diagonal entry or the shared zero entry
  int unitNullSpace;
  double* nullSpaceVector;  // slots 1..dim, normalised, or none
};

struct SolverVector {
  char* name;
  uint64_t dim;
  int temporary;
  int useCount;
  double multiplier;  // the vector stands for multiplier * values[i]
  int ownsData;
  double* values;  // slots 1..dim
};

// --- error record ---
void LinAlgError_Set(int code, const char* procedure, const char* object1, const char* object2,
                     const char* object3);
int LinAlgError_Get();
// The recorded procedure and object names ("" when absent).
const char* LinAlgError_Procedure();
const char* LinAlgError_Object(int k);  // k = 0, 1, 2
// One line naming the pending error: its code and meaning, the procedure
// and the objects.
const char* LinAlgError_Describe();

// --- matrices ---
void Q_Constr(SparseQMatrix* Q, const char* name, uint64_t dim, int symmetric, int lineOrder, int temporary,
              int ownsData);
void Q_Destroy(SparseQMatrix* Q);
const char* Q_GetName(const SparseQMatrix* Q);
uint64_t Q_GetDim(const SparseQMatrix* Q);
void Q_SetLen(SparseQMatrix* Q, uint64_t line, uint64_t length);
void Q_SetEntry(SparseQMatrix* Q, uint64_t line, uint64_t position, uint64_t index, double value);
void Q_SortEl(SparseQMatrix* Q);
void Q_FindDiagonal(SparseQMatrix* Q);
int Q_HasKernel(const SparseQMatrix* Q);
// Declares the right null space: spanned by the all-ones vector when k is
// none, otherwise by k (slots 1..dim, copied and normalised).
void Q_SetNullSpace(SparseQMatrix* Q, const double* k);
void Q_Lock(SparseQMatrix* Q);
void Q_Unlock(SparseQMatrix* Q);

// --- vectors ---
void V_Constr(SolverVector* v, const char* name, uint64_t dim, int temporary, int ownsData);
void V_Destroy(SolverVector* v);
const char* V_GetName(const SolverVector* v);
uint64_t V_GetDim(const SolverVector* v);
void V_SetCmp(SolverVector* v, uint64_t i, double value);
void V_SetAllCmp(SolverVector* v, double value);
double V_GetCmp(const SolverVector* v, uint64_t i);
void V_Lock(SolverVector* v);
void V_Unlock(SolverVector* v);
double V_Norm1(SolverVector* v);
double V_Norm2(SolverVector* v);

// --- expression operations ---
SolverVector* Asgn_VV(SolverVector* destination, SolverVector* source);
SolverVector* AddAsgn_VV(SolverVector* destination, SolverVector* source);
SolverVector* SubAsgn_VV(SolverVector* destination, SolverVector* source);
SolverVector* Add_VV(SolverVector* u, SolverVector* w);
SolverVector* Sub_VV(SolverVector* u, SolverVector* w);
SolverVector* Mul_SV(double s, SolverVector* v);
double Mul_VV(SolverVector* u, SolverVector* w);
SolverVector* Mul_QV(SparseQMatrix* Q, SolverVector* v);
SolverVector* OrthoRightKer_VQ(SolverVector* v, SparseQMatrix* Q);
