#!/usr/bin/env python3
"""dipole.py: the figures of the dipole model (dipole.scn), read through the
solver's output index (Output_Index.oix in the run's folder).

  dipole.py refine SCENE OUT FACTOR
      the scene with every mesh interval cut into FACTOR equal ones, FACTOR
      times the padding cells on every face (the padding keeps its length)
      and FACTOR times the time steps
  dipole.py figures RUN SCENE
      the run's figures, one per line: the resonance (Hz: the lowest
      frequency where the port's reactance turns from negative to positive,
      between two port frequencies by linear interpolation), the input
      resistance there (ohm), the directivity at theta = 90 in the phi = 0
      cut at the resonance (dBi, interpolated in frequency between the two
      nearest far-field frequencies), and the largest deviation (dB) of the
      cut's |E| from cos(pi/2 cos theta) / sin theta, both normalised at
      theta = 90, over 30 .. 150 degrees at the resonance
  dipole.py impedance RUN EVERY
      the port's S11 (dB) and impedance at every EVERY-th port frequency
  dipole.py check FIGURES REFERENCE LABEL
      the figures against openEMS's (REFERENCE: resonance, resistance) and
      the closed forms: the resonance within 2 %, the resistance within
      10 %, the directivity 2.15 dBi within 0.15 dB, the pattern within
      0.3 dB; fails otherwise
  dipole.py same FIGURES_A FIGURES_B [LABEL_A LABEL_B]
      two runs' figures agree: resonance, resistance and directivity (as a
      ratio) within the relative 1e-4, the pattern deviation within 1e-4 dB
  dipole.py reference REF KEY OUT
      the line KEY of the stored openEMS figures REF (dipole.ref) as a
      figures file OUT: resonance, resistance, wall time
  dipole.py table OURS OPENEMS SECONDS LABEL
      our figures (LABEL, SECONDS of wall time) beside openEMS's and the
      closed forms, with the ratio of the run times
"""
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

# The closed forms of the half-wave dipole: 2.15 dBi at broadside, the
# pattern cos(pi/2 cos theta) / sin theta.
DIRECTIVITY_DBI = 10.0 * math.log10(1.640922)
RESONANCE_TOL = 0.02
RESISTANCE_TOL = 0.10
DIRECTIVITY_TOL = 0.15
PATTERN_TOL = 0.3


def fail(text):
    model.fail(text)


