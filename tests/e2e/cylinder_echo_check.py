#!/usr/bin/env python3
"""Echo width of a perfectly conducting circular cylinder (two-dimensional
run, E along the axis) against the Bessel series.

    cylinder_echo_check.py FOLDER RADIUS F1,F2,... TOL

FOLDER is the run folder of the cylinder lit by a plane wave, with one
monostatic direction (the direction the wave arrives from) and the
theta = 90 cut of phi 0 .. 360 degrees.  A two-dimensional run writes the
monostatic cross-section per unit length, the echo width
2 pi rho |E_s|^2 / |E_i|^2, in decibels over one metre.  Per frequency it
must lie within TOL dB of

    (4 / k) |sum_n (-1)^n J_n(ka) / H2_n(ka)|^2,

and the cut's entry at phi 0 must give the monostatic value."""
import math
import sys

import farfield_files

C0 = 299792458.0
EULER = 0.5772156649015329


def bessel_j(n, x):
    """J_n(x) from its power series (small arguments, n >= 0)."""
    term = (x / 2.0) ** n / math.factorial(n)
    total = term
    k = 0
    while abs(term) > 1e-18 * max(abs(total), 1e-300) or k < 5:
        k += 1
        term *= -(x * x / 4.0) / (k * (k + n))
        total += term
    return total


def bessel_y01(x):
    """Y_0(x) and Y_1(x) from their series (small arguments)."""
    log = math.log(x / 2.0) + EULER
    # Y_0: (2/pi) [log J_0 + sum_{k>=1} (-1)^(k+1) H_k (x^2/4)^k / (k!)^2]
    s0, term, harmonic = 0.0, 1.0, 0.0
    for k in range(1, 60):
        term *= (x * x / 4.0) / (k * k)
        harmonic += 1.0 / k
        s0 += (-1) ** (k + 1) * harmonic * term
    y0 = 2.0 / math.pi * (log * bessel_j(0, x) + s0)
    # Y_1: (2/pi) log J_1 - 2/(pi x)
    #      - (1/pi) sum_{k>=0} (-1)^k (H_k + H_{k+1}) (x/2)^(2k+1) / (k! (k+1)!)
    s1, h_k = 0.0, 0.0
    for k in range(0, 60):
        if k:
            h_k += 1.0 / k
        h_k1 = h_k + 1.0 / (k + 1)
        s1 += (-1) ** k * (h_k + h_k1) * (x / 2.0) ** (2 * k + 1) / (
            math.factorial(k) * math.factorial(k + 1))
    y1 = 2.0 / math.pi * log * bessel_j(1, x) - 2.0 / (math.pi * x) - s1 / math.pi
    return y0, y1


def echo_width(radius, f):
    """Backscatter echo width (m) of the cylinder, E along its axis."""
    k = 2.0 * math.pi * f / C0
    x = k * radius
    n_max = int(x + 4.0 * x ** (1.0 / 3.0) + 10)
    y = list(bessel_y01(x))
    for n in range(1, n_max):
        y.append(2.0 * n / x * y[n] - y[n - 1])
    total = 0j
    for n in range(0, n_max + 1):
        ratio = bessel_j(n, x) / complex(bessel_j(n, x), -y[n])
        total += ratio if n == 0 else 2.0 * (-1) ** n * ratio
    return 4.0 / k * abs(total) ** 2


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    radius = float(sys.argv[2])
    freqs = [float(v) for v in sys.argv[3].split(",")]
    tol = float(sys.argv[4])
    F = len(freqs)
    pairs = farfield_files.monostatic_and_backward(sys.argv[1], "farfield_2d_theta.dat", F, "cylinder_echo_check")
    ok = True
    for k, f in enumerate(freqs):
        found, backward = pairs[k]
        series = echo_width(radius, f)
        want = 10.0 * math.log10(series)
        good = abs(found - want) <= tol and abs(backward - found) <= 1e-4
        ok = ok and good
        print("%.4g Hz (ka %.3f): echo width %.4e m (%.3f dBm), cut %.3f dBm, series %.4e m (%.3f dBm), "
              "difference %+.3f dB (limit %.2f)%s"
              % (f, 2.0 * math.pi * f / C0 * radius, 10.0 ** (found / 10.0), found, backward, series, want,
                 found - want, tol, "" if good else "  FAIL"))
    if not ok:
        sys.exit("cylinder_echo_check: the cylinder's echo width is off")
    print("cylinder_echo_check: passed")


if __name__ == "__main__":
    main()
