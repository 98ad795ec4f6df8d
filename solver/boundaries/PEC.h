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

// Every PEC face of a step at once: pec[f] tells whether face f is one.
// The entries zeroed are those of the per-face routines called for each
// tangential face of each component; all of it runs in one parallel region.
void PEC_Boundary_UpdateAll(int step, const bool pec[6], float*** ex, float*** ey, float*** ez);

// The z faces of Ex and Ey zeroed inside the E kernel: in the lane masks
// of each row's first and last block, instead of a pass that touches one
// value in each row of the two arrays.  Set for the kernel calls with this
// table and range; the next PEC_Boundary_UpdateAll with the table's Ex and
// Ey and the same range leaves out what the kernel call just before it did.
// The caller sets it only where nothing between the kernel and the PEC
// faces reads or writes those values.  pec[f] tells whether face f is a PEC
// face.
void PEC_FollowKernel(const bool pec[6], float*** const* table, const int* range);
void PEC_StopFollowingKernel();
