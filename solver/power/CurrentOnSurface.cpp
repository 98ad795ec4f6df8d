#include "CurrentOnSurface.h"

#include "Case_CurrentOnSurface.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Component.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "format/Case_Records.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "update/Field_Arrays.h"
#include "monitors/Monitor_Sampling.h"
#include "ports/ExcitationPort.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Planar_Excitation.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"

// ---------------------------------------------------------------------------
// Workers

std::vector<std::unique_ptr<CurrentOnSurface>> CurrentOnSurface_Vector;
int CurrentOnSurface_Count = 0;

namespace {

// An edge counts as metal from this conductivity on.
constexpr float kMetalSigma = 1000.0f;

float* localNodes(int axis) { return axis == 0 ? Local_NodeX : axis == 1 ? Local_NodeY : Local_NodeZ; }
float* localCentres(int axis) {
  return axis == 0 ? Local_CellCentreX : axis == 1 ? Local_CellCentreY : Local_CellCentreZ;
}

int sideOf(float v) { return v < -0.01f ? -1 : v > 0.01f ? 1 : 0; }

// The three E edges and their cells (offsets from the face's cell) that
// bound the face of H component c: (edge component, di, dj, dk).
struct FaceEdge {
  int e, d[3];
};
const FaceEdge kFaceEdges[3][4] = {
    {{1, {0, 0, 0}}, {2, {0, 0, 0}}, {1, {0, 0, 1}}, {2, {0, 1, 0}}},  // Hx
    {{2, {0, 0, 0}}, {0, {0, 0, 0}}, {2, {1, 0, 0}}, {0, {0, 0, 1}}},  // Hy
    {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {1, 0, 0}}},  // Hz
};

}  // namespace

std::unique_ptr<CurrentOnSurface> CurrentOnSurface_Create(int32_t id, const std::string& name) {
  auto s = std::make_unique<CurrentOnSurface>();
  s->id = id;
  s->name = name.substr(0, 256);
  return s;
}

const std::string& CurrentOnSurface_Name(const CurrentOnSurface& s) { return s.name; }

int CurrentOnSurface_Locate_Axis(const float* c, int lo, int hi, int s, float x) {
  if (s == 0) {
    int i = lo;
    while (i < hi && std::fabs(c[i + 1] - x) <= std::fabs(c[i] - x)) ++i;
    return i;
  }
  if (s > 0) {
    for (int i = hi - 1; i >= lo; --i)
      if (x > c[i] + 1e-6f) return i + 1;
    return lo;
  }
  for (int i = lo + 1; i <= hi; ++i)
    if (x < c[i] - 0.001f * (c[i] - c[i - 1])) return i - 1;
  return hi;
}

std::array<int32_t, 3> CurrentOnSurface_Locate_Cell(int c, const float position[3], const float normal[3]) {
  std::array<int32_t, 3> t{};
  for (int a = 0; a < 3; ++a) {
    const int s = sideOf(normal[a]);
    if (a == c)
      t[std::size_t(a)] = CurrentOnSurface_Locate_Axis(localNodes(a), Update_RangeE[2 * a], Update_RangeE[2 * a + 1],
                                                       s, position[a]);
    else
      t[std::size_t(a)] = CurrentOnSurface_Locate_Axis(localCentres(a), Update_RangeH[2 * a] - 1,
                                                       Update_RangeH[2 * a + 1] + 1, s, position[a]);
  }
  return t;
}

namespace {

// The open edges of the planes beyond each face the worker shares with
// another worker, as that worker holds them: the material map's ghost plane
// holds a copy of the face's own plane, not the neighbour's materials.  Its
// own E planes are read from the map.  Entry bit e: the e edge of the cell
// is open.
struct OpenEdgeShell {
  // The worker's E planes with kCurrentOnSurface_EdgeDepth planes beyond
  // each face: first index and count per axis.
  int lo[3] = {0, 0, 0}, n[3] = {0, 0, 0};
  // Face 2 a + side: the planes beyond it, across the whole extent of the
  // two other axes; empty where no worker lies across.  A cell beyond faces
  // of several axes is held by the face of the last axis (the exchange
  // brings it with that axis).
  std::vector<unsigned char> faces[6];
  // The entry of a cell beyond a face, or null for one of the worker's own
  // planes, outside the extent or beyond a face nobody shares.  axis: the
  // axis of the face that holds it.
  unsigned char* at(int i, int j, int k, int* axis = nullptr) {
    const int x[3] = {i, j, k};
    int face = -1, d = 0;
    for (int a = 0; a < 3; ++a) {
      if (x[a] < lo[a] || x[a] >= lo[a] + n[a]) return nullptr;
      if (x[a] < Update_RangeE[2 * a]) face = 2 * a, d = Update_RangeE[2 * a] - 1 - x[a];
      if (x[a] > Update_RangeE[2 * a + 1]) face = 2 * a + 1, d = x[a] - Update_RangeE[2 * a + 1] - 1;
    }
    if (face < 0 || faces[face].empty()) return nullptr;
    const int a = face / 2, u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    if (axis) *axis = a;
    return &faces[face][(std::size_t(d) * std::size_t(n[u]) + std::size_t(x[u] - lo[u])) * std::size_t(n[v]) +
                        std::size_t(x[v] - lo[v])];
  }
};
OpenEdgeShell g_openEdges;

bool openInMap(int e, int I, int J, int K) {
  if (!Material_CellMap) return false;
  const E_Material_Record* r = Material_CellMap[I][J][K];
  return r && r->sigma[e] < kMetalSigma;
}

bool ownCell(int I, int J, int K) {
  const int idx[3] = {I, J, K};
  bool own = true;
  for (int a = 0; a < 3; ++a) own = own && idx[a] >= Update_RangeE[2 * a] && idx[a] <= Update_RangeE[2 * a + 1];
  return own;
}

bool sharedFace(int face) {
  return Face_Kind[face] == CaseRecord::kFaceNeighbour && Neighbour_Worker[face] >= 0;
}

}  // namespace

