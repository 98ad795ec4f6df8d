#include "PBC_Fields.h"

#include <omp.h>
#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "Boundary_Dispatch.h"
#include "CPML_Setup.h"
#include "Mur_BC.h"
#include "base/Solver_Fatal.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "case/Case_Values.h"
#include "format/Case_Records.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Parallel_Exchange.h"
#include "materials/Material.h"
#include "sources/Case_PlaneWave.h"
#include "sources/Excitation_Waveform.h"
#include "update/Field_Arrays.h"
#include "update/Field_Update.h"

float*** PBC_AuxE[3] = {nullptr, nullptr, nullptr};
float*** PBC_PrevE[3] = {nullptr, nullptr, nullptr};
float*** PBC_AuxH[3] = {nullptr, nullptr, nullptr};
float*** PBC_PrevH[3] = {nullptr, nullptr, nullptr};
float*** PBC_NormalCoefE = nullptr;
float*** PBC_NormalCoefH = nullptr;
float*** PBC_LossCoef[3] = {nullptr, nullptr, nullptr};
float PBC_SplitCoefficients[4] = {0.5f, 0.0f, 0.0f, 0.0f};
unsigned char PBC_LossyFlag = 0;
float* PBC_ExchangeSend[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
float* PBC_ExchangeRecv[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
bool PBC_CorrectionsInRows = true;

namespace {

// Angles within this of 0, 90, 180, 270 degrees count as those angles.
constexpr double kAngleTolerance = double(0.01f);

int PBC_ExchangeSize[6] = {0, 0, 0, 0, 0, 0};

std::size_t PlaneCount() { return std::size_t(Local_Nx) + 1; }

float*** Allocate(const char* routine) {
  void*** a = Array_Allocate3D(std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1,
                               std::size_t(Local_Nz) + 1, Array_Float);
  if (!a) Memory_AllocationError(routine);
  return reinterpret_cast<float***>(a);
}

void Release(float***& a) {
  if (a) Array_Free3D(reinterpret_cast<void***>(a), PlaneCount());
  a = nullptr;
}

// The twelve level arrays in allocation order.
float**** LevelArrays(int n) {
  static float**** const table[12] = {&PBC_AuxE[0],  &PBC_AuxE[1],  &PBC_AuxE[2],
                                      &PBC_AuxH[0],  &PBC_AuxH[1],  &PBC_AuxH[2],
                                      &PBC_PrevE[0], &PBC_PrevE[1], &PBC_PrevE[2],
                                      &PBC_PrevH[0], &PBC_PrevH[1], &PBC_PrevH[2]};
  return table[n];
}

// Forgets the traded row ends and the Q exchange's extent (below).
void ForgetLevelState();
void ForgetFaceExtent();

void ReleaseArrays() {
  ForgetLevelState();
  for (int c = 0; c < 3; ++c) {
    Release(PBC_AuxE[c]);
    Release(PBC_PrevE[c]);
  }
  for (int c = 0; c < 3; ++c) {
    Release(PBC_AuxH[c]);
    Release(PBC_PrevH[c]);
  }
  Release(PBC_NormalCoefE);
  Release(PBC_NormalCoefH);
  for (float***& a : PBC_LossCoef) Release(a);
}

// Index ranges of a component, {x first, x last, y first, y last, z first,
// z last}, all inclusive: E over the E range, its own axis without the last
// node unless the axis is collapsed; H over the H range, its own axis up to
// last + offset + 1.
struct Range {
  int lo[3], hi[3];
};

Range RangeE(int c) {
  Range r;
  for (int a = 0; a < 3; ++a) {
    r.lo[a] = Update_RangeE[2 * a];
    r.hi[a] = Update_RangeE[2 * a + 1];
  }
  r.hi[c] += Grid_AxisExtendFlags[c] - 1;
  return r;
}

Range RangeH(int c) {
  Range r;
  for (int a = 0; a < 3; ++a) {
    r.lo[a] = Update_RangeH[2 * a];
    r.hi[a] = Update_RangeH[2 * a + 1];
  }
  r.hi[c] += Grid_AxisOffsets[c] + 1;
  return r;
}

// Range of the lossy test of component c: its own axis up to last - 1.
Range RangeLossTest(int c) {
  Range r;
  for (int a = 0; a < 3; ++a) {
    r.lo[a] = Update_RangeE[2 * a];
    r.hi[a] = Update_RangeE[2 * a + 1];
  }
  r.hi[c] -= 1;
  return r;
}

template <typename F>
void ForRange(const Range& r, const F& f) {
  for (int i = r.lo[0]; i <= r.hi[0]; ++i)
    for (int j = r.lo[1]; j <= r.hi[1]; ++j)
      for (int k = r.lo[2]; k <= r.hi[2]; ++k) f(i, j, k);
}

inline const E_Material_Record& E(int i, int j, int k) { return *Material_CellMap[i][j][k]; }
inline const M_Material_Record& M(int i, int j, int k) { return *Material_CellMapH[i][j][k]; }

bool NearAngle(double a, double b) { return std::fabs(a - b) < kAngleTolerance; }

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

namespace {

// S_x = 2 s_x c and S_y = 2 s_y c of the normal factors (set by PBC_Init),
// and whether PBC_NormalCoefE was filled without the magnetic map: every
// edge's factor is then that of its record alone (NormalFactorE with
// b = a = 2), which the Ez recovery takes from the record.
double g_NormalSx = 0.0, g_NormalSy = 0.0;
bool g_NormalEOfRecord = false;

// The Ez factor of an edge of record r, b and a the sums of 1/mu_r of its
// H neighbours (x: along y, y: along x); 0 on a perfect conductor.
inline float NormalFactorE(const E_Material_Record& r, double b, double a) {
  if (!(r.sigma[2] < PBC_PECThreshold)) return 0.0f;
  const double Sx = g_NormalSx, Sy = g_NormalSy;
  const float ty = float(b * Sy * Sy * 0.5 / double(r.eps_r[2]));
  const float tx = float(a * Sx * Sx * 0.5 / double(r.eps_r[2]));
  return 1.0f / (1.0f - ty - tx);
}

}  // namespace

bool PBC_Init() {
  ReleaseArrays();
  for (int n = 0; n < 12; ++n) *LevelArrays(n) = Allocate("PBC_AllocateMem");
  PBC_NormalCoefE = Allocate("PBC_AllocateMem");
  PBC_NormalCoefH = Allocate("PBC_AllocateMem");

  const double theta = Case_PbcAngle, phi = Case_PbcPhi;
  const float cosTheta = PBC_AngleTrig[0];
  const float v = 0.5f / powf(std::fabs(cosTheta), 2.0f);
  float sinTheta = PBC_AngleTrig[1], cosPhi = PBC_AngleTrig[2], sinPhi = PBC_AngleTrig[3];
  if (NearAngle(theta, 0.0) || NearAngle(theta, 180.0)) sinTheta = 0.0f;
  if (NearAngle(phi, 0.0) || NearAngle(phi, 180.0)) sinPhi = 0.0f;
  if (NearAngle(phi, 90.0) || NearAngle(phi, 270.0)) cosPhi = 0.0f;
  const double A = double(sinTheta) * -Solver_HalfInvLightSpeed;
  const float sx = float(double(cosPhi) * A);
  const float sy = float(A * double(sinPhi));
  const float w = (v - 1.0f + v) * Case_TimeStepUpdate;
  PBC_SplitCoefficients[0] = v;
  PBC_SplitCoefficients[1] = sx;
  PBC_SplitCoefficients[2] = sy;
  PBC_SplitCoefficients[3] = w;

  if (Face_Kind[4] == CaseRecord::kFaceMur || Face_Kind[5] == CaseRecord::kFaceMur)
    Mur_PeriodicSpeedScale[2] = std::fabs(2.0 / double(cosTheta));

  const double Sx = 2.0 * double(sx) * Solver_LightSpeed, Sy = 2.0 * double(sy) * Solver_LightSpeed;
  g_NormalSx = Sx;
  g_NormalSy = Sy;
  const bool magnetic = Material_CellMapH != nullptr;
  g_NormalEOfRecord = !magnetic;
  ForRange(RangeE(2), [&](int i, int j, int k) {
    const E_Material_Record& r = E(i, j, k);
    if (!(r.sigma[2] < PBC_PECThreshold)) return;
    double b = 2.0, a = 2.0;
    if (magnetic) {
      b = double(M(i, j, k).invMu_r[0]) + double(M(i, j - 1, k).invMu_r[0]);
      a = double(M(i, j, k).invMu_r[1]) + double(M(i - 1, j, k).invMu_r[1]);
    }
    PBC_NormalCoefE[i][j][k] = NormalFactorE(r, b, a);
  });
  ForRange(RangeH(2), [&](int i, int j, int k) {
    double invMu = 1.0;
    if (magnetic) {
      const M_Material_Record& m = M(i, j, k);
      if (!(m.sigma_m[2] < PBC_MagneticThreshold)) return;
      invMu = m.invMu_r[2];
    }
    const double ex = 1.0 / double(E(i, j, k).eps_r[0]) + 1.0 / double(E(i, j + 1, k).eps_r[0]);
    const double ey = 1.0 / double(E(i, j, k).eps_r[1]) + 1.0 / double(E(i + 1, j, k).eps_r[1]);
    const float ty = float(Sy * Sy * 0.5 * invMu * ex);
    const float tx = float(Sx * Sx * 0.5 * invMu * ey);
    PBC_NormalCoefH[i][j][k] = 1.0f / (1.0f - ty - tx);
  });

  // The lossy test stops at the first edge of finite non-zero conductivity.
  PBC_LossyFlag = 0;
  for (int c = 0; c < 3 && !PBC_LossyFlag; ++c) {
    const Range r = RangeLossTest(c);
    for (int i = r.lo[0]; i <= r.hi[0] && !PBC_LossyFlag; ++i)
      for (int j = r.lo[1]; j <= r.hi[1] && !PBC_LossyFlag; ++j)
        for (int k = r.lo[2]; k <= r.hi[2]; ++k) {
          const float s = E(i, j, k).sigma[c];
          if (s != 0.0f && s < PBC_PECThreshold) {
            PBC_LossyFlag = 1;
            break;
          }
        }
  }
  if (PBC_LossyFlag) {
    for (int c = 0; c < 3; ++c) {
      PBC_LossCoef[c] = Allocate("PBC_Init");
      float*** L = PBC_LossCoef[c];
      ForRange(RangeLossTest(c), [&](int i, int j, int k) {
        const E_Material_Record& r = E(i, j, k);
        const float s = r.sigma[c];
        if (s != 0.0f && s < PBC_PECThreshold)
          L[i][j][k] = float(double(s) / double(r.eps_r[c]) * Solver_InvEps0 * double(Case_TimeStepUpdate));
      });
    }
  }
  return true;
}

namespace {

bool ExchangedFace(int f) {
  return Face_Kind[f] == CaseRecord::kFacePeriodic || Face_Kind[f] == CaseRecord::kFaceNeighbour;
}

// Sets whether the Q unpack may be shared by a team (below).
void CheckUnpackTargets();

}  // namespace

void PBC_Exchange_Index() {
  for (int f = 0; f < 6; ++f) {
    if (!ExchangedFace(f)) continue;
    if (Neighbour_Worker[f] < 0) {
      Parallel_FindNeighbours();
      if (Neighbour_Worker[f] < 0)
        Solver_Fatal("Worker %d: no subdomain lies across its face %d (face kind %d).\n",
                     Mpi_WorkerIndex, f, Face_Kind[f]);
    }
    const int total = Exchange_Faces[f].total;
    if (total <= 0 || total <= PBC_ExchangeSize[f]) continue;
    // A configuration with more values on the face gets larger buffers.
    Array_Free1D(PBC_ExchangeSend[f]);
    Array_Free1D(PBC_ExchangeRecv[f]);
    PBC_ExchangeSend[f] = static_cast<float*>(Array_Allocate1D(std::size_t(total) + 1, Array_Float));
    PBC_ExchangeRecv[f] = static_cast<float*>(Array_Allocate1D(std::size_t(total) + 1, Array_Float));
    if (!PBC_ExchangeSend[f] || !PBC_ExchangeRecv[f]) Memory_AllocationError("PBC_Exchange_Index");
    PBC_ExchangeSize[f] = total;
  }
  CheckUnpackTargets();
  // The tables may be new: their extent is found again at the next step.
  ForgetFaceExtent();
}

void PBC_FreeMem() {
  for (float*& b : PBC_ExchangeSend) {
    Array_Free1D(b);
    b = nullptr;
  }
  for (float*& b : PBC_ExchangeRecv) {
    Array_Free1D(b);
    b = nullptr;
  }
  for (int& n : PBC_ExchangeSize) n = 0;
  ReleaseArrays();
}

// ---------------------------------------------------------------------------
// P and Q updates

namespace {

const float* CE(int a) { return Update_CoefE[a]; }
const float* CH(int a) { return Update_CoefHMagnetic[a]; }

// The curl brackets of the P update (with the E difference factors).
inline float CurlEx(int i, int j, int k) {
  return (Field_Hz[i][j][k] - Field_Hz[i][j - 1][k]) * CE(1)[j] -
         (Field_Hy[i][j][k] - Field_Hy[i][j][k - 1]) * CE(2)[k];
}
inline float CurlEy(int i, int j, int k) {
  return (Field_Hx[i][j][k] - Field_Hx[i][j][k - 1]) * CE(2)[k] -
         (Field_Hz[i][j][k] - Field_Hz[i - 1][j][k]) * CE(0)[i];
}
inline float CurlEz(int i, int j, int k) {
  return (Field_Hy[i][j][k] - Field_Hy[i - 1][j][k]) * CE(0)[i] -
         (Field_Hx[i][j][k] - Field_Hx[i][j - 1][k]) * CE(1)[j];
}
using CurlE = float (*)(int, int, int);
const CurlE kCurlE[3] = {CurlEx, CurlEy, CurlEz};

// The curl brackets of the Q update: single-precision differences, the
// products and the sum in double.
inline double CurlHx(int i, int j, int k) {
  return double(Field_Ey[i][j][k + 1] - Field_Ey[i][j][k]) * double(CH(2)[k]) -
         double(Field_Ez[i][j + 1][k] - Field_Ez[i][j][k]) * double(CH(1)[j]);
}
inline double CurlHy(int i, int j, int k) {
  return double(Field_Ez[i + 1][j][k] - Field_Ez[i][j][k]) * double(CH(0)[i]) -
         double(Field_Ex[i][j][k + 1] - Field_Ex[i][j][k]) * double(CH(2)[k]);
}
inline double CurlHz(int i, int j, int k) {
  return double(Field_Ex[i][j + 1][k] - Field_Ex[i][j][k]) * double(CH(1)[j]) -
         double(Field_Ey[i + 1][j][k] - Field_Ey[i][j][k]) * double(CH(0)[i]);
}
using CurlH = double (*)(int, int, int);
const CurlH kCurlH[3] = {CurlHx, CurlHy, CurlHz};

}  // namespace

namespace {

// The two levels of a component trade arrays at the start of every update
// (PBC_Update_Fields): the newest-level array then holds the level before,
// which the update overwrites with the new level, and the older-level array
// holds the present level, which becomes the level before as it stands.  A
// cell the update leaves alone (a perfect conductor's edge, a cell outside
// the update range) swaps its two values back, so that both levels keep
// what they held.  Per cell the values are those of updating the newest
// level and copying its old value into the older one.
inline void SwapLevels(float* a, float* b, int from, int to) {
  for (int k = from; k < to; ++k) std::swap(a[k], b[k]);
}

// The per-cell forms of the P and Q updates; the row kernels below use them
// for the cells after a row's last whole block of four.
inline void PCellLossless(int c, int i, int j, int k) {
  const E_Material_Record& r = E(i, j, k);
  float* P = &PBC_AuxE[c][i][j][k];
  float* Pp = &PBC_PrevE[c][i][j][k];
  if (!(r.sigma[c] < PBC_PECThreshold)) {
    std::swap(*P, *Pp);
    return;
  }
  *P = *P + r.cb[c] * kCurlE[c](i, j, k);
}

inline void PCellLossy(int c, int i, int j, int k, float sx, float sy, float w) {
  const E_Material_Record& r = E(i, j, k);
  float* P = &PBC_AuxE[c][i][j][k];
  const float* Pp = P;
  const float L = PBC_LossCoef[c][i][j][k];
  const float old = PBC_PrevE[c][i][j][k];
  float coupling;
  if (c == 0)
    coupling = L * sy * (Field_Hz[i][j - 1][k] + Field_Hz[i][j][k]);
  else if (c == 1)
    coupling = -(L * sx * (Field_Hz[i - 1][j][k] + Field_Hz[i][j][k]));
  else
    coupling = L * ((Field_Hy[i - 1][j][k] + Field_Hy[i][j][k]) * sx -
                    (Field_Hx[i][j - 1][k] + Field_Hx[i][j][k]) * sy);
  const float T = r.cb[c] * (w * r.sigma[c] * old + coupling);
  *P = r.cb[c] * kCurlE[c](i, j, k) + (r.ca[c] * *Pp + T);
}

inline void QCellNonMagnetic(int c, int i, int j, int k) {
  float* Q = &PBC_AuxH[c][i][j][k];
  *Q = float(double(*Q) + Solver_InvMu0 * kCurlH[c](i, j, k));
}

inline void QCellMagnetic(int c, int i, int j, int k, float sx, float sy, float w) {
  const M_Material_Record& m = M(i, j, k);
  float* Q = &PBC_AuxH[c][i][j][k];
  const float* Qp = Q;
  const float old = PBC_PrevH[c][i][j][k];
  float coupling;
  if (c == 0)
    coupling = -(m.sigmaStep[0] * sy * (Field_Ez[i][j + 1][k] + Field_Ez[i][j][k]));
  else if (c == 1)
    coupling = m.sigmaStep[1] * sx * (Field_Ez[i + 1][j][k] + Field_Ez[i][j][k]);
  else
    coupling = -(((Field_Ey[i + 1][j][k] + Field_Ey[i][j][k]) * sx -
                  (Field_Ex[i][j + 1][k] + Field_Ex[i][j][k]) * sy) *
                 m.sigmaStep[2]);
  const float T = m.db[c] * (w * m.sigma_m[c] * old + coupling);
  *Q = float(double(m.db[c]) * kCurlH[c](i, j, k)) + (m.da[c] * *Qp + T);
}

// Four lanes of a material value of the cells k .. k+3 of a map row: one
// broadcast where the four cells share a record, else one load per lane.
// Either way every lane holds its own cell's value.
template <typename Rec>
struct RecordLanes {
  Rec* const* m;
  const Rec* shared;
  RecordLanes(Rec* const* row, int k) : m(row + k) {
    const Rec* r = m[0];
    shared = (r == m[1]) & (r == m[2]) & (r == m[3]) ? r : nullptr;
  }

  template <typename Get>
  __m128 operator()(Get get) const {
    if (shared) return _mm_set1_ps(get(*shared));
    return _mm_setr_ps(get(*m[0]), get(*m[1]), get(*m[2]), get(*m[3]));
  }
};

// Four values in double precision, as two pairs.
struct Double4 {
  __m128d lo, hi;
};
inline Double4 Widen(__m128 x) { return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))}; }
inline __m128 Narrow(Double4 d) { return _mm_movelh_ps(_mm_cvtpd_ps(d.lo), _mm_cvtpd_ps(d.hi)); }
inline Double4 operator+(Double4 a, Double4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Double4 operator-(Double4 a, Double4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Double4 operator*(Double4 a, Double4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Double4 operator/(Double4 a, Double4 b) { return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }
inline Double4 Splat(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }

inline __m128 L4(const float* p) { return _mm_loadu_ps(p); }
inline void S4(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// The curl brackets of the P update on the cells k .. k+3 of row (i, j), in
// the operation order of the per-cell form: (a - b) x - (c - d) y, x and y
// a difference factor of the row (a broadcast) or of the cell (an array
// along k).  The row's pointers are taken once per row: the blocks' stores
// may alias anything, so pointers read through the global tables inside
// the loop would be read again for every block.
struct CurlRowE {
  const float *a, *b, *c, *d;
  const float *xk = nullptr, *yk = nullptr;
  __m128 xs = _mm_setzero_ps(), ys = _mm_setzero_ps();
  CurlRowE(int comp, int i, int j) {
    const float* ce0 = CE(0);
    const float* ce1 = CE(1);
    const float* ce2 = CE(2);
    if (comp == 0) {
      a = Field_Hz[i][j], b = Field_Hz[i][j - 1], c = Field_Hy[i][j], d = c - 1;
      xs = _mm_set1_ps(ce1[j]), yk = ce2;
    } else if (comp == 1) {
      a = Field_Hx[i][j], b = a - 1, c = Field_Hz[i][j], d = Field_Hz[i - 1][j];
      xk = ce2, ys = _mm_set1_ps(ce0[i]);
    } else {
      a = Field_Hy[i][j], b = Field_Hy[i - 1][j], c = Field_Hx[i][j], d = Field_Hx[i][j - 1];
      xs = _mm_set1_ps(ce0[i]), ys = _mm_set1_ps(ce1[j]);
    }
  }
  __m128 operator()(int k) const {
    const __m128 x = xk ? L4(xk + k) : xs;
    const __m128 y = yk ? L4(yk + k) : ys;
    return _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(L4(a + k), L4(b + k)), x),
                      _mm_mul_ps(_mm_sub_ps(L4(c + k), L4(d + k)), y));
  }
};

// The curl brackets of the Q update on four cells: single-precision
// differences, products and difference in double; (a - b) x - (c - d) y as
// above.
//
// The z difference factors come widened already (ch2, the step's double
// copy of CH(2), below): the same doubles as widening the floats of CH(2)
// in every block, two loads instead of a load and two conversions.
struct CurlRowH {
  const float *a, *b, *c, *d;
  const double *xk = nullptr, *yk = nullptr;
  Double4 xs = Splat(0.0), ys = Splat(0.0);
  CurlRowH(int comp, int i, int j, const double* ch2) {
    const float* ch0 = CH(0);
    const float* ch1 = CH(1);
    if (comp == 0) {
      a = Field_Ey[i][j] + 1, b = Field_Ey[i][j], c = Field_Ez[i][j + 1], d = Field_Ez[i][j];
      xk = ch2, ys = Splat(double(ch1[j]));
    } else if (comp == 1) {
      a = Field_Ez[i + 1][j], b = Field_Ez[i][j], c = Field_Ex[i][j] + 1, d = Field_Ex[i][j];
      xs = Splat(double(ch0[i])), yk = ch2;
    } else {
      a = Field_Ex[i][j + 1], b = Field_Ex[i][j], c = Field_Ey[i + 1][j], d = Field_Ey[i][j];
      xs = Splat(double(ch1[j])), ys = Splat(double(ch0[i]));
    }
  }
  static Double4 L4d(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
  Double4 operator()(int k) const {
    const Double4 x = xk ? L4d(xk + k) : xs;
    const Double4 y = yk ? L4d(yk + k) : ys;
    return Widen(_mm_sub_ps(L4(a + k), L4(b + k))) * x - Widen(_mm_sub_ps(L4(c + k), L4(d + k))) * y;
  }
};

// CH(2) widened to double, refreshed at the start of every update (a few
// hundred conversions per step, so that it can never be out of date).
std::vector<double> g_ch2;

void WidenZFactors() {
  const std::size_t n = std::size_t(Local_Nz) + 1;
  g_ch2.resize(n);
  const float* ch2 = CH(2);
  for (std::size_t k = 0; k < n; ++k) g_ch2[k] = double(ch2[k]);
}

// Rows of the P and Q updates: whole blocks of four from klo, then the
// remaining cells one by one.  The level arrays' rows are not padded, so
// the blocks use unaligned loads and stores and never pass khi.  P (Q) is
// the newest-level array holding the level before on entry, Pp (Qp) the
// older-level array holding the present level (SwapLevels).
void PRowLossless(int c, int i, int j, int klo, int khi) {
  float* P = PBC_AuxE[c][i][j];
  float* Pp = PBC_PrevE[c][i][j];
  E_Material_Record* const* m = Material_CellMap[i][j];
  const CurlRowE curl(c, i, j);
  const __m128 threshold = _mm_set1_ps(PBC_PECThreshold);
  int k = klo;
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<E_Material_Record> rec(m, k);
    // Edges of a perfect conductor keep both levels.
    const __m128 live = _mm_cmplt_ps(rec([c](const E_Material_Record& r) { return r.sigma[c]; }), threshold);
    const __m128 cb = rec([c](const E_Material_Record& r) { return r.cb[c]; });
    const __m128 prev = L4(P + k);
    const __m128 next = _mm_add_ps(prev, _mm_mul_ps(cb, curl(k)));
    if (_mm_movemask_ps(live) == 0xF) {
      S4(P + k, next);
    } else {
      const __m128 old = L4(Pp + k);
      S4(P + k, _mm_blendv_ps(old, next, live));
      S4(Pp + k, _mm_blendv_ps(prev, old, live));
    }
  }
  for (; k <= khi; ++k) PCellLossless(c, i, j, k);
}

void PRowLossy(int c, int i, int j, int klo, int khi, float sx, float sy, float w) {
  float* P = PBC_AuxE[c][i][j];
  float* Pp = PBC_PrevE[c][i][j];
  const float* L = PBC_LossCoef[c][i][j];
  E_Material_Record* const* m = Material_CellMap[i][j];
  const CurlRowE curl(c, i, j);
  // The coupling's rows: Hz at j - 1 or i - 1 and j, or Hy at i - 1 and i
  // with Hx at j - 1 and j.
  const float* hzj = Field_Hz[i][j];
  const float* hzn = c == 0 ? Field_Hz[i][j - 1] : Field_Hz[i - 1][j];
  const float* hyim = Field_Hy[i - 1][j];
  const float* hy = Field_Hy[i][j];
  const float* hxjm = Field_Hx[i][j - 1];
  const float* hx = Field_Hx[i][j];
  const __m128 vsx = _mm_set1_ps(sx), vsy = _mm_set1_ps(sy), vw = _mm_set1_ps(w);
  int k = klo;
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<E_Material_Record> rec(m, k);
    const __m128 ca = rec([c](const E_Material_Record& r) { return r.ca[c]; });
    const __m128 cb = rec([c](const E_Material_Record& r) { return r.cb[c]; });
    const __m128 sigma = rec([c](const E_Material_Record& r) { return r.sigma[c]; });
    const __m128 l = L4(L + k);
    __m128 coupling;
    if (c == 0) {
      coupling = _mm_mul_ps(_mm_mul_ps(l, vsy), _mm_add_ps(L4(hzn + k), L4(hzj + k)));
    } else if (c == 1) {
      coupling = _mm_mul_ps(_mm_mul_ps(l, vsx), _mm_add_ps(L4(hzn + k), L4(hzj + k)));
      coupling = _mm_xor_ps(coupling, _mm_set1_ps(-0.0f));
    } else {
      coupling = _mm_mul_ps(l, _mm_sub_ps(_mm_mul_ps(_mm_add_ps(L4(hyim + k), L4(hy + k)), vsx),
                                          _mm_mul_ps(_mm_add_ps(L4(hxjm + k), L4(hx + k)), vsy)));
    }
    const __m128 old = L4(Pp + k);
    const __m128 T = _mm_mul_ps(cb, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(vw, sigma), old), coupling));
    S4(P + k, _mm_add_ps(_mm_mul_ps(cb, curl(k)), _mm_add_ps(_mm_mul_ps(ca, L4(P + k)), T)));
  }
  for (; k <= khi; ++k) PCellLossy(c, i, j, k, sx, sy, w);
}

