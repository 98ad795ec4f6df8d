// Four-wide convolutional-PML corrections of H and E on the faces of kind 4
// (normal time loops).  Per layer position: psi := b psi + coef D, then the
// field gains or loses psi (times db or cb of the cell where materials
// apply).  D is the forward difference of E (H kernels) or the backward
// difference of H (E kernel) along the face normal.
#include "PML_Update_SSE.h"

#include <omp.h>
#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

#include "Boundary_Dispatch.h"
#include "CPML_Setup.h"
#include "case/Case_Division.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update_SSE.h"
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
// Runs of cells of one material (the common case: vacuum) share a record:
// one load, the same four values.
template <Kind K>
inline __m128 Factor(void* const* row, int z, int c) {
  using Record = typename std::conditional<K == Kind::HMagnetic, M_Material_Record, E_Material_Record>::type;
  Record* const* m = reinterpret_cast<Record* const*>(row);
  auto value = [c](const Record* r) {
    if constexpr (K == Kind::HMagnetic)
      return r->db[c];
    else
      return r->cb[c];
  };
  const Record* r0 = m[z];
  if (r0 == m[z + 1] && r0 == m[z + 2] && r0 == m[z + 3]) return _mm_set1_ps(value(r0));
  return _mm_set_ps(value(m[z + 3]), value(m[z + 2]), value(m[z + 1]), value(r0));
}

// Lane mask: lanes z .. z + 3 with index in [lo, hi] set.
inline __m128 LaneMask(int z, int lo, int hi) {
  alignas(16) unsigned int bits[4];
  for (int l = 0; l < 4; ++l) bits[l] = (z + l >= lo && z + l <= hi) ? 0xFFFFFFFFu : 0u;
  return _mm_load_ps(reinterpret_cast<const float*>(bits));
}

template <Kind K, bool Plus>
inline __m128 Correct(__m128 field, __m128 psi, __m128 factor) {
  const __m128 term = K == Kind::HNonMagnetic ? psi : _mm_mul_ps(factor, psi);
  return Plus ? _mm_add_ps(field, term) : _mm_sub_ps(field, term);
}

struct KernelArgs {
  Kind kind;
  float*** const* fields;  // Ex, Ey, Ez, Hx, Hy, Hz
  void**** map;            // cell map of the family's materials, or null
  Ranges r;
};

// One tangential component of one face: the rows (x, y) it corrects and
// what the correction of one row needs.
struct Task {
  int face = 0;
  int axis = 0;  // the face normal
  bool low = true;
  Component comp{};
  float*** F = nullptr;    // corrected field
  float*** G = nullptr;    // driving field (the other family)
  float*** psi = nullptr;  // the face's psi array of the component
  // The psi array's rows are one block: row (x, y) at
  // psiData + x psiPlane + y psiRow.
  float* psiData = nullptr;
  std::size_t psiPlane = 0, psiRow = 0;
  const float* b = nullptr;
  const float* coef = nullptr;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // rows corrected, inclusive
  // x and y faces
  int planeShift = 0;
  int lastGroup = 0;
  __m128 tail{};
  // z faces
  int S0 = 0, groupFrom = 0, groupTo = 0, rowLength = 0;
  __m128 keepLow{}, tailLow{};
  int groups = 0;  // vector groups per row (the work split's weight)
};

