/*
 * Turns the input records of the sub-grids into solver operators, in stages that build on one
 * another. Records are allocated and checked, the owner of a sub-grid gathers its coarse materials
 * from all workers, sides without a margin become metal, and Subgrid_Init builds mesh, operators
 * and system. The checking, the gathering and the end of Subgrid_Init communicate among the
 * workers, so each of them must pass through these in the same order, even if it owns no sub-grid.
 * The remaining functions measure, zero, save, restore and free what was built.
 */
#include "Subgrid_Setup.h"

#include <cblas.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "Subgrid_MeshDual.h"
#include "Subgrid_Operators.h"
#include "Subgrid_Records.h"
#include "Subgrid_ShellMesh.h"
#include "Subgrid_Step.h"
#include "Subgrid_System.h"
#include "base/Data_Stream.h"
#include "base/Parallel_Comm.h"
#include "case/Case_File.h"
#include "frame/Case_Settings.h"
#include "frame/Grid.h"
#include "frame/Material_Cells.h"
#include "frame/Parallel.h"
#include "sources/Excitation_Source.h"

uint8_t Subgrid_Active = 0;
int Subgrid_BufferDimX = 0, Subgrid_BufferDimY = 0, Subgrid_BufferDimZ = 0;
std::size_t Subgrid_BufferSize = 0;
std::vector<float> Subgrid_CouplingBuffer, Subgrid_CouplingSum;

namespace {

// Lies far above the 1e10 limit of Subgrid_CollectMetalEdges, so an edge given this conductivity
// is listed there as metal.
constexpr float kMetalSigma = 1e30f;
// Makes Subgrid_Init a one-time step: the build releases the material tables it consumes, so it
// cannot simply run again. Subgrid_AllocateRecords and Subgrid_FreeAll clear the flag.
bool g_built = false;

struct OverlapBox {
  int worker = 0;
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // global, inclusive
  bool nonEmpty = false;
};

// Worker w's part of the outer box of r (nodes, upper ends inclusive).
OverlapBox overlapOf(const Subgrid_Record& r, int w, const int outerLo[3], const int outerHi[3]) {
  // The result depends only on the subdomain table and the box passed in, so a sender and the
  // owner work out the same part independently. With a worker spanning nodes 0 to 12 and an outer
  // box from 7 to 21, the part is 7 to 12, six nodes.
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(w)];
  const int d0[3] = {row.x0, row.y0, row.z0}, d1[3] = {row.x1, row.y1, row.z1};
  OverlapBox b;
  b.worker = w;
  b.nonEmpty = true;
  for (int a = 0; a < 3; ++a) {
    b.lo[a] = std::max(d0[a], outerLo[a]);
    b.hi[a] = std::min(d1[a], outerHi[a]);
    if (b.lo[a] > b.hi[a]) b.nonEmpty = false;
  }
  (void)r;
  return b;
}

// Counts nodes, since both ends are inclusive; an empty part must be caught first, because its
// negative extents could multiply to a positive number.
long cellsOf(const OverlapBox& b) {
  if (!b.nonEmpty) return 0;
  return long(b.hi[0] - b.lo[0] + 1) * long(b.hi[1] - b.lo[1] + 1) * long(b.hi[2] - b.lo[2] + 1);
}

// Collective over the workers: a worker that skips the call leaves the others waiting.
int32_t sumOverWorkers(int32_t v) {
  int32_t out = 0;
  Comm_Allreduce(&v, &out, 1, MPI_INT32_T, MPI_SUM, Mpi_WorkerComm);
  return out;
}

// Index t runs from 0 to 8: permittivity, conductivity, permeability, three directions each.
// fineTables keeps the same order, so one loop can handle both sets. The pointer refers into r and
// lasts no longer than the record does.
Subgrid_FloatTable3D* coarseTables(Subgrid_Record& r, int t) {
  Subgrid_FloatTable3D* T[9] = {&r.epsX, &r.epsY, &r.epsZ, &r.sigmaX, &r.sigmaY, &r.sigmaZ, &r.muX, &r.muY, &r.muZ};
  return T[t];
}
Subgrid_FloatTable3D* fineTables(Subgrid_Record& r, int t) {
  Subgrid_FloatTable3D* T[9] = {&r.fineEpsX,   &r.fineEpsY, &r.fineEpsZ, &r.fineSigmaX, &r.fineSigmaY,
                                &r.fineSigmaZ, &r.fineMuX,  &r.fineMuY,  &r.fineMuZ};
  return T[t];
}

}  // namespace

