#!/usr/bin/python3
"""openems_plate_line.py FOLDER [R ...]: the independent reference of
plate_line.scn.  openEMS (the Debian packages openems and python3-openems,
run with the system's /usr/bin/python3, one thread) time-steps the same
line: PEC faces z = 0 and z = 0.13272 mm, PMC walls at the ends x = 0,
30 mm and the sides y = 0, 1 mm, the scene's mesh lines inside the walls
(0.5 mm along x and y, two cells across the gap along z), a 50 ohm lumped
port on the edge across the gap at (0.5, 0.5) mm and a lumped resistor R on
the edge at (29.5, 0.5) mm, a Gaussian pulse over 0 .. 3 GHz.  openEMS's
pulse of that band lasts 1.9 ns, twice the solver's, so it runs 40000
steps (8.7 ns) instead of the scene's 10000 (2.2 ns), which cut its record
short.  REFINE=N cuts every interval into N, as "model.py refine" does to
the scene, and takes N times the steps.  For each R (default 25 50 100) it
prints the lines "R FREQUENCY_HZ |S11|" at 0.1, 0.2 .. 3 GHz (the layout of
plate_line.ref) and the wall-clock seconds of the run as
"# time R SECONDS"; the same lines go to FOLDER/openems_s11.txt
(openEMS's own messages do not).
"""
import os
import sys
import time

import numpy as np
from CSXCAD import ContinuousStructure
from openEMS import openEMS

# The packaged openEMS ports module still names np.float, which newer numpy
# dropped.
if "float" not in np.__dict__:
    np.float = float

folder = os.path.abspath(sys.argv[1])
loads = [float(r) for r in sys.argv[2:]] or [25.0, 50.0, 100.0]
refine = int(os.environ.get("REFINE", "1"))
length, width, gap = 30.0, 1.0, 0.13272
freqs = np.arange(1, 31) * 1e8
step = 0.5 / refine


def walled(size):
    # openEMS's PMC face lies half way between its first two lines (where
    # its tangential H sits), the solver's on the outer line itself: the
    # outer lines here sit one cell outside the walls 0 and SIZE, so that
    # openEMS's faces fall on the walls, and every line inside is one of
    # the scene's.
    n = int(round(size / step))
    return [-step] + [i * step for i in range(1, n)] + [size + step]


out = []


def emit(line):
    out.append(line)
    print(line)
    sys.stdout.flush()


emit("# |S11| of plate_line.scn by openEMS (openems_plate_line.py, lines every %g mm, "
     "%d steps)" % (step, 40000 * refine))
for R in loads:
    fdtd = openEMS(NrTS=40000 * refine, EndCriteria=0)
    fdtd.SetGaussExcite(1.5e9, 1.5e9)
    # x-, x+, y-, y+: PMC (1); z-, z+: PEC (0).
    fdtd.SetBoundaryCond([1, 1, 1, 1, 0, 0])
    csx = ContinuousStructure()
    fdtd.SetCSX(csx)
    grid = csx.GetGrid()
    grid.SetDeltaUnit(1e-3)
    grid.AddLine("x", walled(length))
    grid.AddLine("y", walled(width))
    grid.AddLine("z", [gap * i / (2 * refine) for i in range(2 * refine + 1)])
    port = fdtd.AddLumpedPort(1, 50.0, [0.5, 0.5, 0.0], [0.5, 0.5, gap], "z", excite=1.0)
    load = csx.AddLumpedElement("load", ny="z", caps=True, R=R)
    load.AddBox([29.5, 0.5, 0.0], [29.5, 0.5, gap])
    run = os.path.join(folder, "R%g" % R)
    os.makedirs(run, exist_ok=True)
    start = time.time()
    fdtd.Run(run, cleanup=True, verbose=0, numThreads=1)
    seconds = time.time() - start
    port.CalcPort(run, freqs, ref_impedance=50.0)
    s11 = np.abs(port.uf_ref / port.uf_inc)
    for f, s in zip(freqs, s11):
        emit("%g %.4e %.7f" % (R, f, s))
    emit("# time %g %.3f" % (R, seconds))
with open(os.path.join(folder, "openems_s11.txt"), "w") as f:
    f.write("\n".join(out) + "\n")
