/*
 * Numbers the nodes, edges and faces on the closed surface of a box by closed formulas, and fills
 * the mesh tables of the whole box or of its surface alone. The number functions keep no state: a
 * generator calls them once for the row to write and again for the nodes, edges or faces stored in
 * that row, and this shared use is what ties the tables together. Both generators build face loops
 * with the same templates, which take either numbering. Each table is resized before its rows are
 * set, because a row beyond the count is dropped.
 */
#include "Box_Lattice.h"

// Two full planes, k = 0 and k = nz, plus nz - 1 rings of 2 (nx + ny) nodes between them. A 2 x 2
// x 2 box gives 18 + 8 = 26, its 27 lattice nodes less the one inside.
int BoxSurface_NodeCount(int nx, int ny, int nz) { return 2 * (nx + 1) * (ny + 1) + 2 * (nx + ny) * (nz - 1); }

// Numbers run through the bottom plane, then the rings upwards, then the top plane. In a 2 x 2 x 2
// box node (2, 1, 1) is 9 + 0 + 4 + 1 = 14 and the last node (2, 2, 2) is 9 + 8 + 2 + 6 + 1 = 26.
int BoxSurface_Node(int i, int j, int k, int nx, int ny, int nz) {
  const int plane = (nx + 1) * (ny + 1);
  const int ring = 2 * (nx + ny);
  if (k == 0) return i + (nx + 1) * j + 1;
  if (k == nz) return plane + ring * (nz - 1) + i + (nx + 1) * j + 1;
  int p;
  // p is the 0-based place in the ring, taken row by row: nx + 1 nodes at j = 0, a low and a high
  // node for each j between, then the row j = ny. With nx = ny = 2 the rows hold 0 1 2, 3 4 and 5
  // 6 7.
  if (j == 0)
    p = i;
  else if (j == ny)
    p = nx + 2 * ny - 1 + i;
  else
    p = (i == 0) ? nx + 2 * j - 1 : nx + 2 * j;
  return plane + ring * (k - 1) + p + 1;
}

int BoxSurface_EdgeX(int i, int j, int k, int nx, int ny, int nz) {
  if (k == 0) return i + nx * j + 1;
  if (k == nz) return nx * (ny + 1) + 2 * nx * (nz - 1) + i + nx * j + 1;
  // A layer between the planes has x-edges on two sides only, stored as pairs: for each i the one
  // at j = 0, then the one at j = ny.
  return nx * (ny + 1) + 2 * nx * (k - 1) + 2 * i + (j == 0 ? 0 : 1) + 1;
}

// The pattern of the x-edges with the planes now at i = 0 and i = nx, and the layers between them
// split by k. For 2 x 2 x 2 the base is 16, the plane i = 0 takes 17 to 22, and edge (1, 0, 0) is
// 23.
int BoxSurface_EdgeY(int i, int j, int k, int nx, int ny, int nz) {
  const int base = BoxSurface_EdgeCountX(nx, ny, nz);
  if (i == 0) return base + j + ny * k + 1;
  if (i == nx) return base + ny * (nz + 1) + 2 * ny * (nx - 1) + j + ny * k + 1;
  return base + ny * (nz + 1) + 2 * ny * (i - 1) + 2 * j + (k == 0 ? 0 : 1) + 1;
}

// Here the planes are j = 0 and j = ny and the layers between are split by i. An edge where two
// sides meet is caught by the plane tests, so it has one number. For 2 x 2 x 2 the last edge (2,
// 2, 1) is 48, the total edge count.
int BoxSurface_EdgeZ(int i, int j, int k, int nx, int ny, int nz) {
  const int base = BoxSurface_EdgeCountX(nx, ny, nz) + BoxSurface_EdgeCountY(nx, ny, nz);
  if (j == 0) return base + k + nz * i + 1;
  if (j == ny) return base + nz * (nx + 1) + 2 * nz * (ny - 1) + k + nz * i + 1;
  return base + nz * (nx + 1) + 2 * nz * (j - 1) + 2 * k + (i == 0 ? 0 : 1) + 1;
}

int BoxSurface_FaceX(int side, int j, int k, int, int ny, int nz) { return j + ny * k + 1 + (side != 0 ? ny * nz : 0); }

int BoxSurface_FaceY(int i, int side, int k, int nx, int ny, int nz) {
  return 2 * ny * nz + k + nz * i + 1 + (side != 0 ? nx * nz : 0);
}

