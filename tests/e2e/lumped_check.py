#!/usr/bin/env python3
"""lumped_check.py: reads the lumped-element and lumped-port results of
lumped_case runs (big-endian 4-byte floats) on its own and checks them.

  lumped_check.py decay DIR TAU TOL        voltage decays as exp(-t / TAU)
  lumped_check.py ring DIR FREQ TOL        voltage rings at FREQ
  lumped_check.py envelope DIR TAU TOL     peaks of the ringing decay with TAU
  lumped_check.py same DIR1 DIR2 TOL       the voltage files agree within TOL of the peak
  lumped_check.py sparam DIR RUN PORT FREQ MAG PHASE TOL [--rez R --reztol T]
        S_para.dat record RUN (S-matrix form), port PORT at frequency FREQ:
        |S| within TOL of MAG, and the phase within 5 degrees of PHASE
        unless PHASE is "any"; Re Z within the relative tolerance T of R
  lumped_check.py sparamsame DIR1 DIR2 TOL [--magnitude]
        S_para.dat of two runs agree within TOL (only |S| with --magnitude)
  lumped_check.py layout DIR FORM RECORDS  file sizes of S_para.dat (FORM smatrix or
        impedance, RECORDS records), S_para_opt.dat when present, and of
        every Voltage_Current_c_g.dat (8 bytes per port and step); the
        sample file's V and I against S_para.dat's impedance, recomputed
        here from the samples (the current's spectrum moved by the half
        step it is sampled before the voltage)
  lumped_check.py ecc DIR VALUE TOL  nearfield_ECC.dat holds one record of
        nf floats, the value at 100 MHz within TOL of VALUE, and it equals
        the correlation recomputed here from the two records of S_para.dat
  lumped_check.py index DIR      the LumpedWavePorts section of Output_Index.oix
        against the files: S_para.dat is singleSize bytes (one configuration),
        each sample file 8 bytes per port and step, the second port's
        impedance at 20 (f nP + 1) of every S_para.dat block recomputed from
        its samples at the index's offsets, and every TDR file the section
        names exists
"""
import cmath
import math
import os
import struct
import sys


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


def voltage(d):
    return floats(os.path.join(d, "Output", "Voltage", "voltage_0_0.dat"))


def fail(text):
    print("lumped_check: FAIL: " + text)
    sys.exit(1)


def ok(text):
    print("lumped_check: ok: " + text)


def after_pulse(v):
    """Index from which the kick is over: past the largest sample, once
    the signal has fallen below half of it."""
    peak = max(range(len(v)), key=lambda n: abs(v[n]))
    n = peak
    while n < len(v) and abs(v[n]) > 0.5 * abs(v[peak]):
        n += 1
    return n


def fit_line(xs, ys):
    n = len(xs)
    mx = sum(xs) / n
    my = sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    return sxy / sxx


def decay(d, tau, tol):
    v = voltage(d)
    dt = float(info(d)["time_step"][0])
    start = after_pulse(v)
    peak = abs(v[start])
    idx = [n for n in range(start, len(v)) if abs(v[n]) > 1e-3 * peak]
    slope = fit_line([n * dt for n in idx], [math.log(abs(v[n])) for n in idx])
    got = -1.0 / slope
    rel = abs(got - tau) / tau
    msg = "decay time %.6g s, expected %.6g s (%.3g %%)" % (got, tau, 100 * rel)
    (ok if rel <= tol else fail)(msg)


def crossings(v, start):
    out = []
    for n in range(start, len(v) - 1):
        if v[n] <= 0.0 < v[n + 1]:
            out.append(n + v[n] / (v[n] - v[n + 1]))
    return out


def ring(d, freq, tol):
    v = voltage(d)
    dt = float(info(d)["time_step"][0])
    c = crossings(v, after_pulse(v))
    if len(c) < 4:
        fail("only %d rising zero crossings" % len(c))
    # The period from a straight line through the crossing times: a phase
    # offset of the first crossings after the kick does not bias it.
    period = fit_line(list(range(len(c))), c) * dt
    got = 1.0 / period
    rel = abs(got - freq) / freq
    msg = "ringing at %.6g Hz over %d periods, expected %.6g Hz (%.3g %%)" % (got, len(c) - 1, freq, 100 * rel)
    (ok if rel <= tol else fail)(msg)


