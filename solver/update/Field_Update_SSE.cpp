// Four-wide E and H kernels.
//
// Layout: every field row [i][j] is 64-byte aligned and padded to a multiple
// of four floats, so the aligned loads and stores of a block never leave the
// row.  A row of K + 1 values (k = 0 .. K) is processed as floor(K / 4) full
// blocks and one tail block of T = ((K + 1) mod 4, or 4) valid lanes.
#include "Field_Update_SSE.h"

#include <omp.h>
#include <smmintrin.h>

#include <type_traits>
#include <vector>

#include "frame/Material_Cells.h"
#include "frame/Grid.h"
#include "Field_Update.h"

namespace {

// Lane masks: LaneMask(n) keeps lanes 0 .. n-1 (n = 0 .. 4).
inline __m128 LaneMask(int n) {
  alignas(16) static const int masks[5][4] = {
      {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
  return _mm_load_ps(reinterpret_cast<const float*>(masks[n]));
}

// The value at k - 1 of the block at kb; for the first block lane 0 takes
// the value at k = 0 itself.
inline __m128 LoadPrev(const float* row, int kb, __m128 cur) {
  if (kb == 0) return _mm_shuffle_ps(cur, cur, _MM_SHUFFLE(2, 1, 0, 0));
  return _mm_loadu_ps(row + kb - 1);
}

// Per-lane material coefficients of the four cells kb .. kb+3 of a map row.
inline __m128 GatherCa(E_Material_Record* const* m, int kb, int c) {
  return _mm_setr_ps(m[kb]->ca[c], m[kb + 1]->ca[c], m[kb + 2]->ca[c], m[kb + 3]->ca[c]);
}
inline __m128 GatherCb(E_Material_Record* const* m, int kb, int c) {
  return _mm_setr_ps(m[kb]->cb[c], m[kb + 1]->cb[c], m[kb + 2]->cb[c], m[kb + 3]->cb[c]);
}
inline __m128 GatherDa(M_Material_Record* const* m, int kb, int c) {
  return _mm_setr_ps(m[kb]->da[c], m[kb + 1]->da[c], m[kb + 2]->da[c], m[kb + 3]->da[c]);
}
inline __m128 GatherDb(M_Material_Record* const* m, int kb, int c) {
  return _mm_setr_ps(m[kb]->db[c], m[kb + 1]->db[c], m[kb + 2]->db[c], m[kb + 3]->db[c]);
}

// The record shared by the four cells kb .. kb+3 of an E map row, or null
// when they refer to more than one.  Cells of equal material share one
// record, so in most blocks the four lanes take the same coefficients: the
// record's values are then broadcast, which gives the lanes the same values
// as the four-way gather with fewer loads and shuffles.
inline const E_Material_Record* SharedRecord(E_Material_Record* const* m, int kb) {
  const E_Material_Record* r = m[kb];
  return (r == m[kb + 1]) & (r == m[kb + 2]) & (r == m[kb + 3]) ? r : nullptr;
}

inline int TailLanes(int K) {
  const int t = (K + 1) % 4;
  return t == 0 ? 4 : t;
}

// The E sweep's bounds: planes first .. N, rows yFirst .. Ny, k 0 .. K.
struct ESweep {
  int first, N, yFirst, Ny, K;
  bool operator==(const ESweep& o) const {
    return first == o.first && N == o.N && yFirst == o.yFirst && Ny == o.Ny && K == o.K;
  }
};
inline ESweep ESweepOf(const int* range) {
  return {range[0], range[1] + Grid_AxisExtendFlags[0], range[2],
          range[3] + Grid_AxisExtendFlags[1], range[5] + Grid_AxisExtendFlags[2]};
}

// Cells before end (and from the previous run's end) share record.
struct MaterialRun {
  int end;
  const E_Material_Record* record;
};

struct MaterialRunTable {
  E_Material_Record**** map = nullptr;
  ESweep sweep{0, -1, 0, -1, -1};
  // Runs of row (i, j) from start[row] to start[row + 1]; none: the row
  // reads the map.
  std::vector<std::int64_t> start;
  std::vector<MaterialRun> runs;

  const MaterialRun* Row(int i, int j) const {
    const std::size_t row = std::size_t(i - sweep.first) * std::size_t(sweep.Ny - sweep.yFirst + 1) +
                            std::size_t(j - sweep.yFirst);
    return start[row] == start[row + 1] ? nullptr : runs.data() + start[row];
  }
};

MaterialRunTable materialRuns;

// The followers of the two kernels and the marks of their last runs.
const Update_RowFollower* followerH = nullptr;
const Update_RowFollower* followerE = nullptr;
bool followerRanH = false;
bool followerRanE = false;

// The z faces the E kernel zeroes, and the mark of its last call.
const Update_ZFaceZeros* zFaceZeros = nullptr;
bool zFaceZerosRan = false;

// Lane n of a block dropped, the others kept.
inline __m128 DropLane(int n) {
  alignas(16) static const int masks[4][4] = {
      {0, -1, -1, -1}, {-1, 0, -1, -1}, {-1, -1, 0, -1}, {-1, -1, -1, 0}};
  return _mm_load_ps(reinterpret_cast<const float*>(masks[n]));
}

// The faces for a call with this table and range, when the kernel can zero
// them: the lower face in the first block of each row, the upper one at the
// row's last cell k = K.
const Update_ZFaceZeros* ZFaceZerosOf(float*** const* table, const int* range) {
  const Update_ZFaceZeros* z = zFaceZeros;
  if (!z || (!z->lower && !z->upper) || z->table != table) return nullptr;
  for (int a = 0; a < 6; ++a)
    if (z->range[a] != range[a]) return nullptr;
  if (Grid_AxisExtendFlags[2] != 0 || range[4] < 0 || range[4] > 3 || range[4] > range[5]) return nullptr;
  if (z->x0 != range[0] || z->y0 != range[2]) return nullptr;
  return z;
}

const Update_RowFollower* FollowerOf(const Update_RowFollower* f, float*** const* table,
                                     const int* range) {
  if (!f || !f->row || f->table != table) return nullptr;
  for (int a = 0; a < 6; ++a)
    if (f->range[a] != range[a]) return nullptr;
  return f;
}

// Ranges of the H kernels: N, Ny and K from the H range and the
// two-dimensional offsets.
struct HRange {
  int first, N, yFirst, Ny, K;
};
inline HRange HRangeOf(const int* range) {
  return {range[0], range[1] + Grid_AxisOffsets[0] + 1, range[2],
          range[3] + Grid_AxisOffsets[1] + 1, range[5] + Grid_AxisOffsets[2] + 1};
}

// One row of the H update.  Magnetic = false: H += diff; true: H = da H + db diff.
template <bool Magnetic>
inline void HRow(float*** ex, float*** ey, float*** ez, float*** hx, float*** hy, float*** hz,
                 int i, int j, bool doX, bool doYZ, int K, const float* __restrict gz,
                 __m128 gx, __m128 gy, M_Material_Record* const* mrow) {
  const float* __restrict eyr = ey[i][j];
  const float* __restrict ezr = ez[i][j];
  const float* __restrict exr = ex[i][j];
  // Neighbour rows at j + 1 and i + 1 exist only where they are used.
  const float* __restrict ezj1 = doX ? ez[i][j + 1] : ezr;
  const float* __restrict exj1 = doX ? ex[i][j + 1] : exr;
  const float* __restrict ezi1 = doYZ ? ez[i + 1][j] : ezr;
  const float* __restrict eyi1 = doYZ ? ey[i + 1][j] : eyr;
  float* __restrict hxr = hx[i][j];
  float* __restrict hyr = hy[i][j];
  float* __restrict hzr = hz[i][j];
  const int full = K / 4;
  const int tail = TailLanes(K);
  const __m128 maskXY = LaneMask(tail - 1 + Grid_AxisExtendFlags[2]);
  const __m128 maskZ = LaneMask(tail);
  for (int b = 0; b <= full; ++b) {
    const int kb = 4 * b;
    const bool last = b == full;
    const __m128 vgz = _mm_load_ps(gz + kb);
    const __m128 vey = _mm_load_ps(eyr + kb);
    const __m128 vez = _mm_load_ps(ezr + kb);
    const __m128 vex = _mm_load_ps(exr + kb);
    if (doX) {
      // Hx: (Ey[k+1] - Ey) gz - (Ez[j+1] - Ez) gy
      __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(eyr + kb + 1), vey), vgz),
                            _mm_mul_ps(_mm_sub_ps(_mm_load_ps(ezj1 + kb), vez), gy));
      __m128 h;
      if (Magnetic)
        h = _mm_add_ps(_mm_mul_ps(GatherDa(mrow, kb, 0), _mm_load_ps(hxr + kb)),
                       _mm_mul_ps(GatherDb(mrow, kb, 0), d));
      else
        h = _mm_add_ps(_mm_load_ps(hxr + kb), d);
      if (last) h = _mm_and_ps(h, maskXY);
      _mm_store_ps(hxr + kb, h);
    }
    if (doYZ) {
      // Hy: (Ez[i+1] - Ez) gx - (Ex[k+1] - Ex) gz
      __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(ezi1 + kb), vez), gx),
                            _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(exr + kb + 1), vex), vgz));
      __m128 h;
      if (Magnetic)
        h = _mm_add_ps(_mm_mul_ps(GatherDa(mrow, kb, 1), _mm_load_ps(hyr + kb)),
                       _mm_mul_ps(GatherDb(mrow, kb, 1), d));
      else
        h = _mm_add_ps(_mm_load_ps(hyr + kb), d);
      if (last) h = _mm_and_ps(h, maskXY);
      _mm_store_ps(hyr + kb, h);
    }
    if (doX && doYZ) {
      // Hz: (Ex[j+1] - Ex) gy - (Ey[i+1] - Ey) gx
      __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(exj1 + kb), vex), gy),
                            _mm_mul_ps(_mm_sub_ps(_mm_load_ps(eyi1 + kb), vey), gx));
      __m128 h;
      if (Magnetic)
        h = _mm_add_ps(_mm_mul_ps(GatherDa(mrow, kb, 2), _mm_load_ps(hzr + kb)),
                       _mm_mul_ps(GatherDb(mrow, kb, 2), d));
      else
        h = _mm_add_ps(_mm_load_ps(hzr + kb), d);
      if (last) h = _mm_and_ps(h, maskZ);
      _mm_store_ps(hzr + kb, h);
    }
  }
}

