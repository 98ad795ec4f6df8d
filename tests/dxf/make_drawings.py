#!/usr/bin/env python3
"""Writes the test drawings of the DXF reader with an independent writer
(ezdxf, Debian's python3-ezdxf) into the folder given as the argument.

  entities.dxf        every entity kind the reader understands, release
                      AC1018, $INSUNITS 4; the values are those that
                      DXF_Drawings_test.cpp expects
  entities_crlf.dxf   the same file with CR LF line ends
  release_ac1015.dxf  a drawing of release AC1015 (refused)
  damaged.dxf         entities.dxf with one group-code line damaged
  locale/             a de_DE.UTF-8 locale built with localedef when the
                      system has none (the locale test uses it through
                      LOCPATH)
"""
import locale
import os
import subprocess
import sys

try:
    import ezdxf
except ImportError:
    sys.exit("make_drawings.py: the python module ezdxf is missing "
             "(Debian package python3-ezdxf; scripts/install-deps installs it)")


def entities(path):
    doc = ezdxf.new("R2004", setup=True)
    doc.header["$INSUNITS"] = 4
    doc.layers.add("Copper Top", color=1)
    doc.layers.add("L2", color=5)
    doc.layers.add("Faces", color=7)
    msp = doc.modelspace()

    msp.add_line((1.5, -2.25, 0.125), (3.75, 4.5, 0.0),
                 dxfattribs={"layer": "Copper Top", "color": 3, "linetype": "DASHED",
                             "lineweight": 25, "thickness": 0.5, "extrusion": (0, 0, -1)})
    msp.add_arc((10.5, 20.25, 0.0), 3.125, 30.5, 270.25,
                dxfattribs={"layer": "L2", "extrusion": (0.0, 0.6, 0.8), "thickness": 1.75})
    msp.add_circle((-5.5, 7.75, 1.5), 0.875, dxfattribs={"layer": "L2"})
    msp.add_ellipse((1.0, 2.0, 0.0), (4.0, 1.5, 0.0), 0.375, 0.25, 4.5,
                    dxfattribs={"layer": "L2", "extrusion": (0, 0, -1)})
    # A thin closed polyline with bulges, an elevation and a mirrored
    # extrusion.
    msp.add_lwpolyline([(0.0, 0.0, 0.0, 0.0, 0.5), (2.5, 0.0, 0.0, 0.0, -1.0), (2.5, 2.25, 0.0, 0.0, 0.0)],
                       format="xyseb", close=True,
                       dxfattribs={"layer": "L2", "elevation": 2.5, "extrusion": (0, 0, -1)})
    # An open thin polyline, no bulges.
    msp.add_lwpolyline([(-1.0, -1.0), (-3.5, -1.25), (-3.5, -4.0)], format="xy",
                       dxfattribs={"layer": "Copper Top"})
    msp.add_open_spline([(0.0, 0.0, 0.0), (1.0, 2.0, 0.5), (3.0, 2.0, 1.0), (4.0, 0.0, 1.5)], degree=3,
                        dxfattribs={"layer": "L2"})
    msp.add_spline([(0.0, 0.0, 0.0), (1.0, 1.0, 0.0), (2.0, 0.0, 0.25)], dxfattribs={"layer": "L2"})
    msp.add_3dface([(0.0, 0.0, 0.0), (1.0, 0.0, 0.5), (1.0, 1.0, 1.0), (0.0, 1.0, 1.5)],
                   dxfattribs={"layer": "Faces"})
    msp.add_3dface([(2.0, 0.0, 0.0), (3.0, 0.0, 0.0), (3.0, 1.0, 0.25)], dxfattribs={"layer": "Faces"})

    # A hatch with an edge path of lines, an arc and an elliptic arc.
    h = msp.add_hatch(color=2, dxfattribs={"layer": "Copper Top"})
    h.dxf.elevation = (0.0, 0.0, 0.75)
    ep = h.paths.add_edge_path()
    ep.add_line((0.0, 0.0), (10.0, 0.0))
    ep.add_arc((10.0, 5.0), 5.0, -90.0, 90.0, ccw=True)
    ep.add_ellipse((5.0, 10.0), (5.0, 0.0), 0.5, 0.0, 180.0, ccw=True)
    ep.add_line((0.0, 10.0), (0.0, 0.0))

    # A hatch with a polyline path and a hole, mirrored extrusion.
    h = msp.add_hatch(dxfattribs={"layer": "L2", "extrusion": (0, 0, -1)})
    h.dxf.elevation = (0.0, 0.0, 1.25)
    h.paths.add_polyline_path([(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(2.0, 2.0), (4.0, 2.0), (4.0, 4.0)], is_closed=True, flags=16)

    # A hatch whose edge path has a spline edge and a clockwise arc.
    h = msp.add_hatch(dxfattribs={"layer": "L2"})
    ep = h.paths.add_edge_path()
    ep.add_line((0.0, 0.0), (4.0, 0.0))
    ep.add_spline(fit_points=[(4.0, 0.0), (5.0, 1.0), (4.0, 2.0)])
    ep.add_arc((2.0, 2.0), 2.0, 0.0, 180.0, ccw=False)
    ep.add_line((0.0, 2.0), (0.0, 0.0))

    # A rounded pad: a polyline path whose bulges make half circles.
    h = msp.add_hatch(dxfattribs={"layer": "Pads"})
    h.paths.add_polyline_path([(0.0, 0.0, 0.0), (4.0, 0.0, 1.0), (4.0, 2.0, 0.0), (0.0, 2.0, 1.0)], is_closed=True,
                              flags=1)

    # Wide polylines.
    msp.add_lwpolyline([(0.0, 0.0), (10.0, 0.0), (10.0, 5.0)], format="xy",
                       dxfattribs={"layer": "Tracks", "const_width": 0.5})
    msp.add_lwpolyline([(0.0, 20.0, 0.2, 0.4, 0.0), (5.0, 20.0, 0.4, 0.4, 0.5), (10.0, 20.0, 0.0, 0.0, 0.0)],
                       format="xyseb", dxfattribs={"layer": "Tracks"})
    doc.saveas(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "entities.dxf")
    entities(path)
    with open(path, "rb") as f:
        data = f.read()
    with open(os.path.join(out, "entities_crlf.dxf"), "wb") as f:
        f.write(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))

    lines = data.decode("ascii").split("\n")
    # Damage the group code of the first LINE's start x ("1O" for " 10").
    first = lines.index("LINE")
    for i in range(first + 1, len(lines), 2):
        if lines[i].strip() == "10":
            lines[i] = "1O"
            break
    with open(os.path.join(out, "damaged.dxf"), "w", newline="\n") as f:
        f.write("\n".join(lines))

    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0, 0), (1, 1, 0))
    doc.saveas(os.path.join(out, "release_ac1015.dxf"))

    try:
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        have_locale = True
    except locale.Error:
        have_locale = False
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    if not have_locale:
        target = os.path.join(out, "locale", "de_DE.UTF-8")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try:
            subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", target], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError:
            pass
        if not os.path.isdir(target):
            print("make_drawings.py: no de_DE.UTF-8 locale (package locales); the locale test will skip")
    print("make_drawings.py: drawings written to " + out)


if __name__ == "__main__":
    main()
