// The four-wide E and H kernels against a plain scalar reference, the
// thread split, the coefficient arrays and the analytic waveform.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "case/Case_File.h"
#include "update/Field_Update.h"
#include "update/Field_Update_SSE.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "run/Solver_Setup.h"

namespace {

struct Field3D {
  float*** a = nullptr;
  std::size_t planes = 0, rows = 0, cols = 0, row = 0;
  Field3D(int nx, int ny, int nz) : planes(nx + 1), rows(ny + 1), cols(nz + 1) {
    row = AlignedArray_RowLength(cols);
    EXPECT_EQ(AlignedArray_Allocate3D(&a, planes, rows, cols, 64), 1);
  }
  ~Field3D() { AlignedArray_Free3D(a); }
  Field3D(const Field3D&) = delete;
  Field3D& operator=(const Field3D&) = delete;
  std::size_t size() const { return planes * rows * row; }
  float* data() const { return a[0][0]; }
};

// A local grid with fields, coefficient arrays and material maps, filled
// with random values (padding included) so that every lane is checked.
class KernelCase {
 public:
  int nx, ny, nz;
  std::vector<Field3D*> f;  // Ex, Ey, Ez, Hx, Hy, Hz
  std::vector<E_Material_Record> eRecords;
  std::vector<M_Material_Record> mRecords;
  E_Material_Record**** eMap = nullptr;
  M_Material_Record**** mMap = nullptr;
  std::vector<E_Material_Record*> eSlots;
  std::vector<E_Material_Record**> eRows;
  std::vector<E_Material_Record***> ePlanes;
  std::vector<M_Material_Record*> mSlots;
  std::vector<M_Material_Record**> mRows;
  std::vector<M_Material_Record***> mPlanes;
  float* coef[4][3] = {};
  std::mt19937 rng{12345};

  // run 0: every map slot refers to a record drawn at random, so nearly every
  // block of four cells mixes records; run > 0: the slots refer to the
  // records in turn, run consecutive slots each, so that blocks of one
  // shared record and blocks across a change of record both occur.
  KernelCase(int nx_, int ny_, int nz_, int run = 0) : nx(nx_), ny(ny_), nz(nz_) {
    for (int c = 0; c < 6; ++c) f.push_back(new Field3D(nx, ny, nz));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (Field3D* a : f)
      for (std::size_t n = 0; n < a->size(); ++n) a->data()[n] = u(rng);
    const int counts[3] = {nx, ny, nz};
    for (int s = 0; s < 4; ++s)
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(AlignedArray_Allocate1D(&coef[s][a], std::size_t(counts[a]) + 1, 64), 1);
        for (int n = 0; n <= counts[a]; ++n) coef[s][a][n] = u(rng);
      }
    for (int a = 0; a < 3; ++a) {
      Update_CoefE[a] = coef[0][a];
      Update_CoefH[a] = coef[1][a];
      Update_CoefHMagnetic[a] = coef[2][a];
      Update_CoefHConformal[a] = coef[3][a];
    }
    eRecords.resize(7);
    mRecords.resize(7);
    for (auto& r : eRecords)
      for (int c = 0; c < 3; ++c) r.ca[c] = u(rng), r.cb[c] = u(rng);
    for (auto& r : mRecords)
      for (int c = 0; c < 3; ++c) r.da[c] = u(rng), r.db[c] = u(rng);
    // Map rows padded to a multiple of four slots.
    const std::size_t P = std::size_t(nx) + 3, R = std::size_t(ny) + 3;
    const std::size_t L = AlignedArray_RowLength(std::size_t(nz) + 3);
    eSlots.resize(P * R * L);
    mSlots.resize(P * R * L);
    std::uniform_int_distribution<int> pick(0, 6);
    for (std::size_t n = 0; n < eSlots.size(); ++n) {
      const std::size_t inTurn = run > 0 ? (n / std::size_t(run)) % 7 : 0;
      eSlots[n] = &eRecords[run > 0 ? inTurn : std::size_t(pick(rng))];
      mSlots[n] = &mRecords[run > 0 ? inTurn : std::size_t(pick(rng))];
    }
    eRows.resize(P * R);
    mRows.resize(P * R);
    ePlanes.resize(P);
    mPlanes.resize(P);
    for (std::size_t p = 0; p < P; ++p) {
      for (std::size_t r = 0; r < R; ++r) {
        eRows[p * R + r] = &eSlots[(p * R + r) * L];
        mRows[p * R + r] = &mSlots[(p * R + r) * L];
      }
      ePlanes[p] = &eRows[p * R];
      mPlanes[p] = &mRows[p * R];
    }
    eMap = ePlanes.data();
    mMap = mPlanes.data();
  }
  ~KernelCase() {
    for (Field3D* a : f) delete a;
    for (auto& s : coef)
      for (float* a : s) AlignedArray_Free1D(a);
    for (int a = 0; a < 3; ++a)
      Update_CoefE[a] = Update_CoefH[a] = Update_CoefHMagnetic[a] = Update_CoefHConformal[a] =
          nullptr;
  }
  std::vector<float> Snapshot(int c) const {
    return std::vector<float>(f[std::size_t(c)]->data(),
                              f[std::size_t(c)]->data() + f[std::size_t(c)]->size());
  }
  float*** table[6];
  float*** const* Table() {
    for (int c = 0; c < 6; ++c) table[c] = f[std::size_t(c)]->a;
    return table;
  }
};

