#!/usr/bin/env python3
"""wire.py: the feed figures of a wire antenna fed by a lumped port (the
wire scenes wire_mono.scn, wire_hook.scn, wire_dipole.scn here, the small
ones of tests/e2e/wire_scene.py), read through the solver's output index.

  wire.py balance RUN SCENE
      at every far-field frequency of SCENE: the radiated over the accepted
      power (farfield_Power_Radiation / farfield_Power_Accepted) within 2 %
      of 1 (the wires are lossless), and Re Z of the port, at the port
      frequency equal to it, above 0
  wire.py current RUN SCENE TOL
      at every far-field frequency: the spectrum of the port's current
      (Voltage_Current_0_0.dat) against the wire's current next to the port
      (extrapolated from the run's two current probes, current_0_0.dat):
      |I_port / I_wire| within TOL of 1 and the two in phase or in
      anti-phase within 3 degrees
  wire.py compare RUN SCENE OPENEMS_Z TOL
      at every far-field frequency Re Z of the port within the relative TOL
      of openEMS's (OPENEMS_Z: the lines "f Re Z Im Z" of openems_wire.py)
  wire.py table LABEL RUN SCENE [OPENEMS_Z]
      one line per far-field frequency: Z and P_rad / P_acc, and openEMS's Z
"""
import cmath
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dipole import floats  # noqa: E402
from model import index  # noqa: E402

BALANCE_TOL = 0.02
PHASE_TOL_DEG = 3.0


def fail(text):
    print("wire: FAIL " + text)
    sys.exit(1)


def sweep(scene, tag):
    text = open(scene).read()
    m = re.search(r'<%s from="([^"]+)" to="([^"]+)" (step|num)="([^"]+)" unit="3"/>' % tag, text)
    if not m:
        fail("%s has no %s in GHz" % (scene, tag))
    lo, hi, kind, v = float(m.group(1)), float(m.group(2)), m.group(3), float(m.group(4))
    n = int(round((hi - lo) / v)) + 1 if kind == "step" else int(v)
    step = v if kind == "step" else (hi - lo) / (n - 1)
    return [1e9 * (lo + step * i) for i in range(n)]


def impedances(run, scene):
    """{port frequency: Z} from S_para.dat (S-matrix form, one port)."""
    doc = index(run)
    sec = doc.find("LumpedWavePorts")
    sp = sec.find("S_para") if sec is not None else None
    if sp is None or sp.get("s_parameter") != "1":
        fail(run + ": no lumped port S-parameters in the S-matrix form")
    v = floats(os.path.join(run, sec.get("directory"), sp.get("fileName")))
    freqs = sweep(scene, "PortFreqs")
    if len(v) != 5 * len(freqs):
        fail("%s: S_para.dat holds %d floats, %d frequencies of one port wanted" % (run, len(v), len(freqs)))
    return {f: complex(v[5 * j + 3], v[5 * j + 4]) for j, f in enumerate(freqs)}


def powers(run):
    ff = index(run).find("FarField/FarField_Freq")
    if ff is None:
        fail(run + "/Output_Index.oix lists no far field")
    folder = os.path.join(run, ff.get("directory"))
    return (floats(os.path.join(folder, "farfield_Power_Radiation.dat")),
            floats(os.path.join(folder, "farfield_Power_Accepted.dat")))


def at(table, f):
    key = min(table, key=lambda g: abs(g - f))
    if abs(key - f) > 1e-6 * f:
        fail("no port frequency at %.6g Hz" % f)
    return table[key]


def figures(run, scene):
    z = impedances(run, scene)
    prad, pacc = powers(run)
    fields = sweep(scene, "FieldFreqs")
    if len(prad) != len(fields) or len(pacc) != len(fields):
        fail("%s: %d and %d power records for %d far-field frequencies" % (run, len(prad), len(pacc), len(fields)))
    return [(f, at(z, f), prad[k], pacc[k]) for k, f in enumerate(fields)]


