/*
 * Keeps one box's running DFT going step by step: a snapshot first copies the field rows of the
 * box into aligned blocks, and an accumulate call then folds that snapshot into the six sums. The
 * two stages share nothing but the caller's arrays, so the snapshot has to be complete before the
 * accumulation of the same step reads it. Both accumulate routines raise the caller's maximum and
 * do not lower it, which leaves resetting it to the caller.
 */
#include "Field_in_Box_SSE.h"

#include <omp.h>
#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

void Field_in_Box_ThreadPlanes(int nx, int T, int t, int& begin, int& end) {
  // A count below 1 would divide by zero two lines on, so it is treated as a single thread.
  if (T < 1) T = 1;
  // The product is formed in 64 bits before the division. For nx = 10 and T = 4 the ranges are
  // [0,2), [2,5), [5,7) and [7,10); with nx = 2 and T = 4 two threads get an empty range.
  begin = int(int64_t(t) * nx / T);
  end = t == T - 1 ? nx : int(int64_t(t + 1) * nx / T);
}

void Field_in_Box_SSE_Snapshot(float*** fx, float*** fy, float*** fz, int x0, int y0, int z0, int nx,
                               int ny, int nz, int nzPadded, float* sx, float* sy, float* sz,
                               int threads) {
  const int team = threads > 0 ? threads : omp_get_max_threads();
  const std::size_t plane = std::size_t(ny) * std::size_t(nzPadded);
  const std::size_t bytes = std::size_t(nz) * sizeof(float);
#pragma omp parallel for schedule(static) num_threads(team) default(none) \
    shared(fx, fy, fz, sx, sy, sz, x0, y0, z0, nx, ny, nzPadded, plane, bytes)
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const std::size_t row = std::size_t(i) * plane + std::size_t(j) * std::size_t(nzPadded);
      // Copies nz floats, not nzPadded, so the padding at the row's end is left as the caller set
      // it.
      std::memcpy(sx + row, fx[x0 + i][y0 + j] + z0, bytes);
      std::memcpy(sy + row, fy[x0 + i][y0 + j] + z0, bytes);
      std::memcpy(sz + row, fz[x0 + i][y0 + j] + z0, bytes);
    }
}

void Field_in_Box_SSE_Accumulate(const BoxDftBlock& b, float cw, float sw, float* maxE, int threads) {
  const int team = threads > 0 ? threads : omp_get_max_threads();
  const std::size_t plane = std::size_t(b.ny) * std::size_t(b.nzPadded);
#pragma omp parallel num_threads(team) default(none) shared(b, cw, sw, maxE, plane)
  {
    int begin = 0, end = 0;
    // The split uses the size of the team actually running, which may be smaller than the one
    // requested; splitting by the request could leave planes without a thread.
    Field_in_Box_ThreadPlanes(b.nx, omp_get_num_threads(), omp_get_thread_num(), begin, end);
    const __m128 c = _mm_set1_ps(cw), s = _mm_set1_ps(sw);
    __m128 best = _mm_setzero_ps();
    for (int i = begin; i < end; ++i) {
      const std::size_t off = std::size_t(i) * plane;
      const float* ex = b.snapshot[0] + off;
      const float* ey = b.snapshot[1] + off;
      const float* ez = b.snapshot[2] + off;
      float* xr = b.acc[0] + off;
      float* xi = b.acc[1] + off;
      float* yr = b.acc[2] + off;
      float* yi = b.acc[3] + off;
      float* zr = b.acc[4] + off;
      float* zi = b.acc[5] + off;
      // The aligned loads and stores fault unless the arrays start on a 16-byte boundary and plane
      // is a multiple of 4.
      for (std::size_t q = 0; q < plane; q += 4) {
        const __m128 vx = _mm_load_ps(ex + q), vy = _mm_load_ps(ey + q), vz = _mm_load_ps(ez + q);
        const __m128 axr = _mm_add_ps(_mm_load_ps(xr + q), _mm_mul_ps(c, vx));
        const __m128 axi = _mm_sub_ps(_mm_load_ps(xi + q), _mm_mul_ps(s, vx));
        const __m128 ayr = _mm_add_ps(_mm_load_ps(yr + q), _mm_mul_ps(c, vy));
        const __m128 ayi = _mm_sub_ps(_mm_load_ps(yi + q), _mm_mul_ps(s, vy));
        const __m128 azr = _mm_add_ps(_mm_load_ps(zr + q), _mm_mul_ps(c, vz));
        const __m128 azi = _mm_sub_ps(_mm_load_ps(zi + q), _mm_mul_ps(s, vz));
        _mm_store_ps(xr + q, axr);
        _mm_store_ps(xi + q, axi);
        _mm_store_ps(yr + q, ayr);
        _mm_store_ps(yi + q, ayi);
        _mm_store_ps(zr + q, azr);
        _mm_store_ps(zi + q, azi);
        __m128 m = _mm_mul_ps(axr, axr);
        m = _mm_add_ps(m, _mm_mul_ps(axi, axi));
        m = _mm_add_ps(m, _mm_mul_ps(ayr, ayr));
        m = _mm_add_ps(m, _mm_mul_ps(ayi, ayi));
        m = _mm_add_ps(m, _mm_mul_ps(azr, azr));
        m = _mm_add_ps(m, _mm_mul_ps(azi, azi));
        best = _mm_max_ps(best, m);
      }
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, best);
    // The square root is taken once, on the largest of the four lanes, since it does not change
    // which sum is largest.
    const float top = std::sqrt(std::max(std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3])), 0.0f));
    if (top > *maxE) {
#pragma omp critical(field_in_box_max)
      if (top > *maxE) *maxE = top;
    }
  }
}

void Field_in_Box_Scalar_Accumulate(const BoxDftBlock& b, float cw, float sw, float* maxE) {
  const std::size_t count = std::size_t(b.nx) * std::size_t(b.ny) * std::size_t(b.nzPadded);
  float best = 0.0f;
  for (std::size_t q = 0; q < count; ++q) {
    float a[6];
    for (int c = 0; c < 3; ++c) {
      const float e = b.snapshot[c][q];
      const float re = cw * e, im = sw * e;
      // The new sums are kept in a as well as stored, so the magnitude below includes this step.
      a[2 * c] = b.acc[2 * c][q] + re;
      a[2 * c + 1] = b.acc[2 * c + 1][q] - im;
      b.acc[2 * c][q] = a[2 * c];
      b.acc[2 * c + 1][q] = a[2 * c + 1];
    }
    float m = a[0] * a[0];
    for (int k = 1; k < 6; ++k) m = m + a[k] * a[k];
    best = std::max(best, m);
  }
  const float top = std::sqrt(best);
  if (top > *maxE) *maxE = top;
}
