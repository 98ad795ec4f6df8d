// Four-wide leap-frog kernels of the E and H fields.
//
// Each kernel sweeps its update range in one OpenMP team: the planes of the
// outer index i are handed out by an Update_PlaneQueue (a contiguous block per
// thread, taken over by idle threads at its end), and the innermost index
// k runs over whole rows in aligned blocks of four.  The tail block of a row
// is combined with a lane mask; lanes outside the mask are written as 0.
// The step argument is not used by the kernels.
#pragma once

#include <cstddef>
#include <cstdint>

struct E_Material_Record;
struct M_Material_Record;

// table: the six field arrays Ex, Ey, Ez, Hx, Hy, Hz (Field_KernelTable);
// range: {x first, x last, y first, y last, z first, z last}.
void E_Field_Update_SSE(int step, float*** const* table, const int* range,
                        E_Material_Record**** cellMap);
void H_Field_Update_NonMagnetic_SSE(int step, float*** const* table, const int* range);
void H_Field_Update_Magnetic_SSE(int step, float*** const* table, const int* range,
                                 M_Material_Record**** cellMapH);
// The H kernel of the time loops: the magnetic one when magnetic, else the
// non-magnetic one (cellMapH then unused).
void H_Field_Update_SSE(int step, bool magnetic, float*** const* table, const int* range,
                        M_Material_Record**** cellMapH);

// Runs of cells of one material along the k rows of the E map.  Where the
// four valid cells of a block lie in one run, the E kernel takes the run's
// record without reading the map, which saves the map's eight bytes per
// cell of memory traffic in the sweep.  Rows with more than (K + 1) / 8 runs
// keep reading the map.  The results are the same as without the table.
//
// The table holds for the map and the range it was built from; the kernel
// reads the map directly for any other.  Build it once the map of a run is
// complete and drop it before the map's cells change.
// Work that a kernel does on each row (i, j) right after its own update of
// the row, on the thread that updated it, while the row is still in the
// cache: the layer corrections of an absorbing boundary.  rowRecord (E
// kernel) is the material record shared by every cell of the row, or null
// when the row has more than one material or the kernel reads the map.
//
// A follower applies to the calls with its table and range only; the calls
// with any other table or range run without it.  The follower must not
// write a field the kernel reads, nor a row of the kernel's family other
// than (i, j).  Set a null follower to remove it; the object must live as
// long as it is set.
struct Update_RowFollower {
  void (*row)(const void* self, int i, int j, const E_Material_Record* rowRecord) = nullptr;
  const void* self = nullptr;
  float*** const* table = nullptr;
  int range[6] = {0, 0, 0, 0, 0, 0};
};
void H_Field_SetRowFollower(const Update_RowFollower* follower);
void E_Field_SetRowFollower(const Update_RowFollower* follower);
// True when the last H (E) kernel call ran the follower set then; clears
// the mark.
bool H_Field_TakeFollowerRun();
bool E_Field_TakeFollowerRun();

// The z faces of a perfect conductor zeroed by the E kernel, in the lane
// masks of each row's first and last block: Ex of the rows x0 .. exX1,
// y0 .. exY1 and Ey of the rows x0 .. eyX1, y0 .. eyY1, at k = range[4]
// (lower) and k = range[5] (upper).  x0 and y0 are the range's first plane
// and row.  Applies to the calls with its table and range.  The kernel
// leaves the faces to their own pass (and does not mark the call) where the
// lower face lies beyond a row's first block of four, z is collapsed, or a
// row follower runs in the same call: its corrections come after the
// row's cells are written, and a face value must be zero after them.  Set
// null to remove it; the object must live as long as it is set.
struct Update_ZFaceZeros {
  bool lower = false, upper = false;
  int x0 = 0, y0 = 0, exX1 = -1, exY1 = -1, eyX1 = -1, eyY1 = -1;
  float*** const* table = nullptr;
  int range[6] = {0, 0, 0, 0, 0, 0};
};
void E_Field_SetZFaceZeros(const Update_ZFaceZeros* faces);
// True when the last E kernel call zeroed the faces set then; clears the
// mark.
bool E_Field_TakeZFaceZerosRun();

void E_Field_CacheMaterialRuns(E_Material_Record**** cellMap, const int* range);
void E_Field_DropMaterialRuns();
// Bytes of the table for the given number of map rows, as in rows of one
// or two materials.
std::size_t E_Field_MaterialRunsEstimate(std::int64_t rows);
