// Surface-current patches (one square per cell face of the metal surface),
// their values per frequency and the mesh of shared vertices that the
// result files carry.  Workers only; nothing here communicates.
#include <algorithm>
#include <cmath>
#include <map>

#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "sources/PlaneWave_Incident.h"
#include "SurfaceJ.h"

namespace {

uint64_t patchKey(int i, int j, int k, int kind) {
  return (uint64_t(uint32_t(i) & 0xFFFFFu) << 43) | (uint64_t(uint32_t(j) & 0xFFFFFu) << 23) |
         (uint64_t(uint32_t(k) & 0xFFFFFu) << 3) | uint64_t(uint32_t(kind) & 7u);
}

bool metalAt(const SurfaceJRecord& r, int axis, int i, int j, int k) {
  const E_Material_Record* m = Material_CellMap[i][j][k];
  return m && m->sigma[axis] > r.sigmaThreshold;
}

bool owned(const SurfaceJRecord& r, int i, int j, int k) {
  const int c[3] = {i, j, k};
  for (int a = 0; a < 3; ++a)
    if (c[a] < r.ownLo[a] || c[a] >= r.ownHi[a]) return false;
  return true;
}

enum Slot { kX1, kX2, kY1, kY2, kZ1, kZ2 };

int32_t& slotOf(SurfaceJPatch& p, Slot s) {
  switch (s) {
    case kX1: return p.edgeX1;
    case kX2: return p.edgeX2;
    case kY1: return p.edgeY1;
    case kY2: return p.edgeY2;
    case kZ1: return p.edgeZ1;
    default: return p.edgeZ2;
  }
}

// Sets slot s of the patch (cell, kind) to edge n, appending the patch when
// it is missing and its cell belongs to this worker.
void place(SurfaceJRecord& r, int i, int j, int k, int kind, Slot s, int32_t n) {
  const uint64_t key = patchKey(i, j, k, kind);
  auto it = r.patchIndex.find(key);
  if (it != r.patchIndex.end()) {
    slotOf(r.patches[std::size_t(it->second)], s) = n;
    return;
  }
  if (!owned(r, i, j, k)) return;
  SurfaceJPatch p;
  p.i = i;
  p.j = j;
  p.k = k;
  p.kind = kind;
  slotOf(p, s) = n;
  r.patchIndex.emplace(key, int32_t(r.patches.size()));
  r.patches.push_back(p);
}

}  // namespace

int32_t SurfaceJ_FindPatch(const SurfaceJRecord& r, int i, int j, int k, int kind) {
  auto it = r.patchIndex.find(patchKey(i, j, k, kind));
  return it == r.patchIndex.end() ? -1 : it->second;
}