bool CurrentOnSurface_OpenEdge(int e, int I, int J, int K) {
  if (ownCell(I, J, K)) return openInMap(e, I, J, K);
  const unsigned char* b = g_openEdges.at(I, J, K);
  return b && (*b >> e & 1u);
}

void CurrentOnSurface_ShareOpenEdges() {
  OpenEdgeShell& t = g_openEdges;
  constexpr int D = kCurrentOnSurface_EdgeDepth;
  for (int a = 0; a < 3; ++a) {
    t.lo[a] = Update_RangeE[2 * a] - D;
    t.n[a] = Update_RangeE[2 * a + 1] - Update_RangeE[2 * a] + 1 + 2 * D;
  }
  for (int face = 0; face < 6; ++face) {
    const int a = face / 2, u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    if (sharedFace(face))
      t.faces[face].assign(std::size_t(D) * std::size_t(t.n[u]) * std::size_t(t.n[v]), 0);
    else
      t.faces[face].clear();
  }
  // Axis by axis, the planes next to each shared face go across whole
  // (with what the earlier axes brought), so that the edges beyond two
  // faces come from the worker diagonally across.
  for (int a = 0; a < 3; ++a) {
    const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    const std::size_t plane = std::size_t(t.n[u]) * std::size_t(t.n[v]);
    std::vector<unsigned char> send[2], receive[2];
    MPI_Request requests[4];
    int count = 0;
    auto walk = [&](std::vector<unsigned char>& buffer, int first, int step, bool load) {
      std::size_t m = 0;
      for (int d = 0; d < D; ++d)
        for (int p = 0; p < t.n[u]; ++p)
          for (int q = 0; q < t.n[v]; ++q, ++m) {
            int x[3];
            x[a] = first + step * d;
            x[u] = t.lo[u] + p;
            x[v] = t.lo[v] + q;
            if (load) {
              unsigned char bits = 0;
              if (ownCell(x[0], x[1], x[2])) {
                for (int e = 0; e < 3; ++e)
                  if (openInMap(e, x[0], x[1], x[2])) bits = static_cast<unsigned char>(bits | 1u << e);
              } else if (const unsigned char* b = t.at(x[0], x[1], x[2])) {
                bits = *b;
              }
              buffer[m] = bits;
            } else {
              // Beyond the faces of later axes as well: their exchange
              // brings the cell.
              int holder = -1;
              if (unsigned char* b = t.at(x[0], x[1], x[2], &holder))
                if (holder == a) *b = buffer[m];
            }
          }
    };
    for (int side = 0; side < 2; ++side) {
      const int face = 2 * a + side;
      if (!sharedFace(face)) continue;
      // Sent towards lower indices with tag 1, towards higher with tag 2.
      const int inward = side == 0 ? 1 : -1, facePlane = Update_RangeE[face];
      send[side].assign(D * plane, 0);
      receive[side].assign(D * plane, 0);
      walk(send[side], facePlane + inward, inward, true);
      Comm_Isend(send[side].data(), int(D * plane), MPI_UNSIGNED_CHAR, Neighbour_Worker[face], side == 0 ? 1 : 2,
                 Mpi_WorkerComm, &requests[count++]);
      Comm_Irecv(receive[side].data(), int(D * plane), MPI_UNSIGNED_CHAR, Neighbour_Worker[face],
                 side == 0 ? 2 : 1, Mpi_WorkerComm, &requests[count++]);
    }
    if (count > 0) Comm_Waitall(count, requests);
    for (int side = 0; side < 2; ++side)
      if (!receive[side].empty()) {
        const int outward = side == 0 ? -1 : 1, facePlane = Update_RangeE[2 * a + side];
        walk(receive[side], facePlane + outward, outward, false);
      }
  }
}

