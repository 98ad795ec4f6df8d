#include "PBC_Fields.h"

#include <cmath>
#include <cstddef>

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

void ReleaseArrays() {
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
  const bool magnetic = Material_CellMapH != nullptr;
  ForRange(RangeE(2), [&](int i, int j, int k) {
    const E_Material_Record& r = E(i, j, k);
    if (!(r.sigma[2] < PBC_PECThreshold)) return;
    double b = 2.0, a = 2.0;
    if (magnetic) {
      b = double(M(i, j, k).invMu_r[0]) + double(M(i, j - 1, k).invMu_r[0]);
      a = double(M(i, j, k).invMu_r[1]) + double(M(i - 1, j, k).invMu_r[1]);
    }
    const float ty = float(b * Sy * Sy * 0.5 / double(r.eps_r[2]));
    const float tx = float(a * Sx * Sx * 0.5 / double(r.eps_r[2]));
    PBC_NormalCoefE[i][j][k] = 1.0f / (1.0f - ty - tx);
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

void PBC_Update_E_Lossless() {
  for (int c = 0; c < 3; ++c) {
    float*** P = PBC_AuxE[c];
    float*** Pp = PBC_PrevE[c];
    const CurlE curl = kCurlE[c];
    ForRange(RangeE(c), [&](int i, int j, int k) {
      const E_Material_Record& r = E(i, j, k);
      if (!(r.sigma[c] < PBC_PECThreshold)) return;
      const float old = P[i][j][k];
      P[i][j][k] = Pp[i][j][k] + r.cb[c] * curl(i, j, k);
      Pp[i][j][k] = old;
    });
  }
}

void PBC_Update_E_Lossy() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  const float w = PBC_SplitCoefficients[3];
  for (int c = 0; c < 3; ++c) {
    float*** P = PBC_AuxE[c];
    float*** Pp = PBC_PrevE[c];
    float*** L = PBC_LossCoef[c];
    const CurlE curl = kCurlE[c];
    ForRange(RangeE(c), [&](int i, int j, int k) {
      const E_Material_Record& r = E(i, j, k);
      const float old = P[i][j][k];
      float coupling;
      if (c == 0)
        coupling = L[i][j][k] * sy * (Field_Hz[i][j - 1][k] + Field_Hz[i][j][k]);
      else if (c == 1)
        coupling = -(L[i][j][k] * sx * (Field_Hz[i - 1][j][k] + Field_Hz[i][j][k]));
      else
        coupling = L[i][j][k] * ((Field_Hy[i - 1][j][k] + Field_Hy[i][j][k]) * sx -
                                 (Field_Hx[i][j - 1][k] + Field_Hx[i][j][k]) * sy);
      const float T = r.cb[c] * (w * r.sigma[c] * old + coupling);
      P[i][j][k] = r.cb[c] * curl(i, j, k) + (r.ca[c] * Pp[i][j][k] + T);
      Pp[i][j][k] = old;
    });
  }
}

void PBC_Update_H_NonMagnetic() {
  for (int c = 0; c < 3; ++c) {
    float*** Q = PBC_AuxH[c];
    float*** Qp = PBC_PrevH[c];
    const CurlH curl = kCurlH[c];
    ForRange(RangeH(c), [&](int i, int j, int k) {
      const float old = Q[i][j][k];
      Q[i][j][k] = float(double(Qp[i][j][k]) + Solver_InvMu0 * curl(i, j, k));
      Qp[i][j][k] = old;
    });
  }
}

void PBC_Update_H_Magnetic() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  const float w = PBC_SplitCoefficients[3];
  for (int c = 0; c < 3; ++c) {
    float*** Q = PBC_AuxH[c];
    float*** Qp = PBC_PrevH[c];
    const CurlH curl = kCurlH[c];
    ForRange(RangeH(c), [&](int i, int j, int k) {
      const M_Material_Record& m = M(i, j, k);
      const float old = Q[i][j][k];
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
      Q[i][j][k] = float(double(m.db[c]) * curl(i, j, k)) + (m.da[c] * Qp[i][j][k] + T);
      Qp[i][j][k] = old;
    });
  }
}

// ---------------------------------------------------------------------------
// Plane-wave injection

void PBC_PlaneWave_E(int n) {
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

void PBC_PlaneWave_H(int n) {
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

template <typename F>
void ForFaceValues(int f, int layer, const F& visit) {
  const int a = f / 2;
  int first, second;
  FaceComponents(a, first, second);
  const FaceExchange& x = Exchange_Faces[f];
  int n = 0;
  for (int t = 0; t < x.countB; ++t, ++n) {
    int i, j, k;
    FaceCell(a, layer, x.tableB[t][0], x.tableB[t][1], i, j, k);
    visit(PBC_AuxH[first][i][j][k], n);
  }
  for (int t = 0; t < x.countA; ++t, ++n) {
    int i, j, k;
    FaceCell(a, layer, x.tableA[t][0], x.tableA[t][1], i, j, k);
    visit(PBC_AuxH[second][i][j][k], n);
  }
}

}  // namespace

void PBC_Boundary_E(int n) {
  const PsiSet px = PsiOf(0, 0), py = PsiOf(0, 1), pz = PsiOf(0, 2);
  Boundary_ApplyPML_Ex(n, PBC_AuxE[0], px.a);
  Boundary_ApplyPML_Ey(n, PBC_AuxE[1], py.a);
  Boundary_ApplyPML_Ez(n, PBC_AuxE[2], pz.a);
  const double* s = Mur_PeriodicSpeedScale;
  Boundary_ApplyMur_Ex(n, PBC_AuxE[0], PBC_PrevE[0], s[0], s[1], s[2]);
  Boundary_ApplyMur_Ey(n, PBC_AuxE[1], PBC_PrevE[1], s[0], s[1], s[2]);
  Boundary_ApplyMur_Ez(n, PBC_AuxE[2], PBC_PrevE[2], s[0], s[1], s[2]);
  Boundary_ApplyPEC_Ex(n, PBC_AuxE[0]);
  Boundary_ApplyPEC_Ey(n, PBC_AuxE[1]);
  Boundary_ApplyPEC_Ez(n, PBC_AuxE[2]);
}

void PBC_Pack_Aux_H() {
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    const int a = f / 2;
    const int layer = (f % 2 == 0) ? Update_RangeH[2 * a] : Update_RangeH[2 * a + 1];
    float* buffer = PBC_ExchangeSend[f];
    ForFaceValues(f, layer, [buffer](float& v, int n) { buffer[n] = v; });
  }
}

void PBC_Unpack_Aux_H() {
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    const int a = f / 2;
    const int ghost = (f % 2 == 0) ? Update_RangeH[2 * a] - 1 : Update_RangeH[2 * a + 1] + 1;
    const float* buffer = PBC_ExchangeRecv[f];
    ForFaceValues(f, ghost, [buffer](float& v, int n) { v = buffer[n]; });
  }
}