def floats(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        fail("%s holds %d bytes, not whole floats" % (path, len(data)))
    return struct.unpack(">%df" % (len(data) // 4), data)


def scene_range(scene, tag):
    """(from, to, step or None, num or None, unit) of a top-level element."""
    m = re.search(r"<%s ([^>]*)/?>" % tag, open(scene).read())
    if not m:
        fail("%s has no %s element" % (scene, tag))
    a = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
    return (float(a["from"]), float(a["to"]), float(a["step"]) if "step" in a else None,
            int(a["num"]) if "num" in a else None, int(a["unit"]))


UNIT_HZ = {0: 1.0, 1: 1e3, 2: 1e6, 3: 1e9, 4: 1e12}


def port_frequencies_of_scene(scene):
    lo, hi, step, num, unit = scene_range(scene, "PortFreqs")
    if num is None:
        num = int(math.floor((hi - lo) / step + 0.1)) + 1
    return [(lo + (hi - lo) * i / (num - 1)) * UNIT_HZ[unit] for i in range(num)]


def field_frequencies_of_scene(scene):
    lo, hi, step, _, unit = scene_range(scene, "FieldFreqs")
    out, f = [], lo
    while f <= hi + 0.5 * step:
        out.append(f * UNIT_HZ[unit])
        f += step
    return out


def port_records(run):
    """[(f, S11 in dB, Z)] of the run's one lumped port from S_para.dat (the
    S-matrix form: |S|, dB, phase, Re Z, Im Z per frequency and port)."""
    doc = model.index(run)
    fs = doc.find("FrequencySetting")
    sec = doc.find("LumpedWavePorts")
    if fs is None or sec is None or sec.find("S_para") is None:
        fail(run + "/Output_Index.oix lists no lumped port's S-parameters")
    lo, hi, step = (float(fs.get(k)) for k in ("from", "to", "step"))
    freqs = [lo + step * i for i in range(int(round((hi - lo) / step)) + 1)]
    sp = sec.find("S_para")
    if sp.get("s_parameter") != "1":
        fail(run + ": S_para.dat is not in the S-matrix form")
    v = floats(os.path.join(run, sec.get("directory"), sp.get("fileName")))
    if len(v) != 5 * len(freqs):
        fail("%s: S_para.dat holds %d floats, %d frequencies of one port wanted" % (run, len(v), len(freqs)))
    return [(f, v[5 * j + 1], complex(v[5 * j + 3], v[5 * j + 4])) for j, f in enumerate(freqs)]


def impedance(run):
    return [(f, z) for f, _, z in port_records(run)]


def impedance_table(run, every):
    print("  %10s %10s %12s %12s" % ("f (GHz)", "S11 (dB)", "Re Z (ohm)", "Im Z (ohm)"))
    for f, s11, z in port_records(run)[::every]:
        print("  %10.4f %10.3f %12.3f %12.3f" % (f * 1e-9, s11, z.real, z.imag))


def resonance(pairs):
    """(f0, R): the lowest frequency where Im Z turns from negative to
    positive, and Re Z there, both interpolated linearly."""
    for (fa, za), (fb, zb) in zip(pairs, pairs[1:]):
        if za.imag < 0.0 <= zb.imag:
            t = -za.imag / (zb.imag - za.imag)
            return fa + t * (fb - fa), za.real + t * (zb.real - za.real)
    fail("the reactance turns positive nowhere between %.4g and %.4g Hz" % (pairs[0][0], pairs[-1][0]))


def cut(run, scene):
    """[frequency][theta 0..180] -> (|E|, directivity dBi) of the phi = 0 cut
    in farfield_2d_phi.dat."""
    freqs = field_frequencies_of_scene(scene)
    doc = model.index(run)
    ff = doc.find("FarField/FarField_Freq")
    entry = ff.find("FarField_2D_phi") if ff is not None else None
    if entry is None:
        fail(run + "/Output_Index.oix lists no constant-phi far-field cut")
    v = floats(os.path.join(run, ff.get("directory"), entry.get("fileName")))
    Nt = 181
    width = len(v) // (len(freqs) * Nt)
    if width not in (21, 33) or width * len(freqs) * Nt != len(v):
        fail("%s: farfield_2d_phi.dat holds %d floats, not %d frequencies of %d directions"
             % (run, len(v), len(freqs), Nt))
    # Per direction the blocks of E_theta, E_phi and E (each N, phase,
    # directivity, its level, ...), then sense, axial ratio, tilt.
    e = 2 * (width - 3) // 3
    return freqs, [[(v[(k * Nt + t) * width + e], v[(k * Nt + t) * width + e + 3]) for t in range(Nt)]
                   for k in range(len(freqs))]


def ideal(theta):
    t = math.radians(theta)
    return math.cos(0.5 * math.pi * math.cos(t)) / math.sin(t)


def figures(run, scene):
    f0, R = resonance(impedance(run))
    freqs, rows = cut(run, scene)
    if not freqs[0] <= f0 <= freqs[-1]:
        fail("the resonance %.6g Hz lies outside the far-field frequencies %.6g .. %.6g Hz"
             % (f0, freqs[0], freqs[-1]))
    k = max(i for i in range(len(freqs) - 1) if freqs[i] <= f0) if f0 < freqs[-1] else len(freqs) - 2
    t = (f0 - freqs[k]) / (freqs[k + 1] - freqs[k])

    def at(theta, which):
        a, b = rows[k][theta][which], rows[k + 1][theta][which]
        return (1 - t) * a + t * b

    D = at(90, 1)
    worst = 0.0
    for theta in range(30, 151):
        level = 20.0 * math.log10(at(theta, 0) / at(90, 0))
        worst = max(worst, abs(level - 20.0 * math.log10(ideal(theta))))
    for x in (f0, R, D, worst):
        print("%.9e" % x)


def numbers(path):
    return model.numbers(path)


def check(path, ref, label):
    f0, R, D, worst = numbers(path)
    rf, rR = numbers(ref)[:2]
    rows = [("resonance (GHz)", f0 * 1e-9, rf * 1e-9, abs(f0 - rf) / rf, RESONANCE_TOL, "%"),
            ("resistance (ohm)", R, rR, abs(R - rR) / rR, RESISTANCE_TOL, "%"),
            ("directivity (dBi)", D, DIRECTIVITY_DBI, abs(D - DIRECTIVITY_DBI), DIRECTIVITY_TOL, "dB"),
            ("pattern, 30..150 deg", worst, 0.0, worst, PATTERN_TOL, "dB")]
    print("  %-22s %12s %12s  %s" % ("", label, "reference", "difference (bound)"))
    bad = 0
    for name, x, y, d, tol, kind in rows:
        off = d > tol
        bad += off
        if kind == "%":
            diff = "%+.3f %% (%.3g %%)" % (100 * (x - y) / y, 100 * tol)
        else:
            diff = "%.3f dB (%.3g dB)" % (d, tol)
        print("  %-22s %12.6f %12.6f  %s%s" % (name, x, y, diff, "  <- off" if off else ""))
    print("  (references: openEMS for the resonance and resistance, the half-wave dipole's 2.15 dBi and "
          "cos(pi/2 cos theta) / sin theta)")
    if bad:
        fail("%d of 4 figures of %s lie outside their bounds" % (bad, label))
    print("model: ok, the dipole's figures (%s) within their bounds" % label)


def same(a, b, la="A", lb="B"):
    x, y = numbers(a), numbers(b)
    if len(x) != 4 or len(y) != 4:
        fail("%s and %s hold %d and %d figures, 4 wanted" % (a, b, len(x), len(y)))
    diffs = [abs(x[0] - y[0]) / abs(y[0]), abs(x[1] - y[1]) / abs(y[1]),
             abs(10 ** ((x[2] - y[2]) / 10.0) - 1.0), abs(x[3] - y[3])]
    names = ["resonance", "resistance", "directivity", "pattern deviation (dB)"]
    print("  %-24s %16s %16s  difference" % ("", la, lb))
    for n, p, q, d in zip(names, x, y, diffs):
        print("  %-24s %16.9g %16.9g  %.3g%s" % (n, p, q, d, "  <- off" if d > 1e-4 else ""))
    if any(d > 1e-4 for d in diffs):
        fail("%s and %s differ by more than 1e-4" % (la, lb))
    print("model: ok, the figures of %s and %s agree within 1e-4" % (la, lb))


def reference(ref, key, out):
    for line in open(ref):
        p = line.split()
        if p and not line.startswith("#") and p[0] == key:
            open(out, "w").write("".join("%s\n" % x for x in p[1:]))
            return
    fail("%s has no line %s" % (ref, key))


def table(ours, openems, seconds, label):
    a, c = numbers(ours), numbers(openems)
    print("  %-22s %14s %12s %12s" % ("", label, "openEMS", "closed form"))
    print("  %-22s %14.6f %12.6f %12s" % ("resonance (GHz)", a[0] * 1e-9, c[0] * 1e-9, "-"))
    print("  %-22s %14.3f %12.3f %12s" % ("resistance (ohm)", a[1], c[1], "73.1"))
    print("  %-22s %14.4f %12s %12.4f" % ("directivity (dBi)", a[2], "-", DIRECTIVITY_DBI))
    print("  %-22s %14.4f %12s %12s" % ("pattern dev. (dB)", a[3], "-", "0"))
    print("  %-22s %14.1f %12.1f" % ("wall time (s)", float(seconds), c[2]))
    print("  run-time ratio ours / openEMS: %.2f" % (float(seconds) / c[2]))


def refine(scene, out, factor):
    model.refine(scene, out, factor)
    text = open(out).read()
    text = re.sub(r'distance="(\d+)"', lambda m: 'distance="%d"' % (int(m.group(1)) * factor), text)
    open(out, "w").write(text)


def main(a):
    if len(a) == 4 and a[0] == "refine":
        return refine(a[1], a[2], int(a[3]))
    if len(a) == 3 and a[0] == "figures":
        return figures(a[1], a[2])
    if len(a) == 3 and a[0] == "impedance":
        return impedance_table(a[1], int(a[2]))
    if len(a) == 4 and a[0] == "check":
        return check(a[1], a[2], a[3])
    if len(a) in (3, 5) and a[0] == "same":
        return same(a[1], a[2], *a[3:])
    if len(a) == 4 and a[0] == "reference":
        return reference(a[1], a[2], a[3])
    if len(a) == 5 and a[0] == "table":
        return table(*a[1:])
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
