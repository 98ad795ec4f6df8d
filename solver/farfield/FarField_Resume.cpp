// The far field's checkpoint data: the worker's block of raw accumulator
// images and process 0's record of convergence values and port tables.
//
// Neither carries a header or a count: both sides compute the sizes from
// the case.  A reader checks that the whole block is in the stream before
// it reads any of it, so a cut-short file is refused with a message naming
// the block and the block that follows is never read from the wrong place.
#include "FarField_Resume.h"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "Case_FarField.h"
#include "FarField.h"
#include "FarField_Current.h"
#include "FarField_Writers.h"
#include "base/Data_Stream.h"
#include "base/FloatComplex.h"
#include "base/Memory_Alloc.h"
#include "frame/Run_Values.h"

namespace {

// The first element of an accumulator's contiguous data block.
const FloatComplex* dataOf(FloatComplex*** array) { return array && array[0] ? array[0][0] : nullptr; }
// Writable twin of dataOf. Both return null for an array that was never allocated, and callers
// turn that null into either a skip or a refusal.
FloatComplex* dataOfMutable(FloatComplex*** array) { return array && array[0] ? array[0][0] : nullptr; }

// Keeps the first reason given: a later call leaves a filled *why alone, and a null why is
// accepted. It returns false every time, so callers can return its result directly.
bool refuse(std::string* why, const std::string& text) {
  if (why && why->empty()) *why = text;
  return false;
}

// Indexed by face number 0..5, the same order in which the block is written; used only in
// messages.
const char* const kFaceNames[6] = {"x-", "x+", "y-", "y+", "z-", "z+"};

}  // namespace

// ---- worker ----------------------------------------------------------------

// The accumulators' rows are padded to the default alignment: the padded
// column count below (an even count) is the allocation's only while that
// alignment holds two complex values.
static_assert(Platform_DefaultAlignment == 2 * sizeof(FloatComplex),
              "the padded column count of the checkpoint block follows the default alignment");

// The v extent counts cells, so a row has one point more than that before FarField_RowLength pads
// it. The block is copied whole, so this count has to equal the allocated row length.
int FarField_ResumePaddedColumns(int face) {
  const int v = FarField_FaceAxisV(face);
  return FarField_RowLength(FarField_Face_Extent[v] + 1);
}

// Size of one accumulator: frequencies x rows x padded columns x element size. With 3 frequencies,
// a u extent of 10 (11 rows), 12 padded columns and 8-byte elements this is 3 * 11 * 12 * 8 = 3168
// bytes. Negative counts are clamped to 0, and the product is formed in 64 bits so that a large
// case does not overflow an int.
uint64_t FarField_ResumeArrayBytes(int face) {
  const int u = FarField_FaceAxisU(face);
  const uint64_t rows = uint64_t(std::max(FarField_Face_Extent[u], 0)) + 1;
  return uint64_t(std::max(FarField_Freq_Count, 0)) * rows * uint64_t(FarField_ResumePaddedColumns(face)) *
         uint64_t(sizeof(FloatComplex));
}

// Must count exactly the arrays that FarField_WriteResume emits, since the reader's length check
// rests on it. Two held faces of 3168 bytes per array give 2 * 4 * 3168 = 25344 bytes.
uint64_t FarField_ResumeBlockBytes() {
  uint64_t total = 0;
  for (int face = 0; face < 6; ++face)
    if (FarField_Face_Flag[face]) total += 4 * FarField_ResumeArrayBytes(face);
  return total;
}

// Writes faces in ascending order and components 0..3 within each. Nothing in the stream marks
// where an array starts, so FarField_ReadResume has to walk in the same order with the same sizes.
bool FarField_WriteResume(Data_Stream& out) {
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face]) continue;
    const uint64_t bytes = FarField_ResumeArrayBytes(face);
    for (int c = 0; c < 4; ++c) {
      const FloatComplex* data = dataOf(FarField_Face_Current[face][c]);
      if (!data) {
        // With no frequencies an array has no bytes, so a missing allocation is no error. With
        // bytes due, skipping it would shift every array that follows, so the write fails instead.
        if (bytes == 0) continue;
        std::printf("The far-field accumulators of face %s are missing; the checkpoint cannot hold them.\n",
                    kFaceNames[face]);
        std::fflush(stdout);
        return false;
      }
      if (!out.writeRawBlock(data, std::size_t(bytes))) return false;
    }
  }
  return out.ok();
}

