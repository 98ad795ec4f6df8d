/*
 * Turns the parameters of closed-form dispersion models into the poles of one axis and then, for a
 * given time step, into recursive-convolution coefficients. A builder runs first: it checks its
 * inputs, fills the pole arrays and changes epsInfinity from relative to absolute. zeroPoleTerms
 * and complexPoleCoefficients then work from its results, and effectiveUpdateValues combines their
 * sums with the absolute epsInfinity. A failed check goes through refuse and rejectAxis, which
 * leave a plain medium that the later steps can still process. Except for plasma, running a
 * builder again needs a fresh relative epsInfinity, or eps0 is applied twice.
 */
#include "DispersiveNumerics.h"

#include <cmath>
#include <cstdio>

void DispersivePoleRecord::release()
{
    // Only the two counters and the arrays are reset; epsInfinity, the zero-pole values and the
    // sums keep what they held, so -1 is the mark of a record not computed.
    poleCount = -1;
    zeroPoleFlag = -1;
    residues.clear();
    residues.shrink_to_fit();
    poles.clear();
    poles.shrink_to_fit();
    chiCoefficients.clear();
    chiCoefficients.shrink_to_fit();
    xiCoefficients.clear();
    xiCoefficients.shrink_to_fit();
    recursionFactors.clear();
    recursionFactors.shrink_to_fit();
}