void SurfaceJ_BuildPatches(SurfaceJRecord& r) {
  if (Mpi_Rank == 0) return;
  const int L[3] = {Update_RangeE[1], Update_RangeE[3], Update_RangeE[5]};
  // One test: the metal state of the list's direction at e + d, where d
  // steps by at most one along each axis; a raised index needs e's index at
  // most L, a lowered one at least 1.
  auto test = [&](int axis, const SurfaceJEdge& e, int di, int dj, int dk) {
    const int c[3] = {e.i, e.j, e.k}, d[3] = {di, dj, dk};
    for (int a = 0; a < 3; ++a) {
      if (d[a] > 0 && c[a] > L[a]) return false;
      if (d[a] < 0 && c[a] < 1) return false;
    }
    return metalAt(r, axis, e.i + di, e.j + dj, e.k + dk);
  };
  for (int32_t n = 0; n < int32_t(r.edgesX.size()); ++n) {
    const SurfaceJEdge& e = r.edgesX[std::size_t(n)];
    const int d = e.kind % 2;
    if (e.kind <= 1) {
      if (test(0, e, 0, 1, d)) place(r, e.i, e.j, e.k, e.kind, kX1, n);
      if (test(0, e, 0, -1, d)) place(r, e.i, e.j - 1, e.k, e.kind, kX2, n);
    } else if (e.kind >= 4) {
      if (test(0, e, 0, d, 1)) place(r, e.i, e.j, e.k, e.kind, kX1, n);
      if (test(0, e, 0, d, -1)) place(r, e.i, e.j, e.k - 1, e.kind, kX2, n);
    }
  }
  for (int32_t n = 0; n < int32_t(r.edgesY.size()); ++n) {
    const SurfaceJEdge& e = r.edgesY[std::size_t(n)];
    const int d = e.kind % 2;
    if (e.kind <= 1) {
      if (test(1, e, 1, 0, d)) place(r, e.i, e.j, e.k, e.kind, kY1, n);
      if (test(1, e, -1, 0, d)) place(r, e.i - 1, e.j, e.k, e.kind, kY2, n);
    } else if (e.kind <= 3) {
      if (test(1, e, d, 0, 1)) place(r, e.i, e.j, e.k, e.kind, kY1, n);
      if (test(1, e, d, 0, -1)) place(r, e.i, e.j, e.k - 1, e.kind, kY2, n);
    }
  }
  for (int32_t n = 0; n < int32_t(r.edgesZ.size()); ++n) {
    const SurfaceJEdge& e = r.edgesZ[std::size_t(n)];
    const int d = e.kind % 2;
    if (e.kind >= 4) {
      if (test(2, e, 1, d, 0)) place(r, e.i, e.j, e.k, e.kind, kZ1, n);
      if (test(2, e, -1, d, 0)) place(r, e.i - 1, e.j, e.k, e.kind, kZ2, n);
    } else if (e.kind >= 2) {
      if (test(2, e, d, 1, 0)) place(r, e.i, e.j, e.k, e.kind, kZ1, n);
      if (test(2, e, d, -1, 0)) place(r, e.i, e.j - 1, e.k, e.kind, kZ2, n);
    }
  }
}

void SurfaceJ_PatchValues(const SurfaceJRecord& r, int f, float* values, float G) {
  const std::size_t q = std::size_t(f);
  // Total fields of a scattered-field run: each slot's value takes the
  // incident H spectrum of its component at the edge's cell (for this patch
  // only; the edge's running transform stays as it is).
  const bool incident = PlaneWave_IncidentOutputs();
  const float F = q < r.freqs.size() ? r.freqs[q] : 0.0f;
  auto slot = [&](const SurfaceJEdge& e, int h, float& re, float& im) {
    float vr = e.re[q], vi = e.im[q];
    if (incident) {
      const FloatComplex z = PlaneWave_IncSpectrum_H(h, e.i, e.j, e.k, F);
      vr += z.re;
      vi += z.im;
    }
    re += 0.5f * vr;
    im += 0.5f * vi;
  };
  // Half the sum of a direction's two slots; a slot of -1 adds nothing.
  auto half = [&](const std::vector<SurfaceJEdge>& list, int32_t a, int32_t b, int h, float& re, float& im) {
    re = 0.0f;
    im = 0.0f;
    if (a >= 0) slot(list[std::size_t(a)], h, re, im);
    if (b >= 0) slot(list[std::size_t(b)], h, re, im);
  };
  for (std::size_t p = 0; p < r.patches.size(); ++p) {
    const SurfaceJPatch& s = r.patches[p];
    float ar, ai, br, bi;
    if (s.kind <= 1) {
      half(r.edgesX, s.edgeX1, s.edgeX2, 1, ar, ai);
      half(r.edgesY, s.edgeY1, s.edgeY2, 0, br, bi);
    } else if (s.kind <= 3) {
      half(r.edgesY, s.edgeY1, s.edgeY2, 2, ar, ai);
      half(r.edgesZ, s.edgeZ1, s.edgeZ2, 1, br, bi);
    } else {
      half(r.edgesX, s.edgeX1, s.edgeX2, 2, ar, ai);
      half(r.edgesZ, s.edgeZ1, s.edgeZ2, 0, br, bi);
    }
    values[p] = std::sqrt(ar * ar + ai * ai + br * br + bi * bi) / G;
  }
}

