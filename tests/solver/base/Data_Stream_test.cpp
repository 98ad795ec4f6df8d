#include "base/Data_Stream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace {

std::vector<uint8_t> bytesOf(const QByteArray& a) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()),
                              reinterpret_cast<const uint8_t*>(a.constData()) + a.size());
}

QByteArray arrayOf(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// A read-only stream over fixed bytes.
struct ReadFixture {
  QByteArray data;
  QBuffer buffer;
  Data_Stream stream{&buffer};
  explicit ReadFixture(const std::vector<uint8_t>& bytes) : data(arrayOf(bytes)), buffer(&data) {
    buffer.open(QIODevice::ReadOnly);
  }
};

}  // namespace

// Every value type written by the stream, byte for byte: big-endian, floats
// in four bytes and doubles in eight (the Qt 3 layout), QString as a byte
// count and UTF-16 big-endian units, names as a u32 field size and the
// zero-padded text.
TEST(DataStream, GoldenBytesOfEveryWrite) {
  QByteArray out;
  QBuffer buffer(&out);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  {
    Data_Stream s(&buffer);
    s.writeU8(0x12);
    s.writeI8(-2);
    s.writeU16(0xBEEF);
    s.writeI16(-2);
    s.writeU32(0xA1B2C3D4u);
    s.writeI32(-3);
    s.writeF32(1.5f);
    s.writeF32(-0.1f);
    s.writeF64(1.0);
    s.writeQString(QString("Ab"));
    s.writeQString(QString());
    s.writeName("ab", 4);
    s.writeName("abcdef", 3);  // cut to the field
    ASSERT_TRUE(s.ok());
  }
  const std::vector<uint8_t> golden = {
      0x12,                                            // u8
      0xFE,                                            // i8 -2
      0xBE, 0xEF,                                      // u16
      0xFF, 0xFE,                                      // i16 -2
      0xA1, 0xB2, 0xC3, 0xD4,                          // u32
      0xFF, 0xFF, 0xFF, 0xFD,                          // i32 -3
      0x3F, 0xC0, 0x00, 0x00,                          // f32 1.5
      0xBD, 0xCC, 0xCC, 0xCD,                          // f32 -0.1
      0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // f64 1.0
      0x00, 0x00, 0x00, 0x04, 0x00, 0x41, 0x00, 0x62,  // QString "Ab"
      0xFF, 0xFF, 0xFF, 0xFF,                          // null QString
      0x00, 0x00, 0x00, 0x04, 'a', 'b', 0x00, 0x00,    // name in 4 bytes
      0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c',           // name cut to 3 bytes
  };
  EXPECT_EQ(bytesOf(out), golden);
}

TEST(DataStream, ReadsBackTheGoldenBytes) {
  ReadFixture f({0x12, 0xFE, 0xBE, 0xEF, 0xFF, 0xFE, 0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0xFF, 0xFF,
                 0xFD, 0x3F, 0xC0, 0x00, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00,
                 0x04, 0x00, 0x41, 0x00, 0x62, 0xFF, 0xFF, 0xFF, 0xFF});
  Data_Stream& s = f.stream;
  EXPECT_EQ(s.readU8(), 0x12);
  EXPECT_EQ(s.readI8(), -2);
  EXPECT_EQ(s.readU16(), 0xBEEF);
  EXPECT_EQ(s.readI16(), -2);
  EXPECT_EQ(s.readU32(), 0xA1B2C3D4u);
  EXPECT_EQ(s.readI32(), -3);
  EXPECT_EQ(s.readF32(), 1.5f);
  EXPECT_EQ(s.readF64(), 1.0);
  QString text("stale");
  EXPECT_TRUE(s.readQString(text));
  EXPECT_EQ(text, QString("Ab"));
  EXPECT_TRUE(s.readQString(text));
  EXPECT_TRUE(text.isNull());
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(s.atEnd());
}

// The test case writer and the stream agree on every layout they share.
TEST(DataStream, AgreesWithTheTestCaseWriter) {
  Case_Writer w;
  w.u8(7).i16(-300).u32(70000).i32(-70000).f32(3.25e-7f).qstring("pcl").name("port 1");
  ReadFixture f(w.bytes());
  Data_Stream& s = f.stream;
  EXPECT_EQ(s.readU8(), 7);
  EXPECT_EQ(s.readI16(), -300);
  EXPECT_EQ(s.readU32(), 70000u);
  EXPECT_EQ(s.readI32(), -70000);
  EXPECT_EQ(s.readF32(), 3.25e-7f);
  QString text;
  EXPECT_TRUE(s.readQString(text));
  EXPECT_EQ(text, QString("pcl"));
  char name[257];
  uint32_t stored = 0;
  EXPECT_TRUE(s.readName(name, sizeof name, &stored));
  EXPECT_EQ(stored, 256u);
  EXPECT_STREQ(name, "port 1");
  EXPECT_TRUE(s.atEnd());
  EXPECT_TRUE(s.ok());
}

