// One tile of a job line: the drawing's layer cut to the tile's window,
// extruded into one solid, lifted by the z offset and written as a STEP
// file beside the drawing.
#ifndef TILE_JOB_H
#define TILE_JOB_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DXF_CreationClass;

// The largest drawing a tile job reads, in bytes.
constexpr std::uintmax_t kMaxDrawingBytes = std::uintmax_t(1) << 30;

// Empty when the path is a regular file of at most maxBytes bytes (or does
// not exist: opening it names that); otherwise the path and what it is (a
// folder, a FIFO, a device) or its size.
std::string fileKindProblem(const std::string& path, std::uintmax_t maxBytes);

// The tile file: the absolute folder of the drawing, "/", the drawing's
// file name up to its first dot, "_", i, "-", j, ".step".
std::string tileFileName(const std::string& dxfPath, int i, int j);

// The tile files beside the drawing that are not tiles of a grid of
// columns x rows (files named as tileFileName names them, of a column or
// row beyond the grid: an earlier run on a larger grid wrote them), by
// column, then row.
std::vector<std::string> tileFilesBeyondGrid(const std::string& dxfPath, long long columns, long long rows);

// Drawings a worker has read, kept between its tiles.
class DrawingCache {
 public:
  // The drawing of the path, read on first use; null with the reason in
  // error when it cannot be read.
  std::shared_ptr<DXF_CreationClass> get(const std::string& path, std::string& error);

 private:
  std::string path_;
  std::shared_ptr<DXF_CreationClass> store_;
};

struct TileResult {
  bool ok = false;
  // Nothing of the layer lies in the window: the tile has no solid and no
  // file is written (ok is set).
  bool empty = false;
  std::string file;     // the tile file (written only when ok and not empty)
  std::string message;  // why the tile was not made
  // A tile not made: the file of an earlier run of that name is kept as it
  // was.
  bool earlierKept = false;
  // An empty window: the file of an earlier run of that name was removed.
  bool earlierRemoved = false;
};

// Converts one tile and writes its file (under a temporary name first,
// then renamed over the file of an earlier run).  A tile that cannot be
// read, converted or written reports why and leaves the file of an earlier
// run as it was; a window that holds nothing of the layer removes it.  A
// drawing with an unsupported $INSUNITS code is converted as millimetres;
// warning is set then.  The entities that the layer leaves out are named in
// warning too (one line each).
TileResult convertTile(const std::string& dxfPath, const std::string& layerName, int i, int j, double x0, double y0,
                       double width, double height, double thickness, double zOffset, DrawingCache* cache,
                       std::string* warning = nullptr);

#endif
