#!/usr/bin/env python3
"""Checks the point-monitor records of the periodic unit-cell examples.

periodic_check.py incident <field_at_point.dat> <case.info> --plane A1 A2 ... --lower B
                  --sf C [--e0 EX EY EZ] [--sf-db D]
    A1, A2, ... lie on one z plane of the total-field side: each component
    of every one equals A1's within 1e-6 of A1's peak.  A1 carries the
    incident pulse E0 g(t - t1) (E0 the tangential incident amplitudes EX,
    EY; Ez is not compared) within 1 % of the peak, t1 taken from the peak;
    B, further down along z by dz, carries it dz cos(theta) / c later (within
    a fifth of a step); the scattered-field probe C stays D dB (default
    40) below the incident peak.
periodic_check.py echo <dat> <info> --probe R --component K --expect V
    [--tolerance T] [--top Z] [--te]
    R sits above the source plane (scattered-field side): the largest
    |value| of component K (0 x, 1 y) of the first echo, divided by the
    incident amplitude of that component, equals V within T (default
    0.01).  The echo is the one of the interface on node plane Z: the
    record is cut three pulse widths after its arrival
periodic_check.py bounded <dat> <info> --probe R --limit L --after STEP
    every |value| of R after STEP stays below L (no growth)

The monitor file holds one record per step of big-endian floats, three
(Ex, Ey, Ez) per probe in the order of the description's probe lines.
"""
import math
import struct
import sys

from probe_records import read_info

C0 = 2.997956e8  # the solver's speed of light


def fail(why):
    print("periodic_check: " + why, file=sys.stderr)
    sys.exit(1)


