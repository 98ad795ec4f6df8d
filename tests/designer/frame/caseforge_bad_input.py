#!/usr/bin/env python3
"""Runs caseforge on scenes mutated from one valid scene, one row per
mutation, and checks that each bad input ends with a non-zero exit, the
line that names what is wrong, and no case file (nor a temporary one) in
the folder.  The valid scene itself must give its case file.

    caseforge_bad_input.py <caseforge> <scratch folder> <class>

The classes: import (imported bodies that cannot be read), numbers
(numeric attributes outside their range), size (meshes above the case
bound), depth (nesting above the depth limit), bodies (a material or a
coordinate system that does not exist, a value whose expression gives no
number), regions (fine-mesh regions the case cannot hold or the solver
would refuse), scene (two objects of one id or one name, a MeshPoints child
that is no MeshPoint, waveform, time-step, unit and far-field angle-step
values the report names with their element and line, elements of Models
that are not read, names the case keeps as one, primitive lengths and
coordinates beyond what the solid modeller builds true, bodies their history
carries beyond it or far out of the grid, MeshPoint values and MeshPoints or
KeyPoints directions no axis can take; each also in validation.html), ports
(lumped ports lying in a conducting face; waveguide ports whose band holds
no cut-off of the selected mode), command (step counts and PMD files on the
command line that the run cannot use), unread (misspelt elements and
attributes no reader takes, one per kind of parent, a second accessory of
one model, an unknown element in a Group; and every example and guide scene
read whole).
Prints the table (row, exit
status, message) and "caseforge_bad_input: ok" when every row holds."""
import os
import re
import resource
import shutil
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BODIES = os.path.join(HERE, "..", "primitives", "bodies")

HEAD = """<Document type="scene" version="1.00.00">
<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="30" unit="3"/></Frequency>
<PCFSetting><TimeStep enabled="1" value="200"/><Convergence enabled="0"/><TimeStepFactor enabled="1" value="0.995"/></PCFSetting>
<Domain autorange="0" autoaddspace="0" pmlAuto="0" pmlLayer="6" pmlK="1" pmlAlpha="0"><X0 value="0" unit="3" distance="6" condition="4"/><Y0 value="0" unit="3" distance="6" condition="4"/><Z0 value="0" unit="3" distance="6" condition="4"/><X1 value="30" unit="3" distance="6" condition="4"/><Y1 value="30" unit="3" distance="6" condition="4"/><Z1 value="30" unit="3" distance="6" condition="4"/></Domain>
<PlaneWave enabled="1"><Angle theta="0" phi="0"/><EValue phi="0" theta="1"/></PlaneWave>
<HuygensBox enabled="1"/>
<FieldFreqs from="1" to="10" step="1" unit="3"/>
"""

TREE = """<Coordinates><Coordinate name="Global" id="0"/></Coordinates>
<Models><Single name="Imported" id="1"><Operations><Operation id="1"/></Operations></Single></Models>
<Operations><Operation name="CreateCustom" id="1" relativeCS="0" satName="{sat}"><Sources><Source id="1"/></Sources><Targets/></Operation></Operations>
"""


VOXELS = """<Coordinates><Coordinate name="Global" id="0"/></Coordinates>
<Models><Single name="Voxels" id="1"><Operations><Operation id="1"/></Operations></Single></Models>
<Operations><Operation name="CreateBiology" id="1" relativeCS="0"><Sources><Source id="1"/></Sources><Targets/><File name="{raw}" id="1"/><RefPoint x="3" ux="3" y="3" uy="3" z="3" uz="3"/><Dimension x="3" y="3" z="3"/><Delta x="1" ux="3" y="1" uy="3" z="1" uz="3"/><Downsampling x="1" y="1" z="1"/></Operation></Operations>
"""


def mesh_points(lines):
    text = ""
    for axis, values in zip("XYZ", lines):
        text += '<MeshPoints direction="%s">%s</MeshPoints>\n' % (
            axis, "".join('<MeshPoint value="%s"/>' % repr(v) for v in values))
    return text


def scene(sat="box.brep", head=HEAD, extra="", lines=None, tree=None):
    if lines is None:
        lines = [list(range(0, 31, 3))] * 3
    return (head + (TREE.format(sat=sat) if tree is None else tree) + extra + mesh_points(lines)
            + "</Document>\n")


def run(caseforge, folder, text, timeout=60, args=()):
    """caseforge on the scene text in folder, with further arguments after
    the case path; (status, output, files left)."""
    path = os.path.join(folder, "scene.scn")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    def limit():
        # A builder that sizes a table by a bad value must fail here, not
        # take the machine's memory.
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
    try:
        done = subprocess.run([caseforge, path, os.path.join(folder, "out.pcf")] + list(args), cwd=folder,
                              preexec_fn=limit,
                              capture_output=True, text=True, errors="replace", timeout=timeout)
        status, output = done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        status, output = "timeout", ""
    left = sorted(n for n in os.listdir(folder) if n.startswith("out.pcf") or n.endswith(".pcf"))
    return status, output, left


def fresh(folder):
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name in ("box.brep", "box_metres.step"):
        shutil.copy(os.path.join(BODIES, name), folder)


def TREE_VOXELS(raw):
    return scene(tree=VOXELS.format(raw=raw))