def envelope(d, tau, tol):
    v = voltage(d)
    dt = float(info(d)["time_step"][0])
    c = crossings(v, after_pulse(v))
    peaks = []
    for a, b in zip(c, c[1:]):
        lo, hi = int(math.ceil(a)), int(math.floor(b))
        n = max(range(lo, hi + 1), key=lambda m: v[m])
        # The top of the sampled peak by a parabola through three samples.
        y0, y1, y2 = v[n - 1], v[n], v[n + 1]
        den = y0 - 2 * y1 + y2
        off = 0.5 * (y0 - y2) / den if den != 0 else 0.0
        peaks.append(((n + off) * dt, y1 - 0.25 * (y0 - y2) * off))
    if len(peaks) < 4:
        fail("only %d peaks" % len(peaks))
    slope = fit_line([t for t, _ in peaks], [math.log(p) for _, p in peaks])
    got = -1.0 / slope
    rel = abs(got - tau) / tau
    msg = "envelope decay time %.6g s over %d peaks, expected %.6g s (%.3g %%)" % (got, len(peaks), tau, 100 * rel)
    (ok if rel <= tol else fail)(msg)


def same(d1, d2, tol):
    a, b = voltage(d1), voltage(d2)
    if len(a) != len(b):
        fail("%d and %d samples" % (len(a), len(b)))
    peak = max(abs(x) for x in a)
    worst = max(abs(x - y) for x, y in zip(a, b)) / peak
    msg = "largest difference %.3g of the peak over %d samples" % (worst, len(a))
    (ok if worst <= tol else fail)(msg)


def spara_path(d):
    return os.path.join(d, "Output", "LumpedWavePort", "S_para.dat")


def spara(d, run, port, freq, mag, phase, tol, rez=None, reztol=None):
    i = info(d)
    P = int(i["ports"][0])
    fl = [float(x) for x in i["frequencies"]]
    j = min(range(len(fl)), key=lambda k: abs(fl[k] - freq))
    v = floats(spara_path(d))
    base = (run * len(fl) * P + j * P + port) * 5
    m, db, ph, re, im = v[base:base + 5]
    bad = []
    if abs(m - mag) > tol:
        bad.append("|S| %.6g, expected %.6g" % (m, mag))
    if phase != "any":
        dp = (ph - float(phase) + 180.0) % 360.0 - 180.0
        if abs(dp) > 5.0:
            bad.append("phase %.4g deg, expected %s" % (ph, phase))
    if abs(db - 20 * math.log10(m)) > 1e-3 * max(1.0, abs(db)):
        bad.append("dB %.6g does not match |S| %.6g" % (db, m))
    if rez is not None and abs(re - rez) > reztol * rez:
        bad.append("Re Z %.6g, expected %.6g" % (re, rez))
    msg = "run %d port %d at %.4g Hz: |S| %.6g (%.4g dB), phase %.4g deg, Z = %.6g %+.6gj" % (
        run, port, fl[j], m, db, ph, re, im)
    if bad:
        fail(msg + ": " + "; ".join(bad))
    ok(msg)


def sparamsame(d1, d2, tol, magnitude_only=False):
    a, b = floats(spara_path(d1)), floats(spara_path(d2))
    if len(a) != len(b):
        fail("%d and %d floats" % (len(a), len(b)))
    worst = 0.0
    for k, (x, y) in enumerate(zip(a, b)):
        kind = k % 5
        if magnitude_only and kind != 0:
            continue
        if kind == 2:  # phase in degrees
            diff = abs((x - y + 180.0) % 360.0 - 180.0) / 360.0
        elif kind == 1:  # dB
            diff = abs(x - y) / 20.0 * math.log(10) * max(10 ** (x / 20.0), 1e-12)
        else:
            diff = abs(x - y) / max(1.0, abs(x))
        worst = max(worst, diff)
    msg = "S_para.dat of %s and %s: largest difference %.3g over %d floats" % (d1, d2, worst, len(a))
    (ok if worst <= tol else fail)(msg)