template <bool Magnetic>
void HUpdate(float*** const* table, const int* range, M_Material_Record**** mapH,
             const float* const* coef) {
  float*** ex = table[0];
  float*** ey = table[1];
  float*** ez = table[2];
  float*** hx = table[3];
  float*** hy = table[4];
  float*** hz = table[5];
  const HRange r = HRangeOf(range);
  const float* __restrict gxa = coef[0];
  const float* __restrict gya = coef[1];
  const float* __restrict gz = coef[2];
  const Update_RowFollower* const follow = FollowerOf(followerH, table, range);
  followerRanH = follow != nullptr;
  static Update_PlaneQueue planes;
  planes.Reset(r.first, r.N - r.first + 1, omp_get_max_threads());
#pragma omp parallel default(none) shared(ex, ey, ez, hx, hy, hz, r, gxa, gya, gz, mapH, planes, follow)
  {
    const int t = omp_get_thread_num();
    Update_PinKernelThread(t);
    int i;
    while (planes.Next(t, &i)) {
      const __m128 gx = _mm_set1_ps(gxa[i]);
      const bool doYZ = i < r.N;
      for (int j = r.yFirst; j <= r.Ny; ++j) {
        const __m128 gy = _mm_set1_ps(gya[j]);
        const bool doX = j < r.Ny;
        M_Material_Record* const* mrow = Magnetic ? mapH[i][j] : nullptr;
        HRow<Magnetic>(ex, ey, ez, hx, hy, hz, i, j, doX, doYZ, r.K, gz, gx, gy, mrow);
        if (follow) follow->row(follow->self, i, j, nullptr);
      }
    }
  }
}

}  // namespace

