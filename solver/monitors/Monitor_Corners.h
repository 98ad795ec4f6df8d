// H values that a monitor reads beyond two or more of a worker's faces
// shared with other workers, that is along an edge or at a corner of its
// box.  The exchange of the time step fills only the layer beyond each
// face, so such a value comes from the worker whose box holds the cell:
// every worker builds the same list from the subdomain table and the
// monitor's global position, and at each sample all workers make one sum
// reduction on Mpi_WorkerComm to which the holder alone gives the value
// (the others give 0, so the sum is the value bit for bit).  A monitor whose
// list is empty makes no call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Monitor_CornerCells {
  // H component (0..2) and global cell (i, j, k) of each entry.
  std::vector<std::array<int, 4>> cells;
  std::vector<int> holder;    // worker whose box holds each cell
  std::vector<float> values;  // filled by Monitor_FetchCorners
  std::vector<int32_t> keep;  // filled by Monitor_FetchCornerKeep

  // Worker w reads H component c at global cell g: the entry it must take
  // the value from, or -1 when w holds the cell or has it in a face layer.
  int Add(int w, int c, const int g[3]);
  bool empty() const { return cells.empty(); }
};

// Whether global cell g lies beyond two or more faces that worker w's box
// shares with another box.
bool Monitor_BeyondEdge(int w, const int g[3]);
// The current H values of the entries (collective on the workers when the
// list is not empty).
void Monitor_FetchCorners(Monitor_CornerCells& list);
// The holders' flags, 1 unless the cell's conductivity along the entry's
// component exceeds threshold (once, collective as above).
void Monitor_FetchCornerKeep(Monitor_CornerCells& list, float threshold);