// Copies of the six arrays, indexed like the fields.
struct Copy {
  std::vector<float> v;
  std::size_t rows, row;
  float& at(int i, int j, int k) { return v[(std::size_t(i) * rows + std::size_t(j)) * row + std::size_t(k)]; }
};

Copy CopyOf(const KernelCase& kc, int c) {
  return Copy{kc.Snapshot(c), kc.f[0]->rows, kc.f[0]->row};
}

int Blocks(int K) { return K / 4 + 1; }

// Plain scalar E update: the same operations in the same order.
void ReferenceE(KernelCase& kc, const int* range, Copy* out) {
  Copy ex = CopyOf(kc, 0), ey = CopyOf(kc, 1), ez = CopyOf(kc, 2);
  Copy hx = CopyOf(kc, 3), hy = CopyOf(kc, 4), hz = CopyOf(kc, 5);
  const int N = range[1] + Grid_AxisExtendFlags[0];
  const int Ny = range[3] + Grid_AxisExtendFlags[1];
  const int K = range[5] + Grid_AxisExtendFlags[2];
  const float* fx = Update_CoefE[0];
  const float* fy = Update_CoefE[1];
  const float* fz = Update_CoefE[2];
  for (int i = range[0]; i <= N; ++i)
    for (int j = range[2]; j <= Ny; ++j)
      for (int k = 0; k < 4 * Blocks(K); ++k) {
        E_Material_Record* m = kc.eMap[i][j][k];
        const float hyPrev = k == 0 ? hy.at(i, j, 0) : hy.at(i, j, k - 1);
        const float hxPrev = k == 0 ? hx.at(i, j, 0) : hx.at(i, j, k - 1);
        if (i < N) {
          const float d = (hz.at(i, j, k) - hz.at(i, j - 1, k)) * fy[j] -
                          (hy.at(i, j, k) - hyPrev) * fz[k];
          const float e = m->ca[0] * ex.at(i, j, k) + m->cb[0] * d;
          out[0].at(i, j, k) = k <= K ? e : 0.0f;
        }
        if (j < Ny) {
          const float d = (hx.at(i, j, k) - hxPrev) * fz[k] -
                          (hz.at(i, j, k) - hz.at(i - 1, j, k)) * fx[i];
          const float e = m->ca[1] * ey.at(i, j, k) + m->cb[1] * d;
          out[1].at(i, j, k) = k <= K ? e : 0.0f;
        }
        const float d = (hy.at(i, j, k) - hy.at(i - 1, j, k)) * fx[i] -
                        (hx.at(i, j, k) - hx.at(i, j - 1, k)) * fy[j];
        const float e = m->ca[2] * ez.at(i, j, k) + m->cb[2] * d;
        out[2].at(i, j, k) = k < K ? e : 0.0f;
      }
}

