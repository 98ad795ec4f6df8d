#!/usr/bin/env python3
"""Writes the drawings and job folders of the tiler tests with an independent
writer (ezdxf, Debian's python3-ezdxf) into the folder given as the argument,
with the areas each tile must hold, computed here by exact polygon clipping
of the drawings' regions (arcs as polygons of 2^15 sides per turn).

  run_np2/ run_np3/ run_np5/  the same 3 x 2 job (margin 2) for 2, 3 and 5
                              processes: outline.dxf (layer BOARD), copper.dxf
                              (layer TOP), mirror.dxf (layer BOTTOM)
  run_abut/                   the same drawings on the grid without margin
  empty_jobs/                 a grid and an empty job list
  refuse_<case>/              inputs that the master or a worker refuses
  duplicates/                 a square drawn twice over itself (layer TOP),
                              and drawn once more as LINEs or open
                              polylines; a CIRCLE drawn again as a polyline
  junctions/                  an ELLIPSE drawn twice (once with its major
                              axis reversed) with a hole drawn twice; open
                              curves where three ends meet: a rectangle of
                              LINEs with its diagonal and a spur, two
                              rectangles of LINEs that share a side, a disc
                              of two ARCs with a spur
  rerun/                      a square over two tiles (board.dxf), the same
                              drawing cut short (board_cut.dxf) and one
                              whose square lies in one tile
                              (board_small.dxf), for runs over the tiles of
                              an earlier run
  units/                      drawings in nanometres, inches and an
                              unsupported unit
  faces.dxf                   3DFACE quads of a flat mesh (layer MESH)
  expected.json               per job folder and drawing: thickness, z
                              offset, and the area of every tile's window
"""
import json
import math
import os
import shutil
import sys

try:
    import ezdxf
except ImportError:
    sys.exit("make_tiler_jobs.py: the python module ezdxf is missing "
             "(Debian package python3-ezdxf; scripts/install-deps installs it)")

SIDES = 1 << 15


def arc_points(cx, cy, r, a1, a2):
    """Points of the arc from a1 to a2 (radians, counter-clockwise), ends
    included."""
    n = max(2, int(math.ceil(SIDES * (a2 - a1) / (2 * math.pi))))
    return [(cx + r * math.cos(a1 + (a2 - a1) * k / n), cy + r * math.sin(a1 + (a2 - a1) * k / n))
            for k in range(n + 1)]


def circle(cx, cy, r):
    return arc_points(cx, cy, r, 0.0, 2 * math.pi)[:-1]


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def clip(poly, x0, y0, x1, y1):
    """Sutherland-Hodgman clipping of a simple polygon to a rectangle."""
    def cut(pts, inside, cross):
        out = []
        for k in range(len(pts)):
            p, q = pts[k - 1], pts[k]
            if inside(q):
                if not inside(p):
                    out.append(cross(p, q))
                out.append(q)
            elif inside(p):
                out.append(cross(p, q))
        return out

    def at_x(x):
        return lambda p, q: (x, p[1] + (q[1] - p[1]) * (x - p[0]) / (q[0] - p[0]))

    def at_y(y):
        return lambda p, q: (p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]), y)

    pts = poly
    for inside, cross in ((lambda p: p[0] >= x0, at_x(x0)), (lambda p: p[0] <= x1, at_x(x1)),
                          (lambda p: p[1] >= y0, at_y(y0)), (lambda p: p[1] <= y1, at_y(y1))):
        if not pts:
            break
        pts = cut(pts, inside, cross)
    return pts


def area(poly):
    s = 0.0
    for k in range(len(poly)):
        (x1, y1), (x2, y2) = poly[k - 1], poly[k]
        s += x1 * y2 - x2 * y1
    return abs(s) / 2.0


def region_area(region, window):
    """region: list of (sign, polygon); the polygons nest or are apart."""
    return sum(sign * area(clip(poly, *window)) for sign, poly in region)


def band(cx, cy, r, w, a1, a2):
    outer = arc_points(cx, cy, r + w / 2, a1, a2)
    inner = arc_points(cx, cy, r - w / 2, a1, a2)
    return outer + inner[::-1]


def new_doc():
    doc = ezdxf.new("R2004")
    doc.header["$INSUNITS"] = 4
    return doc


