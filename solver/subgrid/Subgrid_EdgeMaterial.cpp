#include "Subgrid_EdgeMaterial.h"

#include "Subgrid_Records.h"

void Subgrid_CouplingOperatorA(SparseBuilder<double>&, SparseBuilder<double>&, const Subgrid_Record&,
                               DenseVector<int>, DenseVector<int>) {}
