// Convolutional and uniaxial PML faces: set-up, per-step corrections of one
// component on one face, and memory.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

bool CPML_Init(float timeStep);
bool UPML_Init(float timeStep);
void CPML_FreeMem();
void UPML_FreeMem();
void CPML_ResetMem();
void UPML_Save_H(int step);
void UPML_Save_E(int step);
void UPML_Update_H_NonMagnetic(int step);
void UPML_Update_H_Magnetic(int step);
void UPML_Update_E(int step);
void Ex_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ey_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Ez_Field_Update_PML(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_Magnetic(int step, int face, float*** field, float*** const* aux);
void Hx_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hy_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
void Hz_Field_Update_PML_NonMagnetic(int step, int face, float*** field, float*** const* aux);