int CurrentOnSurface_BackFlag(CurrentOnSurface& s, int c, const std::array<int32_t, 3>& front,
                              const std::array<int32_t, 3>& back) {
  std::memset(s.marks, 0, sizeof s.marks);
  // Entry [p][q][r] of an edge component's marks: its edge of cell
  // front + (p, q, r) - 1.
  auto open = [&](int e, int p, int q, int r) {
    return CurrentOnSurface_OpenEdge(e, front[0] + p - 1, front[1] + q - 1, front[2] + r - 1);
  };
  for (const FaceEdge& f : kFaceEdges[c])
    if (open(f.e, 1 + f.d[0], 1 + f.d[1], 1 + f.d[2])) s.marks[f.e][1 + f.d[0]][1 + f.d[1]][1 + f.d[2]] = 1;
  int d[3], lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    d[a] = back[std::size_t(a)] - front[std::size_t(a)];
    lo[a] = 1 + std::min(d[a], 0);
    hi[a] = (a == c ? 1 : 2) + std::max(d[a], 0);
  }
  // The faces of one cell: normal to z, to x and to y, as (component,
  // offsets) of their four edges; each needs the two in-face axes below
  // their upper ends.
  struct Face {
    int a, b;  // the in-face axes
    FaceEdge edges[4];
  };
  static const Face kFaces[3] = {
      {0, 1, {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {1, 0, 0}}}},
      {1, 2, {{1, {0, 0, 0}}, {2, {0, 0, 0}}, {1, {0, 0, 1}}, {2, {0, 1, 0}}}},
      {0, 2, {{2, {0, 0, 0}}, {0, {0, 0, 0}}, {2, {1, 0, 0}}, {0, {0, 0, 1}}}},
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (int p = lo[0]; p <= hi[0]; ++p)
      for (int q = lo[1]; q <= hi[1]; ++q)
        for (int r = lo[2]; r <= hi[2]; ++r) {
          const int at[3] = {p, q, r};
          for (const Face& face : kFaces) {
            if (at[face.a] >= hi[face.a] || at[face.b] >= hi[face.b]) continue;
            bool any = false;
            for (const FaceEdge& f : face.edges) any = any || s.marks[f.e][p + f.d[0]][q + f.d[1]][r + f.d[2]];
            if (!any) continue;
            for (const FaceEdge& f : face.edges) {
              int32_t& m = s.marks[f.e][p + f.d[0]][q + f.d[1]][r + f.d[2]];
              if (!m && open(f.e, p + f.d[0], q + f.d[1], r + f.d[2])) {
                m = 1;
                changed = true;
              }
            }
          }
        }
  }
  for (const FaceEdge& f : kFaceEdges[c])
    if (s.marks[f.e][d[0] + 1 + f.d[0]][d[1] + 1 + f.d[1]][d[2] + 1 + f.d[2]]) return 0;
  return 1;
}

namespace {

// The search of CurrentOnSurface_Locate_Axis over the global coordinates
// c[0 .. last], restricted to the few entries around x (the coordinates
// increase, so the answer is the same).
int locateGlobalAxis(const float* c, int last, int s, float x) {
  const int at = int(std::lower_bound(c, c + last + 1, x) - c);
  return CurrentOnSurface_Locate_Axis(c, std::max(0, at - 3), std::min(last, at + 3), s, x);
}

}  // namespace

std::array<int32_t, 3> CurrentOnSurface_Locate_GlobalCell(int c, const float position[3], const float normal[3]) {
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  const float* centres[3] = {Grid_CellCentreX, Grid_CellCentreY, Grid_CellCentreZ};
  std::array<int32_t, 3> t{};
  for (int a = 0; a < 3; ++a) {
    const int s = sideOf(normal[a]), n = Case_CellCount[a];
    t[std::size_t(a)] = a == c ? locateGlobalAxis(nodes[a], n, s, position[a])
                               : locateGlobalAxis(centres[a], std::max(n - 1, 0), s, position[a]);
  }
  return t;
}

int CurrentOnSurface_EdgeReach(const SubdomainRow& row, int a, int side) {
  const IndexBox box = IndexBox_OfRow(row);
  for (const SubdomainRow& other : Case_SubdomainTable) {
    const IndexBox o = IndexBox_OfRow(other);
    bool across = side == 0 ? o.hi[a] == box.lo[a] : o.lo[a] == box.hi[a];
    for (int t = 0; t < 3; ++t)
      if (t != a) across = across && o.lo[t] == box.lo[t] && o.hi[t] == box.hi[t];
    // The neighbour's own planes beyond the shared one.
    if (across) return std::min(kCurrentOnSurface_EdgeDepth, o.hi[a] - o.lo[a]);
  }
  return 0;
}

