#include "Subgrid_FaceReluctivity.h"

#include "Subgrid_Records.h"

void Geom_TriangleAreaVector(double out[3], const double A[3], const double B[3], const double C[3]) {
  const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double v[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  out[0] = 0.5 * (u[1] * v[2] - u[2] * v[1]);
  out[1] = 0.5 * (u[2] * v[0] - u[0] * v[2]);
  out[2] = 0.5 * (u[0] * v[1] - u[1] * v[0]);
}

void Subgrid_CouplingOperatorB(SparseBuilder<double>&, const Subgrid_Record&, DenseVector<int>) {}
