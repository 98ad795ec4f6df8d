// Coefficient arrays, kernel-thread pinning and the conformal corrections.
#include "Field_Update.h"

#include "frame/Case_Settings.h"
#include "frame/Material_Cells.h"
#include "Field_Arrays.h"
#include "frame/Grid.h"
#include "base/Memory_Alloc.h"
#include "frame/Parallel.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "frame/Solver_Options.h"

// Prepares and supports the field kernels: it folds time step, cell widths and inverse kappas into
// one factor per axis position, deals x planes out to threads, and corrects H and E where
// conformal cells and edges are partly filled. The plane queue keeps each thread's remaining
// planes in one atomic word, so owners and helpers need no lock. The conformal H correction
// carries its own history in the Conformal_Buffer arrays, which must match Conformal_CellList in
// length and order.
float* Update_CoefH[3] = {nullptr, nullptr, nullptr};
float* Update_CoefHMagnetic[3] = {nullptr, nullptr, nullptr};
float* Update_CoefHConformal[3] = {nullptr, nullptr, nullptr};
float* Update_CoefE[3] = {nullptr, nullptr, nullptr};

namespace {

int LocalCount(int axis) {
  return axis == 0 ? Local_Nx : axis == 1 ? Local_Ny : Local_Nz;
}

float* AllocateCoefficient(int axis) {
  float* a = nullptr;
  if (!AlignedArray_Allocate1D(&a, std::size_t(LocalCount(axis)) + 1, 64))
    Memory_AllocationError("Update_BuildCoefficients");
  return a;
}

}  // namespace

int Update_BuildCoefficients() {
  const double dt = Case_TimeStepUpdate;
  const float* invWidth[3] = {Local_InvCellWidthX, Local_InvCellWidthY, Local_InvCellWidthZ};
  const float* invDual[3] = {Local_InvDualWidthX, Local_InvDualWidthY, Local_InvDualWidthZ};
  const float* kappaH[3] = {Pml_InvKappaX_H, Pml_InvKappaY_H, Pml_InvKappaZ_H};
  const float* kappaE[3] = {Pml_InvKappaX_E, Pml_InvKappaY_E, Pml_InvKappaZ_E};
  for (int a = 0; a < 3; ++a) {
    Update_CoefH[a] = AllocateCoefficient(a);
    Update_CoefHMagnetic[a] = AllocateCoefficient(a);
    Update_CoefHConformal[a] = AllocateCoefficient(a);
    Update_CoefE[a] = AllocateCoefficient(a);
    const double st = double(Grid_AxisSigns[a]) * double(Grid_AxisThickness[a]) * dt;
    for (int n = Update_RangeH[2 * a]; n <= Update_RangeH[2 * a + 1]; ++n) {
      Update_CoefH[a][n] = float(st * Solver_InvMu0 * invWidth[a][n] * kappaH[a][n]);
      Update_CoefHMagnetic[a][n] = float(st * invWidth[a][n] * kappaH[a][n]);
      // No inverse width here, unlike the two arrays above: Conformal_CorrectH brings in the
      // geometry through its edge lengths and inverse area.
      Update_CoefHConformal[a][n] = float(st * Solver_InvMu0 * kappaH[a][n]);
    }
    // E uses the dual widths because its kernel differences neighbouring H values; the material
    // factor is applied there through cb.
    for (int n = Update_RangeE[2 * a]; n <= Update_RangeE[2 * a + 1]; ++n)
      Update_CoefE[a][n] = float(st * invDual[a][n] * kappaE[a][n]);
  }
  return 1;
}

void Update_FreeCoefficients() {
  for (float** set : {Update_CoefH, Update_CoefHMagnetic, Update_CoefHConformal, Update_CoefE}) {
    for (int a = 0; a < 3; ++a) {
      AlignedArray_Free1D(set[a]);
      set[a] = nullptr;
    }
  }
}

