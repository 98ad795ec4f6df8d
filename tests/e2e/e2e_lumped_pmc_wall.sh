#!/usr/bin/env bash
# e2e_lumped_pmc_wall.sh DIR CASEFORGE SOLVER SCENE: the parallel-plate line
# of SCENE (examples/models/plate_line.scn: magnetic side walls, a 50 ohm
# port at one end, a 50 ohm load at the other) with its port on the middle
# node line y = 0.5 mm and again on the magnetic side wall y = 0, each
# through caseforge and the solver on 2 workers (run_mpi.sh: traces
# compared, time limit).  The line is matched either way: the wall port's
# impedance stays within 1 ohm of the inner port's and its |S11| below
# 0.02 at every port frequency.
set -u
dir=$1; caseforge=$2; solver=$3; scene=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_lumped_pmc_wall: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/inside" "$dir/wall" && cd "$dir" || exit 1
cp "$scene" inside/scene.scn
sed -e 's|<Position x="0.5" ux="3" y="0.5" uy="3" z="0" uz="3"/><Position x="0.5" ux="3" y="0.5" uy="3" z="0.13272" uz="3"/>|<Position x="0.5" ux="3" y="0" uy="3" z="0" uz="3"/><Position x="0.5" ux="3" y="0" uy="3" z="0.13272" uz="3"/>|' \
  "$scene" > wall/scene.scn
cmp -s inside/scene.scn wall/scene.scn && fail "the port line of $scene was not found"
for run in inside wall; do
  "$caseforge" $run/scene.scn $run/case.pcf > $run/caseforge.log 2>&1 || fail "caseforge refused the $run scene"
  (cd $run && "$here/../support/run_mpi.sh" 3 600 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 $run/run.log >&2; fail "the $run run failed (see $dir/$run/run.log)"; }
done
python3 - <<'PY' || exit 1
import struct, sys
def sp(run):
    b = open(run + "/Output/LumpedWavePort/S_para.dat", "rb").read()
    v = struct.unpack(">%df" % (len(b) // 4), b)
    return [(v[5 * j], complex(v[5 * j + 3], v[5 * j + 4])) for j in range(len(v) // 5)]
inside, wall = sp("inside"), sp("wall")
if len(inside) != 30 or len(wall) != 30:
    print("e2e_lumped_pmc_wall: FAIL %d and %d port frequencies, 30 wanted" % (len(inside), len(wall))); sys.exit(1)
dz = max(abs(w[1] - i[1]) for w, i in zip(wall, inside))
s11 = max(w[0] for w in wall)
if dz > 1.0 or s11 > 0.02:
    print("e2e_lumped_pmc_wall: FAIL the wall port gives Z %.2f%+.2fj ohm, |S11| up to %.3f (inner port Z %.2f%+.2fj, "
          "largest difference %.2f ohm)" % (wall[0][1].real, wall[0][1].imag, s11, inside[0][1].real, inside[0][1].imag, dz))
    sys.exit(1)
print("e2e_lumped_pmc_wall: the wall port matches the inner one (impedance within %.2f ohm, |S11| up to %.4f)" % (dz, s11))
PY
