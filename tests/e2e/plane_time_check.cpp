// plane_time_check: the time-domain plane monitors of an end-to-end run.
//   plane_time_check point PLANEFILE POINTFILE STEPS INTERVAL NX NY I J
//     A plane normal to z over the nodes 0..NX, 0..NY with E and H selected,
//     recorded every INTERVAL steps from step 0, through the cell (I, J) of
//     the point monitor "probe" (the first point of the point file, E only,
//     three values of six per step): at every recorded step the plane's Ex,
//     Ey, Ez at (I, J) equal the point's bit for bit, every Et value equals
//     sqrt(a^2 + b^2 + c^2) of the recorded slices (a the mean of the four
//     Ez nodes of the face, b of its two Ex edges, c of its two Ey edges,
//     in single precision, denormal results flushed to zero as in the
//     solver), and the file holds exactly those records.
//   plane_time_check point PLANEFILE POINTFILE STEPS INTERVAL NX NY I J WIDTH OFFSET
//     The same where the point file holds WIDTH floats per step and the
//     point's Ex, Ey, Ez start at float OFFSET of each step.
//   plane_time_check index DIR
//     For every monitor of the time-domain Field_on_Planes section of
//     DIR/Output_Index.oix: the file is a whole number of records of the
//     listed elements' rectangles, and each element's min and max equal
//     the minimum and maximum of its values over all records, 0 included.
//   plane_time_check size FILE BYTES RECORDS
//     FILE holds RECORDS records of BYTES bytes.
// Prints "plane_time_check: ..." and exits 0 when the check passes, else 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <xmmintrin.h>