void H_Field_Update_NonMagnetic_SSE(int, float*** const* table, const int* range) {
  HUpdate<false>(table, range, nullptr, Update_CoefH);
}

void H_Field_Update_Magnetic_SSE(int, float*** const* table, const int* range,
                                 M_Material_Record**** cellMapH) {
  HUpdate<true>(table, range, cellMapH, Update_CoefHMagnetic);
}

void H_Field_Update_SSE(int step, bool magnetic, float*** const* table, const int* range,
                        M_Material_Record**** cellMapH) {
  if (magnetic)
    H_Field_Update_Magnetic_SSE(step, table, range, cellMapH);
  else
    H_Field_Update_NonMagnetic_SSE(step, table, range);
}

namespace {

// The rows of one (i, j) of the E update and its neighbours at j - 1 and
// i - 1.
struct ERowRefs {
  float* __restrict ex;
  float* __restrict ey;
  float* __restrict ez;
  const float* __restrict hx;
  const float* __restrict hy;
  const float* __restrict hz;
  const float* __restrict hzjm;
  const float* __restrict hzim;
  const float* __restrict hyim;
  const float* __restrict hxjm;
};

// The lane masks of a row's first and tail block: the tail blocks keep the
// lanes up to k = K (Ez up to K - 1); on a perfect-conductor z face the row
// drops Ex's and Ey's lane of the face as well (see Update_ZFaceZeros).
struct ERowMasks {
  __m128 headX, headY, tailX, tailY, tailZ;
};

// One block of four cells at kb.  DoX: Ex (i < N); DoY: Ey (j < Ny); Ez
// always.  First: the block at k = 0; Last: the tail block, whose results are
// masked.  coef(c, false) gives the ca lanes of component c, coef(c, true)
// the cb lanes.
template <bool DoX, bool DoY, bool First, bool Last, typename Coef>
__attribute__((always_inline)) inline void EBlock(const ERowRefs& r, int kb,
                                                  const float* __restrict fz, __m128 fx,
                                                  __m128 fy, const ERowMasks& mk,
                                                  Coef coef) {
  const __m128 vfz = _mm_load_ps(fz + kb);
  const __m128 vhx = _mm_load_ps(r.hx + kb);
  const __m128 vhy = _mm_load_ps(r.hy + kb);
  const __m128 vhz = _mm_load_ps(r.hz + kb);
  if (DoX) {
    // Ex: (Hz - Hz[j-1]) fy - (Hy - Hy[k-1]) fz
    const __m128 prev = First ? LoadPrev(r.hy, 0, vhy) : _mm_loadu_ps(r.hy + kb - 1);
    __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(vhz, _mm_load_ps(r.hzjm + kb)), fy),
                          _mm_mul_ps(_mm_sub_ps(vhy, prev), vfz));
    __m128 e = _mm_add_ps(_mm_mul_ps(coef(0, false), _mm_load_ps(r.ex + kb)),
                          _mm_mul_ps(coef(0, true), d));
    if (First) e = _mm_and_ps(e, mk.headX);
    if (Last) e = _mm_and_ps(e, mk.tailX);
    _mm_store_ps(r.ex + kb, e);
  }
  if (DoY) {
    // Ey: (Hx - Hx[k-1]) fz - (Hz - Hz[i-1]) fx
    const __m128 prev = First ? LoadPrev(r.hx, 0, vhx) : _mm_loadu_ps(r.hx + kb - 1);
    __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(vhx, prev), vfz),
                          _mm_mul_ps(_mm_sub_ps(vhz, _mm_load_ps(r.hzim + kb)), fx));
    __m128 e = _mm_add_ps(_mm_mul_ps(coef(1, false), _mm_load_ps(r.ey + kb)),
                          _mm_mul_ps(coef(1, true), d));
    if (First) e = _mm_and_ps(e, mk.headY);
    if (Last) e = _mm_and_ps(e, mk.tailY);
    _mm_store_ps(r.ey + kb, e);
  }
  {
    // Ez: (Hy - Hy[i-1]) fx - (Hx - Hx[j-1]) fy
    __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(vhy, _mm_load_ps(r.hyim + kb)), fx),
                          _mm_mul_ps(_mm_sub_ps(vhx, _mm_load_ps(r.hxjm + kb)), fy));
    __m128 e = _mm_add_ps(_mm_mul_ps(coef(2, false), _mm_load_ps(r.ez + kb)),
                          _mm_mul_ps(coef(2, true), d));
    if (Last) e = _mm_and_ps(e, mk.tailZ);
    _mm_store_ps(r.ez + kb, e);
  }
}

