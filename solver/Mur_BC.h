// First-order Mur faces.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

int MUR_AllocateMem();
void MUR_FreeMem();
void MUR_ResetMem();
void Murx_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3);
void Mury_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3);
void Murz_Update(int step, int face, float*** field, float*** aux, float f1, float f2, float f3);
