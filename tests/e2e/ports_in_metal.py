#!/usr/bin/env python3
"""ports_in_metal.py scenes FIXTURES OUT STEPS
   ports_in_metal.py pair RUN_A RUN_B

"scenes" writes OUT/<row>.scn for the rows of e2e_ports_in_metal.sh: the
four fixtures of FIXTURES (ports_in_metal/: a probe fed from inside a
ground block and from its top, a port across a block face and from the
face) and their variants built from port_on_block_face.scn (a block
x -4..4, y -6..3, z -4..4, a port along y at x = 0, z = 0, a wire beyond
it):
  port_into_cylinder  a PEC cylinder about z (radius 3 mm, z -4..4) in place
                      of the block; a port along x from x = 8 to x = 1, whose
                      last two 1 mm edges lie in the cylinder, then a wire
                      (8..11, 0, 0) before its start
  port_on_cylinder    the same port from x = 8 to the wall, x = 3
  inside_block        the port from y = -3 to y = 0, wholly in the block
  inside_cylinder     the cylinder, the port along x from -1 to 1
  inside_sphere       a PEC sphere (radius 4 mm) in place of the block, the
                      port along z from -1 to 1
  wire_over_port      no block; the wire drawn from y = 2 to 11, over the
                      port (y = 3..5)
each with STEPS time steps.

"pair" reads the impedance at the first port frequency of two runs'
Output/LumpedWavePort/S_para.dat (big-endian floats, five per frequency:
|S|, dB, phase, Re Z, Im Z) and passes when |Z| agrees within 1 % and
Re Z within 3 ohm.
"""
import os
import re
import struct
import sys

BLOCK = ('<Operation name="CreateCuboid" id="0" relativeCS="0"><Sources><Source id="0"/></Sources><Targets/>'
         '<Width value="8" unit="3"/><Depth value="9" unit="3"/><Height value="8" unit="3"/>'
         '<RefPoint x="-4" ux="3" y="-6" uy="3" z="-4" uz="3"/></Operation>')
CYLINDER = ('<Operation name="CreateCylinder" id="0" relativeCS="0" axis="2"><Sources><Source id="0"/></Sources>'
            '<Targets/><Radius value="3" unit="3"/><Height value="8" unit="3"/>'
            '<Center x="0" ux="3" y="0" uy="3" z="-4" uz="3"/></Operation>')
SPHERE = ('<Operation name="CreateSphere" id="0" relativeCS="0"><Sources><Source id="0"/></Sources><Targets/>'
          '<Radius value="4" unit="3"/><Center x="0" ux="3" y="0" uy="3" z="0" uz="3"/></Operation>')


def fail(text):
    print("ports_in_metal: FAIL " + text)
    sys.exit(1)


def line(op, a, b):
    pos = lambda p: '<Position x="%g" ux="3" y="%g" uy="3" z="%g" uz="3"/>' % p
    return ('<Operation name="CreateLine" id="%d" relativeCS="0"><Sources><Source id="%d"/></Sources><Targets/>'
            '<Positions>%s%s</Positions></Operation>' % (op, op, pos(a), pos(b)))


def replace(text, old, new):
    if old not in text:
        fail("the fixture has no %s" % old[:60])
    return text.replace(old, new)


def variant(base, body=None, port=None, wire=None):
    text = base
    if body is not None:
        name = "cylinder" if "CreateCylinder" in body else "sphere"
        text = replace(replace(text, BLOCK, body), '<Single name="block"', '<Single name="%s"' % name)
    if port is not None:
        text = replace(text, line(1, (0, 3, 0), (0, 5, 0)), line(1, *port))
    if wire is not None:
        text = replace(text, line(2, (0, 5, 0), (0, 11, 0)), line(2, *wire))
    return text


def scenes(fixtures, out, steps):
    os.makedirs(out, exist_ok=True)
    v = {}
    for name in ("probe_through_ground", "probe_on_ground", "port_across_block_face", "port_on_block_face"):
        v[name] = open(os.path.join(fixtures, name + ".scn")).read()
    base = v["port_on_block_face"]
    beyond = ((8, 0, 0), (11, 0, 0))
    v["port_into_cylinder"] = variant(base, CYLINDER, ((8, 0, 0), (1, 0, 0)), beyond)
    v["port_on_cylinder"] = variant(base, CYLINDER, ((8, 0, 0), (3, 0, 0)), beyond)
    v["inside_block"] = variant(base, port=((0, -3, 0), (0, 0, 0)))
    v["inside_cylinder"] = variant(base, CYLINDER, ((-1, 0, 0), (1, 0, 0)))
    v["inside_sphere"] = variant(base, SPHERE, ((0, 0, -1), (0, 0, 1)))
    v["wire_over_port"] = variant(base.replace('<Single name="block" id="0" pec="1"><Operations><Operation id="0"/>'
                                               '</Operations></Single>\n', ''), wire=((0, 2, 0), (0, 11, 0)))
    for name, text in v.items():
        text, n = re.subn(r'<TimeStep enabled="1" value="\d+"/>', '<TimeStep enabled="1" value="%d"/>' % steps,
                          text)
        if n != 1:
            fail("%s: no TimeStep to set" % name)
        with open(os.path.join(out, name + ".scn"), "w") as f:
            f.write(text)


def impedance(run):
    path = os.path.join(run, "Output", "LumpedWavePort", "S_para.dat")
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        fail("%s holds %d bytes" % (path, len(data)))
    v = struct.unpack(">5f", data[:20])
    return complex(v[3], v[4])


def pair(a, b):
    za, zb = impedance(a), impedance(b)
    rel = abs(za - zb) / max(abs(zb), 1e-30)
    msg = "%s Z = %.2f %+.1fj, %s Z = %.2f %+.1fj (%.3g %% apart, R %.2f ohm apart)" % (
        os.path.basename(a), za.real, za.imag, os.path.basename(b), zb.real, zb.imag, 100 * rel,
        abs(za.real - zb.real))
    if rel > 0.01 or abs(za.real - zb.real) > 3.0:
        fail(msg)
    print("ports_in_metal: " + msg)


def main(argv):
    if len(argv) == 5 and argv[1] == "scenes":
        scenes(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 4 and argv[1] == "pair":
        pair(argv[2], argv[3])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