// The block at kb with its material coefficients: broadcast from the record
// that the four cells share, or gathered lane by lane.
template <bool DoX, bool DoY, bool First, bool Last>
__attribute__((always_inline)) inline void EBlockOfMap(const ERowRefs& r, int kb,
                                                       const float* __restrict fz, __m128 fx,
                                                       __m128 fy, const ERowMasks& mk,
                                                       E_Material_Record* const* m) {
  if (const E_Material_Record* const shared = SharedRecord(m, kb)) {
    EBlock<DoX, DoY, First, Last>(r, kb, fz, fx, fy, mk, [shared](int c, bool b) {
      return _mm_set1_ps(b ? shared->cb[c] : shared->ca[c]);
    });
  } else {
    EBlock<DoX, DoY, First, Last>(r, kb, fz, fx, fy, mk, [m, kb](int c, bool b) {
      return b ? GatherCb(m, kb, c) : GatherCa(m, kb, c);
    });
  }
}

// The block at kb with the record of its run when its valid cells kb ..
// lastLane lie in one, else with the map's coefficients.  run advances along
// the row's runs.
template <bool DoX, bool DoY, bool First, bool Last>
__attribute__((always_inline)) inline void EBlockOfRuns(const ERowRefs& r, int kb, int lastLane,
                                                        const float* __restrict fz, __m128 fx,
                                                        __m128 fy, const ERowMasks& mk,
                                                        E_Material_Record* const* m,
                                                        const MaterialRun*& run) {
  while (run->end <= kb) ++run;
  if (run->end > lastLane) {
    const E_Material_Record* const shared = run->record;
    EBlock<DoX, DoY, First, Last>(r, kb, fz, fx, fy, mk, [shared](int c, bool b) {
      return _mm_set1_ps(b ? shared->cb[c] : shared->ca[c]);
    });
  } else {
    EBlockOfMap<DoX, DoY, First, Last>(r, kb, fz, fx, fy, mk, m);
  }
}