void Update_PlaneQueue::Reset(int first, int count, int threads) {
  if (threads < 1) threads = 1;
  // Blocks are only reallocated for a larger team than before; a smaller one reuses the array and
  // threads_ limits the scan.
  if (threads > capacity_) {
    blocks_.reset(new Block[threads]);
    capacity_ = threads;
  }
  threads_ = threads;
  first_ = first;
  if (count < 0) count = 0;
  for (int t = 0; t < threads; ++t) {
    int lo, hi;
    // Shares are counted from 0 and Take adds first_ back, so the unsigned halves never hold a
    // negative plane. Ten planes on three threads give 0..2, 3..5 and 6..9; a count of 0 gives lo
    // = end = 0, an empty block.
    Update_ThreadShare(0, count - 1, t, threads, &lo, &hi);
    blocks_[t].range.store(Pack(std::uint32_t(lo), std::uint32_t(hi + 1)),
                           std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_release);
}

// Both ends of the block change in one compare-exchange, so an owner at the front and a helper at
// the back can't both get the last plane. With lo = 6 and end = 7 the front would store 7, 7 and
// the back 6, 6; whichever comes first leaves the block empty for the other.
bool Update_PlaneQueue::Take(int b, bool front, int* plane) {
  std::atomic<std::uint64_t>& range = blocks_[b].range;
  std::uint64_t cur = range.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint32_t lo = std::uint32_t(cur), end = std::uint32_t(cur >> 32);
    if (lo >= end) return false;
    const std::uint64_t rest = front ? Pack(lo + 1, end) : Pack(lo, end - 1);
    // On failure, spurious or not, cur is reloaded with the present range and the loop tests for
    // empty again.
    if (range.compare_exchange_weak(cur, rest, std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
      *plane = first_ + int(front ? lo : end - 1);
      return true;
    }
  }
}

bool Update_PlaneQueue::Next(int t, int* plane) {
  if (t < threads_ && Take(t, true, plane)) return true;
  for (;;) {
    // The block with the most planes left; none left: the sweep is done.
    int best = -1;
    std::uint32_t most = 0;
    // The scan is only a snapshot, so the chosen block may be empty by the time Take runs; the
    // outer loop then scans again. Between Resets blocks only shrink, so a scan that finds nothing
    // left is final.
    for (int b = 0; b < threads_; ++b) {
      const std::uint64_t cur = blocks_[b].range.load(std::memory_order_relaxed);
      const std::uint32_t lo = std::uint32_t(cur), end = std::uint32_t(cur >> 32);
      if (end > lo && end - lo > most) {
        most = end - lo;
        best = b;
      }
    }
    if (best < 0) return false;
    if (Take(best, false, plane)) return true;
  }
}

void Update_PinKernelThread(int t) {
  if (Host_CpuShare.empty()) return;
  // Pinning costs a system call; a kernel thread stays on its CPU between
  // sweeps, so the call is made only when the CPU changes.
  thread_local int pinnedCpu = -1;
  const int cpu = Parallel_ThreadCpu(t);
  if (cpu == pinnedCpu) return;
  if (!Parallel_PinThread(t)) Solver_Fatal("ERROR CPU affinity\n");
  pinnedCpu = cpu;
}

int Conformal_CorrectH(int, float*** hx, float*** hy, float*** hz) {
  if (Case_ScatteredOnly) return 0;
  float*** ex = Field_Ex;
  float*** ey = Field_Ey;
  float*** ez = Field_Ez;
  const float* fx = Update_CoefHConformal[0];
  const float* fy = Update_CoefHConformal[1];
  const float* fz = Update_CoefHConformal[2];
  int nx = 0, ny = 0, nz = 0;
  // The kernel has already overwritten H on these faces, so the update restarts from the previous
  // corrected value in the buffer. Entries are matched by position alone: changing the list means
  // rebuilding the buffers.
  for (Conformal_Cell* c = Conformal_CellList.head; c; c = c->next) {
    const int i = c->i, j = c->j, k = c->k;
    // On a fully open x face with dy = 2, dz = 4 and s = 1/8, s * l3 = 2/8 = 1/dz, the same factor
    // the plain H update uses.
    const float l1 = c->openLength[0], l2 = c->openLength[1];
    const float l3 = c->openLength[2], l4 = c->openLength[3];
    const float s = c->invArea;
    switch (c->normal) {
      case 0: {
        const float h = s * ((ey[i][j][k + 1] * l3 - ey[i][j][k] * l1) * fz[k] -
                             (ez[i][j + 1][k] * l2 - ez[i][j][k] * l4) * fy[j]) +
                        Conformal_BufferX[nx];
        hx[i][j][k] = h;
        Conformal_BufferX[nx++] = h;
        break;
      }
      case 1: {
        const float h = s * ((ez[i + 1][j][k] * l3 - ez[i][j][k] * l1) * fx[i] -
                             (ex[i][j][k + 1] * l2 - ex[i][j][k] * l4) * fz[k]) +
                        Conformal_BufferY[ny];
        hy[i][j][k] = h;
        Conformal_BufferY[ny++] = h;
        break;
      }
      default: {
        const float h = s * ((ex[i][j + 1][k] * l3 - ex[i][j][k] * l1) * fy[j] -
                             (ey[i + 1][j][k] * l2 - ey[i][j][k] * l4) * fx[i]) +
                        Conformal_BufferZ[nz];
        hz[i][j][k] = h;
        Conformal_BufferZ[nz++] = h;
        break;
      }
    }
  }
  return nz;
}

void Conformal_ScaleE(int) {
  const int zLast = Update_RangeE[5];
  for (Conformal_Edge* e = Conformal_EdgeList.head; e; e = e->next) {
    switch (e->axis) {
      case 0:
        Field_Ex[e->i][e->j][e->k] *= e->openFraction;
        break;
      case 1:
        Field_Ey[e->i][e->j][e->k] *= e->openFraction;
        break;
      default:
        // An Ez edge at k = zLast would reach past the last E plane, so it is left alone.
        if (e->k < zLast) Field_Ez[e->i][e->j][e->k] *= e->openFraction;
        break;
    }
  }
}

void Conformal_UpdateH(int step, bool magnetic, float*** hx, float*** hy, float*** hz) {
  // The correction's coefficient has 1/mu0 built in and uses no material record, so it doesn't fit
  // magnetic cells.
  if (magnetic) return;
  Conformal_CorrectH(step, hx, hy, hz);
}

void Conformal_UpdateE(int step) {
  if (Cli_Conformal != 1) return;
  Conformal_ScaleE(step);
}
