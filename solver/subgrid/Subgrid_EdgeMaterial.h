// The edge permittivity and conductivity operators of the sub-grid shell.
#pragma once

#include "numerics/Dense_Vector.h"
#include "numerics/Sparse_Builder.h"

struct Subgrid_Record;

// Fills the two builders, over mesh edge numbers, with the relative
// permittivity operator (the caller multiplies it by eps0) and the
// conductivity operator of the shell cells.  The class vectors are copies
// that the call owns.
void Subgrid_CouplingOperatorA(SparseBuilder<double>& permittivity, SparseBuilder<double>& conductivity,
                               const Subgrid_Record& record, DenseVector<int> edgeClasses,
                               DenseVector<int> faceClasses);
