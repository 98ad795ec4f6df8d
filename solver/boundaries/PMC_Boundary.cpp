// Perfect-magnetic-conductor faces.
//
// Along its own axis an H component lives on nodes and runs over every node
// of the E range (first .. last + 1 + offset of the H range); along the other
// tangential axis it lives on cells and runs over the H range.
#include "PMC_Boundary.h"

#include "frame/Grid.h"

namespace {

// Mirrors one face: with the normal axis x, f[out][p][q] = -f[in][p][q] for
// p in p0 .. p1 and q in q0 .. q1 (likewise for y and z); p is split
// statically among the threads.
void MirrorPlane(float*** f, int normal, int out, int in, int p0, int p1, int q0, int q1) {
  if (p0 > p1 || q0 > q1) return;
  if (normal == 0) {
#pragma omp parallel for schedule(static)
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[out][p][q] = 0.0f - f[in][p][q];
  } else if (normal == 1) {
#pragma omp parallel for schedule(static)
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[p][out][q] = 0.0f - f[p][in][q];
  } else {
#pragma omp parallel for schedule(static)
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[p][q][out] = 0.0f - f[p][q][in];
  }
}

// Mirrors face (its normal axis face / 2) over the tangential ranges given.
void MirrorFace(float*** f, int face, int p0, int p1, int q0, int q1) {
  const int* r = Update_RangeH;
  const int normal = face / 2;
  const bool upper = (face % 2) == 1;
  const int in = upper ? r[2 * normal + 1] : r[2 * normal];
  const int out = upper ? in + 1 : in - 1;
  MirrorPlane(f, normal, out, in, p0, p1, q0, q1);
}

}  // namespace

void PMCx_Boundary_Update(int, int face, float*** hx) {
  const int* r = Update_RangeH;
  const int xLast = r[1] + Grid_AxisOffsets[0] + 1;
  switch (face) {
    case 2:
    case 3: MirrorFace(hx, face, r[0], xLast, r[4], r[5]); break;
    case 4:
    case 5: MirrorFace(hx, face, r[0], xLast, r[2], r[3]); break;
    default: break;
  }
}

void PMCy_Boundary_Update(int, int face, float*** hy) {
  const int* r = Update_RangeH;
  const int yLast = r[3] + Grid_AxisOffsets[1] + 1;
  switch (face) {
    case 0:
    case 1: MirrorFace(hy, face, r[2], yLast, r[4], r[5]); break;
    case 4:
    case 5: MirrorFace(hy, face, r[0], r[1], r[2], yLast); break;
    default: break;
  }
}

void PMCz_Boundary_Update(int, int face, float*** hz) {
  const int* r = Update_RangeH;
  const int zLast = r[5] + Grid_AxisOffsets[2] + 1;
  switch (face) {
    case 0:
    case 1: MirrorFace(hz, face, r[2], r[3], r[4], zLast); break;
    case 2:
    case 3: MirrorFace(hz, face, r[0], r[1], r[4], zLast); break;
    default: break;
  }
}
