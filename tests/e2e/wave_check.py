#!/usr/bin/env python3
"""wave_check.py: reads the wave-port results of wave_case runs
(S_para.dat, big-endian 4-byte floats, S-matrix form: per record, port
frequency and port |S|, dB, phase, Re Z, Im Z) and checks them.

  wave_check.py line DIR S11DB S21DB DISTTOL
        every run of the two-port line: the driven port's |S| below S11DB,
        the other port's |S| within S21DB of 0 dB at every frequency, and
        the slope of the transmission's phase over frequency gives the
        distance between the two measurement planes (case.pcf.info) over
        c within the relative tolerance DISTTOL
  wave_check.py reflection DIR MAG TOL FMAX [FMIN]
        run 0, port 0: |S| within TOL of MAG at every frequency from FMIN
        (default 0) up to FMAX
  wave_check.py same DIR1 DIR2 TOL
        |S| and the phase (as the complex S) of two runs agree within TOL
  wave_check.py pairz PAIR SINGLE FACTOR TOL [S11DB]
        paired run PAIR: both records carry Re Z = FACTOR times the Re Z of
        port 0 of the run SINGLE within the relative tolerance TOL at every
        frequency (and |S| below S11DB)
  wave_check.py records DIR RECORDS PORTS
        S_para.dat holds RECORDS records of PORTS ports
"""
import cmath
import math
import os
import struct
import sys

C0 = 2.99792458e8


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack(">%df" % (len(data) // 4), data))


def info(d):
    out = {}
    with open(os.path.join(d, "case.pcf.info")) as f:
        for line in f:
            parts = line.split()
            out[parts[0]] = parts[1:]
    return out


def fail(text):
    print("wave_check: FAIL: " + text)
    sys.exit(1)


def ok(text):
    print("wave_check: ok: " + text)


def table(d):
    """S[run][j][port] = (|S|, dB, phase, ReZ, ImZ), the frequencies."""
    i = info(d)
    P = int(i["ports"][0])
    freqs = [float(x) for x in i["frequencies"]]
    nf = len(freqs)
    v = floats(os.path.join(d, "Output", "LumpedWavePort", "S_para.dat"))
    per = 5 * nf * P
    if len(v) == 0 or len(v) % per:
        fail("%s: S_para.dat holds %d floats, not a multiple of %d" % (d, len(v), per))
    runs = []
    for r in range(len(v) // per):
        runs.append([[tuple(v[r * per + (j * P + p) * 5 + k] for k in range(5)) for p in range(P)]
                     for j in range(nf)])
    return runs, freqs, i


def line(d, s11db, s21db, disttol):
    runs, freqs, i = table(d)
    planes = [int(x) for x in i["planes"]]
    dist = abs(planes[1] - planes[0]) * 1e-3
    if len(runs) < 2:
        fail("%d runs, not 2" % len(runs))
    for r in range(2):
        phases = []
        for j, f in enumerate(freqs):
            own, other = runs[r][j][r], runs[r][j][1 - r]
            if not own[1] < s11db:
                fail("run %d at %.3g Hz: |S%d%d| = %.2f dB, not below %.1f dB" % (r, f, r + 1, r + 1, own[1], s11db))
            if not abs(other[1]) <= s21db:
                fail("run %d at %.3g Hz: |S| of the other port %.4f dB, not within %.2f dB of 0" % (r, f, other[1], s21db))
            phases.append(math.radians(other[2]))
        # Unwrap and fit a line through the phases.
        for k in range(1, len(phases)):
            while phases[k] - phases[k - 1] > math.pi:
                phases[k] -= 2 * math.pi
            while phases[k] - phases[k - 1] < -math.pi:
                phases[k] += 2 * math.pi
        n = len(freqs)
        fm = sum(freqs) / n
        pm = sum(phases) / n
        slope = sum((f - fm) * (p - pm) for f, p in zip(freqs, phases)) / sum((f - fm) ** 2 for f in freqs)
        measured = -slope / (2 * math.pi) * C0
        if abs(measured - dist) > disttol * dist:
            fail("run %d: the phase slope gives %.4f mm between the planes, not %.4f mm" % (r, measured * 1e3, dist * 1e3))
        ok("run %d: S11 below %.1f dB, S21 within %.2f dB of 0 dB, distance %.4f mm (planes %.4f mm)"
           % (r, s11db, s21db, measured * 1e3, dist * 1e3))


def reflection(d, mag, tol, fmax, fmin=0.0):
    runs, freqs, _ = table(d)
    worst = 0.0
    for j, f in enumerate(freqs):
        if f > fmax or f < fmin:
            continue
        m = runs[0][j][0][0]
        worst = max(worst, abs(m - mag))
        if abs(m - mag) > tol:
            fail("at %.3g Hz |S11| = %.4f, not %.4f within %.3g" % (f, m, mag, tol))
    ok("|S11| = %.4f within %.3g (largest difference %.3g)" % (mag, tol, worst))


def same(d1, d2, tol):
    a, fa, _ = table(d1)
    b, fb, _ = table(d2)
    if len(a) != len(b) or fa != fb:
        fail("%s and %s differ in their records" % (d1, d2))
    worst = 0.0
    for ra, rb in zip(a, b):
        for ja, jb in zip(ra, rb):
            for pa, pb in zip(ja, jb):
                sa = cmath.rect(pa[0], math.radians(pa[2]))
                sb = cmath.rect(pb[0], math.radians(pb[2]))
                worst = max(worst, abs(sa - sb))
    (ok if worst <= tol else fail)("S of %s and %s: largest difference %.3g" % (d1, d2, worst))


def pairz(dp, ds, factor, tol, s11db=None):
    p, freqs, _ = table(dp)
    s, _, _ = table(ds)
    worst = 0.0
    for j, f in enumerate(freqs):
        z1 = s[0][j][0][3]
        for port in range(2):
            zp = p[0][j][port][3]
            rel = abs(zp - factor * z1) / (factor * z1)
            worst = max(worst, rel)
            if rel > tol:
                fail("at %.3g Hz record %d: Re Z = %.4f, not %.4f x %.4f within %.3g" % (f, port, zp, factor, z1, tol))
            if s11db is not None and not p[0][j][port][1] < s11db:
                fail("at %.3g Hz record %d: |S| = %.2f dB, not below %.1f dB" % (f, port, p[0][j][port][1], s11db))
    ok("paired Re Z = %.3g x single within %.3g (largest %.3g)" % (factor, tol, worst))


def records(d, n, ports):
    i = info(d)
    nf = len(i["frequencies"])
    size = os.path.getsize(os.path.join(d, "Output", "LumpedWavePort", "S_para.dat"))
    expect = n * 20 * nf * ports
    (ok if size == expect else fail)("S_para.dat holds %d bytes, %d expected (%d records of %d ports)"
                                     % (size, expect, n, ports))


def main(argv):
    if len(argv) < 2:
        fail("usage: see the module text")
    verb, args = argv[1], argv[2:]
    if verb == "line":
        line(args[0], float(args[1]), float(args[2]), float(args[3]))
    elif verb == "reflection":
        reflection(args[0], float(args[1]), float(args[2]), float(args[3]),
                   float(args[4]) if len(args) > 4 else 0.0)
    elif verb == "same":
        same(args[0], args[1], float(args[2]))
    elif verb == "pairz":
        pairz(args[0], args[1], float(args[2]), float(args[3]), float(args[4]) if len(args) > 4 else None)
    elif verb == "records":
        records(args[0], int(args[1]), int(args[2]))
    else:
        fail("unknown verb " + verb)


if __name__ == "__main__":
    main(sys.argv)