// Plain scalar H update (magnetic: da H + db diff).
void ReferenceH(KernelCase& kc, const int* range, bool magnetic, Copy* out) {
  Copy ex = CopyOf(kc, 0), ey = CopyOf(kc, 1), ez = CopyOf(kc, 2);
  Copy hx = CopyOf(kc, 3), hy = CopyOf(kc, 4), hz = CopyOf(kc, 5);
  const int N = range[1] + Grid_AxisOffsets[0] + 1;
  const int Ny = range[3] + Grid_AxisOffsets[1] + 1;
  const int K = range[5] + Grid_AxisOffsets[2] + 1;
  float* const* g = magnetic ? Update_CoefHMagnetic : Update_CoefH;
  // Hx and Hy end one index before K, except along the collapsed z of a
  // two-dimensional case: there they reach the range's last index, the
  // slab's cell that Ez (and the plane-wave faces, the monitors and the
  // far-field faces) use; without it the E-along-z wave never builds up.
  const int KXY = K + Grid_AxisExtendFlags[2];
  for (int i = range[0]; i <= N; ++i)
    for (int j = range[2]; j <= Ny; ++j)
      for (int k = 0; k < 4 * Blocks(K); ++k) {
        M_Material_Record* m = kc.mMap[i][j][k];
        auto apply = [&](float h, float d, int c) {
          return magnetic ? m->da[c] * h + m->db[c] * d : h + d;
        };
        if (j < Ny) {
          const float d = (ey.at(i, j, k + 1) - ey.at(i, j, k)) * g[2][k] -
                          (ez.at(i, j + 1, k) - ez.at(i, j, k)) * g[1][j];
          out[0].at(i, j, k) = k < KXY ? apply(hx.at(i, j, k), d, 0) : 0.0f;
        }
        if (i < N) {
          const float d = (ez.at(i + 1, j, k) - ez.at(i, j, k)) * g[0][i] -
                          (ex.at(i, j, k + 1) - ex.at(i, j, k)) * g[2][k];
          out[1].at(i, j, k) = k < KXY ? apply(hy.at(i, j, k), d, 1) : 0.0f;
        }
        if (i < N && j < Ny) {
          const float d = (ex.at(i, j + 1, k) - ex.at(i, j, k)) * g[1][j] -
                          (ey.at(i + 1, j, k) - ey.at(i, j, k)) * g[0][i];
          out[2].at(i, j, k) = k <= K ? apply(hz.at(i, j, k), d, 2) : 0.0f;
        }
      }
}

struct KernelRange {
  const char* name;
  int nx, ny, nz;
  bool collapsedZ;
};

// Local counts chosen so that the E and H rows end in tail blocks of 1, 2,
// 3 and 4 lanes, plus two-dimensional cases collapsed along z.
const KernelRange kRanges[] = {
    {"tail1", 6, 5, 5, false},   {"tail2", 5, 7, 6, false},  {"tail3", 7, 4, 7, false},
    {"tail4", 9, 6, 8, false},   {"long", 17, 5, 13, false}, {"flat2d_a", 8, 6, 3, true},
    {"flat2d_b", 6, 9, 4, true}, {"onecell", 3, 3, 2, false}};

class KernelTest : public ::testing::TestWithParam<std::tuple<KernelRange, int>> {
 protected:
  void SetUp() override {
    const KernelRange& r = std::get<0>(GetParam());
    for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = Grid_AxisOffsets[a] = 0;
    if (r.collapsedZ) {
      Grid_AxisExtendFlags[2] = 1;
      Grid_AxisOffsets[2] = -1;
    }
    Local_Nx = r.nx;
    Local_Ny = r.ny;
    Local_Nz = r.nz;
    const int e[6] = {1, r.nx - 1, 1, r.ny - 1, 0, r.collapsedZ ? r.nz - 1 : r.nz - 1};
    const int h[6] = {1, r.nx - 2, 1, r.ny - 2, 0, r.collapsedZ ? r.nz - 1 : r.nz - 2};
    std::memcpy(rangeE, e, sizeof e);
    std::memcpy(rangeH, h, sizeof h);
    omp_set_num_threads(std::get<1>(GetParam()));
  }
  void TearDown() override {
    for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = Grid_AxisOffsets[a] = 0;
  }
  int rangeE[6];
  int rangeH[6];
};

