// The material exchanges of the case receipt: the records of the cells on
// the planes two neighbouring subdomains share are made alike on both
// sides, through the locate routines of the material store.
#include <algorithm>

#include "Material.h"
#include "base/Parallel_Comm.h"
#include "frame/Exchange_Planes.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"

using namespace Exchange_Plane;

namespace {

E_Material_Record* RecordAt(int i, int j, int k) {
  E_Material_Record* r = Material_CellMap[i][j][k];
  return r == &Material_PaddingRecordE ? nullptr : r;
}

void Relocate(int i, int j, int k, int c, float eps, float sigma, unsigned char exact,
              float density, float weight, Dispersive_Model* model) {
  Material_CellMap[i][j][k] =
      E_Material_Common_Locate(i, j, k, c, eps, sigma, exact, density, weight, model);
}

}  // namespace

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
                           r->sigma[c[m]] > PECLimit;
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
