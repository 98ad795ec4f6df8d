// The face reluctivity operator of the sub-grid shell, and the vector area
// of a triangle.
#pragma once

#include <cstdint>

#include "numerics/Dense_Matrix.h"
#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// out = 0.5 (B - A) x (C - A): normal to the triangle by the right-hand rule
// for the order A, B, C, its length the area.  out must not overlap the
// corners.
void Geom_TriangleAreaVector(double out[3], const double A[3], const double B[3], const double C[3]);

// The category of a shell cell for the face operator: 1 without a face of
// the refined box, 2 .. 7 with one whose normal lies along x (2, 3), y (4, 5)
// or z (6, 7), 2 / 4 / 6 when the cell lies below that face.
int Subgrid_FaceCellCategory(uint32_t cell, const DenseVector<int>& faceClasses);

// The dual-edge parts O (from the face's first cell towards its second) and
// the face area vectors P (3 x nf, metres) of a cell's faces, in the order
// of its SubgridMesh_CellFaces row.
void Subgrid_FaceCellGeometry(uint32_t cell, DenseMatrix<double>& O, DenseMatrix<double>& P);

// Fills the builder, over mesh face numbers, with the relative reluctivity
// operator of the shell cells (the caller divides it by mu0): a diagonal
// part |O| / (mu |P|) per face of a plain cell, the consistent local matrix
// (Subgrid_LocalMatrix) of a cell with a face of the refined box.  The class
// vector is a copy that the call owns.
void Subgrid_CouplingOperatorB(SparseBuilder<double>& reluctivity, const Subgrid_Record& record,
                               DenseVector<int> faceClasses);