// The blocks of a row of K cells: floor(K / 4) full blocks and the tail
// block, the first and the tail block apart from the blocks between them (a
// row of the tail block alone is first and tail at once).  block(first,
// last, kb, lastLane) takes First and Last as std::integral_constant, the
// block's start and its last valid lane.
template <typename Block>
__attribute__((always_inline)) inline void ForRowBlocks(int K, Block&& block) {
  using Yes = std::true_type;
  using No = std::false_type;
  const int full = K / 4;
  if (full == 0) {
    block(Yes{}, Yes{}, 0, K);
    return;
  }
  block(Yes{}, No{}, 0, 3);
  for (int kb = 4; kb < 4 * full; kb += 4) block(No{}, No{}, kb, kb + 3);
  block(No{}, Yes{}, 4 * full, K);
}

// One row of the E update.  With runs the blocks take their coefficients
// from the row's runs, else from the map.  A row that one run covers
// broadcasts its record's coefficients once: the blocks' stores may alias
// the record, so a block would read them anew.
template <bool DoX, bool DoY, bool WithRuns>
__attribute__((always_inline)) inline void ERowOf(const ERowRefs& r, int K, const float* __restrict fz,
                                                  __m128 fx, __m128 fy, const ERowMasks& mk,
                                                  E_Material_Record* const* m, const MaterialRun* run) {
  if (WithRuns && run->end > K) {
    const E_Material_Record* const shared = run->record;
    const __m128 ca[3] = {_mm_set1_ps(shared->ca[0]), _mm_set1_ps(shared->ca[1]), _mm_set1_ps(shared->ca[2])};
    const __m128 cb[3] = {_mm_set1_ps(shared->cb[0]), _mm_set1_ps(shared->cb[1]), _mm_set1_ps(shared->cb[2])};
    const auto coef = [&ca, &cb](int c, bool b) { return b ? cb[c] : ca[c]; };
    ForRowBlocks(K, [&](auto first, auto last, int kb, int) __attribute__((always_inline)) {
      EBlock<DoX, DoY, decltype(first)::value, decltype(last)::value>(r, kb, fz, fx, fy, mk, coef);
    });
  } else if (WithRuns) {
    ForRowBlocks(K, [&](auto first, auto last, int kb, int lastLane) __attribute__((always_inline)) {
      EBlockOfRuns<DoX, DoY, decltype(first)::value, decltype(last)::value>(r, kb, lastLane, fz, fx, fy, mk, m,
                                                                               run);
    });
  } else {
    ForRowBlocks(K, [&](auto first, auto last, int kb, int) __attribute__((always_inline)) {
      EBlockOfMap<DoX, DoY, decltype(first)::value, decltype(last)::value>(r, kb, fz, fx, fy, mk, m);
    });
  }
}

