// First-order Mur faces.
#include "Mur_BC.h"

#include <cmath>
#include <cstring>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "frame/Memory_Report.h"
#include "base/Solver_Constants.h"
#include "format/Case_Records.h"

float*** Mur_BufferX[2] = {nullptr, nullptr};
float*** Mur_BufferY[2] = {nullptr, nullptr};
float*** Mur_BufferZ[2] = {nullptr, nullptr};
double Mur_PeriodicSpeedScale[3] = {2.0, 2.0, 2.0};

namespace {

bool AxisHasMur(int axis) {
  return Face_Kind[2 * axis] == CaseRecord::kFaceMur || Face_Kind[2 * axis + 1] == CaseRecord::kFaceMur;
}

// Buffer shape of an axis pair: (planes, rows, cols).
void PairShape(int axis, std::size_t* planes, std::size_t* rows, std::size_t* cols) {
  const std::size_t nx = std::size_t(Local_Nx) + 1, ny = std::size_t(Local_Ny) + 1,
                    nz = std::size_t(Local_Nz) + 1;
  *planes = axis == 0 ? 4 : nx;
  *rows = axis == 1 ? 4 : ny;
  *cols = axis == 2 ? 4 : nz;
}

float*** (&Pair(int axis))[2] {
  return axis == 0 ? Mur_BufferX : axis == 1 ? Mur_BufferY : Mur_BufferZ;
}

// Element [n][p][q] of a field or buffer whose normal axis is `normal`,
// with p, q the lower and the higher tangential index.
inline float& At(float*** a, int normal, int n, int p, int q) {
  return normal == 0 ? a[n][p][q] : normal == 1 ? a[p][n][q] : a[p][q][n];
}

const float* WidthOf(int axis) {
  return axis == 0 ? Local_CellWidthX : axis == 1 ? Local_CellWidthY : Local_CellWidthZ;
}

// The material value e of the cell at (n, p, q) seen along its normal axis.
inline float MaterialAlong(int normal, int n, int p, int q) {
  int x, y, z;
  if (normal == 0) {
    x = n; y = p; z = q;
  } else if (normal == 1) {
    x = p; y = n; z = q;
  } else {
    x = p; y = q; z = n;
  }
  float e = Material_CellMap[x][y][z]->eps_r[normal];
  if (Case_MagneticFlag) e = e * Material_CellMapH[x][y][z]->mu_r[normal];
  return e;
}

// One face; component is the field's own axis, slot the buffer of the
// axis pair that serves it, (p0 .. p1, q0 .. q1) the tangential ranges.
void UpdateFace(int face, float*** F, float*** S, int slot, double scale, int p0, int p1, int q0,
                int q1) {
  const int normal = face / 2;
  float*** B = Pair(normal)[slot];
  if (!B || p0 > p1 || q0 > q1) return;
  if (!S) S = F;
  const bool upper = (face % 2) == 1;
  const int b = upper ? Update_RangeE[2 * normal + 1] : Update_RangeE[2 * normal];
  const int i = upper ? b - 1 : b + 1;
  const int m = upper ? b - 1 : b;
  const int Pb = upper ? 3 : 0;
  const int Pi = upper ? 2 : 1;
  const double dt = Case_TimeStepUpdate;
  const float d = WidthOf(normal)[m];
#pragma omp parallel for schedule(static)
  for (int p = p0; p <= p1; ++p) {
    for (int q = q0; q <= q1; ++q) {
      const double k = Mur_Coefficient(MaterialAlong(normal, m, p, q), scale, dt, d);
      const float diff = At(F, normal, i, p, q) - At(B, normal, Pb, p, q);
      At(F, normal, b, p, q) = float(double(At(B, normal, Pi, p, q)) + k * double(diff));
      At(B, normal, Pb, p, q) = At(S, normal, b, p, q);
      At(B, normal, Pi, p, q) = At(S, normal, i, p, q);
    }
  }
}

}  // namespace

double Mur_Coefficient(float e, double s, double dt, float d) {
  const double w = std::sqrt(1.0 / double(e)) * (s * Solver_LightSpeed) * dt;
  return (w - double(d)) / (w + double(d));
}

int MUR_AllocateMem() {
  for (int axis = 0; axis < 3; ++axis) {
    if (!AxisHasMur(axis)) continue;
    std::size_t planes, rows, cols;
    PairShape(axis, &planes, &rows, &cols);
    for (int s = 0; s < 2; ++s) {
      Pair(axis)[s] = reinterpret_cast<float***>(Array_Allocate3D(planes, rows, cols, Array_FloatLocal));
      if (!Pair(axis)[s]) Memory_AllocationError("MUR_AllocateMem");
    }
  }
  return 1;
}

void MUR_MemoryEstimate() {
  for (int axis = 0; axis < 3; ++axis) {
    if (!AxisHasMur(axis)) continue;
    std::size_t planes, rows, cols;
    PairShape(axis, &planes, &rows, &cols);
    Memory_EstimateBytes += 2.0 * Array_Bytes3D(double(planes), double(rows), double(cols), 4.0);
  }
}

void MUR_ResetMem() {
  for (int axis = 0; axis < 3; ++axis) {
    if (!AxisHasMur(axis)) continue;
    std::size_t planes, rows, cols;
    PairShape(axis, &planes, &rows, &cols);
    for (int s = 0; s < 2; ++s)
      if (float*** b = Pair(axis)[s]) std::memset(b[0][0], 0, planes * rows * cols * sizeof(float));
  }
}

void MUR_FreeMem() {
  for (int axis = 0; axis < 3; ++axis) {
    std::size_t planes, rows, cols;
    PairShape(axis, &planes, &rows, &cols);
    for (int s = 0; s < 2; ++s) {
      Array_Free3D(reinterpret_cast<void***>(Pair(axis)[s]), planes);
      Pair(axis)[s] = nullptr;
    }
  }
}

// Ex: faces y (buffer Y, first) and z (buffer Z, first); x runs over the
// cells, the other tangential axis over the nodes.
void Murx_Update(int, int face, float*** field, float*** source, double, double sy,
                 double sz) {
  const int* r = Update_RangeE;
  const int xLast = r[1] + Grid_AxisExtendFlags[0] - 1;
  if (face == 2 || face == 3) UpdateFace(face, field, source, 0, sy, r[0], xLast, r[4], r[5]);
  else if (face == 4 || face == 5) UpdateFace(face, field, source, 0, sz, r[0], xLast, r[2], r[3]);
}

// Ey: faces x (buffer X, first) and z (buffer Z, second).
void Mury_Update(int, int face, float*** field, float*** source, double sx, double,
                 double sz) {
  const int* r = Update_RangeE;
  const int yLast = r[3] + Grid_AxisExtendFlags[1] - 1;
  if (face == 0 || face == 1) UpdateFace(face, field, source, 0, sx, r[2], yLast, r[4], r[5]);
  else if (face == 4 || face == 5) UpdateFace(face, field, source, 1, sz, r[0], r[1], r[2], yLast);
}

// Ez: faces x (buffer X, second) and y (buffer Y, second).
void Murz_Update(int, int face, float*** field, float*** source, double sx, double sy,
                 double) {
  const int* r = Update_RangeE;
  const int zLast = r[5] + Grid_AxisExtendFlags[2] - 1;
  if (face == 0 || face == 1) UpdateFace(face, field, source, 1, sx, r[2], r[3], r[4], zLast);
  else if (face == 2 || face == 3) UpdateFace(face, field, source, 1, sy, r[0], r[1], r[4], zLast);
}
