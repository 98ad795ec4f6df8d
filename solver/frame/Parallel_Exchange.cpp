// Neighbour exchanges of a worker: per-step tangential H, and the material
// records of the shared planes while the case is received.
#include "Parallel_Exchange.h"

#include <algorithm>
#include <vector>

#include "Case_Settings.h"
#include "materials/Material.h"
#include "power/CurrentOnSurface.h"
#include "update/Field_Arrays.h"
#include "Grid.h"
#include "base/Memory_Alloc.h"
#include "Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "format/Case_Records.h"

int Neighbour_Worker[6] = {-1, -1, -1, -1, -1, -1};
FaceExchange Exchange_Faces[6] = {};
unsigned char Exchange_AllCells = 0;

namespace {

// Conductivity above which an edge counts as a perfect conductor here.
constexpr float Exchange_PECLimit = 9.999e29f;

bool ExchangedKind(int face) {
  return Face_Kind[face] == CaseRecord::kFacePeriodic || Face_Kind[face] == CaseRecord::kFaceNeighbour;
}

// In-plane axes of a face of axis a, in axis order.
void PlaneAxes(int a, int& p, int& q) {
  p = a == 0 ? 1 : 0;
  q = a == 2 ? 1 : 2;
}

int LocalCountOf(int axis) { return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz; }

// Cell (i, j, k) of index e along axis a and (p, q) in the plane.
struct PlaneCell {
  int a;
  void operator()(int e, int p, int q, int& i, int& j, int& k) const {
    if (a == 0) {
      i = e, j = p, k = q;
    } else if (a == 1) {
      i = p, j = e, k = q;
    } else {
      i = p, j = q, k = e;
    }
  }
};

E_Material_Record* RecordAt(int i, int j, int k) {
  E_Material_Record* r = Material_CellMap[i][j][k];
  return r == &Material_PaddingRecordE ? nullptr : r;
}

void Relocate(int i, int j, int k, int c, float eps, float sigma, unsigned char exact,
              float density, float weight, Dispersive_Model* model) {
  Material_CellMap[i][j][k] =
      E_Material_Common_Locate(i, j, k, c, eps, sigma, exact, density, weight, model);
}

// E plane of a face along its normal: first E index (minus), last (plus).
int FacePlaneE(int face) {
  const int a = face / 2;
  return face % 2 == 0 ? Update_RangeE[2 * a] : Update_RangeE[2 * a + 1];
}

// Walk bounds of an in-plane axis.
struct Walk {
  int lo, hi;
};
Walk FullWalk(int axis) { return {Update_RangeE[2 * axis], Update_RangeE[2 * axis + 1]}; }
Walk InteriorWalk(int axis) {
  return {Update_RangeE[2 * axis] + Face_PmlCells[2 * axis],
          Update_RangeE[2 * axis + 1] - Face_PmlCells[2 * axis + 1]};
}
Walk LocalWalk(int axis) { return {0, LocalCountOf(axis) - 1}; }

// Visits the cells of index e along axis a over the in-plane walks:
// visit(p, q, i, j, k).
template <typename Visit>
void ForPlaneCells(int a, int e, Walk wp, Walk wq, Visit visit) {
  const PlaneCell cell{a};
  for (int p = wp.lo; p <= wp.hi; ++p)
    for (int q = wq.lo; q <= wq.hi; ++q) {
      int i, j, k;
      cell(e, p, q, i, j, k);
      visit(p, q, i, j, k);
    }
}

int* AllocateInts(std::size_t n, const char* routine) {
  int* a = static_cast<int*>(Array_Allocate1D(n ? n : 1, Array_Int32));
  if (!a) Memory_AllocationError(routine);
  return a;
}

float** AllocatePlane(int np, int nq, int k, const char* routine) {
  float** plane = CellPlane_Allocate(np, nq, k);
  if (!plane) Memory_AllocationError(routine);
  return plane;
}

float* CellOf(float** plane, int nq, int k, int p, int q) {
  return plane[0] + (std::size_t(p) * std::size_t(nq) + std::size_t(q)) * std::size_t(k);
}

// ---- index tables ----

void FreeFaceTables(FaceExchange& f) {
  for (int** t : {f.tableA, f.tableB}) Array_Free2D(reinterpret_cast<void**>(t));
  f.tableA = f.tableB = nullptr;
  for (float** b : {&f.sendA, &f.receiveA, &f.sendB, &f.receiveB}) {
    Array_Free1D(*b);
    *b = nullptr;
  }
}

int** AllocateTable(int rows) {
  if (rows <= 0) return nullptr;
  int** t = reinterpret_cast<int**>(Array_Allocate2D(std::size_t(rows), 2, Array_Int32));
  if (!t) Memory_AllocationError("Parallel_Exchange_Index");
  return t;
}

float* AllocateBuffer(int count) {
  if (count <= 0) return nullptr;
  float* b = static_cast<float*>(Array_Allocate1D(std::size_t(count), Array_Float));
  if (!b) Memory_AllocationError("Parallel_Exchange_Index");
  return b;
}

// Two passes over the face's E plane: count, then fill.
void BuildFaceTables(int face) {
  FaceExchange& f = Exchange_Faces[face];
  const int a = face / 2;
  int pa, qa;
  PlaneAxes(a, pa, qa);
  const PlaneCell cell{a};
  const int e = FacePlaneE(face);
  const Walk wp = FullWalk(pa), wq = FullWalk(qa);
  // Last index of an edge along p or q: one below the last E index, except
  // along the collapsed axis of a two-dimensional run, whose one edge sits
  // at the last E index (the extended E range).
  const int edgeEndP = wp.hi + Grid_AxisExtendFlags[pa];
  const int edgeEndQ = wq.hi + Grid_AxisExtendFlags[qa];
  for (int pass = 0; pass < 2; ++pass) {
    int nA = 0, nB = 0;
    for (int p = wp.lo; p <= wp.hi; ++p)
      for (int q = wq.lo; q <= wq.hi; ++q) {
        int i, j, k;
        cell(e, p, q, i, j, k);
        const E_Material_Record* r = Material_CellMap[i][j][k];
        const bool b = Exchange_AllCells || (p < edgeEndP && r && r->sigma[pa] < Exchange_PECLimit);
        const bool inA = Exchange_AllCells || (q < edgeEndQ && r && r->sigma[qa] < Exchange_PECLimit);
        if (b) {
          if (pass == 1) {
            f.tableB[nB][0] = p;
            f.tableB[nB][1] = q;
          }
          ++nB;
        }
        if (inA) {
          if (pass == 1) {
            f.tableA[nA][0] = p;
            f.tableA[nA][1] = q;
          }
          ++nA;
        }
      }
    if (pass == 0) {
      f.countA = nA;
      f.countB = nB;
      f.total = nA + nB;
      if (f.total == 0) return;
      f.tableA = AllocateTable(nA);
      f.tableB = AllocateTable(nB);
      f.sendA = AllocateBuffer(nA);
      f.sendB = AllocateBuffer(nB);
      f.receiveA = AllocateBuffer(nA);
      f.receiveB = AllocateBuffer(nB);
    }
  }
}

// ---- per-step exchange of one component across the two faces of an axis ----

// Calls f(n) for n = 0 .. count - 1; a layer of many cells is copied by the
// kernels' team, so that the rest of the team does not wait for one thread.
template <typename F>
void ForEachLayerCell(int count, const F& f) {
  constexpr int kTeamCopy = 8192;
  if (count >= kTeamCopy) {
#pragma omp parallel for schedule(static)
    for (int n = 0; n < count; ++n) f(n);
  } else {
    for (int n = 0; n < count; ++n) f(n);
  }
}

void ExchangeComponent(float*** F, int a, bool useA) {
  const PlaneCell cell{a};
  const int firstH = Update_RangeH[2 * a];
  const int lastH = Update_RangeH[2 * a + 1];
  struct Side {
    int face;
    int count;
    int** table;
    float* send;
    float* receive;
    int layer;   // layer sent
    int ghost;   // layer written
    int sendTag, receiveTag;
    bool active;
    MPI_Request requests[2];
  };
  Side sides[2];
  for (int s = 0; s < 2; ++s) {
    const int face = 2 * a + s;
    FaceExchange& f = Exchange_Faces[face];
    Side& d = sides[s];
    d.face = face;
    d.count = useA ? f.countA : f.countB;
    d.table = useA ? f.tableA : f.tableB;
    d.send = useA ? f.sendA : f.sendB;
    d.receive = useA ? f.receiveA : f.receiveB;
    d.layer = s == 0 ? firstH : lastH;
    d.ghost = s == 0 ? firstH - 1 : lastH + 1;
    // A layer travelling towards lower indices carries tag 1.
    d.sendTag = s == 0 ? 1 : 2;
    d.receiveTag = s == 0 ? 2 : 1;
    d.active = ExchangedKind(face) && d.count > 0;
  }
  for (Side& d : sides) {
    if (!d.active) continue;
    ForEachLayerCell(d.count, [&d, &cell, F](int n) {
      int i, j, k;
      cell(d.layer, d.table[n][0], d.table[n][1], i, j, k);
      d.send[n] = F[i][j][k];
    });
    const int peer = Neighbour_Worker[d.face];
    Comm_Isend(d.send, d.count, MPI_FLOAT, peer, d.sendTag, Mpi_WorkerComm, &d.requests[0]);
    Comm_Irecv(d.receive, d.count, MPI_FLOAT, peer, d.receiveTag, Mpi_WorkerComm, &d.requests[1]);
  }
  for (Side& d : sides) {
    if (!d.active) continue;
    Comm_Wait(&d.requests[0]);
    Comm_Wait(&d.requests[1]);
  }
  for (Side& d : sides) {
    if (!ExchangedKind(d.face)) continue;
    ForEachLayerCell(d.count, [&d, &cell, F](int n) {
      int i, j, k;
      cell(d.ghost, d.table[n][0], d.table[n][1], i, j, k);
      F[i][j][k] = d.receive[n];
    });
  }
}

// Tangential components of a face of axis a, in axis order.
void TangentialComponents(int a, int& c1, int& c2) { PlaneAxes(a, c1, c2); }

}  // namespace

