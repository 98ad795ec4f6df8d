// The fine Yee lattice of a sub-grid's inner box in the sub-grid system:
// its discrete curl and the diagonal permittivity, conductivity and
// reluctivity entries of every fine edge and face.
#pragma once

#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// Sets, in the builders already sized by the operator driver, for every
// fine face R = fineHMap[lattice face] and fine edge C = fineEMap[lattice
// edge]: the curl entries +1 / -1 of the face's loop (none at a held edge,
// Subgrid_FineMetalEdges); the permittivity eps0 eps A / L and conductivity
// sigma A / L of every edge (A its dual-face area, L its length; a held edge
// gets eps0 alone and no conductivity); the reluctivity (dual length) /
// (mu0 mu area) of every face.  Surface edges and faces get the part of the
// dual area or length that lies in the box.  Values are formed in double
// and stored once in single precision.  A position outside a builder is
// refused by the builder; a fine index outside a map ends the process.
void Subgrid_ElementMatrices(SparseBuilder<float>& curl, SparseBuilder<float>& permittivity,
                             SparseBuilder<float>& reluctivity, SparseBuilder<float>& conductivity,
                             DenseVector<int> fineEMap, DenseVector<int> fineHMap, const Subgrid_Record& record);
