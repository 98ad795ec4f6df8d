#include "Data_Stream.h"

#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Every live stream of the process, for FlushAllFiles.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::set<Data_Stream*>& Registry() {
  static std::set<Data_Stream*> r;
  return r;
}

// The files whose writes failed.  Never destroyed: a stream that is a
// static object may still report while the program ends.
struct FailedFiles {
  std::mutex lock;
  std::vector<std::string> paths;
  std::vector<std::string> nonFinite;
  Data_Stream::WriteFailureReporter report = nullptr;
};
FailedFiles& Failed() {
  static FailedFiles* f = new FailedFiles;
  return *f;
}

}  // namespace

void Data_Stream::SetWriteFailureReporter(WriteFailureReporter report) {
  std::lock_guard<std::mutex> lock(Failed().lock);
  Failed().report = report;
}

void Data_Stream::ReportFailedWrite(const std::string& path, const std::string& message) {
  FailedFiles& f = Failed();
  std::lock_guard<std::mutex> lock(f.lock);
  if (std::find(f.paths.begin(), f.paths.end(), path) != f.paths.end()) return;
  f.paths.push_back(path);
  if (f.report) f.report(message.c_str());
}

std::vector<std::string> Data_Stream::FailedWrites() {
  std::lock_guard<std::mutex> lock(Failed().lock);
  return Failed().paths;
}

void Data_Stream::ForgetFailedWrites() {
  std::lock_guard<std::mutex> lock(Failed().lock);
  Failed().paths.clear();
  Failed().nonFinite.clear();
}

std::vector<std::string> Data_Stream::NonFiniteFiles() {
  std::lock_guard<std::mutex> lock(Failed().lock);
  return Failed().nonFinite;
}

void Data_Stream::ReportNonFiniteFile(const std::string& path) {
  FailedFiles& f = Failed();
  std::lock_guard<std::mutex> lock(f.lock);
  if (std::find(f.nonFinite.begin(), f.nonFinite.end(), path) != f.nonFinite.end()) return;
  f.nonFinite.push_back(path);
  const std::string message = "VEXO Solver result file " + path +
                              " holds values that are not finite numbers (NaN or infinity): its "
                              "results are not valid\n";
  if (f.report) f.report(message.c_str());
}

Data_Stream::Data_Stream() {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().insert(this);
}

Data_Stream::Data_Stream(QIODevice* device) : Data_Stream() { bind(device); }

Data_Stream::~Data_Stream() {
  close();
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().erase(this);
}

void Data_Stream::FlushAllFiles() {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (Data_Stream* s : Registry()) {
    QFileDevice* f = qobject_cast<QFileDevice*>(s->guard_.data());
    if (f && f->isOpen() && (f->openMode() & QIODevice::WriteOnly)) {
      if (!f->flush()) s->writeFailed_ = true;
      s->checkWrites();
    }
  }
}

bool Data_Stream::checkWrites() {
  QFileDevice* f = qobject_cast<QFileDevice*>(guard_.data());
  // A result file with a NaN or an infinity is named whether or not its
  // bytes arrived; checkpoint files (their owner checks them) are not
  // result files.
  if (f && nonFinite_ && !nonFiniteSeen_ && !callerChecks_) {
    nonFiniteSeen_ = true;
    ReportNonFiniteFile(f->fileName().toLocal8Bit().toStdString());
  }
  if (writeFailureSeen_) return false;
  if (!f) return true;  // a buffer in memory loses nothing on disk
  const bool writable = f->isOpen() && (f->openMode() & QIODevice::WriteOnly);
  if (!wrote_ && !writable) return true;
  if (writable && !f->flush()) writeFailed_ = true;
  // The file keeps the error of a failed flush after its owner closed it.
  const QFileDevice::FileError e = f->error();
  const bool fileFailed = e == QFileDevice::WriteError || e == QFileDevice::ResourceError;
  if (!writeFailed_ && !fileFailed && stream_.status() != QDataStream::WriteFailed) return true;
  writeFailureSeen_ = true;
  if (callerChecks_) return false;
  std::string reason = e != QFileDevice::NoError ? f->errorString().toLocal8Bit().toStdString() : "";
  if (reason.empty()) reason = "not every byte was written";
  const std::string path = f->fileName().toLocal8Bit().toStdString();
  ReportFailedWrite(path, "VEXO Solver cannot write file " + path + ": " + reason + "\n");
  return false;
}

