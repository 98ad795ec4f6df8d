#!/usr/bin/env bash
# e2e_lumped_pmc_mirror.sh DIR CASEFORGE SOLVER SCENE: the parallel-plate
# line of SCENE (plates at z = 0 and 2 mm, 5 mm wide between magnetic
# mirrors at y = 0 and y = 5 mm, matched at both x ends) fed by a 50 ohm
# port from plate to plate, through caseforge and the solver on 2 workers
# (run_mpi.sh: traces compared, time limit).
# - "mirror": the port lies in the mirror y = 5 mm.  The mirrors stand for
#   the line 10 mm wide with the port in its middle: two halves of 75.34
#   ohm in parallel, eta0 * 2/10 / 2 = 37.67 ohm (the half loop in the
#   domain counted twice; counted whole, 2/3 of it, 25.0 ohm).
# - "inside": the port one node inside that mirror, at y = 4 mm.  Its loop
#   lies wholly in the domain, so it reads the line 5 mm wide that its own
#   edge feeds: eta0 * 2/5 / 2 = 75.34 ohm (doubled for the mirror as if
#   the loop touched it, half of it).
# Re Z within 0.5 % at every port frequency (measured 0.2 % at 3 GHz, both;
# the line unfolded to 10 mm reads the mirror's impedance to 5 digits).
set -u
dir=$1; caseforge=$2; solver=$3; scene=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "e2e_lumped_pmc_mirror: FAIL $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/mirror" "$dir/inside" && cd "$dir" || exit 1
cp "$scene" mirror/scene.scn
sed -e 's|y="5" uy="3" z="0" uz="3"/><Position x="50" ux="3" y="5"|y="4" uy="3" z="0" uz="3"/><Position x="50" ux="3" y="4"|' \
  "$scene" > inside/scene.scn
cmp -s mirror/scene.scn inside/scene.scn && fail "the port line of $scene was not found"
for run in mirror inside; do
  "$caseforge" $run/scene.scn $run/case.pcf > $run/caseforge.log 2>&1 || fail "caseforge refused the $run scene"
  (cd $run && "$here/../support/run_mpi.sh" 3 120 ok trace -- "$solver" case.pcf > run.log 2>&1) ||
    { tail -n 5 $run/run.log; fail "the $run run failed or the traces differ (see $dir/$run/run.log)"; }
done
E2E_DIR="$here" python3 - <<'PY' || exit 1
import math, os, sys
sys.path.insert(0, os.environ["E2E_DIR"])
from lumped_check import floats, spara_path
eta0 = 376.730313
for run, width in (("mirror", 10.0), ("inside", 5.0)):
    v = floats(spara_path(run))
    z = [complex(v[5 * j + 3], v[5 * j + 4]) for j in range(len(v) // 5)]
    want = eta0 * 2.0 / width / 2.0
    dev = max(abs(x.real - want) / want for x in z) if z else math.inf
    if len(z) != 26 or dev > 5e-3:
        print("e2e_lumped_pmc_mirror: FAIL the %s port reads Re Z %.2f ohm at 0.5 GHz (%d port frequencies), "
              "%.2f wanted, largest deviation %.3g" % (run, z[0].real if z else math.nan, len(z), want, dev))
        sys.exit(1)
    print("e2e_lumped_pmc_mirror: the %s port reads %.3f%+.3fj ohm at 0.5 GHz, within %.2g of %.2f" %
          (run, z[0].real, z[0].imag, dev, want))
PY
echo "e2e_lumped_pmc_mirror: ok"
