/*
 * Checks the pole-record builders, the step coefficients and the effective update values against
 * closed-form dispersion formulas. A relative epsInfinity is set on a DispersivePoleRecord, a
 * builder adds the poles and scales epsInfinity by eps0, coefficients() derives the terms for one
 * dt, and effectiveUpdateValues combines them. The order matters, since each stage reads what the
 * one before left in the record. recordPermittivity evaluates a built record directly in
 * frequency, which keeps the builder checks independent of the time step. Fault messages are
 * caught from standard output and compared whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "materials/DispersiveNumerics.h"

namespace {

using C = std::complex<double>;
using namespace DispersiveNumerics;

// Exact comparisons below, such as epsInfinity against 3.0 * eps0, hold only while this is the
// very value the builders scale with.
constexpr double eps0 = 8.854e-12;
constexpr double twoPi = 6.283185307179586;
const C j{0.0, 1.0};

// The relative permittivity that a pole record describes, read by the rule
// of the record: each pole stands for itself with half its residue and for
// its mirror -conj(q) with -conj(R) / 2, the zero-frequency pole adds c / w.
C recordPermittivity(const DispersivePoleRecord& r, double w)
{
    C eps = r.epsInfinity;
    for (int k = 0; k < r.poleCount; ++k) {
        const C R = r.residues[size_t(k)];
        const C q = r.poles[size_t(k)];
        // A pole on the imaginary axis is its own mirror: for q = j / tau, -conj(q) is j / tau
        // again, and with an imaginary residue the two halves add up to R / (w - q). A Debye term
        // of strength 2 has R = -2j eps0 / tau and so gives 2 / (1 + j w tau).
        eps += R / 2.0 / (w - q) - std::conj(R) / 2.0 / (w + std::conj(q));
    }
    if (r.zeroPoleFlag == 1)
        eps += r.zeroPoleResidue / w;
    // Residues and epsInfinity carry eps0 once a builder has run, so the result is relative for a
    // built record only.
    return eps / eps0;
}

// 1 MHz to 100 GHz, ten points a decade.
std::vector<double> band()
{
    std::vector<double> w;
    for (int i = 0; i <= 50; ++i)
        w.push_back(twoPi * std::pow(10.0, 6.0 + i / 10.0));
    return w;
}

void expectRelative(C got, C want, double tolerance, const std::string& what)
{
    // The bound applies to the modulus of the complex difference, so a small imaginary part is
    // held to the size of the whole value, not to its own.
    EXPECT_LE(std::abs(got - want), tolerance * std::abs(want)) << what << ": " << got << " against " << want;
}

// The record's coefficients with the step dt.
void coefficients(DispersivePoleRecord& r, double dt)
{
    zeroPoleTerms(r.zeroPoleFlag, r.zeroPoleResidue, dt, r.zeroPoleTerm, r.zeroPoleHalfTerm);
    complexPoleCoefficients(r, dt);
}

// A builder's console output and result.
template <typename Build>
std::string captured(Build build, bool& result)
{
    testing::internal::CaptureStdout();
    result = build();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(DispersiveNumerics, PoleRecordsGiveTheClosedFormsOverTheBand)
{
    // Debye, two relaxations.
    {
        DispersivePoleRecord r;
        r.epsInfinity = 2.0;
        const double es[] = {4.0, 2.5}, tau[] = {10e-12, 1e-9};
        ASSERT_TRUE(debyePoles(r, 2, es, tau));
        EXPECT_EQ(r.zeroPoleFlag, 0);
        for (double w : band()) {
            const C want = 2.0 + (4.0 - 2.0) / (1.0 + j * w * tau[0]) + (2.5 - 2.0) / (1.0 + j * w * tau[1]);
            expectRelative(recordPermittivity(r, w), want, 1e-12, "Debye");
        }
        DispersivePoleRecord one;
        one.epsInfinity = 2.0;
        ASSERT_TRUE(debyePoles(one, 1, es, tau));
        // With w tau = 0.628319 the term is 2 / (1 + 0.628319 j) = 1.433914 - 0.900954 j, and
        // epsInfinity adds 2. A fixed number also catches a mistake shared by the record and the
        // formula above.
        expectRelative(recordPermittivity(one, twoPi * 1e10), C(3.433914, -0.900954), 1e-6, "Debye at 10 GHz");
    }
    // Drude, two terms and the zero-frequency pole.
    {
        DispersivePoleRecord r;
        r.epsInfinity = 1.0;
        const double wp[] = {twoPi * 10e9, twoPi * 3e9}, g[] = {twoPi * 1e9, twoPi * 0.2e9};
        ASSERT_TRUE(drudePoles(r, 2, wp, g));
        EXPECT_EQ(r.zeroPoleFlag, 1);
        // The zero-frequency residue cancels the sum of the others, so the 1 / w parts vanish at
        // high frequency and the response falls as 1 / w^2, as the Drude form requires.
        EXPECT_EQ(r.zeroPoleResidue, -(r.residues[0] + r.residues[1]));
        for (double w : band()) {
            const C want = 1.0 - wp[0] * wp[0] / (w * w - j * w * g[0]) - wp[1] * wp[1] / (w * w - j * w * g[1]);
            expectRelative(recordPermittivity(r, w), want, 1e-12, "Drude");
        }
        DispersivePoleRecord one;
        one.epsInfinity = 1.0;
        ASSERT_TRUE(drudePoles(one, 1, wp, g));
        // In GHz, 100 / (25 - 5 j) = 3.846154 + 0.769231 j, and 1 minus this is the expected
        // number; the factors of 2 pi cancel.
        expectRelative(recordPermittivity(one, twoPi * 5e9), C(-2.846154, -0.769231), 1e-6, "Drude at 5 GHz");
    }
    // Lorentz, two resonances, one of them with a negative gain.
    {
        DispersivePoleRecord r;
        r.epsInfinity = 1.5;
        // The second resonance has the strength -0.4 * (2.0 - 1.5) = -0.2. A negative gain is
        // valid input, a zero one is refused.
        const double es[] = {3.0, 2.0}, w0[] = {twoPi * 5e9, twoPi * 20e9}, d[] = {twoPi * 0.5e9, twoPi * 3e9},
                     G[] = {1.0, -0.4};
        ASSERT_TRUE(lorentzPoles(r, 2, es, w0, d, G));
        EXPECT_EQ(r.zeroPoleFlag, 0);
        for (double w : band()) {
            C want = 1.5;
            for (int k = 0; k < 2; ++k)
                want += G[k] * (es[k] - 1.5) * w0[k] * w0[k] / (w0[k] * w0[k] + 2.0 * j * w * d[k] - w * w);
            expectRelative(recordPermittivity(r, w), want, 1e-12, "Lorentz");
        }
        DispersivePoleRecord one;
        one.epsInfinity = 1.5;
        ASSERT_TRUE(lorentzPoles(one, 1, es, w0, d, G));
        // In GHz, 1.5 * 25 / (25 + 4 j - 16) = 37.5 / (9 + 4 j) = 3.479381 - 1.546392 j, plus 1.5.
        expectRelative(recordPermittivity(one, twoPi * 4e9), C(4.979381, -1.546392), 1e-6, "Lorentz at 4 GHz");
    }
    // Plasma.
    {
        // epsInfinity is not set here: the plasma builder fixes it at 1 relative, which reads as
        // exactly eps0 afterwards.
        DispersivePoleRecord r;
        const double wp = twoPi * 1e9, g = twoPi * 0.1e9;
        ASSERT_TRUE(plasmaPoles(r, wp, g));
        EXPECT_EQ(r.poleCount, 1);
        EXPECT_EQ(r.zeroPoleFlag, 1);
        EXPECT_EQ(r.epsInfinity, eps0);
        for (double w : band())
            expectRelative(recordPermittivity(r, w), 1.0 - wp * wp / (w * w - j * w * g), 1e-12, "plasma");
    }
}

TEST(DispersiveNumerics, DebyeConvolutionTermsAndEffectiveValuesAtOnePicosecond)
{
    DispersivePoleRecord r;
    r.epsInfinity = 2.0;
    const double es[] = {4.0}, tau[] = {10e-12};
    ASSERT_TRUE(debyePoles(r, 1, es, tau));
    const double dt = 1e-12;
    coefficients(r, dt);
    // x = 0.1. chi0 = 2 * (1 - 0.904837) = 0.190325 is the susceptibility integrated over one
    // step, and xi0 = 20 * (1 - 0.904837 * 1.1) = 0.093577 is its first moment over the step
    // divided by dt.
    const double x = dt / tau[0];
    const double chi0 = 2.0 * (1.0 - std::exp(-x));
    const double xi0 = 2.0 / x * (1.0 - std::exp(-x) * (1.0 + x));
    // The sums carry eps0, whereas the per-pole coefficients checked further down are relative.
    EXPECT_NEAR(r.chiSum / eps0, chi0, 1e-12 * chi0);
    EXPECT_NEAR(r.xiSum / eps0, xi0, 1e-12 * xi0);
    EXPECT_NEAR(chi0, 0.1903252, 1e-7);
    EXPECT_NEAR(xi0, 0.0935768, 1e-7);
    ASSERT_EQ(r.recursionFactors.size(), 1u);
    EXPECT_NEAR(r.recursionFactors[0].real(), std::exp(-x), 1e-15);
    EXPECT_EQ(r.recursionFactors[0].imag(), 0.0);
    const C E = r.recursionFactors[0];
    // The response of the next step is E * chi0, so the coefficient is the drop between two
    // neighbouring steps: (1 - 0.904837) * 0.190325 = 0.0181.
    expectRelative(r.chiCoefficients[0], (1.0 - E) * chi0, 1e-12, "chi coefficient");
    expectRelative(r.xiCoefficients[0], (1.0 - E) * xi0, 1e-12, "xi coefficient");

    const EffectiveValues v =
        effectiveUpdateValues(r.epsInfinity, 0.0, dt, r.zeroPoleTerm, r.zeroPoleHalfTerm, r.chiSum, r.xiSum);
    // The part above 2.0 is chi0 / 2 - xi0 = 0.0951626 - 0.0935768 = 0.0015858.
    EXPECT_NEAR(v.permittivity1 + v.permittivity2, 2.0015858, 1e-7);
    EXPECT_DOUBLE_EQ(v.permittivity1, 2.0);
    // chi0 * eps0 / dt = 0.1903252 * 8.854 = 1.685139. It sits in conductivity2, since no
    // conductivity was passed in and a Debye record has no zero-frequency pole.
    EXPECT_NEAR(v.conductivity1 + v.conductivity2, 1.685139, 1e-6);
    EXPECT_NEAR(v.conductivity2, chi0 * eps0 / dt, 1e-12);
    // The conductivity the project gives adds to the first part.
    EXPECT_DOUBLE_EQ(effectiveUpdateValues(r.epsInfinity, 0.25, dt, 0, 0, r.chiSum, r.xiSum).conductivity1, 0.25);
}

TEST(DispersiveNumerics, StepSumsOfTheFirstTermGiveTheStaticSusceptibility)
{
    // Step m of the response contributes chi0 * E^m, so the geometric series adds up to chi0 / (1
    // - E), whose real part is the static strength of the pole. The result does not depend on dt,
    // which makes it a check on chi0 and E together.
    const double dt = 1e-12;
    struct Case {
        const char* what;
        DispersivePoleRecord record;
        double susceptibility;
    };
    std::vector<Case> cases;
    {
        Case c{"Debye", {}, 2.0};
        c.record.epsInfinity = 2.0;
        const double es[] = {4.0}, tau[] = {10e-12};
        ASSERT_TRUE(debyePoles(c.record, 1, es, tau));
        cases.push_back(c);
    }
    {
        Case c{"Lorentz", {}, 1.5};
        c.record.epsInfinity = 1.5;
        const double es[] = {3.0}, w0[] = {twoPi * 5e9}, d[] = {twoPi * 0.5e9}, G[] = {1.0};
        ASSERT_TRUE(lorentzPoles(c.record, 1, es, w0, d, G));
        cases.push_back(c);
    }
    {
        Case c{"two Lorentz poles", {}, 1.5 + 0.5};
        c.record.epsInfinity = 1.0;
        const double es[] = {2.5, 1.5}, w0[] = {twoPi * 5e9, twoPi * 2e9}, d[] = {twoPi * 0.5e9, twoPi * 1e9},
                     G[] = {1.0, 1.0};
        ASSERT_TRUE(lorentzPoles(c.record, 2, es, w0, d, G));
        cases.push_back(c);
    }
    for (Case& c : cases) {
        coefficients(c.record, dt);
        double closed = 0.0, stepped = 0.0;
        for (int k = 0; k < c.record.poleCount; ++k) {
            const C E = c.record.recursionFactors[size_t(k)];
            EXPECT_LT(std::abs(E), 1.0) << c.what;
            // The stored coefficient is (1 - E) * chi0: one division recovers chi0, and the
            // division after it sums the series.
            const C chi0 = c.record.chiCoefficients[size_t(k)] / (1.0 - E); // over eps0
            closed += (chi0 / (1.0 - E)).real();
            // The same sum, step by step, as the recursion accumulates it.
            C term = chi0, sum = 0.0;
            // The Debye term falls below 1e-20 after about 440 steps with E = exp(-0.1). The 5 GHz
            // Lorentz pole decays by exp(-0.00314) a step and takes under 15000, so the step limit
            // is a guard against a factor that does not decay.
            for (int step = 0; step < 200000 && std::abs(term) > 1e-20; ++step) {
                sum += term;
                term *= E;
            }
            stepped += sum.real();
        }
        EXPECT_NEAR(closed, c.susceptibility, 1e-12 * c.susceptibility) << c.what;
        EXPECT_NEAR(stepped, c.susceptibility, 1e-9 * c.susceptibility) << c.what;
    }
    cases.clear();
}

TEST(DispersiveNumerics, UndampedLorentzPoleLiesOnTheRealAxis)
{
    DispersivePoleRecord r;
    r.epsInfinity = 1.0;
    // Zero damping is accepted without a message; the check refuses negative values.
    const double es[] = {2.0}, w0[] = {twoPi * 3e9}, d[] = {0.0}, G[] = {1.0};
    bool ok = false;
    EXPECT_EQ(captured([&] { return lorentzPoles(r, 1, es, w0, d, G); }, ok), "");
    ASSERT_TRUE(ok);
    // The pole sits at sqrt(w0^2 - d^2) + j d, which is w0 itself for d = 0, so the comparison can
    // be exact.
    EXPECT_EQ(r.poles[0], C(w0[0], 0.0));
    EXPECT_EQ(r.residues[0], C(-eps0 * 1.0 * (2.0 - 1.0) * w0[0], 0.0));
    coefficients(r, 1e-12);
    // For a real pole the factor is a pure rotation: the response rings on without decay, and the
    // series of the step-sum test would not converge.
    EXPECT_NEAR(std::abs(r.recursionFactors[0]), 1.0, 1e-15);
}

TEST(DispersiveNumerics, ZeroFrequencyPoleAddsTheStaticConductivityOnly)
{
    const double dt = 1e-12;
    struct Case {
        const char* what;
        bool plasma;
        double epsInf;
        double fp, fg;
        double conductivity;
    };
    // The conductivity is eps0 * wp^2 / g; for the plasma row 8.854e-12 * 2 pi * 1e18 / 1e8 =
    // 0.556313. The third row repeats the second with another epsInf to show that the conductivity
    // does not depend on it.
    const Case cases[] = {
        {"plasma", true, 1.0, 1e9, 0.1e9, 0.556313},
        {"Drude", false, 1.0, 10e9, 1e9, 5.563132},
        {"Drude with eps_inf 3", false, 3.0, 10e9, 1e9, 5.563132},
    };
    for (const Case& c : cases) {
        DispersivePoleRecord r;
        const double wp = twoPi * c.fp, g = twoPi * c.fg;
        r.epsInfinity = c.epsInf;
        ASSERT_TRUE(c.plasma ? plasmaPoles(r, wp, g) : drudePoles(r, 1, &wp, &g)) << c.what;
        coefficients(r, dt);
        EXPECT_NEAR(r.zeroPoleTerm, eps0 * wp * wp / g * dt, 1e-12 * r.zeroPoleTerm) << c.what;
        EXPECT_EQ(r.zeroPoleHalfTerm, 0.5 * r.zeroPoleTerm) << c.what;
        const EffectiveValues v =
            effectiveUpdateValues(r.epsInfinity, 0.0, dt, r.zeroPoleTerm, r.zeroPoleHalfTerm, r.chiSum, r.xiSum);
        EXPECT_NEAR(v.conductivity1, c.conductivity, 1e-6) << c.what;
        EXPECT_NEAR(v.conductivity1, eps0 * wp * wp / g, 1e-12 * v.conductivity1) << c.what;
        EXPECT_NEAR(v.permittivity1, c.epsInf, 1e-12) << c.what;
    }
    // Both outputs start at 5 and the residue is not zero, so the zeros can come from the flag
    // alone.
    double term = 5, half = 5;
    zeroPoleTerms(0, C(0, -3), dt, term, half);
    EXPECT_EQ(term, 0.0);
    EXPECT_EQ(half, 0.0);
}

TEST(DispersiveNumerics, BuildersCheckPoleByPoleAndReportTheFirstFault)
{
    enum Kind { Debye, Lorentz, Drude, Plasma };
    // Each vector has one entry per pole, so the length of a is the pole count.
    struct Case {
        const char* what;
        Kind kind;
        std::vector<double> a, b, c, d; // per pole: Debye es, tau; Lorentz es, w0, d, G; Drude wp, g
        const char* message;
    };
    const char* tau = "Debye Dispersive: All relaxation time should have positive value.\n";
    const char* damping = "Lorentz Dispersive: All damping frequencies should have positive value.\n";
    const char* resonant = "Lorentz Dispersive: All resonant frequencies should have positive value.\n";
    const char* gain = "Lorentz Dispersive: Gain factor cannot be zero.\n";
    const char* smaller = "Lorentz Dispersive: Damping frequency has to be smaller than resonant frequency.\n";
    const char* drudeResonant = "Drude Dispersive: All resonant frequencies should have positive value.\n";
    const char* relaxation = "Drude Dispersive: All relaxation frequencies should have positive value.\n";
    const char* plasma = "Plasma Dispersive: Plasma frequency should have positive value.\n";
    const char* collision = "Plasma Dispersive: Collision frequency should have positive value.\n";
    // Rows with several faults also fix the order of the checks. The text must match whole, so a
    // builder that went on after its first fault and printed twice would fail: Debye with the
    // times -1 and -2 expects one line.
    const Case cases[] = {
        {"Debye valid", Debye, {4, 3}, {1e-11, 1e-9}, {}, {}, ""},
        {"Debye zero time", Debye, {4, 3}, {1e-11, 0}, {}, {}, tau},
        {"Debye negative times", Debye, {4, 3}, {-1, -2}, {}, {}, tau},
        {"Lorentz valid, negative gain", Lorentz, {3}, {10}, {2}, {-1}, ""},
        {"Lorentz negative damping", Lorentz, {3}, {10}, {-1}, {1}, damping},
        {"Lorentz zero resonance", Lorentz, {3}, {0}, {0}, {1}, resonant},
        {"Lorentz zero gain", Lorentz, {3}, {10}, {1}, {0}, gain},
        {"Lorentz damping equal to resonance", Lorentz, {3}, {10}, {10}, {1}, smaller},
        {"Lorentz damping above resonance", Lorentz, {3}, {10}, {11}, {1}, smaller},
        // The second pole's gain comes before the third pole's damping; the
        // first pole's order inside a pole: damping first.
        {"Lorentz several bad poles", Lorentz, {3, 3, 3}, {10, 10, 10}, {1, 1, -1}, {1, 0, 1}, gain},
        {"Lorentz one pole two faults", Lorentz, {3}, {-5}, {-1}, {0}, damping},
        {"Drude valid", Drude, {10, 20}, {1, 2}, {}, {}, ""},
        {"Drude zero relaxation", Drude, {10}, {0}, {}, {}, relaxation},
        {"Drude zero resonance", Drude, {0}, {1}, {}, {}, drudeResonant},
        {"Drude first pole's relaxation before second's resonance", Drude, {10, 0}, {0, 1}, {}, {}, relaxation},
        {"Drude both faults, one pole", Drude, {-1}, {-1}, {}, {}, drudeResonant},
        {"plasma valid", Plasma, {1}, {1}, {}, {}, ""},
        {"plasma zero frequency", Plasma, {0}, {1}, {}, {}, plasma},
        {"plasma zero collision", Plasma, {1}, {0}, {}, {}, collision},
        {"plasma both", Plasma, {-1}, {-1}, {}, {}, plasma},
    };
    for (const Case& c : cases) {
        DispersivePoleRecord r;
        r.epsInfinity = 2.5;
        const int n = int(c.a.size());
        bool ok = false;
        const std::string out = captured(
            [&] {
                switch (c.kind) {
                case Debye: return debyePoles(r, n, c.a.data(), c.b.data());
                case Lorentz: return lorentzPoles(r, n, c.a.data(), c.b.data(), c.c.data(), c.d.data());
                case Drude: return drudePoles(r, n, c.a.data(), c.b.data());
                default: return plasmaPoles(r, c.a[0], c.b[0]);
                }
            },
            ok);
        EXPECT_EQ(out, c.message) << c.what;
        const bool valid = std::string(c.message).empty();
        EXPECT_EQ(ok, valid) << c.what;
        const double epsInf = c.kind == Plasma ? 1.0 : 2.5;
        // Checked for refused input too: epsInfinity is scaled by eps0 whether or not the poles
        // are accepted, so it has the same unit either way.
        EXPECT_EQ(r.epsInfinity, epsInf * eps0) << c.what;
        if (valid) {
            EXPECT_EQ(r.poleCount, n) << c.what;
            EXPECT_EQ(r.residues.size(), size_t(n)) << c.what;
            continue;
        }
        // A refused axis is a plain medium of its permittivity at infinity.
        EXPECT_EQ(r.poleCount, 0) << c.what;
        EXPECT_EQ(r.zeroPoleFlag, 0) << c.what;
        // Poles accepted before the fault must not remain: the row with three Lorentz poles fails
        // at the second, and the first is gone as well.
        EXPECT_TRUE(r.residues.empty() && r.poles.empty()) << c.what;
        coefficients(r, 1e-12);
        EXPECT_TRUE(r.chiCoefficients.empty() && r.recursionFactors.empty()) << c.what;
        const EffectiveValues v =
            effectiveUpdateValues(r.epsInfinity, 0.5, 1e-12, r.zeroPoleTerm, r.zeroPoleHalfTerm, r.chiSum, r.xiSum);
        EXPECT_DOUBLE_EQ(v.permittivity1 + v.permittivity2, epsInf) << c.what;
        EXPECT_EQ(v.conductivity1 + v.conductivity2, 0.5) << c.what;
    }
}

TEST(DispersiveNumerics, AxisWithoutPolesIsItsPermittivityAtInfinity)
{
    DispersivePoleRecord debye, lorentz, drude;
    debye.epsInfinity = lorentz.epsInfinity = drude.epsInfinity = 3.0;
    // With a count of zero the arrays are not read, so null pointers are valid, and an empty axis
    // counts as success, not as a fault.
    EXPECT_TRUE(debyePoles(debye, 0, nullptr, nullptr));
    EXPECT_TRUE(lorentzPoles(lorentz, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(drudePoles(drude, 0, nullptr, nullptr));
    for (DispersivePoleRecord* r : {&debye, &lorentz, &drude}) {
        EXPECT_EQ(r->poleCount, 0);
        EXPECT_EQ(r->zeroPoleFlag, 0);
        EXPECT_EQ(r->epsInfinity, 3.0 * eps0);
        coefficients(*r, 1e-12);
        EXPECT_EQ(r->chiSum, 0.0);
        EXPECT_EQ(r->xiSum, 0.0);
        EXPECT_TRUE(r->chiCoefficients.empty() && r->xiCoefficients.empty() && r->recursionFactors.empty());
    }
}

TEST(DispersiveNumerics, ScaledDivisionNeverSquaresTheDivisor)
{
    struct Case {
        C a, b, want;
    };
    // The first two rows differ in which part of the divisor is larger; for instance (1 + 2j)(3 -
    // 4j) / 25 = (11 + 2j) / 25. For 1e200 (1 + j) the squared modulus is 2e400, beyond the double
    // range of about 1.8e308, although the quotient is just 0.5 - 0.5 j. With 1e-200 it is 2e-400,
    // which rounds to 0.
    const Case cases[] = {
        {C(1, 2), C(3, 4), C(11.0 / 25, 2.0 / 25)},   // |Re(b)| < |Im(b)|
        {C(1, 2), C(4, 3), C(10.0 / 25, 5.0 / 25)},   // |Re(b)| > |Im(b)|
        {C(1, 0), C(0, 2), C(0, -0.5)},               // on the imaginary axis
        {C(2, 0), C(-4, 0), C(-0.5, 0)},              // on the real axis
        {C(1e200, 0), C(1e200, 1e200), C(0.5, -0.5)}, // |b|^2 would overflow
        {C(1e-200, 0), C(1e-200, -1e-200), C(0.5, 0.5)}, // |b|^2 would underflow
    };
    for (const Case& c : cases) {
        const C got = scaledDivide(c.a, c.b);
        EXPECT_NEAR(got.real(), c.want.real(), 1e-15) << c.a << " / " << c.b;
        EXPECT_NEAR(got.imag(), c.want.imag(), 1e-15) << c.a << " / " << c.b;
    }
}
