// Convolutional PML set-up: profiles, psi coefficients and psi memory.
#include "CPML_Setup.h"

#include <cmath>

#include "Boundary_Dispatch.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "base/Solver_Constants.h"
#include "frame/Memory_Report.h"

// Prepares what the CPML corrections read during the time steps: b, c and kappa profiles per axis,
// coefficients with time step and cell width folded in, and psi arrays per face. CPML_Init drives
// it: it allocates, writes neutral profiles, grades the layer cells over them and derives the
// coefficients from the finished c. The allocation fills Cpml_FacePsi, which kernels and
// checkpoint reach through the Cpml_ accessors. Update ranges, face kinds, layer thicknesses, cell
// widths and the kappa arrays have to be in place before CPML_Init runs.
float *Pml_PsiCoefX_H = nullptr, *Pml_PsiCoefY_H = nullptr, *Pml_PsiCoefZ_H = nullptr;
float *Pml_PsiCoefMagX_H = nullptr, *Pml_PsiCoefMagY_H = nullptr, *Pml_PsiCoefMagZ_H = nullptr;
float *Pml_PsiCoefX_E = nullptr, *Pml_PsiCoefY_E = nullptr, *Pml_PsiCoefZ_E = nullptr;
Cpml_FaceArrays Cpml_FacePsi[6] = {};

