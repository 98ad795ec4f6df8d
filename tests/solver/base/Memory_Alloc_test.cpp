#include "base/Memory_Alloc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

const AlignedArray_Header* headerOf(const void* data) {
  return reinterpret_cast<const AlignedArray_Header*>(static_cast<const char*>(data) - 64);
}

TEST(TypedArrays, WidthsAndCodes) {
  struct Case {
    int type;
    bool ok1d;
    bool ok2d;
    bool ok3d;
    std::size_t width;
  };
  const Case cases[] = {{0, true, true, true, 4},   {1, true, true, true, 4},
                        {2, true, true, true, 8},   {3, true, true, true, 4},
                        {4, true, true, true, 1},   {5, true, true, true, 1},
                        {6, false, false, true, 8}, {7, false, false, false, 0},
                        {-1, false, false, false, 0}};
  for (const auto& c : cases) {
    void* a = Array_Allocate1D(10, c.type);
    EXPECT_EQ(a != nullptr, c.ok1d) << c.type;
    Array_Free1D(a);
    void** b = Array_Allocate2D(3, 5, c.type);
    EXPECT_EQ(b != nullptr, c.ok2d) << c.type;
    if (b) {
      EXPECT_EQ(addr(b[1]) - addr(b[0]), 5 * c.width);
    }
    Array_Free2D(b);
    void*** d = Array_Allocate3D(2, 3, 5, c.type);
    EXPECT_EQ(d != nullptr, c.ok3d) << c.type;
    if (d) {
      EXPECT_EQ(addr(d[0][1]) - addr(d[0][0]), 5 * c.width);
      EXPECT_EQ(addr(d[1][0]) - addr(d[0][0]), 15 * c.width);
    }
    Array_Free3D(d, 2);
  }
}

TEST(TypedArrays, ZeroedContiguousBlocks) {
  int*** a = reinterpret_cast<int***>(Array_Allocate3D(3, 4, 5, Array_Int32));
  ASSERT_NE(a, nullptr);
  const int* block = a[0][0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(a[i][j][k], 0);
        EXPECT_EQ(&a[i][j][k], block + (i * 4 + j) * 5 + k);
      }
  Array_Free3D(reinterpret_cast<void***>(a), 3);

  void** one = Array_Allocate2D(1, 7, Array_Float);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one[0], nullptr);
  Array_Free2D(one);
}

TEST(TypedArrays, ImpossibleSizesAreRefused) {
  const std::size_t huge = SIZE_MAX / 2;
  EXPECT_EQ(Array_Allocate1D(huge, Array_Int32), nullptr);
  EXPECT_EQ(Array_Allocate2D(huge, 4, Array_Float), nullptr);
  EXPECT_EQ(Array_Allocate2D(std::size_t(1) << 40, std::size_t(1) << 40, Array_Byte), nullptr);
  EXPECT_EQ(Array_Allocate3D(std::size_t(1) << 22, std::size_t(1) << 22, std::size_t(1) << 22,
                             Array_Byte),
            nullptr);
}

TEST(AlignedArrays, OneDimensionRaisedToFour) {
  struct Case {
    std::size_t count, raised;
  };
  for (const Case c : {Case{1, 4}, Case{4, 4}, Case{5, 8}, Case{0, 0}, Case{13, 16}}) {
    float* a = nullptr;
    ASSERT_EQ(AlignedArray_Allocate1D(&a, c.count, 64), 1);
    EXPECT_EQ(addr(a) % 64, 0u);
    const AlignedArray_Header* h = headerOf(a);
    EXPECT_EQ(h->alignment, 64u);
    EXPECT_EQ(h->count, c.raised);
    EXPECT_LE(h->rawAddress + 64, addr(a));
    EXPECT_GE(h->rawAddress + h->rawSize, addr(a + c.raised));
    for (std::size_t i = 0; i < c.raised; ++i) EXPECT_EQ(a[i], 0.0f);
    AlignedArray_Free1D(a);
  }
}

