#!/usr/bin/env python3
"""scene_fuzz.py: runs caseforge on mutated copies of small valid scenes
with parameters and fine-mesh regions.

  scene_fuzz.py <caseforge> <dir> [--count N] [--seed S] [--timeout T]

The valid scenes (a dielectric brick sized by parameters, with one or two
fine-mesh regions) must give their case files.  Then N mutated copies,
cycling over the scenes, are made with a fixed seed; each holds 1 to 3
mutations of these kinds:
  number     a numeric attribute (sizes, positions, divisions, overlap
             layers, material and coordinate-system ids, swept values of
             a parameter) set to one of a list of hostile values
  expression an expression text (svalue, sx, an Argument's value) set to
             one that may give no number (1/0, log(0), 1e400, foo(1) ...)
  remove     an element removed (Materials, Arguments, a FineMesh child,
             the Coordinates)
Each run is classified by what caseforge did and what the scene means
(worked out here, apart from the builder: the parameters evaluated, for
the project's values and every combination of the swept ones, the bodies'
materials, systems and sizes, the regions placed on the mesh):
  refused    non-zero exit with an "Error:" line, a line on the parameters
             or a line naming the scene or the case file (good)
  written    exit 0, "Validation OK." and a case file, and every body and
             region of the scene can be built (good)
  dropped    exit 0 with "Validation OK." although a body or a region of
             the scene cannot be built: its material or system does not
             exist, a value gives no number or a size of 0, a region
             leaves the mesh or is refused by the solver      (fault)
  bare       non-zero exit without a line saying why           (fault)
  crash      a signal                                          (fault)
  hang       the time limit ended the run                      (fault)
Prints one line per run, the counts per class, and "scene_fuzz: PASS" or
"scene_fuzz: FAIL"; the exit status is non-zero on any fault.
"""
import argparse
import itertools
import math
import os
import random
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caseforge_bad_input as scenes  # noqa: E402

ARGUMENTS = ('<Arguments enabled="1"><Argument key="w" value="6" optimize="1"><OptValue value="6"/>'
             '<OptValue value="4"/></Argument><Argument key="h" value="w/2+3"/>'
             '<Argument key="r" value="9"/></Arguments>\n')


def valid_scenes():
    """The scenes every mutation starts from."""
    sized = scenes.brick(width='<Width value="0" svalue="w" unit="3"/>',
                         ref='<RefPoint x="0" sx="r" ux="3" y="9" uy="3" z="0" sz="h*1.5" uz="3"/>')
    one = scenes.region(box=(9, 9, 9, 12, 12, 12))
    two = scenes.regions(("A", 3, 3, 3, 6, 6, 6, '<OverlapLayer xMin="1" yMin="1" zMin="1" xMax="1" yMax="1" '
                          'zMax="1"/>'),
                         ("B", 15, 3, 3, 6, 6, 6, '<Division x="3" y="5" z="1"/><OverlapLayer xMin="1" yMin="1" '
                          'zMin="1" xMax="1" yMax="1" zMax="1"/>'))
    head = scenes.REGION_HEAD.replace("<PCFSetting>", ARGUMENTS + "<PCFSetting>")
    return [("sized brick", scenes.scene(head=head, tree=sized)),
            ("one region", scenes.scene(head=head, tree=one.replace('<Width value="6" unit="3"/>',
                                                                     '<Width value="0" svalue="w" unit="3"/>'))),
            ("two regions", scenes.scene(head=head, tree=two))]


NUMBERS = ["-1", "0", "1", "2", "3", "4", "5", "7", "99", "100", "-2", "0.5", "1.5", "33", "1e-9", "1e15",
           "2147483647", "-2147483648", "1e400", "nan", "", "abc", "-6", "30", "31"]
EXPRESSIONS = ["1/0", "0/0", "log(0)", "1e400", "foo(1)", "w*", "(w", "w/0", "-w", "0", "w+1", "1e-12",
               "exp(800)", "zz", "h*1000", "2*w", "r-9", "w-w", "log(-1)", "sind(90)*w", "abs(-w)", "w^2"]