def outline_drawing(path):
    """The board: a rounded outline with a round hole crossing four tiles, a
    square hole and an island inside it; a silk-screen layer that must not
    count."""
    doc = new_doc()
    doc.layers.add("BOARD")
    doc.layers.add("SILK")
    msp = doc.modelspace()
    b = math.tan(math.radians(90) / 4)
    msp.add_lwpolyline([(3, 3, 0), (57, 3, 0), (57, 30, b), (50, 37, 0), (3, 37, 0)], format="xyb", close=True,
                       dxfattribs={"layer": "BOARD"})
    msp.add_circle((20, 20), 4, dxfattribs={"layer": "BOARD"})
    msp.add_lwpolyline(rect(35, 8, 45, 14), close=True, dxfattribs={"layer": "BOARD"})
    msp.add_circle((40, 11), 2, dxfattribs={"layer": "BOARD"})
    msp.add_lwpolyline(rect(-10, -10, 70, 50), close=True, dxfattribs={"layer": "SILK"})
    doc.saveas(path)
    outline = rect(3, 3, 57, 3)[:2] + arc_points(50, 30, 7, 0.0, math.pi / 2) + [(3, 37)]
    return [(1, outline), (-1, circle(20, 20, 4)), (-1, rect(35, 8, 45, 14)), (1, circle(40, 11, 2))]


def copper_drawing(path):
    """Tracks (straight and an L with a mitred corner), round pads, a wide arc,
    a ring pad, a half disc of an ARC and a LINE, a hatch with holes and an
    island, a mirrored circle and a mirrored square, and a 3DFACE mesh (which
    a solid layer leaves out)."""
    doc = new_doc()
    doc.layers.add("TOP")
    doc.layers.add("SILK")
    msp = doc.modelspace()
    top = {"layer": "TOP"}
    region = []
    # Mirrored entities: object x runs along world -x.
    msp.add_circle((-30, 15, 0), 1.0, dxfattribs={"layer": "TOP", "extrusion": (0, 0, -1)})
    region.append((1, circle(30, 15, 1.0)))
    msp.add_lwpolyline([(-14, 12), (-12, 12), (-12, 14), (-14, 14)], close=True,
                       dxfattribs={"layer": "TOP", "extrusion": (0, 0, -1)})
    region.append((1, rect(12, 12, 14, 14)))
    # Pads.
    msp.add_circle((48, 30), 1.5, dxfattribs=top)
    region.append((1, circle(48, 30, 1.5)))
    msp.add_circle((40, 20), 1.5, dxfattribs=top)
    region.append((1, circle(40, 20, 1.5)))
    # Half disc: an ARC closed by a LINE.
    msp.add_arc((52, 25), 3, -90, 90, dxfattribs=top)
    msp.add_line((52, 28), (52, 22), dxfattribs=top)
    region.append((1, arc_points(52, 25, 3, -math.pi / 2, math.pi / 2)))
    # Hatch: an outline crossing the row boundary, a square hole with an
    # island, a round hole.
    h = msp.add_hatch(dxfattribs=top)
    h.paths.add_polyline_path(rect(2, 17, 8, 38), is_closed=True, flags=1)
    h.paths.add_polyline_path(rect(3, 19, 7, 23), is_closed=True, flags=16)
    h.paths.add_polyline_path(rect(4, 20, 6, 21.5), is_closed=True, flags=16)
    ep = h.paths.add_edge_path(flags=16)
    ep.add_arc((5, 33), 1.5, 0, 360, ccw=True)
    region += [(1, rect(2, 17, 8, 38)), (-1, rect(3, 19, 7, 23)), (1, rect(4, 20, 6, 21.5)),
               (-1, circle(5, 33, 1.5))]
    # Wide arc: chord (15,30)-(25,30), bulge 0.5, width 0.6.
    msp.add_lwpolyline([(15, 30, 0.6, 0.6, 0.5), (25, 30, 0.6, 0.6, 0)], format="xyseb", dxfattribs=top)
    theta = 4 * math.atan(0.5)
    r = 10 / (2 * math.sin(theta / 2))
    cy = 30 + math.sqrt(r * r - 25)
    a1 = math.atan2(30 - cy, 15 - 20)
    region.append((1, band(20, cy, r, 0.6, a1, a1 + theta)))
    # Ring pad: a closed two-vertex polyline of two half circles, width 0.5.
    msp.add_lwpolyline([(49, 15, 0.5, 0.5, 1), (51, 15, 0.5, 0.5, 1)], format="xyseb", close=True, dxfattribs=top)
    region += [(1, circle(50, 15, 1.25)), (-1, circle(50, 15, 0.75))]
    # Tracks.
    msp.add_lwpolyline([(2, 5), (58, 5)], dxfattribs={"layer": "TOP", "const_width": 1.0})
    region.append((1, rect(2, 4.5, 58, 5.5)))
    msp.add_lwpolyline([(10, 8), (10, 35)], dxfattribs={"layer": "TOP", "const_width": 0.8})
    region.append((1, rect(9.6, 8, 10.4, 35)))
    msp.add_lwpolyline([(25, 25), (35, 25), (35, 35)], dxfattribs={"layer": "TOP", "const_width": 1.2})
    region.append((1, [(25, 24.4), (35.6, 24.4), (35.6, 35), (34.4, 35), (34.4, 25.6), (25, 25.6)]))
    # A 3DFACE mesh.
    for k in range(3):
        msp.add_3dface([(30 + k, 37), (31 + k, 37), (31 + k, 39), (30 + k, 39)], dxfattribs=top)
    msp.add_lwpolyline(rect(-10, -10, 70, 50), close=True, dxfattribs={"layer": "SILK"})
    doc.saveas(path)
    return region


