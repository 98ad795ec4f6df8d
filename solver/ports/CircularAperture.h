// Aperture of a circular waveguide port on its plane (process 0, while the
// port records are read): which edges of the port window lie outside the
// guide's circle.
#pragma once

// Fills the two edge masks of the window of nodes i0 .. i1 - 1 along the
// first in-plane axis and j0 .. j1 - 1 along the second (the in-plane axes
// of a plane normal to axis follow the cyclic order x, y, z: axis 0 y and
// z, axis 1 z and x, axis 2 x and y).  firstMask[r][k] (count - 1 rows of
// n entries) stands for the edge from node (i0 + r, j0 + k) to
// (i0 + r + 1, j0 + k), secondMask[r][k] (count rows of n - 1 entries) for
// the edge from (i0 + r, j0 + k) to (i0 + r, j0 + k + 1).  An entry is 1
// when both ends lie farther than radius from the centre (measured from
// the grid origin), else 0; on an x-normal plane the lower end of a
// second-axis edge already counts as outside at exactly the radius.  The
// upper end of an edge whose node index reaches the cell count of the
// axis it runs along is replaced by its lower end.  Any other axis value
// writes nothing.  Reads Grid_NodeX/Y/Z and Case_CellCount only.
void CircularApertureMask(int i0, int i1, int j0, int j1, int axis, float centreX, float centreY,
                          float centreZ, float radius, int** firstMask, int** secondMask);