namespace {

std::vector<char> readAll(const std::string& path) {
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

int point(const char* planeFile, const char* pointFile, int steps, int interval, int nx, int ny, int i, int j,
          std::size_t width = 6, std::size_t offset = 0) {
  const std::vector<char> plane = readAll(planeFile), pt = readAll(pointFile);
  const std::size_t X = std::size_t(nx), Y = std::size_t(ny);
  // E: Ex X x (Y + 1), Ey (X + 1) x Y, Ez (X + 1) x (Y + 1), Et X x Y; H:
  // Hx (X + 1) x Y, Hy X x (Y + 1), Hz and Ht X x Y.
  const std::size_t ex = 0, ey = ex + X * (Y + 1), ez = ey + (X + 1) * Y, et = ez + (X + 1) * (Y + 1);
  const std::size_t record = et + X * Y + (X + 1) * Y + X * (Y + 1) + 2 * X * Y;
  std::size_t records = 0, differ = 0, etDiffer = 0;
  for (int n = 0; n < steps; n += interval, ++records) {
    if (plane.size() < 4 * record * (records + 1) || pt.size() < 4 * (width * std::size_t(n) + offset + 3)) {
      std::printf("plane_time_check: files end before step %d\n", n);
      return 1;
    }
    const std::size_t base = record * records;
    auto at = [&](std::size_t block, std::size_t cols, std::size_t r, std::size_t s) {
      return little(plane, base + block + r * cols + s);
    };
    const std::size_t I = std::size_t(i), J = std::size_t(j);
    const float e[3] = {at(ex, Y + 1, I, J), at(ey, Y, I, J), at(ez, Y + 1, I, J)};
    for (int c = 0; c < 3; ++c)
      if (bitsOf(e[c]) != bigBits(pt, width * std::size_t(n) + offset + std::size_t(c))) ++differ;
    for (std::size_t r = 0; r < X; ++r)
      for (std::size_t s = 0; s < Y; ++s) {
        const float a = 0.25f * (at(ez, Y + 1, r, s) + at(ez, Y + 1, r, s + 1) + at(ez, Y + 1, r + 1, s) +
                                 at(ez, Y + 1, r + 1, s + 1));
        const float b = 0.5f * (at(ex, Y + 1, r, s) + at(ex, Y + 1, r, s + 1));
        const float c = 0.5f * (at(ey, Y, r, s) + at(ey, Y, r + 1, s));
        const float want = std::sqrt(a * a + b * b + c * c);
        if (bitsOf(want) != bitsOf(at(et, Y, r, s))) ++etDiffer;
      }
  }
  const bool exact = plane.size() == 4 * record * records;
  std::printf("plane_time_check: %zu records every %d steps; %zu E values differ from the point file, %zu Et values "
              "from the formula; file of %zu bytes (%s)\n", records, interval, differ, etDiffer, plane.size(),
              exact ? "one record per recorded step" : "wrong length");
  return differ == 0 && etDiffer == 0 && exact && records > 0 ? 0 : 1;
}

std::string attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

std::string general(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

int index(const std::string& dir) {
  const std::vector<char> raw = readAll(dir + "/Output_Index.oix");
  const std::string xml(raw.begin(), raw.end());
  const std::size_t section = xml.find("<Field_on_Planes directory=\"Output/Field_on_Plane_Time\" domain=\"0\">");
  if (section == std::string::npos) {
    std::printf("plane_time_check: %s/Output_Index.oix has no time-domain plane section\n", dir.c_str());
    return 1;
  }
  const std::size_t end = xml.find("</Field_on_Planes>", section);
  int bad = 0, monitors = 0, elements = 0;
  for (std::size_t at = xml.find("<Field_on_Plane ", section); at < end; at = xml.find("<Field_on_Plane ", at + 1)) {
    ++monitors;
    const std::string head = xml.substr(at, xml.find('>', at) - at);
    const std::string file = dir + "/Output/Field_on_Plane_Time/" + attribute(head, "fileName");
    const std::size_t close = xml.find("</Field_on_Plane>", at);
    struct Element {
      std::string name, min, max;
      std::size_t count;
    };
    std::vector<Element> list;
    for (std::size_t e = xml.find('<', at + 1); e < close; e = xml.find('<', e + 1)) {
      const std::string tag = xml.substr(e, xml.find('>', e) - e);
      std::size_t count = 1;
      for (const char* axis : {"X", "Y", "Z"})
        count *= std::size_t(std::atoi(attribute(tag, (std::string("end") + axis).c_str()).c_str()) -
                             std::atoi(attribute(tag, (std::string("start") + axis).c_str()).c_str()) + 1);
      list.push_back({tag.substr(1, tag.find(' ') - 1), attribute(tag, "min"), attribute(tag, "max"), count});
    }
    std::size_t record = 0;
    for (const Element& e : list) record += e.count;
    const std::vector<char> b = readAll(file);
    if (record == 0 ? !b.empty() : b.size() % (4 * record) != 0) {
      std::printf("plane_time_check: %s holds %zu bytes, not whole records of %zu values\n", file.c_str(), b.size(),
                  record);
      ++bad;
      continue;
    }
    const std::size_t records = record ? b.size() / (4 * record) : 0;
    std::size_t offset = 0;
    for (const Element& e : list) {
      ++elements;
      double lo = 0.0, hi = 0.0;
      for (std::size_t r = 0; r < records; ++r)
        for (std::size_t k = 0; k < e.count; ++k) {
          const double v = little(b, r * record + offset + k);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      offset += e.count;
      if (records > 0 && (general(lo) != e.min || general(hi) != e.max)) {
        std::printf("plane_time_check: %s %s: the index says min %s max %s, the file holds %s .. %s\n", file.c_str(),
                    e.name.c_str(), e.min.c_str(), e.max.c_str(), general(lo).c_str(), general(hi).c_str());
        ++bad;
      }
    }
  }
  std::printf("plane_time_check: %d monitors, %d elements, %d disagree with their files\n", monitors, elements, bad);
  return bad == 0 && monitors > 0 ? 0 : 1;
}

int size(const char* file, long bytes, long records) {
  const std::vector<char> b = readAll(file);
  std::printf("plane_time_check: %s holds %zu bytes, %ld records of %ld bytes make %ld\n", file, b.size(), records,
              bytes, bytes * records);
  return long(b.size()) == bytes * records ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The solver flushes denormal numbers to zero (and reads them as zero):
  // the magnitudes it computes from tiny components follow that rule.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "point" && argc == 10)
    return point(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                 std::atoi(argv[8]), std::atoi(argv[9]));
  if (what == "point" && argc == 12)
    return point(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                 std::atoi(argv[8]), std::atoi(argv[9]), std::size_t(std::atol(argv[10])),
                 std::size_t(std::atol(argv[11])));
  if (what == "index" && argc == 3) return index(argv[2]);
  if (what == "size" && argc == 5) return size(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  std::fprintf(stderr,
               "usage: plane_time_check point PLANE POINT STEPS INTERVAL NX NY I J [WIDTH OFFSET] | index DIR"
               " | size FILE BYTES RECORDS\n");
  return 2;
}
