// The per-step update of one sub-grid on its own (no coupling): zero stays
// zero, ePrev follows e from one step to the next, and the step matches the
// scheme written out with the state's blocks.
#include <gtest/gtest.h>

#include "sources/Excitation_Source.h"
#include "subgrid/Subgrid_Step.h"
#include "subgrid/Subgrid_System.h"
#include "subgrid_fixture.h"

namespace {

testing::Environment* const kBlas = testing::AddGlobalTestEnvironment(new SingleThreadBlas);

struct Built {
  Subgrid_Record r;
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
};

void build(Built& b) {
  const BoxCase c{{2, 2, 2}, {1, 1, 1, 1, 1, 1}, {3, 3, 3}};
  b.r = makeRecord(c, 2.0f, 0.0f);
  b.r.timeStep = 1.5e-12;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(b.r));
  testing::internal::GetCapturedStdout();
  Subgrid_VoltageLists.clear();
  Subgrid_CurrentLists.clear();
  Subgrid_AssembleSystem(b.r, b.ex, b.st, 0);
}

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
  int copies = 0;
  for (const Subgrid_RowSlices& c : sliced.st.rhsSlices) copies += c.rows != 0 ? 1 : 0;
  EXPECT_EQ(copies, 6);
  ASSERT_TRUE(sliced.st.eMeanToHSlices.copies(sliced.st.eMeanToH));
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