namespace {

struct VertexKey {
  float x, y, z;
};

// Keys within 1e-7 (metres) in every coordinate are one vertex.
struct VertexOrder {
  bool operator()(const VertexKey& a, const VertexKey& b) const {
    constexpr float t = 1e-7f;
    if (a.x < b.x - t) return true;
    if (a.x > b.x + t) return false;
    if (a.y < b.y - t) return true;
    if (a.y > b.y + t) return false;
    return a.z < b.z - t;
  }
};

// The four corners of a patch in file order (global cell I, J, K).
void corners(const SurfaceJPatch& p, int I, int J, int K, VertexKey out[4]) {
  const float* X = Grid_NodeX;
  const float* Y = Grid_NodeY;
  const float* Z = Grid_NodeZ;
  switch (p.kind) {
    case 0:
    case 1: {
      const float z = p.kind == 0 ? Z[K] + 0.5f * Grid_CellWidthZ[K] : Z[K + 1] - 0.5f * Grid_CellWidthZ[K];
      out[0] = {X[I], Y[J], z};
      out[1] = {X[I + 1], Y[J], z};
      out[2] = {X[I + 1], Y[J + 1], z};
      out[3] = {X[I], Y[J + 1], z};
      break;
    }
    case 2:
    case 3: {
      const float x = p.kind == 2 ? X[I] + 0.5f * Grid_CellWidthX[I] : X[I + 1] - 0.5f * Grid_CellWidthX[I];
      out[0] = {x, Y[J], Z[K]};
      out[1] = {x, Y[J + 1], Z[K]};
      out[2] = {x, Y[J + 1], Z[K + 1]};
      out[3] = {x, Y[J], Z[K + 1]};
      break;
    }
    default: {
      const float y = p.kind == 4 ? Y[J] + 0.5f * Grid_CellWidthY[J] : Y[J + 1] - 0.5f * Grid_CellWidthY[J];
      out[0] = {X[I], y, Z[K]};
      out[1] = {X[I + 1], y, Z[K]};
      out[2] = {X[I + 1], y, Z[K + 1]};
      out[3] = {X[I], y, Z[K + 1]};
      break;
    }
  }
}

}  // namespace

SurfaceJMesh SurfaceJ_BuildMesh(const SurfaceJRecord& r) {
  SurfaceJMesh mesh;
  std::map<VertexKey, int32_t, VertexOrder> map;
  std::vector<VertexKey> patchCorners(r.patches.size() * 4);
  for (std::size_t p = 0; p < r.patches.size(); ++p) {
    const SurfaceJPatch& s = r.patches[p];
    corners(s, Local_ToGlobalX[s.i], Local_ToGlobalY[s.j], Local_ToGlobalZ[s.k], &patchCorners[4 * p]);
    for (int c = 0; c < 4; ++c) map.emplace(patchCorners[4 * p + std::size_t(c)], 0);
  }
  int32_t index = 0;
  mesh.vertices.reserve(map.size() * 3);
  for (auto& entry : map) {
    entry.second = index++;
    mesh.vertices.push_back((Grid_OriginX + entry.first.x) / Case_UnitScale);
    mesh.vertices.push_back((Grid_OriginY + entry.first.y) / Case_UnitScale);
    mesh.vertices.push_back((Grid_OriginZ + entry.first.z) / Case_UnitScale);
  }
  mesh.rows.reserve(r.patches.size() * 5);
  for (std::size_t p = 0; p < r.patches.size(); ++p) {
    mesh.rows.push_back(4);
    for (int c = 0; c < 4; ++c) mesh.rows.push_back(map.find(patchCorners[4 * p + std::size_t(c)])->second);
  }
  return mesh;
}