NUMERIC = {"Width": ["value"], "Depth": ["value"], "Height": ["value"], "RefPoint": ["x", "y", "z"],
           "Division": ["x", "y", "z"], "OverlapLayer": ["xMin", "yMin", "zMin", "xMax", "yMax", "zMax"],
           "Single": ["material"], "Operation": ["relativeCS"], "FineMesh": ["enabled"], "OptValue": ["value"]}
TEXTS = {"Width": ["svalue"], "Depth": ["svalue"], "Height": ["svalue"], "RefPoint": ["sx", "sy", "sz"],
         "Argument": ["value"]}
REMOVABLE = ["Materials", "Arguments", "Division", "OverlapLayer", "Coordinates", "FineMesh"]


def mutate(text, rng):
    root = ET.fromstring(text)
    done = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.choice(["number", "number", "expression", "expression", "remove"])
        if kind == "remove":
            tag = rng.choice(REMOVABLE)
            for parent in root.iter():
                hit = [c for c in parent if c.tag == tag]
                if hit:
                    parent.remove(rng.choice(hit))
                    done.append("remove " + tag)
                    break
            continue
        table = NUMERIC if kind == "number" else TEXTS
        elements = [e for e in root.iter() if e.tag in table]
        if not elements:
            continue
        e = rng.choice(elements)
        attribute = rng.choice(table[e.tag])
        value = rng.choice(NUMBERS if kind == "number" else EXPRESSIONS)
        e.set(attribute, value)
        done.append("%s %s=%r" % (e.tag, attribute, value))
    return ET.tostring(root, encoding="unicode"), ", ".join(done)


# ---------------------------------------------------------------------------
# What the scene means, worked out apart from the builder.

FUNCTIONS = {"sin": math.sin, "cos": math.cos, "tan": math.tan, "asin": math.asin, "acos": math.acos,
             "atan": math.atan, "sind": lambda a: math.sin(math.radians(a)),
             "cosd": lambda a: math.cos(math.radians(a)), "tand": lambda a: math.tan(math.radians(a)),
             "asind": lambda a: math.degrees(math.asin(a)), "acosd": lambda a: math.degrees(math.acos(a)),
             "atand": lambda a: math.degrees(math.atan(a)), "abs": abs, "log": math.log, "log10": math.log10,
             "exp": math.exp}


def evaluate(text, values):
    """The expression's value, or None when it gives no finite number."""
    if not re.fullmatch(r"[\w.+\-*/^() ]*", text) or "**" in text or not text.strip():
        return None
    # '^' groups from the left in the scene's grammar; the texts here use
    # it once at most.
    code = text.replace("^", "**")
    try:
        v = eval(code, {"__builtins__": {}}, dict(FUNCTIONS, **values))
        v = float(v)
    except Exception:
        return None
    return v if math.isfinite(v) else None


def number(e, name, default=0.0):
    """A number attribute as the builder reads it; None for a malformed one."""
    if e is None or name not in e.attrib:
        return default
    text = e.get(name)
    try:
        v = float(text)
    except ValueError:
        return None
    return v if math.isfinite(v) and text.strip().lower() not in ("nan", "inf", "-inf") else None


def whole(e, name, default=0):
    if e is None or name not in e.attrib:
        return default
    text = e.get(name)
    if not re.fullmatch(r"[+-]?[0-9]+", text.strip()) or not -2**31 <= int(text) < 2**31:
        return None
    return int(text)


def value_of(e, number_name, text_name, values):
    """A value with its expression (None when it gives no number)."""
    stored = number(e, number_name)
    if stored is None:
        return None
    text = e.get(text_name, "") if e is not None else ""
    if text:
        return evaluate(text, values)
    return stored


def nearest(lines, x):
    best = 0
    for i in range(1, len(lines)):
        if abs(lines[i] - x) <= abs(lines[best] - x):
            best = i
        else:
            break
    return best


