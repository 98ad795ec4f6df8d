/*
 * Deals the tiles of all job lines from process 0 to the other processes and converts them there.
 * Process 0 checks both input files first; then each worker sends a request, gets one job back,
 * converts it and asks again until a job with negative tile numbers stops it. Requests and jobs
 * therefore pair up one to one, also when the input is refused and the workers get nothing but
 * their stop jobs. The length limits enforced on the job list are what let a job travel in
 * fixed-size text fields. At the end every process joins one reduction that brings the count of
 * failed tiles to process 0, which alone turns it into an exit status.
 */
#include "Tiler_Program.h"

#include <mpi.h>

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Modeller_Session.h"
#include "Name_List.h"
#include "Tile_Job.h"
#include "Tiler_Comm.h"
#include "dxf/DXF_Reader.h"
#include "version/CFDTDVersionControl.h"

namespace {

// One tag is enough for both kinds of message: process 0 receives only requests and the workers
// receive only jobs.
constexpr int kTag = 0;
// A job holds 2 x 256 bytes of text, two ints and six doubles, 568 bytes with 4-byte ints; the
// rest is room for what MPI_Pack may add.
constexpr int kMessageBytes = 1024;
// Must stay at least one above kMaxJobText: runMaster copies the texts without a length check of
// its own and relies on the last byte staying NUL.
constexpr int kTextBytes = 256;

// Seventeen significant digits tell any two doubles apart, so a value just past a limit is not
// printed as the limit itself; the price is that 0.1 shows as 0.10000000000000001.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// May change value even when it returns false, so callers use it only after true.
bool finiteNumber(const std::string& text, double& value) {
  // Decimal numbers only (no hexadecimal, no "inf" or "nan"), with a full
  // stop whatever the locale the environment gives the program.
  if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  value = parseDecimal(s, &end);
  // The three tests refuse, in turn, a text without any number (empty or "+"), a number with
  // something behind it ("1-2"), and one that parses to infinity.
  return end != s && *end == '\0' && std::isfinite(value);
}

// The tile files of a job line: the drawing's folder and base name.
std::string tileStem(const std::string& dxfPath) {
  // Tile 0-0 serves as a sample name whose nine-character ending is cut off, so this depends on
  // tileFileName ending its names in exactly that form.
  std::string name = tileFileName(dxfPath, 0, 0);
  return name.substr(0, name.size() - std::strlen("_0-0.step"));
}

// The defaults already form a stop job (i and j negative), and the zeroed arrays matter because
// all 256 bytes of each text are sent, not just the used part.
struct JobMessage {
  char path[kTextBytes] = {};
  char layer[kTextBytes] = {};
  int i = -1, j = -1;
  double x0 = 0.0, y0 = 0.0, width = 0.0, height = 0.0, thickness = 0.0, zOffset = 0.0;
};

// The order and types packed here must match the unpacking in receiveJob step by step; a new field
// has to be added to both at the same place.
void sendJob(const JobMessage& m, int dest) {
  char buffer[kMessageBytes];
  int position = 0;
  MPI_Pack(m.path, kTextBytes, MPI_CHAR, buffer, kMessageBytes, &position, MPI_COMM_WORLD);
  MPI_Pack(m.layer, kTextBytes, MPI_CHAR, buffer, kMessageBytes, &position, MPI_COMM_WORLD);
  MPI_Pack(&m.i, 1, MPI_INT, buffer, kMessageBytes, &position, MPI_COMM_WORLD);
  MPI_Pack(&m.j, 1, MPI_INT, buffer, kMessageBytes, &position, MPI_COMM_WORLD);
  const double reals[6] = {m.x0, m.y0, m.width, m.height, m.thickness, m.zOffset};
  for (double r : reals) MPI_Pack(&r, 1, MPI_DOUBLE, buffer, kMessageBytes, &position, MPI_COMM_WORLD);
  // After the last MPI_Pack, position is the packed length, so only the used part of the buffer is
  // sent.
  TilerComm::send(buffer, position, MPI_PACKED, dest, kTag);
}

JobMessage receiveJob() {
  char buffer[kMessageBytes];
  // The buffer size is an upper bound; the message that arrives is shorter, and the unpacking
  // below reads no further than the fields sendJob packed.
  TilerComm::recv(buffer, kMessageBytes, MPI_PACKED, 0, kTag);
  JobMessage m;
  int position = 0;
  MPI_Unpack(buffer, kMessageBytes, &position, m.path, kTextBytes, MPI_CHAR, MPI_COMM_WORLD);
  MPI_Unpack(buffer, kMessageBytes, &position, m.layer, kTextBytes, MPI_CHAR, MPI_COMM_WORLD);
  MPI_Unpack(buffer, kMessageBytes, &position, &m.i, 1, MPI_INT, MPI_COMM_WORLD);
  MPI_Unpack(buffer, kMessageBytes, &position, &m.j, 1, MPI_INT, MPI_COMM_WORLD);
  double* reals[6] = {&m.x0, &m.y0, &m.width, &m.height, &m.thickness, &m.zOffset};
  for (double* r : reals) MPI_Unpack(buffer, kMessageBytes, &position, r, 1, MPI_DOUBLE, MPI_COMM_WORLD);
  // Ends both texts inside their arrays whatever arrived, since they are later read as C strings.
  m.path[kTextBytes - 1] = m.layer[kTextBytes - 1] = '\0';
  return m;
}

// Names the tile files of the job line's drawing that lie beyond this
// run's grid: an earlier run on a larger grid wrote them, this run wrote
// none of them, and they are kept (they may be the user's only copy) but
// no longer belong to the drawing's tiles.
void warnBeyondGrid(const JobLine& job, const TileGrid& grid) {
  const auto none = [](int, double) {};
  // Uses the same walk as the deal, so rounding cannot make the two counts differ. The limit does
  // not cut anything here: readTileGrid accepted the grid, so neither axis has more than kMaxTiles
  // tiles.
  const long long columns = walkAxisTiles(grid.xMin, grid.xMax, grid.tileWidth(), kMaxTiles + 1, none);
  const long long rows = walkAxisTiles(grid.yMin, grid.yMax, grid.tileHeight(), kMaxTiles + 1, none);
  const std::vector<std::string> files = tileFilesBeyondGrid(job.dxfPath, columns, rows);
  if (files.empty()) return;
  const std::string list = nameList(files, 10, "");
  const bool one = files.size() == 1;
  std::fprintf(stderr,
               "dxftiler: warning: %s %s %s not %s of this run's grid of %lld x %lld tiles (\"input.txt\" line %d, "
               "%s, layer %s): %s written by an earlier run, not by this one, and %s kept as %s\n",
               one ? "the tile file" : "the tile files", list.c_str(), one ? "is" : "are", one ? "a tile" : "tiles",
               columns, rows, job.line, job.dxfPath.c_str(), job.layer.c_str(), one ? "it was" : "they were",
               one ? "is" : "are", one ? "it was" : "they were");
  std::fflush(stderr);
}

// Waits for the next request; the sender.
int nextRequest() {
  int rank = 0;
  // The answer goes to the sender that MPI reports; the rank inside the message is received but
  // not used.
  return TilerComm::recv(&rank, 1, MPI_INT, MPI_ANY_SOURCE, kTag);
}

// Master: deals the tiles of every job line; returns the number dealt, or
// -1 when the input was refused (every worker has its stop job then).
int runMaster(int processes) {
  JobMessage m;
  bool refused = false;
  int dealt = 0;
  std::string error;
  for (const char* name : {"division.txt", "input.txt"}) {
    // Only regular files are opened: a FIFO would block the master, a
    // device would never end.
    const std::string kind = fileKindProblem(name, kMaxInputBytes);
    // Both files are looked at, but only the first problem found is kept for the message.
    if (!kind.empty() && error.empty()) error = kind;
  }
  if (error.empty()) {
    // A file that cannot be opened ends the job like any other refusal:
    // every worker gets its stop job, no process is killed.
    for (const char* name : {"division.txt", "input.txt"}) {
      std::FILE* f = std::fopen(name, "r");
      if (!f) {
        std::printf("Can not open \"%s\".\n", name);
        std::fflush(stdout);
        if (error.empty()) error = std::string("cannot open \"") + name + "\"";
        break;
      }
      std::fclose(f);
    }
  }
  TileGrid grid;
  std::vector<JobLine> jobs;
  // The order counts: an error from the checks above skips both readers, and a refused grid leaves
  // the job list unread.
  if (!error.empty() || !readTileGrid("division.txt", grid, error) || !readJobList("input.txt", jobs, error)) {
    std::fprintf(stderr, "dxftiler: %s\n", error.c_str());
    std::fflush(stderr);
    refused = true;
    // The list may already hold the lines accepted before the refused one.
    jobs.clear();
  }
  if (!refused) {
    for (const JobLine& job : jobs) {
      // m is reused for all jobs, so without clearing, a short path after a longer one would keep
      // the tail of the old text.
      std::memset(m.path, 0, sizeof m.path);
      std::memset(m.layer, 0, sizeof m.layer);
      std::memcpy(m.path, job.dxfPath.c_str(), job.dxfPath.size());
      std::memcpy(m.layer, job.layer.c_str(), job.layer.size());
      m.thickness = job.thickness;
      m.zOffset = job.zOffset;
      forEachTile(grid, [&](const TileWindow& t) {
        // Waiting for a request before each tile gives the tile to whichever worker is free, so
        // slow tiles do not hold up the others.
        const int worker = nextRequest();
        std::printf("%s %s %d %d\n", m.path, m.layer, t.i, t.j);
        std::fflush(stdout);
        m.i = t.i;
        m.j = t.j;
        m.x0 = t.x0;
        m.y0 = t.y0;
        m.width = t.width;
        m.height = t.height;
        sendJob(m, worker);
        ++dealt;
      });
    }
  }
  // One stop job per worker.
  for (int k = 1; k < processes; ++k) {
    // Each worker sends one request more than it converts tiles. With 4 processes and 10 tiles
    // that makes 13 requests: 10 answered with tiles, 3 here with stop jobs.
    const int worker = nextRequest();
    m.i = m.j = -1;
    sendJob(m, worker);
  }
  // By now all conversions have ended, because a worker asks for its stop job only after finishing
  // its last tile.
  if (!refused)
    for (const JobLine& job : jobs) warnBeyondGrid(job, grid);
  return refused ? -1 : dealt;
}

// Worker: converts tiles until its stop job; the number that failed.
int runWorker(int rank) {
  Modeller::startSession();
  DrawingCache cache;
  // Kept per worker, so two workers can still print the same warning once each.
  std::set<std::string> warned;
  int failed = 0;
  for (;;) {
    int me = rank;
    TilerComm::send(&me, 1, MPI_INT, 0, kTag);
    const JobMessage m = receiveJob();
    // Has to come before the conversion: the other fields of a stop job are defaults or left over
    // from the last tile dealt.
    if (m.i < 0 || m.j < 0) break;
    std::string warning;
    const TileResult r = convertTile(m.path, m.layer, m.i, m.j, m.x0, m.y0, m.width, m.height, m.thickness,
                                     m.zOffset, &cache, &warning);
    // Each warning once, however many tiles repeat it.
    std::istringstream lines(warning);
    for (std::string line; std::getline(lines, line);)
      if (warned.insert(line).second) {
        std::fprintf(stderr, "dxftiler: warning: %s\n", line.c_str());
        std::fflush(stderr);
      }
    // An empty window counts as success: it is reported, but does not add to the failures.
    if (r.ok && r.empty) {
      if (r.earlierRemoved)
        std::printf("Tile %d-%d of %s, layer %s: nothing of the layer lies in its window; no tile file (the file of "
                    "an earlier run, %s, is removed).\n",
                    m.i, m.j, m.path, m.layer, r.file.c_str());
      else
        std::printf("Tile %d-%d of %s, layer %s: nothing of the layer lies in its window; no tile file.\n", m.i, m.j,
                    m.path, m.layer);
      std::fflush(stdout);
    }
    if (!r.ok) {
      // A failed tile does not end the loop; the worker goes on asking, as the master expects a
      // request for each remaining tile and stop job.
      ++failed;
      std::fprintf(stderr, "dxftiler: tile %d-%d of %s, layer %s, not written (%s%s): %s\n", m.i, m.j, m.path,
                   m.layer, r.file.c_str(), r.earlierKept ? "; the file of an earlier run is kept as it was" : "",
                   r.message.c_str());
      std::fflush(stderr);
    }
  }
  Modeller::stopSession();
  return failed;
}

}  // namespace

