// The conformal H correction of partially filled faces and the E scaling
// of partially filled edges.
#include <gtest/gtest.h>

#include <vector>

#include "update/Field_Arrays.h"
#include "update/Field_Update.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "base/Memory_Alloc.h"
#include "frame/Solver_Options.h"
#include "sources/Planewave_Source.h"

namespace {

// Gives each case small E and H arrays and coefficient arrays in the solver's own globals, so the
// update functions run without a case file. A case builds its cells or edges in a local vector,
// chains them into the global list, points the buffers it needs at local arrays and compares the
// fields with values worked out by hand. Field values and globals start afresh for each case, so
// the cases do not depend on their order.
class ConformalTest : public ::testing::Test {
 protected:
  static constexpr int N = 5;
  void SetUp() override {
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (int c = 0; c < 6; ++c) {
      ASSERT_EQ(AlignedArray_Allocate3D(fields[c], N + 1, N + 1, N + 1, 64), 1);
      // The slopes differ by axis and the offset by component, so a wrong neighbour or component
      // shows in the result: Ey[1][2][3] is 0.02 + 0.1 + 0.026 - 0.063 = 0.083, Ey[1][2][4] is
      // 0.062.
      for (int i = 0; i <= N; ++i)
        for (int j = 0; j <= N; ++j)
          for (int k = 0; k <= N; ++k)
            (*fields[c])[i][j][k] = 0.01f * float(c + 1) + 0.1f * i + 0.013f * j - 0.021f * k;
    }
    for (int a = 0; a < 3; ++a) {
      coef_[a].resize(N + 1);
      for (int n = 0; n <= N; ++n) coef_[a][std::size_t(n)] = 0.5f + 0.25f * a + 0.01f * n;
      Update_CoefHConformal[a] = coef_[a].data();
    }
    Case_ScatteredOnly = 0;
  }
  void TearDown() override {
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (float**** f : fields) {
      AlignedArray_Free3D(*f);
      *f = nullptr;
    }
    // The lists and buffers point into locals of the test body, which are gone by now, and coef_
    // goes with the fixture; a pointer left here would dangle in the next test.
    for (int a = 0; a < 3; ++a) Update_CoefHConformal[a] = nullptr;
    Conformal_CellList = {nullptr, nullptr};
    Conformal_EdgeList = {nullptr, nullptr};
    Conformal_BufferX = Conformal_BufferY = Conformal_BufferZ = nullptr;
    Case_ScatteredOnly = 0;
    Update_RangeE[5] = 0;
  }
  // Stores addresses of the vector's elements, so the vector must not be empty and must not grow
  // or move while the list is in use.
  void Link(std::vector<Conformal_Cell>& cells) {
    for (std::size_t n = 0; n + 1 < cells.size(); ++n) cells[n].next = &cells[n + 1];
    cells.back().next = nullptr;
    Conformal_CellList = {&cells.front(), &cells.back()};
  }
  std::vector<float> coef_[3];
};

// For normal x, l1 and l3 weight Ey at k and k + 1, l4 and l2 weight Ez at j and j + 1; the other
// normals follow by cyclic order of the axes. s multiplies the whole circulation.
Conformal_Cell Cell(int i, int j, int k, int normal, float l1, float l2, float l3, float l4,
                    float s) {
  Conformal_Cell c{};
  c.i = i, c.j = j, c.k = k, c.normal = normal;
  c.openLength[0] = l1, c.openLength[1] = l2, c.openLength[2] = l3, c.openLength[3] = l4;
  c.invArea = s;
  return c;
}

TEST_F(ConformalTest, CorrectionReplacesHAndAccumulatesInTheBuffer) {
  // The two z-normal cells are kept apart in the list to show that each normal counts its own
  // buffer slots in list order: the second cell uses bz[0], the fourth bz[1].
  std::vector<Conformal_Cell> cells = {Cell(1, 2, 3, 0, 0.9f, 0.8f, 0.7f, 0.6f, 1.5f),
                                       Cell(2, 1, 1, 2, 0.5f, 0.4f, 0.3f, 0.2f, 2.0f),
                                       Cell(3, 3, 2, 1, 0.1f, 0.2f, 0.3f, 0.4f, 3.0f),
                                       Cell(1, 1, 2, 2, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f)};
  Link(cells);
  float bx[1] = {0.25f}, by[1] = {-0.5f}, bz[2] = {0.125f, 1.0f};
  Conformal_BufferX = bx;
  Conformal_BufferY = by;
  Conformal_BufferZ = bz;
  const float* fx = coef_[0].data();
  const float* fy = coef_[1].data();
  const float* fz = coef_[2].data();
  float*** ex = Field_Ex;
  float*** ey = Field_Ey;
  float*** ez = Field_Ez;
  // Hx = s ((Ey(k+1) l3 - Ey l1) fz - (Ez(j+1) l2 - Ez l4) fy) + buffer
  const float hx = 1.5f * ((ey[1][2][4] * 0.7f - ey[1][2][3] * 0.9f) * fz[3] -
                           (ez[1][3][3] * 0.8f - ez[1][2][3] * 0.6f) * fy[2]) + 0.25f;
  const float hz0 = 2.0f * ((ex[2][2][1] * 0.3f - ex[2][1][1] * 0.5f) * fy[1] -
                            (ey[3][1][1] * 0.4f - ey[2][1][1] * 0.2f) * fx[2]) + 0.125f;
  const float hy = 3.0f * ((ez[4][3][2] * 0.3f - ez[3][3][2] * 0.1f) * fx[3] -
                           (ex[3][3][3] * 0.2f - ex[3][3][2] * 0.4f) * fz[2]) - 0.5f;
  const float hz1 = 0.5f * ((ex[1][2][2] - ex[1][1][2]) * fy[1] - (ey[2][1][2] - ey[1][1][2]) * fx[1]) +
                    1.0f;
  EXPECT_EQ(Conformal_CorrectH(0, Field_Hx, Field_Hy, Field_Hz), 2);
  EXPECT_FLOAT_EQ(Field_Hx[1][2][3], hx);
  EXPECT_FLOAT_EQ(Field_Hz[2][1][1], hz0);
  EXPECT_FLOAT_EQ(Field_Hy[3][3][2], hy);
  EXPECT_FLOAT_EQ(Field_Hz[1][1][2], hz1);
  EXPECT_FLOAT_EQ(bx[0], hx);
  EXPECT_FLOAT_EQ(bz[0], hz0);
  EXPECT_FLOAT_EQ(bz[1], hz1);
  // A second call adds the same circulation to the stored value.
  Conformal_CorrectH(1, Field_Hx, Field_Hy, Field_Hz);
  // The circulation is about -0.082, so the first call gives -0.082 + 0.25 = 0.168 and this one
  // -0.082 + 0.168 = 0.086. The previous H never enters the sum, only the buffer does.
  EXPECT_FLOAT_EQ(Field_Hx[1][2][3], (hx - 0.25f) + hx);
}

TEST_F(ConformalTest, ScatteredFieldOnlyLeavesHAlone) {
  std::vector<Conformal_Cell> cells = {Cell(1, 1, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f)};
  Link(cells);
  // A marker value: a cell processed in spite of the flag would overwrite it.
  float bx[1] = {7.0f};
  Conformal_BufferX = bx;
  Case_ScatteredOnly = 1;
  const float before = Field_Hx[1][1][1];
  EXPECT_EQ(Conformal_CorrectH(0, Field_Hx, Field_Hy, Field_Hz), 0);
  EXPECT_EQ(Field_Hx[1][1][1], before);
  EXPECT_EQ(bx[0], 7.0f);
}

TEST_F(ConformalTest, ScaleEMultipliesByTheOpenFractionBelowTheLastZ) {
  Update_RangeE[5] = 3;
  // The Ey edge and the last Ez edge both lie at k = 3, the last z index; only the z-directed one
  // is skipped, as it would run beyond the last node.
  std::vector<Conformal_Edge> edges = {{1, 1, 1, 0, 0.5f, nullptr}, {2, 1, 3, 1, 0.25f, nullptr},
                                       {1, 2, 2, 2, 0.75f, nullptr}, {1, 2, 3, 2, 0.75f, nullptr}};
  for (std::size_t n = 0; n + 1 < edges.size(); ++n) edges[n].next = &edges[n + 1];
  Conformal_EdgeList = {&edges.front(), &edges.back()};
  const float ex = Field_Ex[1][1][1], ey = Field_Ey[2][1][3], ez = Field_Ez[1][2][2],
              ezTop = Field_Ez[1][2][3];
  Conformal_ScaleE(0);
  EXPECT_EQ(Field_Ex[1][1][1], ex * 0.5f);
  EXPECT_EQ(Field_Ey[2][1][3], ey * 0.25f);
  EXPECT_EQ(Field_Ez[1][2][2], ez * 0.75f);
  EXPECT_EQ(Field_Ez[1][2][3], ezTop) << "Ez on the last z index is never scaled";
}

// The time loops' entries: the H correction in the non-magnetic loop only,
// the E scaling in conformal mode only.
TEST_F(ConformalTest, LoopEntriesRunInTheirLoopAndModeOnly) {
  std::vector<Conformal_Cell> cells = {Cell(1, 2, 3, 0, 0.9f, 0.8f, 0.7f, 0.6f, 1.5f)};
  Link(cells);
  float bx[1] = {0.25f};
  Conformal_BufferX = bx;
  std::vector<Conformal_Edge> edges = {{1, 1, 1, 0, 0.5f, nullptr}};
  Conformal_EdgeList = {&edges.front(), &edges.back()};
  Update_RangeE[5] = 3;
  const float hx = Field_Hx[1][2][3], ex = Field_Ex[1][1][1];
  // TearDown does not restore this option, so the test does it itself.
  const int savedMode = Cli_Conformal;
  struct Case {
    bool magnetic;
    int mode;
    bool hCorrected, eScaled;
  };
  for (const Case& c : {Case{true, 0, false, false}, Case{true, 1, false, true},
                        Case{false, 0, true, false}, Case{false, 1, true, true}}) {
    // Each round starts from the same values; otherwise the halved Ex of the second round would
    // fail the third, which expects no scaling.
    Field_Hx[1][2][3] = hx;
    Field_Ex[1][1][1] = ex;
    bx[0] = 0.25f;
    Cli_Conformal = c.mode;
    Conformal_UpdateH(0, c.magnetic, Field_Hx, Field_Hy, Field_Hz);
    Conformal_UpdateE(0);
    SCOPED_TRACE(std::string(c.magnetic ? "magnetic" : "non-magnetic") + " loop, -c " +
                 std::to_string(c.mode));
    // This checks only that H changed, which works because the corrected value, about 0.168,
    // differs from the initial 0.103.
    EXPECT_EQ(Field_Hx[1][2][3] != hx, c.hCorrected);
    EXPECT_EQ(Field_Ex[1][1][1], c.eScaled ? ex * 0.5f : ex);
  }
  Cli_Conformal = savedMode;
}

}  // namespace