Task MakeTask(const KernelArgs& k, int face, const Component& comp) {
  Task t;
  t.face = face;
  t.axis = face / 2;
  t.low = face % 2 == 0;
  t.comp = comp;
  const int N = Face_PmlCells[face];
  const int familyOffset = k.kind == Kind::E ? 0 : 3;
  const int driveOffset = k.kind == Kind::E ? 3 : 0;
  t.F = k.fields[familyOffset + comp.c];
  t.G = k.fields[driveOffset + comp.drive];
  t.psi = Cpml_Psi(face, k.kind == Kind::E ? 0 : 1, comp.c);
  t.psiData = t.psi[0][0];
  t.psiRow = t.psi[0][1] - t.psi[0][0];
  t.psiPlane = t.psi[1][0] - t.psi[0][0];
  t.b = Decay(k.kind, t.axis);
  t.coef = PsiCoef(k.kind, t.axis);
  const int xEnd = ComponentEnd(k.kind, k.r, comp.c, 0);
  const int yEnd = ComponentEnd(k.kind, k.r, comp.c, 1);
  const int zEnd = ComponentEnd(k.kind, k.r, comp.c, 2);
  if (t.axis == 2) {
    const int first = k.r.first[2], last = k.r.last[2];
    const int slabFirst = t.low ? first : last - N + 1;
    const int slabLast = t.low ? first + N - 1 : last;
    t.S0 = t.low ? 0 : (slabFirst & ~3);
    t.groupFrom = t.low ? 0 : t.S0;
    t.groupTo = slabLast & ~3;
    t.keepLow = LaneMask(t.groupFrom, slabFirst, slabLast);  // z+ first group
    t.tailLow = LaneMask(t.groupTo, 0, slabLast);            // z- last group
    t.rowLength = int(AlignedArray_RowLength(std::size_t(Local_Nz) + 1));
    t.x0 = k.r.first[0];
    t.x1 = xEnd;
    t.y0 = k.r.first[1];
    t.y1 = yEnd;
    t.groups = (t.groupTo - t.groupFrom) / 4 + 1;
    return t;
  }
  const int slabFirst = t.low ? k.r.first[t.axis] : k.r.last[t.axis] - N + 1;
  t.planeShift = t.low ? 0 : slabFirst;
  t.lastGroup = zEnd & ~3;
  t.tail = LaneMask(t.lastGroup, 0, zEnd);
  if (t.axis == 0) {
    t.x0 = slabFirst;
    t.x1 = slabFirst + N - 1;
    t.y0 = k.r.first[1];
    t.y1 = yEnd;
  } else {
    t.x0 = k.r.first[0];
    t.x1 = xEnd;
    t.y0 = slabFirst;
    t.y1 = slabFirst + N - 1;
  }
  t.groups = t.lastGroup / 4 + 1;
  return t;
}

// x and y faces, one row: b and coef are scalars of the normal index.
// uniform: the record of every cell of the row, or null (then the map's).
template <Kind K>
inline __m128 UniformFactor(const void* uniform, int c) {
  if constexpr (K == Kind::E)
    return _mm_set1_ps(static_cast<const E_Material_Record*>(uniform)->cb[c]);
  else if constexpr (K == Kind::HMagnetic)
    return _mm_set1_ps(static_cast<const M_Material_Record*>(uniform)->db[c]);
  else
    return _mm_setzero_ps();
}

template <Kind K, bool Plus>
void RowXY(const Task& k, void**** map, const void* uniform, int x, int y) {
  const int n = k.axis == 0 ? x : y;
  constexpr bool forward = K != Kind::E;
  float* row = k.F[x][y];
  float* prow = k.axis == 0 ? k.psi[n - k.planeShift][y] : k.psi[x][n - k.planeShift];
  const float* g1;
  const float* g0;
  if (k.axis == 0) {
    g1 = forward ? k.G[x + 1][y] : k.G[x][y];
    g0 = forward ? k.G[x][y] : k.G[x - 1][y];
  } else {
    g1 = forward ? k.G[x][y + 1] : k.G[x][y];
    g0 = forward ? k.G[x][y] : k.G[x][y - 1];
  }
  void* const* mrow = K != Kind::HNonMagnetic && map && !uniform ? map[x][y] : nullptr;
  const __m128 uf = K != Kind::HNonMagnetic && uniform ? UniformFactor<K>(uniform, k.comp.c) : _mm_setzero_ps();
  const __m128 vb = _mm_set1_ps(k.b[n]), vc = _mm_set1_ps(k.coef[n]);
  const int lastGroup = k.lastGroup;
  for (int z = 0; z <= lastGroup; z += 4) {
    const __m128 D = _mm_sub_ps(_mm_load_ps(g1 + z), _mm_load_ps(g0 + z));
    const __m128 p = _mm_add_ps(_mm_mul_ps(vb, _mm_load_ps(prow + z)), _mm_mul_ps(vc, D));
    _mm_store_ps(prow + z, p);
    const __m128 factor = mrow ? Factor<K>(mrow, z, k.comp.c) : uf;
    __m128 f = Correct<K, Plus>(_mm_load_ps(row + z), p, factor);
    if (z == lastGroup) f = _mm_and_ps(f, k.tail);
    _mm_store_ps(row + z, f);
  }
}

