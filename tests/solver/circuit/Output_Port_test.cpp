// The workers' output-port measurements on a small uniform worker grid:
// the half weights of a port plane on an E-update bound, the sign of a
// negative normalisation, path edges along the normal, and the senses of
// the current-loop entries.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/Memory_Alloc.h"
#include "case/Case_Division.h"
#include "circuit/Case_PortOutput.h"
#include "circuit/Output_Port.h"
#include "ports/ExcitationPort.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"
#include "update/Field_Arrays.h"

namespace {

constexpr int kN = 8;  // local nodes 0 .. kN along every axis

class OutputPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Grid_GhostCells = 1;
    int* counts[3] = {&Local_Nx, &Local_Ny, &Local_Nz};
    for (int a = 0; a < 3; ++a) {
      *counts[a] = kN;
      const Grid_AxisArrays g = Grid_LocalAxis(a);
      for (float** p : {g.width, g.invWidth, g.node, g.centre, g.dual, g.invDual}) {
        ASSERT_EQ(AlignedArray_Allocate1D(p, std::size_t(kN) + 3, 64), 1);
      }
      // Cells of 1, 2, 1, 2 ... mm: the interpolation weights differ from 1/2.
      float x = 0.0f;
      for (int m = 0; m < kN + 3; ++m) {
        const float w = m % 2 ? 0.002f : 0.001f;
        (*g.width)[m] = w;
        (*g.invWidth)[m] = 1.0f / w;
        (*g.node)[m] = x;
        (*g.centre)[m] = x + 0.5f * w;
        x += w;
      }
      for (int m = 0; m < kN + 3; ++m) {
        const float d = m > 0 ? (*g.centre)[m] - (*g.centre)[m - 1] : (*g.width)[0];
        (*g.dual)[m] = d;
        (*g.invDual)[m] = 1.0f / d;
      }
      Update_RangeE[2 * a] = 1;
      Update_RangeE[2 * a + 1] = kN - 1;
      Face_PmlCells[2 * a] = Face_PmlCells[2 * a + 1] = 0;
    }
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float**** f : fields) {
      ASSERT_EQ(AlignedArray_Allocate3D(f, std::size_t(kN) + 1, std::size_t(kN) + 1, std::size_t(kN) + 1, 64), 1);
      for (int i = 0; i <= kN; ++i)
        for (int j = 0; j <= kN; ++j)
          for (int k = 0; k <= kN; ++k) (*f)[i][j][k] = u(rng);
    }
    // An x-normal port on plane 4 over the nodes 2 .. 6 along y and z.
    r_.onThisRank = 1;
    r_.normalAxis = 0;
    r_.positive = 1;
    r_.modeCount = 1;
    r_.normalisation = {4.0f};
    const int box[6] = {4, 2, 2, 4, 6, 6};
    std::copy(box, box + 6, r_.box);
    const int d1 = 4, d2 = 4;
    for (auto* t : {&r_.profileEu, &r_.profileEv, &r_.profileHu, &r_.profileHv}) {
      float** a = Port_AllocateProfile(d1, d2, "OutputPortTest");
      for (int i = 0; i < d1 + 2; ++i)
        for (int j = 0; j < d2 + 2; ++j) a[i][j] = u(rng);
      t->assign(1, a);
    }
    r_.profileEn.assign(1, nullptr);
    r_.profileHn.assign(1, nullptr);
    Case_SubdomainTable.assign(1, SubdomainRow{0, kN - 2, 0, kN - 2, 0, kN - 2});
    Mpi_WorkerIndex = 0;
  }

  void TearDown() override {
    for (auto* t : {&r_.profileEu, &r_.profileEv, &r_.profileHu, &r_.profileHv})
      for (float** a : *t) Array_Free2D(reinterpret_cast<void**>(a));
    for (float*** f : {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz}) AlignedArray_Free3D(f);
    Field_Ex = Field_Ey = Field_Ez = Field_Hx = Field_Hy = Field_Hz = nullptr;
    for (int a = 0; a < 3; ++a) {
      const Grid_AxisArrays g = Grid_LocalAxis(a);
      for (float** p : {g.width, g.invWidth, g.node, g.centre, g.dual, g.invDual}) {
        AlignedArray_Free1D(*p);
        *p = nullptr;
      }
    }
    Case_SubdomainTable.clear();
  }

  std::array<double, 4> Overlap() const {
    double V = 0, dV = 0, I = 0, dI = 0;
    OutputPort_ModalOverlap(r_, 0, &V, &dV, &I, &dI);
    return {V, dV, I, dI};
  }

  OutputPortRecord r_;
};

