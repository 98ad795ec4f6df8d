// The per-step running DFT of a box monitor: the snapshot copy of the box's
// E field and the four-wide accumulation with the running maximum of the
// accumulated E magnitude.
//
// Every array is one aligned data block of nx planes, each ny rows of
// nzPadded floats (nzPadded a multiple of 4), so that one plane is a whole
// number of aligned four-float groups; the padding floats hold 0 and stay 0.
#pragma once

// One box's arrays for one frequency.
struct BoxDftBlock {
  int nx = 0, ny = 0, nzPadded = 0;
  const float* snapshot[3] = {nullptr, nullptr, nullptr};  // Ex, Ey, Ez
  float* acc[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};  // re/im of Ex, Ey, Ez
};

// The x planes [begin, end) of thread t of T: an integer partition in which
// the last thread ends at nx, so every plane is taken exactly once.
void Field_in_Box_ThreadPlanes(int nx, int T, int t, int& begin, int& end);

// Copies row (i, j) of the field arrays, nz floats from z0 on, into row
// [i][j] of the snapshots for every i < nx, j < ny (an OpenMP team over i).
// threads <= 0 takes the run time's team size.
void Field_in_Box_SSE_Snapshot(float*** fx, float*** fy, float*** fz, int x0, int y0, int z0, int nx,
                               int ny, int nz, int nzPadded, float* sx, float* sy, float* sz,
                               int threads = 0);

// acc_re += cw x E, acc_im -= sw x E for the three components, then the
// largest sqrt of the sum of the six squared accumulators; *maxE takes
// the larger of its value and that maximum.  OpenMP team, each thread its
// planes of Field_in_Box_ThreadPlanes; one critical section per thread.
void Field_in_Box_SSE_Accumulate(const BoxDftBlock& b, float cw, float sw, float* maxE, int threads = 0);

// The same arithmetic, element by element in the same operation order, on
// one thread: the reference of the four-wide kernel.
void Field_in_Box_Scalar_Accumulate(const BoxDftBlock& b, float cw, float sw, float* maxE);