inline float* PsiRow(const Task& k, int x, int y) {
  return k.psiData + std::size_t(x) * k.psiPlane + std::size_t(y) * k.psiRow;
}

// z faces, one row: b and coef are vectors along z.
template <Kind K, bool Plus>
void RowZ(const Task& k, void**** map, const void* uniform, int x, int y) {
  constexpr bool forward = K != Kind::E;
  float* row = k.F[x][y];
  float* prow = PsiRow(k, x, y);
  const float* g = k.G[x][y];
  void* const* mrow = K != Kind::HNonMagnetic && map && !uniform ? map[x][y] : nullptr;
  const __m128 uf = K != Kind::HNonMagnetic && uniform ? UniformFactor<K>(uniform, k.comp.c) : _mm_setzero_ps();
  const int S0 = k.S0;
  for (int z = k.groupFrom; z <= k.groupTo; z += 4) {
    __m128 D;
    if (forward) {
      // The row ends at rowLength: the last group's fourth neighbour
      // lies past it and counts as 0.
      const __m128 next =
          z + 4 < k.rowLength ? _mm_loadu_ps(g + z + 1) : _mm_set_ps(0.0f, g[z + 3], g[z + 2], g[z + 1]);
      D = _mm_sub_ps(next, _mm_load_ps(g + z));
    } else if (z == 0) {
      const __m128 h = _mm_load_ps(g);
      // (H[0], H[0], H[1], H[2]): no difference at z = 0.
      D = _mm_sub_ps(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 1, 0, 0)));
    } else {
      D = _mm_sub_ps(_mm_load_ps(g + z), _mm_loadu_ps(g + z - 1));
    }
    const __m128 vb = _mm_load_ps(k.b + z), vc = _mm_load_ps(k.coef + z);
    const __m128 p = _mm_add_ps(_mm_mul_ps(vb, _mm_load_ps(prow + z - S0)), _mm_mul_ps(vc, D));
    _mm_store_ps(prow + z - S0, p);
    const __m128 old = _mm_load_ps(row + z);
    const __m128 factor = mrow ? Factor<K>(mrow, z, k.comp.c) : uf;
    __m128 f = Correct<K, Plus>(old, p, factor);
    if (k.low) {
      if (z == k.groupTo) f = _mm_or_ps(_mm_and_ps(k.tailLow, f), _mm_andnot_ps(k.tailLow, old));
    } else {
      if (z == k.groupFrom) f = _mm_or_ps(_mm_and_ps(k.keepLow, f), _mm_andnot_ps(k.keepLow, old));
      if (z == k.groupTo) f = _mm_and_ps(f, k.tailLow);
    }
    _mm_store_ps(row + z, f);
  }
}

template <Kind K>
inline void RunRow(const Task& k, void**** map, int x, int y, const void* uniform = nullptr) {
  const bool plus = k.comp.sign > 0;
  if (k.axis == 2)
    plus ? RowZ<K, true>(k, map, uniform, x, y) : RowZ<K, false>(k, map, uniform, x, y);
  else
    plus ? RowXY<K, true>(k, map, uniform, x, y) : RowXY<K, false>(k, map, uniform, x, y);
}

// The rows (x, y) of the tasks' bounding box, numbered x-major.
struct RowBox {
  int x0 = 0, y0 = 0, ny = 0;
  long long count = 0;
};

