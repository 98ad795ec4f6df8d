// Locally refined sub-grids.
//
// The set-up is in Subgrid_Setup.h, the two steps in Subgrid_Step.h.
#pragma once

bool Subgrid_Init();
void Subgrid_H_Field_Update(int step);
void Subgrid_E_Field_Update(int step);

// Entries of the time loops; each does nothing without sub-grids.
void Subgrid_UpdateH(int step);
// The sub-grid E step runs right after the inductors in the loop of
// magnetic materials and at the end of the E half step in the other loop.
// The E half step calls the entry at both places; it runs at the one of
// its loop.
enum Subgrid_EPlace : int { Subgrid_AfterInductors = 0, Subgrid_EndOfE = 1 };
void Subgrid_UpdateE(int step, bool magnetic, Subgrid_EPlace place);
