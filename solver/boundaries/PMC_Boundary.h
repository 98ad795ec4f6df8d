// Perfect-magnetic-conductor faces (kinds 2 and 3), imposed by an image:
// after the H update each H component tangential to the face is set, in the
// layer just outside the face, to minus its value in the first layer inside,
// so that the tangential H on the face averages to zero and the next E
// update sees the mirrored field.
//
// One call handles one face of one component; a face to which the component
// is normal, or a face number outside 0 .. 5, is left alone.  Only the
// outside layer is written.  The step is not used.
#pragma once

void PMCx_Boundary_Update(int step, int face, float*** hx);
void PMCy_Boundary_Update(int step, int face, float*** hy);
void PMCz_Boundary_Update(int step, int face, float*** hz);