// ---------------------------------------------------------------------------

float** CellPlane_Allocate(int np, int nq, int k) {
  if (np < 0 || nq < 0 || k <= 0) return nullptr;
  return reinterpret_cast<float**>(Array_Allocate2D(
      std::size_t(np > 0 ? np : 1), std::size_t(nq > 0 ? nq : 1) * std::size_t(k), Array_Float));
}

void CellPlane_Free(float**& plane) {
  Array_Free2D(reinterpret_cast<void**>(plane));
  plane = nullptr;
}

void Parallel_FindNeighbours() {
  for (int& n : Neighbour_Worker) n = -1;
  if (Mpi_WorkerIndex < 0 || std::size_t(Mpi_WorkerIndex) >= Case_SubdomainTable.size()) return;
  const SubdomainRow o = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int rows = std::min(Mpi_WorkerCount, int(Case_SubdomainTable.size()));
  for (int i = 0; i < rows; ++i) {
    const SubdomainRow& r = Case_SubdomainTable[std::size_t(i)];
    if (r.y0 == o.y0 && r.y1 == o.y1 && r.z0 == o.z0 && r.z1 == o.z1) {
      if (r.x1 == o.x0) Neighbour_Worker[0] = i;
      if (r.x0 == o.x1) Neighbour_Worker[1] = i;
      if (Face_Kind[0] == CaseRecord::kFacePeriodic && r.x1 == Case_CellCount[0]) Neighbour_Worker[0] = i;
      if (Face_Kind[1] == CaseRecord::kFacePeriodic && r.x0 == 0) Neighbour_Worker[1] = i;
    }
    if (r.x0 == o.x0 && r.x1 == o.x1 && r.z0 == o.z0 && r.z1 == o.z1) {
      if (r.y1 == o.y0) Neighbour_Worker[2] = i;
      if (r.y0 == o.y1) Neighbour_Worker[3] = i;
      if (Face_Kind[2] == CaseRecord::kFacePeriodic && r.y1 == Case_CellCount[1]) Neighbour_Worker[2] = i;
      if (Face_Kind[3] == CaseRecord::kFacePeriodic && r.y0 == 0) Neighbour_Worker[3] = i;
    }
    if (r.x0 == o.x0 && r.x1 == o.x1 && r.y0 == o.y0 && r.y1 == o.y1) {
      if (r.z1 == o.z0) Neighbour_Worker[4] = i;
      if (r.z0 == o.z1) Neighbour_Worker[5] = i;
      if (Face_Kind[4] == CaseRecord::kFacePeriodic && r.z1 == Case_CellCount[2]) Neighbour_Worker[4] = i;
      if (Face_Kind[5] == CaseRecord::kFacePeriodic && r.z0 == 0) Neighbour_Worker[5] = i;
    }
  }
}

