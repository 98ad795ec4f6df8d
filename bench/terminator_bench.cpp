// Box-cell updates per second of a PML-terminated port box: one full step
// of the box (interior H and E, the CPML corrections of its absorbing face,
// the walls) on the cross-sections of a 24 x 10 cell guide and of a 100 x
// 100 cell port, 26 cells along the normal.  The joint with the main grid
// is made a wall so that the box runs alone.  The team is the process's
// OpenMP team (set OMP_NUM_THREADS to change it); the second case also
// sweeps it over 1, 2 and 4 threads (the third argument).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <omp.h>
#include <random>
#include <vector>

#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "materials/Material.h"
#include "ports/PMLTerminator.h"

namespace {

struct BoxSetup {
  std::vector<float> width[3], dual[3];
  E_Material_Record vacuum{};
  PMLTerminator* box = nullptr;

  BoxSetup(int nu, int nv) {
    Case_SubdomainTable = {{0, 40, 0, nu, 0, nv}};
    Mpi_WorkerIndex = 0;
    for (int& p : Face_PmlCells) p = 0;
    Case_CellCount[0] = 40, Case_CellCount[1] = nu, Case_CellCount[2] = nv;
    Case_TimeStepUpdate = 1.9e-12f;
    Case_MagneticFlag = 0;
    for (int a = 0; a < 3; ++a) {
      width[a].assign(std::size_t(nu + nv + 50), 1e-3f);
      dual[a].assign(std::size_t(nu + nv + 50), 1e-3f);
    }
    Local_CellWidthX = width[0].data(), Local_CellWidthY = width[1].data(), Local_CellWidthZ = width[2].data();
    Local_DualWidthX = dual[0].data(), Local_DualWidthY = dual[1].data(), Local_DualWidthZ = dual[2].data();
    for (int c = 0; c < 3; ++c) {
      vacuum.ca[c] = 1.0f;
      vacuum.cb[c] = 1.12932879232e11f;
      vacuum.eps_r[c] = 1.0f;
    }
    box = new PMLTerminator;
    box->setRange(10, 0, 0, 10, nu, nv);
    const int kinds[6] = {0, 0, 0, 0, 0, 0}, neighbours[6] = {-1, -1, -1, -1, -1, -1};
    box->setFaceKinds(11, 11, 1, nu + 1, 1, nv + 1, kinds, neighbours);
    box->allocateMem(11, 1, 1, 11, nu + 1, nv + 1, true);
    box->setupCoefficients();
    box->faceKind[1] = 0;  // the joint becomes a wall: no main grid here
    box->setActive(1);
    for (int i = 0; i < box->dim(0); ++i)
      for (int j = 0; j < box->dim(1); ++j)
        for (int k = 0; k < box->dim(2); ++k) box->eCellMap[i][j][k] = &vacuum;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float*** f : {box->ex, box->ey, box->ez, box->hx, box->hy, box->hz})
      for (std::size_t q = 0; q < box->fieldValues(); ++q) (&f[0][0][0])[q] = 1e-3f * u(rng);
  }
  ~BoxSetup() { delete box; }
};

void BM_TerminatorStep(benchmark::State& state) {
  const int nu = int(state.range(0)), nv = int(state.range(1));
  const int threads = int(state.range(2));
  if (threads > 0) omp_set_num_threads(threads);
  BoxSetup s(nu, nv);
  int n = 0;
  for (auto _ : state) {
    s.box->update(n++, false);
    benchmark::ClobberMemory();
  }
  const double cells = 26.0 * nu * nv;
  state.counters["box_cells"] = cells;
  state.counters["cells_per_s"] = benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TerminatorStep)->Args({24, 10, 0})->Args({100, 100, 0})->Args({100, 100, 1})->Args({100, 100, 2})
    ->Args({100, 100, 4})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
