#!/usr/bin/env python3
"""pec_sphere_rcs.py: the monostatic radar cross-section of the perfectly
conducting sphere (pec_sphere_rcs.scn) against the Mie series.

  pec_sphere_rcs.py figures RUN F1,F2,...
      the monostatic cross-section (dBsm) per frequency (Hz) of the run in
      the folder RUN, read through its output index (Output_Index.oix: the
      far-field folder and the file of the MonoStaticRCS entry), one line
      "frequency dBsm" per frequency
  pec_sphere_rcs.py mie RADIUS F1,F2,...
      the Mie series of a sphere of RADIUS metres, the same lines
  pec_sphere_rcs.py table FIGURES MIE TOL1,TOL2,... [REFERENCE [LABEL]]
      the figures beside the series (and beside a reference list such as
      the stored openEMS figures); fails unless each lies within its TOLk dB
      of the series
  pec_sphere_rcs.py same FILE_A FILE_B TOLERANCE
      fails unless the two lists agree within TOLERANCE dB
"""
import math
import os
import struct
import sys

import model

# The speed of light of the solver's grid.
C0 = 2.997956e8
# A monostatic record: 15 floats per frequency, the total cross-section in
# dBsm the twelfth.
WIDTH = 15
TOTAL_RCS = 11


def spherical_bessel(n_max, x):
    """j_n(x) by downward recurrence (Miller), y_n(x) by upward recurrence."""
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


def mie_backscatter(radius, f):
    """sigma (m^2) = lambda^2 / (4 pi) |sum (-1)^n (2n + 1) (a_n - b_n)|^2 with
    a_n = j_n(x) / h_n(x) and b_n = [x j_n(x)]' / [x h_n(x)]' (x = k a)."""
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
    return (C0 / f) ** 2 / (4.0 * math.pi) * abs(total) ** 2


def figures(run, freqs):
    doc = model.index(run)
    far = doc.find("FarField/FarField_Freq")
    mono = far.find("MonoStaticRCS") if far is not None else None
    if mono is None:
        model.fail(run + "/Output_Index.oix lists no monostatic cross-section")
    path = os.path.join(run, far.get("directory"), mono.get("fileName"))
    data = open(path, "rb").read()
    if len(data) != 4 * WIDTH * len(freqs) or int(mono.get("singleSize")) != 4 * WIDTH * len(freqs):
        model.fail("%s holds %d bytes, %d frequencies of %d floats expected" % (path, len(data), len(freqs), WIDTH))
    v = struct.unpack(">%df" % (len(data) // 4), data)
    for k, f in enumerate(freqs):
        print("%.6e %.5f" % (f, v[WIDTH * k + TOTAL_RCS]))


def pairs(path):
    n = model.numbers(path)
    return list(zip(n[0::2], n[1::2]))


def table(found, mie, tols, reference=None, label="openEMS"):
    a, m = pairs(found), pairs(mie)
    r = pairs(reference) if reference else None
    if len(a) != len(m) or len(tols) != len(a) or (r is not None and len(r) != len(a)):
        model.fail("%s, %s: %d and %d figures, %d tolerances" % (found, mie, len(a), len(m), len(tols)))
    head = "  %9s  %11s  %11s  %10s" % ("f (GHz)", "ours (dBsm)", "Mie (dBsm)", "ours - Mie")
    if r is not None:
        head += "  %13s  %12s" % (label + " (dBsm)", label + " - Mie")
    print(head)
    bad = 0
    for k, ((f, x), (_, y)) in enumerate(zip(a, m)):
        off = abs(x - y) > tols[k]
        bad += off
        line = "  %9.3f  %11.3f  %11.3f  %+10.3f" % (f * 1e-9, x, y, x - y)
        if r is not None:
            line += "  %13.3f  %+12.3f" % (r[k][1], r[k][1] - y)
        print(line + ("  <- off by more than %.2f dB" % tols[k] if off else ""))
    if bad:
        model.fail("%d of %d cross-sections off the Mie series" % (bad, len(a)))
    print("model: ok, every cross-section within its bound of the Mie series")


def same(a, b, tol):
    fa, fb = pairs(a), pairs(b)
    if len(fa) != len(fb) or not fa:
        model.fail("%s and %s hold %d and %d figures" % (a, b, len(fa), len(fb)))
    worst = max(abs(x[1] - y[1]) for x, y in zip(fa, fb))
    for x, y in zip(fa, fb):
        print("  %9.3f GHz  %11.5f  %11.5f  %+.2e dB" % (x[0] * 1e-9, x[1], y[1], x[1] - y[1]))
    if worst > tol or any(x[0] != y[0] for x, y in zip(fa, fb)):
        model.fail("%s and %s differ by %.3g dB (limit %.3g)" % (a, b, worst, tol))
    print("model: ok, the same figures within %.3g dB" % tol)


def main(a):
    floats = lambda s: [float(v) for v in s.split(",")]
    if len(a) == 3 and a[0] == "figures":
        return figures(a[1], floats(a[2]))
    if len(a) == 3 and a[0] == "mie":
        for f in floats(a[2]):
            print("%.6e %.5f" % (f, 10.0 * math.log10(mie_backscatter(float(a[1]), f))))
        return
    if len(a) in (4, 5, 6) and a[0] == "table":
        return table(a[1], a[2], floats(a[3]), *a[4:])
    if len(a) == 4 and a[0] == "same":
        return same(a[1], a[2], float(a[3]))
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