RowBox BoxOf(const std::vector<Task>& tasks) {
  int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
  for (const Task& t : tasks) {
    if (t.x1 < t.x0 || t.y1 < t.y0) continue;
    x0 = std::min(x0, t.x0);
    x1 = std::max(x1, t.x1);
    y0 = std::min(y0, t.y0);
    y1 = std::max(y1, t.y1);
  }
  RowBox box;
  if (x1 < x0 || y1 < y0) return box;
  box.x0 = x0;
  box.y0 = y0;
  box.ny = y1 - y0 + 1;
  box.count = (long long)(x1 - x0 + 1) * box.ny;
  return box;
}

// The work split: T contiguous runs of rows of about equal work (vector
// groups, and a fixed cost per corrected row), so that the threads of the
// x-face layers, of the rows along the y faces and of the z faces' row ends
// all finish together.  The split depends only on the tasks and T; it is
// kept between calls (the ranges and faces of a run do not change).
struct SplitKey {
  std::vector<int> shape;
  int threads = 0;
  bool operator==(const SplitKey& o) const { return threads == o.threads && shape == o.shape; }
};

const std::vector<long long>& Split(Kind kind, const std::vector<Task>& tasks, const RowBox& box, int T) {
  static SplitKey keys[3];
  static std::vector<long long> cuts[3];
  SplitKey key;
  key.threads = T;
  key.shape = {box.x0, box.y0, box.ny, int(box.count)};
  for (const Task& t : tasks) key.shape.insert(key.shape.end(), {t.x0, t.x1, t.y0, t.y1, t.groups});
  const int slot = int(kind);
  if (keys[slot] == key && !cuts[slot].empty()) return cuts[slot];
  constexpr long long kRowCost = 2;  // row set-up, in vector groups
  std::vector<long long> prefix(std::size_t(box.count) + 1, 0);
  for (long long r = 0; r < box.count; ++r) {
    const int x = box.x0 + int(r / box.ny), y = box.y0 + int(r % box.ny);
    long long w = 0;
    for (const Task& t : tasks)
      if (x >= t.x0 && x <= t.x1 && y >= t.y0 && y <= t.y1) w += t.groups + kRowCost;
    prefix[std::size_t(r) + 1] = prefix[std::size_t(r)] + w;
  }
  std::vector<long long> cut(std::size_t(T) + 1, 0);
  const long long total = prefix.back();
  for (int t = 1; t < T; ++t) {
    const long long target = (long long)((__int128)total * t / T);
    cut[std::size_t(t)] = std::lower_bound(prefix.begin(), prefix.end(), target) - prefix.begin();
  }
  cut[std::size_t(T)] = box.count;
  for (int t = 1; t <= T; ++t) cut[std::size_t(t)] = std::max(cut[std::size_t(t)], cut[std::size_t(t) - 1]);
  keys[slot] = key;
  cuts[slot] = cut;
  return cuts[slot];
}

// Rows [r0, r1) of the box, each with its tasks in face order: where two
// faces' slabs overlap, a component gets both corrections in face order,
// each from its own psi array, on one thread.
template <Kind K>
void RunRows(const std::vector<Task>& tasks, void**** map, const RowBox& box, long long r0, long long r1) {
  constexpr long long kAhead = 3;  // rows
  for (long long r = r0; r < r1; ++r) {
    const int x = box.x0 + int(r / box.ny), y = box.y0 + int(r % box.ny);
    // The z faces touch a few lines at the ends of every row: fetch those
    // of a row ahead, which the hardware does not foresee.
    if (r + kAhead < r1) {
      const int xa = box.x0 + int((r + kAhead) / box.ny), ya = box.y0 + int((r + kAhead) % box.ny);
      for (const Task& t : tasks)
        if (t.axis == 2 && xa >= t.x0 && xa <= t.x1 && ya >= t.y0 && ya <= t.y1) {
          _mm_prefetch(reinterpret_cast<const char*>(t.F[xa][ya] + t.groupFrom), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(t.G[xa][ya] + t.groupFrom), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(PsiRow(t, xa, ya) + t.groupFrom - t.S0), _MM_HINT_T0);
          if (K != Kind::HNonMagnetic && map)
            _mm_prefetch(reinterpret_cast<const char*>(map[xa][ya] + t.groupFrom), _MM_HINT_T0);
        }
    }
    for (const Task& t : tasks)
      if (x >= t.x0 && x <= t.x1 && y >= t.y0 && y <= t.y1) RunRow<K>(t, map, x, y);
  }
}

