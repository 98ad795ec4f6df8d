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
  waveguide_check.py sparam DIR L
        Port_S_Para_Output.dat of a TE10 port and one output port whose
        drawn port planes lie L metres apart: over the port frequencies
        |S11| < -30 dB, |S21| within 0.05 dB of 0 dB, the phase constant
        from the phase of S21 within 0.5 % of sqrt(k^2 - (pi/a)^2), the
        modal Re Z within 2 % of eta0 / sqrt(1 - (fc/f)^2) and |Im Z| below
        2 % of it.
  waveguide_check.py slab DIR TOL
        |S11| and |S21| at 8, 10, 12 GHz of the dielectric slab against the
        cascade of the guide sections, within TOL.
  waveguide_check.py files DIR STEPS
        the sample file holds STEPS blocks of 16 bytes per port mode, and the
        S-parameters and impedances of Port_S_Para_Output.dat recomputed from
        it (transforms, modal impedances, waves) agree with the file.
  waveguide_check.py path DIR
        the 100 ohm line measured in path mode: |S11| = (100 - 50) / (100 + 50)
        within 0.02 at every port frequency, the impedance within 1 % of
        100 ohm, |S21| within 0.1 dB of 0 dB.
  waveguide_check.py tpath DIR REF TOL
        the line with both ports ended in their PML boxes and measured
        inside them: the path checks above, and |S11|, |S21| and the port
        impedance (relative to 100 ohm) within TOL of the run ended in the
        main grid's absorbing layers (REF).
  waveguide_check.py opt DIR
        Optimization/S_para_opt.dat of the port-scan run: per port frequency
        and port (both in group 0) Re S and Im S from |S| and the phase of
        Port_S_Para_Output.dat.
  waveguide_check.py wr90 DIR L DBTOL S11DB
        the WR-90 guide with a TE10 port and two output ports whose
        measurement planes lie L metres apart: over the port frequencies
        |S11| <= S11DB dB (path mode refers S11 to 50 ohm, not to the
        guide: there S11DB is 0), the second output port against the first within
        DBTOL of 0 dB and its phase within 2 degrees of -beta L
        (beta = sqrt(k^2 - (pi/a)^2), a = 22.86 mm, c = 2.997956e8).
  waveguide_check.py samples DIR1 DIR2 TOL
        the sample files Port_Output_0_0.dat of two runs of one case (on
        different worker divisions) agree value for value within TOL of
        each quantity's largest magnitude (I, V, dI/dn, dV/dn per port).
  waveguide_check.py reciprocal DIR TOL STEPS
        the terminated guide with each port driven in its own group: S21 of
        the first group equals S12 of the second within TOL (complex
        difference) at every port frequency, and in each group the port
        that is not driven records exactly 0 for its first STEPS steps
        (its box injects nothing before the wave arrives).
  waveguide_check.py spsame DIR1 DIR2 TOL
        Port_S_Para_Output.dat of two runs: |S| and the impedances (relative
        to |Z| of the first run) agree within TOL.
  waveguide_check.py farfield DIR TOL
        the matched guide with a far-field request on a Huygens box of one
        face across the guide: at each far-field frequency the accepted
        power that the far-field results took from the waveguide ports
        equals 0.5 Re(V conj(I)) of the feed's samples (I moved half a step to
        the voltage's instants; within 1e-4) and the
        power through the face within TOL (relative); the forward power is
        the accepted one over 1 - |S11|^2 with S11 of Port_S_Para_Output.dat
        (within 1e-3), and both efficiencies are 1 within TOL.
  waveguide_check.py drawn TOL DIR...
        the terminated guides of waveguide_case tguide (the length from
        DIR/case.pcf.info): the phases refer to the drawn port planes.  With
        an output port |S21| within 0.01 of 1 and the phase of S21 within
        TOL degrees of -beta L; shorted (one port), |S11| within 0.01 of 1
        and its phase within TOL degrees of 180 - 2 beta L.  beta is the
        TE10 phase constant of the Yee grid (1 mm cells, the case's time
        step).  Prints each phase also as a length in cells.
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


