#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Names joined for a message: "A, B and C"; past `named` names the first
// named - 1 and "and N more" followed by `more` (" curves", or nothing).
inline std::string nameList(const std::vector<std::string>& names, std::size_t named, const char* more) {
  const std::size_t shown = names.size() > named ? named - 1 : names.size();
  std::string list;
  for (std::size_t k = 0; k < shown; ++k) {
    if (k > 0) list += k + 1 == names.size() ? " and " : ", ";
    list += names[k];
  }
  if (shown < names.size()) list += " and " + std::to_string(names.size() - shown) + " more" + more;
  return list;
}
