#!/usr/bin/env bash
# e2e_surfaces.sh DIR CAVITY_CASE SOLVER [bad]
# Runs the example cavity on one worker with four surfaces in
# spherOrCylinder.txt and checks the tables the worker writes: names,
# headers, frequency lines, sample counts and coordinates, and that a sphere
# and a cylinder sampled at the same points give the same field in their
# own coordinates.  With "bad" the file holds a zero azimuth step: the run
# must say so once, make no table and still end normally.
set -u
dir=$1; writer=$2; solver=$3; mode=${4:-good}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info --monitor-mask 15 || { echo "e2e_surfaces: cavity_case failed" >&2; exit 1; }
# 0: sphere about the cavity's centre, 45 degree polar and 90 degree
#    azimuth steps: 16 samples, its equator on the rim of surface 1's bottom;
# 1: cylinder from that centre up, radius 2 radial steps, height 2 axial
#    steps: 3 rings on each disk and 3 on the side, 4 angles each;
# 2: a sphere wholly outside the grid; 3: a cylinder with an empty
#    frequency list (start above stop).
cat > spherOrCylinder.txt <<'SURF'
4
0  0.010 0.012 0.014  0.005  90 45
5e9 7e9 1e9
1  0.010 0.012 0.014  0.005 0.004  0.0025 90 0.002
5e9 7e9 1e9
0  1.0 1.0 1.0  0.005  90 45
5e9 5e9 1e9
1  0.010 0.012 0.014  0.005 0.004  0.0025 90 0.002
7e9 5e9 1e9
SURF
if [ "$mode" = bad ]; then
  printf '2\n0 0.010 0.012 0.014 0.005 90 45 5e9 7e9 1e9\n0 0.010 0.012 0.014 0.005 0 45 5e9 7e9 1e9\n' > spherOrCylinder.txt
fi
"$here/../support/run_mpi.sh" 2 480 ok trace -- "$solver" case.pcf -s 400 > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_surfaces: the solver run failed, see $dir/run.log" >&2; exit 1; }
if [ "$mode" = bad ]; then
  n=$(grep -c '^Invalid sphere format ! $' run.log)
  [ "$n" = 1 ] || { echo "e2e_surfaces: the format message appears $n times in $dir/run.log" >&2; exit 1; }
  ls sphereOrCylinder*.dat > /dev/null 2>&1 && { echo "e2e_surfaces: tables made from a bad file" >&2; exit 1; }
  [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_surfaces: finish.win does not say Finish." >&2; exit 1; }
  echo "e2e_surfaces: bad file refused, no tables, run finished"
  exit 0
fi
python3 - <<'PY' || exit 1
import math, sys

SPH = ("Coordinate type: Spherical coordinate \n",
       "  radius         theta        phi         ErReal        ErImag        EthReal        EthImag"
       "        EphiReal        EphiImag        HrReal        HrImag        HthReal        HthImag"
       "        HphiReal        HphiImag\n")
CYL = ("Coordinate type: Cylindrical coordinate\n",
       "   radius        theta          z         ErReal        ErImag        EthReal        EthImag"
       "        EzReal        EzImag        HrReal        HrImag        HthReal        HthImag"
       "        HzReal        HzImag\n")

def fail(msg):
    print("e2e_surfaces: " + msg)
    sys.exit(1)

def table(k, head, freqs):
    lines = open("sphereOrCylinder%d.dat" % k).readlines()
    if tuple(lines[:2]) != head:
        fail("table %d: header %r" % (k, lines[:2]))
    blocks, cur = [], None
    for ln in lines[2:]:
        if ln.startswith("freq = "):
            cur = []
            blocks.append((ln, cur))
        else:
            if cur is None or not ln.endswith("\n"):
                fail("table %d: line %r" % (k, ln))
            parts = ln[:-1].split("   ")
            if len(parts) != 15 or any("%.3e" % float(p) != p for p in parts):
                fail("table %d: sample line %r" % (k, ln))
            cur.append([float(p) for p in parts])
    if [b[0] for b in blocks] != ["freq = %fGHz\n" % f for f in freqs]:
        fail("table %d: frequency lines %r" % (k, [b[0] for b in blocks]))
    return [b[1] for b in blocks]

sphere = table(0, SPH, [5.0, 6.0, 7.0])
cyl = table(1, CYL, [5.0, 6.0, 7.0])
outside = table(2, SPH, [5.0])
empty = table(3, CYL, [])
if outside != [[]]:
    fail("the surface outside the grid has samples")

# Coordinates in generation order.
want_s = [(0.005, p, t) for t in (0, 45, 90, 135) for p in (0, 90, 180, 270)]
want_c = ([(r, a, 0.014) for r in (0, 0.0025, 0.005) for a in (0, 90, 180, 270)] +
          [(0.005, a, z) for z in (0.014, 0.016, 0.018) for a in (0, 90, 180, 270)] +
          [(r, a, 0.018) for r in (0, 0.0025, 0.005) for a in (0, 90, 180, 270)])
for name, rows, want in (("sphere", sphere, want_s), ("cylinder", cyl, want_c)):
    for block in rows:
        got = [tuple(r[:3]) for r in block]
        if len(got) != len(want) or any(
                any(abs(g - w) > 1e-3 * max(abs(w), 1e-3) for g, w in zip(gr, wr))
                for gr, wr in zip(got, want)):
            fail("%s samples %r" % (name, got))

peak = max(abs(v) for block in sphere + cyl for r in block for v in r[3:])
if not peak > 0:
    fail("the tables hold no field")
tol = 3e-3 * peak
checked = 0
for fs, fc in zip(sphere, cyl):
    # Sphere equator (theta 90) against the cylinder's bottom rim: same points,
    # E_r = E_r, E_theta = -E_z, E_phi = E_theta (and H likewise).
    for a in range(4):
        s = fs[8 + a][3:]
        c = fc[8 + a][3:]
        for q in (0, 6):
            pairs = ((s[q], c[q]), (s[q + 1], c[q + 1]), (s[q + 2], -c[q + 4]),
                     (s[q + 3], -c[q + 5]), (s[q + 4], c[q + 2]), (s[q + 5], c[q + 3]))
            for x, y in pairs:
                if abs(x - y) > tol:
                    fail("sphere and cylinder differ at angle %d: %r against %r" % (90 * a, s, c))
                checked += 1
    # The axis point of the bottom disk under the four angles: r at 180 is
    # minus r at 0, theta at 90 is minus r at 0, z is the same.
    ax = [fc[a][3:] for a in range(4)]
    for q in (0, 6):
        for part in (0, 1):
            r0 = ax[0][q + part]
            if abs(ax[2][q + part] + r0) > tol or abs(ax[1][q + 2 + part] + r0) > tol:
                fail("axis samples do not project one field: %r" % ax)
            if max(abs(ax[a][q + 4 + part] - ax[0][q + 4 + part]) for a in range(4)) > tol:
                fail("axis samples differ in z: %r" % ax)
print("e2e_surfaces: 4 tables, %d values compared, peak %.3e" % (checked, peak))
PY
