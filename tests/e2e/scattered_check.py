#!/usr/bin/env python3
"""Checks the point-monitor records of the scattered-field plane-wave runs.

scattered_check.py incident <dat> <info> --probe P --tfsf <dat> <info> --tf Q
    in vacuum the total field at P of the scattered-field run is the
    incident pulse: its Ex peak within 1 % of the total-field/scattered-
    field run's at Q, and it arrives at the closed-form delay (pulse centre
    plus the travel from the domain's upstream end, E half a step after the
    step) within one step
scattered_check.py zero <dat>
    every value of the file is exactly 0.0
scattered_check.py reflection <scattered.dat> <incident.dat> <info> --probe P
        --eps E [--sigma S] [--drude WP GAMMA] --thickness D --band F0 F1
        [--at F R ...] [--tolerance T]
    the ratio of the scattered to the incident spectrum at P matches the
    Airy reflection of a slab (permittivity E, conductivity S, thickness D
    metres, normal incidence from vacuum) in magnitude within T (default
    0.01) over the band; with --drude the slab's permittivity is the Drude
    model E - WP^2 / (w^2 - j GAMMA w) (WP and GAMMA in rad/s, time
    dependence exp(j w t)); --at prints and checks |R| at F against R
scattered_check.py matched <scattered.dat> <incident.dat> <info> --probe P
        --band F0 F1 --below DB --transmitted <total.dat> <vacuum.dat>
        --behind Q --thickness D --index N
    a slab of matched impedance: the scattered to incident spectrum at P
    stays below DB decibels over the band, and the total field at Q behind
    the slab peaks D (N - 1) / c later than the vacuum run's, within one
    step
scattered_check.py planefreq <near.dat> <far.dat> <tfsf.dat> <info> --freqs F1,F2,...
        --span N [--tolerance T]
    frequency-domain plane monitors normal to z with the E group over the
    whole cross-section (the case description gives the cells): <near.dat>
    and <far.dat> of the vacuum scattered-field run with total fields, N
    cells apart along z (near downstream), <tfsf.dat> the total-field/
    scattered-field run's plane at the near position.  Per frequency |Ex|
    of the near plane within T (default 0.01) relative of the total-field/
    scattered-field run's, the same at every Ex position of the plane, and
    the phase of the near plane behind the far one's by 360 f N d / c
    degrees within 0.01 degrees
scattered_check.py planepoint <near.dat> <far.dat> <points.dat> <info> --freqs F1,F2,...
        --probes P Q [--tolerance T]
    frequency-domain planes normal to z with the E group (as for planefreq)
    through the probes P (near) and Q (far) of a run with total fields: the
    complex Ex of each plane at the probe's edge over the transform of the
    probe's Ex series (time (n + 0.5) dt) is the same for both planes within
    T (default 1e-3) relative: the incident spectrum the planes add carries
    the phase and size of the incident samples the probes add
scattered_check.py planesame <a.dat> <b.dat>
    two frequency-domain plane files of different divisions hold the same
    values within 1e-5 (relative for values above 1; a phase of 360 degrees
    is the phase 0): the incident spectrum is formed from each worker's own
    coordinates, so the last bits may differ
scattered_check.py planezero <dat> <info> --freqs F1,F2,...
    every magnitude of the E group's slices of a plane normal to z is 0.0
"""
import cmath
import math
import struct
import sys

import probe_records
from probe_records import fail, read_floats, read_info, series

probe_records.TOOL = "scattered_check"

C0 = 2.997956e8
EPS0 = 8.854187817e-12


def peak(v):
    n = max(range(len(v)), key=lambda i: abs(v[i]))
    if 0 < n < len(v) - 1:
        a, b, c = v[n - 1], v[n], v[n + 1]
        d = a - 2 * b + c
        if d != 0:
            return n + 0.5 * (a - c) / d, b
    return float(n), v[n]


def spectrum(v, f, dt):
    return sum(x * cmath.exp(-2j * math.pi * f * n * dt) for n, x in enumerate(v))


