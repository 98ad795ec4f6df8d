/*
 * Builds the transverse mode patterns of rectangular and circular waveguide ports, drives them
 * into the field arrays and sums a weighted field-times-pattern term per port. The mode routines
 * fill profile arrays scaled by a maximum over the workers; the medium search reads a port's E
 * profiles, so these must be filled before it. The source and power routines share memberOf, which
 * picks the profile and loop ranges of a component, and the same amplitude functions. Their common
 * state is the list headed by Port_Excitation_List and its count. Routines that reduce over a
 * communicator must be entered by each of its processes.
 */
#include "ExcitationPort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Lumped_elements.h"
#include "PMLTerminator.h"
#include "base/Memory_Alloc.h"
#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "materials/Material.h"
#include "sources/Excitation_Source.h"
#include "sources/Excitation_Waveform.h"

// The records are linked through next and released by Port_Excitation_Free. Port_Excitation_Count
// has to agree with the list length, because portPower sizes its buffers and its reductions by it.
ExcitationPortRecord* Port_Excitation_List = nullptr;
int Port_Excitation_Count = 0;
int LumpedPort_ExcitedCount = 0;
ExcitationPort_Connector_Node* ExcitationPort_Connector_List = nullptr;

// Recounts from zero, so repeated calls do not accumulate. The key must equal groupId exactly;
// unlike takesPart, there is no value here that matches every group.
void LumpedPort_CountExcited(int groupId) {
  LumpedPort_ExcitedCount = 0;
  for (const LumpedPortRecord* r = LumpedPort_List; r; r = r->next)
    if (r->excited == 1 && r->key == groupId) ++LumpedPort_ExcitedCount;
}

// Negative extents are treated as 0 before the row and column counts are formed. The array belongs
// to the caller; once stored in a record it is released by Port_Excitation_Delete.
float** Port_AllocateProfile(int d1, int d2, const char* routine) {
  void** a = Array_Allocate2D(std::size_t(Port_ProfileRows(std::max(d1, 0))),
                              std::size_t(Port_ProfileCols(std::max(d2, 0))), Array_Float);
  if (!a) Memory_AllocationError(routine);
  return reinterpret_cast<float**>(a);
}

// ---- Bessel functions --------------------------------------------------------------

const double Port_BesselZeroTM[12][6] = {
    {-1.0, 2.4049, 5.5201, 8.6537, 11.7915, 14.9309},
    {-1.0, 3.8318, 7.0156, 10.1735, 13.3237, 16.4706},
    {-1.0, 5.1357, 8.4173, 11.6199, 14.796, 17.9598},
    {-1.0, 6.3802, 9.761, 13.0152, 16.2235, 19.4094},
    {-1.0, 7.5884, 11.0647, 14.3726, 17.616, 20.8269},
    {-1.0, 8.7715, 12.3386, 15.7002, 18.9801, 22.2178},
    {-1.0, 9.9361, 13.5893, 17.0038, 20.3208, 23.5801},
    {-1.0, 11.0864, 14.8213, 18.2876, 21.6415, 24.9349},
    {-1.0, 12.2251, 16.0378, 19.5545, 22.9452, 26.2668},
    {-1.0, 13.3543, 17.2412, 20.8071, 24.2339, 27.5838},
    {-1.0, 14.4755, 18.4335, 22.047, 25.5095, 28.8874},
    {-1.0, 15.5898, 19.616, 23.2759, 26.7733, 30.1791}};
// The row is the order m and the column the root number n; column 0 is a filler, since roots are
// counted from 1. These are zeros of the derivative of Jm, which is why row 0 repeats row 1 of the
// TM table: J0' = -J1.
const double Port_BesselZeroTE[12][6] = {
    {-1.0, 3.8318, 7.0156, 10.1735, 13.3237, 16.4706},
    {-1.0, 1.8412, 5.3315, 8.5363, 11.706, 14.8636},
    {-1.0, 3.0542, 6.7062, 9.9695, 13.1704, 16.3475},
    {-1.0, 4.2012, 8.0153, 11.3459, 14.5859, 17.7888},
    {-1.0, 5.3175, 9.2824, 12.6819, 15.9641, 19.196},
    {-1.0, 6.4155, 10.5199, 13.9872, 17.3129, 20.5755},
    {-1.0, 7.5013, 11.7349, 15.2682, 18.6375, 21.9317},
    {-1.0, 8.5777, 12.9324, 16.5294, 19.9419, 23.2681},
    {-1.0, 9.6474, 14.1155, 17.774, 21.2291, 24.5872},
    {-1.0, 10.7114, 15.2867, 19.0046, 22.5014, 25.8913},
    {-1.0, 11.7708, 16.4479, 20.223, 23.7607, 27.182},
    {-1.0, 12.8264, 17.6003, 21.4309, 25.0085, 28.4609}};