void ExpectBitIdentical(KernelCase& kc, Copy* expect, int first) {
  for (int c = 0; c < 3; ++c) {
    const std::vector<float> got = kc.Snapshot(first + c);
    ASSERT_EQ(got.size(), expect[c].v.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
      std::uint32_t a, b;
      std::memcpy(&a, &got[n], 4);
      std::memcpy(&b, &expect[c].v[n], 4);
      ASSERT_EQ(a, b) << "component " << first + c << " element " << n;
    }
  }
}

TEST_P(KernelTest, EMatchesScalarReference) {
  const KernelRange& r = std::get<0>(GetParam());
  KernelCase kc(r.nx, r.ny, r.nz);
  Copy expect[3] = {CopyOf(kc, 0), CopyOf(kc, 1), CopyOf(kc, 2)};
  ReferenceE(kc, rangeE, expect);
  E_Field_Update_SSE(0, kc.Table(), rangeE, kc.eMap);
  ExpectBitIdentical(kc, expect, 0);
}

// Runs of cells sharing one record: whole blocks of one record and blocks
// across a change (runs of 1, 3, 6 and 9 slots), and a map of one record.
TEST_P(KernelTest, EMatchesScalarReferenceWithSharedRecords) {
  const KernelRange& r = std::get<0>(GetParam());
  for (int run : {1, 3, 6, 9, 1 << 30}) {
    KernelCase kc(r.nx, r.ny, r.nz, run);
    Copy expect[3] = {CopyOf(kc, 0), CopyOf(kc, 1), CopyOf(kc, 2)};
    ReferenceE(kc, rangeE, expect);
    E_Field_Update_SSE(0, kc.Table(), rangeE, kc.eMap);
    SCOPED_TRACE("run " + std::to_string(run));
    ExpectBitIdentical(kc, expect, 0);
  }
}

// The E kernel with the table of material runs: rows of one record, rows
// whose runs end inside blocks and at their edges, rows of too many runs to
// be tabled; rows of many blocks, of a block and a tail and of a tail
// alone; each on several team sizes.  After the table is dropped the
// kernel follows a changed map.
TEST(MaterialRuns, EMatchesScalarReference) {
  struct Shape {
    int nx, ny, nz;
  };
  for (const Shape sh : {Shape{6, 5, 70}, Shape{5, 6, 33}, Shape{4, 4, 5}, Shape{5, 4, 13}, Shape{4, 5, 3}}) {
    for (int a = 0; a < 3; ++a) Grid_AxisExtendFlags[a] = Grid_AxisOffsets[a] = 0;
    Local_Nx = sh.nx;
    Local_Ny = sh.ny;
    Local_Nz = sh.nz;
    const int rangeE[6] = {1, sh.nx - 1, 1, sh.ny - 1, 0, sh.nz - 1};
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      for (int run : {1, 4, 9, 17, 40, 1 << 30}) {
        SCOPED_TRACE("shape " + std::to_string(sh.nx) + "x" + std::to_string(sh.ny) + "x" +
                     std::to_string(sh.nz) + " threads " + std::to_string(threads) + " run " +
                     std::to_string(run));
        KernelCase kc(sh.nx, sh.ny, sh.nz, run);
        Copy expect[3] = {CopyOf(kc, 0), CopyOf(kc, 1), CopyOf(kc, 2)};
        ReferenceE(kc, rangeE, expect);
        E_Field_CacheMaterialRuns(kc.eMap, rangeE);
        E_Field_Update_SSE(0, kc.Table(), rangeE, kc.eMap);
        ExpectBitIdentical(kc, expect, 0);

        // Dropped: a changed map is followed.
        E_Field_DropMaterialRuns();
        std::rotate(kc.eSlots.begin(), kc.eSlots.begin() + 5, kc.eSlots.end());
        Copy again[3] = {CopyOf(kc, 0), CopyOf(kc, 1), CopyOf(kc, 2)};
        ReferenceE(kc, rangeE, again);
        E_Field_Update_SSE(0, kc.Table(), rangeE, kc.eMap);
        ExpectBitIdentical(kc, again, 0);
      }
    }
  }
  omp_set_num_threads(1);
}

