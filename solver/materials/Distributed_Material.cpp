/*
 * Takes a worker's origin from the .pal text file and its lines from a big-endian binary file, and
 * puts them in place of the lists the caller passes in. LoadDistributedMaterial does all the file
 * work: it finds the origin, then one SmdReader walks the dispersive, electric and magnetic
 * sections in file order. The magnetic lines wait in file-scope variables until
 * LoadDistributedMMaterial swaps them out, so the electric load has to run first. A file that
 * cannot be opened leaves the caller's lists as they were, while malformed data ends the run
 * through Solver_Fatal.
 */
#include "Distributed_Material.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Solver_Fatal.h"
#include "case/Case_Division.h"
#include "case/Case_File.h"
#include "frame/Grid.h"
#include "frame/Parallel.h"

// HeaderIndices adds this to the file's indices, so it has to be set before any line is parsed. It
// keeps its previous value when the loader returns early.
int Smd_Origin[3] = {0, 0, 0};

namespace {

// Applied to the density of electric sub-records only: a file value of 1.05 is stored as 1050.
constexpr float kSmdDensityScale = 1000.0f;

// The magnetic lines of the file, parsed with the electric ones.
bool g_haveMagnetic = false;
// Segments of the kept lines lie back to back; g_magneticCounts holds the number of segments of
// each line, its start segment included.
std::vector<CellSegment> g_magneticSegments;
std::vector<int32_t> g_magneticCounts;

// Big-endian reads over the file's bytes; a read past the end fails.
class SmdReader {
 public:
  // The bytes are held by reference, so the vector has to outlive the reader; the path is copied.
  SmdReader(const std::vector<unsigned char>& data, const std::string& path, int worker)
      : d_(data), path_(path), worker_(worker) {}
  bool atEnd() const { return at_ >= d_.size(); }
  std::size_t offset() const { return at_; }
  [[noreturn]] void corrupt(const char* what, std::size_t offset) const {
    Solver_Fatal("corrupt material data file %s (worker %d, byte offset %zu): %s\n", path_.c_str(), worker_,
                 offset, what);
  }
  // Every read passes through here before it moves at_, so at_ never passes the end and a failed
  // read reports the offset where the value would have begun.
  void need(std::size_t n, const char* inside) const {
    if (at_ + n > d_.size()) corrupt(inside, at_);
  }
  unsigned u8(const char* inside) {
    need(1, inside);
    return d_[at_++];
  }
  int i16(const char* inside) {
    need(2, inside);
    // The cast through 16 bits restores the sign: the bytes FF FE give -2, not 65534.
    const int v = int16_t(uint16_t(d_[at_] << 8 | d_[at_ + 1]));
    at_ += 2;
    return v;
  }
  float f32(const char* inside) {
    need(4, inside);
    // Building the bits by shifts makes the result independent of the host's byte order: 3F 80 00
    // 00 gives 1.0.
    const uint32_t u = uint32_t(d_[at_]) << 24 | uint32_t(d_[at_ + 1]) << 16 | uint32_t(d_[at_ + 2]) << 8 |
                       d_[at_ + 3];
    at_ += 4;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  void skip(std::size_t n, const char* inside) {
    need(n, inside);
    at_ += n;
  }

 private:
  const std::vector<unsigned char>& d_;
  std::string path_;
  int worker_;
  std::size_t at_ = 0;
};

// Line indices from a header (a, b) relative to the origin.
void HeaderIndices(int axis, int a, int b, int idx[3]) {
  // The two header values follow the axis in cyclic order. For axis 1 and origin (10, 20, 30), a =
  // 2 and b = 5 give (15, 20, 32). The entry along the axis is the bare origin, to which each
  // sub-record adds its own offset.
  if (axis == 0) {
    idx[0] = Smd_Origin[0];
    idx[1] = Smd_Origin[1] + a;
    idx[2] = Smd_Origin[2] + b;
  } else if (axis == 1) {
    idx[1] = Smd_Origin[1];
    idx[2] = Smd_Origin[2] + a;
    idx[0] = Smd_Origin[0] + b;
  } else {
    idx[2] = Smd_Origin[2];
    idx[0] = Smd_Origin[0] + a;
    idx[1] = Smd_Origin[1] + b;
  }
}

// The fixed indices of a line within the worker's subdomain.
bool LineKept(int w, int axis, const int idx[3]) {
  // The index along the line's own axis is not tested, so a line that runs past the box in that
  // direction is kept whole.
  const IndexBox box = Grid_SubdomainBox(w);
  for (int t = 0; t < 3; ++t)
    if (t != axis && (idx[t] < box.lo[t] || idx[t] > box.hi[t])) return false;
  return true;
}

// Returns a reference, so the parsers can assign the index that varies along the line.
int& Along(int axis, int32_t& i, int32_t& j, int32_t& k) { return axis == 0 ? i : (axis == 1 ? j : k); }

// The worker line w of the .pal file; false (with the reason) when it has
// none.
bool ReadPalLine(const std::string& path, int w, int origin[3], bool& opened) {
  std::ifstream in(path);
  // Lets the caller tell a missing file, where the case file's lines stay in use, from a file
  // without a line for this worker, which is fatal.
  opened = bool(in);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line)) return false;
  int seen = 0;
  while (std::getline(in, line)) {
    if (line.size() > 2048) line.resize(2048);
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    std::string name;
    int v[6];
    if (!SplitQuotedList(line.substr(first, last + 1 - first), name, v)) continue;
    // Only lines that SplitQuotedList accepts are counted, so blank or unreadable lines do not
    // shift the numbering: worker 1 gets the second accepted line.
    if (seen++ == w) {
      origin[0] = v[0];
      origin[1] = v[1];
      origin[2] = v[2];
      return true;
    }
  }
  return false;
}

