/*
 * Vectors and sparse matrices with deferred scalar factors, combined by operations that stand for
 * expressions such as d = a * x + y. An operation returns a new temporary or the changed
 * destination, and its Held guard counts uses, so a temporary operand goes away with the operation
 * that consumes it. Failures go to one shared record; while its code is non-zero the operations
 * return early, so a chain of calls can run through before the caller tests LinAlgError_Get.
 * Lines, indices and components count from 1. Mul_QV sorts the lines and then locates the diagonal
 * before multiplying, and changing a line cancels both states.
 */
#include "Solver_Package.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr double kOneTolerance = 10 * DBL_EPSILON;  // 2.220446049250313e-15
constexpr double kNegligible = 10 * DBL_MIN;        // 2.2250738585072014e-307

bool isOne(double m) { return std::fabs(m - 1.0) < kOneTolerance; }
bool negligible(double v) { return std::fabs(v) < kNegligible; }

// The shared zero entry: new lines are filled with copies of it, and a line
// without a diagonal entry refers to it.
QEntry g_zeroEntry = {0, 0.0};

struct ErrorRecord {
  int code = 0;
  char* procedure = nullptr;  // owned unless procedureUnknown
  bool procedureUnknown = false;
  char* objects[3] = {nullptr, nullptr, nullptr};
};
ErrorRecord g_error;

char* copyText(const char* text) {
  const std::size_t n = std::strlen(text);
  char* c = static_cast<char*>(std::malloc(n + 1));
  if (c) std::memcpy(c, text, n + 1);
  return c;
}

// Uninitialised memory for count elements, or null. The division catches a byte count that would
// overflow, and at least 1 byte is requested because malloc(0) may return null, which would read
// as a failure.
template <typename T>
T* allocate(uint64_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(std::malloc(std::max<std::size_t>(1, std::size_t(count) * sizeof(T))));
}

// Stays true until LinAlgError_Set stores the code 0.
bool pending() { return g_error.code != 0; }

const char* nameOf(const SolverVector* v) { return v && v->name ? v->name : ""; }
const char* nameOf(const SparseQMatrix* q) { return q && q->name ? q->name : ""; }

