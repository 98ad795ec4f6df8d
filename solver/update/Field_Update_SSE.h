// Four-wide leap-frog kernels of the E and H fields.
//
// Each kernel sweeps its update range in one OpenMP team: the outer index i
// is split into contiguous blocks (one per thread), and the innermost index
// k runs over whole rows in aligned blocks of four.  The tail block of a row
// is combined with a lane mask; lanes outside the mask are written as 0.
// The step argument is not used by the kernels.
#pragma once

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
