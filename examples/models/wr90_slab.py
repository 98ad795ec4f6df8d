#!/usr/bin/env python3
"""wr90_slab.py: the figures of the WR-90 guide with the dielectric slab
(wr90_slab.scn), read through the solver's output index.

  wr90_slab.py sparams RUN
      |S11| and |S21| at the port frequencies of the run in the folder RUN:
      one line "f_GHz |S11| |S21| phase11 phase21" per frequency (phases in
      degrees, referred to the drawn port planes x = 0 and x = 80 mm).  The output index
      (Output_Index.oix) gives the port-output folder, the port frequencies
      (FrequencySetting) and the ports in the order of the S-parameter
      file, Port_S_Para_Output.dat (per frequency and port |S|, dB, phase,
      Re Z, Im Z as big-endian floats); "feed" is the excited port, "out"
      the other one.
  wr90_slab.py check FILE TOLERANCE [REFERENCE [LABEL]]
      FILE (from sparams) beside the TE10 transfer-matrix values of the
      slab (and the grid's own transfer matrix, see below) and, when given,
      a REFERENCE table of the same form (openEMS); fails unless every
      |S11| and |S21| of FILE lies within TOLERANCE of the transfer
      matrix, and, when FILE holds the phases and the run's grid is known,
      unless the phase of S21 (and of S11 where |S11| exceeds 0.2) lies
      within PHASE_TOLERANCE degrees of the grid's own transfer matrix
      referred to the drawn port planes: S21 = t exp(-j beta GUIDE) and
      S11 = r exp(-2 j beta SLAB_AT), t and r those of the slab's faces.
  wr90_slab.py same FILE_A FILE_B TOLERANCE [LABEL_A LABEL_B]
      two tables side by side; fails unless every |S11| and |S21| agrees
      within TOLERANCE.

The transfer matrix uses the solver's speed of light, 2.997956e8 m/s: a
10 mm section of relative permittivity 2.2 between two empty WR-90 guides
(a = 22.86 mm), TE10 with Z = omega mu0 / beta.  The grid's own transfer
matrix ("grid" column) is that of the same guide on the scene's Yee grid
(uniform cells dx along the guide, a / NY across it, time step dt): TE10
on the grid is a chain of E_z nodes along x obeying
  (E[i+1] - 2 E[i] + E[i-1]) / dx^2 + (W^2 eps[i] / c^2 - KY^2) E[i] = 0,
W = (2 / dt) sin(omega dt / 2), KY = (2 / dy) sin(pi / (2 NY)); the slab's
face nodes take the mean permittivity 1.6.  Its difference from the
continuous column is the grid dispersion (up to 0.0065 on the 1 mm lines,
0.0016 on 0.5 mm); the grid's cut-off c KY / (2 pi) is 6.5516 GHz on 22
cells across (6.5558 on 44), a little below the guide's 6.5572 GHz.  The
check applies over 8 .. 12 GHz: above the cut-off and below TE20 (13.1 GHz),
so TE10 alone carries power and the ports' PML boxes are matched to it.
"""
import cmath
import math
import os
import struct
import sys

from model import index

C0 = 2.997956e8
A = 0.02286
EPS = 2.2
LENGTH = 0.010
SLAB_AT = 0.035  # the slab's near face, from the feed's plane x = 0
GUIDE = 0.080    # the feed's plane x = 0 to the output port's x = 80 mm
PHASE_TOLERANCE = 1.0


def fail(text):
    print("wr90_slab: FAIL " + text)
    sys.exit(1)




