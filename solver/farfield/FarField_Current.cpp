/*
 * Accumulates running Fourier sums of the tangential fields on the box faces, in four complex
 * values per face point and frequency. A time step first averages the staggered E and H fields
 * onto the face points, then multiplies these samples by a phase factor per frequency and adds
 * them with signs that depend on the face. The 3-D step uses threaded SSE code, the 2-D step plain
 * loops over the shared arrays. Both raise the per-frequency maxima in FarField_Conv_A and
 * FarField_Conv_B, and two predicates pick out window boundaries of periodic runs.
 */
#include "FarField_Current.h"

#include <omp.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FarField.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Run_Values.h"
#include "update/Field_Arrays.h"

// Neighbouring ranges share their bound, so no row is skipped or handled twice: G = 10 and T = 4
// give 0-2, 2-5, 5-7 and 7-10, ends excluded. The 64-bit product keeps t * G from overflowing.
void FarField_ThreadRows(int G, int T, int t, int& begin, int& end) {
  if (T < 1) T = 1;
  begin = int(int64_t(t) * G / T);
  end = int(int64_t(t + 1) * G / T);
}

// Both factors are M * window * exp(-i * theta). The E angle is half a step later because E and H
// are staggered in time; one shared angle would skew their relative phase. With f * dt = 0.001 and
// n = 250, thetaH is pi / 2 and pH about (0, -M * window).
void FarField_PhaseFactors(float f, int n, float dt, int M, float window, FloatComplex& pE,
                           FloatComplex& pH) {
  const float thetaE = float(double(f) * Solver_TwoPi * (double(n) + 0.5) * double(dt));
  const float thetaH = float(double(f) * Solver_TwoPi * double(n) * double(dt));
  const float m = float(M);
  pE = FloatComplex((std::cos(thetaE) * m) * window, (std::sin(thetaE) * (-m)) * window);
  pH = FloatComplex((std::cos(thetaH) * m) * window, (std::sin(thetaH) * (-m)) * window);
}

// Packs the held faces from the front, so blocks[k] need not be face k and users must read b.face.
// The pointers are borrowed from the global arrays and go stale when those are reallocated.
int FarField_HeldFaces(FarField_FaceBlock blocks[6]) {
  int count = 0;
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face] || !FarField_Face_Current[face][0]) continue;
    const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
    FarField_FaceBlock& b = blocks[count++];
    b = FarField_FaceBlock{};
    b.face = face;
    // Counts cells between nodes: low 3 and high 7 give 4 rows. An inverted range becomes empty.
    b.rows = FarField_Box_LocalHigh[u] - FarField_Box_LocalLow[u];
    b.cols = FarField_Box_LocalHigh[v] - FarField_Box_LocalLow[v];
    if (b.rows < 0) b.rows = 0;
    if (b.cols < 0) b.cols = 0;
    for (int c = 0; c < 4; ++c) {
      b.sample[c] = FarField_Face_Sample[face][c];
      b.acc[c] = FarField_Face_Current[face][c];
    }
  }
  return count;
}

