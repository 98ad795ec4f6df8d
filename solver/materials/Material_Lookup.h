// The record match of the electric locate routine and the lookup index
// beside the electric record list.
//
// E_Material_Common_Locate takes the FIRST record of the list (in list
// order) that matches the cell's new component and the components the cell
// keeps.  On a large grid the list grows to one record per cell of some
// planes (every exact locate on a shared record makes a record of its own)
// and a walk per edge then costs minutes.  The index answers the same
// question without the walk: it files every record under buckets of its
// values wide enough that every record matching a query lies in one of the
// few buckets next to the query's values, checks those candidates with the
// walk's own match and returns the one first in list order.  Where it
// cannot answer (values it cannot file, a tolerance out of its range, a
// short list) the locate walks the list as before.
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/Material_Cells.h"
#include "frame/Solver_Options.h"

// Relative equality of a stored and a new value; 'inclusive' accepts a ratio
// equal to the tolerance.
inline bool Material_ValuesEqual(float a, float b, bool inclusive) {
  const float s = std::fabs(a) + std::fabs(b);
  if (s < 1e-6f) return true;
  const double r = std::fabs(static_cast<double>(a) - static_cast<double>(b)) / static_cast<double>(s);
  return inclusive ? r <= Cli_Tolerance : r < Cli_Tolerance;
}

inline bool Material_WeightsEqual(float a, float b, bool inclusive) {
  const float d = std::fabs(a - b);
  return inclusive ? d <= 1e-6f : d < 1e-6f;
}

// One locate's question: component n takes eps, sigma, density and weight
// (sigma and density already resolved), the record must carry the model
// 'model', and the components 'have' other than n keep the values of the
// cell's current record 'cell'.
struct E_Material_Query {
  int n;
  float eps, sigma, density, weight;
  const Dispersive_Model* model;
  unsigned char have;
  const E_Material_Record* cell;
};

// Whether record r answers the query: the match of the list walk.
inline bool E_Material_Matches(const E_Material_Record* r, const E_Material_Query& q) {
  if (r->dispersiveModel != q.model) return false;
  const int n = q.n;
  if (r->valid & (1u << n)) {
    if (!Material_ValuesEqual(r->eps_r[n], q.eps, false) ||
        !Material_ValuesEqual(r->sigma[n], q.sigma, false) ||
        !Material_ValuesEqual(r->density[n], q.density, false) ||
        !Material_WeightsEqual(r->dispersiveWeight[n], q.weight, false))
      return false;
  }
  const E_Material_Record* C = q.cell;
  for (int m = 0; m < 3; ++m) {
    if (m == n || !(q.have & (1u << m))) continue;
    if (!(r->valid & (1u << m)) || !Material_ValuesEqual(r->eps_r[m], C->eps_r[m], true) ||
        !Material_ValuesEqual(r->sigma[m], C->sigma[m], true) ||
        !Material_ValuesEqual(r->density[m], C->density[m], true) ||
        !Material_WeightsEqual(r->dispersiveWeight[m], C->dispersiveWeight[m], true))
      return false;
  }
  return true;
}

namespace Material_Index {

// Answers the query as the walk of E_Material_List would: sets 'first' to
// the first matching record of the list (none when no record matches) and
// returns true, or returns false when the index cannot answer it (the
// caller then walks).  The index is built once the list is long.
bool Find(const E_Material_Query& q, E_Material_Record*& first);

// The answer of one of the last few queries, when the query is the same (its
// values bit for bit, the same cell record) and the list has not changed
// since (use counts aside): the walk would give the same answer.  Runs of
// cells of one material ask the same few queries over and over.
bool Recall(const E_Material_Query& q, E_Material_Record*& first);
void Remember(const E_Material_Query& q, E_Material_Record* first);

// The list's changes, made by the material store only: a record appended at
// the tail, a record whose values, valid bits or model changed in place, a
// record about to leave the list, the list emptied.
void Appended(E_Material_Record* r);
void Changed(E_Material_Record* r);
void Removed(E_Material_Record* r);
void Reset();

// Off, every locate walks the list (the tests compare both ways).
void SetEnabled(bool on);
// Queries answered from the buckets (not by the short walk first) since the
// index was last emptied.
long BucketAnswers();

}  // namespace Material_Index
