// Convolutional PML faces: set-up, per-step corrections of one component on
// one face, and memory.  The uniaxial layer's calls, which the time loops
// reach through this header, are declared in Uniaxial_PML.h.
//
// The convolutional calls keep their interfaces while the module does
// nothing yet.
#pragma once

#include "Uniaxial_PML.h"

bool CPML_Init(float timeStep);
void CPML_FreeMem();
void CPML_ResetMem();
void Ex_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ey_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ez_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