namespace {

// Local node (i, j, k) of a face point: plane p along the normal a, outer
// index o along u, inner index q along v.
struct FacePoint {
  int a, u, v;
  void at(int p, int o, int q, int& i, int& j, int& k) const {
    int idx[3];
    idx[a] = p;
    idx[u] = o;
    idx[v] = q;
    i = idx[0];
    j = idx[1];
    k = idx[2];
  }
};

inline float fieldAt(float*** f, const FacePoint& fp, int p, int o, int q) {
  int i, j, k;
  fp.at(p, o, q, i, j, k);
  return f[i][j][k];
}

// The signs of the four updates of a face: minus faces add the products
// to A0 and A3 and subtract them from A1 and A2; plus faces the reverse.
template <bool Minus>
void accumulateFaceSSE(const FarField_FaceBlock& b, int fi, __m128 pE, __m128 pH, int T, int t,
                       __m128& bestJ, __m128& bestM) {
  int begin = 0, end = 0;
  FarField_ThreadRows(b.rows, T, t, begin, end);
  const int L = FarField_RowLength(b.cols);
  for (int r = begin; r < end; ++r) {
    const float* eu = b.sample[0][r];
    const float* ev = b.sample[1][r];
    const float* hu = b.sample[2][r];
    const float* hv = b.sample[3][r];
    float* a0 = reinterpret_cast<float*>(b.acc[0][fi][r]);
    float* a1 = reinterpret_cast<float*>(b.acc[1][fi][r]);
    float* a2 = reinterpret_cast<float*>(b.acc[2][fi][r]);
    float* a3 = reinterpret_cast<float*>(b.acc[3][fi][r]);
    for (int v = 0; v < L; v += 2) {
      // (s[v], s[v], s[v + 1], s[v + 1]) of each sample row.
      const __m128 sEu = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(eu + v)));
      const __m128 sEv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(ev + v)));
      const __m128 sHu = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(hu + v)));
      const __m128 sHv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(hv + v)));
      // Each sample is repeated, so (s0, s0, s1, s1) times (re, im, re, im) gives two complex
      // products at once.
      const __m128 tHv = _mm_mul_ps(_mm_unpacklo_ps(sHv, sHv), pH);
      const __m128 tHu = _mm_mul_ps(_mm_unpacklo_ps(sHu, sHu), pH);
      const __m128 tEv = _mm_mul_ps(_mm_unpacklo_ps(sEv, sEv), pE);
      const __m128 tEu = _mm_mul_ps(_mm_unpacklo_ps(sEu, sEu), pE);
      // A complex element is two floats, hence 2 * v. The aligned loads and stores need every
      // accumulator row to start on a 16-byte boundary.
      const int o = 2 * v;
      __m128 x0 = _mm_load_ps(a0 + o), x1 = _mm_load_ps(a1 + o);
      __m128 x2 = _mm_load_ps(a2 + o), x3 = _mm_load_ps(a3 + o);
      // With a, u, v right-handed and n pointing out of the box, these are the u and v parts of n
      // x H in A0, A1 and of -n x E in A2, A3. For n = -a that is (Hv, -Hu) and (-Ev, Eu).
      if (Minus) {
        x0 = _mm_add_ps(x0, tHv);
        x1 = _mm_sub_ps(x1, tHu);
        x2 = _mm_sub_ps(x2, tEv);
        x3 = _mm_add_ps(x3, tEu);
      } else {
        x0 = _mm_sub_ps(x0, tHv);
        x1 = _mm_add_ps(x1, tHu);
        x2 = _mm_add_ps(x2, tEv);
        x3 = _mm_sub_ps(x3, tEu);
      }
      _mm_store_ps(a0 + o, x0);
      _mm_store_ps(a1 + o, x1);
      _mm_store_ps(a2 + o, x2);
      _mm_store_ps(a3 + o, x3);
      // Lane-wise squares of the two accumulators added, then the
      // neighbouring (re, im) lanes: |A0|^2 + |A1|^2 of both elements.
      const __m128 qJ = _mm_add_ps(_mm_mul_ps(x0, x0), _mm_mul_ps(x1, x1));
      const __m128 qM = _mm_add_ps(_mm_mul_ps(x2, x2), _mm_mul_ps(x3, x3));
      // A0 = 3 and A1 = 4i give qJ lanes 9 and 16; adding the swapped lanes gives 25 in both. No
      // root is taken.
      bestJ = _mm_max_ps(bestJ, _mm_add_ps(qJ, _mm_shuffle_ps(qJ, qJ, _MM_SHUFFLE(2, 3, 0, 1))));
      bestM = _mm_max_ps(bestM, _mm_add_ps(qM, _mm_shuffle_ps(qM, qM, _MM_SHUFFLE(2, 3, 0, 1))));
    }
  }
}

inline float foldMax(__m128 x) {
  alignas(16) float l[4];
  _mm_store_ps(l, x);
  return std::max(std::max(l[0], l[1]), std::max(l[2], l[3]));
}

}  // namespace

