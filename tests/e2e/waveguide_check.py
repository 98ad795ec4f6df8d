#!/usr/bin/env python3
"""Checks of the waveguide-port end-to-end runs (waveguide_case).

  waveguide_check.py beta DIR F0 F1 TOL MAGTOL
        E_z at the two monitors 20 mm apart: over F0 .. F1 (0.1 GHz steps)
        the phase constant from their spectra equals
        sqrt((2 pi f / c)^2 - (pi / a)^2) within TOL (relative) and the
        magnitude ratio is 1 within MAGTOL.
  waveguide_check.py null DIR DB
        E_z on the centre line stays DB below its value at a quarter width
        (peaks of the time signals).
  waveguide_check.py same DIR1 DIR2 TOL
        the monitor signals of two runs agree within TOL of their peak.
Prints "waveguide_check: ok" on success.
"""
import cmath
import math
import os
import struct
import sys

C0 = 2.99792458e8
A = 0.024
SPACING = 0.020


def fail(msg):
    print("waveguide_check: FAIL " + msg)
    sys.exit(1)


def info(d):
    out = {}
    with open(os.path.join(d, "case.pcf.info")) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                out[parts[0]] = parts[1]
    return out


def signals(d):
    """The two monitors' E_z time signals (3 E components per point)."""
    path = os.path.join(d, "Output", "Field_at_Point", "field_at_point_0_0.dat")
    try:
        raw = open(path, "rb").read()
    except OSError:
        fail("no file " + path)
    n = len(raw) // 4
    v = struct.unpack(">%df" % n, raw[: 4 * n])
    if n % 6:
        fail("%s holds %d floats, not whole records of 6" % (path, n))
    steps = n // 6
    return [v[6 * k + 2] for k in range(steps)], [v[6 * k + 5] for k in range(steps)]


def dft(x, f, dt):
    w = -2.0 * math.pi * f * dt
    s = 0j
    for k, xv in enumerate(x):
        s += xv * cmath.exp(1j * w * k)
    return s


def beta(d, f0, f1, tol, magtol):
    dt = float(info(d)["time_step"])
    near, far = signals(d)
    freqs = []
    f = f0
    while f <= f1 * (1 + 1e-9):
        freqs.append(f)
        f += 0.1e9
    phase_prev = None
    worst = worst_mag = 0.0
    for f in freqs:
        h = dft(far, f, dt) / dft(near, f, dt)
        ph = -cmath.phase(h)
        if phase_prev is None:
            while ph < 0:
                ph += 2 * math.pi
        else:
            while ph < phase_prev - math.pi:
                ph += 2 * math.pi
            while ph > phase_prev + math.pi:
                ph -= 2 * math.pi
        phase_prev = ph
        b = ph / SPACING
        want = math.sqrt((2 * math.pi * f / C0) ** 2 - (math.pi / A) ** 2)
        err = abs(b - want) / want
        worst = max(worst, err)
        worst_mag = max(worst_mag, abs(abs(h) - 1.0))
        print("  %.2f GHz: beta %.2f rad/m, expected %.2f (%.2f %%), |ratio| %.4f"
              % (f / 1e9, b, want, 100 * err, abs(h)))
    if worst > tol:
        fail("phase constant off by %.3g %% (tolerance %.3g %%)" % (100 * worst, 100 * tol))
    if worst_mag > magtol:
        fail("magnitude ratio off by %.3g (tolerance %.3g)" % (worst_mag, magtol))
    print("waveguide_check: beta within %.3g %%, magnitude within %.3g" % (100 * worst, worst_mag))


def null(d, db):
    centre, quarter = signals(d)
    pc = max(abs(x) for x in centre)
    pq = max(abs(x) for x in quarter)
    if pq <= 0.0:
        fail("no field at the quarter width")
    level = 20 * math.log10(max(pc, 1e-300) / pq)
    print("waveguide_check: centre line %.1f dB below the quarter width" % -level)
    if level > -db:
        fail("the centre line is only %.1f dB below (need %g)" % (-level, db))


def same(d1, d2, tol):
    a = signals(d1)
    b = signals(d2)
    worst = 0.0
    for x, y in zip(a, b):
        if len(x) != len(y):
            fail("the runs hold %d and %d steps" % (len(x), len(y)))
        peak = max(max(abs(v) for v in x), 1e-300)
        worst = max(worst, max(abs(p - q) for p, q in zip(x, y)) / peak)
    print("waveguide_check: largest difference %.3g of the peak" % worst)
    if worst > tol:
        fail("the signals differ by %.3g of their peak (tolerance %g)" % (worst, tol))


def main():
    if len(sys.argv) < 2:
        fail("usage: see the script")
    verb = sys.argv[1]
    if verb == "beta" and len(sys.argv) == 7:
        beta(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]))
    elif verb == "null" and len(sys.argv) == 4:
        null(sys.argv[2], float(sys.argv[3]))
    elif verb == "same" and len(sys.argv) == 5:
        same(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    else:
        fail("usage: see the script")
    print("waveguide_check: ok")


if __name__ == "__main__":
    main()