// A name longer than its field keeps the first fieldSize - 1 bytes, is
// terminated, and the rest of the stored bytes are skipped so that the
// next value is read from the right place.
TEST(DataStream, NameIsBoundedToItsField) {
  Case_Writer w;
  std::string longName(300, 'x');
  longName[0] = 'A';
  w.name(longName, 300).u16(0x1234);
  ReadFixture f(w.bytes());
  char field[8];
  std::memset(field, '#', sizeof field);
  EXPECT_TRUE(f.stream.readName(field, sizeof field));
  EXPECT_STREQ(field, "Axxxxxx");
  EXPECT_EQ(f.stream.readU16(), 0x1234);
  EXPECT_TRUE(f.stream.ok());
}

TEST(DataStream, NameCountBeyondTheFileFails) {
  Case_Writer w;
  w.u32(1000).u8('a').u8('b');
  ReadFixture f(w.bytes());
  char field[257];
  EXPECT_FALSE(f.stream.readName(field, sizeof field));
  EXPECT_FALSE(f.stream.ok());
  EXPECT_STREQ(field, "");
}

TEST(DataStream, QStringWithOddOrOversizedCountFails) {
  for (uint32_t count : {3u, 0x7FFFFFF0u}) {
    Case_Writer w;
    w.u32(count).u16('a').u16('b');
    ReadFixture f(w.bytes());
    QString text;
    EXPECT_FALSE(f.stream.readQString(text)) << count;
    EXPECT_FALSE(f.stream.ok()) << count;
  }
}

// Reads past the end mark the stream failed and yield zero; they never
// return bytes of a previous value.
TEST(DataStream, ReadPastTheEndFailsAndYieldsZero) {
  ReadFixture f({0x01, 0x02, 0x03});
  EXPECT_EQ(f.stream.readU16(), 0x0102);
  EXPECT_TRUE(f.stream.ok());
  EXPECT_EQ(f.stream.readI32(), 0);
  EXPECT_FALSE(f.stream.ok());
  EXPECT_EQ(f.stream.readF32(), 0.0f);
  EXPECT_EQ(f.stream.remaining(), 0);
}

TEST(DataStream, SkipBeyondTheEndFails) {
  ReadFixture f({1, 2, 3, 4});
  EXPECT_TRUE(f.stream.skip(2));
  EXPECT_FALSE(f.stream.skip(5));
  EXPECT_FALSE(f.stream.ok());
  ReadFixture g({1, 2});
  EXPECT_FALSE(g.stream.skip(-1));
}

// The probe of optional sub-records: a matching byte is consumed, any other
// byte is stepped back over, and the end of the stream is not an error.
TEST(DataStream, ProbeStepsBackUnlessTheTagMatches) {
  ReadFixture f({0x7E, 0x21, 0x05});
  Data_Stream& s = f.stream;
  EXPECT_TRUE(s.probe(0x7E));
  EXPECT_EQ(s.pos(), 1);
  EXPECT_FALSE(s.probe(0x7E));
  EXPECT_EQ(s.pos(), 1);
  EXPECT_EQ(s.peek(), 0x21);
  EXPECT_EQ(s.pos(), 1);
  EXPECT_EQ(s.readU8(), 0x21);
  EXPECT_EQ(s.readU8(), 0x05);
  EXPECT_FALSE(s.probe(0x05));
  EXPECT_EQ(s.peek(), -1);
  EXPECT_TRUE(s.ok());
}

// Raw blocks keep the native byte order of the machine and are not framed.
TEST(DataStream, RawBlocksKeepNativeByteOrder) {
  QByteArray out;
  QBuffer buffer(&out);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  const float values[3] = {1.0f, -2.5f, 1e-30f};
  Data_Stream s(&buffer);
  ASSERT_TRUE(s.writeRawBlock(values, sizeof values));
  ASSERT_EQ(out.size(), int(sizeof values));
  EXPECT_EQ(std::memcmp(out.constData(), values, sizeof values), 0);
  ASSERT_TRUE(s.seek(0));
  float back[3] = {0, 0, 0};
  EXPECT_TRUE(s.readRawBlock(back, sizeof back));
  EXPECT_EQ(std::memcmp(back, values, sizeof values), 0);
  EXPECT_FALSE(s.readRawBlock(back, 4));
  EXPECT_FALSE(s.ok());
}