// Averages the staggered fields to the centre of each face cell. Eu already lies midway along u,
// so only its v neighbours are averaged; Ev is the reverse. H lies half a cell to either side of
// the plane, hence the blend of p - 1 and p. Reads go one node past the last row and column, so
// those field values must be current.
void FarField_SampleFace3D(const FarField_FaceBlock& b, float*** const fields[6], int p, const int low[3],
                           float w0, float w1, int threads) {
  const FacePoint fp{FarField_FaceAxis(b.face), FarField_FaceAxisU(b.face), FarField_FaceAxisV(b.face)};
  float*** const Eu = fields[fp.u];
  float*** const Ev = fields[fp.v];
  float*** const Hu = fields[3 + fp.u];
  float*** const Hv = fields[3 + fp.v];
  const int lowU = low[fp.u], lowV = low[fp.v];
  const int team = threads > 0 ? threads : omp_get_max_threads();
  const int rows = b.rows, cols = b.cols;
#pragma omp parallel for schedule(static) num_threads(team) default(none) \
    shared(b, fp, Eu, Ev, Hu, Hv, p, lowU, lowV, w0, w1, rows, cols)
  for (int r = 0; r < rows; ++r) {
    const int o = lowU + r;
    float* su = b.sample[0][r];
    float* sv = b.sample[1][r];
    float* tu = b.sample[2][r];
    float* tv = b.sample[3][r];
    for (int c = 0; c < cols; ++c) {
      const int q = lowV + c;
      su[c] = (fieldAt(Eu, fp, p, o, q) + fieldAt(Eu, fp, p, o, q + 1)) * 0.5f;
      sv[c] = (fieldAt(Ev, fp, p, o, q) + fieldAt(Ev, fp, p, o + 1, q)) * 0.5f;
      // The weights must contain the averaging 0.5: with w0 = w1 = 0.25 a uniform H of 1 gives 2 *
      // 0.25 + 2 * 0.25 = 1.
      tu[c] = (fieldAt(Hu, fp, p - 1, o, q) + fieldAt(Hu, fp, p - 1, o + 1, q)) * w0 +
              (fieldAt(Hu, fp, p, o, q) + fieldAt(Hu, fp, p, o + 1, q)) * w1;
      tv[c] = (fieldAt(Hv, fp, p - 1, o, q) + fieldAt(Hv, fp, p - 1, o, q + 1)) * w0 +
              (fieldAt(Hv, fp, p, o, q) + fieldAt(Hv, fp, p, o, q + 1)) * w1;
    }
  }
}

// Adds whatever samples the blocks now hold, so they must be sampled first, and a second call for
// the same step would count it twice.
void FarField_AccumulateSSE(const FarField_FaceBlock* blocks, int count, int fi, const FloatComplex& pE,
                            const FloatComplex& pH, float* convA, float* convB, int threads) {
  const int team = threads > 0 ? threads : omp_get_max_threads();
  const __m128 vE = _mm_setr_ps(pE.re, pE.im, pE.re, pE.im);
  const __m128 vH = _mm_setr_ps(pH.re, pH.im, pH.re, pH.im);
#pragma omp parallel num_threads(team) default(none) shared(blocks, count, fi, vE, vH, convA, convB)
  {
    // OpenMP may grant fewer threads than requested; dividing the rows by the requested number
    // would then leave some out.
    const int T = omp_get_num_threads(), t = omp_get_thread_num();
    __m128 bestJ = _mm_setzero_ps(), bestM = _mm_setzero_ps();
    for (int k = 0; k < count; ++k) {
      if (blocks[k].face % 2 == 0)
        accumulateFaceSSE<true>(blocks[k], fi, vE, vH, T, t, bestJ, bestM);
      else
        accumulateFaceSSE<false>(blocks[k], fi, vE, vH, T, t, bestJ, bestM);
    }
    const float mJ = foldMax(bestJ), mM = foldMax(bestM);
#pragma omp critical(farfield_convergence)
    {
      if (mJ > convA[fi]) convA[fi] = mJ;
      if (mM > convB[fi]) convB[fi] = mM;
    }
  }
}

void FarField_AccumulateScalar(const FarField_FaceBlock* blocks, int count, int fi, const FloatComplex& pE,
                               const FloatComplex& pH, float* convA, float* convB) {
  float mJ = 0.0f, mM = 0.0f;
  for (int k = 0; k < count; ++k) {
    const FarField_FaceBlock& b = blocks[k];
    const bool minus = b.face % 2 == 0;
    const int L = FarField_RowLength(b.cols);
    for (int r = 0; r < b.rows; ++r)
      for (int v = 0; v < L; ++v) {
        const FloatComplex tHv = pH.timesFloat(b.sample[3][r][v]);
        const FloatComplex tHu = pH.timesFloat(b.sample[2][r][v]);
        const FloatComplex tEv = pE.timesFloat(b.sample[1][r][v]);
        const FloatComplex tEu = pE.timesFloat(b.sample[0][r][v]);
        FloatComplex& x0 = b.acc[0][fi][r][v];
        FloatComplex& x1 = b.acc[1][fi][r][v];
        FloatComplex& x2 = b.acc[2][fi][r][v];
        FloatComplex& x3 = b.acc[3][fi][r][v];
        if (minus) {
          x0.addAssign(tHv);
          x1.subtractAssign(tHu);
          x2.subtractAssign(tEv);
          x3.addAssign(tEu);
        } else {
          x0.subtractAssign(tHv);
          x1.addAssign(tHu);
          x2.addAssign(tEv);
          x3.subtractAssign(tEu);
        }
        // Real squares are paired before imaginary ones, as in the SSE lanes, because float sums
        // depend on the order.
        const float j = (x0.re * x0.re + x1.re * x1.re) + (x0.im * x0.im + x1.im * x1.im);
        const float m = (x2.re * x2.re + x3.re * x3.re) + (x2.im * x2.im + x3.im * x3.im);
        mJ = std::max(mJ, j);
        mM = std::max(mM, m);
      }
  }
  if (mJ > convA[fi]) convA[fi] = mJ;
  if (mM > convB[fi]) convB[fi] = mM;
}