bool readTileGrid(const std::string& file, TileGrid& grid, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot open \"" + file + "\"";
    return false;
  }
  double v[8];
  int n = 0;
  // Whole words, each a decimal number: "1,5" is no number (a prefix read
  // as 1 would silently change the grid), and a long number is not cut in
  // two.
  static const char* const names[8] = {"x minimum", "x maximum", "x tile count", "x margin",
                                       "y minimum", "y maximum", "y tile count", "y margin"};
  // Testing n first stops the reading after the eighth word, so anything behind it in the file is
  // ignored.
  for (std::string word; n < 8 && in >> word; ++n)
    if (!finiteNumber(word, v[n])) {
      const std::string shown = word.size() > 64 ? word.substr(0, 64) + "..." : word;
      error = "\"" + file + "\": the " + names[n] + " \"" + shown + "\" is not a finite number";
      return false;
    }
  if (n < 8) {
    error = "\"" + file + "\" holds " + std::to_string(n) +
            " numbers; it needs eight: x minimum, x maximum, x tile count, x margin, then the same for y";
    return false;
  }
  // Filled before the checks below, so after a refusal grid holds the refused values.
  grid = TileGrid{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  const char* axis[2] = {"x", "y"};
  for (int a = 0; a < 2; ++a) {
    // g views one axis: g[0] minimum, g[1] maximum, g[2] tile count, g[3] margin.
    const double* g = v + 4 * a;
    if (!(g[1] > g[0])) {
      error = "\"" + file + "\": the " + axis[a] + " maximum (" + number(g[1]) + ") is not above the " + axis[a] +
              " minimum (" + number(g[0]) + ")";
      return false;
    }
    if (!(g[2] > 0.0)) {
      error = "\"" + file + "\": the " + axis[a] + " tile count (" + number(g[2]) + ") is not above 0";
      return false;
    }
    if (g[2] > kMaxTileCount) {
      error = "\"" + file + "\": the " + axis[a] + " tile count (" + number(g[2]) + ") is above " +
              number(kMaxTileCount);
      return false;
    }
    // A negative margin shrinks the window and is allowed while something remains: with tiles 2
    // wide, -0.5 leaves 1, while -1 leaves 0 and is refused. The negated comparison also refuses
    // NaN.
    if (!((g[1] - g[0]) / g[2] + 2.0 * g[3] > 0.0)) {
      error = "\"" + file + "\": the " + axis[a] + " margin (" + number(g[3]) + ") leaves no window";
      return false;
    }
    // The windows stay inside the drawing bound, where the modeller's
    // tolerance holds.
    for (double edge : {g[0] - g[3], g[1] + g[3], g[0] + g[3], g[1] - g[3]})
      if (std::fabs(edge) > kMaxDrawingValue) {
        error = "\"" + file + "\": the " + axis[a] + " windows (minimum " + number(g[0]) + ", maximum " +
                number(g[1]) + ", margin " + number(g[3]) + ") reach beyond the drawing bound of 1e8";
        return false;
      }
    // Together with the bound of 1e8 this keeps the walk moving: neighbouring doubles near 1e8 lie
    // about 1.5e-8 apart, so adding 1e-6 still changes the position.
    if (!((g[1] - g[0]) / g[2] >= kMinTileSize)) {
      error = "\"" + file + "\": the " + axis[a] + " tiles are " + number((g[1] - g[0]) / g[2]) +
              " wide; at least 1e-6 is needed";
      return false;
    }
  }
  // The deal's own walk, counted up to one tile beyond the bound.
  const auto count = [](int, double) {};
  // The tile count need not be whole, so the tiles are counted by walking. From 0 to 10 with count
  // 2.5 the width is 4 and starts must lie below 8, which gives two tiles, at 0 and 4.
  const long long tiles[2] = {walkAxisTiles(grid.xMin, grid.xMax, grid.tileWidth(), kMaxTiles + 1, count),
                              walkAxisTiles(grid.yMin, grid.yMax, grid.tileHeight(), kMaxTiles + 1, count)};
  for (int a = 0; a < 2; ++a)
    if (tiles[a] == 0) {
      // Happens for counts up to about one half: from 0 to 10 with count 0.4 the width is 25 and
      // the walk would have to start below -2.5.
      error = "\"" + file + "\": the " + axis[a] + " tile count (" + number(v[4 * a + 2]) +
              ") deals no tile: the first tile would reach more than half a tile beyond the " + axis[a] + " maximum";
      return false;
    }
  // Needs the zero check above, since a capped axis times 0 would pass. 200 x 50 tiles are just
  // allowed, 200 x 51 are not; an axis that reached the cap is reported as "more than" because its
  // true count is unknown.
  if (tiles[0] * tiles[1] > kMaxTiles) {
    error = "\"" + file + "\": the grid has " + (tiles[0] > kMaxTiles ? "more than " + std::to_string(kMaxTiles)
                                                                       : std::to_string(tiles[0])) +
            " x " + (tiles[1] > kMaxTiles ? "more than " + std::to_string(kMaxTiles) : std::to_string(tiles[1])) +
            " tiles; at most " + std::to_string(kMaxTiles) + " tiles are dealt per job line";
    return false;
  }
  return true;
}