void QRowNonMagnetic(int c, int i, int j, int klo, int khi) {
  float* Q = PBC_AuxH[c][i][j];
  const Double4 invMu0 = Splat(Solver_InvMu0);
  int k = klo;
  const CurlRowH curl(c, i, j, g_ch2.data());
  for (; k + 3 <= khi; k += 4) S4(Q + k, Narrow(Widen(L4(Q + k)) + invMu0 * curl(k)));
  for (; k <= khi; ++k) QCellNonMagnetic(c, i, j, k);
}

void QRowMagnetic(int c, int i, int j, int klo, int khi, float sx, float sy, float w) {
  float* Q = PBC_AuxH[c][i][j];
  float* Qp = PBC_PrevH[c][i][j];
  M_Material_Record* const* m = Material_CellMapH[i][j];
  const CurlRowH curl(c, i, j, g_ch2.data());
  // The coupling's rows: Ez at j + 1 or i + 1 and j, or Ey at i + 1 and i
  // with Ex at j + 1 and j.
  const float* ezj = Field_Ez[i][j];
  const float* ezn = c == 0 ? Field_Ez[i][j + 1] : Field_Ez[i + 1][j];
  const float* eyip = Field_Ey[i + 1][j];
  const float* ey = Field_Ey[i][j];
  const float* exjp = Field_Ex[i][j + 1];
  const float* ex = Field_Ex[i][j];
  const __m128 vsx = _mm_set1_ps(sx), vsy = _mm_set1_ps(sy), vw = _mm_set1_ps(w);
  const __m128 minus = _mm_set1_ps(-0.0f);
  int k = klo;
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<M_Material_Record> rec(m, k);
    const __m128 da = rec([c](const M_Material_Record& r) { return r.da[c]; });
    const __m128 db = rec([c](const M_Material_Record& r) { return r.db[c]; });
    const __m128 sigma = rec([c](const M_Material_Record& r) { return r.sigma_m[c]; });
    const __m128 step = rec([c](const M_Material_Record& r) { return r.sigmaStep[c]; });
    __m128 coupling;
    if (c == 0) {
      coupling = _mm_mul_ps(_mm_mul_ps(step, vsy), _mm_add_ps(L4(ezn + k), L4(ezj + k)));
      coupling = _mm_xor_ps(coupling, minus);
    } else if (c == 1) {
      coupling = _mm_mul_ps(_mm_mul_ps(step, vsx), _mm_add_ps(L4(ezn + k), L4(ezj + k)));
    } else {
      coupling = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_add_ps(L4(eyip + k), L4(ey + k)), vsx),
                                       _mm_mul_ps(_mm_add_ps(L4(exjp + k), L4(ex + k)), vsy)),
                            step);
      coupling = _mm_xor_ps(coupling, minus);
    }
    const __m128 old = L4(Qp + k);
    const __m128 T = _mm_mul_ps(db, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(vw, sigma), old), coupling));
    const __m128 cq = Narrow(Widen(db) * curl(k));
    S4(Q + k, _mm_add_ps(cq, _mm_add_ps(_mm_mul_ps(da, L4(Q + k)), T)));
  }
  for (; k <= khi; ++k) QCellMagnetic(c, i, j, k, sx, sy, w);
}