TEST_P(KernelTest, NonMagneticHMatchesScalarReference) {
  const KernelRange& r = std::get<0>(GetParam());
  KernelCase kc(r.nx, r.ny, r.nz);
  Copy expect[3] = {CopyOf(kc, 3), CopyOf(kc, 4), CopyOf(kc, 5)};
  ReferenceH(kc, rangeH, false, expect);
  H_Field_Update_NonMagnetic_SSE(0, kc.Table(), rangeH);
  ExpectBitIdentical(kc, expect, 3);
}

TEST_P(KernelTest, MagneticHMatchesScalarReference) {
  const KernelRange& r = std::get<0>(GetParam());
  KernelCase kc(r.nx, r.ny, r.nz);
  Copy expect[3] = {CopyOf(kc, 3), CopyOf(kc, 4), CopyOf(kc, 5)};
  ReferenceH(kc, rangeH, true, expect);
  H_Field_Update_Magnetic_SSE(0, kc.Table(), rangeH, kc.mMap);
  ExpectBitIdentical(kc, expect, 3);
}

// The time loops' entry runs the kernel of its loop.
TEST_P(KernelTest, LoopEntryRunsTheHKernelOfItsLoop) {
  const KernelRange& r = std::get<0>(GetParam());
  for (bool magnetic : {false, true}) {
    KernelCase kc(r.nx, r.ny, r.nz);
    Copy expect[3] = {CopyOf(kc, 3), CopyOf(kc, 4), CopyOf(kc, 5)};
    ReferenceH(kc, rangeH, magnetic, expect);
    H_Field_Update_SSE(0, magnetic, kc.Table(), rangeH, kc.mMap);
    SCOPED_TRACE(magnetic ? "magnetic" : "non-magnetic");
    ExpectBitIdentical(kc, expect, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RangesAndThreads, KernelTest,
    ::testing::Combine(::testing::ValuesIn(kRanges), ::testing::Range(1, 14)),
    [](const ::testing::TestParamInfo<std::tuple<KernelRange, int>>& info) {
      return std::string(std::get<0>(info.param).name) + "_threads" +
             std::to_string(std::get<1>(info.param));
    });

TEST(ThreadShare, EveryIndexExactlyOnce) {
  for (int first : {0, 1, 2}) {
    for (int last : {first - 1, first, first + 1, 7, 10, 63, 100, 257}) {
      for (int b = 1; b <= 64; ++b) {
        std::vector<int> hits(std::size_t(std::max(last, 0) + 2), 0);
        int expectedLo = first;
        for (int t = 0; t < b; ++t) {
          int lo, hi;
          Update_ThreadShare(first, last, t, b, &lo, &hi);
          if (lo > hi) continue;
          EXPECT_EQ(lo, expectedLo) << "shares are contiguous and in thread order";
          expectedLo = hi + 1;
          for (int i = lo; i <= hi; ++i) ++hits[std::size_t(i)];
        }
        for (int i = first; i <= last; ++i)
          ASSERT_EQ(hits[std::size_t(i)], 1) << "i " << i << " b " << b << " last " << last;
        if (last >= first) {
          EXPECT_EQ(expectedLo, last + 1);
        }
      }
    }
  }
}

TEST(ThreadShare, MatchesFloorSplitWhenFirstIsOne) {
  // With the first index 1 the shares are 1 + floor(t N / b) .. floor((t + 1) N / b).
  for (int N : {1, 5, 13, 100, 201})
    for (int b : {1, 2, 3, 7, 11, 13, 14, 64}) {
      for (int t = 0; t < b; ++t) {
        int lo, hi;
        Update_ThreadShare(1, N, t, b, &lo, &hi);
        EXPECT_EQ(lo, 1 + t * N / b);
        EXPECT_EQ(hi, (t + 1) * N / b);
      }
    }
}

// Every plane of a sweep is handed out exactly once: teams of the size given
// to Reset, smaller ones (blocks of absent threads are taken over), larger
// ones (the extra threads only take over), and a thread that starts only
// after all the others have finished (its whole block was taken over).
TEST(PlaneQueue, EveryPlaneExactlyOnce) {
  struct Case {
    int first, count, threads, team;
    bool lateThread;
  };
  const Case cases[] = {
      {0, 0, 4, 4, false},   {1, 1, 4, 4, false},   {1, 200, 8, 8, false},
      {2, 7, 8, 8, false},   {0, 201, 8, 3, false}, {0, 64, 2, 6, false},
      {1, 100, 4, 4, true},  {0, 33, 8, 8, true},   {5, 1000, 13, 13, false},
      {0, 3, 1, 1, false},   {0, 50, 1, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("first " + std::to_string(c.first) + " count " + std::to_string(c.count) +
                 " threads " + std::to_string(c.threads) + " team " + std::to_string(c.team) +
                 (c.lateThread ? " late" : ""));
    for (int round = 0; round < 20; ++round) {
      Update_PlaneQueue queue;
      queue.Reset(c.first, c.count, c.threads);
      std::vector<std::atomic<int>> hits(std::size_t(c.count) + 1);
      std::atomic<int> done{0};
      std::atomic<int> outside{0};
#pragma omp parallel num_threads(c.team)
      {
        const int t = omp_get_thread_num();
        const int team = omp_get_num_threads();
        if (c.lateThread && t == 0)
          while (done.load() < team - 1) {
          }
        int plane;
        while (queue.Next(t, &plane)) {
          if (plane < c.first || plane >= c.first + c.count)
            ++outside;
          else
            ++hits[std::size_t(plane - c.first)];
        }
        ++done;
      }
      ASSERT_EQ(outside.load(), 0);
      for (int p = 0; p < c.count; ++p)
        ASSERT_EQ(hits[std::size_t(p)].load(), 1) << "plane " << c.first + p << " round " << round;
      int plane;
      EXPECT_FALSE(queue.Next(0, &plane)) << "a finished sweep hands out nothing more";
    }
  }
}

// Coefficient arrays of a two-dimensional case collapsed along z.
TEST(UpdateCoefficients, SignsThicknessAndRanges) {
  Local_Nx = 6;
  Local_Ny = 5;
  Local_Nz = 4;
  const int e[6] = {1, 5, 1, 4, 0, 3};
  const int h[6] = {1, 4, 1, 3, 0, 2};
  std::memcpy(Update_RangeE, e, sizeof e);
  std::memcpy(Update_RangeH, h, sizeof h);
  const float dt = 1.25e-12f;
  Case_TimeStepUpdate = dt;
  const int counts[3] = {6, 5, 4};
  std::vector<std::vector<float>> iw(3), idl(3), kh(3), ke(3);
  float** invWidth[3] = {&Local_InvCellWidthX, &Local_InvCellWidthY, &Local_InvCellWidthZ};
  float** invDual[3] = {&Local_InvDualWidthX, &Local_InvDualWidthY, &Local_InvDualWidthZ};
  float** kappaH[3] = {&Pml_InvKappaX_H, &Pml_InvKappaY_H, &Pml_InvKappaZ_H};
  float** kappaE[3] = {&Pml_InvKappaX_E, &Pml_InvKappaY_E, &Pml_InvKappaZ_E};
  float* saved[4][3];
  for (int a = 0; a < 3; ++a) {
    const std::size_t n = std::size_t(counts[a]) + 3;
    iw[a].resize(n);
    idl[a].resize(n);
    kh[a].resize(n);
    ke[a].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      iw[a][i] = 100.0f + float(i) + 10.0f * a;
      idl[a][i] = 200.0f + float(i) + 10.0f * a;
      kh[a][i] = 1.0f / (1.0f + 0.1f * float(i));
      ke[a][i] = 1.0f / (1.0f + 0.2f * float(i));
    }
    saved[0][a] = *invWidth[a];
    saved[1][a] = *invDual[a];
    saved[2][a] = *kappaH[a];
    saved[3][a] = *kappaE[a];
    *invWidth[a] = iw[a].data();
    *invDual[a] = idl[a].data();
    *kappaH[a] = kh[a].data();
    *kappaE[a] = ke[a].data();
    Grid_AxisSigns[a] = a == 2 ? -1 : 1;
    Grid_AxisThickness[a] = a == 2 ? 0.5f : 1.0f;
  }
  ASSERT_EQ(Update_BuildCoefficients(), 1);
  for (int a = 0; a < 3; ++a) {
    const double st = double(Grid_AxisSigns[a]) * Grid_AxisThickness[a] * dt;
    for (int n = 0; n <= counts[a]; ++n) {
      const bool inH = n >= h[2 * a] && n <= h[2 * a + 1];
      const bool inE = n >= e[2 * a] && n <= e[2 * a + 1];
      EXPECT_EQ(Update_CoefH[a][n], inH ? float(st * 795774.7442 * iw[a][n] * kh[a][n]) : 0.0f);
      EXPECT_EQ(Update_CoefHMagnetic[a][n], inH ? float(st * iw[a][n] * kh[a][n]) : 0.0f);
      EXPECT_EQ(Update_CoefHConformal[a][n], inH ? float(st * 795774.7442 * kh[a][n]) : 0.0f);
      EXPECT_EQ(Update_CoefE[a][n], inE ? float(st * idl[a][n] * ke[a][n]) : 0.0f);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Update_CoefE[a]) % 64, 0u);
  }
  EXPECT_LT(Update_CoefE[2][1], 0.0f) << "collapsed axis carries the sign -1";
  Update_FreeCoefficients();
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(Update_CoefE[a], nullptr);
    *invWidth[a] = saved[0][a];
    *invDual[a] = saved[1][a];
    *kappaH[a] = saved[2][a];
    *kappaE[a] = saved[3][a];
    Grid_AxisSigns[a] = 1;
    Grid_AxisThickness[a] = 1.0f;
  }
}