void Data_Stream::bind(QIODevice* device) {
  readSize_ = -1;
  device_ = device;
  guard_ = device;
  stream_.setDevice(device);
  stream_.setVersion(QDataStream::Qt_3_3);
  stream_.setByteOrder(QDataStream::BigEndian);
  stream_.resetStatus();
  failed_ = false;
  wrote_ = device && (device->openMode() & QIODevice::WriteOnly);
  writeFailed_ = false;
  writeFailureSeen_ = false;
  nonFinite_ = false;
  nonFiniteSeen_ = false;
}

bool Data_Stream::openRead(const QString& path) {
  close();
  // Only a regular file: opening a FIFO would wait for a writer, and a
  // device never ends.
  if (!QFileInfo(path).isFile()) return false;
  file_ = std::make_unique<QFile>(path);
  if (!file_->open(QIODevice::ReadOnly)) {
    file_.reset();
    return false;
  }
  bind(file_.get());
  readSize_ = file_->size();
  return true;
}

bool Data_Stream::openWrite(const QString& path) {
  close();
  file_ = std::make_unique<QFile>(path);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file_.reset();
    return false;
  }
  bind(file_.get());
  return true;
}

void Data_Stream::close() {
  if (device_) checkWrites();
  stream_.setDevice(nullptr);
  if (file_) {
    file_->close();
    file_.reset();
  }
  device_ = nullptr;
  guard_ = nullptr;
  readSize_ = -1;
}

bool Data_Stream::atEnd() const { return !device_ || device_->atEnd(); }

int64_t Data_Stream::pos() const { return device_ ? device_->pos() : 0; }

int64_t Data_Stream::size() const {
  if (!device_) return 0;
  return readSize_ >= 0 ? readSize_ : device_->size();
}

int64_t Data_Stream::remaining() const {
  if (!device_) return 0;
  int64_t left = size() - device_->pos();
  return left > 0 ? left : 0;
}

bool Data_Stream::seek(int64_t position) { return device_ && device_->seek(position); }

bool Data_Stream::need(int64_t n) {
  if (!device_ || remaining() < n) {
    failed_ = true;
    if (device_) device_->seek(size());
    return false;
  }
  return true;
}

uint8_t Data_Stream::readU8() {
  if (!need(1)) return 0;
  quint8 v = 0;
  stream_ >> v;
  return v;
}

int8_t Data_Stream::readI8() {
  if (!need(1)) return 0;
  qint8 v = 0;
  stream_ >> v;
  return v;
}

uint16_t Data_Stream::readU16() {
  if (!need(2)) return 0;
  quint16 v = 0;
  stream_ >> v;
  return v;
}

int16_t Data_Stream::readI16() {
  if (!need(2)) return 0;
  qint16 v = 0;
  stream_ >> v;
  return v;
}

uint32_t Data_Stream::readU32() {
  if (!need(4)) return 0;
  quint32 v = 0;
  stream_ >> v;
  return v;
}

int32_t Data_Stream::readI32() {
  if (!need(4)) return 0;
  qint32 v = 0;
  stream_ >> v;
  return v;
}

float Data_Stream::readF32() {
  if (!need(4)) return 0.0f;
  float v = 0.0f;
  stream_ >> v;
  return v;
}

double Data_Stream::readF64() {
  if (!need(8)) return 0.0;
  double v = 0.0;
  stream_ >> v;
  return v;
}

bool Data_Stream::skip(int64_t n) {
  if (n < 0 || !need(n)) return false;
  return device_->seek(device_->pos() + n);
}

bool Data_Stream::readName(char* field, std::size_t fieldSize, uint32_t* storedCount) {
  if (fieldSize > 0) field[0] = '\0';
  uint32_t count = readU32();
  if (storedCount) *storedCount = count;
  if (!ok()) return false;
  if (count == 0xFFFFFFFFu) return true;
  if (int64_t(count) > remaining()) {
    failed_ = true;
    return false;
  }
  std::size_t keep = fieldSize > 0 ? std::min<std::size_t>(count, fieldSize - 1) : 0;
  if (keep > 0 && stream_.readRawData(field, int(keep)) != int(keep)) {
    failed_ = true;
    field[0] = '\0';
    return false;
  }
  if (fieldSize > 0) field[keep] = '\0';
  return skip(int64_t(count) - int64_t(keep));
}