TEST(DataStream, FilesOpenTruncateAndReportMissing) {
  const QString path = "data_stream_test.bin";
  {
    Data_Stream s;
    ASSERT_TRUE(s.openWrite(path));
    s.writeU32(0xCAFEBABEu);
    s.writeF32(2.0f);
  }
  Data_Stream r;
  ASSERT_TRUE(r.openRead(path));
  EXPECT_EQ(r.size(), 8);
  EXPECT_EQ(r.readU32(), 0xCAFEBABEu);
  EXPECT_EQ(r.readF32(), 2.0f);
  r.close();
  EXPECT_FALSE(r.hasDevice());
  QFile::remove(path);
  Data_Stream missing;
  EXPECT_FALSE(missing.openRead("no_such_dir/none.pcf"));
  EXPECT_FALSE(missing.hasDevice());
  EXPECT_EQ(missing.readU8(), 0);
  EXPECT_FALSE(missing.ok());
}

// ---- failed writes ----

namespace {

std::vector<std::string> g_named;
void CollectNamed(const char* message) { g_named.push_back(message); }

// What the stream layer names while a case runs, from a clean start.
struct NamedFiles {
  NamedFiles() {
    g_named.clear();
    Data_Stream::ForgetFailedWrites();
    Data_Stream::SetWriteFailureReporter(CollectNamed);
  }
  ~NamedFiles() {
    Data_Stream::SetWriteFailureReporter(nullptr);
    Data_Stream::ForgetFailedWrites();
  }
};

// A result written one way; full tells the case that path is /dev/full,
// whose every write fails with ENOSPC.
struct WriteCase {
  const char* what;
  void (*write)(const QString& path, bool full);
  bool namedOnFull;  // false: nothing is named even when the writes fail
};

const WriteCase kWriteCases[] = {
    {"the stream's own file, closed",
     [](const QString& p, bool) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeU32(1u);
       s.close();
     },
     true},
    {"the stream's own file, ended by the destructor",
     [](const QString& p, bool) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeF64(2.0);
     },
     true},
    {"more than the file's buffer: the write itself fails",
     [](const QString& p, bool full) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       const std::vector<char> bytes(1 << 20, 'x');
       s.writeBytes(bytes.data(), bytes.size());
       EXPECT_EQ(s.ok(), !full);
     },
     true},
    {"a caller's file, the stream ends first",
     [](const QString& p, bool) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       {
         Data_Stream s(&file);
         s.writeI32(7);
       }
       file.close();
     },
     true},
    {"a caller's file that the caller closes before the stream ends",
     [](const QString& p, bool) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       Data_Stream s(&file);
       s.writeI32(7);
       file.close();
     },
     true},
    {"a file that stays open: FlushAllFiles names it, close does not again",
     [](const QString& p, bool full) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeU16(3);
       Data_Stream::FlushAllFiles();
       EXPECT_EQ(g_named.size(), full ? 1u : 0u);
       EXPECT_EQ(s.checkWrites(), !full);
       s.close();
     },
     true},
    {"two streams on one file: the file is named once",
     [](const QString& p, bool) {
       Data_Stream a, b;
       ASSERT_TRUE(a.openWrite(p));
       ASSERT_TRUE(b.openWrite(p));
       a.writeU8(1);
       b.writeU8(2);
     },
     true},
    {"the caller checks the writes itself (a checkpoint)",
     [](const QString& p, bool full) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       Data_Stream s(&file);
       s.setCallerChecksWrites();
       s.writeI32(7);
       EXPECT_EQ(s.checkWrites(), !full);
     },
     false},
    {"a caller's file opened to read and write, only read",
     [](const QString& p, bool) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::ReadWrite));
       Data_Stream s(&file);
       s.peek();
     },
     false},
};

}  // namespace

