// Convolutional PML faces: per-step corrections of one component on one
// face (scalar kernels of the periodic mode), with the set-up and memory of
// CPML_Setup.h.  The uniaxial layer's calls, which the time loops reach
// through this header, are declared in Uniaxial_PML.h.
//
// step: only its lowest bit is used (even steps on the first psi set, odd
// steps on the second); face: 0 x- ... 5 z+, faces that are not tangential
// to the component do nothing; aux: psi1 .. psi4 of the component's four
// faces in ascending face number, then their twins twin1 .. twin4.  A null
// psi (or a null aux) selects the component's own first-set array.
#pragma once

#include "CPML_Setup.h"
#include "Uniaxial_PML.h"

void Ex_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ey_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ez_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
