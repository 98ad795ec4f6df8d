// The implicit step of an isolated sub-grid (no coupling: the boundary H
// samples stay 0 and the boundary edges, left out of the system, hold E at
// 0 like a perfect conductor), run here as the per-step update does it:
// right-hand side from the scaled blocks, the conjugate-gradient solve on
// the package matrix (accuracy 1e-7, at most 200 iterations, no
// preconditioner), then the H update from the averaged E.  Eliminating h
// gives P (e+ - 2 e + e-) = -dt^2 K (e+ + 2 e + e-) / 4, whose energy
//   W = (e+ - e)^T P (e+ - e) + dt^2 / 4 (e+ + e)^T K (e+ + e)
// is constant; the test follows it over 10^4 steps after an initial pulse.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>

#include "numerics/ConjGrad_Solve.h"
#include "sources/Excitation_Source.h"
#include "subgrid/Subgrid_Step.h"
#include "subgrid/Subgrid_System.h"
#include "subgrid_fixture.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

double dot(const DenseVector<float>& a, const DenseVector<float>& b) {
  double s = 0;
  for (uint32_t i = 1; i <= a.size; ++i) s += double(a.at(i)) * double(b.at(i));
  return s;
}

// The permittivity, reluctivity and curl blocks of the built sub-grid's
// system unknowns (inner E edges, inner H faces), unscaled.
struct UnscaledBlocks {
  uint32_t nE, nH;
  SparseMatrix<float> P, R, Cr;
};

UnscaledBlocks unscaledBlocks() {
  int EB[7], HB[10];
  for (uint32_t t = 1; t <= 7; ++t) EB[t - 1] = Subgrid_EBlockSizes.at(t);
  for (uint32_t t = 1; t <= 10; ++t) HB[t - 1] = Subgrid_HBlockSizes.at(t);
  const uint32_t nE = uint32_t(EB[1] + EB[2] + EB[3] + EB[4] + EB[5] + EB[6]);
  const uint32_t nH = uint32_t(HB[4] + HB[5] + HB[6] + HB[7] + HB[8] + HB[9]);
  const uint32_t c0 = uint32_t(EB[0]) + 1, rs = uint32_t(HB[0] + HB[1] + HB[2] + HB[3]) + 1;
  UnscaledBlocks b{nE, nH, {}, {}, {}};
  SparseMatrix<float> full;
  full.fromBuilder(Subgrid_PermittivityMatrix);
  b.P = full.subMatrix(c0, c0, nE, nE);
  full.fromBuilder(Subgrid_ReluctivityMatrix);
  b.R = full.subMatrix(rs, rs, nH, nH);
  full.fromBuilder(Subgrid_CurlMatrix);
  b.Cr = full.subMatrix(rs, c0, nH, nE);
  return b;
}

TEST(SubgridStep, IsolatedSubgridKeepsItsEnergy) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 1}};
  Subgrid_Record r = makeRecord(c, 2.0f, 0.0f);
  const double dt = 1.5e-12;
  r.timeStep = dt;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(r));
  testing::internal::GetCapturedStdout();
  // The unscaled blocks of the system's unknowns.
  const UnscaledBlocks b = unscaledBlocks();
  const uint32_t nE = b.nE, nH = b.nH;
  const SparseMatrix<float>&P = b.P, &R = b.R, &Cr = b.Cr;
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
  Subgrid_VoltageLists.clear();
  Subgrid_CurrentLists.clear();
  Subgrid_AssembleSystem(r, ex, st, 0);

  // An initial pulse of E on the fine z edges around the box centre.
  const int N1 = r.fineCellsX, N2 = r.fineCellsY, N3 = r.fineCellsZ;
  for (int i = 0; i <= N1; ++i)
    for (int j = 0; j <= N2; ++j)
      for (int k = 0; k < N3; ++k) {
        const double x = i - N1 / 2.0, y = j - N2 / 2.0;
        st.e.at(uint32_t(Subgrid_E_Position(r, st, i, j, k, 2))) = float(std::exp(-(x * x + y * y) / 2.0));
      }
  st.ePrev = st.e;
  const DenseVector<float> start = st.e;

  DenseVector<float> rhs(nE, 0.0f), t(nE, 0.0f), mean(nE, 0.0f), next(nE, 0.0f), d(nE, 0.0f), s(nE, 0.0f);
  DenseVector<float> ch(nH, 0.0f), rch(nH, 0.0f), update(nH, 0.0f);
  auto energy = [&](const DenseVector<float>& before, const DenseVector<float>& after) {
    for (uint32_t i = 1; i <= nE; ++i) {
      d.at(i) = after.at(i) - before.at(i);
      s.at(i) = after.at(i) + before.at(i);
    }
    P.times(t, d);
    const double electric = dot(d, t);
    Cr.times(ch, s);
    R.times(rch, ch);
    return electric + dt * dt / 4 * dot(ch, rch);
  };
  double first = 0, lowest = 1e300, highest = 0;
  int notConverged = 0;
  const int steps = 10000;
  for (int n = 0; n < steps; ++n) {
    st.hToRhs.times(rhs, st.h);
    st.ePrevToRhs.times(t, st.ePrev);
    rhs += t;
    st.eToRhs.times(t, st.e);
    rhs += t;
    for (uint32_t i = 1; i <= nE; ++i) mean.at(i) = 0.25f * st.ePrev.at(i) + 0.5f * st.e.at(i);
    st.ePrev = st.e;
    const ConjGrad_Result res = ConjugateGradient_Solve(st.package, st.e, rhs, 1e-7, 200, nullptr, 1.0, false);
    if (!res.converged) ++notConverged;
    for (uint32_t i = 1; i <= nE; ++i) mean.at(i) += 0.25f * st.e.at(i);
    st.eMeanToH.times(update, mean);
    st.h += update;
    if (n % 50 == 0 || n == steps - 1) {
      const double w = energy(st.ePrev, st.e);
      if (n == 0) first = w;
      lowest = std::min(lowest, w);
      highest = std::max(highest, w);
    }
  }
  EXPECT_EQ(notConverged, 0);
  ASSERT_GT(first, 0.0);
  EXPECT_LT(highest / first - 1, 0.01);
  EXPECT_LT(1 - lowest / first, 0.01);
  // The field moved: the pulse is no longer where it started.
  const DenseVector<float> change = st.e - start;
  EXPECT_GT(std::sqrt(dot(change, change)), 0.1 * std::sqrt(dot(start, start)));
  std::printf("nE %u, nH %u: energy from %.6g, range [%.6f, %.6f] of the start\n", nE, nH, first, lowest / first,
              highest / first);
}