void ParseElectric(SmdReader& s, int w, std::vector<EdgeSegment>& segments, std::vector<int32_t>& counts) {
  const char* inLine = "the data ends inside an electric line";
  for (;;) {
    const std::size_t lineStart = s.offset();
    if (s.atEnd()) s.corrupt("the data ends before the end of the electric lines (95)", lineStart);
    const unsigned letter = s.u8(inLine);
    if (letter == 95) {
      s.skip(2, "the data ends inside the end of the electric lines");
      return;
    }
    if (letter != 'Q' && letter != 'R' && letter != 'S') s.corrupt("unknown line byte in the electric lines", lineStart);
    const int axis = int(letter) - 'Q';
    const int a = s.i16(inLine), b = s.i16(inLine);
    s.u8(inLine);
    int idx[3];
    HeaderIndices(axis, a, b, idx);
    const bool kept = LineKept(w, axis, idx);
    // Each line opens with this segment, which has eps 1 and no dispersive material. A line with
    // two sub-records therefore counts three segments.
    EdgeSegment start = {};
    start.axis = axis;
    start.i = idx[0];
    start.j = idx[1];
    start.k = idx[2];
    start.dispersiveIndex = -1;
    start.eps = 1.0f;
    std::vector<EdgeSegment> line{start};
    for (;;) {
      const unsigned code = s.u8(inLine);
      if (code == 3) {
        s.skip(3, inLine);
        break;
      }
      // Such a code is a single byte; the next byte is read as a new code.
      if (code != 1 && code != 2 && code != 4) continue;  // no payload
      // Each sub-record starts from the line's start segment, not from the previous one, so fields
      // it does not carry hold the defaults, such as eps 1 for a conductor marker.
      EdgeSegment e = start;
      Along(axis, e.i, e.j, e.k) = idx[axis] + s.i16(inLine);
      e.position = s.f32(inLine);
      if (code == 1) {
        e.isPec = s.u8(inLine) != 0 ? 1 : 0;
        e.eps = s.f32(inLine);
        e.sigma = s.f32(inLine);
        e.dispersiveIndex = s.i16(inLine);
        e.dispersiveWeight = s.f32(inLine);
        e.density = s.f32(inLine) * kSmdDensityScale;
      } else {
        e.pecCrossing = 1;
        e.secondCrossing = code == 4 ? 1 : 0;
        e.dispersiveWeight = 1.0f;
      }
      s.u8(inLine);
      line.push_back(e);
    }
    // Tested only after the whole line is read, because the reader must stand at the next line
    // byte even when this line is dropped.
    if (!kept) continue;
    segments.insert(segments.end(), line.begin(), line.end());
    counts.push_back(int32_t(line.size()));
  }
}

void ParseMagnetic(SmdReader& s, int w, std::vector<CellSegment>& segments, std::vector<int32_t>& counts) {
  const char* inLine = "the data ends inside a magnetic line";
  const std::size_t sectionStart = s.offset();
  if (s.u8("the data ends before the magnetic section") != 110)
    s.corrupt("the magnetic section does not start with 110", sectionStart);
  s.skip(2, "the data ends inside the magnetic section's start");
  while (!s.atEnd()) {
    const std::size_t lineStart = s.offset();
    const unsigned letter = s.u8(inLine);
    if (letter == 111) return;
    if (letter != 'a' && letter != 'b' && letter != 'c') s.corrupt("unknown line byte in the magnetic lines", lineStart);
    const int axis = int(letter) - 'a';
    const int a = s.i16(inLine), b = s.i16(inLine);
    s.u8(inLine);
    int idx[3];
    HeaderIndices(axis, a, b, idx);
    CellSegment start = {};
    start.axis = axis;
    start.i = idx[0];
    start.j = idx[1];
    start.k = idx[2];
    start.mu = 1.0f;
    std::vector<CellSegment> line{start};
    // A line needs at least one segment: an end code in first place fails the test below and is
    // reported as corrupt. Unlike the electric lines, no other code is skipped.
    for (bool first = true;; first = false) {
      const std::size_t codeAt = s.offset();
      const unsigned code = s.u8(inLine);
      if (code == 3 && !first) {
        s.skip(3, inLine);
        break;
      }
      if (code != 1) s.corrupt("a code other than 1 or 3 inside a magnetic line", codeAt);
      CellSegment e = start;
      Along(axis, e.i, e.j, e.k) = idx[axis] + s.i16(inLine);
      e.position = s.f32(inLine);
      s.u8(inLine);
      e.mu = s.f32(inLine);
      e.sigmaM = s.f32(inLine);
      s.u8(inLine);
      line.push_back(e);
    }
    if (!LineKept(w, axis, idx)) continue;
    segments.insert(segments.end(), line.begin(), line.end());
    counts.push_back(int32_t(line.size()));
  }
}

}  // namespace

