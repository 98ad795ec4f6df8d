// The field state of a worker's checkpoint: block lengths from the worker's
// sizes (row padding, PML faces, periodic twins, conformal buffers), the
// bit-for-bit round trip and the refusal of a short stream.
#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <random>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "boundaries/CPML_Setup.h"
#include "case/Case_Division.h"
#include "frame/Grid.h"
#include "materials/Material.h"
#include "run/Resume_Field.h"
#include "update/Field_Arrays.h"

namespace {

// Builds a small worker by hand in the solver's global sizes, face tables and array pointers, then
// checks which blocks Field_ResumeBlockCounts reports and what the checkpoint stream carries. The
// six field arrays come first in the block list; psi arrays or conformal buffers follow from index
// 6. Build has to run first because it resets the sizes, face kinds and periodic flag that
// AddPmlFace reads. The globals outlive each test, so TearDown frees the arrays and clears the
// pointers for the next one.
class ResumeFieldTest : public ::testing::Test {
 protected:
  // A worker of nx x ny x nz cells without PML faces or conformal cells.
  void Build(int nx, int ny, int nz) {
    Local_Nx = nx;
    Local_Ny = ny;
    Local_Nz = nz;
    Grid_GhostCells = 1;
    const int n[3] = {nx, ny, nz};
    for (int a = 0; a < 3; ++a) {
      Update_RangeE[2 * a] = Update_RangeH[2 * a] = 1;
      Update_RangeE[2 * a + 1] = Update_RangeH[2 * a + 1] = n[a] - 1;
    }
    for (int f = 0; f < 6; ++f) {
      // Kind 7 adds no blocks, so a test starts from the six field blocks alone.
      Face_Kind[f] = 7;
      Face_PmlCells[f] = 0;
    }
    Case_PBCMode = 0;
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (float**** p : fields)
      ASSERT_EQ(AlignedArray_Allocate3D(p, std::size_t(nx) + 1, std::size_t(ny) + 1, std::size_t(nz) + 1, 64), 1);
  }

  // Face f becomes a convolutional PML face of P layers with its psi
  // arrays allocated as the PML set-up does (and their twins in periodic
  // mode).
  void AddPmlFace(int f, int P) {
    Face_Kind[f] = 4;
    Face_PmlCells[f] = P;
    const int axis = f / 2;
    for (int set = 0; set < (Case_PBCMode ? 2 : 1); ++set)
      for (int slot = 0; slot < 4; ++slot) {
        std::size_t dims[3] = {std::size_t(Local_Nx) + 1, std::size_t(Local_Ny) + 1, std::size_t(Local_Nz) + 1};
        // The axis is f / 2, so faces 4 and 5 are normal to z. Along the normal the array holds P
        // + 2 values instead of the worker's cells + 1.
        dims[axis] = std::size_t(P) + 2;
        if (f == 5) dims[2] += std::size_t(Cpml_ZPlusPad(slot % 2));
        ASSERT_EQ(AlignedArray_Allocate3D(&Cpml_FacePsi[f].psi[set][slot], dims[0], dims[1], dims[2], 64), 1);
      }
  }

  void TearDown() override {
    float**** fields[6] = {&Field_Ex, &Field_Ey, &Field_Ez, &Field_Hx, &Field_Hy, &Field_Hz};
    for (float**** p : fields) {
      AlignedArray_Free3D(*p);
      *p = nullptr;
    }
    for (auto& face : Cpml_FacePsi)
      for (auto& set : face.psi)
        for (float***& a : set) {
          // Faces without PML, and the second set outside periodic mode, have no array here.
          if (a) AlignedArray_Free3D(a);
          a = nullptr;
        }
    for (int f = 0; f < 6; ++f) Face_Kind[f] = 0;
    Case_PBCMode = 0;
    // The cells belong to the fixture and the buffers to the test's own vectors, so these pointers
    // are dropped and not freed.
    Conformal_CellList.head = Conformal_CellList.tail = nullptr;
    for (Conformal_Cell& c : cells_) c.next = nullptr;
    Conformal_BufferX = Conformal_BufferY = Conformal_BufferZ = nullptr;
  }