bool CurrentOnSurface_Covers(const SubdomainRow& row, int c, const std::array<int32_t, 3>& front,
                             const std::array<int32_t, 3>& back) {
  const IndexBox box = IndexBox_OfRow(row);
  const int* first = box.lo;
  const int* last = box.hi;
  int ghostsFront = 0, ghostsBack = 0;
  for (int a = 0; a < 3; ++a) {
    // Faces on the grid's ends have the boundary (or its layers) behind
    // them on every worker alike.
    const bool low = first[a] > 0, high = last[a] < Case_CellCount[a];
    const int f = front[std::size_t(a)], b = back[std::size_t(a)];
    // The H samples: a normal component on the subdomain's node planes, a
    // tangential one in its cells or the ghost cell beyond either face.
    const int sLo = a == c ? first[a] : first[a] - 1, sHi = last[a];
    if ((low && std::min(f, b) < sLo) || (high && std::max(f, b) > sHi)) return false;
    if (a != c) {
      ghostsFront += (low && f == sLo) || (high && f == sHi) ? 1 : 0;
      ghostsBack += (low && b == sLo) || (high && b == sHi) ? 1 : 0;
    }
    // The edges the back-flag search reads (CurrentOnSurface_BackFlag):
    // the E planes of the subdomain and those that the neighbour across a
    // shared face sends (CurrentOnSurface_ShareOpenEdges).
    const int d = b - f, lo = 1 + std::min(d, 0), hi = (a == c ? 1 : 2) + std::max(d, 0);
    if ((low && f + lo - 1 < first[a] - CurrentOnSurface_EdgeReach(row, a, 0)) ||
        (high && f + hi - 1 > last[a] + CurrentOnSurface_EdgeReach(row, a, 1)))
      return false;
  }
  // A face's exchange brings the ghost cells beyond it, not those beyond
  // two faces at once.
  return ghostsFront < 2 && ghostsBack < 2;
}

std::vector<int32_t> CurrentOnSurface_OwnedPoints(const float* positions, const float* normals, int P,
                                                  const std::vector<SubdomainRow>& table, int self) {
  const int W = int(table.size());
  if (self < 0 || self >= W) return {};
  // Points that may fall to this worker: its subdomain widened by three
  // cells (the samples lie within two cells of a point).
  SubdomainRow wide = table[std::size_t(self)];
  int* lo[3] = {&wide.x0, &wide.y0, &wide.z0};
  int* hi[3] = {&wide.x1, &wide.y1, &wide.z1};
  for (int a = 0; a < 3; ++a) {
    *lo[a] = std::max(0, *lo[a] - 3);
    *hi[a] = std::min(Case_CellCount[a], *hi[a] + 3);
  }
  const std::vector<int32_t> near = CurrentOnSurface_SelectPoints(positions, P, wide);
  const float origin[3] = {Grid_OriginX, Grid_OriginY, Grid_OriginZ};
  std::vector<int32_t> owned;
  for (int32_t p : near) {
    const std::size_t k = std::size_t(p);
    float pos[3], n[3], minus[3];
    for (int a = 0; a < 3; ++a) {
      pos[a] = positions[3 * k + std::size_t(a)] * Case_UnitScale - origin[a];
      n[a] = normals[3 * k + std::size_t(a)];
      minus[a] = -n[a];
    }
    std::array<int32_t, 3> front[3], back[3];
    for (int c = 0; c < 3; ++c) {
      front[c] = CurrentOnSurface_Locate_GlobalCell(c, pos, n);
      back[c] = CurrentOnSurface_Locate_GlobalCell(c, pos, minus);
    }
    // The first worker that holds every sample and edge the point reads;
    // failing one, the last whose subdomain holds the point.
    int owner = -1;
    for (int w = 0; w < W && owner < 0; ++w) {
      bool all = true;
      for (int c = 0; c < 3 && all; ++c) all = CurrentOnSurface_Covers(table[std::size_t(w)], c, front[c], back[c]);
      if (all) owner = w;
    }
    if (owner < 0)
      for (int w = W - 1; w >= 0 && owner < 0; --w)
        if (!CurrentOnSurface_SelectPoints(positions + 3 * k, 1, table[std::size_t(w)]).empty()) owner = w;
    if (owner == self) owned.push_back(p);
  }
  return owned;
}

