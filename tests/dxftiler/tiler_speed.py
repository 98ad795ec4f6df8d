#!/usr/bin/env python3
"""Times dxftiler on a drawing of 10^4 tracks (wide two-vertex polylines,
100 x 100 of them at a pitch of 1 mm, some crossing tile borders) cut into a
4 x 4 grid of tiles with a margin, on 1 and on 4 workers, and prints the
tiles per second of each run.  Not a test: run it by hand.

  tests/dxftiler/tiler_speed.py [build-dir] [workers ...]

The drawing is written with ezdxf (python3-ezdxf) into a temporary folder.
"""
import os
import subprocess
import sys
import tempfile
import time

import ezdxf


def drawing(path, n=100):
    doc = ezdxf.new("R2004")
    doc.header["$INSUNITS"] = 4
    doc.layers.add("TOP")
    msp = doc.modelspace()
    for i in range(n):
        for j in range(n):
            x, y = i + 0.2, j + 0.5
            if (i + j) % 2:
                msp.add_lwpolyline([(x, y), (x + 0.6, y)], dxfattribs={"layer": "TOP", "const_width": 0.2})
            else:
                msp.add_lwpolyline([(x + 0.3, y - 0.3), (x + 0.3, y + 0.3)],
                                   dxfattribs={"layer": "TOP", "const_width": 0.2})
    doc.saveas(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build")
    workers = [int(w) for w in sys.argv[2:]] or [1, 4]
    program = os.path.abspath(os.path.join(build, "dxftiler", "dxftiler"))
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
               OMPI_MCA_btl="self,vader", OMPI_MCA_btl_vader_single_copy_mechanism="none",
               OMPI_MCA_plm_rsh_agent="false", OMP_WAIT_POLICY="passive")
    with tempfile.TemporaryDirectory() as work:
        drawing(os.path.join(work, "tracks.dxf"))
        with open(os.path.join(work, "division.txt"), "w") as f:
            f.write("0 100 4 0.5\n0 100 4 0.5\n")
        with open(os.path.join(work, "input.txt"), "w") as f:
            f.write("tracks.dxf TOP 0.035 0\n")
        print("10^4 tracks, 4 x 4 tiles")
        print("workers  seconds  tiles/s")
        for w in workers:
            start = time.monotonic()
            run = subprocess.run(["mpirun", "--oversubscribe", "-n", str(w + 1), program], cwd=work, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            seconds = time.monotonic() - start
            if run.returncode != 0:
                sys.exit("dxftiler failed on %d workers:\n%s" % (w, run.stderr))
            print("%7d  %7.2f  %7.2f" % (w, seconds, 16 / seconds))


if __name__ == "__main__":
    main()
