// Reading speed of the DXF reader.  Without an argument it writes a drawing
// of 100,000 entities (lines, thin and wide polylines, arcs, circles and
// hatches, release AC1018) to a temporary file; with one it reads that file.
// Prints the size, the best of five reads and the seconds per megabyte.
//   build/bench/dxf_read_bench [drawing.dxf]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "dxf/DXF_Creation.h"
#include "dxf/DXF_Reader.h"

namespace {

// Times complete reads of one drawing, either generated here or named on the command line. The
// generator emits code and value pairs through the two overloads below, cycling through ten entity
// slots, and closes the file before main reopens it to measure its size. Every run then parses the
// file into a fresh store, and the shortest time is reported. Whole-number values are passed as
// strings because the double overload would print six decimals, and a bare 0 would be ambiguous
// between the overloads.
void pair(FILE* f, int code, const char* value) { std::fprintf(f, "%3d\n%s\n", code, value); }
void pair(FILE* f, int code, double value) { std::fprintf(f, "%3d\n%.6f\n", code, value); }

std::string writeDrawing(int entities) {
  // mkstemp overwrites the X characters in place, so this must be a writable array; returning it
  // copies the final name into the string.
  char name[] = "/tmp/dxf_read_bench_XXXXXX";
  int fd = mkstemp(name);
  FILE* f = fdopen(fd, "w");
  pair(f, 0, "SECTION");
  pair(f, 2, "HEADER");
  pair(f, 9, "$ACADVER");
  pair(f, 1, "AC1018");
  pair(f, 9, "$INSUNITS");
  pair(f, 70, "4");
  pair(f, 0, "ENDSEC");
  pair(f, 0, "SECTION");
  pair(f, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    // Entities lie on a grid of 1000 per row: number 2345 starts at x = 43.125, y = 0.5.
    double x = (i % 1000) * 0.125, y = (i / 1000) * 0.25;
    // The last digit of the index fixes the mix: 100,000 entities give 40,000 lines, 20,000
    // polylines, 10,000 arcs, 20,000 circles and 10,000 hatches.
    switch (i % 10) {
      case 0: case 1: case 2: case 3:
        pair(f, 0, "LINE"); pair(f, 8, "Copper Top"); pair(f, 10, x); pair(f, 20, y); pair(f, 30, 0.0);
        pair(f, 11, x + 0.1); pair(f, 21, y + 0.05); pair(f, 31, 0.0);
        break;
      case 4: case 5:
        pair(f, 0, "LWPOLYLINE"); pair(f, 8, "Tracks"); pair(f, 90, "4"); pair(f, 70, "0");
        if (i % 10 == 5) pair(f, 43, 0.02);
        // The vertices zigzag between y and y + 0.02. Their number must match the 4 written under
        // code 90 above.
        for (int k = 0; k < 4; ++k) { pair(f, 10, x + 0.03 * k); pair(f, 20, y + 0.02 * (k % 2)); }
        break;
      case 6:
        pair(f, 0, "ARC"); pair(f, 8, "L2"); pair(f, 10, x); pair(f, 20, y); pair(f, 30, 0.0);
        pair(f, 40, 0.04); pair(f, 50, 15.0); pair(f, 51, 195.0);
        break;
      case 7: case 8:
        pair(f, 0, "CIRCLE"); pair(f, 8, "Vias"); pair(f, 10, x); pair(f, 20, y); pair(f, 30, 0.0);
        pair(f, 40, 0.015);
        break;
      default:
        pair(f, 0, "HATCH"); pair(f, 100, "AcDbEntity"); pair(f, 8, "Pads"); pair(f, 100, "AcDbHatch");
        // Order matters here, because codes 10 and 20 occur both in this leading point and in the
        // four corners that follow the count under code 93.
        pair(f, 10, 0.0); pair(f, 20, 0.0); pair(f, 30, 0.0); pair(f, 2, "SOLID"); pair(f, 70, "1");
        pair(f, 91, "1"); pair(f, 92, "3"); pair(f, 72, "0"); pair(f, 73, "1"); pair(f, 93, "4");
        pair(f, 10, x); pair(f, 20, y); pair(f, 10, x + 0.05); pair(f, 20, y);
        pair(f, 10, x + 0.05); pair(f, 20, y + 0.05); pair(f, 10, x); pair(f, 20, y + 0.05);
        pair(f, 97, "0"); pair(f, 75, "0"); pair(f, 76, "1"); pair(f, 98, "0");
        break;
    }
  }
  pair(f, 0, "ENDSEC");
  pair(f, 0, "EOF");
  std::fclose(f);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  // Remembers who made the file, so that a drawing supplied by the user is never deleted at the
  // end.
  const bool own = argc < 2;
  const std::string path = own ? writeDrawing(100000) : argv[1];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "dxf_read_bench: cannot open %s\n", path.c_str());
    return 1;
  }
  std::fseek(f, 0, SEEK_END);
  const double megabytes = static_cast<double>(std::ftell(f)) / (1024.0 * 1024.0);
  std::fclose(f);
  double best = 1e30;
  size_t count = 0;
  for (int run = 0; run < 5; ++run) {
    // Store and reader are new in each run and prepared before the clock starts, so no run
    // inherits entities and only readFile is timed.
    DXF_CreationClass store;
    DXF_Reader reader;
    reader.allocateValues();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = reader.readFile(path, store);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
      std::fprintf(stderr, "dxf_read_bench: %s not read (status %d)\n", path.c_str(), store.readStatus());
      return 1;
    }
    // Keeping the minimum drops runs slowed by other activity, such as a first read from a cold
    // file cache.
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    count = store.entities().size();
  }
  std::printf("%s: %.2f MB, %zu records stored, best of 5 reads %.3f s, %.3f s per MB\n", path.c_str(), megabytes,
              count, best, best / megabytes);
  if (own) std::remove(path.c_str());
  return 0;
}
