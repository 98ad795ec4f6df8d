/*
 * Checks how SparseBuilder collects entries at 1-based positions and hands them over, through
 * toArrays or SparseMatrix::fromBuilder, as 0-based lines and keys in ascending order. A builder
 * has to be given its size by resize before it accepts entries, and positions outside that size
 * are reported on standard output, which the tests capture. The last test runs a million
 * insertions on a thread with a small stack and passes its verdict back through a LongLines
 * object.
 */
#include "numerics/Sparse_Builder.h"
#include "numerics/Sparse_Matrix.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Parallel arrays: entry p lies on line[p] at position key[p] with value[p], both positions
// counted from 0.
struct Triplets {
  std::vector<uint32_t> line, key;
  std::vector<double> value;
};

Triplets triplets(const SparseBuilder<double>& b) {
  Triplets t;
  b.toArrays(t.line, t.key, t.value);
  return t;
}

const char* const kOutside = "\nParametri oltre le dimensioni della matrice\n";

TEST(SparseBuilder, PositionsOutsideAreReportedAndChangeNothing) {
  SparseBuilder<double> b;
  b.resize(3, 4, 0);
  b.set(3, 4, 1.5);
  EXPECT_EQ(b.count(), 1u);
  struct Case {
    uint32_t i, j;
  };
  // Row and column are each tried at 0 and one past the end, and uint32_t(-1) adds the largest
  // 32-bit index.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{4, 1}, Case{1, 5}, Case{uint32_t(-1), 1}}) {
    for (int add = 0; add < 2; ++add) {
      testing::internal::CaptureStdout();
      if (add)
        b.add(c.i, c.j, 2.0);
      else
        b.set(c.i, c.j, 2.0);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), kOutside) << c.i << ", " << c.j;
    }
  }
  const Triplets t = triplets(b);
  ASSERT_EQ(t.value.size(), 1u);
  EXPECT_EQ(t.line[0], 2u);
  EXPECT_EQ(t.key[0], 3u);
  EXPECT_EQ(t.value[0], 1.5);
}

TEST(SparseBuilder, SetReplacesAddAccumulates) {
  SparseBuilder<float> b;
  b.resize(2, 2, 0);
  b.set(1, 2, 4.0f);
  b.set(1, 2, 6.0f);
  EXPECT_EQ(b.count(), 1u);
  b.add(2, 1, 2.0f);
  b.add(2, 1, 3.0f);
  EXPECT_EQ(b.count(), 2u);
  b.add(2, 2, 0.0f);  // a zero is an entry like any other
  EXPECT_EQ(b.count(), 3u);
  SparseMatrix<float> m;
  m.fromBuilder(b);
  ASSERT_EQ(m.nnz, 3u);
  EXPECT_EQ(std::vector<float>(m.value.get(), m.value.get() + 3), (std::vector<float>{6, 5, 0}));
}

TEST(SparseBuilder, OrientationChoosesTheLines) {
  for (int32_t orientation : {0, 1, -3}) {
    SparseBuilder<double> b;
    b.resize(3, 6, orientation);
    b.set(2, 5, 1.0);
    const Triplets t = triplets(b);
    ASSERT_EQ(t.value.size(), 1u);
    EXPECT_EQ(t.line[0], orientation ? 4u : 1u) << orientation;
    EXPECT_EQ(t.key[0], orientation ? 1u : 4u) << orientation;
    EXPECT_EQ(b.lineCount(), orientation ? 6u : 3u);
  }
}

TEST(SparseBuilder, LinesComeOutInAscendingOrder) {
  SparseBuilder<double> b;
  b.resize(3, 10, 0);
  // Keys within a line, and the lines themselves, are entered out of order; column 7 comes out as
  // key 6.
  for (uint32_t j : {7u, 3u, 9u}) b.set(2, j, double(j));
  b.add(1, 10, -1.0);
  b.add(3, 1, 1.0);
  const Triplets t = triplets(b);
  EXPECT_EQ(t.line, (std::vector<uint32_t>{0, 1, 1, 1, 2}));
  EXPECT_EQ(t.key, (std::vector<uint32_t>{9, 2, 6, 8, 0}));
  EXPECT_EQ(t.value, (std::vector<double>{-1, 3, 7, 9, 1}));
}

