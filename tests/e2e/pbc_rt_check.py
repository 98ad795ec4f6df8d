#!/usr/bin/env python3
"""Reads the periodic reflection/transmission results of a run back and
checks them.

pbc_rt_check.py slab DIR --eps E --thickness D --theta T [--te] [--tolerance TOL]
    "Near_To_Far_PBC_S_Para.dat" of the run in DIR (one configuration, both
    planes, one Floquet mode) against the Airy formula of a lossless slab
    of permittivity E and thickness D (metres) in vacuum at the case's
    result frequencies: |R| and |T| of the tangential component (x for
    TM, y for TE) within TOL (default 0.01) and |R|^2 + |T|^2 = 1 within
    0.01.
pbc_rt_check.py empty DIR [--te]
    an empty cell: |T| = 1 within 0.01 and |R| below -40 dB at every
    result frequency.
pbc_rt_check.py files DIR --modes Q --planes P
    the file layouts: the mode file holds 16 Q P bytes per step, the
    incident file 8 bytes per step (the step count from case.info), the
    S-parameter file F Q 24 P bytes; every value is finite.
pbc_rt_check.py same DIR_A DIR_B --modes Q --planes P [--share S]
    the S-parameter files of two runs of one case: every mode whose
    magnitude reaches S (default 0.01) of the (0, 0) mode's at a frequency
    agrees within 1e-5 relative in magnitude and 1e-3 degrees in phase;
    at least one such higher-order mode must exist.

The S-parameter file holds, big-endian floats, per frequency, per mode,
the transmission sextet (|x|, dB x, phase x, |y|, dB y, phase y) and then
the reflection sextet, for the requested planes only.
"""
import cmath
import math
import os
import struct
import sys

C0 = 2.997956e8


def fail(why):
    print("pbc_rt_check: " + why, file=sys.stderr)
    sys.exit(1)