// Follows both x planes and both y planes. A 1 x 1 x 1 box has x-faces 1 and 2, y-faces 3 and 4,
// z-faces 5 and 6.
int BoxSurface_FaceZ(int i, int j, int side, int nx, int ny, int nz) {
  return 2 * ny * nz + 2 * nx * nz + i + nx * j + 1 + (side != 0 ? nx * ny : 0);
}

namespace {

// Node numbering and edge numbering of one of the two generators.
struct LatticeNumbers {
  int nx, ny, nz;
  int node(int i, int j, int k) const { return BoxLattice_Node(i, j, k, nx, ny, nz); }
  int ex(int i, int j, int k) const { return BoxLattice_EdgeX(i, j, k, nx, ny, nz); }
  int ey(int i, int j, int k) const { return BoxLattice_EdgeY(i, j, k, nx, ny, nz); }
  int ez(int i, int j, int k) const { return BoxLattice_EdgeZ(i, j, k, nx, ny, nz); }
};

// Same member names as LatticeNumbers, which is all the face-loop templates rely on; a renamed
// member must change in both.
struct SurfaceNumbers {
  int nx, ny, nz;
  int node(int i, int j, int k) const { return BoxSurface_Node(i, j, k, nx, ny, nz); }
  int ex(int i, int j, int k) const { return BoxSurface_EdgeX(i, j, k, nx, ny, nz); }
  int ey(int i, int j, int k) const { return BoxSurface_EdgeY(i, j, k, nx, ny, nz); }
  int ez(int i, int j, int k) const { return BoxSurface_EdgeZ(i, j, k, nx, ny, nz); }
};

// The four-edge loops of the three face kinds.
template <typename Numbers>
void faceLoopX(const Numbers& n, int i, int j, int k, int32_t loop[4]) {
  // A minus sign means the edge is walked from its higher to its lower node. This works because
  // numbers start at 1: an edge 0 could not carry a sign.
  loop[0] = n.ey(i, j, k);
  loop[1] = n.ez(i, j + 1, k);
  loop[2] = -n.ey(i, j, k + 1);
  loop[3] = -n.ez(i, j, k);
}
template <typename Numbers>
void faceLoopY(const Numbers& n, int i, int j, int k, int32_t loop[4]) {
  // Starts with z, then x, not x first: the cyclic order is what turns the normal to +y.
  loop[0] = n.ez(i, j, k);
  loop[1] = n.ex(i, j, k + 1);
  loop[2] = -n.ez(i + 1, j, k);
  loop[3] = -n.ex(i, j, k);
}
template <typename Numbers>
void faceLoopZ(const Numbers& n, int i, int j, int k, int32_t loop[4]) {
  loop[0] = n.ex(i, j, k);
  loop[1] = n.ey(i + 1, j, k);
  loop[2] = -n.ex(i, j + 1, k);
  loop[3] = -n.ey(i, j, k);
}

}  // namespace

void BoxLattice_BuildMesh(const double origin[3], const double spacing[3], const int counts[3], MeshPointTable& nodes,
                          MeshPairTable& edges, MeshRaggedTable& faces, MeshRaggedTable& cells) {
  const int nx = counts[0], ny = counts[1], nz = counts[2];
  const LatticeNumbers n{nx, ny, nz};
  nodes.resize(uint32_t(BoxLattice_NodeCount(nx, ny, nz)), 3);
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double p[3] = {origin[0] + i * spacing[0], origin[1] + j * spacing[1], origin[2] + k * spacing[2]};
        nodes.setRow(uint32_t(n.node(i, j, k)), p);
      }
  const int NXE = BoxLattice_EdgeCountX(nx, ny, nz), NYE = BoxLattice_EdgeCountY(nx, ny, nz),
            NZE = BoxLattice_EdgeCountZ(nx, ny, nz);
  edges.resize(uint32_t(NXE + NYE + NZE));
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i < nx; ++i) edges.setRow(uint32_t(n.ex(i, j, k)), n.node(i, j, k), n.node(i + 1, j, k));
  // The nesting follows the y-edge formula, j fastest, then k, then i, so rows are written in
  // ascending order; the other loops of this function match their own formulas likewise.
  for (int i = 0; i <= nx; ++i)
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j < ny; ++j) edges.setRow(uint32_t(n.ey(i, j, k)), n.node(i, j, k), n.node(i, j + 1, k));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      for (int k = 0; k < nz; ++k) edges.setRow(uint32_t(n.ez(i, j, k)), n.node(i, j, k), n.node(i, j, k + 1));

  const int NXF = BoxLattice_FaceCountX(nx, ny, nz), NYF = BoxLattice_FaceCountY(nx, ny, nz),
            NZF = BoxLattice_FaceCountZ(nx, ny, nz);
  faces.resize(uint32_t(NXF + NYF + NZF));
  int32_t loop[4];
  for (int i = 0; i <= nx; ++i)
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j) {
        faceLoopX(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxLattice_FaceX(i, j, k, nx, ny, nz)), 4, loop);
      }
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i < nx; ++i)
      for (int k = 0; k < nz; ++k) {
        faceLoopY(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxLattice_FaceY(i, j, k, nx, ny, nz)), 4, loop);
      }
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        faceLoopZ(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxLattice_FaceZ(i, j, k, nx, ny, nz)), 4, loop);
      }

  cells.resize(uint32_t(nx * ny * nz));
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // All face normals point along +axis, so the plus on low faces and the minus on high ones
        // turn all six into the cell. A face between two cells appears with opposite signs: in a 2
        // x 1 x 1 box x-face 2 is -2 in cell 1 and +2 in cell 2.
        const int32_t c[6] = {BoxLattice_FaceX(i, j, k, nx, ny, nz),      BoxLattice_FaceY(i, j, k, nx, ny, nz),
                              BoxLattice_FaceZ(i, j, k, nx, ny, nz),      -BoxLattice_FaceX(i + 1, j, k, nx, ny, nz),
                              -BoxLattice_FaceY(i, j + 1, k, nx, ny, nz), -BoxLattice_FaceZ(i, j, k + 1, nx, ny, nz)};
        cells.setRow(uint32_t(BoxLattice_Cell(i, j, k, nx, ny, nz)), 6, c);
      }
}

