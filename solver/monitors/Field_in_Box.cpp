/*
 * Accumulates a DFT of E over boxes on the workers, turns it into SAR and absorbed power at the
 * end of a run, and lets process 0 combine the parts and write the files. The workers' routines
 * and the _Connector routines are two halves of one message sequence, so a broadcast, reduction,
 * send or barrier moved on one side must move on the other too. Both lists must therefore name the
 * same monitors in the same order. Before results are written, Field_in_Box_Freq_Seek_Connector
 * places the streams at the slot of the run.
 */
#include "Field_in_Box.h"
#include "Monitor_InputPower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Path_Field.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Memory_Report.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "frame/Solver_Options.h"
#include "materials/Material.h"
#include "sources/Case_Excitation.h"
#include "sources/Case_PlaneWave.h"
#include "sources/PlaneWave_Incident.h"
#include "sources/Planewave_Source.h"
#include "update/Field_Arrays.h"
#include "Field_in_Box_SAR.h"
#include "Field_in_Box_SSE.h"
#include "Monitor_Sampling.h"
#include "Monitor_Slice.h"

Field_in_Box_Freq_Node* Field_in_Box_Freq_List = nullptr;
Field_in_Box_Freq_Connector_Node* Field_in_Box_Freq_Connector_List = nullptr;

// ---------------------------------------------------------------------------
// Workers: set-up, step, reset, memory, release

namespace {

// Keeps a second initialisation from waiting for paths that process 0 broadcasts only once;
// Field_in_Box_Freq_Free clears it again.
bool g_workerInit = false;

float*** allocateBlock(int nx, int ny, int nz, const char* routine) {
  float*** a = nullptr;
  NumaArray_Allocate3D_Float(&a, std::size_t(nx), std::size_t(ny), std::size_t(nz), -1);
  if (!a) Memory_AllocationError(routine);
  NumaArray_Zero3D_Float(&a);
  return a;
}

// Clears the block in one stroke from its first element, which relies on the rows lying
// contiguously in memory.
void zeroBlock(float*** a, std::size_t floats) {
  if (a) std::memset(a[0][0], 0, floats * sizeof(float));
}

void zeroAccumulators(Field_in_Box_Freq_Node& n) {
  if (!n.accumulates()) return;
  for (auto& set : n.acc)
    for (float*** a : set) zeroBlock(a, n.blockFloats());
}

}  // namespace

// The upper bounds are inclusive here, so nx, ny and nz count nodes; the cell loops stop one short
// of them.
void Field_in_Box_Extent(const Field_in_Box_Freq_Node& n, int32_t& nx, int32_t& ny, int32_t& nzPadded) {
  nx = n.x_hi - n.x_lo + 1;
  ny = n.y_hi - n.y_lo + 1;
  const int nz = n.z_hi - n.z_lo + 1;
  const int lanes = Platform_DefaultAlignment / int(sizeof(float));
  // Rounds up to whole vector lanes: with a 32-byte alignment there are 8 lanes, and nz = 13
  // becomes (13 + 7) / 8 * 8 = 16.
  nzPadded = (nz + lanes - 1) / lanes * lanes;
}

// The allocator is given the plain nz, while the flat passes over a block step by nz_padded per
// row. The allocator's own row padding must therefore agree with Field_in_Box_Extent.
void Field_in_Box_Freq_Allocate(Field_in_Box_Freq_Node& n) {
  Field_in_Box_Extent(n, n.nx, n.ny, n.nz_padded);
  const int nz = n.z_hi - n.z_lo + 1;
  // A negative frequency count is treated as zero, which leaves the accumulator sets empty.
  const std::size_t F = std::size_t(std::max(n.freq_count, 0));
  for (auto& set : n.acc) set.assign(F, nullptr);
  for (std::size_t f = 0; f < F; ++f)
    for (auto& set : n.acc) set[f] = allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_Init");
  n.sar = allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_Init");
  // Stays null when no heat distribution is wanted; Field_in_Box_Freq_Out tests the pointer and
  // then skips the power of the single cells.
  if ((n.flags & kBoxHeat) && !(n.flags & kBoxNoDistribution))
    n.heat = allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_Init");
}

void Field_in_Box_Freq_Release(Field_in_Box_Freq_Node& n) {
  for (auto& set : n.acc) {
    for (float***& a : set) NumaArray_Free3D_Float(&a);
    // An empty set marks the node as having no data, which both the accumulation and the output
    // test for.
    set.clear();
  }
  NumaArray_Free3D_Float(&n.sar);
  NumaArray_Free3D_Float(&n.heat);
}

int Field_in_Box_Freq_Init() {
  if (g_workerInit) return 1;
  g_workerInit = true;
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    n->max_e.assign(std::size_t(std::max(n->freq_count, 0)), 0.0f);
    // Received for every node, even one outside this subdomain, because process 0 broadcasts two
    // paths per monitor to all workers.
    n->dist_sar_path = Comm_RecvPath(Mpi_ActiveComm);
    n->dist_heat_path = Comm_RecvPath(Mpi_ActiveComm);
    if (n->on_worker) {
      Field_in_Box_Extent(*n, n->nx, n->ny, n->nz_padded);
      if (n->flags & 3u) Field_in_Box_Freq_Allocate(*n);
    }
  }
  int failed = 0, sum = 0;
  // The partner of the reduction at the end of Field_in_Box_Freq_Init_Connector; each side
  // contributes 0.
  Comm_Allreduce(&failed, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  return sum == 0 ? 1 : 0;
}