template <bool DoX, bool DoY>
__attribute__((always_inline)) inline void ERow(float*** ex, float*** ey, float*** ez, float*** hx, float*** hy, float*** hz, int i,
          int j, int K, const float* __restrict fz, __m128 fx, __m128 fy, const ERowMasks& mk,
          E_Material_Record* const* m, const MaterialRun* run) {
  const ERowRefs r{ex[i][j],     ey[i][j],     ez[i][j],     hx[i][j],     hy[i][j],
                   hz[i][j],     hz[i][j - 1], hz[i - 1][j], hy[i - 1][j], hx[i][j - 1]};
  if (run)
    ERowOf<DoX, DoY, true>(r, K, fz, fx, fy, mk, m, run);
  else
    ERowOf<DoX, DoY, false>(r, K, fz, fx, fy, mk, m, nullptr);
}

}  // namespace

void E_Field_Update_SSE(int, float*** const* table, const int* range,
                        E_Material_Record**** cellMap) {
  float*** ex = table[0];
  float*** ey = table[1];
  float*** ez = table[2];
  float*** hx = table[3];
  float*** hy = table[4];
  float*** hz = table[5];
  const ESweep sweep = ESweepOf(range);
  const int first = sweep.first;
  const int N = sweep.N;
  const int yFirst = sweep.yFirst;
  const int Ny = sweep.Ny;
  const int K = sweep.K;
  const MaterialRunTable* runs =
      materialRuns.map == cellMap && materialRuns.sweep == sweep ? &materialRuns : nullptr;
  const float* __restrict fxa = Update_CoefE[0];
  const float* __restrict fya = Update_CoefE[1];
  const float* __restrict fz = Update_CoefE[2];
  const Update_RowFollower* const follow = FollowerOf(followerE, table, range);
  followerRanE = follow != nullptr;
  const Update_ZFaceZeros* const zeros = follow ? nullptr : ZFaceZerosOf(table, range);
  zFaceZerosRan = zeros != nullptr;
  // The masks of a row, by whether its Ex (1) and its Ey (2) lie on the
  // faces.
  const int tail = TailLanes(K);
  const __m128 ones = LaneMask(4), keep = LaneMask(tail);
  const __m128 head = zeros && zeros->lower ? DropLane(zeros->range[4]) : ones;
  const __m128 end = zeros && zeros->upper ? LaneMask(tail - 1) : keep;
  const ERowMasks masks[4] = {{ones, ones, keep, keep, LaneMask(tail - 1)},
                              {head, ones, end, keep, LaneMask(tail - 1)},
                              {ones, head, keep, end, LaneMask(tail - 1)},
                              {head, head, end, end, LaneMask(tail - 1)}};
  static Update_PlaneQueue planes;
  planes.Reset(first, N - first + 1, omp_get_max_threads());
#pragma omp parallel default(none) shared(ex, ey, ez, hx, hy, hz, first, N, yFirst, Ny, K, fxa, fya, fz, \
                                              cellMap, planes, runs, follow, zeros, masks)
  {
    const int t = omp_get_thread_num();
    Update_PinKernelThread(t);
    int i;
    while (planes.Next(t, &i)) {
      const __m128 fx = _mm_set1_ps(fxa[i]);
      const bool doX = i < N;
      for (int j = yFirst; j <= Ny; ++j) {
        const __m128 fy = _mm_set1_ps(fya[j]);
        E_Material_Record* const* m = cellMap[i][j];
        const MaterialRun* run = runs ? runs->Row(i, j) : nullptr;
        const ERowMasks& mk =
            masks[zeros ? int(i <= zeros->exX1 && j <= zeros->exY1) + 2 * int(i <= zeros->eyX1 && j <= zeros->eyY1)
                        : 0];
        if (doX && j < Ny)
          ERow<true, true>(ex, ey, ez, hx, hy, hz, i, j, K, fz, fx, fy, mk, m, run);
        else if (doX)
          ERow<true, false>(ex, ey, ez, hx, hy, hz, i, j, K, fz, fx, fy, mk, m, run);
        else if (j < Ny)
          ERow<false, true>(ex, ey, ez, hx, hy, hz, i, j, K, fz, fx, fy, mk, m, run);
        else
          ERow<false, false>(ex, ey, ez, hx, hy, hz, i, j, K, fz, fx, fy, mk, m, run);
        if (follow) follow->row(follow->self, i, j, run && run->end > K ? run->record : nullptr);
      }
    }
  }
}

