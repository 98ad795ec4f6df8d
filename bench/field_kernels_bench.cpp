// Million cell updates per second of the four-wide E and H kernels, and a
// memory-bandwidth triad measured in the same run.
//
// Each kernel is timed on cubic local grids of 100^3 and 200^3 cells with
// one thread and with every core.  A cell update of one kernel moves about
// 48 bytes (three components read and written, three of the other field
// read: 9 x 4 bytes, plus coefficient and material traffic), so the
// counter "GB/s@48B" next to the triad's "GB/s" shows the share of the
// machine's bandwidth that the kernel reaches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "bench_material_map.h"

namespace {

constexpr double BytesPerCellUpdate = 48.0;

int AllCores() { return omp_get_num_procs(); }

// A worker-sized local grid: fields, coefficients and an E/H material map
// whose cells refer to a handful of shared records, as in a real case.
class LocalGrid {
 public:
  explicit LocalGrid(int cells) : n_(cells + 2) {
    Local_Nx = Local_Ny = Local_Nz = n_;
    for (int a = 0; a < 3; ++a) {
      Grid_AxisExtendFlags[a] = 0;
      Grid_AxisOffsets[a] = 0;
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = n_ - 1;
      Update_RangeH[2 * a] = 1;
      Update_RangeH[2 * a + 1] = n_ - 2;
    }
    const std::size_t m = std::size_t(n_) + 1;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int c = 0; c < 6; ++c) {
      if (!AlignedArray_Allocate3D(&f_[c], m, m, m, 64)) std::abort();
      float* d = f_[c][0][0];
      const std::size_t count = m * m * AlignedArray_RowLength(m);
      for (std::size_t q = 0; q < count; ++q) d[q] = 1e-3f * u(rng);
    }
    for (int a = 0; a < 3; ++a) {
      for (float** set : {Update_CoefE, Update_CoefH, Update_CoefHMagnetic}) {
        if (!AlignedArray_Allocate1D(&set[a], m, 64)) std::abort();
        for (std::size_t q = 0; q < m; ++q) set[a][q] = 0.25f;
      }
    }
    eRec_.resize(4);
    hRec_.resize(4);
    for (std::size_t r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) {
        eRec_[r].ca[c] = 1.0f - 0.01f * float(r);
        eRec_[r].cb[c] = 0.5f;
        hRec_[r].da[c] = 1.0f;
        hRec_[r].db[c] = 0.4f + 0.01f * float(r);
      }
    const std::size_t planes = m + 2, rows = m + 2, row = AlignedArray_RowLength(m + 2);
    mapE_.build(planes, rows, row, nullptr);
    mapH_.build(planes, rows, row, nullptr);
    std::vector<E_Material_Record*>& eSlots = mapE_.cellRecords();
    std::vector<M_Material_Record*>& hSlots = mapH_.cellRecords();
    for (std::size_t q = 0; q < eSlots.size(); ++q) {
      eSlots[q] = &eRec_[(q / 97) % 4];
      hSlots[q] = &hRec_[(q / 89) % 4];
    }
  }
  ~LocalGrid() {
    for (float*** a : f_) AlignedArray_Free3D(a);
    for (int a = 0; a < 3; ++a)
      for (float** set : {Update_CoefE, Update_CoefH, Update_CoefHMagnetic}) {
        AlignedArray_Free1D(set[a]);
        set[a] = nullptr;
      }
  }
  LocalGrid(const LocalGrid&) = delete;
  LocalGrid& operator=(const LocalGrid&) = delete;

  float*** const* Table() const { return f_; }
  E_Material_Record**** EMap() { return mapE_.table(); }
  M_Material_Record**** HMap() { return mapH_.table(); }
  // Cells touched by one kernel call.
  double Cells() const { return double(n_ - 1) * double(n_ - 1) * double(n_ - 1); }

 private:
  int n_;
  float*** f_[6] = {};
  std::vector<E_Material_Record> eRec_;
  std::vector<M_Material_Record> hRec_;
  Bench_MaterialMap<E_Material_Record> mapE_;
  Bench_MaterialMap<M_Material_Record> mapH_;
};

void SetRates(benchmark::State& state, double cells) {
  const double updates = cells * double(state.iterations());
  state.counters["MCUPS"] = benchmark::Counter(updates / 1e6, benchmark::Counter::kIsRate);
  state.counters["GB/s@48B"] =
      benchmark::Counter(updates * BytesPerCellUpdate / 1e9, benchmark::Counter::kIsRate);
  state.counters["threads"] = double(omp_get_max_threads());
}

int ThreadsOf(const benchmark::State& state) {
  return state.range(1) == 0 ? AllCores() : int(state.range(1));
}

void BM_E_Field_Update_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    E_Field_Update_SSE(0, g.Table(), Update_RangeE, g.EMap());
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

void BM_H_Field_Update_NonMagnetic_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    H_Field_Update_NonMagnetic_SSE(0, g.Table(), Update_RangeH);
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

void BM_H_Field_Update_Magnetic_SSE(benchmark::State& state) {
  omp_set_num_threads(ThreadsOf(state));
  LocalGrid g(int(state.range(0)));
  for (auto _ : state) {
    H_Field_Update_Magnetic_SSE(0, g.Table(), Update_RangeH, g.HMap());
    benchmark::ClobberMemory();
  }
  SetRates(state, g.Cells());
}

// STREAM-style triad a = b + s c over arrays far larger than the caches;
// 12 bytes per element (two reads, one write).
void BM_Triad(benchmark::State& state) {
  const int threads = ThreadsOf(state);
  const std::size_t n = std::size_t(1) << 25;  // 128 MiB per array
  float *a = nullptr, *b = nullptr, *c = nullptr;
  if (!AlignedArray_Allocate1D(&a, n, 64) || !AlignedArray_Allocate1D(&b, n, 64) ||
      !AlignedArray_Allocate1D(&c, n, 64))
    std::abort();
  const long long count = (long long)n;
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long long q = 0; q < count; ++q) {
    a[q] = 0.0f;
    b[q] = 1.0f;
    c[q] = 2.0f;
  }
  for (auto _ : state) {
    const float s = 3.0f;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (long long q = 0; q < count; ++q) a[q] = b[q] + s * c[q];
    benchmark::ClobberMemory();
  }
  state.counters["GB/s"] =
      benchmark::Counter(12.0 * double(n) * double(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate);
  state.counters["threads"] = double(threads);
  AlignedArray_Free1D(a);
  AlignedArray_Free1D(b);
  AlignedArray_Free1D(c);
}

// Arguments: local cells per axis, threads (0 = every core).
void KernelArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cells", "threads"});
  for (int n : {100, 200})
    for (int t : {1, 0}) b->Args({n, t});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_E_Field_Update_SSE)->Apply(KernelArgs);
BENCHMARK(BM_H_Field_Update_NonMagnetic_SSE)->Apply(KernelArgs);
BENCHMARK(BM_H_Field_Update_Magnetic_SSE)->Apply(KernelArgs);
BENCHMARK(BM_Triad)
    ->ArgNames({"unused", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