TEST(AlignedArrays, ThreeDimensionsRowsOnSixteenBytes) {
  float*** a = nullptr;
  ASSERT_EQ(AlignedArray_Allocate3D(&a, 3, 4, 5, 64), 1);
  const float* base = a[0][0];
  EXPECT_EQ(addr(base) % 64, 0u);
  EXPECT_EQ(addr(a) % 64, 0u);
  EXPECT_EQ(addr(a[0]) % 64, 0u);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(a[i][j], base + (i * 4 + j) * 8);
      EXPECT_EQ((addr(a[i][j]) - addr(base)) % 16, 0u);
      for (int k = 0; k < 8; ++k) EXPECT_EQ(a[i][j][k], 0.0f);
    }
  const AlignedArray_Header* h = headerOf(base);
  EXPECT_GE(h->rawAddress + h->rawSize, addr(&a[2][3][7] + 1));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 8; ++k) a[i][j][k] = 1.0f;
  AlignedArray_Zero3D(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 8; ++k) EXPECT_EQ(a[i][j][k], 0.0f);
  AlignedArray_Free3D(a);
  AlignedArray_Zero3D(nullptr);
  AlignedArray_Free3D(nullptr);
}

TEST(AlignedArrays, BadAlignmentMessages) {
  struct Case {
    int alignment;
    const char* output;
  };
  const Case cases[] = {
      {8, "Align Size must be multiple of 16!\nCan not allocate memory\n"},
      {2,
       "Align Size must be greater than each element size!\nAlign Size must be multiple of "
       "16!\nCan not allocate memory\n"},
      {0, "Align Size must be greater than each element size!\nCan not allocate memory\n"},
      {48, ""},
  };
  for (const auto& c : cases) {
    float* a = reinterpret_cast<float*>(0x1);
    testing::internal::CaptureStdout();
    const int ok = AlignedArray_Allocate1D(&a, 10, c.alignment);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.output) << c.alignment;
    if (*c.output) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(a, reinterpret_cast<float*>(0x1)) << "out changed on failure";
    } else {
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(addr(a) % 48, 0u);
      AlignedArray_Free1D(a);
    }
  }
  float** p = reinterpret_cast<float**>(0x1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AlignedArray_AllocatePointers(&p, 4, 4), 0);  // below the pointer width
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(p, nullptr);
}

