// Field arrays, conformal buffers and PML kappa arrays of a worker.
#include "Field_Arrays.h"

#include "frame/Case_Settings.h"
#include "frame/Material_Cells.h"
#include "Field_Update.h"
#include "Field_Update_SSE.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "base/Parallel_Comm.h"

// Manages the storage of a worker's fields: Field_AllocateMem creates it, Field_Reset clears it
// for another run and Field_FreeArrays gives it back. Allocation keeps a fixed order: kappas are
// set to one, the caller's face set-up runs, and the update coefficients then take in the inverse
// kappas as they stand. The conformal buffers are sized from Conformal_CellList, so Field_Reset
// reallocates them while it only zeroes the field arrays.
float*** Field_Ex = nullptr;
float*** Field_Ey = nullptr;
float*** Field_Ez = nullptr;
float*** Field_Hx = nullptr;
float*** Field_Hy = nullptr;
float*** Field_Hz = nullptr;
// These copies don't follow the Field_ pointers by themselves: code that replaces or frees a field
// array must update its entry too.
float*** Field_KernelTable[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

float* Conformal_BufferX = nullptr;
float* Conformal_BufferY = nullptr;
float* Conformal_BufferZ = nullptr;

float* Pml_ProfileX_E[3] = {nullptr, nullptr, nullptr};
float* Pml_ProfileY_E[3] = {nullptr, nullptr, nullptr};
float* Pml_ProfileZ_E[3] = {nullptr, nullptr, nullptr};
float* Pml_ProfileX_H[3] = {nullptr, nullptr, nullptr};
float* Pml_ProfileY_H[3] = {nullptr, nullptr, nullptr};
float* Pml_ProfileZ_H[3] = {nullptr, nullptr, nullptr};

namespace {

float*** const* FieldSlots[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};

void FreeConformalBuffers() {
  for (float** b : {&Conformal_BufferX, &Conformal_BufferY, &Conformal_BufferZ}) {
    Array_Free1D(*b);
    *b = nullptr;
  }
}

// One zeroed buffer per face normal with the current counts of the list.
void AllocateConformalBuffers(const char* routine) {
  if (!Conformal_CellList.head) return;
  std::size_t count[3] = {0, 0, 0};
  // Normals must be sorted as in Conformal_CorrectH, where anything but 0 or 1 goes to z, or its
  // running index could pass the end of a buffer. Normals 0, 2, 2 give counts 1, 0, 2 and buffers
  // of 1, 1 and 2 floats.
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next)
    ++count[c->normal == 0 ? 0 : c->normal == 1 ? 1 : 2];
  float** buffers[3] = {&Conformal_BufferX, &Conformal_BufferY, &Conformal_BufferZ};
  for (int a = 0; a < 3; ++a) {
    // An empty direction still gets a valid (one-entry) buffer.
    *buffers[a] = static_cast<float*>(
        Array_Allocate1D(count[a] > 0 ? count[a] : 1, Array_FloatLocal));
    if (!*buffers[a]) Memory_AllocationError(routine);
  }
}

// Ordered so that n % 3 is the axis and n < 3 means E: n = 4 is the y array at H positions.
float** KappaArrays[6] = {&Pml_ProfileX_E[0], &Pml_ProfileY_E[0], &Pml_ProfileZ_E[0],
                          &Pml_ProfileX_H[0], &Pml_ProfileY_H[0], &Pml_ProfileZ_H[0]};

}  // namespace

int Field_AllocateMem(void (*setUpFaces)()) {
  float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
  for (int f = 0; f < 6; ++f) {
    if (!AlignedArray_Allocate3D(fields[f], std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                                 std::size_t(Local_Nz) + 1, 64))
      Memory_AllocationError("Field_AllocateMem");
    Field_KernelTable[f] = *fields[f];
  }
  AllocateConformalBuffers("Field_AllocateMem");
  const int counts[3] = {Local_Nx, Local_Ny, Local_Nz};
  for (int n = 0; n < 6; ++n) {
    if (!AlignedArray_Allocate1D(KappaArrays[n], std::size_t(counts[n % 3]) + 1, 64))
      Memory_AllocationError("Field_AllocateMem");
  }
  float* invKappa[6] = {Pml_InvKappaX_E, Pml_InvKappaY_E, Pml_InvKappaZ_E,
                        Pml_InvKappaX_H, Pml_InvKappaY_H, Pml_InvKappaZ_H};
  // One is the neutral value, so positions that setUpFaces leaves alone get unstretched
  // coefficients.
  for (int n = 0; n < 6; ++n) {
    const int* range = n < 3 ? Update_RangeE : Update_RangeH;
    const int a = n % 3;
    for (int i = range[2 * a]; i <= range[2 * a + 1]; ++i) {
      (*KappaArrays[n])[i] = 1.0f;
      invKappa[n][i] = 1.0f;
    }
  }
  Comm_Barrier(Mpi_ActiveComm);
  setUpFaces();
  Comm_Barrier(Mpi_ActiveComm);
  // Has to follow setUpFaces: it multiplies the inverse kappas into the coefficients, so a later
  // change to them would not reach the kernels.
  Update_BuildCoefficients();
  Comm_Barrier(Mpi_ActiveComm);
  return 1;
}

void Field_Reset() {
  for (int f = 0; f < 6; ++f) AlignedArray_Zero3D(*FieldSlots[f]);
  if (Conformal_CellList.head) {
    // Freed first because the allocation overwrites the pointers. The new buffers start at zero,
    // in step with the zeroed H whose previous values they hold.
    FreeConformalBuffers();
    AllocateConformalBuffers("Field_Reset");
  }
}

void Field_FreeArrays() {
  float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
  for (int f = 0; f < 6; ++f) {
    AlignedArray_Free3D(*fields[f]);
    *fields[f] = nullptr;
    Field_KernelTable[f] = nullptr;
  }
  FreeConformalBuffers();
  for (int n = 0; n < 6; ++n) {
    AlignedArray_Free1D(*KappaArrays[n]);
    *KappaArrays[n] = nullptr;
  }
}

void Solver_MemoryEstimateFields() {
  const double n[3] = {double(Local_Nx) + 1, double(Local_Ny) + 1, double(Local_Nz) + 1};
  // The six field arrays with their rows raised to a multiple of four.
  Memory_EstimateBytes += 6.0 * AlignedArray_Bytes3D(n[0], n[1], n[2]);
  // Counted without row padding, at four bytes a float: 10 x 10 x 10 points add 14 * 1000 * 4 =
  // 56000 bytes.
  if (Case_PBCMode) Memory_EstimateBytes += 14.0 * n[0] * n[1] * n[2] * 4.0;
  // Per axis: the kappa arrays and the inverse kappas of E and H, and the
  // four update coefficient tables.
  for (int a = 0; a < 3; ++a) Memory_EstimateBytes += 8.0 * AlignedArray_Bytes1D(n[a]);
  // The E kernel's table of material runs, one entry per row of the map.
  Memory_EstimateBytes += double(E_Field_MaterialRunsEstimate(std::int64_t(n[0]) * std::int64_t(n[1])));
}