def read_plane(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack("<%df" % (len(data) // 4), data))


def airy(f, eps, sigma, d, drude=None):
    w = 2 * math.pi * f
    permittivity = complex(eps, -sigma / (w * EPS0))
    if drude:
        wp, gamma = drude
        permittivity -= wp * wp / (w * w - 1j * gamma * w)
    # Time dependence exp(j w t): a lossy slab has Im(n) < 0.
    n = cmath.sqrt(permittivity)
    r = (1 - n) / (1 + n)
    p = cmath.exp(-2j * w * n * d / C0)
    return r * (1 - p) / (1 - r * r * p)


def args_of(argv, key, count=1):
    if key not in argv:
        return None
    i = argv.index(key)
    return argv[i + 1:i + 1 + count]


def main(argv):
    if len(argv) < 2:
        fail("usage: see the module text")
    mode = argv[1]
    if mode == "zero":
        values = read_floats(argv[2])
        bad = [x for x in values if x != 0.0]
        if not values:
            fail("empty file")
        if bad:
            fail("%d of %d values are not 0.0 (first %g)" % (len(bad), len(values), bad[0]))
        print("scattered_check: zero passed (%d values)" % len(values))
        return
    if mode == "incident":
        info = read_info(argv[3])
        p = args_of(argv, "--probe")[0]
        tdat, tinfo = args_of(argv, "--tfsf", 2)
        q = args_of(argv, "--tf")[0]
        total = series(argv[2], info, p)
        ref = series(tdat, read_info(tinfo), q)
        n1, a1 = peak(total)
        _, a2 = peak(ref)
        dt = float(info["time_step"][0])
        t0 = float(info["pulse_centre"][0])
        cells = int(info["cells"][2])
        d = float(info["cell_size"][0])
        z = info["probe"][p][1][2]
        want = (t0 + (cells - z) * d / C0) / dt - 0.5
        print("scattered_check: peak %.6f, total-field run %.6f (%.3f %%); arrival step %.3f, closed form %.3f"
              % (a1, a2, 100 * (a1 / a2 - 1), n1, want))
        if abs(a1 / a2 - 1) > 0.01:
            fail("peak differs by more than 1 %")
        if abs(n1 - want) > 1.0:
            fail("arrival more than one step from the closed form")
        print("scattered_check: incident passed")
        return
    if mode == "reflection":
        info = read_info(argv[4])
        p = args_of(argv, "--probe")[0]
        eps = float(args_of(argv, "--eps")[0])
        sigma = float((args_of(argv, "--sigma") or ["0"])[0])
        drude = [float(x) for x in args_of(argv, "--drude", 2) or []]
        d = float(args_of(argv, "--thickness")[0])
        f0, f1 = [float(x) for x in args_of(argv, "--band", 2)]
        tol = float((args_of(argv, "--tolerance") or ["0.01"])[0])
        scat = series(argv[2], info, p)
        inc = series(argv[3], info, p)
        dt = float(info["time_step"][0])
        worst, at = 0.0, f0
        for k in range(41):
            f = f0 + (f1 - f0) * k / 40
            r = abs(spectrum(scat, f, dt) / spectrum(inc, f, dt))
            e = abs(abs(airy(f, eps, sigma, d, drude)) - r)
            if e > worst:
                worst, at = e, f
        print("scattered_check: largest ||R| - |R_airy|| %.4f at %.4g Hz over %.4g .. %.4g Hz" % (worst, at, f0, f1))
        ok = worst <= tol
        checks = argv[argv.index("--at") + 1:] if "--at" in argv else []
        for i in range(0, len(checks) - 1, 2):
            f, want = float(checks[i]), float(checks[i + 1])
            r = abs(spectrum(scat, f, dt) / spectrum(inc, f, dt))
            print("scattered_check: |R(%.4g Hz)| = %.4f, Airy %.4f, expected %.3f"
                  % (f, r, abs(airy(f, eps, sigma, d, drude)), want))
            ok = ok and abs(r - want) <= tol
        if not ok:
            fail("reflection off the Airy formula by more than %g" % tol)
        print("scattered_check: reflection passed")
        return
    if mode == "matched":
        info = read_info(argv[4])
        p = args_of(argv, "--probe")[0]
        f0, f1 = [float(x) for x in args_of(argv, "--band", 2)]
        below = float(args_of(argv, "--below")[0])
        total_dat, vacuum_dat = args_of(argv, "--transmitted", 2)
        q = args_of(argv, "--behind")[0]
        d = float(args_of(argv, "--thickness")[0])
        n = float(args_of(argv, "--index")[0])
        dt = float(info["time_step"][0])
        scat = series(argv[2], info, p)
        inc = series(argv[3], info, p)
        worst, at = 0.0, f0
        for k in range(41):
            f = f0 + (f1 - f0) * k / 40
            r = abs(spectrum(scat, f, dt) / spectrum(inc, f, dt))
            if r > worst:
                worst, at = r, f
        level = 20 * math.log10(worst) if worst > 0 else -math.inf
        late, _ = peak(series(total_dat, info, q))
        early, _ = peak(series(vacuum_dat, info, q))
        want = d * (n - 1) / C0
        print("scattered_check: largest |R| %.2f dB at %.4g Hz over %.4g .. %.4g Hz (limit %.1f dB); "
              "delay %.3f ps, d (n - 1) / c %.3f ps, %.3f steps apart"
              % (level, at, f0, f1, below, (late - early) * dt * 1e12, want * 1e12, (late - early) - want / dt))
        if level > below:
            fail("the matched slab reflects more than %g dB" % below)
        if abs((late - early) - want / dt) > 1.0:
            fail("the transmitted pulse's delay is more than one step off d (n - 1) / c")
        print("scattered_check: matched passed")
        return
    if mode == "planesame":
        a, b = read_plane(argv[2]), read_plane(argv[3])
        if len(a) != len(b) or not a:
            fail("the files hold %d and %d floats" % (len(a), len(b)))
        worst = 0.0
        for x, y in zip(a, b):
            d = abs(x - y)
            d = min(d, abs(d - 360.0))
            worst = max(worst, d / max(1.0, abs(x)))
        print("scattered_check: %d values, largest difference %.3g" % (len(a), worst))
        if worst > 1e-5:
            fail("the two divisions differ")
        print("scattered_check: planesame passed")
        return
    if mode in ("planefreq", "planezero", "planepoint"):
        info = read_info(argv[3] if mode == "planezero" else argv[5])
        freqs = [float(x) for x in args_of(argv, "--freqs")[0].split(",")]
        nx, ny = int(info["cells"][0]), int(info["cells"][1])
        # Ex (cells, nodes), Ey (nodes, cells), Ez (nodes, nodes), Et (cells,
        # cells), each magnitude then phase, frequency after frequency.
        sizes = [nx * (ny + 1), (nx + 1) * ny, (nx + 1) * (ny + 1), nx * ny]

        def slices(path):
            v = read_plane(path)
            per = 2 * sum(sizes)
            if len(v) != per * len(freqs):
                fail("%s holds %d floats, not %d" % (path, len(v), per * len(freqs)))
            out = []
            for k in range(len(freqs)):
                at = k * per
                block = []
                for n in sizes:
                    block.append((v[at:at + n], v[at + n:at + 2 * n]))
                    at += 2 * n
                out.append(block)
            return out

        if mode == "planepoint":
            tol = float((args_of(argv, "--tolerance") or ["1e-3"])[0])
            dt = float(info["time_step"][0])
            ok = True
            ratios = []
            for path, probe in zip(argv[2:4], args_of(argv, "--probes", 2)):
                cell = info["probe"][probe][1]
                at = cell[0] * (ny + 1) + cell[1]
                x = series(argv[4], info, probe)
                per = []
                for k, f in enumerate(freqs):
                    mag, phase = slices(path)[k][0]
                    z = mag[at] * cmath.exp(1j * math.radians(phase[at]))
                    d = sum(v * cmath.exp(-2j * math.pi * f * (n + 0.5) * dt) for n, v in enumerate(x))
                    per.append(z / d)
                ratios.append(per)
            for k, f in enumerate(freqs):
                q = ratios[0][k] / ratios[1][k]
                print("scattered_check: %.4g Hz: plane over probe transform, near %.6g / %.3f deg, far %.6g / %.3f deg;"
                      " near / far %.6f, %.4f deg"
                      % (f, abs(ratios[0][k]), math.degrees(cmath.phase(ratios[0][k])), abs(ratios[1][k]),
                         math.degrees(cmath.phase(ratios[1][k])), abs(q), math.degrees(cmath.phase(q))))
                if abs(q - 1) > tol:
                    ok = False
            if not ok:
                fail("the planes' incident spectrum does not match the probes' incident samples")
            print("scattered_check: planepoint passed")
            return
        if mode == "planezero":
            bad = sum(1 for b in slices(argv[2]) for mag, _ in b for x in mag if x != 0.0)
            print("scattered_check: %d non-zero magnitudes" % bad)
            if bad:
                fail("the scattered-field plane is not 0")
            print("scattered_check: planezero passed")
            return
        tol = float((args_of(argv, "--tolerance") or ["0.01"])[0])
        span = int(args_of(argv, "--span")[0]) * float(info["cell_size"][0])
        near, far, ref = slices(argv[2]), slices(argv[3]), slices(argv[4])
        ok = True
        at = 1 * (ny + 1) + 1  # Ex of cell 1 on node line 1
        for k, f in enumerate(freqs):
            mag, phase = near[k][0]
            spread = (max(mag) - min(mag)) / max(mag)
            rel = mag[at] / ref[k][0][0][at] - 1
            lag = far[k][0][1][at] - phase[at]
            want = 360.0 * f * span / C0
            miss = (lag - want + 180.0) % 360.0 - 180.0
            print("scattered_check: %.4g Hz: |Ex| %.6g, total-field/scattered-field run %.6g (%.3f %%), "
                  "spread over the plane %.2g; phase lag %.4f deg behind the far plane, 360 f d / c %.4f (%.4f)"
                  % (f, mag[at], ref[k][0][0][at], 100 * rel, spread, lag % 360.0, want % 360.0, miss))
            if abs(rel) > tol or spread > 1e-5 or abs(miss) > 0.01:
                ok = False
        if not ok:
            fail("the plane's total field differs from the incident wave")
        print("scattered_check: planefreq passed")
        return
    fail("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
