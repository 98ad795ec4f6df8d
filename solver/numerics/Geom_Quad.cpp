/*
 * Adds two cross products of successive edge vectors and halves the sum.
 */
#include "Geom_Quad.h"

void Geom_QuadAreaVector(double out[3], const double A[3], const double B[3], const double C[3],
                         const double D[3]) {
  const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double v[3] = {C[0] - B[0], C[1] - B[1], C[2] - B[2]};
  out[0] = u[1] * v[2] - u[2] * v[1];
  out[1] = u[2] * v[0] - u[0] * v[2];
  out[2] = u[0] * v[1] - u[1] * v[0];
  // out already holds the first product here, which is why it must not share storage with C, D or
  // A.
  const double w[3] = {D[0] - C[0], D[1] - C[1], D[2] - C[2]};
  const double s[3] = {A[0] - D[0], A[1] - D[1], A[2] - D[2]};
  const double t[3] = {w[1] * s[2] - w[2] * s[1], w[2] * s[0] - w[0] * s[2], w[0] * s[1] - w[1] * s[0]};
  for (int c = 0; c < 3; ++c) out[c] = 0.5 * (out[c] + t[c]);
}