TEST_F(OutputPortTest, PlaneOnAnUpdateBoundHalvesEveryTermButTheVoltageDifference) {
  const auto inside = Overlap();
  for (double x : inside) EXPECT_NE(x, 0.0);
  for (int bound : {0, 1}) {
    Update_RangeE[bound] = 4;  // the plane is the first, then the last, E-update plane along x
    if (bound == 1) Update_RangeE[0] = 1;
    const auto edge = Overlap();
    EXPECT_DOUBLE_EQ(edge[0], 0.5 * inside[0]);  // V
    EXPECT_DOUBLE_EQ(edge[1], inside[1]);        // dV carries no half weight
    EXPECT_DOUBLE_EQ(edge[2], 0.5 * inside[2]);  // I
    EXPECT_DOUBLE_EQ(edge[3], 0.5 * inside[3]);  // dI
    Update_RangeE[1] = kN - 1;
  }
}

TEST_F(OutputPortTest, NegativeSenseTurnsTheVoltagesOnly) {
  const auto plus = Overlap();
  r_.positive = 0;
  const auto minus = Overlap();
  EXPECT_DOUBLE_EQ(minus[0], -plus[0]);
  EXPECT_DOUBLE_EQ(minus[1], -plus[1]);
  EXPECT_DOUBLE_EQ(minus[2], plus[2]);
  EXPECT_DOUBLE_EQ(minus[3], plus[3]);
}

TEST_F(OutputPortTest, NegativeNormalisationFlipsAllFourResults) {
  const auto raw = Overlap();
  std::array<double, 4> a = raw, b = raw;
  OutputPort_Normalise(r_, &a[0], &a[1], &a[2], &a[3], 0.5f);
  r_.normalisation = {-4.0f};
  OutputPort_Normalise(r_, &b[0], &b[1], &b[2], &b[3], 0.5f);
  for (int q = 0; q < 4; ++q) {
    EXPECT_DOUBLE_EQ(a[q], raw[q] / 2.0 * 0.5);
    EXPECT_DOUBLE_EQ(b[q], -a[q]);
  }
}

TEST_F(OutputPortTest, PathEdgesAlongTheNormalAddNothing) {
  // Global nodes: local = global + 1 (no PML, first node 0).
  r_.path.segments = {PathSegment{3, 3, 2, 3, 2, 2, 1.0f}};  // along y, up
  const float alongY = OutputPort_PathVoltage(r_, 0);
  EXPECT_FLOAT_EQ(alongY, Field_Ey[4][3][3] * Local_CellWidthY[3]);
  r_.path.segments.push_back(PathSegment{3, 4, 3, 3, 2, 2, 1.0f});  // along x, the normal
  EXPECT_FLOAT_EQ(OutputPort_PathVoltage(r_, 0), alongY);
  r_.path.segments = {PathSegment{3, 3, 3, 2, 2, 2, 0.5f}};  // along y, down, half weight
  EXPECT_FLOAT_EQ(OutputPort_PathVoltage(r_, 0), -Field_Ey[4][3][3] * Local_CellWidthY[3] * 0.5f);
}

TEST_F(OutputPortTest, LoopEntriesAddBySenseAndType) {
  // A loop on the x plane 3 (local 4) with one entry along y (u) from y = 2
  // to y = 3 at z = 2.
  r_.loop.plane = 3;
  r_.loop.count = 1;
  struct Case {
    int code;
    bool up;
    float sign;
  };
  r_.loop.code = 1;
  r_.loop.segments = {LoopSegment{2, 3, 2, 2, 1.0f}};
  const float base = OutputPort_LoopSum(r_, 0);
  EXPECT_NE(base, 0.0f);
  for (const Case& c : {Case{1, true, 1.0f}, Case{2, true, -1.0f}, Case{1, false, -1.0f}, Case{2, false, 1.0f}}) {
    r_.loop.code = c.code;
    r_.loop.segments = {c.up ? LoopSegment{2, 3, 2, 2, 1.0f} : LoopSegment{3, 2, 2, 2, 1.0f}};
    EXPECT_FLOAT_EQ(OutputPort_LoopSum(r_, 0), c.sign * base) << "type " << c.code << (c.up ? " up" : " down");
  }
}

}  // namespace