// Comes before Subgrid_CheckRecord, which indexes these vectors. A negative count gives empty
// lists, and old solver states are dropped so that the next Subgrid_Init builds afresh.
void Subgrid_AllocateRecords(int count) {
  const std::size_t n = std::size_t(count > 0 ? count : 0);
  Subgrid_Records.assign(n, Subgrid_Record{});
  Subgrid_ExchangeRecords.assign(n, Subgrid_ExchangeRecord{});
  Subgrid_SolverStates = std::vector<Subgrid_SolverState>();
  g_built = false;
  Subgrid_Active = 0;
}

// Collective through sumOverWorkers, so all workers call it for the same s in the same order. The
// box fields change meaning on the way: first the inner box, then the outer box in global indices,
// and at the end local indices on workers that the box touches.
bool Subgrid_CheckRecord(int s) {
  const Subgrid_InputRecord& in = Subgrid_InputRecords[std::size_t(s)];
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  r = Subgrid_Record{};
  r.owner = in.owner;
  r.ratioX = in.rx;
  r.ratioY = in.ry;
  r.ratioZ = in.rz;
  r.marginXLo = in.overlap[0];
  r.marginXHi = in.overlap[1];
  r.marginYLo = in.overlap[2];
  r.marginYHi = in.overlap[3];
  r.marginZLo = in.overlap[4];
  r.marginZHi = in.overlap[5];
  r.boxXLo = in.fx0;
  r.boxXHi = in.fx1;
  r.boxYLo = in.fy0;
  r.boxYHi = in.fy1;
  r.boxZLo = in.fz0;
  r.boxZHi = in.fz1;
  // An odd ratio leaves a middle fine cell in each coarse cell; Subgrid_Init later takes ratio / 2
  // as the number of fine cells on either side of it.
  for (int v : {in.rx, in.ry, in.rz})
    if (v <= 0 || v % 2 == 0) {
      std::printf("Error in mesh_flag ( has to be odd number )! \n");
      std::fflush(stdout);
      return false;
    }
  if (in.owner < 0 || in.owner >= Mpi_WorkerCount) {
    std::printf("Error in subdomain processor index ( > total no. of processors )! \n");
    std::fflush(stdout);
    return false;
  }
  r.timeStep = double(Case_TimeStep);
  r.noMarginXLo = r.marginXLo <= 0;
  r.noMarginXHi = r.marginXHi <= 0;
  r.noMarginYLo = r.marginYLo <= 0;
  r.noMarginYHi = r.marginYHi <= 0;
  r.noMarginZLo = r.marginZLo <= 0;
  r.noMarginZHi = r.marginZHi <= 0;
  // From here the box is the outer one. An inner box from 10 to 18 with margins of 3 becomes 7 to
  // 21, which is 14 coarse cells; at ratio 3 the fine cells number (14 - 3 - 3) * 3 = 24.
  r.boxXLo -= r.marginXLo;
  r.boxXHi += r.marginXHi;
  r.boxYLo -= r.marginYLo;
  r.boxYHi += r.marginYHi;
  r.boxZLo -= r.marginZLo;
  r.boxZHi += r.marginZHi;
  r.cellsX = r.boxXHi - r.boxXLo;
  r.cellsY = r.boxYHi - r.boxYLo;
  r.cellsZ = r.boxZHi - r.boxZLo;
  r.fineCellsX = (r.cellsX - r.marginXLo - r.marginXHi) * r.ratioX;
  r.fineCellsY = (r.cellsY - r.marginYLo - r.marginYHi) * r.ratioY;
  r.fineCellsZ = (r.cellsZ - r.marginZLo - r.marginZHi) * r.ratioZ;
  {
    // Checks the shell's dimensions before any of them sizes an array.
    const int cells[3] = {r.cellsX, r.cellsY, r.cellsZ};
    const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
    const int margins[6] = {r.marginXLo, r.marginXHi, r.marginYLo, r.marginYHi, r.marginZLo, r.marginZHi};
    const int ratios[3] = {r.ratioX, r.ratioY, r.ratioZ};
    if (!Subgrid_CheckShellBox(cells, fine, margins, ratios)) return false;
  }

  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  // The upper end of a subdomain is excluded for the box's low corner, its lower end is included
  // for the box's high corner. For a worker from 20 to 40, a box from 5 to 20 touches it and a box
  // from 40 to 50 does not.
  r.touches = r.boxXHi >= row.x0 && r.boxXLo < row.x1 && r.boxYHi >= row.y0 && r.boxYLo < row.y1 &&
              r.boxZHi >= row.z0 && r.boxZLo < row.z1;
  r.isOwner = r.owner == Mpi_WorkerIndex;
  // A sub-grid is unshared only if a single worker touches it and that worker is the owner. If the
  // box lies wholly in worker 1 but worker 2 owns it, the first sum is 1 and the second 0, so it
  // counts as shared. Both sums are equal on all workers, so they take the same branch and end
  // with the same flag.
  if (sumOverWorkers(r.touches) > 1)
    r.shared = 1;
  else
    r.shared = sumOverWorkers(r.isOwner && r.touches ? 1 : 0) == 1 ? 0 : 1;

  if (r.touches) {
    // Subdomain ends relative to the low corner of the outer box; d0 is negative where the
    // subdomain begins before the box. This needs the box still in global indices.
    const int d0[3] = {row.x0 - r.boxXLo, row.y0 - r.boxYLo, row.z0 - r.boxZLo};
    const int e0[3] = {row.x1 - r.boxXLo, row.y1 - r.boxYLo, row.z1 - r.boxZLo};
    const int N[3] = {r.cellsX, r.cellsY, r.cellsZ};
    const int mLo[3] = {r.marginXLo, r.marginYLo, r.marginZLo}, mHi[3] = {r.marginXHi, r.marginYHi, r.marginZHi};
    int* wFrom[3] = {&r.writeXFrom, &r.writeYFrom, &r.writeZFrom};
    int* wTo[3] = {&r.writeXTo, &r.writeYTo, &r.writeZTo};
    int* cLo[3] = {&r.clipXLo, &r.clipYLo, &r.clipZLo};
    int* cHi[3] = {&r.clipXHi, &r.clipYHi, &r.clipZHi};
    // A subdomain boundary inside the box limits the write range directly; otherwise the range
    // ends at the box, one node further in where there is a margin. With 14 cells, margins of 3,
    // d0 = -7 and e0 = 5, the write range is 1 to 5 and the clip range 0 to 5. Without a low
    // margin it would start at 0.
    for (int a = 0; a < 3; ++a) {
      *wFrom[a] = d0[a] > 0 ? d0[a] : mLo[a] > 0 ? 1 : 0;
      *wTo[a] = e0[a] < N[a] ? e0[a] : mHi[a] > 0 ? N[a] - 1 : N[a];
      *cLo[a] = std::max(d0[a], 0);
      *cHi[a] = std::min(e0[a], N[a]);
    }
  }

  // Has to precede the change to local indices below, because lo indexes the global axis arrays.
  // Running out of memory returns only after the collective sums, so the other workers are not
  // left waiting in them.
  if (r.isOwner) {
    try {
      const int lo[3] = {r.boxXLo, r.boxYLo, r.boxZLo};
      const int N[3] = {r.cellsX, r.cellsY, r.cellsZ};
      const int mLo[3] = {r.marginXLo, r.marginYLo, r.marginZLo}, mHi[3] = {r.marginXHi, r.marginYHi, r.marginZHi};
      const int ratio[3] = {r.ratioX, r.ratioY, r.ratioZ};
      const int fine[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
      std::vector<float>* cw[3] = {&r.cellWidthX, &r.cellWidthY, &r.cellWidthZ};
      std::vector<float>* dw[3] = {&r.dualWidthX, &r.dualWidthY, &r.dualWidthZ};
      std::vector<float>* icw[3] = {&r.invCellWidthX, &r.invCellWidthY, &r.invCellWidthZ};
      std::vector<float>* idw[3] = {&r.invDualWidthX, &r.invDualWidthY, &r.invDualWidthZ};
      std::vector<float>* fw[3] = {&r.fineWidthX, &r.fineWidthY, &r.fineWidthZ};
      for (int a = 0; a < 3; ++a) {
        const Grid_AxisArrays g = Grid_GlobalAxis(a);
        const std::size_t n = std::size_t(N[a]) + 1;
        cw[a]->resize(n);
        dw[a]->resize(n);
        icw[a]->resize(n);
        idw[a]->resize(n);
        // Copies one entry more than there are cells, for the node at the upper end, and stores
        // the reciprocals so that later code need not divide.
        for (std::size_t t = 0; t < n; ++t) {
          const float width = (*g.width)[std::size_t(lo[a]) + t], dual = (*g.dual)[std::size_t(lo[a]) + t];
          (*cw[a])[t] = width;
          (*dw[a])[t] = dual;
          (*idw[a])[t] = 1.0f / dual;
          (*icw[a])[t] = 1.0f / width;
        }
        // Two entries follow the last fine cell. They repeat its width after the loop, as they
        // would otherwise stay zero.
        fw[a]->assign(std::size_t(fine[a]) + 2, 0.0f);
        // Skips the margins, which are not refined, and splits each inner coarse cell evenly: a
        // width of 0.3 at ratio 3 gives three fine widths of 0.1.
        for (int c = 0; c < N[a] - mLo[a] - mHi[a]; ++c)
          for (int t = 0; t < ratio[a]; ++t)
            (*fw[a])[std::size_t(c * ratio[a] + t)] = (*cw[a])[std::size_t(mLo[a] + c)] / float(ratio[a]);
        (*fw[a])[std::size_t(fine[a])] = (*fw[a])[std::size_t(fine[a]) + 1] = (*fw[a])[std::size_t(fine[a]) - 1];
      }
    } catch (const std::bad_alloc&) {
      std::printf("Worker %d: no memory for the widths of sub-grid %d.\n", Mpi_WorkerIndex, s);
      std::fflush(stdout);
      return false;
    }
  }

  if (r.touches) {
    // Replaces the global box by local indices, with an extent equal to the clipped part. Code
    // that needs the global box afterwards must take it from Subgrid_OuterBox.
    int li, lj, lk;
    Grid_GlobalToLocal(r.boxXLo, r.boxYLo, r.boxZLo, li, lj, lk);
    r.boxXLo = li;
    r.boxYLo = lj;
    r.boxZLo = lk;
    r.boxXHi = li + r.clipXHi - r.clipXLo;
    r.boxYHi = lj + r.clipYHi - r.clipYLo;
    r.boxZHi = lk + r.clipZHi - r.clipZLo;
    r.readXFrom = r.clipXLo;
    r.readXTo = r.clipXHi - r.clipXLo < r.cellsX ? r.clipXHi - 1 : r.clipXHi;
    r.readYFrom = r.clipYLo;
    r.readYTo = r.clipYHi - r.clipYLo < r.cellsY ? r.clipYHi - 1 : r.clipYHi;
    r.readZFrom = r.clipZLo;
    r.readZTo = r.clipZHi - r.clipZLo < r.cellsZ ? r.clipZHi - 1 : r.clipZHi;
  }
  r.fineOffsetX = r.marginXLo;
  r.fineOffsetY = r.marginYLo;
  r.fineOffsetZ = r.marginZLo;
  return true;
}

// Needs the cell counts set by Subgrid_CheckRecord. All values start at zero, so permittivity and
// permeability are meaningless until they are filled.
bool Subgrid_AllocateMem(int s) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  try {
    for (int t = 0; t < 9; ++t) coarseTables(r, t)->assign(r.cellsX + 1, r.cellsY + 1, r.cellsZ + 1, 0.0f);
    for (int t = 0; t < 9; ++t) fineTables(r, t)->assign(r.fineCellsX + 2, r.fineCellsY + 2, r.fineCellsZ + 2, 0.0f);
  } catch (const std::bad_alloc&) {
    std::printf("Worker %d: no memory for the material tables of sub-grid %d.\n", Mpi_WorkerIndex, s);
    std::fflush(stdout);
    return false;
  }
  return true;
}

