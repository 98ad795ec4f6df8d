// Record 224, one sub-grid of the case: process 0 reads and checks the
// record with its material lines, broadcasts the geometry and sends the
// lines to the owning worker; every worker keeps the geometry and derives
// the solver record, the owner builds the fine material.  Record 239, which
// the case builder writes after every region, carries nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "case/Case_File.h"
#include "materials/Case_Material.h"

class Data_Stream;

// Process 0.
void Subgrid_ReadRecord_Connector(Data_Stream& stream, int64_t start);
// Workers; returns the number of sub-grids received so far.
int Subgrid_ReceiveRecord();
// Process 0 at the end of the case: stops the job when record 208 declared
// more sub-grids than records 224 followed (the workers would step a
// sub-grid that was never set up).  start: the offset of record 240.
void Subgrid_CheckCount_Connector(int64_t start);

// The first of the count records whose outer box (the refined box with its
// overlap layers) shares a coarse cell with the outer box lo .. hi (cells
// lo up to hi - 1 per axis), or -1.  Two sub-grids would both replace the
// coarse fields of the cells they share.
int Subgrid_FindOverlap(const Subgrid_InputRecord* records, int count, const int lo[3], const int hi[3]);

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
