#!/usr/bin/env bash
# e2e_rod.sh DIR WORKERS ROD_CASE SOLVER [groups REFERENCE_DIR]
# The current-on-surface output of the dipole of rod_case on WORKERS
# workers (run_mpi.sh: traces compared, time limit).  Checks, reading the
# result file back by its layout: N and T, the points, normals and triangle
# corners of mesh.txt, then 3 x N finite values and nothing after them;
# the output index lists the output under CurrentOnSurfaceOutputs; the
# magnitudes are not all 0 and follow the case's symmetries (the mirrors in
# x, y and z and the swap of x and y) within 1e-4 of their peak.  The
# output without points keeps a file of its two zero counts and stays out
# of the index; the one without frequencies keeps its mesh and nothing
# after it, and is listed.  Ampere's law between two heights: the sum of
# |J| over the 8 points of a row (1 mm of the outline each), averaged over
# the rows half a cell below and above a current probe's plane, changes
# from the plane z = 10 to z = 13 as the probe's |I| does (the transform of
# its current file, every step), within 1 %: the normaliser cancels.  And
# absolutely: that sum at z = 10 times the normaliser s(f), formed from the
# voltage excitation file (0.5 |S_re M_re + M_im S_im|, M at (n + 0.5) dt,
# S at n dt), equals 1/M of |I| transformed by the monitors' rule (every
# M-th step, weight M) within 0.5 %: the surface transform adds its every
# M-th sample without the weight.
# With "groups" the case has a second source in an excitation group of its
# own, after the current-on-surface records: each group's file holds the mesh and its own results, the first
# group's file equals the file of the one-group run in REFERENCE_DIR byte
# for byte, and the second group's values differ from it.
set -u
dir=$1; workers=$2; writer=$3; solver=$4; mode=${5:-}; reference=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
options=""
[ "$mode" = groups ] && options=--groups
"$writer" case.pcf mesh.txt $options || { echo "e2e_rod: rod_case failed" >&2; exit 1; }
steps=$(awk '$1 == "steps" { print $2 }' mesh.txt)
"$here/../support/run_mpi.sh" $((workers + 1)) 480 ok trace -- "$solver" case.pcf -s "$steps" > run.log 2>&1
status=$?
tail -n 3 run.log
[ $status -eq 0 ] || { echo "e2e_rod: the solver run failed, see $dir/run.log" >&2; exit 1; }
[ "$(cat finish.win 2>/dev/null)" = "Finish." ] || { echo "e2e_rod: finish.win does not say Finish." >&2; exit 1; }
if [ "$mode" = groups ]; then
  python3 - "$reference" <<'PY' || exit 1
import sys
def fail(msg):
    print("e2e_rod: " + msg)
    sys.exit(1)
first = open("Output/CurrentOnSurface/rod_0_0.dat", "rb").read()
second = open("Output/CurrentOnSurface/rod_0_1.dat", "rb").read()
alone = open(sys.argv[1] + "/Output/CurrentOnSurface/rod_0_0.dat", "rb").read()
if first != alone:
    fail("the first group's file (%d bytes) differs from the one-group run's (%d bytes)" % (len(first), len(alone)))
mesh = 8 + 24 * 240 + 12 * 288
if len(second) != len(first) or second[:mesh] != first[:mesh]:
    fail("the second group's file (%d bytes) does not hold the mesh and its results" % len(second))
if second[mesh:] == first[mesh:]:
    fail("the second group's results equal the first group's")
print("e2e_rod: two groups, two files of %d bytes with the mesh; the first equals the one-group run's" % len(first))
PY
  exit 0
fi
python3 - "$workers" <<'PY' || exit 1
import math, struct, sys

def fail(msg):
    print("e2e_rod: " + msg)
    sys.exit(1)

lines = open("mesh.txt").read().split("\n")
N, T = map(int, lines[0].split())
pts = [list(map(float, l.split())) for l in lines[1:1 + N]]
tris = [list(map(int, l.split())) for l in lines[1 + N:1 + N + T]]
F = 3
data = open("Output/CurrentOnSurface/rod_0_0.dat", "rb").read()
want = 8 + 24 * N + 12 * T + 4 * F * N
if len(data) != want:
    fail("the result file holds %d bytes, not %d" % (len(data), want))
