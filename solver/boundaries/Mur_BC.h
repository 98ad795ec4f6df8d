// First-order Mur faces (kind 5).
//
// After every E update each E component tangential to a Mur face is
// extrapolated on the face's node plane from its neighbour one node inside
// and from the values both had one step earlier:
//   F[b] = B[inner] + k (F[i] - B[boundary]),  k = (w - d) / (w + d),
// with w = s c dt / sqrt(eps_r (mu_r)) of the cell next to the face (its
// component along the face normal) and d that cell's width.  k is not
// stored; it is recomputed at every position and step.
//
// The earlier values live in one pair of buffers per axis (first: the
// lower tangential component, second: the higher), each with four planes P
// along the face normal: 0 boundary node of the - face, 1 its first inner
// node, 2 first inner node of the + face, 3 boundary node of the + face.
//   Mur_BufferX[2]  [4][Local_Ny + 1][Local_Nz + 1]   Ey, Ez
//   Mur_BufferY[2]  [Local_Nx + 1][4][Local_Nz + 1]   Ex, Ez
//   Mur_BufferZ[2]  [Local_Nx + 1][Local_Ny + 1][4]   Ex, Ey
// A pair exists only when a face of its axis is a Mur face; others are null.
#pragma once

extern float*** Mur_BufferX[2];
extern float*** Mur_BufferY[2];
extern float*** Mur_BufferZ[2];

// Speed scales of the periodic mode (x, y, z): 2.0 each until the periodic
// set-up sets the z entry.
extern double Mur_PeriodicSpeedScale[3];

// Allocates the buffer pairs of the axes with a Mur face (zeroed); ends the
// job through Memory_AllocationError("MUR_AllocateMem") on failure.
// Returns 1.
int MUR_AllocateMem();
// Adds the buffers MUR_AllocateMem takes to the memory estimate.
void MUR_MemoryEstimate();
// Zeroes the buffers that exist (start of every run).
void MUR_ResetMem();
// Frees the buffers and clears the references.
void MUR_FreeMem();

// One face of one component.  field: the component's array [x][y][z];
// source: the array whose values are kept for the next step (null: field
// itself); sx, sy, sz: speed scales of the faces normal to x, y, z.  A face
// normal to the component, or outside 0 .. 5, is left alone.  The step is
// not used.
void Murx_Update(int step, int face, float*** field, float*** source, double sx, double sy,
                 double sz);
void Mury_Update(int step, int face, float*** field, float*** source, double sx, double sy,
                 double sz);
void Murz_Update(int step, int face, float*** field, float*** source, double sx, double sy,
                 double sz);

// The coefficient k of one position: relative permittivity (times the
// relative permeability in a magnetic case) e, speed scale s, time step dt
// and cell width d.
double Mur_Coefficient(float e, double s, double dt, float d);
