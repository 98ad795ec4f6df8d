// Record 224, one sub-grid of the case: process 0 reads and checks the
// record with its material lines, broadcasts the geometry and sends the
// lines to the owning worker; every worker keeps the geometry and derives
// the solver record, the owner builds the fine material.  Record 239, which
// the case builder writes after every region, carries nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "materials/Case_Material.h"

class Data_Stream;

// Process 0.
void Subgrid_ReadRecord_Connector(Data_Stream& stream, int64_t start);
// Workers; returns the number of sub-grids received so far.
int Subgrid_ReceiveRecord();

// The material lines of one record as process 0 sends them: per line the
// records (start record first) after the trimming to the inner box.  Exposed
// for the tests.
struct Subgrid_Lines {
  std::vector<int32_t> counts;
  std::vector<EdgeSegment> records;
};
// Trims one line along axis (0, 1, 2) of a region with inner cells n[3],
// ratios r[3] and margins (x-, x+, y-, y+, z-, z+): false when the line is
// not sent.
bool Subgrid_TrimLine(std::vector<EdgeSegment>& line, int axis, const int n[3], const int r[3], const int margins[6]);

// Records read and received so far.
extern int Subgrid_ReadIndex, Subgrid_ReceiveIndex;