// Samples each held face once and reuses the samples for every frequency. The phases expect E at n
// + 0.5 and H at n time steps, so the call belongs where both fields stand at those times.
void FarField_AccumulateStep3D(int n, int M, int threads) {
  FarField_FaceBlock blocks[6];
  const int count = FarField_HeldFaces(blocks);
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  for (int k = 0; k < count; ++k) {
    const int face = blocks[k].face, a = FarField_FaceAxis(face);
    const int p = face % 2 == 0 ? FarField_Box_LocalLow[a] : FarField_Box_LocalHigh[a];
    FarField_SampleFace3D(blocks[k], fields, p, FarField_Box_LocalLow, FarField_Face_Weight[face][0],
                          FarField_Face_Weight[face][1], threads);
  }
  const int F = FarField_Freq_Count;
  // Shorter arrays would be indexed past their end, so the sums are then left unchanged although
  // the samples are already new.
  if (int(FarField_Conv_A.size()) < F || int(FarField_Conv_B.size()) < F) return;
  for (int fi = 0; fi < F; ++fi) {
    FloatComplex pE, pH;
    FarField_PhaseFactors(FarField_Request.freqList[std::size_t(fi)], n, Case_TimeStep, M, Source_WindowFactor,
                          pE, pH);
    FarField_AccumulateSSE(blocks, count, fi, pE, pH, FarField_Conv_A.data(), FarField_Conv_B.data(), threads);
  }
}