// Below this many cells per thread a field step runs on fewer threads (one
// for the small unit cells of most periodic cases), as starting and ending
// a team costs more than the rows it would share.
constexpr std::int64_t kCellsPerThread = 16384;

// Runs plane(i) for every x plane first .. last in one OpenMP team, the
// planes handed out as in the four-wide E and H kernels (a contiguous block
// per thread, taken over by idle threads at its end).  Each plane writes
// only its own cells, so the result does not depend on the team.
//
// A team's threads are pinned as in those kernels.  A step of one thread is
// run by the calling thread where it stands: process 0 runs on the first
// CPU of the first worker's share and, in this loop, waits for the workers
// in MPI without sleeping, so a lone thread held on that CPU would share it
// with process 0 for the whole run; left to the scheduler, it moves away.
template <typename Plane>
void ForPlanes(int first, int last, std::int64_t cellsPerPlane, const Plane& plane) {
  const int count = last - first + 1;
  if (count <= 0) return;
  const std::int64_t byWork = std::max<std::int64_t>(1, std::int64_t(count) * cellsPerPlane / kCellsPerThread);
  const int team = int(std::min<std::int64_t>({std::int64_t(omp_get_max_threads()), std::int64_t(count), byWork}));
  if (team <= 1) {
    for (int i = first; i <= last; ++i) plane(i);
    return;
  }
  static Update_PlaneQueue planes;
  planes.Reset(first, count, team);
#pragma omp parallel num_threads(team) default(none) shared(planes, plane)
  {
    const int t = omp_get_thread_num();
    Update_PinKernelThread(t);
    int i;
    while (planes.Next(t, &i)) plane(i);
  }
}

// The rows of the N components of one field step, plane by plane:
// row(c, i, j, klo, khi) for each row (i, j) of component c's range, the
// components of one (i, j) together so that the rows they share are read
// while in cache.
template <int N, typename Row>
void ForComponentRows(const Range (&r)[N], const Row& row) {
  int first = r[0].lo[0], last = r[0].hi[0], yFirst = r[0].lo[1], yLast = r[0].hi[1];
  std::int64_t cells = 0;
  for (int c = 0; c < N; ++c) {
    first = std::min(first, r[c].lo[0]);
    last = std::max(last, r[c].hi[0]);
    yFirst = std::min(yFirst, r[c].lo[1]);
    yLast = std::max(yLast, r[c].hi[1]);
    cells += std::int64_t(std::max(0, r[c].hi[1] - r[c].lo[1] + 1)) * std::max(0, r[c].hi[2] - r[c].lo[2] + 1);
  }
  ForPlanes(first, last, cells, [&r, &row, yFirst, yLast](int i) {
    for (int j = yFirst; j <= yLast; ++j)
      for (int c = 0; c < N; ++c) {
        const Range& q = r[c];
        if (i < q.lo[0] || i > q.hi[0] || j < q.lo[1] || j > q.hi[1] || q.lo[2] > q.hi[2]) continue;
        row(c, i, j, q.lo[2], q.hi[2]);
      }
  });
}

// As ForPlanes, for work whose rows are all independent: part(i, jFirst,
// jLast) for the rows 0 .. ny of every plane i, cut into kPlaneParts parts
// of consecutive rows when a team shares them.  A whole plane is too large
// a share for a team of many threads (201 planes on 15 threads: 14 for
// some, 13 for the others, which then wait); parts of a plane even it out.
// The rows are the same either way, each writing only its own cells.
constexpr int kPlaneParts = 4;

template <typename Part>
void ForPlaneParts(int first, int last, int ny, std::int64_t cellsPerPlane, const Part& part) {
  const int count = last - first + 1;
  if (count <= 0) return;
  const std::int64_t byWork = std::max<std::int64_t>(1, std::int64_t(count) * cellsPerPlane / kCellsPerThread);
  const int team = int(std::min<std::int64_t>({std::int64_t(omp_get_max_threads()), std::int64_t(count), byWork}));
  if (team <= 1) {
    for (int i = first; i <= last; ++i) part(i, 0, ny);
    return;
  }
  const int parts = std::max(1, std::min(kPlaneParts, ny + 1));
  static Update_PlaneQueue units;
  units.Reset(0, count * parts, team);
#pragma omp parallel num_threads(team) default(none) shared(units, part, first, ny, parts)
  {
    const int t = omp_get_thread_num();
    Update_PinKernelThread(t);
    int u;
    while (units.Next(t, &u)) {
      const int p = u % parts;
      const int rows = ny + 1;
      part(first + u / parts, p * rows / parts, (p + 1) * rows / parts - 1);
    }
  }
}

// The row ends left traded.  After the arrays traded places, the cells of
// a row that the update does not write (its z ends outside the range) hold
// each level in the other's array until they are swapped back.  Most of
// those cells are read by nothing in a step: with every face a CPML face,
// a periodic face or a neighbour's face and CPML on both z faces,
// - the CPML corrections, in the rows or in their own pass, write the
//   component's update range only; no Mur, PEC or PMC face writes or reads
//   a level array;
// - the recovery reads P and Q (never the older levels) at the z indices
//   of the component it recovers: Ez at Q x and Q y, Hz at P x and P y,
//   each tangential component at its own; these are kept (below);
// - the Q exchange reads and writes the values of its tables (their z
//   indices are kept) and the ghost rows across x and y, which lie outside
//   the range and are swapped back whole as before;
// - the plane wave writes P and Q on its planes, whose z indices are kept.
// Those cells, k < keepLo or k > keepHi on every row of the component's
// range, are then not swapped back every step: after an odd number of
// steps each holds its two levels in the other's array, after an even one
// where they belong, their values never changed in between.  SettleLevels
// swaps them back where the count is odd, before anything else reads them:
// the checkpoint writer, and a step whose set of cells differs from the
// one of the steps before (another configuration).  Every other value is
// computed and stored as with the swaps of every step; the older level of
// a lossless P (not read by the update) is then not touched at all on the
// rows' ends, one or two cache lines read and written fewer per row.
struct LevelEnds {
  bool on = false;
  Range r[6];
  int keepLo[6] = {0, 0, 0, 0, 0, 0}, keepHi[6] = {0, 0, 0, 0, 0, 0};
};

bool SameEnds(const LevelEnds& a, const LevelEnds& b) {
  if (a.on != b.on) return false;
  for (int c = 0; c < 6; ++c) {
    if (a.keepLo[c] != b.keepLo[c] || a.keepHi[c] != b.keepHi[c]) return false;
    for (int x = 0; x < 3; ++x)
      if (a.r[c].lo[x] != b.r[c].lo[x] || a.r[c].hi[x] != b.r[c].hi[x]) return false;
  }
  return true;
}

// Whether the left cells of g_tradedEnds hold their levels in each other's
// arrays (an odd number of steps since they were last in place).
bool g_traded = false;
LevelEnds g_tradedEnds;

// Whether row (i, j) of component c lies in its range with cells along z.
inline bool RowInRange(const Range& q, int i, int j) {
  return i >= q.lo[0] && i <= q.hi[0] && j >= q.lo[1] && j <= q.hi[1] && q.lo[2] <= q.hi[2];
}

// The level arrays of component c (0 .. 2 P, 3 .. 5 Q): newest, older.
inline float*** Newest(int c) { return c < 3 ? PBC_AuxE[c] : PBC_AuxH[c - 3]; }
inline float*** Older(int c) { return c < 3 ? PBC_PrevE[c] : PBC_PrevH[c - 3]; }