// Adds one time sample to the accumulators of all frequencies. The field is copied once into
// scratch blocks, so each frequency works on the same snapshot and the incident wave is added only
// once.
void Field_in_Box_Freq_AccumulateNode(Field_in_Box_Freq_Node& n, int step, int M, int threads) {
  if (!n.accumulates() || n.acc[0].empty()) return;
  const int nz = n.z_hi - n.z_lo + 1;
  float*** snap[3] = {allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_DFT_SSE"),
                      allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_DFT_SSE"),
                      allocateBlock(n.nx, n.ny, nz, "Field_in_Box_Freq_DFT_SSE")};
  Field_in_Box_SSE_Snapshot(Field_Ex, Field_Ey, Field_Ez, n.x_lo, n.y_lo, n.z_lo, n.nx, n.ny, nz, n.nz_padded,
                            snap[0][0][0], snap[1][0][0], snap[2][0][0], threads);
  // Total fields of a scattered-field run: the snapshot takes the incident
  // wave of every node before any arithmetic.
  if (PlaneWave_IncidentOutputs())
    for (int c = 0; c < 3; ++c)
      PlaneWave_IncField_Box(c, n.x_lo, n.y_lo, n.z_lo, n.x_hi, n.y_hi, n.z_hi, snap[c], step);
  BoxDftBlock b;
  b.nx = n.nx;
  b.ny = n.ny;
  b.nzPadded = n.nz_padded;
  for (int c = 0; c < 3; ++c) b.snapshot[c] = snap[c][0][0];
  const float w = Source_WindowFactor;
  for (int f = 0; f < n.freq_count; ++f) {
    // Cleared at each sample, so the value describes the accumulators after this step and not the
    // largest value of the whole run.
    n.max_e[std::size_t(f)] = 0.0f;
    const DftWeights wt = Monitor_DftWeights(double(n.freqs[std::size_t(f)]), step, M, w);
    const float cw = wt.cE, sw = wt.sE;
    // Field_in_Box_SSE_Accumulate gets all six sets of this frequency at once, as pointers to
    // their first elements, together with both weights.
    for (int c = 0; c < 6; ++c) b.acc[c] = n.acc[c][std::size_t(f)][0][0];
    Field_in_Box_SSE_Accumulate(b, cw, sw, &n.max_e[std::size_t(f)], threads);
  }
  for (float*** s : snap) NumaArray_Free3D_Float(&s);
}

void Field_in_Box_Freq_DFT_SSE(int step) {
  if (Monitor_DftSampleStep(step, Dft_Subsample)) {
    const int M = Monitor_DftInterval(Dft_Subsample);
    for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next)
      Field_in_Box_Freq_AccumulateNode(*n, step, M);
    // The reductions run in a loop of their own, for every node. A worker without part of the box
    // sends zeros, which do not affect a maximum of magnitudes.
    for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
      const int F = std::max(n->freq_count, 0);
      // One extra element keeps the buffers non-empty when there are no frequencies.
      std::vector<float> send(std::size_t(F) + 1, 0.0f), recv(std::size_t(F) + 1, 0.0f);
      std::copy(n->max_e.begin(), n->max_e.end(), send.begin());
      Comm_Reduce(send.data(), recv.data(), F, MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
    }
  }
  // Checked on every step, sampled or not, and after the reduction, so the last maxima of a window
  // are sent before its accumulators are cleared.
  if (Monitor_DftWindowRestart(step))
    for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) zeroAccumulators(*n);
}

void Field_in_Box_Freq_Reset() {
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) zeroAccumulators(*n);
}

void Field_in_Box_Freq_Memory() {
  for (const Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    if (!n->on_worker || !(n->flags & 3u)) continue;
    const double nx = n->x_hi - n->x_lo + 1, ny = n->y_hi - n->y_lo + 1, nz = n->z_hi - n->z_lo + 1;
    // An estimate from unpadded node counts: 2 frequencies on 10 x 10 x 10 nodes add 2 * 8 * 1000
    // * 4 = 64000 bytes, and the next line adds 10 * 2 * 10 * 4 = 800.
    Memory_SarBytes += double(n->freq_count) * 8.0 * (nx * ny * nz) * 4.0;
    Memory_SarBytes += nx * 2.0 * ny * 4.0;
  }
}

void Field_in_Box_Freq_Free() {
  while (Field_in_Box_Freq_List) {
    Field_in_Box_Freq_Node* next = Field_in_Box_Freq_List->next;
    Field_in_Box_Freq_Release(*Field_in_Box_Freq_List);
    delete Field_in_Box_Freq_List;
    Field_in_Box_Freq_List = next;
  }
  // Lets a later job initialise its own list.
  g_workerInit = false;
}

// ---------------------------------------------------------------------------
// Workers: resume blocks

bool Field_in_Box_Freq_WriteResume(Data_Stream& out) {
  // Per node the stream holds the maxima, then for each frequency the six sets one after another.
  // Field_in_Box_Freq_ReadResume depends on exactly this order.
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    if (!n->on_worker) continue;
    if (!out.writeRawBlock(n->max_e.data(), n->max_e.size() * sizeof(float))) return false;
    if (!(n->flags & 3u)) continue;
    Field_in_Box_Extent(*n, n->nx, n->ny, n->nz_padded);
    // The blocks are stored with their z padding, so they can be read back only with the same lane
    // width and the same split of the box among workers.
    const std::size_t bytes = n->blockFloats() * sizeof(float);
    for (std::size_t f = 0; f < n->acc[0].size(); ++f)
      for (auto& set : n->acc)
        if (!out.writeRawBlock(set[f][0][0], bytes)) return false;
  }
  return out.ok();
}