def mirror_drawing(path):
    doc = new_doc()
    doc.layers.add("BOTTOM")
    doc.modelspace().add_circle((-30, 15, 0), 1.0, dxfattribs={"layer": "BOTTOM", "extrusion": (0, 0, -1)})
    doc.saveas(path)
    return [(1, circle(30, 15, 1.0))]


def faces_drawing(path):
    """Four flat quads (2 x 2 mesh of unit squares) and one triangle."""
    doc = new_doc()
    doc.layers.add("MESH")
    msp = doc.modelspace()
    for i in range(2):
        for j in range(2):
            msp.add_3dface([(i, j, 0), (i + 1, j, 0), (i + 1, j + 1, 0), (i, j + 1, 0)], dxfattribs={"layer": "MESH"})
    msp.add_3dface([(2, 0, 0), (3, 0, 0), (2, 1, 0)], dxfattribs={"layer": "MESH"})
    doc.saveas(path)


def unit_drawing(path, code, side):
    doc = new_doc()
    doc.header["$INSUNITS"] = code
    doc.layers.add("L")
    doc.modelspace().add_lwpolyline(rect(0, 0, side, side), close=True, dxfattribs={"layer": "L"})
    doc.saveas(path)


GRID = (0.0, 60.0, 3, 2.0, 0.0, 40.0, 2, 2.0)


def windows(grid):
    x0, x1, nx, mx, y0, y1, ny, my = grid
    w, h = (x1 - x0) / nx, (y1 - y0) / ny
    out = []
    for i in range(nx):
        for j in range(ny):
            out.append((i, j, (x0 + i * w - mx, y0 + j * h - my, x0 + (i + 1) * w + mx, y0 + (j + 1) * h + my)))
    return out


