// Perfect-conductor faces.
//
// Along its own axis a component lives on cell edges and runs over the cells
// of the E range (one more on the collapsed axis of a two-dimensional run);
// along the other tangential axis it lives on nodes and runs over every node
// of the range, the nodes on the neighbouring faces included.
#include "PEC.h"

#include "frame/Grid.h"
#include "update/Field_Update_SSE.h"

#include <cstddef>

namespace {

// A face of less work than this is zeroed by the calling thread: starting
// and ending a team costs more than a few thousand stores.  The work counts
// a value of a face normal to z as a whole cache line, since each of them
// lies in a row of its own.
constexpr long long kTeamWork = 32768;

// Zeroes f[p][q][plane] for q in q0 .. q1.  The rows of a plane of the
// field arrays lie one pitch apart, so the values are reached by that pitch
// instead of a row pointer each; rows placed otherwise go by their pointers.
inline void ZeroColumn(float** rows, int plane, int q0, int q1) {
  float* const first = rows[q0];
  const std::ptrdiff_t pitch = q1 > q0 ? rows[q0 + 1] - first : 0;
  if (rows[q1] == first + (q1 - q0) * pitch) {
    float* v = first + plane;
    for (int q = q0; q <= q1; ++q, v += pitch) *v = 0.0f;
  } else {
    for (int q = q0; q <= q1; ++q) rows[q][plane] = 0.0f;
  }
}

// Zeroes field[plane][p][q] (normal axis x), [p][plane][q] (y) or
// [p][q][plane] (z) for p in p0 .. p1 and q in q0 .. q1; p is split
// statically among the threads.
void ZeroPlane(float*** f, int normal, int plane, int p0, int p1, int q0, int q1) {
  if (p0 > p1 || q0 > q1) return;
  const long long work = (long long)(p1 - p0 + 1) * (q1 - q0 + 1) * (normal == 2 ? 16 : 1);
  const bool team = work >= kTeamWork;
  if (normal == 0) {
#pragma omp parallel for schedule(static) if (team)
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[plane][p][q] = 0.0f;
  } else if (normal == 1) {
#pragma omp parallel for schedule(static) if (team)
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[p][plane][q] = 0.0f;
  } else {
#pragma omp parallel for schedule(static) if (team)
    for (int p = p0; p <= p1; ++p) ZeroColumn(f[p], plane, q0, q1);
  }
}

// The same zeroing as a work-sharing loop of an enclosing parallel region,
// without the closing barrier: the calling threads split p statically.  All
// threads of the region must make the call with the same arguments.
void ZeroPlaneShared(float*** f, int normal, int plane, int p0, int p1, int q0, int q1) {
  if (p0 > p1 || q0 > q1) return;
  if (normal == 0) {
#pragma omp for schedule(static) nowait
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[plane][p][q] = 0.0f;
  } else if (normal == 1) {
#pragma omp for schedule(static) nowait
    for (int p = p0; p <= p1; ++p)
      for (int q = q0; q <= q1; ++q) f[p][plane][q] = 0.0f;
  } else {
#pragma omp for schedule(static) nowait
    for (int p = p0; p <= p1; ++p) ZeroColumn(f[p], plane, q0, q1);
  }
}

// Plane index of face on its normal axis.
inline int FacePlane(int face) { return Update_RangeE[face]; }

// The z faces of Ex and Ey that the E kernel zeroes.
bool zFacesOn = false;
Update_ZFaceZeros zFaces;

// Whether the E kernel call just before zeroed the z faces of ex and ey
// for the current range; clears the kernel's mark.
bool ZFacesDoneByKernel(float*** ex, float*** ey) {
  if (!E_Field_TakeZFaceZerosRun() || !zFacesOn) return false;
  if (zFaces.table[0] != ex || zFaces.table[1] != ey) return false;
  for (int a = 0; a < 6; ++a)
    if (zFaces.range[a] != Update_RangeE[a]) return false;
  return true;
}

}  // namespace

void PEC_FollowKernel(const bool pec[6], float*** const* table, const int* range) {
  PEC_StopFollowingKernel();
  Update_ZFaceZeros& z = zFaces;
  z.lower = pec[4];
  z.upper = pec[5];
  if (!z.lower && !z.upper) return;
  z.x0 = range[0];
  z.y0 = range[2];
  z.exX1 = range[1] + Grid_AxisExtendFlags[0] - 1;
  z.exY1 = range[3];
  z.eyX1 = range[1];
  z.eyY1 = range[3] + Grid_AxisExtendFlags[1] - 1;
  z.table = table;
  for (int a = 0; a < 6; ++a) z.range[a] = range[a];
  zFacesOn = true;
  E_Field_SetZFaceZeros(&z);
}

