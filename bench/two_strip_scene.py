#!/usr/bin/env python3
"""two_strip_scene.py [OUT]: writes the two-strip scene of the builder bench
(bench/two_strip.scn when OUT is not given).

A microstrip notch filter: a 50 mm line 0.6 mm wide along x with an open
stub 0.6 mm wide and 12 mm long along y at its middle, both perfectly
conducting sheets of no thickness on a 0.254 mm substrate of permittivity
3.66 over a ground plane (the domain's lower z face).  The x faces are
PML in 8 cells of padding, the y faces and the top are Mur.  Two 50 ohm
lumped ports across the substrate under the line, 5 mm in from each end,
the first one driven.  The strips' edges lie between mesh lines, so every
plane through the substrate's top cuts the cells along them; about 206k
cells with the padding.
"""
import sys


def span(a, b, step):
    n = round((b - a) / step)
    return [a + (b - a) * i / n for i in range(n + 1)]


def merge(*parts):
    out = []
    for v in sorted(v for p in parts for v in p):
        if not out or v - out[-1] > 1e-9:
            out.append(v)
    return out


x = merge(span(-25, -1, 0.5), span(-1, 1, 0.2), span(1, 25, 0.5))
y = merge(span(-9, -1, 0.5), span(-1, 1, 0.2), span(1, 21, 0.5))
# z: four cells in the substrate, then growing to 3 mm.
z = [0.0, 0.0635, 0.127, 0.1905, 0.254]
step = 0.06
while z[-1] < 3.0 - 1e-9:
    z.append(min(3.0, z[-1] + step))
    step = min(step * 1.1, 0.16)
cells = (len(x) - 1 + 16) * (len(y) - 1) * (len(z) - 1)


def lines(axis, values):
    return '<MeshPoints direction="%s">%s</MeshPoints>\n' % (
        axis, "".join('<MeshPoint value="%.6g"/>' % v for v in values))


def pos(tag, px, py, pz):
    return '<%s x="%.6g" ux="3" y="%.6g" uy="3" z="%.6g" uz="3"/>' % (tag, px, py, pz)


h = 0.254
scene = f"""<?xml version="1.0"?>
<!--
  two_strip.scn (written by bench/two_strip_scene.py): a microstrip notch
  filter, the builder bench's case of two thin sheets.  A line 50 mm long
  and 0.6 mm wide along x and an open stub 0.6 mm wide and 12 mm long along
  y at its middle, perfect conductors of no thickness on a substrate
  0.254 mm thick of permittivity 3.66 over the ground plane z = 0.  PML in
  8 padding cells on the x faces, Mur on the others but the ground.  Two
  50 ohm lumped ports across the substrate at x = -20 and 20 mm, the first
  driven.  {len(x)} x {len(y)} x {len(z)} mesh lines, {cells} cells with
  the padding; the strips' edges lie between lines.
-->
<Document type="scene" version="1.00.00">
<Stamp value="two_strip"/>
<Environment><Units><Unit name="length" value="3"/></Units></Environment>
<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="7" unit="3"/></Frequency>
<PortFreqs from="0.1" to="7" num="70" unit="3"/>
<PCFSetting><TimeStep enabled="1" value="20000"/><Convergence enabled="0" checkInterval="100" checkAccuracy="-40"/></PCFSetting>
<Domain autoaddspace="0" pmlAuto="0" pmlLayer="8" pmlK="1" pmlAlpha="0">
<X0 value="-25" unit="3" distance="8" condition="4"/><Y0 value="-9" unit="3" distance="0" condition="5"/><Z0 value="0" unit="3" distance="0" condition="0"/>
<X1 value="25" unit="3" distance="8" condition="4"/><Y1 value="21" unit="3" distance="0" condition="5"/><Z1 value="3" unit="3" distance="0" condition="5"/>
</Domain>
<Coordinates><Coordinate name="global" id="0"><Origin x="0" ux="3" y="0" uy="3" z="0" uz="3"/><AxisX x="1" ux="3" y="0" uy="3" z="0" uz="3"/><AxisY x="0" ux="3" y="1" uy="3" z="0" uz="3"/></Coordinate></Coordinates>
<Materials><Material name="substrate" id="1" isotropic="1"><Epsilon x="3.66" y="3.66" z="3.66"/><Mu x="1" y="1" z="1"/></Material></Materials>
<Models>
<Single name="substrate" id="0" material="1"><Operations><Operation id="0"/></Operations></Single>
<Single name="line" id="1" pec="1"><Operations><Operation id="1"/></Operations></Single>
<Single name="stub" id="2" pec="1"><Operations><Operation id="2"/></Operations></Single>
<Single name="port1" id="3"><LumpedPort positive="1" excitedMode="1"><Resistance value="50" unit="0"/><Voltage value="1" unit="1"/></LumpedPort><Operations><Operation id="3"/></Operations></Single>
<Single name="port2" id="4"><LumpedPort positive="1" excitedMode="0"><Resistance value="50" unit="0"/><Voltage value="1" unit="1"/></LumpedPort><Operations><Operation id="4"/></Operations></Single>
</Models>
<Operations>
<Operation name="CreateCuboid" id="0" relativeCS="0"><Sources><Source id="0"/></Sources><Targets/><Width value="50" unit="3"/><Depth value="30" unit="3"/><Height value="{h}" unit="3"/>{pos("RefPoint", -25, -9, 0)}</Operation>
<Operation name="CreateRectangle" id="1" relativeCS="0" axis="2"><Sources><Source id="1"/></Sources><Targets/><Width value="50" unit="3"/><Height value="0.6" unit="3"/>{pos("RefPoint", -25, -0.3, h)}</Operation>
<Operation name="CreateRectangle" id="2" relativeCS="0" axis="2"><Sources><Source id="2"/></Sources><Targets/><Width value="0.6" unit="3"/><Height value="12" unit="3"/>{pos("RefPoint", -0.3, 0.3, h)}</Operation>
<Operation name="CreateLine" id="3" relativeCS="0"><Sources><Source id="3"/></Sources><Targets/><Positions>{pos("Position", -20, 0, 0)}{pos("Position", -20, 0, h)}</Positions></Operation>
<Operation name="CreateLine" id="4" relativeCS="0"><Sources><Source id="4"/></Sources><Targets/><Positions>{pos("Position", 20, 0, 0)}{pos("Position", 20, 0, h)}</Positions></Operation>
</Operations>
{lines("X", x)}{lines("Y", y)}{lines("Z", z)}</Document>
"""
out = sys.argv[1] if len(sys.argv) > 1 else __file__.rsplit("/", 1)[0] + "/two_strip.scn"
open(out, "w").write(scene)
print("%s: %d x %d x %d lines, %d cells" % (out, len(x), len(y), len(z), cells))
