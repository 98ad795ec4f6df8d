// The trailer of the checkpoint files: a mark, the step the file holds and
// a hash of the data and that step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Resume_Files.h"

namespace {

// Seals a finished checkpoint file with a trailer and later tells from it whether the file is
// still whole. Appending streams the file through a running hash, feeds in the step bytes, then
// writes mark, step and hash behind the data. Checking repeats that sequence over everything
// before the trailer and compares the results, so both sides must feed the hash in the same order.
// Reading the step alone looks at the last bytes and leaves the hash untested.
constexpr char kMagic[8] = {'V', 'X', 'C', 'H', 'E', 'C', 'K', '2'};
// The mark of the earlier trailer, which held no step (8 + 8 bytes).
constexpr char kMagicWithoutStep[8] = {'V', 'X', 'C', 'H', 'E', 'C', 'K', '1'};
// With the 8 hash bytes these must add up to Resume_ChecksumBytes: mark at offset 0, step at 8,
// hash at 16, 24 in all.
constexpr int kMarkBytes = 8, kStepBytes = 8;
constexpr std::uint64_t kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;

// FNV-1a over 64-bit little-endian words, then the tail bytes, and the
// length last.
struct Hasher {
  std::uint64_t h = kBasis;
  std::uint64_t length = 0;
  unsigned char pending[8];
  int held = 0;
  void word(std::uint64_t w) { h = (h ^ w) * kPrime; }
  // Gives the same hash however the bytes are split over calls, because an incomplete word waits
  // in pending. With 20 data bytes and then the 8 step bytes, two words are mixed and 4 bytes
  // held; the next call completes a third word and leaves 4 again.
  void add(const unsigned char* p, std::size_t n) {
    length += n;
    while (n > 0 && held > 0 && held < 8) {
      pending[held++] = *p++;
      --n;
      if (held == 8) {
        std::uint64_t w;
        std::memcpy(&w, pending, 8);
        word(w);
        held = 0;
      }
    }
    for (; n >= 8; n -= 8, p += 8) {
      std::uint64_t w;
      // memcpy because p need not be aligned for a 64-bit load once pending bytes have been topped
      // up.
      std::memcpy(&w, p, 8);
      word(w);
    }
    for (; n > 0; --n) pending[held++] = *p++;
  }
  // Changes h, so it is called once, after the last add. In the example above it mixes the 4 held
  // bytes singly and then the length, 28.
  std::uint64_t done() {
    for (int i = 0; i < held; ++i) h = (h ^ pending[i]) * kPrime;
    word(length);
    return h;
  }
};

// Hashes exactly the given number of bytes from the descriptor's current offset and leaves the
// offset behind them. A short read just shortens that round; an end of file before the count is
// reached is a failure.
bool readAll(int fd, std::uint64_t bytes, Hasher& hash) {
  std::vector<unsigned char> buffer(std::size_t(1) << 20);
  while (bytes > 0) {
    const std::size_t want = bytes < buffer.size() ? std::size_t(bytes) : buffer.size();
    const ssize_t got = ::read(fd, buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    hash.add(buffer.data(), std::size_t(got));
    bytes -= std::uint64_t(got);
  }
  return true;
}

bool writeAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= std::size_t(put);
  }
  return true;
}

}  // namespace

// The file must already exist, and a symbolic link as the last path component is refused. Call it
// once per file: a second call would hash the first trailer as data.
bool Resume_AppendChecksum(const std::string& path, std::int64_t step) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  Hasher hash;
  ok = ok && readAll(fd, std::uint64_t(st.st_size), hash);
  unsigned char trailer[Resume_ChecksumBytes];
  std::memcpy(trailer, kMagic, kMarkBytes);
  // Shifting fixes the byte order whatever the machine's own: step 300 (0x012C) is stored as 2C 01
  // and six zero bytes.
  for (int b = 0; b < kStepBytes; ++b)
    trailer[kMarkBytes + b] = static_cast<unsigned char>(std::uint64_t(step) >> (8 * b));
  // The step is part of what the hash covers.
  hash.add(trailer + kMarkBytes, kStepBytes);
  const std::uint64_t h = hash.done();
  for (int b = 0; b < 8; ++b) trailer[kMarkBytes + kStepBytes + b] = static_cast<unsigned char>(h >> (8 * b));
  ok = ok && ::lseek(fd, st.st_size, SEEK_SET) == st.st_size && writeAll(fd, trailer, sizeof trailer);
  // fsync and close stand before "&& ok" so that both run even after an earlier failure; their own
  // errors also make the result false.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

