#!/usr/bin/env python3
"""wire_scene.py SHAPE OUT: writes the scene OUT of a small wire antenna fed
by a 120 ohm lumped port one cell long along z, from z = 0 to z = 3 mm at
(0, 0), on 3 mm cells (4.2 mm cells below z = 0, so the two cells at the
port's lower node differ, as on a graded mesh), in an open box (PML in the
padding of every face) with a Huygens box (phi = 0 and 90 cuts; far field at
2.3, 2.4 and 2.5 GHz) and two current probes around the
wire where it leaves the port, in the grid planes one and two cells
beyond the port's end node along the wire's first edges (the solver takes
a probe's H half-way between the wire's edges on either side of its
plane; wire.py current extrapolates the two to the port's own edge).

SHAPE, the wires at the port (the probes' planes in brackets):
  mono     a PEC ground square at z = 0, a wire up from the top node to 30 mm
           (the wire_mono fixture made small; z = 6 and 9 mm)
  hook     the same ground, the wire first 9 mm along +y at z = 3 mm, then up
           to 30 mm, one cell above the ground (wire_hook; y = 3 and 6 mm)
  dipole   no ground: the wire of mono and a wire from z = -25.2 mm up to
           the lower node (wire_dipole; z = 6 and 9 mm)
  leave_x  no ground: the wire leaves the top node along +x for 9 mm, then
           up to 30 mm; the lower wire of dipole (x = 3 and 6 mm)
  leave_y  the same along +y (y = 3 and 6 mm)
  lower_x  no ground: the upper wire of dipole; the lower wire leaves the
           lower node along +x for 9 mm, then down to -25.2 mm (x = 3 and
           6 mm)
  gap      the dipole example's kind: the port in a gap between two wires
           on a mesh of equal 3 mm cells at the port (both wires of dipole;
           z = 6 and 9 mm)
"""
import sys

SHAPES = ("mono", "hook", "dipole", "leave_x", "leave_y", "lower_x", "gap")

CELL = 3.0
BELOW = 4.2


def lines(lo, hi, step):
    n = int(round((hi - lo) / step))
    return [lo + step * i for i in range(n + 1)]


def point(tag, x, y, z):
    return '<%s x="%.9g" ux="3" y="%.9g" uy="3" z="%.9g" uz="3"/>' % (tag, x, y, z)


def operation(oid, name, body, extra=""):
    return ('<Operation name="%s" id="%d" relativeCS="0"%s><Sources><Source id="%d"/></Sources><Targets/>%s'
            "</Operation>" % (name, oid, extra, oid, body))


def polyline(oid, pts):
    return operation(oid, "CreateLine", "<Positions>%s</Positions>" % "".join(point("Position", *p) for p in pts))


def square(oid, axis, centre, half):
    """A square of side 2 half normal to axis (0 x, 1 y, 2 z) around centre."""
    ref = list(centre)
    for a in range(3):
        if a != axis:
            ref[a] -= half
    size = '<Width value="%.9g" unit="3"/><Height value="%.9g" unit="3"/>' % (2 * half, 2 * half)
    return operation(oid, "CreateRectangle", size + point("RefPoint", *ref), ' axis="%d"' % axis)