void SettleLevels() {
  if (!g_traded) return;
  g_traded = false;
  const LevelEnds& e = g_tradedEnds;
  const int nz = Local_Nz;
  for (int c = 0; c < 6; ++c) {
    const Range& q = e.r[c];
    float*** a = Newest(c);
    float*** b = Older(c);
    if (!a || !b) continue;
    for (int i = std::max(q.lo[0], 0); i <= std::min(q.hi[0], Local_Nx); ++i)
      for (int j = std::max(q.lo[1], 0); j <= std::min(q.hi[1], Local_Ny); ++j) {
        if (!RowInRange(q, i, j)) continue;
        SwapLevels(a[i][j], b[i][j], 0, e.keepLo[c]);
        SwapLevels(a[i][j], b[i][j], e.keepHi[c] + 1, nz + 1);
      }
  }
}

// The z extent of the Q exchange's cells (both layers) per Q component,
// with the tables it was found for.
struct FaceExtent {
  bool known = false;
  int rangeH[6] = {};
  int lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
  int** tables[6][2] = {};
  int totals[6] = {};
};
FaceExtent g_faceExtent;

bool FaceActive(int f);

bool ExtentCurrent() {
  if (!g_faceExtent.known) return false;
  if (!std::equal(Update_RangeH, Update_RangeH + 6, g_faceExtent.rangeH)) return false;
  for (int f = 0; f < 6; ++f)
    if (g_faceExtent.tables[f][0] != Exchange_Faces[f].tableA || g_faceExtent.tables[f][1] != Exchange_Faces[f].tableB ||
        g_faceExtent.totals[f] != (FaceActive(f) ? Exchange_Faces[f].total : 0))
      return false;
  return true;
}

void FindFaceExtent();

void ForgetRuns();
void ForgetFaceExtent() {
  g_faceExtent.known = false;
  ForgetRuns();
}
void ForgetLevelState() {
  g_traded = false;
  ForgetFaceExtent();
}

// The cells of this step's rows left traded, or off (every row end swapped
// back) where a face may read or write them.
LevelEnds EndsOf(const Range (&r)[6]) {
  LevelEnds e;
  if (!PBC_DeferLevelEnds || !PBC_AuxE[0]) return e;
  for (int f = 0; f < 6; ++f) {
    const bool ok = Face_Kind[f] == CaseRecord::kFaceCpml || (f < 4 && ExchangedFace(f));
    if (!ok) return e;
  }
  if (!ExtentCurrent()) FindFaceExtent();
  const int nz = Local_Nz;
  for (int c = 0; c < 6; ++c) {
    e.r[c] = r[c];
    e.keepLo[c] = r[c].lo[2];
    e.keepHi[c] = r[c].hi[2];
  }
  const auto keep = [&e](int c, int lo, int hi) {
    if (lo > hi) return;
    e.keepLo[c] = std::min(e.keepLo[c], lo);
    e.keepHi[c] = std::max(e.keepHi[c], hi);
  };
  // The recovery's reads of P x, P y (Hz) and Q x, Q y (Ez).
  for (int c : {0, 1}) keep(c, r[5].lo[2], r[5].hi[2]);
  for (int c : {3, 4}) keep(c, r[2].lo[2], r[2].hi[2]);
  // The plane wave's planes, of either direction.
  if (PBC_SourcePlaneE)
    for (int c : {0, 1})
      for (int k : {PBC_PlaneWaveLocalBox[4], PBC_PlaneWaveLocalBox[5]}) keep(c, k, k);
  if (PBC_SourcePlaneH)
    for (int c : {3, 4})
      for (int k : {PBC_PlaneWaveLocalBox[4] - 1, PBC_PlaneWaveLocalBox[5]}) keep(c, k, k);
  for (int c = 0; c < 3; ++c) keep(3 + c, g_faceExtent.lo[c], g_faceExtent.hi[c]);
  for (int c = 0; c < 6; ++c) {
    e.keepLo[c] = std::max(e.keepLo[c], 0);
    e.keepHi[c] = std::min(e.keepHi[c], nz);
  }
  e.on = true;
  return e;
}

// The rows of the six P and Q updates over every row of the level arrays:
// row(c, i, j, klo, khi) for the rows of component c's range (the
// components of one (i, j) together), after the level swap of the row's
// cells outside the range but those left traded (LevelEnds); a row outside
// the range swaps its two levels back whole (SwapLevels).  Called right
// after the arrays traded places.
template <typename Row>
void ForUpdateRows(const Range (&r)[6], const LevelEnds& ends, const Row& row) {
  const int nx = Local_Nx, ny = Local_Ny, nz = Local_Nz;
  std::int64_t cells = 0;
  // The z cells of an in-range row swapped back: [from, lo) and (hi, to).
  int from[6], to[6];
  bool fetch[6];
  for (int c = 0; c < 6; ++c) {
    cells += std::int64_t(std::max(0, r[c].hi[1] - r[c].lo[1] + 1)) * std::max(0, r[c].hi[2] - r[c].lo[2] + 1);
    from[c] = ends.on ? ends.keepLo[c] : 0;
    to[c] = ends.on ? ends.keepHi[c] + 1 : nz + 1;
    fetch[c] = from[c] < std::min(r[c].lo[2], nz + 1) || std::max(r[c].hi[2] + 1, 0) < to[c];
  }
  ForPlaneParts(0, nx, ny, cells, [&r, &row, &from, &to, &fetch, nz](int i, int jFirst, int jLast) {
    for (int j = jFirst; j <= jLast; ++j)
      for (int c = 0; c < 6; ++c) {
        float* a = Newest(c)[i][j];
        float* b = Older(c)[i][j];
        const Range& q = r[c];
        if (!RowInRange(q, i, j)) {
          SwapLevels(a, b, 0, nz + 1);
          continue;
        }
        if (fetch[c]) {
          // The older level's row ends are all the update reads of that
          // array: fetched two rows ahead (the arrays are one block each).
          const std::ptrdiff_t ahead = 2 * std::ptrdiff_t(nz + 1);
          _mm_prefetch(reinterpret_cast<const char*>(b + ahead), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(b + ahead + nz), _MM_HINT_T0);
          SwapLevels(a, b, from[c], std::min(q.lo[2], nz + 1));
          SwapLevels(a, b, std::max(q.hi[2] + 1, 0), to[c]);
        }
        row(c, i, j, q.lo[2], q.hi[2]);
      }
  });
}

}  // namespace

namespace {

// The convolutional-PML corrections of the z faces on the tangential
// components (x and y) of one family, done on each row right after the
// row's P or Q update instead of in a pass of their own: per cell the same
// operations in the same order (the kernel's value, then the z- face's
// correction, then the z+ face's), one pass over the layer rows fewer and
// no team of their own.
struct ZLayer {
  int first = 0, last = -1;  // k range of the layer (inclusive)
  int shift = 0;             // psi index = k - shift
  float*** psi = nullptr;
  // The array's rows lie in one block, plane after plane: row (i, j) at
  // data + i plane + j row, found without the row table (whose lines the
  // rows would miss as well).
  float* data = nullptr;
  std::ptrdiff_t plane = 0, row = 0;
  float* Row(int i, int j) const { return data + i * plane + j * row; }
};
struct ZLayers {
  bool on = false;
  ZLayer face[2][2];  // [component x or y][z-, z+]
};

bool IsCpml(int f) { return Face_Kind[f] == CaseRecord::kFaceCpml; }

// The layers of family 0 (E, corrections of P) or 1 (H, of Q) for step n,
// or off where the separate pass must run: a CPML face on x or y (its
// corrections come first in face order), or the plane wave's injection
// plane inside a layer (the injection runs between the update and the
// corrections).
ZLayers LayersOf(int family, int n) {
  ZLayers z;
  if (!PBC_CorrectionsInRows || (!IsCpml(4) && !IsCpml(5))) return z;
  for (int f = 0; f < 4; ++f)
    if (IsCpml(f)) return z;
  const int* R = family == 0 ? Update_RangeE : Update_RangeH;
  int plane = -1;
  const bool upward = Case_PbcAngle > 90.0f;
  if (family == 0 && PBC_SourcePlaneE) plane = upward ? PBC_PlaneWaveLocalBox[4] : PBC_PlaneWaveLocalBox[5];
  if (family == 1 && PBC_SourcePlaneH) plane = upward ? PBC_PlaneWaveLocalBox[4] - 1 : PBC_PlaneWaveLocalBox[5];
  const bool hasPlane = (family == 0 && PBC_SourcePlaneE) || (family == 1 && PBC_SourcePlaneH);
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 2; ++s) {
      const int f = 4 + s;
      const int P = Face_PmlCells[f];
      if (!IsCpml(f) || P <= 0) continue;
      float*** psi = Cpml_Psi(f, family, c, 0);
      if (psi && (unsigned(n) & 1u)) {
        float*** twin = Cpml_Psi(f, family, c, 1);
        if (twin) psi = twin;
      }
      if (!psi) continue;
      ZLayer& l = z.face[c][s];
      l.psi = psi;
      l.data = psi[0][0];
      Cpml_PsiPitches(f, family, l.row, l.plane);
      if (s == 0) {
        l.first = R[4];
        l.last = R[4] + P - 1;
        l.shift = 0;
      } else {
        l.first = R[5] - P + 1;
        l.last = R[5];
        l.shift = R[5] - P;
      }
      if (hasPlane && plane >= l.first && plane <= l.last) return ZLayers{};
    }
  z.on = true;
  return z;
}

// The psi recursion of four cells, s = s b + diff coef, in single precision.
inline __m128 Psi4(float* s, const float* b, const float* coef, __m128 diff) {
  const __m128 v = _mm_add_ps(_mm_mul_ps(L4(s), L4(b)), _mm_mul_ps(diff, L4(coef)));
  S4(s, v);
  return v;
}

// The psi rows of a layer are touched a few cells per (i, j), one short
// row (the layer's cells and two, rounded up to four floats) after the
// other, and missed by the hardware's prefetch among the dozens of field
// rows each (i, j) streams: without a fetch ahead, each new psi line cost
// a full memory latency.  FetchPsi fetches the lines of cells first ..
// last of the row kPsiAhead rows after s in the layer's block (the next
// rows of the plane, or the first ones of the next plane).  It must be
// inlined into the row's loop: a function whose only effect is a prefetch
// is taken as pure by the compiler, and its calls are dropped.
constexpr std::ptrdiff_t kPsiAhead = 4;

__attribute__((always_inline)) inline void FetchPsi(const ZLayer& l, const float* s) {
  // Integer arithmetic: the address may lie past the block's end.
  const std::uintptr_t first = std::uintptr_t(s + l.first) + std::uintptr_t(kPsiAhead * l.row) * sizeof(float);
  const std::uintptr_t last = first + std::uintptr_t(l.last - l.first) * sizeof(float);
  _mm_prefetch(reinterpret_cast<const char*>(first), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(last), _MM_HINT_T0);
}

// The z-face corrections of P on row (i, j) of component c (0 Ex, 1 Ey):
// psi from the backward z difference of Hy (Ex) or Hx (Ey); Ex -= cb psi,
// Ey += cb psi, the product and the sum in double.
void PRowZLayers(const ZLayers& z, int c, int i, int j) {
  const float* g = (c == 0 ? Field_Hy : Field_Hx)[i][j];
  float* P = PBC_AuxE[c][i][j];
  E_Material_Record* const* m = Material_CellMap[i][j];
  const float* b = Pml_ProfileZ_E[1];
  const float* coef = Pml_PsiCoefZ_E;
  for (const ZLayer& l : z.face[c]) {
    if (!l.psi) continue;
    float* s = l.Row(i, j) - l.shift;
    FetchPsi(l, s);
    int k = l.first;
    for (; k + 3 <= l.last; k += 4) {
      const __m128 v = Psi4(s + k, b + k, coef + k, _mm_sub_ps(L4(g + k), L4(g + k - 1)));
      const RecordLanes<E_Material_Record> rec(m, k);
      const Double4 term = Widen(rec([c](const E_Material_Record& r) { return r.cb[c]; })) * Widen(v);
      const Double4 f = Widen(L4(P + k));
      S4(P + k, Narrow(c == 0 ? f - term : f + term));
    }
    for (; k <= l.last; ++k) {
      const float diff = g[k] - g[k - 1];
      s[k] = s[k] * b[k] + diff * coef[k];
      const double term = double(m[k]->cb[c]) * double(s[k]);
      P[k] = float(c == 0 ? double(P[k]) - term : double(P[k]) + term);
    }
  }
}

