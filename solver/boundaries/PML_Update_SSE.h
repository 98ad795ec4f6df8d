// Four-wide convolutional-PML corrections of H and E on every PML face.
#pragma once

#include <vector>

struct E_Material_Record;
struct M_Material_Record;

void H_Field_NonMagnetic_Update_PML_SSE(int step, float*** const* table, const int* range);
void H_Field_Magnetic_Update_PML_SSE(int step, float*** const* table, const int* range,
                                      M_Material_Record**** cellMapH);
// The H correction of the time loops: the magnetic one when magnetic, else
// the non-magnetic one (cellMapH then unused).
void H_Field_Update_PML_SSE(int step, bool magnetic, float*** const* table, const int* range,
                            M_Material_Record**** cellMapH);
void E_Field_Update_PML_SSE(int step, float*** const* table, const int* range,
                            E_Material_Record**** cellMap);

// The corrections inside the main kernels' row loops (one pass over the
// layer rows instead of two): h for the H kernel of the loop (magnetic: the
// loop of magnetic materials), e for the E kernel, with the fields, ranges
// and maps of the time loops.  The three calls above then do nothing after
// a kernel call that ran them.  Only for runs in which nothing between the
// kernel and these calls writes a corrected cell or the other family.
void Cpml_FollowKernels(bool h, bool e, bool magnetic);
void Cpml_StopFollowingKernels();

// The cells (inclusive boxes) where the corrections write component
// 0 .. 5 (Ex .. Hz) for the ranges of the time loops.
struct Cpml_CellBox {
  int lo[3], hi[3];
};
std::vector<Cpml_CellBox> Cpml_CorrectedCells(int component);
