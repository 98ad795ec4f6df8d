// Four-wide convolutional-PML corrections of H and E on every PML face.
#pragma once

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
