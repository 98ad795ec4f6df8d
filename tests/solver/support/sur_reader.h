// The tests' independent reader of surface-current files (".sur"): a
// vertex count, the vertices (x, y, z), a patch count and the patches (four
// corner indices and a value), all big-endian 32-bit words.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace probe {

struct SurFile {
  long bytes = -1;  // size of the file, -1 when it cannot be read
  bool wellFormed = false;  // the counts match the size and every row is (4, indices < n)
  std::vector<std::array<float, 3>> vertices;
  struct Patch {
    int32_t corners = 0;
    std::array<int32_t, 4> index{};
    float value = 0.0f;
  };
  std::vector<Patch> patches;
};

inline SurFile ReadSur(const std::string& path) {
  SurFile s;
  std::ifstream in(path, std::ios::binary);
  if (!in) return s;
  const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  s.bytes = long(raw.size());
  std::size_t at = 0;
  auto word = [&](uint32_t& u) {
    if (at + 4 > raw.size()) return false;
    u = uint32_t(raw[at]) << 24 | uint32_t(raw[at + 1]) << 16 | uint32_t(raw[at + 2]) << 8 | raw[at + 3];
    at += 4;
    return true;
  };
  auto i32 = [&](int32_t& v) {
    uint32_t u;
    if (!word(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  };
  auto f32 = [&](float& v) {
    uint32_t u;
    if (!word(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  };
  int32_t n = 0, m = 0;
  if (!i32(n) || n < 0) return s;
  for (int32_t v = 0; v < n; ++v) {
    std::array<float, 3> p{};
    if (!f32(p[0]) || !f32(p[1]) || !f32(p[2])) return s;
    s.vertices.push_back(p);
  }
  if (!i32(m) || m < 0) return s;
  bool rows = true;
  for (int32_t p = 0; p < m; ++p) {
    SurFile::Patch q;
    if (!i32(q.corners)) return s;
    for (int32_t& c : q.index)
      if (!i32(c)) return s;
    if (!f32(q.value)) return s;
    rows = rows && q.corners == 4;
    for (int32_t c : q.index) rows = rows && c >= 0 && c < n;
    s.patches.push_back(q);
  }
  s.wellFormed = rows && at == raw.size() && s.bytes == 8 + 12 * long(n) + 24 * long(m);
  return s;
}

}  // namespace probe