void CurrentOnSurface_Setup(CurrentOnSurface& s, int F, const float* freqs, int, const float* positions,
                            const float* normals, const std::vector<int32_t>& local) {
  // The outputs read the fields on every cell of the shared planes.
  Exchange_WholePlanesAsked = 1;
  // Every worker sets up every output: the materials of this configuration
  // go across before the samples are found.
  CurrentOnSurface_ShareOpenEdges();
  s.F = std::max(F, 0);
  s.freqs.assign(freqs, freqs + s.F);
  s.P = int32_t(local.size());
  s.points = local;
  s.normals.clear();
  for (int c = 0; c < 3; ++c) {
    s.front[std::size_t(c)].clear();
    s.back[std::size_t(c)].clear();
    s.backFlag[std::size_t(c)].clear();
    s.acc[std::size_t(c)].clear();
  }
  s.results.clear();
  // The samples are found on the global coordinates, which every worker
  // holds alike (the local ones are sums from each subdomain's own origin,
  // whose rounding would settle a point midway between two samples
  // differently on each worker), then taken to local indices.
  auto toLocal = [](const std::array<int32_t, 3>& g) {
    std::array<int32_t, 3> l{};
    Grid_GlobalToLocal(g[0], g[1], g[2], l[0], l[1], l[2]);
    return l;
  };
  for (int32_t g : local) {
    const std::size_t k = std::size_t(g);
    const float pos[3] = {positions[3 * k] * Case_UnitScale - Grid_OriginX,
                          positions[3 * k + 1] * Case_UnitScale - Grid_OriginY,
                          positions[3 * k + 2] * Case_UnitScale - Grid_OriginZ};
    const float n[3] = {normals[3 * k], normals[3 * k + 1], normals[3 * k + 2]};
    const float minus[3] = {-n[0], -n[1], -n[2]};
    s.normals.push_back({n[0], n[1], n[2]});
    for (int c = 0; c < 3; ++c) {
      const std::array<int32_t, 3> f = toLocal(CurrentOnSurface_Locate_GlobalCell(c, pos, n));
      const std::array<int32_t, 3> b = toLocal(CurrentOnSurface_Locate_GlobalCell(c, pos, minus));
      s.front[std::size_t(c)].push_back(f);
      s.back[std::size_t(c)].push_back(b);
      s.backFlag[std::size_t(c)].push_back(CurrentOnSurface_BackFlag(s, c, f, b));
    }
  }
  // Only the set-up reads the table.
  g_openEdges = OpenEdgeShell();
  if (s.F > 0 && s.P > 0) {
    const std::size_t n = std::size_t(s.F) * std::size_t(s.P);
    try {
      for (auto& a : s.acc) a.assign(n, FloatComplex());
      s.results.assign(n, 0.0f);
    } catch (const std::bad_alloc&) {
      Memory_AllocationError("CurrentOnSurface_Setup");
    }
  }
}

void CurrentOnSurface_WriteResume(Data_Stream& out) {
  for (const auto& s : CurrentOnSurface_Vector)
    for (const auto& a : s->acc) out.writeRawBlock(a.data(), a.size() * sizeof(FloatComplex));
}

bool CurrentOnSurface_ReadResume(Data_Stream& in, std::string* why) {
  for (auto& s : CurrentOnSurface_Vector)
    for (auto& a : s->acc)
      if (!in.readRawBlock(a.data(), a.size() * sizeof(FloatComplex))) {
        if (why) *why = "the current-on-surface output \"" + s->name + "\" has a short block";
        return false;
      }
  return true;
}

void CurrentOnSurface_Reset() {
  for (auto& s : CurrentOnSurface_Vector) {
    for (auto& a : s->acc) std::fill(a.begin(), a.end(), FloatComplex());
    std::fill(s->results.begin(), s->results.end(), 0.0f);
  }
}

void CurrentOnSurface_DFT(CurrentOnSurface& s, int n) {
  if (Dft_Subsample != 1 || s.F <= 0 || s.P <= 0) return;
  if (!Monitor_DftSampleStep(n, Dft_Subsample)) return;
  // Every M-th step adds its sample as it is: no weight M and no window
  // factor (the results therefore carry 1/M against the monitors' running
  // transforms, which weight each sample by M).
  float*** h[3] = {Field_Hx, Field_Hy, Field_Hz};
  // Total fields of a scattered-field run: every H value read takes the
  // incident H of its own position.
  const bool incident = PlaneWave_IncidentOutputs();
  auto hAt = [&](int c, const std::array<int32_t, 3>& a) {
    const float v = h[c][a[0]][a[1]][a[2]];
    return incident ? v + PlaneWave_IncField_H(c, a[0], a[1], a[2], n) : v;
  };
  for (int f = 0; f < s.F; ++f) {
    const float omega = float(double(s.freqs[std::size_t(f)]) * Solver_TwoPi);
    const float phase = omega * float(n) * Case_TimeStepUpdate;
    const float wr = std::cos(phase), wi = -std::sin(phase);
    for (int p = 0; p < s.P; ++p) {
      const std::size_t k = std::size_t(p);
      float hv[3];
      for (int c = 0; c < 3; ++c) {
        const std::array<int32_t, 3>& a = s.front[std::size_t(c)][k];
        float v = hAt(c, a);
        if (s.backFlag[std::size_t(c)][k]) v -= hAt(c, s.back[std::size_t(c)][k]);
        hv[c] = v;
      }
      const std::array<float, 3>& nv = s.normals[k];
      const float j[3] = {nv[1] * hv[2] - nv[2] * hv[1], nv[2] * hv[0] - nv[0] * hv[2],
                          nv[0] * hv[1] - nv[1] * hv[0]};
      const std::size_t at = std::size_t(f) * std::size_t(s.P) + k;
      for (int c = 0; c < 3; ++c) {
        FloatComplex& z = s.acc[std::size_t(c)][at];
        z.re += j[c] * wr;
        z.im += j[c] * wi;
      }
    }
  }
}