// The z-face corrections of Q on row (i, j) of component c (0 Hx, 1 Hy):
// psi from the forward z difference of Ey (Hx) or Ex (Hy); Hx += psi,
// Hy -= psi (times db in double with the magnetic map).
void QRowZLayers(const ZLayers& z, int c, int i, int j, bool magnetic) {
  const float* g = (c == 0 ? Field_Ey : Field_Ex)[i][j];
  float* Q = PBC_AuxH[c][i][j];
  const float* b = Pml_ProfileZ_H[1];
  const float* coef = magnetic ? Pml_PsiCoefMagZ_H : Pml_PsiCoefZ_H;
  M_Material_Record* const* m = magnetic ? Material_CellMapH[i][j] : nullptr;
  for (const ZLayer& l : z.face[c]) {
    if (!l.psi) continue;
    float* s = l.Row(i, j) - l.shift;
    FetchPsi(l, s);
    int k = l.first;
    for (; k + 3 <= l.last; k += 4) {
      const __m128 v = Psi4(s + k, b + k, coef + k, _mm_sub_ps(L4(g + k + 1), L4(g + k)));
      if (magnetic) {
        const RecordLanes<M_Material_Record> rec(m, k);
        const Double4 term = Widen(rec([c](const M_Material_Record& r) { return r.db[c]; })) * Widen(v);
        const Double4 f = Widen(L4(Q + k));
        S4(Q + k, Narrow(c == 0 ? f + term : f - term));
      } else {
        S4(Q + k, c == 0 ? _mm_add_ps(L4(Q + k), v) : _mm_sub_ps(L4(Q + k), v));
      }
    }
    for (; k <= l.last; ++k) {
      const float diff = g[k + 1] - g[k];
      s[k] = s[k] * b[k] + diff * coef[k];
      if (magnetic) {
        const double term = double(m[k]->db[c]) * double(s[k]);
        Q[k] = float(c == 0 ? double(Q[k]) + term : double(Q[k]) - term);
      } else {
        Q[k] = c == 0 ? Q[k] + s[k] : Q[k] - s[k];
      }
    }
  }
}

// Whether the z-face corrections of E and H of the current step were done
// in the rows (PBC_Boundary_E and PBC_Boundary_H then skip them).
bool g_zLayersDoneE = false, g_zLayersDoneH = false;

// The periodic plane wave's injection into P on its E plane and into Q on
// its H plane, by rows: the same additions as the plane passes below
// (PlaneWaveE, PlaneWaveH), done on each row of x or y right after its
// update.
struct Injection {
  bool e = false, h = false;
  bool upward = false;
  int kE = 0, kH = 0;
  float ce = 0.0f, fE = 0.0f, fH = 0.0f;
  double ch = 0.0;
};

Injection InjectionOf(int n) {
  Injection w;
  w.upward = Case_PbcAngle > 90.0f;
  if (PBC_SourcePlaneE) {
    w.e = true;
    w.kE = w.upward ? PBC_PlaneWaveLocalBox[4] : PBC_PlaneWaveLocalBox[5];
    w.ce = CE(2)[w.kE];
    w.fE = Excitation_Waveform(n, 0.0f);
  }
  if (PBC_SourcePlaneH) {
    w.h = true;
    w.kH = w.upward ? PBC_PlaneWaveLocalBox[4] - 1 : PBC_PlaneWaveLocalBox[5];
    const float tau = std::fabs(PBC_AngleTrig[0]) * 0.5f * Local_CellWidthZ[w.kH] * float(Solver_InvLightSpeed);
    w.ch = double(CH(2)[w.kH]) * Solver_InvMu0;
    w.fH = Excitation_WaveformArrival(n, tau);
  }
  return w;
}

inline void InjectE(const Injection& w, int c, int i, int j) {
  const float d = w.ce * Material_CellMap[i][j][w.kE]->cb[c] * (PBC_H0[1 - c] * w.fE);
  PBC_AuxE[c][i][j][w.kE] += ((c == 0) == w.upward) ? d : -d;
}

inline void InjectH(const Injection& w, int c, int i, int j) {
  const double d = w.ch * double(PBC_E0[1 - c] * w.fH);
  float& q = PBC_AuxH[c][i][j][w.kH];
  q = float(((c == 0) == w.upward) ? double(q) - d : double(q) + d);
}

void PlaneWaveE(int n);
void PlaneWaveH(int n);

}  // namespace

void PBC_Update_Fields(int n) {
  WidenZFactors();
  const bool lossy = PBC_LossyFlag != 0;
  const bool magnetic = Case_MagneticFlag != 0;
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  const float w = PBC_SplitCoefficients[3];
  const ZLayers zE = LayersOf(0, n), zH = LayersOf(1, n);
  g_zLayersDoneE = zE.on;
  g_zLayersDoneH = zH.on;
  // P reads only H and Q only E: the two updates share one team, the rows
  // of one (i, j) together.
  const Range r[6] = {RangeE(0), RangeE(1), RangeE(2), RangeH(0), RangeH(1), RangeH(2)};
  // The injection goes into the rows unless a row of its plane is left out
  // of the updates (no cell along z).
  const Injection inject = InjectionOf(n);
  bool rowsInject = PBC_CorrectionsInRows;
  for (const Range& q : r)
    if (q.lo[2] > q.hi[2]) rowsInject = false;
  const bool injectE = rowsInject && inject.e, injectH = rowsInject && inject.h;
  // The row ends left traded this step; those of the steps before go back
  // in place first where the set changes.
  const LevelEnds ends = EndsOf(r);
  if (g_traded && !SameEnds(ends, g_tradedEnds)) SettleLevels();
  // The levels trade arrays: each update then writes one array only.
  for (int c = 0; c < 3; ++c) {
    std::swap(PBC_AuxE[c], PBC_PrevE[c]);
    std::swap(PBC_AuxH[c], PBC_PrevH[c]);
  }
  if (ends.on) {
    g_traded = !g_traded;
    g_tradedEnds = ends;
  }
  ForUpdateRows(r, ends, [&](int c, int i, int j, int klo, int khi) {
    if (c < 3) {
      if (lossy)
        PRowLossy(c, i, j, klo, khi, sx, sy, w);
      else
        PRowLossless(c, i, j, klo, khi);
      if (c < 2 && injectE) InjectE(inject, c, i, j);
      if (c < 2 && zE.on) PRowZLayers(zE, c, i, j);
    } else {
      const int q = c - 3;
      if (magnetic)
        QRowMagnetic(q, i, j, klo, khi, sx, sy, w);
      else
        QRowNonMagnetic(q, i, j, klo, khi);
      if (q < 2 && injectH) InjectH(inject, q, i, j);
      if (q < 2 && zH.on) QRowZLayers(zH, q, i, j, magnetic);
    }
  });
  if (!rowsInject) {
    PlaneWaveE(n);
    PlaneWaveH(n);
  }
}

// ---------------------------------------------------------------------------
// Plane-wave injection by planes (where the rows leave a plane's row out)