// Fills accumulators that are already allocated for the same case; it allocates nothing itself.
// After the length check passes, a later failure can leave earlier arrays already overwritten, so
// a false result means the accumulators must not be used.
bool FarField_ReadResume(Data_Stream& in, std::string* why) {
  const uint64_t total = FarField_ResumeBlockBytes();
  // A negative remaining() is clamped to 0 before the cast; as an unsigned value it would look
  // huge and pass the test.
  if (!in.ok() || uint64_t(std::max<int64_t>(in.remaining(), 0)) < total) {
    char text[200];
    std::snprintf(text, sizeof text, "the far-field block is short (%lld of %llu bytes)",
                  (long long)std::max<int64_t>(in.remaining(), 0), (unsigned long long)total);
    return refuse(why, text);
  }
  for (int face = 0; face < 6; ++face) {
    if (!FarField_Face_Flag[face]) continue;
    const uint64_t bytes = FarField_ResumeArrayBytes(face);
    for (int c = 0; c < 4; ++c) {
      FloatComplex* data = dataOfMutable(FarField_Face_Current[face][c]);
      // Tested before the pointer, so an array with no frequencies may be unallocated here, just
      // as in the writer.
      if (bytes == 0) continue;
      if (!data) return refuse(why, std::string("the far-field accumulators of face ") + kFaceNames[face] +
                                        " are missing");
      if (!in.readRawBlock(data, std::size_t(bytes)) || !in.ok())
        return refuse(why, std::string("the far-field block of face ") + kFaceNames[face] + " is short");
    }
  }
  return true;
}

// ---- process 0 -------------------------------------------------------------

namespace {

using cf = std::complex<float>;
using Table = std::vector<std::vector<std::vector<cf>>>;

// Decides whether the record exists at all. The size, the writer and the reader all ask it, so an
// inactive far field adds no bytes and expects none.
bool recordActive() {
  const FarField_RequestRecord& s = FarField_Settings;
  return s.enabled && (s.phiCut || s.thetaCut || s.threeD || Mono_RCS_Settings.enabled);
}

// The counts that fix the record's layout. bytes() adds four float arrays (16 per frequency), one
// 32-bit number per port, and the tables at 8 bytes per complex value. With F = 3, G = 2, j = 2
// and i = 1 that is 48 + 12 + 2 * 5 * 4 * 8 = 380 bytes. Any change to what the writer emits has
// to be made in this sum too.
struct RecordShape {
  std::size_t F = 0, G = 1, j = 0, i = 0;
  uint64_t bytes() const {
    return 16 * uint64_t(F) + 4 * uint64_t(j + i) + uint64_t(G) * uint64_t(j + 1 + i + 1) * uint64_t(F + 1) * 8;
  }
};

RecordShape recordShape() {
  RecordShape r;
  r.F = std::size_t(std::max(FarField_Settings.freqCount, 0));
  // An empty group map still counts as one group, so a record always holds at least one pair of
  // tables.
  r.G = std::size_t(std::max<std::size_t>(Group_Map.size(), 1));
  r.j = std::size_t(FarField_ActiveLumpedPorts());
  r.i = std::size_t(FarField_ExcitedWaveguidePorts());
  return r;
}

// One of the four convergence arrays as F raw floats (missing entries 0).
void writeFloats(Data_Stream& out, const std::vector<float>& v, std::size_t F) {
  // The block is F long whatever the vector holds: a shorter vector is padded with zeros and a
  // longer one is cut, which keeps the record at its computed size.
  std::vector<float> block(F, 0.0f);
  std::copy_n(v.begin(), std::min(F, v.size()), block.begin());
  if (F) out.writeRawBlock(block.data(), F * sizeof(float));
}

// Sets the vector to exactly F zeros before reading, so nothing from an earlier run remains.
bool readFloats(Data_Stream& in, std::vector<float>& v, std::size_t F) {
  v.assign(F, 0.0f);
  return F == 0 || in.readRawBlock(v.data(), F * sizeof(float));
}

// rows x (F + 1) complex values of group g of a table, big-endian.
void writeTable(Data_Stream& out, const Table& t, std::size_t g, std::size_t rows, std::size_t F) {
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t m = 0; m <= F; ++m) {
      // Tables may be smaller than the record's shape or still empty. A missing entry is written
      // as zero rather than skipped, because the reader takes a fixed number of values.
      cf value(0.0f, 0.0f);
      if (g < t.size() && r < t[g].size() && m < t[g][r].size()) value = t[g][r][m];
      out.writeF32(value.real());
      out.writeF32(value.imag());
    }
}