void CurrentOnSurface_Update(int step) {
  for (auto& s : CurrentOnSurface_Vector) CurrentOnSurface_DFT(*s, step);
}

void CurrentOnSurface_Out() {
  for (auto& s : CurrentOnSurface_Vector) {
    const std::size_t n = std::size_t(std::max(s->F, 0)) * std::size_t(s->P);
    for (std::size_t i = 0; i < n && i < s->results.size(); ++i) {
      float sum = 0.0f;
      for (const auto& a : s->acc) {
        const float m = std::sqrt(a[i].re * a[i].re + a[i].im * a[i].im);
        sum += m * m;
      }
      s->results[i] = std::sqrt(sum);
    }
    int P = s->P;
    Comm_Send(&P, 1, MPI_INT, 0, 1, Mpi_ActiveComm);
    if (s->P > 0 && s->F > 0) {
      Comm_Send(s->points.data(), s->P, MPI_INT, 0, 2, Mpi_ActiveComm);
      Comm_Send(s->results.data(), s->P * s->F, MPI_FLOAT, 0, 3, Mpi_ActiveComm);
    }
  }
}

void CurrentOnSurface_Free() {
  CurrentOnSurface_Vector.clear();
  CurrentOnSurface_Count = 0;
  Exchange_WholePlanesAsked = 0;
}

// ---------------------------------------------------------------------------
// Process 0

std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;

namespace {

void report(const std::string& text) { Run_Report((text + "\n").c_str()); }

// The source counts of the four kinds now.
// The case's source counts, by the one sizing rule of the spectrum tables.
std::array<int, 4> sourceCounts() { return SourceSpectrum_CaseCounts(); }

bool sameColumns(const SourceSpectrumTable& t, const std::array<int, 4>& k) {
  return t.columns[SourceSpectrumTable::kVoltageM] == k[0] + 1 &&
         t.columns[SourceSpectrumTable::kCurrentM] == k[1] + 1 &&
         t.columns[SourceSpectrumTable::kPortEM] == k[2] + 1 &&
         t.columns[SourceSpectrumTable::kPlanarEM] == k[3] + 1;
}

// The result folder the run driver names after the case is read; the mesh
// files are written at the first output set-up, when it is known.
std::string outputFolder() { return Output_FolderPath.empty() ? Output_FolderName : Output_FolderPath; }

std::string folder() { return outputFolder() + "/" + "CurrentOnSurface"; }

}  // namespace

CCurrentOnSurface_Output::CCurrentOnSurface_Output(int32_t i, const std::string& n) : index(i), name(n) {}

void CCurrentOnSurface_Output::setFrequencyCount(int n) { frequencyCount = n; }

void CCurrentOnSurface_Output::setFrequencies(int n, const float* f) {
  frequencyCount = n;
  if (n <= 0) return;
  frequencies.assign(f, f + n);
  const std::array<int, 4> k = sourceCounts();
  spectra.allocate(n, k[0], k[1], k[2], k[3]);
  CurrentOnSurface_RegisterSpectra();
}

std::string CCurrentOnSurface_Output::resultPath(int c, int g) const {
  return folder() + "/" + Path_Component(name) + "_" + std::to_string(c) + "_" + std::to_string(g) + ".dat";
}

void CCurrentOnSurface_Output::writeMeshFile(int c, int g, const Mesh& m) {
  if (!File_Exists(outputFolder().c_str())) Dir_EnsureExists(outputFolder().c_str());
  if (!File_Exists(folder().c_str()) && !Dir_EnsureExists(folder().c_str()))
    report("VEXO Solver cannot create the folder " + folder() + " of the current-on-surface outputs");
  Data_Stream out;
  const std::string path = resultPath(c, g);
  if (!out.openWrite(QString::fromLocal8Bit(path.c_str()))) {
    report("VEXO Solver cannot open file " + path + " to write the current-on-surface mesh");
    return;
  }
  out.writeI32(m.N);
  out.writeI32(m.T);
  for (float v : m.positions) out.writeF32(v);
  for (float v : m.normals) out.writeF32(v);
  for (int32_t v : m.corners) out.writeI32(v);
  out.close();  // a failed write names the file through the stream layer
}

