// The per-step update of one sub-grid on its own (no coupling): zero stays
// zero, ePrev follows e from one step to the next, and the step matches the
// scheme written out with the state's blocks.
#include <gtest/gtest.h>

#include "subgrid/Subgrid_Step.h"
#include "subgrid_assembled.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

using Built = AssembledSubgrid;

void build(Built& b) { assembleSubgrid(b, BoxCase{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}}, 1.5e-12); }

TEST(SubgridUpdate, ZeroStaysZero) {
  Built b;
  build(b);
  Subgrid_ResetStepCounts();
  for (int n = 0; n < 3; ++n) Subgrid_Implicit_Update(b.st, n, 0);
  EXPECT_EQ(b.st.e.maxAbs(), 0.0f);
  EXPECT_EQ(b.st.h.maxAbs(), 0.0f);
  EXPECT_EQ(Subgrid_Counts.steps, 3);
  EXPECT_EQ(Subgrid_Counts.unconverged, 0);
}

TEST(SubgridUpdate, BoundaryFieldDrivesTheStepAndEPrevFollows) {
  Built b;
  build(b);
  Subgrid_ResetStepCounts();
  ASSERT_GT(b.st.hBoundaryX.size, 0u);
  for (uint32_t i = 1; i <= b.st.hBoundaryX.size; ++i) b.st.hBoundaryX.at(i) = 1e-3f * float(i % 5);
  Subgrid_Implicit_Update(b.st, 0, 0);
  const DenseVector<float> first = b.st.e;
  EXPECT_GT(first.maxAbs(), 0.0f);
  // The first solve from zero: systemMatrix e = hBoundaryXToRhs hb.
  DenseVector<float> lhs(first.size, 0.0f), rhs(first.size, 0.0f);
  b.st.systemMatrix.times(lhs, first);
  b.st.hBoundaryXToRhs.times(rhs, b.st.hBoundaryX);
  const DenseVector<float> residual = lhs - rhs;
  EXPECT_LT(residual.maxAbs(), 1e-5f * rhs.maxAbs());
  Subgrid_Implicit_Update(b.st, 1, 0);
  for (uint32_t i = 1; i <= first.size; ++i) ASSERT_EQ(b.st.ePrev.at(i), first.at(i)) << i;
  EXPECT_GT(b.st.h.maxAbs(), 0.0f);
  EXPECT_EQ(Subgrid_Counts.unconverged, 0);
  EXPECT_GT(Subgrid_Counts.iterations, 0);
}

// The step's products from the sliced copies and from the matrices
// themselves give the same bits: a field ringing in the region, the coarse
// H on its boundary, three steps.
TEST(SubgridUpdate, SlicedCopiesGiveTheProductsBitForBit) {
  Built sliced, plain;
  build(sliced);
  build(plain);
  for (Subgrid_RowSlices& c : plain.st.rhsSlices) c = Subgrid_RowSlices{};
  plain.st.eMeanToHSlices = Subgrid_RowSlices{};
  plain.st.curlSlices = plain.st.hFromCurlSlices = Subgrid_RowSlices{};
  int copies = 0;
  for (const Subgrid_RowSlices& c : sliced.st.rhsSlices) copies += c.rows != 0 ? 1 : 0;
  EXPECT_EQ(copies, 6);
  ASSERT_TRUE(sliced.st.eMeanToHSlices.copies(sliced.st.eMeanToH));
  ASSERT_TRUE(sliced.st.curlSlices.copies(sliced.st.curl));
  ASSERT_TRUE(sliced.st.hFromCurlSlices.copies(sliced.st.hFromCurl));
  for (Built* b : {&sliced, &plain}) {
    for (uint32_t i = 1; i <= b->st.e.size; ++i) b->st.e.at(i) = 1e-2f * float(int(i * 7919 % 23) - 11);
    b->st.ePrev = b->st.e;
    for (uint32_t i = 1; i <= b->st.h.size; ++i) b->st.h.at(i) = 1e-5f * float(int(i * 104729 % 17) - 8);
    for (uint32_t i = 1; i <= b->st.hBoundaryY.size; ++i) b->st.hBoundaryY.at(i) = 1e-3f * float(i % 7);
    for (int n = 0; n < 3; ++n) Subgrid_Implicit_Update(b->st, n, 0);
  }
  EXPECT_GT(sliced.st.h.maxAbs(), 0.0f);
  for (uint32_t i = 1; i <= sliced.st.e.size; ++i) ASSERT_EQ(sliced.st.e.at(i), plain.st.e.at(i)) << "e " << i;
  for (uint32_t i = 1; i <= sliced.st.h.size; ++i) ASSERT_EQ(sliced.st.h.at(i), plain.st.h.at(i)) << "h " << i;
}

}  // namespace

