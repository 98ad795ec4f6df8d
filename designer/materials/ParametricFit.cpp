/*
 * Fits a table of complex permittivities with a ratio of two polynomials and turns that ratio into
 * poles and residues. parametricPoles drives the work: rationalFitCoefficients sets up a
 * homogeneous linear system and solves it through the SVD in rightSingularVectors, then
 * polynomialRoots finds the denominator's roots by repeated calls to laguerreRoot. Partial
 * fractions give the residues, after which mirror pairs are merged and slow poles gathered into
 * the zero-frequency pole. The fit runs on scaled frequencies, so its scale factor must accompany
 * the coefficients until the poles are converted back.
 */
#include "ParametricFit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// These must come before lapacke.h, which otherwise chooses its own complex types; the buffers
// here are std::complex.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

namespace ParametricFit {

namespace {

using DispersiveNumerics::printMessage;
using DispersiveNumerics::scaledDivide;

// A refused table: no poles, no zero-frequency pole.
bool refuse(DispersivePoleRecord& record, const char* message)
{
    // A null message means that the reason has already been printed. epsInfinity is left as it
    // stands at that point.
    if (message)
        printMessage(message);
    record.poleCount = 0;
    record.zeroPoleFlag = 0;
    record.zeroPoleResidue = DispersiveComplex{};
    record.residues.clear();
    record.poles.clear();
    return false;
}

// x^k by repeated squaring; x^0 = 1.
double power(double x, int k)
{
    double result = 1.0;
    double base = x;
    while (k > 0) {
        // Each set bit of k multiplies in the matching square: for k = 5 the result takes x and
        // then x^4.
        if (k & 1)
            result *= base;
        base *= base;
        k >>= 1;
    }
    return result;
}

// The polynomial a_0 .. a_d at x by Horner's rule.
DispersiveComplex evaluate(const std::vector<DispersiveComplex>& a, int d, const DispersiveComplex& x)
{
    DispersiveComplex b = a[static_cast<size_t>(d)];
    for (int k = d - 1; k >= 0; --k)
        b = x * b + a[static_cast<size_t>(k)];
    return b;
}

constexpr const char* kTooFew = "Parametric Dispersive: Too few data are given.\n";
constexpr const char* kNegative = "Parametric Dispersive: Input frequencies cannot have negative values.\n";

} // namespace

double modulus(const DispersiveComplex& z)
{
    const double a = std::fabs(z.real());
    const double b = std::fabs(z.imag());
    const double large = std::max(a, b);
    const double small = std::min(a, b);
    // Returns early when one part is zero, which also avoids 0 / 0 for z = 0. Otherwise only the
    // ratio is squared, so large parts do not overflow: 3 + 4j gives 4 sqrt(1 + 0.5625) = 5.
    if (large == 0.0 || small == 0.0)
        return large;
    const double r = small / large;
    return large * std::sqrt(1.0 + r * r);
}

DispersiveComplex squareRoot(const DispersiveComplex& z)
{
    if (z.real() == 0.0 && z.imag() == 0.0)
        return {0.0, 0.0};
    const double X = std::fabs(z.real());
    const double Y = std::fabs(z.imag());
    double w;
    if (X >= Y) {
        const double r = Y / X;
        w = std::sqrt(X) * std::sqrt(0.5 * (1.0 + std::sqrt(1.0 + r * r)));
    } else {
        const double r = X / Y;
        w = std::sqrt(Y) * std::sqrt(0.5 * (r + std::sqrt(1.0 + r * r)));
    }
    if (z.real() >= 0.0)
        return {w, z.imag() / (2.0 * w)};
    const double im = z.imag() >= 0.0 ? w : -w;
    return {z.imag() / (2.0 * im), im};
}

// Clears a part that is less than a hundredth of the other: 0.5 + 100j becomes 100j. The
// comparisons are strict, so zero stays zero.
void snapToAxis(DispersiveComplex& z)
{
    const double re = std::fabs(z.real());
    const double im = std::fabs(z.imag());
    if (0.01 * im > re)
        z.real(0.0);
    else if (im < 0.01 * re)
        z.imag(0.0);
}

// Laguerre's method for a polynomial of degree d with coefficients in ascending order. x is the
// start on entry and the root on return; the result is the number of iterations used.
int laguerreRoot(const DispersiveComplex* a, int d, DispersiveComplex& x)
{
    static const double frac[9] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
    const double dd = static_cast<double>(d);
    for (int iter = 1; iter <= 80; ++iter) {
        DispersiveComplex b = a[d];
        DispersiveComplex d1{0.0, 0.0};
        DispersiveComplex f{0.0, 0.0};
        double err = modulus(b);
        const double abx = modulus(x);
        // One Horner pass yields the value b, the first derivative d1 and half the second
        // derivative f. f and d1 must be updated before b, as each uses the previous value of the
        // next. err gathers a bound for the rounding error.
        for (int k = d - 1; k >= 0; --k) {
            f = x * f + d1;
            d1 = x * d1 + b;
            b = x * b + a[k];
            err = modulus(b) + abx * err;
        }
        // Stops once the value is lost in rounding. This also catches b = 0 before the divisions
        // by b below.
        if (modulus(b) <= 1e-7 * err)
            return iter;
        const DispersiveComplex g = scaledDivide(d1, b);
        const DispersiveComplex g2 = g * g;
        // f is half the second derivative, hence the factor 2.
        const DispersiveComplex h = g2 - 2.0 * scaledDivide(f, b);
        const DispersiveComplex sq = squareRoot((dd - 1.0) * (dd * h - g2));
        DispersiveComplex gp = g + sq;
        const DispersiveComplex gm = g - sq;
        const double abp = modulus(gp);
        const double abm = modulus(gm);
        // The larger denominator gives the smaller step, towards the nearer root.
        if (abp < abm)
            gp = gm;
        // When both denominators vanish there is no direction to follow, so the step has length 1
        // + |x| and an angle that changes with each iteration.
        const DispersiveComplex dx = std::max(abp, abm) > 0.0
            ? scaledDivide(DispersiveComplex{dd, 0.0}, gp)
            : (1.0 + abx) * DispersiveComplex{std::cos(static_cast<double>(iter)), std::sin(static_cast<double>(iter))};
        const DispersiveComplex x1 = x - dx;
        if (x1 == x)
            return iter;
        // Every tenth iteration takes a fraction of the step to break a possible cycle: half at
        // 10, a quarter at 20. iter / 10 reaches 8 at most, the last entry of frac.
        if (iter % 10 != 0)
            x = x1;
        else
            x = x - frac[iter / 10] * dx;
    }
    printMessage("too many iterations in laguer\n");
    return 80;
}

std::vector<DispersiveComplex> polynomialRoots(const std::vector<DispersiveComplex>& a, int d, bool polish)
{
    std::vector<DispersiveComplex> roots(static_cast<size_t>(std::max(d, 0)));
    if (d < 1)
        return roots;
    // Deflation overwrites the coefficients, so it works on a copy and leaves a intact for
    // polishing.
    std::vector<DispersiveComplex> work(a.begin(), a.begin() + d + 1);
    for (int j = d; j >= 1; --j) {
        DispersiveComplex x{0.0, 0.0};
        laguerreRoot(work.data(), j, x);
        if (std::fabs(x.imag()) <= 2e-6 * std::fabs(x.real()))
            x.imag(0.0);
        roots[static_cast<size_t>(j - 1)] = x;
        // Synthetic division by the root just found lowers the degree by one. For 2 - 3x + x^2 and
        // root 1, work becomes -2, 1, whose root is 2.
        DispersiveComplex b = work[static_cast<size_t>(j)];
        for (int k = j - 1; k >= 0; --k) {
            const DispersiveComplex c = work[static_cast<size_t>(k)];
            work[static_cast<size_t>(k)] = b;
            b = x * b + c;
        }
    }
    // Deflation carries the error of each root into the next, so each one is refined against the
    // full polynomial.
    if (polish) {
        for (DispersiveComplex& root : roots)
            laguerreRoot(a.data(), d, root);
    }
    // Insertion sort by ascending real part; equal real parts keep their order.
    for (size_t j = 1; j < roots.size(); ++j) {
        const DispersiveComplex x = roots[j];
        size_t i = j;
        while (i > 0 && roots[i - 1].real() > x.real()) {
            roots[i] = roots[i - 1];
            --i;
        }
        roots[i] = x;
    }
    return roots;
}

using ZgesvdWork = lapack_int (*)(int, char, char, lapack_int, lapack_int, lapack_complex_double*, lapack_int,
                                  double*, lapack_complex_double*, lapack_int, lapack_complex_double*, lapack_int,
                                  lapack_complex_double*, lapack_int, double*);

// The SVD of the linear algebra library, loaded on first use.  The library
// starts a team of threads when it is loaded, which spin for a while before
// they sleep: a builder start-up that loaded it with the program paid for
// that on every case, though only the parametric fits use it (and their
// matrices are small: one thread is set when the user set none).
ZgesvdWork loadZgesvd()
{
    // The static initialiser runs once, so a failed load is remembered as null and not tried
    // again.
    static const ZgesvdWork function = [] {
        // Must precede dlopen, since the library reads the variable when it starts. The last
        // argument 0 keeps a value that is already set.
        setenv("OPENBLAS_NUM_THREADS", "1", 0);
        const char* const names[] = {"liblapacke.so.3", "liblapacke.so"};
        for (const char* name : names) {
            // The handle is not closed, because the returned function lives in that library.
            if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
                if (void* symbol = dlsym(library, "LAPACKE_zgesvd_work"))
                    return reinterpret_cast<ZgesvdWork>(symbol);
            }
        }
        return ZgesvdWork(nullptr);
    }();
    return function;
}

