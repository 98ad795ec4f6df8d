// Four-wide convolutional-PML corrections of H and E on the faces of kind 4
// (normal time loops).  Per layer position: psi := b psi + coef D, then the
// field gains or loses psi (times db or cb of the cell where materials
// apply).  D is the forward difference of E (H kernels) or the backward
// difference of H (E kernel) along the face normal.
#include "PML_Update_SSE.h"

#include <omp.h>
#include <xmmintrin.h>

#include "Boundary_Dispatch.h"
#include "CPML_Setup.h"
#include "case/Case_Division.h"
#include "update/Field_Arrays.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"

namespace {

enum class Kind { HNonMagnetic, HMagnetic, E };

// One tangential component of a face.
struct Component {
  int c;         // corrected component 0, 1, 2
  int drive;     // differenced component of the other family
  float sign;    // +1 adds psi, -1 subtracts it
};

// The two components of a face normal to 'axis', in the order corrected.
void FaceComponents(Kind kind, int axis, Component out[2]) {
  if (kind != Kind::E) {
    static const Component h[3][2] = {{{1, 2, +1.0f}, {2, 1, -1.0f}},
                                      {{0, 2, -1.0f}, {2, 0, +1.0f}},
                                      {{0, 1, +1.0f}, {1, 0, -1.0f}}};
    out[0] = h[axis][0];
    out[1] = h[axis][1];
  } else {
    static const Component e[3][2] = {{{1, 2, -1.0f}, {2, 1, +1.0f}},
                                      {{0, 2, +1.0f}, {2, 0, -1.0f}},
                                      {{0, 1, -1.0f}, {1, 0, +1.0f}}};
    out[0] = e[axis][0];
    out[1] = e[axis][1];
  }
}

// Index ends of the kernel's range along an axis.
struct Ranges {
  int first[3];
  int nodeEnd[3];
  int last[3];  // the range's last index (for the layer slabs)
};

Ranges MakeRanges(Kind kind, const int* range) {
  Ranges r;
  for (int a = 0; a < 3; ++a) {
    r.first[a] = range[2 * a];
    r.last[a] = range[2 * a + 1];
    r.nodeEnd[a] = kind == Kind::E ? range[2 * a + 1] + Grid_AxisExtendFlags[a]
                                   : range[2 * a + 1] + 1 + Grid_AxisOffsets[a];
  }
  return r;
}

// Last index of component c along axis a: nodes or half-cells.
int ComponentEnd(Kind kind, const Ranges& r, int c, int a) {
  const bool onNodes = kind == Kind::E ? (a != c) : (a == c);
  if (onNodes) return r.nodeEnd[a];
  // Along the collapsed axis of a two-dimensional run the H half-cells reach
  // the range's last index, as the E edges do.
  return r.nodeEnd[a] - 1 + (kind != Kind::E ? Grid_AxisExtendFlags[a] : 0);
}

const float* PsiCoef(Kind kind, int axis) {
  if (kind == Kind::HNonMagnetic)
    return axis == 0 ? Pml_PsiCoefX_H : axis == 1 ? Pml_PsiCoefY_H : Pml_PsiCoefZ_H;
  if (kind == Kind::HMagnetic)
    return axis == 0 ? Pml_PsiCoefMagX_H : axis == 1 ? Pml_PsiCoefMagY_H : Pml_PsiCoefMagZ_H;
  return axis == 0 ? Pml_PsiCoefX_E : axis == 1 ? Pml_PsiCoefY_E : Pml_PsiCoefZ_E;
}

const float* Decay(Kind kind, int axis) {
  if (kind == Kind::E)
    return axis == 0 ? Pml_ProfileX_E[1] : axis == 1 ? Pml_ProfileY_E[1] : Pml_ProfileZ_E[1];
  return axis == 0 ? Pml_ProfileX_H[1] : axis == 1 ? Pml_ProfileY_H[1] : Pml_ProfileZ_H[1];
}

// The material factor of four consecutive cells of a row (db or cb of c).
inline __m128 Factor(Kind kind, void* const* row, int z, int c) {
  if (kind == Kind::HMagnetic) {
    M_Material_Record* const* m = reinterpret_cast<M_Material_Record* const*>(row);
    return _mm_set_ps(m[z + 3]->db[c], m[z + 2]->db[c], m[z + 1]->db[c], m[z]->db[c]);
  }
  E_Material_Record* const* m = reinterpret_cast<E_Material_Record* const*>(row);
  return _mm_set_ps(m[z + 3]->cb[c], m[z + 2]->cb[c], m[z + 1]->cb[c], m[z]->cb[c]);
}

// Lane mask: lanes z .. z + 3 with index in [lo, hi] set.
inline __m128 LaneMask(int z, int lo, int hi) {
  alignas(16) unsigned int bits[4];
  for (int l = 0; l < 4; ++l) bits[l] = (z + l >= lo && z + l <= hi) ? 0xFFFFFFFFu : 0u;
  return _mm_load_ps(reinterpret_cast<const float*>(bits));
}

inline __m128 Correct(Kind kind, __m128 field, __m128 psi, __m128 factor, float sign) {
  const __m128 term = kind == Kind::HNonMagnetic ? psi : _mm_mul_ps(factor, psi);
  return sign > 0 ? _mm_add_ps(field, term) : _mm_sub_ps(field, term);
}

struct KernelArgs {
  Kind kind;
  float*** const* fields;  // Ex, Ey, Ez, Hx, Hy, Hz
  void**** map;            // cell map of the family's materials, or null
  Ranges r;
};

// x and y faces: b and coef are scalars of the normal index.
void FaceXY(const KernelArgs& k, int face, const Component& comp, int t, int T) {
  const int axis = face / 2;
  const bool low = face % 2 == 0;
  const int N = Face_PmlCells[face];
  const int familyOffset = k.kind == Kind::E ? 0 : 3;
  const int driveOffset = k.kind == Kind::E ? 3 : 0;
  float*** F = k.fields[familyOffset + comp.c];
  float*** G = k.fields[driveOffset + comp.drive];
  float*** psi = Cpml_Psi(face, k.kind == Kind::E ? 0 : 1, comp.c);
  const float* b = Decay(k.kind, axis);
  const float* coef = PsiCoef(k.kind, axis);
  const int slabFirst = low ? k.r.first[axis] : k.r.last[axis] - N + 1;
  const int planeShift = low ? 0 : slabFirst;
  const int yEnd = ComponentEnd(k.kind, k.r, comp.c, 1);
  const int zEnd = ComponentEnd(k.kind, k.r, comp.c, 2);
  const int xEnd = ComponentEnd(k.kind, k.r, comp.c, 0);
  const int lastGroup = zEnd & ~3;
  const __m128 tail = LaneMask(lastGroup, 0, zEnd);
  // Thread share: the slab (x faces) or the x range (y faces).
  int begin, end, xFirst;
  if (axis == 0) {
    Cpml_ThreadShare(N, t, T, begin, end);
    xFirst = slabFirst;
  } else {
    Cpml_ThreadShare(xEnd - k.r.first[0] + 1, t, T, begin, end);
    xFirst = k.r.first[0];
  }
  const bool forward = k.kind != Kind::E;
  for (int x = xFirst + begin; x < xFirst + end; ++x) {
    const int yFrom = axis == 1 ? slabFirst : k.r.first[1];
    const int yTo = axis == 1 ? slabFirst + N - 1 : yEnd;
    for (int y = yFrom; y <= yTo; ++y) {
      const int n = axis == 0 ? x : y;
      float* row = F[x][y];
      float* prow = axis == 0 ? psi[n - planeShift][y] : psi[x][n - planeShift];
      const float* g1;
      const float* g0;
      if (axis == 0) {
        g1 = forward ? G[x + 1][y] : G[x][y];
        g0 = forward ? G[x][y] : G[x - 1][y];
      } else {
        g1 = forward ? G[x][y + 1] : G[x][y];
        g0 = forward ? G[x][y] : G[x][y - 1];
      }
      void* const* mrow = k.map ? k.map[x][y] : nullptr;
      const __m128 vb = _mm_set1_ps(b[n]), vc = _mm_set1_ps(coef[n]);
      for (int z = 0; z <= lastGroup; z += 4) {
        const __m128 D = _mm_sub_ps(_mm_load_ps(g1 + z), _mm_load_ps(g0 + z));
        const __m128 p = _mm_add_ps(_mm_mul_ps(vb, _mm_load_ps(prow + z)), _mm_mul_ps(vc, D));
        _mm_store_ps(prow + z, p);
        const __m128 factor = mrow ? Factor(k.kind, mrow, z, comp.c) : _mm_setzero_ps();
        __m128 f = Correct(k.kind, _mm_load_ps(row + z), p, factor, comp.sign);
        if (z == lastGroup) f = _mm_and_ps(f, tail);
        _mm_store_ps(row + z, f);
      }
    }
  }
}

// z faces: b and coef are vectors along z.
void FaceZ(const KernelArgs& k, int face, const Component& comp, int t, int T) {
  const bool low = face == 4;
  const int N = Face_PmlCells[face];
  const int familyOffset = k.kind == Kind::E ? 0 : 3;
  const int driveOffset = k.kind == Kind::E ? 3 : 0;
  float*** F = k.fields[familyOffset + comp.c];
  float*** G = k.fields[driveOffset + comp.drive];
  float*** psi = Cpml_Psi(face, k.kind == Kind::E ? 0 : 1, comp.c);
  const float* b = Decay(k.kind, 2);
  const float* coef = PsiCoef(k.kind, 2);
  const int first = k.r.first[2], last = k.r.last[2];
  const int slabFirst = low ? first : last - N + 1;
  const int slabLast = low ? first + N - 1 : last;
  const int S0 = low ? 0 : (slabFirst & ~3);
  const int groupFrom = low ? 0 : S0;
  const int groupTo = slabLast & ~3;
  const __m128 keepLow = LaneMask(groupFrom, slabFirst, slabLast);  // z+ first group
  const __m128 tailLow = LaneMask(groupTo, 0, slabLast);            // z- last group
  const int xEnd = ComponentEnd(k.kind, k.r, comp.c, 0);
  const int yEnd = ComponentEnd(k.kind, k.r, comp.c, 1);
  int begin, end;
  Cpml_ThreadShare(xEnd - k.r.first[0] + 1, t, T, begin, end);
  const bool forward = k.kind != Kind::E;
  const int rowLength = int(AlignedArray_RowLength(std::size_t(Local_Nz) + 1));
  for (int x = k.r.first[0] + begin; x < k.r.first[0] + end; ++x)
    for (int y = k.r.first[1]; y <= yEnd; ++y) {
      float* row = F[x][y];
      float* prow = psi[x][y];
      const float* g = G[x][y];
      void* const* mrow = k.map ? k.map[x][y] : nullptr;
      for (int z = groupFrom; z <= groupTo; z += 4) {
        __m128 D;
        if (forward) {
          // The row ends at rowLength: the last group's fourth neighbour
          // lies past it and counts as 0.
          const __m128 next = z + 4 < rowLength
                                  ? _mm_loadu_ps(g + z + 1)
                                  : _mm_set_ps(0.0f, g[z + 3], g[z + 2], g[z + 1]);
          D = _mm_sub_ps(next, _mm_load_ps(g + z));
        } else if (z == 0) {
          const __m128 h = _mm_load_ps(g);
          // (H[0], H[0], H[1], H[2]): no difference at z = 0.
          D = _mm_sub_ps(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 1, 0, 0)));
        } else {
          D = _mm_sub_ps(_mm_load_ps(g + z), _mm_loadu_ps(g + z - 1));
        }
        const __m128 vb = _mm_load_ps(b + z), vc = _mm_load_ps(coef + z);
        const __m128 p =
            _mm_add_ps(_mm_mul_ps(vb, _mm_load_ps(prow + z - S0)), _mm_mul_ps(vc, D));
        _mm_store_ps(prow + z - S0, p);
        const __m128 old = _mm_load_ps(row + z);
        const __m128 factor = mrow ? Factor(k.kind, mrow, z, comp.c) : _mm_setzero_ps();
        __m128 f = Correct(k.kind, old, p, factor, comp.sign);
        if (low) {
          if (z == groupTo) f = _mm_or_ps(_mm_and_ps(tailLow, f), _mm_andnot_ps(tailLow, old));
        } else {
          if (z == groupFrom) f = _mm_or_ps(_mm_and_ps(keepLow, f), _mm_andnot_ps(keepLow, old));
          if (z == groupTo) f = _mm_and_ps(f, tailLow);
        }
        _mm_store_ps(row + z, f);
      }
    }
}

