// line_check: the line monitors of an end-to-end cavity run.
//   line_check shape FREQFILE CELLS TOLERANCE
//     The first record of a frequency-domain line along y at the (0,1,1)
//     resonance, E and H selected: |Ex(j)| / max over j must equal
//     |sin(pi j / CELLS)| within TOLERANCE at every node.
//   line_check point LINEFILE POINTFILE STEPS FIRST INTERVAL CELLS K
//     A time-domain line along z with E only, through the point monitor
//     "probe" (the first point of the point file, E only, next to a second
//     E-only point): at every step FIRST + i INTERVAL below STEPS, the
//     line's Ex, Ey, Ez at node K equal the point's, bit for bit, and the
//     line file holds exactly those records.
//   line_check index DIR RUNS FREQS
//     Every line of the frequency-domain Field_on_Lines section of
//     DIR/Output_Index.oix: singleSize is FREQS times 8 times the points of
//     its component elements (magnitude and phase each), and its file holds
//     RUNS blocks of singleSize bytes.
// Prints "line_check: ..." and exits 0 when the check passes, else 1.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

float little(const std::vector<char>& b, std::size_t i) {
  float v;
  std::memcpy(&v, &b[4 * i], 4);
  return v;
}

uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

uint32_t bigBits(const std::vector<char>& b, std::size_t i) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u = (u << 8) | uint8_t(b[4 * i + std::size_t(k)]);
  return u;
}

int shape(const char* file, int cells, double tolerance) {
  const std::vector<char> b = readAll(file);
  const std::size_t n = std::size_t(cells) + 1;
  if (b.size() < 4 * n) {
    std::printf("line_check: %s holds %zu bytes, fewer than one Ex line\n", file, b.size());
    return 1;
  }
  double peak = 0.0;
  for (std::size_t j = 0; j < n; ++j) peak = std::max(peak, double(std::fabs(little(b, j))));
  if (!(peak > 0.0)) {
    std::printf("line_check: |Ex| is 0 all along the line\n");
    return 1;
  }
  double worst = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double want = std::fabs(std::sin(M_PI * double(j) / cells));
    const double got = std::fabs(little(b, j)) / peak;
    worst = std::max(worst, std::fabs(got - want));
  }
  std::printf("line_check: largest deviation of |Ex|/max from |sin(pi j/%d)| is %.5f (tolerance %.3f)\n", cells,
              worst, tolerance);
  return worst <= tolerance ? 0 : 1;
}

int point(const char* lineFile, const char* pointFile, int steps, int first, int interval, int cells, int k) {
  const std::vector<char> line = readAll(lineFile), pt = readAll(pointFile);
  // Ex and Ey have cells + 1 values, Ez (along the line) cells.
  const std::size_t record = std::size_t(3 * cells + 2);
  const std::size_t offsets[3] = {std::size_t(k), std::size_t(cells + 1 + k), std::size_t(2 * (cells + 1) + k)};
  std::size_t records = 0, mismatches = 0;
  for (int n = first; n < steps; n += interval, ++records) {
    if (line.size() < 4 * record * (records + 1) || pt.size() < 4 * (6 * std::size_t(n) + 3)) {
      std::printf("line_check: files end before step %d\n", n);
      return 1;
    }
    for (int c = 0; c < 3; ++c)
      if (bitsOf(little(line, record * records + offsets[c])) != bigBits(pt, 6 * std::size_t(n) + std::size_t(c)))
        ++mismatches;
  }
  const bool exact = line.size() == 4 * record * records;
  std::printf("line_check: %zu records from step %d every %d steps, %zu values differ from the point file, "
              "file of %zu bytes (%s)\n", records, first, interval, mismatches, line.size(),
              exact ? "one record per sampled step" : "wrong length");
  return mismatches == 0 && exact ? 0 : 1;
}

std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return std::string();
  const std::size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

int index(const std::string& dir, long runs, long freqs) {
  const std::vector<char> text = readAll((dir + "/Output_Index.oix").c_str());
  const std::string doc(text.begin(), text.end());
  std::size_t pos = doc.find("<Field_on_Lines directory=\"Output/Field_on_Line_Freq\" domain=\"1\">");
  if (pos == std::string::npos) {
    std::printf("line_check index: no frequency-domain line section\n");
    return 1;
  }
  const std::size_t end = doc.find("</Field_on_Lines>", pos);
  int lines = 0, bad = 0;
  while ((pos = doc.find("<Field_on_Line ", pos)) != std::string::npos && pos < end) {
    const std::size_t close = doc.find("</Field_on_Line>", pos);
    const std::string head = doc.substr(pos, doc.find('>', pos) - pos);
    const long single = std::atol(attribute(head, "singleSize").c_str());
    long points = 0;
    for (std::size_t e = doc.find("<", pos + 1); e < close; e = doc.find("<", e + 1)) {
      const std::string tag = doc.substr(e, doc.find('>', e) - e);
      if (attribute(tag, "startX").empty()) continue;
      auto n = [&](const char* a, const char* b) {
        return std::atol(attribute(tag, b).c_str()) - std::atol(attribute(tag, a).c_str()) + 1;
      };
      points += n("startX", "endX") * n("startY", "endY") * n("startZ", "endZ");
    }
    const std::string file = dir + "/Output/Field_on_Line_Freq/" + attribute(head, "fileName");
    const long size = long(readAll(file.c_str()).size());
    const bool ok = points > 0 && single == 8 * points * freqs && size == runs * single;
    std::printf("line_check index: %s singleSize %ld, components %ld points, file %ld bytes%s\n",
                attribute(head, "objectname").c_str(), single, points, size, ok ? "" : "  MISMATCH");
    bad += ok ? 0 : 1;
    ++lines;
    pos = close;
  }
  if (bad == 0 && lines > 0) std::printf("line_check index: %d lines as predicted\n", lines);
  return bad == 0 && lines > 0 ? 0 : 1;
}

}  // namespace

// The frequency-domain line along y at (i, k) against the row k of the
// frequency-domain plane normal to x at the same i (both E selected, one
// frequency): the Ex magnitudes and phases are equal bit for bit.  The
// plane's Ex block is (NJ + 1) x (NK + 1) nodes, j slowest, magnitudes then
// phases; the line's record starts with its Ex magnitudes, then phases.
int plane(const char* lineFile, const char* planeFile, int nj, int nk, int k) {
  const std::vector<char> l = readAll(lineFile), p = readAll(planeFile);
  const std::size_t n = std::size_t(nj) + 1, nn = n * (std::size_t(nk) + 1);
  if (l.size() < 8 * n || p.size() < 8 * nn) {
    std::printf("line_check: %s or %s is too short for one Ex record\n", lineFile, planeFile);
    return 1;
  }
  std::size_t differ = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t at = j * (std::size_t(nk) + 1) + std::size_t(k);
    if (bitsOf(little(l, j)) != bitsOf(little(p, at))) ++differ;
    if (bitsOf(little(l, n + j)) != bitsOf(little(p, nn + at))) ++differ;
  }
  std::printf("line_check: %zu of %zu Ex values of the line differ from row %d of the plane\n", differ, 2 * n, k);
  return differ == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "shape" && argc == 5) return shape(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
  if (what == "point" && argc == 9)
    return point(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                 std::atoi(argv[8]));
  if (what == "index" && argc == 5) return index(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  if (what == "plane" && argc == 7)
    return plane(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  std::fprintf(stderr,
               "usage: line_check shape FILE CELLS TOL | point LINE POINT STEPS FIRST INTERVAL CELLS K"
               " | plane LINE PLANE NJ NK K | index DIR RUNS FREQS\n");
  return 2;
}
