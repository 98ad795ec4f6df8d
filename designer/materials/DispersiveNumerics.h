#pragma once

#include <complex>
#include <vector>

#include "frame/Designer_Constants.h"

// Every pole and coefficient computation of the dispersive materials uses
// Designer_DispersiveEps0; the loss-tangent conversion the longer
// Designer_Eps0.

using DispersiveComplex = std::complex<double>;

// The poles of one axis of a dispersive material and, once a time step is
// known, their recursive-convolution coefficients.
//
// Time dependence exp(j w t), w in rad/s. Each stored pole q with residue R
// stands for itself with residue R / 2 and for its mirror -conj(q) with
// residue -conj(R) / 2; for a pole on the imaginary axis with an imaginary
// residue the two coincide into R / (w - q). The pole at zero frequency adds
// c / w. So
//   eps(w) = epsInfinity + sum_k [R_k/2 / (w - q_k) - conj(R_k)/2 / (w + conj(q_k))]
//            + (zeroPoleFlag == 1) c / w
// in F/m.
struct DispersivePoleRecord {
    int poleCount = -1;   // -1 until the poles were computed
    std::vector<DispersiveComplex> residues;
    std::vector<DispersiveComplex> poles;
    int zeroPoleFlag = -1; // 1 with a pole at zero frequency, 0 without, -1 not computed
    DispersiveComplex zeroPoleResidue{0.0, 0.0};
    double epsInfinity = 0.0; // relative before a builder ran, absolute (F/m) after
    double zeroPoleTerm = 0.0;
    double zeroPoleHalfTerm = 0.0;
    double chiSum = 0.0;
    double xiSum = 0.0;
    std::vector<DispersiveComplex> chiCoefficients;
    std::vector<DispersiveComplex> xiCoefficients;
    std::vector<DispersiveComplex> recursionFactors; // exp(j q dt) per pole

    // Back to the state before any computation: no arrays, counts -1.
    void release();
};

// The check-and-pole routines of the closed-form models and the coefficient
// routines. They keep no state; each writes only the record it is given.
namespace DispersiveNumerics {

// DispersiveComplex division a / b that scales the divisor by the smaller of its parts
// over the larger, so that |b|^2 is never formed.
DispersiveComplex scaledDivide(const DispersiveComplex& a, const DispersiveComplex& b);

// Leaves an axis without poles: pole count 0, no zero-frequency pole, no
// arrays, and epsInfinity the given relative value times eps0, so that the
// axis becomes a plain medium of that permittivity.
void rejectAxis(DispersivePoleRecord& record, double relativeEpsInfinity);

// Collisional cold plasma: wp the plasma frequency, g the collision frequency
// (rad/s). epsInfinity becomes eps0 in any case. One pole at j g with residue
// j eps0 wp^2 / g and the zero-frequency pole -j eps0 wp^2 / g.
bool plasmaPoles(DispersivePoleRecord& record, double wp, double g);

// Debye relaxations: es static relative permittivities, tau relaxation times
// (s); record.epsInfinity holds the relative permittivity at infinity on
// entry and that value times eps0 on return.
bool debyePoles(DispersivePoleRecord& record, int n, const double* es, const double* tau);

// Lorentz resonances: es static relative permittivities, w0 resonant and d
// damping frequencies (rad/s), G gain factors; epsInfinity as for Debye.
bool lorentzPoles(DispersivePoleRecord& record, int n, const double* es, const double* w0,
                  const double* d, const double* G);

// Drude terms: wp plasma (resonant) and g relaxation frequencies (rad/s); a
// zero-frequency pole carries the static conductivity when n > 0;
// epsInfinity as for Debye.
bool drudePoles(DispersivePoleRecord& record, int n, const double* wp, const double* g);

// The two convolution terms of the zero-frequency pole for the time step dt
// (s): -Im(c) dt and half of it; both 0 without such a pole.
void zeroPoleTerms(int zeroPoleFlag, const DispersiveComplex& zeroPoleResidue, double dt, double& term,
                   double& halfTerm);

// Replaces the record's three coefficient arrays by those of its poles for
// the time step dt and sets chiSum and xiSum (not divided by eps0).
void complexPoleCoefficients(DispersivePoleRecord& record, double dt);

// The permittivity parts (relative) and conductivity parts (S/m) of the
// ordinary update for a dispersive axis.
struct EffectiveValues {
    double permittivity1 = 0.0;
    double permittivity2 = 0.0;
    double conductivity1 = 0.0;
    double conductivity2 = 0.0;
};
EffectiveValues effectiveUpdateValues(double epsInfinity, double originSigma, double dt,
                                      double zeroPoleTerm, double zeroPoleHalfTerm, double chiSum,
                                      double xiSum);

// Prints one message line of the material code on standard output.
void printMessage(const char* text);

} // namespace DispersiveNumerics