void RunFaces(const KernelArgs& k) {
  for (int face = 0; face < 6; ++face) {
    if (Face_Kind[face] != CaseRecord::kFaceCpml) continue;
    Component comps[2];
    FaceComponents(k.kind, face / 2, comps);
    auto work = [&](int t, int T) {
      for (const Component& comp : comps) {
        if (face / 2 == 2)
          FaceZ(k, face, comp, t, T);
        else
          FaceXY(k, face, comp, t, T);
      }
    };
    if (omp_in_parallel()) {
      work(0, 1);
      continue;
    }
#pragma omp parallel
    work(omp_get_thread_num(), omp_get_num_threads());
  }
}

}  // namespace

void H_Field_NonMagnetic_Update_PML_SSE(int, float*** const* table, const int* range) {
  RunFaces({Kind::HNonMagnetic, table, nullptr, MakeRanges(Kind::HNonMagnetic, range)});
}

void H_Field_Magnetic_Update_PML_SSE(int, float*** const* table, const int* range,
                                      M_Material_Record**** cellMapH) {
  RunFaces({Kind::HMagnetic, table, reinterpret_cast<void****>(cellMapH),
            MakeRanges(Kind::HMagnetic, range)});
}

void H_Field_Update_PML_SSE(int step, bool magnetic, float*** const* table, const int* range,
                            M_Material_Record**** cellMapH) {
  if (magnetic)
    H_Field_Magnetic_Update_PML_SSE(step, table, range, cellMapH);
  else
    H_Field_NonMagnetic_Update_PML_SSE(step, table, range);
}

void E_Field_Update_PML_SSE(int, float*** const* table, const int* range,
                            E_Material_Record**** cellMap) {
  RunFaces({Kind::E, table, reinterpret_cast<void****>(cellMap), MakeRanges(Kind::E, range)});
}