def read_records(path, info):
    with open(path, "rb") as f:
        data = f.read()
    floats = int(info["record_floats"][0])
    if len(data) % (4 * floats):
        fail("%s does not hold whole records of %d floats" % (path, floats))
    values = struct.unpack(">%df" % (len(data) // 4), data)
    return values, floats, len(values) // floats


def series(records, info, name, component):
    values, floats, steps = records
    if name not in info["probe"]:
        fail("no probe %s in the description" % name)
    index = info["probe"][name][0]
    return [values[n * floats + 3 * index + component] for n in range(steps)]


def peak(s):
    """Largest |value|, its sign and its step refined by a parabola."""
    n = max(range(len(s)), key=lambda i: abs(s[i]))
    t = float(n)
    if 0 < n < len(s) - 1:
        a, b, c = abs(s[n - 1]), abs(s[n]), abs(s[n + 1])
        den = a - 2 * b + c
        if den != 0:
            t = n + 0.5 * (a - c) / den
    return abs(s[n]), t


def pulse(info, t):
    t0 = float(info["pulse_centre"][0])
    tau = float(info["pulse_width"][0])
    fc = float(info["pulse_carrier"][0])
    u = (t - t0) / tau
    carrier = math.sin(2 * math.pi * fc * (t - t0)) if fc > 0 else 1.0
    return math.exp(-u * u) * carrier


def incident_amplitudes(info, te):
    theta = math.radians(float(info["theta"][0]))
    phi = math.radians(float(info["phi"][0]))
    if te:
        return [-math.sin(phi), math.cos(phi)]
    return [math.cos(phi) * math.cos(theta), math.sin(phi) * math.cos(theta)]


def option(args, name, count=1, default=None):
    if name not in args:
        if default is None:
            fail("missing option " + name)
        return default
    i = args.index(name)
    return args[i + 1:i + 1 + count]


def list_option(args, name):
    if name not in args:
        fail("missing option " + name)
    i = args.index(name) + 1
    out = []
    while i < len(args) and not args[i].startswith("--"):
        out.append(args[i])
        i += 1
    return out


def check_incident(records, info, args):
    te = "--te" in args
    plane = list_option(args, "--plane")
    lower = option(args, "--lower")[0]
    sf = option(args, "--sf")[0]
    sf_db = float(option(args, "--sf-db", default=["40"])[0])
    dt = float(info["time_step"][0])
    theta = math.radians(float(info["theta"][0]))
    e0 = incident_amplitudes(info, te)
    ok = True
    for c in range(3):
        ref = series(records, info, plane[0], c)
        top = max(abs(v) for v in ref)
        for other in plane[1:]:
            s = series(records, info, other, c)
            worst = max(abs(a - b) for a, b in zip(ref, s))
            if top > 0 and worst > 1e-6 * top:
                print("periodic_check: %s and %s differ by %.3g of the peak in component %d"
                      % (plane[0], other, worst / top, c))
                ok = False
    incident_peak = max(abs(v) for v in e0)
    lower_z = info["probe"][lower][1][2]
    upper_z = info["probe"][plane[0]][1][2]
    dz = (upper_z - lower_z) * float(info["cell_size"][0])
    for c in range(2):
        if abs(e0[c]) < 1e-6:
            continue
        s = series(records, info, plane[0], c)
        amplitude, t_peak = peak(s)
        shift = t_peak * dt - float(info["pulse_centre"][0])
        worst = max(abs(s[n] - e0[c] * pulse(info, n * dt - shift)) for n in range(len(s)))
        print("periodic_check: %s component %d: peak %.6f (incident %.6f), largest difference "
              "from E0 g(t) %.3g of the peak" % (plane[0], c, amplitude, abs(e0[c]), worst / incident_peak))
        if worst > 0.01 * incident_peak:
            ok = False
        _, t_lower = peak(series(records, info, lower, c))
        lag = (t_lower - t_peak) * dt
        want = dz * math.cos(theta) / C0
        print("periodic_check: %s trails %s by %.4g ps (expected %.4g ps)" % (lower, plane[0], lag * 1e12, want * 1e12))
        if abs(lag - want) > 0.2 * dt:
            ok = False
    leak = max(max(abs(v) for v in series(records, info, sf, c)) for c in range(3))
    db = 20 * math.log10(leak / incident_peak) if leak > 0 else -999.0
    print("periodic_check: scattered-field side %.1f dB below the incident peak" % -db)
    if db > -sf_db:
        ok = False
    return ok


def check_echo(records, info, args):
    te = "--te" in args
    name = option(args, "--probe")[0]
    c = int(option(args, "--component")[0])
    expect = float(option(args, "--expect")[0])
    tol = float(option(args, "--tolerance", 1, ["0.01"])[0])
    top = int(option(args, "--top")[0])
    e0 = incident_amplitudes(info, te)
    s = series(records, info, name, c)
    theta = math.radians(float(info["theta"][0]))
    d = float(info["cell_size"][0])
    source = int(info["wave_plane"][0])
    path = (source - top + info["probe"][name][1][2] - top) * d * math.cos(theta) / C0
    arrival = float(info["pulse_centre"][0]) + path
    before = int((arrival + 3 * float(info["pulse_width"][0])) / float(info["time_step"][0]))
    s = s[:before]
    ratio = max(abs(v) for v in s) / abs(e0[c])
    print("periodic_check: echo at %s, component %d: |r| = %.4f (expected %.4f)" % (name, c, ratio, expect))
    return abs(ratio - expect) <= tol


def check_bounded(records, info, args):
    name = option(args, "--probe")[0]
    limit = float(option(args, "--limit")[0])
    after = int(option(args, "--after")[0])
    worst = max(max(abs(v) for v in series(records, info, name, c)[after:]) for c in range(3))
    print("periodic_check: largest value at %s after step %d: %.3g (limit %.3g)" % (name, after, worst, limit))
    return worst < limit and not math.isnan(worst)


def main():
    if len(sys.argv) < 4:
        fail("usage: periodic_check.py incident|echo|bounded <dat> <info> [options]")
    mode, dat, info_path = sys.argv[1:4]
    args = sys.argv[4:]
    info = read_info(info_path)
    records = read_records(dat, info)
    checks = {"incident": check_incident, "echo": check_echo, "bounded": check_bounded}
    if mode not in checks:
        fail("unknown check " + mode)
    if not checks[mode](records, info, args):
        fail(mode + " failed")
    print("periodic_check: %s passed" % mode)


if __name__ == "__main__":
    main()
