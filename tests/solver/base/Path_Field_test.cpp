#include "base/Path_Field.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// The fatal path prints on standard output; the death test reads the
// child's standard error.
void checkOnStderr(const std::string& path) {
  dup2(2, 1);
  Comm_CheckPathFits(path, "probe result file");
}

TEST(PathField, APathThatFillsTheFieldWithItsTerminatorPasses) {
  checkOnStderr(std::string(std::size_t(Comm_PathFieldBytes - 1), 'a'));
  checkOnStderr("");
}

TEST(PathField, ALongerPathStopsTheJobNamingIt) {
  const std::string path = "/results/" + std::string(std::size_t(Comm_PathFieldBytes - 9), 'b');
  ASSERT_EQ(path.size(), std::size_t(Comm_PathFieldBytes));
  EXPECT_EXIT(checkOnStderr(path), testing::ExitedWithCode(1),
              "The probe result file path /results/b+ is 1024 characters long; at most 1023 fit");
}

}  // namespace
