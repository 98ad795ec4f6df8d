// What the material module uses of the rest of the solver, and the small
// array helpers of its maps.  Internal to the material sources.
#pragma once

#include <cstddef>
#include <new>

#include "Case_Division.h"
#include "Case_File.h"
#include "Case_PlaneWave.h"
#include "Grid.h"
#include "Memory_Alloc.h"
#include "Memory_Report.h"
#include "Parallel.h"
#include "Parallel_Exchange.h"
#include "Solver_Options.h"

// [n0][n1][n2] arrays of T over one zeroed block (value-initialised).
template <typename T>
T*** Material_Allocate3D(int n0, int n1, int n2, const char* routine) {
  const std::size_t a = std::size_t(n0), b = std::size_t(n1), c = std::size_t(n2);
  T* block = new (std::nothrow) T[a * b * c]();
  T** rows = new (std::nothrow) T*[a * b];
  T*** planes = new (std::nothrow) T**[a];
  if (!block || !rows || !planes) Memory_AllocationError(routine);
  for (std::size_t p = 0; p < a; ++p) {
    planes[p] = rows + p * b;
    for (std::size_t r = 0; r < b; ++r) rows[p * b + r] = block + (p * b + r) * c;
  }
  return planes;
}

template <typename T>
void Material_Free3D(T***& array) {
  if (!array) return;
  delete[] array[0][0];
  delete[] array[0];
  delete[] array;
  array = nullptr;
}