namespace {

// J0 and J1 from the standard library, rounded to single precision.
float besselJ0(float x) { return float(std::cyl_bessel_j(0.0, std::fabs(double(x)))); }
// J1 is odd, so the library gets the magnitude and the sign is put back afterwards.
float besselJ1(float x) {
  const float v = float(std::cyl_bessel_j(1.0, std::fabs(double(x))));
  return x < 0.0f ? -v : v;
}

}  // namespace

// Orders 0 and 1 go to the library and higher ones use the three-term recurrence, in the direction
// that is numerically stable for the argument: upward when |x| > n, downward otherwise. Orders
// below 0 are treated as 0. The early return for tiny arguments keeps 2 / a from overflowing or
// dividing by zero; Jn(0) is 0 for n >= 2.
float Bessel_Jn(int n, float x) {
  if (n <= 0) return besselJ0(x);
  if (n == 1) return besselJ1(x);
  const float a = std::fabs(x);
  if (double(a) < 1e-12) return 0.0f;
  const float tox = 2.0f / a;
  float result = 0.0f;
  if (a > float(n)) {
    float bjm = besselJ0(a), bj = besselJ1(a);
    // Uses J(j+1) = (2j / a) J(j) - J(j-1), starting from J0 and J1. For n = 2 the loop runs once
    // and bj ends as J2.
    for (int j = 1; j < n; ++j) {
      const float bjp = float(j) * tox * bj - bjm;
      bjm = bj;
      bj = bjp;
    }
    result = bj;
  } else {
    // The downward run starts well above n at an arbitrary value, and its error dies out on the
    // way down. M must be even for the flag below to pick the even orders: n = 3 gives
    // int(sqrt(120)) = 10, then 2 * (13 / 2) = 12.
    const int M = 2 * ((n + int(std::sqrt(float(40 * n)))) / 2);
    bool flag = false;
    float b = 1.0f, bNext = 0.0f, sum = 0.0f;
    for (int j = M; j > 0; --j) {
      const float bPrev = float(j) * tox * b - bNext;
      bNext = b;
      b = bPrev;
      // The unscaled values grow quickly on the way down and would overflow a float. All four
      // quantities shrink by the same factor, so their ratios, and with them the result, are
      // unchanged.
      if (std::fabs(b) > 1e10f) {
        b *= 1e-10f;
        bNext *= 1e-10f;
        result *= 1e-10f;
        sum *= 1e-10f;
      }
      // After the step for j, b stands for order j - 1 and bNext for order j. The flag is set for
      // odd j, so sum collects the even orders, ending with order 0 at j = 1.
      if (flag) sum += b;
      flag = !flag;
      if (j == n) result = bNext;
    }
    // The scale follows from J0 + 2 (J2 + J4 + ...) = 1. The sum already contains order 0 once and
    // b is order 0, so 2 * sum - b is exactly that series.
    result = float(double(result) / (2.0 * double(sum) - double(b)));
  }
  // Both branches worked with |x|; odd orders change sign with the argument.
  return (x < 0.0f && (n & 1)) ? -result : result;
}

// Uses J0' = -J1 and Jn' = (J(n-1) - J(n+1)) / 2, so one call for n >= 1 evaluates two
// neighbouring orders.
float Bessel_Jn_Prime(int n, float x) {
  if (n <= 0) return -besselJ1(x);
  return (Bessel_Jn(n - 1, x) - Bessel_Jn(n + 1, x)) * 0.5f;
}

// ---- mode profiles -----------------------------------------------------------------

