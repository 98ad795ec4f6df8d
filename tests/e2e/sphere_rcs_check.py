#!/usr/bin/env python3
"""Radar cross-section of a perfectly conducting sphere against the Mie
series.

    sphere_rcs_check.py FOLDER RADIUS F1,F2,... TOL1,TOL2,...

FOLDER is the run folder of a sphere lit by a plane wave, with one
monostatic direction (the direction the wave arrives from, theta 0) and the
phi = 0 cut of theta 0 .. 180 degrees.  Per frequency the monostatic total
cross-section (dBsm) must lie within TOLk dB of the series, and the cut's
theta = 0 entry must give the monostatic value."""
import math
import os
import sys

import farfield_files

# The series comes from the example model's script, the one place it is
# written.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "models"))
from pec_sphere_rcs import mie_backscatter  # noqa: E402


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    radius = float(sys.argv[2])
    freqs = [float(v) for v in sys.argv[3].split(",")]
    tols = [float(v) for v in sys.argv[4].split(",")]
    if len(tols) != len(freqs):
        sys.exit("sphere_rcs_check: one tolerance per frequency")
    F = len(freqs)
    pairs = farfield_files.monostatic_and_backward(sys.argv[1], "farfield_2d_phi.dat", F, "sphere_rcs_check")
    ok = True
    for k, f in enumerate(freqs):
        found, backward = pairs[k]
        want = 10.0 * math.log10(mie_backscatter(radius, f))
        good = abs(found - want) <= tols[k] and abs(backward - found) <= 1e-4
        ok = ok and good
        print("%.4g Hz: monostatic %.3f dBsm, cut %.3f, Mie %.3f, difference %+.3f dB (limit %.2f)%s"
              % (f, found, backward, want, found - want, tols[k], "" if good else "  FAIL"))
    if not ok:
        sys.exit("sphere_rcs_check: the sphere's cross-section is off")
    print("sphere_rcs_check: passed")


if __name__ == "__main__":
    main()