void CCurrentOnSurface_Output::writeMeshFiles(int firstConfig, int firstGroup) {
  if (meshFilesWritten) return;
  meshFilesWritten = true;
  const int C = std::max(Opt_ConfigCount, 1), G = std::max(Group_Count, 1);
  for (int c = 0; c < C; ++c) {
    const auto it = configMeshes.find(c);
    const Mesh& m = it != configMeshes.end() ? it->second : caseMesh;
    for (int g = 0; g < G; ++g)
      if (c > firstConfig || (c == firstConfig && g >= firstGroup)) writeMeshFile(c, g, m);
  }
}

void CCurrentOnSurface_Output::writeMesh(int c, int g, int N, int T, const float* positions, const float* normals,
                                         const int32_t* triangles) {
  auto keep = [&](Mesh& m) {
    m.N = N;
    m.T = T;
    const std::size_t n = 3 * std::size_t(std::max(N, 0));
    m.positions.assign(positions, positions + n);
    m.normals.assign(normals, normals + n);
    m.corners.clear();
    for (int t = 0; t < T; ++t)
      for (int q = 1; q <= 3; ++q) m.corners.push_back(triangles[4 * t + q]);
  };
  const int C = std::max(Opt_ConfigCount, 1), G = std::max(Group_Count, 1);
  if (c < 0) {
    // The case's mesh: kept until the first output set-up writes it to
    // the file of every configuration and group.
    caseNodeCount = N;
    caseTriangleCount = T;
    keep(caseMesh);
    if (meshFilesWritten)
      for (int cc = 0; cc < C; ++cc)
        for (int gg = 0; gg < G; ++gg) writeMeshFile(cc, gg, caseMesh);
  } else if (N < 1 || T < 1) {
    // The selection: the counts of the mesh that configuration c's files
    // hold, its own or the case's.
    const auto it = configMeshes.find(c);
    const Mesh& m = it != configMeshes.end() ? it->second : caseMesh;
    nodeCount = m.N;
    triangleCount = m.T;
    // Sources read after the output get their columns before the run.
    const std::array<int, 4> k = sourceCounts();
    if (frequencyCount > 0 && !sameColumns(spectra, k)) {
      spectra.allocate(frequencyCount, k[0], k[1], k[2], k[3]);
      CurrentOnSurface_RegisterSpectra();
    }
  } else {
    nodeCount = N;
    triangleCount = T;
    Mesh& m = configMeshes[c];
    keep(m);
    if (meshFilesWritten)
      for (int gg = 0; gg < G; ++gg) writeMeshFile(c, gg, m);
  }
  configIndex = c;
  groupIndex = g;
}

std::vector<float> CurrentOnSurface_Normaliser(const SourceSpectrumTable& t, int F) {
  using T = SourceSpectrumTable;
  std::vector<float> s(std::size_t(std::max(F, 0)), 0.0f);
  const bool wave = PlaneWave_Enabled();
  const int rows = std::min(F, t.freqCount);
  auto add = [](float& acc, float term) { acc = float(double(acc) + double(0.5f * term)); };
  for (int f = 0; f < rows; ++f) {
    float v = 0.0f;
    auto incident = [&]() {
      const float a = t.at(0, f, 0), b = t.at(1, f, 0), c = t.at(2, f, 0), d = t.at(3, f, 0);
      v = a * a + b * b + c * c + d * d;
    };
    if (Case_PBCMode) incident();
    if (wave) incident();
    auto term = [&](int m, int src, int e) {
      return t.at(src, f, e) * t.at(m, f, e) + t.at(m + 1, f, e) * t.at(src + 1, f, e);
    };
    const int currents = t.columns[T::kCurrentM] - 1, voltages = t.columns[T::kVoltageM] - 1,
              ports = t.columns[T::kPortEM] - 1, planars = t.columns[T::kPlanarEM] - 1;
    for (int e = 0; e < currents; ++e) add(v, term(T::kCurrentM, T::kCurrentS, e));
    for (int e = 0; e < voltages; ++e) add(v, std::fabs(term(T::kVoltageM, T::kVoltageS, e)));
    for (int e = 0; e < ports; ++e) {
      add(v, std::fabs(term(T::kPortEM, T::kPortES, e)));
      add(v, std::fabs(term(T::kPortHM, T::kPortHS, e)));
    }
    for (int e = 0; e < planars; ++e) {
      add(v, std::fabs(term(T::kPlanarEM, T::kPlanarES, e)));
      add(v, std::fabs(term(T::kPlanarHM, T::kPlanarHS, e)));
    }
    if (!wave)
      for (int axis = 0; axis < 3; ++axis) {
        const int lo = Face_KindGlobal[2 * axis], hi = Face_KindGlobal[2 * axis + 1];
        if (lo == 1 || lo == 3 || hi == 1 || hi == 3) v = 2.0f * v;
      }
    float D = 1.0f;
    if (Case_PBCMode && PBC_PlaneWave_Connector)
      D = PBC_PlaneWave_Connector->ePhi * PBC_PlaneWave_Connector->ePhi +
          PBC_PlaneWave_Connector->eTheta * PBC_PlaneWave_Connector->eTheta;
    if (wave)
      D = PlaneWave_Excitation_Connector->ePhi * PlaneWave_Excitation_Connector->ePhi +
          PlaneWave_Excitation_Connector->eTheta * PlaneWave_Excitation_Connector->eTheta;
    s[std::size_t(f)] = v / D;
  }
  return s;
}

