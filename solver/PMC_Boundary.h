// Perfect-magnetic-conductor faces of the tangential H components.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void PMCx_Boundary_Update(int step, int face, float*** field);
void PMCy_Boundary_Update(int step, int face, float*** field);
void PMCz_Boundary_Update(int step, int face, float*** field);