// Works from the input record, whose indices stay global, whereas the box in Subgrid_Record may
// already be local. Overlap entries alternate low and high side for x, y, z.
void Subgrid_OuterBox(const Subgrid_InputRecord& in, int lo[3], int hi[3]) {
  lo[0] = in.fx0 - in.overlap[0];
  hi[0] = in.fx1 + in.overlap[1];
  lo[1] = in.fy0 - in.overlap[2];
  hi[1] = in.fy1 + in.overlap[3];
  lo[2] = in.fz0 - in.overlap[4];
  hi[2] = in.fz1 + in.overlap[5];
}

// Collective: all workers send their part of the outer box to the owner, which must already have
// its coarse tables allocated. No sizes are exchanged, since both ends derive them from overlapOf.
void Subgrid_GatherMaterialMap(int s) {
  const Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  int lo[3], hi[3];
  Subgrid_OuterBox(Subgrid_InputRecords[std::size_t(s)], lo, hi);
  const OverlapBox mine = overlapOf(r, Mpi_WorkerIndex, lo, hi);
  // Six floats per node: three permittivities, then three conductivities. A part of 6 x 11 x 5
  // nodes has 330 nodes and takes 1980 floats.
  std::vector<float> send(std::size_t(6 * cellsOf(mine)));
  if (mine.nonEmpty) {
    int li, lj, lk;
    Grid_GlobalToLocal(mine.lo[0], mine.lo[1], mine.lo[2], li, lj, lk);
    std::size_t p = 0;
    for (int x = 0; x <= mine.hi[0] - mine.lo[0]; ++x)
      for (int y = 0; y <= mine.hi[1] - mine.lo[1]; ++y)
        for (int z = 0; z <= mine.hi[2] - mine.lo[2]; ++z) {
          // A node without a material record counts as vacuum: relative permittivity 1 and
          // conductivity 0.
          const E_Material_Record* m = Material_CellMap[li + x][lj + y][lk + z];
          for (int c = 0; c < 3; ++c) send[p++] = m ? m->eps_r[c] : 1.0f;
          for (int c = 0; c < 3; ++c) send[p++] = m ? m->sigma[c] : 0.0f;
        }
  }
  MPI_Request sent;
  // Sent even when the part is empty, because the owner posts a receive for every worker. The send
  // does not block, as the owner also sends to itself and posts its receives only afterwards. The
  // tag is the sender's index.
  Comm_Isend(send.data(), int(send.size()), MPI_FLOAT, r.owner, Mpi_WorkerIndex, Mpi_WorkerComm, &sent);
  if (r.isOwner) {
    std::vector<OverlapBox> boxes;
    std::vector<std::vector<float>> recv(static_cast<std::size_t>(Mpi_WorkerCount));
    std::vector<MPI_Request> requests(static_cast<std::size_t>(Mpi_WorkerCount));
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      boxes.push_back(overlapOf(r, w, lo, hi));
      recv[std::size_t(w)].resize(std::size_t(6 * cellsOf(boxes.back())));
      Comm_Irecv(recv[std::size_t(w)].data(), int(recv[std::size_t(w)].size()), MPI_FLOAT, w, w, Mpi_WorkerComm,
                 &requests[std::size_t(w)]);
    }
    Comm_Waitall(Mpi_WorkerCount, requests.data());
    Subgrid_Record& o = Subgrid_Records[std::size_t(s)];
    // Unpacks in the nesting order used for packing. Workers are taken in ascending order, so
    // where two parts contain the same node the higher index decides its values.
    for (int w = 0; w < Mpi_WorkerCount; ++w) {
      const OverlapBox& b = boxes[std::size_t(w)];
      if (!b.nonEmpty) continue;
      const std::vector<float>& v = recv[std::size_t(w)];
      std::size_t p = 0;
      for (int x = b.lo[0]; x <= b.hi[0]; ++x)
        for (int y = b.lo[1]; y <= b.hi[1]; ++y)
          for (int z = b.lo[2]; z <= b.hi[2]; ++z) {
            const int i = x - lo[0], j = y - lo[1], k = z - lo[2];
            o.epsX(i, j, k) = v[p++];
            o.epsY(i, j, k) = v[p++];
            o.epsZ(i, j, k) = v[p++];
            o.sigmaX(i, j, k) = v[p++];
            o.sigmaY(i, j, k) = v[p++];
            o.sigmaZ(i, j, k) = v[p++];
          }
    }
  }
  // The send buffer must stay alive and unchanged until this wait returns.
  Comm_Wait(&sent);
}

