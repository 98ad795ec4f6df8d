// The tiler program: process 0 reads the tile grid ("division.txt") and the
// job list ("input.txt") and deals the tiles one at a time to the worker
// that asks next; every other process converts the tiles it is given.
#ifndef TILER_PROGRAM_H
#define TILER_PROGRAM_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The tile grid: x minimum, maximum, tile count and margin, then y.
struct TileGrid {
  double xMin = 0.0, xMax = 0.0, xCount = 0.0, xMargin = 0.0;
  double yMin = 0.0, yMax = 0.0, yCount = 0.0, yMargin = 0.0;
  double tileWidth() const { return (xMax - xMin) / xCount; }
  double tileHeight() const { return (yMax - yMin) / yCount; }
};

// One line of the job list.
struct JobLine {
  std::string dxfPath;
  std::string layer;
  double thickness = 0.0;
  double zOffset = 0.0;
  int line = 0;  // in the file, from 1
};

// One tile of a job line and its clip window.
struct TileWindow {
  int i = 0, j = 0;
  double x0 = 0.0, y0 = 0.0, width = 0.0, height = 0.0;
};

// The longest path or layer name of a job line (the job message's fields
// hold 256 bytes with the terminating NUL).
constexpr std::size_t kMaxJobText = 255;
// The largest tile count per axis (tile numbers are ints).
constexpr double kMaxTileCount = 2147483647.0;
// The most tiles of one job line's grid.
constexpr long long kMaxTiles = 10000;
// The smallest tile width or height and thickness magnitude: the drawing
// tolerance.
constexpr double kMinTileSize = 1e-6;
constexpr double kMinThickness = 1e-6;
// The largest division.txt or input.txt read, in bytes.
constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t(1) << 24;

// The walk along one axis that deals the tiles: visit(index, start) for
// every tile start from lo below the maximum less half a tile, positions
// accumulated by repeated addition, at most limit of them; the number
// visited.
template <class Visit>
long long walkAxisTiles(double lo, double hi, double size, long long limit, Visit&& visit) {
  long long count = 0;
  const double end = hi - size / 2.0;
  for (double x = lo; x < end && count < limit; x += size) visit(static_cast<int>(count++), x);
  return count;
}

// Reads and checks the grid file: eight numbers, each maximum above its
// minimum, each count above 0 and at most kMaxTileCount, and a window of
// positive size.  False with a
// message naming the file and the value otherwise.
bool readTileGrid(const std::string& file, TileGrid& grid, std::string& error);
// Reads and checks the job list: lines of four fields (path, layer,
// thickness, z offset; blank lines are passed over), texts of at most 255
// characters, finite numbers, and no two lines whose tile files would have
// the same names.  False with a message naming the file, the line and the
// value otherwise.
bool readJobList(const std::string& file, std::vector<JobLine>& jobs, std::string& error);
// Calls visit for every tile of one job line in dealing order (column by
// column, rows within a column), positions accumulated by repeated addition.
template <class Visit>
void forEachTile(const TileGrid& g, Visit&& visit) {
  const double w = g.tileWidth(), h = g.tileHeight();
  const long long all = std::numeric_limits<long long>::max();
  walkAxisTiles(g.xMin, g.xMax, w, all, [&](int i, double x) {
    walkAxisTiles(g.yMin, g.yMax, h, all, [&](int j, double y) {
      visit(TileWindow{i, j, x - g.xMargin, y - g.yMargin, w + 2.0 * g.xMargin, h + 2.0 * g.yMargin});
    });
  });
}
// The same tiles as a list.
std::vector<TileWindow> tilesOf(const TileGrid& grid);

// The program: exit status 0 after a complete job on every process, 1 when
// the master refused the input or a tile was not written, -1 with fewer
// than two processes.
int tilerMain(int argc, char* argv[]);

#endif