// Fills v with the N right singular vectors as columns, in order of falling singular value, and
// destroys a. It needs at least as many rows as columns.
bool rightSingularVectors(std::vector<DispersiveComplex>& a, int M, int N, std::vector<DispersiveComplex>& v)
{
    const ZgesvdWork zgesvdWork = loadZgesvd();
    if (!zgesvdWork) {
        printMessage("The linear algebra library liblapacke.so.3 cannot be loaded; the parametric fit is refused.\n");
        return false;
    }
    if (M < N || N < 1 || a.size() < static_cast<size_t>(M) * static_cast<size_t>(N)) {
        std::printf("Error in Performing SVD. Info = %d \n", -1);
        std::fflush(stdout);
        return false;
    }
    std::vector<double> singular(static_cast<size_t>(N));
    // zgesvd needs 5 min(M, N) real work values; since M >= N, this is enough.
    std::vector<double> rwork(5 * static_cast<size_t>(M));
    DispersiveComplex query{0.0, 0.0};
    DispersiveComplex none{0.0, 0.0};
    // A work length of -1 only asks for the best size, returned in query. 'O' makes the real call
    // write the conjugate-transposed vectors over the first N rows of a.
    lapack_int info = zgesvdWork(LAPACK_COL_MAJOR, 'N', 'O', M, N, a.data(), M, singular.data(), &none,
                                          1, &none, 1, &query, -1, rwork.data());
    const lapack_int lwork = static_cast<lapack_int>(query.real());
    if (info != 0 || lwork <= 0) {
        printMessage("The size of workspace must be greater than 0! Error ! \n");
        return false;
    }
    std::vector<DispersiveComplex> work(static_cast<size_t>(lwork));
    info = zgesvdWork(LAPACK_COL_MAJOR, 'N', 'O', M, N, a.data(), M, singular.data(), &none, 1, &none, 1,
                               work.data(), lwork, rwork.data());
    if (info != 0) {
        std::printf("Error in Performing SVD. Info = %d \n", static_cast<int>(info));
        std::fflush(stdout);
        return false;
    }
    v.assign(static_cast<size_t>(N) * static_cast<size_t>(N), DispersiveComplex{});
    // Row i of a holds the conjugate of vector i, with M as the column stride; conjugating and
    // transposing gives v with stride N.
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j)
            v[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(N)] =
                std::conj(a[static_cast<size_t>(j) + static_cast<size_t>(i) * static_cast<size_t>(M)]);
    }
    return true;
}