void LoadDistributedMaterial(int w, std::vector<EdgeSegment>& segments, std::vector<int32_t>& lineCounts) {
  // Cleared before any early return, so that the magnetic load does nothing when no file was read
  // in this call.
  g_haveMagnetic = false;
  g_magneticSegments.clear();
  g_magneticCounts.clear();
  const auto begin = std::chrono::steady_clock::now();
  if (Parallel_AutoDivision == 1) {
    // The division was computed, not taken from the .pal boxes: the files
    // describe other boxes.
    static bool told = false;
    if (!told && w == 0)
      std::printf("The division was computed, so the material data files do not fit it; "
                  "the workers use the material lines of the case file.\n");
    told = true;
    std::fflush(stdout);
    return;
  }
  const std::string pal = Run_ProjectPath + ".pal";
  bool opened = false;
  int origin[3] = {0, 0, 0};
  if (!ReadPalLine(pal, w, origin, opened)) {
    if (!opened) {
      std::printf("Worker %d: no parallel-settings file %s; the material lines of the case file are used.\n", w,
                  pal.c_str());
      std::fflush(stdout);
      return;
    }
    Solver_Fatal("The parallel-settings file %s holds no line for worker %d.\n", pal.c_str(), w);
  }
  const std::string smd = Run_ProjectPath + "-" + std::to_string(w) + ".smd";
  std::ifstream in(smd, std::ios::binary);
  if (!in) {
    std::printf("Worker %d: no material data file %s; the material lines of the case file are used.\n", w,
                smd.c_str());
    std::fflush(stdout);
    return;
  }
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int a = 0; a < 3; ++a) Smd_Origin[a] = origin[a];

  // Everything is parsed aside first: a malformed file stops the run
  // before any line replaces the received ones.
  SmdReader s(data, smd, w);
  const char* inSection = "the data ends inside the dispersive section";
  if (s.u8("the file is empty") != 80) s.corrupt("the file does not start with the dispersive section (80)", 0);
  const int models = s.i16(inSection);
  if (models < 0) s.corrupt("negative dispersive material count", 1);
  for (int m = 0; m < models; ++m)
    for (int c = 0; c < 3; ++c) {
      const std::size_t at = s.offset();
      const int poles = s.i16(inSection);
      if (poles < 0) s.corrupt("negative pole count", at);
      // The pole data is stepped over by its size, 24 bytes per pole and one closing byte: two
      // poles skip 49 bytes.
      s.skip(std::size_t(poles) * 24 + 1, inSection);
    }
  s.skip(2, inSection);
  const std::size_t electricAt = s.offset();
  if (s.u8("the data ends before the electric section") != 94)
    s.corrupt("the electric section does not start with 94", electricAt);
  s.skip(2, "the data ends inside the electric section's start");
  std::vector<EdgeSegment> electric;
  std::vector<int32_t> electricCounts;
  ParseElectric(s, w, electric, electricCounts);
  // Without magnetic materials, whatever follows the electric section is left unread.
  if (Case_MagneticFlag) {
    ParseMagnetic(s, w, g_magneticSegments, g_magneticCounts);
    g_haveMagnetic = true;
  }
  // Reached only when all sections parsed; the received lines move into the local vectors and are
  // freed on return.
  segments.swap(electric);
  lineCounts.swap(electricCounts);

  // Whole seconds are split by integer division: 3725 s prints as 1, 2 and 5.
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
  std::printf("Material loading time on processor %d : << %2d:%2d:%2d >>\n", w, int(seconds / 3600),
              int(seconds / 60 % 60), int(seconds % 60));
  std::fflush(stdout);
}

// The swap leaves the received lines in the globals, where the clears drop them; with the flag
// reset, a second call changes nothing.
void LoadDistributedMMaterial(int, std::vector<CellSegment>& segments, std::vector<int32_t>& lineCounts) {
  if (!g_haveMagnetic) return;
  segments.swap(g_magneticSegments);
  lineCounts.swap(g_magneticCounts);
  g_haveMagnetic = false;
  g_magneticSegments.clear();
  g_magneticCounts.clear();
}
