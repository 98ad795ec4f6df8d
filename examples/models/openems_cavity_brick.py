#!/usr/bin/python3
"""openems_cavity_brick.py FOLDER [STEP_MM] [NS]: the independent reference of
cavity_brick.scn.  openEMS (the Debian packages openems and python3-openems,
run with the system's /usr/bin/python3) time-steps the same cavity: PEC
walls, the brick of permittivity 4 at the same place, a soft E source on
the feed's line and three voltage probes (x, y, z, 1 mm long) centred on
the point monitor.  Its mesh has lines every STEP_MM (default 0.5) and on
all six faces of the brick, so the brick's faces lie on mesh lines and
openEMS's cell averaging models them exactly.  The record (NS nanoseconds,
default 40) is written in the point-monitor layout (three big-endian floats
per step) as FOLDER/openems_point.dat with FOLDER/openems.info, ready for
point_signal resonances.
"""
import os
import struct
import sys

import numpy as np
from CSXCAD import ContinuousStructure
from openEMS import openEMS

folder = os.path.abspath(sys.argv[1])
step = float(sys.argv[2]) if len(sys.argv) > 2 else 0.5
length = float(sys.argv[3]) if len(sys.argv) > 3 else 40.0
box = (20.0, 24.0, 28.0)
lo, hi = (5.3, 6.7, 8.4), (14.7, 17.3, 19.7)
if os.environ.get("BRICK"):  # another brick, "x0 y0 z0 x1 y1 z1" in mm
    v = [float(x) for x in os.environ["BRICK"].split()]
    lo, hi = tuple(v[:3]), tuple(v[3:])

fdtd = openEMS(NrTS=10 ** 7, EndCriteria=0)
fdtd.SetGaussExcite(10e9, 10e9)
fdtd.SetBoundaryCond([0, 0, 0, 0, 0, 0])
csx = ContinuousStructure()
fdtd.SetCSX(csx)
grid = csx.GetGrid()
grid.SetDeltaUnit(1e-3)
for a, name in enumerate("xyz"):
    faces = [lo[a], hi[a]]
    n = int(round(box[a] / step))
    lines = [i * step for i in range(n + 1) if all(abs(i * step - f) > 0.3 * step for f in faces)]
    grid.AddLine(name, sorted(lines + faces))
brick = csx.AddMaterial("brick", epsilon=4.0)
brick.AddBox(list(lo), list(hi), priority=10)
source = csx.AddExcitation("feed", exc_type=0, exc_val=[0, 0, 1])
source.AddBox([3, 3, 4], [3, 3, 8])
centre = (17.0, 20.0, 23.0)
for a, name in enumerate("xyz"):
    p, q = list(centre), list(centre)
    p[a] -= 0.5
    q[a] += 0.5
    csx.AddProbe("u" + name, p_type=0).AddBox(p, q)

# openEMS stops at NrTS; the time step comes from its mesh, so the count of
# steps for NS nanoseconds is found after a first set-up: run with a count
# from the Courant limit of the smallest cell (openEMS's own step is never
# longer).
c0 = 299792458.0
dmin = min(np.min(np.diff(grid.GetLines(n))) for n in "xyz") * 1e-3
dt_guess = dmin / (c0 * np.sqrt(3.0))
fdtd.SetNumberOfTimeSteps(int(length * 1e-9 / dt_guess) + 1)
os.makedirs(folder, exist_ok=True)
fdtd.Run(folder, cleanup=True, verbose=0)

cols = [np.loadtxt(os.path.join(folder, "u" + n), comments="%") for n in "xyz"]
t = cols[0][:, 0]
steps = min(len(c) for c in cols)
keep = t <= length * 1e-9
steps = min(steps, int(np.count_nonzero(keep)))
dt = float(np.median(np.diff(t[:steps])))
with open(os.path.join(folder, "openems_point.dat"), "wb") as f:
    for s in range(steps):
        f.write(struct.pack(">3f", *(float(c[s, 1]) for c in cols)))
with open(os.path.join(folder, "openems.info"), "w") as f:
    f.write("time_step %.9e\nsteps %d\npulse_peak 4e9\nrecord_floats 3\n" % (dt, steps))
print("openems_cavity_brick: %d steps of %.4g s in %s/openems_point.dat" % (steps, dt, folder))
