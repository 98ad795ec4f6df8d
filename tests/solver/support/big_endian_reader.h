// The probes' independent reader of the solver's result files: a whole file
// of big-endian 32-bit floats.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace probe {

// The floats of the file; *bytes receives its size, -1 when it cannot be
// read.
inline std::vector<float> ReadBigEndian(const std::string& path, long* bytes) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *bytes = in || !raw.empty() ? long(raw.size()) : -1;
  std::vector<float> out;
  for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
    const uint32_t u = uint32_t(raw[i]) << 24 | uint32_t(raw[i + 1]) << 16 | uint32_t(raw[i + 2]) << 8 | raw[i + 3];
    float f;
    std::memcpy(&f, &u, 4);
    out.push_back(f);
  }
  return out;
}

}  // namespace probe
