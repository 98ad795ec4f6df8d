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
void E_Field_CacheMaterialRuns(E_Material_Record**** cellMap, const int* range);
void E_Field_DropMaterialRuns();
// Bytes of the table for the given number of map rows, as in rows of one
// or two materials.
std::size_t E_Field_MaterialRunsEstimate(std::int64_t rows);
