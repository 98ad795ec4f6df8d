#!/usr/bin/env python3
"""objects_check.py: reads the current-probe and current-source results of
two sheet runs (big-endian 4-byte floats) on its own and checks them.

  objects_check.py flip POS NEG
        POS and NEG are the run folders with the probe's "positive" flag set
        and cleared. Output/Current/current_0_0.dat holds the probe's current
        per step: the one of NEG must be the negative of the one of POS, step
        by step, and not all zero.
  objects_check.py sheet POS NEG DT FMAX TOL LOOP [SIGN]
        As flip; Output/Excitation/current_excitation_0_0.dat holds the
        source's two values per step, the second its current per metre of its
        loop, LOOP metres long. At every 0.25 GHz up to FMAX the probe's
        spectrum in POS must equal SIGN (1 unless given) times the source
        current's within TOL of its magnitude, and the one in NEG its
        negative. A probe and a source whose flags are set on the same face
        give SIGN -1: the source drives its current along the face's normal,
        the probe counts the current through the face against it.
"""
import cmath
import math
import os
import struct
import sys


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        sys.exit("objects_check: %s is not a whole number of floats" % path)
    return struct.unpack(">%df" % (len(data) // 4), data)


def spectrum(x, dt, f):
    w = -2.0 * math.pi * f * dt
    return sum(v * cmath.exp(1j * w * n) for n, v in enumerate(x)) * dt


def flip(pos, neg):
    a = floats(os.path.join(pos, "Output", "Current", "current_0_0.dat"))
    b = floats(os.path.join(neg, "Output", "Current", "current_0_0.dat"))
    peak = max(abs(v) for v in a) if a else 0.0
    if len(a) != len(b) or peak == 0.0:
        print("objects_check: %d and %d steps, peak %g" % (len(a), len(b), peak))
        return 1
    off = [n for n in range(len(a)) if b[n] != -a[n]]
    print("objects_check: the probe's current changes sign with its flag at %d of %d steps (peak %g A)" %
          (len(a) - len(off), len(a), peak))
    return 0 if not off else 1


def sheet(pos, neg, dt, fmax, tol, loop, probe_sign=1.0):
    if flip(pos, neg):
        return 1
    runs = {}
    for name, folder in (("positive", pos), ("negative", neg)):
        probe = floats(os.path.join(folder, "Output", "Current", "current_0_0.dat"))
        source = [v * loop for v in
                  floats(os.path.join(folder, "Output", "Excitation", "current_excitation_0_0.dat"))[1::2]]
        if len(probe) != len(source) or not probe:
            sys.exit("objects_check: %s holds %d probe and %d source steps" % (folder, len(probe), len(source)))
        runs[name] = (probe, source)
    bad = 0
    f = 0.25e9
    while f <= fmax * (1 + 1e-9):
        for name, sign in (("positive", probe_sign), ("negative", -probe_sign)):
            probe, source = runs[name]
            p, s = spectrum(probe, dt, f), spectrum(source, dt, f)
            err = abs(p - sign * s) / abs(s)
            ok = err <= tol
            bad += 0 if ok else 1
            r = p / s
            print("%5.2f GHz %-8s |I_probe| %.6g  |I_source| %.6g  probe/source %+.4f%+.4fj  error %.4f%s" %
                  (f * 1e-9, name, abs(p), abs(s), r.real, r.imag, err, "" if ok else "  <- off"))
        f += 0.25e9
    print("objects_check: %s" % ("the probe follows the source" if bad == 0 else "%d values off" % bad))
    return 0 if bad == 0 else 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "flip":
        return flip(sys.argv[2], sys.argv[3])
    if len(sys.argv) in (8, 9) and sys.argv[1] == "sheet":
        return sheet(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]),
                     float(sys.argv[7]), float(sys.argv[8]) if len(sys.argv) == 9 else 1.0)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