void RunRowsOf(Kind kind, const std::vector<Task>& tasks, void**** map, const RowBox& box, long long r0,
               long long r1) {
  if (kind == Kind::HNonMagnetic)
    RunRows<Kind::HNonMagnetic>(tasks, map, box, r0, r1);
  else if (kind == Kind::HMagnetic)
    RunRows<Kind::HMagnetic>(tasks, map, box, r0, r1);
  else
    RunRows<Kind::E>(tasks, map, box, r0, r1);
}

// The component tasks of every kind-4 face, in face order.
std::vector<Task> TasksOf(const KernelArgs& k) {
  std::vector<Task> tasks;
  for (int face = 0; face < 6; ++face) {
    if (Face_Kind[face] != CaseRecord::kFaceCpml) continue;
    Component comps[2];
    FaceComponents(k.kind, face / 2, comps);
    for (const Component& comp : comps) {
      Task t = MakeTask(k, face, comp);
      if (t.x1 >= t.x0 && t.y1 >= t.y0) tasks.push_back(t);
    }
  }
  return tasks;
}

// Every kind-4 face in one parallel region: the rows of all faces are
// split among the threads once (each row with all its faces' corrections),
// with no barrier between the faces.
void RunFaces(const KernelArgs& k) {
  const std::vector<Task> tasks = TasksOf(k);
  if (tasks.empty()) return;
  const RowBox box = BoxOf(tasks);
  if (omp_in_parallel()) {
    RunRowsOf(k.kind, tasks, k.map, box, 0, box.count);
    return;
  }
  const int T = omp_get_max_threads();
  const std::vector<long long>& cut = Split(k.kind, tasks, box, T);
#pragma omp parallel
  {
    const int t = omp_get_thread_num(), team = omp_get_num_threads();
    if (team == T) {
      RunRowsOf(k.kind, tasks, k.map, box, cut[std::size_t(t)], cut[std::size_t(t) + 1]);
    } else {
      int begin, end;
      Cpml_ThreadShare(int(box.count), t, team, begin, end);
      RunRowsOf(k.kind, tasks, k.map, box, begin, end);
    }
  }
}

// The corrections of a family run by its main kernel, row by row, right
// after the kernel's own update of the row.  Per cell the order is that of
// the separate pass (the kernel's value, then each face's correction in
// face order), and a correction reads only the other family's field, its
// own psi row and the cell's material, so the values are the same.
struct KernelFollower {
  Kind kind = Kind::E;
  std::vector<Task> tasks;
  void**** map = nullptr;
  Update_RowFollower hook;
  bool on = false;
};

KernelFollower followH, followE;

template <Kind K>
void FollowRow(const void* self, int i, int j, const E_Material_Record* rowRecord) {
  const KernelFollower& f = *static_cast<const KernelFollower*>(self);
  const void* uniform = K == Kind::E && f.map ? rowRecord : nullptr;
  // The kernel has the row's fields in the cache, but not the psi rows:
  // fetch those of a row ahead (the z faces' few lines at the row's ends
  // are not foreseen by the hardware).
  constexpr int kAhead = 2;
  for (const Task& t : f.tasks) {
    if (i < t.x0 || i > t.x1) continue;
    if (j + kAhead >= t.y0 && j + kAhead <= t.y1) {
      const float* p = PsiRow(t, i, j + kAhead) + (t.axis == 2 ? t.groupFrom - t.S0 : 0);
      _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(p + 15), _MM_HINT_T0);
    }
    if (j >= t.y0 && j <= t.y1) RunRow<K>(t, f.map, i, j, uniform);
  }
}

