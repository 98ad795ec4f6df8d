#include "Path_Component.h"

#include <cstddef>

std::string Path_Component(const std::string& name) {
  if (name.empty()) return "_";
  std::string out = name;
  for (char& ch : out) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7F) ch = '_';
  }
  if (out.compare(0, 2, "..") == 0) out.replace(0, 2, "__");
  constexpr std::size_t kMaxBytes = 255;
  if (out.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    // Byte cut is the first one left out: step back while it continues a
    // UTF-8 sequence, so that the sequence goes out whole.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}
