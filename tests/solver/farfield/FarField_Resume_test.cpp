// The far field's checkpoint data: the worker's block of raw accumulator
// images and process 0's record, written into a memory stream and read
// back.
#include "farfield/FarField_Resume.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/Data_Stream.h"
#include "base/Memory_Alloc.h"
#include "circuit/Circuit_Output.h"
#include "circuit/LumpedWavePort.h"
#include "farfield/Case_FarField.h"
#include "farfield/FarField.h"
#include "frame/Run_Values.h"
#include "run/Resume.h"

namespace {

// A worker holding the faces of 'mask' (bit f: face f of x-, x+, y-, y+,
// z-, z+) with the extents and frequencies given, every accumulator byte
// (padding columns included) filled with a pattern of its own.
class WorkerBlock {
 public:
  WorkerBlock(unsigned mask, int nx, int ny, int nz, int freqs, unsigned seed = 7) {
    FarField_Freq_Count = freqs;
    FarField_Face_Extent[0] = nx, FarField_Face_Extent[1] = ny, FarField_Face_Extent[2] = nz;
    for (int f = 0; f < 6; ++f) FarField_Face_Flag[f] = (mask >> f) & 1;
    allocate();
    std::mt19937 random(seed);
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 4; ++c)
        if (FloatComplex* d = data(f, c)) {
          auto* bytes = reinterpret_cast<unsigned char*>(d);
          for (uint64_t b = 0; b < FarField_ResumeArrayBytes(f); ++b) bytes[b] = (unsigned char)(random() & 0xff);
        }
  }
  ~WorkerBlock() {
    release();
    for (int f = 0; f < 6; ++f) FarField_Face_Flag[f] = 0;
    FarField_Freq_Count = 0;
  }
  void allocate() {
    for (int f = 0; f < 6; ++f) {
      if (!FarField_Face_Flag[f]) continue;
      const int u = FarField_FaceAxisU(f), v = FarField_FaceAxisV(f);
      for (int c = 0; c < 4; ++c) {
        NumaArray_Allocate3D_Complex(&FarField_Face_Current[f][c], std::size_t(FarField_Freq_Count),
                                     std::size_t(FarField_Face_Extent[u]) + 1,
                                     std::size_t(FarField_Face_Extent[v]) + 1, -1);
        ASSERT_NE(FarField_Face_Current[f][c], nullptr);
      }
    }
  }
  void release() {
    for (int f = 0; f < 6; ++f)
      for (int c = 0; c < 4; ++c) NumaArray_Free3D_Complex(&FarField_Face_Current[f][c]);
  }
  static FloatComplex* data(int f, int c) {
    FloatComplex*** a = FarField_Face_Current[f][c];
    return a && a[0] ? a[0][0] : nullptr;
  }
  // Every accumulator's bytes, in block order.
  static QByteArray image() {
    QByteArray all;
    for (int f = 0; f < 6; ++f)
      if (FarField_Face_Flag[f])
        for (int c = 0; c < 4; ++c)
          all.append(reinterpret_cast<const char*>(data(f, c)), int(FarField_ResumeArrayBytes(f)));
    return all;
  }
};

QByteArray writeWorker() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
  Data_Stream out(&buffer);
  EXPECT_TRUE(FarField_WriteResume(out));
  return bytes;
}

}  // namespace