namespace {

const float* nodeArray(int a) { return a == 0 ? Grid_NodeX : (a == 1 ? Grid_NodeY : Grid_NodeZ); }
const float* centreArray(int a) {
  return a == 0 ? Grid_CellCentreX : (a == 1 ? Grid_CellCentreY : Grid_CellCentreZ);
}

// Coordinates of the port plane along its two transverse axes u and v, with the reference point
// projected onto them. The arrays are borrowed from the grid, not owned.
struct ModeFrame {
  const float* uNode;
  const float* uCentre;
  const float* vNode;
  const float* vCentre;
  float uRef, vRef;
};

ModeFrame frameOf(int normal, float x0, float y0, float z0) {
  // The transverse axes follow the normal cyclically: normal 1 (y) gives u = 2 (z) and v = 0 (x).
  // The normal must be 0, 1 or 2, since the results index ref.
  const int ua = (normal + 1) % 3, va = (normal + 2) % 3;
  const float ref[3] = {x0, y0, z0};
  return {nodeArray(ua), centreArray(ua), nodeArray(va), centreArray(va), ref[ua], ref[va]};
}

// W of the closed forms; it cancels in the normalisation, so a frequency
// of 0 (or a medium the product does not fit) takes 1.
double omegaOf(float f, double eps, double mu) {
  const double W = Solver_TwoPi * double(f) * eps * mu;
  return std::isfinite(W) && W > 0.0 ? W : 1.0;
}

// The common frame: first(i, j) for the first primary array (u at the
// centre, v on the node), second(i, j) for the second (u on the node, v at
// the centre), the all-worker maximum, the division and the derived pair.
template <class First, class Second>
void modeFrame(bool te, float** Eu, float** Ev, float** Hu, float** Hv, int i0, int i1, int j0,
               int j1, int onThisRank, First first, Second second) {
  // The primary pair is evaluated from the closed form and the other pair is copied from it: H is
  // primary for TE, E for TM. A holds the samples with u at cell centres, B those with v at cell
  // centres.
  float** A = te ? Hv : Eu;
  float** B = te ? Hu : Ev;
  const int nI = i1 - i0 + 1, nJ = j1 - j0 + 1;
  const bool on = onThisRank != 0 && A && B && nI >= 1 && nJ >= 1;
  // The tiny floor keeps the later division defined when the pattern is zero everywhere, and it is
  // also what a worker without a part of the port contributes.
  double M = 1e-30;
  if (on) {
    for (int i = 0; i + 1 < nI; ++i)
      for (int j = 0; j < nJ; ++j) {
        A[i][j] = float(first(i, j));
        M = std::max(M, std::fabs(double(A[i][j])));
      }
    for (int i = 0; i < nI; ++i)
      for (int j = 0; j + 1 < nJ; ++j) {
        B[i][j] = float(second(i, j));
        M = std::max(M, std::fabs(double(B[i][j])));
      }
  }
  double G = M;
  // Collective over the workers, so those without a part of the port must reach it too; returning
  // earlier would leave the others waiting. Dividing by the common maximum instead of a local one
  // keeps the pattern continuous across workers.
  Comm_Allreduce(&M, &G, 1, MPI_DOUBLE, MPI_MAX, Mpi_WorkerComm);
  if (!on) return;
  for (int i = 0; i + 1 < nI; ++i)
    for (int j = 0; j < nJ; ++j) A[i][j] = float(double(A[i][j]) / G);
  for (int i = 0; i < nI; ++i)
    for (int j = 0; j + 1 < nJ; ++j) B[i][j] = float(double(B[i][j]) / G);
  // The derived pair takes the already normalised values through Hu = -Ev and Hv = Eu, the turn by
  // 90 degrees about the normal. No wave impedance enters, so E and H profiles share one scale. A
  // null derived array is skipped.
  if (te) {
    if (Eu)
      for (int i = 0; i + 1 < nI; ++i)
        for (int j = 0; j < nJ; ++j) Eu[i][j] = Hv[i][j];
    if (Ev)
      for (int i = 0; i < nI; ++i)
        for (int j = 0; j + 1 < nJ; ++j) Ev[i][j] = -Hu[i][j];
  } else {
    if (Hu)
      for (int i = 0; i < nI; ++i)
        for (int j = 0; j + 1 < nJ; ++j) Hu[i][j] = -Ev[i][j];
    if (Hv)
      for (int i = 0; i + 1 < nI; ++i)
        for (int j = 0; j < nJ; ++j) Hv[i][j] = Eu[i][j];
  }
}

// Distance from the reference, formed in single precision.
inline double dist(float c, float ref) { return double(c - ref); }

void rectMode(bool te, double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
              float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal, float x0,
              float y0, float z0, float A, float B, int onThisRank) {
  const ModeFrame fr = frameOf(normal, x0, y0, z0);
  const double W = omegaOf(f, eps, mu);
  // A is the guide width along u and B along v, each giving a transverse wavenumber. For TE with m
  // = 1 and n = 0, kv is 0: the first array vanishes and the second is sin(ku u) * ku / W, with
  // its peak at u = A / 2.
  const double ku = double(m) * Solver_Pi / double(A), kv = double(n) * Solver_Pi / double(B);
  // Distances are taken as magnitudes from the reference, so the guide may extend to either side
  // of it. The sines vanish at the reference, which must therefore be a corner of the guide.
  auto uc = [&](int i) { return std::fabs(dist(fr.uCentre[i0 + i], fr.uRef)); };
  auto un = [&](int i) { return std::fabs(dist(fr.uNode[i0 + i], fr.uRef)); };
  auto vc = [&](int j) { return std::fabs(dist(fr.vCentre[j0 + j], fr.vRef)); };
  auto vn = [&](int j) { return std::fabs(dist(fr.vNode[j0 + j], fr.vRef)); };
  if (te)
    modeFrame(true, Eu, Ev, Hu, Hv, i0, i1, j0, j1, onThisRank,
              [&](int i, int j) { return std::cos(ku * uc(i)) * std::sin(kv * vn(j)) * (kv / W); },
              [&](int i, int j) { return std::sin(ku * un(i)) * std::cos(kv * vc(j)) * (ku / W); });
  else
    modeFrame(false, Eu, Ev, Hu, Hv, i0, i1, j0, j1, onThisRank,
              [&](int i, int j) { return std::cos(ku * uc(i)) * std::sin(kv * vn(j)) * (-ku / W); },
              [&](int i, int j) { return std::sin(ku * un(i)) * std::cos(kv * vc(j)) * (-kv / W); });
}

void circMode(bool te, double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
              float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal, float x0,
              float y0, float z0, float R, int pol, int onThisRank) {
  const ModeFrame fr = frameOf(normal, x0, y0, z0);
  const double W = omegaOf(f, eps, mu);
  // Orders and roots outside the tables are refused when the case is read.
  const int mm = std::clamp(m, 0, 11), nn = std::clamp(n, 1, 5);
  // For TE the root makes Jm' zero at rho = R, so the radial H vanishes at the wall; for TM it
  // makes Jm zero there, so the azimuthal E does. TM with m = 0, n = 1 and R = 0.01 gives kc =
  // 240.49.
  const double kc = (te ? Port_BesselZeroTE : Port_BesselZeroTM)[mm][nn] / double(R);
  // The sign of pol is ignored. The code selects the angular pattern cos(m phi) or sin(m phi); TE
  // switches to the sine at code 2 and TM at code 1.
  const int code = pol < 0 ? -pol : pol;
  double a = 1.0, b = 0.0;
  if (te ? code == 2 : code == 1) a = 0.0, b = 1.0;
  // wantV: the v component (else u) at the point (u, v).
  auto value = [&](float u, float v, bool wantV) -> double {
    const float du = u - fr.uRef, dv = v - fr.vRef;
    const double rho = std::sqrt(double(dv) * double(dv) + double(du) * double(du));
    // Samples on or beyond the circle are zero, so the rectangular window carries field only
    // inside the guide.
    if (rho >= double(R)) return 0.0;
    const double phi = std::atan2(double(dv), double(du));
    const float x = float(rho * kc);
    // C is the angular pattern and S its derivative with respect to phi divided by m; the radial
    // part uses C and the azimuthal part S.
    const double C = a * std::cos(m * phi) + b * std::sin(m * phi);
    const double S = b * std::cos(m * phi) - a * std::sin(m * phi);
    const double jp = double(Bessel_Jn_Prime(m, x));
    const double Fr = -(kc / W) * jp * C;
    // On the axis Jm(kc rho) / rho would be 0 / 0 for m >= 1. Its limit is kc * Jm'(0), which the
    // second form uses; for m = 0 the factor m makes both forms zero.
    const double Fp = rho >= 1e-40 ? -(double(m) / (rho * W)) * double(Bessel_Jn(m, x)) * S
                                   : -(double(m) * kc / W) * jp * S;
    // Turns the radial and azimuthal components into the v or u component at angle phi.
    return wantV ? Fr * std::sin(phi) + Fp * std::cos(phi) : Fr * std::cos(phi) - Fp * std::sin(phi);
  };
  // First primary: TM Eu (u component), TE Hv (v component); second: TM Ev,
  // TE Hu.
  modeFrame(te, Eu, Ev, Hu, Hv, i0, i1, j0, j1, onThisRank,
            [&](int i, int j) { return value(fr.uCentre[i0 + i], fr.vNode[j0 + j], te); },
            [&](int i, int j) { return value(fr.uNode[i0 + i], fr.vCentre[j0 + j], !te); });
}

}  // namespace