void PBC_Boundary_H(int n) {
  const PsiSet px = PsiOf(1, 0), py = PsiOf(1, 1), pz = PsiOf(1, 2);
  Boundary_ApplyPML_Hx(n, PBC_AuxH[0], px.a);
  Boundary_ApplyPML_Hy(n, PBC_AuxH[1], py.a);
  Boundary_ApplyPML_Hz(n, PBC_AuxH[2], pz.a);
  Boundary_ApplyPMC_Hx(n, PBC_AuxH[0]);
  Boundary_ApplyPMC_Hy(n, PBC_AuxH[1]);
  Boundary_ApplyPMC_Hz(n, PBC_AuxH[2]);

  Comm_Barrier(Mpi_WorkerComm);
  PBC_Pack_Aux_H();
  Comm_Barrier(Mpi_WorkerComm);
  // A face sends with the tag of its number + 1 and receives the tag of the
  // opposite face of its axis.
  MPI_Request requests[6][2];
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    const int total = Exchange_Faces[f].total;
    const int sendTag = f + 1;
    const int receiveTag = (f % 2 == 0) ? f + 2 : f;
    Comm_Isend(PBC_ExchangeSend[f], total, MPI_FLOAT, Neighbour_Worker[f], sendTag, Mpi_WorkerComm,
               &requests[f][0]);
    Comm_Irecv(PBC_ExchangeRecv[f], total, MPI_FLOAT, Neighbour_Worker[f], receiveTag,
               Mpi_WorkerComm, &requests[f][1]);
  }
  for (int f = 0; f < 6; ++f) {
    if (!FaceActive(f)) continue;
    Comm_Wait(&requests[f][0]);
    Comm_Wait(&requests[f][1]);
  }
  Comm_Barrier(Mpi_WorkerComm);
  PBC_Unpack_Aux_H();
  Comm_Barrier(Mpi_WorkerComm);
  Comm_Barrier(Mpi_WorkerComm);
}

// ---------------------------------------------------------------------------
// Recovery of the physical fields

