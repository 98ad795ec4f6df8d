// The vector area of a quadrilateral in space.
#pragma once

// out = 0.5 ((B - A) x (C - B) + (D - C) x (A - D)), the sum of the vector
// areas of the triangles A-B-C and C-D-A: normal to a planar quadrilateral,
// its length the area, its direction by the right-hand rule for the order
// A, B, C, D.  out must not overlap the corners.
void Geom_QuadAreaVector(double out[3], const double A[3], const double B[3], const double C[3], const double D[3]);