  // Kept in the fixture because Conformal_CellList points into it until TearDown.
  std::vector<Conformal_Cell> cells_;
};

TEST_F(ResumeFieldTest, SixPaddedFieldBlocksWithoutPmlOrConformalCells) {
  Build(5, 6, 9);
  const std::size_t R = 12;  // Nz + 1 = 10 raised to a multiple of four
  const std::vector<std::size_t> counts = Field_ResumeBlockCounts();
  ASSERT_EQ(counts.size(), 6u);
  // Each block is 6 x 7 x 12 = 504 floats, so the six together take 3024 floats or 12096 bytes.
  for (std::size_t c : counts) EXPECT_EQ(c, 6u * 7u * R);
  EXPECT_EQ(Field_ResumeBytes(), 6u * 6u * 7u * R * 4u);
}

TEST_F(ResumeFieldTest, ZPlusRowsFollowTheirLeadingPad) {
  // zl = 37, 36, 35, 34 with P = 8: rows of 12, 12, 12 and 16 values.
  const int zl[4] = {37, 36, 35, 34};
  // P + 2 = 10 values plus the leading pad, raised to a multiple of four: a pad of up to 2 still
  // gives 12, and 16 needs a pad of at least 3.
  const std::size_t row[4] = {12, 12, 12, 16};
  for (int k = 0; k < 4; ++k) {
    Build(3, 4, zl[k] + 1);
    AddPmlFace(5, 8);
    const std::vector<std::size_t> counts = Field_ResumeBlockCounts();
    ASSERT_EQ(counts.size(), 10u) << "zl = " << zl[k];
    for (int b = 6; b < 10; ++b) EXPECT_EQ(counts[b], 4u * 5u * row[k]) << "zl = " << zl[k] << ", block " << b;
    // Frees this round's arrays before the next Build allocates into the same global pointers.
    TearDown();
  }
}

TEST_F(ResumeFieldTest, PeriodicModeGivesEightEqualBlocksPerPmlFace) {
  Build(4, 4, 7);
  // Set after Build, which clears the flag, and before AddPmlFace, which allocates the second psi
  // set only when it is on.
  Case_PBCMode = 1;
  AddPmlFace(4, 5);  // z-: (Nx+1)(Ny+1) pad4(P+2)
  const std::vector<std::size_t> counts = Field_ResumeBlockCounts();
  ASSERT_EQ(counts.size(), 14u);
  // Two sets of four slots make eight blocks. Here P + 2 = 7 is raised to 8 values per row.
  for (int b = 6; b < 14; ++b) EXPECT_EQ(counts[b], 5u * 5u * 8u);
  Case_PBCMode = 0;
}

TEST_F(ResumeFieldTest, OtherFaceKindsAddNothing) {
  Build(4, 5, 6);
  const int kinds[] = {0, 2, 5, 6, 7, 8};
  for (int k : kinds) {
    Face_Kind[0] = k;
    EXPECT_EQ(Field_ResumeBlockCounts().size(), 6u) << "kind " << k;
  }
}

TEST_F(ResumeFieldTest, ConformalBuffersByListKind) {
  Build(4, 4, 4);
  cells_.assign(3, Conformal_Cell{});
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // All three cells share one normal, so only the y buffer has a length. The x and z buffers
    // still appear, as blocks of length 0.
    cells_[i].normal = 1;
    cells_[i].next = i + 1 < cells_.size() ? &cells_[i + 1] : nullptr;
  }
  Conformal_CellList.head = &cells_[0];
  Conformal_CellList.tail = &cells_.back();
  std::vector<float> x(1), y(3), z(1);
  Conformal_BufferX = x.data();
  Conformal_BufferY = y.data();
  Conformal_BufferZ = z.data();
  const std::vector<std::size_t> counts = Field_ResumeBlockCounts();
  ASSERT_EQ(counts.size(), 9u);
  EXPECT_EQ(counts[6], 0u);
  EXPECT_EQ(counts[7], 3u);
  EXPECT_EQ(counts[8], 0u);
}

TEST_F(ResumeFieldTest, WriteThenReadIsBitForBitAndAShortStreamIsRefused) {
  Build(4, 5, 9);
  AddPmlFace(0, 3);
  AddPmlFace(5, 4);
  std::mt19937 rng(7);
  std::vector<std::vector<uint32_t>> before;
  // Pairs each array's first value with its length. The psi arrays must come in the order of the
  // counts from index 6 on.
  auto blocks = [&]() {
    std::vector<std::pair<float*, std::size_t>> out;
    float*** fields[6] = {Field_Ex, Field_Ey, Field_Ez, Field_Hx, Field_Hy, Field_Hz};
    const std::vector<std::size_t> counts = Field_ResumeBlockCounts();
    for (int i = 0; i < 6; ++i) out.push_back({fields[i][0][0], counts[std::size_t(i)]});
    const std::vector<float***> psi = Cpml_ResumeArrays();
    for (std::size_t i = 0; i < psi.size(); ++i) out.push_back({psi[i][0][0], counts[6 + i]});
    return out;
  };
  for (auto& b : blocks()) {
    std::vector<uint32_t> bits(b.second);
    for (std::size_t i = 0; i < b.second; ++i) {
      bits[i] = uint32_t(rng());  // padding too, any bit pattern
      // Copied as raw bytes because a random pattern may be a NaN, which a float comparison would
      // never find equal to itself.
      std::memcpy(&b.first[i], &bits[i], 4);
    }
    before.push_back(bits);
  }
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(Field_WriteResume(out));
  }
  // Equality means the stream holds the blocks, padding included, and no header.
  EXPECT_EQ(std::size_t(bytes.size()), Field_ResumeBytes());
  // Zeroed so that the comparison below can pass only with values that came from the stream.
  for (auto& b : blocks()) std::memset(b.first, 0, b.second * 4);
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    ASSERT_TRUE(Field_ReadResume(in, &why)) << why;
  }
  std::size_t k = 0;
  for (auto& b : blocks()) {
    EXPECT_EQ(std::memcmp(b.first, before[k].data(), b.second * 4), 0) << "block " << k;
    ++k;
  }
  // One byte short is the smallest cut, and it falls in the last value of the stream.
  QByteArray cut = bytes.left(bytes.size() - 1);
  QBuffer buffer(&cut);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  Data_Stream in(&buffer);
  std::string why;
  EXPECT_FALSE(Field_ReadResume(in, &why));
  EXPECT_NE(why.find("needs"), std::string::npos) << why;
}

}  // namespace