// This and the three wrappers below only fix the mode family. Each ends in the collective maximum,
// so workers without a part of the port call them as well, with onThisRank = 0.
void Port_Mode_Rect_TM(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float A, float B, int onThisRank) {
  rectMode(false, eps, mu, m, n, f, Eu, Ev, Hu, Hv, i0, i1, j0, j1, normal, x0, y0, z0, A, B,
           onThisRank);
}
void Port_Mode_Rect_TE(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float A, float B, int onThisRank) {
  rectMode(true, eps, mu, m, n, f, Eu, Ev, Hu, Hv, i0, i1, j0, j1, normal, x0, y0, z0, A, B,
           onThisRank);
}
void Port_Mode_Circ_TM(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float R, int polarisation, int onThisRank) {
  circMode(false, eps, mu, m, n, f, Eu, Ev, Hu, Hv, i0, i1, j0, j1, normal, x0, y0, z0, R,
           polarisation, onThisRank);
}
void Port_Mode_Circ_TE(double eps, double mu, int m, int n, float f, float** Eu, float** Ev,
                       float** Hu, float** Hv, int i0, int i1, int j0, int j1, int normal,
                       float x0, float y0, float z0, float R, int polarisation, int onThisRank) {
  circMode(true, eps, mu, m, n, f, Eu, Ev, Hu, Hv, i0, i1, j0, j1, normal, x0, y0, z0, R,
           polarisation, onThisRank);
}