def import_rows(folder):
    """(row, scene text, expected message) with the files each row needs."""
    with open(os.path.join(BODIES, "box.brep"), "rb") as f:
        box = f.read()
    with open(os.path.join(BODIES, "box_metres.step"), "rb") as f:
        step = f.read()

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("empty.brep", b"")
    write("garbage.brep", bytes(range(256)) * 4)
    write("cut.brep", box[:box.index(b"Sh\n")])
    write("cut.step", step[:len(step) // 2])
    os.mkdir(os.path.join(folder, "folder.brep"))
    os.mkfifo(os.path.join(folder, "fifo.brep"))
    os.symlink("/dev/zero", os.path.join(folder, "device.brep"))
    os.symlink("gone.brep", os.path.join(folder, "dangling.brep"))
    where = re.escape(folder)
    line = 'Error: model "Imported": the body( file)? %s/%s %s; the model has no body\\.'
    voxel_line = 'Error: model "Voxels": the voxel file %s/%s %s; the model has no body\\.'
    write("voxels.raw", bytes([1]) * 27)
    write("short.raw", bytes([1]) * 26)
    os.mkfifo(os.path.join(folder, "fifo.raw"))
    voxels = [
        ("voxel file missing", "none.raw", voxel_line % (where, "none\\.raw", "does not exist")),
        ("voxel file a FIFO", "fifo.raw", voxel_line % (where, "fifo\\.raw", "is a FIFO, not a regular file")),
        ("voxel file short", "short.raw",
         voxel_line % (where, "short\\.raw", "holds 26 bytes, fewer than the 27 of its 3 x 3 x 3 voxels")),
    ]
    return [(row, TREE_VOXELS(raw), message) for row, raw, message in voxels] + [
        ("missing", "none.brep", line % (where, "none\\.brep", "does not exist")),
        ("folder", "folder.brep", line % (where, "folder\\.brep", "is a folder, not a regular file")),
        ("empty", "empty.brep", line % (where, "empty\\.brep", "is empty")),
        ("garbage", "garbage.brep", line % (where, "garbage\\.brep", "is neither a BREP nor a STEP body")),
        ("truncated BREP", "cut.brep",
         line % (where, "cut\\.brep", "cannot be read: read BREP body: the text is not whole: "
                 "it ends after 32 of its 34 shapes")),
        ("truncated STEP", "cut.step", line % (where, "cut\\.step", "cannot be read: read STEP body: .*")),
        ("FIFO", "fifo.brep", line % (where, "fifo\\.brep", "is a FIFO, not a regular file")),
        ("link to a device", "device.brep",
         line % (where, "device\\.brep", "is a link to a device, not a regular file")),
        ("dangling link", "dangling.brep", line % (where, "dangling\\.brep", "is a link to nothing")),
    ]


NO_MODELS = '<Coordinates><Coordinate name="Global" id="0"/></Coordinates><Models/><Operations/>\n'


def refused(line, element, attribute, text, bound):
    return ('The project file .*/scene\\.scn: element %s \\(line %d\\), attribute "%s": "%s" is %s\\.'
            % (element, line, attribute, re.escape(text), re.escape(bound)))


def number_rows():
    head_lines = HEAD.count("\n")
    domain_line = HEAD.split("\n").index(next(l for l in HEAD.split("\n") if l.startswith("<Domain"))) + 1
    padding = "the padding cells of a face (an axis holds at most 32767 lines)"
    rows = []
    for text in ("2147483647", "18", "0", "-1"):
        rows.append(("Saving precision " + text,
                     scene(extra='<Options><Saving precision="%s"/></Options>\n' % text),
                     refused(head_lines + 4, "Saving", "precision", text,
                             "outside 1 to 17, the digits of a saved number")))
    for face, text in (("X0", "2147483647"), ("Z1", "32768"), ("Y1", "100000000")):
        old = '<%s value="%s" unit="3" distance="6"' % (face, "0" if face.endswith("0") else "30")
        rows.append(("%s distance %s" % (face, text),
                     scene(head=HEAD.replace(old, old.replace('distance="6"', 'distance="%s"' % text))),
                     refused(domain_line, face, "distance", text, "above 32767, " + padding)))
    rows.append(("Domain pmlLayer 2147483647",
                 scene(head=HEAD.replace('pmlLayer="6"', 'pmlLayer="2147483647"')),
                 refused(domain_line, "Domain", "pmlLayer", "2147483647",
                         "above 32767, the layers of an absorbing layer (an axis holds at most 32767 lines)")))
    return rows


def size_rows():
    lines = list(range(0, 31, 3))
    big = list(range(0, 1301))
    wide = HEAD
    for face in ("X1", "Y1", "Z1"):
        wide = wide.replace('<%s value="30"' % face, '<%s value="1300"' % face)
    padded = HEAD.replace('distance="6"', 'distance="2000"')
    return [
        ("1301 lines on each axis", scene(head=wide, tree=NO_MODELS, lines=[big] * 3),
         "The mesh has 2258403328 cells \\(1312 x 1312 x 1312 with the padding\\); "
         "a case holds at most 2147483647 cells\\."),
        ("2000 padding cells a face", scene(head=padded, tree=NO_MODELS),
         "The mesh has [0-9]+ cells \\(4010 x 4010 x 4010 with the padding\\); "
         "a case holds at most 2147483647 cells\\."),
        # The narrowest cell sets the time step; the refusal names it
        # (before, the waveform alone, or "cannot be sampled" past 32 bits).
        ("a cell 1e-7 mm wide", scene(tree=NO_MODELS, lines=[[0, 1e-7] + lines[1:], lines, lines]),
         "^Error: X-direction cell 0, from mesh line 0 at 0 to mesh line 1 at 1e-07, is 1e-07 wide, the narrowest "
         "of the grid: the waveform takes [0-9.e+]+ samples at the time step [0-9.e-]+ s; a case holds at most "
         "67108864 \\(256 MiB\\)\\.$"),
        ("lines 1e-12 mm apart", scene(tree=NO_MODELS, lines=[lines, lines[:2] + [3 + 1e-12] + lines[2:], lines]),
         "^Error: Y-direction cell 1, from mesh line 1 at 3 to mesh line 2 at 3.000000000001, is 1.000089e-12 wide, "
         "the narrowest of the grid: the waveform takes [0-9.e+]+ samples at the time step [0-9.e-]+ s; a case "
         "holds at most 67108864 \\(256 MiB\\)\\.$"),
    ]


def nested(tag, depth, attributes=lambda level: ""):
    return "".join("<%s%s>" % (tag, attributes(k)) for k in range(depth)) + ("</%s>" % tag) * depth


def coordinates(depth):
    return ('<Coordinates><Coordinate name="Global" id="0">'
            + nested("Coordinate", depth, lambda k: ' name="c%d" id="%d"' % (k, k + 1))
            + "</Coordinate></Coordinates><Models/><Operations/>\n")


def depth_rows():
    deep = "The project file .*/scene\\.scn nests its elements deeper than 256 levels \\(line [0-9]+, column [0-9]+\\)\\."
    return [
        ("10^5 nested elements", scene(extra="<Extra>" + nested("Group", 100000) + "</Extra>\n"), deep),
        ("10^5 nested systems", scene(tree=coordinates(100000)), deep),
        # The root is level 1, Coordinates 2, Global 3.
        ("257 levels", scene(tree=coordinates(254)), deep),
        ("10^5 nested brackets", scene(extra='<Arguments><Argument key="a" value="%s1%s"/></Arguments>\n'
                                             % ("(" * 100000, ")" * 100000)),
         "Parameter a = .* is nested too deep to evaluate \\(more than 256 levels\\)\\."),
    ]


MATERIALS = ('<Materials><Material name="eps4" id="1" isotropic="1"><Epsilon x="4" y="4" z="4"/>'
             '<Mu x="1" y="1" z="1"/></Material></Materials>\n')


def brick(material='material="1"', cs="0", width='<Width value="6" unit="3"/>',
          ref='<RefPoint x="9" ux="3" y="9" uy="3" z="9" uz="3"/>', materials=MATERIALS):
    """A dielectric brick of 6 x 6 x 6 mm at (9, 9, 9), its parts given."""
    return (materials + '<Coordinates><Coordinate name="Global" id="0"/></Coordinates>\n'
            '<Models><Single name="Brick" id="1" %s><Operations><Operation id="1"/></Operations></Single></Models>\n'
            '<Operations><Operation name="CreateCuboid" id="1" relativeCS="%s"><Sources><Source id="1"/></Sources>'
            '<Targets/>%s<Depth value="6" unit="3"/><Height value="6" unit="3"/>%s</Operation></Operations>\n'
            % (material, cs, width, ref))


def body_rows():
    """Bodies the builder used to leave out (or misplace) with "Validation OK."."""
    model = 'Error: model "Brick": '
    material = model + 'element Single \\(line [0-9]+\\), attribute "material": %s names no material: %s; the body ' \
        'would be left out of the case\\.'
    system = model + 'element Operation 1 "CreateCuboid" \\(line [0-9]+\\), attribute "relativeCS": %s names no ' \
        'coordinate system of the project; nothing builds the operation\\.'
    width = model + 'element Width \\(line [0-9]+\\), attribute "svalue": "%s" %s\\.'
    defined = "the Materials element defines no material of that id"
    rows = [
        ("material 99", brick(material='material="99"'), material % ("99", defined)),
        ("material -2", brick(material='material="-2"'), material % ("-2", defined)),
        ("no Materials element", brick(materials=""),
         material % ("1", "the project has no Materials element \\(or it defines none\\)")),
        ("relativeCS 77", brick(cs="77"), system % "77"),
        ("relativeCS -5", brick(cs="-5"), system % "-5"),
        ("Width 0", brick(width='<Width value="0" unit="3"/>'),
         model + 'its history \\(first operation 1 "CreateCuboid"\\) gives no body from its values'),
    ]
    for text, why in (("1/0", "gives inf, not a finite number"), ("0/0", "gives nan, not a finite number"),
                      ("log(0)", "gives -inf, not a finite number"), ("exp(1000)", "gives inf, not a finite number"),
                      ("1e400", "does not evaluate: 1e400 is not a finite number"),
                      ("foo(2)", "does not evaluate \\(an unknown function or a malformed text\\)"),
                      ("2*w", "does not evaluate: w is not a parameter"),
                      ("(3", "does not evaluate \\(an unknown function or a malformed text\\)")):
        rows.append(("Width svalue " + text, brick(width='<Width value="6" svalue="%s" unit="3"/>' % text),
                     width % (re.escape(text), why)))
    rows.append(("RefPoint sx 1/0", brick(ref='<RefPoint x="9" sx="1/0" ux="3" y="9" uy="3" z="9" uz="3"/>'),
                 model + 'element RefPoint \\(line [0-9]+\\), attribute "sx": "1/0" gives inf, not a finite '
                 'number\\.'))
    # A swept parameter whose values give the body at the project's own
    # value but not in every combination.
    combination = 'The case file .*/out\\.pcf: the parameter combination w = %s: %s'
    for values, svalue, message in (
            (("6", "0"), "w", combination % ("0", 'model "Brick" gets no body')),
            (("4", "3"), "6/(w-3)",
             combination % ("3", 'model "Brick": element Width \\(line [0-9]+\\), attribute "svalue": '
                                 '"6/\\(w-3\\)" gives inf, not a finite number'))):
        arguments = ('<Arguments enabled="1"><Argument key="w" value="%s" optimize="1">%s</Argument></Arguments>\n'
                     % (values[0], "".join('<OptValue value="%s"/>' % v for v in values)))
        rows.append(("sweep w over %s, Width %s" % ("/".join(values), svalue),
                     arguments + brick(width='<Width value="6" svalue="%s" unit="3"/>' % svalue), message))
    return rows


REGION_HEAD = HEAD.replace("</PCFSetting>", '<FineMesh enabled="1"/></PCFSetting>')


def regions(*boxes):
    """The brick plus one fine-mesh region per (name, x, y, z, w, d, h, attributes of FineMesh's children)."""
    models, operations = "", ""
    for k, (name, x, y, z, w, d, h, children) in enumerate(boxes):
        models += ('<Single name="%s" id="%d"><FineMesh enabled="1">%s</FineMesh><Operations><Operation id="%d"/>'
                   '</Operations></Single>' % (name, k + 2, children, k + 2))
        operations += ('<Operation name="CreateCuboid" id="%d" relativeCS="0"><Sources><Source id="%d"/></Sources>'
                       '<Targets/><Width value="%s" unit="3"/><Depth value="%s" unit="3"/><Height value="%s" unit="3"/>'
                       '<RefPoint x="%s" ux="3" y="%s" uy="3" z="%s" uz="3"/></Operation>'
                       % (k + 2, k + 2, w, d, h, x, y, z))
    return (brick().replace("</Models>", models + "</Models>").replace("</Operations></Operations>", "")
            .replace("</Operation></Operations>", "</Operation>" + operations + "</Operations>"))


def region(children='<Division x="3" y="3" z="3"/><OverlapLayer xMin="2" yMin="2" zMin="2" xMax="2" yMax="2" zMax="2"/>',
           box=(9, 9, 9, 12, 12, 12), name="Region"):
    return regions((name,) + tuple(box) + (children,))


def layers(low, high):
    return ('<Division x="3" y="3" z="3"/><OverlapLayer xMin="%d" yMin="2" zMin="2" xMax="%d" yMax="2" zMax="2"/>'
            % (low, high))


def region_rows():
    """Fine-mesh regions the builder used to drop, or to write for the solver to refuse or crash on."""
    head = 'Error: Fine-mesh region "%s" : '
    one = head % "Region"
    rows = [
        ("overlap xMin 100", region(layers(100, 2)),
         one + "its box with the overlap layers reaches x lines -97 to 9 \\(OverlapLayer xMin 100, xMax 2\\), "
         "beyond the mesh lines 0 to 10\\."),
        ("overlap xMax 2 at the top", region(layers(2, 2), box=(18, 9, 9, 12, 12, 12)),
         one + "its box with the overlap layers reaches x lines 4 to 12 \\(OverlapLayer xMin 2, xMax 2\\), "
         "beyond the mesh lines 0 to 10\\."),
        ("overlap -1", region(layers(-1, 2)),
         one + "its OverlapLayer xMin is -1 and xMax is 2; a count is not negative\\."),
    ]
    # The solver refines by at most 9 along an axis.
    for d in ("2147483647", "4", "0", "-3", "32769", "11", "9999"):
        rows.append(("Division x " + d, region('<Division x="%s" y="3" z="3"/>' % d),
                     one + "its Division x is %s, not an odd number from 1 to 9\\." % d))
    rows += [
        ("Division 9 accepted beside 1001", region('<Division x="9" y="1001" z="3"/>'),
         one + "its Division y is 1001, not an odd number from 1 to 9\\."),
        ("zero size", region(box=(9, 9, 9, 0.5, 12, 12)),
         one + "its box \\(x from 9 to 9\\.5\\) covers 0 coarse cell\\(s\\) along x \\(mesh lines 3 to 3\\); "
         "a region needs at least 2\\."),
        ("one cell thick", region(box=(9, 9, 9, 12, 3, 12)),
         one + "its box \\(y from 9 to 12\\) covers 1 coarse cell\\(s\\) along y \\(mesh lines 3 to 4\\); "
         "a region needs at least 2\\."),
        ("outside the grid", region(box=(40, 9, 9, 6, 12, 12)),
         one + "its box \\(x from 40 to 46\\) lies outside the mesh lines \\(x from 0 to 30\\)\\."),
        ("two identical regions", regions(("A", 9, 9, 9, 12, 12, 12, ""), ("B", 9, 9, 9, 12, 12, 12, "")),
         head % "B" + 'its box with the overlap layers \\(x lines 1 to 9, y 1 to 9, z 1 to 9\\) is the same as '
         'that of fine-mesh region "A"\\.'),
        ("two overlapping regions", regions(("A", 9, 9, 9, 6, 6, 6, ""), ("B", 15, 15, 15, 6, 6, 6, "")),
         head % "B" + 'its box with the overlap layers \\(x lines 3 to 9, y 3 to 9, z 3 to 9\\) overlaps that of '
         'fine-mesh region "A" \\(x 1 to 7, y 1 to 7, z 1 to 7\\)\\.'),
    ]
    return rows


def report_text(folder):
    """validation.html of the folder as plain text (tags dropped, one line
    per report line), or None when there is none."""
    path = os.path.join(folder, "validation.html")
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        html = f.read()
    lines = [re.sub(r"<[^>]*>", "", line) for line in html.split("<br>")]
    return "\n".join(l.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&") for l in lines)


PROBE = ('<Single name="Probe" id="2"><FieldOnPointOutput><TimeDomain enabled="1" tdEnabled="1"/>%s'
         '</FieldOnPointOutput><Operations><Operation id="2"/></Operations></Single>')
POINT = ('<Operation name="CreatePoint" id="2" relativeCS="0"><Sources><Source id="2"/></Sources><Targets/>'
         '<Position x="%s" ux="3" y="3" uy="3" z="3" uz="3"/></Operation>')


def probed(tree=None, models="", operations=""):
    """The brick with a point probe at (3, 3, 3), and further models and
    operations."""
    tree = brick() if tree is None else tree
    return (tree.replace("</Models>", PROBE % "" + models + "</Models>")
            .replace("</Operation></Operations>", "</Operation>" + POINT % "3" + operations + "</Operations>"))


def numbered(text, pattern):
    """The line (from 1) of the scene text on which pattern first occurs."""
    return text[:text.index(pattern)].count("\n") + 1


def scene_rows():
    """Scenes the builder took with "Validation OK." (or refused without a
    reason): each refusal names the elements and their lines."""
    rows = []
    eps9 = MATERIALS.replace("</Materials>", '\n<Material name="eps9" id="1" isotropic="1"><Epsilon x="9" y="9" '
                             'z="9"/><Mu x="1" y="1" z="1"/></Material></Materials>')
    text = scene(tree=probed(brick(materials=eps9)))
    rows.append(("two materials of one id", text,
                 '^Error: element Material "eps9" \\(line %d\\), attribute "id": 1 is also the id of element '
                 'Material "eps4" \\(line %d\\); a model\'s material names its material by id, so which of the two '
                 'it gets is not clear\\.$' % (numbered(text, 'name="eps9"'), numbered(text, 'name="eps4"'))))
    second = ('<Operation name="CreateCuboid" id="1" relativeCS="0"><Sources><Source id="1"/></Sources><Targets/>'
              '<Width value="2" unit="3"/><Depth value="2" unit="3"/><Height value="2" unit="3"/>'
              '<RefPoint x="9" ux="3" y="9" uy="3" z="9" uz="3"/></Operation>\n')
    text = scene(tree=probed(operations="\n" + second))
    rows.append(("two operations of one id", text,
                 '^Error: element Operation 1 "CreateCuboid" \\(line %d\\), attribute "id": 1 is also the id of '
                 'element Operation 1 "CreateCuboid" \\(line %d\\); a model\'s history names its operations by id, '
                 'so which of the two it takes is not clear\\.$'
                 % (numbered(text, '<Width value="2"'), numbered(text, '<Operation name="CreateCuboid"'))))
    text = scene(tree=probed(models="\n" + (PROBE % "").replace('id="2"', 'id="3"'),
                             operations=(POINT % "27").replace('id="2"', 'id="3"')))
    rows.append(("two probes of one name", text,
                 '^Error: model "Probe": element Single \\(line %d\\), attribute "name": also the name of the '
                 'model of element Single \\(line %d\\); the result index names every source, output and port by '
                 'its model\'s name, so the two would not be told apart\\.$'
                 % (numbered(text, '<Single name="Probe" id="3"'), numbered(text, '<Single name="Probe" id="2"'))))
    # A misspelt MeshPoint: its line (y = 6) was left out of the mesh.
    text = scene(tree=probed()).replace(
        '<MeshPoints direction="Y"><MeshPoint value="0"/><MeshPoint value="3"/><MeshPoint value="6"/>',
        '<MeshPoints direction="Y"><MeshPoint value="0"/><MeshPoint value="3"/>\n<Me0hPoint value="6"/>')
    rows.append(("a MeshPoints child misspelt", text,
                 '^Error: element Me0hPoint \\(line %d\\) in MeshPoints direction="Y" \\(line %d\\) is not a '
                 'MeshPoint: its value "6" would be no mesh line\\.$'
                 % (numbered(text, "<Me0hPoint"), numbered(text, '<MeshPoints direction="Y"'))))
    # The waveform: "Validation ERROR." alone before.
    head_line = 2
    for row, old, new, message in (
            ("Max -30", '<Max value="30" unit="3"/>', '<Max value="-30" unit="3"/>',
             'Invalid waveform parameters: element Max \\(line 2\\), attribute "value": -30 GHz is not a positive '
             'frequency'),
            ("lossness 0", 'lossness="20"', 'lossness="0"',
             'Invalid waveform parameters: element Gaussian \\(line 2\\), attribute "lossness": 0 dB is not above 0 '
             'dB, so the pulse has no width'),
            ("Max unit 9", '<Max value="30" unit="3"/>', '<Max value="30" unit="9"/>',
             'Invalid waveform parameters: element Max \\(line 2\\), attribute "unit": the unit index 9 lies '
             'outside the frequency units \\(0 to 5\\)'),
            ("Pulse kind 7", 'Pulse kind="0"', 'Pulse kind="7"',
             'Type : Void: element Pulse \\(line 2\\), attribute "kind": 7 is not a waveform kind \\(0 to 5\\)'),
            ("TimeStepFactor -1", 'TimeStepFactor enabled="1" value="0.995"', 'TimeStepFactor enabled="1" value="-1"',
             'DeltaT : [-0-9.e]+ns: element TimeStepFactor \\(line 3\\), attribute "value": -1 is not above 0')):
        rows.append((row, scene(head=HEAD.replace(old, new), tree=probed()), "^Error: " + message + "\\.$"))
    # A length unit outside its table was blamed on the body's values.
    model = '^Error: model "Brick": element %s \\(line %d\\), attribute "%s": the unit index %d lies outside the ' \
        'length units \\(0 to 7\\)\\.$'
    for row, tree, tag, attribute, unit in (
            ("Width unit 9", brick(width='<Width value="6" unit="9"/>'), "Width", "unit", 9),
            ("RefPoint uy 13", brick(ref='<RefPoint x="9" ux="3" y="9" uy="13" z="9" uz="3"/>'), "RefPoint", "uy", 13)):
        text = scene(tree=probed(tree))
        rows.append((row, text, model % (tag, numbered(text, "<" + tag), attribute, unit)))
    local = ('<Coordinate name="Global" id="0" reference="-1"/>\n<Coordinate name="Local" id="1" reference="0">'
             '<Origin x="1" ux="9" y="0" uy="3" z="0" uz="3"/><AxisX x="1" ux="3" y="0" uy="3" z="0" uz="3"/>'
             '<AxisY x="0" ux="3" y="1" uy="3" z="0" uz="3"/></Coordinate>')
    text = scene(tree=probed(brick(cs="1").replace('<Coordinate name="Global" id="0"/>', local)))
    rows.append(("system Origin ux 9", text,
                 '^Error: element Origin \\(line %d\\), attribute "ux": the unit index 9 lies outside the length '
                 'units \\(0 to 7\\)\\.$' % numbered(text, "<Origin")))
    # Far-field angle steps the solver refused, or swept on without end
    # (a cut's angles counted by adding the step to a float).
    for row, box, tag, message in (
            ("phi cut theta step 1e-6",
             '<TwoD><PhiPlane enabled="1"><Phi value="0"/>\n<Theta from="0" to="180" step="1e-6"/></PhiPlane>'
             '<ThetaPlane enabled="0"/></TwoD>', "<Theta from",
             'Phi-cut : element Theta \\(line %d\\), attribute "step": 1e-06 from 0 to 180 gives more than the '
             '1048576 angles a far-field cut may hold'),
            ("theta cut phi step 0",
             '<TwoD><PhiPlane enabled="0"/><ThetaPlane enabled="1"><Theta value="90"/>\n'
             '<Phi from="0" to="360" step="0"/></ThetaPlane></TwoD>', "<Phi from",
             'Theta-cut : element Phi \\(line %d\\), attribute "step": 0 is not above 0'),
            ("3-D pattern phi step 1e-4",
             '<TwoD><PhiPlane enabled="0"/><ThetaPlane enabled="0"/></TwoD><ThreeD enabled="1">\n'
             '<Phi from="0" to="360" step="1e-4"/><Theta from="0" to="180" step="5"/></ThreeD>', "<Phi from",
             '3D Pattern : element Phi \\(line %d\\), attribute "step": 0.0001 from 0 to 360 gives more than the '
             '1048576 angles an axis of the 3-D pattern may hold')):
        text = scene(head=HEAD.replace('<HuygensBox enabled="1"/>', '<HuygensBox enabled="1">%s</HuygensBox>' % box),
                     tree=probed())
        rows.append((row, text, "^Error: " + message % numbered(text, tag) + "\\.$"))
    # Cuts and a 3-D pattern within their bounds whose directions together
    # would keep the solver at one frequency for days.
    for row, box, tags, message in (
            ("3-D pattern of 1028572 x 900001 directions",
             '<TwoD><PhiPlane enabled="0"/><ThetaPlane enabled="0"/></TwoD><ThreeD enabled="1">\n'
             '<Phi from="0" to="360" step="0.00035"/>\n<Theta from="0" to="180" step="0.0002"/></ThreeD>',
             ("<Phi from", "<Theta from"),
             'Far field : element HuygensBox asks for 925715828572 directions per frequency, more than the 1048576 a '
             'frequency may hold: a 3-D pattern of 1028572 x 900001 \\(element Phi, line %d; element Theta, line %d\\)'),
            ("2000 phi cuts of 180001 angles",
             '<TwoD><PhiPlane enabled="1">' + '<Phi value="0"/>' * 2000 + '\n<Theta from="0" to="180" step="0.001"/>'
             '</PhiPlane><ThetaPlane enabled="1"><Theta value="90"/></ThetaPlane></TwoD>',
             ("<Theta from",),
             'Far field : element HuygensBox asks for 359388361 directions per frequency, more than the 1048576 a '
             'frequency may hold: 2000 phi cuts of 179694 theta angles \\(element Theta, line %d\\), 1 theta cut of '
             '361 phi angles \\(the default Phi range\\)')):
        text = scene(head=HEAD.replace('<HuygensBox enabled="1"/>', '<HuygensBox enabled="1">%s</HuygensBox>' % box),
                     tree=probed())
        rows.append((row, text, "^Error: " + message % tuple(numbered(text, t) for t in tags) + "\\.$"))
    return rows + dropped_rows()


def far_wire(x, first="3"):
    """A PEC wire along the mesh lines from (first, 3, 3) over (x, 3, 3) to (x, 9, 3)."""
    return ('<Single name="Wire" id="3" pec="1"><Operations><Operation id="3"/></Operations></Single>',
            '<Operation name="CreateLine" id="3" relativeCS="0"><Sources><Source id="3"/></Sources><Targets/>'
            '<Positions><Position x="%s" ux="3" y="3" uy="3" z="3" uz="3"/>\n<Position x="%s" ux="3" y="3" uy="3" '
            'z="3" uz="3"/>\n<Position x="%s" ux="3" y="9" uy="3" z="3" uz="3"/></Positions></Operation>'
            % (first, x, x))


def cylinder(height):
    """A dielectric cylinder of radius 3 mm along z from (12, 12, 6), its height given."""
    return brick().replace('name="Brick"', 'name="Cylinder"').replace(
        '<Operation name="CreateCuboid" id="1" relativeCS="0"><Sources><Source id="1"/></Sources><Targets/>'
        '<Width value="6" unit="3"/><Depth value="6" unit="3"/><Height value="6" unit="3"/>'
        '<RefPoint x="9" ux="3" y="9" uy="3" z="9" uz="3"/>',
        '<Operation name="CreateCylinder" id="1" relativeCS="0" axis="2"><Sources><Source id="1"/></Sources>'
        '<Targets/><Radius value="3" unit="3"/>%s<Center x="12" ux="3" y="12" uy="3" z="6" uz="3"/>' % height)


def moved(tree, model, dx):
    """The tree with model's history ending in a move by dx along x (operation 9)."""
    return tree.replace('<Operation id="%s"/></Operations></Single>' % model,
                        '<Operation id="%s"/><Operation id="9"/></Operations></Single>' % model, 1).replace(
        "</Operations>\n", '<Operation name="Move" id="9" relativeCS="0"><Sources><Source id="%s"/></Sources>'
        '<Targets/><Delta x="%s" ux="3" y="0" uy="3" z="0" uz="3"/></Operation></Operations>\n' % (model, dx), 1)


def dropped_rows():
    """Elements, names, vertices and mesh lines the builder dropped or merged
    with "Validation OK." (or blamed on something else)."""
    rows = []
    # Elements of Models that nothing reads: the case lacked their model.
    text = scene(tree=probed(brick().replace("<Single ", "\n<Singel ").replace("</Single>", "</Singel>")))
    rows.append(("a Single misspelt in Models", text,
                 '^Error: element Singel "Brick" \\(line %d\\) in Models \\(line %d\\) is neither a Single nor a '
                 'Group: nothing reads it, so its model would be left out of the case\\.$'
                 % (numbered(text, "<Singel"), numbered(text, "<Models>"))))
    inner = (PROBE % "").replace('name="Probe" id="2"', 'name="GProbe" id="3"').replace('id="2"/>', 'id="3"/>')
    text = scene(tree=probed(models='\n<Group name="G" id="4">\n' + inner + "</Group>",
                             operations=(POINT % "27").replace('id="2"', 'id="3"')))
    rows.append(("a Single inside a Group", text,
                 '^Error: element Single "GProbe" \\(line %d\\) in Group "G" \\(line %d\\) is not read: a group\'s '
                 'members are models of Models that its Group operation lists as targets, so this model would be left '
                 'out of the case\\.$' % (numbered(text, '<Single name="GProbe"'), numbered(text, "<Group"))))
    # Names the case keeps as one: 256 characters in Latin-1.
    for row, first, second in (("two names equal in 256 characters", "P" * 299 + "a", "P" * 299 + "b"),
                               ("two names equal in Latin-1", "Probe \u03b1", "Probe \u03b2")):
        text = scene(tree=probed(models="\n" + (PROBE % "").replace('id="2"', 'id="3"'),
                                 operations=(POINT % "27").replace('id="2"', 'id="3"')))
        text = text.replace('<Single name="Probe" id="2"', '<Single name="%s" id="2"' % first).replace(
            '<Single name="Probe" id="3"', '<Single name="%s" id="3"' % second)
        rows.append((row, text,
                     '^Error: model "%s": element Single \\(line %d\\), attribute "name": as the case keeps it \\(its '
                     'first 256 characters, in Latin-1\\) it is the name of the model of element Single \\(line %d\\); '
                     'the result index names every source, output and port by its model\'s name, so the two would '
                     'not be told apart\\.$' % (re.escape(second), numbered(text, 'id="3"><FieldOn'),
                                                   numbered(text, 'id="2"><FieldOn'))))
    # Lengths and coordinates the solid modeller cannot build true (beyond
    # 1e9 of the project unit its sections by the grid planes lose pieces,
    # beyond 1e18 a cylinder's do not end, beyond 1e100 a wire loses the
    # vertex): refused before the model is built, wherever its history would
    # move it.
    beyond = ('^Error: model "%s": element %s \\(line %d\\), attribute "%s": %s lies beyond 1e\\+09mm, the '
              'largest length or coordinate the solid modeller builds and cuts true; the model is not built\\.$')
    for x in ("1e308", "1e100", "1e20", "1e12"):
        text = scene(tree=probed(models=far_wire(x)[0], operations=far_wire(x)[1]))
        rows.append(("wire vertex x " + x, text, beyond % ("Wire", "Position", numbered(text, '<Position x="%s"' % x),
                                                           "x", re.escape(x.replace("e", "e+")) + "mm")))
    for row, tree, tag, attribute, value in (
            ("cylinder Height 1e18", cylinder('<Height value="1e18" unit="3"/>'), "<Height", "value", "1e\\+18mm"),
            ("cylinder Height 1e308", cylinder('<Height value="1e308" unit="3"/>'), "<Height", "value",
             "1e\\+308mm"),
            ("cylinder Height 2e6 m", cylinder('<Height value="2e6" unit="7"/>'), "<Height", "value", "2e\\+09mm"),
            ("brick Width svalue 2e9", brick(width='<Width value="6" svalue="2e9" unit="3"/>'), "<Width", "svalue",
             "2e\\+09mm")):
        text = scene(tree=probed(tree))
        name = "Cylinder" if "Cylinder" in tree else "Brick"
        rows.append((row, text, beyond % (name, tag[1:], numbered(text, tag), attribute, value)))
    # A body the history carries beyond that bound.
    text = scene(tree=probed(moved(brick(), "1", "1e12")))
    rows.append(("brick moved by 1e12", text,
                 '^Error: model "Brick": its history puts the body \\(x from 1000000000009 to 1000000000015\\) beyond '
                 '1e\\+09mm, the largest coordinate the solid modeller builds and cuts true; the case could not '
                 'hold it\\.$'))
    # MeshPoint values the case's single-precision grid cannot hold; the
    # solver refused them.
    for value, why in (("inf", "not a finite number"), ("-inf", "not a finite number"),
                       ("1e308", "beyond 3.40282e\\+38, the largest number of the case's single-precision grid"),
                       ("-1e39", "beyond 3.40282e\\+38, the largest number of the case's single-precision grid"),
                       ("3 mm", "not a number")):
        # Below the first line or above the last, as the value's sign says.
        old = '<MeshPoint value="0"/>' if value.startswith("-") else '<MeshPoint value="30"/>'
        new = ('\n<MeshPoint value="%s"/>' % value + old) if value.startswith("-") else (old + '\n<MeshPoint value="%s"/>' % value)
        text = scene(tree=probed())
        y = text.index('<MeshPoints direction="Y">')
        text = text[:y] + text[y:].replace(old, new, 1)
        rows.append(("MeshPoint " + value, text,
                     '^Error: element MeshPoint \\(line %d\\) in MeshPoints direction="Y" \\(line %d\\), attribute '
                     '"value": "%s" is %s\\.$' % (numbered(text, '<MeshPoint value="%s"' % value),
                                                 numbered(text, '<MeshPoints direction="Y"'), re.escape(value), why)))
    # Lines each within single precision whose span is not: the solver
    # refused the grid length.
    text = scene(tree=probed()).replace('<MeshPoints direction="Z"><MeshPoint value="0"/>',
                                        '<MeshPoints direction="Z"><MeshPoint value="-2e38"/><MeshPoint value="0"/>')
    text = text[:text.index('<MeshPoints direction="Z">')] + text[text.index('<MeshPoints direction="Z">'):].replace(
        '<MeshPoint value="30"/>', '<MeshPoint value="30"/><MeshPoint value="2e38"/>', 1)
    rows.append(("MeshPoints spanning 4e38", text,
                 "^Error: Z-direction mesh lines from -2e\\+38 to 2e\\+38 span 4e\\+38, beyond 3.40282e\\+38, the "
                 "largest number of the case's single-precision grid\\.$"))
    # A MeshPoints (or KeyPoints) of no axis: its lines (its cell sizes)
    # were skipped without a word, and the axis blamed.
    keys = '<KeyPoints direction="X"><KeyPoint value="3"/><KeyPoint value="6"/></KeyPoints>\n</Document>'
    for row, old, new, why, tag, count in (
            ("MeshPoints direction y", '<MeshPoints direction="Y">', '\n<MeshPoints direction="y">',
             ', attribute "direction": "y" is not X, Y or Z', "MeshPoint", 11),
            ("MeshPoints without direction", '<MeshPoints direction="Y">', '\n<MeshPoints>',
             ' gives no "direction" \\(X, Y or Z\\)', "MeshPoint", 11),
            ("KeyPoints direction x", "</Document>", keys.replace('"X"', '"x"'),
             ', attribute "direction": "x" is not X, Y or Z', "KeyPoint", 2),
            ("KeyPoints without direction", "</Document>", keys.replace(' direction="X"', ""),
             ' gives no "direction" \\(X, Y or Z\\)', "KeyPoint", 2)):
        text = scene(tree=probed()).replace(old, new)
        rows.append((row, text, '^Error: element %ss \\(line %d\\)%s: no axis reads its %d %s element\\(s\\)\\.$'
                     % (tag, numbered(text, new.strip()[:new.strip().index(">") + 1]), why, count, tag)))
    return rows


def warning_rows():
    """Scenes that give their case file with one line alone: a warning where
    the case misses something, or a note saying what a setting means (a note,
    not a warning: the setting needs no change)."""
    unitless = '<FrequencyDomain fdEnabled="1"/>'
    head = '^Note: model "%s": element FrequencyDomain \\(line %d\\) gives no "unit", and needs none: '
    point = scene(tree=brick().replace("</Models>", PROBE % unitless + "</Models>")
                  .replace("</Operation></Operations>", "</Operation>" + POINT % "3" + "</Operations>"))
    line = point.replace("FieldOnPointOutput", "FieldOnLineOutput").replace(
        '<Position x="3" ux="3" y="3" uy="3" z="3" uz="3"/>',
        '<Positions><Position x="3" ux="3" y="3" uy="3" z="3" uz="3"/>'
        '<Position x="3" ux="3" y="3" uy="3" z="27" uz="3"/></Positions>').replace("CreatePoint", "CreateLine")
    far = scene(tree=probed(brick(ref='<RefPoint x="40" ux="3" y="9" uy="3" z="9" uz="3"/>')))
    # A body that runs far out of the grid, where its history leaves it:
    # drawn so, or drawn inside and moved out.
    runs = ('^Warning: model "Brick": its body \\(x from -4000 to 9\\) runs far outside the grid \\(x from 0 to 30, '
            'y from 0 to 30, z from 0 to 30\\): more than 100 times its largest extent beyond it along x; the case '
            'holds only the part inside\\.$')
    long = '<Width value="4009" unit="3"/>'
    drawn = scene(tree=probed(brick(width=long, ref='<RefPoint x="-4000" ux="3" y="9" uy="3" z="9" uz="3"/>')))
    carried = scene(tree=probed(moved(brick(width=long, ref='<RefPoint x="1000" ux="3" y="9" uy="3" z="9" uz="3"/>'),
                                      "1", "-5000")))
    return [
        ("brick from x = -4000", drawn, runs),
        ("brick moved by -5000", carried, runs),
        ("a body outside the grid", far,
         '^Warning: model "Brick": its body \\(x from 40 to 46\\) lies wholly outside the grid \\(x from 0 to 30, '
         'y from 0 to 30, z from 0 to 30\\): the case holds nothing of it\\.$'),
        ("point FrequencyDomain", point,
         head % ("Probe", numbered(point, unitless)) + "a point monitor records its time signal only, so its "
         "frequency-domain setting is not used\\.$"),
        ("line FrequencyDomain", line,
         head % ("Probe", numbered(line, unitless)) + "the monitor records at the project's field frequencies "
         "\\(FieldFreqs\\): 10 frequencies from 1 to 10 GHz\\.$"),
    ]


EXAMPLES = os.path.join(HERE, "..", "..", "..", "examples", "models")
GUIDE = os.path.join(HERE, "..", "..", "..", "docs", "user-guide.md")


def example(name):
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        return f.read()


def guide_scenes():
    """(name, file name, text) of the scenes the user guide holds whole."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"<!-- guide-([a-z]+): begin -->\n```xml\n(.*?)```\n<!-- guide-\1: end -->", text, re.S)
    return [("guide " + tag, "scene.fss" if tag == "fss" else "scene.scn", body) for tag, body in found]


UNREAD = ' is read by nothing \\(no reader knows it there: a misspelling\\?\\), so what it holds is not used\\.$'


def unread_rows():
    """(row, scene text, message, whether a case file is written): one
    misspelt child per kind of parent, and misspelt attributes, each dropped
    with its value before (a 75 ohm port built at 50 ohm, a probe at the
    origin, no far-field cut); a second accessory of one model and an
    unknown element in a Group were dropped too, and are errors."""
    rows = []
    def unread(row, text, child, parent, written=True, parent_at=None):
        message = '^Warning: element %s \\(line %d\\) in %s \\(line %d\\)' % (
            re.escape(child), numbered(text, "<" + child), parent,
            numbered(text, parent_at or "<" + parent.split(" ")[0])) + UNREAD
        rows.append((row, text, message, written))
    probe = scene(tree=probed())
    unread("LumpedPort Resistanse", port_scene((3, 2, 0), (3, 2, 2)).replace("Resistance", "Resistanse"),
           "Resistanse", "LumpedPort")
    unread("probe point Positon", probe.replace('<Position x="3"', '<Positon x="3"'), "Positon",
           'Operation "CreatePoint"', parent_at='<Operation name="CreatePoint"')
    unread("probe TimeDomian", probe.replace("<TimeDomain ", "<TimeDomian "), "TimeDomian", "FieldOnPointOutput")
    unread("Huygens box PhiPlan", example("dipole.scn").replace("PhiPlane", "PhiPlan"), "PhiPlan", "TwoD")
    unread("VoltageExcitation Voltag", example("cavity_brick.scn").replace(
        '<Voltage value="1" unit="1"/></VoltageExcitation>', '<Voltag value="1" unit="1"/></VoltageExcitation>'),
           "Voltag", "VoltageExcitation")
    unread("Material Epsilom", scene(tree=probed(brick(materials=MATERIALS.replace("<Epsilon", "<Epsilom")))),
           "Epsilom", 'Material "eps4"', parent_at="<Material ")
    # The probe at z = 3 lies outside the domain the default Z1 (0) leaves.
    unread("Domain Z2", scene(head=HEAD.replace("<Z1 ", "<Z2 "), tree=probed()), "Z2", "Domain")
    # Without its modes the port is switched off, and the scene has no source.
    unread("wave port SelectMode", example("wr90_slab.scn").replace("SelectModes>", "SelectMode>", 2), "SelectMode",
           "PortExcitation", written=False)
    unread("PCFSetting Convergance", scene(head=HEAD.replace("<Convergence ", "<Convergance "), tree=probed()),
           "Convergance", "PCFSetting")
    unread("Document PCFSettings", probe.replace("PCFSetting>", "PCFSettings>"), "PCFSettings", "Document")
    unread("CreateCuboid RefPiont", scene(tree=probed(brick(ref='<RefPoint x="9" ux="3" y="9" uy="3" z="9" uz="3"/>'
                                                           .replace("RefPoint", "RefPiont")))),
           "RefPiont", 'Operation "CreateCuboid"', parent_at='<Operation name="CreateCuboid"')
    unread("KeyPoints KeyPiont", probe.replace("</Document>", '<KeyPoints direction="X"><KeyPiont value="3"/>'
                                               '</KeyPoints>\n</Document>'), "KeyPiont", "KeyPoints")
    # A misspelt attribute of an element that is read: the value falls back
    # to its default (a 0 ohm port, a probe at y = 0).
    for row, text, tag, attribute, value in (
            ("Resistance vaule", port_scene((3, 2, 0), (3, 2, 2)).replace('<Resistance value="50"',
                                                                           '<Resistance vaule="75"'),
             "Resistance", "vaule", "75"),
            ("probe Position yy", probe.replace('<Position x="3" ux="3" y="3"', '<Position x="3" ux="3" yy="3"'),
             "Position", "yy", "3")):
        rows.append((row, text, '^Warning: element %s \\(line %d\\), attribute "%s": "%s"' % (
            tag, numbered(text, "<" + tag), attribute, value) + UNREAD.replace("what it holds", "its value"), True))
    inner = ((PROBE % "").replace('name="Probe" id="2"', 'name="GProbe" id="3"').replace('id="2"/>', 'id="3"/>')
             .replace("<Single", "<Singel").replace("</Single>", "</Singel>"))
    text = scene(tree=probed(models='\n<Group name="G" id="4">\n' + inner + "</Group>"))
    rows.append(("a Singel inside a Group", text,
                 '^Error: element Singel "GProbe" \\(line %d\\) in Group "G" \\(line %d\\) is read by nothing: a '
                 'group reads only its own settings \\(its members are models of Models that its Group operation '
                 'lists as targets\\), so what the element holds would be lost\\.$'
                 % (numbered(text, "<Singel"), numbered(text, "<Group")), False))
    text = probe.replace("<FieldOnPointOutput>", '\n<VoltageExcitation positive="1"><Voltage value="1" unit="1"/>'
                         '</VoltageExcitation>\n<FieldOnPointOutput>')
    rows.append(("a source beside a probe", text,
                 '^Error: model "Probe": element FieldOnPointOutput \\(line %d\\) in Single \\(line %d\\) is a '
                 'second source, output or port of the model, beside element VoltageExcitation \\(line %d\\): a '
                 'model carries one, so the one before would be dropped\\.$'
                 % (numbered(text, "<FieldOnPointOutput"), numbered(text, '<Single name="Probe"'),
                    numbered(text, "<VoltageExcitation")), False))
    return rows


def check_unread_rows(caseforge, folder, rows):
    """Each row gives its line (and no other of its kind); a warning row its
    case file, an error row none."""
    failures = []
    print("%-28s %-8s %s" % ("row", "exit", "message"))
    for row, text, message, written in rows:
        status, output, left = run(caseforge, folder, text)
        said = [l for l in output.splitlines() if re.search(message, l)]
        others = [l for l in output.splitlines() if ("read by nothing" in l or "is a second" in l) and l not in said]
        print("%-28s %-8s %s" % (row, status, said[0] if said else "(none) " + " | ".join(output.splitlines()[-4:])))
        if len(said) != 1 or others:
            failures.append("%s: not one line matching [%s] alone in [%s]" % (row, message, output))
        if written and (status != 0 or left != ["out.pcf"]):
            failures.append("%s: exit status %s, files %s" % (row, status, left))
        if not written and (status in (0, "timeout") or left or "Validation ERROR." not in output):
            failures.append("%s: exit status %s, files %s, output [%s]" % (row, status, left, output[-600:]))
        for name in left:
            os.remove(os.path.join(folder, name))
    return failures


def check_known_scenes(caseforge, folder):
    """Every example scene and every scene of the user guide: no element or
    attribute is left unread."""
    failures = []
    scenes = [(name, name, example(name)) for name in sorted(os.listdir(EXAMPLES)) if name.endswith(".scn")]
    for what, name, text in scenes + guide_scenes():
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        args = [caseforge, path] + ([] if name.endswith(".fss") else [os.path.join(folder, "out.pcf")])
        done = subprocess.run(args, cwd=folder, capture_output=True, text=True, errors="replace", timeout=120)
        said = [l for l in done.stdout.splitlines() if "read by nothing" in l or "is a second" in l]
        print("%-28s %-8s %s" % (what, done.returncode, said[0] if said else "no element unread"))
        if done.returncode != 0 or said:
            failures.append("%s: exit status %s, lines %s" % (what, done.returncode, said))
        for left in ("out.pcf", "FSS"):
            if os.path.isfile(os.path.join(folder, left)):
                os.remove(os.path.join(folder, left))
            elif os.path.isdir(os.path.join(folder, left)):
                shutil.rmtree(os.path.join(folder, left))
    if len(scenes) < 9 or len(guide_scenes()) != 2:
        failures.append("found %d example and %d guide scenes" % (len(scenes), len(guide_scenes())))
    return failures


FACES = ("X0", "Y0", "Z0", "X1", "Y1", "Z1")


def port_scene(start, end, **conditions):
    """A 50 ohm lumped port from start to end (mm) in a 6 x 4 x 2 mm box of
    1 mm cells whose faces are PEC (condition 0) unless given."""
    corner = {"X1": 6, "Y1": 4, "Z1": 2}
    faces = "".join('<%s value="%s" unit="3" distance="0" condition="%d"/>'
                    % (f, corner.get(f, 0), conditions.get(f, 0)) for f in FACES)
    position = '<Position x="%s" ux="3" y="%s" uy="3" z="%s" uz="3"/>'
    return ("""<Document type="scene" version="1.00.00">
<Frequency><Pulse kind="0"><Gaussian lossness="20"/></Pulse><Min value="0" unit="3"/><Max value="2" unit="3"/></Frequency>
<PortFreqs from="0.1" to="1" num="10" unit="3"/>
<PCFSetting><TimeStep enabled="1" value="100"/><Convergence enabled="0"/></PCFSetting>
<Domain autorange="0" autoaddspace="0" pmlAuto="0" pmlLayer="6" pmlK="1" pmlAlpha="0">%s</Domain>
<Coordinates><Coordinate name="Global" id="0"/></Coordinates>
<Models><Single name="port" id="1"><LumpedPort positive="1" excitedMode="1"><Resistance value="50" unit="0"/><Voltage value="1" unit="1"/></LumpedPort><Operations><Operation id="1"/></Operations></Single></Models>
<Operations><Operation name="CreateLine" id="1" relativeCS="0"><Sources><Source id="1"/></Sources><Targets/><Positions>%s%s</Positions></Operation></Operations>
""" % (faces, position % start, position % end)) + mesh_points([range(7), range(5), range(3)]) + "</Document>\n"


def port_rows():
    """Lumped ports lying in a conducting face of the domain, which shorts every edge of theirs."""
    def lies(face, axis, at, kind):
        return (r'^Error: Lumped port "port" : the lumped port lies in the domain face %s \(%s = %smm\), a %s '
                r'boundary, which shorts its edges' % (face, axis, at, kind))
    return [
        ("in the PEC face Y1", port_scene((3, 4, 0), (3, 4, 2)), lies("Y1", "y", 4, "PEC")),
        ("in the PEC face Z0", port_scene((2, 2, 0), (4, 2, 0)), lies("Z0", "z", 0, "PEC")),
        ("in the PEC mirror X0", port_scene((0, 2, 0), (0, 2, 2), X0=1), lies("X0", "x", 0, "PEC mirror")),
    ]


def band_rows():
    """Waveguide ports whose band (their Frequency element) holds no cut-off of
    the selected mode: the case writer refuses them, naming the band."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "models",
                        "wr90_slab.scn")
    with open(path) as f:
        text = f.read()
    band = '<Min value="5" unit="3"/><Max value="12.5" unit="3"/></Frequency>'
    mode = '<ModeIdx type="0" idx="0"/>'

    def refused(index, count, low, high):
        return (r'Model "feed": the selected TE mode %d is beyond the port\'s %d TE modes? \(a port has the modes '
                r'whose cut-off lies in its band, %s to %s GHz: the Min and Max of its Frequency element\); widen '
                r'the band to hold the mode\'s cut-off; no case file is written\.$' % (index, count, low, high))
    return [
        # TE10 of WR-90 is cut off at 6.557 GHz.
        ("band below TE10's cut-off",
         text.replace(band, '<Min value="1" unit="3"/><Max value="6" unit="3"/></Frequency>', 1), refused(0, 0, 1, 6)),
        # 5 .. 12.5 GHz holds TE10 only (TE20 at 13.11 GHz).
        ("second TE mode of a band of one", text.replace(mode, '<ModeIdx type="0" idx="1"/>', 1),
         refused(1, 1, 5, 12.5)),
    ]


def check_rows(caseforge, folder, rows, verdict, report=False):
    """Runs every (row, scene text, message) in folder; a list of failures.
    With report, validation.html must hold the message too."""
    failures = []
    print("%-28s %-8s %s" % ("row", "exit", "message"))
    for row, text, message in rows:
        if os.path.isfile(os.path.join(folder, "validation.html")):
            os.remove(os.path.join(folder, "validation.html"))
        status, output, left = run(caseforge, folder, text)
        if report:
            html = report_text(folder)
            if html is None or not re.search(message.replace("^Error: ", "^").replace("\\.$", "$"), html, re.M):
                failures.append("%s: validation.html does not hold [%s]" % (row, message))
        said = [l for l in output.splitlines() if re.search(message, l)]
        print("%-28s %-8s %s" % (row, status, said[0] if said else "(none) " + " | ".join(output.splitlines()[-4:])))
        if status in (0, "timeout"):
            failures.append("%s: exit status %s" % (row, status))
        if not said:
            failures.append("%s: no line matching [%s] in [%s]" % (row, message, output))
        if verdict and "Validation OK." in output:
            failures.append("%s: \"Validation OK.\" printed in [%s]" % (row, output))
        if verdict and verdict not in output:
            failures.append("%s: no \"%s\" in [%s]" % (row, verdict, output))
        # Every error line names a fault; a status marker of the report
        # ("NAME : Disabled") is none.
        markers = [l for l in output.splitlines() if re.match(r"Error: .* : Disabled\.$", l)]
        if markers:
            failures.append("%s: status markers printed as errors: %s" % (row, markers))
        if left:
            failures.append("%s: files left: %s" % (row, left))
            for name in left:
                os.remove(os.path.join(folder, name))
    return failures


def command_rows():
    """(row, arguments after the case path, message): a step count that is no
    whole number the case holds, and a PMD file that cannot be read, were
    passed over without a word."""
    steps = '^The number of time steps "%s" is not a whole number from 0 to 2147483647\\.$'
    rows = [("steps " + (text or "empty"), (text,) + rest, steps % re.escape(text))
            for text, rest in (("99999999999", ()), ("2147483648", ()), ("-1", ()), ("1e3", ()), ("", ()),
                               ("12abc", ("mesh.pmd",)), ("-1", ("mesh.pmd",)))]
    pmd = "^The PMD file .*/%s %s\\.$"
    return rows + [
        ("PMD missing", ("none.pmd",), pmd % ("none\\.pmd", "does not exist")),
        ("PMD missing after steps", ("60", "none.pmd"), pmd % ("none\\.pmd", "does not exist")),
        ("PMD a folder", ("folder.pmd",), pmd % ("folder\\.pmd", "is a folder")),
        ("PMD path empty", ("60", ""), "^The PMD file path is empty\\.$"),
    ]


def check_command_rows(caseforge, folder, rows):
    """Runs the valid probed scene with each row's arguments: a failure
    status, the line and no case file, before the scene is read."""
    failures = []
    print("%-28s %-8s %s" % ("row", "exit", "message"))
    for row, args, message in rows:
        status, output, left = run(caseforge, folder, scene(tree=probed()), args=args)
        said = [l for l in output.splitlines() if re.search(message, l)]
        print("%-28s %-8s %s" % (row, status, said[0] if said else "(none) " + " | ".join(output.splitlines()[-3:])))
        if status in (0, "timeout") or not said or left or "Validation" in output:
            failures.append("%s: exit status %s, files %s, no line matching [%s] in [%s]"
                            % (row, status, left, message, output[-600:]))
        for name in left:
            os.remove(os.path.join(folder, name))
    return failures


def check_valid(caseforge, folder, text, what, keep=False):
    """A scene that must give its case file, exit 0 and no error line; with
    keep the case file stays."""
    if not text.startswith("<Document"):
        text = scene(tree=text)
    status, output, left = run(caseforge, folder, text)
    print("%-28s %-8s %s" % (what, status, "case file" if left == ["out.pcf"] else left))
    for name in left:
        if not (keep and name == "out.pcf"):
            os.remove(os.path.join(folder, name))
    if status != 0 or left != ["out.pcf"] or "Error" in output:
        return ["%s: exit status %s, files %s, output [%s]" % (what, status, left, output[-600:])]
    return []


def main():
    caseforge, scratch, kind = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    folder = os.path.join(scratch, kind)
    fresh(folder)
    failures = []
    # The scene every row mutates gives its case file.
    status, output, left = run(caseforge, folder, scene())
    if status != 0 or left != ["out.pcf"] or "Model" in output:
        failures.append("the valid scene: exit status %s, files %s, output [%s]" % (status, left, output))
    os.remove(os.path.join(folder, "out.pcf"))
    if kind == "import":
        rows = [(row, sat if sat.startswith("<Document") else scene(sat=sat), message)
                for row, sat, message in import_rows(folder)]
        # The voxel scene the voxel rows mutate gives its case file.
        status, output, left = run(caseforge, folder, scene(tree=VOXELS.format(raw="voxels.raw")))
        if status != 0 or left != ["out.pcf"] or "Model" in output:
            failures.append("the valid voxel scene: exit status %s, files %s, output [%s]" % (status, left, output))
        for name in left:
            os.remove(os.path.join(folder, name))
        failures += check_rows(caseforge, folder, rows, "Validation ERROR.")
    elif kind == "numbers":
        failures += check_rows(caseforge, folder, number_rows(), None)
    elif kind == "size":
        failures += check_rows(caseforge, folder, size_rows(), None)
    elif kind == "bodies":
        failures += check_valid(caseforge, folder, brick(), "the valid brick scene")
        failures += check_valid(caseforge, folder,
                                '<Arguments enabled="1"><Argument key="w" value="6" optimize="1"><OptValue value="6"/>'
                                '<OptValue value="7"/></Argument></Arguments>\n'
                                + brick(width='<Width value="6" svalue="w" unit="3"/>'), "the valid swept brick")
        rows = [(row, scene(tree=tree), message) for row, tree, message in body_rows()]
        failures += check_rows(caseforge, folder, [r for r in rows if not r[0].startswith("sweep")],
                               "Validation ERROR.")
        failures += check_rows(caseforge, folder, [r for r in rows if r[0].startswith("sweep")], None)
    elif kind == "regions":
        # One overlap layer each: the boxes meet on x line 4 and share no cell.
        thin = '<OverlapLayer xMin="1" yMin="1" zMin="1" xMax="1" yMax="1" zMax="1"/>'
        failures += check_valid(caseforge, folder, scene(head=REGION_HEAD, tree=region()), "the valid region scene")
        failures += check_valid(caseforge, folder,
                                scene(head=REGION_HEAD, tree=regions(("A", 3, 3, 3, 6, 6, 6, thin),
                                                                     ("B", 15, 3, 3, 6, 6, 6, thin))),
                                "two regions whose boxes touch")
        failures += check_rows(caseforge, folder, [(row, scene(head=REGION_HEAD, tree=tree), message)
                                                   for row, tree, message in region_rows()], "Validation ERROR.")
    elif kind == "scene":
        failures += check_valid(caseforge, folder, scene(tree=probed()), "the valid probed brick")
        # Drawn in site coordinates and moved into the grid: judged where
        # the move puts it.
        inside = far_wire("50006", "50003")
        cases = []
        for what, wire, dx in (("a wire drawn at x = 3", far_wire("6"), None),
                               ("a wire drawn at x = 50003 and moved by -50000", inside, "-50000")):
            tree = brick().replace("</Models>", wire[0] + "</Models>").replace(
                "</Operations>\n", wire[1] + "</Operations>\n", 1)
            failures += check_valid(caseforge, folder, scene(tree=probed(moved(tree, "3", dx) if dx else tree)),
                                    what, keep=True)
            with open(os.path.join(folder, "out.pcf"), "rb") as f:
                cases.append(f.read())
            os.remove(os.path.join(folder, "out.pcf"))
        if cases[0] != cases[1]:
            failures.append("the wire moved into the grid gives another case than the wire drawn there")
        failures += check_rows(caseforge, folder, scene_rows(), "Validation ERROR.", report=True)
        print("%-28s %-8s %s" % ("row", "exit", "note"))
        for row, text, message in warning_rows():
            status, output, left = run(caseforge, folder, text)
            said = [l for l in output.splitlines() if re.search(message, l)]
            print("%-28s %-8s %s" % (row, status, said[0] if said else "(none) " + output[-300:]))
            others = [l for l in output.splitlines() if l not in said and ("Error" in l or "Warning" in l)]
            if status != 0 or left != ["out.pcf"] or not said or others:
                failures.append("%s: exit status %s, files %s, no note [%s] alone in [%s]"
                                % (row, status, left, message, output[-600:]))
            for name in left:
                os.remove(os.path.join(folder, name))
    elif kind == "command":
        # A step count and a PMD file the run can use are kept as they are.
        with open(os.path.join(folder, "mesh.pmd"), "wb") as f:
            f.write(b"PMD")
        os.mkdir(os.path.join(folder, "folder.pmd"))
        for args in (("60",), ("2147483647",), ("mesh.pmd",), ("60", "mesh.pmd")):
            status, output, left = run(caseforge, folder, scene(tree=probed()), args=args)
            print("%-28s %-8s %s" % (" ".join(args), status, left))
            for name in left:
                os.remove(os.path.join(folder, name))
            if status != 0 or left != ["out.pcf"]:
                failures.append("%s: exit status %s, files %s, output [%s]" % (args, status, left, output[-600:]))
        failures += check_command_rows(caseforge, folder, command_rows())
    elif kind == "unread":
        failures += check_known_scenes(caseforge, folder)
        failures += check_unread_rows(caseforge, folder, unread_rows())
    elif kind == "ports":
        # A port that ends on PEC faces feeds from them; one in a PMC face
        # reads half the load of the open line.
        failures += check_valid(caseforge, folder, port_scene((3, 2, 0), (3, 2, 2)), "a port from face to face")
        failures += check_valid(caseforge, folder, port_scene((3, 4, 0), (3, 4, 2), Y1=2), "a port in a PMC face")
        failures += check_rows(caseforge, folder, port_rows(), "Validation ERROR.")
        failures += check_rows(caseforge, folder, band_rows(), None)
    elif kind == "depth":
        failures += check_rows(caseforge, folder, depth_rows(), None)
        # 256 levels are read, and the case written.
        status, output, left = run(caseforge, folder, scene(tree=coordinates(253)))
        print("%-28s %-8s %s" % ("256 levels", status, "case file" if left == ["out.pcf"] else left))
        if status != 0 or left != ["out.pcf"]:
            failures.append("256 levels: exit status %s, files %s, output [%s]" % (status, left, output[-400:]))
    else:
        failures.append("unknown class " + kind)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("caseforge_bad_input: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
