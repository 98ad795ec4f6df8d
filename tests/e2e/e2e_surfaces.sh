#!/usr/bin/env bash
# e2e_surfaces.sh DIR CAVITY_CASE SOLVER [bad|mode]
# Runs the example cavity on one worker with four surfaces in
# spherOrCylinder.txt and checks the tables the worker writes: names,
# headers, frequency lines, sample counts and coordinates, and that a sphere
# and a cylinder sampled at the same points give the same field in their
# own coordinates.  With "bad" a table of malformed files, one run each (a
# count of 0, a kind of 2, a zero azimuth step, a short cylinder, a zero
# frequency step): each run must print its message once, make no table and
# still end normally.
# With "mode" one cylinder about the z axis through the cavity's centre
# records the (0,1,1) resonance (30000 steps), where only Ex lives, as
# sin(pi y / 24) sin(pi z / 28): |E_r| must be |Ex cos a|, |E_theta|
# |Ex sin a| within 2 % of the peak, and |E_z| below 2 % of it.  The source
# sits in the corner region (2, 20, 24): its near field while the pulse
# runs adds a fixed part to every transform, and the default source (4, 4, 4)
# lies within two cells of such a cylinder (there E_z reached half the peak
# after 20000 steps); in the corner it still drives the mode strongly.
set -u
dir=$1; writer=$2; solver=$3; mode=${4:-good}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
if [ "$mode" = mode ]; then
  "$writer" case.pcf --info case.info --monitor-mask 15 --source 2 20 24 ||
    { echo "e2e_surfaces: cavity_case failed" >&2; exit 1; }
  f=$(awk '$1 == "resonance" && $2 == 0 && $3 == 1 && $4 == 1 { print $5 }' case.info)
  [ -n "$f" ] || { echo "e2e_surfaces: the description lists no (0,1,1) resonance" >&2; exit 1; }
  # Bottom centre (10, 12, 4) mm, radius 6 mm, height 20 mm; rings every
  # 2 mm, 30 degree angles: 4 rings per disk and 11 on the side, 12 angles.
  printf '1\n1 0.010 0.012 0.004 0.006 0.020 0.002 30 0.002\n%s %s 1e9\n' "$f" "$f" > spherOrCylinder.txt
  "$here/../support/run_mpi.sh" 2 "${E2E_RUN_LIMIT:-480}" ok trace -- "$solver" case.pcf -s 30000 > run.log 2>&1
  status=$?
  tail -n 3 run.log
  [ $status -eq 0 ] || { echo "e2e_surfaces: the solver run failed, see $dir/run.log" >&2; exit 1; }
  [ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_surfaces: finish.win does not say Finish." >&2; exit 1; }
  python3 - <<'PY' || exit 1
import math, sys
lines = open("sphereOrCylinder0.dat").readlines()
if len(lines) != 3 + 228 or not lines[2].startswith("freq = "):
    print("e2e_surfaces: the cylinder table has %d lines, not 231" % len(lines))
    sys.exit(1)
rows = [[float(v) for v in ln.split()] for ln in lines[3:]]

def mag(r, q):  # magnitude of the real and imaginary columns from 3 + q
    return math.hypot(r[3 + q], r[4 + q])

def shape(r):  # Ex of the mode at the sample, up to its amplitude
    a = math.radians(r[1])
    y = 0.012 + r[0] * math.sin(a)
    return math.sin(math.pi * y / 0.024) * math.sin(math.pi * r[2] / 0.028)

# |Ex| = sqrt(|E_r|^2 + |E_theta|^2) where Ey is 0; the peak of the samples
# is the side's point at angle 0 and z = 14 mm, where the shape is 1.
peak = max(math.hypot(mag(r, 0), mag(r, 2)) for r in rows)
top = max(abs(shape(r)) for r in rows)
if not peak > 0 or abs(top - 1.0) > 1e-9:
    print("e2e_surfaces: peak %g, largest shape value %g" % (peak, top))
    sys.exit(1)
worst = [0.0, 0.0, 0.0]
for r in rows:
    a = math.radians(r[1])
    ex = shape(r)
    worst[0] = max(worst[0], abs(mag(r, 0) / peak - abs(ex * math.cos(a))))
    worst[1] = max(worst[1], abs(mag(r, 2) / peak - abs(ex * math.sin(a))))
    worst[2] = max(worst[2], mag(r, 4) / peak)
print("e2e_surfaces: 228 samples, largest deviation of |E_r| %.4f, of |E_theta| %.4f, largest |E_z| %.4f "
      "of the peak %.4g" % (worst[0], worst[1], worst[2], peak))
if max(worst) > 0.02:
    sys.exit(1)
print("e2e_surfaces: the cylinder holds the (0,1,1) mode")
PY
  exit 0
fi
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
  refused=0
  while IFS='|' read -r what text message; do
    rm -f sphereOrCylinder*.dat finish.win
    printf "$text" > spherOrCylinder.txt
    "$here/../support/run_mpi.sh" 2 480 ok trace -- "$solver" case.pcf -s 40 > "run_$what.log" 2>&1 < /dev/null
    status=$?
    [ $status -eq 0 ] || { echo "e2e_surfaces: $what: the solver run failed, see $dir/run_$what.log" >&2; exit 1; }
    n=$(grep -c -x -F "$message" "run_$what.log")
    [ "$n" = 1 ] || { echo "e2e_surfaces: $what: \"$message\" appears $n times in $dir/run_$what.log" >&2; exit 1; }
    ls sphereOrCylinder*.dat > /dev/null 2>&1 && { echo "e2e_surfaces: $what: tables made from a bad file" >&2; exit 1; }
    [ "$(cat finish.win 2>/dev/null)" = "Finish." ] ||
      { echo "e2e_surfaces: $what: finish.win does not say Finish." >&2; exit 1; }
    echo "e2e_surfaces: $what: \"$message\", no tables, run finished"
    refused=$((refused + 1))
  done <<'BAD'
count|0\n|Invalid number ! 
type|1\n2 0.010 0.012 0.014 0.005 90 45 5e9 7e9 1e9\n|Invalid type ! 
sphere|2\n0 0.010 0.012 0.014 0.005 90 45 5e9 7e9 1e9\n0 0.010 0.012 0.014 0.005 0 45 5e9 7e9 1e9\n|Invalid sphere format ! 
cylinder|1\n1 0.010 0.012 0.014 0.005 0.004 0.0025 90\n|Invalid cylinder format ! 
frequency|1\n0 0.010 0.012 0.014 0.005 90 45 5e9 7e9 0\n|Invalid frequency format ! 
BAD
  [ $refused = 5 ] || { echo "e2e_surfaces: $refused of 5 bad files checked" >&2; exit 1; }
  echo "e2e_surfaces: bad file refused, no tables, run finished"
  exit 0
fi
"$here/../support/run_mpi.sh" 2 480 ok trace -- "$solver" case.pcf -s 400 > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_surfaces: the solver run failed, see $dir/run.log" >&2; exit 1; }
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