// ---- the port medium ---------------------------------------------------------------

namespace {

// Local (x, y, z) of the point (u, v) on the plane of a port.
inline void pointOf(const ExcitationPortRecord& p, int u, int v, int xyz[3]) {
  // Undoes the cyclic naming of the axes: for a y-normal port the plane index goes to y, u to z
  // and v to x.
  xyz[p.normalAxis] = p.planeIndex;
  xyz[(p.normalAxis + 1) % 3] = u;
  xyz[(p.normalAxis + 2) % 3] = v;
}

}  // namespace

// Each worker holding the port takes the medium at its first non-zero E profile point, and the
// results are averaged over those workers with equal weight. Two holders finding eps 2 and 4 give
// 3, however many cells each has.
void Port_Excitation_LocateMedium(const ExcitationPortRecord& port, float& mu_r, float& eps_r) {
  float mu = 1.0f, eps = 1.0f;
  // A holder counts even when its search finds nothing or the port has no E mode; it then
  // contributes 1 for both constants. A worker without the port contributes 0 to the sums and to
  // the count.
  int found = 1;
  if (!port.onThisRank) {
    mu = eps = 0.0f;
    found = 0;
  } else if ((port.modeKind == 1 || port.modeKind == 2) && Material_CellMap) {
    const int n = port.normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
    const int d1 = port.uLast - port.uFirst, d2 = port.vLast - port.vFirst;
    // Components in the order x, y, z: the u one is Eu, the v one Ev.
    struct Piece {
      float** a;
      int uEnd, vEnd;  // exclusive
    };
    const Piece eu{port.profileEu, d1 + Grid_AxisExtendFlags[ua], d2 + 1};
    const Piece ev{port.profileEv, d1 + 1, d2 + Grid_AxisExtendFlags[va]};
    // The component along the lower axis is searched first. For a y-normal port u is z and v is x,
    // so Ev comes before Eu.
    const Piece order[2] = {ua < va ? eu : ev, ua < va ? ev : eu};
    bool hit = false;
    for (const Piece& pc : order) {
      if (!pc.a || hit) continue;
      for (int i = 0; i < pc.uEnd && !hit; ++i)
        for (int j = 0; j < pc.vEnd && !hit; ++j) {
          const float v = pc.a[i][j];
          if (!(v == 0.0f)) {
            int c[3];
            pointOf(port, port.uFirst + i, port.vFirst + j, c);
            const E_Material_Record* e = Material_CellMap[c[0]][c[1]][c[2]];
            // The three diagonal entries are averaged into one scalar. A cell without an electric
            // record leaves eps at 1, and one without a magnetic record gives mu = 1; the search
            // ends there either way.
            if (e) eps = (e->eps_r[0] + e->eps_r[1] + e->eps_r[2]) / 3.0f;
            const M_Material_Record* h =
                Material_CellMapH ? Material_CellMapH[c[0]][c[1]][c[2]] : nullptr;
            mu = h ? (h->mu_r[0] + h->mu_r[1] + h->mu_r[2]) / 3.0f : 1.0f;
            hit = true;
          }
        }
    }
  }
  int count = 0;
  float muSum = 0.0f, epsSum = 0.0f;
  // These three reductions sit outside the branches above because each worker has to take part in
  // them, in the same order.
  Comm_Allreduce(&found, &count, 1, MPI_INT, MPI_SUM, Mpi_WorkerComm);
  Comm_Allreduce(&mu, &muSum, 1, MPI_FLOAT, MPI_SUM, Mpi_WorkerComm);
  Comm_Allreduce(&eps, &epsSum, 1, MPI_FLOAT, MPI_SUM, Mpi_WorkerComm);
  // Without a holder the averages would divide by zero, so both outputs become 1 and a single
  // worker prints the warning.
  if (count <= 0) {
    mu_r = eps_r = 1.0f;
    if (Mpi_WorkerIndex == 0)
      std::printf("Warning: no worker holds a cell of port \"%s\"; its medium is taken as vacuum.\n",
                  port.name.c_str());
    return;
  }
  mu_r = muSum / float(count);
  eps_r = epsSum / float(count);
}

