#include "Path_Component.h"

namespace {
constexpr std::size_t kMaxComponentBytes = 255;
}  // namespace

std::string Path_Component(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  if (out.compare(0, 2, "..") == 0) out.replace(0, 2, "__");
  if (out.empty()) out = "_";
  if (out.size() > kMaxComponentBytes) {
    std::size_t cut = kMaxComponentBytes;
    // Step back over continuation bytes so that no sequence is split.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}
