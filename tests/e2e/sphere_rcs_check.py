#!/usr/bin/env python3
"""Radar cross-section of a perfectly conducting sphere against the Mie
series.

    sphere_rcs_check.py FOLDER RADIUS F1,F2,... TOL1,TOL2,...

FOLDER is the run folder of a sphere lit by a plane wave, with one
monostatic direction (the direction the wave arrives from, theta 0) and the
phi = 0 cut of theta 0 .. 180 degrees.  Per frequency the monostatic total
cross-section (dBsm) must lie within TOLk dB of the series, and the cut's
theta = 0 entry must give the monostatic value."""
import cmath
import math
import os
import sys

import farfield_files

C0 = 2.997956e8
# Plane-wave records: N, phase, normalised RCS, RCS for theta, phi and the
# total, then sense, axial ratio and tilt.
WIDTH = 15
TOTAL_RCS = 11


def spherical_bessel(n_max, x):
    """j_n(x) by downward recurrence, y_n(x) by upward recurrence."""
    y = [0.0] * (n_max + 2)
    y[0] = -math.cos(x) / x
    y[1] = -math.cos(x) / x ** 2 - math.sin(x) / x
    for n in range(1, n_max + 1):
        y[n + 1] = (2 * n + 1) / x * y[n] - y[n - 1]
    top = n_max + 40
    j = [0.0] * (top + 2)
    j[top] = 1e-30
    for n in range(top, 0, -1):
        j[n - 1] = (2 * n + 1) / x * j[n] - j[n + 1]
    scale = math.sin(x) / x / j[0]
    return [v * scale for v in j[: n_max + 2]], y


def mie_monostatic(radius, f):
    """Backscattering cross-section (m^2) of a perfectly conducting sphere."""
    x = 2.0 * math.pi * f / C0 * radius
    n_max = int(x + 4.0 * x ** (1.0 / 3.0) + 10)
    j, y = spherical_bessel(n_max, x)
    total = 0j
    for n in range(1, n_max + 1):
        h = complex(j[n], y[n])
        h_prev = complex(j[n - 1], y[n - 1])
        a = j[n] / h
        b = (x * j[n - 1] - n * j[n]) / (x * h_prev - n * h)
        total += (-1) ** n * (2 * n + 1) * (a - b)
    wavelength = C0 / f
    return wavelength ** 2 / (4.0 * math.pi) * abs(total) ** 2


def floats(path):
    return farfield_files.whole_floats(path, "sphere_rcs_check")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "Output", "FarField_Freq")
    radius = float(sys.argv[2])
    freqs = [float(v) for v in sys.argv[3].split(",")]
    tols = [float(v) for v in sys.argv[4].split(",")]
    if len(tols) != len(freqs):
        sys.exit("sphere_rcs_check: one tolerance per frequency")
    F = len(freqs)
    mono = floats(os.path.join(folder, "MonoStatic_RCS.dat"))
    cut = floats(os.path.join(folder, "farfield_2d_phi.dat"))
    if len(mono) != WIDTH * F:
        sys.exit("sphere_rcs_check: MonoStatic_RCS.dat holds %d floats, %d expected" % (len(mono), WIDTH * F))
    per_frequency = len(cut) // F
    if per_frequency * F != len(cut) or per_frequency % WIDTH:
        sys.exit("sphere_rcs_check: farfield_2d_phi.dat holds %d floats, not %d frequencies of records" % (len(cut), F))
    ok = True
    for k, f in enumerate(freqs):
        found = mono[WIDTH * k + TOTAL_RCS]
        backward = cut[per_frequency * k + TOTAL_RCS]
        want = 10.0 * math.log10(mie_monostatic(radius, f))
        good = abs(found - want) <= tols[k] and abs(backward - found) <= 1e-4
        ok = ok and good
        print("%.4g Hz: monostatic %.3f dBsm, cut %.3f, Mie %.3f, difference %+.3f dB (limit %.2f)%s"
              % (f, found, backward, want, found - want, tols[k], "" if good else "  FAIL"))
    if not ok:
        sys.exit("sphere_rcs_check: the sphere's cross-section is off")
    print("sphere_rcs_check: passed")


if __name__ == "__main__":
    main()
