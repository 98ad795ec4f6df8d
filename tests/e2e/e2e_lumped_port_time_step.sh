#!/usr/bin/env bash
# e2e_lumped_port_time_step.sh DIR CASEFORGE SOLVER SCENE: the parallel-plate
# line of SCENE (examples/models/plate_line.scn: a 50 ohm port two cells
# tall at one end, a 50 ohm load at the other) run at the scene's time step
# and again at half of it (time-step factor 0.4975 instead of the default
# 0.995, twice the steps, so the record keeps its length in time), each
# through caseforge and the solver on 1 worker (run_mpi.sh: traces
# compared, time limit).  The port samples its voltage at the end of a step
# and its current half a step earlier; with the two brought to one instant
# the S-parameter does not depend on the time step: the complex S11 of the
# two runs agree within 2e-5 at every port frequency (they differ by 8e-7;
# paired at their sample instants as if simultaneous, by 5e-4 at 3 GHz, half
# of pi f dt).
set -u
dir=$1; caseforge=$2; solver=$3; scene=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_lumped_port_time_step: $*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/step" "$dir/half" && cd "$dir" || exit 1
cp "$scene" step/scene.scn
sed -e 's|<PCFSetting><TimeStep enabled="1" value="10000"/>|<PCFSetting><TimeStepFactor enabled="1" value="0.4975"/><TimeStep enabled="1" value="20000"/>|' \
  "$scene" > half/scene.scn
cmp -s step/scene.scn half/scene.scn && fail "the time-step setting of $scene was not found"
for run in step half; do
  "$caseforge" $run/scene.scn $run/case.pcf > $run/caseforge.log 2>&1 || fail "caseforge refused the $run scene"
  (cd $run && "$here/../support/run_mpi.sh" 2 600 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 $run/run.log >&2; fail "the $run run failed (see $dir/$run/run.log)"; }
done
E2E_DIR="$here" python3 - <<'PY' || exit 1
import cmath, math, os, re, sys
sys.path.insert(0, os.environ["E2E_DIR"])
from lumped_check import floats, spara_path
def run(name):
    v = floats(spara_path(name))
    dt = float(re.search(r'deltaTime="([^"]+)"', open(name + "/Output_Index.oix").read()).group(1))
    return dt, [cmath.rect(v[5 * j], math.radians(v[5 * j + 2])) for j in range(len(v) // 5)]
(dt, step), (dt2, half) = run("step"), run("half")
if len(step) != 30 or len(half) != 30:
    print("e2e_lumped_port_time_step: FAIL %d and %d port frequencies, 30 wanted" % (len(step), len(half)))
    sys.exit(1)
if abs(dt2 / dt - 0.5) > 1e-4:
    print("e2e_lumped_port_time_step: FAIL the time steps are %g and %g s, not one half of the other" % (dt, dt2))
    sys.exit(1)
worst, at = max((abs(a - b), j) for j, (a, b) in enumerate(zip(step, half)))
if worst > 2e-5:
    print("e2e_lumped_port_time_step: FAIL S11 at the time steps %g and %g s differs by %.3g at frequency %d "
          "(%.6f%+.6fj against %.6f%+.6fj), more than 2e-5" % (dt, dt2, worst, at + 1, step[at].real, step[at].imag,
                                                              half[at].real, half[at].imag))
    sys.exit(1)
print("e2e_lumped_port_time_step: S11 at the time steps %g and %g s agree within %.2g" % (dt, dt2, worst))
PY