// The block of a worker: its size per array and in all as the case
// implies it (the padded column count included), and the bytes read back
// into freshly reset arrays of the same shape equal every accumulator bit
// for bit, padding columns included.
TEST(FarFieldResumeBlock, SizesAndBitExactRoundTrip) {
  struct Case {
    const char* name;
    unsigned mask;
    int nx, ny, nz, freqs;
    int columns;        // padded columns of the first held face
    uint64_t array;     // bytes of one array of the first held face
    uint64_t total;
  };
  const Case cases[] = {
      // Only z-: 11 rows of pad(8) = 8 columns, 3 frequencies.
      {"z- ny 7", 1u << 4, 10, 7, 5, 3, 8, 2112, 8448},
      // ny = 8: pad(9) = 10 columns.
      {"z- ny 8", 1u << 4, 10, 8, 5, 3, 10, 2640, 10560},
      // An x face with nz = 6: 7 columns in use, 8 allocated and written.
      {"x+ nz 6", 1u << 1, 4, 3, 6, 2, 8, 2 * 4 * 8 * 8, 4 * 2 * 4 * 8 * 8},
      // All six faces: 2 x (x: 5 x 8, y: 7 x 6, z: 5 x 4 rows x columns)
      // x 4 arrays x 1 frequency x 8 bytes.
      {"all faces", 0x3f, 4, 4, 6, 1, 8, 5 * 8 * 8, 2 * 4 * 8 * (5 * 8 + 7 * 6 + 5 * 6)},
      {"no faces", 0, 4, 4, 6, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBlock worker(c.mask, c.nx, c.ny, c.nz, c.freqs);
    int first = -1;
    for (int f = 0; f < 6 && first < 0; ++f)
      if (FarField_Face_Flag[f]) first = f;
    if (first >= 0) {
      EXPECT_EQ(FarField_ResumePaddedColumns(first), c.columns);
      EXPECT_EQ(FarField_ResumeArrayBytes(first), c.array);
    }
    EXPECT_EQ(FarField_ResumeBlockBytes(), c.total);
    const QByteArray before = WorkerBlock::image();
    const QByteArray bytes = writeWorker();
    EXPECT_EQ(uint64_t(bytes.size()), c.total);
    EXPECT_EQ(bytes, before);
    // Freshly reset arrays of the same shape.
    worker.release();
    worker.allocate();
    if (c.total) {
      EXPECT_NE(WorkerBlock::image(), before);
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    ASSERT_TRUE(FarField_ReadResume(in, &why)) << why;
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(WorkerBlock::image(), before);
  }
}

// A stream that ends inside the block is refused before anything of it is
// read: the reason names the far-field block, the accumulators keep their
// values, and the stream still stands at the block's start, so the bytes
// that follow are never taken for accumulators.
TEST(FarFieldResumeBlock, ShortStreamIsRefusedAndNothingIsRead) {
  WorkerBlock worker(1u << 4, 10, 7, 5, 3);
  const QByteArray bytes = writeWorker();
  ASSERT_EQ(bytes.size(), 8448);
  worker.release();
  worker.allocate();
  const QByteArray reset = WorkerBlock::image();
  for (int cut : {0, 1, 2112, 8447}) {
    SCOPED_TRACE(cut);
    // The cut-short block followed by nothing: the next block's bytes would
    // be these.
    QByteArray shortBytes = bytes.left(cut);
    QBuffer buffer(&shortBytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    EXPECT_FALSE(FarField_ReadResume(in, &why));
    EXPECT_NE(why.find("far-field block"), std::string::npos) << why;
    EXPECT_NE(why.find("8448"), std::string::npos) << why;
    EXPECT_EQ(in.pos(), 0);
    EXPECT_EQ(WorkerBlock::image(), reset);
  }
}

// In the worker's module order the far-field block is the only output
// block of a worker that holds nothing else: a checkpoint of the outputs
// is exactly the block, reads back whole, and a cut-short one is refused
// with the block named.
TEST(FarFieldResumeBlock, WorkerModulesCarryTheBlock) {
  WorkerBlock worker(1u << 4, 10, 7, 5, 3);
  const QByteArray before = WorkerBlock::image();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    ASSERT_TRUE(Resume_WriteWorkerModules(out, 1));
  }
  EXPECT_EQ(bytes, before);
  worker.release();
  worker.allocate();
  {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    EXPECT_TRUE(Resume_ReadWorkerModules(in, 1, &why)) << why;
    EXPECT_EQ(WorkerBlock::image(), before);
  }
  {
    QByteArray copy = bytes.left(bytes.size() - 8);
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Data_Stream in(&buffer);
    std::string why;
    EXPECT_FALSE(Resume_ReadWorkerModules(in, 1, &why));
    EXPECT_NE(why.find("far-field block"), std::string::npos) << why;
  }
}

// ---- process 0 ----

namespace {

using cf = std::complex<float>;

class FarFieldResumeRecord : public testing::Test {
 protected:
  void SetUp() override {
    FarField_Settings = FarField_RequestRecord{};
    FarField_Settings.enabled = 1;
    FarField_Settings.phiCut = 1;
  }
  void TearDown() override {
    FarField_Settings = FarField_RequestRecord{};
    LumpedWavePort_Connector_List = nullptr;
    Port_Output_Connector_List = nullptr;
    Group_Map.clear();
    for (auto* v : {&FarField_Conv_A, &FarField_Conv_B, &FarField_Conv_PrevA, &FarField_Conv_PrevB}) v->clear();
  }
  // F frequencies, G groups, j active lumped ports and i excited
  // waveguide ports; every value of the record distinct.
  void Shape(int F, int G, int j, int i) {
    FarField_Settings.freqCount = F;
    Group_Map.clear();
    for (int g = 0; g < G; ++g) Group_Map.insert(g);
    lumped_.assign(std::size_t(j), LumpedWavePortRecord{});
    for (std::size_t k = 0; k < lumped_.size(); ++k) {
      lumped_[k].excited = 1;
      lumped_[k].next = k + 1 < lumped_.size() ? &lumped_[k + 1] : nullptr;
    }
    LumpedWavePort_Connector_List = lumped_.empty() ? nullptr : &lumped_[0];
    guides_.assign(std::size_t(i), PortOutputRecord{});
    for (std::size_t k = 0; k < guides_.size(); ++k) {
      guides_[k].excited = 1;
      guides_[k].next = k + 1 < guides_.size() ? &guides_[k + 1] : nullptr;
    }
    Port_Output_Connector_List = guides_.empty() ? nullptr : &guides_[0];
    float x = 1.0f;
    for (auto* v : {&FarField_Conv_PrevA, &FarField_Conv_PrevB, &FarField_Conv_A, &FarField_Conv_B}) {
      v->assign(std::size_t(F), 0.0f);
      for (float& e : *v) e = (x += 0.25f);
    }
    FarField_RequestRecord& s = FarField_Settings;
    s.excitedPort.assign(std::size_t(std::max(G, j + i)), 0);
    for (std::size_t k = 0; k < s.excitedPort.size(); ++k) s.excitedPort[k] = int32_t(10 + k);
    auto fill = [&](std::vector<std::vector<std::vector<cf>>>& t, int rows) {
      t.assign(std::size_t(G), std::vector<std::vector<cf>>(std::size_t(rows), std::vector<cf>(std::size_t(F) + 1)));
      for (auto& g : t)
        for (auto& r : g)
          for (cf& e : r) {
            x += 0.5f;
            const float re = x;
            x += 0.5f;
            e = cf(re, -x);
          }
    };
    fill(s.lumpedS, j + 1);
    fill(s.waveguideS, i + 1);
  }
  QByteArray Write() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    Data_Stream out(&buffer);
    EXPECT_TRUE(FarField_WriteResume_Connector(0, 0, out));
    return bytes;
  }
  std::vector<LumpedWavePortRecord> lumped_;
  std::vector<PortOutputRecord> guides_;
};

struct Saved {
  std::vector<float> conv[4];
  std::vector<int32_t> driven;
  std::vector<std::vector<std::vector<cf>>> lumped, guide;
};

Saved Take(std::size_t drivenCount) {
  Saved s;
  s.conv[0] = FarField_Conv_PrevA, s.conv[1] = FarField_Conv_PrevB;
  s.conv[2] = FarField_Conv_A, s.conv[3] = FarField_Conv_B;
  s.driven.assign(FarField_Settings.excitedPort.begin(),
                  FarField_Settings.excitedPort.begin() + std::ptrdiff_t(drivenCount));
  s.lumped = FarField_Settings.lumpedS;
  s.guide = FarField_Settings.waveguideS;
  return s;
}

void Clear() {
  for (auto* v : {&FarField_Conv_PrevA, &FarField_Conv_PrevB, &FarField_Conv_A, &FarField_Conv_B}) v->clear();
  FarField_Settings.excitedPort.clear();
  FarField_Settings.lumpedS.clear();
  FarField_Settings.waveguideS.clear();
}

}  // namespace

// The record's bytes in its order (four raw convergence arrays, the raw
// driven ports, per group the two S tables of j + 1 and i + 1 rows of
// F + 1 big-endian complex values) and the same values after a read into
// cleared state: for j = i = 0 (one row per table and group) and for
// j = 2, i = 1 with three groups.
TEST_F(FarFieldResumeRecord, RoundTrip) {
  struct Case {
    int F, G, j, i;
  };
  for (const Case c : {Case{2, 1, 0, 0}, Case{3, 3, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << "j " << c.j << " i " << c.i << " G " << c.G);
    Shape(c.F, c.G, c.j, c.i);
    const QByteArray bytes = Write();
    const int expect = 16 * c.F + 4 * (c.j + c.i) + c.G * (c.j + 1 + c.i + 1) * (c.F + 1) * 8;
    EXPECT_EQ(bytes.size(), expect);
    EXPECT_EQ(FarField_ResumeRecordBytes(), uint64_t(expect));
    // The first raw float, little-endian as in memory; the first table
    // value big-endian.
    float first = 0.0f;
    std::memcpy(&first, bytes.constData(), 4);
    EXPECT_EQ(first, FarField_Conv_PrevA[0]);
    const int tables = 16 * c.F + 4 * (c.j + c.i);
    QByteArray copy = bytes;
    {
      QBuffer b(&copy);
      ASSERT_TRUE(b.open(QIODevice::ReadOnly));
      Data_Stream in(&b);
      ASSERT_TRUE(in.seek(tables));
      EXPECT_EQ(in.readF32(), FarField_Settings.lumpedS[0][0][0].real());
      EXPECT_EQ(in.readF32(), FarField_Settings.lumpedS[0][0][0].imag());
    }
    const Saved before = Take(std::size_t(c.j + c.i));
    Clear();
    QBuffer b(&copy);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    Data_Stream in(&b);
    std::string why;
    ASSERT_TRUE(FarField_ReadResume_Connector(0, 0, in, &why)) << why;
    EXPECT_EQ(in.remaining(), 0);
    const Saved after = Take(std::size_t(c.j + c.i));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after.conv[k], before.conv[k]) << k;
    EXPECT_EQ(after.driven, before.driven);
    EXPECT_EQ(after.lumped, before.lumped);
    EXPECT_EQ(after.guide, before.guide);
  }
}

// Nothing is written or read while the far field has no pattern, cut or
// monostatic direction; a record cut short is refused before it is read.
TEST_F(FarFieldResumeRecord, InactiveIsEmptyAndShortIsRefused) {
  Shape(3, 3, 2, 1);
  FarField_Settings.phiCut = 0;
  EXPECT_TRUE(Write().isEmpty());
  FarField_Settings.phiCut = 1;
  const QByteArray bytes = Write();
  QByteArray cut = bytes.left(bytes.size() - 1);
  const Saved before = Take(3);
  QBuffer b(&cut);
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  Data_Stream in(&b);
  std::string why;
  EXPECT_FALSE(FarField_ReadResume_Connector(0, 0, in, &why));
  EXPECT_NE(why.find("far-field record"), std::string::npos) << why;
  EXPECT_EQ(in.pos(), 0);
  EXPECT_EQ(Take(3).conv[0], before.conv[0]);
}