namespace {

void PlaneWaveE(int n) {
  if (!PBC_SourcePlaneE) return;
  const bool upward = Case_PbcAngle > 90.0f;
  const int k0 = upward ? PBC_PlaneWaveLocalBox[4] : PBC_PlaneWaveLocalBox[5];
  const float ce = CE(2)[k0];
  {
    const float f = Excitation_Waveform(n, 0.0f);
    Range r = RangeE(0);
    for (int i = r.lo[0]; i <= r.hi[0]; ++i)
      for (int j = r.lo[1]; j <= r.hi[1]; ++j) {
        const float d = ce * E(i, j, k0).cb[0] * (PBC_H0[1] * f);
        PBC_AuxE[0][i][j][k0] += upward ? d : -d;
      }
  }
  {
    const float f = Excitation_Waveform(n, 0.0f);
    Range r = RangeE(1);
    for (int i = r.lo[0]; i <= r.hi[0]; ++i)
      for (int j = r.lo[1]; j <= r.hi[1]; ++j) {
        const float d = ce * E(i, j, k0).cb[1] * (PBC_H0[0] * f);
        PBC_AuxE[1][i][j][k0] += upward ? -d : d;
      }
  }
}

void PlaneWaveH(int n) {
  if (!PBC_SourcePlaneH) return;
  const bool upward = Case_PbcAngle > 90.0f;
  const int k1 = upward ? PBC_PlaneWaveLocalBox[4] - 1 : PBC_PlaneWaveLocalBox[5];
  // The incident H trails E by half a cell along the normal: read the
  // signal at that delay, blending between the samples it falls between
  // (a blend towards the following sample would lead E instead).
  const float tau = std::fabs(PBC_AngleTrig[0]) * 0.5f * Local_CellWidthZ[k1] * float(Solver_InvLightSpeed);
  const double ch = double(CH(2)[k1]) * Solver_InvMu0;
  {
    const float f = Excitation_WaveformArrival(n, tau);
    Range r = RangeH(0);
    for (int i = r.lo[0]; i <= r.hi[0]; ++i)
      for (int j = r.lo[1]; j <= r.hi[1]; ++j) {
        const double d = ch * double(PBC_E0[1] * f);
        float& q = PBC_AuxH[0][i][j][k1];
        q = float(upward ? double(q) - d : double(q) + d);
      }
  }
  {
    const float f = Excitation_WaveformArrival(n, tau);
    Range r = RangeH(1);
    for (int i = r.lo[0]; i <= r.hi[0]; ++i)
      for (int j = r.lo[1]; j <= r.hi[1]; ++j) {
        const double d = ch * double(PBC_E0[0] * f);
        float& q = PBC_AuxH[1][i][j][k1];
        q = float(upward ? double(q) + d : double(q) - d);
      }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Boundary faces and the Q exchange

namespace {

// The psi arrays of component c of family (0 E, 1 H) on its four tangential
// faces in ascending order, first set then second set.
struct PsiSet {
  float*** a[8];
};

PsiSet PsiOf(int family, int c) {
  PsiSet s{};
  int k = 0;
  for (int f = 0; f < 6; ++f) {
    if (f / 2 == c) continue;
    s.a[k] = Cpml_Psi(f, family, c, 0);
    s.a[4 + k] = Cpml_Psi(f, family, c, 1);
    ++k;
  }
  return s;
}

// Position (p, q) of a face of axis a on layer e.
void FaceCell(int a, int e, int p, int q, int& i, int& j, int& k) {
  if (a == 0) {
    i = e, j = p, k = q;
  } else if (a == 1) {
    i = p, j = e, k = q;
  } else {
    i = p, j = q, k = e;
  }
}

// The two H components a face exchanges, first (Hz on x and y faces, Hy on
// z faces) and second (Hy on x faces, Hx on y and z faces).
void FaceComponents(int a, int& first, int& second) {
  first = a == 2 ? 1 : 2;
  second = a == 0 ? 1 : 0;
}

bool FaceActive(int f) { return ExchangedFace(f) && Exchange_Faces[f].total > 0; }

// Calls visit(Q value of face f on its layer, f, n) for every value n of
// every active face f (for face f: the countB values of the first
// component, then the countA of the second, in table order); layer(f) is
// the layer of face f.  Each value is its own cell and its own buffer
// entry, so that the faces' values are shared by one team.
template <typename Layer, typename F>
void ForFaceValues(const Layer& layer, bool shared, const F& visit) {
  int faces[6], start[7], layers[6], used = 0;
  start[0] = 0;
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    faces[used] = f;
    layers[used] = layer(f);
    start[used + 1] = start[used] + Exchange_Faces[f].total;
    ++used;
  }
  const int count = start[used];
  constexpr int kTeamCopy = 8192;
#pragma omp parallel for schedule(static) if (shared && count >= kTeamCopy)
  for (int v = 0; v < count; ++v) {
    int u = 0;
    while (v >= start[u + 1]) ++u;
    const int f = faces[u], a = f / 2, n = v - start[u];
    int first, second;
    FaceComponents(a, first, second);
    const FaceExchange& x = Exchange_Faces[f];
    const bool b = n < x.countB;
    const int* row = b ? x.tableB[n] : x.tableA[n - x.countB];
    int i, j, k;
    FaceCell(a, layers[u], row[0], row[1], i, j, k);
    visit(PBC_AuxH[b ? first : second][i][j][k], f, n);
  }
}

}  // namespace

void PBC_Boundary_E(int n) {
  if (!g_zLayersDoneE) {
    const PsiSet px = PsiOf(0, 0), py = PsiOf(0, 1), pz = PsiOf(0, 2);
    Boundary_ApplyPML_Ex(n, PBC_AuxE[0], px.a);
    Boundary_ApplyPML_Ey(n, PBC_AuxE[1], py.a);
    Boundary_ApplyPML_Ez(n, PBC_AuxE[2], pz.a);
  }
  g_zLayersDoneE = false;
  const double* s = Mur_PeriodicSpeedScale;
  Boundary_ApplyMur_Ex(n, PBC_AuxE[0], PBC_PrevE[0], s[0], s[1], s[2]);
  Boundary_ApplyMur_Ey(n, PBC_AuxE[1], PBC_PrevE[1], s[0], s[1], s[2]);
  Boundary_ApplyMur_Ez(n, PBC_AuxE[2], PBC_PrevE[2], s[0], s[1], s[2]);
  Boundary_ApplyPEC_Ex(n, PBC_AuxE[0]);
  Boundary_ApplyPEC_Ey(n, PBC_AuxE[1]);
  Boundary_ApplyPEC_Ez(n, PBC_AuxE[2]);
}

namespace {

int GhostLayer(int f) { return (f % 2 == 0) ? Update_RangeH[f & ~1] - 1 : Update_RangeH[(f & ~1) + 1] + 1; }
int SentLayer(int f) { return (f % 2 == 0) ? Update_RangeH[f & ~1] : Update_RangeH[(f & ~1) + 1]; }

// Whether the Q unpack may be shared by a team: no Q value is written by
// two faces (else they are written one by one in face order, the later
// face's value staying).
bool g_unpackShared = false;

void FindFaceExtent() {
  FaceExtent& x = g_faceExtent;
  x = FaceExtent{};
  for (int c = 0; c < 3; ++c) x.lo[c] = std::numeric_limits<int>::max(), x.hi[c] = std::numeric_limits<int>::min();
  const std::ptrdiff_t row = std::ptrdiff_t(Local_Nz) + 1;
  const std::ptrdiff_t size = (std::ptrdiff_t(Local_Nx) + 1) * (std::ptrdiff_t(Local_Ny) + 1) * row;
  const auto visit = [&x, row, size](float& v, int, int) {
    for (int c = 0; c < 3; ++c) {
      const std::ptrdiff_t d = &v - &PBC_AuxH[c][0][0][0];
      if (d < 0 || d >= size) continue;
      const int k = int(d % row);
      x.lo[c] = std::min(x.lo[c], k);
      x.hi[c] = std::max(x.hi[c], k);
    }
  };
  ForFaceValues(SentLayer, false, visit);
  ForFaceValues(GhostLayer, false, visit);
  for (int f = 0; f < 6; ++f) {
    x.tables[f][0] = Exchange_Faces[f].tableA;
    x.tables[f][1] = Exchange_Faces[f].tableB;
    x.totals[f] = FaceActive(f) ? Exchange_Faces[f].total : 0;
  }
  std::copy(Update_RangeH, Update_RangeH + 6, x.rangeH);
  x.known = true;
}

void CheckUnpackTargets() {
  g_unpackShared = false;
  if (!PBC_AuxH[0] || !PBC_AuxH[1] || !PBC_AuxH[2]) return;
  std::vector<std::int64_t> cells;
  const std::int64_t ny = std::int64_t(Local_Ny) + 1, nz = std::int64_t(Local_Nz) + 1;
  const std::int64_t nx = std::int64_t(Local_Nx) + 1;
  ForFaceValues(GhostLayer, false, [&](float& v, int, int) {
    for (int c = 0; c < 3; ++c) {
      const float* base = &PBC_AuxH[c][0][0][0];
      const std::ptrdiff_t d = &v - base;
      if (d >= 0 && d < nx * ny * nz) cells.push_back(std::int64_t(c) * nx * ny * nz + d);
    }
  });
  std::sort(cells.begin(), cells.end());
  g_unpackShared = std::adjacent_find(cells.begin(), cells.end()) == cells.end();
}

}  // namespace

namespace {

// The values of the Q exchange as runs: consecutive values of one face that
// lie at consecutive z cells of one component, each run copied as a block
// (the tables walk z innermost, so a run is mostly a whole row of the
// layer).  Offsets are from the start of the component's array; both level
// arrays of a component have the same layout (else the runs stay off and
// the values are copied one by one).  The values and their order are those
// of ForFaceValues: the runs of one face in table order, the faces in
// ascending order.
struct CopyRun {
  int face;
  int n;    // first value in the face's buffer
  int len;  // values
  int c;    // Q component
  std::ptrdiff_t offset;
};
struct FaceRuns {
  bool known = false;
  bool ok = false;
  unsigned generation = 0;
  int rangeH[6] = {};
  int dims[3] = {};
  int** tables[6][2] = {};
  int totals[6] = {};
  int count = 0;  // values in all runs
  std::vector<CopyRun> sent, ghost;
};
FaceRuns g_faceRuns;

bool RunsCurrent() {
  const FaceRuns& x = g_faceRuns;
  if (!x.known || x.generation != Exchange_TableGeneration) return false;
  if (!std::equal(Update_RangeH, Update_RangeH + 6, x.rangeH)) return false;
  if (x.dims[0] != Local_Nx || x.dims[1] != Local_Ny || x.dims[2] != Local_Nz) return false;
  for (int f = 0; f < 6; ++f)
    if (x.tables[f][0] != Exchange_Faces[f].tableA || x.tables[f][1] != Exchange_Faces[f].tableB ||
        x.totals[f] != (FaceActive(f) ? Exchange_Faces[f].total : 0))
      return false;
  return true;
}

template <typename Layer>
bool BuildRuns(const Layer& layer, std::vector<CopyRun>& runs) {
  runs.clear();
  bool ok = true;
  const float* newest[3] = {&PBC_AuxH[0][0][0][0], &PBC_AuxH[1][0][0][0], &PBC_AuxH[2][0][0][0]};
  const float* older[3] = {&PBC_PrevH[0][0][0][0], &PBC_PrevH[1][0][0][0], &PBC_PrevH[2][0][0][0]};
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    const int a = f / 2, e = layer(f);
    int first, second;
    FaceComponents(a, first, second);
    const FaceExchange& x = Exchange_Faces[f];
    for (int n = 0; n < x.total; ++n) {
      const bool b = n < x.countB;
      const int c = b ? first : second;
      const int* row = b ? x.tableB[n] : x.tableA[n - x.countB];
      int i, j, k;
      FaceCell(a, e, row[0], row[1], i, j, k);
      const std::ptrdiff_t offset = &PBC_AuxH[c][i][j][k] - newest[c];
      if (&PBC_PrevH[c][i][j][k] - older[c] != offset) ok = false;
      CopyRun* last = runs.empty() ? nullptr : &runs.back();
      if (last && last->face == f && last->c == c && last->n + last->len == n && last->offset + last->len == offset)
        ++last->len;
      else
        runs.push_back(CopyRun{f, n, 1, c, offset});
    }
  }
  return ok;
}

void FindRuns() {
  FaceRuns& x = g_faceRuns;
  x.known = true;
  x.generation = Exchange_TableGeneration;
  x.ok = PBC_AuxH[0] && PBC_AuxH[1] && PBC_AuxH[2] && PBC_PrevH[0] && PBC_PrevH[1] && PBC_PrevH[2];
  if (x.ok) x.ok = BuildRuns(SentLayer, x.sent);
  if (x.ok) x.ok = BuildRuns(GhostLayer, x.ghost);
  x.count = 0;
  for (const CopyRun& r : x.sent) x.count += r.len;
  std::copy(Update_RangeH, Update_RangeH + 6, x.rangeH);
  x.dims[0] = Local_Nx, x.dims[1] = Local_Ny, x.dims[2] = Local_Nz;
  for (int f = 0; f < 6; ++f) {
    x.tables[f][0] = Exchange_Faces[f].tableA;
    x.tables[f][1] = Exchange_Faces[f].tableB;
    x.totals[f] = FaceActive(f) ? Exchange_Faces[f].total : 0;
  }
}

// The runs of the Q exchange, or null where the values are copied one by
// one.
const FaceRuns* Runs() {
  if (!RunsCurrent()) FindRuns();
  return g_faceRuns.ok ? &g_faceRuns : nullptr;
}

void ForgetRuns() { g_faceRuns.known = false; }

// The runs shared by a team as ForFaceValues shares the values.
template <typename F>
void ForRuns(const std::vector<CopyRun>& runs, int count, bool shared, const F& copy) {
  constexpr int kTeamCopy = 8192;
  const int n = int(runs.size());
#pragma omp parallel for schedule(static) if (shared && count >= kTeamCopy)
  for (int r = 0; r < n; ++r) copy(runs[std::size_t(r)]);
}

}  // namespace

void PBC_Pack_Aux_H() {
  if (const FaceRuns* x = Runs()) {
    ForRuns(x->sent, x->count, true, [](const CopyRun& r) {
      const float* src = &PBC_AuxH[r.c][0][0][0] + r.offset;
      std::copy(src, src + r.len, PBC_ExchangeSend[r.face] + r.n);
    });
    return;
  }
  ForFaceValues(SentLayer, true, [](float& v, int f, int n) { PBC_ExchangeSend[f][n] = v; });
}

void PBC_Unpack_Aux_H() {
  if (const FaceRuns* x = Runs()) {
    ForRuns(x->ghost, x->count, g_unpackShared, [](const CopyRun& r) {
      const float* src = PBC_ExchangeRecv[r.face] + r.n;
      std::copy(src, src + r.len, &PBC_AuxH[r.c][0][0][0] + r.offset);
    });
    return;
  }
  ForFaceValues(GhostLayer, g_unpackShared, [](float& v, int f, int n) { v = PBC_ExchangeRecv[f][n]; });
}

void PBC_Correct_H(int n) {
  if (!g_zLayersDoneH) {
    const PsiSet px = PsiOf(1, 0), py = PsiOf(1, 1), pz = PsiOf(1, 2);
    Boundary_ApplyPML_Hx(n, PBC_AuxH[0], px.a);
    Boundary_ApplyPML_Hy(n, PBC_AuxH[1], py.a);
    Boundary_ApplyPML_Hz(n, PBC_AuxH[2], pz.a);
  }
  g_zLayersDoneH = false;
  Boundary_ApplyPMC_Hx(n, PBC_AuxH[0]);
  Boundary_ApplyPMC_Hy(n, PBC_AuxH[1]);
  Boundary_ApplyPMC_Hz(n, PBC_AuxH[2]);
}

void PBC_Boundary_H(int n) {
  PBC_Correct_H(n);
  PBC_Pack_Aux_H();
  // A face sends with the tag of its number + 1 and receives the tag of the
  // opposite face of its axis.
  // A worker that is its own neighbour across both faces of an axis copies
  // each face's values into the opposite face's receive buffer instead
  // (every worker spans the same axes alone).
  bool self[6] = {false, false, false, false, false, false};
  for (int f = 0; f < 6; f += 2)
    if (FaceActive(f) && FaceActive(f + 1) && Exchange_Faces[f].total == Exchange_Faces[f + 1].total &&
        Neighbour_Worker[f] == Mpi_WorkerIndex && Neighbour_Worker[f + 1] == Mpi_WorkerIndex) {
      self[f] = self[f + 1] = true;
      const int total = Exchange_Faces[f].total;
      std::copy(PBC_ExchangeSend[f + 1], PBC_ExchangeSend[f + 1] + total, PBC_ExchangeRecv[f]);
      std::copy(PBC_ExchangeSend[f], PBC_ExchangeSend[f] + total, PBC_ExchangeRecv[f + 1]);
    }
  MPI_Request requests[6][2];
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f) || self[f]) continue;
    const int total = Exchange_Faces[f].total;
    const int sendTag = f + 1;
    const int receiveTag = (f % 2 == 0) ? f + 2 : f;
    Comm_Isend(PBC_ExchangeSend[f], total, MPI_FLOAT, Neighbour_Worker[f], sendTag, Mpi_WorkerComm,
               &requests[f][0]);
    Comm_Irecv(PBC_ExchangeRecv[f], total, MPI_FLOAT, Neighbour_Worker[f], receiveTag,
               Mpi_WorkerComm, &requests[f][1]);
  }
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f) || self[f]) continue;
    Comm_Wait(&requests[f][0]);
    Comm_Wait(&requests[f][1]);
  }
  PBC_Unpack_Aux_H();
}

// ---------------------------------------------------------------------------
// Recovery of the physical fields

