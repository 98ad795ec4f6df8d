#include "base/Path_Component.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string in, out;
};

TEST(PathComponent, NamesBecomeOneSafeComponent) {
  const Case cases[] = {
      {"dipole J", "dipole J"},            // ordinary names stay
      {"Freq-1.5_GHz (a)", "Freq-1.5_GHz (a)"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"../up", "___up"},                  // leading ".." and the separator
      {"..", "__"},
      {"..x", "__x"},
      {"x/../y", "x_.._y"},                // no separator is left to climb with
      {".hidden", ".hidden"},
      {std::string("t\x01\x1f\x7fz"), "t___z"},
      {std::string("a\nb", 3), "a_b"},
      {"", "_"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 stays
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Component(c.in), c.out) << "name \"" << c.in << "\"";
}

TEST(PathComponent, LongNamesAreCutWithoutSplittingACharacter) {
  EXPECT_EQ(Path_Component(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(Path_Component(std::string(255, 'b')), std::string(255, 'b'));
  // 254 ASCII bytes and a two-byte character: byte 255 would split it.
  const std::string split = std::string(254, 'c') + "\xc3\xa9" + "d";
  EXPECT_EQ(Path_Component(split), std::string(254, 'c'));
  // 253 bytes and the same character fit exactly.
  const std::string fits = std::string(253, 'c') + "\xc3\xa9" + "d";
  EXPECT_EQ(Path_Component(fits), std::string(253, 'c') + "\xc3\xa9");
}

}  // namespace
