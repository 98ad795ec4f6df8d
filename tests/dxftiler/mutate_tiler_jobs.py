#!/usr/bin/env python3
"""Seeded mutation run of dxftiler jobs.

  tests/dxftiler/mutate_tiler_jobs.py BUILD_DIR [--cases N] [--seed S]
                                      [--parallel P] [--keep DIR]

Writes N job folders (default 300) with an independent writer (ezdxf,
Debian's python3-ezdxf) and runs `mpirun -n 2 dxftiler` in each under a time
limit of 20 s and a memory limit, P at a time (default 4).  The cases are of
three families, drawn in turn with the seeded generator:

  geometry   random outlines that cross or touch themselves: bow-tie
             polylines, hatches of overlapping and self-crossing loops, wide
             tracks that turn, cross and double back, circles drawn as
             CIRCLE or as two-vertex polylines.  Each tile's area is
             rasterised here (even-odd rule for polylines and hatches, union
             of the bands for tracks) and the tile's volume must match it
             within the raster's error.
  inputs     division.txt and input.txt with a value replaced by a bad one
             (nan, inf, 1e300, 0, a count below 1, text...), a field lost,
             or the file replaced by a FIFO, a folder, a device or nothing.
  drawings   a valid drawing of known tiles with one line replaced (a bad
             number, a bad group code), deleted or duplicated, or the file
             cut short.

Every run is classed: crash (a signal), hang (the time limit), refused
(non-zero exit and no tile file), or accepted (exit 0).  An accepted run is
wrong when a tile file is unreadable, has no positive finite volume, leaves
its window or its z range, when a tile whose window holds part of the
layer is missing, or (geometry and unchanged drawings) when its volume is
not the expected one.  A drawing whose corruption leaves a valid drawing of
other geometry (a deleted line re-pairs the lines after it) is counted as
"accepted, other drawing" when every tile is sound.  Exit status 1 when any
run crashed, hung or wrote a wrong tile.
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import ezdxf
except ImportError:
    sys.exit("mutate_tiler_jobs.py: the python module ezdxf is missing (Debian package python3-ezdxf)")

GRID = (0.0, 100.0, 2, 0.0, 0.0, 80.0, 2, 0.0)
THICKNESS, ZOFF = 0.035, 1.6
RES = 0.25  # raster step


def windows(grid):
    x0, x1, nx, mx, y0, y1, ny, my = grid
    w, h = (x1 - x0) / nx, (y1 - y0) / ny
    return [(i, j, (x0 + i * w - mx, y0 + j * h - my, x0 + (i + 1) * w + mx, y0 + (j + 1) * h + my))
            for i in range(int(nx)) for j in range(int(ny))]


# ---- reference regions (sample tests) ----

def inside_polygon(px, py, pts):
    inside = False
    n = len(pts)
    for k in range(n):
        ax, ay = pts[k]
        bx, by = pts[(k + 1) % n]
        if (ay > py) != (by > py) and px < ax + (py - ay) / (by - ay) * (bx - ax):
            inside = not inside
    return inside


def seg_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / l2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy), t


def in_band(px, py, pts, w):
    h = w / 2.0
    for k in range(len(pts) - 1):
        d, t = seg_distance(px, py, pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1])
        if d <= h:
            # Square ends at the two ends of the track, round stand-ins for
            # the mitres between its segments.
            if (k == 0 and t == 0.0) or (k == len(pts) - 2 and t == 1.0):
                continue
            return True
    return False


def raster_area(test, box, window):
    x0 = max(box[0], window[0])
    y0 = max(box[1], window[1])
    x1 = min(box[2], window[2])
    y1 = min(box[3], window[3])
    if x1 <= x0 or y1 <= y0:
        return 0.0
    count = 0
    nx = int(math.ceil((x1 - x0) / RES))
    ny = int(math.ceil((y1 - y0) / RES))
    sx, sy = (x1 - x0) / nx, (y1 - y0) / ny
    for i in range(nx):
        px = x0 + (i + 0.5) * sx
        for j in range(ny):
            if test(px, y0 + (j + 0.5) * sy):
                count += 1
    return count * sx * sy


# ---- drawings ----

def new_doc():
    doc = ezdxf.new("R2004")
    doc.header["$INSUNITS"] = 4
    doc.layers.add("TOP")
    return doc


def rnd_point(r, margin=8.0):
    return (r.uniform(margin, 100 - margin), r.uniform(margin, 80 - margin))


def geometry_case(r, folder):
    """A drawing of one random kind; the per-tile areas and their error."""
    doc = new_doc()
    msp = doc.modelspace()
    kind = r.choice(["bowtie", "hatch", "track", "track_cross", "track_back", "circle"])
    attrs = {"layer": "TOP"}
    if kind == "bowtie":
        pts = [rnd_point(r) for _ in range(r.randint(4, 7))]
        msp.add_lwpolyline(pts, close=True, dxfattribs=attrs)
        test = lambda x, y: inside_polygon(x, y, pts)
        perim = sum(math.dist(pts[k], pts[(k + 1) % len(pts)]) for k in range(len(pts)))
        slack = 0.0
        box = (0, 0, 100, 80)
    elif kind == "hatch":
        loops = [[rnd_point(r) for _ in range(r.randint(3, 6))] for _ in range(r.randint(1, 3))]
        h = msp.add_hatch(color=7, dxfattribs=attrs)
        for loop in loops:
            h.paths.add_polyline_path(loop, is_closed=True)
        test = lambda x, y: sum(inside_polygon(x, y, p) for p in loops) % 2 == 1
        perim = sum(math.dist(p[k], p[(k + 1) % len(p)]) for p in loops for k in range(len(p)))
        slack = 0.0
        box = (0, 0, 100, 80)
    elif kind.startswith("track"):
        w = r.uniform(1.0, 4.0)
        if kind == "track":
            # Turns of at most 90 degrees, so that the mitres stay short.
            pts = [rnd_point(r, 15)]
            heading = r.uniform(0, 2 * math.pi)
            for _ in range(r.randint(2, 5)):
                heading += r.uniform(-math.pi / 2, math.pi / 2)
                length = r.uniform(8, 30)
                x = min(max(pts[-1][0] + length * math.cos(heading), 5), 95)
                y = min(max(pts[-1][1] + length * math.sin(heading), 5), 75)
                if math.dist((x, y), pts[-1]) > 2 * w:
                    pts.append((x, y))
        elif kind == "track_cross":
            # A zig-zag whose first and last legs cross.
            a, b = rnd_point(r, 15), rnd_point(r, 15)
            pts = [(a[0], a[1]), (b[0], b[1]), (b[0], a[1]), (a[0], b[1])]
        else:
            a, b = rnd_point(r, 15), rnd_point(r, 15)
            back = r.uniform(0.2, 1.0)
            pts = [a, b, (b[0] + back * (a[0] - b[0]), b[1] + back * (a[1] - b[1]))]
        msp.add_lwpolyline(pts, dxfattribs={"layer": "TOP", "const_width": w})
        test = lambda x, y: in_band(x, y, pts, w)
        perim = 2 * sum(math.dist(pts[k], pts[k + 1]) for k in range(len(pts) - 1)) + 2 * w
        # Mitres (or their refusal at sharp turns) against round joins.
        slack = 4.0 * (w / 2) ** 2 * max(0, len(pts) - 2)
        box = (0, 0, 100, 80)
    else:
        c = rnd_point(r, 15)
        radius = r.uniform(2, 12)
        if r.random() < 0.5:
            msp.add_circle(c, radius, dxfattribs=attrs)
        else:
            msp.add_lwpolyline([(c[0] - radius, c[1], 0, 0, 1), (c[0] + radius, c[1], 0, 0, 1)],
                               format="xyseb", close=True, dxfattribs=attrs)
        test = lambda x, y: math.hypot(x - c[0], y - c[1]) <= radius
        perim = 2 * math.pi * radius
        slack = 0.0
        box = (c[0] - radius, c[1] - radius, c[0] + radius, c[1] + radius)
    doc.saveas(os.path.join(folder, "g.dxf"))
    write_inputs(folder, GRID, "g.dxf TOP %r %r\n" % (THICKNESS, ZOFF))
    tiles = {}
    for i, j, win in windows(GRID):
        tiles["%d-%d" % (i, j)] = raster_area(test, box, win)
    error = 0.6 * RES * perim + slack + 1e-3
    return {"family": "geometry", "kind": kind, "tiles": tiles, "error": error}


def base_drawing(path):
    """Two squares, a hatch ring and a wide track, with their exact areas per
    tile (clipped by hand: every part lies inside one tile)."""
    doc = new_doc()
    msp = doc.modelspace()
    a = {"layer": "TOP"}
    msp.add_lwpolyline([(10, 10), (30, 10), (30, 30), (10, 30)], close=True, dxfattribs=a)   # 400, tile 0-0
    msp.add_lwpolyline([(60, 50), (70, 50), (70, 70), (60, 70)], close=True, dxfattribs=a)   # 200, tile 1-1
    h = msp.add_hatch(color=7, dxfattribs=a)
    h.paths.add_polyline_path([(60, 5), (90, 5), (90, 35), (60, 35)], is_closed=True)
    h.paths.add_polyline_path([(70, 15), (80, 15), (80, 25), (70, 25)], is_closed=True)  # 900 - 100, tile 1-0
    msp.add_lwpolyline([(10, 60), (40, 60), (40, 75)], dxfattribs={"layer": "TOP", "const_width": 2})
    doc.saveas(path)
    # The track: [10, 41] x [59, 61] (its mitre corner included) and
    # [39, 41] x [59, 75], overlapping in 2 x 2.
    return {"0-0": 400.0, "1-1": 200.0, "1-0": 800.0, "0-1": 62.0 + 32.0 - 4.0}


def write_inputs(folder, grid, job):
    with open(os.path.join(folder, "division.txt"), "w") as f:
        f.write("%r %r %r %r\n%r %r %r %r\n" % grid)
    with open(os.path.join(folder, "input.txt"), "w") as f:
        f.write(job)


BAD_NUMBERS = ["nan", "inf", "-inf", "1.0e9999", "1e300", "-1e300", "1e15", "abc", "", "0", "-1", "0.4",
               "1e6", "2147483648", "1e-9", "0x10", "1,5", "--3"]


def inputs_case(r, folder, base):
    tiles = base_drawing(os.path.join(folder, "board.dxf"))
    write_inputs(folder, GRID, "board.dxf TOP %r %r\n" % (THICKNESS, ZOFF))
    what = r.choice(["division_value", "division_value", "input_value", "input_field", "special"])
    note = what
    if what == "division_value":
        values = ["%r" % v for v in GRID]
        k = r.randrange(8)
        values[k] = r.choice(BAD_NUMBERS)
        note += " %d=%s" % (k, values[k])
        with open(os.path.join(folder, "division.txt"), "w") as f:
            f.write(" ".join(values[:4]) + "\n" + " ".join(values[4:]) + "\n")
    elif what == "input_value":
        fields = ["board.dxf", "TOP", "%r" % THICKNESS, "%r" % ZOFF]
        k = r.choice([2, 3])
        fields[k] = r.choice(BAD_NUMBERS)
        note += " %d=%s" % (k, fields[k])
        with open(os.path.join(folder, "input.txt"), "w") as f:
            f.write(" ".join(fields) + "\n")
    elif what == "input_field":
        fields = ["board.dxf", "TOP", "%r" % THICKNESS, "%r" % ZOFF]
        choice = r.choice(["drop", "extra", "layer", "path", "long"])
        if choice == "drop":
            del fields[r.randrange(4)]
        elif choice == "extra":
            fields.append("7")
        elif choice == "layer":
            fields[1] = r.choice(["BOTTOM", "top", "T\u00d6P"])
        elif choice == "path":
            fields[0] = r.choice(["absent.dxf", "/", ".", "board"])
        else:
            fields[r.choice([0, 1])] = "x" * r.randint(250, 400)
        note += " " + choice
        with open(os.path.join(folder, "input.txt"), "w") as f:
            f.write(" ".join(fields) + "\n")
    else:
        target = r.choice(["division.txt", "input.txt", "board.dxf"])
        kind = r.choice(["fifo", "folder", "zero", "urandom", "empty", "dangling", "missing"])
        note += " %s=%s" % (target, kind)
        p = os.path.join(folder, target)
        os.remove(p)
        if kind == "fifo":
            os.mkfifo(p)
        elif kind == "folder":
            os.makedirs(p)
        elif kind in ("zero", "urandom"):
            os.symlink("/dev/" + kind, p)
        elif kind == "empty":
            open(p, "w").close()
        elif kind == "dangling":
            os.symlink(os.path.join(folder, "nowhere"), p)
    return {"family": "inputs", "kind": note, "tiles": tiles, "error": 1e-6, "changed": True}


def drawings_case(r, folder, base):
    path = os.path.join(folder, "board.dxf")
    tiles = base_drawing(path)
    write_inputs(folder, GRID, "board.dxf TOP %r %r\n" % (THICKNESS, ZOFF))
    with open(path) as f:
        lines = f.read().split("\n")
    entities = next(k for k, l in enumerate(lines) if l.strip() == "ENTITIES")
    end = next(k for k in range(entities, len(lines)) if lines[k].strip() == "ENDSEC")
    what = r.choice(["value", "value", "code", "delete", "duplicate", "truncate"])
    # Mostly inside the entities, where it matters.
    k = r.randrange(entities, end) if r.random() < 0.8 else r.randrange(len(lines))
    if what == "value":
        k |= 1  # value lines are the odd ones (0-based)
        k = min(k, len(lines) - 1)
        lines[k] = r.choice(BAD_NUMBERS)
    elif what == "code":
        k &= ~1
        lines[k] = r.choice(["99999999999", "-5", "1100", "12a", "1.2.3", "", "4096", "2147483648"])
    elif what == "delete":
        del lines[k]
    elif what == "duplicate":
        lines.insert(k, lines[k])
    else:
        lines = lines[:k]
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return {"family": "drawings", "kind": "%s at line %d" % (what, k + 1), "tiles": tiles, "error": 1e-6,
            "changed": True}


# ---- running and judging ----

def run_case(build, folder, meta):
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
               OMPI_MCA_rmaps_base_oversubscribe="1")
    tiler = os.path.join(build, "dxftiler", "dxftiler")
    start = time.time()
    # Its own process group, so that a run past the time limit is ended
    # with everything it started.
    p = subprocess.Popen(["prlimit", "--as=6000000000", "mpirun", "-n", "2", tiler], cwd=folder, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        raw, _ = p.communicate(timeout=20)
        rc, out = p.returncode, raw.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        raw, _ = p.communicate()
        return dict(meta, verdict="hang", seconds=time.time() - start, output=raw.decode("utf-8", "replace")[-800:])
    seconds = time.time() - start
    killed = rc < 0 or rc >= 128 or any(s in out for s in ("Segmentation", "signal", "core dumped", "Aborted (",
                                                           "terminate called"))
    steps = sorted(f for f in os.listdir(folder) if f.endswith(".step") and os.path.isfile(os.path.join(folder, f)))
    if killed:
        return dict(meta, verdict="crash", seconds=seconds, output=out[-1500:])
    if rc != 0:
        verdict = "refused" if not steps else "wrong"  # a refusal leaves no file claiming success
        why = "" if not steps else "tile files beside a refusal: %s" % steps
        return dict(meta, verdict=verdict, seconds=seconds, why=why, output=out[-600:])
    # Accepted: judge every tile.
    volumes = {}
    if steps:
        v = subprocess.run([os.path.join(build, "tests", "dxftiler", "dxftiler_tile_volume")] + steps, cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        for line in v.stdout.decode().splitlines():
            f = line.split()
            if len(f) >= 2 and f[1] == "unreadable":
                volumes[f[0]] = None
            elif len(f) == 8:
                volumes[f[0]] = [float(x) for x in f[1:]]
    problems = []
    with open(os.path.join(folder, "input.txt")) as f:
        if not f.read().split():
            # An empty job list deals no tile and ends normally.
            return dict(meta, verdict="accepted", seconds=seconds, warned=False)
    try:
        with open(os.path.join(folder, "division.txt")) as f:
            grid = tuple(float(x) for x in f.read().split()[:8])
        with open(os.path.join(folder, "input.txt")) as f:
            job = f.read().split()
        t, z = float(job[2]), float(job[3])
        if len(grid) != 8 or not all(math.isfinite(v) for v in grid + (t, z)):
            raise ValueError("not finite")
    except (ValueError, IndexError) as e:
        return dict(meta, verdict="wrong", seconds=seconds, why="accepted inputs that are not numbers: %s" % e,
                    output=out[-600:])
    stem = job[0].split("/")[-1].split(".")[0]
    wins = {"%d-%d" % (i, j): w for i, j, w in windows(grid)}
    for name in steps:
        ij = name[len(stem) + 1:-len(".step")]
        vb = volumes.get(name)
        if vb is None:
            problems.append("%s unreadable" % name)
            continue
        vol, xl, yl, zl, xh, yh, zh = vb
        if not (math.isfinite(vol) and vol > 0):
            problems.append("%s volume %r" % (name, vol))
        lo, hi = min(z, z + t), max(z, z + t)  # a negative thickness goes down
        if abs(zl - lo) > 1e-6 * max(1, abs(lo)) or abs(zh - hi) > 1e-6 * max(1, abs(hi)):
            problems.append("%s z %r..%r, not %r..%r" % (name, zl, zh, lo, hi))
        w = wins.get(ij)
        if w and (xl < w[0] - 1e-6 or yl < w[1] - 1e-6 or xh > w[2] + 1e-6 or yh > w[3] + 1e-6):
            problems.append("%s leaves its window" % name)
    same_job = tuple(grid) == GRID and abs(t - THICKNESS) < 1e-12 and abs(z - ZOFF) < 1e-12
    mismatch = []
    if same_job:
        for ij, area in meta["tiles"].items():
            name = "%s_%s.step" % (stem, ij)
            vol = volumes.get(name, [0.0])[0] if name in volumes else 0.0
            if abs(vol / abs(t) - area) > meta["error"] + 1e-6 * area:
                mismatch.append("%s: area %.6g, expected %.6g (+-%.3g)" % (name, vol / abs(t) if vol else 0.0, area,
                                                                        meta["error"]))
    if problems:
        return dict(meta, verdict="wrong", seconds=seconds, why="; ".join(problems), output=out[-600:])
    if mismatch:
        if meta.get("changed"):
            # The corruption left a drawing of other geometry; its tiles are
            # sound.
            return dict(meta, verdict="accepted_other", seconds=seconds, why="; ".join(mismatch),
                        output=out[-600:])
        return dict(meta, verdict="wrong", seconds=seconds, why="; ".join(mismatch), output=out[-600:])
    return dict(meta, verdict="accepted", seconds=seconds, warned="warning" in out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--parallel", type=int, default=4)
    ap.add_argument("--keep", default=None, help="folder for the job folders (kept)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    root = args.keep or tempfile.mkdtemp(prefix="dxftiler_mutations_")
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    r = random.Random(args.seed)
    cases = []
    makers = [geometry_case, inputs_case, drawings_case]
    for n in range(args.cases):
        folder = os.path.join(root, "case%04d" % n)
        os.makedirs(folder)
        meta = makers[n % 3](r, folder) if makers[n % 3] is geometry_case else makers[n % 3](r, folder, None)
        meta["case"] = n
        cases.append((folder, meta))
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
        for res in pool.map(lambda c: run_case(build, c[0], c[1]), cases):
            results.append(res)
    counts = {}
    for res in results:
        key = (res["family"], res["verdict"])
        counts[key] = counts.get(key, 0) + 1
    print("seed %d, %d cases, job folders in %s" % (args.seed, len(results), root))
    for family in ("geometry", "inputs", "drawings"):
        row = {v: counts.get((family, v), 0) for v in ("crash", "hang", "wrong", "refused", "accepted",
                                                       "accepted_other")}
        print("%-9s %s" % (family, "  ".join("%s %d" % kv for kv in row.items())))
    slowest = max(results, key=lambda x: x["seconds"])
    print("slowest run %.1f s (case %d, %s %s)" % (slowest["seconds"], slowest["case"], slowest["family"],
                                                   slowest["kind"]))
    bad = [x for x in results if x["verdict"] in ("crash", "hang", "wrong")]
    for x in bad:
        print("%s case %d (%s %s): %s\n%s" % (x["verdict"].upper(), x["case"], x["family"], x["kind"],
                                              x.get("why", ""), x.get("output", "")))
    with open(os.path.join(root, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
