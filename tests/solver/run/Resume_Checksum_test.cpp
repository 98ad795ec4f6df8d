/*
 * Builds small checkpoint files in a temporary directory, damages or ages them in known ways and
 * compares the verdicts of Resume_CheckFile and Resume_FileStep with predictions. A checkpoint is
 * made by writing plain data and letting Resume_AppendChecksum add the trailer, so the tests
 * exercise the real writer against the real readers. Besides the return value they look for a
 * fragment of the message in why, so rewording a message can break them. Each test has its own
 * directory and shares no state with the others.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "run/Resume_Files.h"

namespace {

std::vector<char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters here: rewriting a file with fewer bytes leaves no old tail. The stream closes
// on return, so the next reader sees all the bytes.
void writeBytes(const std::string& path, const std::vector<char>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(b.data(), std::streamsize(b.size()));
}

// A checkpoint file of n bytes with its trailer, holding step.
std::string checkpoint(const QTemporaryDir& dir, const char* name, std::size_t n, std::int64_t step = 29) {
  const std::string path = dir.path().toStdString() + "/" + name;
  std::vector<char> data(n);
  // The byte pattern runs 7, 138, 13, ... and repeats only after 256 bytes, since 131 is odd.
  // Neighbouring words therefore differ, and swapping two of them really changes the data.
  for (std::size_t i = 0; i < n; ++i) data[i] = char((i * 131 + 7) & 0xFF);
  writeBytes(path, data);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(Resume_AppendChecksum(path, step));
  EXPECT_EQ(bytesOf(path).size(), n + Resume_ChecksumBytes);
  return path;
}

TEST(ResumeChecksum, TheTrailerFindsEveryDamage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* what;
    std::size_t size;
    // A plain function pointer, so the lambdas capture nothing and get the path as an argument. An
    // ASSERT that fails inside one leaves the lambda, not the test.
    void (*damage)(const std::string& path);
    const char* why;  // empty: accepted
  };
  const Case cases[] = {
      {"whole", 1000, [](const std::string&) {}, ""},
      {"empty data", 0, [](const std::string&) {}, ""},
      {"odd size", 13, [](const std::string&) {}, ""},
      {"a flipped byte", 1000,
       [](const std::string& p) {
         auto b = bytesOf(p);
         // The length stays the same and the trailer is untouched, so the hash alone can reveal
         // the change.
         b[500] ^= 0x10;
         writeBytes(p, b);
       },
       "does not match"},
      {"a flipped byte of the hash", 1000,
       [](const std::string& p) {
         auto b = bytesOf(p);
         b[b.size() - 1] ^= 1;
         writeBytes(p, b);
       },
       "does not match"},
      {"one byte short", 1000,
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1000 + Resume_ChecksumBytes - 1), 0); },
       "does not end with its checksum"},
      {"bytes after it", 1000,
       [](const std::string& p) {
         auto b = bytesOf(p);
         // The trailer is intact but no longer at the very end, where it is looked for.
         b.insert(b.end(), 8, 'x');
         writeBytes(p, b);
       },
       "does not end with its checksum"},
      {"two words swapped", 64,
       [](const std::string& p) {
         auto b = bytesOf(p);
         // Swaps bytes 0-7 with 8-15. A plain sum of the words would stay equal, so this needs a
         // hash that depends on order.
         for (int i = 0; i < 8; ++i) std::swap(b[std::size_t(i)], b[std::size_t(8 + i)]);
         writeBytes(p, b);
       },
       "does not match"},
      {"a flipped byte of the step", 1000,
       [](const std::string& p) {
         auto b = bytesOf(p);
         // The step starts 8 bytes after the data, behind the mark. The expected mismatch shows
         // that the hash covers the step as well.
         b[1000 + 8] ^= 1;
         writeBytes(p, b);
       },
       "does not match"},
      {"too short", 1000, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 5), 0); }, "too short"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(k++) + ".dat";
    const std::string path = checkpoint(dir, name.c_str(), c.size);
    c.damage(path);
    std::string why;
    const bool ok = Resume_CheckFile(path, false, &why);
    if (*c.why == '\0') {
      EXPECT_TRUE(ok) << c.what << ": " << why;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
  }
}

TEST(ResumeChecksum, TheTrailerRecordsTheStepItHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::int64_t steps[] = {-1, 0, 29, 2147483646};
  int k = 0;
  for (std::int64_t step : steps) {
    const std::string name = "s" + std::to_string(k++) + ".dat";
    // k has already been advanced, so s0.dat holds 7 data bytes, s1.dat 14, and so on.
    const std::string path = checkpoint(dir, name.c_str(), std::size_t(k) * 7, step);
    std::int64_t held = 12345;
    std::string why;
    EXPECT_EQ(Resume_FileStep(path, &held, &why), 1) << why;
    EXPECT_EQ(held, step);
    // Reset to a value that is not among the steps, or the second reader could pass on the first
    // one's result.
    held = 12345;
    EXPECT_TRUE(Resume_CheckFile(path, false, &why, &held)) << why;
    EXPECT_EQ(held, step);
  }
}

// A file with the earlier trailer (8-byte mark and 8-byte hash, no step) is
// named as such by both readers, also when its data are empty; a file that
// ends otherwise is not taken for one.
TEST(ResumeChecksum, TheEarlierTrailerWithoutAStepIsNamed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (std::size_t n : {std::size_t(0), std::size_t(5), std::size_t(100)}) {
    const std::string path = dir.path().toStdString() + "/old" + std::to_string(n) + ".dat";
    std::vector<char> b(n, 'd');
    const char mark[8] = {'V', 'X', 'C', 'H', 'E', 'C', 'K', '1'};
    b.insert(b.end(), mark, mark + 8);
    // Filler, not a hash of the data: the format has to be recognised by its mark and named ahead
    // of any hash mismatch.
    b.insert(b.end(), 8, '\x5a');
    writeBytes(path, b);
    std::int64_t held = 0;
    std::string why;
    // Resume_FileStep gives 1 for a step it read, -1 for the earlier format and 0 for a cut or
    // absent file.
    EXPECT_EQ(Resume_FileStep(path, &held, &why), -1) << n;
    EXPECT_NE(why.find("earlier checkpoint format"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(Resume_CheckFile(path, false, &why));
    EXPECT_NE(why.find("earlier checkpoint format"), std::string::npos) << why;
  }
  const std::string cut = checkpoint(dir, "cut.dat", 100);
  ASSERT_EQ(::truncate(cut.c_str(), 100 + Resume_ChecksumBytes - 1), 0);
  std::int64_t held = 0;
  std::string why;
  EXPECT_EQ(Resume_FileStep(cut, &held, &why), 0);
  EXPECT_NE(why.find("does not end with its checksum"), std::string::npos) << why;
  EXPECT_EQ(Resume_FileStep(dir.path().toStdString() + "/none.dat", &held, &why), 0);
  EXPECT_NE(why.find("does not exist"), std::string::npos) << why;
}

TEST(ResumeChecksum, ACopyLosesItsTrailerTheKeptFileKeepsIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = checkpoint(dir, "a.dat", 100);
  std::string why;
  EXPECT_TRUE(Resume_CheckFile(path, false, &why)) << why;
  EXPECT_EQ(bytesOf(path).size(), 100u + Resume_ChecksumBytes);
  // With true the trailer is cut off after the check, leaving the 100 data bytes. This call must
  // come last, as the file then has no trailer to check.
  EXPECT_TRUE(Resume_CheckFile(path, true, &why)) << why;
  EXPECT_EQ(bytesOf(path).size(), 100u);
}

TEST(ResumeChecksum, OnlyARegularFileIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.path().toStdString() + "/fifo.dat";
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang. The file type
  // has to be found out first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string why;
  EXPECT_FALSE(Resume_CheckFile(fifo, false, &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
  EXPECT_FALSE(Resume_CheckFile(dir.path().toStdString(), false, &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
  EXPECT_FALSE(Resume_CheckFile(dir.path().toStdString() + "/none.dat", false, &why));
  EXPECT_NE(why.find("does not exist"), std::string::npos) << why;
}

}  // namespace