def write_job(folder, grid, jobs, drawings):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "division.txt"), "w") as f:
        f.write("%r %r %r %r\n%r %r %r %r\n" % grid)
    with open(os.path.join(folder, "input.txt"), "w") as f:
        for name, layer, t, z in jobs:
            f.write("%s %s %r %r\n" % (name, layer, t, z))
    for name in drawings:
        shutil.copy(drawings[name], os.path.join(folder, name))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_tiler_jobs.py <folder>")
    out = sys.argv[1]
    if os.path.isdir(out):
        shutil.rmtree(out)
    src = os.path.join(out, "src")
    os.makedirs(src)
    regions = {}
    paths = {}
    for name, make in (("outline.dxf", outline_drawing), ("copper.dxf", copper_drawing),
                       ("mirror.dxf", mirror_drawing)):
        paths[name] = os.path.join(src, name)
        regions[name] = make(paths[name])
    faces_drawing(os.path.join(out, "faces.dxf"))
    jobs = [("outline.dxf", "BOARD", 1.6, 0.0), ("copper.dxf", "TOP", 0.035, 1.6),
            ("mirror.dxf", "BOTTOM", 0.035, -0.5)]
    expected = {}
    abut = GRID[:3] + (0.0,) + GRID[4:7] + (0.0,)
    for folder, grid in (("run_np2", GRID), ("run_np3", GRID), ("run_np5", GRID), ("run_abut", abut)):
        write_job(os.path.join(out, folder), grid, jobs, paths)
        expected[folder] = {}
        for name, layer, t, z in jobs:
            expected[folder][name] = {
                "layer": layer, "thickness": t, "z": z,
                "tiles": {"%d-%d" % (i, j): region_area(regions[name], w) for i, j, w in windows(grid)},
                "total": region_area(regions[name], (grid[0], grid[4], grid[1], grid[5]))}

    # Refusals: the master's checks of the two input files, and the tiles a
    # worker cannot make.
    one = [("copper.dxf", "TOP", 0.035, 0.0)]
    cases = {
        "short_grid": ("0 60 3 2\n0 40 2\n", one),
        "min_above_max": ("60 0 3 2\n0 40 2 2\n", one),
        "zero_count": ("0 60 0 2\n0 40 2 2\n", one),
        "negative_count": ("0 60 3 2\n0 40 -2 2\n", one),
        "long_path": (None, [("d" * 300 + ".dxf", "TOP", 0.035, 0.0)]),
        "long_layer": (None, [("copper.dxf", "L" * 300, 0.035, 0.0)]),
        "same_tiles": (None, [("copper.dxf", "TOP", 0.035, 0.0), ("copper.dxf", "SILK", 0.035, 0.0)]),
        "same_base": (None, [("copper.dxf", "TOP", 0.035, 0.0), ("copper.b.dxf", "TOP", 0.035, 0.0)]),
        "bad_number": (None, [("copper.dxf", "TOP", "thin", 0.0)]),
        "missing_dxf": (None, [("absent.dxf", "TOP", 0.035, 0.0)]),
        "unwritable": (None, one),
        "no_division": (None, one),
        # Only regular files are read: a FIFO would block, a device never
        # end, a folder is no drawing.
        "fifo_division": (None, one),
        "fifo_input": (None, one),
        "folder_input": (None, one),
        "fifo_drawing": (None, one),
        "folder_drawing": (None, one),
        "device_drawing": (None, one),
        # Drawings that cannot be used whole: empty, cut short, values that
        # are no finite numbers inside the bound, a group code DXF lacks.
        "empty_drawing": (None, one),
        "truncated_drawing": (None, one),
        "nan_vertex": (None, one),
        "inf_vertex": (None, one),
        "far_vertex": (None, one),
        "text_vertex": (None, one),
        "huge_group_code": (None, one),
        "emptied_code": (None, one),
        "hex_thickness": (None, [("copper.dxf", "TOP", "0x10", 0.0)]),
        "merged_track": (None, [("wide.dxf", "TOP", 0.035, 0.0)]),
        "long_polyline": (None, [("long.dxf", "TOP", 0.035, 0.0)]),
        "missing_layer": (None, [("copper.dxf", "BOTTOM", 0.035, 0.0)]),
        # Jobs and grids out of range.
        "zero_thickness": (None, [("copper.dxf", "TOP", 0, 0.0)]),
        "far_z": (None, [("copper.dxf", "TOP", 0.035, 1e300)]),
        "far_margin": ("0 60 3 1e300\n0 40 2 2\n", one),
        "far_grid": ("1e15 1.0000000000001e15 1 0\n0 40 2 2\n", one),
        "count_below_half": ("0 60 0.4 2\n0 40 2 2\n", one),
        "too_many_tiles": ("0 60 1e6 0\n0 40 1e6 0\n", one),
    }
    vertex_values = {"nan_vertex": "nan", "inf_vertex": "1.0e9999", "far_vertex": "1e15", "text_vertex": "abc"}
    for case, (division, job) in cases.items():
        folder = os.path.join(out, "refuse_" + case)
        write_job(folder, GRID, [], {"copper.dxf": paths["copper.dxf"]})
        shutil.copy(paths["copper.dxf"], os.path.join(folder, "copper.b.dxf"))
        if division is not None:
            with open(os.path.join(folder, "division.txt"), "w") as f:
                f.write(division)
        with open(os.path.join(folder, "input.txt"), "w") as f:
            for name, layer, t, z in job:
                f.write("%s %s %s %s\n" % (name, layer, t, z))
        if case == "no_division":
            os.remove(os.path.join(folder, "division.txt"))
        drawing = os.path.join(folder, "copper.dxf")
        if case in ("fifo_division", "fifo_input", "fifo_drawing"):
            target = {"fifo_division": "division.txt", "fifo_input": "input.txt", "fifo_drawing": "copper.dxf"}[case]
            os.remove(os.path.join(folder, target))
            os.mkfifo(os.path.join(folder, target))
        if case == "folder_input":
            os.remove(os.path.join(folder, "input.txt"))
            os.makedirs(os.path.join(folder, "input.txt"))
        if case == "folder_drawing":
            os.remove(drawing)
            os.makedirs(drawing)
        if case == "device_drawing":
            os.remove(drawing)
            os.symlink("/dev/zero", drawing)
        if case == "empty_drawing":
            open(drawing, "w").close()
        if case in ("truncated_drawing", "nan_vertex", "inf_vertex", "far_vertex", "text_vertex",
                    "huge_group_code", "emptied_code"):
            with open(drawing) as f:
                lines = f.read().split("\n")
            first = next(k for k, line in enumerate(lines) if line.strip() == "LWPOLYLINE")
            if case == "truncated_drawing":
                lines = lines[:first + 40]
            else:
                code = next(k for k in range(first + 1, len(lines), 2) if lines[k].strip() == "10")
                if case == "huge_group_code":
                    lines[code] = "99999999999"
                elif case == "emptied_code":
                    lines[code] = ""  # group code 0: the coordinate would name the next entity
                else:
                    lines[code + 1] = vertex_values[case]
            with open(drawing, "w") as f:
                f.write("\n".join(lines))
        if case == "merged_track":
            doc = new_doc()
            doc.modelspace().add_lwpolyline([(10, 20), (50, 20)], dxfattribs={"layer": "TOP", "const_width": 1e6})
            doc.saveas(os.path.join(folder, "wide.dxf"))
        if case == "long_polyline":
            doc = new_doc()
            doc.modelspace().add_lwpolyline(circle(30, 20, 10)[::5][:6000], close=True, dxfattribs={"layer": "TOP"})
            doc.saveas(os.path.join(folder, "long.dxf"))
        if case == "unwritable":
            # A folder where tile 1-0 would go: that tile cannot be written.
            os.makedirs(os.path.join(folder, "copper_1-0.step", "keep"))

    # The same closed square drawn twice: one square, the copy named.  Also
    # drawn once as a closed curve and once more as curves joined end to
    # end: a closed polyline and four LINEs (either first), a closed
    # polyline and two open ones, a CIRCLE and a polyline of two bulges.
    dup_grid = (0.0, 100.0, 1, 0.0, 0.0, 80.0, 1, 0.0)
    square = rect(10, 10, 60, 50)
    dup_drawings = {
        "twice.dxf": [("closed", square), ("closed", square)],
        "lines.dxf": [("closed", square), ("lines", square)],
        "lines_first.dxf": [("lines", square), ("closed", square)],
        "halves.dxf": [("closed", square), ("open", [(35, 10), (60, 10), (60, 50), (35, 50)]),
                       ("open", [(35, 50), (10, 50), (10, 10), (35, 10)])],
        "disc.dxf": [("circle", None), ("closed", [(25, 40, 1), (45, 40, 1)])],
    }
    dup_areas = {name: area(square) for name in dup_drawings}
    dup_areas["disc.dxf"] = area(circle(35, 40, 10))
    for name, curves in dup_drawings.items():
        doc = new_doc()
        doc.layers.add("TOP")
        msp = doc.modelspace()
        top = {"layer": "TOP"}
        for kind, points in curves:
            if kind == "closed":
                msp.add_lwpolyline(points, format="xyb" if len(points[0]) == 3 else "xy", close=True, dxfattribs=top)
            elif kind == "open":
                msp.add_lwpolyline(points, close=False, dxfattribs=top)
            elif kind == "lines":
                for k in range(len(points)):
                    msp.add_line(points[k], points[(k + 1) % len(points)], dxfattribs=top)
            else:
                msp.add_circle((35, 40), 10, dxfattribs=top)
        doc.saveas(os.path.join(src, name))
    write_job(os.path.join(out, "duplicates"), dup_grid, [(name, "TOP", 0.035, 0.0) for name in dup_drawings],
              {name: os.path.join(src, name) for name in dup_drawings})
    expected["duplicates"] = {name: {
        "layer": "TOP", "thickness": 0.035, "z": 0.0, "tiles": {"0-0": dup_areas[name]},
        "total": dup_areas[name]} for name in dup_drawings}

    # Curves the copies check compares as it compares the others (an
    # ELLIPSE twice), and open curves that meet where three or more ends
    # meet: the regions they bound, the dangling pieces taken off.
    top = {"layer": "TOP"}
    junction_areas = {}

    def junction_drawing(name, draw, region_area):
        doc = new_doc()
        doc.layers.add("TOP")
        draw(doc.modelspace())
        doc.saveas(os.path.join(src, name))
        junction_areas[name] = region_area

    def lines(msp, points):
        for k in range(len(points)):
            msp.add_line(points[k], points[(k + 1) % len(points)], dxfattribs=top)

    def ellipses(msp):
        msp.add_ellipse((40, 40), (20, 0), 0.5, dxfattribs=top)
        msp.add_ellipse((40, 40), (0, 6), 0.5, dxfattribs=top)
        msp.add_ellipse((40, 40), (-20, 0), 0.5, dxfattribs=top)
        msp.add_ellipse((40, 40), (0, 6), 0.5, dxfattribs=top)

    def spur(msp):
        lines(msp, rect(10, 10, 60, 50))
        msp.add_line((10, 10), (60, 50), dxfattribs=top)
        msp.add_line((60, 50), (70, 60), dxfattribs=top)

    def shared(msp):
        lines(msp, rect(10, 10, 40, 50))
        lines(msp, rect(40, 10, 70, 50))

    def arcs(msp):
        msp.add_arc((50, 40), 10, 90, 270, dxfattribs=top)
        msp.add_arc((50, 40), 10, 270, 90, dxfattribs=top)
        msp.add_line((50, 50), (50, 70), dxfattribs=top)

    junction_drawing("ellipses.dxf", ellipses, math.pi * (20 * 10 - 6 * 3))
    junction_drawing("spur.dxf", spur, area(rect(10, 10, 60, 50)))
    junction_drawing("shared.dxf", shared, area(rect(10, 10, 70, 50)))
    junction_drawing("arcs.dxf", arcs, area(circle(50, 40, 10)))
    write_job(os.path.join(out, "junctions"), dup_grid, [(name, "TOP", 0.035, 0.0) for name in junction_areas],
              {name: os.path.join(src, name) for name in junction_areas})
    expected["junctions"] = {name: {
        "layer": "TOP", "thickness": 0.035, "z": 0.0, "tiles": {"0-0": a}, "total": a}
        for name, a in junction_areas.items()}

    # Runs over the tiles of an earlier run (tiler_rerun.sh).
    rerun = os.path.join(out, "rerun")
    write_job(rerun, (0.0, 20.0, 2, 0.0, 0.0, 10.0, 1, 0.0), [("board.dxf", "TOP", 0.5, 0.0)], {})
    for name, square in (("board.dxf", rect(2, 2, 18, 8)), ("board_small.dxf", rect(2, 2, 8, 8))):
        doc = new_doc()
        doc.layers.add("TOP")
        doc.modelspace().add_lwpolyline(square, close=True, dxfattribs={"layer": "TOP"})
        doc.saveas(os.path.join(rerun, name))
    with open(os.path.join(rerun, "board.dxf")) as f:
        text = f.read()
    with open(os.path.join(rerun, "board_cut.dxf"), "w") as f:
        f.write(text[:len(text) // 2])

    # An empty job list: nothing to deal, a normal end.
    write_job(os.path.join(out, "empty_jobs"), GRID, [], {})

    units = os.path.join(out, "units")
    os.makedirs(units)
    unit_drawing(os.path.join(units, "nano.dxf"), 12, 2.0e6)
    unit_drawing(os.path.join(units, "inch.dxf"), 1, 2.0)
    unit_drawing(os.path.join(units, "miles.dxf"), 3, 2.0)
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump(expected, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