// The coarse H written back over the inner box: every fine face of a uniform
// field H along c holds H times its dual length along c (on the box's faces
// across c half a fine cell inside and half a coarse cell of the margin,
// none where the margin is 0), and every coarse position of the inner box
// must read H again, whatever the ratio and the cell widths.
TEST(SubgridUpdate, WrittenBackHOfAUniformField) {
  const BoxCase cases[] = {{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {1, 1, 1}},
                           {{2, 3, 2}, {1, 2, 1, 1, 2, 1}, {3, 3, 3}},
                           {{2, 2, 3}, {1, 0, 2, 1, 0, 1}, {5, 3, 1}}};
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    Built b;
    b.r = makeRecord(c, 1.0f, 0.0f);
    b.r.timeStep = 1.5e-12;
    b.r.halfRatioX = b.r.ratioX / 2;
    b.r.halfRatioY = b.r.ratioY / 2;
    b.r.halfRatioZ = b.r.ratioZ / 2;
    const int cells[3] = {b.r.cellsX, b.r.cellsY, b.r.cellsZ};
    std::vector<float>* inv[3] = {&b.r.invDualWidthX, &b.r.invDualWidthY, &b.r.invDualWidthZ};
    for (int a = 0; a < 3; ++a) {
      inv[a]->assign(std::size_t(cells[a]) + 1, 0.0f);
      for (int t = 1; t <= cells[a]; ++t)
        (*inv[a])[std::size_t(t)] = 1.0f / (0.5f * (testCellWidth(a, t - 1) + testCellWidth(a, t)));
    }
    assembleRecord(b);
    if (HasFatalFailure()) return;
    const int n[3] = {b.r.fineCellsX, b.r.fineCellsY, b.r.fineCellsZ};
    const int lo[3] = {b.r.marginXLo, b.r.marginYLo, b.r.marginZLo};
    const int hi[3] = {b.r.marginXHi, b.r.marginYHi, b.r.marginZHi};
    const std::vector<float>* fine[3] = {&b.r.fineWidthX, &b.r.fineWidthY, &b.r.fineWidthZ};
    for (int comp = 0; comp < 3; ++comp) {
      const double H = 2.5 + comp;
      auto dual = [&](int t) {
        const std::vector<float>& w = *fine[comp];
        if (t > 0 && t < n[comp]) return 0.5 * (double(w[std::size_t(t - 1)]) + double(w[std::size_t(t)]));
        const bool low = t == 0;
        const int margin = low ? lo[comp] : hi[comp];
        const double outside = low ? testCellWidth(comp, lo[comp] - 1) : testCellWidth(comp, cells[comp] - hi[comp]);
        return 0.5 * double(w[low ? 0 : std::size_t(n[comp] - 1)]) + (margin > 0 ? 0.5 * outside : 0.0);
      };
      int f[3];
      for (f[0] = 0; f[0] <= n[0]; ++f[0])
        for (f[1] = 0; f[1] <= n[1]; ++f[1])
          for (f[2] = 0; f[2] <= n[2]; ++f[2]) {
            bool face = true;
            for (int a = 0; a < 3; ++a)
              if (a != comp && f[a] == n[a]) face = false;
            if (!face) continue;
            b.st.h.at(uint32_t(Subgrid_H_Position(b.r, b.st, f[0], f[1], f[2], comp))) = float(H * dual(f[comp]));
          }
      int p[3], count = 0;
      for (p[0] = lo[0]; p[0] <= cells[0] - hi[0]; ++p[0])
        for (p[1] = lo[1]; p[1] <= cells[1] - hi[1]; ++p[1])
          for (p[2] = lo[2]; p[2] <= cells[2] - hi[2]; ++p[2]) {
            bool face = true;
            for (int a = 0; a < 3; ++a)
              if (a != comp && p[a] == cells[a] - hi[a]) face = false;
            if (!face) continue;
            ++count;
            ASSERT_NEAR(Subgrid_H_CoarseValue(b.r, b.st, p[0], p[1], p[2], comp), H, 1e-5 * H)
                << "component " << comp << " at " << p[0] << ", " << p[1] << ", " << p[2];
          }
      EXPECT_GT(count, 0);
    }
  }
}