TEST(AlignedArrays, ImpossibleSizesAreRefused) {
  float*** a = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(AlignedArray_Allocate3D(&a, std::size_t(1) << 31, std::size_t(1) << 31,
                                    std::size_t(1) << 31, 64),
            0);
  float* b = nullptr;
  EXPECT_EQ(AlignedArray_Allocate1D(&b, SIZE_MAX - 1, 64), 0);
  EXPECT_EQ(AlignedArray_AllocateData(&b, SIZE_MAX / 2, 64), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can not allocate memory"), std::string::npos);
  EXPECT_EQ(a, nullptr);
}

TEST(NumaArrays, RowLengthsAndAlignment) {
  float*** f = nullptr;
  NumaArray_Allocate3D_Float(&f, 2, 3, 5, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(addr(f[0][0]) % 16, 0u);
  EXPECT_EQ(f[0][1] - f[0][0], 8);
  EXPECT_EQ(f[1][0] - f[0][0], 24);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 8; ++k) EXPECT_EQ(f[i][j][k], 0.0f);
  NumaArray_Free3D_Float(&f);
  EXPECT_EQ(f, nullptr);

  unsigned char** b = nullptr;
  NumaArray_Allocate2D_Byte(&b, 3, 5, -1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[1] - b[0], 16);
  NumaArray_Free2D(&b);
  EXPECT_EQ(b, nullptr);

  unsigned char** b0 = nullptr;
  NumaArray_Allocate2D_Byte(&b0, 2, 5, 0);  // alignment 0 counts as 1
  ASSERT_NE(b0, nullptr);
  EXPECT_EQ(b0[1] - b0[0], 5);
  NumaArray_Free2D(&b0);

  FloatComplex*** c = nullptr;
  NumaArray_Allocate3D_Complex(&c, 2, 2, 3, -1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0][1] - c[0][0], 4);
  EXPECT_EQ(addr(c[0][0]) % 16, 0u);
  c[1][1][3] = FloatComplex(1.0f, 2.0f);
  NumaArray_Zero3D_Complex(&c);
  EXPECT_EQ(c[1][1][3].im, 0.0f);
  NumaArray_Free3D_Complex(&c);
  EXPECT_EQ(c, nullptr);

  int*** n = nullptr;
  NumaArray_Allocate3D_Int(&n, 2, 2, 1, -1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n[0][1] - n[0][0], 4);
  n[1][1][0] = 9;
  NumaArray_Zero3D_Int(&n);
  EXPECT_EQ(n[1][1][0], 0);
  NumaArray_Free3D_Int(&n);

  FloatComplex* v = nullptr;
  NumaArray_Allocate1D_Complex(&v, 3, -1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(addr(v) % 16, 0u);
  NumaArray_Free1D(&v);
  EXPECT_EQ(v, nullptr);

  FloatComplex** c2 = nullptr;
  NumaArray_Allocate2D_Complex(&c2, 2, 3, -1);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(c2[1] - c2[0], 4);
  NumaArray_Zero2D_Complex(&c2);
  NumaArray_Free2D_Complex(&c2);
  float** f2 = nullptr;
  NumaArray_Allocate2D_Float(&f2, 2, 3, -1);
  ASSERT_NE(f2, nullptr);
  NumaArray_Free2D(&f2);
}

TEST(NumaArrays, NullAndImpossibleRequests) {
  float*** f = nullptr;
  NumaArray_Zero3D_Float(&f);
  NumaArray_Zero3D_Float(nullptr);
  NumaArray_Free3D_Float(&f);
  f = reinterpret_cast<float***>(0x1);
  NumaArray_Allocate3D_Float(&f, std::size_t(1) << 20, std::size_t(1) << 20, std::size_t(1) << 20,
                             -1);
  EXPECT_EQ(f, nullptr);
  FloatComplex* v = reinterpret_cast<FloatComplex*>(0x1);
  NumaArray_Allocate1D_Complex(&v, SIZE_MAX / 4, -1);
  EXPECT_EQ(v, nullptr);
  // More than the block header can describe is refused, not cut to 32 bits.
  NumaArray_Allocate1D_Complex(&v, (std::size_t(1) << 29) + 1, -1);
  EXPECT_EQ(v, nullptr);
}

TEST(FileSystem, ExistsAndEnsureDirectory) {
  char tmpl[] = "/tmp/vexo_memtest_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  EXPECT_EQ(File_Exists(dir.c_str()), 1);
  EXPECT_EQ(File_Exists((dir + "/nothing").c_str()), 0);
  EXPECT_EQ(Dir_EnsureExists(dir.c_str()), 1);
  EXPECT_EQ(Dir_EnsureExists((dir + "/a/b").c_str()), 0);  // parent missing
  EXPECT_EQ(Dir_EnsureExists((dir + "/a").c_str()), 1);
  struct stat st;
  EXPECT_EQ(stat((dir + "/a").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(File_Exists((dir + "/*").c_str()), 1);  // wildcards are honoured
  EXPECT_EQ(File_Exists((dir + "/a/*").c_str()), 0);
  rmdir((dir + "/a").c_str());
  rmdir(dir.c_str());
}

TEST(MemoryAllocationError, EndsTheProcessWithItsMessage) {
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to standard output; let the test see it
        Memory_AllocationError("Grid_AllocateMem");
      },
      testing::ExitedWithCode(1), "Memory Allocation Error in routine Grid_AllocateMem!");
}

}  // namespace