// Expects nodes already allocated by Field_in_Box_Freq_Init, since the data goes straight into
// their blocks. On failure the optional text names the monitor, and blocks read before that point
// stay changed.
bool Field_in_Box_Freq_ReadResume(Data_Stream& in, std::string* why) {
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    if (!n->on_worker) continue;
    auto fail = [&]() {
      if (why) *why = "the frequency domain box monitor \"" + n->name + "\" has a short block";
      return false;
    };
    n->max_e.resize(std::size_t(std::max(n->freq_count, 0)), 0.0f);
    if (!in.readRawBlock(n->max_e.data(), n->max_e.size() * sizeof(float)) || !in.ok()) return fail();
    if (!(n->flags & 3u)) continue;
    Field_in_Box_Extent(*n, n->nx, n->ny, n->nz_padded);
    const std::size_t bytes = n->blockFloats() * sizeof(float);
    // Catches accumulators that were not allocated for the present frequency count before anything
    // is read into them.
    if (n->acc[0].size() != std::size_t(std::max(n->freq_count, 0))) return fail();
    for (std::size_t f = 0; f < n->acc[0].size(); ++f)
      for (auto& set : n->acc)
        if (!in.readRawBlock(set[f][0][0], bytes) || !in.ok()) return fail();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Workers: end of run

namespace {

// Waits before returning because the send works on the address of the parameter, which ends with
// the call. The same holds for the two senders below.
void sendInt(int v, int tag) {
  MPI_Request r;
  Comm_Isend(&v, 1, MPI_INT, 0, tag, Mpi_ActiveComm, &r);
  Comm_Wait(&r);
}
void sendDouble(double v, int tag) {
  MPI_Request r;
  Comm_Isend(&v, 1, MPI_DOUBLE, 0, tag, Mpi_ActiveComm, &r);
  Comm_Wait(&r);
}
void sendFloat(float v, int tag) {
  MPI_Request r;
  Comm_Isend(&v, 1, MPI_FLOAT, 0, tag, Mpi_ActiveComm, &r);
  Comm_Wait(&r);
}

struct CubeMessage {
  BoxCells inner, outer;
  double faces[6] = {0, 0, 0, 0, 0, 0};
};

// Receives what bcastResult sends on process 0: inner cells, outer cells, then the six doubles.
// Both must keep this order.
void bcastCube(CubeMessage& c) {
  Comm_BcastInt(c.inner.v, 6, 0, Mpi_ActiveComm);
  Comm_BcastInt(c.outer.v, 6, 0, Mpi_ActiveComm);
  Comm_BcastDouble(c.faces, 6, 0, Mpi_ActiveComm);
}

}  // namespace

// For each frequency a worker sends its part of mass, power and peak, joins the 1 g and 10 g cube
// steps, and then sends the distribution plane by plane. Field_in_Box_Freq_Out_Connector receives
// in the same order.
void Field_in_Box_Freq_Out() {
  for (Field_in_Box_Freq_Node* n = Field_in_Box_Freq_List; n; n = n->next) {
    if (!(n->flags & 3u)) {
      // A monitor without results still joins one barrier, as process 0 does for it.
      Comm_Barrier(Mpi_ActiveComm);
      continue;
    }
    // False for a worker without a part of the box; it then sends a count of 0 but still joins
    // every collective call below.
    const bool here = n->on_worker && n->sar && !n->acc[0].empty();
    int GL[3], GH[3];
    Grid_LocalToGlobal(n->x_lo, n->y_lo, n->z_lo, GL[0], GL[1], GL[2]);
    Grid_LocalToGlobal(n->x_hi, n->y_hi, n->z_hi, GH[0], GH[1], GH[2]);
    const int F = std::max(n->freq_count, 0);
    std::vector<float> table(std::size_t(F) + 1, 0.0f);
    // Takes part in process 0's broadcast of the input powers. Leaving it out would pair the later
    // collective calls wrongly.
    Comm_BcastFloat(table.data(), F, 0, Mpi_ActiveComm);
    // Cells are one fewer than nodes along each axis.
    const int pnx = here ? n->nx - 1 : 0, pny = here ? n->ny - 1 : 0;
    std::vector<float> sarPlane(std::size_t(pnx) * std::size_t(pny) + 1, 0.0f);
    std::vector<float> heatPlane(sarPlane.size(), 0.0f);
    std::vector<float*> sarRows(std::size_t(pnx) + 1), heatRows(std::size_t(pnx) + 1);
    for (int a = 0; a <= pnx; ++a) {
      sarRows[std::size_t(a)] = sarPlane.data() + std::size_t(a) * std::size_t(pny);
      heatRows[std::size_t(a)] = heatPlane.data() + std::size_t(a) * std::size_t(pny);
    }
    const BoxCells local{{n->x_lo, n->x_hi, n->y_lo, n->y_hi, n->z_lo, n->z_hi}};
    for (int f = 0; f < F; ++f) {
      // Starts below zero so that a cell with SAR 0 can still become the peak and set a valid
      // position.
      double maxSar = -1.0, mass = 0.0, power = 0.0, maxRho = 0.0;
      int maxAt[3] = {0, 0, 0};
      const int count = here ? n->nx * n->ny * n->nz_padded : 0;
      // Room for 27 cells of three global indices each, the peak cell and its neighbours; -1 marks
      // an unfilled place.
      std::vector<int> tied(81, -1);
      if (here) {
        for (int i = n->x_lo; i < n->x_hi; ++i)
          for (int j = n->y_lo; j < n->y_hi; ++j)
            for (int k = n->z_lo; k < n->z_hi; ++k) {
              const int a = i - n->x_lo, b = j - n->y_lo, c = k - n->z_lo;
              double s = 0.0;
              if (n->flags & kBoxSar) {
                s = Field_in_Box_Cell_SAR(*n, i, j, k, f);
                n->sar[a][b][c] = float(s);
              }
              if (n->heat) n->heat[a][b][c] = float(Field_in_Box_Cell_Power(*n, i, j, k, f));
              // The strict comparison keeps the first of several equal cells, in i, j, k order.
              if ((n->flags & kBoxSar) && s > maxSar) {
                maxSar = s;
                Grid_LocalToGlobal(i, j, k, maxAt[0], maxAt[1], maxAt[2]);
                const E_Material_Record* r = Material_CellMap ? Material_CellMap[i][j][k] : nullptr;
                // The density must belong to the peak cell, so it is updated together with the
                // position.
                maxRho = r ? double(r->density[0]) : 0.0;
              }
            }
        mass = Field_in_Box_Cube_Mass(*n, local);
        power = Field_in_Box_Cube_Power(*n, local, f);
        if (n->flags & kBoxSar) {
          int l[3];
          Grid_GlobalToLocal(maxAt[0], maxAt[1], maxAt[2], l[0], l[1], l[2]);
          std::size_t used = 0;
          for (int x = l[0] - 1; x <= l[0] + 1; ++x)
            for (int y = l[1] - 1; y <= l[1] + 1; ++y)
              for (int z = l[2] - 1; z <= l[2] + 1; ++z) {
                // The neighbourhood may reach beyond the box or this subdomain, where the SAR
                // block has no entries.
                if (x < n->x_lo || x >= n->x_hi || y < n->y_lo || y >= n->y_hi || z < n->z_lo || z >= n->z_hi)
                  continue;
                const double s = n->sar[x - n->x_lo][y - n->y_lo][z - n->z_lo];
                // The difference is taken relative to the sum: 1.9997 against a peak of 2 gives
                // about 7.5e-5 and counts as tied, 1.999 gives 2.5e-4 and does not. If both are
                // zero the quotient is NaN, the test fails and no cell is listed.
                if (std::fabs(s - maxSar) / (maxSar + s) < 1e-4) {
                  int g[3];
                  Grid_LocalToGlobal(x, y, z, g[0], g[1], g[2]);
                  for (int q = 0; q < 3; ++q) tied[used++] = g[q];
                }
              }
        }
      }
      // Sent even when it is 0, since process 0 waits for it from each worker and uses it to
      // decide whether more messages follow.
      sendInt(count, 0);
      if (count != 0) {
        if (n->flags & kBoxSar) {
          sendDouble(mass, 1);
          sendFloat(float(maxSar), 2);
          sendInt(maxAt[0], 3);
          sendInt(maxAt[1], 4);
          sendInt(maxAt[2], 5);
          MPI_Request r;
          Comm_Isend(tied.data(), 81, MPI_INT, 0, 6, Mpi_ActiveComm, &r);
          Comm_Wait(&r);
          sendDouble(maxRho, 7);
          sendDouble(power, 8);
        } else {
          // In a monitor without SAR the power travels under tag 1 instead of 8, and the receiver
          // makes the same distinction.
          sendDouble(power, 1);
        }
      }
      if (n->flags & kBoxSar) {
        double M = 0.0;
        // The total mass of the box, summed on process 0 from the parts sent above; one worker
        // knows only its own share.
        Comm_BcastDouble(&M, 1, 0, Mpi_ActiveComm);
        // The 1 g pass precedes the 10 g pass, the order in which process 0 searches the cubes.
        Field_in_Box_Mass_Average_SAR(*n, M, kBoxTargetMass1g);
        Field_in_Box_Mass_Average_SAR(*n, M, kBoxTargetMass10g);
        CubeMessage one, ten;
        bcastCube(one);
        bcastCube(ten);
        // Each worker computes only its own part of the cube's power; the reductions below add the
        // parts on process 0.
        const double P1 = Field_in_Box_SAR_Cube_Power(*n, one.inner, one.outer, one.faces, f);
        const double P10 = Field_in_Box_SAR_Cube_Power(*n, ten.inner, ten.outer, ten.faces, f);
        double sum = 0.0;
        Comm_Reduce(&P1, &sum, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
        Comm_Reduce(&P10, &sum, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
      }
      if (!(n->flags & kBoxNoDistribution)) {
        // Runs over the planes of the whole box, not just the local ones, because process 0
        // gathers every plane once from all workers.
        for (int gz = n->gz0; gz < n->gz1; ++gz) {
          int lx, ly, lz;
          Grid_GlobalToLocal(GL[0], GL[1], gz, lx, ly, lz);
          // The upper bound is exclusive, so a plane on the border of two subdomains belongs to
          // one of them only.
          const bool mine = here && n->z_lo <= lz && lz < n->z_hi;
          if (mine)
            for (int a = 0; a < pnx; ++a)
              for (int b = 0; b < pny; ++b) {
                if (n->flags & kBoxSar) sarRows[std::size_t(a)][b] = n->sar[a][b][lz - n->z_lo];
                if (n->flags & kBoxHeat) heatRows[std::size_t(a)][b] = n->heat ? n->heat[a][b][lz - n->z_lo] : 0.0f;
              }
          // For a plane held elsewhere the rows keep older values, and the last argument 0 marks
          // the call as carrying no data. SAR goes before heat, as in the gather.
          if (n->flags & kBoxSar)
            Output_Send_Plane(sarRows.data(), GL[0], GH[0] - 1, GL[1], GH[1] - 1, mine ? 1 : 0);
          if (n->flags & kBoxHeat)
            Output_Send_Plane(heatRows.data(), GL[0], GH[0] - 1, GL[1], GH[1] - 1, mine ? 1 : 0);
        }
      }
    }
    Comm_Barrier(Mpi_ActiveComm);
  }
}

// ---------------------------------------------------------------------------
// Process 0

namespace {

bool g_masterInit = false;

// The position in this table is the kind used throughout for paths, files and streams: 0 and 1 are
// the summaries, 2 and 3 the distributions.
const char* const kBaseNames[4] = {"Field_in_Box_Freq_SAR", "Field_in_Box_Freq_Heat", "Field_in_Box_Freq_DistSar",
                                   "Field_in_Box_Freq_DistHeat"};

bool openResult(Field_in_Box_Freq_Connector_Node& r, int k) {
  r.files[k] = std::make_unique<QFile>(QString::fromStdString(r.paths[k]));
  bool open;
  if (Run_ResumeRequested) {
    open = r.files[k]->open(QIODevice::ReadWrite);
  } else {
    // A new run deletes the old file so that no earlier results remain; a resumed run keeps it and
    // continues inside it.
    QFile::remove(QString::fromStdString(r.paths[k]));
    open = r.files[k]->open(QIODevice::WriteOnly);
  }
  if (!open)
    Solver_Fatal("Cannot open the frequency domain field in box result file %s, program exit!\n",
                 r.paths[k].c_str());
  r.streams[k] = std::make_unique<Data_Stream>(r.files[k].get());
  return true;
}

// Looks only at the SAR and heat flags. With kBoxNoDistribution set the distribution files are
// still opened, but neither header nor planes are written to them.
bool hasFile(const Field_in_Box_Freq_Connector_Node& r, int k) {
  switch (k) {
    case 0: return (r.flags & kBoxSar) != 0;
    case 1: return (r.flags & kBoxHeat) != 0;
    case 2: return (r.flags & kBoxSar) != 0;
    default: return (r.flags & kBoxHeat) != 0;
  }
}

}  // namespace

std::string Field_in_Box_Freq_FileName(int kind, int n) {
  const std::string dir = Output_FolderPath + "/" + "Field_in_Box_Freq";
  return dir + "/" + kBaseNames[kind] + std::to_string(n) + ".dat";
}

// A SAR record has 11 floats, hence 44 bytes per frequency: run 2 with 3 frequencies starts at 44
// * 3 * 2 = 264. Must change together with Field_in_Box_WriteSarRecord.
int64_t Field_in_Box_SarOffset(int nf, int a) { return 44 * int64_t(nf) * a; }
int64_t Field_in_Box_HeatOffset(int nf, int a) { return 4 * int64_t(nf) * a; }
int64_t Field_in_Box_DistOffset(int nf, int nx, int ny, int nz, int a) {
  // The first term skips the coordinate header, which is written once per file. With 10 x 10 x 5
  // cells, 2 frequencies and a = 1 this gives 100 + 4 * 2 * 500 = 4100. The products are formed in
  // 64 bits, since large boxes exceed an int.
  return 4 * (int64_t(nx) + ny + nz) + 4 * int64_t(nf) * nx * ny * int64_t(nz) * a;
}

int Field_in_Box_Freq_Init_Connector(int) {
  if (g_masterInit) return 1;
  g_masterInit = true;
  const std::string dir = Output_FolderPath + "/" + "Field_in_Box_Freq";
  if (!Dir_EnsureExists(dir.c_str()))
    Solver_Fatal("Cannot create the folder %s for the frequency domain field in box results, program exit!\n",
                 dir.c_str());
  std::vector<SourceSpectrumConsumer> consumers;
  int k = 0;
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next, ++k) {
    r->header.clear();
    // One coordinate per cell, that of its lower node; the upper bound is exclusive on process 0.
    for (int i = r->x0; i < r->x1; ++i) r->header.push_back(Grid_NodeX[i]);
    for (int j = r->y0; j < r->y1; ++j) r->header.push_back(Grid_NodeY[j]);
    for (int z = r->z0; z < r->z1; ++z) r->header.push_back(Grid_NodeZ[z]);
    for (int kind = 0; kind < 4; ++kind) {
      r->paths[kind] = Field_in_Box_Freq_FileName(kind, k);
      Comm_CheckPathFits(r->paths[kind], "field in box result file");
      if (hasFile(*r, kind)) openResult(*r, kind);
      // Broadcast for both distribution kinds whether or not the file exists, because each worker
      // receives two paths per monitor.
      if (kind >= 2) Comm_BcastPath(r->paths[kind], "field in box result file", Mpi_ActiveComm);
    }
    // On resume the header is already in the file, so only a new run writes it.
    if (!Run_ResumeRequested && !(r->flags & kBoxNoDistribution))
      for (int kind = 2; kind < 4; ++kind)
        if (r->streams[kind]) r->streams[kind]->writeRawBlock(r->header.data(), r->header.size() * sizeof(float));
    r->spectra.allocateForCase(r->freqCount);
    r->pathPower.assign(std::size_t(std::max(r->freqCount, 0)) + 1, 0.0f);
    // A pair that already exists is kept.
    if (r->convergence.size() != 2)
      r->convergence.assign(2, std::vector<float>(std::size_t(std::max(r->freqCount, 0)), 0.0f));
    // The entry points into the node, so its frequency list must not be reallocated and the node
    // must not be deleted while it is registered.
    consumers.push_back({r->freqs.data(), r->freqCount, &r->spectra});
  }
  ExcitationPower_RegisterConsumers(SpectrumKind::Box, consumers);
  int none = 0, sum = 0;
  Comm_Allreduce(&none, &sum, 1, MPI_INT, MPI_SUM, Mpi_ActiveComm);
  return sum == 0 ? 1 : 0;
}

void Field_in_Box_Freq_Converge_Connector(int n, int, int) {
  if (Monitor_DftSampleStep(n, Dft_Enabled))
    for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
      const std::size_t F = std::size_t(std::max(r->freqCount, 0));
      if (r->convergence.size() != 2) r->convergence.assign(2, std::vector<float>(F, 0.0f));
      const std::vector<float> zeros(F + 1, 0.0f);
      std::vector<float> result(F + 1, 0.0f);
      // Process 0 adds zeros, so the result is the largest value of any worker. It replaces the
      // one from the previous sample.
      Comm_Reduce(zeros.data(), result.data(), int(F), MPI_FLOAT, MPI_MAX, 0, Mpi_ActiveComm);
      r->convergence[0].assign(result.begin(), result.begin() + std::ptrdiff_t(F));
    }
  // Samples only refresh the current values; they are compared with the previous window just at
  // the end of a window.
  if (!Monitor_ConvWindowEnd(n)) return;
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    if (!(r->flags & 3u) || r->convergence.size() != 2) continue;
    std::vector<float>& cur = r->convergence[0];
    std::vector<float>& prev = r->convergence[1];
    prev.resize(cur.size(), 0.0f);
    for (std::size_t f = 0; f < cur.size(); ++f) {
      const float c = cur[f], p = prev[f];
      // The change relative to the mean of both values: 1.1 after 0.9 gives 2 * 0.2 / 2 = 0.2, and
      // any value after 0 gives 2. Sums close to zero are left out to avoid dividing by them.
      // Conv_Value can only rise here, so it collects the worst case over all monitors and
      // frequencies.
      if (std::fabs(c + p) > 1e-10f) Conv_Value = std::max(2.0f * std::fabs((c - p) / (c + p)), Conv_Value);
      prev[f] = c;
    }
  }
}