def scene(shape):
    ground = shape in ("mono", "hook")
    lower = shape not in ("mono", "hook")
    top = 30.0
    bottom = -25.2
    up = [(0, 0, 3), (0, 0, top)]
    # The probes: the axis of the wire's first edges and the node where
    # the wire leaves the port.
    probe_axis, start = 2, (0.0, 0.0, 3.0)
    if shape == "hook" or shape == "leave_y":
        up = [(0, 0, 3), (0, 9, 3), (0, 9, top)]
        probe_axis = 1
    elif shape == "leave_x":
        up = [(0, 0, 3), (9, 0, 3), (9, 0, top)]
        probe_axis = 0
    down = [(0, 0, bottom), (0, 0, 0)]
    if shape == "lower_x":
        down = [(9, 0, bottom), (9, 0, 0), (0, 0, 0)]
        probe_axis, start = 0, (0.0, 0.0, 0.0)
    xy = lines(-12.0, 12.0, CELL)
    if shape == "gap":
        z = lines(-27.0, top + 6.0, CELL)
        bottom = -27.0
        down = [(0, 0, bottom), (0, 0, 0)]
    else:
        z = [-BELOW * i for i in range(6, 0, -1)] + lines(0.0, top + 6.0, CELL)
    models, ops = [], []

    def add(name, oid, attrs, child, op):
        models.append('<Single name="%s" id="%d"%s>%s<Operations><Operation id="%d"/></Operations></Single>'
                      % (name, oid, attrs, child, oid))
        ops.append(op)

    add("feed", 0, "", '<LumpedPort positive="1" excitedMode="1"><Resistance value="120" unit="0"/>'
        '<Voltage value="1" unit="1"/></LumpedPort>', polyline(0, [(0, 0, 0), (0, 0, 3)]))
    add("wire", 1, ' pec="1"', "", polyline(1, up))
    if ground:
        add("gnd", 2, ' pec="1"', "", square(2, 2, (0.0, 0.0, 0.0), 10.5))
    if lower:
        add("lower wire", 3, ' pec="1"', "", polyline(3, down))
    for n in (1, 2):
        at = list(start)
        at[probe_axis] += n * CELL
        add("probe %d" % n, 3 + n, "", '<CurrentOutput positive="1"/>', square(3 + n, probe_axis, at, 1.0))
    zlo, zhi = z[0], z[-1]
    face = lambda tag, v: '<%s value="%.9g" unit="3" distance="12" condition="4"/>' % (tag, v)
    mesh = "".join('<MeshPoints direction="%s">%s</MeshPoints>' % (d, "".join('<MeshPoint value="%.9g"/>' % v for v in L))
                   for d, L in (("X", xy), ("Y", xy), ("Z", z)))
    text = """<?xml version="1.0"?>
<Document type="scene" version="1.00.00">
<!-- wire_scene.py %s -->
<Stamp value="wire_%s"/>
<Environment><Units><Unit name="length" value="3"/></Units></Environment>
<Frequency><Pulse kind="2"><Modulated_Gaussian lossness="20"><TridB value="0.193985" unit="3"/><Modulated value="2.4" unit="3"/></Modulated_Gaussian></Pulse><Min value="1.9" unit="3"/><Max value="2.9" unit="3"/></Frequency>
<PCFSetting><TimeStep enabled="0" value="20000"/><Convergence enabled="1" checkInterval="100" checkAccuracy="-50"/></PCFSetting>
<Domain autoaddspace="0" pmlAuto="0" pmlLayer="5" pmlK="1" pmlAlpha="0">
%s%s%s
%s%s%s
</Domain>
<HuygensBox enabled="1"><TwoD><PhiPlane enabled="1"><Phi value="0"/><Phi value="90"/><Theta from="0" to="180" step="5"/></PhiPlane><ThetaPlane enabled="0"/></TwoD><ThreeD enabled="0"/><SpaceDownSampling enabled="0" autossr="0" ssrx="1" ssry="1" ssrz="1"/></HuygensBox>
<FieldFreqs from="2.3" to="2.5" step="0.1" unit="3"/>
<PortFreqs from="1.9" to="2.9" num="11" unit="3"/>
<Coordinates><Coordinate name="global" id="0"><Origin x="0" ux="3" y="0" uy="3" z="0" uz="3"/><AxisX x="1" ux="3" y="0" uy="3" z="0" uz="3"/><AxisY x="0" ux="3" y="1" uy="3" z="0" uz="3"/></Coordinate></Coordinates>
<Materials></Materials>
<Models>
%s
</Models>
<Operations>
%s
</Operations>
%s
</Document>
""" % (shape, shape, face("X0", xy[0]), face("Y0", xy[0]), face("Z0", zlo), face("X1", xy[-1]),
       face("Y1", xy[-1]), face("Z1", zhi), "\n".join(models), "\n".join(ops), mesh)
    return text


def main(argv):
    if len(argv) != 3 or argv[1] not in SHAPES:
        print(__doc__)
        return 2
    with open(argv[2], "w") as f:
        f.write(scene(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
