// The set-up of the sub-grids: the solver record of each received region
// with its grid and coarse material tables (case receipt), and the build of
// the operators, the system and the coupling buffers (run set-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;

struct Subgrid_Record;
struct Subgrid_InputRecord;

// 1 while the case has sub-grids and they are built.
extern uint8_t Subgrid_Active;
// The coupling buffers: one slot per coarse node of the largest outer box
// (plus 2 per axis); each sub-grid uses the first (cells + 1) products of
// its own outer box, in [x][y][z] order of its own extent.
extern int Subgrid_BufferDimX, Subgrid_BufferDimY, Subgrid_BufferDimZ;
extern std::size_t Subgrid_BufferSize;
extern std::vector<float> Subgrid_CouplingBuffer, Subgrid_CouplingSum;

// Sizes the three per-sub-grid arrays (records, exchange records) for count
// sub-grids, all cleared.
void Subgrid_AllocateRecords(int count);

// Derives Subgrid_Records[s] from Subgrid_InputRecords[s]; every worker
// (collective over the workers).  false, with the message on standard
// output, for a ratio that is not a positive odd number, an owner outside
// the job or a box the shell mesh does not support.
bool Subgrid_CheckRecord(int s);
// The owner's coarse and fine material tables, zeroed.
bool Subgrid_AllocateMem(int s);
// The outer box of a region (its refined box with the overlap layers):
// coarse cells lo up to hi - 1 per axis.
void Subgrid_OuterBox(const Subgrid_InputRecord& in, int lo[3], int hi[3]);
// The coarse materials of the outer box gathered to the owner (collective
// over the workers).
void Subgrid_GatherMaterialMap(int s);
void Subgrid_SetPECOuterFaces(int s);
void Subgrid_ScaleCoefficients(float scale, int s);
bool Subgrid_CollectMetalEdges(const Subgrid_Record& r);

// Builds every owned sub-grid once; later calls reuse what the first built.
// Refusals (magnetic materials, a parameter sweep) and failures stop the
// whole job with a message on every worker.
bool Subgrid_Init();
bool Subgrid_BuildGeometry(Subgrid_Record& r);
bool Subgrid_BuildSystem(int s);

// The fields of every owned sub-grid back to zero (start of a run).
void Subgrid_ResetFields();
// The checkpoint block: e, the previous e and h of every owned sub-grid in
// case order.  A block that does not match the sub-grids is refused with
// the reason, the states left as they were.
bool Subgrid_WriteResume(Data_Stream& out);
bool Subgrid_ReadResume(Data_Stream& in, std::string* why);

// Bytes held by the sub-grids of this worker (records, states, buffers).
std::size_t Subgrid_MemoryBytes();
// Releases every sub-grid.
void Subgrid_FreeAll();