void Field_in_Box_Freq_Seek_Connector(int c, int g) {
  if (g < 0) g = 0;
  // Runs are numbered by configuration, then group: with 4 groups, configuration 2 and group 1
  // become run 9.
  const int a = c * Group_Count + g;
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    const int64_t dist = Field_in_Box_DistOffset(r->freqCount, r->nx(), r->ny(), r->nz(), a);
    if ((r->flags & kBoxSar) && r->streams[0]) {
      r->streams[0]->seek(Field_in_Box_SarOffset(r->freqCount, a));
      if (!(r->flags & kBoxNoDistribution) && r->streams[2]) r->streams[2]->seek(dist);
    }
    if ((r->flags & kBoxHeat) && r->streams[1]) {
      r->streams[1]->seek(Field_in_Box_HeatOffset(r->freqCount, a));
      if (!(r->flags & kBoxNoDistribution) && r->streams[3]) r->streams[3]->seek(dist);
    }
  }
}

// Gives the input power and the accepted power, which is the input less the path power, per
// frequency. A source power of -0.5 with path power 0.1 and scale 2 gives pIn = 0.25 and pAcc =
// 0.2.
void Field_in_Box_InputPower(const Field_in_Box_Freq_Connector_Node& r, std::vector<float>& pIn,
                             std::vector<float>& pAcc) {
  const int F = std::max(r.freqCount, 0);
  pIn.assign(std::size_t(F), 0.0f);
  pAcc.assign(std::size_t(F), 0.0f);
  const SourceSpectrumTable& t = r.spectra;
  const float s = Monitor_IncidentScale();
  // Frequencies beyond the spectrum table keep the value 0, which the SAR output then treats as no
  // accepted power.
  const int rows = std::min(F, t.freqCount);
  for (int f = 0; f < rows; ++f) {
    float p = Monitor_SourcePower(t, f);
    p = std::fabs(p);
    const float path = f < int(r.pathPower.size()) ? r.pathPower[std::size_t(f)] : 0.0f;
    const float acc = std::fabs(p - path);
    pIn[std::size_t(f)] = p / s;
    pAcc[std::size_t(f)] = acc / s;
  }
}

