// The plane geometry the neighbour exchanges share: the in-plane axes of a
// face, the walks over a shared plane, the cell of a plane index and the
// plane buffers.  The field exchanges (Parallel_Exchange.cpp) and the
// material exchanges of the case receipt (materials/Material_Exchange.cpp)
// walk the same planes with these.
#pragma once

#include <cstddef>

#include "Case_Settings.h"
#include "Grid.h"
#include "Parallel_Exchange.h"
#include "base/Memory_Alloc.h"
#include "format/Case_Records.h"

namespace Exchange_Plane {

// Conductivity above which an edge counts as a perfect conductor here.
constexpr float PECLimit = 9.999e29f;

// A face of kind 6 (periodic) or 7 (neighbouring subdomain).
inline bool ExchangedKind(int face) {
  return Face_Kind[face] == CaseRecord::kFacePeriodic || Face_Kind[face] == CaseRecord::kFaceNeighbour;
}

// In-plane axes of a face of axis a, in axis order.
inline void PlaneAxes(int a, int& p, int& q) {
  p = a == 0 ? 1 : 0;
  q = a == 2 ? 1 : 2;
}

// Tangential components of a face of axis a, in axis order.
inline void TangentialComponents(int a, int& c1, int& c2) { PlaneAxes(a, c1, c2); }

inline int LocalCountOf(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

// Cell (i, j, k) of index e along axis a and (p, q) in the plane.
struct PlaneCell {
  int a;
  void operator()(int e, int p, int q, int& i, int& j, int& k) const {
    if (a == 0) {
      i = e, j = p, k = q;
    } else if (a == 1) {
      i = p, j = e, k = q;
    } else {
      i = p, j = q, k = e;
    }
  }
};

// E plane of a face along its normal: first E index (minus), last (plus).
inline int FacePlaneE(int face) {
  const int a = face / 2;
  return face % 2 == 0 ? Update_RangeE[2 * a] : Update_RangeE[2 * a + 1];
}

// Walk bounds of an in-plane axis.
struct Walk {
  int lo, hi;
};
inline Walk FullWalk(int axis) { return {Update_RangeE[2 * axis], Update_RangeE[2 * axis + 1]}; }
inline Walk InteriorWalk(int axis) {
  return {Update_RangeE[2 * axis] + Face_PmlCells[2 * axis],
          Update_RangeE[2 * axis + 1] - Face_PmlCells[2 * axis + 1]};
}
inline Walk LocalWalk(int axis) { return {0, LocalCountOf(axis) - 1}; }

// Visits the cells of index e along axis a over the in-plane walks:
// visit(p, q, i, j, k).
template <typename Visit>
void ForPlaneCells(int a, int e, Walk wp, Walk wq, Visit visit) {
  const PlaneCell cell{a};
  for (int p = wp.lo; p <= wp.hi; ++p)
    for (int q = wq.lo; q <= wq.hi; ++q) {
      int i, j, k;
      cell(e, p, q, i, j, k);
      visit(p, q, i, j, k);
    }
}

inline int* AllocateInts(std::size_t n, const char* routine) {
  int* a = static_cast<int*>(Array_Allocate1D(n ? n : 1, Array_Int32));
  if (!a) Memory_AllocationError(routine);
  return a;
}

inline float** AllocatePlane(int np, int nq, int k, const char* routine) {
  float** plane = CellPlane_Allocate(np, nq, k);
  if (!plane) Memory_AllocationError(routine);
  return plane;
}

inline float* CellOf(float** plane, int nq, int k, int p, int q) {
  return plane[0] + (std::size_t(p) * std::size_t(nq) + std::size_t(q)) * std::size_t(k);
}

}  // namespace Exchange_Plane