void PEC_StopFollowingKernel() {
  E_Field_SetZFaceZeros(nullptr);
  E_Field_TakeZFaceZerosRun();
  zFacesOn = false;
  zFaces = Update_ZFaceZeros{};
}

void PECx_Boundary_Update(int, int face, float*** ex) {
  const int* r = Update_RangeE;
  const int xLast = r[1] + Grid_AxisExtendFlags[0] - 1;
  switch (face) {
    case 2:
    case 3: ZeroPlane(ex, 1, FacePlane(face), r[0], xLast, r[4], r[5]); break;
    case 4:
    case 5: ZeroPlane(ex, 2, FacePlane(face), r[0], xLast, r[2], r[3]); break;
    default: break;
  }
}

void PECy_Boundary_Update(int, int face, float*** ey) {
  const int* r = Update_RangeE;
  const int yLast = r[3] + Grid_AxisExtendFlags[1] - 1;
  switch (face) {
    case 0:
    case 1: ZeroPlane(ey, 0, FacePlane(face), r[2], yLast, r[4], r[5]); break;
    case 4:
    case 5: ZeroPlane(ey, 2, FacePlane(face), r[0], r[1], r[2], yLast); break;
    default: break;
  }
}

void PECz_Boundary_Update(int, int face, float*** ez) {
  const int* r = Update_RangeE;
  const int zLast = r[5] + Grid_AxisExtendFlags[2] - 1;
  switch (face) {
    case 0:
    case 1: ZeroPlane(ez, 0, FacePlane(face), r[2], r[3], r[4], zLast); break;
    case 2:
    case 3: ZeroPlane(ez, 1, FacePlane(face), r[0], r[1], r[4], zLast); break;
    default: break;
  }
}

void PEC_Boundary_UpdateAll(int, const bool faces[6], float*** ex, float*** ey, float*** ez) {
  // The z faces belong to Ex and Ey alone: without them when the kernel
  // has zeroed them.
  const bool zDone = ZFacesDoneByKernel(ex, ey);
  bool pec[6];
  bool any = false;
  for (int f = 0; f < 6; ++f) {
    pec[f] = faces[f] && !(zDone && f >= 4);
    any = any || pec[f];
  }
  if (!any) return;
  const int* r = Update_RangeE;
  const int xLast = r[1] + Grid_AxisExtendFlags[0] - 1;
  const int yLast = r[3] + Grid_AxisExtendFlags[1] - 1;
  const int zLast = r[5] + Grid_AxisExtendFlags[2] - 1;
  const bool xFaces = pec[0] || pec[1];
  const bool laterFaces = pec[2] || pec[3] || pec[4] || pec[5];
  // The values written, a value of a z face counted as a cache line: a
  // few faces of a small grid are zeroed by the calling thread.
  const long long nx = r[1] - r[0] + 1, ny = r[3] - r[2] + 1, nz = r[5] - r[4] + 1;
  const long long work = 2 * ((pec[0] + pec[1]) * ny * nz + (pec[2] + pec[3]) * nx * nz +
                              16 * (pec[4] + pec[5]) * nx * ny);
#pragma omp parallel if (work >= kTeamWork)
  {
    // First group.  Ex's four faces all split x over the same range, so the
    // static split hands each x, and with it the edge lines Ex shares
    // between its faces, to one thread; the x faces of Ey and Ez split y
    // over one range each.  No entry is written by two threads.
    for (int f = 2; f <= 3; ++f)
      if (pec[f]) ZeroPlaneShared(ex, 1, FacePlane(f), r[0], xLast, r[4], r[5]);
    for (int f = 4; f <= 5; ++f)
      if (pec[f]) ZeroPlaneShared(ex, 2, FacePlane(f), r[0], xLast, r[2], r[3]);
    for (int f = 0; f <= 1; ++f)
      if (pec[f]) {
        ZeroPlaneShared(ey, 0, FacePlane(f), r[2], yLast, r[4], r[5]);
        ZeroPlaneShared(ez, 0, FacePlane(f), r[2], r[3], r[4], zLast);
      }
    // The z faces of Ey and the y faces of Ez split x and meet the x faces
    // on their edge lines: they start once the first group is done.
    if (xFaces && laterFaces) {
#pragma omp barrier
    }
    for (int f = 4; f <= 5; ++f)
      if (pec[f]) ZeroPlaneShared(ey, 2, FacePlane(f), r[0], r[1], r[2], yLast);
    for (int f = 2; f <= 3; ++f)
      if (pec[f]) ZeroPlaneShared(ez, 1, FacePlane(f), r[0], r[1], r[4], zLast);
  }
}