bool Data_Stream::readQString(QString& text) {
  text = QString();
  uint32_t count = readU32();
  if (!ok()) return false;
  if (count == 0xFFFFFFFFu) return true;
  if ((count & 1u) != 0 || int64_t(count) > remaining()) {
    failed_ = true;
    return false;
  }
  std::vector<char> bytes(count);
  if (count > 0 && stream_.readRawData(bytes.data(), int(count)) != int(count)) {
    failed_ = true;
    return false;
  }
  text.resize(int(count / 2));
  for (uint32_t i = 0; i < count / 2; ++i) {
    ushort unit = ushort((uchar(bytes[2 * i]) << 8) | uchar(bytes[2 * i + 1]));
    text[int(i)] = QChar(unit);
  }
  return true;
}

bool Data_Stream::probe(uint8_t tag) {
  if (!device_ || remaining() < 1) return false;
  quint8 v = 0;
  stream_ >> v;
  if (v == tag) return true;
  device_->seek(device_->pos() - 1);
  return false;
}

int Data_Stream::peek() {
  if (!device_ || remaining() < 1) return -1;
  char c = 0;
  if (device_->peek(&c, 1) != 1) return -1;
  return uchar(c);
}

void Data_Stream::writeU8(uint8_t v) { wrote_ = true; stream_ << quint8(v); }
void Data_Stream::writeI8(int8_t v) { wrote_ = true; stream_ << qint8(v); }
void Data_Stream::writeU16(uint16_t v) { wrote_ = true; stream_ << quint16(v); }
void Data_Stream::writeI16(int16_t v) { wrote_ = true; stream_ << qint16(v); }
void Data_Stream::writeU32(uint32_t v) { wrote_ = true; stream_ << quint32(v); }
void Data_Stream::writeI32(int32_t v) { wrote_ = true; stream_ << qint32(v); }
void Data_Stream::writeF32(float v) {
  wrote_ = true;
  if (!std::isfinite(v)) nonFinite_ = true;
  stream_ << v;
}
void Data_Stream::writeF64(double v) {
  wrote_ = true;
  if (!std::isfinite(v)) nonFinite_ = true;
  stream_ << v;
}

void Data_Stream::writeName(const char* text, std::size_t fieldSize) {
  std::vector<char> bytes(fieldSize, '\0');
  if (text) {
    std::size_t n = std::min(std::strlen(text), fieldSize);
    std::memcpy(bytes.data(), text, n);
  }
  writeU32(uint32_t(fieldSize));
  writeBytes(bytes.data(), fieldSize);
}

void Data_Stream::writeQString(const QString& text) {
  if (text.isNull()) {
    writeU32(0xFFFFFFFFu);
    return;
  }
  writeU32(uint32_t(text.size()) * 2u);
  for (QChar c : text) writeU16(c.unicode());
}

void Data_Stream::writeBytes(const void* data, std::size_t n) {
  wrote_ = true;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    std::size_t piece = std::min(n, kRawPieceBytes);
    if (stream_.writeRawData(p, int(piece)) != int(piece)) {
      failed_ = true;
      writeFailed_ = true;
      return;
    }
    p += piece;
    n -= piece;
  }
}

bool Data_Stream::writeRawBlock(const void* data, std::size_t bytes) {
  writeBytes(data, bytes);
  return ok();
}

bool Data_Stream::writeRawFloats(const float* values, std::size_t count) {
  if (!nonFinite_)
    for (std::size_t i = 0; i < count; ++i)
      if (!std::isfinite(values[i])) {
        nonFinite_ = true;
        break;
      }
  return writeRawBlock(values, count * sizeof(float));
}

bool Data_Stream::readRawBlock(void* data, std::size_t bytes) {
  if (!need(int64_t(bytes))) return false;
  char* p = static_cast<char*>(data);
  while (bytes > 0) {
    std::size_t piece = std::min(bytes, kRawPieceBytes);
    if (stream_.readRawData(p, int(piece)) != int(piece)) {
      failed_ = true;
      return false;
    }
    p += piece;
    bytes -= piece;
  }
  return true;
}