def faults(text):
    """Why a body or region of the scene cannot be built; empty when none.
    None when the scene is refused before its models are read (a malformed
    number or parameter: the builder names those and stops)."""
    root = ET.fromstring(text)
    args = root.find("Arguments")
    pending = [(a.get("key"), a.get("value", "")) for a in args.findall("Argument")] if args is not None else []
    values = parameters(pending)
    if values is None:
        return None
    found = model_faults(root, values)
    if found is None:
        return None
    # Every combination of the swept values (the builder writes each).
    swept = []
    if args is not None and whole(args, "enabled"):
        for a in args.findall("Argument"):
            options = [number(o, "value") for o in a.findall("OptValue")]
            if whole(a, "optimize") and options:
                if None in options:
                    return None
                swept.append((a.get("key"), options))
    for combination in itertools.product(*[options for _, options in swept]) if swept else []:
        given = dict((key, repr(v)) for (key, _), v in zip(swept, combination))
        values = parameters([(key, given.get(key, expr)) for key, expr in pending])
        # The fine-mesh section is written once, for the project's values:
        # a combination changes only the bodies.
        more = model_faults(root, values, False) if values is not None else ["a parameter gives no number"]
        found += ["%s (%s)" % (f, given) for f in (more or [])]
    return found


def parameters(pending):
    """The parameters' values, or None when one gives no number."""
    values = {}
    for _ in range(len(pending) + 1):
        for key, expr in pending:
            if key not in values:
                v = evaluate(expr, values)
                if v is not None:
                    values[key] = v
    return values if len(values) == len(pending) else None


def model_faults(root, values, with_regions=True):
    found = []
    materials = root.find("Materials")
    ids = {whole(m, "id") for m in materials.findall("Material")} if materials is not None else set()
    coordinates = root.find("Coordinates")
    systems = {whole(c, "id") for c in coordinates.iter("Coordinate")} if coordinates is not None else set()
    operations = {whole(o, "id"): o for o in root.find("Operations").findall("Operation")}
    lines = [[number(p, "value") for p in m.findall("MeshPoint")] for m in root.findall("MeshPoints")]
    fine_on = any(whole(f, "enabled") for f in root.find("PCFSetting").findall("FineMesh"))
    boxes = []
    for single in root.find("Models").findall("Single"):
        name = single.get("name")
        material = whole(single, "material")
        region = single.find("FineMesh")
        if material is None or whole(single, "id") is None:
            return None
        if region is None and "material" in single.attrib and material != -1 and material not in ids:
            found.append("%s: material %s" % (name, material))
        link = single.find("Operations/Operation")
        operation = operations.get(whole(link, "id")) if link is not None else None
        if operation is None or operation.get("name") != "CreateCuboid":
            continue
        cs = whole(operation, "relativeCS")
        if cs is None:
            return None
        if systems and cs != -1 and cs not in systems:
            found.append("%s: system %s" % (name, cs))
            continue
        size = [value_of(operation.find(t), "value", "svalue", values) for t in ("Width", "Depth", "Height")]
        ref = operation.find("RefPoint")
        corner = [value_of(ref, a, "s" + a, values) for a in "xyz"]
        units = [whole(operation.find(t), "unit") for t in ("Width", "Depth", "Height")] + \
            [whole(ref, "u" + a) for a in "xyz"]
        if None in units:
            return None
        if None in size or None in corner:
            found.append("%s: a value gives no number" % name)
            continue
        if any(abs(s) < 1e-9 for s in size):
            found.append("%s: a size of 0" % name)
            continue
        if region is None or not whole(region, "enabled") or not fine_on or not with_regions:
            continue
        division, overlap = [3, 3, 3], [2] * 6
        d = region.find("Division")
        if d is not None:
            division = [whole(d, a) for a in "xyz"]
        o = region.find("OverlapLayer")
        if o is not None:
            overlap = [whole(o, a) for a in ("xMin", "yMin", "zMin", "xMax", "yMax", "zMax")]
        if None in division or None in overlap:
            return None
        low = [min(corner[a], corner[a] + size[a]) for a in range(3)]
        high = [max(corner[a], corner[a] + size[a]) for a in range(3)]
        box = []
        for a in range(3):
            L = lines[a]
            i0, i1 = nearest(L, low[a]), nearest(L, high[a])
            if high[a] < L[0] or low[a] > L[-1]:
                found.append("%s: outside the grid" % name)
            elif i1 - i0 < 2:
                found.append("%s: %d cells thick" % (name, i1 - i0))
            elif i0 - overlap[a] < 0 or i1 + overlap[a + 3] > len(L) - 1:
                found.append("%s: beyond the mesh" % name)
            if division[a] < 1 or division[a] % 2 == 0 or division[a] > 9 or division[a] * (i1 - i0) + 3 > 32767:
                found.append("%s: division %d" % (name, division[a]))
            if overlap[a] < 0 or overlap[a + 3] < 0:
                found.append("%s: overlap" % name)
            box.append((i0 - overlap[a], i1 + overlap[a + 3]))
        cells = 1
        for a in range(3):
            cells *= max(division[a] * (box[a][1] - box[a][0] - overlap[a] - overlap[a + 3]) + 2, 1)
        if cells > 2147483647:
            found.append("%s: too many fine cells" % name)
        for other_name, other in boxes:
            if all(box[a][0] < other[a][1] and other[a][0] < box[a][1] for a in range(3)):
                found.append("%s: shares cells with %s" % (name, other_name))
        boxes.append((name, box))
    return found


