// Construction of the worker's material maps: temporary arrays, closing of
// perfect-conductor gaps, vacuum fill, boundary layers and the conformal
// edge and face lists.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "Material.h"
#include "Material_Lookup.h"
#include "base/Memory_Alloc.h"
#include "frame/Solver_Options.h"
#include "sources/Case_PlaneWave.h"

float*** Material_EdgeFillX = nullptr;
float*** Material_EdgeFillY = nullptr;
float*** Material_EdgeFillZ = nullptr;
signed char*** Material_PECNodeMap = nullptr;
unsigned char*** Material_PECNodeOrigin = nullptr;

namespace {

// Open area, as a fraction of the face, at or below which a face counts as
// closed.
constexpr float kLoneEdgeArea = 1e-6f;

int LocalCount(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

float CellWidth(int axis, int i, int j, int k) {
  return axis == 0 ? Local_CellWidthX[i] : axis == 1 ? Local_CellWidthY[j] : Local_CellWidthZ[k];
}

float*** FillArray(int axis) {
  return axis == 0 ? Material_EdgeFillX : axis == 1 ? Material_EdgeFillY : Material_EdgeFillZ;
}

// Offsets of a unit step along an axis.
void Step(int axis, int& di, int& dj, int& dk) {
  di = axis == 0;
  dj = axis == 1;
  dk = axis == 2;
}

E_Material_Record* CellRecord(int i, int j, int k) {
  E_Material_Record* r = Material_CellMap[i][j][k];
  return r == &Material_PaddingRecordE ? nullptr : r;
}

bool HasComponent(int i, int j, int k, int axis) {
  return CellRecord(i, j, k) && (Material_CellFlags[i][j][k] & (1u << axis));
}

bool IsVacuum(const E_Material_Record* r, int axis) {
  return std::fabs(static_cast<double>(r->eps_r[axis]) - 1.0) < Material_VacuumEpsTolerance &&
         std::fabs(static_cast<double>(r->sigma[axis])) < Material_VacuumSigmaTolerance;
}

// The edge along 'axis' that starts at node (i, j, k).
bool EdgeIsPEC(int i, int j, int k, int axis) {
  return HasComponent(i, j, k, axis) && CellRecord(i, j, k)->sigma[axis] > 1e29f;
}
bool EdgeIsFree(int i, int j, int k, int axis) {
  return !HasComponent(i, j, k, axis) || IsVacuum(CellRecord(i, j, k), axis);
}
bool EdgeCarriesMaterial(int i, int j, int k, int axis) { return !EdgeIsFree(i, j, k, axis); }

// The edge between two nodes that differ by one step along 'axis'.
struct Node {
  int i, j, k;
};
Node Lower(Node a, Node b) {
  return {std::min(a.i, b.i), std::min(a.j, b.j), std::min(a.k, b.k)};
}

signed char& Mark(Node n) { return Material_PECNodeMap[n.i][n.j][n.k]; }

signed char NewMark(std::initializer_list<Node> causes) {
  for (const Node& n : causes)
    if (Mark(n) > 0) return 1;
  return -1;
}

// The eight corners of the cube at (i, j, k) (bit 0 of the index steps x,
// bit 1 y, bit 2 z) and how many of them are marked.
int CubeCorners(int i, int j, int k, Node corner[8]) {
  int marked = 0;
  for (int c = 0; c < 8; ++c) {
    corner[c] = {i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1)};
    if (Mark(corner[c])) ++marked;
  }
  return marked;
}

// The two ends of each of the four body diagonals of the cube at (i, j, k).
struct BodyDiagonals {
  Node ends[4][2];
  BodyDiagonals(int i, int j, int k)
      : ends{{{i, j, k}, {i + 1, j + 1, k + 1}},
             {{i + 1, j, k}, {i, j + 1, k + 1}},
             {{i + 1, j + 1, k}, {i, j, k + 1}},
             {{i, j + 1, k}, {i + 1, j, k + 1}}} {}
};

// Phase 1: two marked nodes at the ends of a body diagonal of a cube.
int PropagateDiagonals(int i, int j, int k) {
  Node corner[8];
  const int marked = CubeCorners(i, j, k, corner);
  if (marked != 2) return 0;
  const BodyDiagonals diag(i, j, k);
  for (const auto& d : diag.ends) {
    const Node L = d[0], U = d[1];
    if (!Mark(L) || !Mark(U)) continue;
    auto neighbour = [&](Node n, int axis) {
      Node m = n;
      if (axis == 0) m.i = (n.i == i) ? i + 1 : i;
      if (axis == 1) m.j = (n.j == j) ? j + 1 : j;
      if (axis == 2) m.k = (n.k == k) ? k + 1 : k;
      return m;
    };
    auto edgeStart = [&](Node n, int axis) { return Lower(n, neighbour(n, axis)); };
    Node target{-1, -1, -1};
    bool found = false;
    for (int pass = 0; pass < 4 && !found; ++pass) {
      const Node end = (pass % 2 == 0) ? L : U;
      for (int axis = 0; axis < 3 && !found; ++axis) {
        const Node s = edgeStart(end, axis);
        const bool ok = pass < 2 ? EdgeIsPEC(s.i, s.j, s.k, axis) : EdgeIsFree(s.i, s.j, s.k, axis);
        if (ok) {
          target = neighbour(end, axis);
          found = true;
        }
      }
    }
    if (!found) target = neighbour(L, 0);
    Mark(target) = NewMark({L, U});
    return 1;
  }
  return 0;
}

// Phase 2: two marked nodes on a face diagonal of a square.
int PropagateSquare(int i, int j, int k, int first, int second) {
  int d1i, d1j, d1k, d2i, d2j, d2k;
  Step(first, d1i, d1j, d1k);
  Step(second, d2i, d2j, d2k);
  const int third = 3 - first - second;
  const Node P00{i, j, k};
  const Node P10{i + d1i, j + d1j, k + d1k};
  const Node P01{i + d2i, j + d2j, k + d2k};
  const Node P11{i + d1i + d2i, j + d1j + d2j, k + d1k + d2k};
  const bool m00 = Mark(P00) != 0, m10 = Mark(P10) != 0, m01 = Mark(P01) != 0,
             m11 = Mark(P11) != 0;

  // Each path: its corner and its two edges (start node, axis).
  struct Path {
    Node corner;
    Node e1;
    int a1;
    Node e2;
    int a2;
  };
  Path A, B;
  Node c1, c2;
  bool diagonal00;
  if (m00 && m11 && !m10 && !m01) {
    diagonal00 = true;
    c1 = P00;
    c2 = P11;
    A = {P10, P00, first, P10, second};
    B = {P01, P00, second, P01, first};
  } else if (m10 && m01 && !m00 && !m11) {
    diagonal00 = false;
    c1 = P10;
    c2 = P01;
    A = {P00, P00, first, P00, second};
    B = {P11, P10, second, P01, first};
  } else {
    return 0;
  }
  auto noMaterial = [](const Path& p) {
    return !EdgeCarriesMaterial(p.e1.i, p.e1.j, p.e1.k, p.a1) &&
           !EdgeCarriesMaterial(p.e2.i, p.e2.j, p.e2.k, p.a2);
  };
  auto hasPEC = [](const Path& p) {
    return EdgeIsPEC(p.e1.i, p.e1.j, p.e1.k, p.a1) || EdgeIsPEC(p.e2.i, p.e2.j, p.e2.k, p.a2);
  };
  const signed char value = NewMark({c1, c2});
  const bool freeA = noMaterial(A), freeB = noMaterial(B);
  if (freeA != freeB) {
    Mark(freeA ? A.corner : B.corner) = value;
    return 1;
  }
  const double Ff = E_Material_CellFillFraction(first, i, j, k);
  const double Fs = E_Material_CellFillFraction(second, i, j, k);
  // For the pair P00-P11, W > 0.5 picks P10 (path A); for P10-P01 it picks P11 (path B).
  const double W = diagonal00 ? (Ff + 1.0 - Fs) * 0.5 : (Ff + Fs) * 0.5;
  const Path& high = diagonal00 ? A : B;
  const Path& low = diagonal00 ? B : A;
  if (W > 0.5) {
    Mark(high.corner) = value;
    return 1;
  }
  if (W < 0.5) {
    Mark(low.corner) = value;
    return 1;
  }
  int d3i, d3j, d3k;
  Step(third, d3i, d3j, d3k);
  auto thirdNeighbours = [&](Node n) {
    int count = Mark({n.i + d3i, n.j + d3j, n.k + d3k}) != 0;
    const int index = third == 0 ? n.i : third == 1 ? n.j : n.k;
    if (index >= 1 && Mark({n.i - d3i, n.j - d3j, n.k - d3k})) ++count;
    return count;
  };
  const int nA = thirdNeighbours(A.corner), nB = thirdNeighbours(B.corner);
  if (nA != nB) {
    Mark(nA > nB ? A.corner : B.corner) = value;
    return 1;
  }
  const bool pecA = hasPEC(A), pecB = hasPEC(B);
  if (pecA && !pecB) {
    Mark(A.corner) = value;
  } else if (pecB && !pecA) {
    Mark(B.corner) = value;
  } else if (!pecA && !pecB) {
    Mark(A.corner) = value;
    Mark(B.corner) = value;
  } else {
    Mark(A.corner) = value;
  }
  return 1;
}

// Phase 3: six marked nodes whose two unmarked ones end a body diagonal.
int PropagateSix(int i, int j, int k) {
  Node corner[8];
  const int marked = CubeCorners(i, j, k, corner);
  if (marked != 6) return 0;
  const BodyDiagonals diag(i, j, k);
  for (const auto& d : diag.ends) {
    const Node L = d[0], U = d[1];
    if (Mark(L) || Mark(U)) continue;
    bool dielectric = false;
    for (int axis = 0; axis < 3 && !dielectric; ++axis) {
      Node m = L;
      if (axis == 0) m.i = (L.i == i) ? i + 1 : i;
      if (axis == 1) m.j = (L.j == j) ? j + 1 : j;
      if (axis == 2) m.k = (L.k == k) ? k + 1 : k;
      const Node s = Lower(L, m);
      if (!HasComponent(s.i, s.j, s.k, axis)) continue;
      const E_Material_Record* r = CellRecord(s.i, s.j, s.k);
      if (std::fabs(static_cast<double>(r->eps_r[axis]) - 1.0) >= 0.01 &&
          std::fabs(static_cast<double>(r->sigma[axis])) < 0.001)
        dielectric = true;
    }
    signed char value = -1;
    for (int c = 0; c < 8; ++c)
      if (Mark(corner[c]) > 0) value = 1;
    Mark(dielectric ? U : L) = value;
    return 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Index ranges.

int Material_InteriorLoE(int a) { return Update_RangeE[2 * a] + Face_PmlCells[2 * a]; }
int Material_InteriorHiE(int a) { return Update_RangeE[2 * a + 1] - Face_PmlCells[2 * a + 1]; }
int Material_InteriorLoH(int a) { return Update_RangeH[2 * a] + Face_PmlCells[2 * a]; }
int Material_InteriorHiH(int a) { return Update_RangeH[2 * a + 1] - Face_PmlCells[2 * a + 1]; }

// ---------------------------------------------------------------------------
// Temporary arrays.

void Allocate_Temp_Material_Memory() {
  const int nx = Local_Nx + 3, ny = Local_Ny + 3, nz = Local_Nz + 3;
  const char* routine = "Allocate_Temp_Material_Memory";
  Material_EdgeFillX = Material_Allocate3D<float>(nx, ny, nz, routine);
  Material_EdgeFillY = Material_Allocate3D<float>(nx, ny, nz, routine);
  Material_EdgeFillZ = Material_Allocate3D<float>(nx, ny, nz, routine);
  for (int i = 0; i <= Local_Nx; ++i)
    for (int j = 0; j <= Local_Ny; ++j)
      for (int k = 0; k <= Local_Nz; ++k) {
        Material_EdgeFillX[i][j][k] = -1.0f;
        Material_EdgeFillY[i][j][k] = -1.0f;
        Material_EdgeFillZ[i][j][k] = -1.0f;
      }
  Material_PECNodeMap = Material_Allocate3D<signed char>(nx, ny, nz, routine);
  Material_PECNodeOrigin = Material_Allocate3D<unsigned char>(nx, ny, nz, routine);
  Material_CellFlags = Material_Allocate3D<unsigned char>(nx, ny, nz, routine);
  if (Cli_Pso)
    for (int n = 0; n < 3; ++n)
      Material_ConformalFaceMaps[n] = Material_Allocate3D<Conformal_Cell*>(nx, ny, nz, routine);
}

void Free_Temp_Material_Memory() {
  Material_Free3D(Material_EdgeFillX);
  Material_Free3D(Material_EdgeFillY);
  Material_Free3D(Material_EdgeFillZ);
  Material_Free3D(Material_PECNodeMap);
  Material_Free3D(Material_PECNodeOrigin);
  Material_Free3D(Material_CellFlags);
  for (int n = 0; n < 3; ++n) Material_Free3D(Material_ConformalFaceMaps[n]);
  // The locates need the cell flags: the lookup index goes with them (it
  // would be rebuilt from the list if asked again), and the heap gives the
  // pages of its many small blocks back before the fields are allocated.
  Material_Index::Reset();
  Memory_ReturnFreedPages();
}

// ---------------------------------------------------------------------------
// Perfect-conductor nodes.

bool E_Material_JoinsSeparateConductors(int i, int j, int k, int axis) {
  if (!Material_PECNodeOrigin) return false;
  const auto origin = [](int a, int b, int c) -> unsigned char {
    return a < 0 || b < 0 || c < 0 ? 0 : Material_PECNodeOrigin[a][b][c];
  };
  return PEC_JoinsSeparateConductors(origin, i, j, k, axis);
}

bool E_Material_ClosedByNodesOnly(int i, int j, int k, int axis) {
  if (!Material_PECNodeMap || !Material_PECNodeOrigin || axis < 0 || axis > 2) return false;
  if (i < 0 || j < 0 || k < 0 || i > Local_Nx + 1 || j > Local_Ny + 1 || k > Local_Nz + 1) return false;
  const int u[3] = {i + (axis == 0), j + (axis == 1), k + (axis == 2)};
  if (!Material_PECNodeMap[i][j][k] || !Material_PECNodeMap[u[0]][u[1]][u[2]]) return false;
  if (Material_PECNodeOrigin[i][j][k] & kPECOriginEdgeMetal) return false;
  // A conductor ends at one of the nodes on the edge's own line (a wire
  // that runs on over the edge crosses no line of its own axis at either;
  // the other end of a gap may be a wire drawn off the line, which crosses
  // only the lines across it).
  const auto crossed = [axis](unsigned char origin) { return ((origin >> (2 * axis)) & 3u) != 0; };
  return crossed(Material_PECNodeOrigin[i][j][k]) || crossed(Material_PECNodeOrigin[u[0]][u[1]][u[2]]);
}

void E_Material_ApplyPECNodes() {
  while (E_Material_PropagatePECNodes() != 0) {
  }
  for (int i = 0; i < Local_Nx; ++i)
    for (int j = 0; j < Local_Ny; ++j)
      for (int k = 0; k < Local_Nz; ++k) {
        const signed char m = Material_PECNodeMap[i][j][k];
        if (!m) continue;
        for (int axis = 0; axis < 3; ++axis) {
          const signed char n = Material_PECNodeMap[i + (axis == 0)][j + (axis == 1)][k + (axis == 2)];
          if (n != 0 && (m > 0 || n > 0) && !E_Material_JoinsSeparateConductors(i, j, k, axis))
            Material_CellMap[i][j][k] = E_Material_Common_Locate(
                i, j, k, axis, 1.0f, Material_PECSigma, 0, -1.0f, 0.0f, nullptr);
        }
      }
}

int E_Material_PropagatePECNodes() {
  int count = 0;
  for (int i = 0; i < Local_Nx; ++i)
    for (int j = 0; j < Local_Ny; ++j)
      for (int k = 0; k < Local_Nz; ++k) count += PropagateDiagonals(i, j, k);
  for (int i = 0; i < Local_Nx; ++i)
    for (int j = 0; j < Local_Ny; ++j)
      for (int k = 0; k < Local_Nz; ++k) {
        count += PropagateSquare(i, j, k, 0, 1);  // normal z
        count += PropagateSquare(i, j, k, 0, 2);  // normal y
        count += PropagateSquare(i, j, k, 1, 2);  // normal x
      }
  for (int i = 0; i < Local_Nx; ++i)
    for (int j = 0; j < Local_Ny; ++j)
      for (int k = 0; k < Local_Nz; ++k) count += PropagateSix(i, j, k);
  return count;
}

double E_Material_CellFillFraction(int a, int i, int j, int k) {
  const double width = CellWidth(a, i, j, k);
  double sum = 0.0;
  int counted = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float*** fill = FillArray(axis);
    // The four edges of the cell along 'axis'.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int du = 0; du < 2; ++du)
      for (int dv = 0; dv < 2; ++dv) {
        int idx[3] = {i, j, k};
        idx[u] += du;
        idx[v] += dv;
        const float f = fill[idx[0]][idx[1]][idx[2]];
        if (!(f > -1e-6f)) continue;
        sum += axis == a ? static_cast<double>(f) : width;
        ++counted;
      }
  }
  if (counted == 0) return 0.0;
  return sum / width / counted;
}

// ---------------------------------------------------------------------------
// Vacuum fill.

namespace {

void E_SetVacuumIfUnset(int i, int j, int k, int n) {
  if (!(Material_CellFlags[i][j][k] & (1u << n)) || !CellRecord(i, j, k))
    Material_CellMap[i][j][k] = E_Material_LocateVacuum(i, j, k, n);
}

void E_CopyComponent(int i, int j, int k, int n, int si, int sj, int sk) {
  const E_Material_Record* q = CellRecord(si, sj, sk);
  if (!q) {
    E_SetVacuumIfUnset(i, j, k, n);
    return;
  }
  Material_CellMap[i][j][k] = E_Material_Common_Locate(i, j, k, n, q->eps_r[n], q->sigma[n], 0,
                                                       q->density[n], q->dispersiveWeight[n],
                                                       q->dispersiveModel);
}

M_Material_Record* M_CellRecord(int i, int j, int k) {
  M_Material_Record* r = Material_CellMapH[i][j][k];
  return r == &Material_PaddingRecordH ? nullptr : r;
}

void M_SetVacuumIfUnset(int i, int j, int k, int n) {
  if (!(Material_CellFlagsH[i][j][k] & (1u << n)) || !M_CellRecord(i, j, k))
    Material_CellMapH[i][j][k] = M_Material_Common_Locate(i, j, k, n, 1.0f, 0.0f);
}

void M_CopyComponent(int i, int j, int k, int n, int si, int sj, int sk) {
  const M_Material_Record* q = M_CellRecord(si, sj, sk);
  if (!q) {
    M_SetVacuumIfUnset(i, j, k, n);
    return;
  }
  Material_CellMapH[i][j][k] = M_Material_Common_Locate(i, j, k, n, q->mu_r[n], q->sigma_m[n]);
}

// The fill shared by both families.  'lo'/'hi' are the interior proper
// [lo, hi) per axis, 'plane' the boundary plane of each axis, 'dir' the step
// from the boundary plane into the interior (-1 for E, +1 for H).
template <typename SetVacuum, typename Copy>
void FillVacuum(const int lo[3], const int hi[3], const int plane[3], int dir, SetVacuum vac,
                Copy copy) {
  for (int i = lo[0]; i < hi[0]; ++i)
    for (int j = lo[1]; j < hi[1]; ++j)
      for (int k = lo[2]; k < hi[2]; ++k)
        for (int n = 0; n < 3; ++n) vac(i, j, k, n);

  // Cells on boundary planes: the component along a non-flat axis whose
  // plane the cell lies on repeats the interior neighbour, the others get
  // vacuum when unset.
  auto boundaryCell = [&](int i, int j, int k) {
    const int idx[3] = {i, j, k};
    for (int n = 0; n < 3; ++n) {
      if (n != Case_FlatAxis && idx[n] == plane[n]) {
        int s[3] = {i, j, k};
        s[n] += dir;
        copy(i, j, k, n, s[0], s[1], s[2]);
      } else {
        vac(i, j, k, n);
      }
    }
  };
  for (int a = 0; a < 3; ++a) {
    if (a == Case_FlatAxis) continue;
    const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    for (int p = lo[u]; p < hi[u]; ++p)
      for (int q = lo[v]; q < hi[v]; ++q) {
        int idx[3];
        idx[a] = plane[a];
        idx[u] = p;
        idx[v] = q;
        boundaryCell(idx[0], idx[1], idx[2]);
      }
  }
  for (int i = lo[0]; i < hi[0]; ++i) boundaryCell(i, plane[1], plane[2]);
  for (int j = lo[1]; j < hi[1]; ++j) boundaryCell(plane[0], j, plane[2]);
  for (int k = lo[2]; k < hi[2]; ++k) boundaryCell(plane[0], plane[1], k);
  boundaryCell(plane[0], plane[1], plane[2]);
}

}  // namespace

void E_Material_FillVacuum() {
  int lo[3], hi[3], plane[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Material_InteriorLoE(a);
    plane[a] = Material_InteriorHiE(a);
    hi[a] = plane[a] + Grid_AxisExtendFlags[a];
  }
  FillVacuum(lo, hi, plane, -1, E_SetVacuumIfUnset, E_CopyComponent);
}

void M_Material_FillVacuum() {
  int lo[3], hi[3], plane[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Material_InteriorLoH(a);
    hi[a] = Material_InteriorHiH(a) + Grid_AxisExtendFlags[a] + 2;
    plane[a] = lo[a] - 1;
  }
  FillVacuum(lo, hi, plane, +1, M_SetVacuumIfUnset, M_CopyComponent);
}

// ---------------------------------------------------------------------------
// Boundary layers.

namespace {

// Copies slot and flag byte of 'src' into 'dst'; the record gains a user
// and the slot's previous record loses one.
template <typename Rec>
void CopySlot(Rec**** map, unsigned char*** flags, Rec* padding, int di, int dj, int dk, int si,
              int sj, int sk, void (*release)(Rec*)) {
  Rec* r = map[si][sj][sk];
  Rec* old = map[di][dj][dk];
  flags[di][dj][dk] = flags[si][sj][sk];
  if (r == old) return;
  map[di][dj][dk] = r;
  if (r && r != padding) ++r->useCount;
  if (old && old != padding) release(old);
}

void E_Release(E_Material_Record* r) {
  if (--r->useCount <= 0 && r != E_Material_List.head) {
    Material_Index::Removed(r);
    if (r->prev) r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    if (E_Material_List.tail == r) E_Material_List.tail = r->prev;
    delete r;
    --E_Material_RecordCount;
  }
}

void M_Release(M_Material_Record* r) {
  if (--r->useCount <= 0 && r != M_Material_List.head) {
    if (r->prev) r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    if (M_Material_List.tail == r) M_Material_List.tail = r->prev;
    delete r;
  }
}

template <typename Rec>
void ExtendToLayers(Rec**** map, unsigned char*** flags, Rec* padding, const int first[3],
                    const int last[3], const int top[3], void (*release)(Rec*)) {
  // first[a]..last[a] is the range kept; planes below first copy plane
  // first, planes above last (up to top) copy plane last.
  for (int side = 0; side < 2; ++side)
    for (int a = 0; a < 3; ++a) {
      const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
      const int from = side == 0 ? 0 : last[a] + 1;
      const int to = side == 0 ? first[a] - 1 : top[a];
      const int src = side == 0 ? first[a] : last[a];
      for (int p = from; p <= to; ++p)
        for (int s = 0; s <= top[u]; ++s)
          for (int t = 0; t <= top[v]; ++t) {
            int d[3], q[3];
            d[a] = p;
            q[a] = src;
            d[u] = q[u] = s;
            d[v] = q[v] = t;
            CopySlot(map, flags, padding, d[0], d[1], d[2], q[0], q[1], q[2], release);
          }
    }
}

}  // namespace

void E_Material_Release(E_Material_Record* r) { E_Release(r); }

void E_Material_ExtendToLayers() {
  int first[3], last[3], top[3];
  for (int a = 0; a < 3; ++a) {
    first[a] = Material_InteriorLoE(a);
    last[a] = Material_InteriorHiE(a);
    top[a] = LocalCount(a) + 2;
  }
  ExtendToLayers(Material_CellMap, Material_CellFlags, &Material_PaddingRecordE, first, last, top,
                 E_Release);
}

void M_Material_ExtendToLayers() {
  int first[3], last[3], top[3];
  for (int a = 0; a < 3; ++a) {
    const int loH = Material_InteriorLoH(a);
    // The lower layers copy plane loH - 1, and only when there are any.
    first[a] = loH > 1 ? loH - 1 : 0;
    last[a] = Material_InteriorHiH(a) + 1;
    top[a] = LocalCount(a) + 3;
  }
  ExtendToLayers(Material_CellMapH, Material_CellFlagsH, &Material_PaddingRecordH, first, last,
                 top, M_Release);
}

// ---------------------------------------------------------------------------
// Conformal edges and faces.

Conformal_Edge* Conformal_AddEdge(int i, int j, int k, int axis, float openLength) {
  Conformal_Edge* e = new (std::nothrow) Conformal_Edge();
  if (!e) Memory_AllocationError("Conformal_AddEdge");
  float fraction = openLength / CellWidth(axis, i, j, k);
  if (Cli_Conformal == 0) fraction = fraction > 0.5f ? 1.0f : 0.0f;
  e->i = i;
  e->j = j;
  e->k = k;
  e->axis = axis;
  e->openFraction = fraction;
  e->next = nullptr;
  if (Conformal_EdgeList.tail)
    Conformal_EdgeList.tail->next = e;
  else
    Conformal_EdgeList.head = e;
  Conformal_EdgeList.tail = e;
  return e;
}

namespace {

// The edge (start node, axis) bounding slot s of a face.
void FaceSlotEdge(const Conformal_Cell& c, int s, int& i, int& j, int& k, int& axis) {
  i = c.i;
  j = c.j;
  k = c.k;
  const int t1 = (c.normal + 1) % 3, t2 = (c.normal + 2) % 3;  // x: y,z  y: z,x  z: x,y
  switch (s) {
    case 0: axis = t1; break;
    case 1: axis = t2; (t1 == 0 ? i : t1 == 1 ? j : k) += 1; break;
    case 2: axis = t1; (t2 == 0 ? i : t2 == 1 ? j : k) += 1; break;
    default: axis = t2; break;
  }
}

void FaceWidths(int normal, int i, int j, int k, float& w1, float& w2) {
  const int t1 = (normal + 1) % 3, t2 = (normal + 2) % 3;
  w1 = CellWidth(t1, i, j, k);
  w2 = CellWidth(t2, i, j, k);
}

bool InsideHInterior(int normal, int i, int j, int k) {
  const int idx[3] = {i, j, k};
  for (int a = 0; a < 3; ++a) {
    const int hi = Material_InteriorHiH(a) + (a == normal ? 1 : 0);
    if (idx[a] < Material_InteriorLoH(a) || idx[a] > hi) return false;
  }
  return true;
}

}  // namespace

void SetEMatPECArea(int i, int j, int k, int axis, float value) {
  struct Face {
    int normal, i, j, k, slot;
    bool done;
    Conformal_Cell* cell;
  };
  Face f[4];
  if (axis == 0) {
    f[0] = {2, i, j, k, 0, false, nullptr};
    f[1] = {1, i, j, k, 3, false, nullptr};
    f[2] = {2, i, j - 1, k, 2, false, nullptr};
    f[3] = {1, i, j, k - 1, 1, false, nullptr};
  } else if (axis == 1) {
    f[0] = {0, i, j, k, 0, false, nullptr};
    f[1] = {2, i, j, k, 3, false, nullptr};
    f[2] = {0, i, j, k - 1, 2, false, nullptr};
    f[3] = {2, i - 1, j, k, 1, false, nullptr};
  } else {
    f[0] = {1, i, j, k, 0, false, nullptr};
    f[1] = {0, i, j, k, 3, false, nullptr};
    f[2] = {1, i - 1, j, k, 2, false, nullptr};
    f[3] = {0, i, j - 1, k, 1, false, nullptr};
  }
  int pending = 0;
  for (Face& face : f) {
    face.done = face.i < 0 || face.j < 0 || face.k < 0;
    if (!face.done) ++pending;
  }
  if (Cli_Pso) {
    for (Face& face : f)
      if (!face.done) face.cell = Material_ConformalFaceMaps[face.normal][face.i][face.j][face.k];
  } else {
    for (Conformal_Cell* c = Conformal_CellList.head; c && pending > 0; c = c->next)
      for (Face& face : f)
        if (!face.done && !face.cell && c->normal == face.normal && c->i == face.i &&
            c->j == face.j && c->k == face.k) {
          face.cell = c;
          --pending;
        }
  }
  for (Face& face : f) {
    if (face.done) continue;
    if (face.cell) {
      face.cell->openLength[face.slot] = value;
      continue;
    }
    if (!InsideHInterior(face.normal, face.i, face.j, face.k)) continue;
    Conformal_Cell* c = new (std::nothrow) Conformal_Cell();
    if (!c) Memory_AllocationError("SetEMatPECArea");
    float w1, w2;
    FaceWidths(face.normal, face.i, face.j, face.k, w1, w2);
    c->i = face.i;
    c->j = face.j;
    c->k = face.k;
    c->normal = face.normal;
    c->openLength[0] = c->openLength[2] = w1;
    c->openLength[1] = c->openLength[3] = w2;
    c->openLength[face.slot] = value;
    c->next = nullptr;
    if (Conformal_CellList.tail)
      Conformal_CellList.tail->next = c;
    else
      Conformal_CellList.head = c;
    Conformal_CellList.tail = c;
    if (Cli_Pso) Material_ConformalFaceMaps[face.normal][face.i][face.j][face.k] = c;
  }
}

namespace {

// Closes the slots of a face whose edges carry perfect conductor.
void CloseConductorSlots(Conformal_Cell& c) {
  for (int s = 0; s < 4; ++s) {
    int i, j, k, axis;
    FaceSlotEdge(c, s, i, j, k, axis);
    const E_Material_Record* r = CellRecord(i, j, k);
    if (r && r->sigma[axis] > Material_PECThreshold) c.openLength[s] = 0.0f;
  }
}

// The face's widths, its full area F and the area B its closed lengths
// block.
void FaceAreas(const Conformal_Cell& c, float& w1, float& w2, float& F, float& B) {
  FaceWidths(c.normal, c.i, c.j, c.k, w1, w2);
  F = w1 * w2;
  const float c0 = w1 - c.openLength[0], c1 = w2 - c.openLength[1];
  const float c2 = w1 - c.openLength[2], c3 = w2 - c.openLength[3];
  B = (c0 * c1 + c1 * c2 + c2 * c3 + c3 * c0) / 2.0f -
      std::min(std::min(c0 * c1, c1 * c2), std::min(c2 * c3, c3 * c0));
}

}  // namespace

int Conformal_CloseLoneEdges() {
  // Every face is judged on the conductor as it stands before any edge is
  // closed here, so the result does not depend on the order of the list.
  struct Lone {
    Conformal_Cell* cell;
    int slot;
  };
  std::vector<Lone> lone;
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    CloseConductorSlots(*c);
    float w1, w2, F, B;
    FaceAreas(*c, w1, w2, F, B);
    if (F - B > kLoneEdgeArea * F) continue;
    for (int s = 0; s < 4; ++s)
      if (c->openLength[s] > 0.0f) lone.push_back({c, s});
  }
  for (const Lone& e : lone) {
    int i, j, k, axis;
    FaceSlotEdge(*e.cell, e.slot, i, j, k, axis);
    Material_CellMap[i][j][k] =
        E_Material_Common_Locate(i, j, k, axis, 1.0f, Material_PECSigma, 0, -1.0f, 0.0f, nullptr);
    e.cell->openLength[e.slot] = 0.0f;
  }
  return int(lone.size());
}

void Conformal_ApplyPECEdges(void (*shareConductors)()) {
  for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next) {
    const E_Material_Record* r = CellRecord(e->i, e->j, e->k);
    float open;
    if (r && r->sigma[e->axis] > Material_PECThreshold) {
      e->openFraction = 0.0f;
      open = 0.0f;
    } else {
      open = e->openFraction * CellWidth(e->axis, e->i, e->j, e->k);
    }
    SetEMatPECArea(e->i, e->j, e->k, e->axis, open);
  }
  // A scattered-field run leaves H uncorrected on the conformal faces: their
  // open lengths say nothing there, and the conductor stays as the records
  // give it.
  if (!PlaneWave_ScatteredFieldBox()) {
    Conformal_CloseLoneEdges();
    if (shareConductors) shareConductors();
  }
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    CloseConductorSlots(*c);
    float w1, w2, F, B;
    FaceAreas(*c, w1, w2, F, B);
    float A = std::max(Cli_ConformalFactor * F, F - B);
    const float aspect = std::max(w1, w2) / std::min(w1, w2);
    if (aspect < Cli_ConformalThreshold && Case_PBCMode == 0 && Case_PlaneWave == 0) A = F;
    c->area = A;
    c->invArea = 1.0f / A;
    c->ready = 1;
  }
}