// Trapezoid pulse train of period 1 ns with rise, hold and fall fractions
// 0.1, 0.3, 0.1 at 0.01 ns steps: rise, hold, fall, then rest at 0.
TEST(AnalyticWaveform, TrapezoidRisesHoldsFallsAndRests) {
  Source_WaveType = 4;
  Source_WaveParams[0] = 1e-9f;
  Source_WaveParams[1] = 0.1f;
  Source_WaveParams[2] = 0.3f;
  Source_WaveParams[3] = 0.1f;
  Case_TimeStep = 1e-11f;
  struct {
    int step;
    float value;
  } const table[] = {{0, 0.0f}, {5, 0.5f}, {30, 1.0f}, {45, 0.5f}, {80, 0.0f}, {99, 0.0f}, {105, 0.5f}};
  for (const auto& row : table)
    EXPECT_NEAR(Source_AnalyticSample(row.step), row.value, 1e-4) << "step " << row.step;
}

TEST(AnalyticWaveform, ZeroRiseTimeGivesNoNaN) {
  Source_WaveType = 4;
  Source_WaveParams[0] = 1e-9f;
  Source_WaveParams[1] = 0.0f;
  Source_WaveParams[2] = 0.5f;
  Source_WaveParams[3] = 0.0f;
  Case_TimeStep = 1e-11f;
  for (int n = 0; n < 200; ++n) EXPECT_FALSE(std::isnan(Source_AnalyticSample(n))) << n;
  EXPECT_EQ(Source_AnalyticSample(0), 1.0f);
  EXPECT_EQ(Source_AnalyticSample(20), 1.0f);
  EXPECT_EQ(Source_AnalyticSample(70), 0.0f);
}

TEST(AnalyticWaveform, Sine) {
  Source_WaveType = 5;
  Source_WaveParams[0] = 1e-9f;
  Case_TimeStep = 1e-11f;
  EXPECT_NEAR(Source_AnalyticSample(25), 1.0f, 1e-5);
  EXPECT_NEAR(Source_AnalyticSample(50), 0.0f, 1e-5);
}

}  // namespace
