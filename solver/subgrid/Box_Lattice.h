// Numbering of the entities of a rectangular box of nx x ny x nz cells and
// of the entities on its closed surface, and the generators of the mesh of
// a box and of its surface.
//
// Lattice coordinates run i = 0..nx, j = 0..ny, k = 0..nz.  Every number is
// 1-based.  Edges of the three directions share one number range (x, then
// y, then z), faces of the three normals likewise.  Every edge runs from its
// lower to its higher node; a face normal to a is the loop
//   +(b-edge at its low corner), +(c-edge one step along b),
//   -(b-edge one step along c), -(c-edge at its low corner)
// with (a, b, c) cyclic in (x, y, z), so its normal is +a; a cell is
//   [+x-face(i,j,k), +y-face(i,j,k), +z-face(i,j,k),
//    -x-face(i+1,j,k), -y-face(i,j+1,k), -z-face(i,j,k+1)].
#pragma once

#include <cstdint>

#include "Mesh_Tables.h"

// ---- whole box ----
inline int BoxLattice_NodeCount(int nx, int ny, int nz) { return (nx + 1) * (ny + 1) * (nz + 1); }
inline int BoxLattice_EdgeCountX(int nx, int ny, int nz) { return nx * (ny + 1) * (nz + 1); }
inline int BoxLattice_EdgeCountY(int nx, int ny, int nz) { return (nx + 1) * ny * (nz + 1); }
inline int BoxLattice_EdgeCountZ(int nx, int ny, int nz) { return (nx + 1) * (ny + 1) * nz; }
inline int BoxLattice_FaceCountX(int nx, int ny, int nz) { return (nx + 1) * ny * nz; }
inline int BoxLattice_FaceCountY(int nx, int ny, int nz) { return nx * (ny + 1) * nz; }
inline int BoxLattice_FaceCountZ(int nx, int ny, int nz) { return nx * ny * (nz + 1); }

inline int BoxLattice_Node(int i, int j, int k, int nx, int ny, int) { return i + (nx + 1) * (j + (ny + 1) * k) + 1; }
inline int BoxLattice_EdgeX(int i, int j, int k, int nx, int ny, int) { return i + nx * (j + (ny + 1) * k) + 1; }
inline int BoxLattice_EdgeY(int i, int j, int k, int nx, int ny, int nz) {
  return BoxLattice_EdgeCountX(nx, ny, nz) + j + ny * (k + (nz + 1) * i) + 1;
}
inline int BoxLattice_EdgeZ(int i, int j, int k, int nx, int ny, int nz) {
  return BoxLattice_EdgeCountX(nx, ny, nz) + BoxLattice_EdgeCountY(nx, ny, nz) + k + nz * (i + (nx + 1) * j) + 1;
}
inline int BoxLattice_FaceX(int i, int j, int k, int, int ny, int nz) { return j + ny * (k + nz * i) + 1; }
inline int BoxLattice_FaceY(int i, int j, int k, int nx, int ny, int nz) {
  return BoxLattice_FaceCountX(nx, ny, nz) + k + nz * (i + nx * j) + 1;
}
inline int BoxLattice_FaceZ(int i, int j, int k, int nx, int ny, int nz) {
  return BoxLattice_FaceCountX(nx, ny, nz) + BoxLattice_FaceCountY(nx, ny, nz) + i + nx * (j + ny * k) + 1;
}
inline int BoxLattice_Cell(int i, int j, int k, int nx, int ny, int) { return i + nx * (j + ny * k) + 1; }

// ---- closed surface ----
// Callers pass surface positions only; a middle-layer position off the
// ring gets the slot of the high side of its row.
int BoxSurface_NodeCount(int nx, int ny, int nz);
inline int BoxSurface_EdgeCountX(int nx, int ny, int nz) { return 2 * nx * (ny + nz); }
inline int BoxSurface_EdgeCountY(int nx, int ny, int nz) { return 2 * ny * (nz + nx); }
inline int BoxSurface_EdgeCountZ(int nx, int ny, int nz) { return 2 * nz * (nx + ny); }
inline int BoxSurface_FaceCount(int nx, int ny, int nz) { return 2 * (ny * nz + nx * nz + nx * ny); }

int BoxSurface_Node(int i, int j, int k, int nx, int ny, int nz);
int BoxSurface_EdgeX(int i, int j, int k, int nx, int ny, int nz);
int BoxSurface_EdgeY(int i, int j, int k, int nx, int ny, int nz);
int BoxSurface_EdgeZ(int i, int j, int k, int nx, int ny, int nz);
// side: the lattice coordinate of the plane; 0 is the low plane, any other
// value the high one.
int BoxSurface_FaceX(int side, int j, int k, int nx, int ny, int nz);
int BoxSurface_FaceY(int i, int side, int k, int nx, int ny, int nz);
int BoxSurface_FaceZ(int i, int j, int side, int nx, int ny, int nz);

// ---- generators ----
// Every lattice node at origin + (i dx, j dy, k dz), every edge as (lower
// node, higher node), every face as its four signed edges, every cell as its
// six signed faces, each at the row of its number.  Outputs are resized.
void BoxLattice_BuildMesh(const double origin[3], const double spacing[3], const int counts[3], MeshPointTable& nodes,
                          MeshPairTable& edges, MeshRaggedTable& faces, MeshRaggedTable& cells);
// The same for the surface entities only, numbered by the surface
// functions; no cells.  A face on a high plane has the loop of the low
// plane (its normal is +a on both sides, not outward).
void BoxSurface_BuildMesh(const double origin[3], const double spacing[3], const int counts[3], MeshPointTable& nodes,
                          MeshPairTable& edges, MeshRaggedTable& faces);
