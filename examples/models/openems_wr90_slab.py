#!/usr/bin/python3
"""openems_wr90_slab.py FOLDER [REFINE]: the independent reference of
wr90_slab.scn.  openEMS (the Debian packages openems and python3-openems,
run with the system's /usr/bin/python3) time-steps the same WR-90 guide
(22.86 x 10.16 mm, PEC walls) with the slab of permittivity 2.2 over
35 <= x <= 45 mm, on the same mesh lines (1 mm along x, 22 cells along y,
10 along z; REFINE (default 1) cuts every cell into that many), the slab's
faces on lines.  Two rectangular TE10 waveguide ports, the feed excited
with a Gaussian pulse over the scene's band (10 GHz +- 3 GHz at -20 dB);
the guide runs on 12 mm beyond both ends of the scene's guide into 8-cell
PML layers (openEMS's ports are not terminated themselves).  Prints
"f |S11| |S21|" for 8 .. 12 GHz in 0.2 GHz steps and the run time, and
writes them to FOLDER/openems.s (wr90_slab.ref holds this table).
"""
import os
import sys
import time

import numpy as np

np.float = float  # the installed openEMS port code still names np.float
from CSXCAD import ContinuousStructure  # noqa: E402
from openEMS import openEMS  # noqa: E402

folder = os.path.abspath(sys.argv[1])
refine = int(sys.argv[2]) if len(sys.argv) > 2 else 1
a, b = 22.86, 10.16
fdtd = openEMS(NrTS=200000, EndCriteria=1e-5)
fdtd.SetGaussExcite(10e9, 3e9)
fdtd.SetBoundaryCond([3, 3, 0, 0, 0, 0])  # PML_8 at both x ends, PEC walls
csx = ContinuousStructure()
fdtd.SetCSX(csx)
grid = csx.GetGrid()
grid.SetDeltaUnit(1e-3)
n = refine
grid.AddLine("x", [-12 + i / n for i in range(104 * n + 1)])
grid.AddLine("y", [a * i / (22 * n) for i in range(22 * n + 1)])
grid.AddLine("z", [b * i / (10 * n) for i in range(10 * n + 1)])
slab = csx.AddMaterial("slab", epsilon=2.2)
slab.AddBox([35, 0, 0], [45, a, b], priority=10)
# The feed excites on x = -2 and measures on x = 3; the second port
# measures on x = 77 (its box reaches to x = 82).
ports = [fdtd.AddRectWaveGuidePort(0, [-2, 0, 0], [3, a, b], "x", a * 1e-3, b * 1e-3, "TE10", 1),
         fdtd.AddRectWaveGuidePort(1, [82, 0, 0], [77, a, b], "x", a * 1e-3, b * 1e-3, "TE10")]
os.makedirs(folder, exist_ok=True)
start = time.time()
fdtd.Run(folder, cleanup=True, verbose=0, numThreads=int(os.environ.get("OPENEMS_THREADS", "1")))
seconds = time.time() - start
freqs = np.array([8e9 + 0.2e9 * i for i in range(21)])
for p in ports:
    p.CalcPort(folder, freqs)
s11 = np.abs(ports[0].uf_ref / ports[0].uf_inc)
s21 = np.abs(ports[1].uf_ref / ports[0].uf_inc)
lines = ["# |S11| and |S21| of wr90_slab.scn by openEMS (openems_wr90_slab.py, refine %d)" % refine]
lines += ["%.3f %.6f %.6f" % (f * 1e-9, x, y) for f, x, y in zip(freqs, s11, s21)]
lines.append("# openems_seconds %.2f" % seconds)
with open(os.path.join(folder, "openems.s"), "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