def dft(x, f, dt):
    s = 0j
    for k, val in enumerate(x):
        s += val * cmath.exp(-2j * math.pi * f * (k + 0.5) * dt)
    return s


def current_dft(x, f, dt):
    """The spectrum of current samples at the instants of the voltage
    samples: a step takes its current half a step before its voltage."""
    return dft(x, f, dt) * cmath.exp(1j * math.pi * f * dt)


def layout(d, form, records):
    i = info(d)
    P = int(i["ports"][0])
    G = int(i["groups"][0])
    steps = int(i["steps"][0])
    fl = [float(x) for x in i["frequencies"]]
    dt = float(i["time_step"][0])
    per = (20 if form == "smatrix" else 8) * len(fl) * P
    size = os.path.getsize(spara_path(d))
    if size != records * per:
        fail("S_para.dat holds %d bytes, not %d records of %d" % (size, records, per))
    opt = os.path.join(d, "Output", "Optimization", "S_para_opt.dat")
    # The impedance form of a case that fails the one-port-per-group test
    # writes nothing to S_para_opt.dat.
    want_opt = G * 8 * len(fl) * P if form == "smatrix" else 0
    if os.path.exists(opt) and os.path.getsize(opt) != want_opt:
        fail("S_para_opt.dat holds %d bytes, not %d" % (os.path.getsize(opt), want_opt))
    s = floats(spara_path(d))
    width = 5 if form == "smatrix" else 2
    for g in range(G):
        path = os.path.join(d, "Output", "LumpedWavePort", "Voltage_Current_0_%d.dat" % g)
        if os.path.getsize(path) != steps * 8 * P:
            fail("%s holds %d bytes, not %d" % (path, os.path.getsize(path), steps * 8 * P))
        if g >= records:
            continue
        x = floats(path)
        for p in range(P):
            V = dft(x[2 * p::2 * P], fl[1], dt)
            # The current is sampled half a step before the voltage: its
            # spectrum is moved to the voltage's instants.
            I = current_dft(x[2 * p + 1::2 * P], fl[1], dt)
            Z = V / I
            base = (g * len(fl) * P + 1 * P + p) * width + (3 if width == 5 else 0)
            z = complex(s[base], s[base + 1])
            if abs(z - Z) > 1e-4 * abs(Z):
                fail("run %d port %d: Z %s in S_para.dat, %s from the samples" % (g, p, z, Z))
        if os.path.exists(opt) and form == "smatrix":
            o = floats(opt)
            for p in range(P):
                for j in range(len(fl)):
                    k = (g * len(fl) * P + j * P + p)
                    if width == 5:
                        m, ph = s[k * 5], s[k * 5 + 2]
                        if abs(o[2 * k] - m) > 0 or abs(o[2 * k + 1] - ph) > 0:
                            fail("S_para_opt.dat record %d differs from S_para.dat" % g)
    ok("%s: S_para.dat %d records of %d bytes, %d sample files of %d steps, impedances from the samples"
       % (d, records, per, G, steps))


