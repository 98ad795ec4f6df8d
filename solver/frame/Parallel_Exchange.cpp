// Neighbour exchanges of a worker: per-step tangential H and the index
// tables it travels by.
#include "Parallel_Exchange.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "Case_Settings.h"
#include "Exchange_Planes.h"
#include "Grid.h"
#include "Material_Cells.h"
#include "base/Memory_Alloc.h"
#include "Parallel.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Fatal.h"
#include "format/Case_Records.h"

int Neighbour_Worker[6] = {-1, -1, -1, -1, -1, -1};
FaceExchange Exchange_Faces[6] = {};
unsigned char Exchange_AllCells = 0;
unsigned char Exchange_WholePlanesAsked = 0;
unsigned Exchange_TableGeneration = 0;

using namespace Exchange_Plane;

namespace {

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
        const bool b = Exchange_AllCells || (p < edgeEndP && r && r->sigma[pa] < PECLimit);
        const bool inA = Exchange_AllCells || (q < edgeEndQ && r && r->sigma[qa] < PECLimit);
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

// Whether a y face's Hz (its B values) lies on an x ghost layer.
bool HzYReadsXGhost() {
  const int ghosts[2] = {Update_RangeH[0] - 1, Update_RangeH[1] + 1};
  for (int face = 2; face < 4; ++face) {
    const FaceExchange& f = Exchange_Faces[face];
    for (int t = 0; t < f.countB; ++t)
      if (f.tableB[t][0] == ghosts[0] || f.tableB[t][0] == ghosts[1]) return true;
  }
  return false;
}

// Set with the tables (true until they are built).
bool g_hzYReadsXGhost = true;

// ---- per-step exchange of one component across the two faces of an axis ----

// One component's exchange across the two faces of axis a.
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
struct Pass {
  float*** F;
  int a;
  Side sides[2];
};

Pass PassOf(float*** F, int a, bool useA) {
  Pass x;
  x.F = F;
  x.a = a;
  const int firstH = Update_RangeH[2 * a];
  const int lastH = Update_RangeH[2 * a + 1];
  for (int s = 0; s < 2; ++s) {
    const int face = 2 * a + s;
    FaceExchange& f = Exchange_Faces[face];
    Side& d = x.sides[s];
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
  return x;
}

// The cells of one side's layer (sent) or ghost layer (written) as runs:
// consecutive table entries at consecutive z cells, copied as blocks (the
// tables walk z innermost).  Offsets are from the array's first value; the
// runs of a side are kept with what they were found for.
struct LayerRun {
  int m;    // first table entry
  int len;  // entries
  std::ptrdiff_t offset;
};
struct SideRuns {
  float*** F;
  const float* base;
  int** table;
  int count, a, layer;
  int dims[3];
  std::vector<LayerRun> runs;
};
// The runs found from the tables of generation g_runsGeneration; each
// entry stays where it is until the list is cleared (at the start of a
// copy, not while one holds its runs).
std::vector<std::unique_ptr<SideRuns>> g_sideRuns;
unsigned g_runsGeneration = 0;

void TrimRuns() {
  if (g_runsGeneration != Exchange_TableGeneration || g_sideRuns.size() > 64) {
    g_sideRuns.clear();
    g_runsGeneration = Exchange_TableGeneration;
  }
}

const std::vector<LayerRun>& RunsOf(float*** F, int a, int** table, int count, int layer) {
  const float* base = &F[0][0][0];
  for (const std::unique_ptr<SideRuns>& r : g_sideRuns)
    if (r->F == F && r->base == base && r->table == table && r->count == count && r->a == a && r->layer == layer &&
        r->dims[0] == Local_Nx && r->dims[1] == Local_Ny && r->dims[2] == Local_Nz)
      return r->runs;
  std::unique_ptr<SideRuns> r(new SideRuns{F, base, table, count, a, layer, {Local_Nx, Local_Ny, Local_Nz}, {}});
  const PlaneCell cell{a};
  for (int m = 0; m < count; ++m) {
    int i, j, k;
    cell(layer, table[m][0], table[m][1], i, j, k);
    const std::ptrdiff_t offset = &F[i][j][k] - base;
    if (!r->runs.empty() && r->runs.back().m + r->runs.back().len == m &&
        r->runs.back().offset + r->runs.back().len == offset)
      ++r->runs.back().len;
    else
      r->runs.push_back(LayerRun{m, 1, offset});
  }
  g_sideRuns.push_back(std::move(r));
  return g_sideRuns.back()->runs;
}

// Copies of the layers of N passes (sent: the active sides' layers into
// their buffers; else the received buffers into the ghost layers of the
// sides of an exchanged face), one team for all of them: no layer sent is a
// layer written.  Each side's cells go run by run, in table order.
template <int N>
void CopyLayers(Pass (&passes)[N], bool sent) {
  struct Job {
    const LayerRun* run;
    float* cells;
    float* buffer;
  };
  TrimRuns();
  std::vector<Job> jobs;
  int count = 0;
  for (int u = 0; u < 2 * N; ++u) {
    const Pass& x = passes[u / 2];
    const Side& d = x.sides[u % 2];
    const bool copies = sent ? d.active : ExchangedKind(d.face);
    if (!copies || d.count <= 0) continue;
    const std::vector<LayerRun>& runs = RunsOf(x.F, x.a, d.table, d.count, sent ? d.layer : d.ghost);
    float* base = &x.F[0][0][0];
    for (const LayerRun& r : runs) jobs.push_back(Job{&r, base + r.offset, (sent ? d.send : d.receive) + r.m});
    count += d.count;
  }
  constexpr int kTeamCopy = 8192;
  const int n = int(jobs.size());
  if (sent) {
#pragma omp parallel for schedule(static) if (count >= kTeamCopy)
    for (int t = 0; t < n; ++t) {
      const Job& b = jobs[std::size_t(t)];
      std::copy(b.cells, b.cells + b.run->len, b.buffer);
    }
  } else {
#pragma omp parallel for schedule(static) if (count >= kTeamCopy)
    for (int t = 0; t < n; ++t) {
      const Job& b = jobs[std::size_t(t)];
      std::copy(b.buffer, b.buffer + b.run->len, b.cells);
    }
  }
}

// The messages of one pass: both sides posted, then completed.  A worker
// that is its own neighbour across both faces of the axis (a periodic axis
// it spans alone) would send each layer to itself: the lower face receives
// what the upper one sends and the other way round, so the buffers are
// copied directly (every worker spans the same axes alone, so all of them
// leave out the same messages).
void Travel(Pass& x) {
  Side& lower = x.sides[0];
  Side& upper = x.sides[1];
  if (lower.active && upper.active && lower.count == upper.count &&
      Neighbour_Worker[lower.face] == Mpi_WorkerIndex && Neighbour_Worker[upper.face] == Mpi_WorkerIndex) {
    std::copy(upper.send, upper.send + upper.count, lower.receive);
    std::copy(lower.send, lower.send + lower.count, upper.receive);
    return;
  }
  for (Side& d : x.sides) {
    if (!d.active) continue;
    const int peer = Neighbour_Worker[d.face];
    Comm_Isend(d.send, d.count, MPI_FLOAT, peer, d.sendTag, Mpi_WorkerComm, &d.requests[0]);
    Comm_Irecv(d.receive, d.count, MPI_FLOAT, peer, d.receiveTag, Mpi_WorkerComm, &d.requests[1]);
  }
  for (Side& d : x.sides) {
    if (!d.active) continue;
    Comm_Wait(&d.requests[0]);
    Comm_Wait(&d.requests[1]);
  }
}

// The passes one after the other, their layers copied together: the calls
// to MPI those of the passes made one by one.  Only for passes none of which
// sends a layer cell that an earlier one writes.
template <int N>
void ExchangeTogether(Pass (&passes)[N]) {
  CopyLayers(passes, true);
  for (Pass& x : passes) Travel(x);
  CopyLayers(passes, false);
}

void ExchangeComponent(float*** F, int a, bool useA) {
  Pass passes[1] = {PassOf(F, a, useA)};
  ExchangeTogether(passes);
}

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
  ++Exchange_TableGeneration;
  g_hzYReadsXGhost = true;
  if (Exchange_WholePlanesAsked) Exchange_AllCells = 1;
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
  g_hzYReadsXGhost = HzYReadsXGhost();
}

void Parallel_Exchange_Hy_X(float*** hy) { ExchangeComponent(hy, 0, true); }
void Parallel_Exchange_Hy_X_Hx_Y(float*** hy, float*** hx) {
  Pass passes[2] = {PassOf(hy, 0, true), PassOf(hx, 1, true)};
  ExchangeTogether(passes);
}
void Parallel_Exchange_Hz_XY(float*** hz) {
  // Where the y faces' Hz takes an x ghost cell, the y layers wait for the
  // x exchange.
  if (g_hzYReadsXGhost) {
    ExchangeComponent(hz, 0, false);
    ExchangeComponent(hz, 1, false);
    return;
  }
  Pass passes[2] = {PassOf(hz, 0, false), PassOf(hz, 1, false)};
  ExchangeTogether(passes);
}
void Parallel_Exchange_Hz_X(float*** hz) { ExchangeComponent(hz, 0, false); }
void Parallel_Exchange_Hx_Y(float*** hx) { ExchangeComponent(hx, 1, true); }
void Parallel_Exchange_Hz_Y(float*** hz) { ExchangeComponent(hz, 1, false); }
void Parallel_Exchange_Hx_Z(float*** hx) { ExchangeComponent(hx, 2, true); }
void Parallel_Exchange_Hy_Z(float*** hy) { ExchangeComponent(hy, 2, false); }

void Parallel_Exchange_Fields(float*** hx, float*** hy, float*** hz) {
  Comm_Barrier(Mpi_WorkerComm);
  Parallel_Exchange_Hy_X(hy);
  Parallel_Exchange_Hz_X(hz);
  Parallel_Exchange_Hx_Y(hx);
  Parallel_Exchange_Hz_Y(hz);
  Parallel_Exchange_Hx_Z(hx);
  Parallel_Exchange_Hy_Z(hy);
  Comm_Barrier(Mpi_WorkerComm);
}

void Parallel_ExchangeH(float*** hx, float*** hy, float*** hz) {
  if (Mpi_WorkerCount == 1) return;
  Parallel_Exchange_Fields(hx, hy, hz);
}

void Parallel_Exchange_FreeBuffers() {
  ++Exchange_TableGeneration;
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