def run(caseforge, folder, text, timeout):
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    path = os.path.join(folder, "scene.scn")
    with open(path, "w") as f:
        f.write(text)
    try:
        done = subprocess.run([caseforge, path, os.path.join(folder, "out.pcf")], cwd=folder,
                              capture_output=True, text=True, errors="replace", timeout=timeout)
        status, output = done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        status, output = "timeout", ""
    return status, output, os.path.exists(os.path.join(folder, "out.pcf"))


def classify(status, output, written, why):
    if status == "timeout":
        return "hang"
    if status < 0:
        return "crash"
    if status == 0:
        if not written or "Validation OK." not in output:
            return "bare"
        return "dropped" if why else "written"
    return "refused" if reason(output) else "bare"


def reason(output):
    """The first line that says why a run stopped: an error line, a line on
    the parameters, or one naming the scene or the case file."""
    for line in output.splitlines():
        if line.startswith(("Error: ", "Parameter")) or "scene.scn" in line or "out.pcf" in line:
            return line
    return ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("caseforge")
    ap.add_argument("dir")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=20)
    args = ap.parse_args()
    caseforge = os.path.abspath(args.caseforge)
    folder = os.path.join(os.path.abspath(args.dir), "run")
    rng = random.Random(args.seed)
    bases = valid_scenes()
    faults_found = []
    for name, text in bases:
        status, output, written = run(caseforge, folder, text, args.timeout)
        why = faults(text)
        print("valid %-14s exit %-4s %s" % (name, status, "case file" if written else output[-300:]))
        if status != 0 or not written or why:
            faults_found.append("the valid scene %s: exit %s, faults %s" % (name, status, why))
    counts = {}
    for k in range(args.count):
        name, text = bases[k % len(bases)]
        mutated, what = mutate(text, rng)
        why = faults(mutated)
        status, output, written = run(caseforge, folder, mutated, args.timeout)
        verdict = classify(status, output, written, why)
        counts[verdict] = counts.get(verdict, 0) + 1
        said = reason(output)
        print("%4d %-8s %-12s exit %-7s %s | %s" % (k, verdict, name, status, what, said[:160] or (why or "")))
        if verdict in ("dropped", "bare", "crash", "hang"):
            faults_found.append("%d (%s: %s): %s, %s, output %s" % (k, name, what, verdict, why, output[-400:]))
            keep = os.path.join(os.path.abspath(args.dir), "fault_%d.scn" % k)
            with open(keep, "w") as f:
                f.write(mutated)
    print("counts: " + ", ".join("%s %d" % kv for kv in sorted(counts.items())))
    for f in faults_found:
        print("FAULT: " + f)
    print("scene_fuzz: " + ("FAIL" if faults_found else "PASS"))
    return 1 if faults_found else 0


if __name__ == "__main__":
    sys.exit(main())
