// The parallel division (record 32) and the boundary faces (record 48):
// which box of the grid each worker owns and what lies beyond each of its
// six faces.  Process 0's readers and the workers' receivers sit together.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/Case_Settings.h"

class Data_Stream;

// The subdomain table, the face kinds and the PML settings are in
// frame/Case_Settings.h.

// Process 0: 1 when it computed the division itself; boxes per axis.
extern int Parallel_AutoDivision;
extern int Parallel_DivisionCounts[3];

// ---- record 32 ----
// Process 0, after the code byte: reads the record, decides the division,
// broadcasts it and fills Case_SubdomainTable.
void ReadParallel_Connector(Data_Stream& stream);
// Worker twin.  Returns 2 when this process is surplus, else 1.
int ReadParallel();
// Power-of-two split on one host; 1 when done (and broadcast), else 0.
int autoAdjustParallel_For_Serial(int workers);

// ---- record 48 ----
// Process 0, after the code byte (the loop reads the trailer): reads the
// record, broadcasts the PML settings and computes the distribution kinds
// K and layer counts l.
void ReadBoundary_Connector(Data_Stream& stream, int K[6], int l[6]);
// Worker twin: the PML settings and the two-dimensional set-up.
void ReadBoundary();

// Process 0, once both records 32 and 48 are read: sends every worker its
// face kinds and layer counts.
void Boundary_SendFaceKinds_Connector(const int K[6], const int l[6]);
// Worker twin: receives them, sets the local sizes and update ranges and
// allocates the grid arrays.
void Boundary_ReceiveFaceKinds();

// ---- pure helpers (no MPI) ----
// Face kinds and layer counts of box w of a table, from the domain's kinds
// K and layer counts l: faces inside the domain get kind 7 (a neighbour
// box found) or 0 and no layers.
void Case_FaceKindsOfBox(const std::vector<SubdomainRow>& table, int w, const int cells[3],
                         const int K[6], const int l[6], int kinds[6], int layers[6]);
// True when the boxes cover the grid of cells[3] exactly once (a flat axis
// of 0 cells is covered by boxes with both bounds 0).
bool Case_BoxesTileGrid(const std::vector<SubdomainRow>& boxes, const int cells[3]);
// The power-of-two split of autoAdjustParallel_For_Serial (x fastest).
bool Case_PowerOfTwoSplit(int workers, const int cells[3], std::vector<SubdomainRow>& boxes,
                          int counts[3]);
// One line of the parallel-settings file: a quoted name and six integers,
// or seven space-separated words.
bool SplitQuotedList(const std::string& line, std::string& name, int values[6]);
// Boxes of a parallel-settings file; false when the file cannot be opened.
// An invalid first line gives no boxes.
bool Case_ReadParallelSettings(const std::string& path, std::vector<SubdomainRow>& boxes);

// The run driver's reports (summary file).
void PrintDomainInfo(std::FILE* file);
void PrintDisabledOutputs(std::FILE* file);
