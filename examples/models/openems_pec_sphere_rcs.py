#!/usr/bin/python3
"""openems_pec_sphere_rcs.py FOLDER [STEP_MM [THREADS]]: the independent reference of
pec_sphere_rcs.scn.  openEMS (the Debian packages openems and
python3-openems, run with the system's /usr/bin/python3) time-steps the same
perfectly conducting sphere of radius 10 mm at the origin on the same mesh
lines: every 1 mm from -26 to 26 mm (the scene's lines from -12 to 12 mm,
six cells of padding and the 8-cell absorbing layer, openEMS's "PML_8",
which takes the outer 8 cells of the mesh).  A plane wave from +z (E along
x, travelling along -z) over the total-field box of +-13 mm, a Gaussian
pulse over 0 .. 20 GHz, and the near-to-far-field box at +-16 mm: where the
builder puts the plane-wave and Huygens boxes.  openEMS models the sphere
by its own cell rules (the edges inside the metal).  Prints the monostatic
cross-section (theta 0, dBsm) at 5 and 10 GHz as "frequency dBsm" lines,
the layout of pec_sphere_rcs.ref, and the run time.  STEP_MM (default 1)
cuts the same extent into finer lines (0.5: a finer reference, the
absorbing layer then 8 cells of 0.5 mm behind the same 6 mm of padding);
THREADS (default: openEMS's choice) the engine's threads.
"""
import os
import sys
import time

import numpy as np
from CSXCAD import ContinuousStructure
from openEMS import openEMS
from openEMS.physical_constants import Z0
from openEMS.ports import UI_data

folder = os.path.abspath(sys.argv[1])
step = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
threads = int(sys.argv[3]) if len(sys.argv) > 3 else 0
freqs = [5e9, 10e9]

fdtd = openEMS(EndCriteria=1e-5)
fdtd.SetGaussExcite(10e9, 10e9)
fdtd.SetBoundaryCond(["PML_8"] * 6)
csx = ContinuousStructure()
fdtd.SetCSX(csx)
grid = csx.GetGrid()
grid.SetDeltaUnit(1e-3)
for name in "xyz":
    edge = 18.0 + 8 * step
    n = int(round(2 * edge / step))
    grid.AddLine(name, [-edge + i * step for i in range(n + 1)])
csx.AddMetal("sphere").AddSphere(priority=10, center=[0, 0, 0], radius=10)
wave = csx.AddExcitation("plane_wave", exc_type=10, exc_val=[1, 0, 0])
wave.SetPropagationDir([0, 0, -1])
wave.SetFrequency(10e9)
wave.AddBox([-13, -13, -13], [13, 13, 13])
nf2ff = fdtd.CreateNF2FFBox(start=[-16, -16, -16], stop=[16, 16, 16])
os.makedirs(folder, exist_ok=True)
start = time.time()
fdtd.Run(folder, cleanup=True, verbose=0, numThreads=threads)
seconds = time.time() - start

incident = UI_data(["et"], folder, freq=freqs)
density = 0.5 / Z0 * np.abs(np.array(incident.ui_f_val[0])) ** 2
far = nf2ff.CalcNF2FF(folder, freqs, [0.0], [0.0])
for k, f in enumerate(freqs):
    sigma = 4.0 * np.pi * far.P_rad[k][0][0] / density[k]
    print("%.6e %.5f" % (f, 10.0 * np.log10(sigma)))
print("# openEMS run time %.2f s" % seconds)