def info(d):
    out = {}
    with open(os.path.join(d, "case.info")) as f:
        for line in f:
            p = line.split()
            if p:
                out[p[0]] = p[1:]
    return out


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        fail("%s does not hold whole floats" % path)
    return struct.unpack(">%df" % (len(data) // 4), data)


def spara(d, modes, planes, freqs):
    v = floats(os.path.join(d, "Output", "PBC", "Near_To_Far_PBC_S_Para.dat"))
    want = freqs * modes * 6 * planes
    if len(v) != want:
        fail("the S-parameter file of %s holds %d floats, not %d" % (d, len(v), want))
    # table[f][m][side] = (|x|, dBx, phx, |y|, dBy, phy); side 0 T, 1 R
    t = []
    k = 0
    for _ in range(freqs):
        row = []
        for _ in range(modes):
            sides = []
            for _ in range(planes):
                sides.append(v[k:k + 6])
                k += 6
            row.append(sides)
        t.append(row)
    return t


def args(argv, name, default=None, cast=float):
    if name in argv:
        return cast(argv[argv.index(name) + 1])
    if default is None:
        fail("missing " + name)
    return default


def airy(eps, d, theta, f, te):
    n = math.sqrt(eps)
    ci = math.cos(math.radians(theta))
    st = math.sin(math.radians(theta)) / n
    ct = math.sqrt(1 - st * st)
    r12 = (ci - n * ct) / (ci + n * ct) if te else (n * ci - ct) / (n * ci + ct)
    delta = 2 * math.pi * f / C0 * n * d * ct
    e = cmath.exp(2j * delta)
    r = r12 * (1 - e) / (1 - r12 * r12 * e)
    return abs(r), math.sqrt(max(0.0, 1 - abs(r) ** 2))


def result_freqs(d):
    # The frequency list is the writer's --freqs; case.info does not keep
    # it, so the runs pass it here.
    return [float(x) for x in args(sys.argv, "--freqs", cast=str).split(",")]


def main():
    argv = sys.argv
    if len(argv) < 3:
        fail("usage: see the description")
    what, d = argv[1], argv[2]
    comp = 3 if "--te" in argv else 0
    if what in ("slab", "empty"):
        fs = result_freqs(d)
        t = spara(d, 1, 2, len(fs))
        ok = True
        for j, f in enumerate(fs):
            T = t[j][0][0][comp]
            R = t[j][0][1][comp]
            if what == "slab":
                tol = args(argv, "--tolerance", 0.01)
                er, et = airy(args(argv, "--eps"), args(argv, "--thickness"), args(argv, "--theta"), f, comp == 3)
                line = "f %.4g GHz: |R| %.4f (Airy %.4f), |T| %.4f (Airy %.4f), |R|^2+|T|^2 %.4f" % (
                    f / 1e9, R, er, T, et, R * R + T * T)
                good = abs(R - er) <= tol and abs(T - et) <= tol and abs(R * R + T * T - 1) <= 0.01
            else:
                line = "f %.4g GHz: |T| %.5f, |R| %.3g (%.1f dB)" % (f / 1e9, T, R, 20 * math.log10(R) if R > 0 else -999)
                good = abs(T - 1) <= 0.01 and R < 0.01
            print("pbc_rt_check: " + line + ("" if good else "  <- out of bounds"))
            ok = ok and good
        if not ok:
            fail(what + " failed")
        print("pbc_rt_check: %s passed" % what)
    elif what == "files":
        q = args(argv, "--modes", cast=int)
        p = args(argv, "--planes", cast=int)
        fs = result_freqs(d)
        steps = int(info(d)["steps"][0])
        sizes = {
            os.path.join("PBC", "Near_To_Far_PBC_0_0.dat"): 16 * q * p * steps,
            os.path.join("Excitation", "pbc_planvewave_excitation_0.dat"): 8 * steps,
            os.path.join("PBC", "Near_To_Far_PBC_S_Para.dat"): len(fs) * q * 24 * p,
        }
        for name, want in sizes.items():
            path = os.path.join(d, "Output", name)
            have = os.path.getsize(path) if os.path.exists(path) else -1
            print("pbc_rt_check: %s holds %d bytes, expected %d" % (name, have, want))
            if have != want:
                fail("files failed")
            v = floats(path)
            if not all(math.isfinite(x) for x in v):
                fail("%s holds a value that is not finite" % name)
            if name.startswith("Excitation") and max(abs(x) for x in v) < 0.5:
                fail("the incident file holds no pulse")
        print("pbc_rt_check: files passed")
    elif what == "same":
        e = argv[3]
        q = args(argv, "--modes", cast=int)
        p = args(argv, "--planes", cast=int)
        share = args(argv, "--share", 0.01)
        fs = result_freqs(d)
        a, b = spara(d, q, p, len(fs)), spara(e, q, p, len(fs))
        centre = q // 2
        compared = higher = 0
        worst_m = worst_p = 0.0
        for j in range(len(fs)):
            for side in range(p):
                for c in (0, 3):
                    ref = a[j][centre][side][c]
                    for m in range(q):
                        ma, mb = a[j][m][side][c], b[j][m][side][c]
                        if ref <= 0 or ma < share * ref:
                            continue
                        pa, pb = a[j][m][side][c + 2], b[j][m][side][c + 2]
                        dm = abs(ma - mb) / ma
                        dp = abs((pa - pb + 180) % 360 - 180)
                        worst_m, worst_p = max(worst_m, dm), max(worst_p, dp)
                        compared += 1
                        higher += m != centre
                        if dm > 1e-5 or dp > 1e-3:
                            print("pbc_rt_check: f %g mode %d side %d comp %d: |%g| vs |%g|, %g vs %g deg" %
                                  (fs[j], m, side, c, ma, mb, pa, pb))
                            fail("same failed")
        print("pbc_rt_check: %d values compared (%d of higher orders), largest relative magnitude difference %.2g, "
              "largest phase difference %.2g deg" % (compared, higher, worst_m, worst_p))
        if higher == 0:
            fail("no higher-order mode reaches the share")
        print("pbc_rt_check: same passed")
    else:
        fail("unknown check " + what)


main()
