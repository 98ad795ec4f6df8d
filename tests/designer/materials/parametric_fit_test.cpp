#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "materials/DispersiveNumerics.h"
#include "materials/ParametricFit.h"

namespace {

using C = std::complex<double>;
constexpr double eps0 = 8.854e-12;
constexpr double twoPi = 6.283185307179586;

template <typename F>
std::string stdoutOf(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// The relative permittivity a pole record stands for at w (rad/s): each
// stored pole with half its residue plus its mirror, and the zero pole.
C relativeOf(const DispersivePoleRecord& r, double w)
{
    C e = r.epsInfinity;
    for (int k = 0; k < r.poleCount; ++k) {
        const C R = r.residues[static_cast<size_t>(k)];
        const C q = r.poles[static_cast<size_t>(k)];
        e += R / 2.0 / (w - q) - std::conj(R) / 2.0 / (w + std::conj(q));
    }
    if (r.zeroPoleFlag == 1)
        e += r.zeroPoleResidue / w;
    return e / eps0;
}

// n angular frequencies evenly spread from f0 to f1 (Hz).
std::vector<double> band(int n, double f0, double f1)
{
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = twoPi * (f0 + (f1 - f0) * i / (n - 1));
    return w;
}

// The Lorentz term of the closed form: eps_inf + G (es - eps_inf) w0^2 /
// (w0^2 + 2 j w d - w^2), relative.
C lorentz(double w, double es, double einf, double w0, double d, double G)
{
    return einf + G * (es - einf) * w0 * w0 / (w0 * w0 + C(0.0, 2.0) * w * d - w * w);
}

// A Debye term: eps_inf + (es - eps_inf) / (1 + j w tau), relative.
C debye(double w, double es, double einf, double tau)
{
    return einf + (es - einf) / (1.0 + C(0.0, 1.0) * w * tau);
}

bool fit(DispersivePoleRecord& r, const std::vector<double>& w, const std::vector<C>& y, int maxpole, std::string& out)
{
    bool ok = false;
    out = stdoutOf([&] { ok = ParametricFit::parametricPoles(r, static_cast<int>(w.size()), w.data(), y.data(), maxpole); });
    return ok;
}

} // namespace

TEST(ParametricFit, RecoversALorentzResonanceAsOnePoleOfAMirrorPair)
{
    const double w0 = twoPi * 5e9, d = twoPi * 0.5e9;
    const std::vector<double> w = band(100, 1e9, 10e9);
    std::vector<C> y;
    for (const double wi : w)
        y.push_back(lorentz(wi, 3.0, 1.5, w0, d, 1.0));

    DispersivePoleRecord r;
    std::string out;
    ASSERT_TRUE(fit(r, w, y, 1, out));
    EXPECT_EQ(out, "");
    EXPECT_NEAR(r.epsInfinity / eps0, 1.5, 1.5e-6);
    ASSERT_EQ(r.poleCount, 1);
    EXPECT_EQ(r.zeroPoleFlag, 0);
    ASSERT_EQ(r.poles.size(), 1u);

    // The closed-form record of the same term.
    DispersivePoleRecord expected;
    expected.epsInfinity = 1.5;
    const double es = 3.0, G = 1.0;
    ASSERT_TRUE(DispersiveNumerics::lorentzPoles(expected, 1, &es, &w0, &d, &G));
    const C q = expected.poles[0];
    const C R = expected.residues[0];
    EXPECT_NEAR(q.real(), 3.125845e10, 1e4);
    EXPECT_NEAR(q.imag(), 3.141593e9, 1e3);
    EXPECT_NEAR(R.real(), -0.4193369, 1e-7);

    // The fit keeps q or its mirror -conj(q) with -conj(R): the same pair.
    C p = r.poles[0], res = r.residues[0];
    if (p.real() < 0.0) {
        p = -std::conj(p);
        res = -std::conj(res);
    }
    EXPECT_LT(std::abs(p - q) / std::abs(q), 1e-5) << p;
    EXPECT_LT(std::abs(res - R) / std::abs(R), 1e-5) << res;
    EXPECT_EQ(r.residues[0].imag(), 0.0); // cleaned to the real axis

    double largest = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
        largest = std::fmax(largest, std::abs(relativeOf(r, w[i]) - y[i]));
    EXPECT_LT(largest, 1e-6);
}

TEST(ParametricFit, FiveSamplesFitOneRootAndRecoverADebyePole)
{
    // m = 2: numerator and denominator of degree 1, exactly a Debye term.
    const double tau = 1.0 / (twoPi * 2e9);
    const std::vector<double> w = band(5, 1e9, 5e9);
    std::vector<C> y;
    for (const double wi : w)
        y.push_back(debye(wi, 5.0, 2.0, tau));
    DispersivePoleRecord r;
    std::string out;
    ASSERT_TRUE(fit(r, w, y, 4, out));
    EXPECT_EQ(out, "");
    ASSERT_EQ(r.poleCount, 1);
    EXPECT_NEAR(r.epsInfinity / eps0, 2.0, 1e-9);
    EXPECT_EQ(r.poles[0].real(), 0.0);
    EXPECT_NEAR(r.poles[0].imag() * tau, 1.0, 1e-9);
    // R = -j eps0 (es - eps_inf) / tau.
    EXPECT_EQ(r.residues[0].real(), 0.0);
    EXPECT_NEAR(r.residues[0].imag() * tau / eps0, -3.0, 1e-8);
}

TEST(ParametricFit, TableChecksAndTheirMessages)
{
    const std::string tooFew = "Parametric Dispersive: Too few data are given.\n";
    const std::string negative = "Parametric Dispersive: Input frequencies cannot have negative values.\n";
    const std::string maxpole = "Parametric Dispersive: Maximum number of pole must be positive.\n";
    const std::string infinity = "The relative electric permittivity at infinity\n"
                                 "frequency cannot be smaller than one!\n"
                                 "Please check the data again.\n";
    struct Case {
        const char* what;
        std::vector<double> w;
        std::vector<C> y;
        int maxpole;
        bool ok;
        std::string message;
    };
    const C e{3.0, -0.1};
    const std::vector<Case> cases = {
        {"no sample", {}, {}, 1, false, tooFew},
        {"two samples", {1e9, 2e9}, {e, e}, 1, false, tooFew},
        {"negative first frequency before the count", {-1e9, 2e9}, {e, e}, 1, false, negative},
        {"negative later frequency after the count", {1e9, 2e9, -3e9, 4e9, 5e9}, {e, e, e, e, e}, 1, false, negative},
        {"few samples before maxpole", {1e9, 2e9}, {e, e}, 0, false, tooFew},
        {"maxpole 0", {1e9, 2e9, 3e9}, {e, e, e}, 0, false, maxpole},
        {"maxpole negative before a later negative frequency", {1e9, -2e9, 3e9}, {e, e, e}, -3, false, maxpole},
        {"zero frequency allowed", {0.0, 0.0, 0.0}, {e, e, e}, 1, true, ""},
        // Three samples at zero frequency fit the constant of the first (m = 1).
        {"infinity exactly 0.9", {0.0, 0.0, 0.0}, {C(0.9, 0), C(5, 0), C(5, 0)}, 1, true, ""},
        {"infinity below 0.9", {0.0, 0.0, 0.0}, {C(0.8999999, 0), C(5, 0), C(5, 0)}, 1, false, infinity},
        {"constant below 0.9", {1e9, 2e9, 3e9, 4e9, 5e9}, {C(0.5, 0), C(0.5, 0), C(0.5, 0), C(0.5, 0), C(0.5, 0)}, 1,
         false, infinity},
        // Five samples at zero frequency would need m = 2 coefficients.
        {"only zero frequencies with m 2", {0.0, 0.0, 0.0, 0.0, 0.0}, {e, e, e, e, e}, 1, false, tooFew},
    };
    for (const Case& c : cases) {
        DispersivePoleRecord r;
        r.poleCount = 7;
        r.zeroPoleFlag = 7;
        std::string out;
        EXPECT_EQ(fit(r, c.w, c.y, c.maxpole, out), c.ok) << c.what;
        EXPECT_EQ(out, c.message) << c.what;
        EXPECT_EQ(r.poleCount, 0) << c.what;
        EXPECT_EQ(r.zeroPoleFlag, 0) << c.what;
        EXPECT_TRUE(r.poles.empty()) << c.what;
    }
    DispersivePoleRecord r;
    std::string out;
    ASSERT_TRUE(fit(r, {0.0, 0.0, 0.0}, {C(0.9, 0), C(5, 0), C(5, 0)}, 1, out));
    EXPECT_EQ(r.epsInfinity, 0.9 * eps0);
}

TEST(ParametricFit, PolesBeyondTheLimitWarnAndReplaceTheLastStoredOne)
{
    // A Debye relaxation (root near the imaginary axis) and one complex pole
    // at 10 GHz + 2 GHz j without its mirror: two strong roots, in this order
    // of real part, and room for one pole.
    const double tau = 1.0 / (twoPi * 3e9);
    const C p{1e10, 2e9};
    const C rp = eps0 * C(2e10, 0.0);
    const std::vector<double> w = band(60, 0.5e9, 12e9);
    std::vector<C> y;
    for (const double wi : w)
        y.push_back(debye(wi, 3.0, 2.0, tau) + rp / (wi - p) / eps0);
    DispersivePoleRecord r;
    std::string out;
    ASSERT_TRUE(fit(r, w, y, 1, out));
    EXPECT_EQ(out, "Warning: Number of poles in the dielectric constants exceeds the limit.\n"
                   "The calculation of dispersive media might be problematic.\n");
    ASSERT_EQ(r.poleCount, 1);
    ASSERT_EQ(r.poles.size(), 1u);
    EXPECT_LT(std::abs(r.poles[0] - p) / std::abs(p), 1e-6) << r.poles[0];
    EXPECT_LT(std::abs(r.residues[0] - rp) / std::abs(rp), 1e-6) << r.residues[0];
}

TEST(ParametricFit, WeakRootEndsTheClassificationAndFlatRootsJoinTheZeroPole)
{
    // Two single complex poles, in this order of real part: the first one
    // weak (2 % of the second), or flat (an imaginary part of 0.5 % of the second's)
    // and strong.
    struct Case {
        const char* what;
        DispersiveComplex pa, ra;
        int poleCount;
        int zeroPoleFlag;
    };
    const DispersiveComplex pb{1e10, 2e9};
    const DispersiveComplex rb = eps0 * DispersiveComplex(2e10, 0.0);
    const Case cases[] = {
        {"weak first root", {-1e10, 2e9}, 0.02 * rb, 0, 0},
        {"flat first root", {5e9, 1e7}, rb, 1, 1},
    };
    const std::vector<double> w = band(60, 0.5e9, 12e9);
    for (const Case& c : cases) {
        std::vector<C> y;
        for (const double wi : w)
            y.push_back(2.0 + (c.ra / (wi - c.pa) + rb / (wi - pb)) / eps0);
        DispersivePoleRecord r;
        std::string out;
        ASSERT_TRUE(fit(r, w, y, 1, out)) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(r.poleCount, c.poleCount) << c.what;
        EXPECT_EQ(r.zeroPoleFlag, c.zeroPoleFlag) << c.what;
        if (c.poleCount == 1) {
            EXPECT_LT(std::abs(r.poles[0] - pb) / std::abs(pb), 1e-6) << c.what;
        }
        if (c.zeroPoleFlag == 1) {
            EXPECT_LT(std::abs(r.zeroPoleResidue - c.ra) / std::abs(c.ra), 1e-6) << c.what;
        }
    }
}

TEST(ParametricFit, NearAxisCleanUp)
{
    struct Case {
        C in, out;
    };
    const Case cases[] = {
        {{1.0, 0.005}, {1.0, 0.0}},   {{0.005, 1.0}, {0.0, 1.0}},  {{-1.0, -0.0099}, {-1.0, 0.0}},
        {{1.0, 0.02}, {1.0, 0.02}},   {{0.02, -1.0}, {0.02, -1.0}}, {{0.0, 0.0}, {0.0, 0.0}},
        {{1.0, 0.01}, {1.0, 0.01}},   {{0.01, 1.0}, {0.01, 1.0}}, // exactly 1 % stays
    };
    for (const Case& c : cases) {
        C z = c.in;
        ParametricFit::snapToAxis(z);
        EXPECT_EQ(z, c.out) << c.in;
    }
}

TEST(ParametricFit, RootsSquareRootAndModulus)
{
    // (x - 1)(x - 2j)(x + 3)(x - (0.5 - j)) expanded.
    const std::vector<C> roots = {C(1, 0), C(0, 2), C(-3, 0), C(0.5, -1)};
    std::vector<C> a = {C(1, 0)};
    for (const C& root : roots) {
        std::vector<C> next(a.size() + 1, C(0, 0));
        for (size_t k = 0; k < a.size(); ++k) {
            next[k + 1] += a[k];
            next[k] -= root * a[k];
        }
        a = next;
    }
    for (const bool polish : {true, false}) {
        const std::vector<C> found = ParametricFit::polynomialRoots(a, 4, polish);
        ASSERT_EQ(found.size(), 4u);
        const C sorted[4] = {C(-3, 0), C(0, 2), C(0.5, -1), C(1, 0)};
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(std::abs(found[static_cast<size_t>(k)] - sorted[k]), 1e-10) << k << " " << found[k];
    }
    // A real root comes out with an imaginary part of exactly 0.
    EXPECT_EQ(ParametricFit::polynomialRoots({C(-2, 0), C(1, 0)}, 1, true)[0], C(2, 0));
    EXPECT_TRUE(ParametricFit::polynomialRoots({C(5, 0)}, 0, true).empty());

    // Laguerre from a point on a root returns at once.
    C x{1.0, 0.0};
    EXPECT_EQ(ParametricFit::laguerreRoot(a.data(), 4, x), 1);
    EXPECT_EQ(x, C(1.0, 0.0));

    const C z[] = {C(4, 0), C(-4, 0), C(0, 2), C(0, -2), C(-3, 4), C(3, -4), C(1e-300, 1e300), C(-1e300, -1e-300)};
    for (const C& v : z) {
        const C s = ParametricFit::squareRoot(v);
        EXPECT_LT(std::abs(s - std::sqrt(v)) / std::abs(std::sqrt(v)), 1e-15) << v << " " << s;
    }
    EXPECT_EQ(ParametricFit::squareRoot(C(0, 0)), C(0, 0));
    EXPECT_EQ(ParametricFit::squareRoot(C(-4, 0)), C(0, 2)); // + j when Im is 0
    EXPECT_EQ(ParametricFit::modulus(C(-3, 0)), 3.0);
    EXPECT_EQ(ParametricFit::modulus(C(0, -2)), 2.0);
    EXPECT_EQ(ParametricFit::modulus(C(1e300, 1e300)), 1e300 * std::sqrt(2.0));
}

TEST(ParametricFit, RightSingularVectorsInOrderOfDecreasingValue)
{
    // Columns of norms 1 and 2 in a 3 x 2 matrix: V = [e1 e0] up to phases.
    std::vector<C> a = {C(0, 1), C(0, 0), C(0, 0), C(0, 0), C(2, 0), C(0, 0)};
    std::vector<C> v;
    ASSERT_TRUE(ParametricFit::rightSingularVectors(a, 3, 2, v));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(std::abs(v[1]), 1.0, 1e-15); // column 0 is e1
    EXPECT_NEAR(std::abs(v[0]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(v[2]), 1.0, 1e-15); // column 1 is e0
    EXPECT_NEAR(std::abs(v[3]), 0.0, 1e-15);

    // A random-looking matrix: V is unitary and its last column gives the
    // smallest |A v| of all columns.
    const int M = 7, N = 4;
    std::vector<C> b(M * N);
    for (int i = 0; i < M * N; ++i)
        b[static_cast<size_t>(i)] = C(std::sin(1.3 * i + 0.2), std::cos(0.7 * i * i));
    std::vector<C> copy = b;
    ASSERT_TRUE(ParametricFit::rightSingularVectors(copy, M, N, v));
    std::vector<double> sizes;
    for (int j = 0; j < N; ++j) {
        for (int k = 0; k < N; ++k) {
            C dot = 0.0;
            for (int i = 0; i < N; ++i)
                dot += std::conj(v[static_cast<size_t>(i + j * N)]) * v[static_cast<size_t>(i + k * N)];
            EXPECT_NEAR(std::abs(dot - (j == k ? 1.0 : 0.0)), 0.0, 1e-12);
        }
        double size = 0.0;
        for (int i = 0; i < M; ++i) {
            C s = 0.0;
            for (int k = 0; k < N; ++k)
                s += b[static_cast<size_t>(i + k * M)] * v[static_cast<size_t>(k + j * N)];
            size += std::norm(s);
        }
        sizes.push_back(std::sqrt(size));
    }
    for (int j = 1; j < N; ++j)
        EXPECT_GT(sizes[static_cast<size_t>(j - 1)], sizes[static_cast<size_t>(j)]);

    // Fewer rows than columns is refused, v untouched.
    std::vector<C> wide(6, C(1, 0));
    std::vector<C> kept = {C(9, 9)};
    std::string out = stdoutOf([&] { EXPECT_FALSE(ParametricFit::rightSingularVectors(wide, 2, 3, kept)); });
    EXPECT_EQ(out, "Error in Performing SVD. Info = -1 \n");
    EXPECT_EQ(kept, std::vector<C>{C(9, 9)});
}

TEST(ParametricFit, LargeFitOfSixtyPolesOverThreeHundredSamples)
{
    // m = 121: a denominator of degree 120, far more roots than the data
    // holds; the fit must end with at most 60 poles and touch no memory
    // beyond its buffers.
    const std::vector<double> w = band(300, 0.1e9, 30e9);
    std::vector<C> y;
    for (const double wi : w)
        y.push_back(lorentz(wi, 4.0, 2.0, twoPi * 8e9, twoPi * 1e9, 1.0) + debye(wi, 3.0, 2.0, 1e-10) - 2.0);
    DispersivePoleRecord r;
    std::string out;
    const bool ok = fit(r, w, y, 60, out);
    if (ok) {
        EXPECT_LE(r.poleCount, 60);
        EXPECT_EQ(r.poles.size(), static_cast<size_t>(r.poleCount));
        EXPECT_EQ(r.residues.size(), static_cast<size_t>(r.poleCount));
    } else {
        EXPECT_EQ(r.poleCount, 0);
    }
    // Huge limits cannot overflow the fit size.
    DispersivePoleRecord big;
    EXPECT_TRUE(fit(big, band(9, 1e9, 5e9), std::vector<C>(9, C(3.0, 0.0)), 2147483647, out));
}