namespace {

// The factor 1/mu_r x 1/mu0 of an H position (the single-precision 1/mu0
// without the magnetic map), four lanes.
inline __m128 InvMu4(M_Material_Record* const* m, int k, int c) {
  if (!m) return _mm_set1_ps(Solver_InvMu0F);
  const RecordLanes<M_Material_Record> rec(m, k);
  return Narrow(Widen(rec([c](const M_Material_Record& r) { return r.invMu_r[c]; })) * Splat(Solver_InvMu0));
}

// 1 / e when it is a power of two (then x / e and x times it are the same
// double for every x, both being the one rounding of the same exact value).
inline bool ExactInverse(float e, double* inverse) {
  int exponent;
  if (!(e > 0.0f) || std::frexp(double(e), &exponent) != 0.5) return false;
  *inverse = std::ldexp(1.0, 1 - exponent);
  return true;
}

// Whether the tangential rows store Ex, Ey, Hx and Hy past the caches (set
// by each recovery step, see StreamingStores).
bool g_streamStores = false;

// One value to dst, or four (dst 16-byte aligned when Stream): past the
// caches or normally.  A row stored past the caches is stored so whole, its
// odd cells included: a line some of whose values are stored normally and
// the others past the caches is several times slower than either.
template <bool Stream>
inline void Store1(float* dst, float v) {
  if (Stream) {
    int bits;
    std::memcpy(&bits, &v, sizeof bits);
    _mm_stream_si32(reinterpret_cast<int*>(dst), bits);
  } else {
    *dst = v;
  }
}

template <bool Stream>
inline void Store4(float* dst, __m128 v) {
  if (Stream)
    _mm_stream_ps(dst, v);
  else
    S4(dst, v);
}

// The lanes of v where mask is set to dst, the others keeping their value
// (past the caches: lane by lane, without reading dst).
template <bool Stream>
inline void StoreLanes(float* dst, __m128 v, __m128 mask) {
  if (!Stream) {
    S4(dst, _mm_blendv_ps(L4(dst), v, mask));
    return;
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  const int set = _mm_movemask_ps(mask);
  for (int l = 0; l < 4; ++l)
    if (set & (1 << l)) Store1<true>(dst + l, lanes[l]);
}

// The cells of row[klo ..] before the first 16-byte boundary of the row
// (none when it starts on one), at most khi - klo + 1: the streaming rows
// do them one by one and their blocks of four from there on.
inline int HeadCells(const float* row, int klo, int khi) {
  const std::uintptr_t misaligned = reinterpret_cast<std::uintptr_t>(row + klo) & 15u;
  const int head = misaligned ? int((16u - misaligned) / sizeof(float)) : 0;
  return std::min(head, std::max(0, khi - klo + 1));
}

// What the Ez recovery takes from an edge's record: its permittivity or,
// when exact, that permittivity's inverse, and (without the magnetic map)
// the edge's factor.  The last two records met along a row are kept: a row
// is runs of a few records, a block of four at a run's end holding two.
class EzRecords {
 public:
  explicit EzRecords(bool factorOfRecord) : factorOfRecord_(factorOfRecord) {}
  struct Values {
    const E_Material_Record* rec = nullptr;
    bool exact = false;
    double scale = 1.0;   // 1 / eps_r,z when exact, else eps_r,z
    double factor = 0.0;  // NormalFactorE without the magnetic map
  };
  const Values& Of(const E_Material_Record* r) {
    if (r == a_.rec) return a_;
    std::swap(a_, b_);
    if (r == a_.rec) return a_;
    a_.rec = r;
    double inverse;
    a_.exact = ExactInverse(r->eps_r[2], &inverse);
    a_.scale = a_.exact ? inverse : double(r->eps_r[2]);
    if (factorOfRecord_) a_.factor = double(NormalFactorE(*r, 2.0, 2.0));
    return a_;
  }

 private:
  bool factorOfRecord_;
  Values a_, b_;
};

void EzRow(int i, int j, int klo, int khi, float sx, float sy) {
  float* ez = Field_Ez[i][j];
  const float* pz = PBC_AuxE[2][i][j];
  const float* qy = PBC_AuxH[1][i][j];
  const float* qyim = PBC_AuxH[1][i - 1][j];
  const float* qx = PBC_AuxH[0][i][j];
  const float* qxjm = PBC_AuxH[0][i][j - 1];
  const float* ne = PBC_NormalCoefE[i][j];
  E_Material_Record* const* m = Material_CellMap[i][j];
  // Without the magnetic map the factor comes from the edge's record (the
  // array holds the same value) and the array is not read.
  const bool factorOfRecord = g_NormalEOfRecord && !Material_CellMapH;
  EzRecords records(factorOfRecord);
  const Double4 vsx = Splat(double(sx)), vsy = Splat(double(sy)), invEps0 = Splat(Solver_InvEps0);
  int k = klo;
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<E_Material_Record> rec(m, k);
    const __m128 sy4 = _mm_add_ps(L4(qy + k), L4(qyim + k));
    const __m128 sx4 = _mm_add_ps(L4(qx + k), L4(qxjm + k));
    const Double4 a = Widen(_mm_xor_ps(sy4, _mm_set1_ps(-0.0f))) * vsx, b = Widen(sx4) * vsy;
    Double4 sum, factor;
    if (rec.shared) {
      const EzRecords::Values& r = records.Of(rec.shared);
      const Double4 scale = Splat(r.scale);
      sum = r.exact ? a * scale + b * scale : a / scale + b / scale;
      factor = factorOfRecord ? Splat(r.factor) : Widen(L4(ne + k));
    } else {
      // Lane by lane: the exact inverses when all four have one (x times
      // it is x / eps_r), else the permittivities.
      double exact[4], eps[4], f[4];
      bool allExact = true;
      for (int l = 0; l < 4; ++l) {
        const EzRecords::Values& r = records.Of(m[k + l]);
        allExact = allExact && r.exact;
        exact[l] = r.scale;
        eps[l] = double(r.rec->eps_r[2]);
        f[l] = r.factor;
      }
      if (allExact) {
        const Double4 inverse = {_mm_setr_pd(exact[0], exact[1]), _mm_setr_pd(exact[2], exact[3])};
        sum = a * inverse + b * inverse;
      } else {
        const Double4 e = {_mm_setr_pd(eps[0], eps[1]), _mm_setr_pd(eps[2], eps[3])};
        sum = a / e + b / e;
      }
      factor = factorOfRecord ? Double4{_mm_setr_pd(f[0], f[1]), _mm_setr_pd(f[2], f[3])} : Widen(L4(ne + k));
    }
    const Double4 v = Widen(L4(pz + k)) + invEps0 * sum;
    S4(ez + k, Narrow(factor * v));
  }
  for (; k <= khi; ++k) {
    const double eps = E(i, j, k).eps_r[2];
    const float sumY = qy[k] + qyim[k];
    const float sumX = qx[k] + qxjm[k];
    const double v = double(pz[k]) + Solver_InvEps0 * (-double(sumY) * double(sx) / eps + double(sumX) * double(sy) / eps);
    const double factor = factorOfRecord ? records.Of(m[k]).factor : double(ne[k]);
    ez[k] = float(factor * v);
  }
}

void HzRow(int i, int j, int klo, int khi, float sx, float sy) {
  float* hz = Field_Hz[i][j];
  const float* py = PBC_AuxE[1][i][j];
  const float* pyip = PBC_AuxE[1][i + 1][j];
  const float* px = PBC_AuxE[0][i][j];
  const float* pxjp = PBC_AuxE[0][i][j + 1];
  const float* qz = PBC_AuxH[2][i][j];
  const float* nh = PBC_NormalCoefH[i][j];
  M_Material_Record* const* m = Material_CellMapH ? Material_CellMapH[i][j] : nullptr;
  const __m128 vsx = _mm_set1_ps(sx), vsy = _mm_set1_ps(sy);
  int k = klo;
  for (; k + 3 <= khi; k += 4) {
    const __m128 b = InvMu4(m, k, 2);
    const __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(L4(py + k), L4(pyip + k)), vsx),
                                _mm_mul_ps(_mm_add_ps(L4(px + k), L4(pxjp + k)), vsy));
    S4(hz + k, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(d, b), L4(qz + k)), L4(nh + k)));
  }
  for (; k <= khi; ++k) {
    const float b = m ? float(double(m[k]->invMu_r[2]) * Solver_InvMu0) : Solver_InvMu0F;
    hz[k] = (((py[k] + pyip[k]) * sx - (px[k] + pxjp[k]) * sy) * b + qz[k]) * nh[k];
  }
}

// Ex (c = 0) or Ey (c = 1) from P and the recovered Hz; edges of a perfect
// conductor keep their value.  The blocks store past the caches when
// Stream (from the row's first 16-byte boundary on); cell by cell and block
// by block give the same values.
template <bool Stream>
void ETangentialRowOf(int c, int i, int j, int klo, int khi, float sx, float sy) {
  float* e = (c == 0 ? Field_Ex : Field_Ey)[i][j];
  const float* p = PBC_AuxE[c][i][j];
  const float* hz = Field_Hz[i][j];
  const float* hzn = c == 0 ? Field_Hz[i][j - 1] : Field_Hz[i - 1][j];
  E_Material_Record* const* m = Material_CellMap[i][j];
  // Ex = Px - (...) f, f from s_y; Ey = Py + (...) f, f from s_x.
  const double s = (c == 0 ? double(sy) : double(sx)) * Solver_InvEps0;
  const auto cell = [&](int k) {
    const E_Material_Record& r = *m[k];
    if (!(r.sigma[c] < PBC_PECThreshold)) return;
    const float f = float(s / double(r.eps_r[c]));
    const float t = (hz[k] + hzn[k]) * f;
    Store1<Stream>(e + k, c == 0 ? p[k] - t : p[k] + t);
  };
  const auto value = [&](int k, __m128 f) {
    const __m128 t = _mm_mul_ps(_mm_add_ps(L4(hz + k), L4(hzn + k)), f);
    return c == 0 ? _mm_sub_ps(L4(p + k), t) : _mm_add_ps(L4(p + k), t);
  };
  const Double4 vs = Splat(s);
  const __m128 threshold = _mm_set1_ps(PBC_PECThreshold);
  int k = klo;
  if (Stream)
    for (const int end = klo + HeadCells(e, klo, khi); k < end; ++k) cell(k);
  // The factor of the last record shared by four cells (a run of one
  // record divides once), and whether its edges are recovered: four edges
  // of one record are all written (no old value read) or all kept.
  const E_Material_Record* last = nullptr;
  bool lastLive = false;
  __m128 lastF = _mm_setzero_ps();
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<E_Material_Record> rec(m, k);
    if (rec.shared) {
      if (rec.shared != last) {
        last = rec.shared;
        lastLive = last->sigma[c] < PBC_PECThreshold;
        if (lastLive) lastF = Narrow(vs / Splat(double(last->eps_r[c])));
      }
      if (lastLive) Store4<Stream>(e + k, value(k, lastF));
      continue;
    }
    const __m128 live = _mm_cmplt_ps(rec([c](const E_Material_Record& r) { return r.sigma[c]; }), threshold);
    const __m128 f = Narrow(vs / Widen(rec([c](const E_Material_Record& r) { return r.eps_r[c]; })));
    StoreLanes<Stream>(e + k, value(k, f), live);
  }
  for (; k <= khi; ++k) cell(k);
}

void ETangentialRow(int c, int i, int j, int klo, int khi, float sx, float sy) {
  if (g_streamStores)
    ETangentialRowOf<true>(c, i, j, klo, khi, sx, sy);
  else
    ETangentialRowOf<false>(c, i, j, klo, khi, sx, sy);
}

// Hx (c = 0) or Hy (c = 1) from Q and the recovered Ez; with the magnetic
// map, positions whose magnetic conductivity is above the bound keep their
// value.  Stream as for ETangentialRowOf.
template <bool Stream>
void HTangentialRowOf(int c, int i, int j, int klo, int khi, float sx, float sy) {
  float* h = (c == 0 ? Field_Hx : Field_Hy)[i][j];
  const float* q = PBC_AuxH[c][i][j];
  const float* ez = Field_Ez[i][j];
  const float* ezn = c == 0 ? Field_Ez[i][j + 1] : Field_Ez[i + 1][j];
  M_Material_Record* const* m = Material_CellMapH ? Material_CellMapH[i][j] : nullptr;
  const float s = c == 0 ? sy : sx;
  const auto cell = [&](int k) {
    float a = Solver_InvMu0F;
    if (m) {
      const M_Material_Record& r = *m[k];
      if (r.sigma_m[c] > PBC_MagneticThreshold) return;
      a = float(double(r.invMu_r[c]) * Solver_InvMu0);
    }
    const float t = a * s * (ez[k] + ezn[k]);
    Store1<Stream>(h + k, c == 0 ? t + q[k] : q[k] - t);
  };
  const __m128 vs = _mm_set1_ps(s);
  const auto value = [&](int k, __m128 a) {
    const __m128 t = _mm_mul_ps(_mm_mul_ps(a, vs), _mm_add_ps(L4(ez + k), L4(ezn + k)));
    return c == 0 ? _mm_add_ps(t, L4(q + k)) : _mm_sub_ps(L4(q + k), t);
  };
  const __m128 threshold = _mm_set1_ps(PBC_MagneticThreshold);
  int k = klo;
  if (Stream)
    for (const int end = klo + HeadCells(h, klo, khi); k < end; ++k) cell(k);
  if (!m) {
    const __m128 a = _mm_set1_ps(Solver_InvMu0F);
    for (; k + 3 <= khi; k += 4) Store4<Stream>(h + k, value(k, a));
  }
  // As in ETangentialRowOf: the last record shared by four positions, its
  // factor and whether its positions are kept.
  const M_Material_Record* last = nullptr;
  bool lastFrozen = false;
  __m128 lastA = _mm_setzero_ps();
  for (; k + 3 <= khi; k += 4) {
    const RecordLanes<M_Material_Record> rec(m, k);
    if (rec.shared) {
      if (rec.shared != last) {
        last = rec.shared;
        lastFrozen = last->sigma_m[c] > PBC_MagneticThreshold;
        lastA = InvMu4(m, k, c);
      }
      if (!lastFrozen) Store4<Stream>(h + k, value(k, lastA));
      continue;
    }
    const __m128 frozen = _mm_cmpgt_ps(rec([c](const M_Material_Record& r) { return r.sigma_m[c]; }), threshold);
    StoreLanes<Stream>(h + k, value(k, InvMu4(m, k, c)), _mm_xor_ps(frozen, _mm_castsi128_ps(_mm_set1_epi32(-1))));
  }
  for (; k <= khi; ++k) cell(k);
}