// Writes to both the coarse and the fine conductivities, so both sets must be allocated. It
// belongs after Subgrid_GatherMaterialMap, which would overwrite the coarse values, and before
// Subgrid_Init, which reads and releases the tables.
void Subgrid_SetPECOuterFaces(int s) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  const int N[3] = {r.cellsX, r.cellsY, r.cellsZ};
  const int F[3] = {r.fineCellsX, r.fineCellsY, r.fineCellsZ};
  const int margin[6] = {r.marginXLo, r.marginXHi, r.marginYLo, r.marginYHi, r.marginZLo, r.marginZHi};
  Subgrid_FloatTable3D* coarse[3] = {&r.sigmaX, &r.sigmaY, &r.sigmaZ};
  Subgrid_FloatTable3D* fine[3] = {&r.fineSigmaX, &r.fineSigmaY, &r.fineSigmaZ};
  for (int side = 0; side < 6; ++side) {
    // With no margin, the faces of the inner and the outer box coincide on this side, so the same
    // wall is set in both tables.
    if (margin[side] != 0) continue;
    const int a = side / 2;
    for (int pass = 0; pass < 2; ++pass) {
      const int* n = pass == 0 ? N : F;
      Subgrid_FloatTable3D** T = pass == 0 ? coarse : fine;
      // Side 3, for example, gives axis 1 and the upper end, so the plane is j = n[1].
      const int plane = side % 2 == 0 ? 0 : n[a];
      for (int i = 0; i <= n[0]; ++i)
        for (int j = 0; j <= n[1]; ++j)
          for (int k = 0; k <= n[2]; ++k) {
            const int p[3] = {i, j, k};
            if (p[a] != plane) continue;
            // Only the two directions tangential to the plane become metal; the edge along the
            // normal keeps its conductivity.
            for (int d = 0; d < 3; ++d)
              if (d != a) (*T[d])(i, j, k) = kMetalSigma;
          }
    }
  }
}

