// The stream layer of the case file and of every binary result file.
//
// A Data_Stream is a QDataStream in the Qt 3 layout (QDataStream::Qt_3_3):
// big-endian numbers, floats as four bytes, doubles as eight, QString as a
// u32 byte count and UTF-16 big-endian text.  On top of the plain value
// operators it offers what the case records need:
//   * bounded name reads: a u32 count and that many bytes, of which at most
//     the field's size less one are kept (the rest is skipped) and the
//     field is always terminated;
//   * the one-byte probe of optional sub-records: read one byte and step
//     back over it unless it is the awaited tag;
//   * raw blocks in native (little-endian) byte order for checkpoints,
//     transferred in pieces below 2 GiB.
//
// Every read that runs past the end of the device marks the stream as
// failed (ok() turns false) and yields zero; callers check ok() and
// remaining() before trusting counts from the file.
//
// A stream that writes to a file notices when the file's bytes did not all
// reach the system: the stream status WriteFailed, a short write, a failed
// flush or a write error of the file.  It looks when it is closed or
// unbound (close(), the destructor) and whenever FlushAllFiles hands its
// buffer to the system.  The file is then named once through the failure
// reporter and remembered for the rest of the process (FailedWrites).
// A file given a float or double that is not a finite number (NaN or an
// infinity) is named the same way when it is looked at, and remembered
// apart (NonFiniteFiles): its results are not valid.
#pragma once

#include <QDataStream>
#include <QFile>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Data_Stream {
 public:
  Data_Stream();
  // Binds to a device owned by the caller (a QFile, a QBuffer ...).
  explicit Data_Stream(QIODevice* device);
  ~Data_Stream();
  Data_Stream(const Data_Stream&) = delete;
  Data_Stream& operator=(const Data_Stream&) = delete;

  // Opens a file owned by the stream; false when it cannot be opened (for
  // reading also when it is not a regular file: a FIFO, a device, a folder).
  bool openRead(const QString& path);
  bool openWrite(const QString& path);  // truncates
  void close();

  bool hasDevice() const { return device_ != nullptr; }
  QIODevice* device() const { return device_; }
  QDataStream& qt() { return stream_; }

  // False once a read ran past the end or a write failed.
  bool ok() const { return stream_.status() == QDataStream::Ok && !failed_; }
  bool atEnd() const;
  int64_t pos() const;
  int64_t size() const;
  // Bytes left between the position and the end (0 without a device).
  int64_t remaining() const;
  bool seek(int64_t position);

  // ---- values, big-endian ----
  uint8_t readU8();
  int8_t readI8();
  uint16_t readU16();
  int16_t readI16();
  uint32_t readU32();
  int32_t readI32();
  float readF32();
  double readF64();
  // Skips n bytes; fails (and stops at the end) when fewer remain.
  bool skip(int64_t n);

  // u32 count and bytes.  Keeps at most fieldSize - 1 bytes, always writes
  // the terminating zero, skips the excess.  A null-string count
  // (0xFFFFFFFF) reads as an empty name.  Fails when the count exceeds the
  // bytes left in the stream.  storedCount receives the count as read.
  bool readName(char* field, std::size_t fieldSize, uint32_t* storedCount = nullptr);
  // QString in the Qt 3 layout; fails on a count that is odd or exceeds
  // the bytes left.
  bool readQString(QString& text);

  // Reads one byte; true (byte consumed) when it equals tag, otherwise the
  // stream steps back over it.  At the end of the stream: false, nothing
  // consumed, the stream stays good.
  bool probe(uint8_t tag);
  // The next byte without consuming it, or -1 at the end.
  int peek();

  void writeU8(uint8_t v);
  void writeI8(int8_t v);
  void writeU16(uint16_t v);
  void writeI16(int16_t v);
  void writeU32(uint32_t v);
  void writeI32(int32_t v);
  void writeF32(float v);
  void writeF64(double v);
  // u32 fieldSize, then the text zero-padded (or cut) to fieldSize bytes.
  void writeName(const char* text, std::size_t fieldSize);
  void writeQString(const QString& text);
  void writeBytes(const void* data, std::size_t n);

  // ---- raw blocks in native byte order, split below 2 GiB ----
  bool writeRawBlock(const void* data, std::size_t bytes);
  // A raw block of result values: also looks for values that are not
  // finite numbers.
  bool writeRawFloats(const float* values, std::size_t count);
  bool readRawBlock(void* data, std::size_t bytes);

  // Hands to the system what every stream of this process has written to
  // a file so far (the files' buffers), so that a process killed after
  // this call leaves those bytes on disk.  A checkpoint calls it before
  // it records positions in the result files.  A file whose bytes do not
  // all arrive is reported as a failed write.
  static void FlushAllFiles();

  // ---- failed writes ----
  // Hands the file's buffer to the system (when it is open for writing)
  // and reports a failed write of this stream, once; false when a write
  // of this stream failed.  close() calls it.
  bool checkWrites();
  // The owner checks and reports the writes of this stream itself (the
  // checkpoint files): a failure is neither named nor remembered here.
  void setCallerChecksWrites() { callerChecks_ = true; }
  // Receives the message that names a file whose writes failed; null (the
  // default) reports nothing, the failure is still remembered.
  using WriteFailureReporter = void (*)(const char* message);
  static void SetWriteFailureReporter(WriteFailureReporter report);
  // Remembers path as a file whose writes failed and hands message to the
  // reporter; a path already remembered is neither named nor added again.
  // For result files written outside the stream layer as well.
  static void ReportFailedWrite(const std::string& path, const std::string& message);
  // The files whose writes failed in this process, in the order noticed.
  static std::vector<std::string> FailedWrites();
  static void ForgetFailedWrites();
  // The result files given a value that is not a finite number, in the
  // order noticed (each named once); ForgetFailedWrites forgets them too.
  static std::vector<std::string> NonFiniteFiles();
  // Names path once as a result file holding a value that is not a finite
  // number and remembers it (NonFiniteFiles), for result files written
  // outside the stream layer as well.
  static void ReportNonFiniteFile(const std::string& path);

  // Largest piece of one raw transfer.
  static constexpr std::size_t kRawPieceBytes = std::size_t(1) << 30;

 private:
  void bind(QIODevice* device);
  bool need(int64_t n);

  std::unique_ptr<QFile> file_;
  // Size of a file the stream opened for reading, taken once at the open
  // (asking the file costs a system call, and remaining() is asked before
  // every value); -1 for other devices, whose size is asked each time.
  int64_t readSize_ = -1;
  QIODevice* device_ = nullptr;
  QPointer<QIODevice> guard_;  // null once the caller's device is gone
  QDataStream stream_;
  bool failed_ = false;
  bool wrote_ = false;         // bound to a writable device or written to
  bool writeFailed_ = false;   // a short write or a failed flush
  bool callerChecks_ = false;
  bool writeFailureSeen_ = false;
  bool nonFinite_ = false;     // a value written was NaN or an infinity
  bool nonFiniteSeen_ = false;
};