void HTangentialRow(int c, int i, int j, int klo, int khi, float sx, float sy) {
  if (g_streamStores)
    HTangentialRowOf<true>(c, i, j, klo, khi, sx, sy);
  else
    HTangentialRowOf<false>(c, i, j, klo, khi, sx, sy);
}

}  // namespace

namespace {

bool InX(const Range& r, int i) { return i >= r.lo[0] && i <= r.hi[0]; }
bool InY(const Range& r, int j) { return j >= r.lo[1] && j <= r.hi[1]; }
bool HasRow(const Range& r, int i, int j) { return InX(r, i) && InY(r, j) && r.lo[2] <= r.hi[2]; }

// The tangential values the normal step recovered already (below).
struct Ahead {
  bool on = false;
  Range r[6];  // Ez, Hz, Ex, Ey, Hx, Hy
  int first = 0;
  // Per x plane (from first): Ey, Hx and Hy of the plane recovered.
  std::vector<unsigned char> ey, hx, hy;
};
Ahead g_ahead;

const Range& EzR() { return g_ahead.r[0]; }
const Range& HzR() { return g_ahead.r[1]; }
const Range& ExR() { return g_ahead.r[2]; }
const Range& EyR() { return g_ahead.r[3]; }
const Range& HxR() { return g_ahead.r[4]; }
const Range& HyR() { return g_ahead.r[5]; }

// Whether the Hz that Ex (i, j) reads, at (i, j) and (i, j - 1), is
// written by the normal recovery: a position outside the Hz range along x
// or y lies on a ghost layer, which the Hz exchange fills after that step.
bool ExReadsOwnHz(int i, int j) { return InX(HzR(), i) && InY(HzR(), j) && InY(HzR(), j - 1); }

// Likewise for Ey of plane b (Hz of planes b - 1 and b, every row of Ey's).
bool EyReadsOwnHz(int b) {
  return InX(HzR(), b - 1) && InX(HzR(), b) && EyR().lo[1] >= HzR().lo[1] && EyR().hi[1] <= HzR().hi[1];
}

void EyPlane(int b, float sx, float sy) {
  const Range& q = EyR();
  if (q.lo[2] > q.hi[2]) return;
  for (int j = q.lo[1]; j <= q.hi[1]; ++j) ETangentialRow(1, b, j, q.lo[2], q.hi[2], sx, sy);
}

void HyPlane(int a, float sx, float sy) {
  const Range& q = HyR();
  if (q.lo[2] > q.hi[2]) return;
  for (int j = q.lo[1]; j <= q.hi[1]; ++j) HTangentialRow(1, a, j, q.lo[2], q.hi[2], sx, sy);
}

// The normal recovery of plane i, with the tangential values of the plane
// whose inputs it has then written: Ex of a row after the row's Hz (and the
// row before it), Hx of a row after the next row's Ez.
void NormalPlane(int i, int yFirst, int yLast, float sx, float sy) {
  const bool ahead = g_ahead.on;
  for (int j = yFirst; j <= yLast; ++j) {
    const Range& ez = EzR();
    const Range& hz = HzR();
    if (HasRow(ez, i, j)) EzRow(i, j, ez.lo[2], ez.hi[2], sx, sy);
    if (HasRow(hz, i, j)) HzRow(i, j, hz.lo[2], hz.hi[2], sx, sy);
    if (!ahead) continue;
    if (HasRow(ExR(), i, j) && ExReadsOwnHz(i, j)) ETangentialRow(0, i, j, ExR().lo[2], ExR().hi[2], sx, sy);
    // Hx of row j - 1 reads Ez of rows j - 1 and j, both written now.
    if (HasRow(HxR(), i, j - 1)) HTangentialRow(0, i, j - 1, HxR().lo[2], HxR().hi[2], sx, sy);
  }
  if (!ahead) return;
  // The last row's Hx reads Ez beyond the rows visited, which no step of
  // this recovery writes.
  if (HasRow(HxR(), i, yLast)) HTangentialRow(0, i, yLast, HxR().lo[2], HxR().hi[2], sx, sy);
  if (InX(HxR(), i)) g_ahead.hx[std::size_t(i - g_ahead.first)] = 1;
}

// After plane i, the thread's previous plane being p: Ey of plane b reads
// Hz of planes b - 1 and b, Hy of plane a Ez of planes a and a + 1.  A
// plane pair is recovered here when one thread did both planes one after
// the other (both done, no other thread writing them); a plane whose
// neighbour's normal field this step does not write needs its own plane
// only.  Every plane is visited once, so each Ey and Hy plane is recovered
// once at most; the rest waits for the tangential step.
void PairsAfter(int i, int p, float sx, float sy) {
  for (int b = i; b <= i + 1; ++b) {
    if (!InX(EyR(), b) || !EyReadsOwnHz(b)) continue;
    const bool go = (i == b && p == b - 1) || (i == b - 1 && p == b);
    if (!go) continue;
    EyPlane(b, sx, sy);
    g_ahead.ey[std::size_t(b - g_ahead.first)] = 1;
  }
  for (int a = i - 1; a <= i; ++a) {
    if (!InX(HyR(), a)) continue;
    const bool inA = InX(EzR(), a), inB = InX(EzR(), a + 1);
    bool go;
    if (inA && inB)
      go = (i == a && p == a + 1) || (i == a + 1 && p == a);
    else if (inB)
      go = i == a + 1;
    else
      go = i == a;
    if (!go) continue;
    HyPlane(a, sx, sy);
    g_ahead.hy[std::size_t(a - g_ahead.first)] = 1;
  }
}

}  // namespace

bool PBC_RecoverAhead = true;
int PBC_StreamingStores = -1;

namespace {

// Above this many bytes of the six field and twelve level arrays of a
// worker (four times the 32 MB last-level cache of the machines this runs
// on), a value the recovery stores has left the caches before the next
// step reads it: storing past them saves reading each line first.  Below
// it normal stores are as fast or faster (the arrays stay in cache from one
// step to the next, and one thread's stores are not bound by memory).
constexpr double kStreamingBytes = 128.0 * 1024 * 1024;

bool StreamingStores() {
  if (PBC_StreamingStores >= 0) return PBC_StreamingStores > 0;
  const double cells = double(Local_Nx + 1) * double(Local_Ny + 1) * double(Local_Nz + 1);
  return 18.0 * 4.0 * cells > kStreamingBytes;
}

}  // namespace

void PBC_Recover_Normal_Fields() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  Ahead& g = g_ahead;
  g.on = PBC_RecoverAhead;
  g.r[0] = RangeE(2), g.r[1] = RangeH(2), g.r[2] = RangeE(0), g.r[3] = RangeE(1), g.r[4] = RangeH(0),
  g.r[5] = RangeH(1);
  // Planes and rows of the six components (the tangential ones are
  // visited with the normal ones when they go ahead).
  const int used = g.on ? 6 : 2;
  int first = g.r[0].lo[0], last = g.r[0].hi[0], yFirst = g.r[0].lo[1], yLast = g.r[0].hi[1];
  std::int64_t cells = 0;
  for (int c = 0; c < used; ++c) {
    const Range& q = g.r[c];
    first = std::min(first, q.lo[0]);
    last = std::max(last, q.hi[0]);
    yFirst = std::min(yFirst, q.lo[1]);
    yLast = std::max(yLast, q.hi[1]);
    cells += std::int64_t(std::max(0, q.hi[1] - q.lo[1] + 1)) * std::max(0, q.hi[2] - q.lo[2] + 1);
  }
  g.first = first;
  const std::size_t planes = std::size_t(std::max(0, last - first + 1));
  g.ey.assign(planes, 0);
  g.hx.assign(planes, 0);
  g.hy.assign(planes, 0);
  // Each thread's previous plane (none: below every plane).
  std::vector<int> previous(std::size_t(std::max(1, omp_get_max_threads())), first - 2);
  g_streamStores = StreamingStores();
  ForPlanes(first, last, cells, [&](int i) {
    NormalPlane(i, yFirst, yLast, sx, sy);
    if (g.on) {
      int& p = previous[std::size_t(omp_get_thread_num())];
      PairsAfter(i, p, sx, sy);
      p = i;
    }
    // The plane's streamed stores reach memory before anything else reads
    // them (the team's end, the exchanges).
    if (g_streamStores) _mm_sfence();
  });
}

void PBC_Recover_Tangential_Fields() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  // Ex and Ey read Hz, Hx and Hy read Ez; none of the four is read here.
  const Range r[4] = {RangeE(0), RangeE(1), RangeH(0), RangeH(1)};
  g_streamStores = StreamingStores();
  if (!g_ahead.on) {
    ForComponentRows(r, [sx, sy](int c, int i, int j, int klo, int khi) {
      if (c < 2)
        ETangentialRow(c, i, j, klo, khi, sx, sy);
      else
        HTangentialRow(c - 2, i, j, klo, khi, sx, sy);
      if (g_streamStores) _mm_sfence();
    });
    return;
  }
  // What the normal step left: the Ex rows next to a ghost layer of Hz and
  // the Ey, Hx and Hy planes it did not do.
  const Ahead& g = g_ahead;
  const auto done = [&g](const std::vector<unsigned char>& flags, int i) {
    const std::ptrdiff_t n = i - g.first;
    return n >= 0 && std::size_t(n) < flags.size() && flags[std::size_t(n)] != 0;
  };
  int first = r[0].lo[0], last = r[0].hi[0];
  for (const Range& q : r) {
    first = std::min(first, q.lo[0]);
    last = std::max(last, q.hi[0]);
  }
  std::int64_t left = 0;
  for (int i = first; i <= last; ++i) {
    const std::int64_t nz[4] = {std::max(0, r[0].hi[2] - r[0].lo[2] + 1), std::max(0, r[1].hi[2] - r[1].lo[2] + 1),
                                std::max(0, r[2].hi[2] - r[2].lo[2] + 1), std::max(0, r[3].hi[2] - r[3].lo[2] + 1)};
    if (InX(r[0], i))
      for (int j = r[0].lo[1]; j <= r[0].hi[1]; ++j)
        if (!ExReadsOwnHz(i, j)) left += nz[0];
    if (InX(r[1], i) && !done(g.ey, i)) left += nz[1] * (r[1].hi[1] - r[1].lo[1] + 1);
    if (InX(r[2], i) && !done(g.hx, i)) left += nz[2] * (r[2].hi[1] - r[2].lo[1] + 1);
    if (InX(r[3], i) && !done(g.hy, i)) left += nz[3] * (r[3].hi[1] - r[3].lo[1] + 1);
  }
  const int count = last - first + 1;
  ForPlanes(first, last, count > 0 ? (left + count - 1) / count : 0, [&](int i) {
    if (InX(r[0], i) && r[0].lo[2] <= r[0].hi[2])
      for (int j = r[0].lo[1]; j <= r[0].hi[1]; ++j)
        if (!ExReadsOwnHz(i, j)) ETangentialRow(0, i, j, r[0].lo[2], r[0].hi[2], sx, sy);
    if (InX(r[1], i) && !done(g.ey, i)) EyPlane(i, sx, sy);
    if (InX(r[2], i) && !done(g.hx, i) && r[2].lo[2] <= r[2].hi[2])
      for (int j = r[2].lo[1]; j <= r[2].hi[1]; ++j) HTangentialRow(0, i, j, r[2].lo[2], r[2].hi[2], sx, sy);
    if (InX(r[3], i) && !done(g.hy, i)) HyPlane(i, sx, sy);
    if (g_streamStores) _mm_sfence();
  });
  g_ahead.on = false;
}

bool PBC_DeferLevelEnds = true;

void PBC_SettleLevels() { SettleLevels(); }

// ---------------------------------------------------------------------------
// Checkpoint

namespace {

std::size_t BlockBytes() {
  return (std::size_t(Local_Nx) + 1) * (std::size_t(Local_Ny) + 1) * (std::size_t(Local_Nz) + 1) *
         sizeof(float);
}

}  // namespace

bool PBC_WriteResume(Data_Stream& stream) {
  // Each level where it belongs, as with the row ends swapped every step.
  PBC_SettleLevels();
  for (int n = 0; n < 12; ++n) {
    float*** a = *LevelArrays(n);
    if (!a || !stream.writeRawBlock(&a[0][0][0], BlockBytes())) return false;
  }
  return true;
}

bool PBC_ReadResume(Data_Stream& stream) {
  g_traded = false;
  for (int n = 0; n < 12; ++n) {
    float*** a = *LevelArrays(n);
    if (!a || !stream.readRawBlock(&a[0][0][0], BlockBytes())) return false;
  }
  return true;
}