void Parallel_Exchange_Index() {
  if (CurrentOnSurface_Count > 0) Exchange_AllCells = 1;
  // Tables of an earlier configuration are released before the new build.
  for (FaceExchange& f : Exchange_Faces) {
    FreeFaceTables(f);
    f.total = f.countA = f.countB = 0;
  }
  Parallel_FindNeighbours();
  static const char* const faceNames[6] = {"x-", "x+", "y-", "y+", "z-", "z+"};
  for (int face = 0; face < 6; ++face) {
    if (!ExchangedKind(face)) continue;
    if (Neighbour_Worker[face] < 0)
      Solver_Fatal("Worker %d: no subdomain lies across its %s face (face kind %d).\n",
                   Mpi_WorkerIndex, faceNames[face], Face_Kind[face]);
    BuildFaceTables(face);
  }
}

void Parallel_Exchange_Hy_X() { ExchangeComponent(Field_Hy, 0, true); }
void Parallel_Exchange_Hz_X() { ExchangeComponent(Field_Hz, 0, false); }
void Parallel_Exchange_Hx_Y() { ExchangeComponent(Field_Hx, 1, true); }
void Parallel_Exchange_Hz_Y() { ExchangeComponent(Field_Hz, 1, false); }
void Parallel_Exchange_Hx_Z() { ExchangeComponent(Field_Hx, 2, true); }
void Parallel_Exchange_Hy_Z() { ExchangeComponent(Field_Hy, 2, false); }