void Install(KernelFollower& f, const KernelArgs& k, float*** const* table, const int* range) {
  f.kind = k.kind;
  f.tasks = TasksOf(k);
  f.map = k.map;
  f.hook = Update_RowFollower{};
  f.on = !f.tasks.empty();
  if (!f.on) return;
  f.hook.row = k.kind == Kind::E              ? &FollowRow<Kind::E>
               : k.kind == Kind::HMagnetic    ? &FollowRow<Kind::HMagnetic>
                                              : &FollowRow<Kind::HNonMagnetic>;
  f.hook.self = &f;
  f.hook.table = table;
  for (int a = 0; a < 6; ++a) f.hook.range[a] = range[a];
}

bool Same(const KernelFollower& f, Kind kind, float*** const* table, const int* range) {
  if (!f.on || f.kind != kind || f.hook.table != table) return false;
  for (int a = 0; a < 6; ++a)
    if (f.hook.range[a] != range[a]) return false;
  return true;
}

// True when the H (E) kernel call just before ran these corrections.
bool DoneByKernelH(Kind kind, float*** const* table, const int* range) {
  return H_Field_TakeFollowerRun() && Same(followH, kind, table, range);
}
bool DoneByKernelE(float*** const* table, const int* range) {
  return E_Field_TakeFollowerRun() && Same(followE, Kind::E, table, range);
}

}  // namespace

void H_Field_NonMagnetic_Update_PML_SSE(int, float*** const* table, const int* range) {
  if (DoneByKernelH(Kind::HNonMagnetic, table, range)) return;
  RunFaces({Kind::HNonMagnetic, table, nullptr, MakeRanges(Kind::HNonMagnetic, range)});
}

void H_Field_Magnetic_Update_PML_SSE(int, float*** const* table, const int* range,
                                      M_Material_Record**** cellMapH) {
  if (DoneByKernelH(Kind::HMagnetic, table, range)) return;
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
  if (DoneByKernelE(table, range)) return;
  RunFaces({Kind::E, table, reinterpret_cast<void****>(cellMap), MakeRanges(Kind::E, range)});
}

void Cpml_FollowKernels(bool h, bool e, bool magnetic) {
  Cpml_StopFollowingKernels();
  if (h) {
    const Kind kind = magnetic ? Kind::HMagnetic : Kind::HNonMagnetic;
    Install(followH,
            {kind, Field_KernelTable, magnetic ? reinterpret_cast<void****>(Material_CellMapH) : nullptr,
             MakeRanges(kind, Update_RangeH)},
            Field_KernelTable, Update_RangeH);
    if (followH.on) H_Field_SetRowFollower(&followH.hook);
  }
  if (e) {
    Install(followE,
            {Kind::E, Field_KernelTable, reinterpret_cast<void****>(Material_CellMap),
             MakeRanges(Kind::E, Update_RangeE)},
            Field_KernelTable, Update_RangeE);
    if (followE.on) E_Field_SetRowFollower(&followE.hook);
  }
}

void Cpml_StopFollowingKernels() {
  H_Field_SetRowFollower(nullptr);
  E_Field_SetRowFollower(nullptr);
  H_Field_TakeFollowerRun();
  E_Field_TakeFollowerRun();
  followH = KernelFollower{};
  followE = KernelFollower{};
}

std::vector<Cpml_CellBox> Cpml_CorrectedCells(int component) {
  const bool electric = component < 3;
  const Kind kind = electric ? Kind::E : Kind::HNonMagnetic;
  const std::vector<Task> tasks =
      TasksOf({kind, Field_KernelTable, nullptr, MakeRanges(kind, electric ? Update_RangeE : Update_RangeH)});
  std::vector<Cpml_CellBox> out;
  for (const Task& t : tasks) {
    if (t.comp.c != component % 3) continue;
    Cpml_CellBox b{{t.x0, t.y0, 0}, {t.x1, t.y1, INT_MAX}};
    if (t.axis == 2) {
      b.lo[2] = t.groupFrom;
      b.hi[2] = t.groupTo + 3;
    }
    out.push_back(b);
  }
  return out;
}
