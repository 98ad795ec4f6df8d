#pragma once

#include <vector>

#include "DispersiveNumerics.h"

// The rational fit of a table of complex relative permittivities: a linear
// least-squares fit of N(x) / D(x) in normalised frequency x = s w through
// the right singular vector of the smallest singular value, the roots of D,
// partial fractions, and a classification of the roots into the poles of
// the pole record (DispersiveNumerics), a zero-frequency pole, and dropped
// roots. Polynomial coefficient k multiplies x^k; the last one leads.
namespace ParametricFit {

// Fits the n samples (w rad/s, y relative permittivity) with at most maxpole
// stored poles and writes the record, epsInfinity in F/m. Prints the exact
// message line of a refused table and returns false; the record then has no
// poles and no zero-frequency pole.
bool parametricPoles(DispersivePoleRecord& record, int n, const double* w, const DispersiveComplex* y,
                     int maxpole);

// The nb numerator and nd denominator coefficients of the fit of Y over the
// frequencies w, and the scale s = 1 / max |w|. All frequencies below 1e-20
// (or fewer than two samples) give the constant Y_0 with scale 0. False when
// the decomposition failed (its message printed); the coefficients are then
// not written.
bool rationalFitCoefficients(const double* w, const DispersiveComplex* Y, int n, int nb, int nd,
                             std::vector<DispersiveComplex>& numerator, std::vector<DispersiveComplex>& denominator,
                             double& scale);

// The N x N right singular vectors of the M x N matrix a (column-major,
// leading dimension M, M >= N; overwritten), column-major, in order of
// decreasing singular value. False, with its message printed and v left
// alone, when the workspace query or the decomposition fails.
bool rightSingularVectors(std::vector<DispersiveComplex>& a, int M, int N, std::vector<DispersiveComplex>& v);

// The d roots of a_0 + a_1 x + ... + a_d x^d, found one by one with deflation
// and, when polish is set, refined on the full polynomial; sorted by
// ascending real part (equal real parts keep their order).
std::vector<DispersiveComplex> polynomialRoots(const std::vector<DispersiveComplex>& a, int d, bool polish);

// Laguerre's iteration on a_0 .. a_d from x, improved in place; the number of
// iterations used (at most 80, after which one line is printed).
int laguerreRoot(const DispersiveComplex* a, int d, DispersiveComplex& x);

// The principal square root in the form used by the root finder.
DispersiveComplex squareRoot(const DispersiveComplex& z);

// max(|Re|, |Im|) sqrt(1 + (min / max)^2).
double modulus(const DispersiveComplex& z);

// Zeroes the real part when it is below 1 % of the imaginary one, otherwise
// the imaginary part when it is below 1 % of the real one.
void snapToAxis(DispersiveComplex& z);

} // namespace ParametricFit
