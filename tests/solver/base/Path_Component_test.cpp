// Case names as result path components.
#include <gtest/gtest.h>

#include <string>

#include "base/Path_Component.h"

namespace {

TEST(PathComponent, Table) {
  struct Case {
    std::string name, want;
  };
  const std::string e = "\xC3\xA9";  // a two-byte UTF-8 character
  const Case cases[] = {
      {"dipole", "dipole"},
      {"rod 1 (copper)", "rod 1 (copper)"},
      {"a.b", "a.b"},
      {".hidden", ".hidden"},
      {"", "_"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"../up", "___up"},
      {"..", "__"},
      {"...x", "__.x"},
      {"x/../y", "x_.._y"},
      {std::string("tab\tnl\ncr\r") + char(0x7F) + char(0x01), "tab_nl_cr___"},
      {"caf" + e, "caf" + e},
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(255, 'a'), std::string(255, 'a')},
      // 254 bytes, then a two-byte character across the 255th byte: it goes.
      {std::string(254, 'a') + e + "b", std::string(254, 'a')},
      {std::string(253, 'a') + e + "b", std::string(253, 'a') + e},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Component(c.name), c.want) << "name \"" << c.name << "\"";
}

}  // namespace