// ---- sources and power -------------------------------------------------------------

float Port_Excitation_AmplitudeE(const ExcitationPortRecord& p, int step) {
  // The drive is the difference of two delayed waveforms with their own amplitudes; planeDelay
  // shifts both alike. With amplitude2 = 0 only the first pulse remains.
  return p.amplitude1 * Excitation_Waveform(step, p.delay1 + p.planeDelay) -
         p.amplitude2 * Excitation_Waveform(step, p.delay2 + p.planeDelay);
}

float Port_Excitation_AmplitudeH(const ExcitationPortRecord& p, int step) {
  // E and H are staggered by half a time step, so both delays are shortened by half a step here.
  // The subtraction is done in double before rounding to float.
  const double half = 0.5 * double(Case_TimeStepUpdate);
  return p.amplitude1 * Excitation_Waveform(step, float(double(p.delay1 + p.planeDelay) - half)) -
         p.amplitude2 * Excitation_Waveform(step, float(double(p.delay2 + p.planeDelay) - half));
}

namespace {

// Group_AllExcitedId acts as a wildcard that selects each port whatever its group.
bool takesPart(const ExcitationPortRecord& r, int groupId) {
  return r.groupId == groupId || groupId == Group_AllExcitedId;
}

// The loop of one (component, port) pair: component c 0..5 (Ex .. Hz).
struct Member {
  // While this is false the pair must be skipped: the ranges and the profile may be unset.
  bool serves = false;
  bool isE = false;
  int axis = 0;                   // the component's axis
  int uEnd = 0, vEnd = 0;         // u = uFirst .. uFirst + uEnd - 1, likewise v
  float** profile = nullptr;
};

// Maps a component to the profile array and ranges it uses on this port. The component along the
// normal is not served; modeKind 1 and 2 serve E only and modeKind 0 serves H only. For normal 0,
// Ey (c = 1) lies along u and takes profileEu, Ez takes profileEv.
Member memberOf(const ExcitationPortRecord& p, int c) {
  Member m;
  m.isE = c < 3;
  m.axis = c % 3;
  const int n = p.normalAxis, ua = (n + 1) % 3, va = (n + 2) % 3;
  if (m.axis == n || n < 0 || n > 2) return m;
  if (m.isE ? !(p.modeKind == 1 || p.modeKind == 2) : p.modeKind != 0) return m;
  const int d1 = p.uLast - p.uFirst, d2 = p.vLast - p.vFirst;
  const int* e = Grid_AxisExtendFlags;
  // Along the component's own axis H runs over nodes and E over cells, the
  // other transverse axis the reverse.
  auto count = [&](int a, int d) {
    const bool cells = m.isE ? a == m.axis : a != m.axis;
    // A range from uFirst = 4 to uLast = 10 has d = 6: 7 nodes, or 6 cells plus the extension flag
    // of that axis.
    return cells ? d + e[a] : d + 1;
  };
  m.uEnd = count(ua, d1);
  m.vEnd = count(va, d2);
  if (!m.isE && m.axis == 1 && n == 2) {  // Hy on a z plane
    m.uEnd = d1;
    m.vEnd = d2 + 1 + e[1];
  }
  const bool alongU = m.axis == ua;
  m.profile = m.isE ? (alongU ? p.profileEu : p.profileEv) : (alongU ? p.profileHu : p.profileHv);
  m.serves = m.profile != nullptr;
  return m;
}

const float* localCell(int a) {
  return a == 0 ? Local_CellWidthX : (a == 1 ? Local_CellWidthY : Local_CellWidthZ);
}
const float* localDual(int a) {
  return a == 0 ? Local_DualWidthX : (a == 1 ? Local_DualWidthY : Local_DualWidthZ);
}

void portSource(int c, int step, int groupId, float*** field) {
  if (!field) return;
  for (const ExcitationPortRecord* r = Port_Excitation_List; r; r = r->next) {
    if (!takesPart(*r, groupId)) continue;
    // A port with a terminator box is driven in its box, by the box step.
    if (r->terminator) continue;
    if (!r->onThisRank) continue;
    const Member m = memberOf(*r, c);
    if (!m.serves) continue;
    // The amplitude depends on the port and the step alone, so it is evaluated once, outside the
    // point loop.
    const float a = m.isE ? Port_Excitation_AmplitudeE(*r, step) : Port_Excitation_AmplitudeH(*r, step);
    const bool hard = r->hardSource == 1;
    const float threshold = Planar_PECThreshold;
    const ExcitationPortRecord& p = *r;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < m.uEnd; ++i)
      for (int j = 0; j < m.vEnd; ++j) {
        int x[3];
        // Different (i, j) address different cells, so the threads write to the shared field
        // without locking.
        pointOf(p, p.uFirst + i, p.vFirst + j, x);
        if (m.isE && Material_CellMap) {
          const E_Material_Record* e = Material_CellMap[x[0]][x[1]][x[2]];
          // Points whose conductivity along the component reaches the threshold are left
          // untouched, even by a hard source. A point without a material record is driven, whereas
          // Port_Excitation_PlaneSum leaves it out.
          if (e && !(e->sigma[m.axis] < threshold)) continue;
        }
        const float value = m.profile[i][j] * a;
        float& f = field[x[0]][x[1]][x[2]];
        // A hard source replaces the updated field, a soft one adds to it. Where ports overlap,
        // list order therefore matters as soon as one of them is hard.
        f = hard ? value : f + value;
      }
  }
}

}  // namespace