def balance(run, scene):
    bad = []
    for f, z, prad, pacc in figures(run, scene):
        ratio = prad / pacc if pacc != 0 else float("inf")
        print("wire: %s at %.3f GHz: Z = %.2f %+.2fj ohm, P_rad / P_acc = %.4f"
              % (run, f * 1e-9, z.real, z.imag, ratio))
        if not z.real > 0.0:
            bad.append("Re Z %.3g ohm at %.3f GHz is not positive" % (z.real, f * 1e-9))
        if not abs(ratio - 1.0) <= BALANCE_TOL:
            bad.append("P_rad / P_acc %.4f at %.3f GHz is not within %g of 1" % (ratio, f * 1e-9, BALANCE_TOL))
    if bad:
        fail(run + ": " + "; ".join(bad))
    print("wire: ok (%s: the power balance)" % run)


def dft(x, f, dt):
    w = -2.0 * math.pi * f * dt
    return sum(v * cmath.exp(1j * w * (k + 0.5)) for k, v in enumerate(x))


def current(run, scene, tol):
    """The port's current against the wire's next to it: the run's two
    probes lie one and two cells (width h) beyond the node where the wire
    leaves the port, the centre of the port's edge half a cell before it
    (the wire's path turns at the node, its length counts on): the probes'
    spectra extrapolated linearly to there, I1 + (I1 - I2) 3 / 2."""
    doc = index(run)
    dt = float(doc.get("deltaTime"))
    sec = doc.find("LumpedWavePorts")
    vi = floats(os.path.join(run, sec.get("directory"), "Voltage_Current_0_0.dat"))
    probes = floats(os.path.join(run, "Output", "Current", "current_0_0.dat"))
    port = vi[1::2]
    if 2 * len(port) != len(probes):
        fail("%s: %d port current samples, %d samples of two probes" % (run, len(port), len(probes)))
    bad = []
    for f in sweep(scene, "FieldFreqs"):
        near, far = dft(probes[0::2], f, dt), dft(probes[1::2], f, dt)
        r = dft(port, f, dt) / (near + 1.5 * (near - far))
        phase = math.degrees(cmath.phase(r))
        off = min(abs(phase), 180.0 - abs(phase))
        print("wire: %s at %.3f GHz: |I_port / I_wire| = %.4f, phase %.2f deg (|I_port / I_probe1| = %.4f)"
              % (run, f * 1e-9, abs(r), phase, abs(dft(port, f, dt) / near)))
        if not abs(abs(r) - 1.0) <= tol:
            bad.append("|I_port / I_wire| %.4f at %.3f GHz is not within %g of 1" % (abs(r), f * 1e-9, tol))
        if not off <= PHASE_TOL_DEG:
            bad.append("the currents are %.2f degrees apart at %.3f GHz" % (off, f * 1e-9))
    if bad:
        fail(run + ": " + "; ".join(bad))
    print("wire: ok (%s: the port's current is the wire's)" % run)


def openems(path):
    table = {}
    for line in open(path):
        f, re_z, im_z = (float(v) for v in line.split())
        table[f] = complex(re_z, im_z)
    return table


def compare(run, scene, path, tol):
    ref = openems(path)
    bad = []
    for f, z, _, _ in figures(run, scene):
        r = at(ref, f)
        d = (z.real - r.real) / r.real
        print("wire: %s at %.3f GHz: Re Z %.2f ohm, openEMS %.2f ohm (%+.2f %%)" % (run, f * 1e-9, z.real, r.real, 100 * d))
        if not abs(d) <= tol:
            bad.append("Re Z %.2f ohm at %.3f GHz is not within %g of openEMS's %.2f ohm" % (z.real, f * 1e-9, tol, r.real))
    if bad:
        fail(run + ": " + "; ".join(bad))
    print("wire: ok (%s: Re Z against openEMS)" % run)


def table(label, run, scene, path=None):
    ref = openems(path) if path else {}
    for f, z, prad, pacc in figures(run, scene):
        line = "  %-12s %6.3f GHz  Z = %7.2f %+7.2fj ohm  P_rad / P_acc = %7.4f" % (
            label, f * 1e-9, z.real, z.imag, prad / pacc if pacc else float("inf"))
        if ref:
            r = at(ref, f)
            line += "   openEMS Z = %7.2f %+7.2fj ohm" % (r.real, r.imag)
        print(line)


def main(argv):
    if len(argv) == 4 and argv[1] == "balance":
        balance(argv[2], argv[3])
    elif len(argv) == 5 and argv[1] == "current":
        current(argv[2], argv[3], float(argv[4]))
    elif len(argv) == 6 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4], float(argv[5]))
    elif len(argv) in (5, 6) and argv[1] == "table":
        table(*argv[2:])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