// The implicit step's own time dispersion: a mode of the isolated system
// (P v = K v / w^2) turns by theta per step with tan(theta / 2) = w dt / 2,
// where the explicit leapfrog of the coarse grid has sin(theta / 2) =
// w dt / 2.  So a region's resonances lie below the coarse grid's by about
// (w dt)^2 / 8 of the mode's share of magnetic energy inside the region;
// no coupling makes that up.  Shown on the fastest mode of a ratio-1 box
// with w dt = 1 (theta 0.927 rad against 1.047 for the leapfrog).
TEST(SubgridStep, ModeTurnsByTheTrapezoidalAngle) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {1, 1, 1}};
  Subgrid_Record r = makeRecord(c, 1.0f, 0.0f);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(r));
  testing::internal::GetCapturedStdout();
  // The unscaled blocks of the system's unknowns.
  const UnscaledBlocks b = unscaledBlocks();
  const uint32_t nE = b.nE, nH = b.nH;
  const SparseMatrix<float>&P = b.P, &R = b.R, &Cr = b.Cr;
  // Dense P and K = Cr^T R Cr, and the largest generalised eigenvalue.
  const int n = int(nE);
  std::vector<double> Pd(std::size_t(n) * n), Kd(std::size_t(n) * n), w(static_cast<std::size_t>(n));
  DenseVector<float> unit(nE, 0.0f), col(nE, 0.0f), ch(nH, 0.0f), rch(nH, 0.0f);
  for (uint32_t j = 1; j <= nE; ++j) {
    unit.at(j) = 1.0f;
    P.times(col, unit);
    for (uint32_t i = 1; i <= nE; ++i) Pd[std::size_t(i - 1) * n + (j - 1)] = col.at(i);
    Cr.times(ch, unit);
    R.times(rch, ch);
    Cr.transposeTimes(col, rch);
    for (uint32_t i = 1; i <= nE; ++i) Kd[std::size_t(i - 1) * n + (j - 1)] = col.at(i);
    unit.at(j) = 0.0f;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const double k = 0.5 * (Kd[std::size_t(i) * n + j] + Kd[std::size_t(j) * n + i]);
      Kd[std::size_t(i) * n + j] = Kd[std::size_t(j) * n + i] = k;
    }
  ASSERT_EQ(LAPACKE_dsygv(LAPACK_ROW_MAJOR, 1, 'V', 'U', n, Kd.data(), n, Pd.data(), n, w.data()), 0);
  const double omega = std::sqrt(w[std::size_t(n - 1)]);
  ASSERT_GT(omega, 0.0);
  const double dt = 1.0 / omega;
  r.timeStep = dt;
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
  Subgrid_VoltageLists.clear();
  Subgrid_CurrentLists.clear();
  // The system is built again with this time step (the operators above are
  // freed by the assembly).
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(r));
  testing::internal::GetCapturedStdout();
  Subgrid_AssembleSystem(r, ex, st, 0);
  DenseVector<float> v(nE, 0.0f);
  for (uint32_t i = 1; i <= nE; ++i) v.at(i) = float(Kd[std::size_t(i - 1) * n + (n - 1)]);
  const float scale = 1.0f / v.maxAbs();
  v *= scale;
  st.e = v;
  st.ePrev = v;  // with h = 0: at rest, e(-1) = e(0)
  DenseVector<float> Pv(nE, 0.0f);
  P.times(Pv, v);
  const double vPv = dot(v, Pv);
  std::vector<double> a{1.0};
  for (int step = 0; step < 40; ++step) {
    Subgrid_Implicit_Update(st, step, 0);
    a.push_back(dot(st.e, Pv) / vPv);
  }
  double num = 0, den = 0;
  for (std::size_t t = 1; t + 1 < a.size(); ++t) {
    num += a[t] * (a[t + 1] + a[t - 1]);
    den += 2 * a[t] * a[t];
  }
  const double q = omega * dt / 2;
  const double trapezoidal = (1 - q * q) / (1 + q * q), leapfrog = 1 - 2 * q * q;
  EXPECT_NEAR(num / den, trapezoidal, 1e-4);
  EXPECT_GT(std::fabs(num / den - leapfrog), 0.05);
  std::printf("nE %u: cos(theta) per step %.6f (trapezoidal %.6f, leapfrog %.6f)\n", nE, num / den, trapezoidal,
              leapfrog);
}

}  // namespace
