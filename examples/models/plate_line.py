#!/usr/bin/env python3
"""plate_line.py: the figures of the parallel-plate line (plate_line.scn),
read through the solver's output index (Output_Index.oix in the run's
folder).

  plate_line.py load SCENE OUT R
      writes the scene with the load resistor's resistance set to R ohm
  plate_line.py s11 RUN
      |S11| of the run's lumped port, one line "FREQUENCY_HZ |S11|" per
      frequency of the index's FrequencySetting, from the S_para file the
      index's LumpedWavePorts section names
  plate_line.py table R OURS REFERENCE TOLERANCE
      OURS (an s11 file) beside the closed form |R - Z0| / (R + Z0) of the
      line and beside the openEMS figures for R in REFERENCE (lines
      "R FREQUENCY_HZ |S11|"); fails unless both differences stay within
      TOLERANCE at every frequency
  plate_line.py times TIMES REFERENCE [SUFFIX]
      the wall-clock seconds of the runs (TIMES: lines "RUN SECONDS" as
      plate_line.sh writes them, RUN = "R25" ... plus SUFFIX) beside
      openEMS's ("# time R SECONDS" lines of REFERENCE) and their ratio
  plate_line.py same A B TOLERANCE [LABEL_A LABEL_B]
      two s11 files side by side; fails unless each |S11| of A lies within
      TOLERANCE of B's at the same frequency
"""
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

# The line's cross-section (plate_line.scn) and the solver's constants:
# Z0 = eta0 h / w of the TEM wave between the plates and the PMC walls.
GAP = 0.13272e-3
WIDTH = 1.0e-3
EPS0 = 8.854817187e-12
MU0 = 1.256637016e-6
Z0 = math.sqrt(MU0 / EPS0) * GAP / WIDTH


def fail(text):
    print("model: FAIL " + text)
    sys.exit(1)


def load(scene, out, ohms):
    text = open(scene).read()
    text, n = re.subn(r'(<Resistor direction="2"><Resistance value=")[^"]*(")',
                      lambda m: m.group(1) + "%g" % ohms + m.group(2), text)
    if n != 1:
        fail("%s: %d load resistors, 1 wanted" % (scene, n))
    open(out, "w").write(text)


def s11(run):
    path = os.path.join(run, "Output_Index.oix")
    try:
        doc = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        fail("%s: %s" % (path, e))
    band = doc.find("FrequencySetting")
    ports = doc.find("LumpedWavePorts")
    sp = ports.find("S_para") if ports is not None else None
    if band is None or sp is None or sp.get("s_parameter") != "1":
        fail(path + " lists no S-matrix S_para file")
    lo, hi, step = (float(band.get(k)) for k in ("from", "to", "step"))
    count = int(round((hi - lo) / step)) + 1
    nports = len(ports.findall("LumpedWavePort"))
    name = os.path.join(run, ports.get("directory"), sp.get("fileName"))
    data = open(name, "rb").read()
    # Per frequency and port five floats: |S|, dB, phase, Re Z, Im Z.
    if len(data) < 20 * count * nports:
        fail("%s holds %d bytes, less than one record of %d frequencies and %d ports"
             % (name, len(data), count, nports))
    v = struct.unpack(">%df" % (5 * count * nports), data[:20 * count * nports])
    for j in range(count):
        print("%.6e %.7f" % (lo + j * step, v[5 * j * nports]))


def pairs(path):
    return [tuple(float(x) for x in line.split()) for line in open(path) if line.strip() and not line.startswith("#")]


def table(ohms, ours, reference, tol):
    mine = pairs(ours)
    ref = {round(f): s for r, f, s in pairs(reference) if r == ohms}
    closed = abs(ohms - Z0) / (ohms + Z0)
    print("  R = %g ohm, Z0 = %.4f ohm: closed form |S11| = %.6f" % (ohms, Z0, closed))
    print("  %9s  %10s  %10s  %10s  %10s" % ("f (GHz)", "ours", "- closed", "openEMS", "- openEMS"))
    bad = 0
    worst = [0.0, 0.0]
    for f, s in mine:
        if round(f) not in ref:
            fail("%s holds no figure for %g ohm at %g Hz" % (reference, ohms, f))
        o = ref[round(f)]
        off = abs(s - closed) > tol or abs(s - o) > tol
        bad += off
        worst = [max(worst[0], abs(s - closed)), max(worst[1], abs(s - o))]
        print("  %9.3f  %10.6f  %+10.6f  %10.6f  %+10.6f%s" % (f * 1e-9, s, s - closed, o, s - o,
                                                           "  <- off" if off else ""))
    if not mine:
        fail(ours + " holds no figure")
    if bad:
        fail("%d of %d frequencies differ by more than %g" % (bad, len(mine), tol))
    print("model: ok, R = %g ohm: |S11| within %.4f of the closed form and %.4f of openEMS (bound %g)"
          % (ohms, worst[0], worst[1], tol))


def same(a, b, tol, la="A", lb="B"):
    fa, fb = pairs(a), pairs(b)
    if len(fa) != len(fb) or not fa:
        fail("%s and %s hold %d and %d figures" % (a, b, len(fa), len(fb)))
    worst = 0.0
    for (f, x), (g, y) in zip(fa, fb):
        if f != g:
            fail("%s and %s differ in their frequencies (%g and %g Hz)" % (a, b, f, g))
        worst = max(worst, abs(x - y))
    if worst > tol:
        fail("|S11| of %s and %s differ by up to %.3g, more than %g" % (la, lb, worst, tol))
    print("model: ok, |S11| of %s and %s within %.3g over %d frequencies (bound %g)" % (la, lb, worst, len(fa), tol))


def times(ours, reference, suffix=""):
    mine = dict(line.split() for line in open(ours) if line.strip())
    ref = [line.split()[2:] for line in open(reference) if line.startswith("# time ")]
    print("  %7s  %12s  %12s  %8s" % ("R (ohm)", "ours (s)", "openEMS (s)", "ratio"))
    for r, seconds in ref:
        key = "R%g%s" % (float(r), suffix)
        if key in mine:
            a, b = float(mine[key]), float(seconds)
            print("  %7g  %12.3f  %12.3f  %8.1f" % (float(r), a, b, a / b))


def main(a):
    if len(a) in (3, 4) and a[0] == "times":
        return times(*a[1:])
    if len(a) == 4 and a[0] == "load":
        return load(a[1], a[2], float(a[3]))
    if len(a) == 2 and a[0] == "s11":
        return s11(a[1])
    if len(a) == 5 and a[0] == "table":
        return table(float(a[1]), a[2], a[3], float(a[4]))
    if len(a) in (4, 6) and a[0] == "same":
        return same(a[1], a[2], float(a[3]), *a[4:])
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