bool rationalFitCoefficients(const double* w, const DispersiveComplex* Y, int n, int nb, int nd,
                             std::vector<DispersiveComplex>& numerator, std::vector<DispersiveComplex>& denominator,
                             double& scale)
{
    double fmax = 0.0;
    for (int i = 0; i < n; ++i)
        fmax = std::max(fmax, std::fabs(w[i]));
    // With no frequency spread to scale by, the fit is the constant Y[0] / 1 with scale 0, which a
    // caller must not divide by.
    if (fmax < 1e-20 || n < 2) {
        numerator.assign(static_cast<size_t>(nb), DispersiveComplex{});
        denominator.assign(static_cast<size_t>(nd), DispersiveComplex{});
        if (nb > 0)
            numerator[0] = n > 0 ? Y[0] : DispersiveComplex{};
        if (nd > 0)
            denominator[0] = 1.0;
        scale = 0.0;
        return true;
    }
    // Scaling brings the frequencies to at most 1 in size, so that high powers neither overflow
    // nor swamp the low ones.
    const double s = 1.0 / fmax;
    const int columns = nb + nd;
    const size_t rows = static_cast<size_t>(n);
    // Each row states N(x) - Y D(x) = 0 for one sample, with the numerator's coefficients first.
    // The zero vector would solve this trivially, so the unit vector with the smallest residual is
    // wanted.
    std::vector<DispersiveComplex> A(rows * static_cast<size_t>(columns));
    for (int i = 0; i < n; ++i) {
        const double x = s * w[i];
        for (int k = 0; k < nb; ++k)
            A[static_cast<size_t>(i) + static_cast<size_t>(k) * rows] = power(x, k);
        for (int k = 0; k < nd; ++k)
            A[static_cast<size_t>(i) + static_cast<size_t>(nb + k) * rows] = -Y[i] * power(x, k);
    }
    std::vector<DispersiveComplex> V;
    if (!rightSingularVectors(A, n, columns, V))
        return false;
    // That vector is the last column of V, which belongs to the smallest singular value. With nb =
    // nd = 3 it starts at entry 30: the numerator takes 30 to 32, the denominator 33 to 35.
    const size_t last = static_cast<size_t>(columns - 1) * static_cast<size_t>(columns);
    numerator.assign(V.begin() + static_cast<std::ptrdiff_t>(last),
                     V.begin() + static_cast<std::ptrdiff_t>(last) + nb);
    denominator.assign(V.begin() + static_cast<std::ptrdiff_t>(last) + nb,
                       V.begin() + static_cast<std::ptrdiff_t>(last) + nb + nd);
    scale = s;
    return true;
}