// On failure jobs keeps the lines accepted before the bad one, so callers should use the list only
// after true.
bool readJobList(const std::string& file, std::vector<JobLine>& jobs, std::string& error) {
  jobs.clear();
  std::ifstream in(file);
  if (!in) {
    error = "cannot open \"" + file + "\"";
    return false;
  }
  std::string text;
  int line = 0;
  // Maps each tile file stem to the line that first used it, for the duplicate message.
  std::map<std::string, int> stems;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream fields(text);
    std::vector<std::string> f;
    // Fields are split at white space, so a path or layer name containing a blank yields too many
    // fields and is refused.
    for (std::string w; fields >> w;) f.push_back(w);
    // Skipped after the line was counted, so reported numbers match the file as an editor shows
    // it.
    if (f.empty()) continue;
    const std::string where = "\"" + file + "\" line " + std::to_string(line) + ": ";
    if (f.size() != 4) {
      error = where + "a job line holds four fields (DXF path, layer name, thickness, z offset); this one holds " +
              std::to_string(f.size());
      return false;
    }
    // The length is counted in bytes, which is what the message field holds; a character outside
    // ASCII may take several.
    if (f[0].size() > kMaxJobText) {
      error = where + "the DXF path is " + std::to_string(f[0].size()) + " characters long; at most " +
              std::to_string(kMaxJobText) + " are allowed";
      return false;
    }
    if (f[1].size() > kMaxJobText) {
      error = where + "the layer name is " + std::to_string(f[1].size()) + " characters long; at most " +
              std::to_string(kMaxJobText) + " are allowed";
      return false;
    }
    JobLine job;
    job.dxfPath = f[0];
    job.layer = f[1];
    job.line = line;
    if (!finiteNumber(f[2], job.thickness)) {
      error = where + "the thickness \"" + f[2] + "\" is not a number";
      return false;
    }
    if (!finiteNumber(f[3], job.zOffset)) {
      error = where + "the z offset \"" + f[3] + "\" is not a number";
      return false;
    }
    // The sign is free, only the magnitude counts; exactly 1e-6 is refused.
    if (!(std::fabs(job.thickness) > kMinThickness)) {
      error = where + "the thickness " + f[2] + " makes no solid (its magnitude must be above 1e-6)";
      return false;
    }
    // The sum is the solid's other z face: offset 9e7 with thickness 2e7 passes the first two
    // tests but reaches 1.1e8.
    if (std::fabs(job.thickness) > kMaxDrawingValue || std::fabs(job.zOffset) > kMaxDrawingValue ||
        std::fabs(job.zOffset + job.thickness) > kMaxDrawingValue) {
      error = where + "the thickness " + f[2] + " and z offset " + f[3] + " reach beyond the drawing bound of 1e8";
      return false;
    }
    // The stem does not contain the layer, so two lines for different layers of one drawing clash
    // as well.
    const std::string stem = tileStem(job.dxfPath);
    const auto seen = stems.find(stem);
    if (seen != stems.end()) {
      error = "\"" + file + "\" lines " + std::to_string(seen->second) + " and " + std::to_string(line) +
              " would write the same tile files (" + stem +
              "_<i>-<j>.step): give each drawing one job line, or a copy of the drawing under another name";
      return false;
    }
    stems[stem] = line;
    jobs.push_back(job);
  }
  return true;
}

