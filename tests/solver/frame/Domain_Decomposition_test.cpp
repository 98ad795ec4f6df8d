#include "frame/Domain_Decomposition.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

struct SplitCase {
  int a, n, lo, hi;
  std::vector<int> expected;
};

class SplitAxis : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAxis, GivesTheParts) {
  const SplitCase& c = GetParam();
  int n = c.n;
  std::vector<int> sizes;
  Parallel_SplitAxis(c.a, n, sizes, c.lo, c.hi);
  EXPECT_EQ(sizes, c.expected);
  EXPECT_EQ(n, static_cast<int>(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAxis,
    testing::Values(SplitCase{105, 4, 0, 0, {26, 26, 26, 27}},
                    SplitCase{107, 4, 0, 0, {26, 27, 27, 27}},
                    SplitCase{100, 4, 0, 10, {30, 30, 30, 10}},
                    SplitCase{100, 4, 10, 0, {22, 26, 26, 26}},
                    SplitCase{100, 4, 10, 10, {15, 35, 35, 15}},
                    SplitCase{15, 2, 0, 0, {15}}, SplitCase{15, 3, 0, 0, {15}},
                    SplitCase{100, 1, 5, 5, {100}}, SplitCase{40, 2, 0, 0, {20, 20}},
                    SplitCase{41, 2, 0, 0, {20, 21}},
                    // two parts with PML on one face: the PML side is weighted
                    SplitCase{20, 2, 0, 10, {15, 5}}, SplitCase{20, 2, 10, 0, {5, 15}},
                    SplitCase{12, 2, 0, 40, {10, 2}}, SplitCase{11, 2, 0, 4, {11}},
                    SplitCase{30, 2, 3, 3, {15, 15}},
                    // lowered to two parts with PML on both faces: the two shares
                    // are settled so that they cover the axis
                    SplitCase{13, 3, 8, 8, {6, 7}},
                    // a heavy PML face would leave the middle part empty: one
                    // part less
                    SplitCase{24, 3, 1, 100, {12, 12}}));

// Every cut covers the axis exactly with non-empty parts, PML parts holding
// at least the PML minimum, and never uses more parts than asked.
TEST(SplitAxisSweep, CoversEveryAxisWithNonEmptyParts) {
  for (int a = 1; a <= 80; ++a)
    for (int n0 = 1; n0 <= 9; ++n0)
      for (int lo : {0, 1, 3, 8, 30})
        for (int hi : {0, 1, 4, 8, 50}) {
          int n = n0;
          std::vector<int> s;
          Parallel_SplitAxis(a, n, s, lo, hi);
          ASSERT_GE(n, 1);
          ASSERT_LE(n, n0);
          ASSERT_EQ(static_cast<int>(s.size()), n);
          ASSERT_EQ(std::accumulate(s.begin(), s.end(), 0), a)
              << "a=" << a << " n=" << n0 << " lo=" << lo << " hi=" << hi;
          for (int v : s) ASSERT_GE(v, 1) << "a=" << a << " n=" << n0 << " lo=" << lo << " hi=" << hi;
          ASSERT_TRUE(n == 1 || lo == 0 || s.front() >= Parallel_MinPmlCells);
          ASSERT_TRUE(n == 1 || hi == 0 || s.back() >= Parallel_MinPmlCells);
        }
}

TEST(ArgMinMax, TiesGoToTheLowestIndex) {
  EXPECT_EQ(Parallel_ArgMin3(5, 5, 7), 0);
  EXPECT_EQ(Parallel_ArgMin3(7, 5, 5), 1);
  EXPECT_EQ(Parallel_ArgMin3(7, 6, 5), 2);
  EXPECT_EQ(Parallel_ArgMax3(5, 7, 7), 1);
  EXPECT_EQ(Parallel_ArgMax3(9, 7, 9), 0);
  EXPECT_EQ(Parallel_ArgMax3(1, 2, 3), 2);
}

struct DecomposeCase {
  int W, Nx, Ny, Nz;
  int pml[6];
  int px, py, pz;
  std::vector<int> xParts;
};

class DecomposeDomain : public testing::TestWithParam<DecomposeCase> {};

TEST_P(DecomposeDomain, ChoosesTheGridAndTilesTheDomain) {
  const DecomposeCase& c = GetParam();
  std::vector<Parallel_DivisionBox> boxes = {{9, 9, 9, 9, 9, 9}};  // emptied first
  int px = 0, py = 0, pz = 0;
  Parallel_DecomposeDomain(c.W, c.Nx, c.Ny, c.Nz, c.pml, boxes, px, py, pz);
  EXPECT_EQ(px, c.px);
  EXPECT_EQ(py, c.py);
  EXPECT_EQ(pz, c.pz);
  ASSERT_EQ(static_cast<int>(boxes.size()), px * py * pz);
  ASSERT_LE(static_cast<int>(boxes.size()), c.W);
  std::vector<int> xs;
  for (int i = 0; i < px; ++i) xs.push_back(boxes[static_cast<std::size_t>(i)].x1 - boxes[static_cast<std::size_t>(i)].x0);
  EXPECT_EQ(xs, c.xParts);
  // x fastest, then y, then z; every cell in exactly one box
  long long volume = 0;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const auto& box = boxes[b];
    const int i = static_cast<int>(b) % px, j = static_cast<int>(b) / px % py,
              k = static_cast<int>(b) / (px * py);
    ASSERT_LT(box.x0, box.x1);
    ASSERT_LT(box.y0, box.y1);
    ASSERT_LT(box.z0, box.z1);
    // neighbouring boxes share a bound; the outer boxes reach the domain faces
    EXPECT_EQ(box.x0, i == 0 ? 0 : boxes[b - 1].x1);
    EXPECT_EQ(box.y0, j == 0 ? 0 : boxes[b - static_cast<std::size_t>(px)].y1);
    EXPECT_EQ(box.z0, k == 0 ? 0 : boxes[b - static_cast<std::size_t>(px * py)].z1);
    EXPECT_TRUE(i + 1 != px || box.x1 == c.Nx);
    EXPECT_TRUE(j + 1 != py || box.y1 == c.Ny);
    EXPECT_TRUE(k + 1 != pz || box.z1 == c.Nz);
    volume += static_cast<long long>(box.x1 - box.x0) * (box.y1 - box.y0) * (box.z1 - box.z0);
  }
  EXPECT_EQ(volume, static_cast<long long>(c.Nx) * c.Ny * c.Nz);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecomposeDomain,
    testing::Values(DecomposeCase{8, 100, 50, 20, {0, 0, 0, 0, 0, 0}, 4, 2, 1, {25, 25, 25, 25}},
                    DecomposeCase{8, 100, 50, 20, {10, 10, 10, 10, 10, 10}, 4, 2, 1,
                                  {15, 35, 35, 15}},
                    DecomposeCase{2, 100, 100, 100, {0, 0, 0, 0, 0, 0}, 2, 1, 1, {50, 50}},
                    DecomposeCase{6, 120, 120, 120, {8, 8, 8, 8, 8, 8}, 2, 2, 1, {60, 60}},
                    DecomposeCase{1, 30, 30, 30, {0, 0, 0, 0, 0, 0}, 1, 1, 1, {30}},
                    // a flat two-dimensional case on many workers keeps whole cells
                    DecomposeCase{32, 4, 4, 1, {0, 0, 0, 0, 0, 0}, 1, 1, 1, {4}},
                    // caps of 2 per axis, but a direct two-part cut of 13 cells
                    // keeps one part
                    DecomposeCase{4, 13, 13, 13, {8, 8, 8, 8, 8, 8}, 1, 1, 1, {13}}));

TEST(DecomposeDomainSweep, BoxesAreNonEmptyAndNeverMoreThanTheWorkers) {
  const int pmlSets[2][6] = {{0, 0, 0, 0, 0, 0}, {8, 8, 0, 8, 3, 0}};
  for (int W = 1; W <= 12; ++W)
    for (int nx : {1, 5, 13, 40, 97})
      for (int ny : {1, 7, 33})
        for (int nz : {2, 21})
          for (const auto& pml : pmlSets) {
            std::vector<Parallel_DivisionBox> boxes;
            int px = 0, py = 0, pz = 0;
            Parallel_DecomposeDomain(W, nx, ny, nz, pml, boxes, px, py, pz);
            ASSERT_GE(px * py * pz, 1);
            ASSERT_LE(px * py * pz, W);
            ASSERT_EQ(static_cast<int>(boxes.size()), px * py * pz);
            long long volume = 0;
            for (const auto& b : boxes) {
              ASSERT_LT(b.x0, b.x1);
              ASSERT_LT(b.y0, b.y1);
              ASSERT_LT(b.z0, b.z1);
              volume += static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0) * (b.z1 - b.z0);
            }
            ASSERT_EQ(volume, static_cast<long long>(nx) * ny * nz);
          }
}

}  // namespace
