// Perfect-conductor faces: the tangential E component is held at zero.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void PECx_Boundary_Update(int step, int face, float*** field);
void PECy_Boundary_Update(int step, int face, float*** field);
void PECz_Boundary_Update(int step, int face, float*** field);