// Grows the table where it is too small but does not shrink it, so rows or groups beyond the
// record keep their contents. Read errors are not reported here; the caller tests the stream after
// the last table.
void readTable(Data_Stream& in, Table& t, std::size_t g, std::size_t rows, std::size_t F) {
  if (t.size() <= g) t.resize(g + 1);
  if (t[g].size() < rows) t[g].resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    if (t[g][r].size() < F + 1) t[g][r].resize(F + 1, cf(0.0f, 0.0f));
    for (std::size_t m = 0; m <= F; ++m) {
      // Two separate statements fix the order, real part first; as arguments of one constructor
      // call the two reads could happen in either order.
      const float re = in.readF32();
      const float im = in.readF32();
      t[g][r][m] = cf(re, im);
    }
  }
}

}  // namespace

uint64_t FarField_ResumeRecordBytes() { return recordActive() ? recordShape().bytes() : 0; }

// The configuration and group arguments are ignored: one record carries the tables of all groups
// at once.
bool FarField_WriteResume_Connector(int, int, Data_Stream& out) {
  if (!recordActive()) return out.ok();
  const RecordShape r = recordShape();
  const FarField_RequestRecord& s = FarField_Settings;
  writeFloats(out, FarField_Conv_PrevA, r.F);
  writeFloats(out, FarField_Conv_PrevB, r.F);
  writeFloats(out, FarField_Conv_A, r.F);
  writeFloats(out, FarField_Conv_B, r.F);
  // Ports beyond the end of excitedPort are stored as 0, so the block always has j + i entries.
  std::vector<int32_t> driven(r.j + r.i, 0);
  std::copy_n(s.excitedPort.begin(), std::min(driven.size(), s.excitedPort.size()), driven.begin());
  if (!driven.empty()) out.writeRawBlock(driven.data(), driven.size() * sizeof(int32_t));
  for (std::size_t g = 0; g < r.G; ++g) {
    writeTable(out, s.lumpedS, g, r.j + 1, r.F);
    writeTable(out, s.waveguideS, g, r.i + 1, r.F);
  }
  return out.ok();
}

bool FarField_ReadResume_Connector(int, int, Data_Stream& in, std::string* why) {
  if (!recordActive()) return in.ok();
  const RecordShape r = recordShape();
  const uint64_t bytes = r.bytes();
  if (!in.ok() || uint64_t(std::max<int64_t>(in.remaining(), 0)) < bytes) {
    char text[200];
    std::snprintf(text, sizeof text, "the far-field record is short (%lld of %llu bytes)",
                  (long long)std::max<int64_t>(in.remaining(), 0), (unsigned long long)bytes);
    return refuse(why, text);
  }
  FarField_RequestRecord& s = FarField_Settings;
  // Same order as the writer. The && chain stops at the first failed read, and ok then keeps the
  // ports and tables from being read at a wrong position.
  bool ok = readFloats(in, FarField_Conv_PrevA, r.F) && readFloats(in, FarField_Conv_PrevB, r.F) &&
            readFloats(in, FarField_Conv_A, r.F) && readFloats(in, FarField_Conv_B, r.F);
  if (ok && r.j + r.i > 0) {
    // Only the first j + i entries are replaced; a longer list keeps its tail. The bytes go
    // straight into the vector, so its elements have to stay 32 bits wide.
    if (s.excitedPort.size() < r.j + r.i) s.excitedPort.resize(r.j + r.i, 0);
    ok = in.readRawBlock(s.excitedPort.data(), (r.j + r.i) * sizeof(int32_t));
  }
  for (std::size_t g = 0; ok && g < r.G; ++g) {
    readTable(in, s.lumpedS, g, r.j + 1, r.F);
    readTable(in, s.waveguideS, g, r.i + 1, r.F);
  }
  if (!ok || !in.ok()) return refuse(why, "the far-field record is short");
  return true;
}
