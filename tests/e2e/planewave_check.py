#!/usr/bin/env python3
"""Checks the point-monitor records of the plane-wave and sheet examples.

planewave_check.py tfsf <field_at_point.dat> <case.info> --tf A B --sf C [--delay-step N]
    the total-field probes A and B (B lies N cells further downstream
    along z, default 10) carry the unit incident pulse: peak of Ex within
    1 % of 1, each arriving at the sheet's delay within one step, B behind
    A by N cells over c within one step; the scattered-field probe C stays
    40 dB below the incident amplitude
planewave_check.py sheet <dat> <info> --forward F --backward B --direction D
    direction 2 (or 1): the forward probe's Ex peak within 1 % of the
    sheet's unit amplitude, the backward one at least 30 dB below it;
    direction 0: both peaks equal within 1 % (0 dB both ways)
planewave_check.py oblique <dat> <info> --tf A B --sf C --dx MM --theta DEG
    the scattered-field probe C stays 30 dB below the peak of A; the signal
    at B, MM millimetres downstream of A along x, trails A's by
    MM sin(theta) / c within 2 % (the lag of their cross-correlation)
planewave_check.py leak <dat> <info> --tf A --sf C [D ...] [--component K] [--limit DB]
    every scattered-field probe's peak of component K (0 Ex, 1 Ey, 2 Ez;
    default 0) stays DB decibels (default -40) below the peak of the
    total-field probe A
planewave_check.py close <a.dat> <b.dat> [--tolerance T] [--stride K]
    two files of big-endian floats agree within T (default 1e-5) relative
    to the largest magnitude of each of the K interleaved columns (default
    1)

The monitor file holds one record per step of big-endian floats, three
(Ex, Ey, Ez) per probe in the order of the description's probe lines.
"""
import math
import sys

import probe_records
from probe_records import fail, read_floats, read_info, series

probe_records.TOOL = "planewave_check"

C0 = 299792458.0


def peak(s):
    """Largest |value| and its step, refined by a parabola through the
    three samples around it."""
    n = max(range(len(s)), key=lambda i: abs(s[i]))
    if 0 < n < len(s) - 1:
        a, b, c = abs(s[n - 1]), abs(s[n]), abs(s[n + 1])
        den = a - 2 * b + c
        if den != 0:
            x = 0.5 * (a - c) / den
            return b - 0.25 * (a - c) * x, n + x
    return abs(s[n]), float(n)