// Expects a grid that readTileGrid accepted, as forEachTile sets no limit of its own on the number
// of tiles.
std::vector<TileWindow> tilesOf(const TileGrid& g) {
  std::vector<TileWindow> tiles;
  forEachTile(g, [&](const TileWindow& t) { tiles.push_back(t); });
  return tiles;
}

int tilerMain(int argc, char* argv[]) {
  MPI_Init(&argc, &argv);
  QCoreApplication app(argc, argv);
  g_versionControl.load();
  int rank = 0, processes = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &processes);
  // Process 0 only deals, so at least one more is needed to convert. This return comes before
  // TilerComm::open, so there is nothing to close.
  if (processes < 2) {
    std::printf("The number of processors must be larger than 2.\n");
    std::fflush(stdout);
    MPI_Finalize();
    return -1;
  }
  TilerComm::open();
  int status = 0;
  if (rank == 0) {
    const int dealt = runMaster(processes);
    // Also reached after a refusal: every process must join the reduction, and the workers call it
    // as soon as their loop ends. The master has no failures of its own to add.
    const int failed = TilerComm::sumOnZero(0);
    if (dealt < 0) {
      status = 1;
    } else if (failed > 0) {
      std::fprintf(stderr, "dxftiler: %d of %d tiles were not written.\n", failed, dealt);
      status = 1;
    } else {
      std::printf("\nDone.\n");
    }
    std::fflush(stdout);
    std::fflush(stderr);
  } else {
    // A worker's failures reach the exit status only through this sum; its own status stays 0.
    TilerComm::sumOnZero(runWorker(rank));
  }
  TilerComm::close();
  MPI_Finalize();
  return status;
}