void PBC_Recover_Normal_Fields() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  float*** Qx = PBC_AuxH[0];
  float*** Qy = PBC_AuxH[1];
  float*** Px = PBC_AuxE[0];
  float*** Py = PBC_AuxE[1];
  ForRange(RangeE(2), [&](int i, int j, int k) {
    const double eps = E(i, j, k).eps_r[2];
    const float qy = Qy[i][j][k] + Qy[i - 1][j][k];
    const float qx = Qx[i][j][k] + Qx[i][j - 1][k];
    const double v = double(PBC_AuxE[2][i][j][k]) +
                     Solver_InvEps0 * (-double(qy) * double(sx) / eps + double(qx) * double(sy) / eps);
    Field_Ez[i][j][k] = float(double(PBC_NormalCoefE[i][j][k]) * v);
  });
  const bool magnetic = Material_CellMapH != nullptr;
  ForRange(RangeH(2), [&](int i, int j, int k) {
    const float b = magnetic ? float(double(M(i, j, k).invMu_r[2]) * Solver_InvMu0) : Solver_InvMu0F;
    Field_Hz[i][j][k] = (((Py[i][j][k] + Py[i + 1][j][k]) * sx - (Px[i][j][k] + Px[i][j + 1][k]) * sy) * b +
                         PBC_AuxH[2][i][j][k]) *
                        PBC_NormalCoefH[i][j][k];
  });
}

void PBC_Recover_Tangential_Fields() {
  const float sx = PBC_SplitCoefficients[1], sy = PBC_SplitCoefficients[2];
  ForRange(RangeE(0), [&](int i, int j, int k) {
    const E_Material_Record& r = E(i, j, k);
    if (!(r.sigma[0] < PBC_PECThreshold)) return;
    const float f = float(double(sy) * Solver_InvEps0 / double(r.eps_r[0]));
    Field_Ex[i][j][k] = PBC_AuxE[0][i][j][k] - (Field_Hz[i][j][k] + Field_Hz[i][j - 1][k]) * f;
  });
  ForRange(RangeE(1), [&](int i, int j, int k) {
    const E_Material_Record& r = E(i, j, k);
    if (!(r.sigma[1] < PBC_PECThreshold)) return;
    const float f = float(double(sx) * Solver_InvEps0 / double(r.eps_r[1]));
    Field_Ey[i][j][k] = PBC_AuxE[1][i][j][k] + (Field_Hz[i][j][k] + Field_Hz[i - 1][j][k]) * f;
  });
  const bool magnetic = Material_CellMapH != nullptr;
  ForRange(RangeH(0), [&](int i, int j, int k) {
    float a = Solver_InvMu0F;
    if (magnetic) {
      const M_Material_Record& m = M(i, j, k);
      if (m.sigma_m[0] > PBC_MagneticThreshold) return;
      a = float(double(m.invMu_r[0]) * Solver_InvMu0);
    }
    Field_Hx[i][j][k] = a * sy * (Field_Ez[i][j][k] + Field_Ez[i][j + 1][k]) + PBC_AuxH[0][i][j][k];
  });
  ForRange(RangeH(1), [&](int i, int j, int k) {
    float a = Solver_InvMu0F;
    if (magnetic) {
      const M_Material_Record& m = M(i, j, k);
      if (m.sigma_m[1] > PBC_MagneticThreshold) return;
      a = float(double(m.invMu_r[1]) * Solver_InvMu0);
    }
    Field_Hy[i][j][k] = PBC_AuxH[1][i][j][k] - a * sx * (Field_Ez[i][j][k] + Field_Ez[i + 1][j][k]);
  });
}

// ---------------------------------------------------------------------------
// Checkpoint

namespace {

std::size_t BlockBytes() {
  return (std::size_t(Local_Nx) + 1) * (std::size_t(Local_Ny) + 1) * (std::size_t(Local_Nz) + 1) *
         sizeof(float);
}

}  // namespace

bool PBC_WriteResume(Data_Stream& stream) {
  for (int n = 0; n < 12; ++n) {
    float*** a = *LevelArrays(n);
    if (!a || !stream.writeRawBlock(&a[0][0][0], BlockBytes())) return false;
  }
  return true;
}

bool PBC_ReadResume(Data_Stream& stream) {
  for (int n = 0; n < 12; ++n) {
    float*** a = *LevelArrays(n);
    if (!a || !stream.readRawBlock(&a[0][0][0], BlockBytes())) return false;
  }
  return true;
}
