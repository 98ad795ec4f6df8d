#pragma once

#include <vector>

#include "frame/Designer_Constants.h"

// The numerics of the loss-tangent conversion: a one-pole Debye model with a
// static conductivity,
//   eps'(w)  = epsInf + d / u
//   eps''(w) = d w tau / u + sigma / (eps0 w),   d = epsS - epsInf, u = 1 + (w tau)^2,
// fitted so that its loss tangent eps'' / eps' stays close to a constant one
// over a band.
namespace LossTangentFit {

// The conversion uses Designer_Eps0 and Designer_Mu0 (a longer permittivity
// than the one of the pole computations).

// Parameters of one fitted model: tau in seconds, sigma in S/m.
struct DebyeCandidate {
    double epsInf = 0.0;
    double epsS = 0.0;
    double tau = 0.0;
    double sigma = 0.0;
};

double realPermittivity(const DebyeCandidate& c, double w);
double imaginaryPermittivity(const DebyeCandidate& c, double w);
// The model's loss tangent at the angular frequency w (rad/s).
double lossTangent(const DebyeCandidate& c, double w);

// The frequencies (Hz) inside [fmin, fmax] where the model's loss tangent is
// stationary: at most two, the root of the larger square first.
std::vector<double> lossTangentExtrema(double epsInf, double epsS, double tau, double sigma, double fmin,
                                       double fmax);

// The four equations solved for one direction: the real part and the loss of
// the model equal g e1, g e2 at w1 and e1 / g, e2 / g at w2 (normalised
// angular frequencies). Unknowns x1 = epsInf, x2 = epsS, x3 = normalised tau,
// x4 = sigma tau / eps0.
struct FitTargets {
    double w1 = 0.0;
    double w2 = 0.0;
    double e1 = 0.0; // permittivity
    double e2 = 0.0; // loss tangent times permittivity
    double g = 1.0;
};

// The residuals F1..F4 at x.
void fitResiduals(const FitTargets& t, const double* x, double* f);
// Their exact Jacobian at x, column-major with leading dimension ld:
// jacobian[i + j ld] = dF_i / dx_j.
void fitJacobian(const FitTargets& t, const double* x, double* jacobian, int ld);

// The callback handed to MINPACK's hybrj1; p points at the FitTargets.
int debyeFitEquations(void* p, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag);

// Solves the equations from the start x (four values, overwritten) with
// hybrj1 and the tolerance tol; fvec receives the residuals at the result.
void solve(const FitTargets& t, double* x, double* fvec, double tol);

// MINPACK's machine precision, dpmpar(1).
double machinePrecision();

} // namespace LossTangentFit
