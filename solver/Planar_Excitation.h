// Planar sheet sources; components 0-5 are Ex, Ey, Ez, Hx, Hy, Hz.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

extern int Planar_Excitation_Count;
void Planar_Excitation_Init();
void Planar_Excitation_Update(int step, float*** field, int component);
void Planar_Excitation_Record(int step, float*** field, int component);
void Planar_FreeMem();
