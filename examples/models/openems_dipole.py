#!/usr/bin/python3
"""openems_dipole.py SCENE FOLDER: the independent reference of dipole.scn.
openEMS (the Debian packages openems and python3-openems, run with the
system's /usr/bin/python3) time-steps the same dipole: its mesh lines are
the scene's, with the scene's padding cells added on every face at the
width of the outermost cell (as the builder pads a uniform mesh), an
8-layer PML in the outer cells of every face, the two PEC wires on the line
x = y = 0 from the gap (z = +-2.5 mm) to z = +-77.5 mm, and a 50 ohm
lumped port on the gap, excited by a Gaussian pulse over 0 .. 2 GHz.  The
run ends when the energy has fallen by 50 dB.  Writes FOLDER/openems.z (one
line per port frequency of the scene: f in Hz, Re Z, Im Z) and
FOLDER/openems.figures: the resonance (Hz) and the input resistance there
(ohm) as dipole.py finds them, then the wall time of the run (s).  The
run takes one thread (OPENEMS_THREADS sets another count).
"""
import os
import sys

import numpy as np
from CSXCAD import ContinuousStructure
from openEMS import openEMS

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dipole  # noqa: E402
import model  # noqa: E402

# The packaged openEMS.ports still names numpy's old scalar aliases.
for alias, kind in (("float", float), ("int", int), ("complex", complex)):
    if alias not in np.__dict__:
        setattr(np, alias, kind)

scene, folder = sys.argv[1], os.path.abspath(sys.argv[2])
text = open(scene).read()
lines, pad = model.mesh_lines(text)
frequencies = dipole.port_frequencies_of_scene(scene)

fdtd = openEMS(EndCriteria=1e-5)
fdtd.SetGaussExcite(1e9, 1e9)
fdtd.SetBoundaryCond(["PML_8"] * 6)
csx = ContinuousStructure()
fdtd.SetCSX(csx)
grid = csx.GetGrid()
grid.SetDeltaUnit(1e-3)
for axis in "xyz":
    grid.AddLine(axis, model.padded_lines(lines, pad, axis))
wire = csx.AddMetal("wire")
wire.AddBox([0, 0, 2.5], [0, 0, 77.5], priority=10)
wire.AddBox([0, 0, -77.5], [0, 0, -2.5], priority=10)
port = fdtd.AddLumpedPort(1, 50.0, [0, 0, -2.5], [0, 0, 2.5], "z", excite=1.0, priority=5)

Z, wall = model.openems_port_z(fdtd, port, folder, frequencies)
f0, R = dipole.resonance(list(zip(frequencies, Z)))
with open(os.path.join(folder, "openems.figures"), "w") as f:
    f.write("%.9e\n%.9e\n%.3f\n" % (f0, R, wall))
print("openems_dipole: resonance %.6f GHz, R %.3f ohm, %.1f s in %s" % (f0 * 1e-9, R, wall, folder))
