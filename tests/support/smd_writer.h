// Test-only writer of the per-worker material files read with
// --distributedmat: the parallel-settings file (.pal) and each worker's
// material data file (.smd), built from the same line values as the test
// case writer's records 80, 94 and 110.
//
// For worker w the .pal line holds its box with the lower bounds one cell
// below and the upper bounds one cell above wherever the box does not
// meet the domain's face (the overlap of neighbouring boxes); the first
// three numbers are the origin of the worker's line indices.  The .smd
// holds every line with its indices relative to that origin; along its
// axis a line keeps the entries from the origin to the box's upper bound,
// opened by the material in force at the origin.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "casewriter/Case_Writer.h"

namespace smd {

struct Box {
  int x0, x1, y0, y1, z0, z1;  // cells; upper bounds exclusive
};

inline std::array<int, 3> Lower(const Box& b) { return {b.x0, b.y0, b.z0}; }
inline std::array<int, 3> Upper(const Box& b) { return {b.x1, b.y1, b.z1}; }

// The origin of worker w: the .pal line's first three numbers.
inline std::array<int, 3> Origin(const Box& b) {
  std::array<int, 3> o = Lower(b);
  for (int& v : o)
    if (v != 0) v -= 1;
  return o;
}

inline std::string PalText(const std::vector<Box>& boxes, const std::array<int, 3>& cells) {
  std::ostringstream out;
  out << "\"domain\" 0 0 0 " << cells[0] << " " << cells[1] << " " << cells[2] << "\n";
  for (std::size_t w = 0; w < boxes.size(); ++w) {
    const std::array<int, 3> o = Origin(boxes[w]), up = Upper(boxes[w]);
    out << "\n  \"worker " << w << "\" " << o[0] << " " << o[1] << " " << o[2];
    for (int a = 0; a < 3; ++a) out << " " << (up[std::size_t(a)] != cells[std::size_t(a)] ? up[std::size_t(a)] + 1 : up[std::size_t(a)]);
    out << "\n";
  }
  return out.str();
}

// Header indices (a, b) of a line whose case-file indices are (first,
// second), relative to the origin: x lines (j, k), y lines (k, i), z lines
// (i, j).
inline std::array<int, 2> Relative(int axis, int first, int second, const std::array<int, 3>& o) {
  static const int firstAxis[3] = {1, 2, 0}, secondAxis[3] = {2, 0, 1};
  return {first - o[std::size_t(firstAxis[axis])], second - o[std::size_t(secondAxis[axis])]};
}

struct Contents {
  std::vector<Case_Writer::DispersivePoles> dispersive;
  std::vector<Case_Writer::EMaterialLine> electric;
  std::vector<Case_Writer::MMaterialLine> magnetic;
  bool hasMagnetic = false;
};

inline std::vector<uint8_t> SmdBytes(const Contents& c, const Box& box, const std::array<int, 3>& cells) {
  const std::array<int, 3> o = Origin(box), up = Upper(box);
  Case_Writer w;
  w.u8(80).i16(int16_t(c.dispersive.size()));
  for (const auto& m : c.dispersive)
    for (const auto& axis : m) {
      w.i16(int16_t(axis.size()));
      for (const auto& pole : axis)
        for (float v : pole) w.f32(v);
      w.ff();
    }
  w.ff(2);
  w.u8(94).ff(2);
  for (const auto& line : c.electric) {
    const int a = line.axis;
    const int lo = o[std::size_t(a)], hi = up[std::size_t(a)];
    const std::array<int, 2> h = Relative(a, line.first, line.second, o);
    w.u8(uint8_t('Q' + a)).i16(int16_t(h[0])).i16(int16_t(h[1])).ff();
    const Case_Writer::EMaterialEntry* inForce = nullptr;
    for (const auto& e : line.entries)
      if (e.kind == 1 && e.n < lo) inForce = &e;
    auto entry = [&](const Case_Writer::EMaterialEntry& e, int n, float position) {
      w.u8(uint8_t(e.kind)).i16(int16_t(n - lo)).f32(position);
      if (e.kind == 1)
        w.u8(uint8_t(e.isPec)).f32(e.eps).f32(e.sigma).i16(int16_t(e.dispersiveIndex)).f32(e.weight).f32(e.density);
      w.ff();
    };
    if (inForce) entry(*inForce, lo, 0.0f);
    for (const auto& e : line.entries)
      if (e.n >= lo && e.n <= hi) entry(e, e.n, e.position);
    w.u8(3).ff(3);
  }
  w.u8(95).ff(2);
  if (c.hasMagnetic) {
    w.u8(110).ff(2);
    for (const auto& line : c.magnetic) {
      const int a = line.axis;
      const int lo = o[std::size_t(a)], hi = up[std::size_t(a)];
      // Process 0 sends only the entries inside the line's cells.
      std::vector<Case_Writer::MMaterialEntry> inside;
      for (const auto& e : line.entries)
        if (e.n >= 0 && e.n <= cells[std::size_t(a)] - 1) inside.push_back(e);
      const std::array<int, 2> h = Relative(a, line.first, line.second, o);
      const Case_Writer::MMaterialEntry* inForce = nullptr;
      for (const auto& e : inside)
        if (e.n < lo) inForce = &e;
      w.u8(uint8_t('a' + a)).i16(int16_t(h[0])).i16(int16_t(h[1])).ff();
      bool any = false;
      auto entry = [&](const Case_Writer::MMaterialEntry& e, int n, float position) {
        w.u8(1).i16(int16_t(n - lo)).f32(position).u8(0).f32(e.mu).f32(e.sigmaM).ff();
        any = true;
      };
      if (inForce) entry(*inForce, lo, 0.0f);
      for (const auto& e : inside)
        if (e.n >= lo && e.n <= hi) entry(e, e.n, e.position);
      // A line holds at least one segment record: vacuum from the origin.
      if (!any) {
        Case_Writer::MMaterialEntry vacuum;
        entry(vacuum, lo, 0.0f);
      }
      w.u8(3).ff(3);
    }
    w.u8(111);
  }
  return w.bytes();
}

inline bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Writes <project>.pal and <project>-<w>.smd for every box.
inline bool WriteAll(const std::string& project, const Contents& c, const std::vector<Box>& boxes,
                     const std::array<int, 3>& cells) {
  {
    std::ofstream pal(project + ".pal", std::ios::trunc);
    pal << PalText(boxes, cells);
    if (!pal) return false;
  }
  for (std::size_t w = 0; w < boxes.size(); ++w)
    if (!SaveBytes(project + "-" + std::to_string(w) + ".smd", SmdBytes(c, boxes[w], cells))) return false;
  return true;
}

}  // namespace smd