def sparams(run):
    doc = index(run)
    fs = doc.find("FrequencySetting")
    ports = doc.find("Port_Outputs")
    if fs is None or ports is None:
        fail(run + "/Output_Index.oix lists no port frequencies or no port outputs")
    f0, f1, df = (float(fs.get(k)) for k in ("from", "to", "step"))
    if not df > 0:
        fail("%s/Output_Index.oix: port frequency step %g" % (run, df))
    freqs = [f0 + df * i for i in range(int(round((f1 - f0) / df)) + 1)]
    names = [p.get("objectname") for p in ports.findall("Port_Output")]
    if "feed" not in names or "out" not in names:
        fail("%s/Output_Index.oix lists the ports %s, not feed and out" % (run, names))
    path = os.path.join(run, ports.get("directory"), "Port_S_Para_Output.dat")
    try:
        raw = open(path, "rb").read()
    except OSError as e:
        fail(str(e))
    want = 20 * len(freqs) * len(names)
    if len(raw) != want:
        fail("%s holds %d bytes, not %d (%d frequencies, %d ports)" % (path, len(raw), want, len(freqs), len(names)))
    v = struct.unpack(">%df" % (len(raw) // 4), raw)
    feed, out = names.index("feed"), names.index("out")
    for j, f in enumerate(freqs):
        row = 5 * len(names) * j
        print("%.3f %.6f %.6f %.3f %.3f" % (f * 1e-9, v[row + 5 * feed], v[row + 5 * out], v[row + 5 * feed + 2],
                                            v[row + 5 * out + 2]))


def table(path, phases=False):
    """(f, |S11|, |S21|) per line; with phases (f, |S11|, |S21|, phase11,
    phase21), the phases None when the table holds none."""
    rows = []
    for line in open(path):
        if line.strip() and not line.startswith("#"):
            x = [float(v) for v in line.split()]
            if phases:
                rows.append(tuple(x[:3]) + ((x[3], x[4]) if len(x) >= 5 else (None, None)))
            else:
                rows.append(tuple(x[:3]))
    if not rows:
        fail(path + " holds no figures")
    return rows


def wrap(x):
    return (x + 180.0) % 360.0 - 180.0


def abcd_section(b0, b1, length):
    """|S11|, |S21| of a section of phase constant b1 between guides of b0
    (impedances proportional to 1 / beta)."""
    z0, z1 = 1 / b0, 1 / b1
    cs, sn = cmath.cos(b1 * length), cmath.sin(b1 * length)
    a_, b_, c_, d_ = cs, 1j * z1 * sn, 1j * sn / z1, cs
    den = a_ + b_ / z0 + c_ * z0 + d_
    return abs((a_ + b_ / z0 - c_ * z0 - d_) / den), abs(2 / den)


def tmm(f):
    k = 2 * math.pi * f / C0
    return abcd_section(math.sqrt(k * k - (math.pi / A) ** 2), math.sqrt(EPS * k * k - (math.pi / A) ** 2), LENGTH)


def grid_tmm(f, dx, ny, dt):
    r, t = grid_waves(f, dx, ny, dt)
    return abs(r), abs(t)


def grid_waves(f, dx, ny, dt):
    """The slab on the Yee grid: the E_z chain solved from the far side
    (a wave of amplitude 1 leaving), split into waves on the near side;
    the reflected and the transmitted wave over the incident one, both
    referred to the slab's near face."""
    dy = A / ny
    w2 = (2 / dt * math.sin(math.pi * f * dt)) ** 2 / C0 ** 2
    ky2 = (2 / dy * math.sin(math.pi / (2 * ny))) ** 2
    beta = math.acos(1 - (w2 - ky2) * dx * dx / 2) / dx
    cells = int(round(LENGTH / dx))

    def eps(i):  # node i of the slab's 0 .. cells
        return EPS if 0 < i < cells else (1 + EPS) / 2 if i in (0, cells) else 1.0

    # E[i] = exp(-j beta i dx) for i >= cells (only the transmitted wave).
    e_next = cmath.exp(-1j * beta * (cells + 1) * dx)
    e = cmath.exp(-1j * beta * cells * dx)
    for i in range(cells, -1, -1):
        e_prev = (2 - (w2 * eps(i) - ky2) * dx * dx) * e - e_next
        e_next, e = e, e_prev
    # e = E[-1], e_next = E[0] in empty guide: E[i] = P exp(-j beta i dx) + Q exp(j beta i dx).
    m = [[cmath.exp(1j * beta * dx), cmath.exp(-1j * beta * dx)], [1, 1]]
    det = m[0][0] * m[1][1] - m[0][1] * m[1][0]
    p = (e * m[1][1] - m[0][1] * e_next) / det
    q = (m[0][0] * e_next - m[1][0] * e) / det
    return q / p, 1 / p


def grid_phases(f, dx, ny, dt):
    """The phases (degrees) of S11 and S21 of the grid's transfer matrix
    referred to the drawn port planes."""
    dy = A / ny
    w2 = (2 / dt * math.sin(math.pi * f * dt)) ** 2 / C0 ** 2
    ky2 = (2 / dy * math.sin(math.pi / (2 * ny))) ** 2
    beta = math.acos(1 - (w2 - ky2) * dx * dx / 2) / dx
    r, t = grid_waves(f, dx, ny, dt)
    return (math.degrees(cmath.phase(r * cmath.exp(-2j * beta * SLAB_AT))),
            math.degrees(cmath.phase(t * cmath.exp(-1j * beta * GUIDE))))


def grid_of(run):
    """dx, NY and dt of a run: dt from the output index, the cells from the
    scene the script copied into the run's folder (wr90_slab.info)."""
    doc = index(run)
    info = {}
    for line in open(os.path.join(run, "wr90_slab.info")):
        k, v = line.split()
        info[k] = float(v)
    return info["dx"], int(info["ny"]), float(doc.get("deltaTime"))


def check(path, tol, ref=None, label="openEMS"):
    rows = table(path)
    run = os.path.dirname(os.path.abspath(path))
    grid = None
    try:
        grid = grid_of(os.path.join(run, os.path.splitext(os.path.basename(path))[0]))
    except (OSError, KeyError, ValueError):
        pass
    refs = {round(r[0], 3): r for r in table(ref)} if ref else {}
    head = "  f (GHz)   |S11| TMM  grid    ours" + ("   %-7s" % label if ref else "") + \
        "   |S21| TMM  grid    ours" + ("   %-7s" % label if ref else "")
    print(head)
    worst = 0.0
    for f, s11, s21 in rows:
        t11, t21 = tmm(f * 1e9)
        g11, g21 = grid_tmm(f * 1e9, *grid) if grid else (float("nan"), float("nan"))
        d = max(abs(s11 - t11), abs(s21 - t21))
        worst = max(worst, d)
        r = refs.get(round(f, 3))
        line = "  %7.3f   %9.4f %7.4f %7.4f" % (f, t11, g11, s11)
        if ref:
            line += "   %7.4f" % r[1] if r else "   %7s" % "-"
        line += "   %9.4f %7.4f %7.4f" % (t21, g21, s21)
        if ref:
            line += "   %7.4f" % r[2] if r else "   %7s" % "-"
        print(line + ("  <- off" if d > tol else ""))
    if refs:
        both = [(s, refs[round(s[0], 3)]) for s in rows if round(s[0], 3) in refs]
        dref = max(max(abs(s[1] - r[1]), abs(s[2] - r[2])) for s, r in both)
        print("wr90_slab: largest difference from %s %.4f" % (label, dref))
    print("wr90_slab: largest difference from the transfer matrix %.4f over %.1f .. %.1f GHz"
          % (worst, rows[0][0], rows[-1][0]))
    if worst > tol:
        fail("|S11| or |S21| differs from the transfer matrix by %.4f (tolerance %g)" % (worst, tol))
    with_phases = table(path, True)
    if grid and all(r[3] is not None for r in with_phases):
        print("  f (GHz)   S11 phase grid    ours      S21 phase grid    ours   (degrees, at the drawn planes)")
        worst_ph = 0.0
        for f, s11, s21, p11, p21 in with_phases:
            g11, g21 = grid_phases(f * 1e9, *grid)
            d21 = abs(wrap(p21 - g21))
            d11 = abs(wrap(p11 - g11)) if s11 > 0.2 else 0.0
            worst_ph = max(worst_ph, d21, d11)
            print("  %7.3f   %14.2f %8.2f   %14.2f %8.2f%s" % (f, g11, p11, g21, p21,
                                                              "  <- off" if max(d11, d21) > PHASE_TOLERANCE else ""))
        print("wr90_slab: largest phase difference from the grid's transfer matrix %.2f degrees" % worst_ph)
        if worst_ph > PHASE_TOLERANCE:
            fail("a phase differs from the grid's transfer matrix by %.2f degrees (tolerance %g)"
                 % (worst_ph, PHASE_TOLERANCE))
    print("wr90_slab: ok, within %g of the transfer matrix" % tol)


def same(a, b, tol, la="A", lb="B"):
    ra, rb = table(a), table(b)
    if len(ra) != len(rb):
        fail("%s and %s hold %d and %d frequencies" % (a, b, len(ra), len(rb)))
    worst = 0.0
    print("  f (GHz)   |S11| %-9s %-9s   |S21| %-9s %-9s" % (la, lb, la, lb))
    for x, y in zip(ra, rb):
        if abs(x[0] - y[0]) > 1e-6:
            fail("the frequencies %g and %g differ" % (x[0], y[0]))
        d = max(abs(x[1] - y[1]), abs(x[2] - y[2]))
        worst = max(worst, d)
        print("  %7.3f   %15.6f %9.6f   %15.6f %9.6f" % (x[0], x[1], y[1], x[2], y[2]))
    print("wr90_slab: largest difference %.3g" % worst)
    if worst > tol:
        fail("the tables differ by %.3g (tolerance %g)" % (worst, tol))
    print("model: ok, every |S| within %g" % tol)


def main(a):
    if len(a) == 2 and a[0] == "sparams":
        return sparams(a[1])
    if len(a) in (3, 4, 5) and a[0] == "check":
        return check(a[1], float(a[2]), *a[3:])
    if len(a) in (4, 6) and a[0] == "same":
        return same(a[1], a[2], float(a[3]), *a[4:])
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