// Sums field * volume * profile / g over this worker's part of the port plane, where g is the
// update coefficient of the point. A null field, a port held elsewhere or an unserved component
// gives 0, so the shares of the workers can simply be added.
float Port_Excitation_PlaneSum(const ExcitationPortRecord& p, int c, float*** field) {
  if (!field || !p.onThisRank) return 0.0f;
  const Member m = memberOf(p, c);
  if (!m.serves) return 0.0f;
  const IndexBox row = Grid_OwnSubdomainBox();
  const int* lo = row.lo;
  const int* hi = row.hi;
  // The H components of a plane on the node plane this worker shares with
  // its upper neighbour lie in the neighbour's first cells: the neighbour
  // counts them.
  if (!m.isE && p.globalPlane == hi[p.normalAxis] &&
      p.globalPlane < Case_CellCount[p.normalAxis])
    return 0.0f;
  const float dt = Case_TimeStepUpdate;
  // Free-space H coefficient dt / mu0, used at each H point when no magnetic materials are active.
  const float gFree = float(double(dt) * Solver_InvMu0);
  const bool magnetic = Case_MagneticFlag == 1 && Material_CellMapH;
  const float threshold = Planar_PECThreshold;
  const int own = m.axis;
  // Row sums in row order: the same bits on every run and thread count.
  std::vector<float> rowSums(std::size_t(std::max(m.uEnd, 0)), 0.0f);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < m.uEnd; ++i)
    for (int j = 0; j < m.vEnd; ++j) {
      int x[3];
      pointOf(p, p.uFirst + i, p.vFirst + j, x);
      float g = gFree;
      if (m.isE) {
        const E_Material_Record* e = Material_CellMap ? Material_CellMap[x[0]][x[1]][x[2]] : nullptr;
        // The null test comes first and protects the read of sigma. Points at or above the
        // threshold are skipped, matching portSource, which does not drive them.
        if (!e || !(threshold > e->sigma[own])) continue;
        g = dt * e->cb[own];
      } else if (magnetic) {
        const M_Material_Record* h = Material_CellMapH[x[0]][x[1]][x[2]];
        if (!h) continue;
        g = dt * h->db[own];
      }
      float w = 1.0f;
      for (int a = 0; a < 3; ++a) {
        // The volume belongs to the staggered position of the component: Ex takes the cell width
        // along x and the dual widths along y and z, Hx the dual width along x and the cell widths
        // along y and z.
        const bool cellWidth = m.isE ? a == own : a != own;
        w *= (cellWidth ? localCell(a) : localDual(a))[x[a]];
      }
      float term = ((field[x[0]][x[1]][x[2]] * w) * m.profile[i][j]) / g;
      int gl[3];
      Grid_LocalToGlobal(x[0], x[1], x[2], gl[0], gl[1], gl[2]);
      for (int a = 0; a < 3; ++a) {
        // Samples on a face of the worker's box count half for each such axis, since the worker
        // across the face holds them too. E is tested along the two axes across the component, H
        // along its own. An Ex sample on both a y face and a z face keeps 0.25 of its term.
        const bool tested = m.isE ? a != own : a == own;
        if (tested && (gl[a] == lo[a] || gl[a] == hi[a])) term *= 0.5f;
      }
      rowSums[std::size_t(i)] += term;
    }
  float sum = 0.0f;
  for (float r : rowSums) sum += r;
  return sum;
}

