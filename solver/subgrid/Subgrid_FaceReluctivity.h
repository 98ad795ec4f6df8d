// The face reluctivity operator of the sub-grid shell, and the vector area
// of a triangle.
#pragma once

#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// out = 0.5 (B - A) x (C - A): normal to the triangle by the right-hand rule
// for the order A, B, C, its length the area.  out must not overlap the
// corners.
void Geom_TriangleAreaVector(double out[3], const double A[3], const double B[3], const double C[3]);

// Fills the builder, over mesh face numbers, with the relative reluctivity
// operator of the shell cells (the caller divides it by mu0).  The class
// vector is a copy that the call owns.
void Subgrid_CouplingOperatorB(SparseBuilder<double>& reluctivity, const Subgrid_Record& record,
                               DenseVector<int> faceClasses);