void H_Field_SetRowFollower(const Update_RowFollower* follower) { followerH = follower; }
void E_Field_SetRowFollower(const Update_RowFollower* follower) { followerE = follower; }

bool H_Field_TakeFollowerRun() {
  const bool ran = followerRanH;
  followerRanH = false;
  return ran;
}

void E_Field_SetZFaceZeros(const Update_ZFaceZeros* faces) { zFaceZeros = faces; }

bool E_Field_TakeZFaceZerosRun() {
  const bool ran = zFaceZerosRan;
  zFaceZerosRan = false;
  return ran;
}

bool E_Field_TakeFollowerRun() {
  const bool ran = followerRanE;
  followerRanE = false;
  return ran;
}

void E_Field_CacheMaterialRuns(E_Material_Record**** cellMap, const int* range) {
  E_Field_DropMaterialRuns();
  const ESweep sweep = ESweepOf(range);
  if (!cellMap || sweep.N < sweep.first || sweep.Ny < sweep.yFirst || sweep.K < 0) return;
  MaterialRunTable& t = materialRuns;
  const std::size_t rows =
      std::size_t(sweep.N - sweep.first + 1) * std::size_t(sweep.Ny - sweep.yFirst + 1);
  const int most = (sweep.K + 1) / 8;
  t.start.assign(rows + 1, 0);
  t.runs.clear();
  std::size_t row = 0;
  for (int i = sweep.first; i <= sweep.N; ++i) {
    for (int j = sweep.yFirst; j <= sweep.Ny; ++j, ++row) {
      E_Material_Record* const* m = cellMap[i][j];
      const std::size_t begin = t.runs.size();
      for (int k = 0; k <= sweep.K; ++k) {
        if (k > 0 && m[k] == m[k - 1])
          t.runs.back().end = k + 1;
        else
          t.runs.push_back({k + 1, m[k]});
      }
      if (int(t.runs.size() - begin) > most) t.runs.resize(begin);
      t.start[row + 1] = std::int64_t(t.runs.size());
    }
  }
  t.map = cellMap;
  t.sweep = sweep;
}

void E_Field_DropMaterialRuns() {
  MaterialRunTable& t = materialRuns;
  t.map = nullptr;
  t.sweep = ESweep{0, -1, 0, -1, -1};
  std::vector<std::int64_t>().swap(t.start);
  std::vector<MaterialRun>().swap(t.runs);
}

std::size_t E_Field_MaterialRunsEstimate(std::int64_t rows) {
  // A row offset and, as in rows of one or two materials, two runs per row;
  // rows of many materials hold up to (K + 1) / 8 runs, two bytes a cell.
  return rows > 0 ? std::size_t(rows) * (sizeof(std::int64_t) + 2 * sizeof(MaterialRun)) : 0;
}
