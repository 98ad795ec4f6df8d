#!/usr/bin/env bash
# e2e_lumped_pmc_wall.sh DIR CASEFORGE SOLVER SCENE: the parallel-plate line
# of SCENE (examples/models/plate_line.scn: magnetic side walls, a 50 ohm
# port at one end, a 50 ohm load at the other) with its port on the middle
# node line y = 0.5 mm, again on the magnetic side wall y = 0 and on the
# other side wall y = 1 mm (the last node), each through caseforge and the
# solver on 2 workers (run_mpi.sh: traces compared, time limit), 6000
# steps (the example runs 10000; the figures below are those of 10000 to
# the digits printed, while 4000 bring |S11| to 0.018 and 3000 fail the
# 0.1 % on the magnitude).  The line
# is matched either way: a wall port's impedance stays within 1 ohm of the
# inner port's and its |S11| below 0.02 at every port frequency; the two
# wall ports are mirror images, their impedances equal within 0.1 %, and
# the upper one's magnitude is the inner port's within 0.1 % (measured
# 0.57 ohm, |S11| 0.0133, 7e-7 and 1e-4; the complex wall-port impedance
# differs from the inner port's by up to 1.1 %, from the wall edge's own
# excitation, so only the magnitude is held to 0.1 %; wall ports without
# their half loop give 17 ohm and |S11| 0.21).
set -u
dir=$1; caseforge=$2; solver=$3; scene=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_lumped_pmc_wall: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/inside" "$dir/wall" "$dir/upper" && cd "$dir" || exit 1
cp "$scene" inside/scene.scn
line='<Position x="0.5" ux="3" y="0.5" uy="3" z="0" uz="3"/><Position x="0.5" ux="3" y="0.5" uy="3" z="0.13272" uz="3"/>'
for at in wall:0 upper:1; do
  sed -e "s|$line|${line//y=\"0.5\"/y=\"${at#*:}\"}|" "$scene" > ${at%%:*}/scene.scn
  cmp -s inside/scene.scn ${at%%:*}/scene.scn && fail "the port line of $scene was not found"
done
for run in inside wall upper; do
  "$caseforge" $run/scene.scn $run/case.pcf 6000 > $run/caseforge.log 2>&1 || fail "caseforge refused the $run scene"
  (cd $run && "$here/../support/run_mpi.sh" 3 600 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 $run/run.log >&2; fail "the $run run failed (see $dir/$run/run.log)"; }
done
E2E_DIR="$here" python3 - <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ["E2E_DIR"])
from lumped_check import floats, spara_path
def sp(run):
    v = floats(spara_path(run))
    return [(v[5 * j], complex(v[5 * j + 3], v[5 * j + 4])) for j in range(len(v) // 5)]
inside, wall, upper = sp("inside"), sp("wall"), sp("upper")
if len(inside) != 30 or len(wall) != 30 or len(upper) != 30:
    print("e2e_lumped_pmc_wall: FAIL %d, %d and %d port frequencies, 30 wanted" % (len(inside), len(wall), len(upper)))
    sys.exit(1)
for name, run in (("wall", wall), ("upper wall", upper)):
    dz = max(abs(w[1] - i[1]) for w, i in zip(run, inside))
    s11 = max(w[0] for w in run)
    if dz > 1.0 or s11 > 0.02:
        print("e2e_lumped_pmc_wall: FAIL the %s port gives Z %.2f%+.2fj ohm, |S11| up to %.3f (inner port Z %.2f%+.2fj, "
              "largest difference %.2f ohm)" % (name, run[0][1].real, run[0][1].imag, s11, inside[0][1].real,
                                                inside[0][1].imag, dz))
        sys.exit(1)
mirror = max(abs(u[1] - w[1]) / abs(w[1]) for u, w in zip(upper, wall))
size = max(abs(abs(u[1]) - abs(i[1])) / abs(i[1]) for u, i in zip(upper, inside))
if mirror > 1e-3 or size > 1e-3:
    print("e2e_lumped_pmc_wall: FAIL the upper wall port's impedance differs from the lower wall port's by %.3g, its "
          "magnitude from the inner port's by %.3g (0.1 %% allowed)" % (mirror, size))
    sys.exit(1)
print("e2e_lumped_pmc_wall: the wall port matches the inner one (impedance within %.2f ohm, |S11| up to %.4f); the "
      "upper wall port equals the lower within %.2g and its magnitude the inner port's within %.2g"
      % (max(abs(w[1] - i[1]) for w, i in zip(wall, inside)), max(w[0] for w in wall), mirror, size))
PY
