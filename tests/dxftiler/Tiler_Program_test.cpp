// The master's reading of the grid and the job list, the dealing order of
// the tiles and the tile file names.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Tile_Job.h"
#include "Tiler_Program.h"

namespace {

// Puts the text in the temporary directory and returns its path. Opening the stream truncates, so
// a second call with the same name replaces the earlier text. The unnamed stream closes at the end
// of its statement, so the text is flushed before a reader opens the path.
std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(TilerProgram, TilesAreDealtColumnByColumn) {
  // Each axis gives low end, high end, count and margin. Both axes have tiles of size 1, and the
  // margin widens a window on both sides: 1 + 2 * 0.5 = 2 wide, 1 + 2 * 0.25 = 1.5 high.
  TileGrid g{0, 2, 2, 0.5, 0, 3, 3, 0.25};
  const std::vector<TileWindow> t = tilesOf(g);
  ASSERT_EQ(t.size(), 6u);
  const int order[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(t[k].i, order[k][0]);
    EXPECT_EQ(t[k].j, order[k][1]);
    EXPECT_DOUBLE_EQ(t[k].x0, t[k].i - 0.5);
    EXPECT_DOUBLE_EQ(t[k].y0, t[k].j - 0.25);
    EXPECT_DOUBLE_EQ(t[k].width, 2.0);
    EXPECT_DOUBLE_EQ(t[k].height, 1.5);
  }
  // A fractional count keeps the fractional tile size.
  EXPECT_EQ(tilesOf(TileGrid{0, 10, 2.6, 0, 0, 1, 1, 0}).size(), 3u);
}

TEST(TilerProgram, GridAndJobListAreRead) {
  TileGrid g;
  std::string error;
  ASSERT_TRUE(readTileGrid(writeFile("dxftiler_grid.txt", "0 60\n3 2 0\n40 2 2.5\n"), g, error)) << error;
  EXPECT_EQ(g.xMax, 60);
  EXPECT_EQ(g.yMargin, 2.5);
  // Tiles are 40 / 2 = 20 high, and a margin of -11 on both sides takes off 22, leaving -2.
  EXPECT_FALSE(readTileGrid(writeFile("dxftiler_grid.txt", "0 60 3 2 0 40 2 -11\n"), g, error));
  EXPECT_NE(error.find("the y margin (-11) leaves no window"), std::string::npos) << error;
  EXPECT_FALSE(readTileGrid(writeFile("dxftiler_grid.txt", "0 60 3e9 0 0 40 2 0\n"), g, error));
  EXPECT_NE(error.find("the x tile count (3000000000) is above 2147483647"), std::string::npos) << error;
  EXPECT_FALSE(readTileGrid(writeFile("dxftiler_grid.txt", "0 60 3 0 0 inf 2 0\n"), g, error));
  // A number longer than a read buffer is one value, not two.
  ASSERT_TRUE(readTileGrid(writeFile("dxftiler_grid.txt", "0." + std::string(70, '0') + "1 60 3 0 0 40 2 0\n"), g,
                           error))
      << error;
  // Had the long number been split, the later values would have shifted; xMin above zero shows
  // that its last digit was read too.
  EXPECT_EQ(g.xMax, 60);
  EXPECT_GT(g.xMin, 0.0);
  EXPECT_FALSE(readTileGrid(writeFile("dxftiler_grid.txt", "0 60 3 0 0 40 2 " + std::string(100, 'z') + "\n"), g,
                            error));
  // The message quotes only the first 64 of the 100 characters.
  EXPECT_NE(error.find("the y margin \"" + std::string(64, 'z') + "...\" is not a finite number"), std::string::npos)
      << error;

  std::vector<JobLine> jobs;
  ASSERT_TRUE(readJobList(writeFile("dxftiler_jobs.txt", "a.dxf TOP 0.035 1.6\n\n  b/a.dxf BOT 1 -2\n"), jobs,
                          error))
      << error;
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].dxfPath, "b/a.dxf");
  // The blank second line yields no job but still counts, so line numbers match the file.
  EXPECT_EQ(jobs[1].line, 3);
  EXPECT_EQ(jobs[1].zOffset, -2);
  EXPECT_FALSE(readJobList(writeFile("dxftiler_jobs.txt", "a.dxf TOP 0.035\n"), jobs, error));
  EXPECT_NE(error.find("line 1: a job line holds four fields"), std::string::npos) << error;
}

// Numbers have a full stop whatever locale the environment gives the
// program (Qt takes the environment's): under a locale with a decimal comma
// "0.035" is still 0.035, not a refusal.  Skipped where no such locale is
// installed.
TEST(TilerProgram, NumbersReadTheSameUnderADecimalCommaLocale) {
  const char* comma = nullptr;
  // A successful call already switches the locale, so the loop stops at the first installed name.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  TileGrid g;
  std::vector<JobLine> jobs;
  std::string gridError, listError;
  const bool grid = readTileGrid(writeFile("dxftiler_grid.txt", "0.5 60.5 3 2.5 0 40 2 0\n"), g, gridError);
  const bool list = readJobList(writeFile("dxftiler_jobs.txt", "a.dxf TOP 0.035 1.6\n"), jobs, listError);
  // Restored before the assertions, since a failing ASSERT returns at once and would leave the
  // comma locale to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(grid) << comma << ": " << gridError;
  ASSERT_TRUE(list) << comma << ": " << listError;
  EXPECT_EQ(g.xMin, 0.5);
  EXPECT_EQ(g.xMargin, 2.5);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].thickness, 0.035);
  EXPECT_EQ(jobs[0].zOffset, 1.6);
}

TEST(TilerProgram, TileFilesAreNamedAfterTheDrawingUpToItsFirstDot) {
  EXPECT_EQ(tileFileName("/data/x/a.b.dxf", 3, 12), "/data/x/a_3-12.step");
  // Dots in the directory part do not end the stem, and ".." is resolved.
  EXPECT_EQ(tileFileName("/data/x/../y/board.dxf", 0, 0), "/data/y/board_0-0.step");
  // A bare file name is placed in the current directory.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(tileFileName("board.dxf", 1, 0), here + "/board_1-0.step");
}