// The component codes are 0 to 2 for Ex to Ez and 3 to 5 for Hx to Hz, as memberOf expects.
void Hx_Port_Excitation(int step, int groupId, float*** field) { portSource(3, step, groupId, field); }
void Hy_Port_Excitation(int step, int groupId, float*** field) { portSource(4, step, groupId, field); }
void Hz_Port_Excitation(int step, int groupId, float*** field) { portSource(5, step, groupId, field); }
void Ex_Port_Excitation(int step, int groupId, float*** field) { portSource(0, step, groupId, field); }
void Ey_Port_Excitation(int step, int groupId, float*** field) { portSource(1, step, groupId, field); }
void Ez_Port_Excitation(int step, int groupId, float*** field) { portSource(2, step, groupId, field); }

void H_Port_Excitation(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  Hx_Port_Excitation(step, groupId, hx);
  Hy_Port_Excitation(step, groupId, hy);
  Hz_Port_Excitation(step, groupId, hz);
}
void E_Port_Excitation(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  Ex_Port_Excitation(step, groupId, ex);
  Ey_Port_Excitation(step, groupId, ey);
  Ez_Port_Excitation(step, groupId, ez);
}

namespace {

// Forms each port's share for the three components of one field and reduces it to rank 0 of
// Mpi_ActiveComm. The processes there need the same port count and list order, because a port is
// identified only by its position i.
void portPower(bool eSide, int step, int groupId, float*** f0, float*** f1, float*** f2) {
  if (!Port_Excitation_List) return;
  const int P = Port_Excitation_Count;
  // The extra entry keeps the buffers non-empty when the count is 0.
  const std::size_t size = std::size_t(std::max(P, 0)) + 1;
  std::vector<int> flags(size, 0), flagSum(size, 0);
  std::vector<float> power(size, 0.0f), amp(size, 0.0f), powerSum(size, 0.0f), ampSum(size, 0.0f);
  {
    int i = 0;
    // The bound i < P keeps the writes inside the buffers if the list is longer than the count.
    for (const ExcitationPortRecord* r = Port_Excitation_List; r && i < P; r = r->next, ++i)
      flags[std::size_t(i)] = r->onThisRank ? 1 : 0;
  }
  Comm_Reduce(flags.data(), flagSum.data(), P, MPI_INT, MPI_SUM, 0, Mpi_ActiveComm);
  float*** fields[3] = {f0, f1, f2};
  for (int pass = 0; pass < 3; ++pass) {
    const int c = eSide ? pass : 3 + pass;
    int i = 0;
    for (const ExcitationPortRecord* r = Port_Excitation_List; r && i < P; r = r->next, ++i) {
      if (!takesPart(*r, groupId)) continue;
      if (!r->onThisRank) continue;
      amp[std::size_t(i)] = eSide ? Port_Excitation_AmplitudeE(*r, step) : Port_Excitation_AmplitudeH(*r, step);
      // A port with a terminator is driven in its box, not on the plane, so its share comes from
      // the box as well.
      const float share = r->terminator ? r->terminator->portPower(c) : Port_Excitation_PlaneSum(*r, c, fields[pass]);
      power[std::size_t(i)] += share * Source_WindowFactor;
    }
    // Outside the port loop, so a process that skipped every port still joins with zeros.
    Comm_Reduce(power.data(), powerSum.data(), P, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Reduce(amp.data(), ampSum.data(), P, MPI_FLOAT, MPI_SUM, 0, Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
    // Each pass carries one component; without clearing, the next reduction would include the
    // previous one again.
    std::fill(power.begin(), power.end(), 0.0f);
    std::fill(amp.begin(), amp.end(), 0.0f);
  }
}

}  // namespace

void H_Port_Excitation_Power(int step, int groupId, float*** hx, float*** hy, float*** hz) {
  portPower(false, step, groupId, hx, hy, hz);
}
void E_Port_Excitation_Power(int step, int groupId, float*** ex, float*** ey, float*** ez) {
  portPower(true, step, groupId, ex, ey, ez);
}

// Frees the six profiles and the record but does not unlink it, so the caller must have read next
// or repaired the list beforehand.
void Port_Excitation_Delete(ExcitationPortRecord* r) {
  for (float** a : {r->profileEu, r->profileEv, r->profileEn, r->profileHu, r->profileHv, r->profileHn})
    if (a) Array_Free2D(reinterpret_cast<void**>(a));
  delete r;
}

void Port_Excitation_Free() {
  ExcitationPortRecord* r = Port_Excitation_List;
  while (r) {
    // Read before the deletion, since r is gone afterwards.
    ExcitationPortRecord* next = r->next;
    Port_Excitation_Delete(r);
    r = next;
  }
  // Resetting head and count makes a second call harmless and lets the source and power routines
  // find an empty list.
  Port_Excitation_List = nullptr;
  Port_Excitation_Count = 0;
}