void FarField_AccumulateStep2D(int n, int M) {
  // Averaging factors: in-plane neighbours are averaged (E 0.5, H 1 with
  // the face weights' 0.5), neighbours along the collapsed axis summed.
  float alpha[3] = {0.5f, 0.5f, 0.5f}, beta[3] = {1.0f, 1.0f, 1.0f};
  // For a uniform field of 1, and face weights adding up to 0.5, neighbours in the plane give 1
  // and neighbours along the collapsed axis give 2. A flat axis outside 0 to 2 leaves the in-plane
  // factors everywhere.
  if (Case_FlatAxis >= 0 && Case_FlatAxis < 3) {
    alpha[Case_FlatAxis] = 1.0f;
    beta[Case_FlatAxis] = 2.0f;
  }
  float*** const fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
  struct Range {
    int face, p, rows, cols;
  };
  Range ranges[6];
  int count = 0;
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face] || !FarField_Face_Current[face][0]) continue;
    const FacePoint fp{FarField_FaceAxis(face), FarField_FaceAxisU(face), FarField_FaceAxisV(face)};
    const int p = face % 2 == 0 ? FarField_Box_LocalLow[fp.a] : FarField_Box_LocalHigh[fp.a];
    // The extend flag can widen the range beyond the 3-D one: low 0, high 0 and flag 1 still give
    // one row. The sample and accumulator arrays must be sized for it.
    const int rows = std::max(0, FarField_Box_LocalHigh[fp.u] + Grid_AxisExtendFlags[fp.u] - FarField_Box_LocalLow[fp.u]);
    const int cols = std::max(0, FarField_Box_LocalHigh[fp.v] + Grid_AxisExtendFlags[fp.v] - FarField_Box_LocalLow[fp.v]);
    ranges[count++] = {face, p, rows, cols};
    float*** const Eu = fields[fp.u];
    float*** const Ev = fields[fp.v];
    float*** const Hu = fields[3 + fp.u];
    float*** const Hv = fields[3 + fp.v];
    const float w0 = FarField_Face_Weight[face][0], w1 = FarField_Face_Weight[face][1];
    for (int r = 0; r < rows; ++r) {
      const int o = FarField_Box_LocalLow[fp.u] + r;
      for (int c = 0; c < cols; ++c) {
        const int q = FarField_Box_LocalLow[fp.v] + c;
        FarField_Face_Sample[face][0][r][c] =
            (fieldAt(Eu, fp, p, o, q) + fieldAt(Eu, fp, p, o, q + 1)) * alpha[fp.v];
        FarField_Face_Sample[face][1][r][c] =
            (fieldAt(Ev, fp, p, o, q) + fieldAt(Ev, fp, p, o + 1, q)) * alpha[fp.u];
        FarField_Face_Sample[face][2][r][c] =
            ((fieldAt(Hu, fp, p - 1, o, q) + fieldAt(Hu, fp, p - 1, o + 1, q)) * w0 +
             (fieldAt(Hu, fp, p, o, q) + fieldAt(Hu, fp, p, o + 1, q)) * w1) *
            beta[fp.u];
        FarField_Face_Sample[face][3][r][c] =
            ((fieldAt(Hv, fp, p - 1, o, q) + fieldAt(Hv, fp, p - 1, o, q + 1)) * w0 +
             (fieldAt(Hv, fp, p, o, q) + fieldAt(Hv, fp, p, o, q + 1)) * w1) *
            beta[fp.v];
      }
    }
  }
  const int F = FarField_Freq_Count;
  if (int(FarField_Conv_A.size()) < F || int(FarField_Conv_B.size()) < F) return;
  for (int fi = 0; fi < F; ++fi) {
    // No quarter-period offset is added to the angles of the components
    // combined along the collapsed axis: such a term (1/(4f) seconds added
    // to an angle in radians) lies far below the angle's float resolution
    // and would change nothing.
    FloatComplex pE, pH;
    FarField_PhaseFactors(FarField_Request.freqList[std::size_t(fi)], n, Case_TimeStep, M, Source_WindowFactor,
                          pE, pH);
    for (int k = 0; k < count; ++k) {
      const Range& g = ranges[k];
      const bool minus = g.face % 2 == 0;
      float** const* s = FarField_Face_Sample[g.face];
      FloatComplex*** const* A = FarField_Face_Current[g.face];
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c) {
          FloatComplex& x0 = A[0][fi][r][c];
          FloatComplex& x1 = A[1][fi][r][c];
          FloatComplex& x2 = A[2][fi][r][c];
          FloatComplex& x3 = A[3][fi][r][c];
          if (minus) {
            x0.addAssign(pH.timesFloat(s[3][r][c]));
            x1.subtractAssign(pH.timesFloat(s[2][r][c]));
            x2.subtractAssign(pE.timesFloat(s[1][r][c]));
            x3.addAssign(pE.timesFloat(s[0][r][c]));
          } else {
            x0.subtractAssign(pH.timesFloat(s[3][r][c]));
            x1.addAssign(pH.timesFloat(s[2][r][c]));
            x2.addAssign(pE.timesFloat(s[1][r][c]));
            x3.subtractAssign(pE.timesFloat(s[0][r][c]));
          }
          const float m0 = x0.magnitude(), m1 = x1.magnitude(), m2 = x2.magnitude(), m3 = x3.magnitude();
          // Unlike the 3-D path this takes the root: components 3 and 4 give 5 here and 25 there,
          // so the two paths' maxima are on different scales.
          const float mJ = std::sqrt(m0 * m0 + m1 * m1);
          const float mM = std::sqrt(m2 * m2 + m3 * m3);
          FarField_Conv_A[std::size_t(fi)] = std::max(mJ, FarField_Conv_A[std::size_t(fi)]);
          FarField_Conv_B[std::size_t(fi)] = std::max(mM, FarField_Conv_B[std::size_t(fi)]);
        }
    }
  }
}

// True at multiples of W past the start step once enough windows have gone by; it changes no state
// itself. With W = 100, Conv_MinPeriods = 3 and start step 0, n = 300 fails because 299 / 100 = 2,
// and n = 400 is the first hit.
bool FarField_PeriodicRestart3D(int n) {
  const int W = Conv_WindowSteps;
  if (!Source_Periodic || W <= 0 || FarField_Request.enabled != 1) return false;
  return n > Conv_StartStep && n / W == (n - 1) / W + 1 && (n - 1) / W >= Conv_MinPeriods;
}

// Tests n + 1 where the 3-D form tests n, so the boundary comes one step earlier: with the same
// numbers the first hit is n = 399.
bool FarField_PeriodicRestart2D(int n) {
  const int W = Conv_WindowSteps;
  if (!Source_Periodic || W <= 0 || FarField_Request.enabled != 1) return false;
  return n > Conv_StartStep && (n + 1) / W == n / W + 1 && n / W >= Conv_MinPeriods;
}