// Finds the centre of the group of cells that share the peak, so that a peak spread over
// neighbouring cells is not pinned to the first one. With an empty list the result is the middle
// of the peak cell.
void Field_in_Box_PeakCentre(const int peak[3], const std::vector<int>& tied, double centre[3]) {
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = peak[a];
  // The bound admits complete triples only, and also holds for an empty list.
  for (std::size_t t = 0; t + 2 < tied.size(); t += 3) {
    const int* c = &tied[t];
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    bool near = true;
    // Cells more than one step away are ignored; an equal peak elsewhere in the box would
    // otherwise pull the centre between the two.
    for (int a = 0; a < 3; ++a) near = near && std::abs(c[a] - peak[a]) <= 1;
    if (!near) continue;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  const float* nodes[3] = {Grid_NodeX, Grid_NodeY, Grid_NodeZ};
  // The group reaches from the lower node of its first cell to the upper node of its last: with
  // nodes at 0, 1, 2, 3 and cells 1 and 2 tied, the centre is (3 + 1) / 2 = 2.
  for (int a = 0; a < 3; ++a) centre[a] = 0.5 * (double(nodes[a][hi[a] + 1]) + double(nodes[a][lo[a]]));
}

void Field_in_Box_WriteSarRecord(Data_Stream& s, const Field_in_Box_SAR_Record& r) {
  // The order of these values is the file format, and their number fixes the 44 bytes in
  // Field_in_Box_SarOffset.
  const float v[11] = {r.peakSar, r.averageSar, r.mass, r.sar1g, r.sar10g, r.x, r.y, r.z, r.pAcc, r.pIn, r.pAbs};
  for (float x : v) s.writeF32(x);
}

namespace {

template <class T>
T recvValue(int source, int tag, MPI_Datatype type) {
  // The MPI type passed in must describe T, as nothing here checks it.
  T v{};
  MPI_Request r;
  Comm_Irecv(&v, 1, type, source, tag, Mpi_ActiveComm, &r);
  Comm_Wait(&r);
  return v;
}

void bcastResult(BoxCubeResult& c) {
  Comm_BcastInt(c.inner.v, 6, 0, Mpi_ActiveComm);
  Comm_BcastInt(c.outer.v, 6, 0, Mpi_ActiveComm);
  Comm_BcastDouble(c.cube, 6, 0, Mpi_ActiveComm);
}

}  // namespace

// Collects the workers' parts for each frequency, finds the peak and the cube averages, and writes
// the distribution as it arrives. The summary records are kept until all frequencies are done.
void Field_in_Box_Freq_Out_Connector(int, int) {
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    if (!(r->flags & 3u)) {
      Comm_Barrier(Mpi_ActiveComm);
      continue;
    }
    const int F = std::max(r->freqCount, 0);
    std::vector<float> pIn, pAcc;
    Field_in_Box_InputPower(*r, pIn, pAcc);
    // Keeps the broadcast buffer non-empty when there are no frequencies; the extra value is not
    // sent.
    pIn.push_back(0.0f);
    Comm_BcastFloat(pIn.data(), F, 0, Mpi_ActiveComm);
    std::vector<Field_in_Box_SAR_Record> records(static_cast<std::size_t>(F));
    std::vector<float> heat(std::size_t(F), 0.0f);
    double M = 0.0;
    const BoxCells box{{r->x0, r->x1, r->y0, r->y1, r->z0, r->z1}};
    bool warned = false;
    for (int f = 0; f < F; ++f) {
      // Lies below the -1 a worker may report, so the first worker with cells always sets the peak
      // and its position.
      double pAbs = 0.0, mass = 0.0, peak = -10.0, rho = 0.0;
      int cell[3] = {0, 0, 0};
      // Indexed by rank. Workers start at 1, so slot 0 keeps its default.
      std::vector<double> peaks(std::size_t(Mpi_WorkerCount) + 1, -10.0);
      std::vector<std::vector<int>> lists(std::size_t(Mpi_WorkerCount) + 1);
      for (int w = 1; w <= Mpi_WorkerCount; ++w) {
        const int count = recvValue<int>(w, 0, MPI_INT);
        // A worker without cells sends nothing more for this frequency; waiting for its values
        // would never end.
        if (count == 0) continue;
        if (r->flags & kBoxSar) {
          mass += recvValue<double>(w, 1, MPI_DOUBLE);
          const float s = recvValue<float>(w, 2, MPI_FLOAT);
          int at[3];
          for (int a = 0; a < 3; ++a) at[a] = recvValue<int>(w, 3 + a, MPI_INT);
          std::vector<int>& list = lists[std::size_t(w)];
          list.assign(81, -1);
          MPI_Request q;
          Comm_Irecv(list.data(), 81, MPI_INT, w, 6, Mpi_ActiveComm, &q);
          Comm_Wait(&q);
          const double d = recvValue<double>(w, 7, MPI_DOUBLE);
          pAbs += recvValue<double>(w, 8, MPI_DOUBLE);
          peaks[std::size_t(w)] = s;
          // With equal peaks the lowest rank wins. Position and density are taken from the same
          // worker, so they describe one cell.
          if (double(s) > peak) {
            peak = s;
            std::copy(at, at + 3, cell);
            rho = d;
          }
        } else {
          pAbs += recvValue<double>(w, 1, MPI_DOUBLE);
        }
      }
      // The mass does not depend on frequency, so the sum of the first one serves for all.
      if (f == 0) M = mass;
      Field_in_Box_SAR_Record& rec = records[std::size_t(f)];
      rec.pAbs = float(pAbs);
      rec.pIn = pIn[std::size_t(f)];
      rec.pAcc = pAcc[std::size_t(f)];
      rec.mass = float(M);
      // The heat file gets the absorbed power as it is, whereas the SAR values below are divided
      // by the accepted power.
      heat[std::size_t(f)] = float(pAbs);
      if (r->flags & kBoxSar) {
        std::vector<int> tied;
        for (int w = 1; w <= Mpi_WorkerCount; ++w) {
          const double s = peaks[std::size_t(w)];
          // Also merges the lists of workers whose own peak is practically equal, since a tied
          // group may cross a subdomain border. The negated test also skips a NaN, which arises
          // when both peaks are 0.
          if (lists[std::size_t(w)].empty() || !(std::fabs((s - peak) / (s + peak)) < 1e-4)) continue;
          tied.insert(tied.end(), lists[std::size_t(w)].begin(), lists[std::size_t(w)].end());
        }
        double centre[3];
        Field_in_Box_PeakCentre(cell, tied, centre);
        double mBcast = M;
        // Must precede the cube searches, because the workers receive the total mass before they
        // start their side.
        Comm_BcastDouble(&mBcast, 1, 0, Mpi_ActiveComm);
        BoxCubeResult one = Field_in_Box_SAR_Connector(box, centre, M, rho, kBoxTargetMass1g,
                                                       Field_in_Box_MasterExchange());
        BoxCubeResult ten = Field_in_Box_SAR_Connector(box, centre, M, rho, kBoxTargetMass10g,
                                                       Field_in_Box_MasterExchange());
        bcastResult(one);
        bcastResult(ten);
        double zero = 0.0, P1 = 0.0, P10 = 0.0;
        // Process 0 contributes zero and receives the power of the whole cube, 1 g first and then
        // 10 g.
        Comm_Reduce(&zero, &P1, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
        Comm_Reduce(&zero, &P10, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
        // A box with practically no mass gets an average of 0 instead of a division by a vanishing
        // number.
        const double average = M > 1e-10 ? pAbs / M : 0.0;
        const double acc = rec.pAcc;
        if (acc != 0.0 && std::isfinite(acc)) {
          rec.peakSar = float(std::max(peak, 0.0) / acc);
          rec.averageSar = float(average / acc);
          // Dividing by 0.001 kg means multiplying by 1000, and by 0.01 kg multiplying by 100:
          // 0.002 W in the 1 g cube is 2 W/kg, before the division by the accepted power.
          rec.sar1g = float(P1 * 1000.0 / acc);
          rec.sar10g = float(P10 * 100.0 / acc);
        } else if (!warned) {
          // Limits the message to once per monitor, however many frequencies lack power.
          warned = true;
          std::printf("Warning: the frequency domain field in box \"%s\" has no accepted input power at %g Hz; "
                      "its SAR values there are written as 0.\n",
                      r->name.c_str(), double(r->freqs[std::size_t(f)]));
          std::fflush(stdout);
        }
        // The node coordinates are relative to the grid origin, so it is added for the position in
        // the record.
        rec.x = float(double(Grid_OriginX) + centre[0]);
        rec.y = float(double(Grid_OriginY) + centre[1]);
        rec.z = float(double(Grid_OriginZ) + centre[2]);
      }
      // Has to stay inside the frequency loop: the workers send their planes before they go on to
      // the next frequency.
      if (!(r->flags & kBoxNoDistribution))
        for (int z = r->z0; z < r->z1; ++z) {
          if ((r->flags & kBoxSar) && r->streams[2]) Output_Gather_Plane(r->x0, r->x1 - 1, r->y0, r->y1 - 1, *r->streams[2]);
          if ((r->flags & kBoxHeat) && r->streams[3]) Output_Gather_Plane(r->x0, r->x1 - 1, r->y0, r->y1 - 1, *r->streams[3]);
        }
    }
    for (int f = 0; f < F; ++f) {
      if ((r->flags & kBoxSar) && r->streams[0]) Field_in_Box_WriteSarRecord(*r->streams[0], records[std::size_t(f)]);
      if ((r->flags & kBoxHeat) && r->streams[1]) r->streams[1]->writeF32(heat[std::size_t(f)]);
    }
    for (auto& file : r->files)
      if (file) file->flush();
    Comm_Barrier(Mpi_ActiveComm);
  }
}

void Field_in_Box_Freq_WriteResume_Connector(Data_Stream& out) {
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    for (const std::vector<float>& a : r->spectra.arrays) out.writeRawBlock(a.data(), a.size() * sizeof(float));
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    for (std::size_t k = 0; k < 2; ++k) {
      // Two arrays of fixed length are written even if the monitor holds fewer or shorter ones,
      // padded with zeros, so the reader can rely on the block size.
      std::vector<float> v(F, 0.0f);
      if (k < r->convergence.size())
        std::copy_n(r->convergence[k].begin(), std::min(F, r->convergence[k].size()), v.begin());
      out.writeRawBlock(v.data(), F * sizeof(float));
    }
  }
  if (!out.ok())
    Solver_Fatal("The resume data of the frequency domain field in box monitors could not be written, program exit!\n");
}

// The spectrum arrays must already have their final size, as each read fills just the present
// length. The order follows Field_in_Box_Freq_WriteResume_Connector.
void Field_in_Box_Freq_ReadResume_Connector(Data_Stream& in) {
  for (Field_in_Box_Freq_Connector_Node* r = Field_in_Box_Freq_Connector_List; r; r = r->next) {
    bool ok = true;
    for (std::vector<float>& a : r->spectra.arrays) ok = ok && in.readRawBlock(a.data(), a.size() * sizeof(float));
    const std::size_t F = std::size_t(std::max(r->freqCount, 0));
    r->convergence.resize(2);
    for (auto& v : r->convergence) {
      v.assign(F, 0.0f);
      ok = ok && in.readRawBlock(v.data(), F * sizeof(float));
    }
    if (!ok || !in.ok())
      Solver_Fatal("Resume data was lost, program exit! (frequency domain field in box \"%s\")\n", r->name.c_str());
  }
}

void Field_in_Box_Freq_Free_Connector() {
  while (Field_in_Box_Freq_Connector_List) {
    Field_in_Box_Freq_Connector_Node* next = Field_in_Box_Freq_Connector_List->next;
    for (int k = 0; k < 4; ++k) {
      // The stream is released before its file is closed, because it works on that file.
      Field_in_Box_Freq_Connector_List->streams[k].reset();
      if (Field_in_Box_Freq_Connector_List->files[k]) Field_in_Box_Freq_Connector_List->files[k]->close();
    }
    delete Field_in_Box_Freq_Connector_List;
    Field_in_Box_Freq_Connector_List = next;
  }
  // Replaces the registered entries, which pointed into the nodes just deleted.
  ExcitationPower_RegisterConsumers(SpectrumKind::Box, {});
  g_masterInit = false;
}