namespace {

// The trailer's step as written (little-endian).
std::int64_t StepOf(const unsigned char* trailer) {
  std::uint64_t v = 0;
  // Each byte is widened before the shift, since shifting a promoted int by 32 or more is
  // undefined. Eight FF bytes come back as -1.
  for (int b = 0; b < kStepBytes; ++b) v |= std::uint64_t(trailer[kMarkBytes + b]) << (8 * b);
  return std::int64_t(v);
}

// True when the file ends with the earlier trailer (its mark 16 bytes
// before the end).
bool EndsWithStepless(const std::string& path) {
  struct stat st;
  // The 16-byte minimum also keeps the pread offset below from going negative.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char mark[kMarkBytes];
  const bool got = ::pread(fd, mark, sizeof mark, st.st_size - 16) == ssize_t(sizeof mark);
  ::close(fd);
  return got && std::memcmp(mark, kMagicWithoutStep, kMarkBytes) == 0;
}

const char* const kWithoutStep =
    "it was written in the earlier checkpoint format, which does not record its step";

// Reads the last bytes of a regular file into trailer; false, with *why
// set, when there is no trailer to read.
bool ReadTrailer(const std::string& path, unsigned char (&trailer)[Resume_ChecksumBytes], off_t* size,
                 std::string* why) {
  auto refuse = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return refuse("the file does not exist");
  if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
  if (st.st_size < Resume_ChecksumBytes) return refuse("the file is too short to hold its checksum");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse("the file cannot be opened");
  // A file of exactly 24 bytes passes the size test and is read from offset 0: a trailer over
  // empty data.
  const ssize_t got = ::pread(fd, trailer, sizeof trailer, st.st_size - Resume_ChecksumBytes);
  ::close(fd);
  if (got != ssize_t(sizeof trailer)) return refuse("the file cannot be read whole");
  *size = st.st_size;
  return true;
}

}  // namespace

int Resume_FileStep(const std::string& path, std::int64_t* step, std::string* why) {
  unsigned char trailer[Resume_ChecksumBytes];
  off_t size = 0;
  const bool read = ReadTrailer(path, trailer, &size, why);
  // The current mark is tested first, so a current file is not searched for the older one. A
  // failed read still gets the older test, because a file of 16 to 23 bytes can hold that trailer
  // only. *step is set only when 1 is returned.
  if ((!read || std::memcmp(trailer, kMagic, kMarkBytes) != 0) && EndsWithStepless(path)) {
    if (why) *why = kWithoutStep;
    return -1;
  }
  if (!read) return 0;
  if (std::memcmp(trailer, kMagic, kMarkBytes) != 0) {
    if (why) *why = "the file does not end with its checksum (it was cut or not written whole)";
    return 0;
  }
  *step = StepOf(trailer);
  return 1;
}

bool Resume_CheckFile(const std::string& path, bool dropTrailer, std::string* why, std::int64_t* step) {
  auto refuse = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return refuse("the file does not exist");
  if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
  if (st.st_size < Resume_ChecksumBytes)
    return refuse(EndsWithStepless(path) ? kWithoutStep : "the file is too short to hold its checksum");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse("the file cannot be opened");
  // For a 1024-byte file this is 1000: the hash then covers 1008 bytes, data plus step, and
  // dropping the trailer cuts the file to 1000.
  const std::uint64_t data = std::uint64_t(st.st_size) - Resume_ChecksumBytes;
  Hasher hash;
  unsigned char trailer[Resume_ChecksumBytes];
  bool ok = readAll(fd, data, hash);
  // Continues at the offset where readAll stopped, which is where the trailer begins.
  ssize_t got = ok ? ::read(fd, trailer, sizeof trailer) : -1;
  ::close(fd);
  if (!ok || got != ssize_t(sizeof trailer)) return refuse("the file cannot be read whole");
  if (std::memcmp(trailer, kMagic, kMarkBytes) != 0) {
    if (EndsWithStepless(path)) return refuse(kWithoutStep);
    return refuse("the file does not end with its checksum (it was cut or not written whole)");
  }
  hash.add(trailer + kMarkBytes, kStepBytes);
  const std::uint64_t h = hash.done();
  for (int b = 0; b < 8; ++b)
    if (trailer[kMarkBytes + kStepBytes + b] != static_cast<unsigned char>(h >> (8 * b)))
      return refuse("its checksum does not match its data (the file was changed after it was written)");
  if (step) *step = StepOf(trailer);
  // Done last, once the hash has matched, so a refused file keeps its trailer. After the cut the
  // file would no longer pass this check.
  if (dropTrailer && ::truncate(path.c_str(), off_t(data)) != 0)
    return refuse("the checksum cannot be taken off the shipped copy");
  return true;
}
