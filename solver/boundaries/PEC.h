// Perfect-conductor faces (kinds 0 and 1): after the E update the E
// component tangential to the face is held at zero on the face's node plane.
//
// One call handles one face of one component; a face to which the component
// is normal, or a face number outside 0 .. 5, is left alone.  The routines
// write zeros only and keep no state.  The step is not used.
#pragma once

void PECx_Boundary_Update(int step, int face, float*** ex);
void PECy_Boundary_Update(int step, int face, float*** ey);
void PECz_Boundary_Update(int step, int face, float*** ez);
