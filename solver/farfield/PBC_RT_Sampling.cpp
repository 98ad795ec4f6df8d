// The workers' side of the periodic reflection and transmission: the
// Floquet projection of the tangential E on the sampling planes and its
// reduction to process 0, every step of the periodic loop.
//
// Positions are taken from the global grid relative to the unit-cell
// centre (cell centre along x, node along y), so every worker forms the
// same phase at the same global position and the reduced sums do not
// depend on the division.  The projection is separable: per x order the
// rows are summed along x with e^{-i kx X}, then per y order along y with
// e^{-i ky Y}; the phase factors are tabulated once per run.
#include "PBC_RT.h"

#include <cmath>
#include <cstddef>

#include "base/Parallel_Comm.h"
#include "base/Solver_Constants.h"
#include "case/Case_Division.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "frame/Run_Values.h"
#include "sources/Case_PlaneWave.h"
#include "update/Field_Arrays.h"
#include "Case_FarField.h"

int PBC_RT_ReflectionPlane(int low, int high, int select, double theta) {
  if (select == 2) return high;
  if (select == 1) return low;
  if (theta < 90.0) return high;
  if (theta > 90.0) return low;
  return 0;
}

int PBC_RT_TransmissionPlane(int low, int high, int select, double theta) {
  if (select == 2) return low;
  if (select == 1) return high;
  if (theta < 90.0) return low;
  if (theta > 90.0) return high;
  return 0;
}

void PBC_RT_Project(const float* ex, const float* ey, int nx, int ny, const double* X, const double* Y,
                    const double* wxEx, const double* wyEx, const double* wxEy, const double* wyEy,
                    const std::vector<double>& kx, const std::vector<double>& ky, double scale,
                    float* out) {
  using C = std::complex<double>;
  const int MX = int(kx.size()), NY = int(ky.size());
  std::vector<C> fx(static_cast<std::size_t>(nx)), fy(static_cast<std::size_t>(NY) * static_cast<std::size_t>(ny));
  for (int n = 0; n < NY; ++n)
    for (int j = 0; j < ny; ++j) fy[std::size_t(n) * ny + j] = std::polar(1.0, -ky[std::size_t(n)] * Y[j]);
  std::vector<C> ax(static_cast<std::size_t>(ny)), ay(static_cast<std::size_t>(ny));
  for (int m = 0; m < MX; ++m) {
    for (int i = 0; i < nx; ++i) fx[std::size_t(i)] = std::polar(1.0, -kx[std::size_t(m)] * X[i]);
    for (int j = 0; j < ny; ++j) ax[std::size_t(j)] = ay[std::size_t(j)] = C(0.0, 0.0);
    for (int i = 0; i < nx; ++i) {
      const C fEx = fx[std::size_t(i)] * wxEx[i], fEy = fx[std::size_t(i)] * wxEy[i];
      const float* rx = ex + std::size_t(i) * ny;
      const float* ry = ey + std::size_t(i) * ny;
      for (int j = 0; j < ny; ++j) {
        ax[std::size_t(j)] += fEx * double(rx[j]);
        ay[std::size_t(j)] += fEy * double(ry[j]);
      }
    }
    for (int n = 0; n < NY; ++n) {
      C sx(0.0, 0.0), sy(0.0, 0.0);
      const C* f = &fy[std::size_t(n) * ny];
      for (int j = 0; j < ny; ++j) {
        sx += ax[std::size_t(j)] * f[j] * wyEx[j];
        sy += ay[std::size_t(j)] * f[j] * wyEy[j];
      }
      float* o = out + 4 * (std::size_t(m) * NY + n);
      o[0] = float(sx.real() * scale);
      o[1] = float(sx.imag() * scale);
      o[2] = float(sy.real() * scale);
      o[3] = float(sy.imag() * scale);
    }
  }
}