n, t = struct.unpack(">ii", data[:8])
if (n, t) != (N, T):
    fail("the file says %d nodes and %d triangles, the case %d and %d" % (n, t, N, T))
pos = struct.unpack(">%df" % (3 * N), data[8:8 + 12 * N])
nrm = struct.unpack(">%df" % (3 * N), data[8 + 12 * N:8 + 24 * N])
for p in range(N):
    for a in range(3):
        if abs(pos[3 * p + a] - pts[p][a]) > 1e-5 or nrm[3 * p + a] != pts[p][3 + a]:
            fail("point %d reads back as %r / %r" % (p, pos[3 * p:3 * p + 3], nrm[3 * p:3 * p + 3]))
corners = struct.unpack(">%di" % (3 * T), data[8 + 24 * N:8 + 24 * N + 12 * T])
for k in range(T):
    if list(corners[3 * k:3 * k + 3]) != tris[k][1:]:
        fail("triangle %d reads back as %r" % (k, corners[3 * k:3 * k + 3]))
vals = struct.unpack(">%df" % (F * N), data[8 + 24 * N + 12 * T:])
if not all(math.isfinite(v) for v in vals):
    fail("values that are not finite")

index = open("Output_Index.oix", encoding="latin-1").read().replace("\t", "")
section = ('\n<CurrentOnSurfaceOutputs directory="Output/CurrentOnSurface" domain="1">'
           '\n<CurrentOnSurfaceOutput objectname="rod">\n</CurrentOnSurfaceOutput>'
           '\n<CurrentOnSurfaceOutput objectname="silent">\n</CurrentOnSurfaceOutput>'
           '\n<CurrentOnSurfaceOutput objectname="seam">\n</CurrentOnSurfaceOutput>'
           '\n</CurrentOnSurfaceOutputs>\n</Document>')
if section not in index:
    fail("the output index has no CurrentOnSurfaceOutputs section of the rod and silent outputs")
bare = open("Output/CurrentOnSurface/bare_0_0.dat", "rb").read()
if bare != bytes(8):
    fail("the output without points holds %r" % bare[:16])
silent = open("Output/CurrentOnSurface/silent_0_0.dat", "rb").read()
if silent != data[:8 + 24 * N + 12 * T]:
    fail("the output without frequencies holds %d bytes, not its mesh" % len(silent))
seam = open("Output/CurrentOnSurface/seam_0_0.dat", "rb").read()
if len(seam) != 8 + 24 * 6 + 12 * 2 + 4 * 6:
    fail("the seam output holds %d bytes" % len(seam))
seamValues = struct.unpack(">6f", seam[-24:])
if not all(v > 0 and math.isfinite(v) for v in seamValues):
    fail("a seam node is not written: %r" % (seamValues,))

# The image of every point under each symmetry of the case.
key = {}
for p, q in enumerate(pts):
    key[tuple(round(v, 3) for v in q)] = p
def image(q, how):
    x, y, z, nx, ny, nz = q
    if how == "x": return (24 - x, y, z, -nx, ny, nz)
    if how == "y": return (x, 24 - y, z, nx, -ny, nz)
    if how == "z": return (x, y, 33 - z, nx, ny, -nz)
    return (y, x, z, ny, nx, nz)
worst = 0.0
for f in range(F):
    row = vals[f * N:(f + 1) * N]
    peak = max(row)
    if not peak > 0:
        fail("frequency %d: every magnitude is 0" % f)
    low = min(row)
    if low <= 0:
        fail("frequency %d: a magnitude of %g" % (f, low))
    for how in "xyzs":
        for p, q in enumerate(pts):
            m = key.get(tuple(round(v + 0.0, 3) for v in image(q, how)))
            if m is None:
                fail("point %d has no image under %s" % (p, how))
            worst = max(worst, abs(row[p] - row[m]) / peak)