def index(d):
    import xml.etree.ElementTree as ET
    i = info(d)
    steps = int(i["steps"][0])
    G = int(i["groups"][0])
    fl = [float(x) for x in i["frequencies"]]
    dt = float(i["time_step"][0])
    root = ET.parse(os.path.join(d, "Output_Index.oix")).getroot()
    sec = root.find("LumpedWavePorts")
    if sec is None:
        fail("no LumpedWavePorts section")
    folder = os.path.join(d, sec.get("directory"))
    ports = sec.findall("LumpedWavePort")
    nP = len(ports)
    sp = sec.find("S_para")
    if sp is None or sp.get("s_parameter") != "1":
        fail("no S-matrix S_para element")
    single = int(sp.get("singleSize"))
    path = os.path.join(folder, sp.get("fileName"))
    if os.path.getsize(path) != single:
        fail("S_para.dat holds %d bytes, singleSize is %d" % (os.path.getsize(path), single))
    block = 20 * len(fl) * nP
    if single % block:
        fail("singleSize %d is not a whole number of %d-byte blocks" % (single, block))
    runs = single // block
    vc = sec.find("Voltate_Current")
    if vc is None:
        fail("no Voltate_Current element")
    s = floats(path)
    o = int(ports[1].get("offset"))
    for g in range(G):
        sample = os.path.join(folder, "%s_0_%d.dat" % (vc.get("fileName"), g))
        if os.path.getsize(sample) != steps * 8 * nP:
            fail("%s holds %d bytes, not %d" % (sample, os.path.getsize(sample), steps * 8 * nP))
        if g >= runs:
            continue
        x = floats(sample)
        V = dft(x[o // 4::2 * nP], fl[1], dt)
        I = current_dft(x[o // 4 + 1::2 * nP], fl[1], dt)
        at = (g * block + 20 * (1 * nP + 1) + 12) // 4
        z = complex(s[at], s[at + 1])
        if abs(z - V / I) > 1e-4 * abs(V / I):
            fail("run %d: port 2's impedance %s at its index place, %s from its samples" % (g, z, V / I))
    for e in sec.iter():
        name = e.get("fileName")
        if name and e.tag.startswith("TDR_") and not os.path.exists(os.path.join(folder, name)):
            fail("%s names %s, which does not exist" % (e.tag, name))
    ok("%s: the index gives %d runs of %d ports in S_para.dat, %d sample files, offsets that match"
       % (d, runs, nP, G))


def ecc(d, value, tol):
    i = info(d)
    P = int(i["ports"][0])
    fl = [float(x) for x in i["frequencies"]]
    nf = len(fl)
    path = os.path.join(d, "Output", "LumpedWavePort", "nearfield_ECC.dat")
    if not os.path.exists(path):
        fail("%s does not exist" % path)
    e = floats(path)
    if len(e) != nf:
        fail("%s holds %d values, one record of %d expected" % (path, len(e), nf))
    s = floats(spara_path(d))

    def S(run, j, port):
        base = (run * nf * P + j * P + port) * 5
        return s[base] * cmath.exp(1j * math.radians(s[base + 2]))

    for j in range(nf):
        a, c, b, dd = S(0, j, 0), S(0, j, 1), S(1, j, 0), S(1, j, 1)
        f1 = 1 - abs(a) ** 2 - abs(c) ** 2
        f2 = 1 - abs(dd) ** 2 - abs(b) ** 2
        want = 0.0 if f1 < 0 or f2 < 0 else abs(a.conjugate() * b + c.conjugate() * dd) ** 2 / (f1 * f2)
        if abs(e[j] - want) > 1e-4 * max(1.0, want):
            fail("%s: %g at %g Hz, the S-parameter records give %g" % (path, e[j], fl[j], want))
    j = min(range(nf), key=lambda k: abs(fl[k] - 1e8))
    if abs(e[j] - value) > tol:
        fail("%s: the correlation at 100 MHz is %g, %g +- %g expected" % (path, e[j], value, tol))
    ok("%s: the correlation at 100 MHz is %.4f (%g +- %g)" % (path, e[j], value, tol))


def main(a):
    if len(a) < 2:
        print(__doc__)
        sys.exit(2)
    cmd = a[0]
    if cmd == "decay":
        decay(a[1], float(a[2]), float(a[3]))
    elif cmd == "ring":
        ring(a[1], float(a[2]), float(a[3]))
    elif cmd == "envelope":
        envelope(a[1], float(a[2]), float(a[3]))
    elif cmd == "same":
        same(a[1], a[2], float(a[3]))
    elif cmd == "sparam":
        rest = a[8:]
        rez = reztol = None
        if "--rez" in rest:
            rez = float(rest[rest.index("--rez") + 1])
            reztol = float(rest[rest.index("--reztol") + 1])
        spara(a[1], int(a[2]), int(a[3]), float(a[4]), float(a[5]), a[6], float(a[7]), rez, reztol)
    elif cmd == "sparamsame":
        sparamsame(a[1], a[2], float(a[3]), "--magnitude" in a[4:])
    elif cmd == "layout":
        layout(a[1], a[2], int(a[3]))
    elif cmd == "index":
        index(a[1])
    elif cmd == "ecc":
        ecc(a[1], float(a[2]), float(a[3]))
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