ETA0 = 376.730313
FREQS = [7.8e9 + 0.1e9 * i for i in range(42)]


def floats_of(path):
    try:
        raw = open(path, "rb").read()
    except OSError:
        fail("no file " + path)
    n = len(raw) // 4
    return list(struct.unpack(">%df" % n, raw[: 4 * n])), len(raw)


def spara_file(d):
    return os.path.join(d, "Output", "Port_Output", "Port_S_Para_Output.dat")


def spara_entries(d, nf, modes):
    """Per frequency and port mode: (|S|, dB, phase, Re Z, Im Z)."""
    v, size = floats_of(spara_file(d))
    if size != 20 * nf * modes:
        fail("Port_S_Para_Output.dat holds %d bytes, not %d" % (size, 20 * nf * modes))
    return [[tuple(v[5 * (j * modes + p): 5 * (j * modes + p) + 5]) for p in range(modes)] for j in range(nf)]


def te10_beta(f, eps=1.0):
    k = 2 * math.pi * f / C0
    return math.sqrt(eps * k * k - (math.pi / A) ** 2)


def sparam(d, L):
    e = spara_entries(d, len(FREQS), 2)
    fc = C0 / (2 * A)
    worst = {"s11": -1e9, "s21": 0.0, "beta": 0.0, "rez": 0.0, "imz": 0.0}
    prev = None
    for j, f in enumerate(FREQS):
        s11, s21 = e[j][0], e[j][1]
        want = te10_beta(f)
        ph = -math.radians(s21[2])
        k = round((want * L - ph) / (2 * math.pi))
        b = (ph + 2 * math.pi * k) / L
        zt = ETA0 / math.sqrt(1 - (fc / f) ** 2)
        rz = abs(s11[3] - zt) / zt
        iz = abs(s11[4]) / zt
        rz2 = abs(s21[3] - zt) / zt
        iz2 = abs(s21[4]) / zt
        worst["s11"] = max(worst["s11"], s11[1])
        worst["s21"] = max(worst["s21"], abs(s21[1]))
        worst["beta"] = max(worst["beta"], abs(b - want) / want)
        worst["rez"] = max(worst["rez"], rz, rz2)
        worst["imz"] = max(worst["imz"], iz, iz2)
        print("  %.2f GHz: S11 %.1f dB, S21 %.4f dB, beta %.2f (want %.2f), Z %.1f%+.1fj / %.1f%+.1fj (want %.1f)"
              % (f / 1e9, s11[1], s21[1], b, want, s11[3], s11[4], s21[3], s21[4], zt))
    print("waveguide_check: S11 at most %.1f dB, |S21| within %.4f dB, beta within %.3f %%, Re Z within %.2f %%, "
          "|Im Z| at most %.2f %%" % (worst["s11"], worst["s21"], 100 * worst["beta"], 100 * worst["rez"],
                                      100 * worst["imz"]))
    bad = []
    if worst["s11"] >= -30:
        bad.append("|S11| reaches %.1f dB" % worst["s11"])
    if worst["s21"] > 0.05:
        bad.append("|S21| off 0 dB by %.3f dB" % worst["s21"])
    if worst["beta"] > 0.005:
        bad.append("beta off by %.3f %%" % (100 * worst["beta"]))
    if worst["rez"] > 0.02:
        bad.append("Re Z off by %.2f %%" % (100 * worst["rez"]))
    if worst["imz"] > 0.02:
        bad.append("|Im Z| reaches %.2f %%" % (100 * worst["imz"]))
    if bad:
        fail("; ".join(bad))


def slab_expected(f, eps, length):
    """|S11|, |S21| of a guide section of relative permittivity eps and the
    given length between two empty guides (TE10, Z = omega mu0 / beta)."""
    w = 2 * math.pi * f
    b0 = te10_beta(f)
    b1 = te10_beta(f, eps)
    z0 = w * 4e-7 * math.pi / b0
    z1 = w * 4e-7 * math.pi / b1
    # ABCD of the section, normalised to z0.
    cs, sn = math.cos(b1 * length), math.sin(b1 * length)
    a_, b_, c_, d_ = cs, 1j * z1 * sn, 1j * sn / z1, cs
    den = a_ + b_ / z0 + c_ * z0 + d_
    s11 = (a_ + b_ / z0 - c_ * z0 - d_) / den
    s21 = 2 / den
    return abs(s11), abs(s21)


