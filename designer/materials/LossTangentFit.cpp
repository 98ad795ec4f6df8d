/*
 * Evaluates a one-pole Debye model with conductivity and fits it to a nearly constant loss
 * tangent. solve hands hybrj1 the callback debyeFitEquations, which passes each request on to
 * fitResiduals or fitJacobian; these two must describe the same equations in the same order. The
 * evaluation functions and lossTangentExtrema work on physical units, whereas the solver works on
 * normalised unknowns.
 */
#include "LossTangentFit.h"

#include <cminpack.h>
#include <cmath>

namespace LossTangentFit {

double realPermittivity(const DebyeCandidate& c, double w)
{
    const double wt = w * c.tau;
    return c.epsInf + (c.epsS - c.epsInf) / (1.0 + wt * wt);
}

double imaginaryPermittivity(const DebyeCandidate& c, double w)
{
    const double wt = w * c.tau;
    // The conduction part grows as 1 / w, so w must not be zero.
    return (c.epsS - c.epsInf) * wt / (1.0 + wt * wt) + c.sigma / (Designer_Eps0 * w);
}

double lossTangent(const DebyeCandidate& c, double w)
{
    return imaginaryPermittivity(c, w) / realPermittivity(c, w);
}

std::vector<double> lossTangentExtrema(double epsInf, double epsS, double tau, double sigma, double fmin,
                                       double fmax)
{
    std::vector<double> frequencies;
    // Setting the derivative of the loss tangent to zero gives, with z = w^2, the quadratic epsInf
    // tau^2 A z^2 - B z + sigma epsS / tau = 0; D is its discriminant and C twice its leading
    // coefficient.
    const double A = Designer_Eps0 * (epsS - epsInf) + sigma * tau;
    const double B = epsS * A - 3.0 * sigma * tau * epsInf;
    const double D = B * B - 4.0 * tau * epsInf * sigma * epsS * A;
    const double C = 2.0 * epsInf * tau * tau * A;
    if (D < 0.0 || C == 0.0)
        return frequencies;
    const double root = std::sqrt(D);
    for (const double z : {(B + root) / C, (B - root) / C}) {
        // z is a squared angular frequency, so a negative or NaN root has no real frequency. When
        // D is 0 both roots coincide and the same frequency is listed twice.
        if (!(z >= 0.0))
            continue;
        const double f = std::sqrt(z) / Designer_TwoPi;
        if (fmin <= f && f <= fmax)
            frequencies.push_back(f);
    }
    return frequencies;
}

void fitResiduals(const FitTargets& t, const double* x, double* f)
{
    const double d = x[1] - x[0];
    const double w[2] = {t.w1, t.w2};
    const double realTarget[2] = {t.g * t.e1, t.e1 / t.g};
    const double lossTarget[2] = {t.g * t.e2, t.e2 / t.g};
    for (int k = 0; k < 2; ++k) {
        const double wt = w[k] * x[2];
        const double u = 1.0 + wt * wt;
        f[2 * k] = x[0] + d / u - realTarget[k];
        // x[3] / wt is the conduction loss, because (sigma tau / eps0) / (w tau) = sigma / (eps0
        // w). A zero x[2] would divide by zero.
        f[2 * k + 1] = d * wt / u + x[3] / wt - lossTarget[k];
    }
}

void fitJacobian(const FitTargets& t, const double* x, double* jacobian, int ld)
{
    const double d = x[1] - x[0];
    const double w[2] = {t.w1, t.w2};
    for (int k = 0; k < 2; ++k) {
        const double wk = w[k];
        const double wt = wk * x[2];
        const double u = 1.0 + wt * wt;
        // Rows follow fitResiduals: real parts in 0 and 2, losses in 1 and 3.
        const int re = 2 * k, im = 2 * k + 1;
        jacobian[re + 0 * ld] = 1.0 - 1.0 / u;
        jacobian[re + 1 * ld] = 1.0 / u;
        jacobian[re + 2 * ld] = -2.0 * d * wk * wk * x[2] / (u * u);
        jacobian[re + 3 * ld] = 0.0;
        jacobian[im + 0 * ld] = -wt / u;
        jacobian[im + 1 * ld] = wt / u;
        jacobian[im + 2 * ld] = d * wk * (1.0 - wt * wt) / (u * u) - x[3] / (wk * x[2] * x[2]);
        jacobian[im + 3 * ld] = 1.0 / wt;
    }
}

int debyeFitEquations(void* p, int, const double* x, double* fvec, double* fjac, int ldfjac, int iflag)
{
    const auto& targets = *static_cast<const FitTargets*>(p);
    // hybrj1 asks for residuals with 1 and for the Jacobian with 2, and expects the other array to
    // stay untouched in that call.
    if (iflag == 1)
        fitResiduals(targets, x, fvec);
    else if (iflag == 2)
        fitJacobian(targets, x, fjac, ldfjac);
    return 0;
}

void solve(const FitTargets& t, double* x, double* fvec, double tol)
{
    double fjac[16];
    // hybrj1 requires n (n + 13) / 2 work values, which is 34 for n = 4.
    double wa[34];
    FitTargets targets = t;
    // The outcome code is not needed: the caller tests the residuals.
    (void)hybrj1(debyeFitEquations, &targets, 4, x, fvec, fjac, 4, tol, wa, 34);
}

double machinePrecision()
{
    return dpmpar(1);
}

} // namespace LossTangentFit