void CCurrentOnSurface_Output::writeResults() {
  const int F = std::max(frequencyCount, 0), N = std::max(nodeCount, 0);
  std::vector<float> R;
  try {
    R.assign(std::size_t(F + 1) * std::size_t(N + 1), 0.0f);
  } catch (const std::bad_alloc&) {
    Memory_AllocationError("CCurrentOnSurface_Output::writeResults");
  }
  const std::vector<float> s = CurrentOnSurface_Normaliser(spectra, F);
  std::vector<int32_t> nodes;
  std::vector<float> values;
  for (int m = 1; m <= Mpi_WorkerCount; ++m) {
    int n = 0;
    Comm_Recv(&n, 1, MPI_INT, m, 1, Mpi_ActiveComm);
    if (n <= 0 || F <= 0) continue;
    try {
      nodes.assign(std::size_t(n), 0);
      values.assign(std::size_t(n) * std::size_t(F), 0.0f);
    } catch (const std::bad_alloc&) {
      Memory_AllocationError("CCurrentOnSurface_Output::writeResults");
    }
    Comm_Recv(nodes.data(), n, MPI_INT, m, 2, Mpi_ActiveComm);
    Comm_Recv(values.data(), n * F, MPI_FLOAT, m, 3, Mpi_ActiveComm);
    for (int f = 0; f < F; ++f)
      for (int h = 0; h < n; ++h) {
        const int32_t node = nodes[std::size_t(h)];
        if (node < 0 || node >= N) continue;
        R[std::size_t(f) * std::size_t(N) + std::size_t(node)] = values[std::size_t(f) * std::size_t(n) + std::size_t(h)];
      }
  }
  const std::string path = resultPath(configIndex, groupIndex);
  QFile file(QString::fromLocal8Bit(path.c_str()));
  if (!file.open(QIODevice::ReadWrite)) {
    report("VEXO Solver cannot open file " + path + " to write the current-on-surface results");
    return;
  }
  Data_Stream out(&file);
  const int64_t at = 8 + 24 * int64_t(N) + 12 * int64_t(std::max(triangleCount, 0));
  if (!out.seek(at)) {
    report("VEXO Solver cannot position the current-on-surface file " + path);
    return;
  }
  bool bad = false;
  for (int f = 0; f < F; ++f) {
    const float sf = s[std::size_t(f)];
    const bool usable = sf != 0.0f && std::isfinite(sf);
    bad = bad || !usable;
    for (int p = 0; p < N; ++p)
      out.writeF32(usable ? R[std::size_t(f) * std::size_t(N) + std::size_t(p)] / sf : 0.0f);
  }
  // A failed write names the file through the stream layer when out ends.
  if (bad && !warnedNormaliser) {
    warnedNormaliser = true;
    report("Warning: the current-on-surface output \"" + name +
           "\" has no source power at some of its frequencies; its values there are written as 0");
  }
}

void CurrentOnSurface_RegisterSpectra() {
  std::vector<SourceSpectrumConsumer> list;
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector)
    if (o->frequencyCount > 0 && !o->frequencies.empty())
      list.push_back({o->frequencies.data(), int(o->frequencies.size()), &o->spectra});
  ExcitationPower_RegisterConsumers(SpectrumKind::CurrentOnSurface, list);
}

void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output* output, int c, int g) {
  output->writeMesh(c, g, -1, -1, nullptr, nullptr, nullptr);
}

void CurrentOnSurface_WriteMeshFiles_Connector(int firstConfig, int firstGroup) {
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector) o->writeMeshFiles(firstConfig, firstGroup);
}

void CurrentOnSurface_WriteResume_Connector(Data_Stream& out) {
  for (const CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector)
    for (const auto& a : o->spectra.arrays) out.writeRawBlock(a.data(), a.size() * sizeof(float));
}

bool CurrentOnSurface_ReadResume_Connector(Data_Stream& in, std::string* why) {
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector)
    for (auto& a : o->spectra.arrays)
      if (!in.readRawBlock(a.data(), a.size() * sizeof(float))) {
        if (why) *why = "the current-on-surface output \"" + o->name + "\" has a short block";
        return false;
      }
  return true;
}

void CurrentOnSurface_Out_Connector() {
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector) o->writeResults();
}

void CurrentOnSurface_Free_Connector() {
  for (CCurrentOnSurface_Output* o : CurrentOnSurface_Connector_Vector) delete o;
  CurrentOnSurface_Connector_Vector.clear();
  ExcitationPower_RegisterConsumers(SpectrumKind::CurrentOnSurface, {});
}