def lag(a, b):
    """Steps by which b trails a: the maximum of their cross-correlation,
    refined by a parabola through its three largest samples."""
    n = len(a)

    def corr(m):
        return sum(a[i] * b[i + m] for i in range(max(0, -m), min(n, n - m)))

    best = max(range(-n // 4, n // 4), key=corr)
    y0, y1, y2 = corr(best - 1), corr(best), corr(best + 1)
    den = y0 - 2 * y1 + y2
    return best + (0.5 * (y0 - y2) / den if den != 0 else 0.0)


def opt(args, key, count=1, default=None):
    if key in args:
        i = args.index(key)
        v = args[i + 1:i + 1 + count]
        if len(v) < count:
            fail("%s needs %d values" % (key, count))
        return v if count > 1 else v[0]
    if default is None:
        fail("missing %s" % key)
    return default


def db(x):
    return 20.0 * math.log10(max(x, 1e-30))


def tfsf(args):
    dat, info = args[0], read_info(args[1])
    a, b = opt(args, "--tf", 2)
    c = opt(args, "--sf")
    dt = float(info["time_step"][0])
    d = float(info["cell_size"][0])
    cells = int(opt(args, "--delay-step", 1, "10"))
    pa, ta = peak(series(dat, info, a))
    pb, tb = peak(series(dat, info, b))
    ps, _ = peak(series(dat, info, c))
    print("peaks %s %.6f  %s %.6f; scattered %s %.1f dB" % (a, pa, b, pb, c, db(ps)))
    ok = True
    for name, p in ((a, pa), (b, pb)):
        if abs(p - 1.0) > 0.01:
            print("peak of %s is %.5f, not 1 within 1 %%" % (name, p))
            ok = False
    want = cells * d / C0 / dt
    print("delay %s -> %s: %.4f steps (%.4f ps), expected %.4f steps" % (a, b, tb - ta, (tb - ta) * dt * 1e12, want))
    if abs((tb - ta) - want) > 1.0:
        print("the delay between the probes is off by more than one step")
        ok = False
    if db(ps) > -40.0:
        print("the scattered-field region holds %.1f dB of the incident field" % db(ps))
        ok = False
    # Arrival at the sheet's own delay: the total field is g(t - tau) with
    # tau the travel from the reference one cell above the sheet.
    t0 = float(info["pulse_centre"][0])
    ref = (int(info["sheet_node"][0]) + 1) * d if "sheet_node" in info else None
    if ref is not None:
        for name, t in ((a, ta), (b, tb)):
            z = info["probe"][name][1][2] * d
            expect = (t0 + (ref - z) / C0) / dt
            print("arrival at %s: step %.3f, expected %.3f" % (name, t, expect))
            if abs(t - expect) > 1.0:
                print("the pulse reaches %s more than one step away from its delay" % name)
                ok = False
    return ok


def sheet(args):
    dat, info = args[0], read_info(args[1])
    fwd, bwd = opt(args, "--forward"), opt(args, "--backward")
    direction = int(opt(args, "--direction"))
    pf, _ = peak(series(dat, info, fwd))
    pb, _ = peak(series(dat, info, bwd))
    print("forward %.6f, backward %.6f (%.1f dB)" % (pf, pb, db(pb / max(pf, 1e-30))))
    if direction == 0:
        if abs(pf - pb) > 0.01 * max(pf, pb) or pf <= 0.0:
            print("a plain sheet radiates the same both ways: %.6f against %.6f" % (pf, pb))
            return False
        return True
    ok = True
    if abs(pf - 1.0) > 0.01:
        print("the forward wave is %.5f, not the sheet amplitude 1 within 1 %%" % pf)
        ok = False
    if db(pb) > -30.0:
        print("the backward wave is %.1f dB, not below -30 dB" % db(pb))
        ok = False
    return ok


def oblique(args):
    dat, info = args[0], read_info(args[1])
    a, b = opt(args, "--tf", 2)
    c = opt(args, "--sf")
    dx = float(opt(args, "--dx")) * 1e-3
    theta = math.radians(float(opt(args, "--theta")))
    dt = float(info["time_step"][0])
    sa, sb = series(dat, info, a), series(dat, info, b)
    pa, ta = peak(sa)
    pb, tb = peak(sb)
    ps, _ = peak(series(dat, info, c))
    leak = db(ps / pa)
    want = dx * math.sin(theta) / C0
    got = lag(sa, sb) * dt
    print("peaks %s %.5f %s %.5f; scattered %.1f dB; delay %.3f ps, expected %.3f ps" % (a, pa, b, pb, leak, got * 1e12, want * 1e12))
    ok = True
    if leak > -30.0:
        print("the scattered-field region holds %.1f dB of the incident field" % leak)
        ok = False
    if abs(got - want) > 0.02 * want:
        print("the delay between the probes is off by more than 2 %")
        ok = False
    return ok


def leak(args):
    dat, info = args[0], read_info(args[1])
    a = opt(args, "--tf")
    component = int(opt(args, "--component", 1, "0"))
    limit = float(opt(args, "--limit", 1, "-40"))
    if "--sf" not in args:
        fail("leak needs --sf")
    names = []
    for v in args[args.index("--sf") + 1:]:
        if v.startswith("--"):
            break
        names.append(v)
    if not names:
        fail("leak needs at least one scattered-field probe")
    pa, _ = peak(series(dat, info, a, component))
    ok = True
    for c in names:
        level = db(peak(series(dat, info, c, component))[0] / pa)
        print("%s: %.1f dB of the peak %.5f at %s" % (c, level, pa, a))
        if level > limit:
            print("the scattered-field probe %s holds more than %.1f dB of the incident field" % (c, limit))
            ok = False
    return ok


def close(args):
    a, b = read_floats(args[0]), read_floats(args[1])
    tol = float(opt(args, "--tolerance", 1, "1e-5"))
    stride = int(opt(args, "--stride", 1, "1"))
    if len(a) != len(b):
        print("%s holds %d floats, %s %d" % (args[0], len(a), args[1], len(b)))
        return False
    ok = True
    for c in range(stride):
        col_a, col_b = a[c::stride], b[c::stride]
        scale = max([abs(x) for x in col_a] + [1e-30])
        worst = max([abs(x - y) for x, y in zip(col_a, col_b)] + [0.0])
        print("column %d: largest difference %.3g of %.3g" % (c, worst, scale))
        ok = ok and worst <= tol * scale
    return ok


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    mode, args = sys.argv[1], sys.argv[2:]
    checks = {"tfsf": tfsf, "sheet": sheet, "oblique": oblique, "leak": leak,
              "close": close}
    if mode not in checks:
        fail("unknown check " + mode)
    if not checks[mode](args):
        fail(mode + " check failed")
    print("planewave_check: %s passed" % mode)


if __name__ == "__main__":
    main()