// Holds the operands of an expression operation: locked on entry, unlocked
// (and so destroyed when temporary) on exit.
class Held {
 public:
  // An operand used twice is counted twice: for t + t with a fresh temporary t the count rises to
  // 2 and falls back to 0, so t is destroyed once, at the last unlock.
  Held(SparseQMatrix* q, SolverVector* a, SolverVector* b) : q_(q), a_(a), b_(b) {
    Q_Lock(q_);
    V_Lock(a_);
    V_Lock(b_);
  }
  ~Held() {
    V_Unlock(b_);
    V_Unlock(a_);
    Q_Unlock(q_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SparseQMatrix* q_;
  SolverVector* a_;
  SolverVector* b_;
};

// A new temporary vector of the given dimension, named by the format;
// owning its values when owns is 1.  Records error 1 for the procedure and
// returns none when its structure cannot be allocated.
SolverVector* newTemporary(const char* procedure, const char* object1, const char* object2, uint64_t dim, int owns,
                           const char* format, const char* a, const char* b, double scalar = 0.0) {
  SolverVector* r = static_cast<SolverVector*>(std::malloc(sizeof(SolverVector)));
  // Room for the names plus the fixed text. "(%s) * (%s)" adds 7 characters and the end mark,
  // within 10; a factor such as -1.00000e-100 takes 13, with its operator, brackets and end mark
  // 19, within 20.
  const std::size_t room = std::strlen(a) + (b ? std::strlen(b) + 10 : 20);
  char local[256];
  char* buffer = room <= sizeof local ? local : static_cast<char*>(std::malloc(room));
  if (!r || !buffer) {
    std::free(r);
    if (buffer != local) std::free(buffer);
    LinAlgError_Set(LinAlg_AllocationFailed, procedure, object1, object2, nullptr);
    return nullptr;
  }
  if (b)
    std::snprintf(buffer, room, format, a, b);
  else
    std::snprintf(buffer, room, format, scalar, a);
  // V_Constr may record an error and leave the values null although r is returned, so callers test
  // pending() as well as r.
  V_Constr(r, buffer, dim, 1, owns);
  if (buffer != local) std::free(buffer);
  return r;
}

// The checks of the assigning operations: a temporary destination is error
// 2, different dimensions error 3 (left pending when both hold).
bool assignable(const char* procedure, SolverVector* d, SolverVector* s) {
  bool ok = true;
  if (d->temporary) {
    LinAlgError_Set(LinAlg_TemporaryChanged, procedure, nameOf(d), nameOf(s), nullptr);
    ok = false;
  }
  if (d->dim != s->dim) {
    LinAlgError_Set(LinAlg_DimensionsDiffer, procedure, nameOf(d), nameOf(s), nullptr);
    ok = false;
  }
  return ok;
}

// destination += sign * m * source, m the source's multiplier.
SolverVector* accumulate(const char* procedure, SolverVector* d, SolverVector* s, double sign) {
  Held held(nullptr, d, s);
  if (pending()) return nullptr;
  if (!assignable(procedure, d, s)) return nullptr;
  double* x = d->values;
  const double* y = s->values;
  const uint64_t n = d->dim;
  if (isOne(s->multiplier)) {
    if (sign > 0)
      for (uint64_t i = 1; i <= n; ++i) x[i] = x[i] + y[i];
    else
      for (uint64_t i = 1; i <= n; ++i) x[i] = x[i] - y[i];
  } else {
    // d and s may share one array, as in d += 2 * d: each element is read before it is written, so
    // 3 becomes 3 + 2 * 3 = 9.
    const double m = s->multiplier;
    if (sign > 0)
      for (uint64_t i = 1; i <= n; ++i) x[i] = x[i] + m * y[i];
    else
      for (uint64_t i = 1; i <= n; ++i) x[i] = x[i] - m * y[i];
  }
  return d;
}

// u + w or u - w as a new temporary.
SolverVector* combine(const char* procedure, const char* format, SolverVector* u, SolverVector* w, double sign) {
  Held held(nullptr, u, w);
  if (pending()) return nullptr;
  if (u->dim != w->dim) {
    LinAlgError_Set(LinAlg_DimensionsDiffer, procedure, nameOf(u), nameOf(w), nullptr);
    return nullptr;
  }
  SolverVector* r = newTemporary(procedure, nameOf(u), nameOf(w), u->dim, 1, format, nameOf(u), nameOf(w));
  if (!r || pending()) return r;
  const uint64_t n = u->dim;
  const double *a = u->values, *b = w->values;
  double* c = r->values;
  const bool oneU = isOne(u->multiplier), oneW = isOne(w->multiplier);
  // The sign goes into w's multiplier, and the result itself has multiplier 1. With multipliers 2
  // and 1 and sign -1, the elements 3 and 4 give 2 * 3 - 4 = 2.
  const double mu = u->multiplier, mw = sign * w->multiplier;
  if (oneU && oneW) {
    if (sign > 0)
      for (uint64_t i = 1; i <= n; ++i) c[i] = a[i] + b[i];
    else
      for (uint64_t i = 1; i <= n; ++i) c[i] = a[i] - b[i];
  } else if (oneU) {
    for (uint64_t i = 1; i <= n; ++i) c[i] = a[i] + mw * b[i];
  } else if (oneW) {
    if (sign > 0)
      for (uint64_t i = 1; i <= n; ++i) c[i] = mu * a[i] + b[i];
    else
      for (uint64_t i = 1; i <= n; ++i) c[i] = mu * a[i] - b[i];
  } else {
    for (uint64_t i = 1; i <= n; ++i) c[i] = mu * a[i] + mw * b[i];
  }
  return r;
}

// A line whose allocation failed in Q_SetLen keeps its length but has no entries, so it must count
// as empty.
uint64_t lineLength(const SparseQMatrix* Q, uint64_t i) { return Q->lineEntries[i] ? Q->lineLength[i] : 0; }

}  // namespace

// --- error record ---

void LinAlgError_Set(int code, const char* procedure, const char* object1, const char* object2,
                     const char* object3) {
  // The newest error replaces the record. The arguments must not be strings obtained from the
  // record itself, since those are released before the new copies are made.
  g_error.code = code;
  if (!g_error.procedureUnknown) std::free(g_error.procedure);
  g_error.procedure = nullptr;
  g_error.procedureUnknown = false;
  for (char*& o : g_error.objects) {
    std::free(o);
    o = nullptr;
  }
  g_error.procedure = copyText(procedure ? procedure : "");
  if (!g_error.procedure) {
    // A string constant stands in when the copy cannot be allocated; the flag keeps the next call
    // from freeing it.
    g_error.procedure = const_cast<char*>("(procedure unknown)");
    g_error.procedureUnknown = true;
    return;
  }
  const char* objects[3] = {object1, object2, object3};
  for (int k = 0; k < 3; ++k)
    if (objects[k] && objects[k][0]) g_error.objects[k] = copyText(objects[k]);
}

int LinAlgError_Get() { return g_error.code; }

const char* LinAlgError_Procedure() { return g_error.procedure ? g_error.procedure : ""; }

const char* LinAlgError_Object(int k) {
  return k >= 0 && k < 3 && g_error.objects[k] ? g_error.objects[k] : "";
}

const char* LinAlgError_Describe() {
  static char text[1024];
  const char* meaning = "unknown error";
  switch (g_error.code) {
    case LinAlg_NoError: meaning = "no error"; break;
    case LinAlg_AllocationFailed: meaning = "a memory allocation failed"; break;
    case LinAlg_TemporaryChanged: meaning = "the object to be changed is a temporary"; break;
    case LinAlg_DimensionsDiffer: meaning = "the dimensions differ"; break;
    case LinAlg_IndexOutOfRange: meaning = "an index is out of range"; break;
    case LinAlg_OutsideStoredTriangle: meaning = "a symmetric matrix has an entry outside its stored triangle"; break;
    case LinAlg_LinesNotSorted: meaning = "the matrix lines are not sorted"; break;
  }
  int n = std::snprintf(text, sizeof text, "sparse solver package error %d (%s) in %s", g_error.code, meaning,
                        LinAlgError_Procedure());
  // snprintf returns the length it would have needed, so after a truncation n reaches the buffer
  // size and the loop must stop before text + n points outside.
  for (int k = 0; k < 3 && n > 0 && std::size_t(n) < sizeof text; ++k)
    if (g_error.objects[k])
      n += std::snprintf(text + n, sizeof text - std::size_t(n), "%s \"%s\"", k == 0 ? ", objects" : ",",
                         g_error.objects[k]);
  return text;
}

// --- matrices ---

void Q_Constr(SparseQMatrix* Q, const char* name, uint64_t dim, int symmetric, int lineOrder, int temporary,
              int ownsData) {
  Q->name = copyText(name);
  if (!Q->name) LinAlgError_Set(LinAlg_AllocationFailed, "Q_Constr", name, nullptr, nullptr);
  Q->dim = dim;
  Q->symmetric = symmetric;
  Q->lineOrder = lineOrder;
  Q->temporary = temporary;
  Q->useCount = 0;
  Q->diagMultiplier = Q->upperMultiplier = Q->lowerMultiplier = 1.0;
  Q->ownsData = ownsData;
  Q->lineLength = nullptr;
  Q->lineEntries = nullptr;
  Q->diagonalEntry = nullptr;
  Q->linesSorted = 0;
  Q->diagonalLocated = 0;
  if (ownsData == 1 && !pending()) {
    // Slot 0 exists so that lines can count from 1. For the largest dim the sum wraps to 0 and a
    // tiny allocation could succeed, hence the separate test for UINT64_MAX.
    const uint64_t slots = dim + 1;
    Q->lineLength = allocate<uint64_t>(slots);
    Q->lineEntries = allocate<QEntry*>(slots);
    Q->diagonalEntry = allocate<QEntry*>(slots);
    if (dim == UINT64_MAX || !Q->lineLength || !Q->lineEntries || !Q->diagonalEntry) {
      std::free(Q->lineLength);
      std::free(Q->lineEntries);
      std::free(Q->diagonalEntry);
      Q->lineLength = nullptr;
      Q->lineEntries = nullptr;
      Q->diagonalEntry = nullptr;
      LinAlgError_Set(LinAlg_AllocationFailed, "Q_Constr", name, nullptr, nullptr);
    } else {
      for (uint64_t i = 0; i <= dim; ++i) {
        Q->lineLength[i] = 0;
        Q->lineEntries[i] = nullptr;
        Q->diagonalEntry[i] = nullptr;
      }
    }
  }
  Q->unitNullSpace = 0;
  Q->nullSpaceVector = nullptr;
}

// Releases what Q owns but not the structure itself, which Q_Unlock frees for temporaries.
// diagonalEntry refers into the lines or to g_zeroEntry, so only its array of pointers is freed.
void Q_Destroy(SparseQMatrix* Q) {
  std::free(Q->name);
  Q->name = nullptr;
  if (Q->ownsData) {
    if (Q->lineEntries)
      for (uint64_t i = 1; i <= Q->dim; ++i) std::free(Q->lineEntries[i]);
    std::free(Q->lineEntries);
    std::free(Q->lineLength);
    std::free(Q->diagonalEntry);
    Q->lineEntries = nullptr;
    Q->lineLength = nullptr;
    Q->diagonalEntry = nullptr;
  }
  std::free(Q->nullSpaceVector);
  Q->nullSpaceVector = nullptr;
}

const char* Q_GetName(const SparseQMatrix* Q) { return pending() ? "" : nameOf(Q); }

uint64_t Q_GetDim(const SparseQMatrix* Q) { return pending() ? 0 : Q->dim; }

// Gives a line room for length entries and discards its old ones, even if the length is unchanged.
// The new entries have index 0 until Q_SetEntry fills them; length 0 leaves the line empty.
void Q_SetLen(SparseQMatrix* Q, uint64_t line, uint64_t length) {
  if (pending()) return;
  if (Q->temporary) {
    LinAlgError_Set(LinAlg_TemporaryChanged, "Q_SetLen", nameOf(Q), nullptr, nullptr);
    return;
  }
  if (line < 1 || line > Q->dim || !Q->lineLength) {
    LinAlgError_Set(LinAlg_IndexOutOfRange, "Q_SetLen", nameOf(Q), nullptr, nullptr);
    return;
  }
  // A line that changes is sorted and searched again at the next product
  // (the old diagonal reference may point into the released entries).
  Q->linesSorted = 0;
  Q->diagonalLocated = 0;
  Q->lineLength[line] = length;
  std::free(Q->lineEntries[line]);
  Q->lineEntries[line] = nullptr;
  if (length == 0) return;
  QEntry* e = allocate<QEntry>(length);
  if (!e) {
    LinAlgError_Set(LinAlg_AllocationFailed, "Q_SetLen", nameOf(Q), nullptr, nullptr);
    return;
  }
  for (uint64_t k = 0; k < length; ++k) e[k] = g_zeroEntry;
  Q->lineEntries[line] = e;
}

// line and index count from 1, position from 0. Positions follow the current order, which Q_SortEl
// may change: indices 5 and 2 written at positions 0 and 1 are exchanged by the next product, and
// position 0 then holds index 2.
void Q_SetEntry(SparseQMatrix* Q, uint64_t line, uint64_t position, uint64_t index, double value) {
  if (pending()) return;
  if (line < 1 || line > Q->dim || index < 1 || index > Q->dim || !Q->lineLength || !Q->lineEntries[line] ||
      position >= Q->lineLength[line]) {
    LinAlgError_Set(LinAlg_IndexOutOfRange, "Q_SetEntry", nameOf(Q), nullptr, nullptr);
    return;
  }
  Q->linesSorted = 0;
  Q->diagonalLocated = 0;
  Q->lineEntries[line][position] = QEntry{index, value};
}

void Q_SortEl(SparseQMatrix* Q) {
  if (pending() || Q->linesSorted || !Q->lineLength) return;
  for (uint64_t i = 1; i <= Q->dim; ++i) {
    QEntry* e = Q->lineEntries[i];
    const uint64_t n = lineLength(Q, i);
    bool sorted = true;
    for (uint64_t k = 1; k < n && sorted; ++k) sorted = e[k - 1].index <= e[k].index;
    if (!sorted) std::sort(e, e + n, [](const QEntry& a, const QEntry& b) { return a.index < b.index; });
  }
  Q->linesSorted = 1;
  // Sorting moves entries, so a pointer to a diagonal entry may now refer to another one and has
  // to be searched again.
  Q->diagonalLocated = 0;
  if (!Q->symmetric) return;
  for (uint64_t i = 1; i <= Q->dim; ++i) {
    const uint64_t n = lineLength(Q, i);
    if (n == 0) continue;
    const QEntry* e = Q->lineEntries[i];
    // A symmetric matrix stores its upper triangle: indices >= i in a row, <= i in a column. The
    // lines are sorted by now, so looking at one end is enough; index 2 in row 3 is refused.
    if (Q->lineOrder == 0 ? e[0].index < i : e[n - 1].index > i) {
      LinAlgError_Set(LinAlg_OutsideStoredTriangle, "Q_SortEl", nameOf(Q), nullptr, nullptr);
      return;
    }
  }
}

// Must follow Q_SortEl: for a symmetric matrix only the first entry of a row or the last of a
// column is looked at. A missing diagonal refers to g_zeroEntry, so the product can read a value
// without testing for null.
void Q_FindDiagonal(SparseQMatrix* Q) {
  if (pending() || Q->diagonalLocated || !Q->lineLength) return;
  for (uint64_t i = 1; i <= Q->dim; ++i) {
    QEntry* e = Q->lineEntries[i];
    const uint64_t n = lineLength(Q, i);
    QEntry* found = &g_zeroEntry;
    if (n > 0) {
      if (Q->symmetric && Q->lineOrder == 0) {
        if (e[0].index == i) found = &e[0];
      } else if (Q->symmetric) {
        if (e[n - 1].index == i) found = &e[n - 1];
      } else {
        for (uint64_t k = 0; k < n; ++k)
          if (e[k].index == i) {
            found = &e[k];
            break;
          }
      }
    }
    Q->diagonalEntry[i] = found;
  }
  Q->diagonalLocated = 1;
}

// A recorded null space survives one common factor, such as the multipliers 2, 2, 2, but not 2, 1,
// 1, where a ratio is 0.5. A negligible divisor is ruled out before the divisions.
int Q_HasKernel(const SparseQMatrix* Q) {
  if (pending()) return 0;
  if (!Q->unitNullSpace && !Q->nullSpaceVector) return 0;
  if (negligible(Q->diagMultiplier)) return 0;
  return std::fabs(Q->upperMultiplier / Q->diagMultiplier - 1) < kOneTolerance &&
         std::fabs(Q->lowerMultiplier / Q->diagMultiplier - 1) < kOneTolerance;
}

// A null k stands for the constant vector; otherwise a scaled copy is stored. k[0] is not read,
// and k must not be the stored vector itself, which is released first.
void Q_SetNullSpace(SparseQMatrix* Q, const double* k) {
  if (pending()) return;
  std::free(Q->nullSpaceVector);
  Q->nullSpaceVector = nullptr;
  Q->unitNullSpace = 0;
  if (!k) {
    Q->unitNullSpace = 1;
    return;
  }
  double* v = allocate<double>(Q->dim + 1);
  if (!v) {
    LinAlgError_Set(LinAlg_AllocationFailed, "Q_SetNullSpace", nameOf(Q), nullptr, nullptr);
    return;
  }
  double s = 0;
  for (uint64_t i = 1; i <= Q->dim; ++i) s += k[i] * k[i];
  // Scales to length 1, as OrthoRightKer_VQ expects: k = (3, 4) gives s = 25, f = 0.2 and the
  // stored (0.6, 0.8). A zero vector stays zero instead of dividing by 0.
  const double f = s > 0 ? 1 / std::sqrt(s) : 0;
  v[0] = 0;
  for (uint64_t i = 1; i <= Q->dim; ++i) v[i] = f * k[i];
  Q->nullSpaceVector = v;
}

void Q_Lock(SparseQMatrix* Q) {
  if (Q) ++Q->useCount;
}

// A permanent object only loses a count. A temporary is destroyed with its last use, and its
// structure must have come from malloc.
void Q_Unlock(SparseQMatrix* Q) {
  if (!Q) return;
  --Q->useCount;
  if (Q->temporary && Q->useCount <= 0) {
    Q_Destroy(Q);
    std::free(Q);
  }
}

// --- vectors ---

void V_Constr(SolverVector* v, const char* name, uint64_t dim, int temporary, int ownsData) {
  v->name = copyText(name);
  if (!v->name) LinAlgError_Set(LinAlg_AllocationFailed, "V_Constr", name, nullptr, nullptr);
  v->temporary = temporary;
  v->dim = dim;
  v->ownsData = ownsData;
  v->multiplier = 1.0;
  v->useCount = 0;
  v->values = nullptr;
  if (ownsData == 1 && !pending()) {
    // The values are left uninitialised. The largest dim is refused first, because dim + 1 would
    // wrap to 0.
    v->values = dim == UINT64_MAX ? nullptr : allocate<double>(dim + 1);
    if (!v->values) LinAlgError_Set(LinAlg_AllocationFailed, "V_Constr", name, nullptr, nullptr);
  }
}

void V_Destroy(SolverVector* v) {
  std::free(v->name);
  v->name = nullptr;
  if (v->ownsData) std::free(v->values);
  v->values = nullptr;
}

const char* V_GetName(const SolverVector* v) { return pending() ? "" : nameOf(v); }

uint64_t V_GetDim(const SolverVector* v) { return pending() ? 0 : v->dim; }

// Besides a bad index, a temporary and a vector that does not own its values are refused with the
// same error code.
void V_SetCmp(SolverVector* v, uint64_t i, double value) {
  if (pending()) return;
  if (i < 1 || i > v->dim || v->temporary || !v->ownsData || !v->values) {
    LinAlgError_Set(LinAlg_IndexOutOfRange, "V_SetCmp", nameOf(v), nullptr, nullptr);
    return;
  }
  v->values[i] = value;
}

void V_SetAllCmp(SolverVector* v, double value) {
  if (pending() || !v->values) return;
  double* x = v->values;
  for (uint64_t i = 1; i <= v->dim; ++i) x[i] = value;
  // The elements now hold the value itself, so an old multiplier must not scale it.
  v->multiplier = 1.0;
}

double V_GetCmp(const SolverVector* v, uint64_t i) {
  if (pending()) return 0.0;
  if (i < 1 || i > v->dim || !v->values) {
    LinAlgError_Set(LinAlg_IndexOutOfRange, "V_GetCmp", nameOf(v), nullptr, nullptr);
    return 0.0;
  }
  // The stored number, without the multiplier: for a temporary 2 * v this is v's own element.
  return v->values[i];
}

void V_Lock(SolverVector* v) {
  if (v) ++v->useCount;
}

void V_Unlock(SolverVector* v) {
  if (!v) return;
  --v->useCount;
  if (v->temporary && v->useCount <= 0) {
    V_Destroy(v);
    std::free(v);
  }
}

// v is not locked, so a temporary passed here is not released, unlike in Mul_VV. While an error is
// pending the result is 1.
double V_Norm1(SolverVector* v) {
  if (pending()) return 1.0;
  const double* x = v->values;
  double s = 0;
  for (uint64_t i = 1; i <= v->dim; ++i) s += std::fabs(x[i]);
  return std::fabs(v->multiplier) * s;
}

double V_Norm2(SolverVector* v) {
  if (pending()) return 1.0;
  const double* x = v->values;
  double s = 0;
  for (uint64_t i = 1; i <= v->dim; ++i) s += x[i] * x[i];
  if (isOne(v->multiplier)) return std::sqrt(s);
  return std::sqrt(v->multiplier * v->multiplier * s);
}

// --- expression operations ---

SolverVector* Asgn_VV(SolverVector* d, SolverVector* s) {
  Held held(nullptr, d, s);
  if (pending()) return nullptr;
  if (!assignable("Asgn_VV", d, s)) return nullptr;
  const uint64_t n = d->dim;
  // Both sides must own their arrays: with a borrowed one, the exchange would take another
  // vector's values or make the temporary free memory that is not its own. Pointers to d's old
  // array must not be used afterwards.
  if (s->temporary && s->ownsData && d->ownsData) {
    // The destination takes the temporary's array; its old one leaves
    // with the temporary.
    std::swap(d->values, s->values);
    if (!isOne(s->multiplier)) {
      const double m = s->multiplier;
      double* x = d->values;
      for (uint64_t i = 1; i <= n; ++i) x[i] = m * x[i];
    }
  } else if (s->temporary && !isOne(s->multiplier)) {
    // The array may be borrowed from a named vector, as in d = 2 * u, so the scaled values are
    // written to d and u stays as it is.
    const double m = s->multiplier;
    double* x = d->values;
    const double* y = s->values;
    for (uint64_t i = 1; i <= n; ++i) x[i] = m * y[i];
  } else if (d->values != s->values && n > 0) {
    std::memcpy(d->values + 1, s->values + 1, std::size_t(n) * sizeof(double));
  }
  return d;
}

SolverVector* AddAsgn_VV(SolverVector* d, SolverVector* s) { return accumulate("AddAsgn_VV", d, s, 1.0); }

SolverVector* SubAsgn_VV(SolverVector* d, SolverVector* s) { return accumulate("SubAsgn_VV", d, s, -1.0); }

SolverVector* Add_VV(SolverVector* u, SolverVector* w) { return combine("Add_VV", "%s + %s", u, w, 1.0); }

SolverVector* Sub_VV(SolverVector* u, SolverVector* w) { return combine("Sub_VV", "%s - %s", u, w, -1.0); }

// No element is computed: the result shares v's array and carries the product of the multipliers,
// so 2 * (3 * v) has 6. The result of a named v must not be used after v's array is gone.
SolverVector* Mul_SV(double s, SolverVector* v) {
  Held held(nullptr, v, nullptr);
  if (pending()) return nullptr;
  SolverVector* r = newTemporary("Mul_SV", nameOf(v), nullptr, v->dim, 0, "%12.5e * (%s)", nameOf(v), nullptr, s);
  if (!r || pending()) return r;
  r->multiplier = s * v->multiplier;
  r->values = v->values;
  // Held destroys a temporary v on return when no other use is left, so ownership moves to r;
  // otherwise r would point to freed values.
  if (v->temporary && v->ownsData) {
    v->ownsData = 0;
    r->ownsData = 1;
  }
  return r;
}

double Mul_VV(SolverVector* u, SolverVector* w) {
  Held held(nullptr, u, w);
  if (pending()) return 1.0;
  if (u->dim != w->dim) {
    LinAlgError_Set(LinAlg_DimensionsDiffer, "Mul_VV", nameOf(u), nameOf(w), nullptr);
    return 1.0;
  }
  const double *a = u->values, *b = w->values;
  double s = 0;
  for (uint64_t i = 1; i <= u->dim; ++i) s += a[i] * b[i];
  if (!isOne(u->multiplier)) s *= u->multiplier;
  if (!isOne(w->multiplier)) s *= w->multiplier;
  return s;
}

// The product may reorder the lines of Q. Some errors still return a temporary without usable
// values, so the caller has to test the error record and not just the pointer.
SolverVector* Mul_QV(SparseQMatrix* Q, SolverVector* v) {
  Held held(Q, v, nullptr);
  if (pending()) return nullptr;
  if (Q->dim != v->dim) {
    LinAlgError_Set(LinAlg_DimensionsDiffer, "Mul_QV", nameOf(Q), nameOf(v), nullptr);
    return nullptr;
  }
  SolverVector* r = newTemporary("Mul_QV", nameOf(Q), nameOf(v), Q->dim, 1, "(%s) * (%s)", nameOf(Q), nameOf(v));
  if (!r) return nullptr;
  // Sorting comes first because the search for the diagonal relies on the order and because
  // sorting cancels earlier references.
  Q_SortEl(Q);
  Q_FindDiagonal(Q);
  if (pending()) return r;
  if (!Q->lineLength) {  // a matrix without own lines reads as all zero
    V_SetAllCmp(r, 0.0);
    return r;
  }
  if (!Q->linesSorted) {
    LinAlgError_Set(LinAlg_LinesNotSorted, "Mul_QV", nameOf(Q), nameOf(v), nullptr);
    return r;
  }
  const uint64_t n = Q->dim;
  const double* x = v->values;
  double* y = r->values;
  const double dm = Q->diagMultiplier;
  // Three equal multipliers make Q one factor times the stored matrix, so the factor can be
  // applied once at the end. A negligible diagonal multiplier is excluded before the divisions and
  // takes the general way.
  const bool onePass = !negligible(dm) && std::fabs(Q->upperMultiplier / dm - 1) < kOneTolerance &&
                       std::fabs(Q->lowerMultiplier / dm - 1) < kOneTolerance;
  if (onePass) {
    if (!Q->symmetric && Q->lineOrder == 0) {
      QEntry* const* lines = Q->lineEntries;
      const uint64_t* lengths = Q->lineLength;
      for (uint64_t i = 1; i <= n; ++i) {
        const QEntry* e = lines[i];
        const QEntry* end = e ? e + lengths[i] : e;
        double s = 0;
        for (; e != end; ++e) s += e->value * x[e->index];
        y[i] = s;
      }
    } else {
      // The loop adds into elements of other lines, so y has to start at zero.
      V_SetAllCmp(r, 0.0);
      for (uint64_t i = 1; i <= n; ++i) {
        const QEntry* e = Q->lineEntries[i];
        const uint64_t len = lineLength(Q, i);
        const double xi = x[i];
        if (!Q->symmetric) {
          for (uint64_t k = 0; k < len; ++k) y[e[k].index] += e[k].value * xi;
        } else {
          for (uint64_t k = 0; k < len; ++k) {
            const uint64_t j = e[k].index;
            if (j == i) {
              y[i] += e[k].value * xi;
            } else {
              // One stored entry stands for both (i, j) and (j, i). The upper triangle with rows
              // {2, 1} and {3} and x = (1, 1) gives y = (2 + 1, 1 + 3) = (3, 4).
              y[j] += e[k].value * xi;
              y[i] += e[k].value * x[j];
            }
          }
        }
      }
    }
    const double t = v->multiplier * dm;
    if (!isOne(t))
      for (uint64_t i = 1; i <= n; ++i) y[i] *= t;
    return r;
  }
  // The diagonal, the upper and the lower triangle, each with its own
  // multiplier.
  const double mD = v->multiplier * dm, mU = v->multiplier * Q->upperMultiplier,
               mL = v->multiplier * Q->lowerMultiplier;
  V_SetAllCmp(r, 0.0);
  // The factors already include v's multiplier. The diagonal comes from the located entries, and
  // the loop over the lines skips j == i so that it is not added twice.
  if (!negligible(mD))
    for (uint64_t i = 1; i <= n; ++i) y[i] += mD * Q->diagonalEntry[i]->value * x[i];
  for (uint64_t i = 1; i <= n; ++i) {
    const QEntry* e = Q->lineEntries[i];
    const uint64_t len = lineLength(Q, i);
    for (uint64_t k = 0; k < len; ++k) {
      const uint64_t j = e[k].index;
      if (j == i) continue;
      const uint64_t row = Q->lineOrder == 0 ? i : j, col = Q->lineOrder == 0 ? j : i;
      const double m = row < col ? mU : mL;
      if (!negligible(m)) y[row] += m * e[k].value * x[col];
      if (Q->symmetric) {
        // The mirrored entry lies in the other triangle and takes that multiplier. With diagonal
        // 0, upper 1 and lower 0, a stored entry at (1, 2) adds to y[1] only.
        const double mirror = col < row ? mU : mL;
        if (!negligible(mirror)) y[col] += mirror * e[k].value * x[row];
      }
    }
  }
  return r;
}

SolverVector* OrthoRightKer_VQ(SolverVector* v, SparseQMatrix* Q) {
  Held held(Q, v, nullptr);
  if (pending()) return nullptr;
  if (!Q->unitNullSpace && !Q->nullSpaceVector) return v;
  bool ok = true;
  if (v->temporary) {
    LinAlgError_Set(LinAlg_TemporaryChanged, "OrthoRightKer_VQ", nameOf(v), nameOf(Q), nullptr);
    ok = false;
  }
  if (v->dim != Q->dim) {
    LinAlgError_Set(LinAlg_DimensionsDiffer, "OrthoRightKer_VQ", nameOf(v), nameOf(Q), nullptr);
    ok = false;
  }
  if (!ok) return nullptr;
  double* x = v->values;
  const uint64_t n = v->dim;
  if (Q->unitNullSpace) {
    if (n == 0) return v;
    double s = 0;
    for (uint64_t i = 1; i <= n; ++i) s += x[i];
    // Subtracting the mean is the projection for a constant vector: (1, 2, 6) has mean 3 and
    // becomes (-2, -1, 3), whose sum is 0.
    const double mean = s / double(n);
    for (uint64_t i = 1; i <= n; ++i) x[i] -= mean;
  } else {
    const double* k = Q->nullSpaceVector;
    double s = 0;
    for (uint64_t i = 1; i <= n; ++i) s += x[i] * k[i];
    // No division by k's squared length is needed because Q_SetNullSpace has scaled it. With k =
    // (0.6, 0.8), x = (5, 0) gives s = 3 and becomes (3.2, -2.4), orthogonal to k.
    for (uint64_t i = 1; i <= n; ++i) x[i] -= s * k[i];
  }
  return v;
}
