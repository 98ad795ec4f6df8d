#!/usr/bin/env python3
"""subgrid_scene.py KIND OUT [options]: writes a scene for the sub-grid runs.

KIND  cavity  a PEC cavity of 20 x 24 x 28 mm on 1 mm lines, a voltage
              source pulse and an E point monitor (the resonances of
              examples/models/model.py)
Options:
  --region X0,Y0,Z0,X1,Y1,Z1  a fine-mesh region on that box (mm, on lines);
                   may be given more than once
  --ratio R        its division per axis (default 3)
  --overlap N      its overlap layers on every side (default 1)
  --processor P    its processor text (default none: the counter)
  --brick X0,Y0,Z0,X1,Y1,Z1  a dielectric brick (mm)
  --eps E          the brick's relative permittivity (default 4)
  --pec-sphere X,Y,Z,R       a perfectly conducting sphere instead
  --refine F       every mesh step split in F (the whole grid refined)
  --steps N        time steps (default 10000, times F when refined)
  --fmax G         the pulse's upper frequency in GHz (default 20)
  --magnetic       a magnetic material in the case (for the refusal)
  --sweep          a parameter swept over two values (for the refusal)
  --cpml N         every face a convolutional PML of N layers outside the
                   box (an open box instead of the cavity)
  --probe X,Y,Z    one more E point monitor (mm); may be given more than once
  --loop X,Y,Z,W   a current source (1 A) on a W x W mm square normal to +z
                   from corner (X, Y, Z) mm
  --loop-back      the loop's current the other way round (normal to -z)
  --no-feed        no voltage source (the loop drives the cavity alone)
"""
import argparse
import sys