namespace {

// One sampling plane of this worker.
struct Plane {
  bool on = false;    // the side is requested
  bool here = false;  // the plane lies in this worker's z range
  int localZ = 0;
  std::vector<float> sums;  // 4 per mode: Re x, Im x, Re y, Im y
};

struct State {
  bool active = false;
  Plane plane[2];  // transmission, reflection
  int i0 = 0, nx = 0, j0 = 0, ny = 0;
  std::vector<double> X, Y, wxEx, wyEx, wxEy, wyEy;
  std::vector<double> kx, ky;
  double invArea = 0.0;
  std::vector<float> ex, ey;
};
State S;

void placePlane(Plane& p, int z) {
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  p.here = row.z0 <= z && z < row.z1;
  if (p.here) p.localZ = z - row.z0 + Face_PmlCells[4] + 1;
}

void sample(Plane& p) {
  if (p.here) {
    const int k = p.localZ;
    for (int a = 0; a < S.nx; ++a) {
      float* rx = &S.ex[std::size_t(a) * S.ny];
      float* ry = &S.ey[std::size_t(a) * S.ny];
      float** colEx = Field_Ex[S.i0 + a];
      float** colEy = Field_Ey[S.i0 + a];
      for (int b = 0; b < S.ny; ++b) {
        rx[b] = colEx[S.j0 + b][k];
        ry[b] = colEy[S.j0 + b][k];
      }
    }
    PBC_RT_Project(S.ex.data(), S.ey.data(), S.nx, S.ny, S.X.data(), S.Y.data(), S.wxEx.data(),
                   S.wyEx.data(), S.wxEy.data(), S.wyEy.data(), S.kx, S.ky,
                   double(Source_WindowFactor) * S.invArea, p.sums.data());
  }
  const int modes = int(p.sums.size() / 4);
  for (int q = 0; q < modes; ++q) {
    float recv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int part = 0; part < 4; ++part)
      Comm_Reduce(&p.sums[std::size_t(4 * q + part)], &recv[part], 1, MPI_FLOAT, MPI_SUM, 0,
                  Mpi_ActiveComm);
    Comm_Barrier(Mpi_ActiveComm);
  }
}

}  // namespace

void Time_NtF_PBC_Init() {
  S = State{};
  if (!PbcRT_Enabled || (!PbcRT_Transmission && !PbcRT_Reflection)) return;
  S.active = true;
  const int Nx = Case_CellCount[0], Ny = Case_CellCount[1];
  const double Lx = double(Grid_NodeX[Nx]) - double(Grid_NodeX[0]);
  const double Ly = double(Grid_NodeY[Ny]) - double(Grid_NodeY[0]);
  const double cx = (double(Grid_NodeX[Nx]) + double(Grid_NodeX[0])) * 0.5;
  const double cy = (double(Grid_NodeY[Ny]) + double(Grid_NodeY[0])) * 0.5;
  S.invArea = 1.0 / (Lx * Ly);
  const int M = PbcRT_OrderM, N = PbcRT_OrderN;
  for (int m = -M; m <= M; ++m) S.kx.push_back(double(m) * Solver_TwoPi / Lx);
  for (int n = -N; n <= N; ++n) S.ky.push_back(double(n) * Solver_TwoPi / Ly);
  const int modes = (2 * M + 1) * (2 * N + 1);

  // The E range without the last node of each axis: the periodic seam is
  // counted once.
  S.i0 = Update_RangeE[0];
  S.nx = Update_RangeE[1] + Grid_AxisExtendFlags[0] - S.i0;
  S.j0 = Update_RangeE[2];
  S.ny = Update_RangeE[3] + Grid_AxisExtendFlags[1] - S.j0;
  if (S.nx < 0) S.nx = 0;
  if (S.ny < 0) S.ny = 0;
  // Global index of local index l: l - ghost - lower PML + first cell.
  const SubdomainRow& row = Case_SubdomainTable[std::size_t(Mpi_WorkerIndex)];
  const int gx = row.x0 - Grid_GhostCells - Face_PmlCells[0];
  const int gy = row.y0 - Grid_GhostCells - Face_PmlCells[2];
  for (int a = 0; a < S.nx; ++a) {
    const int i = S.i0 + a;
    S.X.push_back(double(Grid_CellCentreX[i + gx]) - cx);
    S.wxEx.push_back(double(Local_CellWidthX[i]));
    S.wxEy.push_back(double(Local_DualWidthX[i]));
  }
  for (int b = 0; b < S.ny; ++b) {
    const int j = S.j0 + b;
    S.Y.push_back(double(Grid_NodeY[j + gy]) - cy);
    S.wyEx.push_back(double(Local_DualWidthY[j]));
    S.wyEy.push_back(double(Local_CellWidthY[j]));
  }
  S.ex.assign(std::size_t(S.nx) * std::size_t(S.ny), 0.0f);
  S.ey.assign(S.ex.size(), 0.0f);

  const double theta = double(Case_PbcAngle);
  S.plane[0].on = PbcRT_Transmission != 0;
  S.plane[1].on = PbcRT_Reflection != 0;
  if (S.plane[0].on)
    placePlane(S.plane[0], PBC_RT_TransmissionPlane(PbcRT_PlaneLow, PbcRT_PlaneHigh, PbcRT_PlaneChoice, theta));
  if (S.plane[1].on)
    placePlane(S.plane[1], PBC_RT_ReflectionPlane(PbcRT_PlaneLow, PbcRT_PlaneHigh, PbcRT_PlaneChoice, theta));
  for (Plane& p : S.plane)
    if (p.on) p.sums.assign(std::size_t(4 * modes), 0.0f);
}

void Time_NtF_PBC_Update(int) {
  if (!S.active) return;
  for (Plane& p : S.plane)
    if (p.on) sample(p);
}

void Time_NtF_PBC_Free() { S = State{}; }
