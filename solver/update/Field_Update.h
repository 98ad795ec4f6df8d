// Leap-frog update of a worker's fields: the per-axis coefficient arrays,
// the thread split and pinning shared by the four-wide kernels, and the two
// conformal corrections of partially filled cells and edges.
//
// The kernels themselves live in Field_Update_SSE.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Per-axis coefficient arrays (x, y, z), Local_N + 1 entries of their axis,
// 64-byte aligned; built by Update_BuildCoefficients.
//   Update_CoefH          s t dt / mu0 W KH  (non-magnetic H update)
//   Update_CoefHMagnetic  s t dt W KH        (magnetic H update)
//   Update_CoefHConformal s t dt / mu0 KH    (conformal H correction)
//   Update_CoefE          s t dt D KE        (E update)
extern float* Update_CoefH[3];
extern float* Update_CoefHMagnetic[3];
extern float* Update_CoefHConformal[3];
extern float* Update_CoefE[3];

// Allocates and fills the twelve coefficient arrays from the local grid,
// the PML inverse kappa arrays and the update time step.  Returns 1.
int Update_BuildCoefficients();
// Closes the field-DFT temporary file when it is still open, then frees
// the coefficient arrays.
void Update_FreeCoefficients();

// Share of thread t of b threads in the index range first .. last (both
// included): a contiguous block, the blocks of t = 0 .. b-1 in order cover
// every index exactly once.  lo > hi means an empty share.
inline void Update_ThreadShare(int first, int last, int t, int b, int* lo, int* hi) {
  const std::int64_t count = std::int64_t(last) - first + 1;
  if (count <= 0 || b <= 0) {
    *lo = first;
    *hi = first - 1;
    return;
  }
  *lo = first + int(std::int64_t(t) * count / b);
  *hi = first + int(std::int64_t(t + 1) * count / b) - 1;
}

// The x planes first .. first + count - 1 of one kernel sweep, handed out
// to the team's threads.  Each thread starts on its own contiguous block (the
// block of Update_ThreadShare, so a thread keeps its planes from one kernel
// to the next) and takes planes from its front; a thread whose block is done
// takes the last plane of the block with the most planes left.  Every plane
// is taken exactly once, whatever the team size and however late a thread
// starts, so a thread slowed by heavier rows or by another process no longer
// holds the whole team at the end of the sweep.
//
// Reset is called by one thread before the team starts; Next by the
// threads, with the team size given to Reset.
class Update_PlaneQueue {
 public:
  void Reset(int first, int count, int threads);
  // The next plane for thread t, or false when every plane is taken.
  bool Next(int t, int* plane);

 private:
  // lo in the low 32 bits, end (one past the last plane) in the high 32.
  struct alignas(64) Block {
    std::atomic<std::uint64_t> range{0};
  };
  static std::uint64_t Pack(std::uint32_t lo, std::uint32_t end) {
    return std::uint64_t(end) << 32 | lo;
  }
  // Takes the first (front) or the last plane of block b.
  bool Take(int b, bool front, int* plane);

  std::unique_ptr<Block[]> blocks_;
  int capacity_ = 0;
  int threads_ = 0;
  int first_ = 0;
};

// Pins the calling kernel thread t to the t-th CPU of the worker's
// placement when it has one (Host_CpuShare not empty); ends the job when
// pinning fails.  A thread already pinned to that CPU is left as it is.
void Update_PinKernelThread(int t);

// Conformal correction of H on the partially filled faces of
// Conformal_CellList; replaces the kernel's value there.  Does nothing with
// the scattered-field-only plane wave.  Returns the number of z-directed
// entries corrected.
int Conformal_CorrectH(int step, float*** hx, float*** hy, float*** hz);
// Scales E on the partially filled edges of Conformal_EdgeList by their open
// fraction.
void Conformal_ScaleE(int step);
// The conformal steps of the time loops: the H correction in the loop of
// non-magnetic materials only, the E scaling in conformal mode (-c 1) only.
void Conformal_UpdateH(int step, bool magnetic, float*** hx, float*** hy, float*** hz);
void Conformal_UpdateE(int step);