namespace DispersiveNumerics {

namespace {

constexpr DispersiveComplex kJ{0.0, 1.0};

// A builder's refusal: its message, then the axis without poles.
bool refuse(DispersivePoleRecord& record, const char* message)
{
    printMessage(message);
    // epsInfinity must still be relative here, because rejectAxis multiplies it by eps0; the
    // builders therefore refuse before they scale it.
    rejectAxis(record, record.epsInfinity);
    return false;
}

// Fills the pole arrays of n poles from the per-pole residue and pole.
template <typename PoleOf>
void fillPoles(DispersivePoleRecord& record, int n, PoleOf poleOf)
{
    record.poleCount = n;
    record.residues.assign(static_cast<size_t>(n), DispersiveComplex{});
    record.poles.assign(static_cast<size_t>(n), DispersiveComplex{});
    for (int k = 0; k < n; ++k)
        poleOf(k, record.residues[static_cast<size_t>(k)], record.poles[static_cast<size_t>(k)]);
}

} // namespace

void printMessage(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Example: (1 + 2j) / (3 + 4j) takes the second form with r = 0.75 and den = 6.25, giving 0.44 +
// 0.08j. A zero divisor enters the first form as 0 / 0 and yields NaN.
DispersiveComplex scaledDivide(const DispersiveComplex& a, const DispersiveComplex& b)
{
    const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    if (std::fabs(br) >= std::fabs(bi)) {
        const double r = bi / br;
        const double den = br + bi * r;
        return {(ar + ai * r) / den, (ai - ar * r) / den};
    }
    const double r = br / bi;
    const double den = bi + br * r;
    return {(ar * r + ai) / den, (ai * r - ar) / den};
}

void rejectAxis(DispersivePoleRecord& record, double relativeEpsInfinity)
{
    record.poleCount = 0;
    record.zeroPoleFlag = 0;
    record.zeroPoleResidue = DispersiveComplex{};
    record.residues.clear();
    record.poles.clear();
    record.epsInfinity = relativeEpsInfinity * Designer_DispersiveEps0;
}

bool plasmaPoles(DispersivePoleRecord& record, double wp, double g)
{
    // Set before the checks, so that a refused plasma axis also ends with eps0.
    record.epsInfinity = 1.0;
    // The negated comparison refuses NaN as well as zero and negative values.
    if (!(wp > 0.0))
        return refuse(record, "Plasma Dispersive: Plasma frequency should have positive value.\n");
    if (!(g > 0.0))
        return refuse(record, "Plasma Dispersive: Collision frequency should have positive value.\n");
    // With S = eps0 wp^2 / g, the two poles j S / (w - j g) and -j S / w add up to -eps0 wp^2 /
    // (w^2 - j w g), the model's frequency-dependent part.
    const double strength = Designer_DispersiveEps0 * wp * wp / g;
    fillPoles(record, 1, [&](int, DispersiveComplex& R, DispersiveComplex& q) {
        R = kJ * strength;
        q = kJ * g;
    });
    record.zeroPoleFlag = 1;
    record.zeroPoleResidue = -kJ * strength;
    record.epsInfinity = Designer_DispersiveEps0;
    return true;
}

bool debyePoles(DispersivePoleRecord& record, int n, const double* es, const double* tau)
{
    for (int k = 0; k < n; ++k) {
        if (!(tau[k] > 0.0))
            return refuse(record, "Debye Dispersive: All relaxation time should have positive value.\n");
    }
    // The relative value is kept aside because the residues need es - epsInf in relative terms,
    // while the record ends with the absolute one.
    const double epsInf = record.epsInfinity;
    fillPoles(record, n, [&](int k, DispersiveComplex& R, DispersiveComplex& q) {
        // R / (w - q) then equals eps0 (es - epsInf) / (1 + j w tau), which is the full relaxation
        // step at w = 0 and fades at high frequency.
        R = -kJ * (Designer_DispersiveEps0 * (es[k] - epsInf) / tau[k]);
        q = kJ / tau[k];
    });
    record.zeroPoleFlag = 0;
    record.zeroPoleResidue = DispersiveComplex{};
    record.epsInfinity = epsInf * Designer_DispersiveEps0;
    return true;
}

bool lorentzPoles(DispersivePoleRecord& record, int n, const double* es, const double* w0,
                  const double* d, const double* G)
{
    // All terms are checked before any pole is written. d < w0 keeps the square root below real
    // and non-zero, which matters because the residue is divided by it.
    for (int k = 0; k < n; ++k) {
        if (!(d[k] >= 0.0))
            return refuse(record, "Lorentz Dispersive: All damping frequencies should have positive value.\n");
        if (!(w0[k] > 0.0))
            return refuse(record, "Lorentz Dispersive: All resonant frequencies should have positive value.\n");
        if (G[k] == 0.0)
            return refuse(record, "Lorentz Dispersive: Gain factor cannot be zero.\n");
        if (!(d[k] < w0[k]))
            return refuse(record,
                          "Lorentz Dispersive: Damping frequency has to be smaller than resonant frequency.\n");
    }
    const double epsInf = record.epsInfinity;
    fillPoles(record, n, [&](int k, DispersiveComplex& R, DispersiveComplex& q) {
        // An undamped resonance keeps its frequency exactly.
        const double shifted = d[k] == 0.0 ? w0[k] : std::sqrt(w0[k] * w0[k] - d[k] * d[k]);
        // Joined with its mirror, the pole gives eps0 G (es - epsInf) w0^2 / (w0^2 + 2 j d w -
        // w^2); the division by shifted cancels the pair's combined numerator. For w0 = 5 and d =
        // 3 the pole is 4 + 3j.
        R = -Designer_DispersiveEps0 * G[k] * (es[k] - epsInf) * w0[k] * w0[k] / shifted;
        q = DispersiveComplex{shifted, d[k]};
    });
    record.zeroPoleFlag = 0;
    record.zeroPoleResidue = DispersiveComplex{};
    record.epsInfinity = epsInf * Designer_DispersiveEps0;
    return true;
}

bool drudePoles(DispersivePoleRecord& record, int n, const double* wp, const double* g)
{
    for (int k = 0; k < n; ++k) {
        if (!(wp[k] > 0.0))
            return refuse(record, "Drude Dispersive: All resonant frequencies should have positive value.\n");
        if (!(g[k] > 0.0))
            return refuse(record, "Drude Dispersive: All relaxation frequencies should have positive value.\n");
    }
    DispersiveComplex zero{0.0, 0.0};
    fillPoles(record, n, [&](int k, DispersiveComplex& R, DispersiveComplex& q) {
        R = kJ * (Designer_DispersiveEps0 * wp[k] * wp[k] / g[k]);
        q = kJ * g[k];
        // The zero-frequency residue is minus the sum of the others, so each term falls off as 1 /
        // w^2 at high frequency. Residues 2j and 3j leave -5j.
        zero -= R;
    });
    record.zeroPoleFlag = n > 0 ? 1 : 0;
    record.zeroPoleResidue = zero;
    record.epsInfinity *= Designer_DispersiveEps0;
    return true;
}

void zeroPoleTerms(int zeroPoleFlag, const DispersiveComplex& zeroPoleResidue, double dt, double& term,
                   double& halfTerm)
{
    if (zeroPoleFlag != 0) {
        // For a plasma or Drude residue -j S this is S dt, positive, and dividing it by dt later
        // gives back the static conductivity S.
        term = -zeroPoleResidue.imag() * dt;
        halfTerm = -0.5 * zeroPoleResidue.imag() * dt;
    } else {
        term = 0.0;
        halfTerm = 0.0;
    }
}

void complexPoleCoefficients(DispersivePoleRecord& record, double dt)
{
    record.chiSum = 0.0;
    record.xiSum = 0.0;
    record.chiCoefficients.clear();
    record.xiCoefficients.clear();
    record.recursionFactors.clear();
    // A count of -1 is treated like 0: the sums stay zero and the arrays release their storage.
    const int n = record.poleCount > 0 ? record.poleCount : 0;
    if (n == 0) {
        record.chiCoefficients.shrink_to_fit();
        record.xiCoefficients.shrink_to_fit();
        record.recursionFactors.shrink_to_fit();
        return;
    }
    record.chiCoefficients.resize(static_cast<size_t>(n));
    record.xiCoefficients.resize(static_cast<size_t>(n));
    record.recursionFactors.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        const DispersiveComplex R = record.residues[i];
        const DispersiveComplex q = record.poles[i];
        // E is exp(j q dt), so a positive imaginary part of q makes the response decay; for a
        // Debye pole E is exp(-dt / tau).
        const double decay = std::exp(-q.imag() * dt);
        const DispersiveComplex E{decay * std::cos(q.real() * dt), decay * std::sin(q.real() * dt)};
        const DispersiveComplex oneMinusE = 1.0 - E;
        // The pole's susceptibility integrated over the first step, flat and
        // weighted by t / dt.
        const DispersiveComplex chi0 = -scaledDivide(oneMinusE * R, q);
        // Both integrals divide by q, so a pole at zero frequency cannot be in these arrays and is
        // handled by zeroPoleTerms. For a Debye step of 1 (in eps0) and dt = tau, chi0 is 0.632
        // and xi0 is 0.264.
        const DispersiveComplex xi0 = scaledDivide(-kJ * R * (1.0 - E * (1.0 - kJ * q * dt)), dt * q * q);
        // Each later step's integral is E times the one before, so the factor 1 - E turns the
        // first integral into the drop from one step to the next.
        record.chiCoefficients[i] = oneMinusE * chi0 / Designer_DispersiveEps0;
        record.xiCoefficients[i] = oneMinusE * xi0 / Designer_DispersiveEps0;
        record.recursionFactors[i] = E;
        // Only real parts are summed, as the mirror pole contributes the conjugate half. The sums
        // stay in F/m because effectiveUpdateValues divides by eps0 itself.
        record.chiSum += chi0.real();
        record.xiSum += xi0.real();
    }
}

EffectiveValues effectiveUpdateValues(double epsInfinity, double originSigma, double dt,
                                      double zeroPoleTerm, double zeroPoleHalfTerm, double chiSum,
                                      double xiSum)
{
    EffectiveValues v;
    // With the terms from zeroPoleTerms the two zero-pole parts cancel here, so that pole acts
    // only through conductivity1. dt must not be zero.
    v.permittivity1 = (epsInfinity + zeroPoleTerm / 2.0 - zeroPoleHalfTerm) / Designer_DispersiveEps0;
    v.permittivity2 = (chiSum / 2.0 - xiSum) / Designer_DispersiveEps0;
    v.conductivity1 = zeroPoleTerm / dt + originSigma;
    v.conductivity2 = chiSum / dt;
    return v;
}

} // namespace DispersiveNumerics
