#include "FarField_Eval.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FarField.h"
#include "FarField_Current.h"
#include "FarField_Directions.h"
#include "FarField_MonoRCS.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"

namespace {

// Face bit of each face in face order x-, x+, y-, y+, z-, z+.
constexpr int kFaceBit[6] = {0, 3, 1, 4, 2, 5};

int axisSamples(int a) { return FarField_Face_Samples[a]; }

const float* localWidths(int a) {
  return a == 0 ? Local_CellWidthX : a == 1 ? Local_CellWidthY : Local_CellWidthZ;
}
const float* gridNodes(int a) { return a == 0 ? Grid_NodeX : a == 1 ? Grid_NodeY : Grid_NodeZ; }

bool pairHeld(int a) { return FarField_Face_Flag[2 * a] == 1 || FarField_Face_Flag[2 * a + 1] == 1; }

// ---- face preparation ----

// The aperture value of each slot pair of a face: which accumulator and
// with which sign (1 keeps, -1 negates).
struct ApertureSlot {
  int component;
  int sign;
};
constexpr ApertureSlot kApertureSlots[6][4] = {
    {{3, 1}, {2, -1}, {1, -1}, {0, 1}},   // x-
    {{3, -1}, {2, 1}, {1, 1}, {0, -1}},   // x+
    {{2, -1}, {3, 1}, {0, 1}, {1, -1}},   // y-
    {{2, 1}, {3, -1}, {0, -1}, {1, 1}},   // y+
    {{3, 1}, {2, -1}, {1, -1}, {0, 1}},   // z-
    {{3, -1}, {2, 1}, {1, 1}, {0, -1}}};  // z+

void prepareFace(int face, int fi) {
  const FarField_RequestRecord& q = FarField_Request;
  const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
  const int rows = axisSamples(u), cols = axisSamples(v);
  const float* Wu = localWidths(u) + FarField_Box_LocalLow[u];
  const float* Wv = localWidths(v) + FarField_Box_LocalLow[v];
  const bool aperture = ((q.faceBits >> kFaceBit[face]) & 1) && FarField_Face_Flag[face] == 1 && !Case_Is2D;
  const bool upper = face % 2 == 1;
  FloatComplex** A[4];
  for (int c = 0; c < 4; ++c) A[c] = FarField_Face_Current[face][c][fi];
  for (int j = 0; j < rows; ++j) {
    double rowSum = 0.0;
    for (int k = 0; k < cols; ++k) {
      const float dA = Wu[j] * Wv[k];
      FloatComplex& a0 = A[0][j][k];
      FloatComplex& a1 = A[1][j][k];
      FloatComplex& a2 = A[2][j][k];
      FloatComplex& a3 = A[3][j][k];
      if (aperture) {
        const FloatComplex value[4] = {a0, a1, a2, a3};
        for (int s = 0; s < 4; ++s) {
          const ApertureSlot& slot = kApertureSlots[face][s];
          const FloatComplex w = slot.sign < 0 ? value[slot.component].negated() : value[slot.component];
          FarField_Face_Aperture[face][2 * s][fi][j][k] = w.magnitude();
          FarField_Face_Aperture[face][2 * s + 1][fi][j][k] = w.phase() * Solver_RadToDegF;
        }
      }
      const FloatComplex t = upper ? a3.times(a0.conjugate()).minus(a2.times(a1.conjugate()))
                                   : a2.times(a1.conjugate()).minus(a3.times(a0.conjugate()));
      const FloatComplex p = t.timesDouble(0.5).timesFloat(dA);
      rowSum += double(p.re);
      const double d = Solver_Eta0 * double(dA);
      a0.scaleByDouble(d);
      a1.scaleByDouble(d);
      a2.scaleByFloat(dA);
      a3.scaleByFloat(dA);
    }
    FarField_Box_Power[fi] = rowSum + FarField_Box_Power[fi];
  }
}

// ---- radiation integral ----

struct Scratch {
  FloatComplex* column[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
std::vector<Scratch> g_scratch;

// The sums of every face row of one direction, before the prefactors: Re,
// Im of the theta sum, then of the phi sum, row j of face f at
// 4 (f g_rowsPerFace + j).  A row's sum does not depend on which thread
// takes it, and the rows are added in this order whatever the team: the
// far field is the same for any thread count.
std::vector<float> g_rowSums;
int g_rowsPerFace = 0;

// The widest padded column count of the held pairs.
int widestColumns() {
  int n = 0;
  for (int a = 0; a < 3; ++a)
    if (pairHeld(a)) n = std::max(n, FarField_RowLength(axisSamples((a + 2) % 3)));
  return n;
}

inline FloatComplex phaseOf(float x, float k) {
  const float angle = x * k;
  return FloatComplex(std::cos(angle), std::sin(angle));
}

// The symmetry planes and the phase values of one axis.
struct AxisPhase {
  float k = 0.0f;    // wave-vector component
  float ref = 0.0f;  // reference coordinate
  float low = 0.0f, high = 0.0f;
  int mLow = 0, mHigh = 0;
};

// Image-sum (S) and image-difference (D) factors at coordinate s; the
// images in the low and the high plane as asked.
inline void axisFactors(const AxisPhase& P, float s, bool useLow, bool useHigh, FloatComplex& S,
                        FloatComplex& D) {
  const FloatComplex e = phaseOf(s - P.ref, P.k);
  S = e;
  D = e;
  if (useLow && P.mLow != 0) {
    const FloatComplex i = phaseOf((2.0f * P.low - P.ref) - s, P.k).timesInt(P.mLow);
    S = S.plus(i);
    D = D.minus(i);
  }
  if (useHigh && P.mHigh != 0) {
    const FloatComplex i = phaseOf((2.0f * P.high - P.ref) - s, P.k).timesInt(P.mHigh);
    S = S.plus(i);
    D = D.minus(i);
  }
}

// Two complex products at once: (a0, a1) x (b0, b1).
inline __m128 cmul(__m128 a, __m128 b) {
  const __m128 bRe = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 bIm = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
  const __m128 aSwap = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_addsub_ps(_mm_mul_ps(a, bRe), _mm_mul_ps(aSwap, bIm));
}
// Both lanes times one complex value (re, im).
inline __m128 cmulScalar(__m128 a, const FloatComplex& r) {
  const __m128 aSwap = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_addsub_ps(_mm_mul_ps(a, _mm_set1_ps(r.re)), _mm_mul_ps(aSwap, _mm_set1_ps(r.im)));
}

}  // namespace

namespace {

// The box power of a half space is doubled for each mirrored axis.
void doubleBoxPowerForMirrors(int fi) {
  const FarField_RequestRecord& q = FarField_Request;
  for (int a = 0; a < 3; ++a)
    if (q.symmetry[2 * a] != 0 || q.symmetry[2 * a + 1] != 0) FarField_Box_Power[fi] *= 2.0;
}

// Prepares every frequency's faces and sums each box power on process 0
// (one reduction per frequency, then a barrier), whichever preparation.
void prepareEveryFrequency(void (*prepareAt)(int)) {
  const int F = FarField_Freq_Count;
  for (int fi = 0; fi < F; ++fi) {
    prepareAt(fi);
    double unused = 0.0;
    Comm_Reduce(&FarField_Box_Power[fi], &unused, 1, MPI_DOUBLE, MPI_SUM, 0, Mpi_ActiveComm);
  }
  Comm_Barrier(Mpi_ActiveComm);
}

}  // namespace

void FarField_PrepareFacesAt(int fi) {
  for (int face = 0; face < 6; ++face)
    if (FarField_Face_Flag[face] == 1) prepareFace(face, fi);
  doubleBoxPowerForMirrors(fi);
}

void FarField_PrepareFaces() { prepareEveryFrequency(FarField_PrepareFacesAt); }

namespace {

// The down-sampled preparation of the pair of faces of normal axis a at
// frequency fi: the fine currents integrated onto the coarse samples, the
// power from the fine samples, the aperture values of the coarse samples.
void prepareDownSampledPair(int a, int fi, const float tol[3]) {
  const FarField_RequestRecord& q = FarField_Request;
  const int u = (a + 1) % 3, v = (a + 2) % 3;
  const bool Du = q.downSamplingFlags[u] != 0, Dv = q.downSamplingFlags[v] != 0;
  const int Lu = FarField_Box_LocalLow[u], Hu = FarField_Box_LocalHigh[u];
  const int Lv = FarField_Box_LocalLow[v], Hv = FarField_Box_LocalHigh[v];
  const int Su = axisSamples(u), Sv = axisSamples(v);
  const float* nodeU = u == 0 ? Local_NodeX : u == 1 ? Local_NodeY : Local_NodeZ;
  const float* nodeV = v == 0 ? Local_NodeX : v == 1 ? Local_NodeY : Local_NodeZ;
  const float* coarseU = FarField_Face_Node[u];
  const float* coarseV = FarField_Face_Node[v];
  const double stepU = FarField_Sample_Step[u], stepV = FarField_Sample_Step[v];
  const float* Wu = localWidths(u);
  const float* Wv = localWidths(v);
  const std::size_t width = std::size_t(Sv) + 1;
  const std::size_t cells = (std::size_t(Su) + 1) * width;
  bool present[2];
  std::vector<FloatComplex> T[2][4];
  for (int side = 0; side < 2; ++side) {
    present[side] = FarField_Face_Flag[2 * a + side] == 1;
    if (present[side])
      for (auto& t : T[side]) t.assign(cells, FloatComplex());
  }
  // Overlap of fine cell p with coarse sample m along an axis, or a
  // negative value when they do not overlap by more than the tolerance.
  auto overlap = [](const float* fine, const float* coarse, int p, int m, float t) {
    const float fl = fine[p], fh = fine[p + 1], cl = coarse[m], ch = coarse[m + 1];
    if (!(fl <= ch - t && cl + t <= fh)) return -1.0f;
    return std::min(ch, fh) - std::max(cl, fl);
  };
  auto add = [&](int r, int s, std::size_t at, double w) {
    for (int side = 0; side < 2; ++side) {
      if (!present[side]) continue;
      const int face = 2 * a + side;
      for (int c = 0; c < 4; ++c)
        T[side][c][at].addAssign(FarField_Face_Current[face][c][fi][r][s].timesDouble(w));
    }
  };
  // Resampling.
  for (int p = Lu; p < Hu; ++p)
    for (int qq = Lv; qq < Hv; ++qq) {
      const int r = p - Lu, s = qq - Lv;
      if (!Du && Dv) {
        for (int j = 0; j < Sv; ++j) {
          const float o = overlap(nodeV, coarseV, qq, j, tol[v]);
          if (o < 0.0f) continue;
          add(r, s, std::size_t(r) * width + std::size_t(j), double(o) / stepV);
        }
      } else if (Du && !Dv) {
        for (int i = 0; i < Su; ++i) {
          const float o = overlap(nodeU, coarseU, p, i, tol[u]);
          if (o < 0.0f) continue;
          add(r, s, std::size_t(i) * width + std::size_t(s), double(o) / stepU);
        }
      } else {
        for (int i = 0; i < Su; ++i) {
          const float ou = overlap(nodeU, coarseU, p, i, tol[u]);
          if (ou < 0.0f) continue;
          for (int j = 0; j < Sv; ++j) {
            const float ov = overlap(nodeV, coarseV, qq, j, tol[v]);
            if (ov < 0.0f) continue;
            add(r, s, std::size_t(i) * width + std::size_t(j), double(ou) * double(ov) / (stepU * stepV));
          }
        }
      }
    }
  // Power through the faces from the fine samples, before the write-back.
  for (int side = 0; side < 2; ++side) {
    if (!present[side]) continue;
    const int face = 2 * a + side;
    const bool upper = side == 1;
    for (int r = 0; r < Hu - Lu; ++r) {
      double rowSum = 0.0;
      for (int s = 0; s < Hv - Lv; ++s) {
        const float dA = Wu[Lu + r] * Wv[Lv + s];
        const FloatComplex& a0 = FarField_Face_Current[face][0][fi][r][s];
        const FloatComplex& a1 = FarField_Face_Current[face][1][fi][r][s];
        const FloatComplex& a2 = FarField_Face_Current[face][2][fi][r][s];
        const FloatComplex& a3 = FarField_Face_Current[face][3][fi][r][s];
        const FloatComplex t = upper ? a3.times(a0.conjugate()).minus(a2.times(a1.conjugate()))
                                     : a2.times(a1.conjugate()).minus(a3.times(a0.conjugate()));
        rowSum += double(t.timesDouble(0.5).timesFloat(dA).re);
      }
      FarField_Box_Power[fi] = rowSum + FarField_Box_Power[fi];
    }
  }
  // Write-back: aperture values (coarse mean fields), then the currents
  // integrated over the sample.
  for (int i = 0; i < Su; ++i)
    for (int j = 0; j < Sv; ++j) {
      const std::size_t at = std::size_t(i) * width + std::size_t(j);
      for (int side = 0; side < 2; ++side) {
        const int face = 2 * a + side;
        if (!present[side] || !((q.faceBits >> kFaceBit[face]) & 1)) continue;
        const FloatComplex value[4] = {T[side][0][at], T[side][1][at], T[side][2][at], T[side][3][at]};
        for (int s = 0; s < 4; ++s) {
          const ApertureSlot& slot = kApertureSlots[face][s];
          const FloatComplex w = slot.sign < 0 ? value[slot.component].negated() : value[slot.component];
          FarField_Face_Aperture[face][2 * s][fi][i][j] = w.magnitude();
          FarField_Face_Aperture[face][2 * s + 1][fi][i][j] = w.phase() * Solver_RadToDegF;
        }
      }
      const float S = Du && Dv ? float(stepU * stepV)
                      : Du     ? float(double(Wv[Lv + j]) * stepU)
                               : float(double(Wu[Lu + i]) * stepV);
      for (int side = 0; side < 2; ++side) {
        if (!present[side]) continue;
        const int face = 2 * a + side;
        FarField_Face_Current[face][0][fi][i][j] = T[side][0][at].timesFloat(S).timesDouble(Solver_Eta0);
        FarField_Face_Current[face][1][fi][i][j] = T[side][1][at].timesFloat(S).timesDouble(Solver_Eta0);
        FarField_Face_Current[face][2][fi][i][j] = T[side][2][at].timesFloat(S);
        FarField_Face_Current[face][3][fi][i][j] = T[side][3][at].timesFloat(S);
      }
    }
}

}  // namespace

void FarField_PrepareFacesDownSampledAt(int fi) {
  const FarField_RequestRecord& q = FarField_Request;
  float tol[3];
  for (int a = 0; a < 3; ++a) tol[a] = float(double((*Grid_GlobalAxis(a).width)[0]) * 0.001);
  FarField_Box_Power[fi] = 0.0;
  for (int a = 0; a < 3; ++a) {
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    if (!q.downSamplingFlags[u] && !q.downSamplingFlags[v]) {
      for (int face = 2 * a; face <= 2 * a + 1; ++face)
        if (FarField_Face_Flag[face] == 1) prepareFace(face, fi);
    } else if (pairHeld(a)) {
      prepareDownSampledPair(a, fi, tol);
    }
  }
  doubleBoxPowerForMirrors(fi);
}

void FarField_PrepareFaces_DownSampled() { prepareEveryFrequency(FarField_PrepareFacesDownSampledAt); }

void FarField_ClearRowPadding() {
  const int F = FarField_Freq_Count;
  for (int fi = 0; fi < F; ++fi)
    for (int a = 0; a < 3; ++a) {
      if (!pairHeld(a)) continue;
      const int P = axisSamples((a + 2) % 3), padded = FarField_RowLength(P);
      if (padded == P) continue;
      const int rows = axisSamples((a + 1) % 3);
      for (int j = 0; j < rows; ++j)
        for (int face = 2 * a; face <= 2 * a + 1; ++face) {
          if (FarField_Face_Flag[face] != 1) continue;
          for (int c = 0; c < 4; ++c) FarField_Face_Current[face][c][fi][j][padded - 1] = FloatComplex();
        }
    }
}

void FarField_ScratchPrepare(int threads) {
  FarField_ScratchRelease();
  const int n = std::max(widestColumns(), 2);
  g_scratch.assign(std::size_t(std::max(threads, 1)), Scratch{});
  for (Scratch& s : g_scratch)
    for (FloatComplex*& column : s.column) {
      NumaArray_Allocate1D_Complex(&column, std::size_t(n), -1);
      if (!column) Memory_AllocationError("FarField_RadiationIntegral");
    }
  g_rowsPerFace = 1;
  for (int a = 0; a < 3; ++a) g_rowsPerFace = std::max(g_rowsPerFace, axisSamples((a + 1) % 3));
  g_rowSums.assign(std::size_t(24) * std::size_t(g_rowsPerFace), 0.0f);
}

void FarField_ScratchRelease() {
  for (Scratch& s : g_scratch)
    for (FloatComplex*& column : s.column) NumaArray_Free1D(&column);
  g_scratch.clear();
  g_rowSums.clear();
  g_rowsPerFace = 0;
}

namespace {

// The prefactors of E_theta and E_phi at frequency index fi.
void radiationPrefactors(int fi, FloatComplex& pTheta, FloatComplex& pPhi) {
  const float f = FarField_Request.freqList[std::size_t(fi)];
  pTheta = FloatComplex(0.0f, 1.0f).negated().timesDouble(0.5).timesDouble(Solver_InvLightSpeed).timesFloat(f);
  pPhi = FloatComplex(0.0f, 1.0f).timesDouble(0.5).timesDouble(Solver_InvLightSpeed).timesFloat(f);
}

// Rows [begin, end) of face f in the row sums.
void faceRows(int face, int T, int t, int& begin, int& end) {
  begin = end = 0;
  const int a = face / 2;
  if (!pairHeld(a) || FarField_Face_Flag[face] != 1) return;
  FarField_ThreadRows(axisSamples((a + 1) % 3), T, t, begin, end);
}

// The row sums of the rows of thread t of T (all rows for T = 1), added in
// face and row order in double precision, times the prefactors.
void addRows(int fi, int T, int t, FloatComplex& eTheta, FloatComplex& ePhi) {
  double sum[4] = {0.0, 0.0, 0.0, 0.0};
  for (int face = 0; face < 6; ++face) {
    int begin, end;
    faceRows(face, T, t, begin, end);
    for (int j = begin; j < end; ++j) {
      const float* r = &g_rowSums[std::size_t(4) * (std::size_t(face) * std::size_t(g_rowsPerFace) + std::size_t(j))];
      for (int c = 0; c < 4; ++c) sum[c] += double(r[c]);
    }
  }
  FloatComplex pTheta, pPhi;
  radiationPrefactors(fi, pTheta, pPhi);
  eTheta = pTheta.times(FloatComplex(float(sum[0]), float(sum[1])));
  ePhi = pPhi.times(FloatComplex(float(sum[2]), float(sum[3])));
}

// The row sums of the rows of thread t of T (every pair of held faces,
// each face's rows in contiguous blocks); nothing else is written.
void radiationRows(float theta, float phi, int fi, int t, int T) {
  if (t < 0 || std::size_t(t) >= g_scratch.size()) Memory_AllocationError("FarField_RadiationIntegral");
  Scratch& scratch = g_scratch[std::size_t(t)];
  const FarField_RequestRecord& q = FarField_Request;
  const float f = q.freqList[std::size_t(fi)];
  const float k = float(double(f) * Solver_TwoPi * Solver_InvLightSpeed);
  const float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  float kv[3] = {(k * st) * cp, (k * st) * sp, k * ct};
  float c1 = cp, c2 = sp, c3 = ct * cp, c4 = ct * sp, c5 = st;
  const bool mcOnly = q.mcOnly != 0;
  if (mcOnly) {
    c1 *= 2.0f;
    c2 *= 2.0f;
    c3 *= 2.0f;
    c4 *= 2.0f;
    c5 *= 2.0f;
  }
  if (Case_Is2D && Case_FlatAxis >= 0 && Case_FlatAxis < 3) kv[Case_FlatAxis] = 0.0f;
  AxisPhase axis[3];
  for (int a = 0; a < 3; ++a) {
    axis[a].k = kv[a];
    axis[a].ref = q.refPoint[a];
    axis[a].low = gridNodes(a)[q.box[a]];
    axis[a].high = gridNodes(a)[q.box[a + 3]];
    axis[a].mLow = q.symmetry[2 * a];
    axis[a].mHigh = q.symmetry[2 * a + 1];
  }
  // Projection of the current components: theta and phi coefficients of
  // J (x, y, z) and M (x, y, z).
  const float jTheta[3] = {c3, c4, -c5}, jPhi[3] = {c2, -c1, 0.0f};
  const float mTheta[3] = {-c2, c1, 0.0f}, mPhi[3] = {c3, c4, -c5};
  // The electric terms are removed by an all-zeros mask under mcOnly.
  const __m128 electricMask = _mm_castsi128_ps(_mm_set1_epi32(mcOnly ? 0 : -1));

  for (int a = 0; a < 3; ++a) {
    if (!pairHeld(a)) continue;
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    const int N = FarField_RowLength(axisSamples(v));
    FloatComplex* Sc = scratch.column[0];
    FloatComplex* Dc = scratch.column[1];
    FloatComplex* SnSc = scratch.column[2];
    FloatComplex* SnDc = scratch.column[3];
    FloatComplex* DnSc = scratch.column[4];
    FloatComplex* DnDc = scratch.column[5];
    const float* colCentre = FarField_Face_Centre[v];
    for (int l = 0; l < N; ++l) axisFactors(axis[v], colCentre[l], true, true, Sc[l], Dc[l]);
    for (int face = 2 * a; face <= 2 * a + 1; ++face) {
      if (FarField_Face_Flag[face] != 1) continue;
      const bool low = face % 2 == 0;
      FloatComplex Sn, Dn;
      axisFactors(axis[a], low ? axis[a].low : axis[a].high, !low, low, Sn, Dn);
      for (int l = 0; l < N; ++l) {
        SnSc[l] = Sn.times(Sc[l]);
        SnDc[l] = Sn.times(Dc[l]);
        DnSc[l] = Dn.times(Sc[l]);
        DnDc[l] = Dn.times(Dc[l]);
      }
      // Coefficients of A0 (J along u), A1 (J along v), A2 (M along u),
      // A3 (M along v).
      const __m128 cT0 = _mm_set1_ps(jTheta[u]), cT1 = _mm_set1_ps(jTheta[v]);
      const __m128 cT2 = _mm_set1_ps(mTheta[u]), cT3 = _mm_set1_ps(mTheta[v]);
      const __m128 cP0 = _mm_set1_ps(jPhi[u]), cP1 = _mm_set1_ps(jPhi[v]);
      const __m128 cP2 = _mm_set1_ps(mPhi[u]), cP3 = _mm_set1_ps(mPhi[v]);
      const int rows = axisSamples(u);
      int begin = 0, end = 0;
      FarField_ThreadRows(rows, T, t, begin, end);
      const float* rowCentre = FarField_Face_Centre[u];
      float* rowSum = &g_rowSums[std::size_t(4) * std::size_t(face) * std::size_t(g_rowsPerFace)];
      for (int j = begin; j < end; ++j) {
        __m128 sumTheta = _mm_setzero_ps(), sumPhi = _mm_setzero_ps();
        FloatComplex Sr, Dr;
        axisFactors(axis[u], rowCentre[j], true, true, Sr, Dr);
        const float* A0 = reinterpret_cast<const float*>(FarField_Face_Current[face][0][fi][j]);
        const float* A1 = reinterpret_cast<const float*>(FarField_Face_Current[face][1][fi][j]);
        const float* A2 = reinterpret_cast<const float*>(FarField_Face_Current[face][2][fi][j]);
        const float* A3 = reinterpret_cast<const float*>(FarField_Face_Current[face][3][fi][j]);
        for (int l = 0; l < N; l += 2) {
          const int o = 2 * l;
          const __m128 w0 = cmul(cmulScalar(_mm_load_ps(A0 + o), Sr), _mm_load_ps(&DnDc[l].re));
          const __m128 w1 = cmul(cmulScalar(_mm_load_ps(A1 + o), Dr), _mm_load_ps(&DnSc[l].re));
          const __m128 w2 = cmul(cmulScalar(_mm_load_ps(A2 + o), Dr), _mm_load_ps(&SnSc[l].re));
          const __m128 w3 = cmul(cmulScalar(_mm_load_ps(A3 + o), Sr), _mm_load_ps(&SnDc[l].re));
          const __m128 eT = _mm_and_ps(_mm_add_ps(_mm_mul_ps(cT0, w0), _mm_mul_ps(cT1, w1)), electricMask);
          const __m128 eP = _mm_and_ps(_mm_add_ps(_mm_mul_ps(cP0, w0), _mm_mul_ps(cP1, w1)), electricMask);
          sumTheta = _mm_add_ps(sumTheta, _mm_add_ps(_mm_add_ps(_mm_mul_ps(cT2, w2), _mm_mul_ps(cT3, w3)), eT));
          sumPhi = _mm_add_ps(sumPhi, _mm_add_ps(_mm_add_ps(_mm_mul_ps(cP2, w2), _mm_mul_ps(cP3, w3)), eP));
        }
        // The two complex lanes of each sum folded: (Re, Im) of theta, of phi.
        const __m128 folded = _mm_add_ps(_mm_movelh_ps(sumTheta, sumPhi), _mm_movehl_ps(sumPhi, sumTheta));
        _mm_storeu_ps(rowSum + 4 * j, folded);
      }
    }
  }
}

}  // namespace

void FarField_RadiationIntegral(float theta, float phi, int fi, int t, int T, FloatComplex& eTheta,
                                FloatComplex& ePhi) {
  radiationRows(theta, phi, fi, t, T);
  addRows(fi, T, t, eTheta, ePhi);
}

void FarField_DirectionSum(float theta, float phi, int fi, int threads, FloatComplex& eTheta,
                           FloatComplex& ePhi) {
  const int team = std::max(1, std::min(threads, int(g_scratch.size())));
#pragma omp parallel num_threads(team)
  radiationRows(theta, phi, fi, omp_get_thread_num(), omp_get_num_threads());
  addRows(fi, 1, 0, eTheta, ePhi);
}

// One direction (degrees): the rows summed by the team, added in row
// order, then four sum reductions to process 0 and a barrier.
void FarField_EvaluateDirection(float theta, float phi, int fi, int threads) {
  FloatComplex eT, eP;
  FarField_DirectionSum(theta * Solver_DegToRadF, phi * Solver_DegToRadF, fi, threads, eT, eP);
  float sum[4] = {eT.re, eT.im, eP.re, eP.im};
  float unused = 0.0f;
  for (int c = 0; c < 4; ++c) Comm_Reduce(&sum[c], &unused, 1, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
  Comm_Barrier(Mpi_ActiveComm);
}

namespace {

// Elements of one accumulator's data block (padding columns included).
std::size_t blockElements(int face) {
  const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
  return std::size_t(FarField_Freq_Count) * (std::size_t(FarField_Face_Extent[u]) + 1) *
         std::size_t(FarField_RowLength(FarField_Face_Extent[v] + 1));
}

FloatComplex* dataOf(FloatComplex*** array) { return array && array[0] ? array[0][0] : nullptr; }

}  // namespace

int FarField_Near2far(int groupId, int) {
  const FarField_RequestRecord& q = FarField_Request;
  if (Group_Map.size() > 1 && groupId != Group_AllExcitedId && q.eachExcitation == 0) return 0;
  if (q.downSampling == 1)
    FarField_PrepareFaces_DownSampled();
  else
    FarField_PrepareFaces();
  if (q.aperture) Far_Aperture_Out();
  FarField_ClearRowPadding();
  if ((q.phiCut || q.thetaCut || q.threeD) && FarField_Freq_Count > 0) {
    const int threads = std::max(omp_get_max_threads(), 1);
    FarField_ScratchPrepare(threads);
    for (int fi = 0; fi < FarField_Freq_Count; ++fi) {
      int code = 0;
      Comm_Bcast(&code, 1, MPI_INT, 0, Mpi_ActiveComm);
      if (code == 2) {
        FarField_ScratchRelease();
        return 2;
      }
      FarField_WalkDirections(q, [&](int, float theta, float phi, float) {
        FarField_EvaluateDirection(theta, phi, fi, threads);
      });
      Comm_Barrier(Mpi_ActiveComm);
    }
    FarField_ScratchRelease();
  }
  if (q.enabled && Mono_RCS_Request.enabled) MonoRCSFarField(groupId);
  return 0;
}

void save_Far_File_Solver() {
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face]) continue;
    const int u = FarField_FaceAxisU(face), v = FarField_FaceAxisV(face);
    const std::size_t n = blockElements(face);
    for (int c = 0; c < 4; ++c) {
      NumaArray_Free3D_Complex(&FarField_Face_Backup[face][c]);
      NumaArray_Allocate3D_Complex(&FarField_Face_Backup[face][c], std::size_t(FarField_Freq_Count),
                                   std::size_t(FarField_Face_Extent[u]) + 1,
                                   std::size_t(FarField_Face_Extent[v]) + 1, -1);
      if (!FarField_Face_Backup[face][c]) Memory_AllocationError("save_Far_File_Solver");
      FloatComplex* from = dataOf(FarField_Face_Current[face][c]);
      FloatComplex* to = dataOf(FarField_Face_Backup[face][c]);
      if (from && to && n) std::memcpy(to, from, n * sizeof(FloatComplex));
    }
  }
}

void FarField_RestoreAccumulators() {
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face]) continue;
    const std::size_t n = blockElements(face);
    for (int c = 0; c < 4; ++c) {
      FloatComplex* from = dataOf(FarField_Face_Backup[face][c]);
      FloatComplex* to = dataOf(FarField_Face_Current[face][c]);
      if (from && to && n) std::memcpy(to, from, n * sizeof(FloatComplex));
      NumaArray_Free3D_Complex(&FarField_Face_Backup[face][c]);
    }
  }
  if (FarField_Box_Power)
    for (int fi = 0; fi < FarField_Freq_Count; ++fi) FarField_Box_Power[fi] = 0.0;
}