TEST(SparseBuilder, ToArraysReplacesItsArrays) {
  SparseBuilder<double> b;
  b.resize(2, 2, 0);
  Triplets t;
  b.toArrays(t.line, t.key, t.value);
  EXPECT_TRUE(t.line.empty() && t.key.empty() && t.value.empty());
  b.set(1, 1, 2.0);
  b.toArrays(t.line, t.key, t.value);
  EXPECT_EQ(t.value, (std::vector<double>{2.0}));
  // Calling again with filled arrays must not append: one entry stays one entry.
  b.toArrays(t.line, t.key, t.value);
  EXPECT_EQ(t.value, (std::vector<double>{2.0}));
}

TEST(SparseBuilder, ClearAndResizeStartAfresh) {
  SparseBuilder<float> b;
  testing::internal::CaptureStdout();
  b.set(1, 1, 1.0f);  // a new builder has no lines
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kOutside);
  b.resize(2, 2, 1);
  b.set(1, 1, 1.0f);
  b.set(2, 2, 1.0f);
  // clear also drops the dimensions and the orientation, so the next set is refused until resize
  // is called again.
  b.clear();
  EXPECT_EQ(b.rows(), 0u);
  EXPECT_EQ(b.cols(), 0u);
  EXPECT_EQ(b.count(), 0u);
  EXPECT_EQ(b.orientation(), 0);
  EXPECT_EQ(b.lineCount(), 0u);
  testing::internal::CaptureStdout();
  b.set(1, 1, 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kOutside);
  b.resize(2, 2, 0);
  b.set(1, 1, 3.0f);
  EXPECT_EQ(b.count(), 1u);
  // Even a resize to the same dimensions discards the entries.
  b.resize(2, 2, 0);
  EXPECT_EQ(b.count(), 0u);
}

// Long lines assembled in ascending order, the usual order, on a thread
// whose stack is far smaller than one frame per entry would need: nothing
// walks a line recursively by its length.
struct LongLines {
  uint32_t lines, perLine;
  // Set at the very end of the thread's work, so an early return counts as a failure.
  bool ok = false;
  std::string failure;
};

// Thread entry point: arg is the LongLines job, which the creating test keeps alive until it has
// joined the thread. Failures are written to the job and asserted by that test.
void* assembleLongLines(void* arg) {
  LongLines& job = *static_cast<LongLines*>(arg);
  SparseBuilder<double> b;
  b.resize(job.lines, job.perLine, 0);
  for (uint32_t i = 1; i <= job.lines; ++i)
    for (uint32_t j = 1; j <= job.perLine; ++j) b.add(i, j, double(j));
  // With 1000 per line this adds 0.5 to column 500, which then holds 500.5 at 0-based position
  // 499.
  for (uint32_t i = 1; i <= job.lines; ++i) b.add(i, job.perLine / 2, 0.5);  // updates in the middle
  SparseMatrix<double> m;
  m.fromBuilder(b);
  std::vector<uint32_t> line, key;
  std::vector<double> value;
  b.toArrays(line, key, value);
  const uint64_t n = uint64_t(job.lines) * job.perLine;
  if (m.nnz != n || value.size() != n) {
    job.failure = "entry count " + std::to_string(m.nnz);
    return nullptr;
  }
  for (uint64_t p = 0; p < n; ++p) {
    const uint32_t j = uint32_t(p % job.perLine);
    const double want = double(j + 1) + (j + 1 == job.perLine / 2 ? 0.5 : 0.0);
    if (m.index[p] != j || m.value[p] != want || key[p] != j || line[p] != p / job.perLine || value[p] != want) {
      job.failure = "entry " + std::to_string(p);
      return nullptr;
    }
  }
  // Transposing, reorienting and clearing are run for their stack use; their results are not
  // compared here.
  SparseMatrix<double> t = m.transpose();
  m.setOrientation(1);
  b.clear();
  job.ok = true;
  return nullptr;
}

TEST(SparseBuilder, MillionAscendingInsertsOnASmallStack) {
  // Both jobs hold a million entries, once in a single line and once spread over 1000 lines.
  for (LongLines job : {LongLines{1, 1000000, false, {}}, LongLines{1000, 1000, false, {}}}) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 128 KiB is about 0.13 bytes per entry, so recursion along the long line would overflow. The
    // assertion matters because the test proves nothing on a default stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, assembleLongLines, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok) << job.lines << " lines: " << job.failure;
  }
}

}  // namespace
