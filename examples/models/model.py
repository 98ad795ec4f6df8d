#!/usr/bin/env python3
"""model.py: the figures of the example models, read through the solver's
output index (Output_Index.oix in the run's folder).

  model.py refine SCENE OUT FACTOR
      writes the scene with every mesh interval cut into FACTOR equal ones
      and FACTOR times the time steps (the solver's step shrinks with the
      cells, so the record keeps its length in time)
  model.py resonances RUN COUNT POINT_SIGNAL
      the COUNT lowest resonances of the first point monitor of the run in
      the folder RUN (point_signal finds them), one per line in Hz
  model.py compare FILE_A FILE_B TOLERANCE [LABEL_A LABEL_B]
      two lists of resonances side by side; fails unless each of A lies
      within the relative TOLERANCE of the same one of B
  model.py closer COARSE STAIR FINE
      fails unless the lowest resonance of COARSE lies closer to FINE's
      than STAIR's does
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(text):
    print("model: FAIL " + text)
    sys.exit(1)


def index(run):
    path = os.path.join(run, "Output_Index.oix")
    try:
        return ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        fail("%s: %s" % (path, e))


def mesh_lines(text):
    """The scene's mesh lines, {"x": [...], "y": [...], "z": [...]}, and
    its padding, the cell count of each face ({"X0": n, ..., "Z1": n})."""
    lines = {}
    for axis, body in re.findall(r'<MeshPoints direction="([XYZ])">(.*?)</MeshPoints>', text, re.S):
        lines[axis.lower()] = [float(v) for v in re.findall(r'<MeshPoint value="([^"]+)"/>', body)]
    pad = {face: int(d) for face, d in re.findall(r'<([XYZ][01]) [^>]*distance="(\d+)"', text)}
    return lines, pad


def padded_lines(lines, pad, axis):
    """The lines along axis with the padding cells added on both faces at
    the width of the outermost cell, as the builder pads."""
    L = lines[axis]
    low = [L[0] - (L[1] - L[0]) * i for i in range(pad[axis.upper() + "0"], 0, -1)]
    high = [L[-1] + (L[-1] - L[-2]) * i for i in range(1, pad[axis.upper() + "1"] + 1)]
    return low + L + high


def openems_port_z(fdtd, port, folder, frequencies):
    """Runs an openEMS simulation set up with one lumped port in folder
    (one thread, OPENEMS_THREADS sets another count), writes
    folder/openems.z (one line per frequency: f in Hz, Re Z, Im Z) and
    returns the port's impedances and the wall time of the run (s)."""
    import time
    import numpy as np
    os.makedirs(folder, exist_ok=True)
    start = time.time()
    fdtd.Run(folder, cleanup=True, verbose=0, numThreads=int(os.environ.get("OPENEMS_THREADS", "1")))
    wall = time.time() - start
    port.CalcPort(folder, np.array(frequencies))
    Z = port.uf_tot / port.if_tot
    with open(os.path.join(folder, "openems.z"), "w") as f:
        for fr, z in zip(frequencies, Z):
            f.write("%.9e %.9e %.9e\n" % (fr, z.real, z.imag))
    return Z, wall


def refine(scene, out, factor):
    text = open(scene).read()

    def cut(m):
        values = [float(v) for v in re.findall(r'<MeshPoint value="([^"]+)"/>', m.group(2))]
        fine = []
        for a, b in zip(values, values[1:]):
            fine += [a + (b - a) * i / factor for i in range(factor)]
        fine.append(values[-1])
        return m.group(1) + "".join('<MeshPoint value="%.6g"/>' % v for v in fine) + m.group(3)

    text, n = re.subn(r'(<MeshPoints direction="[XYZ]">)(.*?)(</MeshPoints>)', cut, text, flags=re.S)
    if n != 3:
        fail("%s: %d lists of mesh lines, 3 wanted" % (scene, n))
    text = re.sub(r'(<TimeStep enabled="1" value=")(\d+)(")',
                  lambda m: m.group(1) + str(int(m.group(2)) * factor) + m.group(3), text)
    open(out, "w").write(text)


def resonances(run, count, point_signal):
    doc = index(run)
    dt = float(doc.get("deltaTime"))
    steps = int(doc.get("timeStep"))
    points = doc.find("Field_at_Points")
    if points is None or points.find("Field_at_Point") is None:
        fail(run + "/Output_Index.oix lists no point monitor")
    record = int(points.get("distance")) // 4
    dat = os.path.join(run, points.get("directory"), points.get("fileName") + "_0_0.dat")
    info = os.path.join(run, "model.info")
    with open(info, "w") as f:
        f.write("time_step %.9e\nsteps %d\npulse_peak 4e9\nrecord_floats %d\n" % (dt, steps, record))
        for i in range(count):
            f.write("resonance %d 0 0 1e9\n" % i)
    r = subprocess.run([point_signal, "resonances", dat, info, "--count", str(count), "--tolerance", "1000"],
                       capture_output=True, text=True)
    found = [float(line.split()[2]) * 1e9 for line in r.stdout.splitlines() if line.startswith("  (")]
    if r.returncode != 0 or len(found) != count:
        fail("point_signal found no %d resonances in %s:\n%s%s" % (count, dat, r.stdout, r.stderr))
    for f in found:
        print("%.9e" % f)


def numbers(path):
    """The numbers of a file, lines starting with # left out."""
    return [float(x) for line in open(path) if not line.startswith("#") for x in line.split()]


def compare(a, b, tol, la="A", lb="B"):
    fa, fb = numbers(a), numbers(b)
    if len(fa) != len(fb) or not fa:
        fail("%s and %s hold %d and %d resonances" % (a, b, len(fa), len(fb)))
    print("  mode  %14s  %14s  difference" % (la + " (GHz)", lb + " (GHz)"))
    bad = 0
    for i, (x, y) in enumerate(zip(fa, fb)):
        d = (x - y) / y
        bad += abs(d) > tol
        print("  %4d  %14.6f  %14.6f  %+9.4f %%%s" % (i + 1, x * 1e-9, y * 1e-9, 100 * d,
                                                   "  <- off" if abs(d) > tol else ""))
    if bad:
        fail("%d of %d resonances differ by more than %.3g %%" % (bad, len(fa), 100 * tol))
    print("model: ok, %d resonances within %.3g %%" % (len(fa), 100 * tol))


def closer(coarse, stair, fine):
    c, s, f = numbers(coarse)[0], numbers(stair)[0], numbers(fine)[0]
    ec, es = (c - f) / f, (s - f) / f
    print("  lowest resonance: conformal %.6f GHz (%+.4f %%), staircase %.6f GHz (%+.4f %%), reference %.6f GHz"
          % (c * 1e-9, 100 * ec, s * 1e-9, 100 * es, f * 1e-9))
    if not abs(ec) < abs(es):
        fail("the conformal resonance is no closer to the reference than the staircase one")
    print("model: ok, the conformal cells are closer to the reference than the staircase")


def main(a):
    if len(a) == 4 and a[0] == "refine":
        return refine(a[1], a[2], int(a[3]))
    if len(a) == 4 and a[0] == "resonances":
        return resonances(a[1], int(a[2]), a[3])
    if len(a) in (4, 6) and a[0] == "compare":
        return compare(a[1], a[2], float(a[3]), *a[4:])
    if len(a) == 4 and a[0] == "closer":
        return closer(a[1], a[2], a[3])
    print(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