# Ampere between the heights 10 and 13.
steps = int([l for l in lines if l.startswith("steps ")][0].split()[1])
cur = open("Output/Current/current_0_0.dat", "rb").read()
if len(cur) != 8 * steps:
    fail("the current file holds %d bytes, not %d" % (len(cur), 8 * steps))
series = struct.unpack(">%df" % (2 * steps), cur)
low, high = series[0::2], series[1::2]
def dft(x, f, dt):
    re = sum(v * math.cos(2 * math.pi * f * n * dt) for n, v in enumerate(x))
    im = sum(v * math.sin(2 * math.pi * f * n * dt) for n, v in enumerate(x))
    return math.hypot(re, im)
def ring(row, z):
    return sum(row[p] for p, q in enumerate(pts) if abs(q[2] - z) < 1e-3)
dtime = 0.99e-3 / (2.997956e8 * math.sqrt(3.0))
ratios = []
for f, freq in enumerate((5e9, 7e9, 9e9)):
    row = vals[f * N:(f + 1) * N]
    j = (ring(row, 9.3) + ring(row, 10.3)) / (ring(row, 12.3) + ring(row, 13.3))
    i = dft(low, freq, dtime) / dft(high, freq, dtime)
    ratios.append((j, i))
    if abs(j / i - 1) > 0.01:
        fail("at %g Hz the currents on the rod change by %.4f from z = 10 to 13, the probes by %.4f" % (freq, j, i))
# Ampere absolutely at z = 10.
def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]
ex = open("Output/Excitation/voltage_excitation_0_0.dat", "rb").read()
if len(ex) != 8 * steps:
    fail("the excitation file holds %d bytes, not %d" % (len(ex), 8 * steps))
ex = struct.unpack(">%df" % (2 * steps), ex)
measured, source = ex[0::2], ex[1::2]
c0 = 1.0 / math.sqrt(8.854817187e-12 * 1.256637016e-6)
dt = f32(0.99e-3 / (c0 * math.sqrt(3.0)))
width = round(1.0 / (2.0 * math.pi * 7e9 * dt))
fhigh = f32(3.0 / (2.0 * math.pi * width * dt))
M = max(1, int(f32(f32(0.2 * f32(1.0 / fhigh)) / dt)))
def spectrum(x, f, shift, every=1, weight=1.0):
    re = sum(weight * v * math.cos(2 * math.pi * f * (n + shift) * dt) for n, v in enumerate(x) if n % every == 0)
    im = -sum(weight * v * math.sin(2 * math.pi * f * (n + shift) * dt) for n, v in enumerate(x) if n % every == 0)
    return re, im
absolute = []
for f, freq in enumerate((5e9, 7e9, 9e9)):
    mr, mi = spectrum(measured, freq, 0.5)
    sr, si = spectrum(source, freq, 0.0)
    power = 0.5 * abs(sr * mr + mi * si)
    row = vals[f * N:(f + 1) * N]
    j = 0.5 * (ring(row, 9.3) + ring(row, 10.3)) * 1e-3 * power
    i = math.hypot(*spectrum(low, freq, 0.0, M, float(M)))
    absolute.append(j / i)
    if abs(j * M / i - 1) > 0.005:
        fail("at %g Hz the current on the rod at z = 10 is %.6g A, 1/%d of the probe's %.6g A is %.6g A"
             % (freq, j, M, i, i / M))
print("e2e_rod: J x s(f) against the probe at z = 10: %s, 1/M = %.5f (sampling every %d steps)"
      % (" ".join("%.5f" % a for a in absolute), 1.0 / M, M))
print("e2e_rod: %d points, %d triangles, peaks %s, largest asymmetry %.2e of the peak; "
      "low/high from J and from the probes %s"
      % (N, T, " ".join("%.4g" % max(vals[f * N:(f + 1) * N]) for f in range(F)), worst,
         " ".join("%.4f/%.4f" % r for r in ratios)))
if worst > 1e-4:
    fail("the magnitudes break the symmetry")
print("e2e_rod: layout, index and symmetry hold on %s worker(s)" % sys.argv[1])
PY