// Lengths are multiplied and their reciprocals divided, which keeps each pair consistent. Repeated
// calls accumulate, and scale must not be zero.
void Subgrid_ScaleCoefficients(float scale, int s) {
  Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
  if (!r.isOwner) return;
  for (std::vector<float>* v : {&r.cellWidthX, &r.cellWidthY, &r.cellWidthZ, &r.dualWidthX, &r.dualWidthY,
                                &r.dualWidthZ, &r.fineWidthX, &r.fineWidthY, &r.fineWidthZ})
    for (float& x : *v) x *= scale;
  for (std::vector<float>* v : {&r.invCellWidthX, &r.invCellWidthY, &r.invCellWidthZ, &r.invDualWidthX,
                                &r.invDualWidthY, &r.invDualWidthZ})
    for (float& x : *v) x /= scale;
}

// Refills the two global lists, which serve one sub-grid at a time, so their content is valid only
// until the next call or clear.
bool Subgrid_CollectMetalEdges(const Subgrid_Record& r) {
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  try {
    for (int pass = 0; pass < 2; ++pass) {
      Subgrid_MetalEdgeList& list = pass == 0 ? Subgrid_CoarseMetalEdges : Subgrid_FineMetalEdges;
      const int n[3] = {pass == 0 ? r.cellsX : r.fineCellsX, pass == 0 ? r.cellsY : r.fineCellsY,
                        pass == 0 ? r.cellsZ : r.fineCellsZ};
      const Subgrid_FloatTable3D* S[3] = {pass == 0 ? &r.sigmaX : &r.fineSigmaX, pass == 0 ? &r.sigmaY : &r.fineSigmaY,
                                          pass == 0 ? &r.sigmaZ : &r.fineSigmaZ};
      for (int z = 0; z <= n[2]; ++z)
        for (int y = 0; y <= n[1]; ++y)
          for (int x = 0; x <= n[0]; ++x) {
            const int p[3] = {x, y, z};
            // An edge is named by its low node, so at the upper end of its own axis it would leave
            // the box and is skipped. With 14 cells in x, x edges start at nodes 0 to 13, while y
            // and z edges may also lie on node 14.
            for (int a = 0; a < 3; ++a)
              if ((*S[a])(x, y, z) > 1e10f && p[a] < n[a]) list.rows[a].push_back({x, y, z});
          }
      for (int a = 0; a < 3; ++a) list.count[a] = int32_t(list.rows[a].size());
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The order is fixed: the mesh follows the metal-edge lists, and positions and operators follow
// the mesh. An allocation failure thrown inside reaches the handler in Subgrid_Init.
bool Subgrid_BuildGeometry(Subgrid_Record& r) {
  if (!Subgrid_CollectMetalEdges(r)) return false;
  bool ok = Subgrid_BuildMesh(r);
  if (ok) {
    Subgrid_MeshPositions(r);
    ok = Subgrid_BuildOperators(r);
  }
  // Frees the material tables and the global mesh arrays before the system is assembled, which
  // keeps peak memory down and leaves the arrays empty for the next sub-grid. Nothing after this
  // point may read materials from the record.
  for (int t = 0; t < 9; ++t) {
    coarseTables(r, t)->release();
    fineTables(r, t)->release();
  }
  Subgrid_CoarseMetalEdges.clear();
  Subgrid_FineMetalEdges.clear();
  SubgridMesh_Nodes.clear();
  SubgridMesh_Edges.clear();
  SubgridMesh_FaceNodes.clear();
  SubgridMesh_FaceEdges.clear();
  SubgridMesh_CellNodes.clear();
  SubgridMesh_CellEdges.clear();
  SubgridMesh_CellFaces.clear();
  SubgridMesh_FixedEdges.clear();
  SubgridMesh_FaceCentresGrid.clear();
  SubgridMesh_DualEdges.clear();
  SubgridMesh_EdgeCells.clear();
  SubgridMesh_EdgeFaces.clear();
  return ok;
}

// Reports failure only by exception; its caller catches std::bad_alloc. The solver states must
// already have been allocated.
bool Subgrid_BuildSystem(int s) {
  Subgrid_AssembleSystem(Subgrid_Records[std::size_t(s)], Subgrid_ExchangeRecords[std::size_t(s)],
                         Subgrid_SolverStates[std::size_t(s)], s);
  return true;
}

// Collective: a worker without sub-grids still has to reach the reduction below. The result is
// local, and the callers settle afterwards whether all workers succeeded.
bool Subgrid_Init() {
  if (g_built) return true;
  if (Case_SubgridCount <= 0) {
    Subgrid_Active = 0;
    return true;
  }
  Subgrid_Active = 1;
  // Fewer records 224 than record 208 announced: only those received count.
  if (Subgrid_Records.size() > std::size_t(Case_SubgridCount)) {
    Subgrid_Records.resize(std::size_t(Case_SubgridCount));
    Subgrid_ExchangeRecords.resize(std::size_t(Case_SubgridCount));
  }
  // The sparse products of the build call LAPACK on small matrices, where
  // OpenBLAS's own threads only cost time.
  openblas_set_num_threads(1);
  bool ok = true;
  for (int s = 0; s < Case_SubgridCount; ++s) {
    Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
    Subgrid_ExchangeRecords[std::size_t(s)] = Subgrid_ExchangeRecord{};
    // Integer division of an odd ratio: 3 gives 1 and 5 gives 2.
    r.halfRatioX = r.ratioX / 2;
    r.halfRatioY = r.ratioY / 2;
    r.halfRatioZ = r.ratioZ / 2;
    r.timeStep = double(Case_TimeStep);
    if (!r.isOwner) continue;
    // The gathered data carry no permeability, so it is set to 1 throughout; the tables were zero
    // until now.
    for (Subgrid_FloatTable3D* t : {&r.muX, &r.muY, &r.muZ, &r.fineMuX, &r.fineMuY, &r.fineMuZ})
      std::fill(t->data.begin(), t->data.end(), 1.0f);
  }
  // Must precede the build loop, since Subgrid_BuildSystem indexes the solver states.
  Subgrid_AllocSolverState();
  Subgrid_ResetStepCounts();
  for (int s = 0; s < Case_SubgridCount && ok; ++s) {
    Subgrid_Record& r = Subgrid_Records[std::size_t(s)];
    if (!r.isOwner) continue;
    try {
      if (!Subgrid_BuildGeometry(r)) {
        std::printf("Worker %d: the operators of sub-grid %d could not be built.\n", Mpi_WorkerIndex, s);
        std::fflush(stdout);
        ok = false;
        // Leaves the loop instead of returning, so that this worker still joins the reduction that
        // the others enter.
        break;
      }
      ok = Subgrid_BuildSystem(s);
    } catch (const std::bad_alloc&) {
      // The other workers wait in the agreement that follows the set-up.
      std::printf("Worker %d: no memory to build sub-grid %d (%d x %d x %d fine cells).\n", Mpi_WorkerIndex, s,
                  r.fineCellsX, r.fineCellsY, r.fineCellsZ);
      std::fflush(stdout);
      ok = false;
    }
  }
  int32_t local[3] = {0, 0, 0}, most[3] = {0, 0, 0};
  bool owns = false, shared = false;
  for (const Subgrid_Record& r : Subgrid_Records) {
    shared = shared || r.shared;
    if (!r.isOwner) continue;
    owns = true;
    local[0] = std::max(local[0], r.cellsX);
    local[1] = std::max(local[1], r.cellsY);
    local[2] = std::max(local[2], r.cellsZ);
  }
  // Takes the maximum per axis, so one buffer size fits every sub-grid and is equal on all workers
  // that allocate it. Outer boxes of 20 x 6 x 6 and 8 x 16 x 6 cells give 22 x 18 x 8 = 3168
  // floats.
  Comm_Allreduce(local, most, 3, MPI_INT32_T, MPI_MAX, Mpi_WorkerComm);
  g_built = true;
  // The shared flag is the same on all workers, so buffers are left out only by a worker that owns
  // nothing while no sub-grid is shared.
  if (!owns && !shared) return ok;
  Subgrid_BufferDimX = most[0] + 2;
  Subgrid_BufferDimY = most[1] + 2;
  Subgrid_BufferDimZ = most[2] + 2;
  Subgrid_BufferSize = std::size_t(Subgrid_BufferDimX) * std::size_t(Subgrid_BufferDimY) *
                       std::size_t(Subgrid_BufferDimZ);
  try {
    Subgrid_CouplingBuffer.assign(Subgrid_BufferSize, 0.0f);
    Subgrid_CouplingSum.assign(Subgrid_BufferSize, 0.0f);
  } catch (const std::bad_alloc&) {
    std::printf("Worker %d: no memory for the sub-grid coupling buffers (%zu floats).\n", Mpi_WorkerIndex,
                Subgrid_BufferSize);
    std::fflush(stdout);
    return false;
  }
  return ok;
}

// Counts the coupling buffers, the field vectors and the matrix entries; the width arrays and
// exchange lists of the records are not included.
std::size_t Subgrid_MemoryBytes() {
  std::size_t bytes = (Subgrid_CouplingBuffer.capacity() + Subgrid_CouplingSum.capacity()) * sizeof(float);
  for (const Subgrid_SolverState& st : Subgrid_SolverStates) {
    bytes += (st.h.size + st.e.size + st.ePrev.size + st.hBoundaryX.size + st.hBoundaryY.size + st.hBoundaryZ.size) *
             sizeof(float);
    for (const SparseMatrix<float>* m : {&st.hBoundaryXToRhs, &st.hBoundaryYToRhs, &st.hBoundaryZToRhs, &st.hToRhs,
                                         &st.systemMatrix, &st.eToRhs, &st.ePrevToRhs, &st.eMeanToH, &st.curl,
                                         &st.hFromCurl, &st.eLossToRhs})
      bytes += std::size_t(m->nnz) * (sizeof(float) + sizeof(uint32_t));
    // Comes on top of the 8 bytes per entry already added in the loop, so the system matrix counts
    // 24 bytes per entry.
    bytes += std::size_t(st.systemMatrix.nnz) * (sizeof(double) + sizeof(uint64_t));
  }
  return bytes;
}

// Clears the fields but keeps the operators, so a new run can start without another build. The
// vectors are indexed from 1 to size.
void Subgrid_ResetFields() {
  for (Subgrid_SolverState& st : Subgrid_SolverStates)
    for (DenseVector<float>* v : {&st.e, &st.ePrev, &st.h, &st.hBoundaryX, &st.hBoundaryY, &st.hBoundaryZ})
      for (uint32_t i = 1; i <= v->size; ++i) v->at(i) = 0.0f;
}

namespace {
// Defines the layout of the resume block: e, ePrev and h of each owned sub-grid, in case order.
// Writing and reading both rely on it, so a change here changes the format. The pointers refer
// into the solver states and must not outlive them.
std::vector<DenseVector<float>*> resumeVectors() {
  std::vector<DenseVector<float>*> out;
  for (std::size_t s = 0; s < Subgrid_SolverStates.size() && s < Subgrid_Records.size(); ++s) {
    if (!Subgrid_Records[s].isOwner) continue;
    Subgrid_SolverState& st = Subgrid_SolverStates[s];
    out.push_back(&st.e);
    out.push_back(&st.ePrev);
    out.push_back(&st.h);
  }
  return out;
}
}  // namespace

// Writes bare values without a header or count, so reading needs the same owned sub-grids with the
// same vector sizes.
bool Subgrid_WriteResume(Data_Stream& out) {
  for (DenseVector<float>* v : resumeVectors())
    for (uint32_t i = 1; i <= v->size; ++i) out.writeF32(v->at(i));
  return out.ok();
}

bool Subgrid_ReadResume(Data_Stream& in, std::string* why) {
  const std::vector<DenseVector<float>*> vectors = resumeVectors();
  int64_t needed = 0;
  for (const DenseVector<float>* v : vectors) needed += 4 * int64_t(v->size);
  // A worker that owns no sub-grid takes nothing from the stream, not even a check of its state.
  if (needed == 0) return true;
  if (!in.ok() || in.remaining() < needed) {
    if (why) {
      char text[160];
      std::snprintf(text, sizeof text, "the sub-grid block needs %lld bytes, %lld are left",
                    static_cast<long long>(needed), static_cast<long long>(in.ok() ? in.remaining() : 0));
      *why = text;
    }
    return false;
  }
  // Reads everything into a temporary first, so a stream that fails midway leaves the fields as
  // they were. Vectors of 1000, 1000 and 1100 values need 12400 bytes and 3100 temporaries.
  std::vector<float> values(std::size_t(needed / 4));
  for (float& x : values) x = in.readF32();
  if (!in.ok()) {
    if (why) *why = "the stream failed inside the sub-grid block";
    return false;
  }
  std::size_t p = 0;
  for (DenseVector<float>* v : vectors)
    for (uint32_t i = 1; i <= v->size; ++i) v->at(i) = values[p++];
  return true;
}

void Subgrid_FreeAll() {
  // Assigning a new vector gives the memory back, which clear alone would not do for the vector's
  // own storage.
  Subgrid_SolverStates = std::vector<Subgrid_SolverState>();
  Subgrid_Records.clear();
  Subgrid_ExchangeRecords.clear();
  Subgrid_CouplingBuffer = std::vector<float>();
  Subgrid_CouplingSum = std::vector<float>();
  Subgrid_BufferSize = 0;
  Subgrid_Active = 0;
  // Lets a later Subgrid_Init build again once records have been allocated and filled anew.
  g_built = false;
}
