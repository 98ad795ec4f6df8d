#!/usr/bin/env bash
# e2e_aperture_ratio.sh DIR PLANEWAVE_CASE SOLVER: the plane wave of
# e2e_aperture.sh (theta 30, phi 0, through a Huygens box in vacuum asking
# for its aperture fields) on one worker (run_mpi.sh: traces, time limit),
# cut at step 280: the pulse has crossed the box and the waves that the
# sheet's ends send back along x (Ez and Hy only, which is what makes Hy of
# the zmin face drift in the full run) have not reached it yet.  On the
# zmin face Ex / Hy then equals the wave impedance eta cos(theta) within 1 %
# at every sample, and Hy's phase advances along x with Ex's within 0.15
# degrees per cell: H is sampled at E's place and time.
set -u
dir=$1; writer=$2; solver=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir" && cd "$dir" || exit 1
"$writer" case.pcf --info case.info --layout box --cells 240 8 28 --planewave 18 30 0 --modulated --fmax 3e10 \
  --huygens 108 2 6 132 6 14 --huygens-hz 1e10 --huygens-aperture > writer.log 2>&1 ||
  { echo "e2e_aperture_ratio: planewave_case failed" >&2; exit 1; }
"$here/../support/run_mpi.sh" 2 600 ok trace -- "$solver" case.pcf -s 280 > run.log 2>&1 ||
  { tail -n 5 run.log; echo "e2e_aperture_ratio: the run failed, see $dir/run.log" >&2; exit 1; }
python3 - <<'PY' || exit 1
import math, struct, sys
na, nb = 24, 4
d = open("Output/FarField_Freq/farfield_ApertureField_zmin.dat", "rb").read()
if len(d) != 4 * (na + nb + 8 * na * nb):
    print("e2e_aperture_ratio: FAIL the zmin aperture file holds %d bytes" % len(d)); sys.exit(1)
v = struct.unpack("<%df" % (len(d) // 4), d)
def at(k, i, j): return v[na + nb + (k * na + i) * nb + j]
want = 376.730313 * math.cos(math.radians(30.0))
worst_ratio = worst_step = 0.0
for j in range(nb):
    for i in range(na):
        worst_ratio = max(worst_ratio, abs(at(0, i, j) / at(6, i, j) / want - 1.0))
    for i in range(na - 1):
        step = lambda k: (at(k, i + 1, j) - at(k, i, j) + 180.0) % 360.0 - 180.0
        worst_step = max(worst_step, abs(step(7) - step(1)))
if worst_ratio > 0.01 or worst_step > 0.15:
    print("e2e_aperture_ratio: FAIL Ex / Hy off eta cos(theta) = %.1f by up to %.2f %%, Hy's phase step off Ex's by "
          "up to %.3f degrees" % (want, 100 * worst_ratio, worst_step)); sys.exit(1)
print("e2e_aperture_ratio: Ex / Hy within %.2f %% of eta cos(theta) = %.1f, phase steps within %.3f degrees"
      % (100 * worst_ratio, want, worst_step))
PY