void Parallel_Exchange_Fields() {
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_Hy_X();
  Parallel_Exchange_Hz_X();
  Parallel_Exchange_Hx_Y();
  Parallel_Exchange_Hz_Y();
  Parallel_Exchange_Hx_Z();
  Parallel_Exchange_Hy_Z();
  Comm_Barrier(Mpi_WorkerComm);
}

void Parallel_ExchangeH() {
  if (Mpi_WorkerCount == 1) return;
  Parallel_Exchange_Fields();
}

void Parallel_Exchange_FreeBuffers() {
  for (FaceExchange& f : Exchange_Faces) {
    Array_Free2D(reinterpret_cast<void**>(f.tableA));
    f.tableA = nullptr;
    Array_Free2D(reinterpret_cast<void**>(f.tableB));
    f.tableB = nullptr;
  }
  for (FaceExchange& f : Exchange_Faces)
    for (float** b : {&f.sendA, &f.receiveA, &f.sendB, &f.receiveB}) {
      Array_Free1D(*b);
      *b = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Material exchanges.

void Parallel_Exchange_MaterialFlags() {
  const char* routine = "Parallel_Exchange_MaterialFlags";
  // A case without electric material records has no map on any worker.
  if (!Material_CellMap || !Material_CellFlags) return;
  Parallel_FindNeighbours();
  static const int sendTags[6][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}};
  static const int receiveTags[6][2] = {{2, 3}, {0, 1}, {6, 7}, {4, 5}, {10, 11}, {8, 9}};
  struct FaceFlags {
    int* send[2] = {nullptr, nullptr};
    int* receive[2] = {nullptr, nullptr};
    MPI_Request requests[4];
  };
  FaceFlags faces[6];
  for (int face = 0; face < 6; ++face) {
    if (Neighbour_Worker[face] < 0) continue;
    const int a = face / 2;
    int pa, qa;
    PlaneAxes(a, pa, qa);
    int c[2];
    TangentialComponents(a, c[0], c[1]);
    const int np = LocalCountOf(pa), nq = LocalCountOf(qa);
    const std::size_t n = std::size_t(np) * std::size_t(nq);
    FaceFlags& f = faces[face];
    for (int m = 0; m < 2; ++m) {
      f.send[m] = AllocateInts(n, routine);
      f.receive[m] = AllocateInts(n, routine);
    }
    const PlaneCell cell{a};
    const int e = FacePlaneE(face);
    const Walk wp = FullWalk(pa), wq = FullWalk(qa);
    for (int p = wp.lo; p <= wp.hi; ++p)
      for (int q = wq.lo; q <= wq.hi; ++q) {
        int i, j, k;
        cell(e, p, q, i, j, k);
        const E_Material_Record* r = RecordAt(i, j, k);
        for (int m = 0; m < 2; ++m) {
          const bool pec = r && (Material_CellFlags[i][j][k] & (1u << c[m])) &&
                           r->sigma[c[m]] > Exchange_PECLimit;
          f.send[m][std::size_t(p) * std::size_t(nq) + std::size_t(q)] = pec ? 1 : -1;
        }
      }
    const int peer = Neighbour_Worker[face];
    Comm_Isend(f.send[0], int(n), MPI_INT, peer, sendTags[face][0], Mpi_WorkerComm, &f.requests[0]);
    Comm_Isend(f.send[1], int(n), MPI_INT, peer, sendTags[face][1], Mpi_WorkerComm, &f.requests[1]);
    Comm_Irecv(f.receive[0], int(n), MPI_INT, peer, receiveTags[face][0], Mpi_WorkerComm,
               &f.requests[2]);
    Comm_Irecv(f.receive[1], int(n), MPI_INT, peer, receiveTags[face][1], Mpi_WorkerComm,
               &f.requests[3]);
  }
  for (int face = 0; face < 6; ++face) {
    if (Neighbour_Worker[face] < 0) continue;
    for (MPI_Request& r : faces[face].requests) Comm_Wait(&r);
  }
  for (int face = 0; face < 6; ++face) {
    if (Neighbour_Worker[face] < 0) continue;
    const int a = face / 2;
    int pa, qa;
    PlaneAxes(a, pa, qa);
    int c[2];
    TangentialComponents(a, c[0], c[1]);
    const int nq = LocalCountOf(qa);
    const PlaneCell cell{a};
    const int e = FacePlaneE(face);
    const Walk wp = FullWalk(pa), wq = FullWalk(qa);
    FaceFlags& f = faces[face];
    for (int m = 0; m < 2; ++m)
      for (int p = wp.lo; p <= wp.hi; ++p)
        for (int q = wq.lo; q <= wq.hi; ++q) {
          if (f.receive[m][std::size_t(p) * std::size_t(nq) + std::size_t(q)] != 1) continue;
          int i, j, k;
          cell(e, p, q, i, j, k);
          Relocate(i, j, k, c[m], 1.0f, Material_PECSigma, 1, -1.0f, 0.0f, nullptr);
        }
    for (int m = 0; m < 2; ++m) {
      Array_Free1D(f.send[m]);
      Array_Free1D(f.receive[m]);
    }
  }
}

namespace {

// Send and receive planes of the two layer exchanges, per face.
struct LayerPlanes {
  float** send = nullptr;
  float** receive = nullptr;
  bool active = false;
  MPI_Request requests[2];
};

// Posts, for every face of kind 6 or 7, a plane of nine floats per cell
// filled by fill(face, plane); tags: minus face sends 2a and receives
// 2a + 1, plus face the other way round.
template <typename Fill>
void PostLayerPlanes(LayerPlanes planes[6], const char* routine, Fill fill) {
  for (int face = 0; face < 6; ++face) {
    if (!ExchangedKind(face)) continue;
    const int a = face / 2;
    int pa, qa;
    PlaneAxes(a, pa, qa);
    const int np = LocalCountOf(pa), nq = LocalCountOf(qa);
    LayerPlanes& L = planes[face];
    L.active = true;
    L.send = AllocatePlane(np, nq, 9, routine);
    L.receive = AllocatePlane(np, nq, 9, routine);
    fill(face, L.send);
    const int count = np * nq * 9;
    const int sendTag = face % 2 == 0 ? 2 * a : 2 * a + 1;
    const int receiveTag = face % 2 == 0 ? 2 * a + 1 : 2 * a;
    const int peer = Neighbour_Worker[face];
    Comm_Isend(L.send[0], count, MPI_FLOAT, peer, sendTag, Mpi_WorkerComm, &L.requests[0]);
    Comm_Irecv(L.receive[0], count, MPI_FLOAT, peer, receiveTag, Mpi_WorkerComm, &L.requests[1]);
  }
}

// Per axis: completes the minus and plus face's transfers, then applies
// the minus face and the plus face.
template <typename Apply>
void CompleteLayerPlanes(LayerPlanes planes[6], Apply apply) {
  for (int a = 0; a < 3; ++a) {
    for (int face = 2 * a; face <= 2 * a + 1; ++face) {
      if (!planes[face].active) continue;
      Comm_Wait(&planes[face].requests[0]);
      Comm_Wait(&planes[face].requests[1]);
    }
    for (int face = 2 * a; face <= 2 * a + 1; ++face)
      if (planes[face].active) apply(face, planes[face].receive);
  }
  for (int face = 0; face < 6; ++face) {
    CellPlane_Free(planes[face].send);
    CellPlane_Free(planes[face].receive);
  }
}

// Nine floats per material cell of index e along the face's normal, over
// walk() of both in-plane axes: eps_r, sigma and extra(record, c) of the
// three components.
template <typename Extra>
void PackCellRecords(int face, float** plane, int e, Walk (*walk)(int), Extra extra) {
  const int a = face / 2;
  int pa, qa;
  PlaneAxes(a, pa, qa);
  const int nq = LocalCountOf(qa);
  ForPlaneCells(a, e, walk(pa), walk(qa), [&](int p, int q, int i, int j, int k) {
    const E_Material_Record* r = RecordAt(i, j, k);
    if (!r) return;
    float* v = CellOf(plane, nq, 9, p, q);
    for (int c = 0; c < 3; ++c) {
      v[c] = r->eps_r[c];
      v[3 + c] = r->sigma[c];
      v[6 + c] = extra(*r, c);
    }
  });
}

}  // namespace

int Parallel_Exchange_FirstLayerCellRecords() {
  const char* routine = "Parallel_Exchange_FirstLayerCellRecords";
  Parallel_FindNeighbours();
  LayerPlanes planes[6];
  PostLayerPlanes(planes, routine, [](int face, float** plane) {
    PackCellRecords(face, plane, FacePlaneE(face), InteriorWalk,
                    [](const E_Material_Record& r, int c) { return r.dispersiveWeight[c]; });
  });
  CompleteLayerPlanes(planes, [](int face, float** plane) {
    const int a = face / 2;
    int pa, qa;
    PlaneAxes(a, pa, qa);
    int c[2];
    TangentialComponents(a, c[0], c[1]);
    const int nq = LocalCountOf(qa);
    ForPlaneCells(a, FacePlaneE(face), InteriorWalk(pa), InteriorWalk(qa),
                  [&](int p, int q, int i, int j, int k) {
                    const float* v = CellOf(plane, nq, 9, p, q);
                    const E_Material_Record* before = RecordAt(i, j, k);
                    Dispersive_Model* model = before ? before->dispersiveModel : nullptr;
                    for (int m = 0; m < 2; ++m) {
                      const E_Material_Record* own = RecordAt(i, j, k);
                      const int n = c[m];
                      const float eps = own ? std::min(own->eps_r[n], v[n]) : v[n];
                      const float sigma = own ? std::min(own->sigma[n], v[3 + n]) : v[3 + n];
                      const float weight =
                          own ? std::min(own->dispersiveWeight[n], v[6 + n]) : v[6 + n];
                      Relocate(i, j, k, n, eps, sigma, 1, -1.0f, weight, model);
                    }
                  });
  });
  return 1;
}

void Parallel_Exchange_SecondLayerCellRecords() {
  const char* routine = "Parallel_Exchange_SecondLayerCellRecords";
  Parallel_FindNeighbours();
  LayerPlanes planes[6];
  PostLayerPlanes(planes, routine, [](int face, float** plane) {
    const int e = face % 2 == 0 ? FacePlaneE(face) + 1 : FacePlaneE(face) - 1;
    PackCellRecords(face, plane, e, LocalWalk,
                    [](const E_Material_Record& r, int c) { return r.density[c]; });
  });
  CompleteLayerPlanes(planes, [](int face, float** plane) {
    const int a = face / 2;
    int pa, qa;
    PlaneAxes(a, pa, qa);
    const int nq = LocalCountOf(qa);
    const int e = face % 2 == 0 ? FacePlaneE(face) - 1 : FacePlaneE(face) + 1;
    ForPlaneCells(a, e, InteriorWalk(pa), InteriorWalk(qa), [&](int p, int q, int i, int j, int k) {
      const float* v = CellOf(plane, nq, 9, p, q);
      for (int c = 0; c < 3; ++c) Relocate(i, j, k, c, v[c], v[3 + c], 1, v[6 + c], 0.0f, nullptr);
    });
  });
}

void Parallel_Exchange_NormalEdgeMaterials() {
  const char* routine = "Parallel_Exchange_NormalEdgeMaterials";
  Parallel_FindNeighbours();
  float** send[3] = {nullptr, nullptr, nullptr};
  float** receive[3] = {nullptr, nullptr, nullptr};
  MPI_Request sendRequest[3], receiveRequest[3];
  for (int a = 0; a < 3; ++a) {
    int pa, qa;
    PlaneAxes(a, pa, qa);
    const int np = LocalCountOf(pa), nq = LocalCountOf(qa);
    const int count = np * nq * 3;
    const PlaneCell cell{a};
    const int tag = 2 * a;
    if (ExchangedKind(2 * a)) {
      send[a] = AllocatePlane(np, nq, 3, routine);
      const int e = Update_RangeE[2 * a];
      const Walk wp = LocalWalk(pa), wq = LocalWalk(qa);
      for (int p = wp.lo; p <= wp.hi; ++p)
        for (int q = wq.lo; q <= wq.hi; ++q) {
          int i, j, k;
          cell(e, p, q, i, j, k);
          const E_Material_Record* r = RecordAt(i, j, k);
          if (!r) continue;
          float* v = CellOf(send[a], nq, 3, p, q);
          v[0] = r->eps_r[a];
          v[1] = r->sigma[a];
          v[2] = r->density[a];
        }
      Comm_Isend(send[a][0], count, MPI_FLOAT, Neighbour_Worker[2 * a], tag, Mpi_WorkerComm,
                 &sendRequest[a]);
    }
    if (ExchangedKind(2 * a + 1)) {
      receive[a] = AllocatePlane(np, nq, 3, routine);
      Comm_Irecv(receive[a][0], count, MPI_FLOAT, Neighbour_Worker[2 * a + 1], tag,
                 Mpi_WorkerComm, &receiveRequest[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    if (send[a]) Comm_Wait(&sendRequest[a]);
    if (!receive[a]) continue;
    Comm_Wait(&receiveRequest[a]);
    int pa, qa;
    PlaneAxes(a, pa, qa);
    const int nq = LocalCountOf(qa);
    const PlaneCell cell{a};
    const int e = Update_RangeE[2 * a + 1];
    const Walk wp = InteriorWalk(pa), wq = InteriorWalk(qa);
    for (int p = wp.lo; p <= wp.hi; ++p)
      for (int q = wq.lo; q <= wq.hi; ++q) {
        int i, j, k;
        cell(e, p, q, i, j, k);
        const float* v = CellOf(receive[a], nq, 3, p, q);
        Relocate(i, j, k, a, v[0], v[1], 0, v[2], 0.0f, nullptr);
      }
  }
  for (int a = 0; a < 3; ++a) {
    CellPlane_Free(send[a]);
    CellPlane_Free(receive[a]);
  }
}
