// Convolutional PML of the faces of kind 4: graded profiles along each axis
// at E positions (nodes) and H positions (cell centres), the psi
// coefficients that fold the time step and the cell width into the
// recursion, and the psi memory of every kind-4 face.
//
// The profile triples Pml_ProfileX_E ... Pml_ProfileZ_H (Field_Arrays.h)
// hold kappa [0], b [1] and c [2]; kappa and 1/kappa are allocated by
// Field_AllocateMem, b and c here.  The 1/kappa stretching is folded into
// the main update coefficients; the kernels apply only the psi terms.
#pragma once

#include <cstddef>
#include <vector>

// psi coefficients, float[n_A + 1] (rounded up to four floats), per axis:
//   *_H     invwidth x (1/mu0 x dt) x c_H   (non-magnetic H kernels)
//   Mag*_H  invwidth x dt x c_H             (magnetic H kernels, times db)
//   *_E     invdual x dt x c_E              (E kernels, times cb)
extern float *Pml_PsiCoefX_H, *Pml_PsiCoefY_H, *Pml_PsiCoefZ_H;
extern float *Pml_PsiCoefMagX_H, *Pml_PsiCoefMagY_H, *Pml_PsiCoefMagZ_H;
extern float *Pml_PsiCoefX_E, *Pml_PsiCoefY_E, *Pml_PsiCoefZ_E;

// The psi arrays of one face.  Slot order is the allocation order: the
// E and H arrays of the later tangential component, then those of the
// earlier one (x faces: Ez, Hz, Ey, Hy; y faces: Ez, Hz, Ex, Hx; z faces:
// Ey, Hy, Ex, Hx).  set 0 is the primary set, set 1 the periodic-mode twin.
struct Cpml_FaceArrays {
  float*** psi[2][4];
};
extern Cpml_FaceArrays Cpml_FacePsi[6];

// The psi array of a tangential component on a face: family 0 E, 1 H;
// component 0, 1, 2 for x, y, z.  Null for the normal component or a face
// without psi memory.
float*** Cpml_Psi(int face, int family, int component, int set = 0);

// The psi arrays keep their rows in one block (AlignedArray_Allocate3D):
// row (i, j) of an array of face f starts at psi[0][0] + i plane + j row,
// in floats.
void Cpml_PsiPitches(int face, int family, std::ptrdiff_t& row, std::ptrdiff_t& plane);

// The psi arrays in the order of the worker checkpoint's field block: faces
// x- to z+, per face the four primaries in allocation order, then its twins.
std::vector<float***> Cpml_ResumeArrays();

// Leading pad of the z+ psi rows for E (family 0) or H (family 1):
// (first layer index) mod 4.
int Cpml_ZPlusPad(int family);

// Allocates, grades the profiles and fills the psi coefficients; dt is
// Case_TimeStepUpdate.  Returns 1 (an allocation failure stops the run).
int CPML_Init(double dt);
int CPML_AllocateMem();
// Adds the arrays CPML_AllocateMem takes to the memory estimate.
void CPML_MemoryEstimate();
// Zeroes the psi arrays (start of every run of the normal time loops).
void CPML_ResetMem();
// Frees the psi arrays, b, c and the psi coefficients.
void CPML_FreeMem();

// Thread share [begin, end) of count items for thread t of T: an integer
// partition that covers every item exactly once.
inline void Cpml_ThreadShare(int count, int t, int T, int& begin, int& end) {
  begin = int((long long)t * count / T);
  end = int((long long)(t + 1) * count / T);
}
