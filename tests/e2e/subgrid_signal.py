"""Ez at the first point monitor of a solver run, its DFT and its peaks (the
sub-grid end-to-end runs)."""
import cmath, math, os, struct, xml.etree.ElementTree as ET


def ez(run):
    doc = ET.parse(run + "/Output_Index.oix").getroot()
    d = doc.find("Field_at_Points")
    rec = int(d.get("distance")) // 4
    b = open(os.path.join(run, d.get("directory"), d.get("fileName") + "_0_0.dat"), "rb").read()
    v = struct.unpack(">%df" % (len(b) // 4), b)
    return float(doc.get("deltaTime")), [v[i + 2] for i in range(0, len(v) - rec + 1, rec)]


def dft(run, f):
    dt, x = ez(run)
    z, p, s = cmath.exp(-2j * math.pi * f * dt), 1, 0
    for v in x:
        s += v * p; p *= z
    return s * dt


def peak(run, lo, hi):
    """The strongest frequency in [lo, hi] (81 samples, then the step halved
    12 times around the best) and the DFT there."""
    best = max((abs(dft(run, lo + k * (hi - lo) / 80)), lo + k * (hi - lo) / 80) for k in range(81))
    f, step = best[1], (hi - lo) / 80
    for _ in range(12):
        step /= 2
        f = max((f - step, f, f + step), key=lambda g: abs(dft(run, g)))
    return f, dft(run, f)
