#!/usr/bin/python3
"""openems_wire.py SCENE FOLDER: the independent reference of a wire scene
(wire_mono.scn, wire_hook.scn, wire_dipole.scn).  openEMS (the Debian
packages openems and python3-openems, run with the system's
/usr/bin/python3) time-steps the same antenna on the same cells: its mesh
lines are the scene's, with the scene's padding cells added on every face
at the width of the outermost cell (as the builder pads), an 8-layer PML in
the outer cells of every face, the scene's PEC lines (CreateLine, each
straight piece as a metal line on the mesh edges, its ends moved onto the
mesh lines within a micrometre: openEMS leaves out a line of no thickness
that lies just beside a mesh line), its PEC disc (CreateRound,
a polygon of 720 corners in its plane) and its lumped port (CreateLine of
the LumpedPort model: resistance and direction from the scene), excited by
a Gaussian pulse over the scene's Min .. Max frequencies.  The run ends when
the energy has fallen by 50 dB.  Writes FOLDER/openems.z: one line per port
frequency of the scene (f in Hz, Re Z, Im Z), then prints the wall time.
The run takes one thread (OPENEMS_THREADS sets another count).
"""
import math
import os
import re
import sys

import numpy as np
from CSXCAD import ContinuousStructure
from openEMS import openEMS

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

# The packaged openEMS.ports still names numpy's old scalar aliases.
for alias, kind in (("float", float), ("int", int), ("complex", complex)):
    if alias not in np.__dict__:
        setattr(np, alias, kind)

GHZ = 1e9


def attrs(text):
    return dict(re.findall(r'(\w+)="([^"]*)"', text))


def main(scene, folder):
    text = open(scene).read()
    lines, pad = model.mesh_lines(text)
    fmin = float(attrs(re.search(r"<Min ([^>]*)/>", text).group(1))["value"]) * GHZ
    fmax = float(attrs(re.search(r"<Max ([^>]*)/>", text).group(1))["value"]) * GHZ
    pf = attrs(re.search(r"<PortFreqs ([^>]*)/>", text).group(1))
    lo, hi, num = float(pf["from"]) * GHZ, float(pf["to"]) * GHZ, int(pf["num"])
    frequencies = [lo + (hi - lo) * i / (num - 1) for i in range(num)]

    # Models: name -> (kind, operation id, resistance); operations by id.
    models = {}
    for m in re.finditer(r'<Single ([^>]*)>(.*?)</Single>', text, re.S):
        a, body = attrs(m.group(1)), m.group(2)
        op = int(re.search(r'<Operation id="(\d+)"/>', body).group(1))
        if a.get("pec") == "1":
            models[op] = ("pec", None)
        elif "<LumpedPort" in body:
            r = float(attrs(re.search(r"<Resistance ([^>]*)/>", body).group(1))["value"])
            models[op] = ("port", r)
    operations = {}
    for m in re.finditer(r'<Operation name="(\w+)" id="(\d+)"([^>]*)>(.*?)</Operation>', text, re.S):
        name, oid, body = m.group(1), int(m.group(2)), m.group(4)
        pts = [(float(p["x"]), float(p["y"]), float(p["z"]))
               for p in map(attrs, re.findall(r"<Position ([^>]*)/>", body))]
        extra = {}
        if name == "CreateRound":
            extra["radius"] = float(attrs(re.search(r"<Radius ([^>]*)/>", body).group(1))["value"])
            c = attrs(re.search(r"<Center ([^>]*)/>", body).group(1))
            extra["centre"] = (float(c["x"]), float(c["y"]), float(c["z"]))
            extra["axis"] = int(attrs(m.group(3)).get("axis", "2"))
        operations[oid] = (name, pts, extra)

    fdtd = openEMS(EndCriteria=1e-5)
    fdtd.SetGaussExcite(0.5 * (fmin + fmax), 0.5 * (fmax - fmin))
    fdtd.SetBoundaryCond(["PML_8"] * 6)
    csx = ContinuousStructure()
    fdtd.SetCSX(csx)
    grid = csx.GetGrid()
    grid.SetDeltaUnit(1e-3)
    for axis in "xyz":
        grid.AddLine(axis, model.padded_lines(lines, pad, axis))
    # A point within a micrometre of a mesh line lies on it (the scenes
    # write the lines with more digits than the points).
    def snap(p):
        q = []
        for axis, v in zip("xyz", p):
            near = min(lines[axis], key=lambda L: abs(L - v))
            q.append(near if abs(near - v) < 1e-3 else v)
        return q

    metal = csx.AddMetal("pec")
    port = None
    for oid, (kind, r) in models.items():
        name, pts, extra = operations[oid]
        if kind == "port":
            d = [i for i in range(3) if abs(pts[1][i] - pts[0][i]) > 1e-9][0]
            port = fdtd.AddLumpedPort(1, r, snap(pts[0]), snap(pts[1]), "xyz"[d], excite=1.0, priority=5)
        elif name == "CreateLine":
            for a, b in zip(pts, pts[1:]):
                metal.AddBox(snap(a), snap(b), priority=10)
        elif name == "CreateRound":
            ax = extra["axis"]
            u, v = (ax + 1) % 3, (ax + 2) % 3
            c, rad = extra["centre"], extra["radius"]
            corners = [[c[u] + rad * math.cos(2 * math.pi * k / 720) for k in range(720)],
                       [c[v] + rad * math.sin(2 * math.pi * k / 720) for k in range(720)]]
            if ax == 1:  # the polygon's first coordinate follows the axis after the normal
                corners = [corners[1], corners[0]]
            metal.AddPolygon(corners, "xyz"[ax], c[ax], priority=10)
    if port is None:
        sys.exit("openems_wire: %s has no lumped port" % scene)

    Z, wall = model.openems_port_z(fdtd, port, folder, frequencies)
    print("openems_wire: %s in %.1f s, %s" % (scene, wall, folder))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], os.path.abspath(sys.argv[2]))