def box(text):
    v = [float(x) for x in text.split(",")]
    if len(v) != 6:
        raise argparse.ArgumentTypeError("six numbers")
    return v


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind")
    p.add_argument("out")
    p.add_argument("--region", type=box, action="append")
    p.add_argument("--ratio", type=int, default=3)
    p.add_argument("--overlap", type=int, default=1)
    p.add_argument("--processor")
    p.add_argument("--brick", type=box)
    p.add_argument("--eps", type=float, default=4.0)
    p.add_argument("--pec-sphere")
    p.add_argument("--refine", type=int, default=1)
    p.add_argument("--steps", type=int, default=10000)
    p.add_argument("--fmax", type=float, default=20.0)
    p.add_argument("--size", default="20,24,28")
    p.add_argument("--magnetic", action="store_true")
    p.add_argument("--sweep", action="store_true")
    p.add_argument("--cpml", type=int, default=0)
    p.add_argument("--probe", action="append")
    p.add_argument("--loop")
    p.add_argument("--loop-back", action="store_true")
    p.add_argument("--no-feed", action="store_true")
    p.add_argument("--resistor")  # x,y,z0,z1 (mm): a 50-ohm lumped resistor along z
    a = p.parse_args()
    # A parameter swept over two values (used by nothing of the scene).
    volt = "1"
    cond = 4 if a.cpml else 0
    args = ('<Arguments enabled="1"><Argument key="v" value="1" optimize="1"><OptValue value="1"/>'
            '<OptValue value="2"/></Argument></Arguments>' if a.sweep else "")
    size = [float(x) for x in a.size.split(",")]
    f = a.refine
    materials = ['<Material name="eps" id="1" isotropic="1"><Epsilon x="%g" y="%g" z="%g"/><Mu x="1" y="1" z="1"/>'
                 '</Material>' % (a.eps, a.eps, a.eps)]
    if a.magnetic:
        materials.append('<Material name="mu" id="2" isotropic="1"><Epsilon x="1" y="1" z="1"/>'
                         '<Mu x="2" y="2" z="2"/></Material>')
    models, ops = [], []

    def cuboid(oid, lo, hi):
        ops.append('<Operation name="CreateCuboid" id="%d" relativeCS="0"><Sources><Source id="%d"/></Sources>'
                   '<Targets></Targets><Width value="%.12g" unit="3"/><Depth value="%.12g" unit="3"/>'
                   '<Height value="%.12g" unit="3"/><RefPoint x="%.12g" ux="3" y="%.12g" uy="3" z="%.12g" uz="3"/>'
                   '</Operation>'
                   % (oid, oid, hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], lo[0], lo[1], lo[2]))

    # The feed and the probe, off every symmetry plane.
    if not a.no_feed:
        models.append('<Single name="feed" id="1"><VoltageExcitation positive="1"><Voltage value="%s" unit="1"/>'
                      '</VoltageExcitation><Operations><Operation id="1"/></Operations></Single>' % volt)
    ops.append('<Operation name="CreateLine" id="1" relativeCS="0"><Sources><Source id="1"/></Sources><Targets>'
               '</Targets><Positions><Position x="3" ux="3" y="3" uy="3" z="4" uz="3"/><Position x="3" ux="3" '
               'y="3" uy="3" z="8" uz="3"/></Positions></Operation>')
    models.append('<Single name="probe" id="2"><FieldOnPointOutput><TimeDomain tdEnabled="3"/>'
                  '</FieldOnPointOutput><Operations><Operation id="2"/></Operations></Single>')
    ops.append('<Operation name="CreatePoint" id="2" relativeCS="0"><Sources><Source id="2"/></Sources>'
               '<Targets></Targets><Position x="%g" ux="3" y="%g" uy="3" z="%g" uz="3"/></Operation>'
               % (size[0] - 3, size[1] - 4, size[2] - 5))
    for t, text in enumerate(a.probe or []):
        x, y, z = [float(v) for v in text.split(",")]
        models.append('<Single name="probe%d" id="%d"><FieldOnPointOutput><TimeDomain tdEnabled="3"/>'
                      '</FieldOnPointOutput><Operations><Operation id="%d"/></Operations></Single>'
                      % (t, 30 + t, 30 + t))
        ops.append('<Operation name="CreatePoint" id="%d" relativeCS="0"><Sources><Source id="%d"/></Sources>'
                   '<Targets></Targets><Position x="%g" ux="3" y="%g" uy="3" z="%g" uz="3"/></Operation>'
                   % (30 + t, 30 + t, x, y, z))
    if a.loop:
        x, y, z, w = [float(v) for v in a.loop.split(",")]
        models.append('<Single name="loop" id="4"><CurrentExcitation positive="%d"><Current value="1" unit="2"/>'
                      '</CurrentExcitation><Operations><Operation id="4"/></Operations></Single>'
                      % (0 if a.loop_back else 1))
        ops.append('<Operation name="CreateRectangle" id="4" relativeCS="0" axis="2"><Sources><Source id="4"/>'
                   '</Sources><Targets/><Width value="%g" unit="3"/><Height value="%g" unit="3"/>'
                   '<RefPoint x="%g" ux="3" y="%g" uy="3" z="%g" uz="3"/></Operation>' % (w, w, x, y, z))
    if a.resistor:
        x, y, z0, z1 = [float(v) for v in a.resistor.split(",")]
        models.append('<Single name="load" id="6"><Resistor direction="2"><Resistance value="50" unit="0"/>'
                      '</Resistor><Operations><Operation id="6"/></Operations></Single>')
        ops.append('<Operation name="CreateLine" id="6" relativeCS="0"><Sources><Source id="6"/></Sources><Targets>'
                   '</Targets><Positions><Position x="%g" ux="3" y="%g" uy="3" z="%g" uz="3"/><Position x="%g" '
                   'ux="3" y="%g" uy="3" z="%g" uz="3"/></Positions></Operation>' % (x, y, z0, x, y, z1))
    if a.brick:
        models.append('<Single name="brick" id="3" material="1"><Operations><Operation id="3"/></Operations>'
                      '</Single>')
        cuboid(3, a.brick[:3], a.brick[3:])
    if a.pec_sphere:
        x, y, z, r = [float(v) for v in a.pec_sphere.split(",")]
        models.append('<Single name="ball" id="3" pec="1"><Operations><Operation id="3"/></Operations>'
                      '</Single>')
        ops.append('<Operation name="CreateSphere" id="3" relativeCS="0"><Sources><Source id="3"/></Sources>'
                   '<Targets></Targets><Radius value="%g" unit="3"/><Center x="%g" ux="3" y="%g" uy="3" '
                   'z="%g" uz="3"/></Operation>' % (r, x, y, z))
    if a.magnetic:
        models.append('<Single name="magnet" id="5" material="2"><Operations><Operation id="5"/></Operations>'
                      '</Single>')
        cuboid(5, [14, 3, 3], [16, 5, 5])
    pcf_fine = ""
    for t, reg in enumerate(a.region or []):
        proc = '<Processor value="%s"/>' % a.processor if a.processor is not None else ""
        n = a.overlap
        models.append('<Single name="region%d" id="%d"><FineMesh enabled="1"><Division x="%d" y="%d" z="%d"/>'
                      '<OverlapLayer xMin="%d" yMin="%d" zMin="%d" xMax="%d" yMax="%d" zMax="%d"/>%s</FineMesh>'
                      '<Operations><Operation id="%d"/></Operations></Single>'
                      % (t, 10 + t, a.ratio, a.ratio, a.ratio, n, n, n, n, n, n, proc, 10 + t))
        cuboid(10 + t, reg[:3], reg[3:])
        pcf_fine = '<FineMesh enabled="1"/>'
    mag = '<MagneticMaterial enabled="1"/>' if a.magnetic else ""
    lines = []
    for axis, L in zip("XYZ", size):
        n = int(round(L)) * f
        lines.append('<MeshPoints direction="%s">%s</MeshPoints>'
                     % (axis, "".join('<MeshPoint value="%.12g"/>' % (i / f) for i in range(n + 1))))
    steps = a.steps * f
    text = """<?xml version="1.0"?>
<Document type="scene" version="1.00.00">
<Stamp value="subgrid"/>
%s
<Environment><Units><Unit name="length" value="3"/></Units></Environment>
<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="%g" unit="3"/></Frequency>
<PCFSetting><TimeStep enabled="1" value="%d"/><Convergence enabled="0" checkInterval="100" checkAccuracy="-30"/>%s%s</PCFSetting>
<Domain autoaddspace="0" pmlAuto="0" pmlLayer="%d" pmlK="1" pmlAlpha="0">
<X0 value="0" unit="3" distance="0" condition="%d"/><Y0 value="0" unit="3" distance="0" condition="%d"/><Z0 value="0" unit="3" distance="0" condition="%d"/>
<X1 value="%g" unit="3" distance="0" condition="%d"/><Y1 value="%g" unit="3" distance="0" condition="%d"/><Z1 value="%g" unit="3" distance="0" condition="%d"/>
</Domain>
<Coordinates><Coordinate name="global" id="0"><Origin x="0" ux="3" y="0" uy="3" z="0" uz="3"/><AxisX x="1" ux="3" y="0" uy="3" z="0" uz="3"/><AxisY x="0" ux="3" y="1" uy="3" z="0" uz="3"/></Coordinate></Coordinates>
<Materials>%s</Materials>
<Models>
%s
</Models>
<Operations>
%s
</Operations>
%s
</Document>
""" % (args, a.fmax, steps, pcf_fine, mag, a.cpml or 4, cond, cond, cond, size[0], cond, size[1], cond, size[2], cond, "".join(materials), "\n".join(models),
       "\n".join(ops), "\n".join(lines))
    open(a.out, "w").write(text)


if __name__ == "__main__":
    main()
