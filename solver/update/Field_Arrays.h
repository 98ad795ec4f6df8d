// The six field arrays of a worker and their life cycle.
//
// Each array is an AlignedArray 3-D float array of (Local_Nx + 1) x
// (Local_Ny + 1) x (Local_Nz + 1) values, 64-byte aligned, indexed
// [x][y][z] with z rows padded to a multiple of four floats.
#pragma once

extern float*** Field_Ex;
extern float*** Field_Ey;
extern float*** Field_Ez;
extern float*** Field_Hx;
extern float*** Field_Hy;
extern float*** Field_Hz;
// Copy of the six pointers, in the order Ex, Ey, Ez, Hx, Hy, Hz, for the
// four-wide kernels.
extern float*** Field_KernelTable[6];

// Previous corrected H value of every entry of Conformal_CellList, one
// buffer per face normal (x, y, z), in list order; null when the list is
// empty.
extern float* Conformal_BufferX;
extern float* Conformal_BufferY;
extern float* Conformal_BufferZ;

// PML profile triples of each axis at E and H positions; the first array of
// each triple (kappa) is allocated here, the other two by the PML set-up.
extern float* Pml_ProfileX_E[3];
extern float* Pml_ProfileY_E[3];
extern float* Pml_ProfileZ_E[3];
extern float* Pml_ProfileX_H[3];
extern float* Pml_ProfileY_H[3];
extern float* Pml_ProfileZ_H[3];

// Allocates the field arrays, the conformal buffers and the PML kappa
// arrays, then runs setUpFaces (the boundary set-up of the faces,
// Boundary_SetUpFaces) and the coefficient set-up, each between barriers.
// Returns 1 or ends the job.
int Field_AllocateMem(void (*setUpFaces)());
// Zeroes the fields and rebuilds the conformal buffers (start of a run).
void Field_Reset();
// Releases the field arrays, the conformal buffers and the kappa arrays.
void Field_FreeArrays();
// Adds the field arrays to the memory estimate.
void Solver_MemoryEstimateFields();