namespace {

constexpr const char* kRoutine = "CPML_AllocateMem";

int Count(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

float*& ProfileSlot(int axis, int family, int n) {
  float** e[3] = {Pml_ProfileX_E, Pml_ProfileY_E, Pml_ProfileZ_E};
  float** h[3] = {Pml_ProfileX_H, Pml_ProfileY_H, Pml_ProfileZ_H};
  return (family == 0 ? e[axis] : h[axis])[n];
}

float* InvKappa(int axis, int family) {
  float* e[3] = {Pml_InvKappaX_E, Pml_InvKappaY_E, Pml_InvKappaZ_E};
  float* h[3] = {Pml_InvKappaX_H, Pml_InvKappaY_H, Pml_InvKappaZ_H};
  return family == 0 ? e[axis] : h[axis];
}

// The order carries meaning: n % 3 is the axis, and CPML_Init reaches the three groups at offsets
// 0, 3 and 6.
float** CoefSlots[9] = {&Pml_PsiCoefX_H,    &Pml_PsiCoefY_H,    &Pml_PsiCoefZ_H,
                        &Pml_PsiCoefMagX_H, &Pml_PsiCoefMagY_H, &Pml_PsiCoefMagZ_H,
                        &Pml_PsiCoefX_E,    &Pml_PsiCoefY_E,    &Pml_PsiCoefZ_E};

// Tangential components of a face normal to 'axis': later one first.
void Tangentials(int axis, int& later, int& earlier) {
  later = axis == 2 ? 1 : 2;
  earlier = axis == 0 ? 1 : 0;
}

void Allocate1D(float*& out, int axis) {
  if (!AlignedArray_Allocate1D(&out, AlignedArray_RowLength(std::size_t(Count(axis)) + 1), 64))
    Memory_AllocationError(kRoutine);
}

// Extents of the psi arrays of face f and family (0 E, 1 H).
void FaceDims(int f, int family, std::size_t (&dims)[3]) {
  const int axis = f / 2;
  dims[0] = std::size_t(Local_Nx) + 1;
  dims[1] = std::size_t(Local_Ny) + 1;
  dims[2] = std::size_t(Local_Nz) + 1;
  // Along the normal the array spans the layer plus two entries: 8 layer cells give 10, of which
  // the z+ row corrections use 1 to 8.
  dims[axis] = std::size_t(Face_PmlCells[f]) + 2;
  if (f == 5) dims[2] += std::size_t(Cpml_ZPlusPad(family));
}

void AllocateFace(int f, int set) {
  for (int slot = 0; slot < 4; ++slot) {
    const int family = slot % 2;  // E, H, E, H
    std::size_t dims[3];
    FaceDims(f, family, dims);
    float*** array = nullptr;
    if (!AlignedArray_Allocate3D(&array, dims[0], dims[1], dims[2], 64))
      Memory_AllocationError(kRoutine);
    Cpml_FacePsi[f].psi[set][slot] = array;
  }
}

// Depth ratio of layer index i (Part of the grading table).
double DepthRatio(int family, bool low, int i, int first, int last, int N) {
  // With N = 8, E nodes run from 1 at the outermost index down to 0.125 and H centres from 0.9375
  // down to 0.0625, so the ratio stays above zero inside the layer.
  if (family == 0) return low ? double(first + N - i) / N : double(i - last + N) / N;
  return low ? (first + N - i - 0.5) / N : (i + 0.5 - last + N - 1) / N;
}

void GradeFace(int axis, int family, bool low, double sigmaMax, double alphaMax, double dt) {
  const int* range = family == 0 ? Update_RangeE : Update_RangeH;
  const int first = range[2 * axis], last = range[2 * axis + 1];
  const int N = Face_PmlCells[2 * axis + (low ? 0 : 1)];
  float* kappa = ProfileSlot(axis, family, 0);
  float* b = ProfileSlot(axis, family, 1);
  float* c = ProfileSlot(axis, family, 2);
  float* invKappa = InvKappa(axis, family);
  const int from = low ? first : last - N + 1;
  for (int i = from; i < from + N; ++i) {
    const double rho = DepthRatio(family, low, i, first, last, N);
    const double r2 = std::fabs(rho) * std::fabs(rho);
    const double w = r2 * r2;
    const double sigma = w * sigmaMax;
    kappa[i] = float(1.0 + (double(Pml_KappaMax) - 1.0) * w);
    invKappa[i] = 1.0f / kappa[i];
    // Read back from the stored float so that b and c are built on the same rounded kappa as
    // invKappa.
    const double k = kappa[i];
    const double alpha = alphaMax * (1.0 - rho);
    b[i] = float(std::exp(-(sigma / k + alpha) * dt * Solver_InvEps0));
    // sigma is positive inside the layer, which keeps the divisor from zero even where alpha
    // vanishes at rho = 1. As b is below 1, c comes out negative.
    c[i] = float(sigma * (double(b[i]) - 1.0) / (k * (sigma + k * alpha)));
  }
}

bool IsCpmlFace(int f) { return Face_Kind[f] == CaseRecord::kFaceCpml; }

}  // namespace

int Cpml_ZPlusPad(int family) {
  const int* range = family == 0 ? Update_RangeE : Update_RangeH;
  // A z+ layer of 8 cells ending at index 50 starts at 43, which gives a pad of 3. E and H ranges
  // can differ, hence a pad per family.
  const int first = range[5] - Face_PmlCells[5] + 1;
  return first % 4;
}

void Cpml_PsiPitches(int face, int family, std::ptrdiff_t& row, std::ptrdiff_t& plane) {
  std::size_t dims[3];
  FaceDims(face, family, dims);
  row = std::ptrdiff_t(AlignedArray_RowLength(dims[2]));
  plane = row * std::ptrdiff_t(dims[1]);
}

float*** Cpml_Psi(int face, int family, int component, int set) {
  const int axis = face / 2;
  if (component == axis) return nullptr;
  int later, earlier;
  Tangentials(axis, later, earlier);
  const int slot = (component == later ? 0 : 2) + family;
  return Cpml_FacePsi[face].psi[set][slot];
}

// Null entries are dropped, so outside periodic mode a face adds four arrays instead of eight. The
// order is part of the checkpoint layout, and a change to it would misread saved runs.
std::vector<float***> Cpml_ResumeArrays() {
  std::vector<float***> out;
  for (int f = 0; f < 6; ++f) {
    if (!IsCpmlFace(f)) continue;
    for (const auto& set : Cpml_FacePsi[f].psi)
      for (float*** a : set)
        if (a) out.push_back(a);
  }
  return out;
}

// Existing pointers are overwritten, not freed, so CPML_FreeMem has to come before a second call.
int CPML_AllocateMem() {
  for (int f = 0; f < 6; ++f) {
    if (!IsCpmlFace(f)) continue;
    AllocateFace(f, 0);
    // The row corrections of the periodic mode use this second set on odd steps and the first on
    // even ones.
    if (Case_PBCMode) AllocateFace(f, 1);
  }
  for (int family = 0; family < 2; ++family)
    for (int axis = 0; axis < 3; ++axis) {
      Allocate1D(ProfileSlot(axis, family, 1), axis);
      Allocate1D(ProfileSlot(axis, family, 2), axis);
    }
  for (int n = 0; n < 9; ++n) Allocate1D(*CoefSlots[n], n % 3);
  return 1;
}

// Repeats the extents of FaceDims in double, which avoids integer overflow on large grids; a
// change to either has to be made in both.
void CPML_MemoryEstimate() {
  for (int f = 0; f < 6; ++f) {
    if (!IsCpmlFace(f)) continue;
    const int axis = f / 2;
    for (int slot = 0; slot < 4; ++slot) {
      double dims[3] = {double(Local_Nx) + 1, double(Local_Ny) + 1, double(Local_Nz) + 1};
      dims[axis] = double(Face_PmlCells[f]) + 2;
      if (f == 5) dims[2] += Cpml_ZPlusPad(slot % 2);
      const double bytes = AlignedArray_Bytes3D(dims[0], dims[1], dims[2]);
      Memory_EstimateBytes += Case_PBCMode ? 2.0 * bytes : bytes;
    }
  }
  // Two grading arrays per axis and family, nine coefficient arrays.
  for (int axis = 0; axis < 3; ++axis)
    Memory_EstimateBytes +=
        (4.0 + 3.0) * AlignedArray_Bytes1D(double(AlignedArray_RowLength(std::size_t(Count(axis)) + 1)));
}

int CPML_Init(double dt) {
  CPML_AllocateMem();
  // The permittivity cancels against Solver_InvEps0 in b: towards the inner edge, where sigma
  // fades, b approaches exp(-Pml_AlphaScale * pi * Source_FreqLow * dt).
  const double alphaMax = double(Pml_AlphaScale) * Solver_Eps0 * (double(Source_FreqLow) * Solver_Pi);
  const float* widths[3] = {Local_CellWidthX, Local_CellWidthY, Local_CellWidthZ};
  for (int family = 0; family < 2; ++family)
    for (int axis = 0; axis < 3; ++axis) {
      const int* range = family == 0 ? Update_RangeE : Update_RangeH;
      float* kappa = ProfileSlot(axis, family, 0);
      float* b = ProfileSlot(axis, family, 1);
      float* c = ProfileSlot(axis, family, 2);
      float* invKappa = InvKappa(axis, family);
      // Neutral values go in first: with b = c = 0 the recursion yields psi = 0. GradeFace then
      // overwrites the layer cells alone, so running this loop after it would erase the grading.
      for (int i = range[2 * axis]; i <= range[2 * axis + 1]; ++i) {
        kappa[i] = 1.0f;
        invKappa[i] = 1.0f;
        b[i] = 0.0f;
        c[i] = 0.0f;
      }
      for (int side = 0; side < 2; ++side) {
        const int f = 2 * axis + side;
        // The thickness test also keeps DepthRatio from dividing by N = 0.
        if (!IsCpmlFace(f) || Face_PmlCells[f] <= 0) continue;
        const double d = side == 0 ? widths[axis][1] : widths[axis][Count(axis) - 1];
        // The peak follows the inverse of one cell width per side: d = 0.001 gives about 7.96, and
        // half that width doubles it.
        const double sigmaMax = 3.75 / (471.2388981 * d);
        GradeFace(axis, family, side == 0, sigmaMax, alphaMax, dt);
      }
    }
  const float* invWidth[3] = {Local_InvCellWidthX, Local_InvCellWidthY, Local_InvCellWidthZ};
  const float* invDual[3] = {Local_InvDualWidthX, Local_InvDualWidthY, Local_InvDualWidthZ};
  for (int axis = 0; axis < 3; ++axis) {
    // c is final once both sides of the axis are graded. Outside the layers it is 0, and so are
    // the coefficients made from it.
    const float* cH = ProfileSlot(axis, 1, 2);
    const float* cE = ProfileSlot(axis, 0, 2);
    for (int i = Update_RangeH[2 * axis]; i <= Update_RangeH[2 * axis + 1]; ++i) {
      (*CoefSlots[axis])[i] = float(double(invWidth[axis][i]) * (Solver_InvMu0 * dt) * double(cH[i]));
      (*CoefSlots[3 + axis])[i] = float(double(invWidth[axis][i]) * dt * double(cH[i]));
    }
    for (int i = Update_RangeE[2 * axis]; i <= Update_RangeE[2 * axis + 1]; ++i)
      (*CoefSlots[6 + axis])[i] = float(double(invDual[axis][i]) * dt * double(cE[i]));
  }
  return 1;
}

void CPML_ResetMem() {
  for (int f = 0; f < 6; ++f) {
    if (!IsCpmlFace(f)) continue;
    for (auto& set : Cpml_FacePsi[f].psi)
      for (float*** a : set)
        if (a) AlignedArray_Zero3D(a);
  }
}

void CPML_FreeMem() {
  // Faces are not filtered by kind here, so arrays are released even if Face_Kind has changed
  // since they were allocated.
  for (int f = 0; f < 6; ++f)
    for (auto& set : Cpml_FacePsi[f].psi)
      for (float***& a : set) {
        if (a) AlignedArray_Free3D(a);
        a = nullptr;
      }
  for (int family = 0; family < 2; ++family)
    for (int axis = 0; axis < 3; ++axis)
      for (int n = 1; n < 3; ++n) {
        // The loop starts at n = 1 because kappa is not allocated here. Clearing the pointer lets
        // a second call pass over it.
        float*& p = ProfileSlot(axis, family, n);
        if (p) AlignedArray_Free1D(p);
        p = nullptr;
      }
  for (float** slot : CoefSlots) {
    if (*slot) AlignedArray_Free1D(*slot);
    *slot = nullptr;
  }
}