def slab(d, tol):
    freqs = [8e9, 10e9, 12e9]
    e = spara_entries(d, 3, 2)
    worst = 0.0
    for j, f in enumerate(freqs):
        w11, w21 = slab_expected(f, 2.2, 0.010)
        g11, g21 = e[j][0][0], e[j][1][0]
        worst = max(worst, abs(g11 - w11), abs(g21 - w21))
        print("  %.0f GHz: |S11| %.3f (cascade %.3f), |S21| %.3f (cascade %.3f)" % (f / 1e9, g11, w11, g21, w21))
    print("waveguide_check: slab within %.3f of the cascade" % worst)
    if worst > tol:
        fail("the slab's S-parameters differ from the cascade by %.3f (tolerance %g)" % (worst, tol))


def files(d, steps):
    dt = float(info(d)["time_step"])
    path = os.path.join(d, "Output", "Port_Output", "Port_Output_0_0.dat")
    v, size = floats_of(path)
    modes = 2
    if size != steps * 16 * modes:
        fail("%s holds %d bytes, not %d steps of %d" % (path, size, steps, 16 * modes))
    # Blocks: per step, per port mode I, V, dI, dV.
    ports = [[[v[16 // 4 * modes * k + 4 * p + q] for k in range(steps)] for q in range(4)] for p in range(modes)]
    e = spara_entries(d, len(FREQS), modes)
    worst = 0.0
    for j, f in enumerate(FREQS[::8]):
        jj = FREQS.index(f)
        spec = [[dft_half(x, f, dt) for x in port] for port in ports]
        # The currents (H, half a step earlier) moved to the voltages' instants.
        shift = cmath.exp(1j * math.pi * f * dt)
        for sp in spec:
            sp[0] *= shift
            sp[2] *= shift
        def zmode(s):
            i, vv, di, dv = s
            return cmath.sqrt((vv * dv) / (i * di))
        i1, v1 = spec[0][0], spec[0][1]
        z1 = zmode(spec[0])
        s11 = (v1 - z1 * i1) / (v1 + z1 * i1)
        i2, v2 = spec[1][0], spec[1][1]
        z2 = zmode(spec[1])
        s21 = (v2 + z2 * i2) / (v1 + z1 * i1)
        for got, want in ((e[jj][0], s11), (e[jj][1], s21)):
            worst = max(worst, abs(got[0] - min(abs(want), 1.0)))
        for got, z in ((e[jj][0], z1), (e[jj][1], z2)):
            worst = max(worst, abs(complex(got[3], got[4]) - z) / abs(z))
    print("waveguide_check: %d steps in the sample file; the S-parameter file agrees with the samples within %.3g"
          % (steps, worst))
    if worst > 1e-3:
        fail("Port_S_Para_Output.dat differs from the samples by %.3g" % worst)


def dft_half(x, f, dt):
    w = -2.0 * math.pi * f * dt
    s = 0j
    for k, xv in enumerate(x):
        s += xv * cmath.exp(1j * w * (k + 0.5))
    return s


def spsame(d1, d2, tol):
    a, sa = floats_of(spara_file(d1))
    b, sb = floats_of(spara_file(d2))
    if sa != sb:
        fail("the files hold %d and %d bytes" % (sa, sb))
    worst = 0.0
    for k in range(0, len(a), 5):
        worst = max(worst, abs(a[k] - b[k]))
        z = max(abs(complex(a[k + 3], a[k + 4])), 1e-30)
        worst = max(worst, abs(complex(a[k + 3], a[k + 4]) - complex(b[k + 3], b[k + 4])) / z)
    print("waveguide_check: S-parameter files within %.3g" % worst)
    if worst > tol:
        fail("the S-parameter files differ by %.3g (tolerance %g)" % (worst, tol))


def wr90(d, L, dbtol, s11db):
    c = 2.997956e8
    a = 0.02286
    freqs = [8.2e9 + 0.2e9 * i for i in range(22)]
    e = spara_entries(d, len(freqs), 3)
    worst_s11 = -1e9
    worst_db = worst_ph = 0.0
    for j, f in enumerate(freqs):
        s11, o1, o2 = e[j]
        k = 2 * math.pi * f / c
        beta = math.sqrt(k * k - (math.pi / a) ** 2)
        db = o2[1] - o1[1]
        wrap = lambda x: (x + 180.0) % 360.0 - 180.0
        got = wrap(o2[2] - o1[2])
        want = wrap(math.degrees(-beta * L))
        ph = wrap(got - want)
        worst_s11 = max(worst_s11, s11[1])
        worst_db = max(worst_db, abs(db))
        worst_ph = max(worst_ph, abs(ph))
        print("  %.1f GHz: S11 %.1f dB, out2/out1 %.4f dB, phase %.2f deg (want %.2f, beta %.2f rad/m)"
              % (f / 1e9, s11[1], db, got, want, beta))
    print("waveguide_check: S11 at most %.1f dB, out2/out1 within %.4f dB and %.2f degrees of -beta L"
          % (worst_s11, worst_db, worst_ph))
    bad = []
    if worst_s11 > s11db:
        bad.append("|S11| reaches %.1f dB" % worst_s11)
    if worst_db > dbtol:
        bad.append("|S21| off 0 dB by %.3f dB" % worst_db)
    if worst_ph > 2.0:
        bad.append("the phase is off by %.2f degrees" % worst_ph)
    if bad:
        fail("; ".join(bad))


def samples(d1, d2, tol):
    rel = os.path.join("Output", "Port_Output", "Port_Output_0_0.dat")
    v1, n1 = floats_of(os.path.join(d1, rel))
    v2, n2 = floats_of(os.path.join(d2, rel))
    if n1 != n2 or n1 == 0:
        fail("the sample files hold %d and %d bytes" % (n1, n2))
    # Blocks of the two ports' I, V, dI/dn, dV/dn: one column per quantity.
    width = 8
    worst = 0.0
    for q in range(width):
        a = v1[q::width]
        b = v2[q::width]
        peak = max(abs(x) for x in a)
        if peak == 0.0:
            fail("quantity %d of %s is zero throughout" % (q, d1))
        worst = max(worst, max(abs(x - y) for x, y in zip(a, b)) / peak)
    print("waveguide_check: %d steps, the samples agree within %.3g of their peaks" % (n1 // (4 * width), worst))
    if worst > tol:
        fail("the samples differ by %.3g of their peaks" % worst)


def path(d):
    freqs = [0.5e9, 1e9, 1.5e9, 2e9, 2.5e9, 3e9]
    e = spara_entries(d, len(freqs), 2)
    worst_s = worst_z = worst_21 = 0.0
    for j, f in enumerate(freqs):
        s11, s21 = e[j][0], e[j][1]
        worst_s = max(worst_s, abs(s11[0] - 1.0 / 3.0))
        worst_z = max(worst_z, abs(complex(s11[3], s11[4]) - 100.0) / 100.0)
        worst_21 = max(worst_21, abs(s21[1]))
        print("  %.1f GHz: |S11| %.4f, Z %.2f%+.2fj, S21 %.4f dB at %.1f deg"
              % (f / 1e9, s11[0], s11[3], s11[4], s21[1], s21[2]))
    print("waveguide_check: |S11| within %.4f of 1/3, Z within %.3f %% of 100 ohm, |S21| within %.4f dB"
          % (worst_s, 100 * worst_z, worst_21))
    if worst_s > 0.02 or worst_z > 0.01 or worst_21 > 0.1:
        fail("the path-mode results are off")


def tpath(d, ref, tol):
    path(d)
    freqs = [0.5e9, 1e9, 1.5e9, 2e9, 2.5e9, 3e9]
    e = spara_entries(d, len(freqs), 2)
    r = spara_entries(ref, len(freqs), 2)
    worst = 0.0
    for j, f in enumerate(freqs):
        d11 = abs(e[j][0][0] - r[j][0][0])
        d21 = abs(e[j][1][0] - r[j][1][0])
        dz = abs(complex(e[j][0][3], e[j][0][4]) - complex(r[j][0][3], r[j][0][4])) / 100.0
        worst = max(worst, d11, d21, dz)
        print("  %.1f GHz: |S11| %.4f (ref %.4f), |S21| %.4f (ref %.4f), Z %.2f%+.2fj (ref %.2f%+.2fj)"
              % (f / 1e9, e[j][0][0], r[j][0][0], e[j][1][0], r[j][1][0], e[j][0][3], e[j][0][4],
                 r[j][0][3], r[j][0][4]))
    print("waveguide_check: terminated path run within %.4f of the reference" % worst)
    if worst > tol:
        fail("the terminated path run differs from the reference by %.4f (tolerance %g)" % (worst, tol))


def opt(d):
    e = spara_entries(d, len(FREQS), 2)
    v, size = floats_of(os.path.join(d, "Output", "Optimization", "S_para_opt.dat"))
    if size != 8 * len(FREQS) * 2:
        fail("S_para_opt.dat holds %d bytes, not %d" % (size, 8 * len(FREQS) * 2))
    worst = 0.0
    for j in range(len(FREQS)):
        for p in range(2):
            mag, ph = e[j][p][0], e[j][p][2]
            want = complex(mag * math.cos(math.radians(ph)), mag * math.sin(math.radians(ph)))
            got = complex(v[4 * j + 2 * p], v[4 * j + 2 * p + 1])
            worst = max(worst, abs(got - want))
    print("waveguide_check: S_para_opt.dat within %.3g of Port_S_Para_Output.dat" % worst)
    if worst > 1e-5:
        fail("S_para_opt.dat differs by %.3g" % worst)



def tmatched(d, ref, tol):
    """A guide ended in its two terminated ports: |S11| below -30 dB over
    the band, and |S11|, |S21| within tol of the run ended in the main
    grid's absorbing layers (ref)."""
    e = spara_entries(d, len(FREQS), 2)
    r = spara_entries(ref, len(FREQS), 2)
    worst11, worstdiff = -1e9, 0.0
    for j, f in enumerate(FREQS):
        worst11 = max(worst11, e[j][0][1])
        d11 = abs(e[j][0][0] - r[j][0][0])
        d21 = abs(e[j][1][0] - r[j][1][0])
        worstdiff = max(worstdiff, d11, d21)
        print("  %.2f GHz: S11 %.1f dB (ref %.1f), |S21| %.4f (ref %.4f)"
              % (f / 1e9, e[j][0][1], r[j][0][1], e[j][1][0], r[j][1][0]))
    print("waveguide_check: terminated S11 at most %.1f dB, |S| within %.4f of the reference" % (worst11, worstdiff))
    bad = []
    if worst11 >= -30:
        bad.append("|S11| reaches %.1f dB" % worst11)
    if worstdiff > tol:
        bad.append("|S| differs from the reference by %.4f (tolerance %g)" % (worstdiff, tol))
    if bad:
        fail("; ".join(bad))

def reciprocal(d, tol, quiet):
    v, size = floats_of(spara_file(d))
    nf = len(FREQS)
    if size != 2 * 20 * nf * 2:
        fail("Port_S_Para_Output.dat holds %d bytes, not two groups of %d" % (size, 20 * nf * 2))

    def entry(g, j, p):
        b = g * nf * 2 * 5 + (j * 2 + p) * 5
        return cmath.rect(v[b], math.radians(v[b + 2]))
    worst = max(abs(entry(0, j, 1) - entry(1, j, 0)) for j in range(nf))
    print("waveguide_check: S21 and S12 within %.3g" % worst)
    if worst > tol:
        fail("S21 and S12 differ by %.3g" % worst)
    for g in (0, 1):
        path = os.path.join(d, "Output", "Port_Output", "Port_Output_0_%d.dat" % g)
        x, _ = floats_of(path)
        other = 1 - g
        first = next((k for k in range(len(x) // 8) if any(x[8 * k + 4 * other + q] != 0.0 for q in range(4))), None)
        print("waveguide_check: group %d: the port not driven first records a value at step %s" % (g, first))
        if first is None or first < quiet:
            fail("the port not driven in group %d records a value at step %s, before step %d" % (g, first, quiet))


FF_FREQS = [9e9, 10e9, 11e9]


def farfield(d, tol):
    folder = os.path.join(d, "Output", "FarField_Freq")
    def per_freq(name):
        v, _ = floats_of(os.path.join(folder, name))
        if len(v) < len(FF_FREQS):
            fail("%s holds %d values, fewer than the %d far-field frequencies" % (name, len(v), len(FF_FREQS)))
        return v
    prad = per_freq("farfield_Power_Radiation.dat")
    pacc = per_freq("farfield_Power_Accepted.dat")
    pfwd = per_freq("farfield_Power_Forward.dat")
    eff_s = per_freq("radiation_efficiency_s_para.dat")
    eff_f = per_freq("radiation_efficiency_forward.dat")
    # The feed's samples: per step and port mode I, V, dI, dV.
    dt = float(info(d)["time_step"])
    v, size = floats_of(os.path.join(d, "Output", "Port_Output", "Port_Output_0_0.dat"))
    modes = 2
    steps = size // (16 * modes)
    cur = [v[4 * modes * k] for k in range(steps)]
    volt = [v[4 * modes * k + 1] for k in range(steps)]
    e = spara_entries(d, len(FREQS), modes)
    worst = {"pin": 0.0, "prad": 0.0, "fwd": 0.0, "eff": 0.0}
    for k, f in enumerate(FF_FREQS):
        # The current (H, half a step earlier) moved to the voltage's instants.
        i_f = dft(cur, f, dt) * cmath.exp(1j * math.pi * f * dt)
        pin = 0.5 * (dft(volt, f, dt) * i_f.conjugate()).real
        j = min(range(len(FREQS)), key=lambda i: abs(FREQS[i] - f))
        s11 = e[j][0][0]
        fwd = pacc[k] / (1.0 - s11 * s11)
        print("  %.0f GHz: accepted %.6g W (samples %.6g), through the face %.6g, forward %.6g (want %.6g), "
              "efficiencies %.4f / %.4f" % (f / 1e9, pacc[k], pin, prad[k], pfwd[k], fwd, eff_s[k], eff_f[k]))
        if not pacc[k] > 0:
            fail("no accepted power at %.0f GHz: the far-field results got nothing from the ports" % (f / 1e9))
        worst["pin"] = max(worst["pin"], abs(pacc[k] - pin) / abs(pin))
        worst["prad"] = max(worst["prad"], abs(prad[k] - pacc[k]) / pacc[k])
        worst["fwd"] = max(worst["fwd"], abs(pfwd[k] - fwd) / fwd)
        worst["eff"] = max(worst["eff"], abs(eff_s[k] - 1.0), abs(eff_f[k] - 1.0))
    print("waveguide_check: accepted power within %.3g of the samples, the face's power within %.3g of it, "
          "forward power within %.3g, efficiencies within %.3g of 1"
          % (worst["pin"], worst["prad"], worst["fwd"], worst["eff"]))
    bad = []
    if worst["pin"] > 1e-4:
        bad.append("accepted power off the samples by %.3g" % worst["pin"])
    if worst["prad"] > tol:
        bad.append("the face's power off the accepted power by %.3g" % worst["prad"])
    if worst["fwd"] > 1e-3:
        bad.append("forward power off by %.3g" % worst["fwd"])
    if worst["eff"] > tol:
        bad.append("efficiency off 1 by %.3g" % worst["eff"])
    if bad:
        fail("; ".join(bad))


def grid_te10_beta(f, dt, d=1e-3, a=A):
    """The TE10 phase constant of the Yee grid of cells d (all three axes)
    with time step dt in a guide a wide: sin(beta d / 2) from the discrete
    dispersion relation."""
    k = 2.0 / (C0 * dt) * math.sin(math.pi * f * dt)
    kc = 2.0 / d * math.sin(math.pi * d / (2.0 * a))
    return 2.0 / d * math.asin(d / 2.0 * math.sqrt(k * k - kc * kc))


def wrap(x):
    return (x + 180.0) % 360.0 - 180.0


def fitted_cells(phases, betas, trip):
    """The guide length (in 1 mm cells) whose phase -trip beta L fits the
    phases best (rms of the wrapped differences, 0.01-cell steps up to 200
    cells)."""
    best = None
    for n in range(20001):
        L = n * 1e-5
        rms = math.sqrt(sum(wrap(p + math.degrees(trip * b * L)) ** 2 for p, b in zip(phases, betas)) / len(phases))
        if best is None or rms < best[1]:
            best = (n / 100.0, rms)
    return best


def drawn(tol, dirs):
    freqs = [8e9 + 0.5e9 * i for i in range(8)]
    worst = 0.0
    for d in dirs:
        meta = info(d)
        dt, cells = float(meta["time_step"]), int(meta["length"])
        length = cells * 1e-3
        size = os.path.getsize(spara_file(d))
        ports = size // (20 * len(freqs))
        e = spara_entries(d, len(freqs), ports)
        name = os.path.basename(os.path.normpath(d))
        phases, betas = [], []
        for j, f in enumerate(freqs):
            b = grid_te10_beta(f, dt)
            if ports == 2:
                mag, ph = e[j][1][0], e[j][1][2]
                want = math.degrees(-b * length)
                phases.append(ph)
            else:
                mag, ph = e[j][0][0], e[j][0][2]
                want = 180.0 - math.degrees(2 * b * length)
                phases.append(ph - 180.0)
            betas.append(b)
            err = abs(wrap(ph - want))
            worst = max(worst, err)
            print("  %s %.1f GHz: |S%s| %.4f, phase %.2f deg (want %.2f, %.2f off)"
                  % (name, f / 1e9, "21" if ports == 2 else "11", mag, ph, wrap(want), err))
            if abs(mag - 1.0) > 0.01:
                fail("%s: |S| %.4f at %.1f GHz" % (d, mag, f / 1e9))
        fit = fitted_cells(phases, betas, 1 if ports == 2 else 2)
        print("  %s: the phases are those of %.2f cells of guide (rms %.2f deg); drawn %d"
              % (name, fit[0], fit[1], cells))
    print("waveguide_check: phases within %.2f degrees of the drawn planes" % worst)
    if worst > tol:
        fail("a phase is %.2f degrees off the drawn planes (tolerance %g)" % (worst, tol))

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
    elif verb == "tmatched" and len(sys.argv) == 5:
        tmatched(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif verb == "sparam" and len(sys.argv) == 4:
        sparam(sys.argv[2], float(sys.argv[3]))
    elif verb == "slab" and len(sys.argv) == 4:
        slab(sys.argv[2], float(sys.argv[3]))
    elif verb == "files" and len(sys.argv) == 4:
        files(sys.argv[2], int(sys.argv[3]))
    elif verb == "tpath" and len(sys.argv) == 5:
        tpath(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif verb == "opt" and len(sys.argv) == 3:
        opt(sys.argv[2])
    elif verb == "path" and len(sys.argv) == 3:
        path(sys.argv[2])
    elif verb == "wr90" and len(sys.argv) == 6:
        wr90(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
    elif verb == "samples" and len(sys.argv) == 5:
        samples(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif verb == "reciprocal" and len(sys.argv) == 5:
        reciprocal(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    elif verb == "farfield" and len(sys.argv) == 4:
        farfield(sys.argv[2], float(sys.argv[3]))
    elif verb == "drawn" and len(sys.argv) >= 4:
        drawn(float(sys.argv[2]), sys.argv[3:])
    elif verb == "spsame" and len(sys.argv) == 5:
        spsame(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    else:
        fail("usage: see the script")
    print("waveguide_check: ok")


if __name__ == "__main__":
    main()
