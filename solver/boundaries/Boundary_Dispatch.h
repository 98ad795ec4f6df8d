// Per-face boundary dispatch: applies the PEC, PMC, Mur and convolutional
// PML face kernels to one field component on the faces (x-, x+, y-, y+, z-,
// z+ = 0 .. 5) tangential to it whose kind asks for them.  Faces of kind 6
// (periodic), 7 (neighbour), 8 (uniaxial PML) and 9 (collapsed axis) are
// left alone.
#pragma once

#include "format/Case_Records.h"  // the face-kind codes

// A mirror face (PEC or PMC mirror): outputs on it count twice.
inline bool Face_IsMirror(int kind) {
  return kind == CaseRecord::kFacePecMirror || kind == CaseRecord::kFacePmcMirror;
}

void Boundary_ApplyPEC_Ex(int step, float*** ex);
void Boundary_ApplyPEC_Ey(int step, float*** ey);
void Boundary_ApplyPEC_Ez(int step, float*** ez);
void Boundary_ApplyPMC_Hx(int step, float*** hx);
void Boundary_ApplyPMC_Hy(int step, float*** hy);
void Boundary_ApplyPMC_Hz(int step, float*** hz);
// source: the array whose values the Mur faces keep for the next step (null:
// the field itself); sx, sy, sz: speed scales of the faces normal to x, y, z.
void Boundary_ApplyMur_Ex(int step, float*** ex, float*** source, double sx, double sy, double sz);
void Boundary_ApplyMur_Ey(int step, float*** ey, float*** source, double sx, double sy, double sz);
void Boundary_ApplyMur_Ez(int step, float*** ez, float*** source, double sx, double sy, double sz);

// The face kernels of a half step: every component of the side, x, y, z.
// The Mur faces keep the field's own values and run at speed scale 1.
void Boundary_ApplyPMC_H(int step, float*** hx, float*** hy, float*** hz);
void Boundary_ApplyMur_E(int step, float*** ex, float*** ey, float*** ez);
void Boundary_ApplyPEC_E(int step, float*** ex, float*** ey, float*** ez);

// aux: the eight further arrays of the plain PML kernels.
void Boundary_ApplyPML_Ex(int step, float*** ex, float*** const* aux);
void Boundary_ApplyPML_Ey(int step, float*** ey, float*** const* aux);
void Boundary_ApplyPML_Ez(int step, float*** ez, float*** const* aux);
void Boundary_ApplyPML_Hx(int step, float*** hx, float*** const* aux);
void Boundary_ApplyPML_Hy(int step, float*** hy, float*** const* aux);
void Boundary_ApplyPML_Hz(int step, float*** hz, float*** const* aux);

// 1 when no face is a Mur face, else the result of the Mur allocation.
int Boundary_InitMur();
// The set-up of the faces once the field arrays exist: the Mur memory, then
// the convolutional PML (Pml_Variant != 0) or the uniaxial layer, with the
// update time step.  Passed to Field_AllocateMem.
void Boundary_SetUpFaces();
// Frees the PML and Mur memory of the face kinds present; the uniaxial
// layer's memory is released wherever its set-up ran, with or without a
// kind-8 face.
void Boundary_FreeMem();
// Adds the layers of every face (Mur buffers, convolutional or uniaxial PML
// arrays) to the memory estimate.
void Boundary_MemoryEstimate();