bool parametricPoles(DispersivePoleRecord& record, int n, const double* w, const DispersiveComplex* y,
                     int maxpole)
{
    if (n >= 1 && w[0] < 0.0)
        return refuse(record, kNegative);
    if (n < 3)
        return refuse(record, kTooFew);
    if (maxpole < 1)
        return refuse(record, "Parametric Dispersive: Maximum number of pole must be positive.\n");
    for (int i = 1; i < n; ++i) {
        if (w[i] < 0.0)
            return refuse(record, kNegative);
    }

    record.poleCount = 0;
    record.zeroPoleFlag = 0;
    record.zeroPoleResidue = DispersiveComplex{};
    record.epsInfinity = 0.0;
    record.residues.clear();
    record.poles.clear();

    // A pole and its mirror need two degrees, hence 2 maxpole + 1 coefficients, computed in 64
    // bits against overflow. The second bound keeps 2 m below n, as the SVD needs: n = 10 and
    // maxpole = 2 give min(5, 4) = 4 coefficients, thus degree 3.
    const int64_t limit = 2 * static_cast<int64_t>(maxpole) + 1;
    const int m = static_cast<int>(std::min<int64_t>(limit, (n - 1) / 2));

    double fmax = 0.0;
    for (int i = 0; i < n; ++i)
        fmax = std::max(fmax, std::fabs(w[i]));
    // A table at zero frequency alone fixes nothing but its constant.
    if (fmax < 1e-20 && m > 1)
        return refuse(record, kTooFew);

    std::vector<DispersiveComplex> Y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        Y[static_cast<size_t>(i)] = Designer_DispersiveEps0 * y[i];
    std::vector<DispersiveComplex> N, D;
    double s = 0.0;
    if (!rationalFitCoefficients(w, Y.data(), n, m, m, N, D, s))
        return refuse(record, nullptr);

    // Dividing the numerator by the denominator's leading coefficient makes the denominator monic
    // in effect; its roots do not change, so D itself stays as it is. The numerator's top
    // coefficient is then the limit at infinite frequency.
    const DispersiveComplex lead = D[static_cast<size_t>(m - 1)];
    for (DispersiveComplex& c : N)
        c = scaledDivide(c, lead);
    record.epsInfinity = N[static_cast<size_t>(m - 1)].real();
    // Values down to 0.9 eps0 pass, which leaves room for fitting error; the negated form also
    // refuses NaN.
    if (!(record.epsInfinity >= 0.9 * Designer_DispersiveEps0)) {
        printMessage("The relative electric permittivity at infinity\n");
        printMessage("frequency cannot be smaller than one!\n");
        printMessage("Please check the data again.\n");
        return refuse(record, nullptr);
    }

    // For m = 1 there are no roots, so the loops below do not run and a scale of 0 is never a
    // divisor.
    const int d = m - 1;
    const std::vector<DispersiveComplex> x = polynomialRoots(D, d, true);
    std::vector<DispersiveComplex> r(static_cast<size_t>(d));
    std::vector<DispersiveComplex> p(static_cast<size_t>(d));
    for (int l = 0; l < d; ++l) {
        const size_t li = static_cast<size_t>(l);
        // The residue at a simple root is the numerator over the product of distances to the other
        // roots. The factor s converts it from x = s w to w, as 1 / (x - x_l) = 1 / (s (w - p_l)).
        DispersiveComplex product{s, 0.0};
        for (int j = 0; j < d; ++j) {
            if (j != l)
                product *= x[li] - x[static_cast<size_t>(j)];
        }
        r[li] = scaledDivide(evaluate(N, m - 1, x[li]), product);
        p[li] = x[li] / s;
    }

    double b = 0.0;
    double I = 0.0;
    for (int l = 0; l < d; ++l) {
        const double size = modulus(r[static_cast<size_t>(l)]);
        if (size > 0.95 * b) {
            b = std::max(b, size);
            I = std::max(I, std::fabs(p[static_cast<size_t>(l)].imag()));
        }
    }

    const int capacity = std::min(maxpole, d);
    record.residues.assign(static_cast<size_t>(capacity), DispersiveComplex{});
    record.poles.assign(static_cast<size_t>(capacity), DispersiveComplex{});
    const double E = 0.05 * I;
    for (int l = 0; l < d; ++l) {
        const size_t li = static_cast<size_t>(l);
        if (modulus(r[li]) < 0.05 * b)
            break;
        if (std::fabs(p[li].imag()) < E) {
            record.zeroPoleFlag = 1;
            record.zeroPoleResidue += r[li];
            continue;
        }
        if (p[li].imag() < 1.0 - E)
            continue;
        if (std::fabs(p[li].real()) > 1e-10) {
            for (int k = l + 1; k < d; ++k) {
                const size_t ki = static_cast<size_t>(k);
                // A partner has the opposite real part, the same imaginary part and the opposite
                // residue, each within 5%. The real part was tested above because it is a divisor
                // here.
                if (std::fabs((p[li].real() + p[ki].real()) / p[li].real()) < 0.05
                    && std::fabs((p[li].imag() - p[ki].imag()) / p[li].imag()) < 0.05
                    && modulus(scaledDivide(r[ki] + r[li], r[li])) < 0.05) {
                    // Marks the partner as used: |-E| is not below E, so it does not join the zero
                    // pole, and -E is under the 1 - E bound, so it is not stored.
                    p[ki].imag(-E);
                    // The record's convention halves a residue between a pole and its mirror, so
                    // the single stored pole carries twice the fitted one.
                    r[li] *= 2.0;
                    break;
                }
            }
        }
        ++record.poleCount;
        if (record.poleCount > maxpole) {
            printMessage("Warning: Number of poles in the dielectric ");
            printMessage("constants exceeds the limit.\n");
            printMessage("The calculation of dispersive media ");
            printMessage("might be problematic.\n");
            // Pulling the count back keeps the write below within capacity; a pole beyond the
            // limit replaces the one in the last slot.
            record.poleCount = maxpole;
        }
        record.residues[static_cast<size_t>(record.poleCount - 1)] = r[li];
        record.poles[static_cast<size_t>(record.poleCount - 1)] = p[li];
    }
    // Drops the slots left empty by merged or skipped poles, so that the array lengths match
    // poleCount.
    record.residues.resize(static_cast<size_t>(record.poleCount));
    record.poles.resize(static_cast<size_t>(record.poleCount));

    // Snapping comes last, after the pair search has compared the fitted values. A nearly
    // imaginary pole with a nearly imaginary residue becomes exactly so, the case in which pole
    // and mirror coincide.
    for (DispersiveComplex& c : record.residues)
        snapToAxis(c);
    for (DispersiveComplex& c : record.poles)
        snapToAxis(c);
    if (record.zeroPoleFlag == 1)
        snapToAxis(record.zeroPoleResidue);
    return true;
}

} // namespace ParametricFit