void BoxSurface_BuildMesh(const double origin[3], const double spacing[3], const int counts[3], MeshPointTable& nodes,
                          MeshPairTable& edges, MeshRaggedTable& faces) {
  const int nx = counts[0], ny = counts[1], nz = counts[2];
  const SurfaceNumbers n{nx, ny, nz};
  auto onX = [&](int i) { return i == 0 || i == nx; };
  auto onY = [&](int j) { return j == 0 || j == ny; };
  auto onZ = [&](int k) { return k == 0 || k == nz; };
  nodes.resize(uint32_t(BoxSurface_NodeCount(nx, ny, nz)), 3);
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        // Inner positions must be skipped, not just for size: the surface formula gives them a
        // number already in use. In a 2 x 2 x 2 box (1, 1, 1) also yields 14 and would overwrite
        // the point of (2, 1, 1).
        if (!onX(i) && !onY(j) && !onZ(k)) continue;
        const double p[3] = {origin[0] + i * spacing[0], origin[1] + j * spacing[1], origin[2] + k * spacing[2]};
        nodes.setRow(uint32_t(n.node(i, j, k)), p);
      }
  edges.resize(uint32_t(BoxSurface_EdgeCountX(nx, ny, nz) + BoxSurface_EdgeCountY(nx, ny, nz) +
                        BoxSurface_EdgeCountZ(nx, ny, nz)));
  // An x-edge lies on the surface when its j or its k does; i does not matter, as it runs along
  // the edge. The y and z loops test their two cross axes in the same way.
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (onY(j) || onZ(k)) edges.setRow(uint32_t(n.ex(i, j, k)), n.node(i, j, k), n.node(i + 1, j, k));
  for (int i = 0; i <= nx; ++i)
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j < ny; ++j)
        if (onX(i) || onZ(k)) edges.setRow(uint32_t(n.ey(i, j, k)), n.node(i, j, k), n.node(i, j + 1, k));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      for (int k = 0; k < nz; ++k)
        if (onX(i) || onY(j)) edges.setRow(uint32_t(n.ez(i, j, k)), n.node(i, j, k), n.node(i, j, k + 1));

  faces.resize(uint32_t(BoxSurface_FaceCount(nx, ny, nz)));
  int32_t loop[4];
  // The step of nx visits just the planes 0 and nx, so nx must be at least 1 or the loop would not
  // advance; the same holds for ny and nz below. The plane's coordinate doubles as the side
  // argument.
  for (int i = 0; i <= nx; i += nx)
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j) {
        faceLoopX(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxSurface_FaceX(i, j, k, nx, ny, nz)), 4, loop);
      }
  for (int j = 0; j <= ny; j += ny)
    for (int i = 0; i < nx; ++i)
      for (int k = 0; k < nz; ++k) {
        faceLoopY(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxSurface_FaceY(i, j, k, nx, ny, nz)), 4, loop);
      }
  for (int k = 0; k <= nz; k += nz)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        faceLoopZ(n, i, j, k, loop);
        faces.setRow(uint32_t(BoxSurface_FaceZ(i, j, k, nx, ny, nz)), 4, loop);
      }
}