TEST(DataStream, FailedWritesAreNamedOnceAndRemembered) {
  const QString regular = "data_stream_write_case.bin";
  for (const WriteCase& c : kWriteCases) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (full ? " on /dev/full" : " on a regular file"));
      const QString path = full ? QString("/dev/full") : regular;
      NamedFiles named;
      c.write(path, full);
      if (full && c.namedOnFull) {
        ASSERT_EQ(g_named.size(), 1u);
        EXPECT_EQ(g_named[0], "VEXO Solver cannot write file /dev/full: No space left on device\n");
        EXPECT_EQ(Data_Stream::FailedWrites(), std::vector<std::string>{"/dev/full"});
      } else {
        EXPECT_TRUE(g_named.empty()) << (g_named.empty() ? "" : g_named[0]);
        EXPECT_TRUE(Data_Stream::FailedWrites().empty());
      }
      QFile::remove(regular);
    }
  }
}

// Without a reporter nothing is printed, and the failure is still
// remembered (the case builder and the workers set none).
TEST(DataStream, FailedWriteWithoutReporterIsRemembered) {
  Data_Stream::ForgetFailedWrites();
  testing::internal::CaptureStdout();
  {
    Data_Stream s;
    ASSERT_TRUE(s.openWrite("/dev/full"));
    s.writeU32(1u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Data_Stream::FailedWrites(), std::vector<std::string>{"/dev/full"});
  Data_Stream::ForgetFailedWrites();
}

// ---- values that are not finite numbers ----

namespace {

// A result written one way; named: the file is named once as holding
// values that are not finite numbers.
struct NonFiniteCase {
  const char* what;
  void (*write)(const QString& path);
  bool named;
};

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const NonFiniteCase kNonFiniteCases[] = {
    {"finite floats and doubles",
     [](const QString& p) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeF32(std::numeric_limits<float>::max());
       s.writeF32(std::numeric_limits<float>::denorm_min());
       s.writeF64(-1e300);
       const float block[3] = {0.0f, -0.0f, 1.0f};
       s.writeRawFloats(block, 3);
     },
     false},
    {"a NaN float", [](const QString& p) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeF32(1.0f);
       s.writeF32(kNan);
     },
     true},
    {"a negative infinity double", [](const QString& p) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeF64(-std::numeric_limits<double>::infinity());
     },
     true},
    {"an infinity in a raw block of floats", [](const QString& p) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       const float block[4] = {1.0f, 2.0f, kInf, 3.0f};
       s.writeRawFloats(block, 4);
     },
     true},
    {"many NaN values, a caller's file: named once", [](const QString& p) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       Data_Stream s(&file);
       for (int i = 0; i < 100; ++i) s.writeF32(kNan);
       Data_Stream::FlushAllFiles();
       s.checkWrites();
     },
     true},
    {"a NaN in a raw block of bytes (not result values)", [](const QString& p) {
       Data_Stream s;
       ASSERT_TRUE(s.openWrite(p));
       s.writeRawBlock(&kNan, sizeof kNan);
     },
     false},
    {"a NaN in a checkpoint (the caller checks the file)", [](const QString& p) {
       QFile file(p);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       Data_Stream s(&file);
       s.setCallerChecksWrites();
       s.writeF32(kNan);
     },
     false},
};

}  // namespace

TEST(DataStream, ResultFilesWithNonFiniteValuesAreNamedOnce) {
  const QString path = "data_stream_nonfinite_case.bin";
  for (const NonFiniteCase& c : kNonFiniteCases) {
    SCOPED_TRACE(c.what);
    NamedFiles named;
    c.write(path);
    if (c.named) {
      ASSERT_EQ(g_named.size(), 1u);
      EXPECT_EQ(g_named[0], "VEXO Solver result file data_stream_nonfinite_case.bin holds values that are not "
                            "finite numbers (NaN or infinity): its results are not valid\n");
      EXPECT_EQ(Data_Stream::NonFiniteFiles(), std::vector<std::string>{path.toStdString()});
    } else {
      EXPECT_TRUE(g_named.empty()) << (g_named.empty() ? "" : g_named[0]);
      EXPECT_TRUE(Data_Stream::NonFiniteFiles().empty());
    }
    // The file's bytes are all written: it is not a failed write.
    EXPECT_TRUE(Data_Stream::FailedWrites().empty());
    QFile::remove(path);
  }
}

// A NaN in a buffer in memory (a checkpoint being built) names nothing.
TEST(DataStream, NonFiniteValuesInMemoryAreNotNamed) {
  NamedFiles named;
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  {
    Data_Stream s(&buffer);
    s.writeF32(kNan);
  }
  EXPECT_TRUE(g_named.empty());
  EXPECT_TRUE(Data_Stream::NonFiniteFiles().empty());
}
